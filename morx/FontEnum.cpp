#include "morx/FontEnum.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "morx/Errors.h"
#include "varn/dal/helpers/FontCollector.h"

namespace Corvane::Morx {

namespace {

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

bool EqualNoCase(const std::wstring& a, const wchar_t* b)
{
    const std::wstring bb(b);
    if (a.size() != bb.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(bb[i])) return false;
    return true;
}

std::vector<std::wstring> SplitAtSpaces(const std::wstring& text)
{
    std::vector<std::wstring> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L' ', start);
        if (end == std::wstring::npos) end = text.size();
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

struct SlotInfo {
    const wchar_t* name;
    const wchar_t* ignore1;
    const wchar_t* ignore2;
};
constexpr SlotInfo slotInfos[FontCatalogue::slotCount] = {
    {L"Times New Roman", L"MS", L"Regular"},
    {L"Times New Roman Bold", L"MS", nullptr},
    {L"Times New Roman Italic", L"MS", nullptr},
    {L"Times New Roman Bold Italic", L"MS", nullptr},
    {L"Arial", L"MS", L"Regular"},
    {L"Arial Bold", L"MS", nullptr},
    {L"Arial Italic", L"MS", nullptr},
    {L"Arial Bold Italic", L"MS", nullptr},
    {L"Arial Narrow", L"MS", nullptr},
    {L"Arial Narrow Bold", L"MS", L"Regular"},
    {L"Arial Narrow Italic", L"MS", nullptr},
    {L"Arial Narrow Bold Italic", L"MS", nullptr},
    {L"Arial Unicode MS", L"Regular", nullptr},
    {L"Courier New", L"MS", nullptr},
    {L"Courier New Bold", L"MS", L"Regular"},
    {L"Courier New Italic", L"MS", nullptr},
    {L"Courier New Bold Italic", L"MS", nullptr},
    {L"Symbol", L"MS", nullptr},
    {L"Wingdings", L"Regular", nullptr},
    {L"Wingdings 2", L"Regular", nullptr},
    {L"Wingdings 3", L"Regular", nullptr},
};
constexpr int slotTestOrder[] = {0, 1, 2, 3, 12, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 19, 20, 18};

constexpr int fallbackOrders[17][16] = {
    {4, 12, 8, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 16},
    {5, 9, 0, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16},
    {6, 10, 0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14, 15, 16},
    {7, 11, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 16},
    {12, 8, 0, 5, 6, 7, 9, 10, 11, 1, 2, 3, 13, 14, 15, 16},
    {9, 1, 4, 6, 7, 8, 10, 11, 12, 0, 2, 3, 13, 14, 15, 16},
    {10, 2, 4, 5, 7, 8, 9, 11, 12, 0, 1, 3, 13, 14, 15, 16},
    {11, 3, 4, 5, 6, 8, 9, 10, 12, 0, 1, 2, 13, 14, 15, 16},
    {4, 12, 9, 10, 11, 5, 6, 7, 0, 1, 2, 3, 13, 14, 15, 16},
    {5, 1, 8, 10, 11, 4, 6, 7, 12, 0, 2, 3, 13, 14, 15, 16},
    {6, 2, 8, 9, 11, 4, 5, 7, 12, 0, 1, 3, 13, 14, 15, 16},
    {7, 3, 8, 9, 10, 4, 5, 6, 12, 0, 1, 2, 13, 14, 15, 16},
    {4, 8, 0, 5, 6, 7, 9, 10, 11, 1, 2, 3, 13, 14, 15, 16},
    {14, 15, 16, 0, 4, 8, 12, 1, 2, 3, 5, 6, 7, 9, 10, 11},
    {13, 15, 16, 1, 5, 9, 0, 2, 3, 4, 6, 7, 8, 10, 11, 12},
    {13, 14, 16, 2, 6, 10, 0, 1, 3, 4, 5, 7, 8, 9, 11, 12},
    {13, 14, 15, 3, 7, 11, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12},
};

const std::shared_ptr<FontRecord> noRecord;

}  // namespace

// --- records ---------------------------------------------------------------

void FontRecord::SplitWords() { words = SplitAtSpaces(fullName); }

namespace {

// FontRecord::Matches with the name's words already cut.
bool MatchesWords(const FontRecord& r, const std::wstring& name, const std::vector<std::wstring>& nameWords,
                  const wchar_t* extra1, const wchar_t* extra2)
{
    if (r.fullName == name) return true;
    std::size_t pos = 0;
    for (const std::wstring& w : r.words) {
        if (pos < nameWords.size() && w == nameWords[pos]) {
            ++pos;
            continue;
        }
        if (w == L"PS" || w == L"MT" || (extra1 != nullptr && w == extra1) || (extra2 != nullptr && w == extra2))
            continue;
        return false;
    }
    return pos == nameWords.size();
}

}  // namespace

bool FontRecord::Matches(const std::wstring& name, const wchar_t* extra1, const wchar_t* extra2) const
{
    if (fullName == name) return true;
    return MatchesWords(*this, name, SplitAtSpaces(name), extra1, extra2);
}

void FontRecord::Score(const std::wstring& pdfName)
{
    matched = unmatched = 0;
    if (pdfName.empty() || words.empty()) return;
    std::size_t first = 0;
    if (EqualNoCase(words[0], L"MS") || EqualNoCase(words[0], L"MT") || EqualNoCase(words[0], L"MV")) {
        first = 1;
        if (words.size() >= 2 && EqualNoCase(words[1], L"UI")) first = 2;
    }
    if (first >= words.size()) return;
    const std::wstring& w = words[first];
    if (!Contains(pdfName, w.c_str())) return;
    if (w == L"Italic" && !Contains(pdfName, L" Italic")) return;
    if (w == L"RomanC" && Contains(pdfName, L"RomanCondensed")) return;
    if (w == L"Berlin" && Contains(pdfName, L"Berling")) return;
    if (w == L"New" && Contains(pdfName, L"News") && !Contains(fullName, L"News")) return;
    matched = 1;
    for (std::size_t i = first + 1; i < words.size(); ++i) {
        if (Contains(pdfName, words[i].c_str())) ++matched;
        else ++unmatched;
    }
}

// --- the catalogue's logic -------------------------------------------------

FontCatalogue::FontCatalogue(std::vector<std::shared_ptr<FontRecord>> records)
    : records_(std::move(records)), slots_(slotCount)
{
    records_.erase(std::remove(records_.begin(), records_.end(), nullptr), records_.end());
    FontEnum_BuildCommonFonts();
    for (const wchar_t* n : {L"Symbol", L"Wingdings", L"Wingdings 2", L"Wingdings 3", L"ZapfDingbats", L"Webdings",
                             L"Arial Unicode MS"})
        FontEnum_RemoveByName(n);
}

const wchar_t* FontCatalogue::SlotName(int key)
{
    return key >= 0 && key < slotCount ? slotInfos[key].name : L"";
}

const std::shared_ptr<FontRecord>& FontCatalogue::Slot(int key) const
{
    return key >= 0 && key < slotCount ? slots_[key] : noRecord;
}

void FontCatalogue::SetSlot(int key, std::shared_ptr<FontRecord> record)
{
    if (key >= 0 && key < slotCount && !slots_[key]) slots_[key] = std::move(record);
}

void FontCatalogue::FontEnum_BuildCommonFonts()
{
    // The slot names and their words, cut once for every record to test.
    struct SlotName {
        std::wstring name;
        std::vector<std::wstring> words;
    };
    static const std::vector<SlotName> slotNames = [] {
        std::vector<SlotName> out;
        for (const SlotInfo& s : slotInfos) out.push_back({s.name, SplitAtSpaces(s.name)});
        return out;
    }();
    slots_.assign(slotCount, nullptr);
    for (const auto& r : records_) {
        for (int key : slotTestOrder) {
            const SlotInfo& s = slotInfos[key];
            const SlotName& n = slotNames[std::size_t(key)];
            if (!MatchesWords(*r, n.name, n.words, s.ignore1, s.ignore2)) continue;
            if (!slots_[key] || slots_[key]->fullName != n.name) slots_[key] = r;
            break;
        }
    }
}

void FontCatalogue::FontEnum_RemoveByName(const std::wstring& name)
{
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [&](const std::shared_ptr<FontRecord>& r) { return r->fullName == name; }),
                   records_.end());
}

void FontCatalogue::GetCommonFontData(int& key, std::wstring& fullName, std::wstring& faceName) const
{
    static const char* const fn = "Corvane::Morx::GetCommonFontData";
    const std::shared_ptr<FontRecord>* found = nullptr;
    if (key >= 0 && key < slotCount && slots_[key]) {
        found = &slots_[key];
    } else if (key < 0 || key >= slotCount) {
        CORVANE_THROW(inconsistency, fn, Bast::ToWStr(key));
    } else if (key <= 16) {
        for (int k : fallbackOrders[key])
            if (slots_[k]) {
                key = k;
                found = &slots_[k];
                break;
            }
    } else {
        for (int k = 0; k < slotCount; ++k)
            if (slots_[k]) {
                key = k;
                found = &slots_[k];
                break;
            }
    }
    if (found == nullptr) CORVANE_THROW(notInitialized, fn, Bast::ToWStr(key));
    fullName = (*found)->fullName;
    faceName = (*found)->faceName;
}

bool FontCatalogue::MatchByName(const std::wstring& pdfName, std::wstring& fullName, std::wstring& faceName)
{
    std::wstring name = pdfName;
    auto slot = [&](int key) {
        GetCommonFontData(key, fullName, faceName);
        return true;
    };
    auto has = [&](const wchar_t* part) { return Contains(name, part); };
    const std::size_t extra = name.find(L"Extra");
    if (extra != std::wstring::npos && !has(L"MT")) name.replace(extra, 5, L"     ");
    if (has(L"ZapfDingbats")) return slot(Slot(12) ? 12 : 4);
    if (name == L"Times-Roman") return slot(0);
    if (name == L"Times-Bold") return slot(1);
    if (name == L"Times-Italic") return slot(2);
    if (name == L"Times-BoldItalic") return slot(3);
    if (has(L"Helvetica")) {
        if (has(L"Condensed")) return slot(8 + (has(L"Bold") ? 1 : 0) + (has(L"Oblique") ? 2 : 0));
        return slot(4 + (has(L"Bold") || has(L"Black") ? 1 : 0) + (has(L"Oblique") ? 2 : 0));
    }
    if (name == L"Courier") return slot(13);
    if (name == L"Courier-Bold") return slot(14);
    if (name == L"Courier-Oblique") return slot(15);
    if (name == L"Courier-BoldOblique") return slot(16);
    if (has(L"+Symbol") || name.rfind(L"Symbol", 0) == 0 || has(L"Wingdings3") || has(L"Wingdings.3") ||
        has(L"Wingdings2") || has(L"Wingdings.2") || has(L"Webdings"))
        return slot(Slot(12) ? 12 : 4);
    if (has(L"Wingdings")) return slot(12);

    for (const auto& r : records_) {
        r->Score(name);
        if (Contains(r->fullName, L"Gothic")) r->matched = 0;
    }
    const FontRecord* best = nullptr;
    int bestMatched = 0, bestUnmatched = 0;
    for (const auto& r : records_) {
        if (r->matched == 0) continue;
        bool take = r->matched > bestMatched;
        if (!take && r->matched == bestMatched && r->unmatched < bestUnmatched)
            take = !(Contains(r->fullName, L"Goudy") && Contains(r->fullName, L"Stout") && has(L"Goudy") &&
                     !has(L"Stout"));
        if (take) {
            best = r.get();
            bestMatched = r->matched;
            bestUnmatched = r->unmatched;
        }
    }
    if (best != nullptr) {
        if (best->matched == 1 && best->unmatched > 1 &&
            std::find(best->words.begin(), best->words.end(), L"Old") != best->words.end())
            return false;
        fullName = best->fullName;
        faceName = best->faceName;
        return true;
    }
    if (has(L"FuturaMdCnBT") || has(L"EGEGBF+MyriadMM_700_600_") || has(L"EGEPGJ+MyriadMM_830_600_")) return slot(5);
    if (has(L"Frutiger-BoldItalic")) return slot(7);
    if (has(L"Frutiger-Bold")) return slot(5);
    if (has(L"Frutiger")) return slot(4);
    if (has(L"Sabon")) return slot((has(L"Bold") ? 1 : 0) + (has(L"Italic") ? 2 : 0));
    return false;
}

void FontCatalogue::GetBestMatch(const FontTraits& font, bool preferUnicode, std::wstring& fullName,
                                 std::wstring& faceName) const
{
    const int bold = Contains(font.name, L"Bold") ? 1 : 0;
    const int italic = font.italic ? 1 : 0;
    int key = 4 + bold + 2 * italic;
    if (preferUnicode && Slot(12)) {
        key = 12;
    } else if (font.fixedPitch) {
        key = 13 + bold + 2 * italic;
    } else if (font.script) {
        const FontRecord *freestyle = nullptr, *vladimir = nullptr, *anyScript = nullptr;
        for (const auto& r : records_) {
            if (EqualNoCase(r->fullName, L"Brush Script MT")) {
                fullName = r->fullName;
                faceName = r->faceName;
                return;
            }
            if (EqualNoCase(r->fullName, L"Freestyle Script")) freestyle = r.get();
            if (EqualNoCase(r->fullName, L"Vladimir Script")) vladimir = r.get();
            if (anyScript == nullptr && Contains(r->fullName, L"Script")) anyScript = r.get();
        }
        for (const FontRecord* r : {freestyle, vladimir, anyScript})
            if (r != nullptr) {
                fullName = r->fullName;
                faceName = r->faceName;
                return;
            }
        key = 2 + bold;
    } else if (font.serif) {
        key = bold + 2 * italic;
    }
    GetCommonFontData(key, fullName, faceName);
}

// --- the process-wide catalogue over fontconfig ------------------------------

namespace {

std::mutex enumLock;
int enumCount = 0;
std::shared_ptr<FontCatalogue> catalogue;

// The load of the catalogue: nothing is loaded at the start, since a
// session that only opens and draws documents never needs the installed
// fonts. The first call that needs the catalogue loads it where it stands;
// a user that knows it will need it (the font table of text extraction,
// search and the writers) starts the load ahead on a thread of its own with
// FontEnum_Prefetch, so that it goes on reading its pages while the list is
// read (fontconfig reads its configuration where no saved copy is current),
// and the first call that needs the catalogue
// joins the thread and takes its result. The thread writes only its result
// and errors here, which are read after the join; the rest is under
// enumLock, and the thread takes none of the catalogue's locks.
struct Loader {
    std::thread thread;
    std::shared_ptr<FontCatalogue> result;
    Bast::Errors errors;
    // A program that ends without the last FontEnum_Release still waits
    // for the thread (a joinable thread must not be destroyed).
    ~Loader()
    {
        if (thread.joinable()) thread.join();
    }
};
Loader loader;
// A start asked for the catalogue and no load has been made for it yet.
bool loadOwed = false;
std::uint64_t loadsStarted = 0;
// Errors of the latest load while it made no catalogue; thrown again by every
// call that needs the catalogue until a later start loads one.
Bast::Errors loadFailure;

bool IsAscii(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

using NamesByLanguage = std::vector<std::pair<std::string, std::string>>;

// The English entry of a multi-language name, else the first ASCII one, else "".
std::string EnglishName(const NamesByLanguage& names)
{
    std::string firstAscii;
    for (const auto& [text, lang] : names) {
        if (lang.rfind("en", 0) == 0 && !text.empty()) return text;
        if (firstAscii.empty() && !text.empty() && IsAscii(text)) firstAscii = text;
    }
    return firstAscii;
}

// The full name as the system's font list reports it for a style: of the
// English (else ASCII, else any) entries, the first made of the family's
// words ("Nimbus Sans Narrow Bold", not the PostScript-like
// "NimbusSansNarrow-Bold" that a font may list first), else the first.
std::string FullName(const NamesByLanguage& names, const std::string& family)
{
    std::vector<std::string> candidates;
    for (const auto& [text, lang] : names)
        if (lang.rfind("en", 0) == 0 && !text.empty()) candidates.push_back(text);
    if (candidates.empty())
        for (const auto& [text, lang] : names)
            if (!text.empty() && IsAscii(text)) candidates.push_back(text);
    if (candidates.empty())
        for (const auto& [text, lang] : names)
            if (!text.empty()) candidates.push_back(text);
    if (candidates.empty()) return {};
    for (const std::string& c : candidates)
        if (!family.empty() && (c == family || c.rfind(family + " ", 0) == 0)) return c;
    return candidates.front();
}

// The English or ASCII entry, else the first one in any script, else "".
std::string NameInAnyScript(const NamesByLanguage& names)
{
    std::string name = EnglishName(names);
    for (auto it = names.begin(); name.empty() && it != names.end(); ++it) name = it->first;
    return name;
}

}  // namespace

// One style of the installed list: its record, or null for a style that is
// not TrueType (or OpenType) and not "Symbol", or has no file. The list
// holds every style of every family, so no family pass comes before.
// Names are the English ones where the font has them; a font named only in
// another script keeps that name whole (cut at its first non-ASCII
// character, as the GDI records are, it would name no installed font in
// the output and would fall together with every other such font).
std::shared_ptr<FontRecord> FontEnum_StyleProc(const Varn::DAL::Helpers::ListedFace& face)
{
    const std::string& format = face.format;
    std::string family = NameInAnyScript(face.familyNames);
    if (family.empty()) family = face.family;
    std::string full = FullName(face.fullNamesByLanguage, family);
    const bool trueType = format == "TrueType" || format == "CFF";
    if (!trueType && full != "Symbol") return nullptr;
    const std::string& file = face.file;
    if (file.empty()) return nullptr;
    auto r = std::make_shared<FontRecord>();
    r->weight = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(face.weightValue)));
    r->italic = face.slant != FC_SLANT_ROMAN;
    r->faceIndex = face.index;
    r->format = format;
    r->file = Bast::U8SysToU16(file);
    if (family.empty()) {
        // No family name at all: the file's own name stands for it.
        const std::size_t slash = file.find_last_of('/');
        family = file.substr(slash == std::string::npos ? 0 : slash + 1);
        family = family.substr(0, family.find('.'));
    }
    if (full.empty()) {
        full = family;
        const std::string style = NameInAnyScript(face.styleNames);
        if (!style.empty() && style != "Regular") full += " " + style;
    }
    r->fullName = Bast::U8SysToU16(full);
    r->faceName = Bast::U8SysToU16(family);
    r->SplitWords();
    return r;
}

namespace {

// Metric-compatible families of the standard slots (first found wins).
struct SlotAlias {
    int base;  // slot of the upright regular style; styles follow as base + bold + 2 * italic
    int styles;
    const wchar_t* families[2];
};
constexpr SlotAlias slotAliases[] = {
    {0, 4, {L"Liberation Serif", L"Nimbus Roman"}},
    {4, 4, {L"Liberation Sans", L"Nimbus Sans"}},
    {8, 4, {L"Liberation Sans Narrow", L"Nimbus Sans Narrow"}},
    {13, 4, {L"Liberation Mono", L"Nimbus Mono PS"}},
    {17, 1, {L"Standard Symbols PS", nullptr}},
    {18, 1, {L"D050000L", nullptr}},
};

void FillAliasSlots(FontCatalogue& cat, const std::vector<std::shared_ptr<FontRecord>>& all)
{
    for (const SlotAlias& a : slotAliases)
        for (int style = 0; style < a.styles; ++style) {
            const int key = a.base + style;
            if (cat.Slot(key)) continue;
            const bool bold = (style & 1) != 0, italic = (style & 2) != 0;
            for (const wchar_t* family : a.families) {
                if (family == nullptr) continue;
                auto it = std::find_if(all.begin(), all.end(), [&](const std::shared_ptr<FontRecord>& r) {
                    return r->faceName == family && (r->weight > 500) == bold && r->italic == italic;
                });
                if (it != all.end()) {
                    cat.SetSlot(key, *it);
                    break;
                }
            }
        }
}

// The collector's serif, sans or monospace match for the slots still empty.
void FillStyleSlots(FontCatalogue& cat, const std::vector<std::shared_ptr<FontRecord>>& all)
{
    std::shared_ptr<Varn::DAL::Helpers::Fonts::FontCollector> collector;
    for (int key = 0; key <= 16; ++key) {
        if (cat.Slot(key) || key == 12) continue;
        if (!collector) {
            try {
                collector = Varn::DAL::Helpers::Fonts::FontCollector::GetInstance();
            } catch (const Bast::Errors&) {
                break;  // no collector: the first record answers below
            }
        }
        const int style = key >= 13 ? key - 13 : key % 4;
        Varn::DAL::Helpers::FontRequest request;
        request.flags = (key >= 13 ? 1u : 0u) | (key < 4 ? 2u : 0u) | ((style & 2) != 0 ? 0x40u : 0u) |
                        ((style & 1) != 0 ? 0x40000u : 0u);
        const Varn::DAL::Helpers::FontMapping m = collector->StyleFallback(request);
        if (m.path.empty()) continue;
        auto it = std::find_if(all.begin(), all.end(), [&](const std::shared_ptr<FontRecord>& r) {
            return r->file == m.path && r->faceIndex == m.faceIndex;
        });
        if (it != all.end()) {
            cat.SetSlot(key, *it);
        } else {
            auto r = std::make_shared<FontRecord>();
            r->fullName = r->faceName = Bast::U8SysToU16(m.name);
            r->file = m.path;
            r->faceIndex = static_cast<int>(m.faceIndex);
            r->SplitWords();
            cat.SetSlot(key, r);
        }
    }
    // Wherever nothing else was found, the first record keeps every slot answering.
    if (!all.empty())
        for (int key = 0; key <= 16; ++key)
            if (key != 12) cat.SetSlot(key, all.front());
}

std::shared_ptr<FontCatalogue> Enumerate()
{
    static const char* const fn = "Corvane::Morx::FontEnum_Init";
    // The system font collector's list of the installed fonts (its saved
    // copy while that is current: fontconfig then does not start at all).
    std::shared_ptr<const Varn::DAL::Helpers::InstalledFontList> list;
    try {
        list = Varn::DAL::Helpers::Fonts::FontCollector::InstalledList();
    } catch (const Bast::Errors&) {
        CORVANE_THROW(unknown, fn);
    }
    std::vector<std::shared_ptr<FontRecord>> records;
    records.reserve(list->faces.size());
    for (const Varn::DAL::Helpers::ListedFace& face : list->faces)
        if (auto r = FontEnum_StyleProc(face)) records.push_back(std::move(r));
    // A stable order on every machine with the same fonts: by family, then
    // full name, file and face; one record per full name.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        if (a->faceName != b->faceName) return a->faceName < b->faceName;
        if (a->fullName != b->fullName) return a->fullName < b->fullName;
        if (a->file != b->file) return a->file < b->file;
        return a->faceIndex < b->faceIndex;
    });
    std::vector<std::shared_ptr<FontRecord>> unique;
    unique.reserve(records.size());
    std::unordered_set<std::wstring> names;
    for (auto& r : records)
        if (names.insert(r->fullName).second) unique.push_back(std::move(r));
    if (unique.empty()) CORVANE_THROW(externalResourceNotFound, fn, L"no scalable font is installed");
    auto cat = std::make_shared<FontCatalogue>(unique);
    FillAliasSlots(*cat, unique);
    FillStyleSlots(*cat, unique);
    return cat;
}

// The body of the loading thread (or of the start itself when no thread can
// be had): the catalogue or the errors that made none.
void Load() noexcept
{
    static const char* const fn = "Corvane::Morx::FontEnum_Init";
    try {
        try {
            loader.result = Enumerate();
        } catch (const Bast::Errors& e) {
            loader.errors = e;
        } catch (const std::bad_alloc&) {
            loader.errors = Bast::Errors(ToErrorInfo(notEnoughMemory), fn, __LINE__);
        } catch (const std::exception& e) {
            loader.errors = Bast::Errors(Bast::ErrorInfo::FromStdException(e), fn, __LINE__);
        } catch (...) {
            loader.errors = Bast::Errors(ToErrorInfo(unknown), fn, __LINE__);
        }
    } catch (...) {
        // Not even the record could be made: the taker reports the failure.
    }
}

// Under enumLock, after the load: its result becomes the catalogue, or its
// errors the failure that the calls needing the catalogue raise.
void Adopt()
{
    catalogue = std::move(loader.result);
    loader.result.reset();
    loadFailure = std::move(loader.errors);
    loader.errors.clear();
    if (catalogue) loadFailure.clear();
    else if (loadFailure.empty())
        loadFailure = Bast::Errors(ToErrorInfo(unknown), "Corvane::Morx::FontEnum_Init", __LINE__);
}

// Under enumLock: waits for a load under way and adopts its result; with
// none under way and one owed, loads here.
void TakeLoad()
{
    if (loader.thread.joinable()) {
        loader.thread.join();
        Adopt();
        return;
    }
    if (!loadOwed) return;
    loadOwed = false;
    ++loadsStarted;
    Load();
    Adopt();
}

// Under enumLock.
std::shared_ptr<FontCatalogue> Running(const char* fn)
{
    TakeLoad();
    if (!catalogue) {
        if (!loadFailure.empty()) throw loadFailure;
        CORVANE_THROW(notInitialized, fn);
    }
    return catalogue;
}

}  // namespace

void FontEnum_Init()
{
    std::lock_guard<std::mutex> guard(enumLock);
    if (enumCount > 0) {
        ++enumCount;
        return;
    }
    if (!catalogue && !loader.thread.joinable()) {
        loadFailure.clear();
        loadOwed = true;
    }
    enumCount = 1;
}

void FontEnum_Prefetch()
{
    std::lock_guard<std::mutex> guard(enumLock);
    if (enumCount == 0 || !loadOwed || catalogue || loader.thread.joinable()) return;
    loadOwed = false;
    ++loadsStarted;
    try {
        loader.thread = std::thread(Load);
    } catch (const std::system_error&) {
        // No thread to be had: the load runs here and now.
        Load();
        Adopt();
    }
}

std::uint64_t FontEnum_LoadsStarted()
{
    std::lock_guard<std::mutex> guard(enumLock);
    return loadsStarted;
}

void FontEnum_Release()
{
    std::lock_guard<std::mutex> guard(enumLock);
    if (enumCount > 0 && --enumCount == 0) {
        // The last user is gone: a load under way is finished (and kept)
        // before the libraries below stop; one never asked for is not made.
        loadOwed = false;
        if (loader.thread.joinable()) {
            loader.thread.join();
            Adopt();
        }
    }
}

std::mutex& FontEnum_Lock() { return enumLock; }

std::shared_ptr<FontCatalogue> FontEnum_Catalogue()
{
    TakeLoad();
    if (!catalogue && !loadFailure.empty()) throw loadFailure;
    return catalogue;
}

void GetCommonFontData(int& key, std::wstring& fullName, std::wstring& faceName)
{
    Running("Corvane::Morx::GetCommonFontData")->GetCommonFontData(key, fullName, faceName);
}

bool FontEnum_HasUnicodeFont() { return Running("Corvane::Morx::FontEnum_HasUnicodeFont")->HasUnicodeFont(); }

bool FontEnum_MatchByName(const std::wstring& pdfName, std::wstring& fullName, std::wstring& faceName)
{
    return Running("Corvane::Morx::FontEnum_MatchByName")->MatchByName(pdfName, fullName, faceName);
}

void FontEnum_GetBestMatch(const FontTraits* font, bool preferUnicode, std::wstring& fullName, std::wstring& faceName)
{
    static const char* const fn = "Corvane::Morx::FontEnum_GetBestMatch";
    if (font == nullptr) CORVANE_THROW(wrongParam, fn);
    std::lock_guard<std::mutex> guard(enumLock);
    Running(fn)->GetBestMatch(*font, preferUnicode, fullName, faceName);
}

}  // namespace Corvane::Morx
