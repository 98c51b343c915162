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

// Malformed crypt filter entries around a stream's data are refused with the
// container's own operation named; well-formed ones pick the filter.
TEST_F(DocumentCrypt, CryptFilterEntriesThatAreMalformed)
{
    auto doc = Open(ReadFixture("aes-128.pdf"), false, Password("dev"));
    ASSERT_EQ(doc->GetCryptVersion(), 4);
    auto name = [](const char* n) { return COS::NewName(n); };
    auto number = [] { return COS::NewObject(static_cast<std::int64_t>(5)); };
    auto arr = [](std::initializer_list<COS::ObjectPtr> items) {
        auto a = COS::NewArray();
        for (const auto& i : items) a->GetArray().PushBack(i);
        return a;
    };
    auto parms = [](COS::ObjectPtr n) {
        auto d = COS::NewDictionary();
        if (n) d->GetDictionary().Set("Name", n);
        return d;
    };
    struct Case {
        const char* what;
        COS::ObjectPtr filter, parms;
        bool decrypt;
        const char* code;
    } cases[] = {
        {"decrypt: Crypt with parameters that are no dictionary", name("Crypt"), number(), true, "Varn::ERR_PDF_SYNTAX"},
        {"decrypt: Crypt with a Name that is no name", name("Crypt"), parms(number()), true, "Varn::ERR_PDF_SYNTAX"},
        {"decrypt: Crypt naming no filter of CF", name("Crypt"), parms(name("Nope")), true, "Varn::ERR_PDF_STRUCTURE"},
        {"decrypt: parameters shorter than Filter", arr({name("Crypt"), name("FlateDecode")}), arr({COS::NewNull()}), true,
         "Varn::ERR_PDF_SYNTAX"},
        {"decrypt: first filter no name", arr({number()}), nullptr, true, "Varn::ERR_PDF_SYNTAX"},
        {"decrypt: first parameters a number", arr({name("Crypt")}), arr({number()}), true, "Varn::ERR_PDF_SYNTAX"},
        {"decrypt: first Name no name", arr({name("Crypt")}), arr({parms(number())}), true, "Varn::ERR_PDF_SYNTAX"},
        {"decrypt: Filter a reference", COS::NewObject(COS::ObjID(9, 0)), nullptr, true, "Varn::ERR_PDF_SYNTAX"},
        {"decrypt: Filter a number", number(), nullptr, true, "Varn::ERR_PDF_SYNTAX"},
        {"encrypt: Filter a number", number(), nullptr, false, "Varn::ERR_PDF_SYNTAX"},
        {"encrypt: first filter no name", arr({number()}), nullptr, false, "Varn::ERR_PDF_SYNTAX"},
        {"encrypt: array Filter, parameters no array", arr({name("Crypt")}), parms(nullptr), false, "Varn::ERR_PDF_SYNTAX"},
        {"encrypt: first parameters a number", arr({name("Crypt")}), arr({number()}), false, "Varn::ERR_PDF_SYNTAX"},
        {"encrypt: Crypt with a Name that is no name", name("Crypt"), parms(number()), false, "Varn::ERR_PDF_SYNTAX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COS::Object s;
        s.MakeStream("data bytes");
        s.GetDictionary().Set("Filter", c.filter);
        if (c.parms) s.GetDictionary().Set("DecodeParms", c.parms);
        const Bast::Errors e = Catch([&] {
            if (c.decrypt) doc->DecryptObjectData(s, COS::ObjID(5, 0));
            else Encrypt(*doc, s, COS::ObjID(5, 0));
        });
        ASSERT_EQ(LastCode(e), c.code);
        EXPECT_STREQ(e.back().function, c.decrypt ? "Corvane::Varn::COS::Document::DecryptObjectData"
                                                  : "Corvane::Varn::COS::Document::EncryptObjectData");
    }

    // Well formed: a lone Crypt filter without parameters is Identity and
    // goes, as do all three keys when the array empties; encrypting with a
    // crypt filter naming StdCF takes the document's filter, the entry kept.
    struct Good {
        const char* what;
        COS::ObjectPtr filter, parms;
        bool decrypt;
        std::size_t size;
        bool filterKept;
    } good[] = {
        {"decrypt: Crypt, no parameters", name("Crypt"), nullptr, true, 10, false},
        {"decrypt: [Crypt] with [null]", arr({name("Crypt")}), arr({COS::NewNull()}), true, 10, false},
        {"encrypt: Crypt naming StdCF", name("Crypt"), parms(name("StdCF")), false, 32, true},
        {"encrypt: null Filter", COS::NewNull(), nullptr, false, 32, true},
        {"encrypt: [Crypt] without a Name", arr({name("Crypt")}), arr({parms(nullptr)}), false, 10, true},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(g.what);
        COS::Object s;
        s.MakeStream("data bytes");
        s.GetDictionary().Set("Filter", g.filter);
        if (g.parms) s.GetDictionary().Set("DecodeParms", g.parms);
        if (g.decrypt) doc->DecryptObjectData(s, COS::ObjID(5, 0));
        else Encrypt(*doc, s, COS::ObjID(5, 0));
        EXPECT_EQ(s.Text().size(), g.size);
        EXPECT_EQ(static_cast<bool>(s.GetDictionary().Get("Filter")), g.filterKept);
        if (!g.filterKept) {
            EXPECT_FALSE(s.GetDictionary().Get("DecodeParms"));
            EXPECT_EQ(s.Text(), "data bytes");
        }
    }
}

}  // namespace
