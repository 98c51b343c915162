// Glyph outlines through the engine, the cache and the rasteriser against
// FreeType's own renderer, the cache's identity and eviction, and glyph
// bitmaps drawn onto the target.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include "bast/Strings.h"
#include "varn/dal/helpers/FreeType.h"
#include "varn/dal/render/GlyphEngine.h"
#include "varn/dal/render/RenderTestUtil.h"

namespace {

namespace FT = Corvane::Varn::FreeType;
namespace Rendering = Corvane::Varn::DAL::Rendering;
using Rendering::Renderer;
using Rendering::Test::Target;

const char* const kTrueType = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kTrueTypeBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
const char* const kType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kCff = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

#define REQUIRE_FONT(path)                                                      \
    do {                                                                        \
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "no font " << path; \
    } while (0)

std::shared_ptr<FT::Library> Lib()
{
    static auto lib = std::make_shared<FT::Library>();
    return lib;
}

std::shared_ptr<FT::Face> OpenFace(const char* path)
{
    return std::make_shared<FT::Face>(Lib(), Corvane::Bast::StrToWStr(path));
}

// FreeType's own rendering of a glyph, unhinted, at the 26.6 size.
struct Reference {
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<unsigned char> coverage;
    double advance = 0;  // px
    int At(int c, int r) const
    {
        return c < 0 || r < 0 || c >= width || r >= rows ? 0 : coverage[std::size_t(r) * width + c];
    }
};

Reference RenderWithFreeType(const char* path, unsigned glyph, int size26)
{
    Reference out;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(Lib()->Handle(), path, 0, &face), 0);
    if (face == nullptr) return out;
    EXPECT_EQ(FT_Set_Char_Size(face, 0, size26, 72, 72), 0);
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    out.advance = double(face->glyph->linearHoriAdvance) / 65536.0;
    EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.width = int(b.width);
    out.rows = int(b.rows);
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.width; ++c) out.coverage.push_back(b.buffer[r * b.pitch + c]);
    FT_Done_Face(face);
    return out;
}

// The coverage of glyph-space pixel (gx, gy) (y up) from a rendering at k
// times the size, averaged over its k x k cells.
int Downsampled(const Reference& big, int k, int gx, int gy)
{
    int sum = 0;
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) sum += big.At(k * gx + i - big.left, big.top - 1 - (k * gy + j));
    return (sum + k * k / 2) / (k * k);
}

struct Box {
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -(1 << 30), y2 = -(1 << 30);
    void Add(int x, int y)
    {
        x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    }
};

TEST(GlyphOutlines, MatchFreeTypeRendering)
{
    const char* fonts[] = {kTrueType, kType1, kCff};
    const double sizes[] = {7.3, 10.5, 33};
    // FreeType's renderer flattens curves to about 1/8 px (cubic ones more
    // coarsely than quadratic ones), so at the same size only straight-edged
    // glyphs agree within 8 per pixel; every glyph agrees within 8 with
    // FreeType's rendering at 8 times the size averaged down, which is
    // exact to about 1/64 px.
    struct Char {
        char32_t code;
        bool straight;
    };
    const Char chars[] = {{U'M', true}, {U'E', true}, {U'l', true}, {U'a', false}, {U'g', false}, {U'&', false}, {U'o', false}};
    int checked = 0;
    for (const char* path : fonts) {
        if (!std::filesystem::exists(path)) continue;
        auto face = OpenFace(path);
        for (double size : sizes)
            for (const Char& ch : chars) {
                const unsigned gid = face->GetCharIndex(ch.code);
                ASSERT_NE(gid, 0u) << path;
                const int size26 = int(std::lround(size * 64));
                const Reference ref = RenderWithFreeType(path, gid, size26);
                const Reference fine = RenderWithFreeType(path, gid, size26 * 8);

                Target t(96, 96, 20, false);
                auto& engine = t.R().GlyphEngine();
                engine.face(face);
                engine.char_size(0, size);
                engine.update_char_size();
                EXPECT_EQ(engine.height26(), size26);
                const agg::glyph_cache* gl = t.R().Glyph(gid);
                ASSERT_NE(gl, nullptr) << path << " " << size;
                EXPECT_NEAR(gl->advance_x, ref.advance, 1.0 / 64) << path << " " << size;
                const int ox = 20, oy = 40;
                ASSERT_TRUE(t.R().AppendGlyphOutline(gl, ox, oy, 1.0, agg::trans_affine(), 16.0, 0));
                t.State().fillColor = {0};
                t.R().FillPath({}, true);

                const std::string what = std::string(path) + " size " + std::to_string(size) + " char " +
                                         std::to_string(unsigned(ch.code));
                Box ours, theirs;
                int worst = 0, worstFine = 0;
                for (unsigned y = 0; y < t.height; ++y)
                    for (unsigned x = 0; x < t.width; ++x) {
                        const int mine = 255 - t.At(x, y);
                        const int other = ref.At(int(x) - ox - ref.left, oy + ref.top - 1 - int(y));
                        worst = std::max(worst, std::abs(mine - other));
                        worstFine = std::max(worstFine, std::abs(mine - Downsampled(fine, 8, int(x) - ox, int(y) - oy)));
                        if (mine > 0) ours.Add(int(x), int(y));
                        if (other > 0) theirs.Add(int(x), int(y));
                    }
                EXPECT_LE(worstFine, 8) << what;
                EXPECT_LE(worst, ch.straight ? 8 : 48) << what;
                EXPECT_LE(std::abs(ours.x1 - theirs.x1), 1) << what;
                EXPECT_LE(std::abs(ours.x2 - theirs.x2), 1) << what;
                EXPECT_LE(std::abs(ours.y1 - theirs.y1), 1) << what;
                EXPECT_LE(std::abs(ours.y2 - theirs.y2), 1) << what;
                ++checked;
            }
    }
    if (checked == 0) GTEST_SKIP() << "none of the fonts is installed";
}

TEST(GlyphOutlines, SizesOutsideTheLoadRange)
{
    REQUIRE_FONT(kTrueType);
    auto face = OpenFace(kTrueType);
    Target t(16, 16, 20, false);
    auto& engine = t.R().GlyphEngine();
    engine.face(face);
    const unsigned gid = face->GetCharIndex(U'M');

    engine.char_size(0, 1.0 / 200);  // below 1/64 px: nothing
    engine.update_char_size();
    EXPECT_EQ(t.R().Glyph(gid), nullptr);

    engine.char_size(0, 4096);
    engine.update_char_size();
    const agg::glyph_cache* capped = t.R().Glyph(gid);
    ASSERT_NE(capped, nullptr);
    const double w4096 = capped->bounds.x2 - capped->bounds.x1, a4096 = capped->advance_x;
    engine.char_size(0, 8192);
    engine.update_char_size();
    const agg::glyph_cache* twice = t.R().Glyph(gid);
    ASSERT_NE(twice, nullptr);
    EXPECT_NEAR((twice->bounds.x2 - twice->bounds.x1) / w4096, 2.0, 0.01);
    EXPECT_NEAR(twice->advance_x / a4096, 2.0, 1e-6);

    // A space: no outline, an advance.
    engine.char_size(0, 10);
    engine.update_char_size();
    const agg::glyph_cache* space = t.R().Glyph(face->GetCharIndex(U' '));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->data_size, 0u);
    EXPECT_EQ(space->bounds.x1, 0);
    EXPECT_EQ(space->bounds.x2, 0);
    EXPECT_GT(space->advance_x, 2.0);
}

// FreeType outlines become integer paths contour by contour: quadratic
// starts, implied on-curve midpoints, cubic pairs, the flip and the
// transform, with points stored in 26.6 by truncation; a contour that
// starts on a cubic control, or a lone cubic control, fails.
TEST(GlyphOutlines, DecomposesFreeTypeContours)
{
    constexpr char On = FT_CURVE_TAG_ON, Qd = FT_CURVE_TAG_CONIC, Cb = FT_CURVE_TAG_CUBIC;
    constexpr unsigned M = agg::path_cmd_move_to, L = agg::path_cmd_line_to, Q = agg::path_cmd_curve3,
                       C = agg::path_cmd_curve4;
    struct Step {
        unsigned cmd;
        double x, y;
        bool operator==(const Step&) const = default;
    };
    struct Case {
        const char* name;
        std::vector<std::array<double, 2>> points;  // px
        std::vector<char> tags;
        std::vector<short> ends;  // last point of each contour
        bool flip;
        agg::trans_affine mtx;
        bool ok;
        std::vector<Step> path;
    };
    const Case cases[] = {
        {"lines, no close", {{0, 0}, {10, 0}, {10, 10}}, {On, On, On}, {2}, false, {}, true,
         {{M, 0, 0}, {L, 10, 0}, {L, 10, 10}}},
        {"quadratic start, last on the curve", {{10, 0}, {10, 10}, {0, 0}}, {Qd, On, On}, {2}, false, {}, true,
         {{M, 0, 0}, {Q, 10, 0}, {Q, 10, 10}}},
        {"quadratic start and end", {{0, 0}, {10, 0}, {10, 10}}, {Qd, On, Qd}, {2}, false, {}, true,
         {{M, 5, 5}, {Q, 0, 0}, {Q, 10, 0}, {Q, 10, 10}, {Q, 5, 5}}},
        {"two controls meet halfway", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {On, Qd, Qd, On}, {3}, false, {}, true,
         {{M, 0, 0}, {Q, 10, 0}, {Q, 10, 5}, {Q, 10, 10}, {Q, 0, 10}}},
        {"cubic pair back to the start", {{0, 0}, {5, 0}, {10, 5}}, {On, Cb, Cb}, {2}, false, {}, true,
         {{M, 0, 0}, {C, 5, 0}, {C, 10, 5}, {C, 0, 0}}},
        {"two contours", {{0, 0}, {1, 0}, {5, 5}, {6, 5}}, {On, On, On, On}, {1, 3}, false, {}, true,
         {{M, 0, 0}, {L, 1, 0}, {M, 5, 5}, {L, 6, 5}}},
        {"flipped, then moved", {{1, 2}, {3, 4}}, {On, On}, {1}, true, agg::trans_affine_translation(100, 50), true,
         {{M, 101, 48}, {L, 103, 46}}},
        // 0.3 px is 19.2 / 64: 19 / 64; -0.3 px truncates to -18 / 64.
        {"26.6 by truncation", {{1, 1}, {-1, -1}}, {On, On}, {1}, false, agg::trans_affine_scaling(0.3), true,
         {{M, 19 / 64.0, 19 / 64.0}, {L, -18 / 64.0, -18 / 64.0}}},
        {"cubic start", {{0, 0}, {1, 1}}, {Cb, On}, {1}, false, {}, false, {}},
        {"lone cubic control", {{0, 0}, {5, 0}, {10, 0}}, {On, Cb, On}, {2}, false, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FT_Vector> points;
        for (const auto& p : c.points) points.push_back({FT_Pos(p[0] * 64), FT_Pos(p[1] * 64)});
        std::vector<char> tags = c.tags;
        std::vector<short> ends = c.ends;
        FT_Outline outline{};
        outline.n_contours = static_cast<decltype(outline.n_contours)>(ends.size());
        outline.n_points = static_cast<decltype(outline.n_points)>(points.size());
        outline.points = points.data();
        outline.tags = reinterpret_cast<decltype(outline.tags)>(tags.data());
        outline.contours = reinterpret_cast<decltype(outline.contours)>(ends.data());
        Corvane::Varn::AGG::glyph_outline_path path;
        ASSERT_EQ(Corvane::Varn::AGG::decompose_ft_outline(outline, c.flip, c.mtx, path), c.ok);
        if (!c.ok) continue;
        std::vector<Step> got;
        for (unsigned i = 0; i < path.size(); ++i) {
            Step s{};
            s.cmd = path.vertex(i, &s.x, &s.y);
            got.push_back(s);
        }
        EXPECT_TRUE(got == c.path);
    }
}

// The state names itself in the signature (character map, resolution,
// sizes, hinting, flip, the transform in 16.16, then the face); nothing is
// named before a face is set. The transform moves the advance too.
TEST(GlyphOutlines, SignatureStampAndTransformedAdvance)
{
    REQUIRE_FONT(kTrueType);
    Corvane::Varn::AGG::font_engine_freetype_int32 engine;
    engine.update_signature();
    EXPECT_EQ(engine.change_stamp(), 0);
    EXPECT_STREQ(engine.font_signature(), "");

    auto face = OpenFace(kTrueType);
    engine.face(face);
    engine.char_map(7);
    engine.char_size(0, 10);
    engine.hinting(true);
    engine.update_char_size();
    EXPECT_EQ(engine.change_stamp(), 1);
    const std::string sig = engine.font_signature();
    EXPECT_EQ(sig.rfind("7,0:640x640,1,0,00000000,000100000000000000000000000100000000000000000000,", 0), 0u) << sig;

    engine.hinting(false);
    engine.update_signature();
    const unsigned gid = face->GetCharIndex(U'M');
    ASSERT_TRUE(engine.prepare_glyph(gid));
    const double ax = engine.advance_x();
    const auto plain = engine.bounds();
    engine.transform(agg::trans_affine_translation(30, -5));
    engine.update_signature();
    EXPECT_EQ(engine.change_stamp(), 3);
    ASSERT_TRUE(engine.prepare_glyph(gid));
    EXPECT_DOUBLE_EQ(engine.advance_x(), ax + 30);
    EXPECT_DOUBLE_EQ(engine.advance_y(), -5);
    EXPECT_EQ(engine.bounds().x1, plain.x1 + 30);
    EXPECT_EQ(engine.bounds().y2, plain.y2 - 5);
}

TEST(GlyphCache, IdentityRepeatsAndEviction)
{
    REQUIRE_FONT(kTrueType);
    REQUIRE_FONT(kTrueTypeBold);
    auto regular = OpenFace(kTrueType), bold = OpenFace(kTrueTypeBold);
    Target t(16, 16, 20, false);
    Renderer& r = t.R();
    auto& engine = r.GlyphEngine();
    const unsigned gid = regular->GetCharIndex(U'a');
    ASSERT_EQ(gid, bold->GetCharIndex(U'a'));

    // Regular and bold alternating at one size: their own outlines, each
    // asked of the engine once.
    auto select = [&](const std::shared_ptr<FT::Face>& f) {
        engine.face(f);
        engine.char_size(0, 12);
        engine.update_char_size();
    };
    std::vector<std::string> outlines;
    const unsigned long before = engine.prepared_count();
    for (int i = 0; i < 4; ++i) {
        select(i % 2 == 0 ? regular : bold);
        const agg::glyph_cache* gl = r.Glyph(gid);
        ASSERT_NE(gl, nullptr);
        outlines.emplace_back(reinterpret_cast<const char*>(gl->data), gl->data_size);
    }
    EXPECT_EQ(engine.prepared_count() - before, 2u);
    EXPECT_NE(outlines[0], outlines[1]);
    EXPECT_EQ(outlines[0], outlines[2]);
    EXPECT_EQ(outlines[1], outlines[3]);

    // One glyph shown twice: two copies at the two origins, one engine call.
    select(regular);
    r.CurrentPath().remove_all();
    const unsigned long once = engine.prepared_count();
    ASSERT_TRUE(r.AppendGlyphOutline(r.Glyph(gid), 0, 0, 1.0, agg::trans_affine(), 1.0, 0));
    const unsigned n = r.CurrentPath().total_vertices();
    ASSERT_TRUE(r.AppendGlyphOutline(r.Glyph(gid), 100, 0, 1.0, agg::trans_affine(), 1.0, 0));
    EXPECT_EQ(engine.prepared_count(), once);
    ASSERT_EQ(r.CurrentPath().total_vertices(), 2 * n);
    for (unsigned i = 0; i < n; ++i) {
        double x1, y1, x2, y2;
        const unsigned c1 = r.CurrentPath().vertex(i, &x1, &y1);
        const unsigned c2 = r.CurrentPath().vertex(i + n, &x2, &y2);
        EXPECT_EQ(c1, c2);
        if (agg::is_vertex(c1)) {
            EXPECT_DOUBLE_EQ(x2 - x1, 100.0);
            EXPECT_DOUBLE_EQ(y2, y1);
        }
    }

    // The glyph matrix maps the placed outline; a contour width moves every
    // edge of the stem of an "l" by half of it (outwards or inwards as the
    // font's outlines turn).
    auto extent = [&](const agg::trans_affine& m, double width) {
        r.CurrentPath().remove_all();
        EXPECT_TRUE(r.AppendGlyphOutline(r.Glyph(regular->GetCharIndex(U'l')), 10, 0, 1.0, m, 1.0, width));
        double x1 = 1e9, x2 = -1e9, x, y;
        for (unsigned i = 0; i < r.CurrentPath().total_vertices(); ++i)
            if (agg::is_vertex(r.CurrentPath().vertex(i, &x, &y))) x1 = std::min(x1, x), x2 = std::max(x2, x);
        return std::pair<double, double>(x1, x2);
    };
    const auto plain = extent(agg::trans_affine(), 0);
    const auto doubled = extent(agg::trans_affine_scaling(2.0), 0);
    EXPECT_NEAR(doubled.first, 2 * plain.first, 1e-9);
    EXPECT_NEAR(doubled.second, 2 * plain.second, 1e-9);
    const auto wider = extent(agg::trans_affine(), 0.5);
    EXPECT_NEAR(std::fabs((wider.second - wider.first) - (plain.second - plain.first)), 0.5, 0.01);

    // A 33rd font evicts the first; the newest stays cached.
    std::vector<std::shared_ptr<FT::Face>> faces;
    for (int i = 0; i < 33; ++i) faces.push_back(OpenFace(kTrueType));
    for (auto& f : faces) {
        select(f);
        ASSERT_NE(r.Glyph(gid), nullptr);
    }
    const unsigned long all = engine.prepared_count();
    select(faces.back());
    r.Glyph(gid);
    EXPECT_EQ(engine.prepared_count(), all);
    select(faces.front());
    r.Glyph(gid);
    EXPECT_EQ(engine.prepared_count(), all + 1);

    // Two faces of one file in one state have signatures of their own.
    select(faces[1]);
    const std::string first = engine.font_signature();
    select(faces[2]);
    EXPECT_NE(first, engine.font_signature());
    select(faces[1]);
    EXPECT_EQ(first, engine.font_signature());
}

// A glyph bitmap of one colour: w x h pixels with the alpha bytes given
// row by row from the top.
std::vector<unsigned char> Bitmap(const std::vector<int>& color, const std::vector<int>& alphas)
{
    std::vector<unsigned char> out;
    for (int a : alphas) {
        for (int c : color) out.push_back(static_cast<unsigned char>(c));
        out.push_back(static_cast<unsigned char>(a));
    }
    return out;
}

TEST(GlyphBitmaps, PlacementAlphaAndClip)
{
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    // Raster pixel (0, 0) of a bitmap at left 2, top 10 lands on the device
    // pixel from (2, 9) to (3, 10); the first raster row is the top.
    {
        Target t(16, 16, 30, false);
        const auto pixels = Bitmap({0, 0, 0}, {255, 0, 0, 128});  // 2 x 2
        t.R().DrawGlyph(pixels.data(), 2, 2, 2, 10, identity);
        EXPECT_EQ(t.Pixel(2, 9), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(t.Pixel(3, 9), (std::vector<int>{255, 255, 255}));
        EXPECT_EQ(t.Pixel(2, 8), (std::vector<int>{255, 255, 255}));
        EXPECT_EQ(t.Pixel(3, 8), (std::vector<int>{127, 127, 127}));
        int touched = 0;
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x) touched += t.Pixel(x, y) != std::vector<int>{255, 255, 255};
        EXPECT_EQ(touched, 2);
    }
    // Constant alpha 0.5 on RGB without alpha: (255, 127, 127).
    {
        Target t(16, 16, 30, false);
        t.State().fillAlpha = 0.5;
        const auto pixels = Bitmap({255, 0, 0}, std::vector<int>(16, 255));
        t.R().DrawGlyph(pixels.data(), 4, 4, 4, 8, identity);
        const std::vector<int> got = t.Pixel(5, 6);
        EXPECT_NEAR(got[0], 255, 2);
        EXPECT_NEAR(got[1], 127, 2);
        EXPECT_NEAR(got[2], 127, 2);
    }
    // Into gray with alpha: the two-byte layout, alpha grows.
    {
        Target t(8, 8, 20, true);
        const auto pixels = Bitmap({0}, {255});
        t.R().DrawGlyph(pixels.data(), 1, 1, 3, 4, identity);
        EXPECT_EQ(t.Pixel(3, 3), (std::vector<int>{0, 255}));
        EXPECT_EQ(t.Pixel(4, 3), (std::vector<int>{255, 0}));
    }
    // Nothing for an empty bitmap, a singular matrix, or outside the clip.
    {
        Target t(16, 16, 40, false);
        const auto pixels = Bitmap({0, 0, 0, 255}, std::vector<int>(4, 255));
        const double singular[6] = {1, 2, 2, 4, 0, 0};
        t.R().DrawGlyph(pixels.data(), 0, 2, 2, 10, identity);
        t.R().DrawGlyph(pixels.data(), 2, 2, 2, 10, singular);
        agg::path_storage clip;
        clip.move_to(10, 10), clip.line_to(16, 10), clip.line_to(16, 16), clip.line_to(10, 16), clip.close_polygon();
        t.R().IntersectClip(clip, false);
        t.R().DrawGlyph(pixels.data(), 2, 2, 2, 10, identity);
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x) ASSERT_EQ(t.Pixel(x, y), (std::vector<int>{0, 0, 0, 0})) << x << "," << y;
        // Half inside the clip: only that half.
        t.R().DrawGlyph(pixels.data(), 2, 2, 9, 12, identity);
        EXPECT_EQ(t.Pixel(9, 11), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(t.Pixel(10, 11), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(t.Pixel(10, 10), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(t.Pixel(10, 9), (std::vector<int>{0, 0, 0, 0}));
    }
}

// A turned glyph matrix turns the whole bitmap, and its pixels are taken
// nearest, never mixed with their neighbours.
TEST(GlyphBitmaps, TurnedBitmapsTurnWholeAndSampleNearest)
{
    // A quarter turn: raster pixel (x, y) of a 4 x 2 bitmap at left 0, top
    // 2 lands on device pixel (8 + y, 5 + x), its value unchanged.
    {
        Target t(16, 16, 20, false);
        const int values[2][4] = {{10, 40, 70, 100}, {130, 160, 190, 220}};
        std::vector<unsigned char> pixels;
        for (const auto& row : values)
            for (const int v : row) pixels.push_back(static_cast<unsigned char>(v)), pixels.push_back(255);
        const double quarter[6] = {0, 1, -1, 0, 10, 5};
        t.R().DrawGlyph(pixels.data(), 4, 2, 0, 2, quarter);
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x) {
                const bool inside = x >= 8 && x <= 9 && y >= 5 && y <= 8;
                const int expected = inside ? values[x - 8][y - 5] : 255;
                EXPECT_EQ(t.At(x, y), expected) << x << "," << y;
            }
    }
    // Turned by 30 degrees at twice the size: an 8 x 8 bitmap, its left half
    // 0 and its right half 200. Every device pixel well inside the turned
    // square shows the value of the bitmap pixel its centre falls in, and no
    // value between the two.
    {
        Target t(40, 32, 20, false);
        std::vector<unsigned char> pixels;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) pixels.push_back(x < 4 ? 0 : 200), pixels.push_back(255);
        const double angle = std::acos(-1.0) / 6, cs = std::cos(angle), sn = std::sin(angle);
        const double turned[6] = {2 * cs, 2 * sn, -2 * sn, 2 * cs, 20, 4};
        t.R().DrawGlyph(pixels.data(), 8, 8, 0, 8, turned);
        int inside = 0, dark = 0, light = 0;
        for (unsigned y = 0; y < 32; ++y)
            for (unsigned x = 0; x < 40; ++x) {
                const double dx = x + 0.5 - 20, dy = y + 0.5 - 4;
                const double u = (cs * dx + sn * dy) / 2, v = 8 - (-sn * dx + cs * dy) / 2;
                const int got = t.At(x, y);
                if (u < -0.75 || u > 8.75 || v < -0.75 || v > 8.75) {
                    EXPECT_EQ(got, 255) << x << "," << y;  // the background stays
                    continue;
                }
                if (u < 0.75 || u > 7.25 || v < 0.75 || v > 7.25 || std::fabs(u - 4) < 0.01) continue;
                ++inside;
                EXPECT_EQ(got, u < 4 ? 0 : 200) << x << "," << y;
                dark += got == 0, light += got == 200;
            }
        EXPECT_GT(inside, 100);
        EXPECT_GT(dark, 40);
        EXPECT_GT(light, 40);
    }
}

// A bitmap on whole pixels goes to the target without a rasteriser; under a
// clip path that covers the whole target (a polygon, not a rectangle, which
// would only narrow the clip box) it takes the general path. Both must give
// the same pixels, whatever the placement and the target (off whole pixels
// both take the general path, where the clip's intersection may round a
// partly covered pixel one step apart); so must the coverage bytes with one
// ink (DrawGlyphCoverage, which draws only upright whole-pixel placements).
TEST(GlyphBitmaps, WholePixelPlacementsEqualTheGeneralPath)
{
    struct Case {
        const char* name;
        double m[6];
        std::int32_t left, top;
        int tolerance;
    };
    const Case cases[] = {
        {"upright", {1, 0, 0, 1, 0, 0}, 3, 12, 0},
        {"moved by whole pixels", {1, 0, 0, 1, 5, -2}, 0, 14, 0},
        {"a quarter pixel off", {1, 0, 0, 1, 0.25, 0}, 3, 12, 1},
        {"mirrored", {-1, 0, 0, 1, 20, 0}, 3, 12, 0},
        {"upside down", {1, 0, 0, -1, 0, 20}, 3, 12, 0},
        {"twice the size", {2, 0, 0, 2, 0, 0}, 1, 8, 0},
        {"across the left edge", {1, 0, 0, 1, -4, 0}, 1, 12, 0},
        {"across the bottom edge", {1, 0, 0, 1, 0, 0}, 3, 3, 0},
    };
    struct Kind {
        int model;
        bool alpha;
        std::vector<int> color;
    };
    const Kind kinds[] = {{20, false, {40}}, {20, true, {40}}, {30, false, {200, 30, 90}},
                          {30, true, {200, 30, 90}}, {40, false, {10, 200, 30, 5}}};
    std::vector<int> alphas;
    for (int i = 0; i < 5 * 6; ++i) alphas.push_back(i * 37 % 256);
    // Translucent and opaque ink (the coverage path's rows straight into
    // the target).
    for (const double fillAlpha : {0.8, 1.0})
    for (const Kind& kind : kinds) {
        const auto pixels = Bitmap(kind.color, alphas);  // 5 x 6
        const std::vector<int> blank = Target(2, 2, kind.model, kind.alpha).Pixel(0, 0);
        for (const Case& c : cases) {
            Target direct(24, 24, kind.model, kind.alpha), clipped(24, 24, kind.model, kind.alpha),
                coverage(24, 24, kind.model, kind.alpha);
            direct.State().fillAlpha = clipped.State().fillAlpha = coverage.State().fillAlpha = fillAlpha;
            agg::path_storage all;
            all.move_to(-10, -10), all.line_to(15, -10), all.line_to(40, -10), all.line_to(40, 40);
            all.line_to(-10, 40), all.close_polygon();
            clipped.R().IntersectClip(all, false);
            ASSERT_FALSE(clipped.State().clipIsRect);
            direct.R().DrawGlyph(pixels.data(), 5, 6, c.left, c.top, c.m);
            clipped.R().DrawGlyph(pixels.data(), 5, 6, c.left, c.top, c.m);
            std::vector<unsigned char> bytes(alphas.begin(), alphas.end()), ink(kind.color.begin(), kind.color.end());
            const bool fast = coverage.R().DrawGlyphCoverage(bytes.data(), 5, 6, c.left, c.top, c.m, ink.data(),
                                                             unsigned(ink.size()));
            if (!fast) coverage.R().DrawGlyph(pixels.data(), 5, 6, c.left, c.top, c.m);
            // Whole-pixel placements take the coverage path, across the
            // target's edges too (cut there to the target).
            EXPECT_EQ(fast, c.tolerance == 0) << c.name;
            // Under the polygon clip the coverage path steps aside.
            EXPECT_FALSE(clipped.R().DrawGlyphCoverage(bytes.data(), 5, 6, c.left, c.top, c.m, ink.data(),
                                                       unsigned(ink.size())))
                << c.name;
            int inked = 0;
            for (unsigned y = 0; y < 24; ++y)
                for (unsigned x = 0; x < 24; ++x) {
                    for (unsigned i = 0; i < direct.pixelBytes; ++i) {
                        ASSERT_LE(std::abs(direct.At(x, y, i) - clipped.At(x, y, i)), c.tolerance)
                            << c.name << ", model " << kind.model << (kind.alpha ? " with alpha" : "") << " at " << x
                            << "," << y;
                        ASSERT_EQ(direct.At(x, y, i), coverage.At(x, y, i))
                            << c.name << ", model " << kind.model << (kind.alpha ? " with alpha" : "") << " at " << x
                            << "," << y << ", fill alpha " << fillAlpha;
                    }
                    inked += direct.Pixel(x, y) != blank;
                }
            EXPECT_GT(inked, 0) << c.name;
        }
    }
}

// The coverage path's rows of opaque ink against the general path over a
// target that is not blank (every byte its own value, so the blending of
// each component shows): a wide bitmap with runs of covers 0 and 255 longer
// than eight and single partial covers between them, placed on whole
// pixels, across the target's edges and across rectangular clips. A clip
// side that is not a whole number leaves the glyph to the general path.
TEST(GlyphBitmaps, InkRowsEqualTheGeneralPath)
{
    constexpr int w = 23, rows = 5;
    const int pattern[rows][w] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 255, 255, 255, 255, 255, 255, 255, 255, 255, 1, 0, 254},
        {255, 255, 255, 255, 255, 255, 255, 255, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 77},
        {3, 250, 0, 255, 0, 64, 192, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 9, 255, 255, 255},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    };
    std::vector<unsigned char> coverage;
    for (const auto& row : pattern)
        for (const int c : row) coverage.push_back(static_cast<unsigned char>(c));
    struct Case {
        const char* name;
        double m[6];
        std::int32_t left, top;
        double clip[4];  // none when empty
        bool fast;
    };
    const Case cases[] = {
        {"inside", {1, 0, 0, 1, 0, 0}, 4, 12, {}, true},
        {"across the right edge", {1, 0, 0, 1, 10, 0}, 4, 12, {}, true},
        {"across the top edge", {1, 0, 0, 1, 0, 0}, 4, 26, {}, true},
        {"across the left and bottom edges", {1, 0, 0, 1, -9, 0}, 0, 2, {}, true},
        {"mirrored across the left edge", {-1, 0, 0, 1, 12, 0}, 0, 12, {}, true},
        {"upside down across a clip", {1, 0, 0, -1, 0, 20}, 4, 12, {6, 5, 17, 11}, true},
        {"across a clip of whole pixels", {1, 0, 0, 1, 0, 0}, 4, 12, {9, 8, 20, 30}, true},
        {"outside a clip", {1, 0, 0, 1, 0, 0}, 4, 12, {0, 20, 30, 30}, true},
        // A rectangle clip off whole pixels is taken out to whole ones.
        {"across a clip off whole pixels", {1, 0, 0, 1, 0, 0}, 4, 12, {9.5, 8, 20, 30}, true},
    };
    struct Kind {
        int model;
        bool alpha;
        std::vector<unsigned char> ink;
    };
    const Kind kinds[] = {{20, false, {40}}, {20, true, {0}}, {30, false, {200, 30, 90}},
                          {30, true, {255, 0, 128}}, {40, false, {10, 200, 30, 5}}};
    for (const Kind& kind : kinds) {
        std::vector<unsigned char> pixels;  // ink and coverage for DrawGlyph
        for (const unsigned char c : coverage) {
            pixels.insert(pixels.end(), kind.ink.begin(), kind.ink.end());
            pixels.push_back(c);
        }
        for (const Case& c : cases) {
            const std::string what = std::string(c.name) + ", model " + std::to_string(kind.model) +
                                     (kind.alpha ? " with alpha" : "");
            Target general(24, 24, kind.model, kind.alpha), fast(24, 24, kind.model, kind.alpha);
            for (std::size_t i = 0; i < general.bytes.size(); ++i)
                general.bytes[i] = fast.bytes[i] = static_cast<unsigned char>((i * 53 + 7) % 256);
            const std::vector<unsigned char> before = general.bytes;
            if (c.clip[2] > c.clip[0]) {
                for (Target* t : {&general, &fast}) {
                    agg::path_storage rect;
                    rect.move_to(c.clip[0], c.clip[1]), rect.line_to(c.clip[2], c.clip[1]);
                    rect.line_to(c.clip[2], c.clip[3]), rect.line_to(c.clip[0], c.clip[3]), rect.close_polygon();
                    t->R().IntersectClip(rect, false);
                    ASSERT_TRUE(t->State().clipIsRect) << what;
                }
            }
            general.R().DrawGlyph(pixels.data(), w, rows, c.left, c.top, c.m);
            EXPECT_EQ(fast.R().DrawGlyphCoverage(coverage.data(), w, rows, c.left, c.top, c.m, kind.ink.data(),
                                                 unsigned(kind.ink.size())),
                      c.fast)
                << what;
            if (!c.fast) continue;
            for (unsigned y = 0; y < 24; ++y)
                for (unsigned x = 0; x < 24; ++x)
                    for (unsigned i = 0; i < general.pixelBytes; ++i)
                        ASSERT_EQ(general.At(x, y, i), fast.At(x, y, i)) << what << " at " << x << "," << y;
            EXPECT_EQ(fast.bytes == before, std::string(c.name) == "outside a clip") << what;
        }
    }
}

}  // namespace
