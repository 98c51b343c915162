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
    // Whether a committed rotation is written to the debug output.
    bool traceRotation = false;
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
        traceRotation = true;
    }

private slots:
    void EmitAnnotationDeactivated() { emit AnnotationActivated(false); }
};

// A stamp's outline: the turned outline with its rotation handle.
class StampAnnotationPrediction final : public TurnedShapeAnnotationPrediction {
    Q_OBJECT
public:
    StampAnnotationPrediction(BasicPageItem* pageItem, QGraphicsItem* parent)
        : TurnedShapeAnnotationPrediction(pageItem, parent)
    {
    }
};

class TurnedShapeAnnotationViewItem : public GeometricalShapeAnnotationViewItem {
    Q_OBJECT
public:
    void SetSelected(bool selected) override;
    void SetBorderRect(Qira::RectXUS rectXUS) override;
    // Fits the outline, its rotation handle and the outline path to the
    // annotation's turned box as it is now.
    void UpdatePrediction() { AlignOutline(); }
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

protected slots:
    // The outline's handles and rotation handle keep their screen size at
    // the page's new zoom.
    void AdjustPredictionOnScale() override;

protected:
    // outline: the item's own outline (taken over), or null for the common one.
    TurnedShapeAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent,
                                  bool clipToOutline, TurnedShapeAnnotationPrediction* outline = nullptr);
    void AlignOutline() override;
    // The value the item reports for an outline turned to rotation; false
    // when there is nothing to report.
    virtual bool RotationRequest(qreal rotation, qreal& reported) const = 0;
    // Emits the kind's own rotation signal with the reported value.
    virtual void EmitRotationRequest(quint32 pageNo, qreal reported) = 0;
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
    StampAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    // The stamp's name for the fitting of its outline (UpdatePrediction).
    void UpdateOutline() { AlignOutline(); }

signals:
    // The stamp's new angle, asked for by a turn of the outline.
    void ChangeRotationRequestEmit(quint32 pageNo, qreal rotation, Corvane::Qira::StampAnnotationViewItem* item);

protected:
    // The stamp's own angle: the outline's less the page's rotation.
    bool RotationRequest(qreal rotation, qreal& reported) const override;
    void EmitRotationRequest(quint32 pageNo, qreal reported) override;
};

// Watermarks lie below the other annotations.
class WatermarkAnnotationViewItem : public TurnedShapeAnnotationViewItem {
    Q_OBJECT
public:
    WatermarkAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    ~WatermarkAnnotationViewItem() override;
    QString DeletePredictionTrace() const override
    {
        return QStringLiteral("WatermarkAnnotationViewItem::DeletePrediction");
    }

signals:
    // A watermark's moves and new rectangles go to its whole group.
    void WatermarkItemMoved(quint32 pageNo, Corvane::Qira::WatermarkAnnotationViewItem* watermarkItem,
                            Corvane::Qira::OffsetXUS offset);
    void WatermarkBoundingRectChanged(quint32 pageNo, Corvane::Qira::WatermarkAnnotationViewItem* watermarkItem,
                                      Corvane::Qira::RectXUS rectangle);
    // The change of the watermark's angle (clockwise positive) since it was
    // selected or placed.
    void ChangeRotationRequestEmit(quint32 pageNo, qreal deltaRotationCW,
                                   Corvane::Qira::WatermarkAnnotationViewItem* item);

public slots:
    void EmitMoveOperation(QLineF offset) override;
    void EmitResizeOperation(QRectF rect) override;

protected slots:
    void AdjustPredictionOnScale() override;

protected:
    // The change since the item was selected or placed.
    bool RotationRequest(qreal rotation, qreal& reported) const override;
    void EmitRotationRequest(quint32 pageNo, qreal reported) override;
};

}  // namespace Corvane::Qira
