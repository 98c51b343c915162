#pragma once
// The items that put a form field over its rendered page, in the main view
// and on thumbnails: the field's pictures at its rectangle, hover, active
// and required-field frames, the proxy that hosts an editor widget in the
// scene, and the record that tells a page item whether its form pictures
// must be drawn again. GUI thread only. Items never change the document:
// the typed items emit requests.

#include <QGraphicsItem>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QVector>

#include <functional>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Views/PageRenderingJob.h"

namespace Corvane::Qira {

class BasicPageItem;

// The process-wide copy of the current view's interaction mode (all zero at
// start), which the form items consult.
InteractionMode GetInteractionMode();
void SetInteractionMode(const InteractionMode& mode);
// Whether the mode is the Delete Annotation tool (kind 3, tool 11).
bool IsDeleteAnnotationMode(const InteractionMode& mode);
// The notice shown when an editor is clicked while that tool is active.
QString DeleteAnnotationToolMessage();

// Runs the body of a slot: Qt's event loop takes no exceptions, so a failure
// is logged and shown here (an error list in the error dialog; anything else
// logged as an unknown exception). False when the body failed.
bool RunFormSlot(const char* function, const std::function<void()>& body);
// The same for drawing a field (its pictures, its editor's font and
// colours): a fault is logged only, never put to the user in a dialog, and
// the field is drawn with what could be had.
bool RunFormDrawing(const char* function, const std::function<void()>& body);

class AcroFormFieldItem : public QObject {
    Q_OBJECT
public:
    enum ViewKind : int { MainView = 0, Thumbnail = 1 };
    enum BackgroundState : int { Normal = 0, Hovered = 1, Active = 2 };

    class AcroFormFieldBackgroundItem : public QGraphicsItem {
    public:
        AcroFormFieldBackgroundItem(bool required, BasicPageItem* pageItem);
        virtual void SetGeometry(const QPointF& position, const QRectF& rectangle);
        virtual double GetRequiredFrameWidth() const;
        void SetState(int state);
        int GetState() const { return state; }
        void SetPictures(const QVector<QImage>& p) { pictures = p; }
        const QVector<QImage>& GetPictures() const { return pictures; }
        bool IsRequired() const { return required; }
        QRectF boundingRect() const override { return rectangle; }
        void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    protected:
        void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
        void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
        // Picture 0 or 1 into the rectangle (the combo box leaves out a strip).
        virtual void DrawPicture(QPainter& painter, const QImage& picture) const;
        double PageScale() const;

        bool required;
        int state = Normal;
        QVector<QImage> pictures;
        QRectF rectangle;
        BasicPageItem* pageItem;
    };

    class AcroFormFieldThumbnailBackgroundItem : public AcroFormFieldBackgroundItem {
    public:
        using AcroFormFieldBackgroundItem::AcroFormFieldBackgroundItem;
        double GetRequiredFrameWidth() const override;
    };

    class AcroFormFieldMainViewComboBoxBackgroundItem : public AcroFormFieldBackgroundItem {
    public:
        using AcroFormFieldBackgroundItem::AcroFormFieldBackgroundItem;
        // The strip left out of the picture and the target, by page rotation;
        // false when nothing is drawn.
        static bool CutArrowStrip(int rotation, double strip, QRect& source, QRectF& target);

    protected:
        void DrawPicture(QPainter& painter, const QImage& picture) const override;
    };

    class AcroFormFieldMainViewTextBoxBackgroundItem : public AcroFormFieldBackgroundItem {
    public:
        class FileSelectItemIndicator : public QGraphicsItem {
        public:
            FileSelectItemIndicator(BasicPageItem* pageItem, AcroFormFieldItem* owner, QGraphicsItem* parent);
            void SetSide(double side);
            QRectF boundingRect() const override { return QRectF(0, 0, side, side); }
            void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

        private:
            double side = 0;
            BasicPageItem* pageItem;
            AcroFormFieldItem* owner;
        };

        AcroFormFieldMainViewTextBoxBackgroundItem(bool required, const QRectF& rectangle, BasicPageItem* pageItem,
                                                   AcroFormFieldItem* owner);
        void SetGeometry(const QPointF& position, const QRectF& rectangle) override;
        void SetIndicatorVisible(bool visible);
        FileSelectItemIndicator* GetIndicator() const { return indicator; }
        // The indicator's side for an item height (UI scale applied).
        static double IndicatorSide(double height);

    private:
        void PlaceIndicator();
        FileSelectItemIndicator* indicator;
    };

    AcroFormFieldItem(ViewKind kind, const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                      QObject* parent = nullptr);
    ~AcroFormFieldItem() override;

    virtual QSize GetPictureSize() const;
    virtual void UpdateGeometry() = 0;
    virtual void RenderPictures();
    virtual void SetPictures(QVector<QImage> pictures) = 0;
    virtual void UpdateState() = 0;
    virtual void SetActive(bool active) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void UpdateTextColor() { RenderPictures(); }
    virtual void UpdateBackgroundColor() { RenderPictures(); }
    virtual void UpdateFont() { RenderPictures(); }

    const AcroFormPtr& GetField() const { return field; }
    quint32 GetPageNo() const;
    void SetActivated(bool a) { activated = a; }
    bool IsActivated() const { return activated; }
    ViewKind GetKind() const { return kind; }
    QPointF GetItemPosition() const { return position; }
    QRectF GetItemRect() const { return rectangle; }
    BasicPageItem* GetPageItem() const { return pageItem; }
    // The graphics parent of a page item's field items: the main view's
    // form-field layer, else the page item itself.
    static QGraphicsItem* FormsLayerOf(BasicPageItem* pageItem);

signals:
    void SetScrollingEnabledRequest(bool enable);
    void SetWheelEnabledRequest(bool enable);
    void RequestForFocus();
    void FormFieldActivated(Corvane::Qira::AcroFormFieldItem* formFieldItem);

protected:
    // Position and rectangle from the field's rectangle and the page item.
    void ComputeGeometry();

    bool activated = false;
    ViewKind kind;
    QPointF position;
    QRectF rectangle;
    AcroFormPtr field;
    BasicPageItem* pageItem;
};

class FormsGraphicsProxyWidget;

class MainViewAcroFormFieldItem : public AcroFormFieldItem {
    Q_OBJECT
public:
    MainViewAcroFormFieldItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                              QObject* parent = nullptr);
    void UpdateGeometry() override;
    virtual void UpdateProperties() = 0;

    // The item's editor holds typing that differs from the field's value
    // and has not been sent yet (a text field's editor, an editable combo
    // box's text): it counts as a change of the document already.
    bool IsEditPending() const { return editPending; }
    // Sends that typing as the item's request, as leaving the editor does;
    // what Save, Close and a tab switch run before they act. Nothing
    // without typing.
    virtual void CommitEdit() {}

signals:
    void EditPendingChanged(bool pending);

protected:
    void SetEditPending(bool pending);
    // Hosts widget in proxy over the item's rectangle along the field's text
    // direction: as large as the rectangle (its sides swapped on a quarter
    // turn of the page), centred on it and turned with the page.
    void PlaceTurned(QWidget* widget, FormsGraphicsProxyWidget* proxy);

private:
    bool editPending = false;
};

class ThumbnailAcroFormFieldItem : public AcroFormFieldItem {
    Q_OBJECT
public:
    ThumbnailAcroFormFieldItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                               QObject* parent = nullptr);
    ~ThumbnailAcroFormFieldItem() override;
    QSize GetPictureSize() const override;
    void UpdateGeometry() override;
    void SetPictures(QVector<QImage> pictures) override;
    void UpdateState() override;
    void SetActive(bool active) override { SetActivated(active); }
    void SetEnabled(bool) override {}
    AcroFormFieldThumbnailBackgroundItem* GetBackground() const { return background; }

private:
    AcroFormFieldThumbnailBackgroundItem* background;
};

// Hosts an editor widget of a main-view item in the scene.
class FormsGraphicsProxyWidget : public QGraphicsProxyWidget {
    Q_OBJECT
public:
    explicit FormsGraphicsProxyWidget(QGraphicsItem* parent);

signals:
    void Clicked();
    void Deactivated();
    void Activated();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
};

// Whether a page item's form pictures must be drawn again.
class AcroFormsRenderJobInfo : public QObject {
    Q_OBJECT
public:
    virtual bool NeedsRendering(double scale, const QSize& size, const InteractionMode& mode) const = 0;
    virtual void Update(double scale, const QSize& size, const InteractionMode& mode) = 0;
};

class AcroFormsMainViewRenderJobInfo : public AcroFormsRenderJobInfo {
    Q_OBJECT
public:
    bool NeedsRendering(double scale, const QSize& size, const InteractionMode& mode) const override;
    void Update(double scale, const QSize& size, const InteractionMode& mode) override;

private:
    bool hasScale = false;
    double scale = 0;
    QSize size;
};

class AcroFormsThumbnailViewRenderJobInfo : public AcroFormsRenderJobInfo {
    Q_OBJECT
public:
    bool NeedsRendering(double scale, const QSize& size, const InteractionMode& mode) const override;
    void Update(double scale, const QSize& size, const InteractionMode& mode) override;

private:
    QSize size;
};

}  // namespace Corvane::Qira
