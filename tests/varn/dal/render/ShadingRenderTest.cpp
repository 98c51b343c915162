// Smooth shadings: the table index at the ends, the axial and radial
// geometry, and axial, radial and function-based shadings painted by sh
// and as shading patterns, under a clip, BBox, ca and singular matrices.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varn/dal/DalTestUtil.h"
#include "tests/varn/dal/render/PageDraw.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/render/Renderer.h"
#include "varn/dal/render/Shadings.h"

namespace {

using namespace DalTest;
namespace R = Corvane::Varn::DAL::Rendering;
using Corvane::Varn::DAL::Rendering::Test::DrawPage;

TEST(ShadingGeometry, GradientIndexAtTheEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double s;
        bool extendStart, extendEnd;
        int expected;
    };
    const Case cases[] = {
        {0, false, false, 0},        {1, false, false, 1023},    {0.5, false, false, 512},
        {-1e-9, false, true, -1},    {-1e-9, true, false, 0},    {-1e300, true, false, 0},
        {1 + 1e-9, true, false, -1}, {1 + 1e-9, false, true, 1023}, {1e300, false, true, 1023},
        {nan, true, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::GradientIndex(c.s, c.extendStart, c.extendEnd), c.expected)
            << c.s << " " << c.extendStart << c.extendEnd;
}

TEST(ShadingGeometry, AxialAxisAndRadialCircles)
{
    // Coincident and nearly vertical axes.
    EXPECT_FALSE(R::AxialAxis(5, 5, 5, 5).Valid());
    EXPECT_FALSE(R::AxialAxis(0, 0, std::numeric_limits<double>::infinity(), 0).Valid());
    const R::AxialAxis steep(50, 0, 50.001, 100);
    ASSERT_TRUE(steep.Valid());
    EXPECT_NEAR(steep.Parameter(0, 50), steep.Parameter(100, 50), 1e-5);
    EXPECT_NEAR(steep.Parameter(50, 50), 0.5, 1e-9);
    EXPECT_NEAR(R::AxialAxis(0, 0, 3, 4).Parameter(3, 4), 1.0, 1e-12);

    struct Case {
        const char* what;
        double k[6];
        bool extendStart, extendEnd;
        double x, y;
        bool painted;
        double s;
    };
    const Case cases[] = {
        {"nested, centre", {50, 50, 0, 50, 50, 40}, false, false, 50, 50, true, 0},
        {"nested, middle", {50, 50, 0, 50, 50, 40}, false, false, 70, 50, true, 0.5},
        {"nested, beyond", {50, 50, 0, 50, 50, 40}, false, false, 95, 50, false, 0},
        {"nested, extended", {50, 50, 0, 50, 50, 40}, false, true, 90, 50, true, 1.0},
        {"shrinking", {50, 50, 40, 50, 50, 0}, false, false, 60, 50, true, 0.75},
        {"equal radii, largest circle", {30, 50, 10, 70, 50, 10}, false, false, 50, 50, true, 0.75},
        {"equal radii, outside", {30, 50, 10, 70, 50, 10}, false, false, 50, 65, false, 0},
        {"touching", {20, 50, 0, 50, 50, 30}, false, false, 35, 50, true, 0.25},
        {"touching, behind", {20, 50, 0, 50, 50, 30}, true, false, 10, 50, false, 0},
        {"before the start, extended", {40, 50, 5, 60, 50, 10}, true, false, 25, 50, true, -2.0 / 3},
        // Far from the centre: nothing overflows.
        {"far", {0, 0, 0, 0, 0, 1e4}, false, false, 5000, 0, true, 0.5},
        {"far, large", {1e6, 1e6, 1e5, 1e6, 1e6, 2e5}, false, false, 1e6 + 1.5e5, 1e6, true, 0.5},
    };
    for (const Case& c : cases) {
        R::RadialCircles circles(c.k[0], c.k[1], c.k[2], c.k[3], c.k[4], c.k[5]);
        circles.SetFlag(c.extendStart, c.extendEnd);
        ASSERT_TRUE(circles.Valid()) << c.what;
        double s = -7;
        EXPECT_EQ(circles.Parameter(c.x, c.y, s), c.painted) << c.what;
        if (c.painted) {
            EXPECT_NEAR(s, c.s, 1e-9) << c.what;
        }
    }
    EXPECT_FALSE(R::RadialCircles(50, 50, 0, 60, 60, 0).Valid());
    EXPECT_FALSE(R::RadialCircles(50, 50, 10, 50, 50, 10).Valid());
    EXPECT_FALSE(R::RadialCircles(50, 50, -1, 60, 60, 5).Valid());
}

const std::string kRedBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

std::string Page(const std::string& content, const std::string& shading, const std::string& extra = "")
{
    return BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
                         "/Shading << /Sh 10 0 R >> /Pattern << /P0 11 0 R >> "
                         "/ExtGState << /Half << /ca 0.5 >> >> >> >>"},
                     {4, StreamObject(content)},
                     {10, shading},
                     {11, "<< /Type /Pattern /PatternType 2 /Shading 10 0 R " + extra + ">>"}});
}

std::string Axial(const std::string& coords, const std::string& keys = "")
{
    return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [" + coords + "] /Function " + kRedBlue + " " + keys +
           " >>";
}

std::string Radial(const std::string& coords, const std::string& keys = "")
{
    return "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [" + coords + "] /Function " + kRedBlue + " " +
           keys + " >>";
}

// The red-to-blue colour at s.
std::vector<int> At(double s) { return {int(255 * (1 - s) + 0.5), 0, int(255 * s + 0.5)}; }


class ShadingRender : public DalFixture {};

TEST_F(ShadingRender, ShadingsOnPages)
{
    struct Probe {
        unsigned x, y;
        std::vector<int> rgb;
    };
    struct Case {
        const char* what;
        std::string content, shading, pattern;
        std::vector<Probe> probes;
        unsigned size = 100;
    };
    const std::string both = "/Extend [true true]";
    // Type 1: red = x and green = y over the unit square, mapped onto 25..75.
    const std::string square = "/Domain [0 1 0 1] /Matrix [50 0 0 50 25 25] ";
    const std::string xy = StreamObject("{0}", " /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]");
    const Case cases[] = {
        {"axial, no extend", "/Sh sh", Axial("10 0 90 0"), "",
         {{5, 50, kWhite}, {95, 50, kWhite}, {50, 50, At(40.5 / 80)}, {10, 50, At(0.5 / 80)}}},
        {"axial, extended", "/Sh sh", Axial("10 0 90 0", both), "",
         {{5, 50, At(0)}, {95, 50, At(1)}, {50, 50, At(40.5 / 80)}}},
        {"axial, reversed points", "/Sh sh", Axial("90 0 10 0"), "", {{50, 50, At(39.5 / 80)}, {95, 50, kWhite}}},
        {"axial, Domain 0 to 10", "/Sh sh",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 90 0] /Domain [0 10] /Function << /FunctionType 2 "
         "/Domain [0 10] /C0 [1 0 0] /C1 [0.9 0 0.1] /N 1 >> >>",
         "", {{50, 50, At(40.5 / 80)}, {30, 50, At(20.5 / 80)}}},
        {"axial, nearly vertical", "/Sh sh", Axial("50 0 50.001 100", both), "",
         {{20, 25, At(25.5 / 100)}, {80, 25, At(25.5 / 100)}, {50, 75, At(75.5 / 100)}}},
        {"axial, coincident points", "/Sh sh", Axial("50 50 50 50", both), "", {{50, 50, kWhite}}},
        {"axial, function array", "/Sh sh",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function ["
         "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] "
         "/N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] >>",
         "", {{25, 50, At(0.255)}}},
        {"axial, under a circular clip",
         "80 50 m 80 66.57 66.57 80 50 80 c 33.43 80 20 66.57 20 50 c 20 33.43 33.43 20 50 20 c "
         "66.57 20 80 33.43 80 50 c W n /Sh sh",
         Axial("0 0 100 0", both), "", {{50, 50, At(50.5 / 100)}, {25, 50, At(25.5 / 100)}, {25, 25, kWhite}, {10, 50, kWhite}}},
        {"axial, under a clip", "0 0 50 100 re W n /Sh sh", Axial("0 0 100 0", both), "",
         {{25, 50, At(0.255)}, {75, 50, kWhite}}},
        // Inside a text object sh paints as anywhere (other readers draw it);
        // inside a path it paints nothing.
        {"axial, inside BT and ET", "BT /Sh sh ET", Axial("0 0 100 0", both), "", {{50, 50, At(50.5 / 100)}}},
        {"axial, inside a path", "0 0 10 10 re /Sh sh n", Axial("0 0 100 0", both), "", {{50, 50, kWhite}}},
        {"axial, BBox", "/Sh sh", Axial("0 0 100 0", both + " /BBox [0 0 30 100]"), "",
         {{25, 50, At(0.255)}, {40, 50, kWhite}}},
        {"axial, ca", "/Half gs /Sh sh", Axial("0 0 100 0", both), "", {{0, 50, {255, 128, 128}}}},
        {"axial, singular CTM", "0 0 0 0 0 0 cm /Sh sh", Axial("0 0 100 0", both), "", {{50, 50, kWhite}}},
        {"axial, no function", "/Sh sh", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] >>", "",
         {{50, 50, kWhite}}},
        {"radial, nested", "/Sh sh", Radial("50 50 0 50 50 40"), "",
         {{50, 50, At(0.5 / 40 * std::sqrt(2.0))}, {70, 50, At(std::hypot(20.5, 0.5) / 40)}, {95, 50, kWhite}}},
        {"radial, nested, extended", "/Sh sh", Radial("50 50 0 50 50 40", both), "", {{95, 50, At(1)}}},
        // The end circle the smaller: the colours run inwards; the end
        // outside is the start's, the one inside the end circle the end's.
        {"radial, shrinking", "/Sh sh", Radial("50 50 40 50 50 0"), "",
         {{70, 50, At(1 - std::hypot(20.5, 0.5) / 40)}, {95, 50, kWhite}}},
        {"radial, shrinking, extended", "/Sh sh", Radial("50 50 40 50 50 0", both), "",
         {{95, 50, At(0)}, {70, 50, At(1 - std::hypot(20.5, 0.5) / 40)}}},
        {"radial, equal radii", "/Sh sh", Radial("30 50 10 70 50 10"), "",
         {{50, 50, At((50.5 + std::sqrt(100 - 0.25) - 30) / 40)}, {50, 65, kWhite}}},
        {"radial, touching", "/Sh sh", Radial("20 50 0 50 50 30"), "", {{35, 50, At((15.5 * 15.5 + 0.25) / 31 / 30)}, {10, 50, kWhite}}},
        {"radial, zero radii", "/Sh sh", Radial("50 50 0 60 60 0", both), "", {{50, 50, kWhite}}},
        {"function-based, Matrix and Domain", "/Sh sh",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB " + square + "/Function 12 0 R >>", "",
         {{30, 30, {28, 28, 0}}, {70, 40, {232, 79, 0}}, {80, 80, kWhite}, {20, 50, kWhite}}},
        {"function-based, function array", "/Sh sh",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB " + square + "/Function [13 0 R 14 0 R 15 0 R] >>", "",
         {{30, 30, {28, 28, 0}}, {70, 40, {232, 79, 0}}, {80, 80, kWhite}}},
        {"pattern fill", "/Pattern cs /P0 scn 20 20 60 60 re f", Axial("10 0 90 0"), "",
         {{50, 50, At(40.5 / 80)}, {10, 50, kWhite}, {50, 90, kWhite}}},
        // A Pattern space with no pattern chosen fills nothing; the solid
        // stroke is painted all the same.
        {"pattern space without a pattern, solid stroke", "/Pattern cs 0 1 0 RG 10 w 20 20 60 60 re B",
         Axial("10 0 90 0"), "", {{50, 50, kWhite}, {20, 50, {0, 255, 0}}}},
        // B: the shading fills, then the solid stroke is painted over it.
        {"pattern fill, solid stroke", "/Pattern cs /P0 scn 0 1 0 RG 10 w 20 20 60 60 re B", Axial("10 0 90 0"), "",
         {{50, 50, At(40.5 / 80)}, {17, 50, {0, 255, 0}}, {22, 50, {0, 255, 0}}, {10, 50, kWhite}}},
        {"pattern stroke", "/Pattern CS /P0 SCN 10 w 0 50 m 100 50 l S", Axial("0 0 100 0", both), "",
         {{25, 50, At(0.255)}, {25, 80, kWhite}}},
        // Pattern space is the page's default space, whatever the CTM.
        {"pattern under cm", "2 0 0 2 0 0 cm /Pattern cs /P0 scn 0 0 25 50 re f", Axial("0 0 100 0", both), "",
         {{25, 25, At(0.255)}, {75, 25, kWhite}}},
        {"pattern with its matrix", "/Pattern cs /P0 scn 0 0 100 100 re f", Axial("0 0 50 0"),
         "/Matrix [1 0 0 1 50 0] ", {{25, 50, kWhite}, {75, 50, At(25.5 / 50)}}},
        // The pattern's own graphics state holds while it paints: the
        // fill's ca, the stroke's CA, its blend mode.
        {"pattern with its ExtGState", "/Pattern cs /P0 scn 0 0 100 100 re f", Axial("0 0 100 0", both),
         "/ExtGState << /ca 0.5 /CA 1 >> ", {{0, 50, {255, 128, 128}}}},
        {"pattern stroke with its ExtGState", "/Pattern CS /P0 SCN 10 w 0 50 m 100 50 l S", Axial("0 0 100 0", both),
         "/ExtGState << /CA 0.5 /ca 1 >> ", {{25, 50, {223, 128, 160}}, {25, 80, kWhite}}},
        {"pattern with its blend mode", "0 1 0 rg 0 0 100 100 re f /Pattern cs /P0 scn 0 0 100 100 re f",
         Axial("0 0 100 0", both), "/ExtGState << /BM /Multiply >> ", {{25, 50, {0, 0, 0}}, {75, 50, {0, 0, 0}}}},
        // On a 200 px target the page's base matrix scales by 2.
        {"pattern at scale 2", "/Pattern cs /P0 scn 0 0 100 100 re f", Axial("10 0 90 0"), "",
         {{100, 100, At(40.25 / 80)}, {10, 100, kWhite}}, 200},
    };
    for (const Case& c : cases) {
        std::string pdf = Page(c.content, c.shading, c.pattern);
        if (c.shading.find("12 0 R") != std::string::npos || c.shading.find("13 0 R") != std::string::npos) {
            pdf = BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
                                "/Shading << /Sh 10 0 R >> >> >>"},
                            {4, StreamObject(c.content)},
                            {10, c.shading},
                            {12, xy},
                            {13, StreamObject("{pop}", " /FunctionType 4 /Domain [0 1 0 1] /Range [0 1]")},
                            {14, StreamObject("{exch pop}", " /FunctionType 4 /Domain [0 1 0 1] /Range [0 1]")},
                            {15, StreamObject("{pop pop 0}", " /FunctionType 4 /Domain [0 1 0 1] /Range [0 1]")}});
        }
        DAL::Document& doc = Open(pdf);
        const auto d = DrawPage(doc, c.size, c.size);
        if (std::string(c.what).find("inside") != std::string::npos) EXPECT_EQ(d.warnings.count, 0u) << c.what;
        for (const Probe& p : c.probes) {
            const std::vector<int> got = d.At(p.x, p.y);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[std::size_t(k)], p.rgb[std::size_t(k)], 2)
                    << c.what << " at " << p.x << "," << p.y << " channel " << k;
        }
    }
}

// A shading name the resources do not hold, with or without a shading map,
// is a fault of the content: the operator is skipped with a syntax warning
// naming it, and the page goes on.
TEST_F(ShadingRender, UnknownShadingNameIsASyntaxFault)
{
    const std::string rest = " 0 0 1 rg 0 0 100 100 re f";
    const std::string noMap = BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                                            "/Resources << /ExtGState << /Half << /ca 0.5 >> >> >> >>"},
                                        {4, StreamObject("/Sh sh" + rest)}});
    const struct {
        const char* what;
        std::string pdf;
    } cases[] = {
        {"name not in the map", Page("/Missing sh" + rest, Axial("0 0 100 0"))},
        {"resources without a shading map", noMap},
    };
    for (const auto& c : cases) {
        const auto d = DrawPage(Open(c.pdf), 100, 100);
        ASSERT_EQ(d.warnings.records.size(), 1u) << c.what;
        const auto& w = d.warnings.records[0];
        EXPECT_EQ(w.code, "Varn::ERR_PDF_SYNTAX") << c.what;
        EXPECT_STREQ(w.function, "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_sh") << c.what;
        EXPECT_EQ(w.Data1, c.what[0] == 'n' ? L"Missing" : L"Sh") << c.what;
        EXPECT_EQ(d.At(50, 50), (std::vector<int>{0, 0, 255})) << c.what;
    }
}

// A DeviceRGB shading painted by sh goes through the DefaultRGB space of
// the resources (here one that paints every colour green); the same
// shading as a pattern keeps its own space.
TEST_F(ShadingRender, ShOperatorUsesTheDefaultSpace)
{
    const std::string green = StreamObject("{pop pop pop 0 1 0}",
                                           " /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1]");
    const struct {
        const char* what;
        std::string content;
        std::vector<int> rgb;
    } cases[] = {
        {"sh", "/Sh sh", {0, 255, 0}},
        {"pattern fill", "/Pattern cs /P0 scn 0 0 100 100 re f", At(50.5 / 100)},
    };
    for (const auto& c : cases) {
        const std::string pdf = BuildPdf(
            {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
                 "/Shading << /Sh 10 0 R >> /Pattern << /P0 11 0 R >> "
                 "/ColorSpace << /DefaultRGB [/DeviceN [/A /B /C] /DeviceRGB 12 0 R] >> >> >>"},
             {4, StreamObject(c.content)},
             {10, Axial("0 0 100 0", "/Extend [true true]")},
             {11, "<< /Type /Pattern /PatternType 2 /Shading 10 0 R >>"},
             {12, green}});
        const auto d = DrawPage(Open(pdf), 100, 100);
        EXPECT_TRUE(d.warnings.records.empty()) << c.what;
        EXPECT_EQ(d.At(50, 50), c.rgb) << c.what;
    }
}

// An sh the monitor refuses paints nothing and raises nothing, even for a
// name the resources do not hold.
TEST_F(ShadingRender, ShRefusedByTheMonitorDoesNothing)
{
    DAL::Document& doc = Open(Page("/Sh sh /Missing sh", Axial("0 0 100 0", "/Extend [true true]")));
    struct Refuse : R::Renderer::Monitor {
        bool OnOperator(const Corvane::Varn::ADP::Content::Operator& op) override
        {
            return op.GetType() != Corvane::Varn::ADP::Content::Code::sh;
        }
    } refuse;
    const auto core = doc.GetCore();
    auto content = core->GetContent(core->GetPages().at(0));
    std::vector<unsigned char> pixels(100 * 100 * 3, 255);
    const double area[4] = {0, 0, 100, 100};
    R::Renderer r(pixels.data(), 100, 100, 3, {}, false, 0, area);
    R::Renderer::RenderOptions options;
    r.Render(core, {0, 0, 100, 100}, 0, 0, content->GetOperators(), content->GetResources(), &options, &refuse,
             nullptr);
    EXPECT_EQ(r.WarningCount(), 0u);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](unsigned char v) { return v == 255; }));
}

TEST_F(ShadingRender, FunctionBasedCMYKGivesTheColoursOfItsFills)
{
    // Two CMYK colours of whole bytes, left and right of the middle, and
    // the same two as fills: the same pixels.
    const std::string halves = StreamObject("{pop 0.5 gt {0.2 0.6 0 0.4} {0.6 0 0.2 0} ifelse}",
                                            " /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]");
    const std::string shaded =
        BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
                      "/Shading << /Sh 10 0 R >> >> >>"},
                  {4, StreamObject("/Sh sh")},
                  {10, "<< /ShadingType 1 /ColorSpace /DeviceCMYK /Domain [0 1 0 1] /Matrix [100 0 0 100 0 0] "
                       "/Function 12 0 R >>"},
                  {12, halves}});
    const auto s = DrawPage(Open(shaded), 100, 100);
    const auto f = DrawPage(Open(Page("0.6 0 0.2 0 k 0 0 50 100 re f 0.2 0.6 0 0.4 k 50 0 50 100 re f", "", "")), 100, 100);
    for (unsigned x : {10u, 40u, 60u, 90u})
        for (unsigned y : {5u, 50u, 95u}) EXPECT_EQ(s.At(x, y), f.At(x, y)) << x << "," << y;
    EXPECT_NE(s.At(10, 50), s.At(90, 50));
}

TEST_F(ShadingRender, FunctionBasedKeepsItsColoursAndEdges)
{
    // Red x * y and blue y * y vary smoothly; green steps at x = 0.37. Every
    // pixel of a 200 x 200 drawing takes the function at its centre: the
    // smooth parts within a level, the step exactly where it is.
    const std::string fn = StreamObject("{2 copy mul 3 1 roll dup mul exch 0.37 gt {0.8} {0.2} ifelse exch}",
                                        " /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]");
    const std::string pdf =
        BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
                      "/Shading << /Sh 10 0 R >> >> >>"},
                  {4, StreamObject("/Sh sh")},
                  {10, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [100 0 0 100 0 0] "
                       "/Function 12 0 R >>"},
                  {12, fn}});
    const auto d = DrawPage(Open(pdf), 200, 200);
    const auto byte = [](double v) { return int(v * 255 + 0.5); };
    int worst = 0, stepsWrong = 0;
    for (unsigned py = 0; py < 200; ++py)
        for (unsigned px = 0; px < 200; ++px) {
            // At counts rows up the page.
            const double u = (px + 0.5) / 200, v = (py + 0.5) / 200;
            const std::vector<int> got = d.At(px, py);
            worst = std::max({worst, std::abs(got[0] - byte(u * v)), std::abs(got[2] - byte(v * v))});
            if (got[1] != (u > 0.37 ? 204 : 51)) ++stepsWrong;
        }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(stepsWrong, 0);
}

// Details of a function-based shading smaller than a few pixels are drawn
// where they are: narrow stripes, and a dot with nothing around it, each
// pixel taking the function at its centre.
TEST_F(ShadingRender, FunctionBasedKeepsSmallDetails)
{
    struct Case {
        const char* function;  // x y -> gray
        bool (*black)(double x, double y);
    };
    const Case cases[] = {
        {"{pop dup 8 div floor 8 mul sub dup 1 ge exch 3 lt and {0} {1} ifelse}",
         [](double x, double) { const double m = std::fmod(x, 8); return m >= 1 && m < 3; }},
        {"{pop dup 8 div floor 8 mul sub dup 5 ge exch 6.5 lt and {0} {1} ifelse}",
         [](double x, double) { const double m = std::fmod(x, 8); return m >= 5 && m < 6.5; }},
        {"{37 sub dup mul exch 37 sub dup mul add 2.25 lt {0} {1} ifelse}",
         [](double x, double y) { return (x - 37) * (x - 37) + (y - 37) * (y - 37) < 2.25; }},
    };
    for (const Case& c : cases) {
        const std::string pdf =
            BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
                          "/Shading << /Sh 10 0 R >> >> >>"},
                      {4, StreamObject("/Sh sh")},
                      {10, "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 100 0 100] /Function 12 0 R >>"},
                      {12, StreamObject(c.function, " /FunctionType 4 /Domain [0 100 0 100] /Range [0 1]")}});
        const auto d = DrawPage(Open(pdf), 100, 100);
        int wrong = 0, blacks = 0;
        for (unsigned py = 0; py < 100; ++py)
            for (unsigned px = 0; px < 100; ++px) {
                // At counts rows up the page.
                const bool black = c.black(px + 0.5, py + 0.5);
                blacks += black;
                if (d.At(px, py) != std::vector<int>(3, black ? 0 : 255)) ++wrong;
            }
        EXPECT_GT(blacks, 0) << c.function;
        EXPECT_EQ(wrong, 0) << c.function;
    }
}

// A function-based shading is one operator of a great many evaluations: a
// cancel is heard while its spans are drawn, not only between operators.
TEST_F(ShadingRender, CancelStopsAFunctionBasedShading)
{
    struct Cancel final : Corvane::Bast::ProgressMonitor {
        bool Attach(std::int64_t&, std::int64_t&) override { return true; }
        void SetProgress(std::int64_t) override {}
        void Detach() override {}
        bool IsAborted() override { return ++asked > after; }
        int after = 0, asked = 0;
    };
    const std::string pdf =
        BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
                      "/Shading << /Sh 10 0 R >> >> >>"},
                  {4, StreamObject("/Sh sh")},
                  {10, "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 100 0 100] /Function 12 0 R >>"},
                  {12, StreamObject("{pop pop 0}", " /FunctionType 4 /Domain [0 100 0 100] /Range [0 1]")}});
    DAL::Document& doc = Open(pdf);
    auto page = doc.GetPage(1);
    const DAL::PageRect box = page->GetCropBox();
    for (const int after : {10, 1000000}) {
        Cancel cancel;
        cancel.after = after;
        std::vector<unsigned char> pixels(100 * 100 * 3, 255);
        R::Renderer::RenderOptions options;
        const std::string code = Tavro::Test::CodeOf([&] {
            page->Render(pixels.data(), 100, 100, 3, {}, false, -300, box, box, DAL::PageRotation(0, true), 2,
                         &options, 0, nullptr, nullptr, &cancel);
        });
        const auto blacks = std::count(pixels.begin(), pixels.end(), 0);
        if (after == 10) {
            EXPECT_EQ(code, "Bast::aborted");
            EXPECT_EQ(cancel.asked, 11);
            EXPECT_GT(blacks, 0);
            EXPECT_LT(blacks, 100 * 100 * 3);
        } else {
            EXPECT_EQ(code, Tavro::Test::kNone);
            EXPECT_EQ(blacks, 100 * 100 * 3);
        }
    }
}

// Bits written most significant first.
struct Bits {
    std::string bytes;
    unsigned used = 0;  // bits of the last byte in use
    Bits& Put(std::uint32_t value, unsigned count)
    {
        for (unsigned i = count; i-- > 0;) {
            if (used % 8 == 0) bytes.push_back('\0'), used = 0;
            if (value >> i & 1) bytes.back() = char(bytes.back() | (0x80 >> used));
            ++used;
        }
        return *this;
    }
    Bits& Align()
    {
        used = 0;
        return *this;
    }
};

TEST(ShadingGeometry, LargerRootOnly)
{
    // (8, 0) under circles shrinking from (0, 0, 10) to (5, 0, 0) lies on
    // the circles of parameters 0.4 and 1.2; the latter's radius is below 0,
    // so only the smaller parameter paints it, unless the larger root is
    // asked for. Where the larger parameter counts, the flag changes nothing.
    struct Case {
        const char* what;
        double k[6];
        bool extendStart, largerRoot;
        double x, y;
        bool painted;
        double s;
    };
    const Case cases[] = {
        {"smaller root", {0, 0, 10, 5, 0, 0}, false, false, 8, 0, true, 0.4},
        {"larger root only", {0, 0, 10, 5, 0, 0}, false, true, 8, 0, false, 0},
        {"before the start", {0, 0, 10, 20, 0, 20}, true, false, -15, 0, true, -0.5},
        {"before the start, larger root", {0, 0, 10, 20, 0, 20}, true, true, -15, 0, true, -0.5},
        {"equal radii, larger root", {30, 50, 10, 70, 50, 10}, false, true, 50, 50, true, 0.75},
    };
    for (const Case& c : cases) {
        R::RadialCircles circles(c.k[0], c.k[1], c.k[2], c.k[3], c.k[4], c.k[5]);
        circles.SetFlag(c.extendStart, false);
        if (c.largerRoot) circles.SetLargerRoot();
        double s = -7;
        EXPECT_EQ(circles.Parameter(c.x, c.y, s), c.painted) << c.what;
        if (c.painted) {
            EXPECT_NEAR(s, c.s, 1e-9) << c.what;
        }
    }
}

TEST(ShadingGeometry, ShadingPatchOrderTable)
{
    const unsigned char expected[46] = {0, 0, 0, 0, 0, 0, 1, 0, 1, 4, 0, 2, 4, 0, 3, 4, 1, 3, 4, 2, 3, 4, 3,
                                        3, 4, 3, 2, 4, 3, 1, 4, 3, 0, 4, 2, 0, 4, 1, 0, 4, 0, 0, 4, 0, 0, 0};
    const R::ShadingPatchOrder order;
    EXPECT_EQ(order.grid, nullptr);
    ASSERT_EQ(R::ShadingPatchOrder::kSize, sizeof expected);
    for (std::size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(order.table[i], expected[i]) << i;
    // The corners (0, 0), (0, 3), (3, 3), (3, 0) and (0, 0) again.
    const int corners[5][2] = {{0, 0}, {0, 3}, {3, 3}, {3, 0}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        const std::size_t at = R::ShadingPatchOrder::kCorners[i];
        EXPECT_EQ(order.table[at], corners[i][0]) << i;
        EXPECT_EQ(order.table[at + 1], corners[i][1]) << i;
    }
}

TEST(ShadingGeometry, GetBitsAndPatchArea)
{
    const unsigned char ab[] = {0xAB, 0xCD, 0x12, 0x34, 0x56};
    struct Case {
        std::size_t size;
        std::uint64_t start, end;
        bool read;
        std::uint32_t value;
    };
    const Case cases[] = {
        {2, 0, 4, true, 0xA},         {2, 4, 12, true, 0xBC},        {2, 0, 16, true, 0xABCD},
        {2, 3, 3, true, 0},           {2, 12, 16, true, 0xD},        {2, 12, 17, false, 0},
        {4, 0, 32, true, 0xABCD1234}, {5, 4, 36, true, 0xBCD12345},  {5, 0, 33, true, 0x579A2468}, {5, 4, 40, true, 0xCD123456},
        {0, 0, 1, false, 0},          {5, 39, 40, true, 0},          {5, 40, 41, false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t v = 7;
        EXPECT_EQ(Corvane::Varn::GetBits(ab, c.size, c.start, c.end, v), c.read) << c.start << "-" << c.end;
        EXPECT_EQ(v, c.value) << c.start << "-" << c.end;
    }
    // Corners (0, 0), (0, 10), (10, 10), (10, 0) either way round.
    double points[32] = {};
    auto corners = [&](const double (&x)[4], const double (&y)[4]) {
        const int at[4] = {0, 3, 15, 12};
        for (int i = 0; i < 4; ++i) points[at[i]] = x[i], points[16 + at[i]] = y[i];
    };
    corners({0, 0, 10, 10}, {0, 10, 10, 0});
    R::MeshIndexTable table(points);
    EXPECT_DOUBLE_EQ(Corvane::Varn::GetPatchArea(table), 100);
    corners({0, 10, 10, 0}, {0, 0, 10, 10});
    EXPECT_DOUBLE_EQ(Corvane::Varn::GetPatchArea(table), 100);
    corners({0, 10, 0, 10}, {0, 10, 10, 0});  // folded
    EXPECT_DOUBLE_EQ(Corvane::Varn::GetPatchArea(table), 0);
    unsigned moves = 0, curves = 0, cmd;
    double x, y;
    table.rewind();
    while ((cmd = table.vertex(&x, &y)) != 0) (cmd == 1 ? moves : curves)++;
    EXPECT_EQ(moves, 1u);
    EXPECT_EQ(curves, 12u);
    EXPECT_EQ(table.vertex(&x, &y), 0u);
}

// An RGB mesh of 8-bit coordinates (0 to 255) and components.
std::string Mesh(int type, const std::string& data, const std::string& keys = "")
{
    std::string k = " /ShadingType " + std::to_string(type) +
                    " /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 ";
    if (keys.find("/Decode") == std::string::npos) k += "/Decode [0 255 0 255 0 1 0 1 0 1] ";
    if (type != 5 && keys.find("/BitsPerFlag") == std::string::npos) k += "/BitsPerFlag 8 ";
    return StreamObject(data, k + keys);
}

struct Vertex {
    unsigned flag, x, y, r, g, b;
};

std::string Vertices(const std::vector<Vertex>& vs, bool flags = true)
{
    Bits bits;
    for (const Vertex& v : vs) {
        if (flags) bits.Put(v.flag, 8);
        bits.Put(v.x, 8).Put(v.y, 8).Put(v.r, 8).Put(v.g, 8).Put(v.b, 8);
    }
    return bits.bytes;
}

// A Coons patch's boundary from x0 to x1 and y0 to y1, points at thirds,
// in stream order; with tensor the four inner points follow.
std::vector<std::pair<unsigned, unsigned>> Square(unsigned x0, unsigned y0, unsigned x1, unsigned y1, bool tensor)
{
    auto at = [&](unsigned r, unsigned c) {
        return std::make_pair(x0 + (x1 - x0) * r / 3, y0 + (y1 - y0) * c / 3);
    };
    std::vector<std::pair<unsigned, unsigned>> p = {at(0, 0), at(0, 1), at(0, 2), at(0, 3), at(1, 3), at(2, 3),
                                                    at(3, 3), at(3, 2), at(3, 1), at(3, 0), at(2, 0), at(1, 0)};
    if (tensor) p.insert(p.end(), {at(1, 1), at(1, 2), at(2, 2), at(2, 1)});
    return p;
}

TEST_F(ShadingRender, MeshShadings)
{
    const Vertex a{0, 10, 10, 255, 0, 0}, b{0, 90, 10, 255, 0, 0}, c{0, 10, 90, 255, 0, 0};
    const Vertex d1{1, 90, 90, 255, 0, 0}, d2{2, 90, 90, 255, 0, 0};
    const std::vector<int> red{255, 0, 0}, blue{0, 0, 255};
    // Two Coons patches, the second sharing the first's edge at x = 40
    // (flag 2) and blue at x = 70; with the last patch cut short.
    auto patches = [&](bool tensor, std::size_t cut, unsigned firstFlag) {
        Bits bits;
        bits.Put(firstFlag, 8);
        for (auto [x, y] : Square(10, 10, 40, 70, tensor)) bits.Put(x, 8).Put(y, 8);
        for (int i = 0; i < 4; ++i) bits.Put(255, 8).Put(0, 8).Put(0, 8);
        bits.Put(2, 8);
        auto second = Square(40, 10, 70, 70, tensor);
        // After the shared edge: from p13 on, and the inner points.
        for (std::size_t i = 4; i < second.size(); ++i) {
            // Its rows run from x = 40 to 70, its columns from y = 70 down.
            const auto [x, y] = second[i];
            bits.Put(x, 8).Put(80 - y, 8);
        }
        for (int i = 0; i < 2; ++i) bits.Put(0, 8).Put(0, 8).Put(255, 8);
        std::string s = bits.bytes;
        s.resize(s.size() - cut);
        return s;
    };
    struct Probe {
        unsigned x, y;
        std::vector<int> rgb;
    };
    struct Case {
        const char* what;
        std::string content, shading;
        std::vector<Probe> probes;
    };
    const std::string array = "/Function [<< /FunctionType 2 /Domain [0 1] /C0 [1] "
                              "/C1 [0] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> "
                              "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]";
    // One Coons patch whose parameter runs from 0 at x = 10 to 1 at x = 90
    // through a function with a green stop at 0.5: the colour inside the
    // patch is the function of the interpolated parameter (half green a
    // quarter of the way in, as other readers paint it), not a blend of
    // the red and blue corner colours (no green at all).
    Bits stops;
    stops.Put(0, 8);
    for (auto [x, y] : Square(10, 10, 90, 90, false)) stops.Put(x, 8).Put(y, 8);
    for (const unsigned t : {0u, 0u, 255u, 255u}) stops.Put(t, 8);
    const std::string stitched = "/Decode [0 255 0 255 0 1] /Function << /FunctionType 3 /Domain [0 1] "
                                 "/Bounds [0.5] /Encode [0 1 0 1] /Functions [<< /FunctionType 2 /Domain [0 1] "
                                 "/C0 [1 0 0] /C1 [0 1 0] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] "
                                 "/C1 [0 0 1] /N 1 >>] >>";
    Bits single;  // three vertices of 3 bytes (flag, x and y of 4 bits, t) and one byte more
    single.Put(0, 8).Put(1, 4).Put(1, 4).Put(0, 8);
    single.Put(0, 8).Put(9, 4).Put(1, 4).Put(0, 8);
    single.Put(0, 8).Put(1, 4).Put(9, 4).Put(255, 8);
    single.Put(0, 8);
    const Case cases[] = {
        {"type 4, one triangle", "/Sh sh", Mesh(4, Vertices({a, b, c})),
         {{30, 30, red}, {70, 70, kWhite}, {95, 50, kWhite}}},
        {"type 4, flag 1", "/Sh sh", Mesh(4, Vertices({a, b, c, d1})), {{30, 30, red}, {70, 70, red}}},
        {"type 4, flag 2", "/Sh sh", Mesh(4, Vertices({a, b, c, d2})), {{30, 70, red}, {80, 50, kWhite}}},
        {"type 4, flag 1 first", "/Sh sh", Mesh(4, Vertices({d1, a, b, c})), {{30, 30, red}, {70, 70, kWhite}}},
        {"type 4, flag 1 after a started triangle", "/Sh sh", Mesh(4, Vertices({a, b, c, a, d1})),
         {{30, 30, red}, {70, 70, kWhite}}},
        {"type 4, four vertices", "/Sh sh", Mesh(4, Vertices({a, b, c, Vertex{0, 90, 90, 0, 0, 255}})),
         {{30, 30, red}, {70, 70, kWhite}}},
        {"type 4, colours interpolated", "/Sh sh",
         Mesh(4, Vertices({a, Vertex{0, 90, 10, 0, 0, 255}, Vertex{0, 10, 90, 255, 0, 0}})),
         {{50, 11, At(40.5 / 80)}}},
        {"type 4, one function, 3-byte vertices", "/Sh sh",
         Mesh(4, single.bytes, "/BitsPerCoordinate 4 /Decode [0 150 0 150 0 1] /Function " + kRedBlue),
         {{12, 12, At(2.5 / 80)}, {12, 80, At(70.5 / 80)}, {80, 80, kWhite}}},
        {"type 4, function array", "/Sh sh",
         Mesh(4, single.bytes, "/BitsPerCoordinate 4 /Decode [0 150 0 150 0 1] " + array),
         {{12, 12, At(2.5 / 80)}, {80, 80, kWhite}}},
        // Gouraud guards: a triangle of no area, and one far outside.
        {"type 4, collinear", "/Sh sh", Mesh(4, Vertices({a, b, Vertex{0, 50, 10, 255, 0, 0}})), {{50, 10, kWhite}}},
        {"type 4, huge", "/Sh sh",
         Mesh(4, Vertices({a, b, c}), "/Decode [0 1e30 0 1e30 0 1 0 1 0 1]"), {{50, 50, kWhite}}},
        {"type 4, under a clip", "0 0 50 100 re W n /Sh sh", Mesh(4, Vertices({a, b, c})),
         {{30, 30, red}, {60, 20, kWhite}}},
        {"type 4, Decode short", "/Sh sh", Mesh(4, Vertices({a, b, c}), "/Decode [0 255 0 255 0 1]"), {{30, 30, kWhite}}},
        {"type 5, 7 vertices 3 a row", "/Sh sh",
         Mesh(5,
              Vertices({{0, 10, 10, 255, 0, 0}, {0, 50, 10, 255, 0, 0}, {0, 90, 10, 255, 0, 0},
                        {0, 10, 50, 255, 0, 0}, {0, 50, 50, 255, 0, 0}, {0, 90, 50, 255, 0, 0},
                        {0, 10, 90, 255, 0, 0}},
                       false),
              "/VerticesPerRow 3"),
         {{20, 20, red}, {45, 45, red}, {80, 20, red}, {80, 45, red}, {50, 70, kWhite}}},
        {"type 6, flags 0 and 2", "/Sh sh", Mesh(6, patches(false, 0, 0)),
         {{25, 40, red}, {69, 40, {4, 0, 251}}, {55, 40, At(15.5 / 30)}, {80, 40, kWhite}}},
        {"type 7, flags 0 and 2", "/Sh sh", Mesh(7, patches(true, 0, 0)),
         {{25, 40, red}, {55, 40, At(15.5 / 30)}, {80, 40, kWhite}}},
        {"type 6, last patch cut short", "/Sh sh", Mesh(6, patches(false, 1, 0)),
         {{25, 40, red}, {55, 40, kWhite}}},
        {"type 7, last patch cut short", "/Sh sh", Mesh(7, patches(true, 5, 0)),
         {{25, 40, red}, {55, 40, kWhite}}},
        {"type 6, a function's stop inside the patch", "/Sh sh", Mesh(6, stops.bytes, stitched),
         {{30, 50, {124, 131, 0}}, {70, 50, {0, 124, 131}}}},
        // A first patch sharing an edge with none is skipped, and with it
        // the one after it.
        {"type 6, first flag 1", "/Sh sh", Mesh(6, patches(false, 0, 1)), {{25, 40, kWhite}, {55, 40, kWhite}}},
        {"type 6, as a pattern", "/Pattern cs /P0 scn 0 0 30 100 re f", Mesh(6, patches(false, 0, 0)),
         {{25, 40, red}, {35, 40, kWhite}}},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(Page(c.content, c.shading));
        const auto d = DrawPage(doc);
        for (const Probe& p : c.probes) {
            const std::vector<int> got = d.At(p.x, p.y);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[std::size_t(k)], p.rgb[std::size_t(k)], 6)
                    << c.what << " at " << p.x << "," << p.y << " channel " << k;
        }
    }
}

// A function's step inside a patch drawn large stays a step: the pieces
// that hold it are split down to a pixel, where a grid of fixed pieces
// would blend the two colours over a whole piece, as the peers do not.
TEST_F(ShadingRender, AStepInsideALargePatchStaysSharp)
{
    Bits bits;
    bits.Put(0, 8);
    for (auto [x, y] : Square(10, 10, 90, 90, false)) bits.Put(x, 8).Put(y, 8);
    for (const unsigned t : {0u, 0u, 255u, 255u}) bits.Put(t, 8);
    // Red below 0.5, blue from there: the step where the rows' middle
    // lies, x = (10 + 3 x 36 + 3 x 63 + 90) / 8 = 49.625.
    const std::string step = "/Decode [0 255 0 255 0 1] /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] "
                             "/Encode [0 1 0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
                             "/C1 [1 0 0] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [0 0 1] "
                             "/N 1 >>] >>";
    DAL::Document& doc = Open(Page("/Sh sh", Mesh(6, bits.bytes, step)));
    const auto d = DrawPage(doc, 1000, 1000);
    for (const unsigned y : {200u, 500u, 800u}) {
        EXPECT_EQ(d.At(493, y), (std::vector<int>{255, 0, 0})) << y;
        EXPECT_EQ(d.At(499, y), (std::vector<int>{0, 0, 255})) << y;
        EXPECT_EQ(d.At(150, y), (std::vector<int>{255, 0, 0})) << y;
        EXPECT_EQ(d.At(850, y), (std::vector<int>{0, 0, 255})) << y;
    }
    EXPECT_EQ(d.warnings.count, 0u);
}

// 20,000 triangles over the whole page: painting stops at the mesh's pixel
// budget with a warning, having painted the first ones.
TEST_F(ShadingRender, OverlappingMeshStopsAtItsBudget)
{
    std::vector<Vertex> vs;
    for (int i = 0; i < 20000; ++i)
        vs.insert(vs.end(), {{0, 0, 0, 255, 0, 0}, {0, 255, 0, 255, 0, 0}, {0, 0, 255, 255, 0, 0}});
    DAL::Document& doc = Open(Page("/Sh sh", Mesh(4, Vertices(vs))));
    const auto d = DrawPage(doc);
    EXPECT_EQ(d.At(20, 20), (std::vector<int>{255, 0, 0}));
    EXPECT_GE(d.warnings.count, 1u);
}

// A page of 2,500 shadings, each under a curved clip met by the page
// rectangle inside a rectangle clip (the pattern of heavy data sheets): every
// disc shows its ramp's colour at its centre, the paper stays white
// between them, and the page stays within a budget of processor time and
// memory.
TEST_F(ShadingRender, ManyClippedShadingsStayWithinBudget)
{
    std::ostringstream content;
    const double r = 0.8, k = 0.5523 * r;
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 50; ++i) {
            const double x = 1 + 2 * i, y = 1 + 2 * j;
            content << "q 0.5 0.5 99 99 re W n " << x + r << ' ' << y << " m " << x + r << ' ' << y + k << ' ' << x + k
                    << ' ' << y + r << ' ' << x << ' ' << y + r << " c " << x - k << ' ' << y + r << ' ' << x - r << ' '
                    << y + k << ' ' << x - r << ' ' << y << " c " << x - r << ' ' << y - k << ' ' << x - k << ' '
                    << y - r << ' ' << x << ' ' << y - r << " c " << x + k << ' ' << y - r << ' ' << x + r << ' '
                    << y - k << ' ' << x + r << ' ' << y << " c h W n 0 0 100 100 re W n q " << 2 * r << " 0 0 "
                    << 2 * r << ' ' << x - r << ' ' << y << " cm /Sh sh Q Q\n";
        }
    DAL::Document& doc = Open(Page(content.str(), Axial("0 0 1 0")));
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto d = DrawPage(doc, 400, 400);
    getrusage(RUSAGE_SELF, &after);
    const double used = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                        double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
    EXPECT_LT(used, 30.0);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024);  // kilobytes
    EXPECT_EQ(d.warnings.count, 0u);
    for (unsigned j = 0; j < 49; j += 6)
        for (unsigned i = 0; i < 49; i += 6) {
            const std::vector<int> centre = d.At(8 * i + 4, 8 * j + 4), corner = d.At(8 * i + 8, 8 * j + 8);
            for (int c = 0; c < 3; ++c) {
                // The pixel's centre lies half a pixel right of the disc's.
                EXPECT_NEAR(centre[std::size_t(c)], At(0.5 + 0.5 / (8 * r))[std::size_t(c)], 3) << i << "," << j;
                EXPECT_EQ(corner[std::size_t(c)], 255) << i << "," << j;
            }
        }
}

TEST_F(ShadingRender, AxialRampIsSmooth)
{
    DAL::Document& doc = Open(Page("/Sh sh", Axial("0 0 100 0")));
    const auto d = DrawPage(doc, 600, 20);
    for (unsigned x = 1; x < 600; ++x)
        for (int k = 0; k < 3; ++k)
            ASSERT_LE(std::abs(d.At(x, 10)[std::size_t(k)] - d.At(x - 1, 10)[std::size_t(k)]), 2) << x;
}

// A vertex flag above 2, or a patch flag above 3, ends the mesh with a
// syntax fault: what was painted before it stays, and the page goes on.
TEST_F(ShadingRender, MeshFlagsOutOfRangeEndTheMesh)
{
    const Vertex a{0, 10, 10, 255, 0, 0}, b{0, 90, 10, 255, 0, 0}, c{0, 10, 90, 255, 0, 0};
    Bits patches;
    patches.Put(0, 8);
    for (auto [x, y] : Square(10, 10, 40, 70, false)) patches.Put(x, 8).Put(y, 8);
    for (int i = 0; i < 4; ++i) patches.Put(255, 8).Put(0, 8).Put(0, 8);
    patches.Put(4, 8);
    for (int i = 0; i < 8; ++i) patches.Put(60, 8).Put(40, 8);
    for (int i = 0; i < 2; ++i) patches.Put(0, 8).Put(0, 8).Put(255, 8);
    const struct {
        const char* what;
        std::string shading;
    } cases[] = {
        {"type 4, flag 3", Mesh(4, Vertices({a, b, c, Vertex{3, 90, 90, 0, 0, 255}}))},
        {"type 6, flag 4", Mesh(6, patches.bytes)},
    };
    for (const auto& k : cases) {
        const auto d = DrawPage(Open(Page("/Sh sh 0 0 1 rg 80 80 10 10 re f", k.shading)), 100, 100);
        EXPECT_NEAR(d.At(25, 30)[0], 255, 6) << k.what;
        EXPECT_NEAR(d.At(25, 30)[1], 0, 6) << k.what;
        EXPECT_EQ(d.At(85, 85), (std::vector<int>{0, 0, 255})) << k.what;
        ASSERT_EQ(d.warnings.records.size(), 1u) << k.what;
        EXPECT_EQ(d.warnings.records[0].code, "Varn::ERR_PDF_SYNTAX") << k.what;
        EXPECT_STREQ(d.warnings.records[0].function, "Corvane::Varn::DAL::Rendering::Renderer::DrawShading")
            << k.what;
    }
}

}  // namespace
