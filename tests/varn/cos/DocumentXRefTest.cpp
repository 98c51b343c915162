// Opening files: header and version, classic tables, cross-reference streams,
// hybrid sections and the trailer values.
#include <filesystem>
#include <fstream>

#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/cos/DocumentTestUtil.h"
#include "varn/cos/DocumentInternal.h"

using namespace DocumentTest;

namespace {

// Builds small PDF files in memory, opens them and checks what the document makes of their
// cross-reference data: row positions and generations, trailer values, the version, and whether
// the file was read as it stands or rebuilt. A test takes a PdfBuilder body, adds a section by
// hand or lets Build do it, and passes the bytes to Open, or to OpenError where a refusal is
// expected. Sections written by hand take their offsets from the builder after Body has run, so
// that call comes first. Many inputs are opened both ways, because the strict reader refuses what
// the tolerant one repairs or rebuilds.
class DocumentXRef : public DocumentFixture {};

// A file whose only section is a cross-reference stream with the given rows
// (already encoded), W, Index text (empty: none) and further keys.
std::string XRefStreamFile(PdfBuilder& b, std::uint64_t streamNumber, const std::string& rows, const std::string& w,
                           const std::string& index, const std::string& extra = "/Root 1 0 R")
{
    // Callers have usually run Body already to get the offsets encoded in rows, so this second
    // call must lay the objects out exactly as the first did.
    std::string out = b.Body();
    // The stream is an object in its own right, and startxref has to name the first byte of its "N
    // 0 obj" line.
    const auto pos = out.size();
    // Size is one past the stream's own number, so stream 4 announces 5 entries. Without Index the
    // rows count from object 0 up to Size. Length is the byte count of the raw rows, which may
    // contain zero bytes.
    out += std::to_string(streamNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(streamNumber + 1) +
           " /W [" + w + "] " + (index.empty() ? "" : "/Index [" + index + "] ") + extra +
           " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    out += "startxref\n" + std::to_string(pos) + "\n%%EOF\n";
    return out;
}

// A catalog, an empty page tree and a string that is easy to recognise. There is no Info entry, so
// number 4 is the first one free. The builder is returned by value, so a test can change its
// trailer or header without touching another test's.
PdfBuilder ThreeObjects()
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>").Add(3, "(three)");
    return b;
}

TEST_F(DocumentXRef, ClassicTableOpensUnmodifiedWithTrailerValues)
{
    auto b = ThreeObjects();
    // Two identifiers of 32 hex digits, 16 bytes each. They differ in their first byte, 00 against
    // FF, so mixing up the two indices would show.
    b.trailer = "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <FFEEDDCCBBAA99887766554433221100>]";
    auto doc = Open(b.Build());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(doc->WasRebuilt());
    // The code is the digit after "1.", so 4 means version 1.4.
    EXPECT_EQ(doc->GetVersionCode(), 4);
    EXPECT_EQ(doc->GetRootID(), COS::ObjID(1, 0));
    EXPECT_TRUE(doc->HasRoot());
    EXPECT_EQ(doc->GetFileID(0).size(), 16u);
    // The cast is needed where char is signed: the byte FF would then compare as -1 and not as
    // 255.
    EXPECT_EQ(static_cast<unsigned char>(doc->GetFileID(1)[0]), 0xFF);
    // No Info: a fresh number is reserved and reads as the default dictionary.
    EXPECT_FALSE(doc->HasInfo());
    // The table ends at object 3, so the reserved number is the next one, 4.
    EXPECT_EQ(doc->GetInfoID(), COS::ObjID(4, 0));
    EXPECT_EQ(doc->GetObject(doc->GetInfoID())->GetDictionary().Get("Producer")->Text(),
              COS::Document::GetTitleText());
    EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "three");
    EXPECT_EQ(Row(*doc, 3).position, static_cast<std::uint64_t>(b.offsets[3]));
    EXPECT_EQ(Row(*doc, 0).generation, COS::ObjID::lastGeneration);
    // Object 3 exists with generation 0. Asking for generation 1 must fail instead of falling back
    // to the object with the same number.
    EXPECT_EQ(LastCode(Catch([&] { doc->GetObject(COS::ObjID(3, 1)); })), "Varn::ERR_OBJECT_NOT_FOUND");
}

TEST_F(DocumentXRef, MislabelledFirstSubsectionStartsAtZero)
{
    auto b = ThreeObjects();
    std::string out = b.Body();
    const auto xref = out.size();
    // The header claims objects 1 to 3, but the first row is the free row with generation 65535
    // that belongs to object 0. Taken literally, object 1 would be free and object 2 would get
    // object 1's offset. Moving the start to 0 puts both rows right.
    out += "xref\n1 3\n0000000000 65535 f\r\n" + Pad10(b.offsets[1]) + " 00000 n\r\n" + Pad10(b.offsets[2]) +
           " 00000 n\r\ntrailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto doc = Open(out);
    EXPECT_EQ(Row(*doc, 1).position, static_cast<std::uint64_t>(b.offsets[1]));
    EXPECT_EQ(Row(*doc, 2).position, static_cast<std::uint64_t>(b.offsets[2]));
    // The shift is a repair, so a strict open refuses the same bytes.
    EXPECT_EQ(LastCode(OpenError(out, true)), "Varn::ERR_PDF_STRUCTURE");
}

// Rows in the fixed layout and in every other layout the syntax allows read
// alike, however they alternate; a row the syntax refuses still fails.
TEST_F(DocumentXRef, ClassicRowsInAnyLayoutReadAlike)
{
    auto b = ThreeObjects();
    const std::string body = b.Body();
    // Object 0 and the three objects; one free row among them (object 4).
    const auto file = [&](const std::vector<std::string>& layouts) {
        // Fills the layout for row i, going round the list when there are more rows than layouts.
        // With three layouts, rows 0 to 4 use 0, 1, 2, 0, 1. The first capital O, G and K are
        // taken as placeholders, so a comment inside a layout must not contain these letters ahead
        // of them.
        const auto row = [&](std::size_t i, const std::string& offset, const std::string& generation, char kind) {
            std::string text = layouts[i % layouts.size()];
            text.replace(text.find('O'), 1, offset);
            text.replace(text.find('G'), 1, generation);
            text.replace(text.find('K'), 1, 1, kind);
            return text;
        };
        std::string out = body;
        const auto xref = out.size();
        // The head of the free list points to object 4, whose own row further down points back to
        // 0 and closes the list.
        out += "xref\n0 5\n" + row(0, "0000000004", "65535", 'f');
        for (std::uint64_t n = 1; n <= 3; ++n) out += row(n, Pad10(b.offsets[n]), "00000", 'n');
        out += row(4, "0000000000", "00001", 'f');
        out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    };
    // The layouts differ in line ending, in the number and kind of blanks, and in comments or
    // empty lines around a row. The last two cases mix them, so a reader that handles the fixed
    // layout separately has to switch over and back within one table.
    const struct {
        const char* name;
        std::vector<std::string> layouts;
    } cases[] = {
        {"CR LF", {"O G K\r\n"}},
        {"space LF", {"O G K \n"}},
        {"space CR", {"O G K \r"}},
        {"LF alone", {"O G K\n"}},
        {"fixed rows between others", {"O G K\r\n", "O  G K\r\n", "% note\nO G K\n", "O\nG\tK\r\n"}},
        {"others between fixed rows", {"  O G K\n\n", "O G K\r\n", "O G K%c\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened strictly: these layouts are valid syntax, not damage to be tolerated.
        auto doc = Open(file(c.layouts), true);
        EXPECT_FALSE(doc->WasRebuilt());
        for (std::uint64_t n = 1; n <= 3; ++n) {
            EXPECT_EQ(Row(*doc, n).position, static_cast<std::uint64_t>(b.offsets[n]));
            EXPECT_EQ(Row(*doc, n).generation, 0);
        }
        // The free row must keep its generation 1 as well as its state, whichever layout it was
        // written in.
        EXPECT_FALSE(InUse(*doc, 4));
        EXPECT_EQ(Row(*doc, 4).generation, 1);
        EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "three");
    }
    // A keyword run into the next token is no row: the strict reader
    // refuses the table, the tolerant one rebuilds it.
    const std::string glued = file({"O G K\r\n", "O G Kx\r\n"});
    // With two layouts the glued keyword falls on rows 1 and 3, while rows 0, 2 and 4 stay well
    // formed.
    EXPECT_EQ(LastCode(OpenError(glued, true)), "Varn::ERR_PDF_STRUCTURE");
    auto rebuilt = Open(glued);
    EXPECT_TRUE(rebuilt->WasRebuilt());
    EXPECT_EQ(rebuilt->GetObject(COS::ObjID(3, 0))->Text(), "three");
}

// Tables written with single spaces (rows taken from the bytes directly)
// and with double ones (rows left to the reader) load the same rows, or
// fail alike, whatever the rows say: odd offsets and generations, free
// lists, subsections out of order or with counts that do not hold, a cut
// file, an odd row where a read of the rows ends.
TEST_F(DocumentXRef, ClassicRowsReadDirectlyAsByTheReader)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    constexpr std::uint64_t kLong = 4000;
    for (std::uint64_t n = 3; n <= kLong; ++n) b.Add(n, "(" + std::to_string(n) + ")");
    const std::string body = b.Body();
    // Reads the offsets filled in by the time Body has returned, so it must not be called before
    // the body is built.
    const auto at = [&](std::uint64_t n) { return Pad10(static_cast<std::uint64_t>(b.offsets[n])); };
    // A table as lines: "#start count" opens a subsection, "@N" stands for
    // object N's offset; cut ends the file after the lines.
    const auto table = [&](const std::vector<std::string>& lines, const char* gap, bool cut) {
        // Both spellings of a table start from the same body, so object offsets agree and the
        // width of the gap is the one difference between the two files.
        std::string out = body;
        const auto xref = out.size();
        out += "xref\n";
        for (const std::string& line : lines) {
            // The rest of the line goes out unchanged, so a subsection header has the same single
            // space in both spellings.
            if (line[0] == '#') {
                out += line.substr(1) + "\n";
                continue;
            }
            std::string offset = line.substr(0, line.find(' '));
            // "@3" becomes the ten digits of object 3's offset. Other text is copied as it is,
            // which lets a case put bytes that are not digits into the field.
            if (offset[0] == '@') offset = at(std::stoull(offset.substr(1)));
            // A whole remainder such as "00000 n" has 7 characters: five for the generation, a
            // space and the kind. With a gap of one space the row is then 20 bytes with its CR LF,
            // and with two it is 21. A shorter remainder such as "00" is written without a line
            // ending.
            const std::string rest = line.substr(line.find(' ') + 1);
            // A row cut short ends the file.
            out += rest.size() < 7 ? offset + gap + rest : offset + gap + rest.substr(0, 5) + " " + rest.substr(6) + "\r\n";
        }
        if (cut) return out;
        // Size stays 9 whatever the table holds, so it often disagrees with the rows. Both
        // spellings carry the same disagreement, and the comparison still holds.
        out += "trailer\n<< /Size 9 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    };
    // Index 0 holds the subsection header and index 1 the row of object 0, so the row of object n
    // stands at index n + 1.
    std::vector<std::string> longRows{"#0 " + std::to_string(kLong + 1), "0000000000 65535 f"};
    for (std::uint64_t n = 1; n <= kLong; ++n) longRows.push_back("@" + std::to_string(n) + " 00000 n");
    std::vector<std::string> longOdd = longRows;
    // Rows 3276 to 3278 lie about where the first read of the rows ends.
    longOdd[3277] = "0000000000 00000 n";
    // Object 3277 is sent to the place of object 3276, whose own row has just been given offset
    // zero.
    longOdd[3278] = "@3276 00000 n";
    longOdd[3279] = "0000000000 00003 f";
    // No expected result is listed. A case passes when both spellings end in the same way, so an
    // entry may describe a table that loads, one that is rebuilt or one that is refused.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool cut = false;
    } cases[] = {
        {"plain", {"#0 5", "0000000000 65535 f", "@1 00000 n", "@2 00000 n", "@3 00000 n", "@4 00000 n"}},
        {"generations", {"#0 5", "0000000000 65535 f", "@1 00000 n", "@2 00007 n", "@3 65534 n", "@4 65535 n"}},
        {"generation past 16 bits", {"#0 4", "0000000000 65535 f", "@1 00000 n", "@2 00000 n", "@3 99999 n"}},
        {"offset repeated", {"#0 4", "0000000000 65535 f", "@1 00000 n", "@2 00000 n", "@2 00000 n"}},
        {"offset repeated after a free row",
         {"#0 5", "0000000000 65535 f", "@1 00000 n", "@2 00000 n", "0000000000 00001 f", "@2 00000 n"}},
        {"offset zero", {"#0 4", "0000000000 65535 f", "@1 00000 n", "0000000000 00000 n", "@2 00000 n"}},
        {"offset past the end", {"#0 4", "0000000000 65535 f", "@1 00000 n", "9999999999 00000 n", "@2 00000 n"}},
        {"free list",
         {"#0 6", "0000000003 65535 f", "@1 00000 n", "@2 00000 n", "0000000005 00002 f", "@4 00000 n",
          "0000000000 00001 f"}},
        {"mislabelled first subsection", {"#1 3", "0000000000 65535 f", "@1 00000 n", "@2 00000 n"}},
        {"count too high", {"#0 9", "0000000000 65535 f", "@1 00000 n", "@2 00000 n"}},
        {"count too low", {"#0 2", "0000000000 65535 f", "@1 00000 n", "@2 00000 n", "@3 00000 n"}},
        {"count zero", {"#0 0", "#0 3", "0000000000 65535 f", "@1 00000 n", "@2 00000 n"}},
        {"falling subsections", {"#3 2", "@3 00000 n", "@4 00000 n", "#0 3", "0000000000 65535 f", "@1 00000 n",
                                 "@2 00000 n"}},
        {"a number named twice",
         {"#0 3", "0000000000 65535 f", "@1 00000 n", "@2 00000 n", "#2 2", "@3 00000 n", "@4 00000 n"}},
        {"numbers past the last",
         {"#0 3", "0000000000 65535 f", "@1 00000 n", "@2 00000 n", "#9999999998 3", "@3 00000 n", "@4 00000 n",
          "@5 00000 n"}},
        {"cut in a row", {"#0 4", "0000000000 65535 f", "@1 00000 n", "@2 00000 n", "@3 00"}, true},
        {"cut after a row", {"#0 4", "0000000000 65535 f", "@1 00000 n", "@2 00000 n"}, true},
        {"long", longRows},
        {"long with odd rows", longOdd},
        {"bytes next to the digits",
         {"#0 5", "0000000000 65535 f", "@1 00000 n", "00000:0001 00000 n", "/000000001 00000 n", "@4 0000/ n"}},
    };
    using Rows = std::vector<std::tuple<std::uint64_t, std::uint16_t, std::uint64_t, std::uint64_t, bool>>;
    // Reduces an open to two comparable values: how it ended, and the resulting entries as plain
    // tuples. After an error the rows stay empty and the outcome is the last error code.
    const auto load = [&](const std::string& file, bool strict, std::string& outcome) {
        Rows rows;
        try {
            auto doc = Open(file, strict);
            // A rebuilt table can hold the same rows as one that was read, so the two endings are
            // kept apart.
            outcome = doc->WasRebuilt() ? "rebuilt" : "read";
            for (const auto& e : Table(*doc).Entries())
                rows.emplace_back(e.number, e.generation, e.position, e.container, e.IsInUse());
        } catch (const Bast::Errors& e) {
            outcome = e.LastCode();
        }
        return rows;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tolerant and strict opens may end differently for the same table. They are not compared
        // with each other, only direct against reader within one mode.
        for (const bool strict : {false, true}) {
            SCOPED_TRACE(strict ? "strict" : "tolerant");
            std::string directOutcome, readerOutcome;
            const Rows direct = load(table(c.lines, " ", c.cut), strict, directOutcome);
            const Rows byReader = load(table(c.lines, "  ", c.cut), strict, readerOutcome);
            // Two failed opens both give empty rows, so comparing rows alone would not tell one
            // error from another.
            EXPECT_EQ(directOutcome, readerOutcome);
            EXPECT_TRUE(direct == byReader);
        }
    }
}

// The digits of a row's fields, read eight at a time, give what reading them
// one by one gives: every byte value at every place, and the values.
TEST(FixedDigits, ReadsAsDigitByDigit)
{
    // The plain reference: stops at the first byte outside '0' to '9' and returns false, leaving a
    // partial value that the callers must not use.
    const auto oneByOne = [](const std::string& text, std::int64_t& value) {
        value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    // The extremes, a digit 1 at either end, and digits in rising and falling order, so that a
    // place given the wrong weight changes the value.
    const std::string bases[] = {"0000000000", "9999999999", "1234567890", "0000000001", "1000000000", "0987654321"};
    for (const std::string& base : bases)
        for (std::size_t at = 0; at < base.size(); ++at)
            for (int b = 0; b < 256; ++b) {
                // Starts again from the base, so exactly one place is varied at a time: 6 bases,
                // 10 places and 256 bytes make 15360 texts.
                std::string text = base;
                text[at] = static_cast<char>(b);
                std::int64_t expected = -1, got10 = -1, got5 = -1, expected5 = -1;
                const bool ok = oneByOne(text, expected);
                // The verdict is compared for each text, but the value only where the text is
                // valid. What the output holds after a failure is left open.
                ASSERT_EQ(COS::Detail::FixedDigits<10>(text.data(), got10), ok) << base << " " << at << " " << b;
                if (ok) {
                    ASSERT_EQ(got10, expected) << text;
                }
                // The last five digits are judged on their own. With "1234567890" and a letter put
                // at place 2, the ten digit read fails while the five digit read still gives
                // 67890.
                const bool ok5 = oneByOne(text.substr(5), expected5);
                ASSERT_EQ(COS::Detail::FixedDigits<5>(text.data() + 5, got5), ok5) << base << " " << at << " " << b;
                if (ok5) {
                    ASSERT_EQ(got5, expected5) << text;
                }
            }
}

// Subsections in falling order, and one naming a number again: every row is
// found, and the first row of a number is the one kept.
TEST_F(DocumentXRef, SubsectionsInAnyOrder)
{
    auto b = ThreeObjects();
    std::string out = b.Body();
    const auto xref = out.size();
    // The subsections name object 3, then 0 to 2, then 2 again with object 3's offset. If the
    // later row won, object 2 would read as the string "(three)" and not as the page tree.
    out += "xref\n3 1\n" + Pad10(b.offsets[3]) + " 00000 n\r\n0 3\n0000000000 65535 f\r\n" + Pad10(b.offsets[1]) +
           " 00000 n\r\n" + Pad10(b.offsets[2]) + " 00000 n\r\n2 1\n" + Pad10(b.offsets[3]) +
           " 00000 n\r\ntrailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto doc = Open(out, true);
    EXPECT_FALSE(doc->WasRebuilt());
    // Object 2 is the telling one here: its position must come from the second subsection, not
    // from the third.
    for (std::uint64_t n = 1; n <= 3; ++n) EXPECT_EQ(Row(*doc, n).position, static_cast<std::uint64_t>(b.offsets[n]));
    EXPECT_EQ(Row(*doc, 0).generation, COS::ObjID::lastGeneration);
    EXPECT_EQ(doc->GetObject(COS::ObjID(2, 0))->GetDictionary().Get("Type")->Text(), "Pages");
    EXPECT_EQ(Table(*doc).Count(), 5u);  // 0 to 3 and the reserved Info number
}

// A table longer than one read of the rows: every row is where it says.
TEST_F(DocumentXRef, LongClassicTable)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // At 20 bytes a row, 7001 rows come to 140020 bytes, well past the place where the test above
    // puts the end of the first read.
    constexpr std::uint64_t kObjects = 7000;
    for (std::uint64_t n = 3; n <= kObjects; ++n) b.Add(n, "(" + std::to_string(n) + ")");
    auto doc = Open(b.Build(), true);
    // A rebuild would also find the objects at their right offsets, so this check is what shows
    // that the rows themselves were read.
    EXPECT_FALSE(doc->WasRebuilt());
    for (std::uint64_t n = 1; n <= kObjects; ++n)
        ASSERT_EQ(Row(*doc, n).position, static_cast<std::uint64_t>(b.offsets[n])) << n;
    EXPECT_EQ(doc->GetObject(COS::ObjID(kObjects, 0))->Text(), std::to_string(kObjects));
}

TEST_F(DocumentXRef, NewestSectionWinsAndPrevLoopsEnd)
{
    auto b = ThreeObjects();
    std::string out = b.Build();
    // The 0 that opens the subsection is part of the search text. Without it, the search from the
    // end would stop at the tail of "startxref".
    const auto firstXRef = out.rfind("xref\n0");
    // An update that moves object 3, with a Prev chain that loops back to itself.
    const auto newPos = out.size();
    out += "3 0 obj\n(new three)\nendobj\n";
    const auto xref = out.size();
    // The new section lists object 3 alone. Objects 1 and 2 can be reached only through Prev, and
    // the row for object 3 found there must not replace the newer one.
    out += "xref\n3 1\n" + Pad10(newPos) + " 00000 n\r\ntrailer\n<< /Size 4 /Root 1 0 R /Prev " +
           std::to_string(firstXRef) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto doc = Open(out);
    EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "new three");
    EXPECT_EQ(doc->GetObject(COS::ObjID(2, 0))->GetDictionary().Get("Type")->Text(), "Pages");

    // Two sections whose Prev entries name each other: the walk ends.
    auto c = ThreeObjects();
    // Eight characters hold the place of an offset that is not known until the second section has
    // been written.
    c.trailer = "/Root 1 0 R /Prev XXXXXXXX";
    std::string loop = c.Build();
    const auto loopFirst = loop.rfind("xref\n0");
    const auto loopPos = loop.size();
    loop += "3 0 obj\n(new three)\nendobj\n";
    const auto loopXRef = loop.size();
    loop += "xref\n3 1\n" + Pad10(loopPos) + " 00000 n\r\ntrailer\n<< /Size 4 /Root 1 0 R /Prev " +
            std::to_string(loopFirst) + " >>\nstartxref\n" + std::to_string(loopXRef) + "\n%%EOF\n";
    // The replacement must also be eight characters, or the offsets already written would shift.
    // Pad10 gives ten digits and the first two are dropped: 412 becomes 0000000412 and then
    // 00000412. This holds while the offset is below 100000000.
    loop.replace(loop.find("XXXXXXXX"), 8, Pad10(loopXRef).substr(2));
    auto looped = Open(loop);
    // A loop is not damage in itself: the walk must stop and keep what it has read, without
    // falling back to a rebuild.
    EXPECT_FALSE(looped->WasRebuilt());
    EXPECT_EQ(looped->GetObject(COS::ObjID(3, 0))->Text(), "new three");
    EXPECT_EQ(looped->GetObject(COS::ObjID(2, 0))->GetDictionary().Get("Type")->Text(), "Pages");
}

TEST_F(DocumentXRef, HybridStreamEntriesAreNotHiddenByFreeTableEntries)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>").Add(3, "(table)");
    std::string out = b.Body();
    // Objects 4 and 5 are known only to the XRefStm stream (as in files
    // written for old and new readers at once); 3 is in both, in use in the table.
    const auto p4 = out.size();
    out += "4 0 obj\n(four)\nendobj\n";
    const auto p3b = out.size();
    out += "3 0 obj\n(stream's three)\nendobj\n";
    // Each row is a type in one byte, an offset in two and a generation in one. With Index [3 2]
    // the first row belongs to object 3 and the second to object 4.
    const std::string rows = Field(1, 1) + Field(p3b, 2) + Field(0, 1) + Field(1, 1) + Field(p4, 2) + Field(0, 1);
    const auto stm = out.size();
    out += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 2 1] /Index [3 2] /Length " + std::to_string(rows.size()) +
           " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    const auto xref = out.size();
    // The table covers objects 0 to 4 and calls object 4 free, which is what a reader that ignores
    // XRefStm would go by.
    out += "xref\n0 5\n0000000000 65535 f\r\n" + Pad10(b.offsets[1]) + " 00000 n\r\n" + Pad10(b.offsets[2]) +
           " 00000 n\r\n" + Pad10(b.offsets[3]) + " 00000 n\r\n0000000000 00000 f\r\n" +
           "trailer\n<< /Size 7 /Root 1 0 R /XRefStm " + std::to_string(stm) + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    auto doc = Open(out);
    // Both sections have object 3 in use, and the table's row wins over the stream's.
    EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "table");
    // For object 4 the table's free row gives way to the stream's row in use.
    EXPECT_EQ(doc->GetObject(COS::ObjID(4, 0))->Text(), "four");
    // No row names object 6, the cross-reference stream itself; its place is known from XRefStm.
    // It counts as part of the file's structure and is not offered as an object.
    EXPECT_TRUE(doc->IsStructural(6));
    EXPECT_FALSE(doc->CheckIfIndirectObjectExists(COS::ObjID(6, 0)));
}

TEST_F(DocumentXRef, FirstSaveOfAHybridFileListsEveryEntry)
{
    // A classic table for old readers, and a cross-reference stream named by
    // XRefStm that adds object 5, stored in the object stream 4.
    PdfBuilder b;
    b.header = "%PDF-1.5\n";
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>").Add(3, "(three)");
    const std::string inner = "(five)";
    // The stream holds "5 0 " followed by the object: number 5 at offset 0 from First. That prefix
    // is 4 bytes, hence First 4 and a Length of 4 + 6 = 10.
    b.Add(4, "<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(4 + inner.size()) + " >>\nstream\n5 0 " +
                 inner + "\nendstream");
    std::string out = b.Body();
    const auto stm = out.size();
    // Type 2 puts object 5 into object stream 4 at index 0. The second row, for object 6, is of
    // type 1 and gives the position of this very stream.
    const std::string rows = Field(2, 1) + Field(4, 2) + Field(0, 1) + Field(1, 1) + Field(stm, 2) + Field(0, 1);
    out += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 2 1] /Index [5 2] /Length " + std::to_string(rows.size()) +
           " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    const auto xref = out.size();
    out += "xref\n0 5\n0000000000 65535 f\r\n";
    for (int n = 1; n <= 4; ++n) out += Pad10(b.offsets[n]) + " 00000 n\r\n";
    out += "trailer\n<< /Size 7 /Root 1 0 R /XRefStm " + std::to_string(stm) + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";

    // The document works on the fixture's last entry, and the saved bytes are read back from
    // there. Nothing else may be added to files before that, so the result is copied out ahead of
    // the next Open.
    files.push_back(out);
    auto doc = std::make_shared<COS::Document>(std::make_shared<IO::StringBuffer>(files.back()), false, nullptr, 0,
                                               COS::DocumentOptions{}, nullptr);
    // Reading object 5 first shows that the hybrid section was understood, so a failure further
    // down belongs to the save.
    ASSERT_EQ(doc->GetObject(COS::ObjID(5, 0))->Text(), "five");
    doc->WriteIndirectObject(COS::ObjID(3, 0), *COS::NewString("new three"));
    ASSERT_TRUE(doc->Finalize(nullptr));
    const std::string saved = files.back();
    // The save is appended, so the update begins exactly where the original bytes end.
    const std::string update = saved.substr(out.size());
    // Without Prev no older section is consulted, so an entry left out of this one would be lost.
    EXPECT_EQ(update.find("/Prev"), std::string::npos) << update;
    const std::size_t size = Table(*doc).Count();
    // One range from 0 to the table's count leaves no gap: the untouched objects are listed beside
    // the changed one.
    EXPECT_NE(update.find("/Index [ 0 " + std::to_string(size) + " ]"), std::string::npos) << update;

    auto again = Open(saved, true);
    EXPECT_EQ(again->GetObject(COS::ObjID(3, 0))->Text(), "new three");
    EXPECT_EQ(again->GetObject(COS::ObjID(5, 0))->Text(), "five");
    // The outside check runs only where qpdf is installed; the checks above do not depend on it.
    if (TestCommand::HaveQpdf()) {
        const Tavro::Test::TempDir dir("xref-hybrid");
        const std::string path = (dir / "hybrid-saved.pdf").string();
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before qpdf starts. Binary mode keeps line endings, and with them the offsets,
        // unchanged.
        std::ofstream(path, std::ios::binary) << saved;
        const auto check = TestCommand::Run("qpdf --check '" + path + "'");
        EXPECT_EQ(check.status, 0) << check.text;
        EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
    }
}

TEST_F(DocumentXRef, CrossReferenceStreamRows)
{
    auto b = ThreeObjects();
    // Called for its effect on the offsets; the text is built again by XRefStreamFile.
    b.Body();
    auto rows = [&](bool typeField) {
        std::string r;
        auto row = [&](int type, std::uint64_t f2, std::uint64_t f3) {
            if (typeField) r += Field(type, 1);
            r += Field(f2, 2) + Field(f3, 1);
        };
        // The free row of object 0 has generation 255, the largest value the one byte field can
        // hold.
        row(0, 0, 255);
        for (int n = 1; n <= 3; ++n) row(1, b.offsets[n], 0);
        return r;
    };
    // W [1 2 1] without Index: Size entries from object 0. The stream lists
    // only objects 0 to 3 but announces Size 5: its own entry is missing.
    auto doc = Open(XRefStreamFile(b, 4, rows(true), "1 2 1", ""));
    // Four rows of 4 bytes give 16 where Size 5 calls for 20, yet object 3's row is complete and
    // is used.
    EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "three");
    EXPECT_TRUE(doc->UsesXRefStreams());
    // The same builder with a classic table gives code 4, so the use of a cross-reference stream
    // is what raises it to 5.
    EXPECT_EQ(doc->GetVersionCode(), 5);
    EXPECT_TRUE(doc->IsStructural(4));
    // W [0 2 1]: every row is of type 1.
    auto b2 = ThreeObjects();
    b2.Body();
    std::string r2;
    // With a type width of 0 a row shrinks to 3 bytes: two for the offset and one for the
    // generation.
    for (int n = 1; n <= 3; ++n) r2 += Field(b2.offsets[n], 2) + Field(0, 1);
    auto doc2 = Open(XRefStreamFile(b2, 4, r2, "0 2 1", "1 3"));
    EXPECT_EQ(doc2->GetObject(COS::ObjID(2, 0))->GetDictionary().Get("Type")->Text(), "Pages");
    EXPECT_FALSE(doc2->WasRebuilt());
    // Data shorter than announced: the rows present are kept, the rest dropped.
    auto doc3 = Open(XRefStreamFile(b2, 4, r2, "0 2 1", "1 3 10 1000000"));
    // The Index announces 3 + 1000000 rows, 3000009 bytes at 3 bytes a row, while the data has 9.
    // The three rows present cover objects 1 to 3, and that is enough to go on without a rebuild.
    EXPECT_FALSE(doc3->WasRebuilt());
    EXPECT_EQ(doc3->GetObject(COS::ObjID(3, 0))->Text(), "three");
    EXPECT_EQ(LastCode(OpenError(XRefStreamFile(b2, 4, r2, "0 2 1", "1 3 10 1000000"), true)),
              "Varn::ERR_PDF_STRUCTURE");
}

TEST_F(DocumentXRef, MalformedCrossReferenceStreamsAreRebuiltOrRefused)
{
    struct Case {
        const char* name;
        std::string w, index, rowsType;
        const char* strictCode;
    };
    // The first case has a bad row under a sound dictionary; the others have a W or Index that
    // cannot be used, whatever the rows hold.
    const Case cases[] = {
        {"entry type 3", "1 2 1", "1 3", "\x03", "Varn::ERR_PDF_SYNTAX"},
        {"odd Index", "1 2 1", "0 5 10", "\x01", "Varn::ERR_PDF_SYNTAX"},
        {"W too wide", "1 9 1", "1 3", "\x01", "Varn::ERR_PDF_SYNTAX"},
        {"W of two", "1 2", "1 3", "\x01", "Varn::ERR_PDF_SYNTAX"},
        {"Index beyond numbers", "1 2 1", "9999999999 5", "\x01", "Varn::ERR_PDF_SYNTAX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = ThreeObjects();
        b.Body();
        std::string rows;
        // The rows keep the 1, 2, 1 layout even where W says something else.
        for (int n = 1; n <= 3; ++n) rows += c.rowsType + Field(b.offsets[n], 2) + Field(0, 1);
        const std::string file = XRefStreamFile(b, 4, rows, c.w, c.index);
        auto doc = Open(file);
        EXPECT_TRUE(doc->WasRebuilt());
        // The offsets in the stream are correct, but the section is given up as a whole and the
        // object is found again by the rebuild.
        EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "three");
        EXPECT_EQ(LastCode(OpenError(file, true)), c.strictCode);
    }
}

TEST_F(DocumentXRef, RowsThatCannotNameAnObjectAreDroppedAndTheFileRebuilt)
{
    auto b = ThreeObjects();
    b.Body();
    // Rows for objects 1 to 3 of a stream with W [1 3 5]; object 3's row is the case's.
    auto streamFile = [&](int type, std::uint64_t f2, std::uint64_t f3) {
        // The widths leave room for values out of range: three bytes reach 0xFFFFFF, far past the
        // end of this small file, and five bytes can hold a number beyond 32 bits.
        std::string rows;
        for (int n = 1; n <= 2; ++n) rows += Field(1, 1) + Field(b.offsets[n], 3) + Field(0, 5);
        rows += Field(type, 1) + Field(f2, 3) + Field(f3, 5);
        return XRefStreamFile(b, 4, rows, "1 3 5", "1 3");
    };
    std::string classic = b.Body();
    const auto xref = classic.size();
    classic += "xref\n0 4\n0000000000 65535 f\r\n" + Pad10(b.offsets[1]) + " 00000 n\r\n" + Pad10(b.offsets[2]) +
               " 00000 n\r\n0099999999 00000 n\r\ntrailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
    std::string classicGeneration = classic;
    // Both texts are 18 characters long, so the xref position written after the table stays right.
    // 65536 is one more than 16 bits can hold.
    classicGeneration.replace(classicGeneration.find("0099999999 00000 n"), 18, Pad10(b.offsets[3]) + " 65536 n");
    // The rows are well formed here and it is their values that cannot be used. That gives a
    // structure error in strict mode, where the malformed streams above give a syntax error.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"classic offset beyond the file", classic},
        {"classic generation beyond 16 bits", classicGeneration},
        {"stream generation beyond 16 bits", streamFile(1, static_cast<std::uint64_t>(b.offsets[3]), 65536)},
        {"stream offset beyond the file", streamFile(1, 0xFFFFFF, 0)},
        {"object stream index beyond 32 bits", streamFile(2, 4, std::uint64_t{1} << 33)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open(c.file);
        // The rebuild finds the object where it really is.
        EXPECT_TRUE(doc->WasRebuilt());
        EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "three");
        EXPECT_EQ(LastCode(OpenError(c.file, true)), "Varn::ERR_PDF_STRUCTURE");
    }
}

TEST_F(DocumentXRef, HugeAnnouncedCountsDoNotAllocate)
{
    auto b = ThreeObjects();
    std::string out = b.Body();
    const auto xref = out.size();
    // The header announces 9999999999 rows and four follow before the trailer. Reserving space for
    // the announced count would take about 100 GB even at ten bytes an entry, so the table has to
    // grow with the rows actually read.
    out += "xref\n0 9999999999\n0000000000 65535 f\r\n" + Pad10(b.offsets[1]) + " 00000 n\r\n" + Pad10(b.offsets[2]) +
           " 00000 n\r\n" + Pad10(b.offsets[3]) + " 00000 n\r\ntrailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    auto doc = Open(out);
    EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "three");
    EXPECT_EQ(Table(*doc).Count(), 5u);  // 0 to 3 and the reserved Info number
}

TEST_F(DocumentXRef, StartxrefProblems)
{
    auto b = ThreeObjects();
    std::string good = b.Build();
    // Garbage after the keyword is an error to a strict container and means a
    // rebuild to a tolerant one, as a missing keyword or number does.
    std::string garbage = good.substr(0, good.rfind("startxref")) + "startxref\nnonsense\n%%EOF\n";
    // A keyword followed by something other than a number is a syntax error; a file without the
    // keyword, below, is a structure error.
    EXPECT_EQ(LastCode(OpenError(garbage, true)), "Varn::ERR_PDF_SYNTAX");
    EXPECT_TRUE(Open(garbage)->WasRebuilt());
    // The table and the trailer are still there, but nothing says where they start.
    std::string none = good.substr(0, good.rfind("startxref"));
    auto doc = Open(none);
    EXPECT_TRUE(doc->WasRebuilt());
    EXPECT_EQ(doc->GetObject(COS::ObjID(3, 0))->Text(), "three");
    EXPECT_EQ(LastCode(OpenError(none, true)), "Varn::ERR_PDF_STRUCTURE");
    // The 9 is the length of "startxref", so the file ends right after the keyword.
    std::string lostNumber = good.substr(0, good.rfind("startxref") + 9);
    EXPECT_TRUE(Open(lostNumber)->WasRebuilt());
}

TEST_F(DocumentXRef, TrailerValuesAreChecked)
{
    auto b = ThreeObjects();
    b.trailer = "/Root 1 0 R /ID [<0011223344556677> 7] /Info 5";
    auto doc = Open(b.Build());
    // One bad element spoils the pair: the first identifier is a proper string and is dropped
    // along with the number 7.
    EXPECT_TRUE(doc->GetFileID(0).empty());
    EXPECT_FALSE(doc->HasInfo());
    EXPECT_EQ(LastCode(OpenError(b.Build(), true)), "Varn::ERR_PDF_STRUCTURE");
    // Identifiers of any length are kept as they stand.
    b.trailer = "/Root 1 0 R /ID [<0011223344556677> (x)]";
    // The length is given because the first byte is zero; built from the plain literal, the
    // expected string would be empty.
    EXPECT_EQ(Open(b.Build(), true)->GetFileID(0), std::string("\x00\x11\x22\x33\x44\x55\x66\x77", 8));
    EXPECT_EQ(Open(b.Build(), true)->GetFileID(1), "x");
    // A Root that is no reference breaks the chain; the rebuild finds the catalog.
    b.trailer = "/Root 1";
    // The Root value is a number and not a reference, so the strict reader has no catalog to go
    // to.
    EXPECT_EQ(LastCode(OpenError(b.Build(), true)), "Varn::ERR_PDF_STRUCTURE");
    auto rebuilt = Open(b.Build());
    EXPECT_TRUE(rebuilt->WasRebuilt());
    EXPECT_EQ(rebuilt->GetRootID(), COS::ObjID(1, 0));
}

TEST_F(DocumentXRef, VersionFromHeaderAndCatalog)
{
    struct Case {
        const char* header;
        const char* catalogVersion;  // empty: none
        int expected;
    };
    // The header and the catalog's Version are combined to the higher of the two, within the
    // limits noted beside the rows. Codes end at 7, so the 2.0 and 1.9 files, whose versions lie
    // above 1.7, are reported as 7.
    const Case cases[] = {
        {"%PDF-1.3\n", "/Version /1.7", 3},  // the catalog counts only from 1.4
        {"%PDF-1.4\n", "/Version /1.6", 6},
        {"%PDF-1.6\n", "/Version /1.4", 6},  // never lowered
        {"%PDF-1.4\n", "", 4},
        {"%PDF-1.4\n", "/Version /9.9", 4},  // unknown names are ignored
        {"%PDF-1.4\n", "/Version /2.0", 7},
        {"%PDF-2.0\n", "", 7},
        {"%PDF-1.9\n", "", 7},
        {"junk junk\n%PDF-1.6\n", "", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header) + c.catalogVersion);
        PdfBuilder b;
        b.header = c.header;
        b.Add(1, std::string("<< /Type /Catalog ") + c.catalogVersion + " >>");
        auto doc = Open(b.Build());
        EXPECT_EQ(doc->GetVersionCode(), c.expected);
        // Only the junk case starts with 'j'. Its header begins after the 10 bytes of "junk
        // junk\n", and the document has to notice that shift.
        EXPECT_EQ(doc->HeaderOffsetNonZero(), c.header[0] == 'j');
    }
    PdfBuilder b;
    b.header = "%PDF-1.9\n";
    b.Add(1, "<< /Type /Catalog >>");
    // A strict open refuses the 1.9 that the tolerant one above reports as 7.
    EXPECT_EQ(LastCode(OpenError(b.Build(), true)), "Varn::ERR_WRONG_PARAM");
    // A strict open takes only "1." after the header.
    b.header = "%PDF-2.0\n";
    EXPECT_EQ(LastCode(OpenError(b.Build(), true)), "Varn::ERR_PDF_SYNTAX");
    b.header = "%PDF-x.y\n";
    // This one is opened tolerantly and still fails: a header without a readable version is not
    // repaired.
    EXPECT_EQ(LastCode(OpenError(b.Build())), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(LastCode(OpenError("no header at all")), "Varn::ERR_PDF_STRUCTURE");
}

TEST_F(DocumentXRef, VersionTable)
{
    // The code is the digit after "1.", from 0 to 7. Both directions throw just past the end, at
    // code 8 and at "1.8", instead of clamping.
    EXPECT_EQ(COS::Document::GetVersionStr(0), "1.0");
    EXPECT_EQ(COS::Document::GetVersionStr(7), "1.7");
    EXPECT_EQ(COS::Document::GetVersionInt("1.5"), 5);
    EXPECT_EQ(LastCode(Catch([] { COS::Document::GetVersionStr(8); })), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(LastCode(Catch([] { COS::Document::GetVersionInt("1.8"); })), "Varn::ERR_WRONG_PARAM");
}

TEST_F(DocumentXRef, CatalogMustBeReadableUnlessMissing)
{
    // A catalog that is not in the file reads as the default catalog.
    PdfBuilder missing;
    missing.Add(2, "(two)");
    missing.trailer = "/Root 1 0 R";
    auto doc = Open(missing.Build());
    // The trailer names object 1, which the file lacks, and the open still succeeds. The default
    // catalog appears when the object is read, with a null Pages entry.
    auto catalog = doc->GetObject(doc->GetRootID());
    EXPECT_EQ(catalog->GetDictionary().Get("Type")->Text(), "Catalog");
    EXPECT_TRUE(catalog->GetDictionary().Get("Pages")->IsNull());
    // One that exists but cannot be read is an error, not an empty document.
    PdfBuilder unreadable;
    // G is not a hex digit, so the catalog is present but its dictionary cannot be parsed.
    unreadable.Add(1, "<< /Type /Catalog /X <4G> >>");
    const auto e = OpenError(unreadable.Build());
    // An empty result would mean that the file opened. The comparison below would not show by
    // itself that an error was raised.
    ASSERT_FALSE(e.empty());
    EXPECT_NE(LastCode(e), "Varn::ERR_OBJECT_NOT_FOUND");
}

TEST_F(DocumentXRef, OpeningNeedsAStream)
{
    EXPECT_EQ(LastCode(Catch([] { COS::Document d(nullptr, false, nullptr, 0, {}, nullptr); })),
              "Varn::ERR_WRONG_PARAM");
    // A file of no bytes is refused with the same code as a missing stream, while one with bytes
    // but no header gives a structure error.
    EXPECT_EQ(LastCode(OpenError("")), "Varn::ERR_WRONG_PARAM");
}

TEST_F(DocumentXRef, FailedOpeningsGiveTheirDocumentNumberBack)
{
    // Runs kMaxDocuments + 6 times. If a failed open kept its number, the supply would run out
    // before the end and the error would no longer be the one about the header.
    for (std::uint32_t i = 0; i <= COS::kMaxDocuments + 5; ++i)
        ASSERT_EQ(LastCode(OpenError("no header at all")), "Varn::ERR_PDF_STRUCTURE");
    auto b = ThreeObjects();
    // A good file must still get a number after all those failures.
    EXPECT_NO_THROW(Open(b.Build()));
}

}  // namespace
