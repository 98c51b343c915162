#include "morx/pdf/ClipPolygons.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <agg_conv_curve.h>
#include <agg_conv_transform.h>
#include <agg_curves.h>

#include "varn/adp/content/Operator.h"
#include "varn/dal/render/Raster.h"

namespace Corvane::Morx::PDF {

namespace Rendering = Varn::DAL::Rendering;

void MoveTo(agg::path_storage& path, double x, double y) { path.move_to(x, y); }

void LineTo(agg::path_storage& path, double x, double y) { path.line_to(x, y); }

void EndSubpath(agg::path_storage& path, unsigned flags)
{
    if (path.total_vertices() == 0) return;
    double x, y;
    if (agg::is_vertex(path.last_vertex(&x, &y))) path.end_poly(flags);
}

void LastPoint(const agg::path_storage& path, double& x, double& y)
{
    x = y = 0;
    for (unsigned i = path.total_vertices(); i-- > 0;) {
        double vx, vy;
        if (agg::is_vertex(path.vertex(i, &vx, &vy))) {
            x = vx, y = vy;
            return;
        }
    }
}

void AppendPathOperator(agg::path_storage& path, const Varn::ADP::Content::Operator& op, const agg::trans_affine& ctm)
{
    namespace C = Varn::ADP::Content;
    namespace Code = Varn::ADP::Content::Code;
    switch (op.GetType()) {
    case Code::m: {
        const auto& o = static_cast<const C::Operator_m&>(op);
        MoveTo(path, o.Get(0), o.Get(1));
        break;
    }
    case Code::l: {
        const auto& o = static_cast<const C::Operator_l&>(op);
        LineTo(path, o.Get(0), o.Get(1));
        break;
    }
    case Code::c: {
        const auto& v = static_cast<const C::Operator_c&>(op).Values();
        AppendCurve(path, v[0], v[1], v[2], v[3], v[4], v[5], ctm);
        break;
    }
    case Code::v: {
        const auto& v = static_cast<const C::Operator_v&>(op).Values();
        double x0, y0;
        LastPoint(path, x0, y0);
        AppendCurve(path, x0, y0, v[0], v[1], v[2], v[3], ctm);
        break;
    }
    case Code::y: {
        const auto& v = static_cast<const C::Operator_y&>(op).Values();
        AppendCurve(path, v[0], v[1], v[2], v[3], v[2], v[3], ctm);
        break;
    }
    case Code::h: EndSubpath(path, agg::path_flags_close); break;
    case Code::re: {
        const auto& v = static_cast<const C::Operator_re&>(op).Values();
        MoveTo(path, v[0], v[1]);
        LineTo(path, v[0] + v[2], v[1]);
        LineTo(path, v[0] + v[2], v[1] + v[3]);
        LineTo(path, v[0], v[1] + v[3]);
        EndSubpath(path, agg::path_flags_close);
        break;
    }
    default: break;
    }
}

double CurveScale(const agg::trans_affine& ctm) noexcept
{
    const double s = 1.5 * std::sqrt(std::fabs(ctm.determinant()));
    if (!(s >= 1e-3)) return 1e-3;  // also NaN
    return std::min(s, 1e3);
}

void AppendCurve(agg::path_storage& path, double x1, double y1, double x2, double y2, double x3, double y3,
                 const agg::trans_affine& ctm)
{
    double x0, y0;
    LastPoint(path, x0, y0);
    for (const double v : {x0, y0, x1, y1, x2, y2, x3, y3})
        if (!std::isfinite(v)) return;
    // Kept per thread, so a path of many curves allocates nothing per curve.
    thread_local agg::curve4_div curve;
    thread_local std::vector<std::pair<double, double>> points;
    points.clear();
    const double scale = CurveScale(ctm);
    // The subdivision does all its work at init: a curve whose control
    // polygon is huge on the page would split into billions of pieces, so
    // it goes straight to the even chords below.
    const double reach = (std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) + std::hypot(x3 - x2, y3 - y2)) *
                         scale;
    if (reach <= kMaxCurveReach) {
        curve.approximation_scale(scale);
        curve.angle_tolerance(0.4363323129985824);
        curve.cusp_limit(0);
        curve.init(x0, y0, x1, y1, x2, y2, x3, y3);
        double x, y;
        curve.rewind(0);
        for (unsigned cmd; !agg::is_stop(cmd = curve.vertex(&x, &y));) {
            if (points.size() > kMaxCurveChords) break;
            points.emplace_back(x, y);
        }
    } else {
        points.resize(kMaxCurveChords + 2);
    }
    if (points.size() > kMaxCurveChords + 1) {
        // Too fine for its size: evenly spaced chords instead.
        points.clear();
        for (std::size_t i = 0; i <= kMaxCurveChords; ++i) {
            const double t = double(i) / double(kMaxCurveChords), u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            points.emplace_back(a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
        }
    }
    bool first = true;
    for (const auto& [px, py] : points) {
        if (first) {
            first = false;
            const bool empty = path.total_vertices() == 0;
            double lx = 0, ly = 0;
            if (!empty) path.last_vertex(&lx, &ly);
            if (!empty && std::fabs(px - lx) <= 1e-14 && std::fabs(py - ly) <= 1e-14) continue;
            if (empty || !agg::is_vertex(path.last_vertex(&lx, &ly))) path.move_to(px, py);
            else path.line_to(px, py);
            continue;
        }
        path.line_to(px, py);
    }
}

long long ToClipInteger(double v) noexcept
{
    const double c = std::clamp(v, -kMaxCoordinate, kMaxCoordinate) * kClipScale;
    return static_cast<long long>(c < 0 ? c - 0.5 : c + 0.5);
}

namespace {

// One contour as its points arrive. A point is dropped when it repeats the
// last one kept, or lies within one integer unit of the line from the last
// point kept to the next one (and between them): at the clip scale it
// changes nothing, and a finely flattened curve then reaches the polygon
// clipper with only the points its precision can tell apart. One pass, and
// only the points kept are stored.
class Contour {
public:
    void Add(const ClipperLib::IntPoint& c)
    {
        if (!hasPending) {
            if (points.empty() || !(points.back() == c)) pending = c, hasPending = true;
            return;
        }
        if (c == pending) return;
        if (!points.empty()) {
            const ClipperLib::IntPoint& a = points.back();
            const double dx = double(c.X - a.X), dy = double(c.Y - a.Y);
            const double cross = dx * double(pending.Y - a.Y) - dy * double(pending.X - a.X);
            const double len2 = dx * dx + dy * dy;
            const double along = dx * double(pending.X - a.X) + dy * double(pending.Y - a.Y);
            if (len2 > 0 && cross * cross <= len2 && along > 0 && along < len2) {
                pending = c;
                return;
            }
        }
        points.push_back(pending);
        pending = c;
    }
    bool Empty() const noexcept { return points.empty() && !hasPending; }
    ClipperLib::IntPoint First() const { return points.empty() ? pending : points.front(); }
    // The points, flushed; the contour starts again.
    ClipperLib::Path Take()
    {
        if (hasPending && (points.empty() || !(points.back() == pending))) points.push_back(pending);
        hasPending = false;
        ClipperLib::Path out;
        out.swap(points);
        return out;
    }

private:
    ClipperLib::Path points;
    ClipperLib::IntPoint pending;
    bool hasPending = false;
};

// The polygons of a vertex source: a move-to starts a contour, a close
// repeats its first point, non-finite vertices are left out, and contours
// of fewer than three points are dropped.
template <class Source>
void ReadPolygons(Source& source, Rendering::ClipPolygons& out)
{
    out.clear();
    Contour contour;
    auto finish = [&] {
        ClipperLib::Path p = contour.Take();
        if (p.size() >= 3) out.push_back(std::move(p));
    };
    double x = 0, y = 0;
    source.rewind(0);
    for (unsigned cmd; !agg::is_stop(cmd = source.vertex(&x, &y));) {
        if (agg::is_move_to(cmd)) {
            finish();
        } else if (agg::is_end_poly(cmd)) {
            if (agg::is_closed(cmd) && !contour.Empty()) contour.Add(contour.First());
            continue;
        } else if (!agg::is_vertex(cmd)) {
            continue;
        }
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        contour.Add(ClipperLib::IntPoint(ClipperLib::cInt(ToClipInteger(x)), ClipperLib::cInt(ToClipInteger(y))));
    }
    finish();
}

void ReadTransformed(agg::path_storage& path, const agg::trans_affine& ctm, Rendering::ClipPolygons& out)
{
    agg::trans_affine m = ctm;
    agg::conv_transform<agg::path_storage> view(path, m);
    agg::conv_curve<agg::conv_transform<agg::path_storage>> curves(view);
    ReadPolygons(curves, out);
}

}  // namespace

void Intersect(agg::path_storage& a, const agg::trans_affine& ctmA, int ruleA, agg::path_storage& b,
               const agg::trans_affine& ctmB, int ruleB, agg::path_storage& result)
{
    result.remove_all();
    Rendering::ClipPolygons pa, pb, out;
    ReadTransformed(a, ctmA, pa);
    ReadTransformed(b, ctmB, pb);
    Rendering::IntersectPolygons(pa, ruleA != 0, pb, ruleB != 0, out);
    for (const ClipperLib::Path& polygon : out) {
        if (polygon.empty()) continue;
        result.move_to(double(polygon[0].X) / kClipScale, double(polygon[0].Y) / kClipScale);
        for (std::size_t i = 1; i < polygon.size(); ++i)
            result.line_to(double(polygon[i].X) / kClipScale, double(polygon[i].Y) / kClipScale);
        result.end_poly(agg::path_flags_close);
    }
}

}  // namespace Corvane::Morx::PDF
