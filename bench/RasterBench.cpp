// The raster back end on a 1275 x 1650 RGB page (150 dpi Letter): the 5,000
// glyphs of a dense 10 px text page through the glyph cache and the
// rasteriser, beside FreeType's own renderer (FT_Outline_Render with spans
// blended onto the same target) on the same outlines; 10,000 small fills
// under a page clip; 1,000 dashed strokes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "bast/Strings.h"
#include "varn/dal/helpers/FreeType.h"
#include "varn/dal/render/GlyphEngine.h"
#include "varn/dal/render/PixelFormats.h"
#include "varn/dal/render/Renderer.h"

namespace raster_bench {

namespace FT = Corvane::Varn::FreeType;
namespace Rendering = Corvane::Varn::DAL::Rendering;
namespace AGG = Corvane::Varn::AGG;

constexpr unsigned kWidth = 1275, kHeight = 1650;
constexpr int kGlyphs = 5000;
constexpr double kSize = 10.0;
const char* const kFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// A glyph index and its pen position in pixels, with y growing upwards from the bottom of the
// page.
struct Placed {
    unsigned gid;
    double x, y;
};

// The glyphs of the page: running text, 10 px, lines 12 px apart.
std::vector<Placed> Layout(FT::Face& face)
{
    // The trailing space separates the last word from the first when the text repeats.
    const std::string text =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
        "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip. ";
    std::vector<Placed> out;
    double x = 40, y = kHeight - 40;
    // Only glyphs that are drawn count towards kGlyphs. Spaces move the pen but add nothing, so i
    // runs further than 5,000.
    for (int i = 0; out.size() < std::size_t(kGlyphs); ++i) {
        const char c = text[std::size_t(i) % text.size()];
        const unsigned gid = face.GetCharIndex(static_cast<unsigned char>(c));
        // The advance is taken as a fraction of the em: 0.5 becomes 5 px at size 10.
        const double advance = face.GetGlyphHorAdvance(gid) * kSize;
        if (c != ' ') out.push_back({gid, x, y});
        x += advance;
        // Tested after the glyph is placed, so a line's last glyph starts at 1215 at most and may
        // reach a little past it. The next line then starts at x = 40, 12 px lower: 1610, 1598 and
        // so on.
        if (x > kWidth - 60) {
            x = 40;
            y -= 12;
        }
    }
    return out;
}

std::shared_ptr<FT::Face> OpenFont()
{
    if (!std::filesystem::exists(kFont)) return nullptr;
    // One library serves every call, while each call opens its own face.
    static auto lib = std::make_shared<FT::Library>();
    return std::make_shared<FT::Face>(lib, Corvane::Bast::StrToWStr(kFont));
}

void BM_RasterGlyphPage(benchmark::State& state)
{
    auto face = OpenFont();
    if (!face) {
        state.SkipWithError("Liberation Sans is not installed");
        return;
    }
    const std::vector<Placed> glyphs = Layout(*face);
    std::vector<unsigned char> page(std::size_t(kWidth) * kHeight * 3);
    const double area[4] = {0, 0, double(kWidth), double(kHeight)};
    Rendering::Renderer r(page.data(), kWidth, kHeight, 3, {}, false, 0, area);
    r.State().fillColor = {0, 0, 0};
    auto& engine = r.GlyphEngine();
    // The face and size are set once, outside the timed loop, and hold for every glyph requested
    // below.
    engine.face(face);
    engine.char_size(0, kSize);
    engine.update_char_size();
    for (auto _ : state) {
        // One fill per line of text, as the text operator fills a string.
        double lineY = glyphs.front().y;
        r.CurrentPath().remove_all();
        for (const Placed& g : glyphs) {
            // Comparing doubles exactly works here because Layout gives all glyphs of a line the
            // very same y. The finished line is filled before the first glyph of the next one
            // joins the path.
            if (g.y != lineY) {
                r.FillPath({}, true);
                r.CurrentPath().remove_all();
                lineY = g.y;
            }
            r.AppendGlyphOutline(r.Glyph(g.gid), g.x, g.y, 1.0, agg::trans_affine(), 2.0, 0);
        }
        // The last line has no following glyph to trigger its fill, so it is filled here.
        r.FillPath({}, true);
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["glyphs"] = double(glyphs.size());
}
BENCHMARK(BM_RasterGlyphPage)->Unit(benchmark::kMillisecond);

// Passed through FreeType's user pointer to BlendSpans; the format is borrowed and must outlive
// the rendering.
struct SpanTarget {
    AGG::pixfmt_rgb* format;
};

// FreeType calls this with the spans of one row, each with its own coverage, which is used as the
// blending cover for black.
void BlendSpans(int y, int count, const FT_Span* spans, void* user)
{
    auto* t = static_cast<SpanTarget*>(user);
    if (y < 0 || y >= int(kHeight)) return;
    const AGG::rgba8 black = AGG::rgba8::FromBytes(0, 0, 0, 255);
    for (int i = 0; i < count; ++i) {
        // Trims the span to the page. A span at x = -3 of length 10 becomes x = 0, length 7; one
        // at 1270 of length 10 keeps 5 pixels. A span wholly outside ends with a length of zero or
        // less and must be dropped before the cast to unsigned. The length has to be shortened
        // before x is set to 0.
        int x = spans[i].x, len = spans[i].len;
        if (x < 0) len += x, x = 0;
        if (x + len > int(kWidth)) len = int(kWidth) - x;
        if (len > 0) t->format->blend_hline(x, y, unsigned(len), black, spans[i].coverage);
    }
}

// FreeType's renderer on the same unhinted 10 px outlines, each glyph's
// spans blended onto the same kind of target with the same pixel format.
void BM_RasterGlyphPageFreeType(benchmark::State& state)
{
    auto face = OpenFont();
    if (!face) {
        state.SkipWithError("Liberation Sans is not installed");
        return;
    }
    const std::vector<Placed> glyphs = Layout(*face);
    FT_Face f = face->Handle();
    // Sizes are in 1/64 point, so 10 becomes 640; at 72 dpi one point is one pixel.
    FT_Set_Char_Size(f, 0, FT_F26Dot6(kSize * 64), 72, 72);
    // The outlines, loaded once like the glyph cache holds them.
    std::vector<FT_Outline> outlines(f->num_glyphs);
    // Marks which entries own an allocated outline: repeated glyphs are loaded once, and only
    // marked entries are freed at the end.
    std::vector<bool> loaded(std::size_t(f->num_glyphs), false);
    static auto lib = std::make_shared<FT::Library>();
    for (const Placed& g : glyphs) {
        if (loaded[g.gid]) continue;
        FT_Load_Glyph(f, g.gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        // The glyph slot is overwritten by the next load, so the outline is copied out.
        // FT_Outline_Copy needs a target with the same numbers of points and contours, hence the
        // allocation from those counts.
        FT_Outline_New(lib->Handle(), FT_UInt(f->glyph->outline.n_points), f->glyph->outline.n_contours,
                       &outlines[g.gid]);
        FT_Outline_Copy(&f->glyph->outline, &outlines[g.gid]);
        loaded[g.gid] = true;
    }
    std::vector<unsigned char> page(std::size_t(kWidth) * kHeight * 3, 255);
    // The negative stride makes row 0 the last row in memory, matching FreeType's upward y.
    AGG::row_accessor<unsigned char> rows(page.data(), kWidth, kHeight, -int(kWidth * 3));
    AGG::pixfmt_rgb format(rows);
    SpanTarget target{&format};
    FT_Raster_Params params{};
    // Direct mode sends spans to the callback instead of filling a bitmap, and the clip flag makes
    // clip_box, given in whole pixels, take effect.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = BlendSpans;
    params.user = &target;
    params.clip_box = {0, 0, FT_Pos(kWidth), FT_Pos(kHeight)};
    for (auto _ : state) {
        for (const Placed& g : glyphs) {
            FT_Outline& o = outlines[g.gid];
            // Positions become 1/64 pixel units, so x = 40 gives 2560. Since these are integers,
            // the opposite shift after rendering restores the shared outline exactly, and nothing
            // drifts across glyphs or iterations.
            const FT_Pos dx = FT_Pos(g.x * 64), dy = FT_Pos(g.y * 64);
            FT_Outline_Translate(&o, dx, dy);
            FT_Outline_Render(lib->Handle(), &o, &params);
            FT_Outline_Translate(&o, -dx, -dy);
        }
        benchmark::DoNotOptimize(page.data());
    }
    for (std::size_t i = 0; i < outlines.size(); ++i)
        if (loaded[i]) FT_Outline_Done(lib->Handle(), &outlines[i]);
    state.counters["glyphs"] = double(glyphs.size());
}
BENCHMARK(BM_RasterGlyphPageFreeType)->Unit(benchmark::kMillisecond);

// A fixed sequence of positions (no randomness between runs).
struct Positions {
    std::uint32_t state = 12345;
    double Next(double range)
    {
        // Unsigned arithmetic wraps modulo 2^32, which is part of the generator.
        state = state * 1664525u + 1013904223u;
        // The low 8 bits, the least random ones in such a generator, are dropped. The other 24
        // give a fraction from 0 up to but not including 1, so a half with range 1275 gives 637.5.
        return double(state >> 8) / double(1u << 24) * range;
    }
};

void BM_RasterSmallFillsUnderClip(benchmark::State& state)
{
    std::vector<unsigned char> page(std::size_t(kWidth) * kHeight * 3);
    const double area[4] = {0, 0, double(kWidth), double(kHeight)};
    Rendering::Renderer r(page.data(), kWidth, kHeight, 3, {}, false, 0, area);
    // The clip is inset by 20 px on each side, so some of the small rectangles fall across its
    // edge or outside it.
    agg::path_storage clip;
    clip.move_to(20, 20), clip.line_to(kWidth - 20, 20), clip.line_to(kWidth - 20, kHeight - 20);
    clip.line_to(20, kHeight - 20), clip.close_polygon();
    r.IntersectClip(clip, false);
    r.State().fillColor = {0.2, 0.4, 0.6};
    for (auto _ : state) {
        // Restarted in each iteration, so all iterations fill the same 10,000 rectangles.
        Positions p;
        for (int i = 0; i < 10000; ++i) {
            const double x = p.Next(kWidth), y = p.Next(kHeight);
            auto& path = r.CurrentPath();
            path.remove_all();
            path.move_to(x, y), path.line_to(x + 6, y), path.line_to(x + 6, y + 4), path.line_to(x, y + 4);
            path.close_polygon();
            r.FillPath({}, true);
        }
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_RasterSmallFillsUnderClip)->Unit(benchmark::kMillisecond);

void BM_RasterDashedStrokes(benchmark::State& state)
{
    std::vector<unsigned char> page(std::size_t(kWidth) * kHeight * 3);
    const double area[4] = {0, 0, double(kWidth), double(kHeight)};
    Rendering::Renderer r(page.data(), kWidth, kHeight, 3, {}, false, 0, area);
    auto& gs = r.State();
    gs.strokeColor = {0.8, 0.1, 0.1};
    gs.lineWidth = 1.5;
    // A dash and its gap take 5 units, so a stroke along the page's diagonal, about 2085 px, is
    // cut into some 417 dashes.
    gs.dashArray = {3, 2};
    for (auto _ : state) {
        Positions p;
        for (int i = 0; i < 1000; ++i) {
            auto& path = r.CurrentPath();
            // Emptied before each line, so a stroke never includes earlier ones.
            path.remove_all();
            path.move_to(p.Next(kWidth), p.Next(kHeight));
            path.line_to(p.Next(kWidth), p.Next(kHeight));
            r.StrokePath({});
        }
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_RasterDashedStrokes)->Unit(benchmark::kMillisecond);

}  // namespace raster_bench
