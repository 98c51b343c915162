#include "Qira/Widgets/SearchBox.h"

#include <QAction>
#include <QCompleter>
#include <QFile>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyleOption>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Common/Common.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Main/SearchTextController.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/ScrollBar.h"

namespace Corvane::Qira {

namespace {

constexpr int kMaxSearchListItems = 20;

// The box's picture of name, and a caption while the picture is missing.
ImageCaptionButton* MakeSearchButton(const char* name, const QString& caption, const QString& toolTip, int side,
                                     QWidget* parent)
{
    const QString path = QStringLiteral(":Images/Widgets/SearchTextWidget/%1.%2")
                             .arg(QLatin1String(name), GetUIImageSuffix());
    auto* b = new ImageCaptionButton(path, UIScaled(side), UIScaled(side), parent);
    b->setFixedSize(UIScaled(side), UIScaled(side));
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(toolTip);
    // The bundle holds the picture in its states (Name-Normal and so on).
    if (GetThemedImagePath(CurrentUITheme(), UIImageStateNormal, path).isEmpty()) b->setText(caption);
    return b;
}

// The keys of text editing that the box keeps although Control is held:
// select all, copy, cut, paste, undo, redo and the word moves. The line edit
// claims them ahead of the window's shortcuts, so handed on they would do
// nothing at all.
bool IsEditingKey(const QKeyEvent* key)
{
    static const QKeySequence::StandardKey kept[] = {
        QKeySequence::SelectAll,          QKeySequence::Copy,           QKeySequence::Cut,
        QKeySequence::Paste,              QKeySequence::Undo,           QKeySequence::Redo,
        QKeySequence::MoveToNextWord,     QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord, QKeySequence::DeleteStartOfWord,  QKeySequence::DeleteEndOfWord};
    for (const QKeySequence::StandardKey k : kept)
        if (key->matches(k)) return true;
    return false;
}

// Control or Alt held, but for the editing keys above: the box leaves the
// key alone, and it travels on to the window.
bool IsCommandKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) return false;
    return !IsEditingKey(key);
}

}  // namespace

// --- the line edit and the pop-up list --------------------------------------

SearchTextWidget::SearchTextComboBox::LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) {}

bool SearchTextWidget::SearchTextComboBox::LineEdit::event(QEvent* event)
{
    if (IsCommandKey(event)) {
        event->ignore();
        return false;
    }
    return QLineEdit::event(event);
}


void SearchTextWidget::SearchTextComboBox::LineEdit::focusOutEvent(QFocusEvent* event)
{
    if (event->reason() == Qt::MouseFocusReason || event->reason() == Qt::TabFocusReason) clear();
    QLineEdit::focusOutEvent(event);
}

void SearchTextWidget::SearchTextComboBox::LineEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    emit Pressed();
}

void SearchTextWidget::SearchTextComboBox::LineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    emit Released();
}

SearchTextWidget::SearchTextComboBox::ListView::ListView(QWidget* parent) : QListView(parent)
{
    SetUITheme(CurrentUITheme());
}

void SearchTextWidget::SearchTextComboBox::ListView::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QListView { border: 1px solid %1; font-size: %2; color: %3; }"
                                 "QListView::item:hover { background: yellow; }")
                      .arg(RoleToStyleSheet(theme, 12), ScaledPx(11), RoleToStyleSheet(theme, 13)));
}

// --- the combo box -----------------------------------------------------------

SearchTextWidget::SearchTextComboBox::SearchTextComboBox(QWidget* parent) : QComboBox(parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setMinimumWidth(UIScaled(200));
    setFixedHeight(UIScaled(18));
    view()->setVerticalScrollBar(new ScrollBar(Qt::Vertical, view()));
    setEditable(true);
    setInsertPolicy(QComboBox::InsertAtTop);
    // The drop-down takes new texts until it holds kMaxSearchListItems; a
    // full list takes none (the recent searches still get each text).
    setMaxCount(kMaxSearchListItems);
    setMaxVisibleItems(5);
    edit = new LineEdit(this);
    setLineEdit(edit);
    // The box takes the focus when clicked or asked (Ctrl+F), never as the
    // window's first stop, which stays with the document.
    setFocusPolicy(Qt::ClickFocus);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setPlaceholderText(tr("Search"));
    if (QCompleter* c = completer()) {
        list = new ListView(nullptr);
        c->setPopup(list);
        c->setCaseSensitivity(Qt::CaseSensitive);
        c->setCompletionMode(QCompleter::PopupCompletion);
    }
    const QStringList recent = MainUIOptions::GetInstance()->GetRecentSearches();
    if (!recent.isEmpty()) {
        addItems(recent);
        setCurrentIndex(0);
        edit->clear();
    }
    connect(edit, &LineEdit::SearchNext, this, &SearchTextComboBox::OnSearchNext);
    connect(edit, &LineEdit::EscapeSearch, this, &SearchTextComboBox::EscapeSearch);
    connect(edit, &QLineEdit::textChanged, this, &SearchTextComboBox::TextChanged);
    SetUITheme(CurrentUITheme());
}

bool SearchTextWidget::SearchTextComboBox::event(QEvent* event)
{
    if (IsCommandKey(event)) {
        event->ignore();
        return false;
    }
    return QComboBox::event(event);
}

void SearchTextWidget::SearchTextComboBox::keyPressEvent(QKeyEvent* event)
{
    // The box is its line edit's focus proxy, so typed keys come here first
    // and the combo box hands them on to the line edit; a key sent to the
    // line edit itself comes here when the line edit leaves it. Either way
    // Return, Enter and Escape are weighed once, here.
    const int key = event->key();
    QComboBox::keyPressEvent(event);
    if (key == Qt::Key_Escape) emit edit->EscapeSearch();
    else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !edit->text().isEmpty()) emit edit->SearchNext();
}

void SearchTextWidget::SearchTextComboBox::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QComboBox { border: none; height: %1; font-size: %2; color: %3; background: %4; }"
                                 "QComboBox:disabled { color: %5; background: %6; }"
                                 "QComboBox QAbstractItemView { border: 1px solid %7; font-size: %2; color: %3; "
                                 "selection-color: %3; outline: none; }"
                                 "QComboBox::down-arrow { image: none; }")
                      .arg(ScaledPx(22), ScaledPx(11), RoleToStyleSheet(theme, 13), RoleToStyleSheet(theme, 10),
                           RoleToStyleSheet(theme, 14), RoleToStyleSheet(theme, 11), RoleToStyleSheet(theme, 12)));
    update();
}

// --- the framed strip ---------------------------------------------------------

SearchTextWidget::SearchTextComboWidget::SearchTextComboWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchTextComboWidget"));
    auto* box = new QHBoxLayout(this);
    box->setSpacing(0);
    box->setContentsMargins(UIScaled(1), UIScaled(1), UIScaled(1), UIScaled(1));
    setFixedHeight(UIScaled(22));
    comboBox = new SearchTextComboBox(this);
    separator = new QWidget(this);
    separator->setAutoFillBackground(true);
    separator->setFixedSize(UIScaled(1), UIScaled(22) - 3 * UIScaled(2));
    next = MakeSearchButton("Next", QStringLiteral(">"), tr("Search Next"), 20, this);
    next->setEnabled(false);
    box->addWidget(comboBox);
    box->addWidget(separator);
    box->addWidget(next);
    connect(comboBox, &SearchTextComboBox::SearchNext, this, &SearchTextComboWidget::SearchNext);
    connect(comboBox, &SearchTextComboBox::EscapeSearch, this, &SearchTextComboWidget::EscapeSearch);
    connect(comboBox, &SearchTextComboBox::TextChanged, this, &SearchTextComboWidget::OnTextChanged);
    connect(next, &QPushButton::clicked, this, &SearchTextComboWidget::SearchNext);
    SetUITheme(CurrentUITheme());
}

void SearchTextWidget::SearchTextComboWidget::OnTextChanged(const QString& text) { next->setEnabled(!text.isEmpty()); }

void SearchTextWidget::SearchTextComboWidget::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("#SearchTextComboWidget { border: 1px solid %1; background: %2; }"
                                 "#SearchTextComboWidget:disabled { border: 1px solid %1; background: %3; }")
                      .arg(RoleToStyleSheet(theme, 12), RoleToStyleSheet(theme, 10), RoleToStyleSheet(theme, 11)));
    QPalette p = separator->palette();
    p.setColor(QPalette::All, QPalette::Window, GetUIColor(theme, 12));
    separator->setPalette(p);
}

void SearchTextWidget::SearchTextComboWidget::paintEvent(QPaintEvent*)
{
    // Through the style, so that the style sheet's frame shows.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// --- the box -----------------------------------------------------------------

SearchTextWidget::SearchTextWidget(QWidget* parent) : QWidget(parent)
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(UIScaled(6));
    comboWidget = new SearchTextComboWidget(this);
    const MainUIOptions* options = MainUIOptions::GetInstance();
    wholeWords = MakeSearchButton("WholeWords", QStringLiteral("W"), tr("Whole Words Only"), 24, this);
    wholeWords->setCheckable(true);
    wholeWords->setChecked(options->IsSearchWholeWords());
    caseSensitive = MakeSearchButton("CaseSensitive", QStringLiteral("Aa"), tr("Case-sensitive"), 24, this);
    caseSensitive->setCheckable(true);
    caseSensitive->setChecked(options->IsSearchCaseSensitive());
    box->addWidget(comboWidget);
    box->addWidget(wholeWords);
    box->addWidget(caseSensitive);
    connect(comboWidget, &SearchTextComboWidget::SearchPrev, this, &SearchTextWidget::OnSearchPrev);
    connect(comboWidget, &SearchTextComboWidget::SearchNext, this, &SearchTextWidget::OnSearchNext);
    connect(wholeWords, &QPushButton::clicked, this, &SearchTextWidget::OnWholeWordsCheckClicked);
    connect(caseSensitive, &QPushButton::clicked, this, &SearchTextWidget::OnCaseSensitiveCheckClicked);

    // The application's "Search Text..." (Ctrl+F) focuses the box, or with
    // the focus already there searches on; "Search Next" (F3) searches for
    // the next hit.
    ActionManager* actions = ActionManager::GetInstance();
    if (Action* find = actions->GetAction(kActionSearchText))
        connect(find, &QAction::triggered, this, [this] {
            if (!isEnabled()) return;
            if (GetLineEdit()->hasFocus() && !GetLineEdit()->text().isEmpty()) OnSearchNext();
            else SetFocus();
        });
    if (Action* again = actions->GetAction(kActionSearchNext))
        connect(again, &QAction::triggered, this, [this] {
            if (isEnabled() && !GetLineEdit()->text().isEmpty()) OnSearchNext();
        });
}

QLineEdit* SearchTextWidget::GetLineEdit() const { return comboWidget->GetComboBox()->GetLineEdit(); }

void SearchTextWidget::SetMainDocView(MainDocView* value)
{
    if (doneConnection) disconnect(doneConnection);
    view = value;
    if (view != nullptr && view->GetSearchTextController() != nullptr)
        doneConnection = connect(view->GetSearchTextController(), &SearchTextController::SearchingSessionDone, this,
                                 &SearchTextWidget::SetFocus);
}

void SearchTextWidget::SetFocus()
{
    QLineEdit* edit = GetLineEdit();
    edit->setFocus(Qt::OtherFocusReason);
    edit->end(false);
}

void SearchTextWidget::OnSearchNext()
{
    if (view == nullptr || view->GetSearchTextController() == nullptr) {
        ShowWidgetError(ERR_INCONSISTENCY, "Corvane::Qira::SearchTextWidget::OnSearchNext", __LINE__, this);
        return;
    }
    view->GetSearchTextController()->SearchNext(comboWidget->GetComboBox()->currentText());
}

void SearchTextWidget::OnWholeWordsCheckClicked(bool checked) { MainUIOptions::GetInstance()->SetSearchWholeWords(checked); }

void SearchTextWidget::OnCaseSensitiveCheckClicked(bool checked)
{
    MainUIOptions::GetInstance()->SetSearchCaseSensitive(checked);
}

}  // namespace Corvane::Qira
