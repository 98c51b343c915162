#pragma once
// The notice and the question every part of the reader puts to the user (a
// plain message box until the framed dialogs come). Both go through a
// replaceable function, so that tests and tools answer them.

#include <QString>

#include <functional>

class QWidget;

namespace Corvane::Qira {

class InfoMessageDialog {
public:
    using Display = std::function<void(const QString& text, QWidget* parent)>;

    // A modal notice; minimumWidth 0 takes the default width.
    static void ShowInfo(const QString& text, QWidget* parent, int minimumWidth);
    // Installs a display (an empty one restores the message box); the one
    // replaced is returned.
    static Display SetDisplay(Display display);
};

class QuestionMessageDialog {
public:
    // Button codes, combined as bits in a button set.
    enum Button { Yes = 1, No = 2, Ok = 4, Cancel = 8 };
    using Asker = std::function<int(const QString& text, int buttonSet, int focusButton, const QString& title,
                                    QWidget* parent)>;

    // A modal question; the code of the button pressed, Cancel (8) when the
    // dialog was closed without one.
    static int Ask(const QString& text, int buttonSet, int focusButton, const QString& title, QWidget* parent,
                   int minimumWidth);
    static Asker SetAsker(Asker asker);
};

}  // namespace Corvane::Qira
