#include "Qira/Dialogs/MessageDialogs.h"

#include <QCoreApplication>
#include <QMessageBox>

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

QString DialogTitle(const QString& title)
{
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

}  // namespace

void InfoMessageDialog::ShowInfo(const QString& text, QWidget* parent, int minimumWidth)
{
    if (InfoHook()) {
        InfoHook()(text, parent);
        return;
    }
    QMessageBox box(QMessageBox::Information, DialogTitle(QString()), text, QMessageBox::Ok, parent);
    if (minimumWidth > 0) box.setMinimumWidth(minimumWidth);
    box.exec();
}

InfoMessageDialog::Display InfoMessageDialog::SetDisplay(Display display)
{
    Display old = std::move(InfoHook());
    InfoHook() = std::move(display);
    return old;
}

int QuestionMessageDialog::Ask(const QString& text, int buttonSet, int focusButton, const QString& title,
                               QWidget* parent, int minimumWidth)
{
    if (AskHook()) return AskHook()(text, buttonSet, focusButton, title, parent);
    struct Pair {
        int code;
        QMessageBox::StandardButton button;
    };
    static constexpr Pair pairs[] = {{Yes, QMessageBox::Yes}, {No, QMessageBox::No}, {Ok, QMessageBox::Ok},
                                     {Cancel, QMessageBox::Cancel}};
    QMessageBox box(QMessageBox::Question, DialogTitle(title), text, QMessageBox::NoButton, parent);
    for (const Pair& p : pairs)
        if (buttonSet & p.code) box.addButton(p.button);
    for (const Pair& p : pairs)
        if (focusButton == p.code && (buttonSet & p.code)) box.setDefaultButton(p.button);
    if (minimumWidth > 0) box.setMinimumWidth(minimumWidth);
    const int pressed = box.exec();
    for (const Pair& p : pairs)
        if (pressed == p.button) return p.code;
    return Cancel;
}

QuestionMessageDialog::Asker QuestionMessageDialog::SetAsker(Asker asker)
{
    Asker old = std::move(AskHook());
    AskHook() = std::move(asker);
    return old;
}

}  // namespace Corvane::Qira
