/*
 * Builds the bar from a fixed table, one widget per entry, and keeps the look of each widget in
 * step with its QAction. Icon and caption ignore the mouse, so the tool button around them
 * receives it, sets their hover and press flags, and on a release inside itself changes the
 * action. The action's own signals then bring the checked and enabled state back to the widgets,
 * whichever part of the program changed it. A reading thread started at the end of the bar's
 * constructor may deliver a notification, which becomes one more button, and each resize decides
 * anew whether the banner has room.
 */
#include "Qira/Widgets/MainToolBar.h"

#include <QAction>
#include <QFont>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Main/NetworkSettings.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/PageRenderingJob.h"
#include "Qira/Widgets/ToolBarAdvertisingBanner.h"
#include "Qira/Widgets/ToolbarNotification.h"

namespace Corvane::Qira {

namespace {

// The dot belongs to the pattern: "Open" gives ":/Images/MainToolBar/Open." and the suffix is
// appended straight after it.
QString MainToolBarImage(const char* name)
{
    return QStringLiteral(":/Images/MainToolBar/%1.").arg(QLatin1String(name)) + GetUIImageSuffix();
}

const QString& ToolButtonBackground()
{
    static const QString path = QStringLiteral(":/Images/MainToolBar/ToolButton.svg");
    return path;
}

// The action number is looked up in the ActionManager, selectable picks the SelectableToolButton
// class, and separatorAfter puts a Separator behind the button.
struct MainToolBarEntry {
    const char* caption;
    const char* image;
    int action;
    bool selectable;
    bool separatorAfter;
};

// Left to right. Captions are fixed texts, like the product's name.
const MainToolBarEntry kMainToolBarEntries[] = {
    {"Open", "Open", kActionOpen, false, false},
    {"Save", "Save", kActionSave, false, false},
    {"Save As", "SaveAs", kActionSaveAs, false, true},
    {"Undo", "Undo", kActionUndo, false, false},
    {"Redo", "Redo", kActionRedo, false, true},
    {"Hand", "Hand", kActionHandTool, true, false},
    {"Selection", "Selection", kActionSelectionTool, true, true},
    {"Copy", "Copy", kActionCopy, false, false},
    {"Snapshot", "Snapshot", kActionTakeSnapshot, true, true},
    {"Print", "Print", kActionPrint, false, false},
    {"Page\nSetup", "PageSetup", kActionPageSetup, false, true},
    {"Document\nInformation", "DocumentInfo", kActionDocumentInformation, false, true},
    {"Options", "Options", kActionOptions, false, true},
    {"Help", "Help", kActionHelpTopics, false, false},
    {"About", "About", kActionAbout, false, false},
};

}  // namespace

// --- the icon area -------------------------------------------------------------

MainToolBar::ToolButton::Button::Button(const QString& imagePath, QWidget* parent) : QPushButton(QString(), parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(UIScaled(32), UIScaled(32));
    // Without a path there is neither a picture nor a layout, so image stays null and sizeHint
    // falls back to that of QPushButton.
    if (!imagePath.isEmpty()) {
        auto* box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        image = new ImageLabel(imagePath, UIScaled(32), UIScaled(32), this);
        box->addWidget(image, 0, Qt::AlignCenter);
    }
    SetUITheme(CurrentUITheme());
}

MainToolBar::ToolButton::Button::~Button() = default;

// Only the paths are stored here; paintEvent picks one of them, hence the update.
void MainToolBar::ToolButton::Button::SetUITheme(UITheme theme)
{
    hoverImage = GetThemedImagePath(theme, UIImageStateHover, ToolButtonBackground());
    pressedImage = GetThemedImagePath(theme, UIImageStatePressed, ToolButtonBackground());
    update();
}

QSize MainToolBar::ToolButton::Button::sizeHint() const
{
    return layout() != nullptr ? layout()->sizeHint() : QPushButton::sizeHint();
}

// An ignored mouse event goes on to the parent, the tool button. QPushButton's own handling would
// take the press, so a mouse click never makes this button emit clicked. Enter and leave are not
// passed up this way: Qt sends the tool button its own when the pointer crosses its border, so
// moving from icon to caption keeps the hover.
void MainToolBar::ToolButton::Button::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void MainToolBar::ToolButton::Button::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }
void MainToolBar::ToolButton::Button::enterEvent(WidgetEnterEvent* event) { event->ignore(); }
void MainToolBar::ToolButton::Button::leaveEvent(QEvent* event) { event->ignore(); }

// QPushButton's painting is not called, so no native frame appears. Press beats hover and hover
// beats checked: a checked button under the pointer shows the hover image, and once pressed the
// pressed image. A disabled button gets no background even while its hover flag is set.
void MainToolBar::ToolButton::Button::paintEvent(QPaintEvent*)
{
    if (!isEnabled()) return;
    const QString* background = nullptr;
    if (hovered && !pressed) {
        background = &hoverImage;
    } else if (isChecked() || pressed) {
        background = &pressedImage;
    }
    if (background == nullptr) return;
    // The icon picture, a child, is drawn on top.
    QPainter painter(this);
    PaintImageFile(painter, QRectF(rect()), *background, true);
}

// --- the caption ---------------------------------------------------------------

MainToolBar::ToolButton::Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent) {}

// Chooses the text colour in the same order as the button chooses its background. The flag setters
// only store values, so this must run after each change of a flag or of the enabled state for the
// caption to follow.
void MainToolBar::ToolButton::Label::SetUITheme(UITheme theme)
{
    UIColorRole role = isEnabled() ? 15 : 16;
    if (isEnabled()) {
        if (hovered && !pressed) {
            role = 1;
        } else if (checked || pressed) {
            role = 0;
        }
    }
    const QColor colour = GetUIColor(theme, role);
    QPalette p = palette();
    // The role already reflects the enabled state, so all three groups get the same colour and
    // Qt's own disabled shade does not show.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setBrush(group, backgroundRole(), QBrush(Qt::transparent));
        p.setBrush(group, foregroundRole(), QBrush(colour));
    }
    setPalette(p);
}

void MainToolBar::ToolButton::Label::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void MainToolBar::ToolButton::Label::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }
void MainToolBar::ToolButton::Label::enterEvent(WidgetEnterEvent* event) { event->ignore(); }
void MainToolBar::ToolButton::Label::leaveEvent(QEvent* event) { event->ignore(); }

// --- the tool buttons ----------------------------------------------------------

MainToolBar::ToolButton::ToolButton(const QString& caption, QAction* action_, const QString& imagePath,
                                    QWidget* parent)
    : QWidget(parent), action(action_)
{
    setStyleSheet(QStringLiteral("QWidget{background-color: transparent;}"));
    setFocusPolicy(Qt::NoFocus);
    // A null action leaves button and label null, which is why the other methods test for them.
    if (action == nullptr) return;
    const UITheme theme = CurrentUITheme();
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    button = new Button(imagePath, this);
    label = new Label(QString(), this);
    label->setAutoFillBackground(true);
    label->setFocusPolicy(Qt::NoFocus);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 0, 0, 0);
    QFont font = label->font();
    font.setPixelSize(UIScaled(11));
    label->setFont(font);
    label->setText(caption);
    label->SetUITheme(theme);
    if (action->isCheckable()) {
        // The button's own flag starts as the action's, so that the first
        // click of a checked tool unchecks it.
        checked = action->isChecked();
        // This has to come before setChecked, which has no effect on a button that is not
        // checkable.
        button->setCheckable(true);
        button->setChecked(checked);
        label->SetCheckable(true);
        label->SetUITheme(theme);
        label->SetChecked(checked);
        label->SetUITheme(theme);
        connect(action, &QAction::toggled, this, &ToolButton::OnSetChecked);
    } else {
        // Serves a click made from code, such as QAbstractButton::click; mouse clicks reach the
        // action through Fire.
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
    }
    box->addWidget(button, 0, Qt::AlignHCenter | Qt::AlignTop);
    box->addStretch(1);
    // The half of the scaled length is scaled once more.
    box->addSpacing(UIScaled(UIScaled(10) / 2));
    box->addWidget(label, 0, Qt::AlignCenter);
    box->addStretch(1);
    setEnabled(action->isEnabled());
    connect(action, &QAction::changed, this, &ToolButton::OnActionChanged);
    // Its shortcut works while the main window is active.
    addAction(action);
    // The earlier colouring ran before setEnabled. A disabled action has disabled the label since
    // then, so its role changes from 15 to 16 only here.
    label->SetUITheme(theme);
    button->SetUITheme(theme);
}

// The button reads its flags when it paints, so an update is enough; the label keeps its colour in
// the palette and needs a new one.
void MainToolBar::ToolButton::SetHovered(bool hovered)
{
    if (button == nullptr) return;
    button->SetHovered(hovered);
    label->SetHovered(hovered);
    button->update();
    label->SetUITheme(CurrentUITheme());
}

void MainToolBar::ToolButton::enterEvent(WidgetEnterEvent*) { SetHovered(true); }
void MainToolBar::ToolButton::leaveEvent(QEvent*) { SetHovered(false); }

void MainToolBar::ToolButton::mousePressEvent(QMouseEvent*)
{
    if (button == nullptr) return;
    button->SetPressed(true);
    label->SetPressed(true);
    button->update();
    label->SetUITheme(CurrentUITheme());
}

// Clears the look wherever the release happens, so a press that slides off the button ends without
// firing. The result is also false when the action is gone, which lets Fire use the action without
// a test; call Fire only after true.
bool MainToolBar::ToolButton::EndPress(const QMouseEvent* event)
{
    if (button == nullptr) return false;
    button->SetPressed(false);
    label->SetPressed(false);
    button->update();
    label->SetUITheme(CurrentUITheme());
    return action != nullptr && rect().contains(event->pos());
}

void MainToolBar::ToolButton::Fire(bool check)
{
    // The state is set before the signal goes out, so that slots of triggered already see it. They
    // must ask the action for it, because the signal's argument is false in either case. For an
    // action that is not checkable, check has no effect.
    if (action->isCheckable()) {
        checked = check;
        action->setChecked(checked);
    }
    // The signal itself: QAction::trigger would toggle the action once more.
    emit action->triggered(false);
}

void MainToolBar::ToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A checked tool gives Fire(false): the action is unchecked and its toggled signal runs
    // OnSetChecked(false).
    if (EndPress(event)) Fire(!checked);
}

// Brings the action's state to the button and the caption. The blockers keep this slot from
// sending further toggled signals. When it runs through the action's toggled signal, the action
// already holds the value and the last step changes nothing.
void MainToolBar::ToolButton::OnSetChecked(bool value)
{
    checked = value;
    if (button != nullptr) {
        const QSignalBlocker blocker(button);
        button->setChecked(checked);
    }
    if (label != nullptr) {
        if (label->IsCheckable()) label->SetChecked(checked);
        label->SetUITheme(CurrentUITheme());
    }
    if (action != nullptr) {
        const QSignalBlocker blocker(action);
        action->setChecked(checked);
    }
}

// Runs on a change of any property of the action, but takes over only the enabled state; a new
// action text does not alter the caption.
void MainToolBar::ToolButton::OnActionChanged()
{
    if (action == nullptr || button == nullptr) return;
    // The icon picture follows through its own enabled state.
    setEnabled(action->isEnabled());
    const UITheme theme = CurrentUITheme();
    label->SetUITheme(theme);
    button->SetUITheme(theme);
}

MainToolBar::SelectableToolButton::SelectableToolButton(const QString& caption, QAction* action,
                                                        const QString& imagePath, QWidget* parent)
    : ToolButton(caption, action, imagePath, parent)
{
    if (action == nullptr) return;
    // The base class has already connected clicked to trigger if the action is not checkable. The
    // unique connection refuses the duplicate, so one click from code does not trigger the action
    // twice.
    connect(action, &QAction::toggled, GetButton(), &QAbstractButton::setChecked, Qt::UniqueConnection);
    connect(GetButton(), &QAbstractButton::clicked, action, &QAction::trigger, Qt::UniqueConnection);
}

void MainToolBar::SelectableToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    // For a tool already chosen, setChecked(true) changes nothing and toggled stays silent, but
    // triggered is still sent.
    if (EndPress(event)) Fire(true);
}

// --- the bar -------------------------------------------------------------------

MainToolBar::Separator::Separator(QWidget* parent)
    : ImageLabel(MainToolBarImage("Separator"), UIScaled(3), UIScaled(60), parent)
{
    setFixedSize(UIScaled(3), UIScaled(60));
    setAlignment(Qt::AlignCenter);
}

MainToolBar::MainToolBar(QWidget* parent) : QToolBar(parent)
{
    // The name under which the main window's saved state holds the bar.
    setObjectName(QStringLiteral("MainToolBar"));
    setMovable(false);
    // Right-clicking the bar offers no menu of tool bars.
    setContextMenuPolicy(Qt::PreventContextMenu);
    layout()->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QWidget(this);
    auto* buttons = new QWidget(this);
    buttons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    row = new QHBoxLayout;
    row->setContentsMargins(UIScaled(10), UIScaled(10), UIScaled(10), UIScaled(10));
    row->setSpacing(UIScaled(10));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(UIScaled(10));
    ActionManager* manager = ActionManager::GetInstance();
    for (const MainToolBarEntry& entry : kMainToolBarEntries) {
        const QString caption = QString::fromLatin1(entry.caption);
        QAction* action = manager->GetAction(entry.action);
        const QString image = MainToolBarImage(entry.image);
        ToolButton* button = entry.selectable ? new SelectableToolButton(caption, action, image, buttons)
                                              : new ToolButton(caption, action, image, buttons);
        buttonRow->addWidget(button, 0, Qt::AlignCenter);
        if (entry.action == kActionOpen) openButton = button;
        if (entry.action == kActionSave) saveButton = button;
        // The cast holds only because the Snapshot entry is marked selectable in the table;
        // clearing that flag would make it invalid.
        if (entry.action == kActionTakeSnapshot) snapshotButton = static_cast<SelectableToolButton*>(button);
        if (entry.separatorAfter) buttonRow->addWidget(new Separator(this), 0, Qt::AlignCenter);
    }
    // Also makes this widget the parent of the separators, which were created under the bar.
    buttons->setLayout(buttonRow);
    row->addWidget(buttons);
    buttonBox = buttons;
    row->addStretch(1);
    banner = new ToolBarAdvertisingBanner(this);
    banner->SetActive(bannerActive);
    row->addWidget(banner);
    outer->setLayout(row);
    // A screen narrower than the row cuts it at the right instead of pushing
    // the window past the screen's edge.
    outer->setMinimumSize(1, outer->minimumSizeHint().height());
    addWidget(outer);
    pnReadingThread = new PNReadingThread(this);
    // Connected before Start, so that no arrival can be missed.
    connect(pnReadingThread, &PNReadingThread::PNArrived, this, &MainToolBar::OnPNArrived);
    pnReadingThread->Start();
}

void MainToolBar::SetAdvertisingBannerActive(bool active)
{
    bannerActive = active;
    if (banner != nullptr) banner->SetActive(active);
}

void MainToolBar::resizeEvent(QResizeEvent* event)
{
    QToolBar::resizeEvent(event);
    UpdateBannerRoom();
}

// Adds up the width the whole row needs. With margins of 10, a spacing of 10, buttons 1000 wide
// and a banner 300 wide, it is 10 + 1000 + 10 + 300 + 10 = 1330, and a bar of exactly 1330 still
// has room. A visible notification button of 150 adds 160, its spacing included.
void MainToolBar::UpdateBannerRoom()
{
    if (banner == nullptr || buttonBox == nullptr) return;
    int others = 0;
    if (pnButton != nullptr && !pnButton->isHidden()) others = pnButton->sizeHint().width() + row->spacing();
    const QMargins m = row->contentsMargins();
    const int needed =
        m.left() + buttonBox->sizeHint().width() + row->spacing() + others + banner->width() + m.right();
    banner->SetRoom(width() >= needed);
}

void MainToolBar::OnPNArrived(const QString& body)
{
    // The first accepted notification stays and later ones are dropped. A rejected one leaves the
    // pointer null, so another may still be accepted.
    if (pnButton != nullptr) return;
    ToolbarNotification notification;
    if (!ToolbarNotification::Parse(body, MainUIOptions::GetInstance()->GetPNIDToIgnore(),
                                    NetworkSettings::Get().makerSiteHost, notification))
        return;
    pnButton = new PNButton(notification, this);
    // The row holds the buttons at 0, the stretch at 1 and the banner at 2, so the new button
    // takes 2 and the banner moves to 3.
    const int at = banner != nullptr ? row->indexOf(banner) : row->count();
    row->insertWidget(at, pnButton);
    UpdateBannerRoom();
}

void MainToolBar::UpdateInteractionMode(const InteractionMode& mode)
{
    if (snapshotButton == nullptr || snapshotButton->GetButton() == nullptr) return;
    // Drawn pressed while the view takes a snapshot, though its action is not
    // checkable; the next press or release on it sets the flag anew.
    const bool snapshot = mode.kind == 1 && mode.selectionTool == 1;
    snapshotButton->GetButton()->SetPressed(snapshot);
    snapshotButton->GetLabel()->SetPressed(snapshot);
    snapshotButton->GetButton()->update();
    snapshotButton->GetLabel()->SetUITheme(CurrentUITheme());
}

// Replaces QToolBar's painting entirely: a filled background with a line along the top and the
// bottom edge.
void MainToolBar::paintEvent(QPaintEvent*)
{
    const UITheme theme = CurrentUITheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), GetUIColor(theme, 18));
    painter.setPen(QPen(GetUIColor(theme, 19), UIScaled(1)));
    // QRect's bottom is the last row inside it: for a height of 80 the lower line lies at y = 79,
    // still within the bar.
    const QRect r = rect();
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topLeft(), r.topRight());
}

}  // namespace Corvane::Qira
