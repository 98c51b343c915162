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

// Keeps one status record for each signature field and turns it into the texts, dates and 1 to 3
// rating shown to the user. RebuildSignatureStatuses validates the signatures and fills
// signatureStatuses; GetSignaturesInfo and GetSignaturesStatus then read that list under
// stateMutex and judge it anew on each call, together with the saved flag. Until a rebuild has run
// the document therefore appears unsigned. The tables pair a bit number with an untranslated text,
// and Texts walks them to turn a certificate's status bits into translated lines.
struct BitText {
    // The position of the bit, not its mask: 5 means the value 32. It must stay below 64, the
    // width of the word Texts shifts in.
    int bit;
    // The source text, marked for translation but not yet translated. Its context in the tables
    // has to match the class whose tr() looks it up, or the user would see the untranslated text.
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

// Remarks about how the chain was built, which are not faults. The bit numbers are a set of their
// own: bit 0 here reports an exact issuer match, while bit 0 of kChainErrors reports a certificate
// out of its time. The value to use with this table is a signer's chainInfo, and that with
// kChainErrors its chainErrors.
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

// OpenSSL's verification result codes and issuer-check reasons, in the order
// they are shown.
const BitText kVerifyErrors[] = {
    {1, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Unspecified error.")},
    {2, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Unable to get issuer certificate. This occurs if the issuer certificate of an untrusted "
                           "certificate cannot be found.")},
    {3, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Unable to get certificate CRL.")},
    {4, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Unable to decrypt certificate's signature. The actual signature value could not be "
                           "determined rather than it not matching the expected value.")},
    {6, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Unable to decode issuer public key. The public key in the certificate "
                           "SubjectPublicKeyInfo could not be read.")},
    {7, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Certificate signature failure.")},
    {8, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "CRL signature failure.")},
    {9, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Certificate is not yet valid. The 'notBefore' date is after the current time.")},
    {10, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Certificate has expired. The 'notAfter' date is before the current time.")},
    {11, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "CRL is not yet valid.")},
    {12, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The CRL has expired.")},
    {13, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Format error in certificate's 'notBefore' field. The certificate 'notBefore' field "
                           "contains an invalid time.")},
    {14, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Format error in certificate's 'notAfter' field.  The certificate 'notAfter' field "
                           "contains an invalid time.")},
    {15, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Format error in CRL's 'lastUpdate' field. The CRL 'lastUpdate' field contains an invalid "
                           "time.")},
    {16, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Format error in CRL's nextUpdate field. The CRL nextUpdate field contains an invalid "
                           "time.")},
    {17, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "An error occurred trying to allocate memory.")},
    {18, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Self signed certificate. The passed certificate is self signed and the same certificate "
                           "cannot be found in the list of trusted certificates.")},
    {19, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Self signed certificate in certificate chain. The certificate chain could be built up "
                           "using the untrusted certificates but the root could not be found locally.")},
    {20, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Unable to get local issuer certificate. The issuer certificate of a locally looked up "
                           "certificate could not be found. This normally means the list of trusted certificates is "
                           "not complete.")},
    {21, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Unable to verify the first certificate. No signatures could be verified because the "
                           "chain contains only one certificate and it is not self signed.")},
    {23, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "The certificate has been revoked.")},
    {24, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "A CA certificate is invalid. Either it is not a CA or its extensions are not consistent "
                           "with the supplied purpose.")},
    {25, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Path length constraint exceeded. The basicConstraints path-length parameter has been "
                           "exceeded.")},
    {26, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Unsupported certificate purpose. The supplied certificate cannot be used for the "
                           "specified purpose.")},
    {27, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Certificate not trusted. The root CA is not marked as trusted for the specified purpose.")},
    {28, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Certificate rejected. The root CA is marked to reject the specified purpose.")},
    {29, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Unable to get CRL issuer certificate.")},
    {30, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Unhandled critical extension.")},
    {31, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Key usage does not include CRL signing.")},
    {32, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Unhandled critical CRL extension.")},
    {33, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Invalid non-CA certificate (has CA markings).")},
    {34, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Proxy path length constraint exceeded.")},
    {35, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Key usage does not include digital signature.")},
    {36, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Proxy certificates not allowed, please set the appropriate flag.")},
    {37, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Invalid or inconsistent certificate extension. A certificate extension had an invalid "
                           "value (for example an incorrect encoding) or some value inconsistent with other "
                           "extensions.")},
    {38, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Invalid or inconsistent certificate policy extension. A certificate policies extension "
                           "had an invalid value (for example an incorrect encoding) or some value inconsistent with "
                           "other extensions.")},
    {39, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "No explicit policy. The verification flags were set to require and explicit policy but "
                           "none was present.")},
    {40, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Different CRL scope. The only CRLs that could be found did not match the scope of the "
                           "certificate.")},
    {42, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "RFC 3779 resource not subset of parent's resources.")},
    {43, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Permitted subtree violation. A name constraint violation occurred in the permitted "
                           "subtrees.")},
    {44, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Excluded subtree violation. A name constraint violation occurred in the excluded "
                           "subtrees.")},
    {45, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Name constraints minimum and maximum not supported. A certificate name constraints "
                           "extension included a minimum or maximum field: this is not supported.")},
    {46, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Application verification failure. An application specific error. This will never be "
                           "returned unless explicitly set by an application.")},
    {47, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Unsupported name constraint type. An unsupported name constraint type was encountered. "
                           "OpenSSL currently only supports directory name, DNS name, email and URI types.")},
    {48, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Unsupported or invalid name constraint syntax. The format of the name constraint is not "
                           "recognised: for example an email address format of a form not mentioned in RFC3280.")},
    {49, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Bad or unsupported syntax of name.")},
    {50, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "CRL path validation error. An error occurred when attempting to verify the CRL path. "
                           "This error can only happen if extended CRL checking is enabled.")},
    {51, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Suite B: certificate version invalid.")},
    {52, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Suite B: invalid public key algorithm.")},
    {53, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Suite B: invalid ECC curve.")},
    {54, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Suite B: invalid signature algorithm.")},
    {55, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Suite B: curve not allowed for this LOS.")},
    {56, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Suite B: cannot sign P-384 with P-256.")},
    {57, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Hostname mismatch.")},
    {58, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Email address mismatch.")},
    {59, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "IP address mismatch.")},
    {60, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Invalid certificate verification context.")},
    {61, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Issuer certificate lookup error.")},
    {62, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument", "Proxy subject name violation.")},
};

// Reasons why a candidate issuer was passed over, numbered apart from kVerifyErrors. A value of 5
// has bits 0 and 2 set, and so gives the subject mismatch and the serial number mismatch.
// DescribeCertificate shows them as notes beside the errors.
const BitText kVerifyNotes[] = {
    {0, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Subject issuer mismatch. The current candidate issuer certificate was rejected because "
                           "its subject name did not match the issuer name of the current certificate.")},
    {1, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Authority and subject key identifier mismatch. The current candidate issuer certificate "
                           "was rejected because its subject key identifier was present and did not match the "
                           "authority key identifier current certificate.")},
    {2, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Authority and issuer serial number mismatch. The current candidate issuer certificate "
                           "was rejected because its issuer name and serial number was present and did not match the "
                           "authority key identifier of the current certificate.")},
    {3, QT_TRANSLATE_NOOP("Corvane::Qira::PdfDocument",
                           "Key usage does not include certificate signing. The current candidate issuer certificate "
                           "was rejected because its keyUsage extension does not permit certificate signing.")},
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
    // An invalid verdict decides first, so a broken signature stays at 3 whether or not the
    // document is saved.
    if (v.overall == Varn::COS::SignatureVerdict::kInvalid) return 3;
    // The conditional applies to the whole test before it: 1 needs both a valid verdict and a
    // saved document. A valid signature in a document with unsaved changes gives 2, and so does a
    // verdict that is neither valid nor invalid. Higher is worse, which GetSignaturesStatus relies
    // on when it takes the maximum.
    return v.overall == Varn::COS::SignatureVerdict::kValid && saved ? 1 : 2;
}

// Collects the texts whose bits are set, in the order of the table and not of the bit numbers.
// With bits 16 and 24 set in a chain error, the text for 24 comes first, because the table lists
// it earlier. A set bit that has no entry adds nothing, and no bits give an empty list. The array
// is passed by reference so that its length is known to the loop.
template <std::size_t N>
QStringList Texts(const BitText (&table)[N], std::uint64_t bits)
{
    QStringList out;
    // The one that is shifted has to be 64 bits wide, as kVerifyErrors goes up to bit 62 and
    // shifting a plain int that far is undefined. Translation happens here on each call, so a
    // translator installed later takes effect the next time the texts are asked for.
    for (const BitText& entry : table)
        if (bits & (std::uint64_t(1) << entry.bit)) out.append(PdfDocument::tr(entry.text));
    return out;
}

}  // namespace

// Takes error bits in the numbering of the certificate store. The result does not tell warnings
// from errors; DescribeCertificate makes that split by masking the bits before it calls.
QStringList PdfDocument::ChainErrorTexts(std::uint64_t bits) { return Texts(kChainErrors, bits); }

QStringList PdfDocument::ChainInfoTexts(std::uint32_t bits) { return Texts(kChainInfos, bits); }

// Each OpenSSL result code is a bit position here, so several results fit in one value: code 10,
// an expired certificate, is the bit worth 1024. Code 0 is OpenSSL's success and has no entry.
// These bits must not be given to ChainErrorTexts, where the same positions mean other things.
QStringList PdfDocument::VerifyErrorTexts(std::uint64_t bits) { return Texts(kVerifyErrors, bits); }

QStringList PdfDocument::VerifyNoteTexts(std::uint32_t bits) { return Texts(kVerifyNotes, bits); }

// Turns one signer's raw bits into lists of texts. The same two fields, chainErrors and chainInfo,
// are numbered in two different ways, and reserved says which one applies: 0 for the certificate
// store's chain status, 1 for OpenSSL's verification results. For another value the certificate is
// returned with its name alone, since its bits could not be read with either table.
SignatureCertificateInfo PdfDocument::DescribeCertificate(const Varn::COS::SignerStatus& signer)
{
    SignatureCertificateInfo cert;
    cert.name = WStringToQString(signer.commonName);
    // The record's kind is the word that follows the name.
    switch (signer.reserved) {
    case 0:
        // This mask and its complement divide the bits between them, so a bit adds its text to
        // either errors or warnings and not to both. An untrusted root lands in the warnings, an
        // invalid signature within the chain in the errors.
        cert.errors = ChainErrorTexts(signer.chainErrors & ~kWarningMask);
        cert.warnings = ChainErrorTexts(signer.chainErrors & kWarningMask);
        cert.notes = ChainInfoTexts(signer.chainInfo);
        break;
    case 1:
        // kWarningMask is written in the certificate store's numbering and does not fit these
        // codes. Every result is therefore listed as an error here, and warnings stays empty.
        cert.errors = VerifyErrorTexts(signer.chainErrors);
        cert.notes = VerifyNoteTexts(signer.chainInfo);
        break;
    default: break;
    }
    return cert;
}

// Validates the signatures of the file again and replaces the stored statuses. It takes no lock
// itself, while the readers hold stateMutex, so the caller has to keep them out until it returns.
// Errors are logged and not passed on, with one exception: an abort is rethrown, and the caller
// must be ready for it. The list then holds the fields finished up to that point.
void PdfDocument::RebuildSignatureStatuses(Bast::ProgressMonitor* monitor)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::RefreshSignatureStatuses";
    // Emptied before anything can fail, so that results of an earlier state of the file are not
    // shown as current. If listing the fields throws, the list stays empty and the document
    // appears to have no signatures.
    signatureStatuses.clear();
    try {
        Varn::COS::Document& file = native->GetCore()->GetStore().GetFileDocument();
        // The fields come from the store's file document rather than from the pages, so the result
        // does not depend on which pages have been loaded. Their order becomes the order of the
        // records that GetSignaturesInfo returns.
        const std::vector<Varn::COS::SignatureField> fields = Varn::COS::ListSignatureFields(file);
        signatureStatuses.reserve(fields.size());
        // Progress is reported only when there is more than one signature; for a single one the
        // monitor is left out. The range runs from 0 to the number of fields, and step moves on by
        // one after each field, so with three fields it reports 1, 2 and 3.
        Bast::ProgressReporter reporter(fields.size() > 1 ? monitor : nullptr, 0,
                                        static_cast<std::int64_t>(fields.size()));
        std::int64_t step = 0;
        for (const Varn::COS::SignatureField& field : fields) {
            Varn::COS::SignatureStatus status;
            // This inner try covers the validation of one field. An error there costs that field
            // its result, and the loop goes on to the next one.
            try {
                status = file.SigValidate(*field.signature);
            } catch (const Bast::Errors& e) {
                // A signature that cannot be checked is shown as invalid; the
                // rest of the document stays usable.
                LogMessage(LOG_AT(fn), ErrorsToQString(e));
                // Puts the record back to its defaults, so it has no signers and GetSignaturesInfo
                // shows an empty signer name for it. The field still gets a record, which keeps it
                // in the list the user sees.
                status = Varn::COS::SignatureStatus{};
            }
            // The validation looked at the file as stored. Once the document in memory has been
            // modified, a signature over that whole file no longer covers all that the user sees,
            // so the flag is taken back.
            if (native->IsModified()) status.coversWholeFile = false;
            // Set after the try, because the reset on failure would wipe it. This way a signature
            // that could not be checked still carries the name of its field.
            status.fieldName = field.name;
            signatureStatuses.push_back(std::move(status));
            // This stands outside the inner try on purpose: an abort raised while reporting must
            // reach the outer handler, which rethrows it. Inside, it would be logged as a failed
            // signature and the loop would carry on.
            reporter.SetProgress(++step);
        }
    } catch (const Bast::Errors& e) {
        // An abort is the user's wish and not a fault of the file, so it goes to the caller
        // without being logged. For other errors the statuses gathered so far are kept.
        if (e.LastCode() == "Bast::aborted") throw;
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    }
}

// Builds the records from the stored statuses without validating again, so it costs no
// cryptography and reflects the last rebuild. The verdict and the saved flag are applied now: the
// same stored status may be shown as 1 while the document is saved and as 2 after an edit.
QVector<SignatureInfo> PdfDocument::GetSignaturesInfo()
{
    // Held to the end of the method, so that the list and the saved flag belong together and a
    // rebuild guarded by the same mutex cannot change the list during the loop.
    QMutexLocker state(&stateMutex);
    QVector<SignatureInfo> out;
    out.reserve(static_cast<int>(signatureStatuses.size()));
    for (const Varn::COS::SignatureStatus& s : signatureStatuses) {
        SignatureInfo info;
        const Varn::COS::SignatureVerdict verdict = Varn::COS::JudgeSignature(s);
        // The certificates keep the order of the signers. The first signer also supplies
        // signerName below, so the name shown is that of the first certificate in this list.
        for (const auto& signer : s.signers) info.certificates.append(DescribeCertificate(signer));
        info.status = StatusOf(verdict, saved);
        // Comes from the digest comparison alone and not from status. It tells a changed content
        // apart from other reasons for a poor rating, such as trouble with the certificate.
        info.signatureInvalid = !verdict.digestMatches;
        // The signer shown is the verified certificate's, never the
        // dictionary's own claim.
        info.signerName = s.signers.empty() ? QString() : WStringToQString(s.signers.front().commonName);
        // Unsaved changes lie outside the signed bytes, so the claim is dropped while the document
        // is unsaved, even if the signature covers the stored file to its end.
        info.coversWholeDocument = saved && s.coversWholeFile;
        // A date equal to the default one counts as missing. signingTime is filled in either case,
        // so callers have to test this flag before they show the time.
        info.hasSigningTime = s.signingDate != Varn::COS::Date{};
        const Varn::COS::Date& d = s.signingDate;
        // The time is kept in the signer's own offset and not converted to the viewer's zone. For
        // 10:00 at two hours ahead of UTC, Qt gets 10:00 with an offset of 7200 seconds, which is
        // the same moment as 08:00 UTC.
        info.signingTime = QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second), Qt::OffsetFromUTC,
                                     UtcOffsetSeconds(d.utOffsetHours, d.utOffsetMinutes));
        info.fieldName = WStringToQString(s.fieldName);
        // The name written in the signature itself, which anyone creating it can choose. It is
        // handed on apart from signerName so that the two can be compared and not mixed up.
        info.claimedName = WStringToQString(s.name);
        out.append(info);
    }
    return out;
}

// Gives one rating for the whole document: 0 without signatures, otherwise the worst single one.
// Ratings of 1, 2 and 1 give 2, and one invalid signature makes the result 3. It uses the same
// StatusOf as GetSignaturesInfo, so the summary agrees with the entries as long as neither the
// list nor the saved flag changes in between.
int PdfDocument::GetSignaturesStatus()
{
    QMutexLocker state(&stateMutex);
    if (signatureStatuses.empty()) return 0;
    // Starts at 1, the best rating a signature can have, since the empty list has already been
    // answered with 0.
    int worst = 1;
    for (const Varn::COS::SignatureStatus& s : signatureStatuses)
        worst = std::max(worst, StatusOf(Varn::COS::JudgeSignature(s), saved));
    return worst;
}

// Counts signatures that failed validation as well, since they keep a record. It builds the full
// list, with verdicts and texts, just to see whether it is empty, and it takes stateMutex through
// GetSignaturesInfo. Before the first rebuild it returns false.
bool PdfDocument::HasSignatures() { return !GetSignaturesInfo().isEmpty(); }

}  // namespace Corvane::Qira
