#include <gtest/gtest.h>
#include <openssl/cms.h>

#include "tests/varn/cos/sign/SignTestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/cos/sign/OpenSSLSign.h"
#include "varn/io/Buffers.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace SignTest;

namespace {

struct FileCase {
    const char* file;
    const wchar_t* password;
    const char* anchor;  // the certificate to trust, in the fixtures folder
    int certificates;    // carried in the signature
    const wchar_t* signer;
};

const FileCase kFiles[] = {
    {"rsa.p12", L"rsa-pass", "rsa-cert.pem", 1, L"Tavro RSA Signer"},
    {"legacy.p12", L"legacy-pass", "rsa-cert.pem", 1, L"Tavro RSA Signer"},
    {"ec.p12", L"ec-pass", nullptr, 1, L"Tavro EC Signer"},
    {"chain.p12", L"chain-pass", "root.pem", 3, L"Tavro Chain Signer"},
};

// The common names of the certificates a signature carries.
std::vector<std::wstring> CarriedCertificates(const std::string& der)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size()));
    STACK_OF(X509)* certs = CMS_get1_certs(cms);
    std::vector<std::wstring> names;
    for (int i = 0; i < sk_X509_num(certs); ++i) {
        char buf[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(sk_X509_value(certs, i)), NID_commonName, buf, sizeof buf);
        names.push_back(Bast::StrToWStr(buf));
    }
    sk_X509_pop_free(certs, X509_free);
    CMS_ContentInfo_free(cms);
    return names;
}

}  // namespace

// Every fixture signs the document's ranges; the openssl command accepts the
// result, it carries the signer's certificate and the file's others, and our
// validation passes it once its anchor is trusted.
TEST(OpenSSLSign, SignsRangesThatVerify)
{
    const SampleDocument doc;
    IO::ConstStringBuffer stream(doc.bytes);
    const COS::SignedContent content(stream, doc.ranges);
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.file);
        const COS::CertFileInfo file{Fixture(c.file), c.password};
        EXPECT_TRUE(COS::OpenSSLCheckCert(file));
        const std::uint64_t estimate = COS::OpenSSLEstimate(file);
        const std::string der = COS::OpenSSLSign(content, file, estimate);
        EXPECT_LE(der.size(), estimate);
        const std::vector<std::wstring> carried = CarriedCertificates(der);
        EXPECT_EQ(carried.size(), static_cast<std::size_t>(c.certificates));
        EXPECT_NE(std::find(carried.begin(), carried.end(), c.signer), carried.end());
        if (HaveOpenSSLCommand()) {
            EXPECT_TRUE(OpenSSLCommandVerifies(der, doc.Covered()));
        }

        TempFolder trusted;
        if (c.anchor != nullptr) fs::copy_file(Bast::WStrToStr(Fixture(c.anchor)), trusted.Path() / "anchor.pem");
        COS::SetCertStoreSettings({trusted.WPath("none"), trusted.WPath() + L"/", false});
        COS::ValidationResult result;
        COS::CryptoAPIValidate(result, content, der, true);
        ASSERT_EQ(result.signers.size(), 1u);
        EXPECT_EQ(result.signers[0].commonName, c.signer);
        if (c.anchor != nullptr) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.signers[0].chainErrors, 0u);
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.signers[0].chainErrors, COS::ChainError::kUntrustedRoot);
        }
    }
}

// ECDSA values vary in length: the estimate must hold for every signature.
TEST(OpenSSLSign, EstimateBoundsEverySignature)
{
    for (const auto& [name, password] : {std::pair{"ec.p12", L"ec-pass"}, std::pair{"rsa.p12", L"rsa-pass"}}) {
        SCOPED_TRACE(name);
        const COS::CertFileInfo file{Fixture(name), password};
        const std::uint64_t estimate = COS::OpenSSLEstimate(file);
        std::size_t shortest = SIZE_MAX, longest = 0;
        for (int i = 0; i < 24; ++i) {
            const std::vector<std::string> pieces{std::string(static_cast<std::size_t>(i) * 37, static_cast<char>(i))};
            const std::string der = COS::OpenSSLSign(COS::SignedContent(pieces), file, estimate);
            shortest = std::min(shortest, der.size());
            longest = std::max(longest, der.size());
        }
        EXPECT_LE(longest, estimate);
        EXPECT_LE(estimate - shortest, 40u);  // an upper bound, not a waste

        // An RSA signature has one length, so one byte short must fail; an
        // ECDSA one may come out a byte or two shorter than all of the above
        // by chance, so it gets a room that no signature of its key fits.
        const std::size_t room = shortest - (std::string_view(name) == "ec.p12" ? 12 : 1);
        const std::vector<std::string> pieces{"x"};
        const Bast::Errors e = Catch([&] { COS::OpenSSLSign(COS::SignedContent(pieces), file, room); });
        EXPECT_TRUE(CheckErrorCode(e, ERR_INCONSISTENCY));
    }
}

TEST(OpenSSLSign, SubjectOnOneLine)
{
    EXPECT_EQ(COS::OpenSSLGetCertIssuedTo({Fixture("rsa.p12"), L"rsa-pass"}),
              L"C = DE, O = Tavro Test, CN = Tavro RSA Signer");
    EXPECT_EQ(COS::OpenSSLGetCertIssuedTo({Fixture("legacy.p12"), L"legacy-pass"}),
              L"C = DE, O = Tavro Test, CN = Tavro RSA Signer");
    // Names in other scripts keep their characters.
    EXPECT_EQ(COS::OpenSSLGetCertIssuedTo({Fixture("scripts.p12"), L"scripts-pass"}),
              L"O = Ελληνική Δοκιμή, CN = Иван Петров 张伟 مريم");
}

TEST(OpenSSLSign, Failures)
{
    const Bast::Errors missing = Catch([] { COS::OpenSSLCheckCert({Fixture("none.p12"), L"x"}); });
    EXPECT_TRUE(CheckErrorCode(missing, ERR_FILE_OPEN));

    // A wrong password: an OpenSSL record that tells why, without the password.
    for (const char* name : {"rsa.p12", "legacy.p12"}) {
        const Bast::Errors e = Catch([&] { COS::OpenSSLEstimate({Fixture(name), L"Wrong-Secret-42"}); });
        ASSERT_EQ(e.size(), 1u) << name;
        EXPECT_EQ(e[0].code.rfind("OpenSSL::", 0), 0u);
        EXPECT_EQ(e[0].code.size(), 17u);
        EXPECT_NE(e[0].Data1.find(L"mac verify failure"), std::wstring::npos) << e[0].Data1;
        EXPECT_EQ(e.ToString(false).find(L"Wrong-Secret-42"), std::wstring::npos);
    }

    // Not a PKCS#12 file at all.
    const Bast::Errors garbage = Catch([] { COS::OpenSSLCheckCert({Fixture("root.pem"), L""}); });
    ASSERT_FALSE(garbage.empty());
    EXPECT_EQ(garbage[0].code.rfind("OpenSSL::", 0), 0u);
}

TEST(OpenSSLSign, ErrorDescription)
{
    EXPECT_EQ(COS::DescribeOpenSSLError(0, "x.c", 12, "f", "detail", 2), L"x.c(12): f(), D: detail, F:x00000002");
    EXPECT_EQ(COS::DescribeOpenSSLError(0, "x.c", 0, "", "detail", 0), L"x.c");
}
