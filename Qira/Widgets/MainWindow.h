#pragma once
// The main window: the main tool bar at the top, the document tabs in the
// centre and the footer tool bar as its status bar. It takes dropped files
// as an open request, keeps the footer on the view of the current tab, and on
// closing has the main controller close every document before it stores its
// geometry. The side panel docks sit left and right of the tabs.

#include <QMainWindow>
#include <QPointer>

#include "Qira/Main/DocumentFactory.h"
#include "Qira/Options/CommonUIOptions.h"

class QTimer;

namespace Corvane::Qira {

class AnnotationTooltipDisplay;
struct AnnotationToolTipData;
class FooterToolBar;
class MainController;
class MainDocView;
class MainTabWidget;
class MainToolBar;
class LeftSidePanels;
class RightSidePanels;
class ThumbnailViewArea;
struct InteractionMode;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The largest side of a window when no screen tells its work area.
    static constexpr int kMaxWindowSide = 8192;

    explicit MainWindow(MainController* controller = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Applies the current theme's colours.
    void ApplyTheme();
    // A theme change (stored in the options first): the window's colours,
    // then every themed descendant, depth first.
    void ApplyUITheme(UITheme theme);
    void SetMainDocView(MainDocView* view);
    MainDocView* GetMainDocView() const;
    void UpdateInteractionMode(const InteractionMode& mode);
    // Has the attachments panel read the view's attachments again (a file
    // attachment annotation changed).
    void UpdateAttachmentsPanel(MainDocView* view);
    void SetStartPageIsCurrent(bool value) { startPageIsCurrent = value; }
    bool IsStartPageCurrent() const { return startPageIsCurrent; }
    MainTabWidget* GetMainTabWidget() const { return tabWidget; }
    FooterToolBar* GetFooterToolBar() const { return footer; }
    MainToolBar* GetMainToolBar() const { return mainToolBar; }
    LeftSidePanels* GetLeftSidePanels() const { return leftPanels; }
    RightSidePanels* GetRightSidePanels() const { return rightPanels; }
    // The thumbnails of the current view, or null.
    ThumbnailViewArea* GetThumbnailViewArea() const;
    // Made on first use.
    AnnotationTooltipDisplay* GetAnnotationTooltipDisplay();

signals:
    void OpenFilesRequested(const Corvane::Qira::FilePathsAndSourceNames& files);
    void RepositioningCreationProgressDialogsPanelSignal();
    void Resized();
    void TabKeyPressed();
    void RequestDocOpenAbort(Corvane::Qira::DocumentFactory* factory);
    void RequestCloseDoc(QWidget* widget);

public slots:
    void CleanUp();
    // The window's one annotation tooltip, shown with its top-left corner at
    // a global point.
    void ShowAnnotationToolTip(const Corvane::Qira::AnnotationToolTipData& data, QPoint globalPos);
    void HideAnnotationToolTip();
    // The window's title: the current document's file name, marked while it
    // has unsaved changes, then the application's name.
    void UpdateWindowTitle();

private slots:
    // Hides the tooltip once its item is no longer under the pointer.
    void CheckAnnotationToolTip();
    void OnDigSigInfoRequested(Corvane::Qira::MainDocView* view);
    void SetActions();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    MainController* controller;
    AnnotationTooltipDisplay* annotationTooltip = nullptr;
    // Checks the shown tooltip against the pointer.
    QTimer* toolTipWatch = nullptr;
    static constexpr int kToolTipWatchMs = 150;
    QPointer<MainDocView> mainDocView;
    MainToolBar* mainToolBar = nullptr;
    MainTabWidget* tabWidget = nullptr;
    FooterToolBar* footer = nullptr;
    bool startPageIsCurrent = false;
    LeftSidePanels* leftPanels = nullptr;
    RightSidePanels* rightPanels = nullptr;
};

}  // namespace Corvane::Qira
