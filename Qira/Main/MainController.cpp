#include "Qira/Main/MainController.h"

#include <QMessageBox>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVector>

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/Actions/ActionManager.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/Product.h"
#include "Qira/Common/UIHelpers.h"
#include "Qira/Dialogs/AboutDialog.h"
#include "Qira/Dialogs/CommandDialogs.h"
#include "Qira/Dialogs/DocumentInformationDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/OptionsDialogs.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Main/CloseQuestions.h"
#include "Qira/Main/DocumentPrompts.h"
#include "Qira/Main/PrintController.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/ScreenshotHook.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Options/WatermarkOptions.h"
#include "Qira/Panels/CommentThreads.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/FooterToolBar.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainToolBar.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Widgets/StartPageWidget.h"
#include "Qira/Wrappers/DocumentActions.h"

namespace Corvane::Qira {

MainController::MainController()
{
    qRegisterMetaType<FilePathsAndSourceNames>("FilePathsAndSourceNames");
    qRegisterMetaType<FilePathsAndSourceNames>("Corvane::Qira::FilePathsAndSourceNames");
    qRegisterMetaType<UITheme>("Corvane::Qira::UITheme");
    qRegisterMetaType<UITheme>("Qira::UITheme");
    window = std::make_unique<MainWindow>(this);
    connect(window.get(), &MainWindow::RequestDocOpenAbort, this, &MainController::OnRequestDocOpenAbort);
    connect(window.get(), &MainWindow::RequestCloseDoc, this, &MainController::OnRequestCloseDoc);
    dispatcher = new MainDocumentDispatcher(this);
    printController = new PrintController(this);
    properties = new DocumentPropertiesEditingController(window.get(), this);
    // One instance for the whole run: it shows what it held when last closed.
    uiOptionsDialog = new AdvancedUIOptionsDialog(window.get());
    connect(dispatcher, &MainDocumentDispatcher::FactoryReleased, this, &MainController::CheckOpeningsFinished);
    window->show();
    connect(window->GetFooterToolBar(), &FooterToolBar::Theme, this, [this] {
        OnChangeUITheme(CurrentUITheme() == UITheme::Dark ? UITheme::Light : UITheme::Dark);
    });
    MainTabWidget* tabs = window->GetMainTabWidget();
    connect(tabs, &MainTabWidget::OpenStartPage, this, &MainController::OnOpenStartPage);
    connect(tabs, &MainTabWidget::CurrentChanged, this, &MainController::OnMainTabWidgetTabChanged);
    connect(window.get(), &MainWindow::OpenFilesRequested, this, &MainController::OnOpenFilesRequested);
    connect(this, &MainController::TabKeyPressed, window.get(), &MainWindow::TabKeyPressed);
    ConnectActions();
    ::Corvane::Qira::SetInteractionMode(InteractionMode{});
    ActionManager::GetInstance()->SetInteractionMode(InteractionMode{});
    window->UpdateInteractionMode(InteractionMode{});
    OnOpenStartPage();
    ShowOptionsLoadNotice();
    ArmScreenshotHook(*this);
    // A PDF file a confirmed action names (a remote go-to, a launch) opens in
    // a tab of this window at the action's page.
    SetOpenDocumentFunction([this](const QString& path, quint32 pageNo) {
        if (closing) return false;
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (pageNo > 0) pendingOpenPages.insert(absolute, pageNo);
        OnOpenFilesRequested({{absolute, QString()}});
        ShowPendingOpenPage(absolute);
        return true;
    });
}

void MainController::ShowOptionsLoadNotice()
{
    const QString notice = MainUIOptions::GetInstance()->GetLoadNotice();
    if (notice.isEmpty()) return;
    // Not modal: the window stays usable, and a start with a document opens it.
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), notice, QMessageBox::Ok,
                                window.get());
    box->setObjectName(QStringLiteral("OptionsLoadNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

MainController::~MainController()
{
    SetOpenDocumentFunction({});
    // Openings still under way end before the window and their listener go.
    dispatcher->AbortAll();
    // A print under way ends before the views it reads go.
    printController->CancelAndWait();
    window.reset();
    // The actions belong to one window: a window made later gets new ones
    // (an action that outlives the widgets it was added to keeps a stale
    // shortcut registration).
    ActionManager::DestroyInstance();
    if (!MainUIOptions::GetInstance()->Save())
        LogMessage(LOG_AT("Corvane::Qira::MainController::~MainController"),
                   QStringLiteral("The main options could not be saved"));
    if (!WatermarkOptions::GetInstance().SaveDefault())
        LogMessage(LOG_AT("Corvane::Qira::MainController::~MainController"),
                   QStringLiteral("The watermark options could not be saved"));
    if (!CommonUIOptions::GetInstance().Save())
        LogMessage(LOG_AT("Corvane::Qira::MainController::~MainController"),
                   QStringLiteral("The UI options could not be saved"));
}

void MainController::ConnectActions()
{
    ActionManager* actions = ActionManager::GetInstance();
    auto on = [&](int id, auto slot) {
        if (Action* action = actions->GetAction(id)) connect(action, &QAction::triggered, this, slot);
    };
    on(kActionOpen, &MainController::OnOpenActionTriggered);
    on(kActionSave, &MainController::OnSaveActionTriggered);
    on(kActionSaveAs, &MainController::OnSaveAsActionTriggered);
    on(kActionClose, &MainController::OnCloseActionTriggered);
    on(kActionTakeSnapshot, &MainController::OnTakeSnapshotActionTriggered);
    on(kActionGoToPage, &MainController::GoToPageDialogSlot);
    on(kActionZoomTo, &MainController::OnZoomToActionTriggered);
    on(kActionPageSetup, &MainController::OnPageSetupAction);
    on(kActionPrint, &MainController::OnPrintAction);
    on(kActionDocumentInformation, [this] { properties->DoPropertiesEditing(); });
    on(kActionAdvancedUIOptions, [this] { uiOptionsDialog->exec(); });
    on(kActionOptions, [this] {
        OptionsDialog dialog(window.get());
        if (dialog.exec() != QDialog::Accepted) return;
        // The menu's two check marks show the same options.
        const MainUIOptions* options = MainUIOptions::GetInstance();
        ActionManager* manager = ActionManager::GetInstance();
        if (Action* a = manager->GetAction(kActionReadApplyViewerPreferences))
            a->setChecked(options->GetReadApplyDocViewerPreferences());
        if (Action* a = manager->GetAction(kActionSameViewerPreferences))
            a->setChecked(options->GetUseViewerPreferencesForAllDocs());
    });
    on(kActionHelpTopics, [this] {
        if (HasSupportPage()) OpenSupportPage("");
        else InfoMessageDialog::ShowInfo(tr("No help pages are set up for this installation."), window.get(), 0);
    });
    on(kActionGetMore, [this] {
        if (HasProductPage()) OpenProductPage();
        else InfoMessageDialog::ShowInfo(tr("No product page is set up for this installation."), window.get(), 0);
    });
    on(kActionAbout, [this] {
        AboutDialog dialog(window.get());
        dialog.exec();
    });
    on(kActionReadApplyViewerPreferences,
       [](bool checked) { MainUIOptions::GetInstance()->SetReadApplyDocViewerPreferences(checked); });
    on(kActionSameViewerPreferences,
       [](bool checked) { MainUIOptions::GetInstance()->SetUseViewerPreferencesForAllDocs(checked); });
}

void MainController::OnOpenActionTriggered()
{
    const QStringList files = GetOpenFileNames(window.get(), tr("PDF Files (*.pdf)"));
    if (files.isEmpty()) return;
    MinimizeStartPage();
    FilePathsAndSourceNames pairs;
    for (const QString& file : files) pairs.append({file, QString()});
    OnOpenFilesRequested(pairs);
}

void MainController::OnSaveActionTriggered()
{
    if (currentView != nullptr) currentView->Save();
}

void MainController::OnSaveAsActionTriggered()
{
    if (currentView != nullptr) currentView->SaveAs();
}

void MainController::OnCloseActionTriggered()
{
    if (currentView != nullptr) CloseDocView(currentView, false);
}

void MainController::OnTakeSnapshotActionTriggered()
{
    if (currentView != nullptr) currentView->SetInteractionMode(InteractionMode{1, 1, 0, 0});
}

void MainController::OnPrintAction()
{
    if (currentView == nullptr) return;
    if (printController->IsPrinting()) {
        InfoMessageDialog::ShowInfo(tr("A print is under way. Wait until it has finished."), window.get(), 0);
        return;
    }
    printController->PrintDocument(currentView);
}

void MainController::OnPageSetupAction() { printController->PageSetup(currentView); }

void MainController::GoToPageDialogSlot()
{
    if (currentView == nullptr) return;
    QPointer<MainDocView> view = currentView;
    quint32 page = 0;
    // Any page of the document may be asked for.
    view->TakeAllPages();
    if (AskGoToPage(window.get(), view->GetPageCount(), view->GetCurrentPageNo(), page) && view != nullptr)
        view->GoToPage(page);
}

void MainController::OnZoomToActionTriggered()
{
    if (currentView == nullptr) return;
    QPointer<MainDocView> view = currentView;
    const Zoom zoom = view->GetZoom();
    const ZoomChoice current = zoom.mode >= 0 && zoom.mode <= 2 ? ZoomChoice{zoom.mode, 1.0} : ZoomChoice{3, zoom.scale};
    ZoomChoice choice;
    if (!AskZoomTo(window.get(), view->GetZoomSteps(), current, choice) || view == nullptr) return;
    if (choice.mode >= 0 && choice.mode <= 2) view->SetZoomKind(choice.mode);
    else view->SetZoom(choice.scale, false);
}

void MainController::MinimizeStartPage()
{
    MainTabWidget* tabs = window->GetMainTabWidget();
    for (int i = 0; i < tabs->GetTabCount(); ++i) {
        if (qobject_cast<StartPageWidget*>(tabs->GetWidget(i)) != nullptr) {
            tabs->Minimize(i);
            return;
        }
    }
}

void MainController::OnOpenFileRequested(const QString& filePath, const QString& password)
{
    LogMessage(LOG_AT("Corvane::Qira::MainController::OnOpenFileRequested"), QStringLiteral("File to open:"));
    LogMessage(QString(), filePath);
    MinimizeStartPage();
    OnOpenFilesRequested({{filePath, password}});
}

void MainController::OnOpenFilesRequested(const FilePathsAndSourceNames& files)
{
    static constexpr const char* fn = "Corvane::Qira::MainController::OnOpenFilesRequested";
    MainTabWidget* tabs = window->GetMainTabWidget();
    FilePathsAndSourceNames remaining;
    QStringList paths;
    int openIndex = -1;
    for (const auto& pair : files) {
        if (pair.first.isEmpty()) {
            LogMessage(LOG_AT(fn), QStringLiteral("A dropped item that is no local file is left out"));
            continue;
        }
        bool open = false;
        for (int i = 0; i < tabs->GetTabCount() && !open; ++i) {
            MainDocView* view = qobject_cast<MainDocView*>(tabs->GetWidget(i));
            if (view == nullptr || view->GetDocument() == nullptr) continue;
            if (MainDocumentDispatcher::SamePath(view->GetDocument()->GetFilePathName(), pair.first)) {
                open = true;
                if (openIndex < 0) openIndex = i;
            }
        }
        bool listed = false;
        for (const auto& r : remaining) listed = listed || MainDocumentDispatcher::SamePath(r.first, pair.first);
        if (open || listed) continue;
        remaining.append(pair);
        paths.append(pair.first);
    }
    if (!remaining.isEmpty()) {
        dispatcher->OpenDocuments(remaining);
        for (DocumentFactory* factory : dispatcher->GetDocumentFactories()) dispatcher->AddListener(factory, this);
        dispatcher->StartDocumentsOpening(paths);
    } else if (openIndex >= 0) {
        tabs->SetCurrentIndex(openIndex);
    }
    CheckOpeningsFinished();
}

void MainController::OnOpenStarted(DocumentFactory* factory)
{
    if (closing) return;
    MainTabWidget* tabs = window->GetMainTabWidget();
    if (tabs->GetOpeningTab(factory) == nullptr) previousIndex = tabs->GetCurrentIndex();
    tabs->ShowOpeningTab(factory);
}

void MainController::OnOpenCancelled(DocumentFactory* factory)
{
    passwordAsked.remove(factory->GetFilePath());
    if (closing) return;
    MainTabWidget* tabs = window->GetMainTabWidget();
    tabs->RemoveOpeningTab(factory);
    if (previousIndex >= 0 && previousIndex < tabs->GetTabCount()) tabs->SetCurrentIndex(previousIndex);
}

void MainController::OnOpenFailed(DocumentFactory* factory)
{
    passwordAsked.remove(factory->GetFilePath());
    if (closing) return;
    MainTabWidget* tabs = window->GetMainTabWidget();
    tabs->RemoveOpeningTab(factory);
    const int index = currentView != nullptr ? tabs->IndexOf(currentView) : previousIndex;
    if (index >= 0 && index < tabs->GetTabCount()) tabs->SetCurrentIndex(index);
    ShowDocumentOpenError(QFileInfo(factory->GetFilePath()).fileName(), factory->GetErrors(), factory->HasErrors());
}

void MainController::OnOpenSucceeded(DocumentFactory* factory, ConversionDocument* document)
{
    passwordAsked.remove(factory->GetFilePath());
    if (closing) {
        // The window is closing: the document is not shown any more.
        delete document;
        return;
    }
    MainDocView* view = window->GetMainTabWidget()->ReplaceOverlayTabByRegTab(factory, document);
    connect(view, &MainDocView::CloseDocumentSignal, this, &MainController::OnCloseDueToError);
    connect(view, &MainDocView::OpenFilesRequested, this, &MainController::OnOpenFilesRequested);
    view->ApplyViewerPreferences();
    view->ApplyViewerPreferencesZoom();
    view->ApplyDocumentOpenPage();
    if (document != nullptr) {
        RecentFiles::GetInstance()->AddFile(document->GetFilePathName());
        ShowPendingOpenPage(QFileInfo(document->GetFilePathName()).absoluteFilePath());
    }
    window->GetFooterToolBar()->UpdateViewModeButtons();
}

void MainController::ShowPendingOpenPage(const QString& absolutePath)
{
    if (!pendingOpenPages.contains(absolutePath)) return;
    MainTabWidget* tabs = window->GetMainTabWidget();
    for (int i = 0; i < tabs->GetTabCount(); ++i) {
        MainDocView* view = qobject_cast<MainDocView*>(tabs->GetWidget(i));
        if (view == nullptr || view->GetDocument() == nullptr) continue;
        if (!MainDocumentDispatcher::SamePath(view->GetDocument()->GetFilePathName(), absolutePath)) continue;
        const quint32 pageNo = pendingOpenPages.take(absolutePath);
        if (pageNo > view->GetPageCount()) view->TakeAllPages();
        if (pageNo <= view->GetPageCount()) view->GoToPage(pageNo);
        return;
    }
}

void MainController::OnPasswordRequired(DocumentFactory* factory)
{
    if (closing) {
        dispatcher->CancelOpenOfDocumentWithPassword(factory->GetFilePath());
        return;
    }
    window->GetMainTabWidget()->ClearOpeningTabDialog(factory);
    const QString path = factory->GetFilePath();
    QString password;
    // Asked before in this opening, or opened with a password: the one given
    // was refused, and the prompt says so.
    const bool again = passwordAsked.contains(path) || factory->HasPassword();
    passwordAsked.insert(path);
    if (AskDocumentPassword(QFileInfo(path).fileName(), again, password)) {
        dispatcher->RetryOpenOfDocumentWithPassword(path, password);
    } else {
        passwordAsked.remove(path);
        dispatcher->CancelOpenOfDocumentWithPassword(path);
    }
}

void MainController::CheckOpeningsFinished()
{
    if (dispatcher->GetFactoryCount() == 0) emit OpeningsFinished();
}

void MainController::OnRequestDocOpenAbort(DocumentFactory* factory)
{
    if (factory == nullptr) return;
    factory->GetProgressMonitor()->OnProcessAbort();
    // A factory parked for a password has no thread to notice the abort.
    if (factory->IsWaitingForPassword()) dispatcher->CancelOpenOfDocumentWithPassword(factory->GetFilePath());
}

void MainController::OnRequestCloseDoc(QWidget* widget)
{
    MainTabWidget* tabs = window->GetMainTabWidget();
    if (qobject_cast<StartPageWidget*>(widget) != nullptr) {
        tabs->Minimize(widget);
        return;
    }
    CloseDocView(widget, false);
}

void MainController::OnCloseDueToError(MainDocView* view) { CloseDocView(view, true); }

bool MainController::CloseDocView(QWidget* widget, bool dueToError)
{
    auto* view = qobject_cast<MainDocView*>(widget);
    MainTabWidget* tabs = window->GetMainTabWidget();
    if (view == nullptr || tabs->IndexOf(view) < 0) return false;
    // A copy still running on the converter's thread ends before the
    // question: the document may be saved next.
    if (view->GetInteractionMode().busy && view->GetDocument() != nullptr) view->GetDocument()->CancelConversion();
    // A modified document is saved, closed unsaved or kept (CloseQuestions.h).
    if (!SaveBeforeClosing(*view, dueToError, window.get())) return false;
    RemoveDocView(view);
    return true;
}

void MainController::RemoveDocView(MainDocView* view)
{
    MainTabWidget* tabs = window->GetMainTabWidget();
    // The print threads read the document: they end before it goes.
    if (printController->IsPrinting(view)) printController->CancelAndWait();
    // Taken after the question: a Save As leaves the working copy behind.
    const QString copy = view->GetDocument() != nullptr && view->GetDocument()->IsWorkingOnCopy()
                             ? view->GetDocument()->GetWorkingCopyPath()
                             : QString();
    if (view == currentView) {
        ActionManager::GetInstance()->SetView(nullptr);
        window->SetMainDocView(nullptr);
    }
    // The side panels drop what they keep of the document (cached lists,
    // the thumbnail view and its renderer) while it still lives.
    if (LeftSidePanels* panels = window->GetLeftSidePanels(); panels != nullptr && view->GetDocument() != nullptr)
        panels->OnDocumentClosing(view->GetDocument());
    tabs->RemoveTab(view);
    // The view (with its document and renderer thread) goes now, not at the
    // next turn of the event loop, so that the copy can be removed.
    delete view;
    if (!copy.isEmpty()) QFile::remove(copy);
}

bool MainController::CloseAllDocuments()
{
    // An opening still running would outlive the window: abort it and wait.
    MainTabWidget* tabs = window->GetMainTabWidget();
    // (A listener call of the dispatcher may be under way, waiting in a
    // dialog: the factories themselves go with the dispatcher.)
    closing = true;
    for (DocumentFactory* factory : dispatcher->GetDocumentFactories()) tabs->RemoveOpeningTab(factory);
    dispatcher->AbortAndWait();
    // Every modified document is asked about first, in tab order; only when
    // no answer kept its tab do the tabs close, so that Cancel (or a failed
    // save) leaves every tab open.
    QVector<QPointer<MainDocView>> views;
    for (int i = 1; i < tabs->GetTabCount(); ++i)
        if (auto* view = qobject_cast<MainDocView*>(tabs->GetWidget(i))) views.append(view);
    for (const QPointer<MainDocView>& view : views) {
        if (view == nullptr || tabs->IndexOf(view) < 0) continue;
        if (view->GetInteractionMode().busy && view->GetDocument() != nullptr) view->GetDocument()->CancelConversion();
        if (!SaveBeforeClosing(*view, false, window.get())) {
            // The window stays open: later openings are shown again.
            closing = false;
            return false;
        }
    }
    while (tabs->GetTabCount() > 1) {
        if (auto* view = qobject_cast<MainDocView*>(tabs->GetWidget(1))) RemoveDocView(view);
        else tabs->RemoveTab(1);
    }
    return true;
}

void MainController::PrepareForExit()
{
    // The actions go with the window; a later window gets new ones. What
    // the print controller, the options dialog and the controller itself
    // send reaches no one any more: their receivers go with the window.
    ActionManager::DestroyInstance();
    if (printController != nullptr) printController->disconnect();
    if (uiOptionsDialog != nullptr) uiOptionsDialog->disconnect();
    disconnect(this, nullptr, nullptr, nullptr);
}

void MainController::OnTerminationRequested()
{
    LogMessage(LOG_AT("Corvane::Qira::MainController::OnTerminationRequested"),
               QStringLiteral("Termination requested; closing the main window"));
    if (window) window->close();
    QCoreApplication::quit();
}

void MainController::OnMainTabWidgetTabChanged()
{
    MainTabWidget* tabs = window->GetMainTabWidget();
    if (currentView != nullptr)
        disconnect(currentView, &MainDocView::InteractionModeChanged, this,
                   &MainController::OnMainDocViewInteractionModeChanged);
    currentView = tabs->CurrentMainDocView();
    properties->SetDocView(currentView);
    ActionManager::GetInstance()->SetView(currentView);
    window->SetMainDocView(currentView);
    const bool startPage = qobject_cast<StartPageWidget*>(tabs->CurrentWidget()) != nullptr;
    window->SetStartPageIsCurrent(startPage);
    window->GetMainToolBar()->SetAdvertisingBannerActive(!startPage);
    if (currentView != nullptr) {
        currentView->setFocus(Qt::OtherFocusReason);
        connect(currentView, &MainDocView::InteractionModeChanged, this,
                &MainController::OnMainDocViewInteractionModeChanged);
        if (currentView->HasInteractionMode()) {
            OnMainDocViewInteractionModeChanged(currentView->GetInteractionMode());
        } else {
            currentView->SetInteractionMode(InteractionMode{2, 0, 0, 0});
        }
    } else {
        OnMainDocViewInteractionModeChanged(InteractionMode{});
    }
}

void MainController::OnMainDocViewInteractionModeChanged(const InteractionMode& mode)
{
    // The process-wide copy the form items consult follows the current
    // view, also when a tab is brought back whose view kept its mode.
    ::Corvane::Qira::SetInteractionMode(mode);
    ActionManager::GetInstance()->SetInteractionMode(mode);
    window->UpdateInteractionMode(mode);
}

void MainController::OnChangeUITheme(UITheme theme)
{
    CommonUIOptions::GetInstance().SetUITheme(theme);
    window->ApplyUITheme(theme);
}

void MainController::OnOpenStartPage()
{
    MainTabWidget* tabs = window->GetMainTabWidget();
    if (tabs->GetTabCount() > 0 && qobject_cast<StartPageWidget*>(tabs->GetWidget(0)) != nullptr) {
        tabs->SetCurrentIndex(0);
        tabs->Maximize(0);
        return;
    }
    auto* start = new StartPageWidget(window.get());
    connect(start, &StartPageWidget::OpenRecentFile, this,
            [this](const QString& path) { OnOpenFileRequested(path, QString()); });
    connect(start, &StartPageWidget::ChangeUITheme, this, &MainController::OnChangeUITheme);
    tabs->AddTab(tr("Start Page"), start);
}

namespace {

// The graphics view that shows a widget embedded in its scene (a form
// field's editor), or null for a widget of an ordinary window.
QWidget* EmbeddingView(const QWidget* widget)
{
    const QWidget* top = widget != nullptr ? widget->window() : nullptr;
    const QGraphicsProxyWidget* proxy = top != nullptr ? top->graphicsProxyWidget() : nullptr;
    const QGraphicsScene* scene = proxy != nullptr ? proxy->scene() : nullptr;
    return scene != nullptr && !scene->views().isEmpty() ? scene->views().first() : nullptr;
}

// A widget in which Delete edits typed text.
bool TakesTypedText(const QWidget* widget)
{
    if (widget == nullptr) return false;
    if (qobject_cast<const CommentWidgetText*>(widget) != nullptr) return true;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

}  // namespace

bool MainController::eventFilter(QObject* watched, QEvent* event)
{
    // The window system hands a key to the window object first and then to
    // the focused widget (a field's editor gets it through its graphics
    // view): keys are weighed where a widget gets them, not at the window.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && QApplication::activeModalWidget() == nullptr &&
        QApplication::activePopupWidget() == nullptr) {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* first = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : QApplication::activeWindow();
        QWidget* embedding = EmbeddingView(first);
        const bool tab = key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier;
        // Tab and Shift+Tab walk the form fields and step through the
        // current page's annotations while the document view, or an editor
        // on its pages, holds the focus; else Tab goes to the window.
        const bool reached = first != nullptr && (watched == first || (embedding != nullptr && watched == embedding));
        QWidget* inView = embedding != nullptr ? embedding : first;
        if ((tab || key->key() == Qt::Key_Backtab) && currentView != nullptr && reached &&
            (inView == currentView || currentView->isAncestorOf(inView)) && currentView->ProcessKeyPress(key->key()))
            return true;
        if (tab && reached) {
            emit TabKeyPressed();
            return true;
        }
        // Escape, Delete, Return and Enter are offered to the current view
        // once, where the key arrives first (a key going on to the parents
        // passes here again).
        if (currentView != nullptr && watched == first && first != nullptr && first->window() == window.get()) {
            switch (key->key()) {
            case Qt::Key_Escape: currentView->ProcessKeyPress(key->key()); break;
            case Qt::Key_Delete:
                // Delete typed into a comment, the search box or another
                // text field of the window edits that text; it never
                // removes the page's selected annotations.
                if (TakesTypedText(first)) break;
                if (currentView->ProcessKeyPress(key->key())) return true;
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (currentView->ProcessKeyPress(key->key())) return true;
                break;
            default: break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace Corvane::Qira
