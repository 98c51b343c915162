#pragma once
// The on-page items of markup annotations (which keep their opacity and
// turn reply and pop-up requests into signals), the items of the text
// markups (which cannot be dragged), the plain item of the kinds without
// an item of their own, and the transparent layer the erase tool covers a
// page with.

#include "Qira/Annotations/annotationviewitem.h"
#include "Qira/Annotations/markupannotation.h"

namespace Corvane::Qira {

// An item that shows the annotation's picture and its frame, nothing more.
class PlainAnnotationViewItem : public AnnotationViewItem {
    Q_OBJECT
public:
    PlainAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

class MarkupAnnotationViewItem : public AnnotationViewItem {
    Q_OBJECT
public:
    MarkupAnnotationViewItem(MarkupAnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    MarkupAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);

    void RenderBackgroundImages() override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    MarkupAnnotationPtr GetMarkupAnnotation() const { return markup; }
    double GetOpacity() const { return opacity; }

signals:
    void AddReplayRequested(Corvane::Qira::MarkupAnnotationViewItem* invoker);

public slots:
    void OpenPopNote() override;
    virtual void SetOpacity(double opacity);
    void Replay() override;

private:
    MarkupAnnotationPtr markup;
    double opacity = 1.0;
};

// The four text markups: a picture over the text, never dragged.
class TextMarkupAnnotationViewItem : public MarkupAnnotationViewItem {
    Q_OBJECT
public:
    TextMarkupAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
};

class HighlightAnnotationViewItem : public TextMarkupAnnotationViewItem {
    Q_OBJECT
public:
    using TextMarkupAnnotationViewItem::TextMarkupAnnotationViewItem;
};

class UnderlineAnnotationViewItem : public TextMarkupAnnotationViewItem {
    Q_OBJECT
public:
    using TextMarkupAnnotationViewItem::TextMarkupAnnotationViewItem;
};

class SquigglyAnnotationViewItem : public TextMarkupAnnotationViewItem {
    Q_OBJECT
public:
    using TextMarkupAnnotationViewItem::TextMarkupAnnotationViewItem;
};

class StrikeOutAnnotationViewItem : public TextMarkupAnnotationViewItem {
    Q_OBJECT
public:
    using TextMarkupAnnotationViewItem::TextMarkupAnnotationViewItem;
};

// Covers the scene while the erase tool is active; never visible.
class RemovingAnnotationLayer : public QGraphicsObject {
    Q_OBJECT
public:
    explicit RemovingAnnotationLayer(QGraphicsItem* parent = nullptr);
    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void SetBoundingRect(QRectF boundingRect);

private:
    QRectF rect;
};

}  // namespace Corvane::Qira
