/*
 * Drags several members as one without moving them itself. AddItem splits each member in two, the
 * item becoming a child of this group and its outline a child of the outline group, and RemoveItem
 * undoes both. A press stores the pointer and the outline group's corner, each move shifts only
 * the outline group, and the release measures how far that corner travelled, puts the outlines
 * back at (0, 0) and emits the difference. Whoever receives GroupMoved has to do the actual move.
 */
#include "Qira/Annotations/annotationgroupitem.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

#include "Qira/Annotations/annotationviewitem.h"
#include "Qira/Views/BasicPageItem.h"

namespace Corvane::Qira {

AnnotationGroupItem::AnnotationGroupItem(BasicPageItem* pageItem_, QGraphicsItem* parent)
    : QObject(nullptr), QGraphicsItemGroup(parent), pageItem(pageItem_)
{
    // The flag must come before setSelected, which has no effect on an item that is not
    // selectable; likewise ItemIsFocusable must precede setFocus below.
    setFlag(QGraphicsItem::ItemIsSelectable);
    setSelected(true);
    setFlag(QGraphicsItem::ItemIsFocusable);
    setAcceptHoverEvents(true);
    // Above the page's other annotations, as the members were.
    setZValue(1.0);
    setFocus(Qt::OtherFocusReason);
    outlines = new AnnotationGroupPrediction(this);
    SetOutlinesVisible(outlines, false);
}

AnnotationGroupItem::~AnnotationGroupItem() = default;

void AnnotationGroupItem::ReleaseItems()
{
    // GetItems returns a separate list, so taking members out of the group does not disturb this
    // loop.
    for (AnnotationViewItem* item : GetItems()) RemoveItem(item);
}

void AnnotationGroupItem::AddItem(AnnotationViewItem* item)
{
    // Null and repeated items are ignored, so a caller may add the same item twice.
    if (item == nullptr || Contains(item)) return;
    addToGroup(item);
    if (AnnotationViewPrediciton* outline = item->GetPrediction()) outlines->addToGroup(outline);
}

void AnnotationGroupItem::RemoveItem(AnnotationViewItem* item)
{
    if (item == nullptr || !Contains(item)) return;
    AnnotationViewPrediciton* outline = item->GetPrediction();
    if (outline != nullptr && outline->parentItem() == outlines) {
        outlines->removeFromGroup(outline);
        outline->ShowPrediction(false);
    }
    // This must precede the reparenting below: only afterwards is item->parentItem() the group's
    // own parent. Leaving the outline group has merely made the outline a child of this group.
    removeFromGroup(item);
    if (outline != nullptr) {
        // The outline goes back beside its item, which lays it out as its
        // kind does (a turned one about its centre, a dragged one hidden).
        outline->setParentItem(item->parentItem());
        item->RealignPrediction();
    }
}

QList<AnnotationViewItem*> AnnotationGroupItem::GetItems() const
{
    QList<AnnotationViewItem*> items;
    for (QGraphicsItem* child : childItems())
        if (auto* item = dynamic_cast<AnnotationViewItem*>(child)) items.append(item);
    return items;
}

bool AnnotationGroupItem::Contains(const AnnotationViewItem* item) const
{
    return item != nullptr && item->parentItem() == this;
}

QGraphicsItem* AnnotationGroupItem::ItemAt(qreal x, qreal y) const
{
    // Members are direct children, so mapFromParent turns group coordinates into the member's own.
    // Where members overlap, the first in GetItems order wins.
    for (AnnotationViewItem* item : GetItems())
        if (item->GetSelectionPath().contains(item->mapFromParent(QPointF(x, y)))) return item;
    return nullptr;
}

void AnnotationGroupItem::SetOutlinesVisible(AnnotationGroupPrediction* group, bool visible)
{
    if (group == nullptr) return;
    for (QGraphicsItem* child : group->childItems())
        if (auto* outline = dynamic_cast<AnnotationViewPrediciton*>(child)) outline->ShowPrediction(visible);
    group->setVisible(visible);
}

QPainterPath AnnotationGroupItem::shape() const
{
    QPainterPath path;
    // With the default odd-even rule, the area where two members overlap could count as outside
    // and miss the mouse.
    path.setFillRule(Qt::WindingFill);
    for (AnnotationViewItem* item : GetItems()) path.addPath(item->mapToParent(item->GetSelectionPath()));
    return path;
}

void AnnotationGroupItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QGraphicsItemGroup::hoverMoveEvent(event);
}

void AnnotationGroupItem::keyPressEvent(QKeyEvent* event)
{
    // The event is valid only during this call, so a receiver must be connected directly, not
    // queued.
    emit KeyPressed(event);
}

QPointF AnnotationGroupItem::OutlineCornerInPage() const
{
    // The outline group's origin stands for all outlines, since they move together; only the
    // difference between two such corners is used.
    const QPointF corner = outlines->mapToParent(QPointF(0, 0));
    return pageItem != nullptr ? pageItem->mapFromItem(this, corner) : corner;
}

void AnnotationGroupItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    pressPoint = event->scenePos();
    // Taken before any move, as the start from which the release measures the travel.
    pressCorner = OutlineCornerInPage();
    dragging = false;
}

void AnnotationGroupItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->buttons() != Qt::LeftButton) return;
    SetOutlinesVisible(outlines, true);
    setCursor(Qt::SizeAllCursor);
    dragging = true;
    // The pointer's move in the group's coordinates (the page item's turn
    // taken out), so that the outlines follow it on the screen.
    const QPointF d = mapFromScene(event->scenePos()) - mapFromScene(event->lastScenePos());
    const QRectF o = outlines->mapRectToParent(outlines->childrenBoundingRect());
    // Without a page item the limits equal the outlines' own rectangle, so every step is cut to
    // zero.
    const QRectF p = pageItem != nullptr ? mapRectFromItem(pageItem, pageItem->boundingRect()) : o;
    // Each way stops with the outlines' edge on the page's edge; an edge
    // already past it does not move further out.
    double dx = d.x(), dy = d.y();
    // With the page's left at 0 and the outlines' left at 5, a step of -8 becomes -5. With the
    // outlines already at -3, the inner max gives 3 and the outer min turns it into 0, so they are
    // not pushed back either.
    if (dx < 0)
        dx = std::min(0.0, std::max(dx, p.left() - o.left()));
    else if (dx > 0)
        dx = std::max(0.0, std::min(dx, p.right() - o.right()));
    if (dy < 0)
        dy = std::min(0.0, std::max(dy, p.top() - o.top()));
    else if (dy > 0)
        dy = std::max(0.0, std::min(dy, p.bottom() - o.bottom()));
    if (dx != 0 || dy != 0) outlines->moveBy(dx, dy);
    outlines->update();
    event->accept();
}

void AnnotationGroupItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    releasePoint = event->scenePos();
    // Less than one scene unit between press and release counts as a click.
    const bool click = QLineF(pressPoint, releasePoint).length() < 1.0;
    if (event->modifiers() == Qt::ControlModifier && click) {
        if (auto* item = dynamic_cast<AnnotationViewItem*>(ItemAt(event->pos().x(), event->pos().y()))) {
            event->accept();
            emit ItemClickedWithCtrlOn(item);
        }
        return;
    }
    // Must be read before setPos(0, 0) below, which wipes out the travel.
    const QPointF corner = OutlineCornerInPage();
    SetOutlinesVisible(outlines, false);
    outlines->setPos(0, 0);
    setCursor(Qt::ArrowCursor);
    if (!dragging) return;
    dragging = false;
    if (std::abs(pressPoint.x() - releasePoint.x()) <= 1e-12 && std::abs(pressPoint.y() - releasePoint.y()) <= 1e-12)
        return;
    // Where the outlines went, in page points: every member ends where its
    // outline was released.
    const QPointF a = BasicPageItem::PixelsToPoints(pressCorner), b = BasicPageItem::PixelsToPoints(corner);
    const OffsetXUS offset{b.x() - a.x(), b.y() - a.y()};
    event->accept();
    // A drag held back entirely by the page's edge gives a zero offset and emits nothing.
    if (offset.x != 0 || offset.y != 0) emit GroupMoved(this, offset);
}

}  // namespace Corvane::Qira
