// The conversion's page drawer: pages drawn ahead on a worker and handed
// over in order, failures kept per page, pages asked out of order or twice.

#include "morx/AsyncDraw.h"

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "TextPagesFixture.h"
#include "morx/Draw.h"
#include "morx/Progress.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"

namespace {

namespace Morx = Corvane::Morx;
using Tavro::Test::CodeOf;
using Tavro::Test::TextLinesDocument;

class MorxAsyncDraw : public Tavro::Test::MorxStarted {
protected:
    static std::vector<std::vector<std::wstring>> Pages(int n)
    {
        std::vector<std::vector<std::wstring>> out;
        for (int k = 1; k <= n; ++k) out.push_back({L"page " + std::to_wstring(k)});
        return out;
    }
    static std::unique_ptr<Morx::AsyncPageDrawer> Drawer(TextLinesDocument& doc, bool ahead)
    {
        Morx::Options options;
        options.DrawOnWorkerThread = ahead;
        std::vector<std::shared_ptr<Morx::Page>> pages;
        for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) pages.push_back(doc.GetPage(n));
        return std::make_unique<Morx::AsyncPageDrawer>(options, Morx::DrawSettings(options),
                                                       std::make_shared<Morx::FontTrackers>(), pages, nullptr);
    }
    static std::wstring FirstText(const std::shared_ptr<Morx::Tokenizer>& t)
    {
        for (const Morx::Token* k = t ? t->firstToken : nullptr; k; k = k->next)
            if (k->type == Morx::textToken) return k->AsText().GetText();
        return {};
    }
};

TEST_F(MorxAsyncDraw, PageAfterThreeFailedPagesIsServed)
{
    for (const bool ahead : {true, false}) {
        TextLinesDocument doc(Pages(5));
        for (std::uint32_t n = 1; n <= 3; ++n) doc.Lines(n).fails = true;
        auto drawer = Drawer(doc, ahead);
        EXPECT_EQ(drawer->IsDrawingAhead(), ahead);
        for (std::uint32_t n = 1; n <= 3; ++n) {
            std::shared_ptr<Morx::Tokenizer> tokenizer;
            std::shared_ptr<Morx::Draw> pageDrawer;
            try {
                drawer->Draw(doc.GetPage(n), tokenizer, pageDrawer);
                ADD_FAILURE() << "page " << n << " drew";
            } catch (const Corvane::Bast::Errors& e) {
                // Each failed page reports its own errors.
                EXPECT_EQ(e.LastCode(), "Morx::pdfSyntax");
                EXPECT_EQ(e.back().Data1, std::to_wstring(n));
            }
            EXPECT_FALSE(tokenizer);
        }
        for (std::uint32_t n = 4; n <= 5; ++n) {
            std::shared_ptr<Morx::Tokenizer> tokenizer;
            std::shared_ptr<Morx::Draw> pageDrawer;
            drawer->Draw(doc.GetPage(n), tokenizer, pageDrawer);
            ASSERT_TRUE(tokenizer && pageDrawer) << ahead;
            EXPECT_EQ(FirstText(tokenizer), L"page " + std::to_wstring(n));
        }
    }
}

TEST_F(MorxAsyncDraw, StandardExceptionOfAPageKeepsItsTypeAndMessage)
{
    for (const bool ahead : {true, false}) {
        TextLinesDocument doc(Pages(2));
        doc.Lines(1).failsOutOfRange = true;
        auto drawer = Drawer(doc, ahead);
        std::shared_ptr<Morx::Tokenizer> tokenizer;
        std::shared_ptr<Morx::Draw> pageDrawer;
        if (ahead) {
            // The worker turns it into an error record for the converter.
            try {
                drawer->Draw(doc.GetPage(1), tokenizer, pageDrawer);
                ADD_FAILURE() << "page 1 drew";
            } catch (const Corvane::Bast::Errors& e) {
                EXPECT_EQ(e.LastCode(), "std::out_of_range");
                EXPECT_EQ(e.back().Data2, L"page 1");
            }
        } else {
            // Drawn on request, the page's own failure passes unchanged.
            EXPECT_THROW(drawer->Draw(doc.GetPage(1), tokenizer, pageDrawer), std::out_of_range);
        }
        drawer->Draw(doc.GetPage(2), tokenizer, pageDrawer);
        EXPECT_EQ(FirstText(tokenizer), L"page 2");
    }
}

// Counts the reporters that attach and the stage messages sent.
class AttachCounter final : public Morx::ProgressMonitor {
public:
    bool Attach(std::int64_t&, std::int64_t&) override
    {
        ++attached;
        return true;
    }
    void SetProgress(std::int64_t) override {}
    void Detach() override {}
    bool IsAborted() override { return false; }
    void SetMessage(int id) override { messages += id == 0 ? 1 : 100; }
    std::atomic<int> attached{0};
    std::atomic<int> messages{0};
};

TEST_F(MorxAsyncDraw, WorkerReportsProgressOnlyForTwoPagesOrMore)
{
    struct Case {
        int pages;
        int attached;
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{4, 1}}) {
        TextLinesDocument doc(Pages(c.pages));
        AttachCounter monitor;
        {
            Morx::Options options;
            std::vector<std::shared_ptr<Morx::Page>> pages;
            for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) pages.push_back(doc.GetPage(n));
            Morx::AsyncPageDrawer drawer(options, Morx::DrawSettings(options), std::make_shared<Morx::FontTrackers>(),
                                         pages, &monitor);
            ASSERT_TRUE(drawer.IsDrawingAhead());
            for (const auto& page : pages) {
                std::shared_ptr<Morx::Tokenizer> tokenizer;
                std::shared_ptr<Morx::Draw> pageDrawer;
                drawer.Draw(page, tokenizer, pageDrawer);
                EXPECT_TRUE(tokenizer);
            }
        }
        EXPECT_EQ(monitor.attached.load(), c.attached) << c.pages;
        EXPECT_EQ(monitor.messages.load(), c.attached) << c.pages;
    }
}

TEST_F(MorxAsyncDraw, PageNotListedNamesItsNumber)
{
    TextLinesDocument doc(Pages(2));
    TextLinesDocument other(Pages(7));
    auto drawer = Drawer(doc, true);
    std::shared_ptr<Morx::Tokenizer> tokenizer;
    std::shared_ptr<Morx::Draw> pageDrawer;
    try {
        drawer->Draw(other.GetPage(7), tokenizer, pageDrawer);
        ADD_FAILURE() << "an unlisted page drew";
    } catch (const Corvane::Bast::Errors& e) {
        EXPECT_EQ(e.LastCode(), "Morx::inconsistency");
        EXPECT_EQ(e.back().Data1, L"7");
    }
}

TEST_F(MorxAsyncDraw, PagesAskedOutOfOrderOrTwice)
{
    TextLinesDocument doc(Pages(5));
    TextLinesDocument other(Pages(1));
    auto drawer = Drawer(doc, true);
    std::shared_ptr<Morx::Tokenizer> tokenizer;
    std::shared_ptr<Morx::Draw> pageDrawer;
    // Page 3 first: pages 1 and 2 are passed over and give their permits
    // back, so the worker goes on to page 5.
    drawer->Draw(doc.GetPage(3), tokenizer, pageDrawer);
    EXPECT_EQ(FirstText(tokenizer), L"page 3");
    EXPECT_EQ(CodeOf([&] { drawer->Draw(doc.GetPage(1), tokenizer, pageDrawer); }), "Morx::inconsistency");
    EXPECT_EQ(CodeOf([&] { drawer->Draw(doc.GetPage(3), tokenizer, pageDrawer); }), "Morx::inconsistency");
    EXPECT_EQ(CodeOf([&] { drawer->Draw(other.GetPage(1), tokenizer, pageDrawer); }), "Morx::inconsistency");
    drawer->Draw(doc.GetPage(5), tokenizer, pageDrawer);
    EXPECT_EQ(FirstText(tokenizer), L"page 5");
    EXPECT_EQ(doc.Draws(4), 1);
}

TEST_F(MorxAsyncDraw, WorkerStaysThreePagesAheadAndStopsWithTheDrawer)
{
    TextLinesDocument doc(Pages(8));
    {
        auto drawer = Drawer(doc, true);
        std::shared_ptr<Morx::Tokenizer> tokenizer;
        std::shared_ptr<Morx::Draw> pageDrawer;
        drawer->Draw(doc.GetPage(1), tokenizer, pageDrawer);
    }
    // One page taken: at most four drawn before the drawer went.
    int drawn = 0;
    for (std::uint32_t n = 1; n <= 8; ++n) drawn += doc.Draws(n);
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 4);
}

TEST_F(MorxAsyncDraw, WrongParameters)
{
    TextLinesDocument doc(Pages(1));
    Morx::Options options;
    const Morx::DrawSettings settings(options);
    const auto fonts = std::make_shared<Morx::FontTrackers>();
    using Pages = std::vector<std::shared_ptr<Morx::Page>>;
    EXPECT_EQ(CodeOf([&] { Morx::AsyncPageDrawer(options, settings, fonts, Pages{}, nullptr); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { Morx::AsyncPageDrawer(options, settings, nullptr, Pages{doc.GetPage(1)}, nullptr); }),
              "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { Morx::AsyncPageDrawer(options, settings, fonts, Pages{nullptr}, nullptr); }),
              "Morx::wrongParam");
}

}  // namespace
