#pragma once
// The prompt for the password of a protected document: it names the file,
// takes the password in a masked field, and hands back the path and the
// password. The password is never kept beyond the dialog: the field is
// cleared when the dialog is destroyed, and callers clear it once read.

#include <QString>

#include "Qira/Dialogs/Dialog.h"

class QLabel;

namespace Corvane::Qira {

class LineEdit;
class StandardButton;

class PasswordDialog : public Dialog {
    Q_OBJECT

public:
    PasswordDialog(const QString& filePath, QWidget* parent = nullptr);
    ~PasswordDialog() override;

    // Shows (or hides) the line saying that the password given last time
    // did not open the document.
    void SetPasswordWasWrong(bool wrong);
    bool IsPasswordWrongNoteShown() const;

    QString GetFilePath() const { return filePath; }
    QString GetPassword() const;
    // Empties the field (after the password was read).
    void ClearPassword();

    LineEdit* PasswordField() const { return passwordField; }
    QLabel* FileNameLabel() const { return fileNameLabel; }
    QLabel* WrongPasswordLabel() const { return wrongPasswordLabel; }
    StandardButton* OkButton() const { return okButton; }
    StandardButton* CancelButton() const { return cancelButton; }

private:
    QString filePath;
    LineEdit* passwordField;
    QLabel* fileNameLabel;
    QLabel* wrongPasswordLabel;
    StandardButton* okButton;
    StandardButton* cancelButton;
};

}  // namespace Corvane::Qira
