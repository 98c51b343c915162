#pragma once
// Stamps and watermarks on their page: the picture, framed by the turned
// content box (which is also the item's shape, so that clicks follow the
// turned box), and the shape outline turned by the annotation's angle plus
// the page's rotation, with a rotation handle centred above its top edge.
// The handle turns the outline one degree a step; its release asks for the
// new angle: a stamp's item reports the stamp's new angle, a watermark's
// the change (clockwise positive), and the controller makes the command.
// A content box of no area shows no outline; the item stays selectable by
// its rectangle.

#include "Qira/Annotations/Shapes/rotationhandle.h"
#include "Qira/Annotations/Shapes/shapeannotationviewitem.h"

namespace Corvane::Qira {

class TurnedAnnotation;

class TurnedShapeAnnotationPrediction : public GeometricalShapeAnnotationPrediction {
    Q_OBJECT
public:
    TurnedShapeAnnotationPrediction(BasicPageItem* pageItem, QGraphicsItem* parent);

    // Also unturns the outline and turns it about the new rectangle's centre.
    void SetBoundingRect(QRectF r) override;
    void ShowPrediction(bool show) override;
    // The handle keeps its interface size at the page's zoom.
    void AdjustOnScale();
    void PlaceHandle();
    AnnotationRotationPredictionToolItem* GetHandle() const { return handle; }

signals:
    void ChangeRotationRequestEmit(qreal rotation);

private slots:
    void Rotate(Corvane::Qira::AnnotationRotationPredictionToolItem::RotationChangeValue value);
    void ChangeRotationRequest();
    void EmitAnnotationActivated();

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    AnnotationRotationPredictionToolItem* handle;
};

// A watermark's outline: the turned outline, whose activation can also be
// taken back.
class WatermarkAnnotationPrediction final : public TurnedShapeAnnotationPrediction {
    Q_OBJECT
public:
    WatermarkAnnotationPrediction(BasicPageItem* pageItem, QGraphicsItem* parent)
        : TurnedShapeAnnotationPrediction(pageItem, parent)
    {
    }

private slots:
    void EmitAnnotationDeactivated() { emit AnnotationActivated(false); }
};

class TurnedShapeAnnotationViewItem : public GeometricalShapeAnnotationViewItem {
    Q_OBJECT
public:
    void SetSelected(bool selected) override;
    void SetBorderRect(Qira::RectXUS rectXUS) override;
    void AdjustPredictionOnScale() override;
    TurnedShapeAnnotationPrediction* TurnedOutline() const
    {
        return static_cast<TurnedShapeAnnotationPrediction*>(prediction);
    }
    const QPainterPath& GetOutlinePath() const { return outlinePath; }
    // Whether the content box has an area (else no outline shows).
    bool HasOutline() const { return hasOutline; }
    qreal GetRecordedRotation() const { return recordedRotation; }

    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // A stamp: its new angle; a watermark: the change of its angle.
    void ChangeRotationRequestEmit(quint32 pageNo, qreal rotation, Corvane::Qira::AnnotationViewItem* item);

protected:
    // outline: the item's own outline (taken over), or null for the common one.
    TurnedShapeAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent,
                                  bool clipToOutline, TurnedShapeAnnotationPrediction* outline = nullptr);
    void AlignOutline() override;
    // The value the item reports for an outline turned to rotation; false
    // when there is nothing to report.
    virtual bool RotationRequest(qreal rotation, qreal& reported) const = 0;
    double PageRotation() const;

private slots:
    void OnChangeRotationRequest(qreal rotation);

private:
    TurnedAnnotation* turned = nullptr;
    bool clip;
    bool hasOutline = false;
    qreal recordedRotation = 0;
    QPainterPath outlinePath;
};

class StampAnnotationViewItem : public TurnedShapeAnnotationViewItem {
    Q_OBJECT
public:
    StampAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent)
        : TurnedShapeAnnotationViewItem(std::move(annotation), pageItem, parent, false)
    {
    }

protected:
    // The stamp's own angle: the outline's less the page's rotation.
    bool RotationRequest(qreal rotation, qreal& reported) const override;
};

// Watermarks lie below the other annotations.
class WatermarkAnnotationViewItem : public TurnedShapeAnnotationViewItem {
    Q_OBJECT
public:
    WatermarkAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);

signals:
    // A watermark's moves and new rectangles go to its whole group.
    void WatermarkItemMoved(quint32 pageNo, Corvane::Qira::WatermarkAnnotationViewItem* watermarkItem,
                            Corvane::Qira::OffsetXUS offset);
    void WatermarkBoundingRectChanged(quint32 pageNo, Corvane::Qira::WatermarkAnnotationViewItem* watermarkItem,
                                      Corvane::Qira::RectXUS rectangle);

public slots:
    void EmitMoveOperation(QLineF offset) override;
    void EmitResizeOperation(QRectF rect) override;

protected:
    // The change since the item was selected or placed.
    bool RotationRequest(qreal rotation, qreal& reported) const override;
};

}  // namespace Corvane::Qira
