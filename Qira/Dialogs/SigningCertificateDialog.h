#pragma once
// The choice of the certificate to sign with (a plain list dialog until the
// signatures dialog comes), behind a replaceable function so that tests and
// tools answer it.

#include <QVector>

#include <functional>

#include "Qira/Wrappers/SignatureAcroForm.h"

class QWidget;

namespace Corvane::Qira {

using SigningCertificateChooser =
    std::function<bool(const QVector<CertificateInfo>& certificates, QWidget* parent, CertificateInfo& chosen)>;

// False when the user cancels or there is no certificate to choose.
bool ChooseSigningCertificate(const QVector<CertificateInfo>& certificates, QWidget* parent, CertificateInfo& chosen);
// Installs a chooser (an empty one restores the dialog); the one replaced
// is returned.
SigningCertificateChooser SetSigningCertificateChooser(SigningCertificateChooser chooser);

}  // namespace Corvane::Qira
