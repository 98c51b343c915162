/*
 * Checks the bytes that Writer puts on a stream for each kind of object, along with its positions,
 * its tracker reports and its errors. Small builders make the objects, WriteOne sends one through
 * a fresh writer, and a table compares the output or the error code. Other tests keep a writer and
 * its string buffer to look at moves, partial output and the number of writes. Several feed the
 * output to a Reader and compare the result with the source, adding a word after the last value
 * first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/Object.h"
#include "varn/cos/Reader.h"
#include "varn/cos/TextString.h"
#include "varn/cos/Writer.h"
#include "varn/io/Buffers.h"

#include "tests/varn/adp/StoreFixtures.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace Corvane::Varn::COS;

namespace {

// The outcome of one write. Output and error code share a field so that a table row needs a single
// expected string; function and data1 are filled only on failure.
struct Written {
    std::string bytes;  // or the error code
    std::string function;
    std::wstring data1;
};

// Each call gets its own empty buffer, so positions start at 0 and the final one must equal the
// number of bytes. That check is skipped after an error, when the partial output is dropped in
// favour of the code.
Written WriteOne(const Object& o, std::int32_t version = 7, Writer::Tracker* tracker = nullptr)
{
    std::string out;
    Writer w(version, std::make_shared<IO::StringBuffer>(out));
    try {
        w.Write(o, tracker);
    } catch (const Bast::Errors& e) {
        // The function name may be null, and a std::string must not be built from a null pointer.
        return {e.back().code, e.back().function ? e.back().function : "", e.back().Data1};
    }
    EXPECT_EQ(w.GetStreamPos(), static_cast<std::int64_t>(out.size()));
    return {out, "", L""};
}

// Sets the text directly instead of going through a numeric constructor, so malformed numbers such
// as "1,5" can reach the writer.
Object Num(const char* text)
{
    Object o;
    o.SetKind(Object::Kind::Number);
    o.Text() = text;
    return o;
}

// No kind is set: a default Object already counts as a keyword, which is why the table's "empty
// keyword" row is a bare Object().
Object Keyword(const char* text)
{
    Object o;
    o.Text() = text;
    return o;
}

// The object becomes a stream before its dictionary is filled. Entries come as a vector, not a
// map, because the expected output depends on their order.
ObjectPtr Stream(std::string data, std::vector<std::pair<std::string, ObjectPtr>> entries)
{
    ObjectPtr s = NewObject();
    s->MakeStream(std::move(data));
    for (auto& [k, v] : entries) s->GetDictionary().Set(k, v);
    return s;
}

ObjectPtr Arr(std::vector<ObjectPtr> items)
{
    ObjectPtr a = NewArray();
    for (auto& i : items) a->GetArray().PushBack(i);
    return a;
}

ObjectPtr Dict(std::vector<std::pair<std::string, ObjectPtr>> entries)
{
    ObjectPtr d = NewDictionary();
    for (auto& [k, v] : entries) d->GetDictionary().Set(k, v);
    return d;
}

// Holds a function rather than a finished object, so each object is built while its row runs.
struct WriteCase {
    const char* name;
    std::function<Object()> make;
    std::int32_t version;
    std::string expected;  // output bytes or an error code
};

// In a literal string a bare CR LF reads back as a single LF, so the writer has to escape both
// bytes to keep them.
const std::string kCRLFString = std::string("a\r\nb", 4);

// Each value ends with a blank, which belongs to the expected bytes. The number in each row is the
// version given to the writer: in version 1 a name has no # escapes, so "A B" is refused and "A#B"
// stays as it is, while version 2 writes /A#23B. References stop at 2147483647, one below the
// refused 2147483648. Hex strings use upper-case digits, name escapes lower-case ones. Add new
// rows before the last one, since TableOfCases finds the bad kind by its place at the end.
const WriteCase kWriteCases[] = {
    {"reference", [] { return Object(ObjID(12, 0)); }, 7, "12 0 R "},
    {"largest reference", [] { return Object(ObjID(2'147'483'647, 65535)); }, 7, "2147483647 65535 R "},
    {"reference beyond 31 bits", [] { return Object(ObjID(2'147'483'648ull, 0)); }, 7, "Varn::ERR_OUT_OF_RANGE"},
    {"true", [] { return Object(true); }, 7, "true "},
    {"null", [] { return Object(nullptr); }, 7, "null "},
    {"keyword", [] { return Keyword("obj"); }, 7, "obj "},
    {"empty keyword", [] { return Object(); }, 7, " "},
    {"empty array", [] { return *NewArray(); }, 7, "[ ] "},
    {"empty dictionary", [] { return *NewDictionary(); }, 7, "<< >> "},
    {"number text kept", [] { return Num("+.50"); }, 7, "+.50 "},
    {"number from double", [] { return Object(2.0); }, 7, "2 "},
    {"number from integer", [] { return Object(-1234567); }, 7, "-1234567 "},
    {"infinity text refused", [] { return Num("inf"); }, 7, "Varn::ERR_PDF_SYNTAX"},
    {"nan text refused", [] { return Num("nan"); }, 7, "Varn::ERR_PDF_SYNTAX"},
    {"exponent refused", [] { return Num("1e5"); }, 7, "Varn::ERR_PDF_SYNTAX"},
    {"decimal comma refused", [] { return Num("1,5"); }, 7, "Varn::ERR_PDF_SYNTAX"},
    {"empty number refused", [] { return Num(""); }, 7, "Varn::ERR_PDF_SYNTAX"},
    {"string line ends", [] { return Object(kCRLFString, false); }, 7, "(a\\r\\nb) "},
    {"string parenthesis and zero", [] { return Object(std::string("(\0)\\", 4), false); }, 7,
     std::string("(\\(\0\\)\\\\) ", 10)},
    {"string high bytes raw", [] { return Object(std::string("\xff\x80"), false); }, 7, "(\xff\x80) "},
    {"string in hex form", [] { Object o(std::string("\x00(a\xff", 4), false); o.SetHexForm(true); return o; }, 7,
     "<002861FF> "},
    {"name escape", [] { return Object(std::string("A B"), true); }, 7, "/A#20B "},
    {"name escape old version", [] { return Object(std::string("A B"), true); }, 1, "Varn::ERR_PDF_SYNTAX"},
    {"name number sign", [] { return Object(std::string("A#B"), true); }, 2, "/A#23B "},
    {"name number sign old version", [] { return Object(std::string("A#B"), true); }, 1, "/A#B "},
    {"name delimiters lower-case hex", [] { return Object(std::string("/(%"), true); }, 7, "/#2f#28#25 "},
    {"name control bytes escaped", [] { return Object(std::string("a\x0b\x01\x7f\xd0\x96~"), true); }, 7,
     "/a#0b#01#7f\xd0\x96~ "},
    {"name with zero byte", [] { Object o; o.SetKind(Object::Kind::Name); o.Text() = std::string("a\0", 2); return o; },
     7, "Varn::ERR_PDF_SYNTAX"},
    {"dictionary", [] { return *Dict({{"Type", NewName("Page")}, {"Count", NewObject(3)}}); }, 7,
     "<< /Type /Page /Count 3 >> "},
    {"array", [] { return *Arr({NewObject(1), NewObject(ObjID(4, 0)), NewString("a(b)")}); }, 7,
     "[ 1 4 0 R (a\\(b\\)) ] "},
    {"null value left out", [] { return *Dict({{"A", NewNull()}, {"B", NewObject(1)}}); }, 7, "<< /B 1 >> "},
    {"stream", [] { return *Stream("abc", {{"Filter", NewName("FlateDecode")}}); }, 7,
     "<< /Length 3 /Filter /FlateDecode >> stream\nabc\nendstream "},
    {"stream Length replaced", [] { return *Stream("12345", {{"A", NewObject(1)}, {"Length", NewObject(99)}}); }, 7,
     "<< /Length 5 /A 1 >> stream\n12345\nendstream "},
    {"kind out of range", [] { Object o; o.SetKind(static_cast<Object::Kind>(12)); return o; }, 7,
     "Varn::ERR_INCONSISTENCY"},
};

struct Report {
    std::string what;
    std::int64_t start;
    std::int64_t length;
};

// Copies what the writer reports at the time of the call, so the checks don't depend on the
// objects living on.
class Recorder : public Writer::Tracker {
public:
    void Track(const Object& object, std::int64_t start, std::int64_t length) override
    {
        // The inner parentheses make a std::string first, so the outer + works even on a plain C
        // string. An array has no text and gives "Array:", while a stream's text is its data.
        reports.push_back({GetKindName(object.GetKind()) + (":" + object.Text()), start, length});
    }
    std::vector<Report> reports;
};

}  // namespace

TEST(Writer, TableOfCases)
{
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteOne(c.make(), c.version).bytes, c.expected);
    }
    // The last row again, this time for the error's details: data1 carries the rejected kind, 12,
    // as text.
    const Written bad = WriteOne(kWriteCases[std::size(kWriteCases) - 1].make());
    EXPECT_EQ(bad.function, "Corvane::Varn::COS::Writer::WriteRecursively");
    EXPECT_EQ(bad.data1, L"12");
}

TEST(Writer, TrackerReportsInnerValuesFirst)
{
    std::string out(100, '.');
    Writer w(7, std::make_shared<IO::StringBuffer>(out));
    EXPECT_EQ(w.GetStreamPos(), 100);  // a new writer appends
    Recorder rec;
    w.Write(*Arr({NewObject(1), NewObject(2)}), &rec);
    EXPECT_EQ(out.substr(100), "[ 1 2 ] ");
    ASSERT_EQ(rec.reports.size(), 3u);
    // From 100 on, "[ " takes two bytes, so the 1 stands at 102 and the 2 at 104. The closing
    // bracket is at 106, which gives the array a length of 7; the blank after a value is outside
    // its span.
    EXPECT_EQ(rec.reports[0].what, "Number:1");
    EXPECT_EQ(rec.reports[0].start, 102);
    EXPECT_EQ(rec.reports[0].length, 1);
    EXPECT_EQ(rec.reports[1].start, 104);
    EXPECT_EQ(rec.reports[2].what, "Array:");
    EXPECT_EQ(rec.reports[2].start, 100);
    EXPECT_EQ(rec.reports[2].length, 7);

    // Keys and a stream's Length are not reported; the stream's span ends with "endstream".
    rec.reports.clear();
    // Moving back overwrites the start of the same buffer, so the checks below cut out the part
    // just written. "<< /Length 2 /K " is 16 bytes long, hence the start of the string value.
    w.SetStreamPos(0);
    w.Write(*Stream("xy", {{"K", NewString("v")}}), &rec);
    ASSERT_EQ(rec.reports.size(), 2u);
    EXPECT_EQ(rec.reports[0].what, "String:v");
    EXPECT_EQ(rec.reports[0].start, 16);
    EXPECT_EQ(rec.reports[1].what, "Stream:xy");
    EXPECT_EQ(rec.reports[1].start, 0);
    EXPECT_EQ(out.substr(0, rec.reports[1].length + 1), "<< /Length 2 /K (v) >> stream\nxy\nendstream ");
    // The span is 42 bytes and the blank after it brings the position to 43.
    EXPECT_EQ(w.GetStreamPos(), rec.reports[1].length + 1);
}

TEST(Writer, PositioningAndRefusals)
{
    std::string out(1000, ' ');
    Writer w(7, std::make_shared<IO::StringBuffer>(out));
    EXPECT_EQ(w.GetStreamPos(), 1000);
    try {
        w.SetStreamPos(-1);
        // Reached only if the call doesn't throw, which would otherwise pass unnoticed.
        ADD_FAILURE();
    } catch (const Bast::Errors& e) {
        EXPECT_EQ(e.back().code, "Varn::ERR_OUT_OF_RANGE");
        EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Writer::SetStreamPos");
    }
    w.SetStreamPos(1002);  // beyond the end: the gap reads as zero bytes
    w.Write(Object(true));
    // Two zero bytes fill 1000 and 1001, then come the five bytes of "true ".
    EXPECT_EQ(out.substr(1000), std::string("\0\0true ", 7));

    try {
        Writer none(7, nullptr);
        ADD_FAILURE();
    } catch (const Bast::Errors& e) {
        EXPECT_EQ(e.back().code, "Varn::ERR_WRONG_PARAM");
        EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::Writer::Writer");
    }

    // A failure keeps what was written before it.
    std::string partial;
    Writer p(1, std::make_shared<IO::StringBuffer>(partial));
    // Version 1 can't escape the blank in the name, so the write fails at the second element. The
    // opening bracket and the 1 must already be in the buffer, and the position must match those 4
    // bytes.
    EXPECT_THROW(p.Write(*Arr({NewObject(1), NewName("a b")})), Bast::Errors);
    EXPECT_EQ(partial, "[ 1 ");
    EXPECT_EQ(p.GetStreamPos(), 4);
}

namespace {

// A locale in which 1234567 prints as 1.234.567 and 0.25 as 0,25. The grouping string holds the
// byte value 3, not the digit, and means groups of three.
struct GroupingPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(Writer, NumbersIgnoreTheLocale)
{
    // The new locale owns the facet and deletes it, so there is no delete here. Streams created
    // from now on pick up the global locale, which is how it could leak into written numbers.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    // Long enough that a grouped Length would show separators.
    const std::string data(1'234'567, 'x');
    const Written array = WriteOne(*Arr({NewObject(ObjID(1'234'567, 0)), NewObject(0.25), NewObject(-98765)}));
    const Written stream = WriteOne(*Stream(data, {}));
    // Restored before the checks, so that their messages and later tests don't run under the odd
    // locale.
    std::locale::global(previous);
    EXPECT_EQ(array.bytes, "[ 1234567 0 R 0.25 -98765 ] ");
    EXPECT_EQ(stream.bytes.substr(0, 29), "<< /Length 1234567 >> stream\n");
}

TEST(Writer, DeepNestingNeedsNoDeepStack)
{
    constexpr int kDepth = 100'000;
    ObjectPtr top = NewArray();
    Object* cur = top.get();
    // Built with a loop, as the test is about depth. The raw pointer stays valid after next goes
    // out of scope because the parent array holds the new one.
    for (int i = 0; i < kDepth; ++i) {
        ObjectPtr next = NewArray();
        cur->GetArray().PushBack(next);
        cur = next.get();
    }
    const Written w = WriteOne(*top);
    // Each of the 100001 arrays adds "[ " and "] ", four bytes, so 400004 in all.
    ASSERT_EQ(w.bytes.size(), static_cast<std::size_t>(kDepth + 1) * 4);
    EXPECT_EQ(w.bytes.substr(0, 6), "[ [ [ ");
    EXPECT_EQ(w.bytes.substr(w.bytes.size() - 6), "] ] ] ");
}

TEST(Writer, OutputReadsBackEqual)
{
    // Picked for what needs care on the way out: a name with a blank, # and parentheses, and a
    // string with line ends, a backslash, a zero and a high byte. The null sits in an array
    // because a dictionary entry with a null value is left out, and the comparison would then
    // fail.
    ObjectPtr o = Dict({{"Name", NewName("A B#(x)")},
                        {"Str", NewString(std::string("\r\n\\()\0\xfe", 7))},
                        {"Arr", Arr({NewObject(-0.5), NewNull(), NewObject(ObjID(7, 3)), NewObject(false)})},
                        {"Sub", Dict({{"K", NewKeyword("op")}})}});
    std::string out;
    Writer w(7, std::make_shared<IO::StringBuffer>(out));
    w.Write(*o);
    out += "endobj";  // as in a file: something follows the last value
    Reader r(nullptr, 7, true, std::make_shared<IO::ConstStringBuffer>(out));
    const ObjectPtr back = r.Read();
    EXPECT_TRUE(*back == *o) << out;
}

// Text strings in UTF-16BE hold bytes that are syntax in a literal string:
// the second byte of U+0428 is "(", of U+0429 ")", of U+045C "\", of U+040D CR
// and of U+040A LF. Written literally and read back, every byte survives, and
// names in UTF-8 of other scripts are written as they are.
TEST(Writer, TextInOtherScriptsReadsBackByteForByte)
{
    const std::vector<std::wstring> texts = {
        L"\u0428\u0429 \u045C\u040D\u040A \u041F\u0440\u0438\u0432\u0435\u0442",  // Cyrillic
        L"\u0393\u03B5\u03B9\u03AC \u03C3\u03BF\u03C5",                            // Greek
        L"\u0645\u0631\u062D\u0628\u0627",                                          // Arabic
        L"\u05E9\u05DC\u05D5\u05DD",                                                // Hebrew
        L"\u4F60\u597D \u6587\u5B57 \U00020BB7",                                    // CJK, one beyond 16 bits
        L"\u0928\u092E\u0938\u094D\u0924\u0947",                                    // Devanagari
    };
    for (const std::wstring& text : texts) {
        const std::string bytes = TextStringEncode(text);
        std::wstring word = text;
        // A blank in a name is written as #20, so without this step the search for the unescaped
        // name at the end of the loop would fail.
        std::erase(word, L' ');
        const std::string name = Bast::U16ToU8Sys(word);
        const ObjectPtr o = Dict({{"T", NewString(bytes)}, {name, NewName(name)}});
        std::string out = WriteOne(*o).bytes;
        out += "endobj";
        Reader r(nullptr, 7, true, std::make_shared<IO::ConstStringBuffer>(out));
        const ObjectPtr back = r.Read();
        ASSERT_TRUE(back->IsDictionary()) << out;
        // The raw bytes are compared before decoding, so a lost or changed byte shows up by itself
        // and not as a decoding error.
        EXPECT_EQ(back->GetDictionary().Get("T")->Text(), bytes);
        std::wstring decoded;
        EXPECT_TRUE(TextStringDecode(decoded, back->GetDictionary().Get("T")->Text(), true));
        EXPECT_EQ(decoded, text);
        const ObjectPtr value = back->GetDictionary().Get(name);
        ASSERT_TRUE(value) << out;
        EXPECT_TRUE(value->IsName(name));
        // Bytes of 128 and above are regular name bytes: no escape.
        EXPECT_NE(out.find("/" + name + " /" + name + " "), std::string::npos) << out;
    }
}

TEST(Writer, HexStringsStayHex)
{
    // Blanks between the digits are skipped, either case is read, and a missing last digit counts
    // as 0: the final 6 becomes 60, the backquote in "Hell`" below. The empty <> checks that the
    // form survives without any content.
    const std::string in = "[ <48 65 6c6C 6> (lit) <> ]endobj";
    Reader r(nullptr, 7, true, std::make_shared<IO::ConstStringBuffer>(in));
    const ObjectPtr read = r.Read();
    std::string out;
    Writer w(7, std::make_shared<IO::StringBuffer>(out));
    w.Write(*read);
    EXPECT_EQ(out, "[ <48656C6C60> (lit) <> ] ");
    // The form is no part of the value: a copy keeps it, equality ignores it.
    Object copy(*read->GetArray().Get(0));
    EXPECT_TRUE(copy.IsHexForm());
    EXPECT_TRUE(copy == Object(std::string("Hell`"), false));
}

namespace {

// A string stream that counts the writes it is handed.
class CountingStream final : public Tavro::Test::ForwardingStream {
public:
    using ForwardingStream::ForwardingStream;
    using ForwardingStream::PutChars;
    // Counts the call, then passes it on unchanged, so the bytes still land in the string. The
    // using line above keeps the base's other overloads visible, which this override would hide.
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) override
    {
        ++writes;
        ForwardingStream::PutChars(position, buffer, count);
    }
    int writes = 0;
};

}  // namespace

TEST(Writer, AnObjectReachesTheStreamInOneWriteAndLargeDataAsItIs)
{
    // A dictionary of many small tokens: one write, the same bytes as token
    // by token, the position just past them.
    auto dict = NewDictionary();
    for (int i = 0; i < 200; ++i) dict->GetDictionary().Set("K" + std::to_string(i), NewObject(i));
    std::string bytes;
    auto counting = std::make_shared<CountingStream>(bytes);
    Writer w(7, counting);
    w.Write(*dict);
    // The tokens of 200 entries have to be gathered first and handed over together; one write per
    // token would give hundreds.
    EXPECT_EQ(counting->writes, 1);
    EXPECT_EQ(bytes, WriteOne(*dict).bytes);
    EXPECT_EQ(w.GetStreamPos(), static_cast<std::int64_t>(bytes.size()));

    // A stream's large data goes through by itself after what came before it,
    // and the writer goes on at the right place after a move.
    auto big = NewObject();
    big->MakeStream(std::string(300 * 1024, 'x'));
    big->GetDictionary().Set("Length", NewObject(300 * 1024));
    // The count starts over so that the dictionary's write isn't included.
    counting->writes = 0;
    // Position 10 lies inside the old output. The new one is over 300 KB and covers the rest of
    // it, so everything from 10 on is the new object and the buffer's end is the writer's
    // position.
    w.SetStreamPos(10);
    w.Write(*big);
    EXPECT_EQ(counting->writes, 3);  // the dictionary, the data, the tail
    EXPECT_EQ(bytes.substr(10), WriteOne(*big).bytes);
    EXPECT_EQ(w.GetStreamPos(), static_cast<std::int64_t>(bytes.size()));
}
