#pragma once
// The FreeType objects the conversion's font registry measures with: one
// library per registry, shared by its entries and their faces, and faces
// made from font data that their owner keeps alive for the face's life.

#include <cstddef>
#include <cstdint>
#include <memory>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace Corvane::Morx::FreeType {

class Library {
public:
    // unknown (FreeType's error number as data) when FreeType cannot start.
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    FT_LibraryRec_* Handle() const noexcept { return handle; }

private:
    FT_LibraryRec_* handle = nullptr;
};

class Face {
public:
    // Face faceIndex of the length bytes at data, which must outlive the
    // face. wrongParam without library, data or length; unknown (FreeType's
    // error number as data) when FreeType cannot open them.
    Face(const std::uint8_t* data, std::size_t length, std::shared_ptr<Library> library, long faceIndex = 0);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    long NumFaces() const noexcept;
    // Selects the face's Unicode character map; false when it has none.
    bool SelectUnicodeCharmap() noexcept;
    // Selects the first character map of this platform and encoding; false
    // when there is none.
    bool SelectCharmap(int platform, int encoding) noexcept;
    // The glyph of a character in the selected map, 0 for none.
    unsigned GetCharIndex(std::uint32_t character) const noexcept;
    // The glyph's unscaled horizontal advance over the face's units per em;
    // 0 when the glyph cannot be loaded. operationNotAvailable when loading
    // left the face without a glyph slot.
    double GetGlyphHorAdvance(unsigned glyph) const;

private:
    std::shared_ptr<Library> library;
    FT_FaceRec_* face = nullptr;
};

}  // namespace Corvane::Morx::FreeType
