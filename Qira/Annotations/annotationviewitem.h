#pragma once
// The on-page item of one annotation and the base of the drag outlines.
//
// An item lives in the annotation layer of its page item, in the page
// item's pixel coordinates (the zoom is the page item's scale). It keeps
// the annotation's three appearances rendered at its on-screen size in
// device pixels, draws the one of its paint state and a frame when
// selected, asks for its tooltip on hover and reports clicks, keys and
// (in subclasses) drags to the annotation controller, which owns the
// selection and turns every request into an undo command.
//
// Geometry from a file is untrusted: the item covers only the part of the
// annotation's rectangle that lies on its page, and its pictures are capped
// like page pictures; a rectangle wholly off the page gives an empty item.
// No event handler or slot lets an exception out: failures are logged.

#include <QGraphicsObject>
#include <QImage>
#include <QMap>
#include <QPainterPath>
#include <QPair>
#include <QPointer>
#include <QVector>

#include "Qira/Annotations/annotation.h"

class QGraphicsSceneMouseEvent;
class QKeyEvent;

namespace Corvane::Qira {

class BasicPageItem;
class PageContentOverlay;

// What the tooltip of an annotation shows.
struct AnnotationToolTipData {
    QString title;
    QString modificationDate;
    QString content;
    int reviewState = ReviewNone;
    int markedState = StateUnmarked;
};

// The drag outline of an item: hidden until a drag starts.
class AnnotationViewPrediciton : public QGraphicsObject {
    Q_OBJECT
public:
    explicit AnnotationViewPrediciton(QGraphicsItem* parent);
    virtual void Resize(double width, double height);
    virtual void SetBoundingRect(QRectF rect);
    virtual void ShowPrediction(bool show) { setVisible(show); }

signals:
    // A left double click the outline took; it lies over its item while the
    // item is selected, so the item opens its note on it (connected by the
    // controller).
    void DoubleClicked();

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    // A double click whose first click selected the item, and so showed
    // this outline over it, reaches the outline as a press (the scene's
    // way with a double click on an item that did not take the press
    // before): the outline takes it as the double click it is.
    bool sceneEvent(QEvent* event) override;
};

class AnnotationViewItem : public QGraphicsObject {
    Q_OBJECT
public:
    // The cap of an item's picture, as for page pictures.
    static constexpr qint64 kMaxPixels = 50'000'000;
    static constexpr int kMaxSide = 32767;

    AnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    ~AnnotationViewItem() override;

    virtual void Resize(double width, double height);
    // Re-reads the rectangle, re-lays the item out and renders its pictures.
    virtual void UpdateGeometry();
    virtual AnnotationViewPrediciton* GetPrediction() const { return prediction; }
    // Renders the three pictures; failures are raised.
    virtual void RenderBackgroundImages();
    virtual void SetSelected(bool selected);
    // Places the item over a page-space rectangle without rendering.
    virtual void SetBorderRect(Qira::RectXUS rectXUS);
    virtual void TranslateLocal(double dx, double dy);
    virtual void TranslateInParent(double dx, double dy);
    virtual void MouseClickEvent(QGraphicsSceneMouseEvent* event);
    virtual void AdjustPredictionOnScale() {}
    // Lays the outline out over the item again once something else has held
    // it (the outlines of a group) and shows it as the item's selection does.
    virtual void RealignPrediction();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void ShowToolTip(bool show);
    // What a left double click on the item or its outline does: opens the
    // note (OpenPopNote), except with the erase tool.
    void OpenPopNoteOnDoubleClick();
    AnnotationToolTipData MakeToolTipData() const;
    AnnotationPtr GetAnnotation() const { return annotation; }
    BasicPageItem* GetPageItem() const { return pageItem; }
    QRectF GetRect() const { return rect; }
    bool IsSelected() const { return selected; }
    int GetPaintState() const { return paintState; }
    bool IsEraseHovered() const { return eraseHover; }
    const QImage& GetCachedImage(int index) const { return cachedImages[index]; }
    // The picture size: the item's size on screen in device pixels, capped.
    QSize GetImageSize() const;
    // Where a picture of that size lies in the item: from the item's corner,
    // one picture pixel to one device pixel (the size rounded to whole
    // pixels covers a little more or less than the item), so that painting
    // it stretches nothing; the item's rectangle for a picture of another
    // size (made for another scale) or one capped smaller.
    QRectF GetPictureRect(const QImage& picture) const;
    static double GetFramePenWidth();
    QPainterPath GetSelectionPath() const;
    void SetHoverEnabled(bool enabled);
    void SetVisible(bool visible);
    // The annotation's whole rectangle in page-item pixels (the item itself
    // may cover only its part on the page).
    QRectF GetAnnotationRectInPage() const { return annotationRectInPage; }
    double GetTotalRotation() const { return totalRotation; }
    // The page's content laid over the pictures when painted (highlights,
    // underlines and squiggles on a main view page), else null: then the
    // pictures carry it themselves.
    PageContentOverlay* GetContentOverlay() const;

    QPointF MapPointToItem(const Qira::PointXUS& point) const;
    QVector<QPointF> MapPointsToItem(const QVector<Qira::PointXUS>& points) const;
    QLineF MapLineToItem(const Qira::PointXUS& p1, const Qira::PointXUS& p2) const;
    QRectF MapRectToItem(const Qira::RectXUS& r) const;
    QSizeF MapSizeToItem(const Qira::OffsetXUS& offset) const;
    Qira::PointXUS MapPointToUser(const QPointF& point) const;
    QVector<Qira::PointXUS> MapPointsToUser(const QVector<QPointF>& points) const;
    Qira::RectXUS MapRectToUser(const QRectF& r) const;
    void MakeRelativeToPos(QVector<QPointF>& points) const;
    void MakeRelativeToPos(QVector<QVector<QPointF>>& lines) const;

signals:
    void Clicked(Corvane::Qira::AnnotationViewItem* invoker, QGraphicsSceneMouseEvent* event);
    void DoubleClicked(Corvane::Qira::AnnotationViewItem* invoker, QGraphicsSceneMouseEvent* event);
    void KeyPresssed(Corvane::Qira::AnnotationViewItem* invoker, QKeyEvent* event);
    void ItemMoved(quint32 pageNo, Corvane::Qira::AnnotationViewItem* invoker, Corvane::Qira::OffsetXUS offset);
    void BoundingRectChanged(quint32 pageNo, Corvane::Qira::AnnotationViewItem* invoker,
                             Corvane::Qira::RectXUS newRect);
    void ColorChanged(Corvane::Qira::AnnotationViewItem* invker, QColor color);
    void BorderDashPatternChanged(Corvane::Qira::AnnotationViewItem* invoker, Corvane::Qira::DashPattern dashPattern);
    void ContentTextChanged(Corvane::Qira::AnnotationViewItem* invoker, QString oldText, QString newText);
    void SaveContent(Corvane::Qira::AnnotationViewItem* invoker,
                     QMap<Corvane::Qira::AnnotationInfo, QPair<QString, QString>> changedContentMap);
    void ShowPopUp(Corvane::Qira::AnnotationViewItem* item);
    void DeleteRequested(Corvane::Qira::AnnotationViewItem* invoker);
    void OpenAllPopup();
    void MinimizeAllPopup();
    void ReviewStateChanged(Corvane::Qira::AnnotationViewItem* invoker, Corvane::Qira::AnnotationReviewState state);
    void MarkedStateChanged(Corvane::Qira::AnnotationViewItem* invoker, Corvane::Qira::AnnotationMarkedState state);
    void EditStateChanged(bool editState);
    void AnnotationActivated(bool active);
    void SetScrollingEnabledRequest(bool enable);
    void ShowAnnotationToolTip(Corvane::Qira::AnnotationToolTipData data, Corvane::Qira::AnnotationViewItem* item);
    void HideAnnotationToolTip();

public slots:
    virtual void Replay() {}
    virtual void Delete();
    virtual void OpenPopNote() {}
    virtual void SetBorderDashPattern(Corvane::Qira::DashPattern dashPattern);
    virtual void SetBorderLineWidth(double width);
    virtual void UpdateTotalRotation();
    void UpdateBackgroundImages();
    void HideAnnotationToolTipSlot();
    void PageScaled();
    void SetStatusNone();
    void SetStatusAccept();
    void SetStatusCancelled();
    void SetStatusCompleted();
    void SetStatusRejected();
    void EmitReviewStateChanged(int state);
    void EmitMarkedStateChanged(int state);
    void UpdateSensitivity();
    void ClearCachedImages();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent*) override {}
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent*) override {}
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // A left double click opens the annotation's note (OpenPopNote); the
    // second press is a press as well.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    // Tab and Shift+Tab reach the controller as keys, not the scene's focus
    // chain.
    bool sceneEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // Whether the current tool lets the item take a press or release.
    bool TakesMouseEvents() const;
    // The picture of the paint state at its place (GetPictureRect), then
    // the frame.
    void PaintImageAndFrame(QPainter* painter);
    void PaintFrame(QPainter* painter);
    void SetReviewState(unsigned state);
    // Lays the item over a rectangle of page-item pixels (its part on the
    // page); true when anything changed.
    bool PlaceOver(const QRectF& inPage);
    void SetContentOverlay(PageContentOverlay* overlay);

    int paintState = 0;
    bool eraseHover = false;
    double pageScale = 1.0;
    double totalRotation = 0;
    double margin = 1.0;
    QRectF rect;
    double borderWidth = 0;
    Qira::DashPattern dashPattern;
    QColor frameColor = Qt::blue;
    AnnotationPtr annotation;
    AnnotationViewPrediciton* prediction = nullptr;
    bool noColor = false;
    QColor color;
    BasicPageItem* pageItem;
    QPointF pressPoint;
    QVector<QImage> cachedImages;
    bool selected = false;
    QRectF annotationRectInPage;
    QPointer<PageContentOverlay> contentOverlay;
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::AnnotationToolTipData)
