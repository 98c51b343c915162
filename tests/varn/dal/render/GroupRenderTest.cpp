// Transparency: the group compositor's table, groups and blend modes on
// pages, soft masks of both kinds over paths and images.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varn/dal/DalTestUtil.h"
#include "tests/varn/dal/render/PageDraw.h"
#include "varn/dal/render/ImageSampling.h"
#include "varn/adp/Document.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"
#include "varn/dal/render/GroupCompositing.h"
#include "varn/dal/render/Raster.h"
#include "varn/dal/render/Renderer.h"

namespace {

using namespace DalTest;
namespace R = Corvane::Varn::DAL::Rendering;
namespace A = Corvane::Varn::AGG;

TEST(GroupComposite, TableOfModesAndBackdrops)
{
    struct Case {
        const char* what;
        int mode;
        std::vector<std::uint8_t> source;  // R, G, B, A premultiplied
        std::vector<std::uint8_t> backdrop;
        bool alpha;
        unsigned cover;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        // Half-transparent red (premultiplied 128, 0, 0, 128).
        {"normal over white", A::comp_op_src, {128, 0, 0, 128}, {255, 255, 255}, false, 255, {255, 127, 127}},
        {"normal over transparent", A::comp_op_src, {128, 0, 0, 128}, {0, 0, 0, 0}, true, 255, {128, 0, 0, 128}},
        {"normal over opaque", A::comp_op_src, {128, 0, 0, 128}, {0, 0, 255, 255}, true, 255, {128, 0, 127, 255}},
        {"normal at half cover", A::comp_op_src, {255, 0, 0, 255}, {255, 255, 255}, false, 128, {255, 127, 127}},
        {"multiply over gray", A::comp_op_multiply, {255, 128, 0, 255}, {128, 128, 128}, false, 255, {128, 64, 0}},
        {"multiply half over gray", A::comp_op_multiply, {128, 0, 0, 128}, {128, 128, 128}, false, 255,
         {128, 64, 64}},
        {"multiply over transparent", A::comp_op_multiply, {128, 0, 0, 128}, {0, 0, 0, 0}, true, 255,
         {128, 0, 0, 128}},
        {"difference", A::comp_op_difference, {255, 255, 0, 255}, {255, 0, 128}, false, 255, {0, 255, 128}},
        {"screen", A::comp_op_screen, {128, 128, 128, 255}, {128, 0, 255}, false, 255, {192, 128, 255}},
        {"screen half over opaque", A::comp_op_screen, {0, 128, 0, 128}, {0, 0, 0, 255}, true, 255,
         {0, 128, 0, 255}},
        {"nothing at cover 0", A::comp_op_multiply, {255, 0, 0, 255}, {10, 20, 30}, false, 0, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> dst = c.backdrop;
        R::CompositeGroupRow(c.source.data(), dst.data(), 1, 3, false, c.alpha, c.mode, nullptr, c.cover);
        for (std::size_t i = 0; i < dst.size(); ++i)
            EXPECT_NEAR(int(dst[i]), int(c.expected[i]), 1) << c.what << " channel " << i;
    }
    // A mask of 0 keeps the target; 255 blends at the constant.
    std::uint8_t src[8] = {255, 0, 0, 255, 255, 0, 0, 255}, dst[6] = {255, 255, 255, 255, 255, 255};
    const std::uint8_t mask[2] = {0, 255};
    R::CompositeGroupRow(src, dst, 2, 3, false, false, A::comp_op_src, mask, 128);
    EXPECT_EQ(std::vector<int>(dst, dst + 6), (std::vector<int>{255, 255, 255, 255, 127, 127}));
}

// The group-compositing formats composite rows as the compositor does; a
// soft mask reaches them through the library's alpha-mask adaptor, which
// weighs the alpha byte by each mask byte.
TEST(GroupComposite, FormatsAndTheSoftMaskAdaptor)
{
    using Rgb = A::pixfmt_group_blend_rgb;
    std::uint8_t target[6] = {255, 255, 255, 255, 255, 255}, mask[2] = {0, 255};
    A::row_accessor<unsigned char> rows(target, 2, 1, 6), maskRows(mask, 2, 1, 2);
    Rgb rgb(rows);
    A::amask_no_clip_u8 softMask(maskRows);
    agg::pixfmt_amask_adaptor<Rgb, A::amask_no_clip_u8> adaptor(rgb, softMask);
    const A::rgba8 red[2] = {A::rgba8::FromBytes(255, 0, 0, 255), A::rgba8::FromBytes(255, 0, 0, 255)};
    rgb.comp_op(A::comp_op_src);
    adaptor.blend_color_hspan(0, 0, 2, red, nullptr, 128);
    EXPECT_EQ(std::vector<int>(target, target + 6), (std::vector<int>{255, 255, 255, 255, 127, 127}));

    // A new format blends as comp_op_src_over, which composites as Normal:
    // black at alpha 128 over gray 200 gives 100 on either code; a gray
    // target with alpha keeps its two bytes per pixel.
    const A::gray8 half = A::gray8::FromBytes(0, 128);
    for (bool setSrc : {false, true}) {
        std::uint8_t gray[4] = {200, 255, 7, 9};
        A::row_accessor<unsigned char> grayRows(gray, 2, 1, 4);
        A::pixfmt_group_blend_graya graya(grayRows);
        EXPECT_EQ(graya.comp_op(), int(A::comp_op_src_over));
        if (setSrc) graya.comp_op(A::comp_op_src);
        graya.blend_color_hspan(0, 0, 1, &half, nullptr, 255);
        EXPECT_EQ(std::vector<int>(gray, gray + 4), (std::vector<int>{100, 255, 7, 9})) << setSrc;
    }
}

// Composited levels round as std::lround does, halves and the doubles next
// to them included (adding a half and truncating takes the double just
// below 0.5 up).
TEST(GroupComposite, LevelsRoundAsTheLibraryRounds)
{
    std::vector<double> values = {0.0, -0.0, 255.0, 0.49999999999999994, std::nan("")};
    for (int k = 0; k < 255; ++k) {
        const double half = k + 0.5;
        for (double v : {half, std::nextafter(half, 0.0), std::nextafter(half, 256.0), double(k), k + 0.25})
            values.push_back(v);
    }
    for (double v : values) {
        const long expected = std::isnan(v) ? 0 : std::lround(v);
        EXPECT_EQ(int(R::RoundedLevel(v)), int(expected)) << std::hexfloat << v;
    }
}

TEST(GroupComposite, NonSeparableModesAndBackdrops)
{
    struct Case {
        const char* what;
        int mode;
        double cb[3], cs[3], expected[3];
    };
    const double k = 0.5 - 0.3 * 0.5 / 0.7;  // 0.2 moved towards the luminosity 0.5 by the clipping
    const Case cases[] = {
        {"luminosity of gray on red", A::comp_op_luminosity, {1, 0, 0}, {0.5, 0.5, 0.5}, {1, k, k}},
        {"colour of red on gray", A::comp_op_color, {0.5, 0.5, 0.5}, {1, 0, 0}, {1, k, k}},
        {"hue onto gray keeps gray", A::comp_op_hue, {0.5, 0.5, 0.5}, {1, 0, 0}, {0.5, 0.5, 0.5}},
        {"saturation of gray", A::comp_op_saturation, {1, 0, 0}, {0.5, 0.5, 0.5}, {0.3, 0.3, 0.3}},
        {"hue of blue on red", A::comp_op_hue, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        double out[3];
        R::BlendNonSeparable(c.mode, c.cb, c.cs, out);
        if (c.mode == A::comp_op_hue && c.cs[2] == 1) {
            // Blue's hue at red's saturation and luminosity: blue leads,
            // the luminosity is red's.
            EXPECT_GT(out[2], out[0]) << c.what;
            EXPECT_NEAR(0.3 * out[0] + 0.59 * out[1] + 0.11 * out[2], 0.3, 1e-9) << c.what;
            continue;
        }
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-9) << c.what << " " << i;
    }

    // A group started from its backdrop moves the destination towards its
    // result by the cover, alpha included.
    const std::uint8_t result[4] = {0, 0, 255, 255};
    std::uint8_t under[4] = {255, 0, 0, 255};
    R::CompositeGroupRow(result, under, 1, 3, false, true, A::comp_op_src, nullptr, 128, true);
    EXPECT_EQ(std::vector<int>(under, under + 4), (std::vector<int>{127, 0, 128, 255}));
}

std::string Page(const std::string& content, const std::string& resources,
                 const std::map<std::uint64_t, std::string>& objects)
{
    std::map<std::uint64_t, std::string> all = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << " + resources +
                " >> >>"},
        {4, StreamObject(content)}};
    for (const auto& [n, body] : objects) all[n] = body;
    return BuildPdf(all);
}

std::string Form(const std::string& content, const std::string& extra = "")
{
    return StreamObject(content, " /Type /XObject /Subtype /Form /BBox [0 0 100 100] " + extra);
}

const std::string kGroup = "/Group << /S /Transparency >>";

using Drawn = Corvane::Varn::DAL::Rendering::Test::DrawnPage;
using Corvane::Varn::DAL::Rendering::Test::DrawPage;

class GroupRender : public DalFixture {};

TEST_F(GroupRender, GroupsBlendModesAndSoftMasks)
{
    const std::string gs = "/ExtGState << /Half << /ca 0.5 >> /Mul << /BM /Multiply >> /Lum << /SMask 20 0 R >> "
                           "/Alp << /SMask 21 0 R >> /None << /SMask /None >> /Dif << /BM /Difference >> "
                           "/Box << /SMask 24 0 R >> /Out << /SMask 26 0 R >> /Inv << /SMask 28 0 R >> /Qs << /SMask 29 0 R >> /Tr << /SMask 31 0 R >> "
                           "/Arr << /BM [/Foo /Screen /Multiply] >> /Cmp << /BM /Compatible >> >> ";
    const std::map<std::uint64_t, std::string> masks = {
        // Luminosity: white on the left half, black backdrop elsewhere.
        {20, "<< /Type /Mask /S /Luminosity /G 22 0 R >>"},
        {22, Form("1 g 0 0 50 100 re f", kGroup)},
        // Alpha: a half-opaque fill on the bottom half.
        {21, "<< /Type /Mask /S /Alpha /G 23 0 R >>"},
        {23, Form("/Half gs 0 0 100 50 re f", kGroup + " /Resources << /ExtGState << /Half << /ca 0.5 >> >> >>")},
        // Luminosity over a white backdrop: black inside a small BBox, and
        // a BBox off the page.
        {24, "<< /Type /Mask /S /Luminosity /G 25 0 R /BC [1 1 1] >>"},
        {25, StreamObject("0 g 0 0 100 100 re f", " /Type /XObject /Subtype /Form /BBox [20 20 60 60] " + kGroup)},
        {26, "<< /Type /Mask /S /Luminosity /G 27 0 R /BC [1 1 1] >>"},
        {27, StreamObject("0 g 0 0 100 100 re f", " /Type /XObject /Subtype /Form /BBox [200 200 300 300] " + kGroup)},
        // The luminosity mask of 20 through a transfer function of 1 - x.
        {28, "<< /Type /Mask /S /Luminosity /G 22 0 R /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >>"},
        // A white group whose content restores more states than it saved.
        {29, "<< /Type /Mask /S /Luminosity /G 30 0 R >>"},
        {30, Form("Q Q Q 1 g 0 0 100 100 re f", kGroup)},
        // A transfer function that leaves 0..1 (-0.5 + 3 x): its output is
        // clamped before it becomes opacity. Gray 0.1 gives -0.2 (none),
        // 0.3 gives 0.4, 0.8 gives 1.9 (full).
        {31, "<< /Type /Mask /S /Luminosity /G 32 0 R /TR << /FunctionType 2 /Domain [0 1] /C0 [-0.5] /C1 [2.5] /N 1 >> >>"},
        {32, Form("0.1 g 0 0 30 100 re f 0.3 g 30 0 30 100 re f 0.8 g 60 0 40 100 re f", kGroup)},
    };
    struct Case {
        const char* what;
        std::string content;
        std::map<std::uint64_t, std::string> objects;
        std::vector<std::pair<std::pair<unsigned, unsigned>, std::vector<int>>> probes;
    };
    const Case cases[] = {
        {"ca inside a group", "/Fm0 Do", {{10, Form("/Half gs 1 0 0 rg 0 0 100 100 re f", kGroup)}},
         {{{50, 50}, {255, 127, 127}}}},
        {"ca on the group", "/Half gs /Fm0 Do", {{10, Form("1 0 0 rg 0 0 100 100 re f", kGroup)}},
         {{{50, 50}, {255, 127, 127}}}},
        // Inside the group ca is 1 again: alpha is multiplied once.
        {"nested half", "/Half gs /Fm0 Do",
         {{10, Form("/Half gs /Fm1 Do", kGroup)}, {11, Form("1 0 0 rg 0 0 100 100 re f", kGroup)}},
         {{{50, 50}, {255, 191, 191}}}},
        {"multiply fill", "0 0 1 rg 0 0 100 100 re f /Mul gs 1 1 0 rg 0 0 50 50 re f", {},
         {{{25, 25}, {0, 0, 0}}, {{75, 75}, {0, 0, 255}}}},
        {"multiply group", "0.5 0.5 0.5 rg 0 0 100 100 re f /Mul gs /Fm0 Do", {{10, Form("1 0 0 rg 0 0 100 100 re f", kGroup)}},
         {{{50, 50}, {128, 0, 0}}}},
        // Inside a knockout group a group composites with Normal.
        {"knockout", "0.5 0.5 0.5 rg 0 0 100 100 re f /Fm0 Do",
         {{10, Form("/Mul gs /Fm1 Do", "/Group << /S /Transparency /K true >>")},
          {11, Form("1 0 0 rg 0 0 100 100 re f", kGroup)}},
         {{{50, 50}, {255, 0, 0}}}},
        // A non-isolated group starts from the page, an isolated one from
        // nothing.
        {"multiply in a non-isolated group", "0 0 1 rg 0 0 100 100 re f /Fm0 Do",
         {{10, Form("/Mul gs 1 1 0 rg 0 0 50 50 re f", kGroup)}}, {{{25, 25}, {0, 0, 0}}, {{75, 75}, {0, 0, 255}}}},
        {"multiply in an isolated group", "0 0 1 rg 0 0 100 100 re f /Fm0 Do",
         {{10, Form("/Mul gs 1 1 0 rg 0 0 50 50 re f", "/Group << /S /Transparency /I true >>")}},
         {{{25, 25}, {255, 255, 0}}, {{75, 75}, {0, 0, 255}}}},
        {"half a non-isolated group", "0 0 1 rg 0 0 100 100 re f /Half gs /Fm0 Do",
         {{10, Form("/Mul gs 1 1 0 rg 0 0 50 50 re f", kGroup)}}, {{{25, 25}, {0, 0, 127}}}},
        // A non-isolated group under another blend mode: its colours are
        // those its content gives over the page, with the page's part taken
        // out, composited with the group's mode (an isolated group would
        // give white and, at half opacity, pale yellow).
        {"multiply in a non-isolated group under difference", "1 1 0 rg 0 0 100 100 re f /Dif gs /Fm0 Do",
         {{10, Form("/Mul gs 0 0 1 rg 0 0 50 50 re f", kGroup)}}, {{{25, 25}, {255, 255, 0}}, {{75, 75}, {255, 255, 0}}}},
        {"half in a non-isolated group under difference", "1 1 0 rg 0 0 100 100 re f /Dif gs /Fm0 Do",
         {{10, Form("/Half gs 0 0 1 rg 0 0 50 50 re f", kGroup)}}, {{{25, 25}, {255, 255, 128}}, {{75, 75}, {255, 255, 0}}}},
        // Of an array of modes the first known one counts; Compatible is Normal.
        {"first known mode of an array", "0 0 1 rg 0 0 100 100 re f /Arr gs 1 1 0 rg 0 0 50 50 re f", {},
         {{{25, 25}, {255, 255, 255}}, {{75, 75}, {0, 0, 255}}}},
        {"Compatible", "0 0 1 rg 0 0 100 100 re f /Cmp gs 1 1 0 rg 0 0 50 50 re f", {},
         {{{25, 25}, {255, 255, 0}}, {{75, 75}, {0, 0, 255}}}},
        // Over the empty page a blend mode paints the colour itself.
        {"difference on the empty page", "/Dif gs 0 1 0 rg 0 0 50 50 re f 1 0 0 rg 25 25 50 50 re f", {},
         {{{10, 10}, {0, 255, 0}}, {{40, 40}, {255, 255, 0}}, {{60, 60}, {255, 0, 0}}}},
        {"luminosity mask over a fill", "/Lum gs 1 0 0 rg 0 0 100 100 re f", masks,
         {{{25, 50}, {255, 0, 0}}, {{75, 50}, {255, 255, 255}}}},
        {"mask ends with Q", "q /Lum gs Q 1 0 0 rg 0 0 100 100 re f", masks, {{{75, 50}, {255, 0, 0}}}},
        {"transfer outside 0..1", "/Tr gs 1 0 0 rg 0 0 100 100 re f", masks,
         {{{15, 50}, {255, 255, 255}}, {{45, 50}, {255, 153, 153}}, {{80, 50}, {255, 0, 0}}}},
        {"mask None", "/Lum gs /None gs 1 0 0 rg 0 0 100 100 re f", masks, {{{75, 50}, {255, 0, 0}}}},
        // A state without an SMask entry leaves the mask in force, as other
        // readers draw it.
        {"a state without SMask", "/Lum gs /Half gs 1 0 0 rg 0 0 100 100 re f", masks,
         {{{25, 50}, {255, 127, 127}}, {{75, 50}, {255, 255, 255}}}},
        {"transfer function inverts the mask", "/Inv gs 1 0 0 rg 0 0 100 100 re f", masks,
         {{{25, 50}, {255, 255, 255}}, {{75, 50}, {255, 0, 0}}}},
        // The caller's q is still there for its Q: blue again, and no mask.
        {"Q too many inside the mask's group", "0 0 1 rg q 1 0 0 rg /Qs gs Q 0 0 100 100 re f", masks,
         {{{25, 50}, {0, 0, 255}}, {{75, 50}, {0, 0, 255}}}},
        {"alpha mask over a group", "/Alp gs /Fm0 Do", [&] {
             auto o = masks;
             o[10] = Form("0 0 1 rg 0 0 100 100 re f", kGroup);
             return o;
         }(),
         {{{50, 25}, {127, 127, 255}}, {{50, 75}, {255, 255, 255}}}},
        // The mask's group is drawn inside its BBox and the clip only; the
        // rest is the empty group's value.
        {"luminosity mask of a small box", "/Box gs 1 0 0 rg 0 0 100 100 re f", masks,
         {{{40, 40}, {255, 255, 255}}, {{80, 80}, {255, 0, 0}}, {{10, 10}, {255, 0, 0}}}},
        {"luminosity mask of a box off the page", "/Out gs 1 0 0 rg 0 0 100 100 re f", masks,
         {{{50, 50}, {255, 0, 0}}, {{5, 95}, {255, 0, 0}}}},
        {"mask set under a clip", "q 0 0 60 100 re W n /Lum gs 1 0 0 rg 0 0 100 100 re f Q", masks,
         {{{25, 50}, {255, 0, 0}}, {{55, 50}, {255, 255, 255}}, {{75, 50}, {255, 255, 255}}}},
        // Masks set again and again, and one that comes back with Q.
        {"None again and again, then a mask", "/None gs /None gs /Lum gs /None gs /Lum gs 1 0 0 rg 0 0 100 100 re f",
         masks, {{{25, 50}, {255, 0, 0}}, {{75, 50}, {255, 255, 255}}}},
        {"mask back after Q", "/Lum gs q /None gs 0 0 1 rg 0 0 100 100 re f Q 1 0 0 rg 0 0 100 30 re f", masks,
         {{{75, 50}, {0, 0, 255}}, {{25, 10}, {255, 0, 0}}, {{75, 10}, {0, 0, 255}}}},
        // A group is composited over what it painted; the rest of the page
        // is left as it was.
        {"multiply group painting a corner", "0 0 1 rg 0 0 100 100 re f /Mul gs /Fm0 Do",
         {{10, Form("1 1 0 rg 10 10 20 20 re f", kGroup)}}, {{{20, 20}, {0, 0, 0}}, {{60, 60}, {0, 0, 255}}}},
    };
    for (const Case& c : cases) {
        std::string res = gs + "/XObject << ";
        if (c.objects.count(10)) res += "/Fm0 10 0 R ";
        res += ">> ";
        // The forms read the page's graphics states through resources of
        // their own.
        std::map<std::uint64_t, std::string> objects = c.objects;
        for (auto& [n, body] : objects)
            if (n == 10 || n == 11)
                body.insert(body.find("/Group"), "/Resources << " + gs + "/XObject << /Fm1 11 0 R >> >> ");
        DAL::Document& doc = Open(Page(c.content, res, objects));
        const Drawn d = DrawPage(doc);
        for (const auto& [at, colour] : c.probes)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(d.At(at.first, at.second)[i], colour[i], 2)
                    << c.what << " at " << at.first << "," << at.second << " channel " << i;
        EXPECT_EQ(d.warnings.count, 0u) << c.what;
    }
}

// A soft mask's group is the mask's own drawing: the monitor of the content
// that sets the mask neither hears of its operators nor vetoes them (as
// when one text object is painted alone under the mask), while the
// content's own operators still take its answer.
TEST_F(GroupRender, ASoftMaskGroupPaintsWhateverTheMonitorAnswers)
{
    using Corvane::Varn::DAL::Rendering::Renderer;
    struct Only : Renderer::Monitor {
        const ADP::Content::Operator* painting = nullptr;
        std::size_t seen = 0;
        bool OnOperator(const ADP::Content::Operator& op) override
        {
            ++seen;
            return &op == painting;
        }
    };
    DAL::Document& doc = Open(Page("/Lum gs 1 0 0 rg 0 0 100 100 re f", "/ExtGState << /Lum << /SMask 20 0 R >> >>",
                                   {{20, "<< /Type /Mask /S /Luminosity /G 22 0 R >>"},
                                    {22, Form("1 g 0 0 50 100 re f", kGroup)}}));
    const auto core = doc.GetCore();
    auto content = core->GetContent(core->GetPages().at(0));
    const ADP::Content::Operators& ops = content->GetOperators();
    for (const bool paints : {true, false}) {
        Only only;
        if (paints) only.painting = ops.back().get();
        std::vector<unsigned char> pixels(100 * 100 * 3);
        const double area[4] = {0, 0, 100, 100};
        Renderer r(pixels.data(), 100, 100, 3, {}, false, 0, area);
        Renderer::RenderOptions options;
        r.Render(core, {0, 0, 100, 100}, 0, 0, ops, content->GetResources(), &options, &only, nullptr);
        const auto at = [&](unsigned x, unsigned y) {
            const std::size_t i = (std::size_t(99 - y) * 100 + x) * 3;
            return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
        };
        EXPECT_EQ(only.seen, ops.size()) << paints;
        EXPECT_EQ(at(25, 50), paints ? kRed : kWhite) << paints;
        EXPECT_EQ(at(75, 50), kWhite) << paints;
        EXPECT_EQ(r.WarningCount(), 0u) << paints;
    }
}

// In a knockout group each object meets the group's start, not the objects
// painted before it: where a half-opaque blue square lies over a
// half-opaque red one, only the blue shows over the page. The page is
// yellow below y = 50 and white above.
TEST_F(GroupRender, KnockoutGroupsReplaceWhatTheirObjectsCover)
{
    const std::string squares = "/Half gs 1 0 0 rg 10 10 50 80 re f 0 0 1 rg 40 10 50 80 re f";
    const std::string res = "/ExtGState << /Half << /ca 0.5 >> /Mul << /BM /Multiply >> >> /XObject << /Fm0 10 0 R >> ";
    struct Case {
        const char* what;
        std::string group;
        std::string inside;  // before the squares
        std::vector<std::pair<std::pair<unsigned, unsigned>, std::vector<int>>> probes;
    } cases[] = {
        {"non-isolated knockout", "/K true", "",
         {{{25, 70}, {255, 127, 127}}, {{50, 70}, {127, 127, 255}}, {{50, 30}, {127, 127, 127}}, {{75, 30}, {127, 127, 127}}}},
        {"isolated knockout", "/K true /I true", "",
         {{{25, 70}, {255, 127, 127}}, {{50, 70}, {127, 127, 255}}, {{50, 30}, {127, 127, 127}}, {{25, 30}, {255, 127, 0}}}},
        // An opaque green square painted first is knocked out as well.
        {"earlier opaque paint", "/K true", "0 1 0 rg 30 0 40 100 re f ",
         {{{50, 70}, {127, 127, 255}}, {{35, 70}, {255, 127, 127}}, {{65, 70}, {127, 127, 255}}, {{65, 95}, {0, 255, 0}}}},
        // Each square blends with the start under its mode: blue times
        // yellow is black, half of it over the yellow.
        {"multiply against the start", "/K true", "/Mul gs ",
         {{{50, 30}, {127, 127, 0}}, {{50, 70}, {127, 127, 255}}, {{25, 30}, {255, 127, 0}}}},
        // Without knockout the squares mix.
        {"plain group", "", "", {{{50, 70}, {127, 63, 191}}, {{50, 30}, {127, 63, 127}}}},
    };
    for (const Case& c : cases) {
        const std::string form = StreamObject(c.inside + squares, " /Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                                                  "/Resources << " + res + ">> /Group << /S /Transparency " +
                                                                  c.group + " >>");
        DAL::Document& doc = Open(Page("1 1 0 rg 0 0 100 50 re f /Fm0 Do", res, {{10, form}}));
        const Drawn d = DrawPage(doc);
        for (const auto& [at, colour] : c.probes)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(d.At(at.first, at.second)[i], colour[i], 2)
                    << c.what << " at " << at.first << "," << at.second << " channel " << i;
        EXPECT_EQ(d.warnings.count, 0u) << c.what;
    }
}

// Groups one after another reuse their rasters: each starts empty, so what
// an earlier group drew (its square, the soft mask it was drawn under) is
// composited once only, and a later group's box, which reaches past its own
// square over the earlier one, adds nothing there.
TEST_F(GroupRender, AGroupStartsEmptyAfterEarlierGroups)
{
    const std::string res = "/ExtGState << /Mul << /BM /Multiply /ca 0.5 >> /Lum << /SMask 20 0 R >> "
                            "/NoMask << /SMask /None >> >> ";
    const std::string mask = Form("0.5 g 0 0 100 100 re f", kGroup);
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"blended squares", "/Mul gs 1 0 0 rg 10 10 50 50 re f 0 0 1 rg 45 45 40 40 re f 0 1 0 rg 61 5 20 20 re f"},
        {"under a soft mask first", "/Lum gs /Mul gs 1 0 0 rg 10 10 50 50 re f /NoMask gs 0 0 1 rg 45 45 40 40 re f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DAL::Document& doc = Open(Page(c.content, res, {{20, "<< /Type /Mask /S /Luminosity /G 21 0 R >>"}, {21, mask}}));
        const Drawn d = DrawPage(doc);
        EXPECT_EQ(d.warnings.count, 0u);
        // Inside the first square, away from the later ones, and in the
        // two pixels round the second square that its group's box covers.
        EXPECT_EQ(d.At(30, 30), d.At(44, 50));
        EXPECT_EQ(d.At(30, 30), d.At(50, 44));
        EXPECT_EQ(d.At(30, 30), d.At(59, 15));
        EXPECT_NE(d.At(30, 30), kWhite);
    }
}

// Text knocks out too, also at sizes drawn from glyph bitmaps: half-opaque
// blue glyphs over a half-opaque red fill
// in a knockout group show blue over the white page inside their outlines
// and nowhere the blue mixed with the red (green at 63), which a plain
// group shows there.
// A transparency group inside a knockout group knocks out what the group's
// earlier objects painted under its shape, whatever its opacity: at ca 0 the
// knockout group's start (the blue page) shows there, at 0.5 the green
// square over it.
TEST_F(GroupRender, AGroupInsideAKnockoutGroupKnocksOutAtAnyOpacity)
{
    struct Case {
        const char* state;
        std::vector<int> inside;
    } cases[] = {{"/Z", {0, 0, 255}}, {"/H", {0, 128, 128}}};
    for (const Case& k : cases) {
        const std::string inner = "/Resources << /ExtGState << /Z << /ca 0 >> /H << /ca 0.5 >> >> "
                                  "/XObject << /Fm1 11 0 R >> >> /Group << /S /Transparency /K true >>";
        DAL::Document& doc = Open(Page("0 0 1 rg 0 0 100 100 re f /Fm0 Do", "/XObject << /Fm0 10 0 R >>",
                                       {{10, Form(std::string("1 0 0 rg 0 0 100 100 re f ") + k.state + " gs /Fm1 Do", inner)},
                                        {11, Form("0 1 0 rg 25 25 50 50 re f", kGroup)}}));
        const Drawn d = DrawPage(doc);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(d.At(50, 50)[i], k.inside[i], 2) << k.state << " channel " << i;
            EXPECT_NEAR(d.At(10, 10)[i], (std::vector<int>{255, 0, 0})[i], 2) << k.state << " channel " << i;
        }
        EXPECT_EQ(d.warnings.count, 0u) << k.state;
    }
}

TEST_F(GroupRender, TextInAKnockoutGroupKnocksOutWhatLiesUnder)
{
    const std::string res = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> "
                            "/ExtGState << /Half << /ca 0.5 >> >> /XObject << /Fm0 10 0 R >> ";
    const std::string inside = "/Half gs 1 0 0 rg 0 0 100 100 re f 0 0 1 rg BT /F1 30 Tf 5 60 Td (HEH) Tj 0 -35 Td (HEH) Tj ET";
    for (const bool knockout : {true, false}) {
        const std::string form = StreamObject(inside, " /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << " +
                                                          res + ">> /Group << /S /Transparency" +
                                                          (knockout ? " /K true" : "") + " >>");
        DAL::Document& doc = Open(Page("/Fm0 Do", res, {{10, form}}));
        const Drawn d = DrawPage(doc);
        unsigned alone = 0, mixed = 0;
        for (unsigned y = 0; y < d.height; ++y)
            for (unsigned x = 0; x < d.width; ++x) {
                const std::vector<int> p = d.At(x, y);
                if (p[1] < 100) ++mixed;
                if (std::abs(p[0] - 127) <= 2 && std::abs(p[1] - 127) <= 2 && p[2] >= 253) ++alone;
            }
        if (knockout) {
            EXPECT_GT(alone, 50u);
            EXPECT_EQ(mixed, 0u);
        } else {
            EXPECT_EQ(alone, 0u);
            EXPECT_GT(mixed, 50u);
        }
    }
}

TEST_F(GroupRender, ABlendModeAnywhereInTheResourcesMakesThePageAGroup)
{
    // Green on the page, then red under Difference from wherever the state
    // is found: over the page's own empty backdrop red stays red (over the
    // paper it would turn cyan), and over green it gives yellow.
    const std::string red = "/Dif gs 1 0 0 rg 25 25 50 50 re f";
    struct Case {
        const char* what;
        std::string resources;
        std::string content;
        std::map<std::uint64_t, std::string> objects;
    };
    const Case cases[] = {
        {"indirect state", "/ExtGState << /Dif 10 0 R >>", red, {{10, "<< /Type /ExtGState /BM /Difference >>"}}},
        {"form's own resources", "/XObject << /Fm0 10 0 R >>", "/Fm0 Do",
         {{10, Form(red, "/Resources << /ExtGState << /Dif << /BM [/Difference] >> >> >>")}}},
        // The first form names the state through resources that say nothing
        // of blending; the second, reached twice, through indirect ones.
        {"form in a form", "/XObject << /Fm0 10 0 R /Fm1 11 0 R >>", "/Fm0 Do",
         {{10, Form("/Fm1 Do", "/Resources << /XObject << /Fm1 11 0 R >> /ExtGState << /N << /BM /Normal >> >> >>")},
          {11, Form(red, "/Resources 12 0 R")},
          {12, "<< /ExtGState << /Dif << /BM /Difference >> >> >>"}}},
    };
    for (const bool changed : {false, true}) {
        for (const Case& c : cases) {
            DAL::Document& doc = Open(Page("0 1 0 rg 0 0 50 50 re f " + c.content, c.resources, c.objects));
            if (changed) {
                // Something new in memory: the typed objects answer.
                Corvane::Varn::ADP::Memory::SwapablePtr<Corvane::Varn::ADP::Dictionary_GraphicsStateParameter> h;
                h.New();
                doc.GetCore()->GetStore().AddNewObject(h);
                ASSERT_TRUE(doc.GetCore()->GetStore().IsModified());
            }
            const Drawn d = DrawPage(doc);
            const std::pair<std::pair<unsigned, unsigned>, std::vector<int>> probes[] = {
                {{40, 40}, {255, 255, 0}}, {{60, 60}, {255, 0, 0}}, {{10, 10}, {0, 255, 0}}, {{90, 10}, {255, 255, 255}}};
            for (const auto& [at, colour] : probes)
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(d.At(at.first, at.second)[i], colour[i], 2)
                        << c.what << (changed ? " (changed)" : "") << " at " << at.first << "," << at.second
                        << " channel " << i;
        }
    }
}

TEST_F(GroupRender, PlainNonIsolatedGroupDrawsAsItsContent)
{
    // Non-isolated, non-knockout, Normal, opaque, unmasked: the group's
    // pixels are its content's drawn straight onto the page, blend modes,
    // half opacity and anti-aliased edges inside it included.
    const std::string inner = "/Mul gs 1 1 0 rg 10.3 10.3 50 50 re f /Half gs 0 0 1 rg 30.5 20.5 40 60 re f";
    const std::string gs = "/ExtGState << /Mul << /BM /Multiply >> /Half << /ca 0.5 >> >> ";
    const std::string under = "0 0.5 1 rg 0 0 100 40 re f ";
    for (const char* cs : {"", " /CS /DeviceRGB"}) {
        DAL::Document& grouped = Open(Page(under + "/Fm0 Do", gs + "/XObject << /Fm0 10 0 R >>",
                                           {{10, Form(inner, std::string("/Group << /S /Transparency") + cs +
                                                                 " >> /Resources << " + gs + ">>")}}));
        const Drawn a = DrawPage(grouped);
        DAL::Document& plain = Open(Page(under + "q " + inner + " Q", gs, {}));
        const Drawn b = DrawPage(plain);
        for (unsigned y = 0; y < 100; y += 3)
            for (unsigned x = 0; x < 100; x += 3) ASSERT_EQ(a.At(x, y), b.At(x, y)) << cs << " at " << x << "," << y;
    }
}

// A group's constant alpha becomes a byte by truncation (ca 0.5 weighs
// 127, ca 0.3 weighs 76): an opaque black group over white leaves
// 255 - 127 = 128 and 255 - 76 = 179, isolated or not.
TEST_F(GroupRender, GroupConstantAlphaIsTruncatedToAByte)
{
    const struct {
        const char* ca;
        const char* group;
        int expected;
    } cases[] = {
        {"0.5", "/Group << /S /Transparency >>", 128},
        {"0.5", "/Group << /S /Transparency /I true >>", 128},
        {"0.3", "/Group << /S /Transparency >>", 179},
        {"1", "/Group << /S /Transparency >>", 0},
    };
    for (const auto& c : cases) {
        DAL::Document& doc =
            Open(Page("/A gs /Fm0 Do", std::string("/XObject << /Fm0 10 0 R >> /ExtGState << /A << /ca ") + c.ca +
                                           " >> >>",
                      {{10, Form("0 g 0 0 100 100 re f", c.group)}}));
        const Drawn d = DrawPage(doc);
        EXPECT_EQ(d.At(50, 50), (std::vector<int>(3, c.expected))) << c.ca << " " << c.group;
        EXPECT_EQ(d.warnings.count, 0u) << c.ca;
    }
}

TEST_F(GroupRender, GroupOfAnotherModelIsConvertedWithItsAlpha)
{
    // A CMYK group at ca 0.5 on the RGB target, beside the same CMYK colour
    // filled at ca 0.5 on the page: the two agree.
    const std::string group = Form("0 0 0 1 k 0 0 50 50 re f 0.2 0.7 0 0 k 0 50 50 50 re f",
                                   "/Group << /S /Transparency /CS /DeviceCMYK >>");
    DAL::Document& doc =
        Open(Page("/Half gs /Fm0 Do 0 0 0 1 k 60 0 20 20 re f 0.2 0.7 0 0 k 60 60 20 20 re f",
                  "/XObject << /Fm0 10 0 R >> /ExtGState << /Half << /ca 0.5 >> >>", {{10, group}}));
    const Drawn d = DrawPage(doc);
    for (const auto& [inGroup, onPage] : {std::pair{25u, 10u}, std::pair{75u, 70u}})
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.At(25, inGroup)[i], d.At(70, onPage)[i], 2) << inGroup << " " << i;
    EXPECT_EQ(d.At(90, 90), (std::vector<int>{255, 255, 255}));
    EXPECT_LT(d.At(25, 25)[0], 250);
}

// A group of another model taller than one band of converted rows: every
// row, the rows at the band boundaries included, gives the colours that the
// same fills give on the page.
TEST_F(GroupRender, TallGroupOfAnotherModelIsConvertedBandByBand)
{
    const std::string group = Form("0 0 0 1 k 0 0 50 50 re f 0.2 0.7 0 0 k 0 50 50 50 re f",
                                   "/Group << /S /Transparency /CS /DeviceCMYK >>");
    DAL::Document& doc = Open(Page("/Fm0 Do 0 0 0 1 k 60 0 40 50 re f 0.2 0.7 0 0 k 60 50 40 50 re f",
                                   "/XObject << /Fm0 10 0 R >>", {{10, group}}));
    const unsigned height = 2 * Corvane::Varn::DAL::Rendering::kImageBandLength + 100;
    const Drawn d = DrawPage(doc, 4, height);
    unsigned differing = 0;
    for (unsigned y = 0; y < height; ++y)
        for (int i = 0; i < 3; ++i) differing += std::abs(d.At(0, y)[i] - d.At(3, y)[i]) > 2 ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    EXPECT_LT(d.At(0, 10)[0], 100);  // the black half, drawn
    EXPECT_NE(d.At(0, 10), d.At(0, height - 10));
}

// A raster with alpha that starts at zero ends premultiplied: composed over
// white it gives what drawing onto white gives, partly covered pixels
// included (anti-aliased edges, glyphs, constant alpha, forms with and
// without a group, a blend mode, a soft mask).
TEST_F(GroupRender, TransparentRasterOverWhiteMatchesWhite)
{
    const std::string edge = "0 0 1 rg 10 10 m 90 37 l 30 90 l f ";
    const std::string text = "BT /F1 23 Tf 3 40 Td (Wavy sg) Tj ET ";
    const std::string res = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
                            "/ExtGState << /Half << /ca 0.5 >> /Mul << /BM /Multiply >> /Lum << /SMask 20 0 R >> >> "
                            "/XObject << /Fm0 10 0 R >> ";
    const std::string inner = "/Resources << " + res + ">> ";
    const struct Case {
        const char* what;
        std::string content, form;
    } cases[] = {
        {"edge", edge, ""},
        {"glyphs", text, ""},
        {"edge at ca 0.5", "/Half gs " + edge, ""},
        {"form", "/Fm0 Do", Form(edge + text, inner)},
        {"group", "/Fm0 Do", Form(edge + text, inner + kGroup)},
        {"group at ca 0.5", "/Half gs /Fm0 Do", Form(edge + "/Half gs 1 0 0 rg 20 20 50 50 re f " + text, inner + kGroup)},
        {"multiply", "/Mul gs " + edge + text, ""},
        {"soft mask over a group", "/Lum gs /Fm0 Do", Form(edge + text, inner + kGroup)},
    };
    for (const Case& c : cases) {
        std::map<std::uint64_t, std::string> objects = {{20, "<< /Type /Mask /S /Luminosity /G 22 0 R >>"},
                                                        {22, Form("0.6 g 0 0 50 100 re f", kGroup)}};
        if (!c.form.empty()) objects[10] = c.form;
        DAL::Document& doc = Open(Page(c.content, res, objects));
        const Drawn white = DrawPage(doc);
        std::vector<unsigned char> clear(100 * 100 * 4, 0);
        auto page = doc.GetPage(1);
        const DAL::PageRect box = page->GetCropBox();
        R::Renderer::RenderOptions options;
        page->Render(clear.data(), 100, 100, 3, {0, 0, 0}, true, -400, box, box, DAL::PageRotation(0, true), 2,
                     &options, 0, nullptr, nullptr);
        int partial = 0, worst = 0;
        for (unsigned y = 0; y < 100; ++y)
            for (unsigned x = 0; x < 100; ++x) {
                const unsigned char* p = &clear[(std::size_t(99 - y) * 100 + x) * 4];
                partial += p[3] > 0 && p[3] < 255;
                for (int i = 0; i < 3; ++i) {
                    ASSERT_LE(p[i], p[3]) << c.what << " at " << x << "," << y;
                    worst = std::max(worst, std::abs(p[i] + 255 - p[3] - white.At(x, y)[i]));
                }
            }
        EXPECT_LE(worst, 2) << c.what;
        EXPECT_GT(partial, 50) << c.what;
    }
}

TEST_F(GroupRender, DiscInAGroupKeepsItsEdges)
{
    const std::string disc = "1 0 0 rg 90 50 m 90 72.1 72.1 90 50 90 c 27.9 90 10 72.1 10 50 c 10 27.9 27.9 10 50 10 "
                             "c 72.1 10 90 27.9 90 50 c f";
    DAL::Document& doc = Open(Page("/Fm0 Do", "/XObject << /Fm0 10 0 R >>", {{10, Form(disc, kGroup)}}));
    const Drawn d = DrawPage(doc);
    for (unsigned y = 0; y < 100; ++y)
        for (unsigned x = 0; x < 100; ++x) ASSERT_GE(d.At(x, y)[0], 250) << x << "," << y;
    EXPECT_EQ(d.At(50, 50), (std::vector<int>{255, 0, 0}));
}

}  // namespace

// Non-isolated groups composited with Multiply, each inside the one
// before: each is drawn alone and over its backdrop, yet the chain costs no
// doubling per level: it is drawn whole, within the work budget, and the
// innermost colour reaches the page as through a single such group.
TEST_F(GroupRender, NestedNonIsolatedBlendGroupsStayWithinTheBudget)
{
    const auto chain = [](int levels) {
        std::map<std::uint64_t, std::string> objects;
        for (int i = 0; i < levels; ++i) {
            const std::uint64_t n = 10 + std::uint64_t(i);
            const bool last = i == levels - 1;
            objects[n] = last ? Form("0 0 1 rg 0 0 60 60 re f", kGroup)
                              : Form("/M gs /X Do", kGroup + " /Resources << /XObject << /X " + std::to_string(n + 1) +
                                                        " 0 R >> /ExtGState << /M << /BM /Multiply >> >> >>");
        }
        return Page("1 1 0 rg 0 0 100 100 re f /M gs /X Do",
                    "/XObject << /X 10 0 R >> /ExtGState << /M << /BM /Multiply >> >>", objects);
    };
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 40;
    limits.memoryBytes = 768ull << 20;
    const struct {
        int levels;
    } cases[] = {{1}, {3}, {24}};
    for (const auto& c : cases) {
        const auto result = Tavro::Test::RunLimitedText(
            [&] {
                DAL::Document& doc = Open(chain(c.levels));
                const Drawn d = DrawPage(doc);
                std::string out;
                for (const auto& w : d.warnings.records)
                    if (w.Data1 == L"work budget") out += "budget ";
                const std::vector<int> in = d.At(30, 30), out2 = d.At(80, 80);
                for (const int v : in) out += std::to_string(v) + " ";
                for (const int v : out2) out += std::to_string(v) + " ";
                return out;
            },
            limits);
        ASSERT_TRUE(result.WithinLimits(limits)) << c.levels << ": " << result.Describe();
        // Multiply of blue over yellow: black inside, yellow outside.
        EXPECT_EQ(result.output, "0 0 0 255 255 0 ") << c.levels << " levels";
    }
}

// Groups nested as deep as drawing goes, each with a small box on a large
// raster: each holds a raster of the page's size, of which only its box
// may cost memory.
TEST_F(GroupRender, NestedSmallGroupsCostTheirBoxesOnly)
{
    std::map<std::uint64_t, std::string> objects;
    const int levels = 30;
    for (int i = 0; i < levels; ++i) {
        const std::uint64_t n = 10 + std::uint64_t(i);
        const bool last = i == levels - 1;
        const std::string dict = " /Type /XObject /Subtype /Form /BBox [0 0 4 4] " + kGroup;
        objects[n] = last ? StreamObject("0 0 1 rg 0 0 4 4 re f", dict)
                          : StreamObject("/M gs /X Do", dict + " /Resources << /XObject << /X " + std::to_string(n + 1) +
                                                            " 0 R >> /ExtGState << /M << /BM /Multiply >> >> >>");
    }
    const std::string pdf = Page("1 1 0 rg 0 0 100 100 re f /M gs /X Do",
                                 "/XObject << /X 10 0 R >> /ExtGState << /M << /BM /Multiply >> >>", objects);
    // The rasters are reserved whole (their address space is allowed for),
    // but only what is written may become resident: the 2500 x 2500 page
    // raster takes 18 MiB; a group's raster and mask written whole would
    // take 37 MiB each, far more for 30 of them.
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 60;
    limits.memoryBytes = 3ull << 30;
    Tavro::Test::Limits resident = limits;
    resident.memoryBytes = 320ull << 20;
    const auto result = Tavro::Test::RunLimitedText(
        [&] {
            DAL::Document& doc = Open(pdf);
            const Drawn d = DrawPage(doc, 2500, 2500);
            std::string out;
            for (const int v : d.At(50, 50)) out += std::to_string(v) + " ";
            for (const int v : d.At(1250, 1250)) out += std::to_string(v) + " ";
            return out;
        },
        limits);
    ASSERT_TRUE(result.WithinLimits(resident)) << result.Describe();
    // Multiply of blue over yellow inside the small box, yellow elsewhere.
    EXPECT_EQ(result.output, "0 0 0 255 255 0 ");
}

// Luminosity soft masks 300 deep, each mask's group drawing with the next
// mask: every mask cost a page of values and mask rows, whatever its box,
// and each level kept them, so that groups setting the next mask more than
// once ran for half a minute, and masks over the whole page held a page
// raster each. Each mask now costs its box, and masks nest at most eight
// deep (a deeper one is left out, as too deep content is).
TEST_F(GroupRender, NestedSoftMasksStayWithinTimeAndMemory)
{
    // Level i's mask group sets mask i + 1 uses times, each before a gray
    // fill of its box.
    const auto chain = [](int box, int uses) {
        std::map<std::uint64_t, std::string> objects;
        const int levels = 300;
        const std::string rect = "0 0 " + std::to_string(box) + " " + std::to_string(box);
        for (int i = 0; i < levels; ++i) {
            const std::uint64_t state = 10 + 2 * std::uint64_t(i), form = state + 1;
            objects[state] = "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " + std::to_string(form) +
                             " 0 R >> >>";
            const std::string dict = " /Type /XObject /Subtype /Form /BBox [" + rect +
                                     "] /Group << /S /Transparency /CS /DeviceRGB >>";
            if (i + 1 == levels) {
                objects[form] = StreamObject("0.8 g " + rect + " re f", dict);
                continue;
            }
            std::string content;
            for (int k = 0; k < uses; ++k) content += "/M gs 0.9 g " + rect + " re f ";
            objects[form] = StreamObject(content, dict + " /Resources << /ExtGState << /M " +
                                                      std::to_string(state + 2) + " 0 R >> >>");
        }
        return Page("0 0 1 rg /M gs 0 0 80 80 re f", "/ExtGState << /M 10 0 R >>", objects);
    };
    const struct {
        int box, uses;
    } cases[] = {{2, 3}, {100, 1}};
    for (const auto& c : cases) {
        Tavro::Test::Limits limits;
        limits.cpuSeconds = 20;
        limits.memoryBytes = 1ull << 30;
        Tavro::Test::Limits resident = limits;
        resident.memoryBytes = 320ull << 20;
        const auto result = Tavro::Test::RunLimitedText(
            [&] {
                DAL::Document& doc = Open(chain(c.box, c.uses));
                const Drawn d = DrawPage(doc, 2000, 2000);
                std::string out;
                for (const auto& w : d.warnings.records)
                    if (w.Data1 == L"work budget") out += "budget ";
                // Outside the fill: white; inside it and the masks' boxes,
                // blue through the mask.
                for (const int v : d.At(1800, 1800)) out += std::to_string(v) + " ";
                const std::vector<int> in = d.At(20, 20);
                out += in == std::vector<int>{255, 255, 255} ? "not drawn" : "drawn";
                return out;
            },
            limits);
        ASSERT_TRUE(result.WithinLimits(resident)) << c.box << " " << c.uses << ": " << result.Describe();
        EXPECT_EQ(result.output, "255 255 255 drawn") << c.box << " " << c.uses;
    }
}
