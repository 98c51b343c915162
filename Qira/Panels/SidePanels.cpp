/*
 * Builds the docks on either side of the document view: a strip of icon tabs beside a stack of
 * panels, where pressing the current tab again folds the stack away. Tab bar and stack are filled
 * together, so one index names both a tab and its panel. On the left, a view's saved state is
 * loaded when the view becomes current and written back when it is replaced, while the start panel
 * is applied later from the event loop. On the right, the interaction mode shows or hides the
 * tabbed panels, which signal the outer dock to appear, vanish or take a new fixed width.
 */
#include "Qira/Panels/SidePanels.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Panels/AttachmentsPanel.h"
#include "Qira/Panels/BookmarksPanel.h"
#include "Qira/Panels/DigitalSignaturesPanel.h"
#include "Qira/Panels/FeaturesPanel.h"
#include "Qira/Panels/ThumbnailsPanel.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/LinkLabels.h"
#include "Qira/Widgets/ScrollBar.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

namespace {

QString C(UITheme theme, int role) { return RoleToStyleSheet(theme, role); }

// A tab with no text for the panel, its pressed icon when it is the first.
template <class Panel>
void AddPanelTab(QTabBar* bar, Panel* panel, bool first)
{
    // Adding a tab to an empty QTabBar makes it current and emits currentChanged. The docks
    // connect that signal to SetCurrentStackIndex before they add panels, so without the blocker
    // the left one would open its stack while still being built.
    const QSignalBlocker block(bar);
    const auto icon = MakeIcon(first ? panel->GetPressedTabIconPath() : panel->GetNormalTabIconPath());
    const int tab = bar->addTab(*icon, QString());
    bar->setTabToolTip(tab, panel->GetTitle());
    bar->setIconSize(QSize(UIScaled(24), UIScaled(24)));
}

// The pressed icon for the tab at index, the normal one for the others.
template <class Panel>
void SetPanelTabIcons(QTabBar* bar, const QStackedWidget* stack, int index)
{
    // Tab i belongs to stack page i, since both are added in the same AddPanel call. Panels of
    // another type keep their icon.
    for (int i = 0; i < stack->count(); ++i)
        if (auto* panel = qobject_cast<Panel*>(stack->widget(i)))
            bar->setTabIcon(i, *MakeIcon(i == index ? panel->GetPressedTabIconPath() : panel->GetNormalTabIconPath()));
}

}  // namespace

// The base path carries a %1 that takes the image suffix; GetStateImagePath then turns the result
// into the path for the wanted state.
QString SidePanelTabIconPath(const QString& basePath, bool pressed)
{
    return GetStateImagePath(pressed ? UIImageStatePressed : UIImageStateNormal, basePath.arg(GetUIImageSuffix()));
}

// ---------------------------------------------------------------- left panels

LeftSidePanel::MenuButton::MenuButton(const QString& title, QWidget* parent) : Button(QString(), parent)
{
    setFixedHeight(UIScaled(22));
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(UIScaled(5), UIScaled(2), UIScaled(4), UIScaled(2));
    row->setSpacing(UIScaled(2));
    row->addWidget(new Label(title, this), 0, Qt::AlignVCenter);
    row->addWidget(new ImageLabel(QStringLiteral(":/Images/PreviewPanel/MenuButton-Icon.%1").arg(GetUIImageSuffix()),
                                  UIScaled(16), UIScaled(16), this),
                   0, Qt::AlignVCenter);
}

// The title and the icon are child widgets and the button's own text is empty, so the size has to
// come from the layout.
QSize LeftSidePanel::MenuButton::sizeHint() const { return layout()->sizeHint(); }

LeftSidePanel::LeftSidePanel(const QString& title_, const QString& tabIconBase, LeftSidePanels* parent)
    : QWidget(parent), title(title_), pressedIcon(SidePanelTabIconPath(tabIconBase, true)),
      normalIcon(SidePanelTabIconPath(tabIconBase, false))
{
    setObjectName(QStringLiteral("leftSidePanelWidget"));
    setStyleSheet(QStringLiteral("#leftSidePanelWidget{border-left: %1px solid rgb( 160, 160, 160 );}"
                                 "QMenu{font-family: \"Tahoma\";font-size: %2px;}")
                      .arg(UIScaled(1))
                      .arg(UIScaled(11)));
    setMinimumWidth(UIScaled(220));
    // Ignored makes a layout disregard the panel's width hint: the dock decides the width, down to
    // the 220 scaled pixels set above.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    mainLayout = new QVBoxLayout(this);
    update();
}

void LeftSidePanel::SetUITheme(UITheme) { update(); }

// Appends a header row to mainLayout: the menu button at the left, a stretch, then the extra
// widgets and the collapse button at the right. Null extras are skipped. The collapse button just
// emits CollapseClicked; the folding is done by the dock, which connects to that signal in
// LeftSidePanels::AddPanel.
void LeftSidePanel::CreateHeader(QMenu* menu, QWidget* extra1, QWidget* extra2, QWidget* extra3, QWidget* extra4)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(UIScaled(10));
    menuButton = new MenuButton(title, this);
    menuButton->setMenu(menu);
    row->addWidget(menuButton);
    row->addStretch();
    for (QWidget* extra : {extra1, extra2, extra3, extra4})
        if (extra != nullptr) row->addWidget(extra);
    collapseButton =
        new CollapseButton(QStringLiteral(":/Images/SidePanels/ShowHideButton/Left.%1").arg(GetUIImageSuffix()), this);
    collapseButton->setFixedSize(UIScaled(16), UIScaled(16));
    collapseButton->setFocusPolicy(Qt::NoFocus);
    collapseButton->setToolTip(tr("Hide Side Panels"));
    connect(collapseButton, &QPushButton::clicked, this, &LeftSidePanel::CollapseClicked);
    row->addWidget(collapseButton);
    mainLayout->addLayout(row);
}

void LeftSidePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    // Role 7 is also the background of the selected tab, so the tab and its panel look like one
    // surface.
    painter.fillRect(rect(), GetUIColor(CurrentUITheme(), 7));
}

// ---------------------------------------------------------------- tab bars

SidePanelsTabBar::SidePanelsTabBar(bool left_, QWidget* parent) : QTabBar(parent), left(left_)
{
    setShape(left ? QTabBar::RoundedWest : QTabBar::RoundedEast);
    setExpanding(false);
    setUsesScrollButtons(false);
    if (left) setFocusPolicy(Qt::NoFocus);
    SetUITheme(CurrentUITheme());
}

void SidePanelsTabBar::SetUITheme(UITheme t)
{
    const QString one = QString::number(UIScaled(1));
    const QString ten = QString::number(UIScaled(10));
    QString sheet;
    if (left) {
        // Closes a rule: %1 is the line width, %2 the colour of the bottom line, %3 the bottom
        // padding. Unselected tabs keep a role 22 line on their right edge, towards the panel; the
        // selected one makes that edge transparent and draws lines above and below, so it looks
        // open to the panel.
        const QString tail = QStringLiteral(";\tborder-left: 0px;\tborder-bottom: %1px solid %2;\tpadding: 0 0 %3px 0;}");
        sheet = QStringLiteral("QTabBar::tab{\tbackground: ") + C(t, 20) + QStringLiteral(";\tborder-top: ") + one +
                QStringLiteral("px solid transparent;\tborder-right: ") + one + QStringLiteral("px solid ") + C(t, 22) +
                tail.arg(one, QStringLiteral("transparent"), ten) + QStringLiteral("QTabBar::tab:selected{\tbackground: ") +
                C(t, 7) + QStringLiteral(";\tborder-top: ") + one + QStringLiteral("px solid ") + C(t, 22) +
                QStringLiteral(";\tborder-right: ") + one + QStringLiteral("px solid transparent") +
                tail.arg(one, C(t, 22), ten) + QStringLiteral("QTabBar::tab:hover:!selected{\tbackground: ") + C(t, 21) +
                QStringLiteral(";\tborder-top: ") + one + QStringLiteral("px solid transparent;\tborder-right: ") + one +
                QStringLiteral("px solid ") + C(t, 22) + tail.arg(one, QStringLiteral("transparent"), ten);
    } else {
        // Unselected tabs: a line on the left edge; selected: top and bottom.
        const auto plain = [&](const QString& selector, int role) {
            return selector + QStringLiteral("{\tbackground: ") + C(t, role) + QStringLiteral(";\tborder-top: ") + one +
                   QStringLiteral("px solid transparent;\tborder-right: 0px;\tborder-left: ") + one +
                   QStringLiteral("px solid ") + C(t, 22) + QStringLiteral(";\tborder-bottom: ") + one +
                   QStringLiteral("px solid transparent;\tpadding: ") + ten + QStringLiteral("px 0 0 0;}");
        };
        const auto selected = [&](const QString& selector) {
            return selector + QStringLiteral("{\tbackground: ") + C(t, 7) + QStringLiteral(";\tborder-top: ") + one +
                   QStringLiteral("px solid ") + C(t, 22) + QStringLiteral(";\tborder-left: ") + one +
                   QStringLiteral("px solid transparent;\tborder-right: 0px;\tborder-bottom: ") + one +
                   QStringLiteral("px solid ") + C(t, 22) + QStringLiteral(";\tpadding: ") + ten +
                   QStringLiteral("px 0 0 0;}");
        };
        // Between rules of equal weight the later one wins. The plain rule for :last would
        // therefore override :selected on the last tab, which is why :last:selected follows it.
        // Roles 35 and 36 give the last tab its own backgrounds in place of 20 and 21.
        sheet = plain(QStringLiteral("QTabBar::tab"), 20) + selected(QStringLiteral("QTabBar::tab:selected")) +
                plain(QStringLiteral("QTabBar::tab:hover:!selected"), 21) + plain(QStringLiteral("QTabBar::tab:last"), 35) +
                selected(QStringLiteral("QTabBar::tab:last:selected")) +
                plain(QStringLiteral("QTabBar::tab:last:hover:!selected"), 36);
    }
    setStyleSheet(sheet);
    update();
}

// QTabBar stays silent when the pressed tab is already current. Emitting currentChanged here lets
// SetCurrentStackIndex in the docks see a repeated index and fold or unfold the stack. With tab 1
// current, pressing tab 1 emits 1 from here; pressing tab 2 goes to the base class, which changes
// the tab and emits 2.
void SidePanelsTabBar::mousePressEvent(QMouseEvent* event)
{
    const int index = tabAt(event->pos());
    if (index >= 0 && index == currentIndex()) {
        emit currentChanged(index);
        return;
    }
    QTabBar::mousePressEvent(event);
}

void SidePanelsTabBar::resizeEvent(QResizeEvent* event)
{
    QTabBar::resizeEvent(event);
    // Allows 48 scaled pixels per tab, at least 10, and no more than the parent's height. At a
    // scale of 1, three tabs want 144, or 100 inside a parent 100 high.
    int height = std::max(UIScaled(10), UIScaled(48.0 * count()));
    if (parentWidget() != nullptr) height = std::min(parentWidget()->height(), height);
    const QSize wanted(UIScaled(36), height);
    // resize leads back into this handler. The second pass computes the same size and stops at
    // this comparison, which ends the recursion.
    if (size() != wanted) resize(wanted);
}

QSize SidePanelsTabBar::tabSizeHint(int) const { return QSize(UIScaled(36), UIScaled(48)); }

SidePanelsTabBarSpacer::SidePanelsTabBarSpacer(bool left_, QWidget* parent) : QWidget(parent), left(left_)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so. The object name set next has to match the selector used in SetUITheme.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(left ? QStringLiteral("leftTabBarSpacer") : QStringLiteral("rightTabBarSpacer"));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    SetUITheme(CurrentUITheme());
}

void SidePanelsTabBarSpacer::SetUITheme(UITheme t)
{
    const QString one = QString::number(UIScaled(1));
    if (left)
        setStyleSheet(QStringLiteral("#leftTabBarSpacer{\tbackground: ") + C(t, 20) +
                      QStringLiteral(";\tborder-top: 0px;\tborder-right: ") + one + QStringLiteral("px solid ") +
                      C(t, 22) + QStringLiteral(";\tborder-left: 0px;\tborder-bottom: 0px;}"));
    else
        setStyleSheet(QStringLiteral("#rightTabBarSpacer{background: ") + C(t, 20) +
                      QStringLiteral(";border-top: 0px;border-right: 0px;border-left: ") + one +
                      QStringLiteral("px solid ") + C(t, 22) + QStringLiteral(";border-bottom: 0px;}"));
    update();
}

// ---------------------------------------------------------------- left dock

LeftSidePanels::LeftSidePanels(QWidget* mainWindow) : QDockWidget(mainWindow)
{
    setObjectName(QStringLiteral("LeftSidePanels"));
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::LeftDockWidgetArea);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
    QWidget* oldTitle = titleBarWidget();
    // An empty title bar widget removes the dock's caption. QDockWidget does not delete the widget
    // it replaces, hence the deleteLater below.
    setTitleBarWidget(new QWidget(this));
    if (oldTitle != nullptr) oldTitle->deleteLater();

    auto* content = new QWidget(this);
    auto* row = new QHBoxLayout(content);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    tabBar = new TabBar(true, content);
    connect(tabBar, &QTabBar::currentChanged, this, &LeftSidePanels::SetCurrentStackIndex);
    spacer = new TabBarSpacer(true, content);
    column->addWidget(tabBar);
    column->addWidget(spacer);
    row->addLayout(column);
    stack = new QStackedWidget(content);
    stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stack->hide();
    row->addWidget(stack);

    thumbnails = new ThumbnailsPanel(this);
    outline = new BookmarksPanel(this);
    attachments = new AttachmentsPanel(this);
    // This order gives the tab indexes 0, 1 and 2. Such an index is kept in state.panelIndex and
    // saved with the view, so another order would make saved states open a different panel.
    AddPanel(thumbnails);
    AddPanel(outline);
    AddPanel(attachments);

    setWidget(content);
    hide();
    // Queued, so both handlers run from the event loop after the emitting call has returned. The
    // view may have been cleared by then, which OnSetStartPanel checks.
    connect(this, &LeftSidePanels::SetStartPanel, this, &LeftSidePanels::OnSetStartPanel, Qt::QueuedConnection);
    connect(this, &LeftSidePanels::Resize, this, &LeftSidePanels::OnResize, Qt::QueuedConnection);
}

void LeftSidePanels::AddPanel(LeftSidePanel* panel)
{
    connect(panel, &LeftSidePanel::CollapseClicked, this, &LeftSidePanels::OnCollapseClicked);
    const int n = stack->count();
    stack->addWidget(panel);
    AddPanelTab(tabBar, panel, n == 0);
    // The stack has already made its first page current, so this call returns before touching the
    // icons; AddPanelTab has set the pressed one.
    if (tabBar->count() == 1) SetCurrentPanel(0);
}

// Selects a panel from code and records it in state, without showing or folding the stack. When
// the panel is already current the icons are left as they are.
void LeftSidePanels::SetCurrentPanel(int index)
{
    const int old = stack->currentIndex();
    state.panelIndex = index;
    {
        // Unblocked, the tab bar would call SetCurrentStackIndex, which takes the change for a
        // press: it clears state.collapsed and opens a hidden stack.
        const QSignalBlocker block(tabBar);
        tabBar->setCurrentIndex(index);
    }
    stack->setCurrentIndex(index);
    if (index == old) return;
    SetPanelTabIcons<LeftSidePanel>(tabBar, stack, index);
}

void LeftSidePanels::ShowCurrentPageInThumbnails()
{
    if (view != nullptr) emit thumbnails->JumpToPageRequest(view->GetCurrentPageNo());
}

// Handles a press on a tab. A hidden stack opens on that tab; a shown one switches panel, or folds
// if the tab was current. Starting with panel 0 open, tab 2 switches to panel 2, tab 2 again folds
// the stack, and tab 2 once more opens it.
void LeftSidePanels::SetCurrentStackIndex(int index)
{
    // Set up front for the opening and switching cases; the folding case turns it back to true in
    // OnCollapseClicked.
    state.collapsed = false;
    state.panelIndex = index;
    // isHidden asks whether the stack itself was hidden, while isVisible would also be false
    // whenever the whole dock is off screen.
    if (stack->isHidden()) {
        SetCurrentPanel(index);
        stack->show();
        // Collapse pinned the minimum and maximum to the tab bar's width, so both limits must be
        // replaced before the dock can grow again.
        setMaximumWidth(10000);
        setMinimumWidth(stack->minimumSizeHint().width());
        ShowCurrentPageInThumbnails();
        return;
    }
    if (index != stack->currentIndex()) {
        SetCurrentPanel(index);
        return;
    }
    OnCollapseClicked();
}

void LeftSidePanels::Collapse()
{
    stack->hide();
    setFixedWidth(tabBar->width());
}

void LeftSidePanels::OnCollapseClicked()
{
    Collapse();
    state.collapsed = true;
}

// The old view must get its state before the member is overwritten with the new view's. A null
// view leaves the last state in memory, is passed on to the panels, and makes the queued
// OnSetStartPanel return early.
void LeftSidePanels::SetMainDocView(MainDocView* newView)
{
    if (view != nullptr) {
        state.width = width();
        view->SetSidePanelsState(state);
    }
    view = newView;
    if (view != nullptr) state = view->GetSidePanelsState();
    thumbnails->SetMainDocView(view);
    outline->SetMainDocView(view);
    attachments->SetMainDocView(view);
    emit SetStartPanel();
    ShowCurrentPageInThumbnails();
}

// Applies the start layout for the current view. With the viewer preferences option off, the stack
// is shown on the saved panel. Otherwise a valid saved state is restored, and a view without one
// takes its layout from the document's page mode.
void LeftSidePanels::OnSetStartPanel()
{
    if (view == nullptr) return;
    // Lifts the fixed width that a collapsed layout of the previous view may have left behind.
    setMinimumWidth(stack->minimumSizeHint().width());
    setMaximumWidth(1000);
    // A copy, because SetCurrentPanel and resizeEvent can write to state while the saved values
    // are still needed below.
    const SidePanelsState saved = state;
    if (!MainUIOptions::GetInstance()->GetReadApplyDocViewerPreferences()) {
        stack->show();
        state.collapsed = false;
        SetCurrentPanel(saved.panelIndex);
    } else if (saved.valid) {
        stack->setVisible(!saved.collapsed);
        SetCurrentPanel(saved.panelIndex);
        state.collapsed = saved.collapsed;
        if (saved.collapsed) {
            setFixedWidth(tabBar->width());
        } else if (saved.width > 0) {
            // Goes through the queued connection, so the saved width is applied after the
            // visibility changes made here.
            emit Resize(QSize(saved.width, height()));
        }
    } else {
        // Stays 0 for a document that is not a PdfDocument, which then ends up collapsed.
        int mode = 0;
        if (auto* pdf = qobject_cast<PdfDocument*>(view->GetDocument())) mode = static_cast<int>(pdf->GetPageMode());
        // Outlines, thumbnails and attachments open their panel; every other
        // mode leaves the dock collapsed on the thumbnails.
        const int panel = mode == 1 ? kOutline : (mode == 5 ? kAttachments : kThumbnails);
        // Mode 2 gets kThumbnails from the fallback above, just as unlisted modes do; this test
        // tells them apart. Mode 2 shows the stack, mode 0 or 3 leaves it folded on the same
        // panel.
        const bool shown = mode == 1 || mode == 2 || mode == 5;
        SetCurrentPanel(panel);
        stack->setVisible(shown);
        state.collapsed = !shown;
        if (!shown) setFixedWidth(tabBar->width());
    }
    // The view now has a valid state, so with the option on its next activation restores this
    // layout and no longer reads the page mode.
    state.valid = true;
    view->SetSidePanelsState(state);
}

void LeftSidePanels::OnInteractionModeChanged(const InteractionMode& mode)
{
    // The mode decides visibility until the dock is first shown. showEvent then sets shownOnce,
    // and a later change to kind 0 no longer hides the dock here.
    if (!shownOnce) setVisible(mode.kind != 0);
    thumbnails->OnInteractionModeChanged(mode);
    outline->OnInteractionModeChanged(mode);
    attachments->OnInteractionModeChanged(mode);
}

void LeftSidePanels::OnDocumentClosing(ConversionDocument* document)
{
    thumbnails->OnDocumentClosing(document);
    outline->OnDocumentClosing(document);
    attachments->OnDocumentClosing(document);
}

void LeftSidePanels::ReloadAttachments(MainDocView*) { attachments->ReloadAttachments(); }

void LeftSidePanels::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    // Folding also resizes the dock, so this can hold just the tab bar's width. OnSetStartPanel
    // uses a saved width only when the saved state is not collapsed.
    state.width = width();
}

void LeftSidePanels::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    shownOnce = true;
}

// ---------------------------------------------------------------- right panels

RightSidePanel::RightSidePanel(const QString& title_, const QString& tabIconBase, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), title(title_), pressedIcon(SidePanelTabIconPath(tabIconBase, true)),
      normalIcon(SidePanelTabIconPath(tabIconBase, false))
{
    setMinimumSize(UIScaled(10), UIScaled(10));
    // Made without a parent: FinishLayout installs it on the panel, and until then it does not
    // position the scroll area.
    mainLayout = new QVBoxLayout;
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    // A plain scroll area: its look is the panel's (SetUITheme), not the
    // widget kit's own scroll area sheet.
    scrollArea = new QScrollArea(this);
    scrollArea->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    scrollArea->setVerticalScrollBar(new ScrollBar(Qt::Vertical, scrollArea));
    content = new QWidget(this);
    content->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    content->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    QPalette p = content->palette();
    p.setBrush(QPalette::All, QPalette::Window, QColor(223, 223, 223));
    content->setPalette(p);
    content->setAutoFillBackground(true);
    scrollArea->setWidget(content);
    mainLayout->addWidget(scrollArea);
    // Needs scrollArea and content to exist. A virtual call in a constructor runs this class's
    // version, so an override in a derived panel is not reached from here.
    SetUITheme(CurrentUITheme());
}

RightSidePanel::ToolButton::ToolButton(const QString& imagePath, int imageWidth, int imageHeight, QWidget* parent)
    : Button(QString(), parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Without an image there is no layout either, and both size hints fall back to those of
    // Button.
    if (imagePath.isEmpty()) return;
    auto* row = new QHBoxLayout(this);
    const int two = UIScaled(2);
    row->setContentsMargins(two, two, two, two);
    row->setSpacing(two);
    row->addStretch();
    image = new ImageLabel(imagePath, imageWidth, imageHeight, this);
    row->addWidget(image, 0, Qt::AlignVCenter);
    row->addStretch();
}

QSize RightSidePanel::ToolButton::sizeHint() const
{
    if (image == nullptr || layout() == nullptr) return Button::sizeHint();
    return layout()->sizeHint();
}

QSize RightSidePanel::ToolButton::minimumSizeHint() const
{
    if (image == nullptr || layout() == nullptr) return Button::minimumSizeHint();
    return layout()->minimumSize();
}

RightSidePanel::ActionToolButton::ActionToolButton(QAction* action_, const QString& imagePath, int imageWidth,
                                                   int imageHeight, QWidget* parent)
    : ToolButton(imagePath, imageWidth, imageHeight, parent), action(action_)
{
    if (action == nullptr) return;
    // A plain button triggers its action; OnActionChanged rewires a
    // checkable one.
    clickTriggers = connect(this, &QAbstractButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, this, [this] { OnActionChanged(); });
    // QAction::changed reports later changes, so the initial enabled and checkable state is taken
    // here. An action that is checkable from the start has its click connection replaced at once.
    OnActionChanged();
}

void RightSidePanel::ActionToolButton::OnActionChanged()
{
    if (action == nullptr) return;
    setEnabled(action->isEnabled());
    // QAction emits changed for a new text or icon too. Rewiring has to wait for a real difference
    // in the checkable flag, or connections would pile up.
    if (action->isCheckable() == isCheckable()) return;
    setCheckable(action->isCheckable());
    // A checkable button toggles itself and passes its state on. If a click still triggered the
    // action, toggled would check it and trigger would then flip it back. The two-way link does
    // not loop, because setChecked with an unchanged value emits nothing.
    if (action->isCheckable()) {
        disconnect(clickTriggers);
        actionChecksButton = connect(action, &QAction::toggled, this, &QAbstractButton::setChecked);
        buttonChecksAction = connect(this, &QAbstractButton::toggled, action, &QAction::setChecked);
        setChecked(action->isChecked());
    } else {
        disconnect(actionChecksButton);
        disconnect(buttonChecksAction);
        clickTriggers = connect(this, &QAbstractButton::clicked, action, &QAction::trigger);
    }
}

int RightSidePanel::GetScrollAreaWidth() const { return scrollArea->width(); }

void RightSidePanel::EnsureWidgetVisibleLater(QWidget* widget, int xMargin, int yMargin)
{
    if (widget == nullptr) return;
    // A zero timer runs once control is back in the event loop. The QPointer covers a widget
    // deleted in the meantime, and this as context drops the call if the panel itself is gone. The
    // margins arrive unscaled.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(widget), xMargin, yMargin] {
        if (target) scrollArea->ensureWidgetVisible(target, UIScaled(xMargin), UIScaled(yMargin));
    });
}

void RightSidePanel::SetScrollAreaWidth(int width) { scrollArea->setFixedWidth(width); }

// The QWidget selector also matches subclasses, so the background reaches the child widgets; the
// scroll area gets its own sheet to drop the border.
void RightSidePanel::SetUITheme(UITheme theme)
{
    const QString c7 = C(theme, 7);
    setStyleSheet(QStringLiteral("QWidget{\tbackground-color: ") + c7 + QStringLiteral(";}"));
    scrollArea->setStyleSheet(QStringLiteral("QScrollArea{\tbackground-color: ") + c7 +
                              QStringLiteral(";\tborder: 0px solid transparent;}"));
    content->setStyleSheet(QStringLiteral("QWidget{\tbackground-color: ") + c7 + QStringLiteral(";}"));
    update();
}

// Completes the panel once content has been filled: what is added later is not counted in the
// width fixed here. The optional widgets first and second, either of which may be null, share a
// row below the scroll area.
void RightSidePanel::FinishLayout(bool limitHeight, QWidget* first, QWidget* second)
{
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // Must precede the measuring below, which reads the content's actual size. Content 240 wide
    // gives a scroll area of 260 at a scale of 1.
    content->adjustSize();
    scrollArea->setFixedWidth(content->width() + UIScaled(20));
    if (limitHeight) scrollArea->setMaximumHeight(content->height());
    scrollArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout;
    if (first != nullptr) row->addWidget(first);
    if (second != nullptr) row->addWidget(second);
    mainLayout->addLayout(row);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setLayout(mainLayout);
}

void RightSidePanel::paintEvent(QPaintEvent*)
{
    const UITheme theme = CurrentUITheme();
    QPainter painter(this);
    painter.fillRect(rect(), GetUIColor(theme, 7));
    painter.setPen(QPen(GetUIColor(theme, 12), 1));
    // The layout has no margins, so the scroll area starts at the top and its height gives its
    // lower edge. At a height of 400 the line is drawn at 401, just below it.
    const int y = scrollArea->height() + 1;
    painter.drawLine(0, y, scrollArea->width(), y);
}

// ---------------------------------------------------------------- right dock

TabbedRightSidePanels::TabbedRightSidePanels(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    hide();
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    stack = new QStackedWidget(this);
    stack->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    stack->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    row->addWidget(stack);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    tabBar = new TabBar(false, this);
    connect(tabBar, &QTabBar::currentChanged, this, &TabbedRightSidePanels::SetCurrentStackIndex);
    column->addWidget(tabBar);
    column->addWidget(new TabBarSpacer(false, this));
    row->addLayout(column);
    // The connection is direct, so the slot finishes inside the emit. Activate relies on this: it
    // clears toggleOnReselect just for that call.
    connect(this, &TabbedRightSidePanels::SetCurrentTab, this, &TabbedRightSidePanels::SetCurrentStackIndex);
}

void TabbedRightSidePanels::AddPanel(RightSidePanel* panel)
{
    const int n = stack->count();
    stack->addWidget(panel);
    AddPanelTab(tabBar, panel, n == 0);
}

// Fixes all panels to the widest one, so that switching tabs does not change the dock's width:
// 260, 300 and 280 all become 300. It must run after the last AddPanel.
void TabbedRightSidePanels::EqualizeWidths()
{
    int widest = 0;
    for (int i = 0; i < stack->count(); ++i)
        if (auto* panel = qobject_cast<RightSidePanel*>(stack->widget(i)))
            widest = std::max(widest, panel->GetScrollAreaWidth());
    for (int i = 0; i < stack->count(); ++i)
        if (auto* panel = qobject_cast<RightSidePanel*>(stack->widget(i))) panel->SetScrollAreaWidth(widest);
}

// A folded stack adds nothing: with panels of 300 and a tab bar of 36 the result is 336, or 36
// when folded. isVisible is also false while the dock is hidden, so the dock must be shown before
// it asks.
int TabbedRightSidePanels::GetPanelsWidth() const
{
    int widest = 0;
    if (stack->isVisible())
        for (int i = 0; i < stack->count(); ++i)
            if (auto* panel = qobject_cast<RightSidePanel*>(stack->widget(i)))
                widest = std::max(widest, panel->GetScrollAreaWidth());
    return widest + tabBar->width();
}

void TabbedRightSidePanels::SetMainDocView(MainDocView* view)
{
    for (int i = 0; i < stack->count(); ++i)
        if (auto* panel = qobject_cast<RightSidePanel*>(stack->widget(i))) panel->SetMainDocView(view);
}

void TabbedRightSidePanels::OnInteractionModeChanged(const InteractionMode& mode)
{
    for (int i = 0; i < stack->count(); ++i)
        if (auto* panel = qobject_cast<RightSidePanel*>(stack->widget(i))) panel->OnInteractionModeChanged(mode);
}

// Pressing the current tab flips the stack between shown and hidden; any other index selects its
// panel and shows it. CurrentTabSet is emitted in both cases, because folding changes the width
// the dock needs.
void TabbedRightSidePanels::SetCurrentStackIndex(int index)
{
    if (toggleOnReselect && index == stack->currentIndex()) {
        stack->setVisible(stack->isHidden());
    } else {
        stack->setCurrentIndex(index);
        stack->show();
    }
    SetPanelTabIcons<RightSidePanel>(tabBar, stack, index);
    emit CurrentTabSet(index);
}

// Brings a panel to the front and unfolds the stack if needed. A widget that is not in the stack
// is ignored.
void TabbedRightSidePanels::Activate(QWidget* panel)
{
    const int i = stack->indexOf(panel);
    if (i < 0) return;
    // The stack is switched before the slot runs, so the slot finds the index already current and
    // would hide a shown stack. With the flag cleared it takes the branch that shows it.
    toggleOnReselect = false;
    stack->setCurrentWidget(panel);
    {
        const QSignalBlocker block(tabBar);
        tabBar->setCurrentIndex(i);
    }
    emit SetCurrentTab(i);
    toggleOnReselect = true;
}

ConversionPanels::ConversionPanels(QWidget* parent) : TabbedRightSidePanels(parent)
{
    annotations = new PDFAnnotationsPanel(this);
    signatures = new PDFDigitalSignaturesPanel(this);
    features = new ProFeaturesDescriptionPanel(this);
    AddPanel(annotations);
    AddPanel(signatures);
    AddPanel(features);
    // Comes last because it compares the widths of all the panels added above.
    EqualizeWidths();
}

void ConversionPanels::ActivateDigitalSignaturesPanel() { Activate(signatures); }

void ConversionPanels::ActivateAnnotationsPanel() { Activate(annotations); }

void ConversionPanels::OnInteractionModeChanged(const InteractionMode& mode)
{
    // Kinds 1 to 3 show the panels. Shown and Hidden are emitted on a change of visibility, not on
    // each mode change. As isVisible is false while the outer dock is hidden, the first such mode
    // emits Shown and brings up the dock.
    const bool wanted = mode.kind >= 1 && mode.kind <= 3;
    if (wanted && !isVisible()) {
        show();
        emit Shown();
    } else if (!wanted && isVisible()) {
        hide();
        emit Hidden();
    }
    TabbedRightSidePanels::OnInteractionModeChanged(mode);
    // Tools 2 to 11 of kind 3 bring the annotations tab forward, even from a folded stack. With
    // tool 1 or 12 the current tab stays.
    if (mode.kind == 3 && mode.annotationTool >= 2 && mode.annotationTool <= 11) ActivateAnnotationsPanel();
    // Kept for OnPDFReviewPanelsActionToggled, which has no mode of its own to look at.
    lastKind = mode.kind;
}

// Checking shows the panels only if the last mode was of kind 1 to 3. Unchecking, or checking in
// another mode, hides them if they are visible.
void ConversionPanels::OnPDFReviewPanelsActionToggled(bool checked)
{
    if (lastKind >= 1 && lastKind <= 3 && checked) {
        if (!isVisible()) {
            show();
            emit Shown();
        }
    } else if (isVisible()) {
        hide();
        emit Hidden();
    }
}

RightSidePanels::RightSidePanels(QWidget* mainWindow) : QDockWidget(mainWindow)
{
    setObjectName(QStringLiteral("RightSidePanels"));
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::RightDockWidgetArea);
    QWidget* oldTitle = titleBarWidget();
    setTitleBarWidget(new QWidget(this));
    if (oldTitle != nullptr) oldTitle->deleteLater();
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    panels = new ConversionPanels(content);
    column->addWidget(panels);
    setWidget(content);
    connect(panels, &TabbedRightSidePanels::Hidden, this, &RightSidePanels::OnPanelHidden);
    // Queued, so the dock is shown and measured after the mode change has run through, including a
    // tab activated by it.
    connect(panels, &TabbedRightSidePanels::Shown, this, &RightSidePanels::OnConversionPanelsShown, Qt::QueuedConnection);
    connect(panels, &TabbedRightSidePanels::CurrentTabSet, this, &RightSidePanels::OnCurrentTabSet);
    hide();
}

void RightSidePanels::SetMainDocView(MainDocView* view) { panels->SetMainDocView(view); }

void RightSidePanels::OnInteractionModeChanged(const InteractionMode& mode) { panels->OnInteractionModeChanged(mode); }

void RightSidePanels::OnConversionPanelsShown()
{
    // Has to come before the measuring: in a hidden dock the stack does not count as visible and
    // GetPanelsWidth would return the tab bar's width alone.
    show();
    setFixedWidth(panels->GetPanelsWidth());
}

void RightSidePanels::OnPanelHidden()
{
    if (!panels->isVisible()) hide();
}

// The index does not matter, as the panels share one width; what changes it is the stack being
// folded or shown. If a tab is activated while the dock is still hidden, this sets the tab bar's
// width, and the queued OnConversionPanelsShown then sets the full one.
void RightSidePanels::OnCurrentTabSet(int) { setFixedWidth(panels->GetPanelsWidth()); }

}  // namespace Corvane::Qira
