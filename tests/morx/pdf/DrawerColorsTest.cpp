// Colour spaces and ARGB colours as the content drawers resolve them, and
// the path flattening and clip polygons they share.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MorxStarted.h"
#include "morx/pdf/ClipPolygons.h"
#include "morx/pdf/DrawerColors.h"
#include "varn/adp/ColorSpace.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane;
namespace PDF = Morx::PDF;

// Only NameTable needs this fixture, because it opens a document and resolves colours; the
// geometry tests further down use plain TEST and work on path stores alone.
class MorxDrawerColors : public Tavro::Test::MorxStarted {};

// Builds a one-page PDF in memory, resolves names against its resources, then drives one
// DrawerColorState through changes of space, colour, alpha and target kind. The later steps depend
// on the order, since space and alpha carry over from one call to the next.
TEST_F(MorxDrawerColors, NameTable)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // Each entry backs a row of the table below. /DeviceRGB is deliberately mapped to /DeviceCMYK,
    // so a lookup that consulted the resources first would report the wrong family. /Ind has a
    // highest index of 1, hence two palette entries: 0 is FF0000 and 1 is 00FF00.
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /CS0 /DeviceRGB /DeviceRGB /DeviceCMYK "
               "/Ind [/Indexed /DeviceRGB 1 <FF000000FF00>] /DN [/DeviceN [/A] /DeviceCMYK 4 0 R] "
               "/P0 [/Pattern /DeviceRGB] >> >> >>");
    // Tint transform of /DN: with N 1 it is linear, so tint 0 gives no ink and tint 1 gives CMYK 0
    // 0 0 1.
    pdf.Add(4, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>");
    std::string bytes = pdf.Build();
    Varn::DAL::Document doc(std::make_shared<Varn::IO::StringBuffer>(bytes), nullptr, nullptr, nullptr);
    auto lock = doc.Lock();
    const auto resources = Varn::DAL::PageGetResourcesADP(doc.GetPage(1)->GetHandle());
    const auto& colors = doc.GetCore()->GetColors();
    using F = Varn::ADP::ColorSpaceParams;
    struct Case {
        const char* name;
        std::uint32_t family;
        // Zero marks a row whose colour is not compared, so a row cannot demand a fully
        // transparent black.
        std::uint32_t initial;  // the colour CS leaves
    };
    const Case cases[] = {
        {"DeviceRGB", F::DeviceRGB, 0xFF000000},  // never the resource of that name
        {"RGB", F::DeviceRGB, 0xFF000000},          {"G", F::DeviceGray, 0xFF000000},
        {"CalCMYK", F::DeviceCMYK, 0},              {"Pattern", F::Pattern, PDF::kPatternColor},
        {"P0", F::Pattern, PDF::kPatternColor},     {"CS0", F::DeviceRGB, 0xFF000000},
        {"Ind", F::Indexed, 0xFFFF0000},            {"DN", F::DeviceN, 0},
        {"devicergb", F::DeviceGray, 0xFF000000},   {"I", F::DeviceGray, 0xFF000000},
        {"Missing", F::DeviceGray, 0xFF000000},     {"", F::DeviceGray, 0xFF000000},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, so the colour compared comes from this SetSpace and not from
        // the row before.
        PDF::DrawerColorState state;
        state.SetSpace(true, colors, resources, c.name);
        // Must be an ASSERT: the next line dereferences the space.
        ASSERT_TRUE(state.strokeSpace) << c.name;
        EXPECT_EQ(state.strokeSpace->family, c.family) << c.name;
        if (c.initial != 0) {
            EXPECT_EQ(state.strokeColor, c.initial) << c.name;
        }
    }
    // Without resources the names still resolve.
    EXPECT_EQ(PDF::GetColorSpace({}, "CS0")->family, F::DeviceGray);
    // Built-in names need no resources, whereas CS0, found as DeviceRGB above, drops to the gray
    // fallback without them.
    EXPECT_EQ(PDF::GetColorSpace({}, "RGB")->family, F::DeviceRGB);
    // The same resource twice is one object.
    EXPECT_EQ(PDF::GetColorSpace(resources, "Ind").GetRep(), PDF::GetColorSpace(resources, "Ind").GetRep());

    PDF::DrawerColorState state;
    state.SetSpace(false, colors, resources, "Ind");
    state.SetColor(false, colors, {1}, false);
    EXPECT_EQ(state.fillColor, 0xFF00FF00u);
    state.SetSpace(false, colors, resources, "DN");
    state.SetColor(false, colors, {1}, true);
    // An upper bound on the blue byte, not an exact value, as converted black ink need not come
    // out as pure 0.
    EXPECT_LT(state.fillColor & 0xFF, 0x60u);  // full black ink
    state.SetSpace(false, colors, resources, "P0");
    state.SetColor(false, colors, {0.2, 0.3, 0.4}, true);  // a pattern name: unchanged
    EXPECT_EQ(state.fillColor, PDF::kPatternColor);
    // Out-of-range, NaN and missing components.
    state.fillAlpha = 0.5;
    // Components are clamped and then truncated: 1.002 becomes FF, NaN becomes 00, and 0.5 * 255 =
    // 127.5 becomes 7F, not 80. The alpha of 0.5 becomes 7F the same way.
    state.SetDeviceColor(false, colors, F::DeviceRGB, {1.002, std::nan(""), 0.5});
    EXPECT_EQ(state.fillColor, 0x7FFF007Fu);
    // Missing components count as 0, so {1} is pure red.
    state.SetDeviceColor(false, colors, F::DeviceRGB, {1});
    EXPECT_EQ(state.fillColor, 0x7FFF0000u);
    state.fillAlpha = std::nan("");
    // The two surplus components are ignored, and a NaN alpha yields 0, fully transparent.
    state.SetDeviceColor(false, colors, F::DeviceRGB, {1, 1, 1, 1, 1});
    EXPECT_EQ(state.fillColor, 0x00FFFFFFu);
    // SetDeviceColor replaces the space as well; before these calls it was the Pattern space of
    // P0.
    EXPECT_EQ(state.fillSpace->family, F::DeviceRGB);

    // The colour kind colours are converted to: the RGB kinds keep red red,
    // the gray kinds give its gray; another kind is refused.
    for (const int format : {-1, 2, 3, 4, 0, 1}) {
        SCOPED_TRACE(format);
        PDF::DrawerColorState kind;
        // Set before the colour, because the conversion happens inside the setter and strokeColor
        // already holds the converted value.
        kind.format = format;
        kind.SetDeviceColor(true, colors, F::DeviceRGB, {1, 0, 0});
        const std::uint32_t c = kind.strokeColor;
        if (format < 0 || format == 2) {
            EXPECT_EQ(c, 0xFFFF0000u);
        } else if (format > 2) {  // RGB kinds of their own profiles
            EXPECT_GT((c >> 16) & 0xFF, 0xC0u);
            EXPECT_LT(c & 0xFFFF, 0x4040u);
        } else {
            EXPECT_EQ(c >> 24, 0xFFu);
            // Gray is still stored as ARGB with three equal channels. The bounds below accept any
            // reasonable weighting of red but reject black and white.
            EXPECT_EQ((c >> 16) & 0xFF, c & 0xFF);
            EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF);
            EXPECT_GT(c & 0xFF, 0x20u);
            EXPECT_LT(c & 0xFF, 0xC0u);
        }
        // The initial colour has to stay exact black in every kind, including those with profiles.
        kind.SetSpace(false, colors, resources, "CS0");
        EXPECT_EQ(kind.fillColor, 0xFF000000u);
    }
    PDF::DrawerColorState unknown;
    unknown.format = 5;
    try {
        unknown.SetDeviceColor(true, colors, F::DeviceRGB, {1, 0, 0});
        // Without this line a call that does not throw would let the test pass.
        ADD_FAILURE() << "colour kind 5 accepted";
    } catch (const Bast::Errors& e) {
        EXPECT_EQ(e.LastCode(), "Morx::inconsistency");
    }
}

// The polygons of a path store as (command, x, y) triples.
struct Vertex {
    unsigned cmd;
    double x, y;
    bool operator==(const Vertex&) const = default;
};
// Takes a non-const reference because reading moves the store's own cursor, and rewinds first so
// that earlier reads do not matter. The stop command ends the loop and is not stored, but
// end-of-polygon commands are.
std::vector<Vertex> Vertices(agg::path_storage& p)
{
    std::vector<Vertex> out;
    double x, y;
    p.rewind(0);
    for (unsigned cmd; !agg::is_stop(cmd = p.vertex(&x, &y));) out.push_back({cmd, x, y});
    return out;
}

// Yields five vertices: a move-to, three line-tos and the closing command, which carries the last
// edge without repeating the first corner. The counts of 5 expected below come from this.
agg::path_storage Rect(double x0, double y0, double x1, double y1)
{
    agg::path_storage p;
    PDF::MoveTo(p, x0, y0);
    PDF::LineTo(p, x1, y0);
    PDF::LineTo(p, x1, y1);
    PDF::LineTo(p, x0, y1);
    PDF::EndSubpath(p, agg::path_flags_close);
    return p;
}

TEST(MorxClipPolygons, Adaptor)
{
    struct Rounding {
        double v;
        long long i;
    };
    // Clip coordinates are whole hundredths, with halves rounded away from zero: 123.456 becomes
    // 12345.6 and then 12346. Huge values saturate at 1e9 in either direction instead of
    // overflowing.
    const Rounding rounding[] = {{0.004, 0}, {0.005, 1}, {-0.005, -1}, {-0.004, 0},
                                 {123.456, 12346}, {1e30, 1000000000}, {-1e30, -1000000000}};
    for (const Rounding& r : rounding) EXPECT_EQ(PDF::ToClipInteger(r.v), r.i) << r.v;

    const agg::trans_affine identity;
    agg::path_storage page = Rect(0, 0, 612, 792), result;
    // Off-grid corners make the snapping visible: 10.004 goes to 1000 hundredths, or 10, and
    // 20.005 goes to 2001, or 20.01.
    agg::path_storage box = Rect(10.004, 20.005, 30, 40);
    PDF::EndSubpath(box, agg::path_flags_close);  // a second end adds nothing
    EXPECT_EQ(box.total_vertices(), 5u);
    PDF::Intersect(box, identity, PDF::nonZero, page, identity, PDF::nonZero, result);
    const auto v = Vertices(result);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].cmd, unsigned(agg::path_cmd_move_to));
    // End-of-polygon (0x0F) combined with the close flag (0x40), without an orientation flag.
    EXPECT_EQ(v[4].cmd, 0x4Fu);
    // Checks membership, not sequence, so the starting corner and direction of the clipped contour
    // are left open.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x * 100, std::round(v[i].x * 100)) << i;
        EXPECT_TRUE(v[i].x == 10 || v[i].x == 30) << v[i].x;
        EXPECT_TRUE(v[i].y == 20.01 || v[i].y == 40) << v[i].y;
    }
    // An empty clip, and a path without area, give nothing.
    agg::path_storage empty, line;
    // The result still holds the previous rectangle, so a count of 0 also proves that Intersect
    // replaces its output and does not append.
    PDF::Intersect(box, identity, PDF::nonZero, empty, identity, PDF::nonZero, result);
    EXPECT_EQ(result.total_vertices(), 0u);
    PDF::MoveTo(line, 0, 0);
    PDF::LineTo(line, 100, 100);
    PDF::Intersect(line, identity, PDF::nonZero, page, identity, PDF::nonZero, result);
    EXPECT_EQ(result.total_vertices(), 0u);

    // Two overlapping squares: even-odd leaves a hole where they overlap.
    agg::path_storage two = Rect(0, 0, 20, 20), probe = Rect(8, 8, 12, 12);
    agg::path_storage second = Rect(5, 5, 15, 15);
    two.concat_path(second);
    agg::path_storage eo, nz, hole;
    // Inside the 5 to 15 overlap the winding count is 2: even, so outside under even-odd, but
    // non-zero, so inside under the other rule. The probe, 8 to 12, lies wholly in that overlap.
    PDF::Intersect(two, identity, PDF::evenOdd, page, identity, PDF::nonZero, eo);
    PDF::Intersect(two, identity, PDF::nonZero, page, identity, PDF::nonZero, nz);
    // The clip eo is read back with even-odd so that its inner contour still counts as a hole.
    PDF::Intersect(probe, identity, PDF::nonZero, eo, identity, PDF::evenOdd, hole);
    EXPECT_EQ(hole.total_vertices(), 0u);
    PDF::Intersect(probe, identity, PDF::nonZero, nz, identity, PDF::nonZero, hole);
    EXPECT_EQ(hole.total_vertices(), 5u);

    // A NaN vertex is left out; the rest of the contour stays.
    agg::path_storage nan = Rect(0, 0, 10, 10);
    nan.line_to(std::nan(""), 5);
    PDF::Intersect(nan, identity, PDF::nonZero, page, identity, PDF::nonZero, result);
    EXPECT_EQ(Vertices(result).size(), 5u);
}

TEST(MorxClipPolygons, CurveFlattening)
{
    // A curve on an empty path starts at (0, 0) with a move-to, once.
    agg::path_storage p;
    const agg::trans_affine identity;
    PDF::AppendCurve(p, 0, 10, 10, 10, 10, 0, identity);
    double x, y;
    EXPECT_EQ(p.vertex(0u, &x, &y), unsigned(agg::path_cmd_move_to));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(p.vertex(1u, &x, &y), unsigned(agg::path_cmd_line_to));
    EXPECT_FALSE(x == 0 && y == 0);
    PDF::LastPoint(p, x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 0);

    // A radius-1 circle under scale 500 stays within 0.5 pt of the circle.
    const double k = 0.5522847498;
    // The scale steers only how finely the curve is divided; the stored points stay in unit space,
    // so deviations are multiplied by 500 when measured.
    const agg::trans_affine ctm = agg::trans_affine_scaling(500);
    agg::path_storage circle;
    PDF::MoveTo(circle, 1, 0);
    PDF::AppendCurve(circle, 1, k, k, 1, 0, 1, ctm);
    PDF::AppendCurve(circle, -k, 1, -1, k, -1, 0, ctm);
    PDF::AppendCurve(circle, -1, -k, -k, -1, 0, -1, ctm);
    PDF::AppendCurve(circle, k, -1, 1, -k, 1, 0, ctm);
    double worst = 0;
    // Written as i + 1 < total because the count is unsigned and total - 1 would wrap on an empty
    // path.
    for (unsigned i = 0; i + 1 < circle.total_vertices(); ++i) {
        double x0, y0, x1, y1;
        circle.vertex(i, &x0, &y0);
        circle.vertex(i + 1, &x1, &y1);
        const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;  // a chord's midpoint is its farthest point
        // On a true circle of radius 500, staying under 0.5 needs chords of about 5.1 degrees or
        // less, which is at least 18 per quarter.
        worst = std::max(worst, std::fabs(1 - std::hypot(mx, my)) * 500);
    }
    EXPECT_LT(worst, 0.5);

    // Hostile curves: huge control points give at most 1024 chords, a
    // non-finite one none.
    agg::path_storage huge, bad;
    PDF::MoveTo(huge, 0, 0);
    PDF::AppendCurve(huge, 1e30, -1e30, -1e30, 1e30, 1, 1, agg::trans_affine_scaling(1e6));
    // The extra one is the initial move-to.
    EXPECT_LE(huge.total_vertices(), PDF::kMaxCurveChords + 1);
    PDF::MoveTo(bad, 0, 0);
    PDF::AppendCurve(bad, std::nan(""), 0, 1, 1, 2, 2, identity);
    EXPECT_EQ(bad.total_vertices(), 1u);
    // The scale is limited to the range 1e-3 to 1e3, which bounds the subdivision for extreme
    // matrices. Within it the result is not simply the matrix scale: 2 gives 3.
    EXPECT_EQ(PDF::CurveScale(agg::trans_affine_scaling(1e-9)), 1e-3);
    EXPECT_EQ(PDF::CurveScale(agg::trans_affine_scaling(1e9)), 1e3);
    EXPECT_EQ(PDF::CurveScale(agg::trans_affine_scaling(2)), 3);
}

}  // namespace
