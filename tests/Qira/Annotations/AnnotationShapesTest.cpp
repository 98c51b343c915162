// The geometry behind the shape outlines: line endings, the rotation
// handle's steps and size, angles brought into [0, 360), the watermark
// placement rule and the group names.
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "Qira/Annotations/Icons/iconannotationviewitems.h"
#include "Qira/Annotations/Icons/texteditwidget.h"
#include "Qira/Annotations/Screen/screenannotationviewitem.h"
#include "Qira/Annotations/Shapes/drawnshapeitems.h"
#include "Qira/Annotations/Shapes/turnedshapeviewitems.h"
#include "Qira/Annotations/Shapes/lineendings.h"
#include "Qira/Annotations/Shapes/rotationhandle.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Annotations/watermarkcommands.h"
#include "Qira/Options/CommonUIOptions.h"
#include "QiraTestUtil.h"
#include "bast/Error.h"
#include "varn/io/RandomBytes.h"

namespace {

using namespace Corvane::Qira;
using namespace Corvane::Qira::Annotations;

bool Near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9; }

struct EndingCase {
    LINE_ENDING_STYLE style;
    QVector<QPointF> points;
    bool closed;
};

// The items and outlines offer their signals and slots under the
// signatures that connections by name use.
TEST(AnnotationItemMetaObjectTest, ItemsAndOutlinesDeclareTheirSignalsAndSlots)
{
    const struct {
        const QMetaObject* meta;
        bool signal;
        const char* signature;
    } cases[] = {
        {&StampAnnotationViewItem::staticMetaObject, true,
         "ChangeRotationRequestEmit(quint32,qreal,Corvane::Qira::StampAnnotationViewItem*)"},
        {&WatermarkAnnotationViewItem::staticMetaObject, true,
         "ChangeRotationRequestEmit(quint32,qreal,Corvane::Qira::WatermarkAnnotationViewItem*)"},
        {&StampAnnotationPrediction::staticMetaObject, true, "ChangeRotationRequestEmit(qreal)"},
        {&FileAttachmentAnnotationViewItem::staticMetaObject, false, "SetBorderRect(Qira::RectXUS)"},
        {&FileAttachmentAnnotationViewItem::staticMetaObject, false, "UpdateTotalRotation()"},
        {&CaretAnnotationViewItem::staticMetaObject, false, "SetBorderRect(Qira::RectXUS)"},
        {&CaretAnnotationViewItem::staticMetaObject, false, "UpdateTotalRotation()"},
        {&CircleAnnotationViewItem::staticMetaObject, false, "SetInnerRect(Qira::RectXUS)"},
        {&CircleAnnotationViewItem::staticMetaObject, false, "SetBorderRect(Qira::RectXUS)"},
        {&CircleAnnotationViewItem::staticMetaObject, false, "SetFillColor(QColor)"},
        {&CirclePredictionItem::staticMetaObject, false, "SetBoundingRect(QRectF)"},
        {&CirclePredictionItem::staticMetaObject, false, "SetBorderDashPattern(Qira::DashPattern)"},
        {&GeometricalShapeAnnotationPrediction::staticMetaObject, true, "AddAnnotation(QPointF)"},
        {&GeometricalShapeAnnotationPrediction::staticMetaObject, true, "AddAnnotation(QRectF)"},
        {&ScreenAnnotationViewItem::staticMetaObject, false, "SetBorderRect(Qira::RectXUS)"},
        {&ScreenAnnotationViewItem::staticMetaObject, false, "SetBorderStyle(Qira::BorderStyle)"},
        {&ScreenAnnotationViewItem::staticMetaObject, false, "PlayMedia(QString)"},
        {&MovieAnnotationViewItem::staticMetaObject, false, "SetBorderRect(Qira::RectXUS)"},
        {&SoundAnnotationViewItem::staticMetaObject, false, "UpdateTotalRotation()"},
        {&WatermarkAnnotationViewItem::staticMetaObject, true,
         "WatermarkItemMoved(quint32,Corvane::Qira::WatermarkAnnotationViewItem*,Corvane::Qira::OffsetXUS)"},
        {&WatermarkAnnotationViewItem::staticMetaObject, true,
         "WatermarkBoundingRectChanged(quint32,Corvane::Qira::WatermarkAnnotationViewItem*,Corvane::Qira::RectXUS)"},
        {&WatermarkAnnotationViewItem::staticMetaObject, false, "AdjustPredictionOnScale()"},
        {&WatermarkAnnotationViewItem::staticMetaObject, false, "EmitMoveOperation(QLineF)"},
        {&WatermarkAnnotationViewItem::staticMetaObject, false, "EmitResizeOperation(QRectF)"},
        {&WatermarkAnnotationViewItem::staticMetaObject, false, "OnPredictionFirstMoveDetected()"},
        {&WatermarkAnnotationViewItem::staticMetaObject, false, "OnPredictionReleaseDetected()"},
        {&WatermarkAnnotationViewItem::staticMetaObject, false, "OnDeleteAnnotationDetected(QGraphicsSceneMouseEvent*)"},
        {&WatermarkAnnotationViewItem::staticMetaObject, false, "OnChangeRotationRequest(qreal)"},
        {&WatermarkAnnotationPrediction::staticMetaObject, true, "ChangeRotationRequestEmit(qreal)"},
        {&WatermarkAnnotationPrediction::staticMetaObject, false, "ChangeRotationRequest()"},
        {&WatermarkAnnotationPrediction::staticMetaObject, false, "EmitAnnotationActivated()"},
        {&WatermarkAnnotationPrediction::staticMetaObject, false, "EmitAnnotationDeactivated()"},
        {&LineAnnotationViewItem::staticMetaObject, true,
         "LineCoordindatesChanged(int,Corvane::Qira::SegmentXUS,Corvane::Qira::RectXUS,Corvane::Qira::LineAnnotationViewItem*)"},
        {&LineAnnotationViewItem::staticMetaObject, false, "SetLineEnding(int,int)"},
        {&LineAnnotationViewItem::staticMetaObject, false, "SetLineEndings(int,int)"},
        {&LineAnnotationViewItem::staticMetaObject, false, "SetPenThickness(double)"},
        {&LineAnnotationViewItem::staticMetaObject, false,
         "SetCoordinates(Corvane::Qira::PointXUS,Corvane::Qira::PointXUS)"},
        {&LineAnnotationPrediction::staticMetaObject, false, "SetBoundingRect(QRectF)"},
        {&LineAnnotationPrediction::staticMetaObject, false, "SetLine(QLineF)"},
        {&PolygonAnnotationViewItem::staticMetaObject, false, "SetFillColor(QColor)"},
        {&PolygonAnnotationViewItem::staticMetaObject, false, "SetPenThickness(double)"},
        {&PolygonAnnotationPrediction::staticMetaObject, false, "SetBoundingRect(QRectF)"},
        {&PolygonAnnotationPrediction::staticMetaObject, false, "SetPolygon(QPolygonF)"},
        {&PolygonAnnotationPrediction::staticMetaObject, false, "SetBorderDashPattern(Qira::DashPattern)"},
        {&PolyLineAnnotationViewItem::staticMetaObject, true,
         "PolyLineCoordindatesChanged(Corvane::Qira::AnnotationViewItem*,QVector<Corvane::Qira::PointXUS>)"},
        {&PolyLineAnnotationViewItem::staticMetaObject, false, "SetPolyLinePoints(QVector<Corvane::Qira::PointXUS>)"},
        {&PolyLineAnnotationViewItem::staticMetaObject, false, "SetLineEnding(int,int)"},
        {&PolyLineAnnotationViewItem::staticMetaObject, false, "SetLineEndings(int,int)"},
        {&PolyLineAnnotationPrediction::staticMetaObject, false, "SetBorderDashPattern(Qira::DashPattern)"},
        {&PolyLineAnnotationPrediction::staticMetaObject, false, "SetLineEndingStyle(int,int)"},
        {&PolyLineAnnotationPrediction::staticMetaObject, false, "SetBorderLineWidth(double)"},
        {&CircleAnnotationViewItem::staticMetaObject, false, "SetInnerRect(Qira::RectXUS)"},
        {&FreeTextAnnotationViewItem::staticMetaObject, false, "UpdateFocus(QFocusEvent*)"},
        {&FreeTextAnnotationViewItem::staticMetaObject, false, "ProcessEditRectPositionChange(QRectF)"},
        {&FreeTextAnnotationViewItem::staticMetaObject, false, "SetCalloutLine(QVector<Corvane::Qira::PointXUS>)"},
        {&FreeTextAnnotationViewItem::staticMetaObject, false, "SetLineEnding(QPainterPath)"},
    };
    for (const auto& c : cases) {
        const int index = c.signal ? c.meta->indexOfSignal(c.signature) : c.meta->indexOfSlot(c.signature);
        EXPECT_GE(index, 0) << c.meta->className() << "::" << c.signature;
    }
    EXPECT_TRUE(FileAttachmentAnnotationPrediction::staticMetaObject.inherits(&AnnotationViewPrediciton::staticMetaObject));
    EXPECT_TRUE(MovieAnnotationPrediciton::staticMetaObject.inherits(&AnnotationViewPrediciton::staticMetaObject));
    EXPECT_TRUE(SoundAnnotationPrediciton::staticMetaObject.inherits(&AnnotationViewPrediciton::staticMetaObject));
}

TEST(LineEndingTest, EveryStyleGivesItsKeyPointsAndPath)
{
    // A line to the right from (10, 20), width 1 and size 9: L = 11.
    const QLineF line(QPointF(10, 20), QPointF(60, 20));
    const double h = 5.5, c30 = 11 * std::cos(M_PI / 6), s30 = 11 * std::sin(M_PI / 6);
    const double c20 = 11 * std::sin(M_PI / 9), s20 = 11 * std::cos(M_PI / 9);
    // QLineF's angles count counter-clockwise on the screen: +30 points up.
    const std::vector<EndingCase> cases = {
        {Annotations::Square, {{10 + h, 20 + h}, {10 + h, 20 - h}, {10 - h, 20 - h}, {10 - h, 20 + h}}, true},
        {Annotations::Circle, {{10, 20}, {7, 7}}, true},
        {Diamond, {{10, 20 + h}, {10 - h, 20}, {10, 20 - h}, {10 + h, 20}}, true},
        {OpenArrow, {{10 + c30, 20 - s30}, {10, 20}, {10 + c30, 20 + s30}}, false},
        {ClosedArrow, {{10 + c30, 20 - s30}, {10, 20}, {10 + c30, 20 + s30}}, true},
        {None, {}, false},
        {Butt, {{10, 20 + h}, {10, 20 - h}}, false},
        {ROpenArrow, {{10 - c30, 20 - s30}, {10, 20}, {10 - c30, 20 + s30}}, false},
        {RClosedArrow, {{10 - c30, 20 - s30}, {10, 20}, {10 - c30, 20 + s30}}, true},
        {Slash, {{10 + c20 / 2, 20 + s20 / 2}, {10 - c20 / 2, 20 - s20 / 2}}, false},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(int(c.style));
        const QVector<QPointF> points = GetLineEndingPoints(line, c.style, 1, 9);
        ASSERT_EQ(points.size(), c.points.size());
        // The slash's normal may point either way: compare as a set.
        for (int i = 0; i < points.size(); ++i) {
            const bool found = std::any_of(c.points.begin(), c.points.end(),
                                           [&](const QPointF& p) { return Near(p, points[i]); });
            EXPECT_TRUE(found) << points[i].x() << " " << points[i].y();
            if (c.style != Slash && c.style != Butt) {
                EXPECT_TRUE(Near(points[i], c.points[i]));
            }
        }
        const QPainterPath path = CreateLineEndingPath(line, c.style, 1, 9);
        EXPECT_EQ(path.isEmpty(), c.style == None);
        if (c.style == Annotations::Circle) {
            // The drawn circle's diameter is 2 * width + 5.
            EXPECT_NEAR(path.boundingRect().width(), 7, 1e-9);
            EXPECT_TRUE(Near(path.boundingRect().center(), QPointF(10, 20)));
        } else if (!path.isEmpty()) {
            const QPointF last = path.elementAt(path.elementCount() - 1);
            EXPECT_EQ(Near(last, path.elementAt(0)), c.closed);
        }
    }
}

TEST(LineEndingTest, EdgeCases)
{
    // A square keeps its axis-parallel sides on a line at 45 degrees.
    const QVector<QPointF> square = GetLineEndingPoints(QLineF(0, 0, 10, 10), Annotations::Square, 0, 9);
    ASSERT_EQ(square.size(), 4);
    EXPECT_TRUE(Near(square[0], QPointF(4.5, 4.5)));
    // A line without length collapses every shape but the circle.
    for (LINE_ENDING_STYLE style :
         {Annotations::Square, Diamond, OpenArrow, ClosedArrow, Butt, ROpenArrow, RClosedArrow, Slash})
        for (const QPointF& p : GetLineEndingPoints(QLineF(3, 4, 3, 4), style, 1, 9)) EXPECT_TRUE(Near(p, {3, 4}));
    EXPECT_TRUE(Near(GetLineEndingPoints(QLineF(3, 4, 3, 4), Annotations::Circle, 0, 9)[1], {5, 5}));
    for (int style : {5, 10, -1}) {
        EXPECT_TRUE(GetLineEndingPoints(QLineF(0, 0, 1, 0), LINE_ENDING_STYLE(style), 1, 9).isEmpty());
        EXPECT_TRUE(CreateLineEndingPath(QLineF(0, 0, 1, 0), LINE_ENDING_STYLE(style), 1, 9).isEmpty());
    }
    EXPECT_TRUE(GetPolyLineBoundingRect({QPointF(1, 1)}, None, None, 2).isNull());
    EXPECT_EQ(GetPolyLineBoundingRect({QPointF(0, 0), QPointF(10, 5)}, None, None, 2), QRectF(-2, -2, 14, 9));
    // A circle end adds its radii around the point.
    EXPECT_EQ(GetPolyLineBoundingRect({QPointF(0, 0), QPointF(10, 0)}, Annotations::Circle, None, 0),
              QRectF(-5, -5, 15, 10));
    const QPainterPath ellipse = CreateEllipsePath(QRectF(0, 0, 20, 10));
    EXPECT_EQ(ellipse.elementCount(), 1 + 4 * 3);
    EXPECT_NEAR(ellipse.boundingRect().width(), 20, 1e-9);
}

// The free-text outline draws its callout's ending from the ending's key
// points: a circle of the radius they give (2 widths and 5), around the
// callout's start point; a callout of one or four points draws nothing.
class FreeTextOutlineTest : public Tavro::Test::QiraTest {};

TEST_F(FreeTextOutlineTest, TheCalloutEndingIsDrawnAtItsKeyPoints)
{
    // Pixels painted in the band of rows [y0, y1] around x = 50.
    const auto painted = [](const QVector<QPointF>& callout, int style, int y0, int y1) {
        FreeTextAnnotationViewItemPrediction outline(nullptr);
        outline.SetShape(QRectF(80, 40, 30, 20), callout, style, 2);
        QImage image(120, 120, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        outline.paint(&painter, nullptr, nullptr);
        painter.end();
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 44; x <= 56; ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
        return n;
    };
    const QVector<QPointF> callout = {QPointF(50, 50), QPointF(80, 50)};
    // Width 2: radius 9, so the circle's top lies at row 41, clear of the
    // rows a circle of half that radius would reach.
    EXPECT_GT(painted(callout, Annotations::Circle, 39, 42), 0);
    EXPECT_GT(painted(callout, Annotations::Circle, 58, 61), 0);
    // A square of side 2 * 2 + 9 = 13 around the start point.
    EXPECT_GT(painted(callout, Annotations::Square, 42, 45), 0);
    EXPECT_EQ(painted(callout, Annotations::None, 39, 45), 0);
    for (const QVector<QPointF>& odd :
         {QVector<QPointF>{QPointF(50, 50)},
          QVector<QPointF>{QPointF(50, 50), QPointF(60, 50), QPointF(70, 50), QPointF(80, 50)}})
        EXPECT_EQ(painted(odd, Annotations::Circle, 39, 61), 0);
}

// The outline is dashed whatever the border: it takes the border's dashes
// where a pen can draw them, and a border without usable dashes (a solid
// one, a length not positive, not finite) keeps the outline's own dashes.
TEST_F(FreeTextOutlineTest, TheTextBoxIsAlwaysDashedInTheBordersDashesWhereUsable)
{
    // The top edge of the box, painted for a border of these dashes.
    const auto edge = [](const QVector<qreal>& dashes) {
        FreeTextAnnotationViewItemPrediction outline(nullptr);
        DashPattern pattern;
        pattern.dashArray = dashes;
        outline.SetShape(QRectF(20, 40, 80, 20), {}, Annotations::None, 1, pattern);
        QImage image(120, 120, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        outline.paint(&painter, nullptr, nullptr);
        painter.end();
        QVector<bool> painted;
        for (int x = 25; x <= 95; ++x) painted.append(image.pixel(x, 40) != qRgb(255, 255, 255));
        return painted;
    };
    const QVector<bool> plain = edge({});
    EXPECT_GT(plain.count(false), 10);
    EXPECT_GT(plain.count(true), 10);
    const struct {
        QVector<qreal> dashes;
        bool own;  // drawn in the border's dashes, not the plain ones
    } cases[] = {
        {{0, 2}, false},
        {{3, -1}, false},
        {{std::numeric_limits<qreal>::infinity()}, false},
        {{3, 3}, true},
        {{2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dashes.size() << (c.own ? " own" : " plain"));
        const QVector<bool> painted = edge(c.dashes);
        EXPECT_GT(painted.count(false), 10);
        EXPECT_EQ(painted != plain, c.own);
    }
}

struct StepCase {
    QPointF move;
    AnnotationRotationPredictionToolItem::RotationChangeValue step;
};

class RotationHandleTest : public Tavro::Test::QiraTest {};

TEST_F(RotationHandleTest, EveryMoveTurnsOneStepTheWayItGoesAndTheHandleKeepsItsSize)
{
    App();
    using R = AnnotationRotationPredictionToolItem;
    const std::vector<StepCase> cases = {
        {{3, -0.5}, R::Increase}, {{3, -2}, R::NoChange},  {{0, 0}, R::Increase},    {{-0.5, -0.5}, R::Decrease},
        {{0, 4}, R::Increase},    {{-4, 0}, R::Decrease},  {{0.5, -3}, R::Decrease}, {{-2, 3}, R::NoChange},
        {{-0.5, 3}, R::Increase}, {{-3, 0.5}, R::Decrease}, {{5, 5}, R::Increase},
    };
    for (const StepCase& c : cases) EXPECT_EQ(R::StepOf(c.move), c.step) << c.move.x() << " " << c.move.y();

    SetUIScaleFactor(1);
    R handle(nullptr, nullptr);
    EXPECT_EQ(handle.boundingRect(), QRectF(0, 0, 8, 24));
    // Only the knob is hit, not the stem.
    EXPECT_TRUE(handle.shape().contains(QPointF(4, 4)));
    EXPECT_FALSE(handle.shape().contains(QPointF(4, 16)));
    handle.SetScale(2.0);
    EXPECT_EQ(handle.boundingRect(), QRectF(0, 0, 4, 12));
    // A scale that is no zoom is not taken.
    handle.SetScale(0);
    handle.SetScale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(handle.GetScale(), 2.0);
}

TEST(TurnedAnnotationTest, AnglesComeIntoZeroTo360AtOnceAndNonFiniteOnesAreRefused)
{
    const std::vector<std::pair<double, double>> cases = {
        {-30, 330}, {725, 5}, {360, 0}, {720, 0}, {359.5, 359.5}, {-720, 0}, {0, 0}, {-1e-20, 0}};
    for (const auto& [in, out] : cases) EXPECT_DOUBLE_EQ(TurnedAnnotation::ReduceAngle(in, "f"), out) << in;
    // No loop of 360 steps: a huge angle is reduced in one step.
    const double huge = TurnedAnnotation::ReduceAngle(1e300, "f");
    EXPECT_GE(huge, 0);
    EXPECT_LT(huge, 360);
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(TurnedAnnotation::ReduceAngle(bad, "f"), Corvane::Bast::Errors);
}

TEST(WatermarkPlacementTest, TheTurnedBoxTouchesTheMarginAtItsAnchorAndIsCentredOtherwise)
{
    const double a = -M_PI / 4;
    const QPointF corner = WatermarkPlacement::GetWatermarkPosition(0, QSize(600, 800), 10, a, QSize(100, 20));
    EXPECT_NEAR(corner.x(), 10, 1e-2);
    EXPECT_NEAR(corner.y(), 80.71, 1e-2);
    const QPointF middle = WatermarkPlacement::GetWatermarkPosition(4, QSize(600, 800), 10, a, QSize(100, 20));
    EXPECT_NEAR(middle.x(), 257.57, 1e-2);
    EXPECT_NEAR(middle.y(), 428.28, 1e-2);
    // Unturned at the bottom right: the box ends at the margin.
    EXPECT_EQ(WatermarkPlacement::GetWatermarkPosition(8, QSize(600, 800), 10, 0, QSize(100, 20)), QPointF(490, 770));
    EXPECT_EQ(WatermarkPlacement::GetWatermarkPosition(9, QSize(600, 800), 10, 0, QSize(100, 20)), QPointF(0, 0));
}

void CountingSource(std::uint8_t* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) out[i] = std::uint8_t(0xf0 + i);
}

TEST(WatermarkGroupNameTest, AGroupNameIsAVersion4UuidInItsTextForm)
{
    const auto old = Corvane::Varn::IO::SetRandomSource(CountingSource);
    const QString name = NewAnnotationGroupName();
    Corvane::Varn::IO::SetRandomSource(old);
    EXPECT_EQ(name, QStringLiteral("f0f1f2f3-f4f5-46f7-b8f9-fafbfcfdfeff"));
    const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(NewAnnotationGroupName()).hasMatch());
}

// A text watermark is measured in a font that the face's name makes bold
// and italic; every line counts, an empty one too.
class WatermarkTextMeasureTest : public Tavro::Test::QiraTest {};

TEST_F(WatermarkTextMeasureTest, TheFacesNameStylesTheFontAndEveryLineCounts)
{
    App();
    Tavro::Test::UseLargeTestScreen();
    const struct {
        const char* face;
        int weight;
        bool italic;
    } faces[] = {
        {"DejaVuSans-BoldItalic", 75, true},
        {"DejaVuSans-Bold", 75, false},
        {"DejaVuSans-Oblique", 50, false},
        {"Liberation Serif Italic", 50, true},
        {"DejaVuSans", 50, false},
    };
    for (const auto& f : faces) {
        const QFont font = AddTextWatermarkAnnotationCommand::MeasuringFont(QString::fromLatin1(f.face), 40);
        EXPECT_EQ(font.weight(), f.weight) << f.face;
        EXPECT_EQ(font.italic(), f.italic) << f.face;
        EXPECT_EQ(font.pointSizeF(), 40) << f.face;
    }
    const QString face = QStringLiteral("DejaVuSans");
    const QSizeF one = AddTextWatermarkAnnotationCommand::MeasureText(QStringLiteral("DRAFT"), face, 40);
    ASSERT_GT(one.height(), 0);
    const QSizeF trailing = AddTextWatermarkAnnotationCommand::MeasureText(QStringLiteral("DRAFT\n"), face, 40);
    EXPECT_DOUBLE_EQ(trailing.width(), one.width());
    EXPECT_DOUBLE_EQ(trailing.height(), 2 * one.height());
    const QSizeF wider = AddTextWatermarkAnnotationCommand::MeasureText(QStringLiteral("D\nDRAFT\n\n"), face, 40);
    EXPECT_DOUBLE_EQ(wider.width(), one.width());
    EXPECT_DOUBLE_EQ(wider.height(), 4 * one.height());
}

}  // namespace

namespace {

using namespace Corvane::Qira;

// The band around a callout, for hit tests: each segment lengthened by 5 at
// both ends, 3 to each side, the sides meeting where their offset lines
// cross at a knee.
TEST(FreeTextCalloutTest, TheBandFollowsTheCalloutAndItsKnee)
{
    const struct {
        QVector<QPointF> callout;
        QVector<QPointF> inside, outside;
    } cases[] = {
        {{QPointF(0, 0), QPointF(10, 0)},
         {QPointF(-4.9, 2.9), QPointF(14.9, -2.9), QPointF(5, 0)},
         {QPointF(-5.1, 0), QPointF(15.1, 0), QPointF(5, 3.1), QPointF(5, -3.1)}},
        // A knee: the outer corner reaches (13, -3), the inner one (7, 3).
        {{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)},
         {QPointF(12.9, -2.9), QPointF(10, 14.9), QPointF(-4.9, 0), QPointF(8, 2)},
         {QPointF(5, 5), QPointF(13.1, 5), QPointF(10, 15.1), QPointF(14, -4)}},
        // Three points in one line: one straight band.
        {{QPointF(0, 0), QPointF(5, 0), QPointF(10, 0)},
         {QPointF(5, 2.9), QPointF(5, -2.9), QPointF(14.9, 0)},
         {QPointF(5, 3.1), QPointF(15.1, 0)}},
        // A repeated point counts once.
        {{QPointF(0, 0), QPointF(0, 0), QPointF(0, 10)}, {QPointF(2.9, 5), QPointF(0, 14.9)}, {QPointF(3.1, 5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.callout.size() << " points ending at " << c.callout.back().x() << ","
                                        << c.callout.back().y());
        const QPainterPath band = FreeTextAnnotationViewItem::CalloutBand(c.callout);
        for (const QPointF& p : c.inside) EXPECT_TRUE(band.contains(p)) << p.x() << "," << p.y();
        for (const QPointF& p : c.outside) EXPECT_FALSE(band.contains(p)) << p.x() << "," << p.y();
    }
    EXPECT_TRUE(FreeTextAnnotationViewItem::CalloutBand({QPointF(1, 1)}).isEmpty());
    EXPECT_TRUE(FreeTextAnnotationViewItem::CalloutBand({QPointF(1, 1), QPointF(1, 1)}).isEmpty());
}

// A three-point callout's end goes to the middle of the side of the edit
// area that the line from its knee to the area's centre crosses (top, right,
// bottom, left in that order); no side crossed keeps the side before.
TEST(FreeTextCalloutTest, TheEndPointMovesToTheSideTheKneeFaces)
{
    const QRectF box(0, 0, 100, 50);  // Qt: top 0, bottom 50
    const struct {
        QVector<QPointF> callout;
        int sideBefore;
        int side;
        QPointF end;
    } cases[] = {
        {{QPointF(50, -80), QPointF(50, -40), QPointF(0, 0)}, 0, 3, QPointF(50, 0)},
        {{QPointF(300, 25), QPointF(200, 25), QPointF(0, 0)}, 0, 10, QPointF(100, 25)},
        {{QPointF(50, 200), QPointF(50, 120), QPointF(0, 0)}, 3, 12, QPointF(50, 50)},
        {{QPointF(-100, 25), QPointF(-80, 25), QPointF(0, 0)}, 0, 5, QPointF(0, 25)},
        // Diagonally above and right: the top is tested first and is crossed.
        {{QPointF(300, -200), QPointF(200, -100), QPointF(0, 0)}, 0, 3, QPointF(50, 0)},
        // The knee inside the box crosses no side: the stored side is used,
        // and an unknown one leaves the end where it is.
        {{QPointF(-10, -10), QPointF(50, 25), QPointF(7, 7)}, 10, 10, QPointF(100, 25)},
        {{QPointF(-10, -10), QPointF(50, 25), QPointF(7, 7)}, 0, 0, QPointF(7, 7)},
        // Not three points: nothing changes.
        {{QPointF(50, -80), QPointF(50, -40)}, 12, 12, QPointF(50, -40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "knee " << c.callout[1].x() << "," << c.callout[1].y());
        QVector<QPointF> callout = c.callout;
        EXPECT_EQ(FreeTextAnnotationViewItem::AttachCalloutEnd(callout, box, c.sideBefore), c.side);
        EXPECT_TRUE(Near(callout.back(), c.end)) << callout.back().x() << "," << callout.back().y();
        EXPECT_TRUE(Near(callout[0], c.callout[0]));
    }
}

// The in-place text field tells of a press before it handles it, and of a
// lost focus as FocusOut with the event and then LostInputFocus.
class FreeTextEditFieldTest : public Tavro::Test::QiraTest {};

TEST_F(FreeTextEditFieldTest, APressAndALostFocusAreTold)
{
    App();
    TextEditWidget field;
    field.setPlainText(QStringLiteral("boxed text"));
    QStringList told;
    QFocusEvent* focusEvent = nullptr;
    QObject::connect(&field, &TextEditWidget::Clicked, [&] { told << QStringLiteral("clicked"); });
    QObject::connect(&field, &TextEditWidget::FocusOut, [&](QFocusEvent* e) {
        told << QStringLiteral("focus out");
        focusEvent = e;
    });
    QObject::connect(&field, &TextEditWidget::LostInputFocus, [&] { told << QStringLiteral("lost"); });

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field.viewport(), &press);
    EXPECT_EQ(told, QStringList{QStringLiteral("clicked")});

    told.clear();
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&field, &out);
    EXPECT_EQ(told, (QStringList{QStringLiteral("focus out"), QStringLiteral("lost")}));
    EXPECT_EQ(focusEvent, &out);
    EXPECT_EQ(field.toPlainText(), QStringLiteral("boxed text"));
}

}  // namespace
