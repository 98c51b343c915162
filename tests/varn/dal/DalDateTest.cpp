/*
 * Checks how DAL::Date validates its parts, orders dates by universal time, converts to and from
 * the typed ADP date, parses text and reads the clock. Calls that may fail run through CodeOf,
 * which yields an error code, or kNone when nothing was raised, so one table can mix accepted and
 * refused input. The last test changes the process-wide TZ variable and puts it back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Date.h"
#include "varn/dal/Date.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
using Tavro::Test::CodeOf;

// The last three rows fix the sign rule of the offset. Minutes must agree in sign with the hours,
// so -3/-30 passes and 3/-30 is refused, while zero hours leave the minutes free to carry the sign
// alone, as in 0/-30.
TEST(DalDate, PartsAreChecked)
{
    struct Case {
        int y, mo, d, h, mi, s, oh, om;
        bool ok;
    };
    // Most rows sit just past a limit: 29 February is taken in 2020 and refused in 2019, offset
    // hours of 24 and -24 are both refused, and year 1399 is too early while 10000 is still
    // accepted.
    const Case cases[] = {
        {2020, 2, 29, 12, 0, 0, 1, 0, true},   {2019, 2, 29, 12, 0, 0, 0, 0, false},
        {2019, 0, 1, 0, 0, 0, 0, 0, false},    {2019, 1, 32, 0, 0, 0, 0, 0, false},
        {2019, 1, 1, 24, 0, 0, 0, 0, false},   {2019, 1, 1, 0, 0, 0, 24, 0, false},
        {2019, 1, 1, 0, 0, 0, -24, 0, false},  {1399, 1, 1, 0, 0, 0, 0, 0, false},
        {10000, 1, 1, 0, 0, 0, 0, 0, true},    {2019, 1, 1, 0, 0, 0, -3, -30, true},
        {2019, 1, 1, 0, 0, 0, 0, -30, true},   {2019, 1, 1, 0, 0, 0, 3, -30, false},
    };
    for (const Case& c : cases) {
        // The date is a discarded temporary, since what counts is whether building it raises. The
        // casts narrow the table's int values, so a new row must fit the parameter types or it
        // would wrap and test another value.
        const std::string code = CodeOf([&] {
            DAL::Date(static_cast<std::uint16_t>(c.y), static_cast<std::uint8_t>(c.mo), static_cast<std::uint8_t>(c.d),
                      static_cast<std::uint8_t>(c.h), static_cast<std::uint8_t>(c.mi), static_cast<std::uint8_t>(c.s),
                      static_cast<std::int8_t>(c.oh), static_cast<std::int8_t>(c.om));
        });
        EXPECT_EQ(code, c.ok ? Tavro::Test::kNone : "Varn::ERR_WRONG_PARAM") << c.y << "-" << c.mo << "-" << c.d;
    }
}

TEST(DalDate, UnsetDateRefusesEverything)
{
    // A default-constructed date holds no value. Comparison is refused whichever side is unset,
    // which is why the unset date stands on the left once and on the right once.
    const DAL::Date unset;
    const DAL::Date set(2019, 5, 21, 10, 0, 0, 0, 0);
    EXPECT_EQ(CodeOf([&] { (void)unset.GetYear(); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_EQ(CodeOf([&] { (void)(unset < set); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_EQ(CodeOf([&] { (void)(set == unset); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_EQ(CodeOf([&] { (void)unset.ToADP(); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_EQ(CodeOf([&] {
                  (void)static_cast<Corvane::Varn::ADP::Memory::SwapablePtr<Corvane::Varn::ADP::Date>>(unset);
              }),
              "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
}

TEST(DalDate, ComparesUniversalTime)
{
    // 10:00 at +02:00 is 08:00 universal time, so a is earlier than b at 09:00 although its local
    // hour is later.
    const DAL::Date a(2019, 5, 21, 10, 0, 0, 2, 0);
    const DAL::Date b(2019, 5, 21, 9, 0, 0, 0, 0);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(a == b);
    // Same local time: -03:30 is later than -03:00, -00:30 later than +00:00.
    EXPECT_TRUE(DAL::Date(2019, 5, 21, 9, 0, 0, -3, 0) < DAL::Date(2019, 5, 21, 9, 0, 0, -3, -30));
    EXPECT_TRUE(DAL::Date(2019, 5, 21, 9, 0, 0, 0, 0) < DAL::Date(2019, 5, 21, 9, 0, 0, 0, -30));
    // 09:00 at +00:30 is 08:30 universal time and 09:00 at -00:30 is 09:30, so the sign of the
    // minutes has to count even when the hours are zero.
    EXPECT_TRUE(DAL::Date(2019, 5, 21, 9, 0, 0, 0, 30) < DAL::Date(2019, 5, 21, 9, 0, 0, 0, -30));
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a <= b);
    EXPECT_FALSE(b <= a);
    // The same instant at another offset: neither equal nor earlier, so not <=.
    const DAL::Date sameInstant(2019, 5, 21, 8, 0, 0, 0, 0);
    // Both directions fail, so <= gives no total order across offsets. A failed a <= b must not be
    // taken as proof that b is earlier.
    EXPECT_FALSE(a <= sameInstant);
    EXPECT_FALSE(sameInstant <= a);
    EXPECT_EQ(CodeOf([&] { (void)(DAL::Date() <= a); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    // A date read from a file without checks compares without any foreign exception.
    auto typed = std::make_unique<Corvane::Varn::ADP::Date>();
    // The fields are set directly on the typed date, so no range check sees the 31 February.
    typed->year = 9999;
    typed->month = 2;
    typed->day = 31;
    const DAL::Date odd(Corvane::Varn::ADP::Memory::SwapablePtr<Corvane::Varn::ADP::Date>::Make(std::move(typed)));
    EXPECT_EQ(CodeOf([&] { EXPECT_TRUE(b < odd); }), Tavro::Test::kNone);
}

TEST(DalDate, OffsetsSurviveTheTypedDate)
{
    // Hours and minutes keep their signs separately. The pair 0/-30 is the critical one, because
    // it would turn into +00:30 if the hours alone carried the sign.
    for (const auto& [oh, om] : {std::pair{-3, -30}, std::pair{0, -30}, std::pair{5, 45}}) {
        const DAL::Date d(2021, 3, 4, 5, 6, 7, static_cast<std::int8_t>(oh), static_cast<std::int8_t>(om));
        const auto typed = d.ToADP();
        EXPECT_EQ(typed->utOffsetHours, oh);
        EXPECT_EQ(typed->utOffsetMinutes, om);
        EXPECT_TRUE(DAL::Date(typed) == d);
        // The same through the conversion operator.
        const auto converted = static_cast<Corvane::Varn::ADP::Memory::SwapablePtr<Corvane::Varn::ADP::Date>>(d);
        EXPECT_EQ(converted->utOffsetMinutes, om);
        EXPECT_TRUE(DAL::Date(converted) == d);
    }
}

TEST(DalDate, ParsesTheExtendedForm)
{
    struct Case {
        const wchar_t* text;
        int y, mo, d, h, mi, s, oh, om;
    };
    // A text may stop early: missing month and day become 1, missing time and offset 0. Fields
    // have fixed widths, so " 201" is a four-character year read as 201 and "+9" a two-character
    // day read as 9. The parser is looser than the constructor from parts, since it keeps 31
    // February and years such as 19 or 0.
    const Case good[] = {
        {L"2019", 2019, 1, 1, 0, 0, 0, 0, 0},
        {L"2019-05", 2019, 5, 1, 0, 0, 0, 0, 0},
        {L"2019-05-21T13", 2019, 5, 21, 13, 0, 0, 0, 0},
        {L"2019-05-21T13:45:12+02:00", 2019, 5, 21, 13, 45, 12, 2, 0},
        {L"2019-05-21T13:45:12-05:30", 2019, 5, 21, 13, 45, 12, -5, -30},
        {L"2019-05-21T13:45:12-00:30", 2019, 5, 21, 13, 45, 12, 0, -30},
        {L"2019-05-21T13:45:12-03:30", 2019, 5, 21, 13, 45, 12, -3, -30},
        {L"2019-05-21T13:45:12Z", 2019, 5, 21, 13, 45, 12, 0, 0},
        {L"2019-05-21T13:45:12+02", 2019, 5, 21, 13, 45, 12, 2, 0},
        {L"2019-02-31", 2019, 2, 31, 0, 0, 0, 0, 0},
        // Each field reads whole as an integer: leading blanks and a sign.
        {L" 201- 5-+9T 7:+8: 9", 201, 5, 9, 7, 8, 9, 0, 0},
        {L"+019-05", 19, 5, 1, 0, 0, 0, 0, 0},
        {L"0000", 0, 1, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : good) {
        // ASSERT ends the test at the first text that fails to parse, because the getters below
        // would raise on a date left unset.
        DAL::Date d;
        ASSERT_EQ(CodeOf([&] { d = DAL::Date(std::wstring(c.text)); }), Tavro::Test::kNone)
            << Corvane::Bast::U16ToU8(c.text);
        EXPECT_EQ(d.GetYear(), c.y);
        EXPECT_EQ(d.GetMonth(), c.mo);
        EXPECT_EQ(d.GetDay(), c.d);
        EXPECT_EQ(d.GetHour(), c.h);
        EXPECT_EQ(d.GetMinute(), c.mi);
        EXPECT_EQ(d.GetSecond(), c.s);
        EXPECT_EQ(d.GetOffsetHours(), c.oh);
        EXPECT_EQ(d.GetOffsetMinutes(), c.om);
    }
    for (const wchar_t* bad : {L"2019-5-21", L"2019-05-21 13:45", L"2019-05-21T13:45+02:00",
                               L"2019-05-21T13:45:12+0200", L"2019-05-21T13:45:12Zx", L"2019-13", L"", L"20x9",
                               // a negative year or field, a blank after the digits, digits outside ASCII
                               L"-019", L"2019-05--1", L"2019-5 -21", L"201 ", L"2019-\u0660\u0665", L"2019-  "}) {
        EXPECT_EQ(CodeOf([&] { DAL::Date d{std::wstring(bad)}; }), "Varn::ERR_PDF_SYNTAX")
            << Corvane::Bast::U16ToU8(bad);
    }
}

TEST(DalDate, TheOffsetIsReadExactly)
{
    // The time is complete down to the seconds, so whatever is appended can only be read as an
    // offset.
    const std::wstring time = L"2019-05-21T13:45:12";
    struct Good {
        const wchar_t* zone;
        int oh, om;
    };
    // The sign covers both parts, so -00:45 gives 0 and -45. Minutes may be left out, and no zone
    // at all means offset zero.
    for (const Good& c : {Good{L"-00:00", 0, 0}, Good{L"+23:59", 23, 59}, Good{L"-23", -23, 0},
                          Good{L"-00:45", 0, -45}, Good{L"", 0, 0}}) {
        DAL::Date d;
        ASSERT_EQ(CodeOf([&] { d = DAL::Date(time + c.zone); }), Tavro::Test::kNone) << Corvane::Bast::U16ToU8(c.zone);
        EXPECT_EQ(d.GetOffsetHours(), c.oh) << Corvane::Bast::U16ToU8(c.zone);
        EXPECT_EQ(d.GetOffsetMinutes(), c.om) << Corvane::Bast::U16ToU8(c.zone);
    }
    // Out of range, cut off, a wrong or missing separator, signs and blanks
    // inside a field, text after the offset, characters outside ASCII.
    std::vector<std::wstring> bad = {L"+24:00", L"+02:60", L"+02:", L"+02:3", L"+2", L"+", L"+02:00x", L"+02'00",
                                     L"+ 2:00", L"+-2:00", L"+02:-5", L"x", L"Z ", L"+02:0\u0660", L"\u2212" L"02:00",
                                     L"+02:00" + std::wstring(300, L'0')};
    // The embedded NULs show that the text is read to its full length and not just up to a
    // terminator. They are appended as characters, since a plain literal would be cut at the first
    // one.
    bad.push_back(std::wstring(L"+02:00") + L'\0');
    bad.push_back(std::wstring(L"+02") + L'\0' + L"00");
    for (const std::wstring& zone : bad) {
        EXPECT_EQ(CodeOf([&] { DAL::Date d{time + zone}; }), "Varn::ERR_PDF_SYNTAX") << Corvane::Bast::U16ToU8(zone);
    }
}

TEST(DalDate, NowCarriesTheLocalOffset)
{
    // The value is copied because setenv may invalidate the storage behind the getenv pointer.
    // Afterwards old serves to tell an unset variable from an empty one.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    struct Case {
        const char* zone;
        int oh, om;
    };
    // POSIX zones name the offset west of universal time.
    for (const Case& c : {Case{"XST3:30", -3, -30}, Case{"XST0:30", 0, -30}, Case{"XST-5:45", 5, 45}}) {
        setenv("TZ", c.zone, 1);
        tzset();
        const DAL::Date now = DAL::Date::Now();
        EXPECT_EQ(now.GetOffsetHours(), c.oh) << c.zone;
        EXPECT_EQ(now.GetOffsetMinutes(), c.om) << c.zone;
    }
    // The loop uses EXPECT and not ASSERT, so a failed check still reaches this restore.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
