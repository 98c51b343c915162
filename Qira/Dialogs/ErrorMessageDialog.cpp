#include "Qira/Dialogs/ErrorMessageDialog.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"

namespace Corvane::Qira {

namespace {

ErrorMessageDialog::Display& DisplayHook()
{
    static ErrorMessageDialog::Display hook;
    return hook;
}

}  // namespace

void ErrorMessageDialog::ShowError(const Bast::Errors& errors, QWidget* parent)
{
    ShowMessage(ErrorsToQString(errors), parent);
}

void ErrorMessageDialog::ShowMessage(const QString& text, QWidget* parent)
{
    if (DisplayHook()) {
        DisplayHook()(text, parent);
        return;
    }
    QMessageBox::critical(parent, QCoreApplication::applicationName(), text);
}

ErrorMessageDialog::Display ErrorMessageDialog::SetDisplay(Display display)
{
    Display old = std::move(DisplayHook());
    DisplayHook() = std::move(display);
    return old;
}

void ShowWidgetError(int code, const char* function, int line, QWidget* parent, const std::wstring& d1,
                     const std::wstring& d2, const std::wstring& d3)
{
    const Bast::Errors errors(ToErrorInfo(static_cast<ErrorCode>(code)), function, line, d1, d2, d3);
    LogMessage(LOG_AT(function), ErrorsToQString(errors));
    ErrorMessageDialog::ShowError(errors, parent);
}

}  // namespace Corvane::Qira
