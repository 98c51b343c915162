// The default CMYK profile is read from the "ICCs" folder of the data
// folders, the first folder that holds the file winning, without asking the
// missing-resource handler; a file there that is no CMYK profile is damaged.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bast/Dirs.h"
#include "bast/Init.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "tests/varn/dal/helpers/ResourceTestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Services.h"
#include "varn/dal/helpers/Profiles.h"

namespace {

using namespace Corvane;
namespace fs = std::filesystem;

// Two private data folders, each with an "ICCs" folder, searched in order.
class ProfileFolders : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/tavro-profiles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Root() = pattern;
        for (const char* f : {"first", "second"}) fs::create_directories(Root() / f / "ICCs");
        ASSERT_TRUE(Tavro::Test::WriteFile(Root() / "first" / "ICCs" / "probe", "probe"));
        ASSERT_TRUE(Bast::Initialize().empty());
        const std::vector<std::wstring> dirs = {Bast::U8ToU16((Root() / "first").string() + "/"),
                                                Bast::U8ToU16((Root() / "second").string() + "/")};
        ASSERT_TRUE(Varn::COS::Initialize(dirs, L"", &Handler()).empty());
    }
    static void TearDownTestSuite()
    {
        Varn::COS::UnInitialize();
        Bast::UnInitialize();
        std::error_code ec;
        fs::remove_all(Root(), ec);
    }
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
    static Tavro::Test::CountingHandler& Handler()
    {
        static Tavro::Test::CountingHandler handler;
        return handler;
    }
    static std::string Saved(cmsHPROFILE p)
    {
        cmsUInt32Number size = 0;
        if (!p || !cmsSaveProfileToMem(p, nullptr, &size)) return {};
        std::string bytes(size, '\0');
        if (!cmsSaveProfileToMem(p, bytes.data(), &size)) return {};
        cmsCloseProfile(p);
        return bytes;
    }
};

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
    if (!version4) GTEST_SKIP() << "no version 4 CMYK profile installed";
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
    const Case cases[] = {
        {"second folder only", false, "", Tavro::Test::kNone, true},
        {"empty in the first", true, "", "Varn::ERR_RESOURCE_DAMAGED", false},
        {"junk in the first", true, "no profile at all", "Varn::ERR_RESOURCE_DAMAGED", false},
        {"an RGB profile in the first", true, rgb, "Varn::ERR_RESOURCE_DAMAGED", true},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove(first, ec);
        if (c.present) {
            ASSERT_TRUE(Tavro::Test::WriteFile(first, c.bytes)) << c.what;
        }
        cmsHPROFILE made = nullptr;
        EXPECT_EQ(Tavro::Test::CodeOf([&] { made = Varn::DAL::CreateProfile_CMYKISOcoated_v2_bas(); }), c.code)
            << c.what;
        if (made != nullptr) {
            EXPECT_EQ(cmsGetColorSpace(made), cmsSigCmykData) << c.what;
            EXPECT_GE(cmsGetProfileVersion(made), 4.0) << c.what;  // the second folder's
            cmsCloseProfile(made);
        }
        cmsHPROFILE loaded = Varn::DAL::LoadResourceProfile(Varn::DAL::kDefaultCMYKProfileName);
        EXPECT_EQ(loaded != nullptr, c.loads) << c.what;
        if (loaded) cmsCloseProfile(loaded);
    }
    EXPECT_TRUE(Handler().asked.empty());
}

}  // namespace
