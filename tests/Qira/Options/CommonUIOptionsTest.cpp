// UI options: the scale the screen and the option give, rounding of scaled
// lengths, hostile option files, and saves that fail.

#include <QFile>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

#include "FileSizeLimit.h"
#include "Qira/Options/CommonUIOptions.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// One row for ScaleTest: the option and screen that go in, then the effective scale and its upper
// limit that must come out. An option of 0 leaves the choice to the screen.
struct ScaleCase {
    const char* name;
    double option;
    double dpi;
    QSize available;
    double scale;
    double max;
};

class ScaleTest : public QiraTest, public ::testing::WithParamInterface<ScaleCase> {};

// The metrics are process-wide, so they are reset first. The options are set before
// InitScreenMetrics, which then works with them and the screen values.
TEST_P(ScaleTest, EffectiveScaleFromOptionAndScreen)
{
    const ScaleCase& c = GetParam();
    ResetScreenMetrics();
    SetUIScaleFactor(c.option);
    SetContentScaleFactor(0);
    InitScreenMetrics(ScreenValues{true, c.dpi, 1, c.available});
    EXPECT_NEAR(GetUIScaleFactor(), c.scale, 1e-9);
    EXPECT_NEAR(GetMaxUIScaleFactor(), c.max, 1e-9);
    EXPECT_EQ(GetContentScaleFactor(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScaleTest,
    ::testing::Values(ScaleCase{"dpi96", 0, 96, QSize(1920, 1080), 1, 1.8},
                      ScaleCase{"dpi120", 0, 120, QSize(1920, 1080), 1, 1.8},
                      ScaleCase{"dpi144", 0, 144, QSize(1920, 1080), 1.5, 1.8},
                      ScaleCase{"smallWorkArea", 0, 144, QSize(1366, 728), 728.0 / 600, 728.0 / 600},
                      ScaleCase{"tinyScreen", 0, 144, QSize(800, 560), 1, 1},
                      ScaleCase{"tinyScreenExplicit", 2, 96, QSize(800, 560), 1, 1},
                      ScaleCase{"optionAboveMax", 2, 96, QSize(1536, 900), 1.5, 1.5},
                      ScaleCase{"hugeOption", 1e9, 96, QSize(1920, 1080), 1.8, 1.8},
                      ScaleCase{"noDpi", 0, 0, QSize(1920, 1080), 1, 1.8}),
    [](const auto& info) { return std::string(info.param.name); });

// Default ScreenValues describe no screen. The getters must still give usable numbers, since
// lengths are multiplied by the scale.
TEST_F(QiraTest, NoScreenGivesScaleOne)
{
    ResetScreenMetrics();
    SetUIScaleFactor(0);
    InitScreenMetrics(ScreenValues{});
    EXPECT_EQ(GetUIScaleFactor(), 1);
    EXPECT_EQ(GetMaxUIScaleFactor(), 1);
    EXPECT_EQ(GetLogicalDpiX(), 96);
}

// Halves move away from zero on both sides: 1.5 x 3 = 4.5 gives 5, and 1.5 x -3 = -4.5 gives -5. A
// product too large for int stops at INT_MAX instead of overflowing.
TEST_F(QiraTest, UIScaledRoundsHalfAwayFromZero)
{
    struct {
        double scale;
        double length;
        int scaled;
    } cases[] = {{1, 0.5, 1}, {1, -0.5, -1}, {1, 2.49, 2}, {1.5, 3, 5}, {1.5, -3, -5}, {1, 1e300, INT_MAX}};
    for (const auto& c : cases) {
        ResetScreenMetrics();
        SetUIScaleFactor(c.scale);
        // At a height of 4000 the maximum is above 6, so the scales in the table are used
        // uncapped.
        InitScreenMetrics(ScreenValues{true, 96, 1, QSize(4000, 4000)});
        EXPECT_EQ(UIScaled(c.length), c.scaled) << c.scale << " x " << c.length;
    }
}

// The options object is a singleton shared by all tests in the process, so each test begins by
// putting it back to known values.
class UIOptionsFileTest : public QiraTest {
protected:
    void SetUp() override { ResetOptions(); }
    static void ResetOptions()
    {
        CommonUIOptions& o = CommonUIOptions::GetInstance();
        o.SetUIScaleFactor(0);
        o.SetContentScaleFactor(0);
        o.SetUITheme(UITheme::Dark);
    }
    fs::path File() const { return env.Root() / "Options.UI.xml"; }
    // Builds a complete options file around three raw texts. They are inserted without escaping,
    // so a case can supply text that is not a number.
    static std::string Options(const std::string& ui, const std::string& content, const std::string& theme)
    {
        return "<?xml version=\"1.0\"?><Qira xml:lang=\"en-CA\"><Options><UI><UIScaleFactor>" + ui +
               "</UIScaleFactor><ContentScaleFactor>" + content + "</ContentScaleFactor><UITheme>" + theme +
               "</UITheme></UI></Options></Qira>";
    }
};

// Text that is not a finite, non-negative number reads as 0, and that includes 1e400, which
// overflows a double. A huge content scale is limited to 8, while a huge UI scale is kept as 1e9
// because the screen maximum caps it later. A theme other than 0 or 1 reads as Dark.
TEST_F(UIOptionsFileTest, HostileValuesReadAsDefaults)
{
    struct {
        const char* ui;
        const char* content;
        const char* theme;
        double uiScale;
        double contentScale;
        UITheme result;
    } cases[] = {
        {"1.25", "2", "1", 1.25, 2, UITheme::Light},   {"nan", "nan", "1", 0, 0, UITheme::Light},
        {"inf", "-inf", "0", 0, 0, UITheme::Dark},     {"1e9", "1e9", "1", 1e9, 8, UITheme::Light},
        {"-3", "-1", "2", 0, 0, UITheme::Dark},        {"x", "", "x", 0, 0, UITheme::Dark},
        {"1e400", "4", "-1", 0, 4, UITheme::Dark},
    };
    for (const auto& c : cases) {
        // Without this, a value left from the previous row could make a failed read look right.
        ResetOptions();
        ASSERT_TRUE(WriteFile(File(), Options(c.ui, c.content, c.theme)));
        CommonUIOptions& o = CommonUIOptions::GetInstance();
        o.Load(Q(File()));
        EXPECT_EQ(o.GetUIScaleFactorOption(), c.uiScale) << c.ui;
        EXPECT_EQ(o.GetContentScaleFactorOption(), c.contentScale) << c.content;
        EXPECT_EQ(o.GetUITheme(), c.result) << c.theme;
    }
}

// Covers an empty file, text that is not XML, a wrong root, a missing level, a file cut off after
// a valid value, and an external entity. None of them may supply a value.
TEST_F(UIOptionsFileTest, DamagedFilesLeaveTheDefaults)
{
    const char* files[] = {"", "not xml", "<Other><Options><UI><UIScaleFactor>2</UIScaleFactor></UI></Options></Other>",
                           "<Qira><UI><UIScaleFactor>2</UIScaleFactor></UI></Qira>",
                           "<Qira><Options><UI><UIScaleFactor>2</UIScaleFactor>",
                           "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Qira>&e;</Qira>"};
    for (const char* text : files) {
        ResetOptions();
        CommonUIOptions& o = CommonUIOptions::GetInstance();
        // Values unlike the defaults show what Load does on failure: both scales go back to 0,
        // while the theme stays as it was, here Light.
        o.SetUIScaleFactor(3);
        o.SetUITheme(UITheme::Light);
        ASSERT_TRUE(WriteFile(File(), text));
        o.Load(Q(File()));
        EXPECT_EQ(o.GetUIScaleFactorOption(), 0) << text;
        EXPECT_EQ(o.GetContentScaleFactorOption(), 0) << text;
        EXPECT_EQ(o.GetUITheme(), UITheme::Light) << text;
    }
}

// A small screen lowers the effective scale to 900 / 600 = 1.5, but the file must hold the chosen
// 2. Otherwise, saving on a small screen would lose the user's choice for larger ones.
TEST_F(UIOptionsFileTest, RoundTripKeepsTheOptionNotTheEffectiveScale)
{
    CommonUIOptions& o = CommonUIOptions::GetInstance();
    o.SetUIScaleFactor(2);
    o.SetContentScaleFactor(1.2133333);
    o.SetUITheme(UITheme::Light);
    ResetScreenMetrics();
    SetUIScaleFactor(o.GetUIScaleFactorOption());
    InitScreenMetrics(ScreenValues{true, 96, 1, QSize(1536, 900)});
    EXPECT_EQ(GetUIScaleFactor(), 1.5);
    // The record answers with the option, the free function with the factor
    // in effect.
    EXPECT_EQ(o.GetUIScaleFactor(), 2);
    EXPECT_NEAR(o.GetContentScaleFactor(), 1.2133333, 1e-12);
    ASSERT_TRUE(o.Save(Q(File())));
    EXPECT_NE(ReadFile(File()).find("<UIScaleFactor>2</UIScaleFactor>"), std::string::npos);
    // Clears the record, so the values checked below can only come from the file.
    ResetOptions();
    o.Load(Q(File()));
    EXPECT_EQ(o.GetUIScaleFactorOption(), 2);
    // The file keeps six significant digits, so 1.2133333 comes back as 1.21333.
    EXPECT_NEAR(o.GetContentScaleFactorOption(), 1.21333, 1e-12);
    EXPECT_EQ(o.GetUITheme(), UITheme::Light);
}

// The saved file read by tavro-qt in a process of its own.
TEST_F(UIOptionsFileTest, SavedOptionsReadBackInAnotherProcess)
{
    CommonUIOptions& o = CommonUIOptions::GetInstance();
    o.SetUIScaleFactor(1.25);
    o.SetContentScaleFactor(3);
    o.SetUITheme(UITheme::Light);
    ASSERT_TRUE(o.Save(Q(File())));
    std::string command = TAVRO_QT_TOOL;
    // The path is quoted because popen passes the command to a shell, which would split it at a
    // space.
    command += " options '" + File().string() + "'";
    std::string out;
    // If the tool cannot be started, the output stays empty and the comparison below fails.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    EXPECT_EQ(out, "UIScaleFactor: 1.25\nContentScaleFactor: 3\nUITheme: 1\n");
}

// Writes beyond a few bytes fail (SIGXFSZ ignored, so write returns EFBIG)
// for the life of the object.
TEST_F(UIOptionsFileTest, FailedSaveKeepsTheOldFile)
{
    CommonUIOptions& o = CommonUIOptions::GetInstance();
    o.SetUIScaleFactor(1.25);
    ASSERT_TRUE(o.Save(Q(File())));
    const std::string before = ReadFile(File());
    o.SetUIScaleFactor(1.75);
    {
        // Sixteen bytes are less than the options file needs, so the save must fail partway. The
        // limit ends with the block, before the checks that follow.
        FileSizeLimit limit(16);
        EXPECT_FALSE(o.Save(Q(File())));
    }
    EXPECT_EQ(ReadFile(File()), before);
    // No temporary file from the failed save may remain beside the old one; folders in the test
    // root are expected and skipped.
    for (const auto& entry : fs::directory_iterator(env.Root()))
        EXPECT_TRUE(entry.path() == File() || entry.is_directory()) << entry.path();
}

}  // namespace
}  // namespace Tavro::Test
