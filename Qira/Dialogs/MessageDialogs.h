#pragma once
// The notice and the question every part of the reader puts to the user, on
// the themed dialog frame. Callers use the free functions only (ShowInfo,
// Ask, and ErrorMessageDialog's ShowError and ShowMessage); each goes through
// a replaceable function, so that tests and tools answer them. Without one
// the dialog is built on the stack and run modally.
//
// Texts are shown as plain text: they come from documents, file names and
// error records, and must never be read as markup.

#include <QString>

#include <functional>

#include "Qira/Dialogs/Dialog.h"

class QHBoxLayout;
class QKeyEvent;
class QLabel;

namespace Corvane::Qira {

class StandardButton;

// The common part: the message row with its icon, and the OK button.
class MessageDialog : public Dialog {
    Q_OBJECT

public:
    StandardButton* OkButton() const { return okButton; }

protected:
    // iconPath may be null (no icon).
    MessageDialog(const char* iconPath, QWidget* parent);

    QHBoxLayout* MessageRow() const { return messageRow; }
    // The text with one line break added when it has fewer than two, so that
    // short messages get an empty line of height.
    static QString PaddedText(const QString& text);
    // A word-wrapped plain-text label of the notice and question width.
    QLabel* AddNoticeLabel(const QString& text, int minimumWidth);

private:
    QHBoxLayout* messageRow;
    StandardButton* okButton;
};

class InfoMessageDialog : public MessageDialog {
    Q_OBJECT

public:
    using Display = std::function<void(const QString& text, QWidget* parent)>;

    // minimumWidth is already scaled; 0 takes the default (300).
    InfoMessageDialog(const QString& text, QWidget* parent, int minimumWidth);

    QLabel* TextLabel() const { return label; }

    // A modal notice.
    static void ShowInfo(const QString& text, QWidget* parent, int minimumWidth = 0);
    // Installs a display (an empty one restores the dialog); the one replaced
    // is returned.
    static Display SetDisplay(Display display);

private:
    QLabel* label;
};

class QuestionMessageDialog : public MessageDialog {
    Q_OBJECT

public:
    // Button codes, combined as bits in a button set.
    enum Button { Yes = 1, No = 2, Ok = 4, Cancel = 8 };
    using Asker = std::function<int(const QString& text, int buttonSet, int focusButton, const QString& title,
                                    QWidget* parent)>;

    // Sets 3 (Yes, No) and 11 (Yes, No, Cancel) show those buttons; any other
    // set shows OK alone. An empty title reads "Question".
    QuestionMessageDialog(const QString& text, int buttonSet, const QString& title, QWidget* parent,
                          int minimumWidth);

    QLabel* TextLabel() const { return label; }
    StandardButton* ButtonFor(int code) const;

    // A modal question; the code of the button pressed, Cancel (8) when the
    // dialog was closed from its frame.
    static int Ask(const QString& text, int buttonSet, int focusButton, const QString& title, QWidget* parent,
                   int minimumWidth = 0);
    static Asker SetAsker(Asker asker);

protected:
    // Escape gives Cancel when Cancel is shown, else No; every other key is
    // ignored (Return presses no default button).
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void OnYesClicked();
    void OnNoClicked();
    void OnCancelClicked();
    void OnOkClicked();

private:
    QLabel* label;
    StandardButton* yesButton;
    StandardButton* noButton;
    StandardButton* cancelButton;
};

}  // namespace Corvane::Qira
