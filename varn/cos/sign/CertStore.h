#pragma once
// The user's certificate store and signature validation, over OpenSSL.
//
// The personal store ("MY") is a folder of PKCS#12 files (".p12", ".pfx")
// and PEM files (".pem", ".crt", ".cer": certificates and an unencrypted
// private key); an entry is usable for signing when it holds a certificate
// with its private key. A PKCS#12 file with a password is listed as locked
// until its password is given (CryptoAPIUnlockCertificate); the password is
// never kept, the file never changed, and the unlocked key stays in this
// process's memory only. A certificate is named by its SHA-1
// thumbprint. Trust anchors for validation are the system's CA bundle, the
// bundle "Certs/NN-1.p7c" among the library's resources when present, and the
// PEM or DER certificates of the user's trusted folder.
//
// The functions keep no state between calls and may run on any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varn/cos/sign/SignTypes.h"

namespace Corvane::Varn::COS {

class SignedContent;

struct CertStoreSettings {
    // The personal store; empty: Bast::GetUserDataDir() + "Certificates/".
    std::wstring personalFolder;
    // The user's own trust anchors; empty: Bast::GetUserDataDir() + "Certificates/Root/".
    std::wstring trustedFolder;
    // Whether the system's CA bundle is trusted too.
    bool useSystemAnchors = true;
};

// The settings as set (empty folders stand for their defaults).
CertStoreSettings GetCertStoreSettings();
// The settings with the default folders filled in (each ending in "/").
CertStoreSettings GetResolvedCertStoreSettings();
void SetCertStoreSettings(const CertStoreSettings& settings);

// A certificate of the personal store with its key, as found by its id.
class StoreCertificate;
using StoreCertificatePtr = std::shared_ptr<const StoreCertificate>;

// The certificates of the store whose subject and issuer have common
// names, and the locked files; in file-name order. A certificate one cannot
// sign with now is listed with the reason (unusable): a key usage that
// allows neither digital signatures nor non-repudiation, or a time outside
// its validity period. A certificate without the key-usage extension may
// sign (no extension, no restriction). A missing folder is an empty store.
void CryptoAPIListCertificates(std::vector<CertInfo>& certificates);

// Opens a locked entry of the list (lockedFile set) with its password and
// returns the certificate inside, usable for signing from then on in this
// process. ERR_WRONG_PARAM for an entry that is not a locked file of the
// personal store, ERR_PDF_WRONG_PASSWORD for a wrong password, an
// "OpenSSL::" record for a file that cannot be read.
CertInfo CryptoAPIUnlockCertificate(const CertInfo& locked, const std::wstring& password);

// Finds the certificate whose subject common name contains issuedTo, whose
// issuer common name is issuedBy and whose thumbprint is id. ERR_WRONG_PARAM
// for an issuedTo or issuedBy shorter than 2 characters or an empty id.
bool CryptoAPIGetCertContextByID(const CertInfo& info, StoreCertificatePtr& certificate);

// The most bytes a signature with this certificate can take; ERR_WRONG_PARAM
// when it is not in the store.
std::uint64_t CryptoAPIEstimate(const CertInfo& info);

// The DER-encoded detached signature over the content (the certificate and
// the further certificates of its file included), at most maxSize bytes:
// ERR_WRONG_PARAM for maxSize 0 or a certificate not in the store,
// ERR_SMALL_BUFFER (needed size, maxSize) for a longer signature.
std::string CryptoAPISign(const SignedContent& content, const CertInfo& info, std::uint64_t maxSize);

// Validates a signature message. detached: the content is the signed data;
// otherwise the message carries its content, which must equal the single
// piece given (ERR_NOT_IMPLEMENTED with the piece count for another count).
// The status is 0 only when every signer's signature matches and every
// signer's certificate chain has no error. A signer's chain is checked at the
// time of its time-stamp token when the token verifies with a trusted
// time-stamping chain, else now. ERR_INCONSISTENCY for a message without
// signers; an undecodable message raises an "OpenSSL::" record.
void CryptoAPIValidate(ValidationResult& result, const SignedContent& content, const std::string& message,
                       bool detached);

}  // namespace Corvane::Varn::COS
