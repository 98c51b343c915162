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

QString PasswordDialog::GetPassword() const { return passwordField->text(); }

void PasswordDialog::ClearPassword()
{
    passwordField->clear();
    // The undo history holds the typed text too.
    passwordField->setModified(false);
}

}  // namespace Corvane::Qira
