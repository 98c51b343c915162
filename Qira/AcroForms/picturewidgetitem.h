#pragma once
// Fields drawn from their own pictures (check boxes, radio and push buttons,
// signature fields): the interactive item on the page holds the rectangle,
// the three pictures (normal, hovered, pressed) and the state it paints; the
// field item above it places, fills, focuses and enables it.

#include <QGraphicsObject>

#include "Qira/AcroForms/acroformfielditem.h"

namespace Corvane::Qira {

class PictureWidgetItem : public QGraphicsObject {
    Q_OBJECT
public:
    QRectF boundingRect() const override { return rect; }
    virtual void SetRect(const QRectF& r);
    void SetPictures(const QVector<QImage>& p) { pictures = p; }
    const QVector<QImage>& GetPictures() const { return pictures; }
    void SetState(int s) { state = s; }
    int GetState() const { return state; }

signals:
    void Clicked();
    void Deactivated();

protected:
    // Focusable, selectable and hovered, on the forms layer of the page item.
    PictureWidgetItem(const QVector<QImage>& pictures, const QRectF& rect, BasicPageItem* pageItem);
    void focusOutEvent(QFocusEvent* event) override;

    int state = 0;
    QVector<QImage> pictures;
    QRectF rect;
    BasicPageItem* pageItem;
};

class PictureWidgetFormFieldItem : public MainViewAcroFormFieldItem {
    Q_OBJECT
public:
    ~PictureWidgetFormFieldItem() override;
    void UpdateGeometry() override;
    void SetPictures(QVector<QImage> pictures) override;
    void UpdateState() override;
    // Active: scrolling stops and the widget takes the focus in its focused state.
    void SetActive(bool active) override;
    void SetEnabled(bool enabled) override;
    void UpdateProperties() override {}

protected:
    PictureWidgetFormFieldItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                               QObject* parent);
    // Takes the widget (owned from here, deleted with this item) and places it.
    void AdoptWidget(PictureWidgetItem* widget, int focusedState);

    PictureWidgetItem* widgetItem = nullptr;

protected slots:
    // The widget lost the focus: scrolling again, the normal look.
    virtual void DeactivateWidget();

private:
    int focusedState = 0;
};

}  // namespace Corvane::Qira
