// Optional content on pages: marked-content sequences, forms, images and
// annotations of groups the default configuration turns off draw nothing;
// membership dictionaries by their policy and visibility expression.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varn/dal/DalTestUtil.h"
#include "tests/varn/dal/render/PageDraw.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Page.h"

namespace {

using namespace DalTest;
using Corvane::Varn::DAL::Rendering::Test::DrawnPage;
using Corvane::Varn::DAL::Rendering::Test::DrawPage;

// Builds small one-page PDFs in memory, draws them and checks a pixel near the middle to see
// whether optional content was painted. File() assembles the same objects for both tests and
// varies only the default configuration, the page's content stream and an optional annotation
// entry. The first test runs whole pages through DrawPage, where a blue fill means shown and white
// means hidden. The second renders an annotation straight into a raw pixel buffer.
class OptionalContentRender : public DalFixture {};

// Groups 10 (L1) and 11 (L2); memberships 12 (both on), 13 (not L1),
// 14 (any of L1 off).
std::string File(const std::string& config, const std::string& content, const std::string& annots = "")
{
    // Shared by both forms and the annotation's appearance. The appearance gets no /OC of its own,
    // so only the /OC on annotation 30 can hide it.
    const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 100 100]";
    // An empty config leaves out /OCProperties altogether, whereas "<< >>" keeps it with an empty
    // /D, under which both groups are on. The image is a single black RGB pixel, three zero bytes;
    // the string is built by count because a literal would end at the first zero.
    return BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R" +
                (config.empty() ? std::string() : " /OCProperties << /OCGs [10 0 R 11 0 R] /D " + config + " >>") + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R " + annots +
                "/Resources << /Properties << /L1 10 0 R /L2 11 0 R /M12 12 0 R /M13 13 0 R /M14 14 0 R >> "
                "/XObject << /F1 20 0 R /F13 21 0 R /Im 22 0 R >> >> >>"},
        {4, StreamObject(content)},
        {10, "<< /Type /OCG /Name (L1) >>"},
        {11, "<< /Type /OCG /Name (L2) >>"},
        {12, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>"},
        {13, "<< /Type /OCMD /VE [/Not 10 0 R] >>"},
        {14, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AnyOff >>"},
        {20, StreamObject("0 0 1 rg 0 0 100 100 re f", form + " /OC 10 0 R")},
        {21, StreamObject("0 0 1 rg 0 0 100 100 re f", form + " /OC 13 0 R")},
        {22, StreamObject(std::string(3, '\0'), " /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                                "/ColorSpace /DeviceRGB /BitsPerComponent 8 /OC 12 0 R")},
        {30, "<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /OC 10 0 R /AP << /N 31 0 R >> >>"},
        {31, StreamObject("1 0 0 rg 0 0 100 100 re f", form)},
    });
}

TEST_F(OptionalContentRender, HiddenGroupsAndMembershipsDrawNothing)
{
    const std::string off = "<< /OFF [10 0 R] >>";
    struct Case {
        const char* what;
        std::string config, content;
        bool drawn;  // the page's middle is blue
    };
    // Nesting matters here: the inner BDC or BMC must be counted even while hidden, or its EMC
    // would end the outer sequence early and the fill would turn blue. For the policies, with L1
    // off /M14 finds a group that is off and shows; with "<< >>" both are on, so it hides. The
    // clip case has no q/Q, so the empty clip outlives EMC and the later, visible fill paints
    // nothing.
    const Case cases[] = {
        {"a sequence of a group turned off", off, "/OC /L1 BDC 0 0 1 rg 0 0 100 100 re f EMC", false},
        {"a sequence of a group on", off, "/OC /L2 BDC 0 0 1 rg 0 0 100 100 re f EMC", true},
        {"nested in a hidden one", off, "/OC /L1 BDC /OC /L2 BDC EMC 0 0 1 rg 0 0 100 100 re f EMC", false},
        {"after the hidden one ends", off, "/OC /L1 BDC EMC 0 0 1 rg 0 0 100 100 re f", true},
        {"an untagged sequence inside stays hidden", off, "/OC /L1 BDC /Span BMC EMC 0 0 1 rg 0 0 100 100 re f EMC",
         false},
        {"all on, one off", off, "/OC /M12 BDC 0 0 1 rg 0 0 100 100 re f EMC", false},
        {"not the hidden group", off, "/OC /M13 BDC 0 0 1 rg 0 0 100 100 re f EMC", true},
        {"any off, one off", off, "/OC /M14 BDC 0 0 1 rg 0 0 100 100 re f EMC", true},
        {"any off, none off", "<< >>", "/OC /M14 BDC 0 0 1 rg 0 0 100 100 re f EMC", false},
        {"a form of a hidden group", off, "/F1 Do", false},
        {"a form shown by its expression", off, "/F13 Do", true},
        {"an image of a hidden membership", off, "q 100 0 0 100 0 0 cm /Im Do Q 0 0 1 rg 0 0 100 100 re f", true},
        {"base state off", "<< /BaseState /OFF /ON [11 0 R] >>", "/OC /L1 BDC 0 0 1 rg 0 0 100 100 re f EMC", false},
        {"base state off, group on", "<< /BaseState /OFF /ON [11 0 R] >>",
         "/OC /L2 BDC 0 0 1 rg 0 0 100 100 re f EMC", true},
        {"without properties all shows", "", "/OC /L1 BDC 0 0 1 rg 0 0 100 100 re f EMC", true},
        // A hidden sequence still clips what follows it.
        {"a clip inside a hidden sequence", off, "/OC /L1 BDC 0 0 0 0 re W n EMC 0 0 1 rg 0 0 100 100 re f", false},
    };
    for (const Case& c : cases) {
        DAL::Document& doc = Open(File(c.config, c.content));
        const DrawnPage d = DrawPage(doc);
        const std::vector<int> blue{0, 0, 255}, white{255, 255, 255};
        EXPECT_EQ(d.At(50, 50), c.drawn ? blue : white) << c.what;
        // Hiding content is normal processing, so it must not raise a warning either.
        EXPECT_EQ(d.warnings.count, 0u) << c.what;
    }
    // The image of the hidden membership drew nothing: black would show
    // under the blue otherwise, the blue fill covers it either way; drawn
    // alone it leaves the page white.
    DAL::Document& doc = Open(File(off, "q 100 0 0 100 0 0 cm /Im Do Q"));
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(DrawPage(doc).At(50, 50), (std::vector<int>{255, 255, 255}));
}

TEST_F(OptionalContentRender, AnAnnotationOfAHiddenGroupShowsNothing)
{
    for (const bool hidden : {true, false}) {
        DAL::Document& doc = Open(File(hidden ? "<< /OFF [10 0 R] >>" : "<< >>", "", "/Annots [30 0 R] "));
        const auto core = doc.GetCore();
        const auto page = doc.GetPage(1)->GetHandle();
        const auto annot =
            DAL::Annotation::Create(core, page, DAL::AnnotHandle(core->GetStore().GetObjectPtr({30, 0})));
        // The buffer starts as 7s rather than zeros, so the hidden case passes only if Render
        // clears it; returning without touching it would leave 7 and fail.
        std::vector<unsigned char> px(10 * 10 * 4, 7);
        const DAL::AnnotRect r(0, 0, 100, 100);
        annot->Render(0, px.data(), 10, 10, 3, {}, true, -40, &r, nullptr);
        // Ten pixels of four bytes make a 40-byte row, so this is row 5, pixel 5, and offset 3 is
        // its alpha: 0 for hidden, 255 for opaque.
        EXPECT_EQ(int(px[5 * 40 + 20 + 3]), hidden ? 0 : 255) << hidden;
        if (!hidden) {
            // The appearance fills with red, and the first byte of the pixel holds that channel.
            EXPECT_EQ(int(px[5 * 40 + 20]), 255);
        }
    }
}

}  // namespace
