/*
 * Runs the COS reader over small byte texts and checks what comes back: the object, the stream
 * position, or the error's code, function and offset. Most tests wrap the bytes in an Input, read
 * one object, and flatten the result with Dump, so objects and errors alike are compared as
 * strings. The table kCases goes through ReadOne; tests that need a limit, a flag or a position
 * set first drive Input's reader themselves. Stream lengths given by reference are served by
 * ObjectSource doubles, which start a fresh Reader for each call and so call back into themselves.
 * The last two tests compare two ways of reading references with each other instead of with fixed
 * results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Object.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/Reader.h"
#include "varn/io/Buffers.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace Corvane::Varn::COS;

namespace {

// The backslash is escaped too, so a dump is unambiguous: the four characters \x0a in the data
// show as \x5cx0a, while a real line feed shows as \x0a.
std::string Escaped(const std::string& bytes)
{
    std::string out;
    for (const char ch : bytes) {
        // Where char is signed, bytes from 0x80 up are negative; unconverted they would print with
        // sign-extended digits such as ffffff90 instead of 90.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(ch);
        } else {
            // Four characters and the terminator are written, since an unsigned char gives exactly
            // two hex digits.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

// A compact picture of an object for comparing against a table.
std::string Dump(const ObjectPtr& o)
{
    // A missing object is kept apart from a null object, which dumps as "null".
    if (!o) return "(none)";
    switch (o->GetKind()) {
    case Object::Kind::Keyword: return "kw:" + o->Text();
    case Object::Kind::Reference:
        // The reference is printed as it stands and never followed, so dumping needs no document
        // and cannot loop.
        return "ref:" + std::to_string(o->GetID().number) + "," + std::to_string(o->GetID().generation);
    case Object::Kind::Boolean: return "bool:" + o->Text();
    // Prints the number's text and not a parsed value, so the table can expect "+3", "-.5" or
    // "1.2.3" exactly as the input spells them.
    case Object::Kind::Number: return "num:" + o->Text();
    case Object::Kind::String: return "str:" + Escaped(o->Text());
    case Object::Kind::Name: return "name:" + Escaped(o->Text());
    case Object::Kind::Null: return "null";
    case Object::Kind::Array: {
        std::string s = "[";
        // A size above 1 means that something already follows the "[", so the blank goes between
        // elements only: [1 2] becomes "[num:1 num:2]".
        for (const ObjectPtr& e : o->GetArray()) s += (s.size() > 1 ? " " : "") + Dump(e);
        return s + "]";
    }
    case Object::Kind::Dictionary:
    // A stream shares the dictionary's branch, as it has a dictionary as well; its data are added
    // after a colon, so an empty stream still ends in ":".
    case Object::Kind::Stream: {
        std::string s = "<<";
        for (const auto& e : o->GetDictionary()) s += (s.size() > 2 ? " " : "") + e.key + "=" + Dump(e.value);
        s += ">>";
        if (o->IsStream()) s = "stream" + s + ":" + Escaped(o->Text());
        return s;
    }
    }
    // Reached only by a kind that the switch does not list. With no default label, a compiler can
    // warn when a new kind is added to the enumeration.
    return "?";
}

// Owns the bytes and the reader over them.
struct Input {
    // The buffer is built from the member data, not from the parameter bytes, which has been moved
    // from by then.
    explicit Input(std::string bytes, bool strict = false, std::int32_t version = 7, ObjectSource* doc = nullptr)
        : data(std::move(bytes)), reader(doc, version, strict, std::make_shared<IO::ConstStringBuffer>(data))
    {
    }
    // Must stay declared before reader: members are initialised in declaration order, and the
    // reader's initialiser uses these bytes.
    std::string data;
    Reader reader;
};

// One shape for both results, so a test compares the same fields whether the read returned or
// raised. A successful read leaves function and data1 empty.
struct Outcome {
    std::string dump;   // or the error code
    std::int64_t pos;
    std::string function;
    std::wstring data1;
};

// Reads one object from the start of the text and turns a raised error into an Outcome. The two
// flags stand in the opposite order to Reader::Read, which takes skipData before refs.
Outcome ReadOne(const std::string& text, bool strict, bool refs = false, std::int32_t version = 7,
                bool skipData = false, ObjectSource* doc = nullptr)
{
    // Declared outside the try block so that the handler can still ask the reader where it
    // stopped.
    Input in(text, strict, version, doc);
    try {
        const ObjectPtr o = in.reader.Read(skipData, refs);
        return {Dump(o), in.reader.GetStreamPos(), "", L""};
    } catch (const Bast::Errors& e) {
        // Only the last entry of the error list is reported. Its function may be a null pointer,
        // which a std::string must not be built from, hence the check.
        return {e.back().code, in.reader.GetStreamPos(), e.back().function ? e.back().function : "", e.back().Data1};
    }
}

// The rows below fill this by position, so a new field has to go at the end or be added to every
// row.
struct Case {
    const char* name;
    std::string input;
    bool strict;
    // Allows a reference as the object read itself. Inside arrays and dictionaries references are
    // recognised without it, as the row "ref in array" shows.
    bool refs;
    std::int32_t version;
    std::string expected;  // a dump or an error code
    // An offset from the start of the input. For "12 0 R " it is 6, just behind the R; with
    // references not allowed only 12 is taken and it is 2.
    std::int64_t pos;      // -1: not checked
};

const std::string kCRLF = "\r\n";

// clang-format off
const Case kCases[] = {
    // References: the look-ahead needs white space before the R and a byte after it.
    {"ref", "12 0 R ", false, true, 7, "ref:12,0", 6},
    {"ref not allowed", "12 0 R ", false, false, 7, "num:12", 2},
    {"ref at end of input", "12 0 R", false, true, 7, "num:12", 2},
    {"ref without space before R", "12 0R ", false, true, 7, "num:12", 2},
    {"ref before delimiter", "12 0 R/X", false, true, 7, "ref:12,0", 6},
    {"ref across line ends", "7\r\n1\nR>", false, true, 7, "ref:7,1", 6},
    {"ref generation kept in 16 bits", "1 65537 R ", false, true, 7, "ref:1,1", 9},
    {"ref in array", "[1 2 R]", false, false, 7, "[ref:1,2]", 7},
    {"no ref in array", "[1 R]", false, false, 7, "[num:1 kw:R]", 5},
    {"two numbers", "[1 2]", false, false, 7, "[num:1 num:2]", 5},
    {"ref as dict value", "<</P 3 0 R>>", false, false, 7, "<<P=ref:3,0>>", 12},
    // Numbers beyond what a reference can hold leave the tokens as they stand.
    {"ref number too large", "[99999999999999999999 0 R]", false, false, 7, "[num:99999999999999999999 num:0 kw:R]", 26},
    {"ref generation too large", "[1 99999999999 R]", false, false, 7, "[num:1 num:99999999999 kw:R]", 17},
    {"too large ref as dict value", "<</A 99999999999999999999 0 R/B 1>>", false, false, 7,
     "<<A=num:99999999999999999999 B=num:1>>", 35},
    {"largest ref number", "9223372036854775807 0 R ", false, true, 7, "ref:9223372036854775807,0", 23},

    // Names and their # escapes, which exist from version code 2 on.
    {"name escape", "/A#20B ", false, false, 2, "name:A B", 6},
    {"name escape old version", "/A#20B ", false, false, 1, "name:A#20B", 6},
    {"name bad escape strict", "/A#zz ", true, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"name bad escape tolerant", "/A#zz ", false, false, 7, "name:A#zz", 5},
    {"name #00 tolerant", "/A#00 ", false, false, 7, "name:A#00", 5},
    {"name #00 strict", "/A#00 ", true, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"name escape at end strict", "/A#20", true, false, 7, "name:A ", 5},
    {"name escape at end tolerant", "/A#20", false, false, 7, "name:A ", 5},
    {"name escape before a line end at end", "/A#20\n", true, false, 7, "name:A ", 5},
    {"cut escape at end strict", "/A#2", true, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"cut escape at end tolerant", "/A#2", false, false, 7, "name:A#2", 4},
    {"lone # at end tolerant", "/A#", false, false, 7, "name:A#", 3},
    {"empty name", "/ 1", false, false, 7, "name:", 1},
    {"name ends at delimiter", "/Type/Page", false, false, 7, "name:Type", 5},

    // Literal strings.
    {"octal escape", "(a\\053b)", false, false, 7, "str:a+b", 8},
    {"unknown escape", "(a\\qb)", false, false, 7, "str:aqb", 6},
    {"balanced parentheses", "(a(b)c)", false, false, 7, "str:a(b)c", 7},
    {"escaped parentheses", "(a\\)b\\(c)", false, false, 7, "str:a)b(c", -1},
    {"line continuation CR LF", "(a\\\r\nb)", false, false, 7, "str:ab", 7},
    {"line continuation LF", "(a\\\nb)", false, false, 7, "str:ab", 6},
    {"raw CR LF", "(a\r\nb)", false, false, 7, "str:a\\x0ab", 6},
    {"raw CR", "(a\rb)", false, false, 7, "str:a\\x0ab", 5},
    {"octal wraps", "(\\777)", false, false, 7, "str:\\xff", 6},
    {"octal takes three digits", "(\\0053)", false, false, 7, "str:\\x053", 7},
    {"short octal", "(\\5x)", false, false, 7, "str:\\x05x", 5},
    {"named escapes", "(\\n\\r\\t\\b\\f\\\\)", false, false, 7, "str:\\x0a\\x0d\\x09\\x08\\x0c\\x5c", -1},
    {"unterminated string", "(abc", false, false, 7, "Varn::ERR_WRONG_PARAM", -1},

    // Hexadecimal strings.
    {"hex", "<48 65 6C6C 6F>", false, false, 7, "str:Hello", 15},
    {"hex odd digits", "<901FA>", false, false, 7, "str:\\x90\\x1f\\xa0", 7},
    {"hex empty", "<>", false, false, 7, "str:", 2},
    {"hex bad digit", "<4G>", false, false, 7, "Bast::wrongFormat", -1},
    {"hex sign is no digit", "<+1>", false, false, 7, "Bast::wrongFormat", -1},
    {"lone < at end", "<", false, false, 7, "Varn::ERR_WRONG_PARAM", -1},

    // Tokens.
    {"true", "true ", false, false, 7, "bool:true", 4},
    {"false", "false", false, false, 7, "bool:false", 5},
    {"null", "null", false, false, 7, "null", 4},
    {"negative real", "-.5", false, false, 7, "num:-.5", 3},
    {"plus", "+3 ", false, false, 7, "num:+3", 2},
    {"malformed number stays a number", "1.2.3 ", false, false, 7, "num:1.2.3", 5},
    {"keyword", "obj", false, false, 7, "kw:obj", 3},
    {"exponent is a keyword", "1e5", false, false, 7, "kw:1e5", 3},
    {"stray parenthesis", ")5", false, false, 7, "num:5", 2},
    {"comment", "% note\n7", false, false, 7, "num:7", 8},
    {"comment to end", "% note", false, false, 7, "Varn::ERR_OBJECT_NOT_FOUND", 6},
    {"end markers", "]", false, false, 7, "kw:]", 1},
    {"single >", ">x", false, false, 7, "Varn::ERR_PDF_SYNTAX", -1},

    // Dictionaries and arrays.
    {"null value dropped", "<</A null/B 1>>", false, false, 7, "<<B=num:1>>", -1},
    {"duplicate key replaces", "<</A 1/A 2>>", false, false, 7, "<<A=num:2>>", -1},
    {"stray def skipped", "<</A 1 def/B 2>>", false, false, 7, "<<A=num:1 B=num:2>>", -1},
    {"non-name key dropped with next token", "<</A 1 2 3/B 4>>", false, false, 7, "<<A=num:1 B=num:4>>", -1},
    // A damaged key: a single ">" in key position is dropped with the token after it.
    {"single > as a key tolerant", "<</A 1 >x/B 2>>", false, false, 7, "<<A=num:1 B=num:2>>", -1},
    {"single > after def tolerant", "<</A 1 def >x/B 2>>", false, false, 7, "<<A=num:1 B=num:2>>", -1},
    {"single > dropped with a key", "<</A 1 2 > /B 3>>", false, false, 7, "<<A=num:1 B=num:3>>", -1},
    {"single > at the end tolerant", "<</A 1 > >>", false, false, 7, "<<A=num:1>>", -1},
    {"single > as a key strict", "<</A 1 >x/B 2>>", true, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"single > as a value stays an error", "<</A >x>>", false, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"array keeps nulls", "[null 1]", false, false, 7, "[null num:1]", -1},
    {"unterminated array", "[1 2", false, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"unterminated dict", "<</A 1", false, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"stream in array", "[<</Length 1>> stream\nx\nendstream]", false, false, 7, "Varn::ERR_WRONG_PARAM", -1},

    // Tolerant repairs of unclosed containers keep the rest of the file.
    {"dict ended by endobj", "<</A 1/B [2]\nendobj", false, false, 7, "<<A=num:1 B=[num:2]>>", 13},
    {"dict ended by endobj strict", "<</A 1\nendobj", true, false, 7, "Varn::ERR_PDF_SYNTAX", 7},
    {"value ended by endobj", "<</A 1/B endobj", false, false, 7, "<<A=num:1>>", 9},
    {"array ended by endobj", "[1 2\nendobj", false, false, 7, "[num:1 num:2]", 5},
    {"missing value before >>", "<</A 1/B>> x", false, false, 7, "<<A=num:1>>", 10},
    {"missing value strict", "<</A 1/B>>", true, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"dropped token is >>", "<</R 1 2>> x", false, false, 7, "<<R=num:1>>", 10},
    // An unclosed trailer ends before the keywords that follow it.
    {"dict ended by startxref", "<</Root 1 0 R\nstartxref\n99", false, false, 7, "<<Root=ref:1,0>>", 14},
    {"dict ended by startxref strict", "<</Root 1 0 R\nstartxref\n99", true, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"value ended by xref", "<</A xref\n0 1", false, false, 7, "<<>>", 5},
    {"key ended by trailer", "<</A 1 2 trailer", false, false, 7, "<<A=num:1>>", 9},
    {"array ended by trailer", "[1 2\ntrailer", false, false, 7, "[num:1 num:2]", 5},

    // Streams.
    {"stream", "<</Length 5>> stream\r\nhello\nendstream x", false, false, 7, "stream<<Length=num:5>>:hello", 37},
    {"stream LF only", "<</Length 5>>stream\nhello\r\nendstream", false, false, 7, "stream<<Length=num:5>>:hello", 36},
    {"short Length tolerant", "<</Length 3>> stream\r\nhello\nendstream", false, false, 7, "stream<<Length=num:3>>:hello", 37},
    {"short Length strict", "<</Length 3>> stream\r\nhello\nendstream", true, false, 7, "Varn::ERR_PDF_OBJECT_DAMAGED", -1},
    {"Length past end tolerant", "<</Length 99>> stream\nhello\nendstream", false, false, 7, "stream<<Length=num:99>>:hello", 37},
    {"Length past end strict", "<</Length 99>> stream\nhello\nendstream", true, false, 7, "Varn::ERR_PDF_OBJECT_DAMAGED", -1},
    {"Length 0 searches", "<</Length 0>> stream\nhello\nendstream", false, false, 7, "stream<<Length=num:0>>:hello", 36},
    {"Length negative tolerant", "<</Length -2>> stream\nhello\nendstream", false, false, 7, "stream<<Length=num:-2>>:hello", 37},
    {"Length negative strict", "<</Length -2>> stream\nhello\nendstream", true, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"Length beyond 31 bits strict", "<</Length 4294967301>> stream\nhello\nendstream", true, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"Length not a number strict", "<</Length /X>> stream\nhello\nendstream", true, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"no Length tolerant", "<<>> stream\nhello\nendstream", false, false, 7, "stream<<>>:hello", 27},
    {"no Length strict", "<<>> stream\nhello\nendstream", true, false, 7, "Varn::ERR_PDF_STRUCTURE", -1},
    {"indirect Length without document strict", "<</Length 9 0 R>> stream\nhello\nendstream", true, false, 7, "Varn::ERR_INCONSISTENCY", -1},
    {"indirect Length without document tolerant", "<</Length 9 0 R>> stream\nhello\nendstream", false, false, 7, "stream<<Length=ref:9,0>>:hello", 40},
    {"SP LF after stream tolerant", "<</Length 5>> stream \nhello\nendstream", false, false, 7, "stream<<Length=num:5>>:hello", 37},
    {"SP LF after stream strict", "<</Length 5>> stream \nhello\nendstream", true, false, 7, "Varn::ERR_PDF_SYNTAX", -1},
    {"SP CR LF after stream tolerant", "<</Length 5>> stream \r\nhello\nendstream", false, false, 7, "stream<<Length=num:5>>:hello", 38},
    {"CR after stream tolerant", "<</Length 5>> stream\rhello\nendstream", false, false, 7, "stream<<Length=num:5>>:hello", 36},
    // No "endstream" at all: the data are cut short; the Length is kept where the input holds it.
    {"no endstream", "<</Length 5>> stream\nhello\nendobj", false, false, 7, "stream<<Length=num:5>>:hello", 26},
    {"no endstream strict", "<</Length 5>> stream\nhello\nendobj", true, false, 7, "Varn::ERR_PDF_OBJECT_DAMAGED", -1},
    {"cut before Length ends", "<</Length 50>> stream\nhello", false, false, 7, "stream<<Length=num:50>>:hello", 27},
    {"cut without Length", "<<>> stream\r\nhel\r\nlo", false, false, 7, "stream<<>>:hel\\x0d\\x0alo", 20},
    {"cut with Length 0 strict", "<</Length 0>> stream\nhello", true, false, 7, "Varn::ERR_PDF_STRUCTURE", -1},
    {"empty data found by search", "<</Length 0>> stream\r\n\r\nendstream", false, false, 7, "stream<<Length=num:0>>:", 33},
    {"truncated endstream after Length", "<</Length 5>> stream\nhello\r\nendstrea", false, false, 7, "stream<<Length=num:5>>:hello", 26},
    {"stream keyword needs white space", "<</Length 5>> streamx", false, false, 7, "<<Length=num:5>>", 13},
};
// clang-format on

}  // namespace

// Rows run without a document and with data read. A row with an indirect Length therefore shows
// what happens when the length cannot be resolved.
TEST(Reader, TableOfCases)
{
    for (const Case& c : kCases) {
        // Puts the row's name into each failure message; as the checks below do not abort, one run
        // reports all failing rows.
        SCOPED_TRACE(c.name);
        const Outcome o = ReadOne(c.input, c.strict, c.refs, c.version);
        EXPECT_EQ(o.dump, c.expected);
        // The position is checked after errors too: "dict ended by endobj strict" expects 7, the
        // offset behind the value 1.
        if (c.pos >= 0) {
            EXPECT_EQ(o.pos, c.pos);
        }
    }
}

TEST(Reader, ErrorsNameTheStepAndTheOffset)
{
    // The dictionary takes 13 bytes, " stream" ends at 20 and CR LF at 22, where the data start. A
    // Length of 3 then ends at 25, inside "hello", where no endstream follows.
    Outcome o = ReadOne("<</Length 3>> stream\r\nhello\nendstream", true);
    EXPECT_EQ(o.function, "Corvane::Varn::COS::Reader::StreamContext");
    EXPECT_EQ(o.data1, L"25");  // where Length said the data ends

    // Two blanks, the slash and the A occupy offsets 0 to 3, so 4 is the offset of the "#" that
    // starts the bad escape, not of the name.
    o = ReadOne("  /A#zz ", true);
    EXPECT_EQ(o.function, "Corvane::Varn::COS::Reader::NameContext");
    EXPECT_EQ(o.data1, L"4");

    // The inner array is closed and the outer one is not, so the error carries the end of the
    // input, offset 4.
    o = ReadOne("[[1]", false);
    EXPECT_EQ(o.function, "Corvane::Varn::COS::Reader::ArrayContext");
    EXPECT_EQ(o.data1, L"4");

    // Input without an object is told apart by the method: TryRead returns null and Read raises.
    // Both meet the end here, since TryRead has already passed the comment and stands at 17, the
    // input's length.
    Input in("% only a comment\n");
    EXPECT_EQ(in.reader.TryRead(), nullptr);
    EXPECT_EQ(in.reader.GetStreamPos(), 17);
    try {
        in.reader.Read();
        ADD_FAILURE();
    } catch (const Bast::Errors& e) {
        EXPECT_EQ(e.back().code, "Varn::ERR_OBJECT_NOT_FOUND");
        EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Reader::Read");
    }
}

TEST(Reader, DataCutIsReported)
{
    // The flag depends on finding the whole keyword, not on Length being right: in the last row
    // nine bytes are there, yet "endstrea" does not count as an end.
    const struct {
        std::string input;
        bool cut;
    } cases[] = {
        {"<</Length 5>> stream\nhello\nendstream", false},
        {"<</Length 2>> stream\nhello\nendstream", false},  // a wrong Length, found by the search
        {"<</Length 5>> stream\nhello", true},
        {"<</Length 9>> stream\nhello\nendstrea", true},
    };
    for (const auto& c : cases) {
        Input in(c.input);
        in.reader.Read();
        EXPECT_EQ(in.reader.DataCut(), c.cut) << c.input;
    }
    // The flag belongs to one read.
    Input in("<</Length 5>> stream\nhello");
    // This read sets the flag. The second one starts over on the same stream but skips the data,
    // so a flag left standing would show up as true.
    in.reader.Read();
    in.reader.SetStreamPos(0);
    in.reader.Read(true);
    EXPECT_FALSE(in.reader.DataCut());
}

TEST(Reader, LargeDataReadWholeAcrossBlocks)
{
    // Several megabytes, ended by the keyword or by the file: every byte as
    // the file holds it.
    std::string data(3 * (std::size_t(1) << 20) + 7, '\0');
    // Neighbouring bytes differ by 131 modulo 251, while "e" and "n" differ by 9, so "endstream"
    // cannot occur in the data. The period of 251 fits no power-of-two block, so a lost or
    // repeated block shows. The last byte is 107, neither CR nor LF, so trimming a line end cannot
    // shorten the data.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 131 % 251);
    // Without the keyword the Length reaches exactly to the end of the input: the data are
    // complete, but DataCut still reports true.
    for (const bool ended : {true, false}) {
        Input in("<</Length " + std::to_string(data.size()) + ">> stream\n" + data + (ended ? "\nendstream" : ""));
        const ObjectPtr o = in.reader.Read();
        // Has to abort the test, since the lines below dereference o.
        ASSERT_TRUE(o && o->IsStream());
        EXPECT_EQ(o->Text().size(), data.size()) << ended;
        // Compared as a bool so that a mismatch does not print two strings of about three
        // megabytes each.
        EXPECT_TRUE(o->Text() == data) << ended;
        EXPECT_EQ(in.reader.DataCut(), !ended);
    }
}

// A limit acts as the end of the input for tokens and for TryRead, but a string that runs into it
// raises a different code than one that runs into the real end.
TEST(Reader, LimitEndsTheInput)
{
    struct Case {
        // The first offset that may not be read: 5 still admits all of "(abc)", at offsets 0 to 4.
        // -1 stands for no limit.
        std::int64_t limit;
        const char* expected;
    };
    // "(abc" runs into the limit; "(abc)" ends before it; a token stops at it.
    const Case cases[] = {{3, "Varn::ERR_PDF_SYNTAX"}, {5, "str:abc"}, {-1, "str:abc"}};
    for (const auto& c : cases) {
        Input in("(abc) 12345 (x");
        in.reader.SetLimit(c.limit);
        // expected holds a dump or a code, so a read that returns where an error is due fails as
        // well, the strings being different.
        try {
            EXPECT_EQ(Dump(in.reader.Read()), c.expected) << c.limit;
        } catch (const Bast::Errors& e) {
            EXPECT_EQ(e.back().code, c.expected) << c.limit;
        }
    }
    Input in("(abc) 12345 (x");
    // The digits start at offset 6, so a limit of 9 leaves 6, 7 and 8 and the token is cut to 123
    // without an error.
    in.reader.SetLimit(9);
    in.reader.Read();
    EXPECT_EQ(Dump(in.reader.Read()), "num:123");
    EXPECT_EQ(in.reader.TryRead(), nullptr);
    // Without the limit the unterminated string raises the stream's error, as before.
    in.reader.SetLimit(-1);
    // The result is not checked; the read only has to pass the former limit without raising, as an
    // exception here would fail the test.
    in.reader.Read();
    // Offset 12 is the opening parenthesis of "(x", which has no closing one.
    in.reader.SetStreamPos(12);
    try {
        in.reader.Read();
        ADD_FAILURE();
    } catch (const Bast::Errors& e) {
        EXPECT_EQ(e.back().code, "Varn::ERR_WRONG_PARAM");
    }
}

// Skipping leaves out the contents, not the object: kind and dictionary are still there. For a
// stream the reader also stops early, so a caller cannot go on reading behind endstream from that
// position.
TEST(Reader, SkipDataLeavesStringsEmptyAndStreamDataUnread)
{
    EXPECT_EQ(ReadOne("(abc)", false, false, 7, true).dump, "str:");
    EXPECT_EQ(ReadOne("<414243>", false, false, 7, true).dump, "str:");
    const Outcome o = ReadOne("<</Length 5>> stream\r\nhello\nendstream", false, false, 7, true);
    EXPECT_EQ(o.dump, "stream<<Length=num:5>>:");
    EXPECT_EQ(o.pos, 20);  // on the byte after "stream"
}

TEST(Reader, ReadsObjectsOneAfterAnother)
{
    // Read and TryRead are called with references off, so number pairs outside containers, as in
    // the object header and the xref rows, come out as single numbers, while "2 0 R" within the
    // dictionary is still a reference.
    Input in("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\nxref\n0 1\n0000000000 65535 f\r\ntrailer\n");
    std::string seen;
    while (const ObjectPtr o = in.reader.TryRead()) seen += Dump(o) + " ";
    EXPECT_EQ(seen,
              "num:1 num:0 kw:obj <<Type=name:Catalog Pages=ref:2,0>> kw:endobj kw:xref num:0 num:1 "
              "num:0000000000 num:65535 kw:f kw:trailer ");

    // "1 0 obj" and the line feed take 8 bytes. The dictionary is 33 bytes long, so the position
    // afterwards is 41, directly behind ">>".
    in.reader.SetStreamPos(8);
    EXPECT_EQ(Dump(in.reader.Read()), "<<Type=name:Catalog Pages=ref:2,0>>");
    EXPECT_EQ(in.reader.GetStreamPos(), 41);
}

TEST(Reader, ConstructionAndPositioning)
{
    // A missing buffer is refused by the constructor itself, before any read.
    try {
        Reader r(nullptr, 7, false, nullptr);
        ADD_FAILURE();
    } catch (const Bast::Errors& e) {
        EXPECT_EQ(e.back().code, "Varn::ERR_WRONG_PARAM");
    }
    Input in("12345");
    // With five bytes the valid offsets are 0 to 4. The end itself, 5, is refused too, so code
    // that computes a position has to check for the end first.
    for (const std::int64_t bad : {-1, 5, 6}) {
        try {
            in.reader.SetStreamPos(bad);
            ADD_FAILURE() << bad;
        } catch (const Bast::Errors& e) {
            EXPECT_EQ(e.back().code, "Varn::ERR_OUT_OF_RANGE");
            EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Reader::SetStreamPos");
        }
    }
    in.reader.SetStreamPos(4);
    EXPECT_EQ(Dump(in.reader.Read()), "num:5");
}

TEST(Reader, NestingIsBounded)
{
    // Deep input raises instead of running off the stack (also under the sanitizers).
    for (const std::string& open : {std::string("["), std::string("<</A ")}) {
        std::string deep;
        for (int i = 0; i < 100'000; ++i) deep += open;
        // This input is unterminated as well, which raises the same code, so these two cases show
        // that the read comes back at all. The exact bound is pinned below with closed brackets.
        const Outcome o = ReadOne(deep, false);
        EXPECT_EQ(o.dump, "Varn::ERR_PDF_SYNTAX") << open;
    }

    // Builds balanced brackets, for example "[[[]]]" for 3, so that depth alone can make the read
    // fail.
    auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // The bound is inclusive: kMaxNesting levels are read and one more raises.
    EXPECT_EQ(ReadOne(nested(Reader::kMaxNesting), false).dump.substr(0, 3), "[[[");
    const Outcome over = ReadOne(nested(Reader::kMaxNesting + 1), false);
    EXPECT_EQ(over.dump, "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(over.function, "Corvane::Varn::COS::Reader::ArrayContext");

    // The count belongs to one read: siblings do not add up.
    std::string wide = "[";
    for (int i = 0; i < 1000; ++i) wide += "[1]";
    // Only the start of the dump is compared; an error would put its code there instead.
    EXPECT_EQ(ReadOne(wide + "]", false).dump.substr(0, 9), "[[num:1] ");
}

TEST(Reader, HugeDictionaryParses)
{
    // Each key is looked up when set; a linear dictionary made this quadratic.
    std::string text = "<<";
    constexpr int kKeys = 200'000;
    // Keys are added in ascending order, so the entry at index i has the key "K" followed by i.
    // The index checks below rely on this.
    for (int i = 0; i < kKeys; ++i) text += "/K" + std::to_string(i) + " " + std::to_string(i) + " ";
    text += "/K7 -7>>";
    Input in(text);
    const ObjectPtr o = in.reader.Read();
    const Dictionary& d = o->GetDictionary();
    // The count stays at 200,000 although 200,001 pairs are read, as the second K7 adds no entry.
    // It aborts on failure because the lookups below dereference their results.
    ASSERT_EQ(d.Count(), static_cast<std::uint32_t>(kKeys));
    EXPECT_EQ(d.Get("K199999")->Text(), "199999");
    EXPECT_EQ(d.Get("K7")->Text(), "-7");  // the duplicate replaced in place
    // K7 keeps its old index, and the last index still holds K199999: replacing a value neither
    // moves an entry nor appends one.
    EXPECT_EQ(d[7].key, "K7");
    EXPECT_EQ(d[kKeys - 1].key, "K199999");
}

namespace {

// Serves objects "N G obj ... endobj" from a text by searching for their
// header, with a reader of its own each time, as the file container does.
class TextSource : public ObjectSource {
public:
    // Keeps a reference to the text, so the string has to outlive the source; do not pass a
    // temporary.
    TextSource(const std::string& text, bool strict, bool tellId) : text_(text), strict_(strict), tellId_(tellId) {}

    // The new reader gets this source as its document. An indirect Length in the object read
    // therefore leads back into this method, one level deeper, before the outer call returns.
    ObjectPtr GetObject(const ObjID& id) override
    {
        ++calls;
        // The first match is taken, so numbers in a test text must not end in one another: "4 0
        // obj" would also be found within "14 0 obj".
        const std::string header = std::to_string(id.number) + " " + std::to_string(id.generation) + " obj";
        const std::size_t at = text_.find(header);
        if (at == std::string::npos) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "TextSource::GetObject");
        Reader reader(this, 7, strict_, std::make_shared<IO::ConstStringBuffer>(text_));
        // Has to happen before the read, which is where a Length that names the object itself
        // matters. With tellId off the reader has to cope without knowing its own number.
        if (tellId_) reader.SetCurrentObject(id);
        // Continues right behind "obj"; for the header "4 0 obj" at offset 0 that is 7.
        reader.SetStreamPos(static_cast<std::int64_t>(at + header.size()));
        return reader.Read();
    }

    // Counts direct calls from a test as well as those made to resolve a Length.
    int calls = 0;

private:
    const std::string& text_;
    bool strict_;
    bool tellId_;
};

// Makes up a stream for every number, each with its Length in the next one:
// an endless chain of resolutions.
class EndlessSource : public ObjectSource {
public:
    // Object 1 has the Length "2 0 R", object 2 has "3 0 R", and so on. No number ever comes
    // twice, so recognising a repeated object cannot end the chain.
    ObjectPtr GetObject(const ObjID& id) override
    {
        ++calls;
        // Declared before the reader, so it is destroyed after it and the bytes are there for the
        // whole read.
        auto text = std::make_shared<std::string>("<</Length " + std::to_string(id.number + 1) +
                                                  " 0 R>> stream\nabc\nendstream");
        Reader reader(this, 7, false, std::make_shared<IO::ConstStringBuffer>(*text));
        reader.SetCurrentObject(id);
        return reader.Read();
    }
    int calls = 0;
};

}  // namespace

TEST(Reader, IndirectLengthIsResolvedThroughTheDocument)
{
    const std::string file = "4 0 obj <</Length 5 0 R>> stream\nhello\nendstream endobj 5 0 obj 5 endobj";
    // Strict, so a Length that could not be resolved would raise instead of being replaced by a
    // search for endstream.
    TextSource source(file, true, true);
    Input in(file, true, 7, &source);
    in.reader.SetCurrentObject(ObjID(4, 0));
    in.reader.SetStreamPos(7);
    EXPECT_EQ(Dump(in.reader.Read()), "stream<<Length=ref:5,0>>:hello");
    // The stream is read by the reader in Input, so the one call is the lookup of object 5.
    EXPECT_EQ(source.calls, 1);
}

TEST(Reader, LengthLeadingBackToItsStreamIsCaught)
{
    // Directly (4's Length is 4) and through another stream (6 -> 7 -> 6).
    const std::string file =
        "4 0 obj <</Length 4 0 R>> stream\nhello\nendstream endobj "
        "6 0 obj <</Length 7 0 R>> stream\nsix\nendstream endobj "
        "7 0 obj <</Length 6 0 R>> stream\nseven\nendstream endobj";
    // The loop has to be caught in both settings: when the reader can compare the Length with its
    // own object, and when it cannot.
    for (const bool tellId : {true, false}) {
        SCOPED_TRACE(tellId ? "reader knows its object" : "reader does not know its object");
        for (const std::uint64_t n : {4u, 6u}) {
            TextSource tolerant(file, false, tellId);
            const ObjectPtr o = tolerant.GetObject(ObjID(n, 0));
            EXPECT_EQ(o->Text(), n == 4 ? "hello" : "six");  // found by the search
            // The direct call counts as one, so at most three resolutions may follow before the
            // loop is given up.
            EXPECT_LE(tolerant.calls, 4);

            // The same loop, which the tolerant reader repairs by searching for endstream, is an
            // error for the strict one.
            TextSource strict(file, true, tellId);
            try {
                strict.GetObject(ObjID(n, 0));
                ADD_FAILURE();
            } catch (const Bast::Errors& e) {
                EXPECT_EQ(e.back().code, "Varn::ERR_PDF_SYNTAX");
                EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Reader::StreamContext");
            }
        }
    }

    // Each call creates a new reader, so the bound has to hold across nested readers and not
    // within one. The first call comes from the test, hence the + 1; past the bound the data are
    // found by searching.
    EndlessSource endless;
    EXPECT_EQ(endless.GetObject(ObjID(1, 0))->Text(), "abc");
    EXPECT_EQ(endless.calls, Reader::kMaxLengthResolutions + 1);
}

// A plain reference inside an array or a dictionary is taken in one step:
// every input reads to the same objects, position and error with the step as
// with the general token reading alone, tolerant and strict, with and without
// a limit that cuts the input anywhere.
TEST(Reader, PlainReferencesReadAsTheGeneralReading)
{
    // Alternates two spellings of a reference, so the run begins "1 0 R 2 0 R 3 1", CR LF, "R",
    // tab: every third one has generation 1 and a line end before the R.
    std::string many = "[";
    for (int i = 1; i <= 3000; ++i) many += std::to_string(i) + (i % 3 ? " 0 R " : " 1\r\nR\t");
    many += "]";
    // Long runs broken by other values, in nested arrays, and cut off.
    std::string mixed = "[";
    // The array stays open here; the input list below closes it once and ends it by endobj once.
    for (int i = 1; i <= 2500; ++i) {
        mixed += std::to_string(i) + " 0 R ";
        if (i % 700 == 0) mixed += "[" + std::string(40, ' ') + "1 0 R 2 0 R 3 0 R] /N 5 (s) ";
        // A comment between the generation and the R: still a reference, but not a plain one, in
        // the middle of a long run.
        if (i % 1100 == 0) mixed += "1 0\n% c\nR ";
    }
    // Ends the input inside an unclosed array, after a number and a generation whose R never
    // comes.
    const std::string cut = many.substr(0, many.size() - 40) + "12 0";
    // White space of every kind and width, so that references lie across
    // the ends of the blocks a long run is read in, at every byte.
    std::string spaced = "[";
    // The zero byte counts as white space here too, so the text is put together from std::string
    // pieces of given length; a C string would stop at it.
    const char kinds[] = {' ', '\n', '\r', '\t', '\f', '\0'};
    // The first gap runs from 1 to 83 bytes and the second from 1 to 5, each with a kind of its
    // own. For i = 1 this gives "1", two line feeds, "0", two CRs, "R" and a tab.
    for (int i = 1; i <= 1200; ++i)
        spaced += std::to_string(i) + std::string(static_cast<std::size_t>(1 + i % 83), kinds[i % 6]) + "0" +
                  std::string(static_cast<std::size_t>(1 + i % 5), kinds[(i + 1) % 6]) + "R" + kinds[(i + 2) % 6];
    spaced += "]";
    // The same limits as in short arrays (numbers of 18 digits and more,
    // generations of 5 digits and more), deep in long runs.
    std::string limits = "[";
    const char* odd[] = {"1 123456 R", "1 65537 R", "007 00012 R", "123456789012345678 0 R",
                         "1234567890123456789 0 R", "5 99999 R", "6 0 R7 0 R"};
    // Every 20th reference is followed by one of the odd forms, starting with the second at i =
    // 20. The 35 places up to 700 use each of the seven five times.
    for (int i = 1; i <= 700; ++i) limits += std::to_string(i) + " 0 R " + (i % 20 ? "" : std::string(odd[i / 20 % 7]) + " ");
    limits += "]";
    // Beside well-formed runs these are near misses, such as an R without a blank before it, a
    // letter in the generation, signs and decimals, or a comment in between. Taking one of them as
    // a reference, or leaving the position elsewhere, shows up as a difference.
    const std::string inputs[] = {
        "[1 0 R 2 0 R]",
        "[1 0 R]",
        "[1 0 R/A 2 0 R<</B 3 0 R>>4 0 R[5 0 R](x)6 0 R<00>7 0 R]",
        "[1 0 2 0 R 3]",
        "[1 0 R2 0 R]",
        "[1 0R 2 0 R]",
        "[1 0 Rx 2 0 R]",
        "[1 0a R]",
        "[1a 0 R]",
        "[1 0 % note\n R 2 0 R]",
        "[%c\n1 0 R]",
        "[007 00012 R 1 65537 R 1 99999 R 1 123456 R]",
        "[123456789012345678 0 R 1234567890123456789 0 R 99999999999999999999 0 R]",
        "[1 0 R endobj",
        "[1 0 R",
        "[1 0",
        "[1 0 R 2 0 R 3",
        "<</P 3 0 R/Q 4 0 R>>",
        "<</P 3 0 R>>",
        "<</P 3 0 R /Q [4 0 R 5 0 R] /R 6 0 R/S 7 0 R>> stream\nab\nendstream",
        "<</P 3 0>>",
        "<</P 3 0 R",
        "<</P 3 0 R endobj",
        "<</P 3 -0 R /Q +3 0 R /S 3 0.0 R /T 1.0 0 R>>",
        "<</P 3 0 R def /Q 1 0 R>>",
        many,
        mixed + "]",
        mixed + " 5 0 R endobj",
        cut,
        "[" + many + " " + many + "]",
        spaced,
        limits,
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.substr(0, 80));
        // The limit starts at -1, meaning none, then cuts at each offset up to 200 and from there
        // in steps of 997, which keeps the long inputs affordable. Short inputs are thus cut at
        // every byte.
        for (const bool strict : {false, true})
            for (std::int64_t limit = -1; limit <= static_cast<std::int64_t>(input.size());
                 limit = limit < 200 ? limit + 1 : limit + 997) {
                // Indexed by the flag plain: 0 is the general reading, which serves as the
                // reference, and 1 the one-step reading.
                Outcome outcomes[2];
                for (const bool plain : {false, true}) {
                    // ReadOne cannot be used, as the flag and the limit have to be set between
                    // construction and the read. A new reader for each run keeps state from
                    // carrying over.
                    Input in(input, strict);
                    in.reader.SetPlainReferences(plain);
                    if (limit >= 0) in.reader.SetLimit(limit);
                    try {
                        const ObjectPtr o = in.reader.Read(false, true);
                        outcomes[plain] = {Dump(o), in.reader.GetStreamPos(), "", L""};
                    } catch (const Bast::Errors& e) {
                        outcomes[plain] = {e.back().code, in.reader.GetStreamPos(),
                                           e.back().function ? e.back().function : "", e.back().Data1};
                    }
                }
                EXPECT_EQ(outcomes[1].dump, outcomes[0].dump) << strict << " " << limit;
                EXPECT_EQ(outcomes[1].pos, outcomes[0].pos) << strict << " " << limit;
                EXPECT_EQ(outcomes[1].function, outcomes[0].function) << strict << " " << limit;
                // The offset in the error has to agree too, so the one-step reading must not
                // report a different place when it gives up.
                EXPECT_EQ(outcomes[1].data1, outcomes[0].data1) << strict << " " << limit;
            }
    }
}

// Every object of the sample corpus and the test data, read after its
// "N G obj" header as the document reads it: the same objects, position and
// error with plain references taken in one step as with the general reading.
TEST(Reader, PlainReferencesReadAsTheGeneralReadingOverTheSampleFiles)
{
    namespace fs = std::filesystem;
    const std::vector<fs::path> files = Tavro::Test::SamplePdfs();
    // Without samples the test is reported as skipped; otherwise the count at the end would make
    // it fail.
    if (files.empty()) GTEST_SKIP() << "no sample files";
    std::size_t objects = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The readers for this file share one buffer; each is new and is positioned before it
        // reads.
        const auto data = std::make_shared<IO::ConstStringBuffer>(bytes);
        // This also finds " obj" by chance inside stream data or text. That does no harm, since
        // both readings only have to agree, on garbage as well.
        for (std::size_t at = bytes.find(" obj"); at != std::string::npos; at = bytes.find(" obj", at + 4)) {
            Outcome outcomes[2];
            for (const bool plain : {false, true}) {
                // Tolerant and without a document: a Length given by reference cannot be looked
                // up, so the reader searches for endstream instead of raising.
                Reader reader(nullptr, 7, false, data);
                reader.SetPlainReferences(plain);
                if (at + 4 >= bytes.size()) break;
                reader.SetStreamPos(static_cast<std::int64_t>(at + 4));
                try {
                    const ObjectPtr o = reader.Read(false, true);
                    outcomes[plain] = {Dump(o), reader.GetStreamPos(), "", L""};
                } catch (const Bast::Errors& e) {
                    outcomes[plain] = {e.back().code, reader.GetStreamPos(), e.back().function ? e.back().function : "",
                                       e.back().Data1};
                }
            }
            EXPECT_EQ(outcomes[1].dump, outcomes[0].dump) << at;
            EXPECT_EQ(outcomes[1].pos, outcomes[0].pos) << at;
            EXPECT_EQ(outcomes[1].function, outcomes[0].function) << at;
            ++objects;
        }
    }
    RecordProperty("objects", static_cast<int>(objects));
    // Guards against passing without having compared anything: a file that could not be opened
    // yields no bytes and so no objects, without any error of its own.
    EXPECT_GT(objects, 100u);
}
