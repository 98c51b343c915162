// Drawing content through Page::Render and Renderer::Render: fills and
// strokes land where the page says, bad operators are skipped with one
// warning each, rotation and curve flattening, and the converted-colour
// cache across renders with other resources.
#include <cmath>
#include <cstdio>
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "bast/Progress.h"
#include "tests/varn/dal/DalTestUtil.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"
#include "varn/dal/render/Renderer.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
using Corvane::Varn::DAL::Rendering::Renderer;

// A one-page document: the page's box, its content and extra page keys.
std::string OnePage(const std::string& content, const std::string& box = "[0 0 100 100]",
                    const std::string& pageKeys = "")
{
    return BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 4 0 R " + pageKeys + " >>"},
                     {4, StreamObject(content)}});
}

// An RGB image of a page drawn at one pixel per unit, rows top down.
struct Image {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> pixels;
    DAL::Page::RenderWarnings warnings;
    // Device coordinates: x right, y up.
    std::vector<int> At(unsigned x, unsigned y) const
    {
        const std::size_t i = (std::size_t(height - 1 - y) * width + x) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

Image Draw(DAL::Document& doc, unsigned w, unsigned h, int rotation = 0)
{
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(std::size_t(w) * h * 3, 0);
    auto page = doc.GetPage(1);
    const DAL::PageRect box = page->GetCropBox();
    Renderer::RenderOptions options;
    page->Render(img.pixels.data(), w, h, 3, {}, false, -std::int64_t(w) * 3, box, box,
                 DAL::PageRotation(std::int16_t(rotation), true), 2, &options, 0, nullptr, &img.warnings);
    return img;
}

class ContentRender : public DalFixture {
protected:
    // Draws the file's page at 100 x 100 in a child held to the limits and
    // checks it ends within them with (20, 20) blue and no warnings.
    void DrawsBlueWithin(const std::string& pdf, unsigned cpuSeconds, std::uint64_t memoryBytes)
    {
        Tavro::Test::Limits limits;
        limits.cpuSeconds = cpuSeconds;
        limits.memoryBytes = memoryBytes;
        const auto result = Tavro::Test::RunLimitedText(
            [&] {
                DAL::Document& doc = Open(pdf);
                const Image img = Draw(doc, 100, 100);
                return std::string(img.At(20, 20) == std::vector<int>{0, 0, 255} ? "blue " : "- ") +
                       std::to_string(img.warnings.count);
            },
            limits);
        ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
        EXPECT_EQ(result.output, "blue 0");
    }
};

TEST_F(ContentRender, FillsAndStrokesLandWhereTheContentSays)
{
    struct Case {
        const char* content;
        unsigned x, y;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"1 0 0 rg 10 10 30 30 re f", 20, 20, kRed},
        {"1 0 0 rg 10 10 30 30 re f", 60, 60, kWhite},
        {"1 0 0 RG 4 w 10 50 m 90 50 l S", 50, 50, kRed},
        {"1 0 0 RG 4 w 10 50 m 90 50 l S", 50, 56, kWhite},
        // q/Q restore the fill colour; a Q with nothing saved does nothing.
        {"q 1 0 0 rg Q 10 10 30 30 re f", 20, 20, kBlack},
        {"1 0 0 rg q Q Q 10 10 30 30 re f", 20, 20, kRed},
        // A path begun after W is ignored up to the painting operator, which
        // paints and clips with the path W closed.
        {"0 0 50 50 re W 60 60 m 90 90 l 90 60 l f 1 0 0 rg 0 0 100 100 re f", 80, 65, kWhite},
        {"0 0 50 50 re W 60 60 m 90 90 l 90 60 l f 1 0 0 rg 0 0 100 100 re f", 20, 20, kRed},
        // The clip keeps the fill inside the first rectangle.
        {"0 0 50 50 re W n 1 0 0 rg 0 0 100 100 re f", 70, 70, kWhite},
        {"0 0 50 50 re W n 1 0 0 rg 0 0 100 100 re f", 20, 20, kRed},
        // W before the path waits for the next painting operator, which
        // paints and then clips.
        {"W 0 0 50 50 re n 1 0 0 rg 0 0 100 100 re f", 70, 70, kWhite},
        {"W 0 0 50 50 re n 1 0 0 rg 0 0 100 100 re f", 20, 20, kRed},
        {"W 1 0 0 rg 0 0 50 50 re f 0 0 1 rg 0 0 100 100 re f", 20, 20, {0, 0, 255}},
        {"W 1 0 0 rg 0 0 50 50 re f 0 0 1 rg 0 0 100 100 re f", 70, 70, kWhite},
        // Even-odd leaves the inner square's hole.
        {"0 0 90 90 re 30 30 30 30 re f*", 45, 45, kWhite},
        {"0 0 90 90 re 30 30 30 30 re f", 45, 45, kBlack},
        // cm moves what follows.
        {"1 0 0 1 50 50 cm 0 0 1 rg 0 0 20 20 re f", 60, 60, {0, 0, 255}},
        // A colour set between W and n changes nothing; one set while a
        // path is being built does.
        {"0 0 50 50 re W 1 0 0 rg n 0 0 100 100 re f", 20, 20, kBlack},
        {"0 0 50 50 re W /DeviceRGB cs 1 0 0 sc 0 0 1 scn n 0 0 100 100 re f", 20, 20, kBlack},
        {"0 0 50 50 re 1 0 0 rg f", 20, 20, kRed},
        // Components are clamped.
        {"2 -1 0.5 rg 10 10 30 30 re f", 20, 20, {255, 0, 128}},
        {"1 0 0 rg 0 g 10 10 30 30 re f", 20, 20, kBlack},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(OnePage(c.content));
        const Image img = Draw(doc, 100, 100);
        EXPECT_EQ(img.At(c.x, c.y), c.expected) << c.content << " at " << c.x << ", " << c.y;
        EXPECT_EQ(img.warnings.count, 0u) << c.content;
    }
}

TEST_F(ContentRender, ColoursOfAnotherCountAndTheColourSpaceNames)
{
    // Each content paints as the plain one beside it, without a warning
    // unless one is counted.
    struct Case {
        const char* content;
        const char* same;
        unsigned warnings;
    };
    const Case cases[] = {
        // A colour of another count is read in the device space of that count.
        {"/DeviceRGB cs 0.5 sc", "0.5 g", 0},
        {"/DeviceGray cs 1 0 0 sc", "1 0 0 rg", 0},
        {"/DeviceRGB cs 0 0.5 1 0 sc", "0 0.5 1 0 k", 0},
        {"/DeviceGray cs 0 1 0 scn", "0 1 0 rg", 0},
        // ... and stays there for the next colour.
        {"/DeviceRGB cs 0.5 sc 1 sc", "1 g", 0},
        // Two components name no device space: they are read in the space
        // in force, the missing components 0, as other readers draw them
        // (the fill was refused and kept the colour before).
        {"/DeviceRGB cs 1 0 0 sc 0.1 0.2 scn", "0.1 0.2 0 rg", 0},
        {"/DeviceRGB cs 1 0 0 sc 0.1 0.2 sc", "0.1 0.2 0 rg", 0},
        {"/N3 cs 1 0.5 scn", "/N3 cs 1 0.5 0 scn", 0},
        {"/N3 cs 1 0.5 sc", "/N3 cs 1 0.5 0 scn", 0},
        {"/N5 cs 0.2 0.4 0.6 0.8 0.1 0.9 scn", "/N5 cs 0.2 0.4 0.6 0.8 0.1 scn", 0},
        {"/N5 cs 0.2 0.4 scn", "/N5 cs 0.2 0.4 0 0 0 scn", 0},
        // CalCMYK is DeviceCMYK.
        {"/CalCMYK cs 0 1 1 0 sc", "0 1 1 0 k", 0},
        // The short names stand for their device spaces unless the
        // resources name a space so (CMYK is gray here).
        {"/RGB cs 0 0 1 sc", "0 0 1 rg", 0},
        {"/CMYK cs 0.75 sc", "0.75 g", 0},
    };
    const std::string fill = " 10 10 30 30 re f";
    // Colourants to CMYK: three as C M Y, five as C M Y K and one more
    // added to K.
    const auto page = [&](const std::string& content) {
        return BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources "
                             "<< /ColorSpace << /CMYK /DeviceGray /N3 [/DeviceN [/Cyan /Magenta /Yellow] /DeviceCMYK "
                             "5 0 R] /N5 [/DeviceN [/Cyan /Magenta /Yellow /Black /Spot] /DeviceCMYK 6 0 R] >> >> >>"},
                         {4, StreamObject(content + fill)},
                         {5, StreamObject("{ 0 }", " /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]")},
                         {6, StreamObject("{ add }", " /FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1] "
                                                      "/Range [0 1 0 1 0 1 0 1]")}});
    };
    for (const Case& c : cases) {
        const Image img = Draw(Open(page(c.content)), 100, 100);
        const Image same = Draw(Open(page(c.same)), 100, 100);
        EXPECT_EQ(img.At(20, 20), same.At(20, 20)) << c.content;
        EXPECT_EQ(img.warnings.count, c.warnings) << c.content;
    }
}

// Colours of an ICC space are read in its profile stream's Range: a Lab
// profile's L of 50 is a middle gray (not L 1, black), and a space whose
// profile does not open draws the values as given in its device space.
TEST_F(ContentRender, IccColoursAreReadInTheirRange)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    ASSERT_NE(lab, nullptr);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(lab, nullptr, &size);
    std::string labBytes(size, '\0');
    cmsSaveProfileToMem(lab, labBytes.data(), &size);
    cmsCloseProfile(lab);
    const auto draw = [&](const std::string& content) {
        DAL::Document& doc = Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ColorSpace "
                "<< /L [/ICCBased 5 0 R] /B [/ICCBased 6 0 R] >> >> >>"},
            {4, StreamObject(content + " 10 10 30 30 re f")},
            {5, StreamObject(labBytes, " /N 3 /Range [0 100 -128 127 -128 127]")},
            {6, StreamObject("no profile", " /N 1 /Range [0 0.5]")},
        }));
        return Draw(doc, 100, 100);
    };
    const Image gray = draw("/L cs 50 0 0 scn");
    EXPECT_EQ(gray.warnings.count, 0u);
    for (const int v : gray.At(20, 20)) {
        EXPECT_GT(v, 105);
        EXPECT_LT(v, 135);
    }
    EXPECT_EQ(draw("/B cs 0.8 scn").At(20, 20), draw("0.8 g").At(20, 20));
}

TEST_F(ContentRender, AClipLeftPendingByAFormWaitsForTheNextPath)
{
    // The form ends with W after its path: the page's next fill paints
    // and then clips; a clip pending before Do is not the form's.
    for (const auto& [page, inside, outside] : {
             std::tuple{std::string("/Fm0 Do 1 0 0 rg 0 0 50 50 re f 0 0 1 rg 0 0 100 100 re f"), std::vector<int>{0, 0, 255}, kWhite},
             std::tuple{std::string("W /Fm1 Do 0 0 50 50 re n 1 0 0 rg 0 0 100 100 re f"), kRed, kWhite},
         }) {
        DAL::Document& doc = Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                "/Resources << /XObject << /Fm0 5 0 R /Fm1 6 0 R >> >> >>"},
            {4, StreamObject(page)},
            {5, StreamObject("0 0 10 10 re W", " /Type /XObject /Subtype /Form /BBox [0 0 100 100]")},
            // Fills the page: the page's waiting clip does not cut it.
            {6, StreamObject("0 1 0 rg 0 50 100 50 re f", " /Type /XObject /Subtype /Form /BBox [0 0 100 100]")},
        }));
        const Image img = Draw(doc, 100, 100);
        EXPECT_EQ(img.At(20, 20), inside) << page;
        EXPECT_EQ(img.At(70, 30), outside) << page;
        EXPECT_EQ(img.warnings.count, 0u) << page;
        if (page.rfind("W", 0) == 0) {
            EXPECT_EQ(img.At(70, 70), (std::vector<int>{0, 255, 0})) << page;
        }
    }
}

// A form's BBox that is not four numbers is the empty box, so the form
// shows nothing; a Matrix that is not six numbers is the identity, so the
// form is drawn in place; a form without BBox is not clipped. No case
// costs the page a warning.
TEST_F(ContentRender, AFormsMalformedBoxShowsNothingAndItsMalformedMatrixIsTheIdentity)
{
    const struct {
        const char* keys;
        std::vector<int> at;  // (25, 25), which the form paints red when drawn
    } cases[] = {
        {"/BBox [0 0 100 100]", kRed},
        {"/BBox [0 0 612]", kWhite},
        {"/BBox [0 0 (x) 100]", kWhite},
        {"/BBox [0 0 100 100] /Matrix [1 0 0 1 0]", kRed},
        {"/BBox [0 0 100 100] /Matrix /Identity", kRed},
        {"", kRed},
    };
    for (const auto& c : cases) {
        DAL::Document& doc = Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                "/Resources << /XObject << /Fm0 5 0 R >> >> >>"},
            {4, StreamObject("/Fm0 Do")},
            {5, StreamObject("1 0 0 rg 0 0 50 50 re f", std::string(" /Type /XObject /Subtype /Form ") + c.keys)},
        }));
        const Image img = Draw(doc, 100, 100);
        EXPECT_EQ(img.At(25, 25), c.at) << c.keys;
        EXPECT_EQ(img.At(75, 75), kWhite) << c.keys;
        EXPECT_EQ(img.warnings.count, 0u) << c.keys;
    }
}

TEST_F(ContentRender, OneBadOperatorCostsOneWarning)
{
    struct Case {
        const char* content;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"1 0 0 rg /Missing gs 10 10 30 30 re f", 1},
        {"1 0 0 rg /NoSuchSpace cs 10 10 30 30 re f", 1},
        {"1 0 0 rg /P0 scn 10 10 30 30 re f", 1},  // no numbers: no colour
        {"1 0 0 rg /Im0 Do /Im1 Do 10 10 30 30 re f", 2},  // each name is missing
        {"1 0 0 rg /Sh0 sh 10 10 30 30 re f", 1},
        {"1 0 0 rg 10 10 30 30 re f", 0},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(OnePage(c.content));
        const Image img = Draw(doc, 100, 100);
        EXPECT_EQ(img.At(20, 20), kRed) << c.content;
        EXPECT_EQ(img.warnings.count, c.warnings) << c.content;
        EXPECT_EQ(img.warnings.records.size(), c.warnings) << c.content;
    }
}

// A colour operator that cannot be followed is skipped with one warning
// under its own name and code; a pattern name outside a Pattern space is
// of no use, and the numbers before it are the colour.
TEST_F(ContentRender, RefusedColourOperatorsNameThemselves)
{
    const std::string cs = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_cs";
    const std::string CS = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_CS";
    const std::string sc = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_sc_Common";
    struct Case {
        const char* content;
        std::vector<int> colour;  // at the square's middle
        const char* code;         // the one warning; "" for none
        std::string function;
    };
    const Case cases[] = {
        {"0 0 1 /P0 scn", kBlue, "", ""},
        {"/P0 scn", kRed, "Varn::ERR_WRONG_PARAM", sc},
        // Two numbers in DeviceRGB: read in it, the missing blue 0.
        {"0.5 0.5 scn", {128, 128, 0}, "", ""},
        {"/NoSuchSpace cs", kRed, "Varn::ERR_PDF_STRUCTURE", cs},
        {"/NoSuchSpace CS", kRed, "Varn::ERR_PDF_STRUCTURE", CS},
        // In a Pattern space: no name, and a name the resources lack, leave
        // no pattern to paint with.
        {"/Pattern cs 0.5 scn", kWhite, "Varn::ERR_WRONG_PARAM", sc},
        {"/Pattern cs /Nope scn", kWhite, "Varn::ERR_PDF_SYNTAX", sc},
        {"/Pattern cs /P0 scn", kGreen, "", ""},
    };
    const std::string pattern =
        StreamObject("0 1 0 rg 0 0 10 10 re f", " /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>");
    for (const Case& c : cases) {
        DAL::Document& doc = Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                "/Resources << /Pattern << /P0 5 0 R >> >> >>"},
            {4, StreamObject(std::string("1 0 0 rg ") + c.content + " 10 10 30 30 re f")},
            {5, pattern},
        }));
        const Image img = Draw(doc, 100, 100);
        EXPECT_EQ(img.At(25, 25), c.colour) << c.content;
        const std::size_t expected = *c.code ? 1 : 0;
        ASSERT_EQ(img.warnings.records.size(), expected) << c.content;
        if (expected == 0) continue;
        EXPECT_EQ(img.warnings.records.begin()->code, c.code) << c.content;
        const char* function = img.warnings.records.begin()->function;
        EXPECT_EQ(std::string(function ? function : ""), c.function) << c.content;
    }
}

// A form's own DefaultGray stands for DeviceGray inside the form only: the
// page's gray before and after the form is its own (as pdftoppm draws it).
TEST_F(ContentRender, DefaultSpacesBelongToTheirResources)
{
    const std::vector<int> kGray{128, 128, 128};
    for (const std::string page : {"0.5 g 0 0 50 100 re f /Fm0 Do", "/Fm0 Do 0.5 g 0 0 50 100 re f"}) {
        DAL::Document& doc = Open(BuildPdf(
            {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                 "/Resources << /XObject << /Fm0 5 0 R >> >> >>"},
             {4, StreamObject(page)},
             {5, StreamObject("0.5 g 50 0 50 100 re f", "/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                                        "/Resources << /ColorSpace << /DefaultGray "
                                                        "[/Separation /Red /DeviceRGB 6 0 R] >> >>")},
             {6, StreamObject("{pop 1 0 0}", "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]")}}));
        const Image img = Draw(doc, 100, 100);
        EXPECT_EQ(img.At(25, 50), kGray) << page;
        EXPECT_EQ(img.At(75, 50), kRed) << page;
        EXPECT_EQ(img.warnings.count, 0u) << page;
    }
}

// A page that names a great many colour spaces, each once, draws in time:
// finding a space's place among those met does not walk them all.
TEST_F(ContentRender, ManyColourSpacesDrawInTime)
{
    constexpr int kSpaces = 150000;
    std::string spaces, content;
    spaces.reserve(std::size_t(kSpaces) * 20);
    content.reserve(std::size_t(kSpaces) * 12);
    for (int i = 0; i < kSpaces; ++i) {
        spaces += "/C" + std::to_string(i) + " /DeviceRGB ";
        content += "/C" + std::to_string(i) + " cs ";
    }
    content += "0 0 1 sc 10 10 30 30 re f";
    const std::string pdf = OnePage(content, "[0 0 100 100]", "/Resources << /ColorSpace << " + spaces + ">> >>");
    DrawsBlueWithin(pdf, 4, 1ull << 30);
}

// A form drawn again and again, each time setting a gray of its own: the
// device spaces met on the way in and out are one object each, so memory
// does not grow with every switch of resources.
TEST_F(ContentRender, SwitchingResourcesKeepsOneDeviceSpace)
{
    constexpr int kDraws = 100000;
    std::string content;
    content.reserve(std::size_t(kDraws) * 12);
    for (int i = 0; i < kDraws; ++i) content += "0 g /Fm Do ";
    content += "0 0 1 rg 10 10 30 30 re f";
    const std::string pdf = BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
            "/Resources << /XObject << /Fm 5 0 R >> >> >>"},
        {4, StreamObject(content)},
        {5, StreamObject("0.5 g", " /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << >>")},
    });
    DrawsBlueWithin(pdf, 20, 112ull << 20);
}

// A page whose catalog cannot be read (its pages found by the repair) fails
// with the catalog's error as before, but before its pixels are touched: a
// big page's raster is no longer set up and cleared only to fail at the
// first colour.
TEST_F(ContentRender, AnUnreadableCatalogFailsBeforeThePixelsAreTouched)
{
    DAL::Document& doc = Open(BuildPdf({{1, "42"},
                                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>"},
                                        {4, StreamObject("0 0 1 rg 0 0 50 50 re f")}}));
    auto page = doc.GetPage(1);
    std::vector<unsigned char> pixels(100 * 100 * 3, 0x5a);
    const DAL::PageRect box = page->GetCropBox();
    Renderer::RenderOptions options;
    EXPECT_EQ(CodeOf([&] {
                  page->Render(pixels.data(), 100, 100, 3, {}, false, -300, box, box, DAL::PageRotation(0, true), 2,
                               &options, 0, nullptr, nullptr);
              }),
              "Varn::ERR_PDF_SYNTAX");
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](unsigned char b) { return b == 0x5a; }));
}

TEST_F(ContentRender, WarningsAreBoundedButCounted)
{
    std::string content = "1 0 0 rg ";
    for (int i = 0; i < 150; ++i) content += "/Missing gs ";
    content += "10 10 30 30 re f";
    DAL::Document& doc = Open(OnePage(content));
    const Image img = Draw(doc, 100, 100);
    EXPECT_EQ(img.At(20, 20), kRed);
    EXPECT_EQ(img.warnings.count, 150u);
    EXPECT_EQ(img.warnings.records.size(), Renderer::kMaxWarnings);
}

TEST_F(ContentRender, GraphicsStateKeysApplyOneByOne)
{
    // A bad line cap is one warning; the line width of the same dictionary
    // still applies.
    const std::string pdf = BuildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
             "/Resources << /ExtGState << /G0 << /Type /ExtGState /LW 20 /LC 7 >> >> >> >>"},
         {4, StreamObject("/G0 gs 10 50 m 90 50 l S")}});
    DAL::Document& doc = Open(pdf);
    const Image img = Draw(doc, 100, 100);
    EXPECT_EQ(img.At(50, 58), kBlack);
    EXPECT_EQ(img.warnings.count, 1u);
}

TEST_F(ContentRender, DashPatternOfAGraphicsStateMayBeGivenByReference)
{
    // Dashes and gaps of 10 from x = 10, as pdftoppm draws them.
    const std::string pdf = BuildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
             "/Resources << /ExtGState << /G0 << /Type /ExtGState /LW 4 /D 5 0 R >> >> >> >>"},
         {4, StreamObject("/G0 gs 10 50 m 90 50 l S")},
         {5, "[[10 10] 0]"}});
    DAL::Document& doc = Open(pdf);
    const Image img = Draw(doc, 100, 100);
    EXPECT_EQ(img.warnings.count, 0u);
    for (const unsigned x : {15u, 35u, 55u, 75u}) EXPECT_EQ(img.At(x, 50), kBlack) << x;
    for (const unsigned x : {25u, 45u, 65u, 85u}) EXPECT_EQ(img.At(x, 50), kWhite) << x;
}

TEST_F(ContentRender, RotationTurnsThePageClockwise)
{
    // A mark at the page's lower-left corner is at the image's upper left
    // after a quarter turn, at its upper right after a half turn.
    struct Case {
        int rotation;
        unsigned w, h, x, y;
    };
    const Case cases[] = {{0, 100, 200, 5, 5}, {90, 200, 100, 5, 95}, {180, 100, 200, 95, 195}, {270, 200, 100, 195, 5}};
    for (const Case& c : cases) {
        DAL::Document& doc = Open(OnePage("1 0 0 rg 0 0 10 10 re f", "[0 0 100 200]"));
        const Image img = Draw(doc, c.w, c.h, c.rotation);
        EXPECT_EQ(img.At(c.x, c.y), kRed) << c.rotation;
        EXPECT_EQ(img.At(c.w / 2, c.h / 2), kWhite) << c.rotation;
    }
}

// A quarter turn shows a 200 x 100 page on a 100 x 200 raster at one pixel
// per unit both ways, as the upright page on a 200 x 100 raster: a thin line
// gets the same minimum width (0.6 px at that scale: within the pixel its
// centre lies in) whichever way it is turned.
TEST_F(ContentRender, TurnedPagesKeepTheMinimumStrokeWidth)
{
    DAL::Document& doc = Open(OnePage("0.1 w 100.5 0 m 100.5 100 l S", "[0 0 200 100]"));
    auto pixelsAcross = [](const Image& img, bool alongX, unsigned at) {
        int touched = 0;
        const unsigned n = alongX ? img.width : img.height;
        for (unsigned i = 0; i < n; ++i) touched += (alongX ? img.At(i, at) : img.At(at, i)) != kWhite ? 1 : 0;
        return touched;
    };
    EXPECT_EQ(pixelsAcross(Draw(doc, 200, 100), true, 50), 1);
    for (const int rotation : {90, 180, 270}) {
        const bool turned = rotation != 180;
        const Image img = Draw(doc, turned ? 100 : 200, turned ? 200 : 100, rotation);
        EXPECT_EQ(pixelsAcross(img, !turned, 50), 1) << rotation;
    }
}

TEST_F(ContentRender, CurvesUnderAScalingMatrixStayRound)
{
    // A circle of radius 0.4 drawn 100 times larger: the point at 45 degrees
    // and radius 38 is inside only when the curves are flattened finely at
    // the device scale.
    const double r = 0.4, k = 0.5523 * r, cx = 0.5, cy = 0.5;
    char content[512];
    std::snprintf(content, sizeof content,
                  "100 0 0 100 0 0 cm %g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c "
                  "%g %g %g %g %g %g c f",
                  cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k, cx - r, cy,
                  cx - r, cy - k, cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    DAL::Document& doc = Open(OnePage(content));
    const Image img = Draw(doc, 100, 100);
    const unsigned d = unsigned(std::lround(50 + 38 / std::sqrt(2.0)));
    EXPECT_EQ(img.At(d, d), kBlack);
    EXPECT_EQ(img.At(50, 50), kBlack);
    EXPECT_EQ(img.At(95, 95), kWhite);
}

// Curves drawn again and again inside forms (as by the cells of a pattern or
// the procedures of Type 3 glyphs) give the pixels of the same content drawn
// on the page itself: the same operands flatten anew at another scale or
// from another start.
TEST_F(ContentRender, CurvesRepeatedInNestedContentFlattenAsOnThePage)
{
    // Two subpaths with the same curve operands from different starts.
    const std::string shape = "0 0 m 2 9 8 9 10 0 c 5 3 l f 0 0 1 rg 3 0 m 2 9 8 9 10 0 c f";
    const std::string scales[] = {"1 0 0 1 2 2", "8 0 0 8 10 10", "0.5 0 0 0.5 60 2", "8 0 0 8 10 10",
                                  "3 0 0 5 30 1", "1 0 0 1 2 2"};
    std::string nested, flat;
    for (const std::string& m : scales) {
        nested += "q " + m + " cm 1 0 0 rg /Fm0 Do Q ";
        flat += "q " + m + " cm 1 0 0 rg " + shape + " Q ";
    }
    auto draw = [&](const std::string& content) {
        DAL::Document& doc = Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                "/Resources << /XObject << /Fm0 5 0 R >> >> >>"},
            {4, StreamObject(content)},
            {5, StreamObject(shape, " /Type /XObject /Subtype /Form /BBox [-1000 -1000 1000 1000]")},
        }));
        return Draw(doc, 100, 100);
    };
    const Image a = draw(nested), b = draw(flat);
    EXPECT_EQ(a.warnings.count, 0u);
    EXPECT_NE(a.At(50, 40), kWhite);  // the large shape is drawn
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) differing += a.pixels[i] != b.pixels[i];
    EXPECT_EQ(differing, 0u);
}

TEST_F(ContentRender, TheColorCacheIsKeyedBySpaceAndEmptiedPerRender)
{
    // Two pages with a colour space of one name: DeviceRGB on the first,
    // DeviceGray on the second. One renderer draws both; the one colour
    // "/CS0 cs 1 sc" converts on each page.
    const std::string pdf = BuildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
             "/Resources << /ColorSpace << /CS0 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >> >>"},
         {4, StreamObject("/CS0 cs 1 0 0 sc 0 0 10 10 re f")},
         {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R "
             "/Resources << /ColorSpace << /CS0 [/CalGray << /WhitePoint [0.9505 1 1.089] >>] >> >> >>"},
         {6, StreamObject("/CS0 cs 0.5 sc 0 0 10 10 re f")}});
    DAL::Document& doc = Open(pdf);
    std::vector<unsigned char> pixels(10 * 10 * 3);
    const double area[4] = {0, 0, 10, 10};
    Renderer renderer(pixels.data(), 10, 10, 3, {}, false, 0, area);
    Renderer::RenderOptions options;
    std::vector<std::uint64_t> conversions;
    for (std::uint32_t n : {1u, 2u}) {
        auto page = doc.GetPage(n);
        auto core = page->GetCore();
        DAL::Core::AutoContentRelease guard(core);
        auto content = core->GetContent(page->GetHandle());
        renderer.Render(core, {0, 0, 10, 10}, 0, 2, content->GetOperators(), content->GetResources(), &options,
                        nullptr, nullptr);
        EXPECT_EQ(renderer.WarningCount(), 0u) << n;
        conversions.push_back(renderer.ColorConversions());
        // The initial black of both sides, the space's initial colour and
        // the page's colour.
        EXPECT_EQ(renderer.ColorCacheSize(), 3u) << n;
    }
    // Page 1: device black, CalRGB black and red; page 2: device black
    // again (the cache was emptied), CalGray black and 0.5.
    EXPECT_EQ(conversions[0], 3u);
    EXPECT_EQ(conversions[1], 6u);
    EXPECT_GT(int(pixels[0]), 100);  // the second page's gray, not the first's red
    EXPECT_EQ(int(pixels[0]), int(pixels[1]));
}

// A fill of the whole page drawn through one renderer with an area and a
// clip rounding; the pixels of row 15, columns 0 to 29, as 'R' (red) and
// '.' (white).
std::string DrawArea(DAL::Document& doc, std::array<double, 4> area, std::int32_t rounding,
                     const std::vector<std::string>& contents)
{
    std::vector<unsigned char> pixels(100 * 100 * 3, 0);
    const double pageArea[4] = {0, 0, 100, 100};
    Renderer renderer(pixels.data(), 100, 100, 3, {}, false, 0, pageArea);
    Renderer::RenderOptions options;
    auto page = doc.GetPage(1);
    auto core = page->GetCore();
    for (const std::string& content : contents) {
        const auto ops = Corvane::Varn::ADP::Content::ReadOperators(content, 7);
        renderer.Render(core, area, 0, rounding, ops, {}, &options, nullptr, nullptr);
    }
    std::string row;
    for (unsigned x = 0; x < 30; ++x) {
        const unsigned char* p = &pixels[(std::size_t(100 - 1 - 15) * 100 + x) * 3];
        row += p[0] == 255 && p[1] == 0 ? 'R' : p[0] == 255 && p[1] == 255 ? '.' : p[0] == 0 ? '#' : '~';
    }
    return row;
}

TEST_F(ContentRender, TheColorCacheHoldsUpTo10001ColorsAndIsThenEmptied)
{
    // After the initial black, n distinct grays: the cache holds 10001
    // entries, and the next new colour empties it and is the only entry.
    for (const auto& [n, held] : {std::pair{10000, 10001u}, std::pair{10001, 1u}}) {
        std::string ops;
        for (int k = 1; k <= n; ++k) ops += std::to_string(double(k) / 20000.0) + " g\n";
        DAL::Document& doc = Open(OnePage(ops));
        std::vector<unsigned char> pixels(10 * 10 * 3);
        const double area[4] = {0, 0, 10, 10};
        Renderer renderer(pixels.data(), 10, 10, 3, {}, false, 0, area);
        Renderer::RenderOptions options;
        auto page = doc.GetPage(1);
        auto core = page->GetCore();
        DAL::Core::AutoContentRelease guard(core);
        auto content = core->GetContent(page->GetHandle());
        renderer.Render(core, {0, 0, 10, 10}, 0, 2, content->GetOperators(), content->GetResources(), &options,
                        nullptr, nullptr);
        EXPECT_EQ(renderer.ColorCacheSize(), held) << n;
    }
}

TEST_F(ContentRender, OneSpaceNameInAFormsResourcesIsAnotherSpace)
{
    // The page's CS0 is CalRGB, the form's CS0 Lab: the same operands
    // (1, 0, 0) are red on the page and all but black in the form.
    const std::string pdf = BuildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] /Contents 4 0 R /Resources "
             "<< /ColorSpace << /CS0 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> /XObject << /Fm0 5 0 R >> >> >>"},
         {4, StreamObject("/CS0 cs 1 0 0 sc 0 0 10 10 re f /Fm0 Do")},
         {5, StreamObject("/CS0 cs 1 0 0 sc 10 0 10 10 re f",
                          " /Type /XObject /Subtype /Form /BBox [0 0 20 10] /Resources "
                          "<< /ColorSpace << /CS0 [/Lab << /WhitePoint [0.9505 1 1.089] >>] >> >>")}});
    DAL::Document& doc = Open(pdf);
    const Image img = Draw(doc, 20, 10);
    EXPECT_EQ(img.warnings.count, 0u);
    const std::vector<int> page = img.At(5, 5), form = img.At(15, 5);
    EXPECT_GT(page[0], 200);
    EXPECT_LT(page[1], 60);
    for (const int v : form) EXPECT_LT(v, 40);
}

TEST_F(ContentRender, AColourSeenBeforeIsConvertedAgainAfterANewBlackGeneration)
{
    // One RGB colour set twice into a CMYK target, with a graphics state
    // between: one that changes no colour function keeps the cached
    // conversion, and so does one that installs the black generation in
    // force; one that installs another (or a restore that takes it away
    // again) converts the colour anew.
    struct Case {
        const char* ops;
        std::uint64_t conversions;
    };
    const Case cases[] = {
        {"0.5 0.2 0.1 rg /Plain gs 0.5 0.2 0.1 rg", 2},
        {"0.5 0.2 0.1 rg /Black gs 0.5 0.2 0.1 rg", 3},
        {"/Black gs 0.5 0.2 0.1 rg /Black gs 0.5 0.2 0.1 rg", 2},
        {"q /Black gs 0.5 0.2 0.1 rg Q 0.5 0.2 0.1 rg", 3},
    };
    for (const Case& c : cases) {
        const std::string pdf = BuildPdf(
            {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
                 "/Resources << /ExtGState << /Plain << /LW 2 >> /Black << /BG 5 0 R >> >> >> >>"},
             {4, StreamObject(c.ops)},
             {5, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.5] /N 1 >>"}});
        DAL::Document& doc = Open(pdf);
        std::vector<unsigned char> pixels(10 * 10 * 4);
        const double area[4] = {0, 0, 10, 10};
        Renderer renderer(pixels.data(), 10, 10, 6, {}, false, 0, area);
        Renderer::RenderOptions options;
        auto page = doc.GetPage(1);
        auto core = page->GetCore();
        DAL::Core::AutoContentRelease guard(core);
        auto content = core->GetContent(page->GetHandle());
        renderer.Render(core, {0, 0, 10, 10}, 0, 2, content->GetOperators(), content->GetResources(), &options,
                        nullptr, nullptr);
        EXPECT_EQ(renderer.WarningCount(), 0u) << c.ops;
        // The initial black, then the colour once or twice.
        EXPECT_EQ(renderer.ColorConversions(), c.conversions) << c.ops;
    }
}

TEST_F(ContentRender, TheAreaIsRoundedToWholePixelsAsAsked)
{
    // Device corners at 10.4 and 20.6: inwards 11..20, outwards and to the
    // nearest 10..21; any other rounding keeps the corners, so that the
    // pixels they cut are painted only in part.
    DAL::Document& doc = Open(OnePage(""));
    const std::vector<std::string> fill{"1 0 0 rg 0 0 100 100 re f"};
    EXPECT_EQ(DrawArea(doc, {10.4, 10.4, 20.6, 20.6}, 1, fill), "...........RRRRRRRRR..........");
    EXPECT_EQ(DrawArea(doc, {10.4, 10.4, 20.6, 20.6}, 2, fill), "..........RRRRRRRRRRR.........");
    EXPECT_EQ(DrawArea(doc, {10.4, 10.4, 20.6, 20.6}, 3, fill), "..........RRRRRRRRRRR.........");
    for (const std::int32_t unrounded : {0, 4, -1})
        EXPECT_EQ(DrawArea(doc, {10.4, 10.4, 20.6, 20.6}, unrounded, fill), "..........~RRRRRRRRR~.........")
            << unrounded;
    // An area outside the page area, a rotation of 45 and a null core fail.
    std::vector<unsigned char> pixels(100 * 100 * 3);
    const double pageArea[4] = {0, 0, 100, 100};
    Renderer renderer(pixels.data(), 100, 100, 3, {}, false, 0, pageArea);
    Renderer::RenderOptions options;
    const Corvane::Varn::ADP::Content::Operators none;
    auto core = doc.GetPage(1)->GetCore();
    EXPECT_EQ(CodeOf([&] { renderer.Render(core, {100, 0, 200, 100}, 0, 2, none, {}, &options, nullptr, nullptr); }),
              "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { renderer.Render(core, {0, 0, 100, 100}, 45, 2, none, {}, &options, nullptr, nullptr); }),
              "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { renderer.Render(nullptr, {0, 0, 100, 100}, 0, 2, none, {}, &options, nullptr, nullptr); }),
              "Varn::ERR_WRONG_PARAM");
    // A target one pixel high never draws: only the core and the area are
    // checked, not the rotation.
    std::vector<unsigned char> line(10 * 3);
    Renderer flat(line.data(), 10, 1, 3, {0, 0, 1}, false, 0, pageArea);
    const auto red = Corvane::Varn::ADP::Content::ReadOperators("1 0 0 rg 0 0 100 100 re f", 7);
    EXPECT_EQ(CodeOf([&] { flat.Render(core, {0, 0, 100, 100}, 45, 2, red, {}, &options, nullptr, nullptr); }), "none");
    EXPECT_EQ(line[27], 0);
    EXPECT_EQ(line[29], 255);
    EXPECT_EQ(CodeOf([&] { flat.Render(nullptr, {0, 0, 100, 100}, 0, 2, red, {}, &options, nullptr, nullptr); }),
              "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { flat.Render(core, {100, 0, 200, 100}, 0, 2, red, {}, &options, nullptr, nullptr); }),
              "Varn::ERR_WRONG_PARAM");
}

TEST_F(ContentRender, EveryRenderStartsFromAFreshState)
{
    // A q left open and a colour set by one Render are gone at the next: it
    // paints in the initial black.
    DAL::Document& doc = Open(OnePage(""));
    EXPECT_EQ(DrawArea(doc, {0, 0, 100, 100}, 2, {"q 1 0 0 rg 2 0 0 2 0 0 cm", "0 0 10 100 re f"}),
              "##########....................");
}

// A page of 100 x 100 with Helvetica as /F1.
std::string TextPage(const std::string& content)
{
    return BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                         "/Resources << /Font << /F1 5 0 R >> >> >>"},
                     {4, StreamObject(content)},
                     {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}});
}

TEST_F(ContentRender, TextShowsAndClipsPerString)
{
    // An "I" of size 100 at (10, 20): its stem covers x = 24, the rest of the
    // page (x = 80) stays clear of it.
    struct Case {
        const char* content;
        std::vector<int> stem, away;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"BT /F1 100 Tf 10 20 Td (I) Tj ET", kBlack, kWhite, 0},
        // q and Q inside a text object save and restore as anywhere.
        {"BT q 1 0 0 rg Q /F1 100 Tf 10 20 Td (I) Tj ET", kBlack, kWhite, 0},
        {"BT /F1 100 Tf 10 20 Td 1 0 0 rg (I) Tj ET", kRed, kWhite, 0},
        // Invisible text paints nothing.
        {"BT /F1 100 Tf 3 Tr 10 20 Td (I) Tj ET", kWhite, kWhite, 0},
        // A clipping string is decided when it is shown and applied at ET.
        {"BT /F1 100 Tf 7 Tr 10 20 Td (I) Tj 0 Tr ET 1 0 0 rg 0 0 100 100 re f", kRed, kWhite, 0},
        {"BT /F1 100 Tf 7 Tr ET 1 0 0 rg 0 0 100 100 re f", kRed, kRed, 0},
        {"BT /F1 100 Tf 10 20 Td (I) Tj 7 Tr ET 1 0 0 rg 0 0 100 100 re f", kRed, kRed, 0},
        // An empty string shows no glyph and so adds no clip, as other
        // readers take it; a space shows a glyph without an outline, and
        // the clip it makes holds nothing.
        {"BT /F1 100 Tf 7 Tr () Tj ET 1 0 0 rg 0 0 100 100 re f", kRed, kRed, 0},
        {"BT /F1 100 Tf 7 Tr [() -500 ()] TJ ET 1 0 0 rg 0 0 100 100 re f", kRed, kRed, 0},
        {"BT /F1 100 Tf 7 Tr ( ) Tj ET 1 0 0 rg 0 0 100 100 re f", kWhite, kWhite, 0},
        // Paths and clips inside a text object are drawn as anywhere (other
        // readers draw them); a clipping string still waits for ET.
        {"BT 1 0 0 rg 0 0 100 100 re f ET", kRed, kRed, 0},
        {"BT 0 0 50 100 re W n 1 0 0 rg 0 0 100 100 re f ET", kRed, kWhite, 0},
        {"BT /F1 100 Tf 7 Tr 10 20 Td (I) Tj 0 0 1 rg 0 0 100 100 re f ET 1 0 0 rg 0 0 100 100 re f", kRed, kBlue,
         0},
        // A missing font is one warning; the rest of the page is drawn.
        {"1 0 0 rg BT /Missing 100 Tf 10 20 Td (I) Tj ET 0 0 100 10 re f", kWhite, kWhite, 1},
        // Td after Tm moves in text space.
        {"BT /F1 50 Tf 2 0 0 2 -100 -100 Tm 55 60 Td (I) Tj ET", kBlack, kWhite, 0},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(TextPage(c.content));
        const Image img = Draw(doc, 100, 100);
        EXPECT_EQ(img.At(24, 50), c.stem) << c.content;
        EXPECT_EQ(img.At(80, 50), c.away) << c.content;
        EXPECT_EQ(img.warnings.count, c.warnings) << c.content;
    }
}

// A cancel reaches the operator loop through Page::Render's progress
// monitor, also inside a form whose page runs one Do: the drawing ends with
// Bast::aborted within 100 operators, before the form's last fill. Without a
// monitor (or before the cancel) the form is drawn whole.
TEST_F(ContentRender, CancelStopsTheDrawingInsideAForm)
{
    struct Cancel final : Corvane::Bast::ProgressMonitor {
        bool Attach(std::int64_t&, std::int64_t&) override { return true; }
        void SetProgress(std::int64_t) override {}
        void Detach() override {}
        bool IsAborted() override { return ++asked > after; }
        int after = 0, asked = 0;
    };
    std::string form;
    for (int i = 0; i < 1000; ++i) form += "1 0 0 rg 0 0 10 10 re f\n";
    form += "0 0 1 rg 50 50 10 10 re f\n";
    DAL::Document& doc = Open(BuildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
             "/Resources << /XObject << /Fm0 5 0 R >> >> >>"},
         {4, StreamObject("/Fm0 Do")},
         {5, StreamObject(form, "/Type /XObject /Subtype /Form /BBox [0 0 100 100]")}}));
    auto page = doc.GetPage(1);
    const DAL::PageRect box = page->GetCropBox();
    for (const int after : {0, 1000000}) {
        Cancel cancel;
        cancel.after = after;
        std::vector<unsigned char> pixels(100 * 100 * 3, 0);
        Renderer::RenderOptions options;
        const std::string code = CodeOf([&] {
            page->Render(pixels.data(), 100, 100, 3, {}, false, -300, box, box, DAL::PageRotation(0, true), 2,
                         &options, 0, nullptr, nullptr, &cancel);
        });
        const std::size_t blue = (std::size_t(100 - 1 - 55) * 100 + 55) * 3;
        if (after == 0) {
            EXPECT_EQ(code, "Bast::aborted");
            EXPECT_EQ(cancel.asked, 1);
            EXPECT_EQ(pixels[blue], 255);  // white, not the blue of the last fill
        } else {
            EXPECT_EQ(code, Tavro::Test::kNone);
            EXPECT_GE(cancel.asked, 10);
            EXPECT_EQ((std::vector<int>{pixels[blue], pixels[blue + 1], pixels[blue + 2]}), (std::vector<int>{0, 0, 255}));
        }
    }
}

}  // namespace

// Saved graphics states are held to a cap: a small stream of millions of q
// draws within a modest memory (each would keep a whole state), and past
// the cap the Q operators that answer refused saves restore nothing, so the
// states saved below it come back in order.
TEST_F(ContentRender, SavedStatesPastTheCapAreRefusedAndAnsweredInOrder)
{
    const auto repeat = [](const std::string& s, int n) {
        std::string out;
        out.reserve(s.size() * std::size_t(n));
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    {
        // 5000 saves, 4096 of them kept; 5000 restores bring back blue.
        const std::string content = "0 0 1 rg " + repeat("q ", 5000) + "1 0 0 rg " + repeat("Q ", 5000) +
                                    "0 0 100 100 re f";
        DAL::Document& doc = Open(OnePage(content));
        const Image img = Draw(doc, 100, 100);
        EXPECT_EQ(img.At(20, 20), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(img.warnings.count, 1u);
    }
    Tavro::Test::Limits limits;
    limits.memoryBytes = std::uint64_t(768) << 20;
    const std::string many = OnePage(repeat("q ", 2000000) + "0 0 1 rg 0 0 100 100 re f");
    const auto result = Tavro::Test::RunLimitedText(
        [&] {
            DAL::Document& doc = Open(many);
            const Image img = Draw(doc, 100, 100);
            return std::string(img.At(20, 20) == std::vector<int>{0, 0, 255} ? "blue" : "-");
        },
        limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, "blue");
}
