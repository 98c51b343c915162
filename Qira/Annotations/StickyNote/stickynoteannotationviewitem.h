#pragma once
// The icon of a sticky note on its page: it stays upright when the view
// turns, and a selected note is dragged through a dashed outline that
// moves in the page item's coordinates and stops at the page's edges.

#include <QPointer>

#include "Qira/Annotations/StickyNote/stickynoteannotation.h"
#include "Qira/Annotations/markupannotationviewitem.h"

namespace Corvane::Qira {

class StickyNoteAnnotationPrediction : public AnnotationViewPrediciton {
    Q_OBJECT
public:
    StickyNoteAnnotationPrediction(AnnotationPtr annotation, QGraphicsItem* parent);
    void Resize(double, double) override {}
    void SetBoundingRect(QRectF rect) override;
    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF rect;
    AnnotationPtr annotation;
};

class StickyNoteAnnotationViewItem : public MarkupAnnotationViewItem {
    Q_OBJECT
public:
    StickyNoteAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    ~StickyNoteAnnotationViewItem() override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void SetBorderRect(Qira::RectXUS rectInUserSpace) override;
    void UpdateTotalRotation() override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // The outline over the icon as it shows on the page, undragged.
    void ResetPrediction();
    StickyNoteAnnotationPrediction* Outline() const;

    QPointF pressCorner;
    // The outline's owner is the layer; it goes with the item.
    QPointer<AnnotationViewPrediciton> outline;
    std::shared_ptr<StickyNoteAnnotation> note;
};

}  // namespace Corvane::Qira
