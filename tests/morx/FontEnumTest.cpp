// The installed-font catalogue: slot filling and name matching over given
// records (the same on every machine), and properties of the catalogue of
// the fonts this machine has.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestUtil.h"
#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/FontEnum.h"
#include "morx/Init.h"
#include "morx/pdf/FontTrackers.h"
#include "varn/dal/helpers/FontCollector.h"

namespace {

using namespace Corvane;
using Morx::FontCatalogue;
using Morx::FontRecord;

std::shared_ptr<FontRecord> Rec(const std::wstring& full, const std::wstring& face = L"")
{
    auto r = std::make_shared<FontRecord>();
    r->fullName = full;
    r->faceName = face.empty() ? full : face;
    r->SplitWords();
    return r;
}

std::vector<std::shared_ptr<FontRecord>> Recs(std::initializer_list<const wchar_t*> names)
{
    std::vector<std::shared_ptr<FontRecord>> out;
    for (const wchar_t* n : names) out.push_back(Rec(n));
    return out;
}

std::wstring SlotName(const FontCatalogue& c, int key) { return c.Slot(key) ? c.Slot(key)->fullName : L"-"; }

TEST(MorxFontCatalogue, SlotsFromNames)
{
    struct Case {
        std::vector<const wchar_t*> names;
        int key;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {{L"Times New Roman PS MT", L"Times New Roman"}, 0, L"Times New Roman"},
        {{L"Times New Roman", L"Times New Roman PS MT"}, 0, L"Times New Roman"},
        {{L"Times New Roman PS MT", L"Times New Roman Regular"}, 0, L"Times New Roman Regular"},
        {{L"Times New Roman Bold"}, 0, L"-"},
        {{L"Times New Roman Bold"}, 1, L"Times New Roman Bold"},
        {{L"Arial Narrow Bold Regular"}, 9, L"Arial Narrow Bold Regular"},
        {{L"Arial Narrow Regular"}, 8, L"-"},
        {{L"Arial MT"}, 4, L"Arial MT"},
        {{L"Symbol"}, 17, L"Symbol"},
        {{L"Wingdings 2"}, 19, L"Wingdings 2"},
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<FontRecord>> records;
        for (const wchar_t* n : c.names) records.push_back(Rec(n));
        FontCatalogue cat(records);
        EXPECT_EQ(SlotName(cat, c.key), c.expected) << c.key << " " << Bast::U16ToU8(c.expected);
    }
}

// The symbol and Unicode fonts answer through their slots only.
TEST(MorxFontCatalogue, SymbolFontsLeaveTheList)
{
    FontCatalogue cat(Recs({L"Symbol", L"Wingdings", L"Arial Unicode MS", L"Arial", L"Webdings"}));
    ASSERT_EQ(cat.Records().size(), 1u);
    EXPECT_EQ(cat.Records()[0]->fullName, L"Arial");
    EXPECT_TRUE(cat.HasUnicodeFont());
    EXPECT_EQ(SlotName(cat, 17), L"Symbol");
}


// The names a face of the installed list gives its record: the English ones
// where the font has them (the full name in the family's words), else its
// own names in their script, never the file's name while the font has a
// name.
TEST(MorxFontCatalogue, RecordNamesInEveryScript)
{
    using Names = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        Names families, fulls, styles;
        const wchar_t* full;
        const wchar_t* face;
    };
    const Case cases[] = {
        // English beside another script.
        {{{"NanumGothic", "en"}, {"\xEB\x82\x98\xEB\x88\x94\xEA\xB3\xA0\xEB\x94\x95", "ko"}},
         {{"NanumGothicBold", "en"}},
         {},
         L"NanumGothicBold",
         L"NanumGothic"},
        // Only Chinese names: kept whole, the style in its own script too.
        {{{"\xE6\x96\xB9\xE6\xAD\xA3\xE4\xB9\xA6\xE5\xAE\x8B", "zh-cn"}},
         {},
         {{"\xE5\x8A\xA0\xE7\xB2\x97", "zh-cn"}},
         L"\u65B9\u6B63\u4E66\u5B8B \u52A0\u7C97",
         L"\u65B9\u6B63\u4E66\u5B8B"},
        // Only a Cyrillic full name and family.
        {{{"\xD0\x9F\xD0\xA2 \xD0\xA1\xD0\xB0\xD0\xBD\xD1\x81", "ru"}},
         {{"\xD0\x9F\xD0\xA2 \xD0\xA1\xD0\xB0\xD0\xBD\xD1\x81 \xD0\x96\xD0\xB8\xD1\x80\xD0\xBD\xD1\x8B\xD0\xB9", "ru"}},
         {},
         L"\u041F\u0422 \u0421\u0430\u043D\u0441 \u0416\u0438\u0440\u043D\u044B\u0439",
         L"\u041F\u0422 \u0421\u0430\u043D\u0441"},
        // Of two English full names, the one in the family's words.
        {{{"Nimbus Sans Narrow", "en"}},
         {{"NimbusSansNarrow-Bold", "en"}, {"Nimbus Sans Narrow Bold", "en"}},
         {},
         L"Nimbus Sans Narrow Bold",
         L"Nimbus Sans Narrow"},
        // No name at all: the file's stands for it.
        {{}, {}, {}, L"nameless", L"nameless"},
    };
    for (const Case& c : cases) {
        Varn::DAL::Helpers::ListedFace face;
        face.format = "TrueType";
        face.file = "/fonts/nameless.ttf";
        face.familyNames = c.families;
        face.family = c.families.empty() ? std::string() : c.families.front().first;
        face.fullNamesByLanguage = c.fulls;
        face.styleNames = c.styles;
        const auto r = Morx::FontEnum_StyleProc(face);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->fullName, c.full);
        EXPECT_EQ(r->faceName, c.face);
        EXPECT_FALSE(r->words.empty());
    }
}
TEST(MorxFontCatalogue, CommonFontFallbacks)
{
    FontCatalogue cat(Recs({L"Arial", L"Courier New Bold"}));
    std::wstring full, face;
    int key = 0;
    cat.GetCommonFontData(key, full, face);
    EXPECT_EQ(key, 4);
    EXPECT_EQ(full, L"Arial");
    key = 17;
    cat.GetCommonFontData(key, full, face);
    EXPECT_EQ(key, 4);
    key = 13;
    cat.GetCommonFontData(key, full, face);
    EXPECT_EQ(key, 14);
    key = 21;
    EXPECT_EQ(Tavro::Test::CodeOf([&] { cat.GetCommonFontData(key, full, face); }), "Morx::inconsistency");
    FontCatalogue none(Recs({L"Some Font"}));
    key = 3;
    EXPECT_EQ(Tavro::Test::CodeOf([&] { none.GetCommonFontData(key, full, face); }), "Morx::notInitialized");
}

// The words of a record found in a PDF font name: a leading vendor word is
// skipped, the first significant word must be found (with its exceptions),
// and each later word counts as found or not.
TEST(MorxFontCatalogue, ScoreCountsTheWordsFound)
{
    const struct {
        const wchar_t* record;
        const wchar_t* pdfName;
        int matched, unmatched;
    } cases[] = {
        {L"Arial Bold", L"Arial-Bold", 2, 0},
        {L"Goudy Old Style", L"Goudy", 1, 2},
        {L"MS Gothic", L"Gothic", 1, 0},
        {L"MS UI Gothic", L"MSUIGothic", 1, 0},
        {L"mt Extra", L"Extra", 1, 0},
        {L"MS", L"MS", 0, 0},
        {L"Arial Bold", L"Helvetica", 0, 0},
        {L"Italic Serif", L"ItalicSerif", 0, 0},
        {L"Italic Serif", L"Foo Italic Serif", 2, 0},
        {L"RomanC", L"RomanCondensed", 0, 0},
        {L"Berlin Sans", L"BerlingAntiqua", 0, 0},
        {L"New York", L"NewsGothic", 0, 0},
        {L"New News", L"NewsGothic", 2, 0},
        {L"Arial", L"", 0, 0},
    };
    for (const auto& c : cases) {
        const auto r = Rec(c.record);
        r->matched = r->unmatched = 7;
        r->Score(c.pdfName);
        EXPECT_EQ(r->matched, c.matched) << Bast::U16ToU8(c.record) << " in " << Bast::U16ToU8(c.pdfName);
        EXPECT_EQ(r->unmatched, c.unmatched) << Bast::U16ToU8(c.record) << " in " << Bast::U16ToU8(c.pdfName);
    }
}

TEST(MorxFontCatalogue, MatchByName)
{
    FontCatalogue cat(Recs({L"Times New Roman", L"Times New Roman Bold", L"Times New Roman Italic",
                            L"Times New Roman Bold Italic", L"Arial", L"Arial Bold", L"Arial Italic",
                            L"Arial Bold Italic", L"Arial Narrow", L"Arial Narrow Bold", L"Arial Narrow Italic",
                            L"Arial Narrow Bold Italic", L"Courier New", L"Courier New Bold", L"Courier New Italic",
                            L"Courier New Bold Italic", L"Goudy Old Style", L"Goudy Stout", L"Century Gothic",
                            L"Georgia", L"Georgia Bold", L"Georgia Extra"}));
    struct Case {
        const wchar_t* pdfName;
        const wchar_t* expected;  // nullptr: no answer
    };
    const Case cases[] = {
        {L"Times-Roman", L"Times New Roman"},
        {L"Times-BoldItalic", L"Times New Roman Bold Italic"},
        {L"ABCDEF+Helvetica-BoldOblique", L"Arial Bold Italic"},
        {L"Helvetica-Condensed-Black", L"Arial Narrow"},
        {L"Helvetica-Black", L"Arial Bold"},
        {L"Courier-Oblique", L"Courier New Italic"},
        {L"Symbol", L"Arial"},  // no Unicode font: slot 4
        {L"ABCDEF+Symbol", L"Arial"},
        {L"ZapfDingbats", L"Arial"},
        {L"Goudy", nullptr},
        {L"ABCDEF+Georgia-Bold", L"Georgia Bold"},
        {L"Georgia", L"Georgia"},
        {L"CenturyGothic", nullptr},
        {L"Frutiger-Roman", L"Arial"},
        {L"Sabon-BoldItalic", L"Times New Roman Bold Italic"},
        {L"Unknown-Font", nullptr},
        {L"", nullptr},
        // "Extra" is blanked out unless the name holds "MT".
        {L"Georgia-Extra", L"Georgia"},
        {L"Georgia-ExtraMT", L"Georgia Extra"},
        // Without the plus sign a symbol name goes to the words.
        {L"ABC-Symbol", nullptr},
        {L"Wingdings-Regular", L"Arial"},
    };
    for (const Case& c : cases) {
        std::wstring full = L"untouched", face = L"untouched";
        const bool found = cat.MatchByName(c.pdfName, full, face);
        const std::string label = Bast::U16ToU8(c.pdfName);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found) << label << " -> " << Bast::U16ToU8(full);
            EXPECT_EQ(full, L"untouched") << label;
        } else {
            EXPECT_TRUE(found) << label;
            EXPECT_EQ(full, c.expected) << label;
        }
    }
}

TEST(MorxFontCatalogue, BestMatchByTraits)
{
    FontCatalogue cat(Recs({L"Times New Roman", L"Times New Roman Bold Italic", L"Arial", L"Arial Italic",
                            L"Courier New", L"Courier New Bold", L"Freestyle Script", L"Some Script"}));
    struct Case {
        Morx::FontTraits traits;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {{L"X-Bold", false, true, false, true}, L"Times New Roman Bold Italic"},
        {{L"X", false, false, false, true}, L"Arial Italic"},
        {{L"X-Bold", true, false, false, false}, L"Courier New Bold"},
        {{L"X", false, false, true, false}, L"Freestyle Script"},
        {{L"X", false, true, false, false}, L"Times New Roman"},
    };
    for (const Case& c : cases) {
        std::wstring full, face;
        cat.GetBestMatch(c.traits, true, full, face);
        EXPECT_EQ(full, c.expected);
    }
    EXPECT_EQ(Tavro::Test::CodeOf([] {
                  std::wstring a, b;
                  Morx::FontEnum_GetBestMatch(nullptr, false, a, b);
              }),
              "Morx::wrongParam");
}

// --- the fonts of this machine ---------------------------------------------------

class MorxInstalledFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Bast::Errors e = Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr);
        if (!e.empty()) FAIL() << Tavro::Test::Describe(e);
        started = true;
        // The catalogue is loaded behind the start; its first use says
        // whether there is one.
        std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
        if (Tavro::Test::CodeOf([] { Morx::FontEnum_Catalogue(); }) == "Morx::externalResourceNotFound")
            GTEST_SKIP() << "no scalable font installed";
    }
    void TearDown() override
    {
        if (started) {
            EXPECT_TRUE(Morx::UnInitialize().empty());
        }
    }
    Tavro::Test::TempDir temp{"morx-fonts"};
    bool started = false;
};

TEST_F(MorxInstalledFonts, RecordsHaveNamesAndFiles)
{
    std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
    const auto cat = Morx::FontEnum_Catalogue();
    ASSERT_NE(cat, nullptr);
    for (const auto& r : cat->Records()) {
        EXPECT_FALSE(r->fullName.empty()) << Bast::U16ToU8(r->file);
        EXPECT_FALSE(r->faceName.empty()) << Bast::U16ToU8(r->file);
        EXPECT_FALSE(r->words.empty());
        EXPECT_TRUE(r->format == "TrueType" || r->format == "CFF") << r->format;
        EXPECT_GE(r->weight, 1);
        EXPECT_LE(r->weight, 1000);
        for (wchar_t ch : r->fullName) EXPECT_LT(static_cast<unsigned>(ch), 128u) << Bast::U16ToU8(r->fullName);
    }
}

// Every slot and every name lookup answers whatever fonts are installed.
TEST_F(MorxInstalledFonts, EverySlotAnswers)
{
    std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
    for (int key = 0; key < FontCatalogue::slotCount; ++key) {
        int k = key;
        std::wstring full, face;
        Morx::GetCommonFontData(k, full, face);
        EXPECT_FALSE(full.empty()) << key;
        EXPECT_GE(k, 0);
        EXPECT_LT(k, FontCatalogue::slotCount);
    }
    for (const wchar_t* name : {L"Times-Roman", L"Helvetica-Bold", L"Courier", L"Symbol", L"ZapfDingbats"}) {
        std::wstring full, face;
        EXPECT_TRUE(Morx::FontEnum_MatchByName(name, full, face)) << Bast::U16ToU8(name);
        EXPECT_FALSE(full.empty());
    }
}

// The serif, sans and monospace slots hold fonts of their own style.
TEST_F(MorxInstalledFonts, StyledSlotsHaveTheirStyle)
{
    std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
    const auto cat = Morx::FontEnum_Catalogue();
    for (int base : {0, 4, 13}) {
        const auto regular = cat->Slot(base), boldItalic = cat->Slot(base + 3);
        ASSERT_NE(regular, nullptr);
        ASSERT_NE(boldItalic, nullptr);
        if (regular == boldItalic) continue;  // one face stands for every style
        EXPECT_LE(regular->weight, 500) << Bast::U16ToU8(regular->fullName);
        EXPECT_FALSE(regular->italic) << Bast::U16ToU8(regular->fullName);
    }
}

// --- the catalogue's load behind the start --------------------------------------

// Each suite below runs in a process of its own, so its start is the
// process's first and the catalogue is still being loaded when it is used.

std::wstring BestMatch(const wchar_t* name, bool serif)
{
    Morx::FontTraits traits;
    traits.name = name;
    traits.serif = serif;
    std::wstring full, face;
    try {
        Morx::FontEnum_GetBestMatch(&traits, false, full, face);
    } catch (const Bast::Errors& e) {
        return L"error " + Bast::U8ToU16(e.LastCode());
    }
    return full + L" | " + face;
}

// Lookups from several threads right after the start wait for the load and
// all give the answers of a lookup made afterwards.
TEST(MorxCatalogueStart, LookupsRightAfterTheStartWaitForTheLoad)
{
    Tavro::Test::TempDir temp{"morx-catalogue-start"};
    const Bast::Errors e = Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr);
    ASSERT_TRUE(e.empty()) << Tavro::Test::Describe(e);
    const std::vector<std::pair<const wchar_t*, bool>> asked = {
        {L"Times-Roman", true}, {L"Helvetica-Bold", false}, {L"Courier", false}, {L"Qwxyzzy", true}};
    std::vector<std::vector<std::wstring>> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (const auto& [name, serif] : asked) seen[t].push_back(BestMatch(name, serif));
        });
    for (auto& t : threads) t.join();
    std::vector<std::wstring> after;
    for (const auto& [name, serif] : asked) after.push_back(BestMatch(name, serif));
    EXPECT_TRUE(Morx::UnInitialize().empty());
    if (after[0] == L"error Morx::externalResourceNotFound") GTEST_SKIP() << "no scalable font installed";
    EXPECT_EQ(after[0].rfind(L"error", 0), std::wstring::npos) << Bast::U16ToU8(after[0]);
    for (const auto& s : seen) EXPECT_EQ(s, after);
}

// A stop right after the load was started waits for it; the catalogue
// stays for the next start.
TEST(MorxCatalogueStop, StopRightAfterTheStartKeepsTheCatalogue)
{
    Tavro::Test::TempDir temp{"morx-catalogue-stop"};
    ASSERT_TRUE(Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr).empty());
    Morx::FontEnum_Prefetch();
    EXPECT_TRUE(Morx::UnInitialize().empty());
    {
        // Not running: the catalogue that was loaded still answers.
        std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
        std::shared_ptr<FontCatalogue> cat;
        const std::string code = Tavro::Test::CodeOf([&] { cat = Morx::FontEnum_Catalogue(); });
        if (code == "Morx::externalResourceNotFound") GTEST_SKIP() << "no scalable font installed";
        ASSERT_EQ(code, Tavro::Test::kNone);
        ASSERT_NE(cat, nullptr);
        EXPECT_FALSE(cat->Records().empty());
    }
    ASSERT_TRUE(Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr).empty());
    EXPECT_EQ(BestMatch(L"Times-Roman", true).rfind(L"error", 0), std::wstring::npos);
    EXPECT_TRUE(Morx::UnInitialize().empty());
}

// Whether this process holds a catalogue already (checked while the
// library is stopped, when asking loads nothing).
bool LoadedBefore()
{
    std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
    return Morx::FontEnum_Catalogue() != nullptr;
}

// The start reads no font list: the catalogue loads once, when a lookup or
// a font table first needs it, and a start and stop that need nothing leave
// fontconfig alone.
TEST(MorxCatalogueOnDemand, LoadsOnlyWhenNeeded)
{
    using Collector = Varn::DAL::Helpers::Fonts::FontCollector;
    Tavro::Test::TempDir temp{"morx-catalogue-demand"};
    // A catalogue an earlier test of this process loaded is kept: then no
    // load is owed at all, which the counts below check instead.
    const bool loadedBefore = LoadedBefore();
    const std::uint64_t loads = Morx::FontEnum_LoadsStarted();
    const std::uint64_t asked = Collector::InstalledListRequests();
    ASSERT_TRUE(Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr).empty());
    EXPECT_TRUE(Morx::UnInitialize().empty());
    EXPECT_EQ(Morx::FontEnum_LoadsStarted(), loads);
    EXPECT_EQ(Collector::InstalledListRequests(), asked);
    {
        // Not running: nothing to load.
        std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
        EXPECT_EQ(Morx::FontEnum_Catalogue() != nullptr, loadedBefore);
    }

    ASSERT_TRUE(Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr).empty());
    EXPECT_EQ(Morx::FontEnum_LoadsStarted(), loads);
    const std::wstring first = BestMatch(L"Times-Roman", true);
    const std::uint64_t made = loadedBefore ? 0 : 1;
    EXPECT_EQ(Morx::FontEnum_LoadsStarted(), loads + made);
    if (!loadedBefore) {
        EXPECT_GT(Collector::InstalledListRequests(), asked);
    }
    EXPECT_EQ(BestMatch(L"Times-Roman", true), first);
    Morx::FontEnum_Prefetch();  // loaded already: no second load
    { auto table = std::make_shared<Morx::FontTrackers>(); }
    EXPECT_EQ(Morx::FontEnum_LoadsStarted(), loads + made);
    EXPECT_TRUE(Morx::UnInitialize().empty());
}

// A font table starts the load ahead of its first font.
TEST(MorxCatalogueAhead, FontTableStartsTheLoad)
{
    Tavro::Test::TempDir temp{"morx-catalogue-ahead"};
    const std::uint64_t made = LoadedBefore() ? 0 : 1;
    const std::uint64_t loads = Morx::FontEnum_LoadsStarted();
    ASSERT_TRUE(Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr).empty());
    { auto table = std::make_shared<Morx::FontTrackers>(); }
    EXPECT_EQ(Morx::FontEnum_LoadsStarted(), loads + made);
    const std::wstring match = BestMatch(L"Helvetica-Bold", false);
    EXPECT_EQ(Morx::FontEnum_LoadsStarted(), loads + made);
    EXPECT_TRUE(Morx::UnInitialize().empty());
    if (match == L"error Morx::externalResourceNotFound") GTEST_SKIP() << "no scalable font installed";
    EXPECT_EQ(match.rfind(L"error", 0), std::wstring::npos) << Bast::U16ToU8(match);
}

}  // namespace
