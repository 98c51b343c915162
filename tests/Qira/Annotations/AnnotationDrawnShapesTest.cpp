// The annotations a document draws as shapes (squares, circles, lines,
// polygons, polylines, ink) and the media annotations on the pages of a
// main document view: where they take the pointer at any zoom, their inner
// rectangles, moving and resizing through the outline with their points
// (at zoom 1 and 2, with the view and the page turned), the group of a
// Ctrl+click selection dragged as one command, screens, movies and sounds
// selected and deleted, and hostile geometry.
#include "Annotations/AnnotationTestUtil.h"

#include "TestCommand.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QKeyEvent>

#include <sys/resource.h>

#include <cmath>
#include <functional>

#include "Qira/Annotations/Icons/iconannotationviewitems.h"
#include "Qira/Annotations/Screen/screenannotationviewitem.h"
#include "Qira/Annotations/Shapes/drawnshapeitems.h"
#include "Qira/Annotations/Shapes/shapeannotations.h"
#include "Qira/Annotations/annotationcommands.h"
#include "Qira/Annotations/annotationgroupitem.h"
#include "Qira/Annotations/desktopurlrecorder.h"
#include "Qira/Annotations/typedannotations.h"
#include "varn/dal/InkAnnotation.h"
#include "varn/dal/LineAnnotation.h"
#include "varn/dal/PolyAnnotation.h"

namespace DrawnShapesTest {

using namespace Corvane::Qira;
using Tavro::Test::AnnotatedPage;

// The page is 400 by 400 points, so on the plain page a PDF y turns into 400 - y in the
// downward-growing page space of the wrappers: PDF y 60 becomes 340. With /Rotate 90 the two axes
// change places instead, and PDF (10, 20) becomes (20, 10). The expected numbers below are built
// on these two rules.
const char* const kPage = "/MediaBox [0 0 400 400]";
const char* const kTurnedPage = "/MediaBox [0 0 400 400] /Rotate 90";

// Every drawn kind, with endings, RD, interior colours, a dash and the
// widths 0.5 and 4; each Rect holds what the library draws.
std::vector<std::string> Shapes()
{
    // Tests address these by /NM, and one takes entries 0 and 2 by index, so names, order and
    // coordinates are fixed data. Some overlaps are deliberate: L2 crosses the filled S2 and comes
    // after it in the list, which a click test relies on. Moving one shape can upset hit points
    // and drag starts in several tests.
    return {
        "/Subtype /Line /NM (L1) /Rect [90 90 210 210] /L [100 100 200 200] /BS << /W 0.5 >> "
        "/LE [/OpenArrow /ClosedArrow] /C [1 0 0]",
        "/Subtype /Square /NM (S1) /Rect [220 20 300 80] /BS << /W 4 >> /C [0 0 1] /RD [2 3 1 4]",
        "/Subtype /Square /NM (S2) /Rect [220 100 300 160] /BS << /W 4 >> /C [0 0 1] /IC [0 1 0]",
        "/Subtype /Circle /NM (C1) /Rect [20 220 100 300] /BS << /W 0.5 /D [3 2] /S /D >> /C [1 0 1] "
        "/IC [1 1 0]",
        "/Subtype /Polygon /NM (G1) /Rect [240 190 360 290] /Vertices [250 200 350 200 300 280] /C [0 0 0]",
        "/Subtype /PolyLine /NM (P1) /Rect [10 10 90 90] /Vertices [20 20 80 20 80 80] /C [0 0 0] "
        "/LE [/None /Circle]",
        "/Subtype /PolyLine /NM (P2) /Rect [10 310 190 330] /Vertices [20 320 180 320] /C [0 0 0]",
        "/Subtype /Ink /NM (I1) /Rect [225 295 375 375] /InkList [[250 320 300 350 350 320]] /BS << /W 4 >> "
        "/C [0 0 1]",
        "/Subtype /Line /NM (L2) /Rect [225 105 295 155] /L [230 110 290 150] /BS << /W 0.5 >> /C [1 0 0]",
    };
}

class AnnotationDrawnShapesTest : public Tavro::Test::AnnotationViewFixture {
protected:
    // The page's PDF point under a viewport point.
    QPointF ToPdf(QPointF viewport, quint32 pageNo = 1) const
    {
        // The point is rounded to a whole pixel before it is mapped, as a mouse position is.
        // Expected offsets are built from the same rounded positions as the gestures, so they
        // include the zoom and the turn of the view without separate arithmetic.
        const QPointF scene = view->GetGraphicsView()->mapToScene(viewport.toPoint());
        const QPointF inPage = BasicPageItem::PixelsToPoints(view->GetPageItem(pageNo)->mapFromScene(scene));
        // The page's matrix leads from the PDF space to the page space, so the way back needs its
        // inverse. It also carries the page's /Rotate, which is why the same helper serves the
        // turned page.
        const Corvane::Bast::Matrix<Corvane::Varn::UserSpace, QiraUserSpace> m(
            Doc().GetPdfPage(pageNo)->GetUserSpaceToQiraMatrix());
        const auto p = m.GetInverted().Transform(PointXUS(inPage.x(), inPage.y()));
        return QPointF(p.x, p.y);
    }
    // Whether a click at the viewport point would reach the item (its hit
    // area holds it).
    bool Hits(AnnotationViewItem* item, QPointF viewport) const
    {
        // Only this item's own shape is asked. Another item lying on top does not change the
        // answer, so who wins an overlap has to be tested with a real click.
        const QPointF scene = view->GetGraphicsView()->mapToScene(viewport.toPoint());
        return item->shape().contains(item->mapFromScene(scene));
    }
    // Positions in fractions let callers halve a sum and build unit normals. With whole-pixel
    // points (a + b) / 2 and a normal of length 1 would be rounded away.
    QPointF AtF(double x, double y) const { return QPointF(At(x, y)); }
    // Every number of the shape's points in the PDF space, then Rect's.
    std::vector<double> Geometry(const QString& name) const
    {
        // The result is a flat list of x, y pairs with Rect's two corners as the last four
        // numbers. A line gives 4 + 4 = 8 numbers, a three-vertex polygon 6 + 4 = 10, and a
        // square, circle or media annotation just Rect's 4. An unknown name gives an empty list.
        std::vector<double> out;
        AnnotationViewItem* item = Item(name);
        if (item == nullptr) return out;
        // The document stays locked while the native annotation is read, up to the last coordinate
        // of Rect.
        auto lock = Doc().Lock();
        const auto native = item->GetAnnotation()->GetNative();
        if (auto line = std::dynamic_pointer_cast<Corvane::Varn::DAL::Line>(native)) {
            double a, b, c, d;
            line->GetCoordinates(a, b, c, d);
            out = {a, b, c, d};
        } else if (auto poly = std::dynamic_pointer_cast<Corvane::Varn::DAL::PolyAnnotation>(native)) {
            for (const auto& p : poly->GetPoints()) out.push_back(p.x), out.push_back(p.y);
        } else if (auto ink = std::dynamic_pointer_cast<Corvane::Varn::DAL::Ink>(native)) {
            for (const auto& s : ink->GetLines())
                for (const auto& p : s) out.push_back(p.x), out.push_back(p.y);
        }
        // Rect is put in order first, so the last four numbers are left, bottom, right and top in
        // the PDF space even if the file stores the corners the other way round. Comparisons by
        // index depend on that.
        const auto r = native->GetRect().Normalized();
        for (double v : {r.x0, r.y0, r.x1, r.y1}) out.push_back(v);
        return out;
    }
    void ExpectMoved(const std::vector<double>& before, const std::vector<double>& after, QPointF d) const
    {
        // The size check guards the indexing below. A failed ASSERT in a helper leaves only the
        // helper, so the calling test carries on with its next step.
        ASSERT_EQ(before.size(), after.size());
        // Even places hold x and odd places y, which Geometry guarantees by writing whole pairs. A
        // list with a single number in front would swap the two offsets for everything after it.
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(after[i] - before[i], i % 2 == 0 ? d.x() : d.y(), 0.01) << "number " << i;
    }
    QPoint Centre(AnnotationViewItem* item) const
    {
        // This is the middle of the item's rectangle, not of its hit area. For an unfilled square
        // or a bent polyline the point lies off the stroke, so a press there reaches the shape
        // only when its outline already covers it, that is after it has been selected.
        return SceneToViewport(item->mapToScene(item->GetRect().center()));
    }
};

// ---------------------------------------------------------------- hit areas

TEST_F(AnnotationDrawnShapesTest, EachShapeTakesThePointerWhereItIsDrawnAtEveryZoom)
{
    // The document is opened anew at each zoom, so the hit areas are built for that zoom from the
    // start. A zoom changed on an open document has its own test further down.
    for (double zoom : {0.5, 1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        Show({{kPage, Shapes()}}, zoom);
        // A thin diagonal: 3 pixels off its middle hit, 8 miss, and the
        // corners of its box miss.
        AnnotationViewItem* line = Item("L1");
        ASSERT_NE(line, nullptr);
        const QPointF a = AtF(100, 100), b = AtF(200, 200), mid = (a + b) / 2;
        // (-dy, dx) is perpendicular to the line, and dividing by its length makes it one pixel
        // long. So 3 * n is 3 viewport pixels off the line at zoom 0.5 as at zoom 4, and a band
        // that grew with the zoom would take the 8-pixel points at zoom 4.
        QPointF n(-(b - a).y(), (b - a).x());
        n /= std::hypot(n.x(), n.y());
        EXPECT_TRUE(Hits(line, mid + 3 * n));
        EXPECT_TRUE(Hits(line, mid - 3 * n));
        EXPECT_FALSE(Hits(line, mid + 8 * n));
        EXPECT_FALSE(Hits(line, mid - 8 * n));
        // These are the two corners of the line's box that the line does not touch. An item that
        // used its rectangle as its hit area would take both.
        EXPECT_FALSE(Hits(line, AtF(200, 100)));
        EXPECT_FALSE(Hits(line, AtF(100, 200)));
        // The unfilled square on its border (the stroke inside RD), not in
        // its middle; the filled one anywhere inside.
        EXPECT_TRUE(Hits(Item("S1"), AtF(224, 50)));
        // The left border is found at x 224: Rect starts at 220, RD indents it by 2, and half of
        // the 4-point stroke is another 2. The middle has no fill, so a press there has to fall
        // through to whatever lies below.
        EXPECT_FALSE(Hits(Item("S1"), AtF(260, 50)));
        EXPECT_TRUE(Hits(Item("S2"), AtF(260, 130)));
        EXPECT_TRUE(Hits(Item("S2"), AtF(224, 104)));
        // A polyline along its stroke, not inside its bend; a straight one
        // too; a polygon inside its area; a circle filled.
        EXPECT_TRUE(Hits(Item("P1"), AtF(50, 20)));
        EXPECT_TRUE(Hits(Item("P1"), AtF(80, 50)));
        // The polyline runs (20, 20), (80, 20), (80, 80). The point (60, 40) is 20 points from
        // both segments but inside the triangle that a filled or closed path would cover, so this
        // fails if the open path is treated as an area.
        EXPECT_FALSE(Hits(Item("P1"), AtF(60, 40)));
        EXPECT_TRUE(Hits(Item("P2"), AtF(100, 320)));
        EXPECT_FALSE(Hits(Item("P2"), AtF(100, 330)));
        EXPECT_TRUE(Hits(Item("G1"), AtF(300, 220)));
        // At y 280 the triangle has narrowed to its tip at x 300, so (255, 280) is inside Rect but
        // 45 points to the left of the polygon.
        EXPECT_FALSE(Hits(Item("G1"), AtF(255, 280)));
        EXPECT_TRUE(Hits(Item("C1"), AtF(60, 260)));
        // The circle has its centre at (60, 260) and a radius of 40. The point (22, 222) is 38
        // away on each axis, about 53.7 in all, so it lies in the box's corner outside the circle.
        EXPECT_FALSE(Hits(Item("C1"), AtF(22, 222)));
        EXPECT_TRUE(Hits(Item("I1"), AtF(300, 350)));
        // The ink stroke rises from (250, 320) to (300, 350) and falls to (350, 320). This point
        // is on the straight join of its two ends, which is neither drawn nor filled.
        EXPECT_FALSE(Hits(Item("I1"), AtF(300, 320)));
    }
}

// A dimension line: drawn LL above its points (below for a negative LL),
// joined to them by leaders that start LLO away and run LLE past it, as the
// library and poppler draw it. It takes the pointer on the drawn segment and
// the leaders.
TEST_F(AnnotationDrawnShapesTest, ALineWithLeaderLinesTakesThePointerWhereItIsDrawn)
{
    // The line's points lie at y 200. With LL 40, LLE 10 and LLO 5 the segment is drawn at 240 and
    // the leaders run from 205 to 250. With LL -40 the offset follows the sign: the segment is at
    // 160 and the leaders start at 195 and, without LLE, end at 160.
    const struct {
        const char* keys;
        double drawnY, leaderFrom, leaderTo;
    } cases[] = {
        {"/LL 40 /LLE 10 /LLO 5", 240, 205, 250},
        {"/LL -40 /LLO 5", 160, 195, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Show({{kPage, {std::string("/Subtype /Line /NM (D1) /Rect [90 140 310 260] /L [100 200 300 200] ") +
                            c.keys + " /BS << /W 1 >> /LE [/OpenArrow /OpenArrow] /Cap true /CP /Top /CO [3 4] "
                                     "/Contents (5 m) /C [0 0 1]"}}});
        AnnotationViewItem* item = Item("D1");
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(Hits(item, AtF(200, c.drawnY)));
        // The middle of each leader is tested, for the first case y (205 + 240) / 2 = 222.5 at x
        // 100 and x 300. The later miss at x 200, y 220 is halfway between the leaders and halfway
        // between points and segment, where nothing is drawn.
        EXPECT_TRUE(Hits(item, AtF(100, (c.leaderFrom + c.drawnY) / 2)));
        EXPECT_TRUE(Hits(item, AtF(300, (c.leaderFrom + c.drawnY) / 2)));
        EXPECT_FALSE(Hits(item, AtF(200, (200 + c.drawnY) / 2)));
        const auto line = std::dynamic_pointer_cast<LineAnnotation>(item->GetAnnotation());
        ASSERT_TRUE(line);
        const QVector<LineXUS> leaders = line->GetLeaderLines();
        // The list holds the leader of the first point, the leader of the second and then the
        // drawn segment. Each leader runs from its end near the point to its far end, so [0][0] is
        // a start and [1][1] an end. The outline test below also takes the segment at index 2.
        ASSERT_EQ(leaders.size(), 3);
        // In the page space y grows downwards from the top of the 400-point
        // page.
        EXPECT_NEAR(leaders[0][0].x, 100, 1e-6);
        EXPECT_NEAR(leaders[0][0].y, 400 - c.leaderFrom, 1e-6);
        // For the first case the numbers are 400 - 205 = 195 for the start, 400 - 250 = 150 for
        // the far end and 400 - 240 = 160 for the segment.
        EXPECT_NEAR(leaders[1][1].y, 400 - c.leaderTo, 1e-6);
        EXPECT_NEAR(leaders[2][0].y, 400 - c.drawnY, 1e-6);
        EXPECT_NEAR(leaders[2][1].x, 300, 1e-6);
        EXPECT_TRUE(line->GetDisplayCaption());
        EXPECT_EQ(line->GetCaptionPositioning(), 1);
        EXPECT_NEAR(line->GetCaptionOffset().x(), 3, 1e-6);
        // /CO [3 4] means 4 upwards in the PDF space, which is -4 where y grows downwards. The x
        // part keeps its sign.
        EXPECT_NEAR(line->GetCaptionOffset().y(), -4, 1e-6);
    }
    // Without LL there are no leaders.
    Show({{kPage, Shapes()}});
    const auto plain = std::dynamic_pointer_cast<LineAnnotation>(Item("L1")->GetAnnotation());
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->GetLeaderLines().isEmpty());
    EXPECT_FALSE(plain->GetDisplayCaption());
}

// The line's points through its wrapper: equal points write nothing, new
// ones are stored in the PDF space, a point that is not finite changes
// nothing; the item then takes new points and endings, and its hit area
// follows them.
TEST_F(AnnotationDrawnShapesTest, ALinesPointsAndEndingsChangeThroughWrapperAndItem)
{
    Show({{kPage, {"/Subtype /Line /NM (L1) /Rect [90 190 310 210] /L [100 200 300 200] /BS << /W 2 >> "
                   "/LE [/None /ClosedArrow] /C [1 0 0]"}}});
    auto* item = dynamic_cast<LineAnnotationViewItem*>(Item("L1"));
    ASSERT_NE(item, nullptr);
    // The item's pointer type has to be known to Qt's meta-type system by this very name, which is
    // what lets such pointers travel in queued signals.
    EXPECT_NE(QMetaType::type("LineAnnotationViewItem*"), int(QMetaType::UnknownType));
    const auto line = std::dynamic_pointer_cast<LineAnnotation>(item->GetAnnotation());
    ASSERT_TRUE(line);
    PointXUS a, b;
    line->GetCoordinates(a, b);
    EXPECT_NEAR(a.x, 100, 1e-9);
    EXPECT_NEAR(a.y, 200, 1e-9);
    EXPECT_NEAR(b.x, 300, 1e-9);
    // The points go back just as they were read. The comparison of the whole document's bytes
    // shows that not even an equal value is written again.
    line->SetCoordinates(a, b);
    EXPECT_EQ(Bytes(), original) << "equal points write nothing";
    line->SetCoordinates(PointXUS(std::nan(""), 10), b);
    EXPECT_EQ(Bytes(), original) << "a point that is not finite changes nothing";
    EXPECT_EQ(Geometry("L1")[0], 100);

    // The endings: which 2 and a style out of range; the hit area's height
    // shows the arrow at the second point.
    const auto height = [&] { return item->shape().boundingRect().height(); };
    // The line is horizontal, so the height of its hit box comes from the arrow and the pen alone.
    // That makes the height a measure of the endings.
    const double withArrow = height();
    int first = -1, second = -1;
    // The steps build on each other, and each row gives both endings after it. The file starts
    // with 5 (None) and 4 (ClosedArrow). Which 2 is ignored, style 42 becomes 5 at the first
    // point, style 0 is taken there, and which 1 then sets the second point to 5.
    const struct {
        int which, style, first, second;
    } endings[] = {{2, 0, 5, 4}, {0, 42, 5, 4}, {0, 0, 0, 4}, {1, 5, 0, 5}};
    for (const auto& e : endings) {
        item->SetLineEnding(e.which, e.style);
        item->GetLineEnding(first, second);
        EXPECT_EQ(first, e.first) << e.which << " " << e.style;
        EXPECT_EQ(second, e.second) << e.which << " " << e.style;
    }
    item->SetLineEndings(5, 5);
    const double bare = height();
    EXPECT_LT(bare, withArrow);
    item->SetLineEndings(4, 4);
    // Two arrows are as high as one because they sit side by side along a horizontal line, so the
    // height returns to the one measured with a single arrow. The half unit allows for rounding in
    // the path's box.
    EXPECT_NEAR(height(), withArrow, 0.5);
    item->SetLineEndings(5, 5);
    item->SetPenThickness(8);
    EXPECT_GT(height(), bare);

    // New points: written, then given to the item, which moves its segment
    // and hit area there.
    line->SetCoordinates(PointXUS(100, 100), PointXUS(300, 100));
    // Page y 100 is stored as PDF y 400 - 100 = 300, which is also why the hit test below looks at
    // (200, 300) and no longer at (200, 200).
    EXPECT_EQ(Geometry("L1")[1], 300);
    PointXUS c, d;
    line->GetCoordinates(c, d);
    // Writing through the wrapper changes the annotation only. The item has to be given the points
    // in a second step, and they are read back first so that it gets what was really stored.
    item->SetCoordinates(c, d);
    // The expectation is mapped after the item has taken the points. Item coordinates depend on
    // where the item lies, so a segment mapped earlier could belong to its old place.
    const QLineF expected = item->MapLineToItem(c, d);
    EXPECT_NEAR(item->GetLine().p1().x(), expected.p1().x(), 1e-6);
    EXPECT_NEAR(item->GetLine().p2().y(), expected.p2().y(), 1e-6);
    EXPECT_TRUE(Hits(item, AtF(200, 300)));
    EXPECT_FALSE(Hits(item, AtF(200, 200)));
    EXPECT_EQ(item->LineOutline()->GetLine(), item->GetLine());
}

// A polyline's endings, width and vertices change through its item: the
// hit area, the item's bounds and the outline take the endings in, and the
// outline draws the open line with its endings.
TEST_F(AnnotationDrawnShapesTest, APolylinesEndingsWidthAndVerticesChangeThroughItsItem)
{
    Show({{kPage, {"/Subtype /PolyLine /NM (PL) /Rect [90 90 310 210] /Vertices [100 100 200 200 300 200] "
                   "/BS << /W 2 >> /LE [/None /ClosedArrow] /C [0 0 1]"}}});
    auto* item = dynamic_cast<PolyLineAnnotationViewItem*>(Item("PL"));
    ASSERT_NE(item, nullptr);
    // The item and its outline each hold a copy of the points and endings. The checks below read
    // both after every change, since an outline left behind would show the old shape during a
    // drag.
    PolyLineAnnotationPrediction* outline = item->PolyLineOutline();
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(item->GetPoints().size(), 3);
    EXPECT_EQ(outline->GetPoints(), item->GetPoints());

    // which 2 or -1 changes nothing; a style out of range is None.
    const struct {
        // The rows build on each other as in the line's test. The item starts with 5 and 4, the
        // first three rows leave that as it is, then the first ending becomes 1 and the second 5.
        int which, style, first, second;
    } endings[] = {{2, 0, 5, 4}, {-1, 1, 5, 4}, {0, 42, 5, 4}, {0, 1, 1, 4}, {1, 5, 1, 5}};
    for (const auto& e : endings) {
        item->SetLineEnding(e.which, e.style);
        int first = -1, second = -1, drawnFirst = -1, drawnSecond = -1;
        item->GetLineEnding(first, second);
        outline->GetLineEnding(drawnFirst, drawnSecond);
        EXPECT_EQ(first, e.first) << e.which << " " << e.style;
        EXPECT_EQ(second, e.second) << e.which << " " << e.style;
        EXPECT_EQ(drawnFirst, e.first) << e.which << " " << e.style;
        EXPECT_EQ(drawnSecond, e.second) << e.which << " " << e.style;
    }
    // Both boxes are measured anew at each call, so the same lambdas serve before and after a
    // change of endings.
    const auto hitBox = [&] { return item->shape().boundingRect(); };
    const auto drawnBox = [&] { return outline->DrawnPath().boundingRect(); };
    item->SetLineEndings(5, 5);
    const QRectF bare = hitBox(), bareDrawn = drawnBox();
    EXPECT_EQ(bareDrawn, QPolygonF(outline->GetPoints()).boundingRect()) << "no endings: the vertices alone";
    item->SetLineEndings(1, 1);
    EXPECT_GT(hitBox().width(), bare.width() + 2) << "circles at both ends";
    EXPECT_GT(drawnBox().width(), bareDrawn.width() + 2);
    // Qt looks items up and repaints them by boundingRect(), so the hit area must lie inside it.
    // Otherwise the ends of the line would miss clicks and leave traces when it moves.
    EXPECT_TRUE(item->boundingRect().contains(hitBox()));
    item->SetPenThickness(8);
    EXPECT_EQ(outline->GetBorderLineWidth(), 8);
    EXPECT_TRUE(item->boundingRect().contains(hitBox()));

    // New vertices: written through the wrapper, then given to the item,
    // which moves its hit area and its outline there.
    const auto polyline = std::dynamic_pointer_cast<PolyLineAnnotation>(item->GetAnnotation());
    ASSERT_TRUE(polyline);
    const QVector<PointXUS> before = polyline->GetPolyLine();
    ASSERT_EQ(before.size(), 3);
    QVector<PointXUS> moved = before;
    for (PointXUS& p : moved) p.y -= 100;  // 100 points up the page
    polyline->SetPolyLine(moved);
    // The item is given the vertices read back from the annotation, not the list that was sent, so
    // the check covers the whole way through the PDF space.
    item->SetPolyLinePoints(polyline->GetPolyLine());
    ASSERT_EQ(item->GetPoints().size(), 3);
    for (int k = 0; k < 3; ++k) {
        const QPointF expected = item->MapPointToItem(moved[k]);
        EXPECT_NEAR(item->GetPoints()[k].x(), expected.x(), 1e-6);
        EXPECT_NEAR(item->GetPoints()[k].y(), expected.y(), 1e-6);
    }
    EXPECT_EQ(outline->GetPoints(), item->GetPoints());
    // The right half of the line ran along y 200 from x 200 to 300. A hundred points up the page
    // it lies at y 300, so (250, 300) hits and (250, 200) misses.
    EXPECT_TRUE(Hits(item, AtF(250, 300)));
    EXPECT_FALSE(Hits(item, AtF(250, 200)));
    // A vertex that is not usable changes nothing.
    QVector<PointXUS> hostile = moved;
    hostile[1].x = std::nan("");
    // The points are kept before the call because one bad vertex must refuse the whole list.
    // Taking the two good ones would leave the item half changed.
    const QVector<QPointF> held = item->GetPoints();
    item->SetPolyLinePoints(hostile);
    EXPECT_EQ(item->GetPoints(), held);
}

// While a line is dragged its outline draws the line, with its leaders,
// instead of the frame.
TEST_F(AnnotationDrawnShapesTest, ALinesOutlineDrawsTheLineWhileDragged)
{
    Show({{kPage, {"/Subtype /Line /NM (D1) /Rect [90 140 310 260] /L [100 200 300 200] /LL 40 /LLE 10 "
                   "/BS << /W 1 >> /LE [/OpenArrow /OpenArrow] /C [0 0 1]"}}});
    auto* item = dynamic_cast<LineAnnotationViewItem*>(Item("D1"));
    ASSERT_NE(item, nullptr);
    Controller().SelectItems({item});
    // The item is looked up again after the selection, so the test does not rely on the pointer
    // from before.
    item = dynamic_cast<LineAnnotationViewItem*>(Item("D1"));
    LineAnnotationPrediction* outline = item->LineOutline();
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(outline->GetLeaderLines().size(), 3);
    EXPECT_EQ(outline->GetLeaderLines(), item->GetLeaderLines());
    EXPECT_TRUE(outline->GetPen().isCosmetic()) << "one interface pixel at any zoom";
    // The outline is painted into a picture of its own with a margin of 2 pixels, moved so that
    // the box's top left corner lands at (2, 2). The returned offset is that same shift, by which
    // blueNear turns a point in outline coordinates into a pixel.
    const auto painted = [&] {
        const QRectF box = outline->boundingRect();
        QImage image(box.size().toSize() + QSize(4, 4), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-box.topLeft() + QPointF(2, 2));
        outline->paint(&painter, nullptr, nullptr);
        painter.end();
        return std::make_pair(image, box.topLeft() - QPointF(2, 2));
    };
    // A 5 by 5 pixel area round the point is searched, and a pixel counts when it is clearly
    // visible and more blue than red. This allows for rounding and for the soft edges of a thin
    // line, while black or red strokes do not count.
    const auto blueNear = [](const std::pair<QImage, QPointF>& shot, QPointF p) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint at = (p - shot.second).toPoint() + QPoint(dx, dy);
                if (!shot.first.rect().contains(at)) continue;
                const QColor c = shot.first.pixelColor(at);
                if (c.alpha() > 40 && c.blue() > 2 * c.red()) return true;
            }
        return false;
    };
    const QRectF frame = outline->FrameRect();
    EXPECT_TRUE(blueNear(painted(), frame.topLeft())) << "the selected outline shows its frame";
    // The drag starts on the drawn segment, the third leader line. The line between the two points
    // is not drawn and would be the wrong place to press.
    const QPoint from = SceneToViewport(outline->mapToScene(item->GetLeaderLines()[2].center()));
    Mouse(QEvent::MouseMove, from, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int k = 1; k <= 4; ++k) Mouse(QEvent::MouseMove, from + QPoint(5, 4) * k, Qt::LeftButton);
    // The picture is taken while the button is still down. After the release the outline would be
    // back to its frame, and the checks for the leaders would mean nothing.
    const auto shot = painted();
    EXPECT_TRUE(blueNear(shot, outline->GetLeaderLines()[2].center())) << "the drawn segment";
    EXPECT_TRUE(blueNear(shot, outline->GetLeaderLines()[0].center())) << "a leader";
    EXPECT_FALSE(blueNear(shot, outline->GetLine().center())) << "the points are not joined";
    EXPECT_FALSE(blueNear(shot, outline->FrameRect().topLeft())) << "no frame corner";
    Mouse(QEvent::MouseButtonRelease, from + QPoint(20, 16), Qt::NoButton);
    Settle();
    EXPECT_TRUE(Stack().CanUndo());
}

// A Qt message handler is a plain function and cannot capture anything, so the list it fills is
// reached through this pointer. It is null unless a test is collecting.
QStringList* g_shapeTraces = nullptr;

void CaptureShapeTraces(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Only debug messages are kept, and the rest are dropped while this handler is installed. The
    // null check makes a late message harmless once the collecting test has let go of its list.
    if (type == QtDebugMsg && g_shapeTraces != nullptr) g_shapeTraces->append(text);
}

// A press on a shape item and the deletion of its outline leave their
// traces in the debug output, the outline's once.
TEST_F(AnnotationDrawnShapesTest, APressAndTheOutlinesDeletionAreTraced)
{
    Show({{kPage, Shapes()}});
    auto* item = dynamic_cast<GeometricalShapeAnnotationViewItem*>(Item("S2"));
    ASSERT_NE(item, nullptr);
    QStringList traces;
    g_shapeTraces = &traces;
    // The list is set before the handler goes in, and the old handler is back before the pointer
    // is cleared. No ASSERT stands in between, because an early return would leave a handler
    // writing into a list that no longer exists.
    const QtMessageHandler before = qInstallMessageHandler(CaptureShapeTraces);
    const QPoint at = Centre(item);
    Mouse(QEvent::MouseMove, at, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    // The presses are counted before the outline is deleted, and the expectations wait until the
    // old handler is back.
    const int presses = int(traces.count(QStringLiteral("======================MOUSE PRESS")));
    item->DeletePrediction();
    // The second call finds no outline any more and must leave no second trace, which the count of
    // 1 below confirms.
    item->DeletePrediction();
    qInstallMessageHandler(before);
    g_shapeTraces = nullptr;
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(item->Outline(), nullptr);
    EXPECT_EQ(traces.count(QStringLiteral("GeometricalShapeAnnotationViewItem::DeletePrediction")), 1);
}

// A drag of a shape's outline moves it only when it is longer than one
// page pixel.
// At a zoom where the item's size is no whole number of pixels, its picture
// is painted pixel for pixel, as the library drew it: stretched onto the
// item's rectangle rounded outward, a diagonal line showed a one-pixel step.
TEST_F(AnnotationDrawnShapesTest, ALinesPictureIsPaintedPixelForPixel)
{
    for (const double zoom : {99.6 / 96, 1.37, 2.21}) {
        Show({{kPage, {"/Subtype /Line /NM (L9) /Rect [46.3 156.7 193.9 223.1] /L [50 160 190 220] "
                       "/BS << /W 2 >> /C [1 0 0]"}}},
             zoom);
        auto* item = dynamic_cast<GeometricalShapeAnnotationViewItem*>(Item("L9"));
        ASSERT_NE(item, nullptr) << zoom;
        // Both images are brought to the same premultiplied format, so that the comparison of raw
        // pixel values below is about the drawing and not about how alpha is stored.
        const QImage picture = item->GetCachedImage(0).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(picture.isNull()) << zoom;
        QImage painted(picture.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter p(&painted);
            // The painter gets the page item's scale, as it would have in the scene. The item has
            // to undo this scale exactly to put its picture down one pixel to one pixel, and any
            // stretching shows as differing pixels. The inner block ends the painter before the
            // image is read.
            const double s = item->GetPageItem()->scale();
            p.scale(s, s);
            item->paint(&p, nullptr, nullptr);
        }
        int differ = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != painted.pixel(x, y)) ++differ;
        EXPECT_EQ(differ, 0) << "zoom " << zoom << " picture " << picture.width() << "x" << picture.height();
    }
}

TEST_F(AnnotationDrawnShapesTest, AShapeMovesOnlyForADragLongerThanOnePixel)
{
    Show({{kPage, Shapes()}});
    // The length of the drag decides, not its parts: (1, 0) and (0, 1) have length 1, which is not
    // longer than one pixel, while (1, 1) has about 1.41 and (2, 0) has 2. The document stays open
    // between the rows, so the item and its centre are read anew each time.
    const struct {
        QPoint by;
        int moves;
    } drags[] = {{{1, 0}, 0}, {{0, 1}, 0}, {{1, 1}, 1}, {{2, 0}, 1}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.by.x() * 10 + d.by.y());
        AnnotationViewItem* item = Item("S2");
        ASSERT_NE(item, nullptr);
        Controller().SelectItems({item});
        QSignalSpy moved(item, &AnnotationViewItem::ItemMoved);
        const QPoint from = Centre(item);
        Mouse(QEvent::MouseMove, from, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(QEvent::MouseMove, from + d.by, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, from + d.by, Qt::NoButton);
        Settle();
        EXPECT_EQ(moved.size(), d.moves);
    }
}

// The outline of a selected shape on its own (what it reports goes to
// spies only): a corner dragged past the opposite one leaves the smallest size,
// 12 page pixels on the shorter side in the aspect ratio of the press, at
// any zoom; with the erase tool a release asks for the deletion and moves
// nothing; with a tool that adds annotations presses and releases pass on.
TEST_F(AnnotationDrawnShapesTest, TheOutlineKeepsItsMinimumSizeAndLetsTheToolsThrough)
{
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        Show({{kPage, Shapes()}}, zoom);
        auto* item = dynamic_cast<GeometricalShapeAnnotationViewItem*>(Item("S2"));
        ASSERT_NE(item, nullptr);
        Controller().SelectItems({item});
        GeometricalShapeAnnotationPrediction* outline = item->Outline();
        ASSERT_NE(outline, nullptr);
        ASSERT_NE(outline->scene(), nullptr);
        // With these three connections cut, the item no longer acts on what the outline reports.
        // The document stays as it is, the outline is not refitted, and the spies see the bare
        // signals.
        QObject::disconnect(outline, &GeometricalShapeAnnotationPrediction::ItemMoved, item, nullptr);
        QObject::disconnect(outline, &GeometricalShapeAnnotationPrediction::ItemResized, item, nullptr);
        QObject::disconnect(outline, &GeometricalShapeAnnotationPrediction::DeleteAnnotation, item, nullptr);
        QSignalSpy resized(outline, &GeometricalShapeAnnotationPrediction::ItemResized);
        QSignalSpy moved(outline, &GeometricalShapeAnnotationPrediction::ItemMoved);
        int deleted = 0;
        QObject::connect(outline, &GeometricalShapeAnnotationPrediction::DeleteAnnotation,
                         [&](QGraphicsSceneMouseEvent*) { ++deleted; });
        QSignalSpy activated(outline, &GeometricalShapeAnnotationPrediction::AnnotationActivated);
        // Events go straight to the outline, past the view and its choice of item. As with real
        // events, a move names no button but holds the left one, and a release names the left one
        // but holds none. The event starts as accepted, so a false result means that the outline
        // itself passed it on.
        const auto send = [&](QEvent::Type type, QPointF at, QPointF last) {
            QGraphicsSceneMouseEvent event(type);
            event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
            event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
            event.setPos(at);
            event.setScenePos(outline->mapToScene(at));
            event.setLastScenePos(outline->mapToScene(last));
            event.setAccepted(true);
            outline->scene()->sendEvent(outline, &event);
            return event.isAccepted();
        };
        const double h = outline->HandleSize();
        // The size is kept in outline units: 6 at zoom 1 and 3 at zoom 2, which is 6 screen pixels
        // both times.
        EXPECT_NEAR(h * zoom, 6, 1e-9) << "a handle keeps its screen size";
        const QRectF rect = outline->boundingRect();
        QRectF corners[4];
        // The third and fourth results are stored swapped, so the array runs round the rectangle
        // and index 2 is the bottom right corner. The drag takes it to 40 units beyond the top
        // left one, where a plain calculation would give a negative size.
        outline->HandleRects(corners[0], corners[1], corners[3], corners[2]);
        const QPointF grab = corners[2].center(), past = rect.topLeft() - QPointF(40, 40);
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        send(QEvent::GraphicsSceneMousePress, grab, grab);
        send(QEvent::GraphicsSceneMouseMove, past, grab);
        send(QEvent::GraphicsSceneMouseRelease, past, past);
        ASSERT_EQ(resized.size(), 1);
        // The reported frame is smaller than the outline's rectangle by one handle size. At zoom 1
        // the shorter side comes out as 12 - 6 = 6, at zoom 2 as 12 - 3 = 9, so h is added back
        // before comparing with 12 and with the aspect ratio.
        const QRectF frame = resized[0][0].toRectF();
        // The frame lies half a handle inside the outline's rectangle.
        EXPECT_NEAR(frame.height() + h, 12, 1e-6);
        EXPECT_NEAR((frame.width() + h) / (frame.height() + h), rect.width() / rect.height(), 1e-6);
        // The corner opposite the grabbed one stays.
        EXPECT_NEAR(frame.left() - h / 2, outline->mapToParent(rect.topLeft()).x(), 1e-6);
        EXPECT_NEAR(frame.top() - h / 2, outline->mapToParent(rect.topLeft()).y(), 1e-6);

        const QPointF middle = rect.center();
        view->SetInteractionMode(InteractionMode{3, 0, 11, 0});
        send(QEvent::GraphicsSceneMousePress, middle, middle);
        // A move of 20 would count as a drag in the selecting mode. Here it shows that the erase
        // tool turns the release into one request for deletion, whatever the pointer did in
        // between.
        send(QEvent::GraphicsSceneMouseMove, middle + QPointF(20, 0), middle);
        send(QEvent::GraphicsSceneMouseRelease, middle + QPointF(20, 0), middle + QPointF(20, 0));
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(moved.size(), 0);

        view->SetInteractionMode(InteractionMode{3, 0, 2, 0});
        activated.clear();
        EXPECT_FALSE(send(QEvent::GraphicsSceneMousePress, middle, middle)) << "passed on to the page";
        EXPECT_EQ(activated.size(), 1);
        EXPECT_FALSE(send(QEvent::GraphicsSceneMouseRelease, middle + QPointF(20, 0), middle));
        // The three counts stand where the earlier steps left them, so with the adding tool the
        // outline has reported no move, no resize and no deletion. The press has still announced
        // the annotation once.
        EXPECT_EQ(moved.size(), 0);
        EXPECT_EQ(resized.size(), 1);
        EXPECT_EQ(deleted, 1);
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    }
}

// A line whose Rect hugs it still takes a click beside it, within its band.
TEST_F(AnnotationDrawnShapesTest, ALineInATightRectTakesAClickBesideIt)
{
    for (double zoom : {1.0, 3.0}) {
        SCOPED_TRACE(zoom);
        Show({{kPage, {"/Subtype /Line /NM (T1) /Rect [100 199.5 300 200.5] /L [100 200 300 200] "
                       "/BS << /W 1 >> /C [1 0 0]"}}},
             zoom);
        const QPointF mid = AtF(200, 200);
        for (const QPointF off : {QPointF(0, -3), QPointF(0, 3)}) {
            // The selection is cleared before each click, so the current annotation can only come
            // from that click and not from the one on the other side of the line.
            Controller().ClearSelection(true);
            Click((mid + off).toPoint());
            Settle();
            ASSERT_TRUE(Controller().GetCurrentAnnotation()) << off.y();
            EXPECT_EQ(Controller().GetCurrentAnnotation()->GetName(), QStringLiteral("T1"));
        }
    }
}

// New points asked for by a shape item become one undoable edit: a line
// takes the first two (one point changes nothing), a polyline all of them,
// a polygon all of them stored closed; the item follows, and undo gives the
// bytes back.
TEST_F(AnnotationDrawnShapesTest, NewPointsOfALinePolylineOrPolygonAreOneUndoableEdit)
{
    // The cases are written in PDF coordinates like the file's own entries, and q turns them into
    // page space, where a request is made: (110, 120) becomes (110, 280).
    const auto q = [](double x, double y) { return PointXUS(x, 400 - y); };
    const struct {
        const char* name;
        QVector<PointXUS> points;
        std::vector<double> stored;
    } cases[] = {
        {"L1", {q(110, 120), q(190, 150), q(10, 10)}, {110, 120, 190, 150}},
        {"L1", {q(110, 120)}, {100, 100, 200, 200}},
        {"P2", {q(30, 322), q(100, 324), q(170, 318)}, {30, 322, 100, 324, 170, 318}},
        {"G1", {q(250, 210), q(340, 205), q(300, 270)}, {250, 210, 340, 205, 300, 270, 250, 210}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.points.size()));
        Show({{kPage, Shapes()}});
        auto* item = dynamic_cast<GeometricalShapeAnnotationViewItem*>(Item(c.name));
        ASSERT_NE(item, nullptr);
        // The item is looked up at every call, so the lambda also works if undo or redo has
        // replaced it. A shape without strokes gives an empty list instead of an invalid index.
        const auto firstStroke = [&] {
            auto* shape = dynamic_cast<PointsShapeViewItem*>(Item(c.name));
            return shape != nullptr && !shape->GetStrokes().isEmpty() && !shape->GetStrokes()[0].isEmpty()
                       ? shape->GetStrokes()[0] : QVector<QPointF>();
        };
        const auto expectStroke = [&](const QVector<QPointF>& expected, const char* when) {
            const QVector<QPointF> now = firstStroke();
            ASSERT_EQ(now.size(), expected.size()) << when;
            for (int k = 0; k < now.size(); ++k) {
                EXPECT_NEAR(now[k].x(), expected[k].x(), 1e-6) << when << " " << k;
                EXPECT_NEAR(now[k].y(), expected[k].y(), 1e-6) << when << " " << k;
            }
        };
        const QVector<QPointF> before = firstStroke();
        ASSERT_FALSE(before.isEmpty());
        // The signal is emitted as the item would do it, so the whole way from request to command
        // is tested. The 1 is the page number.
        emit item->ShapesCoordinatesChangeRequest(1, c.points, item->GetAnnotation());
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Stack().GetCount(), 1);
        std::vector<double> now = Geometry(c.name);
        // Geometry puts Rect after the points. Cutting the list to the expected length leaves the
        // points alone, so the fitted Rect does not matter here. The closed polygon is expected
        // with its first vertex again at the end, 8 numbers for 3 vertices.
        now.resize(c.stored.size());
        for (std::size_t k = 0; k < c.stored.size(); ++k) EXPECT_NEAR(now[k], c.stored[k], 1e-6) << k;
        // The item holds the stored points.
        auto* drawn = dynamic_cast<PointsShapeViewItem*>(Item(c.name));
        ASSERT_NE(drawn, nullptr);
        ASSERT_FALSE(drawn->GetStrokes().isEmpty());
        const QPointF first = drawn->MapPointToItem(q(c.stored[0], c.stored[1]));
        EXPECT_NEAR(drawn->GetStrokes()[0][0].x(), first.x(), 1e-6);
        EXPECT_NEAR(drawn->GetStrokes()[0][0].y(), first.y(), 1e-6);
        const QVector<QPointF> changed = firstStroke();
        Stack().Undo();
        EXPECT_EQ(Bytes(), original);
        // The item follows the restored annotation, and the redone one.
        expectStroke(before, "undone");
        Stack().Redo();
        EXPECT_NEAR(Geometry(c.name)[0], c.stored[0], 1e-6);
        expectStroke(changed, "redone");
    }
}

TEST_F(AnnotationDrawnShapesTest, TheBandKeepsItsScreenWidthWhenTheZoomChanges)
{
    Show({{kPage, Shapes()}}, 1);
    // The zoom changes on an open document, so the existing item has to rebuild its band. One that
    // kept the band made for zoom 1 would be four times as wide on the screen and would take the
    // point 8 pixels away.
    view->OnZoomToScale(4);
    Settle();
    AnnotationViewItem* line = Item("L1");
    ASSERT_NE(line, nullptr);
    const QPointF a = AtF(100, 100), b = AtF(200, 200), mid = (a + b) / 2;
    QPointF n(-(b - a).y(), (b - a).x());
    n /= std::hypot(n.x(), n.y());
    EXPECT_TRUE(Hits(line, mid + 3 * n));
    EXPECT_FALSE(Hits(line, mid + 8 * n));
}

TEST_F(AnnotationDrawnShapesTest, AClickBesideALineReachesTheFilledSquareBelowIt)
{
    Show({{kPage, Shapes()}});
    const QPointF a = AtF(230, 110), b = AtF(290, 150), mid = (a + b) / 2;
    QPointF n(-(b - a).y(), (b - a).x());
    n /= std::hypot(n.x(), n.y());
    // The middle of L2 is (260, 130), also the middle of S2. Eight pixels beside the line is
    // outside its band but inside the filled square, so the click falls through the line's box. On
    // the line itself the line wins, as it lies above the square.
    Click((mid + 8 * n).toPoint());
    Settle();
    ASSERT_TRUE(Controller().GetCurrentAnnotation());
    EXPECT_EQ(Controller().GetCurrentAnnotation()->GetName(), QStringLiteral("S2"));
    Controller().ClearSelection(true);
    Click(mid.toPoint());
    Settle();
    ASSERT_TRUE(Controller().GetCurrentAnnotation());
    EXPECT_EQ(Controller().GetCurrentAnnotation()->GetName(), QStringLiteral("L2"));
}

// ---------------------------------------------------------------- inner rectangles

TEST_F(AnnotationDrawnShapesTest, InnerRectanglesApplyRdInThePdfSpaceOnPlainAndTurnedPages)
{
    // RD's four indents belong to the PDF's own sides and must be applied before the page is
    // turned. Rect (10 20 60 60) becomes 10 + 2, 20 + 4, 60 - 1, 60 - 3 = (12 24 59 57). The plain
    // page flips y to 343 and 376; the turned page swaps the axes to (24 12 57 59).
    struct Case {
        const char* page;
        const char* rd;
        RectXUS expected;
    };
    // Rect (10 20 60 60); RD 2 3 1 4 (left top right bottom) leaves the PDF
    // rectangle (12 24 59 57).
    const Case cases[] = {
        {kPage, "", RectXUS(10, 340, 60, 380)},
        {kPage, "/RD [2 3 1 4]", RectXUS(12, 343, 59, 376)},
        {kTurnedPage, "", RectXUS(20, 10, 60, 60)},
        {kTurnedPage, "/RD [2 3 1 4]", RectXUS(24, 12, 57, 59)},
    };
    for (const Case& c : cases) {
        for (const char* kind : {"Square", "Circle"}) {
            SCOPED_TRACE(std::string(c.page) + " " + c.rd + " " + kind);
            Show({{c.page,
                   {std::string("/Subtype /") + kind + " /NM (X) /Rect [10 20 60 60] /BS << /W 1 >> " + c.rd}}});
            auto* item = dynamic_cast<InnerRectShapeViewItem*>(Item("X"));
            ASSERT_NE(item, nullptr);
            const RectXUS inner = std::dynamic_pointer_cast<InnerRectAnnotation>(item->GetAnnotation())->GetInnerRect();
            EXPECT_NEAR(inner.x0, c.expected.x0, 1e-9);
            EXPECT_NEAR(inner.y0, c.expected.y0, 1e-9);
            EXPECT_NEAR(inner.x1, c.expected.x1, 1e-9);
            EXPECT_NEAR(inner.y1, c.expected.y1, 1e-9);
            // The selected outline's frame lies on the drawn border's outer
            // edge, the inner rectangle.
            Controller().SelectItems({item});
            // Outline and page item have different coordinates, so both rectangles are compared in
            // the scene. The tolerance of one scene unit leaves room for the pen of the frame.
            const QRectF frame = item->Outline()->mapRectToScene(item->Outline()->FrameRect());
            const QRectF expected = view->GetPageItem(1)->mapRectToScene(BasicPageItem::PointsToPixelsRect(inner));
            EXPECT_NEAR(frame.left(), expected.left(), 1.0);
            EXPECT_NEAR(frame.top(), expected.top(), 1.0);
            EXPECT_NEAR(frame.right(), expected.right(), 1.0);
            EXPECT_NEAR(frame.bottom(), expected.bottom(), 1.0);
        }
    }
}

// Indents that do not fit the rectangle leave the empty inner rectangle;
// the interior colour is transparent when unset and keeps its components
// otherwise.
TEST_F(AnnotationDrawnShapesTest, AnOversizedIndentGivesNoInnerRectangleAndTheInteriorKeepsItsColour)
{
    // The Rect is 50 wide and 40 high. Indents of 30 + 30 = 60 are more than either side, so the
    // first row fails across and the second upwards. The component 0.2 is expected as 0.2 * 255 =
    // 51.
    const struct {
        const char* entries;
        bool empty;
        QColor interior;
    } cases[] = {
        {"/RD [30 3 30 4]", true, QColor(Qt::transparent)},
        {"/RD [2 30 1 30]", true, QColor(Qt::transparent)},
        {"/IC [1 0.2 0]", false, QColor::fromRgb(255, 51, 0, 255)},
        {"/IC [0 0 1] /RD [1 1 1 1]", false, QColor::fromRgb(0, 0, 255, 255)},
    };
    for (const auto& c : cases)
        for (const char* kind : {"Square", "Circle"}) {
            SCOPED_TRACE(std::string(kind) + " " + c.entries);
            Show({{kPage, {std::string("/Subtype /") + kind + " /NM (X) /Rect [10 20 60 60] " + c.entries}}});
            auto* item = dynamic_cast<InnerRectShapeViewItem*>(Item("X"));
            ASSERT_NE(item, nullptr);
            auto wrapper = std::dynamic_pointer_cast<InnerRectAnnotation>(item->GetAnnotation());
            ASSERT_TRUE(wrapper);
            const RectXUS inner = wrapper->GetInnerRect();
            EXPECT_EQ(inner == RectXUS(0, 0, 0, 0), c.empty);
            const QColor interior = wrapper->GetInteriorColor();
            EXPECT_EQ(interior.alpha(), c.interior.alpha());
            // The colour components are compared only when the interior is opaque. For an unset
            // interior its transparency is all that counts.
            if (c.interior.alpha() != 0) EXPECT_EQ(interior.rgb(), c.interior.rgb());
        }
}

// A circle's outline is its own kind, carrying the border's dashes; a
// resize by a difference grows the inner rectangle with the item's.
TEST_F(AnnotationDrawnShapesTest, ACirclesOutlineKeepsItsDashesAndAResizeGrowsItsInnerRectangle)
{
    Show({{kPage, Shapes()}});
    auto* item = dynamic_cast<CircleAnnotationViewItem*>(Item("C1"));
    ASSERT_NE(item, nullptr);
    auto* outline = qobject_cast<CirclePredictionItem*>(item->Outline());
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->GetDashPattern().dashArray, QVector<qreal>({3, 2}));
    // The pattern has four lengths and an offset of 0.5, so a copy that kept only the first pair
    // or dropped the offset would be noticed.
    outline->SetBorderDashPattern(DashPattern{{4, 1, 2, 1}, 0.5});
    EXPECT_EQ(outline->GetDashPattern(), (DashPattern{{4, 1, 2, 1}, 0.5}));
    const QRectF inner = item->GetInnerRect(), whole = item->GetRect();
    // For the item the two numbers are a difference in width and height, while the outlines'
    // Resize takes a new size. Both rectangles must keep their top left corners and grow by the
    // same 10 and 5, which keeps the indents between them.
    item->Resize(10, 5);
    EXPECT_EQ(item->GetInnerRect(), QRectF(inner.topLeft(), inner.size() + QSizeF(10, 5)));
    EXPECT_EQ(item->GetRect(), QRectF(whole.topLeft(), whole.size() + QSizeF(10, 5)));
}

// A square's outline is its own kind too, taking the border's dashes and
// keeping its rectangle on a resize; the square item is resized by a
// difference, which grows its inner rectangle with the item's.
TEST_F(AnnotationDrawnShapesTest, ASquaresOutlineKeepsItsRectAndAResizeGrowsItsInnerRectangle)
{
    Show({{kPage, {"/Subtype /Square /NM (D1) /Rect [220 20 300 80] /BS << /W 2 /D [3 2] /S /D >> /C [0 0 1] "
                   "/RD [2 3 1 4]"}}});
    auto* item = dynamic_cast<SquareAnnotationViewItem*>(Item("D1"));
    ASSERT_NE(item, nullptr);
    auto* outline = qobject_cast<SquareAnnotationPrediction*>(item->Outline());
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->GetDashPattern().dashArray, QVector<qreal>({3, 2}));
    // The slot is called by its name through Qt's meta-object, which works only if the slot is
    // declared to Qt and the argument's type name matches. A plain call would not show that.
    EXPECT_TRUE(QMetaObject::invokeMethod(outline, "SetBorderDashPattern",
                                          Q_ARG(Corvane::Qira::DashPattern, (DashPattern{{4, 1}, 0.5}))));
    EXPECT_EQ(outline->GetDashPattern(), (DashPattern{{4, 1}, 0.5}));
    const QRectF frame = outline->boundingRect();
    // The outline gets a size 40 larger on each side and must not take it: a square's outline
    // keeps its rectangle.
    outline->Resize(frame.width() + 40, frame.height() + 40);
    EXPECT_EQ(outline->boundingRect(), frame);

    const QRectF inner = item->GetInnerRect(), whole = item->GetRect();
    // RD makes the inner rectangle narrower than the item. If both were equal, the checks below
    // could not tell whether each one had grown by itself.
    ASSERT_LT(inner.width(), whole.width());
    item->Resize(10, 5);
    EXPECT_EQ(item->GetInnerRect(), QRectF(inner.topLeft(), inner.size() + QSizeF(10, 5)));
    EXPECT_EQ(item->GetRect(), QRectF(whole.topLeft(), whole.size() + QSizeF(10, 5)));
}

// ---------------------------------------------------------------- moving and resizing

TEST_F(AnnotationDrawnShapesTest, ADragMovesPointsAndRectByTheDraggedAmountAndUndoGivesTheBytesBack)
{
    for (const char* page : {kPage, kTurnedPage}) {
        for (double zoom : {1.0, 2.0}) {
            for (int turns : {0, 1}) {
                SCOPED_TRACE(std::string(page) + " zoom " + std::to_string(zoom) + " turns " + std::to_string(turns));
                Show({{page, Shapes()}}, zoom, turns);
                for (const char* name : {"L1", "P1", "G1", "I1", "S1", "C1"}) {
                    SCOPED_TRACE(name);
                    AnnotationViewItem* item = Item(name);
                    ASSERT_NE(item, nullptr);
                    // The page's middle is brought into the viewport, so that the drag's start and
                    // end are visible at zoom 2 as well.
                    view->GoToPagePosition(1, QPointF(200, 200), -1, -1);
                    Settle();
                    Controller().SelectItems({Item(name)});
                    // Selecting comes first because the centres of S1, P1 and I1 are not on their
                    // strokes. The selected outline covers them and takes the press.
                    item = Item(name);
                    const std::vector<double> before = Geometry(name);
                    const std::string bytes = Bytes();
                    const QPoint from = Centre(item), to = from + QPoint(30, 20);
                    // The expected offset is the difference of the two viewport points in the PDF
                    // space. On the plain page without a turn the downward 20 pixels give a
                    // negative y, and on a turned page or view the parts change axes, so one
                    // expectation serves all eight settings.
                    const QPointF d = ToPdf(to) - ToPdf(from);
                    Drag(from, to);
                    Settle();
                    ASSERT_TRUE(Stack().CanUndo());
                    ExpectMoved(before, Geometry(name), d);
                    const std::string after = Bytes();
                    Stack().Undo();
                    Settle();
                    EXPECT_TRUE(Bytes() == bytes);
                    Stack().Redo();
                    Settle();
                    EXPECT_TRUE(Bytes() == after);
                    // The last undo gives the next shape the untouched document. The shapes share
                    // one opened view, and a shape left moved could cover the next one's starting
                    // point.
                    Stack().Undo();
                    Settle();
                }
            }
        }
    }
}

TEST_F(AnnotationDrawnShapesTest, AResizeScalesEveryPointWithRectAndUndoGivesTheBytesBack)
{
    for (int turns : {0, 1}) {
        SCOPED_TRACE(turns);
        Show({{kTurnedPage, Shapes()}}, 1, turns);
        for (const char* name : {"I1", "P2"}) {
            SCOPED_TRACE(name);
            auto* item = dynamic_cast<GeometricalShapeAnnotationViewItem*>(Item(name));
            ASSERT_NE(item, nullptr);
            Controller().SelectItems({item});
            const RectXUS oldRect = item->GetAnnotation()->GetBoundingRect();
            const auto shape = std::dynamic_pointer_cast<PointsShapeAnnotation>(item->GetAnnotation());
            const auto oldStrokes = shape->GetStrokes();
            QRectF corners[4];
            // The handles come from the outline, not from the annotation's Rect. Pressing a little
            // beside a handle would start a move instead of a resize.
            item->Outline()->HandleRects(corners[0], corners[1], corners[3], corners[2]);
            // Outward from the outline's centre, whatever the view's turn.
            const QPoint from = SceneToViewport(item->Outline()->mapToScene(corners[2].center()));
            const QPoint centre = SceneToViewport(item->Outline()->mapToScene(item->Outline()->boundingRect().center()));
            // On a turned page or view the handle stands in another corner of the screen.
            // Comparing it with the outline's centre gives the direction that leads outwards: a
            // handle to the left of and below the centre is dragged by (-30, 30).
            const QPoint out((from - centre).x() > 0 ? 30 : -30, (from - centre).y() > 0 ? 30 : -30);
            Drag(from, from + out);
            Settle();
            item = dynamic_cast<GeometricalShapeAnnotationViewItem*>(Item(name));
            const RectXUS newRect = item->GetAnnotation()->GetBoundingRect();
            // Without this check a drag that changed nothing would pass, since scaling from a
            // rectangle onto itself leaves every point in place.
            EXPECT_GT(newRect.Width(), oldRect.Width() * 1.05);
            const auto newStrokes = shape->GetStrokes();
            ASSERT_EQ(newStrokes.size(), oldStrokes.size());
            for (int s = 0; s < oldStrokes.size(); ++s) {
                ASSERT_EQ(newStrokes[s].size(), oldStrokes[s].size());
                for (int k = 0; k < oldStrokes[s].size(); ++k) {
                    // Each point must keep its relative place in Rect. The expectation uses the
                    // command's own scaling function, whose numbers are checked by the plain test
                    // that follows.
                    const PointXUS e = ChangeAnnotationBoundingRectSizeCommand::ScalePoint(oldStrokes[s][k], oldRect,
                                                                                          newRect);
                    EXPECT_NEAR(newStrokes[s][k].x, e.x, 0.01);
                    EXPECT_NEAR(newStrokes[s][k].y, e.y, 0.01);
                }
            }
            Stack().Undo();
            Settle();
            EXPECT_TRUE(Bytes() == original);
        }
    }
}

TEST(ShapeScaleTest, ScaledPointsAreNeverNaN)
{
    const RectXUS from(0, 0, 10, 10);
    struct Case {
        PointXUS p;
        RectXUS to;
    };
    // The first three targets have no width or height. With an infinite coordinate a plain scaling
    // would multiply infinity by 0, which is NaN. The last row is an ordinary enlargement from 10
    // to 20.
    const Case cases[] = {
        {PointXUS(5, 5), RectXUS(20, 20, 20, 20)},
        {PointXUS(1e308, -1e308), RectXUS(3, 4, 3, 4)},
        {PointXUS(std::numeric_limits<double>::infinity(), 5), RectXUS(3, 4, 3, 4)},
        {PointXUS(5, 5), RectXUS(0, 0, 20, 20)},
    };
    for (const Case& c : cases) {
        const PointXUS q = ChangeAnnotationBoundingRectSizeCommand::ScalePoint(c.p, from, c.to);
        EXPECT_FALSE(std::isnan(q.x));
        EXPECT_FALSE(std::isnan(q.y));
    }
    // The point halfway across the 10-unit square stays halfway across the 20-unit one, so (5, 5)
    // becomes (10, 10).
    EXPECT_EQ(ChangeAnnotationBoundingRectSizeCommand::ScalePoint(PointXUS(5, 5), from, RectXUS(0, 0, 20, 20)),
              PointXUS(10, 10));
}

// ---------------------------------------------------------------- the group

TEST_F(AnnotationDrawnShapesTest, ACtrlClickGroupMovesAsOneCommandThroughTheTurnedView)
{
    Show({{kPage, Shapes()}}, 1, 1);
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    // Off the line that crosses the square.
    Click(At(240, 150));
    Settle();
    // The polygon inside its area, the ink on its stroke.
    Click(Centre(Item("G1")), Qt::ControlModifier);
    Settle();
    Click(At(300, 349), Qt::ControlModifier);
    Settle();
    // The count of three also shows that the first click took S2 and not the line lying over it,
    // and that Ctrl added to the selection instead of replacing it.
    ASSERT_EQ(Controller().GetSelectedItems().size(), 3);
    AnnotationGroupItem* group = Controller().GetGroupItem();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetItems().size(), 3);

    const std::vector<double> s2 = Geometry("S2"), g1 = Geometry("G1"), i1 = Geometry("I1");
    // Away from the page's edges.
    const QPoint from = At(240, 150), to = from + QPoint(-40, 0);
    const QPointF d = ToPdf(to) - ToPdf(from);
    // Through the turn: a drag to the right moves along the page's PDF y.
    EXPECT_NEAR(std::abs(d.y()), 40 / BasicPageItem::PixelsPerPoint(), 0.01);
    const int count = Stack().GetCount();
    Drag(from, to);
    Settle();
    // Three annotations have moved but the stack has grown by one, so a single undo brings all
    // three back to the original bytes.
    EXPECT_EQ(Stack().GetCount(), count + 1);
    ExpectMoved(s2, Geometry("S2"), d);
    ExpectMoved(g1, Geometry("G1"), d);
    ExpectMoved(i1, Geometry("I1"), d);
    Stack().Undo();
    Settle();
    EXPECT_TRUE(Bytes() == original);
    Stack().Redo();
    Settle();

    // Toward the top edge the outlines stop on it; sideways they still move.
    ASSERT_NE(Controller().GetGroupItem(), nullptr);
    // The group is fetched again after undo and redo, and once more after the next drag, because
    // the pointer from before may belong to a group that is gone.
    group = Controller().GetGroupItem();
    // The drag asks for 3000 pixels upwards, far more than the page allows, in 30 steps. The group
    // has to stop at the edge at every step and keep the members' distances.
    Drag(At(240, 120), At(240, 120) + QPoint(0, -3000), 30);
    Settle();
    group = Controller().GetGroupItem();
    ASSERT_NE(group, nullptr);
    QRectF members;
    for (AnnotationViewItem* item : group->GetItems()) members |= item->mapRectToScene(item->GetRect());
    const QRectF page = view->GetPageItem(1)->sceneBoundingRect();
    // The outlines stand half a handle (3 pixels) out of their members.
    EXPECT_NEAR(members.top(), page.top(), 4.0);
    const std::vector<double> atEdge = Geometry("S2");
    // The square has left the line that crossed it.
    const QPoint start = Centre(Item("S2"));
    // The group already stands on the top edge, so of the drag by (30, -20) only the 30 sideways
    // can take effect. The expected offset is therefore computed without the upward part.
    const QPointF sideways = ToPdf(start + QPoint(30, 0)) - ToPdf(start);
    Drag(start, start + QPoint(30, -20));
    Settle();
    ExpectMoved(atEdge, Geometry("S2"), sideways);

    // Ctrl+click on a member takes it out; with one left the group ends.
    Click(Centre(Item("G1")), Qt::ControlModifier);
    Settle();
    ASSERT_NE(Controller().GetGroupItem(), nullptr);
    EXPECT_EQ(Controller().GetGroupItem()->GetItems().size(), 2);
    auto* ink = dynamic_cast<PointsShapeViewItem*>(Item("I1"));
    ASSERT_NE(ink, nullptr);
    // The click goes to the middle vertex of the ink stroke, the second point of the first stroke,
    // because the centre of the ink's rectangle is not on the stroke. The vertex is read from the
    // item since the group has moved it.
    Click(SceneToViewport(ink->mapToScene(ink->GetStrokes().value(0).value(1))), Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Controller().GetGroupItem(), nullptr);
    ASSERT_EQ(Controller().GetSelectedItems().size(), 1);
    EXPECT_EQ(Controller().GetSelectedItems().first()->GetAnnotation()->GetName(), QStringLiteral("S2"));
}

TEST_F(AnnotationDrawnShapesTest, CtrlSpaceOnAnItemAddsItOrTakesItOut)
{
    Show({{kPage, Shapes()}});
    Controller().SelectItems({Item("S1")});
    // The key goes straight to the given item, which needs no keyboard focus and no place under
    // the pointer.
    const auto press = [&](AnnotationViewItem* item) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
        view->GetGraphicsView()->scene()->sendEvent(item, &key);
    };
    press(Item("G1"));
    EXPECT_EQ(Controller().GetSelectedItems().size(), 2);
    ASSERT_NE(Controller().GetGroupItem(), nullptr);
    press(Item("P1"));
    EXPECT_EQ(Controller().GetGroupItem()->GetItems().size(), 3);
    // A lone selected item leaves the selection.
    Controller().SelectItems({Item("S1")});
    press(Item("S1"));
    EXPECT_TRUE(Controller().GetSelectedItems().isEmpty());
    // Text markups and carets are selected beside a group, never in it.
    Show({{kPage,
           {"/Subtype /Highlight /NM (H) /Rect [10 10 100 30] /QuadPoints [10 30 100 30 10 10 100 10] /C [1 1 0]",
            "/Subtype /Caret /NM (K) /Rect [150 150 160 160]", Shapes()[0], Shapes()[2]}}});
    // Of the three selected items only the line can belong to a group, and one member makes none.
    // Adding S2 gives a selection of four with a group of two, so the two counts must not be taken
    // for each other.
    Controller().SelectItems({Item("H"), Item("K"), Item("L1")});
    EXPECT_EQ(Controller().GetGroupItem(), nullptr);
    press(Item("S2"));
    EXPECT_EQ(Controller().GetSelectedItems().size(), 4);
    ASSERT_NE(Controller().GetGroupItem(), nullptr);
    EXPECT_EQ(Controller().GetGroupItem()->GetItems().size(), 2);
}

// The group's own mouse handling: another button shows no outlines, a
// release where the press was moves nothing, a Ctrl+click asks to take out
// the member under it and nothing off the members, and a Ctrl+drag moves
// the group as a plain drag does.
TEST_F(AnnotationDrawnShapesTest, AGroupMovesOnlyForALeftDragAndCtrlClicksTakeOutTheMemberUnderThem)
{
    Show({{kPage, Shapes()}});
    Controller().SelectItems({Item("S1")});
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
    QGraphicsScene* scene = view->GetGraphicsView()->scene();
    scene->sendEvent(Item("G1"), &key);
    AnnotationGroupItem* group = Controller().GetGroupItem();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetItems().size(), 2);
    // The event goes straight to the group, past the view. The last scene position matters as well
    // as the current one, as it lets a handler see how far a single move went.
    const auto send = [&](QEvent::Type type, QPointF scenePos, QPointF lastScenePos, Qt::MouseButton button,
                          Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
        QGraphicsSceneMouseEvent e(type);
        e.setScenePos(scenePos);
        e.setLastScenePos(lastScenePos);
        e.setPos(group->mapFromScene(scenePos));
        e.setButton(button);
        e.setButtons(buttons);
        e.setModifiers(modifiers);
        scene->sendEvent(group, &e);
    };
    // A click, or a drag of the given button and keys from a to b.
    const auto gesture = [&](QPointF a, QPointF b, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
        // A click is a press and a release at the same place without a move. A move is sent only
        // when the end differs, and it holds the button without naming it, as Qt's own moves do.
        send(QEvent::GraphicsSceneMousePress, a, a, button, button, modifiers);
        if (a != b) send(QEvent::GraphicsSceneMouseMove, b, a, Qt::NoButton, button, modifiers);
        send(QEvent::GraphicsSceneMouseRelease, b, b, button, Qt::NoButton, modifiers);
    };
    const auto centre = [&](const char* name) {
        AnnotationViewItem* item = Item(name);
        return item->mapToScene(item->GetRect().center());
    };
    QSignalSpy moved(group, &AnnotationGroupItem::GroupMoved);
    const QPointF square = centre("S1"), polygon = centre("G1");

    send(QEvent::GraphicsSceneMousePress, square, square, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    send(QEvent::GraphicsSceneMouseMove, square + QPointF(20, 0), square, Qt::NoButton, Qt::RightButton,
         Qt::NoModifier);
    // Outlines are what the user sees while dragging. They must stay hidden here although the
    // right button is held and the pointer has moved 20 units.
    EXPECT_FALSE(group->GetOutlines()->isVisibleTo(group));
    send(QEvent::GraphicsSceneMouseRelease, square + QPointF(20, 0), square, Qt::RightButton, Qt::NoButton,
         Qt::NoModifier);
    gesture(square, square, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(moved.size(), 0);

    // Off every member's selection path: nothing is taken out.
    const QPointF between = group->mapToScene(group->boundingRect().bottomRight() + QPointF(-1, -1));
    // The point one unit inside the group's bottom right corner belongs to the group but must hit
    // no member. This makes sure of it before the click is judged.
    ASSERT_EQ(group->ItemAt(group->mapFromScene(between).x(), group->mapFromScene(between).y()), nullptr);
    gesture(between, between, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(Controller().GetGroupItem(), group);
    EXPECT_EQ(Controller().GetSelectedItems().size(), 2);
    // On the polygon: the controller takes it out, and with one member left
    // the group ends (before any move could be reported).
    ASSERT_EQ(group->ItemAt(group->mapFromScene(polygon).x(), group->mapFromScene(polygon).y()), Item("G1"));
    EXPECT_EQ(moved.size(), 0);
    // Half a unit of movement is still a click, so Ctrl takes the polygon out instead of moving
    // the group. With S1 alone left, the group ends and its pointer may no longer be used, which
    // is why it is fetched again below.
    gesture(polygon, polygon + QPointF(0.5, 0), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(Controller().GetGroupItem(), nullptr);
    ASSERT_EQ(Controller().GetSelectedItems().size(), 1);
    EXPECT_EQ(Controller().GetSelectedItems().first(), Item("S1"));

    scene->sendEvent(Item("G1"), &key);
    group = Controller().GetGroupItem();
    ASSERT_NE(group, nullptr);
    const int count = Stack().GetCount();
    const std::vector<double> before = Geometry("S1");
    // The spy belongs to the group that has ended, so this drag is judged by the undo stack and by
    // the square's new geometry.
    gesture(square, square + QPointF(-5, 0), Qt::LeftButton, Qt::ControlModifier);
    // One move of the whole group, as a plain drag makes.
    EXPECT_EQ(Stack().GetCount(), count + 1);
    EXPECT_NE(Geometry("S1"), before);
}

// ---------------------------------------------------------------- media

TEST_F(AnnotationDrawnShapesTest, ScreensMoviesAndSoundsAreSelectedAndDeletedAndNothingPlays)
{
    const std::vector<std::string> media = {
        "/Subtype /Screen /NM (SC) /Rect [50 50 150 150] /BS << /W 4 >> /A << /S /Rendition /OP 0 /AN @0 >>",
        "/Subtype /Movie /NM (MV) /Rect [200 50 260 110] /Movie << /F (clip.mov) >>",
        "/Subtype /Sound /NM (SD) /Rect [300 50 320 70] /Name /Speaker",
    };
    // The recorder lives through all rounds, so the check at the end covers each selection, click
    // and deletion of all three kinds.
    DesktopUrlRecorder urls;
    for (bool erase : {false, true}) {
        for (const char* name : {"SC", "MV", "SD"}) {
            SCOPED_TRACE(std::string(name) + (erase ? " erase" : " Delete"));
            Show({{kPage, media}});
            AnnotationViewItem* item = Item(name);
            ASSERT_NE(item, nullptr);
            if (auto* screen = dynamic_cast<ScreenAnnotationViewItem*>(item)) {
                ASSERT_NE(screen->GetRenditionTrigger(), nullptr);
                // The signal for playing media is raised by hand with a path. The document's bytes
                // and its modified state must stay as they were, and no address may have been
                // opened.
                emit screen->GetRenditionTrigger()->PlayMediaInBoundingRect(QStringLiteral("/tmp/clip.mov"));
                Settle();
                EXPECT_TRUE(Bytes() == original);
                EXPECT_FALSE(view->IsDocumentModified());
            }
            view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
            Click(Centre(item));
            Settle();
            ASSERT_TRUE(Controller().GetCurrentAnnotation());
            EXPECT_EQ(Controller().GetCurrentAnnotation()->GetName(), QString(name));
            if (erase) {
                // The erase tool needs a click on the item, while the key acts on the current
                // annotation. Both ways must remove the item, and one undo must restore the same
                // bytes and give the view an item again.
                Controller().OnDeleteToolActivated();
                Click(Centre(Item(name)));
            } else {
                Controller().HandleKey(Qt::Key_Delete, Qt::NoModifier);
            }
            Settle();
            EXPECT_EQ(Item(name), nullptr);
            Stack().Undo();
            Settle();
            EXPECT_TRUE(Bytes() == original);
            EXPECT_NE(Item(name), nullptr);
        }
    }
    EXPECT_TRUE(urls.GetOpened().isEmpty());
}

// A movie or sound is selected by a click but not moved by a drag.
TEST_F(AnnotationDrawnShapesTest, MoviesAndSoundsAreNotDragged)
{
    for (const char* name : {"MV", "SD"}) {
        SCOPED_TRACE(name);
        Show({{kPage,
               {"/Subtype /Movie /NM (MV) /Rect [200 50 260 110] /Movie << /F (clip.mov) >>",
                "/Subtype /Sound /NM (SD) /Rect [300 50 320 70] /Name /Speaker"}}});
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        const QPoint centre = Centre(Item(name));
        Click(centre);
        Settle();
        ASSERT_TRUE(Controller().GetCurrentAnnotation());
        EXPECT_EQ(Controller().GetCurrentAnnotation()->GetName(), QString(name));
        const std::vector<double> before = Geometry(name);
        const int count = Stack().GetCount();
        // Nothing may change on the stack, in Rect or in the bytes. The click before shows that
        // the point does reach the item, so a drag that does nothing is not simply a miss.
        Drag(centre, centre + QPoint(40, 30));
        Settle();
        EXPECT_EQ(Stack().GetCount(), count);
        EXPECT_EQ(Geometry(name), before);
        EXPECT_TRUE(Bytes() == original);
    }
}

// A movie's and a sound's outline is one of its own kind, hidden over the
// item's frame.
TEST_F(AnnotationDrawnShapesTest, MoviesAndSoundsHaveOutlinesOfTheirOwnOverTheirFrames)
{
    Show({{kPage,
           {"/Subtype /Movie /NM (MV) /Rect [200 50 260 110] /Movie << /F (clip.mov) >>",
            "/Subtype /Sound /NM (SD) /Rect [300 50 320 70] /Name /Speaker"}}});
    for (const char* name : {"MV", "SD"}) {
        SCOPED_TRACE(name);
        AnnotationViewItem* item = Item(name);
        ASSERT_NE(item, nullptr);
        AnnotationViewPrediciton* outline = item->GetPrediction();
        ASSERT_NE(outline, nullptr);
        if (QString(name) == QLatin1String("MV"))
            EXPECT_NE(dynamic_cast<MovieAnnotationPrediciton*>(outline), nullptr);
        else
            EXPECT_NE(dynamic_cast<SoundAnnotationPrediciton*>(outline), nullptr);
        EXPECT_FALSE(outline->isVisible());
        // Both rectangles are taken to the scene, since the item and its outline each have their
        // own coordinates. The four sides must agree almost exactly.
        const QRectF a = outline->mapRectToScene(outline->boundingRect()), b = item->mapRectToScene(item->GetRect());
        for (const auto& [x, y] : {std::pair{a.left(), b.left()}, {a.top(), b.top()}, {a.right(), b.right()},
                                   {a.bottom(), b.bottom()}})
            EXPECT_NEAR(x, y, 1e-6);
    }
}

// The four text markups: each has its own wrapper, type code and item; a
// move through the wrapper leaves it on its text, and a drag of its item
// neither moves it nor makes a command.
TEST_F(AnnotationDrawnShapesTest, TextMarkupsKeepTheirKindAndStayOnTheirText)
{
    struct Case {
        const char* subtype;
        int type;
        std::function<bool(AnnotationViewItem*)> kind;
    };
    // Each check asks for the item's class and the wrapper's class together, so one kind shown
    // through another kind's item or wrapper is caught.
    const Case cases[] = {
        {"Highlight", AnnotationType::Highlight,
         [](AnnotationViewItem* i) {
             return dynamic_cast<HighlightAnnotationViewItem*>(i) != nullptr &&
                    std::dynamic_pointer_cast<HighlightAnnotation>(i->GetAnnotation()) != nullptr;
         }},
        {"Underline", AnnotationType::Underline,
         [](AnnotationViewItem* i) {
             return dynamic_cast<UnderlineAnnotationViewItem*>(i) != nullptr &&
                    std::dynamic_pointer_cast<UnderlineAnnotation>(i->GetAnnotation()) != nullptr;
         }},
        {"Squiggly", AnnotationType::Squiggly,
         [](AnnotationViewItem* i) {
             return dynamic_cast<SquigglyAnnotationViewItem*>(i) != nullptr &&
                    std::dynamic_pointer_cast<SquigglyAnnotation>(i->GetAnnotation()) != nullptr;
         }},
        {"StrikeOut", AnnotationType::StrikeOut,
         [](AnnotationViewItem* i) {
             return dynamic_cast<StrikeOutAnnotationViewItem*>(i) != nullptr &&
                    std::dynamic_pointer_cast<StrikeOutAnnotation>(i->GetAnnotation()) != nullptr;
         }},
    };
    std::vector<std::string> annots;
    // The markups are 20 points high and start at y 320, 250, 180 and 110, so none overlaps
    // another. The corners are listed as top left, top right, bottom left, bottom right.
    int y = 320;
    for (const Case& c : cases) {
        const std::string y0 = std::to_string(y), y1 = std::to_string(y + 20);
        annots.push_back(std::string("/Subtype /") + c.subtype + " /NM (" + c.subtype + ") /Rect [50 " + y0 +
                         " 250 " + y1 + "] /QuadPoints [50 " + y1 + " 250 " + y1 + " 50 " + y0 + " 250 " + y0 +
                         "] /C [1 0 0]");
        y -= 70;
    }
    Show({{kPage, annots}});
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        AnnotationViewItem* item = Item(c.subtype);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetAnnotation()->GetType(), c.type);
        EXPECT_TRUE(c.kind(item));
        const RectXUS before = item->GetAnnotation()->GetBoundingRect();
        // The move is asked of the wrapper directly, without the view. It must do nothing by
        // itself, so the markup stays put whichever way the request comes in.
        item->GetAnnotation()->Move({30, 40});
        EXPECT_EQ(item->GetAnnotation()->GetBoundingRect(), before);
        EXPECT_TRUE(Bytes() == original);
        const int count = Stack().GetCount();
        const QPoint centre = Centre(item);
        Drag(centre, centre + QPoint(40, 30));
        Settle();
        EXPECT_EQ(Stack().GetCount(), count);
        EXPECT_TRUE(Bytes() == original);
        // The same item object must still be there at the same place, so the drag has not even
        // caused it to be rebuilt.
        ASSERT_EQ(Item(c.subtype), item);
        EXPECT_EQ(Centre(item), centre);
    }
}

TEST_F(AnnotationDrawnShapesTest, MovieAndSoundFramesStayUprightWhenTheViewTurns)
{
    Show({{kPage,
           {"/Subtype /Movie /NM (MV) /Rect [200 50 260 110] /Movie << /F (clip.mov) >>",
            "/Subtype /Sound /NM (SD) /Rect [300 50 320 70] /Name /Speaker"}}},
         1, 1);
    for (const char* name : {"MV", "SD"}) {
        SCOPED_TRACE(name);
        AnnotationViewItem* item = Item(name);
        ASSERT_NE(item, nullptr);
        // The frame's top edge stays horizontal on the screen.
        const QPointF a = item->mapToScene(item->GetRect().topLeft()), b = item->mapToScene(item->GetRect().topRight());
        EXPECT_NEAR(a.y(), b.y(), 1e-6);
        EXPECT_GT(b.x(), a.x());
    }
}

TEST_F(AnnotationDrawnShapesTest, SoundIconsAndScreenTitlesReadAsTheDocumentGivesThem)
{
    struct Case {
        const char* name;
        int icon;
    };
    // A sound without /Name gets the same icon number as /Speaker.
    const Case cases[] = {{"/Name /Speaker", 0}, {"/Name /Mic", 1}, {"/Name /Ear", 2}, {"/Name /Note", 4}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open({{kPage, {std::string("/Subtype /Sound /Rect [10 10 30 30] ") + c.name,
                                  "/Subtype /Screen /Rect [50 50 150 150] /T (Clip \\(1\\))"}}});
        const auto annots = Annots(*doc, 1);
        ASSERT_EQ(annots.size(), 2);
        auto sound = std::dynamic_pointer_cast<SoundAnnotation>(annots[0]);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->GetIconType(), c.icon);
        auto screen = std::dynamic_pointer_cast<ScreenAnnotation>(annots[1]);
        ASSERT_TRUE(screen);
        // The brackets are escaped in the PDF string, and the title must come without the
        // backslashes. The screen has no /A entry, so its action is null.
        EXPECT_EQ(screen->GetTitle(), QStringLiteral("Clip (1)"));
        EXPECT_EQ(screen->GetAction(), nullptr);
    }
}

TEST_F(AnnotationDrawnShapesTest, InkLinesRoundTripOnATurnedPageAndEqualLinesWriteNothing)
{
    for (const char* page : {kPage, kTurnedPage}) {
        SCOPED_TRACE(page);
        Show({{page, {"/Subtype /Ink /NM (IK) /Rect [90 90 210 210] /InkList [[100 100 150 120 200 200] [120 180 "
                      "130 190]] /C [0 0 1]"}}});
        ASSERT_NE(Item("IK"), nullptr);
        auto ink = std::dynamic_pointer_cast<InkAnnotation>(Item("IK")->GetAnnotation());
        ASSERT_TRUE(ink);
        const QVector<LineXUS> lines = ink->GetLines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0].size(), 3);
        EXPECT_EQ(lines, ink->GetStrokes());
        // The stored strokes again: nothing is written.
        const std::string bytes = Bytes();
        // The strokes have gone through the page's matrix and back. An unchanged set must be
        // recognised on the turned page too, or opening and closing an editor would mark the
        // document as modified.
        ink->SetLines(lines);
        EXPECT_TRUE(Bytes() == bytes);
        EXPECT_FALSE(view->IsDocumentModified());
        // Moved strokes come back as they were given.
        QVector<LineXUS> moved = lines;
        for (LineXUS& line : moved)
            for (PointXUS& p : line) p = PointXUS(p.x + 5, p.y + 3);
        // These strokes differ, so they are written in the PDF space and read back. Getting (5, 3)
        // in page space again shows that the two directions of the conversion fit each other on
        // the turned page.
        ink->SetLines(moved);
        const QVector<LineXUS> back = ink->GetLines();
        ASSERT_EQ(back.size(), 2);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < moved[i].size(); ++j) {
                EXPECT_NEAR(back[i][j].x, moved[i][j].x, 1e-6);
                EXPECT_NEAR(back[i][j].y, moved[i][j].y, 1e-6);
            }
    }
}

// An ink item keeps its strokes in item coordinates with a copy on its
// outline; after new strokes are written it takes them with the refitted
// rectangle. A move by nothing writes nothing, and an ink annotation
// without strokes gives none and an item without strokes.
TEST_F(AnnotationDrawnShapesTest, InkItemsAndOutlinesCarryTheStrokesAndFollowNewOnes)
{
    Show({{kPage, {"/Subtype /Ink /NM (IK) /Rect [90 90 210 210] /InkList [[100 100 150 120 200 200] [120 180 "
                   "130 190]] /C [0 0 1]",
                   "/Subtype /Ink /NM (IE) /Rect [300 300 320 320] /InkList [] /C [0 0 1]"}}});
    auto* item = dynamic_cast<InkAnnotationViewItem*>(Item("IK"));
    ASSERT_NE(item, nullptr);
    EXPECT_NE(QMetaType::type("InkAnnotationViewItem*"), int(QMetaType::UnknownType));
    // The signal is looked up by its text, as a string-based connection would do it. The
    // normalized form removes differences in spacing, and an index below 0 means that the
    // signature is not known.
    EXPECT_GE(item->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(
                  "BorderRectScaled(Corvane::Qira::InkAnnotationViewItem*,Corvane::Qira::RectXUS,"
                  "QVector<Corvane::Qira::LineXUS>,Corvane::Qira::RectXUS,QVector<Corvane::Qira::LineXUS>)")
                  .constData()),
              0);
    InkAnnotationPrediction* outline = item->InkOutline();
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(item->GetStrokes().size(), 2);
    EXPECT_EQ(outline->GetLines(), item->GetStrokes());
    auto ink = item->GetInkAnnotation();
    ASSERT_TRUE(ink);

    const std::string bytes = Bytes();
    ink->Move(OffsetXUS(0, 0));
    EXPECT_TRUE(Bytes() == bytes);

    QVector<LineXUS> moved = ink->GetLines();
    for (LineXUS& line : moved)
        for (PointXUS& p : line) p = PointXUS(p.x + 20, p.y + 10);
    ink->SetLines(moved);
    // The item learns of the new strokes only here. It has to take the new place and the new
    // strokes together, because the strokes are kept relative to the item and would be off if only
    // one of the two changed.
    item->UpdateLines(ink->GetLines());
    const QRectF placed = BasicPageItem::PointsToPixelsRect(ink->GetBoundingRect());
    EXPECT_NEAR(item->pos().x(), placed.left(), 1e-6);
    EXPECT_NEAR(item->pos().y(), placed.top(), 1e-6);
    ASSERT_EQ(item->GetStrokes().size(), 2);
    // The first point is compared on the page and not in the item, so an error in the item's
    // position and one in its strokes both show.
    const QPointF first = item->mapToParent(item->GetStrokes()[0][0]);
    const QPointF want = BasicPageItem::PointsToPixels(QPointF(moved[0][0].x, moved[0][0].y));
    EXPECT_NEAR(first.x(), want.x(), 1e-6);
    EXPECT_NEAR(first.y(), want.y(), 1e-6);
    EXPECT_EQ(outline->GetLines(), item->GetStrokes());
    EXPECT_EQ(outline->pos(), item->pos());
    // A resize of the outline scales its strokes in their box, from its
    // top-left corner.
    const auto box = [&] {
        QPolygonF all;
        for (const auto& stroke : outline->GetLines()) all << QPolygonF(stroke);
        return all.boundingRect();
    };
    const QRectF before = box();
    // The outline's Resize takes the new size. With twice the width and the same height the
    // strokes' box must double across only and keep its left side.
    outline->Resize(2 * before.width(), before.height());
    EXPECT_NEAR(box().width(), 2 * before.width(), 1e-6);
    EXPECT_NEAR(box().left(), before.left(), 1e-6);
    EXPECT_NEAR(box().height(), before.height(), 1e-6);

    auto* empty = dynamic_cast<InkAnnotationViewItem*>(Item("IE"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetInkAnnotation()->GetLines().isEmpty());
    EXPECT_TRUE(empty->GetStrokes().isEmpty());
    EXPECT_TRUE(empty->InkOutline()->GetLines().isEmpty());
}

// Strokes the page's matrix cannot turn back exactly (400 - (400 - 100.1)
// is not 100.1) are still the stored ones when given back as read.
TEST_F(AnnotationDrawnShapesTest, InkLinesReadBackWriteNothingWhateverTheRounding)
{
    for (const char* page : {kPage, kTurnedPage}) {
        SCOPED_TRACE(page);
        Show({{page, {"/Subtype /Ink /NM (IK) /Rect [90 90 210 210] /InkList [[100.1 100.3 150.7 120.1 0.1 199.9]] "
                      "/C [0 0 1]"}}});
        ASSERT_NE(Item("IK"), nullptr);
        auto ink = std::dynamic_pointer_cast<InkAnnotation>(Item("IK")->GetAnnotation());
        ASSERT_TRUE(ink);
        const std::string bytes = Bytes();
        // What is read has been rounded on the way, so converting it back and writing it would
        // change digits in the file. The setter has to recognise the strokes as the ones it gave
        // out.
        ink->SetLines(ink->GetLines());
        EXPECT_TRUE(Bytes() == bytes);
        EXPECT_FALSE(view->IsDocumentModified());
    }
}

// Every kind drawn through its points, given back the strokes it shows,
// writes nothing, whether or not the page's matrix turns them back exactly.
TEST_F(AnnotationDrawnShapesTest, ShapesGivenBackTheirOwnStrokesWriteNothing)
{
    const struct {
        const char* name;
        const char* entries;
    } shapes[] = {
        {"SL", "/Subtype /Line /NM (SL) /Rect [0 90 210 210] /L [100.1 100.3 0.1 199.9] /C [1 0 0]"},
        {"SG", "/Subtype /Polygon /NM (SG) /Rect [0 90 210 210] /Vertices [100.1 100.3 150.7 120.1 0.1 199.9] /C [0 0 0]"},
        {"SP", "/Subtype /PolyLine /NM (SP) /Rect [0 90 210 210] /Vertices [100.1 100.3 150.7 120.1 0.1 199.9] "
               "/C [0 0 0]"},
        {"SI", "/Subtype /Ink /NM (SI) /Rect [0 90 210 210] /InkList [[100.1 100.3 150.7 120.1] [0.1 199.9 50.3 "
               "160.7]] /C [0 0 1]"},
    };
    for (const char* page : {kPage, kTurnedPage}) {
        for (const auto& s : shapes) {
            SCOPED_TRACE(std::string(page) + " " + s.name);
            Show({{page, {s.entries}}});
            ASSERT_NE(Item(s.name), nullptr);
            auto shape = std::dynamic_pointer_cast<PointsShapeAnnotation>(Item(s.name)->GetAnnotation());
            ASSERT_TRUE(shape);
            const std::string bytes = Bytes();
            // The pair that reports errors by throwing is used, so a failed read or write ends the
            // test with an error instead of passing as unchanged bytes.
            shape->SetStrokesOrThrow(shape->GetStrokesOrThrow());
            EXPECT_TRUE(Bytes() == bytes);
            EXPECT_FALSE(view->IsDocumentModified());
        }
    }
}

TEST_F(AnnotationDrawnShapesTest, PolygonVerticesReadWithoutTheClosingRepeatAndAreStoredClosed)
{
    struct Case {
        const char* vertices;
        int read;    // vertices GetPolygon gives
        int stored;  // stored points after SetPolygon with one vertex moved
    };
    // The first polygon repeats its first vertex and the second does not, yet both read as 3
    // vertices and are stored as 4 after a change. A single vertex has nothing to close and stays
    // 1.
    const Case cases[] = {{"[10 10 50 10 30 40 10 10]", 3, 4}, {"[10 10 50 10 30 40]", 3, 4}, {"[10 10]", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertices);
        auto doc = Open({{kPage, {std::string("/Subtype /Polygon /Rect [0 0 100 100] /Vertices ") + c.vertices}}});
        auto polygon = std::dynamic_pointer_cast<PolygonAnnotation>(Annots(*doc, 1).value(0));
        ASSERT_TRUE(polygon);
        QVector<PointXUS> points = polygon->GetPolygon();
        ASSERT_EQ(points.size(), c.read);
        // The stored strokes show the closing repeat that GetPolygon leaves out, so the two sizes
        // can differ by one for the same polygon.
        const int before = polygon->GetStrokes().value(0).size();
        // The vertices as read: nothing is written, an open polygon stays open.
        polygon->SetPolygon(points);
        EXPECT_EQ(polygon->GetStrokes().value(0).size(), before);
        // The last vertex moves by one point, just enough to make the list different, so this time
        // it is written and closed.
        points.last() = PointXUS(points.last().x + 1, points.last().y);
        polygon->SetPolygon(points);
        const LineXUS stored = polygon->GetStrokes().value(0);
        ASSERT_EQ(stored.size(), c.stored);
        EXPECT_EQ(stored.first(), points.first());
        EXPECT_EQ(polygon->GetPolygon(), points);
    }
}

// A polyline's vertices come and go as they are: a last vertex equal to the
// first is a vertex of the line, not a closing repeat.
TEST_F(AnnotationDrawnShapesTest, PolyLineVerticesReadAndStoredAsTheyAre)
{
    for (const char* vertices : {"[100 100 150 120 200 200]", "[100 100 150 120 200 200 100 100]"}) {
        SCOPED_TRACE(vertices);
        Show({{kPage, {std::string("/Subtype /PolyLine /NM (PL) /Rect [90 90 210 210] /C [0 0 1] /Vertices ") +
                           vertices}}});
        ASSERT_NE(Item("PL"), nullptr);
        auto line = std::dynamic_pointer_cast<PolyLineAnnotation>(Item("PL")->GetAnnotation());
        ASSERT_TRUE(line);
        QVector<PointXUS> points = line->GetPolyLine();
        ASSERT_EQ(points, line->GetStrokes().value(0));
        // The stored vertices again: nothing is written.
        const std::string bytes = Bytes();
        line->SetPolyLine(points);
        EXPECT_TRUE(Bytes() == bytes);
        // In the second list the first and last vertex were equal. Moving only the last must not
        // drag the first along or add a repeat.
        points.last() = PointXUS(points.last().x + 1, points.last().y);
        line->SetPolyLine(points);
        EXPECT_EQ(line->GetPolyLine(), points);
    }
}

TEST_F(AnnotationDrawnShapesTest, AScreenItemTakesTheScreensRgbBorderColourAndNothingElse)
{
    struct Case {
        const char* colour;
        QColor stored;
    };
    // Only three components count as a colour here. The grey, the CMYK and the absent entry all
    // give a transparent one.
    const Case cases[] = {{"/C [1 0 0]", QColor::fromRgbF(1, 0, 0, 1)},
                          {"/C [0.5]", QColor(Qt::transparent)},
                          {"/C [0 0 0 1]", QColor(Qt::transparent)},
                          {"", QColor(Qt::transparent)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        Show({{kPage, {std::string("/Subtype /Screen /NM (SC) /Rect [50 50 150 150] /BS << /W 4 /S /D /D [3 2] >> ") +
                       c.colour}}});
        auto* screen = dynamic_cast<ScreenAnnotationViewItem*>(Item("SC"));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->GetStoredColor(), c.stored);
        EXPECT_EQ(screen->GetBorderStyle(), 1);
        // The hit-test shape is the item grown by half of pen width plus
        // frame margin.
        screen->SetPenThickness(4);
        screen->UpdateShape();
        // The value 2.5 is half of 5, the pen width of 4 plus a frame margin of 1. UpdateShape is
        // called first so that the shape is rebuilt with the new pen.
        EXPECT_EQ(screen->shape().boundingRect(), screen->GetRect().adjusted(-2.5, -2.5, 2.5, 2.5));
        // Its outline lies over the item, hidden, and follows a new place.
        AnnotationViewPrediciton* outline = screen->GetPrediction();
        ASSERT_NE(outline, nullptr);
        EXPECT_NE(dynamic_cast<ScreenAnnotationPrediction*>(outline), nullptr);
        EXPECT_FALSE(outline->isVisible());
        EXPECT_EQ(outline->mapRectToItem(screen, outline->boundingRect()), screen->GetRect());
        // The new rectangle is given in page space. The outline must go along at once while it
        // stays hidden, or the next drag would start from the old place.
        screen->SetBorderRect(Corvane::Qira::RectXUS(60, 60, 120, 140));
        EXPECT_EQ(outline->mapRectToItem(screen, outline->boundingRect()), screen->GetRect());
        EXPECT_FALSE(outline->isVisible());
    }
}

// ---------------------------------------------------------------- hostile geometry

TEST_F(AnnotationDrawnShapesTest, HostilePointsAreLeftOutAndAZeroLengthLineIsStillHit)
{
    std::string ink = "/Subtype /Ink /NM (BIG) /Rect [0 0 400 400] /InkList [[";
    for (int i = 0; i < 100000; ++i) ink += std::to_string(i % 400) + " " + std::to_string((i * 7) % 400) + " ";
    ink += "]] /C [0 0 1]";
    // This is a 1 followed by 300 zeros, still a finite double. A check for infinity alone would
    // let it through, which is why the points that are kept are measured against a limit below.
    const std::string huge = "1" + std::string(300, '0');
    rusage before{}, after{};
    // The user time of the process is measured, so waiting for other programs does not count
    // against the budget.
    getrusage(RUSAGE_SELF, &before);
    Show({{kPage,
           {ink, "/Subtype /Line /NM (FAR) /Rect [0 0 10 10] /L [" + huge + " 0 10 10] /C [1 0 0]",
            "/Subtype /Line /NM (DOT) /Rect [195 195 205 205] /L [200 200 200 200] /C [1 0 0]"}}});
    getrusage(RUSAGE_SELF, &after);
    // A budget against a hang, not a speed measure.
    EXPECT_LT(after.ru_utime.tv_sec - before.ru_utime.tv_sec, 60);
    auto* big = dynamic_cast<PointsShapeViewItem*>(Item("BIG"));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetPointCount(), 100000);
    // The far point is left out (or the whole L, when the reader refuses
    // the number): what is held lies near the page.
    auto* far = dynamic_cast<PointsShapeViewItem*>(Item("FAR"));
    ASSERT_NE(far, nullptr);
    EXPECT_LE(far->GetPointCount(), 2);
    for (const auto& stroke : far->GetStrokes())
        for (const QPointF& p : stroke) EXPECT_LT(std::hypot(p.x(), p.y()), 1e4);
    auto* dot = dynamic_cast<PointsShapeViewItem*>(Item("DOT"));
    ASSERT_NE(dot, nullptr);
    // A line from a point to itself has no direction and no length to build a band along. It still
    // needs an area round the point, or it could be neither selected nor deleted.
    EXPECT_TRUE(Hits(dot, AtF(200, 200)));
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    Click(At(200, 200));
    Settle();
    ASSERT_TRUE(Controller().GetCurrentAnnotation());
    EXPECT_EQ(Controller().GetCurrentAnnotation()->GetName(), QStringLiteral("DOT"));
    Controller().HandleKey(Qt::Key_Delete, Qt::NoModifier);
    Settle();
    EXPECT_EQ(Item("DOT"), nullptr);
}

}  // namespace DrawnShapesTest

namespace DrawnShapesTest {

// ---------------------------------------------------------------- polygons

TEST_F(AnnotationDrawnShapesTest, PolygonsTellTheirIntentAndTheirOutlineDrawsThePolygonWhileDragged)
{
    // The match is exact: the lower-case name gives 0, and so does the intent meant for polylines,
    // the same as no intent at all.
    const std::vector<std::pair<std::string, int>> intents = {
        {" /IT /PolygonCloud", 1}, {" /IT /PolygonDimension", 2}, {" /IT /polygoncloud", 0},
        {" /IT /PolyLineDimension", 0}, {"", 0},
    };
    // Each small triangle sits 30 points above the one before. The fifth ends at y 150, below G1,
    // which starts at 190, so none of them gets in the way of the drags.
    std::vector<std::string> polygons;
    for (std::size_t k = 0; k < intents.size(); ++k)
        polygons.push_back("/Subtype /Polygon /NM (Y" + std::to_string(k) + ") /Rect [10 " + std::to_string(10 + 30 * k) +
                           " 30 " + std::to_string(30 + 30 * k) + "] /Vertices [12 " + std::to_string(12 + 30 * k) +
                           " 28 " + std::to_string(12 + 30 * k) + " 20 " + std::to_string(28 + 30 * k) + "]" +
                           intents[k].first);
    polygons.push_back(
        "/Subtype /Polygon /NM (G1) /Rect [240 190 360 290] /Vertices [250 200 350 200 300 280] /C [0 0 0]");
    Show({{kPage, polygons}});
    for (std::size_t k = 0; k < intents.size(); ++k) {
        SCOPED_TRACE(intents[k].first);
        auto* polygon = dynamic_cast<PolygonAnnotation*>(Item(QStringLiteral("Y%1").arg(k))->GetAnnotation().get());
        ASSERT_NE(polygon, nullptr);
        EXPECT_EQ(polygon->GetIntent(), intents[k].second);
    }

    auto* item = dynamic_cast<PolygonAnnotationViewItem*>(Item(QStringLiteral("G1")));
    ASSERT_NE(item, nullptr);
    PolygonAnnotationPrediction* outline = item->PolygonOutline();
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(outline->GetPolygon().size(), 3);
    EXPECT_EQ(QVector<QPointF>(outline->GetPolygon()), item->GetStrokes().first());
    EXPECT_TRUE(outline->GetPen().isCosmetic());
    // Dragging changes the polygon through the outline's move and resize. The signal for new
    // vertices belongs to another request and must stay silent, which is checked after both
    // rounds.
    int changes = 0;
    QObject::connect(item, &PolygonAnnotationViewItem::PolygonPointsCoordindateChanged,
                     [&](PolygonAnnotationViewItem*, RectXUS, QVector<PointXUS>, RectXUS, QVector<PointXUS>) { ++changes; });

    // The outline as painted, in its own coordinates.
    const auto painted = [&] {
        const QRectF box = outline->boundingRect();
        QImage image(box.size().toSize() + QSize(2, 2), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-box.topLeft());
        outline->paint(&painter, nullptr, nullptr);
        painter.end();
        return std::make_pair(image, box.topLeft());
    };
    const auto blueNear = [](const std::pair<QImage, QPointF>& shot, QPointF p) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint at = (p - shot.second).toPoint() + QPoint(dx, dy);
                if (!shot.first.rect().contains(at)) continue;
                const QColor c = shot.first.pixelColor(at);
                if (c.alpha() > 40 && c.blue() > 2 * c.red()) return true;
            }
        return false;
    };
    // The resize works on the polygon as the move left it, so the item, the outline and the frame
    // are all read again at the start of each round.
    for (const char* what : {"move", "resize"}) {
        SCOPED_TRACE(what);
        Controller().SelectItems({Item(QStringLiteral("G1"))});
        item = dynamic_cast<PolygonAnnotationViewItem*>(Item(QStringLiteral("G1")));
        outline = item->PolygonOutline();
        const QRectF frame = outline->FrameRect();
        // The body's middle, or the bottom right corner's handle.
        struct {
            const char* what;
            QPoint from, to;
        } d{what, {}, {}};
        // A press in the middle moves, and one on the frame's bottom right corner resizes. Both
        // points come from the frame before the drag.
        d.from = SceneToViewport(outline->mapToScene(what[0] == 'm' ? frame.center() : frame.bottomRight()));
        d.to = d.from + QPoint(30, 20);
        {
            const auto idle = painted();
            EXPECT_TRUE(blueNear(idle, frame.topLeft())) << "the selected outline shows its frame";
        }
        Mouse(QEvent::MouseMove, d.from, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, d.from, Qt::LeftButton);
        for (int k = 1; k <= 4; ++k) Mouse(QEvent::MouseMove, d.from + (d.to - d.from) * k / 4, Qt::LeftButton);
        const auto shot = painted();
        const QRectF now = outline->FrameRect();
        // The polygon's vertices, not the frame's corners.
        const QPolygonF polygon = outline->GetPolygon();
        if (d.what[0] == 'm') {
            for (const QPointF& v : polygon) EXPECT_TRUE(blueNear(shot, v)) << v.x() << " " << v.y();
        } else {
            // The base's right end follows the grown frame.
            const double sx = now.width() / frame.width(), sy = now.height() / frame.height();
            // While resizing, the stored vertices are still those from before, and only the
            // painting follows the frame. The expected place keeps the vertex's relative position:
            // halfway across the old frame would be halfway across the new one.
            const QPointF v = now.topLeft() + QPointF((polygon[1].x() - frame.left()) * sx, (polygon[1].y() - frame.top()) * sy);
            EXPECT_GT(now.width(), frame.width() + 5);
            EXPECT_TRUE(blueNear(shot, v)) << v.x() << " " << v.y();
        }
        EXPECT_FALSE(blueNear(shot, now.topLeft())) << "no frame corner";
        Mouse(QEvent::MouseButtonRelease, d.to, Qt::NoButton);
        Settle();
        EXPECT_TRUE(Stack().CanUndo());
    }
    EXPECT_EQ(changes, 0);
}

// New vertices asked of a polygon's item: one signal carries the old and
// the new state, the controller makes the change one undoable edit, and
// the annotation's Vertices, Rect and appearance follow; the file saved
// then passes qpdf's check.
TEST_F(AnnotationDrawnShapesTest, RequestedPolygonPointsAreOneUndoableEdit)
{
    Show({{kPage, {"/Subtype /Polygon /NM (G1) /Rect [240 190 360 290] /Vertices [250 200 350 200 300 280] "
                   "/C [0 0 0] /BS << /W 2 >>"}}});
    auto* item = dynamic_cast<PolygonAnnotationViewItem*>(Item(QStringLiteral("G1")));
    ASSERT_NE(item, nullptr);
    // The vertices are written in PDF coordinates and turned by the page's own matrix, so the
    // exact comparisons below use the same arithmetic as the code under test.
    const auto toQira = [&](std::initializer_list<std::pair<double, double>> pdf) {
        QVector<PointXUS> out;
        const auto m = Doc().GetPdfPage(1)->GetUserSpaceToQiraMatrix();
        for (const auto& [x, y] : pdf) out.append(m.Transform(Corvane::Bast::Point<Corvane::Varn::UserSpace>(x, y)));
        return out;
    };
    struct Change {
        RectXUS oldRect, newRect;
        QVector<PointXUS> oldPoints, newPoints;
    };
    QVector<Change> changes;
    QObject::connect(item, &PolygonAnnotationViewItem::PolygonPointsCoordindateChanged,
                     [&](PolygonAnnotationViewItem* invoker, RectXUS oldRect, QVector<PointXUS> oldPoints,
                         RectXUS newRect, QVector<PointXUS> newPoints) {
                         EXPECT_EQ(invoker, item);
                         changes.append({oldRect, newRect, oldPoints, newPoints});
                     });
    const std::vector<double> before = Geometry(QStringLiteral("G1"));
    const QVector<PointXUS> square = toQira({{250, 200}, {350, 200}, {350, 280}, {250, 280}});
    const int commands = Stack().GetCount();

    item->RequestPolygonPoints(square);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].oldPoints, toQira({{250, 200}, {350, 200}, {300, 280}}));
    EXPECT_EQ(changes[0].newPoints, square);
    // The reported new rectangle is the box of the vertices alone, 350 - 250 = 100 by 280 - 200 =
    // 80. The annotation's own Rect is larger because it also has to hold the stroke.
    EXPECT_NEAR(changes[0].newRect.Normalized().Width(), 100, 1e-9);
    EXPECT_NEAR(changes[0].newRect.Normalized().Height(), 80, 1e-9);
    EXPECT_EQ(Stack().GetCount(), commands + 1);
    const std::vector<double> after = Geometry(QStringLiteral("G1"));
    // Four vertices and Rect give 4 * 2 + 4 = 12 numbers, so Rect starts at place 8. For the
    // triangle before the change it started at place 6.
    ASSERT_EQ(after.size(), 12u);
    EXPECT_EQ(std::vector<double>(after.begin(), after.begin() + 8),
              (std::vector<double>{250, 200, 350, 200, 350, 280, 250, 280}));
    // Rect holds the new drawing, its stroke included.
    EXPECT_LE(after[8], 249);
    // The stroke is 2 points wide, so half of it, 1 point, lies outside the vertices. Rect must
    // reach at least from 249 and 199 to 351 and 281.
    EXPECT_LE(after[9], 199);
    EXPECT_GE(after[10], 351);
    EXPECT_GE(after[11], 281);
    // The file's Rect [240 190 360 290] gave way to the drawing's box (the
    // rectangle reported before already held the drawing without appearance).
    ASSERT_EQ(before.size(), 10u);
    EXPECT_NE(std::vector<double>(after.begin() + 8, after.end()), (std::vector<double>{240, 190, 360, 290}));
    EXPECT_LE(before[6], 249);
    EXPECT_GE(before[9], 281);
    item = dynamic_cast<PolygonAnnotationViewItem*>(Item(QStringLiteral("G1")));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetStrokes().size(), 1);
    EXPECT_EQ(item->GetStrokes().first().size(), 4);
    EXPECT_EQ(item->PolygonOutline()->GetPolygon().size(), 4);
    {
        auto lock = Doc().Lock();
        const auto native = item->GetAnnotation()->GetNative();
        EXPECT_TRUE(bool(native->FindActiveAppearanceStream())) << "the appearance is drawn";
    }

    // The same vertices, an empty list or a point that is not finite: no
    // signal, no edit.
    item->RequestPolygonPoints(square);
    // An empty list must not clear the polygon, and one bad coordinate must refuse the whole
    // request. The counts stay at one signal and one command.
    item->RequestPolygonPoints({});
    QVector<PointXUS> bad = square;
    bad[1].x = std::nan("");
    item->RequestPolygonPoints(bad);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(Stack().GetCount(), commands + 1);

    Stack().Undo();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Geometry(QStringLiteral("G1")), before);
    EXPECT_EQ(dynamic_cast<PolygonAnnotationViewItem*>(Item(QStringLiteral("G1")))->GetStrokes().first().size(), 3);
    Stack().Redo();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Geometry(QStringLiteral("G1")), after);

    // The skip stands last, so a machine without qpdf has still run every other check. The file
    // tested is the state after redo.
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    const QString path = Put("polygon-points.pdf", Bytes());
    const TestCommand::Output check = TestCommand::Run("qpdf --check '" + path.toStdString() + "'");
    EXPECT_EQ(check.status, 0) << check.text;
}

// Given the vertices a change wrote, a polygon's item lays itself out over
// the annotation's rectangle and takes them; it writes nothing and asks for
// nothing. A vertex change made by the controller refits the item so, on
// undo and redo too.
TEST_F(AnnotationDrawnShapesTest, SetPolygonPointsRefitsTheItemAndWritesNothing)
{
    Show({{kPage, {"/Subtype /Polygon /NM (G1) /Rect [240 190 360 290] /Vertices [250 200 350 200 300 280] "
                   "/C [0 0 0] /BS << /W 2 >>"}}});
    auto* item = dynamic_cast<PolygonAnnotationViewItem*>(Item(QStringLiteral("G1")));
    ASSERT_NE(item, nullptr);
    int requests = 0;
    QObject::connect(item, &PolygonAnnotationViewItem::PolygonPointsCoordindateChanged,
                     [&](PolygonAnnotationViewItem*, RectXUS, QVector<PointXUS>, RectXUS, QVector<PointXUS>) {
                         ++requests;
                     });
    const auto polygon = std::dynamic_pointer_cast<PolygonAnnotation>(item->GetAnnotation());
    ASSERT_TRUE(polygon);
    const QVector<PointXUS> stored = polygon->GetPolygon();
    ASSERT_EQ(stored.size(), 3);
    // The square reuses the triangle's stored coordinates in page space: (250, 200), (350, 200),
    // (350, 120), (250, 120). No conversion takes part, so the first two vertices are exactly the
    // stored ones.
    QVector<PointXUS> square = {stored[0], stored[1], PointXUS(stored[1].x, stored[2].y),
                                PointXUS(stored[0].x, stored[2].y)};
    const int commands = Stack().GetCount();
    // The points are mapped with the item as it lies now, after its refit, and the outline must
    // hold the same ones. The check is used for points that are only shown and for points that are
    // stored.
    const auto expectFits = [&](const QVector<PointXUS>& points) {
        ASSERT_EQ(item->GetStrokes().size(), 1);
        ASSERT_EQ(item->GetStrokes().first().size(), points.size());
        for (int k = 0; k < points.size(); ++k) {
            const QPointF expected = item->MapPointToItem(points[k]);
            EXPECT_NEAR(item->GetStrokes().first()[k].x(), expected.x(), 1e-6) << k;
            EXPECT_NEAR(item->GetStrokes().first()[k].y(), expected.y(), 1e-6) << k;
        }
        EXPECT_EQ(QVector<QPointF>(item->PolygonOutline()->GetPolygon()), item->GetStrokes().first());
    };

    item->SetPolygonPoints(square);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(Stack().GetCount(), commands);
    EXPECT_EQ(Bytes(), original);
    expectFits(square);
    // The corner the stored polygon leaves out now takes the pointer.
    const QPointF corner = item->mapToScene(item->MapPointToItem(PointXUS(stored[1].x - 3, stored[2].y + 3)));
    // The point is 3 points inside the square's new corner, at (347, 123) in page space. The
    // triangle has narrowed to its tip at x 300 there, so only the new vertices can cover it.
    EXPECT_TRUE(item->contains(item->mapFromScene(corner)));

    // Through the controller: written once, the item follows the stored
    // vertices, and undo and redo bring it back and forth.
    item->SetPolygonPoints(stored);
    // The item is first set back to the stored triangle, so its four vertices afterwards can only
    // come from the controller's change.
    Controller().ProcessShapesCoordinatesChangeRequest(1, square, item->GetAnnotation());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Stack().GetCount(), commands + 1);
    EXPECT_EQ(requests, 0);
    ASSERT_EQ(Item(QStringLiteral("G1")), item);
    expectFits(polygon->GetPolygon());
    EXPECT_EQ(polygon->GetPolygon().size(), 4);
    Stack().Undo();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Bytes(), original);
    expectFits(polygon->GetPolygon());
    EXPECT_EQ(item->GetStrokes().first().size(), 3);
    Stack().Redo();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(item->GetStrokes().first().size(), 4);
}

// A press and release less than one scene unit apart is a click, one unit
// or more is none, and a right button never clicks; a sound keeps no
// pictures, and cleared pictures leave three null entries.
TEST_F(AnnotationDrawnShapesTest, ABaseItemClicksUnderOneSceneUnitAndMediaKeepNoPictures)
{
    Show({{kPage,
           {"/Subtype /Sound /NM (SD) /Rect [300 50 340 90] /Name /Speaker",
            "/Subtype /Square /NM (SQ) /Rect [50 50 150 150] /C [1 0 0]"}}});
    AnnotationViewItem* sound = Item(QStringLiteral("SD"));
    ASSERT_NE(sound, nullptr);
    QGraphicsScene* scene = sound->scene();
    ASSERT_NE(scene, nullptr);
    int clicked = 0;
    QObject::connect(sound, &AnnotationViewItem::Clicked, sound, [&clicked] { ++clicked; });
    const QPointF centre = sound->mapToScene(sound->GetRect().center());
    // The left button 0.9 apart is the only row that clicks. Exactly 1.0 is already too far, and
    // the right button does not click even without any movement.
    const struct {
        double apart;
        Qt::MouseButton button;
        int clicks;
    } cases[] = {{1.0, Qt::LeftButton, 0}, {0.0, Qt::RightButton, 0}, {0.9, Qt::LeftButton, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.apart << " " << int(c.button));
        clicked = 0;
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setScenePos(centre);
        press.setButton(c.button);
        press.setButtons(c.button);
        press.setButtonDownScenePos(c.button, centre);
        // The event goes to the scene and not to the item, so Qt picks the item under the point
        // and makes it the mouse grabber. The release then reaches the sound wherever the pointer
        // is.
        QCoreApplication::sendEvent(scene, &press);
        ASSERT_EQ(scene->mouseGrabberItem(), sound);
        EXPECT_EQ(sound->GetPaintState(), 2);
        QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
        // The distance counts from the place of the press, which the release event also carries as
        // its button-down position. Leaving that out would measure from the scene's origin.
        release.setScenePos(centre + QPointF(c.apart, 0));
        release.setButton(c.button);
        release.setButtons(Qt::NoButton);
        release.setButtonDownScenePos(c.button, centre);
        QCoreApplication::sendEvent(scene, &release);
        EXPECT_EQ(clicked, c.clicks);
        EXPECT_EQ(sound->GetPaintState(), 0);
    }

    // Even when asked to refresh its pictures, the sound must not make any. The square is checked
    // for a picture before it is cleared, so the null entries afterwards really come from the
    // clearing.
    sound->UpdateBackgroundImages();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sound->GetCachedImage(i).isNull()) << i;
    AnnotationViewItem* square = Item(QStringLiteral("SQ"));
    ASSERT_NE(square, nullptr);
    EXPECT_FALSE(square->GetCachedImage(0).isNull());
    square->ClearCachedImages();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(square->GetCachedImage(i).isNull()) << i;
}

}  // namespace DrawnShapesTest
