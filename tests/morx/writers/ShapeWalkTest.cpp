// The shape walk of the page writer: lines, polylines and polygons in RTF
// and VML, the joining of segments and its point limit, the zone filter,
// the paragraph anchoring and where the walk stops.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "morx/Image.h"
#include "morx/Options.h"
#include "morx/Shapes.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/layout/Tokens.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/ImageConversion.h"

namespace shape_walk_test {

namespace Morx = Corvane::Morx;
using Morx::Shape;
using Morx::ShapeType;

Shape Seg(int x1, int y1, int x2, int y2, int colour = 255, int zord = 0, double width = 1)
{
    return Shape(x1, y1, x2, y2, width, ShapeType::Segment, colour, zord);
}

// A polygon's records: its box, the corners, the last one closing it.
std::vector<Shape> Polygon(const std::vector<std::pair<int, int>>& corners, int zord, int count = -1)
{
    int l = corners[0].first, r = l, t = corners[0].second, b = t;
    for (const auto& [x, y] : corners) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    std::vector<Shape> records{
        Shape(l, t, r, b, 0, ShapeType::PolygonStart, count < 0 ? int(corners.size()) : count, zord)};
    for (std::size_t k = 0; k < corners.size(); ++k)
        records.emplace_back(corners[k].first, corners[k].second, 0, 0, 0,
                             k + 1 < corners.size() ? ShapeType::PolygonPoint : ShapeType::PolygonEnd, 0x3366CC,
                             zord);
    return records;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A picture of plain grey pixels.
class Grey final : public Morx::Image {
public:
    Grey(std::uint32_t w, std::uint32_t h) { width = w, height = h; }
    std::shared_ptr<Morx::ImageConverter> ProduceImage(std::uint32_t, const double*, bool, std::int16_t, int) override
    {
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3, 128);
        return std::make_shared<Morx::ImageConverter>(pixels.data(), width, height, 24, width * 3, false, nullptr);
    }
};

struct Walk {
    explicit Walk(bool vml, const std::function<void(Morx::Options&)>& setUp = {})
        : vml(vml), options(Make(setUp)),
          writer(options, std::make_shared<Morx::FontTrackers>(),
                 vml ? Morx::DocumentOutputKind::wordprocessingML : Morx::DocumentOutputKind::exactRtf)
    {
    }
    static Morx::Options Make(const std::function<void(Morx::Options&)>& setUp)
    {
        Morx::Options o;
        if (setUp) setUp(o);
        return o;
    }
    void Add(const std::vector<Shape>& records)
    {
        for (const Shape& s : records) writer.pageShapes.Insert(s);
        it = writer.pageShapes.First();
    }
    // Walks from the current position; returns what was written.
    std::string Run(int zone = -1, int yLimit = -1)
    {
        const std::size_t before = Text().size();
        writer.WriteShapes(it, -1, yLimit, vml, vmlStream, false, zone);
        return Text().substr(before);
    }
    const std::string& Text() { return vml ? vmlStream.text : writer.rtfBody.text; }
    bool vml;
    Morx::Options options;  // before the writer, which keeps a reference
    Morx::PDF2Document writer;
    Morx::TextOut vmlStream;
    Morx::ShapeIterator it;
};

// One table row: records in drawing order, the form, and texts the output
// must hold in this order and must not hold.
struct Case {
    const char* name;
    std::vector<Shape> records;
    bool vml;
    std::vector<std::string> holds, lacks;
};

std::vector<Shape> Chain(int segments)
{
    std::vector<Shape> s;
    for (int k = 0; k < segments; ++k) s.push_back(Seg(100 + 10 * k, 200, 110 + 10 * k, 200 + (k % 2)));
    // Every segment starts where the one before ends.
    for (int k = 1; k < segments; ++k) s[std::size_t(k)].y1 = s[std::size_t(k - 1)].y2;
    return s;
}

TEST(MorxShapeWalk, FormsAndJoins)
{
    std::vector<Shape> triangle = Polygon({{1000, 1000}, {2000, 1000}, {2000, 1800}, {1000, 1800}}, 4);
    std::vector<Shape> empty = Polygon({{0, 0}, {10, 0}, {10, 10}}, 1, 0);
    empty.push_back(Seg(5, 5, 50, 5));
    std::vector<Shape> claims = Polygon({{0, 0}, {10, 0}, {10, 10}}, 1, 2000000000);
    const std::vector<Case> cases = {
        {"three lines of three colours, numbered in the call",
         {Seg(100, 100, 900, 100, 1, 0), Seg(100, 300, 900, 300, 2, 1), Seg(100, 500, 900, 600, 3, 2)},
         false,
         {"{\\shp {\\*\\shpinst\\shpleft100\\shptop100\\shpright900\\shpbottom100\\shpfhdr0\\shpbxpage\\shpbypage"
          "\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz0\\shplid0{\\sp{\\sn shapeType}{\\sv 20}}"
          "{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\sp{\\sn lineColor}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv 12700}}\n}}",
          "\\shplid1{\\sp{\\sn shapeType}{\\sv 20}}", "{\\sv 2}}", "\\shplid2", "{\\sv 3}}"},
         {"\\shplid3", "pVerticies"}},
        {"a line drawn upwards keeps its direction through a flip",
         {Seg(100, 900, 500, 100)}, false,
         {"\\shpleft100\\shptop100\\shpright500\\shpbottom900", "{\\sp{\\sn fFlipV}{\\sv 1}}"}, {}},
        {"two joined segments: a polyline of three points with its join style",
         {Seg(100, 100, 200, 100), Seg(200, 100, 300, 100)}, false,
         {"\\shpleft100\\shptop100\\shpright300\\shpbottom100",
          "{\\sp{\\sn shapePath}{\\sv 4}}\n{\\sp{\\sn pVerticies}{\\sv 8;3;(0,0);(100,0);(200,0)}}",
          "{\\sv 2;7;16384;45824;1;45824;1;45824;32768}}", "{\\sp{\\sn lineJoinStyle}{\\sv 0}}"},
         {"shapeType}{\\sv 20}"}},
        {"four joined segments: five points, no join style", Chain(4), false, {"{\\sv 8;5;"}, {"lineJoinStyle"}},
        {"a segment whose far end meets the current end is turned round and joined",
         {Seg(100, 100, 200, 100), Seg(300, 100, 200, 100)}, false, {"{\\sv 8;3;(0,0);(100,0);(200,0)}}"}, {}},
        {"segments of another colour or width do not join",
         {Seg(100, 100, 200, 100, 1), Seg(200, 100, 300, 100, 2), Seg(300, 100, 400, 100, 2, 0, 2)}, false,
         {"\\shplid2{\\sp{\\sn shapeType}{\\sv 20}}"}, {"pVerticies"}},
        {"a polygon: every corner in RTF, fill colour of its end record",
         triangle, false,
         {"\\shpleft1000\\shptop1000\\shpright2000\\shpbottom1800", "\\shpz4\\shplid0",
          "{\\sp{\\sn geoRight}{\\sv 1000}}{\\sp{\\sn geoBottom}{\\sv 800}}",
          "{\\sv 8;4;(0,0);(1000,0);(1000,800);(0,800)}}", "{\\sv 2;9;16384;45824;1;45824;1;45824;1;45824;32768}}",
          "{\\sp{\\sn fillColor}{\\sv 3368652}}"},
         {}},
        {"a polygon in VML: the end record's corner ends the path, which is closed",
         triangle, true,
         {"       <v:shape style=\"position:absolute;margin-left:50.0pt;margin-top:50.0pt;width:50.0pt;height:40.0pt;"
          "z-index:-99996; mso-position-horizontal-relative:page;mso-position-vertical-relative:page\" "
          "coordsize=\"1000,800\" o:allowincell=\"f\" path=\"m0,0l1000,0,1000,800,0,800xe\" fillcolor=\"#cc6633\" "
          "stroked=\"f\">\n         <v:path arrowok=\"t\" /> \n         <w10:wrap anchorx=\"page\" anchory=\"page\" /> \n"
          "       </v:shape>\n      </w:pict>\n    </w:r>\n"},
         {}},
        {"a VML polygon whose last corner repeats its first",
         Polygon({{0, 0}, {400, 0}, {400, 200}, {0, 0}}, 0), true, {"coordsize=\"400,200\"", "path=\"m0,0l400,0,400,200xe\""},
         {}},
        {"a polygon with no points is passed over with its records", empty, false, {"shapeType}{\\sv 20}"},
         {"pVerticies"}},
        {"a polygon claiming more corners than it has is not written", claims, false, {}, {"pVerticies", "{\\shp"}},
        {"the stacking order is never above the text's",
         {Seg(0, 0, 100, 0, 0, 99999), Seg(0, 50, 100, 50, 0, 250000)}, true,
         {"z-index:-1;", "z-index:-1;", "strokeweight=\"12700\""}, {"z-index:-0", "z-index:--"}},
    };
    for (const Case& c : cases) {
        Walk w(c.vml);
        w.Add(c.records);
        const std::string out = w.Run();
        EXPECT_TRUE(w.it.IsEnd()) << c.name;
        std::size_t at = 0;
        for (const std::string& h : c.holds) {
            const std::size_t found = out.find(h, at);
            ASSERT_NE(found, std::string::npos) << c.name << ": no " << h << " after " << at << " in\n" << out;
            at = found + h.size();
        }
        for (const std::string& l : c.lacks) EXPECT_EQ(out.find(l), std::string::npos) << c.name << ": " << l;
    }
}

// A chain longer than the buffer: the first polyline takes the starts of
// 1000 segments and the end of the 1001st, the second the rest.
TEST(MorxShapeWalk, LongChainsAreCut)
{
    for (const bool vml : {false, true}) {
        Walk w(vml);
        w.Add(Chain(1500));
        const std::string out = w.Run();
        if (!vml) {
            EXPECT_EQ(Count(out, "{\\shp "), 2u);
            EXPECT_EQ(Count(out, "{\\sv 8;1001;"), 1u);
            EXPECT_EQ(Count(out, "{\\sv 8;500;"), 1u);
            EXPECT_LT(out.find("{\\sv 8;1001;"), out.find("{\\sv 8;500;"));
        } else {
            ASSERT_EQ(Count(out, "<v:polyline "), 2u) << out.substr(0, 400);
            const std::size_t first = out.find("points=\""), second = out.find("points=\"", first + 1);
            const std::string a = out.substr(first, out.find('"', first + 8) - first);
            const std::string b = out.substr(second, out.find('"', second + 8) - second);
            EXPECT_EQ(Count(a, "pt,") + 1, 2 * 1001u);
            EXPECT_EQ(Count(b, "pt,") + 1, 2 * 500u);
        }
    }
}

// Where the walk stops and how shapes are anchored: in flow (exact layout)
// by the paragraph, vertical positions from the paragraph's top; a polygon
// near the page's bottom edge by the page; the y limit holds objects back;
// the header zone passes over the body's shapes, consuming them.
TEST(MorxShapeWalk, AnchoringLimitsAndZones)
{
    auto flow = [](Morx::Options& o) { o.WriterFlagP = true; };
    {
        Walk w(false, flow);
        w.writer.previousY = 1000;
        w.writer.marginTop = 36;  // 720 twips
        std::vector<Shape> records{Seg(100, 2000, 900, 2000, 1, 0)};
        for (const Shape& s : Polygon({{100, 15600}, {900, 15600}, {900, 15700}}, 1)) records.push_back(s);
        records.push_back(Seg(100, 9000, 900, 9000, 1, 2));
        w.Add(records);
        std::string out = w.Run(-1, 2000);
        EXPECT_NE(out.find("\\shptop280\\shpright900\\shpbottom280\\shpfhdr0\\shpbxpage\\shpbypara"), std::string::npos)
            << out;
        // The polygon ends within 10 points of the page's bottom (792).
        EXPECT_EQ(Count(out, "{\\shp "), 1u) << out;
        ASSERT_FALSE(w.it.IsEnd());
        EXPECT_EQ(w.it.Validate().type, ShapeType::PolygonStart);
        out = w.Run(-1, 20000);
        EXPECT_NE(out.find("\\shptop15600\\shpright900\\shpbottom15700\\shpfhdr0\\shpbxpage\\shpbypage"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("\\shptop7280\\shpright900\\shpbottom7280\\shpfhdr0\\shpbxpage\\shpbypara"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(w.it.IsEnd());
    }
    {
        // VML by the paragraph: no page wrap for a line.
        Walk w(true, flow);
        w.Add({Seg(200, 400, 600, 400)});
        const std::string out = w.Run();
        EXPECT_NE(out.find("mso-position-vertical-relative:paragraph\" points=\"10.00pt,20.00pt,30.00pt,20.00pt\""),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("w10:wrap"), std::string::npos) << out;
    }
    {
        // Page 2 with a header zone of 12 + 36 points: the body's shape is
        // passed over by the header's walk and written by the body's.
        auto zones = [](Morx::Options& o) {
            o.WriterFlagP = true;
            o.AlwaysUseHeaderFooterBands = true;
            o.WriteHeader = true;
        };
        Walk w(false, zones);
        w.writer.pageNo = 2;
        w.Add({Seg(100, 200, 900, 200, 1, 0), Seg(100, 8000, 900, 8000, 1, 1)});
        Morx::ShapeIterator header = w.it;
        w.writer.WriteShapes(header, -1, -1, false, w.vmlStream, false, 1);
        EXPECT_TRUE(header.IsEnd());
        EXPECT_EQ(Count(w.Text(), "{\\shp "), 1u);
        EXPECT_NE(w.Text().find("\\shptop200"), std::string::npos) << w.Text();
        const std::string body = w.Run(0);
        EXPECT_EQ(Count(body, "{\\shp "), 1u);
        EXPECT_NE(body.find("\\shptop8000"), std::string::npos) << body;
    }
}

// In flow on page 2 with a header zone: the header group takes the shape
// of its zone, the body the other one, each once.
TEST(MorxShapeWalk, HeaderTakesTheShapesOfItsZone)
{
    Walk w(false, [](Morx::Options& o) {
        o.WriterFlagP = true;
        o.AlwaysUseHeaderFooterBands = true;
        o.WriteHeader = true;
        o.WriteFooter = true;
    });
    w.writer.pageNo = 2;
    Morx::ShapeRecorder recorder(w.writer.pageShapes);
    recorder.OnStrokedSegments({{72, 20, 300, 20}}, 0xFF0000FF, 1);    // header zone: 48 points
    recorder.OnStrokedSegments({{72, 400, 300, 400}}, 0xFF00FF00, 1);  // body
    recorder.OnStrokedSegments({{72, 780, 300, 780}}, 0xFFFF0000, 1);  // footer zone
    w.writer.WritePageShapes(nullptr, 0);
    w.writer.WriteHeaderFooterGroups(nullptr);
    const std::string groups = w.writer.rtfBody.text;
    w.writer.FinishPageShapes();
    const std::string body = w.writer.rtfBody.text.substr(groups.size());
    const std::size_t header = groups.find("{\\header"), footer = groups.find("{\\footer");
    ASSERT_NE(header, std::string::npos) << groups;
    ASSERT_NE(footer, std::string::npos) << groups;
    // Colours as RTF takes them: red in the low byte.
    const std::size_t blue = groups.find("{\\sv 16711680}}"), red = groups.find("{\\sv 255}}");
    EXPECT_TRUE(blue > header && blue < footer) << groups;
    EXPECT_TRUE(red != std::string::npos && red > footer) << groups;
    EXPECT_EQ(Count(groups, "{\\shp "), 2u) << groups;
    EXPECT_EQ(Count(body, "{\\shp "), 1u) << body;
    EXPECT_NE(body.find("{\\sv 65280}}"), std::string::npos) << body;
    EXPECT_NE(body.find("\\shpbypara"), std::string::npos) << body;
}

// The header group writes its pictures and shapes in drawing order: with
// the drawing-order gate a stroke drawn before the logo precedes it, one
// drawn after it follows.
TEST(MorxShapeWalk, HeaderPicturesAndShapesInDrawingOrder)
{
    Walk w(false, [](Morx::Options& o) {
        o.WriterFlagP = true;
        o.WriterFlagI = true;
        o.AlwaysUseHeaderFooterBands = true;
        o.WriteHeader = true;
    });
    w.writer.pageNo = 2;
    Morx::ShapeRecorder recorder(w.writer.pageShapes);
    recorder.OnDrawingOrder(2);
    recorder.OnStrokedSegments({{72, 20, 300, 20}}, 0xFF0000FF, 1);
    recorder.OnDrawingOrder(8);
    recorder.OnStrokedSegments({{72, 30, 300, 30}}, 0xFFFF0000, 1);
    w.writer.WritePageShapes(nullptr, 0);
    Morx::BitmapToken logo(Morx::TokenBox(72, 10, 120, 40), 0, nullptr, 5, 0, nullptr, 0, 0,
                           std::make_shared<Grey>(4, 4));
    logo.use = true;
    w.writer.WriteHeaderFooterGroups(&logo);
    const std::string& rtf = w.writer.rtfBody.text;
    // The footer is not detected: the header group alone.
    ASSERT_EQ(rtf.find("{\\footer"), std::string::npos) << rtf;
    ASSERT_EQ(rtf.rfind("\n{\\header\\pard\\sl-240", 0), 0u) << rtf;
    const std::size_t end = rtf.find("\\par}");
    const std::size_t before = rtf.find("{\\sv 16711680}}"), pict = rtf.find("{\\sv 75}"), after = rtf.find("{\\sv 255}}");
    ASSERT_NE(before, std::string::npos) << rtf;
    ASSERT_NE(pict, std::string::npos) << rtf;
    ASSERT_NE(after, std::string::npos) << rtf;
    EXPECT_LT(before, pict) << rtf;
    EXPECT_LT(pict, after) << rtf;
    EXPECT_LT(after, end) << rtf;
    EXPECT_EQ(end + 5, rtf.size()) << rtf;
    EXPECT_EQ(Count(rtf, "{\\sv 75}"), 1u) << rtf;
}

// A page of 10^5 single strokes in flow: ordered, cut into bands and
// written within a CPU and memory budget, the page's first 20000 shapes
// only, with a warning.
TEST(MorxShapeWalk, HundredThousandStrokesWithinLimits)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    const auto result = Tavro::Test::RunLimitedText([] {
        Walk w(false, [](Morx::Options& o) { o.WriterFlagP = true; });
        std::vector<Morx::ConversionWarning> warnings;
        w.writer.SetWarnings(&warnings);
        Morx::ShapeRecorder recorder(w.writer.pageShapes);
        for (int k = 0; k < 100000; ++k) {
            const double y = 10 + (k * 7919 % 100000) * 0.007;
            recorder.OnStrokedSegments({{72, y, 300, y}}, 0xFF000000, 1);
        }
        w.writer.WritePageShapes(nullptr, 0);
        w.writer.FinishPageShapes();
        return std::to_string(Count(w.writer.rtfBody.text, "{\\shp ")) + " " + std::to_string(warnings.size());
    }, limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, "20000 1");
}

}  // namespace shape_walk_test
