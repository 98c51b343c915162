#pragma once
// The modal error dialog: an error list's multi-line text (or a plain
// message) with OK and Copy. Its display is a replaceable function, so that
// tests and tools see the errors a widget reports instead of a window that
// waits for a click.
//
// The text sits in a scroll area no taller than the screen leaves room for,
// so a long list never pushes the buttons off the screen; Copy copies the
// whole text.

#include <QString>

#include <functional>
#include <string>

#include "Qira/Dialogs/MessageDialogs.h"

class QLabel;
class QScrollArea;

namespace Corvane::Bast {
class Errors;
}

namespace Corvane::Qira {

class ErrorMessageDialog : public MessageDialog {
    Q_OBJECT

public:
    using Display = std::function<void(const QString& text, QWidget* parent)>;

    ErrorMessageDialog(const Bast::Errors& errors, QWidget* parent);
    ErrorMessageDialog(const QString& message, QWidget* parent);

    const QString& GetText() const { return text; }
    QLabel* TextLabel() const { return label; }
    QScrollArea* TextArea() const { return area; }
    StandardButton* CopyButton() const { return copyButton; }

    static void ShowError(const Bast::Errors& errors, QWidget* parent);
    static void ShowMessage(const QString& text, QWidget* parent);
    // Installs a display (an empty one restores the dialog); the one replaced
    // is returned.
    static Display SetDisplay(Display display);

    // The most height the text area may take on a screen of the given
    // available height (what the frame, margins and buttons leave).
    static int MaxTextHeight(int availableHeight);

private slots:
    void CopyErrorToClipboard();

private:
    void Build();

    QString text;
    QLabel* label = nullptr;
    QScrollArea* area = nullptr;
    StandardButton* copyButton = nullptr;
};

// A failed precondition of a widget operation: one record with the code, the
// operation's qualified name and the data texts, shown at once with parent.
void ShowWidgetError(int code, const char* function, int line, QWidget* parent, const std::wstring& d1 = {},
                     const std::wstring& d2 = {}, const std::wstring& d3 = {});

}  // namespace Corvane::Qira
