#include <gtest/gtest.h>

#include <lcms2.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/ColorSpace.h"
#include "varn/dal/helpers/Colors.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;
namespace DAL = Corvane::Varn::DAL;
using CS = ADP::ColorSpace;

namespace {

DAL::ColorSpacePtr Space(std::uint32_t family)
{
    return DAL::ColorSpacePtr::Make(std::make_unique<CS>(family));
}

DAL::ColorSpacePtr IccSpace(std::int32_t n, std::string bytes, DAL::ColorSpacePtr alternate = {})
{
    auto profile = std::make_unique<ADP::Stream_ICC_Profile>();
    profile->n = n;
    profile->alternate = alternate;
    profile->SetData(std::move(bytes));
    auto cs = std::make_unique<CS>(CS::ICCBased);
    cs->profile = ADP::Memory::SwapablePtr<ADP::Stream_ICC_Profile>::Make(std::move(profile));
    return DAL::ColorSpacePtr::Make(std::move(cs));
}

std::string ProfileBytes(cmsHPROFILE p)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &size);
    return bytes;
}

// A fixture with the object model started (for the typed stores).
class DalColors : public ::testing::Test {
protected:
    DAL::Functions functions;
    DAL::Colors colors{nullptr, &functions};
};

}  // namespace

TEST_F(DalColors, ValueHelpers)
{
    EXPECT_EQ(DAL::Clip(5, 0, 1), 1);
    EXPECT_EQ(DAL::Clip(-2, 0, 1), 0);
    EXPECT_EQ(CodeOf([] { DAL::Clip(0.5, 1, 0); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(DAL::GetRowBytes(5, 3, 1), 2u);
    EXPECT_EQ(DAL::GetRowBytes(1, 1, 16), 2u);
    EXPECT_EQ(DAL::GetRowBytes(0, 4, 8), 0u);
    // 2^30 pixels of four 8-bit samples need 2^32 bytes: no 32-bit count holds them.
    EXPECT_EQ(CodeOf([] { DAL::GetRowBytes(1u << 30, 4, 8); }), "Varn::ERR_OUT_OF_RANGE");
    EXPECT_EQ(DAL::GetRowBytes((1u << 30) - 1, 4, 8), 0xFFFFFFFCu);
    std::vector<std::int32_t> map;
    EXPECT_TRUE(DAL::MapProcessColorants({"Magenta", "Black"}, map));
    EXPECT_EQ(map, (std::vector<std::int32_t>{1, 3}));
    std::vector<double> cmyk;
    DAL::ScatterColorantsToCMYK({0.5, 0.25}, map, cmyk);
    EXPECT_EQ(cmyk, (std::vector<double>{0, 0.5, 0, 0.25}));
    EXPECT_FALSE(DAL::MapProcessColorants({"Cyan", "None"}, map));
    EXPECT_TRUE(map.empty());
    double tints[4];
    const double t = 0.3;
    DAL::GetTint(6, &t, 1, tints);
    EXPECT_EQ(tints[3], 0.3);
    EXPECT_EQ(DAL::GetNone(2), 1.0);
    EXPECT_EQ(DAL::GetNone(6), 0.0);
}

TEST_F(DalColors, ColoursFromEveryFamily)
{
    std::vector<double> out;
    colors.ConvertColor(Space(CS::DeviceRGB), {0.2, 0.4, 0.6}, 3, out);
    EXPECT_EQ(out, (std::vector<double>{0.2, 0.4, 0.6}));
    colors.ConvertColor(Space(CS::DeviceCMYK), {0.1, 0.2, 0.3, 0.4}, 6, out);
    EXPECT_EQ(out, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    colors.ConvertColor(Space(CS::DeviceRGB), {1, 1, 1}, 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], 1.0, 0.01);
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(Space(CS::DeviceRGB), {0, 0, 0, 0}, 3, out); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(Space(CS::Pattern), {0}, 3, out); }), "Varn::ERR_WRONG_PARAM");

    // An N 3 stream holding a CMYK profile converts as its Alternate.
    const std::string cmykBytes = ProfileBytes(colors.GetKindProfile(6));
    std::vector<double> viaAlternate, asDevice;
    colors.ConvertColor(IccSpace(3, cmykBytes, Space(CS::DeviceRGB)), {0.2, 0.5, 0.7}, 4, viaAlternate);
    colors.ConvertColor(Space(CS::DeviceRGB), {0.2, 0.5, 0.7}, 4, asDevice);
    EXPECT_EQ(viaAlternate, asDevice);
    colors.ConvertColor(IccSpace(3, "no profile"), {0.2, 0.5, 0.7}, 4, viaAlternate);
    EXPECT_EQ(viaAlternate, asDevice);
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(IccSpace(2, "no profile"), {0.2, 0.5}, 4, out); }), "Varn::ERR_WRONG_PARAM");

    // DeviceN: more than 32 colorants are refused, never taken modulo 256.
    auto many = std::make_unique<CS>(CS::DeviceN);
    many->colorants.assign(256, "Spot");
    many->alternate = Space(CS::DeviceGray);
    const auto manyPtr = DAL::ColorSpacePtr::Make(std::move(many));
    EXPECT_EQ(CodeOf([&] { DAL::Colors::GetCompNum(manyPtr); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(manyPtr, {0.5}, 1, out); }), "Varn::ERR_PDF_STRUCTURE");
    auto process = std::make_unique<CS>(CS::DeviceN);
    process->colorants = {"Cyan", "Black"};
    process->alternate = Space(CS::DeviceCMYK);
    colors.ConvertColor(DAL::ColorSpacePtr::Make(std::move(process)), {0.2, 0.5}, 6, out);
    EXPECT_EQ(out, (std::vector<double>{0.2, 0, 0, 0.5}));

    // Indexed values are rounded and clamped into 0..hival.
    auto indexed = std::make_unique<CS>(CS::Indexed);
    indexed->base = Space(CS::DeviceRGB);
    indexed->hival = 1;
    indexed->lookup = std::string("\x00\x00\x00\xff\x80\x00", 6);
    const auto indexedPtr = DAL::ColorSpacePtr::Make(std::move(indexed));
    colors.ConvertColor(indexedPtr, {7}, 3, out);
    EXPECT_EQ(out, (std::vector<double>{1, 128 / 255.0, 0}));

    // Nesting: Indexed over Indexed over ... is capped.
    DAL::ColorSpacePtr chain = Space(CS::DeviceGray);
    for (int i = 0; i < 12; ++i) {
        auto level = std::make_unique<CS>(CS::Indexed);
        level->base = chain;
        level->lookup = "\x10";
        chain = DAL::ColorSpacePtr::Make(std::move(level));
    }
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(chain, {0}, 1, out); }), "Varn::ERR_PDF_STRUCTURE");

    // A degenerate CalRGB converts as DeviceRGB, with a warning.
    auto cal = std::make_unique<CS>(CS::CalRGB);
    cal->whitePoint = {0.9505, 0, 1.089};
    colors.ConvertColor(DAL::ColorSpacePtr::Make(std::move(cal)), {0.2, 0.5, 0.7}, 4, out);
    EXPECT_EQ(out, asDevice);
    EXPECT_FALSE(colors.GetWarnings().empty());
}

TEST_F(DalColors, KindsIntoColourSpaces)
{
    std::vector<double> out;
    colors.ConvertColor(3, {0.1, 0.2, 0.3}, Space(CS::DeviceRGB), out);
    EXPECT_EQ(out, (std::vector<double>{0.1, 0.2, 0.3}));
    colors.ConvertColor(6, {0, 0, 0, 1}, Space(CS::DeviceCMYK), out);
    EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 1}));
    colors.ConvertColor(1, {0.5}, Space(CS::DeviceRGB), out);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(6, {0, 0, 0}, Space(CS::DeviceCMYK), out); }), "Varn::ERR_WRONG_PARAM");
    std::wstring data;
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(3, {0, 0, 0}, Space(CS::Separation), out); }, &data), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data, L"9");
    std::vector<double> viaAlternate, direct;
    colors.ConvertColor(6, {0.1, 0.2, 0.3, 0.4}, IccSpace(4, "none", Space(CS::DeviceCMYK)), viaAlternate);
    colors.ConvertColor(6, {0.1, 0.2, 0.3, 0.4}, Space(CS::DeviceCMYK), direct);
    EXPECT_EQ(viaAlternate, direct);
    // Lab results stay in natural units.
    auto lab = std::make_unique<CS>(CS::Lab);
    lab->whitePoint = {0.9505, 1, 1.089};
    colors.ConvertColor(3, {1, 1, 1}, DAL::ColorSpacePtr::Make(std::move(lab)), out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0], 100, 0.5);
}

TEST_F(DalColors, RedIntoCMYKMatchesTransicc)
{
    std::vector<double> out;
    colors.ConvertColor(Space(CS::DeviceRGB), {1, 0, 0}, 6, out);
    ASSERT_EQ(out.size(), 4u);
    if (!colors.GetWarnings().empty()) GTEST_SKIP() << "no default CMYK profile in the data folders";
    if (std::system("command -v transicc >/dev/null 2>&1") != 0) GTEST_SKIP() << "transicc is not installed";
    const std::string dir = ::testing::TempDir();
    const std::string cmyk = dir + "/colour-kind6.icc", rgb = dir + "/colour-kind3.icc";
    ASSERT_TRUE(cmsSaveProfileToFile(colors.GetKindProfile(6), cmyk.c_str()));
    ASSERT_TRUE(cmsSaveProfileToFile(colors.GetKindProfile(3), rgb.c_str()));
    const std::string command = "echo '255 0 0' | transicc -t1 -n -i " + rgb + " -o " + cmyk + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char text[512] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, pipe);
    pclose(pipe);
    double c = -1, m = -1, y = -1, k = -1;
    ASSERT_EQ(std::sscanf(std::string(text, got).c_str(), " %lf %lf %lf %lf", &c, &m, &y, &k), 4) << text;
    EXPECT_NEAR(out[0], c / 100, 0.002);
    EXPECT_NEAR(out[1], m / 100, 0.002);
    EXPECT_NEAR(out[2], y / 100, 0.002);
    EXPECT_NEAR(out[3], k / 100, 0.002);
}

TEST_F(DalColors, PlainCMYKStandsInForAMissingProfile)
{
    DAL::ProfileHolder plain(DAL::CreateProfile_PlainCMYK());
    ASSERT_NE(plain.Get(), nullptr);
    EXPECT_EQ(cmsGetColorSpace(plain.Get()), cmsSigCmykData);
    std::vector<double> out;
    const double white[3] = {1, 1, 1}, red[3] = {1, 0, 0};
    DAL::GetCMYKColor(colors.GetKindProfile(3), white, plain.Get(), out);
    for (double v : out) EXPECT_LT(v, 0.05);
    DAL::GetCMYKColor(colors.GetKindProfile(3), red, plain.Get(), out);
    EXPECT_LT(out[0], 0.1);
    EXPECT_GT(out[1], 0.8);
    EXPECT_GT(out[2], 0.8);
}
