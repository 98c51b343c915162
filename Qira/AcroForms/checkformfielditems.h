#pragma once
// Check boxes, radio buttons and push buttons on the page. A click or
// Return/Backspace on a focused check box or radio button asks for a toggle
// (ChangeStateRequested); the look follows the document through new
// pictures, never the click itself. A push button reports a click only.

#include "Qira/AcroForms/picturewidgetitem.h"

namespace Corvane::Qira {

// The interactive item of a toggled button: states 0 normal, 1 hovered,
// 2 pressed, 3 focused.
class StateButtonWidgetItem : public PictureWidgetItem {
    Q_OBJECT
public:
    StateButtonWidgetItem(bool required, const QVector<QImage>& pictures, const QRectF& rect, BasicPageItem* pageItem);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void ChangeStateRequested();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool required;
};

class CheckBoxWidgetItem : public StateButtonWidgetItem {
    Q_OBJECT
public:
    using StateButtonWidgetItem::StateButtonWidgetItem;
};

class RadioButtonWidgetItem : public StateButtonWidgetItem {
    Q_OBJECT
public:
    using StateButtonWidgetItem::StateButtonWidgetItem;
};

// What the check box and radio button items share.
class StateButtonFormFieldMainViewItem : public PictureWidgetFormFieldItem {
    Q_OBJECT
public:
    StateButtonWidgetItem* GetWidgetItem() const { return static_cast<StateButtonWidgetItem*>(widgetItem); }

protected:
    StateButtonFormFieldMainViewItem(bool radio, const QVector<QImage>& pictures, AcroFormPtr field,
                                     BasicPageItem* pageItem, QObject* parent);
    // Emits the typed request.
    virtual void EmitChangeRequest() = 0;

protected slots:
    void ActivateWidget();
    void OnChangeStateRequested();

private:
    bool radio;
};

class CheckBoxFormFieldMainViewItem : public StateButtonFormFieldMainViewItem {
    Q_OBJECT
public:
    CheckBoxFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                                  QObject* parent = nullptr);

signals:
    void ChangeStateRequested(Corvane::Qira::CheckBoxAcroFormPtr checkBoxForm);

protected:
    void EmitChangeRequest() override;
};

class RadioButtonFormFieldMainViewItem : public StateButtonFormFieldMainViewItem {
    Q_OBJECT
public:
    RadioButtonFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                                     QObject* parent = nullptr);

signals:
    void ChangeStateRequested(Corvane::Qira::RadioButtonAcroFormPtr radioButtonForm);

protected:
    void EmitChangeRequest() override;
};

// The interactive item of a push button: states 0 normal (no frame),
// 1 hovered, 2 pressed, 3 focused. A press and a release inside the button
// click it; keys do nothing. It has no required-field frame.
class PushButtonWidgetItem : public PictureWidgetItem {
    Q_OBJECT
public:
    PushButtonWidgetItem(const QVector<QImage>& pictures, const QRectF& rect, BasicPageItem* pageItem);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};

// A push button: a click (press and release inside) emits Clicked; what the
// button's action does is the caller's (RunPushButtonAction). It never
// stops the view's scrolling.
class PushButtonFormFieldMainViewItem : public PictureWidgetFormFieldItem {
    Q_OBJECT
public:
    PushButtonFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                                    QObject* parent = nullptr);
    PushButtonWidgetItem* GetWidgetItem() const { return static_cast<PushButtonWidgetItem*>(widgetItem); }
    void SetActive(bool active) override;

signals:
    void Clicked(Corvane::Qira::PushButtonAcroFormPtr pushButtonForm);

protected slots:
    void ActivateWidget();
    void OnClicked();
    void DeactivateWidget() override;
};

// Runs a push button's action on the document: a reset-form action resets
// (true: the fields changed); a go-to action calls goToPage with the 1-based
// page; any other kind, which needs the user's confirmation of its target,
// shows "The action is not supported.". Failures are logged and shown.
bool RunPushButtonAction(const PushButtonAcroFormPtr& button, const std::function<void(quint32)>& goToPage);

class CheckBoxFormFieldThumbnailViewItem : public ThumbnailAcroFormFieldItem {
    Q_OBJECT
public:
    using ThumbnailAcroFormFieldItem::ThumbnailAcroFormFieldItem;
};

class RadioButtonFormFieldThumbnailViewItem : public ThumbnailAcroFormFieldItem {
    Q_OBJECT
public:
    using ThumbnailAcroFormFieldItem::ThumbnailAcroFormFieldItem;
};

class PushButtonFormFieldThumbnailViewItem : public ThumbnailAcroFormFieldItem {
    Q_OBJECT
public:
    using ThumbnailAcroFormFieldItem::ThumbnailAcroFormFieldItem;
};

}  // namespace Corvane::Qira
