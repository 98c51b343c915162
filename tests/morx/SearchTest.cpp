// Find-next over a document's pages: the matching rules, the walk over the
// pages with its wrap-around and caches, and a search cancelled midway.

#include "morx/Search.h"

#include <gtest/gtest.h>

#include <clocale>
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

}  // namespace
