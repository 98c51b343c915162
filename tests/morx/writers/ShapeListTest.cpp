// Shape lists: the validating iterator (expiry, the end position, copies,
// moves), the top-to-bottom pass and the band pass over small tables of
// drawing objects, the drawer's findings as records and back, the order in
// which the document writers write a page's shapes, and a hostile list under
// a CPU and memory budget.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "morx/Options.h"
#include "morx/Shapes.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"

namespace shape_list_test {

namespace Morx = Corvane::Morx;
using Morx::Shape;
using Morx::ShapeIterator;
using Morx::ShapeType;
using Tavro::Test::CodeOf;

// A drawing object of a table: a run of segments (one per y pair) or a
// polygon (its start record's top and bottom, then three corners).
struct Object {
    char kind;  // 's' a run of segments, 'p' a polygon
    int zord;
    std::vector<std::pair<int, int>> ys;  // per segment, or the polygon's top and bottom
};

// The objects' records in drawing order, inserted at the front.
Morx::ShapeRecords Build(const std::vector<Object>& objects)
{
    Morx::ShapeRecords list;
    for (const Object& o : objects) {
        if (o.kind == 's') {
            for (const auto& [a, b] : o.ys) list.Insert(Shape(0, a, 100, b, 1, ShapeType::Segment, 0, o.zord));
            continue;
        }
        const auto [top, bottom] = o.ys.front();
        list.Insert(Shape(0, top, 100, bottom, 0, ShapeType::PolygonStart, 3, o.zord));
        list.Insert(Shape(0, top, 0, 0, 0, ShapeType::PolygonPoint, 5, o.zord));
        list.Insert(Shape(100, top, 0, 0, 0, ShapeType::PolygonPoint, 5, o.zord));
        list.Insert(Shape(100, bottom, 0, 0, 0, ShapeType::PolygonEnd, 5, o.zord));
    }
    return list;
}

// The records from it on in drawing order: a letter per record (s segment,
// S polygon start, p point, e end) and the zord after each object.
std::string Walk(ShapeIterator it)
{
    std::string s;
    int zord = -1;
    ShapeType type = ShapeType::Segment;
    for (; !it.IsEnd(); it.MovePrev()) {
        const Shape& r = it.Validate();
        const bool starts = r.zord != zord || r.type == ShapeType::PolygonStart ||
                            (r.type == ShapeType::Segment && type != ShapeType::Segment);
        if (zord != -1 && starts) s += std::to_string(zord) + " ";
        zord = r.zord;
        type = r.type;
        s += "sSpe"[int(r.type)];
    }
    if (zord != -1) s += std::to_string(zord);
    return s;
}

std::string Bands(const std::list<Morx::ShapeBand>& bands)
{
    std::string s;
    for (const auto& b : bands) s += (s.empty() ? "" : " ") + std::to_string(int(b.top)) + "-" + std::to_string(int(b.bottom));
    return s;
}

TEST(MorxShapeList, IteratorEndAndMoves)
{
    Morx::ShapeRecords list = Build({{'s', 0, {{10, 10}}}, {'s', 1, {{20, 20}}}, {'s', 2, {{30, 30}}}});
    ShapeIterator first = list.First();
    EXPECT_EQ(first.Validate().zord, 0);
    // Copies move without their source.
    ShapeIterator second = first.Prev();
    EXPECT_EQ(first.Validate().zord, 0);
    EXPECT_EQ(second.Validate().zord, 1);
    EXPECT_TRUE(second.Next() == first);
    ShapeIterator last = second.Prev();
    EXPECT_EQ(last.Validate().zord, 2);
    // The front element steps to the end, not round to the back; the end
    // stays where it is both ways.
    ShapeIterator end = last.Prev();
    EXPECT_TRUE(end.IsEnd());
    EXPECT_TRUE(end.Prev().IsEnd());
    EXPECT_TRUE(end.Next().IsEnd());
    EXPECT_TRUE(first.Next().IsEnd());
    EXPECT_FALSE(end == first);
    EXPECT_EQ(CodeOf([&] { end.Validate(); }), "Morx::outOfRange");

    // Moves: the last record in front of the first (list order: behind it
    // in drawing order is the end, so it becomes the first record).
    ShapeIterator::MoveBefore(first.Next(), last);
    EXPECT_EQ(Walk(last), "s2 s0 s1");
    // Nothing happens when what already stands before where, or is where.
    ShapeIterator::MoveBefore(last.Next(), last);
    ShapeIterator::MoveBefore(last, last);
    EXPECT_EQ(Walk(last), "s2 s0 s1");
    // A range whose end is where: nothing moves.
    ShapeIterator::MoveBefore(last, second, last);
    EXPECT_EQ(Walk(last), "s2 s0 s1");
    // The range from record 0 to the end (list order: 0 then 2) before
    // record 1.
    ShapeIterator::MoveBefore(second, first, end);
    EXPECT_EQ(Walk(second), "s1 s2 s0");

    Morx::ShapeRecords other = Build({{'s', 9, {{0, 0}}}});
    EXPECT_EQ(CodeOf([&] { ShapeIterator::MoveBefore(first, other.First()); }), "Morx::inconsistency");
    EXPECT_EQ(CodeOf([&] { ShapeIterator::MoveBefore(first, end); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { ShapeIterator::MoveBefore(first, end, first); }), "Morx::wrongParam");
    // A target inside the range, or a range whose last does not follow its
    // first: refused, nothing moves.
    EXPECT_EQ(CodeOf([&] { ShapeIterator::MoveBefore(first, first, end); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { ShapeIterator::MoveBefore(first, last, first); }), "Morx::wrongParam");
    EXPECT_EQ(Walk(second), "s1 s2 s0");
}

TEST(MorxShapeList, ExpiredIterators)
{
    ShapeIterator kept, copy;
    {
        Morx::ShapeRecords list = Build({{'s', 0, {{10, 10}}}});
        kept = list.First();
        copy = kept;
        EXPECT_TRUE(copy == kept);
        EXPECT_FALSE(kept == ShapeIterator());
    }
    // The list is gone: equal to the empty iterator, at the end, and every
    // access raises.
    EXPECT_TRUE(kept == ShapeIterator());
    EXPECT_TRUE(kept == copy);
    EXPECT_TRUE(kept.IsEnd());
    const ShapeIterator& constant = kept;
    for (const auto& [name, access] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"Validate", [&] { kept.Validate(); }},
             {"const Validate", [&] { constant.Validate(); }},
             {"GetContainer", [&] { kept.GetContainer(); }},
             {"MovePrev", [&] { kept.MovePrev(); }},
             {"MoveNext", [&] { kept.MoveNext(); }},
             {"Prev", [&] { kept.Prev(); }},
             {"MoveBefore", [&] { ShapeIterator::MoveBefore(kept, copy); }},
             {"SortShapesByYMin", [&] { Morx::SortShapesByYMin(kept); }},
         })
        EXPECT_EQ(CodeOf(access), "Morx::notInitialized") << name;
    Morx::ClipPointIterator clip;
    EXPECT_EQ(CodeOf([&] { clip.MovePrev(); }), "Morx::notInitialized");
    EXPECT_EQ(CodeOf([&] { clip.Validate(); }), "Morx::notInitialized");
}

TEST(MorxShapeList, GroupExtents)
{
    // A run of three segments, a polygon whose points lie far above its box.
    Morx::ShapeRecords list = Build({{'s', 0, {{50, 40}, {30, 70}, {45, 45}}}, {'s', 1, {{5, 5}}}});
    EXPECT_EQ(Morx::GetGroupYMin(list.First()), 30);
    EXPECT_EQ(Morx::GetGroupYMax(list.First()), 70);
    // From the second segment on, the first is not part of the group.
    EXPECT_EQ(Morx::GetGroupYMax(list.First().Prev().Prev()), 45);
    list.Insert(Shape(0, 200, 10, 300, 0, ShapeType::PolygonStart, 1, 2));
    list.Insert(Shape(0, 0, 0, 0, 0, ShapeType::PolygonEnd, 0, 2));
    ShapeIterator polygon = list.First();
    while (polygon.Validate().type != ShapeType::PolygonStart) polygon.MovePrev();
    EXPECT_EQ(Morx::GetGroupYMin(polygon), 200);
    EXPECT_EQ(Morx::GetGroupYMax(polygon), 300);
}

TEST(MorxShapeList, SortsAndBands)
{
    struct Case {
        const char* name;
        std::vector<Object> objects;  // drawing order
        std::string sorted;           // after SortShapesByYMin
        std::string painted;          // after SeparateAndSortShapesByZord as well
        std::string bands;
    };
    const std::vector<Case> cases = {
        {"one object", {{'s', 0, {{10, 20}, {20, 30}}}}, "ss0", "ss0", "10-30"},
        {"equal tops keep their order",
         {{'s', 0, {{100, 110}}}, {'s', 1, {{100, 105}}}, {'s', 2, {{50, 60}}}},
         "s2 s0 s1", "s2 s0 s1", "50-60 100-110"},
        {"a polygon above an earlier run moves with its points",
         {{'s', 0, {{300, 320}, {310, 330}}}, {'p', 1, {{100, 200}}}, {'s', 2, {{400, 410}}}},
         "Sppe1 ss0 s2", "Sppe1 ss0 s2", "100-200 300-330 400-410"},
        {"a top equal to the band's bottom joins the band",
         {{'s', 0, {{100, 200}}}, {'s', 1, {{200, 250}}}}, "s0 s1", "s0 s1", "100-250"},
        {"a gap of one twip opens a new band",
         {{'s', 0, {{100, 200}}}, {'s', 1, {{201, 250}}}}, "s0 s1", "s0 s1", "100-200 201-250"},
        {"within a band the smaller zord paints first though it lies lower",
         {{'p', 4, {{100, 300}}}, {'s', 1, {{150, 160}}}, {'s', 3, {{120, 130}}}, {'s', 2, {{500, 510}}}},
         "Sppe4 s3 s1 s2", "s1 s3 Sppe4 s2", "100-300 500-510"},
        {"equal zords keep their order in a band",
         {{'p', 7, {{90, 150}}}, {'s', 7, {{100, 110}}}, {'s', 6, {{140, 145}}}},
         "Sppe7 s7 s6", "s6 Sppe7 s7", "90-150"},
    };
    for (const Case& c : cases) {
        Morx::ShapeRecords list = Build(c.objects);
        const std::size_t size = list.Size();
        ShapeIterator first = list.First();
        Morx::SortShapesByYMin(first);
        EXPECT_EQ(Walk(first), c.sorted) << c.name;
        std::list<Morx::ShapeBand> bands;
        Morx::SeparateAndSortShapesByZord(first, bands);
        EXPECT_EQ(Walk(first), c.painted) << c.name;
        EXPECT_EQ(Bands(bands), c.bands) << c.name;
        EXPECT_EQ(list.Size(), size) << c.name;
        // The first record ever inserted is where the list's back is.
        EXPECT_TRUE(first.Next().IsEnd()) << c.name;
    }
}

TEST(MorxShapeList, EmptyListsAndStrayPoints)
{
    Morx::ShapeRecords empty;
    ShapeIterator first = empty.First();
    std::list<Morx::ShapeBand> bands;
    Morx::SortShapesByYMin(first);
    Morx::SeparateAndSortShapesByZord(first, bands);
    EXPECT_TRUE(first.IsEnd());
    EXPECT_TRUE(bands.empty());

    // A point record that starts an object: both passes refuse it and the
    // list keeps its records in their order.
    Morx::ShapeRecords list = Build({{'s', 1, {{50, 60}}}});
    list.Insert(Shape(0, 0, 0, 0, 0, ShapeType::PolygonPoint, 0, 2));
    list.Insert(Shape(0, 10, 10, 10, 1, ShapeType::Segment, 0, 3));
    first = list.First();
    EXPECT_EQ(CodeOf([&] { Morx::SortShapesByYMin(first); }), "Morx::unknown");
    EXPECT_EQ(CodeOf([&] { Morx::SeparateAndSortShapesByZord(first, bands); }), "Morx::unknown");
    EXPECT_EQ(Walk(first), "s1 p2 s3");
    EXPECT_TRUE(bands.empty());

    // A polygon ends at its end record: a point after it starts an object
    // of its own, and is refused.
    Morx::ShapeRecords closed = Build({{'p', 1, {{50, 60}}}});
    closed.Insert(Shape(0, 0, 0, 0, 0, ShapeType::PolygonPoint, 0, 1));
    first = closed.First();
    EXPECT_EQ(CodeOf([&] { Morx::SortShapesByYMin(first); }), "Morx::unknown");
    EXPECT_EQ(CodeOf([&] { Morx::SeparateAndSortShapesByZord(first, bands); }), "Morx::unknown");
    EXPECT_TRUE(bands.empty());
}

// What the walk hands back, as text.
class Capture final : public Morx::TrivialDrawerReceiver {
public:
    void OnTextRun(const std::wstring&, Point, Point, Point, Point, Point, Point) override {}
    void OnStrokedSegments(const std::vector<Morx::StrokeSegment>& segments, std::uint32_t color,
                           double width) override
    {
        text += "stroke " + Hex(color) + " " + std::to_string(width).substr(0, 4);
        for (const auto& s : segments)
            text += " " + std::to_string(s.x1) + "," + std::to_string(s.y1) + ">" + std::to_string(s.x2) + "," +
                    std::to_string(s.y2);
        text += "\n";
    }
    void OnFilledPolygons(const std::vector<std::vector<Point>>& polygons, std::uint32_t color) override
    {
        for (const auto& p : polygons) {
            text += "fill " + Hex(color);
            for (const auto& [x, y] : p) text += " " + std::to_string(x) + "," + std::to_string(y);
            text += "\n";
        }
    }
    static std::string Hex(std::uint32_t v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", v);
        return b;
    }
    std::string text;
};

TEST(MorxShapeList, DrawerFindingsAsRecordsAndBack)
{
    Morx::ShapeRecords list;
    Morx::ShapeRecorder recorder(list);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    recorder.OnStrokedSegments({{10, 10, 20, 10.01}, {nan, 0, 1, 1}}, 0xFF102030, 2);
    recorder.OnFilledPolygons({{{72, 100}, {122, 100}, {122, 150}}, {{0, 1e8}, {1, 1}, {2, 2}}}, 0xFFAABBCC);
    EXPECT_EQ(recorder.DroppedCount(), 2u);
    // The polygon's records: the box, two points and the end, all with its
    // path's drawing order; red in the low byte of the colour.
    ShapeIterator it = list.First().Prev();
    const Shape& start = it.Validate();
    EXPECT_EQ(std::vector<int>({start.x1, start.y1, start.x2, start.y2, start.colorOrCount, start.zord}),
              std::vector<int>({1440, 2000, 2440, 3000, 3, 1}));
    EXPECT_EQ(it.Prev().Validate().colorOrCount, 0xCCBBAA);
    EXPECT_EQ(it.Prev().Prev().Prev().Validate().type, ShapeType::PolygonEnd);

    Capture capture;
    for (it = list.First(); !it.IsEnd();) Morx::SendShapeObject(it, capture);
    EXPECT_EQ(capture.text,
              "stroke FF102030 2.00 10.000000,10.000000>20.000000,10.000000\n"
              "fill FFAABBCC 72.000000,100.000000 122.000000,100.000000 122.000000,150.000000\n");
}

// A page's shapes in the writers' order: drawing order, or with
// ShapesInFlow top to bottom, band by band; either way each shape stacks by
// its own drawing order.
TEST(MorxShapeList, WritersTakeTheListOrder)
{
    struct Case {
        Morx::DocumentOutputKind kind;
        bool inFlow;
        std::vector<std::string> order;  // what each shape carries, as written
        std::size_t bands;
    };
    const std::vector<Case> cases = {
        {Morx::DocumentOutputKind::exactRtf, false, {"\\shpz0", "\\shpz1", "\\shpz2"}, 0},
        {Morx::DocumentOutputKind::exactRtf, true, {"\\shpz1", "\\shpz2", "\\shpz0"}, 2},
        {Morx::DocumentOutputKind::wordprocessingML, false, {"z-index:-100000", "z-index:-99999", "z-index:-99998"}, 0},
        {Morx::DocumentOutputKind::wordprocessingML, true, {"z-index:-99999", "z-index:-99998", "z-index:-100000"}, 2},
    };
    for (const Case& c : cases) {
        Morx::Options options;
        options.WriterFlagP = c.inFlow;
        Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), c.kind);
        Morx::ShapeRecorder recorder(writer.pageShapes);
        // Drawn first a stroke low on the page, then a fill and a stroke
        // higher up that overlap each other: in flow the upper band comes
        // first, the fill before the stroke that starts above it.
        recorder.OnStrokedSegments({{72, 700, 300, 700}}, 0xFF000000, 1);
        recorder.OnFilledPolygons({{{72, 100}, {200, 100}, {200, 200}}}, 0xFF00CC33);
        recorder.OnStrokedSegments({{72, 90, 300, 150}}, 0xFF0000FF, 1);
        writer.WritePageShapes(nullptr, 0);
        EXPECT_EQ(writer.shapeBands.size(), c.bands);
        if (c.inFlow) {
            EXPECT_EQ(writer.shapeBands.front().top, 1800.0);
            EXPECT_EQ(writer.shapeBands.front().bottom, 4000.0);
        }
        writer.FinishPageShapes();
        const bool rtf = c.kind == Morx::DocumentOutputKind::exactRtf;
        const std::string& text =
            rtf ? (c.inFlow ? writer.rtfBody.text : writer.pageVectorShapes) : writer.wmlPendingDrawings.text;
        std::size_t at = 0;
        for (const std::string& z : c.order) {
            const std::size_t found = text.find(z, at);
            ASSERT_NE(found, std::string::npos) << z << " after " << at << " in\n" << text;
            at = found + z.size();
        }
    }
}

// In flow a band waits until the text has passed its top (below the
// section's top); what is left follows at the page's end.
TEST(MorxShapeList, BandsWaitForTheTextAboveThem)
{
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::wordprocessingML}) {
        Morx::Options options;
        options.WriterFlagP = true;
        Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), kind);
        writer.sectionTop = 10;
        Morx::ShapeRecorder recorder(writer.pageShapes);
        recorder.OnStrokedSegments({{72, 700, 300, 700}}, 0xFF000000, 1);  // the band at 14000
        recorder.OnStrokedSegments({{72, 90, 300, 150}}, 0xFF0000FF, 1);   // the band at 1800
        writer.WritePageShapes(nullptr, 0);
        const std::string& out =
            kind == Morx::DocumentOutputKind::exactRtf ? writer.rtfBody.text : writer.wmlPendingDrawings.text;
        const std::string upper = kind == Morx::DocumentOutputKind::exactRtf ? "\\shpz1" : "z-index:-99999";
        const std::string lower = kind == Morx::DocumentOutputKind::exactRtf ? "\\shpz0" : "z-index:-100000";
        EXPECT_TRUE(out.empty());
        writer.WriteShapesAbove(1600);
        EXPECT_TRUE(out.empty()) << out;
        writer.WriteShapesAbove(1601);
        EXPECT_NE(out.find(upper), std::string::npos) << out;
        EXPECT_EQ(out.find(lower), std::string::npos) << out;
        EXPECT_EQ(writer.shapeBands.size(), 1u);
        writer.FinishPageShapes();
        EXPECT_GT(out.find(lower), out.find(upper)) << out;
        EXPECT_TRUE(writer.pageVectorShapes.empty());
    }
}

TEST(MorxShapeList, HundredThousandObjectsWithinLimits)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    const auto result = Tavro::Test::RunLimitedText([] {
        // 10^5 single segments whose tops fall as the drawing goes on, most
        // in overlapping pairs, with drawing orders against their order.
        Morx::ShapeRecords list;
        const int n = 100000;
        for (int k = 0; k < n; ++k) {
            const int top = 2 * (n - k) - (k % 2) * 3;
            list.Insert(Shape(0, top, 10, top + 2, 1, ShapeType::Segment, 0, n - k));
        }
        ShapeIterator first = list.First();
        Morx::SortShapesByYMin(first);
        std::list<Morx::ShapeBand> bands;
        Morx::SeparateAndSortShapesByZord(first, bands);
        int previousTop = -1, count = 0;
        bool ordered = true;
        for (ShapeIterator it = first; !it.IsEnd(); it.MovePrev(), ++count) {
            ordered = ordered && it.Validate().y1 >= previousTop - 3;
            previousTop = it.Validate().y1;
        }
        return std::to_string(count) + " " + (ordered ? "ordered" : "out of order") + " " +
               std::to_string(bands.size());
    }, limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, "100000 ordered 50001");
}

// A page whose paths hold more records than a page keeps: the list stops
// at its cap and the path that did not fit is counted.
TEST(MorxShapeList, RecorderKeepsAtMostItsCap)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    const auto result = Tavro::Test::RunLimitedText([] {
        Morx::ShapeRecords list;
        Morx::ShapeRecorder recorder(list);
        std::vector<Morx::StrokeSegment> segments(Morx::ShapeRecorder::kMaxRecords - 1, {1, 1, 2, 2});
        recorder.OnStrokedSegments(segments, 0xFF000000, 1);
        recorder.OnFilledPolygons({{{0, 0}, {5, 0}, {5, 5}}}, 0xFF000000);
        recorder.OnStrokedSegments({{3, 3, 4, 4}, {4, 4, 5, 5}}, 0xFF000000, 1);
        return std::to_string(list.Size()) + " " + std::to_string(recorder.LeftOutCount());
    }, limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, std::to_string(Morx::ShapeRecorder::kMaxRecords) + " 2");
}

}  // namespace shape_list_test
