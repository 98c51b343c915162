#include "Qira/Dialogs/ErrorMessageDialog.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "Qira/Common/Common.h"

namespace Corvane::Qira {

void ErrorMessageDialog::ShowError(const Bast::Errors& errors, QWidget* parent)
{
    ShowMessage(ErrorsToQString(errors), parent);
}

void ErrorMessageDialog::ShowMessage(const QString& text, QWidget* parent)
{
    QMessageBox::critical(parent, QCoreApplication::applicationName(), text);
}

}  // namespace Corvane::Qira
