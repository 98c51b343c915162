#include "Qira/Widgets/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationtooltipdisplay.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/UIHelpers.h"
#include "Qira/Dialogs/OptionsDialogs.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Panels/ThumbnailsPanel.h"
#include "Qira/Views/ThumbnailView.h"
#include "Qira/Widgets/FooterToolBar.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainToolBar.h"
#include "Qira/Widgets/UIThemedWidget.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

MainWindow::MainWindow(MainController* controller_, QWidget* parent) : QMainWindow(parent), controller(controller_)
{
    setWindowTitle(QCoreApplication::applicationName());
    setWindowIcon(*MakeIconFromImageName(QStringLiteral(":/Icons/QiraP")));
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const QSize limit = s != nullptr ? s->availableSize() : QSize(kMaxWindowSide, kMaxWindowSide);
    // The minimum size never exceeds the screen (a small screen or a large
    // scale would push the window off it).
    setMinimumSize(std::min(UIScaled(1024), std::max(limit.width(), 1)),
                   std::min(UIScaled(600), std::max(limit.height(), 1)));
    setAcceptDrops(true);
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central);
    mainToolBar = new MainToolBar(this);
    addToolBar(mainToolBar);
    tabWidget = new MainTabWidget(this);
    connect(tabWidget, &MainTabWidget::DigSigInfoRequested, this, &MainWindow::OnDigSigInfoRequested);
    connect(tabWidget, &MainTabWidget::RequestDocOpenAbort, this, &MainWindow::RequestDocOpenAbort);
    connect(tabWidget, &MainTabWidget::RequestCloseDoc, this, &MainWindow::RequestCloseDoc);
    layout->addWidget(tabWidget, 1);
    footer = new FooterToolBar(this, nullptr);
    setStatusBar(footer);
    // The side panels: both hidden until a document view is current.
    leftPanels = new LeftSidePanels(this);
    addDockWidget(Qt::LeftDockWidgetArea, leftPanels);
    rightPanels = new RightSidePanels(this);
    addDockWidget(Qt::RightDockWidgetArea, rightPanels);
    // The side docks reach down to the footer.
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    ActionManager* actions = ActionManager::GetInstance();
    if (Action* exit = actions->GetAction(kActionExit)) connect(exit, &QAction::triggered, this, &QWidget::close);
    if (Action* clear = actions->GetAction(kActionClearRecentFiles))
        connect(clear, &QAction::triggered, RecentFiles::GetInstance(), &RecentFiles::Clear);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    SetActions();
    ApplyTheme();
    MainUIOptions* options = MainUIOptions::GetInstance();
    const QSize size = options->GetMainWindowSize();
    resize(size.isValid() && size.width() > 0 && size.height() > 0 ? size : QSize(UIScaled(1024), UIScaled(700)));
    if (!options->GetMainWindowGeometry().isEmpty()) restoreGeometry(options->GetMainWindowGeometry());
    if (!options->GetMainWindowState().isEmpty()) restoreState(options->GetMainWindowState(), 0);
    // The remembered size comes from a file: never larger than the screen's
    // work area (a window's pixels are allocated for its whole size).
    if (width() > limit.width() || height() > limit.height())
        resize(std::min(width(), std::max(limit.width(), 1)), std::min(height(), std::max(limit.height(), 1)));
}

MainWindow::~MainWindow()
{
    // The document views go while the window is still whole: their last
    // signals (the tooltip hidden, the view closing) reach its slots and its
    // side panels, which later in the base destructor would be half gone.
    // The panels let go of the current view first: the comment threads hold
    // annotations of its document, which goes with the tabs. (Only a view
    // the tabs hold is known to live still.)
    if (mainDocView != nullptr && tabWidget != nullptr && tabWidget->IndexOf(mainDocView) >= 0) SetMainDocView(nullptr);
    delete tabWidget;
    tabWidget = nullptr;
}

AnnotationTooltipDisplay* MainWindow::GetAnnotationTooltipDisplay()
{
    if (annotationTooltip == nullptr) {
        annotationTooltip = new AnnotationTooltipDisplay(this);
        annotationTooltip->setVisible(false);
    }
    return annotationTooltip;
}

void MainWindow::ShowAnnotationToolTip(const AnnotationToolTipData& data, QPoint globalPos)
{
    // Only the current tab's view shows one, and only while the window is
    // the one the user works in (no dialog over it).
    if (sender() != nullptr && sender() != mainDocView.data()) return;
    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return;
    AnnotationTooltipDisplay* display = GetAnnotationTooltipDisplay();
    display->SetData(data);
    display->move(globalPos);
    display->setVisible(true);
    display->raise();
    if (toolTipWatch == nullptr) {
        toolTipWatch = new QTimer(this);
        toolTipWatch->setInterval(kToolTipWatchMs);
        connect(toolTipWatch, &QTimer::timeout, this, &MainWindow::CheckAnnotationToolTip);
    }
    toolTipWatch->start();
}

void MainWindow::HideAnnotationToolTip()
{
    if (toolTipWatch != nullptr) toolTipWatch->stop();
    if (annotationTooltip != nullptr) annotationTooltip->setVisible(false);
}

void MainWindow::CheckAnnotationToolTip()
{
    // The item reports the pointer's leaving, but not a page that moved away
    // under a still pointer, a tab that changed, or a dialog or another
    // window that came over the page: the tooltip goes in all these cases.
    const QWidget* active = QApplication::activeWindow();
    const bool keep = annotationTooltip != nullptr && annotationTooltip->isVisible() && mainDocView != nullptr &&
                      (active == nullptr || active == this) && QApplication::activeModalWidget() == nullptr &&
                      QApplication::activePopupWidget() == nullptr && mainDocView->IsPointerOnToolTipItem();
    if (!keep) HideAnnotationToolTip();
}

void MainWindow::SetActions()
{
    // Their shortcuts work anywhere in the window.
    static constexpr int kWindowActions[] = {
        kActionOpen,        kActionSave,         kActionSaveAs,        kActionClose,          kActionPrint,
        kActionPageSetup,   kActionExit,         kActionCopy,          kActionTakeSnapshot,   kActionSelectPageRange,
        kActionSelectAllPages, kActionSelectAllOnPage, kActionDeselectAll, kActionDeselectLast, kActionSearchText,
        kActionSearchNext,  kActionUndo,         kActionRedo,          kActionFirstPage,      kActionPreviousPage,
        kActionNextPage,    kActionLastPage,     kActionGoToPage,      kActionZoomIn,         kActionZoomOut,
        kActionZoomTo,      kActionHelpTopics};
    ActionManager* actions = ActionManager::GetInstance();
    for (int id : kWindowActions)
        if (Action* action = actions->GetAction(id)) addAction(action);
}

MainDocView* MainWindow::GetMainDocView() const { return mainDocView; }

void MainWindow::ApplyTheme()
{
    const int light = static_cast<int>(CommonUIOptions::GetInstance().GetUITheme());
    QPalette p = palette();
    p.setColor(QPalette::Window, GetUIColor(light, kMainWindowBackgroundRole));
    setPalette(p);
    setAutoFillBackground(true);
    centralWidget()->setPalette(p);
    centralWidget()->setAutoFillBackground(true);
}

void MainWindow::ApplyUITheme(UITheme theme)
{
    ApplyTheme();
    ApplyUIThemeToDescendants(this, theme);
    update();
}

void MainWindow::SetMainDocView(MainDocView* view)
{
    // The annotation controllers follow the current view before the panels
    // see it: the new view's connections are in place when the comment
    // threads are built.
    if (mainDocView != nullptr && mainDocView != view)
        if (AnnotationController* old = mainDocView->GetAnnotationController()) {
            mainDocView->DisconnectAnnotationControllerFromPanels();
            disconnect(old, nullptr, leftPanels, nullptr);
        }
    if (view != nullptr && qobject_cast<PdfDocument*>(view->GetDocument()) != nullptr)
        if (AnnotationController* controller = view->GetAnnotationController()) {
            view->ConnectAnnotationControllerToPanels();
            // A file attachment annotation added or removed (also by undo
            // and redo) changes the attachments list.
            const auto reload = [this, view](const AnnotationPtr& a) {
                if (a && a->GetType() == AnnotationType::FileAttachment) UpdateAttachmentsPanel(view);
            };
            disconnect(controller, nullptr, leftPanels, nullptr);
            connect(controller, &AnnotationController::PDFRootAnnotationAdded, leftPanels,
                    [reload](AnnotationPtr a, int) { reload(a); });
            connect(controller, &AnnotationController::PDFRootAnnotationRemoved, leftPanels,
                    [reload](AnnotationPtr a) { reload(a); });
        }
    HideAnnotationToolTip();
    if (mainDocView != nullptr && mainDocView != view) {
        disconnect(mainDocView, &MainDocView::VerticalScrollBarsValueChanged, this, &MainWindow::HideAnnotationToolTip);
        disconnect(mainDocView, &BasicDocView::ZoomChanged, this, &MainWindow::HideAnnotationToolTip);
        disconnect(mainDocView, &MainDocView::FilePathChanged, this, &MainWindow::UpdateWindowTitle);
        if (UndoStack* stack = mainDocView->GetUndoStack())
            disconnect(stack, &UndoStack::CleanChanged, this, &MainWindow::UpdateWindowTitle);
    }
    mainDocView = view;
    if (view != nullptr) {
        // Scrolling, zooming or a jump moves the pages under the tooltip.
        connect(view, &MainDocView::VerticalScrollBarsValueChanged, this, &MainWindow::HideAnnotationToolTip,
                Qt::UniqueConnection);
        connect(view, &BasicDocView::ZoomChanged, this, &MainWindow::HideAnnotationToolTip, Qt::UniqueConnection);
        // The title names the document and marks unsaved changes.
        connect(view, &MainDocView::FilePathChanged, this, &MainWindow::UpdateWindowTitle, Qt::UniqueConnection);
        if (UndoStack* stack = view->GetUndoStack())
            connect(stack, &UndoStack::CleanChanged, this, &MainWindow::UpdateWindowTitle, Qt::UniqueConnection);
    }
    UpdateWindowTitle();
    footer->SetMainDocView(view);
    leftPanels->SetMainDocView(view);
    rightPanels->SetMainDocView(view);
}

void MainWindow::UpdateWindowTitle()
{
    const QString application = QCoreApplication::applicationName();
    ConversionDocument* document = mainDocView != nullptr ? mainDocView->GetDocument() : nullptr;
    const QString name = document != nullptr ? document->GetFileName() : QString();
    if (name.isEmpty()) {
        setWindowTitle(application);
        setWindowModified(false);
        return;
    }
    // A "[*]" of the file's own name is not the window's mark.
    QString shown = name;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(shown + QStringLiteral("[*] - ") + application);
    setWindowModified(mainDocView->IsDocumentModified());
}

ThumbnailViewArea* MainWindow::GetThumbnailViewArea() const
{
    return leftPanels->GetThumbnailsPanel()->GetThumbnailViewArea();
}

void MainWindow::UpdateAttachmentsPanel(MainDocView* view)
{
    if (leftPanels != nullptr) leftPanels->ReloadAttachments(view);
}

void MainWindow::UpdateInteractionMode(const InteractionMode& mode)
{
    mainToolBar->UpdateInteractionMode(mode);
    footer->UpdateInteractionMode(mode);
    leftPanels->OnInteractionModeChanged(mode);
    rightPanels->OnInteractionModeChanged(mode);
}

void MainWindow::OnDigSigInfoRequested(MainDocView* view)
{
    // A busy view opens nothing.
    if (view == nullptr || view->GetInteractionMode().busy) return;
    rightPanels->ActivatePDFDigitalSignaturesPanel();
}

void MainWindow::CleanUp()
{
    MainUIOptions* options = MainUIOptions::GetInstance();
    options->SetMainWindowGeometry(saveGeometry());
    options->SetMainWindowState(saveState(0));
    RecentFiles::GetInstance()->Save();
    if (isMaximized()) options->SetMainWindowSize(size());
    QApplication::closeAllWindows();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (controller != nullptr && !controller->CloseAllDocuments()) {
        event->ignore();
        return;
    }
    // The geometry holds the normal size; the remembered size is the
    // maximized one, left as it was when the window was not maximized.
    CleanUp();
    if (controller != nullptr) controller->PrepareForExit();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) { event->accept(); }
void MainWindow::dragMoveEvent(QDragMoveEvent* event) { event->accept(); }
void MainWindow::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void MainWindow::dropEvent(QDropEvent* event)
{
    if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) {
        FilePathsAndSourceNames files;
        for (const QUrl& url : event->mimeData()->urls())
            files.append({url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString(), QString()});
        emit OpenFilesRequested(files);
    }
    event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == (Qt::ControlModifier | Qt::AltModifier) && event->key() == Qt::Key_A) {
        AdvancedUIOptionsDialog dialog(this);
        dialog.exec();
    }
}

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), GetUIColor(CurrentUITheme(), kMainWindowBackgroundRole));
}

}  // namespace Corvane::Qira
