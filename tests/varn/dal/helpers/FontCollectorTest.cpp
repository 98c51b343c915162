/*
 * Pins down how font names are split, scored and mapped to installed fonts, using four kinds of
 * input. The name helpers run on records built in memory. The mapping tests build a collector over
 * a FontConfigFile that lists chosen font folders, and most of them skip when a folder is missing.
 * One test asks the machine's own font list through GetInstance, and the last feeds in a hand-made
 * list of faces. In the mapping tests a FontRequest goes into MapRequest, and the returned
 * FontMapping is judged by name, file and the stage that decided it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "TestUtil.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/dal/helpers/FontCollector.h"
#include "varn/dal/helpers/FreeType.h"
#include "varn/dal/helpers/InstalledFont.h"
#include "varn/dal/helpers/FontTestUtil.h"

using namespace Corvane::Varn;
using namespace Corvane::Varn::DAL::Helpers;
using Collector = Fonts::FontCollector;
using Tavro::Test::FontConfigFile;

namespace {

// Builds a record ready for scoring and exact matching. The name is set before the split because
// the second argument is empty here, which leaves the record's own name as the only text to work
// on.
InstalledFont FontCollectorRecord(const std::string& name)
{
    InstalledFont r;
    r.name = name;
    Collector::SplitFontName(r, {});
    return r;
}

}  // namespace

TEST(FontNameHelpers, FoundryTableColumnsAndTests)
{
    // The table has no stored length: the walk ends at the first row where both pointers are null,
    // so a row may lack one column but not both. The totals also fix the overlap: 33 + 51 = 84
    // words in 65 rows means 19 rows fill both columns.
    int rows = 0, leading = 0, trailing = 0;
    for (const FoundryWordRow* r = FoundryWords; r->leading || r->trailing; ++r, ++rows) {
        leading += r->leading != nullptr;
        trailing += r->trailing != nullptr;
    }
    EXPECT_EQ(rows, 65);
    EXPECT_EQ(leading, 33);
    EXPECT_EQ(trailing, 51);
    for (const char* w : {"ITC", "URW", "HVD", "SF"}) EXPECT_TRUE(IsLeadingFoundryWord(w)) << w;
    // Leading words match whole and by exact case: "itc" differs in case, "ITCX" is longer, "IT"
    // is only a prefix. "MT" and "BT" fail here because the two columns are asked separately; "MT"
    // passes the trailing test below.
    for (const char* w : {"itc", "MT", "BT", "ITCX", "IT", ""}) EXPECT_FALSE(IsLeadingFoundryWord(w)) << w;
    EXPECT_TRUE(IsTrailingFoundryWord("MT"));
    EXPECT_FALSE(IsTrailingFoundryWord("mt"));
    EXPECT_TRUE(IsEqualNoCase("MT", "mt"));
    EXPECT_TRUE(IsEqualNoCase("", ""));
    EXPECT_FALSE(IsEqualNoCase("MT", "MTX"));
    // The explicit length keeps the NUL and the "c" inside the view, since building it from the
    // bare literal would stop at the NUL. The expected match with "AB" means that the comparison
    // ends at an embedded NUL.
    EXPECT_TRUE(IsEqualNoCase(std::string_view("ab\0c", 4), "AB"));
}

TEST(FontNameHelpers, SplitsPostScriptNames)
{
    // A new word starts at a hyphen, at a capital after a small letter and at a digit after
    // letters. A run of capitals stays together except for its last one when small letters follow,
    // so "LTStd" becomes "LT Std". The last two rows are exceptions: one name is replaced outright
    // and "LiSung" stays whole despite its inner capital.
    const std::pair<const char*, const char*> cases[] = {
        {"ArialMT", "Arial MT"},
        {"TimesNewRomanPS-BoldMT", "Times New Roman PS Bold MT"},
        {"HelveticaNeueLTStd-Bd", "Helvetica Neue LT Std Bd"},
        {"Wingdings3", "Wingdings 3"},
        {"JCsmPC", "PCMyungjo"},
        {"LiSung", "LiSung"},
    };
    for (const auto& [ps, name] : cases) {
        InstalledFont r;
        EXPECT_TRUE(Collector::SplitFontName(r, ps)) << ps;
        EXPECT_EQ(r.name, name) << ps;
    }
    InstalledFont none;
    // Hyphens alone leave no word, and the split reports that by returning false.
    EXPECT_FALSE(Collector::SplitFontName(none, "---"));
}

TEST(FontNameHelpers, ScoresWordsAndVendors)
{
    // A matched word normally adds 3 to the score, and a word of the record that the request lacks
    // adds 3 to the misses. Four shared words give 12, and an extra "Italic" leaves the 12 but
    // adds 3 misses. Foundry words weigh less only in their own position: "ITC Garamond" gives 1 +
    // 3 = 4. In these cases candidate is true exactly when the score is above zero.
    struct Case {
        const char* requested;
        const char* record;
        std::uint32_t score, misses;
        bool candidate;
    } cases[] = {
        {"Times New Roman Bold", "Times New Roman Bold", 12, 0, true},
        {"Times New Roman Bold", "Times New Roman Bold Italic", 12, 3, true},
        {"ITC Garamond", "ITC Garamond", 4, 0, true},   // leading foundry word weighs 1
        {"Arial", "MS Arial", 3, 0, true},              // passed-over tag: 3
        {"ITC Garamond", "MT ITC Garamond", 6, 0, true},  // after a tag a foundry word weighs 3
        {"Garamond BT", "BT", 3, 0, true},              // a lone word has no trailing test
        {"Garamond", "Garamond MT", 3, 1, true},        // trailing vendor weighs 1, also as a miss
        {"Garamond", "Garamond mt", 3, 3, true},        // case counts
        {"Garamond MT", "Garamond MT", 4, 0, true},
        {"Helvetica", "Arial", 0, 0, false},
        {"NewCenturySchlbk-Roman", "New Century", 0, 0, false},
        {"Arial", "MT", 0, 0, false},
    };
    for (const Case& c : cases) {
        InstalledFont r = FontCollectorRecord(c.record);
        // A stale score must be overwritten, not added to. Without this preset, the rows that
        // expect 0 would also pass if the method returned early and left the record untouched.
        r.score = 99;
        Collector::ScoreFontMatch(c.requested, r);
        EXPECT_EQ(r.score, c.score) << c.requested << " / " << c.record;
        EXPECT_EQ(r.misses, c.misses) << c.requested << " / " << c.record;
        EXPECT_EQ(r.candidate, c.candidate) << c.requested << " / " << c.record;
    }
}

TEST(FontNameHelpers, ExactMatchPassesTagsAndStyleWord)
{
    // Words left over in the record are allowed only when they are a vendor tag, such as "MT", or
    // the given style word. "Black" is neither, and with a null style word "Bold" has nothing to
    // excuse it.
    EXPECT_TRUE(Collector::IsExactMatch(FontCollectorRecord("Arial MT"), "Arial", "Regular"));
    EXPECT_TRUE(Collector::IsExactMatch(FontCollectorRecord("Arial Regular"), "Arial", "Regular"));
    EXPECT_FALSE(Collector::IsExactMatch(FontCollectorRecord("Arial Black"), "Arial", "Regular"));
    EXPECT_FALSE(Collector::IsExactMatch(FontCollectorRecord("Arial Bold"), "Arial", nullptr));
    // An empty requested name is an error, not a mismatch. CodeOf turns the thrown error into its
    // code as text, so it can be compared directly.
    EXPECT_EQ(Tavro::Test::CodeOf([] { Collector::IsExactMatch(FontCollectorRecord("Arial"), "", nullptr); }),
              "Varn::ERR_WRONG_PARAM");
}

namespace {

struct FontCollectorMapCase {
    const char* base;
    std::uint32_t flags;
    const char* name;       // the chosen record's name
    const char* fileStart;  // the start of its file name
};

// Reduces a mapped path to its last component, so the expectations don't depend on where the fonts
// are installed. An empty path gives an empty string.
std::string FontCollectorFileName(const std::wstring& path)
{
    return Tavro::Test::fs::path(Corvane::Bast::U16ToU8(path)).filename().string();
}

}  // namespace

TEST(FontCollector, MapsStandardNamesToMetricCompatibleFonts)
{
    FontConfigFile config({Tavro::Test::kLiberationDir, Tavro::Test::kUrwDir});
    if (!config.Usable()) GTEST_SKIP() << "font folder missing: " << config.Missing();
    Collector collector(config.Path());
    ASSERT_FALSE(collector.Records().empty());
    for (std::size_t i = 1; i < collector.Records().size(); ++i) ASSERT_NE(collector.Records()[i].name, "");

    // The record's name and its file can belong to different designs: "Arial Narrow" is served by
    // a NimbusSansNarrow file. Where the name matches nothing, the flags decide: 2 | 32 gives
    // Times New Roman, while adding 1 and 0x40000 gives Courier New Bold, so 1 wins over 2. File
    // starts that end in a dot fix the whole stem but leave the extension open.
    const FontCollectorMapCase cases[] = {
        // The standard names take the URW designs other readers draw them with.
        {"Times-Bold", 0, "Nimbus Roman Bold", "NimbusRoman-Bold.otf"},
        {"Times-Roman", 0, "Nimbus Roman", "NimbusRoman-Regular.otf"},
        {"Helvetica", 32, "Nimbus Sans", "NimbusSans-Regular.otf"},
        {"Helvetica-BoldOblique", 0, "Nimbus Sans Bold Italic", "NimbusSans-BoldItalic.otf"},
        {"Helvetica,Bold", 0, "Nimbus Sans Bold", "NimbusSans-Bold.otf"},
        {"Courier-Oblique", 0, "Nimbus Mono PS Italic", "NimbusMonoPS-Italic.otf"},
        // Other names go on to the metric-compatible fonts.
        {"TimesNewRoman", 0, "Times New Roman", "LiberationSerif-Regular."},
        {"Helvetica-Condensed", 0, "Arial Narrow", "NimbusSansNarrow-Regular."},
        {"ArialNarrow-Bold", 0, "Arial Narrow Bold", "NimbusSansNarrow-Bold."},
        {"Symbol", 4, "Symbol", "StandardSymbolsPS."},
        {"ZapfDingbats", 4, "ZapfDingbats", "D050000L."},
        {"ABCDEF+Qwxyzzy", 2 | 32, "Times New Roman", "LiberationSerif-Regular."},
        {"ABCDEF+Qwxyzzy", 1 | 2 | 32 | 0x40000, "Courier New Bold", "LiberationMono-Bold."},
        {"", 0, "Arial", "LiberationSans-Regular."},
    };
    for (const auto& c : cases) {
        FontRequest request;
        request.baseFont = c.base;
        request.flags = c.flags;
        const FontMapping m = collector.MapRequest(request);
        EXPECT_EQ(m.name, c.name) << c.base;
        // Searching backwards from position 0 can only match at position 0, so this is a prefix
        // test; a mismatch yields npos, not 0.
        EXPECT_EQ(FontCollectorFileName(m.path).rfind(c.fileStart, 0), 0u) << c.base << ": " << FontCollectorFileName(m.path);
    }
    // Without the URW fonts the standard names take the metric-compatible ones.
    FontConfigFile liberation({Tavro::Test::kLiberationDir});
    // Both collectors are alive at once and the first is used again below, so neither may disturb
    // the other's mappings.
    Collector fallback(liberation.Path());
    const std::pair<const char*, const char*> standard[] = {
        {"Times-Bold", "LiberationSerif-Bold."},
        {"Helvetica", "LiberationSans-Regular."},
        {"Courier-Oblique", "LiberationMono-Italic."},
    };
    for (const auto& [base, file] : standard) {
        FontRequest request;
        request.baseFont = base;
        EXPECT_EQ(FontCollectorFileName(fallback.MapRequest(request).path).rfind(file, 0), 0u) << base;
    }
    // A name longer than 127 bytes is cut before it is matched.
    FontRequest longName;
    // The 127 x's fill the whole part that is kept, so the real font name behind them can't take
    // part in matching and the request falls through to the style stage.
    longName.baseFont = std::string(127, 'x') + "Times New Roman Bold";
    EXPECT_EQ(collector.MapRequest(longName).stage, "style");
}

TEST(FontCollector, MapsEveryNameToTheOnlyFamily)
{
    FontConfigFile config({Tavro::Test::kDejaVuDir});
    if (!config.Usable()) GTEST_SKIP() << "font folder missing: " << config.Missing();
    Collector collector(config.Path());
    // One family is enough to fill every substitute slot; none may stay null, even for styles the
    // family doesn't have.
    for (int slot = 0; slot < Collector::substituteCount; ++slot) EXPECT_NE(collector.Substitute(slot), nullptr) << slot;
    for (const char* base : {"Times-Bold", "Helvetica", "Courier", "Symbol", "ZapfDingbats", "Foo-Bar", ""}) {
        FontRequest request;
        request.baseFont = base;
        const FontMapping m = collector.MapRequest(request);
        EXPECT_EQ(FontCollectorFileName(m.path).rfind("DejaVu", 0), 0u) << base << ": " << m.name;
    }
    FontRequest mono;
    mono.baseFont = "Qwxyzzy";
    mono.flags = 1;
    // The longer prefix matters: plain "DejaVu" would also accept the proportional faces, and then
    // the effect of flag 1 would go unnoticed.
    EXPECT_EQ(FontCollectorFileName(collector.MapRequest(mono).path).rfind("DejaVuSansMono", 0), 0u);
}

TEST(FontCollector, BuildsWithoutAnyFont)
{
    // No folder is listed, so there is nothing to skip on. Having no fonts is a valid state:
    // construction succeeds, and a request returns an empty name and path with stage "none"
    // instead of throwing, so callers have to expect an empty path.
    FontConfigFile config({});
    Collector collector(config.Path());
    EXPECT_TRUE(collector.Records().empty());
    FontRequest request;
    request.baseFont = "Helvetica";
    const FontMapping m = collector.MapRequest(request);
    EXPECT_TRUE(m.name.empty());
    EXPECT_TRUE(m.path.empty());
    EXPECT_EQ(m.stage, "none");
}

// A font for a CJK language is the one fontconfig gives for it, or one with
// characters of the script (Droid Sans Fallback claims ja and zh-tw, and has
// the simplified characters too), chosen at the first such request and the
// same for every later one; without one the request goes on to the style
// substitute.
TEST(FontCollector, MapsLanguagesToAFontThatCoversThem)
{
    const std::string droid = "/usr/share/fonts/truetype/droid";
    FontConfigFile withCjk({Tavro::Test::kLiberationDir, droid});
    FontConfigFile without({Tavro::Test::kLiberationDir});
    if (!withCjk.Usable() || !without.Usable()) GTEST_SKIP() << "font folder missing: " << withCjk.Missing();
    const Collector cjk(withCjk.Path());
    const Collector latin(without.Path());
    // The second round repeats every request on the same collectors, so it covers the answer that
    // was settled earlier as well as the first choice, including the repeated failure on the
    // Latin-only side.
    for (int round = 0; round < 2; ++round)
        for (const char* language : {"ja", "zh-cn", "zh-tw"}) {
            FontRequest request;
            // This name matches no font, which leaves the language as the only thing that can lead
            // to the CJK face.
            request.baseFont = "ABCDEF+Qwxyzzy";
            request.language = language;
            const FontMapping m = cjk.MapRequest(request);
            EXPECT_EQ(m.stage, "language") << language;
            EXPECT_EQ(FontCollectorFileName(m.path), "DroidSansFallbackFull.ttf") << language;
            EXPECT_EQ(latin.MapRequest(request).stage, "style") << language;
        }
}

// Names the distribution's fonts decide are mapped without the list, and
// exactly as the list maps them; any other name is left to the list.
TEST(FontCollector, KnownMappingsAreTheInstalledListsOwn)
{
    // Unlike the tests above, this one depends on the fonts really installed on the machine.
    // "Arial" serves as a probe: if even that has no known mapping, the shortcut isn't available
    // here and the table below can't hold.
    FontRequest arial;
    arial.baseFont = "Arial";
    if (!Collector::KnownMapping(arial))
        GTEST_SKIP() << "fonts beside the distribution's may be installed, or Liberation and URW are missing";
    struct Case {
        const char* base;
        std::uint32_t flags;
        const char* language;
        bool known;
    };
    const Case cases[] = {
        {"Arial", 0, "", true},
        {"ArialMT", 32, "", true},
        {"Arial,Bold", 0, "", true},
        {"Arial-BoldMT", 0, "", true},
        {"Arial-ItalicMT", 0, "", true},
        {"Arial-BoldItalicMT", 0, "", true},
        {"ABCDEF+Arial", 0x40 | 0x40000, "", true},  // the style flags add the words
        {"ArialNarrow", 0, "", true},
        {"ArialNarrow-Bold", 0, "", true},
        {"Helvetica-Condensed-Bold", 0, "", true},
        {"Helvetica-Narrow-Oblique", 0, "", true},
        {"TimesNewRoman", 0, "", true},
        {"TimesNewRomanPSMT", 0, "", true},
        {"TimesNewRomanPS-BoldMT", 0, "", true},
        {"TimesNewRoman,Italic", 0, "", true},
        {"TimesNewRoman,BoldItalic", 0, "", true},
        {"CourierNew", 0, "", true},
        {"CourierNewPSMT", 0, "", true},
        {"CourierNew,Bold", 0, "", true},
        {"CourierNewPS-BoldItalicMT", 0, "", true},
        {"SymbolMT", 4, "", true},
        // Left to the list: standard names, names no alias has every word
        // of, the dingbats, a language's font.
        {"Helvetica", 0, "", false},
        {"Times-Roman,Bold", 0, "", false},
        {"Times", 0, "", false},
        {"Verdana", 0, "", false},
        {"Calibri,Bold", 0, "", false},
        {"ZapfDingbats", 0, "", false},
        {"Helvetica-UltraCompressed", 0, "", false},
        {"", 0, "", false},
        {"ArialUnicodeMS", 0, "ja", false},
    };
    // Read before the loop and compared right after it, to show that KnownMapping answers, or
    // declines, without asking for the installed list. GetInstance has to stay below that
    // comparison, so that fetching the list can't affect the count.
    const std::uint64_t asked = Collector::InstalledListRequests();
    std::vector<std::optional<FontMapping>> known;
    for (const Case& c : cases) {
        FontRequest request;
        request.baseFont = c.base;
        request.flags = c.flags;
        request.language = c.language;
        // Results are stored for every case, empty ones included, so that an index into this
        // vector matches the same index into the cases.
        known.push_back(Collector::KnownMapping(request));
        EXPECT_EQ(known.back().has_value(), c.known) << c.base;
    }
    EXPECT_EQ(Collector::InstalledListRequests(), asked);
    const auto list = Collector::GetInstance();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Names left to the list have nothing to compare, and reading an empty optional below
        // would be undefined.
        if (!known[i]) continue;
        FontRequest request;
        // The language isn't copied, because every case marked as known has an empty one. A known
        // case with a language would need it set here too.
        request.baseFont = cases[i].base;
        request.flags = cases[i].flags;
        const FontMapping m = list->MapRequest(request);
        EXPECT_EQ(known[i]->name, m.name) << cases[i].base;
        EXPECT_EQ(Bast::U16ToU8Sys(known[i]->path), Bast::U16ToU8Sys(m.path)) << cases[i].base;
        EXPECT_EQ(known[i]->faceIndex, m.faceIndex) << cases[i].base;
        EXPECT_EQ(known[i]->stage, m.stage) << cases[i].base;
    }
}

// A listed face whose file name is no UTF-8 is left out; the faces beside
// it, with names and paths in any script, are listed as they are.
TEST(FontCollector, AFaceWhoseFileNameIsNoUtf8CostsNoOtherFace)
{
    InstalledFontList list;
    // Fills in only what these checks need and uses one name for the full, PostScript and family
    // names, so the resulting record name is the same whichever of them is used.
    const auto face = [](const std::string& file, const std::string& name) {
        ListedFace f;
        f.format = "TrueType";
        f.file = file;
        f.fullNames = {name};
        f.postscriptName = name;
        f.family = name;
        return f;
    };
    // The byte 0xFF can't occur in UTF-8, so the first path is undecodable. It comes first to show
    // that the faces after it are still read. The second path is valid: D1 88 decodes to U+0448
    // and E5 AD 97 to U+5B57. A hex escape takes in all hex digits that follow, so each one here
    // is followed by a backslash, a slash or a dot.
    list.faces = {face("/fonts/\xFF\xFE.ttf", "Broken Sans"),
                  face("/fonts/\xD1\x88\xD1\x80\xD0\xB8\xD1\x84\xD1\x82/\xE5\xAD\x97.ttf", "Noto Sans")};
    // The optional lets the collector be built inside the lambda, where CodeOf can catch an error,
    // and still be used afterwards. "none" means nothing was thrown; the ASSERT stops the test
    // before an empty optional could be read.
    std::optional<Collector> collector;
    ASSERT_EQ(Tavro::Test::CodeOf([&] { collector.emplace(list); }), "none");
    ASSERT_EQ(collector->Records().size(), 1u);
    EXPECT_EQ(collector->Records()[0].name, "Noto Sans");
    // The path is compared as decoded wide characters, so bytes merely widened one by one would
    // fail.
    EXPECT_EQ(collector->Records()[0].filePath, L"/fonts/\u0448\u0440\u0438\u0444\u0442/\u5b57.ttf");
}
