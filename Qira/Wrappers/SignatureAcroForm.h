#pragma once
// A signature field of a document as the view signs it. The form-field
// layer gives each empty signature field's item one of these.

#include <QMetaType>

#include <memory>

#include "varn/cos/sign/SignTypes.h"

class QImage;

namespace Corvane::Qira {

// A certificate one may sign with: its SHA-1 thumbprint and the common
// names of its subject and issuer, as the certificate store lists them.
using CertificateInfo = Varn::COS::CertInfo;

class SignatureAcroForm {
public:
    virtual ~SignatureAcroForm() = default;
    // The 1-based page of the field's widget.
    virtual quint32 GetPageNo() const = 0;
    virtual bool IsSigned() const = 0;
    // Signs the field at the document's next save with the certificate; a
    // non-null image becomes its appearance. Throws Bast::Errors.
    virtual void Sign(const CertificateInfo& certificate, const QImage& image) = 0;
    // Takes back a signing whose save did not happen: the field and the
    // document are as they were before Sign. Never throws.
    virtual void CancelSigning() noexcept = 0;
};

using SignatureAcroFormPtr = std::shared_ptr<SignatureAcroForm>;

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::SignatureAcroFormPtr)
