/*
 * Checks the colour conversions of DAL::Colors and the free helpers under it against values worked
 * out by hand, against a second route that must agree, or against Little CMS and its transicc
 * tool. Small builders at the top make colour spaces in memory, and the tests fill in the fields
 * they need. The DalColors tests use a manager without a document. The DalColorKinds tests that
 * depend on the preferred kinds start and stop the library themselves, because those preferences
 * are shared by the whole process and must be put back. Refusals are compared by their error code
 * and often by the value the error carries.
 */
#include <gtest/gtest.h>

#include <lcms2.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <array>
#include <cmath>
#include <atomic>
#include <memory>
#include <thread>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/ColorSpace.h"
#include "varn/dal/Library.h"
#include "varn/dal/helpers/Colors.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;
namespace DAL = Corvane::Varn::DAL;
using CS = ADP::ColorSpace;

namespace {

// Sets the family and leaves the other fields at their defaults. Tests that need a range, a lookup
// table or an alternate fill in a CS themselves before it is wrapped.
DAL::ColorSpacePtr Space(std::uint32_t family)
{
    return DAL::ColorSpacePtr::Make(std::make_unique<CS>(family));
}

// N and the bytes are stored as given and not compared with each other, so a test can pair N 3
// with a CMYK profile, or with text that is no profile. Without an alternate the handle stays
// null, which leads to the fallback by N.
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
    // Little CMS saves to memory in two calls: with a null buffer it reports the size needed, and
    // the second call fills a buffer of that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &size);
    return bytes;
}

// A fixture with the object model started (for the typed stores).
class DalColors : public ::testing::Test {
protected:
    // Declared before colors, which takes its address: members are built in this order and
    // destroyed in reverse, so the functions exist for as long as the manager does.
    DAL::Functions functions;
    DAL::Colors colors{nullptr, &functions};
};

}  // namespace

TEST_F(DalColors, ValueHelpers)
{
    EXPECT_EQ(DAL::Clip(5, 0, 1), 1);
    EXPECT_EQ(DAL::Clip(-2, 0, 1), 0);
    // A lower bound above the upper one is refused, not swapped.
    EXPECT_EQ(CodeOf([] { DAL::Clip(0.5, 1, 0); }), "Varn::ERR_WRONG_PARAM");
    // Rows are rounded up to whole bytes: 5 pixels of 3 one-bit samples are 15 bits, so 2 bytes.
    EXPECT_EQ(DAL::GetRowBytes(5, 3, 1), 2u);
    EXPECT_EQ(DAL::GetRowBytes(1, 1, 16), 2u);
    EXPECT_EQ(DAL::GetRowBytes(0, 4, 8), 0u);
    // 2^30 pixels of four 8-bit samples need 2^32 bytes: no 32-bit count holds them.
    EXPECT_EQ(CodeOf([] { DAL::GetRowBytes(1u << 30, 4, 8); }), "Varn::ERR_OUT_OF_RANGE");
    // One pixel fewer is the largest such row that fits: (2^30 - 1) * 4 = 4294967292, which is
    // 0xFFFFFFFC.
    EXPECT_EQ(DAL::GetRowBytes((1u << 30) - 1, 4, 8), 0xFFFFFFFCu);
    std::vector<std::int32_t> map;
    // Each name becomes its place in the order cyan, magenta, yellow, black, so Magenta is 1 and
    // Black is 3. Scattering then puts 0.5 into slot 1 and 0.25 into slot 3 and fills the slots
    // without a colorant with 0.
    EXPECT_TRUE(DAL::MapProcessColorants({"Magenta", "Black"}, map));
    EXPECT_EQ(map, (std::vector<std::int32_t>{1, 3}));
    std::vector<double> cmyk;
    DAL::ScatterColorantsToCMYK({0.5, 0.25}, map, cmyk);
    EXPECT_EQ(cmyk, (std::vector<double>{0, 0.5, 0, 0.25}));
    // One name that is no process colorant refuses the whole list. The map still holds {1, 3} from
    // the call above, so the empty map shows that a refusal also clears it.
    EXPECT_FALSE(DAL::MapProcessColorants({"Cyan", "None"}, map));
    EXPECT_TRUE(map.empty());
    double tints[4];
    const double t = 0.3;
    DAL::GetTint(6, &t, 1, tints);
    EXPECT_EQ(tints[3], 0.3);
    // No mark at all is white, which is 1 in a gray kind and 0 in an ink kind.
    EXPECT_EQ(DAL::GetNone(2), 1.0);
    EXPECT_EQ(DAL::GetNone(6), 0.0);
}

// Depths, Little CMS formats, the "All" and "None" values of every model,
// scattering of process colorants, and the conversions of colour arrays:
// whole pixels only, CMYK results as fractions, every refusal named.
TEST_F(DalColors, HelperFormatsDepthsAndArrayConversions)
{
    for (const int bits : {8, 16}) EXPECT_EQ(DAL::GetBPC(std::int8_t(bits)), bits);
    // Depths other than 8 and 16 are refused even where they are usual for images, such as 1 and
    // 4, and the error carries the rejected depth as text.
    for (const int bits : {1, 4, 12, -8}) {
        Corvane::Bast::Errors e;
        EXPECT_EQ(CodeOf([&] { DAL::GetBPC(std::int8_t(bits)); }, &e), "Varn::ERR_WRONG_PARAM") << bits;
        EXPECT_EQ(e.back().Data1, std::to_wstring(bits));
    }
    const DAL::ProfileHolder gray(DAL::CreateProfile_Gray22()), rgb(cmsCreate_sRGBProfile()),
        cmyk(DAL::CreateProfile_PlainCMYK()), lab(cmsCreateLab4Profile(nullptr));
    const struct {
        cmsHPROFILE profile;
        std::uint32_t format, components;
    } formats[] = {{gray.Get(), TYPE_GRAY_DBL, 1}, {rgb.Get(), TYPE_RGB_DBL, 3}, {cmyk.Get(), TYPE_CMYK_DBL, 4},
                   {lab.Get(), TYPE_Lab_DBL, 3}};
    for (const auto& f : formats) {
        EXPECT_EQ(DAL::GetLCMSFormat(f.profile, false), f.format);
        // The second argument adds one extra channel to the format and changes nothing else in it;
        // ProfileComponents still counts the colour channels alone.
        EXPECT_EQ(DAL::GetLCMSFormat(f.profile, true), f.format | EXTRA_SH(1));
        EXPECT_EQ(DAL::ProfileComponents(f.profile), f.components);
    }
    EXPECT_EQ(CodeOf([] { DAL::GetLCMSFormat(nullptr, false); }), "Varn::ERR_WRONG_PARAM");

    // "All" at 0.3 and "None", one value per component of each model.
    const struct {
        int kind;
        int components;
        double all, none;
    } models[] = {{1, 1, 0.7, 1}, {2, 1, 0.7, 1}, {3, 3, 0.7, 1}, {5, 3, 0.7, 1}, {6, 4, 0.3, 0}};
    for (const auto& m : models) {
        const double tints[2] = {0.3, 0.3};
        double out[9];
        // -1 is no possible colour value and marks what was not written. Two tints fill at most 2
        // * 4 = 8 of the 9 places, so even for CMYK one marker is left behind the last value to
        // show an overrun.
        std::fill(std::begin(out), std::end(out), -1.0);
        DAL::GetTint(m.kind, tints, 2, out);
        for (int i = 0; i < 2 * m.components; ++i) EXPECT_DOUBLE_EQ(out[i], m.all) << m.kind << " " << i;
        EXPECT_EQ(out[2 * m.components], -1.0) << m.kind;
        EXPECT_DOUBLE_EQ(DAL::GetTint(m.kind, 0.3), m.all);
        DAL::GetNone(m.kind, out, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], m.none);
    }
    // 7 and 0 lie just outside the kinds 1 to 6.
    EXPECT_EQ(CodeOf([] { DAL::GetTint(7, 0.5); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([] { DAL::GetNone(0); }), "Varn::ERR_INCONSISTENCY");
    // A list without names counts as all "None".
    EXPECT_TRUE(DAL::AreAllColorantsNone({}));
    EXPECT_TRUE(DAL::AreAllColorantsNone({"None", "None"}));
    EXPECT_FALSE(DAL::AreAllColorantsNone({"None", "Cyan"}));
    std::vector<std::int32_t> map;
    // Names out of their usual order: the map is {3, 0}, so the first value of each pair is black
    // and the second cyan. The pair (0.5, 0.25) becomes {0.25, 0, 0, 0.5}, and (1, 0) becomes {0,
    // 0, 0, 1}. The 8 passed below is the number of output values, not of input values.
    ASSERT_TRUE(DAL::MapProcessColorants({"Black", "Cyan"}, map));
    const double two[4] = {0.5, 0.25, 1, 0};
    double scattered[8];
    DAL::ScatterColorantsToCMYK(two, map, scattered, 8);
    EXPECT_EQ(std::vector<double>(scattered, scattered + 8), (std::vector<double>{0.25, 0, 0, 0.5, 0, 0, 0, 1}));

    // Seven RGB values are two pixels; the out value after them stays.
    const double seven[7] = {1, 0, 0, 0, 0, 1, 0.5};
    double same[7] = {-1, -1, -1, -1, -1, -1, -1};
    DAL::GetColorArray(7, rgb.Get(), seven, rgb.Get(), same);
    // The same profile on both sides should change nothing, but the values still pass through a
    // transform, hence the tolerance.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(same[i], seven[i], 0.01) << i;
    EXPECT_EQ(same[6], -1);
    // Into CMYK: fractions of ink, red takes magenta and yellow, blue cyan.
    double inks[9];
    std::fill(std::begin(inks), std::end(inks), -1.0);
    DAL::GetColorArray(7, rgb.Get(), seven, cmyk.Get(), inks);
    // Little CMS uses 0 to 100 for CMYK in doubles, so values within 0 to 1 show that the helper
    // scales them back. Index 1 is the magenta of the red pixel, index 4 the cyan of the blue one.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(inks[i] >= 0 && inks[i] <= 1) << i << " " << inks[i];
    EXPECT_GT(inks[1], 0.5);
    EXPECT_GT(inks[4], 0.5);
    // Two pixels give 2 * 4 = 8 inks. The ninth place must keep its marker although a seventh
    // source value was left over.
    EXPECT_EQ(inks[8], -1);
    std::vector<double> one;
    // The form for a single colour sizes the vector itself and must agree with the first pixel of
    // the array form.
    DAL::GetCMYKColor(rgb.Get(), seven, cmyk.Get(), one);
    ASSERT_EQ(one.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(one[std::size_t(i)], inks[i], 1e-6) << i;
    // A component count that is not the destination's would write past the
    // caller's values: refused, as is a missing argument.
    const struct {
        const char* what;
        std::function<void()> call;
    } refused[] = {
        {"no components", [&] { DAL::GetIccColor(rgb.Get(), seven, cmyk.Get(), one, 0); }},
        {"three for CMYK", [&] { DAL::GetIccColor(rgb.Get(), seven, cmyk.Get(), one, 3); }},
        {"no source values", [&] { DAL::GetRGBColor(rgb.Get(), nullptr, rgb.Get(), one); }},
        {"no destination", [&] { DAL::GetGrayColor(rgb.Get(), seven, nullptr, one); }},
        {"no out buffer", [&] { DAL::GetColorArray(3, rgb.Get(), seven, rgb.Get(), nullptr); }},
        {"no source profile", [&] { DAL::GetColors(1, nullptr, seven, rgb.Get(), same); }},
        {"gray format into RGB", [&] { DAL::GetGrayColor(rgb.Get(), seven, rgb.Get(), one); }},
    };
    for (const auto& r : refused) EXPECT_EQ(CodeOf(r.call), "Varn::ERR_WRONG_PARAM") << r.what;
}

// The colour CS and cs install: zero brought into each range for Lab and
// ICC-based spaces, full tint for separations and DeviceN, black elsewhere.
TEST_F(DalColors, InitialColoursByFamily)
{
    // The four numbers are the lowest and highest a, then the lowest and highest b. L has no
    // entry, as it runs from 0 to 100.
    const auto lab = [](std::array<double, 4> range) {
        auto cs = std::make_unique<CS>(CS::Lab);
        cs->range = range;
        return DAL::ColorSpacePtr::Make(std::move(cs));
    };
    // A Range has two numbers per component, so N is half its length. The Range is set through the
    // handle after the space is built.
    const auto ranged = [](std::vector<double> range) {
        DAL::ColorSpacePtr cs = IccSpace(static_cast<std::int32_t>(range.size() / 2), "");
        cs->profile->range = std::move(range);
        return cs;
    };
    auto deviceN = std::make_unique<CS>(CS::DeviceN);
    deviceN->colorants = {"Cyan", "Spot", "Black"};
    deviceN->alternate = Space(CS::DeviceCMYK);
    DAL::ColorSpacePtr shortRange = IccSpace(3, "");
    // Four numbers do not fit N 3, which needs six, so the Range must be ignored as a whole. Were
    // it used for the components it covers, the second would start at 0.5 and not at 0.
    shortRange->profile->range = {0, 1, 0.5, 1};
    // Zero is used where the range allows it, otherwise the bound nearest to zero. For a Lab range
    // of 10 to 20 for a, the start is 10; for -20 to -10 for b, it is -10. The ICC-based case does
    // the same for each component, which gives 0.2 and -0.5 for its last two. Black in DeviceCMYK
    // is full black ink alone.
    const struct {
        const char* what;
        DAL::ColorSpacePtr space;
        std::uint8_t components;
        std::vector<double> initial;
    } cases[] = {
        {"DeviceGray", Space(CS::DeviceGray), 1, {0}},
        {"CalRGB", Space(CS::CalRGB), 3, {0, 0, 0}},
        {"DeviceCMYK", Space(CS::DeviceCMYK), 4, {0, 0, 0, 1}},
        {"Indexed", Space(CS::Indexed), 1, {0}},
        {"Separation", Space(CS::Separation), 1, {1}},
        {"DeviceN", DAL::ColorSpacePtr::Make(std::move(deviceN)), 3, {1, 1, 1}},
        {"Lab, default range", lab({-100, 100, -100, 100}), 3, {0, 0, 0}},
        {"Lab, positive a", lab({10, 20, -5, 5}), 3, {0, 10, 0}},
        {"Lab, negative b", lab({-5, 5, -20, -10}), 3, {0, 0, -10}},
        {"ICCBased N 4", ranged({0, 1, -1, 1, 0.2, 1, -1, -0.5}), 4, {0, 0, 0.2, -0.5}},
        {"ICCBased, Range of another count", shortRange, 3, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DAL::Colors::GetCompNum(c.space), c.components);
        // Starts with two values no case expects, so a result that was appended, or that kept an
        // old value, would fail the comparison.
        std::vector<double> out{9, 9};
        DAL::Colors::GetDefaultColor(c.space, out);
        EXPECT_EQ(out, c.initial);
    }

    // Pattern has neither; the output is left empty.
    std::vector<double> out{9};
    EXPECT_EQ(CodeOf([&] { DAL::Colors::GetDefaultColor(Space(CS::Pattern), out); }), "Varn::ERR_NOT_IMPLEMENTED");
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(CodeOf([&] { DAL::Colors::GetCompNum(Space(CS::Pattern)); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { DAL::Colors::GetDefaultColor(DAL::ColorSpacePtr(), out); }), "Varn::ERR_WRONG_PARAM");
    auto unknown = std::make_unique<CS>(CS::DeviceGray);
    // No family has this number. It is set after construction because the object is first made as
    // a valid one.
    unknown->family = 11;
    const DAL::ColorSpacePtr unknownPtr = DAL::ColorSpacePtr::Make(std::move(unknown));
    EXPECT_EQ(CodeOf([&] { DAL::Colors::GetDefaultColor(unknownPtr, out); }), "Varn::ERR_INCONSISTENCY");
    Bast::Errors e;
    // This overload takes a kind instead of a colour space, and the error carries the kind as
    // text.
    EXPECT_EQ(CodeOf([] { DAL::Colors::GetCompNum(DAL::CSKind(7)); }, &e), "Varn::ERR_INCONSISTENCY");
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back().Data1, L"7");
    // Kinds 1 and 2 are gray, 3 to 5 are RGB and 6 is CMYK. The tests below rely on this
    // numbering.
    for (const auto& [kind, n] : {std::pair{1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 4}})
        EXPECT_EQ(DAL::Colors::GetCompNum(DAL::CSKind(kind)), n) << kind;
}

TEST_F(DalColors, ColoursFromEveryFamily)
{
    std::vector<double> out;
    // Device RGB into kind 3, and device CMYK into kind 6, give back the values exactly, so they
    // are compared without a tolerance. White into gray goes through a transform and gets one.
    colors.ConvertColor(Space(CS::DeviceRGB), {0.2, 0.4, 0.6}, 3, out);
    EXPECT_EQ(out, (std::vector<double>{0.2, 0.4, 0.6}));
    colors.ConvertColor(Space(CS::DeviceCMYK), {0.1, 0.2, 0.3, 0.4}, 6, out);
    EXPECT_EQ(out, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    colors.ConvertColor(Space(CS::DeviceRGB), {1, 1, 1}, 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], 1.0, 0.01);
    // The number of values must match the space: four for an RGB space is an error, and the extra
    // one is not dropped.
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(Space(CS::DeviceRGB), {0, 0, 0, 0}, 3, out); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(Space(CS::Pattern), {0}, 3, out); }), "Varn::ERR_WRONG_PARAM");

    // An N 3 stream holding a CMYK profile converts as its Alternate.
    const std::string cmykBytes = ProfileBytes(colors.GetKindProfile(6));
    std::vector<double> viaAlternate, asDevice;
    colors.ConvertColor(IccSpace(3, cmykBytes, Space(CS::DeviceRGB)), {0.2, 0.5, 0.7}, 4, viaAlternate);
    colors.ConvertColor(Space(CS::DeviceRGB), {0.2, 0.5, 0.7}, 4, asDevice);
    EXPECT_EQ(viaAlternate, asDevice);
    // Without an alternate, N decides: 3 stands for DeviceRGB and gives the same colour as above.
    // N 2 has no device space to fall back on, so the next case is refused.
    colors.ConvertColor(IccSpace(3, "no profile"), {0.2, 0.5, 0.7}, 4, viaAlternate);
    EXPECT_EQ(viaAlternate, asDevice);
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(IccSpace(2, "no profile"), {0.2, 0.5}, 4, out); }), "Varn::ERR_WRONG_PARAM");

    // DeviceN: more than 32 colorants are refused, never taken modulo 256.
    auto many = std::make_unique<CS>(CS::DeviceN);
    // 256 is the count that would become 0 in eight bits, so a check made after narrowing would
    // miss it. The conversion must refuse it too, before it looks at the single value given.
    many->colorants.assign(256, "Spot");
    many->alternate = Space(CS::DeviceGray);
    const auto manyPtr = DAL::ColorSpacePtr::Make(std::move(many));
    EXPECT_EQ(CodeOf([&] { DAL::Colors::GetCompNum(manyPtr); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(manyPtr, {0.5}, 1, out); }), "Varn::ERR_PDF_STRUCTURE");
    auto process = std::make_unique<CS>(CS::DeviceN);
    // No tint transform is set, so the result can come just from the names: 0.2 goes to cyan, 0.5
    // to black, and magenta and yellow stay 0.
    process->colorants = {"Cyan", "Black"};
    process->alternate = Space(CS::DeviceCMYK);
    colors.ConvertColor(DAL::ColorSpacePtr::Make(std::move(process)), {0.2, 0.5}, 6, out);
    EXPECT_EQ(out, (std::vector<double>{0.2, 0, 0, 0.5}));

    // Indexed values are rounded and clamped into 0..hival.
    auto indexed = std::make_unique<CS>(CS::Indexed);
    indexed->base = Space(CS::DeviceRGB);
    indexed->hival = 1;
    // The length is given because the table starts with zero bytes, at which a plain C string
    // would end. With hival 1 it holds two RGB entries. The index 7 is brought down to 1, whose
    // bytes ff 80 00 read as 1, 128 / 255 and 0.
    indexed->lookup = std::string("\x00\x00\x00\xff\x80\x00", 6);
    const auto indexedPtr = DAL::ColorSpacePtr::Make(std::move(indexed));
    colors.ConvertColor(indexedPtr, {7}, 3, out);
    EXPECT_EQ(out, (std::vector<double>{1, 128 / 255.0, 0}));

    // Nesting: Indexed over Indexed over ... is capped.
    DAL::ColorSpacePtr chain = Space(CS::DeviceGray);
    // Each pass wraps the space made before it, so the result is twelve Indexed spaces around one
    // DeviceGray. The conversion must stop with a structure error and not follow the chain to its
    // end.
    for (int i = 0; i < 12; ++i) {
        auto level = std::make_unique<CS>(CS::Indexed);
        level->base = chain;
        level->lookup = "\x10";
        chain = DAL::ColorSpacePtr::Make(std::move(level));
    }
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(chain, {0}, 1, out); }), "Varn::ERR_PDF_STRUCTURE");

    // A degenerate CalRGB converts as DeviceRGB, with a warning.
    auto cal = std::make_unique<CS>(CS::CalRGB);
    // The middle number of a white point must be 1. With 0 the space cannot be calibrated, so the
    // values are read as device RGB, and the result must equal the device colour computed earlier
    // in this test.
    cal->whitePoint = {0.9505, 0, 1.089};
    colors.ConvertColor(DAL::ColorSpacePtr::Make(std::move(cal)), {0.2, 0.5, 0.7}, 4, out);
    EXPECT_EQ(out, asDevice);
    EXPECT_FALSE(colors.GetWarnings().empty());
}

// Separation's "All" and "None", a tint transform of the wrong shape, an
// ICC-based Range, and the array form's checks.
TEST_F(DalColors, SpecialColorantsRangesAndArrayChecks)
{
    auto separation = [](const char* name, std::vector<double> domain) {
        auto cs = std::make_unique<CS>(CS::Separation);
        cs->colorant = name;
        cs->alternate = Space(CS::DeviceGray);
        // Exponential for one input; a calculator (whose inputs its Domain
        // counts) for more.
        auto f = std::make_unique<ADP::Function>();
        // A Domain has two numbers per input, so a length of 2 means one input.
        f->type = domain.size() == 2 ? 2 : 4;
        f->domain = std::move(domain);
        f->range = {0, 1};
        f->c0 = {0};
        f->c1 = {1};
        f->n = 1;
        cs->tintTransform = ADP::Memory::SwapablePtr<ADP::Function>::Make(std::move(f));
        return DAL::ColorSpacePtr::Make(std::move(cs));
    };
    // With C0 0, C1 1 and N 1 the tint transform returns its input, so a colour taken through it
    // would be the gray 0.3. Getting 0.7 for "All" in RGB, and 1 or 0 for "None", shows that both
    // names bypass the transform and the alternate.
    const struct {
        const char* name;
        DAL::CSKind kind;
        std::vector<double> want;
    } colorants[] = {
        {"All", 3, {0.7, 0.7, 0.7}},
        {"All", 6, {0.3, 0.3, 0.3, 0.3}},
        {"None", 1, {1}},
        {"None", 6, {0, 0, 0, 0}},
    };
    std::vector<double> out;
    for (const auto& c : colorants) {
        colors.ConvertColor(separation(c.name, {0, 1}), {0.3}, c.kind, out);
        ASSERT_EQ(out.size(), c.want.size()) << c.name << c.kind;
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.want[i], 1e-12) << c.name << c.kind;
    }
    // A Domain of four numbers means two inputs, but a Separation supplies one, so the function
    // does not fit the space.
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(separation("Spot", {0, 1, 0, 1}), {0.3}, 1, out); }),
              "Varn::ERR_PDF_STRUCTURE");

    // N 1 with Range [0 0.5]: 0.8 reaches the profile as 0.5.
    const std::string grayBytes = ProfileBytes(colors.GetKindProfile(1));
    DAL::ColorSpacePtr ranged = IccSpace(1, grayBytes);
    ranged->profile->range = {0, 0.5};
    // The second space has no Range and is given the bound itself. Both must reach the profile as
    // 0.5, so the results are compared exactly.
    std::vector<double> clamped, atBound;
    colors.ConvertColor(ranged, {0.8}, 1, clamped);
    colors.ConvertColor(IccSpace(1, grayBytes), {0.5}, 1, atBound);
    EXPECT_EQ(clamped, atBound);

    const double values[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
    double buffer[8] = {};
    // Each row breaks one rule. Seven values are not a whole number of RGB colours, so the error
    // carries 7. Six values are two colours that need 2 * 3 = 6 places, so a capacity of 5 is
    // refused and named.
    const struct {
        const char* what;
        std::uint32_t count, capacity;
        const double* in;
        double* out;
        const wchar_t* data;
    } checks[] = {
        {"seven RGB values", 7, 8, values, buffer, L"7"},
        {"capacity below two colours", 6, 5, values, buffer, L"5"},
        {"no values", 0, 8, values, buffer, L""},
        {"no input", 3, 8, nullptr, buffer, L""},
        {"no output", 3, 8, values, nullptr, L""},
    };
    for (const auto& c : checks) {
        std::wstring data;
        EXPECT_EQ(CodeOf([&] { colors.ConvertColor(Space(CS::DeviceRGB), c.in, c.count, 3, c.out, c.capacity); },
                         &data),
                  "Varn::ERR_WRONG_PARAM")
            << c.what;
        EXPECT_EQ(data, c.data) << c.what;
    }

    // Two Lab colours: a and b of both are clamped into the Range.
    auto lab = std::make_unique<CS>(CS::Lab);
    lab->whitePoint = {0.9505, 1, 1.089};
    lab->range = {-50, 50, -50, 50};
    const auto labPtr = DAL::ColorSpacePtr::Make(std::move(lab));
    const double wide[] = {50, 120, -120, 50, -90, 90};
    // The colours above, clamped by hand to -50 to 50: 120 becomes 50 and -120 becomes -50, while
    // L stays 50. The second colour must be clamped like the first, which a clamp applied to the
    // start of the array alone would miss.
    const double inRange[] = {50, 50, -50, 50, -50, 50};
    double a[6] = {}, b[6] = {};
    colors.ConvertColor(labPtr, wide, 6, 3, a, 6);
    colors.ConvertColor(labPtr, inRange, 6, 3, b, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], b[i]) << i;
}

TEST_F(DalColors, CalibratedSpacesKeepATransformPerCalibration)
{
    // Spaces that differ in one number each: converted in turn and again in
    // the other order, each keeps its own colour (a transform kept for one
    // is never taken for another).
    auto make = [](std::uint32_t family, auto change) {
        auto cs = std::make_unique<CS>(family);
        cs->whitePoint = {0.9505, 1.0, 1.089};
        if (family == CS::CalRGB) cs->gamma = {2.2, 2.2, 2.2};
        if (family == CS::CalGray) cs->gamma = {2.2, 1, 1};
        change(*cs);
        return DAL::ColorSpacePtr::Make(std::move(cs));
    };
    // The order matters, because each result is compared with the one before it. For the last Lab
    // space the difference comes from its Range: b is -30 but may not go below -20.
    const std::vector<std::pair<DAL::ColorSpacePtr, std::vector<double>>> spaces = {
        {make(CS::CalRGB, [](CS&) {}), {0.2, 0.5, 0.7}},
        {make(CS::CalRGB, [](CS& c) { c.gamma[1] = 1.8; }), {0.2, 0.5, 0.7}},
        {make(CS::CalRGB, [](CS& c) { c.matrix = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505}; }),
         {0.2, 0.5, 0.7}},
        {make(CS::CalRGB, [](CS& c) { c.whitePoint = {0.9642, 1.0, 0.8249}; }), {0.2, 0.5, 0.7}},
        {make(CS::CalGray, [](CS&) {}), {0.4}},
        {make(CS::CalGray, [](CS& c) { c.gamma[0] = 1.0; }), {0.4}},
        {make(CS::Lab, [](CS&) {}), {50, 20, -30}},
        {make(CS::Lab, [](CS& c) { c.range = {-100, 100, -20, 100}; }), {50, 20, -30}},
    };
    std::vector<std::vector<double>> first(spaces.size());
    for (std::size_t i = 0; i < spaces.size(); ++i) colors.ConvertColor(spaces[i].first, spaces[i].second, 3, first[i]);
    for (std::size_t i = 1; i < spaces.size(); ++i) EXPECT_NE(first[i], first[i - 1]) << i;
    // By now a transform could have been kept for each space. Going backwards asks for them in
    // another order, so a lookup that ignored one of the changed numbers would return a
    // neighbour's colour. The decrement sits in the condition because the index is unsigned and
    // could not go below 0.
    for (std::size_t i = spaces.size(); i-- > 0;) {
        std::vector<double> again;
        colors.ConvertColor(spaces[i].first, spaces[i].second, 3, again);
        EXPECT_EQ(again, first[i]) << i;
    }
    EXPECT_TRUE(colors.GetWarnings().empty());
}

TEST_F(DalColors, KeptTransformsGiveEachSourceItsOwnColours)
{
    // Device CMYK and two embedded profiles that differ (Apple RGB and Adobe
    // RGB bytes), converted again and again from threads at once: each gives
    // what a transform made for the call gives.
    const std::string apple = ProfileBytes(colors.GetKindProfile(5)), adobe = ProfileBytes(colors.GetKindProfile(4));
    struct Source {
        cmsHPROFILE profile;
        // Factor from the manager's fractions to what Little CMS expects in doubles: 100 for CMYK,
        // whose inks are percentages, and 1 for RGB.
        double scale;
    };
    // The deleter closes the profile whichever way the test ends, also when the assertion below
    // fails.
    std::unique_ptr<void, int (*)(void*)> appleProfile(cmsOpenProfileFromMem(apple.data(), cmsUInt32Number(apple.size())),
                                                       cmsCloseProfile);
    std::unique_ptr<void, int (*)(void*)> adobeProfile(cmsOpenProfileFromMem(adobe.data(), cmsUInt32Number(adobe.size())),
                                                       cmsCloseProfile);
    ASSERT_TRUE(appleProfile && adobeProfile);
    const Source sources[] = {{colors.GetKindProfile(6), 100.0}, {appleProfile.get(), 1.0}, {adobeProfile.get(), 1.0}};
    const std::vector<std::vector<double>> inputs = {{0.1, 0.2, 0.3, 0.4}, {0.9, 0.5, 0.1}, {0.9, 0.5, 0.1}};
    std::vector<std::vector<double>> expected;
    // Reference colours, made one by one before any thread starts and just read afterwards. They
    // come from the free helper, not from the manager under test.
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<double> v = inputs[i];
        for (double& x : v) x *= sources[i].scale;
        std::vector<double> out(3);
        DAL::GetColorArray(std::uint32_t(v.size()), sources[i].profile, v.data(), colors.GetKindProfile(3), out.data());
        expected.push_back(out);
    }
    // The two RGB sources get the same input, so their results must differ. Otherwise a mix-up
    // between their transforms would go unnoticed below.
    EXPECT_NE(expected[1], expected[2]);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Typed handles are not shared between threads: each has its spaces.
    std::vector<std::vector<DAL::ColorSpacePtr>> spaces;
    // All handles are made before the first thread starts, and the outer vector does not grow
    // after that, so each thread can use its own row while the others run.
    for (int t = 0; t < 4; ++t)
        spaces.push_back({Space(CS::DeviceCMYK), IccSpace(3, apple), IccSpace(3, adobe)});
    // The thread number is captured by value because the loop changes it. The rest is captured by
    // reference and must stay alive until the threads are joined.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (std::size_t i = 0; i < 3; ++i) {
                    std::vector<double> out;
                    colors.ConvertColor(spaces[std::size_t(t)][i], inputs[i], 3, out);
                    if (out != expected[i]) ++wrong;
                }
        });
    // The count is read after every thread has ended, so no mismatch can be missed.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);

    // Many profiles in one document: the kept transforms stay bounded and
    // every colour is still right.
    for (int k = 0; k < 200; ++k) {
        // Odd rounds take the first RGB profile and even ones the second. With k spaces added,
        // each of the 200 strings is different, so none can be found again by its bytes. The input
        // serves both, as the second and third entries of inputs are equal.
        std::string bytes = k % 2 ? apple : adobe;
        bytes += std::string(std::size_t(k), ' ');  // the same profile, other bytes
        std::vector<double> out;
        colors.ConvertColor(IccSpace(3, bytes), inputs[1], 3, out);
        ASSERT_EQ(out, expected[k % 2 ? 1 : 2]) << k;
    }
}

TEST_F(DalColors, KindsIntoColourSpaces)
{
    std::vector<double> out;
    // The other direction: values of a kind go into a given colour space. For kind 3 into
    // DeviceRGB and kind 6 into DeviceCMYK this is an exact copy.
    colors.ConvertColor(3, {0.1, 0.2, 0.3}, Space(CS::DeviceRGB), out);
    EXPECT_EQ(out, (std::vector<double>{0.1, 0.2, 0.3}));
    colors.ConvertColor(6, {0, 0, 0, 1}, Space(CS::DeviceCMYK), out);
    EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 1}));
    colors.ConvertColor(1, {0.5}, Space(CS::DeviceRGB), out);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(6, {0, 0, 0}, Space(CS::DeviceCMYK), out); }), "Varn::ERR_WRONG_PARAM");
    std::wstring data;
    // A Separation cannot be a target. The error carries the number of its family, 9.
    EXPECT_EQ(CodeOf([&] { colors.ConvertColor(3, {0, 0, 0}, Space(CS::Separation), out); }, &data), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data, L"9");
    std::vector<double> viaAlternate, direct;
    // The bytes are no profile, so the values are written for the alternate and must equal those
    // for DeviceCMYK itself.
    colors.ConvertColor(6, {0.1, 0.2, 0.3, 0.4}, IccSpace(4, "none", Space(CS::DeviceCMYK)), viaAlternate);
    colors.ConvertColor(6, {0.1, 0.2, 0.3, 0.4}, Space(CS::DeviceCMYK), direct);
    EXPECT_EQ(viaAlternate, direct);
    // Lab results stay in natural units.
    auto lab = std::make_unique<CS>(CS::Lab);
    lab->whitePoint = {0.9505, 1, 1.089};
    colors.ConvertColor(3, {1, 1, 1}, DAL::ColorSpacePtr::Make(std::move(lab)), out);
    ASSERT_EQ(out.size(), 3u);
    // L of white is about 100. Scaled to fractions like the device values, it would be 1.
    EXPECT_NEAR(out[0], 100, 0.5);
}

// Every target family the kind-to-space conversion takes, with the number
// of values it gives, and every refusal with the value it names.
TEST_F(DalColors, KindsIntoEachTargetFamily)
{
    auto calRGB = std::make_unique<CS>(CS::CalRGB);
    calRGB->whitePoint = {0.9505, 1, 1.089};
    const DAL::ColorSpacePtr cal = DAL::ColorSpacePtr::Make(std::move(calRGB));
    const DAL::ProfileHolder srgb(cmsCreate_sRGBProfile());
    const struct {
        const char* what;
        DAL::CSKind kind;
        std::vector<double> in;
        DAL::ColorSpacePtr target;
        std::size_t values;
    } cases[] = {
        {"kind 4 into DeviceRGB", 4, {0.1, 0.2, 0.3}, Space(CS::DeviceRGB), 3},
        {"kind 3 into DeviceGray", 3, {0.2, 0.4, 0.6}, Space(CS::DeviceGray), 1},
        {"kind 6 into DeviceGray", 6, {0.1, 0.2, 0.3, 0.4}, Space(CS::DeviceGray), 1},
        {"kind 1 into DeviceCMYK", 1, {0.5}, Space(CS::DeviceCMYK), 4},
        {"kind 3 into CalRGB", 3, {0.2, 0.4, 0.6}, cal, 3},
        {"kind 3 into an sRGB profile", 3, {0.2, 0.4, 0.6}, IccSpace(3, ProfileBytes(srgb.Get())), 3},
    };
    for (const auto& c : cases) {
        // Five values are more than any target gives, so a result that did not replace the whole
        // vector would have the wrong size.
        std::vector<double> out{9, 9, 9, 9, 9};
        EXPECT_TRUE(colors.ConvertColor(c.kind, c.in, c.target, out)) << c.what;
        ASSERT_EQ(out.size(), c.values) << c.what;
        for (double v : out) EXPECT_TRUE(v >= 0 && v <= 1) << c.what << " " << v;
    }
    // Another RGB kind than the preferred one goes through a transform; sRGB
    // into an sRGB profile comes back as it went.
    std::vector<double> out;
    colors.ConvertColor(4, {0.1, 0.2, 0.3}, Space(CS::DeviceRGB), out);
    EXPECT_NE(out, (std::vector<double>{0.1, 0.2, 0.3}));
    colors.ConvertColor(3, {0.2, 0.4, 0.6}, IccSpace(3, ProfileBytes(srgb.Get())), out);
    // The expected values are 0.2, 0.4 and 0.6, the same as the input.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[std::size_t(i)], 0.2 * (i + 1), 0.01) << i;
    // A profile that does not open, without an Alternate: the device space
    // of its component count, which for kind 6 into CMYK is a copy.
    colors.ConvertColor(6, {0, 0, 0, 1}, IccSpace(4, "no profile"), out);
    EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 1}));

    // The data column names what was wrong: 7, 8 and 10 in the first three rows are the families
    // of the targets, 3 is the number of values given, the next 7 is the kind itself, and 2 is the
    // N of the profile.
    const struct {
        const char* what;
        DAL::CSKind kind;
        std::vector<double> in;
        DAL::ColorSpacePtr target;
        const char* code;
        const wchar_t* data;
    } refused[] = {
        {"Indexed", 3, {0, 0, 0}, Space(CS::Indexed), "Varn::ERR_WRONG_PARAM", L"7"},
        {"Pattern", 3, {0, 0, 0}, Space(CS::Pattern), "Varn::ERR_WRONG_PARAM", L"8"},
        {"DeviceN", 3, {0, 0, 0}, Space(CS::DeviceN), "Varn::ERR_WRONG_PARAM", L"10"},
        {"three values for kind 6", 6, {0, 0, 0}, Space(CS::DeviceCMYK), "Varn::ERR_WRONG_PARAM", L"3"},
        {"kind 7", 7, {0, 0, 0}, Space(CS::DeviceRGB), "Varn::ERR_INCONSISTENCY", L"7"},
        {"two components and no profile", 3, {0, 0, 0}, IccSpace(2, "no profile"), "Varn::ERR_WRONG_PARAM", L"2"},
        {"no values", 3, {}, Space(CS::DeviceRGB), "Varn::ERR_WRONG_PARAM", L""},
        {"no colour space", 3, {0, 0, 0}, DAL::ColorSpacePtr(), "Varn::ERR_WRONG_PARAM", L""},
    };
    for (const auto& r : refused) {
        std::wstring data;
        std::vector<double> result{9};
        EXPECT_EQ(CodeOf([&] { colors.ConvertColor(r.kind, r.in, r.target, result); }, &data), r.code) << r.what;
        EXPECT_EQ(data, r.data) << r.what;
        // The vector held a value before the call. After a refusal it must be empty, so that a
        // caller who goes on cannot paint with an old colour.
        EXPECT_TRUE(result.empty()) << r.what;
    }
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
    // transicc reads its profiles from disk, so the very profiles the manager uses are written out
    // for it.
    ASSERT_TRUE(cmsSaveProfileToFile(colors.GetKindProfile(6), cmyk.c_str()));
    ASSERT_TRUE(cmsSaveProfileToFile(colors.GetKindProfile(3), rgb.c_str()));
    // Intent 1 is relative colorimetric, and -n keeps the output to bare numbers, which sscanf can
    // read. The input is on the 0 to 255 scale, so 255 0 0 is the same red as above.
    const std::string command = "echo '255 0 0' | transicc -t1 -n -i " + rgb + " -o " + cmyk + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char text[512] = {};
    // One byte less than the buffer is read, which leaves room for a terminating zero.
    const std::size_t got = std::fread(text, 1, sizeof text - 1, pipe);
    pclose(pipe);
    double c = -1, m = -1, y = -1, k = -1;
    ASSERT_EQ(std::sscanf(std::string(text, got).c_str(), " %lf %lf %lf %lf", &c, &m, &y, &k), 4) << text;
    // transicc prints inks as percentages. The tolerance of 0.002 is a fifth of a percentage
    // point.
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

// Every stand-in profile is made from the same sampled tables: one made after
// another was closed converts exactly as that one did.
TEST_F(DalColors, PlainCMYKProfilesAreAlikeAndIndependent)
{
    // These are handed to Little CMS as they are, so the inks are percentages here and not the
    // fractions the manager takes.
    const double colours[4][4] = {{0, 0, 0, 0}, {100, 0, 0, 0}, {20, 40, 60, 10}, {0, 0, 0, 100}};
    // Returns the four colours as one list of 4 * 3 = 12 RGB values, so that whole profiles can be
    // compared at once.
    auto convert = [&](cmsHPROFILE plain) {
        std::vector<double> all, out;
        for (const auto& c : colours) {
            DAL::GetRGBColor(plain, c, colors.GetKindProfile(3), out);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    };
    std::vector<double> first;
    {
        // The inner block closes this profile before the next one is made, so later ones cannot
        // depend on it being open.
        DAL::ProfileHolder a(DAL::CreateProfile_PlainCMYK());
        ASSERT_NE(a.Get(), nullptr);
        first = convert(a.Get());
    }
    DAL::ProfileHolder b(DAL::CreateProfile_PlainCMYK());
    DAL::ProfileHolder c(DAL::CreateProfile_PlainCMYK());
    ASSERT_NE(b.Get(), nullptr);
    EXPECT_EQ(convert(b.Get()), first);
    // Both were open at the same time. Closing one must leave the other's tables intact, which the
    // conversion after it would show.
    b.Reset(nullptr);
    EXPECT_EQ(convert(c.Get()), first);
    // Index 9 is the red value of the fourth colour: three colours of three values come before it.
    EXPECT_LT(first[9], 0.3);  // full black is dark
}

namespace {

// Starts the document access layer with the given colour-kind preferences;
// the default ones are stored again on destruction, for the tests after.
class ColorKindLayer {
public:
    ColorKindLayer(int gray, int rgb, int cmyk, bool use) { Start(gray, rgb, cmyk, use); }
    // The preferences outlast UnInitialize, so storing the defaults takes a full start and stop.
    // Initialize returns an empty result on success, and just then is there a layer to stop again.
    ~ColorKindLayer()
    {
        if (started) DAL::UnInitialize();
        if (DAL::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr, 1, 3, 6, true).empty())
            DAL::UnInitialize();
    }
    void Restart(int gray, int rgb, int cmyk, bool use)
    {
        // The running layer has to be stopped first, because Start does nothing while one is
        // running.
        if (started) DAL::UnInitialize();
        Start(gray, rgb, cmyk, use);
    }
    // False if the start failed or if the layer was already running. A test must check it before
    // it relies on its preferences, and the destructor uses it so as not to stop a layer that this
    // object did not start.
    bool started = false;

private:
    void Start(int gray, int rgb, int cmyk, bool use)
    {
        // The check comes first and cuts the expression short, so a layer that is already running
        // keeps its own preferences.
        started = !DAL::IsInitialized() &&
                  DAL::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr, gray, rgb, cmyk, use).empty();
    }
};

// Builds the calibrated form of kind 1 or kind 3 with the X of its black point as the one free
// number. With 0 it matches the kind; any other value gives a near miss.
DAL::ColorSpacePtr KindCal(std::uint32_t family, double blackX)
{
    auto cs = std::make_unique<CS>(family);
    cs->whitePoint = {0.9505, 1.0, 1.089};
    cs->blackPoint = {blackX, 0, 0};
    if (family == CS::CalGray) {
        cs->gamma[0] = 1.8;
    } else {
        cs->gamma = {2.2, 2.2, 2.2};
        cs->matrix = {0.4124564, 0.2126729, 0.0193339, 0.3575761, 0.7151522, 0.119192, 0.1804375, 0.072175, 0.9503041};
    }
    return DAL::ColorSpacePtr::Make(std::move(cs));
}

}  // namespace

TEST(DalColorKinds, KindsAsColourSpaces)
{
    ColorKindLayer layer(1, 3, 6, true);
    if (!layer.started) GTEST_SKIP() << "the document access layer is already started elsewhere";
    // One empty dictionary is enough: the document is there so that the profile stream of kind 6
    // has somewhere to go.
    TextStore store({{1, "<< >>"}});
    DAL::Functions functions;
    const DAL::Colors colors(store.doc.get(), &functions);
    // Noted right after construction and used much later, so that warnings from the conversions
    // and comparisons in between do not count.
    const bool haveProfile = colors.GetWarnings().empty();

    // The application's preferences: the preferred kinds become device spaces.
    const struct {
        DAL::CSKind kind;
        std::uint32_t family;
    } created[] = {{1, CS::DeviceGray}, {2, CS::CalGray}, {3, CS::DeviceRGB},
                   {4, CS::CalRGB},     {5, CS::CalRGB},  {6, CS::DeviceCMYK}};
    for (const auto& c : created) {
        const DAL::ColorSpacePtr cs = colors.CreateColorSpace(c.kind);
        EXPECT_EQ(cs->family, c.family) << c.kind;
        // Each space must match its own kind and none of the other five. This matters most for
        // kinds 4 and 5, which are both CalRGB and differ just in their parameters.
        for (DAL::CSKind other = 1; other <= 6; ++other)
            EXPECT_EQ(colors.IsEqualCS(other, cs), other == c.kind) << c.kind << " against " << other;
    }
    EXPECT_EQ(colors.CreateColorSpace(2)->gamma[0], 2.2);
    EXPECT_EQ(colors.CreateColorSpace(4)->whitePoint, (std::array<double, 3>{0.9505, 1.0, 1.089}));
    // The calibrated form matches too, with exact parameters only: the sRGB
    // matrix with another black point is no kind 3.
    EXPECT_TRUE(colors.IsEqualCS(3, KindCal(CS::CalRGB, 0)));
    EXPECT_FALSE(colors.IsEqualCS(3, KindCal(CS::CalRGB, 0.01)));
    EXPECT_TRUE(colors.IsEqualCS(1, KindCal(CS::CalGray, 0)));
    EXPECT_FALSE(colors.IsEqualCS(1, KindCal(CS::CalGray, 0.01)));
    std::wstring data;
    EXPECT_EQ(CodeOf([&] { colors.CreateColorSpace(0); }, &data), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data, L"0");
    EXPECT_EQ(CodeOf([&] { colors.IsEqualCS(7, Space(CS::DeviceGray)); }, &data), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data, L"7");
    EXPECT_EQ(CodeOf([&] { colors.IsEqualCS(1, {}); }), "Varn::ERR_WRONG_PARAM");

    // Preferences off: every kind is calibrated; kind 6 adds its profile
    // stream to the document on every call.
    layer.Restart(1, 3, 6, false);
    ASSERT_TRUE(layer.started);
    EXPECT_FALSE(colors.IsEqualCS(1, Space(CS::DeviceGray)));
    for (DAL::CSKind kind = 1; kind <= 5; ++kind) {
        const DAL::ColorSpacePtr cs = colors.CreateColorSpace(kind);
        EXPECT_EQ(cs->family, kind <= 2 ? CS::CalGray : CS::CalRGB) << kind;
        EXPECT_TRUE(colors.IsEqualCS(kind, cs)) << kind;
    }
    if (!haveProfile) GTEST_SKIP() << "no default CMYK profile in the data folders";
    // Two calls must add two objects. The profile stream is not shared between calls, so a caller
    // who needs the space more than once should keep the handle.
    const std::size_t before = store.doc->GetObjectCount();
    const DAL::ColorSpacePtr icc = colors.CreateColorSpace(6);
    colors.CreateColorSpace(6);
    EXPECT_EQ(store.doc->GetObjectCount(), before + 2);
    ASSERT_EQ(icc->family, CS::ICCBased);
    EXPECT_TRUE(icc->profile.IsIndirect());
    EXPECT_EQ(icc->profile->n, 4);
    EXPECT_TRUE(colors.IsEqualCS(6, icc));
    // With the preferences off, plain DeviceCMYK no longer stands for kind 6, just as DeviceGray
    // no longer stands for kind 1.
    EXPECT_FALSE(colors.IsEqualCS(6, Space(CS::DeviceCMYK)));
    // The same bytes with a Range, or another Alternate, are no kind 6.
    const std::string bytes = icc->profile->GetData();
    // Built by hand and not taken from the document, yet it matches: the comparison goes by N,
    // bytes, alternate and Range, not by which object holds the stream.
    auto ranged = IccSpace(4, bytes, Space(CS::DeviceCMYK));
    EXPECT_TRUE(colors.IsEqualCS(6, ranged));
    // Even the range 0 to 1 for each ink breaks the match, as the space must have no Range of its
    // own.
    ranged->profile->range = {0, 1, 0, 1, 0, 1, 0, 1};
    EXPECT_FALSE(colors.IsEqualCS(6, ranged));
    EXPECT_FALSE(colors.IsEqualCS(6, IccSpace(4, bytes, Space(CS::DeviceRGB))));
    EXPECT_FALSE(colors.IsEqualCS(6, IccSpace(4, bytes.substr(0, bytes.size() - 1), Space(CS::DeviceCMYK))));
    // A kind 6 colour put into the new space looks the same (the inks may
    // be separated anew).
    std::vector<double> inks, seen, meant;
    // Different ink mixes can give the same colour, so the inks themselves are not compared. Both
    // routes are taken on to kind 3, and the RGB values must lie within 0.02.
    colors.ConvertColor(6, {0.1, 0.2, 0.3, 0.4}, icc, inks);
    ASSERT_EQ(inks.size(), 4u);
    colors.ConvertColor(icc, inks, 3, seen);
    colors.ConvertColor(Space(CS::DeviceCMYK), {0.1, 0.2, 0.3, 0.4}, 3, meant);
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], meant[i], 0.02) << i;
}

TEST(DalColorKinds, PreferencesAreReadAtConstructionAndMatchedAfresh)
{
    // Kinds 2 and 4 are preferred instead of the defaults 1 and 3, so a default used by mistake
    // would show.
    ColorKindLayer layer(2, 4, 6, true);
    if (!layer.started) GTEST_SKIP() << "the document access layer is already started elsewhere";
    DAL::Functions functions;
    const DAL::Colors colors(nullptr, &functions);
    EXPECT_EQ(colors.GetGrayKind(), 2);
    EXPECT_EQ(colors.GetRGBKind(), 4);
    std::vector<double> out;
    // DeviceGray reads as kind 2 (gamma 2.2): a copy there, a transform into kind 1.
    colors.ConvertColor(Space(CS::DeviceGray), {0.5}, 2, out);
    EXPECT_EQ(out, (std::vector<double>{0.5}));
    colors.ConvertColor(Space(CS::DeviceGray), {0.5}, 1, out);
    ASSERT_EQ(out.size(), 1u);
    // Kind 1 has gamma 1.8: 0.5 to the power 2.2 / 1.8 is about 0.43, well beyond the 0.01 asked
    // for.
    EXPECT_GT(std::abs(out[0] - 0.5), 0.01);
    colors.ConvertColor(4, {0.1, 0.2, 0.3}, Space(CS::DeviceRGB), out);
    EXPECT_EQ(out, (std::vector<double>{0.1, 0.2, 0.3}));
    // The device space belongs to the preferred kind. Kind 1, which gets it by default, becomes a
    // calibrated space here.
    EXPECT_EQ(colors.CreateColorSpace(2)->family, CS::DeviceGray);
    EXPECT_EQ(colors.CreateColorSpace(1)->family, CS::CalGray);
    EXPECT_TRUE(colors.IsEqualCS(2, Space(CS::DeviceGray)));

    // A later start with other preferences: the manager keeps its kinds,
    // the match follows the layer.
    layer.Restart(1, 3, 6, true);
    ASSERT_TRUE(layer.started);
    // The old manager still creates DeviceGray for kind 2, while IsEqualCS already takes
    // DeviceGray for kind 1. Code that outlives a restart therefore needs a new manager to have
    // both agree.
    EXPECT_EQ(colors.GetGrayKind(), 2);
    EXPECT_EQ(colors.CreateColorSpace(2)->family, CS::DeviceGray);
    EXPECT_FALSE(colors.IsEqualCS(2, Space(CS::DeviceGray)));
    EXPECT_TRUE(colors.IsEqualCS(1, Space(CS::DeviceGray)));
}

// Each preferred kind must be one of its model: the first that is not is
// refused with its value.
TEST(DalColorKinds, PreferredKindsOutsideTheirModelAreRefused)
{
    // The kinds are checked in the order gray, RGB, CMYK. In {0, 6, 6} both the gray and the RGB
    // kind are wrong and 0 is named; in {1, 6, 6} the gray kind is right, so the RGB kind 6 is
    // named.
    const struct {
        int gray, rgb, cmyk;
        const wchar_t* data;
    } cases[] = {{3, 3, 6, L"3"}, {0, 6, 6, L"0"}, {1, 6, 6, L"6"}, {2, 2, 6, L"2"}, {1, 3, 5, L"5"}};
    for (const auto& c : cases) {
        // The start accepts these numbers; the refusal comes when a manager is constructed. The
        // layer ends with each pass, which puts the defaults back before the next start.
        ColorKindLayer layer(c.gray, c.rgb, c.cmyk, true);
        if (!layer.started) GTEST_SKIP() << "the document access layer is already started elsewhere";
        DAL::Functions functions;
        std::wstring data;
        EXPECT_EQ(CodeOf([&] { DAL::Colors colors(nullptr, &functions); }, &data), "Varn::ERR_INCONSISTENCY")
            << c.gray << " " << c.rgb << " " << c.cmyk;
        EXPECT_EQ(data, c.data);
    }
}

TEST_F(DalColors, DegenerateLabTargetTakesDeviceValues)
{
    auto lab = std::make_unique<CS>(CS::Lab);
    // A middle value of 0 makes the white point unusable, so no Lab colour can be computed and the
    // RGB values are spread over the ranges instead. 0.2 of 0 to 100 is an L of 20, 0.5 of -50 to
    // 50 is an a of 0, and 0.7 of 0 to 100 is a b of 70.
    lab->whitePoint = {0.9505, 0, 1.089};
    lab->range = {-50, 50, 0, 100};
    const auto labPtr = DAL::ColorSpacePtr::Make(std::move(lab));
    std::vector<double> out, back;
    colors.ConvertColor(3, {0.2, 0.5, 0.7}, labPtr, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0], 20, 1e-9);
    EXPECT_NEAR(out[1], 0, 1e-9);
    EXPECT_NEAR(out[2], 70, 1e-9);
    // Read back, such a space gives the values it was given.
    colors.ConvertColor(labPtr, out, 3, back);
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], (std::vector<double>{0.2, 0.5, 0.7})[i], 1e-9);
    EXPECT_FALSE(colors.GetWarnings().empty());
}

namespace {

// A DeviceN space of process colorants is its colour in DeviceCMYK, into
// every kind; an ICC space whose profile does not open takes the caller's
// values in its alternate (the Range is the profile's, not the alternate's).
TEST_F(DalColors, ProcessColorantsAndUnopenedProfilesIntoEveryKind)
{
    auto process = std::make_unique<CS>(CS::DeviceN);
    process->colorants = {"Cyan", "Black"};
    process->alternate = Space(CS::DeviceCMYK);
    const DAL::ColorSpacePtr processPtr = DAL::ColorSpacePtr::Make(std::move(process));
    // For kind 6 the inks are copied; for the others they go through a transform. Both routes must
    // enter it with the same four inks, so the results are compared exactly.
    for (const DAL::CSKind kind : {1, 2, 3, 4, 5, 6}) {
        std::vector<double> viaDeviceN, direct;
        colors.ConvertColor(processPtr, {0.2, 0.5}, kind, viaDeviceN);
        colors.ConvertColor(Space(CS::DeviceCMYK), {0.2, 0, 0, 0.5}, kind, direct);
        EXPECT_EQ(viaDeviceN, direct) << "kind " << kind;
        // The array form converts the same.
        const double in[4] = {0.2, 0.5, 0.2, 0.5};
        double out[8] = {};
        colors.ConvertColor(processPtr, in, 4, kind, out, 8);
        for (std::size_t i = 0; i < direct.size(); ++i) {
            EXPECT_EQ(out[i], direct[i]) << "kind " << kind;
            EXPECT_EQ(out[direct.size() + i], direct[i]) << "kind " << kind;
        }
    }

    for (const bool withAlternate : {true, false}) {
        // Neither variant has a profile that opens. One names DeviceGray as its alternate, the
        // other gets it through N 1, and both must behave alike.
        const DAL::ColorSpacePtr icc = IccSpace(1, "no profile", withAlternate ? Space(CS::DeviceGray) : DAL::ColorSpacePtr());
        icc->profile->range = {0, 0.5};
        for (const DAL::CSKind kind : {2, 3}) {
            const std::string what = std::string(withAlternate ? "alternate" : "by N") + ", kind " + std::to_string(kind);
            std::vector<double> one, given, clamped;
            colors.ConvertColor(icc, {0.8}, kind, one);
            colors.ConvertColor(Space(CS::DeviceGray), {0.8}, kind, given);
            colors.ConvertColor(Space(CS::DeviceGray), {0.5}, kind, clamped);
            // The two forms differ for such a space. The vector form passes on 0.8 as given, while
            // the array form below applies the Range first and converts 0.5.
            EXPECT_EQ(one, given) << what;
            const double in[1] = {0.8};
            // Sized from the result above, so the capacity is exactly one colour: one value for
            // kind 2 and three for kind 3.
            std::vector<double> array(given.size());
            colors.ConvertColor(icc, in, 1, kind, array.data(), static_cast<std::uint32_t>(array.size()));
            EXPECT_EQ(array, clamped) << what;
        }
    }
}

}  // namespace

// Pictures that each carry their own copy of one profile (a stream object
// apiece): the colours of the second go through the transform made for the
// first; another profile still makes its own.
TEST(DalColorKinds, CopiesOfOneProfileInTwoObjectsShareATransform)
{
    // Declared outside the block because the bytes are needed after the manager that supplied them
    // is gone.
    std::string adobe, apple;
    {
        DAL::Functions functions;
        const DAL::Colors bare(nullptr, &functions);
        adobe = ProfileBytes(bare.GetKindProfile(4));
        apple = ProfileBytes(bare.GetKindProfile(5));
    }
    ASSERT_FALSE(adobe.empty());
    // Needed for the third count below: with equal bytes the third space would rightly make no
    // transform of its own.
    ASSERT_NE(adobe, apple);
    // A profile is binary and may contain any byte, so Length has to be its exact size for the
    // stream to be read back whole.
    const auto stream = [](const std::string& bytes) {
        return "<< /N 3 /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
    };
    // Objects 1 to 3 are the colour spaces, each with a stream of its own. Streams 4 and 5 hold
    // the same bytes and stream 6 the other profile.
    TextStore store({{1, "[/ICCBased 4 0 R]"},
                     {2, "[/ICCBased 5 0 R]"},
                     {3, "[/ICCBased 6 0 R]"},
                     {4, stream(adobe)},
                     {5, stream(adobe)},
                     {6, stream(apple)}});
    DAL::Functions functions;
    const DAL::Colors colors(store.doc.get(), &functions);
    std::vector<DAL::ColorSpacePtr> spaces;
    for (std::uint64_t n = 1; n <= 3; ++n) {
        spaces.push_back(DAL::ColorSpacePtr::Make(std::make_unique<CS>(store, store.Get(n))));
        ASSERT_EQ(spaces.back()->family, CS::ICCBased) << n;
        // The spaces must really refer to separate stream objects. With direct profiles the test
        // would say nothing about copies in two objects.
        ASSERT_TRUE(spaces.back()->profile.IsIndirect()) << n;
    }
    std::vector<double> out[3];
    std::uint64_t made[3];
    for (std::size_t k = 0; k < 3; ++k) {
        // The counter belongs to the class and not to this manager, so conversions elsewhere also
        // raise it. Just the difference across this one call is used.
        const std::uint64_t before = DAL::Colors::GetFloatTransformsMade();
        colors.ConvertColor(spaces[k], {0.9, 0.5, 0.1}, 3, out[k]);
        made[k] = DAL::Colors::GetFloatTransformsMade() - before;
    }
    // The second space makes none although its stream is another object, so transforms are found
    // by what the profile holds and not by its object number. The third has other bytes and needs
    // its own.
    EXPECT_EQ(made[0], 1u);
    EXPECT_EQ(made[1], 0u);
    EXPECT_EQ(made[2], 1u);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_NE(out[0], out[2]);
    EXPECT_TRUE(colors.GetWarnings().empty());
}
