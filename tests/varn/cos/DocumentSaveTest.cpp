// Saving through the file container: writing objects, the cross-reference
// section and trailer, rollback of failed saves, undo of table changes, and
// the results checked with qpdf on the sample corpus.
#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/cos/DocumentTestUtil.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "varn/cos/Reader.h"
#include "varn/cos/Writer.h"
#include "varn/cos/security/StandardSecurityHandler.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

using namespace DocumentTest;

namespace {

namespace fs = std::filesystem;

using Tavro::Test::ReadFile;

// Twelve table entries: objects 1 to 11, the catalog 1 and Info 11.
std::string ElevenObjects()
{
    // Objects 3 to 10 carry their own number under N, so a test can tell an original from a
    // rewritten object by value: object 3 reads back as 3 until a save replaces it. The highest
    // number is 11, hence the next free number is 12 and an unextended table has Size 12.
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (int n = 3; n <= 10; ++n) b.Add(n, "<< /N " + std::to_string(n) + " >>");
    b.Add(11, "<< /Producer (Someone Else) >>");
    b.trailer = "/Root 1 0 R /Info 11 0 R";
    return b.Build();
}

// Saves run on strings in memory: a document writes into a string the test can read at any time,
// so each step can be compared byte for byte, also before Finalize or after an abort.
class SaveTest : public DocumentFixture {
protected:
    // A container editing bytes in place (held by the fixture).
    std::shared_ptr<COS::Document> OpenWritable(const std::string& bytes, std::int32_t maxUndo = 0,
                                                std::shared_ptr<COS::SecurityHandler> handler = nullptr)
    {
        // The buffer works on the stored string, not on the argument, which is why the writes show
        // up in Bytes(). The stored element has to outlive the document and must not move while
        // that document is open, also when a test opens a second file.
        files.push_back(bytes);
        auto stream = std::make_shared<IO::StringBuffer>(files.back());
        return std::make_shared<COS::Document>(stream, false, std::move(handler), maxUndo, COS::DocumentOptions{},
                                               nullptr);
    }
    // The last stored string, so a further OpenWritable in the same test changes which file this
    // returns. Take a copy of the content before a save if the old bytes are needed for
    // comparison.
    std::string& Bytes() { return files.back(); }

    // The caller owns the storage and must keep it alive as long as the document. Empty ids for
    // catalog and Info let the container pick the numbers; callers ask GetRootID for the catalog,
    // and UnwrittenNumbersBecomeFreeAndGapsAreClosed counts on 1 and 2 being taken.
    std::shared_ptr<COS::Document> NewDocument(std::string& storage, const COS::VersionInfo& version,
                                               std::int32_t maxUndo = 0)
    {
        return std::make_shared<COS::Document>(std::make_shared<IO::StringBuffer>(storage), false, version, nullptr,
                                               maxUndo, COS::ObjID(), COS::ObjID(), "", "", COS::DocumentOptions{});
    }

    static COS::ObjectPtr Dict(const std::string& key, COS::ObjectPtr value)
    {
        auto d = COS::NewDictionary();
        d->GetDictionary().Set(key, std::move(value));
        return d;
    }
};

TEST_F(SaveTest, IncrementalClassicSectionListsOnlyChangedEntries)
{
    auto doc = OpenWritable(ElevenObjects());
    const std::string before = Bytes();
    // The offset must be read before the save, because Finalize moves it to the new section. It is
    // the value the new trailer has to give as Prev.
    const auto prev = doc->GetStartXRefOffset();
    // Without a change Finalize reports false and adds no bytes, not even an empty section.
    EXPECT_FALSE(doc->Finalize(nullptr));
    EXPECT_EQ(Bytes(), before);

    // Three kinds of change in one save: object 5 is copied onto itself and so rewritten at the
    // end, 6 is replaced, and 9 is freed.
    doc->CopyIndirectObject(*doc, COS::ObjID(5, 0));
    doc->WriteIndirectObject(COS::ObjID(6, 0), *Dict("X", COS::NewObject(1)));
    doc->DeleteIndirectObject(COS::ObjID(9, 0));
    ASSERT_TRUE(doc->Finalize(nullptr));
    const std::string& after = Bytes();
    ASSERT_EQ(after.compare(0, before.size(), before), 0) << "the old file must stay a prefix";
    const std::string section = after.substr(static_cast<std::size_t>(doc->GetStartXRefOffset()));
    // Entry 0 heads the free list and now points to 9, the freed number. Objects 5 and 6 are
    // neighbours and share one subsection, "5 2"; the untouched 7 and 8 are not listed.
    EXPECT_EQ(section.rfind("xref\r\n0 1\r\n0000000009 65535 f\r\n5 2\r\n", 0), 0u) << section;
    // Freeing raises the generation of 9 from 0 to 1, and its next-free field is 0 because it is
    // the last entry of the list.
    EXPECT_NE(section.find("9 1\r\n0000000000 00001 f\r\n"), std::string::npos) << section;
    // Size is the highest number plus one, 11 + 1 = 12. It counts the whole table, not the few
    // entries of this section.
    EXPECT_NE(section.find("/Prev " + std::to_string(prev) + " /Size 12 /Root 1 0 R"), std::string::npos);
    EXPECT_EQ(after.substr(after.size() - 9), "\r\n%%EOF\r\n");
    EXPECT_FALSE(doc->IsModified());

    // The appended file reads back with the new objects and the free one.
    auto again = Open(after);
    // A file that had to be rebuilt would find its objects by scanning and hide a wrong offset, so
    // the reads below prove the new section only when this holds.
    EXPECT_FALSE(again->WasRebuilt());
    EXPECT_EQ(again->ReadIndirectObject(COS::Object(COS::ObjID(6, 0)))->GetDictionary().Get("X")->ToInt(), 1);
    EXPECT_FALSE(again->CheckIfIndirectObjectExists(COS::ObjID(9, 0)));
    EXPECT_EQ(Row(*again, 9).generation, 1);
    // The Info dictionary kept its own producer: it was never rewritten.
    EXPECT_EQ(again->ReadIndirectObject(COS::Object(COS::ObjID(11, 0)))->GetDictionary().Get("Producer")->Text(),
              "Someone Else");
}

TEST_F(SaveTest, CatalogAndInfoFixUpsWorkOnACopy)
{
    auto doc = OpenWritable(ElevenObjects());
    auto catalog = COS::NewDictionary();
    catalog->GetDictionary().Set("Pages", COS::NewObject(COS::ObjID(2, 0)));
    doc->WriteIndirectObject(COS::ObjID(1, 0), *catalog);
    // The missing Type is added to what gets written, never to the caller's dictionary. The same
    // goes for Producer below.
    EXPECT_FALSE(catalog->GetDictionary().Get("Type"));
    auto info = Dict("Title", COS::NewString("t"));
    doc->WriteIndirectObject(COS::ObjID(11, 0), *info);
    EXPECT_FALSE(info->GetDictionary().Get("Producer"));
    ASSERT_TRUE(doc->Finalize(nullptr));

    auto again = Open(Bytes());
    auto c = again->ReadIndirectObject(COS::Object(COS::ObjID(1, 0)));
    EXPECT_TRUE(c->GetDictionary().Get("Type")->IsName("Catalog"));
    EXPECT_FALSE(c->GetDictionary().Get("Version"));  // the header names 1.4
    auto i = again->ReadIndirectObject(COS::Object(COS::ObjID(11, 0)));
    EXPECT_EQ(i->GetDictionary().Get("Producer")->Text(), COS::Document::GetTitleText());
}

// A trailer that holds its Info dictionary directly (no reference) is read by
// other readers all the same; its entries must survive the first save, which
// writes the Info as an object of its own.
TEST_F(SaveTest, InfoHeldDirectlyByTheTrailerIsKeptBySaving)
{
    // The text of an entry, empty when it is absent.
    auto text = [](const COS::ObjectPtr& dict, const char* key) {
        const COS::ObjectPtr v = dict ? dict->GetDictionary().Get(key) : nullptr;
        return v ? v->Text() : std::string();
    };
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Add(3, "<< /N 3 >>");
    b.trailer = "/Root 1 0 R /Info << /Title (Kept) /Author (Someone) >>";
    auto doc = OpenWritable(b.Build());
    // Opening gives the direct Info an object number but does not count as a change; a file merely
    // opened must not look as if it needed saving.
    EXPECT_FALSE(doc->IsModified());
    const COS::ObjID infoId = doc->GetInfoID();
    auto read = doc->ReadIndirectObject(COS::Object(infoId));
    EXPECT_EQ(text(read, "Title"), "Kept");
    // What is read is a copy: changing it changes nothing that gets saved.
    read->GetDictionary().Set("Title", COS::NewString("changed"));
    // The second read starts again from the kept Info, so the changed title of the first copy is
    // not seen.
    EXPECT_EQ(text(doc->ReadIndirectObject(COS::Object(infoId)), "Title"), "Kept");

    // A change to an unrelated object is enough: Finalize then also writes the Info out under the
    // number it was given on opening, and the trailer of the reopened file refers to it by that
    // number.
    doc->WriteIndirectObject(COS::ObjID(3, 0), *Dict("N", COS::NewObject(4)));
    ASSERT_TRUE(doc->Finalize(nullptr));
    auto again = Open(Bytes());
    ASSERT_EQ(again->GetInfoID(), infoId);
    auto info = again->ReadIndirectObject(COS::Object(infoId));
    EXPECT_EQ(text(info, "Title"), "Kept");
    EXPECT_EQ(text(info, "Author"), "Someone");
    // Title and Author come from the old trailer, while Producer was absent there and is filled in
    // during the save.
    EXPECT_EQ(text(info, "Producer"), COS::Document::GetTitleText());

    // A full copy into a new file takes it along as well.
    auto source = Open(b.Build());
    std::string copied;
    {
        // The new document takes over the catalog and Info numbers of the source, so references
        // inside the copied objects stay valid without renumbering. The block ends the document's
        // life before its bytes are opened again.
        COS::Document dest(std::make_shared<IO::StringBuffer>(copied), false, COS::VersionInfo{}, nullptr, 0,
                           source->GetRootID(), source->GetInfoID(), source->GetFileID(0), source->GetFileID(1),
                           COS::DocumentOptions{});
        dest.CopyAllObjects(*source);
        ASSERT_TRUE(dest.Finalize(nullptr));
    }
    auto copy = Open(copied);
    ASSERT_EQ(copy->GetInfoID(), infoId);
    EXPECT_EQ(text(copy->ReadIndirectObject(COS::Object(infoId)), "Title"), "Kept");

    // A strict open still refuses the direct form.
    EXPECT_EQ(LastCode(OpenError(b.Build(), true)), "Varn::ERR_PDF_STRUCTURE");
}

// Refused writes name the container's operation that refused them, with the
// object number where one is missing, and leave the file as it was.
TEST_F(SaveTest, RefusedWritesNameTheOperation)
{
    const std::string bytes = ElevenObjects();
    // The same bytes are opened twice, once on a writable and once on a constant buffer, so the
    // last case differs from the others by its stream and not by its content.
    auto writable = OpenWritable(bytes);
    auto readOnly = std::make_shared<COS::Document>(std::make_shared<IO::ConstStringBuffer>(bytes), false, nullptr, 0,
                                                    COS::DocumentOptions{}, nullptr);
    const struct {
        const char* what;
        std::shared_ptr<COS::Document> doc;
        COS::ObjID id;
        COS::ObjectPtr object;
        const char* code;
        const char* function;
        // Expected first data field of the error: the object number for a missing object, an empty
        // text for the other refusals.
        const wchar_t* data;
    } cases[] = {
        {"no such object", writable, COS::ObjID(99, 0), COS::NewDictionary(), "Varn::ERR_OBJECT_NOT_FOUND",
         "Corvane::Varn::COS::Document::WriteIndirectObject", L"99"},
        {"another generation", writable, COS::ObjID(5, 3), COS::NewDictionary(), "Varn::ERR_OBJECT_NOT_FOUND",
         "Corvane::Varn::COS::Document::WriteIndirectObject", L"5"},
        {"a reference as the object", writable, COS::ObjID(5, 0), COS::NewObject(COS::ObjID(6, 0)),
         "Varn::ERR_WRONG_PARAM", "Corvane::Varn::COS::Document::WriteIndirectObjectInternal", L""},
        {"a reference as the catalog", writable, COS::ObjID(1, 0), COS::NewObject(COS::ObjID(6, 0)),
         "Varn::ERR_WRONG_PARAM", "Corvane::Varn::COS::Document::WriteIndirectObjectInternal", L""},
        {"a read-only file", readOnly, COS::ObjID(5, 0), COS::NewDictionary(), "Varn::ERR_FILE_READ_ONLY",
         "Corvane::Varn::COS::Document::WriteIndirectObjectInternal", L""},
    };
    // The writable document is shared by four of the cases, so a refusal that left something
    // behind would show up in the next one as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = Catch([&] { c.doc->WriteIndirectObject(c.id, *c.object); });
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(LastCode(e), c.code);
        EXPECT_STREQ(e.back().function, c.function);
        EXPECT_EQ(e.back().Data1, c.data);
        // The refusal has to come before the document is marked as changed; otherwise a later
        // Finalize would write an update for nothing.
        EXPECT_FALSE(c.doc->IsModified());
    }
    EXPECT_EQ(Bytes(), bytes);
}

// A save that cannot be completed says so under the container's Finalize.
TEST_F(SaveTest, RefusedSavesNameFinalize)
{
    // Both cases get through their writes and fail in Finalize: the first since the catalog was
    // never written, the second since the object announced as the signature turns out to be an
    // array.
    const struct {
        const char* what;
        bool writeCatalog;
        COS::ObjectPtr signature;  // the pending signature's object, or none
        const char* code;
    } cases[] = {
        {"no catalog written", false, nullptr, "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION"},
        {"a signature that is no dictionary", true, COS::NewArray(), "Varn::ERR_INCONSISTENCY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string storage;
        auto doc = NewDocument(storage, COS::VersionInfo{});
        if (c.writeCatalog) doc->WriteIndirectObject(doc->GetRootID(), *COS::Document::MakeDefaultCatalog());
        const COS::ObjID id = doc->ReserveObjectNumber();
        // The signature's number is registered before its object is written. The write below runs
        // outside Catch, so it must accept the array; the complaint is expected from Finalize
        // alone.
        if (c.signature) doc->SetSignParams(id, COS::SignParams{});
        doc->WriteIndirectObject(id, c.signature ? *c.signature : *COS::NewDictionary());
        const auto e = Catch([&] { doc->Finalize(nullptr); });
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(LastCode(e), c.code);
        EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Document::Finalize");
    }
}

// A saved catalog names a version only where the file's is not the header's;
// a Version the catalog holds stays as it is. Read back (and checked by qpdf).
TEST_F(SaveTest, CatalogNamesAVersionOnlyBeyondTheHeader)
{
    // The version code is the minor number, 4 for 1.4. With a 1.4 header and cross-reference
    // streams the code rises to 5, which the header cannot show, so the catalog gets Version 1.5;
    // with a 1.5 header the same save needs no entry.
    const struct {
        const char* name;
        const char* header;
        const char* catalogVersion;  // in the file's catalog; empty: none
        bool xrefStreams;            // the save switches to cross-reference streams (1.5)
        const char* savedVersion;    // the saved catalog's Version; empty: none
        int versionCode;             // when read back
    } cases[] = {
        {"header version", "%PDF-1.4\n", "", false, "", 4},
        {"header version named twice", "%PDF-1.4\n", "/Version /1.4", false, "1.4", 4},
        {"catalog above the header", "%PDF-1.4\n", "/Version /1.6", false, "1.6", 6},
        {"raised for cross-reference streams", "%PDF-1.4\n", "", true, "1.5", 5},
        {"header already 1.5", "%PDF-1.5\n", "", true, "", 5},
    };
    Tavro::Test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.header = c.header;
        b.Add(1, std::string("<< /Type /Catalog /Pages 2 0 R ") + c.catalogVersion + " >>")
            .Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        auto doc = OpenWritable(b.Build());
        // The second argument is false, so the section becomes a stream but objects are not packed
        // into object streams. This has to come before the catalog is written.
        if (c.xrefStreams) doc->SetXRefStreams(true, false);
        // The catalog is read, changed and written back, so a Version it already held goes into
        // the save with it. Starting from a new dictionary would lose that entry and the second
        // and third case would prove nothing.
        auto catalog = doc->ReadIndirectObject(COS::Object(COS::ObjID(1, 0)));
        catalog->GetDictionary().Set("PageMode", COS::NewName("UseOutlines"));
        doc->WriteIndirectObject(COS::ObjID(1, 0), *catalog);
        ASSERT_TRUE(doc->Finalize(nullptr));

        auto again = Open(Bytes());
        EXPECT_EQ(again->GetVersionCode(), c.versionCode);
        auto saved = again->ReadIndirectObject(COS::Object(COS::ObjID(1, 0)));
        EXPECT_TRUE(saved->GetDictionary().Get("PageMode")->IsName("UseOutlines"));
        const auto version = saved->GetDictionary().Get("Version");
        EXPECT_EQ(version ? version->Text() : std::string(), c.savedVersion);
        // Where qpdf is not installed this part is passed over and the checks above still count.
        if (TestCommand::HaveQpdf()) {
            const auto path = dir / "saved.pdf";
            ASSERT_TRUE(Tavro::Test::WriteFile(path, Bytes()));
            const auto check = TestCommand::Run("qpdf --check '" + path.string() + "'");
            EXPECT_EQ(check.status, 0) << check.text;
        }
    }
    // A new file's header names its version: the catalog does not.
    std::string storage;
    // A default VersionInfo stands for 1.7, which the new file can state in its own header.
    auto fresh = NewDocument(storage, COS::VersionInfo{});
    fresh->WriteIndirectObject(fresh->GetRootID(), *COS::Document::MakeDefaultCatalog());
    ASSERT_TRUE(fresh->Finalize(nullptr));
    EXPECT_EQ(storage.rfind("%PDF-1.7", 0), 0u);
    EXPECT_EQ(storage.find("/Version"), std::string::npos);
    EXPECT_EQ(Open(storage)->GetVersionCode(), 7);
}

TEST_F(SaveTest, SeparatorOnlyAfterNonWhiteSpace)
{
    std::string file = ElevenObjects();
    ASSERT_EQ(file.substr(file.size() - 6), "%%EOF\n");
    // The file now ends in a visible character. An object appended directly would run into the
    // end-of-file marker, so the writer has to put a line break in between.
    file.pop_back();  // ends in "%%EOF" without an end of line
    auto doc = OpenWritable(file);
    const auto size = Bytes().size();
    doc->WriteIndirectObject(COS::ObjID(3, 0), *COS::NewDictionary());
    // Ten characters: the two of the line break and the eight of "3 0 obj" with its carriage
    // return.
    EXPECT_EQ(Bytes().substr(size, 10), "\r\n3 0 obj\r");
    // The table must point at the object number itself and not at the line break before it, hence
    // two bytes after the old end.
    EXPECT_EQ(Row(*doc, 3).position, size + 2);
    const auto next = Bytes().size();
    doc->WriteIndirectObject(COS::ObjID(4, 0), *COS::NewDictionary());
    // The object before this one ended in white space, so no separator is added and the next
    // object starts right at the old end.
    EXPECT_EQ(Bytes().substr(next, 8), "4 0 obj\r");
    // The test is done with the half-written update; it is dropped instead of being completed.
    doc->AbortSave();
}

TEST_F(SaveTest, NewFileWithObjectStreamsPacksGenerationZeroDictionaries)
{
    std::string storage;
    COS::VersionInfo version;
    version.versionCode = 5;
    version.useXRefStreams = true;
    version.compressXRefStreams = true;
    auto doc = NewDocument(storage, version);
    doc->WriteIndirectObject(doc->GetRootID(), *COS::Document::MakeDefaultCatalog());

    std::vector<COS::ObjID> ids;
    // One more than an object stream takes here: indexes 0 to 199 fill the first one, and the
    // object with I 200 has to go into a second.
    for (int i = 0; i < 201; ++i) {
        ids.push_back(doc->ReserveObjectNumber());
        doc->WriteIndirectObject(ids.back(), *Dict("I", COS::NewObject(i)));
    }
    // A generation other than 0 cannot be expressed for a member of an object stream, so this
    // dictionary has to be written on its own. The entry is claimed in the table by hand to get
    // such an id.
    const COS::ObjID gen1(1000, 1);
    Table(*doc).Claim(gen1);
    doc->WriteIndirectObject(gen1, *Dict("G", COS::NewObject(1)));
    const COS::ObjID stream = doc->ReserveObjectNumber();
    // A stream cannot be a member of an object stream either; this one must come out as an object
    // of its own although its generation is 0.
    COS::Object s;
    s.MakeStream("data");
    doc->WriteIndirectObject(stream, s);

    // The 200th object closed the first object stream; the 201st opened another.
    const auto first = Row(*doc, ids[0].number).container;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(Row(*doc, ids[199].number).container, first);
    // The index counts from zero within the object stream, so the 200th member has index 199.
    EXPECT_EQ(Row(*doc, ids[199].number).GetIndex(), 199u);
    EXPECT_NE(Row(*doc, ids[200].number).container, first);
    // Container 0 means that the object stands in the file by itself, with its own offset. That
    // holds for the object of generation 1, the stream and the catalog.
    EXPECT_EQ(Row(*doc, gen1.number).container, 0u);
    EXPECT_EQ(Row(*doc, stream.number).container, 0u);
    EXPECT_EQ(Row(*doc, doc->GetRootID().number).container, 0u);
    // Structural objects cannot be written as objects of the document.
    EXPECT_EQ(LastCode(Catch([&] { doc->WriteIndirectObject(COS::ObjID(first, 0), *COS::NewDictionary()); })),
              "Varn::ERR_OBJECT_NOT_FOUND");
    ASSERT_TRUE(doc->Finalize(nullptr));

    auto again = Open(storage);
    EXPECT_TRUE(again->UsesXRefStreams());
    // This object was packed into the first object stream, so reading it goes through the
    // cross-reference stream to the container and then to the member.
    EXPECT_EQ(again->ReadIndirectObject(COS::Object(ids[150]))->GetDictionary().Get("I")->ToInt(), 150);
    EXPECT_EQ(again->ReadIndirectObject(COS::Object(gen1))->GetDictionary().Get("G")->ToInt(), 1);
    // The default Info was written for a document that never wrote one.
    EXPECT_EQ(again->ReadIndirectObject(COS::Object(again->GetInfoID()))->GetDictionary().Get("Producer")->Text(),
              COS::Document::GetTitleText());
}

// A file of version 1.5 with a cross-reference stream and one object stream
// holding objects 3 to 7.
std::string FileWithObjectStream()
{
    std::string storage;
    COS::VersionInfo version;
    version.versionCode = 5;
    version.useXRefStreams = version.compressXRefStreams = true;
    COS::Document doc(std::make_shared<IO::StringBuffer>(storage), false, version, nullptr, 0, COS::ObjID(),
                      COS::ObjID(), "", "", COS::DocumentOptions{});
    auto catalog = COS::Document::MakeDefaultCatalog();
    const auto pages = doc.ReserveObjectNumber();
    catalog->GetDictionary().Set("Pages", COS::NewObject(pages));
    doc.WriteIndirectObject(doc.GetRootID(), *catalog);
    auto tree = COS::NewDictionary();
    tree->GetDictionary().Set("Type", COS::NewName("Pages"));
    tree->GetDictionary().Set("Kids", COS::NewArray());
    tree->GetDictionary().Set("Count", COS::NewObject(0));
    doc.WriteIndirectObject(pages, *tree);
    for (int i = 0; i < 5; ++i) {
        auto d = COS::NewDictionary();
        d->GetDictionary().Set("I", COS::NewObject(i));
        doc.WriteIndirectObject(doc.ReserveObjectNumber(), *d);
    }
    doc.Finalize(nullptr);
    return storage;
}

// The numbers of the object stream, of one of its members and of the
// cross-reference stream.
struct Structure {
    // Zero means not found. It cannot be mistaken for a result, since number 0 is the head of the
    // free list and never a usable object.
    std::uint64_t objectStream = 0, member = 0, xrefStream = 0;
};

// Finds the structure from the table instead of fixed numbers. An object stream is known by a
// member that names it as container; with several members the last one visited is reported.
Structure StructureOf(const COS::Document& doc)
{
    Structure s;
    for (const auto& e : Table(doc).Entries()) {
        if (e.IsInUse() && e.container != 0) {
            s.objectStream = e.container;
            s.member = e.number;
        }
        // The start offset of a file with a cross-reference stream is the offset of that stream
        // object, so the entry at this position is the stream itself. In a classic file the offset
        // leads to the word xref and no entry matches.
        if (e.IsInUse() && e.container == 0 && e.position == static_cast<std::uint64_t>(doc.GetStartXRefOffset()))
            s.xrefStream = e.number;
    }
    return s;
}

TEST_F(SaveTest, StructureObjectsAreRefusedWithTheReason)
{
    auto doc = OpenWritable(FileWithObjectStream());
    const std::string before = Bytes();
    const auto s = StructureOf(*doc);
    ASSERT_NE(s.objectStream, 0u);
    ASSERT_NE(s.xrefStream, 0u);
    const struct {
        std::uint64_t number;
        const wchar_t* kind;
    } cases[] = {{s.objectStream, L"object stream"}, {s.xrefStream, L"cross-reference stream"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const COS::ObjID id(c.number, 0);
        // Copying one is a wrong argument; writing one names an object the
        // document does not have.
        const std::pair<Bast::Errors, const char*> refusals[] = {
            {Catch([&] { doc->CopyIndirectObject(*doc, id); }), "Varn::ERR_WRONG_PARAM"},
            {Catch([&] { doc->WriteIndirectObject(id, *COS::NewDictionary()); }), "Varn::ERR_OBJECT_NOT_FOUND"}};
        for (const auto& [e, code] : refusals) {
            // Each refusal must name the number and the kind of object. The kind is what tells a
            // user why a number that is plainly in the file cannot be used.
            ASSERT_FALSE(e.empty());
            EXPECT_EQ(LastCode(e), code);
            EXPECT_EQ(e.back().Data1, std::to_wstring(c.number));
            EXPECT_EQ(e.back().Data2, c.kind);
        }
    }
    // Refusing changed nothing; a member of the object stream can still be
    // rewritten, and the update keeps the other members readable.
    EXPECT_FALSE(doc->IsSaving());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Bytes(), before);
    // Copying a member onto itself is the allowed counterpart of the refused calls above.
    doc->CopyIndirectObject(*doc, COS::ObjID(s.member, 0));
    ASSERT_TRUE(doc->Finalize(nullptr));
    auto again = Open(Bytes());
    EXPECT_FALSE(again->WasRebuilt());
    // The rewritten member has left the old object stream. That stream stays in the file
    // unchanged, and the entries of the other members keep pointing into it.
    EXPECT_NE(Row(*again, s.member).container, s.objectStream);
    std::vector<COS::ObjID> ids;
    again->ListIndirectObjects(ids);
    int members = 0;
    for (const auto& id : ids)
        if (auto i = again->GetObject(id)->GetDictionary().Get("I")) members += i->IsNumber();
    EXPECT_EQ(members, 5);
}

TEST_F(SaveTest, ToolRefusesToTouchAnObjectStream)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("tavro-touch-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path in = dir / "in.pdf", out = dir / "out.pdf";
    { std::ofstream(in, std::ios::binary) << FileWithObjectStream(); }
    // The numbers are taken from the same file the tool will read, so they fit however the writer
    // numbered its objects.
    const auto s = StructureOf(*Open(ReadFile(in)));
    // Runs the tool on the same input and output each time and varies just the object to touch.
    // The quotes allow for blanks in the paths.
    auto save = [&](std::uint64_t touch) {
        return TestCommand::Run(std::string("'") + TAVRO_TOOL + "' save '" + in.string() + "' '" + out.string() +
                          "' --touch " + std::to_string(touch));
    };
    const auto refused = save(s.objectStream);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.text.find("Varn::ERR_WRONG_PARAM"), std::string::npos) << refused.text;
    EXPECT_NE(refused.text.find("object stream"), std::string::npos) << refused.text;
    EXPECT_NE(refused.text.find(std::to_string(s.objectStream)), std::string::npos) << refused.text;
    // This is meaningful because the refused run comes first; after the successful one below the
    // output file exists.
    EXPECT_FALSE(fs::exists(out));

    const auto saved = save(s.member);
    EXPECT_EQ(saved.status, 0) << saved.text;
    ASSERT_TRUE(fs::exists(out));
    if (TestCommand::HaveQpdf()) {
        const auto check = TestCommand::Run("qpdf --check '" + out.string() + "'");
        EXPECT_EQ(check.status, 0) << check.text;
    }
    // With an error code the removal reports a failure without throwing, so a leftover directory
    // does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST_F(SaveTest, UnwrittenNumbersBecomeFreeAndGapsAreClosed)
{
    std::string storage;
    auto doc = NewDocument(storage, COS::VersionInfo{});  // catalog 1, Info 2
    doc->WriteIndirectObject(doc->GetRootID(), *COS::Document::MakeDefaultCatalog());
    // Claiming 5 directly leaves 3 and 4 open. The next reservation takes the lowest open number,
    // 3, and 4 remains a gap nobody asked for.
    Table(*doc).Claim(COS::ObjID(5, 0));
    doc->WriteIndirectObject(COS::ObjID(5, 0), *COS::NewDictionary());
    const auto never = doc->ReserveObjectNumber();  // 3, never written
    ASSERT_EQ(never.number, 3u);
    ASSERT_TRUE(doc->Finalize(nullptr));
    const std::string section = storage.substr(static_cast<std::size_t>(doc->GetStartXRefOffset()));
    // Six rows, 0 to 5, in one unbroken run as a first section needs it. The free list starts at
    // 3.
    EXPECT_EQ(section.rfind("xref\r\n0 6\r\n0000000003 65535 f\r\n", 0), 0u) << section;
    // Number 3 links to 4, and 4 ends the list with 0. Number 3 had been handed out and is freed
    // with generation 1, while 4 was never used and stays at 0.
    EXPECT_NE(section.find("0000000004 00001 f\r\n0000000000 00000 f\r\n"), std::string::npos) << section;
    EXPECT_NE(section.find("/Size 6 "), std::string::npos);
    // A new file has no earlier section to refer to.
    EXPECT_EQ(section.find("/Prev"), std::string::npos);
    EXPECT_EQ(LastCode(Catch([&] { doc->Undo(true); })), "Varn::ERR_OBJECT_NOT_FOUND");
}

TEST_F(SaveTest, SparseNumbersOfAFileAreClosedOnlyWithinBounds)
{
    const struct {
        // Closing the gap up to 100000 costs some hundred thousand rows and is accepted. The
        // second number is still below the signed 32-bit limit, but would need more than two
        // billion rows, so the save is refused for the size of the gap.
        std::uint64_t number;  // of an object the file holds beside 1 to 3
        const char* expected;
    } cases[] = {{100000, "saved"}, {2147483000, "Varn::ERR_OUT_OF_RANGE unchanged"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        PdfBuilder b;
        b.sparse = true;
        b.Add(1, "<< /Type /Catalog >>").Add(2, "(two)").Add(3, "(three)").Add(c.number, "(far)");
        const std::string file = b.Build();
        // The save runs under limits and hands its verdict back as text. Besides the result, the
        // memory used counts: the refusal must come before rows for the whole gap are created.
        const auto u = Tavro::Test::RunLimitedText([&]() -> std::string {
            auto doc = OpenWritable(file);
            doc->CopyIndirectObject(*doc, COS::ObjID(3, 0));
            const auto e = Catch([&] { doc->Finalize(nullptr); });
            if (e.empty()) return "saved";
            // AbortSave is not called here: a Finalize that fails has to restore the bytes and the
            // unmodified state on its own, unlike a failed WriteIndirectObject.
            return LastCode(e) + (Bytes() == file && !doc->IsModified() ? " unchanged" : " changed");
        });
        EXPECT_TRUE(u.Succeeded()) << u.Describe();
        EXPECT_TRUE(u.WithinMemory({})) << u.Describe();
        EXPECT_EQ(u.output, c.expected);
    }
}

TEST_F(SaveTest, NumbersBeyondTheSigned32BitRangeAreRefused)
{
    std::string storage;
    auto doc = NewDocument(storage, COS::VersionInfo{});
    // The first number past the limit. The table accepts it when claimed, so the check that counts
    // is the one in the write, and it must strike before a byte goes out.
    const COS::ObjID big(COS::Writer::kMaxObjectNumber + 1, 0);
    Table(*doc).Claim(big);
    const auto size = storage.size();
    EXPECT_EQ(LastCode(Catch([&] { doc->WriteIndirectObject(big, *COS::NewDictionary()); })),
              "Varn::ERR_OUT_OF_RANGE");
    EXPECT_EQ(storage.size(), size);
}

TEST_F(SaveTest, FailedWriteIsRolledBack)
{
    auto doc = OpenWritable(ElevenObjects(), 5);
    const std::string before = Bytes();
    EXPECT_FALSE(doc->IsModified());
    doc->WriteIndirectObject(COS::ObjID(3, 0), *COS::NewDictionary());
    // A reference the writer cannot express fails after the object's header
    // was written; the caller drops the save.
    auto bad = Dict("K", COS::NewObject(COS::ObjID(3'000'000'000ull, 0)));
    EXPECT_EQ(LastCode(Catch([&] { doc->WriteIndirectObject(COS::ObjID(4, 0), *bad); })), "Varn::ERR_OUT_OF_RANGE");
    // A failed write does not undo itself. The save stays open with a partly written object at its
    // end, and the caller must call AbortSave before going on.
    EXPECT_TRUE(doc->IsSaving());
    doc->AbortSave();
    EXPECT_FALSE(doc->IsSaving());
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(doc->IsModified());
    // The entry of 3 had already moved to the new copy, which the rollback cut off. It must point
    // to the offset in the old file again, here compared with a fresh reading of the same bytes.
    EXPECT_EQ(Row(*doc, 3).position, static_cast<std::uint64_t>(Row(*Open(before), 3).position));
}

TEST_F(SaveTest, AbortedSaveRestoresTheVersionAndSectionForm)
{
    auto n = [](COS::Document& d, std::uint64_t number) {
        auto object = d.ReadIndirectObjectInternal(COS::ObjID(number, 0), false, false, true);
        return object->GetDictionary().Get("N")->ToInt();
    };
    auto doc = OpenWritable(ElevenObjects());
    const std::string before = Bytes();
    ASSERT_EQ(doc->GetVersionCode(), 4);
    doc->SetXRefStreams(true, true);
    // The version rises as soon as the form is switched, before anything is written, so an abort
    // has to take back this setting as well as the bytes.
    EXPECT_EQ(doc->GetVersionCode(), 5);
    // Packed into the object stream the save fills, and read back from it.
    doc->WriteIndirectObject(COS::ObjID(3, 0), *Dict("N", COS::NewObject(30)));
    // The object is assigned to an object stream that is still being filled. Reading it now has to
    // find it there, since no finished stream is in the file yet.
    EXPECT_NE(Row(*doc, 3).container, 0u);
    EXPECT_EQ(n(*doc, 3), 30);
    doc->AbortSave();
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(doc->GetVersionCode(), 4);
    // Both settings go back, not just the version. If one of them stayed on, the following save
    // would pack objects or write a stream section.
    EXPECT_FALSE(doc->UsesXRefStreams());
    EXPECT_FALSE(doc->CompressesXRefStreams());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(n(*doc, 3), 3);

    // The next save is a classic update that leaves the catalog alone.
    doc->WriteIndirectObject(COS::ObjID(4, 0), *Dict("N", COS::NewObject(40)));
    ASSERT_TRUE(doc->Finalize(nullptr));
    const std::string after = Bytes();
    // Only the appended part is searched, so nothing in the old file can answer for the update.
    const std::string update = after.substr(before.size());
    EXPECT_NE(update.find("\r\nxref\r\n"), std::string::npos);
    EXPECT_EQ(update.find("ObjStm"), std::string::npos);
    // With the version back at 4 the header is right again, and no catalog with a raised version
    // may be written.
    EXPECT_EQ(update.find("/Version"), std::string::npos);
    auto again = Open(after);
    EXPECT_EQ(again->GetVersionCode(), 4);
    EXPECT_EQ(n(*again, 4), 40);
}

// --- undo of table changes ---

TEST_F(SaveTest, UndoRestoresEntriesAndRedoReappliesThem)
{
    auto doc = OpenWritable(ElevenObjects(), 3);
    // A snapshot opens an undo step; the changes up to the next snapshot belong to it and are
    // taken back together.
    ASSERT_TRUE(doc->TakeSnapshot());
    const auto id = doc->ReserveObjectNumber();
    EXPECT_EQ(id.number, 12u);
    doc->DeleteIndirectObject(COS::ObjID(4, 0));
    // Allocating and freeing within one snapshot keeps the first before-image.
    doc->ReleaseObjectNumber(id);
    EXPECT_TRUE(doc->IsModified());
    // The result is the number of undo steps left, here none.
    EXPECT_EQ(doc->Undo(true), 0);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(Row(*doc, 12).IsInUse());
    // Undo returns the entry to its state before the reservation, generation 0. The reserving and
    // releasing had raised it to 1, which Redo brings back below.
    EXPECT_EQ(Row(*doc, 12).generation, 0);
    EXPECT_TRUE(doc->CheckIfIndirectObjectExists(COS::ObjID(4, 0)));

    EXPECT_EQ(doc->Redo(), 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(doc->CheckIfIndirectObjectExists(COS::ObjID(4, 0)));
    EXPECT_EQ(Row(*doc, 12).generation, 1);

    // Undo without keeping redo; a new change empties the redo side too.
    EXPECT_EQ(doc->Undo(false), 0);
    const Bast::Errors noRedo = Catch([&] { doc->Redo(); });
    EXPECT_EQ(LastCode(noRedo), "Varn::ERR_OBJECT_NOT_FOUND");
    ASSERT_FALSE(noRedo.empty());
    EXPECT_STREQ(noRedo.back().function, "Corvane::Varn::COS::Document::Redo");
    const Bast::Errors noUndo = Catch([&] { doc->Undo(true); });
    EXPECT_EQ(LastCode(noUndo), "Varn::ERR_OBJECT_NOT_FOUND");
    ASSERT_FALSE(noUndo.empty());
    EXPECT_STREQ(noUndo.back().function, "Corvane::Varn::COS::Document::Undo");
    ASSERT_TRUE(doc->TakeSnapshot());
    doc->ReserveObjectNumber();
    doc->Undo(true);
    EXPECT_EQ(doc->GetRedoCount(), 1u);
    // Opening the snapshot is already enough to empty the redo side, before an entry has changed.
    ASSERT_TRUE(doc->TakeSnapshot());
    EXPECT_EQ(doc->GetRedoCount(), 0u);
}

// Numbers an undone edit had taken stay free rows past the file's end: the
// next save lists them with the rest of the free list, so that the section
// reaches as far as Size says (qpdf warns about a table that ends short).
TEST_F(SaveTest, NumbersFreedByAnUndoAreListedUpToTheSize)
{
    auto doc = OpenWritable(ElevenObjects(), 3);
    ASSERT_TRUE(doc->TakeSnapshot());
    EXPECT_EQ(doc->ReserveObjectNumber().number, 12u);
    EXPECT_EQ(doc->ReserveObjectNumber().number, 13u);
    // Taking 12 and 13 back leaves both as free rows with generation 0, not raised as a release
    // would do.
    EXPECT_EQ(doc->Undo(true), 0);
    ASSERT_TRUE(doc->TakeSnapshot());
    doc->WriteIndirectObject(COS::ObjID(4, 0), *Dict("N", COS::NewObject(40)));
    ASSERT_TRUE(doc->Finalize(nullptr));
    const std::string section = Bytes().substr(static_cast<std::size_t>(doc->GetStartXRefOffset()));
    // The free list runs 0, 12, 13 and back to 0. The rows 12 and 13 are listed although this save
    // did not touch them, because Size is 13 + 1 = 14.
    EXPECT_EQ(section.rfind("xref\r\n0 1\r\n0000000012 65535 f\r\n4 1\r\n", 0), 0u) << section;
    EXPECT_NE(section.find("12 2\r\n0000000013 00000 f\r\n0000000000 00000 f\r\n"), std::string::npos) << section;
    EXPECT_NE(section.find("/Size 14 "), std::string::npos) << section;
    if (!TestCommand::HaveQpdf()) return;
    Tavro::Test::TempDir tmp{"tavro-size"};
    const fs::path path = tmp.Path() / "undone.pdf";
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // qpdf opens it.
    std::ofstream(path, std::ios::binary) << Bytes();
    const auto check = TestCommand::Run("qpdf --check '" + path.string() + "' 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    // The command sends error output into the same text, so warnings printed there are seen here
    // too.
    EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
}

TEST_F(SaveTest, UndoHistoryIsBoundedAndClearedBySave)
{
    auto doc = OpenWritable(ElevenObjects(), 3);
    // Four steps take the numbers 12 to 15, but the history holds three. The step that took 12
    // falls out, and three undos free 15, 14 and 13.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(doc->TakeSnapshot());
        doc->ReserveObjectNumber();
    }
    EXPECT_EQ(doc->GetUndoCount(), 3u);
    EXPECT_EQ(doc->Undo(true), 2);
    EXPECT_EQ(doc->Undo(true), 1);
    EXPECT_EQ(doc->Undo(true), 0);
    EXPECT_EQ(LastCode(Catch([&] { doc->Undo(true); })), "Varn::ERR_OBJECT_NOT_FOUND");
    // The oldest edit was dropped: its number stays allocated.
    EXPECT_TRUE(Row(*doc, 12).IsInUse());

    // One redo leaves steps on both sides, one to undo and two to redo, so the zero counts after
    // the save show that both were cleared. Old entries would point to states from before the save
    // and must not come back.
    doc->Redo();
    doc->WriteIndirectObject(COS::ObjID(12, 0), *COS::NewDictionary());
    ASSERT_TRUE(doc->Finalize(nullptr));
    EXPECT_EQ(doc->GetUndoCount(), 0u);
    EXPECT_EQ(doc->GetRedoCount(), 0u);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(LastCode(Catch([&] { doc->Redo(); })), "Varn::ERR_OBJECT_NOT_FOUND");

    // Without undo steps no snapshot opens and changes only mark the document.
    auto plain = OpenWritable(ElevenObjects(), 0);
    EXPECT_FALSE(plain->TakeSnapshot());
    plain->ReserveObjectNumber();
    EXPECT_TRUE(plain->IsModified());
    EXPECT_EQ(plain->GetUndoCount(), 0u);
}

// --- whole files, checked with qpdf ---

struct CorpusFile {
    const char* name;
    const char* password;  // nullptr: none needed
};

// The command for qpdf --show-xref in IncrementalSaveAppendsAValidUpdate spells out the password
// itself, so an encrypted sample added here must use the same one as the others.
const CorpusFile kCorpus[] = {
    {"cairo-vector.pdf", nullptr},       {"ghostscript-basic.pdf", nullptr},
    {"image-png.pdf", nullptr},          {"pdftex-objstm.pdf", nullptr},
    {"reportlab-form.pdf", nullptr},     {"reportlab-linearized.pdf", nullptr},
    {"encrypted-aes-128-pw-dev.pdf", "dev"}, {"encrypted-rc4-128-pw-dev.pdf", "dev"},
};

// Works on real files on disk, with qpdf as an independent judge of the result. Each test writes
// into its own temporary directory, never into the corpus.
class CorpusSaveTest : public SaveTest {
protected:
    void SetUp() override
    {
        TAVRO_REQUIRE_TOOL("qpdf");
        TAVRO_REQUIRE_CORPUS();
    }

    std::shared_ptr<COS::Document> OpenFile(const fs::path& p, const char* password, bool writable = false)
    {
        std::shared_ptr<COS::SecurityHandler> handler;
        if (password) handler = std::make_shared<COS::StandardSecurityHandler>(Bast::StrToWStr(password));
        // The last argument asks for read-only access. That is the default, so a corpus file can
        // be changed only by a test that asks for a writable document, as the incremental test
        // does on its copy.
        auto file = std::make_shared<IO::File>(Bast::StrToWStr(p.string()), false, !writable);
        return std::make_shared<COS::Document>(file, false, handler, 0, COS::DocumentOptions{}, nullptr);
    }

    // Returns an empty text when qpdf accepts the file and its output otherwise, so comparing with
    // "" prints the complaint on failure. A call without the password is expected to fail for
    // encrypted files.
    std::string Check(const fs::path& p, const char* password)
    {
        std::string cmd = "qpdf --check ";
        if (password) cmd += std::string("--password=") + password + " ";
        const auto out = TestCommand::Run(cmd + "'" + p.string() + "'");
        return out.status == 0 ? std::string() : out.text;
    }

    // Writes a complete new file through a temporary one. The order is fixed: copy, Finalize, then
    // Commit. If Finalize reports false, the assertion leaves this function before Commit and the
    // target keeps its old content; it does not end the calling test.
    void SaveFull(COS::Document& src, const fs::path& out, bool xrefStreams)
    {
        IO::SafeSave target(Bast::StrToWStr(out.string()));
        COS::VersionInfo version;
        version.versionCode = src.GetVersionCode();
        version.useXRefStreams = version.compressXRefStreams = xrefStreams;
        // Cross-reference streams came with 1.5; an encrypted file keeps its key.
        if (xrefStreams && version.versionCode < 5) version.versionCode = 5;
        // With the standard security handler the first file ID goes into the encryption key, so
        // the IDs have to be handed over together with the handler.
        COS::Document dest(target.GetStream(), false, version, src.GetSecurityHandler(), 0, src.GetRootID(),
                           src.GetInfoID(), src.GetFileID(0), src.GetFileID(1), COS::DocumentOptions{});
        dest.CopyAllObjects(src);
        ASSERT_TRUE(dest.Finalize(nullptr));
        target.Commit();
    }

    // Must be declared before the path below, which is initialized from it.
    Tavro::Test::TempDir tmp{"tavro-save"};
    fs::path dir = tmp.Path();
};

TEST_F(CorpusSaveTest, IncrementalSaveAppendsAValidUpdate)
{
    for (const auto& sample : kCorpus) {
        SCOPED_TRACE(sample.name);
        const fs::path src = fs::path(TAVRO_CORPUS) / sample.name;
        const fs::path out = dir / "inc.pdf";
        fs::copy_file(src, out, fs::copy_options::overwrite_existing);
        {
            auto doc = OpenFile(out, sample.password, true);
            // Rewriting the catalog as it is makes the smallest update: there is something to
            // save, but the content of the document stays the same.
            doc->CopyIndirectObject(*doc, doc->GetRootID());
            ASSERT_TRUE(doc->Finalize(nullptr));
        }
        // Read after the block above has ended, when the document and its file are closed.
        const std::string original = ReadFile(src), saved = ReadFile(out);
        ASSERT_GT(saved.size(), original.size());
        EXPECT_EQ(saved.compare(0, original.size(), original), 0);
        EXPECT_EQ(Check(out, sample.password), "");
        const auto xref = TestCommand::Run("qpdf --show-xref " + std::string(sample.password ? "--password=dev " : "") +
                                     "'" + out.string() + "'");
        EXPECT_EQ(xref.status, 0);
        // The reopened file's newest section is the one just appended.
        auto again = OpenFile(out, sample.password);
        EXPECT_FALSE(again->WasRebuilt());
        // An offset beyond the original size can only lie in the appended part.
        EXPECT_GT(again->GetStartXRefOffset(), static_cast<std::int64_t>(original.size()));
    }
}

TEST_F(CorpusSaveTest, FullSavesPassQpdfAndKeepStreamBytes)
{
    for (const auto& sample : kCorpus) {
        // Both forms of the section are written for each sample, also where this differs from the
        // form the sample came in.
        for (bool xrefStreams : {false, true}) {
            SCOPED_TRACE(std::string(sample.name) + (xrefStreams ? " xref-stream" : " classic"));
            const fs::path src = fs::path(TAVRO_CORPUS) / sample.name;
            auto doc = OpenFile(src, sample.password);
            const fs::path out = dir / "full.pdf";
            SaveFull(*doc, out, xrefStreams);
            EXPECT_EQ(Check(out, sample.password), "");
            auto copy = OpenFile(out, sample.password);
            EXPECT_EQ(copy->IsEncrypted(), doc->IsEncrypted());
            if (sample.password) {
                EXPECT_NE(Check(out, nullptr), "") << "must stay encrypted";
            }
            // Every stream keeps its stored (encoded) data.
            std::vector<COS::ObjID> ids;
            doc->ListIndirectObjects(ids);
            for (const auto& id : ids) {
                // Such an entry is in use but has neither an offset nor a container, so there is
                // no stored object to compare.
                if (Table(*doc).GetInUse(id).position == 0 && Table(*doc).GetInUse(id).container == 0) continue;
                auto a = doc->ReadIndirectObjectInternal(id, false, false, true);
                if (!a->IsStream()) continue;
                // The full copy keeps object numbers, so the same id names the same object in both
                // files.
                auto b = copy->ReadIndirectObjectInternal(id, false, false, true);
                ASSERT_TRUE(b->IsStream()) << id.number;
                EXPECT_EQ(a->Text(), b->Text()) << id.number;
            }
        }
    }
}

TEST_F(CorpusSaveTest, SwitchingToCrossReferenceStreamsRaisesTheVersion)
{
    const fs::path src = fs::path(TAVRO_CORPUS) / "reportlab-basic.pdf";
    const fs::path out = dir / "x.pdf";
    auto doc = OpenFile(src, nullptr);
    // If the sample were already at 1.5, the check at the end would pass without the version
    // having been raised.
    ASSERT_LT(doc->GetVersionCode(), 5);
    IO::SafeSave target(Bast::StrToWStr(out.string()));
    // The source is opened read-only, so the document has to move to the new stream before it can
    // write. Changing the section form is then the only request, and Finalize still has something
    // to save.
    doc->SwitchStream(target.GetStream(), nullptr);
    doc->SetXRefStreams(true, true);
    ASSERT_TRUE(doc->Finalize(nullptr));
    // The output path gets its file with the commit, so qpdf can run only after it.
    target.Commit();
    EXPECT_EQ(Check(out, nullptr), "");
    auto again = OpenFile(out, nullptr);
    EXPECT_TRUE(again->UsesXRefStreams());
    EXPECT_EQ(again->GetVersionCode(), 5);
}

TEST_F(CorpusSaveTest, UncommittedSafeSaveLeavesTheTargetAlone)
{
    const fs::path out = dir / "keep.pdf";
    { std::ofstream(out) << "old"; }
    // Kept outside the block, since the name is needed after the object that chose it is gone.
    std::wstring temp;
    {
        IO::SafeSave target(Bast::StrToWStr(out.string()));
        temp = target.GetTempPath();
        target.GetStream()->PutChars(0, std::string("new"));
        // The characters have gone to the temporary file, which exists next to an untouched
        // target.
        EXPECT_TRUE(fs::exists(Bast::WStrToStr(temp)));
    }
    // Leaving the block without Commit counts as giving up: the temporary file is removed and the
    // old one remains.
    EXPECT_FALSE(fs::exists(Bast::WStrToStr(temp)));
    EXPECT_EQ(ReadFile(out), "old");
}

}  // namespace
