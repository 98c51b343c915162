#pragma once
// Vector shapes of a page as small records for the document writers, the
// lists' validating iterators (morx/layout/Iterator.h), and the two passes that bring a page's drawing objects into top-to-bottom order and cut
// that order into bands of vertically overlapping objects.
//
// Lists are filled by front insertion: the first record ever inserted stays
// at the back, and a walk in drawing order starts there and steps towards the
// front (MovePrev). "Before" and "after" below mean drawing order; "list
// order" means front to back.
//
// A drawing object is a run of consecutive Segment records with one zord, or
// a PolygonStart record with the PolygonPoint and PolygonEnd records that
// follow it. Its top is the smallest min(y1, y2) of its segments (of its
// start record for a polygon), its bottom the largest max(y1, y2).

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "morx/Errors.h"
#include "morx/TrivialDrawer.h"
#include "morx/layout/Iterator.h"

namespace Corvane::Morx {

enum class ShapeType : std::int32_t {
    Segment = 0,       // stroked segment (x1, y1)-(x2, y2); colorOrCount: stroke colour
    PolygonStart = 1,  // box of a filled polygon (x1 left, x2 right, y1 top, y2 bottom); count of records after
    PolygonPoint = 2,  // one corner at (x1, y1); colorOrCount: fill colour
    PolygonEnd = 3,    // the last corner at (x1, y1); colorOrCount: fill colour
};

// One record; coordinates in twips from the page's top-left corner, y down.
// Colours pack red in bits 0-7, green in 8-15, blue in 16-23.
struct Shape {
    Shape(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, double lineWidth, ShapeType type,
          std::int32_t colorOrCount, std::int32_t zord)
        : x1(x1), x2(x2), y1(y1), y2(y2), lineWidth(lineWidth), type(type), colorOrCount(colorOrCount), zord(zord)
    {
    }
    std::int32_t x1, x2, y1, y2;
    double lineWidth;  // points
    ShapeType type;
    std::int32_t colorOrCount;
    std::int32_t zord;  // drawing order of the path; one number for all its records
};

// One point of an image's clip polygons (twips).
struct ClipPoint {
    std::int32_t x{0}, y{0};
    std::int32_t clipSet{0};     // the image: 0 for the first, then one more than the front record's
    std::int32_t polygon{0};     // the polygon within the set
    std::int32_t pointCount{0};  // the points of that polygon
    std::int32_t zord{0};        // drawing order of the image
};

// The vertical extent of one band of overlapping objects (twips).
struct ShapeBand {
    double top{0}, bottom{0};
};

using ShapeList = std::list<Shape>;
using ClipPointList = std::list<ClipPoint>;

// The qualified names the iterators' errors carry.
template <>
struct IteratorNames<ShapeList> {
    static constexpr const char* validate =
        "Corvane::Morx::Iterator<class std::list<class Corvane::Morx::Shape,class std::allocator<class "
        "Corvane::Morx::Shape> > >::Validate";
    static constexpr const char* getContainer =
        "Corvane::Morx::Iterator<class std::list<class Corvane::Morx::Shape,class std::allocator<class "
        "Corvane::Morx::Shape> > >::GetContainer";
    static constexpr const char* moveBefore =
        "Corvane::Morx::Iterator<class std::list<class Corvane::Morx::Shape,class std::allocator<class "
        "Corvane::Morx::Shape> > >::MoveBefore";
};
template <>
struct IteratorNames<ClipPointList> {
    static constexpr const char* validate =
        "Corvane::Morx::Iterator<class std::list<class Corvane::Morx::ClipPoint,class std::allocator<class "
        "Corvane::Morx::ClipPoint> > >::Validate";
    static constexpr const char* getContainer =
        "Corvane::Morx::Iterator<class std::list<class Corvane::Morx::ClipPoint,class std::allocator<class "
        "Corvane::Morx::ClipPoint> > >::GetContainer";
    static constexpr const char* moveBefore =
        "Corvane::Morx::Iterator<class std::list<class Corvane::Morx::ClipPoint,class std::allocator<class "
        "Corvane::Morx::ClipPoint> > >::MoveBefore";
};

// Positions in the lists (morx/layout/Iterator.h): MovePrev steps to the next
// record in drawing order, and from the front element to the end; MoveNext
// steps back, from the back element to the end, and stays at the end.
using ShapeIterator = Iterator<ShapeList>;
using ClipPointIterator = Iterator<ClipPointList>;

// The top (and bottom) of the object at it: a polygon's start record alone,
// else the current record and the Segment records with its zord after it.
std::int32_t GetGroupYMin(ShapeIterator it);
std::int32_t GetGroupYMax(ShapeIterator it);

// Reorders the objects from first on by their tops, stable for equal tops;
// first becomes the record that comes first afterwards. An object that
// starts with a point record raises unknown before anything moves.
void SortShapesByYMin(ShapeIterator& first);
// Cuts the objects from first on into bands of vertically overlapping
// objects (an object whose top is not below the band's bottom joins it),
// appends each band's extent to bands and puts each band's objects into
// painting order (by zord, stable); first becomes the new first record.
void SeparateAndSortShapesByZord(ShapeIterator& first, std::list<ShapeBand>& bands);

// A page's shape list: records inserted at the front, the first record ever
// inserted found through First().
class ShapeRecords {
public:
    ShapeRecords() : list(std::make_shared<ShapeList>()) {}
    // Takes over a list filled the same way (a drawer's shapes).
    explicit ShapeRecords(std::shared_ptr<ShapeList> records)
        : list(records ? std::move(records) : std::make_shared<ShapeList>()),
          first(list->empty() ? list->end() : std::prev(list->end()))
    {
    }
    ShapeRecords(const ShapeRecords&) = delete;
    ShapeRecords& operator=(const ShapeRecords&) = delete;
    ShapeRecords(ShapeRecords&&) = default;
    ShapeRecords& operator=(ShapeRecords&&) = default;
    const std::shared_ptr<ShapeList>& Records() const noexcept { return list; }
    bool Empty() const noexcept { return list->empty(); }
    std::size_t Size() const noexcept { return list->size(); }
    // The first record in drawing order (at the end when the list is empty).
    ShapeIterator First() const { return ShapeIterator(list, first); }
    void Insert(const Shape& s)
    {
        list->push_front(s);
        if (list->size() == 1) first = list->begin();
    }

private:
    std::shared_ptr<ShapeList> list;
    ShapeList::iterator first{list->end()};
};

// A page's clip-point list, filled like the shape list: records inserted at
// the front, the first record ever inserted found through First(). Each
// clipped picture is one clip set (0 for the first, then one more than the
// front record's); each of its polygons is a record holding the size of
// the polygon's coordinate space (the picture's box, twips) followed by its
// vertices relative to the box's top-left corner, every record carrying
// the polygon's vertex count.
class ClipPointRecords {
public:
    ClipPointRecords() : list(std::make_shared<ClipPointList>()) {}
    ClipPointRecords(const ClipPointRecords&) = delete;
    ClipPointRecords& operator=(const ClipPointRecords&) = delete;
    const std::shared_ptr<ClipPointList>& Records() const noexcept { return list; }
    bool Empty() const noexcept { return list->empty(); }
    std::size_t Size() const noexcept { return list->size(); }
    ClipPointIterator First() const { return ClipPointIterator(list, first); }
    // The set number a new clipped picture takes.
    std::int32_t NextSet() const noexcept { return list->empty() ? 0 : list->front().clipSet + 1; }
    void Insert(const ClipPoint& p)
    {
        list->push_front(p);
        if (list->size() == 1) first = list->begin();
    }
    void Clear()
    {
        list->clear();
        first = list->end();
    }

private:
    std::shared_ptr<ClipPointList> list;
    ClipPointList::iterator first{list->end()};
};

// Packed colour (red in the low byte) from and to 0xAARRGGBB (opaque).
std::int32_t PackShapeColor(std::uint32_t argb);
std::uint32_t UnpackShapeColor(std::int32_t packed);

// The trivial drawer's findings as shape records, points in twips. Each
// call's records take the drawing-order number the drawer announced before
// it (OnDrawingOrder: the painting operator's, so that shapes, text and
// pictures of a page compare by one numbering); a receiver fed without
// announcements numbers every call a path of its own (0, 1, 2 ...). A segment
// or polygon with a point that is not finite or beyond 10^7 points is left
// out and counted; after kMaxRecords records the rest of the page is left
// out (each path that loses records counted once).
class ShapeRecorder final : public TrivialDrawerReceiver {
public:
    static constexpr std::size_t kMaxRecords = 1000000;
    explicit ShapeRecorder(ShapeRecords& list) : out(list) {}
    void OnTextRun(const std::wstring&, Point, Point, Point, Point, Point, Point) override {}
    void OnStrokedSegments(const std::vector<StrokeSegment>& segments, std::uint32_t color,
                           double lineWidth) override;
    void OnFilledPolygons(const std::vector<std::vector<Point>>& polygons, std::uint32_t color) override;
    void OnDrawingOrder(int order) override { announced = order; }
    std::size_t DroppedCount() const noexcept { return dropped; }
    std::size_t LeftOutCount() const noexcept { return leftOut; }

private:
    bool Room(std::size_t records);
    // The number of the call's records; the next call's own number is
    // prepared once records were made.
    std::int32_t Zord() const noexcept { return announced >= 0 ? announced : zord; }
    ShapeRecords& out;
    std::int32_t zord = 0;
    std::int32_t announced = -1;
    std::size_t dropped = 0, leftOut = 0;
};

// Whether the Segment record at it continues into the next record in
// drawing order: a Segment of the same zord (of any zord with anyZord), the
// same colour and a width within 1 % of this one's, starting where this one
// ends. A next segment that ends where this one ends is turned round first,
// in the list, whether it joins or not.
bool JoinsNextSegment(ShapeIterator it, bool anyZord);

// Hands the object at it, in drawing order, to a receiver as the drawer
// would (page points, colours 0xAARRGGBB): a polygon to OnFilledPolygons, a
// run of segments to OnStrokedSegments; it moves past the object. A
// polygon that does not hold its point count is passed with the corners it
// has; a record that cannot start an object is stepped over.
void SendShapeObject(ShapeIterator& it, TrivialDrawerReceiver& receiver);

}  // namespace Corvane::Morx
