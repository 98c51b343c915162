// The work budget of one Render: content whose work doubles with each
// level of nesting (a form drawing the next one twice, 28 levels deep, under
// the nesting cap: 2^28 drawings; or 40 levels, past the cap: 2^31) ends
// with a warning and what it drew so far, through forms, tiling patterns, soft
// masks, Type 3 glyphs and annotation appearances alike. Each drawing runs
// in a child under CPU and memory limits, so a render without a budget
// fails instead of hanging.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Page.h"
#include "varn/dal/render/PageDraw.h"

namespace {

using namespace DalTest;
namespace Rendering = Corvane::Varn::DAL::Rendering;

constexpr int kLevels = 28;

// Forms first..first+levels-1: each draws the next one twice under the
// name /X; the last paints leaf. Their BBox is the 100 x 100 page.
void AddDoublingForms(std::map<std::uint64_t, std::string>& objects, std::uint64_t first, const std::string& leaf,
                      int levels = kLevels)
{
    for (int i = 0; i < levels; ++i) {
        const std::uint64_t n = first + std::uint64_t(i);
        const bool last = i == levels - 1;
        const std::string resources =
            last ? "" : " /Resources << /XObject << /X " + std::to_string(n + 1) + " 0 R >> >>";
        objects[n] = StreamObject(last ? leaf : "/X Do /X Do",
                                  " /Type /XObject /Subtype /Form /BBox [0 0 100 100]" + resources);
    }
}

// A page whose content is content with the resources given, the doubling
// forms from object 100 on (painting leaf) and the further objects.
std::string HostilePage(const std::string& content, const std::string& resources, const std::string& leaf,
                        std::map<std::uint64_t, std::string> more = {}, int levels = kLevels)
{
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources " + resources +
                " >>"},
        {4, StreamObject(content)},
    };
    AddDoublingForms(objects, 100, leaf, levels);
    objects.insert(more.begin(), more.end());
    return BuildPdf(objects);
}

// The limits a drawing must end within: far above what the budget takes
// (about a second), far below what the doubling would.
Tavro::Test::Limits DrawLimits()
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 40;
    limits.memoryBytes = 768ull << 20;
    return limits;
}

class WorkBudgetRender : public DalFixture {};

TEST_F(WorkBudgetRender, DoublingContentEndsWithAWarningAndKeepsWhatWasDrawn)
{
    // Every case paints a red square at the bottom left first, then starts
    // the doubling; the leaf paints blue over the top right, or one pixel.
    const std::string red = "1 0 0 rg 0 0 20 20 re f ";
    const std::string wide = "0 0 1 rg 50 50 50 50 re f";
    const std::string tiny = "0 0 1 rg 60 60 1 1 re f";
    const std::string form = "<< /XObject << /X0 100 0 R >> >>";
    const struct {
        const char* what;
        std::string pdf;
        bool blue;  // the leaf's paint is seen
    } cases[] = {
        {"forms, wide leaf", HostilePage(red + "/X0 Do", form, wide), true},
        {"forms, one-pixel leaf", HostilePage(red + "/X0 Do", form, tiny), true},
        // Past the nesting cap the leaf is never reached; the levels above
        // it still double.
        {"forms, forty levels", HostilePage(red + "/X0 Do", form, tiny, {}, 40), false},
        {"forms with groups",
         [&] {
             std::map<std::uint64_t, std::string> objects{
                 {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                 {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources " + form +
                         " >>"},
                 {4, StreamObject(red + "/X0 Do")},
             };
             AddDoublingForms(objects, 100, wide);
             for (int i = 0; i < kLevels; ++i) {
                 std::string& o = objects[100 + std::uint64_t(i)];
                 o.insert(o.find("/BBox"), "/Group << /S /Transparency >> ");
             }
             return BuildPdf(objects);
         }(),
         true},
        {"tiling pattern",
         HostilePage(red + "/Pattern cs /P scn 0 0 100 100 re f", "<< /Pattern << /P 5 0 R >> >>", wide,
                     {{5, StreamObject("/X0 Do", " /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] "
                                                 "/XStep 100 /YStep 100 /Resources " +
                                                     form)}}),
         true},
        {"soft mask",
         HostilePage(red + "/G gs 0 1 0 rg 0 0 100 100 re f", "<< /ExtGState << /G 5 0 R >> >>", wide,
                     {{5, "<< /Type /ExtGState /SMask << /S /Luminosity /G 6 0 R >> >>"},
                      {6, StreamObject("/X0 Do", " /Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                                 "/Group << /S /Transparency /CS /DeviceRGB >> /Resources " +
                                                     form)}}),
         false},
        {"Type 3 glyph",
         HostilePage(red + "BT /F 10 Tf 0 0 Td (a) Tj ET", "<< /Font << /F 5 0 R >> >>", wide,
                     {{5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.1 0 0 0.1 0 0] "
                          "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
                          "/LastChar 97 /Widths [100] /Resources " +
                              form + " >>"},
                      {6, StreamObject("100 0 d0 /X0 Do")}}),
         true},
    };
    for (const auto& c : cases) {
        const auto result = Tavro::Test::RunLimitedText(
            [&] {
                DAL::Document& doc = Open(c.pdf);
                const Rendering::Test::DrawnPage d = Rendering::Test::DrawPage(doc, 100, 100);
                bool budget = false;
                for (const auto& w : d.warnings.records)
                    budget = budget || (w.code == "Varn::ERR_NOT_ENOUGH_RESOURCES" && w.Data1 == L"work budget");
                const auto is = [&](unsigned x, unsigned y, std::vector<int> rgb) { return d.At(x, y) == rgb; };
                return std::string(budget ? "budget " : "none ") + (is(10, 10, {255, 0, 0}) ? "red " : "- ") +
                       (is(75, 75, {0, 0, 255}) || is(60, 60, {0, 0, 255}) ? "blue" : "-");
            },
            DrawLimits());
        ASSERT_TRUE(result.WithinLimits(DrawLimits())) << c.what << ": " << result.Describe();
        EXPECT_EQ(result.output.substr(0, 11), "budget red ") << c.what << ": " << result.output;
        if (c.blue) {
            EXPECT_EQ(result.output.substr(11), "blue") << c.what;
        }
    }
}

// An annotation's appearance is drawn under the same budget: the call ends
// (as the reader's window draws it on its own thread) with the part drawn.
TEST_F(WorkBudgetRender, AnAnnotationAppearanceEndsToo)
{
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [5 0 R] >>"},
        {5, "<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /AP << /N 6 0 R >> >>"},
        {6, StreamObject("1 0 0 rg 0 0 20 20 re f /X0 Do", " /Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                                           "/Resources << /XObject << /X0 100 0 R >> >>")},
    };
    AddDoublingForms(objects, 100, "0 0 1 rg 50 50 50 50 re f");
    const std::string pdf = BuildPdf(objects);
    const auto result = Tavro::Test::RunLimitedText(
        [&] {
            DAL::Document& doc = Open(pdf);
            const auto annots = doc.GetPage(1)->GetRootAnnotations();
            if (annots.size() != 1) return std::string("no annotation");
            std::vector<unsigned char> px(100 * 100 * 4, 0);
            const DAL::AnnotRect area(0, 0, 100, 100);
            annots[0]->Render(0, px.data(), 100, 100, 3, {}, true, -100 * 4, &area, nullptr);
            // (10, 10) and (75, 75) in device pixels (y up; rows stored top down).
            const auto at = [&](int x, int y) {
                const std::size_t i = (std::size_t(99 - y) * 100 + std::size_t(x)) * 4;
                return std::vector<int>{px[i], px[i + 1], px[i + 2], px[i + 3]};
            };
            return std::string(at(10, 10) == std::vector<int>{255, 0, 0, 255} ? "red " : "- ") +
                   (at(75, 75) == std::vector<int>{0, 0, 255, 255} ? "blue" : "-");
        },
        DrawLimits());
    ASSERT_TRUE(result.WithinLimits(DrawLimits())) << result.Describe();
    EXPECT_EQ(result.output, "red blue");
}

}  // namespace
