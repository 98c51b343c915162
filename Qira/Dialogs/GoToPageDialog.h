#pragma once
// Asks for a page of the current document: a field of digits, the page
// count beside it, OK and Cancel. OK with a number outside 1 to the page
// count shows a notice and keeps the dialog open with the text selected.

#include "Qira/Dialogs/Dialog.h"

namespace Corvane::Qira {

class LineEdit;
class StandardButton;

class GoToPageDialog : public Dialog {
    Q_OBJECT

public:
    // current is 1-based.
    GoToPageDialog(int pageCount, int current, QWidget* parent = nullptr);

    // The field read as an unsigned decimal number; 0 when it is none
    // (empty, or too large for 32 bits).
    quint32 GetPageNumber() const;

    LineEdit* PageField() const { return pageField; }
    StandardButton* OkButton() const { return okButton; }
    StandardButton* CancelButton() const { return cancelButton; }

private slots:
    void OnAccepted();

private:
    int pageCount;
    LineEdit* pageField;
    StandardButton* okButton;
    StandardButton* cancelButton;
};

}  // namespace Corvane::Qira
