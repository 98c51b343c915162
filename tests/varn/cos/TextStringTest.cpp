/*
 * Checks how PDF text strings and dates turn into bytes and back, and which bytes and names the
 * classifying functions accept. Decoding goes by a leading FE FF: with it the bytes are UTF-16BE,
 * without it single-byte codes. Encoding prefers the single-byte form and falls back to UTF-16BE
 * when a character has no code. Expected values stand in tables or literals, and round trips then
 * tie the two directions together. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/TextString.h"

using namespace Corvane;
using namespace Corvane::Varn::COS;

namespace {

using Tavro::Test::CodeOf;

// Takes ints so that values above 0x7F need no cast in the tables. The string grows byte by byte,
// so a 0x00 in the list is kept, where a C string literal would end there.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

}  // namespace

TEST(TextString, DecodeUtf16)
{
    // Well-formed input has to give the same text in lenient and strict mode. An escape runs from
    // one 00 1B to the next and vanishes from the text: 00 1B 65 6E 00 1B 00 41 leaves just "A".
    // An unpaired surrogate is no failure either, even in strict mode.
    const struct {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {Bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}), L"AB"},
        {Bytes({0xFE, 0xFF}), L""},
        // language and country, then language only
        {Bytes({0xFE, 0xFF, 0x00, 0x1B, 0x65, 0x6E, 0x55, 0x53, 0x00, 0x1B, 0x00, 0x41}), L"A"},
        {Bytes({0xFE, 0xFF, 0x00, 0x1B, 0x65, 0x6E, 0x00, 0x1B, 0x00, 0x41}), L"A"},
        // a surrogate pair is one code point
        {Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x21}), L"\U0001F600!"},
        // unpaired surrogates, high then low, become U+FFFD
        {Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41, 0xDE, 0x00}), L"\uFFFDA\uFFFD"},
        {Bytes({0xFE, 0xFF, 0xDB, 0xFF}), L"\uFFFD"},
        {Bytes({0xFE, 0xFF, 0x00, 0x00}), std::wstring(1, L'\0')},
    };
    for (const auto& c : cases) {
        for (bool strict : {false, true}) {
            // The old content shows that decoding replaces the output and doesn't append to it;
            // the bare FE FF case must leave it empty.
            std::wstring out = L"stale";
            EXPECT_TRUE(TextStringDecode(out, c.bytes, strict));
            EXPECT_EQ(out, c.text);
        }
    }
}

TEST(TextString, DecodeFailures)
{
    const std::string broken[] = {
        Bytes({0xFE, 0xFF, 0x00, 0x41, 0x00}),              // odd length
        Bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x1B, 0x65, 0x6E}),  // escape cut off
        Bytes({0xFE, 0xFF, 0x00, 0x1B}),
    };
    for (const std::string& b : broken) {
        std::wstring out = L"stale";
        // The flag decides how a failure is told. Lenient decoding returns false and clears the
        // output, dropping even the "A" that was read before the damage; strict decoding throws.
        EXPECT_FALSE(TextStringDecode(out, b, false));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(CodeOf([&] { TextStringDecode(out, b, true); }), "Varn::ERR_PDF_SYNTAX");
    }
}

TEST(TextString, DecodePdfDocEncoding)
{
    std::wstring out;
    EXPECT_TRUE(TextStringDecode(out, Bytes({0x80}), true));
    EXPECT_EQ(out, L"\u2022");
    // A code without a character is not an error: it becomes a space, so the text keeps one
    // character per byte.
    EXPECT_TRUE(TextStringDecode(out, Bytes({0x00, 0x7F, 0xAD, 0x9F}), false));
    EXPECT_EQ(out, L"    ");  // undefined codes
    EXPECT_TRUE(TextStringDecode(out, Bytes({0x18, 0x9E, 0xA0, 0xE9, 0x09, 0x0A, 0x0D}), false));
    EXPECT_EQ(out, L"\u02D8\u017E\u20AC\u00E9\t\n\r");
    EXPECT_TRUE(TextStringDecode(out, Bytes({0xFE}), false));  // one byte: no mark
    EXPECT_EQ(out, L"\u00FE");
    EXPECT_TRUE(TextStringDecode(out, "", false));
    EXPECT_TRUE(out.empty());
}

TEST(TextString, Encode)
{
    EXPECT_EQ(TextStringEncode(L"Hello"), "Hello");
    // Each character here has a single-byte code, so no mark is written. The codes can differ from
    // the code points: U+2022 becomes 80 and U+20AC becomes A0.
    EXPECT_EQ(TextStringEncode(L"a\u2022b\t\n\r\u00E9\u20AC"), Bytes({'a', 0x80, 'b', 0x09, 0x0A, 0x0D, 0xE9, 0xA0}));
    EXPECT_EQ(TextStringEncode(L""), "");
    // One character without a code moves the whole string to UTF-16BE, so "A" takes two bytes as
    // well.
    EXPECT_EQ(TextStringEncode(L"A\u4E2D"), Bytes({0xFE, 0xFF, 0x00, 0x41, 0x4E, 0x2D}));
    // U+00A0 and U+00AD have no code (A0 is the euro sign, AD undefined); U+0000 has none either.
    EXPECT_EQ(TextStringEncode(L"\u00A0"), Bytes({0xFE, 0xFF, 0x00, 0xA0}));
    EXPECT_EQ(TextStringEncode(L"\u00AD"), Bytes({0xFE, 0xFF, 0x00, 0xAD}));
    // The explicit length keeps the zero character, which a plain literal would lose.
    EXPECT_EQ(TextStringEncode(std::wstring(L"a\0", 2)), Bytes({0xFE, 0xFF, 0x00, 0x61, 0x00, 0x00}));
    EXPECT_EQ(TextStringEncode(L"\x01"), Bytes({0xFE, 0xFF, 0x00, 0x01}));
    EXPECT_EQ(TextStringEncode(L"\U0001F600"), Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}));
    // Text beginning with U+00FE U+00FF would read back as UTF-16 from single bytes.
    EXPECT_EQ(TextStringEncode(L"\u00FE\u00FFa"), Bytes({0xFE, 0xFF, 0x00, 0xFE, 0x00, 0xFF, 0x00, 0x61}));
    // The same pair later in the text is harmless, because the mark counts only at the start.
    EXPECT_EQ(TextStringEncode(L"a\u00FE\u00FF"), Bytes({'a', 0xFE, 0xFF}));
    // Encoding is stricter than decoding: a lone surrogate is refused, not replaced by U+FFFD. The
    // second value, 0x110000, is one past the last code point and needs a wchar_t wider than 16
    // bits to arrive unchanged.
    EXPECT_EQ(CodeOf([] { TextStringEncode(std::wstring(1, static_cast<wchar_t>(0xD800))); }),
              "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([] { TextStringEncode(std::wstring(1, static_cast<wchar_t>(0x110000))); }),
              "Varn::ERR_WRONG_PARAM");

    // Every code with a character survives the round trip, in both forms.
    std::wstring all;
    for (int b = 1; b < 256; ++b) {
        std::wstring one;
        ASSERT_TRUE(TextStringDecode(one, std::string(1, static_cast<char>(b)), true));
        // Undefined codes also decode to a space, so a space is taken for byte 0x20 alone.
        if (one != L" " || b == ' ') all += one;
    }
    std::wstring back;
    ASSERT_TRUE(TextStringDecode(back, TextStringEncode(all), true));
    EXPECT_EQ(back, all);
    // These two characters have no single-byte code and force the UTF-16 form; the second also
    // needs a surrogate pair.
    all += L"\u4E2D\U0001F600";
    ASSERT_TRUE(TextStringDecode(back, TextStringEncode(all), true));
    EXPECT_EQ(back, all);
}

TEST(Date, Parse)
{
    // Fields run year, month, day, hour, minute, second, offset hours, offset minutes. A missing
    // or out-of-range field takes its default: 1 for month and day, 0 for the rest. The offset's
    // sign applies to both parts, so -05'30' gives -5 and -30, and -00'30' keeps its sign in the
    // minutes.
    const struct {
        const char* text;
        Date date;
    } cases[] = {
        {"D:2023", {2023, 1, 1, 0, 0, 0, 0, 0}},
        {"2023", {2023, 1, 1, 0, 0, 0, 0, 0}},
        {"d:19991231235958Z", {1999, 12, 31, 23, 59, 58, 0, 0}},
        {"D:20231341", {2023, 1, 1, 0, 0, 0, 0, 0}},  // month 13 and day 41 fall back
        {"D:202302", {2023, 2, 1, 0, 0, 0, 0, 0}},
        {"D:2023020", {2023, 2, 1, 0, 0, 0, 0, 0}},    // a cut-off field keeps its default
        {"D:202302x5", {2023, 2, 1, 0, 0, 0, 0, 0}},
        {"D:20230203040506+05'30'", {2023, 2, 3, 4, 5, 6, 5, 30}},
        {"D:20230203040506-05'30", {2023, 2, 3, 4, 5, 6, -5, -30}},
        {"D:20230203040506-0530", {2023, 2, 3, 4, 5, 6, -5, -30}},
        {"D:20230203040506+0530", {2023, 2, 3, 4, 5, 6, 5, 30}},
        {"D:20230203040506-00'30'", {2023, 2, 3, 4, 5, 6, 0, -30}},
        {"D:20230203040506+05", {2023, 2, 3, 4, 5, 6, 5, 0}},
        {"D:20230203040506+25'75'", {2023, 2, 3, 4, 5, 6, 0, 0}},
        {"D:20230203040506+xx'30'", {2023, 2, 3, 4, 5, 6, 0, 0}},
        {"D:20230203040506Z00'00'", {2023, 2, 3, 4, 5, 6, 0, 0}},
    };
    for (const auto& c : cases) {
        Date d;
        // A leftover day must not show through: "D:2023" has to give day 1, not 9.
        d.day = 9;
        EXPECT_TRUE(ParseDate(c.text, d)) << c.text;
        EXPECT_EQ(d, c.date) << c.text;
    }
    // None of these has four digits where the year belongs, the one part that has no default.
    for (const char* bad : {"D:", "", "D:20x3", "D:-123", "D:123", "abcd"}) {
        Date d;
        EXPECT_FALSE(ParseDate(bad, d)) << bad;
    }

    // The overload with separate outputs must agree with the one that fills a Date. The offsets
    // are signed, the other fields are not.
    std::uint16_t y;
    std::uint8_t mo, da, h, mi, s;
    std::int8_t oh, om;
    EXPECT_TRUE(ParseDate("D:20230203040506-05'30'", y, mo, da, h, mi, s, oh, om));
    EXPECT_EQ(y, 2023);
    EXPECT_EQ(s, 6);
    EXPECT_EQ(oh, -5);
    EXPECT_EQ(om, -30);
}

TEST(Date, Format)
{
    // A zero offset is written as Z; otherwise sign, hours and minutes follow, closed by an
    // apostrophe.
    EXPECT_EQ(FormatDate({2023, 2, 3, 4, 5, 6, 0, 0}), "D:20230203040506Z");
    EXPECT_EQ(FormatDate(2023, 2, 3, 4, 5, 6, 0, 30), "D:20230203040506+00'30'");
    EXPECT_EQ(FormatDate({999, 12, 31, 23, 59, 59, -5, -30}), "D:09991231235959-05'30'");
    // With zero hours the minus sign can come only from the minutes.
    EXPECT_EQ(FormatDate({2023, 1, 1, 0, 0, 0, 0, -30}), "D:20230101000000-00'30'");
    EXPECT_EQ(FormatDate({2023, 1, 1, 0, 0, 0, 11, 0}), "D:20230101000000+11'00'");
    // Formatting and parsing agree.
    for (const Date& d : {Date{2024, 7, 8, 9, 10, 11, -8, 0}, Date{2024, 7, 8, 9, 10, 11, 0, -45},
                          Date{2024, 7, 8, 9, 10, 11, 5, 45}}) {
        Date back;
        ASSERT_TRUE(ParseDate(FormatDate(d), back));
        EXPECT_EQ(back, d);
    }
}

TEST(CharClass, ExactlyThePdfSets)
{
    std::string white, delim, hex;
    // The counter is an int because an unsigned char would wrap at 255 and the loop would not end.
    // Counting upward also fixes the order of the collected bytes.
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<unsigned char>(c);
        if (IsWhiteSpace(b)) white.push_back(static_cast<char>(c));
        if (IsDelimiter(b)) delim.push_back(static_cast<char>(c));
        if (IsHexDigit(b)) hex.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(white, Bytes({0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}));
    EXPECT_EQ(delim, "%()/<>[]{}");
    EXPECT_EQ(hex, "0123456789ABCDEFabcdef");
}

TEST(CharClass, NameTests)
{
    // The second argument tells whether the abbreviated name counts too.
    EXPECT_FALSE(IsDeviceGrayName("G", false));
    EXPECT_TRUE(IsDeviceGrayName("G", true));
    EXPECT_TRUE(IsDeviceGrayName("DeviceGray", false));
    EXPECT_FALSE(IsColorSpaceName("Pattern"));
    for (const char* n : {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray", "CalRGB", "CalCMYK", "Lab", "ICCBased",
                          "Indexed", "Separation", "DeviceN", "G", "RGB", "CMYK", "I"})
        EXPECT_TRUE(IsColorSpaceName(n)) << n;
    EXPECT_FALSE(IsColorSpaceName("devicegray"));
    // CalCMYK passes as DeviceCMYK, while CalRGB below is not taken for DeviceRGB.
    EXPECT_TRUE(IsDeviceCMYKName("CalCMYK", false));
    EXPECT_FALSE(IsDeviceCMYKName("CMYK", false));
    EXPECT_TRUE(IsDeviceCMYKName("CMYK", true));
    EXPECT_TRUE(IsDeviceRGBName("RGB", true));
    EXPECT_FALSE(IsDeviceRGBName("CalRGB", true));
    EXPECT_TRUE(IsGrayColorSpaceName("CalGray"));
    EXPECT_TRUE(IsRGBColorSpaceName("RGB"));
    EXPECT_TRUE(IsCMYKColorSpaceName("CMYK"));
    EXPECT_TRUE(IsIndexedName("I"));
    // The whole name has to match; a trailing blank is enough to refuse it.
    EXPECT_FALSE(IsIndexedName("Indexed "));

    // The filter tests share one signature, so a table of function pointers can run the same five
    // checks on each.
    const struct {
        bool (*test)(std::string_view, bool) noexcept;
        const char* full;
        const char* abbr;
    } filters[] = {
        {IsASCIIHexDecodeName, "ASCIIHexDecode", "AHx"}, {IsASCII85DecodeName, "ASCII85Decode", "A85"},
        {IsLZWDecodeName, "LZWDecode", "LZW"},           {IsFlateDecodeName, "FlateDecode", "Fl"},
        {IsRunLengthDecodeName, "RunLengthDecode", "RL"}, {IsCCITTFaxDecodeName, "CCITTFaxDecode", "CCF"},
        {IsDCTDecodeName, "DCTDecode", "DCT"},
    };
    for (const auto& f : filters) {
        EXPECT_TRUE(f.test(f.full, false)) << f.full;
        EXPECT_TRUE(f.test(f.full, true)) << f.full;
        EXPECT_FALSE(f.test(f.abbr, false)) << f.abbr;
        EXPECT_TRUE(f.test(f.abbr, true)) << f.abbr;
        EXPECT_FALSE(f.test("JBIG2Decode", true));
    }
}
