// The default CMYK profile is read from the "ICCs" folder of the data
// folders, the first folder that holds the file winning, without asking the
// missing-resource handler; a file there that is no CMYK profile is damaged.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "bast/Dirs.h"
#include "bast/Init.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "tests/varn/dal/helpers/ResourceTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/ColorSpace.h"
#include "varn/cos/Services.h"
#include "varn/dal/helpers/Profiles.h"

namespace {

using namespace Corvane;
namespace fs = std::filesystem;

// Two private data folders, each with an "ICCs" folder, searched in order.
class ProfileFolders : public ::testing::Test {
protected:
    // The libraries are started once for the suite, because they take their data folders at the
    // start. The folders and the probe file must exist by then, and Bast starts before COS.
    static void SetUpTestSuite()
    {
        // mkdtemp writes the unique name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/tavro-profiles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Root() = pattern;
        for (const char* f : {"first", "second"}) fs::create_directories(Root() / f / "ICCs");
        // The probe lies in the first folder and serves SetUp, which looks it up to learn whether
        // the folders in force are these.
        ASSERT_TRUE(Tavro::Test::WriteFile(Root() / "first" / "ICCs" / "probe", "probe"));
        ASSERT_TRUE(Bast::Initialize().empty());
        // The order of this list is the search order that the test relies on.
        const std::vector<std::wstring> dirs = {Bast::U8ToU16((Root() / "first").string() + "/"),
                                                Bast::U8ToU16((Root() / "second").string() + "/")};
        ASSERT_TRUE(Varn::COS::Initialize(dirs, L"", &Handler()).empty());
    }
    // Shuts down in the reverse order of the start. The folders go last, and the error_code form
    // keeps a failed removal from throwing.
    static void TearDownTestSuite()
    {
        Varn::COS::UnInitialize();
        Bast::UnInitialize();
        std::error_code ec;
        fs::remove_all(Root(), ec);
    }
    // Skipping here keeps the test body from running against foreign folders. The list of requests
    // is emptied so that a test sees its own requests alone.
    void SetUp() override
    {
        if (!Tavro::Test::ResourceFoundBelow(L"ICCs/probe", Root()))
            GTEST_SKIP() << "the libraries were started with other data folders";
        Handler().asked.clear();
    }
    static fs::path& Root()
    {
        static fs::path root;
        return root;
    }
    // A function-local static lives until the program ends, so the pointer given to
    // COS::Initialize stays valid for as long as the libraries run.
    static Tavro::Test::CountingHandler& Handler()
    {
        static Tavro::Test::CountingHandler handler;
        return handler;
    }
    // Gives the profile's bytes, or an empty string when the profile is null or cannot be saved.
    // On success it also closes the profile, so the caller must not use the handle again.
    static std::string Saved(cmsHPROFILE p)
    {
        cmsUInt32Number size = 0;
        // With a null buffer Little CMS reports just the size needed; the second call then fills a
        // string of that length.
        if (!p || !cmsSaveProfileToMem(p, nullptr, &size)) return {};
        std::string bytes(size, '\0');
        if (!cmsSaveProfileToMem(p, bytes.data(), &size)) return {};
        cmsCloseProfile(p);
        return bytes;
    }
};

// The good profile stays in the second folder through each case. A damaged file in the first
// folder must therefore end the search with an error, not let it go on to the good one. Version 4
// in the result shows that the profile came from the second folder and is not the built-in
// default.
TEST_F(ProfileFolders, TheFirstFolderHoldingTheFileWins)
{
    // A version 4 CMYK profile in the second folder only (the program's own
    // default is of version 2).
    const std::string cmyk = Tavro::Test::ReadFile("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
    bool version4 = false;
    if (cmsHPROFILE p = cmyk.empty() ? nullptr : cmsOpenProfileFromMem(cmyk.data(), cmsUInt32Number(cmyk.size()))) {
        version4 = cmsGetColorSpace(p) == cmsSigCmykData && cmsGetEncodedICCversion(p) >= 0x4000000;
        cmsCloseProfile(p);
    }
    // Without a version 4 profile the result could not be told from the default, so the test has
    // nothing to show.
    if (!version4) GTEST_SKIP() << "no version 4 CMYK profile installed";
    // A well-formed profile of the wrong colour space, to separate "opens as a profile" from "is
    // CMYK".
    const std::string rgb = Saved(cmsCreate_sRGBProfile());
    ASSERT_FALSE(rgb.empty());
    ASSERT_TRUE(Tavro::Test::WriteFile(Root() / "second" / "ICCs" / "ISOcoated_v2_bas.ICC", cmyk));
    const fs::path first = Root() / "first" / "ICCs" / "ISOcoated_v2_bas.ICC";
    struct Case {
        const char* what;
        bool present;        // a file in the first folder
        std::string bytes;   // its bytes
        std::string code;    // of CreateProfile_CMYKISOcoated_v2_bas
        bool loads;          // whether LoadResourceProfile gives a profile
    };
    // The last case tells the two functions apart: LoadResourceProfile accepts whatever opens as a
    // profile, while CreateProfile_CMYKISOcoated_v2_bas also insists on CMYK and throws.
    const Case cases[] = {
        {"second folder only", false, "", Tavro::Test::kNone, true},
        {"empty in the first", true, "", "Varn::ERR_RESOURCE_DAMAGED", false},
        {"junk in the first", true, "no profile at all", "Varn::ERR_RESOURCE_DAMAGED", false},
        {"an RGB profile in the first", true, rgb, "Varn::ERR_RESOURCE_DAMAGED", true},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        // Removes what the case before left, so that a case without a file in the first folder
        // really has none.
        fs::remove(first, ec);
        if (c.present) {
            ASSERT_TRUE(Tavro::Test::WriteFile(first, c.bytes)) << c.what;
        }
        // Stays null when the call throws, so the checks on the profile run just for a case that
        // makes one.
        cmsHPROFILE made = nullptr;
        EXPECT_EQ(Tavro::Test::CodeOf([&] { made = Varn::DAL::CreateProfile_CMYKISOcoated_v2_bas(); }), c.code)
            << c.what;
        if (made != nullptr) {
            EXPECT_EQ(cmsGetColorSpace(made), cmsSigCmykData) << c.what;
            EXPECT_GE(cmsGetProfileVersion(made), 4.0) << c.what;  // the second folder's
            cmsCloseProfile(made);
        }
        // Called outside CodeOf, since a damaged file must give null here and not an exception.
        cmsHPROFILE loaded = Varn::DAL::LoadResourceProfile(Varn::DAL::kDefaultCMYKProfileName);
        EXPECT_EQ(loaded != nullptr, c.loads) << c.what;
        if (loaded) cmsCloseProfile(loaded);
    }
    // Checked after the whole table: neither the missing file in the first folder nor the damaged
    // ones may lead to a request.
    EXPECT_TRUE(Handler().asked.empty());
}

// The XYZ (relative to the D50 connection space) a profile gives for one
// colour of its space.
std::array<double, 3> ProfileXYZOf(cmsHPROFILE p, cmsUInt32Number format, const double* in)
{
    // The -1 values remain when no transform can be made. They lie far from the expected results,
    // so the failure shows in the callers' comparisons.
    std::array<double, 3> out{-1, -1, -1};
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    // The relative colorimetric intent maps the profile's white to the connection space's white,
    // which is why white must give Y = 1. The format has to match the colour space of p.
    cmsHTRANSFORM t = cmsCreateTransform(p, format, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (t) {
        cmsCIEXYZ v{};
        cmsDoTransform(t, in, &v, 1);
        out = {v.X, v.Y, v.Z};
        cmsDeleteTransform(t);
    }
    // Only the XYZ profile made here is closed; p still belongs to the caller.
    cmsCloseProfile(xyz);
    return out;
}

Varn::ADP::Memory::SwapablePtr<Varn::ADP::ColorSpace> ProfileSpace(std::uint32_t family)
{
    // The other fields keep their defaults, so a test sets just those it is about.
    return Varn::ADP::Memory::SwapablePtr<Varn::ADP::ColorSpace>::Make(
        std::make_unique<Varn::ADP::ColorSpace>(family));
}

TEST(ProfileMaking, FixedProfilesHaveTheirSpaceAndToneCurve)
{
    using Make = cmsHPROFILE (*)();
    struct Case {
        const char* what;
        Make make;
        cmsColorSpaceSignature space;
        double gamma;
    };
    // A mid tone of 0.5 must give Y = 0.5^gamma: about 0.287 for 1.8 and 0.218 for 2.2. The
    // tolerance of 0.003 tells these two apart, but not 563/256 from 2.2.
    const Case cases[] = {
        {"gray 1.8", &Varn::DAL::CreateProfile_Gray18, cmsSigGrayData, 1.8},
        {"gray 2.2", &Varn::DAL::CreateProfile_Gray22, cmsSigGrayData, 2.2},
        {"Adobe RGB", &Varn::DAL::CreateProfile_AdobeRGB1998, cmsSigRgbData, 563.0 / 256.0},
        {"Apple RGB", &Varn::DAL::CreateProfile_AppleRGB, cmsSigRgbData, 1.8},
    };
    for (const Case& c : cases) {
        Varn::DAL::ProfileHolder p(c.make());
        ASSERT_NE(p.Get(), nullptr) << c.what;
        EXPECT_EQ(cmsGetColorSpace(p.Get()), c.space) << c.what;
        // Three values serve both formats, as the gray one reads just the first. Equal RGB
        // components are neutral, so their Y follows the tone curve too.
        const double half[3] = {0.5, 0.5, 0.5}, full[3] = {1, 1, 1};
        const cmsUInt32Number format = c.space == cmsSigGrayData ? TYPE_GRAY_DBL : TYPE_RGB_DBL;
        // The white maps to the connection space's white, a mid tone along the curve.
        EXPECT_NEAR(ProfileXYZOf(p.Get(), format, full)[1], 1.0, 0.002) << c.what;
        EXPECT_NEAR(ProfileXYZOf(p.Get(), format, half)[1], std::pow(0.5, c.gamma), 0.003) << c.what;
    }
}

TEST(ProfileMaking, CalibratedSpacesTakeTheirParameters)
{
    namespace ADP = Varn::ADP;
    // This is the white of the connection space itself, so no adaptation moves the expected
    // numbers.
    const std::array<double, 3> d50{0.9642, 1.0, 0.8249};

    // Identity matrix: the primaries are the chromaticities of X, Y and Z.
    auto rgb = ProfileSpace(ADP::ColorSpace::CalRGB);
    rgb.Get()->whitePoint = d50;
    Varn::DAL::ProfileHolder calRGB(Varn::DAL::CreateProfile_CalRGB(rgb));
    ASSERT_NE(calRGB.Get(), nullptr);
    EXPECT_EQ(cmsGetColorSpace(calRGB.Get()), cmsSigRgbData);
    // Full red alone must give (0.9642, 0, 0), green (0, 1, 0) and blue (0, 0, 0.8249).
    for (int c = 0; c < 3; ++c) {
        double in[3] = {0, 0, 0};
        in[c] = 1;
        const auto xyz = ProfileXYZOf(calRGB.Get(), TYPE_RGB_DBL, in);
        for (int i = 0; i < 3; ++i) {
            if (i == c) {
                EXPECT_NEAR(xyz[i], d50[i], 0.01) << c;
            } else {
                EXPECT_NEAR(xyz[i], 0.0, 0.01) << c << i;
            }
        }
    }

    // CalGray: the white point and the first gamma.
    auto gray = ProfileSpace(ADP::ColorSpace::CalGray);
    gray.Get()->whitePoint = d50;
    // The 9.0 entries would show if they were used: 0.5^2 is 0.25, while 0.5^9 is about 0.002.
    gray.Get()->gamma = {2.0, 9.0, 9.0};
    Varn::DAL::ProfileHolder calGray(Varn::DAL::CreateProfile_CalGray(gray));
    ASSERT_NE(calGray.Get(), nullptr);
    EXPECT_EQ(cmsGetColorSpace(calGray.Get()), cmsSigGrayData);
    const double half = 0.5;
    EXPECT_NEAR(ProfileXYZOf(calGray.Get(), TYPE_GRAY_DBL, &half)[1], 0.25, 0.003);

    // A white point that is not positive or a gamma of 0 makes no profile.
    auto flat = ProfileSpace(ADP::ColorSpace::CalRGB);
    flat.Get()->whitePoint = {0, 0, 0};
    auto noGamma = ProfileSpace(ADP::ColorSpace::CalGray);
    // The first gamma is the one CalGray reads; the other two are valid, so the 0 alone causes the
    // refusal.
    noGamma.Get()->gamma = {0, 1, 1};
    auto darkLab = ProfileSpace(ADP::ColorSpace::Lab);
    darkLab.Get()->whitePoint = {0.9642, -1, 0.8249};
    EXPECT_EQ(Tavro::Test::CodeOf([&] { Varn::DAL::CreateProfile_CalRGB(flat); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(Tavro::Test::CodeOf([&] { Varn::DAL::CreateProfile_CalGray(noGamma); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(Tavro::Test::CodeOf([&] { Varn::DAL::CreateProfile_CalLab(darkLab); }), "Varn::ERR_WRONG_PARAM");

    // Lab: the Range is the callers' business, so two ranges give one profile.
    const cmsCIELab sample{60, 30, -40};
    std::array<double, 3> seen[2];
    // The second range leaves out the sample's a = 30 and b = -40, so clipping to the Range would
    // make the two results differ.
    const std::array<double, 4> ranges[2] = {{-100, 100, -100, 100}, {0, 10, -5, 5}};
    for (int r = 0; r < 2; ++r) {
        auto lab = ProfileSpace(ADP::ColorSpace::Lab);
        lab.Get()->whitePoint = d50;
        lab.Get()->range = ranges[r];
        Varn::DAL::ProfileHolder calLab(Varn::DAL::CreateProfile_CalLab(lab));
        ASSERT_NE(calLab.Get(), nullptr);
        EXPECT_EQ(cmsGetColorSpace(calLab.Get()), cmsSigLabData);
        const double in[3] = {sample.L, sample.a, sample.b};
        seen[r] = ProfileXYZOf(calLab.Get(), TYPE_Lab_DBL, in);
    }
    cmsCIEXYZ expected;
    // A null white point means D50 to Little CMS, the same white as the profiles were given.
    cmsLab2XYZ(nullptr, &expected, &sample);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(seen[0][i], seen[1][i]);
        EXPECT_NEAR(seen[0][i], (&expected.X)[i], 0.01);
    }
}

}  // namespace
