/*
 * Turns stroked and filled paths into twip records, regroups those records on the page, and hands
 * them back to a receiver as paths in points. ShapeRecorder writes a path's records one after
 * another, and the shared zord and the record types let later code find object boundaries without
 * an index. Both sorting passes scan these objects first and relink list nodes afterwards. The
 * band pass compares an object with the current band alone, so it counts on the top order that
 * SortShapesByYMin leaves.
 */
#include "morx/Shapes.h"

#include <algorithm>
#include <cmath>

#include "morx/layout/TextUtil.h"

namespace Corvane::Morx {

namespace {

using Node = std::list<Shape>::iterator;

// At 20 twips to a point this bound gives 2e8 twips, so coordinates, and the difference of two of
// them, fit in 32 bits.
constexpr double kMaxShapePoints = 1e7;

// A segment may run upwards, so either end can be the higher one.
std::int32_t Top(const Shape& s) { return std::min(s.y1, s.y2); }
std::int32_t Bottom(const Shape& s) { return std::max(s.y1, s.y2); }

// The next record in drawing order (towards the front).
Node Later(std::list<Shape>& l, Node n) { return n == l.begin() ? l.end() : std::prev(n); }

// One drawing object: its first and last record in drawing order (the
// last stands nearest the front) and its extent.
struct Object {
    // Both ends belong to the object. As drawing order runs towards the front, its list range is
    // [last, std::next(first)).
    Node first, last;
    std::int32_t top, bottom, zord;
};

// The objects from the node on, in drawing order; an object that starts with
// a point record raises unknown under the pass's name.
std::vector<Object> ScanObjects(std::list<Shape>& l, Node n, const char* pass)
{
    std::vector<Object> objects;
    while (n != l.end()) {
        const Shape& s = *n;
        Object o{n, n, Top(s), Bottom(s), s.zord};
        Node k = Later(l, n);
        if (s.type == ShapeType::Segment) {
            // Colour and width are not compared here, so segments of one zord stay one object even
            // where these differ.
            for (; k != l.end() && k->type == ShapeType::Segment && k->zord == s.zord; k = Later(l, k)) {
                o.top = std::min(o.top, Top(*k));
                o.bottom = std::max(o.bottom, Bottom(*k));
                o.last = k;
            }
        } else if (s.type == ShapeType::PolygonStart) {
            // Its points up to the one end record that closes it.
            for (; k != l.end() && (k->type == ShapeType::PolygonPoint || k->type == ShapeType::PolygonEnd);
                 k = Later(l, k)) {
                // The extent stays that of the start record, whose box already covers the corners.
                o.last = k;
                if (k->type == ShapeType::PolygonEnd) {
                    // Steps past the end record before leaving, because the next object starts at
                    // k. Two polygons of one zord thus remain two objects.
                    k = Later(l, k);
                    break;
                }
            }
        } else {
            CORVANE_THROW(unknown, pass);
        }
        objects.push_back(o);
        n = k;
    }
    return objects;
}

// Splices the objects into the given drawing order, the first of them
// immediately before (drawing order) the record at successor's place: in
// list order each object goes in front of the one placed before it. Whole
// nodes move; no record is copied.
void PlaceObjects(std::list<Shape>& l, Node successor, const std::vector<Object>& order)
{
    // The successor was drawn before all the objects, so it is not among the nodes that move and
    // holds as an anchor. Splicing keeps iterators valid, so the scanned ends stay usable. With
    // the list C B A (front to back) and the order A, C, B, the steps give C B A, then B C A, and
    // B C A again, which is drawn A, C, B.
    Node where = successor;
    for (const Object& o : order) {
        l.splice(where, l, o.last, std::next(o.first));
        where = o.last;
    }
}

}  // namespace

std::int32_t GetGroupYMin(ShapeIterator it)
{
    const Shape& s = it.Validate();
    std::int32_t v = Top(s);
    // The box in the start record already spans the polygon, so no walk is needed.
    if (s.type == ShapeType::PolygonStart) return v;
    for (it.MovePrev(); !it.IsEnd(); it.MovePrev()) {
        const Shape& k = it.Validate();
        if (k.type != ShapeType::Segment || k.zord != s.zord) break;
        v = std::min(v, Top(k));
    }
    return v;
}

std::int32_t GetGroupYMax(ShapeIterator it)
{
    const Shape& s = it.Validate();
    std::int32_t v = Bottom(s);
    if (s.type == ShapeType::PolygonStart) return v;
    for (it.MovePrev(); !it.IsEnd(); it.MovePrev()) {
        const Shape& k = it.Validate();
        if (k.type != ShapeType::Segment || k.zord != s.zord) break;
        v = std::max(v, Bottom(k));
    }
    return v;
}

// Both passes find the objects first and then splice them into their new
// order, which gives the order of a selection sort that moves the smallest
// remaining object forward (stable for equal keys) at the cost of one sort
// instead of a rescan per object.
void SortShapesByYMin(ShapeIterator& first)
{
    const std::shared_ptr<std::list<Shape>> l = first.GetContainer();
    if (first.IsEnd()) return;
    const Node from = first.GetNode();
    std::vector<Object> objects = ScanObjects(*l, from, "Corvane::Morx::SortShapesByYMin");
    // Taken before any splice, since from may get other neighbours once nodes move.
    const Node successor = std::next(from);
    std::stable_sort(objects.begin(), objects.end(), [](const Object& a, const Object& b) { return a.top < b.top; });
    PlaceObjects(*l, successor, objects);
    // The record first pointed at may now stand anywhere in the order, so the position is rebuilt
    // from the sorted objects.
    first = ShapeIterator(l, objects.front().first);
}

void SeparateAndSortShapesByZord(ShapeIterator& first, std::list<ShapeBand>& bands)
{
    const std::shared_ptr<std::list<Shape>> l = first.GetContainer();
    if (first.IsEnd()) return;
    const Node from = first.GetNode();
    std::vector<Object> objects = ScanObjects(*l, from, "Corvane::Morx::SeparateAndSortShapesByZord");
    const Node successor = std::next(from);
    auto byZord = [](const Object& a, const Object& b) { return a.zord < b.zord; };
    std::size_t start = 0;
    std::int32_t top = objects[0].top, bottom = objects[0].bottom;
    // Sorts only [start, end), so painting order never carries an object into another band.
    auto close = [&](std::size_t end) {
        bands.push_back({double(top), double(bottom)});
        std::stable_sort(objects.begin() + std::ptrdiff_t(start), objects.begin() + std::ptrdiff_t(end), byZord);
    };
    for (std::size_t k = 1; k < objects.size(); ++k) {
        const Object& o = objects[k];
        // Touching counts as overlap. Extents 0-100, 50-80, 100-150 and 200-220 give the bands
        // 0-150 and 200-220.
        if (o.top <= bottom) {
            bottom = std::max(bottom, o.bottom);
            top = std::min(top, o.top);
            continue;
        }
        // Sorts only objects below k, so the reference o still names the object that opens the
        // next band.
        close(k);
        start = k;
        top = o.top;
        bottom = o.bottom;
    }
    // No later object closes the last band, so it is closed here.
    close(objects.size());
    PlaceObjects(*l, successor, objects);
    first = ShapeIterator(l, objects.front().first);
}

std::int32_t PackShapeColor(std::uint32_t argb)
{
    // Swaps red and blue and drops alpha: 0xFF112233 becomes 0x332211.
    return std::int32_t(((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16));
}

std::uint32_t UnpackShapeColor(std::int32_t packed)
{
    const std::uint32_t p = std::uint32_t(packed);
    // Alpha is set to opaque because the packed form holds none: 0x332211 becomes 0xFF112233.
    return 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

namespace {

bool Storable(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxShapePoints; }

}  // namespace

bool ShapeRecorder::Room(std::size_t records)
{
    // The limit itself may be reached. A refused polygon does not close the list, as a shorter
    // path may still fit later.
    if (out.Size() + records <= kMaxRecords) return true;
    ++leftOut;
    return false;
}

void ShapeRecorder::OnStrokedSegments(const std::vector<StrokeSegment>& segments, std::uint32_t color,
                                      double lineWidth)
{
    const std::int32_t packed = PackShapeColor(color);
    bool any = false;
    for (const StrokeSegment& s : segments) {
        if (!Storable(s.x1) || !Storable(s.y1) || !Storable(s.x2) || !Storable(s.y2)) {
            ++dropped;
            continue;
        }
        // Leaves the loop at the first refusal, so the path is counted once; segments already
        // inserted stay.
        if (!Room(1)) break;
        out.Insert(Shape(PointsToTwips(s.x1), PointsToTwips(s.y1), PointsToTwips(s.x2), PointsToTwips(s.y2),
                         lineWidth, ShapeType::Segment, packed, Zord()));
        any = true;
    }
    // A call that made no records uses up no number.
    if (any) ++zord;
}

void ShapeRecorder::OnFilledPolygons(const std::vector<std::vector<Point>>& polygons, std::uint32_t color)
{
    const std::int32_t packed = PackShapeColor(color);
    bool any = false;
    for (const std::vector<Point>& polygon : polygons) {
        if (polygon.empty()) continue;
        if (!std::all_of(polygon.begin(), polygon.end(),
                         [](const Point& p) { return Storable(p.first) && Storable(p.second); })) {
            ++dropped;
            continue;
        }
        // Asks for the corners and the start record together, so a polygon is stored whole or not
        // at all.
        if (!Room(polygon.size() + 1)) break;
        std::vector<std::pair<std::int32_t, std::int32_t>> twips;
        twips.reserve(polygon.size());
        std::int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (const auto& [x, y] : polygon) {
            twips.emplace_back(PointsToTwips(x), PointsToTwips(y));
            left = std::min(left, twips.back().first);
            right = std::max(right, twips.back().first);
            top = std::min(top, twips.back().second);
            bottom = std::max(bottom, twips.back().second);
        }
        const std::int32_t z = Zord();
        // This record goes in ahead of the corners, so the box had to be gathered first. Its
        // colour field holds the corner count; a triangle makes a start record with 3, two points
        // and an end.
        out.Insert(Shape(left, top, right, bottom, 0, ShapeType::PolygonStart, std::int32_t(twips.size()), z));
        for (std::size_t k = 0; k < twips.size(); ++k)
            out.Insert(Shape(twips[k].first, twips[k].second, 0, 0, 0,
                             k + 1 < twips.size() ? ShapeType::PolygonPoint : ShapeType::PolygonEnd, packed, z));
        any = true;
    }
    if (any) ++zord;
}

bool JoinsNextSegment(ShapeIterator it, bool anyZord)
{
    const Shape& s = it.Validate();
    ShapeIterator nextIt = it.Prev();
    if (nextIt.IsEnd()) return false;
    // Not const, as the record may be turned round below. The width test is strict: beside a width
    // of 2, 2.01 passes and 2.02 does not, and a width of 0 matches nothing.
    Shape& n = nextIt.Validate();
    // Only segments continue a segment: a polygon's records keep their
    // meaning.
    if (n.type != ShapeType::Segment || (!anyZord && n.zord != s.zord) || n.colorOrCount != s.colorOrCount ||
        !(std::fabs(n.lineWidth - s.lineWidth) < 0.01 * s.lineWidth))
        return false;
    // Reached only when type, zord, colour and width agree. After (0,0)-(10,0), a next segment
    // (20,0)-(10,0) becomes (10,0)-(20,0) and joins.
    if (n.x2 == s.x2 && n.y2 == s.y2) {
        std::swap(n.x1, n.x2);
        std::swap(n.y1, n.y2);
    }
    return n.x1 == s.x2 && n.y1 == s.y2;
}

void SendShapeObject(ShapeIterator& it, TrivialDrawerReceiver& receiver)
{
    const Shape& s = it.Validate();
    if (s.type == ShapeType::Segment) {
        const std::int32_t zord = s.zord, color = s.colorOrCount;
        const double width = s.lineWidth;
        std::vector<StrokeSegment> segments;
        // Colour and width also end the run, since one receiver call carries a single value of
        // each. An object that mixes them goes out over several calls.
        for (; !it.IsEnd(); it.MovePrev()) {
            const Shape& k = it.Validate();
            if (k.type != ShapeType::Segment || k.zord != zord || k.colorOrCount != color || k.lineWidth != width)
                break;
            segments.push_back({k.x1 / 20.0, k.y1 / 20.0, k.x2 / 20.0, k.y2 / 20.0});
        }
        receiver.OnStrokedSegments(segments, UnpackShapeColor(color), width);
        return;
    }
    if (s.type != ShapeType::PolygonStart) {
        it.MovePrev();
        return;
    }
    const std::int32_t count = s.colorOrCount;
    std::vector<TrivialDrawerReceiver::Point> corners;
    std::int32_t color = 0;
    for (it.MovePrev(); !it.IsEnd();) {
        const Shape& k = it.Validate();
        if (k.type != ShapeType::PolygonPoint && k.type != ShapeType::PolygonEnd) break;
        corners.emplace_back(k.x1 / 20.0, k.y1 / 20.0);
        color = k.colorOrCount;
        const bool end = k.type == ShapeType::PolygonEnd;
        // Moves on before the end test, so the iterator is left past the end record.
        it.MovePrev();
        if (end) break;
    }
    // The count only decides whether anything is sent; the corners come from the walk and the
    // colour from the last one read.
    if (count > 0 && !corners.empty()) receiver.OnFilledPolygons({corners}, UnpackShapeColor(color));
}

}  // namespace Corvane::Morx
