// The conversion page and document models over a page of fixed size:
// rotation, the space matrices, selections, the token information cache,
// options changes and the document's re-entrant lock.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "morx/Document.h"
#include "morx/Page.h"

namespace {

using namespace Corvane;
using Morx::Rotation;
using Morx::TokenInfo;
using Tavro::Test::CodeOf;
using URect = Bast::Rect<Morx::UnrotatedSpace>;

// A page of 200 x 100 unrotated; its drawer hands out `tokens` tokens.
class TestPage final : public Morx::Page {
public:
    // The own rotation is fixed here, before a test calls Rotate. Without a drawer the page falls
    // back to the base class when tokens are asked for.
    TestPage(Morx::Document* d, int n, int ownDegrees = 0, bool drawer = true) : Page(d, n), hasDrawer(drawer)
    {
        SetOwnRotation(Rotation(static_cast<std::int16_t>(ownDegrees), true));
    }
    // Follows the full rotation, so Rotate by 90 turns 200 x 100 into 100 x 200.
    Bast::Size<Morx::Space> GetSize() const override { return Swapped<Morx::Space>(GetRotation()); }
    Bast::Size<Morx::UnrotatedSpace> GetUnrotatedSize() const override { return {200, 100}; }
    // Follows just the page's own rotation; turning the page by hand leaves this size alone.
    Bast::Size<Morx::OriginalSpace> GetOriginalSize() const override
    {
        return Swapped<Morx::OriginalSpace>(GetOwnRotation());
    }
    // Lets a test supply the content information; until then GetContentInfo reports an
    // inconsistency.
    void Summary(Morx::ContentInfo info) { SetContentInfo(info); }

    // Counts how often tokens were really produced. It stands still when GetTokenInfos answers
    // from its cache.
    int draws = 0;
    int tokens = 3;
    int kind = TokenInfo::text;

protected:
    // Reached through GetTokenInfos when the cache holds nothing valid. It appends to out and
    // leaves checking the token kinds to the caller.
    void ProduceTokenInfos(const Morx::DrawSettings& settings, Morx::ProgressMonitor* m,
                           std::vector<TokenInfo>& out) override
    {
        if (!hasDrawer) return Page::ProduceTokenInfos(settings, m, out);
        ++draws;
        // Both expectations run on each draw: reading tokens must ask for text and must not ask
        // for vectors.
        EXPECT_FALSE(settings.convertVectors);
        EXPECT_TRUE(settings.convertText);
        // Token i covers the square from (i, 0) to (i + 1, 1), so the tokens stand side by side in
        // one row.
        for (int i = 0; i < tokens; ++i) out.push_back({kind, {double(i), 0, double(i) + 1, 1}, {}});
    }

private:
    template <class S>
    Bast::Size<S> Swapped(Rotation r) const
    {
        // 0 and 180 keep the sides, 90 and 270 exchange them.
        return r.Get() % 180 == 0 ? Bast::Size<S>{200, 100} : Bast::Size<S>{100, 200};
    }
    bool hasDrawer;
};

class TestDocument final : public Morx::Document {
public:
    // Pages are added in the order 1 to pageCount, so that GetPage(n) returns the page whose
    // number is n.
    explicit TestDocument(int pageCount = 3, const Morx::Options& o = {}) : Document(o)
    {
        for (int i = 1; i <= pageCount; ++i) pages.push_back(std::make_shared<TestPage>(this, i));
    }
    // The cast holds because the constructor puts nothing but TestPage objects into the list.
    TestPage& P(std::uint32_t n) { return static_cast<TestPage&>(*GetPage(n)); }
};

TEST(MorxPage, Construction)
{
    TestDocument doc(1);
    // A page needs a document, and page numbers begin at 1.
    EXPECT_EQ(CodeOf([] { TestPage(nullptr, 1); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { TestPage(&doc, 0); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { doc.P(1).GetContentInfo(); }), "Morx::inconsistency");
    doc.P(1).Summary(Morx::ContentInfo(Morx::ContentInfo::valid | Morx::ContentInfo::bitmap));
    EXPECT_TRUE(doc.P(1).GetContentInfo().HasBitmap());
    EXPECT_FALSE(doc.P(1).IsPictureOnlyPage(0, false));  // the document's picture-page switch is off
    // The base class offers no drawers; a page type has to bring its own.
    EXPECT_EQ(CodeOf([&] { doc.P(1).CreateDrawer(); }), "Morx::operationNotAvailable");
    EXPECT_EQ(CodeOf([&] { doc.P(1).CreateTrivialDrawer(true, true); }), "Morx::operationNotAvailable");
}

TEST(MorxPage, RotationByHand)
{
    TestDocument doc(1);
    TestPage& p = doc.P(1);
    p.Rotate(Rotation(90, true));
    EXPECT_EQ(p.GetRotation().Get(), 90);
    EXPECT_EQ(p.GetWidth(), 100);
    // Turns add up: 90 + 270 = 360, which comes back as 0.
    p.Rotate(Rotation(270, true));
    EXPECT_EQ(p.GetRotation().Get(), 0);
    EXPECT_FALSE(p.IsAutoRotated());

    p.SetAutoRotated(true);
    // A page that was turned automatically refuses a turn by hand and keeps its angle.
    EXPECT_EQ(CodeOf([&] { p.Rotate(Rotation(90, true)); }), "Morx::inconsistency");
    EXPECT_EQ(p.GetRotation().Get(), 0);
    // Already at its own rotation: the flag stays and the cache is kept.
    std::vector<TokenInfo> infos;
    // Fills the cache first, so that the check after ResetRotation can tell a kept cache from one
    // that never existed.
    p.GetTokenInfos(infos, nullptr);
    p.ResetRotation();
    EXPECT_TRUE(p.IsAutoRotated());
    EXPECT_TRUE(p.AreTokenInfosValid());

    Morx::Options off;
    // With a percentage of 0 a turn by hand is refused as well, although the page is not marked as
    // auto-rotated.
    off.AutoRotationPercent = 0;
    TestDocument noAuto(1, off);
    EXPECT_EQ(CodeOf([&] { noAuto.P(1).Rotate(Rotation(90, true)); }), "Morx::inconsistency");
    EXPECT_EQ(noAuto.P(1).GetRotation().Get(), 0);
}

TEST(MorxPage, SpaceMatrices)
{
    // The six numbers give x' = a*x + c*y + e and y' = b*x + d*y + f. At 90 degrees the corner
    // (200, 100) becomes (-100 + 100, 200) = (0, 200), a corner of the turned 100 x 200 page; e
    // and f shift the result back to coordinates that are not negative.
    struct Case {
        int degrees;
        double a, b, c, d, e, f;
    };
    // Unrotated size (200, 100).
    const Case cases[] = {
        {0, 1, 0, 0, 1, 0, 0},
        {90, 0, 1, -1, 0, 100, 0},
        {180, -1, 0, 0, -1, 200, 100},
        {270, 0, -1, 1, 0, 0, 200},
    };
    for (const Case& c : cases) {
        TestDocument doc(1);
        TestPage& p = doc.P(1);
        p.Rotate(Rotation(static_cast<std::int16_t>(c.degrees), true));
        const auto m = p.GetUnrotatedToSpaceMatrix();
        // The extra parentheses are needed because the macro would split its arguments at the
        // commas of the template list.
        EXPECT_EQ((Bast::SimpleMatrix<Morx::UnrotatedSpace, Morx::Space>(c.a, c.b, c.c, c.d, c.e, c.f)), m)
            << c.degrees;
        // The way back is the inverse: the page corners return.
        const auto back = p.GetSpaceToUnrotatedMatrix();
        const auto corner = back.Transform(m.Transform({200, 100}));
        // A tolerance is used because two transformations in floating point need not return the
        // exact number.
        EXPECT_NEAR(corner.x, 200, 1e-9) << c.degrees;
        EXPECT_NEAR(corner.y, 100, 1e-9) << c.degrees;
        // Nothing is rotated against the page's own rotation at 0 only.
        EXPECT_EQ(p.GetSpaceToOriginalMatrix().IsIdentity(), c.degrees == 0);
    }
}

TEST(MorxPage, SelectWholeRotatedPage)
{
    TestDocument doc(1);
    TestPage& p = doc.P(1);
    p.Rotate(Rotation(90, true));
    // The page rectangle follows the rotation, but the selection below is stored in unrotated
    // space. The same full page is therefore 100 x 200 here and 200 x 100 there, and a selection
    // stays valid when the page is turned.
    EXPECT_EQ(p.GetPageRect(), (Bast::Rect<Morx::Space>(0, 0, 100, 200)));
    p.Select();
    ASSERT_EQ(p.GetSelections().size(), 1u);
    EXPECT_EQ(p.GetSelections()[0], URect(0, 0, 200, 100));
    p.ClearSelections();
    EXPECT_TRUE(p.GetSelections().empty());
}

TEST(MorxPage, TokenInfosAreCached)
{
    TestDocument doc(1);
    TestPage& p = doc.P(1);
    p.tokens = 150;
    // Starts with one stale entry to show that the result replaces the vector's content: 150
    // tokens are expected, not 151.
    std::vector<TokenInfo> infos{TokenInfo{}};
    p.GetTokenInfos(infos, nullptr);
    EXPECT_EQ(infos.size(), 150u);
    // The second request is served from the cache, so draws stays at 1.
    p.GetTokenInfos(infos, nullptr);
    EXPECT_EQ(infos.size(), 150u);
    EXPECT_EQ(p.draws, 1);
    // Turning the page makes the cached tokens invalid, and the next request draws them again.
    p.Rotate(Rotation(90, true));
    EXPECT_FALSE(p.AreTokenInfosValid());
    p.GetTokenInfos(infos, nullptr);
    EXPECT_EQ(p.draws, 2);

    TestPage bad(&doc, 1);
    // A token of an unknown kind fails the whole request, and the cache is not marked as valid.
    bad.kind = 7;
    EXPECT_EQ(CodeOf([&] { bad.GetTokenInfos(infos, nullptr); }), "Morx::inconsistency");
    EXPECT_FALSE(bad.AreTokenInfosValid());
    // Asks for a page without a drawer, whose base class method reports that the operation is not
    // available.
    TestPage noDrawer(&doc, 1, 0, false);
    EXPECT_EQ(CodeOf([&] { noDrawer.GetTokenInfos(infos, nullptr); }), "Morx::operationNotAvailable");
    // The caller's vector ends up empty after these failures, so tokens of an earlier request
    // cannot be mistaken for a result.
    EXPECT_TRUE(infos.empty());
}

TEST(MorxPage, StructureModeOperationsAreNotAvailable)
{
    TestDocument doc(1);
    TestPage& p = doc.P(1);
    // Held as callables so that one loop can run them all and name the failing one by its index.
    const std::vector<std::function<void()>> calls = {
        [&] { p.GetVertLinesMaxNum(); }, [&] { p.CalcHLsAuto(); },        [&] { p.ClearHorLinesAutoPage(); },
        [&] { p.GetTableRect(0); },      [&] { p.IsCustHorLinesEnabled(); }, [&] { p.GetHLsNum(); },
        [&] { p.GetHorLinePos(0); },     [&] { p.GetUseHeader(); },       [&] { p.GetUseFooter(); },
        [&] { p.GetKeepFirstHeader(); }, [&] { p.GetKeepLastFooter(); },  [&] { p.GetHeaderPos(); },
        [&] { p.GetFooterPos(); },       [&] { p.GetEvenPagesShift(); },  [&] { p.CSToSelections(); },
        [&] { doc.GetPageRange(1); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(CodeOf(calls[i]), "Morx::operationNotAvailable") << i;
    // The argument is checked first: an empty list is a wrong parameter, and a filled one gets as
    // far as the missing operation.
    EXPECT_EQ(CodeOf([&] { doc.CalcHLs({}); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { doc.CalcHLs({1}); }), "Morx::operationNotAvailable");
    // Filled on purpose: the map has to be emptied even though the call fails.
    Morx::PageSelectionMap map{{1, {URect(0, 0, 1, 1)}}};
    EXPECT_EQ(CodeOf([&] { doc.CSToDocSelections(map); }), "Morx::inconsistency");
    EXPECT_TRUE(map.empty());
}

TEST(MorxDocument, PagesAndSelections)
{
    TestDocument doc(3);
    EXPECT_EQ(CodeOf([&] { doc.GetPage(0); }), "Morx::outOfRange");
    EXPECT_EQ(CodeOf([&] { doc.GetPage(4); }), "Morx::outOfRange");
    EXPECT_EQ(doc.GetPage(3)->GetPageNo(), 3);
    // The entry for page 9 must vanish, which shows that GetSelections clears the map before
    // filling it.
    Morx::PageSelectionMap map{{9, {}}};
    doc.GetSelections(map);
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(doc.IsAnythingSelected());
    // Set on page 3 before page 1, yet the map is ordered by page number. Page 2 has no selection
    // and gets no entry, hence a size of 2.
    doc.P(3).SetSelections({URect(1, 2, 3, 4)});
    doc.P(1).SetSelections({URect(5, 6, 7, 8), URect(0, 0, 1, 1)});
    doc.GetSelections(map);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, 1u);
    EXPECT_EQ(map.begin()->second.size(), 2u);
    EXPECT_EQ(map.rbegin()->first, 3u);
    EXPECT_TRUE(doc.IsAnythingSelected());
    doc.ClearSelections();
    EXPECT_FALSE(doc.IsAnythingSelected());

    Morx::DocumentInformation info;
    // Set beforehand to show that the call overwrites the title with an empty one instead of
    // leaving it.
    info.title = L"x";
    doc.GetDocumentInformation(info);
    EXPECT_EQ(info.title, L"");
    EXPECT_FALSE(info.created.present);
    EXPECT_FALSE(info.modified.present);
}

TEST(MorxDocument, SetOptionsScale)
{
    TestDocument doc(2);
    // Gives page 1 a selection, cached tokens and a search text, the three things a change of
    // options may touch.
    doc.P(1).SetSelections({URect(1, 2, 3, 4)});
    std::vector<TokenInfo> infos;
    doc.P(1).GetTokenInfos(infos, nullptr);
    doc.P(1).GetSearchCache().text = L"find";

    // Equal options change nothing.
    doc.SetOptions(doc.GetOptions());
    EXPECT_TRUE(doc.P(1).AreTokenInfosValid());
    EXPECT_EQ(doc.P(1).GetSearchCache().text, L"find");

    // Scales that are not positive and finite are refused before anything changes.
    for (double scale : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        Morx::Options o = doc.GetOptions();
        // The field takes the value unchecked; the refusal comes from SetOptions.
        o.Scale = scale;
        EXPECT_EQ(CodeOf([&] { doc.SetOptions(o); }), "Morx::wrongParam") << scale;
        EXPECT_EQ(doc.GetOptions().Scale, 1.0);
        EXPECT_TRUE(doc.P(1).AreTokenInfosValid());
        EXPECT_EQ(doc.P(1).GetSelections()[0], URect(1, 2, 3, 4));
    }
    // A negative scale is refused even with nothing selected.
    TestDocument empty(1);
    Morx::Options negative;
    negative.Scale = -2;
    EXPECT_EQ(CodeOf([&] { empty.SetOptions(negative); }), "Morx::wrongParam");

    // Begins with the document's own options, so the scale is the one difference.
    Morx::Options twice = doc.GetOptions();
    twice.Scale = 2;
    doc.SetOptions(twice);
    EXPECT_EQ(doc.GetOptions().Scale, 2.0);
    // Selections grow with the ratio of new to old scale: (1, 2, 3, 4) times 2 / 1 is (2, 4, 6,
    // 8).
    EXPECT_EQ(doc.P(1).GetSelections()[0], URect(2, 4, 6, 8));
    EXPECT_FALSE(doc.P(1).AreTokenInfosValid());
    EXPECT_EQ(doc.P(1).GetSearchCache().text, L"");
    // Resetting the search cache clears the text and puts the standard separators in place.
    EXPECT_EQ(doc.P(1).GetSearchCache().separators, L" ,.:;<>{}[]()-");
}

TEST(MorxDocument, SetOptionsDropsWhatItChanges)
{
    struct Case {
        const char* name;
        std::function<void(Morx::Options&)> change;
        // What a change is expected to drop directly; a reset rotation drops tokens and search
        // text along with it.
        bool dropsTokens, resetsSearch, resetsRotation;
    };
    const Case cases[] = {
        {"AnalysisPercent", [](Morx::Options& o) { o.AnalysisPercent = 100; }, true, false, false},
        {"AnalysisMode", [](Morx::Options& o) { o.AnalysisMode = 1; }, true, false, false},
        {"KeepSeparatorRuns", [](Morx::Options& o) { o.KeepSeparatorRuns = false; }, true, false, false},
        {"tokenFlag", [](Morx::Options& o) { o.LayoutSettings.tokenFlag = false; }, true, false, false},
        {"ConvertInvisibleText", [](Morx::Options& o) { o.ConvertInvisibleText = true; }, true, true, true},
        {"AutoRotationPercent", [](Morx::Options& o) { o.AutoRotationPercent = 20; }, false, false, true},
        {"layoutPassMode", [](Morx::Options& o) { o.LayoutSettings.layoutPassMode = 1; }, false, false, true},
        {"WriteBold", [](Morx::Options& o) { o.WriteBold = false; }, false, false, false},
    };
    for (const Case& c : cases) {
        TestDocument doc(1);
        TestPage& p = doc.P(1);
        // The order matters: once the page is marked as auto-rotated, Rotate would be refused.
        p.Rotate(Rotation(90, true));
        p.SetAutoRotated(true);
        std::vector<TokenInfo> infos;
        p.GetTokenInfos(infos, nullptr);
        p.GetSearchCache().text = L"find";
        Morx::Options o = doc.GetOptions();
        c.change(o);
        doc.SetOptions(o);
        // For AutoRotationPercent dropsTokens is false, yet the tokens go because the page turns
        // from 90 back to 0. WriteBold has all three flags false, so the page must stay at 90 with
        // its cache and search text.
        EXPECT_EQ(!p.AreTokenInfosValid(), c.dropsTokens || c.resetsRotation) << c.name;
        EXPECT_EQ(p.GetSearchCache().text.empty(), c.resetsSearch || c.resetsRotation) << c.name;
        EXPECT_EQ(p.GetRotation().Get() == 0, c.resetsRotation) << c.name;
    }
}

TEST(MorxDocument, LockIsReentrantAcrossThreads)
{
    TestDocument doc(1);
    // Atomic, because one thread writes it while the other reads it.
    std::atomic<bool> otherHolds{false};
    // Declared outside the locked blocks so that it can be joined after they end.
    std::thread other;
    {
        auto outer = doc.Lock();
        {
            auto inner = doc.Lock();  // the owner only counts
            EXPECT_TRUE(doc.IsLockedByCurrentThread());
            // Started while this thread holds both locks, so the new thread has to wait inside
            // Lock().
            other = std::thread([&] {
                auto lock = doc.Lock();
                otherHolds = true;
                EXPECT_TRUE(doc.IsLockedByCurrentThread());
            });
        }
        // One of two locks given back: the other thread still waits.
        EXPECT_TRUE(doc.IsLockedByCurrentThread());
        // Does not depend on timing: the flag is set after the other thread has the lock, and the
        // outer lock is still held here.
        EXPECT_FALSE(otherHolds.load());
    }
    // The join has to wait until the outer lock is released. Inside that block both threads would
    // wait for each other forever.
    other.join();
    EXPECT_TRUE(otherHolds.load());
    EXPECT_FALSE(doc.IsLockedByCurrentThread());
    // Shows that the count went back to zero and the document can be locked anew.
    auto again = doc.Lock();
    EXPECT_TRUE(doc.IsLockedByCurrentThread());
}

TEST(MorxDocument, LastErrorIs)
{
    // An empty list has no last error, so the answer is false for the code asked about.
    const Bast::Errors none;
    EXPECT_FALSE(Morx::LastErrorIs(none, Morx::aborted));
    Bast::Errors e(Morx::ToErrorInfo(Morx::wrongParam), "f", 1);
    EXPECT_TRUE(Morx::LastErrorIs(e, Morx::wrongParam));
    EXPECT_FALSE(Morx::LastErrorIs(e, Morx::aborted));
    // The newest entry decides: with aborted added behind it, wrongParam no longer matches.
    e.push_back(Bast::Error(Morx::ToErrorInfo(Morx::aborted), "g", 2));
    EXPECT_TRUE(Morx::LastErrorIs(e, Morx::aborted));
    EXPECT_FALSE(Morx::LastErrorIs(e, Morx::wrongParam));
    // An abort reported by the Bast library counts as this library's abort too, so callers need to
    // ask for one code only.
    const Bast::Errors cancelled(Bast::ToErrorInfo(Bast::aborted), "h", 3);
    EXPECT_TRUE(Morx::LastErrorIs(cancelled, Morx::aborted));
    EXPECT_FALSE(Morx::LastErrorIs(cancelled, Morx::unknown));
}

}  // namespace
