// The main view's tools: switching the interaction mode, routing the mouse
// to the current tool's handler, the hand tool's panning, the snapshot
// tool's entry, automatic scrolling during drags and the Escape and Delete
// keys.

#include <QGraphicsRectItem>
#include <QMouseEvent>
#include <QPen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/Actions/Action.h"
#include "Qira/Actions/ActionManager.h"
#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Conversion/ClipboardConversion.h"
#include "Qira/Conversion/ConversionSelectionController.h"
#include "Qira/Main/SearchTextController.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/CoverItems.h"
#include "Qira/Views/DocViewMouseHandlers.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"

#include <QDebug>

#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Widgets/BasicScrollArea.h"
#include "Qira/Wrappers/ConversionDocument.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

void MainDocView::CreateTools()
{
    placementRect = new QGraphicsRectItem();
    QPen pen(Qt::blue, UIScaled(1), Qt::DashLine);
    pen.setCosmetic(true);
    placementRect->setPen(pen);
    placementRect->setBrush(Qt::NoBrush);
    // Over the pages and the adding layer; the drag's events stay with the page.
    placementRect->setZValue(4);
    placementRect->setAcceptedMouseButtons(Qt::NoButton);
    placementRect->setAcceptHoverEvents(false);
    placementRect->hide();
    GetGraphicsView()->GetGraphicsScene()->addItem(placementRect);
    conversionController = new ConversionController(this);
    selectionController = new ConversionSelectionController(this);
    conversionHandler = new ConversionDocViewMouseHandler(selectionController);
    noOpHandler = new NoOpDocViewMouseHandler(this);
    snapshotHandler = new SnapshotDocViewMouseHandler(this);
    currentHandler = noOpHandler;
    connect(snapshotHandler, &SnapshotDocViewMouseHandler::RequestSetInteractionMode, this,
            &MainDocView::OnRequestSetInteractionMode);
    connect(GetHandToolCoverItem(), &HandToolCoverItem::MousePressed, this, &MainDocView::OnHandToolPressed);
    connect(GetHandToolCoverItem(), &HandToolCoverItem::MouseReleased, this, &MainDocView::OnHandToolReleased);
    connect(GetTakeSnapshotCoverItem(), &TakeSnapshotCoverItem::MousePressed, this,
            &MainDocView::OnTakeSnapshotPressed);
    connect(this, &BasicDocView::FirstPageMoved, this, &MainDocView::OnFirstPageMoved);
    autoScrollTimer = new QTimer(this);
    autoScrollTimer->setInterval(100);
    connect(autoScrollTimer, &QTimer::timeout, this, &MainDocView::ScrollPagesAutomatic);
    // The items made so far; the others are connected as they are made.
    for (quint32 p = 1; p <= GetPageCount(); ++p)
        if (auto* item = static_cast<MainDocViewPageItem*>(GetMadePageItem(p)))
            connect(item, &MainDocViewPageItem::MouseMoved, this, &MainDocView::OnMouseMoved, Qt::UniqueConnection);
    if (ConversionDocument* document = GetDocument()) {
        connect(document, &ConversionDocument::SelectionOnPageChangedSignal, this, &MainDocView::SelectionChangedSlot);
    }
}

void MainDocView::SelectionChangedSlot(int pageNo)
{
    if (pageNo <= 0) return;
    if (MainDocViewPageItem* item = GetMainDocViewPageItem(static_cast<quint32>(pageNo)))
        item->OnPageConversionSelectionChanged();
    emit ConversionSelectionChanged(this);
}

MainDocViewPageItem* MainDocView::GetMainDocViewPageItem(quint32 pageNo) const
{
    return static_cast<MainDocViewPageItem*>(GetPageItem(pageNo));
}

QPointF MainDocView::MapToScene(const QMouseEvent* event) const
{
    const QWidget* viewport = GetGraphicsView()->viewport();
    return GetGraphicsView()->mapToScene(viewport->mapFrom(this, event->pos()));
}

void MainDocView::SetInteractionMode(const InteractionMode& mode)
{
    if (hasInteractionMode) previousMode = interactionMode;
    interactionMode = mode;
    // The form items consult the process-wide copy (the view that changes
    // its mode is the current one).
    ::Corvane::Qira::SetInteractionMode(mode);
    currentHandler->Deactivate();
    if (annotationController != nullptr) annotationController->ApplyInteractionMode(mode);
    unsetCursor();
    GetTakeSnapshotCoverItem()->hide();
    if (mode.kind == 1) {
        if (handToolIsBase) {
            CheckToolActions(false);
            handToolIsBase = false;
            GetHandToolCoverItem()->hide();
        }
        if (mode.selectionTool == 1) {
            currentHandler = snapshotHandler;
            GetTakeSnapshotCoverItem()->show();
            setCursor(Qt::CrossCursor);
        } else if (mode.selectionTool == 0) {
            currentHandler = conversionHandler;
        }
    } else if (mode.kind == 2) {
        currentHandler = noOpHandler;
        if (!handToolIsBase) {
            CheckToolActions(true);
            handToolIsBase = true;
            GetHandToolCoverItem()->show();
        }
    }
    // Kinds 0 and 3 keep the handler and the hand tool's cover: a press
    // beside the pages in an annotation tool reaches the cover (or the view)
    // and ends the tool.
    for (quint32 p = 1; p <= GetPageCount(); ++p)
        if (auto* item = static_cast<MainDocViewPageItem*>(GetMadePageItem(p))) item->SetInteractionMode(mode);
    // What an item made later repeats (the kinds that set the cursor and
    // the layers; the others leave both as they were).
    if (mode.kind == 1) pagesCursor = mode.selectionTool == 1 ? Qt::CrossCursor : Qt::ArrowCursor;
    if (mode.kind == 2) pagesCursor = Qt::OpenHandCursor;
    if (mode.kind == 1 && (mode.selectionTool == 0 || mode.selectionTool == 1)) layersMode = mode;
    hasInteractionMode = true;
    emit InteractionModeChanged(mode);
}

void MainDocView::CheckToolActions(bool hand)
{
    ActionManager* manager = ActionManager::GetInstance();
    if (Action* action = manager->GetAction(kActionHandTool)) action->setChecked(hand);
    if (Action* action = manager->GetAction(kActionSelectionTool)) action->setChecked(!hand);
}

void MainDocView::RestoreDefaultInteractionMode()
{
    SetInteractionMode(handToolIsBase ? InteractionMode{2, 0, 0, 0} : InteractionMode{1, 0, 0, 0});
}

void MainDocView::SetViewMode(int viewMode)
{
    if (viewMode < 0 || viewMode > 3) {
        LogMessage(LogMessage(LOG_AT("Corvane::Qira::MainDocView::SetViewMode"), QStringLiteral("Unknown view mode:")),
                   IntToQString(viewMode));
        return;
    }
    SetArrangement(viewMode);
}

void MainDocView::ApplyViewerPreferences()
{
    const MainUIOptions* options = MainUIOptions::GetInstance();
    auto* pdf = dynamic_cast<PdfDocument*>(GetDocument());
    if (options->GetReadApplyDocViewerPreferences() && pdf != nullptr) {
        int mode = 1;
        try {
            switch (pdf->GetPageLayout()) {
            case PageLayout::SinglePage: mode = 0; break;
            case PageLayout::OneColumn: mode = 1; break;
            case PageLayout::TwoColumnLeft:
            case PageLayout::TwoColumnRight: mode = 3; break;
            case PageLayout::TwoPageLeft:
            case PageLayout::TwoPageRight: mode = 2; break;
            }
        } catch (const Bast::Errors& e) {
            // A catalog the layout cannot be read from keeps the default.
            LogMessage(LOG_AT("Corvane::Qira::MainDocView::ApplyViewerPreferences"), ErrorsToQString(e));
        } catch (...) {
            LogMessage(LOG_AT("Corvane::Qira::MainDocView::ApplyViewerPreferences"),
                       QStringLiteral("Some unknown exception is caught"));
        }
        SetArrangement(mode);
        return;
    }
    if (!options->GetUseViewerPreferencesForAllDocs()) return;
    const QString layout = options->GetViewerPreferencesPageLayout();
    int mode = 1;
    if (layout == QLatin1String("Single Page")) mode = 0;
    else if (layout == QLatin1String("Two Page")) mode = 2;
    else if (layout == QLatin1String("Two Page Continuous")) mode = 3;
    SetArrangement(mode);
}

void MainDocView::OnHandToolSelected() { SetInteractionMode(InteractionMode{2, 0, 0, 0}); }

void MainDocView::OnInteractionToolSelected() { SetInteractionMode(InteractionMode{1, 0, 0, 0}); }

void MainDocView::OnRequestSetInteractionMode(InteractionMode mode) { SetInteractionMode(mode); }

void MainDocView::ConversionEnded() { SetInteractionMode(InteractionMode{1, 0, 0, 0}); }

void MainDocView::SignalError(const Bast::Errors& errors)
{
    emit ErrorOccured(errors);
    SetInteractionMode(InteractionMode{1, 0, 0, 0});
}

void MainDocView::SetScrollingEnabled(bool enabled)
{
    ArrangedDocView::SetScrollingEnabled(enabled);
    // A form field holds the keys: the hand does not pan meanwhile. Which
    // tool is the base tool stays as the user chose it (the field may have
    // been reached in an annotation tool over the selection tool, and the
    // tool actions and the hand's cover follow the base tool only).
    panningSuspended = !enabled;
    qDebug().noquote() << (enabled ? QStringLiteral("HAND TOOL ENABLED") : QStringLiteral("HAND TOOL DISABLED"));
}

void MainDocView::ClearFoundText()
{
    for (quint32 p = 1; p <= GetPageCount(); ++p) {
        BasicPageItem* item = GetMadePageItem(p);
        if (item == nullptr || item->GetSearchHighlight().isEmpty()) continue;
        item->ClearSearchHighlight();
        item->update();
    }
}

void MainDocView::ClearSearchResult()
{
    if (searchTextController != nullptr) searchTextController->ClearSearchResult();
    ClearFoundText();
}

bool MainDocView::ProcessKeyPress(int key)
{
    if (interactionMode.busy) return false;
    if (key == Qt::Key_Escape) {
        const bool annotationTool =
            interactionMode.kind == 3 && interactionMode.annotationTool >= 2 && interactionMode.annotationTool <= 11;
        const bool snapshot = interactionMode.kind == 1 && interactionMode.selectionTool == 1;
        if (annotationTool || snapshot) {
            RestoreDefaultInteractionMode();
            return true;
        }
        ClearSearchResult();
        // The key goes on to the others either way: a selection is let go,
        // and the key is not taken.
        if (annotationController != nullptr) annotationController->HandleKey(key, Qt::NoModifier);
        return false;
    }
    // From a field that was clicked or reached before, Tab and Shift+Tab go
    // on to the next and the previous field in any tool.
    const bool annotationSelected = annotationController != nullptr && annotationController->HasSelection();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && formFieldsController != nullptr && !annotationSelected &&
        formFieldsController->StepFocus(key == Qt::Key_Tab))
        return true;
    // Tab walks the form fields in the selection tool while no annotation is
    // selected (the walk itself checks the tool and the document's fields).
    if (key == Qt::Key_Tab && formFieldsController != nullptr && interactionMode.kind == 1 &&
        interactionMode.selectionTool == 0 && (annotationController == nullptr || !annotationController->HasSelection())) {
        auto* pdf = dynamic_cast<PdfDocument*>(GetDocument());
        if (pdf != nullptr && pdf->HasVisibleFormFields()) {
            formFieldsController->SelectNextFormFieldItem();
            return true;
        }
    }
    // Delete removes the whole selection, made in any tool (the hand tool
    // selects annotations too), as one command; Tab and Shift+Tab step
    // through the current page's annotations.
    if ((key == Qt::Key_Delete || key == Qt::Key_Tab || key == Qt::Key_Backtab) && annotationController != nullptr)
        return annotationController->HandleKey(key, Qt::NoModifier);
    return false;
}

void MainDocView::SetPageItemsCursor(Qt::CursorShape shape)
{
    for (quint32 p = 1; p <= GetPageCount(); ++p)
        if (BasicPageItem* item = GetMadePageItem(p)) item->setCursor(shape);
    pagesCursor = shape;
}

void MainDocView::OnHandToolPressed(QPointF pos)
{
    if (annotationController != nullptr) annotationController->ClearSelection(true);
    handPanPosition = GetGraphicsView()->mapFromScene(pos);
    handPanning = true;
    SetPageItemsCursor(Qt::ClosedHandCursor);
}

void MainDocView::OnHandToolReleased(QPointF)
{
    handPanning = false;
    for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar* bar = GetScrollArea()->GetScrollBar(o);
        const QSignalBlocker block(bar);
        bar->setValue(bar->sliderPosition());
    }
    SetPageItemsCursor(Qt::OpenHandCursor);
}

void MainDocView::OnMouseMoved(QPoint shift)
{
    QScrollBar* vertical = GetScrollArea()->GetScrollBar(Qt::Vertical);
    QScrollBar* horizontal = GetScrollArea()->GetScrollBar(Qt::Horizontal);
    const int v = std::clamp(vertical->sliderPosition() + shift.y(), 0, std::max(0, vertical->maximum()));
    const int h = std::clamp(horizontal->sliderPosition() + shift.x(), 0, std::max(0, horizontal->maximum()));
    if (GetCurrentViewMode() != nullptr && GetCurrentViewMode()->GetViewModeKind() == 0) {
        {
            const QSignalBlocker blockH(horizontal);
            horizontal->setSliderPosition(h);
        }
        {
            const QSignalBlocker blockV(vertical);
            vertical->setSliderPosition(v);
        }
        SliderMoved(v);
        return;
    }
    {
        const QSignalBlocker blockV(vertical);
        const QSignalBlocker blockH(horizontal);
        vertical->setValue(v);
        horizontal->setValue(h);
    }
    UpdateVisiblePages(0, true);
}

void MainDocView::OnTakeSnapshotPressed(QPoint pos)
{
    dragStartPosition = pos;
    snapshotHandler->MousePressEvent(nullptr);
}

void MainDocView::OnFirstPageMoved(QPointF delta)
{
    if (interactionMode.kind == 1) selectionController->FirstPageMoved(delta.x(), delta.y());
}

void MainDocView::mousePressEvent(QMouseEvent* event)
{
    dragStartPosition = MapToScene(event);
    if (annotationController != nullptr) annotationController->ClearSelection(true);
    currentHandler->MousePressEvent(event);
    event->accept();
}

void MainDocView::AttachPlacementRect(MainDocViewPageItem* item)
{
    if (placementRect == nullptr) return;
    placementPage = item;
    placementRect->setRect(QRectF());
    placementRect->setVisible(item != nullptr);
}

void MainDocView::SetPlacementRect(QRectF rect)
{
    if (placementRect == nullptr || placementPage.isNull()) return;
    placementRect->setRect(placementPage->mapRectToScene(rect));
}

MainDocViewPageItem* MainDocView::GetPlacementRectPage() const
{
    return static_cast<MainDocViewPageItem*>(placementPage.data());
}

void MainDocView::mouseMoveEvent(QMouseEvent* event)
{
    // The graphics view tracks the pointer: moves without a button are
    // hovering, not dragging.
    if (event->buttons() == Qt::NoButton) return;
    currentHandler->MouseMoveEvent(event);
    // No scrolling under a dragged annotation.
    if (annotationController != nullptr && annotationController->IsAnnotationActive()) {
        event->accept();
        return;
    }
    AutoScroll(MapToScene(event));
    if (handPanning && handToolIsBase && !panningSuspended && interactionMode.kind == 2) {
        const QPointF at = GetGraphicsView()->viewport()->mapFrom(this, event->pos());
        const QPointF shift = handPanPosition - at;
        const QPoint whole(static_cast<int>(std::lround(shift.x())), static_cast<int>(std::lround(shift.y())));
        OnMouseMoved(whole);
        handPanPosition = at;
    }
    event->accept();
}

void MainDocView::mouseReleaseEvent(QMouseEvent* event)
{
    currentHandler->MouseReleaseEvent(event);
    StopAutoScroll();
    event->accept();
}

void MainDocView::mouseDoubleClickEvent(QMouseEvent* event)
{
    currentHandler->MouseDoubleClickEvent(event);
    event->accept();
}

void MainDocView::AutoScroll(const QPointF& scenePos)
{
    if (GetViewMode() % 2 == 0) return;
    const double y = scenePos.y();
    const double h = GetViewportSize().height();
    if (y >= 0 && y <= h) {
        autoScrollTimer->stop();
        autoScrolling = false;
        return;
    }
    if (autoScrolling) return;
    autoScrolling = true;
    autoScrollDirection = y > h ? 0 : 1;
    GetScrollArea()->TriggerScrollAction(Qt::Vertical, autoScrollDirection == 0 ? QAbstractSlider::SliderSingleStepAdd
                                                                                 : QAbstractSlider::SliderSingleStepSub);
    autoScrollTimer->start();
}

void MainDocView::StopAutoScroll()
{
    if (!autoScrolling) return;
    autoScrollTimer->stop();
    autoScrolling = false;
    autoScrollDirection = 2;
}

void MainDocView::ScrollPagesAutomatic()
{
    if (autoScrollDirection == 2) return;
    GetScrollArea()->TriggerScrollAction(Qt::Vertical, autoScrollDirection == 0 ? QAbstractSlider::SliderSingleStepAdd
                                                                                 : QAbstractSlider::SliderSingleStepSub);
}

}  // namespace Corvane::Qira
