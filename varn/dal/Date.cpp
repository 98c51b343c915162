#include "varn/dal/Date.h"

#include <ctime>
#include <sstream>

#include "bast/Numbers.h"
#include "varn/Errors.h"
#include "varn/adp/Date.h"
#include "varn/cos/TextString.h"

namespace Corvane::Varn::DAL {

namespace {

bool IsLeapYear(std::int64_t y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(std::int64_t y, unsigned m) noexcept
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 31;
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// A field of width characters that reads whole as a decimal integer, as the
// common integer parser reads one: leading blanks and a sign are taken
// (" 5" and "+5" are 5). A character outside ASCII is no digit.
bool DateParseField(const std::wstring& text, std::size_t width, int& out)
{
    if (text.size() != width) return false;
    std::string narrow;
    for (const wchar_t ch : text) {
        if (static_cast<std::uint32_t>(ch) >= 128) return false;
        narrow.push_back(static_cast<char>(ch));
    }
    return Bast::Str2Int(narrow, 10, out);
}

constexpr const char* kParseName = "Corvane::Varn::DAL::operator >>";
constexpr std::size_t kMaxZoneLength = 6;  // "+hh:mm"

int DateReadField(std::wistream& in, int low, int high)
{
    int v = 0;
    if (!DateParseField(ReadString(in, 2), 2, v) || v < low || v > high) CORVANE_THROW(ERR_PDF_SYNTAX, kParseName);
    return v;
}

// The separator before the next field: false at the end of input.
bool DateReadSeparator(std::wistream& in, wchar_t expected)
{
    const std::wstring s = ReadString(in, 1);
    if (s.empty()) return false;
    if (s[0] != expected) CORVANE_THROW(ERR_PDF_SYNTAX, kParseName);
    return true;
}

}  // namespace

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept
{
    // Years counted from March, so that the leap day ends a year; eras of
    // 400 years of 146097 days each.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (static_cast<std::int64_t>(m) + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(d) - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date::Date(std::uint16_t y, std::uint8_t mo, std::uint8_t d, std::uint8_t h, std::uint8_t mi, std::uint8_t s,
           std::int8_t oh, std::int8_t om)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Date::Date";
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || oh < -23 || oh > 23 || om < -59 ||
        om > 59 || (oh > 0 && om < 0) || (oh < 0 && om > 0))
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (y < 1400 || y > 10000 || d > DaysInMonth(y, mo)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    year = y, month = mo, day = d, hour = h, minute = mi, second = s, utOffsetHours = oh, utOffsetMinutes = om;
}

Date::Date(const ADP::Memory::SwapablePtr<ADP::Date>& date)
{
    if (!date) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Date::Date");
    const COS::Date& v = *date;
    year = v.year, month = v.month, day = v.day, hour = v.hour, minute = v.minute, second = v.second;
    utOffsetHours = v.utOffsetHours, utOffsetMinutes = v.utOffsetMinutes;
}

Date::Date(const std::wstring& text)
{
    std::wistringstream in(text);
    in >> *this;
}

Date Date::Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) CORVANE_THROW(ERR_UNKNOWN, "Corvane::Varn::DAL::Date::Now");
    const long offset = local.tm_gmtoff;  // seconds east of universal time
    const auto oh = static_cast<std::int8_t>(offset / 3600);
    const auto om = static_cast<std::int8_t>((offset / 60) % 60);
    return Date(static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint8_t>(local.tm_mon + 1),
                static_cast<std::uint8_t>(local.tm_mday), static_cast<std::uint8_t>(local.tm_hour),
                static_cast<std::uint8_t>(local.tm_min), static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                oh, om);
}

void Date::RequireSet(const char* function) const
{
    if (!IsSet()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, function);
}

std::uint16_t Date::GetYear() const
{
    RequireSet("Corvane::Varn::DAL::Date::GetYear");
    return year;
}
std::uint8_t Date::GetMonth() const
{
    RequireSet("Corvane::Varn::DAL::Date::GetMonth");
    return month;
}
std::uint8_t Date::GetDay() const
{
    RequireSet("Corvane::Varn::DAL::Date::GetDay");
    return day;
}
std::uint8_t Date::GetHour() const
{
    RequireSet("Corvane::Varn::DAL::Date::GetHour");
    return hour;
}
std::uint8_t Date::GetMinute() const
{
    RequireSet("Corvane::Varn::DAL::Date::GetMinute");
    return minute;
}
std::uint8_t Date::GetSecond() const
{
    RequireSet("Corvane::Varn::DAL::Date::GetSecond");
    return second;
}
std::int8_t Date::GetOffsetHours() const
{
    RequireSet("Corvane::Varn::DAL::Date::GetOffsetHours");
    return utOffsetHours;
}
std::int8_t Date::GetOffsetMinutes() const
{
    RequireSet("Corvane::Varn::DAL::Date::GetOffsetMinutes");
    return utOffsetMinutes;
}

std::int64_t Date::ToUniversalSeconds() const noexcept
{
    const std::int64_t days = DaysFromCivil(year, month, day);
    return days * 86400 + hour * 3600 + minute * 60 + second - (utOffsetHours * 3600 + utOffsetMinutes * 60);
}

bool Date::operator==(const Date& o) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Date::operator ==";
    RequireSet(fn);
    o.RequireSet(fn);
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
           second == o.second && utOffsetHours == o.utOffsetHours && utOffsetMinutes == o.utOffsetMinutes;
}

bool Date::operator<(const Date& o) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Date::operator <";
    RequireSet(fn);
    o.RequireSet(fn);
    return ToUniversalSeconds() < o.ToUniversalSeconds();
}

bool Date::operator<=(const Date& o) const
{
    // Equal fields or an earlier instant: the same instant at another offset
    // is neither.
    return *this == o || *this < o;
}

ADP::Memory::SwapablePtr<ADP::Date> Date::ToADP() const
{
    RequireSet("Corvane::Varn::DAL::Date::ToADP");
    auto typed = std::make_unique<ADP::Date>();
    COS::Date& v = *typed;
    v.year = year, v.month = month, v.day = day, v.hour = hour, v.minute = minute, v.second = second;
    v.utOffsetHours = utOffsetHours, v.utOffsetMinutes = utOffsetMinutes;
    return ADP::Memory::SwapablePtr<ADP::Date>::Make(std::move(typed));
}

std::wstring ReadString(std::wistream& in, std::size_t n)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ReadString";
    if (in.eof()) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    if (in.bad() || in.fail()) CORVANE_THROW(ERR_UNKNOWN, fn);
    std::wstring out;
    while (out.size() < n) {
        const auto ch = in.get();
        if (ch == std::wistream::traits_type::eof()) {
            if (in.bad()) CORVANE_THROW(ERR_UNKNOWN, fn);
            if (out.empty()) {
                in.clear(std::ios::eofbit);
                return out;
            }
            CORVANE_THROW(ERR_PDF_SYNTAX, fn);
        }
        if (ch == 0) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
        out += static_cast<wchar_t>(ch);
    }
    return out;
}

std::wistream& operator>>(std::wistream& in, Date& date)
{
    date = Date();
    date.month = 1;  // a set date from here on
    int v = 0;
    const std::wstring yearText = ReadString(in, 4);
    if (!DateParseField(yearText, 4, v) || v < 0) CORVANE_THROW(ERR_PDF_SYNTAX, kParseName);
    date.year = static_cast<std::uint16_t>(v);
    if (!DateReadSeparator(in, L'-')) return in;
    date.month = static_cast<std::uint8_t>(DateReadField(in, 1, 12));
    if (!DateReadSeparator(in, L'-')) return in;
    date.day = static_cast<std::uint8_t>(DateReadField(in, 1, 31));
    if (!DateReadSeparator(in, L'T')) return in;
    date.hour = static_cast<std::uint8_t>(DateReadField(in, 0, 23));
    if (!DateReadSeparator(in, L':')) return in;
    date.minute = static_cast<std::uint8_t>(DateReadField(in, 0, 59));
    if (!DateReadSeparator(in, L':')) return in;
    date.second = static_cast<std::uint8_t>(DateReadField(in, 0, 59));
    // The rest is the offset from universal time: "Z", +hh, -hh, +hh:mm or
    // -hh:mm and nothing after it; longer text is refused without reading
    // the rest.
    std::string zone;
    for (std::wstring ch; zone.size() <= kMaxZoneLength && !(ch = ReadString(in, 1)).empty();)
        zone += static_cast<std::uint32_t>(ch[0]) < 128 ? static_cast<char>(ch[0]) : '?';
    if (zone.size() > kMaxZoneLength ||
        !COS::ParseDateOffset(zone, ':', true, date.utOffsetHours, date.utOffsetMinutes))
        CORVANE_THROW(ERR_PDF_SYNTAX, kParseName);
    return in;
}

}  // namespace Corvane::Varn::DAL
