/*
 * Gives each test a scratch trust folder holding the certificate and another left empty, then
 * points the certificate store at one of them. Tests start with the certificate trusted and may
 * call Trust again at any time. Signed builds a plain PDF and signs it into a second file, whose
 * path it returns.
 */
#pragma once
// Documents signed with the test certificate, under a certificate store that
// trusts it (or not): the store's settings are the test's own and are put
// back afterwards.
#include <filesystem>

#include "Wrappers/DocumentTestUtil.h"
#include "varn/cos/Document.h"
#include "varn/cos/SignatureFields.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

namespace Tavro::Test {

class SignedDocumentFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // Must be read before the first Trust call, which replaces the store's settings.
        saved = Corvane::Varn::COS::GetCertStoreSettings();
        std::filesystem::create_directories(env.Root() / "trust");
        std::filesystem::create_directories(env.Root() / "none");
        std::filesystem::copy_file(std::filesystem::path(TAVRO_TEST_DATA) / "sign/rsa-cert.pem", env.Root() / "trust/rsa-cert.pem");
        Trust(true);
    }
    void TearDown() override
    {
        Corvane::Varn::COS::SetCertStoreSettings(saved);
        DocumentFixture::TearDown();
    }
    void Trust(bool on)
    {
        // Starts from the saved settings, not the previous call's, so repeated calls don't build
        // up.
        Corvane::Varn::COS::CertStoreSettings s = saved;
        s.trustedFolder = Corvane::Bast::StrToWStr((env.Root() / (on ? "trust" : "none")).string() + "/");
        s.personalFolder = Corvane::Bast::StrToWStr((env.Root() / "my").string() + "/");
        // Keeps the outcome independent of the certificates installed on the machine.
        s.useSystemAnchors = false;
        Corvane::Varn::COS::SetCertStoreSettings(s);
    }

    // A two-page file signed once with the test certificate.
    QString Signed(const std::string& name)
    {
        // For "a.pdf" the unsigned source is "plain-a.pdf", so input and output names differ.
        const QString plain = Put("plain-" + name, MakePdf({TestPage{}, TestPage{}}));
        const std::filesystem::path out = Files() / name;
        auto file = std::make_shared<Corvane::Varn::IO::File>(plain.toStdWString(), false, true);
        Corvane::Varn::COS::Document doc(file, false, nullptr, 0, Corvane::Varn::COS::DocumentOptions{}, nullptr);
        Corvane::Varn::IO::SafeSave target(Corvane::Bast::StrToWStr(out.string()));
        doc.SwitchStream(target.GetStream(), nullptr);
        Corvane::Varn::COS::SignParams params;
        params.file.path = Corvane::Bast::StrToWStr(std::string(TAVRO_TEST_DATA) + "/sign/rsa.p12");
        params.file.password = Corvane::Bast::StrToWStr("rsa-pass");
        Corvane::Varn::COS::AddSignatureField(doc, L"Signature1", params);
        // ASSERT_TRUE needs a void function; here a failure is recorded and Commit still runs.
        EXPECT_TRUE(doc.Finalize(nullptr));
        target.Commit();
        return Q(out);
    }

    Corvane::Varn::COS::CertStoreSettings saved;
};

}  // namespace Tavro::Test
