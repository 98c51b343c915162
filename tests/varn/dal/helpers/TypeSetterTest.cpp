// The type setter over fonts with known widths: encoding through the font
// (non-ASCII text by its real codes), line breaking, columns, alignment,
// the operators it writes, refused options, and hostile sizes and texts
// under memory and time limits.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

#include "TestUtil.h"
#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Font.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FontTestUtil.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace {

using Corvane::Varn::DAL::Helpers::BasicFont;
using Corvane::Varn::DAL::Helpers::Fonts;
using Corvane::Varn::DAL::Helpers::TypeSetter;
namespace C = Corvane::Varn::ADP::Content;
using Box = TypeSetter::Box;
using Insets = TypeSetter::Insets;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Widths of the simple test font, codes 32 to 255 (glyph space): 500 but a
// space 250, "W" 1000, "?" 700, "Y" negative, "Z" absurdly wide, the euro
// (WinAnsi 0x80) 600, e acute (0xE9) 400. Codes outside have no width.
std::string TypeSetterWidths()
{
    std::string widths;
    for (int code = 32; code <= 255; ++code) {
        std::string w = "500";
        if (code == ' ') w = "250";
        if (code == 'W') w = "1000";
        if (code == '?') w = "700";
        if (code == 'Y') w = "-500";
        if (code == 'Z') w = "99999999999999999999.0";
        if (code == 0x80) w = "600";
        if (code == 0xE9) w = "400";
        widths += w + " ";
    }
    return widths;
}

class TypeSetterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Tavro::Test::LiberationUrwCollector()) GTEST_SKIP() << "Liberation or URW fonts missing";
        store = std::make_unique<AdpTest::TextStore>(std::map<std::uint64_t, std::string>{
            {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
                "/LastChar 255 /Widths [" + TypeSetterWidths() + "] /FontDescriptor 2 0 R >>"},
            {2, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /MissingWidth 0 >>"},
            // Two-byte codes (Identity-H): U+4E20's code holds the byte of a space.
            {3, "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding /Identity-H /DescendantFonts [4 0 R] >>"},
            {4, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R /DW 500 /W [32 [250] 20000 [1000]] >>"},
            {5, "<< /Type /FontDescriptor /FontName /ArialMT /Flags 32 >>"},
        });
        cache = std::make_unique<Fonts>(Tavro::Test::LiberationUrwCollector());
        simple = Font(1);
        type0 = Font(3);
    }
    void TearDown() override
    {
        simple.reset();
        type0.reset();
        cache.reset();
        store.reset();
    }

    std::shared_ptr<BasicFont> Font(std::uint64_t n)
    {
        return cache->CacheFont(Corvane::Varn::ADP::GetSwapablePtr<Corvane::Varn::ADP::Dictionary_Font>(
            *store->doc, AdpTest::Ref(n)));
    }

    // Font size 10: "a" 5 points, a space 2.5, "W" 10; box 0 0 width 100.
    TypeSetter::Options OptionsFor(const std::wstring& text, double width, double height = 100) const
    {
        TypeSetter::Options o;
        o.SetBox(Box(0, 0, width, height)).SetFont(simple).SetFontName("Helv").SetFontSize(10).SetText(text);
        return o;
    }

    static std::vector<std::string> Lines(const TypeSetter& t)
    {
        std::vector<std::string> lines;
        for (const auto& column : t.Columns())
            for (const auto& line : column.lines) lines.push_back(line.text);
        return lines;
    }

    std::unique_ptr<AdpTest::TextStore> store;
    std::unique_ptr<Fonts> cache;
    std::shared_ptr<BasicFont> simple, type0;
};

using Strings = std::vector<std::string>;

TEST_F(TypeSetterTest, OptionsDefaultsAndSetters)
{
    TypeSetter::Options o;
    EXPECT_EQ(o.box, Box(0, 0, 100, 100));
    EXPECT_EQ(o.insets, Insets());
    EXPECT_EQ(o.columnCount, 1u);
    EXPECT_EQ(o.columnGap, 0);
    EXPECT_FALSE(o.font);
    EXPECT_EQ(o.fontSize, 8.0);
    EXPECT_EQ(o.color, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(o.GetHorizontalAlignment(), 0);
    EXPECT_EQ(o.GetVerticalAlignment(), 0);
    EXPECT_TRUE(o.GetMultiline());

    // The setters chain; an alignment outside 0 to 2 leaves the setting.
    EXPECT_EQ(&o.SetHorizontalAlignment(2).SetVerticalAlignment(1).SetHorizontalAlignment(3), &o);
    o.SetVerticalAlignment(-1);
    EXPECT_EQ(o.GetHorizontalAlignment(), 2);
    EXPECT_EQ(o.GetVerticalAlignment(), 1);
    o.SetMultiline(false);
    EXPECT_FALSE(o.GetMultiline());
    EXPECT_EQ(o.GetHorizontalAlignment(), 2);  // one bit set, fields apart
    // With several columns the flag stays (and must be set).
    o.SetMultiline(true);
    o.columnCount = 2;
    o.SetMultiline(false);
    EXPECT_TRUE(o.GetMultiline());
    o.columnCount = 1;
    o.SetMultiline(false).columnCount = 2;
    o.SetFont(simple);
    std::wstring data1;
    EXPECT_EQ(Tavro::Test::CodeOf([&] { o.CheckArguments(); }, &data1), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data1, L"2");
}

TEST_F(TypeSetterTest, RefusedOptions)
{
    struct Case {
        const char* what;
        std::function<void(TypeSetter::Options&)> change;
        std::optional<std::vector<std::wstring>> data;  // Data1 to Data3; nullopt: not compared
    };
    const std::vector<std::wstring> kNoData{L"", L"", L""};
    const std::vector<Case> cases = {
        {"zero-width box", [](auto& o) { o.SetBox(Box(5, 0, 5, 10)); }, kNoData},
        {"inverted box", [](auto& o) { o.SetBox(Box(0, 10, 100, 0)); }, kNoData},
        {"NaN box", [](auto& o) { o.SetBox(Box(kNaN, 0, 100, 10)); }, kNoData},
        {"infinite box", [](auto& o) { o.SetBox(Box(0, 0, kInf, 10)); }, kNoData},
        {"1e300 box", [](auto& o) { o.SetBox(Box(0, -1e300, 100, 10)); }, kNoData},
        {"negative left inset", [](auto& o) { o.SetInsets({-1, 0, 0, 0}); }, {{L"-1", L"0", L"100"}}},
        {"positive right inset", [](auto& o) { o.SetInsets({0, 0, 2, 0}); }, {{L"0", L"2", L"100"}}},
        {"insets leave no width", [](auto& o) { o.SetInsets({60, 0, -40, 0}); }, {{L"60", L"-40", L"100"}}},
        {"NaN left inset", [](auto& o) { o.SetInsets({kNaN, 0, 0, 0}); }, std::nullopt},
        {"NaN bottom inset", [](auto& o) { o.SetInsets({0, kNaN, 0, 0}); }, std::nullopt},
        {"1e300 top inset", [](auto& o) { o.SetInsets({0, 0, 0, -1e300}); }, {{L"0", L"-1e+300", L""}}},
        {"no column", [](auto& o) { o.columnCount = 0; }, kNoData},
        {"gap fills the column", [](auto& o) { o.columnCount = 2, o.columnGap = 50; }, kNoData},
        {"NaN gap", [](auto& o) { o.columnGap = kNaN; }, kNoData},
        {"-1e300 gap", [](auto& o) { o.columnGap = -1e300; }, kNoData},
        {"no font", [](auto& o) { o.SetFont(nullptr); }, kNoData},
        {"zero font size", [](auto& o) { o.SetFontSize(0); }, {{L"0", L"", L""}}},
        {"negative font size", [](auto& o) { o.SetFontSize(-3); }, {{L"-3", L"", L""}}},
        {"NaN font size", [](auto& o) { o.SetFontSize(kNaN); }, std::nullopt},
        {"1e300 font size", [](auto& o) { o.SetFontSize(1e300); }, {{L"1e+300", L"", L""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeSetter::Options o = OptionsFor(L"text", 100);
        c.change(o);
        Corvane::Bast::Errors raised;
        EXPECT_EQ(Tavro::Test::CodeOf([&] { TypeSetter t(o); }, &raised), "Varn::ERR_WRONG_PARAM");
        ASSERT_FALSE(raised.empty());
        EXPECT_EQ(raised.back().function, std::string("Corvane::Varn::DAL::Helpers::TypeSetter::Options::CheckArguments"));
        if (c.data) {
            EXPECT_EQ((std::vector<std::wstring>{raised.back().Data1, raised.back().Data2, raised.back().Data3}), *c.data);
        }
    }
    // No rule applies to the bottom and top insets, and only the box's size
    // enters the results.
    TypeSetter::Options o = OptionsFor(L"text", 100).SetInsets({3, 500, 0, 300}).SetMultiline(false);
    const auto atOrigin = TypeSetter(o).GetLineBoxes();
    ASSERT_EQ(atOrigin.size(), 1u);
    EXPECT_EQ(TypeSetter(o.SetBox(Box(-1e6, 5e5, -1e6 + 100, 5e5 + 100))).GetLineBoxes(), atOrigin);
}

TEST_F(TypeSetterTest, TextIsEncodedAndMeasuredThroughTheFont)
{
    struct Case {
        const char* what;
        std::wstring text;
        std::string codes;
        double width;  // points at size 10
    };
    const std::vector<Case> cases = {
        {"ASCII", L"a", "a", 5},
        {"euro, e acute", L"\u20AC\u00E9", "\x80\xE9", 6 + 4},  // WinAnsi codes, not "??" or UTF-8 bytes
        {"no code in the font", L"\u4E2D", "?", 7},            // the font's "?"
        {"outside the BMP", L"\U0001F600", "?", 7},
        {"lone surrogate", std::wstring(1, wchar_t(0xD800)), "?", 7},
        {"not a code point", std::wstring(1, wchar_t(0x110000)), "?", 7},
        {"carriage return", L"a\rb", "ab", 10},  // an unencodable control character shows nothing
        {"negative width", L"Y", "Y", 0},
        {"huge width", L"Z", "Z", TypeSetter::maxCodeWidth * 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeSetter t(OptionsFor(c.text, 1e6).SetMultiline(false));
        ASSERT_EQ(t.Columns().size(), 1u);
        ASSERT_EQ(t.Columns()[0].lines.size(), 1u);
        EXPECT_EQ(t.Columns()[0].lines[0].text, c.codes);
        EXPECT_DOUBLE_EQ(t.Columns()[0].lines[0].width, c.width);
    }
    // A tab without a code of its own is set as a space, and breaks lines like one.
    TypeSetter tab(OptionsFor(L"aaa\taaa", 20));
    EXPECT_EQ(Lines(tab), (Strings{"aaa ", "aaa"}));
    EXPECT_DOUBLE_EQ(tab.Columns()[0].lines[0].width, 17.5);

    // Two-byte codes: blanks are found in the text, not among the code bytes,
    // and a word is broken between codes.
    TypeSetter::Options o = OptionsFor(L"\u4E20\u4E20 \u4E20", 25).SetFont(type0);
    TypeSetter wide(o);
    const std::string han("\x4E\x20", 2), space("\x00\x20", 2);
    EXPECT_EQ(Lines(wide), (Strings{han + han + space, han}));  // 10 + 10 + 2.5, then 10 passes 25
    EXPECT_DOUBLE_EQ(wide.Columns()[0].lines[0].width, 22.5);
    TypeSetter split(o.SetText(L"\u4E20\u4E20\u4E20 x").SetBox(Box(0, 0, 25, 100)));
    EXPECT_EQ(Lines(split), (Strings{han + han, han + space + std::string("\x00x", 2)}));
    // A carriage return the font does encode is an ordinary character of a word.
    TypeSetter cr(o.SetText(L"x\rx").SetMultiline(false));
    EXPECT_EQ(Lines(cr), (Strings{std::string("\x00x\x00\r\x00x", 6)}));
    EXPECT_DOUBLE_EQ(cr.Columns()[0].lines[0].width, 15);
}

TEST_F(TypeSetterTest, WrappingLines)
{
    struct Case {
        std::wstring text;
        double width;
        Strings lines;
    };
    const std::vector<Case> cases = {
        {L"", 50, {""}},
        {L"aa aa", 25, {"aa aa"}},
        {L"aaa aaa", 30, {"aaa ", "aaa"}},             // the space that fitted stays
        {L"aaa   aaa", 30, {"aaa   ", "aaa"}},
        {L"aaaaa aa", 26, {"aaaaa", "aa"}},            // a blank that fills the line goes
        {L"   aa", 30, {"aa"}},                         // no blanks at a line's start
        {L"a\n\na", 30, {"a", "", "a"}},
        {L"a\n", 30, {"a", ""}},
        {L"a\n  b", 30, {"a", "b"}},
        {L"aaaaaaa", 20, {"aaaa", "aaa"}},             // 20 fits exactly
        {L"aaaaaaa a", 20, {"aaaa", "aaa ", "a"}},     // the next word follows the rest
        {L"aaaaaaa aa", 26, {"aaaaa", "aa aa"}},
        {L"W", 8, {"W"}},                               // wider than the column: alone on its line
        {L"aWa", 8, {"a", "W", "a"}},
        {L"\u20AC\u20AC\u20AC\u20AC", 20, {"\x80\x80\x80", "\x80"}},  // 6 points each
        {L"\u00E9\u00E9\u00E9\u00E9\u00E9", 20, {"\xE9\xE9\xE9\xE9\xE9"}},  // 4 each: 20 fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Corvane::Bast::U16ToU8(c.text));
        EXPECT_EQ(Lines(TypeSetter(OptionsFor(c.text, c.width))), c.lines);
    }
}

TEST_F(TypeSetterTest, FixedLinesAndOverflow)
{
    // Single line: every line feed starts a line, beyond the box too; an
    // empty text has none, a final line feed adds none.
    for (const auto& [text, lines] : std::vector<std::pair<std::wstring, Strings>>{
             {L"", {}}, {L"a", {"a"}}, {L"a\n", {"a"}}, {L"\n", {""}}, {L"  a  a \nb\n\nc", {"  a  a ", "b", "", "c"}}}) {
        SCOPED_TRACE(Corvane::Bast::U16ToU8(text));
        EXPECT_EQ(Lines(TypeSetter(OptionsFor(text, 4, 5).SetMultiline(false))), lines);
    }
    // Wrapping in a box for two lines (pitch 12, height 25): the first break
    // without room drops the open line and the rest; the line still open at
    // the end stands without the test.
    EXPECT_EQ(Lines(TypeSetter(OptionsFor(L"a\nb\nc\nd", 50, 25))), (Strings{"a", "b"}));
    EXPECT_EQ(Lines(TypeSetter(OptionsFor(L"a\nb\nc", 50, 25))), (Strings{"a", "b", "c"}));
    EXPECT_EQ(Lines(TypeSetter(OptionsFor(L"aaaa aaaa aaaa aaaa", 25, 25))), (Strings{"aaaa ", "aaaa "}));
    // Lower than one pitch: no break, one line; any break, none.
    EXPECT_EQ(Lines(TypeSetter(OptionsFor(L"aaa", 50, 5))), (Strings{"aaa"}));
    EXPECT_EQ(Lines(TypeSetter(OptionsFor(L"a\nb", 50, 5))), Strings{});
    EXPECT_EQ(Lines(TypeSetter(OptionsFor(L"aaaa aaaa", 25, 5))), Strings{});
}

TEST_F(TypeSetterTest, ColumnsAndLineBoxes)
{
    // Two columns of 50 with a gap of 10 after a left inset of 5; room for two
    // lines each (pitch 12, inner height 30).
    TypeSetter::Options o = OptionsFor(L"a\nb\nc\nd\ne\nf", 115, 40);
    o.SetInsets({5, 10, 0, 0}).columnCount = 2;
    o.columnGap = 10;
    for (const std::int32_t vertical : {0, 1, 2}) {
        SCOPED_TRACE(vertical);
        TypeSetter t(o.SetVerticalAlignment(vertical));
        ASSERT_EQ(t.Columns().size(), 2u);
        EXPECT_EQ(Lines(t), (Strings{"a", "b", "c", "d"}));  // "e" finds no room, "f" goes with it
        EXPECT_DOUBLE_EQ(t.Columns()[1].left, 65);
        EXPECT_DOUBLE_EQ(t.Columns()[1].right, 115);
        // Top: height + top inset - size; middle and bottom by each column's lines.
        const double first = vertical == 0 ? 30 : vertical == 1 ? 10 + 15 + 12 - 10 : 10 + 24 - 10;
        const auto boxes = t.GetLineBoxes();
        ASSERT_EQ(boxes.size(), 4u);
        EXPECT_EQ(boxes[0], Box(5, first, 55, first + 10));
        EXPECT_EQ(boxes[1], Box(5, first - 12, 55, first - 2));
        EXPECT_EQ(boxes[2], Box(65, first, 115, first + 10));
        EXPECT_EQ(boxes[3], Box(65, first - 12, 115, first - 2));
    }
    // Each column's block is placed by its own number of lines (inner height
    // 36: three lines, then two in the second column).
    TypeSetter middle(o.SetBox(Box(0, 0, 115, 46)).SetText(L"a\nb\nc\nd\ne").SetVerticalAlignment(1));
    const auto boxes = middle.GetLineBoxes();
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_DOUBLE_EQ(boxes[0].y0, 10 + 18 + 18 - 10);
    EXPECT_DOUBLE_EQ(boxes[3].y0, 10 + 18 + 12 - 10);
    // A huge column count costs only the columns that text reaches.
    o.columnCount = 4000000000u;
    o.columnGap = 0;
    // In columns lower than one line each break moves on: the first column
    // stays empty, the last one takes the open line as well.
    TypeSetter many(o.SetBox(Box(0, 0, 115, 15)).SetText(L"aaaa"));
    EXPECT_EQ(Lines(many), (Strings{"a", "a", "a", "a"}));  // each character far wider than a column
    ASSERT_EQ(many.Columns().size(), 4u);
    EXPECT_TRUE(many.Columns()[0].lines.empty());
    EXPECT_EQ(many.Columns()[3].lines.size(), 2u);
}

TEST_F(TypeSetterTest, Operators)
{
    // Empty multi-line text: one empty line.
    C::Operators ops;
    TypeSetter(OptionsFor(L"", 100)).GenerateOps(ops);
    std::vector<std::int32_t> kinds;
    for (const auto& op : ops) kinds.push_back(op->GetType());
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{C::Code::BMC, C::Code::BT, C::Code::Tf, C::Code::rg, C::Code::TL,
                                                C::Code::Tm, C::Code::TJ, C::Code::ET, C::Code::EMC}));
    EXPECT_EQ(C::WriteOperators(ops, 7), "/Tx BMC BT /Helv 10 Tf 0 0 0 rg 12 TL 1 0 0 1 0 90 Tm [ () ] TJ ET EMC ");
    // Single line: none for an empty text.
    ops.clear();
    TypeSetter(OptionsFor(L"", 100).SetMultiline(false)).GenerateOps(ops);
    EXPECT_EQ(ops.size(), 7u);

    // Alignments and colours: "aa " (12.5 points) then two euro signs (12)
    // in a column of 20 from x = 2, inner height 93; gray, RGB and CMYK.
    struct Case {
        std::int32_t horizontal, vertical;
        std::vector<double> color;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, 0, {0.5}, "0.5 g 12 TL 1 0 0 1 2 86 Tm [ (aa ) ] TJ 1 0 0 1 2 74 Tm [ (\x80\x80) ] TJ "},
        {1, 1, {1, 0, 0}, "1 0 0 rg 12 TL 1 0 0 1 5.75 51.5 Tm [ (aa ) ] TJ 1 0 0 1 6 39.5 Tm [ (\x80\x80) ] TJ "},
        {2, 2, {0, 0, 0, 1}, "0 0 0 1 k 12 TL 1 0 0 1 9.5 17 Tm [ (aa ) ] TJ 1 0 0 1 10 5 Tm [ (\x80\x80) ] TJ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TypeSetter::Options o = OptionsFor(L"aa \u20AC\u20AC", 22);
        o.SetInsets({2, 3, 0, -4}).SetHorizontalAlignment(c.horizontal).SetVerticalAlignment(c.vertical).SetColor(c.color);
        ops.clear();
        TypeSetter t(o);
        t.GenerateOps(ops);
        EXPECT_EQ(C::WriteOperators(ops, 7), "/Tx BMC BT /Helv 10 Tf " + c.text + "ET EMC ");
        // The same each time.
        C::Operators again;
        t.GenerateOps(again);
        EXPECT_EQ(C::WriteOperators(again, 7), C::WriteOperators(ops, 7));
    }

    // A colour of another size or with a number that is not finite fails in
    // GenerateOps, after BMC, BT and Tf.
    for (const auto& [color, data] : std::vector<std::pair<std::vector<double>, std::wstring>>{
             {{0, 0}, L"2"}, {{}, L"0"}, {{0, kNaN, 0}, L"1"}, {{kInf}, L"0"}}) {
        TypeSetter t(OptionsFor(L"a", 100).SetColor(color));
        ops.clear();
        std::wstring data1;
        EXPECT_EQ(Tavro::Test::CodeOf([&] { t.GenerateOps(ops); }, &data1), "Varn::ERR_WRONG_PARAM");
        EXPECT_EQ(data1, data);
        EXPECT_EQ(ops.size(), 3u);
    }
}

TEST_F(TypeSetterTest, HostileTextWithinLimits)
{
    const Tavro::Test::Limits limits{256ull << 20, 5};
    // A 100,000-character word in a column narrower than one character, in a
    // box tall enough for every line: one line per character, and its operators.
    const auto word = Tavro::Test::RunLimited(
        [&] {
            TypeSetter t(OptionsFor(std::wstring(100000, L'W'), 5, 1e8));
            C::Operators ops;
            t.GenerateOps(ops);
            return t.Columns()[0].lines.size() == 100000 && ops.size() == 2 * 100000 + 7 ? 0 : 1;
        },
        limits);
    EXPECT_TRUE(word.WithinLimits(limits)) << word.Describe();
    // The same in four billion columns, one character each, and a font size
    // of 1e-300 in the largest box: nothing grows beyond the text.
    const auto columns = Tavro::Test::RunLimited(
        [&] {
            TypeSetter::Options o = OptionsFor(std::wstring(100000, L'a'), 100, 5);
            o.columnCount = 4000000000u;
            TypeSetter t(o);
            TypeSetter tiny(OptionsFor(std::wstring(100000, L'a') + L" a", 1e9, 1e9).SetFontSize(1e-300));
            return t.Columns().size() == 100000 && tiny.Columns()[0].lines.size() == 1 ? 0 : 1;
        },
        limits);
    EXPECT_TRUE(columns.WithinLimits(limits)) << columns.Describe();
    // 100,000 different characters the font cannot encode, and as many
    // blanks and line feeds in a box of the largest size.
    const auto foreign = Tavro::Test::RunLimited(
        [&] {
            std::wstring text;
            for (wchar_t c = 0x4E00; c < 0x4E00 + 100000; ++c) text += c;
            TypeSetter t(OptionsFor(text, 1e9, 1e9).SetFontSize(1e9).SetMultiline(false));
            std::wstring blanks;
            for (int k = 0; k < 100000; ++k) blanks += L"a \t\n";
            TypeSetter b(OptionsFor(blanks, 1e9, 1e9).SetFontSize(1e-9));
            C::Operators ops;
            b.GenerateOps(ops);
            return t.Columns()[0].lines[0].text == std::string(100000, '?') ? 0 : 1;
        },
        limits);
    EXPECT_TRUE(foreign.WithinLimits(limits)) << foreign.Describe();
}

}  // namespace
