// Tiling patterns: which cells are drawn, coloured and uncoloured cells,
// negative steps, cells that leave states open, and steps too small or
// zero, under limits.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/render/Renderer.h"

namespace {

using namespace DalTest;
using Corvane::Varn::DAL::Rendering::Renderer;

// A page of w x 100 units whose resources name the tiling pattern P0 (object
// 10) and the uncoloured space P1.
std::string Page(unsigned w, const std::string& content, const std::string& pattern)
{
    return BuildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) +
                 " 100] /Contents 4 0 R /Resources << /Pattern << /P0 10 0 R >> "
                 "/ColorSpace << /P1 [/Pattern /DeviceRGB] >> >> >>"},
         {4, StreamObject(content)},
         {10, pattern}});
}

std::string Tiling(const std::string& cell, const std::string& keys)
{
    const std::string resources = keys.find("/Resources") == std::string::npos ? " /Resources << >>" : "";
    return StreamObject(cell, " /Type /Pattern /PatternType 1 /TilingType 1 " + keys + resources);
}

struct Result {
    std::vector<unsigned char> pixels;
    unsigned width = 0;
    std::size_t warnings = 0;
    std::vector<int> At(unsigned x, unsigned y) const
    {
        const std::size_t i = (std::size_t(99 - y) * width + x) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

Result Draw(DAL::Document& doc, unsigned w, Renderer::Monitor* monitor = nullptr)
{
    Result out;
    out.width = w;
    out.pixels.assign(std::size_t(w) * 100 * 3, 0);
    const auto core = doc.GetCore();
    auto content = core->GetContent(core->GetPages().at(0));
    const double area[4] = {0, 0, double(w), 100};
    Renderer r(out.pixels.data(), w, 100, 3, {}, false, 0, area);
    Renderer::RenderOptions options;
    r.Render(core, {0, 0, double(w), 100}, 0, 0, content->GetOperators(), content->GetResources(), &options, monitor,
             nullptr);
    out.warnings = r.WarningCount();
    return out;
}


class PatternRender : public DalFixture {};

TEST_F(PatternRender, CellsCoverTheAreaOnce)
{
    struct Case {
        const char* what;
        std::string content, keys, cell;
        std::size_t cells;
        std::vector<std::pair<std::pair<unsigned, unsigned>, std::vector<int>>> probes;
    };
    const std::string red = "1 0 0 rg 0 0 50 25 re f";
    const Case cases[] = {
        {"steps 100 x 50", "/Pattern cs /P0 scn 0 0 300 100 re f",
         "/PaintType 1 /BBox [0 0 100 50] /XStep 100 /YStep 50", red, 6,
         {{{25, 12}, kRed}, {{225, 62}, kRed}, {{75, 37}, kWhite}}},
        {"negative steps", "/Pattern cs /P0 scn 0 0 300 100 re f",
         "/PaintType 1 /BBox [0 0 100 50] /XStep -100 /YStep -50", red, 6, {{{125, 62}, kRed}}},
        // The box smaller than the step: only the cells it reaches.
        {"box smaller than step", "/Pattern cs /P0 scn 0 0 300 100 re f",
         "/PaintType 1 /BBox [0 0 50 25] /XStep 100 /YStep 50", red, 6, {{{125, 62}, kRed}, {{75, 12}, kWhite}}},
        {"matrix moves the cells", "/Pattern cs /P0 scn 0 0 300 100 re f",
         "/PaintType 1 /BBox [0 0 100 50] /XStep 100 /YStep 50 /Matrix [1 0 0 1 50 0]", red, 8,
         {{{75, 12}, kRed}, {{25, 12}, kWhite}}},
        {"uncoloured", "/P1 cs 0 0 1 /P0 scn 0 0 300 100 re f",
         "/PaintType 2 /BBox [0 0 100 50] /XStep 100 /YStep 50", "1 0 0 rg 0 0 50 25 re f", 6,
         {{{25, 12}, kBlue}}},
        // A state restored inside an uncoloured cell keeps the colour given with it.
        {"uncoloured through q and Q", "/P1 cs 0 0 1 /P0 scn 0 0 300 100 re f",
         "/PaintType 2 /BBox [0 0 100 50] /XStep 100 /YStep 50", "q 1 0 0 rg Q 0 0 50 25 re f", 6,
         {{{25, 12}, kBlue}, {{225, 62}, kBlue}}},
        {"clipped to the area", "/Pattern cs /P0 scn 0 0 150 100 re f",
         "/PaintType 1 /BBox [0 0 100 50] /XStep 100 /YStep 50", "1 0 0 rg 0 0 100 50 re f", 4,
         {{{140, 12}, kRed}, {{160, 12}, kWhite}}},
        // A stencil painted with the pattern: only where the stencil paints.
        {"stencil", "/Pattern cs /P0 scn q 300 0 0 100 0 0 cm BI /W 2 /H 1 /IM true ID \x40 EI Q",
         "/PaintType 1 /BBox [0 0 100 50] /XStep 100 /YStep 50", red, 6,
         {{{25, 12}, kRed}, {{175, 12}, kWhite}, {{75, 37}, kWhite}}},
        {"stroke", "/Pattern CS /P0 SCN 10 w 0 50 m 300 50 l S",
         "/PaintType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100", "1 0 0 rg 0 0 100 100 re f", 3,
         {{{150, 52}, kRed}, {{150, 80}, kWhite}}},
        // A stroke and then a fill: each paints its own area only.
        {"stroke then fill", "/Pattern CS /P0 SCN 10 w 0 50 m 300 50 l S /Pattern cs /P0 scn 0 0 50 20 re f",
         "/PaintType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100", "1 0 0 rg 0 0 100 100 re f", 4,
         {{{150, 52}, kRed}, {{150, 80}, kWhite}, {{25, 10}, kRed}, {{150, 10}, kWhite}}},
        // Two rectangles overlapping in 100..200: even-odd leaves the overlap
        // free, with or without a clip path; non-zero paints it.
        {"even-odd", "/Pattern cs /P0 scn 0 0 200 100 re 100 0 200 100 re f*",
         "/PaintType 1 /BBox [0 0 100 50] /XStep 100 /YStep 50", "1 0 0 rg 0 0 100 50 re f", 6,
         {{{50, 25}, kRed}, {{150, 25}, kWhite}, {{150, 75}, kWhite}, {{250, 75}, kRed}}},
        {"even-odd in a clip", "0 0 300 100 re W n /Pattern cs /P0 scn 0 0 200 100 re 100 0 200 100 re f*",
         "/PaintType 1 /BBox [0 0 100 50] /XStep 100 /YStep 50", "1 0 0 rg 0 0 100 50 re f", 6,
         {{{50, 25}, kRed}, {{150, 25}, kWhite}, {{250, 75}, kRed}}},
        {"non-zero", "/Pattern cs /P0 scn 0 0 200 100 re 100 0 200 100 re f",
         "/PaintType 1 /BBox [0 0 100 50] /XStep 100 /YStep 50", "1 0 0 rg 0 0 100 50 re f", 6,
         {{{50, 25}, kRed}, {{150, 25}, kRed}, {{250, 75}, kRed}}},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(Page(300, c.content, Tiling(c.cell, c.keys)));
        const Result r = Draw(doc, 300);
        for (const auto& [at, colour] : c.probes)
            EXPECT_EQ(r.At(at.first, at.second), colour) << c.what << " at " << at.first << "," << at.second;
        EXPECT_EQ(r.warnings, 0u) << c.what;
        // The cells drawn, counted by a state each of them asks for in vain.
        DAL::Document& counted = Open(Page(300, c.content, Tiling(c.cell + " /Missing gs", c.keys)));
        EXPECT_EQ(Draw(counted, 300).warnings, c.cells) << c.what;
    }
}

// A stroke painted with a pattern covers what the same stroke in a solid
// colour covers: its dashes leave their gaps, a hairline is a pixel wide,
// and the pattern is painted whatever the CTM (a tiling cell and a shading).
TEST_F(PatternRender, PatternStrokesCoverWhatSolidStrokesCover)
{
    const std::string shading =
        "<< /Type /Pattern /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> /Extend [true true] >> >>";
    const std::string tiling = Tiling("1 0 0 rg 0 0 100 100 re f", "/PaintType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100");
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::pair<std::pair<unsigned, unsigned>, std::vector<int>>> probes;
    };
    const Case cases[] = {
        // Dashes of 20 on and 20 off from x = 0, butt ends.
        {"dashed", "/Pattern CS /P0 SCN 10 w [20 20] 0 d 0 50.5 m 300 50.5 l S",
         {{{10, 50}, kRed}, {{30, 50}, kWhite}, {{50, 50}, kRed}, {{270, 50}, kWhite}, {{10, 60}, kWhite}}},
        {"dashed under a scaled CTM", "2 0 0 2 0 0 cm /Pattern CS /P0 SCN 5 w [10 10] 0 d 0 25.25 m 150 25.25 l S",
         {{{10, 50}, kRed}, {{30, 50}, kWhite}, {{50, 50}, kRed}}},
        {"hairline", "/Pattern CS /P0 SCN 0 w 0 20.5 m 300 20.5 l S",
         {{{150, 20}, kRed}, {{150, 22}, kWhite}, {{150, 18}, kWhite}}},
        {"filled and stroked", "0 0 1 rg /Pattern CS /P0 SCN 4 w [10 10] 0 d 100 30 100 40 re B",
         // The bottom edge, drawn first from x = 100: dashes on the fill and beside it.
         {{{150, 50}, kBlue}, {{105, 29}, kRed}, {{115, 29}, kWhite}, {{115, 31}, kBlue}, {{125, 31}, kRed}}},
    };
    for (const char* kind : {"tiling", "shading"}) {
        for (const Case& c : cases) {
            DAL::Document& doc = Open(Page(300, c.content, std::string(kind) == "tiling" ? tiling : shading));
            const Result r = Draw(doc, 300);
            for (const auto& [at, colour] : c.probes)
                EXPECT_EQ(r.At(at.first, at.second), colour)
                    << kind << " " << c.what << " at " << at.first << "," << at.second;
            EXPECT_EQ(r.warnings, 0u) << kind << " " << c.what;
        }
    }
}

// The monitor of the painting content rules over that content alone: the
// cells of the pattern it paints with are neither reported to it nor
// vetoed by it (as when one text object is painted alone, its glyphs
// filled with a pattern), while its own operators still are.
TEST_F(PatternRender, CellsPaintWhateverTheMonitorAnswers)
{
    struct Only : Renderer::Monitor {
        const ADP::Content::Operator* painting = nullptr;
        std::size_t seen = 0;
        bool OnOperator(const ADP::Content::Operator& op) override
        {
            ++seen;
            return &op == painting;
        }
    };
    DAL::Document& doc = Open(Page(300, "/Pattern cs /P0 scn 0 0 300 100 re f",
                                  Tiling("1 0 0 rg 0 0 50 25 re f", "/PaintType 1 /BBox [0 0 100 50] /XStep 100 /YStep 50")));
    const auto core = doc.GetCore();
    auto content = core->GetContent(core->GetPages().at(0));
    const ADP::Content::Operators& ops = content->GetOperators();
    for (const bool paints : {true, false}) {
        Only only;
        if (paints) only.painting = ops.back().get();
        const Result out = Draw(doc, 300, &only);
        EXPECT_EQ(only.seen, ops.size()) << paints;
        EXPECT_EQ(out.At(25, 12), paints ? kRed : kWhite) << paints;
        EXPECT_EQ(out.At(225, 62), paints ? kRed : kWhite) << paints;
        EXPECT_EQ(out.At(75, 37), kWhite) << paints;
        EXPECT_EQ(out.warnings, 0u) << paints;
    }
}

TEST_F(PatternRender, HostileStepsAndCellsEndWithTheStateIntact)
{
    struct Case {
        const char* what;
        std::string keys, cell;
        std::size_t warnings;
    };
    const Case cases[] = {
        // 10,000 cells, each leaving a q open: the caller's state is intact.
        {"unbalanced q", "/PaintType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1", "q q 1 0 0 rg 0 0 1 1 re f", 0},
        // Restores more than it saved: the caller's saved state stays for its Q.
        {"unbalanced Q", "/PaintType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1", "Q Q 1 0 0 rg 0 0 1 1 re f", 0},
        {"tiny step", "/PaintType 1 /BBox [0 0 1 1] /XStep 0.001 /YStep 0.001", "1 0 0 rg 0 0 1 1 re f", 1},
        {"zero step", "/PaintType 1 /BBox [0 0 1 1] /XStep 0 /YStep 1", "1 0 0 rg 0 0 1 1 re f", 1},
        {"singular matrix", "/PaintType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Matrix [0 0 0 0 0 0]",
         "1 0 0 rg 0 0 1 1 re f", 1},
        {"self-drawing", "/PaintType 1 /BBox [0 0 1 1] /XStep 50 /YStep 50 /Resources << /Pattern << /P0 10 0 R >> >>",
         "/Pattern cs /P0 scn 0 0 1 1 re f", 4},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(
            Page(100, "0 1 0 rg q /Pattern cs /P0 scn 0 0 100 100 re f Q 80 80 20 20 re f", Tiling(c.cell, c.keys)));
        const auto child = Tavro::Test::RunLimited(
            [&] {
                const Result r = Draw(doc, 100);
                if (r.At(90, 90) != std::vector<int>{0, 255, 0}) return 2;
                return r.warnings == c.warnings ? 0 : 10 + int(std::min<std::size_t>(r.warnings, 100));
            },
            {300ull << 20, 2});
        EXPECT_TRUE(child.exited && child.exitCode == 0) << c.what << ": " << child.Describe();
    }
}

// A pattern stroke whose dashes would make an outline too large to clip by
// is left out with a warning, inside a memory budget; the rest of the page
// still draws (a tiling cell and a shading).
TEST_F(PatternRender, HostileDashedPatternStrokeIsLeftOut)
{
    const std::string shading =
        "<< /Type /Pattern /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> /Extend [true true] >> >>";
    const std::string tiling = Tiling("1 0 0 rg 0 0 100 100 re f", "/PaintType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100");
    // 900 runs across the page dashed 0.1 on, 0.1 off: 450,000 dashes,
    // each its own polygon.
    std::string content = "q /Pattern CS /P0 SCN 1 w [0.1 0.1] 0 d";
    for (int i = 0; i < 900; ++i) content += " 0 50 m 100 50 l";
    content += " S Q 0 1 0 rg 80 80 20 20 re f";
    for (const char* kind : {"tiling", "shading"}) {
        DAL::Document& doc = Open(Page(100, content, std::string(kind) == "tiling" ? tiling : shading));
        const Tavro::Test::Limits limits{300ull << 20, 5};
        const auto child = Tavro::Test::RunLimited(
            [&] {
                const Result r = Draw(doc, 100);
                if (r.warnings != 1) return 10 + int(std::min<std::size_t>(r.warnings, 100));
                if (r.At(90, 90) != std::vector<int>{0, 255, 0}) return 2;
                return r.At(50, 50) == kWhite ? 0 : 3;
            },
            limits);
        EXPECT_TRUE(child.WithinLimits(limits)) << kind << ": " << child.Describe();
    }
}

// The cell starts in the fill text mode whatever mode the painting content
// left: its text is painted in its own colours, not stroked with the caller's
// pen, hidden, or added to the caller's text clip.
TEST_F(PatternRender, CellTextIgnoresTheCallersTextMode)
{
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        "/LastChar 97 /Widths [1000] >>";
    const std::string cell = "BT /T3 50 Tf 0 0 Td (a) Tj ET";
    const std::string keys = "/PaintType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100 /Resources << /Font << /T3 5 "
                             "0 R >> >>";
    for (const char* mode : {"0", "2", "3", "7"}) {
        const std::string content = std::string(mode) + " Tr 0 0 1 RG 20 w /Pattern cs /P0 scn 0 0 100 100 re f";
        DAL::Document& doc = Open(BuildPdf(
            {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Pattern << "
                 "/P0 10 0 R >> >> >>"},
             {4, StreamObject(content)},
             {5, font},
             {6, StreamObject("1000 0 d0 1 0 0 rg 0 0 1000 1000 re f")},
             {10, Tiling(cell, keys)}}));
        const Result r = Draw(doc, 100);
        EXPECT_EQ(r.At(25, 25), kRed) << "mode " << mode;
        EXPECT_EQ(r.At(75, 75), kWhite) << "mode " << mode;
        EXPECT_EQ(r.warnings, 0u) << "mode " << mode;
    }
}

}  // namespace

// A tiling pattern without Resources is drawn with none, and one without
// TilingType as type 1, whether its cell is encoded or not; one without a
// step is still left out, with a warning.
TEST_F(PatternRender, CellsWithoutResourcesOrTilingTypeAreDrawn)
{
    const std::string cell = "1 0 0 rg 0 0 50 25 re f";
    std::string hex;
    for (const unsigned char ch : cell) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[ch >> 4];
        hex += digits[ch & 15];
    }
    hex += '>';
    const struct {
        const char* what;
        std::string pattern;
        bool drawn;
    } cases[] = {
        {"no Resources",
         StreamObject(cell, " /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 50] /XStep 100 /YStep 50"),
         true},
        {"no Resources, encoded cell",
         StreamObject(hex, " /PatternType 1 /PaintType 1 /TilingType 2 /BBox [0 0 100 50] /XStep 100 /YStep 50 "
                           "/Filter /ASCIIHexDecode"),
         true},
        {"no TilingType",
         StreamObject(cell, " /PatternType 1 /PaintType 1 /BBox [0 0 100 50] /XStep 100 /YStep 50 /Resources << >>"),
         true},
        {"no XStep",
         StreamObject(cell, " /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 50] /YStep 50 /Resources << >>"),
         false},
    };
    for (const auto& c : cases) {
        DAL::Document& doc = Open(Page(300, "/Pattern cs /P0 scn 0 0 300 100 re f", c.pattern));
        const Result r = Draw(doc, 300);
        EXPECT_EQ(r.At(25, 12), c.drawn ? kRed : kWhite) << c.what;
        EXPECT_EQ(r.At(225, 62), c.drawn ? kRed : kWhite) << c.what;
        EXPECT_EQ(r.At(75, 37), kWhite) << c.what;
        EXPECT_EQ(r.warnings, c.drawn ? 0u : 1u) << c.what;
    }
}
