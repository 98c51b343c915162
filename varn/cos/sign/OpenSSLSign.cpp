/*
 * Reads a PKCS#12 file afresh for each call, then checks it, reports its subject, bounds the size
 * of a signature or signs with it. Each public function takes the lock, gets the credentials
 * through Load and leaves the CMS work to the support routines; nothing parsed is kept between
 * calls. Signing and estimating load the file the same way, so an estimate holds for a later
 * signature as long as the file stays the same.
 */
#include "varn/cos/sign/OpenSSLSign.h"

#include <cstdio>
#include <mutex>

#include <openssl/err.h>
#include <openssl/x509.h>

#include "bast/Files.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/sign/OpenSSLSupport.h"
#include "varn/cos/sign/SignedContent.h"

namespace Corvane::Varn::COS {

using namespace SignDetail;

namespace {

// Not recursive: a public function here must not call another one while it holds the lock. Load
// expects the lock to be held already.
std::mutex openSSLLock;

struct CloseFile {
    void operator()(std::FILE* f) const
    {
        if (f != nullptr) std::fclose(f);
    }
};

// Opens, reads and parses the file. The caller holds the lock.
SigningCredentials Load(const CertFileInfo& file, bool withExtra, const char* function)
{
    // ThrowOpenSSLError reports the oldest queue entry, so leftovers of earlier work on this
    // thread would be taken for the cause of a failure here.
    ERR_clear_error();
    Pkcs12Ptr p12;
    {
        // An empty path is not tried at all and ends in the same ERR_FILE_OPEN as a file that does
        // not open. The inner block closes the file before any decryption starts.
        std::unique_ptr<std::FILE, CloseFile> f(file.path.empty() ? nullptr : Bast::FileOpen(file.path, L"rb"));
        if (f == nullptr) CORVANE_THROW(ERR_FILE_OPEN, function, file.path);
        // Decodes the outer structure only; the password comes into play in LoadPkcs12.
        p12.reset(d2i_PKCS12_fp(f.get(), nullptr));
    }
    if (p12 == nullptr) ThrowOpenSSLError(function);
    const SecretString password(file.password);
    SigningCredentials credentials = LoadPkcs12(p12.get(), password, withExtra, function);
    // Callers use the certificate without a check of their own, so its absence must end here. A
    // missing key is left to RequireKey.
    if (credentials.cert == nullptr) CORVANE_THROW(ERR_WRONG_FORMAT, function, L"no certificate", file.path);
    return credentials;
}

// Separate from Load because the functions that read just the subject have no use for the key.
void RequireKey(const SigningCredentials& credentials, const CertFileInfo& file, const char* function)
{
    if (credentials.key == nullptr) CORVANE_THROW(ERR_WRONG_FORMAT, function, L"no private key", file.path);
}

}  // namespace

// Returns true or raises; there is no false result. Loading with the further certificates makes
// this the same parse that signing does.
bool OpenSSLCheckCert(const CertFileInfo& file)
{
    static const char* const fn = "Corvane::Varn::COS::OpenSSLCheckCert";
    std::lock_guard<std::mutex> lock(openSSLLock);
    CORVANE_GUARD_BEGIN
    RequireKey(Load(file, true, fn), file, fn);
    return true;
    VARN_GUARD_END(fn)
}

// Needs the key because the bound comes from a trial signature. The further certificates are
// loaded as in OpenSSLSign; without them the bound would miss their bytes.
std::uint64_t OpenSSLEstimate(const CertFileInfo& file)
{
    static const char* const fn = "Corvane::Varn::COS::OpenSSLEstimate";
    std::lock_guard<std::mutex> lock(openSSLLock);
    CORVANE_GUARD_BEGIN
    const SigningCredentials credentials = Load(file, true, fn);
    RequireKey(credentials, file, fn);
    return SignatureUpperBound(credentials, fn);
    VARN_GUARD_END(fn)
}

std::wstring OpenSSLGetCertIssuedTo(const CertFileInfo& file)
{
    static const char* const fn = "Corvane::Varn::COS::OpenSSLGetCertIssuedTo";
    std::lock_guard<std::mutex> lock(openSSLLock);
    CORVANE_GUARD_BEGIN
    const SigningCredentials credentials = Load(file, false, fn);
    // Points into the certificate, so credentials must stay alive while subject is used.
    const X509_NAME* subject = X509_get_subject_name(credentials.cert.get());
    if (subject == nullptr) ThrowOpenSSLError(fn);
    BioPtr out(BIO_new(BIO_s_mem()));
    if (out == nullptr) CORVANE_THROW(ERR_FILE_OPEN, fn);
    // The one-line form, but with the values' characters as UTF-8 rather
    // than as \XX escapes of their bytes: a name in another script must read
    // as that name (it becomes the signature's Name).
    constexpr unsigned long kFlags = XN_FLAG_ONELINE & ~static_cast<unsigned long>(ASN1_STRFLGS_ESC_MSB);
    if (X509_NAME_print_ex(out.get(), subject, 0, kFlags) < 0) ThrowOpenSSLError(fn);
    std::string text;
    char chunk[256];
    // Drains the memory BIO until a read gives nothing: 600 bytes arrive as 256, 256 and 88.
    for (int got; (got = BIO_read(out.get(), chunk, sizeof chunk)) >= 1;) text.append(chunk, static_cast<std::size_t>(got));
    try {
        return Bast::U8ToU16(text);
    } catch (const Bast::Errors&) {
        // Not UTF-8 after all (a value OpenSSL could not convert): byte by byte.
        return Bast::StrToWStr(text);
    }
    VARN_GUARD_END(fn)
}

std::wstring OpenSSLGetCertCommonName(const CertFileInfo& file)
{
    static const char* const fn = "Corvane::Varn::COS::OpenSSLGetCertCommonName";
    std::lock_guard<std::mutex> lock(openSSLLock);
    CORVANE_GUARD_BEGIN
    const SigningCredentials credentials = Load(file, false, fn);
    const X509_NAME* subject = X509_get_subject_name(credentials.cert.get());
    if (subject == nullptr) ThrowOpenSSLError(fn);
    // The order is the preference: the e-mail address is tried only when no common name could be
    // read.
    for (const int nid : {NID_commonName, NID_pkcs9_emailAddress}) {
        // Starting at -1 finds the first entry of that type; with two common names the second is
        // ignored.
        const int at = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (at < 0) continue;
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
        if (length < 0) continue;
        const std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
        OPENSSL_free(utf8);
        // A skipped common name may have left an entry in the queue although the call succeeds.
        ERR_clear_error();
        return Bast::U8ToU16(text);
    }
    ERR_clear_error();
    return {};
    VARN_GUARD_END(fn)
}

std::string OpenSSLSign(const SignedContent& content, const CertFileInfo& file, std::uint64_t maxSize)
{
    static const char* const fn = "Corvane::Varn::COS::OpenSSLSign";
    std::lock_guard<std::mutex> lock(openSSLLock);
    CORVANE_GUARD_BEGIN
    const SigningCredentials credentials = Load(file, true, fn);
    RequireKey(credentials, file, fn);
    CmsPtr cms = SignDetached(credentials, &content, fn);
    std::string der = EncodeDer(cms.get(), fn);
    // The length is known only after signing, as ECDSA values vary. A signature of exactly maxSize
    // bytes passes; a longer one is refused, not cut.
    if (der.size() > maxSize) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(der.size()), Bast::ToWStr(maxSize));
    return der;
    VARN_GUARD_END(fn)
}

}  // namespace Corvane::Varn::COS
