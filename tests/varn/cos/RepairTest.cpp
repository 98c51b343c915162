// Damaged files: the repairs other readers make (fixtures in
// tests/data/document/repair, made by make-fixtures.py, and small files built
// here), and hostile files whose repair must stay linear in time and memory.
#include "bast/Progress.h"
#include "tests/SharedFormsPdf.h"
#include "tests/TestCommand.h"
#include "tests/varn/cos/DocumentTestUtil.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace DocumentTest;

namespace {

class Repair : public DocumentFixture {
protected:
    std::shared_ptr<COS::Document> OpenPath(const std::string& path, bool strict = false)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return Open(bytes.str(), strict);
    }
};

std::string Fixture(const std::string& name) { return TAVRO_TEST_DATA "/document/repair/" + name; }

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using IdSet = std::set<std::pair<std::uint64_t, unsigned>>;

// The objects the file holds (in use, with a place in the file or an object stream).
IdSet ObjectsOf(const COS::Document& doc)
{
    IdSet out;
    for (const auto& e : doc.ListStoredObjects()) out.insert({e.number, e.generation});
    return out;
}

// The objects qpdf finds; false when qpdf cannot open the file at all.
bool QpdfObjects(const std::string& path, IdSet& out)
{
    const auto xref = TestCommand::Run("qpdf --show-xref '" + path + "'", TestCommand::Errors::Drop);
    if (xref.status != 0 && xref.status != 3) return false;
    out = TestCommand::QpdfXrefObjects(xref.text);
    return true;
}

// One object for comparing: a stream by its decoded bytes and dictionary.
COS::ObjectPtr Plain(COS::Document& doc, std::uint64_t n, unsigned g)
{
    auto o = doc.ReadIndirectObjectInternal(COS::ObjID(n, static_cast<std::uint16_t>(g)), true, false, true);
    if (o->IsStream()) doc.DecodeIndirectObject(*o);
    return o;
}

}  // namespace

TEST_F(Repair, FixturesOpenAsOtherReadersOpenThem)
{
    struct Case {
        const char* file;
        bool rebuilt;
        bool headerOffset;
        int version;  // -1: not checked
    };
    const Case cases[] = {
        {"trailer-unclosed.pdf", true, false, 4},
        {"no-header-comment.pdf", false, false, 4},
        {"no-header-blanks.pdf", false, false, 4},
        {"header-offset.pdf", false, true, 4},
        {"startxref-word.pdf", true, false, 4},
    };
    const std::string classicPath = TAVRO_TEST_DATA "/document/classic.pdf";
    if (!std::filesystem::exists(Fixture(cases[0].file))) GTEST_SKIP() << "the repair fixtures are missing";
    auto classic = OpenPath(classicPath);
    const IdSet expected = ObjectsOf(*classic);
    const bool qpdf = TestCommand::HaveQpdf();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto doc = OpenPath(Fixture(c.file));
        EXPECT_EQ(doc->WasRebuilt(), c.rebuilt);
        EXPECT_EQ(doc->HeaderOffsetNonZero(), c.headerOffset);
        EXPECT_EQ(doc->GetVersionCode(), c.version);
        // Every object comes back as the intact file has it, the trailer's values too.
        EXPECT_EQ(doc->GetRootID(), classic->GetRootID());
        EXPECT_EQ(doc->GetInfoID(), classic->GetInfoID());
        EXPECT_TRUE(doc->HasInfo());
        EXPECT_EQ(doc->GetFileID(0), classic->GetFileID(0));
        ASSERT_EQ(ObjectsOf(*doc), expected);
        for (const auto& [n, g] : expected) EXPECT_TRUE(*Plain(*doc, n, g) == *Plain(*classic, n, g)) << n;
        // A strict container still refuses the damage.
        EXPECT_FALSE(OpenError(FileBytes(Fixture(c.file)), true).empty());
        IdSet byQpdf;
        if (qpdf && QpdfObjects(Fixture(c.file), byQpdf)) {
            EXPECT_EQ(ObjectsOf(*doc), byQpdf);
        }
    }
    if (!qpdf) GTEST_SKIP() << "qpdf is not installed: objects not compared with it";
}

TEST_F(Repair, FileCutInsideItsLastStreamKeepsWhatIsThere)
{
    const std::string path = Fixture("cut-in-stream.pdf");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "the repair fixtures are missing";
    auto doc = OpenPath(path);
    EXPECT_TRUE(doc->WasRebuilt());
    auto classic = OpenPath(TAVRO_TEST_DATA "/document/classic.pdf");
    EXPECT_EQ(doc->GetRootID(), classic->GetRootID());
    const IdSet found = ObjectsOf(*doc);
    ASSERT_EQ(found.size(), 9u);  // objects 1 to 9; the rest was cut off
    for (const auto& [n, g] : found) {
        if (n == 9) continue;
        // References to the objects that were cut off are gone.
        auto intact = Plain(*classic, n, g);
        doc->RemoveDanglingReferences(*intact);
        EXPECT_TRUE(*Plain(*doc, n, g) == *intact) << n;
    }
    // The content stream holds the first part of its data, marked damaged.
    EXPECT_FALSE(doc->IsObjectDamaged(9));
    const auto cut = Plain(*doc, 9, 0);
    EXPECT_TRUE(doc->IsObjectDamaged(9));
    const std::string full = Plain(*classic, 9, 0)->Text();
    const std::string bytes = FileBytes(path);
    const auto dataStart = bytes.find("stream\n", bytes.find("9 0 obj")) + 7;
    EXPECT_EQ(cut->Text(), full.substr(0, bytes.size() - dataStart));
    EXPECT_FALSE(doc->IsObjectDamaged(8));

    // Strict containers refuse the file, and a strict read the stream.
    EXPECT_FALSE(OpenError(bytes, true).empty());
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog >>").Add(2, "<< /Length 40 >>\nstream\n0123456789");
    std::string file = b.Build();
    file.erase(file.find("0123456789") + 10);  // the file ends inside the data
    auto tolerant = Open(file);
    EXPECT_EQ(tolerant->GetObject(COS::ObjID(2, 0))->Text(), "0123456789");
    EXPECT_TRUE(tolerant->IsObjectDamaged(2));
    EXPECT_FALSE(tolerant->IsObjectDamaged(1));

    // An update appended to such a file writes the stream again: the repair
    // takes the new copy, not the cut one running on into it.
    const std::string updated = file + "\n2 0 obj\n<< /Length 5 >>\nstream\nhello\nendstream\nendobj\n";
    auto reread = Open(updated);
    EXPECT_EQ(reread->GetObject(COS::ObjID(2, 0))->Text(), "hello");
    EXPECT_FALSE(reread->IsObjectDamaged(2));
}

TEST_F(Repair, UnclosedTrailerGivesItsValues)
{
    // The catalog has no Type, so only the trailer can name it.
    struct Case {
        const char* name;
        const char* trailer;  // replaces the builder's trailer from "trailer" on
        bool damageRow;       // object 3's row no longer reads
        bool rebuilt;
        COS::ObjID root;
    };
    const Case cases[] = {
        {"unclosed, damaged row", "trailer\n<< /Size 4 /Root 1 0 R /Info 2 0 R\nstartxref\n", true, true, {1, 0}},
        {"unclosed, table intact", "trailer\n<< /Size 4 /Root 1 0 R /Info 2 0 R\nstartxref\n", false, false, {1, 0}},
        {"no space after the keyword", "trailer<</Size 4/Root 1 0 R/Info 2 0 R>>\nstartxref\n", true, true, {1, 0}},
        {"closed by xref", "trailer\n<< /Size 4 /Root 1 0 R /Info 2 0 R\nxref\nstartxref\n", true, true, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.Add(1, "<< /Pages 3 0 R >>").Add(2, "<< /Title (t) >>").Add(3, "<< /Type /Pages /Kids [] /Count 0 >>");
        std::string file = b.Build();
        const auto xref = file.rfind("\nxref\n") + 1;
        const auto t = file.rfind("trailer");
        file = file.substr(0, t) + c.trailer + std::to_string(xref) + "\n%%EOF\n";
        if (c.damageRow) {
            const std::string row = Pad10(b.offsets[3]) + " 00000 n";
            file.replace(file.find(row), row.size(), Pad10(b.offsets[3]) + " 00000 x");
        }
        auto doc = Open(file);
        EXPECT_EQ(doc->WasRebuilt(), c.rebuilt);
        EXPECT_EQ(doc->GetRootID(), c.root);
        EXPECT_TRUE(doc->HasInfo());
        EXPECT_EQ(doc->GetInfoID(), COS::ObjID(2, 0));
        EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->GetDictionary().Get("Type")->Text(), "Pages");
        EXPECT_FALSE(OpenError(file, true).empty());
    }

    // A trailer Root that the scan does not find gives way to the catalog in the body.
    PdfBuilder lost;
    lost.Add(1, "<< /Type /Catalog >>").Add(2, "(two)");
    std::string file = lost.Build();
    file.replace(file.rfind("/Root 1 0 R"), 11, "/Root 7 0 R");
    file.replace(file.rfind("startxref\n") + 10, 1, "x");
    auto doc = Open(file);
    EXPECT_TRUE(doc->WasRebuilt());
    EXPECT_EQ(doc->GetRootID(), COS::ObjID(1, 0));
}

TEST_F(Repair, HeaderlessFilesOpenWhenACatalogIsThere)
{
    struct Case {
        const char* name;
        std::string header;  // replaces "%PDF-1.4\n"
        std::string catalog;
        int version;  // -1: the open fails
    };
    const Case cases[] = {
        {"binary comment", "%\xE2\xE3\xCF\xD3\n", "<< /Type /Catalog >>", 4},
        {"blanks", "\n\n  \n", "<< /Type /Catalog >>", 4},
        {"version from the catalog", "%\xE2\xE3\n", "<< /Type /Catalog /Version /1.6 >>", 6},
        {"a line of text", "Received: by gateway\r\n", "<< /Type /Catalog >>", 4},
        {"the Root is no dictionary", "%x\n", "(not a catalog)", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.header = c.header;
        b.Add(1, c.catalog).Add(2, "(two)");
        const std::string file = b.Build();
        EXPECT_EQ(LastCode(OpenError(file, true)), "Varn::ERR_PDF_STRUCTURE");
        if (c.version < 0) {
            EXPECT_EQ(LastCode(OpenError(file)), "Varn::ERR_PDF_STRUCTURE");
            continue;
        }
        auto doc = Open(file);
        EXPECT_FALSE(doc->WasRebuilt());
        EXPECT_EQ(doc->GetVersionCode(), c.version);
        EXPECT_EQ(doc->GetObject(COS::ObjID(2, 0))->Text(), "two");
    }
    // Without a header, a file that is not a PDF fails as such.
    for (const std::string text : {"no header at all", "trailer << /Root 1 0 R >>", "1 0 obj (x) endobj"}) {
        const auto e = OpenError(text);
        EXPECT_EQ(LastCode(e), "Varn::ERR_PDF_STRUCTURE") << text;
        EXPECT_EQ(e.back().Data1, L"%PDF-") << text;
    }
}

TEST_F(Repair, OffsetsCountingFromADisplacedHeader)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog >>").Add(2, "(two)").Add(3, "<< /Length 3 >>\nstream\nabc\nendstream");
    const std::string pdf = b.Build();
    const std::string junk = "Content-Type: application/pdf\r\n\r\n";
    struct Case {
        const char* name;
        std::string file;
        bool rebuilt;
    };
    const Case cases[] = {
        {"offsets from the header", junk + pdf, false},
        // Too far in for a shift: the file is scanned instead.
        {"header after the first kilobyte", std::string(1100, ' ') + pdf, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open(c.file);
        EXPECT_EQ(doc->WasRebuilt(), c.rebuilt);
        EXPECT_TRUE(doc->HeaderOffsetNonZero());
        EXPECT_EQ(doc->GetObject(COS::ObjID(2, 0))->Text(), "two");
        EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "abc");
        EXPECT_FALSE(OpenError(c.file, true).empty());
    }

    // An incremental save writes a complete table with file offsets: the
    // result opens without a repair.
    files.push_back(junk + pdf);
    auto doc = std::make_shared<COS::Document>(std::make_shared<IO::StringBuffer>(files.back()), false, nullptr, 0,
                                               COS::DocumentOptions{}, nullptr);
    ASSERT_FALSE(doc->WasRebuilt());
    auto two = COS::NewString("new two");
    doc->WriteIndirectObject(COS::ObjID(2, 0), *two);
    ASSERT_TRUE(doc->Finalize(nullptr));
    auto again = Open(files.back());
    EXPECT_FALSE(again->WasRebuilt());
    EXPECT_EQ(again->GetObject(COS::ObjID(2, 0))->Text(), "new two");
    EXPECT_EQ(again->GetObject(COS::ObjID(3, 0))->Text(), "abc");
}

namespace {

// Aborts the run at the given change of the reported value.
class AbortAt final : public Bast::ProgressMonitor {
public:
    explicit AbortAt(int change) : change_(change) {}
    bool Attach(std::int64_t&, std::int64_t&) override { return true; }
    void SetProgress(std::int64_t) override {}
    void Detach() override {}
    bool IsAborted() override { return ++asked_ == change_; }

private:
    int change_;
    int asked_ = 0;
};

}  // namespace

TEST_F(Repair, SaveMovesADisplacedHeaderToTheStart)
{
    // Files whose offsets count from a header that other bytes precede (what
    // a mail or web gateway leaves). A save writes a complete table with file
    // offsets, so the file must then begin with its header: other readers
    // take offsets from the header and would find every object displaced.
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 4 0 R >>").Add(2, "(two)").Add(3, "<< /Length 3 >>\nstream\nabc\nendstream");
    b.Add(4, "<< /Type /Pages /Kids [] /Count 0 >>");
    const std::string pdf = b.Build();
    const std::string full = std::string("%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n");
    const struct {
        const char* name;
        std::string prefix;
        std::string start;  // what the saved file begins with
    } cases[] = {
        {"room for the whole header", "Content-Type: application/pdf\r\n\r\n", full},
        {"exactly the header's length", std::string(17, 'x'), full},
        // Less room: a bare header line over the prefix and the old header's
        // own text, which leaves the first object where it is.
        {"three bytes", "abc", "%PDF-1.4\r\n"},
        {"one byte", "x", "%PDF-1.4\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.push_back(c.prefix + pdf);
        const std::string original = files.back();
        auto doc = std::make_shared<COS::Document>(std::make_shared<IO::StringBuffer>(files.back()), false, nullptr,
                                                   0, COS::DocumentOptions{}, nullptr);
        ASSERT_TRUE(doc->HeaderOffsetNonZero());
        doc->WriteIndirectObject(COS::ObjID(2, 0), *COS::NewString("new two"));

        // A save that fails after the header went in gives every byte back.
        AbortAt abort(5);
        EXPECT_EQ(LastCode(Catch([&] { doc->Finalize(&abort); })), "Bast::aborted");
        EXPECT_EQ(files.back(), original);
        EXPECT_TRUE(doc->HeaderOffsetNonZero());

        // The failed save took the object's write back with it.
        doc->WriteIndirectObject(COS::ObjID(2, 0), *COS::NewString("new two"));
        ASSERT_TRUE(doc->Finalize(nullptr));
        const std::string saved = files.back();
        EXPECT_EQ(saved.substr(0, c.start.size()), c.start);
        // Everything from the first object on is the original file's.
        const std::size_t firstObject = c.prefix.size() + b.header.size();
        EXPECT_EQ(saved.substr(firstObject, pdf.size() - b.header.size()), original.substr(firstObject));

        auto again = Open(saved, true);
        EXPECT_FALSE(again->HeaderOffsetNonZero());
        EXPECT_EQ(again->GetObject(COS::ObjID(2, 0))->Text(), "new two");
        EXPECT_EQ(again->GetObject(COS::ObjID(3, 0))->Text(), "abc");
        if (TestCommand::HaveQpdf()) {
            const std::string path = testing::TempDir() + "displaced-header.pdf";
            std::ofstream(path, std::ios::binary) << saved;
            const auto check = TestCommand::Run("qpdf --check '" + path + "'");
            EXPECT_EQ(check.status, 0) << check.text;
            EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
            std::filesystem::remove(path);
        }
    }

    // Offsets that count from the start of the file: the save appends an
    // update that names the old section, whose bytes all stay as they are.
    PdfBuilder atStart;
    atStart.header = "junk junk\n%PDF-1.4\n";
    atStart.Add(1, "<< /Type /Catalog >>").Add(2, "(two)");
    files.push_back(atStart.Build());
    const std::string original = files.back();
    auto doc = std::make_shared<COS::Document>(std::make_shared<IO::StringBuffer>(files.back()), false, nullptr, 0,
                                               COS::DocumentOptions{}, nullptr);
    ASSERT_FALSE(doc->WasRebuilt());
    doc->WriteIndirectObject(COS::ObjID(2, 0), *COS::NewString("new two"));
    ASSERT_TRUE(doc->Finalize(nullptr));
    EXPECT_EQ(files.back().substr(0, original.size()), original);
    EXPECT_NE(files.back().find("/Prev"), std::string::npos);
}

TEST_F(Repair, StartxrefWithoutANumberIsRepaired)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog >>").Add(2, "(two)");
    const std::string good = b.Build();
    const std::string head = good.substr(0, good.rfind("startxref"));
    for (const std::string after : {"nonsense", "<zz>", "(1234)", "/Name", "[0]", "-"}) {
        SCOPED_TRACE(after);
        const std::string file = head + "startxref\n" + after + "\n%%EOF\n";
        auto doc = Open(file);
        EXPECT_TRUE(doc->WasRebuilt());
        EXPECT_EQ(doc->GetObject(COS::ObjID(2, 0))->Text(), "two");
        EXPECT_FALSE(OpenError(file, true).empty());
    }
}


// Text inside a string that reads like an object header, with an "endobj"
// in the same string, is part of that string: the scan neither takes it for
// the object it names nor loses the string's own object (qpdf and mutool
// read these files the same way).
TEST_F(Repair, HeaderTextInsideAStringIsNoObject)
{
    const struct Case {
        const char* name;
        const char* object5;
        const char* text;  // the string object 5 holds; null: object 5 is a dictionary whose T is a string
    } cases[] = {
        {"header, then endobj", "(see: 3 0 obj << /Type /Fake >> endobj)", "see: 3 0 obj << /Type /Fake >> endobj"},
        {"endobj, then header", "(x endobj\n3 0 obj << /Type /Fake >> (y))", "x endobj\n3 0 obj << /Type /Fake >> (y)"},
        {"in a dictionary", "<< /T (a \\) endobj 3 0 obj << /Type /Fake >>) /N 7 >>", nullptr},
        {"a string with \">\"", "<< /T (x > endobj 3 0 obj << /Type /Fake >>) /H <41> >>", nullptr},
        {"after a comment", "<< % ) endobj 3 0 obj\n/T (3 0 obj endobj) >>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n") +
                                 "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n" +
                                 "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n" + "5 0 obj\n" + c.object5 +
                                 "\nendobj\ntrailer\n<< /Root 1 0 R /Size 6 >>\nstartxref\n12345\n%%EOF\n";
        auto doc = Open(file);
        EXPECT_TRUE(doc->WasRebuilt());
        auto read = [&](std::uint64_t n) -> COS::ObjectPtr {
            try {
                return doc->GetObject(COS::ObjID(n, 0));
            } catch (const Bast::Errors& e) {
                ADD_FAILURE() << "object " << n << ": " << e.what();
                return COS::NewNull();
            }
        };
        const auto page = read(3);
        EXPECT_TRUE(page->IsDictionary() && page->GetDictionary().Get("Type") &&
                    page->GetDictionary().Get("Type")->IsName("Page"));
        const auto five = read(5);
        if (c.text) {
            EXPECT_TRUE(five->IsString() && five->Text() == c.text);
        } else {
            EXPECT_TRUE(five->IsDictionary() && five->GetDictionary().Get("T") &&
                        five->GetDictionary().Get("T")->IsString());
        }
    }
}
namespace {

// Object 1 is the catalog; then `count` objects made by `body`, and a lost tail.
std::string Hostile(int count, const std::function<std::string(int)>& body)
{
    std::string out = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    out.reserve(static_cast<std::size_t>(count) * 96);
    for (int i = 0; i < count; ++i) out += std::to_string(i + 2) + " 0 obj\n" + body(i);
    return out + "trailer\n<< /Root 1 0 R >>\nstartxref\n9\n%%EOF\n";
}

}  // namespace

TEST_F(Repair, HostileFilesOpenAndReadWithinBudget)
{
    constexpr int kCount = 20'000;
    const std::string padding(60, 'x');
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"unterminated streams",
         Hostile(kCount, [&](int) { return "<< /Length 64 >>\nstream\n" + padding + "\nendobj\n"; })},
        {"unterminated streams without Length",
         Hostile(kCount, [&](int) { return "<< >>\nstream\n" + padding + "\n"; })},
        {"unterminated strings",
         Hostile(kCount, [&](int) { return "(" + padding + "\nendobj\n"; })},
        {"unterminated strings without endobj",
         Hostile(kCount, [&](int) { return "<< /A (" + padding + " >>\n"; })},
    };
    const Tavro::Test::Limits budget;  // 512 MiB, 5 s of CPU
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto usage = Tavro::Test::RunLimitedText(
            [&] {
                auto stream = std::make_shared<IO::ConstStringBuffer>(c.file);
                COS::Document doc(stream, false, nullptr, 0, COS::DocumentOptions{}, nullptr);
                // Reading every object, as the check command does, stays within the budget too.
                std::vector<COS::ObjID> ids;
                doc.ListIndirectObjects(ids);
                for (const auto& id : ids) {
                    try {
                        doc.ReadIndirectObjectInternal(id, false, false, true);
                    } catch (const Bast::Errors&) {
                    }
                }
                return std::to_string(Table(doc).Count()) + " entries, root " +
                       std::to_string(doc.GetRootID().number);
            },
            budget);
        EXPECT_TRUE(usage.WithinLimits(budget)) << usage.output << "; " << usage.Describe();
        // Every header is found: the catalog, the 20,000 objects, object 0 and the Info number.
        EXPECT_EQ(usage.output, std::to_string(kCount + 3) + " entries, root 1");
    }
}

// Every line opens a string that never closes: each header's parse runs into
// the next ones, and the scan must still look at each byte a bounded number
// of times (80,000 lines, about 1.1 MB).
TEST_F(Repair, ManyUnterminatedStringsRebuildLinearly)
{
    constexpr int kCount = 80'000;
    std::string file = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    file.reserve(static_cast<std::size_t>(kCount) * 16);
    for (int i = 0; i < kCount; ++i) file += std::to_string(i + 2) + " 0 obj (\n";
    file += "trailer\n<< /Root 1 0 R >>\nstartxref\n9\n%%EOF\n";
    const Tavro::Test::Limits budget{256ull << 20, 1};
    const auto usage = Tavro::Test::RunLimitedText(
        [&] {
            auto stream = std::make_shared<IO::ConstStringBuffer>(file);
            COS::Document doc(stream, false, nullptr, 0, COS::DocumentOptions{}, nullptr);
            return std::to_string(Table(doc).Count()) + " entries, root " + std::to_string(doc.GetRootID().number);
        },
        budget);
    EXPECT_TRUE(usage.WithinLimits(budget)) << usage.output << "; " << usage.Describe();
    // The catalog, every line's object, object 0 and the Info number.
    EXPECT_EQ(usage.output, std::to_string(kCount + 3) + " entries, root 1");
}

// A file of about 1.5 MB (5,000 forms, a font, patterns and an image) whose
// cross-reference table and trailer are lost, as it is and damaged further:
// the scan, the catalog found in the body or in an object stream, and a read
// of every object stay linear in the file's size (well under the second of
// CPU they are given).
TEST_F(Repair, FilesWithoutTrailerRebuildLinearly)
{
    const std::string whole = Tavro::Test::SharedFormsPdf(5000);
    const std::string body = whole.substr(0, whole.rfind("xref"));
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    // Every stream's Length made wrong (the same width, so no offset moves).
    std::string wrongLengths = body;
    for (std::size_t at = wrongLengths.find("/Length "); at != std::string::npos;
         at = wrongLengths.find("/Length ", at + 1))
        for (std::size_t d = at + 8; d < wrongLengths.size() && wrongLengths[d] >= '0' && wrongLengths[d] <= '9'; ++d)
            wrongLengths[d] = '9';
    // The catalog as the first of 30,000 objects of one object stream.
    std::string objects, index;
    for (int n = 1; n <= 30'000; ++n) {
        index += std::to_string(n) + " " + std::to_string(objects.size()) + " ";
        objects += n == 1 ? "<< /Type /Catalog /Pages 2 0 R >>\n"
               : n == 2   ? "<< /Type /Pages /Kids [] /Count 0 >>\n"
                          : "<< /A " + std::to_string(n) + " /B (some text) >>\n";
    }
    const std::string data = index + "\n" + objects;
    const std::string objectStream = "%PDF-1.5\n40000 0 obj\n<< /Type /ObjStm /N 30000 /First " +
                                     std::to_string(index.size() + 1) + " /Length " + std::to_string(data.size()) +
                                     " >>\nstream\n" + data + "\nendstream\nendobj\n";
    const struct {
        const char* name;
        std::string file;
        std::size_t entries;  // at least
    } cases[] = {
        {"lost tail", body, 5023},
        {"wrong lengths", wrongLengths, 5023},
        {"wrong lengths, no endstream", replaced(wrongLengths, "endstream", "endstrea_"), 5023},
        {"no endobj", replaced(body, "endobj", "endob_"), 5023},
        {"catalog in an object stream", objectStream, 30'001},
    };
    const Tavro::Test::Limits budget{512ull << 20, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto usage = Tavro::Test::RunLimitedText(
            [&] {
                auto stream = std::make_shared<IO::ConstStringBuffer>(c.file);
                COS::Document doc(stream, false, nullptr, 0, COS::DocumentOptions{}, nullptr);
                std::vector<COS::ObjID> ids;
                doc.ListIndirectObjects(ids);
                for (const auto& id : ids) {
                    try {
                        doc.ReadIndirectObjectInternal(id, false, false, true);
                    } catch (const Bast::Errors&) {
                    }
                }
                return std::to_string(Table(doc).Count()) + " " + std::to_string(doc.GetRootID().number);
            },
            budget);
        EXPECT_TRUE(usage.WithinLimits(budget)) << usage.output << "; " << usage.Describe();
        std::size_t entries = 0, root = 0;
        std::istringstream(usage.output) >> entries >> root;
        EXPECT_GE(entries, c.entries) << usage.output;
        EXPECT_EQ(root, 1u) << usage.output;
    }
}
