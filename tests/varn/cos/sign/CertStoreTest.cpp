/*
 * Runs listing, unlocking, signing and validating against a certificate store made of two
 * temporary folders, one with personal certificates and one with trusted ones. A test writes files
 * into them, takes a CertInfo from the listing, passes it to CryptoAPIEstimate and then
 * CryptoAPISign, and validates the message over the same signed content. Status 0 means that both
 * signature and chain hold; on status 1, chainErrors tells whether the chain is at fault. Files
 * added between two calls count at the next call, and several tests rely on that to compare a
 * result before and after trust is given.
 */
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>
#include <openssl/ts.h>

#include <cstdio>
#include <ctime>

#include "tests/varn/cos/sign/SignTestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/cos/sign/OpenSSLSign.h"
#include "varn/io/Buffers.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace SignTest;
namespace ChainError = COS::ChainError;

namespace {

// A personal store and a trusted folder of our own, and no system anchors.
class CertStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(root.Path() / "my");
        fs::create_directory(root.Path() / "trusted");
        // The settings are held outside the fixture, so every test must set them and TearDown must
        // put the defaults back. The false keeps the system's anchors out; otherwise results would
        // depend on the machine.
        COS::SetCertStoreSettings({root.WPath("my"), root.WPath("trusted"), false});
    }
    void TearDown() override { COS::SetCertStoreSettings({}); }

    void AddPersonal(const std::string& name, const std::string& bytes) { WriteFile(root.Path() / "my" / name, bytes); }
    void Trust(const std::string& name, const std::string& bytes) { WriteFile(root.Path() / "trusted" / name, bytes); }
    void TrustFixture(const std::string& name) { Trust(name, ReadFile(Bast::WStrToStr(Fixture(name)))); }

    // Signs straight from a PKCS#12 fixture without the personal store, for tests that are only
    // about validation. Estimate and signature must use the same file and password, because the
    // estimate is the size the signature has to fit.
    static std::string SignFile(const COS::SignedContent& content, const char* name, const wchar_t* password)
    {
        const COS::CertFileInfo file{Fixture(name), password};
        return COS::OpenSSLSign(content, file, COS::OpenSSLEstimate(file));
    }

    // Detached means the message holds no content of its own and is checked against the given
    // ranges; pass false for a message that carries its content.
    static COS::ValidationResult Validate(const COS::SignedContent& content, const std::string& message,
                                          bool detached = true)
    {
        COS::ValidationResult result;
        COS::CryptoAPIValidate(result, content, message, detached);
        return result;
    }

    TempFolder root;
    SampleDocument doc;
};

}  // namespace

TEST_F(CertStore, ListsCertificatesWithWhyTheyCannotSign)
{
    // Receives the certificate without its key, which makes the entry for f-no-key.pem below.
    std::string goodCert;
    // The letters in front of the file names fix the order of the listing, which the checks by
    // index depend on.
    AddPersonal("a-good.pem", MakeCertPem({"Good Signer"}, &goodCert));
    AddPersonal("b-expired.pem", MakeCertPem({"Expired", true, -10, -1}));
    // The two numbers are days from now: this one becomes valid tomorrow, the one before ended
    // yesterday.
    AddPersonal("c-future.pem", MakeCertPem({"Future", true, 1, 10}));
    // No key-usage extension: no restriction.
    AddPersonal("d-no-usage.pem", MakeCertPem({"No Usage", false}));
    AddPersonal("e-no-name.pem", MakeCertPem({""}));
    AddPersonal("f-no-key.pem", goodCert);
    AddPersonal("g-password.p12", ReadFile(Bast::WStrToStr(Fixture("ec.p12"))));
    AddPersonal("h-notes.txt", MakeCertPem({"Wrong Extension"}));
    AddPersonal("i-ca-only.pem", MakeCertPem({"CA Only", true, -1, 365, false, "critical,keyCertSign,cRLSign"}));
    AddPersonal("j-nonrep.pem", MakeCertPem({"Non Repudiation", true, -1, 365, false, "critical,nonRepudiation"}));

    // The stale entry must be gone afterwards: the call replaces the list and does not append to
    // it.
    std::vector<COS::CertInfo> list{{"stale", L"x", L"y"}};
    COS::CryptoAPIListCertificates(list);
    struct Row {
        std::wstring issuedTo;
        std::wstring unusable;  // the start of the reason
    };
    // Three files must not show up: the one without a name, the one without a private key and the
    // one with a .txt extension. Certificates that have a key but cannot sign are kept, with the
    // reason, so a user can see why.
    const Row rows[] = {
        {L"Good Signer", L""},
        {L"Expired", L"it expired on "},
        {L"Future", L"it is not valid before "},
        {L"No Usage", L""},
        {L"g-password.p12", L""},
        {L"CA Only", L"its key usage does not allow signing"},
        {L"Non Repudiation", L""},
    };
    ASSERT_EQ(list.size(), std::size(rows));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].issuedTo, rows[i].issuedTo) << i;
        // rfind at position 0 tests for a prefix, as the reasons for expired and future
        // certificates go on with a date. An empty prefix matches any text, which is why the next
        // line compares emptiness as well.
        EXPECT_EQ(list[i].unusable.rfind(rows[i].unusable, 0), 0u) << Bast::U16ToU8(list[i].unusable);
        EXPECT_EQ(list[i].unusable.empty(), rows[i].unusable.empty()) << i;
    }
    EXPECT_EQ(list[0].issuedBy, L"Good Signer");
    EXPECT_EQ(list[0].id.size(), 20u);  // SHA-1 thumbprint
    EXPECT_TRUE(list[0].lockedFile.empty());
    // The password-protected file is listed by its name until it is opened.
    EXPECT_TRUE(list[4].id.empty());
    // Index 4, not 6, because files e and f were left out of the list.
    EXPECT_EQ(list[4].lockedFile, root.WPath("my") + L"/g-password.p12");

    // One without a key-usage extension signs; one whose key usage forbids it
    // is refused with the reason.
    IO::ConstStringBuffer stream(doc.bytes);
    const COS::SignedContent content(stream, doc.ranges);
    EXPECT_FALSE(COS::CryptoAPISign(content, list[3], COS::CryptoAPIEstimate(list[3])).empty());
    // The refusal already comes from the estimate, before anything is signed.
    const Bast::Errors refused = Catch([&] { COS::CryptoAPIEstimate(list[5]); });
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back().Data2, L"its key usage does not allow signing");

    // A personal folder that does not exist counts as an empty store, not as an error.
    COS::SetCertStoreSettings({root.WPath("missing"), root.WPath("trusted"), false});
    COS::CryptoAPIListCertificates(list);
    EXPECT_TRUE(list.empty());
}

// Two certificates with the same name differ only in their thumbprint, so the thumbprint must
// decide which one is meant.
TEST_F(CertStore, FindsByThumbprint)
{
    AddPersonal("one.pem", MakeCertPem({"Twin Signer"}));
    AddPersonal("two.pem", MakeCertPem({"Twin Signer"}));
    std::vector<COS::CertInfo> list;
    COS::CryptoAPIListCertificates(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0].id, list[1].id);

    COS::StoreCertificatePtr found;
    EXPECT_TRUE(COS::CryptoAPIGetCertContextByID({list[1].id, L"Twin Signer", L"twin"}, found));
    EXPECT_NE(found, nullptr);
    COS::CertInfo other = list[1];
    // One flipped bit gives a thumbprint that no certificate has. A miss returns false and also
    // clears the pointer, which still held the certificate found before.
    other.id[0] ^= 1;
    EXPECT_FALSE(COS::CryptoAPIGetCertContextByID(other, found));
    EXPECT_EQ(found, nullptr);

    // The thumbprint is a good one here, so the error is due to the one-letter name alone, and
    // Data1 repeats that name.
    const Bast::Errors e = Catch([&] { COS::CryptoAPIGetCertContextByID({list[0].id, L"Twin Signer", L"T"}, found); });
    EXPECT_TRUE(CheckErrorCode(e, ERR_WRONG_PARAM));
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0].Data1, L"T");
    // Names long enough do not make up for an empty thumbprint.
    EXPECT_TRUE(CheckErrorCode(Catch([&] { COS::CryptoAPIGetCertContextByID({"", L"ab", L"cd"}, found); }), ERR_WRONG_PARAM));
}

// A password-protected file opens with its password only, then signs as a
// store certificate; the file stays as it was, and once changed it is locked
// again.
TEST_F(CertStore, PasswordProtectedFileOpensWithItsPasswordAndSigns)
{
    const std::string bytes = ReadFile(Bast::WStrToStr(Fixture("rsa.p12")));
    AddPersonal("rsa.p12", bytes);
    std::vector<COS::CertInfo> list;
    COS::CryptoAPIListCertificates(list);
    ASSERT_EQ(list.size(), 1u);
    // A copy, since the list is filled again further down.
    const COS::CertInfo locked = list[0];
    ASSERT_FALSE(locked.lockedFile.empty());
    COS::StoreCertificatePtr found;
    // A locked entry has no thumbprint yet, so it cannot be used until it has been unlocked.
    EXPECT_TRUE(CheckErrorCode(Catch([&] { COS::CryptoAPIEstimate(locked); }), ERR_WRONG_PARAM));

    EXPECT_TRUE(CheckErrorCode(Catch([&] { COS::CryptoAPIUnlockCertificate(locked, L"wrong"); }), ERR_PDF_WRONG_PASSWORD));
    // An empty password is tried like any other and reported as wrong.
    EXPECT_TRUE(CheckErrorCode(Catch([&] { COS::CryptoAPIUnlockCertificate(locked, L""); }), ERR_PDF_WRONG_PASSWORD));
    COS::CertInfo elsewhere = locked;
    elsewhere.lockedFile = Fixture("rsa.p12");  // the same bytes, outside the store
    // Bytes and password are right, so the refusal is about the place: only files in the personal
    // folder can be unlocked.
    EXPECT_TRUE(CheckErrorCode(Catch([&] { COS::CryptoAPIUnlockCertificate(elsewhere, L"rsa-pass"); }), ERR_WRONG_PARAM));

    const COS::CertInfo opened = COS::CryptoAPIUnlockCertificate(locked, L"rsa-pass");
    EXPECT_EQ(opened.issuedTo, L"Tavro RSA Signer");
    EXPECT_EQ(opened.id.size(), 20u);
    EXPECT_TRUE(opened.lockedFile.empty());
    // The unlocked state outlasts the call: a new listing gives the certificate under its
    // thumbprint without asking for the password again.
    COS::CryptoAPIListCertificates(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, opened.id);
    EXPECT_TRUE(COS::CryptoAPIGetCertContextByID(opened, found));

    IO::ConstStringBuffer stream(doc.bytes);
    const COS::SignedContent content(stream, doc.ranges);
    const std::string der = COS::CryptoAPISign(content, opened, COS::CryptoAPIEstimate(opened));
    // A second opinion from the openssl command, left out on machines that do not have it.
    if (HaveOpenSSLCommand()) {
        EXPECT_TRUE(OpenSSLCommandVerifies(der, doc.Covered()));
    }
    EXPECT_EQ(ReadFile((root.Path() / "my" / "rsa.p12").string()), bytes);

    // Another file under the same name is locked again.
    AddPersonal("rsa.p12", ReadFile(Bast::WStrToStr(Fixture("ec.p12"))));
    COS::CryptoAPIListCertificates(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].lockedFile.empty());
    // With the file replaced, the thumbprint of the earlier certificate no longer finds anything.
    EXPECT_FALSE(COS::CryptoAPIGetCertContextByID(opened, found));
}

TEST_F(CertStore, SignsAndValidates)
{
    std::string cert;
    AddPersonal("signer.pem", MakeCertPem({"Store Signer"}, &cert));
    std::vector<COS::CertInfo> list;
    COS::CryptoAPIListCertificates(list);
    ASSERT_EQ(list.size(), 1u);

    IO::ConstStringBuffer stream(doc.bytes);
    const COS::SignedContent content(stream, doc.ranges);
    const std::uint64_t estimate = COS::CryptoAPIEstimate(list[0]);
    const std::string der = COS::CryptoAPISign(content, list[0], estimate);
    // The signature goes into space reserved beforehand, so the estimate must be an upper bound.
    EXPECT_LE(der.size(), estimate);
    if (HaveOpenSSLCommand()) {
        EXPECT_TRUE(OpenSSLCommandVerifies(der, doc.Covered()));
    }

    // Untrusted, then trusted.
    COS::ValidationResult result = Validate(content, der);
    // The signature itself matches the data; the missing trust alone is enough for status 1.
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.signers.size(), 1u);
    EXPECT_EQ(result.signers[0].chainErrors, ChainError::kUntrustedRoot);
    Trust("signer.pem", cert);
    result = Validate(content, der);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.signers[0].commonName, L"Store Signer");
    EXPECT_EQ(result.signers[0].chainErrors, 0u);
    // The signer is its own root, so there is no issuer link to report.
    EXPECT_EQ(result.signers[0].chainInfo, COS::ChainInfo::kSelfSigned);

    EXPECT_TRUE(CheckErrorCode(Catch([&] { COS::CryptoAPISign(content, list[0], 0); }), ERR_WRONG_PARAM));
    // The limit is enforced: a signature that does not fit raises an error and is not cut off.
    EXPECT_TRUE(CheckErrorCode(Catch([&] { COS::CryptoAPISign(content, list[0], 100); }), ERR_SMALL_BUFFER));
    COS::CertInfo unknown = list[0];
    unknown.id[3] ^= 1;
    EXPECT_TRUE(CheckErrorCode(Catch([&] { COS::CryptoAPIEstimate(unknown); }), ERR_WRONG_PARAM));
}

// A changed byte anywhere in the signed ranges breaks the signature, while
// bytes outside them (the placeholder) do not matter.
TEST_F(CertStore, DetectsChangedData)
{
    // Trusted from the start, so a status of 1 below can only come from the changed data.
    TrustFixture("rsa-cert.pem");
    IO::ConstStringBuffer stream(doc.bytes);
    const std::string der = SignFile(COS::SignedContent(stream, doc.ranges), "rsa.p12", L"rsa-pass");
    // Position 10 lies in the first range, 70050 in the gap between the ranges, and 199999 is the
    // last byte of the 200000-byte document.
    for (const auto& [position, covered] : {std::pair{10, true}, std::pair{70'050, false}, std::pair{199'999, true}}) {
        SCOPED_TRACE(position);
        std::string changed = doc.bytes;
        changed[static_cast<std::size_t>(position)] ^= 0x01;
        IO::ConstStringBuffer changedStream(changed);
        const COS::ValidationResult result = Validate(COS::SignedContent(changedStream, doc.ranges), der);
        EXPECT_EQ(result.status, covered ? 1 : 0);
        ASSERT_EQ(result.signers.size(), 1u);
        EXPECT_EQ(result.signers[0].commonName, L"Tavro RSA Signer");  // from the certificate
        // Damaged data must not be reported as a chain error; the two findings stay apart.
        EXPECT_EQ(result.signers[0].chainErrors, 0u);
    }
    // The placeholder pads the signature with zero bytes.
    EXPECT_EQ(Validate(COS::SignedContent(stream, doc.ranges), der + std::string(500, '\0')).status, 0);
}

TEST_F(CertStore, ChainStatus)
{
    IO::ConstStringBuffer stream(doc.bytes);
    const COS::SignedContent content(stream, doc.ranges);
    const std::string der = SignFile(content, "chain.p12", L"chain-pass");

    // The root travels with the signature but is nobody's anchor.
    COS::ValidationResult result = Validate(content, der);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.signers[0].chainErrors, ChainError::kUntrustedRoot);

    TrustFixture("root.pem");
    result = Validate(content, der);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.signers[0].commonName, L"Tavro Chain Signer");
    // Unlike a lone self-signed signer, this chain has a link from signer to root, so the issuer
    // flag joins the flag for the self-signed root.
    EXPECT_EQ(result.signers[0].chainInfo, COS::ChainInfo::kKeyMatchIssuer | COS::ChainInfo::kSelfSigned);
}

// A message that carries its content (a digest of the ranges): the content
// must equal the one piece given.
TEST_F(CertStore, EmbeddedContent)
{
    TrustFixture("rsa-cert.pem");
    // Any 20 bytes will do, as the validator only compares them with the piece it is given; the
    // document is not involved.
    const std::string digest(20, '\x5A');
    std::string der;
    {
        std::FILE* f = std::fopen(Bast::WStrToStr(Fixture("rsa.p12")).c_str(), "rb");
        PKCS12* p12 = d2i_PKCS12_fp(f, nullptr);
        std::fclose(f);
        EVP_PKEY* key = nullptr;
        X509* cert = nullptr;
        ASSERT_EQ(PKCS12_parse(p12, "rsa-pass", &key, &cert, nullptr), 1);
        BIO* in = BIO_new_mem_buf(digest.data(), static_cast<int>(digest.size()));
        // Without CMS_DETACHED the content is stored in the message. CMS_BINARY keeps OpenSSL from
        // converting line endings, so the bytes stay exactly as given.
        CMS_ContentInfo* cms = CMS_sign(cert, key, nullptr, in, CMS_BINARY);
        unsigned char* out = nullptr;
        // With a null output pointer OpenSSL allocates the buffer itself, hence the OPENSSL_free
        // below.
        const int n = i2d_CMS_ContentInfo(cms, &out);
        der.assign(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
        OPENSSL_free(out);
        CMS_ContentInfo_free(cms);
        BIO_free(in);
        X509_free(cert);
        EVP_PKEY_free(key);
        PKCS12_free(p12);
    }
    const std::vector<std::string> same{digest}, other{std::string(20, '\x5B')}, two{digest, digest};
    EXPECT_EQ(Validate(COS::SignedContent(same), der, false).status, 0);
    EXPECT_EQ(Validate(COS::SignedContent(other), der, false).status, 1);
    // Two pieces are refused even though each equals the content; the error gives their number.
    const Bast::Errors e = Catch([&] { Validate(COS::SignedContent(two), der, false); });
    EXPECT_TRUE(CheckErrorCode(e, ERR_NOT_IMPLEMENTED));
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0].Data1, L"2");
}

TEST_F(CertStore, BadInput)
{
    IO::ConstStringBuffer stream(doc.bytes);
    const COS::SignedContent content(stream, doc.ranges);
    const Bast::Errors garbage = Catch([&] { Validate(content, "not a signature"); });
    ASSERT_FALSE(garbage.empty());
    // A message that cannot be parsed surfaces as OpenSSL's own error, recognised by the prefix of
    // its code.
    EXPECT_EQ(garbage[0].code.rfind("OpenSSL::", 0), 0u);

    // A range past the end of the data names itself and the data size.
    const std::string der = SignFile(content, "ec.p12", L"ec-pass");
    // The second range starts inside the data but ends at 199990 + 20 = 200010, past the 200000
    // bytes there are.
    const std::vector<ByteRange> beyond{{0, 100}, {199'990, 20}};
    const Bast::Errors e = Catch([&] { Validate(COS::SignedContent(stream, beyond), der); });
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(CheckErrorCode(e, ERR_WRONG_FORMAT));
    EXPECT_EQ(e[0].Data1, L"199990");
    EXPECT_EQ(e[0].Data2, L"20");
    EXPECT_EQ(e[0].Data3, L"200000");
}

namespace {

// Clock callback for the response context: it reports the time stored behind data instead of the
// current one, and returns 1 for success.
int TokenTime(TS_RESP_CTX*, void* data, long* seconds, long* microseconds)
{
    *seconds = *static_cast<long*>(data);
    *microseconds = 0;
    return 1;
}

// Adds a time-stamp token over the signer's signature value, issued by the
// authority in tsaPem (certificate and key) at the given time.
std::string AddTimeStamp(const std::string& der, const std::string& tsaPem, long at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size()));
    // Belongs to cms, like the signature value read from it, so neither is freed on its own.
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
    const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(si);
    unsigned char md[32];
    // The token covers the signature value, not the document. That ties it to this one signature
    // and proves the signature existed at the stamped time.
    SHA256(value->data, static_cast<std::size_t>(value->length), md);

    TS_REQ* req = TS_REQ_new();
    TS_REQ_set_version(req, 1);
    TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
    X509_ALGOR* alg = X509_ALGOR_new();
    X509_ALGOR_set_md(alg, EVP_sha256());
    TS_MSG_IMPRINT_set_algo(imprint, alg);
    TS_MSG_IMPRINT_set_msg(imprint, md, sizeof md);
    TS_REQ_set_msg_imprint(req, imprint);
    // Asks for the authority's certificate inside the token, so that a validator can find it
    // there.
    TS_REQ_set_cert_req(req, 1);
    BIO* reqBio = BIO_new(BIO_s_mem());
    i2d_TS_REQ_bio(reqBio, req);

    BIO* pem = BIO_new_mem_buf(tsaPem.data(), static_cast<int>(tsaPem.size()));
    // Both reads go through the same buffer one after the other, so the certificate must come
    // before the key in tsaPem.
    X509* tsa = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(pem, nullptr, nullptr, nullptr);
    TS_RESP_CTX* ctx = TS_RESP_CTX_new();
    TS_RESP_CTX_set_signer_cert(ctx, tsa);
    TS_RESP_CTX_set_signer_key(ctx, key);
    ASN1_OBJECT* policy = OBJ_txt2obj("1.2.3.4.1", 1);
    // The request names no policy, so the response takes this default.
    TS_RESP_CTX_set_def_policy(ctx, policy);
    // Only digests added here are accepted in a request; without this line the SHA-256 imprint
    // would be rejected.
    TS_RESP_CTX_add_md(ctx, EVP_sha256());
    // The context keeps only the address of at, which is still alive when the response is created
    // on the next line.
    TS_RESP_CTX_set_time_cb(ctx, TokenTime, &at);
    TS_RESP* resp = TS_RESP_create_response(ctx, reqBio);
    // The token is owned by the response and goes away with it.
    PKCS7* token = resp != nullptr ? TS_RESP_get_token(resp) : nullptr;
    unsigned char* tokenDer = nullptr;
    const int tokenLength = token != nullptr ? i2d_PKCS7(token, &tokenDer) : -1;
    std::string out;
    // The token goes in as an unsigned attribute, which the signature does not cover, so the
    // signature stays valid. If any step fails, the result stays empty, which the caller checks
    // for.
    if (tokenLength > 0 &&
        CMS_unsigned_add1_attr_by_NID(si, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, tokenDer, tokenLength) == 1) {
        unsigned char* outDer = nullptr;
        const int n = i2d_CMS_ContentInfo(cms, &outDer);
        out.assign(reinterpret_cast<char*>(outDer), static_cast<std::size_t>(n));
        OPENSSL_free(outDer);
    }
    OPENSSL_free(tokenDer);
    TS_RESP_free(resp);
    TS_RESP_CTX_free(ctx);
    ASN1_OBJECT_free(policy);
    EVP_PKEY_free(key);
    X509_free(tsa);
    BIO_free(pem);
    BIO_free(reqBio);
    TS_REQ_free(req);
    TS_MSG_IMPRINT_free(imprint);
    X509_ALGOR_free(alg);
    CMS_ContentInfo_free(cms);
    return out;
}

}  // namespace

// A certificate that expired after signing passes when a trusted authority's
// time-stamp shows the signature was made while it was valid; an untrusted
// authority's time-stamp does not count.
TEST_F(CertStore, TimeStampSetsTheCheckingTime)
{
    std::string signerCert, tsaCert;
    // Valid from ten days ago until five days ago.
    AddPersonal("old.pem", MakeCertPem({"Old Signer", true, -10, -5}, &signerCert));
    const std::string tsaPem = MakeCertPem({"Tavro TSA", true, -30, 365, true}, &tsaCert);
    Trust("old.pem", signerCert);

    BIO* bio = BIO_new_mem_buf(signerCert.data(), static_cast<int>(signerCert.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    unsigned char thumb[20];
    unsigned length = 0;
    // The thumbprint is worked out here directly, in the form the store uses for its identifiers:
    // the 20 raw bytes of the certificate's SHA-1.
    X509_digest(cert, EVP_sha1(), thumb, &length);
    X509_free(cert);
    BIO_free(bio);
    const COS::CertInfo info{std::string(reinterpret_cast<char*>(thumb), length), L"Old Signer", L"Old Signer"};

    IO::ConstStringBuffer stream(doc.bytes);
    const COS::SignedContent content(stream, doc.ranges);
    // Signing goes through although the certificate has expired; it is the validation that reports
    // it.
    const std::string der = COS::CryptoAPISign(content, info, COS::CryptoAPIEstimate(info));
    EXPECT_EQ(Validate(content, der).signers[0].chainErrors, ChainError::kNotTimeValid);

    // Seven days back falls between the tenth and the fifth day, so at the stamped time the
    // signer's certificate was valid.
    const std::string stamped = AddTimeStamp(der, tsaPem, static_cast<long>(std::time(nullptr)) - 7 * 86400);
    ASSERT_FALSE(stamped.empty());
    COS::ValidationResult result = Validate(content, stamped);
    EXPECT_EQ(result.signers[0].chainErrors, ChainError::kNotTimeValid);  // authority not trusted
    Trust("tsa.pem", tsaCert);
    result = Validate(content, stamped);
    // With the authority trusted, the chain is checked at the stamped time and no longer at the
    // current one.
    EXPECT_EQ(result.signers[0].chainErrors, 0u);
    EXPECT_EQ(result.status, 0);
}
