#include "Qira/Dialogs/QuestionMessageDialog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace Corvane::Qira {

namespace {

QuestionMessageDialog::Answerer& AnswererHook()
{
    static QuestionMessageDialog::Answerer hook;
    return hook;
}

constexpr struct {
    int bit;
    QMessageBox::StandardButton button;
} kButtons[] = {{QuestionMessageDialog::Yes, QMessageBox::Yes},
                {QuestionMessageDialog::No, QMessageBox::No},
                {QuestionMessageDialog::OK, QMessageBox::Ok},
                {QuestionMessageDialog::Cancel, QMessageBox::Cancel}};

// What a dialog closed without a choice stands for.
int FallbackAnswer(int buttons)
{
    for (int bit : {QuestionMessageDialog::Cancel, QuestionMessageDialog::No, QuestionMessageDialog::OK})
        if ((buttons & bit) != 0) return bit;
    return QuestionMessageDialog::Yes;
}

int AskInMessageBox(const QString& text, int buttons, int defaultButton, QWidget* parent, const QString& title,
                    int width)
{
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? QCoreApplication::applicationName() : title, text,
                    QMessageBox::NoButton, parent);
    for (const auto& b : kButtons) {
        if ((buttons & b.bit) == 0) continue;
        QPushButton* button = box.addButton(b.button);
        if (b.bit == defaultButton) box.setDefaultButton(button);
    }
    if (width > 0) box.setMinimumWidth(width);
    box.exec();
    for (const auto& b : kButtons)
        if ((buttons & b.bit) != 0 && box.clickedButton() == box.button(b.button)) return b.bit;
    return FallbackAnswer(buttons);
}

}  // namespace

int QuestionMessageDialog::Ask(const QString& text, int buttons, int defaultButton, QWidget* parent,
                               const QString& title, int width)
{
    const int offered = buttons & (Yes | No | OK | Cancel);
    const int answer = AnswererHook() ? AnswererHook()(text, offered, defaultButton, parent)
                                      : AskInMessageBox(text, offered, defaultButton, parent, title, width);
    return (answer & offered) != 0 && (answer & (answer - 1)) == 0 ? answer : FallbackAnswer(offered);
}

QuestionMessageDialog::Answerer QuestionMessageDialog::SetAnswerer(Answerer answerer)
{
    Answerer old = std::move(AnswererHook());
    AnswererHook() = std::move(answerer);
    return old;
}

}  // namespace Corvane::Qira
