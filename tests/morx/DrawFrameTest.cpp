// The page drawing frame: the pass types and switches it hands the page
// routine, the closing step, the second pass's crop to the margins and its
// errors.

#include "morx/Draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TestUtil.h"
#include "morx/Document.h"
#include "morx/Options.h"
#include "morx/Page.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "tools/ReplayDrawer.h"

namespace Morx = Corvane::Morx;
using Tavro::Test::CodeOf;

namespace {

// A document of one letter-size page.
std::vector<Tavro::Replay::TablePage> LetterPage() { return {Tavro::Replay::TablePage{612, 792, {}}}; }

// A page routine as the frame expects it: one character and one excluded
// control token per tokenizing pass, and a gray page image at the drawing
// resolution whose pixel (x, y) is (x + y) mod 251, in the image passes.
class FrameDrawer final : public Morx::Draw {
public:
    using Draw::Draw;
    struct Call {
        int passType;
        Morx::DrawPassFlags flags;
        bool collecting;
    };
    std::vector<Call> calls;

    void DrawThePage(std::shared_ptr<Morx::ImageConverter>& image, int type, const Morx::Options& options,
                     std::shared_ptr<Morx::FontTrackers> fonts, const Morx::DrawSettings& settings,
                     const Morx::DrawPassFlags& flags, Morx::ProgressMonitor*) override
    {
        passType = type;
        passFlags = flags;
        if (!tokenizer) tokenizer = std::make_shared<Morx::Tokenizer>(page, options, fonts, settings);
        if (!tokenizer->IsTokenizationDone()) {
            collector = std::make_unique<Morx::TextCollector>();
            collector->AddGlyph(L'a', {72, 100, 6, 10}, 0, {{72, 100}, {78, 100}, {72, 90}}, 1, 0xff000000u, nullptr);
            auto control = std::make_unique<Morx::ControlToken>(Morx::TokenBox(10, 10, 20, 20), 1, 0, 0, 0,
                                                                std::vector<std::wstring>{});
            control->excluded = true;
            control->use = true;
            tokenizer->AddControlToken(std::move(control));
        }
        calls.push_back({type, flags, collector != nullptr});
        CompletePageTokenizationProcess(type);
        image.reset();
        if (type == plainPass) return;
        const double scale = options.GetImageResolution() / 72.0;
        const auto w = std::uint32_t(std::lround(612 * scale)), h = std::uint32_t(std::lround(792 * scale));
        std::vector<std::uint8_t> pixels(std::size_t(w) * h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) pixels[std::size_t(y) * w + x] = std::uint8_t((x + y) % 251);
        image = std::make_shared<Morx::ImageConverter>(pixels.data(), w, h, 8, w, false, nullptr);
    }
};

struct Frame {
    Tavro::Replay::ReplayDocument doc{Morx::Options(), LetterPage()};
    Morx::Options options;
    Morx::DrawSettings settings{options};
    FrameDrawer drawer{&doc, doc.GetPage(1)};
};

}  // namespace

TEST(DrawFrame, PassesAndTheirSwitches)
{
    Frame f;
    f.settings.keepChainOrder = true;
    const auto first = f.drawer.DrawPage(f.options, std::make_shared<Morx::FontTrackers>(), f.settings, nullptr);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsTokenizationDone());
    EXPECT_EQ(f.drawer.GetCollector(), nullptr);
    for (const Morx::Token* t = first->firstToken; t != nullptr; t = t->next)
        EXPECT_FALSE(t->excluded && t->use);

    f.settings.keepChainOrder = false;
    const auto again = f.drawer.DrawPage(f.options, f.settings, nullptr);
    EXPECT_EQ(again, first);

    f.settings.convertVectors = true;
    EXPECT_TRUE(f.drawer.Draw2ndPass(f.settings, 0, 0, 0, 0, nullptr));
    f.settings.convertVectors = false;
    EXPECT_TRUE(f.drawer.Draw2ndPass(f.settings, 0, 0, 0, 0, nullptr));

    ASSERT_EQ(f.drawer.calls.size(), 4u);
    const int expectedTypes[] = {0, 0, 2, 1};
    const bool expectedCollecting[] = {true, false, false, false};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f.drawer.calls[k].passType, expectedTypes[k]) << k;
        EXPECT_EQ(f.drawer.calls[k].collecting, expectedCollecting[k]) << k;
    }
    // The first passes take their switches from the options, the second
    // from the tokenizer's settings, which it turned to vectors only.
    EXPECT_FALSE(f.drawer.calls[0].flags.skipFlag);
    EXPECT_TRUE(f.drawer.calls[0].flags.recordRegions);
    EXPECT_FALSE(f.drawer.calls[2].flags.skipFlag);
    EXPECT_FALSE(f.drawer.calls[2].flags.recordRegions);
    EXPECT_TRUE(f.drawer.calls[2].flags.passFlag);
    EXPECT_EQ(first->drawSettings.formFieldMode, 0);
    // The excluded token stays unused after every pass.
    for (const Morx::Token* t = first->firstToken; t != nullptr; t = t->next)
        EXPECT_FALSE(t->excluded && t->use);
}

// Both first-pass forms take region recording from the options' switch.
TEST(DrawFrame, RegionRecordingFollowsTheOptions)
{
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record);
        Frame f;
        f.options.RecordContentRegions = record;
        f.drawer.DrawPage(f.options, std::make_shared<Morx::FontTrackers>(), f.settings, nullptr);
        f.drawer.DrawPage(f.options, f.settings, nullptr);
        ASSERT_EQ(f.drawer.calls.size(), 2u);
        for (const FrameDrawer::Call& call : f.drawer.calls) {
            EXPECT_EQ(call.flags.recordRegions, record);
            EXPECT_FALSE(call.flags.skipFlag);
            EXPECT_TRUE(call.flags.passFlag);
        }
    }
}

TEST(DrawFrame, SecondPassCropsToTheMargins)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double left, right, top, bottom;
        bool image;
        std::uint32_t x, y, width, height;
    };
    // 612 x 792 points at 150 dots per inch: 1275 x 1650 pixels.
    const Case cases[] = {
        {0, 0, 0, 0, true, 0, 0, 1275, 1650},
        {72, 0, 0, 0, true, 150, 0, 1125, 1650},
        {36, 36, 72, 144, true, 75, 150, 1125, 1200},
        {400, 400, 0, 0, false, 0, 0, 0, 0},
        {0, 0, 792, 0, false, 0, 0, 0, 0},
        {-50, -50, 0, 0, true, 0, 0, 1275, 1650},
        {0, nan, 0, 0, false, 0, 0, 0, 0},
        {nan, 0, nan, 0, true, 0, 0, 1275, 1650},
        {1e300, 0, 0, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Frame f;
        f.drawer.DrawPage(f.options, f.settings, nullptr);
        const auto image = f.drawer.Draw2ndPass(f.settings, c.left, c.right, c.top, c.bottom, nullptr);
        const std::string name = std::to_string(c.left) + " " + std::to_string(c.right) + " " +
                                 std::to_string(c.top) + " " + std::to_string(c.bottom);
        ASSERT_EQ(image != nullptr, c.image) << name;
        if (!image) continue;
        const std::uint32_t w = image->Width(), h = image->Height();
        EXPECT_EQ(w, c.width) << name;
        EXPECT_EQ(h, c.height) << name;
        const std::uint8_t* px = image->Pixels().data();
        // The crop's first and last pixels are the page image's at the
        // rectangle's corners.
        EXPECT_EQ(px[0], (c.x + c.y) % 251) << name;
        EXPECT_EQ(px[std::size_t(h) * w - 1], (c.x + w - 1 + c.y + h - 1) % 251) << name;
    }
}

TEST(DrawFrame, Errors)
{
    Tavro::Replay::ReplayDocument doc(Morx::Options(), LetterPage());
    EXPECT_EQ(CodeOf([&] { FrameDrawer(nullptr, doc.GetPage(1)); }), "Morx::wrongParam");
    EXPECT_EQ(doc.GetPage(1).use_count(), 2);  // the document's and this one

    Frame f;
    EXPECT_EQ(CodeOf([&] { f.drawer.Draw2ndPass(f.settings, 0, 0, 0, 0, nullptr); }), "Morx::inconsistency");
    EXPECT_TRUE(f.drawer.calls.empty());
    // Closing a tokenizing pass that collected nothing.
    EXPECT_EQ(CodeOf([&] { f.drawer.CompletePageTokenizationProcess(1); }), "Morx::notInitialized");
    // A drawing resolution of 0 has no pixel scale.
    Frame zero;
    zero.options.ImageResolution = 0;
    zero.drawer.DrawPage(zero.options, zero.settings, nullptr);
    EXPECT_EQ(CodeOf([&] { zero.drawer.Draw2ndPass(zero.settings, 1, 0, 0, 0, nullptr); }), "Bast::wrongParam");
}

namespace {

// The raw chain of a replayed table: per token its box, rotation, text and
// the font and corners of each character.
std::string ReplayedChain(const std::vector<Tavro::Replay::TablePage>& table)
{
    const Morx::Options options;
    const Morx::DrawSettings settings(options);
    Tavro::Replay::ReplayDocument doc(options, table);
    Tavro::Replay::ReplayDrawer drawer(&doc, doc.GetPage(1), table[0]);
    const auto tokenizer = drawer.DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
    std::string out;
    for (const Morx::Token* t = tokenizer->firstToken; t; t = t->next) {
        out += std::to_string(t->type) + " " + std::to_string(t->x1) + " " + std::to_string(t->y1) + " " +
               std::to_string(t->x2) + " " + std::to_string(t->y2) + " " + std::to_string(t->rotation);
        if (t->type == Morx::textToken) {
            for (const wchar_t c : t->AsText().GetText()) out += " " + std::to_string(int(c));
            for (const int id : t->AsText().GetFontIDs()) out += " f" + std::to_string(id);
            for (const Morx::GlyphGeometry& g : t->AsText().GetGlyphGeometries())
                for (const double v : {g.origin.x, g.origin.y, g.along.x, g.along.y, g.up.x, g.up.y})
                    out += " " + std::to_string(v);
        }
        out += "\n";
    }
    return out;
}

}  // namespace

// A glyph table's page packs into the smaller records only when every value
// is a float's exactly, and then replays the very characters it did before;
// a glyph's font index past the page's list stands for no font.
TEST(DrawFrame, PackedTablesReplayTheSameCharacters)
{
    struct Case {
        const char* name;
        double left;
        double size;
        bool packs;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"whole points", 72, 10, true},   {"halves and quarters", 72.25, 10.5, true},
        {"a tenth", 72.1, 10, false},      {"a third", 72 + 1.0 / 3.0, 10, false},
        {"NaN", nan, 10, false},           {"beyond the float range", 1e300, 10, false},
    };
    const auto helvetica = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
    const auto courier = std::make_shared<Tavro::Replay::ReplayFont>(L"Courier");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tavro::Replay::TablePage page(612, 792);
        const std::uint32_t fonts[] = {page.FontIndex(helvetica), page.FontIndex(courier),
                                       page.FontIndex(helvetica), page.FontIndex(nullptr), 7};
        const wchar_t* const lines[] = {L"ab cd", L"ef", L"gh", L"ij", L"kl"};
        for (std::size_t l = 0; l < 5; ++l)
            for (std::size_t k = 0; lines[l][k] != 0; ++k) {
                Tavro::Replay::TableGlyph g;
                const double x = c.left + 0.5 * c.size * double(k), y = 100 + 2 * c.size * double(l);
                g.character = lines[l][k];
                g.box = {x, y, 0.5 * c.size, c.size};
                g.corners = {{x, y}, {x + 0.5 * c.size, y}, {x, y - c.size}};
                g.colour = 0xff000000u | std::uint32_t(l);
                g.font = fonts[l];
                page.glyphs.push_back(g);
            }
        ASSERT_EQ(page.fonts.size(), 2u);
        const std::string unpacked = ReplayedChain({page});
        // Off the page or nowhere, the characters make no token.
        EXPECT_EQ(unpacked.find(" 97 98") != std::string::npos, std::isfinite(c.left) && c.left < 612) << unpacked;
        const std::size_t count = page.glyphs.size();
        EXPECT_EQ(page.Pack(), c.packs);
        EXPECT_EQ(page.packed.size(), c.packs ? count : 0u);
        EXPECT_EQ(page.glyphs.size(), c.packs ? 0u : count);
        EXPECT_EQ(ReplayedChain({page}), unpacked);
        // A packed page does not pack again.
        EXPECT_FALSE(page.Pack());
    }
}
