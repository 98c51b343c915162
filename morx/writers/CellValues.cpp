// Cell references, number texts, dates and number formats of the
// spreadsheet writers.

#include "morx/writers/CellValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "bast/Numbers.h"
#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/layout/TextUtil.h"

namespace Corvane::Morx {

namespace {

// Turns cell positions, cell texts and size hints into the strings and numbers a spreadsheet cell
// is written with. ParseDayMonthYear takes a date text apart and hands the parts to
// SetAutomationDate, which checks them against the calendar and stores a day count.
// CellNumberFormat derives a format code from the characters of a text, and PercentTextToFraction
// takes the precision of its result from a code of that shape. The functions share no changing
// state, so their order of calls is free.
bool Digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Days from 0001-01-01 (proleptic Gregorian) to the date.
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, which puts the leap day last in
    // the shifted year. Day zero is therefore 1 March of year 0; the caller subtracts two results,
    // so this origin cancels out.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Months run from March = 0 here; 1 April gives (153 * 1 + 2) / 5 + 1 - 1 = 31, the length of
    // March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe;
}

// The month must already be 1 to 12, since it indexes the table unchecked.
int MonthDays(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    return days[month - 1];
}

}  // namespace

std::string ColumnTypeEnumToStr(int columnType)
{
    switch (columnType) {
    case 0: return "D";
    case 1: return "@";
    case 2: return "-";
    default:
        CORVANE_THROW(wrongParam, "Corvane::Morx::`anonymous-namespace'::ColumnTypeEnumToStr",
                      Bast::ToWStr(columnType));
    }
}

std::string ColumnLetters(long long column)
{
    if (column < 1) column = 1;
    std::string letters;
    // There is no zero digit in this numbering, hence the n - 1 in both places: 28 gives B, then n
    // = 27 / 26 = 1 gives A, so "AB"; 26 stays "Z".
    for (long long n = column; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

std::string CellReferenceA1(long long column, long long row)
{
    return ColumnLetters(column) + std::to_string(row < 1 ? 1 : row);
}

bool IsRealNumberText(const std::wstring& text)
{
    // The parser that reads the cell's value decides: a leading sign or
    // space is a number as the value is read, and an embedded NUL ends the
    // parse before the whole text.
    double v = 0;
    return Bast::Str2Double(text, v);
}

void SetAutomationDate(AutomationDate& date, int year, int month, int day)
{
    date.value = 0;
    date.status = AutomationDate::invalid;
    // The month test must stand before MonthDays. A rejected date keeps the value 0 and the
    // invalid status set above.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > MonthDays(year, month)) return;
    // 1 January 1900 becomes 2.
    date.value = double(DaysFromCivil(year, unsigned(month), unsigned(day)) - DaysFromCivil(1899, 12, 30));
    date.status = AutomationDate::valid;
}

bool ParseDayMonthYear(const std::wstring& text, AutomationDate& date)
{
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == L' ') --n;
    // From "5/3/21" (6) to "05/03/1999" (10), trailing blanks not counted; the lower bound also
    // keeps the fixed indexes below inside the text.
    if (n < 6 || n > 10) return false;
    std::size_t f = 0;
    if (text[2] == L'/') f = 2;
    else if (text[1] == L'/') f = 1;
    else return false;
    std::size_t s = 0;
    if (f + 3 < n && text[f + 3] == L'/') s = f + 3;
    else if (text[f + 2] == L'/') s = f + 2;
    else return false;
    std::wstring yearText;
    // Two-digit years all fall in the 2000s: in "5/3/21" the second slash is at 3, n - s is 3 and
    // the year is 2021.
    if (n - s == 3) yearText = L"20" + text.substr(n - 2, 2);
    else if (n - s == 5) yearText = text.substr(s + 1, 2) + text.substr(n - 2, 2);
    else return false;
    // Each part as the common integer parser reads it (a leading blank or
    // sign taken); a part that is no integer makes the text no date.
    auto number = [](const std::wstring& part, int& out) { return Bast::Str2Int(part, out); };
    int day = 0, month = 0, year = 0;
    if (!number(text.substr(0, f), day) || !number(text.substr(f + 1, s - f - 1), month) || !number(yearText, year))
        return false;
    if (day < 1 || day > 31 || month < 1 || month > 12 || year <= 1899) return false;
    // 31/2/2021 passes the range test, so the result is true while the status is invalid; callers
    // need to look at both.
    SetAutomationDate(date, year, month, day);
    return true;
}

std::string CellNumberFormat(const std::wstring& raw, const std::string& incoming, int dateOrder, bool decimalComma)
{
    if (incoming == "@") return "@";
    std::size_t a = 0, b = raw.size();
    while (a < b && raw[a] == L' ') ++a;
    while (b > a && raw[b - 1] == L' ') --b;
    const std::wstring text = raw.substr(a, b - a);
    if (text.empty()) return "@";
    // Dates are tried before numbers, and what is neither falls to "@".
    if (DateValue(int(text.size()), text.c_str(), dateOrder) > 0) return dateOrder == 1 ? "dd/mm/yyyy" : "mm/dd/yyyy";
    if (ClassifyNumber(text, false, 0, decimalComma, false) != 1) return "@";
    const wchar_t point = decimalComma ? L',' : L'.';
    const wchar_t group = decimalComma ? L'.' : L',';
    int decimals = 0;
    bool grouped = false, percent = false, afterPoint = false;
    std::string currency;
    for (wchar_t c : text) {
        if (c == point) afterPoint = true;
        else if (c == group) grouped = true;
        else if (c == L'%') percent = true;
        else if (Digit(c) && afterPoint) ++decimals;
        else if (currency.empty()) {
            switch (CurrencyClass(c)) {
            case 1: currency = "$"; break;
            case 2: currency = "\xA3"; break;
            case 3: currency = "\xA5"; break;
            case 4: currency = "E"; break;
            default: break;
            }
        }
    }
    std::string code;
    // A percent sign outranks a currency, and a currency shows two decimals or none: "12.5%" gives
    // "0.0%", "$3.5" gives "$#,##0.00".
    if (percent) code = decimals > 0 ? "0." + std::string(std::size_t(std::min(decimals, 6)), '0') + "%" : "0%";
    else if (!currency.empty()) code = currency + (decimals > 0 ? "#,##0.00" : "#,##0");
    else {
        const std::string whole = grouped ? "#,##0" : "0";
        // "1,234.5" with a decimal point gives "#,##0.0".
        code = decimals > 0 ? whole + "." + std::string(std::size_t(std::min(decimals, 15)), '0') : whole;
    }
    // A negative number written in parentheses is shown so again.
    if (text.find(L'(') != std::wstring::npos) code += ";(" + code + ")";
    return code;
}

int CellFontSizeFromHint(int hint)
{
    if (hint < 16) hint = 16;
    if (hint <= 22) return 10 * hint;
    if (hint <= 24) return 10 * hint - 5;
    return 9 * hint;
}

void PercentTextToFraction(std::wstring& out, const std::wstring& text, const std::string& format)
{
    std::string cleaned;
    int d = 0;
    bool pointSeen = false;
    for (wchar_t c : text) {
        if (c == L' ' || c == L')' || c == L',') continue;
        // An opening parenthesis or a soft hyphen stands for the minus sign; the closing
        // parenthesis was dropped above.
        if (c == L'(' || c == 0xAD) {
            cleaned += '-';
            continue;
        }
        if (c == L'.') pointSeen = true;
        else if (!pointSeen) ++d;
        cleaned += c < 0x80 ? char(c) : '?';
    }
    if (d < 1) d = 1;
    int k = -1;
    if (format.size() > 2 && format.back() == '%') {
        k = 0;
        // k becomes the number of zeros right before the percent sign: 1 for "0.0%". The
        // two-character "0%" does not get here and keeps k at -1.
        for (std::size_t p = format.size() - 1; p > 0 && format[p - 1] == '0'; --p) ++k;
    }
    double v = 0;
    {
        const char* begin = cleaned.data();
        const char* end = begin + cleaned.size();
        // std::from_chars takes a leading minus but no plus. It stops at the first character that
        // is no part of the number, such as the percent sign.
        if (begin != end && *begin == '+') ++begin;
        const auto r = std::from_chars(begin, end, v);
        // A text without a readable number ends up as "0".
        if (r.ec != std::errc() || !std::isfinite(v)) v = 0;
    }
    v /= 100;
    int p = d + 7;
    // "12.5%" with "0.0%" has d = 2 and k = 1, so p = 5; the general format adds no trailing zeros
    // and 0.125 is written as it is.
    if (k >= 1) p = d + k + 2;
    else if (format == "0%") p = d;
    else if (format == "0.0%") p = d + 1;
    else if (format == "0.00%") p = d + 2;
    else if (format == "0.000%") p = d + 3;
    else if (format == "0.0000%") p = d + 4;
    else if (format == "0.00000%") p = d + 5;
    else if (format == "0.000000%") p = d + 6;
    // 17 significant digits are enough to tell any two doubles apart.
    if (p > 17) p = 17;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, p);
    out = Bast::StrToWStr(std::string(buf, r.ec == std::errc() ? r.ptr : buf));
}

}  // namespace Corvane::Morx
