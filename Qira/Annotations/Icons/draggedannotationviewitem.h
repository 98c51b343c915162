#pragma once
// The items dragged as a whole by a dashed outline: sticky notes, carets,
// file attachments and free texts. A selected item dragged with the left
// button moves its outline, which lies beside the item in the page item's
// coordinates and stops at the page's edges (whatever the view's turn);
// the release reports the outline's move in page points when it moved by a
// page pixel or more. Icons (notes, carets, attachments) keep upright when
// the view turns.

#include <QPointer>

#include "Qira/Annotations/markupannotationviewitem.h"

namespace Corvane::Qira {

// An outline: its rectangle in a blue line of one pixel, dashed unless
// another pen style is given.
class DraggedAnnotationPrediction : public AnnotationViewPrediciton {
    Q_OBJECT
public:
    explicit DraggedAnnotationPrediction(QGraphicsItem* parent, Qt::PenStyle penStyle = Qt::DashLine);
    void Resize(double, double) override {}
    void SetBoundingRect(QRectF rect) override;
    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QRectF rect;

private:
    Qt::PenStyle penStyle;
};

class DraggedAnnotationViewItem : public MarkupAnnotationViewItem {
    Q_OBJECT
public:
    ~DraggedAnnotationViewItem() override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void SetBorderRect(Qira::RectXUS rectXUS) override;
    // The outline shows only while the item is dragged.
    void RealignPrediction() override;
    void UpdateTotalRotation() override;

protected:
    // outline: the item's outline, made with the item's parent as its
    // parent (null: a plain rectangle).
    DraggedAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent, bool upright,
                              DraggedAnnotationPrediction* outline = nullptr);
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // The outline over the item as it shows on the page, undragged.
    virtual void ResetPrediction();

private:
    bool upright;
    QPointF pressCorner;
    // The outline's owner is the layer; it goes with the item.
    QPointer<AnnotationViewPrediciton> outline;
};

}  // namespace Corvane::Qira
