// Text through Renderer::Render: glyph bitmaps kept per face, size and
// glyph across renderings and threads, culled outside the area drawn, the
// standard-font fallback of Tf and the
// standard fonts of the core, the Font key of gs, Type 3 glyph procedures
// with their nesting bound, and vertical writing's position vectors.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/adp/Font.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"
#include "varn/dal/helpers/FreeType.h"
#include "varn/dal/render/GlyphCache.h"
#include "varn/dal/render/GlyphEngine.h"
#include "varn/dal/render/Renderer.h"

namespace {

using namespace DalTest;
using Corvane::Varn::DAL::Rendering::GlyphCache;
using Corvane::Varn::DAL::Rendering::Renderer;
using Tavro::Test::CodeOf;


// A 100 x 100 page with its content and resources, and further objects
// from number 5 on.
std::string Page(const std::string& content, const std::string& resources,
                 const std::map<std::uint64_t, std::string>& extra = {})
{
    std::map<std::uint64_t, std::string> objects = extra;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources " + resources + " >>";
    objects[4] = StreamObject(content);
    return BuildPdf(objects);
}

const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// One page drawn at one pixel per unit into RGB through a renderer the
// test keeps, so that its counters can be read afterwards.
struct Drawing {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(100 * 100 * 3);
    double area[4] = {0, 0, 100, 100};
    Renderer renderer{pixels.data(), 100, 100, 3, {}, false, 0, area};
    Renderer::RenderOptions options;
    std::array<double, 4> drawn{0, 0, 100, 100};  // the area Render is asked for

    void Draw(DAL::Document& doc, const std::string& content = "")
    {
        auto page = doc.GetPage(1);
        auto core = page->GetCore();
        DAL::Core::AutoContentRelease guard(core);
        auto own = core->GetContent(page->GetHandle());
        if (content.empty()) {
            renderer.Render(core, drawn, 0, 2, own->GetOperators(), own->GetResources(), &options, nullptr,
                            nullptr);
        } else {
            const auto ops = Corvane::Varn::ADP::Content::ReadOperators(content, 7);
            renderer.Render(core, drawn, 0, 2, ops, own->GetResources(), &options, nullptr, nullptr);
        }
    }
    // Device coordinates: x right, y up.
    std::vector<int> At(unsigned x, unsigned y) const
    {
        const std::size_t i = (std::size_t(99 - y) * 100 + x) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // The box of the pixels that are not white: x0, y0, x1, y1 (inclusive);
    // x0 above x1 when there are none.
    std::array<int, 4> InkBox() const
    {
        std::array<int, 4> box{100, 100, -1, -1};
        for (unsigned y = 0; y < 100; ++y)
            for (unsigned x = 0; x < 100; ++x)
                if (At(x, y) != kWhite) {
                    box[0] = std::min(box[0], int(x)), box[1] = std::min(box[1], int(y));
                    box[2] = std::max(box[2], int(x)), box[3] = std::max(box[3], int(y));
                }
        return box;
    }
};

class TextRender : public DalFixture {};

TEST_F(TextRender, GlyphBitmapsAreKeptPerFaceSizeAndGlyph)
{
    DAL::Document& doc = Open(Page("", "<< /Font << /F1 5 0 R >> >>", {{5, kHelvetica}}));
    struct Case {
        const char* content;
        bool bitmaps;
        std::uint64_t renders;
    };
    const Case cases[] = {
        // Three glyphs at whole pixels, one of them rendered: the others
        // come from the cache.
        {"BT /F1 12 Tf 10 20 Td (I) Tj 10 0 Td (I) Tj 10 0 Td (I) Tj ET", true, 1},
        {"BT /F1 12 Tf 10 20 Td (I) Tj 10 0 Td (H) Tj 10 0 Td (I) Tj ET", true, 2},
        // An origin within the same quarter pixel shares the bitmap, another
        // quarter has its own; so does another size.
        {"BT /F1 12 Tf 10 20 Td (I) Tj 10.1 0 Td (I) Tj ET", true, 1},
        {"BT /F1 12 Tf 10 20 Td (I) Tj 10.5 0 Td (I) Tj ET", true, 2},
        {"BT /F1 12 Tf 10 20 Td (I) Tj /F1 13 Tf 10 0 Td (I) Tj ET", true, 2},
        // Too large, rotated, stretched, not filled or turned off: outlines.
        {"BT /F1 38 Tf 10 20 Td (I) Tj ET", true, 0},
        {"BT /F1 12 Tf 0.9998 0.0175 -0.0175 0.9998 10 20 Tm (I) Tj ET", true, 0},
        {"BT /F1 12 Tf 1 0 0 1.01 10 20 Tm (I) Tj ET", true, 0},
        {"BT /F1 12 Tf 1 Tr 10 20 Td (I) Tj ET", true, 0},
        {"BT /F1 12 Tf 10 20 Td (IIII) Tj ET", false, 0},
    };
    for (const Case& c : cases) {
        Drawing d;
        d.options.glyphBitmaps = c.bitmaps;
        d.options.glyphCache = std::make_shared<GlyphCache>();
        d.Draw(doc, c.content);
        EXPECT_EQ(d.renderer.GlyphBitmapRenders(), c.renders) << c.content;
        EXPECT_EQ(d.renderer.WarningCount(), 0u) << c.content;
        EXPECT_NE(d.InkBox()[0], 100) << c.content << ": nothing drawn";
    }
    // Each Render counts the bitmaps it draws; the next one finds them in
    // the cache without FreeType.
    Drawing d;
    d.options.glyphCache = std::make_shared<GlyphCache>();
    d.Draw(doc, "BT /F1 12 Tf 10 20 Td (IH) Tj ET");
    EXPECT_EQ(d.renderer.GlyphBitmapCount(), 2u);
    EXPECT_EQ(d.renderer.GlyphBitmapRenders(), 2u);
    d.Draw(doc, "BT /F1 12 Tf 10 20 Td (IH) Tj ET");
    EXPECT_EQ(d.renderer.GlyphBitmapCount(), 2u);
    EXPECT_EQ(d.renderer.GlyphBitmapRenders(), 0u);
    EXPECT_EQ(d.options.glyphCache->Count(), 2u);
    d.Draw(doc, "0 g");
    EXPECT_EQ(d.renderer.GlyphBitmapCount(), 0u);
}

// Three pages, each in a document of its own: Helvetica, the same again,
// and Courier. Courier's face may well be made where Helvetica's was freed.
struct ThreeDocuments {
    static std::string Of(const char* font, const char* colour, double size)
    {
        const std::string content = std::string(colour) + " rg BT /F1 " + std::to_string(size) +
                                    " Tf 3 80 Td (Hamburgefonstiv) Tj 0 -25 Td 0.25 Tc (QUIZ kwy 0123) Tj "
                                    "0 -25 Td (g&j@) Tj ET";
        return Page(content, "<< /Font << /F1 5 0 R >> >>",
                    {{5, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + font +
                             " /Encoding /WinAnsiEncoding >>"}});
    }
    const std::string files[3] = {Of("Helvetica", "0 0 0", 11), Of("Helvetica", "0.8 0.1 0", 13.3),
                                  Of("Courier", "0 0 0", 11)};
};

TEST_F(TextRender, ACacheKeptAcrossRendersAndDocumentsDrawsLikeAFreshOne)
{
    // Each page drawn first with a cache of its own, then after the others
    // with one cache they all share, and again from the warm cache: the
    // pixels are the same byte for byte, and the last drawing makes no
    // bitmap. The first document is closed before the last opens.
    const ThreeDocuments three;
    std::vector<std::vector<unsigned char>> fresh;
    for (const std::string& file : three.files) {
        Drawing d;
        d.options.glyphCache = std::make_shared<GlyphCache>();
        d.Draw(Open(file));
        ASSERT_GT(d.renderer.GlyphBitmapRenders(), 0u);
        ASSERT_NE(d.InkBox()[0], 100);
        fresh.push_back(d.pixels);
    }
    docs.clear();
    const auto shared = std::make_shared<GlyphCache>();
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 3; ++i) {
            DAL::Document& doc = Open(three.files[i]);
            Drawing d;
            d.options.glyphCache = shared;
            d.Draw(doc);
            EXPECT_EQ(d.pixels, fresh[std::size_t(i)]) << "page " << i << ", round " << round;
            if (round == 1) {
                Drawing again;
                again.options.glyphCache = shared;
                again.Draw(doc);
                EXPECT_EQ(again.renderer.GlyphBitmapRenders(), 0u) << i;
                EXPECT_EQ(again.pixels, fresh[std::size_t(i)]) << i;
            }
            if (i == 0) docs.clear();  // the face of document 0 is freed
        }
}

TEST_F(TextRender, ConcurrentRendersShareOneCacheSafely)
{
    // Threads draw their own documents over one cache too small for all
    // their glyphs, so that entries are made, found and dropped while other
    // threads draw them; every drawing equals its single-threaded one.
    const ThreeDocuments three;
    std::vector<std::vector<unsigned char>> expected;
    for (const std::string& file : three.files) {
        Drawing d;
        d.options.glyphCache = std::make_shared<GlyphCache>();
        d.Draw(Open(file));
        expected.push_back(d.pixels);
    }
    const auto shared = std::make_shared<GlyphCache>(12 * 1024);
    constexpr int kThreads = 6, kRounds = 8;
    std::vector<DAL::Document*> mine;
    for (int t = 0; t < kThreads; ++t) mine.push_back(&Open(three.files[std::size_t(t % 3)]));
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kRounds; ++k) {
                Drawing d;
                d.options.glyphCache = shared;
                auto lock = mine[std::size_t(t)]->Lock();
                d.Draw(*mine[std::size_t(t)]);
                if (d.pixels != expected[std::size_t(t % 3)]) ++mismatches[std::size_t(t)];
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[std::size_t(t)], 0) << "thread " << t;
    EXPECT_LE(shared->Bytes(), shared->Budget());
}

// A page of Helvetica with /Half, a luminosity mask of 50 % gray.
std::string HalfMaskPage()
{
    return Page("", "<< /Font << /F1 5 0 R >> /ExtGState << /Half << /SMask << /S /Luminosity /G 6 0 R >> >> >> >>",
                {{5, kHelvetica},
                 {6, StreamObject("0.5 g 0 0 100 100 re f",
                                  "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>")}});
}

TEST_F(TextRender, SmallGlyphsMeetTheSoftMask)
{
    // Black bitmap glyphs under a luminosity mask of 50 % gray come out
    // about half dark; without the mask, black.
    DAL::Document& doc = Open(HalfMaskPage());
    const std::string text = "0 g BT /F1 12 Tf 5 50 Td (HHHHHH) Tj ET";
    for (const bool masked : {false, true}) {
        Drawing d;
        d.Draw(doc, masked ? "/Half gs " + text : text);
        ASSERT_GT(d.renderer.GlyphBitmapCount(), 0u);
        int darkest = 255;
        for (unsigned y = 0; y < 100; ++y)
            for (unsigned x = 0; x < 100; ++x) darkest = std::min(darkest, d.At(x, y)[0]);
        if (masked) EXPECT_NEAR(darkest, 128, 4);
        else EXPECT_EQ(darkest, 0);
    }
}

// One renderer drawing again after a page left a soft mask in force: the
// next rendering starts unmasked (its glyphs full black), and a mask set
// again is met again.
TEST_F(TextRender, ARenderAfterASoftMaskStartsUnmasked)
{
    DAL::Document& doc = Open(HalfMaskPage());
    Drawing d;
    struct Step {
        bool masked;
        int y;  // the text's baseline
        int darkest;
    };
    for (const Step& step : {Step{true, 10, 128}, Step{false, 40, 0}, Step{true, 70, 128}}) {
        const std::string text = "0 g BT /F1 12 Tf 5 " + std::to_string(step.y) + " Td (HHHHHH) Tj ET";
        d.Draw(doc, step.masked ? "/Half gs " + text : text);
        int darkest = 255;
        for (unsigned y = unsigned(step.y); y < unsigned(step.y) + 12; ++y)
            for (unsigned x = 0; x < 100; ++x) darkest = std::min(darkest, d.At(x, y)[0]);
        EXPECT_NEAR(darkest, step.darkest, 4) << "baseline " << step.y;
    }
}

TEST_F(TextRender, GlyphsOutsideTheAreaOrTheClipAreNotMade)
{
    // A row of "H" at size 10 from x = 10 to about 46, y = 50 to 57.
    DAL::Document& doc = Open(Page("", "<< /Font << /F1 5 0 R >> >>", {{5, kHelvetica}}));
    const std::string row = "BT /F1 10 Tf 10 50 Td (HHHHH) Tj ET";
    struct Case {
        const char* name;
        std::array<double, 4> area;
        std::string content;
        bool made;
    };
    const Case cases[] = {
        {"the whole page", {0, 0, 100, 100}, row, true},
        {"an area below the row", {0, 0, 100, 20}, row, false},
        {"an area right of the row", {90, 0, 100, 100}, row, false},
        {"an area across the row's top", {0, 55, 100, 100}, row, true},
        {"a clip below the row", {0, 0, 100, 100}, "0 0 100 20 re W n " + row, false},
        {"a clip across the last glyph", {0, 0, 100, 100}, "42 0 58 100 re W n " + row, true},
    };
    for (const Case& c : cases) {
        // What the area or clip shows equals the same pixels of the whole
        // page drawn.
        Drawing part, whole;
        part.options.glyphCache = std::make_shared<GlyphCache>();
        whole.options.glyphCache = std::make_shared<GlyphCache>();
        part.drawn = c.area;
        part.Draw(doc, c.content);
        whole.Draw(doc, c.content);
        EXPECT_EQ(part.renderer.GlyphBitmapRenders() > 0, c.made) << c.name;
        int differing = 0, inked = 0;
        for (unsigned y = unsigned(c.area[1]); y < unsigned(c.area[3]); ++y)
            for (unsigned x = unsigned(c.area[0]); x < unsigned(c.area[2]); ++x) {
                differing += part.At(x, y) != whole.At(x, y);
                inked += part.At(x, y) != kWhite;
            }
        EXPECT_EQ(differing, 0) << c.name;
        EXPECT_EQ(inked > 0, c.made) << c.name;
    }
}

TEST_F(TextRender, BitmapsAndOutlinesPlaceAGlyphAlike)
{
    // The stem of an "I" of size 30 at x = 10: the same pixels are dark
    // whichever way it is drawn, within a pixel at the edges.
    DAL::Document& doc = Open(Page("BT /F1 30 Tf 10 20 Td (I) Tj ET", "<< /Font << /F1 5 0 R >> >>", {{5, kHelvetica}}));
    Drawing bitmap, outline;
    outline.options.glyphBitmaps = false;
    bitmap.Draw(doc);
    outline.Draw(doc);
    ASSERT_GT(bitmap.renderer.GlyphBitmapRenders(), 0u);
    const auto a = bitmap.InkBox(), b = outline.InkBox();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1) << i;
    EXPECT_EQ(bitmap.At(13, 30), kBlack);
}

// A glyph's origin is placed in steps of the device grid, as poppler and
// MuPDF place it: across in quarters of a pixel (halves from 24 pixels an
// em, whole pixels from 48), down in quarters (halves from 4 pixels, whole
// rows from 8), a half step going down the page. Each glyph drawn off the
// grid paints the very pixels of the same glyph drawn where it is placed.
TEST_F(TextRender, GlyphOriginsTakeTheStepsOfTheirSize)
{
    DAL::Document& doc = Open(Page("", "<< /Font << /F1 5 0 R >> >>", {{5, kHelvetica}}));
    const auto draw = [&](double size, double dx, double dy, bool bitmaps = true) {
        Drawing d;
        d.options.glyphBitmaps = bitmaps;
        char content[160];
        std::snprintf(content, sizeof content, "BT /F1 %g Tf 1 0 0 1 %.3f %.3f Tm (l) Tj ET", size, 20 + dx, 30 + dy);
        d.Draw(doc, content);
        return d.pixels;
    };
    struct Case {
        double size, dx, dy;    // drawn at
        double atX, atY;        // placed at
    } cases[] = {
        {10, 0.3, 0.3, 0.25, 0}, {10, 0.1, 0.7, 0, 1}, {10, 0, 0.5, 0, 0}, {10, 0.4, 0.2, 0.5, 0},
        {6, 0, 0.3, 0, 0.5},     {6, 0, 0.2, 0, 0},    {3, 0, 0.2, 0, 0.25},
        {30, 0.3, 0.4, 0.5, 0},  {30, 0.2, 0.6, 0, 1},
        {60, 0.4, 0.4, 0, 0},    {60, 0.6, 0.6, 1, 1},  {60, 0.5, 0.5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " at " << c.dx << "," << c.dy);
        EXPECT_EQ(draw(c.size, c.dx, c.dy), draw(c.size, c.atX, c.atY));
        EXPECT_EQ(draw(c.size, c.dx, c.dy, false), draw(c.size, c.atX, c.atY, false));
    }
    // The steps are no coarser than said: a quarter across at 10 pixels, a
    // half at 30, and a half row down at 6 all move the glyph.
    EXPECT_NE(draw(10, 0.25, 0), draw(10, 0, 0));
    EXPECT_NE(draw(30, 0.5, 0), draw(30, 0, 0));
    EXPECT_NE(draw(6, 0, 0.5), draw(6, 0, 0));
}

TEST_F(TextRender, GlyphsPaintThroughBlendModesSoftMasksAndPatterns)
{
    // Two stems of "II" at size 80 from x = 10, their edges at x 17 and 25
    // and at x 39 and 47, from y 20 to 76. Patterns and the mask split the
    // page at x = 32; the shading runs from red at x = 10 to blue at x = 54.
    const std::string resources =
        "<< /Font << /F1 5 0 R >> /ExtGState << /Mul << /BM /Multiply >> /Scr << /BM /Screen >> "
        "/Lum << /SMask << /S /Luminosity /G 6 0 R >> >> >> "
        "/Pattern << /P0 7 0 R /P1 8 0 R /P2 9 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>";
    const std::string halves = "0 0 32 100 re f 0 0 1 rg 32 0 32 100 re f";
    const std::map<std::uint64_t, std::string> objects = {
        {5, kHelvetica},
        {6, StreamObject("1 g 0 0 32 100 re f 0 g 32 0 68 100 re f",
                         "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>")},
        {7, StreamObject("1 0 0 rg " + halves, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 64 100] "
                                               "/XStep 64 /YStep 100 /Resources << >>")},
        {8, StreamObject("0 0 64 100 re f", "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 64 100] "
                                            "/XStep 64 /YStep 100 /Resources << >>")},
        {9, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 54 0] "
            "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>"},
    };
    DAL::Document& doc = Open(Page("", resources, objects));
    const std::string big = " BT /F1 80 Tf 10 20 Td (II) Tj ET";
    const std::string small = " BT /F1 10 Tf 5 50 Td (IIIIIIIIIIII) Tj ET";
    const std::vector<int> kHalfOrange{128, 128, 0}, kGreen{0, 128, 0};
    struct Case {
        std::string content;
        std::array<unsigned, 4> points;  // x, y of the first and the second sample
        std::vector<int> first, second;  // their colours
        int tolerance;
        bool uniform;  // every pixel has the first colour
    };
    const Case cases[] = {
        {"0.5 1 1 rg 0 0 100 100 re f /Mul gs 1 0.5 0 rg" + big, {21, 40, 43, 40}, kHalfOrange, kHalfOrange, 2,
         false},
        // Glyphs small enough for bitmaps blend too: Multiply over black and
        // Screen over white leave the page as it was (the white painted: the
        // page group's backdrop itself is transparent).
        {"0 g 0 0 100 100 re f /Mul gs 1 1 0 rg" + small, {0, 0, 0, 0}, kBlack, kBlack, 0, true},
        {"1 g 0 0 100 100 re f /Scr gs 0 0 1 rg" + small, {0, 0, 0, 0}, kWhite, kWhite, 0, true},
        {"/Lum gs 1 0 0 rg" + big, {21, 40, 43, 40}, kRed, kWhite, 0, false},
        {"/Pattern cs /P0 scn" + big, {21, 40, 43, 40}, kRed, kBlue, 0, false},
        {"/CS0 cs 0 0.5 0 /P1 scn" + big, {21, 40, 43, 40}, kGreen, kGreen, 1, false},
        {"/Pattern cs /P2 scn" + big, {21, 40, 43, 40}, {188, 0, 67}, {67, 0, 188}, 8, false},
        // A pattern stroke leaves the stems' middles; a pattern fill under a
        // plain stroke fills them.
        {"/Pattern CS /P0 SCN 3 w 1 Tr" + big, {21, 40, 17, 50}, kWhite, kRed, 0, false},
        {"/Pattern cs /P0 scn 0 G 1 w 2 Tr" + big, {21, 40, 43, 40}, kRed, kBlue, 0, false},
        // The text object goes on after a pattern's cells and a soft mask
        // set inside it.
        {"/Pattern cs /P0 scn BT /F1 80 Tf 10 20 Td (I) Tj 0 g (I) Tj ET", {21, 40, 43, 40}, kRed, kBlack, 0, false},
        {"BT /F1 80 Tf 10 20 Td 1 0 0 rg /Lum gs (II) Tj ET", {21, 40, 43, 40}, kRed, kWhite, 0, false},
    };
    for (const Case& c : cases) {
        Drawing d;
        d.Draw(doc, c.content);
        EXPECT_EQ(d.renderer.WarningCount(), 0u) << c.content;
        auto near = [&](unsigned x, unsigned y, const std::vector<int>& want) {
            const auto got = d.At(x, y);
            for (int i = 0; i < 3; ++i)
                if (std::abs(got[i] - want[i]) > c.tolerance) return false;
            return true;
        };
        if (c.uniform) {
            unsigned off = 0;
            for (unsigned y = 0; y < 100; ++y)
                for (unsigned x = 0; x < 100; ++x) off += near(x, y, c.first) ? 0 : 1;
            EXPECT_EQ(off, 0u) << c.content;
            continue;
        }
        EXPECT_TRUE(near(c.points[0], c.points[1], c.first))
            << c.content << ": " << testing::PrintToString(d.At(c.points[0], c.points[1]));
        EXPECT_TRUE(near(c.points[2], c.points[3], c.second))
            << c.content << ": " << testing::PrintToString(d.At(c.points[2], c.points[3]));
    }
}

TEST_F(TextRender, TfFallsBackOnAStandardFontOnlyWhenAskedAndNoneIsCurrent)
{
    DAL::Document& doc = Open(Page("", "<< /Font << /F1 5 0 R >> >>", {{5, kHelvetica}}));
    struct Case {
        const char* content;
        bool fallback;
        std::vector<int> stem;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"BT /Helv 100 Tf 10 20 Td (I) Tj ET", true, kBlack, 0},
        {"BT /Helv 100 Tf 10 20 Td (I) Tj ET", false, kWhite, 1},
        // Not a standard font's name: the missing font's one warning.
        {"BT /F9 100 Tf 10 20 Td (I) Tj ET", true, kWhite, 1},
        // A current font stays current; the size changes.
        {"BT /F1 10 Tf /Cour 100 Tf 10 20 Td (I) Tj ET", true, kBlack, 1},
    };
    for (const Case& c : cases) {
        Drawing d;
        d.options.standardFontFallback = c.fallback;
        d.Draw(doc, c.content);
        EXPECT_EQ(d.At(24, 50), c.stem) << c.content;
        EXPECT_EQ(d.renderer.WarningCount(), c.warnings) << c.content;
    }
}

TEST_F(TextRender, TheCoreMakesStandardFontsByIdentifierAndResourceName)
{
    DAL::Document& doc = Open(Page("", "<< >>"));
    auto core = doc.GetPage(1)->GetCore();
    const auto temporary = core->CreateStdFontADP(4, true);
    EXPECT_TRUE(temporary.IsDirect());
    EXPECT_EQ(temporary->BaseFont, "Helvetica");
    EXPECT_EQ(temporary->Encoding, "WinAnsiEncoding");
    const auto kept = core->CreateStdFontADP(12, false);
    EXPECT_TRUE(kept.IsIndirect());
    EXPECT_EQ(kept->Subtype, ADP::FontSubtype::Type1);
    const auto byName = core->CreateStdFontADP(std::string("Cour"));
    EXPECT_TRUE(byName.IsDirect());
    EXPECT_EQ(byName->BaseFont, "Courier");
    std::wstring data;
    EXPECT_EQ(CodeOf([&] { core->CreateStdFontADP(99, true); }, &data), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data, L"99");
    EXPECT_EQ(CodeOf([&] { core->CreateStdFontADP(std::string("F9")); }, &data), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(data, L"F9");
}

TEST_F(TextRender, GsSetsTheFontAndABadFontEntryIsOneWarning)
{
    const std::string resources =
        "<< /Font << /F1 5 0 R >> /ExtGState << /Good << /Font [5 0 R 100] >> "
        "/Broken << /Font [6 0 R 100] /LW 20 >> /Odd << /Font 7 >> >> >>";
    DAL::Document& doc = Open(Page("", resources, {{5, kHelvetica}, {6, "(not a font)"}}));
    struct Case {
        const char* content;
        std::vector<int> stem;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"BT /Good gs 10 20 Td (I) Tj ET", kBlack, 0},
        // The font reference that is no font is one warning, and the line
        // width of the same dictionary applies.
        {"/Broken gs 10 50 m 90 50 l S", kBlack, 1},
        {"BT /Good gs /Broken gs 10 20 Td (I) Tj ET", kBlack, 1},
        {"BT /Odd gs 10 20 Td (I) Tj ET", kWhite, 2},
    };
    for (const Case& c : cases) {
        Drawing d;
        d.Draw(doc, c.content);
        EXPECT_EQ(d.At(24, 58), c.stem) << c.content;
        EXPECT_EQ(d.renderer.WarningCount(), c.warnings) << c.content;
    }
}

TEST_F(TextRender, AFontDictionaryWithoutItsTypeDraws)
{
    // Some writers leave /Type out of a direct font dictionary; its Subtype
    // and BaseFont still tell the font. A dictionary typed as anything else
    // is no font: one warning, nothing drawn.
    DAL::Document& doc = Open(Page("",
                                   "<< /Font << /Bare << /Subtype /Type1 /BaseFont /Helvetica >> "
                                   "/Other << /Type /XObject /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                                   {}));
    struct Case {
        const char* content;
        std::vector<int> stem;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"BT /Bare 100 Tf 10 20 Td (I) Tj ET", kBlack, 0},
        {"BT /Other 100 Tf 10 20 Td (I) Tj ET", kWhite, 1},
    };
    for (const Case& c : cases) {
        Drawing d;
        d.Draw(doc, c.content);
        EXPECT_EQ(d.At(24, 58), c.stem) << c.content;
        EXPECT_EQ(d.renderer.WarningCount(), c.warnings) << c.content;
    }
}

// A Type 3 font /T3 of glyphs one unit square (FontMatrix 0.001) with
// widths of one unit: a (d1, its own colour ignored) a full square, b (d0)
// a red square, c a quarter square that shows c again, d no procedure, e
// a square with unbalanced Q and q.
std::string Type3Page()
{
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 10 0 R /b 11 0 R /c 12 0 R /e 13 0 R >> "
        "/Encoding << /Type /Encoding /Differences [97 /a /b /c /d /e] >> /FirstChar 97 /LastChar 101 "
        "/Widths [1000 1000 1000 1000 1000] /Resources << /Font << /T3 5 0 R >> >> >>";
    return Page("", "<< /Font << /T3 5 0 R >> >>",
                {{5, font},
                 {10, StreamObject("1000 0 0 0 1000 1000 d1 0 1 0 rg 0 0 1000 1000 re f")},
                 {11, StreamObject("1000 0 d0 1 0 0 rg 0 0 1000 1000 re f")},
                 {12, StreamObject("1000 0 d0 0 0 500 500 re f BT /T3 1 Tf (c) Tj ET")},
                 {13, StreamObject("1000 0 d0 Q Q 0 0 1000 1000 re f q")}});
}

TEST_F(TextRender, Type3GlyphsRunTheirProcedures)
{
    DAL::Document& doc = Open(Type3Page());
    struct Case {
        const char* content;
        std::vector<int> first, second;  // at (20, 20) and (40, 20)
        std::size_t warnings;
    };
    const Case cases[] = {
        {"BT /T3 20 Tf 10 10 Td (ab) Tj ET", kBlack, kRed, 0},
        // d1: the colour at TJ, not the procedure's.
        {"0 0 1 rg BT /T3 20 Tf 10 10 Td (a) Tj ET", kBlue, kWhite, 0},
        // A glyph without procedure draws nothing and still advances.
        {"BT /T3 20 Tf 10 10 Td (da) Tj ET", kWhite, kBlack, 0},
        // Mode 3 hides a Type 3 glyph; the advance applies.
        {"BT /T3 20 Tf 3 Tr 10 10 Td (a) Tj 0 Tr (a) Tj ET", kWhite, kBlack, 0},
        // Every other mode, the clipping ones too, runs the procedure as it
        // is, and collects no clip.
        {"BT /T3 20 Tf 7 Tr 10 10 Td (a) Tj 0 Tr (a) Tj ET", kBlack, kBlack, 0},
        {"BT /T3 20 Tf 5 Tr 10 10 Td (a) Tj ET 0 0 1 rg 30 10 20 20 re f", kBlack, kBlue, 0},
        {"BT /T3 20 Tf 1 Tr 10 10 Td (a) Tj ET", kBlack, kWhite, 0},
    };
    for (const Case& c : cases) {
        Drawing d;
        d.Draw(doc, c.content);
        EXPECT_EQ(d.At(20, 20), c.first) << c.content;
        EXPECT_EQ(d.At(40, 20), c.second) << c.content;
        EXPECT_EQ(d.renderer.WarningCount(), c.warnings) << c.content;
    }
}

// Inline images in glyph procedures: a d1 glyph takes its colour from the
// text, so it draws a stencil in the fill colour and no colour image; a d0
// glyph draws both.
TEST_F(TextRender, InlineImagesOfAColourlessGlyphAreStencilsOnly)
{
    const std::string colour = "q 1000 0 0 1000 0 0 cm BI /W 1 /H 1 /CS /RGB /BPC 8 /F /AHx ID FF0000> EI Q";
    const std::string stencil = "q 1000 0 0 1000 0 0 cm BI /W 1 /H 1 /IM true /F /AHx ID 00> EI Q";
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 10 0 R /b 11 0 R /c 12 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> "
        "/FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] >>";
    DAL::Document& doc = Open(Page("", "<< /Font << /T3 5 0 R >> >>",
                                   {{5, font},
                                    {10, StreamObject("1000 0 0 0 1000 1000 d1 " + colour)},
                                    {11, StreamObject("1000 0 0 0 1000 1000 d1 " + stencil)},
                                    {12, StreamObject("1000 0 d0 " + colour)}}));
    Drawing d;
    d.Draw(doc, "0 0 1 rg BT /T3 20 Tf 10 10 Td (abc) Tj ET");
    EXPECT_EQ(d.At(20, 20), kWhite);
    EXPECT_EQ(d.At(40, 20), kBlue);
    EXPECT_EQ(d.At(60, 20), kRed);
    EXPECT_EQ(d.renderer.WarningCount(), 0u);
}

// Text shown while a path is being built, or while its clip waits for the
// painting operator, is drawn; the path is painted, and clips, by its own
// operator after ET. The glyphs (a Type 3 square in the fill colour, an
// outline) do not take the path's place. Text outside BT and ET is drawn
// with the text matrices as they stand.
TEST_F(TextRender, TextInsideAPathOrOutsideATextObjectIsDrawn)
{
    using Probes = std::vector<std::pair<std::pair<unsigned, unsigned>, std::vector<int>>>;
    struct Case {
        const char* content;
        Probes probes;
    };
    const Case type3[] = {
        {"0 0 1 rg 1 0 0 RG 4 w 10 10 30 30 re BT /T3 20 Tf 60 60 Td (a) Tj ET S",
         {{{70, 70}, kBlue}, {{10, 25}, kRed}, {{25, 25}, kWhite}}},
        // The font is set inside the open path too.
        {"0 0 1 rg 1 0 0 RG 4 w 10 10 m 40 10 l BT /T3 20 Tf 60 60 Td (a) Tj ET S",
         {{{70, 70}, kBlue}, {{25, 10}, kRed}}},
        // The waiting clip holds the fill after n, not the glyph before it.
        {"0 0 1 rg 10 10 30 30 re W BT /T3 20 Tf 60 60 Td (a) Tj ET n 0 1 0 rg 0 0 100 100 re f",
         {{{70, 70}, kBlue}, {{25, 25}, kGreen}, {{50, 50}, kWhite}}},
        {"0 0 1 rg /T3 20 Tf 60 60 Td (a) Tj", {{{70, 70}, kBlue}, {{20, 20}, kWhite}}},
        {"BT /T3 20 Tf 10 10 Td ET (a) Tj 30 0 Td (a) Tj", {{{20, 20}, kBlack}, {{50, 20}, kBlack}, {{35, 20}, kWhite}}},
        {"/T3 20 Tf 1 0 0 1 60 60 Tm (a) Tj", {{{70, 70}, kBlack}}},
    };
    const Case outline[] = {
        {"1 0 0 RG 4 w 60 10 30 30 re BT /F1 100 Tf 10 20 Td (I) Tj ET S", {{{24, 58}, kBlack}, {{60, 25}, kRed}}},
    };
    const auto run = [&](DAL::Document& doc, const auto& cases) {
        for (const Case& c : cases) {
            Drawing d;
            d.Draw(doc, c.content);
            for (const auto& [at, colour] : c.probes)
                EXPECT_EQ(d.At(at.first, at.second), colour) << c.content << " at " << at.first << "," << at.second;
            EXPECT_EQ(d.renderer.WarningCount(), 0u) << c.content;
        }
    };
    run(Open(Type3Page()), type3);
    run(Open(Page("", "<< /Font << /F1 5 0 R >> >>", {{5, kHelvetica}})), outline);
}

TEST_F(TextRender, AType3GlyphShowingItsOwnFontEndsWithAWarning)
{
    DAL::Document& doc = Open(Type3Page());
    Drawing d;
    d.Draw(doc, "BT /T3 20 Tf 10 10 Td (c) Tj ET 1 0 0 rg 60 60 10 10 re f");
    EXPECT_EQ(d.At(14, 14), kBlack);  // the glyph's own square
    EXPECT_EQ(d.At(25, 25), kWhite);
    EXPECT_EQ(d.At(65, 65), kRed);  // the page goes on
    ASSERT_EQ(d.renderer.WarningCount(), 1u);
    EXPECT_EQ(d.renderer.Warnings().front().code, "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(d.renderer.Warnings().front().Data1, L"Type 3 font");
}

TEST_F(TextRender, AType3GlyphCannotUndoThePageState)
{
    // Glyph e pops twice and leaves a q open: after it the page's own q
    // level and colour are as before.
    DAL::Document& doc = Open(Type3Page());
    Drawing d;
    d.Draw(doc, "0 0 1 rg q 1 0 0 rg BT /T3 20 Tf 10 10 Td (e) Tj ET 60 60 10 10 re f Q 80 80 10 10 re f");
    EXPECT_EQ(d.At(20, 20), kRed);
    EXPECT_EQ(d.At(65, 65), kRed);
    EXPECT_EQ(d.At(85, 85), kBlue);
    EXPECT_EQ(d.renderer.WarningCount(), 0u);
}

// Stroked text takes its line width in the user space in force: inside a
// Type 3 glyph that is the glyph's space, here a tenth of a page unit. A
// Helvetica I filled magenta and stroked blue, on the page and in a glyph;
// the middle of the stem at half height shows which of the two won.
TEST_F(TextRender, StrokedTextInAType3GlyphTakesTheGlyphsLineWidth)
{
    struct Case {
        const char* what;
        std::string content, procedure;
        std::vector<int> middle;
    };
    const std::string text = "2 Tr 1 0 1 rg 0 0 1 RG BT /F1 500 Tf (I) Tj ET";
    const Case cases[] = {
        // 5 units on the page cover the stem, some 4.6 units wide.
        {"page", "q 0.1 0 0 0.1 20 20 cm 50 w " + text + " Q", "", kBlue},
        // 5 glyph units are half a unit: the fill shows in the middle.
        {"glyph, thin", "BT /T3 100 Tf 20 20 Td (s) Tj ET", "1000 0 d0 5 w " + text, {255, 0, 255}},
        {"glyph, 50 units", "BT /T3 100 Tf 20 20 Td (s) Tj ET", "1000 0 d0 50 w " + text, kBlue},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(Page(
            c.content, "<< /Font << /F1 5 0 R /T3 6 0 R >> >>",
            {{5, kHelvetica},
             {6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                 "/CharProcs << /s 7 0 R >> /Encoding << /Type /Encoding /Differences [115 /s] >> /FirstChar 115 "
                 "/LastChar 115 /Widths [1000] /Resources << /Font << /F1 5 0 R >> >> >>"},
             {7, StreamObject(c.procedure.empty() ? "1000 0 d0" : c.procedure)}}));
        Drawing d;
        d.Draw(doc);
        EXPECT_EQ(d.renderer.WarningCount(), 0u) << c.what;
        // The stem's run of ink across the row at half the I's height.
        const std::array<int, 4> ink = d.InkBox();
        ASSERT_LT(ink[0], ink[2]) << c.what << ": nothing drawn";
        const unsigned y = unsigned(ink[1] + ink[3]) / 2;
        int x0 = -1, x1 = -1;
        for (unsigned x = 0; x < 100; ++x)
            if (d.At(x, y) != kWhite) {
                if (x0 < 0) x0 = int(x);
                x1 = int(x);
            }
        ASSERT_GE(x1 - x0, 3) << c.what;
        EXPECT_EQ(d.At(unsigned(x0 + x1) / 2, y), c.middle) << c.what;
    }
}

TEST_F(TextRender, Type3FontsShowingOneAnotherStopAtTheBudget)
{
    // Five Type 3 fonts, each glyph of one showing twenty of the next: some
    // 168,000 procedures, more than one rendering runs.
    std::map<std::uint64_t, std::string> objects;
    for (int k = 0; k < 5; ++k) {
        const int font = 5 + 2 * k, proc = font + 1;
        const std::string next = k < 4 ? "/Resources << /Font << /N " + std::to_string(font + 2) + " 0 R >> >> " : "";
        objects[font] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                        "/CharProcs << /a " + std::to_string(proc) + " 0 R >> /Encoding << /Differences [97 /a] >> "
                        "/FirstChar 97 /LastChar 97 /Widths [50] " + next + ">>";
        objects[proc] = StreamObject(k < 4 ? "50 0 d0 BT /N 1 Tf (aaaaaaaaaaaaaaaaaaaa) Tj ET" : "50 0 d0 0 0 50 50 re f");
    }
    DAL::Document& doc = Open(Page("BT /F 100 Tf 10 10 Td (a) Tj ET 1 0 0 rg 60 60 10 10 re f",
                                   "<< /Font << /F 5 0 R >> >>", objects));
    Drawing d;
    d.Draw(doc);
    EXPECT_EQ(d.At(65, 65), kRed);
    ASSERT_EQ(d.renderer.WarningCount(), 1u);
    EXPECT_EQ(d.renderer.Warnings().front().code, "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(d.renderer.Warnings().front().Data1, L"Type 3 glyphs");
}

// A vertical CID font over the installed DejaVu Sans, CID 36 ("A") shown
// twice at (50, 80), size 20.
std::string VerticalPage(const std::string& metrics)
{
    const std::string font = "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V "
                             "/DescendantFonts [6 0 R] >>";
    const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans "
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                            "/FontDescriptor 7 0 R /DW 1000 " + metrics + " >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 "
                                   "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                                   "/CapHeight 700 /StemV 80 >>";
    return Page("BT /V1 20 Tf 50 80 Td <00240024> Tj ET", "<< /Font << /V1 5 0 R >> >>",
                {{5, font}, {6, cid}, {7, descriptor}});
}

TEST_F(TextRender, VerticalWritingPlacesGlyphsByTheirPositionVectors)
{
    struct Case {
        const char* metrics;
        int dx, dy;  // the ink box against the one of W2 [36 [-1000 0 880]]
        int spread;  // the distance between the glyphs against it
    };
    const Case cases[] = {
        {"/W2 [36 [-1000 500 880]]", -10, 0, 0},
        {"/W2 [36 [-1000 0 380]]", 0, 10, 0},
        // Without W2: half the width across, DW2's first number up.
        {"/DW2 [880 -1000]", -10, 0, 0},
        {"", -10, 0, 0},
        // A shorter displacement brings the second glyph nearer.
        {"/W2 [36 36 -1250 0 880]", 0, 0, 5},
    };
    Drawing base;
    base.Draw(Open(VerticalPage("/W2 [36 [-1000 0 880]]")));
    const auto b = base.InkBox();
    if (b[0] > b[2]) GTEST_SKIP() << "no substitute face drew the CID font";
    ASSERT_EQ(base.renderer.WarningCount(), 0u);
    for (const Case& c : cases) {
        Drawing d;
        d.Draw(Open(VerticalPage(c.metrics)));
        const auto a = d.InkBox();
        EXPECT_EQ(a[0] - b[0], c.dx) << c.metrics;
        EXPECT_EQ(a[2] - b[2], c.dx) << c.metrics;
        EXPECT_EQ(a[3] - b[3], c.dy) << c.metrics;
        EXPECT_EQ(a[1] - b[1], c.dy - c.spread) << c.metrics;
    }
}

TEST(GlyphOutlineCache, KeepsThirtyTwoFontsAndAsksTheEngineOncePerGlyph)
{
    namespace V = Corvane::Varn;
    const std::wstring path = L"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    auto face = std::make_shared<V::FreeType::Face>(std::make_shared<V::FreeType::Library>(), path);
    V::AGG::font_engine_freetype_int32 engine;
    engine.face(face);
    V::AGG::font_cache_manager cache(engine);
    // Each size is a font of its own signature.
    auto use = [&](int px) {
        engine.char_size(px, px);
        engine.update_char_size();
    };
    use(10);
    const auto* first = cache.glyph(36);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.glyph(36), first);
    EXPECT_EQ(engine.prepared_count(), 1u);
    // A glyph the engine cannot prepare is no entry; the cache goes on.
    EXPECT_EQ(cache.glyph(60000), nullptr);
    const unsigned long before = engine.prepared_count();
    for (int k = 1; k <= 31; ++k) {
        use(10 + k);
        ASSERT_NE(cache.glyph(36), nullptr) << k;
    }
    EXPECT_EQ(cache.font_count(), 32u);
    EXPECT_EQ(engine.prepared_count(), before + 31);
    use(10);
    cache.glyph(36);
    EXPECT_EQ(engine.prepared_count(), before + 31);  // the first font is still held
    // A 33rd font evicts the oldest (size 10); its glyph is asked anew.
    use(50);
    cache.glyph(36);
    use(10);
    cache.glyph(36);
    EXPECT_EQ(cache.font_count(), 32u);
    EXPECT_EQ(engine.prepared_count(), before + 33);
}

}  // namespace
