#include "Qira/AcroForms/picturewidgetitem.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"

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

bool PictureWidgetItem::FollowHover(QGraphicsSceneHoverEvent* event, bool entered)
{
    if (IsDeleteAnnotationMode(Qira::GetInteractionMode())) {
        event->ignore();
        return false;
    }
    if (state != 3) {
        state = entered ? 1 : 0;
        update();
    }
    return true;
}

bool PictureWidgetItem::PressAllowed(QGraphicsSceneMouseEvent* event)
{
    if (!IsDeleteAnnotationMode(Qira::GetInteractionMode())) return true;
    event->accept();
    InfoMessageDialog::ShowInfo(DeleteAnnotationToolMessage(), nullptr);
    return false;
}

void PictureWidgetItem::PressForClick(QGraphicsSceneMouseEvent* event)
{
    if (!PressAllowed(event)) return;
    state = 2;
    update();
    event->accept();
    QGraphicsObject::mousePressEvent(event);
}

void PictureWidgetItem::ReleaseAndClick(QGraphicsSceneMouseEvent* event)
{
    state = 3;
    update();
    const bool inside = rect.contains(event->pos());
    QGraphicsObject::mouseReleaseEvent(event);
    if (inside) emit Clicked();
}

QPen PictureWidgetItem::StateFramePen(bool framedAtRest) const
{
    const double s = pageItem != nullptr && pageItem->scale() > 0 ? pageItem->scale() : 1.0;
    QPen pen(Qt::black);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::SquareCap);
    pen.setWidthF(UIScaled(state == 1 ? 2 : 1) / s);
    if (state == 2 || state == 3) pen.setStyle(Qt::DashLine);
    if (state == 0 && !framedAtRest) pen.setColor(Qt::transparent);
    return pen;
}

void PictureWidgetItem::PaintPicture(QPainter* painter, int picture) const
{
    if (picture >= 0 && picture < pictures.size() && !pictures[picture].isNull())
        painter->drawImage(rect.toRect(), pictures[picture], pictures[picture].rect());
}

void PictureWidgetItem::PaintFrame(QPainter* painter, const QPen& pen) const
{
    painter->save();
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->restore();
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
