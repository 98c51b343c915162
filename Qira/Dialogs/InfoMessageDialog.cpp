#include "Qira/Dialogs/InfoMessageDialog.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace Corvane::Qira {

namespace {

InfoMessageDialog::Display& InfoDisplayHook()
{
    static InfoMessageDialog::Display hook;
    return hook;
}

}  // namespace

void InfoMessageDialog::ShowInfo(const QString& text, QWidget* parent)
{
    if (InfoDisplayHook()) {
        InfoDisplayHook()(text, parent);
        return;
    }
    QMessageBox::information(parent, QCoreApplication::applicationName(), text);
}

InfoMessageDialog::Display InfoMessageDialog::SetDisplay(Display display)
{
    Display old = std::move(InfoDisplayHook());
    InfoDisplayHook() = std::move(display);
    return old;
}

}  // namespace Corvane::Qira
