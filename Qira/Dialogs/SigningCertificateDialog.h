#pragma once
// The choice of the certificate to sign with: the signatures dialog, behind
// a replaceable function so that tests and tools answer it.

#include <QString>
#include <QVector>

#include <functional>
#include <optional>

#include "Qira/Wrappers/SignatureAcroForm.h"

class QWidget;

namespace Corvane::Qira {

class PdfDocument;

using SigningCertificateChooser =
    std::function<bool(const QVector<CertificateInfo>& certificates, QWidget* parent, CertificateInfo& chosen)>;

// False when the user cancels or there is no certificate to choose. The
// dialog checks the chosen certificate with document (which may be null:
// then no certificate passes).
bool ChooseSigningCertificate(const QVector<CertificateInfo>& certificates, PdfDocument* document, QWidget* parent,
                              CertificateInfo& chosen);
// What to tell the user when the store lists certificates but none of them
// can sign (each with its reason); empty when one can, or when the list is
// empty (the chooser says so).
QString NoSigningCertificateText(const QVector<CertificateInfo>& certificates);
// Installs a chooser (an empty one restores the dialog); the one replaced
// is returned.
SigningCertificateChooser SetSigningCertificateChooser(SigningCertificateChooser chooser);

// The password of a password-protected certificate file, asked when the
// user chose it for signing: the password, or nothing when the user
// cancelled. wrongBefore: the last password given was not correct.
using CertificatePasswordPrompt =
    std::function<std::optional<QString>(const QString& file, bool wrongBefore, QWidget* parent)>;
std::optional<QString> AskCertificatePassword(const QString& file, bool wrongBefore, QWidget* parent);
// Installs a prompt (an empty one restores the dialog); the one replaced is
// returned.
CertificatePasswordPrompt SetCertificatePasswordPrompt(CertificatePasswordPrompt prompt);

}  // namespace Corvane::Qira
