#pragma once
// Internal to the signing code: owners for OpenSSL handles, the conversion of
// OpenSSL's error queue, PKCS#12 loading and the detached CMS signer shared
// by the certificate store and the certificate-file back end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace Corvane::Varn::COS {

class SignedContent;

namespace SignDetail {

template <auto FreeFunction>
struct Free {
    template <class T>
    void operator()(T* p) const
    {
        if (p != nullptr) FreeFunction(p);
    }
};

struct FreeCertStack {
    void operator()(STACK_OF(X509) * s) const
    {
        if (s != nullptr) sk_X509_pop_free(s, X509_free);
    }
};

using BioPtr = std::unique_ptr<BIO, Free<BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Free<X509_free>>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY_free>>;
using CertStackPtr = std::unique_ptr<STACK_OF(X509), FreeCertStack>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Free<CMS_ContentInfo_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Free<PKCS12_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Free<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Free<X509_STORE_CTX_free>>;

// A byte string wiped before its memory is released; for passwords.
class SecretString {
public:
    SecretString() = default;
    explicit SecretString(const std::wstring& text);
    ~SecretString();
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;

    const char* c_str() const { return value_.c_str(); }

private:
    std::string value_;
};

// Raises the error record of the queue's oldest error under the function's
// name and empties the queue.
[[noreturn]] void ThrowOpenSSLError(const char* function);

// A signing key with its certificate and the further certificates that came
// with it (the chain, signer's excluded, in file order).
struct SigningCredentials {
    PKeyPtr key;
    X509Ptr cert;
    CertStackPtr extra;
};

// Parses PKCS#12 data. A file that only the legacy algorithms (RC2, and the
// like) can decrypt is read again with the legacy provider loaded into a
// private library context for that one parse; the key and certificates are
// then moved into the default context so that nothing outlives it. Failures
// raise the OpenSSL error under function.
SigningCredentials LoadPkcs12(PKCS12* p12, const SecretString& password, bool withExtra, const char* function);

// A detached CMS signature (SHA-256, signed attributes content type, signing
// time and message digest; the signer's certificate, then the further ones)
// over the content, or over empty data when content is null.
CmsPtr SignDetached(const SigningCredentials& credentials, const SignedContent* content, const char* function);

// The DER form of a CMS structure.
std::string EncodeDer(CMS_ContentInfo* cms, const char* function);

// A size no signature by these credentials exceeds: the size of one made over
// empty data, with its signature value widened to the key's largest (ECDSA
// and DSA values vary in length) and room for the encoding of the signing
// time and the length fields to grow.
std::uint64_t SignatureUpperBound(const SigningCredentials& credentials, const char* function);

// The first common name of a name, or empty; bad text gives empty.
std::wstring CommonName(const X509_NAME* name);

}  // namespace SignDetail
}  // namespace Corvane::Varn::COS
