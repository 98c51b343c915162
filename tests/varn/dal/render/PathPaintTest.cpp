// Path painting onto small targets: dashes read along a rendered line,
// clip paths, bounded geometry, the minimum stroke width, constant alpha on
// targets with and without alpha, wide targets, round caps and the miter
// limit, and clip polygons.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/TestUtil.h"
#include "varn/dal/render/Raster.h"
#include "varn/dal/render/RasterObjects.h"
#include "varn/dal/render/RenderTestUtil.h"

namespace {

namespace Rendering = Corvane::Varn::DAL::Rendering;
namespace AGG = Corvane::Varn::AGG;
using Rendering::Renderer;
using Rendering::Test::Target;

Renderer::RenderOptions NoMinimum()
{
    Renderer::RenderOptions o;
    o.minimumLineWidth = false;
    return o;
}

// The gray row y of a target read as characters: '#' fully inked (<= 8),
// '+' mostly inked (< 128), '.' untouched (>= 247), anything else '~'.
std::string Row(const Target& t, unsigned y, unsigned n)
{
    std::string s;
    for (unsigned x = 0; x < n; ++x) {
        const int v = t.At(x, y);
        s += v <= 8 ? '#' : v < 128 ? '+' : v >= 247 ? '.' : '~';
    }
    return s;
}

bool Matches(const std::string& got, const std::string& pattern)
{
    if (got.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != got[i]) return false;
    return true;
}

TEST(PathPainting, DashArraysAlongALine)
{
    struct Case {
        const char* name;
        std::vector<double> dashes;
        double phase;
        int cap;
        double length;
        std::string expected;
        double from = 0;  // where the line starts
    } cases[] = {
        {"[3]", {3}, 0, 0, 24, "###...###...###...###..."},
        {"odd array repeats whole", {2, 1, 3}, 0, 0, 24, "##.###..#...##.###..#..."},
        {"[0 4] dots", {0, 4}, 0, 1, 24, "+..++..++..++..++..++..."},
        {"[0 0] nothing", {0, 0}, 0, 0, 24, "........................"},
        {"negative phase", {3}, -1, 0, 24, "##...###...###...###...#"},
        {"0.01 px period undashed", {0.005, 0.005}, 0, 0, 24, "########################"},
        {"over a million dashes undashed", {1, 1}, 0, 0, 1e9, "########################"},
        {"the pattern runs on where it is not drawn", {3}, 0, 0, 24, "..###...###...###...###.", -1000},
        {"and with a phase", {2, 1, 3}, 5, 0, 24, "..#...##.###..#...##.###", -1201},
        {"17 pairs all kept",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1},
         0, 0, 40, "#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.###.#.#.........."},
    };
    for (const Case& c : cases) {
        Target t(64, 8, 20, false);
        auto& gs = t.State();
        gs.strokeColor = {0};
        gs.lineWidth = 2;
        gs.lineCap = c.cap;
        gs.dashArray = c.dashes;
        gs.dashPhase = c.phase;
        t.Path().move_to(c.from, 4);
        t.Path().line_to(c.length, 4);
        t.R().StrokePath(NoMinimum());
        const std::string got = Row(t, 3, unsigned(c.expected.size()));
        EXPECT_TRUE(Matches(got, c.expected)) << c.name << ": got " << got;
    }
}

TEST(PathPainting, ClipPaths)
{
    // Two disjoint clips leave nothing to paint; the flag stays set.
    {
        Target t(16, 16, 20, false);
        agg::path_storage a, b;
        a.move_to(0, 0), a.line_to(4, 0), a.line_to(4, 4), a.line_to(0, 4), a.close_polygon();
        b.move_to(8, 8), b.line_to(12, 8), b.line_to(12, 12), b.line_to(8, 12), b.close_polygon();
        t.R().IntersectClip(a, false);
        t.R().IntersectClip(b, false);
        EXPECT_TRUE(t.State().clipActive);
        t.State().fillColor = {0};
        t.State().strokeColor = {0};
        t.Rect(-1, -1, 17, 17);
        t.R().FillPath({}, true);
        t.R().StrokePath({});
        for (unsigned y = 0; y < 16; ++y) EXPECT_EQ(Row(t, y, 16), std::string(16, '.')) << y;
    }
    // An even-odd clip of nested squares keeps the ring only.
    {
        Target t(16, 16, 20, false);
        agg::path_storage ring;
        ring.move_to(2, 2), ring.line_to(14, 2), ring.line_to(14, 14), ring.line_to(2, 14), ring.close_polygon();
        ring.move_to(6, 6), ring.line_to(10, 6), ring.line_to(10, 10), ring.line_to(6, 10), ring.close_polygon();
        t.R().IntersectClip(ring, true);
        t.State().fillColor = {0};
        t.Rect(0, 0, 16, 16);
        t.R().FillPath({}, true);
        EXPECT_EQ(Row(t, 1, 16), "................");
        EXPECT_EQ(Row(t, 4, 16), "..############..");
        EXPECT_EQ(Row(t, 8, 16), "..####....####..");
    }
    // A clip path with a vertex that is not a number clips everything away.
    {
        Target t(16, 16, 20, false);
        agg::path_storage bad;
        bad.move_to(0, 0), bad.line_to(std::numeric_limits<double>::quiet_NaN(), 0), bad.line_to(16, 16);
        bad.close_polygon();
        t.R().IntersectClip(bad, false);
        t.State().fillColor = {0};
        t.Rect(0, 0, 16, 16);
        t.R().FillPath({}, true);
        for (unsigned y = 0; y < 16; ++y) EXPECT_EQ(Row(t, y, 16), std::string(16, '.')) << y;
    }
    // A stroke is clipped like a fill.
    {
        Target t(16, 16, 20, false);
        agg::path_storage left;
        left.move_to(0, 0), left.line_to(8, 0), left.line_to(8, 16), left.line_to(0, 16), left.close_polygon();
        t.R().IntersectClip(left, false);
        t.State().strokeColor = {0};
        t.State().lineWidth = 4;
        t.Path().move_to(0, 8), t.Path().line_to(16, 8);
        t.R().StrokePath(NoMinimum());
        EXPECT_EQ(Row(t, 7, 16), "########........");
    }
    // An even-odd fill of the same squares has the hole, a non-zero one not.
    for (bool nonZero : {false, true}) {
        Target t(16, 16, 20, false);
        t.State().fillColor = {0};
        t.Rect(2, 2, 14, 14);
        t.Rect(6, 6, 10, 10);
        t.R().FillPath({}, nonZero);
        EXPECT_EQ(Row(t, 8, 16), nonZero ? "..############.." : "..####....####..") << nonZero;
    }
}

// Clips t to the rectangle x0, y0, x1, y1.
void ClipTo(Target& t, double x0, double y0, double x1, double y1)
{
    agg::path_storage clip;
    clip.move_to(x0, y0), clip.line_to(x1, y0), clip.line_to(x1, y1), clip.line_to(x0, y1), clip.close_polygon();
    t.R().IntersectClip(clip, false);
}

// Rectangular clips meet as rectangles (the rasterisers' clip box), and
// polygon clips through their coverage: a paint over the whole target,
// filled or stroked, under nested clips with fractional edges gives the
// pixels of the clips' intersection filled without a clip, either way (the
// polygon given with one extra point on an edge); a saved state keeps its
// clip when the current one narrows.
TEST(PathPainting, ClipsMeetAsTheirIntersection)
{
    const auto clip = [](Target& t, const std::array<double, 4>& r, bool general) {
        agg::path_storage p;
        p.move_to(r[0], r[1]);
        if (general) p.line_to((r[0] + r[2]) / 2, r[1]);
        p.line_to(r[2], r[1]), p.line_to(r[2], r[3]), p.line_to(r[0], r[3]), p.close_polygon();
        t.R().IntersectClip(p, false);
    };
    struct Case {
        const char* name;
        std::vector<std::array<double, 4>> clips;
        std::array<double, 4> meet;  // x0 > x1: nothing
    } cases[] = {
        {"whole pixels", {{2, 2, 20, 12}}, {2, 2, 20, 12}},
        {"nested, fractional edges", {{1.25, 0.5, 21.75, 13.3}, {3.6, 2.1, 30, 30}}, {3.6, 2.1, 21.75, 13.3}},
        {"turned corners", {{21.75, 13.3, 1.25, 0.5}}, {1.25, 0.5, 21.75, 13.3}},
        {"disjoint", {{1, 1, 5, 5}, {8, 8, 12, 12}}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Upright rectangles clip whole pixels, their edges taken outwards;
        // other outlines clip where they run.
        Target wants[2] = {Target(24, 16, 20, false), Target(24, 16, 20, false)};
        for (int general = 0; general < 2; ++general) {
            Target& want = wants[general];
            want.State().fillColor = {0};
            if (c.meet[0] < c.meet[2]) {
                if (general) want.Rect(c.meet[0], c.meet[1], c.meet[2], c.meet[3]);
                else want.Rect(std::floor(c.meet[0]), std::floor(c.meet[1]), std::ceil(c.meet[2]), std::ceil(c.meet[3]));
                want.R().FillPath(NoMinimum(), true);
            }
        }
        for (bool general : {false, true})
            for (bool stroke : {false, true}) {
                const Target& want = wants[general ? 1 : 0];
                Target t(24, 16, 20, false);
                for (const auto& r : c.clips) clip(t, r, general);
                EXPECT_EQ(t.State().clipIsRect, !general) << c.name;
                t.State().fillColor = {0};
                t.State().strokeColor = {0};
                t.State().lineWidth = 40;
                if (stroke) {
                    t.Path().move_to(-5, 8), t.Path().line_to(30, 8);
                    t.R().StrokePath(NoMinimum());
                } else {
                    t.Rect(-5, -5, 40, 40);
                    t.R().FillPath(NoMinimum(), true);
                }
                int worst = 0;
                for (unsigned y = 0; y < 16; ++y)
                    for (unsigned x = 0; x < 24; ++x) worst = std::max(worst, std::abs(t.At(x, y) - want.At(x, y)));
                EXPECT_LE(worst, 2) << c.name << (general ? " polygon" : " rectangle") << (stroke ? " stroke" : " fill");
            }
    }
    // The saved state's clip is not narrowed with the current one's.
    Target t(16, 16, 20, false);
    ClipTo(t, 0, 0, 12, 16);
    const Renderer::GraphicsState saved = t.State();
    ClipTo(t, 0, 0, 4, 16);
    t.State() = saved;
    t.State().fillColor = {0};
    t.Rect(0, 0, 16, 16);
    t.R().FillPath({}, true);
    EXPECT_EQ(Row(t, 8, 16), "############....");
}

// A closed outline of the points.
agg::path_storage Outline(const std::vector<std::array<double, 2>>& points)
{
    agg::path_storage p;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0) p.move_to(points[i][0], points[i][1]);
        else p.line_to(points[i][0], points[i][1]);
    }
    p.close_polygon();
    return p;
}

std::vector<std::array<double, 2>> Disc(double cx, double cy, double r, int corners)
{
    std::vector<std::array<double, 2>> v;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / corners;
        v.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return v;
}

// The clip's shortcuts paint what polygon clipping paints: a convex outline
// around the clip (its box, or else its every vertex) leaves it as it is, one simple outline inside a rectangle
// clip is taken as it is, and outlines that cross or touch themselves, run
// back over an edge or have very many corners are clipped as polygons. Each
// chain of clips is drawn on its own and under a first clip (an L-shape
// around the whole target, which no shortcut applies to) and must paint the
// same; the even-odd star keeps its hole.
TEST(PathPainting, ClipShortcutsPaintAsPolygonClipping)
{
    using Points = std::vector<std::array<double, 2>>;
    struct Clip {
        Points points;
        bool evenOdd;
    };
    const Points star = {{16, 2}, {24.2, 27.3}, {2.7, 11.7}, {29.3, 11.7}, {7.8, 27.3}};
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        int centre;  // the centre pixel: 0 painted, 1 not, -1 not looked at
    } cases[] = {
        {"triangle", {{{{3, 3}, {29, 5}, {14, 28.5}}, false}}, 0},
        {"disc of 64 corners", {{Disc(16, 16, 12.3, 64), false}}, 0},
        {"concave arrow", {{{{2, 14}, {18, 2}, {18, 9}, {30, 9}, {30, 19}, {18, 19}, {18, 28}}, true}}, 0},
        {"star, even-odd", {{star, true}}, 1},
        {"star, nonzero", {{star, false}}, 0},
        {"corners touching", {{{{16, 16}, {4, 4}, {4, 28}, {16, 16}, {28, 4}, {28, 28}}, false}}, -1},
        {"edge run back over", {{{{4, 4}, {28, 4}, {28, 28}, {16, 28}, {16, 10}, {16, 28}, {4, 28}}, false}}, 0},
        {"disc of 400 corners", {{Disc(16, 16, 13.1, 400), true}}, 0},
        {"rectangle, then a disc inside", {{{{4.5, 4.5}, {27.5, 4.5}, {27.5, 27.5}, {4.5, 27.5}}, false},
                                           {Disc(16, 16, 9.7, 48), false}}, 0},
        {"rectangle, then a disc across its edge", {{{{4.5, 4.5}, {20.5, 4.5}, {20.5, 27.5}, {4.5, 27.5}}, false},
                                                    {Disc(16, 16, 9.7, 48), false}}, 0},
        {"disc, then a turned square around it", {{Disc(16, 16, 9.7, 48), false},
                                                   {{{16, -8}, {40, 16}, {16, 40}, {-8, 16}}, false}}, 0},
        {"disc, then a turned square around it but not its box", {{Disc(16, 16, 9.7, 48), false},
                                                                   {{{16, 0}, {32, 16}, {16, 32}, {0, 16}}, false}}, 0},
        {"disc, then a turned square cutting it", {{Disc(16, 16, 9.7, 48), false},
                                                    {{{16, 4}, {28, 16}, {16, 28}, {4, 16}}, false}}, 0},
        {"triangle, then the target again", {{{{3, 3}, {29, 5}, {14, 28.5}}, false},
                                             {{{0, 0}, {32, 0}, {32, 32}, {0, 32}}, false}}, 0},
    };
    const Points around = {{-10, -10}, {60, -10}, {60, 30}, {40, 30}, {40, 60}, {-10, 60}};
    for (const Case& c : cases) {
        std::vector<int> pixels[2];
        for (int forced = 0; forced < 2; ++forced) {
            Target t(32, 32, 20, false);
            if (forced) t.R().IntersectClip(Outline(around), false);
            for (const Clip& clip : c.clips) t.R().IntersectClip(Outline(clip.points), clip.evenOdd);
            t.State().fillColor = {0};
            t.Rect(-5, -5, 40, 40);
            t.R().FillPath(NoMinimum(), true);
            for (unsigned y = 0; y < 32; ++y)
                for (unsigned x = 0; x < 32; ++x) pixels[forced].push_back(t.At(x, y));
            if (c.centre >= 0) {
                EXPECT_EQ(t.At(16, 15) > 128, c.centre == 1) << c.name << " forced " << forced;
            }
        }
        int worst = 0, inked = 0;
        for (std::size_t i = 0; i < pixels[0].size(); ++i) {
            worst = std::max(worst, std::abs(pixels[0][i] - pixels[1][i]));
            inked += pixels[0][i] < 128;
        }
        EXPECT_LE(worst, 1) << c.name;
        EXPECT_GT(inked, 20) << c.name;
    }
}

// The clip's coverage is swept only over the rows the painted shape meets,
// with the scanlines and covers of AGG's own intersection of two shapes:
// small and large shapes, shapes above, below and beside the clip, and
// shapes and clips with empty rows between their parts.
TEST(PathPainting, ClipIntersectionSweepsLikeAgg)
{
    using Points = std::vector<std::array<double, 2>>;
    const Points big = Disc(32, 32, 29.5, 40), small = Disc(40.3, 21.7, 4.2, 12);
    const Points top = {{3, 50}, {60, 52.5}, {30, 63}}, bottom = {{5.5, 1}, {58, 3}, {31, 14.5}};
    const Points left = {{1, 1}, {9.5, 1}, {9.5, 63}, {1, 63}};
    struct Case {
        const char* name;
        std::vector<Points> shape, clip;
    } cases[] = {
        {"small shape in a large clip", {small}, {big}},
        {"large shape in a small clip", {big}, {small}},
        {"shape above and below the clip", {top, bottom}, {small}},
        {"clip above and below the shape", {small, left}, {top, bottom}},
        {"disjoint", {top}, {bottom}},
        {"the same outline", {big}, {big}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out[2];
        for (int ours = 0; ours < 2; ++ours) {
            out[ours].assign(64 * 64, 255);
            AGG::row_accessor<unsigned char> rows(out[ours].data(), 64, 64, 64);
            AGG::pixfmt_gray pixf(rows);
            agg::renderer_base<AGG::pixfmt_gray> base(pixf);
            agg::renderer_scanline_aa_solid<agg::renderer_base<AGG::pixfmt_gray>> solid(base);
            solid.color(AGG::gray8(0.0, 1.0));
            Rendering::Rasterizer shape, clip;
            for (Rendering::Rasterizer* r : {&shape, &clip}) r->clip_box(0, 0, 64, 64);
            for (const Points& p : c.shape) {
                agg::path_storage o = Outline(p);
                shape.add_path(o);
            }
            for (const Points& p : c.clip) {
                agg::path_storage o = Outline(p);
                clip.add_path(o);
            }
            AGG::scanline_u8 sl, sl1, sl2;
            if (ours) AGG::sbool_intersect_shapes_aa(shape, clip, sl1, sl2, sl, solid);
            else agg::sbool_intersect_shapes_aa(shape, clip, sl1, sl2, sl, solid);
        }
        EXPECT_EQ(out[1], out[0]) << c.name;
    }
}

// Many dashes under a clip: the same pixels as without it where the clip
// covers the target, and a path that runs back over itself hundreds of times
// (every dash lying over others) within a small budget. (A fuzzed script:
// the clipper, given all the dashes at once, stepped through every crossing
// of two of them.)
TEST(PathPainting, ManyDashesUnderAClip)
{
    struct Case {
        const char* name;
        int runs;  // times the path goes over its segment and back
        double angle;  // of the segment, in degrees
    } cases[] = {{"one pass, 150 dashes", 0, 0}, {"one pass, sloped", 0, 30}, {"over itself 16 times", 8, 10}};
    const auto draw = [](const Case& c, bool clipped) {
        Target t(64, 64, 20, false);
        if (clipped) ClipTo(t, -1, -1, 65, 65);
        auto& gs = t.State();
        gs.strokeColor = {0};
        gs.lineWidth = 1.5;
        gs.dashArray = {0.2, 0.2};
        const double a = c.angle * 3.14159265358979 / 180, dx = 60 * std::cos(a), dy = 60 * std::sin(a);
        t.Path().move_to(2, 20);
        for (int i = 0; i <= c.runs; ++i) {
            t.Path().line_to(2 + dx, 20 + dy);
            if (i < c.runs) t.Path().line_to(2, 20);
        }
        t.R().StrokePath(NoMinimum());
        std::vector<int> pixels;
        for (unsigned y = 0; y < 64; ++y)
            for (unsigned x = 0; x < 64; ++x) pixels.push_back(t.At(x, y));
        return pixels;
    };
    for (const Case& c : cases) {
        const std::vector<int> open = draw(c, false), clipped = draw(c, true);
        int inked = 0, most = 0;
        for (std::size_t i = 0; i < open.size(); ++i) {
            inked += open[i] < 247;
            most = std::max(most, std::abs(open[i] - clipped[i]));
        }
        EXPECT_GT(inked, 40) << c.name;
        EXPECT_LE(most, 8) << c.name;  // edges rounded to the clipper's grid
    }
    // 512 runs over one segment: some 55,000 stacked dashes.
    const auto child = Tavro::Test::RunLimited(
        [&] {
            Target t(64, 64, 20, false);
            ClipTo(t, 1, 1, 63, 63);
            t.State().strokeColor = {0};
            t.State().lineWidth = 2;
            t.State().dashArray = {0.3, 0.3};
            t.Path().move_to(0, 32);
            for (int i = 0; i < 512; ++i) t.Path().line_to(i % 2 == 0 ? 64 : 0, 32);
            t.R().StrokePath(NoMinimum());
            return t.At(32, 32) < 128 && t.At(32, 10) >= 247 ? 0 : 2;
        },
        {256ull << 20, 1});
    EXPECT_TRUE(child.Succeeded()) << child.Describe();
}

TEST(PathPainting, BoundedGeometry)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        bool clipped;
    } cases[] = {
        {"a square at 1e12", 1e12, 1e12, 1e12 + 10, 1e12 + 10, false},
        {"a square at 1e12, clipped", 1e12, 1e12, 1e12 + 10, 1e12 + 10, true},
        {"a square at -1e300", -1e300, -1e300, -1e300 / 2, -1e300 / 2, false},
        {"a NaN vertex", 0, 0, nan, 16, false},
        {"a NaN vertex, clipped", 0, 0, nan, 16, true},
        {"an infinite vertex", 0, 0, std::numeric_limits<double>::infinity(), 16, false},
    };
    for (const Case& c : cases) {
        Target t(16, 16, 20, false);
        if (c.clipped) {
            agg::path_storage clip;
            clip.move_to(1, 1), clip.line_to(15, 1), clip.line_to(15, 15), clip.line_to(1, 15), clip.close_polygon();
            t.R().IntersectClip(clip, false);
        }
        t.State().fillColor = {0};
        t.State().strokeColor = {0};
        t.State().lineWidth = 3;
        t.State().lineJoin = 1;
        t.State().dashArray = {1, 1};
        t.Rect(c.x1, c.y1, c.x2, c.y2);
        t.R().FillPath({}, true);
        t.R().StrokePath({});
        t.R().StrokeAndFillPath({}, false);
        for (unsigned y = 0; y < 16; ++y) EXPECT_EQ(Row(t, y, 16), std::string(16, '.')) << c.name << " row " << y;
    }
    // A CTM that is not finite paints nothing either.
    Target t(16, 16, 20, false);
    t.State().fillColor = {0};
    t.State().ctm = agg::trans_affine(nan, 0, 0, 1, 0, 0);
    t.Rect(2, 2, 10, 10);
    t.R().FillPath({}, true);
    EXPECT_EQ(Row(t, 5, 16), std::string(16, '.'));
}

TEST(PathPainting, MinimumStrokeWidthTable)
{
    struct Case {
        double w, sx, sy, expected;
    } cases[] = {
        {0.1, 0.2, 1, 0.6}, {0.1, 0.5, 0.5, 1.2}, {0.1, 1, 1, 0.6},  {0.1, 2, 2, 0.34},
        {0.1, 3, 3, 0.24},  {0.1, 9, 9, 0.1},     {2, 1, 1, 2},      {0.1, 10, 10, 0.1},
        {0.1, 0.1, 5, 0.6}, {0.0, 1.5, 4, 0.47},  {0.1, 0.35, 1, 0.9},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Rendering::MinimumStrokeWidth(c.w, c.sx, c.sy), c.expected, 1e-9)
            << c.w << " " << c.sx << " " << c.sy;
}

// The ink of column x summed over the rows, in pixels of full coverage.
double ColumnInk(const Target& t, unsigned x)
{
    double sum = 0;
    for (unsigned y = 0; y < t.height; ++y) sum += 255 - t.At(x, y);
    return sum / 255.0;
}

// A stroke widened to the minimum width (0.6 px at scale 1) keeps about its
// own ink, never less than 0.2 px of it: a 0.05 px rule is faint, as other
// readers draw it, yet still as wide as the minimum. The line lies at
// y = 16.2, so that a 0.6 px stroke reaches row 15 and a 0.3 px one does not.
TEST(PathPainting, StrokeWidths)
{
    struct Case {
        const char* name;
        double width;
        double scale;
        bool minimum;
        double ink;      // of the column, in pixels of full coverage
        double row15;    // the part of it in row 15
    } cases[] = {
        {"0.05 px with the minimum: the faintest", 0.05, 1, true, 0.2, 0.2 / 6},
        {"0.1 px with the minimum", 0.1, 1, true, 0.2, 0.2 / 6},
        {"0.3 px with the minimum: its own ink, 0.6 px wide", 0.3, 1, true, 0.3, 0.05},
        {"0.3 px without", 0.3, 1, false, 0.3, 0},
        {"0.1 px without", 0.1, 1, false, 0.1, 0},
        {"0.6 px, the minimum itself", 0.6, 1, true, 0.6, 0.1},
        {"0.01 units at scale 10 with the minimum", 0.01, 10, true, 0.2, 0.2 / 6},
        {"hairline at scale 10", 0, 10, false, 1.0, -1},
        {"hairline with the minimum", 0, 1, true, 1.0, -1},
        {"3 units at scale 2", 3, 2, true, 6.0, 1.0},
    };
    for (const Case& c : cases) {
        Target t(32, 32, 20, false);
        t.State().strokeColor = {0};
        t.State().lineWidth = c.width;
        t.State().ctm = agg::trans_affine_scaling(c.scale);
        t.Path().move_to(2 / c.scale, 16.2 / c.scale);
        t.Path().line_to(30 / c.scale, 16.2 / c.scale);
        Renderer::RenderOptions o;
        o.minimumLineWidth = c.minimum;
        t.R().StrokePath(o);
        EXPECT_NEAR(ColumnInk(t, 16), c.ink, 0.03) << c.name;
        if (c.row15 >= 0) EXPECT_NEAR((255 - t.At(16, 15)) / 255.0, c.row15, 0.012) << c.name;
    }
}

TEST(PathPainting, ConstantAlphaOnEveryTarget)
{
    struct Case {
        const char* name;
        bool alpha;
        bool stroke;
        std::vector<int> expected;
    } cases[] = {
        {"fill, RGB", false, false, {255, 127, 127}},
        {"stroke, RGB", false, true, {255, 127, 127}},
        {"fill, RGBA", true, false, {127, 0, 0, 128}},
        {"stroke, RGBA", true, true, {127, 0, 0, 128}},
    };
    for (const Case& c : cases) {
        Target t(16, 16, 30, c.alpha);
        if (c.alpha) std::fill(t.bytes.begin(), t.bytes.end(), 0);
        auto& gs = t.State();
        gs.fillColor = gs.strokeColor = {1, 0, 0};
        gs.fillAlpha = gs.strokeAlpha = 0.5;
        gs.lineWidth = 8;
        if (c.stroke) {
            t.Path().move_to(0, 8);
            t.Path().line_to(16, 8);
            t.R().StrokePath({});
        } else {
            t.Rect(2, 2, 14, 14);
            t.R().FillPath({}, true);
        }
        const std::vector<int> got = t.Pixel(8, 8);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 2) << c.name << " " << i;
    }
}

TEST(PathPainting, FillAndStroke)
{
    // Even-odd: the fill has its hole, the stroke none at its crossing.
    Target t(64, 64, 20, false);
    auto& gs = t.State();
    gs.fillColor = {0};
    gs.strokeColor = {0.5};
    gs.lineWidth = 4;
    t.Rect(4, 4, 28, 28);
    t.Rect(12, 12, 20, 20);
    auto& p = t.Path();
    p.move_to(34, 34), p.line_to(60, 60), p.line_to(60, 34), p.line_to(34, 60), p.close_polygon();
    t.R().StrokeAndFillPath({}, false);
    EXPECT_EQ(t.At(16, 16), 255);  // the hole
    EXPECT_EQ(t.At(8, 8), 0);      // the ring
    EXPECT_NEAR(t.At(47, 47), 128, 1);  // the strokes' crossing, full coverage

    // The scratch rasteriser keeps to the render area.
    Target u(16, 16, 20, false);
    u.R().SetRenderArea(0, 0, 8, 8);
    u.State().fillColor = {0};
    u.State().strokeColor = {0};
    u.Rect(-4, -4, 20, 20);
    u.R().StrokeAndFillPath({}, true);
    EXPECT_EQ(Row(u, 3, 16), "########........");
    EXPECT_EQ(Row(u, 12, 16), "................");
}

TEST(PathPainting, WideTarget)
{
    Target t(40000, 4, 30, false);
    t.State().fillColor = {0, 0, 0};
    t.Rect(32000, 0, 40000, 4);
    t.R().FillPath({}, true);
    for (unsigned y = 0; y < 4; ++y) {
        unsigned painted = 0, first = 40000;
        for (unsigned x = 0; x < 40000; ++x) {
            if (t.At(x, y) == 0 && t.At(x, y, 1) == 0 && t.At(x, y, 2) == 0) {
                ++painted;
                if (first == 40000) first = x;
            } else {
                EXPECT_EQ(t.Pixel(x, y), (std::vector<int>{255, 255, 255})) << x;
            }
        }
        EXPECT_EQ(painted, 8000u) << y;
        EXPECT_EQ(first, 32000u) << y;
    }
}

TEST(PathPainting, RoundCapUnderScale100)
{
    // A cap of radius 10 px, stroked in user space at scale 100: every
    // pixel left of the cap's centre is inked when its centre lies inside
    // the circle by 0.5 px, and not when outside by 0.5 px.
    Target t(64, 64, 20, false);
    auto& gs = t.State();
    gs.ctm = agg::trans_affine_scaling(100);
    gs.strokeColor = {0};
    gs.lineWidth = 0.2;
    gs.lineCap = 1;
    t.Path().move_to(0.3, 0.32);
    t.Path().line_to(0.4, 0.32);
    t.R().StrokePath(NoMinimum());
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 30; ++x) {
            const double d = std::hypot(x + 0.5 - 30.0, y + 0.5 - 32.0);
            if (d < 9.5) {
                EXPECT_LT(t.At(x, y), 128) << x << "," << y;
            } else if (d > 10.5) {
                EXPECT_GE(t.At(x, y), 128) << x << "," << y;
            }
        }
}

TEST(PathPainting, MiterLimitCutsSharpTurns)
{
    // A stroke 2 px wide that turns back at x = 40 by 7.6 degrees: its
    // miter would reach 15 widths out, to x = 55. Under a limit of 10 the
    // join is a bevel and nothing lies beyond x = 42; under 20 the miter
    // is drawn.
    const struct {
        double limit;
        bool spike;
    } cases[] = {{10, false}, {20, true}};
    for (const auto& c : cases) {
        Target t(64, 64, 20, false);
        auto& gs = t.State();
        gs.strokeColor = {0};
        gs.lineWidth = 2;
        gs.lineJoin = 0;
        gs.miterLimit = c.limit;
        t.Path().move_to(10, 30);
        t.Path().line_to(40, 32);
        t.Path().line_to(10, 34);
        t.R().StrokePath(NoMinimum());
        bool beyond = false;
        for (unsigned y = 26; y < 38; ++y)
            for (unsigned x = 43; x < 64; ++x) beyond = beyond || t.At(x, y) < 247;
        EXPECT_EQ(beyond, c.spike) << "limit " << c.limit;
        if (c.spike) {
            EXPECT_LT(t.At(50, 32), 200) << "the miter's inside";
        }
    }
}

}  // namespace

namespace {

ClipperLib::Path ClipSquare(ClipperLib::cInt x0, ClipperLib::cInt y0, ClipperLib::cInt x1, ClipperLib::cInt y1,
                        bool reversed = false)
{
    ClipperLib::Path p{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (reversed) std::reverse(p.begin(), p.end());
    return p;
}

double ClipArea(const ClipperLib::Paths& paths)
{
    double a = 0;
    for (const ClipperLib::Path& p : paths) a += ClipperLib::Area(p);
    return a;
}

}  // namespace

TEST(ClipPolygons, PolygonsFarFromTheOtherSideChangeNoIntersection)
{
    // Each case against the clipper given every polygon: the same region
    // (same area, nothing in one result outside the other).
    const struct {
        const char* what;
        ClipperLib::Paths subject, clip;
    } cases[] = {
        {"far square beside a near one", {ClipSquare(100, 100, 200, 200)},
         {ClipSquare(1000, 1000, 1100, 1100), ClipSquare(150, 150, 250, 250)}},
        {"hole round the subject inside a ring", {ClipSquare(100, 100, 200, 200)},
         {ClipSquare(0, 0, 1000, 1000), ClipSquare(50, 50, 300, 300, true), ClipSquare(2000, 0, 2100, 100)}},
        {"ring wholly round the subject", {ClipSquare(100, 100, 200, 200)},
         {ClipSquare(0, 0, 1000, 1000), ClipSquare(900, 900, 950, 950, true)}},
        {"touching at an edge only", {ClipSquare(100, 100, 200, 200)},
         {ClipSquare(200, 120, 300, 180), ClipSquare(-500, -500, -400, -400)}},
        {"overlapping clip squares", {ClipSquare(100, 100, 200, 200)},
         {ClipSquare(120, 120, 180, 180), ClipSquare(140, 140, 260, 260), ClipSquare(5000, 5000, 5001, 5001)}},
        {"subject polygons far from the clip", {ClipSquare(100, 100, 200, 200), ClipSquare(3000, 3000, 3100, 3100)},
         {ClipSquare(150, 0, 170, 400)}},
        {"nothing near", {ClipSquare(100, 100, 200, 200)}, {ClipSquare(300, 300, 400, 400)}},
    };
    for (const auto& c : cases)
        for (bool nonZero : {true, false}) {
            ClipperLib::Paths got, want, difference;
            Rendering::IntersectPolygons(c.subject, nonZero, c.clip, nonZero, got);
            const ClipperLib::PolyFillType rule = nonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
            ClipperLib::Clipper all;
            all.AddPaths(c.subject, ClipperLib::ptSubject, true);
            all.AddPaths(c.clip, ClipperLib::ptClip, true);
            all.Execute(ClipperLib::ctIntersection, want, rule, rule);
            EXPECT_DOUBLE_EQ(ClipArea(got), ClipArea(want)) << c.what << (nonZero ? " nonzero" : " even-odd");
            ClipperLib::Clipper x;
            x.AddPaths(got, ClipperLib::ptSubject, true);
            x.AddPaths(want, ClipperLib::ptClip, true);
            x.Execute(ClipperLib::ctXor, difference, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            EXPECT_EQ(ClipArea(difference), 0.0) << c.what << (nonZero ? " nonzero" : " even-odd");
        }
}
