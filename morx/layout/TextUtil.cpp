// Text, number and small geometry helpers of the layout analysis.

#include "morx/layout/TextUtil.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "bast/Files.h"
#include "bast/Strings.h"
#include "morx/Errors.h"

namespace Corvane::Morx {

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsSoftHyphen(wchar_t c) { return c == 0xAD; }

// The "C.UTF-8" character classes, whatever the process locale is.
locale_t Utf8Locale()
{
    // Created once on first use and kept for the life of the process. newlocale can fail and leave
    // a null handle, so each caller tests it: HasLetter falls back to the process locale,
    // ToLowerCopy returns an empty text and EqualsIgnoreCase compares exactly.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

void TrimTrailingBlanks(std::string& s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

std::wstring WithoutBlanks(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text)
        if (c != L' ') out += c;
    return out;
}

bool HasLetter(const std::wstring& text)
{
    const locale_t loc = Utf8Locale();
    for (wchar_t c : text)
        if (loc ? iswalpha_l(wint_t(c), loc) : std::iswalpha(wint_t(c))) return true;
    return false;
}

bool HasDigit(const std::wstring& text) { return std::any_of(text.begin(), text.end(), IsDigit); }

}  // namespace

// Returns 0 for no number, 1 for a well-formed one, 2 for one whose grouping, decimal points or
// detached sign are doubtful, and 3 for a well-formed one with a trailing star. One pass over the
// characters rejects impossible orders at once and lowers h to 2 for doubtful ones; the checks
// after the loop need the totals.
int ClassifyNumber(const std::wstring& text, bool allowTrailingSign, int start, bool decimalComma,
                   bool allowTrailingStar)
{
    const int len = int(text.size());
    int j = std::max(start, 0);
    // Leading blanks are skipped only when reading begins at the start of the text. With a
    // positive start the caller chose the position, so a blank found there counts as a blank
    // inside the number.
    if (start <= 0)
        while (j < len && text[j] == L' ') ++j;
    int i = len - 1;
    while (i >= j && text[i] == L' ') --i;
    bool starred = false;
    // The star is dropped only if something stands before it; a lone star stays and is refused by
    // the character test in the loop.
    if (allowTrailingStar && i - j > 0 && text[i] == L'*') {
        --i;
        starred = true;
    }
    if (j > i) return 0;
    const int n = i - j + 1;
    // Refuses codes with a leading zero: "05" and "007" give 0. "0.5" and "01.5" get past this
    // test, because a non-digit stands second or third.
    if (n >= 2 && text[j] == L'0' && IsDigit(text[j + 1]) && (n == 2 || IsDigit(text[j + 2]))) return 0;

    int digits = 0, blanks = 0;
    bool digit = false, open = false, close = false, percent = false, currency = false, minus = false;
    bool decimal = false, grouping = false, trailingMinus = false;
    // dec and grp hold indices into the whole text, not offsets from j; -1 means none seen so far.
    // h is the result being built and is never raised back to 1.
    int dec = -1, grp = -1, h = 1;
    for (int k = j; k <= i; ++k) {
        const wchar_t c = text[k];
        const int m = k - j;
        const bool isCurrency = IsCurrency(c);
        const bool isMinus = c == L'-' || IsSoftHyphen(c);
        if (!(IsDigit(c) || c == L' ' || c == L'%' || isMinus || c == L'.' || c == L',' || c == L'(' || c == L')' ||
              isCurrency))
            return 0;
        if (isMinus) {
            // Each blank is read once, by the sign before its run of blanks:
            // a text of many signs stays linear.
            trailingMinus = true;
            for (int q = k + 1; q <= i && trailingMinus; ++q)
                if (text[q] != L' ') trailingMinus = false;
        }
        // After a closing parenthesis or a percent sign no digit and no new parenthesis may
        // follow, so "5%3" is refused.
        if ((IsDigit(c) || c == L'(') && (close || percent)) return 0;
        if ((isMinus || isCurrency || c == L'(') && (digit || open)) {
            // A sign, currency mark or parenthesis after a digit or an open parenthesis has two
            // ways to pass: a currency mark at index 1 inside a parenthesis, as in "($5)", or a
            // sign with nothing but blanks behind it when the caller allows that, as in "5-".
            const bool ok = (isCurrency && open && k == 1) || (allowTrailingSign && trailingMinus);
            if (!ok) return 0;
        }
        if (IsDigit(c)) digit = true;
        if (c == L'%') percent = true;
        if (isMinus) minus = true;
        if (c == L' ') ++blanks;
        if (c == L'.') {
            if (decimalComma) grouping = true;
            else {
                if (decimal) h = 2;
                dec = k;
                decimal = true;
            }
        }
        if (c == L',') {
            if (decimalComma) {
                dec = k;
                decimal = true;
            } else {
                grouping = true;
                // Grouping commas must stand four places apart. In "1,234,567" they are at 1 and
                // 5, which fits; in "1,23,456" they are at 1 and 4, so the result drops to 2. The
                // last group is checked after the loop.
                if (grp == -1 || k - grp == 4) grp = k;
                else h = 2;
            }
        }
        if (isCurrency) currency = true;
        if (c == L'(') open = true;
        if (c == L')') close = true;
        if (IsDigit(c)) ++digits;
        // True when all characters so far except the sign are blanks, so the sign is detached from
        // its number: in "- 12" the blank at offset 1 makes blanks equal to m, and the result is
        // 2.
        if (c == L' ' && k != j && minus && blanks == m) h = 2;
    }
    if (blanks > 0 && grouping) return 0;
    if (percent && currency) return 0;
    if (digits > 15 && !decimal) return 0;
    if (!digit) return 0;
    // Blanks are taken as group separators, so the count of digits before the decimal separator
    // must fit the count of blanks. In "1 234.56" dec is 5 and i is 7, so 6 digits become 4,
    // within 3 * 1 + 3. "1234567 8" has 8 digits for one blank and is refused.
    if (blanks > 0) {
        if (dec == 0) return 0;
        if (dec > 0) digits -= (i - dec - j);
        if (digits < 2 || digits > 3 * blanks + 3) return 0;
    }
    // The last comma group must have three digits before the decimal point, the closing
    // parenthesis or the end. "1,234.5" has dec 5 and grp 1, a distance of 4, and stays 1; "1,23"
    // ends at 4, a distance of 3, and becomes 2.
    if (!decimalComma && !trailingMinus && grp > 0) {
        if (decimal) {
            if (dec - grp != 4) h = 2;
        } else {
            const int e = close ? i : i + 1;
            if (e - grp != 4) h = 2;
        }
    }
    // A star does not hide a doubtful shape: with h at 2 the result stays 2.
    return starred && h == 1 ? 3 : h;
}

// Only result 1 counts as a number here, so a doubtful shape such as "1,23" gives false.
bool IsNumber(const std::wstring& text, bool allowTrailingSign, int start, bool decimalComma)
{
    return ClassifyNumber(text, allowTrailingSign, start, decimalComma, false) == 1;
}

// Checks blanks as thousands separators: 1 if the groups fit, 2 if the text is a number but its
// blanks are irregular, 0 if it has no blank, has two points or is no number without its blanks.
// ClassifyNumber judges the copy without blanks, while g follows the blanks in the text itself.
int ClassifySpaceGroupedNumber(const std::wstring& text)
{
    std::wstring copy;
    bool sawBlank = false, sawDot = false;
    int g = -1;
    for (int k = 0; k < int(text.size()); ++k) {
        const wchar_t c = text[k];
        if (c == L' ') {
            // g is the index of the last blank while the spacing is regular. Two blanks that are
            // not four apart set it to -99, which sticks because the next test needs g above 0.
            if (!sawBlank) g = k;
            else if (g > 0 && k - g == 4) g = k;
            else g = -99;
            sawBlank = true;
            continue;
        }
        if (c == L'.') {
            if (sawDot) return 0;
            sawDot = true;
        }
        copy += c;
    }
    if (!sawBlank || ClassifyNumber(copy, false, 0, false, false) != 1) return 0;
    if (g == -99) return 2;
    // Three characters must follow the last blank, or four with a closing parenthesis. "1 234 567"
    // has its last blank at 5, so 9 - 1 - 5 = 3 fits; "12 34" leaves 2 and gives 2.
    const int after = int(text.size()) - 1 - g;
    const int wanted = text.find(L')') != std::wstring::npos ? 4 : 3;
    if (after == wanted) return 1;
    // A decimal part makes the tail longer, so a point right after the three digits is accepted as
    // well: in "1 234.5" g is 1 and the point is at 5.
    if (g + 4 < int(text.size()) && text[g + 4] == L'.') return 1;
    return 2;
}

bool IsDecimalCommaNumber(const std::wstring& text)
{
    if (text.empty() || HasLetter(text) || text.find(L'.') != std::wstring::npos || !HasDigit(text)) return false;
    int lastDigit = -1, lastComma = -1, commas = 0;
    for (int k = 0; k < int(text.size()); ++k) {
        if (IsDigit(text[k])) lastDigit = k;
        if (text[k] == L',') {
            lastComma = k;
            ++commas;
        }
    }
    // Three digits after the last comma read as a thousands group, so "1,234" is refused while
    // "1,5" passes. The comma count must also be odd, which excludes a text with no comma.
    if (lastComma >= 0 && lastDigit - lastComma == 3) return false;
    return commas % 2 == 1;
}

// Tells whether points serve as group separators: 2 if the distances fit, 1 if there is no point
// past index 0, 0 if the text is no number or its separators do not fit. a is the first comma, c
// the last point and d the last digit.
int ClassifySeparatedNumber(const std::wstring& text)
{
    if (text.empty() || HasLetter(text) || !HasDigit(text)) return 0;
    const auto a0 = text.find(L',');
    const int a = a0 == std::wstring::npos ? -1 : int(a0);
    if (a > 0 && text.find(L',', a + 1) != std::wstring::npos) return 0;
    const auto c0 = text.rfind(L'.');
    const int c = c0 == std::wstring::npos ? -1 : int(c0);
    int d = -1;
    for (int k = 0; k < int(text.size()); ++k)
        if (IsDigit(text[k])) d = k;
    if (c <= 0) return 1;
    // Without a comma, three digits must follow the last point: "1.234" gives 2 and "1.5" gives 0.
    // With one, the comma must stand four behind the point: "1.234,56" has a 5 and c 1 and gives
    // 2, "1,234.5" gives 0.
    if (a < 0) return d - c == 3 ? 2 : 0;
    if (a > 0) return a - c == 4 ? 2 : 0;
    return 2;
}

bool HasSingleDecimalSeparator(const std::wstring& text, bool allowSign, int start, bool decimalComma)
{
    const int len = int(text.size());
    if (start < 0) start = 0;
    if (start >= len) return false;
    const wchar_t sep = decimalComma ? L',' : L'.';
    int found = -1;
    for (int k = start; k < len; ++k) {
        const wchar_t c = text[k];
        // Without allowSign, a sign may stand only in the first two places from start, and then
        // only if something other than blanks follows it. So "-1.5" passes this test, while "5-"
        // and "12-" fail.
        if (!allowSign && (c == L'-' || IsSoftHyphen(c))) {
            if (k > start + 1) return false;
            bool restBlank = true;
            for (int q = k + 1; q < len && restBlank; ++q)
                if (text[q] != L' ') restBlank = false;
            if (restBlank) return false;
        }
        if (c == sep) {
            if (found > start) return false;
            found = k;
        }
    }
    return found >= 0;
}

int CurrencyClass(wchar_t c)
{
    switch (c) {
    case L'$': return 1;
    case 0xA3: return 2;
    case 0xA5: return 3;
    case 0x20AC: return 4;
    case 0xA4: return 10;
    case 0xA2: return 11;
    // The cases above come first, so U+20AC gives 4 although it lies inside this range.
    default: return c >= 0x20A0 && c <= 0x20B5 ? 100 : 0;
    }
}

bool IsJoinPunctuation(wchar_t c) { return c == L'"' || c == L',' || c == L'-' || c == L'.' || c == L'_'; }

// Turns a date with two slashes into a day number, 1 being 1 January 1900, or returns -1 for
// anything it cannot read. dateOrder 1 means day before month, any other value month before day.
// Trailing blanks are ignored, leading ones are not.
int DateValue(int length, const wchar_t* chars, int dateOrder)
{
    if (!chars) return -1;
    int n = length;
    while (n > 0 && chars[n - 1] == L' ') --n;
    // The lower limit also keeps the reads below in bounds: the highest index probed for a slash
    // is s1 + 3, at most 5.
    if (n < 6 || n > 10) return -1;
    int s1 = chars[2] == L'/' ? 2 : chars[1] == L'/' ? 1 : -1;
    if (s1 < 0) return -1;
    int s2 = chars[s1 + 3] == L'/' ? s1 + 3 : chars[s1 + 2] == L'/' ? s1 + 2 : -1;
    if (s2 < 0) return -1;
    const int yearLen = n - s2 - 1;
    if (yearLen < 2 || yearLen > 4) return -1;
    for (int k = 0; k < n; ++k)
        if (k != s1 && k != s2 && !IsDigit(chars[k])) return -1;
    auto value = [&](int from, int to) {
        int v = 0;
        for (int k = from; k < to; ++k) v = v * 10 + int(chars[k] - L'0');
        return v;
    };
    int year = value(s2 + 1, n);
    // Years below 100 are put in the 2000s, so "1/1/00" means the year 2000. A three-digit year
    // such as 123 stays below 1900 and is refused.
    if (year < 100) year += 2000;
    if (year < 1900 || year > 2099) return -1;
    const int first = value(0, s1), second = value(s1 + 1, s2);
    const int day = dateOrder == 1 ? first : second;
    const int month = dateOrder == 1 ? second : first;
    auto monthDays = [year](int mo) {
        // The test year % 4 takes 1900 as a leap year too, and the year loop below counts 366 days
        // for it, so the two agree: 1 March 1900 gives 31 + 29 + 1 = 61. Change one only together
        // with the other.
        if (mo == 2) return year % 4 == 0 ? 29 : 28;
        if (mo == 4 || mo == 6 || mo == 9 || mo == 11) return 30;
        return 31;
    };
    if (month < 1 || month > 12 || day < 1 || day > monthDays(month)) return -1;
    int result = 0;
    // For "1/1/00" this adds the 100 years from 1900 to 1999, 36500 days plus 25 leap days, and
    // the day itself makes the result 36526.
    for (int y = 1900; y < year; ++y) result += 365 + ((y - 1900) % 4 == 0 ? 1 : 0);
    for (int mo = 1; mo < month; ++mo) result += monthDays(mo);
    return result + day;
}

std::tm TimeLocal()
{
    // localtime_r is not required to read the time zone setting itself, so tzset is called first.
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // Cleared so that the number put into the exception comes from the calls below and not from an
    // earlier failure.
    errno = 0;
    if (now == std::time_t(-1) || !localtime_r(&now, &t))
        CORVANE_THROW(unknown, "Corvane::Morx::TimeLocal", Bast::ToWStr(errno));
    return t;
}

std::string FormatDate(const std::tm& t)
{
    char buf[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

std::string FormatTime(const std::tm& t)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// Returns the index where the page number starts, 0 if the text as a whole is one, or -1. The
// forms are tried from the most specific on, and a text that has the shape of one form is decided
// there: one with an inner slash does not go on to the trailing-digit rule.
int PageNumberPosition(const std::wstring& text)
{
    const int len = int(text.size());
    // The second dash must be the last character. "- 12 -" leaves "12" and gives 0; "--" leaves an
    // empty middle, which ClassifyNumber answers with 0, so the result is -1.
    if (len >= 2 && text[0] == L'-' && int(text.find(L'-', 1)) == len - 1) {
        std::wstring mid = text.substr(1, len - 2);
        while (mid.size() > 1 && mid.front() == L' ') mid.erase(0, 1);
        while (mid.size() > 1 && mid.back() == L' ') mid.pop_back();
        const bool ok = ClassifyNumber(mid) == 1 && mid.find_first_of(L".,") == std::wstring::npos;
        return ok ? 0 : -1;
    }
    for (int k = 1; k <= len - 2; ++k) {
        if (text[k] != L'/') continue;
        // Both sides of the first slash must be numbers once blanks are gone, so "3 / 10" gives 0
        // and "a/b" gives -1.
        const std::wstring compact = WithoutBlanks(text);
        const auto slash = compact.find(L'/');
        const bool ok = ClassifyNumber(compact.substr(0, slash)) == 1 && ClassifyNumber(compact.substr(slash + 1)) == 1;
        return ok ? 0 : -1;
    }
    if (text.find(L" of ") != std::wstring::npos || text.find(L" OF ") != std::wstring::npos) {
        std::wstring compact = WithoutBlanks(text);
        for (const wchar_t* prefix : {L"page", L"Page", L"PAGE"})
            if (compact.rfind(prefix, 0) == 0) {
                compact.erase(0, 4);
                break;
            }
        if (!compact.empty() && compact[0] == L':') compact.erase(0, 1);
        // In "Page 3 of 10" the compact text is "3of10" at this point, split into "3" and "10".
        // The total may be absent, the number before it may not.
        auto at = compact.find(L"of");
        if (at == std::wstring::npos) at = compact.find(L"OF");
        if (at == std::wstring::npos) return -1;
        const std::wstring before = compact.substr(0, at), after = compact.substr(at + 2);
        if (ClassifyNumber(before) != 1 || (!after.empty() && ClassifyNumber(after) != 1)) return -1;
        // before is a number, so compact is not empty and starts with its first character. That
        // character is looked up in the uncompacted text: for "Page 3 of 10" the result is 5.
        return int(text.find(compact[0]));
    }
    if (text.empty()) return -1;
    std::wstring t = text;
    // An "of" whose total was cut off is dropped, so "Page 3 of" is read as "Page 3" and gives 5.
    if (t.size() > 2 && t.compare(t.size() - 2, 2, L"of") == 0) t.resize(t.size() - 2);
    while (t.size() > 1 && t.back() == L' ') t.pop_back();
    if (std::all_of(t.begin(), t.end(), IsDigit)) return t.empty() ? -1 : 0;
    int k = int(t.size());
    while (k > 0 && IsDigit(t[k - 1])) --k;
    return k < int(t.size()) ? k : -1;
}

// Knows 1 to 10 in all lower or all upper case; mixed case such as "Iv" gives -1.
int RomanValue(const std::wstring& text)
{
    static const wchar_t* const lower[] = {L"i", L"ii", L"iii", L"iv", L"v", L"vi", L"vii", L"viii", L"ix", L"x"};
    static const wchar_t* const upper[] = {L"I", L"II", L"III", L"IV", L"V", L"VI", L"VII", L"VIII", L"IX", L"X"};
    for (int k = 0; k < 10; ++k)
        if (text == lower[k] || text == upper[k]) return k + 1;
    return -1;
}

// Returns 0 for equal texts, 1 if both may belong to one page numbering and -1 if not; it does not
// tell which is larger. Arabic numbers are tried first, Roman ones only if the number positions
// differ or are missing.
int ComparePageNumbers(const std::wstring& text1, const std::wstring& text2, int index1, int index2)
{
    if (text1 == text2) return 0;
    const int p = PageNumberPosition(text1);
    if (p >= 0 && PageNumberPosition(text2) == p) {
        // At position 0 there is no prefix to compare, so the lengths must differ by less than 3.
        // Otherwise the text before the number must match, as in "Page 3" and "Page 4".
        if (p == 0) return std::abs(int(text1.size()) - int(text2.size())) < 3 ? 1 : -1;
        return text1.compare(0, p, text2, 0, p) == 0 ? 1 : -1;
    }
    const int r1 = RomanValue(text1), r2 = RomanValue(text2);
    if (r1 <= 0 || r2 <= 0) return -1;
    // Roman numbers must advance as far as the indices do: "iii" at index 3 and "v" at index 5
    // fit, as 5 - 3 is 2 on both sides. A negative index skips this check.
    if (index1 >= 0 && index2 >= 0 && r2 - r1 != index2 - index1) return -1;
    return 1;
}

bool IsUnicodeLetter(wchar_t c)
{
    // The range is tested first because wchar_t may be signed and may hold values outside Unicode.
    return c >= 0 && c <= 0x10FFFF && u_isalpha(UChar32(c));
}

bool IsUnicodeLetterOrDigit(wchar_t c)
{
    return c >= 0 && c <= 0x10FFFF && u_isalnum(UChar32(c));
}

std::wstring ToLowerCopy(const std::wstring& text)
{
    const locale_t loc = Utf8Locale();
    // An empty result for a non-empty text means that there was no locale; FindHyperlinks detects
    // this by comparing lengths.
    if (!loc) return {};
    std::wstring out(text.size(), L'\0');
    for (std::size_t k = 0; k < text.size(); ++k) out[k] = wchar_t(towlower_l(wint_t(text[k]), loc));
    return out;
}

int FindText(const std::wstring& text, const std::wstring& what, int from)
{
    if (from < 0 || from > int(text.size())) return -1;
    const auto at = text.find(what, std::size_t(from));
    return at == std::wstring::npos ? -1 : int(at);
}

int FindURLStart(const std::wstring& text, int from)
{
    for (const wchar_t* w : {L"www.", L"http:", L"https:"})
        if (const int at = FindText(text, w, from); at >= 0) return at;
    return -1;
}

void FinishHyperlinkURI(std::wstring& uri)
{
    if (uri.empty()) return;
    std::size_t hostStart = 0;
    if (const auto scheme = uri.find(L"://"); scheme != std::wstring::npos) hostStart = scheme + 3;
    if (uri.find_first_of(L"/?#", hostStart) == std::wstring::npos) uri += L'/';
}

// Appends addresses until runs holds two, counting those already there. In a run, first is the
// 1-based index of the first character and last that of the last one. The result is true only if
// the address added last reaches the end of the text with no delimiter; bracketedOut describes
// that same address.
bool FindHyperlinks(const std::wstring& text, std::vector<HyperlinkRun>& runs, bool* bracketedOut)
{
    if (bracketedOut) *bracketedOut = false;
    if (runs.size() >= 2) return false;
    // Search the lower-cased copy, take the address from the text itself at
    // the same indices (lower-casing keeps one code point per code point).
    const std::wstring g = ToLowerCopy(text);
    const int len = int(g.size());
    if (len != int(text.size())) return false;
    int pos = 0;
    while (pos >= 0 && pos < len) {
        // The earliest address start from pos, with or without a scheme.
        int u = -1;
        for (const wchar_t* w : {L"www.", L"http:", L"https:"})
            if (const int at = FindText(g, w, pos); at >= 0 && (u < 0 || at < u)) u = at;
        if (u < 0) break;
        const bool hasScheme = g.compare(u, 4, L"http") == 0;
        const bool bracketed = u > 0 && g[u - 1] == L'<';
        auto find = [&](wchar_t c) {
            const auto at = g.find(c, std::size_t(u));
            return at == std::wstring::npos ? -1 : int(at);
        };
        const int c = find(L','), p = find(L')'), b = find(L']'), gt = find(L'>'), sp = find(L' ');
        int e;
        bool toEnd = false;
        if (bracketed && gt > 0) e = sp > 0 && sp < gt ? sp : gt;
        else if (c <= 0 && p <= 0 && b <= 0 && gt <= 0) {
            if (sp > 0) e = sp;
            else {
                e = len;
                toEnd = true;
            }
        } else {
            e = INT_MAX;
            for (int v : {sp, gt, p, b, c})
                if (v > 0) e = std::min(e, v);
        }
        // An address that overlaps a run already listed ends the search; runs appended earlier in
        // this call stay in the list.
        for (const HyperlinkRun& r : runs)
            if ((r.first <= u + 1 && u + 1 <= r.last) || (r.first <= e && e <= r.last) || (u < r.first && r.first <= e) ||
                (u < r.last && r.last <= e))
                return false;
        HyperlinkRun run{u + 1, e, text.substr(u, e - u)};
        if (!hasScheme) run.uri = L"http://" + run.uri;
        FinishHyperlinkURI(run.uri);
        runs.push_back(std::move(run));
        if (bracketedOut) *bracketedOut = bracketed;
        if (runs.size() >= 2 || toEnd) return toEnd;
        // Continues behind the delimiter, since e is the index just past the address.
        pos = e + 1;
    }
    return false;
}

// The order matters to the functions below, which pass through the list once: "Extra Bold" must
// precede "Bold", or its second word would be taken alone and "Extra" left in the name.
const std::vector<std::string>& StyleWords()
{
    static const std::vector<std::string> words{"Regular", "Italic", "Inclined", "Oblique", "Extra Bold", "Bold"};
    return words;
}

// Strips style words from the end of a copy and appends them to out in list order. In "Sans Bold
// Italic" Italic goes first, then Bold, so the last word found stands leftmost. "Sans Italic Bold"
// yields only Bold, because Italic is not tried a second time.
void TrailingStyleWords(const std::string& name, std::vector<std::string>& out)
{
    std::string copy = name;
    TrimTrailingBlanks(copy);
    for (const std::string& w : StyleWords()) {
        // Keeps a name that is nothing but a style word, and guarantees that the tail with its
        // blank is no longer than copy, so the subtraction below cannot wrap.
        if (w.size() >= copy.size()) continue;
        const std::string tail = " " + w;
        if (copy.compare(copy.size() - tail.size(), tail.size(), tail) != 0) continue;
        out.push_back(w);
        copy.resize(copy.size() - tail.size());
        TrimTrailingBlanks(copy);
    }
}

void StyleWordsIn(const std::string& style, std::vector<std::string>& out)
{
    // The added blank lets the first word match the same pattern as the others, at a word start.
    std::string r = " " + style;
    for (const std::string& w : StyleWords()) {
        const auto at = r.find(" " + w);
        if (at == std::string::npos) continue;
        out.push_back(w);
        // Only the word is erased and its blank stays, so the words around it remain separate.
        // Once "Extra Bold" is gone, the search for "Bold" no longer finds its second half.
        r.erase(at + 1, w.size());
    }
}

std::string JoinWords(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

void RemoveStylesFromFontName(std::string& name, const std::vector<std::string>& remove)
{
    std::vector<std::string> found;
    TrailingStyleWords(name, found);
    if (found.empty()) return;
    // The word found last is the leftmost, so cutting there removes the whole style part; the
    // words not listed in remove are then put back. "Sans Bold Italic" without Bold is cut to
    // "Sans " and becomes "Sans Italic".
    const auto at = name.rfind(found.back());
    if (at == std::string::npos)
        CORVANE_THROW(inconsistency, "Corvane::Morx::RemoveStylesFromFontName", Bast::StrToWStr(found.back()));
    name.resize(at);
    for (const std::string& w : remove) found.erase(std::remove(found.begin(), found.end(), w), found.end());
    TrimTrailingBlanks(name);
    if (!found.empty()) name += " " + JoinWords(found);
}

std::string GetFontNameWithoutStyles(const std::string& name, const std::string& style)
{
    std::string copy = name;
    if (style.empty()) return copy;
    std::vector<std::string> words;
    StyleWordsIn(style, words);
    RemoveStylesFromFontName(copy, words);
    return copy;
}

// True if each style word in style is also a trailing word of name, in any order. A non-empty
// style with no known style word gives true, as nothing is demanded; an empty one gives false.
bool FontNameHasStyles(const std::string& name, const std::string& style)
{
    if (style.empty()) return false;
    std::vector<std::string> wanted, trailing;
    StyleWordsIn(style, wanted);
    TrailingStyleWords(name, trailing);
    for (const std::string& w : wanted)
        if (std::find(trailing.begin(), trailing.end(), w) == trailing.end()) return false;
    return true;
}

bool EqualsIgnoreCase(const std::wstring& text1, const std::wstring& text2)
{
    if (text1.size() != text2.size()) return false;
    const locale_t loc = Utf8Locale();
    if (!loc) return text1 == text2;
    // Compared per code point, so embedded zeros do not end the texts.
    for (std::size_t k = 0; k < text1.size(); ++k)
        if (towlower_l(wint_t(text1[k]), loc) != towlower_l(wint_t(text2[k]), loc)) return false;
    return true;
}

namespace {

UCharDirection DirectionOf(wchar_t ch)
{
    std::uint32_t c = std::uint32_t(ch);
    // Surrogates and values outside Unicode are looked up as U+FFFD, the replacement character,
    // which has no strong direction.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    return u_charDirection(UChar32(c));
}

}  // namespace

// Adds to ltr and rtl without clearing them, so counts can be summed over several texts. A word
// goes to the direction with more strong characters, a tie to rtl; a word with none, such as a
// number, is not counted.
void CountStrongWords(const std::wstring& text, std::size_t& ltr, std::size_t& rtl)
{
    std::size_t l = 0, r = 0;
    const auto endWord = [&] {
        if (l + r > 0) ++(r >= l ? rtl : ltr);
        l = r = 0;
    };
    for (const wchar_t c : text) {
        if (c >= 0 && c <= 0x10FFFF && u_isUWhiteSpace(UChar32(c))) {
            endWord();
            continue;
        }
        const int d = StrongDirection(c);
        if (d == 2) ++r;
        else if (d == 1) ++l;
    }
    endWord();
}

bool IsStrongRightToLeft(wchar_t c) { return StrongDirection(c) == 2; }

int StrongDirection(wchar_t c)
{
    const UCharDirection d = DirectionOf(c);
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return 2;
    return d == U_LEFT_TO_RIGHT ? 1 : 0;
}

bool IsCombiningMark(wchar_t c)
{
    if (c < 0x300 || c > 0x10FFFF) return false;
    // Spacing marks are left out: only marks that take no width of their own, and enclosing ones,
    // count here.
    const std::int8_t type = u_charType(UChar32(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

namespace {

// Punctuation that ends a sentence or a clause, of no direction of its own.
bool IsClosingStop(wchar_t c)
{
    switch (c) {
    case L'.':
    case L',':
    case L':':
    case L';':
    case L'!':
    case L'?':
    case 0x060C:  // Arabic comma
    case 0x06D4:  // Arabic full stop
    case 0x2026:  // ellipsis
        return true;
    default: return false;
    }
}

// The opening quote or bracket a closing one answers, as they stand in
// left-to-right text; 0 for any other character.
wchar_t OpenerOf(wchar_t c)
{
    switch (c) {
    case L')': return L'(';
    case L']': return L'[';
    case L'}': return L'{';
    case L'"': return L'"';
    case L'\'': return L'\'';
    case 0x201D: return 0x201C;
    case 0x2019: return 0x2018;
    case 0x00BB: return 0x00AB;
    case 0x203A: return 0x2039;
    default: return 0;
    }
}

bool IsSpaceChar(wchar_t c) { return IsBlank(c) || (c > 0 && c <= 0x10FFFF && u_isUWhiteSpace(UChar32(c))); }

bool IsNumberDigit(wchar_t c)
{
    const UCharDirection d = DirectionOf(c);
    return d == U_EUROPEAN_NUMBER || d == U_ARABIC_NUMBER;
}

}  // namespace

// Tests whether text in display order ends at its right edge with closing punctuation placed there
// by a left-to-right paragraph. With capitals standing for right-to-left letters, "CBA." gives
// true and ".CBA" false, since a right-to-left paragraph puts the stop at the left.
bool EndsLeftToRightAfterRun(const std::wstring& visual)
{
    std::size_t begin = 0, end = visual.size();
    while (begin < end && IsSpaceChar(visual[begin])) ++begin;
    while (end > begin && IsSpaceChar(visual[end - 1])) --end;
    // The closing punctuation at the right end, and the openers its quotes
    // and brackets answer.
    std::wstring openers;
    std::size_t k = end;
    for (; k > begin; --k) {
        const wchar_t c = visual[k - 1];
        if (IsClosingStop(c)) continue;
        const wchar_t opener = OpenerOf(c);
        if (opener == 0) break;
        openers += opener;
    }
    if (k == end) return false;
    // Right after right-to-left letters (or the numbers among them).
    std::size_t before = k;
    while (before > begin && IsCombiningMark(visual[before - 1])) --before;
    if (before == begin || !(IsStrongRightToLeft(visual[before - 1]) || IsNumberDigit(visual[before - 1])))
        return false;
    // The left end: a letter or a number, after the openers of the closing
    // quotes and brackets.
    std::size_t first = begin;
    for (; first < before; ++first) {
        const std::size_t at = openers.find(visual[first]);
        if (at == std::wstring::npos) break;
        // Each opener is used up once, so the left end may hold no more opening quotes and
        // brackets than the right end closes.
        openers.erase(at, 1);
    }
    return first < before && (StrongDirection(visual[first]) != 0 || IsNumberDigit(visual[first]));
}

TextDirection ParagraphDirectionOf(std::size_t ltr, std::size_t rtl)
{
    // A tie goes to right-to-left, but a text with no right-to-left words at all is left-to-right.
    return rtl > 0 && rtl >= ltr ? TextDirection::rightToLeft : TextDirection::leftToRight;
}

void VisualToLogical(std::wstring& text, std::vector<std::size_t>* sources)
{
    VisualToLogical(text, sources, TextDirection::byMajority);
}

// Turns display order into reading order in place. sources, if given, receives for each resulting
// character its index in the text passed in. If ICU fails or the result does not add up, the text
// stays as it was and sources maps each index to itself, so the two still match.
void VisualToLogical(std::wstring& text, std::vector<std::size_t>* sources, TextDirection direction)
{
    auto identity = [&] {
        if (!sources) return;
        sources->resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) (*sources)[i] = i;
    };
    // The length limit exists because a character may take two UTF-16 units and ICU counts units
    // in int32_t.
    if (std::none_of(text.begin(), text.end(), IsStrongRightToLeft) || text.size() > std::size_t(INT32_MAX / 2)) {
        identity();
        return;
    }
    // UTF-16 for ICU, each unit with the index of its character.
    std::vector<UChar> units;
    std::vector<std::size_t> unitChar;
    units.reserve(text.size());
    unitChar.reserve(text.size());
    int rtl = 0, ltr = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = std::uint32_t(text[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        const int strong = StrongDirection(wchar_t(c));
        if (strong == 2) ++rtl;
        else if (strong == 1) ++ltr;
        if (c >= 0x10000) {
            // Splits a character above U+FFFF into a surrogate pair: U+1F600 less 0x10000 is
            // 0xF600, giving 0xD83D and 0xDE00. Both units carry the same character index.
            units.push_back(UChar(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(UChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
            unitChar.push_back(i);
            unitChar.push_back(i);
        } else {
            units.push_back(UChar(c));
            unitChar.push_back(i);
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(int32_t(units.size()), 0, &status);
    if (!bidi || U_FAILURE(status)) {
        if (bidi) ubidi_close(bidi);
        identity();
        return;
    }
    // Closes the ICU object on each return below. It is declared after units and so destroyed
    // first, which matters because ICU keeps a pointer to the units instead of a copy.
    struct Closer {
        UBiDi* b;
        ~Closer() { ubidi_close(b); }
    } closer{bidi};
    // The input is visual text: the inverse algorithm finds the logical
    // text that a direct run of the algorithm would show as it.
    ubidi_setReorderingMode(bidi, UBIDI_REORDER_INVERSE_LIKE_DIRECT);
    // A line of mostly right-to-left text whose closing punctuation stands
    // at its right end belongs to a left-to-right paragraph: a right-to-left
    // one would set it at the left end.
    const bool rightToLeft = direction == TextDirection::byMajority ? rtl >= ltr && !EndsLeftToRightAfterRun(text)
                                                                    : direction == TextDirection::rightToLeft;
    ubidi_setPara(bidi, units.data(), int32_t(units.size()), rightToLeft ? UBIDI_RTL : UBIDI_LTR, nullptr, &status);
    std::vector<int32_t> map(units.size(), 0);
    // In inverse mode the visual order that ICU computes is the reading order wanted here, so
    // map[k] is the unit in the input that comes k-th in the result.
    if (U_SUCCESS(status)) ubidi_getVisualMap(bidi, map.data(), &status);
    if (U_FAILURE(status)) {
        identity();
        return;
    }
    std::wstring out;
    out.reserve(text.size());
    std::vector<std::size_t> from;
    from.reserve(text.size());
    std::size_t last = std::size_t(-1);
    for (std::size_t k = 0; k < map.size(); ++k) {
        if (map[k] < 0 || std::size_t(map[k]) >= units.size()) continue;
        const std::size_t i = unitChar[std::size_t(map[k])];
        if (i == last) continue;  // the other half of a surrogate pair
        last = i;
        // Taken from the text and not from units, so a character replaced by U+FFFD for ICU comes
        // out unchanged.
        wchar_t c = text[i];
        // Odd levels are right-to-left, where paired characters are displayed mirrored: a "(" seen
        // on the page is a ")" in reading order.
        if ((ubidi_getLevelAt(bidi, map[k]) & 1) != 0 && c <= 0x10FFFF) c = wchar_t(u_charMirror(UChar32(c)));
        out += c;
        from.push_back(i);
    }
    // The result must have as many characters as the input; LinesVisualToLogical relies on it.
    if (out.size() != text.size()) {
        identity();
        return;
    }
    text.swap(out);
    if (sources) sources->swap(from);
}

void LinesVisualToLogical(std::wstring& text, std::size_t from) { LinesVisualToLogical(text, from, {}); }

// Converts line by line from index from on, leaving the separators in place. offLeftEdge holds
// start indices of lines in text and must be sorted ascending for the binary search. The indices
// stay valid during the loop because a converted line keeps its length.
void LinesVisualToLogical(std::wstring& text, std::size_t from, const std::vector<std::size_t>& offLeftEdge)
{
    std::size_t start = from;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(L"\n\r\f", start);
        if (end == std::wstring::npos) end = text.size();
        if (std::any_of(text.begin() + std::ptrdiff_t(start), text.begin() + std::ptrdiff_t(end), IsStrongRightToLeft)) {
            std::wstring line = text.substr(start, end - start);
            TextDirection direction = TextDirection::byMajority;
            if (std::binary_search(offLeftEdge.begin(), offLeftEdge.end(), start)) {
                // Set towards the right edge: the majority alone.
                std::size_t ltr = 0, rtl = 0;
                for (const wchar_t c : line) {
                    const int d = StrongDirection(c);
                    if (d == 2) ++rtl;
                    else if (d == 1) ++ltr;
                }
                // Giving a definite direction bypasses the test for closing punctuation that
                // VisualToLogical makes under byMajority.
                direction = rtl >= ltr ? TextDirection::rightToLeft : TextDirection::leftToRight;
            }
            VisualToLogical(line, nullptr, direction);
            text.replace(start, end - start, line);
        }
        start = end + 1;
    }
}

void ReorderRTLText(std::wstring& text) { VisualToLogical(text); }
void ReorderRTLText(std::wstring& text, TextDirection direction) { VisualToLogical(text, nullptr, direction); }

void RemoveTempFiles(std::vector<std::wstring>& paths)
{
    while (!paths.empty()) {
        try {
            // A file that cannot be removed does not stop the others, and its path is dropped all
            // the same, so the loop ends with an empty list.
            Bast::FileRemove(paths.back());
        } catch (...) {
        }
        paths.pop_back();
    }
}

// Works on bytes: those of multi-byte UTF-8 characters are above the ASCII range and pass
// unchanged. Text that is already escaped is escaped again.
std::string EscapeXML(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// What the stream holds up to its write position.
std::string Written(std::ostringstream& stream)
{
    const auto state = stream.rdstate();
    // tellp returns -1 on a failed stream, so the error state is cleared for the query and then
    // restored.
    stream.clear();
    const auto pos = stream.tellp();
    stream.clear(state);
    std::string all = stream.str();
    // After a seek backwards the buffer still holds characters behind the write position; they are
    // not counted as written.
    if (pos >= 0 && std::size_t(pos) < all.size()) all.resize(std::size_t(pos));
    return all;
}

// Replaces the stream's content and puts the write position at its end.
void SetWritten(std::ostringstream& stream, const std::string& content)
{
    stream.str(content);
    stream.clear();
    // Setting the content leaves the write position at the start, where the next output would
    // overwrite it.
    stream.seekp(0, std::ios::end);
}

}  // namespace

// A negative offset counts from the end: with 10 characters, offset -3 and count 5 it starts at 7
// and returns the last 3. A start outside the content gives an empty string.
std::string ReadBackStream(std::ostringstream& stream, long long offset, long long count)
{
    if (count <= 0) return {};
    const std::string all = Written(stream);
    const long long size = (long long)all.size();
    long long from = offset < 0 ? size + offset : offset;
    if (from < 0 || from >= size) return {};
    return all.substr(std::size_t(from), std::size_t(std::min(count, size - from)));
}

bool StreamEndsWith(std::ostringstream& stream, const std::string& s)
{
    const std::string all = Written(stream);
    return all.size() >= s.size() && all.compare(all.size() - s.size(), s.size(), s) == 0;
}

bool StreamHasData(std::ostringstream& stream) { return !Written(stream).empty(); }

// The characters behind the new position are dropped, so a shorter write
// afterwards leaves no stale tail in the stream.
void SeekBackOutput(std::ostringstream& stream, long long n)
{
    std::string all = Written(stream);
    // A negative n counts as 0, and an n beyond the content empties the stream.
    const long long keep = std::max(0LL, (long long)all.size() - std::max(0LL, n));
    all.resize(std::size_t(keep));
    SetWritten(stream, all);
}

// Returns false and leaves the stream untouched if it does not end with oldTail. An empty oldTail
// matches any content, so newTail is simply appended.
bool ReplaceStreamTail(std::ostringstream& stream, const std::string& oldTail, const std::string& newTail)
{
    std::string all = Written(stream);
    if (all.size() < oldTail.size() || all.compare(all.size() - oldTail.size(), oldTail.size(), oldTail) != 0)
        return false;
    all.resize(all.size() - oldTail.size());
    SetWritten(stream, all + newTail);
    return true;
}

std::string ResetStringStream(std::ostringstream& stream)
{
    std::string old = Written(stream);
    stream.str(std::string());
    stream.clear();
    // Emptying the stream does not reset its format flags, so decimal and fixed notation are set
    // again here. The precision is left as it was.
    stream.setf(std::ios::dec, std::ios::basefield);
    stream.setf(std::ios::fixed, std::ios::floatfield);
    return old;
}

int PointsToTwips(double points)
{
    const double v = points * 20.0;
    // Rounds halves away from zero on both sides: 1.125 points are 22.5 and give 23, -1.125 points
    // give -23.
    return SaturatedInt(v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

std::int32_t PointsToEMU(double points)
{
    const double v = points * 12700.0;
    // Converting NaN or an out-of-range double to an integer is undefined, so these cases are
    // settled before the cast. Unlike PointsToTwips, the cast drops the fraction.
    if (std::isnan(v)) return 0;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    return std::int32_t(v);
}

double DegToRad(double degrees) { return degrees * 3.14159265358979 / 180.0; }

double Distance(const LayoutPoint& p, const LayoutPoint& q) { return std::hypot(p.x - q.x, p.y - q.y); }

// Sets foot to the nearest point on the line through a and b, and returns whether it lies within
// the segment's bounding box widened by tolerance. From (0,0) to (10,0), the point (4,3) gives t =
// 0.4 and foot (4,0).
bool ProjectOnSegment(const LayoutPoint& a, const LayoutPoint& b, double tolerance, const LayoutPoint& point,
                      LayoutPoint& foot)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // The test for 0 is needed when tolerance is 0, to avoid the division below. Such a short
    // segment has no usable direction, so its midpoint is given and the result is false.
    if (len2 < tolerance * tolerance || len2 == 0) {
        foot = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        return false;
    }
    // t is not clamped to 0..1, so foot may lie beyond the ends of the segment; the return value
    // tells.
    const double t = ((point.x - a.x) * dx + (point.y - a.y) * dy) / len2;
    foot = {a.x + t * dx, a.y + t * dy};
    return foot.x >= std::min(a.x, b.x) - tolerance && foot.x <= std::max(a.x, b.x) + tolerance &&
           foot.y >= std::min(a.y, b.y) - tolerance && foot.y <= std::max(a.y, b.y) + tolerance;
}

// Returns 10 + i for a hit on vertex i, 2 on an edge, 1 inside and 0 outside. It sums the angles
// by which the line turns round the point, so a vertex must be ruled out first: at the point
// itself no angle is defined.
int HitTestPolyline(int count, bool closed, double tolerance, const LayoutPoint& point, const LayoutPoint* points)
{
    if (count <= 0 || !points) return 0;
    // A closed line visits its first point again to include the closing edge. That visit cannot
    // report a vertex, since the same test already failed at i = 0.
    const int n = count + (closed ? 1 : 0);
    double prev = 0, winding = 0;
    for (int i = 0; i < n; ++i) {
        const LayoutPoint& P = points[i % count];
        if (tolerance > std::max(std::fabs(P.x - point.x), std::fabs(P.y - point.y))) return 10 + i;
        const double angle = std::atan2(P.y - point.y, P.x - point.x) * 180.0 / 3.14159265358979;
        if (i > 0) {
            double d = angle - prev;
            // Ends seen in nearly opposite directions mean that the point is almost between them,
            // and only then is the distance to the edge measured.
            if (std::fabs(std::fabs(d) - 180.0) < 1.0) {
                LayoutPoint foot;
                if (ProjectOnSegment(points[(i - 1) % count], P, tolerance, point, foot) &&
                    Distance(point, foot) < tolerance)
                    return 2;
            }
            // Brings the step into -180 to 180 across the jump of atan2: from 170 to -170 the
            // difference -340 becomes 20.
            if (d > 180) d -= 360;
            else if (d < -180) d += 360;
            winding += d;
        }
        prev = angle;
    }
    // Rounds to whole turns; an odd number is inside. A square round the point sums to 360 and
    // gives 1, while a line passing round it twice gives 0. An open line turning 270 degrees also
    // rounds to one turn.
    return int(std::fabs(winding) / 360.0 + 0.5) % 2 == 1 ? 1 : 0;
}

// Touching edges count as overlap. y1 and y2 may come in either order, but x1 to x2, x3 to x4 and
// y3 to y4 must ascend. Three tests suffice for x: a range lying inside x1 to x2 has its x3 there
// too.
bool RectsOverlap(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    auto in = [](int v, int a, int b) { return a <= v && v <= b; };
    const int ylo = std::min(y1, y2), yhi = std::max(y1, y2);
    const bool yOver = in(ylo, y3, y4) || in(yhi, y3, y4) || in(y3, ylo, yhi) || in(y4, ylo, yhi);
    const bool xOver = in(x1, x3, x4) || in(x2, x3, x4) || in(x3, x1, x2);
    return yOver && xOver;
}

bool NearEither(const std::pair<double, double>* p, double v, double t)
{
    // A null pair gives false, and a distance of exactly t is not near.
    return p && (std::fabs(p->first - v) < t || std::fabs(p->second - v) < t);
}

int GetNumOfColorComponents(int pixelFormat)
{
    if (pixelFormat == 0 || pixelFormat == 1) return 1;
    if (pixelFormat >= 2 && pixelFormat <= 4) return 3;
    CORVANE_THROW(inconsistency, "Corvane::Morx::GetNumOfColorComponents", Bast::ToWStr(pixelFormat));
}

}  // namespace Corvane::Morx
