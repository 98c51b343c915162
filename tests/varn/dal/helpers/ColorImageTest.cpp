/*
 * Tests how Colors turns rows of packed samples into pixels of another colour kind, mostly by
 * sending the same image down two paths and comparing bytes. An ImageRun, or a direct ConvertImage
 * call where a window, a negative stride or a short buffer is wanted, runs with a table cache and
 * without, on one thread and on several, or against ConvertColor on single colours. The row thread
 * count and the CMYK byte tables belong to the process and outlast a fixture, so the count has to
 * be put back after each test.
 */
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <memory>
#include <thread>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/ColorSpace.h"
#include "varn/dal/helpers/Colors.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;
namespace DAL = Corvane::Varn::DAL;
using CS = ADP::ColorSpace;

namespace {

// The space carries its family and nothing else, which is enough for the device families; the
// calibrated, Indexed and ICC spaces are built by hand in the tests.
DAL::ColorSpacePtr ImageSpace(std::uint32_t family) { return DAL::ColorSpacePtr::Make(std::make_unique<CS>(family)); }

// Deterministic filler bytes.
std::vector<std::uint8_t> ImagePattern(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every platform.
        // The high byte is taken because the low bits of such a generator repeat after short
        // cycles.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return v;
}

// One image and the way to read it, converted as a whole by To. The manager is held by reference
// and must outlive the run. ConvertImage is told no source size, so src has to hold height full
// rows of GetRowBytes bytes.
struct ImageRun {
    const DAL::Colors& colors;
    std::uint32_t width, height;
    DAL::ColorSpacePtr cs;
    std::uint8_t bits;
    std::vector<std::uint8_t> src;
    // Pairs of low and high, one pair per component; empty means that no Decode is given.
    std::vector<double> decode;

    // A null cache keeps the conversion off the kept table; a pointer lets it make one there, or
    // read the one an earlier call left. An error thrown by the conversion passes through, and the
    // pixels written so far are lost with dst.
    std::vector<std::uint8_t> To(DAL::CSKind kind, boost::shared_array<unsigned char>* cache = nullptr,
                                 std::uint32_t dstBits = 8) const
    {
        const std::uint32_t comps = DAL::Colors::GetCompNum(kind);
        const std::uint32_t row = DAL::GetRowBytes(width, std::uint8_t(comps), std::uint8_t(dstBits));
        // The filler 0xEE makes bytes that the conversion leaves out show up in the comparisons.
        std::vector<std::uint8_t> dst(std::size_t(row) * height, 0xEE);
        const std::uint32_t srcRow = DAL::GetRowBytes(width, DAL::Colors::GetCompNum(cs), bits);
        // After the image's size come the first column and the number of columns, then the first
        // row and the number of rows: here the full image. Both strides are positive, so rows run
        // top down without gaps.
        colors.ConvertImage(width, height, 0, width, 0, height, cs, false, decode, bits, std::int32_t(srcRow), src.data(),
                            kind, false, dstBits, std::int32_t(row), dst.data(), std::uint32_t(dst.size()), {}, {},
                            cache);
        return dst;
    }
};

class DalColorImage : public ::testing::Test {
protected:
    // The thread count is static in Colors and would carry over into the next test. TearDown also
    // runs after a fatal assertion, so a test that stops early still leaves 0 behind.
    void TearDown() override { DAL::Colors::SetRowThreads(0); }
    // Declared before colors, which is given its address: members are built in this order and
    // destroyed in reverse, so functions lives longer than colors.
    DAL::Functions functions;
    DAL::Colors colors{nullptr, &functions};
};

}  // namespace

TEST_F(DalColorImage, CopiesTablesAndRowsAgree)
{
    // DeviceRGB into the preferred RGB kind is an exact copy, also of 1-bit samples.
    ImageRun rgb{colors, 5, 3, ImageSpace(CS::DeviceRGB), 8, ImagePattern(45, 7), {}};
    EXPECT_EQ(rgb.To(3), rgb.src);
    // 0xA5 is 1010 0101, read from the high bit, and a set bit is full white: 255, 0, 255, 0, then
    // 0, 255, 0, 255. A Decode of 1 0 turns each of them round.
    ImageRun bits{colors, 8, 1, ImageSpace(CS::DeviceGray), 1, {0xA5}, {}};
    EXPECT_EQ(bits.To(1), (std::vector<std::uint8_t>{255, 0, 255, 0, 0, 255, 0, 255}));
    bits.decode = {1, 0};
    EXPECT_EQ(bits.To(1), (std::vector<std::uint8_t>{0, 255, 0, 255, 255, 0, 255, 0}));

    // A 2-bit RGB image: the table path and the per-pixel path agree within 1.
    ImageRun twoBit{colors, 40, 6, ImageSpace(CS::DeviceRGB), 2, ImagePattern(180, 3), {}};
    boost::shared_array<unsigned char> cache;
    const auto table = twoBit.To(4, &cache);
    // Without this check the comparison below could pass with both runs on the per-pixel path.
    EXPECT_TRUE(cache);
    const auto pixels = twoBit.To(4);
    ASSERT_EQ(table.size(), pixels.size());
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_LE(std::abs(int(table[i]) - int(pixels[i])), 1) << i;
    EXPECT_EQ(twoBit.To(4, &cache), table);  // the kept table serves the next call

    // Negative strides walk down in memory from the first row, on both sides,
    // for the copy, the per-pixel and the table path.
    const std::vector<std::uint8_t> memory{1, 2, 3, 4, 5, 6};  // rows 2, 1, 0 of a 2 x 3 gray image
    for (DAL::CSKind kind : {1, 2}) {
        for (bool table : {false, true}) {
            boost::shared_array<unsigned char> grayCache;
            auto* c = table ? &grayCache : nullptr;
            // The forward call reads these two rows in plain order and gives the pixels that the
            // flipped call has to reproduce in reverse row order.
            const std::vector<std::uint8_t> forwardSrc{3, 4, 1, 2};  // rows 1 and 2 in order
            std::vector<std::uint8_t> forward(4), flipped(4, 0xEE);
            colors.ConvertImage(2, 2, 0, 2, 0, 2, ImageSpace(CS::DeviceGray), false, {}, 8, 2, forwardSrc.data(), kind,
                                false, 8, 2, forward.data(), 4, {}, {}, c);
            // The source pointer is at row 0, the last pair in memory, and row y lies 2 * y bytes
            // before it: rows 1 and 2 are {3, 4} and {1, 2}. The destination pointer is at the
            // last pair as well, so row 1 lands in bytes 2 and 3 and row 2 in bytes 0 and 1. The
            // size of 4 still counts the whole buffer, not what follows the pointer.
            colors.ConvertImage(2, 3, 0, 2, 1, 2, ImageSpace(CS::DeviceGray), false, {}, 8, -2, memory.data() + 4, kind,
                                false, 8, -2, flipped.data() + 2, 4, {}, {}, c);
            EXPECT_EQ(flipped, (std::vector<std::uint8_t>{forward[2], forward[3], forward[0], forward[1]})) << kind;
            if (kind == 1) {
                EXPECT_EQ(forward, forwardSrc);
            }
            // Kind 1 is a plain copy and leaves the cache empty even when one is offered; kind 2
            // fills it.
            EXPECT_EQ(bool(grayCache), table && kind == 2);
        }
    }

    // 1, 2 and 8 threads write identical bytes.
    ImageRun wide{colors, 97, 41, ImageSpace(CS::DeviceRGB), 16, ImagePattern(97 * 41 * 6, 11), {}};
    // The single-threaded result is the reference. 41 rows do not divide evenly by 2 or by 8, so
    // the threads get unequal shares and a row lost or done twice at a border would show.
    DAL::Colors::SetRowThreads(1);
    const auto one = wide.To(6, nullptr, 16);
    for (int threads : {2, 8}) {
        DAL::Colors::SetRowThreads(threads);
        EXPECT_EQ(wide.To(6, nullptr, 16), one) << threads;
    }
}

TEST_F(DalColorImage, OneByteSamplesThroughTheTableMatchThePerPixelPath)
{
    // 8-bit calibrated gray, a window of columns from x = 5 of rows stored
    // bottom up, into pixels of 1, 3 and 4 bytes: the table gives the bytes
    // the per-pixel path gives, every sample value among them.
    auto gray = std::make_unique<CS>(CS::CalGray);
    // The white point and gamma make this a real conversion and not a byte copy, so the table has
    // something to get wrong.
    gray->whitePoint = {0.9505, 1.0, 1.089};
    gray->gamma = {2.2, 1, 1};
    const DAL::ColorSpacePtr space = DAL::ColorSpacePtr::Make(std::move(gray));
    const std::uint32_t width = 300, height = 3, x = 5, columns = 290;
    std::vector<std::uint8_t> src = ImagePattern(std::size_t(width) * height, 9);
    // Random bytes need not contain every value, so the middle row gets 0 to 255 in columns 5 to
    // 260, inside the window of columns 5 to 294.
    for (std::uint32_t v = 0; v < 256; ++v) src[width + x + v] = std::uint8_t(v);
    for (DAL::CSKind kind : {1, 3, 6}) {
        const std::uint32_t comps = DAL::Colors::GetCompNum(kind);
        auto convert = [&](boost::shared_array<unsigned char>* cache) {
            std::vector<std::uint8_t> dst(std::size_t(columns) * comps * height, 0xEE);
            // The source pointer is at the last row in memory and the stride is -300, so output
            // row 0 comes from memory row 2. The window's first column is passed as x; the pointer
            // itself stays at the start of a row.
            colors.ConvertImage(width, height, x, columns, 0, height, space, false, {}, 8, -std::int32_t(width),
                                src.data() + std::size_t(width) * (height - 1), kind, false, 8,
                                std::int32_t(columns * comps), dst.data(), std::uint32_t(dst.size()), {}, {}, cache);
            return dst;
        };
        boost::shared_array<unsigned char> cache;
        const auto table = convert(&cache);
        // An empty cache would mean that the table path was not taken, and the next comparison
        // would prove nothing.
        EXPECT_TRUE(cache) << kind;
        EXPECT_EQ(table, convert(nullptr)) << kind;
    }
}

TEST_F(DalColorImage, SamplesOfOneTwoAndFourBitsTakeTheirOwnTableEntries)
{
    // Calibrated gray of 1, 2 and 4 bits, windows that start inside a byte
    // and end inside one (and rows stored bottom up), into pixels of 1, 3
    // and 4 bytes: each pixel is the table's entry of its own sample, the
    // entry a one-pixel image of that sample gets.
    auto gray = std::make_unique<CS>(CS::CalGray);
    gray->whitePoint = {0.9505, 1.0, 1.089};
    gray->gamma = {1.8, 1, 1};
    const DAL::ColorSpacePtr space = DAL::ColorSpacePtr::Make(std::move(gray));
    struct Window {
        std::uint32_t x, columns;
    };
    // At 1 bit, the window from x = 3 with 131 columns covers bits 3 to 133: it starts inside byte
    // 0 and ends inside byte 16. The window of 200 columns from 0 starts and ends on byte borders,
    // as the plain case.
    for (const std::uint8_t bits : {1, 2, 4})
        for (const Window w : {Window{0, 200}, Window{3, 131}, Window{5, 64}, Window{0, 66}})
            for (DAL::CSKind kind : {1, 3, 6}) {
                const std::uint32_t comps = DAL::Colors::GetCompNum(kind), height = 3;
                // Seven columns follow the window, so the row goes on after its last pixel. Row
                // bytes round up: 3 + 131 + 7 = 141 columns of 1 bit take (141 + 7) / 8 = 18
                // bytes.
                const std::uint32_t width = w.x + w.columns + 7, rowBytes = (width * bits + 7) / 8;
                const std::vector<std::uint8_t> src = ImagePattern(std::size_t(rowBytes) * height, bits + w.x);
                boost::shared_array<unsigned char> cache;
                std::vector<std::uint8_t> dst(std::size_t(w.columns) * comps * height, 0xEE);
                colors.ConvertImage(width, height, w.x, w.columns, 0, height, space, false, {}, bits,
                                    -std::int32_t(rowBytes), src.data() + std::size_t(rowBytes) * (height - 1), kind,
                                    false, 8, std::int32_t(w.columns * comps), dst.data(), std::uint32_t(dst.size()),
                                    {}, {}, &cache);
                // The one-pixel images below are given this same cache, so it has to be filled
                // before they can read its entries.
                ASSERT_TRUE(cache) << int(bits) << " " << kind;
                std::vector<std::vector<std::uint8_t>> entry(std::size_t(1) << bits);
                for (std::uint32_t v = 0; v < entry.size(); ++v) {
                    // A row's first sample sits in the high bits of its first byte: at 2 bits,
                    // sample 3 becomes 3 << 6 = 0xC0.
                    const std::uint8_t one = std::uint8_t(v << (8 - bits));
                    entry[v].assign(comps, 0xEE);
                    colors.ConvertImage(1, 1, 0, 1, 0, 1, space, false, {}, bits, 1, &one, kind, false, 8,
                                        std::int32_t(comps), entry[v].data(), comps, {}, {}, &cache);
                }
                for (std::uint32_t r = 0; r < height; ++r)
                    for (std::uint32_t p = 0; p < w.columns; ++p) {
                        // The rows were passed bottom up, so output row 0 is compared with memory
                        // row 2.
                        const std::uint8_t* row = src.data() + std::size_t(rowBytes) * (height - 1 - r);
                        const std::uint32_t bit = (w.x + p) * bits;
                        // Samples of 1, 2 or 4 bits do not cross a byte border, so one byte is
                        // enough. With 2 bits, x = 3 and p = 0, bit is 6: the shift is 8 - 2 - 6 =
                        // 0 and the mask 3 keeps the two lowest bits of byte 0.
                        const std::uint32_t v = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                        const std::uint8_t* got = dst.data() + (std::size_t(r) * w.columns + p) * comps;
                        // A fatal assertion stops at the first wrong pixel; one misplaced window
                        // would otherwise report hundreds of them.
                        ASSERT_EQ(std::vector<std::uint8_t>(got, got + comps), entry[v])
                            << int(bits) << " bits, x " << w.x << ", kind " << kind << ", row " << r << ", pixel " << p;
                    }
            }
}

TEST_F(DalColorImage, SeparationIndexedAndFailingRows)
{
    // Function 3 raises its input to the power 0.5, which has no real value for a negative input,
    // while its Domain lets -1 in. That is how a single sample can make its row fail further down.
    TextStore store({
        {1, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.3 0.1 0 0] /N 1 >>"},
        {2, "[/Separation /Spot /DeviceCMYK 1 0 R]"},
        {3, "<< /FunctionType 2 /Domain [-1 1] /C0 [0] /C1 [1] /N 0.5 >>"},
        {4, "[/Separation /Spot /DeviceGray 3 0 R]"},
    });
    // A 1-bit Separation image keeps its tint: CMYK (0.3, 0.1, 0, 0), not white.
    ImageRun sep{colors, 3, 1, DAL::ColorSpacePtr(store.doc->GetObjectPtr(COS::ObjID(2, 0))), 1, {0xA0}, {}};
    // 0xA0 starts with the bits 1, 0, 1, so the outer pixels have tint 1 and take C1: 0.3 * 255 =
    // 76.5 rounds to 77 and 0.1 * 255 = 25.5 to 26. The middle one has tint 0 and takes C0, no
    // ink.
    EXPECT_EQ(sep.To(6), (std::vector<std::uint8_t>{77, 26, 0, 0, 0, 0, 0, 0, 77, 26, 0, 0}));
    // Decode applies to Separation samples too.
    sep.decode = {1, 0};
    EXPECT_EQ(sep.To(6), (std::vector<std::uint8_t>{0, 0, 0, 0, 77, 26, 0, 0, 0, 0, 0, 0}));

    // Indexed samples above hival read entry hival, never past the palette.
    auto indexed = std::make_unique<CS>(CS::Indexed);
    indexed->base = ImageSpace(CS::DeviceRGB);
    indexed->hival = 1;
    // The length is given because the palette contains zero bytes, at which a plain C string would
    // end. Entry 0 is (0, 0, 0) and entry 1 is (255, 128, 0).
    indexed->lookup = std::string("\x00\x00\x00\xff\x80\x00", 6);
    ImageRun idx{colors, 4, 1, DAL::ColorSpacePtr::Make(std::move(indexed)), 8, {0, 1, 2, 255}, {}};
    EXPECT_EQ(idx.To(3), (std::vector<std::uint8_t>{0, 0, 0, 255, 128, 0, 255, 128, 0, 255, 128, 0}));

    // A tint transform failing in one row of ten: one record, the other rows written.
    std::vector<std::uint8_t> samples(10 * 2, 255);
    // Two samples make a row, so index 6 is the first pixel of row 3. With the Decode of -1 1 the
    // other samples, all 255, become tint 1.
    samples[6] = 0;  // row 3 decodes to -1, outside what N 0.5 accepts
    ImageRun failing{colors, 2, 10, DAL::ColorSpacePtr(store.doc->GetObjectPtr(COS::ObjID(4, 0))), 8, samples, {-1, 1}};
    Corvane::Bast::Errors raised;
    std::vector<std::uint8_t> out;
    EXPECT_EQ(CodeOf([&] { out = failing.To(1); }, &raised), "Varn::ERR_WRONG_PARAM");
    // The rows are converted separately, yet the caller gets the failure as a single record.
    EXPECT_EQ(raised.size(), 1u);
    const std::uint32_t row = 2;
    // The buffer of the first call was lost when it threw, so the same conversion runs again into
    // a buffer that the test owns and can look at afterwards.
    std::vector<std::uint8_t> dst(row * 10, 0xEE);
    try {
        colors.ConvertImage(2, 10, 0, 2, 0, 10, failing.cs, false, failing.decode, 8, 2, samples.data(), 1, false, 8,
                            std::int32_t(row), dst.data(), std::uint32_t(dst.size()), {}, {}, nullptr);
    } catch (const Corvane::Bast::Errors&) {
    }
    for (std::uint32_t r = 0; r < 10; ++r) {
        // The good rows have tint 1 and so gray 255; a first byte that is still 0xEE means the row
        // was not written. What the failed row contains is left open.
        if (r != 3) {
            EXPECT_NE(dst[r * row], 0xEE) << r;
        }
    }

    // Validation before anything is written.
    std::vector<std::uint8_t> small(5, 0xEE);
    // Column 1 plus 2 columns reaches 3, past the width of 2.
    EXPECT_EQ(CodeOf([&] {
                  colors.ConvertImage(2, 1, 1, 2, 0, 1, ImageSpace(CS::DeviceGray), false, {}, 8, 2, samples.data(), 1,
                                      false, 8, 2, small.data(), 5, {}, {}, nullptr);
              }),
              "Varn::ERR_WRONG_PARAM");
    // Two pixels of three bytes need 6 bytes and the call offers 5. The buffer is checked after
    // both refused calls.
    EXPECT_EQ(CodeOf([&] {
                  colors.ConvertImage(2, 1, 0, 2, 0, 1, ImageSpace(CS::DeviceGray), false, {}, 8, 2, samples.data(), 3,
                                      false, 8, 6, small.data(), 5, {}, {}, nullptr);
              }),
              "Varn::ERR_SMALL_BUFFER");
    EXPECT_EQ(small, std::vector<std::uint8_t>(5, 0xEE));
}

TEST_F(DalColorImage, GrayOnThePreferredRGBKindIsThreeEqualComponents)
{
    // DeviceGray g is the RGB colour (g, g, g), as a single colour and in
    // images on every path: 1-bit through the table, 8 and 16 bits per
    // pixel, Decode applied first.
    if (colors.GetRGBKind() != 3) GTEST_SKIP() << "another RGB kind is preferred";
    std::vector<double> out(6);
    const double two[] = {0.17, 0.9};
    // Two grays go in with one call and give two triples. The doubles are compared exactly: the
    // gray value itself is repeated, with no rounding on the way.
    colors.ConvertColor(ImageSpace(CS::DeviceGray), two, 2, 3, out.data(), 6);
    EXPECT_EQ(out, (std::vector<double>{0.17, 0.17, 0.17, 0.9, 0.9, 0.9}));
    // The gray column holds the level expected after Decode and scaling. Inverted, 43 gives 255 -
    // 43 = 212. At 16 bits 0x2B00 is 11008, and 11008 * 255 / 65535 = 42.8 rounds to 43.
    const struct {
        std::uint32_t width;
        std::uint8_t bits;
        std::vector<std::uint8_t> src;
        std::vector<double> decode;
        std::vector<std::uint8_t> gray;
    } cases[] = {
        {8, 1, {0xA5}, {}, {255, 0, 255, 0, 0, 255, 0, 255}},
        {3, 8, {43, 200, 0}, {}, {43, 200, 0}},
        {3, 8, {43, 200, 0}, {1, 0}, {212, 55, 255}},
        {2, 16, {0x2B, 0x00, 0xFF, 0xFF}, {}, {43, 255}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> rgb;
        for (std::uint8_t g : c.gray) rgb.insert(rgb.end(), {g, g, g});
        ImageRun run{colors, c.width, 1, ImageSpace(CS::DeviceGray), c.bits, c.src, c.decode};
        // Each case starts with an empty cache, so none reads a table made for other bits or
        // another Decode. Whether the cache gets filled is not checked, just that offering it
        // changes no byte.
        boost::shared_array<unsigned char> cache;
        EXPECT_EQ(run.To(3), rgb) << int(c.bits);
        EXPECT_EQ(run.To(3, &cache), rgb) << int(c.bits);
    }
}

TEST_F(DalColorImage, ProfileRowsMatchSingleColours)
{
    // An ICC-based RGB space over Little CMS's sRGB profile.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // With a null buffer Little CMS only reports the size needed; the second call then writes the
    // profile into a string of that size. After that the bytes stand alone and the handle can be
    // closed.
    cmsSaveProfileToMem(srgb, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(srgb, bytes.data(), &size);
    cmsCloseProfile(srgb);
    auto stream = std::make_unique<ADP::Stream_ICC_Profile>();
    // The component count has to agree with the profile, which is RGB.
    stream->n = 3;
    stream->SetData(std::move(bytes));
    auto icc = std::make_unique<CS>(CS::ICCBased);
    icc->profile = ADP::Memory::SwapablePtr<ADP::Stream_ICC_Profile>::Make(std::move(stream));
    const DAL::ColorSpacePtr iccPtr = DAL::ColorSpacePtr::Make(std::move(icc));

    // The third case pair turns each component differently, one inverted, one plain and one
    // squeezed to 0.2 to 0.8, so that pairs taken from the wrong component would show.
    const struct {
        std::uint8_t bits;
        std::vector<double> decode;
        bool runs;  // pixels repeated in runs of three
    } cases[] = {{8, {}, false}, {8, {1, 0, 0, 1, 0.2, 0.8}, false}, {16, {1, 0, 0, 1, 0.2, 0.8}, false},
                 {4, {}, false}, {8, {}, true}, {16, {}, true}};
    for (const auto& c : cases) {
        const std::uint32_t width = 7, height = 3;
        ImageRun run{colors, width, height, iccPtr, c.bits, {}, c.decode};
        run.src = ImagePattern(DAL::GetRowBytes(width, 3, c.bits) * height, 5);
        if (c.runs) {
            // Whole bytes per pixel, 3 at 8 bits and 6 at 16. The cases with runs use these two
            // depths only; at 4 bits a pixel is one and a half bytes and could not be copied this
            // way.
            const std::size_t pixelBytes = 3 * c.bits / 8;
            // Pixels 0 to 2 become pixel 0, pixels 3 to 5 pixel 3, and so on through the whole
            // image. With a width of 7 the run of pixels 6 to 8 goes on from row 0 into row 1, so
            // a value remembered for repeated pixels is tested across a row's end too.
            for (std::size_t p = 0; p < std::size_t(width) * height; ++p)
                std::copy_n(&run.src[(p - p % 3) * pixelBytes], pixelBytes, &run.src[p * pixelBytes]);
        }
        // Into CMYK (Little CMS's percentages) and into RGB.
        for (DAL::CSKind kind : {6, 3}) {
            const std::uint32_t comps = DAL::Colors::GetCompNum(kind);
            const auto image = run.To(kind);
            const std::uint32_t maxS = (1u << c.bits) - 1;
            for (std::uint32_t r = 0; r < height; ++r)
                for (std::uint32_t p = 0; p < width; ++p) {
                    std::vector<double> in(3), out;
                    for (std::uint32_t k = 0; k < 3; ++k) {
                        // The sample is put together one bit at a time, high bit first, which
                        // serves 4, 8 and 16 bits alike. At 4 bits, component 0 of pixel 1 starts
                        // at bit 12, the low half of byte 1.
                        const std::uint64_t bit = (std::uint64_t(p) * 3 + k) * c.bits;
                        const std::uint8_t* row = run.src.data() + r * DAL::GetRowBytes(width, 3, c.bits);
                        std::uint32_t s = 0;
                        for (std::uint32_t i = 0; i < c.bits; ++i)
                            s = (s << 1) | ((row[(bit + i) / 8] >> (7 - (bit + i) % 8)) & 1);
                        const double lo = c.decode.empty() ? 0 : c.decode[2 * k];
                        const double hi = c.decode.empty() ? 1 : c.decode[2 * k + 1];
                        // Decode maps 0 to lo and the largest sample to hi: with 0.2 and 0.8 at 8
                        // bits, sample 51 gives 0.2 + 51 * 0.6 / 255 = 0.32.
                        in[k] = lo + s * (hi - lo) / maxS;
                    }
                    colors.ConvertColor(iccPtr, in, kind, out);
                    // The single colour is a fraction; scaled to 255 and rounded half up it has to
                    // equal the image's byte with no tolerance.
                    for (std::uint32_t k = 0; k < comps; ++k)
                        EXPECT_EQ(int(image[(r * width + p) * comps + k]), int(std::floor(out[k] * 255 + 0.5)))
                            << int(c.bits) << " bits, kind " << kind << ", pixel " << p << " row " << r;
                }
        }
    }
}

// The ends of the CMYK range (white paper, full inks, every corner of the
// cube and the levels next to them) through the byte table come out as the
// single-colour conversion gives them, in gray and RGB.
TEST_F(DalColorImage, CmykTableKeepsTheEndsOfTheRange)
{
    std::vector<std::uint8_t> src;
    // Bit k of corner sets ink k to 255 - low, a clear bit leaves it at low. Corner 5 with low 1
    // is the pixel 254, 1, 254, 1. Three levels of 16 corners make 48 pixels in one row.
    for (const std::uint8_t low : {0, 1, 2})
        for (std::uint32_t corner = 0; corner < 16; ++corner)
            for (std::uint32_t k = 0; k < 4; ++k) src.push_back((corner >> k) & 1 ? std::uint8_t(255 - low) : low);
    const std::uint32_t width = std::uint32_t(src.size() / 4);
    for (const DAL::CSKind kind : {colors.GetRGBKind(), colors.GetGrayKind()}) {
        ImageRun run{colors, width, 1, ImageSpace(CS::DeviceCMYK), 8, src, {}};
        // No cache is passed: the byte table tested here is kept by Colors itself and is separate
        // from the cache argument.
        const auto image = run.To(kind);
        const std::uint32_t out = DAL::Colors::GetCompNum(kind);
        for (std::uint32_t p = 0; p < width; ++p) {
            std::vector<double> in(4), result;
            for (std::uint32_t k = 0; k < 4; ++k) in[k] = src[p * 4 + k] / 255.0;
            colors.ConvertColor(run.cs, in, kind, result);
            // A few levels of difference are allowed because the table stores points and estimates
            // the colours between them; a whole corner gone wrong would be off by far more than 3.
            for (std::uint32_t k = 0; k < out; ++k)
                EXPECT_NEAR(int(image[p * out + k]), int(std::floor(result[k] * 255 + 0.5)), 3)
                    << "kind " << kind << ", pixel " << p << ", output " << k;
        }
    }
}

TEST_F(DalColorImage, ByteDevicePathsFollowSingleColours)
{
    // 8-bit device samples into 8-bit pixels: copies and gray spreads give
    // the bytes of the single-colour conversion, profile conversions stay
    // close to it (their table is sampled from it: a level or so on
    // average, the worst where heavy inks leave the output's gamut).
    const DAL::CSKind rgb = colors.GetRGBKind();
    // A tolerance of 0 demands equal bytes. Among the CMYK cases that go to RGB or gray, no Decode
    // and a Decode that inverts every ink are allowed the table's error of 10, while inverting K
    // alone has to match exactly.
    const struct {
        std::uint32_t family, comps;
        DAL::CSKind kind;
        std::vector<double> decode;
        int tolerance;
    } cases[] = {{CS::DeviceRGB, 3, rgb, {}, 0},
                 {CS::DeviceRGB, 3, rgb, {1, 0, 0, 1, 0.2, 0.8}, 0},
                 {CS::DeviceGray, 1, rgb, {1, 0}, 0},
                 {CS::DeviceCMYK, 4, 6, {}, 0},
                 {CS::DeviceCMYK, 4, rgb, {}, 10},
                 {CS::DeviceCMYK, 4, colors.GetGrayKind(), {}, 10},
                 {CS::DeviceRGB, 3, 6, {}, 0},
                 {CS::DeviceGray, 1, 6, {}, 0},
                 {CS::DeviceCMYK, 4, rgb, {0, 1, 0, 1, 0, 1, 1, 0}, 0},
                 {CS::DeviceCMYK, 4, rgb, {1, 0, 1, 0, 1, 0, 1, 0}, 10},
                 {CS::DeviceCMYK, 4, colors.GetGrayKind(), {1, 0, 1, 0, 1, 0, 1, 0}, 10}};
    for (const auto& c : cases) {
        const std::uint32_t width = 64, height = 5;
        ImageRun run{colors, width, height, ImageSpace(c.family), 8, {}, c.decode};
        // At 8 bits a row fills whole bytes, so the samples can be indexed by pixel number
        // straight through all five rows.
        run.src = ImagePattern(std::size_t(width) * height * c.comps, 11);
        const auto image = run.To(c.kind);
        const std::uint32_t out = DAL::Colors::GetCompNum(c.kind);
        int worst = 0;
        double total = 0;
        for (std::uint32_t p = 0; p < width * height; ++p) {
            std::vector<double> in(c.comps), result;
            for (std::uint32_t k = 0; k < c.comps; ++k) {
                const double lo = c.decode.empty() ? 0 : c.decode[2 * k], hi = c.decode.empty() ? 1 : c.decode[2 * k + 1];
                in[k] = lo + run.src[p * c.comps + k] * (hi - lo) / 255;
            }
            colors.ConvertColor(run.cs, in, c.kind, result);
            for (std::uint32_t k = 0; k < out; ++k) {
                // Both sides are cast to int first, so that the difference can be negative before
                // abs takes its size.
                const int error = std::abs(int(image[p * out + k]) - int(std::floor(result[k] * 255 + 0.5)));
                worst = std::max(worst, error);
                total += error;
            }
        }
        EXPECT_LE(worst, c.tolerance) << c.family << " to kind " << c.kind;
        // The mean is taken over every output component. A table that is off by two levels
        // everywhere fails here although its worst error stays far below 10.
        EXPECT_LE(total / (width * height * out), c.tolerance ? 1.0 : 0.0) << c.family << " to kind " << c.kind;
    }
}

TEST_F(DalColorImage, CmykByteTableStaysNearTheExactConversion)
{
    // Every ink at 18 levels (0, 15, ..., 255: most between the table's
    // points, some on them) through the byte table, against the same
    // samples at 16 bits, which take the exact float conversion. The worst
    // pixels lie where heavy inks leave the output's gamut. The table fills
    // its cells as rows first need them: Adobe RGB (a table no other case
    // reads) fills them from eight threads at once, and a second run over
    // the filled table gives the same bytes.
    constexpr std::uint32_t levels = 18, width = levels * levels, height = levels * levels;
    std::vector<std::uint8_t> bytes, wide;
    for (std::uint32_t c = 0; c < levels; ++c)
        for (std::uint32_t m = 0; m < levels; ++m)
            for (std::uint32_t y = 0; y < levels; ++y)
                for (std::uint32_t k = 0; k < levels; ++k)
                    for (const std::uint32_t v : {c, m, y, k}) {
                        bytes.push_back(std::uint8_t(v * 15));
                        // The same byte twice is the same fraction at 16 bits: 30 becomes 0x1E1E =
                        // 7710 = 30 * 257, and 7710 / 65535 equals 30 / 255. Both images therefore
                        // ask for the same colours, and any difference comes from the conversion.
                        wide.push_back(std::uint8_t(v * 15)), wide.push_back(std::uint8_t(v * 15));
                    }
    for (const DAL::CSKind kind : {colors.GetRGBKind(), colors.GetGrayKind(), DAL::CSKind(4)}) {
        // The count has to be set before the first conversion into kind 4, because threads meet in
        // the table only while its cells are still empty.
        DAL::Colors::SetRowThreads(kind == 4 ? 8 : 0);
        const ImageRun fast{colors, width, height, ImageSpace(CS::DeviceCMYK), 8, bytes, {}};
        const ImageRun exact{colors, width, height, ImageSpace(CS::DeviceCMYK), 16, wide, {}};
        const auto a = fast.To(kind), b = exact.To(kind);
        ASSERT_EQ(a.size(), b.size());
        // The first run may have filled cells on the way; this one finds them ready. A cell read
        // half filled in the first run would give different bytes here.
        EXPECT_EQ(fast.To(kind), a) << "kind " << kind;
        int worst = 0;
        std::size_t near = 0;
        double total = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int error = std::abs(int(a[i]) - int(b[i]));
            worst = std::max(worst, error);
            total += error;
            // The comparison adds 1 or 0, so near counts the output bytes within two levels. The
            // shares below are of bytes, not of pixels.
            near += error <= 2;
        }
        // Today: sRGB at worst 19 levels, 0.1 on average, 99.7 % within 2;
        // gray within 1.
        EXPECT_LE(worst, 20) << "kind " << kind;
        EXPECT_LE(total / double(a.size()), 0.25) << "kind " << kind;
        EXPECT_GE(double(near) / double(a.size()), 0.995) << "kind " << kind;
    }
}

TEST_F(DalColorImage, InvertedCmykIsTheComplementsThroughTheTable)
{
    // A Decode of 1 0 for every ink reads each sample as 255 - v: the very
    // bytes of the complemented samples, for every output kind.
    const std::uint32_t width = 61, height = 4;
    const auto samples = ImagePattern(std::size_t(width) * height * 4, 5);
    std::vector<std::uint8_t> complement(samples);
    for (auto& v : complement) v = std::uint8_t(255 - v);
    for (const DAL::CSKind kind : {colors.GetRGBKind(), colors.GetGrayKind()}) {
        const ImageRun inverted{colors, width, height, ImageSpace(CS::DeviceCMYK), 8, samples, {1, 0, 1, 0, 1, 0, 1, 0}};
        const ImageRun plain{colors, width, height, ImageSpace(CS::DeviceCMYK), 8, complement, {}};
        // The bytes have to be equal although the table is inexact: sample 10 inverted and sample
        // 245 plain are the same ink and must meet the same table entries.
        EXPECT_EQ(inverted.To(kind), plain.To(kind)) << kind;
    }
}

TEST_F(DalColorImage, CmykByteTableIsMadeOncePerProcess)
{
    // Managers of other documents over the same profiles share one table
    // per kind, asked for at once or one after another, and it outlives the
    // manager that made it.
    const DAL::CSKind rgb = colors.GetRGBKind(), gray = colors.GetGrayKind();
    // Held by pointer so that it can be destroyed in the middle of the test, while the table it
    // handed out is still in use.
    auto maker = std::make_unique<DAL::Colors>(nullptr, &functions);
    const auto* first = maker->ByteTransform(CS::DeviceCMYK, rgb);
    // Fatal, because the table is dereferenced below.
    ASSERT_NE(first, nullptr);
    EXPECT_NE(maker->ByteTransform(CS::DeviceCMYK, gray), first);
    // RGB into the preferred RGB kind is a copy and needs no table, which the null result says.
    EXPECT_EQ(maker->ByteTransform(CS::DeviceRGB, rgb), nullptr);
    const std::vector<std::uint8_t> pixel{10, 200, 30, 40};
    std::vector<std::uint8_t> before(3), after(3);
    DAL::Colors::ByteTableRow(*first, pixel.data(), before.data(), 1);
    std::vector<std::unique_ptr<DAL::Colors>> others;
    // Sized in advance: each thread writes its own element and nothing moves, so no lock is
    // needed. The managers are likewise all created before the first thread starts.
    std::vector<const DAL::Colors::ByteTable*> seen(4);
    for (std::size_t i = 0; i < seen.size(); ++i) others.push_back(std::make_unique<DAL::Colors>(nullptr, &functions));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = others[i]->ByteTransform(CS::DeviceCMYK, rgb); });
    // Joining comes before the results are read, since until then a thread may still be writing
    // its element.
    for (auto& t : threads) t.join();
    for (const auto* t : seen) EXPECT_EQ(t, first);
    // With the maker gone, the pointer the other managers returned has to give the same pixel as
    // before. A table owned by the maker would be dangling here.
    maker.reset();
    DAL::Colors::ByteTableRow(*seen[0], pixel.data(), after.data(), 1);
    EXPECT_EQ(after, before);
}

TEST_F(DalColorImage, RefusesBadArgumentsBeforeWritingAnything)
{
    // The Domain of function 1 has two pairs, so it takes two inputs, while a Separation has one
    // tint to give it.
    TextStore store({
        {1, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length 5 >> stream\n{pop}\nendstream"},
        {2, "[/Separation /Spot /DeviceGray 1 0 R]"},
    });
    auto indexed = std::make_unique<CS>(CS::Indexed);
    indexed->base = ImageSpace(CS::DeviceGray);
    indexed->hival = 1;
    indexed->lookup = std::string("\x00\xff", 2);
    const DAL::ColorSpacePtr indexedSpace = DAL::ColorSpacePtr::Make(std::move(indexed));
    // A palette two bytes short of its three entries, read raw: the space
    // was made without a component count for its base.
    auto shortIndexed = std::make_unique<CS>(CS::Indexed);
    shortIndexed->base = ImageSpace(CS::DeviceRGB);
    shortIndexed->hival = 2;
    shortIndexed->lookup = std::string(7, '\x80');
    const DAL::ColorSpacePtr shortPalette = DAL::ColorSpacePtr::Make(std::move(shortIndexed));
    // A profile that cannot be opened falls back on the device space of its N. With 1 that is
    // gray, so the Decode is what gets refused; 2 fits no device space and is refused itself. The
    // case with 2 also narrows the image to two pixels, because two samples each fill the same
    // 4-byte row.
    const auto icc = [](std::int32_t n) {
        auto profile = std::make_unique<ADP::Stream_ICC_Profile>();
        profile->n = n;
        profile->SetData(std::string(200, 'x'));  // no profile Little CMS can open
        auto cs = std::make_unique<CS>(CS::ICCBased);
        cs->profile = ADP::Memory::SwapablePtr<ADP::Stream_ICC_Profile>::Make(std::move(profile));
        return DAL::ColorSpacePtr::Make(std::move(cs));
    };

    // The region is columns 1 and 2 of row 1 of a 4 x 2 gray image; each
    // case changes one argument.
    struct Call {
        std::uint32_t width = 4, height = 2, x = 1, columns = 2, y = 1, rows = 1;
        DAL::ColorSpacePtr cs;
        std::vector<double> decode;
        std::uint8_t bits = 8;
        bool noSource = false, noDestination = false;
        DAL::CSKind kind = 1;
        // The size the call is told, which is less than the four bytes the buffer has: a write
        // past the region would show in the last two.
        std::uint32_t dstBits = 8, dstSize = 2;
    };
    // Row 1 is 50, 60, 70, 80, so columns 1 and 2 are 60 and 70, the bytes the accepted call has
    // to write.
    const std::vector<std::uint8_t> src{10, 20, 30, 40, 50, 60, 70, 80};
    const auto run = [&](const Call& c, std::vector<std::uint8_t>& dst) {
        // The source stride is 4 whatever the case changes. The destination stride of 16 is wider
        // than the row, yet a size of 2 is enough for one row: the gap after the last row is not
        // asked for.
        colors.ConvertImage(c.width, c.height, c.x, c.columns, c.y, c.rows, c.cs, false, c.decode, c.bits, 4,
                            c.noSource ? nullptr : src.data(), c.kind, false, c.dstBits, 16,
                            c.noDestination ? nullptr : dst.data(), c.dstSize, {}, {}, nullptr);
    };
    const DAL::ColorSpacePtr gray = ImageSpace(CS::DeviceGray);
    // The valid call gets its gray space first, so that a change can replace it or clear it.
    const auto with = [&](auto change) {
        Call c;
        c.cs = gray;
        change(c);
        return c;
    };
    // Each refusal is told apart by its code, by the value recorded with it, such as the Decode's
    // length of 3, and by the function that raised it. Pattern and kind 7 are refused in helper
    // functions, before ConvertImage makes its own checks.
    const struct {
        const char* name;
        Call call;
        std::string code;
        std::wstring data;
        const char* function = "Corvane::Varn::DAL::Colors::ConvertImage";
    } cases[] = {
        {"no colour space", with([](Call& c) { c.cs = {}; }), "Varn::ERR_WRONG_PARAM", L""},
        {"Pattern", with([](Call& c) { c.cs = ImageSpace(CS::Pattern); }), "Varn::ERR_WRONG_PARAM", L"",
         "Corvane::Varn::DAL::Colors::GetCompNum"},
        {"kind 7", with([](Call& c) { c.kind = 7; }), "Varn::ERR_INCONSISTENCY", L"7", "Corvane::Varn::DAL::GetColorModel"},
        {"Decode of 3", with([](Call& c) { c.decode = {0, 1, 0}; }), "Varn::ERR_WRONG_PARAM", L"3"},
        {"Decode of 3, Indexed", with([&](Call& c) { c.cs = indexedSpace, c.decode = {0, 1, 0}; }),
         "Varn::ERR_WRONG_PARAM", L"3"},
        {"Decode of 3, ICCBased", with([&](Call& c) { c.cs = icc(1), c.decode = {0, 1, 0}; }),
         "Varn::ERR_WRONG_PARAM", L"3"},
        {"3 bits", with([](Call& c) { c.bits = 3; }), "Varn::ERR_WRONG_PARAM", L""},
        {"no source", with([](Call& c) { c.noSource = true; }), "Varn::ERR_WRONG_PARAM", L""},
        {"height 0", with([](Call& c) { c.height = 0; }), "Varn::ERR_WRONG_PARAM", L""},
        {"no columns", with([](Call& c) { c.columns = 0; }), "Varn::ERR_WRONG_PARAM", L""},
        {"a column past the width", with([](Call& c) { c.x = 3; }), "Varn::ERR_WRONG_PARAM", L""},
        {"no rows", with([](Call& c) { c.rows = 0; }), "Varn::ERR_WRONG_PARAM", L""},
        {"a row past the height", with([](Call& c) { c.rows = 2; }), "Varn::ERR_WRONG_PARAM", L""},
        {"no destination", with([](Call& c) { c.noDestination = true; }), "Varn::ERR_WRONG_PARAM", L""},
        {"4-bit destination", with([](Call& c) { c.dstBits = 4; }), "Varn::ERR_WRONG_PARAM", L"4"},
        {"destination a byte short", with([](Call& c) { c.dstSize = 1; }), "Varn::ERR_SMALL_BUFFER", L"1"},
        {"unreadable profile of 2", with([&](Call& c) { c.cs = icc(2), c.width = 2, c.x = 0; }), "Varn::ERR_WRONG_PARAM",
         L"2"},
        {"tint of two inputs",
         with([&](Call& c) { c.cs = DAL::ColorSpacePtr(store.doc->GetObjectPtr(COS::ObjID(2, 0))); }),
         "Varn::ERR_PDF_STRUCTURE", L""},
        {"short palette", with([&](Call& c) { c.cs = shortPalette; }), "Varn::ERR_PDF_STRUCTURE", L"3"},
        {"exactly the region's size", with([](Call&) {}), Tavro::Test::kNone, L""},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> dst(4, 0xEE);
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { run(c.call, dst); }, &raised), c.code) << c.name;
        if (c.code == Tavro::Test::kNone) {
            EXPECT_EQ(dst, (std::vector<std::uint8_t>{60, 70, 0xEE, 0xEE})) << c.name;
            // The accepted call raised nothing, so there is no record to look at.
            continue;
        }
        // Reading the last record of an empty list would be undefined, so an empty one ends the
        // test here.
        ASSERT_FALSE(raised.empty()) << c.name;
        EXPECT_EQ(raised.back().Data1, c.data) << c.name;
        EXPECT_STREQ(raised.back().function, c.function) << c.name;
        EXPECT_EQ(dst, std::vector<std::uint8_t>(4, 0xEE)) << c.name;
    }
}

TEST_F(DalColorImage, SpecialColorantsAndUnreadableProfiles)
{
    // Separation All paints its tint as every ink; None paints nothing
    // (white), whatever the samples.
    const auto separation = [](const char* colorant) {
        // No tint transform is set: the results below have to come from the colorant's name, with
        // the alternate space as it stands.
        auto cs = std::make_unique<CS>(CS::Separation);
        cs->colorant = colorant;
        cs->alternate = ImageSpace(CS::DeviceGray);
        return DAL::ColorSpacePtr::Make(std::move(cs));
    };
    ImageRun all{colors, 2, 1, separation("All"), 8, {0, 255}, {}};
    // Tint 0 is no ink and so white, tint 255 is full ink and so black: gray and RGB run against
    // the tint, while CMYK below takes it as it is for all four inks.
    EXPECT_EQ(all.To(1), (std::vector<std::uint8_t>{255, 0}));
    EXPECT_EQ(all.To(3), (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0}));
    EXPECT_EQ(all.To(6), (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
    ImageRun none{colors, 2, 1, separation("None"), 8, {0, 255}, {}};
    EXPECT_EQ(none.To(1), (std::vector<std::uint8_t>{255, 255}));
    EXPECT_EQ(none.To(3), std::vector<std::uint8_t>(6, 255));
    EXPECT_EQ(none.To(6), std::vector<std::uint8_t>(8, 0));

    // DeviceN [Cyan Black] over DeviceCMYK: each sample goes to its own ink,
    // with no tint transform at all.
    auto process = std::make_unique<CS>(CS::DeviceN);
    process->colorants = {"Cyan", "Black"};
    process->alternate = ImageSpace(CS::DeviceCMYK);
    ImageRun inks{colors, 2, 1, DAL::ColorSpacePtr::Make(std::move(process)), 8, {51, 204, 255, 0}, {}};
    // The first pixel's samples 51 and 204 go to C and K, the second's 255 and 0 likewise; M and Y
    // have no colorant and stay 0.
    EXPECT_EQ(inks.To(6), (std::vector<std::uint8_t>{51, 0, 0, 204, 255, 0, 0, 0}));
    // [Black Black]: both go to K, and the second one's value is what stays.
    auto twice = std::make_unique<CS>(CS::DeviceN);
    twice->colorants = {"Black", "Black"};
    twice->alternate = ImageSpace(CS::DeviceCMYK);
    ImageRun black{colors, 2, 1, DAL::ColorSpacePtr::Make(std::move(twice)), 8, {51, 204, 255, 0}, {}};
    // The first pixel keeps 204 and drops 51; the second keeps 0 although 255 came first, so it is
    // the order that decides and not the larger value.
    EXPECT_EQ(black.To(6), (std::vector<std::uint8_t>{0, 0, 0, 204, 0, 0, 0, 0}));

    // A profile Little CMS cannot open: its Alternate, else the device space of its N.
    const auto unreadable = [](std::int32_t n, DAL::ColorSpacePtr alternate) {
        auto profile = std::make_unique<ADP::Stream_ICC_Profile>();
        profile->n = n;
        profile->alternate = std::move(alternate);
        profile->SetData(std::string(200, 'x'));
        auto cs = std::make_unique<CS>(CS::ICCBased);
        cs->profile = ADP::Memory::SwapablePtr<ADP::Stream_ICC_Profile>::Make(std::move(profile));
        return DAL::ColorSpacePtr::Make(std::move(cs));
    };
    const std::vector<std::uint8_t> samples = ImagePattern(12, 5);
    ImageRun asAll{colors, 2, 1, unreadable(1, separation("All")), 8, {0, 255}, {}};
    // This shows that the Alternate comes before N: the device space for an N of 1 is gray, which
    // would leave the samples as 0 and 255, while All turns them into 255 and 0.
    EXPECT_EQ(asAll.To(1), all.To(1));
    ImageRun asRgb{colors, 4, 1, unreadable(3, {}), 8, samples, {}};
    ImageRun rgb{colors, 4, 1, ImageSpace(CS::DeviceRGB), 8, samples, {}};
    // Here the Alternate is empty, so an N of 3 has to act as DeviceRGB, for the copy into RGB and
    // for the conversion into CMYK alike.
    EXPECT_EQ(asRgb.To(3), rgb.To(3));
    EXPECT_EQ(asRgb.To(6), rgb.To(6));
}

// An image converted in bands with one table cache: the first band makes
// the table (through one transform), every later band only reads it and
// makes no transform, with the same bytes as a conversion without a cache.
TEST_F(DalColorImage, KeptTableServesLaterBandsWithoutATransform)
{
    auto gray = std::make_unique<CS>(CS::CalGray);
    gray->whitePoint = {0.9505, 1.0, 1.089};
    gray->gamma = {1.8, 1, 1};
    auto rgb = std::make_unique<CS>(CS::CalRGB);
    rgb->whitePoint = {0.9505, 1.0, 1.089};
    rgb->gamma = {2.2, 2.2, 2.2};
    // The pixels have few possible values: 256 for one component of 8 bits, 4^3 = 64 for three of
    // 2 bits and 2^3 = 8 for three of 1 bit.
    const struct {
        DAL::ColorSpacePtr space;
        std::uint8_t bits;
        DAL::CSKind kind;
    } cases[] = {
        {DAL::ColorSpacePtr::Make(std::move(gray)), 8, 3},
        {DAL::ColorSpacePtr::Make(std::move(rgb)), 2, 1},
        {ImageSpace(CS::DeviceRGB), 1, 6},
    };
    for (const auto& c : cases) {
        const std::uint32_t width = 16, height = 4;
        const std::uint32_t srcRow = DAL::GetRowBytes(width, DAL::Colors::GetCompNum(c.space), c.bits);
        const std::uint32_t dstRow = width * DAL::Colors::GetCompNum(c.kind);
        const std::vector<std::uint8_t> src = ImagePattern(std::size_t(srcRow) * height, 21);
        // Converts row y alone. The source pointer stays at the start of the image and y picks the
        // row, while the destination holds just this band.
        const auto band = [&](std::uint32_t y, boost::shared_array<unsigned char>* cache) {
            std::vector<std::uint8_t> dst(dstRow, 0xEE);
            colors.ConvertImage(width, height, 0, width, y, 1, c.space, false, {}, c.bits, std::int32_t(srcRow),
                                src.data(), c.kind, false, 8, std::int32_t(dstRow), dst.data(), dstRow, {}, {}, cache);
            return dst;
        };
        boost::shared_array<unsigned char> cache;
        const auto first = band(0, &cache);
        ASSERT_TRUE(cache) << int(c.space->family);
        for (std::uint32_t y = 1; y < height; ++y) {
            // The counter is static and includes what earlier conversions made, so only its change
            // over one band says anything.
            const std::uint64_t made = DAL::Colors::GetFloatTransformsMade();
            const auto kept = band(y, &cache);
            EXPECT_EQ(DAL::Colors::GetFloatTransformsMade(), made) << int(c.space->family) << " band " << y;
            // The conversion without a cache may make transforms of its own, so it has to come
            // after the counts are compared.
            EXPECT_EQ(kept, band(y, nullptr)) << int(c.space->family) << " band " << y;
        }
        // The first band filled the table and gave its pixels in the same call; they have to match
        // the plain path as well.
        EXPECT_EQ(first, band(0, nullptr)) << int(c.space->family);
    }
}
