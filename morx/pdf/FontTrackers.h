#pragma once
// The conversion's registry of the installed fonts its output writes: one
// entry per font name, size, colour and style, referred to by index (2 for
// the first; 0 and 1 name no entry). Entries are only appended, so an index
// stays valid for the registry's life. Each entry measures character
// advances in its installed font with FreeType, from the font file the
// catalogue names (read once, within the face's size cap, at the record's
// face index, so collection members measure as themselves); a font that
// cannot be loaded answers the caller's default.
//
// The registry lock guards the list, each entry's own lock its face and
// advance cache; no operation takes both.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane::Varn::FreeType {
class Library;
class Face;
}  // namespace Corvane::Varn::FreeType

namespace Corvane::Morx {

class Font;

class FontTracker {
public:
    enum Style : std::uint8_t { bold = 1, italic = 2, strikeThrough = 4, underline = 8 };

    FontTracker(std::shared_ptr<Varn::FreeType::Library> library, std::wstring name, std::wstring familyName,
                double size, std::uint32_t colour, std::uint8_t style);
    ~FontTracker();
    FontTracker(const FontTracker&) = delete;
    FontTracker& operator=(const FontTracker&) = delete;

    std::wstring GetName() const { return name; }
    const std::wstring& GetFamilyName() const noexcept { return familyName; }
    double GetSize() const noexcept { return size; }
    std::uint32_t GetColour() const noexcept { return colour; }
    std::uint8_t GetStyle() const noexcept { return style; }

    // The advance of a UTF-16 code unit in em units, or defaultAdvance when
    // the font cannot be loaded, lacks the character or answers below 0.01.
    double GetCharAdvance(double defaultAdvance, char16_t character);

    // The measuring step over a face: the glyph from the Unicode charmap,
    // else from the symbol charmap (3, 0) at the character or at it plus
    // 0xF000, 0xF100 or 0xF200; its unscaled advance over units per em, 0
    // without a glyph.
    static double MeasureAdvance(Varn::FreeType::Face& face, char16_t character);

    // Where the installed font of this name lives: its file and face index.
    // wrongParam for an empty name, externalResourceNotFound when no
    // installed font has it.
    static void GetSystemFontData(const std::wstring& name, bool wholeCollection, std::wstring& file,
                                  int& faceIndex);

private:
    friend class FontTrackers;
    bool LoadFace();

    std::mutex lock;
    std::shared_ptr<Varn::FreeType::Library> library;
    std::shared_ptr<Varn::FreeType::Face> face;
    std::wstring name, familyName;
    double size;
    std::uint32_t colour;
    std::uint8_t style;
    std::array<double, 256> advances{};
};

class FontTrackers {
public:
    enum Decoration { strikeThrough, underline };

    // unknown when FreeType cannot start.
    FontTrackers();
    ~FontTrackers();
    FontTrackers(const FontTrackers&) = delete;
    FontTrackers& operator=(const FontTrackers&) = delete;

    // The entry of the font at this size (Type 3 fonts: 8; below 1: the
    // last size registered, 12 at first) and colour, named by its Unicode
    // fallback or its matched installed font; appended when new.
    int Add(std::uint32_t colour, bool useUnicode, const std::shared_ptr<Font>& font, double size);
    // Empty below 2 or beyond the list.
    std::shared_ptr<FontTracker> Get(int index) const;
    std::shared_ptr<FontTracker> Find(const std::wstring& name) const;
    // The entry equal to index's but with only this decoration; index
    // itself when it names no entry.
    int GetOrAddVariant(int index, Decoration decoration);
    // The table font ("MSWordTableFont", size 8) of this colour.
    int GetOrAddTableFont(std::uint32_t colour);
    std::size_t Size() const;

private:
    int Append(std::shared_ptr<FontTracker> entry);

    mutable std::mutex lock;
    std::shared_ptr<Varn::FreeType::Library> library;
    double lastSize = 12.0;
    std::vector<std::shared_ptr<FontTracker>> entries;
};

}  // namespace Corvane::Morx
