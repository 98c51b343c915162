#pragma once
// The main controller: owns the main window and the document dispatcher,
// opens the files of the command line, dropped and recent ones into tabs,
// follows the current tab, closes documents, and saves the option files
// when it is destroyed.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

#include "Qira/Main/MainDocumentDispatcher.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/MainDocView.h"

namespace Corvane::Qira {

class AdvancedUIOptionsDialog;
class DocumentPropertiesEditingController;
class MainDocView;
class MainWindow;
class PrintController;
class StartPageWidget;

class MainController : public QObject, public AbstractDocumentFactoryListener {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::AbstractDocumentFactoryListener)

public:
    MainController();
    ~MainController() override;

    MainWindow* GetMainWindow() const { return window.get(); }
    MainDocumentDispatcher* GetDispatcher() const { return dispatcher; }
    MainDocView* GetCurrentView() const { return currentView; }
    PrintController* GetPrintController() const { return printController; }

    // Closes the view's tab; false when it stays.
    bool CloseDocView(QWidget* view, bool dueToError);
    // Closes every tab after the start page once each modified document has
    // been asked about (saved or left unsaved); openings still running are
    // aborted and their threads waited for. False, with every tab still
    // open, when the user cancels or a save fails.
    bool CloseAllDocuments();
    void PrepareForExit();

    void OnOpenStarted(DocumentFactory* factory) override;
    void OnOpenCancelled(DocumentFactory* factory) override;
    void OnOpenFailed(DocumentFactory* factory) override;
    void OnOpenSucceeded(DocumentFactory* factory, ConversionDocument* document) override;
    void OnPasswordRequired(DocumentFactory* factory) override;

signals:
    // Declared for the main window's save button; nothing emits it.
    void EmitSaveButtonDisabledSignal(bool isDisabled);
    void TabKeyPressed();
    // Every opening of a request has ended (opened, failed or cancelled).
    void OpeningsFinished();

public slots:
    // The start page is minimised, then the file is opened (the password is
    // never logged).
    void OnOpenFileRequested(const QString& filePath, const QString& password = QString());
    void OnOpenFilesRequested(const Corvane::Qira::FilePathsAndSourceNames& files);
    // Closes the main window, so that the event loop ends and shut-down runs.
    void OnTerminationRequested();
    void OnRequestDocOpenAbort(Corvane::Qira::DocumentFactory* factory);
    void OnRequestCloseDoc(QWidget* widget);
    void OnCloseDueToError(Corvane::Qira::MainDocView* view);
    void OnMainTabWidgetTabChanged();
    void OnMainDocViewInteractionModeChanged(const Corvane::Qira::InteractionMode& mode);
    void OnChangeUITheme(Corvane::Qira::UITheme theme);
    void OnOpenStartPage();

private slots:
    void OnOpenActionTriggered();
    void OnSaveActionTriggered();
    void OnSaveAsActionTriggered();
    void OnCloseActionTriggered();
    void GoToPageDialogSlot();
    void OnTakeSnapshotActionTriggered();
    // Prints the current view (it is busy while the print runs).
    void OnPrintAction();
    void OnPageSetupAction();
    void OnZoomToActionTriggered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the view's tab and the view away without a question.
    void RemoveDocView(MainDocView* view);
    void ConnectActions();
    void MinimizeStartPage();
    // A warning beside the window when the main options file was found damaged.
    void ShowOptionsLoadNotice();
    void CheckOpeningsFinished();
    // Goes to the page waiting for the document at this path, once it is in a tab.
    void ShowPendingOpenPage(const QString& absolutePath);

    std::unique_ptr<MainWindow> window;
    MainDocumentDispatcher* dispatcher;
    DocumentPropertiesEditingController* properties = nullptr;
    AdvancedUIOptionsDialog* uiOptionsDialog = nullptr;  // a child of the window
    PrintController* printController = nullptr;
    QPointer<MainDocView> currentView;
    int previousIndex = 0;
    // Files whose password was asked for in their present opening.
    QSet<QString> passwordAsked;
    bool closing = false;  // the window closes: openings end unseen
    // Pages to show once a document a confirmed action opened is open, by
    // its absolute path.
    QHash<QString, quint32> pendingOpenPages;
};

}  // namespace Corvane::Qira
