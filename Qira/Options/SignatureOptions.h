#pragma once
// The signing defaults the signatures dialog remembers: which kind of
// signature and which certificate, kept in
// "Options.PDFSigning.Signature.xml" in the per-user data folder. The
// program only writes the file. A certificate is remembered by its names
// and its SHA-1 thumbprint, never by anything that would unlock it.

#include <QString>

#include "Qira/Wrappers/SignatureAcroForm.h"

namespace Corvane::Qira {

class SignatureOptions {
public:
    // Signing types: a digital signature only, an image and a digital
    // signature, or none.
    static constexpr int kDigitalSignatureOnly = 0;
    static constexpr int kBoth = 1;
    static constexpr int kNone = 2;

    static SignatureOptions& GetInstance();

    const QString& GetImagePath() const { return imagePath; }
    int GetSigningType() const { return signingType; }
    const CertificateInfo& GetCertificate() const { return certificate; }

    void SetCertificate(const CertificateInfo& value) { certificate = value; }
    // 0 keeps the certificate and clears the image path; 1 keeps both; any
    // other type clears both.
    void SetSigningType(int type);

    // The word the file holds for a signing type.
    static QString SigningTypeText(int type);

    // Write a new file beside the old one and rename it over it: a failed
    // save (false) keeps the old file. Neither throws.
    bool Save() const;
    bool Save(const QString& path) const;
    static QString GetDefaultPath();

private:
    QString imagePath;
    int signingType = kDigitalSignatureOnly;
    CertificateInfo certificate;
};

}  // namespace Corvane::Qira
