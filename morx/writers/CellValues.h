#pragma once
// Small functions the spreadsheet writers share: column types as format
// texts, "A1" cell references, real-number texts, day/month/year dates as
// automation dates (days since 30 December 1899), the number format a cell
// text asks for, the cell font size from the driver's size hint and the
// fraction text of a percentage.

#include <string>

namespace Corvane::Morx {

// "D" for 0 (general), "@" for 1 (text), "-" for 2 (outside the table);
// wrongParam with the value for anything else.
std::string ColumnTypeEnumToStr(int columnType);

// The column letters of a 1-based column: A to Z, AA to ZZ, AAA to XFD and
// on (columns below 1 count as 1).
std::string ColumnLetters(long long column);
// Column letters, then max(row, 1) in decimal.
std::string CellReferenceA1(long long column, long long row);

// Whether the whole text is a C-locale real number; an empty text raises
// the error of the real-number parser.
bool IsRealNumberText(const std::wstring& text);

// A day count since 1899-12-30 with the time as its fraction, and whether it
// names a real calendar day.
struct AutomationDate {
    enum Status : int { valid = 0, invalid = 1 };
    double value{0};
    Status status{invalid};
};
// Sets the date from year, month and day at 00:00:00; a day that does not
// exist in that month (31 February) or a year outside 100 to 9999 makes the
// status invalid.
void SetAutomationDate(AutomationDate& date, int year, int month, int day);
// Day first, then month, then a year of two or four digits, separated by
// slashes (5/3/21, 05/03/1999); true when the parts are in range (day 1 to
// 31, month 1 to 12, year above 1899), the date is then set, its status
// telling whether the day exists.
bool ParseDayMonthYear(const std::wstring& text, AutomationDate& date);

// The cell's number-format code for its text: "@" for text (and whenever
// the incoming format is "@"), "0" or "#,##0" with the decimals found,
// "0%" to "0.000000%", currencies ("$", byte A3 for the pound, A5 for the
// yen, "E" marking the euro, each before "#,##0" or "#,##0.00"), dates
// "dd/mm/yyyy" (dateOrder 1) or "mm/dd/yyyy". A number in parentheses
// gets a second section showing negative values so ("0;(0)").
std::string CellNumberFormat(const std::wstring& text, const std::string& incoming, int dateOrder, bool decimalComma);

// The cell font size in twentieths of a point from a size hint in half
// points (raised to 16): 10h up to 22, 10h - 5 for 23 and 24, 9h from 25.
int CellFontSizeFromHint(int hint);

// 12.5% with "0.0%" gives 0.125: the text's number divided by 100, written
// with as many significant digits as its integer digits and the format's
// decimals ask for.
void PercentTextToFraction(std::wstring& out, const std::wstring& text, const std::string& format);

}  // namespace Corvane::Morx
