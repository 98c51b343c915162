// Packed image samples rescaled, copied, looked up in palettes and moved to
// and from doubles, and the checks that run before anything is written.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "TestUtil.h"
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
    if (w == 0) w = width - x;
    const std::int32_t dstStride = std::int32_t((std::uint64_t(w) * n * d + 7) / 8);
    Bytes dst(std::size_t(dstStride), 0xEE);
    const auto run = exactly ? &SamplesIntExactlyToInt8 : &SamplesIntToInt;
    run(width, 1, x, w, 0, 1, n, decode, b, std::int32_t(src.size()), src.data(), d, dstStride, dst.data(),
        dst.size());
    return dst;
}

TEST(SampleConversions, PackedSamplesAreRescaledCopiedAndDecoded)
{
    const struct {
        const char* what;
        Bytes src;
        std::uint32_t width, x, w;
        std::uint8_t n, b, d;
        std::vector<double> decode;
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
    Bytes src(256);
    for (int s = 0; s < 256; ++s) src[std::size_t(s)] = std::uint8_t(s);
    const std::vector<double> decode{0.2, 0.9};
    for (const std::uint8_t d : {1, 2, 4}) {
        SCOPED_TRACE(int(d));
        const Bytes direct = IntToInt(src, 256, 1, 8, d, decode);
        std::vector<double> values(256);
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
    const Bytes rgb{10, 20, 30, 40, 50, 60, 255, 0, 136};
    const Bytes rgb16{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // two entries of three 16-bit values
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
        Bytes dst(std::size_t(4 * 3 * c.d / 8), 0xEE);
        SamplesIndexToInt(4, 1, 0, 4, 0, 1, 2, 1, src.data(), c.palette->data(), c.palette->size(), c.d, 3,
                          std::int32_t(dst.size()), dst.data(), dst.size());
        EXPECT_EQ(dst, c.expected);
    }
}

TEST(SampleConversions, SamplesBecomeDoublesAndDoublesSamples)
{
    const Bytes full{0xFF, 0xFF, 0x00, 0x00};
    std::vector<double> out(2);
    SamplesIntToDouble(2, 1, 0, 2, 0, 1, 1, {}, {}, 16, 4, full.data(), out.data(), out.size());
    EXPECT_EQ(out, (std::vector<double>{1.0, 0.0}));
    SamplesIntToDouble(2, 1, 0, 2, 0, 1, 1, {}, {0, 0.5}, 16, 4, full.data(), out.data(), out.size());
    EXPECT_EQ(out, (std::vector<double>{0.5, 0.0}));
    SamplesIntToDouble(2, 1, 0, 2, 0, 1, 1, {1, 0}, {}, 16, 4, full.data(), out.data(), out.size());
    EXPECT_NEAR(out[0], 0.0, 1e-12);
    EXPECT_EQ(out[1], 1.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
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
        const std::uint32_t width = std::uint32_t(c.values.size());
        Bytes dst(c.expected.size(), 0xEE);
        SamplesDoubleToInt(width, 1, 1, c.range, c.values.data(), c.d, std::int32_t(dst.size()), dst.data(),
                           dst.size());
        EXPECT_EQ(dst, c.expected);
    }
}

TEST(SampleConversions, BadArgumentsAreRefusedBeforeAnythingIsWritten)
{
    const Bytes src(16, 0x55);
    const Bytes palette{1, 2, 3};
    Bytes dst(16, 0xEE);
    double doubles[8] = {};
    std::uint8_t* const out = dst.data();
    const struct {
        const char* what;
        std::function<void()> call;
        std::string code;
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
        EXPECT_EQ(dst, Bytes(16, 0xEE)) << "nothing written";
    }
}

}  // namespace
