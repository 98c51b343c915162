#include "Qira/Dialogs/SigningCertificateDialog.h"

#include "Qira/Dialogs/DialogHooks.h"
#include "Qira/Dialogs/SignaturesDialog.h"
#include "Qira/Options/SignatureOptions.h"

namespace Corvane::Qira {

bool ChooseSigningCertificate(const QVector<CertificateInfo>& certificates, PdfDocument* document, QWidget* parent,
                              CertificateInfo& chosen)
{
    if (const SigningCertificateChooser& hook = DialogHooks::Hook<SigningCertificateChooser>())
        return hook(certificates, parent, chosen);
    SignaturesDialog dialog(certificates, document, parent);
    if (dialog.ChooseCertificate() != SignatureOptions::kDigitalSignatureOnly) return false;
    chosen = dialog.GetSelectedCertificate();
    return true;
}

SigningCertificateChooser SetSigningCertificateChooser(SigningCertificateChooser chooser)
{
    return DialogHooks::Replace(std::move(chooser));
}

}  // namespace Corvane::Qira
