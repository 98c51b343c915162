// The colour types, the six pixel formats' one blending rule, the coverage
// mask and the base renderer's span clipping, and the Renderer's target
// set-up.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bast/Error.h"
#include "varn/dal/render/Raster.h"
#include "varn/dal/render/RenderTestUtil.h"

namespace {

namespace AGG = Corvane::Varn::AGG;
namespace Rendering = Corvane::Varn::DAL::Rendering;
using Rendering::Test::Target;

// Selects which pixel format a table row exercises. The gray, RGB and CMYK pairs each share one
// colour type, and the A member of a pair stores one more byte per pixel, for alpha. Pixel vectors
// are therefore 1, 2, 3, 4, 4 and 5 values long, in the order listed here.
enum Format { Gray, GrayA, Rgb, RgbA, Cmyk, CmykA };

// Blends one pixel of the format: pixel bytes in, colour (inks then alpha),
// one coverage byte; the pixel bytes out.
template<class PixFmt, class Color>
std::vector<int> BlendWith(std::vector<int> pixel, const Color& c, int cover)
{
    // The ints are narrowed to bytes, so table values must stay within 0 to 255. They are widened
    // again on return so that a failed comparison prints numbers and not characters.
    std::vector<unsigned char> buf(pixel.begin(), pixel.end());
    // A 1 x 1 image whose stride is the pixel's own length: the vector passed in must hold exactly
    // as many values as PixFmt has channels, or the blend would reach past the buffer.
    AGG::row_accessor<unsigned char> rows(buf.data(), 1, 1, int(buf.size()));
    PixFmt pf(rows);
    const unsigned char cov = static_cast<unsigned char>(cover);
    pf.blend_solid_hspan(0, 0, 1, c, &cov);
    return std::vector<int>(buf.begin(), buf.end());
}

// Turns the run-time format into the template arguments of BlendWith. The colour carries its alpha
// last even for formats that store none, because alpha still weighs the inks there.
std::vector<int> Blend(Format f, const std::vector<int>& pixel, const std::vector<int>& color, int cover)
{
    // Indexing is unchecked, so a gray colour needs two values, an RGB one four and a CMYK one
    // five.
    auto at = [&](std::size_t i) { return unsigned(color[i]); };
    switch (f) {
    case Gray: return BlendWith<AGG::pixfmt_gray>(pixel, AGG::gray8::FromBytes(at(0), at(1)), cover);
    case GrayA: return BlendWith<AGG::pixfmt_graya>(pixel, AGG::gray8::FromBytes(at(0), at(1)), cover);
    case Rgb: return BlendWith<AGG::pixfmt_rgb>(pixel, AGG::rgba8::FromBytes(at(0), at(1), at(2), at(3)), cover);
    case RgbA: return BlendWith<AGG::pixfmt_rgba>(pixel, AGG::rgba8::FromBytes(at(0), at(1), at(2), at(3)), cover);
    case Cmyk:
        return BlendWith<AGG::pixfmt_cmyk>(pixel, AGG::cmyka8::FromBytes(at(0), at(1), at(2), at(3), at(4)), cover);
    case CmykA:
        return BlendWith<AGG::pixfmt_cmyka>(pixel, AGG::cmyka8::FromBytes(at(0), at(1), at(2), at(3), at(4)), cover);
    }
    // Reached only for a value outside the enum; the empty result then matches no expected pixel
    // in the table.
    return {};
}

// One row of the table: the pixel before, the colour and coverage applied to it, and the pixel
// after. The lengths of pixel, color and expected have to suit the format.
struct BlendCase {
    const char* name;
    Format format;
    std::vector<int> pixel;
    std::vector<int> color;  // inks, then alpha
    int cover;
    std::vector<int> expected;
};

TEST(PixelFormats, BlendRuleTable)
{
    // The halves pin the rounding. White over black at 128 gives 255 x 128 / 256 = 127.5, cut to
    // 127. With alpha and coverage both 128 the weight is about 64, and 255 x 64 / 256 = 63.75 is
    // cut to 63. Destination alpha accumulates instead of being replaced: 128 + 128 - 64 = 192.
    // Full weight must copy exactly and zero weight must change nothing, so repeated painting
    // cannot drift.
    const BlendCase cases[] = {
        {"gray alpha 0 keeps", Gray, {77}, {255, 0}, 255, {77}},
        {"gray cover 0 keeps", Gray, {77}, {255, 255}, 0, {77}},
        {"gray white over black at 128", Gray, {0}, {255, 255}, 128, {127}},
        {"gray black over white at 128", Gray, {255}, {0, 255}, 128, {127}},
        {"gray full copies", Gray, {3}, {200, 255}, 255, {200}},
        {"gray alpha and cover both weigh", Gray, {0}, {255, 128}, 128, {63}},
        {"graya cover 0 keeps alpha", GrayA, {10, 77}, {255, 255}, 0, {10, 77}},
        {"graya white at 128", GrayA, {0, 0}, {255, 255}, 128, {127, 128}},
        {"graya full sets alpha 255", GrayA, {9, 40}, {100, 255}, 255, {100, 255}},
        {"graya alpha accumulates", GrayA, {0, 128}, {255, 128}, 255, {127, 192}},
        {"rgb full copies", Rgb, {50, 60, 70}, {1, 2, 3, 255}, 255, {1, 2, 3}},
        {"rgb alpha 0 keeps", Rgb, {50, 60, 70}, {1, 2, 3, 0}, 255, {50, 60, 70}},
        {"rgb half over white", Rgb, {255, 255, 255}, {255, 0, 0, 128}, 255, {255, 127, 127}},
        {"rgba red at 128 over zeros", RgbA, {0, 0, 0, 0}, {255, 0, 0, 128}, 255, {127, 0, 0, 128}},
        {"rgba full sets alpha", RgbA, {0, 0, 0, 10}, {9, 8, 7, 255}, 255, {9, 8, 7, 255}},
        {"rgba cover 0 keeps", RgbA, {5, 6, 7, 8}, {255, 255, 255, 255}, 0, {5, 6, 7, 8}},
        {"cmyk cyan at 128 over no ink", Cmyk, {0, 0, 0, 0}, {255, 0, 0, 0, 128}, 255, {127, 0, 0, 0}},
        {"cmyk black over full ink", Cmyk, {255, 255, 255, 255}, {0, 0, 0, 255, 255}, 128, {127, 127, 127, 255}},
        {"cmyka cyan at 128", CmykA, {0, 0, 0, 0, 0}, {255, 0, 0, 0, 128}, 255, {127, 0, 0, 0, 128}},
        {"cmyka alpha 0 keeps", CmykA, {1, 2, 3, 4, 5}, {255, 255, 255, 255, 0}, 255, {1, 2, 3, 4, 5}},
        {"cmyka full copies", CmykA, {1, 2, 3, 4, 5}, {9, 8, 7, 6, 255}, 255, {9, 8, 7, 6, 255}},
    };
    for (const BlendCase& c : cases) EXPECT_EQ(Blend(c.format, c.pixel, c.color, c.cover), c.expected) << c.name;
}

TEST(PixelFormats, ColorTypesFromDoubles)
{
    // Doubles are rounded to the nearest byte, not cut: 0.5 x 255 = 127.5 becomes 128, and 0.25 x
    // 255 = 63.75 becomes 64 below.
    const AGG::gray8 g(0.5, 1.0);
    EXPECT_EQ(g.v, 128);
    EXPECT_EQ(g.a, 255);
    const double rgb[4] = {1, 0, 0.2, 1};
    EXPECT_EQ(AGG::rgba8(rgb), AGG::rgba8::FromBytes(255, 0, 51, 255));
    EXPECT_EQ(AGG::cmyka8(AGG::cmyka(0, 0.5, 1, 0.25, 1)), AGG::cmyka8::FromBytes(0, 128, 255, 64, 255));
    // Out of range: clamped, never wrapped.
    const double outside[4] = {1.002, -0.1, std::numeric_limits<double>::quiet_NaN(), 2.0};
    // 1.002 x 255 + 0.5 is just over 256, which would wrap to 0 if it were narrowed without a
    // clamp. NaN has to end as 0 as well.
    EXPECT_EQ(AGG::rgba8(outside), AGG::rgba8::FromBytes(255, 0, 0, 255));
}

TEST(PixelFormats, CoverageMaskAndSpanClipping)
{
    // Three gray pixels of black under mask bytes 0, 128 and 255, painted
    // white at full coverage through the renderer stack.
    std::vector<unsigned char> pixels(3, 0), mask = {0, 128, 255};
    AGG::row_accessor<unsigned char> target(pixels.data(), 3, 1, -3), maskRows(mask.data(), 3, 1, -3);
    AGG::amask_no_clip_u8 amask(maskRows);
    Rendering::RendererStack<AGG::pixfmt_gray> stack(target, amask);
    const unsigned char full[3] = {255, 255, 255};
    // Coverage is full everywhere, so differences between the three results come from the mask
    // alone: its 128 gives the same 127 as a coverage of 128 does in the blend table.
    stack.base.blend_solid_hspan(0, 0, 3, AGG::gray8::FromBytes(255), full);
    EXPECT_EQ(std::vector<int>(pixels.begin(), pixels.end()), (std::vector<int>{0, 127, 255}));

    // A span from x = -5 of ten coverage bytes keeps its last five at x = 0.
    std::vector<unsigned char> row(8, 0), all(8, 255);
    AGG::row_accessor<unsigned char> rowTarget(row.data(), 8, 1, -8), rowMask(all.data(), 8, 1, -8);
    AGG::amask_no_clip_u8 openMask(rowMask);
    Rendering::RendererStack<AGG::pixfmt_gray> rowStack(rowTarget, openMask);
    // The five low values belong to x = -5 to -1. If clipping moved the start without advancing
    // the coverage pointer, they would land on the row and dim it. The span ends before x = 5, so
    // the last three pixels stay 0.
    const unsigned char covers[10] = {10, 20, 30, 40, 50, 255, 255, 255, 255, 255};
    rowStack.base.blend_solid_hspan(-5, 0, 10, AGG::gray8::FromBytes(200), covers);
    EXPECT_EQ(std::vector<int>(row.begin(), row.end()), (std::vector<int>{200, 200, 200, 200, 200, 0, 0, 0}));
}

TEST(RendererTarget, ConstructionChecksAndBackground)
{
    const double area[4] = {0, 0, 10, 10};
    // Large enough for ten rows of ten pixels at five bytes each, the widest format. The 7s make
    // it visible later that the background was written.
    std::vector<unsigned char> buf(10 * 10 * 5, 7);
    struct Bad {
        const char* name;
        int kind;
        std::vector<double> background;
        std::int32_t stride;
        const char* code;
    } bad[] = {
        {"background above 1", 3, {1.5, 0, 0}, 0, "Varn::ERR_WRONG_PARAM"},
        {"three values for gray", 1, {1, 1, 1}, 0, "Varn::ERR_WRONG_PARAM"},
        {"stride too small", 3, {}, 29, "Varn::ERR_WRONG_PARAM"},
        {"negative stride too small", 3, {}, -29, "Varn::ERR_WRONG_PARAM"},
        {"colour kind 7", 7, {}, 0, "Varn::ERR_INCONSISTENCY"},
    };
    // Each row must throw from the constructor itself, with the given code as the last one. A
    // 10-pixel RGB row takes 30 bytes, so a stride of 29 is too short whichever its sign.
    for (const Bad& b : bad) {
        try {
            Rendering::Renderer r(buf.data(), 10, 10, b.kind, b.background, false, b.stride, area);
            ADD_FAILURE() << b.name << ": no error";
        } catch (const Corvane::Bast::Errors& e) {
            EXPECT_EQ(e.LastCode(), b.code) << b.name;
        }
    }
    // An area of no width is refused too, though its height is valid.
    const double empty[4] = {0, 0, 0, 10};
    EXPECT_THROW(Rendering::Renderer(buf.data(), 10, 10, 3, {}, false, 0, empty), Corvane::Bast::Errors);

    Rendering::Renderer rgb(buf.data(), 10, 10, 3, {}, false, 0, area);
    // A stride of 0 asks for tightly packed rows with the top one first: -(10 x 3) = -30. The
    // image then fills bytes 0 to 299, and both ends are white, the RGB background when none is
    // given.
    EXPECT_EQ(rgb.Stride(), -30);
    EXPECT_EQ(buf[0], 255);
    EXPECT_EQ(buf[299], 255);

    Target cmyka(4, 4, 40, true);
    EXPECT_EQ(cmyka.Pixel(2, 3), (std::vector<int>{0, 0, 0, 0, 0}));
    // The background sets the ink only: 0.5 becomes 128 while alpha stays 0, so the target starts
    // transparent.
    Target graya(4, 4, 20, true, {0.5});
    EXPECT_EQ(graya.Pixel(1, 1), (std::vector<int>{128, 0}));
    // A 1-pixel-high target never draws but is filled.
    Target line(5, 1, 30, false, {0, 0, 1});
    EXPECT_EQ(line.Pixel(4, 0), (std::vector<int>{0, 0, 255}));
    line.Rect(0, 0, 5, 1);
    // White differs from the blue background, so a fill that did paint would show in the check
    // below.
    line.State().fillColor = {1, 1, 1};
    line.R().FillPath({}, true);
    EXPECT_EQ(line.Pixel(4, 0), (std::vector<int>{0, 0, 255}));
}

// Rows lie a signed stride apart: with a positive stride the first row in
// memory is device row 0 (the bottom), with a negative one the top row; the
// padding after each row's pixels is the caller's and stays as it was.
TEST(RendererTarget, StrideSignPlacesTheRows)
{
    const double area[4] = {0, 0, 10, 4};
    // 32 bytes hold the 30 of ten RGB pixels and two of padding, which a packed stride would not
    // have.
    for (const std::int32_t stride : {32, -32}) {
        std::vector<unsigned char> buf(4 * 32, 7);
        Rendering::Renderer r(buf.data(), 10, 4, 3, {}, false, stride, area);
        EXPECT_EQ(r.Stride(), stride);
        r.State().fillColor = {1, 0, 0};
        agg::path_storage& p = r.CurrentPath();
        // The rectangle covers exactly device row 0, from y = 0 to 1, so no edge pixel is partly
        // covered and the colours can be compared exactly.
        p.move_to(0, 0), p.line_to(10, 0), p.line_to(10, 1), p.line_to(0, 1), p.close_polygon();
        r.FillPath({}, true);
        // Device row 0 is red, the others white; padding bytes keep their 7.
        const std::size_t bottom = stride > 0 ? 0 : 3 * 32, top = stride > 0 ? 3 * 32 : 0;
        // With stride -32 the bottom row is the last in memory, at byte 3 x 32 = 96; with 32 it is
        // at byte 0.
        EXPECT_EQ((std::vector<int>{buf[bottom], buf[bottom + 1], buf[bottom + 2]}), (std::vector<int>{255, 0, 0}))
            << stride;
        // Bytes 27 to 29 are the tenth and last pixel of the top row, so the background must reach
        // right up to the padding.
        EXPECT_EQ((std::vector<int>{buf[top + 27], buf[top + 28], buf[top + 29]}), (std::vector<int>{255, 255, 255}))
            << stride;
        // Holds for the background fill and the path fill alike, since both have run by now.
        for (std::size_t row = 0; row < 4; ++row)
            EXPECT_EQ((std::vector<int>{buf[row * 32 + 30], buf[row * 32 + 31]}), (std::vector<int>{7, 7})) << stride;
    }
}

}  // namespace
