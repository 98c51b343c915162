#pragma once
// Signing with a PKCS#12 certificate file through OpenSSL. Every function
// holds one process-wide lock for its whole run. Failures of OpenSSL become
// records whose code is "OpenSSL::" and the error code in eight lower-case
// hexadecimal digits, described by the error queue's entries; no record,
// log or exception text ever carries the password or key material.

#include <cstdint>
#include <string>

#include "bast/Error.h"
#include "varn/cos/sign/SignTypes.h"

namespace Corvane::Varn::COS {

class SignedContent;

// True when the file opens and parses with its password; failures raise
// (ERR_FILE_OPEN for a file that cannot be opened, an "OpenSSL::" record for
// unreadable content or a wrong password).
bool OpenSSLCheckCert(const CertFileInfo& file);

// The most bytes a signature made with this file can take. The real one may
// be shorter (ECDSA and DSA values vary); the caller pads the placeholder.
std::uint64_t OpenSSLEstimate(const CertFileInfo& file);

// The certificate's subject in OpenSSL's one-line form ("C = DE, CN = ..."),
// its values' characters as they are (not escaped as bytes).
std::wstring OpenSSLGetCertIssuedTo(const CertFileInfo& file);
// The subject's common name (its e-mail address when it has none, else
// empty), failing as OpenSSLCheckCert does.
std::wstring OpenSSLGetCertCommonName(const CertFileInfo& file);

// The DER-encoded detached signature over the content, at most maxSize bytes;
// a longer one raises ERR_INCONSISTENCY.
std::string OpenSSLSign(const SignedContent& content, const CertFileInfo& file, std::uint64_t maxSize);

// Whether the errors hold the record of a PKCS#12 file's integrity check
// failing (its MAC): the password given is not the file's.
bool IsWrongPkcs12Password(const Bast::Errors& errors);

// The record of the error queue's oldest entry, described with up to three
// more; empties the queue.
Bast::ErrorInfo MakeOpenSSLErrorInfo();

// One queue entry as text: file(line): function(): reason, D: data, F:x and the flags in hexadecimal,
// each part only when present.
std::wstring DescribeOpenSSLError(unsigned long code, const char* file, int line, const char* function,
                                  const char* data, int flags);

}  // namespace Corvane::Varn::COS
