// Encrypted files: opening with and without passwords, and the object
// encryption of the file container.
#include "tests/TestUtil.h"
#include "tests/varn/cos/DocumentTestUtil.h"

#include <fstream>
#include <sstream>

#include "varn/cos/security/StandardSecurityHandler.h"

using namespace DocumentTest;

namespace {

std::string ReadFixture(const std::string& name)
{
    return Tavro::Test::ReadFile(Tavro::Test::DataPath("document/" + name));
}

std::shared_ptr<COS::SecurityHandler> Password(const std::string& pw)
{
    return std::make_shared<COS::StandardSecurityHandler>(Bast::U8ToU16(pw));
}

class DocumentCrypt : public DocumentFixture {};

TEST_F(DocumentCrypt, PasswordsDecideWhetherAFileOpens)
{
    for (const char* name : {"rc4-40.pdf", "rc4-128.pdf", "aes-128.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = ReadFixture(name);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(LastCode(OpenError(file)), "Varn::ERR_PDF_NO_SEC_HANDLER");
        const auto wrong = OpenError(file, false, Password("secret-guess"));
        EXPECT_EQ(LastCode(wrong), "Varn::ERR_PDF_WRONG_PASSWORD");
        // The password never shows up in an error record.
        EXPECT_EQ(Bast::U16ToU8(wrong.ToString(false)).find("secret-guess"), std::string::npos);
        for (const char* pw : {"dev", "devowner"}) {
            auto doc = Open(file, false, Password(pw));
            EXPECT_TRUE(doc->IsEncrypted());
            EXPECT_FALSE(doc->IsModified());
            auto catalog = doc->GetObject(doc->GetRootID());
            EXPECT_EQ(catalog->GetDictionary().Get("Type")->Text(), "Catalog");
        }
    }
    // An empty user password opens with the empty password.
    const std::string empty = ReadFixture("aes-128-empty-user.pdf");
    EXPECT_EQ(LastCode(OpenError(empty)), "Varn::ERR_PDF_NO_SEC_HANDLER");
    EXPECT_TRUE(Open(empty, false, Password(""))->IsEncrypted());
    // AES-256 is a method this library does not provide.
    EXPECT_EQ(LastCode(OpenError(ReadFixture("aes-256.pdf"), false, Password("dev"))),
              "Varn::ERR_PDF_UNSUPPORTED_FEATURE");
}

TEST_F(DocumentCrypt, StringsAndStreamsComeBackPlain)
{
    auto doc = Open(ReadFixture("rc4-128.pdf"), false, Password("dev"));
    auto plainDoc = Open(ReadFixture("classic.pdf"));
    std::vector<COS::ObjID> ids;
    plainDoc->ListIndirectObjects(ids);
    for (const auto& id : ids) {
        if (!plainDoc->CheckIfIndirectObjectExists(id)) continue;
        auto a = plainDoc->GetObject(id);
        auto b = doc->GetObject(id);
        if (a->IsStream()) {
            plainDoc->DecodeIndirectObject(*a);
            doc->DecodeIndirectObject(*b);
            EXPECT_EQ(a->Text(), b->Text()) << id.number;
        } else {
            EXPECT_TRUE(*a == *b) << id.number;
        }
    }
}

TEST_F(DocumentCrypt, EncryptThenDecryptGivesTheObjectBack)
{
    auto doc = Open(ReadFixture("rc4-40.pdf"), false, Password("dev"));
    auto original = COS::NewDictionary();
    auto& d = original->GetDictionary();
    d.Set("S", COS::NewString("a string"));
    auto arr = COS::NewArray();
    auto inner = COS::NewDictionary();
    inner->GetDictionary().Set("Deep", COS::NewString("deep string"));
    arr->GetArray().PushBack(inner);
    arr->GetArray().PushBack(COS::NewString(""));
    d.Set("A", arr);
    d.Set("N", COS::NewName("name"));
    d.Set("R", COS::NewObject(COS::ObjID(3, 0)));
    COS::Object copy(*original);
    Encrypt(*doc, copy, COS::ObjID(12, 0));
    EXPECT_NE(copy.GetDictionary().Get("S")->Text(), "a string");
    EXPECT_EQ(copy.GetDictionary().Get("N")->Text(), "name");
    EXPECT_TRUE(copy.GetDictionary().Get("A")->GetArray().Get(1)->Text().empty());
    doc->DecryptObjectData(copy, COS::ObjID(12, 0));
    EXPECT_TRUE(copy == *original);
    EXPECT_EQ(LastCode(Catch([&] { doc->DecryptObjectData(copy, COS::ObjID()); })), "Varn::ERR_WRONG_PARAM");

    // Unencrypted documents leave objects alone.
    auto plain = Open(ReadFixture("classic.pdf"));
    COS::Object untouched(*original);
    Encrypt(*plain, untouched, COS::ObjID(12, 0));
    EXPECT_TRUE(untouched == *original);
}

TEST_F(DocumentCrypt, CryptFilterEntriesOfStreams)
{
    auto doc = Open(ReadFixture("aes-128.pdf"), false, Password("dev"));
    ASSERT_EQ(doc->GetCryptVersion(), 4);
    auto stream = [](std::initializer_list<const char*> filters, bool identityParms) {
        COS::Object s;
        s.MakeStream("data bytes");
        auto f = COS::NewArray();
        auto p = COS::NewArray();
        for (auto n : filters) {
            f->GetArray().PushBack(COS::NewName(n));
            auto parms = COS::NewNull();
            if (std::string(n) == "Crypt" && identityParms) {
                parms = COS::NewDictionary();
                parms->GetDictionary().Set("Name", COS::NewName("Identity"));
            }
            p->GetArray().PushBack(parms);
        }
        s.GetDictionary().Set("Filter", f);
        s.GetDictionary().Set("DecodeParms", p);
        return s;
    };
    // An Identity crypt filter in front: data stay, the entry goes.
    auto s = stream({"Crypt", "FlateDecode"}, true);
    doc->DecryptObjectData(s, COS::ObjID(5, 0));
    EXPECT_EQ(s.Text(), "data bytes");
    ASSERT_EQ(s.GetDictionary().Get("Filter")->GetArray().Count(), 1u);
    EXPECT_EQ(s.GetDictionary().Get("Filter")->GetArray().Get(0)->Text(), "FlateDecode");
    EXPECT_EQ(s.GetDictionary().Get("DecodeParms")->GetArray().Count(), 1u);
    // Encrypting keeps such an entry and the data plain.
    auto e = stream({"Crypt"}, true);
    Encrypt(*doc, e, COS::ObjID(5, 0));
    EXPECT_EQ(e.Text(), "data bytes");
    EXPECT_TRUE(e.GetDictionary().Get("Filter"));
    // A crypt filter after the first place is not supported.
    auto late = stream({"FlateDecode", "Crypt"}, false);
    EXPECT_EQ(LastCode(Catch([&] { doc->DecryptObjectData(late, COS::ObjID(5, 0)); })), "Varn::ERR_NOT_IMPLEMENTED");
    // Other streams use the document's StmF (AESV2 here): a round trip restores them.
    COS::Object plain;
    plain.MakeStream("some stream data");
    Encrypt(*doc, plain, COS::ObjID(5, 0));
    EXPECT_EQ(plain.Text().size(), 32u + 16u);
    doc->DecryptObjectData(plain, COS::ObjID(5, 0));
    EXPECT_EQ(plain.Text(), "some stream data");
}

}  // namespace
