#pragma once
// The raster machinery of the renderer: rasteriser, scanlines, the renderer
// stack of each pixel format, bounded geometry, the dash generator and the
// polygon clipper adaptor. Heavy: include it only in the renderer's own
// sources (and its tests, fuzz program and benchmark), never in a header
// that others include.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include <agg_alpha_mask_u8.h>
#include <agg_basics.h>
#include <agg_conv_adaptor_vcgen.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_amask_adaptor.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_rasterizer_sl_clip.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>
#include <clipper.hpp>

#include "varn/dal/render/PixelFormats.h"

namespace Corvane::Varn::DAL::Rendering {

// Every device coordinate that reaches a rasteriser or the polygon clipper is
// clamped to this many pixels either side of the origin: the rasteriser's
// 24.8 fixed point and the clipper's fast integer range (x 100) hold it.
inline constexpr double maxDeviceCoordinate = 4194304.0;  // 2^22
// The clipper's integer scale: 1/100 pixel.
inline constexpr double clipperScale = 100.0;

inline double ClampCoordinate(double v) noexcept
{
    return v < -maxDeviceCoordinate ? -maxDeviceCoordinate : v > maxDeviceCoordinate ? maxDeviceCoordinate : v;
}

// A clamped coordinate on a grid of 1/1024 px (finer than the rasteriser's
// 1/256): two coordinates are then equal or at least 1/1024 apart, so the
// clipper's intersections never divide by a vanishing difference.
inline double BoundCoordinate(double v) noexcept { return std::nearbyint(ClampCoordinate(v) * 1024.0) / 1024.0; }

}  // namespace Corvane::Varn::DAL::Rendering

namespace Corvane::Varn::AGG {

// Unpacked scanlines (one coverage byte per pixel) with 32-bit span x and
// length (targets wider than 32,767 px).
using scanline_u8 = agg::scanline32_u8;

// Paints the rasteriser's coverage in one colour through a base renderer
// (the library's function does not take the 32-bit scanlines).
template<class Rasterizer, class Scanline, class BaseRenderer, class Color>
void render_scanlines_aa_solid(Rasterizer& ras, Scanline& sl, BaseRenderer& ren, const Color& color)
{
    agg::renderer_scanline_aa_solid<BaseRenderer> solid(ren);
    solid.color(color);
    agg::render_scanlines(ras, sl, solid);
}

}  // namespace Corvane::Varn::AGG

namespace Corvane::Varn::DAL::Rendering {

// The rasteriser: clipping in doubles before the 24.8 conversion, so that
// nothing past the clip box is ever converted to fixed point (ras_conv_int
// would clip in 24.8 integers, whose differences across the clamped range
// of coordinates pass 32 bits).
struct Rasterizer : agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip<agg::ras_conv_dbl>> {
    // Adds every vertex of vs, coordinates clamped and put on the grid of
    // BoundCoordinate. A vertex that is not finite drops the whole path:
    // the rasteriser is emptied and the result is false.
    template<class VertexSource>
    bool add_path(VertexSource& vs, unsigned pathId = 0)
    {
        double x = 0, y = 0;
        unsigned cmd;
        bool started = false;
        vs.rewind(pathId);
        while (!agg::is_stop(cmd = vs.vertex(&x, &y))) {
            if (agg::is_vertex(cmd)) {
                if (!std::isfinite(x) || !std::isfinite(y)) {
                    reset();
                    return false;
                }
                x = BoundCoordinate(x);
                y = BoundCoordinate(y);
                // A path that starts without a move starts at its first vertex.
                if (!started || agg::is_move_to(cmd)) move_to_d(x, y);
                else line_to_d(x, y);
                started = true;
            } else if (agg::is_close(cmd)) {
                close_polygon();
            }
        }
        return true;
    }
};

// ---- dashes

// A dash generator over any number of lengths: lengths alternate on and off,
// starting with on; the pattern starts at the given offset into it and
// restarts with every sub-path. No lengths: nothing is output.
class vcgen_dash_list {
public:
    void Lengths(std::vector<double> lengths, double start);
    // Dashes whose source coordinates map (by toDevice) outside the box are
    // not output, only counted along: the pattern continues as if they were
    // there. The box must hold the render area widened by what a dash's
    // caps and joins reach.
    void Visible(const agg::trans_affine& toDevice, double x1, double y1, double x2, double y2);

    // The generator interface of agg::conv_adaptor_vcgen.
    void remove_all();
    void add_vertex(double x, double y, unsigned cmd);
    void rewind(unsigned);
    unsigned vertex(double* x, double* y);

private:
    struct Point {
        double x, y;
    };
    std::vector<double> lengths;
    double total = 0;
    double start = 0;
    std::vector<Point> points;
    bool closed = false;
    // Output state.
    std::size_t segment = 0, segments = 0;
    double along = 0;     // position in the current segment
    std::size_t dash = 0; // current entry of lengths
    double rest = 0;      // what is left of it
    bool started = false; // a move_to of the current "on" entry was output
    bool done = true;
    // The visible part of the current segment, as distances along it.
    bool prepared = false;
    double enter = 0, exit = 0;
    bool bounded = false;
    agg::trans_affine device;
    double box[4] = {0, 0, 0, 0};

    void Skip(double distance);
    void VisibleRange(const Point& a, const Point& b, double len);
    std::size_t steps = 0;
    static constexpr std::size_t maxSteps = std::size_t(1) << 24;
};

// The dashed vertex source over vcgen_dash_list.
template<class VertexSource>
using conv_dash = agg::conv_adaptor_vcgen<VertexSource, vcgen_dash_list>;

// The dash list of a graphics state's array and phase: pairs of dash and
// gap, an odd array repeated whole, every entry by its absolute value;
// pairs of two zeros are skipped, a zero dash with a gap becomes
// 0.001 x gap. Empty when nothing is left (nothing is painted then).
struct DashList {
    std::vector<double> lengths;
    double start = 0;
    double period = 0;
};
DashList MakeDashList(const std::vector<double>& array, double phase);

// ---- clip polygons

using ClipPolygons = ClipperLib::Paths;

// Reads a vertex source into integer polygons (1/100 px, clamped), one per
// sub-path; non-finite vertices have been filtered before.
template<class VertexSource>
void ReadPolygons(VertexSource& vs, ClipPolygons& out)
{
    out.clear();
    double x = 0, y = 0;
    unsigned cmd;
    vs.rewind(0);
    while (!agg::is_stop(cmd = vs.vertex(&x, &y))) {
        if (agg::is_move_to(cmd)) {
            if (out.empty() || !out.back().empty()) out.emplace_back();
        } else if (!agg::is_vertex(cmd)) {
            continue;
        }
        if (!std::isfinite(x) || !std::isfinite(y)) {
            out.clear();
            return;
        }
        if (out.empty()) out.emplace_back();
        out.back().emplace_back(ClipperLib::cInt(std::llround(ClampCoordinate(x) * clipperScale)),
                                ClipperLib::cInt(std::llround(ClampCoordinate(y) * clipperScale)));
    }
}

// The box of integer polygons (empty: x1 > x2), and whether two boxes
// share a point.
struct PolygonBox {
    ClipperLib::cInt x1, y1, x2, y2;
};
inline PolygonBox BoxOf(const ClipperLib::Path& p)
{
    PolygonBox b{0, 0, -1, -1};
    if (p.empty()) return b;
    b = {p[0].X, p[0].Y, p[0].X, p[0].Y};
    for (const ClipperLib::IntPoint& q : p) {
        b.x1 = std::min(b.x1, q.X), b.y1 = std::min(b.y1, q.Y);
        b.x2 = std::max(b.x2, q.X), b.y2 = std::max(b.y2, q.Y);
    }
    return b;
}
inline PolygonBox BoxOf(const ClipPolygons& polygons)
{
    PolygonBox all{0, 0, -1, -1};
    for (const ClipperLib::Path& p : polygons) {
        const PolygonBox b = BoxOf(p);
        if (b.x1 > b.x2) continue;
        if (all.x1 > all.x2) {
            all = b;
        } else {
            all.x1 = std::min(all.x1, b.x1), all.y1 = std::min(all.y1, b.y1);
            all.x2 = std::max(all.x2, b.x2), all.y2 = std::max(all.y2, b.y2);
        }
    }
    return all;
}
inline bool Overlaps(const PolygonBox& a, const PolygonBox& b)
{
    return a.x1 <= a.x2 && b.x1 <= b.x2 && a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

// Intersects subject with clip (Clipper's exceptions become library errors).
void IntersectPolygons(const ClipPolygons& subject, bool subjectNonZero, const ClipPolygons& clip,
                       bool clipNonZero, ClipPolygons& result);

// The polygon operations of the adaptor: intersection only.
enum clipper_op_e { clipper_and };

// The intersection of a vertex source with the clip polygons, as a vertex
// source of closed polygons in device space. The intersection is computed
// on rewind. Separate: the source's polygons are outlines each whole on its
// own (a dashed stroke's, one per dash), which may be clipped one at a time.
template<class VertexSource>
class conv_clipper {
public:
    conv_clipper(VertexSource& vs, const ClipPolygons& clip, clipper_op_e operation, bool subjectNonZero,
                 bool separateOutlines = false)
        : source(&vs), clip(&clip), nonZero(subjectNonZero), separate(separateOutlines), clipBox(BoxOf(clip))
    {
        static_cast<void>(operation);  // clipper_and
    }
    void rewind(unsigned)
    {
        ClipPolygons subject;
        ReadPolygons(*source, subject);
        // Polygons wholly outside the clip's box cannot contribute (and are
        // the many dashes of a stroke that runs off the page): the clipper
        // never sees them.
        std::erase_if(subject, [this](const ClipperLib::Path& p) { return !Overlaps(BoxOf(p), clipBox); });
        if (separate && subject.size() > kClippedTogether) {
            // Many dashes, which may lie over each other (a path that runs
            // back over itself): clipped together, every crossing of two of
            // them is a step of the clipper's sweep. One at a time each costs
            // its own size, and the clipper orients its results alike, so the
            // nonzero fill still paints their union.
            result.clear();
            ClipPolygons one(1), part;
            for (ClipperLib::Path& p : subject) {
                one[0] = std::move(p);
                IntersectPolygons(one, nonZero, *clip, true, part);
                for (ClipperLib::Path& q : part) result.push_back(std::move(q));
            }
        } else {
            IntersectPolygons(subject, nonZero, *clip, true, result);
        }
        polygon = 0;
        point = 0;
        closePending = false;
    }
    unsigned vertex(double* x, double* y)
    {
        for (;;) {
            if (polygon >= result.size()) {
                if (closePending) {
                    closePending = false;
                    return unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close);
                }
                return agg::path_cmd_stop;
            }
            const ClipperLib::Path& p = result[polygon];
            if (point < p.size()) {
                *x = double(p[point].X) / clipperScale;
                *y = double(p[point].Y) / clipperScale;
                const bool first = point == 0;
                ++point;
                closePending = true;
                return first ? agg::path_cmd_move_to : agg::path_cmd_line_to;
            }
            ++polygon;
            point = 0;
            if (closePending) {
                closePending = false;
                return unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close);
            }
        }
    }

private:
    // Up to this many separate outlines are clipped in one go.
    static constexpr std::size_t kClippedTogether = 64;
    VertexSource* source;
    const ClipPolygons* clip;
    bool nonZero;
    bool separate;
    PolygonBox clipBox;
    ClipPolygons result;
    std::size_t polygon = 0, point = 0;
    bool closePending = false;
};

// ---- renderer stacks

}  // namespace Corvane::Varn::DAL::Rendering

namespace Corvane::Varn::AGG {

// The coverage mask over the mask rows (Anti-Grain Geometry's unclipped
// one-byte mask), or,
// while the rows are not made, 255 everywhere: covers pass unchanged, as
// they do through rows of 255 ((255 + c * 255) >> 8 is c).
class amask_no_clip_u8 {
public:
    using cover_type = agg::int8u;
    enum cover_scale_e { cover_shift = 8, cover_none = 0, cover_full = 255 };

    explicit amask_no_clip_u8(row_accessor<unsigned char>& rows) : rows(&rows) {}
    amask_no_clip_u8(const amask_no_clip_u8&) = delete;
    amask_no_clip_u8& operator=(const amask_no_clip_u8&) = delete;

    bool Full() const noexcept { return full; }
    void SetFull(bool f) noexcept { full = f; }

    cover_type pixel(int x, int y) const { return full ? cover_type(cover_full) : rows->row_ptr(y)[x]; }
    cover_type combine_pixel(int x, int y, cover_type val) const
    {
        return full ? val : cover_type((cover_full + val * rows->row_ptr(y)[x]) >> cover_shift);
    }
    void fill_hspan(int x, int y, cover_type* dst, int n) const
    {
        if (full) std::memset(dst, cover_full, std::size_t(n));
        else std::memcpy(dst, rows->row_ptr(y) + x, std::size_t(n));
    }
    void combine_hspan(int x, int y, cover_type* dst, int n) const
    {
        if (full) return;
        const agg::int8u* m = rows->row_ptr(y) + x;
        for (int i = 0; i < n; ++i) dst[i] = cover_type((cover_full + dst[i] * m[i]) >> cover_shift);
    }
    void fill_vspan(int x, int y, cover_type* dst, int n) const
    {
        for (int i = 0; i < n; ++i) dst[i] = pixel(x, y + i);
    }
    void combine_vspan(int x, int y, cover_type* dst, int n) const
    {
        if (full) return;
        for (int i = 0; i < n; ++i) dst[i] = combine_pixel(x, y + i, dst[i]);
    }

private:
    row_accessor<unsigned char>* rows;
    bool full = false;
};

}  // namespace Corvane::Varn::AGG

namespace Corvane::Varn::DAL::Rendering {

// One pixel format over the target with the coverage-mask adaptor, a
// clipping base renderer and the two solid renderers (stroke, fill).
template<class PixFmt>
struct RendererStack {
    using pixfmt_type = PixFmt;
    using color_type = typename PixFmt::color_type;
    using adaptor_type = agg::pixfmt_amask_adaptor<PixFmt, AGG::amask_no_clip_u8>;
    using base_type = agg::renderer_base<adaptor_type>;
    using solid_type = agg::renderer_scanline_aa_solid<base_type>;

    RendererStack(AGG::row_accessor<unsigned char>& target, AGG::amask_no_clip_u8& mask)
        : pixf(target), adaptor(pixf, mask), base(adaptor), stroke(base), fill(base)
    {
    }
    PixFmt pixf;
    adaptor_type adaptor;
    base_type base;
    solid_type stroke;
    solid_type fill;
};

// A colour of the format's type from components of its model and an alpha.
template<class Color>
Color MakeColor(const std::vector<double>& components, double alpha);

}  // namespace Corvane::Varn::DAL::Rendering
