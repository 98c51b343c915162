/*
 * Ties a document to its main view: it sets up the tool covers, the undo stack and the search,
 * annotation and form field controllers, and takes them down again in order of dependence. Page
 * items can appear at different times, so the constructor connects those that exist and
 * OnPageItemMade() the later ones. Edits pass through the undo stack, which also answers whether
 * the document is modified. Pages can be drawn at once on the calling thread, under the document's
 * lock and in step with the renderer's queue.
 */
#include "Qira/Views/MainDocView.h"

#include <QCoreApplication>

#include <algorithm>

#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationviewitem.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ClipboardConversion.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/CoverItems.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Main/SearchTextController.h"
#include "Qira/Views/MainDocViewOverlay.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Widgets/BasicScrollArea.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Widgets/UIThemedWidget.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/ConversionDocument.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

MainDocView* MainDocView::Create(ConversionDocument* document, MainWindow* mainWindow, QWidget* parent)
{
    return new MainDocView(document, mainWindow, parent);
}

MainDocView::MainDocView(ConversionDocument* document, MainWindow* mainWindow_, QWidget* parent)
    : ArrangedDocView(document, std::make_shared<MainDocViewPageItemFactory>(), 1, parent),
      ownedDocument(document), mainWindow(mainWindow_),
      overlay(new MainDocViewOverlay(this))
{
    // Needed for signals that carry these types through queued connections.
    qRegisterMetaType<InteractionMode>("Corvane::Qira::InteractionMode");
    qRegisterMetaType<SignatureAcroFormPtr>("Corvane::Qira::SignatureAcroFormPtr");
    overlay->hide();
    undoStack = new UndoStack(PdfDocument::kUndoDepth, this);
    // The tools' covers: the hand's below the pages (z 1), the snapshot's
    // above them; the scene owns both.
    GraphicsScene* scene = GetGraphicsView()->GetGraphicsScene();
    handToolCover = new HandToolCoverItem();
    handToolCover->setZValue(0);
    snapshotCover = new TakeSnapshotCoverItem();
    snapshotCover->setZValue(2);
    for (QGraphicsObject* cover : {static_cast<QGraphicsObject*>(handToolCover), static_cast<QGraphicsObject*>(snapshotCover)}) {
        cover->hide();
        scene->addItem(cover);
    }
    // Set by hand once, as the signal connected below reports later changes and not the present
    // rectangle.
    handToolCover->SetBoundingRect(scene->sceneRect());
    snapshotCover->SetBoundingRect(scene->sceneRect());
    connect(scene, &QGraphicsScene::sceneRectChanged, handToolCover, &HandToolCoverItem::SetBoundingRect);
    connect(scene, &QGraphicsScene::sceneRectChanged, snapshotCover, &TakeSnapshotCoverItem::SetBoundingRect);
    CreateTools();
    connect(this, &MainDocView::ErrorOccured, this, &MainDocView::ShowErrorMessageBox);
    // Keys reach the scroll area, which steps the pages.
    setFocusProxy(GetScrollArea());
    ApplyBackground();
    // The destructor deletes the document itself at a fixed point. A QObject parent destroyed
    // earlier would take the document along and leave this pointer dangling.
    if (ownedDocument != nullptr) ownedDocument->setParent(nullptr);
    connect(this, &BasicDocView::RendererException, this, &MainDocView::OnRendererException);
    // Every move of the vertical bar, also one within a page.
    connect(GetScrollArea(), &BasicScrollArea::VerticalScrollBarsValueChanged, this,
            &MainDocView::VerticalScrollBarsValueChanged);
    // Text search.
    searchTextController = new SearchTextController(this);
    // Annotations.
    annotationController = new AnnotationController(mainWindow, this);
    connect(annotationController, &AnnotationController::ShowAnnotationToolTip, this,
            &MainDocView::OnShowAnnotationToolTip);
    connect(annotationController, &AnnotationController::HideAnnotationToolTip, this,
            &MainDocView::HideAnnotationToolTip);
    // The items made so far; the others are connected as they are made.
    for (quint32 p = 1; p <= GetPageCount(); ++p)
        if (auto* item = static_cast<MainDocViewPageItem*>(GetMadePageItem(p))) ConnectPageWithAnnotationActions(item);
    // Form fields.
    formFieldsController = new MainViewFormFieldsController(mainWindow, this);
    // The controller has to exist before this loop, as ConnectPageWithAcroFormsActions() returns
    // at once while it is null. The same holds for the annotation controller and its loop above.
    for (quint32 p = 1; p <= GetPageCount(); ++p)
        if (auto* item = static_cast<MainDocViewPageItem*>(GetMadePageItem(p))) ConnectPageWithAcroFormsActions(item);
    if (Renderer* renderer = GetDocument() != nullptr ? GetDocument()->GetRenderer() : nullptr)
        connect(renderer, &Renderer::FormFieldsRendered4MainDocView, formFieldsController,
                &FormFieldsController::InsertAndRepaintFormFields);
    if (mainWindow != nullptr) {
        connect(this, &MainDocView::ShowAnnotationToolTip, mainWindow, &MainWindow::ShowAnnotationToolTip);
        connect(this, &MainDocView::HideAnnotationToolTip, mainWindow, &MainWindow::HideAnnotationToolTip);
    }
}

// Brings a new item to the state its siblings have reached. The cast relies on the page item
// factory given to the base class in the constructor.
void MainDocView::OnPageItemMade(BasicPageItem* made)
{
    auto* item = static_cast<MainDocViewPageItem*>(made);
    if (autoScrollTimer != nullptr)
        connect(item, &MainDocViewPageItem::MouseMoved, this, &MainDocView::OnMouseMoved, Qt::UniqueConnection);
    // Both calls do nothing while their controller is null; the constructor's loops then connect
    // the item later.
    ConnectPageWithAnnotationActions(item);
    ConnectPageWithAcroFormsActions(item);
    // The layers as the other items have them, the current mode, then the
    // cursor that came last.
    if (layersMode && !(hasInteractionMode && *layersMode == interactionMode)) item->SetInteractionMode(*layersMode);
    // Comes after the layers' mode so that the current mode has the last word. When both are
    // equal, the call above is skipped and the mode is set once.
    if (hasInteractionMode) item->SetInteractionMode(interactionMode);
    if (pagesCursor) item->setCursor(*pagesCursor);
}

void MainDocView::ConnectPageWithAnnotationActions(MainDocViewPageItem* item)
{
    // Items of a document that is not a PDF stay unconnected. A second call for the same item adds
    // nothing, thanks to the unique connection.
    if (item == nullptr || annotationController == nullptr || dynamic_cast<PdfDocument*>(GetDocument()) == nullptr)
        return;
    connect(item, &MainDocViewPageItem::AddAnnotationRequest, annotationController,
            &AnnotationController::ProcessAddAnnotationRequest, Qt::UniqueConnection);
}

void MainDocView::DisconnectPageWithAnnotationActions(MainDocViewPageItem* item)
{
    if (item == nullptr || annotationController == nullptr) return;
    disconnect(item, &MainDocViewPageItem::AddAnnotationRequest, annotationController,
               &AnnotationController::ProcessAddAnnotationRequest);
}

void MainDocView::ConnectPageWithAcroFormsActions(MainDocViewPageItem* item)
{
    if (item == nullptr || formFieldsController == nullptr || dynamic_cast<PdfDocument*>(GetDocument()) == nullptr)
        return;
    using Item = MainDocViewPageItem;
    using Forms = MainViewFormFieldsController;
    MainViewFormFieldsController* forms = formFieldsController;
    // Goes to the view itself; the other requests below go to the form fields controller.
    connect(item, &Item::OnEmptySignatureClicked, this, &MainDocView::OnEmptySignatureClicked, Qt::UniqueConnection);
    connect(item, &Item::CheckBoxFormFieldStateChangeRequested, forms, &Forms::OnCheckBoxFormFieldStateChangeRequested,
            Qt::UniqueConnection);
    connect(item, &Item::ComboBoxFormFieldSelectionChangeRequested, forms,
            &Forms::OnComboBoxFormFieldSelectionChangeRequested, Qt::UniqueConnection);
    connect(item, &Item::TextBoxFormFieldTextChangeRequested, forms, &Forms::OnTextBoxFormFieldTextChangeRequested,
            Qt::UniqueConnection);
    connect(item, &Item::ListBoxFormFieldSelectionChangeRequested, forms,
            &Forms::OnListBoxFormFieldTextChangeRequested, Qt::UniqueConnection);
    connect(item, &Item::RadioButtonFormFieldStateChangeRequested, forms,
            &Forms::OnRadioButtonFormFieldChangeRequested, Qt::UniqueConnection);
    connect(item, &Item::PushButtonClickRequested, forms, &Forms::OnPushButtonClickRequested, Qt::UniqueConnection);
}

void MainDocView::ConnectAnnotationControllerToPanels()
{
    if (annotationController == nullptr || qobject_cast<PdfDocument*>(GetDocument()) == nullptr) return;
    // The panel is handed over before the controller is told to connect to it. Without a main
    // window or right side panels, the controller keeps the panel it had.
    if (mainWindow != nullptr && mainWindow->GetRightSidePanels() != nullptr)
        annotationController->SetAnnotationsPanel(mainWindow->GetRightSidePanels()->GetPDFAnnotationsPanel());
    annotationController->ConnectAnnotationsPanel();
}

void MainDocView::DisconnectAnnotationControllerFromPanels()
{
    if (annotationController == nullptr || qobject_cast<PdfDocument*>(GetDocument()) == nullptr) return;
    annotationController->DisconnectAnnotationsPanel();
}

void MainDocView::OnShowAnnotationToolTip(const AnnotationToolTipData& data, AnnotationViewItem* item)
{
    // An item outside a scene has no place on the screen to show a tip at.
    if (item == nullptr || item->scene() == nullptr) return;
    toolTipItem = item;
    // The tip's corner lies 10 units right of and below the item's bottom left: for a bounding
    // rectangle of 40 by 20 at (0, 0) that is (10, 30). It is then mapped from the item to the
    // scene, to the viewport and to the screen.
    const QPointF corner = item->boundingRect().bottomLeft() + QPointF(10, 10);
    const QPoint inView = GetGraphicsView()->mapFromScene(item->mapToScene(corner));
    emit ShowAnnotationToolTip(data, GetGraphicsView()->viewport()->mapToGlobal(inView));
}

// Tells whether the tip last shown still belongs under the pointer. The item may be gone, out of
// its scene or hidden by now, and each of these counts as no.
bool MainDocView::IsPointerOnToolTipItem() const
{
    const AnnotationViewItem* item = toolTipItem.data();
    if (item == nullptr || item->scene() == nullptr || !item->isVisible() || !isVisible()) return false;
    // The pointer as the view last saw it: the item may have moved away
    // from under it since.
    const GraphicsView* graphics = GetGraphicsView();
    if (!graphics->IsPointerInside()) return false;
    // Compared in scene coordinates with the item's present place, so the answer changes when the
    // page moves under a resting pointer.
    return item->sceneBoundingRect().contains(graphics->mapToScene(graphics->GetLastPointerPos()));
}

// Made on the first call and handed out again after that.
ActionExecuter* MainDocView::GetActionExecuter()
{
    if (actionExecuter == nullptr) actionExecuter = new ActionExecuter(this, this);
    return actionExecuter;
}

MainDocView::~MainDocView()
{
    // A copy running on its own thread reads the document: it is cancelled
    // and waited for first, and so is a form's submission.
    if (formFieldsController != nullptr) formFieldsController->AbortPendingAction();
    // Null when no conversion controller was made.
    if (conversionController != nullptr) conversionController->CancelConversion();
    // Page items, queued results and the renderer all point into the
    // document's store: each goes before the document does; a running
    // search first (its destructor cancels it and waits for the thread).
    delete searchTextController;
    searchTextController = nullptr;
    // Sent while the document, the controllers and the page items still exist, so directly
    // connected receivers can let go of them.
    emit ViewClosing(this);
    QCoreApplication::removePostedEvents(this);
    if (ownedDocument != nullptr) {
        if (Renderer* r = ownedDocument->GetRenderer()) {
            // Cut off before stopping, so the renderer's signals no longer reach this
            // half-destroyed view.
            disconnect(r, nullptr, this, nullptr);
            r->Stop();
            // Blocks until the renderer's thread has ended; after that nothing in it reads the
            // document.
            r->wait();
        }
        // Removed a second time, since the renderer could queue results between the first removal
        // and its end.
        QCoreApplication::removePostedEvents(this);
    }
    // The commands keep annotations of the document: they go before it,
    // and before the controller they call back.
    delete undoStack;
    undoStack = nullptr;
    // The annotation items go with the pages; their controller first.
    emit HideAnnotationToolTip();
    delete annotationController;
    annotationController = nullptr;
    delete formFieldsController;
    formFieldsController = nullptr;
    delete overlay;
    overlay = nullptr;
    // The scroll area holds the graphics view, its scene and the page items.
    delete GetScrollArea();
    // Last, as the objects deleted above may still refer to it in their destructors.
    delete ownedDocument;
}

void MainDocView::ShowErrorMessageBox(const Bast::Errors& errors) { ErrorMessageDialog::ShowError(errors, this); }

void MainDocView::OnPageClicked()
{
    // Skipped when the area has the focus already. Keys go there, so a click on a page makes them
    // step the pages again.
    if (!GetScrollArea()->hasFocus()) GetScrollArea()->setFocus();
}

void MainDocView::UpdateFormsGeometryOnPages(quint32 startPage, quint32 endPage)
{
    const quint32 count = GetPageCount();
    // A range reaching past the end is refused as a whole, not cut: with 10 pages, 8 to 12 updates
    // nothing. A start of 0 counts as page 1, and a start behind the end leaves the loop empty.
    if (count < startPage || count < endPage) return;
    for (quint32 p = std::max<quint32>(startPage, 1); p <= endPage; ++p)
        if (BasicPageItem* item = GetMadePageItem(p)) item->UpdateFormFieldItemsGeometry();
}

int MainDocView::GetPageMode() const
{
    auto* pdf = dynamic_cast<PdfDocument*>(GetDocument());
    return pdf != nullptr ? static_cast<int>(pdf->GetPageMode()) : 0;
}

// Fills images for one page. It returns with images untouched for another kind of document, a page
// number out of range, or an item that needs no form fields in the current mode.
void MainDocView::RenderFormFieldsOnPage(quint32 pageNo, QVector<QVector<QImage>>& images)
{
    auto* pdf = dynamic_cast<PdfDocument*>(GetDocument());
    if (pdf == nullptr || pageNo == 0 || pageNo > GetPageCount()) return;
    MainDocViewPageItem* item = GetMainDocViewPageItem(pageNo);
    if (item == nullptr || !item->NeedsFormFieldsRendering(interactionMode)) return;
    // Taken after the cheap checks, so a page with nothing to draw does not wait for the lock, and
    // held from fetching the page until it is rendered.
    auto lock = pdf->Lock();
    const std::shared_ptr<PdfPage> page = pdf->GetPdfPage(pageNo);
    if (!page) return;
    const double perPoint = BasicPageItem::PixelsPerPoint();
    page->RenderFormFields(item->GetImageScaleX(), item->GetImageScaleY(), perPoint, perPoint,
                           item->boundingRect().size().toSize(), images, QColor());
}

bool MainDocView::IsDocumentModified() const
{
    if (dynamic_cast<PdfDocument*>(GetDocument()) == nullptr) {
        LogMessage(LOG_AT("Corvane::Qira::MainDocView::IsDocumentModified"),
                   QStringLiteral("Error, cannot check out for modification on a non pdf document"));
        return false;
    }
    // Modified means that the undo stack is not at its clean state, so a change made without a
    // command does not show here.
    return !undoStack->IsClean();
}

// Takes ownership of the command in either case, so the caller must not use or delete it
// afterwards, even when the result is false.
bool MainDocView::ExecuteCommand(UndoCommand* command)
{
    if (dynamic_cast<PdfDocument*>(GetDocument()) == nullptr) {
        LogMessage(LOG_AT("Corvane::Qira::MainDocView::ExecuteCommand"),
                   QStringLiteral("Error, cannot perform editing actions on non pdf document"));
        // The command was handed over to be owned: it goes unexecuted.
        delete command;
        return false;
    }
    return undoStack->Push(command);
}

void MainDocView::ApplyBackground()
{
    // The window's colour around the pages, in the scroll area's viewport too.
    QPalette p = palette();
    const QColor background = GetUIColor(CurrentUITheme(), kMainWindowBackgroundRole);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Base, background);
    setPalette(p);
    // The area's own (unused) viewport would paint the style's colour.
    GetScrollArea()->viewport()->setAutoFillBackground(false);
}

void MainDocView::SetUITheme(UITheme)
{
    // The argument is not read: ApplyBackground() asks for the current theme itself, so the theme
    // has to be switched before this call.
    ApplyBackground();
    update();
}

void MainDocView::OnRendererException(const Bast::Errors& errors)
{
    // An abort is no failure, and it leaves the report of later ones alone.
    const std::string code = errors.LastCode();
    // Leaves before the flag below is touched, so an abort neither opens a dialog nor uses up the
    // one report.
    if (code == "Bast::aborted" || code == "Morx::aborted") return;
    LogMessage(LOG_AT("Corvane::Qira::MainDocView::OnRendererException"), ErrorsToQString(errors));
    if (!reportRendererErrors) return;
    ErrorMessageDialog::ShowError(errors, this);
    // A run of failing pages opens one dialog; later failures go to the log alone until the flag
    // is set again.
    reportRendererErrors = false;
}

// Draws a page on the calling thread instead of waiting for the queue. The steps keep one order:
// cancel the queued jobs, make this job the pending one, draw under the lock, then hand over the
// image with the lock released.
void MainDocView::RenderPage(quint32 pageNo)
{
    static constexpr const char* fn = "Corvane::Qira::MainDocView::RenderPage";
    ConversionDocument* document = GetDocument();
    MainDocViewPageItem* item = document != nullptr ? GetMainDocViewPageItem(pageNo) : nullptr;
    // An item that has an image or has failed is left alone, so repeated calls cost little and do
    // not retry a failure.
    if (item == nullptr || !item->GetImage().isNull() || item->HasFailed()) return;
    const std::shared_ptr<PageRenderingJob> job = MakeRenderingJob(*item, 0);
    // A page too small for one pixel is never drawn.
    if (!job || job->size.isEmpty()) return;
    if (Renderer* renderer = document->GetRenderer()) {
        // Without cancelling, the queued jobs would draw the same page again.
        renderer->CancelJobs(0, GetViewKind(), pageNo);
        renderer->CancelJobs(1, GetViewKind(), pageNo);
    }
    // The item takes this job's image only (one the renderer is drawing
    // now comes too late and is dropped).
    item->SetPendingJob(job);
    std::shared_ptr<ConversionPage> page;
    bool drawn = false;
    Bast::Errors failure;
    {
        // The lock ends with this block. SetRenderedImage() and the error signal, which can open a
        // dialog, run without it and do not hold up others who need the document.
        auto lock = document->Lock();
        try {
            drawn = job->RenderHere(*document, page);
        } catch (...) {
            // Kept for after the block, so nothing is reported under the lock.
            failure = CurrentRenderingFailure(fn);
        }
    }
    // Neither drawn nor failed means that the job was cancelled, and the page would stay blank if
    // it were not queued again.
    if (!drawn && !job->failed) {
        // Cancelled after all: the renderer draws it as any other page.
        QueuePageForRendering(pageNo);
        return;
    }
    // Reached by a failed job too, so the item learns of the failure through the job it was
    // waiting for.
    item->SetRenderedImage(page, job);
    if (!failure.empty()) emit RendererException(failure);
}

// Gives the visible part of each page in whole pixels of this widget, keyed by page number.
QMap<quint32, QRect> MainDocView::GetVisiblePageRects() const
{
    QMap<quint32, QRect> rects;
    const GraphicsView* view = GetGraphicsView();
    for (quint32 pageNo : GetVisiblePages()) {
        const BasicPageItem* item = GetPageItem(pageNo);
        if (item == nullptr || !item->isVisible()) continue;
        const QRect inView = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
        // Cut to the view: in a view 600 high, a page from y = -200 with a height of 1000 gives 0
        // to 600. A page wholly outside drops out below.
        const QRect shown = inView.intersected(view->rect());
        if (shown.isEmpty()) continue;
        // So far relative to the graphics view; mapTo() moves the corner into this widget's
        // coordinates.
        rects.insert(pageNo, QRect(view->mapTo(this, shown.topLeft()), shown.size()));
    }
    return rects;
}

// Like GetVisiblePageRects(), but with whole frames that are not cut and keep their fractions. The
// page from y = -200 with a height of 1000 keeps both numbers, so a caller can work out positions
// relative to the page's true corner.
QMap<quint32, QRectF> MainDocView::GetVisiblePageFrames() const
{
    QMap<quint32, QRectF> frames;
    const GraphicsView* view = GetGraphicsView();
    const QRectF viewRect(view->rect());
    for (quint32 pageNo : GetVisiblePages()) {
        const BasicPageItem* item = GetPageItem(pageNo);
        if (item == nullptr || !item->isVisible()) continue;
        // Mapped through the transform because mapFromScene() would round to whole pixels.
        const QRectF inView = view->viewportTransform().mapRect(item->sceneBoundingRect());
        if (!inView.intersects(viewRect)) continue;
        frames.insert(pageNo, inView.translated(view->mapTo(this, QPoint(0, 0))));
    }
    return frames;
}

void MainDocView::resizeEvent(QResizeEvent* event)
{
    ArrangedDocView::resizeEvent(event);
    // Sized by hand to cover the whole view, pages and background alike.
    overlay->setGeometry(rect());
}

}  // namespace Corvane::Qira
