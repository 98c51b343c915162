// Whole encrypted files through the file container: streams that name their
// own crypt filter (the written make-fixtures.py files of tests/data/security)
// and a revision-2 file whose identifier is not 16 bytes long.
#include "tests/TestCommand.h"
#include "tests/varn/cos/DocumentTestUtil.h"

#include <fstream>
#include <map>
#include <sstream>
#include <cstdio>
#include <unistd.h>

#include "tests/varn/cos/security/SecurityTestUtil.h"
#include "varn/ErrorText.h"
#include "varn/cos/security/KeyAlgorithms.h"
#include "varn/cos/security/ObjectEncryption.h"
#include "varn/cos/security/StandardSecurityHandler.h"

using namespace DocumentTest;

namespace {

std::string FixtureBytes(const std::string& name)
{
    std::ifstream in(std::string(TAVRO_TEST_DATA) + "/security/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::shared_ptr<COS::SecurityHandler> EmptyPassword()
{
    return std::make_shared<COS::StandardSecurityHandler>(std::string());
}

const std::string kContent = "BT /F1 18 Tf 72 720 Td (Encrypted sample) Tj ET\n";

struct FixtureFile {
    const char* name;
    std::map<std::uint64_t, std::string> streams;  // decoded bytes; the Metadata stream (7) is checked apart
};

const FixtureFile kCryptFilterFiles[] = {
    {"v4-aes-crypt-identity.pdf", {{4, kContent}, {8, "Default crypt filter\n"}}},
    {"v4-rc4-crypt-array.pdf", {{4, kContent}, {8, "Identity, then Flate\n"}, {9, "StdCF named, then Flate\n"}}},
    {"v4-aes-named-filter.pdf", {{4, kContent}, {8, "StdCF named\n"}, {9, "RC4CF named, then Flate\n"}}},
    {"rc4-40-id36.pdf", {{4, kContent}}},
};

class EncryptedFile : public DocumentFixture {
protected:
    // Every object in use read, every stream decoded; the decoded streams by number.
    std::map<std::uint64_t, COS::ObjectPtr> ReadAll(COS::Document& doc)
    {
        std::map<std::uint64_t, COS::ObjectPtr> out;
        for (const auto& e : doc.ListStoredObjects()) {
            COS::ObjectPtr o = doc.ReadIndirectObjectInternal(e.GetID(), true, false, true);
            if (o->IsStream()) doc.DecodeIndirectObject(*o);
            out[e.number] = o;
        }
        return out;
    }

    static std::string InfoText(const std::map<std::uint64_t, COS::ObjectPtr>& objects, const char* key)
    {
        const auto it = objects.find(6);
        if (it == objects.end() || !it->second->IsDictionary()) return "(no Info)";
        const COS::ObjectPtr v = it->second->GetDictionary().Get(key);
        return v && v->IsString() ? v->Text() : "(no string)";
    }
};

// A V 4 file whose StmF and StrF name StdCF without any CF dictionary, its
// strings and streams RC4-encrypted with the file key of the empty user
// password (the O and U of the AES sample with that password, whose key
// depends on neither V nor the crypt filters). v and r replace V and R.
const char* const kSecondStream = "Second stream, (with parentheses)\n";
const char* const kTitle = "No crypt filters";

std::string StdCFWithoutCF(int v = 4, int r = 4)
{
    const SecurityTest::SampleFile& f = SecurityTest::kAes128Empty;
    const std::string id = SecurityTest::Bytes(f.firstID);
    const std::string key = COS::Encrypt_Algorithm_3_2("", id, 128, 4, SecurityTest::Bytes(f.o), f.p, true);
    EXPECT_EQ(key, SecurityTest::Bytes(f.fileKey));
    auto rc4 = [&](std::string data, std::uint64_t n) {
        COS::Encrypt_Algorithm_3_1(data, key, COS::ObjID(n, 0), false, false);
        return data;
    };
    auto hex = [](const std::string& bytes) {
        std::string out = "<";
        for (unsigned char c : bytes) {
            out += "0123456789abcdef"[c >> 4];
            out += "0123456789abcdef"[c & 15];
        }
        return out + ">";
    };
    auto stream = [&](const std::string& plain, std::uint64_t n) {
        const std::string data = rc4(plain, n);
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    PdfBuilder b;
    b.header = "%PDF-1.6\n";
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .Add(4, stream(kContent, 4))
        .Add(5, stream(kSecondStream, 5))
        .Add(6, "<< /Title " + hex(rc4(kTitle, 6)) + " >>")
        .Add(7, "<< /Filter /Standard /V " + std::to_string(v) + " /R " + std::to_string(r) +
                    " /Length 128 /StmF /StdCF /StrF /StdCF /O " + hex(SecurityTest::Bytes(f.o)) + " /U " +
                    hex(SecurityTest::Bytes(f.u)) + " /P " + std::to_string(f.p) + " >>");
    b.trailer = "/Root 1 0 R /Info 6 0 R /Encrypt 7 0 R /ID [" + hex(id) + " " + hex(id) + "]";
    return b.Build();
}

}  // namespace

// StdCF named without a CF dictionary is RC4 with the Encrypt dictionary's
// Length, as other readers take it; strict reading refuses the missing
// filter, and AES-256 stays a method this library does not provide.
TEST_F(EncryptedFile, StdCFWithoutCryptFiltersIsRC4)
{
    const std::string file = StdCFWithoutCF();
    std::shared_ptr<COS::Document> doc;
    ASSERT_NO_THROW(doc = Open(file, false, EmptyPassword()));
    std::map<std::uint64_t, COS::ObjectPtr> objects;
    ASSERT_NO_THROW(objects = ReadAll(*doc));
    ASSERT_TRUE(objects.count(4) && objects.count(5));
    EXPECT_EQ(objects[4]->Text(), kContent);
    EXPECT_EQ(objects[5]->Text(), kSecondStream);
    EXPECT_EQ(InfoText(objects, "Title"), kTitle);

    // Saved in full, the file keeps its Encrypt dictionary and reads the same.
    std::string saved;
    {
        COS::VersionInfo version;
        version.versionCode = doc->GetVersionCode();
        COS::Document dest(std::make_shared<IO::StringBuffer>(saved), false, version, doc->GetSecurityHandler(), 0,
                           doc->GetRootID(), doc->GetInfoID(), doc->GetFileID(0), doc->GetFileID(1),
                           COS::DocumentOptions{});
        dest.CopyAllObjects(*doc);
        ASSERT_TRUE(dest.Finalize(nullptr));
    }
    EXPECT_EQ(saved.find("/CF"), std::string::npos);
    auto reopened = Open(saved, false, EmptyPassword());
    const auto again = ReadAll(*reopened);
    ASSERT_TRUE(again.count(4));
    EXPECT_EQ(again.at(4)->Text(), kContent);
    EXPECT_EQ(InfoText(again, "Title"), kTitle);

    auto strict = Open(file, true, EmptyPassword());
    EXPECT_EQ(LastCode(Catch([&] { strict->ReadIndirectObjectInternal(COS::ObjID(4, 0), true, false, true); })),
              "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(LastCode(OpenError(StdCFWithoutCF(5, 5), false, EmptyPassword())), "Varn::ERR_PDF_UNSUPPORTED_FEATURE");
}

// A revision-4 RC4 file whose key is shorter than 128 bits (40 and 48 here)
// makes its object keys from the key completed with zero bytes to 16, as
// Acrobat and pdf.js read it; the empty user password opens it.
TEST_F(EncryptedFile, ShortRevision4KeysAreCompletedToSixteenBytes)
{
    for (const unsigned bits : {40u, 48u}) {
        SCOPED_TRACE(bits);
        const std::string id = "0123456789abcdef";
        const std::string o(32, '\x5a');
        const std::int32_t p = -3392;
        const std::string u = COS::Encrypt_Algorithm_3_5("", id, bits, 4, o, p, false);
        std::string key = COS::Encrypt_Algorithm_3_2("", id, bits, 4, o, p, false);
        ASSERT_EQ(key.size(), bits / 8);
        key.resize(16, '\0');
        std::string data = kContent;
        COS::Encrypt_Algorithm_3_1(data, key, COS::ObjID(4, 0), false, false);
        auto hex = [](const std::string& bytes) {
            std::string out = "<";
            for (unsigned char c : bytes) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
            return out + ">";
        };
        PdfBuilder b;
        b.header = "%PDF-1.6\n";
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
            .Add(4, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream")
            .Add(7, "<< /Filter /Standard /V 4 /R 4 /Length " + std::to_string(bits) +
                        " /CF << /StdCF << /AuthEvent /DocOpen /CFM /V2 /Length " + std::to_string(bits / 8) +
                        " >> >> /StmF /StdCF /StrF /StdCF /EncryptMetadata false /O " + hex(o) + " /U " + hex(u) +
                        " /P " + std::to_string(p) + " >>");
        b.trailer = "/Root 1 0 R /Encrypt 7 0 R /ID [" + hex(id) + " " + hex(id) + "]";
        std::shared_ptr<COS::Document> doc;
        ASSERT_NO_THROW(doc = Open(b.Build(), false, EmptyPassword()));
        COS::ObjectPtr content = doc->ReadIndirectObjectInternal(COS::ObjID(4, 0), true, false, true);
        doc->DecodeIndirectObject(*content);
        EXPECT_EQ(content->Text(), kContent);
    }
}

// Streams naming their own crypt filter of a V 4 file: a filter of a method
// this library does not know, one the CF dictionary lacks, and (in strict
// reading only) one whose Type is not CryptFilter are refused; the others
// decrypt with the method their CFM names.
TEST_F(EncryptedFile, CryptFiltersThatStreamsName)
{
    const std::string id = "0123456789abcdef";
    const std::string o(32, '\x5a');
    const std::int32_t p = -3392;
    const std::string u = COS::Encrypt_Algorithm_3_5("", id, 128, 4, o, p, false);
    const std::string key = COS::Encrypt_Algorithm_3_2("", id, 128, 4, o, p, false);
    auto hex = [](const std::string& bytes) {
        std::string out = "<";
        for (unsigned char c : bytes) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
        return out + ">";
    };
    auto encrypted = [&](std::uint64_t number) {
        std::string data = kContent;
        COS::Encrypt_Algorithm_3_1(data, key, COS::ObjID(number, 0), false, false);
        return data;
    };
    auto stream = [&](std::uint64_t number, const char* crypt) {
        const std::string data = encrypted(number);
        return std::string("<< /Filter [/Crypt] /DecodeParms [<< /Name /") + crypt + " >>] /Length " +
               std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    PdfBuilder b;
    b.header = "%PDF-1.6\n";
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
        .Add(4, stream(4, "StdCF"))
        .Add(5, stream(5, "Odd"))
        .Add(6, stream(6, "Typed"))
        .Add(8, stream(8, "Missing"))
        .Add(7, "<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /V2 /Length 16 >> /Odd << /CFM /AESV3 >> "
                "/Typed << /Type /Other /CFM /V2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF /EncryptMetadata false /O " +
                    hex(o) + " /U " + hex(u) + " /P " + std::to_string(p) + " >>");
    b.trailer = "/Root 1 0 R /Encrypt 7 0 R /ID [" + hex(id) + " " + hex(id) + "]";
    const std::string file = b.Build();
    struct Case {
        std::uint64_t object;
        const char* lenient;  // the code read leniently, "" when the data decrypt
        const char* strict;
    } cases[] = {
        {4, "", ""},
        {5, "Varn::ERR_PDF_UNSUPPORTED_FEATURE", "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
        {6, "", "Varn::ERR_PDF_STRUCTURE"},
        {8, "Varn::ERR_PDF_STRUCTURE", "Varn::ERR_PDF_STRUCTURE"},
    };
    for (const bool strict : {false, true}) {
        std::shared_ptr<COS::Document> doc;
        ASSERT_NO_THROW(doc = Open(file, strict, EmptyPassword()));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.object) + (strict ? " strict" : ""));
            const std::string want = strict ? c.strict : c.lenient;
            COS::ObjectPtr read;
            const Bast::Errors e = Catch([&] {
                read = doc->ReadIndirectObjectInternal(COS::ObjID(c.object, 0), true, false, true);
                doc->DecodeIndirectObject(*read);
            });
            if (want.empty()) {
                EXPECT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
                if (read) EXPECT_EQ(read->Text(), kContent);
            } else {
                EXPECT_EQ(LastCode(e), want);
            }
        }
    }
}

// An AES-256 file that leaves its strings and streams plain and encrypts
// only its embedded files (AuthEvent EFOpen) opens without a password, as
// poppler opens it: the page and the Info read as stored, and only the
// attachment raises the unsupported method. With encrypted streams the file
// is still refused.
std::string AttachmentOnlyAes256(const std::string& stmF)
{
    const std::string fill48(96, 'a'), fill32(64, 'b');
    PdfBuilder b;
    b.header = "%PDF-1.7\n";
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a.txt) 8 0 R] >> >> >>")
        .Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .Add(4, "<< /Length " + std::to_string(kContent.size()) + " >>\nstream\n" + kContent + "\nendstream")
        .Add(5, "<< /Type /EmbeddedFile /Filter [/Crypt] /DecodeParms [<< /Name /StdCF >>] /Length 32 >>\nstream\n" +
                    std::string(32, '\x9c') + "\nendstream")
        .Add(6, std::string("<< /Title (") + kTitle + ") >>")
        .Add(7, "<< /Filter /Standard /V 5 /R 6 /Length 256 /P -4 /O <" + fill48 + "> /U <" + fill48 + "> /OE <" +
                    fill32 + "> /UE <" + fill32 + "> /Perms <" + std::string(32, 'c') +
                    "> /CF << /StdCF << /AuthEvent /EFOpen /CFM /AESV3 /Length 32 >> >> /StmF " + stmF +
                    " /StrF /Identity /EFF /StdCF >>")
        .Add(8, "<< /Type /Filespec /F (a.txt) /EF << /F 5 0 R >> >>");
    b.trailer = "/Root 1 0 R /Info 6 0 R /Encrypt 7 0 R /ID [<00112233445566778899aabbccddeeff> "
                "<00112233445566778899aabbccddeeff>]";
    return b.Build();
}

TEST_F(EncryptedFile, Aes256EncryptingOnlyAttachmentsOpensWithoutPassword)
{
    std::shared_ptr<COS::Document> doc;
    ASSERT_NO_THROW(doc = Open(AttachmentOnlyAes256("/Identity"), false, EmptyPassword()));
    const auto read = [&](std::uint64_t n) {
        COS::ObjectPtr o = doc->ReadIndirectObjectInternal(COS::ObjID(n, 0), true, false, true);
        if (o->IsStream()) doc->DecodeIndirectObject(*o);
        return o;
    };
    EXPECT_EQ(read(4)->Text(), kContent);
    std::map<std::uint64_t, COS::ObjectPtr> objects{{6, read(6)}};
    EXPECT_EQ(InfoText(objects, "Title"), kTitle);
    const Bast::Errors attachment = Catch([&] { read(5); });
    EXPECT_EQ(LastCode(attachment), "Varn::ERR_PDF_UNSUPPORTED_FEATURE");
    // The attachment failed, not the file: the sentence says so.
    EXPECT_EQ(Varn::ErrorSentence(attachment, L"f.pdf"),
              L"f.pdf: the attachment is encrypted with AES-256, which Tavro cannot decrypt; the document itself "
              L"is readable");

    const Bast::Errors refused = OpenError(AttachmentOnlyAes256("/StdCF"), false, EmptyPassword());
    EXPECT_EQ(LastCode(refused), "Varn::ERR_PDF_UNSUPPORTED_FEATURE");
    EXPECT_EQ(Varn::ErrorSentence(refused, L"f.pdf"), L"f.pdf: This file uses AES-256 encryption, which Tavro cannot open");
}

// The tool shows the streams as mutool decodes them (qpdf takes an unknown
// crypt filter of a V 4 file for AES and warns, so its bytes differ); qpdf
// and mutool open the file with the empty user password, as the tool does.
TEST_F(EncryptedFile, StdCFWithoutCryptFiltersAgreesWithMutool)
{
    Tavro::Test::TempDir dir;
    const auto path = dir / "no-cf.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(path, StdCFWithoutCF()));
    const std::string quoted = "'" + path.string() + "'";
    const bool mutool = Tavro::Test::HaveTool("mutool");
    for (const auto& [n, plain] : std::map<int, std::string>{{4, kContent}, {5, kSecondStream}}) {
        SCOPED_TRACE(n);
        const auto ours = TestCommand::Run(std::string("'") + TAVRO_TOOL + "' stream " + quoted + " " + std::to_string(n),
                                           TestCommand::Errors::Drop);
        EXPECT_EQ(ours.status, 0);
        EXPECT_EQ(ours.text, plain);
        if (!mutool) continue;
        const auto theirs = TestCommand::Run("mutool show -b " + quoted + " " + std::to_string(n), TestCommand::Errors::Drop);
        EXPECT_EQ(theirs.status, 0);
        EXPECT_EQ(ours.text, theirs.text);
    }
    if (TestCommand::HaveQpdf()) {
        // 3: encrypted, and no password is needed.
        EXPECT_EQ(TestCommand::Run("qpdf --requires-password " + quoted).status, 3);
    }
    if (!mutool) GTEST_SKIP() << "mutool is not installed: the streams were not compared with it";
}

// The Metadata stream names the Identity crypt filter and reads as the plain
// XML it holds; the other streams decrypt with the filter they name or the
// default one; strings with the string filter. The Crypt filter is gone from
// the decoded dictionaries.
TEST_F(EncryptedFile, StreamsWithTheirOwnCryptFilter)
{
    for (const FixtureFile& f : kCryptFilterFiles) {
        SCOPED_TRACE(f.name);
        std::shared_ptr<COS::Document> doc;
        ASSERT_NO_THROW(doc = Open(FixtureBytes(f.name), false, EmptyPassword()));
        std::map<std::uint64_t, COS::ObjectPtr> objects;
        ASSERT_NO_THROW(objects = ReadAll(*doc));
        for (const auto& [n, text] : f.streams) {
            ASSERT_TRUE(objects.count(n)) << n;
            EXPECT_EQ(objects[n]->Text(), text) << n;
        }
        ASSERT_TRUE(objects.count(7));
        const COS::Object& metadata = *objects[7];
        EXPECT_EQ(metadata.Text().rfind("<?xpacket begin=", 0), 0u) << metadata.Text().substr(0, 40);
        EXPECT_NE(metadata.Text().find("<dc:title>Plain metadata</dc:title>"), std::string::npos);
        for (const auto& [n, o] : objects)
            if (o->IsStream()) {
                EXPECT_FALSE(o->GetDictionary().Get("Filter")) << n;
            }
        EXPECT_EQ(InfoText(objects, "Title"), "Crypt filter sample");
        EXPECT_EQ(InfoText(objects, "Producer"), "make-fixtures.py");
    }
}

// The same files against qpdf: every stream's decoded bytes agree.
TEST_F(EncryptedFile, StreamsAgreeWithQpdf)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    for (const FixtureFile& f : kCryptFilterFiles) {
        SCOPED_TRACE(f.name);
        const std::string path = std::string(TAVRO_TEST_DATA) + "/security/" + f.name;
        EXPECT_EQ(TestCommand::Run("qpdf --check '" + path + "' >/dev/null").status, 0);
        auto doc = Open(FixtureBytes(f.name), false, EmptyPassword());
        std::size_t compared = 0;
        for (const auto& [n, o] : ReadAll(*doc)) {
            if (!o->IsStream()) continue;
            const auto q = TestCommand::Run("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data '" +
                                                path + "'",
                                            TestCommand::Errors::Drop);
            EXPECT_EQ(q.status, 0) << n;
            EXPECT_EQ(o->Text(), q.text) << n;
            ++compared;
        }
        EXPECT_GE(compared, 2u);
    }
}

// poppler reads the page text of every fixture with the empty password too.
TEST_F(EncryptedFile, PopplerReadsThem)
{
    if (TestCommand::Run("pdftotext -v").status != 0) GTEST_SKIP() << "pdftotext is not installed";
    for (const FixtureFile& f : kCryptFilterFiles) {
        SCOPED_TRACE(f.name);
        const auto out = TestCommand::Run("pdftotext '" + std::string(TAVRO_TEST_DATA) + "/security/" + f.name +
                                          "' -", TestCommand::Errors::Drop);
        EXPECT_EQ(out.status, 0);
        EXPECT_NE(out.text.find("Encrypted sample"), std::string::npos) << out.text;
    }
}

// The first identifier enters the file key as the bytes it holds, whatever its
// length and however the string is written; other bytes give another key.
TEST_F(EncryptedFile, IdentifierBytesAsTheyStand)
{
    const std::string file = FixtureBytes("rc4-40-id36.pdf");
    ASSERT_FALSE(file.empty());
    const std::string id = "6f1c2d3e-4b5a-4978-8a1b-2c3d4e5f6a7b";
    const std::string literal = "/ID [(" + id + ") (" + id + ")]";
    const std::size_t at = file.rfind(literal);
    ASSERT_NE(at, std::string::npos);
    std::string hex, spacedUpper;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const auto c = static_cast<unsigned char>(id[i]);
        hex += "0123456789abcdef"[c >> 4];
        hex += "0123456789abcdef"[c & 15];
        spacedUpper += std::string(i % 4 == 0 ? " " : "") + "0123456789ABCDEF"[c >> 4] + "0123456789ABCDEF"[c & 15];
    }

    struct Case {
        const char* what;
        std::string first;  // the first identifier as written
        bool opens;
    };
    const Case cases[] = {
        {"literal", "(" + id + ")", true},
        {"hex", "<" + hex + ">", true},
        {"hex, upper case and spaces", "<" + spacedUpper + "\n>", true},
        {"escapes", "(\\066f1c2d3e-\\\n4b5a-4978-8a1b-2c3d4e5f6a7\\b)", false},  // \b is a backspace
        {"octal and continuation", "(\\066f1c2d3e-\\\n4b5a-4978-8a1b-2c3d4e5f6a7\\142)", true},
        {"one byte more", "(" + id + " )", false},
        {"one byte less", "(" + id.substr(1) + ")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trailer follows the table, so no offset moves.
        const std::string bytes = file.substr(0, at) + "/ID [" + c.first + " (" + id + ")]" +
                                  file.substr(at + literal.size());
        if (!c.opens) {
            EXPECT_EQ(LastCode(OpenError(bytes, false, EmptyPassword())), "Varn::ERR_PDF_WRONG_PASSWORD");
            continue;
        }
        std::shared_ptr<COS::Document> doc;
        ASSERT_NO_THROW(doc = Open(bytes, false, EmptyPassword()));
        EXPECT_EQ(doc->GetFileID(0), id);
        const auto objects = ReadAll(*doc);
        EXPECT_EQ(InfoText(objects, "Title"), "Crypt filter sample");
        ASSERT_TRUE(objects.count(4));
        EXPECT_EQ(objects.at(4)->Text(), kContent);
    }
    // A strict opening takes such an identifier too.
    EXPECT_NO_THROW(Open(file, true, EmptyPassword()));
}

// A full save keeps the identifier, which the key depends on, and so gives a
// file that opens with the same password.
TEST_F(EncryptedFile, FullSaveKeepsALongIdentifier)
{
    auto src = Open(FixtureBytes("rc4-40-id36.pdf"), false, EmptyPassword());
    std::string saved;
    {
        COS::VersionInfo version;
        version.versionCode = src->GetVersionCode();
        COS::Document dest(std::make_shared<IO::StringBuffer>(saved), false, version, src->GetSecurityHandler(), 0,
                           src->GetRootID(), src->GetInfoID(), src->GetFileID(0), src->GetFileID(1),
                           COS::DocumentOptions{});
        dest.CopyAllObjects(*src);
        ASSERT_TRUE(dest.Finalize(nullptr));
    }
    auto reopened = Open(saved, false, EmptyPassword());
    EXPECT_EQ(reopened->GetFileID(0), src->GetFileID(0));
    const auto objects = ReadAll(*reopened);
    EXPECT_EQ(InfoText(objects, "Title"), "Crypt filter sample");
    ASSERT_TRUE(objects.count(4));
    EXPECT_EQ(objects.at(4)->Text(), kContent);
}

// A file that leaves its metadata in the clear (EncryptMetadata false) keeps
// doing so through a full copy: the Metadata stream is written plain, the
// Encrypt dictionary still says so, and the copy reads back (and, when qpdf
// is there, checks) with the same password; the page content stays
// encrypted.
TEST_F(EncryptedFile, FullCopyKeepsTheMetadataInTheClear)
{
    const std::string kMetadata = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">Clear metadata</x:xmpmeta>";
    const struct {
        const char* cfm;
        bool aes;
    } ciphers[] = {{"V2", false}, {"AESV2", true}};
    for (const auto& c : ciphers) {
        SCOPED_TRACE(c.cfm);
        const std::string id = "0123456789abcdef";
        const std::string o(32, '\x5a');
        const std::int32_t p = -3392;
        const std::string u = COS::Encrypt_Algorithm_3_5("", id, 128, 4, o, p, false);
        const std::string key = COS::Encrypt_Algorithm_3_2("", id, 128, 4, o, p, false);
        std::string data = kContent;
        COS::Encrypt_Algorithm_3_1(data, key, COS::ObjID(4, 0), c.aes, false);
        auto hex = [](const std::string& bytes) {
            std::string out = "<";
            for (unsigned char ch : bytes) out += "0123456789abcdef"[ch >> 4], out += "0123456789abcdef"[ch & 15];
            return out + ">";
        };
        PdfBuilder b;
        b.header = "%PDF-1.6\n";
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>")
            .Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
            .Add(4, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream")
            .Add(5, "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(kMetadata.size()) + " >>\nstream\n" +
                        kMetadata + "\nendstream")
            .Add(7, std::string("<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /AuthEvent /DocOpen /CFM /") +
                        c.cfm + " /Length 16 >> >> /StmF /StdCF /StrF /StdCF /EncryptMetadata false /O " + hex(o) +
                        " /U " + hex(u) + " /P " + std::to_string(p) + " >>");
        b.trailer = "/Root 1 0 R /Encrypt 7 0 R /ID [" + hex(id) + " " + hex(id) + "]";
        auto src = Open(b.Build(), false, EmptyPassword());
        ASSERT_EQ(ReadAll(*src).at(5)->Text(), kMetadata);
        std::string saved;
        {
            COS::VersionInfo version;
            version.versionCode = src->GetVersionCode();
            COS::Document dest(std::make_shared<IO::StringBuffer>(saved), false, version, src->GetSecurityHandler(), 0,
                               src->GetRootID(), src->GetInfoID(), src->GetFileID(0), src->GetFileID(1),
                               COS::DocumentOptions{});
            dest.CopyAllObjects(*src);
            ASSERT_TRUE(dest.Finalize(nullptr));
        }
        EXPECT_NE(saved.find(kMetadata), std::string::npos) << "the metadata is written in the clear";
        EXPECT_EQ(saved.find(kContent), std::string::npos) << "the content stays encrypted";
        EXPECT_NE(saved.find("/EncryptMetadata false"), std::string::npos);
        auto reopened = Open(saved, false, EmptyPassword());
        const auto objects = ReadAll(*reopened);
        std::uint64_t metadata = 0, content = 0;
        for (const auto& [n, object] : objects) {
            if (!object->IsStream()) continue;
            if (object->Text() == kMetadata) metadata = n;
            if (object->Text() == kContent) content = n;
        }
        EXPECT_NE(metadata, 0u);
        EXPECT_NE(content, 0u);
        if (!TestCommand::HaveQpdf()) continue;
        const std::string path = ::testing::TempDir() + "clear-metadata-" + std::to_string(::getpid()) + "-" + c.cfm + ".pdf";
        {
            std::ofstream out(path, std::ios::binary);
            out << saved;
        }
        EXPECT_EQ(TestCommand::Run("qpdf --check '" + path + "' >/dev/null").status, 0);
        const auto shown = TestCommand::Run("qpdf --show-encryption '" + path + "'", TestCommand::Errors::Drop);
        EXPECT_NE(shown.text.find("R = 4"), std::string::npos) << shown.text;
        const auto q = TestCommand::Run("qpdf --show-object=" + std::to_string(metadata) + " --filtered-stream-data '" +
                                            path + "'",
                                        TestCommand::Errors::Drop);
        EXPECT_EQ(q.text, kMetadata);
        std::remove(path.c_str());
    }
}

// A password in another script cannot be given to a file of this kind: the
// sentence says why, not that a font lacks a glyph.
TEST(EncryptedPassword, OtherScriptsAreRefusedWithAReason)
{
    for (const wchar_t* password : {L"пароль", L"κωδικός", L"סיסמה", L"密码"}) {
        const Bast::Errors e = Catch([&] { (void)COS::PasswordFromText(password); });
        EXPECT_EQ(LastCode(e), "Varn::ERR_CANNOT_MAP_CHARACTER");
        EXPECT_EQ(Varn::ErrorSentence(e, L"f.pdf"),
                  L"f.pdf: the password has a character that this file's encryption cannot hold (it takes Latin "
                  L"letters, digits and signs only)");
    }
    // Latin letters with accents have their byte.
    EXPECT_EQ(COS::PasswordFromText(L"café"), std::string("caf\xE9"));
}

// Passwords that writers stored as UTF-8 bytes: one in another script (no
// PDFDocEncoding form at all) and a Latin one whose PDFDocEncoding form
// differs from its UTF-8 bytes. Both open as pdftotext opens them.
TEST_F(EncryptedFile, PasswordsStoredAsUtf8Open)
{
    struct Case {
        const char* file;
        const wchar_t* password;
        bool owner;  // the password is the owner password
        const char* code;  // nullptr: opens
    };
    const Case cases[] = {
        {"utf8-password-aes-128.pdf", L"пароль", false, nullptr},
        {"utf8-password-aes-128.pdf", L"κωδικός", true, nullptr},
        {"utf8-password-aes-128.pdf", L"парол", false, "Varn::ERR_PDF_WRONG_PASSWORD"},
        {"utf8-password-rc4-128.pdf", L"café", false, nullptr},
        {"utf8-password-rc4-128.pdf", L"владелец", true, nullptr},
        {"utf8-password-rc4-128.pdf", L"cafe", false, "Varn::ERR_PDF_WRONG_PASSWORD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + Bast::U16ToU8(c.password));
        const std::string file = FixtureBytes(c.file);
        ASSERT_FALSE(file.empty());
        auto handler = std::make_shared<COS::StandardSecurityHandler>(std::wstring(c.password));
        if (c.code) {
            EXPECT_EQ(LastCode(OpenError(file, false, handler)), c.code);
            continue;
        }
        std::shared_ptr<COS::Document> doc;
        ASSERT_NO_THROW(doc = Open(file, false, handler));
        EXPECT_EQ(handler->IsOwner(), c.owner);
        // qpdf numbered them: Info 2, the page's content 5.
        const auto objects = ReadAll(*doc);
        ASSERT_TRUE(objects.count(2) && objects.at(2)->IsDictionary());
        const COS::ObjectPtr title = objects.at(2)->GetDictionary().Get("Title");
        ASSERT_TRUE(title && title->IsString());
        EXPECT_EQ(title->Text(), "Cyrillic password");
        ASSERT_TRUE(objects.count(5));
        EXPECT_NE(objects.at(5)->Text().find("(Secret words) Tj"), std::string::npos);
    }
}
