/*
 * Shows a signature field on the page and passes a click, or Return or Enter, on to the
 * controller. The widget item draws one of three pictures by its state and, while the field is
 * unsigned, a red arrow above it; the form field item owns the link to the form field and decides
 * when the look changes. Input ends in the widget's Clicked, which first activates the field and
 * then goes out again with the typed field attached. Nothing here signs: the signed look is set
 * from outside through ShowSignedPicture and taken back by ShowUnsignedLook.
 */
#include "Qira/AcroForms/signatureformfielditems.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>

#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"

namespace Corvane::Qira {

// signedLook starts as the opposite of isSigned on purpose: SetSigned returns early on an equal
// value, so without this the first call would build no arrow, tooltip or cursor.
SignatureWidgetItem::SignatureWidgetItem(bool isSigned, const QVector<QImage>& pictures_, const QRectF& rect_,
                                         BasicPageItem* pageItem_)
    : PictureWidgetItem(pictures_, rect_, pageItem_), signedLook(!isSigned)
{
    SetSigned(isSigned);
}

QString SignatureWidgetItem::UnsignedToolTip() { return tr("Unsigned signature field. (Click to sign)"); }

void SignatureWidgetItem::SetSigned(bool value)
{
    if (value == signedLook) return;
    signedLook = value;
    arrow = QPainterPath();
    // The arrow is drawn from the origin and then moved to the field's corner. With the corner at
    // (100, 200) its tip (56, 11) lands at (156, 211).
    if (!signedLook) {
        arrow.moveTo(5, 5);
        arrow.lineTo(46, 5);
        arrow.lineTo(56, 11);
        arrow.lineTo(46, 17);
        arrow.lineTo(5, 17);
        arrow.closeSubpath();
        arrow.translate(rect.topLeft());
    }
    setToolTip(signedLook ? QString() : UnsignedToolTip());
    setCursor(signedLook ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void SignatureWidgetItem::SetRect(const QRectF& r)
{
    // Moves the arrow by the difference of the corners, so it must run while rect still holds the
    // old one. From (100, 200) to (130, 190) the shift is (30, -10). A signed field's empty path
    // is unaffected.
    arrow.translate(r.topLeft() - rect.topLeft());
    PictureWidgetItem::SetRect(r);
}

void SignatureWidgetItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(Qt::black);
    int picture = 0;
    // State 0 is at rest, 1 under the pointer and 2 activated; the same number picks the picture,
    // so the list needs three entries in that order.
    switch (state) {
    case 1:
        picture = 1;
        pen.setWidthF(UIScaledF(2));
        break;
    case 2:
        picture = 2;
        pen.setWidthF(UIScaledF(1));
        pen.setStyle(Qt::DashLine);
        break;
    default: pen.setWidthF(UIScaledF(1)); break;
    }
    PaintPicture(painter, picture);
    PaintFrame(painter, pen);
    if (signedLook) return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(arrow, QColor(255, 0, 0, 100));
    painter->setPen(QPen(Qt::red, 1, Qt::SolidLine));
    painter->drawPath(arrow);
    painter->setPen(Qt::black);
    QFont font = painter->font();
    font.setPixelSize(9);
    painter->setFont(font);
    painter->drawText(QRectF(rect.left() + 6, rect.top() + 5, 46, 12), tr("Sign here"));
}

void SignatureWidgetItem::OnEditingPredictionMouseHoverEntered()
{
    // Runs again at each hover, so a changed interaction mode shows in the tooltip without anyone
    // telling the item.
    const InteractionMode mode = Qira::GetInteractionMode();
    setToolTip(mode.kind == 1 && !signedLook ? UnsignedToolTip() : QString());
}

void SignatureWidgetItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    // An activated field keeps state 2 while the pointer comes and goes; hoverLeaveEvent has the
    // same guard, otherwise leaving would drop the dashed frame.
    if (state != 2) {
        state = 1;
        update();
    }
    OnEditingPredictionMouseHoverEntered();
    QGraphicsObject::hoverEnterEvent(event);
}

void SignatureWidgetItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (state != 2) {
        state = 0;
        update();
    }
    QGraphicsObject::hoverLeaveEvent(event);
}

void SignatureWidgetItem::mousePressEvent(QGraphicsSceneMouseEvent* event) { PressForClick(event); }

void SignatureWidgetItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) { ReleaseAndClick(event); }

void SignatureWidgetItem::keyPressEvent(QKeyEvent* event)
{
    QGraphicsObject::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) emit Clicked();
}

SignatureFormFieldMainViewItem::SignatureFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field_,
                                                               BasicPageItem* pageItem_, QObject* parent)
    : PictureWidgetFormFieldItem(pictures, std::move(field_), pageItem_, parent)
{
    // Stays false when the field is not a signature form, so such a field gets the unsigned look.
    bool isSigned = false;
    RunFormSlot("Corvane::Qira::SignatureFormFieldMainViewItem::SignatureFormFieldMainViewItem", [&] {
        if (const auto* signature = dynamic_cast<const SignatureAcroForm*>(field.get())) isSigned = signature->IsSigned();
    });
    AdoptWidget(new SignatureWidgetItem(isSigned, pictures, rectangle, pageItem), 2);
    // Qt calls directly connected slots in the order of connection: the field is focused and
    // activated before the controller hears of the click.
    connect(widgetItem, &SignatureWidgetItem::Clicked, this, &SignatureFormFieldMainViewItem::ActivateWidget);
    connect(widgetItem, &SignatureWidgetItem::Clicked, this, &SignatureFormFieldMainViewItem::OnClicked);
}

void SignatureFormFieldMainViewItem::ShowSignedPicture(const QImage& picture)
{
    // Three copies, one for each state, so hovering or activating a signed field does not bring an
    // old picture back.
    widgetItem->SetPictures(QVector<QImage>(3, picture));
    GetWidgetItem()->SetSigned(true);
}

void SignatureFormFieldMainViewItem::ShowUnsignedLook()
{
    GetWidgetItem()->SetSigned(false);
    RunFormDrawing("Corvane::Qira::SignatureFormFieldMainViewItem::ShowUnsignedLook", [&] { RenderPictures(); });
    widgetItem->update();
}

void SignatureFormFieldMainViewItem::ActivateWidget()
{
    emit RequestForFocus();
    emit SetScrollingEnabledRequest(false);
    emit FormFieldActivated(this);
    widgetItem->SetState(2);
    widgetItem->update();
}

void SignatureFormFieldMainViewItem::OnClicked()
{
    if (auto typed = std::dynamic_pointer_cast<SignatureAcroFormField>(field)) emit Clicked(typed);
}

}  // namespace Corvane::Qira
