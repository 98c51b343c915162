/*
 * Pins down the results of the layout text helpers for number, date, page number, link, font name,
 * reading order, stream and unit conversion input. Most tests walk a local table of input and
 * expected result, so a new case is usually one more row, while the others call the helpers
 * directly on literals. No data is shared between tests, so they can run in any order; within the
 * stream test, though, each step works on what the step before it left behind. One test also
 * bounds the processor time spent on very long input, so a change that keeps the results but scans
 * the text repeatedly can still fail.
 */
#include "morx/layout/TextUtil.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <cstdint>
#include <cmath>
#include <sstream>

#include "bast/Error.h"
#include "bast/Strings.h"

namespace Morx = Corvane::Morx;

namespace {

// One row of the ClassifyNumber table. The three flags are handed on as the second, fourth and
// fifth arguments; the third argument is 0 for every row.
struct NumberCase {
    const wchar_t* text;
    bool trailingSign;
    bool decimalComma;
    bool trailingStar;
    int expected;
};

TEST(TextUtil, ClassifyNumberTable)
{
    // Several texts appear twice to show what a flag changes: "5-" gives 0 until trailingSign
    // makes it 1, and "12*" gives 0 until trailingStar makes it 3. Badly placed separators, as in
    // "1,23,456" or "1.2.3", give 2 rather than 0, so a caller can tell them from text that is no
    // number. With decimalComma set, both "1.234,56" and "1,234.56" give 1.
    const NumberCase cases[] = {
        {L"1,234.56", false, false, false, 1}, {L"(1,234)", false, false, false, 1},
        {L"-12", false, false, false, 1},      {L"12%", false, false, false, 1},
        {L"$5", false, false, false, 1},       {L"($5)", false, false, false, 1},
        {L"  42  ", false, false, false, 1},   {L"1,23,456", false, false, false, 2},
        {L"1.2.3", false, false, false, 2},    {L"05", false, false, false, 0},
        {L"12a", false, false, false, 0},      {L"5%3", false, false, false, 0},
        {L"$5%", false, false, false, 0},      {L"1234567890123456", false, false, false, 0},
        {L"", false, false, false, 0},         {L"5-", false, false, false, 0},
        {L"5-", true, false, false, 1},        {L"12*", false, false, true, 3},
        {L"12*", false, false, false, 0},      {L"1.234,56", false, true, false, 1},
        {L"1,234.56", false, true, false, 1},  {L"0.5", false, false, false, 1},
        {L"1 234", false, false, false, 1},    {L"1,234 5", false, false, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Morx::ClassifyNumber(c.text, c.trailingSign, 0, c.decimalComma, c.trailingStar), c.expected)
            << std::wstring(c.text).size() << " chars: " << Corvane::Bast::ToWStr(int(c.expected));
}

TEST(TextUtil, OtherNumberForms)
{
    EXPECT_EQ(Morx::ClassifySpaceGroupedNumber(L"1 234 567"), 1);
    // The last group has two digits instead of three, which gives 2; with no space at all, as in
    // the next check, the result is 0.
    EXPECT_EQ(Morx::ClassifySpaceGroupedNumber(L"12 34"), 2);
    EXPECT_EQ(Morx::ClassifySpaceGroupedNumber(L"1234"), 0);
    EXPECT_EQ(Morx::ClassifySeparatedNumber(L"1234,56"), 1);
    EXPECT_EQ(Morx::ClassifySeparatedNumber(L"1.234,56"), 2);
    // One dot followed by three digits counts as grouping and gives 2, while "12.34", with two
    // digits after the dot, gives 0.
    EXPECT_EQ(Morx::ClassifySeparatedNumber(L"1.234"), 2);
    EXPECT_EQ(Morx::ClassifySeparatedNumber(L"12.34"), 0);
    EXPECT_EQ(Morx::ClassifySeparatedNumber(L"1,2,3"), 0);
    EXPECT_TRUE(Morx::IsDecimalCommaNumber(L"12,5"));
    // Three digits after the comma read as a thousands group, so this must not be taken for a
    // decimal comma.
    EXPECT_FALSE(Morx::IsDecimalCommaNumber(L"1,234"));
    EXPECT_FALSE(Morx::IsDecimalCommaNumber(L"1.5"));
    EXPECT_TRUE(Morx::HasSingleDecimalSeparator(L"12.5", false, 0, false));
    EXPECT_FALSE(Morx::HasSingleDecimalSeparator(L"1.2.5", false, 0, false));
    EXPECT_FALSE(Morx::HasSingleDecimalSeparator(L"12.5-", false, 0, false));
    EXPECT_TRUE(Morx::HasSingleDecimalSeparator(L"12.5-", true, 0, false));
    EXPECT_EQ(Morx::CurrencyClass(0x20AC), 4);
    EXPECT_EQ(Morx::CurrencyClass(0x20B0), 100);
    EXPECT_EQ(Morx::CurrencyClass(L'a'), 0);
}

// Passes the length along with the characters. Order 0 reads month/day/year and order 1 reads
// day/month/year.
int Date(const std::wstring& s, int order) { return Morx::DateValue(int(s.size()), s.c_str(), order); }

TEST(TextUtil, Dates)
{
    EXPECT_EQ(Date(L"1/1/1900", 1), 1);
    // 1 March 1900 is day 61, not 60: 31 days of January, 29 of February and 1. The count includes
    // a 29 February 1900 that the calendar never had, as spreadsheet serial dates do.
    EXPECT_EQ(Date(L"1/3/1900", 1), 61);
    EXPECT_EQ(Date(L"12/31/2020", 0), Date(L"31/12/2020", 1));
    // Keeps the equality above from passing merely because both sides failed with -1.
    EXPECT_GT(Date(L"12/31/2020", 0), 0);
    EXPECT_EQ(Date(L"2/29/2021", 0), -1);
    EXPECT_EQ(Date(L"2/29/2020", 0), Date(L"2/28/2020", 0) + 1);
    EXPECT_EQ(Date(L"13/1/2020", 0), -1);
    // A two-digit year is placed in the 2000s even when it is as high as 99.
    EXPECT_EQ(Date(L"1/1/99", 0), Date(L"1/1/2099", 0));
    EXPECT_EQ(Date(L"1/1/1899", 0), -1);
    EXPECT_EQ(Date(L"1-1-2020", 0), -1);
    // A year of one digit is refused; the 5 is the full length of the text.
    EXPECT_EQ(Morx::DateValue(5, L"1/1/2", 0), -1);
    // The current time differs on every run, so only the length of its YYYY-MM-DD form can be
    // checked.
    const std::tm t = Morx::TimeLocal();
    EXPECT_EQ(Morx::FormatDate(t).size(), 10u);
    std::tm fixed{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 stand for January 2024. The
    // one-digit values show that month, day, hour, minute and second are padded with a zero.
    fixed.tm_year = 124, fixed.tm_mon = 0, fixed.tm_mday = 5, fixed.tm_hour = 7, fixed.tm_min = 3, fixed.tm_sec = 9;
    EXPECT_EQ(Morx::FormatDate(fixed), "2024-01-05");
    EXPECT_EQ(Morx::FormatTime(fixed), "07:03:09");
}

TEST(TextUtil, PageNumbers)
{
    // The expected value is a zero-based index into the text, or -1 where no page number is
    // recognised. In "Page 3 of 10" the digit 3 stands at index 5. For "- 3 -" the index is 0,
    // that of the leading dash and not of the digit.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"- 3 -", 0},  {L"3/10", 0},   {L"17", 0},        {L"Page 3 of 10", 5},
        {L"Chapter 4", 8}, {L"- 3.5 -", -1}, {L"Contents", -1}, {L"", -1}, {L"Page: 2 OF 9", 6},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Morx::PageNumberPosition(text), expected) << expected;
    EXPECT_EQ(Morx::RomanValue(L"IX"), 9);
    EXPECT_EQ(Morx::RomanValue(L"ix"), 9);
    EXPECT_EQ(Morx::RomanValue(L"XI"), -1);
    EXPECT_EQ(Morx::RomanValue(L"xii"), -1);
    EXPECT_EQ(Morx::ComparePageNumbers(L"12", L"12", 0, 1), 0);
    // 1 means that the second number directly follows the first, and 0 that they are equal. It is
    // not the difference: "ii" to "iv" skips a number and gives -1.
    EXPECT_EQ(Morx::ComparePageNumbers(L"12", L"13", 0, 1), 1);
    EXPECT_EQ(Morx::ComparePageNumbers(L"Page 3 of 9", L"Page 4 of 9", 0, 1), 1);
    EXPECT_EQ(Morx::ComparePageNumbers(L"ii", L"iii", 0, 1), 1);
    EXPECT_EQ(Morx::ComparePageNumbers(L"ii", L"iv", 0, 1), -1);
}

// A text and the addresses expected from it, in the order they stand in the text.
struct LinkCase {
    const wchar_t* text;
    std::vector<std::wstring> uris;
};

TEST(TextUtil, Hyperlinks)
{
    const LinkCase cases[] = {
        {L"Www.Example.com/Doc.PDF", {L"http://Www.Example.com/Doc.PDF"}},
        {L"see www.example.com now", {L"http://www.example.com/"}},
        {L"http://a.org/x?q=1", {L"http://a.org/x?q=1"}},
        {L"<https://a.org/p.html>", {L"https://a.org/p.html"}},
        {L"www.a.com, www.b.com and http://c.com", {L"http://www.a.com/", L"http://www.b.com/"}},
        {L"www.a.com then http://b.org/", {L"http://www.a.com/", L"http://b.org/"}},
        {L"no address", {}},
    };
    for (const auto& c : cases) {
        std::vector<Morx::HyperlinkRun> runs;
        Morx::FindHyperlinks(c.text, runs);
        // Must be an ASSERT: it leaves the test on a mismatch, before the loop below could index
        // past the end of either list.
        ASSERT_EQ(runs.size(), c.uris.size()) << c.uris.size();
        for (std::size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k].uri, c.uris[k]);
    }
    std::vector<Morx::HyperlinkRun> runs;
    EXPECT_TRUE(Morx::FindHyperlinks(L"x www.a.com/doc", runs));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 3);
    EXPECT_EQ(runs[0].last, 15);
}

TEST(TextUtil, FontStyleWords)
{
    std::string name = "Arial Bold Italic";
    Morx::RemoveStylesFromFontName(name, {"Bold"});
    EXPECT_EQ(name, "Arial Italic");
    name = "Arial Bold Italic";
    // An empty list drops no style, yet the name is still rebuilt: its style words come back as
    // "Italic Bold".
    Morx::RemoveStylesFromFontName(name, {});
    EXPECT_EQ(name, "Arial Italic Bold");
    name = "Bold Italic Sans";
    Morx::RemoveStylesFromFontName(name, {"Bold"});
    // Style words are taken from the end of the name only; here "Sans" ends it, so nothing
    // changes.
    EXPECT_EQ(name, "Bold Italic Sans");
    std::vector<std::string> words;
    Morx::StyleWordsIn("Extra Bold Italic", words);
    // "Extra Bold" is kept as one style and not cut down to "Bold", and the later word comes first
    // in the list.
    EXPECT_EQ(words, (std::vector<std::string>{"Italic", "Extra Bold"}));
    EXPECT_EQ(Morx::GetFontNameWithoutStyles("Times Bold", "Bold"), "Times");
    EXPECT_TRUE(Morx::FontNameHasStyles("Times Bold Italic", "Bold Italic"));
    EXPECT_FALSE(Morx::FontNameHasStyles("Times Italic", "Bold"));
    EXPECT_FALSE(Morx::FontNameHasStyles("Times Bold", ""));
}

TEST(TextUtil, TextFunctions)
{
    EXPECT_EQ(Morx::EscapeXML("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;");
    // Input is taken as plain text, so an entity already in it is escaped again. Escaping the same
    // text twice therefore changes it.
    EXPECT_EQ(Morx::EscapeXML("&amp;\">"), "&amp;amp;&quot;&gt;");
    EXPECT_TRUE(Morx::EqualsIgnoreCase(L"\u00C9t\u00C9", L"\u00E9t\u00E9"));
    EXPECT_FALSE(Morx::EqualsIgnoreCase(L"abc", L"abd"));
    // U+0130 becomes a plain "i" with no combining dot after it, so the length stays the same.
    // U+10400 lies beyond 16 bits, so this check relies on a 32-bit wchar_t.
    EXPECT_EQ(Morx::ToLowerCopy(L"ABC\u0130\U00010400"), std::wstring(L"abc") + wchar_t(0x69) + wchar_t(0x10428));
}

// Text as drawn, left to right, into reading order: right-to-left runs
// turned, numbers and Latin words inside them kept, brackets mirrored, the
// presentation forms counted as right-to-left; the source index of each
// character of the result.
TEST(TextUtil, VisualToLogical)
{
    struct Case {
        const wchar_t* drawn;
        const wchar_t* logical;
    };
    // In the second row the Hebrew run is turned and the line is read from its right end, so "12"
    // comes first, but its digits keep their order. The fourth row is mostly Latin, so "Hello"
    // stays in front and only the Hebrew word is turned.
    const Case cases[] = {
        {L"?\u05DD\u05DC\u05D5\u05DB \u05DD\u05D5\u05DC\u05E9", L"\u05E9\u05DC\u05D5\u05DD \u05DB\u05D5\u05DC\u05DD?"},
        {L"\u05D0\u05D1 12", L"12 \u05D1\u05D0"},
        {L"abc", L"abc"},
        {L"Hello \u05DD\u05D5\u05DC\u05E9", L"Hello \u05E9\u05DC\u05D5\u05DD"},
        {L"(\u05D1\u05D0)", L"(\u05D0\u05D1)"},
        {L"\uFEC9\uFE8D\uFEEE\uFEE7\uFE8D", L"\uFE8D\uFEE7\uFEEE\uFE8D\uFEC9"},
        {L"\u05D1\u05D0 PDF \u05D2", L"\u05D2 PDF \u05D0\u05D1"},
        // Right-to-left scripts beyond Hebrew and Arabic proper: Syriac, and
        // the Arabic Supplement block.
        {L"\u0712\u0710 \u0713", L"\u0713 \u0710\u0712"},
        {L"\u0751\u0750", L"\u0750\u0751"},
        // Closing punctuation drawn at the right end, after the run: a
        // left-to-right paragraph's, read last; at the left end: a
        // right-to-left paragraph's, read last too. Quotes and brackets
        // around the run answer each other; a stop drawn first inside
        // closing brackets on the right is a right-to-left paragraph's.
        {L"\u05D1\u05D0.", L"\u05D0\u05D1."},
        {L".\u05D1\u05D0", L"\u05D0\u05D1."},
        {L"\u0628\u0623 \u062C\u060C ", L"\u062C \u0623\u0628\u060C "},
        {L"\u201C\u05D1\u05D0!\u201D", L"\u201C\u05D0\u05D1!\u201D"},
        {L"(\u0628\u0623).", L"(\u0623\u0628)."},
        {L".(\u0628\u0623)", L"(\u0623\u0628)."},
    };
    for (const Case& c : cases) {
        std::wstring text = c.drawn;
        std::vector<std::size_t> from;
        Morx::VisualToLogical(text, &from);
        EXPECT_EQ(text, c.logical) << Corvane::Bast::U16ToU8(c.drawn);
        // Reordering moves characters without adding or dropping any, so there is one source index
        // for each. Checked before the loop indexes the list.
        ASSERT_EQ(from.size(), text.size());
        const std::wstring drawn = c.drawn;
        // from[i] is the place in the drawn text of the character now at i. Parentheses are left
        // out because mirroring may have changed the character itself.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] != L'(' && text[i] != L')') EXPECT_EQ(drawn[from[i]], text[i]);
        std::wstring reordered = c.drawn;
        // The in-place function, called without a direction, must agree with VisualToLogical on
        // every row.
        Morx::ReorderRTLText(reordered);
        EXPECT_EQ(reordered, c.logical);
    }
    EXPECT_TRUE(Morx::IsRTLChar(0xFB1D) && Morx::IsRTLChar(0xFDFF) && Morx::IsRTLChar(0xFE70) && Morx::IsRTLChar(0xFEFF));
    // Code points just outside the right-to-left ranges; all three must be refused for the check
    // to hold.
    EXPECT_FALSE(Morx::IsRTLChar(0x590) || Morx::IsRTLChar(0xFE00) || Morx::IsRTLChar(0xFB1C));
    // Each line on its own.
    std::wstring lines = L"abc\n\u05D1\u05D0\n\u05D2 1\f";
    // Line feeds and the form feed stay where they are, and only the text between them is
    // reordered.
    Morx::LinesVisualToLogical(lines);
    EXPECT_EQ(lines, L"abc\n\u05D0\u05D1\n1 \u05D2\f");
    // A line set away from its block's left edge keeps its majority's
    // direction, whatever punctuation ends it.
    lines = L"abc\n\u05D1\u05D0.\n\u05D1\u05D0.";
    // The 8 is the index at which the third line starts: four characters for "abc" and its break,
    // then four for the second line and its break. Both Hebrew lines are drawn alike, but only the
    // listed one has its stop read first.
    Morx::LinesVisualToLogical(lines, 0, {8});
    EXPECT_EQ(lines, L"abc\n\u05D0\u05D1.\n.\u05D0\u05D1");
}

// A paragraph's direction from its strong characters, and its text put into
// reading order for that direction whatever most of one piece of it holds.
TEST(TextUtil, ParagraphDirection)
{
    using Direction = Morx::TextDirection;
    struct Case {
        const wchar_t* drawn;
        Direction direction;
        const wchar_t* logical;
    };
    // The same drawn text appears with different directions to show that the direction given, and
    // not the majority, decides the order of the runs. byMajority leaves the choice to the text.
    const Case cases[] = {
        {L"Hello \u05DD\u05D5\u05DC\u05E9", Direction::rightToLeft, L"\u05E9\u05DC\u05D5\u05DD Hello"},
        {L"Hello \u05DD\u05D5\u05DC\u05E9", Direction::leftToRight, L"Hello \u05E9\u05DC\u05D5\u05DD"},
        {L"\u05D1\u05D0 PDF \u05D2", Direction::leftToRight, L"\u05D0\u05D1 PDF \u05D2"},
        {L"\u05D1\u05D0 PDF \u05D2", Direction::byMajority, L"\u05D2 PDF \u05D0\u05D1"},
        {L"PDF", Direction::rightToLeft, L"PDF"},
    };
    for (const Case& c : cases) {
        std::wstring text = c.drawn;
        Morx::ReorderRTLText(text, c.direction);
        EXPECT_EQ(text, c.logical) << Corvane::Bast::U16ToU8(c.drawn) << " " << int(c.direction);
    }
    // Words by their strong characters (Latin, Hebrew and Arabic letters;
    // not digits, brackets or marks): a long Latin word counts once.
    const struct {
        const wchar_t* text;
        std::size_t ltr, rtl;
    } words[] = {
        {L"\u05E1\u05E4\u05E8 Linux", 1, 1},
        {L"ab \u05D0\u0627\uFEFB 12 (\u0651)", 1, 1},
        {L"a\u05D0 ab\u05D0 \u05D0\u05D1a", 1, 2},
        {L"12 ( ) \u00A0", 0, 0},
    };
    // A mixed word counts once, for the side with more strong letters, and a tie goes to
    // right-to-left. In the third row the words hold 1:1, 2:1 and 1:2 Latin to Hebrew letters,
    // which gives 1 and 2.
    for (const auto& w : words) {
        std::size_t ltr = 0, rtl = 0;
        Morx::CountStrongWords(w.text, ltr, rtl);
        EXPECT_EQ(ltr, w.ltr) << Corvane::Bast::U16ToU8(w.text);
        EXPECT_EQ(rtl, w.rtl) << Corvane::Bast::U16ToU8(w.text);
    }
    EXPECT_EQ(Morx::StrongDirection(L'a'), 1);
    EXPECT_EQ(Morx::StrongDirection(L'\u05D0'), 2);
    EXPECT_EQ(Morx::StrongDirection(L'1'), 0);
    EXPECT_EQ(Morx::ParagraphDirectionOf(2, 3), Direction::rightToLeft);
    // A tie goes to right-to-left, except when both counts are zero, as in the last check.
    EXPECT_EQ(Morx::ParagraphDirectionOf(3, 3), Direction::rightToLeft);
    EXPECT_EQ(Morx::ParagraphDirectionOf(4, 3), Direction::leftToRight);
    EXPECT_EQ(Morx::ParagraphDirectionOf(0, 0), Direction::leftToRight);
}

TEST(TextUtil, Streams)
{
    std::ostringstream s;
    EXPECT_FALSE(Morx::StreamHasData(s));
    s << "hello world";
    EXPECT_TRUE(Morx::StreamEndsWith(s, "world"));
    EXPECT_FALSE(Morx::StreamEndsWith(s, "a much longer text than written"));
    // A negative offset counts from the end: 11 characters less 5 is index 6, where "wor" begins.
    // A length past the end, as in the next check, is cut to what is there.
    EXPECT_EQ(Morx::ReadBackStream(s, -5, 3), "wor");
    EXPECT_EQ(Morx::ReadBackStream(s, 6, 100), "world");
    EXPECT_EQ(Morx::ReadBackStream(s, 0, 0), "");
    EXPECT_TRUE(Morx::ReplaceStreamTail(s, "world", "you"));
    // The new tail is two characters shorter than the old one, and nothing of "world" may remain
    // behind it.
    EXPECT_EQ(s.str(), "hello you");
    EXPECT_FALSE(Morx::ReplaceStreamTail(s, "world", "x"));
    // Going back further than the 9 characters written stops at the start. The old text is gone
    // afterwards, since str() then holds just "ab".
    Morx::SeekBackOutput(s, 100);
    s << "ab";
    EXPECT_EQ(s.str(), "ab");
    // Leaves a format flag set so that the reset has something to undo. 255 then prints in
    // decimal, and 1.5 prints with six decimals, which a newly made stream would not do.
    s << std::hex;
    EXPECT_EQ(Morx::ResetStringStream(s), "ab");
    s << 255 << ' ' << 1.5;
    EXPECT_EQ(s.str(), "255 1.500000");
}

TEST(TextUtil, PointsToEMUTruncatesTowardZeroAndSaturates)
{
    const struct {
        double points;
        std::int32_t emu;
    } cases[] = {
        // (6350.9995 EMU: truncated, not rounded)
        {1.0, 12700},        {72.0, 914400},       {0.00007, 0},        {0.5000787, 6350},
        {-0.5000787, -6350}, {1e300, INT32_MAX}, {-1e300, INT32_MIN}, {std::nan(""), 0},
    };
    // A point is 12700 EMU, so 0.00007 points is 0.889 EMU and becomes 0. Values beyond 32 bits
    // stop at the nearest limit and NaN gives 0, because a plain cast of either is undefined in
    // C++.
    for (const auto& c : cases) EXPECT_EQ(Morx::PointsToEMU(c.points), c.emu) << c.points;
}

TEST(TextUtil, Geometry)
{
    // Twips are rounded, unlike EMU: 1.025 points times 20 is 20.5 and becomes 21, and the
    // negative value goes to -21, away from zero.
    EXPECT_EQ(Morx::PointsToTwips(1.025), 21);
    EXPECT_EQ(Morx::PointsToTwips(-1.025), -21);
    EXPECT_EQ(Morx::PointsToTwips(0.024), 0);
    EXPECT_EQ(Morx::PointsToTwips(1e300), INT_MAX);
    EXPECT_EQ(Morx::PointsToTwips(-1e300), INT_MIN);
    EXPECT_EQ(Morx::PointsToTwips(std::nan("")), 0);
    EXPECT_EQ(Morx::SaturatedInt(3e9), INT_MAX);
    const Morx::LayoutPoint square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // For a closed unit square the result tells where the point lies: 1 inside, 2 on an edge, 12
    // at the corner (1, 1) and 0 outside.
    EXPECT_EQ(Morx::HitTestPolyline(4, true, 0.01, {0.5, 0.5}, square), 1);
    EXPECT_EQ(Morx::HitTestPolyline(4, true, 0.01, {0.5, 0.0}, square), 2);
    EXPECT_EQ(Morx::HitTestPolyline(4, true, 0.01, {1, 1}, square), 12);
    EXPECT_EQ(Morx::HitTestPolyline(4, true, 0.01, {2, 2}, square), 0);
    Morx::LayoutPoint foot;
    EXPECT_TRUE(Morx::ProjectOnSegment({0, 0}, {10, 0}, 0.5, {5, 3}, foot));
    EXPECT_DOUBLE_EQ(foot.x, 5);
    // The foot would fall at x = 12, past the segment's end at 10, so there is no projection.
    EXPECT_FALSE(Morx::ProjectOnSegment({0, 0}, {10, 0}, 0.5, {12, 3}, foot));
    EXPECT_FALSE(Morx::ProjectOnSegment({0, 0}, {0.1, 0}, 0.5, {12, 3}, foot));
    EXPECT_TRUE(Morx::RectsOverlap(0, 0, 10, 10, 5, 5, 15, 15));
    EXPECT_FALSE(Morx::RectsOverlap(0, 0, 10, 10, 11, 0, 15, 10));
    const std::pair<double, double> p{1.0, 5.0};
    EXPECT_TRUE(Morx::NearEither(&p, 4.9, 0.2));
    // A null pair is allowed and matches nothing.
    EXPECT_FALSE(Morx::NearEither(nullptr, 4.9, 0.2));
    EXPECT_EQ(Morx::GetNumOfColorComponents(1), 1);
    EXPECT_EQ(Morx::GetNumOfColorComponents(4), 3);
    try {
        Morx::GetNumOfColorComponents(7);
        // Reached only if the call above returns; the handler below then does not run, as FAIL
        // leaves the test without throwing.
        FAIL() << "no error";
    } catch (const Corvane::Bast::Errors& e) {
        EXPECT_EQ(e.LastCode(), "Morx::inconsistency");
        EXPECT_STREQ(e.back().function, "Corvane::Morx::GetNumOfColorComponents");
        // The error record carries the rejected argument as wide text.
        EXPECT_EQ(e.back().Data1, L"7");
    }
}

// A long run of signs, as a typed rule of dashes shown in one piece, is
// read in time linear in its length: each blank after a sign is looked at
// once, not once for every sign before it.
TEST(TextUtil, LongSignRunsStayWithinBudget)
{
    const std::wstring dashes(200000, L'-');
    std::wstring spaced;
    for (int k = 0; k < 100000; ++k) spaced += L"- ";
    rusage before{}, after{};
    // Measures user processor time and not elapsed time, so waiting on a busy machine does not
    // count.
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(Morx::ClassifyNumber(dashes, true), 0);
    EXPECT_EQ(Morx::ClassifyNumber(spaced), 0);
    EXPECT_FALSE(Morx::HasSingleDecimalSeparator(dashes, true, 0, false));
    EXPECT_TRUE(Morx::HasSingleDecimalSeparator(dashes + L"1.5", true, 0, false));
    EXPECT_FALSE(Morx::HasSingleDecimalSeparator(L"-  " + dashes, false, 0, false));
    getrusage(RUSAGE_SELF, &after);
    // The microsecond difference may be negative and still adds up: from 1.9 s to 2.1 s is 1 - 0.8
    // = 0.2.
    const double used = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                        double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
    EXPECT_LT(used, 5.0) << "seconds of processor time";
    // The sign rules themselves are those of short texts.
    EXPECT_EQ(Morx::ClassifyNumber(L"5-  ", true), 1);
    // After a trailing sign only blanks may follow; the digit here makes the text no number.
    EXPECT_EQ(Morx::ClassifyNumber(L"5- 1", true), 0);
    EXPECT_TRUE(Morx::HasSingleDecimalSeparator(L"-1.5", false, 0, false));
    EXPECT_FALSE(Morx::HasSingleDecimalSeparator(L"1.5 -  ", false, 0, false));
    EXPECT_FALSE(Morx::HasSingleDecimalSeparator(L"-", false, 0, false));
}

}  // namespace
