/*
 * Implements transparent items that fill a rectangle set from outside, two of them turning presses
 * into signals and one drawing an image. That rectangle is also the item's bounding rectangle, so
 * it decides what is repainted and where the mouse is caught. Until it is set, the item is empty
 * and catches nothing.
 */
#include "Qira/Views/CoverItems.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace Corvane::Qira {

HandToolCoverItem::HandToolCoverItem(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setCursor(Qt::OpenHandCursor);
}

void HandToolCoverItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->fillRect(rect, Qt::transparent);
}

void HandToolCoverItem::SetBoundingRect(QRectF boundingRect)
{
    // Has to come before the assignment: the scene still needs the old boundingRect() to repaint
    // the area the item leaves.
    prepareGeometryChange();
    rect = boundingRect;
}

void HandToolCoverItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    setCursor(Qt::ClosedHandCursor);
    // Accepted, so the release comes here too.
    event->accept();
    // The position is in the item's own coordinates, not the scene's.
    emit MousePressed(event->pos());
}

void HandToolCoverItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    setCursor(Qt::OpenHandCursor);
    emit MouseReleased(event->pos());
}

TakeSnapshotCoverItem::TakeSnapshotCoverItem(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setCursor(Qt::CrossCursor);
}

void TakeSnapshotCoverItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->fillRect(rect, Qt::transparent);
}

void TakeSnapshotCoverItem::SetBoundingRect(QRectF boundingRect)
{
    prepareGeometryChange();
    rect = boundingRect;
}

void TakeSnapshotCoverItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    setCursor(Qt::CrossCursor);
    // Accepting makes this item the mouse grabber and keeps the press from the items below.
    event->accept();
    // Rounds to the nearest pixel: (10.6, 4.2) is sent as (11, 4).
    emit MousePressed(event->pos().toPoint());
}

void TakeSnapshotCoverItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*) { setCursor(Qt::CrossCursor); }

LayerItem::LayerItem(QGraphicsItem* parent) : QGraphicsItem(parent)
{
    setFlag(QGraphicsItem::ItemIgnoresTransformations, false);
}

void LayerItem::SetImage(const QImage& value)
{
    image = value;
    update();
}

void LayerItem::SetBoundingRect(const QRectF& boundingRect)
{
    prepareGeometryChange();
    rect = boundingRect;
}

void LayerItem::SetIgnoresTransformations(bool ignores)
{
    setFlag(QGraphicsItem::ItemIgnoresTransformations, ignores);
}

void LayerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->fillRect(rect, Qt::transparent);
    if (!image.isNull()) painter->drawImage(rect, image);
}

}  // namespace Corvane::Qira
