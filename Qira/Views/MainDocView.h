#pragma once
// The document view of a tab: one open document in one of the four page
// arrangements with the main view's zoom steps, its pages rendered on the
// document's renderer thread. The view owns its document and tears down in
// a safe order: posted events first, then the renderer thread, then the
// page items, and the document last. The view's interaction mode picks the
// tool that gets its mouse events: the hand (panning), area selection or
// snapshot.

#include <QGraphicsObject>
#include <QMap>
#include <QPointer>
#include <QMetaType>
#include <QRect>
#include <QVector>

#include <optional>

class QGraphicsRectItem;
class QImage;
class QMouseEvent;
class QTimer;

#include "Qira/Main/DocumentFactory.h"
#include "Qira/Panels/SidePanelsState.h"
#include "Qira/Views/ArrangedDocView.h"
#include "Qira/Views/PageRenderingJob.h"
#include "Qira/Widgets/UIThemedWidget.h"
#include "Qira/Wrappers/SignatureAcroForm.h"

namespace Corvane::Qira {

class AbstractDocViewMouseHandler;
class AnnotationController;
class AnnotationViewItem;
struct AnnotationToolTipData;
class ActionExecuter;
class ConversionController;
class ConversionDocument;
class PdfDocument;
class ConversionSelectionController;
class HandToolCoverItem;
class MainDocViewPageItem;
class MainViewFormFieldsController;
class NoOpDocViewMouseHandler;
class SnapshotDocViewMouseHandler;
class MainDocViewOverlay;
class SearchTextController;
class TakeSnapshotCoverItem;
class MainWindow;
class UndoCommand;
class UndoStack;

class MainDocView : public ArrangedDocView, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    // The view takes the document; the arrangement is Single Page Continuous.
    static MainDocView* Create(ConversionDocument* document, MainWindow* mainWindow, QWidget* parent);
    ~MainDocView() override;

    // 0 Single Page, 1 Single Page Continuous, 2 Two Page, 3 Two Page Continuous.
    int GetViewMode() const { return GetArrangement(); }

    InteractionMode GetInteractionMode() const { return interactionMode; }
    void SetInteractionMode(const InteractionMode& mode);
    bool HasInteractionMode() const { return hasInteractionMode; }
    // Unsaved changes: the undo stack has left its clean state.
    bool IsDocumentModified() const;
    // The changes made in this view; its limit is the document's snapshot
    // depth.
    UndoStack* GetUndoStack() const { return undoStack; }
    // Runs a change through the undo stack, which owns the command from now
    // on; false when it was declined or failed (the document is unchanged).
    bool ExecuteCommand(UndoCommand* command);
    // The layer over the tab that shows dialogs centred in it.
    MainDocViewOverlay* GetOverlay() const { return overlay; }
    // The scene-wide items of the hand and snapshot tools (hidden until
    // their tool is active); they always cover the whole scene.
    HandToolCoverItem* GetHandToolCoverItem() const { return handToolCover; }
    TakeSnapshotCoverItem* GetTakeSnapshotCoverItem() const { return snapshotCover; }
    // Whether the next renderer failure is still reported in a dialog.
    bool WillReportRendererErrors() const { return reportRendererErrors; }

    void SetUITheme(UITheme theme) override;

    // Saving (MainDocViewSaving.cpp). Save writes the document into its own
    // file, or goes to SaveAs for a working copy or a read-only file; SaveAs
    // asks for a path until a save succeeds or the user cancels. Both answer
    // whether the document was saved.
    bool Save();
    bool SaveAs();
    // The certificate chosen in this view's latest signing.
    const CertificateInfo& GetLastSigningCertificate() const { return lastSigningCertificate; }
    // What the left side panels showed for this view.
    const SidePanelsState& GetSidePanelsState() const { return sidePanelsState; }
    void SetSidePanelsState(const SidePanelsState& state) { sidePanelsState = state; }
    // Text search: the view's find-next (made with the view, gone before its document).
    SearchTextController* GetSearchTextController() const { return searchTextController; }
    // The annotations on the pages (made with the view, gone before its pages).
    AnnotationController* GetAnnotationController() const { return annotationController; }
    // Runs the actions of links against this view (made on first use).
    ActionExecuter* GetActionExecuter();
    // The form fields on the pages (made with the view, gone before its pages).
    MainViewFormFieldsController* GetFormFieldsController() const { return formFieldsController; }
    // The annotation controller of a PDF document's view takes, or leaves,
    // the main window's annotation panel: the window calls the first on the
    // view that becomes current and the second on the one that stops being.
    void ConnectAnnotationControllerToPanels();
    void DisconnectAnnotationControllerFromPanels();

    // The dashed rectangle shown while an annotation is drawn by a drag:
    // attached to the page item being dragged on (none hides it), and set
    // in that item's coordinates.
    void AttachPlacementRect(MainDocViewPageItem* item);
    void SetPlacementRect(QRectF rect);
    const QGraphicsRectItem* GetPlacementRectItem() const { return placementRect; }
    MainDocViewPageItem* GetPlacementRectPage() const;

    // A page whose item shows no image yet (nor its failure) is drawn now,
    // on this thread under the document lock, and its item takes the image
    // at once, as it takes one from the renderer (its annotations and form
    // fields follow); the renderer's queued jobs for the page are withdrawn.
    // A failure marks the page failed and is reported as the renderer's are.
    void RenderPage(quint32 pageNo);

    // The pages on screen and their rectangles in the view's coordinates.
    QMap<quint32, QRect> GetVisiblePageRects() const;
    // The same pages' whole rectangles (not clipped to the viewport).
    QMap<quint32, QRectF> GetVisiblePageFrames() const;

signals:
    void InteractionModeChanged(const Corvane::Qira::InteractionMode& mode);
    void FilePathChanged(Corvane::Qira::MainDocView* view, const QString& path);
    void CloseDocumentSignal(Corvane::Qira::MainDocView* view);
    // The tooltip of an annotation at a global point, and its end.
    void ShowAnnotationToolTip(const Corvane::Qira::AnnotationToolTipData& data, QPoint globalPos);
    void HideAnnotationToolTip();
    void VerticalScrollBarsValueChanged(int value);
    // A field was signed and its document saved: its item shows it signed.
    void SignatureFieldSigned(Corvane::Qira::SignatureAcroFormPtr signature);
    // First thing in the destructor: views over the same document go now.
    void ViewClosing(Corvane::Qira::MainDocView* view);
    // A failure handed to SignalError; shown by ShowErrorMessageBox.
    void ErrorOccured(const Corvane::Bast::Errors& errors);
    // Declared for listeners of the view; the undo stack's own signals
    // carry these states.
    void UpdateEditButtonsStateSignal(bool isUndoEnable, bool isRedoEnable, bool isSaveEnable);
    void UndoStackCleanChanged(Corvane::Qira::MainDocView* view, bool clean);

public slots:
    void OnActionViewViewModeSinglePageTriggered() { SetArrangement(0); }
    void OnActionViewViewModeSinglePageContinuousTriggered() { SetArrangement(1); }
    void OnActionViewViewModeTwoPageTriggered() { SetArrangement(2); }
    void OnActionViewViewModeTwoPageContinuousTriggered() { SetArrangement(3); }
    // One of the four arrangements (0 Single Page to 3 Two Page Continuous);
    // another value is logged and changes nothing.
    void SetViewMode(int viewMode);
    // The arrangement the viewer preferences ask for: the document's own
    // page layout when "ReadApplyDocViewerPreferences" is on, else the
    // options' page layout when "UseViewerPreferencesForAllDocs" is on;
    // nothing with both off. Called once, right after the view is made.
    void ApplyViewerPreferences();
    void OnRendererException(const Corvane::Bast::Errors& errors);
    // An empty signature field was clicked: after the user agrees and picks
    // a certificate, the field is signed and the document saved; a signing
    // whose save did not happen is taken back (MainDocViewSaving.cpp).
    void OnEmptySignatureClicked(Corvane::Qira::SignatureAcroFormPtr signature);
    // An item asks for its tooltip: shown 10 item units right of and below
    // its bottom-left corner.
    void OnShowAnnotationToolTip(const Corvane::Qira::AnnotationToolTipData& data,
                                 Corvane::Qira::AnnotationViewItem* item);
    // Reports a failure (ErrorOccured) and goes back to area selection.
    void SignalError(const Corvane::Bast::Errors& errors);
    // The error dialog for the list, over this view.
    void ShowErrorMessageBox(const Corvane::Bast::Errors& errors);
    // A click on a page: the keys go to the pages from now on.
    void OnPageClicked();
    // The form-field items of pages startPage to endPage follow the zoom;
    // nothing happens when either page is past the last one.
    void UpdateFormsGeometryOnPages(quint32 startPage, quint32 endPage);

public:
    // Whether the pointer still rests on the item whose tooltip was shown
    // last (the item may have gone, moved away or been hidden meanwhile).
    bool IsPointerOnToolTipItem() const;
    // Single Page and Two Page show one screen of pages at a time.
    bool IsDiscreteViewMode() const { return GetViewMode() == 0 || GetViewMode() == 2; }
    bool WasInteractionModeSet() const { return hasInteractionMode; }
    bool IsPageVisible(quint32 pageNo) const { return GetVisiblePages().contains(pageNo); }
    // The catalog's page mode (0 UseNone to 5 UseAttachments); 0 for a
    // document that is not a PDF one.
    int GetPageMode() const;
    // The form-field pictures of one page, drawn now for the current
    // interaction mode at its item's scale; a page number of 0 or past the
    // last page, or a page whose fields need no drawing, leaves images as
    // it is.
    void RenderFormFieldsOnPage(quint32 pageNo, QVector<QVector<QImage>>& images);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A page item made after the others: the connections they have and what
    // the tools did to all of them.
    void OnPageItemMade(BasicPageItem* item) override;

    // --- tools: interaction modes, mouse routing, selection and snapshot ---
public:
    // Kind 2 when the hand tool is the base tool, else area selection.
    void RestoreDefaultInteractionMode();
    // Escape and Delete; true when the view used the key.
    bool ProcessKeyPress(int key);
    bool ProcessKey(int key) { return ProcessKeyPress(key); }
    InteractionMode GetPreviousInteractionMode() const { return previousMode; }
    bool IsHandToolBase() const { return handToolIsBase; }
    // The last press position, in scene coordinates.
    QPointF GetDragStartPosition() const { return dragStartPosition; }
    QPointF MapToScene(const QMouseEvent* event) const;
    MainDocViewPageItem* GetMainDocViewPageItem(quint32 pageNo) const;
    ConversionController* GetConversionController() const { return conversionController; }
    ConversionSelectionController* GetConversionSelectionController() const { return selectionController; }
    AbstractDocViewMouseHandler* GetCurrentMouseHandler() const { return currentHandler; }
    SnapshotDocViewMouseHandler* GetSnapshotHandler() const { return snapshotHandler; }
    bool IsAutoScrolling() const { return autoScrolling; }
    // Removes the found-text rectangles of the pages.
    void ClearFoundText();
    // Drops the shown hit of the search (its next run starts afresh) and
    // every found-text rectangle.
    void ClearSearchResult();
    void SetScrollingEnabled(bool enabled) override;

signals:
    void ConversionSelectionChanged(Corvane::Qira::MainDocView* const view);

public slots:
    void OnHandToolSelected();
    void OnInteractionToolSelected();
    void OnRequestSetInteractionMode(Corvane::Qira::InteractionMode mode);
    void ConversionEnded();
    void OnHandToolPressed(QPointF pos);
    void OnHandToolReleased(QPointF pos);
    void OnMouseMoved(QPoint shift);
    void OnTakeSnapshotPressed(QPoint pos);
    void ScrollPagesAutomatic();
    void OnFirstPageMoved(QPointF delta);

protected:
    InteractionMode GetJobInteractionMode() const override { return interactionMode; }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void CreateTools();
    // Checks the hand tool (true) or the selection tool of the tool bar.
    void CheckToolActions(bool hand);
    void AutoScroll(const QPointF& scenePos);
    void StopAutoScroll();
    void SetPageItemsCursor(Qt::CursorShape shape);

    InteractionMode previousMode;
    ConversionController* conversionController = nullptr;
    bool handToolIsBase = false;
    // Scrolling is off while a form field holds the keys: no hand panning.
    bool panningSuspended = false;
    bool handPanning = false;
    QPointF dragStartPosition;
    QPointF handPanPosition;
    ConversionSelectionController* selectionController = nullptr;
    NoOpDocViewMouseHandler* noOpHandler = nullptr;
    AbstractDocViewMouseHandler* conversionHandler = nullptr;
    SnapshotDocViewMouseHandler* snapshotHandler = nullptr;
    AbstractDocViewMouseHandler* currentHandler = nullptr;
    QTimer* autoScrollTimer = nullptr;
    bool autoScrolling = false;
    int autoScrollDirection = 2;  // 0 down, 1 up, 2 none
    // What the tools last did to every page item, for the items made later:
    // the last selection mode that set the layers, and the last cursor.
    std::optional<InteractionMode> layersMode;
    std::optional<Qt::CursorShape> pagesCursor;
    // A scene item of its own, placed over the attached page item: a page
    // item that goes away takes nothing of the view's with it.
    QGraphicsRectItem* placementRect = nullptr;
    QPointer<QGraphicsObject> placementPage;
    // --- end of the tools ---

private slots:
    // The item's requests to place an annotation go to the annotation
    // controller (a PDF document's items only), or no longer.
    void ConnectPageWithAnnotationActions(Corvane::Qira::MainDocViewPageItem* pageItem);
    void DisconnectPageWithAnnotationActions(Corvane::Qira::MainDocViewPageItem* pageItem);
    // The item's form-field requests go to the form-fields controller, its
    // empty-signature clicks to the view's signing.
    void ConnectPageWithAcroFormsActions(Corvane::Qira::MainDocViewPageItem* pageItem);
    // A page's conversion selection changed: its outline follows.
    void SelectionChangedSlot(int pageNo);

private:
    MainDocView(ConversionDocument* document, MainWindow* mainWindow, QWidget* parent);
    void ApplyBackground();
    // Saving: the document when it is a PDF one, else the error is shown.
    PdfDocument* SavablePdfDocument(const char* function);
    void OnSaveSucceeded();

    ConversionDocument* ownedDocument;
    MainWindow* mainWindow;
    // The item whose tooltip is shown.
    QPointer<AnnotationViewItem> toolTipItem;
    MainDocViewOverlay* overlay;
    HandToolCoverItem* handToolCover = nullptr;
    TakeSnapshotCoverItem* snapshotCover = nullptr;
    UndoStack* undoStack = nullptr;
    InteractionMode interactionMode{2, 0, 0, 0};
    bool hasInteractionMode = false;
    ActionExecuter* actionExecuter = nullptr;
    bool reportRendererErrors = true;
    CertificateInfo lastSigningCertificate;
    SidePanelsState sidePanelsState;
    // Text search.
    SearchTextController* searchTextController = nullptr;
    AnnotationController* annotationController = nullptr;
    MainViewFormFieldsController* formFieldsController = nullptr;
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::InteractionMode)
