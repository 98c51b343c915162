#include "Qira/Main/MainController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Main/CloseQuestions.h"
#include "Qira/Main/DocumentPrompts.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/ScreenshotHook.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/FooterToolBar.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Widgets/StartPageWidget.h"

namespace Corvane::Qira {

MainController::MainController()
{
    qRegisterMetaType<FilePathsAndSourceNames>("FilePathsAndSourceNames");
    qRegisterMetaType<FilePathsAndSourceNames>("Corvane::Qira::FilePathsAndSourceNames");
    qRegisterMetaType<UITheme>("Corvane::Qira::UITheme");
    window = std::make_unique<MainWindow>(this);
    connect(window.get(), &MainWindow::RequestDocOpenAbort, this, &MainController::OnRequestDocOpenAbort);
    connect(window.get(), &MainWindow::RequestCloseDoc, this, &MainController::OnRequestCloseDoc);
    dispatcher = new MainDocumentDispatcher(this);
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
    window->UpdateInteractionMode(InteractionMode{});
    OnOpenStartPage();
    ArmScreenshotHook(*this);
}

MainController::~MainController()
{
    // Openings still under way end before the window and their listener go.
    dispatcher->AbortAll();
    window.reset();
    if (!MainUIOptions::GetInstance()->Save())
        LogMessage(LOG_AT("Corvane::Qira::MainController::~MainController"),
                   QStringLiteral("The main options could not be saved"));
    if (!CommonUIOptions::GetInstance().Save())
        LogMessage(LOG_AT("Corvane::Qira::MainController::~MainController"),
                   QStringLiteral("The UI options could not be saved"));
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
    if (closing) return;
    MainTabWidget* tabs = window->GetMainTabWidget();
    tabs->RemoveOpeningTab(factory);
    if (previousIndex >= 0 && previousIndex < tabs->GetTabCount()) tabs->SetCurrentIndex(previousIndex);
}

void MainController::OnOpenFailed(DocumentFactory* factory)
{
    if (closing) return;
    MainTabWidget* tabs = window->GetMainTabWidget();
    tabs->RemoveOpeningTab(factory);
    const int index = currentView != nullptr ? tabs->IndexOf(currentView) : previousIndex;
    if (index >= 0 && index < tabs->GetTabCount()) tabs->SetCurrentIndex(index);
    ShowDocumentOpenError(QFileInfo(factory->GetFilePath()).fileName(), factory->GetErrors(), factory->HasErrors());
}

void MainController::OnOpenSucceeded(DocumentFactory* factory, ConversionDocument* document)
{
    if (closing) {
        // The window is closing: the document is not shown any more.
        delete document;
        return;
    }
    MainDocView* view = window->GetMainTabWidget()->ReplaceOverlayTabByRegTab(factory, document);
    connect(view, &MainDocView::CloseDocumentSignal, this, &MainController::OnCloseDueToError);
    connect(view, &MainDocView::OpenFilesRequested, this, &MainController::OnOpenFilesRequested);
    view->ApplyViewerPreferencesZoom();
    view->ApplyDocumentOpenPage();
    if (document != nullptr) RecentFiles::GetInstance()->AddFile(document->GetFilePathName());
    window->GetFooterToolBar()->UpdateViewModeButtons();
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
    if (AskDocumentPassword(QFileInfo(path).fileName(), true, password)) {
        dispatcher->RetryOpenOfDocumentWithPassword(path, password);
    } else {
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
    // A modified document is saved, closed unsaved or kept (CloseQuestions.h).
    if (!SaveBeforeClosing(*view, dueToError, window.get())) return false;
    // Taken after the question: a Save As leaves the working copy behind.
    const QString copy = view->GetDocument() != nullptr && view->GetDocument()->IsWorkingOnCopy()
                             ? view->GetDocument()->GetWorkingCopyPath()
                             : QString();
    if (view == currentView) window->SetMainDocView(nullptr);
    tabs->RemoveTab(view);
    // The view (with its document and renderer thread) goes now, not at the
    // next turn of the event loop, so that the copy can be removed.
    delete view;
    if (!copy.isEmpty()) QFile::remove(copy);
    return true;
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
    while (tabs->GetTabCount() > 1) {
        QWidget* widget = tabs->GetWidget(1);
        if (qobject_cast<MainDocView*>(widget) != nullptr) {
            if (!CloseDocView(widget, false)) {
                // The window stays open: later openings are shown again.
                closing = false;
                return false;
            }
        } else {
            tabs->RemoveTab(1);
        }
    }
    return true;
}

void MainController::PrepareForExit() { disconnect(this, nullptr, nullptr, nullptr); }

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
    window->SetMainDocView(currentView);
    window->SetStartPageIsCurrent(qobject_cast<StartPageWidget*>(tabs->CurrentWidget()) != nullptr);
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

bool MainController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && QApplication::activeModalWidget() == nullptr &&
        QApplication::activePopupWidget() == nullptr) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            emit TabKeyPressed();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace Corvane::Qira
