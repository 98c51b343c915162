/*
 * Paints a row of tabs and lets the user pick, drag and scroll them. Each tab turns its mouse
 * events into signals that carry the tab itself; Connect routes them to the bar, which updates its
 * list, current tab and current index and then emits signals that carry an index. Placement goes
 * through one routine that walks the list and sets each tab's geometry. It is mostly reached by a
 * queued signal, so tabs move after the calling code has returned to the event loop. The scroll
 * offset is shared by placing, scrolling and dragging.
 */
#include "Qira/Widgets/MainTabBar.h"

#include <QEvent>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "Qira/Common/Common.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"

namespace Corvane::Qira {

namespace {

// Appended to the shown text and not to the stored title, so that the label's natural width
// includes a gap before the close button.
const QString kTitleGap = QStringLiteral("   ");

// The name ends in a dot and the suffix completes it: "CloseButton" becomes
// ":/Images/Widgets/MainTabBar/Tab/CloseButton." plus whatever GetUIImageSuffix returns.
QString TabImage(const char* name) { return QStringLiteral(":/Images/Widgets/MainTabBar/Tab/%1.").arg(QLatin1String(name)) + GetUIImageSuffix(); }

QString DigSigImage(int status)
{
    // Status 0 also lands on the OK picture. That picture stays unseen, because the tab hides the
    // badge while the status is 0.
    switch (status) {
    case 2: return TabImage("DigSigButton-Warning");
    case 3: return TabImage("DigSigButton-Error");
    default: return TabImage("DigSigButton-OK");
    }
}

}  // namespace

// --- the buttons -------------------------------------------------------------

MainTabBar::Tab::HomeButton::HomeButton(QWidget* parent) : ImageButton(TabImage("StartPage"), parent)
{
    setFixedSize(UIScaled(16), UIScaled(16));
    // Without a focus policy, a click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

MainTabBar::Tab::DigSigButton::DigSigButton(int status_, QWidget* parent)
    : ImageButton(DigSigImage(status_), parent), status(status_)
{
    setFixedSize(UIScaled(14), UIScaled(14));
    setFocusPolicy(Qt::NoFocus);
}

void MainTabBar::Tab::DigSigButton::SetStatus(int value)
{
    status = value;
    // A value outside 1 to 3 keeps the last picture but is still stored, so GetStatus returns what
    // was set. With 0 the caller hides the button.
    if (value >= 1 && value <= 3) SetImage(DigSigImage(value));
    update();
}

MainTabBar::Tab::CloseButton::CloseButton(QWidget* parent) : ImageButton(TabImage("CloseButton"), parent)
{
    setFixedSize(UIScaled(16), UIScaled(16));
    setFocusPolicy(Qt::NoFocus);
}

// --- the title -----------------------------------------------------------------

MainTabBar::Tab::TitleLabel::TitleLabel(const QString& title_, QWidget* parent) : QLabel(parent), title(title_)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setText(title + kTitleGap);
    SetUITheme(CurrentUITheme());
}

QString MainTabBar::Tab::TitleLabel::ShownText() const { return text(); }

// Equal to the size hint, so that the text's whole width also counts as the label's minimum and
// reaches the tab's minimum through its layout.
QSize MainTabBar::Tab::TitleLabel::minimumSizeHint() const { return sizeHint(); }

void MainTabBar::Tab::TitleLabel::SetUITheme(UITheme theme)
{
    // %3 stands in both rules, and both places receive the same font size; %1 is the enabled
    // colour and %2 the disabled one.
    setStyleSheet(QStringLiteral("QLabel{color: %1;font-size: %3;}QLabel:disabled{color: %2;font-size: %3;}")
                      .arg(RoleToStyleSheet(theme, 24), RoleToStyleSheet(theme, 23), ScaledPx(11)));
}

void MainTabBar::Tab::TitleLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The colour group is chosen by hand because the text is painted here and not by QLabel, which
    // would otherwise pick the disabled colour itself.
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.setFont(font());
    p.drawText(contentsRect(), static_cast<int>(alignment()), ShownText());
}

// --- one tab -------------------------------------------------------------------

MainTabBar::Tab::Tab(int digSigStatus, const QString& title, bool startPage_, MainTabBar* bar)
    : QWidget(bar), startPage(startPage_)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(UIScaled(4), 0, UIScaled(5), 0);
    layout->setSpacing(0);
    // The start page gets a home button and leaves digSig null, which SetDigSigStatus tests for. A
    // document tab keeps its badge in both digSig and home, so the layout code below serves both
    // kinds.
    if (startPage) {
        auto* button = new HomeButton(this);
        connect(button, &QPushButton::clicked, this, &Tab::OpenStartPage);
        home = button;
    } else {
        digSig = new DigSigButton(digSigStatus, this);
        digSig->setVisible(digSigStatus != 0);
        // The lambda adds the tab to a click that carries none; the bar needs it to look up the
        // index.
        connect(digSig, &QPushButton::clicked, this, [this] { emit DigSigInfoRequested(this); });
        home = digSig;
    }
    layout->addWidget(home, 0, Qt::AlignVCenter);
    spacer = new QWidget(this);
    spacer->setFixedSize(UIScaled(5), 1);
    layout->addWidget(spacer, 0, Qt::AlignVCenter);
    titleLabel = new TitleLabel(title, this);
    // The title alone has a stretch factor, so spare width goes to it and the close button stays
    // at the right edge.
    layout->addWidget(titleLabel, 1, Qt::AlignVCenter);
    closeButton = new CloseButton(this);
    connect(closeButton, &QPushButton::clicked, this, [this] { emit Close(this); });
    layout->addWidget(closeButton, 0, Qt::AlignVCenter);
    setToolTip(title);
    SetUITheme(CurrentUITheme());
}

void MainTabBar::Tab::SetSelected(bool value)
{
    selected = value;
    update();
}

// Leaves just the home button showing. Hidden children no longer count in the layout's size hint,
// so the tab's natural width shrinks and the next placement of the row closes the gap.
void MainTabBar::Tab::SetMinimized(bool value)
{
    minimized = value;
    spacer->setVisible(!value);
    titleLabel->setVisible(!value);
    closeButton->setVisible(!value);
    update();
}

// The paint handler asks for the current theme each time, so a repaint is enough.
void MainTabBar::Tab::SetUITheme(UITheme) { update(); }

// Gives the mouse position in the bar's coordinates, because the tab itself moves during a drag.
// With the tab at 100 and the mouse 30 into it the result is 130; once the tab has moved to 110,
// the same mouse point is 20 into it and still gives 130.
QPoint MainTabBar::Tab::BarPos(QMouseEvent* event) const
{
    return parentWidget() != nullptr ? mapToParent(event->pos()) : event->pos();
}

void MainTabBar::Tab::enterEvent(WidgetEnterEvent* event)
{
    hovered = true;
    update();
    QWidget::enterEvent(event);
}

void MainTabBar::Tab::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void MainTabBar::Tab::mousePressEvent(QMouseEvent* event)
{
    // A press on the start page asks for it to be opened and records nothing, so it neither sends
    // Clicked nor begins a drag.
    if (startPage) {
        emit OpenStartPage();
        return;
    }
    // Three facts for the drag to come: where the mouse went down, where it was last seen, and
    // where the tab stood.
    pressPos = lastPos = BarPos(event);
    startPos = pos();
    dragging = false;
    // Makes this tab current through SetCurrentTab. OnTabMoveRequest ignores a tab that is not
    // current, so this has to come before the first move.
    emit Clicked(this);
}

void MainTabBar::Tab::mouseMoveEvent(QMouseEvent* event)
{
    if (startPage || !(event->buttons() & Qt::LeftButton)) return;
    dragging = true;
    const QPoint now = BarPos(event);
    // The direction follows the latest step, while the shift is measured from the press. Pressed
    // at 100, last seen at 140 and now at 135, the tab reports Left with a shift of 35. A purely
    // vertical step sends nothing but still counts as a drag.
    const int dx = now.x() - lastPos.x();
    if (dx != 0)
        emit AboutToMove(dx > 0 ? MainTabBar::Right : MainTabBar::Left, now.x() - pressPos.x(), startPos, this);
    lastPos = now;
}

void MainTabBar::Tab::mouseReleaseEvent(QMouseEvent*)
{
    // A plain click has not moved the tab, so there is nothing to put back in place.
    if (!dragging) return;
    dragging = false;
    emit Released(this);
}

void MainTabBar::Tab::paintEvent(QPaintEvent*)
{
    if (rect().isEmpty()) return;
    const UITheme theme = CurrentUITheme();
    QPainter p(this);
    // Selection takes precedence over hovering.
    p.fillRect(rect(), GetUIColor(theme, selected ? 7 : hovered ? 21 : 20));
    QPen pen(GetUIColor(theme, 22), 1);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // The half-pixel inset centres the one-pixel pen on the outermost pixels: in a tab 100 wide
    // the right line lies at 99.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawLine(r.topRight(), r.bottomRight());
    // The selected tab has no bottom line, which leaves it open towards the page below. A
    // collapsed start page keeps the line even when selected.
    if (!selected || (startPage && minimized)) p.drawLine(r.bottomLeft(), r.bottomRight());
}

// --- the scroll arrows ---------------------------------------------------------

// One of the two buttons at the bar's right end that scroll a row of tabs too
// wide for the bar.
class MainTabBar::ScrollArrow : public QAbstractButton {
public:
    ScrollArrow(bool left_, QWidget* parent) : QAbstractButton(parent), left(left_)
    {
        setFocusPolicy(Qt::NoFocus);
        // While the button is held down it goes on emitting clicked, and the row moves on by one
        // tab each time.
        setAutoRepeat(true);
        setToolTip(left ? tr("Scroll the tabs to the left") : tr("Scroll the tabs to the right"));
        // Stays hidden until a placement of the row finds that the tabs do not fit.
        hide();
    }

protected:
    // Hovering is not stored; the paint handler reads underMouse(), so entering and leaving need
    // just a repaint.
    void enterEvent(WidgetEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void paintEvent(QPaintEvent*) override
    {
        const UITheme theme = CurrentUITheme();
        QPainter p(this);
        p.fillRect(rect(), GetUIColor(theme, isDown() ? 7 : underMouse() ? 21 : 20));
        p.setPen(QPen(GetUIColor(theme, 22), 1));
        p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(GetUIColor(theme, isEnabled() ? 24 : 23));
        const QPointF c = QRectF(rect()).center();
        // The triangle scales with the height: 25 gives h = 5 and w = 4, a shape 10 tall and 8
        // wide around the centre, with its tip 4 to the left or right of it.
        const double h = height() / 5.0;
        const double w = h * 0.8;
        const QPointF tip = left ? QPointF(c.x() - w, c.y()) : QPointF(c.x() + w, c.y());
        const double back = left ? c.x() + w : c.x() - w;
        const QPointF triangle[3] = {tip, QPointF(back, c.y() - h), QPointF(back, c.y() + h)};
        p.drawPolygon(triangle, 3);
    }

private:
    bool left;
};

// --- the bar -------------------------------------------------------------------

MainTabBar::MainTabBar(QWidget* parent) : QWidget(parent)
{
    // The names are spelled with their namespaces as in the signal declarations, so that Qt can
    // find the types by name when it has to store such arguments.
    qRegisterMetaType<MainTabBar::Tab*>("Corvane::Qira::MainTabBar::Tab*");
    qRegisterMetaType<MainTabBar::TabMoveDirection>("Corvane::Qira::MainTabBar::TabMoveDirection");
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setFocusPolicy(Qt::ClickFocus);
    setFixedHeight(UIScaled(24));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabsLayout = new QHBoxLayout;
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    layout->addLayout(tabsLayout);
    layout->addStretch(1);
    // The queue matters: the box layout places the tabs too, in answer to the same events, and
    // this placement has to come after it to win.
    connect(this, &MainTabBar::DoReposition, this, &MainTabBar::RepositionAccordingToOrder, Qt::QueuedConnection);
    // The arrows are in no layout; RepositionAccordingToOrder gives them their geometry.
    leftArrow = new ScrollArrow(true, this);
    rightArrow = new ScrollArrow(false, this);
    connect(leftArrow, &QAbstractButton::clicked, this, [this] { ScrollTabs(-1); });
    connect(rightArrow, &QAbstractButton::clicked, this, [this] { ScrollTabs(1); });
    SetUITheme(CurrentUITheme());
}

// The larger of the two hints is a tab's natural width. ScrollTabs, RevealCurrentTab and
// RepositionAccordingToOrder measure the same way and must keep doing so, or edges and offsets
// would no longer match the tabs on screen.
int MainTabBar::RowWidth() const
{
    int w = 0;
    for (const Tab* tab : tabs) w += std::max(tab->sizeHint().width(), tab->minimumSizeHint().width());
    return w;
}

bool MainTabBar::IsOverflowing() const { return RowWidth() > width(); }

int MainTabBar::VisibleWidth() const
{
    // With arrows 20 wide, an overflowing bar of 500 leaves 460 for tabs. Overflow is judged
    // against the full width, so a row of 480 in that bar still fits and shows no arrows.
    return IsOverflowing() ? std::max(0, width() - 2 * UIScaled(20)) : width();
}

void MainTabBar::ScrollTabs(int direction)
{
    // To the next tab edge in that direction.
    int edge = 0;
    // With tabs 100 wide and an offset of 150, the edges are 0, 100 and 200. Going left keeps the
    // last edge below the offset, 100; going right stops at the first edge above it, 200. If there
    // is none to the right, the offset stays.
    int target = direction < 0 ? 0 : scrollOffset;
    for (const Tab* tab : tabs) {
        const int w = std::max(tab->sizeHint().width(), tab->minimumSizeHint().width());
        if (direction < 0 && edge < scrollOffset) target = edge;
        if (direction > 0 && edge > scrollOffset) {
            target = edge;
            break;
        }
        edge += w;
    }
    scrollOffset = target;
    // Also limits the offset, so the target may lie beyond the end of the row until here.
    RepositionAccordingToOrder();
}

void MainTabBar::RevealCurrentTab()
{
    if (currentTab == nullptr) return;
    int left = 0;
    for (const Tab* tab : tabs) {
        const int w = std::max(tab->sizeHint().width(), tab->minimumSizeHint().width());
        if (tab == currentTab) {
            if (left < scrollOffset) scrollOffset = left;
            // A tab at 400 that is 100 wide, seen through 300, needs an offset of 200. This check
            // comes second, so a tab wider than the visible part shows its right end. Only the
            // offset changes here; the caller has to place the row again.
            if (left + w > scrollOffset + VisibleWidth()) scrollOffset = left + w - VisibleWidth();
            return;
        }
        left += w;
    }
}

void MainTabBar::wheelEvent(QWheelEvent* event)
{
    const QPoint d = event->angleDelta();
    // The vertical wheel wins; a sideways movement counts when there is no vertical one. A
    // positive value scrolls left.
    const int delta = d.y() != 0 ? d.y() : d.x();
    if (IsOverflowing() && delta != 0) ScrollTabs(delta > 0 ? -1 : 1);
    // Accepted even when nothing scrolls, so that the wheel does not act on a parent widget.
    event->accept();
}

// Replaces the minimum the layout would report, which grows with the tabs and would be passed on
// to the window.
QSize MainTabBar::minimumSizeHint() const { return QSize(UIScaled(100), UIScaled(24)); }

void MainTabBar::SetUITheme(UITheme) { update(); }

bool MainTabBar::CheckIndex(int index, const char* function, int line)
{
    if (index >= 0 && index < tabs.size()) return true;
    ShowWidgetError(ERR_WRONG_PARAM, function, line, this, Bast::ToWStr(index), Bast::ToWStr(GetTabCount()));
    return false;
}

void MainTabBar::AddStartPageTab(const QString& title, bool minimized)
{
    if (title.isEmpty()) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabBar::AddStartPageTab", __LINE__, this);
        return;
    }
    auto* tab = new Tab(0, title, true, this);
    if (minimized) tab->SetMinimized(true);
    tabsLayout->insertWidget(0, tab);
    tabs.prepend(tab);
    // The new tab pushes the others up by one. The index must match currentTab again before
    // SetCurrentTab runs.
    if (currentTab != nullptr) ++currentIndex;
    Connect(tab);
    SetCurrentTab(tab);
    FitTabs();
}

int MainTabBar::AddStdTab(const QString& title)
{
    if (title.isEmpty()) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabBar::AddStdTab", __LINE__, this);
        return -1;
    }
    auto* tab = new Tab(0, title, false, this);
    tabsLayout->addWidget(tab);
    tabs.append(tab);
    tab->show();
    Connect(tab);
    SetCurrentTab(tab);
    FitTabs();
    return GetTabCount() - 1;
}

void MainTabBar::Connect(Tab* tab)
{
    // The index is looked up when the signal fires, because drags and removals shift it; one
    // captured at connection time would go stale.
    connect(tab, &Tab::Close, this, [this](Tab* t) { emit TabCloseRequested(static_cast<int>(tabs.indexOf(t))); });
    connect(tab, &Tab::AboutToMove, this, &MainTabBar::OnTabMoveRequest);
    connect(tab, &Tab::Clicked, this, &MainTabBar::SetCurrentTab);
    connect(tab, &Tab::Released, this, &MainTabBar::OnTabReleased);
    connect(tab, &Tab::DigSigInfoRequested, this,
            [this](Tab* t) { emit DigSigInfoRequested(static_cast<int>(tabs.indexOf(t))); });
    connect(tab, &Tab::OpenStartPage, this, &MainTabBar::OpenStartPage);
}

void MainTabBar::SetCurrentTab(Tab* tab)
{
    static constexpr const char* fn = "Corvane::Qira::MainTabBar::SetCurrentTab";
    if (tab == nullptr) {
        ShowWidgetError(ERR_INCONSISTENCY, fn, __LINE__, this);
        return;
    }
    // Choosing the current tab again emits no CurrentChanged.
    if (tab == currentTab) return;
    const int index = static_cast<int>(tabs.indexOf(tab));
    if (index < 0) {
        ShowWidgetError(ERR_INCONSISTENCY, fn, __LINE__, this, Bast::ToWStr(GetTabCount()));
        return;
    }
    if (currentTab != nullptr) currentTab->SetSelected(false);
    currentTab = tab;
    currentIndex = index;
    // Puts the tab above its neighbours, which it overlaps while it is dragged.
    tab->raise();
    tab->SetSelected(true);
    // A tab chosen out of sight scrolls into it.
    RevealCurrentTab();
    // Applies the new offset and lifts the arrows back above the tab just raised.
    FitTabs();
    emit CurrentChanged(index);
}

void MainTabBar::SetCurrentIndex(int index)
{
    if (!CheckIndex(index, "Corvane::Qira::MainTabBar::SetCurrentIndex", __LINE__)) return;
    SetCurrentTab(tabs.at(index));
}

void MainTabBar::RemoveTab(int index)
{
    if (!CheckIndex(index, "Corvane::Qira::MainTabBar::RemoveTab", __LINE__)) return;
    Tab* tab = tabs.takeAt(index);
    tabsLayout->removeWidget(tab);
    tab->hide();
    if (tab == currentTab) {
        if (tabs.isEmpty()) {
            currentTab = nullptr;
            currentIndex = -1;
        } else {
            // The tab that followed now has the removed one's index and becomes current. Removing
            // the last of three gives min(2, 1) = 1, its left neighbour.
            currentIndex = std::min(index, GetTabCount() - 1);
            currentTab = tabs.at(currentIndex);
            currentTab->SetSelected(true);
        }
        // Sent even if the number is the same as before, since it now means another tab; -1 says
        // that none is left.
        emit CurrentChanged(currentIndex);
    } else if (index < currentIndex) {
        --currentIndex;
    }
    // The request may stem from a signal of this very tab, such as its close button, so it must
    // outlive the current call.
    tab->deleteLater();
    FitTabs();
}

void MainTabBar::MinimizeTab(int index)
{
    if (index != 0 || tabs.isEmpty()) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabBar::MinimizeTab", __LINE__, this, Bast::ToWStr(index),
                        Bast::ToWStr(GetTabCount()));
        return;
    }
    Tab* tab = tabs.first();
    // A first tab that is not a start page is left alone without an error.
    if (tab->IsStartPage() && !tab->IsMinimized()) tab->SetMinimized(true);
}

void MainTabBar::MaximizeTab(int index)
{
    if (index != 0 || tabs.isEmpty()) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabBar::MaximizeTab", __LINE__, this, Bast::ToWStr(index),
                        Bast::ToWStr(GetTabCount()));
        return;
    }
    Tab* tab = tabs.first();
    if (tab->IsStartPage() && tab->IsMinimized()) tab->SetMinimized(false);
}

void MainTabBar::SetTabText(int index, const QString& text)
{
    static constexpr const char* fn = "Corvane::Qira::MainTabBar::SetTabText";
    if (!CheckIndex(index, fn, __LINE__)) return;
    if (text.isEmpty()) {
        ShowWidgetError(ERR_WRONG_PARAM, fn, __LINE__, this);
        return;
    }
    Tab* tab = tabs.at(index);
    Tab::TitleLabel* label = tab->GetTitleLabel();
    // The title is stored without star or gap, so SetTabIsModified can rebuild the text from it:
    // "a.pdf" becomes "*a.pdf" plus the gap.
    label->SetTitle(text);
    label->setText(label->IsModified() ? QStringLiteral("*") + text : text);
    tab->setToolTip(text);
    FitTabs();
}

void MainTabBar::SetTabIsModified(int index, bool modified)
{
    if (!CheckIndex(index, "Corvane::Qira::MainTabBar::SetTabIsModified", __LINE__)) return;
    Tab::TitleLabel* label = tabs.at(index)->GetTitleLabel();
    label->SetModified(modified);
    label->setText((modified ? QStringLiteral("*") : QString()) + label->GetTitle() + kTitleGap);
    FitTabs();
}

void MainTabBar::SetDigSigStatus(int index, int status)
{
    if (!CheckIndex(index, "Corvane::Qira::MainTabBar::SetDigSigStatus", __LINE__)) return;
    Tab* tab = tabs.at(index);
    if (tab->IsStartPage() || tab->GetDigSigButton() == nullptr) return;
    tab->GetDigSigButton()->setVisible(status != 0);
    tab->GetDigSigButton()->SetStatus(status);
}

void MainTabBar::OnTabMoveRequest(TabMoveDirection direction, int xShift, QPoint startPos, Tab* tab)
{
    if (tab == nullptr || tab != currentTab) return;
    const bool hasStart = !tabs.isEmpty() && tabs.first()->IsStartPage();
    const int left = hasStart ? tabs.first()->geometry().right() : 0;
    // Counted from where the tab stood at the press, so rounding or limits in earlier steps do not
    // add up.
    int x = startPos.x() + xShift;
    if (x <= left) {
        // In Qt, right() is x + width - 1. A start page 100 wide at 0 ends at 99, so the dragged
        // tab stops at 100.
        x = left + 1;
    } else if (x >= VisibleWidth() - tab->width()) {
        x = VisibleWidth() - tab->width();
    }
    tab->move(x, startPos.y());
    const int c = currentIndex;
    if (direction == Right && c < GetTabCount() - 1) {
        Tab* next = tabs.at(c + 1);
        // The two change places once the dragged tab's right edge passes the middle of its
        // neighbour, at most one place per mouse event.
        if (tab->geometry().right() > next->geometry().center().x()) {
            // The neighbour takes the slot being vacated: right behind the tab before it, or at
            // the scrolled start of the row.
            const int nx = c == 0 ? -scrollOffset : tabs.at(c - 1)->geometry().right() + 1;
            next->move(nx, next->y());
            tabs.swapItemsAt(c, c + 1);
            // List and index are both updated before the signal, because MainTabWidget reads the
            // current index while handling it.
            currentIndex = c + 1;
            emit TabMoved(c, c + 1);
        }
    } else if (direction == Left && c > 0) {
        Tab* prev = tabs.at(c - 1);
        if (prev->IsStartPage()) return;
        if (tab->geometry().left() < prev->geometry().center().x()) {
            // The left neighbour moves right by the dragged tab's width: from 100 to 220 if that
            // tab is 120 wide.
            prev->move(prev->x() + tab->width(), prev->y());
            tabs.swapItemsAt(c - 1, c);
            currentIndex = c - 1;
            emit TabMoved(c - 1, c);
        }
    }
}

void MainTabBar::OnTabReleased(Tab* tab)
{
    if (tab == nullptr) return;
    // Drops the tab into its slot: the scrolled start of the row if it is first, otherwise flush
    // against its left neighbour.
    if (currentIndex <= 0) {
        tab->move(-scrollOffset, 0);
    } else {
        const Tab* before = tabs.at(currentIndex - 1);
        tab->move(before->geometry().right() + 1, before->y());
    }
}

void MainTabBar::RepositionAccordingToOrder()
{
    // Natural widths, left to right in list order (the box layout would
    // squeeze the tabs below their titles' width). A row wider than the bar
    // scrolls: two arrows at the bar's right end move it, and the current tab
    // is brought into sight when it changes.
    const bool overflow = IsOverflowing();
    // A row of 900 with 460 visible can scroll by 440 at most. When the row fits again, for
    // instance after a tab was closed, the offset returns to 0.
    scrollOffset = overflow ? std::clamp(scrollOffset, 0, std::max(0, RowWidth() - VisibleWidth())) : 0;
    int x = -scrollOffset;
    for (Tab* tab : tabs) {
        const int w = std::max(tab->sizeHint().width(), tab->minimumSizeHint().width());
        if (tab->width() != w || tab->height() != height()) tab->resize(w, height());
        tab->move(x, 0);
        x += w;
    }
    const int arrow = UIScaled(20);
    leftArrow->setGeometry(width() - 2 * arrow, 0, arrow, height());
    rightArrow->setGeometry(width() - arrow, 0, arrow, height());
    leftArrow->setVisible(overflow);
    rightArrow->setVisible(overflow);
    // Each arrow is disabled at its end of the row, which also greys its triangle.
    leftArrow->setEnabled(scrollOffset > 0);
    rightArrow->setEnabled(scrollOffset < RowWidth() - VisibleWidth());
    // The row continues beneath the arrows, so they have to lie on top of the tabs.
    leftArrow->raise();
    rightArrow->raise();
}

// Nothing has moved yet when this returns; code that follows must not rely on the new geometry.
void MainTabBar::FitTabs() { emit DoReposition(); }

bool MainTabBar::event(QEvent* event)
{
    // The base class goes first, and the row is then placed again. LayoutRequest covers changes in
    // a tab's size hint, such as collapsing the start page, where FitTabs is not called.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Resize) FitTabs();
    if (event->type() == QEvent::LayoutRequest) emit DoReposition();
    return handled;
}

void MainTabBar::paintEvent(QPaintEvent*)
{
    const UITheme theme = CurrentUITheme();
    QPainter p(this);
    p.fillRect(rect(), GetUIColor(theme, 20));
    p.setPen(QPen(GetUIColor(theme, 22), 1));
    // Tabs paint over this line, so it shows in the free space beside them.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

}  // namespace Corvane::Qira
