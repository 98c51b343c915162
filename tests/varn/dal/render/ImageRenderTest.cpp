// Images, stencils and forms: the reduction of large images, the band cache
// in both directions, masks of every kind, forms clipped to their box and
// kept to their own graphics state, and hostile sizes and nesting under
// limits.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varn/dal/DalTestUtil.h"
#include "tests/varn/cos/filters/ImageCodecTestUtil.h"
#include "tests/varn/dal/render/PageDraw.h"
#include "varn/adp/content/Content.h"
#include "varn/cos/filters/DCT.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/Flate.h"
#include "varn/cos/filters/JPX.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/render/ImageSampling.h"
#include "varn/dal/render/RenderTestUtil.h"
#include "varn/dal/render/Renderer.h"

namespace {

using namespace DalTest;
using Corvane::Varn::DAL::Rendering::DownSampling;
using Corvane::Varn::DAL::Rendering::ImageCache;
using Corvane::Varn::DAL::Rendering::Renderer;
using Corvane::Varn::DAL::Rendering::ImagePixelFormat;

std::string Bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v) s.push_back(char(b));
    return s;
}

std::vector<int> Reduce(const std::string& data, std::uint32_t w, std::uint32_t h, std::uint32_t n,
                        std::uint32_t bits, int fx, int fy, bool raw)
{
    const std::size_t size = std::size_t((w + fx - 1) / fx) * ((h + fy - 1) / fy) * n;
    std::vector<std::uint8_t> out(size, 0xee);
    DownSampling(ImagePixelFormat(data, w, h, n, bits), out.data(), fx, fy, raw);
    return std::vector<int>(out.begin(), out.end());
}

TEST(ImageReduction, BlocksAverageTheirSamples)
{
    struct Case {
        const char* what;
        std::string data;
        std::uint32_t w, h, n, bits;
        int fx, fy;
        bool raw;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // 1-bit 2 x 2 blocks: 0 to 4 set samples of 255, divided by 4.
        {"1 bit", Bytes({0b00101011, 0b00000111}), 8, 2, 1, 1, 2, 2, false, {0, 63, 127, 255}},
        {"4 bit", Bytes({0x0f, 0xf0}), 2, 2, 1, 4, 2, 2, false, {127}},
        // Edge blocks average only the samples inside: 3 x 1 by 2 x 1.
        {"edge", Bytes({10, 20, 200}), 3, 1, 1, 8, 2, 1, false, {15, 200}},
        // Indexed samples keep the block's centre, never an average.
        {"indexed", Bytes({1, 2, 3, 0, 5, 6, 7, 8, 9}), 3, 3, 1, 8, 3, 3, true, {5}},
        // 16-bit samples by their high byte: 255 / 65535 is black.
        {"16 bit", Bytes({0, 255, 0, 255, 255, 255, 255, 255}), 2, 2, 1, 16, 2, 1, false, {0, 255}},
        // Samples past the data count as 0.
        {"short", Bytes({255, 255}), 2, 2, 1, 8, 2, 2, false, {127}},
        {"components", Bytes({255, 0, 0, 0, 255, 0}), 2, 1, 3, 8, 2, 1, false, {127, 127, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reduce(c.data, c.w, c.h, c.n, c.bits, c.fx, c.fy, c.raw), c.expected) << c.what;
}

TEST(ImageReduction, SixteenBitImageReducesLikeItsEightBitOne)
{
    const std::uint32_t w = 37, h = 23;
    std::string eight, sixteen;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const int v = int((x * 11 + y * 17) % 256);
            eight.push_back(char(v));
            const int wide = std::min(65535, v * 257 + int((x + y) % 200));
            sixteen.push_back(char(wide >> 8));
            sixteen.push_back(char(wide & 255));
        }
    const auto a = Reduce(eight, w, h, 1, 8, 4, 3, false);
    const auto b = Reduce(sixteen, w, h, 1, 16, 4, 3, false);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_LE(std::abs(a[i] - b[i]), 2) << i;
}

TEST(ImageReduction, WholeByteBlocksMatchTheirPlainMeans)
{
    // Every usual sample size, blocks cut at the right and bottom edges,
    // data ending inside a row (or a pixel): each block is the floor of its
    // mean, the pixels not wholly in the data counted as zeros.
    const struct {
        std::uint32_t n, w, h;
        int fx, fy;
        std::size_t cut;  // bytes dropped from the end
    } cases[] = {{1, 13, 9, 3, 2, 0}, {3, 11, 7, 2, 3, 5}, {4, 9, 10, 4, 4, 0}, {3, 40, 6, 7, 5, 40},
                 {2, 7, 5, 2, 2, 3}, {4, 5, 5, 1, 3, 1}};
    for (const auto& c : cases) {
        std::string data;
        for (std::uint32_t i = 0; i < c.w * c.h * c.n; ++i) data.push_back(char((i * 37 + i / 7 * 11) % 256));
        data.resize(data.size() - c.cut);
        const auto got = Reduce(data, c.w, c.h, c.n, 8, c.fx, c.fy, false);
        std::vector<int> want;
        for (std::uint32_t by = 0; by < c.h; by += std::uint32_t(c.fy))
            for (std::uint32_t bx = 0; bx < c.w; bx += std::uint32_t(c.fx))
                for (std::uint32_t k = 0; k < c.n; ++k) {
                    std::uint32_t sum = 0, area = 0;
                    for (std::uint32_t y = by; y < std::min(c.h, by + std::uint32_t(c.fy)); ++y)
                        for (std::uint32_t x = bx; x < std::min(c.w, bx + std::uint32_t(c.fx)); ++x, ++area) {
                            const std::size_t pixel = (std::size_t(y) * c.w + x) * c.n;
                            if (pixel + c.n <= data.size()) sum += static_cast<unsigned char>(data[pixel + k]);
                        }
                    want.push_back(int(sum / area));
                }
        EXPECT_EQ(got, want) << c.n << " components, " << c.w << " x " << c.h;
    }
}

TEST(ImageReduction, PackedBlocksMatchTheirPlainMeans)
{
    // Samples of 1, 2 and 4 bits, one or more components, rows that end
    // inside a byte, blocks cut at the edges and data ending inside a row:
    // each block is the floor of its mean scaled to 0..255, the samples whose
    // byte lies past the data counted as zeros.
    const struct {
        std::uint32_t bits, n, w, h;
        int fx, fy;
        std::size_t cut;  // bytes dropped from the end
    } cases[] = {{1, 1, 13, 9, 3, 2, 0}, {1, 1, 64, 16, 4, 4, 3}, {1, 3, 11, 7, 2, 3, 2}, {2, 1, 9, 10, 4, 4, 0},
                 {2, 3, 7, 5, 2, 2, 1}, {4, 1, 5, 5, 1, 3, 1}, {4, 4, 9, 6, 3, 2, 0}, {1, 1, 3, 3, 5, 5, 0},
                 {1, 1, 100, 7, 19, 3, 5}, {1, 1, 70, 4, 8, 1, 0}, {1, 1, 33, 5, 11, 2, 9},
                 // Long one-bit rows: blocks counted by words up to the last eight bytes.
                 {1, 1, 203, 5, 2, 2, 0}, {1, 1, 203, 5, 3, 3, 11}, {1, 1, 517, 3, 7, 1, 30},
                 {1, 1, 600, 3, 57, 2, 0}, {1, 1, 600, 3, 58, 1, 17}, {1, 1, 130, 2, 64, 1, 0}};
    for (const auto& c : cases) {
        const std::uint32_t rowBytes = (c.w * c.n * c.bits + 7) / 8;
        std::string data;
        for (std::uint32_t i = 0; i < rowBytes * c.h; ++i) data.push_back(char((i * 37 + i / 7 * 11) % 256));
        data.resize(data.size() - c.cut);
        const auto got = Reduce(data, c.w, c.h, c.n, c.bits, c.fx, c.fy, false);
        auto sample = [&](std::uint32_t x, std::uint32_t y, std::uint32_t k) -> std::uint32_t {
            const std::uint32_t bit = (x * c.n + k) * c.bits;
            const std::size_t at = std::size_t(y) * rowBytes + bit / 8;
            if (at >= data.size()) return 0;
            return (static_cast<unsigned char>(data[at]) >> (8 - bit % 8 - c.bits)) & ((1u << c.bits) - 1);
        };
        std::vector<int> want;
        for (std::uint32_t by = 0; by < c.h; by += std::uint32_t(c.fy))
            for (std::uint32_t bx = 0; bx < c.w; bx += std::uint32_t(c.fx))
                for (std::uint32_t k = 0; k < c.n; ++k) {
                    std::uint32_t sum = 0, area = 0;
                    for (std::uint32_t y = by; y < std::min(c.h, by + std::uint32_t(c.fy)); ++y)
                        for (std::uint32_t x = bx; x < std::min(c.w, bx + std::uint32_t(c.fx)); ++x, ++area)
                            sum += sample(x, y, k) * (255 / ((1u << c.bits) - 1));
                    want.push_back(int(sum / area));
                }
        EXPECT_EQ(got, want) << c.bits << " bits, " << c.n << " components, " << c.w << " x " << c.h;
    }
}

TEST(ImageReduction, BadArgumentsRaise)
{
    std::uint8_t out[4];
    const std::string data(4, '\0');
    EXPECT_THROW(DownSampling(ImagePixelFormat(data, 2, 2, 1, 8), nullptr, 2, 2, false), Bast::Errors);
    EXPECT_THROW(DownSampling(ImagePixelFormat(data, 2, 2, 0, 8), out, 2, 2, false), Bast::Errors);
    EXPECT_THROW(DownSampling(ImagePixelFormat(data, 2, 2, 1, 3), out, 2, 2, false), Bast::Errors);
    EXPECT_THROW(DownSampling(ImagePixelFormat(data, 2, 2, 1, 8), out, 0, 2, false), Bast::Errors);
}

// A stencil paints the fill colour, each component as floor(v x 255 + 0.5),
// in the target's own pixel layout (alpha 255 where it paints, the
// background's 0 elsewhere). A stencil 9 pixels wide has rows of two bytes:
// the ninth column is the first bit of the second byte.
TEST(StencilDraw, FillColourInEveryPixelLayout)
{
    using Corvane::Varn::DAL::Rendering::MaskSource;
    using Corvane::Varn::DAL::Rendering::Test::Target;
    // Row 0 (top): columns 0-7 clear, column 8 paints; row 1: columns 0-7
    // paint, column 8 clear (a 0 bit paints). The padding bits read as
    // painting would show if a row were taken as one byte.
    const std::string bits = Bytes({0xff, 0x00, 0x00, 0x80});
    struct Case {
        const char* what;
        int model;
        bool alpha;
        std::vector<double> fill;
        std::vector<int> painted, clear;
    };
    const Case cases[] = {
        {"gray 1.0", 20, false, {1.0}, {255}, {0}},
        {"gray with alpha", 20, true, {0.5}, {128, 255}, {0, 0}},
        {"RGB 1, 0.5, 0", 30, false, {1, 0.5, 0}, {255, 128, 0}, {0, 0, 0}},
        {"RGBA", 30, true, {0, 0.2, 1}, {0, 51, 255, 255}, {0, 0, 0, 0}},
        {"CMYK 0, 0, 0, 1", 40, false, {0, 0, 0, 1}, {0, 0, 0, 255}, {255, 255, 255, 255}},
        {"CMYK with alpha", 40, true, {0.25, 0, 0, 0}, {64, 0, 0, 0, 255}, {255, 255, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        // A black background for gray and RGB, full inks for CMYK, so that
        // every painted byte differs from it.
        const std::vector<double> background(c.model == 20 ? 1 : c.model == 30 ? 3 : 4, c.model == 40 ? 1.0 : 0.0);
        Target t(18, 4, c.model, c.alpha, background);
        t.State().ctm = agg::trans_affine(18, 0, 0, 4, 0, 0);
        t.State().fillColor = c.fill;
        const MaskSource stencil = MaskSource::Stencil(ImagePixelFormat(bits, 9, 2, 1, 1), false);
        Corvane::Varn::DAL::Rendering::Renderer::RenderOptions options;
        t.R().DrawImageMask(options, stencil);
        std::vector<int> clear = c.clear;
        if (c.alpha) clear.back() = 0;  // the background's alpha
        // Device y grows upwards: the stencil's top row is y 2..3.
        EXPECT_EQ(t.Pixel(1, 3), clear) << c.what;
        EXPECT_EQ(t.Pixel(17, 3), c.painted) << c.what;
        EXPECT_EQ(t.Pixel(1, 0), c.painted) << c.what;
        EXPECT_EQ(t.Pixel(15, 0), c.painted) << c.what;
        EXPECT_EQ(t.Pixel(17, 0), clear) << c.what;
    }
}

// A stencil shrunk by more than 1.125 is averaged when the image-smoothing
// option is set, giving grey edges; without the option, or shrunk by 1.125
// exactly, each device pixel takes the one sample under its centre.
TEST(StencilDraw, SmoothingOnlyWhereShrunkPastTheLimit)
{
    using Corvane::Varn::DAL::Rendering::MaskSource;
    using Corvane::Varn::DAL::Rendering::Test::Target;
    // 9 x 1 samples, two painting and two clear in turn (a 0 bit paints), over a
    // target two rows high (one row high never draws).
    const std::string bits = Bytes({0b00110011, 0b00000000});
    struct Case {
        double across;  // device pixels the 9 samples span
        bool smooth, grey;
    };
    const Case cases[] = {{8, true, false}, {8, false, false}, {4, true, true}, {4, false, false}};
    for (const Case& c : cases) {
        Target t(8, 2, 20, false, {1.0});
        t.State().ctm = agg::trans_affine(c.across, 0, 0, 2, 0, 0);
        t.State().fillColor = {0};
        Corvane::Varn::DAL::Rendering::Renderer::RenderOptions options;
        options.smoothImages = c.smooth;
        t.R().DrawImageMask(options, MaskSource::Stencil(ImagePixelFormat(bits, 9, 1, 1, 1), false));
        bool grey = false, painted = false;
        for (unsigned x = 0; x < unsigned(c.across); ++x) {
            grey = grey || (t.At(x, 0) != 0 && t.At(x, 0) != 255);
            painted = painted || t.At(x, 0) != 255;
        }
        EXPECT_TRUE(painted) << c.across;
        EXPECT_EQ(grey, c.grey) << c.across << (c.smooth ? " smooth" : " nearest");
    }
}

class ImageBands : public DalFixture {};

TEST_F(ImageBands, BandsMoveEitherWayAndEndShort)
{
    DAL::Document& doc = Open(BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                        {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}));
    const auto core = doc.GetCore();
    const auto gray = DAL::FindDefaultGrayCS({}, *core);
    // 3 x 10 gray samples, value 10 x row + column.
    std::string rowsData;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 3; ++x) rowsData.push_back(char(10 * y + x));
    ImageCache rows(ImagePixelFormat(rowsData, 3, 10, 1, 8), gray, {}, core->GetColors(), 1, false, 4);
    struct Step {
        std::uint32_t x, y;
        int value;
        std::uint32_t start;
        std::uint64_t conversions;
    };
    const Step steps[] = {
        {0, 0, 0, 0, 1},   {2, 3, 32, 0, 1},  // inside the first band
        {1, 9, 91, 8, 2},                     // the last band: 2 rows
        {0, 4, 40, 4, 3},                     // back by one band
        {2, 0, 2, 0, 4},   {1, 8, 81, 8, 5},  // by several bands each way
    };
    for (const Step& s : steps) {
        EXPECT_EQ(rows.At(s.x, s.y)[0], s.value) << s.x << "," << s.y;
        EXPECT_EQ(rows.BandStart(), s.start) << s.x << "," << s.y;
        EXPECT_EQ(rows.Conversions(), s.conversions) << s.x << "," << s.y;
    }

    // Column bands of a 1-bit image, the band starting at bit 1; the data
    // stop after the first row, the rest reads as 0.
    const std::string bits = Bytes({0b01011010, 0b11000000});
    ImageCache columns(ImagePixelFormat(bits, 10, 3, 1, 1), gray, {}, core->GetColors(), 1, true, 1);
    const int first[] = {0, 255, 0, 255, 255, 0, 255, 0, 255, 255};
    for (std::uint32_t x : {1u, 9u, 0u, 3u, 8u}) {
        EXPECT_EQ(columns.At(x, 0)[0], first[x]) << x;
        EXPECT_EQ(columns.BandStart(), x);
        EXPECT_EQ(columns.At(x, 2)[0], 0) << x;
    }
    EXPECT_EQ(columns.Conversions(), 5u);
}

// A sampler whose window straddles a band boundary reads both bands over
// and over: the two bands held answer it after one conversion each, and the
// short last band of columns steps from row to row like a full one.
TEST_F(ImageBands, BothSidesOfABoundaryAreHeldAtOnce)
{
    DAL::Document& doc = Open(BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                        {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}));
    const auto core = doc.GetCore();
    const auto gray = DAL::FindDefaultGrayCS({}, *core);
    // 10 x 10 gray samples, value 10 x row + column.
    std::string samples;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) samples.push_back(char(10 * y + x));
    for (const bool columnBands : {false, true}) {
        ImageCache cache(ImagePixelFormat(samples, 10, 10, 1, 8), gray, {}, core->GetColors(), 1, columnBands, 4);
        // Pairs across the boundaries 3|4 and 7|8 (the last band: 2 long).
        const std::pair<std::uint32_t, std::uint32_t> pairs[] = {{3, 4}, {7, 8}, {9, 6}};
        std::uint64_t before = 0;
        for (const auto& [a, b] : pairs) {
            for (int round = 0; round < 50; ++round)
                for (const std::uint32_t along : {a, b})
                    for (std::uint32_t across : {0u, 5u, 9u}) {
                        const std::uint32_t x = columnBands ? along : across, y = columnBands ? across : along;
                        ASSERT_EQ(cache.At(x, y)[0], 10 * y + x) << columnBands << " " << x << "," << y;
                    }
            EXPECT_LE(cache.Conversions() - before, 2u) << columnBands << " " << a << "|" << b;
            before = cache.Conversions();
        }
        EXPECT_EQ(cache.Conversions(), 3u);
        if (columnBands) {
            // Columns 9 (short band) and 6 held together, stepped by one pitch.
            const std::uint8_t* nine = cache.Column(9);
            const std::uint8_t* six = cache.Column(6);
            ASSERT_TRUE(cache.Holds(9) && cache.Holds(6));
            for (std::uint32_t y = 0; y < 10; ++y) {
                EXPECT_EQ(nine[y * cache.ColumnPitch()], 10 * y + 9) << y;
                EXPECT_EQ(six[y * cache.ColumnPitch()], 10 * y + 6) << y;
            }
        } else {
            const std::uint8_t* three = cache.Row(3);
            const std::uint8_t* four = cache.Row(4);
            ASSERT_TRUE(cache.Holds(3) && cache.Holds(4));
            for (std::uint32_t x = 0; x < 10; ++x) {
                EXPECT_EQ(three[x], 30 + x);
                EXPECT_EQ(four[x], 40 + x);
            }
        }
    }
}

// ---- drawing through pages

std::string Image(const std::string& dict, const std::string& data)
{
    return StreamObject(data, " /Type /XObject /Subtype /Image " + dict);
}

// A page of 100 x 100 with its content and objects from 10 on; /Im0 is 10,
// /Im1 11, /Fm0 12, /Fm1 13 when present.
std::string Page(const std::string& content, const std::map<std::uint64_t, std::string>& objects)
{
    std::string xobjects;
    const char* names[] = {"/Im0", "/Im1", "/Fm0", "/Fm1"};
    for (std::uint64_t n = 10; n < 14; ++n)
        if (objects.count(n)) xobjects += std::string(names[n - 10]) + " " + std::to_string(n) + " 0 R ";
    std::map<std::uint64_t, std::string> all = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << " +
                xobjects + ">> >> >>"},
        {4, StreamObject(content)}};
    for (const auto& [n, body] : objects) all[n] = body;
    return BuildPdf(all);
}

using Drawn = Corvane::Varn::DAL::Rendering::Test::DrawnPage;
using Corvane::Varn::DAL::Rendering::Test::DrawPage;


class ImageDraw : public DalFixture {};

TEST_F(ImageDraw, SamplesAndMasksLandWhereTheyShould)
{
    const std::string quad = Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0});  // red green / blue black
    const std::string rgb2x2 = "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    struct Case {
        const char* what;
        std::string content;
        std::map<std::uint64_t, std::string> objects;
        std::vector<std::pair<std::pair<unsigned, unsigned>, std::vector<int>>> probes;
        std::size_t warnings = 0;
    };
    const std::string full = "q 100 0 0 100 0 0 cm /Im0 Do Q";
    const Case cases[] = {
        {"first row on top", full, {{10, Image(rgb2x2, quad)}},
         {{{25, 75}, kRed}, {{75, 75}, kGreen}, {{25, 25}, kBlue}, {{75, 25}, kBlack}}},
        {"gray Decode [1 0]", full, {{10, Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                               "/Decode [1 0]", Bytes({255}))}},
         {{{50, 50}, kBlack}}},
        {"stencil, 0 paints", "0 0 1 rg " + full,
         {{10, Image("/Width 2 /Height 1 /ImageMask true", Bytes({0b01000000}))}}, {{{25, 50}, kBlue}, {{75, 50}, kWhite}}},
        {"stencil, Decode [1 0]", "0 0 1 rg " + full,
         {{10, Image("/Width 2 /Height 1 /ImageMask true /Decode [1 0]", Bytes({0b01000000}))}},
         {{{25, 50}, kWhite}, {{75, 50}, kBlue}}},
        // A stencil's Decode other than [0 1] or [1 0] draws nothing, with a warning.
        {"stencil, Decode [0 0]", "0 0 1 rg " + full,
         {{10, Image("/Width 2 /Height 1 /ImageMask true /Decode [0 0]", Bytes({0b01000000}))}},
         {{{25, 50}, kWhite}, {{75, 50}, kWhite}}, 1},
        {"stencil, Decode [1 1]", "0 0 1 rg " + full,
         {{10, Image("/Width 2 /Height 1 /ImageMask true /Decode [1 1]", Bytes({0b01000000}))}},
         {{{25, 50}, kWhite}, {{75, 50}, kWhite}}, 1},
        {"inline stencil", "0 1 0 rg q 100 0 0 100 0 0 cm BI /W 2 /H 1 /IM true ID \x80 EI Q", {},
         {{{25, 50}, kWhite}, {{75, 50}, kGreen}}},
        {"inline RGB", "q 100 0 0 100 0 0 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID FF000000FF000000FF000000> EI Q",
         {}, {{{25, 75}, kRed}, {{75, 25}, kBlack}}},
        {"colour key", full, {{10, Image(rgb2x2 + " /Mask [0 10 250 255 0 10]", quad)}},
         {{{25, 75}, kRed}, {{75, 75}, kWhite}, {{25, 25}, kBlue}}},
        {"stencil Mask", full, {{10, Image(rgb2x2 + " /Mask 11 0 R", quad)},
                                {11, Image("/Width 1 /Height 2 /ImageMask true", Bytes({0x00, 0x80}))}},
         {{{25, 75}, kRed}, {{75, 75}, kGreen}, {{25, 25}, kWhite}, {{75, 25}, kWhite}}},
        // A Mask's Decode other than [0 1] or [1 0] loses the image, with a warning.
        {"stencil Mask, Decode [0 0]", full,
         {{10, Image(rgb2x2 + " /Mask 11 0 R", quad)},
          {11, Image("/Width 1 /Height 2 /ImageMask true /Decode [0 0]", Bytes({0x00, 0x80}))}},
         {{{25, 75}, kWhite}, {{25, 25}, kWhite}}, 1},
        {"SMask of another size", full, {{10, Image(rgb2x2 + " /SMask 11 0 R", quad)},
                                         {11, Image("/Width 1 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                                    Bytes({0, 255}))}},
         {{{25, 75}, kWhite}, {{75, 75}, kWhite}, {{25, 25}, kBlue}}},
        {"2-bit SMask, Decode [1 0]", full,
         {{10, Image(rgb2x2 + " /SMask 11 0 R", quad)},
          {11, Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2 /Decode [1 0]",
                     Bytes({0b00110000}))}},
         {{{25, 75}, kRed}, {{75, 75}, kWhite}}},
        {"short data read as 0", full, {{10, Image(rgb2x2, Bytes({255, 0, 0}))}},
         {{{25, 75}, kRed}, {{75, 75}, kBlack}, {{25, 25}, kBlack}}, 1},
        // Mask rows of ceil(10 / 8) bytes: the six padding bits of each row
        // are skipped (set in the painting row, clear in the masked one).
        {"10 x 2 Mask", full,
         {{10, Image("/Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 11 0 R",
                     std::string(20, '\0'))},
          {11, Image("/Width 10 /Height 2 /ImageMask true", Bytes({0xff, 0xc0, 0x00, 0x3f}))}},
         {{{5, 75}, kWhite}, {{95, 75}, kWhite}, {{5, 25}, kBlack}, {{95, 25}, kBlack}}},
        {"PostScript XObject", "q 100 0 0 100 0 0 cm /Im1 Do Q",
         {{11, StreamObject("0 0 moveto", " /Type /XObject /Subtype /PS")}}, {{{50, 50}, kWhite}}},
        {"width 0", full, {{10, Image("/Width 0 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", "")}},
         {{{50, 50}, kWhite}}},
        // Inside a text object images are drawn as anywhere, as other readers
        // draw them.
        {"inside BT", "BT " + full + " ET", {{10, Image(rgb2x2, quad)}}, {{{25, 75}, kRed}, {{25, 25}, kBlue}}},
        {"inline inside BT",
         "BT q 100 0 0 100 0 0 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID FF000000FF000000FF000000> EI Q ET", {},
         {{{25, 75}, kRed}, {{75, 25}, kBlack}}},
        {"unknown name inside BT", "BT /Nope Do ET", {}, {{{50, 50}, kWhite}}, 1},
        {"unknown name", "/Nope Do", {}, {{{50, 50}, kWhite}}, 1},
        {"half alpha", "/GS0 gs " + full, {{10, Image(rgb2x2, quad)}}, {{{25, 75}, {255, 127, 127}}}},
        {"clipped", "0 0 50 100 re W n " + full, {{10, Image(rgb2x2, quad)}},
         {{{25, 75}, kRed}, {{75, 75}, kWhite}}},
    };
    for (const Case& c : cases) {
        std::string pdf = Page(c.content, c.objects);
        if (c.content.rfind("/GS0", 0) == 0) {
            std::map<std::uint64_t, std::string> objects = c.objects;
            objects[20] = "<< /ca 0.5 >>";
            pdf = BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources "
                                "<< /XObject << /Im0 10 0 R >> /ExtGState << /GS0 20 0 R >> >> >>"},
                            {4, StreamObject(c.content)},
                            {10, objects[10]},
                            {20, objects[20]}});
        }
        DAL::Document& doc = Open(pdf);
        const Drawn d = DrawPage(doc);
        for (const auto& [at, colour] : c.probes)
            EXPECT_EQ(d.At(at.first, at.second), colour) << c.what << " at " << at.first << "," << at.second;
        EXPECT_EQ(d.warnings.count, c.warnings) << c.what;
    }
}

// With image smoothing off, a plain image shrunk to one device pixel is
// sampled nearest, while a soft-masked one is still averaged.
TEST_F(ImageDraw, SoftMaskedImagesAverageWhateverTheSmoothingOption)
{
    const std::string redBlue = Bytes({255, 0, 0, 0, 0, 255});
    const std::string rgb2x1 = "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    for (const bool masked : {false, true}) {
        std::map<std::uint64_t, std::string> objects = {{10, Image(rgb2x1 + (masked ? " /SMask 11 0 R" : ""), redBlue)}};
        if (masked) objects[11] = Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({255, 255}));
        DAL::Document& doc = Open(Page("q 1 0 0 1 10 10 cm /Im0 Do Q", objects));
        std::vector<unsigned char> pixels(100 * 100 * 3, 255);
        auto page = doc.GetPage(1);
        const DAL::PageRect box = page->GetCropBox();
        Renderer::RenderOptions options;
        options.smoothImages = false;
        page->Render(pixels.data(), 100, 100, 3, {}, false, -300, box, box, DAL::PageRotation(0, true), 2, &options,
                     0, nullptr, nullptr);
        const std::size_t i = (std::size_t(99 - 10) * 100 + 10) * 3;
        const int r = pixels[i], b = pixels[i + 2];
        if (masked) {
            EXPECT_NEAR(r, 128, 3);
            EXPECT_NEAR(b, 128, 3);
        } else {
            EXPECT_TRUE((r == 255 && b == 0) || (r == 0 && b == 255)) << r << " " << b;
        }
    }
}

// A JPEG 2000 image with SMaskInData takes the codestream's opacity as its
// soft mask, and the colour space the codestream gives (the dictionary has
// none): over white, each pixel is its colour weighed by its opacity, as the
// decoded samples of MuPDF give them. 2 divides premultiplied colours back
// out; 0 (with a colour space given) draws the colours opaque. The same
// holds where JPXDecode is the last filter of a chain, the file's chains of
// SMaskInData 1 drawn as mutool draws them. Without SMaskInData the
// opacity channel is ignored, a colour space given or not (MuPDF draws it
// there too; the file format says to ignore it).
TEST_F(ImageDraw, JpxOpacityInTheCodestreamIsItsSoftMask)
{
    const auto read = [](const std::string& name) {
        std::ifstream in(std::string(TAVRO_TEST_DATA) + "/filters/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string jp2 = read("jpx-rgba.jp2"), rgba = read("jpx-rgba.ref.rgba");
    if (jp2.empty() || rgba.size() != 37u * 23u * 4u) GTEST_SKIP() << "no jpx-rgba fixtures";
    std::string flated = jp2;
    Varn::COS::Filter::FlateEncode(flated);
    std::string hexFlated = flated;
    Varn::COS::Filter::ASCIIHexEncode(hexFlated);
    const auto page = [&](const std::string& keys, const std::string& data) {
        return BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 37 23] /Contents 4 0 R "
                             "/Resources << /XObject << /Im0 10 0 R >> >> >>"},
                         {4, StreamObject("q 37 0 0 23 0 0 cm /Im0 Do Q")},
                         {10, Image("/Width 37 /Height 23 " + keys, data)}});
    };
    struct Case {
        std::string keys;
        const std::string& data;
        int inData;
    };
    const Case cases[] = {
        {"/Filter /JPXDecode /SMaskInData 1", jp2, 1},
        {"/Filter /JPXDecode /SMaskInData 2", jp2, 2},
        {"/Filter /JPXDecode /ColorSpace /DeviceRGB /BitsPerComponent 8", jp2, 0},
        {"/Filter [/FlateDecode /JPXDecode] /SMaskInData 1", flated, 1},
        {"/Filter [/FlateDecode /JPXDecode] /DecodeParms [null null] /SMaskInData 2", flated, 2},
        {"/Filter [/ASCIIHexDecode /FlateDecode /JPXDecode] /SMaskInData 1", hexFlated, 1},
        {"/Filter [/FlateDecode /JPXDecode] /SMaskInData 0", flated, 0},
        {"/Filter /JPXDecode", jp2, 0},
        {"/Filter [/FlateDecode /JPXDecode]", flated, 0},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(page(c.keys, c.data));
        const auto d = DrawPage(doc, 37, 23);
        int worst = 0;
        for (unsigned y = 0; y < 23; ++y)
            for (unsigned x = 0; x < 37; ++x) {
                const std::size_t i = (std::size_t(y) * 37 + x) * 4;
                const double a = c.inData ? static_cast<unsigned char>(rgba[i + 3]) / 255.0 : 1;
                const std::vector<int> got = d.At(x, 22 - y);
                for (int k = 0; k < 3; ++k) {
                    double v = static_cast<unsigned char>(rgba[i + std::size_t(k)]);
                    if (c.inData == 2 && a > 0 && a < 1) v = std::min(255.0, v / a);
                    const double want = v * a + 255 * (1 - a);
                    worst = std::max(worst, int(std::lround(std::fabs(got[std::size_t(k)] - want))));
                }
            }
        EXPECT_LE(worst, 4) << c.keys;
        EXPECT_EQ(d.warnings.count, 0u) << c.keys;
        // MuPDF draws the same file alike where it reads the keys as we do
        // (it takes the opacity also without SMaskInData, and does not
        // divide premultiplied colours out).
        if (c.inData != 1 || !Tavro::Test::HaveTool("mutool")) continue;
        const std::string theirs = ImageCodecTest::Render("mutool", page(c.keys, c.data));
        ASSERT_EQ(theirs.size(), 37u * 23u * 3u) << c.keys;
        int apart = 0;
        for (unsigned y = 0; y < 23; ++y)
            for (unsigned x = 0; x < 37; ++x)
                for (unsigned k = 0; k < 3; ++k)
                    apart = std::max(apart, std::abs(d.At(x, 22 - y)[k] -
                                                     int(static_cast<unsigned char>(theirs[(y * 37 + x) * 3 + k]))));
        EXPECT_LE(apart, 4) << c.keys << " against mutool";
    }
}

// A damaged chain before JPXDecode (parameters that do not match the
// filters, data that is no Flate stream) loses the image with a warning,
// never the page.
TEST_F(ImageDraw, DamagedChainBeforeJpxLosesOnlyTheImage)
{
    const std::string cases[] = {
        "/Filter [/FlateDecode /JPXDecode] /DecodeParms [null] /SMaskInData 1",
        "/Filter [/FlateDecode /JPXDecode] /DecodeParms << /Predictor 1 >> /SMaskInData 1",
        "/Filter [/FlateDecode /JPXDecode] /SMaskInData 1",
    };
    for (const std::string& keys : cases) {
        DAL::Document& doc = Open(BuildPdf(
            {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 20] /Contents 4 0 R "
                 "/Resources << /XObject << /Im0 10 0 R >> >> >>"},
             {4, StreamObject("1 0 0 rg 0 0 20 20 re f q 20 0 0 20 20 0 cm /Im0 Do Q")},
             {10, Image("/Width 37 /Height 23 " + keys, "not a flate stream")}}));
        const auto d = DrawPage(doc, 40, 20);
        EXPECT_EQ(d.At(5, 10), kRed) << keys;
        EXPECT_EQ(d.At(30, 10), kWhite) << keys;
        EXPECT_GE(d.warnings.count, 1u) << keys;
    }
}

TEST_F(ImageDraw, ReducedImageKeepsItsAverage)
{
    // 400 x 400 checkerboard of 1-pixel cells drawn into 20 x 20 pixels:
    // reduced and averaged, mid gray everywhere.
    std::string data;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) data.push_back(char(((x + y) % 2) ? 255 : 0));
    // The reference: one sample of 127 drawn as it is.
    DAL::Document& doc = Open(Page("q 20 0 0 20 40 40 cm /Im0 Do Q q 10 0 0 10 80 80 cm /Im1 Do Q",
                                   {{10, Image("/Width 400 /Height 400 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                               data)},
                                    {11, Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                               Bytes({127}))}}));
    const Drawn d = DrawPage(doc);
    const int mid = d.At(85, 85)[0];
    for (unsigned x : {41u, 50u, 58u}) EXPECT_NEAR(d.At(x, 50)[0], mid, 3) << x;
    EXPECT_EQ(d.At(30, 50), kWhite);
}

// A picture repeated small across a page (a logo, a row of tiles) is
// averaged into blocks once for all its drawings at one size: the drawings
// after the first take the first one's reduced pixels, and draw exactly as
// the picture drawn alone there does. Another size is reduced anew.
TEST_F(ImageDraw, ImageRepeatedSmallIsReducedOncePerSize)
{
    std::string data;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x) data.push_back(char((x / 60 + y / 60) % 2 ? 230 : 20));
    const std::string image = Image("/Width 240 /Height 240 /ColorSpace /DeviceGray /BitsPerComponent 8", data);
    const struct {
        const char* content;
        std::uint64_t reductions;
    } cases[] = {
        {"q 12 0 0 12 10 10 cm /Im0 Do Q q 12 0 0 12 30 10 cm /Im0 Do Q q 12 0 0 12 50 10 cm /Im0 Do Q "
         "q 24 0 0 24 10 50 cm /Im0 Do Q q 12 0 0 12 70 10 cm /Im0 Do Q",
         3},
        {"q 12 0 0 12 50 10 cm /Im0 Do Q q 12 0 0 12 70 10 cm /Im0 Do Q", 1},
    };
    std::vector<std::vector<unsigned char>> drawn;
    for (const auto& c : cases) {
        DAL::Document& doc = Open(Page(c.content, {{10, image}}));
        std::vector<unsigned char> pixels(100 * 100 * 3);
        const double area[4] = {0, 0, 100, 100};
        Renderer renderer(pixels.data(), 100, 100, 3, {}, false, 0, area);
        const Renderer::RenderOptions options;
        auto page = doc.GetPage(1);
        auto core = page->GetCore();
        DAL::Core::AutoContentRelease guard(core);
        auto content = core->GetContent(page->GetHandle());
        renderer.Render(core, {0, 0, 100, 100}, 0, 2, content->GetOperators(), content->GetResources(), &options,
                        nullptr, nullptr);
        EXPECT_EQ(renderer.ImageReductions(), c.reductions) << c.content;
        drawn.push_back(std::move(pixels));
    }
    // The drawings at 50 and 70 of the first page are the second page's;
    // the picture shows both its grays there.
    std::size_t differing = 0, dark = 0, light = 0;
    for (std::size_t y = 100 - 22; y < 100 - 10; ++y)
        for (std::size_t x = 50; x < 82; ++x)
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t i = (y * 100 + x) * 3 + k;
                differing += drawn[0][i] != drawn[1][i];
                dark += drawn[1][i] < 60, light += drawn[1][i] > 190;
            }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(dark, 0u);
    EXPECT_GT(light, 0u);
}

// A reduced image whose last block is a part one (399 samples in blocks of
// 14) keeps its samples where they are: the edge at sample 380 of 399 stays
// at 19.05 of the 20 pixels it is drawn in, across and down, and pixel 18
// is black, where stretching the blocks over the image moved the edge
// a third of a pixel in.
TEST_F(ImageDraw, ReducedImageWithAPartBlockKeepsItsEdges)
{
    for (const bool across : {true, false}) {
        std::string data;
        for (int y = 0; y < 399; ++y)
            for (int x = 0; x < 399; ++x) data.push_back(char((across ? x : y) < 380 ? 0 : 255));
        DAL::Document& doc = Open(Page(
            "q 20 0 0 20 40 40 cm /Im0 Do Q",
            {{10, Image("/Width 399 /Height 399 /ColorSpace /DeviceGray /BitsPerComponent 8", data)}}));
        const Drawn d = DrawPage(doc);
        // Rows count from the image's top (y 60), pixels from the page's foot.
        const auto at = [&](unsigned k) { return across ? d.At(40 + k, 50)[0] : d.At(50, 59 - k)[0]; };
        EXPECT_LE(at(17), 4) << across;
        EXPECT_LE(at(18), 8) << across;
        EXPECT_GE(at(19), 200) << across;
    }
}

// An indexed image drawn far smaller than its samples averages the colours
// of its palette, as a direct image does: one red column in five over black
// reads as a fifth red, never as whole red or black blocks.
TEST_F(ImageDraw, ReducedIndexedImageAveragesItsPalette)
{
    struct Case {
        const char* what;
        int bits;
        std::string decode;
        std::string space;
        std::vector<int> expected;
    } cases[] = {
        {"8-bit indices", 8, "", "[/Indexed /DeviceRGB 1 <000000ff0000>]", {51, 0, 0}},
        {"4-bit indices", 4, "", "[/Indexed /DeviceRGB 1 <000000ff0000>]", {51, 0, 0}},
        {"1-bit indices swapped by Decode", 1, "/Decode [1 0]", "[/Indexed /DeviceRGB 1 <000000ff0000>]", {204, 0, 0}},
        {"gray palette", 8, "", "[/Indexed /DeviceGray 1 <00ff>]", {51, 51, 51}},
    };
    for (const Case& c : cases) {
        // 400 x 400 samples, index 1 in every fifth column, drawn 20 x 20.
        std::string data;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; x += 8 / c.bits) {
                int byte = 0;
                for (int k = 0; k < 8 / c.bits; ++k) byte = (byte << c.bits) | ((x + k) % 5 == 0 ? 1 : 0);
                data.push_back(char(byte));
            }
        DAL::Document& doc =
            Open(Page("q 20 0 0 20 40 40 cm /Im0 Do Q",
                      {{10, Image("/Width 400 /Height 400 /BitsPerComponent " + std::to_string(c.bits) +
                                      " /ColorSpace " + c.space + " " + c.decode,
                                  data)}}));
        const Drawn d = DrawPage(doc);
        for (unsigned x : {42u, 50u, 57u}) {
            const std::vector<int> got = d.At(x, 50);
            for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.expected[k], 4) << c.what << " at " << x;
        }
    }
}

// So does an indexed image whose colours at full size would pass the buffer
// limit (10000 x 9000 samples in RGB): the colours are taken a band at a
// time, so its size gives no reason to average the indices instead.
TEST_F(ImageDraw, HugeIndexedImageStillAveragesItsPalette)
{
    const std::uint32_t w = 10000, h = 9000;
    std::string row;
    for (std::uint32_t x = 0; x < w; x += 8) {
        int byte = 0;
        for (std::uint32_t k = 0; k < 8; ++k) byte = (byte << 1) | ((x + k) % 5 == 0 ? 1 : 0);
        row.push_back(char(byte));
    }
    std::string data;
    data.reserve(row.size() * h);
    for (std::uint32_t y = 0; y < h; ++y) data += row;
    DAL::Document& doc = Open(Page("q 20 0 0 20 40 40 cm /Im0 Do Q",
                                   {{10, Image("/Width 10000 /Height 9000 /BitsPerComponent 1 "
                                               "/ColorSpace [/Indexed /DeviceRGB 1 <000000ff0000>]",
                                               data)}}));
    const Drawn d = DrawPage(doc);
    for (unsigned x : {42u, 50u, 57u}) {
        const std::vector<int> got = d.At(x, 50);
        EXPECT_NEAR(got[0], 51, 4) << x;
        EXPECT_NEAR(got[1], 0, 4) << x;
        EXPECT_NEAR(got[2], 0, 4) << x;
    }
}

// An indexed image reduced a band of block rows at a time draws exactly as
// the same picture given in its palette's colours: tall enough for several
// bands, with a last block row cut short, rows and columns of their own.
TEST_F(ImageDraw, IndexedImageReducedInBandsDrawsAsItsColours)
{
    const std::uint32_t w = 1200, h = 4001;
    const unsigned char palette[2][3] = {{0x20, 0x40, 0xc0}, {0xf0, 0xa0, 0x10}};
    std::string indices, colours;
    indices.reserve(std::size_t(w / 8) * h);
    colours.reserve(std::size_t(w) * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; x += 8) {
            int byte = 0;
            for (std::uint32_t k = 0; k < 8; ++k) {
                const int bit = ((x + k) % 7 == 0 || (y * 3 + x + k) % 11 == 0 || y % 13 == 0) ? 1 : 0;
                byte = (byte << 1) | bit;
                colours.append(reinterpret_cast<const char*>(palette[bit]), 3);
            }
            indices.push_back(char(byte));
        }
    const std::string size = "/Width " + std::to_string(w) + " /Height " + std::to_string(h);
    DAL::Document& doc = Open(
        Page("q 30 0 0 97 5 1 cm /Im0 Do Q q 30 0 0 97 55 1 cm /Im1 Do Q",
             {{10, Image(size + " /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 1 <2040c0f0a010>]", indices)},
              {11, Image(size + " /BitsPerComponent 8 /ColorSpace /DeviceRGB", colours)}}));
    const Drawn d = DrawPage(doc);
    EXPECT_EQ(d.warnings.count, 0u);
    for (unsigned y = 0; y < 100; ++y)
        for (unsigned x = 0; x < 40; ++x) ASSERT_EQ(d.At(x, y), d.At(x + 50, y)) << x << ", " << y;
    EXPECT_NE(d.At(20, 50), kWhite);
}

// An image turned by a quarter (a page shown turned) finds its samples'
// columns by device rows and their rows by device columns: each quadrant
// lands where the turn puts it, reduced along one axis and enlarged along
// the other, plain, through a soft mask and as a stencil.
TEST_F(ImageDraw, QuarterTurnedImageKeepsItsQuadrants)
{
    const std::uint32_t w = 40, h = 20;
    std::string rgb, alpha, stencil;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            const std::vector<int>& c = bottom ? (right ? kBlack : kBlue) : (right ? kGreen : kRed);
            for (int v : c) rgb.push_back(char(v));
            alpha.push_back(char(right ? 255 : 0));
        }
        for (std::uint32_t x = 0; x < w; x += 8) {
            int byte = 0;
            for (std::uint32_t k = 0; k < 8; ++k) byte = (byte << 1) | (x + k < w / 2 ? 1 : 0);  // the right half paints
            stencil.push_back(char(byte));
        }
    }
    const std::string size = "/Width 40 /Height 20";
    // The unit square to x = 90 - 80 v, y = 10 + 30 u: the image's top row
    // at the left, its first column at the bottom.
    const std::string turned = "q 0 30 -80 0 90 10 cm /Im0 Do Q";
    const struct {
        const char* what;
        std::string content;
        std::map<std::uint64_t, std::string> objects;
        std::vector<int> topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"plain", turned, {{10, Image(size + " /BitsPerComponent 8 /ColorSpace /DeviceRGB", rgb)}},
         kRed, kGreen, kBlue, kBlack},
        {"soft mask", turned,
         {{10, Image(size + " /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 11 0 R", rgb)},
          {11, Image(size + " /BitsPerComponent 8 /ColorSpace /DeviceGray", alpha)}},
         kWhite, kGreen, kWhite, kBlack},
        {"stencil", "0 0 1 rg " + turned, {{10, Image(size + " /ImageMask true", stencil)}},
         kWhite, kBlue, kWhite, kBlue},
    };
    for (const auto& c : cases) {
        const Drawn d = DrawPage(Open(Page(c.content, c.objects)));
        EXPECT_EQ(d.At(30, 17), c.topLeft) << c.what;
        EXPECT_EQ(d.At(30, 32), c.topRight) << c.what;
        EXPECT_EQ(d.At(70, 17), c.bottomLeft) << c.what;
        EXPECT_EQ(d.At(70, 32), c.bottomRight) << c.what;
        EXPECT_EQ(d.At(50, 60), kWhite) << c.what;
    }
}

TEST_F(ImageDraw, UprightImagesCoverTheWholePixelsTheyCut)
{
    // A red sample over 10.25 .. 60.75 paints pixels 10 to 60 whole; one
    // whose edges lie within a hundredth of a pixel line stays inside them;
    // a turned one keeps its edges as drawn.
    const std::string red = Image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", Bytes({255, 0, 0}));
    const std::string stencil = Image("/Width 1 /Height 1 /ImageMask true", Bytes({0}));
    struct Case {
        const char* what;
        std::string content, image;
        std::vector<std::pair<std::pair<unsigned, unsigned>, std::vector<int>>> probes;
    };
    const Case cases[] = {
        {"cut edges", "q 50.5 0 0 50.5 10.25 10.25 cm /Im0 Do Q", red,
         {{{10, 30}, kRed}, {{60, 30}, kRed}, {{61, 30}, kWhite}, {{30, 10}, kRed}, {{30, 60}, kRed}, {{30, 61}, kWhite}}},
        {"flipped", "q 50.5 0 0 -50.5 10.25 60.75 cm /Im0 Do Q", red, {{{10, 10}, kRed}, {{60, 60}, kRed}, {{61, 61}, kWhite}}},
        {"on the lines", "q 50 0 0 50 10.005 9.995 cm /Im0 Do Q", red,
         {{{10, 10}, kRed}, {{59, 59}, kRed}, {{60, 30}, kWhite}, {{30, 60}, kWhite}, {{9, 30}, kWhite}}},
        {"stencil", "0 0 1 rg q 50.5 0 0 50.5 10.25 10.25 cm /Im0 Do Q", stencil,
         {{{10, 30}, kBlue}, {{60, 30}, kBlue}, {{61, 30}, kWhite}}},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(Page(c.content, {{10, c.image}}));
        const Drawn d = DrawPage(doc);
        for (const auto& [at, colour] : c.probes)
            EXPECT_EQ(d.At(at.first, at.second), colour) << c.what << " at " << at.first << "," << at.second;
    }
    // Turned a little: the edge pixels are blends, neither red nor white.
    DAL::Document& doc = Open(Page("q 50 1 -1 50 10.5 10.5 cm /Im0 Do Q", {{10, red}}));
    const Drawn d = DrawPage(doc);
    bool blended = false;
    for (unsigned y = 15; y < 55; ++y) {
        const std::vector<int> p = d.At(10, y);
        blended = blended || (p != kRed && p != kWhite);
    }
    EXPECT_TRUE(blended);
}

TEST_F(ImageDraw, LargeStencilDrawnSmallCoversByItsBits)
{
    // 600 x 60 bits of stripes, three set and three clear, drawn into
    // 100 x 10 pixels: each pixel's 6 x 6 samples are half set, so half
    // covered. Rows past the data read as clear bits.
    std::string bits;
    for (int y = 0; y < 60; ++y) {
        std::string row(75, '\0');
        for (int x = 0; x < 600; ++x)
            if (x % 6 < 3) row[std::size_t(x / 8)] = char(row[std::size_t(x / 8)] | (0x80 >> (x % 8)));
        bits += row;
    }
    const std::string half = bits.substr(0, 30 * 75);
    struct Case {
        const char* what;
        std::string decode, data;
        int top, bottom;  // the blue channel's complement at the upper and lower half
    };
    const Case cases[] = {
        {"whole, 0 paints", "", bits, 127, 127},
        {"half the rows, 0 paints", "", half, 127, 255},
        {"half the rows, 1 paints", "/Decode [1 0]", half, 128, 0},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(Page("1 1 0 rg q 100 0 0 10 0 45 cm /Im0 Do Q",
                                       {{10, Image("/Width 600 /Height 60 /ImageMask true " + c.decode, c.data)}}));
        const Drawn d = DrawPage(doc);
        for (unsigned x : {3u, 50u, 96u}) {
            EXPECT_NEAR(255 - d.At(x, 53)[2], c.top, 1) << c.what << " at " << x;
            EXPECT_NEAR(255 - d.At(x, 47)[2], c.bottom, 1) << c.what << " at " << x;
        }
        EXPECT_EQ(d.At(50, 30), kWhite) << c.what;
    }
}

// Smooth 8-bit samples of n components that a JPEG keeps well.
std::string Waves(int w, int h, int n)
{
    std::string s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c) s.push_back(char(40 + x * 100 / w + y * 50 / h + c * 20));
    return s;
}

// A JPEG (made here) drawn far smaller than its samples, beside its own
// full decode given as plain samples, in the same place of the other half
// of the page: the two halves agree within a few levels; where exact
// samples decide (a colour key) they agree exactly.
TEST_F(ImageDraw, SmallJpegDrawsLikeItsFullSamples)
{
    const int w = 203, h = 131;
    struct Case {
        const char* what;
        const char* space;
        int n;
        std::string keys;
        int tolerance;
    };
    const Case cases[] = {
        {"gray", "DeviceGray", 1, "", 4},
        {"RGB", "DeviceRGB", 3, "", 4},
        {"CMYK", "DeviceCMYK", 4, "", 6},
        {"RGB, Decode", "DeviceRGB", 3, "/Decode [1 0 1 0 0 1]", 4},
        {"RGB, SMask", "DeviceRGB", 3, "/SMask 20 0 R", 4},
        {"RGB, colour key", "DeviceRGB", 3, "/Mask [0 90 0 255 0 255]", 0},
    };
    std::string mask;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 7; ++x) mask.push_back(char((x + y) % 3 ? 255 : 60));
    for (const Case& c : cases) {
        std::string jpeg = Waves(w, h, c.n);
        Corvane::Varn::COS::Filter::DCTEncode(jpeg, w, h, 8, c.space, 90);
        std::string samples = jpeg;
        const auto stream = Corvane::Varn::COS::NewObject();
        stream->MakeStream("");
        stream->GetDictionary().Set("Width", Corvane::Varn::COS::NewObject(std::int64_t{w}));
        stream->GetDictionary().Set("Height", Corvane::Varn::COS::NewObject(std::int64_t{h}));
        stream->GetDictionary().Set("BitsPerComponent", Corvane::Varn::COS::NewObject(std::int64_t{8}));
        Corvane::Varn::COS::Filter::DCTDecode({}, samples, *stream, {});
        const std::string dict = "/Width " + std::to_string(w) + " /Height " + std::to_string(h) + " /ColorSpace /" +
                                 c.space + " /BitsPerComponent 8 " + c.keys;
        DAL::Document& doc = Open(Page("q 40 0 0 26 5 37 cm /Im0 Do Q q 40 0 0 26 55 37 cm /Im1 Do Q",
                                       {{10, Image(dict + " /Filter /DCTDecode", jpeg)},
                                        {11, Image(dict, samples)},
                                        {20, Image("/Width 7 /Height 9 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                                   mask)}}));
        const Drawn d = DrawPage(doc);
        EXPECT_EQ(d.warnings.count, 0u) << c.what;
        int worst = 0;
        for (unsigned y = 30; y < 70; ++y)
            for (unsigned x = 0; x < 50; ++x) {
                const std::vector<int> a = d.At(x, y), b = d.At(x + 50, y);
                for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
            }
        EXPECT_LE(worst, c.tolerance) << c.what;
        EXPECT_NE(d.At(25, 50), kWhite) << c.what;
    }
}

// An image whose box misses the clip is not decoded at all: damaged data
// there give no warning, the same image inside the clip one.
TEST_F(ImageDraw, ImageOutsideTheClipIsNotDecoded)
{
    const std::string bad = Image("/Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                  "/Filter /DCTDecode", "not a JPEG at all");
    const struct {
        const char* what;
        std::string content;
        std::size_t warnings;
    } cases[] = {
        {"outside the clip", "0 0 40 40 re W n q 30 0 0 30 60 60 cm /Im0 Do Q", 0},
        {"off the page", "q 30 0 0 30 200 -300 cm /Im0 Do Q", 0},
        {"inside the clip", "0 0 40 40 re W n q 30 0 0 30 5 5 cm /Im0 Do Q", 1},
    };
    for (const auto& c : cases) {
        DAL::Document& doc = Open(Page(c.content, {{10, bad}}));
        EXPECT_EQ(DrawPage(doc).warnings.count, c.warnings) << c.what;
    }
}

// A JPEG whose full decode would not fit the memory allowed, drawn tiny:
// only its reduced samples are made, and it shows its gray; also when its
// data are wrapped in another filter before the DCT.
TEST_F(ImageDraw, HugeJpegDrawnTinyNeedsOnlyItsReducedSamples)
{
    const int side = 6000;
    std::string jpeg(std::size_t(side) * side, char(150));
    Corvane::Varn::COS::Filter::DCTEncode(jpeg, side, side, 8, "DeviceGray", 75);
    std::string wrapped = jpeg;
    Corvane::Varn::COS::Filter::FlateEncode(wrapped);
    const struct {
        const char* filter;
        const std::string& data;
    } cases[] = {{"/DCTDecode", jpeg}, {"[/FlateDecode /DCTDecode]", wrapped}};
    for (const auto& c : cases) {
        DAL::Document& doc =
            Open(Page("q 20 0 0 20 40 40 cm /Im0 Do Q",
                      {{10, Image(std::string("/Width 6000 /Height 6000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                              "/Filter ") + c.filter,
                                  c.data)}}));
        const auto child = Tavro::Test::RunLimited(
            [&] {
                const Drawn d = DrawPage(doc);
                if (d.warnings.count != 0) return 2;
                return std::abs(d.At(50, 50)[0] - 150) <= 2 ? 0 : 3;
            },
            {24ull << 20, 5});
        EXPECT_TRUE(child.exited && child.exitCode == 0) << c.filter << ": " << child.Describe();
    }
}

// A large JPEG cut short and drawn small decodes at a reduced scale as far
// as its data go: its top shows, the rest is padding, one warning, within
// memory and time limits.
TEST_F(ImageDraw, CutShortJpegDrawnSmallShowsItsTop)
{
    const int w = 1601, h = 1203;
    std::string jpeg = Waves(w, h, 3);
    Corvane::Varn::COS::Filter::DCTEncode(jpeg, w, h, 8, "DeviceRGB", 75);
    jpeg.resize(jpeg.size() / 2);
    DAL::Document& doc = Open(Page("q 80 0 0 60 10 20 cm /Im0 Do Q",
                                   {{10, Image("/Width 1601 /Height 1203 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                               "/Filter /DCTDecode",
                                               jpeg)}}));
    const auto child = Tavro::Test::RunLimited(
        [&] {
            const Drawn d = DrawPage(doc);
            if (d.warnings.count != 1) return 2;
            if (d.At(50, 75) == kWhite || d.At(50, 75) == kBlack) return 3;  // the top: decoded
            return d.At(50, 22) == kBlack ? 0 : 4;                           // the bottom: padding
        },
        {300ull << 20, 5});
    EXPECT_TRUE(child.exited && child.exitCode == 0) << child.Describe();
}

// A JPEG 2000 picture drawn far smaller than its samples decodes at a lower
// resolution level: its quarters land where they belong (a reduced grid read
// at the full size would shear them), with or without a colour space in the
// dictionary and behind another filter.
TEST_F(ImageDraw, Jpeg2000DrawnSmallKeepsItsLayout)
{
    auto quarters = [](int w, int h) {
        std::string s;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool top = y < h / 2, left = x < w / 2;
                const std::vector<int>& c = top ? (left ? kRed : kGreen) : (left ? kBlue : kWhite);
                for (const int v : c) s += char(v);
            }
        return s;
    };
    std::string big = quarters(640, 480);
    Corvane::Varn::COS::Filter::JPXEncode(big, 640, 480, 8, "DeviceRGB", 100);
    std::string wrapped = big;
    Corvane::Varn::COS::Filter::FlateEncode(wrapped);
    const struct {
        const char* what;
        std::string dict;
        const std::string& data;
    } cases[] = {
        {"with a space", "/Width 640 /Height 480 /ColorSpace /DeviceRGB /Filter /JPXDecode", big},
        {"without a space", "/Width 640 /Height 480 /Filter /JPXDecode", big},
        {"behind Flate", "/Width 640 /Height 480 /Filter [/FlateDecode /JPXDecode]", wrapped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DAL::Document& doc = Open(Page("q 80 0 0 60 10 20 cm /Im0 Do Q", {{10, Image(c.dict, c.data)}}));
        const Drawn d = DrawPage(doc);
        EXPECT_EQ(d.warnings.count, 0u);
        EXPECT_EQ(d.At(30, 65), kRed);
        EXPECT_EQ(d.At(70, 65), kGreen);
        EXPECT_EQ(d.At(30, 35), kBlue);
        EXPECT_EQ(d.At(70, 35), kWhite);
        EXPECT_EQ(d.At(5, 50), kWhite);  // the page outside the picture
        EXPECT_EQ(d.At(50, 85), kWhite);
    }
}

// A JPEG 2000 codestream with fewer resolution levels than its drawing
// allows decodes at the lowest level it has, not at its full size: a
// picture of 128 x 96 samples and one level, drawn 16 x 12 pixels, makes
// 64 x 48 samples (the full size would be 36,864 bytes), and its quarters
// land where they belong; also behind another filter.
TEST_F(ImageDraw, Jpeg2000WithFewLevelsDecodesAtItsLowestLevel)
{
    std::ifstream in(std::string(TAVRO_TEST_DATA) + "/filters/jpx-one-level.jp2", std::ios::binary);
    const std::string jp2(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(jp2.empty()) << "no jpx-one-level fixture";
    std::string wrapped = jp2;
    Corvane::Varn::COS::Filter::FlateEncode(wrapped);
    const struct {
        const char* filter;
        const std::string& data;
        std::uint64_t flated;  // what the Flate before it adds, per try
    } cases[] = {{"/JPXDecode", jp2, 0}, {"[/FlateDecode /JPXDecode]", wrapped, jp2.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        DAL::Document& doc = Open(Page("q 16 0 0 12 10 20 cm /Im0 Do Q",
                                       {{10, Image(std::string("/Width 128 /Height 96 /Filter ") + c.filter, c.data)}}));
        const auto& file = doc.GetCore()->GetStore().GetFileDocument();
        const std::uint64_t before = file.GetDecodedBytes();
        const Drawn d = DrawPage(doc);
        const std::uint64_t decoded = file.GetDecodedBytes() - before;
        EXPECT_EQ(d.warnings.count, 0u);
        // Levels 8 and 4 are refused from the header, then 2 decodes.
        EXPECT_EQ(decoded, 64u * 48u * 3u + 3 * c.flated);
        EXPECT_EQ(d.At(13, 29), kRed);
        EXPECT_EQ(d.At(23, 29), kGreen);
        EXPECT_EQ(d.At(13, 23), kBlue);
        EXPECT_EQ(d.At(23, 23), kWhite);
        EXPECT_EQ(d.At(8, 26), kWhite);  // the page outside the picture
    }
}

TEST_F(ImageDraw, FormsKeepToTheirBoxAndState)
{
    struct Case {
        const char* what;
        std::string content, form;
        std::vector<std::pair<std::pair<unsigned, unsigned>, std::vector<int>>> probes;
        std::size_t warnings = 0;
    };
    const Case cases[] = {
        {"clipped to BBox", "/Fm0 Do", "1 0 0 rg 0 0 100 100 re f", {{{25, 25}, kRed}, {{75, 75}, kWhite}}},
        {"matrix", "/Fm0 Do", "1 0 0 rg 0 0 10 10 re f", {{{55, 55}, kRed}, {{45, 45}, kWhite}}},
        // An unbalanced q and a leading Q leave the caller's colour alone.
        {"unbalanced q", "0 0 1 rg /Fm0 Do 60 60 30 30 re f", "Q q q 1 0 0 rg 0 0 5 5 re f",
         {{{75, 75}, kBlue}}},
        {"self-drawing", "/Fm0 Do", "1 0 0 rg 0 0 5 5 re f /Fm0 Do", {{{2, 2}, kRed}}, 1},
        {"image inside", "/Fm0 Do", "q 50 0 0 50 0 0 cm /Im0 Do Q", {{{10, 40}, kRed}, {{40, 10}, kBlack}}},
    };
    for (const Case& c : cases) {
        const std::string matrix = std::string(c.what) == "matrix" ? " /Matrix [1 0 0 1 50 50]" : "";
        const std::string quad = Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0});
        DAL::Document& doc = Open(Page(
            c.content,
            {{10, Image("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", quad)},
             {12, StreamObject(c.form, " /Type /XObject /Subtype /Form /BBox [0 0 50 50]" + matrix +
                                           " /Resources << /XObject << /Fm0 12 0 R /Im0 10 0 R >> >>")}}));
        const Drawn d = DrawPage(doc);
        for (const auto& [at, colour] : c.probes)
            EXPECT_EQ(d.At(at.first, at.second), colour) << c.what << " at " << at.first << "," << at.second;
        EXPECT_EQ(d.warnings.count, c.warnings) << c.what;
    }
}

// The options that leave work out: without image preparation an image is
// drawn without its SMask (its Mask still applies); without clipping a
// form draws past its BBox.
TEST_F(ImageDraw, OptionsLeaveOutSoftMasksAndFormBoxes)
{
    const std::string quad = Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0});
    const std::string rgb2x2 = "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    const std::string hidden = Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({0}));
    const std::string stencil = Image("/Width 1 /Height 2 /ImageMask true", Bytes({0x00, 0x80}));
    const std::string form = StreamObject("1 0 0 rg 0 0 100 100 re f", " /Type /XObject /Subtype /Form /BBox [0 0 50 50]");
    struct Case {
        const char* what;
        std::string content;
        std::map<std::uint64_t, std::string> objects;
        bool prepare, clip;
        std::vector<std::pair<std::pair<unsigned, unsigned>, std::vector<int>>> probes;
    };
    const std::string full = "q 100 0 0 100 0 0 cm /Im0 Do Q";
    const Case cases[] = {
        {"SMask applied", full, {{10, Image(rgb2x2 + " /SMask 11 0 R", quad)}, {11, hidden}}, true, true,
         {{{25, 75}, kWhite}, {{75, 25}, kWhite}}},
        {"SMask left out without preparation", full, {{10, Image(rgb2x2 + " /SMask 11 0 R", quad)}, {11, hidden}},
         false, true, {{{25, 75}, kRed}, {{75, 25}, kBlack}}},
        {"Mask kept without preparation", full, {{10, Image(rgb2x2 + " /Mask 11 0 R", quad)}, {11, stencil}},
         false, true, {{{25, 75}, kRed}, {{25, 25}, kWhite}}},
        {"form clipped to its box", "/Fm0 Do", {{12, form}}, true, true, {{{25, 25}, kRed}, {{75, 75}, kWhite}}},
        {"form past its box without clipping", "/Fm0 Do", {{12, form}}, true, false,
         {{{25, 25}, kRed}, {{75, 75}, kRed}}},
    };
    for (const Case& c : cases) {
        Renderer::RenderOptions options;
        options.prepareImages = c.prepare;
        options.applyClipping = c.clip;
        const Drawn d = DrawPage(Open(Page(c.content, c.objects)), 100, 100, &options);
        for (const auto& [at, colour] : c.probes)
            EXPECT_EQ(d.At(at.first, at.second), colour) << c.what << " at " << at.first << "," << at.second;
        EXPECT_EQ(d.warnings.count, 0u) << c.what;
    }
}

TEST_F(ImageDraw, MonitorSeesEveryFormDrawn)
{
    DAL::Document& doc = Open(Page(
        "/Fm0 Do /Im0 Do",
        {{10, Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({0}))},
         {12, StreamObject("/Fm1 Do", " /Type /XObject /Subtype /Form /BBox [0 0 50 50] "
                                      "/Resources << /XObject << /Fm1 13 0 R >> >>")},
         {13, StreamObject("0 0 5 5 re f", " /Type /XObject /Subtype /Form /BBox [0 0 50 50]")}}));
    struct Log : Renderer::Monitor {
        std::vector<std::string> lines;
        bool OnOperator(const ADP::Content::Operator&) override { return true; }
        void EnteringXObjectForm(const std::string& n) override { lines.push_back("enter " + n); }
        void ExitingXObjectForm(const std::string& n) override { lines.push_back("exit " + n); }
    } log;
    const auto core = doc.GetCore();
    auto content = core->GetContent(core->GetPages().at(0));
    std::vector<unsigned char> pixels(100 * 100 * 3);
    const double area[4] = {0, 0, 100, 100};
    Renderer r(pixels.data(), 100, 100, 3, {}, false, 0, area);
    Renderer::RenderOptions options;
    r.Render(core, {0, 0, 100, 100}, 0, 0, content->GetOperators(), content->GetResources(), &options, &log, nullptr);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"enter Fm0", "enter Fm1", "exit Fm1", "exit Fm0"}));
    EXPECT_EQ(r.WarningCount(), 0u);
}

// A Type 3 glyph's own drawing reports to nobody, and the content after it
// keeps its monitor: a form drawn after the glyph still tells the monitor
// of its operators and takes its veto.
TEST_F(ImageDraw, FormsAfterAType3GlyphKeepTheMonitor)
{
    const std::string text = StreamObject(
        "BT /T3 20 Tf 0 0 Td (a) Tj ET",
        " /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /T3 20 0 R >> >>");
    DAL::Document& doc = Open(Page(
        "/Fm0 Do /Fm1 Do",
        {{12, text},
         {13, StreamObject("0 0 1 rg 50 50 20 20 re f", " /Type /XObject /Subtype /Form /BBox [0 0 100 100]")},
         {20, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
              "/CharProcs << /a 21 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
              "/LastChar 97 /Widths [1000] >>"},
         {21, StreamObject("1000 0 d0 1 0 0 rg 0 0 1000 1000 re f")}}));
    // Fills are vetoed; every other operator paints.
    struct NoFills : Renderer::Monitor {
        std::size_t rectangles = 0;
        bool OnOperator(const ADP::Content::Operator& op) override
        {
            if (op.GetType() == ADP::Content::Code::re) ++rectangles;
            return op.GetType() != ADP::Content::Code::f;
        }
    } monitor;
    const auto core = doc.GetCore();
    auto content = core->GetContent(core->GetPages().at(0));
    std::vector<unsigned char> pixels(100 * 100 * 3);
    const double area[4] = {0, 0, 100, 100};
    Renderer r(pixels.data(), 100, 100, 3, {}, false, 0, area);
    Renderer::RenderOptions options;
    r.Render(core, {0, 0, 100, 100}, 0, 0, content->GetOperators(), content->GetResources(), &options, &monitor,
             nullptr);
    const auto at = [&](unsigned x, unsigned y) {
        const std::size_t i = (std::size_t(99 - y) * 100 + x) * 3;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    EXPECT_EQ(at(10, 10), kRed);    // the glyph, painted by its own procedure
    EXPECT_EQ(monitor.rectangles, 1u);  // the second form's, not the glyph's
    EXPECT_EQ(at(60, 60), kWhite);  // the second form's fill, vetoed
    EXPECT_EQ(r.WarningCount(), 0u);
}

TEST_F(ImageDraw, HostileSizesAndNestingEndWithAWarning)
{
    std::string zeros(1024, '\0');
    struct Case {
        const char* what;
        std::string pdf;
    };
    const Case cases[] = {
        {"huge image, tiny stream",
         Page("1 0 0 rg 0 0 50 50 re f q 100 0 0 100 0 0 cm /Im0 Do Q 0 0 1 rg 50 50 50 50 re f",
              {{10, Image("/Width 200000 /Height 200000 /ColorSpace /DeviceGray /BitsPerComponent 8", zeros)}})},
        {"large image, small footprint",
         Page("1 0 0 rg 0 0 50 50 re f q 1 0 0 1 0 0 cm /Im0 Do Q 0 0 1 rg 50 50 50 50 re f",
              {{10, Image("/Width 60000 /Height 60000 /ColorSpace /DeviceGray /BitsPerComponent 1", zeros)}})},
        {"forms drawing each other",
         Page("1 0 0 rg 0 0 50 50 re f /Fm0 Do 0 0 1 rg 50 50 50 50 re f",
              {{12, StreamObject("/Fm1 Do /Fm1 Do", " /Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                                   "/Resources << /XObject << /Fm1 13 0 R >> >>")},
               {13, StreamObject("/Fm0 Do /Fm0 Do", " /Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                                   "/Resources << /XObject << /Fm0 12 0 R >> >>")}})},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(c.pdf);
        const auto child = Tavro::Test::RunLimited(
            [&] {
                const Drawn d = DrawPage(doc);
                if (d.At(25, 25) != kRed || d.At(75, 75) != kBlue) return 2;
                return d.warnings.count >= 1 ? 0 : 3;
            },
            {300ull << 20, 2});
        EXPECT_TRUE(child.exited && child.exitCode == 0) << c.what << ": " << child.Describe();
    }
}

}  // namespace
