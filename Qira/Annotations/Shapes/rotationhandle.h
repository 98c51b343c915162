#pragma once
// The knob on a short stem above a turnable outline (stamps, watermarks).
// It keeps 8 x 24 interface pixels at any zoom. A drag reports only its
// direction, one step per mouse move: forward (right or down) or back
// (left or up); the outline turns itself by one degree a step. A press
// announces the turn, the release commits it.

#include <QGraphicsObject>

#include "Qira/Views/PageRenderingJob.h"

namespace Corvane::Qira {

class BasicPageItem;

// The current interaction mode of the view that shows pageItem; the
// default mode without one.
InteractionMode InteractionModeOf(const BasicPageItem* pageItem);
// The adding tools, whose clicks pass through items to the page.
inline bool IsAddingTool(const InteractionMode& mode)
{
    return mode.kind == 3 && mode.annotationTool >= 2 && mode.annotationTool <= 10;
}
inline bool IsEraseTool(const InteractionMode& mode) { return mode.kind == 3 && mode.annotationTool == 11; }

class AnnotationRotationPredictionToolItem : public QGraphicsObject {
    Q_OBJECT
public:
    enum RotationChangeValue { Increase = 0, Decrease = 1, NoChange = 2 };
    Q_ENUM(RotationChangeValue)

    AnnotationRotationPredictionToolItem(BasicPageItem* pageItem, QGraphicsItem* parent);

    // The zoom the handle compensates.
    void SetScale(double scale);
    double GetScale() const { return scale; }
    // The step one mouse move of d (scene units) reports; NoChange for a
    // diagonal move against the grain.
    static RotationChangeValue StepOf(QPointF d);

    QRectF boundingRect() const override { return rect; }
    // Only the knob reacts to the mouse, not the stem.
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void ChangeRotation(Corvane::Qira::AnnotationRotationPredictionToolItem::RotationChangeValue value);
    void RotationCommited();
    void Pressed();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    BasicPageItem* pageItem;
    double scale = 1.0;
    QRectF rect;
};

}  // namespace Corvane::Qira
