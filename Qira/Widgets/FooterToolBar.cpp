/*
 * Builds the document footer and ties its controls to one view at a time. SetMainDocView drops the
 * connections to the former view, wires buttons, shortcuts, page field, zoom box and search to the
 * new one, then fills in its present page, page count, zoom and view mode. The zoom box works in
 * both directions: a picked or typed entry becomes a scale or a fit command, and the view's zoom
 * changes are written back with the box's signals blocked so that they do not return as commands.
 * UpdateInteractionMode switches the document controls on and off together.
 */
#include "Qira/Widgets/FooterToolBar.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegExpValidator>
#include <QWheelEvent>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/SearchBox.h"

namespace Corvane::Qira {

namespace {

// The suffix is asked for at each call, so a path built earlier does not follow a later change of
// suffix; the image has to be set again.
QString FooterImage(const QString& name)
{
    return QStringLiteral(":/Images/FooterToolBar/%1.").arg(name) + GetUIImageSuffix();
}

// The decimal text cut to two digits after the point.
QString CutTwoDecimals(QString text)
{
    // Digits are cut, not rounded: "66.6667" has its point at 2 and keeps 5 characters, "66.66".
    // "12.5" and "100" are short enough to stay as they are.
    const int point = static_cast<int>(text.indexOf(QLatin1Char('.')));
    if (point >= 0 && text.size() > point + 3) text.truncate(point + 3);
    return text;
}

struct ButtonRow {
    const char* image;
    const char* toolTip;
};

// Indexed by ButtonId, so the rows must stand in the order of that enumeration. The tool tips are
// only marked for translation here; the footer's constructor translates them.
const ButtonRow kButtons[FooterToolBar::ButtonCount] = {
    {"First", QT_TRANSLATE_NOOP("FooterToolBar", "First Page")},
    {"Previous", QT_TRANSLATE_NOOP("FooterToolBar", "Previous Page")},
    {"Next", QT_TRANSLATE_NOOP("FooterToolBar", "Next Page")},
    {"Last", QT_TRANSLATE_NOOP("FooterToolBar", "Last Page")},
    {"RotateCW", QT_TRANSLATE_NOOP("FooterToolBar", "Rotate View Clockwise")},
    {"RotateCCW", QT_TRANSLATE_NOOP("FooterToolBar", "Rotate View Counterclockwise")},
    {"ZoomIn", QT_TRANSLATE_NOOP("FooterToolBar", "Zoom In")},
    {"ZoomOut", QT_TRANSLATE_NOOP("FooterToolBar", "Zoom Out")},
    {"SinglePage", QT_TRANSLATE_NOOP("FooterToolBar", "Single Page View")},
    {"SinglePageContinuous", QT_TRANSLATE_NOOP("FooterToolBar", "Single Page Continuous View")},
    {"TwoPage", QT_TRANSLATE_NOOP("FooterToolBar", "Two Page View")},
    {"TwoPageContinuous", QT_TRANSLATE_NOOP("FooterToolBar", "Two Page Continuous View")},
};

}  // namespace

// --- the small parts -----------------------------------------------------------

FooterToolBar::Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

void FooterToolBar::Label::SetUITheme(UITheme theme)
{
    // The first placeholder takes the pseudo-state: empty for the normal rule, ":disabled" for the
    // second, which differs only in its text colour.
    const QString rule = QStringLiteral("QLabel%1{border: none;font-size: %2;color: %3;background: transparent;}");
    setStyleSheet(rule.arg(QString(), ScaledPx(11), RoleToStyleSheet(theme, 15)) +
                  rule.arg(QStringLiteral(":disabled"), ScaledPx(11), RoleToStyleSheet(theme, 16)));
}

FooterToolBar::PageNoLineEdit::PageNoLineEdit(QWidget* parent, QObject* validatorOwner) : QLineEdit(parent)
{
    connect(this, &QLineEdit::returnPressed, this, &PageNoLineEdit::OnReturnPressed);
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    // setValidator does not take ownership, so the validator lives as long as the owner passed in.
    // The pattern also matches an empty field, so Return can arrive with no digits at all.
    setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]*"), Qt::CaseSensitive, QRegExp::RegExp),
                                      validatorOwner));
    setAlignment(Qt::AlignRight);
    setFocusPolicy(Qt::ClickFocus);
    setFixedSize(UIScaled(50), UIScaled(20));
    setToolTip(QStringLiteral("Current Page"));
    SetUITheme(CurrentUITheme());
}

void FooterToolBar::PageNoLineEdit::SetUITheme(UITheme theme)
{
    // The second placeholder serves as both border width and corner radius, one scaled pixel each.
    const QString rule =
        QStringLiteral("QLineEdit%1{border: %2 solid %3;border-radius: %2;font-size: %4;color: %5;background: %6;}");
    setStyleSheet(rule.arg(QString(), ScaledPx(1), RoleToStyleSheet(theme, 26), ScaledPx(11),
                           RoleToStyleSheet(theme, 13), RoleToStyleSheet(theme, 10)) +
                  rule.arg(QStringLiteral(":disabled"), ScaledPx(1), RoleToStyleSheet(theme, 26), ScaledPx(11),
                           RoleToStyleSheet(theme, 14), RoleToStyleSheet(theme, 25)));
}

void FooterToolBar::PageNoLineEdit::OnReturnPressed()
{
    bool ok = false;
    // Parsed in 64 bits so that a number just past the 32-bit range is seen as too large and not
    // wrapped into a valid page. "12" gives 12 and "4294967295" still passes; "4294967296", an
    // empty field and a number past 64 bits all give 0.
    const qulonglong n = text().toULongLong(&ok, 10);
    // A number past 32 bits is no page: 0, which the view ignores.
    emit PageNoChanged(ok && n <= 0xFFFFFFFFull ? static_cast<quint32>(n) : 0);
}

FooterToolBar::Separator::Separator(QWidget* parent)
    : ImageLabel(FooterImage(QStringLiteral("Separator")), UIScaled(9), UIScaled(24), parent)
{
    setFixedSize(UIScaled(9), UIScaled(24));
    setAlignment(Qt::AlignCenter);
}

FooterToolBar::ThemeButton::ThemeButton(QWidget* parent)
    : ImageCaptionButton(FooterImage(QStringLiteral("Theme")), UIScaled(24), UIScaled(24), parent)
{
    setFixedSize(UIScaled(24), UIScaled(24));
}

// The theme argument is not used: the picture follows whatever image suffix is in force at the
// time of the call.
void FooterToolBar::ThemeButton::SetUITheme(UITheme) { SetImage(FooterImage(QStringLiteral("Theme"))); }

// --- the zoom box --------------------------------------------------------------

FooterToolBar::ZoomComboBox::ZoomComboBox(QWidget* parent)
    : ComboBox(parent), actualSize(tr("Actual Size")), fitPage(tr("Fit Page")), fitWidth(tr("Fit Width"))
{
    // Making the box editable creates the line edit, so this must come before the calls on
    // lineEdit() below.
    setEditable(true);
    setCompleter(nullptr);
    // A typed factor is applied but never added to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setFixedHeight(UIScaled(22));
    // Accepts a number with an optional point and percent sign, or one of the three translated
    // names. The names are escaped so that a translation containing a bracket or a point is
    // matched literally. Each part of the number is optional, so an empty text passes too and is
    // dealt with in OnReturnPressed.
    const QString pattern = QStringLiteral("([0-9]*)?(\\.)?([0-9]*)?%?|") + QRegExp::escape(fitWidth) +
                            QLatin1Char('|') + QRegExp::escape(fitPage) + QLatin1Char('|') +
                            QRegExp::escape(actualSize);
    lineEdit()->setValidator(new QRegExpValidator(QRegExp(pattern, Qt::CaseInsensitive, QRegExp::RegExp), this));
    // Two signals are needed for a pick from the list: currentIndexChanged stays silent when the
    // entry picked is already current, while activated is emitted for that pick as well.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ZoomComboBox::OnCurrentIndexChanged);
    connect(lineEdit(), &QLineEdit::returnPressed, this, &ZoomComboBox::OnReturnPressed);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &ZoomComboBox::OnActivated);
    // Return in the line edit activates the typed entry too: that one goes by
    // the typing's own rules.
    lineEdit()->installEventFilter(this);
    SetUITheme(CurrentUITheme());
}

void FooterToolBar::ZoomComboBox::SetUITheme(UITheme theme)
{
    // Its own look: no fixed height (the footer sizes it) and a disabled
    // background of the footer's field colour.
    const QString border = RoleToStyleSheet(theme, 12);
    const QString rule =
        QStringLiteral("QComboBox%1{border: %2 solid %3;border-radius: %2;font-size: %4;color: %5;background: %6;}");
    QString s = rule.arg(QString(), ScaledPx(1), border, ScaledPx(11), RoleToStyleSheet(theme, 13),
                         RoleToStyleSheet(theme, 10));
    s += rule.arg(QStringLiteral(":disabled"), ScaledPx(1), border, ScaledPx(11), RoleToStyleSheet(theme, 14),
                  RoleToStyleSheet(theme, 25));
    // The text colour is used for the selected row as well, so selecting a row does not recolour
    // its text.
    s += QStringLiteral("QComboBox QAbstractItemView{border: %1 solid %2;color: %3;selection-color: %3;outline: 0px;}")
             .arg(ScaledPx(1), border, RoleToStyleSheet(theme, 13));
    const auto image = [](const char* name) {
        return QStringLiteral("url(:/Images/OptionsDialog/%1.%2)").arg(QLatin1String(name), GetUIImageSuffix());
    };
    s += QStringLiteral("QComboBox::drop-down{subcontrol-origin: margin;subcontrol-position: center right;"
                        "margin: %1;height: %2;width: %3;image: %4;}")
             .arg(MarginsToStyleSheet(UIScaled(1), UIScaled(1), UIScaled(1), 0), ScaledPx(20), ScaledPx(16),
                  image("drop-down-btn-normal"));
    // These selectors are equally specific, so where two states hold at once the later rule wins:
    // an open list with the mouse over its button shows the hover picture, and disabled beats
    // both.
    s += QStringLiteral("QComboBox::drop-down:on{image: %1;}").arg(image("drop-down-btn-down"));
    s += QStringLiteral("QComboBox::drop-down:hover{image: %1;}").arg(image("drop-down-btn-hover"));
    s += QStringLiteral("QComboBox::drop-down:disabled{image: %1;}").arg(image("drop-down-btn-disabled"));
    setStyleSheet(s);
    update();
}

// The old view's connections go first, then its entries; the new entries are added before the
// view's zoom is shown, because showing it means looking the scale up among them.
void FooterToolBar::ZoomComboBox::SetMainDocView(MainDocView* value)
{
    if (view != nullptr) {
        disconnect(view, &MainDocView::ZoomChanged, this, &ZoomComboBox::OnMainDocViewZoomChanged);
        disconnect(this, &ZoomComboBox::ZoomToScale, view, &MainDocView::OnZoomToScale);
    }
    {
        const bool blocked = blockSignals(true);
        clear();
        blockSignals(blocked);
    }
    view = value;
    if (view == nullptr) return;
    connect(view, &MainDocView::ZoomChanged, this, &ZoomComboBox::OnMainDocViewZoomChanged);
    connect(this, &ZoomComboBox::ZoomToScale, view, &MainDocView::OnZoomToScale);
    // Adding rows and setting the index both change the current entry. Unblocked, that would send
    // a zoom command to the view, which is already connected.
    const bool blocked = blockSignals(true);
    const QVector<double> steps = view->GetZoomSteps();
    // Listed in the reverse of the view's order. The label is rounded to six significant digits,
    // but the exact factor is kept as the item's data: a step of 1.25 reads "125%" and carries
    // 1.25.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        addItem(QStringLiteral("%1").arg(*it * 100, 0, 'g', 6) + QLatin1Char('%'), *it);
    addItem(actualSize);
    addItem(fitPage);
    addItem(fitWidth);
    setCurrentIndex(FindScale(1.0));
    blockSignals(blocked);
    // Replaces the provisional 100% choice with the view's actual zoom.
    OnMainDocViewZoomChanged(view->GetZoom());
}

// Compares the stored factors exactly, without a tolerance. Typing 125 gives 125 / 100 = 1.25 and
// finds a step of 1.25, whereas 33.33 gives 0.3333 and does not find a step of one third. The
// three named entries carry no data and are passed over. Returns -1 when nothing matches.
int FooterToolBar::ZoomComboBox::FindScale(double scale) const
{
    for (int i = 0; i < count(); ++i) {
        const QVariant d = itemData(i);
        if (d.isValid() && d.toDouble() == scale) return i;
    }
    return -1;
}

// Modes 0, 1 and 2 select the named entries, and mode 3 carries a free scale. A scale that equals
// a step selects that step; any other is shown as text, so 0.666667 reads "66.66%". Another mode
// leaves the box as it is.
void FooterToolBar::ZoomComboBox::OnMainDocViewZoomChanged(const Zoom& zoom)
{
    const bool blocked = blockSignals(true);
    if (zoom.mode >= 0 && zoom.mode <= 2) {
        const QString& text = zoom.mode == 0 ? actualSize : zoom.mode == 1 ? fitPage : fitWidth;
        setCurrentIndex(findText(text, Qt::MatchFixedString));
    } else if (zoom.mode == 3) {
        const int i = FindScale(zoom.scale);
        if (i >= 0) {
            setCurrentIndex(i);
        } else {
            // Only the text changes here: the current index stays on the entry chosen before.
            // Index and view can therefore disagree, which is what ViewShowsEntry is there to
            // detect.
            setEditText(CutTwoDecimals(QStringLiteral("%1").arg(zoom.scale * 100, 0, 'g', 6)) + QLatin1Char('%'));
        }
    }
    blockSignals(blocked);
}

// Goes through the shared action when the manager serves this same view, so that whatever else
// listens to the action is told too. Without such an action, or when the manager is on another
// view, the slot is called directly on this box's view.
void FooterToolBar::ZoomComboBox::Trigger(int id, void (MainDocView::*direct)())
{
    if (view == nullptr) return;
    ActionManager* manager = ActionManager::GetInstance();
    if (Action* action = manager->GetAction(id); action != nullptr && manager->GetView() == view) {
        action->trigger();
        return;
    }
    (view.data()->*direct)();
}

// The numbers are those of Zoom's modes 0 to 2; any other value does nothing.
void FooterToolBar::ZoomComboBox::Fit(int mode)
{
    if (mode == 0) Trigger(kActionActualSize, &MainDocView::OnActualSizeActionTriggered);
    if (mode == 1) Trigger(kActionFitPage, &MainDocView::OnFitPageActionTriggered);
    if (mode == 2) Trigger(kActionFitWidth, &MainDocView::OnFitPageWidthActionTriggered);
}

// In an editable box currentText() is the line edit's text, not the entry's. The text must
// therefore already show the current entry when this runs, or a typed factor would hide a named
// entry. Names are tested first because they have no data; a step such as "125%" falls through to
// its data and emits 1.25.
void FooterToolBar::ZoomComboBox::OnCurrentIndexChanged()
{
    const QString text = currentText();
    if (text == actualSize) return Fit(0);
    if (text == fitPage) return Fit(1);
    if (text == fitWidth) return Fit(2);
    const QVariant d = currentData();
    if (d.isValid()) emit ZoomToScale(d.toDouble());
}

// Tells whether applying the entry would be pointless. True is also the answer when there is
// nothing to apply: no view, an index out of range, or an entry that is neither a name nor a step.
bool FooterToolBar::ZoomComboBox::ViewShowsEntry(int index) const
{
    if (view == nullptr || index < 0 || index >= count()) return true;
    const Zoom zoom = view->GetZoom();
    const QString text = itemText(index);
    if (text == actualSize) return zoom.mode == 0;
    if (text == fitPage) return zoom.mode == 1;
    if (text == fitWidth) return zoom.mode == 2;
    const QVariant d = itemData(index);
    return !d.isValid() || (zoom.mode == 3 && zoom.scale == d.toDouble());
}

// Covers picking the entry that is already current. After choosing 100% and typing 130, the index
// is still on 100%, so picking 100% again changes no index and only this slot can send 1.0. If the
// view already shows the entry, as when the index change has just applied it, nothing is sent
// twice.
void FooterToolBar::ZoomComboBox::OnActivated(int index)
{
    if (returnTyped || index != currentIndex() || ViewShowsEntry(index)) return;
    {
        // The box shows the entry again, not the factor typed before.
        const QSignalBlocker block(this);
        setEditText(itemText(index));
    }
    OnCurrentIndexChanged();
}

// The flag is raised before the line edit sees the key, since activated may be emitted while the
// key is being handled; OnReturnPressed lowers it again. The key itself is passed on as usual.
bool FooterToolBar::ZoomComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) returnTyped = true;
    }
    return ComboBox::eventFilter(watched, event);
}

// Numbers are tried first, then the names. "125%" loses its sign and gives 1.25, which selects a
// step of that factor if the list has one. "66.6789" matches no step of 0.6666, so the box shows
// "66.66%" and 0.6666 is sent.
void FooterToolBar::ZoomComboBox::OnReturnPressed()
{
    returnTyped = false;
    const QString typed = currentText();
    QString copy = typed;
    copy.replace(QLatin1Char(','), QLatin1Char('.'));
    if (copy.endsWith(QLatin1Char('%'))) copy.chop(1);
    bool ok = false;
    // Only the success flag matters here. The factor is read from the cut text below, so that the
    // zoom applied is the one the box displays.
    copy.toDouble(&ok);
    if (ok) {
        const QString cut = CutTwoDecimals(copy);
        const double scale = cut.toDouble() / 100;
        const int i = FindScale(scale);
        if (i >= 0) {
            ChooseEntry(i);
        } else {
            const bool blocked = blockSignals(true);
            setEditText(cut + QLatin1Char('%'));
            blockSignals(blocked);
            emit ZoomToScale(scale);
        }
        return;
    }
    // Actual Size is the fallback: an empty text or a lone percent sign ends up here as well as
    // the name itself.
    QString name = actualSize;
    if (typed.compare(fitPage, Qt::CaseInsensitive) == 0) {
        name = fitPage;
    } else if (typed.compare(fitWidth, Qt::CaseInsensitive) == 0) {
        name = fitWidth;
    }
    ChooseEntry(findText(name, Qt::MatchFixedString));
}

void FooterToolBar::ZoomComboBox::ChooseEntry(int index)
{
    // The entry may be current already while a typed factor has moved the
    // view away from it since: then it applies again. Either way the box
    // shows the entry's text.
    const bool again = index == currentIndex() && !ViewShowsEntry(index);
    // The test above has to come first, because afterwards the index always equals the current
    // one. setCurrentIndex emits only on a change, so the repeated case needs the explicit call
    // below.
    setCurrentIndex(index);
    if (again) OnCurrentIndexChanged();
}

// Zooms the view instead of stepping through the list. Each event makes one request whatever the
// size of its delta, and a purely sideways movement makes none. The event is accepted in either
// case so that no parent scrolls with it.
void FooterToolBar::ZoomComboBox::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (dy > 0) Trigger(kActionZoomIn, &MainDocView::OnRequestZoomIn);
    if (dy < 0) Trigger(kActionZoomOut, &MainDocView::OnRequestZoomOut);
    event->accept();
}

void FooterToolBar::ZoomComboBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Swallowed, because the base class would move the selection with these keys and each move
    // would zoom the view.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: event->accept(); return;
    default: ComboBox::keyPressEvent(event);
    }
}

// --- the footer ----------------------------------------------------------------

FooterToolBar::FooterToolBar(QWidget* owner_, QWidget* parent) : QStatusBar(parent), owner(owner_)
{
    setSizeGripEnabled(false);
    setFixedHeight(UIScaled(34));
    if (layout() != nullptr) layout()->setContentsMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    auto* row = new QWidget(this);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(UIScaled(5), 0, UIScaled(5), 0);
    box->setSpacing(0);
    // Both lists are sized before any button is made, because addButton stores by id. A button
    // without a shortcut leaves a null action in its place.
    buttons.resize(ButtonCount);
    actions.resize(ButtonCount);
    auto addButton = [&](ButtonId id, const QKeySequence& shortcut = {}) {
        auto* b = new ImageCaptionButton(FooterImage(QLatin1String(kButtons[id].image)), UIScaled(24), UIScaled(24), row);
        b->setFixedSize(UIScaled(24), UIScaled(24));
        // A click leaves the keyboard focus where it was, so the document keeps receiving keys.
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(tr(kButtons[id].toolTip));
        box->addWidget(b);
        buttons[id] = b;
        if (!shortcut.isEmpty() && owner != nullptr) {
            auto* a = new QAction(owner);
            a->setShortcut(shortcut);
            // Adding the action to the owner makes the shortcut work throughout the owner's
            // window, not just while the footer has the focus.
            owner->addAction(a);
            actions[id] = a;
        }
    };
    auto addSeparator = [&] {
        box->addSpacing(UIScaled(10));
        box->addWidget(new Separator(row));
        box->addSpacing(UIScaled(10));
    };
    // Ctrl+Shift+PgUp/PgDown belong to the application's First and Last Page
    // actions: a second action with the same keys would make both ambiguous.
    addButton(First);
    addButton(Previous, QKeySequence(static_cast<int>(Qt::CTRL) | static_cast<int>(Qt::Key_Left)));
    box->addSpacing(UIScaled(5));
    // The footer itself is passed as the owner of the field's validator.
    pageNo = new PageNoLineEdit(row, this);
    box->addWidget(pageNo);
    box->addSpacing(UIScaled(6));
    slash = new Label(QStringLiteral("/"), row);
    slash->setFocusPolicy(Qt::NoFocus);
    box->addWidget(slash);
    box->addSpacing(UIScaled(6));
    pageCount = new PageCountLabel(row);
    pageCount->setFocusPolicy(Qt::NoFocus);
    // A fixed width keeps the controls to the right from shifting when the count gains a digit.
    pageCount->setFixedWidth(UIScaled(37));
    pageCount->setToolTip(QStringLiteral("Number of Pages"));
    box->addWidget(pageCount);
    addButton(Next, QKeySequence(static_cast<int>(Qt::CTRL) | static_cast<int>(Qt::Key_Right)));
    addButton(Last);
    addSeparator();
    addButton(RotateCW);
    addButton(RotateCCW);
    addSeparator();
    addButton(ZoomIn, QKeySequence(static_cast<int>(Qt::CTRL) | static_cast<int>(Qt::Key_Plus)));
    addButton(ZoomOut, QKeySequence(static_cast<int>(Qt::CTRL) | static_cast<int>(Qt::Key_Minus)));
    box->addSpacing(UIScaled(10));
    zoomBox = new ZoomComboBox(row);
    zoomBox->setFocusPolicy(Qt::ClickFocus);
    zoomBox->setFixedSize(UIScaled(100), UIScaled(20));
    zoomBox->setToolTip(QStringLiteral("Current Zoom"));
    box->addWidget(zoomBox);
    addSeparator();
    // The group unchecks the previous mode when another is checked, so the four buttons act as one
    // choice.
    viewModes = new QButtonGroup(this);
    viewModes->setExclusive(true);
    for (ButtonId id : {SinglePage, SinglePageContinuous, TwoPage, TwoPageContinuous}) {
        if (id == TwoPage) box->addSpacing(UIScaled(5));
        if (id == TwoPageContinuous) box->addSpacing(UIScaled(10));
        addButton(id);
        buttons[id]->setCheckable(true);
        viewModes->addButton(buttons[id]);
    }
    addSeparator();
    // Text search: its holder may shrink below the box (which is then cut
    // off), so that the box never widens a narrow window.
    auto* searchHolder = new QWidget(row);
    auto* searchLayout = new QHBoxLayout(searchHolder);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchBox = new SearchTextWidget(searchHolder);
    // Stays off until SetMainDocView supplies a view to search.
    searchBox->setEnabled(false);
    searchLayout->addWidget(searchBox);
    // The width is 1 and not 0 because Qt's layouts treat a minimum of 0 as unset and would fall
    // back to the search box's own minimum.
    searchHolder->setMinimumSize(1, searchBox->sizeHint().height());
    box->addWidget(searchHolder);
    box->addStretch(0);
    addWidget(row, 0);
    addPermanentWidget(new Separator(this), 0);
    themeButton = new ThemeButton(this);
    themeButton->setFocusPolicy(Qt::NoFocus);
    themeButton->setToolTip(tr("Theme"));
    // The click is only passed on; the footer changes no theme itself.
    connect(themeButton, &QPushButton::clicked, this, &FooterToolBar::Theme);
    addPermanentWidget(themeButton, 1);
    auto* end = new QWidget(this);
    end->setFixedWidth(UIScaled(5));
    addPermanentWidget(end, 0);
    SetUITheme(CurrentUITheme());
}

ImageCaptionButton* FooterToolBar::GetThemeButton() const { return themeButton; }
// Null for a button that has no shortcut, for all of them when the footer was built without an
// owner, and for an id outside the list.
QAction* FooterToolBar::GetAction(ButtonId id) const { return actions.value(id); }

// The colours are looked up afresh in paintEvent, so a repaint is enough. The call is not passed
// on to the child controls.
void FooterToolBar::SetUITheme(UITheme) { update(); }

void FooterToolBar::paintEvent(QPaintEvent*)
{
    const UITheme theme = CurrentUITheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), GetUIColor(theme, 25));
    p.setPen(QPen(GetUIColor(theme, 26), 1));
    // At y = 0.5 the line's centre falls in the middle of the top pixel row. At 0 the antialiasing
    // would spread it over the row's edge and blur it.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

void FooterToolBar::SetMainDocView(MainDocView* value)
{
    // Each connection made below is recorded, so that after a switch of views a click cannot drive
    // the old view as well as the new one.
    for (const auto& c : viewConnections) disconnect(c);
    viewConnections.clear();
    view = value;
    if (view != nullptr) {
        auto both = [&](ButtonId id, void (MainDocView::*slot)()) {
            viewConnections << connect(buttons[id], &QPushButton::clicked, view, slot);
            // The shortcut has its own connection because its action is not linked to the button.
            if (actions[id] != nullptr) viewConnections << connect(actions[id], &QAction::triggered, view, slot);
        };
        both(First, &MainDocView::GoToFirstPage);
        both(Previous, &MainDocView::GoToPreviousPage);
        both(Next, &MainDocView::GoToNextPage);
        both(Last, &MainDocView::GoToLastPage);
        both(ZoomIn, &MainDocView::OnRequestZoomIn);
        both(ZoomOut, &MainDocView::OnRequestZoomOut);
        both(RotateCW, &MainDocView::RotateCW);
        both(RotateCCW, &MainDocView::RotateCCW);
        both(SinglePage, &MainDocView::OnActionViewViewModeSinglePageTriggered);
        both(SinglePageContinuous, &MainDocView::OnActionViewViewModeSinglePageContinuousTriggered);
        both(TwoPage, &MainDocView::OnActionViewViewModeTwoPageTriggered);
        both(TwoPageContinuous, &MainDocView::OnActionViewViewModeTwoPageContinuousTriggered);
        // The menu's Previous and Next Page commands go the footer's way.
        ActionManager* manager = ActionManager::GetInstance();
        if (Action* previous = manager->GetAction(kActionPreviousPage))
            viewConnections << connect(previous, &QAction::triggered, view, &MainDocView::GoToPreviousPage);
        if (Action* next = manager->GetAction(kActionNextPage))
            viewConnections << connect(next, &QAction::triggered, view, &MainDocView::GoToNextPage);
        // The plain pointer in the lambda cannot outlive its target: the view is also the
        // connection's context object, so Qt drops the connection when the view is destroyed.
        MainDocView* target = view;
        viewConnections << connect(pageNo, &PageNoLineEdit::PageNoChanged, view,
                                   [target](quint32 n) { target->GoToPage(n); });
        viewConnections << connect(view, &MainDocView::CurrentPageNoChanged, pageNo, &PageNoLineEdit::SetPageNo);
        viewConnections << connect(view, &MainDocView::PageCountChanged, pageCount, &PageCountLabel::OnPageCountChanged);
        // The signals report later changes only, so the present page and count are copied once
        // here.
        pageNo->SetPageNo(view->GetCurrentPageNo());
        pageCount->setNum(static_cast<int>(view->GetPageCount()));
    } else {
        pageNo->clear();
        pageCount->clear();
    }
    // Passed on even when null, which empties the zoom list.
    zoomBox->SetMainDocView(view);
    if (view != nullptr) UpdateViewModeButtons();
    // Text search.
    searchBox->SetMainDocView(view);
    searchBox->setEnabled(view != nullptr);
}

void FooterToolBar::UpdateViewModeButtons()
{
    if (view == nullptr) return;
    const int mode = view->GetViewMode();
    // Modes 0, 2 and 3 have their own buttons; 1 and any other value show Single Page Continuous.
    ImageCaptionButton* b = buttons[mode == 0 ? SinglePage : mode == 2 ? TwoPage : mode == 3 ? TwoPageContinuous
                                                                                            : SinglePageContinuous];
    // Reflects the view's state without announcing it. The exclusive group still unchecks the
    // former button, since it is not told by a signal. The view is wired to clicked, which
    // setChecked does not emit.
    const bool blocked = b->blockSignals(true);
    b->setChecked(true);
    b->blockSignals(blocked);
}

void FooterToolBar::UpdateInteractionMode(const InteractionMode& mode)
{
    // Kind 0 turns the controls off and also puts the mode buttons back to Single Page Continuous;
    // a busy view of another kind turns them off but keeps its mode button. The theme button is
    // not in the list and stays usable.
    const bool enabled = mode.kind != 0 && !mode.busy;
    if (mode.kind == 0) buttons[SinglePageContinuous]->setChecked(true);
    for (ImageCaptionButton* b : buttons) b->setEnabled(enabled);
    pageNo->setEnabled(enabled);
    slash->setEnabled(enabled);
    pageCount->setEnabled(enabled);
    zoomBox->setEnabled(enabled);
    // No search may start while the view is busy (printing, a submission).
    searchBox->setEnabled(enabled);
}

}  // namespace Corvane::Qira
