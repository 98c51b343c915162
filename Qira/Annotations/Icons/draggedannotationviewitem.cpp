/*
 * Drags an annotation as a whole by moving an outline beside it while the item stays where it is.
 * A press lays the outline over the item and notes its corner, moves shift the outline within the
 * page, and the release compares the corners and emits ItemMoved with the offset in points. The
 * drag lives in the outline's position, so ResetPrediction clears it after a new placement, a page
 * turn, a press and a release.
 */
#include "Qira/Annotations/Icons/draggedannotationviewitem.h"

#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>

#include <algorithm>

#include "Qira/Annotations/annotationlog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"

namespace Corvane::Qira {

DraggedAnnotationPrediction::DraggedAnnotationPrediction(QGraphicsItem* parent, Qt::PenStyle penStyle_)
    : AnnotationViewPrediciton(parent), penStyle(penStyle_)
{
}

void DraggedAnnotationPrediction::SetBoundingRect(QRectF r)
{
    // boundingRect returns rect, so the scene must hear of the change before rect is written;
    // otherwise its index keeps the old area.
    prepareGeometryChange();
    rect = r;
}

void DraggedAnnotationPrediction::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(Qt::blue, UIScaled(1), penStyle, Qt::RoundCap);
    pen.setCosmetic(true);
    painter->setClipRect(rect.adjusted(-1, -1, 1, 1));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
}

DraggedAnnotationViewItem::DraggedAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                     QGraphicsItem* parent, bool upright_,
                                                     DraggedAnnotationPrediction* made)
    : MarkupAnnotationViewItem(annotation_, pageItem_, parent), upright(upright_)
{
    setAcceptHoverEvents(true);
    // The outline is the item's sibling: it moves in the page's coordinates,
    // whatever turn the icon takes.
    prediction = made != nullptr ? made : new DraggedAnnotationPrediction(parent);
    outline = prediction;
    prediction->setZValue(0.0);
    prediction->hide();
    // A virtual call in a constructor runs this class's version, so a derived class with its own
    // ResetPrediction has to call it again in its constructor.
    ResetPrediction();
    if (upright && pageItem != nullptr) {
        connect(pageItem, &QGraphicsObject::rotationChanged, this, &DraggedAnnotationViewItem::UpdateTotalRotation);
        UpdateTotalRotation();
    }
}

DraggedAnnotationViewItem::~DraggedAnnotationViewItem()
{
    // The parent may have deleted the outline already; the QPointer is then null and the delete
    // does nothing.
    delete outline.data();
}

void DraggedAnnotationViewItem::ResetPrediction()
{
    if (prediction == nullptr) return;
    prediction->setPos(0, 0);
    prediction->setTransform(QTransform());
    // The rectangle is given in the parent's coordinates, so position and transform must be
    // cleared first or a past drag would be added to it. With no parent the mapping is to the
    // scene.
    prediction->SetBoundingRect(mapRectToItem(prediction->parentItem(), rect));
}

void DraggedAnnotationViewItem::RealignPrediction()
{
    if (prediction == nullptr) return;
    ResetPrediction();
    prediction->hide();
}

void DraggedAnnotationViewItem::SetBorderRect(Qira::RectXUS rectXUS)
{
    // Placed anew: the counter-turn starts again from the new corner.
    const QTransform turn = transform();
    setTransform(QTransform());
    AnnotationViewItem::SetBorderRect(rectXUS);
    setTransform(turn);
    ResetPrediction();
}

void DraggedAnnotationViewItem::UpdateTotalRotation()
{
    if (pageItem == nullptr || !upright) return;
    const double r = pageItem->rotation();
    // Only the difference is applied, on top of the present transform: when the page goes from 90
    // to 180 degrees the item turns by a further -90, and a repeated call with the same angle
    // turns nothing.
    const double change = r - totalRotation;
    totalRotation = r;
    if (change != 0) {
        const QPointF corner = rect.topLeft();
        setTransform(QTransform().translate(corner.x(), corner.y()).rotate(-change).translate(-corner.x(), -corner.y()),
                     true);
    }
    ResetPrediction();
    update();
}

void DraggedAnnotationViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QImage& image = cachedImages.value(paintState);
    if (!image.isNull() && !rect.isEmpty()) painter->drawImage(GetPictureRect(image), image);
    PaintFrame(painter);
}

void DraggedAnnotationViewItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    try {
        if (event->button() == Qt::LeftButton && prediction != nullptr && pageItem != nullptr) {
            ResetPrediction();
            // Taken after the reset and in the page item's coordinates, as the release takes its
            // corner, so that their difference is the drag alone.
            pressCorner = prediction->mapToItem(pageItem, prediction->boundingRect().topLeft());
            if (selected) setCursor(Qt::SizeAllCursor);
        }
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::DraggedAnnotationViewItem::mousePressEvent")
    MarkupAnnotationViewItem::mousePressEvent(event);
}

void DraggedAnnotationViewItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    try {
        if (!selected || event->buttons() != Qt::LeftButton || prediction == nullptr || pageItem == nullptr) return;
        emit HideAnnotationToolTip();
        prediction->show();
        // Everything in the page item's coordinates.
        const QPointF d = pageItem->mapFromScene(event->scenePos()) - pageItem->mapFromScene(event->lastScenePos());
        const QRectF o = prediction->mapRectToItem(pageItem, prediction->boundingRect());
        const QRectF p = pageItem->boundingRect();
        // Only the edge that leads the movement is held to the page. With the page's bottom at
        // 800, the outline's at 790 and a step of 25, the target 815 is cut to 800 and ty is 10.
        const double edgeY = d.y() < 0 ? o.top() : o.bottom();
        const double ty = std::max(std::min(edgeY + d.y(), p.bottom()), p.top()) - edgeY;
        const double edgeX = d.x() < 0 ? o.left() : o.right();
        const double tx = std::max(std::min(edgeX + d.x(), p.right()), p.left()) - edgeX;
        // moveBy works in the parent's coordinates. Subtracting the mapped origin removes the
        // parent's offset and leaves its turn and scale.
        const QPointF shift = prediction->parentItem() != nullptr
                                  ? prediction->parentItem()->mapFromItem(pageItem, QPointF(tx, ty)) -
                                        prediction->parentItem()->mapFromItem(pageItem, QPointF(0, 0))
                                  : QPointF(tx, ty);
        prediction->moveBy(shift.x(), shift.y());
        prediction->update();
        event->accept();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::DraggedAnnotationViewItem::mouseMoveEvent")
}

void DraggedAnnotationViewItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    try {
        if (prediction != nullptr) prediction->hide();
        if (selected && event->button() == Qt::LeftButton && prediction != nullptr && pageItem != nullptr) {
            const QPointF corner = prediction->mapToItem(pageItem, prediction->boundingRect().topLeft());
            const QPointF to = BasicPageItem::PixelsToPoints(corner);
            const QPointF from = BasicPageItem::PixelsToPoints(pressCorner);
            const bool moved = QLineF(corner, pressCorner).length() >= 1.0;
            // The corner had to be read before this call, which puts the outline back over the
            // item; receivers of ItemMoved find it already reset.
            ResetPrediction();
            if (moved) emit ItemMoved(pageItem->GetPageNo(), this, OffsetXUS{to.x() - from.x(), to.y() - from.y()});
        }
        setCursor(Qt::ArrowCursor);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::DraggedAnnotationViewItem::mouseReleaseEvent")
    MarkupAnnotationViewItem::mouseReleaseEvent(event);
}

}  // namespace Corvane::Qira
