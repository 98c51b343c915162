#pragma once
// The modal information dialog (a plain message box until the framed
// dialogs come). Its display is a replaceable function, so that tests and
// tools see the message instead of a window that waits for a click.

#include <QString>

#include <functional>

class QWidget;

namespace Corvane::Qira {

class InfoMessageDialog {
public:
    using Display = std::function<void(const QString& text, QWidget* parent)>;

    static void ShowInfo(const QString& text, QWidget* parent);
    // Installs a display (an empty one restores the message box); the one
    // replaced is returned.
    static Display SetDisplay(Display display);
};

}  // namespace Corvane::Qira
