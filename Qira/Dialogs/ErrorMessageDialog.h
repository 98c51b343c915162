#pragma once
// The modal error dialog (a plain message box until the framed dialogs come).
// Its display is a replaceable function, so that tests and tools see the
// errors a widget reports instead of a window that waits for a click.

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace Corvane::Bast {
class Errors;
}

namespace Corvane::Qira {

class ErrorMessageDialog {
public:
    using Display = std::function<void(const QString& text, QWidget* parent)>;

    static void ShowError(const Bast::Errors& errors, QWidget* parent);
    static void ShowMessage(const QString& text, QWidget* parent);
    // Installs a display (an empty one restores the message box); the one
    // replaced is returned.
    static Display SetDisplay(Display display);
};

// A failed precondition of a widget operation: one record with the code, the
// operation's qualified name and the data texts, shown at once with parent.
void ShowWidgetError(int code, const char* function, int line, QWidget* parent, const std::wstring& d1 = {},
                     const std::wstring& d2 = {}, const std::wstring& d3 = {});

}  // namespace Corvane::Qira
