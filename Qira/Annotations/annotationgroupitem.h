#pragma once
// The items of a selection of several movable annotations of one page,
// gathered so that one drag moves them all. The members keep drawing
// themselves; their drag outlines travel in a child group that the drag
// moves (in the page item's coordinates, whatever the view's turn) and that
// stops with its edge on the page's edge. The release reports one offset in
// page points; the controller moves the annotations through one command and
// the members follow their changed annotations. A Ctrl+click on a member
// asks to take it out of the selection.

#include <QGraphicsItemGroup>
#include <QObject>

#include "Qira/Annotations/annotation.h"

class QGraphicsSceneMouseEvent;
class QKeyEvent;

namespace Corvane::Qira {

class AnnotationViewItem;
class BasicPageItem;

// Gathers the members' outlines so that one transform moves them all.
class AnnotationGroupPrediction : public QGraphicsItemGroup {
public:
    explicit AnnotationGroupPrediction(QGraphicsItem* parent) : QGraphicsItemGroup(parent) {}
};

class AnnotationGroupItem : public QObject, public QGraphicsItemGroup {
    Q_OBJECT
public:
    AnnotationGroupItem(BasicPageItem* pageItem, QGraphicsItem* parent);
    ~AnnotationGroupItem() override;

    // Every member back to the group's parent with its outline (before the
    // group is deleted; a group deleted with its page takes its members).
    void ReleaseItems();
    void AddItem(AnnotationViewItem* item);
    void RemoveItem(AnnotationViewItem* item);
    QList<AnnotationViewItem*> GetItems() const;
    bool Contains(const AnnotationViewItem* item) const;
    // The member whose selection path holds (x, y) of the group's
    // coordinates; null when none does.
    QGraphicsItem* ItemAt(qreal x, qreal y) const;
    static void SetOutlinesVisible(AnnotationGroupPrediction* outlines, bool visible);
    AnnotationGroupPrediction* GetOutlines() const { return outlines; }
    BasicPageItem* GetPageItem() const { return pageItem; }

    QPainterPath shape() const override;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

signals:
    void KeyPressed(QKeyEvent* event);
    void GroupMoved(Corvane::Qira::AnnotationGroupItem* invoker, Corvane::Qira::OffsetXUS translationVector);
    void ItemClickedWithCtrlOn(Corvane::Qira::AnnotationViewItem* item);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // The outlines' corner in the page item's coordinates.
    QPointF OutlineCornerInPage() const;

    BasicPageItem* pageItem;
    QPointF pressPoint;
    QPointF releasePoint;
    QPointF pressCorner;
    bool dragging = false;
    AnnotationGroupPrediction* outlines;
};

}  // namespace Corvane::Qira
