#pragma once
// The modal question (a plain message box until the framed dialogs come).
// Buttons and answers are bits: 1 Yes, 2 No, 4 OK, 8 Cancel. The question
// goes through a replaceable function, so that tests and tools answer it.

#include <QString>

#include <functional>

class QWidget;

namespace Corvane::Qira {

class QuestionMessageDialog {
public:
    enum Button : int { Yes = 1, No = 2, OK = 4, Cancel = 8 };
    using Answerer = std::function<int(const QString& text, int buttons, int defaultButton, QWidget* parent)>;

    // The button pressed, always one of buttons: a dialog closed without a
    // choice answers Cancel when it was offered, otherwise No, otherwise OK.
    static int Ask(const QString& text, int buttons, int defaultButton, QWidget* parent = nullptr,
                   const QString& title = QString(), int width = 0);
    // Installs an answerer (an empty one restores the message box); the one
    // replaced is returned.
    static Answerer SetAnswerer(Answerer answerer);
};

}  // namespace Corvane::Qira
