/*
 * Tests Forms, which writes an FDF file into a stream object by object, mostly by comparing the
 * exact bytes it leaves there. Small helpers build the object trees, and Fdf joins a string, a
 * stream over it and a Forms so that a test can look at the string after any call. The usual order
 * is to reserve ids with CRTGetFreeEntry, write the catalog under GetRootID and then the fields,
 * and call Finalize, which appends the trailer and, if asked for, the xref table. CappedStream
 * makes a write fail for lack of room, to show that earlier output stays as it was. Later tests
 * read files back, also with a Python script, and compare arrays joined from ready-made element
 * bytes with arrays written whole.
 */
#include <gtest/gtest.h>

#include "tests/TestCommand.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Forms.h"
#include "varn/cos/Object.h"
#include "varn/cos/Reader.h"
#include "varn/io/Buffers.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace Corvane::Varn::COS;

namespace {

using Tavro::Test::CodeOf;

// 10 bytes for the version line and 7 for the comment line, so the first object of a file starts
// at offset 17, the number the xref test expects. By PDF convention the four bytes above 127 mark
// the file as binary.
const std::string kHeader = std::string("%FDF-1.2\r\n%\xE2\xE3\xCF\xD3\r\n");

// Gives the name of a code, the form in which CodeOf reports what was thrown, so the two can be
// compared as strings.
std::string Code(ErrorCode code) { return GetErrorCodeName(code); }

// Entries are set in the order given, and the byte comparisons depend on it: the writer puts keys
// out in that same order.
ObjectPtr Dict(std::vector<std::pair<std::string, ObjectPtr>> entries)
{
    ObjectPtr d = NewDictionary();
    for (auto& [k, v] : entries) d->GetDictionary().Set(k, v);
    return d;
}

// A reference with generation 0. The number need not belong to an object, and the dangling
// reference tests rely on that.
ObjectPtr Ref(std::uint64_t number) { return NewObject(ObjID(number, 0)); }

// A catalog whose Fields list these objects.
ObjectPtr Catalog(const std::vector<ObjID>& fields)
{
    // With no ids the list stays empty but is still present, and is written as "/Fields [ ]".
    ObjectPtr list = NewArray();
    for (const ObjID& id : fields) list->GetArray().PushBack(NewObject(id));
    return Dict({{"FDF", Dict({{"Fields", list}})}});
}

// A growable stream that refuses to grow past a fixed size, as an output
// buffer with a quota would.
class CappedStream final : public IO::Stream {
public:
    // Writes land in the caller's string, which has to outlive the stream. The cap is the highest
    // size in bytes that a write may reach.
    CappedStream(std::string& bytes, std::int64_t cap) : inner(bytes), cap(cap) {}

    std::uint8_t GetChar(std::int64_t p) override { return inner.GetChar(p); }
    std::uint32_t GetChars(std::int64_t p, std::uint32_t n, void* b) override { return inner.GetChars(p, n, b); }
    void GetChars(std::int64_t p, std::uint32_t n, std::string& out) override { inner.GetChars(p, n, out); }
    std::int64_t GetSize() const override { return inner.GetSize(); }
    std::int64_t FindString(const std::string& s, std::int64_t f, std::int64_t t, int d) override
    {
        return inner.FindString(s, f, t, d);
    }
    // Single bytes and whole strings are passed on to the block overload below, so the cap is
    // tested in one place for all three ways of writing.
    void PutChar(std::int64_t p, std::uint8_t b) override { PutChars(p, &b, 1); }
    void PutChars(std::int64_t p, const void* b, std::uint32_t n) override
    {
        // The end of the write is what counts: with a cap of 200, 115 bytes at position 85 still
        // fit and 116 do not. The test comes before the inner call, so a refused write changes no
        // byte.
        if (p + n > cap) CORVANE_THROW(ERR_SMALL_BUFFER, "CappedStream::PutChars");
        inner.PutChars(p, b, n);
    }
    void PutChars(std::int64_t p, const std::string& s) override
    {
        PutChars(p, s.data(), static_cast<std::uint32_t>(s.size()));
    }
    bool IsReadOnly() const override { return false; }
    bool Resize(std::int64_t length, std::uint8_t fill) override { return inner.Resize(length, fill); }

private:
    IO::StringBuffer inner;
    std::int64_t cap;
};

// The members depend on each other in the order they are declared: the stream is built over bytes,
// and forms over the stream. Reordering them would use a member before it is constructed. The
// first number in the braces is the one that RefusalsCarryTheirCodes sets to 1 to get a refusal.
struct Fdf {
    explicit Fdf(bool xref = false, ObjID catalog = ObjID())
        : stream(std::make_shared<IO::StringBuffer>(bytes)), forms(stream, true, {0, xref}, catalog)
    {
    }
    std::string bytes;
    std::shared_ptr<IO::StringBuffer> stream;
    Forms forms;
};

}  // namespace

TEST(Forms, CatalogOnlyFileHasExactBytes)
{
    Fdf f;
    const ObjectPtr catalog = Catalog({});
    f.forms.WriteIndirectObject(f.forms.GetRootID(), *catalog);
    f.forms.Finalize();
    // With no catalog id passed in, the catalog gets number 1, so the ids reserved afterwards
    // start at 2.
    EXPECT_EQ(f.forms.GetRootID(), ObjID(1, 0));
    // The catalog was built without a Version; the writer adds it after the existing keys. Without
    // an xref table the trailer has no Size and no startxref.
    EXPECT_EQ(f.bytes, kHeader +
                           "1 0 obj\r\n<< /FDF << /Fields [ ] >> /Version /1.2 >> \r\nendobj\r\n"
                           "trailer\r\n<< /Root 1 0 R >> \r\n%%EOF\r\n");
    EXPECT_FALSE(catalog->GetDictionary().Get("Version"));  // the caller's object is not touched

    // A catalog that already says 1.2 is written as it is (its key order kept).
    Fdf g;
    // Version stands first here, so a writer that added or moved the key would change the bytes.
    g.forms.WriteIndirectObject(g.forms.GetRootID(), *Dict({{"Version", NewName("1.2")}, {"FDF", NewDictionary()}}));
    EXPECT_EQ(g.bytes, kHeader + "1 0 obj\r\n<< /Version /1.2 /FDF << >> >> \r\nendobj\r\n");
}

TEST(Forms, XRefTableListsWrittenAndUnwrittenObjects)
{
    Fdf f(true);
    const ObjID field = f.forms.CRTGetFreeEntry();
    const ObjID unused = f.forms.CRTGetFreeEntry();
    // The expected text below spells these numbers out, so there is no use in going on if they
    // differ.
    ASSERT_EQ(field, ObjID(2, 0));
    ASSERT_EQ(unused, ObjID(3, 0));
    f.forms.WriteIndirectObject(f.forms.GetRootID(), *Catalog({field}));
    f.forms.WriteIndirectObject(field, *Dict({{"T", NewString("a")}, {"V", NewString("b")}}));
    f.forms.Finalize();

    // The expected file is built piece by piece, so that its length at each point gives the offset
    // the table must hold. The second object starts at 17 + 68 = 85, two digits, which is why
    // eight zeros are put in front of it to fill the ten-digit column.
    std::string expected = kHeader;
    expected += "1 0 obj\r\n<< /FDF << /Fields [ 2 0 R ] >> /Version /1.2 >> \r\nendobj\r\n";
    const std::size_t second = expected.size();
    expected += "2 0 obj\r\n<< /T (a) /V (b) >> \r\nendobj\r\n";
    const std::size_t xref = expected.size();
    // Object 3 was reserved but not written, so it is listed as free: entry 0 names 3 as the next
    // free number, and entry 3 ends the chain with 0 and has generation 1. Size is 4 because entry
    // 0 counts too.
    expected += "xref\r\n0 4\r\n"
                "0000000003 65535 f\r\n"
                "0000000017 00000 n\r\n"
                "00000000" + std::to_string(second) + " 00000 n\r\n"
                "0000000000 00001 f\r\n"
                "trailer\r\n<< /Size 4 /Root 1 0 R >> \r\nstartxref " + std::to_string(xref) + "\r\n%%EOF\r\n";
    EXPECT_EQ(f.bytes, expected);
    EXPECT_EQ(f.forms.GetStartXRefOffset(), static_cast<std::int64_t>(xref));
    // After Finalize no entry may still be marked as changed.
    for (const auto& e : f.forms.GetEntries()) EXPECT_FALSE(e.Changed()) << e.number;
}

TEST(Forms, ClaimedCatalogLeavesGapsThatBecomeChainedFreeEntries)
{
    // Taking number 5 for the catalog leaves 1 to 4 as gaps, which are handed out before any
    // number above 5.
    Fdf f(true, ObjID(5, 0));
    EXPECT_EQ(f.forms.CRTGetFreeEntry(), ObjID(1, 0));  // the lowest missing number first
    f.forms.WriteIndirectObject(ObjID(5, 0), *Catalog({ObjID(1, 0)}));
    f.forms.WriteIndirectObject(ObjID(1, 0), *Dict({{"T", NewString("x")}}));
    f.forms.Finalize();

    const auto& entries = f.forms.GetEntries();
    ASSERT_EQ(entries.size(), 6u);
    // For a free entry, position holds the next free number and not an offset. Object 1 is
    // written, so the chain runs 0, 2, 3, 4 and back to 0. The values at index 1 and 5 belong to
    // objects in use and are not compared.
    const std::uint64_t nextFree[] = {2, 0, 3, 4, 0, 0};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].number, i);
        EXPECT_EQ(entries[i].InUse(), i == 1 || i == 5) << i;
        if (!entries[i].InUse()) {
            EXPECT_EQ(entries[i].position, nextFree[i]) << i;
        }
    }
    EXPECT_NE(f.bytes.find("xref\r\n0 6\r\n0000000002 65535 f\r\n"), std::string::npos);
    EXPECT_NE(f.bytes.find("<< /Size 6 /Root 5 0 R >> "), std::string::npos);
}

TEST(Forms, RefusalsCarryTheirCodes)
{
    std::string full = "x";
    std::string blockBytes(64, '\0');
    // Left empty so that a size above zero cannot be the reason why the constant buffer is
    // refused.
    const std::string constant;
    // Builds a Forms and drops it at once, since just the constructor's checks matter here. The
    // default id leaves the choice of catalog number to Forms.
    auto make = [](IO::StreamPtr s, ObjID catalog = ObjID()) { Forms(std::move(s), false, {}, catalog); };
    std::string kept;  // stays empty when the catalog id is refused
    auto empty = [&kept] { return std::make_shared<IO::StringBuffer>(kept); };
    EXPECT_EQ(CodeOf([&] { make(nullptr); }), Code(ERR_WRONG_PARAM));
    EXPECT_EQ(CodeOf([&] { make(std::make_shared<IO::ConstStringBuffer>(constant)); }), Code(ERR_WRONG_PARAM));
    EXPECT_EQ(CodeOf([&] { make(std::make_shared<IO::StringBuffer>(full)); }), Code(ERR_WRONG_PARAM));
    // A fixed block is never empty: refused before anything is written into it.
    EXPECT_EQ(CodeOf([&] { make(std::make_shared<IO::MemBuffer>(blockBytes.data(), blockBytes.size())); }),
              Code(ERR_WRONG_PARAM));
    EXPECT_EQ(blockBytes, std::string(64, '\0'));
    EXPECT_EQ(CodeOf([&] { make(empty(), ObjID(1, 1)); }), Code(ERR_WRONG_PARAM));
    EXPECT_EQ(CodeOf([&] { make(empty(), ObjID(Forms::kMaxObjectNumber + 1, 0)); }), Code(ERR_WRONG_PARAM));
    // Both bad catalog ids were refused before the header went out; otherwise it would show up in
    // this string.
    EXPECT_TRUE(kept.empty());

    // From here on a single Forms takes one refused call after another. None of them may write a
    // byte, which the comparison with the bare header at the end confirms.
    Fdf f;
    Forms& forms = f.forms;
    const ObjID root = forms.GetRootID();
    const ObjID field = forms.CRTGetFreeEntry();
    const Object plain = *Dict({});
    // The catalog has not been written yet, and a file cannot be finished without it.
    EXPECT_EQ(CodeOf([&] { forms.Finalize(); }), Code(ERR_OBJ_NOT_SUPPORTED_OPERATION));
    EXPECT_EQ(CodeOf([&] { forms.WriteIndirectObject(ObjID(5, 1), plain); }), Code(ERR_WRONG_PARAM));
    // Number 7 was never reserved: an id must come from CRTGetFreeEntry or be the catalog's before
    // it can be written.
    EXPECT_EQ(CodeOf([&] { forms.WriteIndirectObject(ObjID(7, 0), plain); }), Code(ERR_OBJECT_NOT_FOUND));
    // An object written under an id may not itself be a bare reference, and the catalog must be a
    // dictionary, as the next check shows.
    EXPECT_EQ(CodeOf([&] { forms.WriteIndirectObject(field, *Ref(1)); }), Code(ERR_WRONG_PARAM));
    EXPECT_EQ(CodeOf([&] { forms.WriteIndirectObject(root, *NewString("x")); }), Code(ERR_WRONG_PARAM));
    EXPECT_EQ(CodeOf([&] { forms.GetObject(ObjID(1, 1)); }), Code(ERR_WRONG_PARAM));
    EXPECT_EQ(CodeOf([&] { forms.CheckIfIndirectObjectExists(ObjID(1, 1)); }), Code(ERR_WRONG_PARAM));
    EXPECT_EQ(CodeOf([&] { forms.CRTGetFreeEntry(field); }), Code(ERR_WRONG_PARAM));  // in use
    EXPECT_EQ(CodeOf([&] { forms.ReadIndirectObjectInternal(field); }), Code(ERR_OBJECT_NOT_FOUND));  // unwritten
    EXPECT_EQ(f.bytes, kHeader);

    std::string other;
    // The constructor accepts this version number; the refusal comes when the catalog is written.
    Forms badVersion(std::make_shared<IO::StringBuffer>(other), false, {1, false});
    EXPECT_EQ(CodeOf([&] { badVersion.WriteIndirectObject(badVersion.GetRootID(), plain); }),
              Code(ERR_WRONG_PARAM));
}

TEST(Forms, FailedWritesLeaveNoPartialObject)
{
    // A number no reader could parse makes the writer stop half-way.
    Object broken;
    broken.SetKind(Object::Kind::Number);
    broken.Text() = "1e5";
    Fdf f;
    const ObjectPtr catalog = Catalog({});
    // X comes after FDF, so the writer has already got through good content when it meets the bad
    // number.
    catalog->GetDictionary().Set("X", NewObject(broken));
    EXPECT_EQ(CodeOf([&] { f.forms.WriteIndirectObject(f.forms.GetRootID(), *catalog); }), Code(ERR_PDF_SYNTAX));
    EXPECT_EQ(f.bytes, kHeader);
    EXPECT_FALSE(f.forms.HasRoot());
    // Reading a reserved but unwritten id this way gives an empty dictionary, while
    // ReadIndirectObjectInternal raises ERR_OBJECT_NOT_FOUND for one.
    const ObjectPtr read = f.forms.ReadIndirectObject(f.forms.GetRootID());
    EXPECT_TRUE(read->IsDictionary() && read->GetDictionary().Empty());

    // An output buffer that cannot grow enough: a clear error, nothing past its end.
    std::string bytes;
    // Header and catalog take 85 bytes and the trailer 36, so the file fits into 200 without the
    // field, whose 300-byte value cannot fit.
    auto capped = std::make_shared<CappedStream>(bytes, 200);
    Forms forms(capped, false, {});
    const ObjID field = forms.CRTGetFreeEntry();
    forms.WriteIndirectObject(forms.GetRootID(), *Catalog({field}));
    const std::string before = bytes;
    EXPECT_EQ(CodeOf([&] { forms.WriteIndirectObject(field, *Dict({{"V", NewString(std::string(300, 'v'))}})); }),
              Code(ERR_SMALL_BUFFER));
    EXPECT_EQ(bytes, before);
    // The failed field does not stop the file from being finished, and the catalog still refers to
    // it.
    forms.Finalize();
    EXPECT_LE(bytes.size(), 200u);
    EXPECT_EQ(bytes.find("2 0 obj"), std::string::npos);
}

TEST(Forms, ReadingBackDropsDanglingReferences)
{
    Fdf f;
    const ObjID field = f.forms.CRTGetFreeEntry();
    ObjectPtr catalog = Catalog({field, ObjID(9, 0)});
    catalog->GetDictionary().Set("X", Ref(9));
    // Object 2 exists with generation 0, so a reference to generation 1 leads nowhere, just as one
    // to the missing number 9 does.
    catalog->GetDictionary().Set("Y", NewObject(ObjID(2, 1)));
    f.forms.WriteIndirectObject(f.forms.GetRootID(), *catalog);
    f.forms.WriteIndirectObject(field, *Dict({{"T", NewString("t")}}));

    const ObjectPtr read = f.forms.GetObject(f.forms.GetRootID());
    const Dictionary& d = read->GetDictionary();
    EXPECT_FALSE(d.Get("X"));
    EXPECT_FALSE(d.Get("Y"));
    const Array& list = d.Get("FDF")->GetDictionary().Get("Fields")->GetArray();
    // A dangling reference loses its key in a dictionary but becomes null in an array, so the
    // other elements keep their index.
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Get(0)->GetID(), field);
    EXPECT_TRUE(list.Get(1)->IsNull());
    EXPECT_TRUE(d.Get("Version")->IsName("1.2"));
}

// Hundreds of thousands of references to no object, in one array and one
// dictionary, are taken out within the time and memory of a read.
TEST(Forms, ManyDanglingReferencesAreDroppedWithinLimits)
{
    const int dangling = 200000;
    const auto u = Tavro::Test::RunLimitedText([&]() -> std::string {
        try {
            Fdf f;
            const ObjID field = f.forms.CRTGetFreeEntry();
            ObjectPtr catalog = Catalog({field});
            Dictionary& d = catalog->GetDictionary();
            ObjectPtr many = NewArray();
            for (int i = 0; i < dangling; ++i) many->GetArray().PushBack(Ref(9));
            // The one good reference comes last, so it shows that the elements before it were
            // replaced in place and not removed.
            many->GetArray().PushBack(NewObject(field));
            d.Set("A", many);
            for (int i = 0; i < dangling; ++i) d.Set("K" + std::to_string(i), Ref(9));
            f.forms.WriteIndirectObject(f.forms.GetRootID(), *catalog);
            f.forms.WriteIndirectObject(field, *Dict({{"T", NewString("t")}}));
            const ObjectPtr read = f.forms.GetObject(f.forms.GetRootID());
            const Array& a = read->GetDictionary().Get("A")->GetArray();
            std::size_t nulls = 0;
            for (const auto& e : a) nulls += e->IsNull() ? 1 : 0;
            // The findings come back as one line of text, "3 200001 200000 field" when all is
            // well. An error returns its code instead, which then shows up in the comparison of
            // the output.
            return std::to_string(read->GetDictionary().Count()) + " " + std::to_string(a.Count()) + " " +
                   std::to_string(nulls) + (a.Get(a.Count() - 1)->GetID() == field ? " field" : " other");
        } catch (const Bast::Errors& e) {
            return e.LastCode();
        }
    });
    EXPECT_TRUE(u.Succeeded()) << u.Describe();
    EXPECT_TRUE(u.WithinMemory(Tavro::Test::Limits())) << u.Describe();
    EXPECT_TRUE(u.WithinCpu(Tavro::Test::Limits())) << u.Describe();
    // The catalog keeps its own entries (FDF, Version and A).
    EXPECT_EQ(u.output, "3 " + std::to_string(dangling + 1) + " " + std::to_string(dangling) + " field");
}

namespace {

// One form field of the test; a null value means that its dictionary gets no V key.
struct Field {
    std::string name;
    ObjectPtr value;
};

// Two lowercase digits per byte, so names and values with line breaks or binary bytes fit on one
// report line. The loop variable is unsigned because a negative char would index outside the
// digits: 0xE9 must give "e9".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The parameter says whether the file gets an xref table.
class FormsFile : public testing::TestWithParam<bool> {};

}  // namespace

// Names and values that would break the file if pasted in as text.
TEST_P(FormsFile, FieldsReadBackWithPythonAndOurReader)
{
    const std::vector<Field> fields = {
        {"name", NewString("value")},
        {"a) /V (evil", NewString("x\\y(z")},
        {"line\r\nbreak", NewString("\xE9 \xFC")},
        {"\xFE\xFF\x00\x41", NewString(">> endobj\r\ntrailer\r\n<< /Root 9 0 R >>\r\n%%EOF\r\n")},
        {"check", NewName("Yes")},
        {"odd name", NewName("A B#/[x]")},
        {"unset", nullptr},
    };
    Fdf f(GetParam());
    std::vector<ObjID> ids;
    for (std::size_t i = 0; i < fields.size(); ++i) ids.push_back(f.forms.CRTGetFreeEntry());
    // The catalog has number 1 and the seven fields 2 to 8, so this is 9, the number that one of
    // the field values names as Root. It is reserved and left unwritten on purpose.
    const ObjID unwritten = f.forms.CRTGetFreeEntry();
    f.forms.WriteIndirectObject(f.forms.GetRootID(), *Catalog(ids));
    std::string expected;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        ObjectPtr dict = Dict({{"T", NewString(fields[i].name)}});
        if (fields[i].value) dict->GetDictionary().Set("V", fields[i].value);
        f.forms.WriteIndirectObject(ids[i], *dict);
        const ObjectPtr& v = fields[i].value;
        // Mirrors the script's report, one line per field: the first gives "T 6e616d65 V str
        // 76616c7565". A field without a value ends in "none" and a space, which has to be there
        // too.
        expected += "T " + Hex(fields[i].name) + " V " + (!v ? "none" : v->IsName() ? "name" : "str") + " " +
                    (v ? Hex(v->Text()) : "") + "\n";
    }
    f.forms.Finalize();
    const std::string head = std::to_string(unwritten.number) + " 0 obj";
    EXPECT_EQ(f.bytes.find(head), std::string::npos);

    // Our own reader: every field through the container, the trailer directly.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const ObjectPtr read = f.forms.GetObject(ids[i]);
        EXPECT_EQ(read->GetDictionary().Get("T")->Text(), fields[i].name);
        const ObjectPtr v = read->GetDictionary().Get("V");
        // Either both are missing or both are there; stopping here on a mismatch keeps the
        // comparison below from using a null pointer.
        ASSERT_EQ(!v, !fields[i].value);
        if (v) {
            EXPECT_TRUE(*v == *fields[i].value);
        }
    }
    // Searched from the end because one field value contains the word trailer as well. The 9 added
    // below is the length of "trailer\r\n" and leads to the dictionary behind it.
    const std::size_t trailer = f.bytes.rfind("trailer\r\n");
    ASSERT_NE(trailer, std::string::npos);
    Reader reader(nullptr, 2, true, std::make_shared<IO::ConstStringBuffer>(f.bytes));
    reader.SetStreamPos(static_cast<std::int64_t>(trailer + 9));
    EXPECT_EQ(reader.Read()->GetDictionary().Get("Root")->GetID(), f.forms.GetRootID());

    // Comes after the checks with our own reader, so those have already run when the tool is asked
    // for.
    TAVRO_REQUIRE_TOOL("python3");
    const Tavro::Test::TempDir dir("varn-forms");
    const std::filesystem::path path = dir / "forms.fdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(path, f.bytes));
    const std::string command =
        "python3 '" + std::string(TAVRO_TEST_DATA) + "/fdf/check-fdf.py' '" + path.string() + "'";
    const auto [status, report] = TestCommand::Run(command);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FormsFile, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithXRef" : "WithoutXRef";
                         });

TEST(Forms, ArrayWrittenElementByElementHasTheWholeArraysBytes)
{
    const std::vector<std::vector<ObjectPtr>> cases = {
        {},
        {Dict({{"T", NewString("a")}, {"V", NewString("b")}})},
        {Dict({{"T", NewString("x (y) \\ \r")}, {"V", NewName("Yes Sir#")}}), Dict({{"Kids", Ref(2)}}),
         Dict({{"V", NewArray()}}), NewString(std::string("\xFE\xFF\0a", 4))},
        {Dict({{"T", NewString("n")}, {"Sub", Dict({{"List", Catalog({ObjID(2, 0), ObjID(3, 0)})}})}})},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Fdf whole, pieces;
        const ObjID id = whole.forms.CRTGetFreeEntry();
        // Both files must use the same id, or their bytes could not be equal.
        ASSERT_EQ(pieces.forms.CRTGetFreeEntry(), id);
        const ObjectPtr catalog = Catalog({id});
        whole.forms.WriteIndirectObject(whole.forms.GetRootID(), *catalog);
        pieces.forms.WriteIndirectObject(pieces.forms.GetRootID(), *catalog);
        ObjectPtr array = NewArray();
        Forms::ArrayBytes bytes;
        for (const ObjectPtr& element : cases[i]) {
            array->GetArray().PushBack(element);
            bytes.Add(*element);
        }
        // The empty case matters as well: with no element added, Take must still give the bytes of
        // an empty array.
        EXPECT_EQ(bytes.Empty(), cases[i].empty()) << i;
        whole.forms.WriteIndirectObject(id, *array);
        pieces.forms.WriteIndirectArray(id, bytes.Take());
        whole.forms.Finalize();
        pieces.forms.Finalize();
        EXPECT_EQ(pieces.bytes, whole.bytes) << i;
        EXPECT_EQ(pieces.forms.ReadIndirectObjectInternal(id)->GetArray().Count(), cases[i].size()) << i;
    }

    // The same refusals as for any object, and no partial object on a failed write.
    std::string out;
    // 85 of the 120 bytes go to header and catalog. The 35 left are enough for an empty array
    // object of 23 bytes, but not for the 200 digits tried below.
    auto capped = std::make_shared<CappedStream>(out, 120);
    Forms forms(capped, false, {});
    const ObjID field = forms.CRTGetFreeEntry();
    forms.WriteIndirectObject(forms.GetRootID(), *Catalog({field}));
    const std::string before = out;
    // The catalog must be a dictionary, so its id is refused for an array.
    EXPECT_EQ(CodeOf([&] { forms.WriteIndirectArray(forms.GetRootID(), "[ ] "); }), Code(ERR_WRONG_PARAM));
    EXPECT_EQ(CodeOf([&] { forms.WriteIndirectArray(ObjID(field.number, 1), "[ ] "); }), Code(ERR_WRONG_PARAM));
    EXPECT_EQ(CodeOf([&] { forms.WriteIndirectArray(ObjID(9, 0), "[ ] "); }), Code(ERR_OBJECT_NOT_FOUND));
    EXPECT_EQ(CodeOf([&] { forms.WriteIndirectArray(field, "[ " + std::string(200, '1') + " ] "); }),
              Code(ERR_SMALL_BUFFER));
    EXPECT_EQ(out, before);
    // The failed attempt left the id unwritten, so the same id can be written now.
    forms.WriteIndirectArray(field, "[ ] ");
    EXPECT_EQ(forms.ReadIndirectObjectInternal(field)->GetArray().Count(), 0u);
}

TEST(Forms, ElementsWrittenAheadAreAddedWithTheBytesAddWrites)
{
    // Elements written into one block ahead of the array and added from
    // there, alone or between elements added directly, give the array the
    // bytes that adding each element directly gives it.
    const std::vector<ObjectPtr> elements = {
        Dict({{"T", NewString("a")}, {"V", NewString("b")}}),
        Dict({{"T", NewString("x (y) \\ \r")}, {"V", NewName("Yes Sir#")}}),
        Dict({{"Kids", Ref(2)}}),
        NewString(std::string("\xFE\xFF\0a", 4)),
        Dict({{"V", NewArray()}}),
    };
    // The reference result: each element added directly, with no block in between.
    Forms::ArrayBytes direct;
    for (const ObjectPtr& e : elements) direct.Add(*e);
    const std::string expected = direct.Take();
    // Which elements come from the block: none, all, every other one (either
    // way round), all but the last.
    const std::vector<std::vector<bool>> ahead = {
        {false, false, false, false, false}, {true, true, true, true, true}, {true, false, true, false, true},
        {false, true, false, true, false},   {true, true, true, true, false},
    };
    // Refused after some of its bytes: a dictionary whose second value is no PDF number.
    const ObjectPtr inf = std::make_shared<Object>();
    inf->SetKind(Object::Kind::Number);
    inf->Text() = "inf";
    const ObjectPtr refused = Dict({{"T", NewString("partial")}, {"N", inf}});
    for (std::size_t c = 0; c < ahead.size(); ++c) {
        std::string block;
        Forms::ElementBytes writer(block);
        // Offset and length of each element are kept instead of views, because the block grows
        // with each write and may move in memory. Elements not written ahead keep 0 and 0, which
        // the second loop does not use.
        std::vector<std::pair<std::size_t, std::size_t>> spans(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (!ahead[c][i]) continue;
            spans[i].first = writer.Size();
            writer.Write(*elements[i]);
            spans[i].second = writer.Size() - spans[i].first;
            // A refused element between two leaves the block as it was, and
            // the next one follows on directly.
            const std::string before = block;
            // T is written before N is refused, so the writer has to take bytes back out of the
            // block.
            EXPECT_EQ(CodeOf([&] { writer.Write(*refused); }), Code(ERR_PDF_SYNTAX)) << c;
            EXPECT_EQ(block, before) << c;
        }
        Forms::ArrayBytes mixed;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // Add and AddWritten are mixed on one array, so whatever separates the elements must
            // come out the same whichever call comes before or after.
            if (ahead[c][i]) mixed.AddWritten(std::string_view(block).substr(spans[i].first, spans[i].second));
            else mixed.Add(*elements[i]);
        }
        EXPECT_FALSE(mixed.Empty()) << c;
        EXPECT_EQ(mixed.Take(), expected) << c;
    }
}
