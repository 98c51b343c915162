#pragma once
// The conversion's registry of the installed fonts its output writes: one
// entry per font name, size, colour and style, referred to by index (2 for
// the first; 0 and 1 name no entry). Entries are only appended, so an index
// stays valid for the registry's life. Each entry measures character
// advances in its installed font with FreeType, over the font data it
// loads once: the file of the installed font of its name (the member of a
// collection the catalogue names, or the whole collection from its first
// face when that member cannot be opened). A font that cannot be loaded
// answers the caller's default.
//
// The registry lock guards the list, each entry's own lock its face, font
// data and advance cache; no operation takes both.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane::Morx {

namespace FreeType {
class Library;
class Face;
}  // namespace FreeType

class Font;

class FontTracker {
public:
    enum Style : std::uint8_t { bold = 1, italic = 2, strikeThrough = 4, underline = 8 };

    // Font files above this size are not read.
    static constexpr std::uint64_t kMaxFontBytes = std::uint64_t(64) << 20;

    FontTracker(std::shared_ptr<FreeType::Library> library, std::wstring name, std::wstring familyName,
                double size, std::uint32_t colour, std::uint8_t style);
    // The face goes first, then the font data, then the library.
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
    // Only a face left without a glyph slot fails (operationNotAvailable).
    double GetCharAdvance(double defaultAdvance, char16_t character);

    // Whether the font's Unicode charmap gives this character a glyph: 1
    // it does, 0 it does not (or the font has no such charmap), -1 unknown
    // (the font cannot be loaded).
    int HasGlyph(std::uint32_t character);

    // The measuring step over a face: the glyph from the Unicode charmap,
    // else from the symbol charmap (3, 0) at the character or at it plus
    // 0xF000, 0xF100 or 0xF200; its unscaled advance over units per em, 0
    // without a glyph.
    static double MeasureAdvance(FreeType::Face& face, char16_t character);

    // Replaces the entry's font data by the file of the installed font of
    // this full name: to be opened at the catalogue's member of a
    // collection, or with wholeCollection as the collection from its first
    // face. The entry's face and previous data go first.
    // wrongParam for an empty name, externalResourceNotFound when no
    // installed font has it, unknown when its file cannot be read.
    void GetSystemFontData(const std::wstring& name, bool wholeCollection);
    // (entries of one installed font share the bytes of its file)
    const std::shared_ptr<const std::string>& GetFontData() const noexcept { return fontData; }
    long GetFontDataFace() const noexcept { return fontDataFace; }

private:
    friend class FontTrackers;
    // Font data and face, with the whole-collection retry; false (nothing
    // kept) when either fails.
    bool LoadFace();

    std::mutex lock;
    std::shared_ptr<FreeType::Library> library;
    std::shared_ptr<const std::string> fontData;
    long fontDataFace = 0;
    std::shared_ptr<FreeType::Face> face;
    // A font that could not be loaded is not read again for every
    // character measured: it answers the caller's default from then on.
    bool loadFailed = false;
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
    std::shared_ptr<FreeType::Library> library;
    double lastSize = 12.0;
    std::vector<std::shared_ptr<FontTracker>> entries;
};

}  // namespace Corvane::Morx
