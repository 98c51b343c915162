/*
 * Provides the main view's check boxes, radio buttons and push buttons, and runs the action behind
 * a push button. Widget items in the scene paint the pictures and frames and turn mouse and key
 * input into signals; the field items listen, announce themselves as active and send a typed
 * request to the page. Check boxes and radio buttons do not alter the field's value here: they
 * only ask for the change, and not at all when the field is read-only. Activation is announced
 * before the request or click goes out.
 */
#include "Qira/AcroForms/checkformfielditems.h"

#include "Qira/Common/MessagesLogger.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>

#include "Qira/AcroForms/resetaction.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "varn/dal/Action.h"
#include "varn/dal/Destination.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocViewPageItem.h"

namespace Corvane::Qira {

StateButtonWidgetItem::StateButtonWidgetItem(bool required_, const QVector<QImage>& pictures_, const QRectF& rect_,
                                             BasicPageItem* pageItem_)
    : PictureWidgetItem(pictures_, rect_, pageItem_), required(required_)
{
    setCursor(Qt::ArrowCursor);
}

void StateButtonWidgetItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The frame width is divided by this, so a missing page item or a scale that is not positive
    // falls back to 1.
    const double s = pageItem != nullptr && pageItem->scale() > 0 ? pageItem->scale() : 1.0;
    // A required button at rest has the red frame below instead of the black one.
    PaintPicture(painter, StatePicture());
    if (required) {
        QPen red(Qt::red);
        red.setWidthF(UIScaled(2.5) / s);
        PaintFrame(painter, red);
    }
    // Drawn last, so the frame of the current state lies over the red one.
    PaintFrame(painter, StateFramePen(!required));
}

void StateButtonWidgetItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (FollowHover(event, true)) QGraphicsObject::hoverEnterEvent(event);
}

void StateButtonWidgetItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (FollowHover(event, false)) QGraphicsObject::hoverLeaveEvent(event);
}

// The change is asked for on the press, not on the release. The state is set before Clicked so
// that slots find the item already pressed, and the signal comes last because its slots may set
// the state again.
void StateButtonWidgetItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!PressAllowed(event)) return;
    // QGraphicsItem's own handler may mark the press as ignored, so it has to run before the event
    // is accepted.
    QGraphicsObject::mousePressEvent(event);
    // A press is taken here, so that the release comes back to this item.
    event->accept();
    state = 2;
    update();
    emit Clicked();
}

// Completes the click by moving from state 2 to state 3; no request is sent, since the press has
// already done that.
void StateButtonWidgetItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Painting waits for the event loop: nothing here runs queued events,
    // which might delete this item meanwhile.
    state = 3;
    update();
    QGraphicsObject::mouseReleaseEvent(event);
}

void StateButtonWidgetItem::keyPressEvent(QKeyEvent* event)
{
    // Sends only the request and leaves the state alone; the key still goes on to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Backspace) emit ChangeStateRequested();
    QGraphicsObject::keyPressEvent(event);
}

StateButtonFormFieldMainViewItem::StateButtonFormFieldMainViewItem(bool radio_, const QVector<QImage>& pictures,
                                                                   AcroFormPtr field_, BasicPageItem* pageItem_,
                                                                   QObject* parent)
    : PictureWidgetFormFieldItem(pictures, std::move(field_), pageItem_, parent), radio(radio_)
{
    // Reads the inherited member, because field_ was moved into the base class and is empty by
    // now.
    const bool required = field->GetFlag(AcroFormField::Required);
    // The cast gives both branches of the conditional a common type; without it the two unrelated
    // subclass pointers would not compile.
    AdoptWidget(radio ? static_cast<StateButtonWidgetItem*>(new RadioButtonWidgetItem(required, pictures, rectangle, pageItem))
                      : new CheckBoxWidgetItem(required, pictures, rectangle, pageItem),
                3);
    // A mouse press goes through the full activation, while a key press leads straight to the
    // change request.
    connect(widgetItem, &StateButtonWidgetItem::Clicked, this, &StateButtonFormFieldMainViewItem::ActivateWidget);
    connect(GetWidgetItem(), &StateButtonWidgetItem::ChangeStateRequested, this,
            &StateButtonFormFieldMainViewItem::OnChangeStateRequested);
}

// Focus, scrolling and activation are signalled before the request, so directly connected
// listeners already know the active field when it arrives. A read-only field is activated as well
// but sends no request.
void StateButtonFormFieldMainViewItem::ActivateWidget()
{
    RunFormSlot("Corvane::Qira::StateButtonFormFieldMainViewItem::ActivateWidget", [&] {
        emit RequestForFocus();
        emit SetScrollingEnabledRequest(false);
        emit FormFieldActivated(this);
        if (radio) {
            // Set after the signals above, so it overrides any state that one of their slots gave
            // the radio button.
            widgetItem->SetState(2);
            widgetItem->update();
        }
        if (!field->IsReadOnly()) EmitChangeRequest();
    });
}

// Keys reach only the item that has the focus, so this path asks for the change without requesting
// focus or announcing activation again.
void StateButtonFormFieldMainViewItem::OnChangeStateRequested()
{
    RunFormSlot("Corvane::Qira::StateButtonFormFieldMainViewItem::OnChangeStateRequested", [&] {
        if (!field->IsReadOnly()) EmitChangeRequest();
    });
}

// The request is connected only when the page item is a main document view page; with any other
// page item, or none, this constructor leaves the signal unconnected.
CheckBoxFormFieldMainViewItem::CheckBoxFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field,
                                                             BasicPageItem* pageItem, QObject* parent)
    : StateButtonFormFieldMainViewItem(false, pictures, std::move(field), pageItem, parent)
{
    // The page adds its number and hands the request on to the controller.
    if (auto* page = dynamic_cast<MainDocViewPageItem*>(pageItem))
        connect(this, &CheckBoxFormFieldMainViewItem::ChangeStateRequested, page,
                &MainDocViewPageItem::OnCheckBoxFormFieldStateChangeRequested);
}

void CheckBoxFormFieldMainViewItem::EmitChangeRequest()
{
    // A field that is not a check box fails the cast and sends nothing.
    if (const auto typed = std::dynamic_pointer_cast<CheckBoxAcroForm>(field)) emit ChangeStateRequested(typed);
}

RadioButtonFormFieldMainViewItem::RadioButtonFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field,
                                                                   BasicPageItem* pageItem, QObject* parent)
    : StateButtonFormFieldMainViewItem(true, pictures, std::move(field), pageItem, parent)
{
    if (auto* page = dynamic_cast<MainDocViewPageItem*>(pageItem))
        connect(this, &RadioButtonFormFieldMainViewItem::ChangeStateRequested, page,
                &MainDocViewPageItem::OnRadioButtonFormFieldStateChangeRequested);
}

void RadioButtonFormFieldMainViewItem::EmitChangeRequest()
{
    // The cast gives the signal its typed pointer; a field of another type ends here without a
    // request.
    if (const auto typed = std::dynamic_pointer_cast<RadioButtonAcroForm>(field)) emit ChangeStateRequested(typed);
}

PushButtonWidgetItem::PushButtonWidgetItem(const QVector<QImage>& pictures_, const QRectF& rect_,
                                           BasicPageItem* pageItem_)
    : PictureWidgetItem(pictures_, rect_, pageItem_)
{
    setCursor(Qt::PointingHandCursor);
}

void PushButtonWidgetItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // At rest the button is its own picture, without a frame.
    PaintPicture(painter, StatePicture());
    PaintFrame(painter, StateFramePen(false));
}

void PushButtonWidgetItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (FollowHover(event, true)) QGraphicsObject::hoverEnterEvent(event);
}

void PushButtonWidgetItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (FollowHover(event, false)) QGraphicsObject::hoverLeaveEvent(event);
}

void PushButtonWidgetItem::mousePressEvent(QGraphicsSceneMouseEvent* event) { PressForClick(event); }

void PushButtonWidgetItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) { ReleaseAndClick(event); }

PushButtonFormFieldMainViewItem::PushButtonFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field_,
                                                                 BasicPageItem* pageItem_, QObject* parent)
    : PictureWidgetFormFieldItem(pictures, std::move(field_), pageItem_, parent)
{
    AdoptWidget(new PushButtonWidgetItem(pictures, rectangle, pageItem), 3);
    // The controller learns which field is active before the action runs.
    connect(widgetItem, &PictureWidgetItem::Clicked, this, &PushButtonFormFieldMainViewItem::ActivateWidget);
    // Qt calls directly connected slots in the order of their connection, so this line has to stay
    // below the one for ActivateWidget.
    connect(widgetItem, &PictureWidgetItem::Clicked, this, &PushButtonFormFieldMainViewItem::OnClicked);
    // The page hands the click on to the controller.
    if (auto* page = dynamic_cast<MainDocViewPageItem*>(pageItem))
        connect(this, &PushButtonFormFieldMainViewItem::Clicked, page, &MainDocViewPageItem::OnPushButtonClicked);
}

// The state is set after the focus call, so state 3 stands whatever the focus change did to the
// item. Deactivating returns the drawing to rest but does not take the focus away.
void PushButtonFormFieldMainViewItem::SetActive(bool active)
{
    SetActivated(active);
    if (active) {
        widgetItem->setFocus(Qt::TabFocusReason);
        widgetItem->SetState(3);
    } else {
        widgetItem->SetState(0);
    }
    widgetItem->update();
}

void PushButtonFormFieldMainViewItem::ActivateWidget() { emit FormFieldActivated(this); }

void PushButtonFormFieldMainViewItem::OnClicked()
{
    // Passes the click on with the typed field; for a field of another type nothing is sent.
    if (const auto typed = std::dynamic_pointer_cast<PushButtonAcroForm>(field)) emit Clicked(typed);
}

// Puts only the drawing back to rest; the activated flag changes in SetActive alone.
void PushButtonFormFieldMainViewItem::DeactivateWidget()
{
    widgetItem->SetState(0);
    widgetItem->update();
}

// Returns true only when a reset action reports a change. Going to a page, an unsupported action,
// a null button and a failure inside the body all return false, so a caller cannot tell these
// apart by the result. The body runs before RunFormSlot returns, which is why it can capture
// locals by reference.
bool RunPushButtonAction(const PushButtonAcroFormPtr& button, const std::function<void(quint32)>& goToPage)
{
    bool changed = false;
    RunFormSlot("Corvane::Qira::RunPushButtonAction", [&] {
        if (!button) return;
        const std::shared_ptr<Varn::DAL::Action> action = button->GetLibraryAction();
        // A button without an action does nothing the user could see: say so.
        if (!action) {
            InfoMessageDialog::ShowInfo(QObject::tr("The action is not supported."), nullptr);
            return;
        }
        PdfDocument* document = button->GetPdfDocument();
        if (auto reset = std::dynamic_pointer_cast<Varn::DAL::ResetFormAction>(action)) {
            Model::PDF::ResetAction run(std::move(reset), document);
            changed = run.ExecuteOn(document);
            return;
        }
        if (auto goTo = std::dynamic_pointer_cast<Varn::DAL::GoToAction>(action)) {
            // Zero stands for no target. A missing destination, or a remote one that points into
            // another document, leaves it at zero, and the click then ends without a message.
            quint32 pageNo = 0;
            {
                // The inner block releases the document before goToPage is called, so the callback
                // does not run under this lock.
                PdfDocumentLocker lock(document);
                if (goTo->GetDestination() && !goTo->GetDestination()->IsRemote())
                    pageNo = goTo->GetDestination()->GetPageNo();
            }
            if (pageNo > 0 && goToPage) goToPage(pageNo);
            return;
        }
        // A kind the reader does not run (JavaScript, named actions and the
        // other kinds the library calls "other").
        int kind = 0;
        {
            // The type is copied out under the lock, so the document is not held while the message
            // is logged and shown.
            PdfDocumentLocker lock(document);
            kind = int(action->GetType());
        }
        LogMessage(LogMessage(LOG_AT("Corvane::Qira::RunPushButtonAction"), QStringLiteral("Not supported Action type: ")),
                   QString::number(kind));
        InfoMessageDialog::ShowInfo(QObject::tr("The action is not supported."), nullptr);
    });
    // If the body throws before ExecuteOn has returned, this is still false; the failure has been
    // reported by RunFormSlot.
    return changed;
}

}  // namespace Corvane::Qira
