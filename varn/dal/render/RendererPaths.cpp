// Path painting: stroke outlines and fill areas of the current path, the
// clip path, and solid painting in every pixel format. The one place where
// the stroke and fill pipelines are instantiated.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <agg_bounding_rect.h>
#include <agg_scanline_boolean_algebra.h>

#include "varn/Errors.h"
#include "varn/dal/render/RasterObjects.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL::Rendering {

namespace {

// A stroke is never made wider than this many device pixels: round joins
// and caps are approximated by arcs whose segment count grows with the
// width, and a wider stroke covers any target anyway.
constexpr double maxDeviceStrokeWidth = 100000.0;
// Dashes are drawn only while a period spans at least this many device
// pixels and the path holds at most this many dashes; otherwise the stroke
// is drawn undashed.
constexpr double minDashPeriod = 0.1;
constexpr double maxDashCount = 1e6;

bool Finite(const agg::trans_affine& m)
{
    return std::isfinite(m.sx) && std::isfinite(m.shy) && std::isfinite(m.shx) && std::isfinite(m.sy) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

double PathLength(agg::path_storage& p)
{
    double length = 0, px = 0, py = 0, sx0 = 0, sy0 = 0, x = 0, y = 0;
    unsigned cmd;
    bool any = false;
    p.rewind(0);
    while (!agg::is_stop(cmd = p.vertex(&x, &y))) {
        if (agg::is_move_to(cmd)) {
            sx0 = px = x;
            sy0 = py = y;
            any = true;
        } else if (agg::is_vertex(cmd)) {
            length += std::hypot(x - px, y - py);
            px = x;
            py = y;
        } else if (agg::is_end_poly(cmd) && agg::is_closed(cmd) && any) {
            length += std::hypot(sx0 - px, sy0 - py);
            px = sx0;
            py = sy0;
        }
    }
    return length;
}

// The device corners of a path that is one outline of straight lines through
// m: a move and at most four more points (repeated points aside, the last may
// return to the first). The number of corners, or -1 for anything else.
int OutlineCorners(const agg::path_storage& p, const agg::trans_affine& m, double (&xs)[5], double (&ys)[5])
{
    int n = 0;
    const unsigned total = p.total_vertices();
    for (unsigned i = 0; i < total; ++i) {
        double x, y;
        const unsigned cmd = p.vertex(i, &x, &y);
        if (agg::is_stop(cmd)) break;
        if (agg::is_end_poly(cmd)) continue;
        if (agg::is_move_to(cmd)) {
            if (n != 0) return -1;
        } else if (!agg::is_line_to(cmd) || n == 0) {
            return -1;  // curves, or a line without a start
        }
        m.transform(&x, &y);
        if (!std::isfinite(x) || !std::isfinite(y)) return -1;
        x = ClampCoordinate(x), y = ClampCoordinate(y);
        if (n > 0 && x == xs[n - 1] && y == ys[n - 1]) continue;
        if (n == 5) return -1;
        xs[n] = x, ys[n] = y, ++n;
    }
    if (n == 5) {
        if (xs[4] != xs[0] || ys[4] != ys[0]) return -1;
        n = 4;
    }
    return n;
}

// The device box of a path that is one upright rectangle through m: a move
// and three or four lines (repeated points aside, the last may return to the
// first), edges horizontal and vertical in turn. False for anything else.
bool UprightRectangle(const agg::path_storage& p, const agg::trans_affine& m, double* box)
{
    double xs[5], ys[5];
    int n = OutlineCorners(p, m, xs, ys);
    if (n != 4) return false;
    const bool firstHorizontal = ys[0] == ys[1];
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const bool horizontal = (i % 2 == 0) == firstHorizontal;
        if (horizontal ? ys[i] != ys[j] : xs[i] != xs[j]) return false;
    }
    box[0] = std::fmin(std::fmin(xs[0], xs[1]), std::fmin(xs[2], xs[3]));
    box[1] = std::fmin(std::fmin(ys[0], ys[1]), std::fmin(ys[2], ys[3]));
    box[2] = std::fmax(std::fmax(xs[0], xs[1]), std::fmax(xs[2], xs[3]));
    box[3] = std::fmax(std::fmax(ys[0], ys[1]), std::fmax(ys[2], ys[3]));
    return true;
}

// Whether the path, one convex outline of three or four corners through m
// (a rectangle under any CTM), holds the clip whole, edges included: the
// corners of its box (x1, y1, x2, y2, device space), else every vertex of
// its outline (a clip of at most kMaxHeldVertices vertices). False for
// anything else.
constexpr unsigned kMaxHeldVertices = 4096;

bool ConvexHoldsClip(const agg::path_storage& p, const agg::trans_affine& m, const double* box,
                     const agg::path_storage* outline)
{
    double xs[5], ys[5];
    int n = OutlineCorners(p, m, xs, ys);
    if (n < 3) return false;
    // Every turn the same way round: with at most four corners the outline
    // is then convex and goes round once.
    double sign = 0;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n, k = (i + 2) % n;
        const double turn = (xs[j] - xs[i]) * (ys[k] - ys[j]) - (ys[j] - ys[i]) * (xs[k] - xs[j]);
        if (!(turn != 0)) return false;
        if (sign == 0) sign = turn;
        else if ((turn > 0) != (sign > 0)) return false;
    }
    auto inside = [&](double bx, double by) {
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            const double side = (xs[j] - xs[i]) * (by - ys[i]) - (ys[j] - ys[i]) * (bx - xs[i]);
            if (sign > 0 ? side < 0 : side > 0) return false;
        }
        return true;
    };
    bool corners = true;
    for (int c = 0; c < 4 && corners; ++c) corners = inside(box[c & 1 ? 2 : 0], box[c & 2 ? 3 : 1]);
    if (corners) return true;
    // A convex outline holds a polygon when it holds its every vertex.
    if (!outline || outline->total_vertices() > kMaxHeldVertices) return false;
    const unsigned count = outline->total_vertices();
    bool any = false;
    for (unsigned i = 0; i < count; ++i) {
        double x, y;
        if (!agg::is_vertex(outline->vertex(i, &x, &y))) continue;
        if (!inside(x, y)) return false;
        any = true;
    }
    return any;
}

// The outline, its repeated points dropped, when it is one simple polygon
// (no two edges meet but neighbours at their common corner) of at most
// kMaxSimpleCorners corners, of some area, inside the box x1, y1, x2, y2;
// false otherwise. Such an outline covers the same pixels under either fill
// rule and meets the box in itself.
constexpr std::size_t kMaxSimpleCorners = 256;

bool SimpleInside(ClipperLib::Path& p, const double* box)
{
    using ClipperLib::cInt;
    using ClipperLib::IntPoint;
    p.erase(std::unique(p.begin(), p.end()), p.end());
    while (p.size() > 1 && p.front() == p.back()) p.pop_back();
    const std::size_t n = p.size();
    if (n < 3 || n > kMaxSimpleCorners) return false;
    for (const IntPoint& q : p) {
        const double x = double(q.X) / clipperScale, y = double(q.Y) / clipperScale;
        if (!(x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3])) return false;
    }
    // Coordinates are within 2^29, so the products below fit 64 bits.
    auto cross = [](const IntPoint& a, const IntPoint& b, const IntPoint& c) {
        const cInt v = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    };
    auto within = [](const IntPoint& a, const IntPoint& b, const IntPoint& c) {
        return std::min(a.X, b.X) <= c.X && c.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= c.Y &&
               c.Y <= std::max(a.Y, b.Y);
    };
    cInt area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const IntPoint &a = p[i], &b = p[(i + 1) % n], &c = p[(i + 2) % n];
        area += a.X * b.Y - b.X * a.Y;
        // A neighbour that turns straight back runs over its edge.
        if (cross(a, b, c) == 0 && (b.X - a.X) * (c.X - b.X) + (b.Y - a.Y) * (c.Y - b.Y) < 0) return false;
    }
    if (area == 0) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const IntPoint &a = p[i], &b = p[(i + 1) % n];
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
            const IntPoint &c = p[j], &d = p[(j + 1) % n];
            if (std::max(a.X, b.X) < std::min(c.X, d.X) || std::max(c.X, d.X) < std::min(a.X, b.X) ||
                std::max(a.Y, b.Y) < std::min(c.Y, d.Y) || std::max(c.Y, d.Y) < std::min(a.Y, b.Y))
                continue;
            const int d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
            if (d1 * d2 < 0 && d3 * d4 < 0) return false;
            if ((d1 == 0 && within(c, d, a)) || (d2 == 0 && within(c, d, b)) || (d3 == 0 && within(a, b, c)) ||
                (d4 == 0 && within(a, b, d)))
                return false;
        }
    }
    return true;
}

agg::line_cap_e CapOf(int cap)
{
    return cap == 1 ? agg::round_cap : cap == 2 ? agg::square_cap : agg::butt_cap;
}

// A miter longer than the miter limit is cut off square (a bevel), as PDF
// says; AGG's plain miter join would instead draw it clipped at the limit,
// a spike at every sharp turn.
agg::line_join_e JoinOf(int join)
{
    return join == 1 ? agg::round_join : join == 2 ? agg::bevel_join : agg::miter_join_revert;
}

}  // namespace

double MinimumStrokeWidth(double w, double sx, double sy)
{
    const double d = std::fmin(sx, sy);
    double m;
    if (d <= 0.2)
        m = 0.6;
    else if (d <= 0.5)
        m = 2 * d + 0.2;
    else if (d <= 1)
        m = 1.8 - 1.2 * d;
    else if (d <= 2)
        m = 0.86 - 0.26 * d;
    else if (d <= 3)
        m = 0.54 - 0.1 * d;
    else
        m = 0.36 - 0.04 * d;
    if (m < 0) m = 0;
    return std::fmax(w, m);
}

template<class VertexSource>
void Renderer::PreparePaintArea(Rasterizer& ras, VertexSource& vs)
{
    ras.add_path(vs);
}

bool Renderer::PathIsBounded() const
{
    if (!Finite(gs.ctm)) return false;
    const unsigned n = path.total_vertices();
    for (unsigned i = 0; i < n; ++i) {
        double x, y;
        const unsigned cmd = path.vertex(i, &x, &y);
        if (!agg::is_vertex(cmd)) continue;
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        gs.ctm.transform(&x, &y);
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
    }
    return true;
}

void Renderer::PrepareFill(Rasterizer& ras, bool nonZero)
{
    double box[4];
    const bool open = ScissorBox(box);
    ras.clip_box(box[0], box[1], box[2], box[3]);  // empties it too
    ras.filling_rule(nonZero ? agg::fill_non_zero : agg::fill_even_odd);
    if (!open || !PathIsBounded()) return;
    // A clip path is met when the coverage is painted (PaintCoverageWithColour).
    agg::conv_transform<agg::path_storage> device(path, gs.ctm);
    PreparePaintArea(ras, device);
}

// The least ink of a stroke widened to the minimum width, in device pixels
// of full coverage.
constexpr double kFaintestStroke = 0.2;

double Renderer::PrepareStroke(const RenderOptions& options, Rasterizer& ras)
{
    double box[4];
    const bool open = ScissorBox(box);
    ras.clip_box(box[0], box[1], box[2], box[3]);  // empties it too
    ras.filling_rule(agg::fill_non_zero);
    if (!open || !PathIsBounded() || !std::isfinite(gs.lineWidth)) return 1.0;
    // A clip path is met when the coverage is painted (PaintCoverageWithColour).
    return EmitStroke(options, box, [&](auto& outline) { PreparePaintArea(ras, outline); });
}

Renderer::Outline Renderer::StrokeOutline(const RenderOptions& options, agg::path_storage& out)
{
    out.remove_all();
    double box[4];
    if (!ScissorBox(box) || !PathIsBounded() || !std::isfinite(gs.lineWidth)) return Outline::none;
    bool tooLarge = false;
    EmitStroke(options, box, [&](auto& outline) {
        // Copied until the bound: the outline is made as it is read.
        if (tooLarge) return;
        outline.rewind(0);
        double x, y;
        for (unsigned cmd; !agg::is_stop(cmd = outline.vertex(&x, &y));) {
            if (out.total_vertices() >= kMaxStrokeOutlineVertices) {
                tooLarge = true;
                out.remove_all();
                return;
            }
            out.vertices().add_vertex(x, y, cmd);
        }
    });
    if (tooLarge) return Outline::tooLarge;
    return out.total_vertices() > 0 ? Outline::made : Outline::none;
}

template <class Finish>
double Renderer::EmitStroke(const RenderOptions& options, const double* box, Finish&& finish)
{
    const double s = gs.ctm.scale();

    // Dashes: measured in user space, also for hairlines.
    bool dashed = false;
    DashList dashes;
    if (!gs.dashArray.empty()) {
        bool finite = std::isfinite(gs.dashPhase);
        for (double v : gs.dashArray) finite = finite && std::isfinite(v);
        if (finite) {
            dashes = MakeDashList(gs.dashArray, gs.dashPhase);
            if (dashes.lengths.empty()) return 1.0;  // [0 0]: nothing at all
            const double pairs = double(dashes.lengths.size() / 2);
            const double count = PathLength(path) / dashes.period * pairs;
            dashed = dashes.period * s >= minDashPeriod && count <= maxDashCount;
        }
    }

    // Dashes are output only where they can reach the render area: the box
    // widened by the reach of caps and miter joins at the largest stretch
    // of the CTM.
    const double stretch = std::fabs(gs.ctm.sx) + std::fabs(gs.ctm.shy) + std::fabs(gs.ctm.shx) + std::fabs(gs.ctm.sy);
    auto limitDashes = [&](conv_dash<agg::path_storage>& dash, double halfWidthDevice,
                           const agg::trans_affine& toDevice) {
        const double reach = halfWidthDevice * std::fmax(2.0, std::isfinite(gs.miterLimit) ? gs.miterLimit : 2.0) + 2.0;
        if (!std::isfinite(reach)) return;
        dash.generator().Visible(toDevice, box[0] - reach, box[1] - reach, box[2] + reach, box[3] + reach);
    };
    if (gs.lineWidth == 0) {
        // A hairline: one device pixel wide, the generator's defaults.
        if (dashed) {
            conv_dash<agg::path_storage> dash(path);
            dash.generator().Lengths(dashes.lengths, dashes.start);
            limitDashes(dash, 1.0, gs.ctm);
            agg::conv_transform<conv_dash<agg::path_storage>> device(dash, gs.ctm);
            agg::conv_stroke<decltype(device)> stroke(device);
            stroke.width(1.0);
            finish(stroke);
        } else {
            agg::conv_transform<agg::path_storage> device(path, gs.ctm);
            agg::conv_stroke<decltype(device)> stroke(device);
            stroke.width(1.0);
            finish(stroke);
        }
        return 1.0;
    }

    double w = std::fabs(gs.lineWidth);
    // A stroke widened to the minimum keeps about its own ink: its coverage
    // is scaled down by its width over the minimum, though never below what
    // a line of kFaintestStroke px shows. A 0.05 px rule reads as a faint
    // line, as other readers draw it, not as a black one.
    double coverage = 1.0;
    if (options.minimumLineWidth) {
        const double device = s != 0 ? w * s : w;
        const double widened = MinimumStrokeWidth(device, sx, sy);
        if (widened > device) {
            coverage = std::fmin(1.0, std::fmax(device, kFaintestStroke) / widened);
            w = s != 0 ? widened / s : widened;
        }
    }
    if (s > 0 && w * s > maxDeviceStrokeWidth) w = maxDeviceStrokeWidth / s;
    if (s == 0 && w > maxDeviceStrokeWidth) w = maxDeviceStrokeWidth;
    const double miter = std::isfinite(gs.miterLimit) && gs.miterLimit >= 1 ? gs.miterLimit : 1.0;
    // Round joins and caps are flattened for the device size of the stroke:
    // within 1/8 px up to a device half-width of 400 px (some 60 segments a
    // half circle); wider strokes keep that count and a coarser tolerance.
    double approximation = s > 0 ? std::fmin(1e6, std::fmax(1e-6, s)) : 1.0;
    const double halfWidthDevice = w * (s > 0 ? s : 1.0) / 2;
    if (halfWidthDevice > 400) approximation *= 400 / halfWidthDevice;
    auto setUp = [&](auto& stroke) {
        stroke.width(w);
        stroke.line_cap(CapOf(gs.lineCap));
        stroke.line_join(JoinOf(gs.lineJoin));
        stroke.miter_limit(miter);
        stroke.approximation_scale(approximation);
    };
    if (dashed) {
        conv_dash<agg::path_storage> dash(path);
        dash.generator().Lengths(dashes.lengths, dashes.start);
        limitDashes(dash, w * stretch / 2, gs.ctm);
        agg::conv_stroke<conv_dash<agg::path_storage>> stroke(dash);
        setUp(stroke);
        agg::conv_transform<decltype(stroke)> device(stroke, gs.ctm);
        finish(device);
    } else {
        agg::conv_stroke<agg::path_storage> stroke(path);
        setUp(stroke);
        agg::conv_transform<decltype(stroke)> device(stroke, gs.ctm);
        finish(device);
    }
    return coverage;
}

void Renderer::CountPainted(const Rasterizer& ras) noexcept
{
    if (ras.min_x() > ras.max_x() || ras.min_y() > ras.max_y()) return;
    painted += (double(ras.max_x()) - ras.min_x() + 1) * (double(ras.max_y()) - ras.min_y() + 1);
}

void Renderer::PaintCoverageWithColour(Rasterizer& ras, const std::vector<double>& components, double a, bool stroke)
{
    CountPainted(ras);
    raster->WithStack(colorModel, alpha, [&](auto& stack) {
        using Color = typename std::remove_reference_t<decltype(stack)>::color_type;
        auto& solid = stroke ? stack.stroke : stack.fill;
        const Color colour = MakeColor<Color>(components, a);
        solid.color(colour);
        AGG::scanline_u8 sl;
        if (!ClipByPath()) {
            AGG::render_scanlines_aa_solid(ras, sl, stack.base, colour);
            return;
        }
        // The coverage times the clip path's.
        AGG::scanline_u8 sl1, sl2;
        AGG::sbool_intersect_shapes_aa(ras, ClipShape(), sl1, sl2, sl, solid);
    });
}

void Renderer::PaintCoverage(Rasterizer& ras, bool stroke, double opacity)
{
    PaintCoverageWithColour(ras, stroke ? gs.strokeColor : gs.fillColor,
                            (stroke ? gs.strokeAlpha : gs.fillAlpha) * opacity, stroke);
}

void Renderer::StrokePath(const RenderOptions& options)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Rendering::Renderer::StrokePath";
    if (!raster) return;
    CORVANE_GUARD_BEGIN
    const double coverage = PrepareStroke(options, raster->stroke);
    PaintCoverage(raster->stroke, true, coverage);
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, fn)
}

void Renderer::FillPath(const RenderOptions&, bool nonZero)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Rendering::Renderer::FillPath";
    if (!raster) return;
    CORVANE_GUARD_BEGIN
    PrepareFill(raster->fill, nonZero);
    PaintCoverage(raster->fill, false);
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, fn)
}

void Renderer::StrokeAndFillPath(const RenderOptions& options, bool nonZero)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Rendering::Renderer::StrokeAndFillPath";
    if (!raster) return;
    CORVANE_GUARD_BEGIN
    // A rasteriser of its own, so that the fill's and the stroke's coverage
    // are painted one after the other; it is limited to the render area
    // like the others.
    Rasterizer scratch;
    scratch.clip_box(deviceClip[0], deviceClip[1], deviceClip[2], deviceClip[3]);
    PrepareFill(scratch, nonZero);
    PaintCoverageWithColour(scratch, gs.fillColor, gs.fillAlpha, false);
    const double coverage = PrepareStroke(options, scratch);
    PaintCoverageWithColour(scratch, gs.strokeColor, gs.strokeAlpha * coverage, true);
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, fn)
}

// How far past a whole pixel a rectangle clip's edge may lie and still end
// there (rounding noise of the page's transform).
constexpr double kClipEdgeSlack = 0.01;

void Renderer::IntersectClip(const agg::path_storage& userPath, bool evenOdd)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Rendering::Renderer::IntersectClip";
    CORVANE_GUARD_BEGIN
    // An upright rectangle clips whole pixels, its edges taken outwards (as
    // other readers clip): a page-wide fill clipped at the page's edge covers
    // the last row of pixels instead of a faint part of it.
    double rect[4];
    const bool upright = Finite(gs.ctm) && UprightRectangle(userPath, gs.ctm, rect);
    if (upright) {
        rect[0] = std::floor(rect[0] + kClipEdgeSlack), rect[1] = std::floor(rect[1] + kClipEdgeSlack);
        rect[2] = std::ceil(rect[2] - kClipEdgeSlack), rect[3] = std::ceil(rect[3] - kClipEdgeSlack);
    }
    // A rectangle meeting a rectangle stays one: no polygon clipping.
    if (upright && gs.clipIsRect) {
        SetClipRect(std::fmax(gs.clipRect[0], rect[0]), std::fmax(gs.clipRect[1], rect[1]),
                    std::fmin(gs.clipRect[2], rect[2]), std::fmin(gs.clipRect[3], rect[3]));
        gs.clipActive = true;
        return;
    }
    // A convex outline around the whole clip leaves it as it is (the page
    // rectangle set again inside a curved clip, a shading's box around it).
    if (Finite(gs.ctm) && ConvexHoldsClip(userPath, gs.ctm, gs.clipRect, gs.clipIsRect ? nullptr : &gs.clipPath.Path())) {
        gs.clipActive = true;
        return;
    }
    ClipPolygons subject, clip, result;
    if (upright) {
        agg::path_storage device;
        device.move_to(rect[0], rect[1]), device.line_to(rect[2], rect[1]), device.line_to(rect[2], rect[3]);
        device.line_to(rect[0], rect[3]), device.close_polygon();
        ReadPolygons(device, subject);
    } else if (Finite(gs.ctm)) {
        agg::path_storage copy(userPath);
        agg::conv_transform<agg::path_storage> device(copy, gs.ctm);
        ReadPolygons(device, subject);  // empty when a vertex is not finite
    }
    if (gs.clipIsRect && subject.size() == 1 && SimpleInside(subject[0], gs.clipRect)) {
        // One simple outline inside a rectangular clip (a curved clip on the
        // page) is the new clip as it is: no polygon clipping.
        result.swap(subject);
    } else {
        ReadPolygons(gs.clipPath, clip);
        IntersectPolygons(subject, !evenOdd, clip, true, result);
    }
    agg::path_storage clipped;
    for (const ClipperLib::Path& p : result) {
        if (p.empty()) continue;
        clipped.move_to(double(p[0].X) / clipperScale, double(p[0].Y) / clipperScale);
        for (std::size_t i = 1; i < p.size(); ++i)
            clipped.line_to(double(p[i].X) / clipperScale, double(p[i].Y) / clipperScale);
        clipped.close_polygon();
    }
    double box[4] = {0, 0, 0, 0};
    if (!agg::bounding_rect_single(clipped, 0, &box[0], &box[1], &box[2], &box[3])) box[2] = box[3] = -1;
    gs.clipPath.Set(std::move(clipped));
    std::memcpy(gs.clipRect, box, sizeof box);
    gs.clipIsRect = false;
    gs.clipActive = true;
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, fn)
}

}  // namespace Corvane::Varn::DAL::Rendering
