#include <gtest/gtest.h>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/Date.h"
#include "varn/adp/DocInfo.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Values.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

std::string Out(const ADP::CommonProperties& o) { return o.Serialize()->Text(); }

std::string ArrayText(const COS::ObjectPtr& a)
{
    std::string s;
    for (const auto& e : a->GetArray()) s += (s.empty() ? "" : " ") + e->Text();
    return s;
}

}  // namespace

TEST(AdpValues, NumbersKeepTheirForm)
{
    TestStore doc;
    const struct {
        const char* in;
        bool real;
        const char* out;
    } cases[] = {{"5", false, "5"}, {"5.0", true, "5"}, {"-0.25", true, "-0.25"}, {".5", true, "0.5"},
                 {"1.123456789012", true, "1.123456789"}};
    for (const auto& c : cases) {
        ADP::Number n(doc, Num(c.in));
        EXPECT_EQ(n.isReal, c.real) << c.in;
        EXPECT_EQ(Out(n), c.in) << "unchanged: written as read";
        // A new number of that value is written in the writer's form.
        ADP::Number fresh;
        c.real ? fresh.SetReal(n.GetValue()) : fresh.SetInteger(n.value.i);
        EXPECT_EQ(Out(fresh), c.out) << c.in;
        // A changed one too; setting it to the other form is a change.
        n.SetInteger(7);
        EXPECT_EQ(Out(n), "7") << c.in;
    }
    EXPECT_EQ(ADP::Integer(doc, Num("90.5")).value, 90);
}

TEST(AdpValues, WrongKindsRaiseInConstructorsButNotInFactories)
{
    TestStore doc;
    EXPECT_EQ(CodeOf([&] { ADP::Number(doc, Str("5")); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { ADP::Boolean(doc, Num("1")); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { ADP::Name(doc, Str("x")); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { ADP::TextString(doc, Nm("x")); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { ADP::Integer(doc, nullptr); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Number>(doc, Str("5")));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Name>(doc, Num("5")));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::TextStream>(doc, Str("5")));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Boolean>(doc, nullptr));
    auto b = ADP::GetSwapablePtr<ADP::Boolean>(doc, Bool(true));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b.IsIndirect());
    EXPECT_TRUE(b->value);
}

TEST(AdpValues, CheckedReferencesAreReadAtOnce)
{
    TestStore doc;
    doc.Put(1, Num("3"));
    doc.Put(2, Bool(false));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Boolean>(doc, Ref(1), true));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Boolean>(doc, Ref(9), true));
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Boolean>(doc, Ref(2), true));
    // Unchecked: bound unread, the wrong kind surfaces on first use.
    doc.ResetReads();
    auto h = ADP::GetSwapablePtr<ADP::Boolean>(doc, Ref(1), false);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h.IsIndirect());
    EXPECT_EQ(doc.Reads(), 0);
    EXPECT_EQ(CodeOf([&] { (void)h->value; }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([] { (void)ADP::Memory::SwapablePtr<ADP::Boolean>()->value; }),
              "Varn::ERR_MM_GENERAL_FAILURE");
}

TEST(AdpValues, TextStringsDecodeLenientlyAndKeepTheirBytes)
{
    TestStore doc;
    const struct {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"Hello", L"Hello"},
        {std::string("\xFE\xFF\x00\x41\x00\x1B" "enUS\x00\x1B\x00\x42", 14), L"AB"},
        {std::string("\xFE\xFF\x00\x41\x00\x1B" "en\x00\x1B\x00\x42", 12), L"AB"},
        {std::string("\xFE\xFF\x00\x41\x00\x1B" "zh-Hant\x00\x00\x1B\x00\x42", 18), L"AB"},  // long escape
        {std::string("\xFE\xFF\x00\x41\x00\x1B" "enU", 9), L"A"},          // open escape, odd length
        {std::string("\xFE\xFF\x00", 3), L""},                              // odd length
        {std::string("\xFE\xFF\x00\x41\x00", 5), L"A"},
        {"\xFE", L"\u00FE"},
        {"\x7F", L" "},
    };
    for (const auto& c : cases) {
        ADP::TextString t(doc, Str(c.bytes));
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(Out(t), c.bytes) << "unchanged text writes its own bytes";
    }
    ADP::TextString t;
    t.text = L"A\u2192";
    EXPECT_EQ(Out(t), std::string("\xFE\xFF\x00\x41\x21\x92", 6));
    t.text = L"\u20AC";
    EXPECT_EQ(Out(t), "\xA0");
}

TEST(AdpValues, TextStringFill)
{
    TestStore doc;
    doc.Put(1, Str("Hi"));
    doc.Put(2, Nm("Hi"));
    ADP::TextString t;
    t.text = L"old";
    EXPECT_FALSE(t.Fill(doc, Ref(9), false));
    EXPECT_FALSE(t.Fill(doc, Ref(2), false));
    EXPECT_EQ(t.text, L"old");
    EXPECT_TRUE(t.Fill(doc, Ref(1), false));
    EXPECT_EQ(t.text, L"Hi");
    EXPECT_EQ(CodeOf([&] { t.Fill(doc, Ref(2), true); }), "Varn::ERR_PDF_SYNTAX");
    // A missing object is null, no string.
    EXPECT_EQ(CodeOf([&] { t.Fill(doc, Ref(9), true); }), "Varn::ERR_PDF_SYNTAX");
}

TEST(AdpValues, StubWritesBackItsCopy)
{
    TestStore doc;
    auto source = Dict({{"Odd", Num("1.50")}, {"Ref", Ref(4)}});
    ADP::Stub s(doc, source);
    source->GetDictionary().Set("Odd", Num("2"));
    const auto out = s.Serialize();
    EXPECT_EQ(out->GetDictionary().Get("Odd")->Text(), "1.50");
    EXPECT_EQ(out->GetDictionary().Get("Ref")->GetID(), COS::ObjID(4, 0));
    EXPECT_EQ(CodeOf([] { ADP::Stub().Serialize(); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Stub>(doc, Ref(77)));
}

TEST(AdpRect, Normalisation)
{
    TestStore doc;
    const struct {
        COS::ObjectPtr in;
        const char* out;
        const char* diffOut;
    } cases[] = {
        {Arr({Num("0"), Num("0"), Num("612"), Num("792")}), "0 0 613 792", "0 0 613 792"},
        {Arr({Num("612"), Num("792"), Num("0"), Num("0")}), "0 0 613 792", "612 792 1 0"},
        {Arr({Num("10"), Num("0"), Num("0"), Num("10")}), "0 0 11 10", "10 0 1 10"},
        {Arr({Num("0"), Num("0"), Num("612.5"), Num("792")}), "0 0 613.5 792", "0 0 613.5 792"},
        {Arr({Num("-1"), Num("2"), Num("3"), Num("-4.5")}), "-1 -4.5 4 2", "0 2 4 0"},
    };
    for (const auto& c : cases) {
        // Unchanged: written back as read, corners in the file's order.
        ADP::Rectangle r(doc, c.in);
        ADP::RectangleDiff d(doc, c.in);
        EXPECT_EQ(ArrayText(r.Serialize()), ArrayText(c.in));
        EXPECT_EQ(ArrayText(d.Serialize()), ArrayText(c.in));
        // Changed (right edge + 1): the members in their order, the
        // untouched numbers as read.
        r.urx.SetReal(r.urx.GetValue() + 1);
        d.right.SetReal(d.right.GetValue() + 1);
        EXPECT_EQ(ArrayText(r.Serialize()), c.out);
        EXPECT_EQ(ArrayText(d.Serialize()), c.diffOut);
    }
    const auto three = Arr({Num("0"), Num("0"), Num("1")});
    EXPECT_EQ(CodeOf([&] { ADP::Rectangle(doc, three); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Rectangle>(doc, three));
    EXPECT_EQ(CodeOf([&] { ADP::Rectangle(doc, Arr({Ref(1), Num("0"), Num("1"), Num("1")})); }),
              "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { ADP::Rectangle(doc, Str("x")); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Rectangle>(doc, Ref(5)));
}

namespace values_test {
// What a date holding the fields read would write: the parse as the PDF form.
std::string Formatted(const ADP::Date& read)
{
    ADP::Date fresh;
    static_cast<COS::Date&>(fresh) = read;
    return Out(fresh);
}
}  // namespace values_test

TEST(AdpDate, Parsing)
{
    using values_test::Formatted;
    TestStore doc;
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"D:2023", "D:20230101000000Z"},
        {"D:20230615143000+02'00'", "D:20230615143000+02'00'"},
        {"D:20230615143000-05'30'", "D:20230615143000-05'30'"},
        {"D:20230615143000-00'30'", "D:20230615143000-00'30'"},  // the sign survives
        {"D:20230615143000+0530", "D:20230615143000+05'30'"},
        {"D:20230615143000+05'30", "D:20230615143000+05'30'"},
        {"D:2023061", "D:20230601000000Z"},
        {"D:20231345", "D:20230101000000Z"},
        {"2023-06-15", "D:20230101000000Z"},
        {"2001:01:15 10:20:30", "D:20010115102030Z"},  // year first
        {"2001/1/15 10:20:30 PM", "D:20010115222030Z"},
        {"Mon Jan 01 12:00:00 2001", "D:20010101120000Z"},
        {"Monday, January 01, 2001", "D:20010101000000Z"},
        {"Monday, January 15, 2001 at 10:20 PM", "D:20010115222000Z"},
        {"January 15, 2001 12:30:00 AM", "D:20010115003000Z"},
        {"January 15, 2001 13:30:00 PM", "D:19000101000000Z"},
        {"01/Jan/2001 10:20:30.25", "D:20010101102030Z"},
        {"January/15/2001 10:20:30", "D:20010115102030Z"},
        {"15 January 2001 10:20", "D:20010115102000Z"},
        {"12Jan2001", "D:19000101000000Z"},
        {"29/Feb/2001 10:20:30", "D:19000101000000Z"},
        {"29/Feb/1900 10:20:30", "D:19000101000000Z"},  // 1900 is no leap year
        {"29/Feb/2000 10:20:30", "D:20000229102030Z"},
        {"29/Feb/2004 10:20:30", "D:20040229102030Z"},
        {"31/Apr/2004 10:20:30", "D:19000101000000Z"},
        {"Jan 15, 2001", "D:19000101000000Z"},
        {"", "D:19000101000000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Formatted(ADP::Date(doc, Str(c.in))), c.out) << c.in;
        // Unchanged, the date writes back the text it was read from; once
        // changed, it is written in the PDF form.
        ADP::Date d(doc, Str(c.in));
        EXPECT_EQ(Out(d), c.in);
        d.second = static_cast<std::uint8_t>((d.second + 1) % 60);
        EXPECT_NE(Out(d), c.in);
        EXPECT_EQ(Out(d).rfind("D:", 0), 0u) << c.in;
    }
    EXPECT_EQ(ADP::Date::Tokenize("12Jan2001"), (std::vector<std::string>{"12", " ", "Jan", " ", "2001"}));
    EXPECT_EQ(ADP::Date::Tokenize(" a,\t\t b "), (std::vector<std::string>{"a", ", ", "b"}));
    // A hostile string of a million blanks is split in one pass and never
    // taken for a free-form date.
    const std::string padded = "15 Jan 2001" + std::string(1 << 20, ' ') + "10:20:30";
    EXPECT_EQ(ADP::Date::Tokenize(padded).size(), 11u);
    EXPECT_EQ(Formatted(ADP::Date(doc, Str(padded))), "D:19000101000000Z");
    EXPECT_EQ(CodeOf([&] { ADP::Date(doc, Nm("D:2001")); }), "Varn::ERR_PDF_SYNTAX");
}

TEST(AdpDate, Factory)
{
    TestStore doc;
    doc.Put(1, Str("Monday, January 15, 2001"));
    doc.Put(2, Str("not a date"));
    doc.Put(3, Str("d:20010115"));
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Date>(doc, Str("D:2001")));
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Date>(doc, Str("d:2001")));
    // Only the prefix makes a date: other text is left to the entries that
    // also take any text, even when a parser would read it.
    for (const char* text : {"Monday, January 15, 2001", "2023-06-15", "not a date", "D", ""})
        EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Date>(doc, Str(text))) << text;
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Date>(doc, Num("2001")));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Date>(doc, Ref(1), true));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Date>(doc, Ref(2), true));
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Date>(doc, Ref(3), true));
    // Unchecked, a reference is bound unread; its text is parsed on first
    // use, whatever its form.
    auto unread = ADP::GetSwapablePtr<ADP::Date>(doc, Ref(2), false);
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->year, 1900);
    auto freeForm = ADP::GetSwapablePtr<ADP::Date>(doc, Ref(1), false);
    ASSERT_TRUE(freeForm);
    EXPECT_EQ(freeForm->year, 2001);
    EXPECT_EQ(freeForm->day, 15);
    ADP::Date d;
    d.year = 2001, d.month = 2, d.day = 3, d.hour = 4, d.minute = 5, d.second = 6;
    d.utOffsetHours = -5, d.utOffsetMinutes = 30;  // minutes without a sign follow the hours
    EXPECT_EQ(Out(d), "D:20010203040506-05'30'");
}

// A date is a text string: written in UTF-16BE, or in UTF-8 after its
// marker, it is read from its characters, taken by the factory and written
// back as it was read; characters outside ASCII are no part of any layout.
TEST(AdpDate, TextStringEncodings)
{
    using values_test::Formatted;
    const auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFE\xFF";
        for (const char c : ascii) out += std::string(1, '\0') + c;
        return out;
    };
    const struct {
        const char* what;
        std::string in;
        const char* fields;
    } cases[] = {
        {"UTF-16BE PDF form", utf16("D:20230615143000+02'00'"), "D:20230615143000+02'00'"},
        {"UTF-16BE, small prefix", utf16("d:20010115"), "D:20010115000000Z"},
        {"UTF-16BE free form", utf16("Mon Jan 01 12:00:00 2001"), "D:20010101120000Z"},
        {"UTF-8 after its marker", "\xEF\xBB\xBF" "D:19991231235959Z", "D:19991231235959Z"},
        // 2023年6月15日: the year, then no month that converts.
        {"UTF-16BE with CJK", std::string("\xFE\xFF\0" "2\0" "0\0" "2\0" "3\x5E\x74\0" "6\x67\x08\0" "1\0" "5\x65\xE5", 22),
         "D:20230101000000Z"},
        {"bytes that only look like UTF-16", std::string("\xFE\xFF" "D:2001", 8), "D:19000101000000Z"},
    };
    TestStore doc;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ADP::Date d(doc, Str(c.in));
        EXPECT_EQ(Formatted(d), c.fields);
        EXPECT_EQ(Out(d), c.in) << "unchanged: written back as read";
    }
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Date>(doc, Str(utf16("D:2001"))));
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Date>(doc, Str("\xEF\xBB\xBF" "D:2001")));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Date>(doc, Str(utf16("Monday, January 15, 2001"))));
    // The document information's dates are read the same way.
    ADP::Date info;
    ASSERT_TRUE(ADP::Dictionary_DocumentInformation::ParseDate(utf16("D:20230615143000Z"), info));
    EXPECT_EQ(info.day, 15);
}
