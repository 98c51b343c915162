/*
 * Asks which certificate to sign with and, for a locked file, its password. Each question first
 * looks for an installed hook and, if there is one, returns its answer without building a dialog;
 * otherwise a modal dialog on the stack runs and its result is read before it is destroyed. The
 * signatures dialog opened here calls AskCertificatePassword in turn when the user signs with a
 * locked row.
 */
#include "Qira/Dialogs/SigningCertificateDialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Qira/Dialogs/Dialog.h"
#include "Qira/Dialogs/DialogHooks.h"
#include "Qira/Dialogs/SignaturesDialog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/SignatureOptions.h"
#include "Qira/Widgets/BasicControls.h"

namespace Corvane::Qira {

bool ChooseSigningCertificate(const QVector<CertificateInfo>& certificates, PdfDocument* document, QWidget* parent,
                              CertificateInfo& chosen)
{
    // An installed hook answers alone: it is not given document, so its certificate is not checked
    // against it here.
    if (const SigningCertificateChooser& hook = DialogHooks::Hook<SigningCertificateChooser>())
        return hook(certificates, parent, chosen);
    SignaturesDialog dialog(certificates, document, parent);
    if (dialog.ChooseCertificate() != SignatureOptions::kDigitalSignatureOnly) return false;
    // On this path chosen is written only after acceptance; a cancel leaves the caller's value as
    // it was.
    chosen = dialog.GetSelectedCertificate();
    return true;
}

QString NoSigningCertificateText(const QVector<CertificateInfo>& certificates)
{
    if (certificates.isEmpty()) return QString();
    for (const CertificateInfo& c : certificates)
        if (c.unusable.empty()) return QString();
    QString text = QObject::tr("None of your certificates can sign:");
    // One line per certificate: issuedTo "Test A" with the reason "expired" adds "Test A:
    // expired." The loop above has returned unless each one has a reason, so none is blank here.
    for (const CertificateInfo& c : certificates)
        text += QStringLiteral("\n") + QString::fromStdWString(c.issuedTo) + QStringLiteral(": ") +
                QString::fromStdWString(c.unusable) + QLatin1Char('.');
    return text;
}

SigningCertificateChooser SetSigningCertificateChooser(SigningCertificateChooser chooser)
{
    // The type of the argument selects the hook to replace, so the chooser and the password prompt
    // are exchanged independently.
    return DialogHooks::Replace(std::move(chooser));
}

std::optional<QString> AskCertificatePassword(const QString& file, bool wrongBefore, QWidget* parent)
{
    if (const CertificatePasswordPrompt& hook = DialogHooks::Hook<CertificatePasswordPrompt>())
        return hook(file, wrongBefore, parent);
    Dialog dialog(parent);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setWindowTitle(QObject::tr("Password"));
    dialog.MainLayout()->addWidget(
        new Label(QObject::tr("The certificate file is password protected. Enter its password below:"), &dialog));
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(UIScaled(10));
    fileRow->addWidget(new Label(QObject::tr("Certificate file:"), &dialog));
    auto* name = new Label(QString(), &dialog);
    name->setTextFormat(Qt::PlainText);  // a file name is not markup
    name->setText(QFileInfo(file).fileName());
    fileRow->addWidget(name);
    fileRow->addStretch();
    dialog.MainLayout()->addLayout(fileRow);
    if (wrongBefore) dialog.MainLayout()->addWidget(new Label(QObject::tr("The password is not correct."), &dialog));
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(UIScaled(10));
    passwordRow->addWidget(new Label(QObject::tr("Password:"), &dialog));
    auto* field = new LineEdit(&dialog);
    field->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(field);
    dialog.MainLayout()->addLayout(passwordRow);
    auto* ok = new StandardButton(QObject::tr("&OK"), &dialog);
    auto* cancel = new StandardButton(QObject::tr("&Cancel"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.MainLayout()->addStretch();
    dialog.AddButtonBar(nullptr, ok, cancel);
    ok->setDefault(true);
    field->setFocus(Qt::OtherFocusReason);
    // The optional keeps two answers apart: OK on a blank field gives an empty string, Cancel
    // gives no value.
    std::optional<QString> password;
    if (dialog.exec() == QDialog::Accepted) password = field->text();
    // The text has been taken by now, so the field is emptied after OK and Cancel alike.
    field->clear();
    field->setModified(false);
    return password;
}

CertificatePasswordPrompt SetCertificatePasswordPrompt(CertificatePasswordPrompt prompt)
{
    return DialogHooks::Replace(std::move(prompt));
}

}  // namespace Corvane::Qira
