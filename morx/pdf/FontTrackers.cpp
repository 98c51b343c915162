/*
 * Keeps a numbered list of the fonts a conversion uses, one entry for each mix of name, size,
 * colour and style, and measures characters in the installed font behind an entry. FontTrackers
 * finds or appends entries under its own lock and hands out their indexes. Each FontTracker opens
 * its font file only when an advance or a glyph is first asked for, under a lock of its own, and
 * trackers of the same file share its bytes.
 */
#include "morx/pdf/FontTrackers.h"

#include <map>

#include "bast/Error.h"
#include "bast/Files.h"
#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/FontEnum.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/FreeType.h"

namespace Corvane::Morx {

namespace {

// The bytes of the font files that entries hold, by path: the entries of
// one installed font in several sizes, colours and styles read its file once.
std::mutex sharedFontFilesLock;
// The pointers are weak, so the map keeps no bytes alive: a file's bytes go with the last tracker
// that holds them.
std::map<std::wstring, std::weak_ptr<const std::string>> sharedFontFiles;

// Null when the file cannot be read whole.
std::shared_ptr<const std::string> SharedFontFile(const std::wstring& path, std::uint64_t length)
{
    {
        std::lock_guard<std::mutex> guard(sharedFontFilesLock);
        const auto it = sharedFontFiles.find(path);
        // A different length means the file has changed since it was read, so it is read anew.
        if (it != sharedFontFiles.end())
            if (auto held = it->second.lock(); held && held->size() == length) return held;
    }
    // The file is read without the lock, so a slow disk does not hold up other threads. Two
    // threads may both read one path; each keeps valid bytes, and the later one stays in the map.
    auto bytes = std::make_shared<std::string>();
    try {
        Bast::FileReadContent(path, *bytes);
    } catch (const Bast::Errors&) {
        return nullptr;
    }
    if (bytes->empty() || bytes->size() > FontTracker::kMaxFontBytes) return nullptr;
    std::shared_ptr<const std::string> shared = std::move(bytes);
    std::lock_guard<std::mutex> guard(sharedFontFilesLock);
    for (auto it = sharedFontFiles.begin(); it != sharedFontFiles.end();)
        it = it->second.expired() ? sharedFontFiles.erase(it) : std::next(it);
    sharedFontFiles[path] = shared;
    return shared;
}

}  // namespace

// familyName falls back to the member name, not to the moved-from argument, so name has to be
// declared before familyName in the class.
FontTracker::FontTracker(std::shared_ptr<FreeType::Library> lib, std::wstring n, std::wstring family, double s,
                         std::uint32_t c, std::uint8_t st)
    : library(std::move(lib)), name(std::move(n)), familyName(family.empty() ? name : std::move(family)), size(s),
      colour(c), style(st)
{
}

FontTracker::~FontTracker()
{
    // The face goes first, since it reads fontData and was opened with library.
    face.reset();
    fontData.reset();
    library.reset();
}

void FontTracker::GetSystemFontData(const std::wstring& fontName, bool wholeCollection)
{
    static constexpr const char* fn = "Corvane::Morx::FontTracker::GetSystemFontData";
    // A face reads the data it was opened on: it goes before them.
    face.reset();
    fontData.reset();
    fontDataFace = 0;
    if (fontName.empty()) CORVANE_THROW(wrongParam, fn);
    // The installed font of the name stands for the font the system would
    // make of it: its file, and the member the catalogue found in it.
    std::wstring file;
    // This stays -1 unless a record with exactly this full name and a file is found.
    int member = -1;
    {
        std::lock_guard<std::mutex> guard(FontEnum_Lock());
        if (const auto catalogue = FontEnum_Catalogue()) {
            const auto pick = [&](const std::shared_ptr<FontRecord>& r) {
                if (!r || r->fullName != fontName || r->file.empty()) return false;
                file = r->file;
                member = r->faceIndex;
                return true;
            };
            bool found = false;
            for (const auto& r : catalogue->Records())
                if ((found = pick(r))) break;
            // The slot fonts (symbol and Unicode ones leave the record list).
            for (int key = 0; !found && key < FontCatalogue::slotCount; ++key) found = pick(catalogue->Slot(key));
        }
    }
    if (member < 0) CORVANE_THROW(externalResourceNotFound, fn, fontName);
    std::uint64_t length = 0;
    try {
        length = Bast::GetFileSize(file);
    } catch (const Bast::Errors&) {
        CORVANE_THROW(unknown, fn, file);
    }
    if (length == 0 || length > kMaxFontBytes) CORVANE_THROW(unknown, fn, file, Bast::ToWStr(length));
    fontData = SharedFontFile(file, length);
    if (!fontData) CORVANE_THROW(unknown, fn, file);
    // Both modes hold the same bytes and differ only in the face index: for member 2 of a
    // collection, 2 or 0.
    fontDataFace = wholeCollection ? 0 : member;
}

bool FontTracker::LoadFace()
{
    face.reset();
    // First the font's own data; when FreeType cannot open those, the
    // whole collection the font belongs to.
    for (const bool wholeCollection : {false, true}) {
        try {
            GetSystemFontData(name, wholeCollection);
        } catch (const Bast::Errors&) {
            // The second round would look up the same name and file, so failing to get the data
            // ends the attempts.
            break;
        }
        try {
            face = std::make_shared<FreeType::Face>(reinterpret_cast<const std::uint8_t*>(fontData->data()),
                                                    fontData->size(), library, fontDataFace);
            return true;
        } catch (const Bast::Errors&) {
            face.reset();
        }
    }
    fontData.reset();
    return false;
}

double FontTracker::GetCharAdvance(double defaultAdvance, char16_t character)
{
    std::lock_guard<std::mutex> guard(lock);
    double advance = 0;
    // A stored 0 means not measured, so a character without a glyph is looked up on each call. The
    // default is returned but not stored, since callers may pass different ones.
    if (character <= 255 && advances[character] != 0) {
        advance = advances[character];
    } else {
        if (!face && (loadFailed || !LoadFace())) {
            // One failed load is final for this tracker; later calls answer at once without
            // searching for the font again.
            loadFailed = true;
            return defaultAdvance;
        }
        advance = MeasureAdvance(*face, character);
        if (character <= 255) advances[character] = advance;
    }
    return advance < 0.01 ? defaultAdvance : advance;
}

int FontTracker::HasGlyph(std::uint32_t character)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!face && (loadFailed || !LoadFace())) {
        loadFailed = true;
        return -1;
    }
    // Unlike MeasureAdvance, this asks only for the Unicode charmap, so a symbol font may have an
    // advance for a character and still answer 0 here.
    return face->SelectUnicodeCharmap() && face->GetCharIndex(character) != 0 ? 1 : 0;
}

double FontTracker::MeasureAdvance(FreeType::Face& face, char16_t character)
{
    unsigned glyph = 0;
    if (face.SelectUnicodeCharmap()) glyph = face.GetCharIndex(character);
    // Charmap (3, 0) is the Microsoft symbol encoding, whose codes often sit in the private use
    // area. For 'A' (0x41) the tries are 0x41, 0xF041, 0xF141 and 0xF241, and the first glyph
    // found wins.
    if (glyph == 0 && face.SelectCharmap(3, 0)) {
        for (const std::uint32_t offset : {0u, 0xF000u, 0xF100u, 0xF200u})
            if ((glyph = face.GetCharIndex(character + offset)) != 0) break;
    }
    return glyph == 0 ? 0.0 : face.GetGlyphHorAdvance(glyph);
}

FontTrackers::FontTrackers()
{
    library = std::make_shared<FreeType::Library>();
    entries.reserve(10);
    // Every font added is matched to an installed one: their list loads
    // while the caller reads its pages.
    FontEnum_Prefetch();
}

FontTrackers::~FontTrackers() = default;

// An index is the position plus 2, so the first entry makes the size 1 and gets index 2. The
// caller must hold lock.
int FontTrackers::Append(std::shared_ptr<FontTracker> entry)
{
    entries.push_back(std::move(entry));
    return static_cast<int>(entries.size()) + 1;
}

int FontTrackers::Add(std::uint32_t colour, bool useUnicode, const std::shared_ptr<Font>& font, double size)
{
    if (!font) CORVANE_THROW(wrongParam, "Corvane::Morx::FontTrackers::Add");
    // Matching comes before the names and simulatedBold are read, and outside the lock, so a slow
    // first match does not block other users of the list.
    font->MatchInstalled();
    std::lock_guard<std::mutex> guard(lock);
    // Sizes below 1 reuse the last good one, and the negated test catches NaN as well: after 12,
    // both 0.5 and NaN give 12. An unsized font makes 8 the last size.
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

// The earliest entry of that name is returned, whatever its size, colour or style.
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
    // Only bold and italic carry over, so one decoration replaces the other: a bold underlined
    // entry asked for strikeThrough becomes bold and struck through, without the underline.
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
    // A decorated variant can share this name and colour, but it is appended after its base, so
    // the search meets the plain entry first.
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
