#include "Qira/Dialogs/SigningCertificateDialog.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QStringList>

namespace Corvane::Qira {

namespace {

SigningCertificateChooser& ChooserHook()
{
    static SigningCertificateChooser hook;
    return hook;
}

bool ChooseInListDialog(const QVector<CertificateInfo>& certificates, QWidget* parent, CertificateInfo& chosen)
{
    if (certificates.isEmpty()) return false;
    QStringList rows;
    for (const CertificateInfo& c : certificates)
        rows << QString::fromStdWString(c.issuedTo) + QStringLiteral(" (") + QString::fromStdWString(c.issuedBy) +
                    QLatin1Char(')');
    bool ok = false;
    const QString row =
        QInputDialog::getItem(parent, QCoreApplication::translate("SigningCertificateDialog", "Sign Document"),
                              QCoreApplication::translate("SigningCertificateDialog", "Certificate:"), rows, 0,
                              false, &ok);
    const int index = static_cast<int>(rows.indexOf(row));
    if (!ok || index < 0) return false;
    chosen = certificates[index];
    return true;
}

}  // namespace

bool ChooseSigningCertificate(const QVector<CertificateInfo>& certificates, QWidget* parent, CertificateInfo& chosen)
{
    if (ChooserHook()) return ChooserHook()(certificates, parent, chosen);
    return ChooseInListDialog(certificates, parent, chosen);
}

SigningCertificateChooser SetSigningCertificateChooser(SigningCertificateChooser chooser)
{
    SigningCertificateChooser old = std::move(ChooserHook());
    ChooserHook() = std::move(chooser);
    return old;
}

}  // namespace Corvane::Qira
