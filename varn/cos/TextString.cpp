/*
 * Converts PDF text strings to and from wide text, and date strings to and from Date. One table,
 * built at compile time, serves both text directions: decoding indexes it by byte, encoding
 * searches it for the code point and turns to UTF-16BE when a character has no code. Dates are
 * read left to right by consuming a string view, whose remainder goes to ParseDateOffset; that
 * function also has a strict mode of its own. The overloads with separate fields pass through the
 * Date versions, so both forms follow the same rules.
 */
#include "varn/cos/TextString.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "bast/Numbers.h"
#include "bast/Strings.h"
#include "varn/Errors.h"

namespace Corvane::Varn::COS {

namespace {

// PDFDocEncoding: Latin-1 except for the codes below; 0 marks an undefined code.
constexpr std::array<char16_t, 256> MakePdfDocTable()
{
    // Starts as the identity, then patches the exceptions. Tab, line feed and carriage return
    // (0x09, 0x0A, 0x0D) lie between the cleared ranges and keep their own values.
    std::array<char16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) t[i] = static_cast<char16_t>(i);
    for (unsigned i = 0x00; i <= 0x08; ++i) t[i] = 0;
    t[0x0B] = t[0x0C] = 0;
    for (unsigned i = 0x0E; i <= 0x17; ++i) t[i] = 0;
    t[0x7F] = t[0x9F] = t[0xAD] = 0;
    const char16_t low[] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (unsigned i = 0; i < 8; ++i) t[0x18 + i] = low[i];
    const char16_t high[] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A,
                             0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01,
                             0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161,
                             0x017E};
    // Fills 0x80 to 0x9E; 0x9F stays undefined and 0xA0 is set on its own below.
    for (unsigned i = 0; i < 31; ++i) t[0x80 + i] = high[i];
    t[0xA0] = 0x20AC;
    return t;
}

constexpr std::array<char16_t, 256> pdfDoc = MakePdfDocTable();

// The PDFDocEncoding code of a code point, or -1.
int PdfDocCode(char32_t c)
{
    // Undefined codes hold 0 in the table, so U+0000 must be turned away before any comparison or
    // it would match one of them.
    if (c == 0) return -1;
    if (c < 256 && pdfDoc[c] == c) return static_cast<int>(c);  // no other code maps to a Latin-1 value
    if (c > 0xFFFF) return -1;
    // Every code that differs from Latin-1 and is defined lies in this range. U+2022 is found at
    // 0x80 and U+20AC at 0xA0, while U+0080 is nowhere in the table and gives -1.
    for (unsigned code = 0x18; code <= 0xA0; ++code) {
        if (pdfDoc[code] == c) return static_cast<int>(code);
    }
    return -1;
}

// Returns only in the lenient case. Text gathered so far is dropped, so a caller never sees a
// partial result.
bool DecodeFailure(std::wstring& out, bool strict)
{
    if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::COS::TextStringDecode");
    out.clear();
    return false;
}

// Two or four bytes as a whole base-10 integer (Bast::Str2Int rules).
bool Field(std::string_view s, int& value)
{
    return Bast::Str2Int(std::string(s), 10, value);
}

bool DateDigit(char c) { return c >= '0' && c <= '9'; }

// Pads on the left with zeros but never cuts: 7 at width 2 gives "07", 123 at width 2 stays "123".
// The buffer exceeds the ten digits a 32-bit value can need, so the conversion result needs no
// check.
void AppendPadded(std::string& out, unsigned value, std::size_t width)
{
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    const std::size_t len = static_cast<std::size_t>(res.ptr - buf);
    if (len < width) out.append(width - len, '0');
    out.append(buf, len);
}

}  // namespace

bool TextStringDecode(std::wstring& out, const std::string& bytes, bool strict)
{
    out.clear();
    const std::size_t n = bytes.size();
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };

    if (n >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        // An even length, with i advancing by even steps, guarantees that byte(i + 1) exists
        // throughout the loop.
        if (n % 2 != 0) return DecodeFailure(out, strict);
        std::u16string units;
        units.reserve((n - 2) / 2);
        std::size_t i = 2;
        while (i < n) {
            if (byte(i) == 0x00 && byte(i + 1) == 0x1B) {
                // Language escape: 2-byte language, optional 2-byte country, closing 00 1B.
                const std::size_t left = n - i;
                // The short form is recognised by its closing 00 1B at offset 4: 00 1B 65 6E 00 1B
                // takes 6 bytes, and with the country 55 53 before the closing pair it takes 8.
                // The left >= 6 test comes first to keep those reads inside the string.
                const std::size_t len = (left >= 6 && byte(i + 4) == 0x00 && byte(i + 5) == 0x1B) ? 6 : 8;
                if (left < len) return DecodeFailure(out, strict);
                i += len;
                continue;
            }
            units.push_back(static_cast<char16_t>((byte(i) << 8) | byte(i + 1)));
            i += 2;
        }
        // Unpaired surrogates in a document are damage, not a reason to lose the text.
        for (std::size_t k = 0; k < units.size(); ++k) {
            const char16_t u = units[k];
            // A proper pair is kept and its second half skipped, so that it is not taken for a
            // lone one on the next turn. D83D DE00 stays whole; D83D 0041 becomes FFFD 0041.
            if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
                ++k;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                units[k] = 0xFFFD;
            }
        }
        out = Bast::Utf16ToWStr(units);
        return true;
    }

    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Each byte yields exactly one character, undefined codes included, so the length is
        // preserved.
        const char16_t u = pdfDoc[byte(i)];
        out.push_back(u == 0 ? L' ' : static_cast<wchar_t>(u));
    }
    return true;
}

std::string TextStringEncode(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    bool single = true;
    // Builds the one-byte form optimistically; the first character without a code abandons it, and
    // the partial result is cleared before the UTF-16 form is written.
    for (wchar_t wc : text) {
        const int code = PdfDocCode(static_cast<char32_t>(wc));
        if (code < 0) {
            single = false;
            break;
        }
        out.push_back(static_cast<char>(code));
    }
    // Single bytes that begin with FE FF ("\u00FE\u00FF...") would read back
    // as UTF-16BE, so such text takes the UTF-16 form as well.
    if (single && !(out.size() >= 2 && out[0] == '\xFE' && out[1] == '\xFF')) return out;

    // Surrogates and values past U+10FFFF have no one-byte code, so text containing them always
    // gets here and is rejected before conversion.
    for (wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::TextStringEncode");
    }
    const std::u16string units = Bast::WStrToUtf16(text);
    out.clear();
    out.reserve(2 + 2 * units.size());
    out.push_back(static_cast<char>(0xFE));
    out.push_back(static_cast<char>(0xFF));
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

bool ParseDate(const std::string& text, Date& date)
{
    // Reset first, so a failed year leaves the defaults and not the caller's earlier values.
    date = Date();
    std::string_view s(text);
    if (s.size() >= 4 && (s[0] == 'D' || s[0] == 'd') && s[1] == ':') s.remove_prefix(2);

    int v = 0;
    if (s.size() < 4 || !Field(s.substr(0, 4), v) || v < 0) return false;
    date.year = static_cast<std::uint16_t>(v);  // four characters: at most 9999
    s.remove_prefix(4);

    struct Slot {
        std::uint8_t* field;
        int low, high, fallback;
    };
    // The order is that of the digits in the text, and each fallback equals the default in Date.
    // Month 13 becomes 1 and reading goes on with the day.
    const Slot slots[] = {
        {&date.month, 1, 12, 1}, {&date.day, 1, 31, 1}, {&date.hour, 0, 23, 0},
        {&date.minute, 0, 59, 0}, {&date.second, 0, 59, 0},
    };
    for (const Slot& slot : slots) {
        // Ending here also skips the offset, which is looked for only after all five fields were
        // read. "D:2024" gives 1 January 2024, 00:00:00, with a zero offset.
        if (s.size() < 2) return true;
        if (!Field(s.substr(0, 2), v)) return true;  // the field keeps its default
        s.remove_prefix(2);
        *slot.field = static_cast<std::uint8_t>(v >= slot.low && v <= slot.high ? v : slot.fallback);
    }

    // The offset, if any; the apostrophe between its hours and minutes is
    // often left out.
    ParseDateOffset(s, '\'', false, date.utOffsetHours, date.utOffsetMinutes);
    return true;
}

bool ParseDateOffset(std::string_view s, char separator, bool strict, std::int8_t& utOffsetHours,
                     std::int8_t& utOffsetMinutes)
{
    // The outputs are zeroed up front and set again only at the end, so every early return leaves
    // a zero offset.
    utOffsetHours = 0;
    utOffsetMinutes = 0;
    if (s.empty()) return true;
    if (s[0] != '+' && s[0] != '-') return !strict || s == "Z";
    const int sign = s[0] == '-' ? -1 : 1;
    s.remove_prefix(1);
    // Strict fields are two plain digits; the lenient ones what Field reads.
    const auto field = [strict](std::string_view f, int& v) {
        if (!strict) return Field(f, v);
        if (f.size() != 2 || !DateDigit(f[0]) || !DateDigit(f[1])) return false;
        v = (f[0] - '0') * 10 + (f[1] - '0');
        return true;
    };
    int hours = 0;
    // Strict mode enters even with too little text, in order to reject it; lenient mode leaves the
    // hours at 0 for a bare sign.
    if (s.size() >= 2 || strict) {
        if (s.size() < 2 || !field(s.substr(0, 2), hours)) return !strict;
        s.remove_prefix(2);
        if (hours < 0 || hours > 23) {
            if (strict) return false;
            hours = 0;
        }
    }
    // Remembered because strict mode needs it once the separator is gone. With ':' as separator,
    // "+05" and "+05:30" pass, while "+05:" and "+0530" fail.
    const bool separated = !s.empty() && s[0] == separator;
    if (separated) s.remove_prefix(1);
    int minutes = 0;
    if (strict) {
        // Sign and hours alone, or the separator and exactly two digits.
        if (s.empty() ? separated : (!separated || s.size() != 2 || !field(s, minutes) || minutes > 59))
            return false;
    } else if (s.size() >= 2 && (!field(s.substr(0, 2), minutes) || minutes < 0 || minutes > 59)) {
        // Also discards a value that was read but lies out of range: 75 minutes count as 0, and
        // the hours are kept.
        minutes = 0;
    }
    // The limits of 23 and 59 checked above keep both products within 8 bits.
    utOffsetHours = static_cast<std::int8_t>(sign * hours);
    utOffsetMinutes = static_cast<std::int8_t>(sign * minutes);
    return true;
}

bool ParseDate(const std::string& text, std::uint16_t& year, std::uint8_t& month, std::uint8_t& day,
               std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second, std::int8_t& utOffsetHours,
               std::int8_t& utOffsetMinutes)
{
    Date d;
    // The fields are copied out whether or not the reading succeeded, so after a failure the
    // caller's variables hold the defaults.
    const bool ok = ParseDate(text, d);
    year = d.year;
    month = d.month;
    day = d.day;
    hour = d.hour;
    minute = d.minute;
    second = d.second;
    utOffsetHours = d.utOffsetHours;
    utOffsetMinutes = d.utOffsetMinutes;
    return ok;
}

std::string FormatDate(const Date& date)
{
    std::string out = "D:";
    AppendPadded(out, std::min<unsigned>(date.year, 9999), 4);
    for (std::uint8_t f : {date.month, date.day, date.hour, date.minute, date.second}) AppendPadded(out, f, 2);
    const int h = date.utOffsetHours;
    const int m = date.utOffsetMinutes;
    if (h == 0 && m == 0) {
        out += 'Z';
        return out;
    }
    // The hours carry the sign; with zero hours the minutes do.
    out += (h < 0 || (h == 0 && m < 0)) ? '-' : '+';
    // The sign is already written, so magnitudes are used here: 0 hours and -30 minutes give
    // "-00'30'".
    AppendPadded(out, static_cast<unsigned>(std::abs(h)), 2);
    out += '\'';
    AppendPadded(out, static_cast<unsigned>(std::abs(m)), 2);
    out += '\'';
    return out;
}

std::string FormatDate(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                       std::uint8_t minute, std::uint8_t second, std::int8_t utOffsetHours, std::int8_t utOffsetMinutes)
{
    // Positional initialisation: the arguments must keep the order in which Date declares its
    // members.
    return FormatDate(Date{year, month, day, hour, minute, second, utOffsetHours, utOffsetMinutes});
}

}  // namespace Corvane::Varn::COS
