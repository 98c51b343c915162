#include "Qira/Dialogs/MessageDialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/LinkLabels.h"

namespace Corvane::Qira {

namespace {

InfoMessageDialog::Display& InfoHook()
{
    static InfoMessageDialog::Display hook;
    return hook;
}

QuestionMessageDialog::Asker& AskHook()
{
    static QuestionMessageDialog::Asker hook;
    return hook;
}

constexpr int kDefaultLabelWidth = 300;
constexpr int kMaxLabelWidth = 800;

// A text width at the UI scale; before start-up has settled the scale the
// width at scale 1, never none (a word-wrapped label of no width cannot be
// laid out).
int NoticeTextWidth(int length)
{
    const int scaled = UIScaled(length);
    return scaled > 0 ? scaled : length;
}

}  // namespace

// --- the common part ------------------------------------------------------------

MessageDialog::MessageDialog(const char* iconPath, QWidget* parent)
    : Dialog(parent), messageRow(new QHBoxLayout), okButton(nullptr)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    messageRow->setSpacing(UIScaled(10));
    if (iconPath != nullptr) {
        auto* column = new QVBoxLayout;
        column->setSpacing(UIScaled(10));
        column->addWidget(new ImageLabel(QString::fromLatin1(iconPath), UIScaled(46), UIScaled(45), this));
        column->addStretch();
        messageRow->addLayout(column);
    }
    MainLayout()->addLayout(messageRow);
    okButton = new StandardButton(tr("&OK"), this);
    connect(okButton, &QPushButton::clicked, this, &QWidget::close);
}

QString MessageDialog::PaddedText(const QString& text)
{
    return text.count(QLatin1Char('\n')) >= 2 ? text : text + QLatin1Char('\n');
}

QLabel* MessageDialog::AddNoticeLabel(const QString& text, int minimumWidth)
{
    auto* label = new Label(QString(), this);
    label->setTextFormat(Qt::PlainText);
    label->setText(PaddedText(text));
    label->setWordWrap(true);
    // minimumWidth is scaled already; the default and the cap are scaled here.
    const int wanted = minimumWidth == 0 ? NoticeTextWidth(kDefaultLabelWidth) : minimumWidth;
    label->setMinimumWidth(std::min(NoticeTextWidth(kMaxLabelWidth), wanted));
    label->setMaximumWidth(NoticeTextWidth(kMaxLabelWidth));
    messageRow->addWidget(label);
    return label;
}

// --- information ----------------------------------------------------------------

InfoMessageDialog::InfoMessageDialog(const QString& text, QWidget* parent, int minimumWidth)
    : MessageDialog(":/Images/MessageBox/Information.svg", parent)
{
    setWindowTitle(tr("Information"));
    label = AddNoticeLabel(text, minimumWidth);
    AddButtonBar(nullptr, OkButton());
}

void InfoMessageDialog::ShowInfo(const QString& text, QWidget* parent, int minimumWidth)
{
    if (InfoHook()) {
        InfoHook()(text, parent);
        return;
    }
    InfoMessageDialog dialog(text, parent, minimumWidth);
    dialog.exec();
}

InfoMessageDialog::Display InfoMessageDialog::SetDisplay(Display display)
{
    Display old = std::move(InfoHook());
    InfoHook() = std::move(display);
    return old;
}

// --- question -------------------------------------------------------------------

QuestionMessageDialog::QuestionMessageDialog(const QString& text, int buttonSet, const QString& title,
                                             QWidget* parent, int minimumWidth)
    : MessageDialog(":/Images/MessageBox/Question.svg", parent)
{
    setWindowTitle(title.isEmpty() ? tr("Question") : title);
    label = AddNoticeLabel(text, minimumWidth);

    // The question ends with the button's code, never through close().
    disconnect(OkButton(), &QPushButton::clicked, this, &QWidget::close);
    connect(OkButton(), &QPushButton::clicked, this, &QuestionMessageDialog::OnOkClicked);
    yesButton = new StandardButton(tr("Y&es"), this);
    noButton = new StandardButton(tr("&No"), this);
    cancelButton = new StandardButton(tr("&Cancel"), this);
    connect(yesButton, &QPushButton::clicked, this, &QuestionMessageDialog::OnYesClicked);
    connect(noButton, &QPushButton::clicked, this, &QuestionMessageDialog::OnNoClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QuestionMessageDialog::OnCancelClicked);
    // Return and Enter press nothing; a button is pressed by click, Space or
    // its mnemonic.
    for (StandardButton* b : {OkButton(), yesButton, noButton, cancelButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    if (buttonSet == (Yes | No)) {
        OkButton()->hide();
        cancelButton->hide();
    } else if (buttonSet == (Yes | No | Cancel)) {
        OkButton()->hide();
    } else {
        yesButton->hide();
        noButton->hide();
        cancelButton->hide();
    }
    AddButtonBar(nullptr, OkButton(), yesButton, noButton, cancelButton);
}

StandardButton* QuestionMessageDialog::ButtonFor(int code) const
{
    switch (code) {
    case Yes: return yesButton;
    case No: return noButton;
    case Ok: return OkButton();
    case Cancel: return cancelButton;
    default: return nullptr;
    }
}

void QuestionMessageDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape must not discard anything the question protects: with
        // Cancel on offer it is Cancel.
        done(cancelButton->isVisibleTo(this) ? Cancel : No);
        return;
    }
    event->ignore();
}

void QuestionMessageDialog::OnYesClicked() { done(Yes); }
void QuestionMessageDialog::OnNoClicked() { done(No); }
void QuestionMessageDialog::OnCancelClicked() { done(Cancel); }
void QuestionMessageDialog::OnOkClicked() { done(Ok); }

int QuestionMessageDialog::Ask(const QString& text, int buttonSet, int focusButton, const QString& title,
                               QWidget* parent, int minimumWidth)
{
    if (AskHook()) return AskHook()(text, buttonSet, focusButton, title, parent);
    QuestionMessageDialog dialog(text, buttonSet, title, parent, minimumWidth);
    if (StandardButton* b = dialog.ButtonFor(focusButton)) b->setFocus(Qt::OtherFocusReason);
    const int result = dialog.exec();
    return result == 0 ? Cancel : result;
}

QuestionMessageDialog::Asker QuestionMessageDialog::SetAsker(Asker asker)
{
    Asker old = std::move(AskHook());
    AskHook() = std::move(asker);
    return old;
}

}  // namespace Corvane::Qira
