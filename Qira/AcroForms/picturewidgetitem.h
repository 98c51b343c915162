#pragma once
// Fields drawn from their own pictures (check boxes, radio and push buttons,
// signature fields): the interactive item on the page holds the rectangle,
// the three pictures (normal, hovered, pressed) and the state it paints; the
// field item above it places, fills, focuses and enables it.

#include <QGraphicsObject>
#include <QPen>

class QGraphicsSceneHoverEvent;
class QPainter;
class QGraphicsSceneMouseEvent;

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

    // The buttons' shared event steps. The pointer coming in or going sets
    // the state 1 or 0 unless the button was pressed through (3); false
    // under the delete-annotation tool, whose pointer the item does not take
    // (the event is ignored then).
    bool FollowHover(QGraphicsSceneHoverEvent* event, bool entered);
    // False under the delete-annotation tool, which refuses the press with
    // its notice (the event is taken).
    bool PressAllowed(QGraphicsSceneMouseEvent* event);
    // The press of a press and release inside: the state 2, the event taken
    // so that the release comes back to this item (nothing under the
    // delete-annotation tool).
    void PressForClick(QGraphicsSceneMouseEvent* event);
    // The release of a press and release inside: the state 3, the release
    // handled, then Clicked when it is inside (last, as what the click runs
    // may take the page's items with it). Nothing runs queued events here,
    // which might delete this item meanwhile.
    void ReleaseAndClick(QGraphicsSceneMouseEvent* event);
    // The picture of the state (0 normal, 1 hovered, 2 pressed; a button
    // pressed through shows its normal one) and the frame's pen: 2 interface
    // pixels hovered, dashed pressed or pressed through, none at rest unless
    // framedAtRest.
    int StatePicture() const { return state == 1 || state == 2 ? state : 0; }
    QPen StateFramePen(bool framedAtRest) const;
    // Picture number picture (when there is one) over the rectangle, and a
    // frame on the rectangle's edge.
    void PaintPicture(QPainter* painter, int picture) const;
    void PaintFrame(QPainter* painter, const QPen& pen) const;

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
