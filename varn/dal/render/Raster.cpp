#include "varn/dal/render/Raster.h"

#include <new>

#include "varn/Errors.h"

namespace Corvane::Varn::DAL::Rendering {

// ---- dashes

void vcgen_dash_list::Lengths(std::vector<double> l, double s)
{
    lengths = std::move(l);
    total = 0;
    for (double v : lengths) total += v;
    start = s;
}

void vcgen_dash_list::remove_all()
{
    points.clear();
    closed = false;
}

void vcgen_dash_list::add_vertex(double x, double y, unsigned cmd)
{
    if (agg::is_move_to(cmd)) {
        points.clear();
        closed = false;
        points.push_back({x, y});
    } else if (agg::is_vertex(cmd)) {
        points.push_back({x, y});
    } else if (agg::is_end_poly(cmd)) {
        closed = agg::is_closed(cmd);
    }
}

void vcgen_dash_list::rewind(unsigned)
{
    done = true;
    if (lengths.empty() || !(total > 0) || points.size() < 2) return;
    segments = points.size() - 1 + (closed && points.size() > 2 ? 1 : 0);
    double s = std::fmod(start, total);
    if (!(s >= 0)) s = 0;
    dash = 0;
    // s < total, so one pass over the entries finds the one it falls in.
    for (std::size_t i = 0; i < lengths.size() && s >= lengths[dash]; ++i) {
        s -= lengths[dash];
        dash = (dash + 1) % lengths.size();
    }
    rest = lengths[dash] - s;
    if (rest < 0) rest = 0;
    segment = 0;
    along = 0;
    started = false;
    prepared = false;
    steps = 0;
    done = false;
}

void vcgen_dash_list::Visible(const agg::trans_affine& toDevice, double x1, double y1, double x2, double y2)
{
    bounded = true;
    device = toDevice;
    box[0] = x1, box[1] = y1, box[2] = x2, box[3] = y2;
}

void vcgen_dash_list::Skip(double distance)
{
    if (!(distance > 0)) return;
    if (distance < rest) {
        rest -= distance;
        return;
    }
    distance -= rest;
    dash = (dash + 1) % lengths.size();
    rest = lengths[dash];
    // Whole periods change nothing (the count of entries is even).
    distance = std::fmod(distance, total);
    for (std::size_t i = 0; i < lengths.size() && distance >= rest; ++i) {
        distance -= rest;
        dash = (dash + 1) % lengths.size();
        rest = lengths[dash];
    }
    rest = distance < rest ? rest - distance : 0;
}

void vcgen_dash_list::VisibleRange(const Point& a, const Point& b, double len)
{
    enter = 0;
    exit = len;
    if (!bounded || len == 0) return;
    double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    device.transform(&ax, &ay);
    device.transform(&bx, &by);
    // Liang-Barsky: the parameter range of the segment inside the box.
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - box[0], box[2] - ax, ay - box[1], box[3] - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (!(q[i] >= 0)) t0 = 1, t1 = 0;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0) {
            if (r > t0) t0 = r;
        } else if (r < t1) {
            t1 = r;
        }
    }
    if (!(t0 < t1)) {
        enter = exit = len;
        return;
    }
    enter = t0 * len;
    exit = t1 * len;
}

unsigned vcgen_dash_list::vertex(double* x, double* y)
{
    while (!done) {
        // The painter keeps the number of dashes bounded; this bounds the
        // steps also where a dash is too short to move along a segment
        // whose position it is added to.
        if (segment >= segments || ++steps > maxSteps) {
            done = true;
            break;
        }
        const Point& a = points[segment];
        const Point& b = points[(segment + 1) % points.size()];
        const double dx = b.x - a.x, dy = b.y - a.y;
        double len = std::hypot(dx, dy);
        if (!std::isfinite(len)) len = 0;  // a segment beyond every range is passed over
        auto at = [&](double d) {
            const double t = len > 0 ? d / len : 0;
            *x = a.x + dx * t;
            *y = a.y + dy * t;
        };
        if (!prepared) {
            prepared = true;
            VisibleRange(a, b, len);
            if (enter > 0) {
                started = false;
                Skip(enter);
                along = enter;
            }
        }
        const bool on = dash % 2 == 0;
        if (along < exit) {
            if (on && !started) {
                started = true;
                at(along);
                return agg::path_cmd_move_to;
            }
            const double left = exit - along;
            if (rest < left) {
                along += rest;
                dash = (dash + 1) % lengths.size();
                rest = lengths[dash];
                if (on) {
                    started = false;
                    at(along);
                    return agg::path_cmd_line_to;
                }
                continue;
            }
            rest -= left;
            along = exit;
            if (exit < len) {
                // Leaving the visible part inside the segment.
                if (on && started) {
                    started = false;
                    at(exit);
                    return agg::path_cmd_line_to;
                }
                continue;
            }
            ++segment;
            prepared = false;
            along = 0;
            if (on) {
                *x = b.x;
                *y = b.y;
                return agg::path_cmd_line_to;
            }
            continue;
        }
        // The rest of the segment lies outside.
        if (along < len) {
            started = false;
            Skip(len - along);
        }
        ++segment;
        prepared = false;
        along = 0;
    }
    return agg::path_cmd_stop;
}

DashList MakeDashList(const std::vector<double>& array, double phase)
{
    DashList out;
    std::vector<double> entries;
    entries.reserve(array.size() * 2);
    for (double v : array) entries.push_back(std::fabs(v));
    // An odd array repeats whole: [2 1 3] is 2 on, 1 off, 3 on, 2 off, 1 on, 3 off.
    if (entries.size() % 2 != 0) {
        const std::size_t n = entries.size();
        for (std::size_t i = 0; i < n; ++i) entries.push_back(entries[i]);
    }
    for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
        double dash = entries[i];
        const double gap = entries[i + 1];
        if (dash == 0 && gap == 0) continue;
        if (dash == 0) dash = 0.001 * gap;
        out.lengths.push_back(dash);
        out.lengths.push_back(gap);
        out.period += dash + gap;
    }
    out.start = std::fabs(phase);
    return out;
}

// ---- clip polygons

void IntersectPolygons(const ClipPolygons& subject, bool subjectNonZero, const ClipPolygons& clip, bool clipNonZero,
                       ClipPolygons& result)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Rendering::IntersectPolygons";
    result.clear();
    if (subject.empty() || clip.empty()) return;
    CORVANE_GUARD_BEGIN
    // A polygon wholly outside the other side's box winds zero times round
    // every point of that box, under either rule, so it changes nothing of
    // the intersection: the clip's polygons are culled by the subject's box,
    // then the subject's by what is left of the clip's (the glyphs of a
    // clipping text met by one cell of a pattern, say).
    const auto near = [](const ClipPolygons& polygons, const PolygonBox& box, ClipPolygons& kept) {
        std::size_t inside = 0;
        for (const ClipperLib::Path& p : polygons) inside += Overlaps(BoxOf(p), box) ? 1 : 0;
        if (inside == polygons.size()) return &polygons;
        kept.reserve(inside);
        for (const ClipperLib::Path& p : polygons)
            if (Overlaps(BoxOf(p), box)) kept.push_back(p);
        return static_cast<const ClipPolygons*>(&kept);
    };
    ClipPolygons clipKept, subjectKept;
    const ClipPolygons* clipNear = near(clip, BoxOf(subject), clipKept);
    if (clipNear->empty()) return;
    const ClipPolygons* subjectNear = near(subject, BoxOf(*clipNear), subjectKept);
    if (subjectNear->empty()) return;
    ClipperLib::Clipper c;
    c.AddPaths(*subjectNear, ClipperLib::ptSubject, true);
    c.AddPaths(*clipNear, ClipperLib::ptClip, true);
    c.Execute(ClipperLib::ctIntersection, result, subjectNonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd,
              clipNonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd);
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, fn)
}

// ---- colours

template<>
AGG::gray8 MakeColor<AGG::gray8>(const std::vector<double>& c, double alpha)
{
    return AGG::gray8(c.empty() ? 0.0 : c[0], alpha);
}

template<>
AGG::rgba8 MakeColor<AGG::rgba8>(const std::vector<double>& c, double alpha)
{
    const double v[4] = {c.size() > 0 ? c[0] : 0.0, c.size() > 1 ? c[1] : 0.0, c.size() > 2 ? c[2] : 0.0, alpha};
    return AGG::rgba8(v);
}

template<>
AGG::cmyka8 MakeColor<AGG::cmyka8>(const std::vector<double>& c, double alpha)
{
    const double v[5] = {c.size() > 0 ? c[0] : 0.0, c.size() > 1 ? c[1] : 0.0, c.size() > 2 ? c[2] : 0.0,
                         c.size() > 3 ? c[3] : 0.0, alpha};
    return AGG::cmyka8(v);
}

}  // namespace Corvane::Varn::DAL::Rendering
