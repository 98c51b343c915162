#pragma once
// Owners of FreeType library instances and faces.
//
// A Face owns the bytes it reads from (shared with whoever handed them in)
// and keeps its Library alive, so a face handed on to a glyph engine or a
// glyph cache outlives the font helper that made it without dangling. Both
// are used by one thread at a time (under the document lock, or privately).
// The FreeType headers stay in the .cpp; callers that drive FreeType
// directly include <ft2build.h> themselves and use Handle().

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace Corvane::Varn::FreeType {

class Library {
public:
    // ERR_UNKNOWN with FreeType's error number when the library cannot start.
    Library();
    virtual ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    FT_LibraryRec_* Handle() const noexcept { return handle; }

private:
    FT_LibraryRec_* handle = nullptr;
};

// What CharmapEncodingIs tests the selected charmap for.
enum CharmapKind : int {
    charmapAny = 0,
    charmapUnicode = 1,        // FreeType encoding Unicode
    charmapAdobeStandard = 2,  // FreeType encoding Adobe standard
    charmapAdobeCustom = 3,    // FreeType encoding Adobe custom
    charmapMacRoman = 4,       // platform 1, encoding 0
    charmapWinSymbol = 5,      // platform 3, encoding 0
    charmapWinUnicode = 6,     // platform 3, encoding 1
};

class Face {
public:
    // Font programs above this size are refused before FreeType sees them.
    static constexpr std::size_t maxFontBytes = std::size_t(64) << 20;

    // Face faceIndex of the bytes, which the face keeps. ERR_WRONG_PARAM
    // without library or bytes, for empty or oversized bytes; ERR_UNKNOWN
    // with FreeType's error number when FreeType refuses them, and for a
    // face that is not scalable (no outlines or units per em 0).
    Face(std::shared_ptr<const std::string> bytes, std::shared_ptr<Library> library, long faceIndex = 0);
    // Reads the whole file into bytes first (those of a face of the same
    // file still open are shared instead of read again). ERR_WRONG_PARAM
    // without library, for an empty path or one that does not exist; the
    // file layer's error when it cannot be read.
    Face(std::shared_ptr<Library> library, const std::wstring& path, long faceIndex = 0);
    virtual ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    FT_FaceRec_* Handle() const noexcept { return face; }
    const std::shared_ptr<const std::string>& Bytes() const noexcept { return bytes; }
    // A number of its own for every face made in the process (never reused),
    // so that caches keyed by a face tell two faces apart even when one is
    // made at the address of an earlier one.
    std::uint64_t Serial() const noexcept { return serial; }

    long NumFaces() const noexcept;
    int NumCharmaps() const noexcept;
    unsigned UnitsPerEm() const noexcept;  // never 0 for a constructed face
    // The PostScript name, empty when the face has none.
    std::string GetPostscriptName() const;

    // The position of the selected charmap, -1 when none is selected.
    // ERR_INCONSISTENCY when the selected one is not in the list.
    int GetCharmapNo() const;
    // ERR_WRONG_PARAM (the selector as data) outside 0 to 6.
    bool CharmapEncodingIs(int kind) const;
    // Position >= 0: selects that charmap, true when FreeType accepts it;
    // negative: clears the selection, true. ERR_WRONG_PARAM past the list.
    bool SetCharmapNo(int position);
    // Selects the first charmap with these identifiers; false when none
    // exists or FreeType refuses it.
    bool SetCharmapIds(unsigned platform, unsigned encoding);
    // Selects the first charmap of this kind (1 to 6); false when none.
    bool SetCharmapKind(int kind);
    // The platform and encoding identifiers of charmap i (0 <= i < NumCharmaps).
    void GetCharmapIds(int i, unsigned& platform, unsigned& encoding) const noexcept;

    // The glyph of a character code under the selected charmap, 0 for none.
    unsigned GetCharIndex(std::uint32_t code) const noexcept;
    // The codes below 0xFFFF that the selected charmap, when it is a
    // segment-mapped (format 4) table of the program, maps to glyph 0 by its
    // own arithmetic (a delta that wraps to 0), ascending; such a code names
    // glyph 0 where GetCharIndex cannot tell it from a code without glyph.
    // Empty for any other charmap and for a damaged table.
    std::vector<std::uint32_t> CodesMappedToGlyphZero() const;
    // The glyph of a name, 0 when the face has no glyph of that name.
    unsigned GetNameIndex(const std::string& name) const;
    // The unscaled horizontal advance over units per em; 0 when the glyph
    // cannot be loaded (never throws for a missing glyph).
    double GetGlyphHorAdvance(unsigned glyph) const noexcept;
    // The glyph's name, empty when the face has none.
    std::string GetGlyphName(unsigned glyph) const;
    // The face's box over units per em (left, bottom, right, top, each pair
    // ordered). ERR_OBJ_NOT_SUPPORTED_OPERATION for an empty box.
    void GetBoundingBox(double& left, double& bottom, double& right, double& top) const;
    // The face's box over units per em as the program gives it, its sides
    // possibly crossed or of no size.
    void GetProgramBoundingBox(double& xMin, double& yMin, double& xMax, double& yMax) const noexcept;

private:
    void Open(long faceIndex, const char* function);
    // Fills the name table below for a TrueType face, whose name look-up in
    // FreeType compares the name of every glyph in turn; left empty (and
    // FreeType asked) for other formats and for names beyond the limits.
    void IndexGlyphNames() const;

    std::shared_ptr<Library> library;
    std::shared_ptr<const std::string> bytes;
    FT_FaceRec_* face = nullptr;
    std::uint64_t serial = 0;
    // The glyph names one after another, an entry per name (its first
    // glyph) and an open-addressing table of entry numbers plus one (0 for
    // a free slot); made at the first look-up by name.
    struct NameEntry {
        std::uint32_t at, length, glyph;
    };
    std::string_view NameOf(const NameEntry& e) const noexcept
    {
        return std::string_view(glyphNames).substr(e.at, e.length);
    }
    mutable std::string glyphNames;
    mutable std::vector<NameEntry> nameEntries;
    mutable std::vector<std::uint32_t> nameSlots;
    mutable bool namesIndexed = false;
};

}  // namespace Corvane::Varn::FreeType
