/*
 * Draws the rotation handle and translates mouse events on it into signals; it turns nothing
 * itself. The interaction mode of the page's view decides whether a press or release is handled
 * here or ignored so that it can reach what lies below. Between the two, each move is reduced by
 * StepOf to a direction. Size follows from scale, which SetScale sets together with the bounding
 * rectangle.
 */
#include "Qira/Annotations/Shapes/rotationhandle.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocView.h"

namespace Corvane::Qira {

InteractionMode InteractionModeOf(const BasicPageItem* pageItem)
{
    auto* view = pageItem != nullptr ? dynamic_cast<MainDocView*>(pageItem->GetView()) : nullptr;
    return view != nullptr ? view->GetInteractionMode() : InteractionMode{};
}

AnnotationRotationPredictionToolItem::AnnotationRotationPredictionToolItem(BasicPageItem* pageItem_,
                                                                           QGraphicsItem* parent)
    : QGraphicsObject(parent), pageItem(pageItem_)
{
    // The static makes the registration run once per process; Qt needs it to carry the enum
    // through queued connections under this name.
    static const int registered =
        qRegisterMetaType<RotationChangeValue>("AnnotationRotationPredictionToolItem::RotationChangeValue");
    (void)registered;
    setFlag(QGraphicsItem::ItemIsFocusable);
    // Qt's base press handler ignores a left press on an item that is neither selectable nor
    // movable; the handle would then not grab the mouse and would get no moves.
    setFlag(QGraphicsItem::ItemIsSelectable);
    setAcceptHoverEvents(true);
    const int side = UIScaled(32);
    if (const auto pixmap = MakePixmap(QStringLiteral(":/Images/Cursors/Rotate-cursor.%1").arg(GetUIImageSuffix()),
                                       side, side);
        pixmap && !pixmap->isNull())
        setCursor(QCursor(*pixmap, -1, -1));
    // Gives rect its first size; until then the bounding rectangle is empty.
    SetScale(1.0);
}

void AnnotationRotationPredictionToolItem::SetScale(double s)
{
    // Sizes are divided by the scale, so zero, negative, infinite and NaN values are refused and
    // the previous scale stays. The negated comparison is what catches NaN.
    if (!(s > 0) || !std::isfinite(s)) return;
    scale = s;
    // Must come before rect changes, as the scene still needs the old bounds to update its index
    // and repaint the area left behind.
    prepareGeometryChange();
    rect = QRectF(0, 0, UIScaledF(8) / scale, UIScaledF(24) / scale);
}

AnnotationRotationPredictionToolItem::RotationChangeValue AnnotationRotationPredictionToolItem::StepOf(QPointF d)
{
    if (d.x() >= 0 && d.y() >= 0) return Increase;
    if (d.x() < 0 && d.y() < 0) return Decrease;
    // From here on one axis runs against the other, and a drift below 1 is forgiven: (5, -0.5) is
    // Increase, (5, -3) ends as NoChange. The order matters for tiny moves: (0.5, -0.5) fits this
    // test and a Decrease test below, and this one wins.
    if (d.x() > 0 && std::abs(d.y()) < 1) return Increase;
    if (d.y() > 0 && std::abs(d.x()) < 1) return Increase;
    if (d.y() < 0 && std::abs(d.x()) < 1) return Decrease;
    if (d.x() < 0 && std::abs(d.y()) < 1) return Decrease;
    return NoChange;
}

QPainterPath AnnotationRotationPredictionToolItem::shape() const
{
    const double w = UIScaledF(8) / scale;
    QPainterPath path;
    path.addRect(QRectF(rect.topLeft(), QSizeF(w, UIScaled(8) / scale)));
    return path;
}

void AnnotationRotationPredictionToolItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double w = UIScaledF(8) / scale, h = UIScaledF(24) / scale;
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(Qt::blue, UIScaled(1));
    // A cosmetic pen keeps its width whatever the view's transform, matching the size compensated
    // through scale.
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QRectF(rect.topLeft(), QSizeF(w, w)));
    painter->drawLine(QPointF(w / 2, w), QPointF(w / 2, h));
}

void AnnotationRotationPredictionToolItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const InteractionMode mode = InteractionModeOf(pageItem);
    if (mode.kind == 1 && mode.selectionTool == 0) {
        // Sent before the base handler runs, since that one may change the selection.
        emit Pressed();
        QGraphicsObject::mousePressEvent(event);
    } else if (IsAddingTool(mode)) {
        event->ignore();
    }
}

void AnnotationRotationPredictionToolItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // Both positions are mapped to the scene so that the direction does not turn with the item:
    // under a parent turned by 180 degrees, a move to the right has a negative x in item
    // coordinates but a positive one here.
    const RotationChangeValue step = StepOf(mapToScene(event->pos()) - mapToScene(event->lastPos()));
    if (step != NoChange)
        emit ChangeRotation(step);
    else
        QGraphicsObject::mouseMoveEvent(event);
}

void AnnotationRotationPredictionToolItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (IsAddingTool(InteractionModeOf(pageItem))) {
        event->ignore();
        return;
    }
    // Sent even if no move came between press and release, so a receiver must cope with a commit
    // that changes nothing.
    emit RotationCommited();
    QGraphicsObject::mouseReleaseEvent(event);
}

}  // namespace Corvane::Qira
