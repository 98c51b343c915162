/*
 * Draws a dashed outline with four corner handles over a selected shape annotation and turns mouse
 * drags on it into move and resize requests. The outline is a separate scene item with the same
 * parent as the annotation's item, so a position means the same for both. A press records the
 * start, a drag changes just the outline, and the release puts the outline back before it emits
 * the result in parent coordinates. The view item converts that result to points and emits it
 * again with the page number; the drag itself leaves the annotation's geometry alone. AlignOutline
 * then brings the outline to the item's current rect and position.
 */
#include "Qira/Annotations/Shapes/shapeannotationviewitem.h"

#include <QCursor>
#include <QDebug>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Qira/Annotations/Shapes/rotationhandle.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"

namespace Corvane::Qira {

namespace ShapeItemDetail {

// The rectangle in parent coordinates that the frame of outline r (item
// coordinates, inset by inset) covers.
QRectF FrameInParent(const QGraphicsItem* item, const QRectF& r, double inset)
{
    // Takes off the margin that SetBoundingRect added: an outline of 106 x 56 at (7, 7) with an
    // inset of 3 gives the frame 100 x 50 at (10, 10).
    const QRectF f = r.adjusted(inset, inset, -inset, -inset);
    QPolygonF corners;
    // All four corners are mapped because the item may be turned; two opposite corners alone would
    // give too small a rectangle at 45 degrees. After a quarter turn a frame of 100 x 50 covers 50
    // x 100 in the parent.
    corners << item->mapToParent(f.topLeft()) << item->mapToParent(f.topRight())
            << item->mapToParent(f.bottomRight()) << item->mapToParent(f.bottomLeft());
    return corners.boundingRect();
}

QPen FramePen(const QColor& color)
{
    QPen pen(color, UIScaled(1), Qt::DashLine, Qt::RoundCap);
    // A cosmetic pen keeps its width in device pixels, so the dashes do not thicken when the page
    // is zoomed.
    pen.setCosmetic(true);
    return pen;
}

}  // namespace ShapeItemDetail

// ---------------------------------------------------------------- outline

GeometricalShapeAnnotationPrediction::GeometricalShapeAnnotationPrediction(BasicPageItem* pageItem_,
                                                                           QGraphicsItem* parent)
    : AnnotationViewPrediciton(parent), pageItem(pageItem_)
{
    // Qt's default press handler accepts a left press on a selectable item but ignores it on one
    // that is neither selectable nor movable. Without this flag the outline would not grab the
    // mouse, and no drag or release would reach it.
    setFlag(QGraphicsItem::ItemIsSelectable);
    setFlag(QGraphicsItem::ItemIsFocusable);
    setAcceptHoverEvents(true);
}

// Handle side in item units, divided by the page's zoom so that handles look equally large at any
// zoom. With UIScaledF(6) giving 6 and a zoom of 2 the side is 3 units, which is 6 on the screen.
// Without a page item, or with a zoom that is not positive, 1 is used.
double GeometricalShapeAnnotationPrediction::HandleSize() const
{
    const double zoom = pageItem != nullptr ? pageItem->scale() : 1.0;
    return UIScaledF(6) / (zoom > 0 ? zoom : 1.0);
}

// The squares that get painted, each lying inside rect at its corner. HandleAt tests the same
// corners with the same HandleSize, so a change to one needs the same change in the other.
void GeometricalShapeAnnotationPrediction::HandleRects(QRectF& topLeft, QRectF& topRight, QRectF& bottomLeft,
                                                       QRectF& bottomRight) const
{
    const double h = HandleSize();
    const QRectF& r = rect;
    topLeft = QRectF(r.topLeft(), r.topLeft() + QPointF(h, h));
    topRight = QRectF(r.topRight() + QPointF(-h, 0), r.topRight() + QPointF(0, h));
    bottomLeft = QRectF(r.bottomLeft() + QPointF(0, -h), r.bottomLeft() + QPointF(h, 0));
    bottomRight = QRectF(r.bottomRight() - QPointF(h, h), r.bottomRight());
}

// Finds the corner by comparing against the inner edges of the handles, with no outer limit, so a
// point slightly outside rect still counts as its corner. Where handles overlap on a tiny outline
// the first test wins, top left before the others. The result is never NoHandle.
int GeometricalShapeAnnotationPrediction::HandleAt(QPointF p) const
{
    const double h = HandleSize();
    const QRectF& r = rect;
    if (p.x() < r.left() + h && p.y() < r.top() + h) return TopLeft;
    if (p.x() > r.right() - h && p.y() < r.top() + h) return TopRight;
    if (p.x() > r.right() - h && p.y() > r.bottom() - h) return BottomRight;
    if (p.x() < r.left() + h && p.y() > r.bottom() - h) return BottomLeft;
    return Body;
}

int GeometricalShapeAnnotationPrediction::HitTestHandle(QGraphicsSceneHoverEvent* event)
{
    const int handle = HandleAt(event->pos());
    SetHandleCursor(handle);
    return handle;
}

void GeometricalShapeAnnotationPrediction::SetHandleCursor(int handle)
{
    switch (handle) {
    case TopLeft:
    case BottomRight: setCursor(Qt::SizeFDiagCursor); break;
    case TopRight:
    case BottomLeft: setCursor(Qt::SizeBDiagCursor); break;
    default: setCursor(Qt::ArrowCursor); break;
    }
}

void GeometricalShapeAnnotationPrediction::SetPaintState(int state)
{
    paintState = state;
    update();
}

void GeometricalShapeAnnotationPrediction::SetBoundingRect(QRectF r)
{
    // Qt needs this call before rect changes, so that the scene can update its index and repaint
    // the area the outline leaves.
    prepareGeometryChange();
    spareRect = r;
    // Growing the rectangle by half a handle centres each handle on a corner of r. For a handle of
    // 6 and r at (10, 10), rect starts at (7, 7) and the top left handle covers 7 to 13. FrameRect
    // takes the same inset off again, so the dashed line runs along r itself.
    inset = HandleSize() / 2;
    rect = r.adjusted(-inset, -inset, inset, inset);
    update();
}

QRectF GeometricalShapeAnnotationPrediction::FrameRect() const
{
    return rect.adjusted(inset, inset, -inset, -inset);
}

void GeometricalShapeAnnotationPrediction::ShowPrediction(bool show)
{
    // Raised above siblings at the default height, the annotation's own item among them, so the
    // handles get the mouse first.
    setZValue(show ? 2.0 : 0.0);
    setVisible(show);
}

// True in the modes where a press or release on the outline is ignored, which lets Qt offer a
// press to the items underneath.
bool GeometricalShapeAnnotationPrediction::PassesEvents() const
{
    const InteractionMode mode = InteractionModeOf(pageItem);
    return IsAddingTool(mode) || (mode.kind == 1 && mode.selectionTool == 1);
}

void GeometricalShapeAnnotationPrediction::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // State 0 shows nothing; 1 (selected) and 2 (being dragged) both draw the frame with its
    // handles.
    if (paintState == 0)
        painter->fillRect(boundingRect(), Qt::transparent);
    else if (paintState == 1 || paintState == 2)
        PaintSelectionFrame(painter);
}

void GeometricalShapeAnnotationPrediction::PaintSelectionFrame(QPainter* painter)
{
    painter->setPen(ShapeItemDetail::FramePen(eraseHover ? Qt::red : Qt::blue));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(FrameRect());
    QRectF tl, tr, bl, br;
    HandleRects(tl, tr, bl, br);
    for (const QRectF& handle : {tl, tr, bl, br}) painter->fillRect(handle, Qt::blue);
}

void GeometricalShapeAnnotationPrediction::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    // Set just on entry and cleared on leaving, so a tool change while the pointer rests on the
    // outline does not alter the frame colour.
    if (IsEraseTool(InteractionModeOf(pageItem))) eraseHover = true;
    activeHandle = HitTestHandle(event);
    QGraphicsObject::hoverEnterEvent(event);
    update();
    emit HoverDetected(true);
}

void GeometricalShapeAnnotationPrediction::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    activeHandle = HitTestHandle(event);
    QGraphicsObject::hoverMoveEvent(event);
}

void GeometricalShapeAnnotationPrediction::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    eraseHover = false;
    activeHandle = NoHandle;
    QGraphicsObject::hoverLeaveEvent(event);
    update();
    emit HoverDetected(false);
}

void GeometricalShapeAnnotationPrediction::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (PassesEvents()) {
        event->ignore();
    } else {
        // The handle under the press (a press without a hover before it
        // still grabs the right corner).
        activeHandle = HandleAt(event->pos());
        // pressPos and pressRect let the release undo the drag. pressPoint is kept in parent
        // coordinates because item coordinates travel with the outline while it moves. pressSize
        // fixes the proportions for the whole resize.
        pressPos = pos();
        pressRect = rect;
        pressPoint = mapToParent(event->pos());
        pressSize = rect.size();
        const QPointF q = event->pos();
        const QRectF& r = rect;
        switch (activeHandle) {
        // The distance from the pointer to the grabbed corner, measured inwards. mouseMoveEvent
        // adds it back, so the corner does not jump to the pointer when the drag starts.
        case TopLeft: grabOffset = QPointF(q.x() - r.left(), q.y() - r.top()); break;
        case TopRight: grabOffset = QPointF(r.right() - q.x(), q.y() - r.top()); break;
        case BottomRight: grabOffset = QPointF(r.right() - q.x(), r.bottom() - q.y()); break;
        case BottomLeft: grabOffset = QPointF(q.x() - r.left(), r.bottom() - q.y()); break;
        case Body: setCursor(Qt::SizeAllCursor); break;
        default: break;
        }
    }
    // Sent for ignored presses too, so the annotation is activated even in the modes that pass
    // events on. The hover signal then takes the tooltip away.
    emit AnnotationActivated(true);
    emit HoverDetected(false);
    if (event->isAccepted()) QGraphicsObject::mousePressEvent(event);
}

void GeometricalShapeAnnotationPrediction::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (activeHandle == Body) {
        setCursor(Qt::SizeAllCursor);
        QGraphicsItem* parent = parentItem();
        // The step is measured in the parent's coordinates, which moveBy expects; item coordinates
        // would be wrong for a turned outline.
        const QPointF d = parent != nullptr ? parent->mapFromScene(event->scenePos()) -
                                                  parent->mapFromScene(event->lastScenePos())
                                            : event->scenePos() - event->lastScenePos();
        moveBy(d.x(), d.y());
        // Announced once per drag, at its first step; the release resets the flag.
        if (!moving) {
            moving = true;
            SetPaintState(2);
            emit PredictionFirstMoveDetected();
        }
        return;
    }
    // This range test, like the one in mouseReleaseEvent, relies on the four corner values
    // standing next to each other in the enum, from TopLeft to BottomLeft.
    if (activeHandle < TopLeft || activeHandle > BottomLeft) return;
    resizing = true;
    const QPointF p = event->pos();
    const QRectF& r = rect;
    const double gx = grabOffset.x(), gy = grabOffset.y();
    // The width and height that would put the grabbed corner under the pointer while the opposite
    // corner stays fixed. For the bottom right corner with left at 7, a grab offset of 3 and the
    // pointer at 160, ex is 160 + 3 - 7 = 156.
    double ex = 0, ey = 0;
    switch (activeHandle) {
    case TopLeft: ex = r.right() + gx - p.x(), ey = r.bottom() + gy - p.y(); break;
    case TopRight: ex = p.x() + gx - r.left(), ey = r.bottom() + gy - p.y(); break;
    case BottomRight: ex = p.x() + gx - r.left(), ey = p.y() + gy - r.top(); break;
    default: ex = r.right() + gx - p.x(), ey = p.y() + gy - r.top(); break;
    }
    const double w0 = pressSize.width(), h0 = pressSize.height();
    // Guards the divisions below; an outline without width or height is left as it is.
    if (!(w0 > 0) || !(h0 > 0)) return;
    // One factor for both sides keeps the proportions, and the smaller one keeps the outline
    // within the pointer's reach. From 100 x 50 with ex 150 and ey 60 the factors are 1.5 and 1.2,
    // giving 120 x 60.
    const double s = std::min(ex / w0, ey / h0);
    double W = s * w0, H = s * h0;
    // The shorter side never falls below m and the longer one follows in proportion: with m at 12
    // and a ratio of 2 the smallest outline is 24 x 12. This also covers a pointer dragged past
    // the fixed corner, where s turns negative, so the outline never flips.
    const double m = 2 * UIScaledF(6);
    if (w0 / h0 >= 1 && H < m) H = m, W = m * w0 / h0;
    if (w0 / h0 < 1 && W < m) W = m, H = m * h0 / w0;
    prepareGeometryChange();
    switch (activeHandle) {
    case TopLeft: rect = QRectF(r.right() - W, r.bottom() - H, W, H); break;
    case TopRight: rect = QRectF(r.left(), r.bottom() - H, W, H); break;
    case BottomRight: rect = QRectF(r.left(), r.top(), W, H); break;
    default: rect = QRectF(r.right() - W, r.top(), W, H); break;
    }
    update();
}

void GeometricalShapeAnnotationPrediction::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    const InteractionMode mode = InteractionModeOf(pageItem);
    // Tested before PassesEvents, so with the erase tool the release always asks for deletion and
    // never ends as a move or resize.
    if (IsEraseTool(mode)) {
        emit DeleteAnnotation(event);
    } else if (PassesEvents()) {
        event->ignore();
    } else {
        if (moving) {
            setCursor(Qt::ArrowCursor);
            moving = false;
            SetPaintState(1);
            emit PredictionReleaseDetected();
        }
        if (activeHandle == Body) {
            // From the scene position: the event's own position is taken
            // before the last moves of the drag were applied.
            QGraphicsItem* parent = parentItem();
            const QPointF release =
                parent != nullptr ? parent->mapFromScene(event->scenePos()) : event->scenePos();
            const QLineF line(pressPoint, release);
            // The outline goes back to where it stood at the press: it moves
            // when the annotation has moved.
            setPos(pressPos);
            // A move is a drag longer than one page pixel.
            if (line.length() > 1.0) emit ItemMoved(line);
        } else if (activeHandle >= TopLeft && activeHandle <= BottomLeft) {
            // Has to be taken before rect is put back below. Position and transform are the same
            // for both frames, so the difference comes from the resize alone.
            const QRectF now = ShapeItemDetail::FrameInParent(this, rect, inset);
            const QRectF before = ShapeItemDetail::FrameInParent(this, pressRect, inset);
            // The largest shift of any side decides: shifts of 0.4 and 0.9 give 0.9, which counts
            // as no resize. A click on a handle without a drag gives 0.
            const double change = std::max({std::abs(now.left() - before.left()), std::abs(now.top() - before.top()),
                                            std::abs(now.right() - before.right()),
                                            std::abs(now.bottom() - before.bottom())});
            // The old rectangle is restored before the signal goes out, so that a receiver which
            // realigns the outline at once is not overwritten afterwards.
            prepareGeometryChange();
            rect = pressRect;
            resizing = false;
            update();
            // Less than a page pixel is no resize: nothing changes.
            if (change >= 1.0) emit ItemResized(now);
        }
    }
    emit HoverDetected(true);
    if (event->isAccepted()) QGraphicsObject::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- item

GeometricalShapeAnnotationViewItem::GeometricalShapeAnnotationViewItem(AnnotationPtr annotation_,
                                                                       BasicPageItem* pageItem_, QGraphicsItem* parent,
                                                                       NoOutline)
    : MarkupAnnotationViewItem(annotation_, pageItem_, parent)
{
    // Cut to whole units, so a border of 1.5 gives 1. Without an annotation the member keeps its
    // initial value.
    if (annotation) penThickness = int(annotation->GetBorderLineWidth());
}

GeometricalShapeAnnotationViewItem::GeometricalShapeAnnotationViewItem(AnnotationPtr annotation_,
                                                                       BasicPageItem* pageItem_, QGraphicsItem* parent)
    : GeometricalShapeAnnotationViewItem(annotation_, pageItem_, parent, NoOutline{})
{
    // Created under the item's parent, not under the item, so it can be stacked above and moved
    // without the item. The price is that the item must delete it itself.
    AdoptOutline(new GeometricalShapeAnnotationPrediction(pageItem, parent));
    AlignOutline();
    Outline()->ShowPrediction(false);
}

GeometricalShapeAnnotationViewItem::~GeometricalShapeAnnotationViewItem()
{
    // Gone with the item: nothing of the outline's own is running now.
    if (prediction == nullptr) return;
    // The pointer is cleared and the signals are cut before the delete, so nothing the dying
    // outline emits can reach a half-destroyed item.
    AnnotationViewPrediciton* outline = std::exchange(prediction, nullptr);
    disconnect(outline, nullptr, this, nullptr);
    delete outline;
}

void GeometricalShapeAnnotationViewItem::AdoptOutline(GeometricalShapeAnnotationPrediction* outline)
{
    // An outline held before is neither deleted nor disconnected here. The check in the lambda
    // below makes sure that the end of an older outline does not clear the pointer to a newer one.
    prediction = outline;
    // The outline is the item's sibling: the layer would delete it first.
    connect(outline, &QObject::destroyed, this, [this, outline] {
        if (prediction == outline) prediction = nullptr;
    });
    connect(outline, &GeometricalShapeAnnotationPrediction::ItemMoved, this,
            &GeometricalShapeAnnotationViewItem::EmitMoveOperation);
    connect(outline, &GeometricalShapeAnnotationPrediction::PredictionFirstMoveDetected, this,
            &GeometricalShapeAnnotationViewItem::OnPredictionFirstMoveDetected);
    connect(outline, &GeometricalShapeAnnotationPrediction::PredictionReleaseDetected, this,
            &GeometricalShapeAnnotationViewItem::OnPredictionReleaseDetected);
    connect(outline, &GeometricalShapeAnnotationPrediction::ItemResized, this,
            &GeometricalShapeAnnotationViewItem::EmitResizeOperation);
    connect(outline, &GeometricalShapeAnnotationPrediction::DeleteAnnotation, this,
            &GeometricalShapeAnnotationViewItem::OnDeleteAnnotationDetected);
    connect(outline, &GeometricalShapeAnnotationPrediction::AnnotationActivated, this,
            &AnnotationViewItem::AnnotationActivated);
    connect(outline, &GeometricalShapeAnnotationPrediction::HoverDetected, this,
            &GeometricalShapeAnnotationViewItem::PredictionHoverDetected);
}

void GeometricalShapeAnnotationViewItem::DeletePrediction()
{
    if (prediction == nullptr) return;
    qDebug().noquote() << DeletePredictionTrace();
    AnnotationViewPrediciton* outline = prediction;
    prediction = nullptr;
    disconnect(outline, nullptr, this, nullptr);
    outline->hide();
    // The call may come from one of the outline's own mouse handlers, which still uses the object
    // after its signal returns. Deletion therefore waits for the event loop, and hide takes the
    // outline off the screen at once.
    outline->deleteLater();
}

// Copies rect and position as they stand, so callers run it after the base class has updated the
// geometry. It works unconverted because both items share a parent.
void GeometricalShapeAnnotationViewItem::AlignOutline()
{
    if (prediction == nullptr) return;
    prediction->SetBoundingRect(rect);
    prediction->setPos(pos());
}

void GeometricalShapeAnnotationViewItem::UpdateGeometry()
{
    MarkupAnnotationViewItem::UpdateGeometry();
    AlignOutline();
}

void GeometricalShapeAnnotationViewItem::SetBorderRect(Qira::RectXUS rectXUS)
{
    MarkupAnnotationViewItem::SetBorderRect(rectXUS);
    AlignOutline();
}

void GeometricalShapeAnnotationViewItem::SetSelected(bool on)
{
    if (GeometricalShapeAnnotationPrediction* outline = Outline()) {
        outline->ShowPrediction(on);
        // Brings the frame back after state 0 or 2. When deselected the outline is hidden, so its
        // state does not matter.
        if (on) outline->SetPaintState(1);
    }
    MarkupAnnotationViewItem::SetSelected(on);
}

void GeometricalShapeAnnotationViewItem::RealignPrediction()
{
    if (prediction == nullptr) return;
    // Placed and turned as the kind lays its outline; shown by the selection.
    prediction->setTransform(QTransform());
    AlignOutline();
    SetSelected(selected);
}

void GeometricalShapeAnnotationViewItem::SetPenThickness(double width)
{
    penThickness = int(width);
    update();
}

void GeometricalShapeAnnotationViewItem::SetFillColor(QColor c)
{
    fillColor = c;
    update();
}

void GeometricalShapeAnnotationViewItem::EmitMoveOperation(QLineF offset)
{
    if (pageItem == nullptr) return;
    // Both ends of the drag are converted and then subtracted, since the receiver wants a distance
    // and not a position.
    const QPointF a = BasicPageItem::PixelsToPoints(offset.p1()), b = BasicPageItem::PixelsToPoints(offset.p2());
    emit ItemMoved(pageItem->GetPageNo(), this, OffsetXUS{b.x() - a.x(), b.y() - a.y()});
}

void GeometricalShapeAnnotationViewItem::EmitResizeOperation(QRectF r)
{
    if (pageItem == nullptr) return;
    emit BoundingRectChanged(pageItem->GetPageNo(), this, BasicPageItem::PixelsToPointsRect(r));
}

void GeometricalShapeAnnotationViewItem::EmitAnnotationActivated(bool active)
{
    emit AnnotationActivated(active);
}

void GeometricalShapeAnnotationViewItem::OnPredictionFirstMoveDetected()
{
    // The item stays in place while the outline is dragged; this flag makes its paint code mark
    // the starting place with a blue frame.
    predictionMoving = true;
    update();
}

void GeometricalShapeAnnotationViewItem::OnPredictionReleaseDetected()
{
    predictionMoving = false;
    update();
}

void GeometricalShapeAnnotationViewItem::OnDeleteAnnotationDetected(QGraphicsSceneMouseEvent* event)
{
    MouseClickEvent(event);
}

void GeometricalShapeAnnotationViewItem::PredictionHoverDetected(bool hoverIn)
{
    // The slot runs inside Qt's event delivery, which exceptions must not pass through, so a
    // failing tooltip is caught here.
    try {
        ShowToolTip(hoverIn);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::GeometricalShapeAnnotationViewItem::PredictionHoverDetected")
}

void GeometricalShapeAnnotationViewItem::PaintPictureAndFrame(QPainter* painter, const QPainterPath* framePath,
                                                              const QPainterPath* clipPath)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // A state without a cached picture gives a null image, and then just the frame is drawn.
    const QImage& image = cachedImages.value(paintState);
    if (!image.isNull() && !rect.isEmpty()) {
        painter->save();
        // ReplaceClip drops any clip set earlier on the painter; the save and restore around it
        // keep the new clip away from the frame.
        if (clipPath != nullptr) painter->setClipPath(*clipPath, Qt::ReplaceClip);
        painter->drawImage(GetPictureRect(image), image);
        painter->restore();
    }
    // A running drag wins over the erase colour. Otherwise the frame is still drawn, but with a
    // transparent pen that leaves nothing visible.
    if (predictionMoving && selected)
        frameColor = Qt::blue;
    else if (eraseHover)
        frameColor = Qt::red;
    else
        frameColor = Qt::transparent;
    QPen pen = ShapeItemDetail::FramePen(frameColor);
    pen.setWidthF(GetFramePenWidth());
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    if (framePath != nullptr)
        painter->drawPath(*framePath);
    else
        painter->drawRect(rect);
}

void GeometricalShapeAnnotationViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    PaintPictureAndFrame(painter, nullptr);
}

void GeometricalShapeAnnotationViewItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    qDebug().noquote() << QStringLiteral("======================MOUSE PRESS");
    MarkupAnnotationViewItem::mousePressEvent(event);
}

}  // namespace Corvane::Qira
