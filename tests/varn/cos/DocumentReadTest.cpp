// Reading indirect objects, object streams, the damaged-file rebuild and the
// cross-reference table operations.
#include "tests/varn/cos/DocumentTestUtil.h"

#include <algorithm>
#include <optional>

#include "varn/cos/Writer.h"
#include "varn/io/File.h"
#include "varn/io/RandomBytes.h"

using namespace DocumentTest;

namespace {

// Builds PDF files as strings, opens them through the fixture and checks what is read, what is
// refused and when the cross-reference table is rebuilt. Plain files come from PdfBuilder and
// compressed ones from ObjectStreamFile; tests then patch bytes, mostly with text of equal length
// so that later offsets stay true. The later tests hold quick reads against slower ones:
// dictionary entries against whole objects, block reads against single reads, and the flat
// shortcut against its general scan. Text and FlatText turn results into strings for those
// comparisons.
class DocumentRead : public DocumentFixture {};

// A file whose objects 2.. lie in object stream 10, listed by a
// cross-reference stream (object 11). Each object of `inside` is stored at
// index i; `osExtra` adds keys to the object stream's dictionary.
std::string ObjectStreamFile(const std::vector<std::pair<std::uint64_t, std::string>>& inside,
                             const std::string& osExtra = "", std::uint64_t containerOf2 = 10)
{
    // The header holds pairs of object number and offset, the offset counted from /First, where
    // the data begin. For {2, "<< >>"} and {3, "(three)"} the header is "2 0 3 6 ", since "<< >>"
    // and its space take 6 bytes; /First is then 8 and /Length 8 + 14 = 22.
    std::string header, data;
    for (const auto& [n, body] : inside) {
        header += std::to_string(n) + " " + std::to_string(data.size()) + " ";
        data += body + " ";
    }
    std::string out = "%PDF-1.5\n";
    // Offsets are taken just before each object is appended, so they point at the first digit of
    // its header. Object 1 lies at 9, the length of the "%PDF-1.5" line.
    const auto p1 = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const auto p10 = out.size();
    const std::string content = header + data;
    out += "10 0 obj\n<< /Type /ObjStm /N " + std::to_string(inside.size()) + " /First " +
           std::to_string(header.size()) + " /Length " + std::to_string(content.size()) + " " + osExtra +
           " >>\nstream\n" + content + "\nendstream\nendobj\n";
    // Each row is 4 bytes wide, as /W [1 2 1] says: type, then offset or container, then
    // generation or index. Object 1 gives 1, 9, 0. Offsets must fit in two bytes, so the file has
    // to stay below 65536 bytes up to object 10, and an index must stay below 256.
    std::string rows = Field(1, 1) + Field(p1, 2) + Field(0, 1);
    // A type 2 row names the container and the index inside it. Only the row of object 2 takes
    // containerOf2, so a test can send that one object to a wrong container while its body still
    // lies in object stream 10.
    for (std::size_t i = 0; i < inside.size(); ++i)
        rows += Field(2, 1) + Field(inside[i].first == 2 ? containerOf2 : 10, 2) + Field(i, 1);
    rows += Field(1, 1) + Field(p10, 2) + Field(0, 1);
    // The index pairs must follow the order of the rows: 1, then the inside objects as given, then
    // 10. Object 11 gets no row of its own, though /Size 12 covers its number.
    std::string index = "1 1 ";
    for (const auto& [n, body] : inside) index += std::to_string(n) + " 1 ";
    index += "10 1";
    const auto p11 = out.size();
    out += "11 0 obj\n<< /Type /XRef /Size 12 /W [1 2 1] /Index [" + index + "] /Root 1 0 R /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(p11) + "\n%%EOF\n";
    return out;
}

TEST_F(DocumentRead, ObjectStreamsAreReadAndHidden)
{
    // Objects 2 and 3 are compressed. The first check, that nothing was rebuilt, matters for the
    // rest: it shows that the rows came from the cross-reference stream and not from a scan of the
    // file.
    auto doc = Open(ObjectStreamFile({{2, "<< /Type /Pages /Kids [3 0 R 99 0 R] /Count 1 >>"}, {3, "(three)"}}));
    EXPECT_FALSE(doc->WasRebuilt());
    auto pages = doc->GetObject(COS::ObjID(2, 0));
    // A reference to an object that does not exist becomes null.
    const auto& kids = pages->GetDictionary().Get("Kids")->GetArray();
    EXPECT_TRUE(kids.Get(0)->IsReference());
    EXPECT_TRUE(kids.Get(1)->IsNull());
    EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "three");
    EXPECT_EQ(Row(*doc, 3).container, 10u);
    // The index is the place in the object stream, counted from 0: object 2 lies at 0 and object 3
    // at 1.
    EXPECT_EQ(Row(*doc, 3).GetIndex(), 1u);
    // The object stream and the cross-reference stream belong to the structure.
    EXPECT_EQ(LastCode(Catch([&] { doc->GetObject(COS::ObjID(10, 0)); })), "Varn::ERR_OBJECT_NOT_FOUND");
    // The internal read with these flags reaches the object that GetObject has just reported as
    // not found, so hiding is a matter of the public calls and not of the table.
    EXPECT_TRUE(doc->ReadIndirectObjectInternal(COS::ObjID(10, 0), true, false, true)->IsStream());
    std::vector<COS::ObjID> ids;
    doc->ListIndirectObjects(ids);
    // 10 and 11 are left out of the list, while the Info number is in it although this file names
    // no Info.
    EXPECT_EQ(ids, (std::vector<COS::ObjID>{{1, 0}, {2, 0}, {3, 0}, doc->GetInfoID()}));
    EXPECT_EQ(LastCode(Catch([&] { doc->DeleteIndirectObject(COS::ObjID(11, 0)); })), "Varn::ERR_OBJECT_NOT_FOUND");

    COS::DocumentOptions noCache;
    // Without the cache the two reads must still give the right objects, here in the reverse of
    // their stored order, so that the second read goes back to an earlier place in the same object
    // stream.
    noCache.cacheObjectStreams = false;
    auto uncached = Open(ObjectStreamFile({{2, "<< /Type /Pages >>"}, {3, "(three)"}}), false, nullptr, noCache);
    EXPECT_EQ(uncached->GetObject(COS::ObjID(3, 0))->Text(), "three");
    EXPECT_EQ(uncached->GetObject(COS::ObjID(2, 0))->GetDictionary().Get("Type")->Text(), "Pages");
}

// A name whose escape stands in the last bytes of an object stream's data
// (as other writers leave the last object) keeps its escaped byte.
TEST_F(DocumentRead, NameEscapeAtTheEndOfAnObjectStream)
{
    auto doc = Open(ObjectStreamFile({{2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {3, "/Ends#20"}}));
    const auto three = doc->GetObject(COS::ObjID(3, 0));
    ASSERT_TRUE(three->IsName());
    // #20 stands for the byte 0x20, a space, so the name is five characters long and ends in that
    // space.
    EXPECT_EQ(three->Text(), "Ends ");
}

TEST_F(DocumentRead, BrokenObjectStreamsAreRefused)
{
    // Object 2 claims to lie in object stream 2 (itself) or in 3, which is compressed too.
    auto self = Open(ObjectStreamFile({{2, "<< >>"}, {3, "(three)"}}, "", 2));
    // (A number named as a container counts as structural, hence the internal read.)
    EXPECT_EQ(LastCode(Catch([&] { self->ReadIndirectObjectInternal(COS::ObjID(2, 0), true, false, true); })),
              "Varn::ERR_PDF_STRUCTURE");
    auto nested = Open(ObjectStreamFile({{2, "<< >>"}, {3, "(three)"}}, "", 3));
    EXPECT_EQ(LastCode(Catch([&] { nested->ReadIndirectObjectInternal(COS::ObjID(2, 0), true, false, true); })),
              "Varn::ERR_PDF_STRUCTURE");
    // The index names another object at the entry's place.
    auto wrong = Open(ObjectStreamFile({{2, "<< >>"}, {3, "(three)"}}).replace(
        ObjectStreamFile({{2, "<< >>"}, {3, "(three)"}}).find("3 6 "), 4, "4 6 "));
    EXPECT_EQ(LastCode(Catch([&] { wrong->GetObject(COS::ObjID(3, 0)); })), "Varn::ERR_PDF_SYNTAX");
    // A Length that leads into the object stream itself is found by the search for "endstream".
    auto lengthInside =
        Open(ObjectStreamFile({{2, "<< >>"}, {3, "42"}}, "").replace(
            ObjectStreamFile({{2, "<< >>"}, {3, "42"}}).find("/Length "), 8, "/Length 3 0 R /X "));
    EXPECT_EQ(lengthInside->GetObject(COS::ObjID(3, 0))->Text(), "42");
}

TEST_F(DocumentRead, ObjectHeaderMustMatchOrTheFileIsRebuilt)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog >>").Add(2, "(two)").Add(3, "(three)");
    std::string file = b.Build();
    // Entry 3 points at the header of object 1.
    const std::string line3 = Pad10(b.offsets[3]) + " 00000 n";
    file.replace(file.find(line3), line3.size(), Pad10(b.offsets[1]) + " 00000 n");
    auto doc = Open(file);
    // The table itself is well formed, so opening finds nothing wrong. The damage shows only when
    // object 3 is read and the header found there says 1 0; the rebuild then happens inside that
    // GetObject call, which still returns the right object.
    EXPECT_FALSE(doc->WasRebuilt());
    EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "three");
    EXPECT_TRUE(doc->WasRebuilt());
    // A rebuild mends the table in memory and does not count as an edit by the caller.
    EXPECT_FALSE(doc->IsModified());
    // A strict document opens as well, but the read that meets the wrong header fails where the
    // other one rebuilds.
    auto strict = Open(file, true);
    EXPECT_EQ(LastCode(Catch([&] { strict->GetObject(COS::ObjID(3, 0)); })), "Varn::ERR_PDF_STRUCTURE");
}

TEST_F(DocumentRead, EndobjAndEmptyObjects)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog >>").Add(2, "(two)").Add(3, "");
    std::string file = b.Build();
    auto doc = Open(file);
    // An object with nothing between its header and endobj reads as null and is no error.
    EXPECT_TRUE(doc->GetObject(COS::ObjID(3, 0))->IsNull());
    std::string noEndobj = file;
    const auto two = noEndobj.find("(two)");
    // Six spaces take the place of the six letters, so the offsets in the table stay right. The
    // search starts at the text of object 2, since otherwise it would hit the endobj of object 1.
    noEndobj.replace(noEndobj.find("endobj", two), 6, "      ");
    EXPECT_EQ(Open(noEndobj)->GetObject(COS::ObjID(2, 0))->Text(), "two");
    auto strict = Open(noEndobj, true);
    EXPECT_EQ(LastCode(Catch([&] { strict->GetObject(COS::ObjID(2, 0)); })), "Varn::ERR_PDF_STRUCTURE");
}

TEST_F(DocumentRead, DanglingReferencesAndExistence)
{
    PdfBuilder b;
    // Object 5 exists with generation 0 alone, so 5 1 R dangles just like 99 0 R, and 5 0 R is the
    // control that must survive.
    b.Add(1, "<< /Type /Catalog /A [1 0 R 99 0 R [5 1 R]] /X 99 0 R /D << /Y 5 1 R /Z 5 0 R >> >>").Add(5, "5");
    auto doc = Open(b.Build());
    auto cat = doc->GetObject(COS::ObjID(1, 0));
    const auto& d = cat->GetDictionary();
    // A dangling reference takes its dictionary entry with it, at the top level as in the nested
    // /D.
    EXPECT_FALSE(d.Get("X"));
    const auto& a = d.Get("A")->GetArray();
    EXPECT_TRUE(a.Get(0)->IsReference());
    // In an array the place is kept and filled with null, because removing it would shift the
    // elements behind it. The same holds one array further down.
    EXPECT_TRUE(a.Get(1)->IsNull());
    EXPECT_TRUE(a.Get(2)->GetArray().Get(0)->IsNull());
    EXPECT_FALSE(d.Get("D")->GetDictionary().Get("Y"));
    EXPECT_TRUE(d.Get("D")->GetDictionary().Get("Z"));
    EXPECT_TRUE(doc->CheckIfIndirectObjectExists(COS::ObjID(5, 0)));
    EXPECT_FALSE(doc->CheckIfIndirectObjectExists(COS::ObjID(5, 1)));
    // An identifier that is not valid is a plain no, while an object that is not a reference at
    // all is an error of the caller and throws.
    EXPECT_FALSE(doc->CheckIfIndirectObjectExists(COS::ObjID()));
    EXPECT_EQ(LastCode(Catch([&] { doc->CheckIfIndirectObjectExists(COS::Object(std::int64_t{5})); })),
              "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(doc->ReadIndirectObject(COS::Object(COS::ObjID(5, 0)))->Text(), "5");
    // Number 0 heads the list of free rows and can never name an object, so asking for it is a
    // wrong parameter and not an object that was not found.
    EXPECT_EQ(LastCode(Catch([&] { doc->GetObject(COS::ObjID(0, 0)); })), "Varn::ERR_WRONG_PARAM");
}


// A reference whose number no identifier can hold is damage in one value; the
// catalog that holds it, and so the document, still opens.
TEST_F(DocumentRead, OversizedReferenceNumbersLoseOnlyTheirValue)
{
    // 99999999999999999999 is above 18446744073709551615, the largest 64-bit number, and
    // 123456789012 is far above 65535, the largest generation 16 bits hold. One value tests the
    // object number, the other the generation.
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R /Foo 99999999999999999999 0 R >>");
    b.Add(2, "<< /Type /Pages /Kids [] /Count 0 /Bar [2 0 R 1 123456789012 R] >>");
    std::shared_ptr<COS::Document> doc;
    // An empty code means that nothing was thrown. It is asserted because the lines after it use
    // doc, which would still be null.
    ASSERT_EQ(LastCode(Catch([&] { doc = Open(b.Build()); })), "");
    const auto cat = doc->GetObject(doc->GetRootID());
    EXPECT_TRUE(cat->GetDictionary().Get("Pages")->IsReference());
    const auto bar = doc->GetObject(COS::ObjID(2, 0))->GetDictionary().Get("Bar");
    ASSERT_TRUE(bar && bar->IsArray());
    // The good reference in front of the oversized one keeps its place and kind.
    EXPECT_TRUE(bar->GetArray().Get(0)->IsReference());
}
TEST_F(DocumentRead, RebuildFindsHeadersAndSkipsStreamData)
{
    // No cross-reference data at all. Object 4's stream data hold text that
    // looks like an object header; object 3 appears twice, the later wins.
    std::string file = "%PDF-1.4\n";
    // The headers vary on purpose: one has no space after obj, one follows a comment that ends
    // with a bare carriage return and has two spaces between its numbers.
    file += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    file += "2 0 obj<< /Type /Pages /Kids [] /Count 0 >>endobj\n";
    file += "% comment\r3  0 obj\n(old)\nendobj\n";
    // The scan has to step over this by the stream's /Length. If it took the text for a header,
    // object 3 would be found once more inside object 4.
    const std::string data = "3 0 obj (fake) endobj\nxx";
    file += "4 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    // 6 0 obj stands inside a string and must not count. 7 0 obj counts although an x stands right
    // before it, while objx and 0obj are not headers, so 8 and 9 stay unknown.
    file += "5 0 obj (a string with 6 0 obj inside) endobj\n";
    file += "x7 0 obj\n(seven)\nendobj\n";
    file += "8 0 objx\n(not eight)\nendobj\n";
    file += "9 0obj\n(not nine)\nendobj\n";
    file += "3 1 obj\n(new)\nendobj\n";
    file += "trailer\n<< /Root 1 0 R /Info 5 0 R /Size 10 >>\n(mytrailer)\n";
    auto doc = Open(file);
    EXPECT_TRUE(doc->WasRebuilt());
    EXPECT_EQ(doc->GetObject(COS::ObjID(3, 1))->Text(), "new");
    EXPECT_EQ(doc->GetObject(COS::ObjID(7, 0))->Text(), "seven");
    EXPECT_EQ(doc->GetObject(COS::ObjID(4, 0))->Text(), data);
    EXPECT_EQ(doc->GetObject(COS::ObjID(2, 0))->GetDictionary().Get("Type")->Text(), "Pages");
    for (std::uint64_t n : {6u, 8u, 9u}) EXPECT_TRUE(Absent(*doc, n)) << n;
    // The rows a rebuild makes are marked as changed, yet the document as a whole is not modified.
    EXPECT_TRUE(Row(*doc, 3).IsChanged());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(LastCode(OpenError(file, true)), "Varn::ERR_PDF_STRUCTURE");
}

TEST_F(DocumentRead, RebuildWithoutTrailer)
{
    // A lost tail: the catalog is found by the scan.
    std::string file = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n(two)\nendobj\n";
    // No trailer and no startxref are left, so /Type /Catalog in the body of object 1 is what
    // makes it the root.
    auto doc = Open(file);
    EXPECT_EQ(doc->GetRootID(), COS::ObjID(1, 0));
    EXPECT_EQ(doc->GetObject(COS::ObjID(2, 0))->Text(), "two");
    // Only object streams and a damaged cross-reference stream: Root comes
    // from the stream's dictionary and the compressed objects are found.
    std::string streams = ObjectStreamFile({{2, "<< /Type /Pages >>"}, {3, "(three)"}});
    // "startxref" and its line end are 10 characters, so this overwrites the first digit of the
    // offset: 174 becomes 974, which lies past the end of the file. The cross-reference stream is
    // intact but can now be found only by the scan.
    streams.replace(streams.rfind("startxref\n") + 10, 1, "9");
    auto fromStreams = Open(streams);
    EXPECT_TRUE(fromStreams->WasRebuilt());
    EXPECT_EQ(fromStreams->GetRootID(), COS::ObjID(1, 0));
    EXPECT_EQ(fromStreams->GetObject(COS::ObjID(3, 0))->Text(), "three");
    // The rebuild also works out again that object 10 is a container, so it stays hidden from the
    // public calls.
    EXPECT_TRUE(fromStreams->IsStructural(10));
    // Neither trailer nor catalog nor streams: nothing to show.
    EXPECT_EQ(LastCode(OpenError("%PDF-1.4\n2 0 obj\n(two)\nendobj\n")), "Varn::ERR_PDF_STRUCTURE");
}

TEST_F(DocumentRead, NewFileHeaderAndTable)
{
    // The generated identifiers come from the random source: a counting one
    // makes them known.
    static std::uint8_t next;
    next = 0;
    // Installs the counting source when it is made and puts the former one back when it is
    // destroyed, so a failure that throws cannot leave the counting source in place for other
    // tests.
    struct Counting {
        IO::RandomSource saved = IO::SetRandomSource([](std::uint8_t* out, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) out[i] = next++;
        });
        ~Counting() { IO::SetRandomSource(saved); }
    };
    // Held in an optional so that it can end before the scope does: the reset below follows the
    // first constructor, and the documents made later draw from the usual source.
    std::optional<Counting> counting(std::in_place);
    std::string bytes;
    auto stream = std::make_shared<IO::StringBuffer>(bytes);
    COS::Document doc(stream, false, COS::VersionInfo{4, false, false}, nullptr, 5, COS::ObjID(), COS::ObjID(), "",
                      "", COS::DocumentOptions{});
    counting.reset();
    // The second line is a comment of four bytes above 127, which tells programs that copy the
    // file to treat it as binary.
    EXPECT_EQ(bytes, std::string("%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n"));
    // The rows are 0, the head of the free list, and one each for Root and Info, which get the
    // numbers 1 and 2 because the caller gave empty identifiers.
    ASSERT_EQ(Table(doc).Count(), 3u);
    EXPECT_EQ(doc.GetRootID(), COS::ObjID(1, 0));
    EXPECT_EQ(doc.GetInfoID(), COS::ObjID(2, 0));
    EXPECT_TRUE(doc.IsModified());
    // Both identifiers are 16 bytes drawn one after the other: the first holds 0 to 15 and the
    // second 16 to 31. This also shows that nothing else is drawn before or between them.
    std::string first(16, '\0'), second(16, '\0');
    for (int i = 0; i < 16; ++i) first[i] = static_cast<char>(i), second[i] = static_cast<char>(16 + i);
    EXPECT_EQ(doc.GetFileID(0), first);
    EXPECT_EQ(doc.GetFileID(1), second);

    std::string bytes2;
    COS::Document given(std::make_shared<IO::StringBuffer>(bytes2), false, COS::VersionInfo{7, true, true}, nullptr,
                        0, COS::ObjID(5, 0), COS::ObjID(), std::string(16, 'a'), std::string(16, 'b'), {});
    // Root is given as 5, so Info takes the lowest number still free, which is 1.
    EXPECT_EQ(given.GetRootID(), COS::ObjID(5, 0));
    EXPECT_EQ(given.GetInfoID(), COS::ObjID(1, 0));
    EXPECT_EQ(given.GetFileID(1), std::string(16, 'b'));

    std::string bytes3;
    // The two file identifiers must be given both or not at all; one alone is refused.
    EXPECT_EQ(LastCode(Catch([&] {
                  COS::Document d(std::make_shared<IO::StringBuffer>(bytes3), false, COS::VersionInfo{}, nullptr, 0,
                                  COS::ObjID(), COS::ObjID(), std::string(16, 'a'), "", {});
              })),
              "Varn::ERR_WRONG_PARAM");
    // A new document writes its header at the start, so a stream that already holds a single byte
    // is refused.
    std::string full = "x";
    EXPECT_EQ(LastCode(Catch([&] {
                  COS::Document d(std::make_shared<IO::StringBuffer>(full), false, COS::VersionInfo{}, nullptr, 0,
                                  COS::ObjID(), COS::ObjID(), "", "", {});
              })),
              "Varn::ERR_WRONG_PARAM");
}

TEST_F(DocumentRead, AllocationAndFreeing)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog >>");
    for (int n = 2; n <= 10; ++n) b.Add(n, std::to_string(n));
    b.trailer = "/Root 1 0 R /Info 2 0 R";
    auto doc = Open(b.Build());
    // Numbers 1 to 10 are taken, so the first claim gives 11. Number 5 is then released, yet the
    // next claim gives 12: a number that was just freed is held back, so that old references to it
    // do not meet a new object.
    EXPECT_EQ(Table(*doc).ClaimLowest(false), COS::ObjID(11, 0));
    EXPECT_TRUE(doc->IsModified());
    doc->ReleaseObjectNumber(COS::ObjID(5, 0));
    EXPECT_EQ(Table(*doc).ClaimLowest(false), COS::ObjID(12, 0));
    EXPECT_FALSE(Row(*doc, 5).IsInUse());
    // Freeing raises the generation, so 5 0 R no longer matches whatever is stored under 5 later.
    EXPECT_EQ(Row(*doc, 5).generation, 1);
    // The row is free already, and freeing it twice is an inconsistency. Claiming 5 with
    // generation 0 fails for another reason: it is older than the generation the free row now
    // holds.
    EXPECT_EQ(LastCode(Catch([&] { doc->ReleaseObjectNumber(COS::ObjID(5, 1)); })), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(LastCode(Catch([&] { Table(*doc).Claim(COS::ObjID(5, 0)); })), "Varn::ERR_WRONG_PARAM");
    Table(*doc).Claim(COS::ObjID(5, 1));
    EXPECT_TRUE(Row(*doc, 5).IsInUse());
    EXPECT_EQ(LastCode(Catch([&] { Table(*doc).Claim(COS::ObjID(5, 1)); })), "Varn::ERR_WRONG_PARAM");
    Table(*doc).SetPosition(COS::ObjID(5, 1), 1234);
    EXPECT_EQ(Table(*doc).GetInUse(COS::ObjID(5, 1)).position, 1234u);
    Table(*doc).SetContainer(COS::ObjID(5, 1), 11, 7);
    EXPECT_EQ(Table(*doc).GetInUse(COS::ObjID(5, 1)).container, 11u);
    // Places are recorded only for the exact identifier in use, so a caller that still holds 5 0
    // cannot overwrite the row of 5 1.
    EXPECT_EQ(LastCode(Catch([&] { Table(*doc).SetPosition(COS::ObjID(5, 0), 1); })), "Varn::ERR_OBJECT_NOT_FOUND");
    // 2 is Info and 1 is Root, both named by the trailer, so neither may be deleted; 7 is an
    // ordinary object.
    EXPECT_EQ(LastCode(Catch([&] { doc->DeleteIndirectObject(COS::ObjID(2, 0)); })), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(LastCode(Catch([&] { doc->DeleteIndirectObject(COS::ObjID(1, 0)); })), "Varn::ERR_WRONG_PARAM");
    doc->DeleteIndirectObject(COS::ObjID(7, 0));
    EXPECT_FALSE(doc->CheckIfIndirectObjectExists(COS::ObjID(7, 0)));

    // Gaps are filled lowest first: a table of 0, 1, 2 and 5.
    PdfBuilder g;
    g.Add(1, "<< /Type /Catalog >>").Add(2, "2").Add(5, "5");
    g.trailer = "/Root 1 0 R /Info 2 0 R";
    // A sparse table has no rows at all for 3 and 4, unlike a row that was freed. Such numbers may
    // be handed out at once with generation 0, and 5 is skipped because it is in use.
    g.sparse = true;
    auto gaps = Open(g.Build());
    EXPECT_EQ(Table(*gaps).ClaimLowest(false), COS::ObjID(3, 0));
    EXPECT_EQ(Table(*gaps).ClaimLowest(false), COS::ObjID(4, 0));
    EXPECT_EQ(Table(*gaps).ClaimLowest(false), COS::ObjID(6, 0));
}

TEST_F(DocumentRead, SwitchStreamCopiesEveryByte)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog >>").Add(2, std::string(2000, 'x').insert(0, "(").append(")"));
    const std::string file = b.Build();
    auto doc = Open(file);
    std::string copy;
    auto target = std::make_shared<IO::StringBuffer>(copy);
    // The bytes are copied first and the document then reads from the new stream, which the read
    // of object 2 after the switch confirms.
    doc->SwitchStream(target, nullptr);
    EXPECT_EQ(copy, file);
    EXPECT_EQ(doc->GetStream(), target);
    EXPECT_EQ(doc->GetObject(COS::ObjID(2, 0))->Text().size(), 2000u);
    // copy already holds the whole file, and a target that is not empty is refused.
    EXPECT_EQ(LastCode(Catch([&] { doc->SwitchStream(std::make_shared<IO::StringBuffer>(copy), nullptr); })),
              "Varn::ERR_WRONG_PARAM");
}

// The PDF syntax of an object.
std::string Text(const COS::Object& object)
{
    std::string text;
    COS::Writer writer(7, std::make_shared<IO::StringBuffer>(text));
    writer.Write(object);
    return text;
}

// Some entries of a dictionary read alone: where the read answers, each asked
// entry is the one the whole read gives (null values and references to
// missing objects dropped alike) and no other entry is there; whatever the
// plain stepping over cannot vouch for is left to the whole read.
TEST_F(DocumentRead, DictionaryEntriesAgreeWithTheWholeRead)
{
    static constexpr std::string_view keys[] = {"Type", "Kids", "Parent", "MediaBox", "Rotate"};
    // 40 arrays inside each other are well-formed PDF, but deeper than the stepping goes, so the
    // case expects no answer.
    std::string deep = "<< /Type /Page /X ";
    for (int i = 0; i < 40; ++i) deep += "[";
    for (int i = 0; i < 40; ++i) deep += "]";
    deep += " >>";
    std::string numbers;
    // 600 times two characters give 1200 bytes, enough to push /Type and /Rotate out of the first
    // read, so the scan must go on with more bytes.
    for (int i = 0; i < 600; ++i) numbers += "1 ";
    struct Case {
        const char* name;
        std::string body;
        // True when the partial read must answer by itself; false when it must return null and
        // leave the object to the whole read. A false here is no error in the object.
        bool answered;
    };
    const std::vector<Case> cases = {
        {"page", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 2 0 R >> >> "
                 "/Contents 2 0 R >>", true},
        {"no white space", "<</Type/Page/MediaBox[0 0 5 5]/Parent 2 0 R/Extra<</A[1/B]>>>>", true},
        {"numbers of every form", "<< /MediaBox [.5 +1 -0.5 792.] /Rotate -90 /Flag true /Off false /N null >>", true},
        {"references and numbers side by side", "<< /Kids [1 0 2 0 R 2\n0\rR] /Parent 2 0 R >>", true},
        {"null value", "<< /Type /Page /Rotate null /MediaBox [0 0 1 1] >>", true},
        {"key given twice", "<< /Rotate 90 /Type /Page /Rotate 180 /Rotate null >>", true},
        {"reference to a missing object", "<< /Parent 99 0 R /Kids [99 0 R 2 0 R] /Type /Page >>", true},
        {"nested dictionaries and arrays", "<< /Parent << /Type /Pages /Kids [] >> /X [[1] << /Y [2 0 R] >>] >>", true},
        {"nulls and keys given twice inside", "<< /Kids [null 2 0 R [null]] /Parent << /A 1 /B null /A 2 /C [] >> >>",
         true},
        {"generations with leading zeros", "<< /Kids [2 00 R 2 0000 R 2 0012 R] /Parent 2 000 R >>", true},
        {"booleans, names and numbers in arrays", "<< /Kids [true false /N /Page .5 -1 +2 1.50 3.] >>", true},
        {"string", "<< /Type /Page /T (a \\) b) >>", false},
        {"hex string", "<< /Type /Page /ID <00ff> >>", false},
        {"comment", "<< /Type /Page % a note\n /Rotate 90 >>", false},
        {"escape in a name", "<< /Type /Pa#67e >>", false},
        {"stream", "<< /Length 3 >>\nstream\nabc\nendstream", false},
        {"keyword", "<< /Type /Page /X foo /Rotate 90 >>", false},
        {"R the reader does not take", "<< /Type /Page /Rotate 0 R >>", false},
        {"reference number out of range", "<< /Parent 99999999999999999999 0 R >>", false},
        {"unclosed", "<< /Type /Page /Rotate 90", false},
        {"stray parenthesis", "<< /Type /Page ) /Rotate 90 >>", false},
        {"nested too deep for the stepping", deep, false},
        {"no dictionary", "[1 2 3]", false},
        {"longer than one read", "<< /X [" + numbers + "] /Type /Page /Rotate 90 >>", true},
        {"stream after a long gap", "<< /Length 1 >>" + std::string(3000, '\n') + "stream\nx\nendstream", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        // Objects 1 and 2 exist so that 2 0 R in a body resolves, while 99 0 R has nothing to
        // point at.
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").Add(3, c.body);
        auto doc = Open(b.Build());
        const COS::ObjID id(3, 0);
        const COS::ObjectPtr part = doc->ReadDictionaryEntries(id, keys);
        EXPECT_EQ(part != nullptr, c.answered);
        if (!part) continue;
        // The same object read in full is the measure, so no case needs its expected values
        // written out.
        const COS::ObjectPtr whole = doc->ReadIndirectObjectInternal(id, false, true, true);
        ASSERT_TRUE(whole->IsDictionary());
        std::size_t present = 0;
        for (const std::string_view key : keys) {
            const COS::ObjectPtr mine = part->GetDictionary().Get(key), theirs = whole->GetDictionary().Get(key);
            // An entry missing on one side shows up as "none" against a text, so a dropped entry
            // fails here as well as a changed one.
            EXPECT_EQ(mine ? Text(*mine) : "none", theirs ? Text(*theirs) : "none") << key;
            // The same kinds, texts and identifiers throughout, not only the same syntax.
            if (mine && theirs) {
                EXPECT_TRUE(*mine == *theirs) << key;
            }
            present += mine ? 1 : 0;
        }
        // Counts the asked keys that were found. If the partial read had also kept /Contents or
        // /Resources, its dictionary would be larger than this.
        EXPECT_EQ(part->GetDictionary().Count(), present);
    }

    // The cases left to the whole read: a strict document, an object stream, a table offset at another object, a number not in use.
    PdfBuilder plain;
    plain.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const std::string file = plain.Build();
    EXPECT_TRUE(Open(file)->ReadDictionaryEntries(COS::ObjID(2, 0), keys));
    // The file that was just answered gives null when it is opened strict, so a strict document
    // keeps to the whole read with all its checks.
    EXPECT_FALSE(Open(file, true)->ReadDictionaryEntries(COS::ObjID(2, 0), keys));
    EXPECT_FALSE(Open(file)->ReadDictionaryEntries(COS::ObjID(2, 1), keys));
    EXPECT_FALSE(Open(file)->ReadDictionaryEntries(COS::ObjID(7, 0), keys));
    std::string moved = file;
    // The replacement is as long as the header it replaces, so the table still leads to this place
    // and finds object 4 there. The partial read answers null and does not hand out the dictionary
    // of another object.
    moved.replace(moved.find("2 0 obj"), 7, "4 0 obj");
    EXPECT_FALSE(Open(moved)->ReadDictionaryEntries(COS::ObjID(2, 0), keys));
    auto packed = Open(ObjectStreamFile({{2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {3, "<< /Type /Page >>"}}));
    EXPECT_FALSE(packed->ReadDictionaryEntries(COS::ObjID(3, 0), keys));
    // Null from the partial read does not mean that the object is bad: the whole read gets it from
    // the object stream.
    EXPECT_TRUE(packed->GetObject(COS::ObjID(3, 0))->IsDictionary());
}

// The flat page-tree entries as text, to compare two reads of them.
std::string FlatText(const COS::PageTreeEntries& e)
{
    // Each key gives its kind, a colon and the identifier, with an e for an empty array: kind 1
    // with reference 2 0 gives "1:2.0 ".
    std::string out;
    for (std::size_t k = 0; k < COS::PageTreeEntries::kKeys; ++k) {
        out += std::to_string(static_cast<int>(e.kinds[k])) + ":" + std::to_string(e.ids[k].number) + "." +
               std::to_string(e.ids[k].generation) + (e.emptyArray[k] ? "e " : " ");
    }
    out += std::to_string(static_cast<int>(e.typeName));
    for (std::size_t b = 0; b < 2; ++b) {
        // The numbers of a box, and likewise the rotation, are written only when their flag is
        // set, so whatever a scan leaves in unset fields does not count as a difference.
        out += e.boxPlain[b] ? " box" : " -";
        for (const double v : e.box[b]) out += " " + std::to_string(v);
    }
    return out + (e.rotatePlain ? " rotate " + std::to_string(e.rotate) : " -");
}

TEST_F(DocumentRead, BlockReadsOfFilesAnswerAsSingleReadsOverTheSamples)
{
    // Every sample file, whole and cut short: each stored object's entries
    // (as a dictionary and held flat) read from the file on disk under a
    // BlockReads guard, in number order and backwards, equal those read one
    // at a time from the bytes in memory (dictionaries and numbers of every
    // form the samples hold, through the scan's shortcuts and its general
    // reads alike).
    static constexpr std::string_view keys[] = {"Type",    "Kids",   "Contents", "Parent",  "MediaBox",
                                                "CropBox", "Rotate", "UserUnit", "Resources", "Count"};
    const std::vector<std::filesystem::path> samples = Tavro::Test::SamplePdfs();
    if (samples.empty()) GTEST_SKIP() << "no sample files";
    Tavro::Test::TempDir dir("cos-samples");
    const std::string path = (dir / "sample.pdf").string();
    std::size_t files = 0, compared = 0, numbersChecked = 0;
    for (const std::filesystem::path& sample : samples) {
        const std::string whole = Tavro::Test::ReadFile(sample.string());
        // A file of 1000 bytes is tried at 1000, 900, 500 and 200. The shorter copies lose the
        // table at the end, so they go through the rebuild before any entry is read.
        for (const std::size_t length : {whole.size(), whole.size() * 9 / 10, whole.size() / 2, whole.size() / 5}) {
            if (length == 0) continue;
            const std::string bytes = whole.substr(0, length);
            const std::string what = sample.filename().string() + " cut to " + std::to_string(length);
            Tavro::Test::WriteFile(path, bytes);
            std::shared_ptr<COS::Document> memory, onDisk;
            const Bast::Errors memoryError = Catch([&] { memory = Open(bytes); });
            const Bast::Errors diskError = Catch([&] {
                onDisk = std::make_shared<COS::Document>(std::make_shared<IO::File>(Bast::U8ToU16(path), false, true),
                                                         false, nullptr, 0, COS::DocumentOptions{}, nullptr);
            });
            // Both ways of opening must agree on whether the file can be opened at all; when both
            // refuse, there is nothing to compare.
            ASSERT_EQ(memoryError.empty(), diskError.empty()) << what;
            if (!memory) continue;
            ++files;
            std::vector<COS::ObjID> order;
            for (const COS::StoredObject& o : memory->ListStoredObjects()) order.push_back(o.GetID());
            order.insert(order.end(), order.rbegin(), order.rend());
            // Asks for one object in both forms, checks that the two agree on their numbers and
            // returns both as one text. A refusal becomes "none", so whether a read answered is
            // compared too.
            const auto read = [&](COS::Document& doc, const COS::ObjID& id) {
                const COS::ObjectPtr part = doc.ReadDictionaryEntries(id, keys);
                COS::PageTreeEntries flat;
                const bool answered = doc.ReadPageTreeEntries(id, flat);
                // The flat numbers are those the entries' objects give.
                if (answered && part) {
                    const COS::Dictionary& d = part->GetDictionary();
                    for (std::size_t b = 0; b < 2; ++b) {
                        const COS::ObjectPtr box = d.Get(b == 0 ? "MediaBox" : "CropBox");
                        // The flat numbers hold only when the box was plain, and the entry itself
                        // may be absent, so both are checked before the array is used.
                        if (!flat.boxPlain[b] || !box) continue;
                        for (std::size_t i = 0; i < 4; ++i) {
                            EXPECT_EQ(flat.box[b][i], box->GetArray().Get(i)->ToDouble()) << id.number;
                        }
                        ++numbersChecked;
                    }
                    if (const COS::ObjectPtr rotate = d.Get("Rotate"); flat.rotatePlain && rotate) {
                        EXPECT_EQ(flat.rotate, rotate->ToInt()) << id.number;
                    }
                }
                return (part ? Text(*part) : "none") + " | " + (answered ? FlatText(flat) : "none");
            };
            std::vector<std::string> alone;
            for (const COS::ObjID& id : order) alone.push_back(read(*memory, id));
            // The guard is made after the reads from memory and dies before the document it refers
            // to, since locals are destroyed in reverse order.
            COS::Document::BlockReads guard(*onDisk);
            for (std::size_t i = 0; i < order.size(); ++i, ++compared)
                EXPECT_EQ(read(*onDisk, order[i]), alone[i]) << what << " object " << order[i].number;
        }
    }
    // A sample adds at most one for its full length, so a count above the number of samples proves
    // that shortened copies were opened as well. The next two limits keep the test from passing
    // with next to nothing compared.
    EXPECT_GT(files, samples.size());
    EXPECT_GT(compared, 1000u);
    EXPECT_GT(numbersChecked, 100u);
}

TEST_F(DocumentRead, BlockReadsAnswerAsSingleReads)
{
    // Objects close together, one far after a long stream, one longer than
    // any block, some the scan leaves to the whole read: entries read under
    // a BlockReads guard (in file order, backwards, by jumps, and after a
    // read that gave up) equal those read one object at a time.
    static constexpr std::string_view keys[] = {"Type", "Kids", "Parent", "MediaBox", "Rotate"};
    // 60000 bytes of numbers, for the object that no block can hold.
    std::string numbers;
    for (int i = 0; i < 30000; ++i) numbers += "1 ";
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::uint64_t n = 3;
    for (int i = 0; i < 40; ++i) {
        // The pages differ, so an answer taken from the wrong object is noticed: i = 5 gives a
        // MediaBox width of 605 and /Rotate 90.
        b.Add(n++, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(600 + i) + " 792] /Rotate " +
                       std::to_string(i % 4 * 90) + " >>");
        // The extra objects come in between at uneven steps. They are 6 with a string, 4 short
        // streams, 1 long stream and 1 long dictionary, which with the 40 pages makes objects 3 to
        // 54.
        if (i % 7 == 3) b.Add(n++, "<< /Type /Page /T (a string) /Rotate 90 >>");
        if (i % 9 == 4) b.Add(n++, "<< /Length 300 >>\nstream\n" + std::string(300, 'x') + "\nendstream");
        if (i == 20) b.Add(n++, "<< /Length 100000 >>\nstream\n" + std::string(100000, 'y') + "\nendstream");
        if (i == 30) b.Add(n++, "<< /X [" + numbers + "] /Type /Page /Rotate 270 >>");
    }
    const std::string file = b.Build();
    std::vector<std::uint64_t> order;
    for (std::uint64_t k = 2; k < n; ++k) order.push_back(k);
    // Backwards after forwards means that a block read for one object must also serve, or be
    // dropped for, objects that lie before it. The loop ends when k reaches 1, so the unsigned
    // counter does not wrap.
    for (std::uint64_t k = n - 1; k >= 2; --k) order.push_back(k);
    for (std::uint64_t k = 2; k < n; k += 3) order.push_back(k);
    // The same over the file on disk; cut (when not 0) shortens that file
    // after half the reads.
    Tavro::Test::TempDir dir("cos-blocks");
    const std::string path = (dir / "blocks.pdf").string();
    // The lambda takes this by reference, so a value set later changes what the following calls
    // do.
    std::int64_t cut = 0;
    const auto texts = [&](bool blocks, bool onDisk) {
        // The file is written anew for each run, because a run with a cut leaves it shortened.
        Tavro::Test::WriteFile(path, file);
        auto doc = onDisk ? std::make_shared<COS::Document>(std::make_shared<IO::File>(Bast::U8ToU16(path), false, false),
                                                            false, nullptr, 0, COS::DocumentOptions{}, nullptr)
                          : Open(file);
        // Declared after the document, so the guard ends before it. Without blocks it stays empty,
        // and the same loop then makes single reads.
        std::optional<COS::Document::BlockReads> guard;
        if (blocks) guard.emplace(*doc);
        std::vector<std::string> out;
        for (const std::uint64_t k : order) {
            // The order has 124 entries (53 up, 53 down, 18 by jumps), so the cut comes after 62
            // reads, with the document still open. The next object asked for is then 45, on the
            // way back down.
            if (cut > 0 && out.size() == order.size() / 2) std::filesystem::resize_file(path, static_cast<std::uintmax_t>(cut));
            const COS::ObjectPtr part = doc->ReadDictionaryEntries(COS::ObjID(k, 0), keys);
            out.push_back(part ? Text(*part) : "none");
        }
        return out;
    };
    // Read from memory and without a guard, so neither blocks nor the file on disk can affect the
    // values the other runs are measured by.
    const std::vector<std::string> alone = texts(false, false);
    ASSERT_EQ(alone.size(), order.size());
    std::size_t answered = 0;
    for (const auto& [blocks, onDisk] : {std::pair{true, false}, {true, true}, {false, true}}) {
        const std::vector<std::string> other = texts(blocks, onDisk);
        for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(other[i], alone[i]) << order[i] << " " << onDisk;
    }
    for (std::size_t i = 0; i < order.size(); ++i) answered += alone[i] != "none";
    EXPECT_GT(answered, order.size() / 2);
    // A file cut short while it is read: what was read before reads as
    // before; after the cut an object reads as before (from a block read
    // earlier) or not at all, and objects far past the cut are not read.
    const auto start = [&](std::uint64_t k) { return static_cast<std::int64_t>(file.find("\n" + std::to_string(k) + " 0 obj")); };
    // The cuts are the middle of the file, a place 20 bytes on from the start of object 10, which
    // splits it, and one 1000 bytes on from the start of object 30.
    for (const std::int64_t at : {static_cast<std::int64_t>(file.size() / 2), start(10) + 20, start(30) + 1000}) {
        cut = at;
        for (const bool blocks : {true, false}) {
            const std::vector<std::string> shortened = texts(blocks, true);
            for (std::size_t i = 0; i < order.size(); ++i) {
                if (i < order.size() / 2)
                    EXPECT_EQ(shortened[i], alone[i]) << order[i] << " cut at " << cut;
                else if (start(order[i]) >= cut + (64 << 10))
                    EXPECT_EQ(shortened[i], "none") << order[i] << " cut at " << cut;
                else
                    EXPECT_TRUE(shortened[i] == alone[i] || shortened[i] == "none") << order[i] << " cut at " << cut;
            }
        }
    }
    cut = 0;
}

}  // namespace

// The flat read's shortcut against its general scan over the same bytes:
// wherever the shortcut answers, the general scan answers the same entries.
std::string FlatScan(std::string_view bytes, bool final, const COS::ObjID& id, bool shortcut)
{
    COS::PageTreeEntries flat;
    // The scan returns 1 when it has filled the entries; other results are kept as text with their
    // number, so they never equal a set of entries. final says that the bytes run to the end of
    // the file, so no more can follow.
    const int answer = COS::Detail::ScanPageTreeBytes(bytes, final, id, flat, shortcut);
    return answer == 1 ? FlatText(flat) : "answer " + std::to_string(answer);
}

// Compares both scans over bytes; true when the shortcut answered.
bool ShortcutAgrees(std::string_view bytes, bool final, const COS::ObjID& id, const std::string& what)
{
    const std::string fast = FlatScan(bytes, final, id, true);
    if (fast.rfind("answer ", 0) == 0) {
        // A shortcut that does not answer must give 0, which leaves the object to the general
        // scan. Any other result would decide something the shortcut has no right to decide.
        EXPECT_EQ(fast, "answer 0") << what;
        return false;
    }
    EXPECT_EQ(fast, FlatScan(bytes, final, id, false)) << what;
    return true;
}

TEST_F(DocumentRead, FlatShortcutAgreesWithTheGeneralScan)
{
    // Page-tree dictionaries of many forms, whole, cut short at every byte,
    // and with each byte replaced by one of the bytes the syntax turns on:
    // wherever the shortcut answers, the general scan gives the same
    // entries; the plain forms (true) the shortcut answers itself.
    const std::pair<std::string, bool> cases[] = {
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
         "/Contents 5 0 R >>", true},
        {"<</Type/Pages/Kids[4 0 R 6 0 R 8 0 R]/Count 3/MediaBox[0 0 595.28 841.89]>>", true},
        {"<< /Type /Page /MediaBox [-10.5 +3 .5 792.] /CropBox [1 2 3 4] /Rotate -90 /UserUnit 2.5 >>", true},
        {"<< /Type /Page /Rotate 90 /Rotate 180 >>", false},
        {"<< /Type 5 0 R >>", false},
        {"<< /Type (Page) >>", false},
        {"<< /Type /Page /Annots [(a [string]) <414243>] >>", false},
        {"<< /Type /Page % a comment\n/Rotate 90 >>", false},
        {"<< /Type /Pa#67e /Rotate 90 >>", false},
        {"<< /Ty#70e /Pages >>", false},
        {"<< /Type /Page /MediaBox 7 0 R /CropBox [0 0 5 0 R] /Kids [] /Contents [5 0 R [6 0 R] << /A [1] >>] >>",
         true},
        {"<< /Type /Page /MediaBox [0 0 612 792 1] /CropBox [0 0 612] /Rotate 1.5 >>", true},
        {"<< /Type /Page /MediaBox [/A 0 612 792] /CropBox [[0] 0 612 792] >>", true},
        {"<< /Typ /X /Types /Y /TypeX 1 /Kid 2 /KidsX 3 /Content 4 /ContentsX 5 /MediaBo 6 /CropBoxX 7 /R 8 >>",
         true},
        {"<< /Type /Page /Rotate null /UserUnit true /Kids false /Parent null /CropBox << >> >>", true},
        {"<< /Type null /Contents 12345678901234567890 0 R >>", false},
        {"<< /Type /Page /Contents 1234567890123456789 0 R >>", false},
        {"<< /Type /Page /Contents 5 123456 R /Parent 4 0R >>", false},
        {"<< /Type /Page /Contents 5 1234 R /Parent 4\n\r\t\f 0 \x0cR /Rotate 99999999999999999999 >>", true},
        {"<< /Type /Page /Contents 5 1234  R >>", false},
        {"<< /Type /Page /MediaBox [0 0 +.5 792] /CropBox [0 0 -- 792] /Rotate 1-2 >>", true},
        {"<< /Type /Page /MediaBox [0 0 1e5 792] >>", false},
        {"<< /Type /Pagez /MediaBox [123456789012345678 1234567890123456789 0 99999999999999999999] >>", true},
        {"<< /Type /Pag /CropBox [000000000000000007 -0 1 2] /Rotate 000000000000000090 >>", true},
        {"<< /Type /Page /MediaBox [0 0 612 792] >>stream\n", false},
        {"<< /Type /Page /Resources << /X [<< /A << /B [[[[1]]]] >> >>] >> /R 1 >>", true},
        {"<< /Type /Page /Kids [4 0 R 5 0 6 R 7 R] /Parent 2 0 r >>", false},
        {"<< /Type /Page /Foo bar >>", false},
        {"<< /Type /Page /Foo /bar#20 >>", false},
        {"<< /Type /Page /A < /B >>", false},
        {"<< /Type /Page / 1 >>", false},
    };
    const COS::ObjID id(7, 0);
    // An array of single characters and not a string, so the zero byte at its end is one of the 20
    // replacements.
    const char replacements[] = {' ', '\n', '%', '(', ')', '<', '>', '[', ']', '/', '#', '0', '9', 'R', 's',
                                 '.', '-', 'a', '{', '\0'};
    std::size_t answered = 0, compared = 0;
    for (const auto& [body, plain] : cases) {
        // The headers vary in leading spaces, white space between the parts and zeros in the
        // generation. The second ends with the opening << itself, so the body gives up its own
        // first two characters.
        for (const std::string head : {"7 0 obj\n", "  7 0 obj<<", "7 00 obj ", "7  0\r\nobj\n"}) {
            const std::string whole = head + (head.back() == '<' ? body.substr(2) : body) + "\nendobj\n";
            EXPECT_EQ(ShortcutAgrees(whole, true, id, whole), plain) << whole;
            // The bytes hold the whole object up to endobj, so it must not matter whether more
            // could follow.
            EXPECT_EQ(ShortcutAgrees(whole, false, id, whole), plain) << whole;
            // The header says 7 0, so neither another generation nor 17, which ends in the same
            // digit, may be answered from these bytes.
            EXPECT_FALSE(ShortcutAgrees(whole, true, COS::ObjID(7, 1), whole)) << whole;
            EXPECT_FALSE(ShortcutAgrees(whole, true, COS::ObjID(17, 0), whole)) << whole;
            for (std::size_t n = 0; n < whole.size(); ++n) {
                // A cut can fall inside a number or a name, where 61 may be the start of 612. With
                // more to come the shortcut has to hold back, and with final set it must read the
                // end as the general scan does.
                const std::string_view cut = std::string_view(whole).substr(0, n);
                answered += ShortcutAgrees(cut, true, id, "cut " + whole.substr(0, n));
                answered += ShortcutAgrees(cut, false, id, "cut " + whole.substr(0, n));
                for (const char r : replacements) {
                    std::string changed = whole;
                    // One byte is changed at a time and the rest stays whole, so brackets lose
                    // their partner, names split and numbers turn into words, each at every place.
                    changed[n] = r;
                    answered += ShortcutAgrees(changed, true, id, changed);
                    ++compared;
                }
            }
        }
    }
    // compared counts the replaced bytes alone, while answered also counts cuts. The limits make
    // sure that the shortcut answered often enough for its agreement to mean something.
    EXPECT_GT(compared, 30000u);
    EXPECT_GT(answered, compared / 8);

    // Every object of the sample files, whole and cut short, at its table
    // offset, in the windows the read takes.
    std::size_t objects = 0, plainObjects = 0;
    for (const std::filesystem::path& sample : Tavro::Test::SamplePdfs()) {
        const std::string whole = Tavro::Test::ReadFile(sample.string());
        std::shared_ptr<COS::Document> doc;
        // A sample that does not open has no list of objects to walk and is passed over.
        if (!Catch([&] { doc = Open(whole); }).empty() || !doc) continue;
        for (const COS::StoredObject& o : doc->ListStoredObjects()) {
            // A compressed object has no header of its own in the file, so its position is no
            // place to start a scan; an offset at or past the end has no bytes.
            if (o.container != 0 || o.position >= whole.size()) continue;
            ++objects;
            const std::string_view rest = std::string_view(whole).substr(static_cast<std::size_t>(o.position));
            // 40 bytes end inside most page dictionaries, so this window tests the giving up,
            // while 8192 holds many objects whole.
            for (const std::size_t window : {std::size_t{512}, std::size_t{8192}, std::size_t{40}}) {
                const std::string_view bytes = rest.substr(0, window);
                // The window is final only when it reaches the end of the file. Agreement is
                // counted per window, so one object can add up to three.
                plainObjects += ShortcutAgrees(bytes, bytes.size() == rest.size(), o.GetID(),
                                               sample.filename().string() + " " + std::to_string(o.number));
            }
        }
    }
    // Placed after the built cases, which therefore run and can fail even where there are no
    // samples.
    if (objects == 0) GTEST_SKIP() << "no sample files";
    EXPECT_GT(plainObjects, 100u);
}
