// Copy and search in the reader's own document, with the libraries started
// on the reader's data folders as the program starts them: Japanese whose
// font names a predefined CMap (Shift-JIS, no ToUnicode, the font not
// embedded), Hebrew drawn in visual order, Thai with marks of no advance.

#include <cstdio>
#include <map>

#include "Qira/Common/Common.h"
#include "Qira/Main/Startup.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Wrappers/DocumentTestUtil.h"
#include "bast/Init.h"
#include "bast/Strings.h"
#include "morx/Init.h"
#include "varn/dal/Library.h"

namespace {

using namespace Corvane::Qira;
namespace Bast = Corvane::Bast;
namespace fs = std::filesystem;

// The UTF-16 units of text as CMap hex digits.
std::string Utf16Hex(const std::u16string& text)
{
    std::string out;
    char unit[8];
    for (char16_t u : text) {
        std::snprintf(unit, sizeof unit, "%04X", unsigned(u));
        out += unit;
    }
    return out;
}

// A page of one line of Type 0 text at 20 pt: the font's dictionary entries
// and descendant, and the codes shown (hex).
std::string TypeZeroPage(const std::string& font, const std::string& descendant, const std::string& codes,
                         const std::string& toUnicode)
{
    std::map<std::uint64_t, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                 "/Contents 4 0 R >>";
    objects[4] = DalTest::StreamObject("BT /F1 20 Tf 72 700 Td <" + codes + "> Tj ET");
    objects[5] = "<< /Type /Font /Subtype /Type0 /BaseFont /TestFont " + font + " /DescendantFonts [6 0 R]" +
                 (toUnicode.empty() ? "" : " /ToUnicode 8 0 R") + " >>";
    objects[6] = "<< /Type /Font /BaseFont /TestFont " + descendant + " /FontDescriptor 7 0 R >>";
    objects[7] = "<< /Type /FontDescriptor /FontName /TestFont /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
                 "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>";
    if (!toUnicode.empty()) objects[8] = DalTest::StreamObject(toUnicode);
    return DalTest::BuildPdf(objects);
}

// Identity-H text of the characters of drawn (code k + 1 for the k-th
// distinct one, as given by a ToUnicode), those of zeroWidth without advance.
std::string IdentityPage(const std::u16string& drawn, const std::u16string& zeroWidth)
{
    std::map<char16_t, unsigned> codes;
    std::string shown, entries, widths;
    char hex[8];
    for (char16_t c : drawn) {
        const auto [it, added] = codes.try_emplace(c, unsigned(codes.size() + 1));
        std::snprintf(hex, sizeof hex, "%04X", it->second);
        shown += hex;
        if (!added) continue;
        entries += std::string("<") + hex + "> <" + Utf16Hex(std::u16string(1, c)) + ">\n";
        widths += std::to_string(it->second) + (zeroWidth.find(c) != std::u16string::npos ? " [0] " : " [600] ");
    }
    const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                  "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                                  std::to_string(codes.size()) + " beginbfchar\n" + entries +
                                  "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end\n";
    return TypeZeroPage("/Encoding /Identity-H",
                        "/Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                        "/Supplement 0 >> /W [" + widths + "]",
                        shown, toUnicode);
}

class ScriptsCopyTest : public Tavro::Test::QiraTest {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(Bast::Initialize().empty());
        InitFileSystem();
        // The folders the program itself gives the libraries.
        Bast::Errors e = Corvane::Varn::DAL::Initialize(LibraryDataFolders(), L"", nullptr, 1, 3, 6, true);
        ASSERT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
        dalStarted = true;
        e = Corvane::Morx::Initialize(LibraryDataFolders(), std::wstring(), nullptr);
        ASSERT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
        morxStarted = true;
        fs::create_directories(env.Root() / "files");
    }
    void TearDown() override
    {
        if (morxStarted) Corvane::Morx::UnInitialize();
        if (dalStarted) {
            Corvane::Varn::DAL::UnInitialize();
            UnInitFileSystem();
            Bast::UnInitialize();
        }
        QiraTest::TearDown();
    }
    std::unique_ptr<PdfDocument> Open(const std::string& name, const std::string& bytes)
    {
        const fs::path p = env.Root() / "files" / name;
        EXPECT_TRUE(Tavro::Test::WriteFile(p, bytes));
        return std::make_unique<PdfDocument>(QString::fromStdString(p.string()), QString(), nullptr);
    }

    bool dalStarted = false;
    bool morxStarted = false;
};

TEST_F(ScriptsCopyTest, CopyAndSearchReadEachScriptInReadingOrder)
{
    struct Case {
        const char* name;
        std::string pdf;
        QString copied;  // the copy of the whole page
        QString word;    // found once
    };
    const Case cases[] = {
        // あいうえお in Shift-JIS: only the predefined 90ms-RKSJ-H and
        // Adobe-Japan1-UCS2 maps tell the text.
        {"shift-jis",
         TypeZeroPage("/Encoding /90ms-RKSJ-H",
                      "/Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>",
                      "82A082A282A482A682A8", ""),
         QStringLiteral("\u3042\u3044\u3046\u3048\u304A"), QStringLiteral("\u3044\u3046")},
        // "שלום כולם?" drawn left to right as it shows.
        {"hebrew", IdentityPage(u"?\u05DD\u05DC\u05D5\u05DB \u05DD\u05D5\u05DC\u05E9", u""),
         QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05DB\u05D5\u05DC\u05DD?"), QStringLiteral("\u05E9\u05DC\u05D5\u05DD")},
        // ที่มีขนาด, its vowel and tone marks of no advance.
        {"thai", IdentityPage(u"\u0E17\u0E35\u0E48\u0E21\u0E35\u0E02\u0E19\u0E32\u0E14", u"\u0E35\u0E48"),
         QStringLiteral("\u0E17\u0E35\u0E48\u0E21\u0E35\u0E02\u0E19\u0E32\u0E14"),
         QStringLiteral("\u0E17\u0E35\u0E48\u0E21\u0E35")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open(std::string(c.name) + ".pdf", c.pdf);
        ASSERT_TRUE(doc->HasMorxDocument());
        ConversionArea whole;
        whole.pageNo = 1;
        whole.wholePage = true;
        EXPECT_EQ(doc->Convert({whole}, nullptr).trimmed(), c.copied);
        quint32 page = 1;
        QRectF hit;
        Bast::Errors errors;
        EXPECT_TRUE(doc->Search(page, c.word, {}, nullptr, &hit, &errors));
        EXPECT_TRUE(errors.empty());
        EXPECT_FALSE(hit.isEmpty());
    }
}

}  // namespace
