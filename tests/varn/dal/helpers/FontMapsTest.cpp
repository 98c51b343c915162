// Font helpers over the document's character maps: ToUnicode streams of
// simple and composite fonts, Type 0 fonts with predefined and embedded CMap
// encodings and the collections' CID-to-Unicode maps; and the charmap rules
// of TrueType programs with a Windows symbol cmap or none at all; the font
// cache of a document's core.
#include <gtest/gtest.h>

#include <cstring>

#include "TestUtil.h"
#include "bast/Strings.h"
#include "tests/varn/adp/GraphicsTestUtil.h"
#include "tests/varn/dal/DalTestUtil.h"
#include "varn/dal/Core.h"
#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/adp/Library.h"
#include "varn/cos/Services.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FontCollector.h"
#include "varn/dal/helpers/FontTestUtil.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/FreeType.h"

using namespace Corvane::Varn::DAL::Helpers;
namespace FT = Corvane::Varn::FreeType;
namespace ADP = Corvane::Varn::ADP;
using AdpTest::StreamText;
using AdpTest::TextStore;
using Tavro::Test::CodeOf;
using Tavro::Test::FontConfigFile;

namespace {

FontPtr FontMapsFont(TextStore& doc, std::uint64_t n)
{
    return ADP::GetSwapablePtr<ADP::Dictionary_Font>(*doc.doc, AdpTest::Ref(n));
}

std::u16string FontMapsText(BasicFont& f, const std::string& code)
{
    std::u16string t;
    f.GetU16Code(code, t);
    return t;
}

std::string FontMapsCMap(const std::string& body, const std::string& head = "")
{
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n" + head + body +
           "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The libraries started with the build's data folder first, so that the
// predefined CMaps are found; the stores of the tests start them again inside.
class FontMapsLibrary {
public:
    FontMapsLibrary()
    {
        const auto e = ADP::Initialize({Corvane::Bast::StrToWStr(TAVRO_DATA_DIR)}, L"", nullptr);
        EXPECT_TRUE(e.empty());
    }
    ~FontMapsLibrary() { ADP::UnInitialize(); }
    FontMapsLibrary(const FontMapsLibrary&) = delete;
    FontMapsLibrary& operator=(const FontMapsLibrary&) = delete;

    // Whether the data folders hold these predefined CMaps.
    static bool Has(std::initializer_list<const wchar_t*> names)
    {
        for (const wchar_t* n : names) {
            try {
                if (Corvane::Varn::COS::GetResourceFullPath(std::wstring(L"CMaps/") + n, false).empty()) return false;
            } catch (const Corvane::Bast::Errors&) {
                return false;
            }
        }
        return true;
    }
};

}  // namespace

TEST(FontMapsHelper, ToUnicodeStreamsOfSimpleAndCompositeFonts)
{
    if (!Tavro::Test::LiberationUrwCollector()) GTEST_SKIP() << "Liberation or URW fonts missing";
    const std::string toUnicode = FontMapsCMap(
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "3 beginbfchar <41> <0391> <42> <0000> <43> <D835DC00> endbfchar");
    const std::string wide = FontMapsCMap(
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "2 beginbfchar <0007> <D835DC00> <0008> <00660069> endbfchar");
    TextStore doc({
        {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 2 0 R >>"},
        {2, StreamText("", toUnicode)},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 4 0 R >>"},
        {4, StreamText("", "not a CMap at all")},
        {5, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [6 0 R] /ToUnicode 8 0 R >>"},
        {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R >>"},
        {7, "<< /Type /FontDescriptor /FontName /ArialMT /Flags 32 >>"},
        {8, StreamText("", wide)},
    });
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    const auto f = cache.CacheFont(FontMapsFont(doc, 1));
    EXPECT_TRUE(f->HasToUnicode());
    EXPECT_EQ(FontMapsText(*f, "A"), u"\u0391");        // the map before the glyph name
    EXPECT_EQ(FontMapsText(*f, "B"), u"B");             // a text with U+0000 is dropped
    EXPECT_EQ(FontMapsText(*f, "C"), u"\U0001D400");    // a surrogate pair stays two units
    EXPECT_EQ(FontMapsText(*f, "D"), u"D");             // unmapped: the glyph name
    std::string code;
    EXPECT_EQ(f->GetCharCode(u"\u0391", code), 1u);
    EXPECT_EQ(code, "A");

    // A stream that cannot be read leaves the font without a map.
    const auto damaged = cache.CacheFont(FontMapsFont(doc, 3));
    EXPECT_FALSE(damaged->HasToUnicode());
    EXPECT_EQ(FontMapsText(*damaged, "A"), u"A");

    // A composite font: ToUnicode first; the collection (Adobe-Identity-UCS2, built in) only without one.
    const auto t0 = cache.CacheFont(FontMapsFont(doc, 5));
    EXPECT_TRUE(t0->HasToUnicode());
    std::u16string text;
    EXPECT_EQ(t0->GetU16Code(std::string("\x00\x07\x00\x41", 4), text), 2u);
    EXPECT_EQ(text, u"\U0001D400");
    EXPECT_EQ(FontMapsText(*t0, std::string("\x00\x08", 2)), u"fi");
    // A code the ToUnicode lacks has no text: in the Identity collection a
    // CID is a glyph's number, not a character.
    EXPECT_EQ(FontMapsText(*t0, std::string("\x4E\x00", 2)), u"");
    const auto face = t0->GetFace();
    ASSERT_TRUE(face);
    // A system face finds the glyph of an Identity CID by its ToUnicode text (a ligature here).
    EXPECT_EQ(t0->GetGID(std::string("\x00\x08", 2)), face->GetCharIndex(0xFB01));
    EXPECT_EQ(t0->GetGID(std::string("\x00\x41", 2)), 0x41u);  // no text: the CID
    EXPECT_EQ(t0->GetCharCode(u"fi", code), 2u);
    EXPECT_EQ(code, std::string("\x00\x08", 2));
}

TEST(FontMapsHelper, EmbeddedEncodingCMapsAndVerticalWidths)
{
    if (!Tavro::Test::LiberationUrwCollector()) GTEST_SKIP() << "Liberation or URW fonts missing";
    const std::string encoding = FontMapsCMap(
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "1 begincidrange <20> <7E> 3 endcidrange\n1 beginnotdefrange <01> <1F> 1 endnotdefrange",
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n/WMode 1 def\n");
    const std::string descendant =
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 4 0 R /DW 600 /W [36 [700]] "
        "/W2 [36 [-900 350 880]] /DW2 [880 -800] >>";
    TextStore doc({
        {1, "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding 2 0 R /DescendantFonts [3 0 R] >>"},
        {2, StreamText("/Type /CMap /CMapName /OneByte", encoding)},
        {3, descendant},
        {4, "<< /Type /FontDescriptor /FontName /ArialMT /Flags 32 >>"},
        {5, "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding 6 0 R /DescendantFonts [3 0 R] >>"},
        {6, StreamText("/Type /CMap /CMapName /Broken", "begincidrange <20> endcmap ((")},
        {7, "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /DescendantFonts [3 0 R] >>"},
        // One stream as both Encoding and ToUnicode: each map reads its part.
        {8, "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding 9 0 R /ToUnicode 9 0 R "
            "/DescendantFonts [3 0 R] >>"},
        {9, StreamText("/Type /CMap /CMapName /Both",
                       FontMapsCMap("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                    "1 begincidrange <20> <7E> 3 endcidrange\n1 beginbfchar <41> <0391> endbfchar",
                                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"))},
        // Vertical writing said only in the stream's dictionary.
        {10, "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding 11 0 R /DescendantFonts [3 0 R] >>"},
        {11, StreamText("/Type /CMap /CMapName /DictVertical /WMode 1",
                        FontMapsCMap("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                     "1 begincidrange <20> <7E> 3 endcidrange",
                                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"))},
    });
    EXPECT_FALSE(Fonts(Tavro::Test::LiberationUrwCollector()).CacheFont(FontMapsFont(doc, 10))->IsHorizontal());
    EXPECT_TRUE(Fonts(Tavro::Test::LiberationUrwCollector()).CacheFont(FontMapsFont(doc, 8))->IsHorizontal());
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    const auto both = cache.CacheFont(FontMapsFont(doc, 8));
    std::size_t bothLength = 0;
    EXPECT_EQ(static_cast<FontType0&>(*both).GetCID("A", bothLength), 36u);
    EXPECT_EQ(FontMapsText(*both, "A"), u"\u0391");
    const auto f = cache.CacheFont(FontMapsFont(doc, 1));
    auto& t0 = static_cast<FontType0&>(*f);
    EXPECT_FALSE(f->IsHorizontal());  // WMode 1 of the embedded CMap
    EXPECT_EQ(f->GetCharCodeSize("AB"), 1u);
    std::size_t length = 0;
    EXPECT_EQ(t0.GetCID("A", length), 36u);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(t0.GetCID("\x05", length), 1u);                       // a notdef range
    EXPECT_EQ(t0.GetCID(std::string("\x00", 1), length), 0u);       // unmapped: CID 0
    EXPECT_DOUBLE_EQ(f->GetWidth("A"), -0.9);                       // W2
    EXPECT_DOUBLE_EQ(f->GetWidth("B"), -0.8);                       // DW2
    EXPECT_DOUBLE_EQ(f->GetWidth(std::string("\x00", 1)), -0.8);    // CID 0 takes the default
    EXPECT_EQ(FontMapsText(*f, "A"), u"\u0024");                    // no ToUnicode: Adobe-Identity-UCS2 of CID 36
    std::string code;
    EXPECT_EQ(f->GetCharCode(u"\u0024", code), 1u);
    EXPECT_EQ(code, "A");
    EXPECT_EQ(CodeOf([&] { f->GetWidth(""); }), "Varn::ERR_WRONG_PARAM");

    // A damaged embedded CMap and a missing Encoding fail those fonts alone.
    EXPECT_NE(CodeOf([&] { cache.CacheFont(FontMapsFont(doc, 5)); }), Tavro::Test::kNone);
    EXPECT_EQ(CodeOf([&] { cache.CacheFont(FontMapsFont(doc, 7)); }), "Varn::ERR_PDF_RESOURCE_DAMAGED");
    EXPECT_EQ(cache.CacheFont(FontMapsFont(doc, 1)), f);
}

TEST(FontMapsHelper, PredefinedCJKEncodingsInBothDirections)
{
    FontMapsLibrary library;
    if (!Tavro::Test::LiberationUrwCollector()) GTEST_SKIP() << "Liberation or URW fonts missing";
    if (!FontMapsLibrary::Has({L"UniJIS-UTF16-H", L"UniJIS-UTF16-V", L"Adobe-Japan1-UCS2", L"UniKS-UTF16-H",
                               L"Adobe-Korea1-UCS2"}))
        GTEST_SKIP() << "no predefined CJK CMaps in " << TAVRO_DATA_DIR << " (poppler-data)";
    auto type0 = [](const char* encoding, int descendant) {
        return std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /") + encoding +
               " /DescendantFonts [" + std::to_string(descendant) + " 0 R] >>";
    };
    TextStore doc({
        {1, type0("UniJIS-UTF16-H", 4)},
        {2, type0("UniJIS-UTF16-V", 4)},
        {3, type0("UniKS-UTF16-H", 6)},
        {4, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Mincho /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Japan1) /Supplement 6 >> /FontDescriptor 5 0 R >>"},
        {5, "<< /Type /FontDescriptor /FontName /Mincho /Flags 6 >>"},
        // A collection left empty: the descriptor's Lang, then the encoding's collection.
        {6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Batang /CIDSystemInfo << /Registry () "
            "/Ordering () /Supplement 0 >> /FontDescriptor 7 0 R >>"},
        {7, "<< /Type /FontDescriptor /FontName /Batang /Flags 6 >>"},
    });
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    struct Row {
        std::uint64_t font;
        std::u16string text;
        bool horizontal;
    };
    const Row rows[] = {
        {1, u"\u65E5\u672C\u8A9E", true},   // Japanese, horizontal
        {2, u"\u65E5\u672C\u8A9E", false},  // Japanese, vertical
        {3, u"\uD55C\uAD6D\uC5B4", true},   // Korean, through the encoding's collection
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.font);
        const auto f = cache.CacheFont(FontMapsFont(doc, row.font));
        auto& t0 = static_cast<FontType0&>(*f);
        EXPECT_EQ(f->IsHorizontal(), row.horizontal);
        EXPECT_FALSE(f->FaceFromEmbeddedProgram());
        // Each character to a CID through the collection's map, to a code
        // through the CMap, and back to the same character.
        const std::string codes = f->EncodeString(row.text);
        ASSERT_EQ(codes.size(), 2 * row.text.size());
        std::u16string back;
        for (std::size_t i = 0; i < codes.size(); i += 2) {
            const std::string code = codes.substr(i, 2);
            EXPECT_EQ(f->GetCharCodeSize(code), 2u);
            std::size_t length = 0;
            EXPECT_NE(t0.GetCID(code, length), 0u);
            back += FontMapsText(*f, code);
            EXPECT_DOUBLE_EQ(f->GetWidth(code), row.horizontal ? 1.0 : -1.0);  // DW, DW2
        }
        EXPECT_EQ(back, row.text);
    }
    // The ideographic comma has a vertical form of its own.
    std::size_t length = 0;
    const std::string comma = "\x30\x01";
    EXPECT_NE(static_cast<FontType0&>(*cache.CacheFont(FontMapsFont(doc, 1))).GetCID(comma, length),
              static_cast<FontType0&>(*cache.CacheFont(FontMapsFont(doc, 2))).GetCID(comma, length));
}

namespace {

std::uint32_t FontMapsBig(const std::string& b, std::size_t at, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | std::uint8_t(b[at + std::size_t(i)]);
    return v;
}

void FontMapsPut(std::string& b, std::size_t at, std::uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i, v >>= 8) b[at + std::size_t(i)] = char(v & 0xFF);
}

// The font's table directory entry of tag; npos when absent.
std::size_t FontMapsTable(const std::string& font, const char* tag)
{
    const std::uint32_t tables = FontMapsBig(font, 4, 2);
    for (std::uint32_t i = 0; i < tables; ++i)
        if (font.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
    return std::string::npos;
}

// The program with its cmap replaced by one Windows symbol (3,0) subtable
// that maps U+F020..U+F0FF to the glyphs U+0020..U+00FF had.
std::string FontMapsSymbolCmap(const std::string& program)
{
    FT::Face original(std::make_shared<const std::string>(program), std::make_shared<FT::Library>());
    if (!original.SetCharmapIds(3, 1)) return {};
    std::string sub(16 + 2 * 4 * 2 + 2 * 224, '\0');
    FontMapsPut(sub, 0, 4, 2);                    // format
    FontMapsPut(sub, 2, std::uint32_t(sub.size()), 2);
    FontMapsPut(sub, 6, 4, 2);                    // two segments
    FontMapsPut(sub, 8, 4, 2);
    FontMapsPut(sub, 10, 1, 2);
    FontMapsPut(sub, 12, 0, 2);
    FontMapsPut(sub, 14, 0xF0FF, 2), FontMapsPut(sub, 16, 0xFFFF, 2);  // end codes
    FontMapsPut(sub, 20, 0xF020, 2), FontMapsPut(sub, 22, 0xFFFF, 2);  // start codes
    FontMapsPut(sub, 24, 0, 2), FontMapsPut(sub, 26, 1, 2);            // deltas
    FontMapsPut(sub, 28, 4, 2), FontMapsPut(sub, 30, 0, 2);            // range offsets
    for (unsigned c = 0x20; c <= 0xFF; ++c) FontMapsPut(sub, 32 + 2 * (c - 0x20), original.GetCharIndex(c), 2);
    std::string cmap(12, '\0');
    FontMapsPut(cmap, 2, 1, 2);
    FontMapsPut(cmap, 4, 3, 2);
    FontMapsPut(cmap, 6, 0, 2);
    FontMapsPut(cmap, 8, 12, 4);
    cmap += sub;
    std::string out = program;
    const std::size_t entry = FontMapsTable(out, "cmap");
    if (entry == std::string::npos) return {};
    const std::uint32_t offset = FontMapsBig(out, entry + 8, 4), length = FontMapsBig(out, entry + 12, 4);
    if (cmap.size() > length || offset + length > out.size()) return {};
    out.replace(offset, cmap.size(), cmap);
    FontMapsPut(out, entry + 12, std::uint32_t(cmap.size()), 4);
    return out;
}

}  // namespace

// A nonsymbolic TrueType font whose Encoding has no base encoding finds the
// glyphs of its Differences by name through the program's Unicode cmap,
// though the program lists another charmap first (a Unicode-platform one,
// as Liberation does); a "uniXXXX" name stands for its character.
TEST(FontMapsHelper, NonsymbolicTrueTypeFindsDifferencesByNameThroughWindowsUnicode)
{
    if (!Tavro::Test::LiberationUrwCollector()) GTEST_SKIP() << "Liberation or URW fonts missing";
    const std::string program = Tavro::Test::ReadFile(Tavro::Test::kLiberationSans);
    TextStore doc({
        {1, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sans /FontDescriptor 2 0 R "
            "/Encoding << /Differences [65 /uni0042 /C 67 /u0044 /uniXYZW] >> >>"},
        {2, "<< /Type /FontDescriptor /FontName /ABCDEF+Sans /Flags 32 /FontFile2 3 0 R >>"},
        {3, StreamText("", program)},
    });
    FT::Face reference(std::make_shared<const std::string>(program), std::make_shared<FT::Library>());
    ASSERT_TRUE(reference.SetCharmapIds(3, 1));
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    const auto f = cache.CacheFont(FontMapsFont(doc, 1));
    ASSERT_TRUE(f->FaceFromEmbeddedProgram());
    EXPECT_EQ(f->GetGID("A"), reference.GetCharIndex('B'));
    EXPECT_EQ(f->GetGID("B"), reference.GetCharIndex('C'));
    EXPECT_EQ(f->GetGID("C"), reference.GetCharIndex('D'));
    EXPECT_EQ(f->GetGID("D"), 0u);  // a name that is neither listed nor in the program
    EXPECT_EQ(FontMapsText(*f, "A"), u"B");
}

TEST(FontMapsHelper, SymbolicTrueTypeWithWindowsSymbolCmapOrNone)
{
    if (!Tavro::Test::LiberationUrwCollector()) GTEST_SKIP() << "Liberation or URW fonts missing";
    const std::string program = Tavro::Test::ReadFile(Tavro::Test::kLiberationSans);
    const std::string symbol = FontMapsSymbolCmap(program);
    ASSERT_FALSE(symbol.empty());
    // Without cmap FreeType still makes a Unicode charmap from the glyph
    // names; without names as well there is none.
    std::string noCmap = program;
    const std::size_t entry = FontMapsTable(noCmap, "cmap"), post = FontMapsTable(noCmap, "post");
    ASSERT_NE(entry, std::string::npos);
    ASSERT_NE(post, std::string::npos);
    noCmap.replace(entry, 4, "xmap");
    std::string noNames = noCmap;
    noNames.replace(post, 4, "xost");
    TextStore doc({
        {1, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sym /FontDescriptor 2 0 R >>"},
        {2, "<< /Type /FontDescriptor /FontName /ABCDEF+Sym /Flags 4 /FontFile2 3 0 R >>"},
        {3, StreamText("", symbol)},
        {4, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sym /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>"},
        {5, "<< /Type /FontDescriptor /FontName /ABCDEF+Sym /Flags 4 /FontFile2 3 0 R >>"},
        {6, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Bare /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>"},
        {7, "<< /Type /FontDescriptor /FontName /ABCDEF+Bare /Flags 32 /FontFile2 8 0 R >>"},
        {8, StreamText("", noCmap)},
        {9, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Bare /Encoding /WinAnsiEncoding /FontDescriptor 10 0 R >>"},
        {10, "<< /Type /FontDescriptor /FontName /ABCDEF+Bare /Flags 32 /FontFile2 11 0 R >>"},
        {11, StreamText("", noNames)},
    });
    FT::Face reference(std::make_shared<const std::string>(program), std::make_shared<FT::Library>());
    ASSERT_TRUE(reference.SetCharmapIds(3, 1));
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    for (std::uint64_t n : {1, 4}) {
        SCOPED_TRACE(n);
        const auto f = cache.CacheFont(FontMapsFont(doc, n));
        ASSERT_TRUE(f->FaceFromEmbeddedProgram());
        EXPECT_TRUE(f->GetFace()->CharmapEncodingIs(FT::charmapWinSymbol));
        EXPECT_EQ(f->GetGID("A"), reference.GetCharIndex('A'));              // found at U+F041
        EXPECT_EQ(f->GetGID("\xE9"), reference.GetCharIndex(0xE9));          // at U+F0E9
        EXPECT_EQ(f->GetGID("\x99"), reference.GetCharIndex(0xB7));          // none at U+F099: the bullet
        EXPECT_EQ(FontMapsText(*f, "A"), u"A");
    }
    // Without Encoding the Mac Roman names feed the text (0xE9 Egrave); with WinAnsi its own (eacute).
    EXPECT_EQ(FontMapsText(*cache.CacheFont(FontMapsFont(doc, 1)), "\xE9"), u"\u00C8");
    EXPECT_EQ(FontMapsText(*cache.CacheFont(FontMapsFont(doc, 4)), "\xE9"), u"\u00E9");

    const auto named = cache.CacheFont(FontMapsFont(doc, 6));
    ASSERT_TRUE(named->FaceFromEmbeddedProgram());
    EXPECT_EQ(named->GetGID("A"), reference.GetCharIndex('A'));  // by the glyph name "A"
    // No cmap and no names: codes draw as glyph ids.
    const auto bare = cache.CacheFont(FontMapsFont(doc, 9));
    ASSERT_TRUE(bare->FaceFromEmbeddedProgram());
    EXPECT_EQ(bare->GetFace()->NumCharmaps(), 0);
    EXPECT_EQ(bare->GetGID("A"), 0x41u);
    EXPECT_EQ(bare->GetGID("\x01"), 1u);
    EXPECT_EQ(bare->GetCharName("A"), "A");  // the Encoding's name stays
}

namespace {

class FontCoreCache : public DalTest::DalFixture {};

}  // namespace

TEST_F(FontCoreCache, EveryDocumentCoreHasItsOwnFontCache)
{
    const std::string file = DalTest::BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 4 0 R >> >> >>"},
        {4, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 5 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [250] >>"},
        {5, DalTest::StreamObject("250 0 d0")},
    });
    auto& first = Open(file);
    auto& second = Open(file);
    auto core = first.GetCore();
    const auto font = ADP::GetSwapablePtr<ADP::Dictionary_Font>(core->GetStore(), AdpTest::Ref(4));
    const auto helper = core->GetFonts().CacheFont(font);
    EXPECT_EQ(core->GetFonts().CacheFont(font), helper);
    EXPECT_DOUBLE_EQ(helper->GetWidth("A"), 0.25);
    EXPECT_NE(&second.GetCore()->GetFonts(), &core->GetFonts());
    EXPECT_TRUE(second.GetCore()->GetFonts().Cached().empty());
}
