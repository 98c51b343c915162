/*
 * Turns a left press with Alt or Ctrl on a screen annotation into a run of its action, and leaves
 * other presses to the base class. The press only queues RunAction, which passes the action read
 * in the constructor to the main view's executer. A changed rectangle goes through the base class
 * first; the hidden outline and the pointer shape are then derived from the new rect, so that
 * order must stay.
 */
#include "Qira/Annotations/Screen/screenannotationviewitem.h"

#include <QGraphicsSceneMouseEvent>

#include <cmath>

#include "Qira/Annotations/Shapes/rotationhandle.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Action.h"
#include "varn/dal/Rendition.h"

namespace Corvane::Qira {

void ScreenAnnotationPrediction::Resize(double width, double height)
{
    prepareGeometryChange();
    rect.setSize(QSizeF(width, height));
}

ScreenAnnotationViewItem::ScreenAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                   QGraphicsItem* parent)
    : PlainAnnotationViewItem(std::move(annotation_), pageItem_, parent)
{
    setAcceptHoverEvents(true);
    if (annotation) {
        const double width = annotation->GetBorderLineWidth();
        // The width is cut to a whole number: 2.7 gives 2 and 0.5 gives 0. NaN, infinite, negative
        // and huge widths give 0, which also keeps the conversion to int in range.
        penWidth = std::isfinite(width) && width > 0 && width < 1e6 ? int(width) : 0;
        dashPattern = annotation->GetBorderDashPattern();
        borderStyle = annotation->GetBorderStyle();
    }
    auto screen = std::dynamic_pointer_cast<ScreenAnnotation>(annotation);
    if (screen) color = screen->GetLineColor();
    UpdateShape();
    auto* outline = new ScreenAnnotationPrediction(this);
    outline->SetBoundingRect(mapRectToItem(outline, rect));
    outline->hide();
    prediction = outline;
    if (screen) action = screen->GetAction();
    // GetRenditionTrigger reads the action member, so this must follow its assignment. Without a
    // rendition it returns null and nothing is connected.
    if (auto* rendition = GetRenditionTrigger())
        connect(rendition, &PDFRenditionAction::PlayMediaInBoundingRect, this, &ScreenAnnotationViewItem::PlayMedia);
}

ScreenAnnotationViewItem::~ScreenAnnotationViewItem()
{
    // The action holds objects of the document's store: they go under its
    // lock.
    PdfDocument* document = annotation ? annotation->GetDocument() : nullptr;
    if (document == nullptr || !action) return;
    try {
        auto lock = document->Lock();
        action.reset();
    } catch (...) {
        // Reached when taking the lock throws. An exception must not leave a destructor, so the
        // action is released here all the same.
        action.reset();
    }
}

PDFRenditionAction* ScreenAnnotationViewItem::GetRenditionTrigger() const
{
    // The cast gives null both for an empty pointer and for another kind of action.
    return qobject_cast<PDFRenditionAction*>(action.get());
}

void ScreenAnnotationViewItem::UpdateGeometry()
{
    PlainAnnotationViewItem::UpdateGeometry();
    if (prediction != nullptr) prediction->SetBoundingRect(mapRectToItem(prediction, rect));
    UpdateShape();
}

void ScreenAnnotationViewItem::SetBorderRect(Qira::RectXUS rectInUserSpace)
{
    PlainAnnotationViewItem::SetBorderRect(rectInUserSpace);
    if (prediction != nullptr) prediction->SetBoundingRect(mapRectToItem(prediction, rect));
    UpdateShape();
}

void ScreenAnnotationViewItem::SetPenThickness(double width)
{
    penWidth = std::isfinite(width) && width > 0 && width < 1e6 ? int(width) : 0;
    update();
}

void ScreenAnnotationViewItem::SetBorderDashPattern(Qira::DashPattern pattern)
{
    dashPattern = pattern;
    if (annotation) borderStyle = annotation->GetBorderStyle();
    update();
}

void ScreenAnnotationViewItem::PlayMedia(QString)
{
    // The application plays no media.
}

void ScreenAnnotationViewItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Either modifier is enough. With an erase tool the press goes to the base class even when Alt
    // or Ctrl is held.
    const bool activate = event->button() == Qt::LeftButton &&
                          (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) != 0 &&
                          !IsEraseTool(InteractionModeOf(pageItem));
    if (!activate) {
        PlainAnnotationViewItem::mousePressEvent(event);
        return;
    }
    event->accept();
    // The question before a target opens is a modal dialog: it comes once
    // the press has been handled.
    QMetaObject::invokeMethod(this, &ScreenAnnotationViewItem::RunAction, Qt::QueuedConnection);
}

void ScreenAnnotationViewItem::RunAction()
{
    try {
        auto screen = std::dynamic_pointer_cast<ScreenAnnotation>(annotation);
        MainDocView* view = pageItem != nullptr ? dynamic_cast<MainDocView*>(pageItem->GetView()) : nullptr;
        if (!screen || view == nullptr) return;
        if (!action) {
            // The screen names an action but no wrapper was made for it, so the user gets a
            // message instead of silence.
            if (screen->HasAction()) ErrorMessageDialog::ShowMessage(tr("The action is not supported."), view);
            return;
        }
        // The item's own wrapper runs, so that a rendition's request to play
        // reaches PlayMedia.
        const PDFActionPtr running = action;
        // The local pointer is a second owner: the action outlives the call even if the item goes
        // meanwhile.
        view->GetActionExecuter()->ExecuteAction(running.get());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::ScreenAnnotationViewItem::RunAction")
}

void ScreenAnnotationViewItem::UpdateShape()
{
    // Each side grows by half of pen width plus margin: a pen of 2 and a margin of 4 add 3.
    const double half = (penWidth + margin) / 2;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRect(rect.adjusted(-half, -half, half, half));
    prepareGeometryChange();
    shapePath = path;
}

}  // namespace Corvane::Qira
