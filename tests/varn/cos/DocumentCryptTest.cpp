// Encrypted files: opening with and without passwords, and the object
// encryption of the file container.
#include "tests/TestUtil.h"
#include "tests/varn/cos/DocumentTestUtil.h"

#include <fstream>
#include <sstream>

#include "varn/cos/Reader.h"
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

namespace {

// A security handler that fills a new file's Encrypt dictionary from a text
// and accepts every opened file; what the container makes of the
// dictionaries is what is looked at.
class DictionaryHandler : public COS::SecurityHandler {
public:
    explicit DictionaryHandler(std::string made = "<< >>") : made_(std::move(made)) {}
    void OnDocumentCreate(COS::Object& dict, int, const std::string&, const std::string&) override
    {
        COS::Reader reader(nullptr, 7, false, std::make_shared<IO::ConstStringBuffer>(made_));
        dict = *reader.Read();
    }
    void OnDocumentOpen(const COS::Object&, int, const std::string&, const std::string&, int) override { ++opened; }
    void GetEncryptionKey(const COS::Object&, std::string& key) override { key = std::string(16, 'k'); }
    void GetCreatedKey(std::string& key) override { key = std::string(5, 'k'); }
    // Counts its calls; with failAt set it marks each datum it is given with
    // a "!" and refuses the failAt-th.
    void Decrypt(const COS::Object&, COS::Object& object, const COS::ObjID&) override
    {
        if (++hooked == failAt) CORVANE_THROW(Varn::ERR_INCONSISTENCY, "DictionaryHandler::Decrypt");
        if (failAt) object.Text() += "!";
    }
    int opened = 0;
    int hooked = 0;
    int failAt = 0;

private:
    std::string made_;
};

}  // namespace

// The Encrypt dictionary a handler makes for a new file, and the one an
// opened file holds, are checked by the container's constructors, whose
// name the refusals carry.
TEST_F(DocumentCrypt, EncryptDictionariesAreCheckedByTheConstructors)
{
    const struct {
        const char* dict;
        std::int32_t version;
        const char* code;  // empty: accepted
    } made[] = {
        {"<< /Filter /Standard >>", 7, "Varn::ERR_INCONSISTENCY"},
        {"<< /V /Two >>", 7, "Varn::ERR_INCONSISTENCY"},
        {"<< /V 0 >>", 7, "Varn::ERR_INCONSISTENCY"},
        {"<< /V 5 >>", 7, "Varn::ERR_INCONSISTENCY"},
        {"<< /V 3 >>", 3, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
        {"<< /V 4 >>", 4, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
        {"<< /V 4 /CF /StdCF >>", 5, "Varn::ERR_PDF_SYNTAX"},
        {"<< /V 4 /CF << >> /StmF (StdCF) >>", 5, "Varn::ERR_PDF_SYNTAX"},
        {"<< /V 2 >>", 3, ""},
        {"<< /V 4 /CF << >> /StmF /StdCF /StrF /StdCF >>", 5, ""},
    };
    for (const auto& c : made) {
        SCOPED_TRACE(c.dict);
        std::string bytes;
        const Bast::Errors e = Catch([&] {
            COS::Document doc(std::make_shared<IO::StringBuffer>(bytes), false, COS::VersionInfo{c.version, false, false},
                              std::make_shared<DictionaryHandler>(c.dict), 0, COS::ObjID(), COS::ObjID(), "", "", {});
            EXPECT_TRUE(doc.IsEncrypted());
        });
        EXPECT_EQ(LastCode(e), c.code);
        if (!e.empty()) {
            EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Document::Document");
        }
    }

    const std::string id = " /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]";
    const struct {
        const char* header;
        const char* encrypt;
        bool strict;
        const char* code;
    } opened[] = {
        {"%PDF-1.4\n", "<< /V (2) >>", false, "Varn::ERR_PDF_SYNTAX"},
        {"%PDF-1.4\n", "<< /V 9 >>", false, "Varn::ERR_PDF_SYNTAX"},
        {"%PDF-1.5\n", "<< /V 4 /CF << >> /StmF /StdCF /StrF /StdCF /EFF /Other >>", false,
         "Varn::ERR_NOT_IMPLEMENTED"},
        {"%PDF-1.3\n", "<< /V 3 >>", true, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
        {"%PDF-1.3\n", "<< /V 3 >>", false, ""},
        {"%PDF-1.5\n", "<< /V 4 /CF << >> /StmF /StdCF /StrF /StdCF >>", true, ""},
    };
    for (const auto& c : opened) {
        SCOPED_TRACE(std::string(c.header) + c.encrypt);
        PdfBuilder b;
        b.header = c.header;
        b.Add(1, "<< /Type /Catalog >>");
        b.trailer = std::string("/Root 1 0 R /Encrypt ") + c.encrypt + id;
        const auto handler = std::make_shared<DictionaryHandler>();
        const Bast::Errors e = OpenError(b.Build(), c.strict, handler);
        EXPECT_EQ(LastCode(e), c.code);
        if (!e.empty()) {
            EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Document::Document");
        }
        EXPECT_EQ(handler->opened, e.empty() ? 1 : 0) << "the handler is asked only after the checks";
    }
}

namespace {

// A new version 1.7 container whose handler made the given Encrypt
// dictionary; the handler's keys are 16 bytes of 'k' (crypt filters) and
// 5 bytes of 'k' (the file key).
struct MadeDocument {
    explicit MadeDocument(const char* dict, bool strict = false)
        : handler(std::make_shared<DictionaryHandler>(dict)),
          doc(std::make_shared<IO::StringBuffer>(bytes), strict, COS::VersionInfo{7, false, false}, handler, 0,
              COS::ObjID(), COS::ObjID(), "", "", {})
    {
    }
    std::string bytes;
    std::shared_ptr<DictionaryHandler> handler;
    COS::Document doc;
};

COS::ObjectPtr ParseCryptObject(const std::string& text)
{
    COS::Reader reader(nullptr, 7, false, std::make_shared<IO::ConstStringBuffer>(text));
    return reader.Read();
}

}  // namespace

// Which crypt filter of a version 4 Encrypt dictionary a string or a stream's
// data go through, and what the filter's method does with them.
TEST_F(DocumentCrypt, CryptFilterChoiceAndMethods)
{
    const char* cf = "/CF << /AES << /CFM /AESV2 >> /RC4 << /CFM /V2 >> /Hook << >> /Odd << /CFM 5 >> "
                     "/V3 << /CFM /AESV3 >> /Typed << /Type /Other /CFM /V2 >> >>";
    const struct {
        const char* names;   // StmF, StrF, EFF of the Encrypt dictionary
        const char* object;  // the object encrypted as 12 0
        const char* code;    // empty: no error
        std::size_t size;    // bytes of the string or stream data afterwards
        int hooked;          // calls of the handler's hook
    } cases[] = {
        // Strings stay plain with StrF Identity; stream data go through StmF.
        {"/StmF /AES /StrF /Identity", "(sixteen bytes...)", "", 16, 0},
        {"/StmF /AES /StrF /Identity", "<< /Length 16 >> stream\nsixteen bytes...\nendstream", "", 48, 0},
        {"/StmF /Identity /StrF /RC4", "(sixteen bytes...)", "", 16, 0},
        // An embedded file goes through EFF when it differs from StmF.
        {"/StmF /Identity /StrF /Identity /EFF /AES",
         "<< /Type /EmbeddedFile /Length 16 >> stream\nsixteen bytes...\nendstream", "", 48, 0},
        {"/StmF /Identity /StrF /Identity /EFF /AES", "<< /Length 16 >> stream\nsixteen bytes...\nendstream", "", 16,
         0},
        {"/StmF /AES /StrF /Identity /EFF /AES",
         "<< /Type /EmbeddedFile /Length 16 >> stream\nsixteen bytes...\nendstream", "", 48, 0},
        // Empty strings and data are left alone, even with AES.
        {"/StmF /AES /StrF /AES", "()", "", 0, 0},
        {"/StmF /AES /StrF /AES", "<< /Length 0 >> stream\n\nendstream", "", 0, 0},
        // No CFM is None: the handler's hook does the work.
        {"/StmF /Hook /StrF /Hook", "(sixteen bytes...)", "", 16, 1},
        // Methods not known, and names not in CF.
        {"/StmF /V3 /StrF /V3", "(sixteen bytes...)", "Varn::ERR_PDF_UNSUPPORTED_FEATURE", 16, 0},
        {"/StmF /Odd /StrF /Odd", "(sixteen bytes...)", "Varn::ERR_PDF_UNSUPPORTED_FEATURE", 16, 0},
        {"/StmF /Gone /StrF /Gone", "(sixteen bytes...)", "Varn::ERR_PDF_STRUCTURE", 16, 0},
        // A Type other than CryptFilter is looked at only while strict.
        {"/StmF /Typed /StrF /Typed", "(sixteen bytes...)", "", 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.names) + " " + c.object);
        MadeDocument made((std::string("<< /V 4 ") + cf + " " + c.names + " >>").c_str());
        auto object = ParseCryptObject(c.object);
        const std::string before = object->Text();
        const Bast::Errors e = Catch([&] { Encrypt(made.doc, *object, COS::ObjID(12, 0)); });
        EXPECT_EQ(LastCode(e), c.code);
        EXPECT_EQ(object->Text().size(), c.size);
        EXPECT_EQ(made.handler->hooked, c.hooked);
        if (!e.empty()) continue;
        made.doc.DecryptObjectData(*object, COS::ObjID(12, 0));
        EXPECT_EQ(object->Text(), before) << "a round trip gives the bytes back";
    }
    MadeDocument strict((std::string("<< /V 4 ") + cf + " /StmF /Typed /StrF /Typed >>").c_str(), true);
    auto string = COS::NewString("text");
    EXPECT_EQ(LastCode(Catch([&] { Encrypt(strict.doc, *string, COS::ObjID(12, 0)); })), "Varn::ERR_PDF_STRUCTURE");
}

// The walk goes in order: elements, values, a stream's dictionary before its
// data; what it processed before an error stays processed.
TEST_F(DocumentCrypt, WalkProcessesInOrderUpToAnError)
{
    MadeDocument made("<< /V 4 /CF << /RC4 << /CFM /V2 >> >> /StmF /RC4 /StrF /RC4 >>");
    // A string three levels deep takes the holder's identifier.
    auto deep = ParseCryptObject("<< /A [ << /B [ (deep) ] >> ] >>");
    auto alone = COS::NewString("deep");
    Encrypt(made.doc, *deep, COS::ObjID(12, 0));
    Encrypt(made.doc, *alone, COS::ObjID(12, 0));
    const auto& inner = deep->GetDictionary().Get("A")->GetArray().Get(0)->GetDictionary().Get("B")->GetArray().Get(0);
    EXPECT_EQ(inner->Text(), alone->Text());
    EXPECT_NE(inner->Text(), "deep");

    // A stream whose crypt filter is not in CF: its dictionary's strings
    // were processed before its data failed.
    auto stream = ParseCryptObject("<< /A (first) /Filter /Crypt /DecodeParms << /Name /Gone >> /Z (last) /Length 4 >> stream\ndata\nendstream");
    EXPECT_EQ(LastCode(Catch([&] { made.doc.DecryptObjectData(*stream, COS::ObjID(12, 0)); })),
              "Varn::ERR_PDF_STRUCTURE");
    EXPECT_NE(stream->GetDictionary().Get("A")->Text(), "first");
    EXPECT_NE(stream->GetDictionary().Get("Z")->Text(), "last");
    EXPECT_EQ(stream->Text(), "data");

    // Elements in order: the one before the failing one was processed, the
    // one after it was not reached.
    MadeDocument hook("<< /V 4 /CF << /Hook << >> >> /StmF /Hook /StrF /Hook >>");
    hook.handler->failAt = 2;
    auto list = ParseCryptObject("[ (one) << /Two (two) >> (three) ]");
    EXPECT_EQ(LastCode(Catch([&] { Encrypt(hook.doc, *list, COS::ObjID(12, 0)); })), "Varn::ERR_INCONSISTENCY");
    const auto& items = list->GetArray();
    EXPECT_EQ(items.Get(0)->Text(), "one!");
    EXPECT_EQ(items.Get(1)->GetDictionary().Get("Two")->Text(), "two");
    EXPECT_EQ(items.Get(2)->Text(), "three");
}
