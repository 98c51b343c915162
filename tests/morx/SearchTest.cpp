// Find-next over a document's pages: the matching rules, the walk over the
// pages with its wrap-around and caches, and a search cancelled midway.

#include "morx/Search.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale.h>

#include "TestUtil.h"
#include "TextPagesFixture.h"
#include "morx/Progress.h"

namespace {

namespace Morx = Corvane::Morx;
using Tavro::Test::CodeOf;
using Tavro::Test::TextLinesDocument;

const std::wstring kSeparators = Morx::SearchCache::kDefaultSeparators;

TEST(MorxSearchMatches, OverlapsWholeWordsAndCase)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* what;
        bool matchCase, wholeWords;
        std::vector<std::size_t> at;
    };
    const Case cases[] = {
        {L"aaaa", L"aa", true, false, {0, 1, 2}},
        {L"cat,", L"cat", false, true, {0}},
        {L"(cat)", L"cat", false, true, {1}},
        {L"cats", L"cat", false, true, {}},
        {L"concat", L"cat", false, true, {}},
        {L"cat/dog", L"cat", false, true, {}},
        {L"cat's", L"cat", false, true, {}},
        {L"cats", L"cat", false, false, {0}},
        {L"x abc", L"ABC", false, false, {2}},
        {L"x abc", L"ABC", true, false, {}},
        {L"ab", L"abc", false, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Morx::FindSearchMatches(c.text, c.what, c.matchCase, c.wholeWords, kSeparators), c.at)
            << Corvane::Bast::U16ToU8(c.text) << " / " << Corvane::Bast::U16ToU8(c.what);
}

// Arabic and Hebrew: presentation forms match their letters (a ligature
// its two), vowel marks are left out unless case is matched, and text as
// drawn (left to right) is matched in reading order, the spans given in the
// drawn text's indices.
TEST(MorxSearchMatches, RightToLeftTextFoldsFormsAndMarks)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* what;
        bool matchCase, drawn;
        std::vector<Morx::SearchSpan> at;
    };
    const Case cases[] = {
        // انواع in presentation forms, and its letters.
        {L"\uFE8D\uFEE7\uFEEE\uFE8D\uFEC9", L"\u0627\u0646\u0648\u0627\u0639", false, false, {{0, 5}}},
        {L"\uFE8D\uFEE7\uFEEE\uFE8D\uFEC9", L"\u0627\u0646\u0648\u0627\u0639", true, false, {{0, 5}}},
        // حَبيبي: without the fatha unless case counts; the mark stays in the span.
        {L"\u062D\u064E\u0628\u064A\u0628\u064A", L"\u062D\u0628\u064A\u0628\u064A", false, false, {{0, 6}}},
        {L"\u062D\u064E\u0628\u064A\u0628\u064A", L"\u062D\u0628\u064A\u0628\u064A", true, false, {}},
        {L"\u062D\u064E\u0628", L"\u062D\u064E", true, false, {{0, 2}}},
        {L"\u062D\u0628", L"\u062D\u064E\u0628", false, false, {{0, 2}}},
        // The lam-alef ligature is lam and alef.
        {L"\uFEFB", L"\u0644\u0627", false, false, {{0, 1}}},
        {L"\uFEFB", L"\u0627", false, false, {{0, 1}}},
        // שלום כולם? as drawn: each word where it stands.
        {L"?\u05DD\u05DC\u05D5\u05DB \u05DD\u05D5\u05DC\u05E9", L"\u05E9\u05DC\u05D5\u05DD", false, true, {{6, 10}}},
        {L"?\u05DD\u05DC\u05D5\u05DB \u05DD\u05D5\u05DC\u05E9", L"\u05DB\u05D5\u05DC\u05DD?", false, true, {{0, 5}}},
        {L"?\u05DD\u05DC\u05D5\u05DB \u05DD\u05D5\u05DC\u05E9", L"\u05DD\u05D5\u05DC\u05E9", false, true, {}},
        {L"plain text", L"TEXT", false, true, {{6, 10}}},
    };
    for (const Case& c : cases) {
        const auto found = c.drawn ? Morx::FindDrawnTextSpans(c.text, c.what, c.matchCase, false, kSeparators)
                                   : Morx::FindSearchSpans(c.text, c.what, c.matchCase, false, kSeparators);
        EXPECT_EQ(found, c.at) << Corvane::Bast::U16ToU8(c.text) << " / " << Corvane::Bast::U16ToU8(c.what);
    }
}

TEST(MorxSearchMatches, AccentedLettersFoldWhateverTheProcessLocale)
{
    const locale_t probe = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (probe == locale_t(0)) GTEST_SKIP() << "no C.UTF-8 locale";
    freelocale(probe);
    // The process runs in the "C" locale, which upper-cases no é.
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    EXPECT_EQ(Morx::FindSearchMatches(L"Été", L"été", false, false, kSeparators), std::vector<std::size_t>{0});
    EXPECT_EQ(Morx::FindSearchMatches(L"Été", L"été", true, false, kSeparators), std::vector<std::size_t>{});
    EXPECT_EQ(Morx::FoldSearchCase(L'é'), L'É');
    EXPECT_EQ(Morx::FoldSearchCase(L'\U0001D5BA'), L'\U0001D5BA');
}

// A monitor that cancels once a page has been drawn.
class CancelAfterDrawing final : public Morx::ProgressMonitor {
public:
    explicit CancelAfterDrawing(const std::atomic<int>& d) : draws(d) {}
    bool Attach(std::int64_t&, std::int64_t&) override { return true; }
    void SetProgress(std::int64_t) override {}
    void Detach() override {}
    bool IsAborted() override { return armed && draws.load() > 0; }
    void SetMessage(int) override {}
    bool armed = true;

private:
    const std::atomic<int>& draws;
};

// The values each attached reporter sends, by the depth it attached at.
class SearchStepRecorder final : public Morx::ProgressMonitor {
public:
    bool Attach(std::int64_t&, std::int64_t&) override
    {
        ++depth;
        return true;
    }
    void SetProgress(std::int64_t value) override { values.push_back({depth, value}); }
    void Detach() override { --depth; }
    bool IsAborted() override { return false; }
    void SetMessage(int) override {}
    std::vector<std::int64_t> At(int level) const
    {
        std::vector<std::int64_t> out;
        for (const auto& [d, v] : values)
            if (d == level) out.push_back(v);
        return out;
    }

private:
    int depth = 0;
    std::vector<std::pair<int, std::int64_t>> values;
};

class MorxSearch : public Tavro::Test::MorxStarted {
protected:
    static std::vector<int> DrawCounts(TextLinesDocument& doc)
    {
        std::vector<int> out;
        for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) out.push_back(doc.Draws(n));
        return out;
    }
    static Corvane::Bast::Rect<Morx::Space> Next(TextLinesDocument& doc, std::uint32_t& page,
                                                 const std::wstring& text, Morx::ProgressMonitor* monitor = nullptr)
    {
        return doc.Search(page, text, false, false, false, kSeparators, monitor);
    }
    static bool IsEnd(const Corvane::Bast::Rect<Morx::Space>& r) { return r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0; }
};

TEST_F(MorxSearch, WrapsFromTheStartPageAndComesBackToIt)
{
    TextLinesDocument doc({{L"one"}, {L"two needle"}, {L"three"}, {L"four"}, {L"five"}});
    std::uint32_t page = 4;
    auto r = Next(doc, page, L"needle");
    EXPECT_EQ(page, 2u);
    // "needle" is characters 4 .. 9 of the line at x 72, 6 pt each.
    EXPECT_NEAR(r.x0, 72 + 4 * 6, 0.01);
    EXPECT_NEAR(r.x1, 72 + 10 * 6, 0.01);
    EXPECT_NEAR(r.y0, 90, 0.01);
    EXPECT_NEAR(r.y1, 100, 0.01);
    EXPECT_EQ(DrawCounts(doc), (std::vector<int>{1, 1, 0, 1, 1}));
    r = Next(doc, page, L"needle");
    EXPECT_TRUE(IsEnd(r));
    EXPECT_EQ(page, 4u);
    EXPECT_EQ(DrawCounts(doc), (std::vector<int>{1, 1, 1, 1, 1}));
    r = Next(doc, page, L"needle");
    EXPECT_EQ(page, 2u);
    EXPECT_NEAR(r.x0, 96, 0.01);
    EXPECT_EQ(DrawCounts(doc), (std::vector<int>{1, 1, 1, 1, 1}));
    // A changed switch analyses the page again.
    page = 2;
    doc.Search(page, L"needle", true, false, false, kSeparators, nullptr);
    EXPECT_EQ(doc.Draws(2), 2);
}

TEST_F(MorxSearch, HitsOfOnePageInOrderThenTheEnd)
{
    TextLinesDocument doc(std::vector<std::vector<std::wstring>>{{L"aaaa", L"x cat, (cat) cats"}});
    std::uint32_t page = 1;
    std::vector<double> lefts;
    for (auto r = Next(doc, page, L"aa"); !IsEnd(r); r = Next(doc, page, L"aa")) lefts.push_back(r.x0);
    EXPECT_EQ(lefts, (std::vector<double>{72, 78, 84}));
    int whole = 0;
    for (auto r = doc.Search(page, L"cat", false, true, false, kSeparators, nullptr); !IsEnd(r);
         r = doc.Search(page, L"cat", false, true, false, kSeparators, nullptr))
        ++whole;
    EXPECT_EQ(whole, 2);
    EXPECT_EQ(CodeOf([&] { page = 0, Next(doc, page, L"aa"); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { page = 2, Next(doc, page, L"aa"); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { page = 1, Next(doc, page, L""); }), "Morx::wrongParam");
}

// A word broken at a line's end with a hyphen, and words going on from one
// line to the next, are found; the hit is the part on the first line.
TEST_F(MorxSearch, FindsWordsBrokenAcrossLines)
{
    struct Case {
        const wchar_t* what;
        bool matchCase, wholeWords;
        std::vector<std::pair<int, int>> at;  // line, first character
    };
    const Case cases[] = {
        {L"hyphenated", false, true, {{0, 12}}},
        {L"HYPHENATED", true, false, {}},
        {L"information", false, false, {{1, 14}}},
        {L"here. top line", false, false, {{2, 7}}},
        {L"and inform", false, true, {}},
        {L"word", false, false, {{1, 5}}},
        {L"\x441\x43B\x43E\x432\x43E", false, true, {{4, 5}}},
        {L"\x915\x93F\x924\x93E\x92C", false, true, {{5, 3}}},
        // With whole words the word is the joined one: its pieces on either
        // line are none, though they are found as parts of words.
        {L"mation", false, true, {}},
        {L"infor", false, true, {}},
        {L"mation", false, false, {{2, 0}}},
        {L"\x432\x43E", false, true, {}},
        {L"\x441\x43B\x43E", false, true, {}},
        {L"\x92C", false, true, {}},
        {L"\x92C", false, false, {{6, 0}}},
    };
    for (const Case& c : cases) {
        TextLinesDocument doc(std::vector<std::vector<std::wstring>>{
            {L"ends with a hyphen-", L"ated word and infor-", L"mation here. top", L"line",
             L"\x43E\x434\x43D\x43E \x441\x43B\x43E-", L"\x432\x43E \x915\x93F\x924\x93E-", L"\x92C"}});
        std::vector<std::pair<int, int>> found;
        std::uint32_t page = 1;
        for (auto r = doc.Search(page, c.what, c.matchCase, c.wholeWords, false, kSeparators, nullptr); !IsEnd(r);
             r = doc.Search(page, c.what, c.matchCase, c.wholeWords, false, kSeparators, nullptr))
            found.emplace_back(int(std::lround((r.y0 - 90) / 20)), int(std::lround((r.x0 - 72) / 6)));
        EXPECT_EQ(found, c.at) << Corvane::Bast::U16ToU8(c.what);
    }
}

// The page's hits belong to one request: the same request walks them
// without drawing again; a change in any of its parts draws the page again
// and starts with its first hit.
TEST_F(MorxSearch, AnyChangeOfTheRequestAnalysesThePageAgain)
{
    struct Request {
        const char* what;
        std::wstring text;
        bool matchCase, wholeWords, chainOrder;
        std::wstring separators;
    };
    const Request base{"same", L"cat", false, false, false, kSeparators};
    const Request changes[] = {
        {"text", L"Cat", false, false, false, kSeparators},
        {"match case", L"cat", true, false, false, kSeparators},
        {"whole words", L"cat", false, true, false, kSeparators},
        {"chain order", L"cat", false, false, true, kSeparators},
        {"separators", L"cat", false, false, false, L" ,"},
    };
    for (const Request& c : changes) {
        TextLinesDocument doc(std::vector<std::vector<std::wstring>>{{L"cat cat"}});
        auto search = [&](const Request& r) {
            std::uint32_t page = 1;
            return doc.Search(page, r.text, r.matchCase, r.wholeWords, r.chainOrder, r.separators, nullptr);
        };
        const double first = search(base).x0;
        EXPECT_NEAR(search(base).x0, first + 4 * 6, 0.01) << c.what;  // the second hit, from the cache
        EXPECT_EQ(doc.Draws(1), 1) << c.what;
        EXPECT_NEAR(search(c).x0, first, 0.01) << c.what;
        EXPECT_EQ(doc.Draws(1), 2) << c.what;
    }
}

// A page's analysis reports its three steps (drawn, tokens in order, hits
// matched); one whose hits are kept reports nothing.
TEST_F(MorxSearch, APagesAnalysisReportsItsThreeSteps)
{
    TextLinesDocument doc({{L"one needle"}, {L"two"}});
    for (const bool chainOrder : {false, true}) {
        SearchStepRecorder monitor;
        doc.ResetSearch();
        doc.LoadPagePOIs(1, L"needle", false, false, chainOrder, kSeparators, &monitor);
        EXPECT_EQ(monitor.At(1), (std::vector<std::int64_t>{1, 2, 3})) << chainOrder;
        EXPECT_EQ(doc.GetPage(1)->GetSearchCache().hits.size(), 1u);
        SearchStepRecorder again;
        doc.LoadPagePOIs(1, L"needle", false, false, chainOrder, kSeparators, &again);
        EXPECT_TRUE(again.At(1).empty());
    }
}

TEST_F(MorxSearch, CancelledAnalysisIsDoneAgainNextTime)
{
    TextLinesDocument doc({{L"one"}, {L"two"}, {L"three needle"}});
    CancelAfterDrawing monitor(doc.Lines(2).draws);
    std::uint32_t page = 1;
    EXPECT_EQ(CodeOf([&] { Next(doc, page, L"needle", &monitor); }), "Bast::aborted");
    EXPECT_TRUE(doc.GetPage(2)->GetSearchCache().text.empty());
    EXPECT_FALSE(doc.GetPage(1)->GetSearchCache().text.empty());
    monitor.armed = false;
    page = 1;
    const auto r = Next(doc, page, L"needle", &monitor);
    EXPECT_EQ(page, 3u);
    EXPECT_NEAR(r.x0, 72 + 6 * 6, 0.01);
    EXPECT_EQ(DrawCounts(doc), (std::vector<int>{1, 2, 1}));
    doc.ResetSearch();
    EXPECT_EQ(doc.searchStartPage, 1u);
    EXPECT_TRUE(doc.GetPage(1)->GetSearchCache().text.empty());
}

// A page whose hits are kept continues with the document's cursor when the
// caller names it; a page analysed afresh starts at its first hit. A word
// split over two lines without a hyphen is not found.
TEST_F(MorxSearch, NamedPagesKeepTheCursorAndLinesAreNotCrossed)
{
    TextLinesDocument doc({{L"x cat cat ne", L"edle"}, {L"cat"}});
    std::uint32_t page = 1;
    EXPECT_NEAR(Next(doc, page, L"cat").x0, 72 + 2 * 6, 0.01);
    page = 2;
    auto r = Next(doc, page, L"cat");
    EXPECT_EQ(page, 2u);
    EXPECT_NEAR(r.x0, 72, 0.01);
    page = 1;
    r = Next(doc, page, L"cat");  // page 1's second hit: the cursor stood at 1
    EXPECT_EQ(page, 1u);
    EXPECT_NEAR(r.x0, 72 + 6 * 6, 0.01);
    EXPECT_EQ(doc.Draws(1), 1);

    page = 1;
    EXPECT_TRUE(IsEnd(Next(doc, page, L"needle")));
    EXPECT_EQ(CodeOf([&] { doc.LoadPagePOIs(0, L"cat", false, false, false, kSeparators, nullptr); }),
              "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { doc.LoadPagePOIs(3, L"cat", false, false, false, kSeparators, nullptr); }),
              "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { doc.LoadPagePOIs(1, L"", false, false, false, kSeparators, nullptr); }),
              "Morx::wrongParam");
}

// One session's hits, page by page, from a start page until the search
// comes back to it.
struct SessionHit {
    std::uint32_t page;
    double x0, y0, x1, y1;
    bool operator==(const SessionHit&) const = default;
};

std::vector<SessionHit> Session(TextLinesDocument& doc, std::uint32_t start, const std::wstring& text, bool matchCase,
                                bool wholeWords)
{
    std::vector<SessionHit> hits;
    std::uint32_t page = start;
    for (int guard = 0; guard < 100; ++guard) {
        const auto r = doc.Search(page, text, matchCase, wholeWords, false, kSeparators, nullptr);
        if (r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0) break;
        hits.push_back({page, r.x0, r.y0, r.x1, r.y1});
    }
    return hits;
}

// Twelve pages; "needle" on pages 3 (twice), 4, 7 and 11, "Needle" on 7.
std::vector<std::vector<std::wstring>> NeedlePages()
{
    std::vector<std::vector<std::wstring>> pages(12, std::vector<std::wstring>{L"plain text"});
    pages[2] = {L"a needle and", L"needles"};
    pages[3] = {L"needle"};
    pages[6] = {L"one Needle, one needle"};
    pages[10] = {L"the last (needle)"};
    return pages;
}

TEST_F(MorxSearch, WorkerThreadsGiveTheHitsOfOneThreadInTheSameOrder)
{
    struct Request {
        bool reset;
        std::uint32_t start;
        const wchar_t* text;
        bool matchCase, wholeWords;
        std::size_t hits;
    };
    // The same calls on both documents, in this order: new texts, changed
    // switches, sessions that wrap round, with and without a reset, each
    // over the caches the last one left.
    const Request requests[] = {
        {false, 1, L"needle", false, false, 6}, {false, 1, L"needle", true, false, 5},
        {false, 1, L"Needle", true, false, 1},  {true, 1, L"needle", false, true, 5},
        {true, 9, L"needle", false, false, 6},  {false, 5, L"needle", false, false, 2},
        {true, 5, L"needle", false, false, 6},  {false, 12, L"zebra", false, false, 0},
    };
    for (const unsigned threads : {2u, 5u}) {
        TextLinesDocument single(NeedlePages());
        TextLinesDocument threaded(NeedlePages());
        threaded.SetSearchThreads(threads);
        ASSERT_EQ(threaded.GetSearchThreads(), threads);
        ASSERT_EQ(single.GetSearchThreads(), 1u);
        for (const Request& r : requests) {
            if (r.reset) single.ResetSearch(), threaded.ResetSearch();
            const auto expected = Session(single, r.start, r.text, r.matchCase, r.wholeWords);
            EXPECT_EQ(expected.size(), r.hits) << Corvane::Bast::U16ToU8(r.text) << " from page " << r.start;
            EXPECT_EQ(Session(threaded, r.start, r.text, r.matchCase, r.wholeWords), expected)
                << Corvane::Bast::U16ToU8(r.text) << " from page " << r.start << ", " << threads << " threads";
        }
        // The first hit in page order wins, however far the workers got.
        threaded.ResetSearch();
        std::uint32_t page = 1;
        const auto first = Next(threaded, page, L"needle");
        EXPECT_EQ(page, 3u);
        EXPECT_NEAR(first.x0, 72 + 2 * 6, 0.01);
    }
}

TEST_F(MorxSearch, CancellingAThreadedPassStopsItAndKeepsTheCachesRight)
{
    auto pages = NeedlePages();
    TextLinesDocument doc(pages);
    doc.SetSearchThreads(4);
    // A pass for a word no page holds, cancelled as soon as page 3 has
    // been read.
    CancelAfterDrawing monitor(doc.Lines(3).draws);
    std::uint32_t page = 1;
    EXPECT_EQ(CodeOf([&] { Next(doc, page, L"zebra", &monitor); }), "Bast::aborted");
    // Nothing after page 3 was read.
    for (std::uint32_t n = 4; n <= doc.GetPageCount(); ++n) EXPECT_EQ(doc.Draws(n), 0) << "page " << n;
    // What the pages analysed keep is what a whole search finds.
    TextLinesDocument single(pages);
    monitor.armed = false;
    EXPECT_EQ(Session(doc, 1, L"zebra", false, false), Session(single, 1, L"zebra", false, false));
    EXPECT_EQ(Session(doc, 1, L"needle", false, false), Session(single, 1, L"needle", false, false));
    EXPECT_EQ(Session(doc, 1, L"needle", false, false).size(), 6u);
}

TEST_F(MorxSearch, SearchThreadsAreClamped)
{
    TextLinesDocument doc({{L"one"}});
    doc.SetSearchThreads(0);
    EXPECT_EQ(doc.GetSearchThreads(), 1u);
    doc.SetSearchThreads(99);
    EXPECT_EQ(doc.GetSearchThreads(), Morx::Document::kMaxSearchThreads);
    const unsigned machine = Morx::SearchThreadsOfMachine();
    EXPECT_GE(machine, 1u);
    EXPECT_LE(machine, Morx::Document::kMaxSearchThreads);
}

}  // namespace
