#include "morx/pdf/ClipPolygons.h"

#include <algorithm>
#include <memory>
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

// The box of one integer contour.
struct ContourBox {
    ClipperLib::cInt x0, y0, x1, y1;
    bool Meets(const ContourBox& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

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

// The box (x0, y0, x1, y1) of a polygon set that is one axis-aligned
// rectangle: four corners (a repeated point or a point on a side between
// two corners does not count against it), each side along x or y.
bool PolygonsRectangle(const Rendering::ClipPolygons& polygons, ClipperLib::cInt box[4])
{
    if (polygons.size() != 1 || polygons[0].size() < 4) return false;
    const ClipperLib::Path& p = polygons[0];
    ClipperLib::cInt x0 = p[0].X, x1 = p[0].X, y0 = p[0].Y, y1 = p[0].Y;
    for (const ClipperLib::IntPoint& q : p) {
        x0 = std::min(x0, q.X), x1 = std::max(x1, q.X);
        y0 = std::min(y0, q.Y), y1 = std::max(y1, q.Y);
    }
    if (x0 == x1 || y0 == y1) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const ClipperLib::IntPoint& a = p[i];
        const ClipperLib::IntPoint& b = p[(i + 1) % p.size()];
        // Every point on the box's outline, every side along it.
        if (a.X != x0 && a.X != x1 && a.Y != y0 && a.Y != y1) return false;
        if (a.X != b.X && a.Y != b.Y) return false;
        if (a.X == b.X && a.X != x0 && a.X != x1) return false;
        if (a.Y == b.Y && a.Y != y0 && a.Y != y1) return false;
    }
    box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
    return true;
}

// True for one contour that is a convex polygon going round once: every
// turn the same way, and x and y each change direction at most twice
// (which a star turning the same way at every point does not do).
bool SimpleConvex(const Rendering::ClipPolygons& polygons)
{
    if (polygons.size() != 1) return false;
    const ClipperLib::Path& p = polygons[0];
    const std::size_t n = p.size();
    if (n < 3) return false;
    int turn = 0, xChanges = 0, yChanges = 0, xWay = 0, yWay = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ClipperLib::IntPoint& a = p[i];
        const ClipperLib::IntPoint& b = p[(i + 1) % n];
        const ClipperLib::IntPoint& c = p[(i + 2) % n];
        const double cross = double(b.X - a.X) * double(c.Y - b.Y) - double(b.Y - a.Y) * double(c.X - b.X);
        const int sign = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (sign != 0) {
            if (turn != 0 && sign != turn) return false;
            turn = sign;
        }
        const int dx = b.X > a.X ? 1 : b.X < a.X ? -1 : 0, dy = b.Y > a.Y ? 1 : b.Y < a.Y ? -1 : 0;
        if (dx != 0) {
            if (xWay != 0 && dx != xWay) ++xChanges;
            xWay = dx;
        }
        if (dy != 0) {
            if (yWay != 0 && dy != yWay) ++yChanges;
            yWay = dy;
        }
    }
    return turn != 0 && xChanges <= 2 && yChanges <= 2;
}

// The polygons of subject cut to the box (x0, y0, x1, y1), contour by
// contour against each side in turn (a convex contour stays one convex
// contour). Repeated points and points on a straight run are dropped, and
// contours left with no area go.
void CutToRectangle(const Rendering::ClipPolygons& subject, const ClipperLib::cInt box[4],
                    Rendering::ClipPolygons& out)
{
    out.clear();
    using Point = std::pair<double, double>;
    std::vector<Point> in, cut;
    for (const ClipperLib::Path& contour : subject) {
        in.clear();
        for (const ClipperLib::IntPoint& q : contour) in.emplace_back(double(q.X), double(q.Y));
        for (int side = 0; side < 4 && in.size() >= 3; ++side) {
            // Sides: x >= x0, y >= y0, x <= x1, y <= y1.
            const bool alongX = side == 0 || side == 2;
            const double limit = double(box[side]);
            auto inside = [&](const Point& q) {
                const double v = alongX ? q.first : q.second;
                return side < 2 ? v >= limit : v <= limit;
            };
            auto crossing = [&](const Point& a, const Point& b) {
                if (alongX) {
                    const double t = (limit - a.first) / (b.first - a.first);
                    return Point(limit, std::round(a.second + t * (b.second - a.second)));
                }
                const double t = (limit - a.second) / (b.second - a.second);
                return Point(std::round(a.first + t * (b.first - a.first)), limit);
            };
            cut.clear();
            for (std::size_t i = 0; i < in.size(); ++i) {
                const Point& a = in[i];
                const Point& b = in[(i + 1) % in.size()];
                const bool ia = inside(a), ib = inside(b);
                if (ia) cut.push_back(a);
                if (ia != ib) cut.push_back(crossing(a, b));
            }
            in.swap(cut);
        }
        // Repeated points and points on the line between their neighbours go.
        ClipperLib::Path kept;
        for (const Point& q : in) {
            const ClipperLib::IntPoint c(ClipperLib::cInt(q.first), ClipperLib::cInt(q.second));
            if (!kept.empty() && kept.back() == c) continue;
            kept.push_back(c);
        }
        while (kept.size() >= 2 && kept.front() == kept.back()) kept.pop_back();
        for (bool changed = true; changed && kept.size() >= 3;) {
            changed = false;
            ClipperLib::Path next;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const ClipperLib::IntPoint& a = next.empty() ? kept[(i + kept.size() - 1) % kept.size()] : next.back();
                const ClipperLib::IntPoint& b = kept[i];
                const ClipperLib::IntPoint& c = kept[(i + 1) % kept.size()];
                const double cross =
                    double(b.X - a.X) * double(c.Y - a.Y) - double(b.Y - a.Y) * double(c.X - a.X);
                if (cross == 0) {
                    changed = true;
                    continue;
                }
                next.push_back(b);
            }
            kept.swap(next);
        }
        if (kept.size() < 3) continue;
        double area = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const ClipperLib::IntPoint& a = kept[i];
            const ClipperLib::IntPoint& b = kept[(i + 1) % kept.size()];
            area += double(a.X) * double(b.Y) - double(b.X) * double(a.Y);
        }
        if (area != 0) out.push_back(std::move(kept));
    }
}

ContourBox ContourBoxOf(const ClipperLib::Path& p)
{
    ContourBox b{p[0].X, p[0].Y, p[0].X, p[0].Y};
    for (const ClipperLib::IntPoint& q : p) {
        b.x0 = std::min(b.x0, q.X), b.x1 = std::max(b.x1, q.X);
        b.y0 = std::min(b.y0, q.Y), b.y1 = std::max(b.y1, q.Y);
    }
    return b;
}

// Keeps the contours of polygons whose boxes meet box: a closed contour
// winds around no point outside its box, so under either rule the others
// change nothing inside box. The box of what is kept comes back in kept.
void KeepMeeting(Rendering::ClipPolygons& polygons, const ContourBox& box, ContourBox& kept)
{
    std::size_t n = 0;
    bool any = false;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        const ContourBox b = ContourBoxOf(polygons[i]);
        if (!b.Meets(box)) continue;
        kept = any ? ContourBox{std::min(kept.x0, b.x0), std::min(kept.y0, b.y0), std::max(kept.x1, b.x1),
                         std::max(kept.y1, b.y1)}
                   : b;
        any = true;
        if (n != i) polygons[n] = std::move(polygons[i]);
        ++n;
    }
    polygons.resize(n);
}

ContourBox ContourBoxOf(const Rendering::ClipPolygons& polygons)
{
    ContourBox b = ContourBoxOf(polygons.front());
    for (const ClipperLib::Path& p : polygons) {
        const ContourBox c = ContourBoxOf(p);
        b = {std::min(b.x0, c.x0), std::min(b.y0, c.y0), std::max(b.x1, c.x1), std::max(b.y1, c.y1)};
    }
    return b;
}

}  // namespace

namespace {

// The intersection of pa and the contours of pb (whose box is boxB); pa
// and pb may be trimmed.
void IntersectRead(Rendering::ClipPolygons& pa, int ruleA, Rendering::ClipPolygons& pb, int ruleB,
                   agg::path_storage& result)
{
    Rendering::ClipPolygons out;
    if (pa.empty() || pb.empty()) return;
    ContourBox boxA{}, boxB{};
    KeepMeeting(pa, ContourBoxOf(pb), boxA);
    if (pa.empty()) return;
    KeepMeeting(pb, boxA, boxB);
    if (pb.empty()) return;
    // A rectangle (the common clip) cuts a convex polygon directly: the
    // result is the one convex polygon the polygon clipper would give. The
    // clipper's sweep is kept for the general case (overlapping contours,
    // holes, crossing edges), whose results the callers take as simple
    // polygons.
    ClipperLib::cInt box[4];
    if (PolygonsRectangle(pb, box) && SimpleConvex(pa)) CutToRectangle(pa, box, out);
    else if (PolygonsRectangle(pa, box) && SimpleConvex(pb)) CutToRectangle(pb, box, out);
    else Rendering::IntersectPolygons(pa, ruleA != 0, pb, ruleB != 0, out);
    for (const ClipperLib::Path& polygon : out) {
        if (polygon.empty()) continue;
        result.move_to(double(polygon[0].X) / kClipScale, double(polygon[0].Y) / kClipScale);
        for (std::size_t i = 1; i < polygon.size(); ++i)
            result.line_to(double(polygon[i].X) / kClipScale, double(polygon[i].Y) / kClipScale);
        result.end_poly(agg::path_flags_close);
    }
}

}  // namespace

class PreparedClip {
public:
    Rendering::ClipPolygons polygons;
    std::vector<ContourBox> boxes;
};

std::shared_ptr<const PreparedClip> PrepareClip(const agg::path_storage& clip)
{
    auto prepared = std::make_shared<PreparedClip>();
    agg::path_storage copy(clip);
    ReadTransformed(copy, agg::trans_affine(), prepared->polygons);
    for (const ClipperLib::Path& p : prepared->polygons) prepared->boxes.push_back(ContourBoxOf(p));
    return prepared;
}

void Intersect(agg::path_storage& a, const agg::trans_affine& ctmA, int ruleA, agg::path_storage& b,
               const agg::trans_affine& ctmB, int ruleB, agg::path_storage& result)
{
    result.remove_all();
    Rendering::ClipPolygons pa, pb;
    ReadTransformed(a, ctmA, pa);
    if (pa.empty()) return;
    ReadTransformed(b, ctmB, pb);
    IntersectRead(pa, ruleA, pb, ruleB, result);
}

void Intersect(agg::path_storage& a, const agg::trans_affine& ctmA, int ruleA, const PreparedClip& b, int ruleB,
               agg::path_storage& result)
{
    result.remove_all();
    Rendering::ClipPolygons pa, pb;
    ReadTransformed(a, ctmA, pa);
    if (pa.empty()) return;
    const ContourBox boxA = ContourBoxOf(pa);
    for (std::size_t i = 0; i < b.polygons.size(); ++i)
        if (b.boxes[i].Meets(boxA)) pb.push_back(b.polygons[i]);
    IntersectRead(pa, ruleA, pb, ruleB, result);
}

}  // namespace Corvane::Morx::PDF
