// Content streams: tokenizing, inline images, writing back, and tolerance of
// damaged input.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Content.h"
#include "varn/cos/ContentReader.h"
#include "varn/cos/ContentWriter.h"
#include "varn/cos/Reader.h"
#include "varn/cos/Writer.h"
#include "varn/io/Buffers.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace Corvane::Varn::COS;
namespace fs = std::filesystem;

namespace {

using Tavro::Test::CodeOf;
using Tavro::Test::ReadFile;

// Keeps copies of every operator it receives; stops after `limit` of them.
class Recorder : public Content::Consumer {
public:
    explicit Recorder(std::size_t limit = SIZE_MAX) : limit_(limit) {}
    bool Consume(const Content::Operator& op) override
    {
        ops.push_back(op);
        return ops.size() < limit_;
    }
    std::vector<Content::Operator> ops;

private:
    std::size_t limit_;
};

struct Parsed {
    std::vector<Content::Operator> ops;
    std::size_t skipped = 0;
};

Parsed Parse(const std::string& bytes, bool strict = false)
{
    auto text = std::make_shared<std::string>(bytes);
    Content::Reader reader(7, strict, std::make_shared<IO::ConstStringBuffer>(*text));
    Recorder rec;
    reader.Enumerate(rec);
    return {std::move(rec.ops), reader.GetSkippedCount()};
}

// "kw(operand count)" per operator, separated by spaces.
std::string Shape(const std::vector<Content::Operator>& ops)
{
    std::string s;
    for (const auto& op : ops) s += (s.empty() ? "" : " ") + op.keyword + "(" + std::to_string(op.operands.size()) + ")";
    return s;
}

std::string Write(const std::vector<Content::Operator>& ops)
{
    std::string out;
    Content::Writer writer(7, std::make_shared<IO::StringBuffer>(out));
    for (const auto& op : ops) EXPECT_TRUE(writer.Consume(op));
    return out;
}

bool Same(const std::vector<Content::Operator>& a, const std::vector<Content::Operator>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].keyword != b[i].keyword || a[i].operands.size() != b[i].operands.size()) return false;
        for (std::size_t k = 0; k < a[i].operands.size(); ++k)
            if (!(*a[i].operands[k] == *b[i].operands[k])) return false;
    }
    return true;
}

// The data operand of the image at index i.
std::string ImageData(const Parsed& p, std::size_t i)
{
    EXPECT_LT(i, p.ops.size());
    if (i >= p.ops.size()) return "<none>";
    EXPECT_TRUE(p.ops[i].IsInlineImage());
    return p.ops[i].operands.size() == 2 ? p.ops[i].operands[1]->Text() : "<bad>";
}

// The operators the syntax reader makes of the bytes: its objects up to each
// keyword. stopAtError: an error ends the list (else it fails the test).
std::vector<Content::Operator> SyntaxOperators(const std::string& text, bool stopAtError)
{
    std::vector<Content::Operator> ops;
    auto input = std::make_shared<IO::ConstStringBuffer>(text);
    COS::Reader syntax(nullptr, 7, false, input);
    syntax.SetStreamPos(0);
    Content::Operator op;
    try {
        for (ObjectPtr token; (token = syntax.TryRead(false, false));) {
            if (!token->IsKeyword()) {
                op.operands.push_back(token);
                continue;
            }
            op.keyword = token->Text();
            ops.push_back(op);
            op = Content::Operator();
        }
    } catch (const Bast::Errors&) {
        if (!stopAtError) throw;
    }
    return ops;
}

// Checks that got begins with the operators of expected, operand by operand:
// the kinds, the hex forms and the values, arrays element by element. Stops
// at the first difference.
void ExpectSameStart(const std::vector<Content::Operator>& got, const std::vector<Content::Operator>& expected)
{
    ASSERT_GE(got.size(), expected.size());
    std::function<void(const Object&, const Object&)> same = [&](const Object& a, const Object& b) {
        ASSERT_EQ(a.GetKind(), b.GetKind());
        ASSERT_EQ(a.IsHexForm(), b.IsHexForm());
        if (a.IsArray()) {
            ASSERT_EQ(a.GetArray().Count(), b.GetArray().Count());
            for (std::size_t i = 0; i < a.GetArray().Count(); ++i) same(*a.GetArray().Get(i), *b.GetArray().Get(i));
        } else {
            ASSERT_TRUE(a == b);
        }
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(got[i].keyword, expected[i].keyword);
        ASSERT_EQ(got[i].operands.size(), expected[i].operands.size());
        for (std::size_t k = 0; k < expected[i].operands.size(); ++k) {
            same(*got[i].operands[k], *expected[i].operands[k]);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace

TEST(ContentReader, OperatorsAndOperands)
{
    struct Case {
        const char* input;
        const char* shape;
    } cases[] = {
        {"", ""},
        {"q 1 0 0 1 0 0 cm Q", "q(0) cm(6) Q(0)"},
        {"/F1 12 Tf 1 2 3", "Tf(2)"},                   // trailing operands are dropped
        {"1 0 R [1 0 R] TJ", "R(2) TJ(1)"},              // no references at the top level
        {"] >> x", "](0) >>(0) x(0)"},                   // stray end markers are operators
        {"%c\n(a)Tj<41>'[(b)-5]TJ", "Tj(1) '(1) TJ(1)"},
        {"true false null /N<</A 1>>d0", "d0(5)"},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.input, true);
        EXPECT_EQ(Shape(p.ops), c.shape) << c.input;
    }
    const Parsed p = Parse("[1 0 R] TJ");
    ASSERT_EQ(p.ops.size(), 1u);
    EXPECT_TRUE(p.ops[0].operands[0]->GetArray().Get(0)->IsReference());
}

TEST(ContentReader, ConsumerStopsAndReaderRestarts)
{
    std::string bytes = "q Q q Q";
    Content::Reader reader(7, false, std::make_shared<IO::ConstStringBuffer>(bytes));
    Recorder first(1);
    reader.Enumerate(first);
    EXPECT_EQ(first.ops.size(), 1u);
    Recorder all;
    reader.Enumerate(all);
    EXPECT_EQ(Shape(all.ops), "q(0) Q(0) q(0) Q(0)");

    EXPECT_EQ(CodeOf([] { Content::Reader r(7, false, nullptr); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([] { Content::Writer w(7, nullptr); }), "Varn::ERR_WRONG_PARAM");
}

TEST(ContentReader, InlineImageData)
{
    struct Case {
        std::string input;
        std::string data;
        const char* shape;  // the whole sequence
    } cases[] = {
        // Known length 4: the line end before EI is not data.
        {"BI /W 2 /H 2 /BPC 8 /CS /G ID abcd\nEI", "abcd", "BI ID EI(2)"},
        // "EI" inside the known length never ends the data, with or without white space.
        {"BI /W 2 /H 2 /BPC 8 /CS /G ID AEI \nEI Q", "AEI ", "BI ID EI(2) Q(0)"},
        {"BI /W 2 /H 2 /BPC 8 /CS /G ID A EI\r\nEI Q", "A EI", "BI ID EI(2) Q(0)"},
        {"BI /W 1 /H 1 /BPC 8 /CS [/I /RGB 0 <000000>] ID \xff EI", "\xff", "BI ID EI(2)"},
        {"BI /IM true /W 9 /H 1 ID EI\nEI", "EI", "BI ID EI(2)"},
        // A length the data cannot have: white space decides.
        {"BI /W 10 /H 1 /BPC 8 /CS /G ID abc\nEI Q", "abc", "BI ID EI(2) Q(0)"},
        // Unknown colour space: the first EI between white space ends it.
        {"BI /W 9 /H 1 /BPC 8 /CS /CalRGB ID a EI b\nEI Q", "a", "BI ID EI(2) b(0) EI(0) Q(0)"},
        // Filters: text data may touch ID and EI; one CR LF before EI is framing.
        {"BI /F /AHx ID 4142>EI Q", "4142>", "BI ID EI(2) Q(0)"},
        {"BI /F [/AHx /Fl] ID\n4142>\r\nEI", "4142>", "BI ID EI(2)"},
        {"BI /F /A85 ID abEI cd~>\nEI", "abEI cd~>", "BI ID EI(2)"},
        {"BI /Filter /DCTDecode ID \x01\x02xEI \x03\r\nEI", "\x01\x02xEI \x03", "BI ID EI(2)"},
        {"BI /F /AHx ID EI", "", "BI ID EI(2)"},
        // A key without a value does not send the data through the tokenizer.
        {"BI /F /AHx /X ID 41>\nEI", "41>", "BI ID EI(2)"},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.input);
        EXPECT_EQ(Shape(p.ops), c.shape) << c.input;
        EXPECT_EQ(ImageData(p, 0), c.data) << c.input;
    }
}

TEST(ContentReader, FixtureWithEIInsideImages)
{
    const std::string bytes = ReadFile(fs::path(TAVRO_TEST_DATA) / "content" / "inline-images-ei.content");
    const Parsed p = Parse(bytes, true);
    ASSERT_EQ(Shape(p.ops), "q(0) cm(6) BI ID EI(2) BI ID EI(2) Q(0) BI ID EI(2) BI ID EI(2)");
    EXPECT_EQ(ImageData(p, 2), std::string("A EI \n\0\xff", 8));
    EXPECT_EQ(ImageData(p, 3), "xEIyEI\nEI");
    EXPECT_EQ(ImageData(p, 5), "45 49>");
    EXPECT_EQ(ImageData(p, 6), "EI");
    EXPECT_EQ(p.ops[2].operands[0]->GetDictionary().Get("CS")->Text(), "G");
    EXPECT_EQ(p.ops[3].operands[0]->GetDictionary().Get("ColorSpace")->Text(), "DeviceRGB");

    // Written and read again, every image keeps its bytes.
    const std::string written = Write(p.ops);
    EXPECT_TRUE(Same(Parse(written, true).ops, p.ops));
    EXPECT_EQ(Write(Parse(written).ops), written);
}

// Each case: what a strict reader raises, and what a tolerant one delivers
// (stepping over the fault) instead.
TEST(ContentReader, DamagedContent)
{
    const std::string deep = "q " + std::string(300, '[') + " Q";
    struct Case {
        std::string input;
        const char* strictCode;
        const char* tolerantShape;
    } cases[] = {
        {"(abc Tj", "Varn::ERR_WRONG_PARAM", "abc(0) Tj(0)"},
        {"1 <zz> 2 Tj", "Bast::wrongFormat", "zz(1) Tj(1)"},
        {"1 > 2 Tj", "Varn::ERR_PDF_SYNTAX", "Tj(2)"},
        {deep, "Varn::ERR_PDF_SYNTAX", "q(0) Q(0)"},
        {"1 2 BI /W 1 /H 1 /BPC 8 /CS /G ID x\nEI Q", "Varn::ERR_PDF_SYNTAX", "BI ID EI(2) Q(0)"},
        {"BI /H 1 /BPC 8 /CS /G ID x\nEI Q", "Varn::ERR_PDF_SYNTAX", "BI ID EI(2) Q(0)"},
        {"BI /W 1 /H 1 /IM 1 ID x\nEI Q", "Varn::ERR_PDF_SYNTAX", "BI ID EI(2) Q(0)"},
        {"BI /W 1 /H 1 /BPC 8 /CS 5 ID x\nEI Q", "Varn::ERR_PDF_SYNTAX", "BI ID EI(2) Q(0)"},
        {"BI /W 1.2.3 /H 1 /BPC 8 /CS /G ID x\nEI Q", "Varn::ERR_WRONG_FORMAT", "BI ID EI(2) Q(0)"},
        {"BI /F 5 ID x\nEI Q", "Varn::ERR_PDF_SYNTAX", "BI ID EI(2) Q(0)"},
        {"q BI /F /Fl ID xxEIx", "Varn::ERR_PDF_STREAM_CORRUPTED", "q(0)"},
        {"q BI /W 1 /H 1", "Varn::ERR_OBJECT_NOT_FOUND", "q(0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodeOf([&] { Parse(c.input, true); }), c.strictCode) << c.input;
        Parsed p;
        EXPECT_EQ(CodeOf([&] { p = Parse(c.input); }), "none") << c.input;
        EXPECT_EQ(Shape(p.ops), c.tolerantShape) << c.input;
        EXPECT_GT(p.skipped, 0u) << c.input;
    }
}

// Random and mutated bytes never make a tolerant reader fail, and what it
// delivers, written and read back, settles: a damaged image whose data is
// shorter than its dictionary says may take its CR LF framing as data once
// (nothing tells the two apart), after that the operators stay the same.
TEST(ContentReader, HostileBytes)
{
    std::vector<std::string> inputs;
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
    const char alphabet[] = "()<>[]{}/%\\ \n\r0123456789.-+BIDEIRTjqQ#~";
    for (int n = 0; n < 40; ++n) {
        std::string s;
        for (int i = 0; i < 600; ++i)
            s += (n % 2) ? static_cast<char>(next()) : alphabet[next() % (sizeof alphabet - 1)];
        inputs.push_back(s);
    }
    const std::string base = ReadFile(fs::path(TAVRO_TEST_DATA) / "content" / "inline-images-ei.content");
    for (std::size_t i = 0; i < base.size(); i += 3) {
        std::string s = base;
        s[i] = static_cast<char>(next());
        inputs.push_back(s);
        inputs.push_back(base.substr(0, i));
    }
    inputs.push_back(std::string(20000, '(') + " Q");  // unterminated, nested strings
    for (const auto& s : inputs) {
        Parsed p;
        ASSERT_EQ(CodeOf([&] { p = Parse(s); }), "none");
        std::string written;
        if (CodeOf([&] { written = Write(p.ops); }) != "none") continue;  // e.g. a name the writer cannot spell
        const Parsed once = Parse(written);
        const std::string rewritten = Write(once.ops);
        EXPECT_TRUE(Same(Parse(rewritten).ops, once.ops)) << rewritten;
        EXPECT_EQ(once.ops.size(), p.ops.size()) << written;
    }
}

// The tokenizer reads plain tokens itself, through a window of the stream:
// over 5,000 tokens of every kind, crossing the window's edges at every
// offset of a token, its records are what the syntax reader's tokens give.
TEST(ContentTokens, MatchTheSyntaxReader)
{
    const char* pieces[] = {"12", "-3.5", ".5", "+4", "1.2.3", "--", "-", "007", "re", "Tj", "T*", "'", "\"",
                            "true", "false", "null", "truex", "/F1", "/A#20B", "(a b)", "(x\\)y)", "<41 42>",
                            "[1 (s) /N]", "<< /K 1 >>", "% note\n", "{", "}", "\0", "\f", "\r\n", "\t"};
    std::string text;
    std::uint32_t state = 12345;
    for (int i = 0; i < 9000; ++i) {
        state = state * 1103515245u + 12345u;  // fixed sequence, the same on every run
        text += pieces[(state >> 16) % std::size(pieces)];
        text += (state >> 8) % 3 == 0 ? "\n" : " ";
        if (i % 7 == 0) text += "cm ";
    }
    ASSERT_GT(text.size(), 40'000u);

    // What the syntax reader makes of the same bytes, grouped the same way.
    const std::vector<Content::Operator> expected = SyntaxOperators(text, false);
    const Parsed got = Parse(text);
    EXPECT_EQ(got.skipped, 0u);
    ASSERT_EQ(got.ops.size(), expected.size());
    EXPECT_TRUE(Same(got.ops, expected));
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t k = 0; k < expected[i].operands.size(); ++k)
            ASSERT_EQ(got.ops[i].operands[k]->GetKind(), expected[i].operands[k]->GetKind()) << i;
}

// Streams whose last token ends at the stream's end, words the syntax reader
// makes booleans or null of, and the same within the stream: the records
// are the syntax reader's, strict and tolerant.
TEST(ContentTokens, LastTokensAndWordsMatchTheSyntaxReader)
{
    const char* texts[] = {"1 2 Td", "1 2 Td 3", "-4.5", "q", "true", "null Tj", "false", "1 true null false Tw",
                           "0 0 m 12.5 -7 l S", "Tf 9.9626", "truex nullx falsey T*", "/F1 10 Tf 1 0 0 1 72 720 Tm"};
    for (const char* text : texts)
        for (const bool strict : {false, true}) {
            SCOPED_TRACE(text);
            const std::vector<Content::Operator> expected = SyntaxOperators(text, false);
            const Parsed got = Parse(text, strict);
            EXPECT_EQ(got.skipped, 0u);
            ExpectSameStart(got.ops, expected);
            EXPECT_EQ(got.ops.size(), expected.size());
        }
}

// Arrays as text-showing operators hold them, and the forms next to them
// that the reader's own array reading must leave to the syntax reader
// (escapes, nesting, references, spaced or odd hex strings, unclosed
// arrays): the objects, their kinds and hex forms, of both readers agree.
TEST(ContentTokens, ArraysMatchTheSyntaxReader)
{
    const char* pieces[] = {"(W)", "(ord)", "()", "(a b\nc)", "(a\\nb)", "(x\\)y)", "(p(q)r)", "(cr\r)",
                            "(cr\r\nlf)", "(line\\\nbreak)", "(\\101)", "(tab\t)", "(\\r\\n)", "(\xe9\x80)", "(\\0534)",
                            "(\\9\\b\\f)", "(a\\\r\nb)", "(\\12x\\777)", "(\\\\\\(\\))", "(n(e(s)t)ed)",
                            "<>", "<0041>", "<00 41>", "<4>", "<4142434>", "<aBcD>", "80", "-333",
                            "1.5", ".5", "+4", "-", "1.2.3", "007", "12 0 R", "3 4", "5 /N", "6\n(s)", "true",
                            "null", "/F1", "/A85", "[1 2]", "[(n)]", "[]", "<< /K 1 >>", "%c\n", "{", ")", "\0", "T*"};
    std::string text;
    std::uint32_t state = 54321;
    for (int i = 0; i < 6000; ++i) {
        state = state * 1103515245u + 12345u;  // fixed sequence, the same on every run
        text += "[";
        const unsigned count = (state >> 20) % 7;
        for (unsigned k = 0; k < count; ++k) {
            state = state * 1103515245u + 12345u;
            const unsigned gap = (state >> 8) % 4;
            if (gap == 1) text += " ";
            else if (gap == 2) text += "\n ";
            else if (gap == 3) text += "\r\n";
            text += pieces[(state >> 16) % std::size(pieces)];
        }
        text += (state >> 12) % 5 == 0 ? " ] " : "]";
        text += (state >> 4) % 2 ? "TJ\n" : " 0 d ";
    }
    text += "[(open) 1";  // an array the stream ends in
    const std::vector<Content::Operator> expected = SyntaxOperators(text, true);
    const Parsed got = Parse(text);
    ASSERT_GT(expected.size(), 5000u);
    ExpectSameStart(got.ops, expected);
}

// Literal strings outside arrays (as Tj, ' and " show them) are read by the
// reader itself: strings of every form the syntax reader knows, long ones
// across the window's edges, and one the stream ends in give the objects
// the syntax reader makes of them.
TEST(ContentTokens, StringsMatchTheSyntaxReader)
{
    const std::string longOne = "(" + std::string(7000, 'x') + "\\)" + std::string(3000, 'y') + ")";
    const std::string pieces[] = {"(W)", "()", "(a b\nc)", "(a\\nb)", "(x\\)y)", "(p(q)r)", "(cr\r)", "(cr\r\nlf)",
                                  "(line\\\nbreak)", "(line\\\r\nbreak)", "(\\101)", "(\\0534)", "(\\9\\b\\f\\t)",
                                  "(\\12x\\777)", "(\\\\\\(\\))", "(n(e(s)t)ed)", std::string("(\xe9\x80\0)", 6),
                                  longOne, "<41>", "12", "/F1", "[(a) 1]", "T*"};
    std::string text;
    std::uint32_t state = 4242;
    for (int i = 0; i < 8000; ++i) {
        state = state * 1103515245u + 12345u;  // fixed sequence, the same on every run
        text += pieces[(state >> 16) % std::size(pieces)];
        const unsigned after = (state >> 8) % 4;
        text += after == 0 ? "Tj\n" : after == 1 ? " Tj " : after == 2 ? "'" : " ";
    }
    for (const char* end : {"", "(open", "(open\\", "(open\r", "(op(en)", "(\\0"}) {
        SCOPED_TRACE(end);
        const std::string all = text + end;
        const std::vector<Content::Operator> expected = SyntaxOperators(all, true);
        const Parsed got = Parse(all);
        ASSERT_GT(expected.size(), 5000u);
        ExpectSameStart(got.ops, expected);
        EXPECT_EQ(got.skipped, std::string(end).empty() ? 0u : 1u);
    }
}

// Names are read by the reader itself too, up to a "#" (left to the syntax
// reader) or the stream's end: names of every form, long ones across the
// window's edges, strict and tolerant, give what the syntax reader makes.
TEST(ContentTokens, NamesMatchTheSyntaxReader)
{
    const std::string longOne = "/" + std::string(9000, 'n');
    const std::string pieces[] = {"/F1", "/", "/A#20B", "/A#2", "/A#zz", "/A#00", "/a.b-c_d*", "/N(s)", "/N[1]",
                                  "/N/M", "/N%c\n", "/N<41>", "/N{", "/\xff\x80~", "/TT0 12 Tf", longOne, "(s)", "T*"};
    std::string text;
    std::uint32_t state = 99;
    for (int i = 0; i < 8000; ++i) {
        state = state * 1103515245u + 12345u;  // fixed sequence, the same on every run
        text += pieces[(state >> 16) % std::size(pieces)];
        text += (state >> 8) % 3 == 0 ? "\n" : (state >> 8) % 3 == 1 ? " gs " : " ";
    }
    for (const bool strict : {false, true})
        for (const char* end : {"", " /Last", "/Last", "/La#"}) {
            SCOPED_TRACE(std::string(end) + (strict ? " strict" : ""));
            const std::string all = text + end;
            const std::vector<Content::Operator> expected = SyntaxOperators(all, true);
            ASSERT_GT(expected.size(), 3000u);
            Parsed got;
            try {
                got = Parse(all, strict);
            } catch (const Bast::Errors&) {
                ASSERT_TRUE(strict);
                continue;  // a "#" without digits
            }
            ExpectSameStart(got.ops, expected);
        }
}

// The reader reuses the arrays and scalars a consumer gives back unshared.
// A consumer that keeps a share of an operand, of one array element, or of
// nothing, in turn: everything kept still reads as it did when it came,
// and every operator equals what the syntax reader makes of the same bytes
// (arrays growing and shrinking, arrays the fast path gives up on midway).
TEST(ContentTokens, OperandsKeptByTheConsumerStayAsRead)
{
    const char* pieces[] = {"(W)", "(a longer string than a short one)", "()", "<41>", "<aBcD>", "80", "-3.5",
                            "(\\101)", "/N", "12 0 R", "[1 2]"};
    std::string text;
    std::uint32_t state = 777;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;  // fixed sequence, the same on every run
        text += "[";
        const unsigned count = (state >> 20) % 12;
        for (unsigned k = 0; k < count; ++k) {
            state = state * 1103515245u + 12345u;
            const unsigned piece = (state >> 16) % std::size(pieces);
            // Rare pieces that stop the fast path (names, references,
            // nesting) now and then, after the elements before them.
            if (piece >= 8 && (state >> 8) % 8 != 0) continue;
            text += pieces[piece];
            text += " ";
        }
        text += "] TJ\n";
        if (i % 5 == 0) text += "1 2 3 4 5 6 cm\n";
    }
    const std::vector<Content::Operator> expected = SyntaxOperators(text, true);
    ASSERT_GT(expected.size(), 2000u);

    struct Keeper : Content::Consumer {
        bool Consume(const Content::Operator& op) override
        {
            copies.push_back(op);
            const std::size_t i = copies.size() - 1;
            if (!op.operands.empty()) {
                const ObjectPtr& first = op.operands.front();
                if (i % 3 == 0) kept.push_back({first, i});
                else if (i % 3 == 1 && first->IsArray() && !first->GetArray().Empty())
                    keptElements.push_back({first->GetArray().Get(0), i});
            }
            return true;
        }
        std::vector<Content::Operator> copies;
        std::vector<std::pair<ObjectPtr, std::size_t>> kept, keptElements;
    } keeper;
    auto bytes = std::make_shared<std::string>(text);
    Content::Reader reader(7, false, std::make_shared<IO::ConstStringBuffer>(*bytes));
    reader.Enumerate(keeper);

    ExpectSameStart(keeper.copies, expected);
    ASSERT_GT(keeper.kept.size(), 500u);
    ASSERT_GT(keeper.keptElements.size(), 300u);
    for (const auto& [object, i] : keeper.kept) EXPECT_TRUE(*object == *keeper.copies[i].operands.front()) << i;
    for (const auto& [object, i] : keeper.keptElements)
        EXPECT_TRUE(*object == *keeper.copies[i].operands.front()->GetArray().Get(0)) << i;
}

TEST(ContentWriter, Output)
{
    auto img = [](std::string data, bool text) {
        auto dict = NewDictionary();
        if (text) dict->GetDictionary().Set("F", NewName("AHx"));
        dict->GetDictionary().Set("W", NewObject(2));
        dict->GetDictionary().Set("H", NewObject(2));
        dict->GetDictionary().Set("BPC", NewObject(8));
        dict->GetDictionary().Set("CS", NewName("G"));
        return Content::Operator(Content::Operator::kInlineImage, {dict, NewString(std::move(data))});
    };
    std::vector<Content::Operator> ops = {
        Content::Operator("q"),
        Content::Operator("cm", {NewObject(1), NewObject(0), NewObject(0), NewObject(1), NewObject(0), NewObject(0)}),
        img("abcd", false),
        img("61>", true),
        Content::Operator("Q"),
    };
    EXPECT_EQ(Write(ops), "q 1 0 0 1 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID abcd\r\nEI "
                          "BI /F /AHx /W 2 /H 2 /BPC 8 /CS /G ID 61>\r\nEI Q ");

    // Output starts at 0 and overwrites; the stream keeps its length.
    std::string out(12, 'X');
    Content::Writer writer(7, std::make_shared<IO::StringBuffer>(out));
    writer.Consume(Content::Operator("q"));
    EXPECT_EQ(out, "q XXXXXXXXXX");
    EXPECT_EQ(writer.GetStreamPos(), 2);

    EXPECT_EQ(CodeOf([&] { writer.Consume(Content::Operator("Tj", {nullptr})); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([&] { writer.Consume(Content::Operator(Content::Operator::kInlineImage, {NewDictionary()})); }),
              "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] {
                  writer.Consume(Content::Operator(Content::Operator::kInlineImage, {NewString("x"), NewString("y")}));
              }),
              "Varn::ERR_WRONG_PARAM");
}

TEST(ContentOperator, CopiesShareNoOperand)
{
    auto arr = NewArray();
    arr->GetArray().PushBack(NewObject(1));
    Content::Operator a("TJ", {arr});
    Content::Operator b(a);
    b.operands[0]->GetArray().PushBack(NewObject(2));
    EXPECT_EQ(a.operands[0]->GetArray().Count(), 1u);
    Content::Operator c;
    c = b;
    EXPECT_NE(c.operands[0].get(), b.operands[0].get());
    EXPECT_TRUE(*c.operands[0] == *b.operands[0]);
}

// The page contents of the sample files (see tests/data/content/make-fixtures.sh):
// tokenized, written and tokenized again, they give the same operators, and
// writing is stable.
TEST(ContentRoundTrip, SampleContentStreams)
{
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(TAVRO_TEST_DATA) / "content")) {
        if (entry.path().extension() != ".content") continue;
        ++files;
        const std::string bytes = ReadFile(entry.path());
        const Parsed first = Parse(bytes, true);
        EXPECT_FALSE(first.ops.empty()) << entry.path();
        const std::string written = Write(first.ops);
        const Parsed second = Parse(written, true);
        EXPECT_TRUE(Same(first.ops, second.ops)) << entry.path();
        EXPECT_EQ(Write(second.ops), written) << entry.path();
    }
    EXPECT_GE(files, 5);
}
