#pragma once
// The program's own registries of the fonts it added to a document, kept in
// the catalog so that a font is added once and found again after reopening:
// CorvStdFonts (one slot per standard font) and CorvSysFonts (one entry per
// installed font). Their contents come from the file like everything else,
// so a registered font is reused only after checking that it is the font
// asked for, and a file path in an entry is only ever compared with the
// installed-font list: it is never opened.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "varn/adp/Bases.h"
#include "varn/adp/Font.h"

namespace Corvane::Varn::ADP {

class TypedWalk;
class Dictionary_Catalog;

inline constexpr std::size_t kStandardFontSlots = 14;

// A standard font slot: its key in the registry and the font put there.
struct StandardFontSlot {
    std::string_view key;
    std::string_view baseFont;
    std::string_view encoding;  // empty: the font has no Encoding
};
extern const std::array<StandardFontSlot, kStandardFontSlots> standardFontSlots;

class Dictionary_CorvStdFonts final : public TypedDictionary<Dictionary_CorvStdFonts> {
public:
    using Self = Dictionary_CorvStdFonts;
    using H = Memory::SwapablePtr<Dictionary_Font>;
    Dictionary_CorvStdFonts() { SetKeyDefaults(); }
    // Type must be CorvStdFonts: missing ERR_PDF_OBJECT_DAMAGED, another
    // value ERR_PDF_SYNTAX.
    Dictionary_CorvStdFonts(Document& doc, const COS::ObjectPtr& object);

    // The slot by its number (standardFontSlots order); ERR_WRONG_PARAM
    // beyond the last.
    H& Slot(std::size_t index);
    const H& Slot(std::size_t index) const;

    std::string type;
    H TimesRoman, TimesBold, TimesItalic, TimesBoldItalic;
    H Helvetica, HelveticaBold, HelveticaOblique, HelveticaBoldOblique;
    H Courier, CourierBold, CourierOblique, CourierBoldOblique;
    H Symbol, ZapfDingbats;

    static constexpr KeyDef keys[] = {
        NameKey<&Self::type>("Type", required, "CorvStdFonts"),
        Key<&Self::TimesRoman>("TimesRoman"),
        Key<&Self::TimesBold>("TimesBold"),
        Key<&Self::TimesItalic>("TimesItalic"),
        Key<&Self::TimesBoldItalic>("TimesBoldItalic"),
        Key<&Self::Helvetica>("Helvetica"),
        Key<&Self::HelveticaBold>("HelveticaBold"),
        Key<&Self::HelveticaOblique>("HelveticaOblique"),
        Key<&Self::HelveticaBoldOblique>("HelveticaBoldOblique"),
        Key<&Self::Courier>("Courier"),
        Key<&Self::CourierBold>("CourierBold"),
        Key<&Self::CourierOblique>("CourierOblique"),
        Key<&Self::CourierBoldOblique>("CourierBoldOblique"),
        Key<&Self::Symbol>("Symbol"),
        Key<&Self::ZapfDingbats>("ZapfDingbats"),
    };
    static bool Accepts(const COS::Object& o, bool) noexcept;
};

// One installed font the program added.
struct SysFontEntry {
    std::string FontName;   // as the installed-font list names it
    std::wstring FilePath;  // the font file it was made from
    bool Embedded = false;  // whether the program was embedded
    Memory::SwapablePtr<Dictionary_Font> Font;
    std::int64_t Value = 0;  // kept and written back unchanged
};

class Array_CorvSysFonts final : public ArrayBase {
public:
    Array_CorvSysFonts() noexcept = default;
    // An array, else ERR_WRONG_PARAM. An element is an entry when it is an
    // array of five: a non-empty string, a non-empty string (UTF-8), a
    // boolean, a reference to a dictionary of Type Font, a number. Other
    // elements are no entries and are written back as read, after the
    // entries.
    Array_CorvSysFonts(Document& doc, const COS::ObjectPtr& object);
    // The entries (those with a name and a font), then the other elements.
    void SaveSerialize(COS::ObjectPtr& out) const override;
    void Walk(TypedWalk& walk) const;

    std::vector<SysFontEntry> entries;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsArray(); }

private:
    std::vector<COS::ObjectPtr> others;
};

// What a registered font must be for the program to write text in it.
struct FontExpectation {
    FontSubtype subtype = FontSubtype::Type1;
    std::string baseFont;
    std::string encoding;   // an Encoding name; empty: no Encoding at all
    bool embedded = false;  // whether the font carries its program
};

// Whether font is the font expected: Type Font, that Subtype and BaseFont
// (an embedded font's BaseFont may carry a subset prefix), the Encoding as
// that name alone (no differences, no CMap) or none where none is expected,
// and a font program exactly when one is expected. What cannot be loaded
// counts as a mismatch.
bool FontMatches(const Dictionary_Font& font, const FontExpectation& expected) noexcept;

// The installed-font list as the font layer gives it; the registries only
// ask whether a path is on it.
class InstalledFontPaths {
public:
    virtual ~InstalledFontPaths() = default;
    virtual bool Contains(const std::wstring& path) const = 0;
};

// The font for a standard slot, through the catalog's registry: the font
// registered there when it is the one the slot names (FontMatches); else a
// new Type1 font (the slot's BaseFont and Encoding) added as a new object
// and put in the slot, the registry made in the catalog (directly) when it
// has none or its own cannot be read. ERR_WRONG_PARAM for a slot beyond the
// last; store errors pass on.
Memory::SwapablePtr<Dictionary_Font> UseStandardFont(Document& doc, const Memory::SwapablePtr<Dictionary_Catalog>& catalog,
                                                    std::size_t slot);

// The registered font of an installed font file: the first entry with that
// FilePath and Embedded flag whose font matches expected (its BaseFont
// checked against the entry's name as well), and only while installed lists
// the path. Empty when there is none (or the registry cannot be read): the
// caller makes the font from the installed list's own data and adds it with
// AddSystemFont.
Memory::SwapablePtr<Dictionary_Font> FindSystemFont(const Memory::SwapablePtr<Dictionary_Catalog>& catalog,
                                                   const std::wstring& path, bool embedded,
                                                   const FontExpectation& expected,
                                                   const InstalledFontPaths& installed);

// Appends an entry (Value 0) for a font the caller added as an indirect
// object, the registry made in the catalog when it has none.
void AddSystemFont(Document& doc, const Memory::SwapablePtr<Dictionary_Catalog>& catalog, std::string fontName,
                   std::wstring path, bool embedded, const Memory::SwapablePtr<Dictionary_Font>& font);

}  // namespace Corvane::Varn::ADP
