#include "Qira/Annotations/Link/linkannotationviewitem.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QUrl>

#include "Qira/Annotations/Shapes/rotationhandle.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Action.h"
#include "varn/dal/Destination.h"

namespace Corvane::Qira {

namespace LinkItemDetail {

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

// The hover text's part for an action of the given wrapper kind.
QString ActionPart(const PDFAction& action)
{
    switch (action.GetKind()) {
    case 1: {
        // 0: no page of this document (none named, or it could not be read).
        const auto* goTo = qobject_cast<const PDFGoToAction*>(&action);
        const int page = goTo != nullptr ? goTo->GetDestinationPageNo() : 0;
        return QStringLiteral("Go to page ") + (page > 0 ? QString::number(page) : QStringLiteral("Unknown"));
    }
    case 2: {
        const auto* remote = qobject_cast<const PDFRemoteGoToAction*>(&action);
        return QStringLiteral("Go to file ") + (remote != nullptr ? remote->GetFile() : QStringLiteral("Unknown"));
    }
    case 3: return QStringLiteral("Go to embedded file ");
    case 4: {
        const auto* launch = qobject_cast<const PDFLaunchAction*>(&action);
        return QStringLiteral("Open file ") + (launch != nullptr ? launch->GetFile() : QStringLiteral("Unknown"));
    }
    case 5: return QStringLiteral("Begin reading article thread");
    case 6: {
        const auto* uri = qobject_cast<const PDFURIAction*>(&action);
        return QStringLiteral("Go to URI ") + (uri != nullptr ? uri->GetURI() : QStringLiteral("Unknown"));
    }
    case 7: return QStringLiteral("Sound");
    case 8: return QStringLiteral("Movie");
    case 9: return QStringLiteral("Hide");
    case 10: return QStringLiteral("Submit Form");
    case 11: return QStringLiteral("Reset Form");
    case 12: return QStringLiteral("Import Data");
    case 13: return QStringLiteral("Java Script");
    case 14: return QStringLiteral("Set OCG State");
    case 15: return QStringLiteral("Rendition");
    case 16: return QStringLiteral("Trans");
    case 17: return QStringLiteral("3D View");
    default: return QStringLiteral("Unknown");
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
    if (const std::unique_ptr<PDFAction> action = link.GetAction()) {
        text = QStringLiteral("Link action: ") + LinkItemDetail::ActionPart(*action);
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
    const std::unique_ptr<PDFAction> action = link.GetAction();
    if (!action) {
        // A destination-only link goes where its hover text says, to the
        // position it names on the page, as a bookmark does; a link whose
        // action has no wrapper has nothing to run.
        if (const auto destination = link.GetDestination(); destination && !destination->IsRemote())
            ShowDestination(view, link.GetDocument(), destination);
        return;
    }
    // Every action runs through the view's executer: a page at once, any
    // other target only after the user confirmed it.
    if (view != nullptr) view->GetActionExecuter()->ExecuteAction(action.get());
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
        // Where the press was: with the erase tool the release is a click,
        // which the base tells from the pointer having stayed put.
        pressPoint = mapToScene(event->pos());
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
