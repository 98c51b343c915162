#pragma once
// PDF text strings and dates.
//
// A text string is UTF-16BE when it starts with the byte-order mark FE FF,
// otherwise PDFDocEncoding (one byte per character). Wide text holds Unicode
// code points (UTF-32); surrogate pairs are combined on the way in and split
// on the way out.

#include <cstdint>
#include <string>
#include <string_view>

namespace Corvane::Varn::COS {

// Decodes a text string into out. Document text is read leniently: undefined
// PDFDocEncoding codes become spaces and unpaired UTF-16 surrogates U+FFFD.
// Language escapes (00 1B ... 00 1B) are dropped. An odd-length UTF-16 string
// or a cut-off escape raises ERR_PDF_SYNTAX with strict, and otherwise
// returns false with out empty.
bool TextStringDecode(std::wstring& out, const std::string& bytes, bool strict);

// PDFDocEncoding when every character has a code there (U+0000 has none),
// otherwise FE FF and the UTF-16BE form. Text that is no valid Unicode (a
// surrogate code point or a value above U+10FFFF) raises ERR_WRONG_PARAM.
std::string TextStringEncode(const std::wstring& text);

// The fields of a PDF date ("D:YYYYMMDDHHmmSSOHH'mm'"). The offset from
// universal time is utOffsetHours hours plus utOffsetMinutes minutes, both with
// the offset's sign: -05'30 is -5 and -30, -00'30 is 0 and -30.
struct Date {
    std::uint16_t year = 1900;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::int8_t utOffsetHours = 0;
    std::int8_t utOffsetMinutes = 0;

    friend bool operator==(const Date&, const Date&) = default;
};

// Reads a date, with or without "D:". Only the year is required: a missing or
// unreadable later field keeps its default and ends the reading, an
// out-of-range value falls back to its default. The offset may be written
// with or without apostrophes ("+05'30'", "+0530") or as "Z". False (date
// at its defaults from there on) when the year is missing, unreadable or
// negative.
bool ParseDate(const std::string& text, Date& date);
bool ParseDate(const std::string& text, std::uint16_t& year, std::uint8_t& month, std::uint8_t& day,
               std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second, std::int8_t& utOffsetHours,
               std::int8_t& utOffsetMinutes);

// Reads the offset from universal time that ends a date: a sign, two digits
// of hours and, after the separator, two digits of minutes, both parts
// carrying the sign. With strict, text must be empty, "Z", sign and hours,
// or sign, hours, separator and minutes (hours 0..23, minutes 0..59, plain
// digits) and nothing more; anything else returns false. Otherwise, as the
// PDF date form is read: text that does not start with a sign is no offset,
// the separator may be left out, an unreadable hours field ends the reading,
// out-of-range or unreadable fields count as 0 and text after the minutes is
// ignored; always true. The offset is 0 and 0 wherever false is returned.
bool ParseDateOffset(std::string_view text, char separator, bool strict, std::int8_t& utOffsetHours,
                     std::int8_t& utOffsetMinutes);

// "D:YYYYMMDDHHmmSS" (a year past 9999 as 9999) and "Z" for a zero offset,
// else the sign, HH'mm'.
std::string FormatDate(const Date& date);
std::string FormatDate(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                       std::uint8_t minute, std::uint8_t second, std::int8_t utOffsetHours, std::int8_t utOffsetMinutes);

}  // namespace Corvane::Varn::COS
