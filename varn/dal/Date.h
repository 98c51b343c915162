#pragma once
// The date value of the document access layer: a calendar date, a time of
// day and the offset of local time from universal time. The offset is
// utOffsetHours hours plus utOffsetMinutes minutes, both carrying the offset's
// sign (-03:30 is -3 and -30, -00:30 is 0 and -30), as the typed PDF dates
// hold it. Converts explicitly to and from the typed date, parses the ISO
// 8601 extended form and compares instants without any date library (its
// own day count, valid for every year).

#include <cstdint>
#include <istream>
#include <string>

#include "varn/adp/Memory.h"

namespace Corvane::Varn::ADP {
class Date;
}

namespace Corvane::Varn::DAL {

class Date {
public:
    // The unset date: getters, comparisons and the conversion refuse it
    // (ERR_OBJ_NOT_SUPPORTED_OPERATION).
    Date() noexcept = default;
    // Checked: month 1..12, day 1..31 and within the month, hour 0..23,
    // minute and second 0..59, offset hours -23..23, offset minutes -59..59
    // with the hours' sign (or either zero), year 1400..10000; else
    // ERR_WRONG_PARAM.
    Date(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour, std::uint8_t minute,
         std::uint8_t second, std::int8_t utOffsetHours, std::int8_t utOffsetMinutes);
    // The typed date's fields as they are; an empty handle raises ERR_WRONG_PARAM.
    explicit Date(const ADP::Memory::SwapablePtr<ADP::Date>& date);
    // The ISO 8601 extended form (see operator >>); ERR_PDF_SYNTAX.
    explicit Date(const std::wstring& text);

    // The current local date and time with the local offset.
    static Date Now();

    std::uint16_t GetYear() const;
    std::uint8_t GetMonth() const;
    std::uint8_t GetDay() const;
    std::uint8_t GetHour() const;
    std::uint8_t GetMinute() const;
    std::uint8_t GetSecond() const;
    std::int8_t GetOffsetHours() const;
    std::int8_t GetOffsetMinutes() const;

    // All eight fields equal (the same instant at another offset is not).
    bool operator==(const Date& other) const;
    // Earlier in universal time.
    bool operator<(const Date& other) const;
    // operator == or operator <: the same instant at another offset is not <=.
    bool operator<=(const Date& other) const;

    // A new direct typed date (not in any store) with these fields.
    ADP::Memory::SwapablePtr<ADP::Date> ToADP() const;
    explicit operator ADP::Memory::SwapablePtr<ADP::Date>() const { return ToADP(); }

    // Seconds since 1970-01-01 00:00:00 universal time.
    std::int64_t ToUniversalSeconds() const noexcept;
    bool IsSet() const noexcept { return month != 13; }

    friend std::wistream& operator>>(std::wistream& in, Date& date);

private:
    void RequireSet(const char* function) const;

    std::uint16_t year = 1900;
    std::uint8_t month = 13;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::int8_t utOffsetHours = 0;
    std::int8_t utOffsetMinutes = 0;
};

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar
// (negative before); any year.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) noexcept;

// n characters from in, stopping at a NUL; empty at the end of input.
// ERR_PDF_SYNTAX when the input ended before the call or in the middle of
// the field, ERR_UNKNOWN for a stream in a bad state.
std::wstring ReadString(std::wistream& in, std::size_t n);

// Reads YYYY, YYYY-MM, YYYY-MM-DD, YYYY-MM-DDThh, YYYY-MM-DDThh:mm or
// YYYY-MM-DDThh:mm:ss, the last optionally followed by Z, +hh, -hh, +hh:mm
// or -hh:mm; then the end of input. The year and the fields up to the
// seconds each read whole as an integer (leading blanks and a sign taken:
// "2019- 5" is May), the year not negative; the offset's fields are plain
// digits. ERR_PDF_SYNTAX for anything else.
std::wistream& operator>>(std::wistream& in, Date& date);

}  // namespace Corvane::Varn::DAL
