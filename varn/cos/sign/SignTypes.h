#pragma once
// The signing credentials and the results of signature validation, shared by
// the file container, the certificate store and the certificate-file signer.

#include <cstdint>
#include <string>
#include <vector>

#include "varn/cos/TextString.h"

namespace Corvane::Varn::COS {

// One signing certificate of the user's certificate store.
struct CertInfo {
    // The certificate's SHA-1 thumbprint (20 bytes); empty names no certificate.
    std::string id;
    // Common names of the issuer and the subject.
    std::wstring issuedBy;
    std::wstring issuedTo;
    // A password-protected PKCS#12 file of the store whose password has not
    // been given yet: its path (the certificate inside is unknown until then,
    // so id is empty and issuedTo holds the file's name). Empty otherwise.
    std::wstring lockedFile = {};
    // Why the certificate cannot sign, as a clause ("its key usage does not
    // allow signing"); empty when it can.
    std::wstring unusable = {};
};

// A PKCS#12 certificate file and its password.
struct CertFileInfo {
    std::wstring path;
    std::wstring password;
};

// The credentials of a pending signature: the store certificate when its id
// is not empty, the certificate file otherwise.
struct SignParams {
    CertInfo certificate;
    CertFileInfo file;

    bool UsesStore() const { return !certificate.id.empty(); }
};

// Chain error bits (SignerStatus::chainErrors).
namespace ChainError {
inline constexpr std::uint64_t kNotTimeValid = 0x1;
inline constexpr std::uint64_t kRevoked = 0x4;
inline constexpr std::uint64_t kSignatureNotValid = 0x8;
inline constexpr std::uint64_t kNotValidForUsage = 0x10;
inline constexpr std::uint64_t kUntrustedRoot = 0x20;
inline constexpr std::uint64_t kRevocationStatusUnknown = 0x40;
inline constexpr std::uint64_t kCyclic = 0x80;
inline constexpr std::uint64_t kInvalidExtension = 0x100;
inline constexpr std::uint64_t kInvalidPolicyConstraints = 0x200;
inline constexpr std::uint64_t kInvalidBasicConstraints = 0x400;
inline constexpr std::uint64_t kInvalidNameConstraints = 0x800;
inline constexpr std::uint64_t kUnsupportedNameConstraint = 0x1000;
inline constexpr std::uint64_t kUndefinedNameConstraint = 0x2000;
inline constexpr std::uint64_t kNameConstraintNotPermitted = 0x4000;
inline constexpr std::uint64_t kNameConstraintExcluded = 0x8000;
inline constexpr std::uint64_t kPartialChain = 0x10000;
inline constexpr std::uint64_t kExplicitDistrust = 0x4000000;
inline constexpr std::uint64_t kUnsupportedCriticalExtension = 0x8000000;
}  // namespace ChainError

// Error bits of a record in the verifier's terms (SignerStatus::reserved 1):
// bit n is the verifier's error code n.
namespace VerifyError {
inline constexpr std::uint64_t kOk = std::uint64_t{1} << 0;
inline constexpr std::uint64_t kUnableToGetIssuer = std::uint64_t{1} << 2;
inline constexpr std::uint64_t kUnableToGetCrl = std::uint64_t{1} << 3;
inline constexpr std::uint64_t kUnableToDecryptCrlSignature = std::uint64_t{1} << 5;
inline constexpr std::uint64_t kUnableToDecodeIssuerKey = std::uint64_t{1} << 6;
inline constexpr std::uint64_t kCertSignatureFailure = std::uint64_t{1} << 7;
inline constexpr std::uint64_t kNotYetValid = std::uint64_t{1} << 9;
inline constexpr std::uint64_t kExpired = std::uint64_t{1} << 10;
inline constexpr std::uint64_t kSelfSignedLeaf = std::uint64_t{1} << 18;
inline constexpr std::uint64_t kSelfSignedInChain = std::uint64_t{1} << 19;
inline constexpr std::uint64_t kUnableToGetLocalIssuer = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kUnableToVerifyLeaf = std::uint64_t{1} << 21;
inline constexpr std::uint64_t kRevoked = std::uint64_t{1} << 23;
inline constexpr std::uint64_t kUntrusted = std::uint64_t{1} << 27;
inline constexpr std::uint64_t kRejected = std::uint64_t{1} << 28;
}  // namespace VerifyError

// What a signer record's bits are told in (SignerStatus::reserved).
enum SignerStatusKind : std::uint32_t { kChainEngineStatus = 0, kVerifierStatus = 1 };

// Chain information bits (SignerStatus::chainInfo).
namespace ChainInfo {
inline constexpr std::uint32_t kExactMatchIssuer = 0x1;
inline constexpr std::uint32_t kKeyMatchIssuer = 0x2;
inline constexpr std::uint32_t kNameMatchIssuer = 0x4;
inline constexpr std::uint32_t kSelfSigned = 0x8;
}  // namespace ChainInfo

// One signer of a signature message.
struct SignerStatus {
    // From the signer's certificate: its subject common name, or its e-mail
    // address when it has no common name.
    std::wstring commonName;
    // The terms of chainErrors and chainInfo (SignerStatusKind): 0 the
    // chain engine's trust status bits, 1 the verifier's error codes.
    std::uint32_t reserved = 0;
    std::uint64_t chainErrors = 0;
    std::uint32_t chainInfo = 0;
    // The signer's signature over the signed attributes verifies and the
    // digest it signed is the digest of the signed data.
    bool signatureMatches = false;
};

// What the validation back end reports.
struct ValidationResult {
    // 0: every signer's signature matches the data and every signer's chain
    // is free of errors; 1 otherwise.
    std::uint8_t status = 1;
    std::vector<SignerStatus> signers;
};

// The result of validating a signature dictionary.
struct SignatureStatus {
    std::uint8_t status = 1;
    std::vector<SignerStatus> signers;
    // The dictionary's "Name": a claim of the document, not checked.
    std::wstring name;
    bool coversWholeFile = false;
    bool checked = true;
    Date signingDate;
    std::wstring fieldName;
};

// One signature's validation told part by part: whether the signed bytes
// are the bytes that were signed, what the signers' certificate chains
// say, and whether the file goes on after the signed range.
struct SignatureVerdict {
    // Severity order: each is worse than the one before.
    enum Overall : std::uint8_t {
        kValid = 0,      // all holds, and the file is as it was signed
        kUpdated = 1,    // valid, but the file changed after signing
        kUntrusted = 2,  // the bytes are as signed; the certificate is not trusted
        kInvalid = 3,    // the signed bytes changed, or a certificate is broken
    };
    bool digestMatches = false;
    // What the signers' chains say (none set: trusted).
    bool untrustedRoot = false;  // no trusted anchor (also a partial chain)
    bool expired = false;        // outside its validity period
    bool revoked = false;        // revoked or explicitly distrusted
    bool broken = false;         // a certificate's signature or extensions do not hold
    bool unknownStatus = false;  // a chain status in terms this reader does not know
    bool changedAfterSigning = false;
    Overall overall = kInvalid;

    bool ChainTrusted() const { return !untrustedRoot && !expired && !revoked && !broken && !unknownStatus; }
    // "valid", "updated", "untrusted", "invalid".
    const char* Word() const;
    // "trusted", else what fails, as "untrusted root, expired".
    std::string ChainText() const;
};

// The verdict over a validation; unsaved changes count as changes after
// signing when coversWholeFile says so (the callers clear it for them).
SignatureVerdict JudgeSignature(const SignatureStatus& status);

}  // namespace Corvane::Varn::COS
