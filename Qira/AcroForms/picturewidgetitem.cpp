#include "Qira/AcroForms/picturewidgetitem.h"

namespace Corvane::Qira {

PictureWidgetItem::PictureWidgetItem(const QVector<QImage>& pictures_, const QRectF& rect_, BasicPageItem* pageItem_)
    : QGraphicsObject(AcroFormFieldItem::FormsLayerOf(pageItem_)), pictures(pictures_), rect(rect_), pageItem(pageItem_)
{
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setAcceptHoverEvents(true);
}

void PictureWidgetItem::SetRect(const QRectF& r)
{
    prepareGeometryChange();
    rect = r;
}

void PictureWidgetItem::focusOutEvent(QFocusEvent* event)
{
    QGraphicsObject::focusOutEvent(event);
    emit Deactivated();
}

PictureWidgetFormFieldItem::PictureWidgetFormFieldItem(const QVector<QImage>& pictures, AcroFormPtr field_,
                                                       BasicPageItem* pageItem_, QObject* parent)
    : MainViewAcroFormFieldItem(pictures, std::move(field_), pageItem_, parent)
{
}

PictureWidgetFormFieldItem::~PictureWidgetFormFieldItem() { delete widgetItem; }

void PictureWidgetFormFieldItem::AdoptWidget(PictureWidgetItem* widget, int focused)
{
    widgetItem = widget;
    focusedState = focused;
    widgetItem->setPos(position);
    connect(widgetItem, &PictureWidgetItem::Deactivated, this, &PictureWidgetFormFieldItem::DeactivateWidget);
}

void PictureWidgetFormFieldItem::UpdateGeometry()
{
    MainViewAcroFormFieldItem::UpdateGeometry();
    widgetItem->SetRect(rectangle);
    widgetItem->setPos(position);
}

void PictureWidgetFormFieldItem::SetPictures(QVector<QImage> pictures)
{
    widgetItem->SetPictures(pictures);
    widgetItem->update();
}

void PictureWidgetFormFieldItem::UpdateState()
{
    RenderPictures();
    widgetItem->update();
}

void PictureWidgetFormFieldItem::SetActive(bool active)
{
    SetActivated(active);
    if (active) {
        emit SetScrollingEnabledRequest(false);
        widgetItem->setFocus(Qt::TabFocusReason);
        widgetItem->SetState(focusedState);
    } else {
        widgetItem->SetState(0);
    }
    widgetItem->update();
}

void PictureWidgetFormFieldItem::DeactivateWidget()
{
    emit SetScrollingEnabledRequest(true);
    widgetItem->SetState(0);
    widgetItem->update();
}

void PictureWidgetFormFieldItem::SetEnabled(bool enabled) { widgetItem->setEnabled(enabled); }

}  // namespace Corvane::Qira
