#pragma once
// The row of document tabs above the document area: the start-page tab
// first (home icon, title, close button; collapsible, never dragged), then
// one tab per document (signature badge, title with "*" while modified,
// close button), reordered by dragging. The bar lays the tabs out itself:
// the list order, not the layout's, is the tab order. Every tab keeps the
// width of its whole title: titles are never elided, and tabs past the
// bar's right edge are cut off there rather than squeezed.

#include <QLabel>
#include <QList>
#include <QPoint>
#include <QWidget>

#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/UIThemedWidget.h"

class QHBoxLayout;

namespace Corvane::Qira {

class MainTabBar : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    enum TabMoveDirection : int { Left = 0, Right = 1 };
    Q_ENUM(TabMoveDirection)

    class Tab;

    explicit MainTabBar(QWidget* parent = nullptr);

    void AddStartPageTab(const QString& title, bool minimized);
    int AddStdTab(const QString& title);
    void RemoveTab(int index);
    void SetCurrentIndex(int index);
    void SetCurrentTab(Tab* tab);
    void MaximizeTab(int index);
    void MinimizeTab(int index);
    void SetTabText(int index, const QString& text);
    void SetTabIsModified(int index, bool modified);
    void SetDigSigStatus(int index, int status);

    int GetCurrentIndex() const { return currentIndex; }
    // How far the row of tabs is scrolled to the left (0 while it fits).
    int GetScrollOffset() const { return scrollOffset; }
    // Whether the tabs need more width than the bar has (the scroll arrows
    // at the bar's right end are then shown).
    bool IsOverflowing() const;
    // Scrolls the row by one tab to the left (-1) or to the right (+1).
    void ScrollTabs(int direction);
    int GetTabCount() const { return static_cast<int>(tabs.size()); }
    Tab* GetTab(int index) const { return index >= 0 && index < tabs.size() ? tabs.at(index) : nullptr; }

    void SetUITheme(UITheme theme) override;
    // Never wider than a few tabs' icons: the bar shrinks its tabs instead
    // of widening the window.
    QSize minimumSizeHint() const override;

signals:
    void DigSigInfoRequested(int index);
    void TabCloseRequested(int index);
    void CurrentChanged(int index);
    void TabMoved(int from, int to);
    void DoReposition();
    void OpenStartPage();
    void ShowHideToolSidePanels();

protected slots:
    void OnTabMoveRequest(Corvane::Qira::MainTabBar::TabMoveDirection direction, int xShift, QPoint startPos,
                          Corvane::Qira::MainTabBar::Tab* tab);
    void OnTabReleased(Corvane::Qira::MainTabBar::Tab* tab);
    void RepositionAccordingToOrder();
    void Connect(Corvane::Qira::MainTabBar::Tab* tab);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class ScrollArrow;

    bool CheckIndex(int index, const char* function, int line);
    // The tabs' natural widths added up.
    int RowWidth() const;
    // The width the tabs may take: the bar less the arrows while they show.
    int VisibleWidth() const;
    // Keeps the current tab inside the visible width.
    void RevealCurrentTab();
    // Lays the tabs out again at their natural widths.
    void FitTabs();

    int currentIndex = -1;
    QHBoxLayout* tabsLayout = nullptr;
    Tab* currentTab = nullptr;
    QList<Tab*> tabs;
    int scrollOffset = 0;
    ScrollArrow* leftArrow = nullptr;
    ScrollArrow* rightArrow = nullptr;
};

class MainTabBar::Tab : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    class TitleLabel;
    class HomeButton;
    class DigSigButton;
    class CloseButton;

    Tab(int digSigStatus, const QString& title, bool startPage, MainTabBar* bar);

    bool IsStartPage() const { return startPage; }
    bool IsMinimized() const { return minimized; }
    bool IsSelected() const { return selected; }
    void SetSelected(bool value);
    void SetMinimized(bool value);
    TitleLabel* GetTitleLabel() const { return titleLabel; }
    DigSigButton* GetDigSigButton() const { return digSig; }
    CloseButton* GetCloseButton() const { return closeButton; }
    QWidget* GetHomeButton() const { return home; }
    void SetUITheme(UITheme theme) override;

signals:
    void AboutToMove(Corvane::Qira::MainTabBar::TabMoveDirection direction, int xShift, QPoint startPos,
                     Corvane::Qira::MainTabBar::Tab* tab);
    void Clicked(Corvane::Qira::MainTabBar::Tab* tab);
    void Close(Corvane::Qira::MainTabBar::Tab* tab);
    void Released(Corvane::Qira::MainTabBar::Tab* tab);
    void DigSigInfoRequested(Corvane::Qira::MainTabBar::Tab* tab);
    void OpenStartPage();

protected:
    void enterEvent(WidgetEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint BarPos(QMouseEvent* event) const;

    const bool startPage;
    bool minimized = false;
    bool selected = false;
    bool hovered = false;
    bool dragging = false;
    QWidget* home = nullptr;
    DigSigButton* digSig = nullptr;
    QWidget* spacer = nullptr;
    TitleLabel* titleLabel = nullptr;
    CloseButton* closeButton = nullptr;
    QPoint pressPos;
    QPoint lastPos;
    QPoint startPos;
};

// Shows its whole title; the full title is also the tab's tool tip.
class MainTabBar::Tab::TitleLabel : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    TitleLabel(const QString& title, QWidget* parent);
    const QString& GetTitle() const { return title; }
    void SetTitle(const QString& value) { title = value; }
    bool IsModified() const { return modified; }
    void SetModified(bool value) { modified = value; }
    // The text as painted: always the whole text.
    QString ShownText() const;
    QSize minimumSizeHint() const override;
    void SetUITheme(UITheme theme) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title;
    bool modified = false;
};

class MainTabBar::Tab::HomeButton : public ImageButton {
    Q_OBJECT
public:
    explicit HomeButton(QWidget* parent);
};

class MainTabBar::Tab::DigSigButton : public ImageButton {
    Q_OBJECT
public:
    DigSigButton(int status, QWidget* parent);
    void SetStatus(int status);
    int GetStatus() const { return status; }

private:
    int status;
};

class MainTabBar::Tab::CloseButton : public ImageButton {
    Q_OBJECT
public:
    explicit CloseButton(QWidget* parent);
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::MainTabBar::Tab*)
