// The conversion's page drawer: pages drawn ahead on a worker and handed
// over in order, failures kept per page, pages asked out of order or twice.

#include "morx/AsyncDraw.h"

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "TextPagesFixture.h"
#include "morx/Draw.h"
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
