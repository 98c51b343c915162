/*
 * Turns a PKCS#12 structure and a password into a key and certificates, builds a detached CMS
 * signature from them, and converts OpenSSL's error queue into exceptions. Signing runs from
 * LoadPkcs12 through SignDetached to EncodeDer; SignatureUpperBound uses the last two for a trial
 * over no data. Parsing may fall back to a private library context, whose results are copied out
 * before it is freed. The thread's error queue is shared state: a throw reports its oldest entry
 * and empties it, so a tolerated error has to be cleared before work goes on.
 */
#include "varn/cos/sign/OpenSSLSupport.h"

#include <algorithm>
#include <cstdio>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/sign/OpenSSLSign.h"
#include "varn/cos/sign/SignedContent.h"

namespace Corvane::Varn::COS {

namespace SignDetail {

// Four bytes for each character and one more: a password of 8 characters reserves 33 bytes.
SecretString::SecretString(const std::wstring& text)
{
    // Reserved up front so the conversion never reallocates and leaves a
    // copy of the password behind in freed memory.
    value_.reserve(text.size() * 4 + 1);
    try {
        Bast::U16ToU8Sys(text, value_);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so a partly
        // converted password has to be wiped here.
        OPENSSL_cleanse(value_.data(), value_.size());
        throw;
    }
}

SecretString::~SecretString() { OPENSSL_cleanse(value_.data(), value_.size()); }

void ThrowOpenSSLError(const char* function) { throw Bast::Errors(MakeOpenSSLErrorInfo(), function, __LINE__); }

}  // namespace SignDetail

// Builds the code the way MakeOpenSSLErrorInfo does and compares the text, so the two formats must
// stay alike. Library 35 and reason 113 pack to 0x11800071, which gives "OpenSSL::11800071".
bool IsWrongPkcs12Password(const Bast::Errors& errors)
{
    char code[32];
    std::snprintf(code, sizeof code, "OpenSSL::%08lx",
                  static_cast<unsigned long>(ERR_PACK(ERR_LIB_PKCS12, 0, PKCS12_R_MAC_VERIFY_FAILURE)));
    for (const Bast::Error& e : errors)
        if (e.code == code) return true;
    return false;
}

namespace SignDetail {

namespace {

using LibCtxPtr = std::unique_ptr<OSSL_LIB_CTX, Free<OSSL_LIB_CTX_free>>;
using ProviderPtr = std::unique_ptr<OSSL_PROVIDER, Free<OSSL_PROVIDER_unload>>;

// A private library context with the default and legacy providers, made the
// calling thread's default while it lives. Members are released in reverse
// order: the thread's previous default first, the providers, the context.
class LegacyContext {
public:
    // If a step throws, the destructor does not run, but the members already set are released. The
    // default context is switched last, so no failure leaves the thread on a context that is being
    // freed.
    explicit LegacyContext(const char* function)
    {
        ctx_.reset(OSSL_LIB_CTX_new());
        if (ctx_ == nullptr) ThrowOpenSSLError(function);
        // A new context that loads a provider explicitly no longer gets the default one by itself.
        // Both are needed: the legacy provider has just the old algorithms.
        base_.reset(OSSL_PROVIDER_load(ctx_.get(), "default"));
        legacy_.reset(OSSL_PROVIDER_load(ctx_.get(), "legacy"));
        if (base_ == nullptr || legacy_ == nullptr) ThrowOpenSSLError(function);
        previous_ = OSSL_LIB_CTX_set0_default(ctx_.get());
        if (previous_ == nullptr) ThrowOpenSSLError(function);
    }
    // Runs before the members are released, so the thread is off this context by the time it is
    // freed. After an earlier Leave it does nothing.
    ~LegacyContext() { Leave(); }
    LegacyContext(const LegacyContext&) = delete;
    LegacyContext& operator=(const LegacyContext&) = delete;

    // Gives the thread its previous default context back.
    void Leave()
    {
        if (previous_ != nullptr) OSSL_LIB_CTX_set0_default(previous_);
        previous_ = nullptr;
    }

private:
    LibCtxPtr ctx_;
    ProviderPtr base_;
    ProviderPtr legacy_;
    OSSL_LIB_CTX* previous_ = nullptr;
};

// Raises nothing itself: on false the reason is still in the error queue, where LoadPkcs12
// inspects it.
bool Parse(PKCS12* p12, const SecretString& password, bool withExtra, SigningCredentials& out)
{
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // Must start as null: PKCS12_parse appends to a stack it is given and makes a new one only for
    // null.
    STACK_OF(X509)* extra = nullptr;
    const int ok = PKCS12_parse(p12, password.c_str(), &key, &cert, withExtra ? &extra : nullptr);
    out.key.reset(key);
    out.cert.reset(cert);
    out.extra.reset(extra);
    return ok == 1;
}

// Copies by way of DER, since an X509 keeps a tie to the context it was decoded in and a mere
// reference would share that tie.
X509Ptr CopyCert(X509* cert, const char* function)
{
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    if (length <= 0) ThrowOpenSSLError(function);
    // d2i_X509 moves the pointer it is given, so der keeps the start of the buffer for the free
    // below, which comes before the null check to cover failure too.
    const unsigned char* p = der;
    X509Ptr copy(d2i_X509(nullptr, &p, length));
    OPENSSL_free(der);
    if (copy == nullptr) ThrowOpenSSLError(function);
    return copy;
}

// Moves the parsed objects into the (now current) default context.
SigningCredentials Rehome(const SigningCredentials& in, const char* function)
{
    SigningCredentials out;
    if (in.key != nullptr) {
        unsigned char* der = nullptr;
        const int length = i2d_PrivateKey(in.key.get(), &der);
        if (length <= 0) ThrowOpenSSLError(function);
        const unsigned char* p = der;
        out.key.reset(d2i_AutoPrivateKey(nullptr, &p, length));
        // This buffer holds the private key in the clear, so it is wiped as it is freed, before
        // the result is checked.
        OPENSSL_clear_free(der, static_cast<std::size_t>(length));
        if (out.key == nullptr) ThrowOpenSSLError(function);
    }
    if (in.cert != nullptr) out.cert = CopyCert(in.cert.get(), function);
    if (in.extra != nullptr) {
        out.extra.reset(sk_X509_new_null());
        if (out.extra == nullptr) ThrowOpenSSLError(function);
        for (int i = 0; i < sk_X509_num(in.extra.get()); ++i) {
            X509Ptr copy = CopyCert(sk_X509_value(in.extra.get(), i), function);
            if (sk_X509_push(out.extra.get(), copy.get()) <= 0) ThrowOpenSSLError(function);
            // The stack owns the certificate only once the push has succeeded; until then copy
            // frees it if the push fails.
            copy.release();
        }
    }
    return out;
}

}  // namespace

// Tries the thread's default context first and the legacy providers only if that fails, for
// example on a file encrypted with 40-bit RC2. A result without certificate or key is not refused
// here; callers check for what they need.
SigningCredentials LoadPkcs12(PKCS12* p12, const SecretString& password, bool withExtra, const char* function)
{
    SigningCredentials credentials;
    if (Parse(p12, password, withExtra, credentials)) return credentials;
    // A wrong password shows in the MAC; only other failures may be an
    // algorithm that the default provider no longer offers.
    const unsigned long last = ERR_peek_last_error();
    if (ERR_GET_LIB(last) == ERR_LIB_PKCS12 && ERR_GET_REASON(last) == PKCS12_R_MAC_VERIFY_FAILURE)
        ThrowOpenSSLError(function);
    // Otherwise a failure of the second attempt would be reported with the first attempt's error,
    // which is older.
    ERR_clear_error();

    // The context must outlive every object parsed inside it.
    LegacyContext context(function);
    // Declared after context, so it is destroyed first, also when an exception is thrown.
    SigningCredentials legacy;
    if (!Parse(p12, password, withExtra, legacy)) ThrowOpenSSLError(function);
    // Has to come before Rehome, which decodes into the current default context; otherwise the
    // copies would belong to the context about to be freed.
    context.Leave();
    return Rehome(legacy, function);
}

// Null content signs empty data, which serves to measure a signature. The credentials need both
// certificate and key.
CmsPtr SignDetached(const SigningCredentials& credentials, const SignedContent* content, const char* function)
{
    // CMS_PARTIAL holds back the signing until CMS_dataFinal, so certificates and data can be
    // added first. CMS_BINARY keeps line ends in the data unchanged; a signature over translated
    // bytes would not match the content.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (cms == nullptr) ThrowOpenSSLError(function);
    if (CMS_add1_signer(cms.get(), credentials.cert.get(), credentials.key.get(), EVP_sha256(), flags) == nullptr)
        ThrowOpenSSLError(function);
    // The signer's certificate is in already (first); the further ones follow
    // in file order, each once.
    for (int i = 0; credentials.extra != nullptr && i < sk_X509_num(credentials.extra.get()); ++i) {
        X509* cert = sk_X509_value(credentials.extra.get(), i);
        if (cert == nullptr) ThrowOpenSSLError(function);
        if (X509_cmp(cert, credentials.cert.get()) == 0) continue;
        if (CMS_add1_cert(cms.get(), cert) != 1) {
            // A certificate that occurs twice in the file is fine: the second add is refused and
            // skipped. Other errors still raise.
            if (ERR_GET_REASON(ERR_peek_last_error()) != CMS_R_CERTIFICATE_ALREADY_PRESENT)
                ThrowOpenSSLError(function);
            ERR_clear_error();
        }
    }
    // Detached: the data run through the digest filters into a null sink.
    BioPtr chain(CMS_dataInit(cms.get(), nullptr));
    if (chain == nullptr) ThrowOpenSSLError(function);
    if (content != nullptr) {
        // The digest covers the pieces in the order Read delivers them, as one stream. A short
        // write counts as failure, since the digest would lack bytes.
        content->Read([&](const std::uint8_t* data, std::size_t size) {
            if (BIO_write(chain.get(), data, static_cast<int>(size)) != static_cast<int>(size))
                ThrowOpenSSLError(function);
        });
    }
    // The digest is finished and the signature value made here; before this call the message
    // cannot be encoded as signed.
    if (CMS_dataFinal(cms.get(), chain.get()) != 1) ThrowOpenSSLError(function);
    return cms;
}

// Encodes twice: a null target yields the length, then the bytes go straight into the string.
std::string EncodeDer(CMS_ContentInfo* cms, const char* function)
{
    const int length = i2d_CMS_ContentInfo(cms, nullptr);
    if (length <= 0) ThrowOpenSSLError(function);
    std::string der(static_cast<std::size_t>(length), '\0');
    // The encoder advances p past what it writes; der itself keeps the start.
    auto* p = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_CMS_ContentInfo(cms, &p) != length) ThrowOpenSSLError(function);
    return der;
}

// Makes a real signature over no data and widens its size. Content length does not matter, as the
// message holds only a digest of fixed size. For a P-256 key the largest value is 72 bytes: if the
// trial gave 70 in a message of 1500 bytes, the bound is 1500 + 2 + 16 = 1518.
std::uint64_t SignatureUpperBound(const SigningCredentials& credentials, const char* function)
{
    // Covers GeneralizedTime instead of UTCTime for the signing time (2
    // bytes) and a longer length field at each of the few nesting levels.
    constexpr std::int64_t kMargin = 16;
    CmsPtr cms = SignDetached(credentials, nullptr, function);
    const std::string der = EncodeDer(cms.get(), function);
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
    const ASN1_OCTET_STRING* value = signer != nullptr ? CMS_SignerInfo_get0_signature(signer) : nullptr;
    const int largest = EVP_PKEY_get_size(credentials.key.get());
    if (value == nullptr || largest <= 0) ThrowOpenSSLError(function);
    // Zero for RSA, whose signatures have the full key size each time.
    const std::int64_t widen = std::max<std::int64_t>(0, largest - ASN1_STRING_length(value));
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(der.size()) + widen + kMargin);
}

// Gives the first common name as text, or empty when the name is null, has none, or holds a value
// that does not convert. These cases raise nothing and look alike to the caller.
std::wstring CommonName(const X509_NAME* name)
{
    const int index = name != nullptr ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
    if (index < 0) return {};
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    const int length = value != nullptr ? ASN1_STRING_to_UTF8(&utf8, value) : -1;
    if (length < 0) {
        // The failure is tolerated, so its entry must not stay behind for a later throw to report.
        ERR_clear_error();
        return {};
    }
    const std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    try {
        return Bast::U8ToU16(text);
    } catch (const Bast::Errors&) {
        return {};
    }
}

}  // namespace SignDetail

std::wstring DescribeOpenSSLError(unsigned long code, const char* file, int line, const char* function,
                                  const char* data, int flags)
{
    std::wstring text;
    if (file != nullptr && *file != '\0') text += Bast::StrToWStr(file);
    if (line != 0) text += L"(" + Bast::ToWStr(line) + L")";
    if (function != nullptr && *function != '\0') text += L": " + Bast::StrToWStr(function) + L"()";
    const char* reason = ERR_reason_error_string(code);
    if (reason != nullptr && *reason != '\0') text += L": " + Bast::StrToWStr(reason);
    // Only with this flag is data a printable string; without it the pointer must not be read as
    // text.
    if ((flags & ERR_TXT_STRING) != 0 && data != nullptr && *data != '\0')
        text += L", D: " + Bast::StrToWStr(data);
    if (flags != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(flags));
        text += L", F:x" + Bast::StrToWStr(hex);
    }
    return text;
}

// The oldest entry gives the code because it is nearest to the cause; later ones are often added
// by the callers further up. An empty queue yields "OpenSSL::00000000" with no description.
Bast::ErrorInfo MakeOpenSSLErrorInfo()
{
    const char* file = nullptr;
    const char* function = nullptr;
    const char* data = nullptr;
    int line = 0;
    int flags = 0;
    unsigned long code = ERR_get_error_all(&file, &line, &function, &data, &flags);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lx", code & 0xFFFFFFFFul);
    Bast::ErrorInfo info(std::string("OpenSSL::") + hex);
    std::wstring* slots[] = {&info.Data1, &info.Data2, &info.Data3, &info.Data4};
    for (std::wstring* slot : slots) {
        if (code == 0) break;
        *slot = DescribeOpenSSLError(code, file, line, function, data, flags);
        // Fetching removes the entry, so each is described before the next is taken. With six
        // entries, four are described, the fifth is fetched and dropped, and the clear below
        // removes the sixth.
        code = ERR_get_error_all(&file, &line, &function, &data, &flags);
    }
    ERR_clear_error();
    return info;
}

}  // namespace Corvane::Varn::COS
