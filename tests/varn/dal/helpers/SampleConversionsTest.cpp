// Packed image samples rescaled, copied, looked up in palettes and moved to
// and from doubles, and the checks that run before anything is written.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "varn/dal/helpers/Colors.h"
#include "varn/dal/helpers/SampleConversions.h"

namespace {

using namespace Corvane::Varn::DAL;
using Bytes = std::vector<std::uint8_t>;
using Tavro::Test::CodeOf;

// One row of width pixels of n components, region x..x+w, into a
// destination row exactly as long as the region needs.
Bytes IntToInt(const Bytes& src, std::uint32_t width, std::uint8_t n, std::uint8_t b, std::uint8_t d,
               const std::vector<double>& decode = {}, std::uint32_t x = 0, std::uint32_t w = 0, bool exactly = false)
{
    // A width of 0 stands for the rest of the row: width 4 from column 1 gives 3 pixels.
    if (w == 0) w = width - x;
    // Rounds the bits up to whole bytes: three 2-bit samples are 6 bits and take (6 + 7) / 8 = 1
    // byte. The product is 64 bits wide so that it cannot overflow before the division.
    const std::int32_t dstStride = std::int32_t((std::uint64_t(w) * n * d + 7) / 8);
    // The 0xEE filling makes a byte that the converter leaves alone show up in the comparison.
    Bytes dst(std::size_t(dstStride), 0xEE);
    // Both converters have the same signature, so one call serves them. The whole source counts as
    // a single row, hence its size as the stride.
    const auto run = exactly ? &SamplesIntExactlyToInt8 : &SamplesIntToInt;
    run(width, 1, x, w, 0, 1, n, decode, b, std::int32_t(src.size()), src.data(), d, dstStride, dst.data(),
        dst.size());
    return dst;
}

// The helper gives each case a destination of just the bytes its region needs, so the expected
// bytes also fix the padding: bits after the last sample are 0.
TEST(SampleConversions, PackedSamplesAreRescaledCopiedAndDecoded)
{
    // Samples are scaled by the ratio of the largest values. 128 at 8 bits becomes 128 * 15 / 255
    // = 7.53, rounded to 8. With a Decode, widening truncates (0.5 * 255 = 127.5 gives 127) and
    // narrowing rounds (0.66 * 15 = 9.9 gives 10). 2-bit samples 1 2 3, taken from column 1 of
    // 0x1B, are packed again from the first bit as 0x6C.
    const struct {
        const char* what;
        Bytes src;
        std::uint32_t width, x, w;
        // Components per pixel, then the bits per sample of the source and of the destination.
        std::uint8_t n, b, d;
        std::vector<double> decode;
        // Selects the converter that keeps the sample values instead of scaling them. There 200 at
        // 4 bits is held to 15, so it cannot spill into the 1 beside it: 0xF1.
        bool exactly;
        Bytes expected;
    } cases[] = {
        {"1-bit 1 0 1 widened", {0xA0}, 3, 0, 0, 1, 1, 8, {}, false, {255, 0, 255}},
        {"8-bit 128 narrowed to 4 bits", {128}, 1, 0, 0, 1, 8, 4, {}, false, {0x80}},
        {"4-bit 10 and 5, whole row", {0xA5}, 2, 0, 0, 1, 4, 4, {}, false, {0xA5}},
        {"4-bit 10 and 5 from column 2", {0x12, 0xA5}, 4, 2, 2, 1, 4, 4, {}, false, {0xA5}},
        {"2-bit samples packed again from column 1", {0x1B}, 4, 1, 3, 1, 2, 2, {}, false, {0x6C}},
        {"16-bit to 8 rounds", {0x80, 0x00, 0xFF, 0xFF}, 2, 0, 0, 1, 16, 8, {}, false, {128, 255}},
        {"8-bit to 16 is exact", {255, 1}, 2, 0, 0, 1, 8, 16, {}, false, {0xFF, 0xFF, 0x01, 0x01}},
        {"Decode 1 0 inverts 8-bit samples", {0, 255, 100}, 3, 0, 0, 1, 8, 8, {1, 0}, false, {255, 0, 155}},
        {"Decode 1 0 inverts 1-bit samples widened", {0x40}, 2, 0, 0, 1, 1, 8, {1, 0}, false, {255, 0}},
        {"Decode widening truncates", {0x80}, 1, 0, 0, 1, 1, 8, {0, 0.5}, false, {127}},
        {"Decode narrowing rounds", {255}, 1, 0, 0, 1, 8, 4, {0, 0.66}, false, {0xA0}},
        {"Decode out of 0..1 is clipped, per component", {10, 10}, 1, 0, 0, 2, 8, 8, {-5, 5, 2, 3}, false,
         {0, 255}},
        {"exact values widened", {0x1B}, 4, 0, 0, 1, 2, 8, {}, true, {0, 1, 2, 3}},
        {"exact values through a Decode in sample units", {0x1B}, 4, 0, 0, 1, 2, 8, {3, 0}, true, {3, 2, 1, 0}},
        {"an exact value too large for 4 bits spares its neighbour", {200, 1}, 2, 0, 0, 1, 8, 4, {}, true, {0xF1}},
        {"exact values of equal depth copy whole rows", {0x1B}, 4, 0, 0, 1, 2, 2, {}, true, {0x1B}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IntToInt(c.src, c.width, c.n, c.b, c.d, c.decode, c.x, c.w, c.exactly), c.expected);
    }
}

// A narrowing with a Decode list gives what the way through doubles gives.
TEST(SampleConversions, DecodedNarrowingMatchesTheWayThroughDoubles)
{
    // Holds each 8-bit value once, so the comparison covers the rounding of every possible sample.
    Bytes src(256);
    for (int s = 0; s < 256; ++s) src[std::size_t(s)] = std::uint8_t(s);
    const std::vector<double> decode{0.2, 0.9};
    // These depths all narrow. Where a Decode widens, the direct way truncates, 0.5 to 127 at 8
    // bits, while the way through doubles rounds to 128, so the two would not agree.
    for (const std::uint8_t d : {1, 2, 4}) {
        SCOPED_TRACE(int(d));
        const Bytes direct = IntToInt(src, 256, 1, 8, d, decode);
        std::vector<double> values(256);
        // The Decode is applied on this first half of the way. The empty Range on both halves
        // leaves the doubles in 0..1.
        SamplesIntToDouble(256, 1, 0, 256, 0, 1, 1, decode, {}, 8, 256, src.data(), values.data(), values.size());
        Bytes through(direct.size(), 0xEE);
        SamplesDoubleToInt(256, 1, 1, {}, values.data(), d, std::int32_t(through.size()), through.data(),
                           through.size());
        EXPECT_EQ(direct, through);
    }
}

TEST(SampleConversions, RowsFollowTheStrideMagnitudes)
{
    // Three rows of two 8-bit samples, rows 3 bytes apart; rows 1 and 2 go
    // to a destination whose rows are 2 bytes apart, then to one whose
    // rows are 3 apart like the source (one block), then stride 0.
    const Bytes src{1, 2, 0, 3, 4, 0, 5, 6, 0};
    // The sign of a stride plays no part: -3 and -2 read and write the same bytes as 3 and 2. With
    // equal strides the gap byte between the rows is copied along, but the byte after the last row
    // keeps its 0xEE. With a destination stride of 0 both rows land in the same place, and the
    // last one, 5 6, remains.
    const struct {
        std::int32_t srcStride, dstStride;
        std::uint8_t d;
        Bytes expected;
    } cases[] = {
        {3, 2, 8, {3, 4, 5, 6}},
        {-3, -2, 8, {3, 4, 5, 6}},
        {3, 3, 8, {3, 4, 0, 5, 6, 0xEE}},
        {3, 0, 8, {5, 6, 0xEE, 0xEE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcStride) + " " + std::to_string(c.dstStride));
        Bytes dst(c.expected.size(), 0xEE);
        // The region starts at row 1, so reading begins 3 bytes into the source, while writing
        // begins at the start of the destination.
        SamplesIntToInt(2, 3, 0, 2, 1, 2, 1, {}, 8, c.srcStride, src.data(), c.d, c.dstStride, dst.data(),
                        dst.size());
        EXPECT_EQ(dst, c.expected);
    }
}

TEST(SampleConversions, IndexesTakeTheirPaletteEntries)
{
    // 2-bit indexes 0 1 2 3 over a palette of three RGB entries: index 3 is
    // past the last entry and takes it.
    const Bytes src{0x1B};
    // Nine bytes make three entries of three components. The palette's length decides which index
    // is the last one with an entry of its own.
    const Bytes rgb{10, 20, 30, 40, 50, 60, 255, 0, 136};
    const Bytes rgb16{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // two entries of three 16-bit values
    // The 16-bit palette has just two entries, so indexes 2 and 3 both take the second. At 4 bits
    // the palette is still read as bytes and each value is scaled: 60 * 15 / 255 = 3.53 gives 4,
    // and 136 gives 8.
    const struct {
        const char* what;
        const Bytes* palette;
        std::uint8_t d;
        Bytes expected;
    } cases[] = {
        {"bytes", &rgb, 8, {10, 20, 30, 40, 50, 60, 255, 0, 136, 255, 0, 136}},
        {"16-bit values as stored", &rgb16, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 7, 8, 9, 10, 11, 12, 7, 8, 9,
                                                10, 11, 12}},
        {"narrowed to 4 bits", &rgb, 4, {0x11, 0x22, 0x34, 0xF0, 0x8F, 0x08}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Four pixels of three components take 12 bytes at 8 bits, 24 at 16 bits and 6 at 4 bits.
        Bytes dst(std::size_t(4 * 3 * c.d / 8), 0xEE);
        SamplesIndexToInt(4, 1, 0, 4, 0, 1, 2, 1, src.data(), c.palette->data(), c.palette->size(), c.d, 3,
                          std::int32_t(dst.size()), dst.data(), dst.size());
        EXPECT_EQ(dst, c.expected);
    }
}

TEST(SampleConversions, SamplesBecomeDoublesAndDoublesSamples)
{
    // The largest and the smallest 16-bit sample, the two ends of the scale.
    const Bytes full{0xFF, 0xFF, 0x00, 0x00};
    std::vector<double> out(2);
    SamplesIntToDouble(2, 1, 0, 2, 0, 1, 1, {}, {}, 16, 4, full.data(), out.data(), out.size());
    EXPECT_EQ(out, (std::vector<double>{1.0, 0.0}));
    // The Range stretches the result after scaling: the full sample gives 0.5, the upper end,
    // instead of 1.
    SamplesIntToDouble(2, 1, 0, 2, 0, 1, 1, {}, {0, 0.5}, 16, 4, full.data(), out.data(), out.size());
    EXPECT_EQ(out, (std::vector<double>{0.5, 0.0}));
    // A Decode of 1 0 turns the scale round. The value near 0 comes from a subtraction, so it is
    // compared with a tolerance.
    SamplesIntToDouble(2, 1, 0, 2, 0, 1, 1, {1, 0}, {}, 16, 4, full.data(), out.data(), out.size());
    EXPECT_NEAR(out[0], 0.0, 1e-12);
    EXPECT_EQ(out[1], 1.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The Range is mapped to the full scale: 50 of 0..100 is 127.5 at 8 bits and rounds to 128.
    // NaN gives 0, and so does a Range whose ends are equal, where scaling would divide by 0. At 4
    // bits the three samples 0, 15 and 8 fill one and a half bytes, and the last half byte is 0.
    const struct {
        const char* what;
        std::vector<double> values, range;
        std::uint8_t d;
        Bytes expected;
    } cases[] = {
        {"clipped to 0..1", {1.2, -3, nan}, {}, 8, {255, 0, 0}},
        {"scaled from the Range", {100.4, 50, -1}, {0, 100}, 8, {255, 128, 0}},
        {"a Range without width", {5}, {5, 5}, 8, {0}},
        {"packed at 4 bits", {0, 1, 0.5}, {}, 4, {0x0F, 0x80}},
        {"16 bits, high byte first", {1, 0.5}, {}, 16, {0xFF, 0xFF, 0x80, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each value is one pixel of one component, so the case's list sets the width.
        const std::uint32_t width = std::uint32_t(c.values.size());
        Bytes dst(c.expected.size(), 0xEE);
        SamplesDoubleToInt(width, 1, 1, c.range, c.values.data(), c.d, std::int32_t(dst.size()), dst.data(),
                           dst.size());
        EXPECT_EQ(dst, c.expected);
    }
}

TEST(SampleConversions, BadArgumentsAreRefusedBeforeAnythingIsWritten)
{
    // Sixteen bytes suffice for the sound parts of each call, so a refusal comes from the argument
    // the case names.
    const Bytes src(16, 0x55);
    const Bytes palette{1, 2, 3};
    Bytes dst(16, 0xEE);
    double doubles[8] = {};
    std::uint8_t* const out = dst.data();
    // Sizes miss by little where they can: four 16-bit samples need 8 bytes and the stride is 7;
    // two rows of stride 8 need 16 bytes and 15 are given. The source stride of -3 fails by its
    // magnitude, since a row takes 4 bytes. A bad depth gives ERR_SMALL_BUFFER from the integer
    // converters but ERR_WRONG_PARAM from those for doubles.
    const struct {
        const char* what;
        std::function<void()> call;
        std::string code;
        // The number the error carries, as text, or empty when it carries none. It shows which
        // check spoke when several share a code.
        std::wstring data1;
    } cases[] = {
        {"a region one column past the width",
         [&] { SamplesIntToInt(4, 1, 1, 4, 0, 1, 1, {}, 8, 4, src.data(), 8, 4, out, 16); }, "Varn::ERR_SMALL_BUFFER",
         L""},
        {"a region one row past the height",
         [&] { SamplesIntToInt(4, 2, 0, 4, 1, 2, 1, {}, 8, 4, src.data(), 8, 4, out, 16); }, "Varn::ERR_SMALL_BUFFER",
         L""},
        {"no components", [&] { SamplesIntToInt(4, 1, 0, 4, 0, 1, 0, {}, 8, 4, src.data(), 8, 4, out, 16); },
         "Varn::ERR_SMALL_BUFFER", L""},
        {"a depth of 3", [&] { SamplesIntToInt(4, 1, 0, 4, 0, 1, 1, {}, 3, 4, src.data(), 8, 4, out, 16); },
         "Varn::ERR_SMALL_BUFFER", L"3"},
        {"a destination depth of 12",
         [&] { SamplesIntExactlyToInt8(4, 1, 0, 4, 0, 1, 1, {}, 8, 4, src.data(), 12, 4, out, 16); },
         "Varn::ERR_SMALL_BUFFER", L"12"},
        {"a source stride below its row",
         [&] { SamplesIntToInt(4, 1, 0, 4, 0, 1, 1, {}, 8, -3, src.data(), 8, 4, out, 16); }, "Varn::ERR_SMALL_BUFFER",
         L"-3"},
        {"a destination stride below its row",
         [&] { SamplesIntToInt(4, 1, 0, 4, 0, 1, 1, {}, 8, 4, src.data(), 16, 7, out, 16); },
         "Varn::ERR_SMALL_BUFFER", L"7"},
        {"a destination below stride times rows",
         [&] { SamplesIntToInt(4, 2, 0, 4, 0, 2, 1, {}, 8, 4, src.data(), 8, 8, out, 15); }, "Varn::ERR_SMALL_BUFFER",
         L"15"},
        {"no source", [&] { SamplesIntToInt(4, 1, 0, 4, 0, 1, 1, {}, 8, 4, nullptr, 8, 4, out, 16); },
         "Varn::ERR_SMALL_BUFFER", L""},
        {"no destination", [&] { SamplesIntToInt(4, 1, 0, 4, 0, 1, 1, {}, 8, 4, src.data(), 8, 4, nullptr, 16); },
         "Varn::ERR_WRONG_PARAM", L""},
        {"a Decode list of three numbers",
         [&] { SamplesIntToInt(4, 1, 0, 4, 0, 1, 1, {0, 1, 0}, 8, 4, src.data(), 8, 4, out, 16); },
         "Varn::ERR_WRONG_PARAM", L"3"},
        {"16-bit indexes",
         [&] { SamplesIndexToInt(4, 1, 0, 4, 0, 1, 16, 8, src.data(), palette.data(), 3, 8, 1, 4, out, 16); },
         "Varn::ERR_SMALL_BUFFER", L"16"},
        {"no palette", [&] { SamplesIndexToInt(4, 1, 0, 4, 0, 1, 8, 4, src.data(), nullptr, 0, 8, 1, 4, out, 16); },
         "Varn::ERR_SMALL_BUFFER", L""},
        {"a palette without one whole entry",
         [&] { SamplesIndexToInt(4, 1, 0, 4, 0, 1, 8, 4, src.data(), palette.data(), 3, 8, 4, 16, out, 16); },
         "Varn::ERR_SMALL_BUFFER", L""},
        {"doubles: an empty image",
         [&] { SamplesIntToDouble(0, 1, 0, 1, 0, 1, 1, {}, {}, 8, 4, src.data(), doubles, 8); },
         "Varn::ERR_WRONG_PARAM", L""},
        {"doubles: a Range of one number",
         [&] { SamplesIntToDouble(4, 1, 0, 4, 0, 1, 1, {}, {1}, 8, 4, src.data(), doubles, 8); },
         "Varn::ERR_WRONG_PARAM", L"1"},
        {"doubles: a depth of 5",
         [&] { SamplesIntToDouble(4, 1, 0, 4, 0, 1, 1, {}, {}, 5, 4, src.data(), doubles, 8); },
         "Varn::ERR_WRONG_PARAM", L"5"},
        {"doubles: a region past the width",
         [&] { SamplesIntToDouble(4, 1, 3, 2, 0, 1, 1, {}, {}, 8, 4, src.data(), doubles, 8); },
         "Varn::ERR_SMALL_BUFFER", L""},
        {"doubles: too few doubles",
         [&] { SamplesIntToDouble(4, 2, 0, 4, 0, 2, 1, {}, {}, 8, 4, src.data(), doubles, 7); },
         "Varn::ERR_SMALL_BUFFER", L"7"},
        {"samples: a depth of 0", [&] { SamplesDoubleToInt(4, 1, 1, {}, doubles, 0, 4, out, 16); },
         "Varn::ERR_WRONG_PARAM", L"0"},
        {"samples: no source", [&] { SamplesDoubleToInt(4, 1, 1, {}, nullptr, 8, 4, out, 16); },
         "Varn::ERR_WRONG_PARAM", L""},
        {"samples: a destination below stride times rows",
         [&] { SamplesDoubleToInt(4, 2, 1, {}, doubles, 8, 8, out, 12); }, "Varn::ERR_SMALL_BUFFER", L"12"},
        {"samples: stride 0 still needs one row",
         [&] { SamplesDoubleToInt(4, 2, 1, {}, doubles, 8, 0, out, 3); }, "Varn::ERR_SMALL_BUFFER", L"3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring data1;
        EXPECT_EQ(CodeOf(c.call, &data1), c.code);
        EXPECT_EQ(data1, c.data1);
        // The destination is shared by the cases and not filled again, so a stray write would also
        // fail the cases after it.
        EXPECT_EQ(dst, Bytes(16, 0xEE)) << "nothing written";
    }
}

// The table converters against each pixel converted alone through the same
// profiles: 1, 3 and 4 components, whole rows and partial regions, a
// Decode, 8- and 16-bit destinations and a CMYK kind's 0..100 inks.
TEST(SampleConversions, TablesGiveEachPixelTheColourOfItsValue)
{
    // Declared before colors, which is given its address, so it is destroyed after it.
    Functions functions;
    const Colors colors(nullptr, &functions);
    using Converter = decltype(&ConvertSamplesByTable1);
    // Going by the labels and the component counts, kinds 1 and 2 are gray, 3 and 4 RGB and 6
    // CMYK. The start columns that are not 0 make the bit position within a byte matter: column 3
    // of 1-bit gray begins in the middle of the first byte.
    const struct {
        const char* what;
        Converter convert;
        // Components of a source pixel; it has to fit the converter chosen before it.
        std::uint32_t n;
        CSKind from, to;
        std::uint8_t b;
        std::uint32_t width, x, columns;
        std::vector<double> decode;
        std::uint32_t db;
    } cases[] = {
        {"1-bit gray, whole rows, a byte at a time", &ConvertSamplesByTable1, 1, 2, 3, 1, 80, 0, 80, {}, 8},
        {"1-bit gray from column 3, inverted", &ConvertSamplesByTable1, 1, 2, 3, 1, 80, 3, 70, {1, 0}, 8},
        {"2-bit gray, a short region", &ConvertSamplesByTable1, 1, 2, 1, 2, 9, 2, 5, {}, 8},
        {"4-bit gray to 16 bits", &ConvertSamplesByTable1, 1, 2, 3, 4, 40, 1, 33, {}, 16},
        {"8-bit gray", &ConvertSamplesByTable1, 1, 2, 3, 8, 7, 1, 5, {}, 8},
        {"8-bit gray to 16 bits", &ConvertSamplesByTable1, 1, 2, 1, 8, 7, 0, 7, {}, 16},
        {"1-bit RGB into gray", &ConvertSamplesByTable3, 3, 3, 1, 1, 13, 1, 11, {}, 8},
        {"2-bit RGB, decoded, to a CMYK kind", &ConvertSamplesByTable3, 3, 3, 6, 2, 6, 0, 6, {0, 0.5, 1, 0, 0, 1}, 8},
        {"1-bit CMYK into RGB", &ConvertSamplesByTable4, 4, 6, 3, 1, 10, 2, 8, {}, 8},
        {"2-bit CMYK into RGB at 16 bits", &ConvertSamplesByTable4, 4, 6, 4, 2, 5, 0, 5, {}, 16},
    };
    for (const auto& c : cases) {
        cmsHPROFILE from = colors.GetKindProfile(c.from), to = colors.GetKindProfile(c.to);
        // The region is rows 1 and 2 of three, so a converter that ignored the start row would
        // read other bytes.
        const std::uint32_t m = Colors::GetCompNum(c.to), height = 3, rows = 2, y = 1;
        const bool cmykIn = c.from == 6, cmykOut = c.to == 6;
        // Little CMS units: CMYK inks run 0..100.
        std::vector<double> decode = c.decode;
        // A full ink sample thus becomes 100, the unit in which the profile expects it, instead of
        // 1.
        if (cmykIn) decode = {0, 100, 0, 100, 0, 100, 0, 100};
        // Tells the converter that CMYK results run to 100, so that 100 becomes the largest
        // destination sample.
        const std::vector<double> outRange = cmykOut ? std::vector<double>{0, 100, 0, 100, 0, 100, 0, 100}
                                                     : std::vector<double>{};
        // Source rows start on whole bytes: 13 RGB pixels of 1 bit are 39 bits and take 5 bytes.
        const std::uint32_t srcRow = std::uint32_t((std::uint64_t(c.width) * c.n * c.b + 7) / 8);
        Bytes src(std::size_t(srcRow) * height);
        // A fixed pattern without chance in it: 11, 48, 85 and so on. As 37 is odd, the bytes
        // repeat only after 256.
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::uint8_t(i * 37 + 11);
        const std::uint32_t dstRow = c.columns * m * (c.db / 8);
        Bytes dst(std::size_t(dstRow) * rows, 0xEE);
        // Starts empty for each case, so the first run has to make the table and the later ones
        // find it here.
        boost::shared_array<unsigned char> cache;
        // Fills the destination anew each time; otherwise a run that wrote nothing would pass on
        // the bytes of the run before.
        const auto run = [&](cmsHPROFILE a, cmsHPROFILE z) {
            std::fill(dst.begin(), dst.end(), 0xEE);
            return c.convert(c.width, height, c.x, c.columns, y, rows, {}, decode, {}, c.b, std::int32_t(srcRow),
                             src.data(), c.to, c.db, std::int32_t(dstRow), dst.data(), std::uint32_t(dst.size()), {}, {},
                             &cache, a, z, outRange, {});
        };
        ASSERT_TRUE(run(from, to)) << c.what;
        // The largest source and destination samples, for example 3 at 2 bits and 65535 at 16
        // bits.
        const double maxS = double((1u << c.b) - 1), maxD = double((1u << c.db) - 1);
        // Keeps each colour already converted. Few distinct values occur at these depths, so most
        // pixels need no transform of their own.
        std::map<std::vector<double>, std::vector<double>> converted;
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t p = 0; p < c.columns; ++p) {
                std::vector<double> colour(c.n), expected(m);
                for (std::uint32_t k = 0; k < c.n; ++k) {
                    // ReadSample takes the start of the row and the number of the sample in it,
                    // not a byte offset, so the column is multiplied by the components.
                    const double s = ReadSample(src.data() + (y + r) * srcRow, (c.x + p) * c.n + k, c.b);
                    // Decode runs linearly between its pair: with 0 0.5, the 2-bit sample 3 gives
                    // 0.5 and the sample 1 gives 0.5 / 3.
                    colour[k] = decode.empty() ? s / maxS : decode[2 * k] + s * (decode[2 * k + 1] - decode[2 * k]) / maxS;
                }
                auto known = converted.find(colour);
                if (known == converted.end()) {
                    // The reference value: one colour through the same two profiles, with no table
                    // in between.
                    GetColors(1, from, colour.data(), to, expected.data());
                    known = converted.emplace(colour, expected).first;
                }
                expected = known->second;
                for (std::uint32_t k = 0; k < m; ++k) {
                    // Brings the result to destination units: an ink of 50 becomes 0.5 and then
                    // 127.5 at 8 bits. The clamp stands for the limits of the packed sample.
                    const double v = std::clamp(expected[k] / (cmykOut ? 100 : 1), 0.0, 1.0) * maxD;
                    const std::size_t at = std::size_t(r) * dstRow + (std::size_t(p) * m + k) * (c.db / 8);
                    // 16-bit samples are stored high byte first.
                    const double got = c.db == 8 ? dst[at] : dst[at] * 256.0 + dst[at + 1];
                    // One destination step is allowed, as the expected value is not rounded.
                    EXPECT_NEAR(got, v, 1.0) << c.what << " row " << r << " pixel " << p << " component " << k;
                }
            }
        // The kept table serves the next call without any profile; a table
        // of another length is made again.
        const Bytes first = dst;
        // Without profiles no table can be made, so success here proves that the kept one was
        // used.
        ASSERT_TRUE(run(nullptr, nullptr)) << c.what;
        EXPECT_EQ(dst, first) << c.what;
        const std::uint32_t wrongLength = 3;
        // The table begins with its length in 4 bytes. Overwriting it leaves a table that does not
        // fit the call, which must be made again: without profiles that fails, with them it gives
        // the first result.
        std::memcpy(cache.get(), &wrongLength, 4);
        EXPECT_EQ(CodeOf([&] { run(nullptr, nullptr); }), "Varn::ERR_WRONG_PARAM") << c.what;
        ASSERT_TRUE(run(from, to)) << c.what;
        EXPECT_EQ(dst, first) << c.what;
    }
}

TEST(SampleConversions, TableConvertersRefuseBadArgumentsBeforeWriting)
{
    Functions functions;
    const Colors colors(nullptr, &functions);
    cmsHPROFILE gray = colors.GetKindProfile(2), rgb = colors.GetKindProfile(3);
    const Bytes src(16, 0x5A);
    // Shared by the cases and expected to stay empty. A table left by one call would let the next
    // go without its profiles and hide the checks on them.
    boost::shared_array<unsigned char> cache;
    Bytes dst(16, 0xEE);
    // The defaults form a valid call: eight 1-bit gray pixels in one source byte become eight gray
    // bytes, one row of two. A case changes what it needs to break one rule.
    struct Call {
        std::uint32_t width = 8, height = 2, x = 0, columns = 8, y = 0, rows = 1;
        std::vector<double> decode, outRange;
        std::uint8_t b = 1;
        std::int32_t srcStride = 1;
        bool noSource = false, noDestination = false, noCache = false;
        CSKind kind = 1;
        std::uint32_t db = 8, dstSize = 8;
        std::int32_t dstStride = 8;
        cmsHPROFILE from = nullptr, to = nullptr;
    };
    const auto with = [&](auto change) {
        Call c;
        // Set before the change is applied, so that a case can replace either profile or take it
        // away.
        c.from = gray, c.to = gray;
        change(c);
        return c;
    };
    // Some cases fix the order of the checks. With 16 columns both strides are too short, and the
    // source's 1 is the one reported. The RGB case has a destination too small for three
    // components, yet its output range is refused first.
    const struct {
        const char* what;
        Call call;
        // Chooses the converter: 1 for single-component samples, 3 for RGB. For RGB at 4 bits a
        // pixel has 12 bits, which would take 4096 table entries; its source stride of 12 is
        // correct, so only the depth is refused.
        std::uint32_t n;
        std::string code;
        std::wstring data1;
    } cases[] = {
        {"no table cache", with([](Call& c) { c.noCache = true; }), 1, "Varn::ERR_WRONG_PARAM", L""},
        {"4-bit RGB needs more than 256 entries", with([](Call& c) { c.b = 4, c.srcStride = 12; }), 3,
         "Varn::ERR_WRONG_PARAM", L"4"},
        {"16-bit gray", with([](Call& c) { c.b = 16, c.srcStride = 16; }), 1, "Varn::ERR_WRONG_PARAM", L"16"},
        {"a 4-bit destination", with([](Call& c) { c.db = 4; }), 1, "Varn::ERR_WRONG_PARAM", L"4"},
        {"kind 7", with([](Call& c) { c.kind = 7; }), 1, "Varn::ERR_INCONSISTENCY", L"7"},
        {"a Decode of three numbers", with([](Call& c) { c.decode = {0, 1, 0}; }), 1, "Varn::ERR_WRONG_PARAM", L"3"},
        {"an output range of one pair for RGB", with([&](Call& c) { c.kind = 3, c.to = rgb, c.outRange = {0, 1}; }),
         1, "Varn::ERR_WRONG_PARAM", L"2"},
        {"a column past the width", with([](Call& c) { c.x = 1; }), 1, "Varn::ERR_SMALL_BUFFER", L""},
        {"a row past the height", with([](Call& c) { c.y = 1, c.rows = 2; }), 1, "Varn::ERR_SMALL_BUFFER", L""},
        {"no source", with([](Call& c) { c.noSource = true; }), 1, "Varn::ERR_SMALL_BUFFER", L""},
        {"no destination", with([](Call& c) { c.noDestination = true; }), 1, "Varn::ERR_WRONG_PARAM", L""},
        {"a source stride below its row", with([](Call& c) { c.width = 16, c.columns = 16; }), 1,
         "Varn::ERR_SMALL_BUFFER", L"1"},
        {"a destination stride below its row", with([](Call& c) { c.dstStride = -7; }), 1, "Varn::ERR_SMALL_BUFFER",
         L"-7"},
        {"a destination a byte short", with([](Call& c) { c.dstSize = 7; }), 1, "Varn::ERR_SMALL_BUFFER", L"7"},
        {"no profiles to make the table", with([](Call& c) { c.from = nullptr; }), 1, "Varn::ERR_WRONG_PARAM", L""},
        {"an RGB profile for gray samples", with([&](Call& c) { c.from = rgb; }), 1, "Varn::ERR_WRONG_PARAM", L""},
    };
    for (const auto& c : cases) {
        const Call& a = c.call;
        const auto convert = c.n == 1 ? &ConvertSamplesByTable1 : &ConvertSamplesByTable3;
        std::wstring data1;
        EXPECT_EQ(CodeOf(
                      [&] {
                          convert(a.width, a.height, a.x, a.columns, a.y, a.rows, {}, a.decode, {}, a.b, a.srcStride,
                                  a.noSource ? nullptr : src.data(), a.kind, a.db, a.dstStride,
                                  a.noDestination ? nullptr : dst.data(), a.dstSize, {}, {},
                                  a.noCache ? nullptr : &cache, a.from, a.to, a.outRange, {});
                      },
                      &data1),
                  c.code)
            << c.what;
        EXPECT_EQ(data1, c.data1) << c.what;
        // All 16 bytes are compared although the calls are told of at most 8, so a write past the
        // stated size would show as well.
        EXPECT_EQ(dst, Bytes(16, 0xEE)) << c.what;
        EXPECT_FALSE(cache) << c.what;
    }
}

}  // namespace
