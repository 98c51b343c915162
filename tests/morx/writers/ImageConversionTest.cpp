// The picture side of the writers: bicubic scaling, cropping, the image
// object's limits, and the PNG and JPEG encoders with their libraries'
// failures coming back as errors.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "TestUtil.h"
#include "morx/Image.h"
#include "morx/writers/ImageConversion.h"
#include "morx/writers/OutputFiles.h"

namespace {

using namespace Corvane;
using Tavro::Test::CodeOf;
using Tavro::Test::kNone;
namespace fs = std::filesystem;

TEST(MorxImageConversion, BicubicKeepsCornersUniformAreasAndCentres)
{
    struct Case {
        std::vector<std::uint8_t> pixels;
        std::uint32_t w, h, nw, nh;
        std::vector<std::uint8_t> expected;  // empty: only corners checked
    };
    const Case cases[] = {
        // A single target samples the source's centre.
        {{0, 100, 200}, 3, 1, 1, 1, {100}},
        {{0, 100, 200, 0, 100, 200, 0, 100, 200}, 3, 3, 1, 1, {100}},
        // Uniform stays uniform, up and down.
        {std::vector<std::uint8_t>(20, 77), 5, 4, 9, 7, std::vector<std::uint8_t>(63, 77)},
        {std::vector<std::uint8_t>(20, 77), 5, 4, 3, 2, std::vector<std::uint8_t>(6, 77)},
        // The first and last targets fall on the first and last sources.
        {{10, 50, 90, 130, 170}, 5, 1, 3, 1, {10, 90, 170}},
        {{10, 20, 30, 40}, 1, 4, 1, 2, {10, 40}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> p = c.pixels;
        std::uint32_t w = c.w, h = c.h;
        Morx::BicubicInterpolator(p, w, h, c.nw, c.nh, 8);
        EXPECT_EQ(w, c.nw);
        EXPECT_EQ(h, c.nh);
        EXPECT_EQ(p, c.expected);
    }
    std::vector<std::uint8_t> p(12, 1);
    std::uint32_t w = 2, h = 2;
    EXPECT_EQ(CodeOf([&] { Morx::BicubicInterpolator(p, w, h, 0, 1, 24); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { Morx::BicubicInterpolator(p, w, h, 1, 1, 32); }), "Morx::notImplemented");
    EXPECT_EQ(CodeOf([&] { Morx::BicubicInterpolator(p, w, h, 1u << 15, 1u << 14, 24); }), "Morx::notEnoughMemory");
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(p.size(), 12u);
}

// Shrinking: each new pixel is the rounded mean of the source pixels its box
// covers, channel by channel (opacity too), boxes of uneven size where the
// sides do not divide; a factor outside (0, 1) changes nothing.
TEST(MorxImageConversion, ScaleTakesTheMeanOfEachBoxChannelByChannel)
{
    struct Case {
        std::vector<std::uint8_t> pixels;
        std::uint32_t w, h, bits;
        double factor;
        std::uint32_t nw, nh;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        // Gray 4 x 2 to 2 x 1: two boxes of four.
        {{0, 10, 20, 30, 40, 50, 60, 70}, 4, 2, 8, 0.5, 2, 1, {25, 45}},
        // Gray 3 x 1 to 2 x 1: boxes of one and two pixels; 1.5 rounds up.
        {{9, 1, 2}, 3, 1, 8, 0.5, 2, 1, {9, 2}},
        // RGB 3 x 1 to 2 x 1, each channel alone.
        {{10, 20, 30, 0, 100, 201, 2, 50, 100}, 3, 1, 24, 0.5, 2, 1, {10, 20, 30, 1, 75, 151}},
        // RGB with opacity, 2 x 2 to one pixel.
        {{0, 0, 0, 255, 4, 8, 12, 0, 8, 16, 24, 255, 12, 24, 36, 1}, 2, 2, 32, 0.1, 1, 1, {6, 12, 18, 128}},
        // A column of three to two rows: rows of one and two.
        {{30, 60, 91}, 1, 3, 8, 0.6, 1, 2, {30, 76}},
        // No change for factors of 1 and above, 0 and below.
        {{1, 2, 3, 4}, 2, 2, 8, 1.0, 2, 2, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, 2, 2, 8, 0.0, 2, 2, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, 2, 2, 8, -0.5, 2, 2, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Morx::ImageConverter image(c.pixels.data(), c.w, c.h, c.bits, c.w * c.bits / 8, false, nullptr);
        image.Scale(c.factor);
        EXPECT_EQ(image.Width(), c.nw) << c.w << "x" << c.h << " by " << c.factor;
        EXPECT_EQ(image.Height(), c.nh) << c.w << "x" << c.h << " by " << c.factor;
        EXPECT_EQ(image.Pixels(), c.expected) << c.w << "x" << c.h << " by " << c.factor;
    }
}

// Loading: rows stored top first whatever order memory holds them in, the
// padding at each row's end skipped, and the stored image turned clockwise
// by the rotation (sides exchanged at 90 and 270).
TEST(MorxImageConversion, LoadTurnsTheImageAndSkipsRowPadding)
{
    // The image, top row first: 1 2 3 / 4 5 6.
    struct Case {
        std::int16_t rotation;
        std::uint32_t w, h;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {0, 3, 2, {1, 2, 3, 4, 5, 6}},
        // The top row is the left column read from the bottom.
        {90, 2, 3, {4, 1, 5, 2, 6, 3}},
        {180, 3, 2, {6, 5, 4, 3, 2, 1}},
        // The top row is the right column read from the top.
        {270, 2, 3, {3, 6, 2, 5, 1, 4}},
    };
    const std::vector<std::uint8_t> topDown = {1, 2, 3, 9, 4, 5, 6, 9}, bottomUp = {4, 5, 6, 9, 1, 2, 3, 9};
    const std::vector<std::uint8_t> tight = {1, 2, 3, 4, 5, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        for (const auto& [data, stride, up] : {std::tuple{&topDown, 4u, false}, std::tuple{&bottomUp, 4u, true},
                                              std::tuple{&tight, 3u, false}}) {
            Morx::ImageConverter image(data->data(), 3, 2, 8, stride, up, &c.rotation);
            EXPECT_EQ(image.Width(), c.w);
            EXPECT_EQ(image.Height(), c.h);
            EXPECT_EQ(image.Pixels(), c.expected) << "stride " << stride << (up ? " bottom up" : "");
        }
    }
    // Three-byte pixels move whole.
    const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    const std::int16_t quarter = 90;
    Morx::ImageConverter turned(rgb.data(), 2, 2, 24, 8, true, &quarter);
    EXPECT_EQ(turned.Pixels(), (std::vector<std::uint8_t>{1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12}));
}

TEST(MorxImageConversion, CropKeepsTheRectangleOrRefusesIt)
{
    const std::vector<std::uint8_t> gray = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        Morx::PixelRect rect;
        std::string code;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {{1, 1, 2, 2}, kNone, {5, 6, 8, 9}},
        {{0, 0, 3, 3}, kNone, gray},
        {{0, 2, 3, 1}, kNone, {7, 8, 9}},
        {{1, 1, 3, 2}, "Morx::wrongParam", gray},
        {{0, 0, 0, 1}, "Morx::wrongParam", gray},
        {{0xFFFFFFFFu, 0, 2, 1}, "Morx::wrongParam", gray},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> p = gray;
        std::uint32_t w = 3, h = 3;
        EXPECT_EQ(CodeOf([&] { Morx::Crop(p, w, h, 8, c.rect); }), c.code);
        EXPECT_EQ(p, c.expected);
    }
}

TEST(MorxImageConversion, ImageObjectsHaveAPixelCap)
{
    const std::uint8_t data[4] = {};
    EXPECT_EQ(CodeOf([&] { Morx::ImageConverter(data, 60000, 60000, 8, 60000, false, nullptr); }),
              "Morx::notEnoughMemory");
    // A 32-bit image resamples colour and opacity and keeps its pixel size.
    std::vector<std::uint8_t> rgba(5000 * 4, 200);
    Morx::ImageConverter tall(rgba.data(), 1, 5000, 32, 4, false, nullptr);
    tall.Resample(1, 50);
    EXPECT_EQ(tall.Height(), 50u);
    EXPECT_EQ(tall.Pixels(), std::vector<std::uint8_t>(200, 200));
}

// The bytes of a file.
std::string Bytes(const fs::path& p) { return Tavro::Test::ReadFile(p); }

TEST(MorxImageConversion, PngFilesKeepTheirAlphaAndLeaveNothingOnFailure)
{
    Tavro::Test::TempDir dir("png");
    const std::uint8_t rgba[8] = {255, 0, 0, 128, 0, 0, 255, 0};
    const Morx::ImageConverter withAlpha(rgba, 2, 1, 32, 8, false, nullptr);
    const fs::path a = dir.Path() / "a.png";
    withAlpha.SavePNG(a.wstring());
    const std::string pa = Bytes(a);
    ASSERT_GT(pa.size(), 33u);
    EXPECT_EQ(pa.substr(1, 3), "PNG");
    EXPECT_EQ(int(pa[24]), 8);  // bit depth
    EXPECT_EQ(int(pa[25]), 6);  // RGB with alpha

    const std::uint8_t gray[4] = {0, 64, 128, 255};
    const Morx::ImageConverter g(gray, 2, 2, 8, 2, false, nullptr);
    const fs::path b = dir.Path() / "b.png";
    g.SavePNG(b.wstring());
    const std::string pb = Bytes(b);
    EXPECT_EQ(int(pb[25]), 0);
    const std::size_t sbit = pb.find("sBIT");
    ASSERT_NE(sbit, std::string::npos);
    EXPECT_EQ(pb.substr(sbit - 4, 4), std::string("\0\0\0\1", 4));
    EXPECT_EQ(int(pb[sbit + 4]), 8);
    // An existing file is refused; replacing is asked for.
    EXPECT_EQ(CodeOf([&] { g.SavePNG(b.wstring()); }), "Morx::fileCreate");
    EXPECT_EQ(CodeOf([&] { g.SavePNG(b.wstring(), true); }), kNone);

    // libpng's refusal comes back as an error; the file is gone.
    const fs::path c = dir.Path() / "c.png";
    std::wstring what;
    EXPECT_EQ(CodeOf([&] { Morx::ToPNGFile(Morx::pngGray, gray, nullptr, 0x40000000u, 1, 1, c.wstring()); }, &what),
              "Morx::unknown");
    EXPECT_EQ(what, L"PNG - Too big image");
    EXPECT_FALSE(fs::exists(c));
    EXPECT_EQ(CodeOf([&] { Morx::ToPNGFile(Morx::pngGray, gray, nullptr, 1, 0, 1, c.wstring()); }), "Morx::wrongParam");
    EXPECT_FALSE(fs::exists(c));
    // Rows that carry their opacity go out as they are.
    const fs::path d = dir.Path() / "d.png";
    Morx::ToPNGFile(Morx::pngRGBAlpha, rgba, nullptr, 1, 2, 8, d.wstring());
    EXPECT_EQ(int(Bytes(d)[25]), 6);
    EXPECT_EQ(CodeOf([&] { Morx::ToPNGFile(Morx::pngRGBAlpha, rgba, gray, 1, 2, 8, (dir.Path() / "e.png").wstring()); }),
              "Morx::wrongParam");
    EXPECT_FALSE(Morx::PNGLibraryVersion().empty());
}

// The inflated image data of a PNG file: every IDAT chunk in order.
std::string PngImageData(const std::string& png)
{
    std::string idat;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = std::uint32_t(std::uint8_t(png[at])) << 24 | std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
                                     std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
        if (png.compare(at + 4, 4, "IDAT") == 0) idat += png.substr(at + 8, length);
        at += 12 + std::size_t(length);
    }
    std::string rows(1 << 16, '\0');
    uLongf size = uLongf(rows.size());
    if (uncompress(reinterpret_cast<Bytef*>(rows.data()), &size, reinterpret_cast<const Bytef*>(idat.data()),
                   uLong(idat.size())) != Z_OK)
        return {};
    rows.resize(size);
    return rows;
}

TEST(MorxImageConversion, UnfilteredPngRowsHoldThePixelsAsTheyAre)
{
    Tavro::Test::TempDir dir("png");
    // Three RGB rows of four pixels, 16 bytes apart: a ramp, so that an
    // adaptive filter would pick something other than none.
    std::vector<std::uint8_t> pixels(3 * 16, 0xEE);
    for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t i = 0; i < 12; ++i) pixels[y * 16 + i] = std::uint8_t(10 * i + 40 * y);
    for (const bool unfiltered : {false, true}) {
        const fs::path p = dir.Path() / (unfiltered ? "u.png" : "f.png");
        Morx::ToPNGFile(Morx::pngRGB, pixels.data(), nullptr, 3, 4, 16, p.wstring(), false, unfiltered);
        const std::string rows = PngImageData(Bytes(p));
        ASSERT_EQ(rows.size(), 3u * 13u);
        if (!unfiltered) {
            EXPECT_NE(rows[13], 0) << "the ramp is filtered by default";
            continue;
        }
        for (std::size_t y = 0; y < 3; ++y) {
            EXPECT_EQ(rows[y * 13], 0) << "row " << y;
            EXPECT_EQ(rows.substr(y * 13 + 1, 12), std::string(pixels.begin() + y * 16, pixels.begin() + y * 16 + 12));
        }
    }
}

TEST(MorxImageConversion, JpegQualityLimitsAndLibraryFailures)
{
    std::vector<std::uint8_t> rgb(16 * 8 * 3, 90);
    const Morx::ImageConverter img(rgb.data(), 16, 8, 24, 48, false, nullptr);
    for (int q : {0, 101}) EXPECT_EQ(CodeOf([&] { img.EncodeJPEG(std::uint8_t(q)); }), "Morx::wrongParam") << q;
    const Morx::ByteBuffer best = img.EncodeJPEG(100);
    ASSERT_GT(best.Length(), 4u);
    EXPECT_EQ(best.Data()[0], 0xFF);
    EXPECT_EQ(best.Data()[1], 0xD8);
    EXPECT_EQ(best.Data()[best.Length() - 2], 0xFF);
    EXPECT_EQ(best.Data()[best.Length() - 1], 0xD9);

    // A side past the format's limit: libjpeg refuses, the process goes on.
    std::vector<std::uint8_t> row(70000, 128);
    unsigned char* out = nullptr;
    std::size_t size = 0;
    std::wstring what;
    EXPECT_EQ(CodeOf([&] { Morx::ToJPEG(row.data(), 70000, true, 70000, 1, 90, &out, &size); }, &what),
              "Morx::unknown");
    EXPECT_FALSE(what.empty());
    EXPECT_EQ(out, nullptr);
    // The image object scales such a picture first and says so.
    const Morx::ImageConverter wide(row.data(), 70000, 1, 8, 70000, false, nullptr);
    std::vector<std::wstring> warnings;
    const Morx::ByteBuffer scaled = wide.EncodeJPEG(90, &warnings);
    EXPECT_GT(scaled.Length(), 0u);
    EXPECT_EQ(warnings.size(), 1u);

    EXPECT_EQ(CodeOf([&] { Morx::ByteBuffer(nullptr, 3); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { Morx::ByteBuffer(nullptr, 0); }), kNone);
}

}  // namespace
