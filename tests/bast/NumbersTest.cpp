/*
 * Exercises rounding, the reading of numbers from text, scaling by a resolution, and registry keys
 * whose roots hold nothing. Reading comes in two forms: one returns a bool and writes through a
 * reference, the other returns the number and raises an error, which CodeOf turns into its code.
 * Tests that change the program's locale save its name first and set it back at the end, because
 * the whole process shares it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "bast/Error.h"
#include "bast/Numbers.h"
#include "bast/Registry.h"
#include "tests/TestUtil.h"

using namespace Corvane::Bast;

using Tavro::Test::CodeOf;

TEST(Numbers, RoundIsHalfAwayFromZero)
{
    EXPECT_EQ(Round(2.5), 3.0);
    EXPECT_EQ(Round(-2.5), -3.0);
    EXPECT_EQ(Round(2.4999), 2.0);
    EXPECT_EQ(Round(0.0), 0.0);
    // A result of -0.0 would pass as well, since it compares equal to 0.0.
    EXPECT_EQ(Round(-0.4), 0.0);
    // x + 0.5 rounds up to 1 in double precision for the largest double below 0.5.
    EXPECT_EQ(Round(std::nextafter(0.5, 0.0)), 1.0);
}

TEST(Numbers, Str2IntAcceptsExactlyTheWholeText)
{
    struct Case {
        const char* text;
        int base;
        bool ok;
        int value;
    };
    // White space may lead but not trail. Base 0 goes by the prefix, so "017" is octal, 1 * 8 + 7
    // = 15. A number too large for int is accepted and clamped to the nearest limit. The value of
    // a refused row is not compared.
    const Case cases[] = {
        {" 42", 10, true, 42},       {"42 ", 10, false, 42},     {"+7", 10, true, 7},
        {"-12", 10, true, -12},      {"0x1A", 16, true, 26},     {"0x1A", 10, false, 0},
        {"1A", 16, true, 26},        {"017", 0, true, 15},       {"0x10", 0, true, 16},
        {"99999999999", 10, true, 2147483647}, {"-99999999999", 10, true, -2147483647 - 1},
        {"abc", 10, false, 0},       {"-", 10, false, 0},        {"1.5", 10, false, 1},
    };
    for (const Case& c : cases) {
        int v = -99;
        EXPECT_EQ(Str2Int(std::string(c.text), c.base, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int v = 0;
    // The length of 3 keeps the NUL and the 2 behind it in the text, and the split literal stops
    // "\02" from being one escape. Reading that ended at the NUL would wrongly accept a 4.
    EXPECT_FALSE(Str2Int(std::string("4\0" "2", 3), 10, v));
    EXPECT_TRUE(Str2Int(std::wstring(L" -5"), v));
    EXPECT_EQ(v, -5);
    EXPECT_FALSE(Str2Int(std::wstring(L"5\u00A0"), v));
}

// Digits and spaces of other scripts are no digits and no white space of
// the "C" locale, whatever the program's locale.
TEST(Numbers, OnlyAsciiDigitsAndSpacesCount)
{
    // Copied into a string because a later setlocale call may overwrite the returned text.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C.UTF-8");
    const struct {
        const wchar_t* text;
        bool ok;
        int value;
    } cases[] = {
        {L"\u0664\u0662", false, 0},        // Arabic-Indic 42
        {L"\u06F4\u06F2", false, 0},        // Persian 42
        {L"\u096A\u0968", false, 0},        // Devanagari 42
        {L"\uFF14\uFF12", false, 0},        // fullwidth 42
        {L"\u3000" L"42", false, 0},         // ideographic space
        {L"\u00A0" L"42", false, 0},         // no-break space
        {L"42\u0662", false, 42},
        {L"\t\n 42", true, 42},
    };
    for (const auto& c : cases) {
        // No row expects -1, so the comparison shows that a refused text writes its result too: 0
        // without a leading number, or 42 where a foreign digit follows "42".
        int v = -1;
        EXPECT_EQ(Str2Int(std::wstring(c.text), v), c.ok) << c.value;
        EXPECT_EQ(v, c.value) << c.value;
        double d = -1;
        EXPECT_EQ(Str2Double(std::wstring(c.text), d), c.ok) << c.value;
        EXPECT_EQ(d, c.value) << c.value;
    }
    std::setlocale(LC_ALL, old.c_str());
}

TEST(Numbers, NumberFormsRaise)
{
    EXPECT_EQ(Str2Int(std::string("123"), 10), 123);
    EXPECT_EQ(Str2Int(std::wstring(L"-9")), -9);
    EXPECT_EQ(CodeOf([] { Str2Int(std::string("abc"), 10); }), "Bast::wrongFormat");
    // Empty text and an impossible base count as wrong parameters; text that is present but
    // unreadable is a wrong format.
    EXPECT_EQ(CodeOf([] { Str2Int(std::string(), 10); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([] { Str2Int(std::wstring()); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([] { Str2Int(std::string("1"), 1); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([] { Str2Double(std::string("1,5")); }), "Bast::wrongFormat");
    EXPECT_EQ(CodeOf([] { Str2Double(std::wstring()); }), "Bast::wrongParam");
    try {
        Str2Int(std::string("x"), 10);
    } catch (const Errors& e) {
        EXPECT_STREQ(e.back().function, "Corvane::Bast::Str2Int");
        EXPECT_EQ(e.back().Data1, L"");
    }
}

TEST(Numbers, Str2DoubleIgnoresTheUserLocale)
{
    // A locale with a decimal comma must not change what is accepted.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // The result is null, and the locale unchanged, where de_DE is not installed; the checks then
    // still run, without a decimal comma in force.
    const bool haveComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    double d = 0;
    EXPECT_TRUE(Str2Double(std::string("1.5e3"), d));
    EXPECT_EQ(d, 1500.0);
    EXPECT_FALSE(Str2Double(std::string("1,5"), d));
    EXPECT_TRUE(Str2Double(std::wstring(L"-.25"), d));
    EXPECT_EQ(d, -0.25);
    EXPECT_FALSE(Str2Double(std::string("2 "), d));
    EXPECT_TRUE(Str2Double(std::string("inf"), d));
    EXPECT_TRUE(std::isinf(d));
    EXPECT_TRUE(Str2Double(std::string("1e999"), d));  // overflow still counts
    EXPECT_TRUE(std::isinf(d));
    EXPECT_EQ(Str2Double(std::string("0.125")), 0.125);
    std::setlocale(LC_ALL, old.c_str());
    if (!haveComma) GTEST_LOG_(INFO) << "de_DE locale not installed; checked in the C locale only";
}

TEST(Numbers, SPI)
{
    try {
        SPI bad(0);
        FAIL();
    } catch (const Errors& e) {
        EXPECT_EQ(e.back().code, "Bast::wrongParam");
        EXPECT_STREQ(e.back().function, "Corvane::Bast::SPI::SPI");
        EXPECT_EQ(e.back().Data1, L"0");
    }
    // The results follow value * resolution / 72, here 72 * 300 / 72 = 300.
    EXPECT_EQ(SPI(300).Scale(72.0), 300u);
    EXPECT_EQ(SPI(72).Scale(612.0), 612u);
    EXPECT_EQ(SPI(96).Scale(72.0), 96u);
    // What does not fit an unsigned 32-bit result is clamped: negative values and NaN to 0, 1e12
    // to the maximum.
    EXPECT_EQ(SPI(72).Scale(-5.0), 0u);
    EXPECT_EQ(SPI(72).Scale(std::nan("")), 0u);
    EXPECT_EQ(SPI(72).Scale(1e12), 4294967295u);
    // Compared exactly: the factor is this decimal of 15 digits, and the double nearest to 1.0 /
    // 72 is a different one.
    EXPECT_EQ(SPI(1).GetScale(), 0.0138888888888889);
}

TEST(Registry, RootsExistButHoldNothing)
{
    RegKey root(RegKey::localMachine);
    EXPECT_FALSE(root.Has(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"));
    EXPECT_EQ(CodeOf([&] { root.Has(L""); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([&] { root.Open(L""); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([&] { root.Open(L"SOFTWARE"); }), "W::00000002");
    // Filled beforehand to prove that the call empties the list even when there is nothing to put
    // in.
    std::vector<std::wstring> names{L"stale"};
    root.EnumerateValues(names);
    EXPECT_TRUE(names.empty());
    std::wstring value = L"stale";
    EXPECT_EQ(CodeOf([&] { root.GetValue(L"Arial (TrueType)", value); }), "Bast::itemNotFound");
    EXPECT_TRUE(value.empty());

    for (RegKey::Handle h : {RegKey::Handle(0), RegKey::Handle(0x80000004u), ~RegKey::Handle(0)}) {
        try {
            RegKey k(h);
            FAIL();
        } catch (const Errors& e) {
            EXPECT_EQ(e.back().code, "Bast::wrongParam");
            EXPECT_EQ(e.back().Data1, ToWStr(static_cast<unsigned long long>(h)));
        }
    }
}
