#pragma once
// Shared pieces of the signing tests: a sample document
// with the two ranges around a signature placeholder, certificates made on
// the fly, and a check of a signature with the openssl command.

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/cos/sign/SignedContent.h"

namespace SignTest {

namespace fs = std::filesystem;
using Corvane::Varn::COS::ByteRange;

inline std::wstring Fixture(const std::string& name)
{
    return Corvane::Bast::StrToWStr(std::string(TAVRO_TEST_DATA) + "/sign/" + name);
}

using Tavro::Test::Catch;
using Tavro::Test::ReadFile;
using Tavro::Test::WriteFile;
using TempFolder = Tavro::Test::TempDir;

// A document of more than two chunks with a placeholder gap of 100 bytes.
struct SampleDocument {
    std::string bytes;
    std::vector<ByteRange> ranges;

    SampleDocument()
    {
        for (int i = 0; i < 200'000; ++i) bytes.push_back(static_cast<char>((i * 131 + i / 7) & 0xFF));
        ranges = {{0, 70'000}, {70'100, 200'000 - 70'100}};
    }
    // The signed bytes as one string, for the openssl command.
    std::string Covered() const
    {
        std::string out;
        for (const auto& r : ranges) out += bytes.substr(static_cast<std::size_t>(r.offset), static_cast<std::size_t>(r.length));
        return out;
    }
};

inline bool HaveOpenSSLCommand() { return Tavro::Test::HaveTool("openssl"); }

// The openssl command's verdict on a detached signature (certificate chain
// not checked).
inline bool OpenSSLCommandVerifies(const std::string& der, const std::string& content)
{
    TempFolder dir;
    WriteFile(dir.Path() / "sig.der", der);
    WriteFile(dir.Path() / "content.bin", content);
    const std::string cmd = "openssl cms -verify -binary -inform DER -noverify -in '" + (dir.Path() / "sig.der").string() +
                            "' -content '" + (dir.Path() / "content.bin").string() + "' -out /dev/null 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

struct CertSpec {
    std::string commonName;  // empty: none
    bool keyUsage = true;
    long notBeforeDays = -1;
    long notAfterDays = 365;
    bool timeStamping = false;  // a time-stamping authority's certificate
    const char* keyUsageValue = "critical,digitalSignature";
};

// A self-signed EC certificate with its unencrypted key, as PEM text.
inline std::string MakeCertPem(const CertSpec& spec, std::string* certOnly = nullptr)
{
    static long serial = 1000;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), spec.notBeforeDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), spec.notAfterDays * 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Tavro Test"), -1, -1, 0);
    if (!spec.commonName.empty())
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(spec.commonName.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    if (spec.keyUsage) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_key_usage, spec.keyUsageValue);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (spec.timeStamping) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_ext_key_usage, "critical,timeStamping");
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    if (certOnly != nullptr) {
        char* p = nullptr;
        const long n = BIO_get_mem_data(bio, &p);
        certOnly->assign(p, static_cast<std::size_t>(n));
    }
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* p = nullptr;
    const long n = BIO_get_mem_data(bio, &p);
    std::string pem(p, static_cast<std::size_t>(n));
    BIO_free(bio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return pem;
}

}  // namespace SignTest
