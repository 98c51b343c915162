#pragma once
// The central area of the main window: the tab bar above the widget of the
// current tab. A tab holds the start page (always index 0), an opening tab
// (the "Opening..." progress of one document factory) or a document view.
// The widget list mirrors the bar's tabs in every addition, removal,
// replacement and move.

#include <QList>
#include <QMap>
#include <QWidget>

#include "Qira/Widgets/UIThemedWidget.h"

class QVBoxLayout;

namespace Corvane::Qira {

class ConversionDocument;
class DocumentFactory;
class MainDocView;
class MainDocViewOverlay;
class MainTabBar;
class MainWindow;

class MainTabWidget : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit MainTabWidget(QWidget* parent = nullptr);
    // Makes the next (+1) or the previous (-1) tab current, round the row;
    // a collapsed start page is passed over.
    void StepCurrentTab(int direction);

    int AddTab(const QString& title, QWidget* widget);
    void ShowOpeningTab(DocumentFactory* factory);
    void ClearOpeningTabDialog(DocumentFactory* factory);
    void RemoveOpeningTab(DocumentFactory* factory);
    MainDocView* ReplaceOverlayTabByRegTab(DocumentFactory* factory, ConversionDocument* document);
    void ReplaceTab(QWidget* oldWidget, QWidget* newWidget);
    void RemoveTab(int index);
    void RemoveTab(QWidget* widget);
    void Maximize(int index);
    void Minimize(int index);
    void Minimize(QWidget* widget);
    void SetCurrentIndex(int index);

    int GetTabCount() const { return static_cast<int>(widgets.size()); }
    int GetCurrentIndex() const { return currentIndex; }
    QWidget* GetWidget(int index);
    MainDocView* GetMainDocView(int index);
    QWidget* CurrentWidget();
    MainDocView* CurrentMainDocView();
    int IndexOf(QWidget* widget) const { return static_cast<int>(widgets.indexOf(widget)); }
    MainDocViewOverlay* GetOpeningTab(DocumentFactory* factory) const { return openingTabs.value(factory); }
    bool IsOpeningTab(QWidget* widget) const;
    MainTabBar* GetTabBar() const { return tabBar; }

    void SetUITheme(UITheme theme) override;

signals:
    void CurrentChanged(int index);
    void OpenStartPage();
    void DigSigInfoRequested(Corvane::Qira::MainDocView* view);
    void RequestDocOpenAbort(Corvane::Qira::DocumentFactory* factory);
    void RequestCloseDoc(QWidget* widget);

public slots:
    void OnDigSigInfoRequested(int index);
    void OnTabCloseRequested(int index);
    void OnCleanChanged(bool clean);

protected slots:
    void OnDocumentFilePathNameChanged(const QString& path);
    void OnTabMoved(int from, int to);
    void OnFilePathChanged(Corvane::Qira::MainDocView* view, const QString& path);
    void OnCurrentTabChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool StartPageCheck(int index, const char* function, int line);

    int currentIndex = -1;
    MainTabBar* tabBar;
    QList<QWidget*> widgets;
    QVBoxLayout* contentLayout;
    MainWindow* mainWindow;
    QMap<DocumentFactory*, MainDocViewOverlay*> openingTabs;
};

}  // namespace Corvane::Qira
