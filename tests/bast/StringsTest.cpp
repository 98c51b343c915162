/*
 * Checks the conversions between system text, UTF-8, UTF-16 and wide strings that hold one code
 * point per element. Well-formed text has to come through unchanged in both directions. Malformed
 * text raises an error, except in the lenient reading, where a function of the caller decides what
 * to write for a bad byte.
 */
#include <gtest/gtest.h>

#include "bast/Error.h"
#include "bast/Strings.h"

using namespace Corvane::Bast;

namespace {
// Takes ints, since a braced list of char would refuse constants such as 0xFF where char is
// signed. Zero bytes are kept as content.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}
}  // namespace

TEST(Strings, SystemTextIsLatin1InTheCLocale)
{
    // Each byte becomes the character of the same number. The explicit length keeps the NUL in the
    // middle from ending the expected text.
    EXPECT_EQ(StrToWStr(Bytes({0x41, 0xE9, 0x00, 0x42})), std::wstring(L"A\u00E9\0B", 4));
    EXPECT_EQ(StrToWStr(Bytes({0x80, 0xFF})), L"\u0080\u00FF");
    EXPECT_EQ(WStrToStr(L"A\u00FF"), Bytes({0x41, 0xFF}));
    // A character that Latin-1 lacks is replaced by the given substitute; a substitute of 0 asks
    // for an error instead, whose Data1 is the code point in decimal, 0x20AC = 8364.
    EXPECT_EQ(WStrToStr(L"\u20AC", '?'), "?");
    try {
        WStrToStr(L"\u20AC", 0);
        FAIL();
    } catch (const Errors& e) {
        EXPECT_EQ(e.back().code, "Bast::wrongFormat");
        EXPECT_EQ(e.back().Data1, L"8364");
    }
    EXPECT_EQ(StrToU8(Bytes({0xE9})), Bytes({0xC3, 0xA9}));
}

TEST(Strings, Utf8Table)
{
    struct Case {
        std::string utf8;
        std::wstring wide;
        bool ok;
    };
    const Case cases[] = {
        {"", L"", true},
        {Bytes({0xE2, 0x82, 0xAC}), L"\u20AC", true},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), L"\U0001F600", true},
        // Text of other scripts, as the XML facade stores it.
        {Bytes({0xD0, 0x9F, 0xD1, 0x80, 0xD0, 0xB8, 0xD0, 0xB2, 0xD0, 0xB5, 0xD1, 0x82, 0x20,
                0xCE, 0xB1, 0x20, 0xD7, 0xA9, 0x20, 0xD8, 0xB3, 0x20, 0xE4, 0xB8, 0xAD, 0x20, 0xE0, 0xA4, 0xA8}),
         L"Привет α ש س 中 न", true},
        {Bytes({0x41, 0xE2, 0x82}), L"", false},        // cut-off sequence
        {Bytes({0xC0, 0x80}), L"", false},              // overlong NUL
        {Bytes({0xE0, 0x80, 0x80}), L"", false},        // overlong
        {Bytes({0xED, 0xA0, 0x80}), L"", false},        // encoded surrogate
        {Bytes({0xF4, 0x90, 0x80, 0x80}), L"", false},  // above U+10FFFF
        {Bytes({0xFF}), L"", false},
        {Bytes({0x80}), L"", false},                    // stray continuation
    };
    for (const Case& c : cases) {
        if (c.ok) {
            EXPECT_EQ(U8ToU16(c.utf8), c.wide);
            EXPECT_EQ(U16ToU8(c.wide), c.utf8);
            EXPECT_EQ(U8SysToU16(c.utf8), c.wide);
        } else {
            EXPECT_THROW(U8ToU16(c.utf8), Errors);
        }
    }
}

// The lenient reading hands each byte that starts no well-formed sequence to
// its caller, and reads on from the next byte.
TEST(Strings, LenientUtf8MarksEachBadByte)
{
    const auto marked = [](const std::string& in) {
        return U8ToU16Lenient(in, [](unsigned char byte, std::wstring& out) {
            out += L"<" + std::to_wstring(byte) + L">";
        });
    };
    // After a bad byte the reading resumes at the very next one, so the overlong E0 80 80 gives
    // three marks: neither 80 can start a sequence either.
    const struct {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xF0\x9F\x98\x80", L"\u041C\u043E\u0441\u043A\u0432\u0430 \U0001F600"},
        {"a\xFF" "b", L"a<255>b"},
        {"\xD0", L"<208>"},                       // cut off
        {"\xE0\x80\x80", L"<224><128><128>"},      // overlong
        {"\xED\xA0\x80", L"<237><160><128>"},      // a surrogate
        {"\xF4\x90\x80\x80", L"<244><144><128><128>"},  // above U+10FFFF
        {"\xC3\xA9\xC3", L"\u00E9<195>"},
    };
    for (const auto& c : cases) EXPECT_EQ(marked(c.in), c.out) << c.in;
}

TEST(Strings, LoneSurrogatesAreRefusedBothWays)
{
    // A high half alone, a low half alone, and the first number beyond the last code point.
    EXPECT_THROW(U16ToU8(std::wstring(1, static_cast<wchar_t>(0xD83D))), Errors);
    EXPECT_THROW(U16ToU8(std::wstring(1, static_cast<wchar_t>(0xDE00))), Errors);
    EXPECT_THROW(U16ToU8(std::wstring(1, static_cast<wchar_t>(0x110000))), Errors);
    try {
        U16ToU8Sys(std::wstring(1, static_cast<wchar_t>(0xDE00)));
        FAIL();
    } catch (const Errors& e) {
        EXPECT_STREQ(e.back().function, "Corvane::Bast::U16ToU8Sys");
    }
    // The first text ends after a high half, the second begins with a low half.
    EXPECT_THROW(Utf16ToWStr(u"\xD83D"), Errors);
    EXPECT_THROW(Utf16ToWStr(u"\xDE00x"), Errors);
    EXPECT_THROW(WStrToUtf16(std::wstring(1, static_cast<wchar_t>(0xD800))), Errors);
}

TEST(Strings, Utf16RoundTrip)
{
    const std::wstring text = L"a\u00E9\U0001F600z";
    const std::u16string u16 = WStrToUtf16(text);
    EXPECT_EQ(u16, u"a\u00E9\U0001F600z");
    // Four characters take five units, since U+1F600 needs a surrogate pair: 1 + 1 + 2 + 1.
    EXPECT_EQ(u16.size(), 5u);
    EXPECT_EQ(Utf16Length(text), 5u);
    EXPECT_EQ(Utf16ToWStr(u16), text);
}
