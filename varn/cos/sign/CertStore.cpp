#include "varn/cos/sign/CertStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include "bast/Dirs.h"
#include "bast/Files.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/Services.h"
#include "varn/cos/sign/OpenSSLSupport.h"
#include "varn/cos/sign/SignedContent.h"

namespace Corvane::Varn::COS {

using namespace SignDetail;

class StoreCertificate {
public:
    SigningCredentials credentials;
    CertInfo info;
};

namespace {

// Certificate and key files are small; anything larger is not one.
constexpr std::uintmax_t kMaxStoreFileSize = 1 << 20;
// Room for a large CA bundle.
constexpr std::uintmax_t kMaxBundleSize = 16 << 20;

std::mutex settingsLock;
CertStoreSettings settings;

std::wstring WithSlash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'/') folder += L'/';
    return folder;
}

CertStoreSettings ResolvedSettings()
{
    CertStoreSettings s = GetCertStoreSettings();
    s.personalFolder = s.personalFolder.empty() ? Bast::GetUserDataDir() + L"Certificates/" : WithSlash(s.personalFolder);
    s.trustedFolder = s.trustedFolder.empty() ? Bast::GetUserDataDir() + L"Certificates/Root/" : WithSlash(s.trustedFolder);
    return s;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// The regular files of a folder, by name; a missing folder has none.
std::vector<std::filesystem::path> FolderFiles(const std::wstring& folder, const char* function)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    const std::filesystem::path dir(Bast::U16ToU8(folder));
    if (!std::filesystem::exists(dir, ec)) return files;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) CORVANE_THROW(ERR_FILE_OPEN, function, folder, Bast::ToWStr(ec.message()));
    for (const auto& entry : it) {
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::uintmax_t limit)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) return std::nullopt;
    std::string bytes;
    try {
        Bast::FileReadContent(Bast::U8ToU16(path.string()), bytes);
    } catch (const Bast::Errors&) {
        return std::nullopt;
    }
    return bytes;
}

BioPtr MemoryBio(const std::string& bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Refuses every password prompt, so an encrypted key simply does not load.
int NoPassword(char*, int, int, void*) { return 0; }

CertStackPtr NewCertStack()
{
    CertStackPtr stack(sk_X509_new_null());
    if (stack == nullptr) throw std::bad_alloc();
    return stack;
}

void Push(STACK_OF(X509) * stack, X509Ptr cert)
{
    if (sk_X509_push(stack, cert.get()) <= 0) throw std::bad_alloc();
    cert.release();
}

// Every certificate of a file: a PKCS#7 bundle (DER or PEM), PEM
// certificates or one DER certificate.
CertStackPtr ReadCertificates(const std::string& bytes)
{
    CertStackPtr certs = NewCertStack();
    PKCS7* p7 = nullptr;
    {
        BioPtr bio = MemoryBio(bytes);
        p7 = d2i_PKCS7_bio(bio.get(), nullptr);
    }
    if (p7 == nullptr) {
        BioPtr bio = MemoryBio(bytes);
        p7 = PEM_read_bio_PKCS7(bio.get(), nullptr, NoPassword, nullptr);
    }
    if (p7 != nullptr) {
        std::unique_ptr<PKCS7, Free<PKCS7_free>> owner(p7);
        STACK_OF(X509)* inside = PKCS7_type_is_signed(p7) && p7->d.sign != nullptr ? p7->d.sign->cert : nullptr;
        for (int i = 0; i < sk_X509_num(inside); ++i) {
            X509* cert = sk_X509_value(inside, i);
            if (X509_up_ref(cert) == 1) Push(certs.get(), X509Ptr(cert));
        }
    } else {
        BioPtr bio = MemoryBio(bytes);
        while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, NoPassword, nullptr)) Push(certs.get(), X509Ptr(cert));
        if (sk_X509_num(certs.get()) == 0) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
            if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()))) Push(certs.get(), X509Ptr(cert));
        }
    }
    ERR_clear_error();
    return certs;
}

// What a personal-store file holds.
struct StoreEntry {
    std::optional<SigningCredentials> credentials;
    // A PKCS#12 file that needs its password.
    bool locked = false;
    std::string bytes;
};

// Password-protected files opened in this process, by path, with the bytes
// they were opened from: a file changed since is locked again.
struct UnlockedEntry {
    std::string bytes;
    std::shared_ptr<StoreCertificate> certificate;
};
std::mutex unlockedLock;
std::map<std::wstring, UnlockedEntry> unlocked;

// A personal-store file as signing credentials, when it holds a certificate
// with its key; a PKCS#12 file whose MAC refuses the empty password as
// locked, with its bytes.
StoreEntry ReadStoreEntry(const std::filesystem::path& path, const char* function)
{
    StoreEntry result;
    const std::string ext = path.extension().string();
    std::string lower(ext);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool pkcs12 = lower == ".p12" || lower == ".pfx";
    if (!pkcs12 && lower != ".pem" && lower != ".crt" && lower != ".cer") return result;
    const std::optional<std::string> bytes = ReadSmallFile(path, kMaxStoreFileSize);
    if (!bytes) return result;

    SigningCredentials credentials;
    if (pkcs12) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes->data());
        Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes->size())));
        if (p12 == nullptr) {
            ERR_clear_error();
            return result;
        }
        // An empty password first; a file whose MAC refuses it has one.
        if (PKCS12_mac_present(p12.get()) && PKCS12_verify_mac(p12.get(), "", 0) != 1 &&
            PKCS12_verify_mac(p12.get(), nullptr, 0) != 1) {
            ERR_clear_error();
            result.locked = true;
            result.bytes = *bytes;
            return result;
        }
        try {
            credentials = LoadPkcs12(p12.get(), SecretString(), true, function);
        } catch (const Bast::Errors&) {
            ERR_clear_error();
            return result;  // unreadable without a password it does not ask for
        }
    } else {
        CertStackPtr certs = ReadCertificates(*bytes);
        BioPtr bio = MemoryBio(*bytes);
        credentials.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr));
        ERR_clear_error();
        if (credentials.key == nullptr) return result;
        credentials.extra = NewCertStack();
        while (X509* raw = sk_X509_shift(certs.get())) {
            X509Ptr cert(raw);
            if (credentials.cert == nullptr && X509_check_private_key(cert.get(), credentials.key.get()) == 1)
                credentials.cert = std::move(cert);
            else
                Push(credentials.extra.get(), std::move(cert));
        }
        ERR_clear_error();
    }
    if (credentials.key == nullptr || credentials.cert == nullptr) return result;
    result.credentials = std::move(credentials);
    return result;
}

// A certificate time as YYYY-MM-DD.
std::wstring DayText(const ASN1_TIME* time)
{
    std::tm tm{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) return L"?";
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return Bast::U8ToU16(text);
}

// Why the certificate's key may never sign; empty when it may. Without the
// key-usage extension there is no restriction.
std::wstring KeyUsageReason(X509* cert)
{
    const std::uint32_t flags = X509_get_extension_flags(cert);
    if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(cert) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) == 0)
        return L"its key usage does not allow signing";
    return {};
}

// Why the certificate cannot sign now; empty when it can.
std::wstring UnusableReason(X509* cert)
{
    if (std::wstring why = KeyUsageReason(cert); !why.empty()) return why;
    if (X509_cmp_current_time(X509_get0_notBefore(cert)) >= 0)
        return L"it is not valid before " + DayText(X509_get0_notBefore(cert));
    if (X509_cmp_current_time(X509_get0_notAfter(cert)) <= 0)
        return L"it expired on " + DayText(X509_get0_notAfter(cert));
    return {};
}

std::string Thumbprint(const X509* cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (X509_digest(cert, EVP_sha1(), digest, &length) != 1) throw std::bad_alloc();
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::shared_ptr<StoreCertificate> NewStoreCertificate(SigningCredentials credentials)
{
    auto entry = std::make_shared<StoreCertificate>();
    entry->credentials = std::move(credentials);
    X509* cert = entry->credentials.cert.get();
    entry->info.id = Thumbprint(cert);
    entry->info.issuedBy = CommonName(X509_get_issuer_name(cert));
    entry->info.issuedTo = CommonName(X509_get_subject_name(cert));
    entry->info.unusable = UnusableReason(cert);
    ERR_clear_error();
    return entry;
}

std::wstring PathText(const std::filesystem::path& path) { return Bast::U8ToU16(path.string()); }


// The store's entries: usable certificates, the password-protected files
// opened in this process as theirs, and the others as locked entries (no
// credentials, lockedFile set).
std::vector<std::shared_ptr<StoreCertificate>> LoadPersonalStore(const char* function)
{
    std::vector<std::shared_ptr<StoreCertificate>> entries;
    for (const auto& path : FolderFiles(ResolvedSettings().personalFolder, function)) {
        StoreEntry read = ReadStoreEntry(path, function);
        if (read.credentials) {
            entries.push_back(NewStoreCertificate(std::move(*read.credentials)));
            continue;
        }
        if (!read.locked) continue;
        const std::wstring file = PathText(path);
        {
            const std::lock_guard<std::mutex> guard(unlockedLock);
            const auto it = unlocked.find(file);
            if (it != unlocked.end() && it->second.bytes == read.bytes) {
                entries.push_back(it->second.certificate);
                continue;
            }
        }
        auto entry = std::make_shared<StoreCertificate>();
        entry->info.lockedFile = file;
        entry->info.issuedTo = Bast::U8ToU16(path.filename().string());
        entries.push_back(std::move(entry));
    }
    return entries;
}

StoreCertificatePtr FindOrRefuse(const CertInfo& info, const char* function)
{
    StoreCertificatePtr found;
    if (!CryptoAPIGetCertContextByID(info, found)) CORVANE_THROW(ERR_WRONG_PARAM, function, info.issuedTo);
    // A certificate out of its validity period still signs when asked to (a
    // time stamp may vouch for it); one whose key usage forbids it does not.
    if (const std::wstring why = KeyUsageReason(found->credentials.cert.get()); !why.empty())
        CORVANE_THROW(ERR_WRONG_PARAM, function, info.issuedTo, why);
    return found;
}

// ----- validation -----

std::uint64_t MapVerifyError(int error)
{
    using namespace ChainError;
    switch (error) {
    case X509_V_OK:
        return 0;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return kNotTimeValid;
    case X509_V_ERR_CERT_REVOKED:
        return kRevoked;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
        return kRevocationStatusUnknown;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_CA_MD_TOO_WEAK:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_EE_KEY_TOO_SMALL:
        return kSignatureNotValid;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
        return kNotValidForUsage;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return kUntrustedRoot;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return kPartialChain;
    case X509_V_ERR_PATH_LOOP:
        return kCyclic;
    case X509_V_ERR_INVALID_EXTENSION:
        return kInvalidExtension;
    case X509_V_ERR_INVALID_POLICY_EXTENSION:
    case X509_V_ERR_NO_EXPLICIT_POLICY:
        return kInvalidPolicyConstraints;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_INVALID_NON_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_PROXY_PATH_LENGTH_EXCEEDED:
        return kInvalidBasicConstraints;
    case X509_V_ERR_PERMITTED_VIOLATION:
        return kNameConstraintNotPermitted;
    case X509_V_ERR_EXCLUDED_VIOLATION:
        return kNameConstraintExcluded;
    case X509_V_ERR_SUBTREE_MINMAX:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX:
    case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
        return kUnsupportedNameConstraint;
    case X509_V_ERR_CERT_REJECTED:
        return kExplicitDistrust;
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
        return kUnsupportedCriticalExtension;
    default:
        // A problem without its own bit must still keep the chain from
        // passing as clean.
        return kNotValidForUsage;
    }
}

int CollectVerifyErrors(int ok, X509_STORE_CTX* ctx)
{
    if (ok == 0) {
        auto* bits = static_cast<std::uint64_t*>(X509_STORE_CTX_get_app_data(ctx));
        *bits |= MapVerifyError(X509_STORE_CTX_get_error(ctx));
    }
    return 1;  // go on, so that every problem of the chain is reported
}

bool SameOctets(const ASN1_OCTET_STRING* a, const ASN1_OCTET_STRING* b)
{
    return a != nullptr && b != nullptr && ASN1_OCTET_STRING_cmp(a, b) == 0;
}

std::uint32_t IssuerMatch(X509* cert, X509* issuer)
{
    if (SameOctets(X509_get0_authority_key_id(cert), X509_get0_subject_key_id(issuer)))
        return ChainInfo::kKeyMatchIssuer;
    const ASN1_INTEGER* serial = X509_get0_authority_serial(cert);
    if (serial != nullptr && ASN1_INTEGER_cmp(serial, X509_get0_serialNumber(issuer)) == 0)
        return ChainInfo::kExactMatchIssuer;
    return ChainInfo::kNameMatchIssuer;
}

void CheckChain(X509_STORE* store, X509* cert, STACK_OF(X509) * untrusted, std::optional<std::time_t> at,
                SignerStatus& signer, const char* function)
{
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    if (ctx == nullptr || X509_STORE_CTX_init(ctx.get(), store, cert, untrusted) != 1) ThrowOpenSSLError(function);
    std::uint64_t errors = 0;
    X509_STORE_CTX_set_app_data(ctx.get(), &errors);
    X509_STORE_CTX_set_verify_cb(ctx.get(), CollectVerifyErrors);
    if (at) X509_STORE_CTX_set_time(ctx.get(), 0, *at);
    const int verified = X509_verify_cert(ctx.get());
    if (verified != 1 && errors == 0) errors = MapVerifyError(X509_STORE_CTX_get_error(ctx.get()));
    if (verified != 1 && errors == 0) errors = ChainError::kNotValidForUsage;
    ERR_clear_error();

    std::uint32_t info = 0;
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
    const int n = sk_X509_num(chain);
    for (int i = 0; i + 1 < n; ++i) info |= IssuerMatch(sk_X509_value(chain, i), sk_X509_value(chain, i + 1));
    if (n > 0 && X509_self_signed(sk_X509_value(chain, n - 1), 0) == 1) info |= ChainInfo::kSelfSigned;
    ERR_clear_error();
    signer.chainErrors = errors;
    signer.chainInfo = info;
}

void AddAnchors(X509_STORE* store, const std::string& bytes)
{
    CertStackPtr certs = ReadCertificates(bytes);
    for (int i = 0; i < sk_X509_num(certs.get()); ++i) X509_STORE_add_cert(store, sk_X509_value(certs.get(), i));
    ERR_clear_error();  // a certificate twice is no problem
}

StorePtr BuildTrustStore(const char* function)
{
    const CertStoreSettings s = ResolvedSettings();
    StorePtr store(X509_STORE_new());
    if (store == nullptr) ThrowOpenSSLError(function);
    if (s.useSystemAnchors) X509_STORE_set_default_paths(store.get());
    // The library's own bundle is optional: without it the other anchors hold.
    try {
        const std::wstring bundle = GetResourceFullPath(L"Certs/NN-1.p7c", false);
        if (auto bytes = ReadSmallFile(Bast::U16ToU8(bundle), kMaxBundleSize)) AddAnchors(store.get(), *bytes);
    } catch (const Bast::Errors&) {
    }
    for (const auto& path : FolderFiles(s.trustedFolder, function)) {
        if (auto bytes = ReadSmallFile(path, kMaxStoreFileSize)) AddAnchors(store.get(), *bytes);
    }
    ERR_clear_error();
    return store;
}

// The subject's common name, else its e-mail address (subject attribute or
// alternative name).
std::wstring SignerName(X509* cert)
{
    std::wstring name = CommonName(X509_get_subject_name(cert));
    if (!name.empty()) return name;
    STACK_OF(OPENSSL_STRING)* emails = X509_get1_email(cert);
    if (sk_OPENSSL_STRING_num(emails) > 0) {
        try {
            name = Bast::U8ToU16(sk_OPENSSL_STRING_value(emails, 0));
        } catch (const Bast::Errors&) {
        }
    }
    X509_email_free(emails);
    return name;
}

// The time of a time-stamp token over the signer's signature value, when the
// token verifies and its signer chains to a trusted anchor.
std::optional<std::time_t> TimeStampTime(CMS_SignerInfo* si, X509_STORE* store)
{
    const int index = CMS_unsigned_get_attr_by_NID(si, NID_id_smime_aa_timeStampToken, -1);
    if (index < 0) return std::nullopt;
    X509_ATTRIBUTE* attribute = CMS_unsigned_get_attr(si, index);
    ASN1_TYPE* value = attribute != nullptr ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
    if (value == nullptr || value->type != V_ASN1_SEQUENCE) return std::nullopt;
    const unsigned char* p = value->value.sequence->data;
    std::unique_ptr<PKCS7, Free<PKCS7_free>> token(d2i_PKCS7(nullptr, &p, value->value.sequence->length));
    ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(si);
    if (token == nullptr || signature == nullptr) return std::nullopt;

    std::unique_ptr<TS_VERIFY_CTX, Free<TS_VERIFY_CTX_free>> ctx(TS_VERIFY_CTX_new());
    if (ctx == nullptr || X509_STORE_up_ref(store) != 1) return std::nullopt;
    TS_VERIFY_CTX_set_store(ctx.get(), store);  // owns the added reference now
    BIO* data = BIO_new_mem_buf(signature->data, signature->length);
    if (data == nullptr) return std::nullopt;
    TS_VERIFY_CTX_set_data(ctx.get(), data);  // owned by the context
    TS_VERIFY_CTX_set_flags(ctx.get(), TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_DATA);
    if (TS_RESP_verify_token(ctx.get(), token.get()) != 1) return std::nullopt;

    std::unique_ptr<TS_TST_INFO, Free<TS_TST_INFO_free>> info(PKCS7_to_TS_TST_INFO(token.get()));
    const ASN1_GENERALIZEDTIME* time = info != nullptr ? TS_TST_INFO_get_time(info.get()) : nullptr;
    std::tm tm{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) return std::nullopt;
    return timegm(&tm);
}

// Whether the message's content equals the one piece of data.
bool EmbeddedContentMatches(BIO* chain, const SignedContent& content)
{
    std::string embedded;
    char chunk[4096];
    for (int got; (got = BIO_read(chain, chunk, sizeof chunk)) > 0;) embedded.append(chunk, static_cast<std::size_t>(got));
    std::size_t at = 0;
    bool same = true;
    content.Read([&](const std::uint8_t* data, std::size_t size) {
        if (!same) return;
        if (size > embedded.size() - at || std::memcmp(embedded.data() + at, data, size) != 0)
            same = false;
        else
            at += size;
    });
    return same && at == embedded.size();
}

}  // namespace

CertStoreSettings GetCertStoreSettings()
{
    std::lock_guard<std::mutex> lock(settingsLock);
    return settings;
}

CertStoreSettings GetResolvedCertStoreSettings() { return ResolvedSettings(); }

void SetCertStoreSettings(const CertStoreSettings& value)
{
    std::lock_guard<std::mutex> lock(settingsLock);
    settings = value;
}

void CryptoAPIListCertificates(std::vector<CertInfo>& certificates)
{
    static const char* const fn = "Corvane::Varn::COS::CryptoAPIListCertificates";
    CORVANE_GUARD_BEGIN
    certificates.clear();
    ERR_clear_error();
    for (const auto& entry : LoadPersonalStore(fn)) {
        X509* cert = entry->credentials.cert.get();
        if (cert == nullptr) {
            // A locked file: what it holds is known only with its password.
            certificates.push_back(entry->info);
            continue;
        }
        if (entry->info.issuedTo.empty() || entry->info.issuedBy.empty()) continue;
        CertInfo info = entry->info;
        info.unusable = UnusableReason(cert);  // read now: time moves on
        certificates.push_back(std::move(info));
    }
    ERR_clear_error();
    VARN_GUARD_END(fn)
}

bool CryptoAPIGetCertContextByID(const CertInfo& info, StoreCertificatePtr& certificate)
{
    static const char* const fn = "Corvane::Varn::COS::CryptoAPIGetCertContextByID";
    CORVANE_GUARD_BEGIN
    if (info.issuedTo.size() < 2) CORVANE_THROW(ERR_WRONG_PARAM, fn, info.issuedTo);
    if (info.issuedBy.size() < 2) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (info.id.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    certificate.reset();
    const std::wstring wanted = Lower(info.issuedTo);
    for (auto& entry : LoadPersonalStore(fn)) {
        if (entry->credentials.cert == nullptr) continue;
        if (Lower(entry->info.issuedTo).find(wanted) == std::wstring::npos) continue;
        if (entry->info.issuedBy.empty() || entry->info.issuedBy != info.issuedBy) continue;
        if (entry->info.id != info.id) continue;
        certificate = std::move(entry);
        return true;
    }
    return false;
    VARN_GUARD_END(fn)
}

CertInfo CryptoAPIUnlockCertificate(const CertInfo& locked, const std::wstring& password)
{
    static const char* const fn = "Corvane::Varn::COS::CryptoAPIUnlockCertificate";
    CORVANE_GUARD_BEGIN
    ERR_clear_error();
    // Only a locked file the store lists now: never a path from elsewhere.
    std::optional<std::filesystem::path> found;
    for (const auto& path : FolderFiles(ResolvedSettings().personalFolder, fn))
        if (!locked.lockedFile.empty() && PathText(path) == locked.lockedFile) found = path;
    if (!found) CORVANE_THROW(ERR_WRONG_PARAM, fn, locked.lockedFile);
    StoreEntry read = ReadStoreEntry(*found, fn);
    if (!read.locked) CORVANE_THROW(ERR_WRONG_PARAM, fn, locked.lockedFile);
    const auto* p = reinterpret_cast<const unsigned char*>(read.bytes.data());
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(read.bytes.size())));
    if (p12 == nullptr) ThrowOpenSSLError(fn);
    const SecretString secret(password);
    if (PKCS12_verify_mac(p12.get(), secret.c_str(), -1) != 1) {
        ERR_clear_error();
        CORVANE_THROW(ERR_PDF_WRONG_PASSWORD, fn, locked.lockedFile);
    }
    SigningCredentials credentials = LoadPkcs12(p12.get(), secret, true, fn);
    if (credentials.key == nullptr || credentials.cert == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn, locked.lockedFile);
    std::shared_ptr<StoreCertificate> entry = NewStoreCertificate(std::move(credentials));
    {
        const std::lock_guard<std::mutex> guard(unlockedLock);
        unlocked[locked.lockedFile] = UnlockedEntry{std::move(read.bytes), entry};
    }
    ERR_clear_error();
    return entry->info;
    VARN_GUARD_END(fn)
}

std::uint64_t CryptoAPIEstimate(const CertInfo& info)
{
    static const char* const fn = "Corvane::Varn::COS::CryptoAPIEstimate";
    CORVANE_GUARD_BEGIN
    ERR_clear_error();
    const StoreCertificatePtr found = FindOrRefuse(info, fn);
    return SignatureUpperBound(found->credentials, fn);
    VARN_GUARD_END(fn)
}

std::string CryptoAPISign(const SignedContent& content, const CertInfo& info, std::uint64_t maxSize)
{
    static const char* const fn = "Corvane::Varn::COS::CryptoAPISign";
    CORVANE_GUARD_BEGIN
    if (maxSize == 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    ERR_clear_error();
    const StoreCertificatePtr found = FindOrRefuse(info, fn);
    CmsPtr cms = SignDetached(found->credentials, &content, fn);
    std::string der = EncodeDer(cms.get(), fn);
    if (der.size() > maxSize) CORVANE_THROW(ERR_SMALL_BUFFER, fn, Bast::ToWStr(der.size()), Bast::ToWStr(maxSize));
    return der;
    VARN_GUARD_END(fn)
}

void CryptoAPIValidate(ValidationResult& result, const SignedContent& content, const std::string& message,
                       bool detached)
{
    static const char* const fn = "Corvane::Varn::COS::CryptoAPIValidate";
    CORVANE_GUARD_BEGIN
    result.status = 0;
    result.signers.clear();
    if (!detached && content.PieceCount() != 1) CORVANE_THROW(ERR_NOT_IMPLEMENTED, fn, Bast::ToWStr(content.PieceCount()));
    ERR_clear_error();
    StorePtr store = BuildTrustStore(fn);

    // A signature's placeholder is padded with zero bytes after the DER
    // structure; the decoder reads the one structure and ignores the rest.
    const auto* p = reinterpret_cast<const unsigned char*>(message.data());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(message.size())));
    if (cms == nullptr) ThrowOpenSSLError(fn);
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (signers == nullptr) ThrowOpenSSLError(fn);

    // The content runs once through one digest filter per digest algorithm
    // of the signers; each signer's check then compares its signed digest
    // with the filter's. A detached message gets the data written into the
    // filters (ending in a null sink), so nothing is held in memory.
    BioPtr chain;
    bool contentMatches = true;
    if (detached) {
        BioPtr sink(BIO_new(BIO_s_null()));
        if (sink == nullptr) ThrowOpenSSLError(fn);
        chain.reset(CMS_dataInit(cms.get(), sink.get()));
        if (chain == nullptr) ThrowOpenSSLError(fn);
        sink.release();  // now the chain's tail
        content.Read([&](const std::uint8_t* data, std::size_t size) {
            if (BIO_write(chain.get(), data, static_cast<int>(size)) != static_cast<int>(size)) ThrowOpenSSLError(fn);
        });
    } else {
        chain.reset(CMS_dataInit(cms.get(), nullptr));
        if (chain == nullptr) ThrowOpenSSLError(fn);
        if (!EmbeddedContentMatches(chain.get(), content)) {
            result.status = 1;
            contentMatches = false;
        }
    }

    const int count = sk_CMS_SignerInfo_num(signers);
    if (count <= 0) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    CertStackPtr certs(CMS_get1_certs(cms.get()));
    for (int i = 0; i < count; ++i) {
        CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, i);
        result.signers.emplace_back();
        SignerStatus& signer = result.signers.back();
        X509* cert = nullptr;
        for (int j = 0; cert == nullptr && j < sk_X509_num(certs.get()); ++j) {
            if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(certs.get(), j)) == 0) cert = sk_X509_value(certs.get(), j);
        }
        if (cert == nullptr) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, L"signer certificate", Bast::ToWStr(i));
        signer.commonName = SignerName(cert);
        CMS_SignerInfo_set1_signer_cert(si, cert);

        const std::optional<std::time_t> stamped = TimeStampTime(si, store.get());
        ERR_clear_error();

        bool good = true;
        if (CMS_signed_get_attr_count(si) >= 0) good = CMS_SignerInfo_verify(si) == 1;
        if (good) good = CMS_SignerInfo_verify_content(si, chain.get()) == 1;
        ERR_clear_error();

        signer.signatureMatches = good && contentMatches;
        CheckChain(store.get(), cert, certs.get(), stamped, signer, fn);
        if (!good || signer.chainErrors != 0) result.status = 1;
    }
    VARN_GUARD_END(fn)
}

}  // namespace Corvane::Varn::COS
