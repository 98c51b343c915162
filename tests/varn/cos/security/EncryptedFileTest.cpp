// Whole encrypted files through the file container: streams that name their
// own crypt filter (the written make-fixtures.py files of tests/data/security)
// and a revision-2 file whose identifier is not 16 bytes long.
#include "tests/TestCommand.h"
#include "tests/varn/cos/DocumentTestUtil.h"

#include <fstream>
#include <map>
#include <sstream>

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

}  // namespace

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
