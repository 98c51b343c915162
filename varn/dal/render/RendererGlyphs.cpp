// Glyph bitmaps onto the target: the bitmap's rectangle is rasterised
// through the glyph matrix and the CTM, intersected with the clip path, and
// every covered pixel takes the bitmap pixel nearest its centre.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <agg_image_accessors.h>
#include <agg_scanline_boolean_algebra.h>
#include <agg_scanline_storage_aa.h>
#include <agg_span_allocator.h>

#include "varn/Errors.h"
#include "varn/dal/render/RasterObjects.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::AGG {

// Nearest-neighbour sampling of a raster with alpha (gray, RGB or CMYK
// components followed by alpha) through an inverse matrix, the alpha
// weighed by a constant (255: unchanged). Positions are quantised to 1/256
// pixel like the library's interpolators; positions far outside the raster
// take the accessor's background without being converted to integers.
template<class Source>
class span_image_filter_alpha_nn {
public:
    using color_type = typename Source::color_type;

    span_image_filter_alpha_nn(Source& src, const agg::trans_affine& inverse, unsigned weight, int width, int height)
        : source(&src), inv(inverse), alphaWeight(weight), w(width), h(height)
    {
    }
    void prepare() {}
    void generate(color_type* span, int x, int y, unsigned len)
    {
        constexpr unsigned inks = color_type::channels;
        for (; len > 0; --len, ++x, ++span) {
            double px = x + 0.5, py = y + 0.5;
            inv.transform(&px, &py);
            const int ix = Cell(px, w);
            const int iy = Cell(py, h);
            const agg::int8u* p = source->span(ix, iy, 1);
            color_type c;
            for (unsigned i = 0; i < inks; ++i) c[i] = p[i];
            c.a = typename color_type::value_type((unsigned(p[inks]) * alphaWeight + 127) / 255);
            *span = c;
        }
    }

    // The raster cell of a coordinate in 1/256 steps; -1 for anything left
    // of (or not a number), size for anything right of the raster.
    static int Cell(double v, int size)
    {
        if (!(v >= -1.0)) return -1;
        if (v >= double(size) + 1.0) return size;
        // floor(floor(v * 256 + 0.5) / 256) in integers: the inner floor
        // by truncation and a step down below zero, the outer by a shift.
        const double x = v * 256.0 + 0.5;
        auto k = std::int64_t(x);
        if (x < double(k)) --k;
        return int(k >> 8);
    }

private:

    Source* source;
    agg::trans_affine inv;
    unsigned alphaWeight;
    int w, h;
};

template<class Source>
using span_image_filter_graya_nn = span_image_filter_alpha_nn<Source>;
template<class Source>
using span_image_filter_rgba_nn = span_image_filter_alpha_nn<Source>;
template<class Source>
using span_image_filter_cmyka_nn = span_image_filter_alpha_nn<Source>;

}  // namespace Corvane::Varn::AGG

namespace Corvane::Varn::DAL::Rendering {

namespace {

// The glyph raster's format and transparent background per colour type.
template<class Color>
struct GlyphSource;
template<>
struct GlyphSource<AGG::gray8> {
    using format = AGG::pixfmt_graya;
    static AGG::gray8 Background() { return AGG::gray8::FromBytes(255, 0); }
};
template<>
struct GlyphSource<AGG::rgba8> {
    using format = AGG::pixfmt_rgba;
    static AGG::rgba8 Background() { return AGG::rgba8::FromBytes(255, 255, 255, 0); }
};
template<>
struct GlyphSource<AGG::cmyka8> {
    using format = AGG::pixfmt_cmyka;
    static AGG::cmyka8 Background() { return AGG::cmyka8::FromBytes(0, 0, 0, 0, 0); }
};

// The pixels a rectangle of w x rows through m covers, as [x0, y0, x1, y1)
// in span, when it covers every one of them whole: its corners land on
// whole pixels at the rasteriser's subpixel precision and inside the clip
// box (the rasteriser then neither clips it nor leaves a partial cell).
bool WholePixelRectangle(const agg::trans_affine& m, std::int32_t w, std::int32_t rows, const double* clip,
                         int* span)
{
    double xs[4] = {0, double(w), double(w), 0}, ys[4] = {0, 0, double(rows), double(rows)};
    constexpr double scale = double(agg::poly_subpixel_scale);
    constexpr long long unit = agg::poly_subpixel_scale;
    long long sub[2][4];
    for (int i = 0; i < 4; ++i) {
        m.transform(&xs[i], &ys[i]);
        if (!(xs[i] >= clip[0] && xs[i] <= clip[2] && ys[i] >= clip[1] && ys[i] <= clip[3])) return false;
        sub[0][i] = agg::iround(xs[i] * scale);
        sub[1][i] = agg::iround(ys[i] * scale);
        if (sub[0][i] % unit != 0 || sub[1][i] % unit != 0) return false;
    }
    for (int a = 0; a < 2; ++a) {
        const long long lo = std::min({sub[a][0], sub[a][1], sub[a][2], sub[a][3]});
        const long long hi = std::max({sub[a][0], sub[a][1], sub[a][2], sub[a][3]});
        // An upright rectangle has two values per axis.
        for (int i = 0; i < 4; ++i)
            if (sub[a][i] != lo && sub[a][i] != hi) return false;
        span[a] = int(lo / unit);
        span[a + 2] = int(hi / unit);
    }
    return true;
}

// The nearest whole number of v when v lies within kGlyphCornerSlack of it
// (and is a sane coordinate); the library's rounding would cost a call.
constexpr double kGlyphCornerSlack = 1.0 / 64;
inline bool NearWhole(double v, double& whole)
{
    if (!(std::fabs(v) < 1e9)) return false;
    const double t = v + 0.5;
    auto k = std::int64_t(t);
    if (t < double(k)) --k;
    whole = double(k);
    return std::fabs(v - whole) <= kGlyphCornerSlack;
}

// A box side a span may be cut at: the rasteriser clips a whole-pixel
// rectangle there to whole pixels only when the side is a whole number.
inline bool CutAt(int& lo, int& hi, double boxLo, double boxHi)
{
    if (double(lo) < boxLo) {
        if (boxLo != double(std::int64_t(boxLo))) return false;
        lo = int(boxLo);
    }
    if (double(hi) > boxHi) {
        if (boxHi != double(std::int64_t(boxHi))) return false;
        hi = int(boxHi);
    }
    return true;
}

// Like WholePixelRectangle, for a rectangle whose corners lie within
// kGlyphCornerSlack of whole pixels (a bitmap drawn a hair smaller or larger
// than it was made, where the device's x and y scales differ a little): the
// pixels it covers all but whole, cut to the clip box where the box's sides
// are whole numbers (what the rasteriser would keep of it there); false
// where a side that is not a whole number cuts it.
bool NearWholePixelRectangle(const agg::trans_affine& m, std::int32_t w, std::int32_t rows, const double* clip,
                             int* span)
{
    double xs[4] = {0, double(w), double(w), 0}, ys[4] = {0, 0, double(rows), double(rows)};
    double whole[2][4];
    for (int i = 0; i < 4; ++i) {
        m.transform(&xs[i], &ys[i]);
        if (!NearWhole(xs[i], whole[0][i]) || !NearWhole(ys[i], whole[1][i])) return false;
    }
    for (int a = 0; a < 2; ++a) {
        const double lo = std::min({whole[a][0], whole[a][1], whole[a][2], whole[a][3]});
        const double hi = std::max({whole[a][0], whole[a][1], whole[a][2], whole[a][3]});
        for (int i = 0; i < 4; ++i)
            if (whole[a][i] != lo && whole[a][i] != hi) return false;
        span[a] = int(lo);
        span[a + 2] = int(hi);
    }
    return CutAt(span[0], span[2], clip[0], clip[2]) && CutAt(span[1], span[3], clip[1], clip[3]);
}

// Whether n bytes of a coverage mask are all 255, read in words (glyph
// rows are short: a call of memcmp would cost more than the test). The
// last word of a row may overlap the one before it.
inline bool FullMask(const unsigned char* mask, std::size_t n)
{
    const auto word8 = [](const unsigned char* at) {
        std::uint64_t v;
        std::memcpy(&v, at, 8);
        return v;
    };
    const auto word4 = [](const unsigned char* at) {
        std::uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    };
    if (n >= 8) {
        std::uint64_t all = word8(mask + n - 8);
        for (std::size_t i = 0; i + 8 <= n; i += 8) all &= word8(mask + i);
        return all == ~std::uint64_t(0);
    }
    if (n >= 4) return (word4(mask) & word4(mask + n - 4)) == ~std::uint32_t(0);
    for (std::size_t i = 0; i < n; ++i)
        if (mask[i] != 255) return false;
    return true;
}

// One row of coverage bytes as the covers of opaque ink: the format's
// blend_solid_hspan, without the pixels of coverage 0, which it leaves as
// they are.
template<class PixFmt>
void BlendCoverageRow(PixFmt& pixf, int x, int y, unsigned len, const typename PixFmt::color_type& ink,
                      const unsigned char* covers)
{
    auto* p = pixf.pix_ptr(x, y);
    for (unsigned i = 0; i < len; ++i, p += PixFmt::pix_width) {
        const unsigned cover = covers[i];
        if (cover == 0) continue;
        if (cover == 255) {
            PixFmt::make_pix(p, ink);  // what blending at full cover writes
            continue;
        }
        PixFmt::BlendPix(p, ink, cover);
    }
}

// BlendCoverageRow for a target row that meets no soft mask, with the ink
// as bytes: the same pixels in one loop without a branch per pixel. Opaque
// ink at cover c weighs alpha c (BlendPix's (255 * (c + 1)) >> 8), and
// (s * c + d * (256 - c)) >> 8 is (d * 256 + c * (s - d)) >> 8, which at
// cover 0 keeps d; taking cover 255 as 256 there gives s, the copy
// BlendPix makes. A stored alpha a becomes a + c - ((a * c + 255) >> 8),
// 255 at cover 255 and a at cover 0. Covers of 0 at the row's ends are
// stepped over.
template<class PixFmt>
void InkCoverageRow(unsigned char* p, const unsigned char* covers, unsigned len, const unsigned char* ink)
{
    constexpr unsigned width = PixFmt::pix_width, inks = PixFmt::inks;
    // The ink in locals: the target's bytes cannot then alias it.
    int s[inks];
    for (unsigned k = 0; k < inks; ++k) s[k] = ink[k];
    while (len > 0 && covers[len - 1] == 0) --len;
    unsigned i = 0;
    while (i < len && covers[i] == 0) ++i;
    for (p += i * width; i < len; ++i, p += width) {
        const int c = covers[i];
        const int weight = c + ((c + 1) >> 8);
        // Each component spelt out (a loop over them stays a loop).
        const auto blend = [&](unsigned k) {
            const int d = p[k];
            p[k] = static_cast<unsigned char>((d * 256 + weight * (s[k] - d)) >> 8);
        };
        blend(0);
        if constexpr (inks > 1) blend(1), blend(2);
        if constexpr (inks > 3) blend(3);
        if constexpr (PixFmt::stored_alpha) {
            const unsigned a = p[inks];
            p[inks] = static_cast<unsigned char>(a + unsigned(c) - ((a * unsigned(c) + 255) >> 8));
        }
    }
}

}  // namespace

namespace {

// Where a glyph bitmap lands: raster pixel (x, y) at (x + left, top - y) of
// glyph space, then the glyph matrix, then the CTM. False for a matrix that
// maps it nowhere (singular or not finite).
bool GlyphPlacement(std::int32_t left, std::int32_t top, const double* glyphMatrix, const agg::trans_affine& ctm,
                    agg::trans_affine& m)
{
    m = agg::trans_affine(1.0, 0.0, 0.0, -1.0, double(left), double(top));
    m *= agg::trans_affine(glyphMatrix[0], glyphMatrix[1], glyphMatrix[2], glyphMatrix[3], glyphMatrix[4],
                           glyphMatrix[5]);
    m *= ctm;
    const double det = m.determinant();
    return std::isfinite(det) && std::isfinite(m.tx) && std::isfinite(m.ty) && det != 0 && std::isfinite(1.0 / det);
}

// The nearest sampling's cells (Cell) of n pixel centres along one axis of
// an upright placement, at(i) giving centre i's bitmap coordinate as the
// general path computes it. The centres' coordinates are affine in i; when
// those of the first and the last centre lie well inside their cells
// (clear of a cell's ends by more than rounding could move them) and the
// two cells are n - 1 apart, every centre between lies as well inside the
// cell the same distance along, so the cells are a run stepping by one:
// the first is written and the step (1 or -1) returned (FillRun writes the
// others where they are wanted). Otherwise each centre's cell is computed
// and 0 returned.
template<class At>
int AxisCells(int n, int size, int* cells, At&& at)
{
    using Sampler = AGG::span_image_filter_alpha_nn<agg::image_accessor_clip<AGG::pixfmt_graya>>;
    if (n <= 0) return 0;
    const double first = at(0), last = n > 1 ? at(n - 1) : first;
    // Cell(v) is k for v from k - 1/512 up to k + 1 - 1/512 (inside the
    // bitmap and one cell around it).
    constexpr double margin = 1.0 / 4096, low = -1.0 / 512 + margin, high = 1.0 - 1.0 / 512 - margin;
    const int c0 = Sampler::Cell(first, size), c1 = Sampler::Cell(last, size);
    const int step = c1 >= c0 ? 1 : -1;
    if (n > 1 && c0 >= 0 && c0 < size && c1 >= 0 && c1 < size && std::abs(c1 - c0) == n - 1 &&
        first - c0 >= low && first - c0 <= high && last - c1 >= low && last - c1 <= high) {
        cells[0] = c0;
        return step;
    }
    cells[0] = c0;
    for (int i = 1; i < n; ++i) cells[i] = i == n - 1 ? c1 : Sampler::Cell(at(i), size);
    return 0;
}

// The cells of a run AxisCells found (step 1 or -1) after its first; none
// for step 0 (all written already).
inline void FillRun(int* cells, int n, int step)
{
    for (int i = 1; step != 0 && i < n; ++i) cells[i] = cells[0] + step * i;
}

}  // namespace

void Renderer::DrawGlyph(const unsigned char* pixels, std::int32_t w, std::int32_t rows, std::int32_t left,
                         std::int32_t top, const double* glyphMatrix)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Rendering::Renderer::DrawGlyph";
    if (!raster || pixels == nullptr || glyphMatrix == nullptr || w <= 0 || rows <= 0) return;
    if (std::int64_t(w) * 5 > 0x7fffffff) return;
    CORVANE_GUARD_BEGIN
    agg::trans_affine m;
    if (!GlyphPlacement(left, top, glyphMatrix, gs.ctm, m)) return;  // a singular matrix paints nothing
    agg::trans_affine inverse = m;
    inverse.invert();

    // The device clip, narrowed by a rectangular clip (an uncoloured glyph
    // meets no clip path).
    double box[4];
    std::memcpy(box, deviceClip, sizeof box);
    if (!uncoloredGlyph && !ScissorBox(box)) return;

    // An upright bitmap whose corners fall on whole pixels inside that box,
    // with no clip path to meet, covers each of its pixels whole: its rows
    // go to the target without a rasteriser, through the same sampling and
    // blending as the spans of the general path.
    int span[4] = {0, 0, 0, 0};
    const bool whole = m.shx == 0 && m.shy == 0 && (uncoloredGlyph || !gs.clipActive || gs.clipIsRect) &&
                       WholePixelRectangle(m, w, rows, box, span);

    Rasterizer shape;
    shape.clip_box(box[0], box[1], box[2], box[3]);
    agg::path_storage rect;
    rect.move_to(0, 0);
    rect.line_to(w, 0);
    rect.line_to(w, rows);
    rect.line_to(0, rows);
    rect.close_polygon();
    agg::conv_transform<agg::path_storage> device(rect, m);
    if (!whole && !shape.add_path(device)) return;

    const unsigned weight = AGG::ComponentByte(gs.fillAlpha);
    raster->WithStack(colorModel, alpha, [&](auto& stack) {
        using Color = typename std::remove_reference_t<decltype(stack)>::color_type;
        using SourceFormat = typename GlyphSource<Color>::format;
        AGG::row_accessor<unsigned char> rowsOfGlyph(const_cast<unsigned char*>(pixels), unsigned(w), unsigned(rows),
                                                     w * int(SourceFormat::pix_width));
        SourceFormat format(rowsOfGlyph);
        agg::image_accessor_clip<SourceFormat> source(format, GlyphSource<Color>::Background());
        AGG::span_image_filter_alpha_nn<agg::image_accessor_clip<SourceFormat>> gen(source, inverse, weight, w, rows);
        agg::span_allocator<Color> alloc;
        if (!whole) {
            RenderClippedSpans(shape, stack.base, alloc, gen, !uncoloredGlyph);
            return;
        }
        const int len = span[2] - span[0];
        if (len <= 0) return;
        glyphCovers.assign(std::size_t(len), agg::cover_full);
        gen.prepare();
        for (int y = span[1]; y < span[3]; ++y) {
            Color* colors = alloc.allocate(unsigned(len));
            gen.generate(colors, span[0], y, unsigned(len));
            stack.base.blend_color_hspan(span[0], y, unsigned(len), colors, glyphCovers.data(), agg::cover_full);
        }
    });
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, fn)
}

bool Renderer::DrawGlyphCoverage(const unsigned char* coverage, std::int32_t w, std::int32_t rows, std::int32_t left,
                                 std::int32_t top, const double* glyphMatrix, const unsigned char* ink, unsigned inks)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Rendering::Renderer::DrawGlyphCoverage";
    if (!raster || coverage == nullptr || glyphMatrix == nullptr || w <= 0 || rows <= 0) return true;
    if (std::int64_t(w) * 5 > 0x7fffffff) return true;
    CORVANE_GUARD_BEGIN
    agg::trans_affine m;
    if (!GlyphPlacement(left, top, glyphMatrix, gs.ctm, m)) return true;
    double box[4];
    std::memcpy(box, deviceClip, sizeof box);
    if (!uncoloredGlyph && !ScissorBox(box)) return true;
    int span[4] = {0, 0, 0, 0};
    if (m.shx != 0 || m.shy != 0 || (!uncoloredGlyph && ClipByPath()) ||
        !NearWholePixelRectangle(m, w, rows, box, span))
        return false;
    agg::trans_affine inverse = m;
    inverse.invert();
    const int len = span[2] - span[0], height = span[3] - span[1];
    if (len <= 0 || height <= 0) return true;
    // An upright placement: a pixel's bitmap column depends on its x only
    // and its row on its y only; the cells are those the general path's
    // nearest sampling finds.
    glyphCells.resize(std::size_t(len) + std::size_t(height));
    int* columns = glyphCells.data();
    int* rowCells = columns + len;
    const auto centre = [&](int i, int j, int axis) {
        double px = span[0] + i + 0.5, py = span[1] + j + 0.5;
        inverse.transform(&px, &py);
        return axis == 0 ? px : py;
    };
    const int columnStep = AxisCells(len, w, columns, [&](int i) { return centre(i, 0, 0); });
    const int rowStep = AxisCells(height, rows, rowCells, [&](int j) { return centre(0, j, 1); });
    const unsigned weight = AGG::ComponentByte(gs.fillAlpha);
    // Opaque ink and bitmap columns one after another (the common case): a
    // row whose coverage mask is all 255 there blends the bitmap's row
    // straight into the target as covers of the solid ink, which gives the
    // pixels the general rows below give.
    bool direct = weight == 255 && (columnStep == 1 || len == 1);
    for (int i = 1; direct && columnStep == 0 && i < len; ++i) direct = columns[i] == columns[0] + i;
    // Mask rows known to be all 255 (no soft mask in force) need no look.
    const bool unmasked = raster->maskKnown && !raster->maskHeld;
    bool drawn = false;
    raster->WithStack(colorModel, alpha, [&](auto& stack) {
        using Stack = std::remove_reference_t<decltype(stack)>;
        using Color = typename Stack::color_type;
        if (Color::channels != inks) return;
        drawn = true;
        Color inked = GlyphSource<Color>::Background(), outside = inked;
        for (unsigned i = 0; i < inks; ++i) inked[i] = ink[i];
        Color solid = inked;
        solid.a = 255;
        // The part of the span inside the bitmap's columns and the target.
        int i0 = 0, i1 = len;
        if (direct) {
            i0 = std::max({0, -columns[0], -span[0]});
            i1 = std::min({len, w - columns[0], int(stack.pixf.width()) - span[0]});
        }
        FillRun(columns, len, columnStep);
        FillRun(rowCells, height, rowStep);
        agg::span_allocator<Color> alloc;
        bool coversMade = false;
        for (int j = 0; j < height; ++j) {
            const int row = rowCells[j];
            const unsigned char* source = row >= 0 && row < rows ? coverage + std::size_t(row) * std::size_t(w) : nullptr;
            if (direct) {
                const int y = span[1] + j;
                if (source == nullptr || i0 >= i1 || y < 0 || y >= int(stack.pixf.height())) continue;
                if (unmasked) {
                    InkCoverageRow<typename Stack::pixfmt_type>(stack.pixf.pix_ptr(span[0] + i0, y),
                                                                source + columns[0] + i0, unsigned(i1 - i0), ink);
                    continue;
                }
                if (FullMask(raster->MaskRows().row_ptr(y) + span[0] + i0, std::size_t(i1 - i0))) {
                    BlendCoverageRow(stack.pixf, span[0] + i0, y, unsigned(i1 - i0), solid, source + columns[0] + i0);
                    continue;
                }
            }
            Color* colors = alloc.allocate(unsigned(len));
            // Pixels of alpha 0 keep their value: only the run from the
            // first to the last inked one is blended.
            int first = len, last = -1;
            for (int i = 0; i < len; ++i) {
                const int column = columns[i];
                if (source && column >= 0 && column < w) {
                    colors[i] = inked;
                    colors[i].a = typename Color::value_type((unsigned(source[column]) * weight + 127) / 255);
                    if (colors[i].a != 0) first = std::min(first, i), last = i;
                } else {
                    colors[i] = outside;
                }
            }
            if (last < first) continue;
            if (!coversMade) glyphCovers.assign(std::size_t(len), agg::cover_full), coversMade = true;
            stack.base.blend_color_hspan(span[0] + first, span[1] + j, unsigned(last - first + 1), colors + first,
                                         glyphCovers.data(), agg::cover_full);
        }
    });
    return drawn;
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, fn)
}

}  // namespace Corvane::Varn::DAL::Rendering
