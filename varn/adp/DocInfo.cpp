/*
 * Holds the document information rules that go beyond plain key reading and writing, plus two date
 * conversions. SaveRules prunes entries from a dictionary that has already been filled, comparing
 * it with the one read from the file. FormatDateUtc builds on DateToUnixTime, which folds the
 * time-zone offset into a count of seconds, and then splits that count back into calendar fields.
 */
#include "varn/adp/DocInfo.h"

#include <cstdio>
#include <cstdlib>
#include <utility>


namespace Corvane::Varn::ADP {

bool Dictionary_DocumentInformation::ParseDate(const std::string& text, Date& out)
{
    // Clears earlier contents first, so a rejected text leaves the default date rather than the
    // old one.
    out = Date();
    // As for every date entry of a dictionary, only a text that opens with
    // the prefix is a date: "20240115" or "Monday" names none.
    return Date::Accepts(COS::Object(text, false), true) && out.Parse(text);
}

void Dictionary_DocumentInformation::SaveRules(COS::Dictionary& dict) const
{
    const COS::ObjectPtr& source = GetSource();
    const COS::Dictionary* read = source && source->IsDictionary() ? &source->GetDictionary() : nullptr;
    // Whether the key's value is written anew as the given empty form while
    // the file held another value there.
    auto writtenAnew = [&](const char* key, bool (*emptyForm)(const COS::Object&)) {
        const COS::ObjectPtr written = dict.Get(key);
        if (!written || !emptyForm(*written)) return false;
        const COS::ObjectPtr was = read ? read->Get(key) : COS::ObjectPtr();
        // An empty form that the file itself held is kept. If the file had the title "Draft" and
        // it was cleared, the key goes; if the file had an empty title, it stays.
        return !was || !emptyForm(*was);
    };
    const auto emptyString = [](const COS::Object& o) { return o.IsString() && o.Text().empty(); };
    const std::pair<const char*, const std::wstring*> texts[] = {{"Title", &title},       {"Author", &author},
                                                                 {"Subject", &subject},   {"Keywords", &keywords},
                                                                 {"Creator", &creator},   {"Producer", &producer}};
    for (const auto& [key, text] : texts)
        if (text->empty() && writtenAnew(key, emptyString)) dict.Remove(key);
    const auto unknownName = [](const COS::Object& o) { return o.IsName() && o.Text() == "Unknown"; };
    if (trapped == trappedUnknown && writtenAnew("Trapped", unknownName)) dict.Remove("Trapped");
}

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // falls in era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01, era 4 and doe 135080 add up to 719468,
    // giving day 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t DateToUnixTime(const COS::Date& date) noexcept
{
    // A month or day of 0 counts as 1.
    const std::int64_t days = DaysFromCivil(date.year, date.month ? date.month : 1, date.day ? date.day : 1);
    std::int64_t offset = std::abs(date.utOffsetHours) * 60 + std::abs(date.utOffsetMinutes);
    // The sign of the hours governs the minutes as well: hours -5 with minutes 30 means -330
    // minutes. Only with zero hours does the sign of the minutes decide.
    if (date.utOffsetHours < 0 || (date.utOffsetHours == 0 && date.utOffsetMinutes < 0)) offset = -offset;
    return days * 86400 + date.hour * 3600 + date.minute * 60 + date.second - offset * 60;
}

std::string FormatDateUtc(const COS::Date& date)
{
    static constexpr const char* weekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::int64_t t = DateToUnixTime(date);
    std::int64_t days = t / 86400, rest = t % 86400;
    // Times before 1970 leave a negative remainder: t = -1 becomes day -1 with 86399 seconds, or
    // 23:59:59 on 31 December 1969.
    if (rest < 0) rest += 86400, --days;
    // Civil date back from the day count.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March as 0, so 10 and 11 are January and February, whose year is
    // raised by one below.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    // Day 0 was a Thursday, hence the table's first entry. The second modulo keeps the index
    // non-negative: day -1 gives 6, Wednesday.
    const std::int64_t wd = ((days % 7) + 7) % 7;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %2u %02d:%02d:%02d %lld UTC", weekdays[wd], months[m - 1], d,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60),
                  static_cast<long long>(y));
    return buf;
}

}  // namespace Corvane::Varn::ADP
