#include <gtest/gtest.h>

#include <string>

#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/dal/FileSpecUrl.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace Bast = Corvane::Bast;
using Tavro::Test::CodeOf;

TEST(DalFileSpecUrl, DecodesValidEscapes)
{
    const struct {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"a%20b", L"a b"},
        {"%2541", L"%41"},  // a decoded percent sign starts no new escape
        {"%41%42", L"AB"},
        {"%c3%A9", L"\u00e9"},
        {"http://h/x?y=1&z", L"http://h/x?y=1&z"},
        {"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(DAL::FileSpecificationStringURL2URI(c.in), c.out) << c.in;
}

TEST(DalFileSpecUrl, RefusesBadEscapesAndControlBytes)
{
    const struct {
        std::string in;
        std::wstring data1, data2;
    } cases[] = {
        {"ab%4", L"ab%4", L"2"},     // one digit left
        {"a%41%", L"a%41%", L"2"},   // the position counts decoded bytes
        {"%G1", L"G1", L""},
        {"%-1", L"-1", L""},         // a sign is no digit
        {"% 1", L" 1", L""},
        {"a%00b", L"a%00b", L"1"},   // a zero byte no longer cuts the text short
        {"%7f", L"%7f", L"0"},
        {"x\ny", L"x\ny", L"1"},
    };
    for (const auto& c : cases) {
        Bast::Errors e;
        EXPECT_EQ(CodeOf([&] { DAL::FileSpecificationStringURL2URI(c.in); }, &e), "Varn::ERR_PDF_SYNTAX") << c.in;
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.back().Data1, c.data1) << c.in;
        EXPECT_EQ(e.back().Data2, c.data2) << c.in;
    }
    // Digits the number reader refuses: its error first, then ours; a sign
    // or a space it would take is ours alone.
    for (const auto& [in, records] : {std::pair{"%G1", 2u}, {"x%1z", 2u}, {"%-1", 1u}, {"% 1", 1u}}) {
        Bast::Errors raised;
        const std::string text = in;  // (a lambda does not take a binding under every compiler)
        CodeOf([&] { DAL::FileSpecificationStringURL2URI(text); }, &raised);
        ASSERT_EQ(raised.size(), records) << in;
        if (records == 2) EXPECT_EQ(raised.front().GetCode(), "Bast::wrongFormat") << in;
    }
    // Bytes that are no UTF-8: the conversion's error, then ours.
    Bast::Errors e;
    EXPECT_EQ(CodeOf([&] { DAL::FileSpecificationStringURL2URI("%e9"); }, &e), "Varn::ERR_PDF_SYNTAX");
    EXPECT_GE(e.size(), 2u);
}

TEST(DalFileSpecUrl, EscapesAndRoundTrips)
{
    EXPECT_EQ(DAL::URI2FileSpecificationStringURL("a b?c&d=e/f:g"), "a b?c&d=e/f:g");
    EXPECT_EQ(DAL::URI2FileSpecificationStringURL("\"%~[<>"), "%22%25%7e%5b%3c%3e");
    EXPECT_EQ(DAL::URI2FileSpecificationStringURL("\xE9\x01"), "%e9%01");
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    const std::string escaped = DAL::URI2FileSpecificationStringURL(all);
    for (char c : std::string("ABCXYZabcxyz0189")) EXPECT_NE(escaped.find(c), std::string::npos);
    EXPECT_EQ(escaped.size(), 256u + 2u * (256u - 80u));  // 80 bytes pass unescaped

    const std::string text = "https://example.org/a b/\xC3\xA9?q=\"1\"#f";
    EXPECT_EQ(DAL::FileSpecificationStringURL2URI(DAL::URI2FileSpecificationStringURL(text)), Bast::U8ToU16(text));
}

TEST(DalFileSpecUrl, PathFileName)
{
    EXPECT_EQ(DAL::GetPathFileName(L"C:\\dir\\sub\\file.pdf"), L"file.pdf");
    EXPECT_EQ(DAL::GetPathFileName(L"C:file.pdf"), L"file.pdf");
    EXPECT_EQ(DAL::GetPathFileName(L"file.pdf"), L"file.pdf");
    EXPECT_EQ(DAL::GetPathFileName(L"C:\\dir\\"), L"");
    EXPECT_EQ(DAL::GetPathFileName(L"/a/../b c.txt"), L"b c.txt");
}

TEST(DalFileSpecUrl, SafeFileName)
{
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"report.pdf", L"report.pdf"},
        {L"../x", L"x"},
        {L"..\\..\\evil.exe", L"evil.exe"},
        {L"C:x.txt", L"x.txt"},
        {L"/etc/passwd", L"passwd"},
        {L"dir/", L"dir"},
        {L"a/..", L"a"},
        {L".hidden", L"hidden"},
        {L" . .x", L"x"},
        {L"a\nb\x7f\x85" L"c", L"abc"},
        {L"\u00e9t\u00e9.txt", L"\u00e9t\u00e9.txt"},
        {L"", L"attachment"},
        {L"..", L"attachment"},
        {L"/\\:", L"attachment"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), L"attachment"},
        // Invisible characters that reorder or hide what the name shows.
        {L"invoice\u202Efdp.desktop", L"invoicefdp.desktop"},
        {L"a\u200Bb\u200Dc\uFEFF\u2066d\u2069\u061C.txt", L"abcd.txt"},
        {L"x\u00AD\U000E0041y\uFFFE.pdf", L"xy.pdf"},
        {L"line\r\nbreak\u2028.txt", L"linebreak.txt"},
        // Trailing dots and spaces.
        {L"evil.exe. . ", L"evil.exe"},
        {L"run.sh\u200B.", L"run.sh"},
        {L"dir/. .", L"dir"},
    };
    for (const auto& c : cases) EXPECT_EQ(DAL::GetSafeFileName(c.in), c.out) << Bast::U16ToU8(c.out);

    // At most 255 bytes, cut before a character that would not fit whole.
    const std::wstring longName = L"a" + std::wstring(200, L'\u00e9');
    const std::string cut = Bast::U16ToU8(DAL::GetSafeFileName(longName));
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(Bast::U16ToU8(DAL::GetSafeFileName(std::wstring(300, L'\u20ac'))).size(), 255u);
    EXPECT_EQ(DAL::GetSafeFileName(std::wstring(300, L'x')).size(), 255u);
}

}  // namespace
