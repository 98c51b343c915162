#pragma once
// Annotations drawn as a shape (squares, circles, stamps and, through the
// outline, watermarks): the item shows the rendered picture and a thin
// frame; a sibling outline lies over it while the annotation is selected,
// with a dashed frame and four corner handles. Dragging the body moves the
// outline, dragging a corner resizes it in the press's aspect ratio; the
// release reports the move as a line between the press and release points
// and the resize as the new rectangle (both in the page item's pixels),
// which the item turns into page-space requests. The outline reaches its
// new place only when the item is laid out again from the changed
// annotation.

#include "Qira/Annotations/markupannotationviewitem.h"

namespace Corvane::Qira {

class GeometricalShapeAnnotationPrediction : public AnnotationViewPrediciton {
    Q_OBJECT
public:
    enum Handle : int { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3, Body = 4, NoHandle = 5 };

    GeometricalShapeAnnotationPrediction(BasicPageItem* pageItem, QGraphicsItem* parent);

    // The side of a corner handle in item units: 6 interface pixels at any
    // zoom.
    double HandleSize() const;
    void HandleRects(QRectF& topLeft, QRectF& topRight, QRectF& bottomLeft, QRectF& bottomRight) const;
    // The handle under p (item coordinates).
    int HandleAt(QPointF p) const;
    // The handle under the hovering pointer, with its cursor set.
    int HitTestHandle(QGraphicsSceneHoverEvent* event);
    void SetPaintState(int state);
    int GetPaintState() const { return paintState; }
    int GetActiveHandle() const { return activeHandle; }
    // The outline's rectangle: r grown by half a handle on every side, so
    // that the frame lies on r and each handle is centred on a corner.
    void SetBoundingRect(QRectF r) override;
    void ShowPrediction(bool show) override;
    // The rectangle the frame is drawn on (the outline without its margin).
    QRectF FrameRect() const;

    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void ItemMoved(QLineF offset);
    void ItemResized(QRectF size);
    void PredictionFirstMoveDetected();
    void PredictionReleaseDetected();
    void DeleteAnnotation(QGraphicsSceneMouseEvent* event);
    // Declared for outlines that place new annotations; no shape outline
    // emits them.
    void AddAnnotation(QPointF center);
    void AddAnnotation(QRectF rectangle);
    void AnnotationActivated(bool active);
    void HoverDetected(bool hoverIn);

protected:
    virtual void PaintShape(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}
    virtual void PaintSelectionFrame(QPainter* painter);

    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

    // Whether the current tool lets the press or release pass to the page.
    bool PassesEvents() const;
    void SetHandleCursor(int handle);

    BasicPageItem* pageItem;
    bool eraseHover = false;
    QRectF rect;
    // The rectangle last given to SetBoundingRect, and how far rect stands
    // out of it (half a handle at the zoom it was set at).
    QRectF spareRect;
    double inset = 0;
    int activeHandle = NoHandle;
    bool moving = false;
    bool resizing = false;
    int paintState = 0;
    QSizeF pressSize;
    QPointF grabOffset;
    QPointF pressPoint;
    QPointF pressPos;
    QRectF pressRect;
};

class GeometricalShapeAnnotationViewItem : public MarkupAnnotationViewItem {
    Q_OBJECT
public:
    GeometricalShapeAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    ~GeometricalShapeAnnotationViewItem() override;

    void UpdateGeometry() override;
    void SetSelected(bool selected) override;
    void RealignPrediction() override;
    void SetBorderRect(Qira::RectXUS rectXUS) override;
    // Hides the outline and hands it to the event loop for deletion (it may
    // be in the middle of delivering one of its own events).
    void DeletePrediction();
    // The name DeletePrediction writes to the debug output.
    virtual QString DeletePredictionTrace() const
    {
        return QStringLiteral("GeometricalShapeAnnotationViewItem::DeletePrediction");
    }
    GeometricalShapeAnnotationPrediction* Outline() const
    {
        return static_cast<GeometricalShapeAnnotationPrediction*>(prediction);
    }

    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void ShapesCoordinatesChangeRequest(int pageNo, QVector<Corvane::Qira::PointXUS> points,
                                        Corvane::Qira::AnnotationPtr annotation);

public slots:
    virtual void SetPenThickness(double width);
    virtual void SetFillColor(QColor color);
    virtual void EmitMoveOperation(QLineF offset);
    virtual void EmitResizeOperation(QRectF rect);
    void EmitAnnotationActivated(bool active);
    void OnPredictionFirstMoveDetected();
    void OnPredictionReleaseDetected();
    void OnDeleteAnnotationDetected(QGraphicsSceneMouseEvent* event);
    void PredictionHoverDetected(bool hoverIn);

protected:
    // For subclasses that build their own outline first.
    struct NoOutline {};
    GeometricalShapeAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent,
                                       NoOutline);
    // Stores outline as the prediction and connects its signals.
    void AdoptOutline(GeometricalShapeAnnotationPrediction* outline);
    // Lays the outline over the item.
    virtual void AlignOutline();
    // The picture (clipped to clipPath when given), then the frame along
    // framePath (the item's rectangle without one).
    void PaintPictureAndFrame(QPainter* painter, const QPainterPath* framePath, const QPainterPath* clipPath = nullptr);

    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent*) override {}

    bool predictionMoving = false;
    int penThickness = 0;
    QColor fillColor;
};

}  // namespace Corvane::Qira
