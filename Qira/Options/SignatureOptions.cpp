/*
 * Holds one shared set of signing choices in memory and writes it out as XML under
 * Options/PDFEditing/Signing/Signature. SetSigningType decides which of the other values survive,
 * and both Save methods turn an exception into false.
 */
#include "Qira/Options/SignatureOptions.h"

#include <QByteArray>
#include <QDir>

#include "Qira/Common/Common.h"
#include "Qira/Common/XmlValues.h"
#include "bast/XML.h"

namespace Corvane::Qira {

SignatureOptions& SignatureOptions::GetInstance()
{
    static SignatureOptions options;
    return options;
}

// A call with kNone drops a certificate set earlier, while one set afterwards stays. The type is
// not checked: 7 is kept as 7, clears both values and is saved as "None".
void SignatureOptions::SetSigningType(int type)
{
    signingType = type;
    if (type == kBoth) return;
    imagePath.clear();
    if (type != kDigitalSignatureOnly) certificate = CertificateInfo();
}

QString SignatureOptions::SigningTypeText(int type)
{
    if (type == kDigitalSignatureOnly) return QStringLiteral("DigSigOnly");
    if (type == kBoth) return QStringLiteral("Both");
    return QStringLiteral("None");
}

QString SignatureOptions::GetDefaultPath()
{
    return GetAppDataDirPath(true) + QStringLiteral("Options.PDFSigning.Signature.xml");
}

bool SignatureOptions::Save() const
{
    // Save(path) catches its own exceptions; this try covers GetDefaultPath, which runs before it.
    try {
        return Save(GetDefaultPath());
    } catch (...) {
        return false;
    }
}

bool SignatureOptions::Save(const QString& path) const
{
    if (path.isEmpty()) return false;
    try {
        Bast::XML::Doc doc(L"Qira", "en-CA");
        Bast::XML::Node root = doc.GetRootNode();
        Bast::XML::Node signature = root.Add(L"Options").Add(L"PDFEditing").Add(L"Signing").Add(L"Signature");
        XML::AddVar(signature, QStringLiteral("ImagePath"), imagePath);
        XML::AddVar(signature, QStringLiteral("SigningType"), SigningTypeText(signingType));
        XML::AddVar(signature, QStringLiteral("IssuedTo"), QString::fromStdWString(certificate.issuedTo));
        XML::AddVar(signature, QStringLiteral("IssuedBy"), QString::fromStdWString(certificate.issuedBy));
        // The length is passed so that zero bytes in the id are kept; the bytes 0x0A 0xFF become
        // "0aff".
        const QByteArray id(certificate.id.data(), static_cast<int>(certificate.id.size()));
        XML::AddVar(signature, QStringLiteral("SerialNo"), QString::fromLatin1(id.toHex()));
        doc.Save(QDir::toNativeSeparators(path).toStdWString());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace Corvane::Qira
