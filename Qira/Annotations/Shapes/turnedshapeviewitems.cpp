/*
 * Fits an outline with a rotation handle over annotations whose content box is turned, and makes
 * requests out of the gestures on it. AlignOutline reads the four corners of the turned box,
 * builds the path used for painting and hit testing, and gives the outline an unturned rectangle
 * of the same sides, which it then turns about its centre. Dragging the handle turns only the
 * outline; the commit reaches OnChangeRotationRequest, where the subclass's RotationRequest
 * decides what to report and EmitRotationRequest sends it. The angle a turn is compared with is
 * recordedRotation, taken on selection and when the border rectangle is set.
 */
#include "Qira/Annotations/Shapes/turnedshapeviewitems.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cmath>

#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

// ---------------------------------------------------------------- outline

TurnedShapeAnnotationPrediction::TurnedShapeAnnotationPrediction(BasicPageItem* pageItem_, QGraphicsItem* parent)
    : GeometricalShapeAnnotationPrediction(pageItem_, parent),
      handle(new AnnotationRotationPredictionToolItem(pageItem_, this))
{
    // Hidden until the outline is shown; ShowPrediction and SetBoundingRect switch both together.
    handle->hide();
    connect(handle, &AnnotationRotationPredictionToolItem::ChangeRotation, this,
            &TurnedShapeAnnotationPrediction::Rotate);
    connect(handle, &AnnotationRotationPredictionToolItem::RotationCommited, this,
            &TurnedShapeAnnotationPrediction::ChangeRotationRequest);
    connect(handle, &AnnotationRotationPredictionToolItem::Pressed, this,
            &TurnedShapeAnnotationPrediction::EmitAnnotationActivated);
    if (pageItem != nullptr) handle->SetScale(pageItem->scale());
    PlaceHandle();
}

// The position is in the outline's coordinates: an outline from x = 0 that is 100 wide and a
// handle 20 wide give x = 0 + 50 - 10 = 40, and y rests the handle on the top edge. Only the
// handle's size is used, so its rectangle is taken to start at its own origin.
void TurnedShapeAnnotationPrediction::PlaceHandle()
{
    const QRectF b = boundingRect(), h = handle->boundingRect();
    handle->setPos(b.left() + b.width() / 2 - h.width() / 2, b.top() - h.height());
}

// The handle's place and the transform origin are derived from rect, so both are set after the
// base class has stored the new rectangle.
void TurnedShapeAnnotationPrediction::SetBoundingRect(QRectF r)
{
    setRotation(0);
    GeometricalShapeAnnotationPrediction::SetBoundingRect(r);
    handle->setVisible(isVisible());
    PlaceHandle();
    setTransformOriginPoint(rect.center());
}

void TurnedShapeAnnotationPrediction::ShowPrediction(bool show)
{
    handle->setVisible(show);
    GeometricalShapeAnnotationPrediction::ShowPrediction(show);
}

// Starts from spareRect and not from rect, so that zoom changes do not add up: a handle of 6 units
// gives a margin of 3, one of 3 units a margin of 1.5, whatever came before. Growing evenly on all
// sides keeps the centre, so the transform origin stays valid.
void TurnedShapeAnnotationPrediction::AdjustOnScale()
{
    // Has to precede the change of rect, which boundingRect returns; the scene would otherwise
    // keep looking for the item at its old extent.
    prepareGeometryChange();
    inset = HandleSize() / 2;
    rect = spareRect.adjusted(-inset, -inset, inset, inset);
    if (pageItem != nullptr) handle->SetScale(pageItem->scale());
    PlaceHandle();
    update();
}

// The steps add up without wrapping: eleven increases from 355 give 366, not 6. The annotation
// itself is untouched until the commit.
void TurnedShapeAnnotationPrediction::Rotate(AnnotationRotationPredictionToolItem::RotationChangeValue value)
{
    if (GetPaintState() != 2) SetPaintState(2);
    if (value == AnnotationRotationPredictionToolItem::Increase)
        setRotation(rotation() + 1);
    else if (value == AnnotationRotationPredictionToolItem::Decrease)
        setRotation(rotation() - 1);
}

// Sends the outline's full angle, the page's rotation included; the item's RotationRequest
// converts it. Paint state 2, set while turning, goes back to 1 first.
void TurnedShapeAnnotationPrediction::ChangeRotationRequest()
{
    if (traceRotation) qDebug().noquote() << QStringLiteral("ROTATION IS TO BE EMITED is: ") << rotation();
    SetPaintState(1);
    emit ChangeRotationRequestEmit(rotation());
    if (traceRotation) qDebug().noquote() << QStringLiteral("ROTATION IS TO BE EMITED");
}

void TurnedShapeAnnotationPrediction::EmitAnnotationActivated()
{
    emit AnnotationActivated(true);
}

void TurnedShapeAnnotationPrediction::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    GeometricalShapeAnnotationPrediction::mouseMoveEvent(event);
    // The corners are handles 0 to 3, so a resize hides the rotation handle and a drag of the body
    // (4) leaves it. The release brings it back.
    if (GetActiveHandle() >= TopLeft && GetActiveHandle() <= BottomLeft && handle->isVisible()) handle->hide();
}

void TurnedShapeAnnotationPrediction::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    GeometricalShapeAnnotationPrediction::mouseReleaseEvent(event);
    // If the outline is hidden by now, the handle stays hidden with it.
    if (!handle->isVisible() && isVisible()) handle->show();
}

// ---------------------------------------------------------------- items

TurnedShapeAnnotationViewItem::TurnedShapeAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                             QGraphicsItem* parent, bool clipToOutline,
                                                             TurnedShapeAnnotationPrediction* outline)
    : GeometricalShapeAnnotationViewItem(annotation_, pageItem_, parent, NoOutline{}),
      turned(dynamic_cast<TurnedAnnotation*>(annotation_.get())), clip(clipToOutline)
{
    // The base class was built with NoOutline, so the outline comes from here. It gets the item's
    // parent as its own, which makes it a sibling sharing the item's parent coordinates.
    if (outline == nullptr) outline = new TurnedShapeAnnotationPrediction(pageItem, parent);
    AdoptOutline(outline);
    connect(outline, &TurnedShapeAnnotationPrediction::ChangeRotationRequestEmit, this,
            &TurnedShapeAnnotationViewItem::OnChangeRotationRequest);
    // Needs the outline that AdoptOutline has just stored. An annotation that is not a
    // TurnedAnnotation leaves turned null, and nothing is aligned.
    AlignOutline();
    outline->ShowPrediction(false);
}

double TurnedShapeAnnotationViewItem::PageRotation() const
{
    return annotation && annotation->GetPdfPage() ? double(annotation->GetPdfPage()->GetRotation()) : 0.0;
}

void TurnedShapeAnnotationViewItem::AlignOutline()
{
    TurnedShapeAnnotationPrediction* outline = TurnedOutline();
    if (outline == nullptr || turned == nullptr) return;
    PointXUS q1, q2, q3, q4;
    turned->GetOrigRectPoints(q1, q2, q3, q4);
    // The item's position is taken off because the path is used by shape and paint, which work in
    // item coordinates.
    const auto toItem = [this](const PointXUS& p) { return BasicPageItem::PointsToPixels(QPointF(p.x, p.y)) - pos(); };
    const QPointF p1 = toItem(q1), p2 = toItem(q2), p3 = toItem(q3), p4 = toItem(q4);
    prepareGeometryChange();
    outlinePath = QPainterPath();
    // The corners come in rows: 1 to 2 is the width, 1 to 3 the height, and 4 lies opposite 1.
    // Joining them as 1, 2, 3, 4 would cross the box, hence 3, 4, 2, 1.
    outlinePath.moveTo(p3);
    outlinePath.lineTo(p4);
    outlinePath.lineTo(p2);
    outlinePath.lineTo(p1);
    outlinePath.closeSubpath();
    // Lengths do not depend on the turn: p1 at (0, 0) and p2 at (30, 40) give the unturned width
    // 50.
    const double w = QLineF(p1, p2).length(), h = QLineF(p1, p3).length();
    hasOutline = w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
    // The centre of the turned box itself: the item may show only its part
    // on the page.
    const QPointF centre = mapToParent((p1 + p4) / 2);
    outline->setTransformOriginPoint(w / 2, h / 2);
    outline->SetBoundingRect(QRectF(0, 0, w, h));
    // Turning about the middle keeps the centre in place at any angle: centre (200, 100) with
    // sides 80 and 40 gives the position (160, 80).
    outline->setPos(centre - QPointF(w / 2, h / 2));
    outline->PlaceHandle();
    try {
        // Comes after SetBoundingRect, which resets the rotation to 0. An annotation turned by 30
        // on a page turned by 90 gets an outline at 120.
        outline->setRotation(turned->GetRotate() + PageRotation());
    }
    // Logged (the wrapper logs too): the outline stays unturned.
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::TurnedShapeAnnotationViewItem::AlignOutline")
    if (!hasOutline) outline->ShowPrediction(false);
    update();
}

void TurnedShapeAnnotationViewItem::SetBorderRect(Qira::RectXUS rectXUS)
{
    GeometricalShapeAnnotationViewItem::SetBorderRect(rectXUS);
    if (TurnedOutline() != nullptr) recordedRotation = TurnedOutline()->rotation();
}

// Calls MarkupAnnotationViewItem directly, past GeometricalShapeAnnotationViewItem, because the
// outline is switched here, with hasOutline as an extra condition.
void TurnedShapeAnnotationViewItem::SetSelected(bool on)
{
    if (TurnedShapeAnnotationPrediction* outline = TurnedOutline()) {
        if (on && hasOutline) {
            outline->ShowPrediction(true);
            outline->SetPaintState(1);
            recordedRotation = outline->rotation();
        } else {
            outline->ShowPrediction(false);
        }
    }
    MarkupAnnotationViewItem::SetSelected(on);
}

void TurnedShapeAnnotationViewItem::AdjustPredictionOnScale()
{
    if (TurnedShapeAnnotationPrediction* outline = TurnedOutline()) outline->AdjustOnScale();
}

// Without a page item there is no page number to report, and an unchanged angle sends nothing.
void TurnedShapeAnnotationViewItem::OnChangeRotationRequest(qreal rotation)
{
    qreal reported = 0;
    if (pageItem != nullptr && RotationRequest(rotation, reported))
        EmitRotationRequest(pageItem->GetPageNo(), reported);
}

QPainterPath TurnedShapeAnnotationViewItem::shape() const
{
    if (hasOutline) return outlinePath;
    QPainterPath path;
    path.addRect(rect);
    return path;
}

void TurnedShapeAnnotationViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QPainterPath* path = hasOutline ? &outlinePath : nullptr;
    // Stamps pass false for clip and watermarks true, so only a watermark's picture is cut to the
    // turned box; the frame follows the box for both.
    PaintPictureAndFrame(painter, path, clip ? path : nullptr);
}

StampAnnotationViewItem::StampAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                 QGraphicsItem* parent)
    : TurnedShapeAnnotationViewItem(std::move(annotation_), pageItem_, parent, false,
                                    new StampAnnotationPrediction(pageItem_, parent))
{
}

// The signal carries the concrete item type, so each kind emits its own.
void StampAnnotationViewItem::EmitRotationRequest(quint32 pageNo, qreal reported)
{
    emit ChangeRotationRequestEmit(pageNo, reported, this);
}

// With the page at 90 and the stamp at 30 the outline starts at 120; turned to 130, it reports 130
// - 90 = 40, the stamp's new angle.
bool StampAnnotationViewItem::RotationRequest(qreal rotation, qreal& reported) const
{
    if (rotation == GetRecordedRotation()) return false;
    reported = rotation - PageRotation();
    return true;
}

WatermarkAnnotationViewItem::WatermarkAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                         QGraphicsItem* parent)
    : TurnedShapeAnnotationViewItem(std::move(annotation_), pageItem_, parent, true,
                                    new WatermarkAnnotationPrediction(pageItem_, parent))
{
    setZValue(0.0);
    if (auto* watermark = dynamic_cast<WatermarkAnnotation*>(annotation.get())) SetOpacity(watermark->GetOpacity());
}

WatermarkAnnotationViewItem::~WatermarkAnnotationViewItem()
{
    qDebug().noquote() << QStringLiteral("WatermarkAnnotationViewItem::~WatermarkAnnotationViewItem()");
}

void WatermarkAnnotationViewItem::AdjustPredictionOnScale()
{
    qDebug().noquote() << QStringLiteral("ADJUST PREDICTION ON SCALE: ");
    TurnedShapeAnnotationViewItem::AdjustPredictionOnScale();
}

// Both ends are converted before they are subtracted, so the offset is in points.
void WatermarkAnnotationViewItem::EmitMoveOperation(QLineF offset)
{
    if (pageItem == nullptr) return;
    const QPointF a = BasicPageItem::PixelsToPoints(offset.p1()), b = BasicPageItem::PixelsToPoints(offset.p2());
    emit WatermarkItemMoved(pageItem->GetPageNo(), this, OffsetXUS{b.x() - a.x(), b.y() - a.y()});
}

void WatermarkAnnotationViewItem::EmitResizeOperation(QRectF r)
{
    if (pageItem == nullptr) return;
    emit WatermarkBoundingRectChanged(pageItem->GetPageNo(), this, BasicPageItem::PixelsToPointsRect(r));
}

// From 120 to 130 this reports 10. The page's rotation is part of both angles and cancels out.
bool WatermarkAnnotationViewItem::RotationRequest(qreal rotation, qreal& reported) const
{
    if (rotation == GetRecordedRotation()) return false;
    reported = rotation - GetRecordedRotation();
    return true;
}

void WatermarkAnnotationViewItem::EmitRotationRequest(quint32 pageNo, qreal reported)
{
    emit ChangeRotationRequestEmit(pageNo, reported, this);
}

}  // namespace Corvane::Qira
