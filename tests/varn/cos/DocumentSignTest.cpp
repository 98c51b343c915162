// Signing at save and validating signatures through the file container,
// checked against pdfsig and openssl where they are installed.
#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/cos/DocumentTestUtil.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "varn/adp/Document.h"
#include "varn/adp/Library.h"
#include "varn/adp/Values.h"
#include "varn/cos/DocumentSigner.h"
#include "varn/cos/Reader.h"
#include "varn/cos/crypto/SHA1.h"
#include "varn/cos/SignatureFields.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/cos/security/StandardSecurityHandler.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

using namespace DocumentTest;

namespace {

namespace fs = std::filesystem;

// The output is handed over whatever the exit status, so a caller can print it as the message of a
// failed assertion. Leave text null when only the status matters.
int Shell(const std::string& command, std::string* text = nullptr)
{
    TestCommand::Output out = TestCommand::Run(command);
    if (text) *text = out.text;
    return out.status;
}

using Tavro::Test::ReadFile;
using Tavro::Test::WriteFile;

// A wrong password is not noticed when these parameters are registered with AddSignatureField. It
// surfaces when Finalize signs, which is what the failed-signing test relies on.
COS::SignParams RsaParams(const char* password = "rsa-pass")
{
    COS::SignParams params;
    params.file.path = Bast::StrToWStr(std::string(TAVRO_TEST_DATA) + "/sign/rsa.p12");
    params.file.password = Bast::StrToWStr(password);
    return params;
}

// The certificate store settings belong to the process, not to a document, so the fixture saves
// them, points them at folders below its own temporary directory and puts them back. Each test can
// then choose whether the signer of rsa.p12 is trusted without affecting other tests.
class SignTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "trust");
        fs::copy_file(fs::path(TAVRO_TEST_DATA) / "sign/rsa-cert.pem", dir / "trust/rsa-cert.pem",
                      fs::copy_options::overwrite_existing);
        // Must come before the first Trust call, because Trust builds every setting from this copy
        // and TearDown restores it.
        saved = COS::GetCertStoreSettings();
        Trust(true);
    }
    void TearDown() override
    {
        COS::SetCertStoreSettings(saved);
        DocumentFixture::TearDown();
    }
    // The folder "none" is not created by the fixture, so switching trust off leaves no trusted
    // certificate to find. System anchors stay off in both cases, which keeps the result
    // independent of the machine. Starting from saved each time means repeated switching does not
    // pile up changes.
    void Trust(bool on)
    {
        COS::CertStoreSettings s = saved;
        s.trustedFolder = Bast::StrToWStr((dir / (on ? "trust" : "none")).string() + "/");
        s.personalFolder = Bast::StrToWStr((dir / "my").string() + "/");
        s.useSystemAnchors = false;
        COS::SetCertStoreSettings(s);
    }

    // Opens with the file flags false, true, for reading. The test that appends an update builds
    // its own IO::File with false, false, because it writes back into the same file. Without a
    // password the handler stays null.
    std::shared_ptr<COS::Document> OpenFile(const fs::path& p, const char* password = nullptr)
    {
        std::shared_ptr<COS::SecurityHandler> handler;
        if (password) handler = std::make_shared<COS::StandardSecurityHandler>(Bast::StrToWStr(password));
        auto file = std::make_shared<IO::File>(Bast::StrToWStr(p.string()), false, true);
        return std::make_shared<COS::Document>(file, false, handler, 0, COS::DocumentOptions{}, nullptr);
    }

    // Signs a corpus file into dir/name.
    fs::path SignCopy(const char* sample, const char* name, const char* password = nullptr)
    {
        auto doc = OpenFile(fs::path(TAVRO_CORPUS) / sample, password);
        const fs::path out = dir / name;
        IO::SafeSave target(Bast::StrToWStr(out.string()));
        // The output stream is put in place before the field is added and the save runs, so all
        // writes go to the new file and the corpus sample stays as it is.
        doc->SwitchStream(target.GetStream(), nullptr);
        COS::AddSignatureField(*doc, L"Signature1", RsaParams());
        // The signature is made inside Finalize, not when the field is added. A successful save
        // uses up the pending signature, which the next line checks.
        EXPECT_TRUE(doc->Finalize(nullptr));
        EXPECT_FALSE(doc->HasPendingSignature());
        // Comes after Finalize, when the stream holds the complete signed file, and before the
        // return, because callers open the file under its final name.
        target.Commit();
        return out;
    }

    // Opens the file anew, so the status comes from the bytes on disk and not from the state of
    // the document that signed them. The file must hold exactly one signature field, Signature1.
    // With none, the test is marked failed and a default status is returned, so that fields[0] is
    // not touched.
    COS::SignatureStatus Validate(const fs::path& p, const char* password = nullptr)
    {
        auto doc = OpenFile(p, password);
        auto fields = COS::ListSignatureFields(*doc);
        EXPECT_EQ(fields.size(), 1u);
        if (fields.empty()) return {};
        EXPECT_EQ(fields[0].name, L"Signature1");
        return doc->SigValidate(*fields[0].signature);
    }

    Tavro::Test::TempDir tmp{"tavro-sign"};
    // Initialised from tmp, so it has to stay declared after it: members are initialised in
    // declaration order.
    fs::path dir = tmp.Path();
    COS::CertStoreSettings saved;
};

TEST_F(SignTest, SignedFileVerifiesHereAndWithOtherTools)
{
    TAVRO_REQUIRE_CORPUS();
    const fs::path signedFile = SignCopy("reportlab-basic.pdf", "signed.pdf");
    const std::string bytes = ReadFile(signedFile);
    const auto at = bytes.find("/ByteRange [ ");
    ASSERT_NE(at, std::string::npos);
    long long a0, a, b, c;
    // The numbers are two pairs of offset and length. With [0 1000 9000 500] the file has 9500
    // bytes, '<' stands at 1000 and '>' at 8999: the gap between the ranges is exactly the
    // Contents string with its delimiters, and nothing else is left unsigned.
    ASSERT_EQ(std::sscanf(bytes.c_str() + at, "/ByteRange [ %lld %lld %lld %lld", &a0, &a, &b, &c), 4);
    EXPECT_EQ(a0, 0);
    EXPECT_EQ(static_cast<std::size_t>(b + c), bytes.size());
    EXPECT_EQ(bytes[static_cast<std::size_t>(a)], '<');
    EXPECT_EQ(bytes[static_cast<std::size_t>(b - 1)], '>');
    // Each patched number fills the ten characters of its placeholder,
    // padded with spaces, and the writer's own separator follows.
    const std::size_t fieldsAt = at + std::string("/ByteRange [ 0 ").size();
    const long long patched[] = {a, b, c};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string want = std::to_string(patched[i]);
        want.resize(10, ' ');
        // The step of 11 is ten characters of number and one separator. A value of 1000 has to
        // appear as its four digits, six padding spaces and the separator, so patching the number
        // moves no later byte.
        EXPECT_EQ(bytes.substr(fieldsAt + 11 * i, 11), want + " ") << "ByteRange field " << i;
    }
    // Three fields of 11 characters end at offset 33, so the closing bracket must stand right
    // there.
    EXPECT_EQ(bytes[fieldsAt + 33], ']');

    auto status = Validate(signedFile);
    EXPECT_EQ(status.status, 0);
    EXPECT_TRUE(status.coversWholeFile);
    ASSERT_EQ(status.signers.size(), 1u);
    EXPECT_EQ(status.signers[0].commonName, L"Tavro RSA Signer");

    // Untrusted, the same signature is not valid.
    Trust(false);
    // Status 1 is also what a changed byte gives in the tampering test, so the number alone does
    // not tell a missing trust anchor from a damaged file.
    EXPECT_EQ(Validate(signedFile).status, 1);
    Trust(true);

    std::string out;
    if (Shell("pdfsig -v", &out) == 0 || out.find("pdfsig") != std::string::npos) {
        ASSERT_EQ(Shell("pdfsig '" + signedFile.string() + "'", &out), 0) << out;
        EXPECT_NE(out.find("Signature is Valid"), std::string::npos) << out;
        EXPECT_NE(out.find("Total document signed"), std::string::npos) << out;
    }
    if (Shell("openssl version") == 0) {
        // The signed content is the file with the gap cut out. Taking everything from b to the end
        // equals the second range only because b + c was checked above to be the file size.
        WriteFile(dir / "content.bin", bytes.substr(0, static_cast<std::size_t>(a)) +
                                           bytes.substr(static_cast<std::size_t>(b)));
        std::string der;
        // Skips '<' and stops before '>', hence the length b - a - 2. With a = 1000 and b = 9000
        // that is 7998 hex digits, which the loop turns into 3999 bytes.
        const std::string hex = bytes.substr(static_cast<std::size_t>(a + 1), static_cast<std::size_t>(b - a - 2));
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) der.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        WriteFile(dir / "sig.der", der);  // trailing zero padding is ignored by the DER reader
        // The option -noverify leaves the signer's certificate chain unchecked, so the test
        // certificate needs no trust here, while the digest and the signature are still verified.
        // With -binary the content is taken byte for byte, without line-end conversion.
        EXPECT_EQ(Shell("openssl cms -verify -binary -inform DER -noverify -in '" + (dir / "sig.der").string() +
                          "' -content '" + (dir / "content.bin").string() + "' -out /dev/null",
                      &out),
                  0)
            << out;
    }
}

TEST_F(SignTest, TamperedOrUpdatedFilesLoseValidityOrCoverage)
{
    TAVRO_REQUIRE_CORPUS();
    const fs::path signedFile = SignCopy("ghostscript-basic.pdf", "signed.pdf");
    std::string bytes = ReadFile(signedFile);

    std::string flipped = bytes;
    // Flipping one bit in place keeps the length and every offset, so the file still opens and
    // lists its field, and validation reports a status instead of throwing.
    flipped[200] = static_cast<char>(flipped[200] ^ 0x01);
    WriteFile(dir / "flipped.pdf", flipped);
    EXPECT_EQ(Validate(dir / "flipped.pdf").status, 1);

    // An appended update: the signature still matches its ranges.
    {
        fs::copy_file(signedFile, dir / "updated.pdf");
        auto file = std::make_shared<IO::File>(Bast::StrToWStr((dir / "updated.pdf").string()), false, false);
        COS::Document doc(file, false, nullptr, 0, COS::DocumentOptions{}, nullptr);
        // Copying the catalog onto itself gives the save an object to append without changing what
        // the document says. The enclosing block ends the document and its file before Validate
        // opens the result.
        doc.CopyIndirectObject(doc, doc.GetRootID());
        ASSERT_TRUE(doc.Finalize(nullptr));
    }
    auto status = Validate(dir / "updated.pdf");
    EXPECT_EQ(status.status, 0);
    EXPECT_FALSE(status.coversWholeFile);

    // Ranges that reach the end of the file but are split in three do not
    // count as covering it, even though they sign the same bytes.
    auto doc = OpenFile(signedFile);
    auto sig = COS::ListSignatureFields(*doc).at(0).signature;
    auto ranges = sig->GetDictionary().Get("ByteRange")->GetArray();
    // With b = 9000 and c = 500 the second range is cut into 9000 490 and 9490 10. The pieces join
    // to the same bytes, so the digest still matches and only the coverage answer changes.
    const auto b = ranges.Get(2)->ToInt(), c = ranges.Get(3)->ToInt();
    // The new ranges go into a copy that exists only in memory. SigValidate takes the ranges from
    // the dictionary it is given and the bytes from the document's file.
    COS::Object split(*sig);
    auto arr = COS::NewArray();
    for (long long v : {0ll, static_cast<long long>(ranges.Get(1)->ToInt()), static_cast<long long>(b),
                        static_cast<long long>(c - 10), static_cast<long long>(b + c - 10), 10ll})
        arr->GetArray().PushBack(COS::NewObject(static_cast<std::int64_t>(v)));
    split.GetDictionary().Set("ByteRange", arr);
    auto s = doc->SigValidate(split);
    EXPECT_EQ(s.status, 0);
    EXPECT_FALSE(s.coversWholeFile);
}

TEST_F(SignTest, EncryptedDocumentKeepsContentsPlain)
{
    TAVRO_REQUIRE_CORPUS();
    const fs::path signedFile = SignCopy("encrypted-aes-128-pw-dev.pdf", "enc.pdf", "dev");
    auto status = Validate(signedFile, "dev");
    EXPECT_EQ(status.status, 0);
    EXPECT_TRUE(status.coversWholeFile);
    EXPECT_NE(status.name.find(L"Tavro RSA Signer"), std::wstring::npos);

    auto doc = OpenFile(signedFile, "dev");
    auto v = COS::ListSignatureFields(*doc).at(0).signature;
    // The Name is stored encrypted: as stored it differs from the plain text.
    std::vector<COS::ObjID> ids;
    doc->ListIndirectObjects(ids);
    // Guards against a loop that finds no signature dictionary and so compares nothing. The object
    // is recognised by its ByteRange, since its number is not known here.
    bool found = false;
    for (const auto& id : ids) {
        // Reads the object as the file stores it, still encrypted, whereas v came through the
        // normal decrypting path. Comparing the two shows which strings the writer encrypted.
        auto raw = doc->ReadIndirectObjectInternal(id, false, false, false);
        if (!raw->IsDictionary() || !raw->GetDictionary().Get("ByteRange")) continue;
        found = true;
        EXPECT_NE(raw->GetDictionary().Get("Name")->Text(), v->GetDictionary().Get("Name")->Text());
        // Equal in both readings, so Contents was stored unencrypted. PDF exempts the Contents of
        // a signature from encryption, and a verifier can take it straight from the file.
        EXPECT_EQ(raw->GetDictionary().Get("Contents")->Text(), v->GetDictionary().Get("Contents")->Text());
    }
    EXPECT_TRUE(found);
}

TEST_F(SignTest, FailedSigningLeavesFileAndStateAsTheyWere)
{
    TAVRO_REQUIRE_CORPUS();
    const std::string original = ReadFile(fs::path(TAVRO_CORPUS) / "reportlab-basic.pdf");
    // The buffer writes into the string held by the fixture, so files.back() shows what the save
    // left behind, while original is a separate copy to compare with. The deque keeps the string's
    // address stable.
    files.push_back(original);
    auto doc = std::make_shared<COS::Document>(std::make_shared<IO::StringBuffer>(files.back()), false, nullptr, 0,
                                               COS::DocumentOptions{}, nullptr);
    COS::AddSignatureField(*doc, L"Signature1", RsaParams("wrong"));
    // Only one signature can be pending at a time: a second is refused although its name is
    // different and its password is right.
    EXPECT_EQ(LastCode(Catch([&] { COS::AddSignatureField(*doc, L"Signature2", RsaParams()); })),
              "Varn::ERR_OBJECT_ALREADY_EXISTS");
    // The document already counts as saving before Finalize is called, so a failed save has to end
    // that state too, as checked below.
    EXPECT_TRUE(doc->IsSaving());
    // The signing fails (wrong password) after the placeholders and the table
    // were written: the whole save is dropped, from its first write on.
    EXPECT_FALSE(Catch([&] { doc->Finalize(nullptr); }).empty());
    EXPECT_EQ(files.back(), original);
    EXPECT_FALSE(doc->IsSaving());
    // The edit itself stays: the document is still modified and the signature
    // still pending, for a retry with the right credentials.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->HasPendingSignature());
    // Taken back, the signing asks nothing of the next save, and a new one
    // may be registered.
    doc->ClearSignParams();
    EXPECT_FALSE(doc->HasPendingSignature());
    EXPECT_TRUE(Catch([&] { COS::AddSignatureField(*doc, L"Signature2", RsaParams()); }).empty());
    EXPECT_TRUE(doc->HasPendingSignature());
}

TEST_F(SignTest, NewFieldNameSkipsEveryNameTheFormHas)
{
    // An empty field named Signature1 (the usual name of a field waiting to
    // be signed) and a text field Signature3: the new field is Signature2,
    // never a second Signature1 that readers would merge with the first.
    struct Case {
        const char* fields;
        const wchar_t* name;
    };
    // In the second case Signature1 and Signature3 are taken, and the result is the first gap, 2,
    // not one past the highest. Object 5 is also called Signature2, but there it is only a kid of
    // Signature3 and does not block the name. Listed directly in Fields, as in the third case, it
    // does, and 4 is next.
    const Case cases[] = {
        {"", L"Signature1"},
        {"/Fields [3 0 R 4 0 R]", L"Signature2"},
        {"/Fields [3 0 R 4 0 R 5 0 R]", L"Signature4"},
        {"/Fields 6 0 R", L"Signature1"},  // not an array: nothing taken
    };
    for (const auto& c : cases) {
        auto doc = Open(PdfBuilder()
                            .Add(1, std::string("<< /Type /Catalog /AcroForm << ") + c.fields + " >> >>")
                            .Add(3, "<< /FT /Sig /T (Signature1) >>")
                            .Add(4, "<< /FT /Tx /T (Signature3) /Kids [5 0 R] >>")
                            .Add(5, "<< /FT /Sig /T (Signature2) >>")
                            .Add(6, "<< /T (Signature1) >>")
                            .Build());
        EXPECT_EQ(COS::UnusedFieldName(*doc, L"Signature"), c.name) << c.fields;
    }
}

TEST_F(SignTest, MalformedSignatureDictionaries)
{
    auto doc = Open(PdfBuilder().Add(1, "<< /Type /Catalog >>").Build());
    struct Case {
        const char* text;
        const char* code;
        // The Data1 expected in the last error record. For a ByteRange with a wrong number of
        // elements it is that number, 3 or 0, and for a range beyond the end of the file it is the
        // range's offset.
        const char* data1;
    };
    const Case cases[] = {
        {"<< /ByteRange [0 1 2] /SubFilter /adbe.pkcs7.detached >>", "Varn::ERR_PDF_SYNTAX", "3"},
        {"<< /ByteRange [] /SubFilter /adbe.pkcs7.detached >>", "Varn::ERR_PDF_SYNTAX", "0"},
        {"<< /Type /Foo >>", "Varn::ERR_WRONG_PARAM", "Foo"},
        {"<< /ByteRange [0 10 20 5] /SubFilter /adbe.x509.rsa_sha1 >>", "Varn::ERR_NOT_IMPLEMENTED", ""},
        {"<< /ByteRange [0 10 20 5] >>", "Varn::ERR_NOT_IMPLEMENTED", ""},
        {"<< /ByteRange [0 10 20 5] /SubFilter /adbe.pkcs7.detached /Contents 5 >>", "Varn::ERR_PDF_SYNTAX", "3"},
        {"<< /ByteRange [0 10 100000 5] /SubFilter /adbe.pkcs7.sha1 >>", "Varn::ERR_WRONG_FORMAT", "100000"},
        // A detached signature's ranges are checked where the signed data
        // are gathered: before its Name, and before its Contents is parsed.
        {"<< /ByteRange [0 10 100000 5] /SubFilter /adbe.pkcs7.detached >>", "Varn::ERR_WRONG_FORMAT", "100000"},
        {"<< /ByteRange [0 10 100000 5] /SubFilter /ETSI.CAdES.detached /Name 5 >>", "Varn::ERR_WRONG_FORMAT",
         "100000"},
        {"<< /ByteRange [0 10 20 5] /SubFilter /adbe.pkcs7.detached /Name 5 >>", "Varn::ERR_PDF_SYNTAX", "3"},
        // Without ranges the signed data are empty: no digest to compare.
        {"<< /SubFilter /adbe.pkcs7.sha1 /Contents <3000> >>", "Varn::ERR_NOT_IMPLEMENTED", "0"},
        // The elements are taken as integers.
        {"<< /ByteRange [0 10 (x) 5] /SubFilter /adbe.pkcs7.detached >>", "Varn::ERR_WRONG_FORMAT", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A named string, because the buffer refers to the bytes without owning them and they must
        // live as long as the reader.
        std::string text = c.text;
        COS::Reader reader(doc.get(), 7, false, std::make_shared<IO::ConstStringBuffer>(text));
        auto object = reader.Read(false, false);
        const auto e = Catch([&] { doc->SigValidate(*object); });
        // Stops here when nothing was thrown, since back() on an empty error list would be
        // invalid.
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.LastCode(), c.code);
        EXPECT_EQ(Bast::WStrToStr(e.back().Data1), c.data1);
        // The case with (x) in its ranges also ends in ERR_WRONG_FORMAT, but has an empty Data1.
        // It fails while the elements are converted to integers, before any range is read, so the
        // function name is checked only where an offset is expected.
        if (e.LastCode() == std::string("Varn::ERR_WRONG_FORMAT") && *c.data1) {
            EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Document::SigGetHashOrData");
        }
    }
}

// Without byte ranges the signed data are the object digest of the catalog:
// every object once, a reference met again as its type and FF FF FF FF.
TEST_F(SignTest, ObjectDigestStandsInForMissingRanges)
{
    using namespace std::string_literals;
    // The keys are deliberately out of order. In the file Q names the stream first, but the digest
    // goes by sorted keys, so P is met first and carries the stream's content while Q gets the
    // short form.
    auto doc = Open(PdfBuilder()
                        .Add(1, "<< /Type /Catalog /Q 2 0 R /A [true null 7 -2.5 (hi)] /P 2 0 R >>")
                        .Add(2, "<< /Length 3 >>\nstream\nxyz\nendstream")
                        .Build());
    // Counts and lengths are four bytes, high byte first, and -2.5 becomes -3, written FF FF FF
    // FD. The literals are split because a hex escape would swallow a following hex digit such as
    // the A after \x01. The s suffix keeps the zero bytes, at which a plain C string would end.
    const std::string expected =
        "\x06\0\0\0\x04"                                                       // four keys, in byte order
        "\x04\0\0\0\x01" "A" "\x07\0\0\0\x05"                               // A: five elements
        "\x03\x01" "\x01" "\x01\0\0\0\x07" "\x02\xFF\xFF\xFF\xFD" "\x05\0\0\0\x02" "hi"  // -2.5 as its floor
        "\x04\0\0\0\x01" "P" "\x08\0\0\0\x01"                               // P: the stream
        "\x04\0\0\0\x06" "Length" "\x01\0\0\0\x03" "\0\0\0\x03" "xyz"
        "\x04\0\0\0\x01" "Q" "\x08\xFF\xFF\xFF\xFF"                          // Q: the stream again
        "\x04\0\0\0\x04" "Type" "\x04\0\0\0\x07" "Catalog"s;
    const std::vector<std::string> data = doc->SigGetHashOrData({}, 0);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0], expected);
    std::vector<COS::ObjID> visited;
    std::string again;
    doc->SigObjectDigest(doc->GetObject(doc->GetRootID()), visited, again);
    EXPECT_EQ(again, expected);
    // The catalog is not listed, because it was passed as an object and not reached through a
    // reference. Only the stream 2 0 was, and it appears once although two keys refer to it.
    EXPECT_EQ(visited, (std::vector<COS::ObjID>{{2, 0}}));
    // The digest of a visited object is its type alone.
    again.clear();
    // The list still holds 2 0 from the call above, so even the first mention in this call gets
    // the short form.
    doc->SigObjectDigest(COS::NewObject(COS::ObjID(2, 0)), visited, again);
    EXPECT_EQ(again, "\x08\xFF\xFF\xFF\xFF"s);

    COS::SHA1 sha;
    sha.Update(expected);
    // Mode 1 gives the SHA-1 of the same bytes that mode 0 returns as they are. Any other mode,
    // such as 2 below, is refused with the mode in Data1.
    EXPECT_EQ(doc->SigGetHashOrData({}, 1), std::vector<std::string>{sha.Digest()});
    const auto e = Catch([&] { doc->SigGetHashOrData({}, 2); });
    EXPECT_EQ(e.LastCode(), "Varn::ERR_INCONSISTENCY");
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(Bast::WStrToStr(e.back().Data1), "2");
    // With ranges, the bytes the file holds there.
    EXPECT_EQ(doc->SigGetHashOrData({{0, 4}, {5, 3}}, 0), (std::vector<std::string>{"%PDF", "1.4"}));
}

// Bytes whose reads fail from a position on, as a file cut or unreadable
// under the reader would.
class FailingStream final : public IO::Stream {
public:
    // bytes must outlive the stream.
    FailingStream(const std::string& bytes, std::int64_t failFrom) : inner(bytes), failFrom(failFrom) {}

    std::uint8_t GetChar(std::int64_t position) override
    {
        Check(position, 1);
        return inner.GetChar(position);
    }
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) override
    {
        Check(position, count);
        return inner.GetChars(position, count, buffer);
    }
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) override
    {
        Check(position, count);
        inner.GetChars(position, count, out);
    }
    // Reports the full size, not failFrom, so a range inside the file passes a check against the
    // size and fails only when it is read.
    std::int64_t GetSize() const override { return inner.GetSize(); }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) override
    {
        return inner.FindString(needle, from, to, direction);
    }
    void PutChar(std::int64_t position, std::uint8_t byte) override { inner.PutChar(position, byte); }
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) override
    {
        inner.PutChars(position, buffer, count);
    }
    void PutChars(std::int64_t position, const std::string& bytes) override { inner.PutChars(position, bytes); }
    bool IsReadOnly() const override { return true; }
    bool Resize(std::int64_t length, std::uint8_t fill) override { return inner.Resize(length, fill); }

private:
    void Check(std::int64_t position, std::uint32_t count) const
    {
        // The end of the read decides, not its start. With failFrom 12 a read of 4 bytes at 0
        // succeeds, one of 20 at 10 fails, and one ending exactly at 12 still succeeds. The sum is
        // made in 64 bits, so a large count cannot wrap it.
        if (position + count > failFrom) CORVANE_THROW(Varn::ERR_FILE_IO, "FailingStream::GetChars", L"unreadable");
    }
    IO::ConstStringBuffer inner;
    std::int64_t failFrom;
};

// A range that cannot be read ends in a record naming that range and the
// file size, after the reading error itself.
TEST(SignedData, AFailedRangeReadNamesItsRange)
{
    // In the first case the range 10 to 30 lies within the 40 bytes but crosses failFrom, so the
    // stream's own error comes first. In the second the range ends at 50, past the data but below
    // failFrom 100, so the stream's artificial failure plays no part.
    const struct {
        std::vector<COS::ByteRange> ranges;
        std::int64_t failFrom;
        const char* firstCode;
        const char* offset;
        const char* length;
    } cases[] = {
        {{{0, 4}, {10, 20}}, 12, "Varn::ERR_FILE_IO", "10", "20"},  // unreadable inside the file
        {{{0, 4}, {30, 20}}, 100, "Varn::ERR_WRONG_FORMAT", "30", "20"},  // beyond its end
    };
    const std::string bytes(40, 'x');
    for (const auto& c : cases) {
        for (unsigned mode : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.offset) + " mode " + std::to_string(mode));
            FailingStream stream(bytes, c.failFrom);
            const auto e = Catch([&] { COS::DocumentSigner::GetHashOrData(stream, c.ranges, mode); });
            // At least two records are needed: the front one is the cause, the back one is added
            // by the range loop and carries offset, length and file size.
            ASSERT_GE(e.size(), 2u);
            EXPECT_EQ(e.front().code, c.firstCode);
            EXPECT_EQ(e.LastCode(), "Varn::ERR_WRONG_FORMAT");
            EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Document::SigGetHashOrData");
            EXPECT_EQ(Bast::WStrToStr(e.back().Data1), c.offset);
            EXPECT_EQ(Bast::WStrToStr(e.back().Data2), c.length);
            EXPECT_EQ(Bast::WStrToStr(e.back().Data3), "40");
        }
    }
}

// The signing date: "M" as it parses, else (unparsable or absent)
// 1900-01-01 00:00:00 with offset 0. A range the validation cannot read
// ends in the record naming that range, as SigGetHashOrData's reads do.
TEST_F(SignTest, SigningDateAndUnreadableRanges)
{
    TAVRO_REQUIRE_CORPUS();
    const fs::path signedFile = SignCopy("reportlab-basic.pdf", "signed.pdf");
    auto doc = OpenFile(signedFile);
    const auto sig = COS::ListSignatureFields(*doc).at(0).signature;
    const COS::Date unset;
    // The fields run year, month, day, hour, minute, second, then the offset's hours and minutes.
    // The +01'30' below therefore ends in 1, 30.
    EXPECT_EQ(unset, (COS::Date{1900, 1, 1, 0, 0, 0, 0, 0}));
    const struct {
        const char* m;  // nullptr: no M
        COS::Date date;
    } cases[] = {
        {"D:20200102030405+01'30'", {2020, 1, 2, 3, 4, 5, 1, 30}},
        {"yesterday", unset},
        {nullptr, unset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m ? c.m : "no M");
        COS::Object copy(*sig);
        if (c.m) copy.GetDictionary().Set("M", COS::NewString(c.m));
        else copy.GetDictionary().Remove("M");
        const COS::SignatureStatus status = doc->SigValidate(copy);
        // Changing M does not spoil the signature, because the digest is taken over the bytes of
        // the file and the copy is changed only in memory.
        EXPECT_EQ(status.status, 0);
        EXPECT_EQ(status.signingDate, c.date);
    }

    const std::string bytes = ReadFile(signedFile);
    const auto ranges = sig->GetDictionary().Get("ByteRange")->GetArray();
    const std::string b = std::to_string(ranges.Get(2)->ToInt()), c = std::to_string(ranges.Get(3)->ToInt());
    // Only a read that includes the last byte fails. The first range is read without trouble, and
    // the second, which ends at the end of the file, is the one the error must name.
    FailingStream failing(bytes, static_cast<std::int64_t>(bytes.size()) - 1);
    // The signed bytes come from the stream passed in, separately from the document, which keeps
    // its own readable file. The failure can therefore only arise while the ranges are read.
    const auto e = Catch([&] { COS::DocumentSigner::Validate(*sig, failing, *doc); });
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e.front().code, "Varn::ERR_FILE_IO");
    EXPECT_EQ(e.LastCode(), "Varn::ERR_WRONG_FORMAT");
    EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Document::SigGetHashOrData");
    EXPECT_EQ(Bast::WStrToStr(e.back().Data1), b);
    EXPECT_EQ(Bast::WStrToStr(e.back().Data2), c);
    EXPECT_EQ(Bast::WStrToStr(e.back().Data3), std::to_string(bytes.size()));
}

}  // namespace

TEST_F(SignTest, TypedStoreReportsUnsavedChangesAsNotCovered)
{
    TAVRO_REQUIRE_CORPUS();
    const fs::path signedFile = SignCopy("reportlab-basic.pdf", "signed.pdf");
    ASSERT_TRUE(Corvane::Varn::ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr).empty());
    {
        namespace ADP = Corvane::Varn::ADP;
        auto file = std::make_shared<IO::File>(Bast::StrToWStr(signedFile.string()), false, true);
        ADP::Document store(file, nullptr, 10, nullptr);
        ADP::Memory::SwapablePtr<ADP::Stub> signature;
        // Finds the signature by its ByteRange among all records of the table. A record may yield
        // no object, hence the test for null before the dictionary is looked at.
        for (const auto& record : store.GetTable()) {
            const COS::ObjectPtr object = store.GetCOSObject(record.GetRep()->id);
            if (object && object->IsDictionary() && object->GetDictionary().Get("ByteRange")) signature = record;
        }
        ASSERT_TRUE(signature);
        // A null pointer is answered with a status that has no signers, not with an exception.
        EXPECT_EQ(store.ValidateSignature(ADP::Memory::SwapablePtr<ADP::Stub>()).signers.size(), 0u);
        COS::SignatureStatus status = store.ValidateSignature(signature);
        EXPECT_EQ(status.status, 0);
        EXPECT_TRUE(status.coversWholeFile);

        ADP::Memory::SwapablePtr<ADP::Stub> info(store.GetInfo());
        // Marks the record as modified in the store. Nothing is saved afterwards, so the file
        // keeps its signed bytes and only the coverage answer can change.
        info.SetModified();
        info->object->GetDictionary().Set("Title", COS::NewString("changed"));
        status = store.ValidateSignature(signature);
        EXPECT_EQ(status.status, 0) << "the signed bytes are still intact";
        EXPECT_FALSE(status.coversWholeFile) << "an unsaved change is not covered";
    }
    // The store and the pointers into it live in the block above, so they are gone before the
    // library is shut down.
    EXPECT_TRUE(Corvane::Varn::ADP::UnInitialize().empty());
}
