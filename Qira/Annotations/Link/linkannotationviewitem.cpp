#include "Qira/Annotations/Link/linkannotationviewitem.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QUrl>

#include "Qira/Annotations/Shapes/rotationhandle.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Action.h"
#include "varn/dal/Destination.h"

namespace Corvane::Qira {

namespace LinkItemDetail {

using Varn::DAL::ActionType;

// Alt and click follows a link; so does Ctrl and click, since many X window
// managers take Alt and click for moving the window.
bool FollowsLink(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & (Qt::AltModifier | Qt::ControlModifier)) != 0;
}

// The 1-based page of a destination in this document; 0 for none. Raised.
quint32 PageOf(const Varn::DAL::Destination& destination, PdfDocument* document)
{
    if (document == nullptr) return 0;
    auto lock = document->Lock();
    return destination.GetPageNo();
}

QString ActionPart(const Varn::DAL::Action& action, PdfDocument* document)
{
    switch (action.GetType()) {
    case ActionType::GoTo: {
        QString page = QStringLiteral("Unknown");
        try {
            const auto* goTo = dynamic_cast<const Varn::DAL::GoToAction*>(&action);
            if (goTo != nullptr && goTo->GetDestination())
                page = QString::number(PageOf(*goTo->GetDestination(), document));
        }
        QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LinkAnnotationViewItem::hoverEnterEvent")
        return QStringLiteral("Go to page ") + page;
    }
    case ActionType::RemoteGoTo: {
        const auto* remote = dynamic_cast<const Varn::DAL::RemoteGoToAction*>(&action);
        return QStringLiteral("Go to file ") +
               (remote != nullptr ? QString::fromStdWString(remote->GetFilePath()) : QStringLiteral("Unknown"));
    }
    case ActionType::Launch: {
        const auto* launch = dynamic_cast<const Varn::DAL::LaunchAction*>(&action);
        return QStringLiteral("Open file ") +
               (launch != nullptr ? QString::fromStdWString(launch->GetFilePath()) : QStringLiteral("Unknown"));
    }
    case ActionType::URI: {
        const auto* uri = dynamic_cast<const Varn::DAL::URIAction*>(&action);
        return QStringLiteral("Go to URI ") +
               (uri != nullptr ? QString::fromUtf8(uri->GetURI().c_str()) : QStringLiteral("Unknown"));
    }
    case ActionType::SubmitForm: return QStringLiteral("Submit Form");
    case ActionType::ResetForm: return QStringLiteral("Reset Form");
    case ActionType::Rendition: return QStringLiteral("Rendition");
    default: return QStringLiteral("Unknown");
    }
}

// The actions a link can run (those the application wraps: go-to, remote
// go-to, launch, URI, rendition); a link with any other counts as one
// without an action (the destination's branch).
bool Known(const std::shared_ptr<Varn::DAL::Action>& action)
{
    if (!action) return false;
    switch (action->GetType()) {
    case ActionType::GoTo:
    case ActionType::RemoteGoTo:
    case ActionType::Launch:
    case ActionType::URI:
    case ActionType::Rendition: return true;
    default: return false;
    }
}

}  // namespace LinkItemDetail

LinkAnnotationViewItem::LinkAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                               QGraphicsItem* parent)
    : AnnotationViewItem(std::move(annotation_), pageItem_, parent)
{
}

QString LinkAnnotationViewItem::HoverText(const LinkAnnotation& link, bool eraseTool)
{
    QString text;
    const std::shared_ptr<Varn::DAL::Action> action = link.GetAction();
    if (LinkItemDetail::Known(action)) {
        text = QStringLiteral("Link action: ") + LinkItemDetail::ActionPart(*action, link.GetDocument());
    } else if (const std::shared_ptr<Varn::DAL::Destination> destination = link.GetDestination()) {
        try {
            if (destination->IsRemote())
                text = QStringLiteral("Link destination, file: Unknown");
            else
                text = QStringLiteral("Link destination, page: ") +
                       QString::number(LinkItemDetail::PageOf(*destination, link.GetDocument()));
        }
        QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LinkAnnotationViewItem::hoverEnterEvent")
    } else {
        text = QStringLiteral("Unknown");
    }
    text += link.GetAnnotationContent();
    if (!eraseTool)
        text += QStringLiteral("\n(To activate, press \"Alt\" or \"Ctrl\" and click the Left Mouse Button.)");
    return text;
}

void LinkAnnotationViewItem::Activate(const LinkAnnotation& link, MainDocView* view)
{
    const std::shared_ptr<Varn::DAL::Action> action = link.GetAction();
    if (!action) {
        // A destination-only link goes where its hover text says, to the
        // position it names on the page, as a bookmark does.
        if (const auto destination = link.GetDestination(); destination && !destination->IsRemote())
            ShowDestination(view, link.GetDocument(), destination);
        return;
    }
    // Every action runs through the view's executer: a page at once, any
    // other target only after the user confirmed it.
    std::unique_ptr<PDFAction> wrapper(PDFAction::Create(action, link.GetDocument()));
    if (!wrapper || view == nullptr) {
        ErrorMessageDialog::ShowMessage(QObject::tr("The action is not supported."), view);
        return;
    }
    view->GetActionExecuter()->ExecuteAction(wrapper.get());
}

void LinkAnnotationViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    PaintImageAndFrame(painter);
}

void LinkAnnotationViewItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    try {
        setCursor(Qt::PointingHandCursor);
        auto* link = dynamic_cast<LinkAnnotation*>(annotation.get());
        if (link == nullptr) return;
        const bool erase = IsEraseTool(InteractionModeOf(pageItem));
        if (erase) eraseHover = true;
        AnnotationToolTipData data;
        data.title = annotation->GetTitle();
        data.modificationDate = annotation->GetModificationDate();
        data.content = HoverText(*link, erase);
        data.reviewState = annotation->GetStateReview();
        data.markedState = annotation->GetStateMarked();
        emit ShowAnnotationToolTip(data, this);
        paintState = 1;
        update();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LinkAnnotationViewItem::hoverEnterEvent")
}

void LinkAnnotationViewItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(Qt::ArrowCursor);
    AnnotationViewItem::hoverLeaveEvent(event);
}

void LinkAnnotationViewItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (LinkItemDetail::FollowsLink(event->modifiers())) {
        paintState = 2;
        update();
        return;
    }
    paintState = 0;
    update();
    AnnotationViewItem::mousePressEvent(event);
}

void LinkAnnotationViewItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    paintState = 0;
    update();
    if (LinkItemDetail::FollowsLink(event->modifiers()) && !IsEraseTool(InteractionModeOf(pageItem))) {
        try {
            auto* link = dynamic_cast<LinkAnnotation*>(annotation.get());
            MainDocView* view = pageItem != nullptr ? dynamic_cast<MainDocView*>(pageItem->GetView()) : nullptr;
            if (link != nullptr) Activate(*link, view);
        }
        QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LinkAnnotationViewItem::mouseReleaseEvent")
        return;
    }
    AnnotationViewItem::mouseReleaseEvent(event);
}

}  // namespace Corvane::Qira
