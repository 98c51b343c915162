// The workbook kinds of the spreadsheet conversion: cell references, dates,
// number texts and formats; cells stored from text; the workbook package,
// ODF spreadsheet and BIFF2 writers with the limits of their sheets; the
// kinds this platform refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "bast/Strings.h"
#include "morx/TextPagesFixture.h"
#include "morx/layout/TextToken.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/MorxStarted.h"
#include "morx/writers/CellValues.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/SheetPackages.h"
#include "morx/writers/Workbook.h"
#include "morx/writers/ZipEntries.h"
#include "tools/ReplayDrawer.h"

namespace workbook_test {

namespace Morx = Corvane::Morx;
namespace fs = std::filesystem;
using Morx::CMiniExcel;
using Tavro::Test::CodeOf;

// The first entry with the name wins. A missing entry gives a marker text holding its name instead
// of an error, so a search for wanted text fails and prints which part was absent. A check that
// some text is absent holds for the marker too, so such a check needs a positive one on the same
// part beside it.
std::string Entry(const std::vector<Tavro::Test::ZipEntry>& entries, const std::string& name)
{
    for (const auto& e : entries)
        if (e.name == name) return e.data;
    return "(missing " + name + ")";
}

bool HasEntry(const std::vector<Tavro::Test::ZipEntry>& entries, const std::string& name)
{
    for (const auto& e : entries)
        if (e.name == name) return true;
    return false;
}

// Matches are counted without overlap, since each search starts behind the last hit: "aa" occurs
// once in "aaa". The searched text must not be empty, because the position would then never
// advance and the loop would not end.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Counts the direct entries of the directory, subdirectories included, without descending. Tests
// use the number to show that a refused or finished write left no temporary file, which a check
// for one known name would miss.
std::size_t FilesIn(const fs::path& dir) { return std::size_t(std::distance(fs::directory_iterator(dir), {})); }

TEST(CellValues, ReferencesColumnTypesAndNumberTexts)
{
    // Each pair is column, then row. Columns count from 1 in letters without a zero digit: 702 is
    // 26*26 + 26, so ZZ, and 703 is 676 + 26 + 1, so AAA. Row 0 is written as row 1, as the first
    // case shows. The last case is the corner cell of a package worksheet.
    const std::pair<std::pair<long long, long long>, const char*> refs[] = {
        {{27, 0}, "AA1"}, {{1, 5}, "A5"},     {{26, 1}, "Z1"},      {{52, 1}, "AZ1"},
        {{53, 1}, "BA1"}, {{702, 1}, "ZZ1"}, {{703, 1}, "AAA1"}, {{16384, 1048576}, "XFD1048576"}};
    for (const auto& [at, want] : refs) EXPECT_EQ(Morx::CellReferenceA1(at.first, at.second), want);

    // CodeOf runs the call and gives the code of the error it raised; the second argument receives
    // the data the error carries, here the column type that was refused.
    std::wstring data;
    EXPECT_EQ(CodeOf([] { Morx::ColumnTypeEnumToStr(3); }, &data), "Morx::wrongParam");
    EXPECT_EQ(data, L"3");
    EXPECT_EQ(Morx::ColumnTypeEnumToStr(1), "@");

    // As the value is read: a sign or a leading space belongs to the number.
    for (const wchar_t* yes : {L"12.5", L"1e3", L"-0.25", L"+5", L".5", L" 7"})
        EXPECT_TRUE(Morx::IsRealNumberText(yes)) << yes;
    // The number must use up the whole text. That is why a trailing space is refused although a
    // leading one is taken, and why a grouping comma or a percent sign needs other handling before
    // a text can count as a number.
    for (const wchar_t* no : {L"12,5", L"12.5%", L"1 2", L"7 ", L"e3"}) EXPECT_FALSE(Morx::IsRealNumberText(no)) << no;
    // The text has three characters: 5, a zero character and 1. The literal is split so that the 1
    // is not read as part of the octal escape, and the length is given because the constructor
    // would otherwise stop at the zero. Reading must not stop there either and take the text for a
    // plain 5.
    EXPECT_FALSE(Morx::IsRealNumberText(std::wstring(L"5\0" L"1", 3)));
    // An empty text is no question to answer.
    EXPECT_EQ(CodeOf([] { Morx::IsRealNumberText(L""); }), "Bast::wrongParam");
}

TEST(CellValues, DayMonthYearDates)
{
    // Parsing has two outcomes. The return value tells whether the text has the shape of a date
    // with parts in range; the status tells whether that day exists. Month 13 fails the first,
    // 31/02/2020 passes it and fails the second. A two-digit year such as 21 is read as 2021,
    // while a one-digit year and the year 1899 are refused.
    struct Case {
        const wchar_t* text;
        bool parsed;
        Morx::AutomationDate::Status status;
        double value;
    };
    // 5 March 2021 is day 44260 since 1899-12-30, 5 March 1999 day 36224.
    const Case cases[] = {
        {L"5/3/21", true, Morx::AutomationDate::valid, 44260},
        {L"05/03/1999  ", true, Morx::AutomationDate::valid, 36224},
        {L"5/3/1899", false, Morx::AutomationDate::invalid, 0},
        {L"12/13/2020", false, Morx::AutomationDate::invalid, 0},
        {L"1/1/2", false, Morx::AutomationDate::invalid, 0},
        {L"31/02/2020", true, Morx::AutomationDate::invalid, 0},
        {L"29/02/2020", true, Morx::AutomationDate::valid, 43890},
        // Each part read as an integer is: a sign or a leading blank is taken.
        {L"+5/3/21", true, Morx::AutomationDate::valid, 44260},
        {L" 5/3/21", true, Morx::AutomationDate::valid, 44260},
        {L"5/ 3/2021", true, Morx::AutomationDate::valid, 44260},
        {L"a/3/2021", false, Morx::AutomationDate::invalid, 0},
        {L"5/x/21", false, Morx::AutomationDate::invalid, 0},
        {L"5/3/2o21", false, Morx::AutomationDate::invalid, 0},
    };
    for (const Case& c : cases) {
        Morx::AutomationDate date;
        EXPECT_EQ(Morx::ParseDayMonthYear(c.text, date), c.parsed) << Corvane::Bast::U16ToU8(c.text);
        // When parsing fails, the status and value given in the table are fillers and are not
        // compared.
        if (!c.parsed) continue;
        EXPECT_EQ(date.status, c.status) << Corvane::Bast::U16ToU8(c.text);
        // Comparing doubles for equality is sound here, because the serials are whole day counts,
        // which a double holds exactly.
        if (c.status == Morx::AutomationDate::valid) {
            EXPECT_EQ(date.value, c.value);
        }
    }
}

TEST(CellValues, FormatsAndPercentFractions)
{
    // The format is read off the way the number is written: the digits behind the point set the
    // decimals, so 3.250 gives three zeros, and a comma asks for grouping. A dollar amount gets
    // grouping even when it has no comma. What is no complete number, such as "12-", becomes the
    // text format.
    const std::pair<const wchar_t*, const char*> formats[] = {
        {L"1,234.50", "#,##0.00"}, {L"12", "0"},          {L"3.250", "0.000"},  {L"12 %", "0%"},
        {L"12.5%", "0.0%"},        {L"$12", "$#,##0"},    {L"$12.50", "$#,##0.00"}, {L"(12)", "0;(0)"},
        {L"abc", "@"},             {L"05/03/2024", "dd/mm/yyyy"}, {L"12-", "@"}};
    for (const auto& [text, want] : formats) EXPECT_EQ(Morx::CellNumberFormat(text, "", 1, false), want);
    // A cell whose format is already the text format keeps it, although the same 12 gives "0" when
    // no format is set.
    EXPECT_EQ(Morx::CellNumberFormat(L"12", "@", 1, false), "@");

    // Negatives in parentheses take the accounting form, keeping a currency
    // sign where the number had one.
    Morx::Options options;
    // The member function differs from the free one for parentheses only: "(12)" gives "0;(0)"
    // above and "0_);(0)" here. The "_)" leaves a space as wide as a closing parenthesis behind
    // positive numbers, so their digits line up with the negatives. A plain 12 has to come out the
    // same from both.
    const Morx::PDF2Spreadsheet sheet(options, Morx::SpreadsheetOutputKind::XLSXPackage);
    const std::pair<const wchar_t*, const char*> negatives[] = {
        {L"(12)", "0_);(0)"}, {L"(1,234.50)", "#,##0.00_);(#,##0.00)"}, {L"($12)", "$0_);($0)"},
        {L"($1,200)", "$#,##0_);($#,##0)"}, {L"12", "0"}};
    for (const auto& [text, want] : negatives)
        EXPECT_EQ(sheet.ClassifyCellFormat(text, ""), want) << Corvane::Bast::U16ToU8(text);

    // The result is again a text, with the point moved two places: 12.5% becomes 0.125.
    // Parentheses turn into a minus sign, grouping commas are dropped, so 1,234% is 12.34, and a
    // text without a number becomes 0 rather than an error.
    const std::pair<std::pair<const wchar_t*, const char*>, const wchar_t*> fractions[] = {
        {{L"12.5%", "0.0%"}, L"0.125"}, {{L"(5%)", "0%"}, L"-0.05"}, {{L"1,234%", "#,##0%"}, L"12.34"},
        {{L"abc", "0%"}, L"0"}};
    for (const auto& [in, want] : fractions) {
        std::wstring out;
        Morx::PercentTextToFraction(out, in.first, in.second);
        EXPECT_EQ(out, want);
    }
}

TEST(CellValues, PutCellTextStoresValuesFontsAndSizes)
{
    Morx::Options options;
    Morx::PDF2Spreadsheet sheet(options, Morx::SpreadsheetOutputKind::XLSXPackage);
    CMiniExcel cells(true, true);
    // Rows count from 1 for PutCellText and from 0 for GetCell, hence the row - 1. The text is
    // copied first, so that the caller's string is still the original when it is compared later,
    // and the cell is returned by value, so it does not depend on the grid once later calls have
    // stored more.
    auto put = [&](int row, const std::wstring& text, const std::string& format, int hint = 20) {
        std::wstring t = text;
        sheet.PutCellText(cells, row, 1, t, format, hint, 0, nullptr);
        return cells.GetCell(std::size_t(row - 1), 0);
    };
    // The text format wins over the content: 123 stays a text, in the default face for texts. The
    // number in the next case gets another default face, so the face also shows which way a cell
    // took.
    CMiniExcel::Cell c = put(1, L"123", "@");
    EXPECT_EQ(c.kind, CMiniExcel::textCell);
    // A cell holds only indexes. Its face and size are found in the grid's font table and its
    // format in the format table, which lets many cells share one entry.
    EXPECT_EQ(cells.fonts[std::size_t(c.font)].name, "Times New Roman");
    c = put(2, L"1,234.50", "#,##0.00");
    EXPECT_EQ(c.kind, CMiniExcel::numberCell);
    EXPECT_EQ(c.value, 1234.5);
    EXPECT_EQ(cells.numberFormats[std::size_t(c.numberFormat)], "#,##0.00");
    EXPECT_EQ(cells.fonts[std::size_t(c.font)].name, "Arial");
    EXPECT_EQ(put(3, L"(12)", "0").value, -12);
    // Spaces group digits only in threes; digits spaced otherwise are values
    // side by side and stay text.
    const std::pair<const wchar_t*, double> spaced[] = {
        {L"1 234 567", 1234567}, {L"12 345.67", 12345.67}, {L"$ 12", 12},
        {L"1 23", -1},           {L"2024 2025", -1},       {L"1 2345", -1},       {L"1234 567", -1}};
    for (const auto& [text, want] : spaced) {
        // All cases go into row 5, so each one also shows that the kind of the cell stored before
        // it does not linger.
        const CMiniExcel::Cell cell = put(5, text, "");
        EXPECT_EQ(cell.kind, want < 0 ? CMiniExcel::textCell : CMiniExcel::numberCell) << Corvane::Bast::U16ToU8(text);
        if (want >= 0) EXPECT_EQ(cell.value, want) << Corvane::Bast::U16ToU8(text);
        else EXPECT_EQ(cell.text, text);
    }
    // The sizes are twentieths of a point: a hint of 10 gives 8 points and 40 gives 18. The size
    // does not follow the hint step by step, since 23 and 25 both give 225, which is 11.25 points.
    for (const auto& [hint, size] : {std::pair{10, 160}, {23, 225}, {25, 225}, {40, 360}})
        EXPECT_EQ(cells.fonts[std::size_t(put(4, L"x", "", hint).font)].size, size) << hint;
}

// The package kinds take the face and colour of the token's font, the
// others the default face; a date token becomes its date serial in the
// workbook kinds unless dates stay text; the ODF sheet sizes its font from
// the token's type, not from the hint.
TEST(CellValues, PutCellTextFontsDatesAndOdfSizes)
{
    using Kind = Morx::SpreadsheetOutputKind;
    const struct {
        Kind kind;
        bool datesAsText;
        bool serial;       // a number cell holding the date serial, else text
        bool tokenFont;    // the token's face and colour, else Times New Roman
        int size;
    } cases[] = {
        {Kind::XLSXPackage, false, true, true, 200},  {Kind::XLSXPackage, true, false, true, 200},
        {Kind::XLSWorkbook, false, true, true, 200},  {Kind::XLSWorkbook, true, false, true, 200},
        {Kind::ODSDocument, false, false, true, 199}, {Kind::BIFF2Workbook, false, false, false, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + (c.datesAsText ? " dates as text" : ""));
        Morx::Options options;
        options.DatesAsText = c.datesAsText;
        const auto fonts = std::make_shared<Morx::FontTrackers>();
        // The tracker hands out an index for the face and colour, and the token's characters carry
        // only that index. The sheet is therefore built with the same trackers; with others the
        // index could not lead back to Courier and 0x123456.
        const int font = fonts->Add(0x123456, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Courier"), 12);
        Morx::PDF2Spreadsheet sheet(options, c.kind, fonts);
        Morx::TextToken token(0, 60, 10, 0, false);
        const std::wstring date = L"05/03/2021";
        // The ten characters of the date stand 6 units apart, from 0 to 54. All of them name the
        // same font, so the token has one face and one colour to pass on.
        for (std::size_t i = 0; i < date.size(); ++i) token.AddCharBack(date[i], font, float(6 * i), {}, false);
        token.fontSize = 12;
        // 44260 is the serial of 05/03/2021, so the token's value and the text placed with it
        // describe the same day.
        token.dateValue = 44260;
        CMiniExcel cells(true, true);
        std::wstring text = date;
        sheet.PutCellText(cells, 1, 1, text, "dd/mm/yyyy", 20, 0, &token);
        const CMiniExcel::Cell& cell = cells.GetCell(0, 0);
        EXPECT_EQ(cell.kind, c.serial ? CMiniExcel::numberCell : CMiniExcel::textCell);
        // The date format has to be stored with the serial, since without it the cell would show
        // 44260 instead of a day.
        if (c.serial) {
            EXPECT_EQ(cell.value, 44260);
            EXPECT_EQ(cells.numberFormats[std::size_t(cell.numberFormat)], "dd/mm/yyyy");
        } else {
            EXPECT_EQ(cell.text, date);
        }
        const CMiniExcel::Font& f = cells.fonts[std::size_t(cell.font)];
        EXPECT_EQ(f.name, c.tokenFont ? "Courier" : "Times New Roman");
        EXPECT_EQ(f.colour, c.tokenFont ? 0x123456u : CMiniExcel::automaticColour);
        // The ODF case expects 199 where the others expect 200. The small difference proves that
        // the size came from the token's 12 points, as all cases pass the same hint of 20.
        EXPECT_EQ(f.size, c.size);
    }
    // The ODF sheet without a token, and with a token that is no text.
    Morx::Options options;
    Morx::PDF2Spreadsheet sheet(options, Kind::ODSDocument);
    CMiniExcel cells(true, true);
    std::wstring text = L"x";
    sheet.PutCellText(cells, 1, 1, text, "", 40, 0, nullptr);
    EXPECT_EQ(cells.fonts[std::size_t(cells.GetCell(0, 0).font)].size, 266);
    // With the same hint of 40 that gave 266 without a token, this one gives 0. Once a token is
    // passed it decides the size, even when it has no type size to offer, and the hint is not used
    // as a fallback.
    Morx::ControlToken control(Morx::TokenBox(0, 0, 10, 10), 1, 0, 0, 0, {});
    sheet.PutCellText(cells, 2, 1, text, "", 40, 0, &control);
    EXPECT_EQ(cells.fonts[std::size_t(cells.GetCell(1, 0).font)].size, 0);
}

TEST(CellValues, RotatedTextKeepsItsRotation)
{
    Morx::Options options;
    options.ConvertRotatedText = true;
    Morx::PDF2Spreadsheet sheet(options, Morx::SpreadsheetOutputKind::XLSXPackage);
    CMiniExcel cells(true, true);
    // Every rotation goes into the same cell, so each must replace the one before. A full turn of
    // 360 is stored as 0. The order matters for the package written below: 270 has to come last,
    // as it is the rotation that the styles part is checked for.
    for (const int rotation : {0, 360, 90, 270}) {
        Morx::TextToken token(0, 10, 10, 0, false);
        token.rotation = rotation;
        token.fontSize = 10;
        std::wstring text = L"up";
        sheet.PutCellText(cells, 1, 1, text, "", 20, 0, &token);
        EXPECT_EQ(cells.GetCell(0, 0).rotation, rotation % 360) << rotation;
    }
    // In the package: 270 degrees is a text rotation of 90 (counter-clockwise).
    Tavro::Test::TempDir dir;
    Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &cells);
    writer.WriteToExcel2007(dir.WPath("r.xlsx"));
    const std::string styles = Entry(Tavro::Test::ReadZipEntries(dir / "r.xlsx"), "xl/styles.xml");
    EXPECT_NE(styles.find("<alignment textRotation=\"90\"/>"), std::string::npos) << styles;
}

// A grid of cells for the writers.
CMiniExcel SmallGrid()
{
    // The number cells stand where column letters change: indexes 25 and 26 are Z and AA, 51 and
    // 52 are AZ and BA. A mistake in the carry between letters would therefore show in the
    // references that the writer puts out.
    CMiniExcel g(true, true);
    g.tableLimit = 5000;
    // Every number gets a format and a font of its own. A cell left with the placeholder font can
    // be dropped by a writer, as later tests show, and would then be missing for the wrong reason.
    auto number = [&](std::size_t r, std::size_t c, double v, const std::string& format) {
        g.GetCell(r, c).kind = CMiniExcel::numberCell;
        g.GetCell(r, c).value = v;
        g.SetCellNumberFormat(r, c, format);
        g.SetCellFont(r, c, "Arial", 200, 0, CMiniExcel::automaticColour);
    };
    number(0, 25, 12.5, "0.0");
    number(0, 26, 0.25, "0%");
    number(1, 51, 3, "0");
    number(1, 52, 1234.5, "#,##0.00");
    // Widths are stored as 256ths of a column unit, so 2560 is written as 10. The other two lie
    // outside the range the package accepts: 256 would be 1 and is raised to 3, and 100000 would
    // be about 390 and is lowered to 255.
    g.SetColumnWidths(3, {256, 2560, 100000});
    return g;
}

class SheetWriters : public Tavro::Test::MorxStarted {};

TEST_F(SheetWriters, WorkbookPackageParts)
{
    Tavro::Test::TempDir dir;
    // The blocks below share this grid and the directory, and each adds to what the earlier ones
    // left. The first block needs the grid before any text cell is in it, and the last one needs
    // the numbers.xlsx that the first has written.
    CMiniExcel grid = SmallGrid();
    {
        // No text cell: no shared strings part, type or relationship; the
        // styles part always, with a type and a relationship.
        Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &grid);
        writer.WriteToExcel2007(dir.WPath("numbers.xlsx"));
        const auto entries = Tavro::Test::ReadZipEntries(dir / "numbers.xlsx");
        EXPECT_FALSE(HasEntry(entries, "xl/sharedStrings.xml"));
        const std::string types = Entry(entries, "[Content_Types].xml");
        const std::string rels = Entry(entries, "xl/_rels/workbook.xml.rels");
        EXPECT_EQ(types.find("sharedStrings"), std::string::npos);
        EXPECT_EQ(types.find("theme"), std::string::npos);
        EXPECT_EQ(rels.find("rId6"), std::string::npos);
        EXPECT_TRUE(HasEntry(entries, "xl/styles.xml"));
        EXPECT_NE(types.find("/xl/styles.xml"), std::string::npos);
        EXPECT_NE(rels.find("styles.xml"), std::string::npos);
        const std::string sheet = Entry(entries, "xl/worksheets/sheet1.xml");
        // Numbers are written with ten decimals whatever their format, since the format only
        // governs how they are shown. The references mix both rows, so a swapped row and column
        // would be noticed.
        for (const char* want : {"width=\"3\"", "width=\"10\"", "width=\"255\"", "<c r=\"Z1\"", "<c r=\"AA1\"",
                                 "<c r=\"AZ2\"", "<c r=\"BA2\"", "<v>12.5000000000</v>", "<v>1234.5000000000</v>"})
            EXPECT_NE(sheet.find(want), std::string::npos) << want;
    }
    {
        // Texts and names are escaped; a value that is no number is text.
        grid.GetCell(2, 0).kind = CMiniExcel::textCell;
        // The text holds a markup character, an ampersand, a control character that XML 1.0 does
        // not allow, and a surrogate pair. The control character is dropped while the spaces
        // around it stay, which explains the two spaces in the expected string. The pair has to
        // become one four-byte UTF-8 character, not two separate ones.
        grid.GetCell(2, 0).text = L"a<b & \x1 \xD83D\xDE00";
        grid.SetCellFont(2, 0, "A&B", 200, 0, CMiniExcel::automaticColour);
        grid.GetCell(2, 1).kind = CMiniExcel::numberCell;
        // XML number cells cannot hold a NaN, so the cell is turned into a shared string with the
        // text NaN. The search for "nan" in the sheet makes sure that the number was not also
        // printed in its usual lower-case form.
        grid.GetCell(2, 1).value = std::numeric_limits<double>::quiet_NaN();
        // The format has quotation marks of its own and is written inside an attribute, so the
        // quotes must be escaped as well as the angle bracket; a bare quote would end the
        // attribute early.
        grid.SetCellNumberFormat(2, 1, "\"<\"0");
        Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &grid);
        writer.WriteToExcel2007(dir.WPath("texts.xlsx"));
        const auto entries = Tavro::Test::ReadZipEntries(dir / "texts.xlsx");
        const std::string strings = Entry(entries, "xl/sharedStrings.xml");
        EXPECT_NE(strings.find("<t>a&lt;b &amp;  \xF0\x9F\x98\x80</t>"), std::string::npos) << strings;
        EXPECT_NE(strings.find("<t>NaN</t>"), std::string::npos);
        EXPECT_EQ(Entry(entries, "xl/worksheets/sheet1.xml").find("nan"), std::string::npos);
        const std::string styles = Entry(entries, "xl/styles.xml");
        EXPECT_NE(styles.find("formatCode=\"&quot;&lt;&quot;0\""), std::string::npos);
        EXPECT_NE(styles.find("<name val=\"A&amp;B\""), std::string::npos);
        EXPECT_NE(Entry(entries, "[Content_Types].xml").find("sharedStrings"), std::string::npos);
    }
    {
        // Superscript runs: x2 with the run 1 to 1; a run past the text is
        // ignored.
        CMiniExcel runs(true, true);
        for (std::size_t r = 0; r < 2; ++r) {
            runs.GetCell(r, 0).kind = CMiniExcel::textCell;
            runs.GetCell(r, 0).text = L"x2";
        }
        Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &runs);
        // A run is row, column, first and last character, counted from 0 with the last one
        // included. In "x2" the run 1 to 1 covers just the 2. In the second row the run ends at 2,
        // one past the last character, and the whole run is skipped rather than cut, so that text
        // comes out plain.
        writer.superscriptRuns = {{0, 0, 1, 1}, {1, 0, 1, 2}};
        writer.WriteToExcel2007(dir.WPath("runs.xlsx"));
        const std::string strings = Entry(Tavro::Test::ReadZipEntries(dir / "runs.xlsx"), "xl/sharedStrings.xml");
        EXPECT_NE(strings.find("<si><t xml:space=\"preserve\">x</t><r><rPr><vertAlign val=\"superscript\"/></rPr>"
                               "<t xml:space=\"preserve\">2</t></r></si>\n<si><t>x2</t></si>"),
                  std::string::npos)
            << strings;
    }
    {
        // Column 16,385 is beyond the sheet: no file, the old one kept.
        grid.GetCell(0, 16384).kind = CMiniExcel::textCell;
        // Index 16384 is the 16,385th column, XFE, one past XFD. The error names that cell, which
        // tells a user where the data stops fitting.
        Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &grid);
        std::wstring data;
        EXPECT_EQ(CodeOf([&] { writer.WriteToExcel2007(dir.WPath("numbers.xlsx")); }, &data),
                  "Morx::outDocCannotFitData");
        EXPECT_EQ(data, L"XFE1");
        EXPECT_TRUE(HasEntry(Tavro::Test::ReadZipEntries(dir / "numbers.xlsx"), "xl/styles.xml"));
        // The three files are those of the blocks above. A fourth would be a half-written file
        // left behind by the refused write.
        EXPECT_EQ(FilesIn(dir.Path()), 3u);
    }
}

// The document properties: the author of the source as the company, in any
// script and escaped; the library as creator; both times in UTC as W3C dates.
// A sheet without column widths has one column of the default width.
TEST_F(SheetWriters, WorkbookPackagePropertiesAndDefaultColumn)
{
    Tavro::Test::TempDir dir;
    CMiniExcel grid(true, true);
    grid.GetCell(0, 0).kind = CMiniExcel::textCell;
    grid.GetCell(0, 0).text = L"x";
    Morx::DocumentInformation info;
    // The author mixes scripts with angle brackets and an ampersand. Escaping and conversion to
    // UTF-8 must both work on the same text, without losing characters that no single-byte code
    // page could hold together.
    info.author = L"\x0418\x0432\x0430\x043D <\x03A9> \x65E5\x672C & \x05E9\x05DC\x05D5\x05DD \x0928\x092E";
    Morx::OOoCalcHelper writer(info, &grid);
    writer.WriteToExcel2007(dir.WPath("props.xlsx"));
    const auto entries = Tavro::Test::ReadZipEntries(dir / "props.xlsx");
    const std::string app = Entry(entries, "docProps/app.xml");
    EXPECT_NE(app.find(" <Company>\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD &lt;\xCE\xA9&gt; \xE6\x97\xA5\xE6\x9C\xAC &amp; "
                       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE0\xA4\xA8\xE0\xA4\xAE</Company>\n"),
              std::string::npos)
        << app;
    const std::string core = Entry(entries, "docProps/core.xml");
    EXPECT_NE(core.find(" <dc:creator>Tavro PDF Reader</dc:creator>\n <cp:lastModifiedBy>Tavro PDF Reader"
                        "</cp:lastModifiedBy>\n"),
              std::string::npos)
        << core;
    // The times depend on when the test runs, so only their shape is matched. The backreference
    // requires the closing tag to repeat the name of the opening one, and the trailing Z is what
    // states UTC.
    const std::regex stamp(" <dcterms:(created|modified) xsi:type=\"dcterms:W3CDTF\">"
                           "[0-9]{4}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z</dcterms:\\1>\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(core.begin(), core.end(), stamp), std::sregex_iterator()), 2) << core;
    const std::string sheet = Entry(entries, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<cols>\n  <col min=\"1\" max=\"1\" width=\"36\" />\n</cols>\n"), std::string::npos) << sheet;
}

// Which cells the sheet holds, the style numbers they name, and the fonts,
// colours and formats of the styles part.
TEST_F(SheetWriters, WorkbookPackageCellsStylesAndFonts)
{
    Tavro::Test::TempDir dir;
    CMiniExcel grid(true, true);
    // The placeholder fonts come first; a zero with a placeholder font and
    // no format is no cell, the same zero with a font of its own is one.
    grid.GetCell(0, 0).kind = CMiniExcel::numberCell;
    // Font 0 is one of the placeholders. This cell is set up as the one to leave out: value zero,
    // no format, placeholder font. The cell beside it starts the same and gets a real font further
    // down.
    grid.GetCell(0, 0).font = 0;
    grid.GetCell(0, 1).kind = CMiniExcel::numberCell;
    struct Colour {
        std::string face;
        std::uint32_t colour;
        bool written;
    };
    // The flag tells whether the styles part names the colour. Black and the automatic colour are
    // left out as defaults, and so is near-white. The first two entries sit on either side of that
    // border: 0x00FAFBFC is written, 0x00FBFBFB is not, although they differ by one step in red
    // and blue.
    const Colour colours[] = {{"Near", 0x00FAFBFC, true},
                              {"White", 0x00FBFBFB, false},
                              {"Black", 0x00000000, false},
                              {"Auto", CMiniExcel::automaticColour, false},
                              {"Red", 0x00FF0000, true}};
    for (std::size_t k = 0; k < std::size(colours); ++k) {
        grid.GetCell(1, k).kind = CMiniExcel::textCell;
        grid.GetCell(1, k).text = L"t";
        grid.SetCellFont(1, k, colours[k].face, 230, 0, colours[k].colour);
    }
    grid.SetCellFont(0, 1, "Near", 230, 0, 0x00FAFBFC);
    // Indexes below 4 belong to the placeholder fonts. The cell must have left them, or its zero
    // would count as no cell and the check for B1 would test nothing.
    ASSERT_GE(grid.GetCell(0, 1).font, 4);
    Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &grid);
    writer.wrapText = 1;
    writer.WriteToExcel2007(dir.WPath("cells.xlsx"));
    const auto entries = Tavro::Test::ReadZipEntries(dir / "cells.xlsx");
    const std::string sheet = Entry(entries, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.find("<c r=\"A1\""), std::string::npos) << sheet;
    // (A zero without a format takes no part in the styles.)
    EXPECT_NE(sheet.find("<c r=\"B1\">\n      <v>0.0000000000</v>\n    </c>\n"), std::string::npos) << sheet;
    // One style per distinct font, numbered from 1 (0 is the default).
    EXPECT_NE(sheet.find("<c r=\"A2\" s=\"1\" t=\"s\">\n      <v>0</v>"), std::string::npos) << sheet;
    // The fifth text names string 4 although all five texts are the same "t", so equal texts are
    // not merged and each cell has its own entry. The style number 5 goes with the fifth font in
    // the same way.
    EXPECT_NE(sheet.find("<c r=\"E2\" s=\"5\" t=\"s\">\n      <v>4</v>"), std::string::npos) << sheet;

    const std::string styles = Entry(entries, "xl/styles.xml");
    // Only "General": no format of its own.
    EXPECT_NE(styles.find(" <numFmts count=\"0\">\n </numFmts>\n"), std::string::npos) << styles;
    // The count has to match the grid's whole table, placeholders included, because a style names
    // its font by position in this list. Leaving one out would shift every font behind it.
    EXPECT_NE(styles.find("<fonts count=\"" + std::to_string(grid.fonts.size()) + "\">"), std::string::npos);
    for (const Colour& c : colours) {
        const std::size_t at = styles.find("<name val=\"" + c.face + "\"");
        ASSERT_NE(at, std::string::npos) << c.face;
        // Cuts the font element from its start up to its name. Size and colour are written before
        // the name, so the piece holds exactly the properties of this one face and none of its
        // neighbours'.
        const std::size_t line = styles.rfind("<font>", at);
        const std::string font = styles.substr(line, at - line);
        // 230 twentieths of a point are 12 points, rounded.
        EXPECT_NE(font.find("<sz val=\"12\" />"), std::string::npos) << font;
        EXPECT_EQ(font.find("<color ") != std::string::npos, c.written) << c.face << ": " << font;
    }
    EXPECT_NE(styles.find("<color rgb=\"FFFAFBFC\" />"), std::string::npos) << styles;
    // The leading FF is the opacity, which the package expects in front of the three colour bytes;
    // the grid's own colours do not carry it.
    EXPECT_NE(styles.find("<color rgb=\"FFFF0000\" />"), std::string::npos) << styles;
    // The default format, then one per style, each wrapping its text.
    EXPECT_NE(styles.find("<cellXfs count=\"6\">\n"
                          "   <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" />\n"),
              std::string::npos)
        << styles;
    // Five wrapped styles and the plain default make the six that the list announces. The number
    // set in wrapText reaches the cells' own styles but not the default one.
    EXPECT_EQ(Count(styles, "applyNumberFormat=\"1\" applyAlignment=\"1\"> <alignment wrapText=\"1\"/> </xf>\n"),
              5u)
        << styles;

    // No path: refused, and nothing is made.
    EXPECT_EQ(CodeOf([&] { writer.WriteToExcel2007(L""); }), "Morx::wrongParam");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST_F(SheetWriters, OdfSpreadsheet)
{
    Tavro::Test::TempDir dir;
    CMiniExcel grid(true, true);
    // The first cell stands in column C with nothing before it. ODF cells carry no reference, so
    // their column follows from their order, and the two empty places must be written as one
    // repeated empty cell or the value would slip to column A.
    grid.GetCell(0, 2).kind = CMiniExcel::numberCell;
    grid.GetCell(0, 2).value = 0.125;
    grid.SetCellNumberFormat(0, 2, "0.00%");
    grid.SetCellFont(0, 2, "Arial", 200, 0, CMiniExcel::automaticColour);
    grid.GetCell(1, 0).kind = CMiniExcel::textCell;
    grid.GetCell(1, 0).text = L"x<y";
    grid.SetCellFont(1, 0, "Co & Co", 200, 1, CMiniExcel::automaticColour);
    grid.GetCell(1, 1).kind = CMiniExcel::textCell;
    grid.GetCell(1, 1).text = L"z";
    grid.SetCellFont(1, 1, "Co & Co", 200, 1, CMiniExcel::automaticColour);
    Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &grid);
    writer.WriteODS(dir.WPath("out.ods"));
    const auto entries = Tavro::Test::ReadZipEntries(dir / "out.ods");
    ASSERT_FALSE(entries.empty());
    // ODF wants the mimetype entry first and stored without compression, so that the document type
    // can be read at a fixed place in the file without unpacking anything. Method 0 is the stored
    // method.
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_EQ(entries[0].method, 0);
    // Each content part of the package must be listed in the manifest. Going through the real
    // entries, and not through a fixed list, means that a part added to the writer later is
    // checked as well.
    const std::string manifest = Entry(entries, "META-INF/manifest.xml");
    for (const auto& e : entries)
        if (e.name != "mimetype" && e.name.rfind("META-INF/", 0) != 0) {
            EXPECT_NE(manifest.find("full-path=\"" + e.name + "\""), std::string::npos) << e.name;
        }
    EXPECT_EQ(manifest.find("styles.xml"), std::string::npos);
    const std::string content = Entry(entries, "content.xml");
    // The percentage is kept as the fraction 0.125, and the style adds the percent sign as text
    // behind the number. Multiplying the value by a hundred as well would show it a hundred times
    // too large.
    for (const char* want : {"<number:percentage-style style:name=\"N1\"><number:number number:decimal-places=\"2\" "
                             "number:min-integer-digits=\"1\" number:grouping=\"false\"/><number:text>%</number:text>",
                             "office:value-type=\"percentage\" office:value=\"0.125\"",
                             "<table:table-cell table:number-columns-repeated=\"2\"/>", "<text:p>x&lt;y</text:p>",
                             "style:name=\"Co &amp; Co\"", "fo:font-weight=\"bold\""})
        EXPECT_NE(content.find(want), std::string::npos) << want;
    // The second row's two cells follow each other without a gap.
    EXPECT_EQ(content.find("number-columns-repeated=\"2\"", content.find("x&lt;y")), std::string::npos);
}

// Cell styles of an ODF spreadsheet: fonts below 8 points that differ only
// in size share one style (all are written at 8 points); sizes are whole
// points; every number format gets its data style, "General" included.
TEST_F(SheetWriters, OdfSpreadsheetCellStyles)
{
    Tavro::Test::TempDir dir;
    CMiniExcel grid(true, true);
    // A null format leaves the cell with the General format, and a size of 0 leaves it with the
    // placeholder font, so one helper can build both the ordinary cells and the exceptions below.
    const auto number = [&](std::size_t r, std::size_t c, double v, const char* format, int size) {
        grid.GetCell(r, c).kind = CMiniExcel::numberCell;
        grid.GetCell(r, c).value = v;
        if (format) grid.SetCellNumberFormat(r, c, format);
        if (size > 0) grid.SetCellFont(r, c, "Verdana", size, 0, CMiniExcel::automaticColour);
    };
    number(0, 0, 1.5, "0.00", 120);   // 6 pt
    number(0, 1, 2.5, "0.00", 140);   // 7 pt: the 6 pt cell's style
    number(0, 2, 3.5, "0.00", 150);   // 7.5 pt: the same again, written 8pt
    number(1, 0, 4.5, "#,##0", 199);  // 9.95 pt: 9pt
    number(1, 1, 5.5, "#,##0", 240);  // 12 pt
    number(1, 2, 6.5, nullptr, 240);  // General
    number(2, 0, 7.5, "0.00", 0);     // font 0: not written, no gap for it
    grid.GetCell(2, 1).kind = CMiniExcel::textCell;
    grid.GetCell(2, 1).text = L"t";
    grid.SetCellFont(2, 1, "Verdana", 240, 0, CMiniExcel::automaticColour);
    Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &grid);
    writer.WriteODS(dir.WPath("styles.ods"));
    const std::string content = Entry(Tavro::Test::ReadZipEntries(dir / "styles.ods"), "content.xml");

    // The cell style a written value carries, and that style's definition.
    const auto styleOf = [&](const std::string& value) {
        // The closing quote is part of the search, so 1.5 cannot match a longer number. The style
        // name comes before the value within the cell's tag, which is why the search then goes
        // backwards; 18 is the length of the attribute name with its equals sign and opening
        // quote.
        const std::size_t at = content.find("office:value=\"" + value + "\"");
        if (at == std::string::npos) return std::string();
        const std::size_t name = content.rfind("table:style-name=\"", at) + 18;
        return content.substr(name, content.find('"', name) - name);
    };
    const auto definition = [&](const std::string& style) {
        // The family is part of the search because data, column and cell styles all use the same
        // name attribute. Without it the first style of that name would be found, whatever its
        // kind.
        const std::size_t at = content.find("style:name=\"" + style + "\" style:family=\"table-cell\"");
        if (at == std::string::npos) return std::string();
        return content.substr(at, content.find("</style:style>", at) - at);
    };
    const std::string small = styleOf("1.5");
    ASSERT_FALSE(small.empty()) << content;
    EXPECT_EQ(styleOf("2.5"), small);
    EXPECT_EQ(styleOf("3.5"), small);
    EXPECT_NE(definition(small).find("fo:font-size=\"8pt\""), std::string::npos) << definition(small);
    EXPECT_NE(definition(small).find(" style:font-name-asian=\"Verdana\" style:font-name-complex=\"Verdana\""),
              std::string::npos)
        << definition(small);
    // 199 twentieths are 9.95 points and become 9, so the ODF writer cuts the fraction off. The
    // package writer rounds instead: 230 twentieths, which are 11.5 points, come out there as 12.
    EXPECT_NE(definition(styleOf("4.5")).find("fo:font-size=\"9pt\""), std::string::npos);
    EXPECT_NE(definition(styleOf("5.5")).find("fo:font-size=\"12pt\""), std::string::npos);
    EXPECT_NE(styleOf("4.5"), styleOf("5.5"));
    // Data styles are numbered with General as N0 and the others in the order in which the cells
    // first use them, here "0.00" as N1 and "#,##0" as N2. A cell in General names no data style,
    // even though N0 is defined.
    EXPECT_NE(definition(styleOf("5.5")).find("style:data-style-name=\"N2\""), std::string::npos);
    EXPECT_EQ(definition(styleOf("6.5")).find("style:data-style-name"), std::string::npos);
    EXPECT_NE(definition(small).find("style:font-name=\"Verdana\""), std::string::npos);

    for (const char* want :
         {"<number:number-style style:name=\"N0\"><number:number number:decimal-places=\"0\" "
          "number:min-integer-digits=\"0\" number:grouping=\"false\"/></number:number-style>",
          "<number:number-style style:name=\"N1\"><number:number number:decimal-places=\"2\" "
          "number:min-integer-digits=\"1\" number:grouping=\"false\"/></number:number-style>",
          "<number:number-style style:name=\"N2\"><number:number number:decimal-places=\"0\" "
          "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"})
        EXPECT_NE(content.find(want), std::string::npos) << want;

    // The third row: the font-0 number is left out, the text stands in
    // the second column.
    EXPECT_EQ(content.find("office:value=\"7.5\""), std::string::npos);
    // The third row is the last one in the content, so searching from the end finds its opening
    // tag. Cutting at the matching end tag keeps the checks away from the other rows.
    const std::size_t third = content.rfind("<table:table-row");
    const std::string row = content.substr(third, content.find("</table:table-row>", third) - third);
    EXPECT_NE(row.find("<table:table-cell table:number-columns-repeated=\"1\"/>\n\t\t<table:table-cell"),
              std::string::npos)
        << row;
    EXPECT_NE(row.find("<text:p>t</text:p>"), std::string::npos) << row;
}

// Each worksheet of a package is its own: its used range, its columns and
// its rows, counted from its own first row, whatever the sheets before hold.
TEST_F(SheetWriters, EachWorksheetHasItsOwnRangeColumnsAndRows)
{
    Tavro::Test::TempDir dir;
    CMiniExcel grid(true, true);
    const auto text = [&](std::size_t r, std::size_t c) {
        grid.GetCell(r, c).kind = CMiniExcel::textCell;
        grid.GetCell(r, c).text = L"t";
    };
    // Sheet 1: rows 0 to 4, cells A1 and D3; sheet 2: rows 5 to 7, cell B2;
    // sheet 3: no rows.
    text(0, 0);
    text(2, 3);
    text(6, 1);
    // The starts are grid rows counted from 0, and the first sheet needs none as it begins at row
    // 0. Grid row 6 lies on the sheet that starts at 5, so it is the second row there, and its
    // cell in column 1 becomes B2.
    grid.sheetStarts = {5, 8};
    grid.SetColumnWidths(4, {2560, 2560, 2560, 2560});
    // Sheets count from 0 here, so 1 is the second sheet. Its two widths are written as 768 / 256
    // = 3 and 5120 / 256 = 20, and the third and fourth column of the first sheet must not carry
    // over.
    grid.SetSheetColumnWidths(1, 2, {768, 5120});
    {
        Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &grid);
        writer.WriteToExcel2007(dir.WPath("sheets.xlsx"));
    }
    const auto entries = Tavro::Test::ReadZipEntries(dir / "sheets.xlsx");
    const std::string one = Entry(entries, "xl/worksheets/sheet1.xml");
    const std::string two = Entry(entries, "xl/worksheets/sheet2.xml");
    const std::string three = Entry(entries, "xl/worksheets/sheet3.xml");
    EXPECT_NE(one.find("<dimension ref=\"A1:D3\" />"), std::string::npos) << one.substr(0, 400);
    EXPECT_NE(two.find("<dimension ref=\"B2\" />"), std::string::npos) << two.substr(0, 400);
    EXPECT_NE(three.find("<dimension ref=\"A1\" />"), std::string::npos) << three.substr(0, 400);
    EXPECT_NE(one.find("<col min=\"4\" max=\"4\" width=\"10\" />"), std::string::npos);
    EXPECT_NE(two.find("<col min=\"1\" max=\"1\" width=\"3\" />"), std::string::npos);
    EXPECT_NE(two.find("<col min=\"2\" max=\"2\" width=\"20\" />"), std::string::npos);
    EXPECT_EQ(two.find("<col min=\"3\""), std::string::npos) << "sheet 1's columns are not sheet 2's";
    {
        Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &grid);
        writer.WriteODS(dir.WPath("sheets.ods"));
    }
    const std::string content = Entry(Tavro::Test::ReadZipEntries(dir / "sheets.ods"), "content.xml");
    const std::size_t second = content.find("table:name=\"Sheet2\"");
    ASSERT_NE(second, std::string::npos);
    // Takes the part between the second sheet's name and its first row, where its columns are
    // declared. The column styles carry the sheet in their name, as in co2s2, because the second
    // columns of two sheets may differ in width.
    const std::string secondColumns = content.substr(second, content.find("<table:table-row", second) - second);
    EXPECT_NE(secondColumns.find("table:style-name=\"co2s2\""), std::string::npos) << secondColumns;
    EXPECT_EQ(secondColumns.find("table:style-name=\"co3"), std::string::npos) << secondColumns;
    EXPECT_NE(content.find("style:name=\"co2s2\" style:family=\"table-column\">\n\t\t<style:table-column-properties "
                           "fo:break-before=\"auto\" style:column-width=\"2.200000in\""),
              std::string::npos);

    // More rows than one worksheet takes, over two sheets that each fit.
    CMiniExcel tall(true, true);
    // The grid has ten rows more than one worksheet takes. Splitting at row 20 leaves maxRows - 10
    // for the second sheet, so both fit, and the limit is shown to be counted per sheet and not
    // over the grid. Removing the split further down makes the same cells fail.
    const std::size_t rows = std::size_t(Morx::OOoCalcHelper::maxRows) + 10;
    tall.GetCell(0, 0).kind = CMiniExcel::numberCell;
    tall.GetCell(0, 0).value = 1;
    tall.GetCell(rows - 1, 0).kind = CMiniExcel::numberCell;
    tall.GetCell(rows - 1, 0).value = 2;
    tall.sheetStarts = {20};
    Morx::OOoCalcHelper writer(Morx::DocumentInformation(), &tall);
    EXPECT_EQ(CodeOf([&] { writer.WriteToExcel2007(dir.WPath("tall.xlsx")); }), Tavro::Test::kNone);
    EXPECT_NE(Entry(Tavro::Test::ReadZipEntries(dir / "tall.xlsx"), "xl/worksheets/sheet2.xml")
                  .find("<dimension ref=\"A" + std::to_string(rows - 20) + "\" />"),
              std::string::npos);
    // One sheet past its rows is refused, naming the cell on its sheet.
    tall.sheetStarts.clear();
    Morx::OOoCalcHelper single(Morx::DocumentInformation(), &tall);
    EXPECT_EQ(CodeOf([&] { single.WriteToExcel2007(dir.WPath("over.xlsx")); }), "Morx::outDocCannotFitData");
}

// The records of a BIFF2 file: (id, data).
std::vector<std::pair<unsigned, std::string>> Records(const std::string& bytes)
{
    std::vector<std::pair<unsigned, std::string>> out;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        // A record starts with two bytes of id and two of length, low byte first, followed by its
        // data. The casts to unsigned char are needed because a byte from 0x80 up could otherwise
        // be negative and spoil the other half. A length beyond the end of the file gives shorter
        // data and ends the loop.
        const unsigned id = (unsigned char)bytes[at] | (unsigned char)bytes[at + 1] << 8;
        const std::size_t n = (unsigned char)bytes[at + 2] | (unsigned char)bytes[at + 3] << 8;
        out.emplace_back(id, bytes.substr(at + 4, n));
        at += 4 + n;
    }
    return out;
}

TEST(BIFF2Writer, RecordsLimitsAndWarnings)
{
    Tavro::Test::TempDir dir;
    CMiniExcel grid(false);
    grid.GetCell(0, 0).kind = CMiniExcel::numberCell;
    grid.GetCell(0, 0).value = 1234.5;
    grid.SetCellNumberFormat(0, 0, "#,##0.00");
    grid.SetCellFont(0, 0, "Arial", 200, 1, CMiniExcel::automaticColour);
    grid.GetCell(0, 1).kind = CMiniExcel::textCell;
    // A BIFF2 label keeps its length in one byte, so 300 characters are cut to 255. The loss is
    // reported in a warning that names the cell and points to the .xlsx format, while the file is
    // still written.
    grid.GetCell(0, 1).text = std::wstring(300, L'x');
    grid.GetCell(1, 0).kind = CMiniExcel::textCell;
    // The format stores one byte per character in code page 1252. The Chinese character has no
    // place there and becomes a question mark, with a warning; the euro sign has one, at 0x80, and
    // is kept.
    grid.GetCell(1, 0).text = L"\x4E2D\x20AC";
    std::vector<std::wstring> warnings;
    grid.SaveToExcel21File(dir.WPath("out.xls"), false, &warnings);
    const auto records = Records(Tavro::Test::ReadFile(dir / "out.xls"));
    ASSERT_GE(records.size(), 2u);
    // The file must open with the record that declares a BIFF2 worksheet and close with the empty
    // end record, or a reader would not accept it or would not know where it stops.
    EXPECT_EQ(records.front(), std::make_pair(0x0009u, std::string("\x02\x00\x10\x00", 4)));
    EXPECT_EQ(records.back().first, 0x000Au);
    std::vector<std::string> labels;
    double number = 0;
    for (const auto& [id, data] : records) {
        // The text of a label follows eight bytes: two each for row and column, three of cell
        // attributes and one for the length. A number has no length byte, so its eight-byte double
        // starts at offset 7. It is copied with memcpy because that offset is not aligned for a
        // double.
        if (id == 0x0004) labels.push_back(data.substr(8));
        if (id == 0x0003) std::memcpy(&number, data.data() + 7, 8);
        // The two bytes are 0x04E4 with the low byte first, which is 1252, the code page that the
        // texts are converted to.
        if (id == 0x0042) {
            EXPECT_EQ(data, std::string("\xE4\x04", 2));
        }
    }
    EXPECT_EQ(number, 1234.5);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], std::string(255, 'x'));
    EXPECT_EQ(labels[1], "?\x80");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find(L"B1"), std::wstring::npos);
    EXPECT_NE(warnings[0].find(L".xlsx"), std::wstring::npos);
    EXPECT_NE(warnings[1].find(L"\"?\""), std::wstring::npos);

    // The store holds a bounded number of cell places, far apart or not.
    EXPECT_TRUE(grid.CanHold(5, 1000));
    EXPECT_FALSE(grid.CanHold(0, CMiniExcel::maxCellPlaces));

    // Beyond 16,384 rows or 256 columns: no file, the old one kept.
    for (const auto& [row, column, ref] : {std::tuple{16384u, 0u, L"A16385"}, {0u, 256u, L"IW1"}}) {
        CMiniExcel big(false);
        big.GetCell(row, column).kind = CMiniExcel::textCell;
        std::wstring data;
        EXPECT_EQ(CodeOf([&] { big.SaveToExcel21File(dir.WPath("out.xls"), true); }, &data),
                  "Morx::outDocCannotFitData");
        EXPECT_EQ(data, ref);
        // Writes to the name of the file made above and compares the record count, which shows
        // that the refusal came before the old file was touched.
        EXPECT_EQ(Records(Tavro::Test::ReadFile(dir / "out.xls")).size(), records.size());
    }
}

class WorkbookKinds : public Tavro::Test::MorxStarted {};

TEST_F(WorkbookKinds, RefusedKindsLeaveNoFile)
{
    Tavro::Test::TempDir dir;
    Tavro::Test::TextLinesDocument doc({{L"Name  12.50"}});
    const std::vector<Morx::PageSelection> pages = {{doc.GetPage(1), {doc.GetPage(1)->GetUnrotatedPageRect()}}};
    const fs::path temp = fs::temp_directory_path();
    // The whole conversion runs in the constructor, so the temporary object is enough and any
    // refusal comes out of its construction. The selection covers the full page, so the page does
    // have content to convert in every call.
    auto convert = [&](Morx::SpreadsheetOutputKind kind, const std::wstring& path) {
        std::string out;
        Morx::SheetRowList rows;
        Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, Morx::Options(), false, path, out, rows, nullptr,
                              kind);
    };
    using Kind = Morx::SpreadsheetOutputKind;
    // These two kinds rely on an installed office application, which is not available here, and
    // report that. The database kind is refused with another code, since for it the parameter
    // itself is not accepted.
    EXPECT_EQ(CodeOf([&] { convert(Kind::SpreadsheetApplication, dir.WPath("a.xls")); }), "Morx::msOfficeNotFound");
    EXPECT_EQ(CodeOf([&] { convert(Kind::XLSWorkbook, dir.WPath("b.xls")); }), "Morx::msOfficeNotFound");
    EXPECT_EQ(CodeOf([&] { convert(Kind::DatabaseTable, dir.WPath("c")); }), "Morx::wrongParam");
    // Path checks come first: 218 characters pass them, 219 do not.
    std::wstring data;
    // With the slash the path has 219 characters, and the error data gives that length. Removing
    // the slash leaves 218, which gets past the check and fails at the missing application
    // instead. The two codes thus reveal which check came first.
    const std::wstring longPath = L"/" + std::wstring(218, L'x');
    EXPECT_EQ(CodeOf([&] { convert(Kind::XLSWorkbook, longPath); }, &data), "Morx::wrongParam");
    EXPECT_EQ(data, L"219");
    EXPECT_EQ(CodeOf([&] { convert(Kind::XLSWorkbook, longPath.substr(1)); }), "Morx::msOfficeNotFound");
    EXPECT_EQ(CodeOf([&] { convert(Kind::SpreadsheetApplication, dir.WPath("[a].xls")); }), "Morx::wrongParam");
    EXPECT_EQ(FilesIn(dir.Path()), 0u);

    // The kinds that write: one file each, no temporary file beside it.
    for (const char* name : {"d.xlsx", "d.ods", "d.xls"}) {
        // The third letter tells the ODF name apart. The other two names share their first five
        // characters, so d.xls has to be compared as a whole.
        const Kind kind = name[2] == 'o' ? Kind::ODSDocument : std::string(name) == "d.xls" ? Kind::BIFF2Workbook
                                                                                         : Kind::XLSXPackage;
        convert(kind, dir.WPath(name));
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    EXPECT_EQ(FilesIn(dir.Path()), 3u);
}

// A conversion that finds nothing to place still writes its workbook, with
// one text cell saying so, two rows below where the page would begin.
TEST_F(WorkbookKinds, AConversionWithoutCellsWritesTheMessageCell)
{
    Tavro::Test::TempDir dir;
    Tavro::Test::TextLinesDocument doc({{L"\x0391\x03B8\x03AE\x03BD\x03B1 12.50"}});
    // Nothing of the page is selected.
    const std::vector<Morx::PageSelection> pages = {{doc.GetPage(1), {}}};
    const std::string message = "No conversion content found in the original document.";
    using Kind = Morx::SpreadsheetOutputKind;
    for (const Kind kind : {Kind::XLSXPackage, Kind::ODSDocument, Kind::BIFF2Workbook}) {
        SCOPED_TRACE(int(kind));
        // The name has no extension, so the kind passed in is what decides the format that is
        // written.
        const fs::path path = dir / ("empty" + std::to_string(int(kind)));
        std::string out;
        Morx::SheetRowList rows;
        Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, Morx::Options(), false, path.wstring(), out, rows,
                              nullptr, kind);
        if (kind == Kind::BIFF2Workbook) {
            const std::string file = Tavro::Test::ReadFile(path);
            // The old format stores its texts as plain single bytes, so the message can be
            // searched for in the file as it is; the other two kinds have to be unpacked first.
            EXPECT_EQ(Count(file, message), 1u);
            EXPECT_EQ(file.find("12.5"), std::string::npos);
            continue;
        }
        const auto entries = Tavro::Test::ReadZipEntries(path);
        if (kind == Kind::XLSXPackage) {
            const std::string strings = Entry(entries, "xl/sharedStrings.xml");
            EXPECT_NE(strings.find("count=\"1\" uniqueCount=\"1\">\n<si><t>" + message + "</t></si>\n</sst>"),
                      std::string::npos)
                << strings;
            const std::string sheet = Entry(entries, "xl/worksheets/sheet1.xml");
            EXPECT_NE(sheet.find("<c r=\"A2\" s=\"1\" t=\"s\">"), std::string::npos) << sheet;
            EXPECT_EQ(Count(sheet, "<c "), 1u) << sheet;
        } else {
            const std::string content = Entry(entries, "content.xml");
            EXPECT_EQ(Count(content, message), 1u) << content;
            // The two bytes are the UTF-8 form of the page's first letter. Their absence shows
            // that the unselected text did not get into the sheet beside the message.
            EXPECT_EQ(content.find("\xCE\x91"), std::string::npos);
        }
    }
}

// The kinds bound to one old-format sheet stop at the page that would begin
// past 65,000 rows, before it is drawn and before anything is written; the
// other kinds go on. Three one-line pages: the third begins after the first
// two and the gap between them.
TEST_F(WorkbookKinds, OneSheetKindsStopAtThePageThatBeginsPast65000Rows)
{
    Tavro::Test::TempDir dir;
    Tavro::Test::TextLinesDocument doc({{L"a"}, {L"b"}, {L"c"}});
    std::vector<Morx::PageSelection> pages;
    for (int n = 1; n <= 3; ++n) pages.push_back({doc.GetPage(n), {doc.GetPage(n)->GetUnrotatedPageRect()}});
    using Kind = Morx::SpreadsheetOutputKind;
    struct Case {
        Kind kind;
        int gap;               // rows between pages
        const char* expected;  // the error, or null for a conversion that succeeds
        const wchar_t* data;
    };
    // Each page fills one row, so the third begins after 2 rows plus the gap: 64998 makes exactly
    // 65,000 and passes, 64999 makes 65,001 and is refused, with no cell named. In the BIFF2 case
    // the count of 20,002 is below that limit, and it is the sheet's own limit that stops the
    // second page's cell, in row 1 + 20000 + 1.
    const Case cases[] = {
        // The third page begins after 65,000 rows: still taken (the workbook
        // application is what is missing then).
        {Kind::XLSWorkbook, 64998, "Morx::msOfficeNotFound", L""},
        {Kind::XLSWorkbook, 64999, "Morx::outDocCannotFitData", L""},
        // The old format's own sheet is smaller still: the first cell past its
        // 16,384 rows stops the conversion, named.
        {Kind::BIFF2Workbook, 20000, "Morx::outDocCannotFitData", L"A20002"},
        {Kind::DelimitedText, 64999, nullptr, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        Morx::Options options;
        options.RowsBetweenPages = c.gap;
        std::string out;
        Morx::SheetRowList rows;
        const std::wstring path = dir.WPath("out.xls");
        const auto convert = [&] {
            // Delimited text is returned in the string and gets no path, while the workbook kinds
            // write to the path given.
            Morx::PDF2Spreadsheet(Morx::DocumentInformation(), pages, options, false,
                                  c.kind == Kind::DelimitedText ? std::wstring() : path, out, rows, nullptr, c.kind);
        };
        if (!c.expected) {
            convert();
            // The assertion also guards the substring below, whose start would wrap around if the
            // result had fewer than two characters.
            ASSERT_GT(out.size(), 2u);
            EXPECT_EQ(out.front(), 'a');
            EXPECT_EQ(out.substr(out.size() - 2), "\nc");
            continue;
        }
        std::wstring data;
        EXPECT_EQ(CodeOf(convert, &data), c.expected);
        EXPECT_EQ(data, c.data);
        // Checked after every refused case, so neither the workbook nor a temporary file may be
        // left from any of them.
        EXPECT_EQ(FilesIn(dir.Path()), 0u);
    }
}

// A writer built without its refusal, with a worker's error to record.
class TestDBWriter : public Morx::PDF2Spreadsheet::AsyncDBWriter {
public:
    // The Built tag selects a constructor that skips the refusal which the public one raises, so
    // that the queue and the error handling can be tested without a database. The using
    // declaration makes RecordError callable from the test, which plays the worker's part.
    TestDBWriter() : AsyncDBWriter(Built{}, 0, nullptr) {}
    using AsyncDBWriter::RecordError;
};

TEST(DatabaseWriter, RefusalEmptyRowsAndRecordedErrors)
{
    std::unique_ptr<Morx::PDF2Spreadsheet::AsyncDBWriter> refused;
    // The constructor throws before the assignment takes place, so the pointer is still null
    // afterwards.
    EXPECT_EQ(CodeOf([&] { refused = std::make_unique<Morx::PDF2Spreadsheet::AsyncDBWriter>(0, nullptr); }),
              "Morx::wrongParam");
    EXPECT_EQ(refused, nullptr);

    TestDBWriter writer;
    // Without a worker nothing takes rows off the queue, so the counts below are exactly the rows
    // that Write accepted.
    EXPECT_FALSE(writer.HasWorker());
    // A row needs at least one cell that is not empty. No cells at all and only empty cells are
    // both refused before anything is queued, while a single filled cell among empty ones is
    // enough.
    EXPECT_EQ(CodeOf([&] { writer.Write({L"t", {}}); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { writer.Write({L"t", {L""}}); }), "Morx::wrongParam");
    EXPECT_EQ(writer.QueuedRows(), 0u);
    writer.Write({L"t", {L"", L"a"}});
    EXPECT_EQ(writer.QueuedRows(), 1u);
    // An error recorded by the worker surfaces in the caller's next Write, and the row of that
    // call is not queued. Reporting it does not clear it: Finish raises the same error again, so a
    // caller that ignored the first report cannot finish as if all rows had been stored.
    writer.RecordError(Corvane::Bast::Errors(Morx::ToErrorInfo(Morx::fileIO), "worker", 1));
    EXPECT_EQ(CodeOf([&] { writer.Write({L"t", {L"b"}}); }), "Morx::fileIO");
    EXPECT_EQ(writer.QueuedRows(), 1u);
    EXPECT_EQ(CodeOf([&] { writer.Finish(); }), "Morx::fileIO");
}

}  // namespace workbook_test
