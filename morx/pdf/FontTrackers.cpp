#include "morx/pdf/FontTrackers.h"

#include "bast/Error.h"
#include "morx/Errors.h"
#include "morx/FontEnum.h"
#include "morx/pdf/Font.h"
#include "varn/dal/helpers/FreeType.h"

namespace Corvane::Morx {

FontTracker::FontTracker(std::shared_ptr<Varn::FreeType::Library> lib, std::wstring n, std::wstring family,
                         double s, std::uint32_t c, std::uint8_t st)
    : library(std::move(lib)), name(std::move(n)), familyName(family.empty() ? name : std::move(family)), size(s),
      colour(c), style(st)
{
}

FontTracker::~FontTracker()
{
    face.reset();
    library.reset();
}

void FontTracker::GetSystemFontData(const std::wstring& fontName, bool, std::wstring& file, int& faceIndex)
{
    static constexpr const char* fn = "Corvane::Morx::FontTracker::GetSystemFontData";
    if (fontName.empty()) CORVANE_THROW(wrongParam, fn);
    std::lock_guard<std::mutex> guard(FontEnum_Lock());
    const auto catalogue = FontEnum_Catalogue();
    if (catalogue) {
        auto pick = [&](const std::shared_ptr<FontRecord>& r) {
            if (!r || r->fullName != fontName) return false;
            file = r->file;
            faceIndex = r->faceIndex;
            return true;
        };
        for (const auto& r : catalogue->Records())
            if (pick(r)) return;
        // The slot fonts (symbol and Unicode ones leave the record list).
        for (int key = 0; key < FontCatalogue::slotCount; ++key)
            if (pick(catalogue->Slot(key))) return;
    }
    CORVANE_THROW(externalResourceNotFound, fn, fontName);
}

bool FontTracker::LoadFace()
{
    // The record names the file and the member of a collection, so the
    // whole-collection retry of a by-name font source has nothing to add.
    try {
        std::wstring file;
        int index = 0;
        GetSystemFontData(name, false, file, index);
        face = std::make_shared<Varn::FreeType::Face>(library, file, index);
        return true;
    } catch (const Bast::Errors&) {
        face.reset();
        return false;
    }
}

double FontTracker::GetCharAdvance(double defaultAdvance, char16_t character)
{
    std::lock_guard<std::mutex> guard(lock);
    double advance = 0;
    if (character <= 255 && advances[character] != 0) {
        advance = advances[character];
    } else {
        if (!face && !LoadFace()) return defaultAdvance;
        advance = MeasureAdvance(*face, character);
        if (character <= 255) advances[character] = advance;
    }
    return advance < 0.01 ? defaultAdvance : advance;
}

double FontTracker::MeasureAdvance(Varn::FreeType::Face& face, char16_t character)
{
    unsigned glyph = 0;
    if (face.SetCharmapKind(Varn::FreeType::charmapUnicode)) glyph = face.GetCharIndex(character);
    if (glyph == 0 && face.SetCharmapIds(3, 0)) {
        for (const std::uint32_t offset : {0u, 0xF000u, 0xF100u, 0xF200u})
            if ((glyph = face.GetCharIndex(character + offset)) != 0) break;
    }
    return glyph == 0 ? 0.0 : face.GetGlyphHorAdvance(glyph);
}

FontTrackers::FontTrackers()
{
    try {
        library = std::make_shared<Varn::FreeType::Library>();
    } catch (const Bast::Errors& e) {
        CORVANE_THROW(unknown, "Corvane::Morx::FreeType::Library::Library", e.empty() ? std::wstring() : e.back().Data1);
    }
    entries.reserve(10);
    // Every font added is matched to an installed one: their list loads
    // while the caller reads its pages.
    FontEnum_Prefetch();
}

FontTrackers::~FontTrackers() = default;

int FontTrackers::Append(std::shared_ptr<FontTracker> entry)
{
    entries.push_back(std::move(entry));
    return static_cast<int>(entries.size()) + 1;
}

int FontTrackers::Add(std::uint32_t colour, bool useUnicode, const std::shared_ptr<Font>& font, double size)
{
    if (!font) CORVANE_THROW(wrongParam, "Corvane::Morx::FontTrackers::Add");
    font->MatchInstalled();
    std::lock_guard<std::mutex> guard(lock);
    if (!font->sized) {
        size = lastSize = 8.0;
    } else if (!(size >= 1)) {
        size = lastSize;
    } else {
        lastSize = size;
    }
    const std::wstring& name = useUnicode ? font->unicodeFullName : font->matchedFullName;
    const std::uint8_t style = std::uint8_t((font->simulatedBold ? FontTracker::bold : 0) |
                                            (font->italic ? FontTracker::italic : 0) |
                                            (font->underline ? FontTracker::underline : 0));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FontTracker& e = *entries[i];
        if (e.size == size && e.colour == colour && e.style == style && e.name == name) return int(i) + 2;
    }
    return Append(std::make_shared<FontTracker>(library, name, font->matchedFaceName, size, colour, style));
}

std::shared_ptr<FontTracker> FontTrackers::Get(int index) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (index < 2 || std::size_t(index - 2) >= entries.size()) return {};
    return entries[std::size_t(index - 2)];
}

std::shared_ptr<FontTracker> FontTrackers::Find(const std::wstring& name) const
{
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& e : entries)
        if (e->name == name) return e;
    return {};
}

int FontTrackers::GetOrAddVariant(int index, Decoration decoration)
{
    std::lock_guard<std::mutex> guard(lock);
    if (index < 2 || std::size_t(index - 2) >= entries.size()) return index;
    const FontTracker& base = *entries[std::size_t(index - 2)];
    const std::uint8_t keep = base.style & (FontTracker::bold | FontTracker::italic);
    const std::uint8_t style =
        keep | (decoration == strikeThrough ? FontTracker::strikeThrough : FontTracker::underline);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FontTracker& e = *entries[i];
        if (e.size == base.size && e.colour == base.colour && e.name == base.name && e.style == style)
            return int(i) + 2;
    }
    return Append(std::make_shared<FontTracker>(library, base.name, base.familyName, base.size, base.colour, style));
}

int FontTrackers::GetOrAddTableFont(std::uint32_t colour)
{
    static const std::wstring tableFont = L"MSWordTableFont";
    std::lock_guard<std::mutex> guard(lock);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->colour == colour && entries[i]->name == tableFont) return int(i) + 2;
    return Append(std::make_shared<FontTracker>(library, tableFont, tableFont, 8.0, colour, 0));
}

std::size_t FontTrackers::Size() const
{
    std::lock_guard<std::mutex> guard(lock);
    return entries.size();
}

}  // namespace Corvane::Morx
