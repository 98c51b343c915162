/*
 * Keeps two registries of reusable fonts in the document catalog, one with a fixed slot for each
 * standard font and one listing fonts made from installed font files. A request first looks for a
 * registered font and reuses it only after FontMatches has compared the font itself with what is
 * expected, since the registry comes from the file and may not agree with its fonts.
 * UseStandardFont makes and registers a font when its slot offers none. For system fonts the two
 * halves are separate: FindSystemFont only searches, and the caller registers a new font through
 * AddSystemFont. Load errors during a search count as no match.
 */
#include "varn/adp/FontRegistry.h"

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

// The position in this table is the slot number, so its order must agree with the list in
// Dictionary_CorvStdFonts::Slot: index 4 is Helvetica in both. An empty encoding, as for Symbol
// and ZapfDingbats, means the font must have no Encoding at all.
const std::array<StandardFontSlot, kStandardFontSlots> standardFontSlots = {{
    {"TimesRoman", "Times-Roman", "WinAnsiEncoding"},
    {"TimesBold", "Times-Bold", "WinAnsiEncoding"},
    {"TimesItalic", "Times-Italic", "WinAnsiEncoding"},
    {"TimesBoldItalic", "Times-BoldItalic", "WinAnsiEncoding"},
    {"Helvetica", "Helvetica", "WinAnsiEncoding"},
    {"HelveticaBold", "Helvetica-Bold", "WinAnsiEncoding"},
    {"HelveticaOblique", "Helvetica-Oblique", "WinAnsiEncoding"},
    {"HelveticaBoldOblique", "Helvetica-BoldOblique", "WinAnsiEncoding"},
    {"Courier", "Courier", "WinAnsiEncoding"},
    {"CourierBold", "Courier-Bold", "WinAnsiEncoding"},
    {"CourierOblique", "Courier-Oblique", "WinAnsiEncoding"},
    {"CourierBoldOblique", "Courier-BoldOblique", "WinAnsiEncoding"},
    {"Symbol", "Symbol", ""},
    {"ZapfDingbats", "ZapfDingbats", ""},
}};

// ---------------------------------------------------------------- standard fonts

Dictionary_CorvStdFonts::Dictionary_CorvStdFonts(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "CorvStdFonts", true, false);
    ReadKeys(doc);
}

// Type is demanded for direct and indirect objects alike; a dictionary without it is not taken for
// a registry.
bool Dictionary_CorvStdFonts::Accepts(const COS::Object& o, bool) noexcept
{
    if (!o.IsDictionary()) return false;
    const COS::ObjectPtr v = o.GetDictionary().Get("Type");
    return v && v->IsName("CorvStdFonts");
}

Dictionary_CorvStdFonts::H& Dictionary_CorvStdFonts::Slot(std::size_t index)
{
    // Casting const away is sound here because this overload is only reached through a non-const
    // object. The range check stays in the const overload.
    return const_cast<H&>(static_cast<const Dictionary_CorvStdFonts*>(this)->Slot(index));
}

const Dictionary_CorvStdFonts::H& Dictionary_CorvStdFonts::Slot(std::size_t index) const
{
    // Pointers to the members in the order of standardFontSlots. A change of order in one place
    // alone would hand out the wrong font's handle.
    const H* slots[kStandardFontSlots] = {&TimesRoman,       &TimesBold,        &TimesItalic,
                                          &TimesBoldItalic,  &Helvetica,        &HelveticaBold,
                                          &HelveticaOblique, &HelveticaBoldOblique, &Courier,
                                          &CourierBold,      &CourierOblique,   &CourierBoldOblique,
                                          &Symbol,           &ZapfDingbats};
    if (index >= kStandardFontSlots)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::ADP::Dictionary_CorvStdFonts::Slot", Bast::ToWStr(index));
    return *slots[index];
}

// ---------------------------------------------------------------- system fonts

namespace {

// Tests the handle first, so an absent element gives false.
bool RegistryNonEmptyString(const COS::ObjectPtr& v) { return v && v->IsString() && !v->Text().empty(); }

}  // namespace

// Sorts the elements into usable entries and others. An entry is an array of exactly five: name,
// path, embedded flag, reference to the font, number. Whatever else is not null goes to others
// unchanged and is written back, so an element with four items survives a rewrite although no
// search sees it.
Array_CorvSysFonts::Array_CorvSysFonts(Document& doc, const COS::ObjectPtr& object) : ArrayBase(doc, object)
{
    const COS::Array& a = object->GetArray();
    entries.reserve(a.Count());
    for (const COS::ObjectPtr& element : a) {
        bool taken = false;
        if (element && element->IsArray() && element->GetArray().Count() == 5) {
            const COS::Array& e = element->GetArray();
            if (RegistryNonEmptyString(e.Get(0)) && RegistryNonEmptyString(e.Get(1)) && e.Get(2)->IsBoolean() &&
                e.Get(3)->IsReference() && e.Get(4)->IsNumber()) {
                Memory::SwapablePtr<Dictionary_Font> font;
                try {
                    font = GetSwapablePtr<Dictionary_Font>(doc, e.Get(3), true);
                } catch (const Bast::Errors&) {
                    // A font that cannot be read does not fail the whole registry; its element
                    // ends up in others.
                    font.Reset();
                }
                SysFontEntry entry;
                // A path that is no UTF-8 or a number out of range makes the
                // element no entry, like any other malformed element.
                if (font) {
                    try {
                        entry.FilePath = Bast::U8ToU16(e.Get(1)->Text());
                        entry.Value = e.Get(4)->ToInt();
                        // Set only after both conversions have succeeded, so an element lands
                        // either in entries or in others, never in both.
                        taken = true;
                    } catch (const Bast::Errors&) {
                    }
                }
                if (taken) {
                    entry.FontName = e.Get(0)->Text();
                    entry.Embedded = e.Get(2)->ToBoolean();
                    entry.Font = std::move(font);
                    entries.push_back(std::move(entry));
                }
            }
        }
        if (!taken && element && !element->IsNull()) others.push_back(element);
    }
}

// Writes the usable entries first and the others after them, so a source order of malformed,
// usable comes back as usable, malformed. The five items must keep the positions the constructor
// reads.
void Array_CorvSysFonts::SaveSerialize(COS::ObjectPtr& out) const
{
    COS::ObjectPtr array = COS::NewArray();
    COS::Array& a = array->GetArray();
    a.Reserve(entries.size() + others.size());
    for (const SysFontEntry& entry : entries) {
        // Without a name or a font the element would not be read back as an entry, so it is left
        // out.
        if (entry.FontName.empty() || !entry.Font) continue;
        COS::ObjectPtr item = COS::NewArray();
        COS::Array& i = item->GetArray();
        i.PushBack(COS::NewString(entry.FontName));
        i.PushBack(COS::NewString(Bast::U16ToU8Sys(entry.FilePath)));
        i.PushBack(COS::NewObject(entry.Embedded));
        COS::ObjectPtr font;
        SaveSerializeToObject(font, entry.Font);
        i.PushBack(std::move(font));
        i.PushBack(COS::NewObject(entry.Value));
        a.PushBack(std::move(item));
    }
    for (const COS::ObjectPtr& other : others) a.PushBack(COS::NewObject(*other));
    out = std::move(array);
}

void Array_CorvSysFonts::Walk(TypedWalk& walk) const
{
    for (const SysFontEntry& entry : entries) walk.Reach(entry.Font);
}

// ---------------------------------------------------------------- checked reuse

namespace {

// A subset font's BaseFont: six capitals and a plus sign before the name.
bool RegistrySubsetOf(const std::string& baseFont, const std::string& name)
{
    if (baseFont.size() != name.size() + 7 || baseFont[6] != '+') return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (baseFont[i] < 'A' || baseFont[i] > 'Z') return false;
    return baseFont.compare(7, std::string::npos, name) == 0;
}

}  // namespace

// Compares the font's own values with the expectation, the cheap ones first; IsEmbedded comes last
// because it may load the descriptor or descendant. A subset prefix on BaseFont is accepted only
// when an embedded font is expected. The function is noexcept, so errors raised while loading are
// turned into false here.
bool FontMatches(const Dictionary_Font& font, const FontExpectation& expected) noexcept
{
    try {
        if (font.Type != "Font" || font.Subtype != expected.subtype) return false;
        if (font.BaseFont != expected.baseFont &&
            !(expected.embedded && RegistrySubsetOf(font.BaseFont, expected.baseFont)))
            return false;
        // An encoding dictionary or CMap takes precedence over the name, so either one rules out a
        // match even if the name agrees.
        if (font.EncodingDictionary || font.EncodingCMapStream || font.Encoding != expected.encoding) return false;
        // No Encoding expected: none at all, not one of a kind the class
        // does not read.
        if (expected.encoding.empty()) {
            // The source dictionary is consulted because the members stay empty for an Encoding of
            // an unusable kind. A font made in memory may have no source, and then the members
            // decide.
            const COS::ObjectPtr& source = font.GetSource();
            if (source && source->GetDictionary().Get("Encoding")) return false;
        }
        return font.IsEmbedded() == expected.embedded;
    } catch (const Bast::Errors&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// The catalog's standard-font registry, made (directly) when it has none
// or its own cannot be read; marks what will change.
Dictionary_CorvStdFonts& RegistryStandard(const Memory::SwapablePtr<Dictionary_Catalog>& catalog)
{
    auto& registry = catalog.Get()->corvStdFonts;
    if (registry) {
        try {
            // Loaded before anything is marked, so a registry that fails to load goes straight to
            // the replacement.
            Dictionary_CorvStdFonts* r = registry.Get();
            // An indirect registry is an object of its own and is marked itself; a direct one is
            // written as part of the catalog, so the catalog is marked instead.
            if (registry.IsIndirect()) registry.SetModified();
            else catalog.SetModified();
            return *r;
        } catch (const Bast::Errors&) {
            // Unreadable: replaced below; the object itself stays in the file.
        }
    }
    catalog.SetModified();
    registry = Memory::SwapablePtr<Dictionary_CorvStdFonts>::Make(std::make_unique<Dictionary_CorvStdFonts>());
    return *registry.Get();
}

}  // namespace

// Returns the registered font of the slot if it still matches, leaving the catalog unmarked;
// otherwise makes a Type1 font without a program and puts it in the slot, replacing whatever
// handle was there. Slot 5, for example, expects BaseFont Helvetica-Bold with WinAnsiEncoding.
Memory::SwapablePtr<Dictionary_Font> UseStandardFont(Document& doc, const Memory::SwapablePtr<Dictionary_Catalog>& catalog,
                                                    std::size_t slot)
{
    if (slot >= kStandardFontSlots)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::ADP::UseStandardFont", Bast::ToWStr(slot));
    const StandardFontSlot& info = standardFontSlots[slot];
    FontExpectation expected;
    expected.subtype = FontSubtype::Type1;
    expected.baseFont = std::string(info.baseFont);
    expected.encoding = std::string(info.encoding);
    expected.embedded = false;

    if (const auto& registry = catalog.Get()->corvStdFonts) {
        try {
            const Memory::SwapablePtr<Dictionary_Font> font = registry->Slot(slot);
            if (font && FontMatches(*font, expected)) return font;
        } catch (const Bast::Errors&) {
            // An unreadable registry or font is not reused.
        }
    }
    auto made = std::make_unique<Dictionary_Font>();
    made->Type = "Font";
    made->Subtype = FontSubtype::Type1;
    made->BaseFont = expected.baseFont;
    made->Encoding = expected.encoding;
    auto font = Memory::SwapablePtr<Dictionary_Font>::Make(std::move(made));
    // Added to the document before the handle is stored, so the slot and the caller both get the
    // handle the document knows.
    doc.AddNewObject(font);
    RegistryStandard(catalog).Slot(slot) = font;
    return font;
}

Memory::SwapablePtr<Dictionary_Font> FindSystemFont(const Memory::SwapablePtr<Dictionary_Catalog>& catalog,
                                                   const std::wstring& path, bool embedded,
                                                   const FontExpectation& expected,
                                                   const InstalledFontPaths& installed)
{
    // A path not among the installed fonts gives no reuse, even if the registry lists it.
    if (expected.embedded != embedded || !installed.Contains(path)) return {};
    try {
        const auto& registry = catalog.Get()->corvSysFonts;
        if (!registry) return {};
        for (const SysFontEntry& entry : registry->entries) {
            if (entry.FilePath != path || entry.Embedded != embedded || !entry.Font) continue;
            // The registry holds the plain name while the font's BaseFont may carry a subset
            // prefix, so the entry is compared exactly here and the prefix is left to FontMatches.
            // The first match in registry order wins.
            if (entry.FontName != expected.baseFont) continue;
            if (FontMatches(*entry.Font, expected)) return entry.Font;
        }
    } catch (const Bast::Errors&) {
        // An unreadable registry offers nothing for reuse.
    }
    return {};
}

void AddSystemFont(Document&, const Memory::SwapablePtr<Dictionary_Catalog>& catalog, std::string fontName,
                   std::wstring path, bool embedded, const Memory::SwapablePtr<Dictionary_Font>& font)
{
    // Only an indirect font will do, because the array's constructor accepts nothing but a
    // reference in the fourth position; an empty name or path would likewise not be read back as
    // an entry.
    if (!font || !font.IsIndirect() || fontName.empty() || path.empty())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::ADP::AddSystemFont");
    auto& registry = catalog.Get()->corvSysFonts;
    Array_CorvSysFonts* r = nullptr;
    if (registry) {
        try {
            r = registry.Get();
            if (registry.IsIndirect()) registry.SetModified();
            else catalog.SetModified();
        } catch (const Bast::Errors&) {
            r = nullptr;
        }
    }
    // Reached with no registry or with an unreadable one; the new array is held directly by the
    // catalog, which is why the catalog is marked.
    if (!r) {
        catalog.SetModified();
        registry = Memory::SwapablePtr<Array_CorvSysFonts>::Make(std::make_unique<Array_CorvSysFonts>());
        r = registry.Get();
    }
    SysFontEntry entry;
    entry.FontName = std::move(fontName);
    entry.FilePath = std::move(path);
    entry.Embedded = embedded;
    entry.Font = font;
    // Appended without a search for an equal entry, so callers should try FindSystemFont first to
    // avoid duplicates.
    r->entries.push_back(std::move(entry));
}

}  // namespace Corvane::Varn::ADP
