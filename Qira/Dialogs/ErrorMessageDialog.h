#pragma once
// The modal error dialog (a plain message box until the framed dialogs come).

#include <QString>

class QWidget;

namespace Corvane::Bast {
class Errors;
}

namespace Corvane::Qira {

class ErrorMessageDialog {
public:
    static void ShowError(const Bast::Errors& errors, QWidget* parent);
    static void ShowMessage(const QString& text, QWidget* parent);
};

}  // namespace Corvane::Qira
