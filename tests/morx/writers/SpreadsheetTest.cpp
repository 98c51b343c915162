// The spreadsheet conversion: the delimited-text cell writer with its
// quoting, the row list, and whole conversions of text pages into delimited
// text (string and file), with cancellation, a full disk and hostile pages.

#include "morx/writers/Spreadsheet.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "morx/TextPagesFixture.h"
#include "bast/Strings.h"
#include "morx/Progress.h"
#include "morx/layout/TableStructure.h"
#include "morx/layout/TableStructure.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/RecordingMonitor.h"
#include "morx/writers/ZipEntries.h"

namespace {

namespace Morx = Corvane::Morx;
using Tavro::Test::CodeOf;
using Tavro::Test::RecordingMonitor;
using Tavro::Test::TextLinesDocument;

struct Cell {
    std::int64_t row, column;
    std::wstring text;
    bool keep{false};
};

// The delimited text of a cell sequence written with a delimiter.
std::string Cells(const std::vector<Cell>& cells, const std::wstring& delimiter = L",", bool trailingMinus = false,
                  bool decimalComma = false)
{
    Morx::Options options;
    options.SetDSVDelimiter(delimiter);
    options.AllowTrailingMinus = trailingMinus;
    options.DecimalComma = decimalComma;
    Morx::PDF2Spreadsheet sheet(options);
    for (const Cell& c : cells) sheet.WriteDelimitedCell(c.row, c.column, c.text, c.keep);
    return sheet.GetActiveDSVStream().str();
}

// An RFC 4180 reader: rows of fields split at the delimiter.
std::vector<std::vector<std::string>> ReadDelimited(const std::string& text, const std::string& delimiter)
{
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        std::string& field = rows.back().back();
        if (quoted) {
            if (text[k] == '"' && k + 1 < text.size() && text[k + 1] == '"') field += text[k++];
            else if (text[k] == '"') quoted = false;
            else field += text[k];
        } else if (text[k] == '"') {
            quoted = true;
        } else if (text.compare(k, delimiter.size(), delimiter) == 0) {
            rows.back().emplace_back();
            k += delimiter.size() - 1;
        } else if (text[k] == '\n') {
            rows.emplace_back(1);
        } else {
            field += text[k];
        }
    }
    return rows;
}

// The application's cell references: letters from 1, a row below 1 is row 1.
TEST(SpreadsheetCells, CellReferenceForTheApplication)
{
    Morx::Options options;
    Morx::PDF2Spreadsheet sheet(options);
    const std::pair<std::pair<std::int64_t, std::int64_t>, const wchar_t*> refs[] = {
        {{1, 1}, L"A1"}, {{26, 0}, L"Z1"}, {{27, 5}, L"AA5"}, {{53, -3}, L"BA1"}, {{702, 65536}, L"ZZ65536"}};
    for (const auto& [at, want] : refs) EXPECT_EQ(sheet.GetCellReference(at.first, at.second), want);
}

// The database row takes one cell per table column inside the table, the
// outside columns not counted; a row with text has nowhere to go without a
// database writer, so it stays pending and the next row is refused.
TEST(SpreadsheetCells, DatabaseRowCells)
{
    Morx::Options options;
    Morx::PDF2Spreadsheet sheet(options, Morx::SpreadsheetOutputKind::DatabaseTable);
    Morx::TableStructure table, other;
    table.verticalLines = {{10, 0}, {50, 2}, {90, 1}, {130, 0}};
    other.verticalLines = {{10, 0}};

    sheet.DBCell(1, 1, &table, 0, L"a");
    sheet.DBCell(1, 3, &table, 3, L"c");
    EXPECT_EQ(sheet.GetPendingDatabaseRow().cells, (std::vector<std::wstring>{L"a", L"", L"c"}));
    EXPECT_EQ(sheet.lastDSVRow, 1);
    EXPECT_EQ(sheet.lastDSVColumn, 3);

    struct Case {
        const Morx::TableStructure* table;
        std::int64_t row, index;
        const char* code;
    };
    for (const Case& c : {Case{nullptr, 1, 0, "Morx::wrongParam"}, Case{&table, 1, 4, "Morx::wrongParam"},
                          Case{&table, 1, -1, "Morx::wrongParam"}, Case{&table, 1, 1, "Morx::inconsistency"},
                          Case{&other, 1, 0, "Morx::inconsistency"}, Case{&table, 2, 0, "Morx::operationNotAvailable"}})
        EXPECT_EQ(CodeOf([&] { sheet.DBCell(c.row, 1, c.table, c.index, L"x"); }), c.code) << c.row << " " << c.index;
    // Nothing of the refused calls reached the pending row.
    EXPECT_EQ(sheet.GetPendingDatabaseRow().cells, (std::vector<std::wstring>{L"a", L"", L"c"}));

    // A row without text is let go.
    Morx::PDF2Spreadsheet empty(options, Morx::SpreadsheetOutputKind::DatabaseTable);
    empty.DBCell(1, 1, &table, 2, L"");
    empty.DBCell(2, 1, &other, 0, L"b");
    EXPECT_EQ(empty.GetPendingDatabaseRow().cells, (std::vector<std::wstring>{L"b"}));
}

// A minus written after a number moves in front of it (leading spaces and
// what follows the old minus stay in place); a number grouped by spaces is
// written without them.
TEST(SpreadsheetCells, TrailingMinusAndSpaceGroupedNumbers)
{
    struct Case {
        const wchar_t* text;
        bool trailingMinus;
        bool decimalComma;
        const wchar_t* token;  // the token's text afterwards
        const wchar_t* cell;
    };
    const Case cases[] = {
        {L"12-", true, false, L"-12", L"-12"},
        {L"1,234.50-", true, false, L"-1,234.50", L"-1,234.50"},
        {L"1,234-", true, false, L"-1,234", L"-1,234"},
        {L"  12-", true, false, L"  -12", L"  -12"},
        {L"12 -", true, false, L"-12 ", L"-12 "},
        {L"12- ", true, false, L"-12 ", L"-12 "},
        {L"12-)", true, false, L"-12)", L"-12)"},
        {L"abc-", true, false, L"abc-", L"abc-"},
        {L"a-", true, false, L"a-", L"a-"},
        {L"12-3", true, false, L"12-3", L"12-3"},
        {L"-5", true, false, L"-5", L"-5"},
        {L"-", true, false, L"-", L"-"},
        {L"- ", true, false, L"- ", L"- "},
        {L"1.234,5-", true, false, L"1.234,5-", L"1.234,5-"},
        {L"1.234,5-", true, true, L"-1.234,5", L"-1.234,5"},
        {L"1 234-", true, false, L"-1 234", L"-1234"},
        {L"12-", false, false, L"12-", L"12-"},
        {L"1 234 567", false, false, L"1 234 567", L"1234567"},
        {L"12 345.67", false, false, L"12 345.67", L"12345.67"},
        {L"(12 345)", false, false, L"(12 345)", L"(12345)"},
        {L"1 23", false, false, L"1 23", L"1 23"},
        {L"Main Street", false, false, L"Main Street", L"Main Street"},
        {L"1\u00A0234", false, false, L"1\u00A0234", L"1\u00A0234"},
        {L"", true, false, L"", L""},
        // A letter of any script after the minus ends the scan.
        {L"5-\u0439", true, false, L"5-\u0439", L"5-\u0439"},
        {L"12-\u03A9)", true, false, L"12-\u03A9)", L"12-\u03A9)"},
        {L"3-\u05D0", true, false, L"3-\u05D0", L"3-\u05D0"},
        {L"7-\u65E5", true, false, L"7-\u65E5", L"7-\u65E5"},
        {L"9-\u0915", true, false, L"9-\u0915", L"9-\u0915"},
    };
    for (const Case& c : cases) {
        Morx::Options options;
        options.AllowTrailingMinus = c.trailingMinus;
        options.DecimalComma = c.decimalComma;
        Morx::PDF2Spreadsheet sheet(options);
        Morx::TextToken token(0, 100, 10, 0, false);
        const std::wstring text = c.text;
        for (std::size_t k = 0; k < text.size(); ++k) token.AddCharBack(text[k], 0, float(5 * k), {}, false);
        const std::string name = Corvane::Bast::U16ToU8(text) + (c.trailingMinus ? " minus" : "") +
                                 (c.decimalComma ? " comma" : "");
        EXPECT_EQ(sheet.CellText(&token), std::wstring(c.cell)) << name;
        EXPECT_EQ(token.GetText(), std::wstring(c.token)) << name;
        EXPECT_EQ(token.GetXPoses().size(), text.size()) << name;
    }
}

TEST(SpreadsheetCells, LinesFieldsAndCommaRules)
{
    struct Case {
        std::vector<Cell> cells;
        std::string expected;
        std::wstring delimiter{L","};
        bool trailingMinus{false};
        bool decimalComma{false};
    };
    const std::vector<Case> cases = {
        {{{1, 1, L"abc"}, {1, 3, L"x"}, {3, 2, L"y"}}, "abc,,x\n\n,y"},
        {{{5, 3, L"t"}}, ",,t"},
        {{{1, 1, L"1,234,567"}}, "1234567"},
        {{{1, 1, L"1,23"}}, "\"1,23\""},
        {{{1, 1, L"Smith, John"}}, "\"Smith, John\""},
        {{{1, 1, L"1,234-"}}, "1234-", L",", true},
        {{{1, 1, L"1,234-"}}, "\"1,234-\""},
        {{{1, 1, L"\""}}, "\"\"\"\""},
        {{{1, 1, L"a\r\nb"}}, "ab"},
        {{{1, 1, L"a"}, {2, 3, L""}}, "a\n,,"},
        {{{1, 2, L"a"}, {1, 2, L"b"}}, ",ab"},
        {{{3, 1, L"a"}, {2, 2, L"b"}}, "a,b"},
        {{{1, 1, L"1,234"}, {1, 2, L"a,b"}}, "1,234\ta,b", L"\t"},
        {{{1, 1, L"a"}, {1, 3, L"b"}}, "a, , b", L", "},
        {{{1, 1, L"a"}, {1, 2, L"b"}}, "a\xC2\xA7" "b", L"\u00A7"},
        // A field holding the delimiter is quoted, whatever the delimiter.
        {{{1, 1, L"a\tb"}, {1, 2, L"c"}}, "\"a\tb\"\tc", L"\t"},
        {{{1, 1, L"x;y"}, {1, 2, L"z"}}, "\"x;y\";z", L";"},
        // Lone surrogates become U+FFFD, controls other than tab go.
        {{{1, 1, std::wstring(L"a") + wchar_t(0xD800) + L"b"}}, "a\xEF\xBF\xBD" "b"},
        {{{1, 1, std::wstring(L"a\x01\x7F") + wchar_t(0x85) + L"\tb"}}, "a\tb"},
        {{{1, 1, L"\U0001F600"}}, "\xF0\x9F\x98\x80"},
        // Text of other scripts goes out as its UTF-8 bytes, under the same rules.
        {{{1, 1, L"\u0418\u0432\u0430\u043D, \u0418"}, {1, 2, L"\u05E9\u05DC\u05D5\u05DD"}},
         "\"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD, \xD0\x98\",\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        // With decimal commas a number's comma is its decimal point: it is
        // kept, quoted, never dropped (1,234 is 1.234 there).
        {{{1, 1, L"1,234"}}, "\"1,234\"", L",", false, true},
        {{{1, 1, L"1.234,50"}, {1, 2, L"-0,125"}}, "\"1.234,50\",\"-0,125\"", L",", false, true},
        {{{1, 1, L"1,234"}}, "1,234", L";", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cells(c.cells, c.delimiter, c.trailingMinus, c.decimalComma), c.expected) << c.expected;
}

TEST(SpreadsheetCells, EveryTextReadsBackAsOneField)
{
    const std::vector<std::wstring> texts = {L"a,b",   L"1,234",        L"say \"hi\"", L"tab\there", L"x;y",
                                             L"l1\nl2", L"\U0001F600 ok", std::wstring(L"lone ") + wchar_t(0xDC00)};
    const std::vector<std::string> expected = {"a,b", "1234", "say \"hi\"", "tab\there", "x;y",
                                               "l1\nl2", "\xF0\x9F\x98\x80 ok", "lone \xEF\xBF\xBD"};
    for (const std::wstring& delimiter : {std::wstring(L","), std::wstring(L"\t"), std::wstring(L";")}) {
        std::vector<Cell> cells;
        for (std::size_t k = 0; k < texts.size(); ++k) cells.push_back({std::int64_t(k + 1), 2, texts[k], true});
        const auto rows = ReadDelimited(Cells(cells, delimiter), Corvane::Bast::U16ToU8(delimiter));
        ASSERT_EQ(rows.size(), texts.size());
        for (std::size_t k = 0; k < texts.size(); ++k) {
            ASSERT_EQ(rows[k].size(), 2u) << k;
            // The comma rule: a number's digit groups go with ",".
            const std::string want = delimiter != L"," && k == 1 ? "1,234" : expected[k];
            EXPECT_EQ(rows[k][1], want) << k;
        }
    }
}

TEST(SpreadsheetCells, RowListPadsColumnsAndRows)
{
    Morx::Options options;
    Morx::PDF2Spreadsheet sheet(options);
    std::vector<std::vector<std::wstring>> page;
    sheet.AddRowListCell(page, 1, 2, L"b");
    sheet.AddRowListCell(page, 1, 3, L"c");
    sheet.AddRowListCell(page, 3, 1, L"d");
    const std::vector<std::vector<std::wstring>> expected = {{L"", L"b", L"c"}, {}, {L"d"}};
    EXPECT_EQ(page, expected);
}

// A page of lines of 10-point text 12 points apart (closer than the gap
// that makes an empty row).
Tavro::Replay::TablePage Page(const std::vector<std::wstring>& lines, double spacing = 12)
{
    Tavro::Replay::TablePage table;
    table.width = 612;
    table.height = 792;
    const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
    for (std::size_t k = 0; k < lines.size(); ++k)
        Tavro::Test::AddGlyphLine(table, lines[k], 72, 100 + spacing * double(k), 10, font);
    return table;
}

// Converts the document's pages into delimited text.
std::string Convert(TextLinesDocument& doc, const Morx::Options& options, bool table = false)
{
    std::vector<Morx::PageSelection> pages;
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n)
        pages.push_back({doc.GetPage(n), {doc.GetPage(n)->GetUnrotatedPageRect()}});
    std::string out;
    Morx::SheetRowList rows;
    Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, options, table, std::wstring(), out, rows, nullptr);
    return out;
}

TEST(SpreadsheetConversion, PagesRowsAndColumns)
{
    Morx::Options options;
    {
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{Page({L"one", L"two", L"three"}), Page({L"four", L"five"})});
        EXPECT_EQ(Convert(doc, options), "one\ntwo\nthree\n\n\nfour\nfive");
        options.RowsBetweenPages = 0;
        EXPECT_EQ(Convert(doc, options), "one\ntwo\nthree\nfour\nfive");
        // A negative gap counts as none.
        options.RowsBetweenPages = -3;
        EXPECT_EQ(Convert(doc, options), "one\ntwo\nthree\nfour\nfive");
        options.RowsBetweenPages = 1 << 30;
        EXPECT_EQ(CodeOf([&] { Convert(doc, options); }), "Morx::wrongParam");
        options.RowsBetweenPages = 1;
    }
    {
        // A line clearly lower than the one before starts after an empty row.
        Tavro::Replay::TablePage page = Page({L"one", L"two"});
        Tavro::Test::AddGlyphLine(page, L"four", 72, 160, 10, std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica"));
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{page});
        EXPECT_EQ(Convert(doc, options), "one\ntwo\n\nfour");
    }
    {
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{Page({L"a      x      b", L"c             d"})});
        EXPECT_EQ(Convert(doc, options), "a,x,b\nc,,d");
    }
    {
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{Page({L"12-", L"1 234 567", L"Main Street"})});
        EXPECT_EQ(Convert(doc, options), "12-\n1234567\nMain Street");
        options.AllowTrailingMinus = true;
        EXPECT_EQ(Convert(doc, options), "-12\n1234567\nMain Street");
    }
}

// Hebrew and Arabic are drawn right to left: the glyphs of a line stand in
// visual order, and every cell sink gets the reading order.
TEST(SpreadsheetConversion, RightToLeftCellsInReadingOrder)
{
    // Visual order of "\u05E9\u05DC\u05D5\u05DD" (shalom) and of
    // "\u0646\u0635" (nass); the Latin line stays as it is.
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{
        Page({L"\u05DD\u05D5\u05DC\u05E9", L"\u0635\u0646", L"plain"})});
    const std::string logical = Corvane::Bast::U16ToU8(std::wstring(L"\u05E9\u05DC\u05D5\u05DD\n\u0646\u0635\nplain"));
    const std::string visual = Corvane::Bast::U16ToU8(std::wstring(L"\u05DD\u05D5\u05DC\u05E9\n\u0635\u0646\nplain"));
    Morx::Options options;
    EXPECT_EQ(Convert(doc, options), logical);
    options.ReorderRightToLeftCells = false;
    EXPECT_EQ(Convert(doc, options), visual);
    options.ReorderRightToLeftCells = true;

    std::vector<Morx::PageSelection> pages{{doc.GetPage(1), {doc.GetPage(1)->GetUnrotatedPageRect()}}};
    Morx::SheetRowList rows;
    std::string unused;
    Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, options, false, std::wstring(), unused, rows, nullptr,
                          Morx::SpreadsheetOutputKind::RowList);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][0], std::vector<std::wstring>{L"\u05E9\u05DC\u05D5\u05DD"});
    EXPECT_EQ(rows[0][1], std::vector<std::wstring>{L"\u0646\u0635"});
}

TEST(SpreadsheetConversion, ErrorsLeaveTheResultAlone)
{
    Morx::Options options;
    std::string out = "kept";
    Morx::SheetRowList rows;
    const Morx::DocumentInformation info;
    EXPECT_EQ(CodeOf([&] { Morx::PDF2Spreadsheet(info, {}, options, false, std::wstring(), out, rows, nullptr); }),
              "Morx::operationNotAvailable");
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(CodeOf([&] { Morx::PDF2Spreadsheet(info, {}, options, true, std::wstring(), out, rows, nullptr); }),
              "Morx::operationNotAvailable");
    EXPECT_EQ(out, "kept");

    TextLinesDocument doc({{L"a"}, {L"b"}});
    const std::vector<Morx::PageSelection> pages = {{doc.GetPage(1), {doc.GetPage(1)->GetUnrotatedPageRect()}},
                                                    {doc.GetPage(2), {doc.GetPage(2)->GetUnrotatedPageRect()}}};
    EXPECT_EQ(CodeOf([&] { Morx::PDF2Spreadsheet(info, pages, options, true, std::wstring(), out, rows, nullptr); }),
              "Morx::operationNotAvailable");
    EXPECT_EQ(CodeOf([&] {
                  Morx::PDF2Spreadsheet(info, pages, options, false, std::wstring(), out, rows, nullptr,
                                        Morx::SpreadsheetOutputKind::XLSXPackage);
              }),
              "Morx::wrongParam");
    doc.Lines(2).fails = true;
    EXPECT_EQ(CodeOf([&] { Morx::PDF2Spreadsheet(info, pages, options, false, std::wstring(), out, rows, nullptr); }),
              "Morx::pdfSyntax");
    EXPECT_EQ(out, "kept");
    doc.Lines(2).fails = false;
    Morx::PDF2Spreadsheet(info, pages, options, false, std::wstring(), out, rows, nullptr);
    EXPECT_EQ(out, "kepta\n\n\nb");
    Morx::SheetRowList list;
    std::string none;
    Morx::PDF2Spreadsheet(info, pages, options, false, std::wstring(), none, list, nullptr,
                          Morx::SpreadsheetOutputKind::RowList);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (std::vector<std::vector<std::wstring>>{{L"a"}}));
    EXPECT_EQ(list[1], (std::vector<std::vector<std::wstring>>{{L"b"}}));
    EXPECT_TRUE(none.empty());
}

// A monitor that asks to stop once a page has been reported.
class StopAfterFirst final : public Morx::ProgressMonitor {
public:
    bool Attach(std::int64_t& first, std::int64_t& last) override
    {
        first = 0;
        last = 100;
        return true;
    }
    void SetProgress(std::int64_t) override { ++reports; }
    void Detach() override {}
    bool IsAborted() override { return reports >= 1; }
    void SetMessage(int) override {}
    int reports{0};
};

// A monitor that raises when a reporter attaches: a library error, a
// standard exception or an exception of a foreign type.
class RaisingMonitor final : public Morx::ProgressMonitor {
public:
    explicit RaisingMonitor(int kind_) : kind(kind_) {}
    bool Attach(std::int64_t&, std::int64_t&) override
    {
        if (kind == 0) CORVANE_THROW(Morx::inconsistency, "RaisingMonitor::Attach", L"own");
        if (kind == 1) throw std::out_of_range("boom");
        throw 42;
    }
    void SetProgress(std::int64_t) override {}
    void Detach() override {}
    bool IsAborted() override { return false; }
    void SetMessage(int) override {}
    int kind;
};

TEST(SpreadsheetConversion, EveryFailureLeavesAsOneLibraryError)
{
    TextLinesDocument doc({{L"a"}, {L"b"}});
    const std::vector<Morx::PageSelection> pages = {{doc.GetPage(1), {doc.GetPage(1)->GetUnrotatedPageRect()}},
                                                    {doc.GetPage(2), {doc.GetPage(2)->GetUnrotatedPageRect()}}};
    const Corvane::Bast::ErrorInfo standard = Corvane::Bast::ErrorInfo::FromStdException(std::out_of_range("boom"));
    struct Case {
        int kind;
        std::string code, function;
        std::wstring data1;
    };
    const std::string driver = "Corvane::Morx::PDF2Spreadsheet::Conversion_Excel_Auto21";
    for (const Case& c : {Case{0, "Morx::inconsistency", "RaisingMonitor::Attach", L"own"},
                          Case{1, standard.code, driver, standard.Data1}, Case{2, "Morx::unknown", driver, L""}}) {
        RaisingMonitor monitor(c.kind);
        std::string out = "kept";
        Morx::SheetRowList rows;
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] {
                      Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, Morx::Options(), false,
                                            std::wstring(), out, rows, &monitor);
                  }, &raised),
                  c.code);
        ASSERT_EQ(raised.size(), 1u) << c.kind;
        EXPECT_EQ(std::string(raised.back().function), c.function);
        EXPECT_EQ(raised.back().Data1, c.data1);
        if (c.kind == 1) {
            EXPECT_EQ(raised.back().Data2, standard.Data2);
            EXPECT_EQ(raised.back().Data3, standard.Data3);
        } else {
            EXPECT_TRUE(raised.back().Data2.empty() && raised.back().Data3.empty() && raised.back().Data4.empty());
        }
        EXPECT_EQ(out, "kept");
    }
}

// Each page's end reports the pages finished; a single page reports
// nothing of the page loop's own.
TEST(SpreadsheetConversion, PagesReportTheirEnds)
{
    TextLinesDocument doc({{L"a"}, {L"b"}, {L"c"}});
    for (const std::size_t count : {std::size_t(3), std::size_t(1)}) {
        std::vector<Morx::PageSelection> pages;
        for (std::uint32_t n = 1; n <= count; ++n)
            pages.push_back({doc.GetPage(n), {doc.GetPage(n)->GetUnrotatedPageRect()}});
        RecordingMonitor monitor;
        std::string out;
        Morx::SheetRowList rows;
        Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, Morx::Options(), false, std::wstring(), out, rows,
                              &monitor);
        if (count == 1) {
            EXPECT_TRUE(monitor.all.empty());
        } else {
            ASSERT_FALSE(monitor.all.empty());
            EXPECT_EQ(monitor.all.front().first, 0);
            EXPECT_EQ(monitor.all.front().last, 3);
            EXPECT_EQ(monitor.all.front().values, (std::vector<std::int64_t>{1, 2, 3}));
        }
        EXPECT_EQ(out, count == 1 ? "a" : "a\n\n\nb\n\n\nc");
    }
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SpreadsheetConversion, FileSinkIsWholeOrAbsent)
{
    Tavro::Test::TempDir dir;
    const std::filesystem::path path = dir / "out.csv";
    const std::wstring wpath = Corvane::Bast::U8ToU16(path.string());
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{Page({L"a", L"b,c"}), Page({L"d"}), Page({L"e"})});
    std::vector<Morx::PageSelection> pages;
    for (std::uint32_t n = 1; n <= 3; ++n) pages.push_back({doc.GetPage(n), {doc.GetPage(n)->GetUnrotatedPageRect()}});
    Morx::Options options;
    std::string out;
    Morx::SheetRowList rows;
    Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, options, false, wpath, out, rows, nullptr);
    EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF" "a\r\n\"b,c\"\r\n\r\n\r\nd\r\n\r\n\r\ne");
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(CodeOf([&] {
                  Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, options, false, wpath, out, rows, nullptr);
              }),
              "Morx::fileSave");

    // A stop asked for during the second page: aborted, the old file kept,
    // no temporary file left.
    StopAfterFirst stop;
    EXPECT_EQ(CodeOf([&] {
                  Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, options, false, wpath, out, rows, &stop,
                                        Morx::SpreadsheetOutputKind::DelimitedText, true);
              }),
              "Bast::aborted");
    EXPECT_EQ(ReadAll(path).substr(0, 4), "\xEF\xBB\xBF" "a");
    const std::filesystem::path fresh = dir / "fresh.csv";
    StopAfterFirst stopFresh;
    EXPECT_EQ(CodeOf([&] {
                  Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, options, false,
                                        Corvane::Bast::U8ToU16(fresh.string()), out, rows, &stopFresh);
              }),
              "Bast::aborted");
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // A file that cannot be created is the conversion's fileOpen, over the
    // system's reason.
    Corvane::Bast::Errors raised;
    EXPECT_EQ(CodeOf([&] {
                  Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, options, false,
                                        Corvane::Bast::U8ToU16((dir / "no folder" / "x.csv").string()), out, rows,
                                        nullptr);
              }, &raised),
              "Morx::fileOpen");
    EXPECT_EQ(std::string(raised.back().function), "Corvane::Morx::PDF2Spreadsheet::Conversion_Excel_Auto21");
    EXPECT_GE(raised.size(), 2u);
    EXPECT_TRUE(out.empty());
}

TEST(SpreadsheetConversion, FullDiskIsAFailure)
{
    Tavro::Test::TempDir dir;
    const std::filesystem::path path = dir / "full.csv";
    std::vector<std::wstring> lines(400, L"some text of the page that fills the file");
    TextLinesDocument doc({lines, lines});
    // In a child whose files may not grow past 1 KiB.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<Morx::PageSelection> pages;
        for (std::uint32_t n = 1; n <= 2; ++n)
            pages.push_back({doc.GetPage(n), {doc.GetPage(n)->GetUnrotatedPageRect()}});
        std::string out;
        Morx::SheetRowList rows;
        const std::string code = CodeOf([&] {
            Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, Morx::Options(), false,
                                  Corvane::Bast::U8ToU16(path.string()), out, rows, nullptr);
        });
        _exit(code == "Morx::fileIO" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
}

}  // namespace

namespace {

// A page of one-character tokens (or of the text given) in a grid of
// `columns` columns.
Tavro::Replay::TablePage CharacterGrid(int rows, int columns, const std::wstring& text = L"")
{
    Tavro::Replay::TablePage table;
    table.width = (text.size() * 6.0 + 14) * columns + 40;
    table.height = 14.0 * rows + 100;
    const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            Tavro::Test::AddGlyphLine(table, text.empty() ? std::wstring(1, wchar_t(L'a' + (r + c) % 26)) : text,
                                      (text.size() * 6.0 + 14) * c + 20, 50 + 14.0 * r, 10, font);
    return table;
}

// A monospaced report of `lines` lines, columns apart by runs of spaces.
Tavro::Replay::TablePage CourierReport(int lines)
{
    Tavro::Replay::TablePage table;
    table.width = 612;
    table.height = 12.0 * lines + 100;
    const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Courier");
    for (int k = 0; k < lines; ++k) {
        wchar_t line[96];
        std::swprintf(line, 96, L"Item %05d ....    %6d    %10d.%02d    C%03d", k, k * 37 % 9000, k * 79 % 250000,
                      k % 100, k % 97);
        Tavro::Test::AddGlyphLine(table, line, 36, 50 + 12.0 * k, 10, font);
    }
    return table;
}

TEST(SpreadsheetConversion, NoColumnLimit)
{
    // 300 columns: every row keeps all of them, the last beyond 255.
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{CharacterGrid(3, 300)});
    const std::string text = Convert(doc, Morx::Options());
    std::size_t lines = 0;
    for (std::size_t from = 0; from <= text.size(); ++lines) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        EXPECT_EQ(std::count(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(end), ','), 299);
        from = end + 1;
    }
    EXPECT_EQ(lines, 3u);
}

TEST(SpreadsheetConversion, HostilePagesStayWithinBudgets)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 10;
    limits.memoryBytes = 500ull << 20;
    struct Case {
        const char* name;
        Tavro::Replay::TablePage quarter, whole;
    };
    // The larger pages have half the sizes of the tool check's pages
    // (sheets-check.py), whose drawing alone takes most of the budget; a
    // quarter of them under the sanitizers.
    const int d = Tavro::Test::kAddressSanitizer ? 2 : 1;
    const std::vector<Case> cases = {
        {"character grid", CharacterGrid(42 / d, 300), CharacterGrid(167 / d, 300)},
        {"courier report", CourierReport(2500 / d), CourierReport(10000 / d)},
        {"signed amounts", CharacterGrid(10 / d, 500, L"12$"), CharacterGrid(40 / d, 500, L"12$")}};
    for (const Case& c : cases) {
        double cpu[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const Tavro::Replay::TablePage& page = k == 0 ? c.quarter : c.whole;
            const auto result = Tavro::Test::RunLimited(
                [&] {
                    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{page});
                    return Convert(doc, Morx::Options()).empty() ? 1 : 0;
                },
                limits);
            EXPECT_TRUE(result.WithinLimits(limits)) << c.name << ": " << result.Describe();
            cpu[k] = result.cpuSeconds;
        }
        // Four times the tokens cost four times the time where the work
        // grows with the page, sixteen times where it grows with its
        // square: the bound sits between, far from both, so a loaded
        // machine does not cross it.
        EXPECT_LE(cpu[1], 8.0 * cpu[0] + 0.3) << c.name << ": " << cpu[0] << " s, then " << cpu[1] << " s";
    }
}

}  // namespace

namespace {

// A chain of selected text tokens: text, left, right, row, column each.
struct GridToken {
    std::wstring text;
    float x1, x2;
    int row, column;
};

std::vector<std::unique_ptr<Morx::TextToken>> Chain(const std::vector<GridToken>& cells)
{
    std::vector<std::unique_ptr<Morx::TextToken>> tokens;
    for (const GridToken& c : cells) {
        auto t = std::make_unique<Morx::TextToken>(c.x1, c.x2, 100.0f + 12 * float(c.row), 90.0f + 12 * float(c.row),
                                                   false);
        for (std::size_t k = 0; k < c.text.size(); ++k)
            t->AddCharBack(c.text[k], 2, c.x1 + float(k) * (c.x2 - c.x1) / float(c.text.size()), {}, false);
        t->row = c.row;
        t->column = c.column;
        t->use = true;
        t->fontSize = 10;
        if (!tokens.empty()) {
            tokens.back()->next = t.get();
            t->previous = tokens.back().get();
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

TEST(SpreadsheetFixUps, DotsColumnsAndRotation)
{
    Morx::Options options;
    Morx::PDF2Spreadsheet sheet(options);
    {
        auto chain = Chain({{L"...Total", 0, 40, 1, 1}, {L".5", 0, 10, 2, 1}, {L".5", 0, 10, 3, 1}, {L"....", 0, 20, 4, 1}});
        chain[2]->afterLeader = true;
        sheet.StripLeadingDots(chain.front().get());
        EXPECT_EQ(chain[0]->GetText(), L"Total");
        EXPECT_EQ(chain[1]->GetText(), L".5");
        EXPECT_EQ(chain[2]->GetText(), L"5");
        EXPECT_EQ(chain[3]->GetText(), L"....");
    }
    {
        // A token of row 2 put into column 1 lies right of the gap between
        // the columns: it moves to column 2, where its row has room.
        auto chain = Chain({{L"a1", 10, 30, 1, 1}, {L"b1", 50, 70, 1, 2}, {L"a2", 10, 35, 2, 1}, {L"b2", 52, 68, 2, 1}});
        sheet.ResolveColumnOverlaps(chain.front().get());
        EXPECT_EQ(chain[3]->column, 2);
        EXPECT_EQ(chain[2]->column, 1);
        // A token spanning the gap leaves the pair as it was.
        auto spanning = Chain({{L"a1", 10, 30, 1, 1}, {L"b1", 50, 70, 1, 2}, {L"a2", 10, 60, 2, 1}, {L"b2", 62, 68, 2, 1}});
        sheet.ResolveColumnOverlaps(spanning.front().get());
        EXPECT_EQ(spanning[3]->column, 1);
        // So does a column between the pair and the last one that starts
        // inside the first one's extent.
        auto third = Chain({{L"a1", 10, 30, 1, 1}, {L"b1", 50, 70, 1, 2}, {L"c1", 60, 80, 1, 3},
                            {L"d1", 90, 99, 1, 4}, {L"a2", 10, 35, 2, 1}, {L"b2", 52, 68, 2, 1}});
        sheet.ResolveColumnOverlaps(third.front().get());
        EXPECT_EQ(third[5]->column, 1);
        // The last column itself does not: the pair is split.
        auto last = Chain({{L"a1", 10, 30, 1, 1}, {L"b1", 50, 70, 1, 2}, {L"c1", 60, 80, 1, 3},
                           {L"a2", 10, 35, 2, 1}, {L"b2", 52, 68, 2, 1}});
        sheet.ResolveColumnOverlaps(last.front().get());
        EXPECT_EQ(last[4]->column, 2);
        EXPECT_EQ(last[3]->column, 1);
        // Text without a column reaching into the first one's extent
        // leaves the pair as it was, as a column before it would.
        auto columnless = Chain({{L"a1", 10, 30, 1, 1}, {L"b1", 50, 70, 1, 2}, {L"a2", 10, 35, 2, 1},
                                 {L"b2", 52, 68, 2, 1}, {L"n3", 5, 20, 3, 0}});
        sheet.ResolveColumnOverlaps(columnless.front().get());
        EXPECT_EQ(columnless[3]->column, 1);
        EXPECT_EQ(columnless[4]->column, 0);
    }
    {
        // Lone first-column text under a row whose second token starts at
        // the same place takes that token's successor's column.
        auto chain = Chain({{L"x", 10, 20, 1, 1}, {L"y", 40, 60, 1, 2}, {L"z", 80, 90, 1, 3}, {L"w", 41, 50, 2, 1}});
        Morx::RealignFirstColumnTokens(chain.front().get());
        EXPECT_EQ(chain[3]->column, 3);
    }
    {
        auto chain = Chain({{L"up", 0, 10, 1, 1}, {L"full", 0, 10, 2, 1}, {L"side", 0, 10, 3, 1}});
        chain[1]->rotation = 360;
        chain[2]->rotation = 90;
        for (auto& t : chain) t->use = false;
        EXPECT_TRUE(Morx::MarkRotatedTextTokens(chain.front().get(), true));
        EXPECT_FALSE(chain[0]->use || chain[1]->use);
        EXPECT_TRUE(chain[2]->use);
        EXPECT_TRUE(Morx::MarkRotatedTextTokens(chain.front().get(), false));
        EXPECT_FALSE(chain[2]->use);
        chain[2]->rotation = 0;
        EXPECT_FALSE(Morx::MarkRotatedTextTokens(chain.front().get(), true));
        EXPECT_FALSE(chain[0]->use || chain[2]->use);
    }
}

// Tokens of a point's width or less take no part in the split of two
// overlapping columns, and a token whose cell on the other side of the gap
// is taken keeps its column.
TEST(SpreadsheetFixUps, NarrowTokensAndTakenCellsKeepTheirColumn)
{
    Morx::Options options;
    Morx::PDF2Spreadsheet sheet(options);
    struct Case {
        const char* name;
        std::vector<GridToken> tokens;
        std::vector<int> columns;  // afterwards
    };
    const Case cases[] = {
        {"b2 moves right of the gap",
         {{L"a1", 10, 30, 1, 1}, {L"b1", 50, 70, 1, 2}, {L"a2", 10, 35, 2, 1}, {L"b2", 52, 68, 2, 1}},
         {1, 2, 1, 2}},
        {"a narrow token right of the gap stays",
         {{L"a1", 10, 30, 1, 1}, {L"b1", 50, 70, 1, 2}, {L"a2", 10, 35, 2, 1}, {L"b2", 52, 68, 2, 1},
          {L".", 80, 81, 3, 1}},
         {1, 2, 1, 2, 1}},
        {"the cell right of the gap is taken",
         {{L"a1", 10, 30, 1, 1}, {L"b1", 50, 70, 1, 2}, {L"a2", 10, 35, 2, 1}, {L"b2", 52, 68, 2, 1},
          {L"d2", 55, 60, 2, 2}},
         {1, 2, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chain = Chain(c.tokens);
        sheet.ResolveColumnOverlaps(chain.front().get());
        std::vector<int> columns;
        for (const auto& t : chain) columns.push_back(t->column);
        EXPECT_EQ(columns, c.columns);
    }
}

// --- the table layout: columns from the page's band layout

// A page of words placed at (x, y), 10-point glyphs 6 points wide.
struct Word {
    std::wstring text;
    double x, y;
};
Tavro::Replay::TablePage WordsPage(const std::vector<Word>& words, const wchar_t* fontName = L"Helvetica")
{
    Tavro::Replay::TablePage table;
    table.width = 612;
    table.height = 792;
    const auto font = std::make_shared<Tavro::Replay::ReplayFont>(fontName);
    for (const Word& w : words) Tavro::Test::AddGlyphLine(table, w.text, w.x, w.y, 10, font);
    return table;
}

std::shared_ptr<std::vector<Morx::ColumnLine>> Lines(const std::vector<double>& xs)
{
    auto lines = std::make_shared<std::vector<Morx::ColumnLine>>();
    for (double x : xs) lines->push_back({x});
    return lines;
}

// One band over the whole page with these column lines. The layout has no
// row lines of its own: the sheet rows follow the text rows (with the
// layout's own row lines the whole band would be one sheet row).
std::shared_ptr<Morx::PageBandLayout> OneBand(const std::vector<double>& xs, int splitMode = 0)
{
    auto layout = std::make_shared<Morx::PageBandLayout>();
    layout->bands.push_back({0, Lines(xs), nullptr});
    layout->splitMode = splitMode;
    layout->customRowLines = false;
    return layout;
}

std::string ConvertWithLayout(TextLinesDocument& doc, const std::shared_ptr<Morx::PageBandLayout>& layout,
                              bool table = true)
{
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) doc.GetPage(n)->SetBandLayout(layout);
    return Convert(doc, Morx::Options(), table);
}

TEST(SpreadsheetTableLayout, PagesAnswerFromTheirBandLayout)
{
    TextLinesDocument doc({{L"a"}, {L"b"}});
    Morx::Page& page = *doc.GetPage(1);
    auto layout = std::make_shared<Morx::PageBandLayout>();
    auto table = std::make_shared<Morx::TableStructure>();
    table->verticalLines = {{10, 2}, {50, 0}, {90, 0}, {130, 2}};
    auto open = std::make_shared<Morx::TableStructure>();
    open->verticalLines = {{10, 0}, {50, 0}};
    layout->bands = {{0, Lines({60}), nullptr}, {110, Lines({60, 200}), table}, {300, Lines({60, 100, 200}), open}};
    layout->evenPagesShift = 15;
    page.SetBandLayout(layout);
    doc.GetPage(2)->SetBandLayout(layout);
    // A token's band: the first whose successor lies at or below its row.
    Morx::TextToken token(72, 80, 0, -10, false);
    token.use = true;
    for (const auto& [value, band] : std::vector<std::pair<int, int>>{
             {-5, 0}, {0, 0}, {110, 0}, {111, 1}, {300, 1}, {301, 2}, {5000, 2}}) {
        token.rowValue = value;
        EXPECT_EQ(Morx::Page::GetTokenHorLineIndex(&page, token, true), band) << value;
    }
    token.y1 = 111.7f;
    EXPECT_EQ(Morx::Page::GetTokenHorLineIndex(&page, token, false), 1);
    token.use = false;
    EXPECT_EQ(Morx::Page::GetTokenHorLineIndex(&page, token, true), -1);
    EXPECT_EQ(Morx::Page::GetTokenHorLineIndex(nullptr, token, true), -1);
    EXPECT_EQ(page.GetVertLinesMaxNum(), 3);
    EXPECT_EQ(page.GetHLsNum(), 3);
    EXPECT_EQ(page.GetHorLinePos(1), 110);
    EXPECT_EQ(CodeOf([&] { page.GetHorLinePos(3); }), "Morx::outOfRange");
    // A table's rectangle: from its first body line to the line after its
    // last body column, or the page's edge when there is none.
    const auto r0 = page.GetTableRect(0);
    EXPECT_EQ(std::vector<double>({r0.x0, r0.y0, r0.x1, r0.y1}), std::vector<double>({50, 110, 130, 300}));
    const auto r1 = page.GetTableRect(1);
    EXPECT_EQ(std::vector<double>({r1.x0, r1.y0, r1.x1, r1.y1}), std::vector<double>({10, 300, 612, 792}));
    EXPECT_EQ(CodeOf([&] { page.GetTableRect(2); }), "Morx::outOfRange");
    // The shift applies on even pages.
    EXPECT_EQ(page.ColumnLineShift(), 0);
    EXPECT_EQ(doc.GetPage(2)->ColumnLineShift(), 15);
    EXPECT_EQ(doc.GetPage(2)->GetTableRect(0).x0, 65);
}

TEST(SpreadsheetTableLayout, DenseLayoutsStayWithinBudgets)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 10;
    limits.memoryBytes = 500ull << 20;
    const int d = Tavro::Test::kAddressSanitizer ? 2 : 1;
    // A column line every 0.6 point (990 of them: a column number from
    // 1000 on is beyond the grid), a band every 7 points, text split at
    // every line it crosses.
    auto lines = std::make_shared<std::vector<Morx::ColumnLine>>();
    for (int k = 0; k < 990; ++k) lines->push_back({0.6 * k});
    auto layout = std::make_shared<Morx::PageBandLayout>();
    for (double y = 0; y < 125000; y += 7) layout->bands.push_back({y, lines, nullptr});
    layout->splitMode = 1;
    for (const auto& page : {CharacterGrid(167 / d, 300), CourierReport(5000 / d)}) {
        const auto result = Tavro::Test::RunLimited(
            [&] {
                TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{page});
                doc.GetPage(1)->SetBandLayout(layout);
                // A table row of more than 100 columns cannot be collected:
                // a clear refusal is within the budget too.
                try {
                    return Convert(doc, Morx::Options(), true).empty() ? 1 : 0;
                } catch (const Corvane::Bast::Errors& e) {
                    return e.LastCode() == "Morx::outDocCannotFitData" ? 0 : 3;
                }
            },
            limits);
        EXPECT_TRUE(result.WithinLimits(limits)) << page.glyphs.size() << ": " << result.Describe();
    }
}

TEST(SpreadsheetTableLayout, ColumnLinesGiveTheColumns)
{
    // The column between 160 and 240 holds no text: it stays an empty
    // column of the sheet, where the plain layout closes it up.
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{WordsPage({{L"Name", 72, 100},
                                                                           {L"Qty", 250, 100},
                                                                           {L"Price", 350, 100},
                                                                           {L"Apples", 72, 112},
                                                                           {L"12", 250, 112},
                                                                           {L"3.50", 350, 112},
                                                                           {L"Pears", 72, 124},
                                                                           {L"7", 256, 124},
                                                                           {L"12.00", 350, 124}})});
    const auto layout = OneBand({60, 160, 240, 340});
    EXPECT_EQ(ConvertWithLayout(doc, layout, false), "Name,Qty,Price\nApples,12,3.50\nPears,7,12.00");
    EXPECT_EQ(ConvertWithLayout(doc, layout), "Name,,Qty,Price\nApples,,12,3.50\nPears,,7,12.00");
    // Two words between the same lines share their cell.
    EXPECT_EQ(ConvertWithLayout(doc, OneBand({60, 340})), "Name Qty,Price\nApples 12,3.50\nPears 7,12.00");
    // A page without a band layout refuses the table layout.
    doc.GetPage(1)->SetBandLayout(nullptr);
    EXPECT_EQ(CodeOf([&] { Convert(doc, Morx::Options(), true); }), "Morx::operationNotAvailable");
}

TEST(SpreadsheetTableLayout, ColumnsBeyondTheGridAndBandsWithoutLinesAreRefused)
{
    // A column line every half point: a word at x 550 falls past line 1000,
    // beyond the cell grid, and the refusal names its column.
    std::vector<double> dense;
    for (int k = 0; k < 1200; ++k) dense.push_back(0.5 * k);
    TextLinesDocument wide(std::vector<Tavro::Replay::TablePage>{WordsPage({{L"far", 550, 100}})});
    Corvane::Bast::Errors raised;
    EXPECT_EQ(CodeOf([&] { ConvertWithLayout(wide, OneBand(dense)); }, &raised), "Morx::notEnoughResources");
    ASSERT_FALSE(raised.empty());
    EXPECT_STREQ(raised.back().function, "Corvane::Morx::Tokenizer::CalculateTokenPositions_Columns");
    EXPECT_GE(std::stol(raised.back().Data1), 1000);
    // The second band has no column lines to place its text by.
    auto layout = std::make_shared<Morx::PageBandLayout>();
    layout->bands.push_back({0, Lines({60, 300}), nullptr});
    layout->bands.push_back({110, Lines({}), nullptr});
    layout->customRowLines = false;
    TextLinesDocument banded(
        std::vector<Tavro::Replay::TablePage>{WordsPage({{L"top", 72, 100}, {L"below", 72, 130}})});
    EXPECT_EQ(CodeOf([&] { ConvertWithLayout(banded, layout); }, &raised), "Morx::inconsistency");
    ASSERT_FALSE(raised.empty());
    EXPECT_STREQ(raised.back().function, "Corvane::Morx::Tokenizer::GetClosestLineIndexExcel");
}

TEST(SpreadsheetTableLayout, TextCrossingAColumnLineSplitsByTheSplitMode)
{
    // "Alpha Beta" with a column line through its space.
    struct Case {
        int splitMode;
        std::string expected;
    };
    for (const Case& c : {Case{0, "Alpha Beta"}, Case{1, "Alpha,Beta"}, Case{2, "Alpha,Beta"},
                          Case{3, "Alpha Beta"}, Case{4, "Alpha Beta"}}) {
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{WordsPage({{L"Alpha Beta", 72, 100}})});
        EXPECT_EQ(ConvertWithLayout(doc, OneBand({60, 105, 300}, c.splitMode)), c.expected) << c.splitMode;
    }
    // Where text is split, a number reaching over a line by more than its
    // font size moves to the next column; a word reaching over it by less
    // than it lies left of it stays. A line through the middle of a word
    // splits it only in split mode 1.
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{
        WordsPage({{L"x", 72, 100}, {L"1234567", 100, 100}, {L"y", 72, 112}, {L"abcdefg", 90, 112}})});
    EXPECT_EQ(ConvertWithLayout(doc, OneBand({60, 120, 300}, 2)), "x,1234567\ny abcdefg");
    EXPECT_EQ(ConvertWithLayout(doc, OneBand({60, 120, 300}, 1)), "x 123,4567\ny abcde,fg");
}

TEST(SpreadsheetTableLayout, EachBandHasItsOwnLinesAndEvenPagesShiftThem)
{
    auto layout = std::make_shared<Morx::PageBandLayout>();
    layout->bands.push_back({0, Lines({60, 300}), nullptr});
    layout->bands.push_back({110, Lines({60, 160, 300}), nullptr});
    layout->evenPagesShift = 40;
    const auto page = WordsPage({{L"Title", 72, 100}, {L"Report", 200, 100}, {L"A", 72, 130}, {L"B", 180, 130}});
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{page, page});
    Morx::Options options;
    options.RowsBetweenPages = 0;
    for (std::uint32_t n = 1; n <= 2; ++n) doc.GetPage(n)->SetBandLayout(layout);
    // On page 2 the lower band's middle line stands at 200: B, at 180, is
    // left of it.
    EXPECT_EQ(Convert(doc, options, true), "Title Report\nA,B\nTitle Report\nA B");
}

// Bands at 0, 105, 140 and 155 with the layout's own row lines: each band
// is one sheet row. The second holds two lines of text in its first
// column, the third none.
std::shared_ptr<Morx::PageBandLayout> RowBands(const std::shared_ptr<Morx::TableStructure>& table = nullptr)
{
    auto layout = std::make_shared<Morx::PageBandLayout>();
    const auto lines = Lines({60, 160, 260, 360});
    for (double y : {0.0, 105.0, 140.0, 155.0}) layout->bands.push_back({y, lines, table});
    return layout;
}

Tavro::Replay::TablePage RowBandsPage(const std::wstring& second = L"12", const std::wstring& third = L"3.50")
{
    return WordsPage({{L"Item", 72, 100},
                      {L"Qty", 170, 100},
                      {L"Price", 270, 100},
                      {L"Apples", 72, 120},
                      {second, 170, 120},
                      {third, 270, 120},
                      {L"Green", 72, 132},
                      {L"Pears", 72, 170},
                      {L"7", 170, 170},
                      {L"12.00", 270, 170}});
}

TEST(SpreadsheetTableLayout, TheLayoutsOwnRowLinesMakeEachBandOneRow)
{
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{RowBandsPage()});
    Morx::Options options;
    doc.GetPage(1)->SetBandLayout(RowBands());
    // The two lines of the first column's cell are one cell (quoted, its
    // line break kept); the empty band leaves no row.
    EXPECT_EQ(Convert(doc, options, true), "Item,Qty,Price\n\"Apples\nGreen\",12,3.50\nPears,7,12.00");
    // Counted, the empty band is an empty row.
    options.CountEmptyLineRows = true;
    EXPECT_EQ(Convert(doc, options, true), "Item,Qty,Price\n\"Apples\nGreen\",12,3.50\n\nPears,7,12.00");
    // A column outside the band's table is left out, the columns to its
    // right moving left.
    auto table = std::make_shared<Morx::TableStructure>();
    table->verticalLines = {{60, 0}, {160, 2}, {260, 0}};
    doc.GetPage(1)->SetBandLayout(RowBands(table));
    EXPECT_EQ(Convert(doc, Morx::Options(), true), "Item,Price\n\"Apples\nGreen\",3.50\nPears,12.00");
    // The table's header and footer limits leave out the rows beyond them.
    auto limited = RowBands(table);
    limited->useHeader = limited->useFooter = true;
    limited->headerPos = 104;
    limited->footerPos = 150;
    doc.GetPage(1)->SetBandLayout(limited);
    EXPECT_EQ(Convert(doc, Morx::Options(), true), "\"Apples\nGreen\",3.50");
    doc.GetPage(1)->SetBandLayout(RowBands(table));
    // The row list takes the same cells.
    std::vector<Morx::PageSelection> pages = {{doc.GetPage(1), {doc.GetPage(1)->GetUnrotatedPageRect()}}};
    std::string none;
    Morx::SheetRowList rows;
    Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, Morx::Options(), true, std::wstring(), none, rows,
                          nullptr, Morx::SpreadsheetOutputKind::RowList);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::vector<std::wstring>>{
                           {L"Item", L"Price"}, {L"Apples\nGreen", L"3.50"}, {L"Pears", L"12.00"}}));
}

TEST(SpreadsheetTableLayout, LineJumpsAndCompactedRowsSetWhereTheNextPageStarts)
{
    // Without row lines of its own the layout's rows follow the text; "c"
    // lies more than 20 points below "b", a line jump.
    const auto page = WordsPage({{L"a", 72, 100}, {L"b", 72, 112}, {L"c", 72, 150}});
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{page, page});
    for (std::uint32_t n = 1; n <= 2; ++n) doc.GetPage(n)->SetBandLayout(OneBand({60, 300}));
    struct Case {
        bool jumps, compact;
        std::string expected;
    };
    for (const Case& c : {Case{false, false, "a\nb\nc\na\nb\nc"}, Case{true, false, "a\nb\nc\n\n\na\nb\nc"},
                          Case{false, true, "a\nb\nc\n\na\nb\nc"}, Case{true, true, "a\nb\nc\n\n\na\nb\nc"}}) {
        Morx::Options options;
        options.RowsBetweenPages = 0;
        options.CountLineJumps = c.jumps;
        options.CompactRows = c.compact;
        EXPECT_EQ(Convert(doc, options, true), c.expected) << c.jumps << c.compact;
    }
}

std::string PackageEntry(const std::filesystem::path& path, const std::string& name)
{
    for (const auto& e : Tavro::Test::ReadZipEntries(path))
        if (e.name == name) return e.data;
    return "(missing " + name + ")";
}

// With a worksheet per page, each sheet's columns fit its own cells: a long
// word on page 1 widens page 1's column only, and page 2's sheet has no
// column it does not use.
TEST(SpreadsheetSheets, EachWorksheetFitsItsOwnColumns)
{
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{
        WordsPage({{L"Averyveryverylongword", 72, 100}, {L"x", 300, 100}, {L"y", 450, 100}}),
        WordsPage({{L"ab", 72, 100}})});
    Morx::Options options;
    options.SingleWorksheet = false;
    Tavro::Test::TempDir dir;
    std::vector<Morx::PageSelection> pages;
    for (std::uint32_t n = 1; n <= 2; ++n) pages.push_back({doc.GetPage(n), {doc.GetPage(n)->GetUnrotatedPageRect()}});
    std::string none;
    Morx::SheetRowList rows;
    Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, options, false, dir.WPath("s.xlsx"), none, rows, nullptr,
                          Morx::SpreadsheetOutputKind::XLSXPackage);
    const std::string one = PackageEntry(dir.Path() / "s.xlsx", "xl/worksheets/sheet1.xml");
    const std::string two = PackageEntry(dir.Path() / "s.xlsx", "xl/worksheets/sheet2.xml");
    const auto width = [](const std::string& sheet, int column) {
        const std::string key = "<col min=\"" + std::to_string(column) + "\" max=\"" + std::to_string(column) + "\" width=\"";
        const std::size_t at = sheet.find(key);
        return at == std::string::npos ? -1 : std::atoi(sheet.c_str() + at + key.size());
    };
    ASSERT_NE(two.find("<c r=\"A1\""), std::string::npos) << two;
    EXPECT_GT(width(one, 1), width(two, 1));
    EXPECT_GT(width(two, 1), 0);
    EXPECT_GT(width(one, 3), 0);
    EXPECT_EQ(width(two, 2), -1) << two.substr(0, 500);
}

// Lines of prose above a table start at its first column: a line wider
// than the first column, whose middle lies under a later one, stays in the
// first column, as does every line of the table's own first column.
TEST(SpreadsheetSheets, WideLinesAboveATableStartInItsFirstColumn)
{
    const std::vector<Word> table = {{L"Name", 72, 160},   {L"Amount", 230, 160}, {L"Note", 390, 160},
                                     {L"Alpha", 72, 172},  {L"1,234.50", 230, 172}, {L"Hi", 390, 172},
                                     {L"Beta", 72, 184},   {L"-42", 230, 184},    {L"12%", 390, 184},
                                     {L"Gamma", 72, 196},  {L"3.5", 230, 196},    {L"007", 390, 196}};
    const std::string rows = "Name,Amount,Note\nAlpha,1234.50,Hi\nBeta,-42,12%\nGamma,3.5,007";
    struct Case {
        std::vector<Word> above;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Reaching past the last column's line, and past the second's only.
        {{{L"Plain Latin text with bold words and italic words and red here.", 72, 100},
          {L"Visit https://example.com/page for more now.", 72, 112}},
         "Plain Latin text with bold words and italic words and red here.\nVisit https://example.com/page for more now.\n"},
        {{{L"Visit https://example.com/page for more now.", 72, 112}}, "Visit https://example.com/page for more now.\n"},
    };
    for (const Case& c : cases) {
        std::vector<Word> words = c.above;
        words.insert(words.end(), table.begin(), table.end());
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{WordsPage(words)});
        const std::string out = Convert(doc, Morx::Options());
        EXPECT_EQ(out.substr(0, c.expected.size()), c.expected) << out;
        EXPECT_NE(out.find(rows), std::string::npos) << out;
    }
}

// With decimal commas a number in that form reaches the row list in the
// point form, as it reaches the workbooks, in either layout; other text
// stays as it is.
TEST(SpreadsheetTableLayout, TheRowListTakesDecimalCommaNumbersInThePointForm)
{
    Morx::Options options;
    options.DecimalComma = true;
    auto listOf = [&](TextLinesDocument& doc, bool table) {
        const std::vector<Morx::PageSelection> pages = {{doc.GetPage(1), {doc.GetPage(1)->GetUnrotatedPageRect()}}};
        std::string none;
        Morx::SheetRowList rows;
        Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, options, table, std::wstring(), none, rows, nullptr,
                              Morx::SpreadsheetOutputKind::RowList);
        EXPECT_TRUE(none.empty());
        return rows;
    };
    TextLinesDocument plain(std::vector<Tavro::Replay::TablePage>{Page({L"1.234,50", L"Pears"})});
    const Morx::SheetRowList flowing = listOf(plain, false);
    ASSERT_EQ(flowing.size(), 1u);
    EXPECT_EQ(flowing[0], (std::vector<std::vector<std::wstring>>{{L"1,234.50"}, {L"Pears"}}));

    auto table = std::make_shared<Morx::TableStructure>();
    table->verticalLines = {{60, 0}, {160, 0}, {260, 0}};
    TextLinesDocument bands(std::vector<Tavro::Replay::TablePage>{RowBandsPage(L"42", L"1.234,50")});
    bands.GetPage(1)->SetBandLayout(RowBands(table));
    const Morx::SheetRowList tabled = listOf(bands, true);
    ASSERT_EQ(tabled.size(), 1u);
    ASSERT_GE(tabled[0].size(), 2u);
    EXPECT_EQ(tabled[0][1], (std::vector<std::wstring>{L"Apples\nGreen", L"42", L"1,234.50"}));
}

TEST(SpreadsheetTableLayout, AColumnsTypeKeepsItsNumbersText)
{
    // The second column is a text column: its numbers stay text, where the
    // third column's become numbers with their format. The cell of two
    // lines is text, wrapped.
    auto table = std::make_shared<Morx::TableStructure>();
    table->verticalLines = {{60, 0}, {160, 1}, {260, 0}};
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{RowBandsPage(L"42", L"1,234.50")});
    doc.GetPage(1)->SetBandLayout(RowBands(table));
    Tavro::Test::TempDir dir;
    const std::vector<Morx::PageSelection> pages = {{doc.GetPage(1), {doc.GetPage(1)->GetUnrotatedPageRect()}}};
    std::string none;
    Morx::SheetRowList rows;
    Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, Morx::Options(), true, dir.WPath("t.xlsx"), none, rows,
                          nullptr, Morx::SpreadsheetOutputKind::XLSXPackage);
    const std::string sheet = PackageEntry(dir.Path() / "t.xlsx", "xl/worksheets/sheet1.xml");
    const std::string styles = PackageEntry(dir.Path() / "t.xlsx", "xl/styles.xml");
    const std::string strings = PackageEntry(dir.Path() / "t.xlsx", "xl/sharedStrings.xml");
    // The text column: 42 and 7 are shared strings.
    for (const char* cell : {"<c r=\"B2\" s=\"1\" t=\"s\">", "<c r=\"B3\" s=\"1\" t=\"s\">"})
        EXPECT_NE(sheet.find(cell), std::string::npos) << cell;
    EXPECT_NE(strings.find("<t>42</t>"), std::string::npos);
    EXPECT_NE(strings.find("<t>7</t>"), std::string::npos);
    EXPECT_NE(strings.find("<t>Apples\nGreen</t>"), std::string::npos);
    // The general column: numbers with the formats their texts show.
    EXPECT_NE(sheet.find("<c r=\"C2\" s=\"2\">\n      <v>1234.5"), std::string::npos);
    EXPECT_NE(sheet.find("<c r=\"C3\" s=\"3\">\n      <v>12.0"), std::string::npos);
    EXPECT_NE(styles.find("<numFmt numFmtId=\"164\" formatCode=\"#,##0.00\" />"), std::string::npos);
    EXPECT_NE(styles.find("<numFmt numFmtId=\"165\" formatCode=\"0.00\" />"), std::string::npos);
    EXPECT_NE(styles.find("<xf numFmtId=\"164\" fontId=\"4\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                          "applyNumberFormat=\"1\" applyAlignment=\"1\"> <alignment wrapText=\"1\"/> </xf>"),
              std::string::npos)
        << styles;
    // A general column makes 42 a number.
    table->verticalLines = {{60, 0}, {160, 0}, {260, 0}};
    Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, Morx::Options(), true, dir.WPath("g.xlsx"), none, rows,
                          nullptr, Morx::SpreadsheetOutputKind::XLSXPackage);
    const std::string general = PackageEntry(dir.Path() / "g.xlsx", "xl/worksheets/sheet1.xml");
    EXPECT_EQ(general.find("<c r=\"B2\" s=\"1\" t=\"s\">"), std::string::npos);
    EXPECT_NE(general.find("<v>42.0"), std::string::npos) << general;
    // With decimal commas the number is read in that form.
    TextLinesDocument commas(std::vector<Tavro::Replay::TablePage>{RowBandsPage(L"42", L"1.234,50")});
    commas.GetPage(1)->SetBandLayout(RowBands(table));
    Morx::Options options;
    options.DecimalComma = true;
    Morx::PDF2Spreadsheet(Morx::DocumentInformation(),
                          {{commas.GetPage(1), {commas.GetPage(1)->GetUnrotatedPageRect()}}}, options, true,
                          dir.WPath("c.xlsx"), none, rows, nullptr, Morx::SpreadsheetOutputKind::XLSXPackage);
    const std::string decimal = PackageEntry(dir.Path() / "c.xlsx", "xl/worksheets/sheet1.xml");
    EXPECT_NE(decimal.find("<v>1234.5"), std::string::npos) << decimal;
}
// A ruled table found on the page, without row lines of the layout's own:
// a band starts at each of its horizontal rules and its table structure is
// the column grid of its vertical rules (the second column a text column).
// Text above and below the table lies in bands without a table.
std::shared_ptr<Morx::PageBandLayout> RuledTable(const std::shared_ptr<Morx::TableStructure>& table,
                                                 const std::vector<double>& rules = {90, 110, 140})
{
    auto layout = std::make_shared<Morx::PageBandLayout>();
    layout->customRowLines = false;
    const auto grid = Lines({60, 160, 260, 360});
    layout->bands.push_back({0, Lines({60, 360}), nullptr});
    for (double y : rules) layout->bands.push_back({y, grid, table});
    layout->bands.push_back({160, Lines({60, 360}), nullptr});
    return layout;
}

Tavro::Replay::TablePage RuledTablePage(bool textAfter = true)
{
    std::vector<Word> words = {{L"Stock report", 72, 80}, {L"Item", 72, 100},  {L"Code", 170, 100},
                               {L"Price", 270, 100},      {L"Apples", 72, 120}, {L"42", 170, 120},
                               {L"3.50", 270, 120},       {L"Green", 72, 132},  {L"Pears", 72, 150},
                               {L"7", 170, 150},          {L"12.00", 270, 150}};
    if (textAfter) words.push_back({L"Checked by Ann", 72, 180});
    return WordsPage(words);
}

TEST(SpreadsheetTableLayout, ATablesColumnGridMakesTableRowsWithoutTheLayoutsRowLines)
{
    // Each band between two rules of the table is one sheet row, the two
    // lines of its first cell joined; the text after the table follows its
    // last row. A table structure without a column grid leaves the text
    // rows as they are.
    auto table = std::make_shared<Morx::TableStructure>();
    table->verticalLines = {{60, 0}, {160, 1}, {260, 0}};
    auto noGrid = std::make_shared<Morx::TableStructure>();
    struct Case {
        std::shared_ptr<Morx::TableStructure> table;
        std::string expected;
    };
    for (const Case& c :
         {Case{table, "Stock report\nItem,Code,Price\n\"Apples\nGreen\",42,3.50\nPears,7,12.00\nChecked by Ann"},
          Case{noGrid, "Stock report\nItem,Code,Price\nApples,42,3.50\nGreen\nPears,7,12.00\nChecked by Ann"}}) {
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{RuledTablePage()});
        EXPECT_EQ(ConvertWithLayout(doc, RuledTable(c.table)), c.expected) << c.table->verticalLines.size();
    }
    // Counting the bands without text as empty rows: the text above the
    // table fills its band, and the rule at 143 leaves one band of the
    // table empty; the text after the table still follows its last row.
    Morx::Options counted;
    counted.CountEmptyLineRows = true;
    struct Counted {
        std::vector<double> rules;
        bool compact;
        std::string expected;
    };
    const std::string withEmptyBand =
        "Stock report\nItem,Code,Price\n\"Apples\nGreen\",42,3.50\n\nPears,7,12.00\nChecked by Ann";
    for (const Counted& c :
         {Counted{{90, 110, 140}, false,
                  "Stock report\nItem,Code,Price\n\"Apples\nGreen\",42,3.50\nPears,7,12.00\nChecked by Ann"},
          Counted{{90, 110, 138, 143}, false, withEmptyBand}, Counted{{90, 110, 138, 143}, true, withEmptyBand}}) {
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{RuledTablePage()});
        doc.GetPage(1)->SetBandLayout(RuledTable(table, c.rules));
        counted.CompactRows = c.compact;
        EXPECT_EQ(Convert(doc, counted, true), c.expected) << c.rules.size() << c.compact;
    }
    counted.CompactRows = false;
    // A page that ends in such a table: the next page starts below its
    // last row.
    {
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{RuledTablePage(false), RuledTablePage(false)});
        for (std::uint32_t n = 1; n <= 2; ++n) doc.GetPage(n)->SetBandLayout(RuledTable(table, {90, 110, 138, 143}));
        counted.RowsBetweenPages = 0;
        const std::string page = "Stock report\nItem,Code,Price\n\"Apples\nGreen\",42,3.50\n\nPears,7,12.00";
        EXPECT_EQ(Convert(doc, counted, true), page + "\n" + page);
    }

    // In a workbook the table's cells take their column's type and their
    // numbers' formats; the joined cell is text and the cells wrap.
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{RuledTablePage()});
    doc.GetPage(1)->SetBandLayout(RuledTable(table));
    Tavro::Test::TempDir dir;
    const std::vector<Morx::PageSelection> pages = {{doc.GetPage(1), {doc.GetPage(1)->GetUnrotatedPageRect()}}};
    std::string none;
    Morx::SheetRowList rows;
    Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, Morx::Options(), true, dir.WPath("t.xlsx"), none, rows,
                          nullptr, Morx::SpreadsheetOutputKind::XLSXPackage);
    const std::string sheet = PackageEntry(dir.Path() / "t.xlsx", "xl/worksheets/sheet1.xml");
    const std::string styles = PackageEntry(dir.Path() / "t.xlsx", "xl/styles.xml");
    const std::string strings = PackageEntry(dir.Path() / "t.xlsx", "xl/sharedStrings.xml");
    const auto cell = [&](const std::string& ref) {
        const std::size_t at = sheet.find("<c r=\"" + ref + "\"");
        return at == std::string::npos ? std::string() : sheet.substr(at, sheet.find("</c>", at) - at);
    };
    for (const char* text : {"A1", "A2", "B2", "C2", "A3", "B3", "A4", "B4", "A5"})
        EXPECT_NE(cell(text).find("t=\"s\""), std::string::npos) << text << ": " << cell(text);
    EXPECT_NE(cell("C3").find("<v>3.5"), std::string::npos) << cell("C3");
    EXPECT_NE(cell("C4").find("<v>12"), std::string::npos) << cell("C4");
    EXPECT_EQ(cell("A6"), "");
    for (const char* text : {"<t>Apples\nGreen</t>", "<t>42</t>", "<t>7</t>", "<t>Checked by Ann</t>"})
        EXPECT_NE(strings.find(text), std::string::npos) << text;
    EXPECT_NE(styles.find("<numFmt numFmtId=\"164\" formatCode=\"0.00\" />"), std::string::npos) << styles;
    EXPECT_NE(styles.find("<alignment wrapText=\"1\"/>"), std::string::npos) << styles;
}

TEST(SpreadsheetTableLayout, ABIFF2CellOfManyLinesStopsBelow255Characters)
{
    // Forty lines of ten characters in one band: the joined cell takes the
    // lines that keep it below 255 characters, without a line break after
    // the last.
    std::vector<Word> words;
    for (int k = 0; k < 40; ++k) words.push_back({L"line " + std::to_wstring(10000 + k), 72, 100 + 12.0 * k});
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{WordsPage(words)});
    auto layout = std::make_shared<Morx::PageBandLayout>();
    layout->bands.push_back({0, Lines({60, 300}), nullptr});
    doc.GetPage(1)->SetBandLayout(layout);
    Tavro::Test::TempDir dir;
    std::string none;
    Morx::SheetRowList rows;
    Morx::PDF2Spreadsheet(Morx::DocumentInformation(), {{doc.GetPage(1), {doc.GetPage(1)->GetUnrotatedPageRect()}}},
                          Morx::Options(), true, dir.WPath("t.xls"), none, rows, nullptr,
                          Morx::SpreadsheetOutputKind::BIFF2Workbook);
    const std::string bytes = Tavro::Test::ReadFile(dir.Path() / "t.xls");
    std::vector<std::string> labels;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        const unsigned id = (unsigned char)bytes[at] | (unsigned char)bytes[at + 1] << 8;
        const std::size_t n = (unsigned char)bytes[at + 2] | (unsigned char)bytes[at + 3] << 8;
        if (id == 0x0004 && n >= 8) labels.push_back(bytes.substr(at + 12, n - 8));
        at += 4 + n;
    }
    ASSERT_EQ(labels.size(), 1u);
    // 23 lines of 10 with 22 line breaks: 252 characters.
    std::string expected = "line 10000";
    for (int k = 1; k < 23; ++k) expected += "\nline " + std::to_string(10000 + k);
    EXPECT_EQ(labels[0], expected);
}

// An ordered chain of a page with a band layout, as the cell grid leaves
// it: 10-point text tokens with 6-point characters, row r at y 100 + 12 (r - 1).
class SheetChain {
public:
    explicit SheetChain(const std::shared_ptr<Morx::PageBandLayout>& layout)
        : doc(std::vector<Tavro::Replay::TablePage>{Tavro::Replay::TablePage{612, 792, {}}})
    {
        doc.GetPage(1)->SetBandLayout(layout);
        Morx::DrawSettings settings(options);
        settings.spreadsheetMode = true;
        tokenizer = std::make_unique<Morx::Tokenizer>(doc.GetPage(1), options, std::make_shared<Morx::FontTrackers>(),
                                                      settings);
    }
    void Add(const std::wstring& text, float x, int row, int column)
    {
        const float y = 100 + 12.0f * float(row - 1);
        auto* t = new Morx::TextToken(x, x + 6.0f * float(text.size()), y, y - 10, false);
        for (std::size_t k = 0; k < text.size(); ++k) t->AddCharBack(text[k], 0, x + 6.0f * float(k), {}, false);
        t->fontSize = 10;
        t->rightEdge = t->finalRightEdge = t->x2;
        t->use = true;
        t->excluded = false;
        t->row = row;
        t->rowValue = int(y);
        t->column = column;
        t->previous = tail;
        if (tail) tail->next = t;
        else tokenizer->firstOrderedToken = t;
        tail = t;
    }
    // "text@column" of each token in chain order.
    std::vector<std::wstring> Cells() const
    {
        std::vector<std::wstring> out;
        for (const Morx::Token* t = tokenizer->firstOrderedToken; t; t = t->next)
            if (t->use && !t->excluded) out.push_back(t->AsText().GetText() + L"@" + std::to_wstring(t->column));
        return out;
    }

    Morx::Options options;
    TextLinesDocument doc;
    std::unique_ptr<Morx::Tokenizer> tokenizer;

private:
    Morx::Token* tail{nullptr};
};

Morx::TableColumns Columns(const std::vector<int>& starts, const std::vector<int>& ends, int margin)
{
    Morx::TableColumns c;
    c.starts = starts;
    c.ends = ends;
    c.margin = margin;
    return c;
}

TEST(SpreadsheetTablePasses, PlacedRowsSplitAtTheirTablesGaps)
{
    // One run of four words three spaces apart; the table's columns and
    // the band's separators lie in the gaps. The gap before the last column
    // is never cut.
    const auto layout = OneBand({60, 110, 152, 200});
    const std::vector<Morx::TableColumns> columns = {
        Columns({720, 1200, 1620, 2100}, {1020, 1440, 1920, 2400}, 100)};
    struct Case {
        Morx::TablePlacement placement;
        std::vector<Morx::TableColumns> columns;
        std::vector<std::wstring> cells;
    };
    const std::vector<std::wstring> whole = {L"Alpha   Beta   Gamma   Delta@1"};
    for (const Case& c : {Case{{0, 100, 0, 100, 0, 1}, columns, {L"Alpha@1", L"Beta@2", L"Gamma   Delta@3"}},
                          Case{{0, 100, 0, 100, 0, 2}, columns, whole},  // another page's table
                          Case{{0, 100, 0, 112, 0, 1}, columns, whole},  // another row
                          Case{{0, 100, 0, 100, 0, 1},                   // two columns are never cut
                               {Columns({720, 1200}, {1020, 2400}, 100)}, whole}}) {
        SheetChain chain(layout);
        chain.Add(L"Alpha   Beta   Gamma   Delta", 72, 1, 1);
        EXPECT_EQ(chain.tokenizer->MapTokensToTableCells({c.placement}, c.columns), c.cells.size() > 1);
        EXPECT_EQ(chain.Cells(), c.cells) << c.placement.rowValue << " " << c.placement.pageNumber;
    }
    // A separator standing in the gap makes no cut when the row's next
    // token already takes the column.
    SheetChain taken(layout);
    taken.Add(L"Alpha   Beta", 72, 1, 1);
    taken.Add(L"Gamma", 162, 1, 2);
    EXPECT_FALSE(taken.tokenizer->MapTokensToTableCells({{0, 100, 0, 100, 0, 1}}, columns));
}

TEST(SpreadsheetTablePasses, AColumnGapSplitsOnlyWhenEnoughRowsShowIt)
{
    // Rows "RowNN  Item" with the table's gap at their double space: the
    // gap needs the evidence of dollarColumnMinCount (15) rows, unless a
    // row just below the table's start row shows it.
    struct Case {
        int rows;
        int startRowValue;
        int splits;
    };
    for (const Case& c : {Case{14, 50, 0}, Case{15, 50, 15}, Case{3, 100, 3}, Case{3, 50, 0}}) {
        SheetChain chain(OneBand({60, 108, 300}));
        for (int k = 0; k < c.rows; ++k) {
            wchar_t name[8];
            std::swprintf(name, 8, L"Row%02d", k);
            chain.Add(std::wstring(name) + L"  Item", 72, k + 1, 1);
        }
        const std::vector<Morx::TableColumns> columns = {Columns({720, 1140}, {1020, 1380}, 100)};
        const int found = chain.tokenizer->MapCellsToTableColumns({{0, c.startRowValue, 0, 0, 0, 1}}, columns, 2);
        EXPECT_EQ(found, c.splits ? 1 : 0) << c.rows;
        const auto cells = chain.Cells();
        EXPECT_EQ(int(cells.size()), c.rows + c.splits) << c.rows;
        if (c.splits) EXPECT_EQ(std::vector<std::wstring>(cells.begin(), cells.begin() + 2),
                                (std::vector<std::wstring>{L"Row00@1", L"Item@2"}));
    }
    // The placement of the page before counts too, without a start row.
    SheetChain later(OneBand({60, 108, 300}));
    for (int k = 0; k < 15; ++k) later.Add(L"Rowxx  Item", 72, k + 1, 1);
    EXPECT_EQ(later.tokenizer->MapCellsToTableColumns({{0, 100, 0, 0, 0, 0}},
                                                      {Columns({720, 1140}, {1020, 1380}, 100)}, 2),
              2);
}

TEST(SpreadsheetTablePasses, WideTablesSplitTheirSpanningRowsAtTheirColumns)
{
    // Eight columns 30 points wide, 12 apart, from 72; the band's
    // separators at their starts. "bb     cc" spans columns 3 and 4.
    std::vector<int> starts, ends;
    std::vector<double> lines;
    for (int i = 0; i < 8; ++i) {
        starts.push_back((72 + 42 * i) * 10);
        ends.push_back((72 + 42 * i + 30) * 10);
        lines.push_back(72 + 42 * i);
    }
    for (int n : {8, 7}) {
        auto layout = OneBand(lines);
        layout->cellColumns.push_back(Columns(std::vector<int>(starts.begin(), starts.begin() + n),
                                              std::vector<int>(ends.begin(), ends.begin() + n), 60));
        layout->cellPlacements.push_back({0, 100, 0, 0, 0, 1});
        SheetChain chain(layout);
        chain.Add(L"a0", 72, 1, 1);
        chain.Add(L"a1", 114, 1, 2);
        chain.Add(L"bb     cc", 156, 1, 3);
        for (int i = 4; i < n; ++i) chain.Add(L"a" + std::to_wstring(i), float(72 + 42 * i), 1, i + 1);
        chain.tokenizer->CollectTableCellVectors(layout->cellPlacements, layout->cellColumns);
        const auto cells = chain.Cells();
        ASSERT_GE(cells.size(), 3u);
        if (n == 8) EXPECT_EQ(std::vector<std::wstring>(cells.begin() + 2, cells.begin() + 4),
                              (std::vector<std::wstring>{L"bb@3", L"cc@4"}));
        else EXPECT_EQ(cells[2], L"bb     cc@3");  // fewer than 8 columns: left alone
    }
}

}  // namespace
