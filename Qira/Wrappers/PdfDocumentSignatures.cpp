// The signature records of a PDF document and what the user is shown of them.
#include <QMutexLocker>

#include <algorithm>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/cos/Document.h"
#include "varn/cos/SignatureFields.h"
#include "varn/cos/sign/SignTypes.h"
#include "bast/Progress.h"
#include "varn/dal/Core.h"

namespace Corvane::Qira {

namespace {

struct BitText {
    int bit;
    const char* text;
};

// The chain status bits of the certificate store, in the order they are shown.
const BitText kChainErrors[] = {
    {0, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                          "This certificate or one of the certificates in the certificate chain is not time-valid.")},
    {2, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Trust for this certificate or one of the certificates in the "
                                                        "certificate chain has been revoked.")},
    {3, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The certificate or one of the certificates in the certificate "
                                                        "chain does not have a valid signature.")},
    {4, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                          "The certificate or certificate chain is not valid in its proposed usage.")},
    {5, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                          "The certificate or certificate chain is based on an untrusted root.")},
    {6, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The revocation status of the certificate or one of the "
                                                        "certificates in the certificate chain is unknown.")},
    {7, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "One of the certificates in the chain was issued by a "
                                                        "certification authority that the original certificate had "
                                                        "certified.")},
    {8, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "One of the certificates has an extension that is not valid.")},
    {9, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                          "The certificate or one of the certificates in the certificate chain has a policy constraints "
                          "extension, and one of the issued certificates has a disallowed policy mapping extension or "
                          "does not have a required issuance policies extension.")},
    {10, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "The certificate or one of the certificates in the certificate chain has a basic constraints "
                           "extension, and either the certificate cannot be used to issue other certificates, or the "
                           "chain path length has been exceeded.")},
    {11, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The certificate or one of the certificates in the certificate "
                                                         "chain has a name constraints extension that is not valid.")},
    {12, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "The certificate or one of the certificates in the certificate chain has a name constraints "
                           "extension that contains unsupported fields.")},
    {13, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "The certificate or one of the certificates in the certificate chain has a name constraints "
                           "extension and a name constraint is missing for one of the name choices in the end "
                           "certificate.")},
    {14, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "The certificate or one of the certificates in the certificate chain has a name constraints "
                           "extension, and there is not a permitted name constraint for one of the name choices in the "
                           "end certificate.")},
    {15, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "The certificate or one of the certificates in the certificate chain has a name constraints "
                           "extension, and one of the name choices in the end certificate is explicitly excluded.")},
    {24, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The revocation status of the certificate or one of the "
                                                         "certificates in the certificate chain is either offline or "
                                                         "stale.")},
    {25, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "The end certificate does not have any resultant issuance policies, and one of the issuing "
                           "certification authority certificates has a policy constraints extension requiring it.")},
    {26, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The certificate is explicitly distrusted.")},
    {27, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The certificate does not support a critical extension.")},
    {16, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The certificate chain is not complete.")},
    {17, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "A CTL used to create this chain was not time-valid.")},
    {18, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "A CTL used to create this chain did not have a valid signature.")},
    {19, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "A CTL used to create this chain is not valid for this usage.")},
};

const BitText kChainInfos[] = {
    {0, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                          "An exact match issuer certificate has been found for this certificate.")},
    {1, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "A key match issuer certificate has been found for this certificate.")},
    {2, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                          "A name match issuer certificate has been found for this certificate.")},
    {3, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "This certificate is self-signed.")},
    {8, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The certificate or chain has a preferred issuer.")},
    {9, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "An issuance chain policy exists.")},
    {10, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "A valid name constraints for all namespaces, including UPN.")},
    {11, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "This certificate is peer trusted.")},
    {12, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "This certificate's certificate revocation list (CRL) validity has been extended.")},
    {13, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Indicates that the certificate was found in a store specified "
                                                         "by hExclusiveRoot or hExclusiveTrustedPeople")},
    {16, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The certificate chain created is a complex chain.")},
};

// The chain bits that leave the signature itself sound: no trusted anchor,
// a certificate out of its validity period, no revocation answer. They are
// reservations, shown as warnings; every other bit is an error.
constexpr std::uint64_t kWarningMask = Varn::COS::ChainError::kUntrustedRoot | Varn::COS::ChainError::kPartialChain |
                                       Varn::COS::ChainError::kNotTimeValid |
                                       Varn::COS::ChainError::kRevocationStatusUnknown;

// The status shown: 3 invalid, 2 valid with reservations (an untrusted or
// expired certificate, a change after signing or unsaved changes), 1 valid.
int StatusOf(const Varn::COS::SignatureVerdict& v, bool saved)
{
    if (v.overall == Varn::COS::SignatureVerdict::kInvalid) return 3;
    return v.overall == Varn::COS::SignatureVerdict::kValid && saved ? 1 : 2;
}

template <std::size_t N>
QStringList Texts(const BitText (&table)[N], std::uint64_t bits)
{
    QStringList out;
    for (const BitText& entry : table)
        if (bits & (std::uint64_t(1) << entry.bit)) out.append(PdfDocument::tr(entry.text));
    return out;
}

}  // namespace

QStringList PdfDocument::ChainErrorTexts(std::uint64_t bits) { return Texts(kChainErrors, bits); }

QStringList PdfDocument::ChainInfoTexts(std::uint32_t bits) { return Texts(kChainInfos, bits); }

void PdfDocument::RebuildSignatureStatuses(Bast::ProgressMonitor* monitor)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::RefreshSignatureStatuses";
    signatureStatuses.clear();
    try {
        Varn::COS::Document& file = native->GetCore()->GetStore().GetFileDocument();
        const std::vector<Varn::COS::SignatureField> fields = Varn::COS::ListSignatureFields(file);
        signatureStatuses.reserve(fields.size());
        Bast::ProgressReporter reporter(fields.size() > 1 ? monitor : nullptr, 0,
                                        static_cast<std::int64_t>(fields.size()));
        std::int64_t step = 0;
        for (const Varn::COS::SignatureField& field : fields) {
            Varn::COS::SignatureStatus status;
            try {
                status = file.SigValidate(*field.signature);
            } catch (const Bast::Errors& e) {
                // A signature that cannot be checked is shown as invalid; the
                // rest of the document stays usable.
                LogMessage(LOG_AT(fn), ErrorsToQString(e));
                status = Varn::COS::SignatureStatus{};
            }
            if (native->IsModified()) status.coversWholeFile = false;
            status.fieldName = field.name;
            signatureStatuses.push_back(std::move(status));
            reporter.SetProgress(++step);
        }
    } catch (const Bast::Errors& e) {
        if (e.LastCode() == "Bast::aborted") throw;
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    }
}

QVector<SignatureInfo> PdfDocument::GetSignaturesInfo()
{
    QMutexLocker state(&stateMutex);
    QVector<SignatureInfo> out;
    out.reserve(static_cast<int>(signatureStatuses.size()));
    for (const Varn::COS::SignatureStatus& s : signatureStatuses) {
        SignatureInfo info;
        const Varn::COS::SignatureVerdict verdict = Varn::COS::JudgeSignature(s);
        for (const auto& signer : s.signers) {
            SignatureCertificateInfo cert;
            cert.name = WStringToQString(signer.commonName);
            cert.errors = ChainErrorTexts(signer.chainErrors & ~kWarningMask);
            cert.warnings = ChainErrorTexts(signer.chainErrors & kWarningMask);
            cert.notes = ChainInfoTexts(signer.chainInfo);
            info.certificates.append(cert);
        }
        info.status = StatusOf(verdict, saved);
        info.signatureInvalid = !verdict.digestMatches;
        // The signer shown is the verified certificate's, never the
        // dictionary's own claim.
        info.signerName = s.signers.empty() ? QString() : WStringToQString(s.signers.front().commonName);
        info.coversWholeDocument = saved && s.coversWholeFile;
        info.hasSigningTime = s.signingDate != Varn::COS::Date{};
        const Varn::COS::Date& d = s.signingDate;
        info.signingTime = QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second), Qt::OffsetFromUTC,
                                     UtcOffsetSeconds(d.offsetHours, d.offsetMinutes));
        info.fieldName = WStringToQString(s.fieldName);
        info.claimedName = WStringToQString(s.name);
        out.append(info);
    }
    return out;
}

int PdfDocument::GetSignaturesStatus()
{
    QMutexLocker state(&stateMutex);
    if (signatureStatuses.empty()) return 0;
    int worst = 1;
    for (const Varn::COS::SignatureStatus& s : signatureStatuses)
        worst = std::max(worst, StatusOf(Varn::COS::JudgeSignature(s), saved));
    return worst;
}

bool PdfDocument::HasSignatures() { return !GetSignaturesInfo().isEmpty(); }

}  // namespace Corvane::Qira
