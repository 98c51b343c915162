/*
 * Lays out square, circle, line, polygon, polyline and ink annotations on a page, with the outline
 * shown during a drag and the area that takes the pointer. AlignOutline reads the annotation into
 * the item's fields, passes them to the outline through AlignFrame and builds hitPath from them,
 * in that order. The setters change the item's own copy and rebuild what depends on it, while
 * resizes and new polygon vertices go out as signals. Virtual calls made in a base constructor
 * reach only that base's versions, so the line, polygon, polyline and ink constructors align once
 * more.
 */
#include "Qira/Annotations/Shapes/drawnshapeitems.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

#include "Qira/Annotations/Shapes/lineendings.h"
#include "Qira/Annotations/Shapes/shapeannotations.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"

namespace Corvane::Qira {

namespace {

// The outline a drawn shape shows while it is dragged: one interface pixel of
// blue at any zoom.
QPen OutlinePen()
{
    QPen pen(QColor(Qt::blue), UIScaledF(1));
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// The endings at both ends of a segment, as the library draws them: they
// span 7 widths, 2 widths and a size of 5 (width in item units).
QPainterPath SegmentEndingsPath(const QLineF& segment, int firstStyle, int secondStyle, double width)
{
    QPainterPath path;
    // Written as a negated comparison so that a NaN length is refused as well as zero. Such a
    // segment has no direction for an ending to follow.
    if (!(segment.length() > 0)) return path;
    const double size = 5 * width;
    path.addPath(Annotations::CreateLineEndingPath(segment, static_cast<Annotations::LINE_ENDING_STYLE>(firstStyle),
                                                   width, size));
    // The segment is reversed because an ending is built at the start of the line it is given.
    path.addPath(Annotations::CreateLineEndingPath(QLineF(segment.p2(), segment.p1()),
                                                   static_cast<Annotations::LINE_ENDING_STYLE>(secondStyle), width,
                                                   size));
    return path;
}

// Maps a style outside 0 to 9 to None, so that the casts to LINE_ENDING_STYLE do not carry a stray
// number from the annotation.
int EndingStyle(int style)
{
    return style >= 0 && style <= 9 ? style : int(Annotations::None);
}

}  // namespace

// Sets the pen's dashes from an annotation's pattern. Qt expects an even number of entries, dash
// and gap in turn, so an odd array is repeated once: 3 1 2 becomes 3 1 2 3 1 2, which keeps the
// alternation right. A pattern that is not usable gives a solid line.
void ApplyDashPattern(QPen& pen, const DashPattern& dashPattern)
{
    QVector<qreal> pattern = dashPattern.dashArray;
    if (pattern.size() % 2 != 0) pattern += dashPattern.dashArray;
    // The limit of 64 applies after the doubling: 33 entries become 66 and are refused. One zero,
    // negative or non-finite entry refuses the whole array.
    const bool usable = !pattern.isEmpty() && pattern.size() <= 64 &&
                        std::all_of(pattern.begin(), pattern.end(), [](qreal v) { return std::isfinite(v) && v > 0; });
    if (usable) {
        pen.setDashPattern(pattern);
        pen.setDashOffset(std::isfinite(dashPattern.phase) ? dashPattern.phase : 0);
    } else {
        // The setters call this again on a pen that may already be dashed, so the solid style has
        // to be set explicitly to replace the earlier pattern.
        pen.setStyle(Qt::SolidLine);
    }
}

// ---------------------------------------------------------------- common

DrawnShapeAnnotationViewItem::DrawnShapeAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                           QGraphicsItem* parent)
    : GeometricalShapeAnnotationViewItem(std::move(annotation_), pageItem_, parent, NoOutline{})
{
}

// Completes the construction begun with NoOutline. The derived constructor calls it after its own
// fields are set, because AlignOutline already uses them. At that time the virtual calls stop at
// the class whose constructor is running. A null outline is replaced by a plain one, and the
// outline starts hidden.
void DrawnShapeAnnotationViewItem::Finish(GeometricalShapeAnnotationPrediction* outline)
{
    AdoptOutline(outline != nullptr ? outline : new GeometricalShapeAnnotationPrediction(pageItem, parentItem()));
    AlignOutline();
    Outline()->ShowPrediction(false);
}

// Gives half the width of the pointer band in item units. Half the stroke grows with the page, but
// the extra 4 interface pixels are divided by the zoom to stay the same on screen. With 2 pixels
// per point, an interface scale of 1 and a zoom of 2, a stroke of 3 points gives 3 + 2 = 5.
double DrawnShapeAnnotationViewItem::HitHalfWidth(double width) const
{
    const double zoom = pageItem != nullptr && pageItem->scale() > 0 ? pageItem->scale() : 1.0;
    const double stroke = std::isfinite(width) && width > 0 ? width * BasicPageItem::PixelsPerPoint() : 0.0;
    return stroke / 2 + UIScaledF(4) / zoom;
}

// Widens a path by half on both sides. The stroker's result can overlap itself at corners and
// crossings; the winding rule counts such overlaps as inside, where the odd-even rule would leave
// holes in the pointer area.
QPainterPath DrawnShapeAnnotationViewItem::Band(const QPainterPath& path, double half)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2 * half);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath band = stroker.createStroke(path);
    band.setFillRule(Qt::WindingFill);
    return band;
}

void DrawnShapeAnnotationViewItem::ReadGeometry()
{
    strokeWidth = annotation ? annotation->GetBorderLineWidth() : 0;
    if (!std::isfinite(strokeWidth) || strokeWidth < 0) strokeWidth = 0;
}

void DrawnShapeAnnotationViewItem::AlignFrame()
{
    // The call is qualified on purpose: this class's own AlignOutline calls AlignFrame, so an
    // unqualified call would recurse without end.
    GeometricalShapeAnnotationViewItem::AlignOutline();
}

void DrawnShapeAnnotationViewItem::AlignOutline()
{
    // Reading the annotation can throw. The frame and the hit path are then laid out from the
    // fields as far as they were set.
    try {
        ReadGeometry();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::DrawnShapeAnnotationViewItem::AlignOutline")
    AlignFrame();
    // Comes before hitPath is replaced, because the item's bounds depend on that path and the
    // scene must hear of a change of bounds while the old ones still hold.
    prepareGeometryChange();
    hitPath = BuildHitPath();
    update();
}

void DrawnShapeAnnotationViewItem::AdjustPredictionOnScale()
{
    // The band keeps its screen width; the outline's handles follow too.
    if (prediction != nullptr) AlignFrame();
    // The annotation is not read again here. Only the zoom has changed, and it enters hitPath
    // through HitHalfWidth.
    prepareGeometryChange();
    hitPath = BuildHitPath();
}

// ---------------------------------------------------------------- squares and circles

InnerRectShapeViewItem::InnerRectShapeViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                               QGraphicsItem* parent, bool ellipse_,
                                               GeometricalShapeAnnotationPrediction* outline)
    : DrawnShapeAnnotationViewItem(annotation_, pageItem_, parent),
      typed(std::dynamic_pointer_cast<InnerRectAnnotation>(annotation_)), ellipse(ellipse_)
{
    // typed and ellipse are already set by the initialiser list; Finish needs both, to read the
    // geometry and to choose between ellipse and rectangle in the hit path.
    Finish(outline);
}

CirclePredictionItem::CirclePredictionItem(AnnotationPtr annotation_, BasicPageItem* pageItem_, QGraphicsItem* parent)
    : GeometricalShapeAnnotationPrediction(pageItem_, parent), annotation(std::move(annotation_))
{
    try {
        if (annotation) dashPattern = annotation->GetBorderDashPattern();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::CirclePredictionItem::CirclePredictionItem")
}

// Takes the new size itself, whereas Resize of the circle item takes the change in size.
void CirclePredictionItem::Resize(double width, double height)
{
    prepareGeometryChange();
    rect.setSize(QSizeF(width, height));
}

void CirclePredictionItem::SetBoundingRect(QRectF r)
{
    GeometricalShapeAnnotationPrediction::SetBoundingRect(r);
}

void CirclePredictionItem::SetBorderDashPattern(Qira::DashPattern pattern)
{
    dashPattern = std::move(pattern);
}

void CirclePredictionItem::PaintShape(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    // Keeps the drawing within the bounds given to the scene, since pixels outside them might not
    // be repainted. The restore at the end takes the clip away again.
    painter->setClipRect(boundingRect());
    QPen pen(Qt::blue, UIScaled(1));
    ApplyDashPattern(pen, dashPattern);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The ellipse stays half a handle inside rect on each side: with handles of 8, a rect of 100
    // by 50 gives an ellipse of 92 by 42.
    const double h = HandleSize() / 2;
    painter->drawEllipse(rect.adjusted(h, h, -h, -h));
    painter->restore();
}

CircleAnnotationViewItem::CircleAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                   QGraphicsItem* parent)
    : InnerRectShapeViewItem(annotation_, pageItem_, parent, true,
                             new CirclePredictionItem(annotation_, pageItem_, parent))
{
}

SquareAnnotationPrediction::SquareAnnotationPrediction(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                       QGraphicsItem* parent)
    : GeometricalShapeAnnotationPrediction(pageItem_, parent), annotation(std::move(annotation_))
{
    try {
        if (annotation) dashPattern = annotation->GetBorderDashPattern();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::SquareAnnotationPrediction::SquareAnnotationPrediction")
}

void SquareAnnotationPrediction::Resize(double, double)
{
    prepareGeometryChange();
}

void SquareAnnotationPrediction::SetBorderDashPattern(Qira::DashPattern pattern)
{
    dashPattern = std::move(pattern);
}

void SquareAnnotationPrediction::PaintShape(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

SquareAnnotationViewItem::SquareAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                   QGraphicsItem* parent)
    : InnerRectShapeViewItem(annotation_, pageItem_, parent, false,
                             new SquareAnnotationPrediction(annotation_, pageItem_, parent))
{
}

// dw and dh are changes in size, but the base class takes the new size. Both rectangles grow by
// the same amount, so the space between them stays: with rect 100 wide, innerRect 90 and dw 10,
// they become 110 and 100.
void SquareAnnotationViewItem::Resize(double dw, double dh)
{
    prepareGeometryChange();
    innerRect.setSize(innerRect.size() + QSizeF(dw, dh));
    InnerRectShapeViewItem::Resize(rect.width() + dw, rect.height() + dh);
}

void SquareAnnotationViewItem::SetBorderRect(Qira::RectXUS rectInUserSpace)
{
    InnerRectShapeViewItem::SetBorderRect(rectInUserSpace);
}

void CircleAnnotationViewItem::Resize(double dw, double dh)
{
    // The inner rectangle takes the same change as rect, which keeps the space between the two, as
    // for the square.
    innerRect.setSize(innerRect.size() + QSizeF(dw, dh));
    InnerRectShapeViewItem::Resize(rect.width() + dw, rect.height() + dh);
}

void CircleAnnotationViewItem::SetBorderRect(Qira::RectXUS rectInUserSpace)
{
    InnerRectShapeViewItem::SetBorderRect(rectInUserSpace);
}

void InnerRectShapeViewItem::ReadGeometry()
{
    DrawnShapeAnnotationViewItem::ReadGeometry();
    // Starting from the whole rect gives the border a usable frame on the paths below that find no
    // inner rectangle.
    innerRect = rect;
    if (!typed) return;
    fillColor = typed->GetInteriorColor();
    const RectXUS inner = typed->GetInnerRect();
    // An RD that does not fit gives no inner rectangle: the border is then
    // drawn on Rect.
    if (inner.Width() > 0 || inner.Height() > 0) innerRect = MapRectToItem(inner);
}

// Frames innerRect rather than rect, so the user drags the visible border and not the space around
// it. The outline must also stand at the item's position, because innerRect is in item
// coordinates.
void InnerRectShapeViewItem::AlignFrame()
{
    if (prediction == nullptr) return;
    prediction->SetBoundingRect(innerRect);
    prediction->setPos(pos());
}

// Builds the pointer area in one of two ways: with a visible fill the whole shape takes the
// pointer, grown by the band's half width; without one, only a band along the border does, and a
// click in the middle falls through.
QPainterPath InnerRectShapeViewItem::BuildHitPath() const
{
    const double half = HitHalfWidth(strokeWidth);
    // The border is drawn inside innerRect, so its centre line lies half a stroke further in: a
    // width of 2 points at 2 pixels per point gives an inset of 2.
    const double inset = strokeWidth * BasicPageItem::PixelsPerPoint() / 2;
    QRectF centre = innerRect.adjusted(inset, inset, -inset, -inset);
    // A stroke thicker than the rectangle turns it inside out: a width of 3 with an inset of 2
    // leaves -1. It is then reduced to its centre point.
    if (centre.width() < 0 || centre.height() < 0) centre = QRectF(innerRect.center(), QSizeF(0, 0));
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (fillColor.isValid() && fillColor.alpha() > 0) {
        const QRectF grown = centre.adjusted(-half, -half, half, half);
        if (ellipse)
            path.addEllipse(grown);
        else
            path.addRect(grown);
        return path;
    }
    QPainterPath border;
    if (ellipse)
        border.addEllipse(centre);
    else
        border.addRect(centre);
    return Band(border, half);
}

// Asks for a new Rect after the user has resized the frame; the item's own rectangles are not
// changed here.
void InnerRectShapeViewItem::EmitResizeOperation(QRectF frame)
{
    if (pageItem == nullptr || !typed) return;
    // The frame is the new inner rectangle; Rect keeps RD around it.
    double left = 0, top = 0, right = 0, bottom = 0;
    typed->GetInnerIndents(left, top, right, bottom);
    const double ppp = BasicPageItem::PixelsPerPoint();
    // The indents are in points and the frame in pixels. With 2 pixels per point, a frame from 20
    // to 100 with a left indent of 3 and a right one of 1 gives an outer rectangle from 14 to 102.
    const QRectF outer = frame.adjusted(-left * ppp, -top * ppp, right * ppp, bottom * ppp);
    emit BoundingRectChanged(pageItem->GetPageNo(), this, BasicPageItem::PixelsToPointsRect(outer));
}

void InnerRectShapeViewItem::SetFillColor(QColor color)
{
    GeometricalShapeAnnotationViewItem::SetFillColor(color);
    prepareGeometryChange();
    // The fill decides whether the interior takes the pointer, so a colour that appears, vanishes
    // or turns fully transparent changes the path.
    hitPath = BuildHitPath();
}

void InnerRectShapeViewItem::SetPenThickness(double width)
{
    GeometricalShapeAnnotationViewItem::SetPenThickness(width);
    // Zero is a valid width for rectangles and ellipses: the band then consists of the pointer
    // margin alone. The shapes drawn through points fall back to 1 instead.
    strokeWidth = std::isfinite(width) && width > 0 ? width : 0;
    prepareGeometryChange();
    hitPath = BuildHitPath();
}

void InnerRectShapeViewItem::SetInnerRect(Qira::RectXUS innerRectInUserSpace)
{
    prepareGeometryChange();
    innerRect = MapRectToItem(innerRectInUserSpace);
    // The outline follows innerRect and must be aligned after it is set; rect keeps its value
    // here.
    AlignFrame();
    hitPath = BuildHitPath();
    update();
}

// ---------------------------------------------------------------- the kinds drawn through points

PointsShapeViewItem::PointsShapeViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_, QGraphicsItem* parent,
                                         bool closed_, bool filled_, GeometricalShapeAnnotationPrediction* outline)
    : DrawnShapeAnnotationViewItem(annotation_, pageItem_, parent),
      typed(std::dynamic_pointer_cast<PointsShapeAnnotation>(annotation_)), closed(closed_), filled(filled_)
{
    Finish(outline);
}

// Counts the points the item kept, which can be fewer than the annotation stores, because
// AppendStrokes leaves some out.
int PointsShapeViewItem::GetPointCount() const
{
    int n = 0;
    for (const auto& stroke : strokes) n += int(stroke.size());
    return n;
}

// Adds to the strokes already held, so callers clear them first when they want to replace them.
void PointsShapeViewItem::AppendStrokes(const QVector<LineXUS>& lines)
{
    // Points far outside any page (or not numbers) are left out.
    strokes.reserve(lines.size());
    for (const LineXUS& line : lines) {
        QVector<QPointF> stroke;
        stroke.reserve(line.size());
        for (const PointXUS& p : line) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > kMaxReach || std::abs(p.y) > kMaxReach)
                continue;
            stroke.append(MapPointToItem(p));
        }
        // A stroke that lost all its points is dropped. BuildHitPath reads the first point of each
        // stroke without a test and relies on this.
        if (!stroke.isEmpty()) strokes.append(std::move(stroke));
    }
}

void PointsShapeViewItem::ReadGeometry()
{
    DrawnShapeAnnotationViewItem::ReadGeometry();
    // What the library draws for a width of 0.
    if (strokeWidth == 0) strokeWidth = 1;
    // Cleared before the test of typed, so that an annotation of another kind leaves no old
    // strokes behind.
    strokes.clear();
    if (!typed) return;
    typed->GetLineEnding(firstEnding, secondEnding);
    AppendStrokes(typed->GetStrokes());
}

QPainterPath PointsShapeViewItem::EndingsPath(const QVector<QPointF>& stroke, double width) const
{
    // A closed shape has no free ends for an ending to sit on.
    if (closed) return QPainterPath();
    return EndingsPath(stroke, firstEnding, secondEnding, width);
}

QPainterPath PointsShapeViewItem::EndingsPath(const QVector<QPointF>& stroke, int firstStyle, int secondStyle,
                                              double width)
{
    QPainterPath path;
    // One point gives no direction, and the lines below need two vertices.
    if (stroke.size() < 2) return path;
    // The library's endings span 7 widths: 2 widths and a size of 5. Each
    // points away from the line: from the first vertex to the second, from
    // the last to the one before it.
    const double size = 5 * width;
    const QLineF first(stroke[0], stroke[1]), last(stroke.last(), stroke[stroke.size() - 2]);
    // Each end is tested on its own: if the first two vertices coincide, that ending is left out
    // and the one at the other end is still added. EndingStyle is applied here because the styles
    // read from the annotation are stored as they come.
    if (first.length() > 0)
        path.addPath(Annotations::CreateLineEndingPath(
            first, static_cast<Annotations::LINE_ENDING_STYLE>(EndingStyle(firstStyle)), width, size));
    if (last.length() > 0)
        path.addPath(Annotations::CreateLineEndingPath(
            last, static_cast<Annotations::LINE_ENDING_STYLE>(EndingStyle(secondStyle)), width, size));
    return path;
}

// Collects the strokes and their endings into one centre path and widens it to a band. A filled
// shape adds its interior, and strokes without length are added last as small squares.
QPainterPath PointsShapeViewItem::BuildHitPath() const
{
    const double half = HitHalfWidth(strokeWidth);
    const double width = strokeWidth * BasicPageItem::PixelsPerPoint();
    QPainterPath centre;
    QVector<QPointF> dots;
    for (const auto& stroke : strokes) {
        // Several equal points count as one point too. Such a stroke has no length to widen, so it
        // is set aside in dots.
        const bool point = std::all_of(stroke.begin(), stroke.end(), [&](const QPointF& p) { return p == stroke[0]; });
        if (point) {
            dots.append(stroke[0]);
            continue;
        }
        centre.moveTo(stroke[0]);
        for (int i = 1; i < stroke.size(); ++i) centre.lineTo(stroke[i]);
        if (closed) centre.closeSubpath();
        if (firstEnding != 5 || secondEnding != 5) centre.addPath(EndingsPath(stroke, width));
    }
    QPainterPath path = centre.isEmpty() ? QPainterPath() : Band(centre, half);
    path.setFillRule(Qt::WindingFill);
    if (filled && !centre.isEmpty()) {
        QPainterPath area;
        // Fewer than three vertices enclose no area; such a stroke is still covered by its band.
        for (const auto& stroke : strokes)
            if (stroke.size() >= 3) area.addPolygon(QPolygonF(stroke)), area.closeSubpath();
        // The two are united rather than appended, because band and polygon can run in opposite
        // directions, and under the winding rule +1 and -1 would cancel to a hole.
        if (!area.isEmpty()) path = path.united(area);
    }
    // A stroke of one point (a zero-length line) still takes the pointer.
    for (const QPointF& p : dots) path.addRect(QRectF(p.x() - half, p.y() - half, 2 * half, 2 * half));
    return path;
}

void PointsShapeViewItem::SetPenThickness(double width)
{
    GeometricalShapeAnnotationViewItem::SetPenThickness(width);
    // The fallback is 1, as in ReadGeometry, so that a width of 0 gives the same pointer band
    // whether it is read or set.
    strokeWidth = std::isfinite(width) && width > 0 ? width : 1;
    prepareGeometryChange();
    hitPath = BuildHitPath();
}

// ---------------------------------------------------------------- outlines

PointsShapePrediction::PointsShapePrediction(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                             QGraphicsItem* parent, const char* fn)
    : GeometricalShapeAnnotationPrediction(pageItem_, parent), annotation(std::move(annotation_))
{
    // The plain pen comes first, so the outline can be drawn even if reading the dash pattern
    // fails.
    pen = OutlinePen();
    try {
        if (annotation) ApplyDashPattern(pen, annotation->GetBorderDashPattern());
    }
    QIRA_ANNOT_CATCH_LOG(fn)
}

void PointsShapePrediction::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    // At rest the base class paints the outline. During a move or resize only the shape is drawn,
    // by PaintShape.
    if (!moving && !resizing) {
        GeometricalShapeAnnotationPrediction::paint(painter, option, widget);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    PaintShape(painter, option, widget);
}

// Maps points laid out for the frame at the press to the frame under the pointer now. Each
// QTransform call acts before the earlier ones, so a point is first taken relative to the old
// corner, then scaled, then moved to the new corner. If a frame at (10, 10) grows from 100 by 50
// to 200 by 50, the point (60, 20) goes to (110, 20).
QTransform PointsShapePrediction::PressToFrame() const
{
    QTransform t;
    if (!resizing) return t;
    const QRectF from = pressRect.adjusted(inset, inset, -inset, -inset), to = FrameRect();
    // Guards the division below. A horizontal or vertical line can have a flat frame; the identity
    // is returned then, and the shape is not scaled.
    if (from.width() > 0 && from.height() > 0) {
        t.translate(to.left(), to.top());
        t.scale(to.width() / from.width(), to.height() / from.height());
        t.translate(-from.left(), -from.top());
    }
    return t;
}

// ---------------------------------------------------------------- lines

LineAnnotationPrediction::LineAnnotationPrediction(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                   QGraphicsItem* parent)
    : PointsShapePrediction(std::move(annotation_), pageItem_, parent,
                            "Corvane::Qira::LineAnnotationPrediction::LineAnnotationPrediction")
{
}

void LineAnnotationPrediction::SetLine(QLineF line)
{
    first = line.p1(), second = line.p2();
}

// Holds either three segments or none, because DrawnPath takes the third one as the drawn line
// without testing the count.
void LineAnnotationPrediction::SetLeaderLines(QVector<QLineF> lines)
{
    leaderLines = lines.size() == 3 ? std::move(lines) : QVector<QLineF>();
}

void LineAnnotationPrediction::SetEndings(int firstStyle, int secondStyle, double width_)
{
    firstEnding = EndingStyle(firstStyle), secondEnding = EndingStyle(secondStyle);
    // The width is in points, and DrawnPath converts it to item units. A width that is not
    // positive or not finite becomes 1.
    width = std::isfinite(width_) && width_ > 0 ? width_ : 1;
}

void LineAnnotationPrediction::SetBorderDashPattern(Qira::DashPattern dashPattern)
{
    ApplyDashPattern(pen, dashPattern);
}

QPainterPath LineAnnotationPrediction::DrawnPath() const
{
    // With leaders the segment is drawn offset, between them; the points
    // themselves are not joined.
    QPainterPath path;
    if (leaderLines.isEmpty()) {
        path.moveTo(first);
        path.lineTo(second);
    }
    for (const QLineF& l : leaderLines) {
        path.moveTo(l.p1());
        path.lineTo(l.p2());
    }
    // The endings belong on the visible line, which is the third segment when there are leaders
    // and the line between the two points otherwise.
    const QLineF anchor = leaderLines.isEmpty() ? QLineF(first, second) : leaderLines[2];
    path.addPath(SegmentEndingsPath(anchor, firstEnding, secondEnding, width * BasicPageItem::PixelsPerPoint()));
    return path;
}

void LineAnnotationPrediction::PaintShape(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Two equal points without leaders give nothing to draw. GetLine returns such a line when it
    // has no valid pair of points.
    if (first == second && leaderLines.isEmpty()) return;
    // The extra unit on each side leaves room for the pen when the line runs along the edge of the
    // bounds.
    painter->setClipRect(boundingRect().adjusted(-1, -1, 1, 1), Qt::ReplaceClip);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(PressToFrame().map(DrawnPath()));
}

LineAnnotationViewItem::LineAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                               QGraphicsItem* parent)
    : PointsShapeViewItem(annotation_, pageItem_, parent, false, false,
                          new LineAnnotationPrediction(annotation_, pageItem_, parent))
{
    // A static local is initialised once, so the type is registered at the first construction and
    // not for each item. The name given is the spelling without its namespace.
    static const int registered = qRegisterMetaType<LineAnnotationViewItem*>("LineAnnotationViewItem*");
    (void)registered;
    // The base read the geometry before this item was complete.
    AlignOutline();
}

// Gives null when there is no outline or it is of another kind, so callers test the result.
LineAnnotationPrediction* LineAnnotationViewItem::LineOutline() const
{
    return dynamic_cast<LineAnnotationPrediction*>(prediction);
}

QLineF LineAnnotationViewItem::GetLine() const
{
    // A point left out by AppendStrokes leaves fewer than two, and the line is then null, with
    // both ends at (0, 0).
    if (strokes.isEmpty() || strokes.first().size() != 2) return QLineF();
    return QLineF(strokes.first()[0], strokes.first()[1]);
}

// Reads the leader segments after the base has read the points. They are kept all together or not
// at all, because their place in the list says which one is the drawn line.
void LineAnnotationViewItem::ReadGeometry()
{
    PointsShapeViewItem::ReadGeometry();
    leaderLines.clear();
    const auto line = std::dynamic_pointer_cast<LineAnnotation>(typed);
    if (!line) return;
    for (const LineXUS& segment : line->GetLeaderLines()) {
        if (segment.size() != 2) continue;
        const bool usable = std::all_of(segment.begin(), segment.end(), [](const PointXUS& p) {
            return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= kMaxReach && std::abs(p.y) <= kMaxReach;
        });
        if (!usable) {
            // One point out of reach discards the segments read before it as well, and the line is
            // then drawn directly between its points.
            leaderLines.clear();
            return;
        }
        leaderLines.append(QLineF(MapPointToItem(segment[0]), MapPointToItem(segment[1])));
    }
    // A segment skipped above leaves fewer than three and ends here too. BuildHitPath reads
    // leaderLines[2] and relies on the list being either empty or of three.
    if (leaderLines.size() != 3) leaderLines.clear();
}

void LineAnnotationViewItem::AlignFrame()
{
    PointsShapeViewItem::AlignFrame();
    // The outline shares the item's parent and position: the segment in item
    // coordinates is its own.
    if (LineAnnotationPrediction* outline = LineOutline()) {
        outline->SetLine(GetLine());
        outline->SetLeaderLines(leaderLines);
        outline->SetEndings(firstEnding, secondEnding, strokeWidth);
    }
}

// Adds the leaders and the offset line to the base path. The band between the annotation's own
// points stays, so the line takes the pointer there as well as where it is drawn.
QPainterPath LineAnnotationViewItem::BuildHitPath() const
{
    QPainterPath path = PointsShapeViewItem::BuildHitPath();
    if (leaderLines.isEmpty()) return path;
    const double half = HitHalfWidth(strokeWidth);
    const double width = strokeWidth * BasicPageItem::PixelsPerPoint();
    QPainterPath centre;
    for (const QLineF& l : leaderLines) {
        centre.moveTo(l.p1());
        centre.lineTo(l.p2());
    }
    // The endings sit on the drawn segment.
    const QLineF& drawn = leaderLines[2];
    if (firstEnding != 5 || secondEnding != 5) centre.addPath(EndingsPath({drawn.p1(), drawn.p2()}, width));
    QPainterPath band = Band(centre, half);
    band.setFillRule(Qt::WindingFill);
    return path.united(band);
}

// Passes on a changed ending or width. The outline receives only these; new points and leaders
// reach it through AlignFrame, which is why SetCoordinates calls both.
void LineAnnotationViewItem::Rebuild()
{
    if (LineAnnotationPrediction* outline = LineOutline()) outline->SetEndings(firstEnding, secondEnding, strokeWidth);
    prepareGeometryChange();
    hitPath = BuildHitPath();
    update();
}

void LineAnnotationViewItem::SetLineEnding(int which, int style)
{
    // 0 names the ending at the first point and 1 the one at the second; other values change
    // nothing.
    if (which != 0 && which != 1) return;
    (which == 0 ? firstEnding : secondEnding) = EndingStyle(style);
    Rebuild();
}

void LineAnnotationViewItem::SetLineEndings(int firstStyle, int secondStyle)
{
    firstEnding = EndingStyle(firstStyle), secondEnding = EndingStyle(secondStyle);
    Rebuild();
}

void LineAnnotationViewItem::SetPenThickness(double width)
{
    PointsShapeViewItem::SetPenThickness(width);
    // The base class has set strokeWidth by now, and this hands it to the outline, whose endings
    // grow with the width.
    Rebuild();
}

void LineAnnotationViewItem::SetBorderDashPattern(Qira::DashPattern dashPattern)
{
    PointsShapeViewItem::SetBorderDashPattern(dashPattern);
    if (LineAnnotationPrediction* outline = LineOutline()) {
        outline->SetBorderDashPattern(dashPattern);
        outline->update();
    }
}

void LineAnnotationViewItem::SetCoordinates(PointXUS firstEnd, PointXUS secondEnd)
{
    // The library fitted Rect to the written points: lay the item out from
    // it, then take the points given.
    try {
        if (annotation) SetBorderRect(annotation->GetBoundingRect());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LineAnnotationViewItem::SetCoordinates")
    for (const PointXUS& p : {firstEnd, secondEnd})
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > kMaxReach || std::abs(p.y) > kMaxReach)
            return;
    // Exactly one stroke of two points, the form GetLine requires before it hands a line to the
    // outline.
    strokes = {QVector<QPointF>{MapPointToItem(firstEnd), MapPointToItem(secondEnd)}};
    AlignFrame();
    Rebuild();
}

// ---------------------------------------------------------------- polygons

PolygonAnnotationPrediction::PolygonAnnotationPrediction(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                         QGraphicsItem* parent)
    : PointsShapePrediction(std::move(annotation_), pageItem_, parent,
                            "Corvane::Qira::PolygonAnnotationPrediction::PolygonAnnotationPrediction")
{
}

void PolygonAnnotationPrediction::SetPolygon(QPolygonF value)
{
    polygon = std::move(value);
}

void PolygonAnnotationPrediction::SetBorderDashPattern(Qira::DashPattern dashPattern)
{
    // The same pen is used again; a pattern that is not usable turns it back to a solid line.
    ApplyDashPattern(pen, dashPattern);
}

void PolygonAnnotationPrediction::PaintShape(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (polygon.isEmpty()) return;
    painter->setClipRect(boundingRect(), Qt::ReplaceClip);
    painter->setPen(pen);
    painter->drawPolygon(PressToFrame().map(polygon), Qt::OddEvenFill);
}

PolygonAnnotationViewItem::PolygonAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                     QGraphicsItem* parent)
    : PointsShapeViewItem(annotation_, pageItem_, parent, true, true,
                          new PolygonAnnotationPrediction(annotation_, pageItem_, parent))
{
    // The base laid the outline out before this class was complete.
    AlignFrame();
}

void PolygonAnnotationViewItem::SetPolygonPoints(QVector<PointXUS> points)
{
    // One bad vertex refuses the whole list before anything is changed, whereas AppendStrokes
    // leaves out only the bad points when it reads the annotation.
    for (const PointXUS& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > kMaxReach || std::abs(p.y) > kMaxReach)
            return;
    // The library fitted Rect to the written vertices: lay the item out
    // from it, then take the vertices given. The document is not touched.
    try {
        if (annotation) SetBorderRect(annotation->GetBoundingRect());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::PolygonAnnotationViewItem::SetPolygonPoints")
    QVector<QPointF> polygon;
    polygon.reserve(points.size());
    for (const PointXUS& p : points) polygon.append(MapPointToItem(p));
    prepareGeometryChange();
    strokes.clear();
    // An empty list leaves no stroke at all rather than an empty one, since BuildHitPath reads the
    // first point of each stroke.
    if (!polygon.isEmpty()) strokes.append(std::move(polygon));
    AlignFrame();
    hitPath = BuildHitPath();
    update();
}

// Asks for new vertices by a signal that carries the old and the new rectangle and points, and
// leaves the item's strokes as they are.
void PolygonAnnotationViewItem::RequestPolygonPoints(QVector<PointXUS> points)
{
    if (points.isEmpty() || !typed) return;
    for (const PointXUS& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > kMaxReach || std::abs(p.y) > kMaxReach)
            return;
    // The old vertices come from the annotation and not from strokes, which are in item
    // coordinates and may lack points that were left out.
    const QVector<LineXUS> old = typed->GetStrokes();
    const QVector<PointXUS> oldPoints = old.isEmpty() ? QVector<PointXUS>() : old.first();
    // Identical vertices send no signal, so a drag that ends where it began asks for no change.
    if (oldPoints == points) return;
    // The box starts at the first vertex, which the test for an empty list guarantees, and grows
    // over the rest: (10, 20), (40, 5) and (25, 60) give 10, 5, 40, 60. It holds the bare
    // vertices, without any stroke width.
    double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (const PointXUS& p : points)
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    emit PolygonPointsCoordindateChanged(this, typed->GetBoundingRect(), oldPoints, RectXUS(x0, y0, x1, y1), points);
}

PolygonAnnotationPrediction* PolygonAnnotationViewItem::PolygonOutline() const
{
    return dynamic_cast<PolygonAnnotationPrediction*>(prediction);
}

void PolygonAnnotationViewItem::SetBorderDashPattern(Qira::DashPattern dashPattern)
{
    PointsShapeViewItem::SetBorderDashPattern(dashPattern);
    if (PolygonAnnotationPrediction* outline = PolygonOutline()) {
        outline->SetBorderDashPattern(dashPattern);
        outline->update();
    }
}

void PolygonAnnotationViewItem::AlignFrame()
{
    PointsShapeViewItem::AlignFrame();
    // The outline shares the item's parent and position: the vertices in
    // item coordinates are its own.
    if (PolygonAnnotationPrediction* outline = PolygonOutline())
        outline->SetPolygon(strokes.isEmpty() ? QPolygonF() : QPolygonF(strokes.first()));
}

// ---------------------------------------------------------------- polylines

PolyLineAnnotationPrediction::PolyLineAnnotationPrediction(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                           QGraphicsItem* parent)
    : PointsShapePrediction(std::move(annotation_), pageItem_, parent,
                            "Corvane::Qira::PolyLineAnnotationPrediction::PolyLineAnnotationPrediction")
{
}

void PolyLineAnnotationPrediction::SetPoints(QVector<QPointF> value)
{
    points = std::move(value);
}

void PolyLineAnnotationPrediction::SetBorderDashPattern(Qira::DashPattern dashPattern)
{
    ApplyDashPattern(pen, dashPattern);
}

void PolyLineAnnotationPrediction::SetLineEndingStyle(int firstStyle, int secondStyle)
{
    // Styles out of range are mapped already here, as in the item's own setters.
    firstEnding = EndingStyle(firstStyle), secondEnding = EndingStyle(secondStyle);
}

void PolyLineAnnotationPrediction::SetBorderLineWidth(double width_)
{
    // Kept in points like the item's strokeWidth and converted only when the path is built.
    width = std::isfinite(width_) && width_ > 0 ? width_ : 1;
}

QPainterPath PolyLineAnnotationPrediction::DrawnPath() const
{
    QPainterPath path;
    if (points.size() < 2) return path;
    path.moveTo(points[0]);
    for (int i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    // Uses the item's own function, so the endings shown during a drag have the form that the hit
    // path is built from.
    path.addPath(PointsShapeViewItem::EndingsPath(points, firstEnding, secondEnding,
                                                  width * BasicPageItem::PixelsPerPoint()));
    return path;
}

void PolyLineAnnotationPrediction::PaintShape(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (points.size() < 2) return;
    painter->setClipRect(boundingRect().adjusted(-1, -1, 1, 1), Qt::ReplaceClip);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(PressToFrame().map(DrawnPath()));
}

PolyLineAnnotationViewItem::PolyLineAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                       QGraphicsItem* parent)
    : PointsShapeViewItem(annotation_, pageItem_, parent, false, false,
                          new PolyLineAnnotationPrediction(annotation_, pageItem_, parent))
{
    // The base laid the outline out before this class was complete.
    AlignFrame();
}

PolyLineAnnotationPrediction* PolyLineAnnotationViewItem::PolyLineOutline() const
{
    return dynamic_cast<PolyLineAnnotationPrediction*>(prediction);
}

void PolyLineAnnotationViewItem::AlignFrame()
{
    PointsShapeViewItem::AlignFrame();
    // The outline shares the item's parent and position: the vertices in
    // item coordinates are its own.
    if (PolyLineAnnotationPrediction* outline = PolyLineOutline()) {
        outline->SetPoints(GetPoints());
        outline->SetLineEndingStyle(firstEnding, secondEnding);
        outline->SetBorderLineWidth(strokeWidth);
    }
}

// Brings the outline and the hit path up to a changed ending or width. The vertices are not passed
// on here; AlignFrame does that.
void PolyLineAnnotationViewItem::Rebuild()
{
    if (PolyLineAnnotationPrediction* outline = PolyLineOutline()) {
        outline->SetLineEndingStyle(firstEnding, secondEnding);
        outline->SetBorderLineWidth(strokeWidth);
    }
    // The hit path holds the endings, and the item's bounds hold the path.
    prepareGeometryChange();
    hitPath = BuildHitPath();
    update();
}

void PolyLineAnnotationViewItem::SetLineEnding(int which, int style)
{
    // 0 selects the ending at the first vertex and 1 the one at the last; other values are
    // ignored.
    if (which != 0 && which != 1) return;
    (which == 0 ? firstEnding : secondEnding) = EndingStyle(style);
    Rebuild();
}

void PolyLineAnnotationViewItem::SetLineEndings(int firstStyle, int secondStyle)
{
    firstEnding = EndingStyle(firstStyle), secondEnding = EndingStyle(secondStyle);
    Rebuild();
}

void PolyLineAnnotationViewItem::SetPenThickness(double width)
{
    PointsShapeViewItem::SetPenThickness(width);
    Rebuild();
}

void PolyLineAnnotationViewItem::SetBorderDashPattern(Qira::DashPattern dashPattern)
{
    PointsShapeViewItem::SetBorderDashPattern(dashPattern);
    if (PolyLineAnnotationPrediction* outline = PolyLineOutline()) {
        outline->SetBorderDashPattern(dashPattern);
        outline->update();
    }
}

void PolyLineAnnotationViewItem::SetPolyLinePoints(QVector<PointXUS> points)
{
    // Checked before the layout is touched, so a refused list leaves both the item and its outline
    // as they were.
    for (const PointXUS& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > kMaxReach || std::abs(p.y) > kMaxReach)
            return;
    // The library fitted Rect to the written vertices: lay the item out
    // from it, then take the vertices given.
    try {
        if (annotation) SetBorderRect(annotation->GetBoundingRect());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::PolyLineAnnotationViewItem::SetPolyLinePoints")
    QVector<QPointF> stroke;
    stroke.reserve(points.size());
    for (const PointXUS& p : points) stroke.append(MapPointToItem(p));
    strokes.clear();
    if (!stroke.isEmpty()) strokes.append(std::move(stroke));
    // Both calls are needed: AlignFrame gives the outline the new vertices, and Rebuild announces
    // the change of bounds and renews the hit path.
    AlignFrame();
    Rebuild();
}

// ---------------------------------------------------------------- ink

InkAnnotationPrediction::InkAnnotationPrediction(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                 QGraphicsItem* parent)
    : PointsShapePrediction(std::move(annotation_), pageItem_, parent,
                            "Corvane::Qira::InkAnnotationPrediction::InkAnnotationPrediction")
{
}

// Scales the strokes to a new size of their box, with its top left corner fixed. If a box at (10,
// 10) goes from 100 by 50 to 200 by 50, the point (60, 30) moves to (110, 30).
void InkAnnotationPrediction::Resize(double width, double height)
{
    // A flat box, as of a straight horizontal stroke, would mean a division by zero, so its
    // strokes keep their size.
    if (!(referenceRect.width() > 0) || !(referenceRect.height() > 0)) return;
    scaleX = width / referenceRect.width();
    scaleY = height / referenceRect.height();
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY)) return;
    prepareGeometryChange();
    // The new size becomes the reference, because the points are changed in place and the next
    // call must scale from where they now are.
    referenceRect.setSize(QSizeF(width, height));
    for (auto& stroke : strokes)
        for (QPointF& p : stroke)
            p = QPointF(referencePoint.x() + (p.x() - referencePoint.x()) * scaleX,
                        referencePoint.y() + (p.y() - referencePoint.y()) * scaleY);
    update();
}

void InkAnnotationPrediction::SetLines(const QVector<QVector<QPointF>>& lines)
{
    prepareGeometryChange();
    strokes = lines;
    // The strokes' box is the frame a resize scales them in, from its
    // top-left corner.
    QPolygonF all;
    // The strokes are joined only to find the box around them all. Without strokes the box is
    // empty, and then Resize does nothing and PaintShape draws no frame.
    for (const auto& stroke : strokes) all << QPolygonF(stroke);
    referenceRect = all.boundingRect();
    referencePoint = referenceRect.topLeft();
    update();
}

void InkAnnotationPrediction::SetBorderDashPattern(Qira::DashPattern dashPattern)
{
    dashArray = dashPattern.dashArray;
    dashOffset = dashPattern.phase;
}

void InkAnnotationPrediction::PaintShape(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Taken once and applied to both box and strokes, so they stay together during a resize.
    const QTransform toFrame = PressToFrame();
    painter->setBrush(Qt::NoBrush);
    // A box without width or height is left out, so a straight horizontal stroke shows no dashed
    // frame.
    if (!referenceRect.isEmpty()) {
        QPen dashed(QColor(Qt::blue), UIScaledF(1), Qt::DashLine);
        dashed.setCosmetic(true);
        painter->setPen(dashed);
        painter->drawPolygon(toFrame.map(QPolygonF(referenceRect)));
    }
    QPen solid(QColor(Qt::blue), UIScaledF(1));
    solid.setCosmetic(true);
    painter->setPen(solid);
    for (const auto& stroke : strokes) painter->drawPolyline(toFrame.map(QPolygonF(stroke)));
}

InkAnnotationViewItem::InkAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                             QGraphicsItem* parent)
    : PointsShapeViewItem(annotation_, pageItem_, parent, false, false,
                          new InkAnnotationPrediction(annotation_, pageItem_, parent)),
      ink(std::dynamic_pointer_cast<InkAnnotation>(annotation_))
{
    // Registered once, at the first construction, under the name without its namespace.
    static const int registered = qRegisterMetaType<InkAnnotationViewItem*>("InkAnnotationViewItem*");
    (void)registered;
    // The base laid the outline out before this class was complete.
    AlignFrame();
}

InkAnnotationPrediction* InkAnnotationViewItem::InkOutline() const
{
    return dynamic_cast<InkAnnotationPrediction*>(prediction);
}

void InkAnnotationViewItem::AlignFrame()
{
    PointsShapeViewItem::AlignFrame();
    // The outline shares the item's parent and position: the strokes in
    // item coordinates are its own.
    if (InkAnnotationPrediction* outline = InkOutline()) outline->SetLines(strokes);
}

void InkAnnotationViewItem::UpdateLines(QVector<LineXUS> lines)
{
    // The library fitted Rect to the written strokes: lay the item out from
    // it, then take the strokes given.
    try {
        if (annotation) SetBorderRect(annotation->GetBoundingRect());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::InkAnnotationViewItem::UpdateLines")
    strokes.clear();
    // Bad points are left out one by one here; the rest of the ink is still taken, unlike new
    // polygon or polyline vertices, which are refused as a whole.
    AppendStrokes(lines);
    prepareGeometryChange();
    hitPath = BuildHitPath();
    update();
    if (InkAnnotationPrediction* outline = InkOutline()) {
        outline->SetLines(strokes);
        // The strokes are in item coordinates, so the outline must stand where the item stands or
        // the ink would show shifted during a drag.
        outline->setPos(pos());
    }
}

}  // namespace Corvane::Qira
