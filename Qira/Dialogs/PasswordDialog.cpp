#include "Qira/Dialogs/PasswordDialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Qira/Widgets/BasicControls.h"

namespace Corvane::Qira {

PasswordDialog::PasswordDialog(const QString& filePath, QWidget* parent)
    : Dialog(parent), filePath(filePath), passwordField(new LineEdit(this))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Password"));
    MainLayout()->addWidget(new Label(tr("The document is password protected. Enter the password below:"), this));
    wrongPasswordLabel = new Label(tr("The password is not correct. Try again."), this);
    wrongPasswordLabel->setTextFormat(Qt::PlainText);
    wrongPasswordLabel->setVisible(false);
    MainLayout()->addWidget(wrongPasswordLabel);

    auto* documentRow = new QHBoxLayout;
    documentRow->setSpacing(UIScaled(10));
    documentRow->addWidget(new Label(tr("Document:"), this));
    // A file name is not markup.
    fileNameLabel = new Label(QString(), this);
    fileNameLabel->setTextFormat(Qt::PlainText);
    fileNameLabel->setText(QFileInfo(filePath).fileName());
    documentRow->addWidget(fileNameLabel);
    documentRow->addStretch();
    MainLayout()->addLayout(documentRow);

    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(UIScaled(10));
    passwordRow->addWidget(new Label(tr("Password:"), this));
    passwordField->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(passwordField);
    MainLayout()->addLayout(passwordRow);

    okButton = new StandardButton(tr("&OK"), this);
    cancelButton = new StandardButton(tr("&Cancel"), this);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    MainLayout()->addStretch();
    AddButtonBar(nullptr, okButton, cancelButton);
    passwordField->setFocus(Qt::OtherFocusReason);
}

PasswordDialog::~PasswordDialog() { ClearPassword(); }

void PasswordDialog::SetPasswordWasWrong(bool wrong)
{
    wrongPasswordLabel->setVisible(wrong);
    // Shown in a bolder weight, so that it is not read as the old prompt.
    QFont font = wrongPasswordLabel->font();
    font.setBold(wrong);
    wrongPasswordLabel->setFont(font);
}

bool PasswordDialog::IsPasswordWrongNoteShown() const { return !wrongPasswordLabel->isHidden(); }

QString PasswordDialog::GetPassword() const { return passwordField->text(); }

void PasswordDialog::ClearPassword()
{
    passwordField->clear();
    // The undo history holds the typed text too.
    passwordField->setModified(false);
}

}  // namespace Corvane::Qira
