// Font helpers over small documents: encodings and glyph names of simple
// fonts, Type 3 widths and procedures, Type 0 CIDs, glyphs and widths, and
// the document font cache.
#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "TestUtil.h"
#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/helpers/CMaps.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FontCollector.h"
#include "varn/dal/helpers/FontTestUtil.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/FreeType.h"
#include "varn/dal/helpers/StandardMetrics.h"

using namespace Corvane::Varn::DAL::Helpers;
namespace FT = Corvane::Varn::FreeType;
using AdpTest::StreamText;
using AdpTest::TextStore;
using Tavro::Test::CodeOf;
using Tavro::Test::FontConfigFile;

namespace {

std::string FontHelperBytes(const std::string& path) { return Tavro::Test::ReadFile(path); }

#define FONT_HELPER_REQUIRE_FONTS()                                                                    \
    if (!Tavro::Test::LiberationUrwCollector() || FontHelperBytes(Tavro::Test::kLiberationSans).empty()) \
    GTEST_SKIP() << "Liberation or URW fonts missing"

FontPtr FontHelperFont(TextStore& doc, std::uint64_t n)
{
    return Corvane::Varn::ADP::GetSwapablePtr<Corvane::Varn::ADP::Dictionary_Font>(*doc.doc, AdpTest::Ref(n));
}

std::u16string FontHelperText(BasicFont& f, const std::string& code)
{
    std::u16string t;
    f.GetU16Code(code, t);
    return t;
}

}  // namespace

TEST(FontSimpleHelper, EncodingsDifferencesAndGlyphNames)
{
    FONT_HELPER_REQUIRE_FONTS();
    TextStore doc({
        {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 2 0 R /FirstChar 65 /LastChar 65 /Widths [667] >>"},
        {2, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [196 /Adieresis 1 /C0065 /Cxy12 /uni0416 /afii10024 /u0416] >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /NoSuchEncoding >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [9 /space 10 /a] >> >>"},
    });
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    const auto f = cache.CacheFont(FontHelperFont(doc, 1));
    EXPECT_STREQ(f->Kind(), "Type1");
    EXPECT_FALSE(f->FaceFromEmbeddedProgram());
    EXPECT_EQ(FontHelperText(*f, "\x80"), u"\u20AC");  // WinAnsi 0x80: Euro
    EXPECT_NE(f->GetGID("\x80"), 0u);
    EXPECT_EQ(f->GetCharName("\xC4"), "Adieresis");
    EXPECT_EQ(FontHelperText(*f, "\xC4"), u"\u00C4");
    EXPECT_NE(f->GetGID("\xC4"), 0u);
    EXPECT_EQ(FontHelperText(*f, "\x01"), u"A");       // C0065: a decimal code
    EXPECT_EQ(FontHelperText(*f, "\x02"), u"\x02");    // Cxy12: the code itself
    // A character named by its code point draws the glyph of the name the
    // face has for it, as its text says.
    ASSERT_NE(f->GetGID("\x04"), 0u);
    for (const char* code : {"\x03", "\x05"}) {
        EXPECT_EQ(FontHelperText(*f, code), u"\u0416") << int(code[0]);
        EXPECT_EQ(f->GetGID(code), f->GetGID("\x04")) << int(code[0]);
        EXPECT_EQ(f->GetWidth(code), f->GetWidth("\x04")) << int(code[0]);
    }
    EXPECT_DOUBLE_EQ(f->GetWidth("A"), 0.667);
    EXPECT_DOUBLE_EQ(f->GetWidth("B"), 0.667);  // no Widths entry: Helvetica's own B
    std::string code;
    EXPECT_EQ(f->GetCharCode(u"A", code), 1u);
    EXPECT_EQ(code, "A");
    EXPECT_EQ(f->EncodeString(u"AB"), "AB");
    EXPECT_EQ(CodeOf([&] { f->GetWidth(""); }), "Varn::ERR_WRONG_PARAM");

    // An unknown encoding name is ignored: the standard encoding stands.
    const auto t = cache.CacheFont(FontHelperFont(doc, 3));
    std::string name;
    std::wstring path;
    t->GetFontName(name, path);
    EXPECT_EQ(name, "Nimbus Roman Bold");
    EXPECT_EQ(static_cast<SimpleFont&>(*t).GetBaseEncoding(), SimpleFont::standard);
    EXPECT_EQ(FontHelperText(*t, "\xE1"), u"\u00C6");  // StandardEncoding 0xE1: AE

    // Text is written with the characters' own codes, not with control codes
    // that show the same glyphs.
    const auto d = cache.CacheFont(FontHelperFont(doc, 4));
    EXPECT_EQ(FontHelperText(*d, "\x09"), u" ");
    EXPECT_EQ(d->EncodeString(u"a b"), "a b");
}

TEST(FontSimpleHelper, EmbeddedTrueTypeByGlyphName)
{
    FONT_HELPER_REQUIRE_FONTS();
    const std::string program = FontHelperBytes(Tavro::Test::kLiberationSans);
    TextStore doc({
        {1, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /Encoding /WinAnsiEncoding "
            "/FirstChar 32 /LastChar 33 /Widths [250 300] /FontDescriptor 2 0 R >>"},
        {2, "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontFile2 3 0 R >>"},
        {3, StreamText("", program)},
        {4, "<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FontDescriptor 5 0 R >>"},
        {5, "<< /Type /FontDescriptor /FontName /Broken /Flags 32 /FontFile2 6 0 R >>"},
        {6, StreamText("", "not a font program")},
        {7, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /Encoding /WinAnsiEncoding "
            "/FontDescriptor 2 0 R >>"},
    });
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    const auto f = cache.CacheFont(FontHelperFont(doc, 1));
    ASSERT_TRUE(f->FaceFromEmbeddedProgram());
    const auto face = f->GetFace();
    FT::Face check(std::make_shared<const std::string>(program), std::make_shared<FT::Library>());
    ASSERT_TRUE(check.SetCharmapIds(3, 1));
    EXPECT_EQ(f->GetGID("\x80"), check.GetCharIndex(0x20AC));  // Euro through (3,1)
    EXPECT_EQ(f->GetGID("A"), check.GetCharIndex('A'));
    EXPECT_DOUBLE_EQ(f->GetWidth(" "), 0.25);
    // A code outside the listed widths has the missing width (0 here), as
    // pdftoppm and mutool draw it; without a list the program's advance.
    EXPECT_DOUBLE_EQ(f->GetWidth("A"), 0);
    const auto unlisted = cache.CacheFont(FontHelperFont(doc, 7));
    EXPECT_NEAR(unlisted->GetWidth("A"), check.GetGlyphHorAdvance(check.GetCharIndex('A')), 1e-9);
    FontBox box;
    EXPECT_TRUE(f->GetBoundingBox(box));
    EXPECT_LT(box.left, box.right);

    // A program FreeType refuses falls back to the mapped system font.
    const auto b = cache.CacheFont(FontHelperFont(doc, 4));
    EXPECT_TRUE(b->HasEmbeddedProgram());
    EXPECT_FALSE(b->FaceFromEmbeddedProgram());
    EXPECT_TRUE(b->GetFace());
}

// Glyph names with a variant suffix or joined by low lines read as the Adobe
// glyph list reads them: the part before the first full stop, each part
// between low lines giving its own text.
// An embedded Type 1 program read without an Encoding draws and reads its
// codes through its own encoding, whatever the symbolic flag says: one
// built on StandardEncoding puts Oslash at 0xE9 and tilde at 0xC4, where a
// Unicode reading would find eacute and Adieresis; one with an encoding of
// its own puts B at 0x41 and A at 0x42.
TEST(FontSimpleHelper, EmbeddedType1WithoutEncodingReadsItsOwn)
{
    FONT_HELPER_REQUIRE_FONTS();
    const std::string program = FontHelperBytes("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    if (program.empty()) GTEST_SKIP() << "NimbusSans-Regular.t1 missing";
    std::string custom = program;
    const std::string standard = "/Encoding StandardEncoding def";
    const std::size_t at = custom.find(standard);
    ASSERT_NE(at, std::string::npos);
    custom.replace(at, standard.size(),
                   "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /B put dup 66 /A put "
                   "readonly def");
    TextStore doc({
        {1, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 2 0 R >>"},
        {2, "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 4 /FontFile 4 0 R >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 5 0 R >>"},
        {4, StreamText("", program)},
        {5, "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontFile 4 0 R >>"},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 7 0 R >>"},
        {7, "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontFile 8 0 R >>"},
        {8, StreamText("", custom)},
        {9, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 10 0 R >>"},
        {10, "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 4 /FontFile 8 0 R >>"},
    });
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    FT::Face check(std::make_shared<const std::string>(program), std::make_shared<FT::Library>());
    const struct {
        std::uint64_t font;  // symbolic 1 and 9, nonsymbolic 3 and 6
        const char* code;
        const char* name;
        std::u16string text;
    } cases[] = {
        {1, "\xE9", "Oslash", u"\u00D8"}, {1, "\xC4", "tilde", u"\u02DC"}, {1, "A", "A", u"A"},
        {3, "\xE9", "Oslash", u"\u00D8"}, {3, "\xC4", "tilde", u"\u02DC"}, {3, "A", "A", u"A"},
        {6, "A", "B", u"B"},                {6, "B", "A", u"A"},                {9, "A", "B", u"B"},
    };
    for (const auto& c : cases) {
        const auto f = cache.CacheFont(FontHelperFont(doc, c.font));
        ASSERT_TRUE(f->FaceFromEmbeddedProgram()) << c.font;
        EXPECT_EQ(f->GetGID(c.code), check.GetNameIndex(c.name)) << c.font << " " << c.name;
        EXPECT_EQ(f->GetCharName(c.code), c.name) << c.font;
        EXPECT_EQ(FontHelperText(*f, c.code), c.text) << c.font << " " << c.name;
    }
}

TEST(FontSimpleHelper, SuffixedAndJoinedGlyphNames)
{
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"one.os", u"1"},       {"two.osf", u"2"},     {"zero.tf", u"0"},   {"a.sc", u"a"},
        {"f_f_i", u"ffi"},      {"f_i.alt", u"fi"},    {"uni0041.ss01", u"A"}, {"seven.lf.tnum", u"7"},
        {".notdef.x", u"\x09"}, {"nosuchglyph.sc", u"\x0A"}, {"f_", u"\x0B"}, {"a_nosuch", u"\x0C"},
    };
    std::string differences = "[";
    for (std::size_t i = 0; i < std::size(cases); ++i) differences += " /" + std::string(cases[i].name);
    differences += "]";
    // Codes 1, 2, ... carry the names; a name without text gives the code itself.
    TextStore doc({{1, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                       "/CharProcs << /one.os 9 0 R >> /Encoding << /Differences [1 " + differences.substr(1) + " >> >>"},
                   {9, StreamText("", "0 0 m")}});
    auto collector = Tavro::Test::LiberationUrwCollector();
    Fonts cache(collector ? collector : std::make_shared<Fonts::FontCollector>(FontConfigFile({}).Path()));
    const auto f = cache.CacheFont(FontHelperFont(doc, 1));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const char code = char(i + 1);
        EXPECT_EQ(FontHelperText(*f, std::string(1, code)), cases[i].text) << cases[i].name;
    }
}

// How a simple font's base encoding is chosen (the Encoding name, else the
// font being ZapfDingbats, unembedded and nonsymbolic, or neither), and the
// rules every entry follows: codes above 32 that WinAnsi leaves unnamed
// are bullets, a .notdef code has no text, a code with no glyph name is its
// own text, and a character whose code has no width cannot be written.
TEST(FontSimpleHelper, BaseEncodingsAndEntryRules)
{
    FONT_HELPER_REQUIRE_FONTS();
    const std::string program = FontHelperBytes(Tavro::Test::kLiberationSans);
    TextStore doc({
        {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /SymbolSetEncoding >>"},
        {2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /FontSpecific >>"},
        {3, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /Encoding /FontSpecific "
            "/FontDescriptor 4 0 R >>"},
        {4, "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontFile2 5 0 R >>"},
        {5, StreamText("", program)},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 7 0 R >>"},
        {7, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 4 >>"},
        {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 9 0 R >>"},
        {9, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 >>"},
        {10, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
        {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 12 0 R "
             "/FirstChar 65 /LastChar 66 /Widths [0 600] >>"},
        {12, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [66 /.notdef] >>"},
        {13, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /fi /fi] >> "
             "/FirstChar 65 /LastChar 66 /Widths [0 500] >>"},
    });
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    const struct {
        std::uint64_t font;
        SimpleFont::BaseEncoding encoding;
    } encodings[] = {
        {1, SimpleFont::standard}, {2, SimpleFont::standard},     {3, SimpleFont::builtIn},
        {6, SimpleFont::builtIn},  {8, SimpleFont::standard},     {10, SimpleFont::zapfDingbats},
        {11, SimpleFont::winAnsi},
    };
    for (const auto& e : encodings) {
        const auto f = cache.CacheFont(FontHelperFont(doc, e.font));
        EXPECT_EQ(static_cast<SimpleFont&>(*f).GetBaseEncoding(), e.encoding) << e.font;
    }

    const auto w = cache.CacheFont(FontHelperFont(doc, 11));
    EXPECT_EQ(w->GetCharName("\x95"), "bullet");
    for (const char code : {'\x7F', '\x81', '\x8D', '\x8F', '\x90', '\x9D'})
        EXPECT_EQ(w->GetCharName(std::string(1, code)), "bullet") << int(static_cast<unsigned char>(code));
    EXPECT_EQ(w->GetCharName("\x1F"), "");
    EXPECT_EQ(FontHelperText(*w, "\x1F"), u"");  // no name in the table: .notdef
    EXPECT_EQ(FontHelperText(*w, "B"), u"");         // .notdef: no text
    EXPECT_EQ(FontHelperText(*w, "A"), u"A");
    EXPECT_DOUBLE_EQ(w->GetWidth("A"), 0);
    std::string code = "x";
    EXPECT_EQ(CodeOf([&] { w->GetCharCode(u"A", code); }), "Varn::ERR_CANNOT_MAP_CHARACTER");
    EXPECT_EQ(code, "");
    EXPECT_EQ(CodeOf([&] { w->GetCharCode(u"", code); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(w->GetCharCode(u"\u2022x", code), 1u);  // the first bullet with a width
    EXPECT_EQ(code, "\x7F");

    // The first code of a character decides: without a width it cannot be
    // written, even where a later code of the same text has one.
    const auto fi = cache.CacheFont(FontHelperFont(doc, 13));
    ASSERT_EQ(FontHelperText(*fi, "B"), u"\uFB01");
    EXPECT_EQ(CodeOf([&] { fi->GetCharCode(u"\uFB01", code); }), "Varn::ERR_CANNOT_MAP_CHARACTER");
    EXPECT_EQ(code, "");
}


// A system font standing in for a font whose encoding is a named table
// draws and reads only what the table names: a code it leaves empty is
// .notdef, not the stand-in's glyph for that code in its own Mac Roman or
// Unicode charmap (0x83, 0x8E and 0xDF are E acute, e acute and sharp s
// there). Text written in such a font goes through codes that name it.
TEST(StandardFontHelper, CodesTheEncodingLeavesEmptyDrawNothing)
{
    FONT_HELPER_REQUIRE_FONTS();
    TextStore doc({
        {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /MacRomanEncoding >>"},
    });
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    const struct {
        std::uint64_t font;
        const char* code;
        bool drawn;
        std::u16string text;
    } cases[] = {
        {1, "A", true, u"A"},          {1, "\x83", false, u""},     {1, "\x8E", false, u""},
        {1, "\xDF", false, u""},      {1, "\xE1", true, u"\u00C6"}, {2, "\x1F", false, u""},
        {2, "\xC9", true, u"\u00C9"}, {2, "\xDF", true, u"\u00DF"}, {3, "\x83", true, u"\u00C9"},
    };
    for (const auto& c : cases) {
        const auto f = cache.CacheFont(FontHelperFont(doc, c.font));
        const std::string at = std::to_string(c.font) + " " + std::to_string(unsigned(std::uint8_t(c.code[0])));
        EXPECT_EQ(f->GetGID(c.code) != 0, c.drawn) << at;
        EXPECT_EQ(f->GetWidth(c.code) != 0, c.drawn) << at;
        EXPECT_EQ(FontHelperText(*f, c.code), c.text) << at;
    }
    const auto standard = cache.CacheFont(FontHelperFont(doc, 1));
    std::string code;
    for (const char16_t* text : {u"\u00C9", u"\u00E9"})
        EXPECT_EQ(CodeOf([&] { standard->GetCharCode(text, code); }), "Varn::ERR_CANNOT_MAP_CHARACTER");
    for (const auto& [text, expected] : {std::pair{u"\u00DF", "\xFB"}, std::pair{u"\u00C6", "\xE1"}}) {
        EXPECT_EQ(standard->GetCharCode(text, code), 1u);
        EXPECT_EQ(code, expected);
    }
}

// A standard font the document does not embed is measured by the standard
// font's own metrics, whichever installed face draws it: the widths of its
// glyph names where Widths gives none, and its font box. It is drawn by the
// URW design where installed (its file found without the list of installed
// fonts), else by the list's metric-compatible font. URW's Helvetica draws
// the fraction 278 wide where the standard gives 167, and neither face's box
// is the standard one, so every figure below fails when taken from the face.
TEST(StandardFontHelper, MeasuredByTheStandardWhicheverFaceDraws)
{
    FONT_HELPER_REQUIRE_FONTS();
    FontConfigFile liberationOnly({Tavro::Test::kLiberationDir});
    ASSERT_TRUE(liberationOnly.Usable());
    TextStore doc({
        {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /fraction /Abreve] >> >>"},
        {2, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Oblique /FirstChar 65 /LastChar 65 /Widths [500] >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
        {6, "<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica,Bold >>"},
        {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Narrow >>"},
    });
    const struct {
        std::uint64_t font;
        const char* code;
        double width;
        FontBox box;
        const char* urwFile;        // the face with the URW folders
        const char* liberationFile;  // without them, over Liberation alone
    } cases[] = {
        {1, "\x01", 0.167, {-0.166, -0.225, 1.0, 0.931}, "NimbusSans-Regular.otf", "LiberationSans-Regular.ttf"},
        {1, "\x02", 0.667, {-0.166, -0.225, 1.0, 0.931}, "NimbusSans-Regular.otf", "LiberationSans-Regular.ttf"},
        {2, "\x80", 0.5, {-0.168, -0.218, 1.0, 0.935}, "NimbusRoman-Bold.otf", "LiberationSerif-Bold.ttf"},
        {2, "W", 1.0, {-0.168, -0.218, 1.0, 0.935}, "NimbusRoman-Bold.otf", "LiberationSerif-Bold.ttf"},
        {3, "A", 0.5, {-0.028, -0.25, 0.742, 0.805}, "NimbusMonoPS-Italic.otf", "LiberationMono-Italic.ttf"},
        {3, "B", 0.6, {-0.028, -0.25, 0.742, 0.805}, "NimbusMonoPS-Italic.otf", "LiberationMono-Italic.ttf"},
        {4, "a", 0.631, {-0.18, -0.293, 1.09, 1.01}, "StandardSymbolsPS.otf", nullptr},
        {5, "\x21", 0.974, {-0.001, -0.143, 0.981, 0.82}, "D050000L.otf", nullptr},
        {6, "A", 0.722, {-0.17, -0.228, 1.003, 0.962}, "NimbusSans-Bold.otf", "LiberationSans-Bold.ttf"},
    };
    struct Folders {
        ~Folders() { StandardFontMetrics::ResetDesignFolders(); }
    } reset;
    for (const bool urw : {true, false}) {
        if (urw) StandardFontMetrics::SetDesignFolders({Tavro::Test::kUrwDir + "/"}, {});
        else StandardFontMetrics::SetDesignFolders({}, {});
        const auto collector = urw ? Tavro::Test::LiberationUrwCollector()
                                   : std::make_shared<Fonts::FontCollector>(liberationOnly.Path());
        Fonts cache(collector);
        for (const auto& c : cases) {
            const auto f = cache.CacheFont(FontHelperFont(doc, c.font));
            const std::string at = std::string(urw ? "URW " : "Liberation ") + std::to_string(unsigned(std::uint8_t(c.code[0])));
            ASSERT_NE(f->StandardMetrics(), nullptr) << at;
            EXPECT_DOUBLE_EQ(f->GetWidth(c.code), c.width) << at;
            FontBox box;
            EXPECT_TRUE(f->GetBoundingBox(box)) << at;
            EXPECT_DOUBLE_EQ(box.left, c.box.left) << at;
            EXPECT_DOUBLE_EQ(box.bottom, c.box.bottom) << at;
            EXPECT_DOUBLE_EQ(box.right, c.box.right) << at;
            EXPECT_DOUBLE_EQ(box.top, c.box.top) << at;
            std::string name;
            std::wstring path;
            f->GetFontName(name, path);
            const char* file = urw ? c.urwFile : c.liberationFile;
            if (file != nullptr) {
                EXPECT_EQ(Corvane::Bast::U16ToU8Sys(path.substr(path.rfind(L'/') + 1)), file) << at;
                EXPECT_NE(f->GetGID(c.code), 0u) << at;
            }
        }
        // The URW fraction is wider than the standard's.
        const auto helvetica = cache.CacheFont(FontHelperFont(doc, 1));
        if (urw) EXPECT_NEAR(helvetica->GetFace()->GetGlyphHorAdvance(helvetica->GetGID("\x01")), 0.278, 1e-9);
        // Names beside the fourteen are no standard fonts.
        EXPECT_EQ(cache.CacheFont(FontHelperFont(doc, 7))->StandardMetrics(), nullptr);
    }

    // A fontconfig file named in the environment chooses every font, the
    // standard ones too.
    const StandardFontMetrics* helvetica = StandardFontMetrics::Of("Helvetica");
    ASSERT_NE(helvetica, nullptr);
    const char* before = std::getenv("FONTCONFIG_FILE");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("FONTCONFIG_FILE", liberationOnly.Path().c_str(), 1);
    StandardFontMetrics::ResetDesignFolders();
    EXPECT_TRUE(helvetica->DesignFiles().empty());
    if (before != nullptr) ::setenv("FONTCONFIG_FILE", kept.c_str(), 1);
    else ::unsetenv("FONTCONFIG_FILE");
    StandardFontMetrics::ResetDesignFolders();
    if (before == nullptr) EXPECT_FALSE(helvetica->DesignFiles().empty());
}

// The list of installed fonts is asked for only when a helper needs it: an
// embedded program that loads leaves it to the first GetFontName, which
// reports the mapping the collector makes; a font without one asks at once.
TEST(FontCache, InstalledFontsAskedForOnlyWhenNeeded)
{
    FONT_HELPER_REQUIRE_FONTS();
    const std::string program = FontHelperBytes(Tavro::Test::kLiberationSans);
    TextStore doc({
        {1, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FontDescriptor 2 0 R >>"},
        {2, "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontFile2 3 0 R >>"},
        {3, StreamText("", program)},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Verdana-Bold >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"},
    });
    const auto collector = Tavro::Test::LiberationUrwCollector();
    int asked = 0;
    FontCollectorSource source = [&]() -> std::shared_ptr<const Fonts::FontCollector> { return ++asked, collector; };
    FontMaps maps;
    const auto counter = std::make_shared<UseCounter>(0);
    const auto library = std::make_shared<FT::Library>();
    const FontPtr one = FontHelperFont(doc, 1), four = FontHelperFont(doc, 4);
    Corvane::Varn::ADP::Memory::AutoLockPtr pinOne(one), pinFour(four);

    FontTrueType embedded(maps, {}, counter, FontHelperFont(doc, 1), library, source);
    EXPECT_TRUE(embedded.FaceFromEmbeddedProgram());
    EXPECT_EQ(asked, 0);
    const FontMapping expected = collector->MapFont(*one);
    std::string name;
    std::wstring path;
    for (int i = 0; i < 2; ++i) {
        embedded.GetFontName(name, path);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(name, expected.name);
        EXPECT_EQ(path, expected.path);
        EXPECT_FALSE(path.empty());
    }

    FontType1 system(maps, {}, counter, FontHelperFont(doc, 4), library, source);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(system.GetFace());
    system.GetFontName(name, path);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(name, collector->MapFont(*four).name);

    // A standard font's design file is known: the list is not asked for,
    // and the mapping is the one the list would give.
    const FontPtr five = FontHelperFont(doc, 5);
    Corvane::Varn::ADP::Memory::AutoLockPtr pinFive(five);
    FontType1 standard(maps, {}, counter, five, library, source);
    EXPECT_TRUE(standard.GetFace());
    standard.GetFontName(name, path);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(name, collector->MapFont(*five).name);
    EXPECT_EQ(path, collector->MapFont(*five).path);
    EXPECT_EQ(asked, 2);

    // A collector that cannot be had leaves an embedded font its program and
    // no mapping; a font without a program has nothing to draw with.
    FontCollectorSource failing = []() -> std::shared_ptr<const Fonts::FontCollector> {
        CORVANE_THROW(Corvane::Varn::ERR_NOT_INITIALIZED, "test");
    };
    FontTrueType alone(maps, {}, counter, FontHelperFont(doc, 1), library, failing);
    EXPECT_TRUE(alone.GetFace());
    alone.GetFontName(name, path);
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(CodeOf([&] { FontType1(maps, {}, counter, FontHelperFont(doc, 4), library, failing); }),
              "Varn::ERR_MISSING_RESOURCE");
    // A standard font is drawn without it.
    FontType1 standardAlone(maps, {}, counter, five, library, failing);
    EXPECT_TRUE(standardAlone.GetFace());
    EXPECT_DOUBLE_EQ(standardAlone.GetWidth("A"), 0.722);
}

TEST(FontType3Helper, WidthsThroughFontMatrixAndProcedures)
{
    const std::string procs = "/CharProcs << /a 9 0 R /b 10 0 R >> /Encoding << /Differences [65 /a /b /c] >>";
    TextStore doc({
        {1, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/FirstChar 65 /LastChar 67 /Widths [600 -500 1e400] " + procs + " >>"},
        {2, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.01 0 0 0.01 0 0] "
            "/FirstChar 65 /LastChar 65 /Widths [60] " + procs + " >>"},
        {3, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0.0002 0.001 0 0] "
            "/FirstChar 65 /LastChar 65 /Widths [500] " + procs + " >>"},
        {4, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 2 3] "
            "/FirstChar 65 /LastChar 65 /Widths [500] " + procs + " >>"},
        {5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> >>"},
        {9, StreamText("", "600 0 0 0 600 700 d1 0 0 600 700 re f")},
        {10, StreamText("", "0 0 m ( <<")},
    });
    auto collector = Tavro::Test::LiberationUrwCollector();
    Fonts cache(collector ? collector : std::make_shared<Fonts::FontCollector>(FontConfigFile({}).Path()));
    const auto f = cache.CacheFont(FontHelperFont(doc, 1));
    EXPECT_DOUBLE_EQ(f->GetWidth("A"), 0.6);
    EXPECT_DOUBLE_EQ(f->GetWidth("B"), -0.5);  // negative widths stand
    EXPECT_EQ(f->GetWidth("C"), 0);            // not finite: 0
    EXPECT_EQ(FontHelperText(*f, "A"), u"a");
    EXPECT_FALSE(f->GetCharProc("A")->empty());
    EXPECT_EQ(CodeOf([&] { f->GetCharProc("C"); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(CodeOf([&] { f->GetGID("A"); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    FontBox box;
    EXPECT_FALSE(f->GetBoundingBox(box));
    EXPECT_DOUBLE_EQ(box.right, 1);
    EXPECT_DOUBLE_EQ(box.top, 1);

    const auto g = cache.CacheFont(FontHelperFont(doc, 2));
    EXPECT_NEAR(g->GetWidth("A"), 0.6, 1e-12);
    EXPECT_EQ(CodeOf([&] { g->GetBoundingBox(box); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_NEAR(cache.CacheFont(FontHelperFont(doc, 3))->GetWidth("A"), 0.5002, 1e-12);
    EXPECT_NEAR(cache.CacheFont(FontHelperFont(doc, 4))->GetWidth("A"), 0.5, 1e-12);  // malformed matrix
    EXPECT_EQ(CodeOf([&] { cache.CacheFont(FontHelperFont(doc, 5)); }), "Varn::ERR_PDF_RESOURCE_DAMAGED");
}

// A Type 3 font whose glyph procedures are large: the helper that text
// extraction and search make for its widths and text holds none of them
// parsed (a few fonts of such procedures, a small file when compressed, made
// one page take gigabytes), and a procedure is parsed when its code is drawn.
// Measured in a child, whose peak resident size starts from what it holds
// when forked.
TEST(FontType3Helper, ProceduresAreParsedWhenTheirCodeIsDrawn)
{
    std::string big;
    for (int i = 0; i < 250000; ++i) big += "0 0 m 1 1 l ";  // 3 MiB, 500,000 operators
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/CharProcs << /a 2 0 R /b 3 0 R /c 4 0 R /d 5 0 R >> "
                             "/Encoding << /Differences [65 /a /b /c /d /f] >> /FirstChar 65 /LastChar 69 "
                             "/Widths [500 500 500 500 500] >>";
    TextStore doc({{1, font},
                   {2, StreamText("", big)},
                   {3, StreamText("", big)},
                   {4, StreamText("", big)},
                   {5, StreamText("", big)}});
    FontConfigFile none({});
    auto collector = std::make_shared<Fonts::FontCollector>(none.Path());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        try {
            Fonts cache(collector);
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            const auto f = cache.CacheFont(FontHelperFont(doc, 1));
            for (int c = 0; c < 256; ++c) {
                const std::string code(1, char(c));
                f->GetWidth(code);
                FontHelperText(*f, code);
            }
            getrusage(RUSAGE_SELF, &after);
            if (after.ru_maxrss - before.ru_maxrss > 24 * 1024) status |= 1;  // KiB
            // Drawn, a code finds its procedure (parsed once); a name the
            // font has no procedure for finds none.
            const auto a = f->GetCharProc("A");
            if (!a || a->size() != 500000 || f->GetCharProc("A") != a) status |= 2;
            if (CodeOf([&] { f->GetCharProc("E"); }) != "Varn::ERR_OBJECT_NOT_FOUND") status |= 2;
        } catch (...) {
            status |= 4;
        }
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "more than 24 MiB taken before any glyph was drawn";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "procedures wrong";
    EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "an exception";
}

namespace {

// Maps of a test: a ToUnicode map with one entry.
class FontHelperMaps final : public FontMaps {
public:
    class OneEntry final : public FontUnicodeMap {
    public:
        std::size_t CharCode2Unicode(std::string_view code, std::u16string& text) const override
        {
            if (code.substr(0, 2) != std::string_view("\x00\x07", 2)) return 0;
            text = u"\U0001D400";  // a surrogate pair
            return 2;
        }
        std::size_t Unicode2CharCode(std::u16string_view, std::string&) const override { return 0; }
    };
    std::shared_ptr<const FontUnicodeMap> ToUnicodeOf(const FontPtr& font) override
    {
        return font->ToUnicode ? std::make_shared<OneEntry>() : nullptr;
    }
};

}  // namespace

TEST(FontType0Helper, CIDsGlyphsAndWidths)
{
    FONT_HELPER_REQUIRE_FONTS();
    const std::string program = FontHelperBytes(Tavro::Test::kLiberationSans);
    const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [3 0 R] >>";
    TextStore doc({
        {1, type0},
        {3, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
            "/Supplement 0 >> /FontDescriptor 4 0 R /W [1 [500 600]] /CIDToGIDMap 5 0 R >>"},
        {4, "<< /Type /FontDescriptor /FontName /F /Flags 4 /FontFile2 6 0 R >>"},
        {5, StreamText("", std::string("\x00\x00\x00\x05\x01\x80", 6))},
        {6, StreamText("", program)},
        {7, "<< /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V /DescendantFonts [8 0 R] /ToUnicode 10 0 R >>"},
        {8, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 9 0 R >>"},
        {9, "<< /Type /FontDescriptor /FontName /ArialMT /Flags 32 >>"},
        {10, StreamText("", "")},
    });
    Fonts cache(Tavro::Test::LiberationUrwCollector(), std::make_shared<FontHelperMaps>());
    const auto f = cache.CacheFont(FontHelperFont(doc, 1));
    EXPECT_STREQ(f->Kind(), "Type0");
    EXPECT_TRUE(f->IsHorizontal());
    EXPECT_EQ(f->GetGID(std::string("\x00\x01", 2)), 5u);
    EXPECT_EQ(f->GetGID(std::string("\x00\x02", 2)), 384u);  // unsigned bytes
    EXPECT_EQ(f->GetGID(std::string("\x00\x07", 2)), 7u);    // past the map: the CID
    EXPECT_DOUBLE_EQ(f->GetWidth(std::string("\x00\x02", 2)), 0.6);
    EXPECT_DOUBLE_EQ(f->GetWidth(std::string("\x00\x03", 2)), 1.0);  // DW
    std::u16string text;
    EXPECT_EQ(f->GetU16Code(std::string("\x4E\x00\x41", 3), text), 2u);
    EXPECT_EQ(text, u"\u4E00");  // no map: the CID
    EXPECT_EQ(f->GetCharCodeSize(std::string("\x4E\x00", 2)), 2u);
    std::string code;
    EXPECT_EQ(f->GetCharCode(u"\u4E00", code), 1u);
    EXPECT_EQ(code, std::string("\x4E\x00", 2));

    const auto v = cache.CacheFont(FontHelperFont(doc, 7));
    EXPECT_FALSE(v->IsHorizontal());
    EXPECT_DOUBLE_EQ(v->GetWidth(std::string("\x00\x07", 2)), -1.0);
    EXPECT_FALSE(v->FaceFromEmbeddedProgram());
    EXPECT_EQ(v->GetU16Code(std::string("\x00\x07", 2), text), 2u);
    EXPECT_EQ(text, u"\U0001D400");
    // The surrogate pair is one code point for the system face's Unicode charmap.
    const auto face = v->GetFace();
    ASSERT_TRUE(face);
    const unsigned expected = face->GetCharIndex(0x1D400);
    EXPECT_EQ(v->GetGID(std::string("\x00\x07", 2)), expected);
    EXPECT_EQ(v->GetGID(std::string("\x00\x08", 2)), 8u);  // unmapped: the CID (CIDFontType2)
}

TEST(FontType0Helper, ASubstituteFaceFindsGlyphsByTheCharactersAnIdentityToUnicodeNames)
{
    // A font not embedded is drawn by an installed face whose glyph numbers
    // are not the missing font's: where ToUnicode is the name Identity-H,
    // each code is its character and the face's glyph for it is drawn.
    // Without that name the CID stays the glyph number.
    FONT_HELPER_REQUIRE_FONTS();
    const char* descendant = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT /CIDSystemInfo << /Registry (Adobe) "
                             "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 4 0 R /CIDToGIDMap 5 0 R >>";
    TextStore doc({
        {1, "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding /Identity-H /DescendantFonts [3 0 R] "
            "/ToUnicode /Identity-H >>"},
        {2, "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding /Identity-H /DescendantFonts [6 0 R] >>"},
        {3, descendant},
        {4, "<< /Type /FontDescriptor /FontName /ArialMT /Flags 32 >>"},
        {5, StreamText("", std::string(0x100, '\x01'))},
        {6, descendant},
    });
    Fonts cache(Tavro::Test::LiberationUrwCollector(), std::make_shared<FontHelperMaps>());
    const auto named = cache.CacheFont(FontHelperFont(doc, 1));
    const auto plain = cache.CacheFont(FontHelperFont(doc, 2));
    ASSERT_FALSE(named->FaceFromEmbeddedProgram());
    const auto face = named->GetFace();
    ASSERT_TRUE(face);
    for (const char16_t ch : {u'A', u'r', u'\u00E9', u'\u20AC'}) {
        const std::string code{char(ch >> 8), char(ch & 0xFF)};
        const unsigned glyph = face->GetCharIndex(ch);
        ASSERT_NE(glyph, 0u) << int(ch);
        EXPECT_EQ(named->GetGID(code), glyph) << int(ch);
        EXPECT_EQ(plain->GetGID(code), unsigned(ch)) << int(ch);
        EXPECT_EQ(FontHelperText(*named, code), std::u16string(1, ch));
    }
}

TEST(FontCache, SameHelperEvictionAndRememberedFailure)
{
    FontConfigFile none({});
    auto empty = std::make_shared<Fonts::FontCollector>(none.Path());
    std::map<std::uint64_t, std::string> objects;
    for (std::uint64_t n = 1; n <= 12; ++n)
        objects[n] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                     "/CharProcs << /a 20 0 R >> /Encoding << /Differences [65 /a] >> >>";
    objects[13] = "<< /Type /Font /Subtype /Type1 /BaseFont /Verdana >>";  // a standard name finds its URW file
    objects[20] = StreamText("", "0 0 m");
    TextStore doc(objects);
    Fonts cache(empty);
    const auto first = cache.CacheFont(FontHelperFont(doc, 1));
    EXPECT_EQ(cache.CacheFont(FontHelperFont(doc, 1)), first);
    std::vector<std::shared_ptr<BasicFont>> held;
    for (std::uint64_t n = 2; n <= 10; ++n) cache.CacheFont(FontHelperFont(doc, n))->GetWidth("A");
    ASSERT_EQ(cache.Cached().size(), 10u);
    // The eleventh evicts the one used longest ago that nobody else holds (font 2).
    first->GetWidth("A");
    const auto* third = cache.Cached()[2].get();
    cache.CacheFont(FontHelperFont(doc, 11));
    ASSERT_EQ(cache.Cached().size(), 10u);
    EXPECT_EQ(cache.Cached()[0], first);
    EXPECT_EQ(cache.Cached()[1].get(), third);
    // All held elsewhere: nothing is evicted.
    for (const auto& h : cache.Cached()) held.push_back(h);
    cache.CacheFont(FontHelperFont(doc, 12));
    EXPECT_EQ(cache.Cached().size(), 11u);

    // Without any system font a non-embedded font fails on its own, and is remembered.
    Corvane::Bast::Errors raised;
    EXPECT_EQ(CodeOf([&] { cache.CacheFont(FontHelperFont(doc, 13)); }, &raised), "Varn::ERR_MISSING_RESOURCE");
    EXPECT_EQ(cache.FailedCount(), 1u);
    Corvane::Bast::Errors again;
    EXPECT_EQ(CodeOf([&] { cache.CacheFont(FontHelperFont(doc, 13)); }, &again), "Varn::ERR_MISSING_RESOURCE");
    EXPECT_EQ(again.size(), raised.size());
    EXPECT_EQ(cache.FailedCount(), 1u);

    // A failure for want of memory, or a cancelled load, is tried again.
    using Corvane::Bast::Errors;
    using Corvane::Bast::ToErrorInfo;
    const struct {
        Errors errors;
        bool kept;
    } failures[] = {
        {raised, true},
        {Errors(ToErrorInfo(Corvane::Varn::ERR_NOT_ENOUGH_MEMORY), "f", 1), false},
        {Errors(ToErrorInfo(Corvane::Bast::notEnoughMemory), "f", 1), false},
        {Errors(ToErrorInfo(Corvane::Bast::aborted), "f", 1), false},
        {Errors(ToErrorInfo(Corvane::Varn::ERR_PDF_SYNTAX), "f", 1), true},
    };
    for (const auto& f : failures) EXPECT_EQ(Fonts::KeepsFailure(f.errors), f.kept) << f.errors.LastCode();
}

TEST(FreeTypeFace, OwnsItsBytesAndRefusesBadInput)
{
    const std::string program = FontHelperBytes(Tavro::Test::kLiberationSans);
    if (program.empty()) GTEST_SKIP() << "Liberation Sans missing";
    auto lib = std::make_shared<FT::Library>();
    Tavro::Test::TempDir dir;
    Tavro::Test::WriteFile(dir / "f.ttf", program);
    std::shared_ptr<FT::Face> face = std::make_shared<FT::Face>(lib, dir.WPath("f.ttf"));
    std::filesystem::remove(dir / "f.ttf");
    lib.reset();  // the face keeps its library
    EXPECT_GT(face->NumCharmaps(), 0);
    EXPECT_TRUE(face->SetCharmapNo(-1));
    EXPECT_EQ(face->GetCharmapNo(), -1);
    EXPECT_FALSE(face->CharmapEncodingIs(FT::charmapAny));
    EXPECT_EQ(CodeOf([&] { face->CharmapEncodingIs(7); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { face->SetCharmapNo(face->NumCharmaps()); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(face->GetGlyphHorAdvance(0xFFFFFF), 0);  // no such glyph: 0, no throw
    ASSERT_TRUE(face->SetCharmapKind(FT::charmapUnicode));
    EXPECT_NEAR(face->GetGlyphHorAdvance(face->GetCharIndex('A')), 1366.0 / 2048, 1e-9);
    auto lib2 = std::make_shared<FT::Library>();
    EXPECT_EQ(CodeOf([&] { FT::Face(std::make_shared<const std::string>(), lib2); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { FT::Face(std::make_shared<const std::string>("junk"), lib2); }), "Varn::ERR_UNKNOWN");
    EXPECT_EQ(CodeOf([&] { FT::Face(lib2, L"/no/such/font.ttf"); }), "Varn::ERR_WRONG_PARAM");
}

// The face's box in ems; a box with crossed sides (a head table whose
// xMin lies right of its xMax) counts as empty, like one of no size.
TEST(FreeTypeFace, BoundingBoxWithCrossedSidesIsRefused)
{
    const std::string program = FontHelperBytes(Tavro::Test::kLiberationSans);
    if (program.size() < 12) GTEST_SKIP() << "Liberation Sans missing";
    auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(program[at])) << 8 | std::uint8_t(program[at + 1]); };
    std::size_t head = 0;
    for (unsigned i = 0, n = u16(4); i < n; ++i) {
        const std::size_t rec = 12 + 16 * std::size_t(i);
        if (program.compare(rec, 4, "head") == 0)
            head = std::size_t(u16(rec + 8)) << 16 | u16(rec + 10);
    }
    ASSERT_NE(head, 0u);
    auto lib = std::make_shared<FT::Library>();
    double l = 0, b = 0, r = 0, t = 0;
    FT::Face sound(std::make_shared<const std::string>(program), lib);
    sound.GetBoundingBox(l, b, r, t);
    EXPECT_LT(l, r);
    EXPECT_LT(b, t);
    // xMin (offset 36) and xMax (offset 40) change places.
    std::string crossed = program;
    for (int k = 0; k < 2; ++k) std::swap(crossed[head + 36 + k], crossed[head + 40 + k]);
    FT::Face face(std::make_shared<const std::string>(crossed), lib);
    EXPECT_EQ(CodeOf([&] { face.GetBoundingBox(l, b, r, t); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
}

// A font's box from its program has its sides put in order, so a program
// whose head table gives xMin right of xMax still answers with its own box;
// a program box of no width leaves the descriptor's FontBBox to answer.
TEST(FontHelperBase, ProgramBoxSidesPutInOrderOrLeftToTheDescriptor)
{
    FONT_HELPER_REQUIRE_FONTS();
    const std::string program = FontHelperBytes(Tavro::Test::kLiberationSans);
    auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(program[at])) << 8 | std::uint8_t(program[at + 1]); };
    std::size_t head = 0;
    for (unsigned i = 0, n = u16(4); i < n; ++i) {
        const std::size_t rec = 12 + 16 * std::size_t(i);
        if (program.compare(rec, 4, "head") == 0) head = std::size_t(u16(rec + 8)) << 16 | u16(rec + 10);
    }
    ASSERT_NE(head, 0u);
    double l = 0, b = 0, r = 0, t = 0;
    FT::Face(std::make_shared<const std::string>(program), std::make_shared<FT::Library>()).GetBoundingBox(l, b, r, t);
    std::string crossed = program, flat = program;  // xMin (offset 36) and xMax (offset 40)
    for (int k = 0; k < 2; ++k) {
        std::swap(crossed[head + 36 + k], crossed[head + 40 + k]);
        flat[head + 40 + k] = flat[head + 36 + k];
    }
    const struct {
        const char* what;
        const std::string* bytes;
        bool fromProgram;
        FontBox box;
    } cases[] = {
        {"sound", &program, true, {l, b, r, t}},
        {"crossed", &crossed, true, {l, b, r, t}},
        {"no width", &flat, false, {0, -0.2, 1, 0.8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextStore doc({
            {1, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FontDescriptor 2 0 R >>"},
            {2, "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 "
                "/FontBBox [1000 800 0 -200] /FontFile2 3 0 R >>"},
            {3, StreamText("", *c.bytes)},
        });
        Fonts cache(Tavro::Test::LiberationUrwCollector());
        const auto f = cache.CacheFont(FontHelperFont(doc, 1));
        ASSERT_TRUE(f->FaceFromEmbeddedProgram());
        FontBox box;
        EXPECT_EQ(f->GetBoundingBox(box), c.fromProgram);
        EXPECT_DOUBLE_EQ(box.left, c.box.left);
        EXPECT_DOUBLE_EQ(box.bottom, c.box.bottom);
        EXPECT_DOUBLE_EQ(box.right, c.box.right);
        EXPECT_DOUBLE_EQ(box.top, c.box.top);
    }
}

// Faces of one file open at once share its bytes; a file of another size
// at that path (rewritten since) is read again, and a face whose bytes were
// shared still works once the first face is gone.
TEST(FreeTypeFace, OpenFacesOfOneFileShareItsBytes)
{
    const std::string sans = FontHelperBytes(Tavro::Test::kLiberationSans);
    const std::string serif = FontHelperBytes(Tavro::Test::kLiberationDir + "/LiberationSerif-Regular.ttf");
    if (sans.empty() || serif.empty() || sans.size() == serif.size()) GTEST_SKIP() << "Liberation fonts missing";
    auto lib = std::make_shared<FT::Library>();
    Tavro::Test::TempDir dir;
    Tavro::Test::WriteFile(dir / "f.ttf", sans);
    auto first = std::make_shared<FT::Face>(lib, dir.WPath("f.ttf"));
    const FT::Face second(lib, dir.WPath("f.ttf"));
    EXPECT_EQ(first->Bytes().get(), second.Bytes().get());
    Tavro::Test::WriteFile(dir / "f.ttf", serif);
    const FT::Face third(lib, dir.WPath("f.ttf"));
    EXPECT_EQ(*third.Bytes(), serif);
    EXPECT_EQ(*second.Bytes(), sans);
    first.reset();
    EXPECT_EQ(second.GetPostscriptName(), "LiberationSans");
    EXPECT_EQ(third.GetPostscriptName(), "LiberationSerif");
}

// A glyph found by name is the one FreeType's own look-up finds (the first
// glyph of that name), for every name a face has and for names it lacks,
// in TrueType faces (answered from the face's table of names) and in a
// face of another format (asked of FreeType).
TEST(FreeTypeFace, GlyphByNameAgreesWithFreeType)
{
    auto lib = std::make_shared<FT::Library>();
    int faces = 0;
    for (const std::string& path :
         {Tavro::Test::kLiberationSans, Tavro::Test::kDejaVuDir + "/DejaVuSans.ttf",
          Tavro::Test::kUrwDir + "/NimbusSans-Regular.otf"}) {
        const std::string program = FontHelperBytes(path);
        if (program.empty()) continue;
        ++faces;
        const FT::Face face(std::make_shared<const std::string>(program), lib);
        FT_Face handle = face.Handle();
        std::vector<std::string> names = {"", "no-such-glyph", ".notdef", std::string("A\0B", 3), std::string(300, 'x')};
        for (FT_Long g = 0; g < handle->num_glyphs; ++g) {
            char buffer[256] = {};
            if (FT_Get_Glyph_Name(handle, FT_UInt(g), buffer, sizeof buffer) == 0 && buffer[0] != 0)
                names.emplace_back(buffer);
        }
        ASSERT_GT(names.size(), 100u) << path;
        for (const std::string& name : names) {
            const unsigned expected = name.empty() ? 0 : FT_Get_Name_Index(handle, name.c_str());
            ASSERT_EQ(face.GetNameIndex(name), expected) << path << ": " << name;
        }
        EXPECT_NE(face.GetNameIndex("A"), 0u) << path;
    }
    if (faces == 0) GTEST_SKIP() << "no Liberation, DejaVu or URW fonts installed";
}

namespace {

void PutU16(std::string& out, unsigned v)
{
    out.push_back(char((v >> 8) & 0xFF));
    out.push_back(char(v & 0xFF));
}

void PutU32(std::string& out, std::uint32_t v)
{
    PutU16(out, v >> 16);
    PutU16(out, v & 0xFFFF);
}

struct CmapSegment {
    unsigned start, end, delta;
    std::vector<unsigned> glyphs;  // the glyph array of the segment; empty: by delta alone
};

// A TrueType program of three one-contour glyphs whose only cmap is a
// format 4 table of the segments (the 0xFFFF terminator added), by default
// under the identifiers (3,0); segCountX2 and the table length as given
// when not 0 (to damage them).
std::string GlyphZeroProgram(std::vector<CmapSegment> segments, unsigned segCountX2 = 0, unsigned platform = 3,
                             unsigned encoding = 0)
{
    segments.push_back({0xFFFF, 0xFFFF, 1, {}});
    const std::size_t n = segments.size();
    std::string ends, starts, deltas, offsets, arrays;
    for (std::size_t i = 0; i < n; ++i) {
        PutU16(ends, segments[i].end);
        PutU16(starts, segments[i].start);
        PutU16(deltas, segments[i].delta);
        if (segments[i].glyphs.empty()) {
            PutU16(offsets, 0);
        } else {
            // From this offset entry to its glyphs after the offsets.
            PutU16(offsets, unsigned(2 * (n - i) + arrays.size()));
            for (unsigned g : segments[i].glyphs) PutU16(arrays, g);
        }
    }
    std::string sub;
    PutU16(sub, 4);
    PutU16(sub, unsigned(16 + 8 * n + arrays.size()));
    PutU16(sub, 0);
    PutU16(sub, segCountX2 != 0 ? segCountX2 : unsigned(2 * n));
    PutU16(sub, 0), PutU16(sub, 0), PutU16(sub, 0);
    sub += ends + std::string(2, '\0') + starts + deltas + offsets + arrays;
    std::string cmap;
    PutU16(cmap, 0), PutU16(cmap, 1), PutU16(cmap, platform), PutU16(cmap, encoding), PutU32(cmap, 12);
    cmap += sub;

    std::string glyf, loca;
    PutU32(loca, 0);
    for (int g = 0; g < 3; ++g) {
        const int pts[3][2] = {{50, 0}, {300, 600 - 100 * g}, {550, 0}};
        PutU16(glyf, 1);
        PutU16(glyf, 50), PutU16(glyf, 0), PutU16(glyf, 550), PutU16(glyf, unsigned(600 - 100 * g));
        PutU16(glyf, 2), PutU16(glyf, 0);
        glyf += std::string(3, '\x01');
        int px = 0, py = 0;
        for (const auto& p : pts) PutU16(glyf, unsigned(p[0] - px) & 0xFFFF), px = p[0];
        for (const auto& p : pts) PutU16(glyf, unsigned(p[1] - py) & 0xFFFF), py = p[1];
        glyf.append((4 - glyf.size() % 4) % 4, '\0');
        PutU32(loca, std::uint32_t(glyf.size()));
    }
    std::string head, hhea, maxp, hmtx, post;
    PutU32(head, 0x10000), PutU32(head, 0x10000), PutU32(head, 0), PutU32(head, 0x5F0F3CF5);
    PutU16(head, 3), PutU16(head, 1000);
    head += std::string(16, '\0');
    PutU16(head, 0), PutU16(head, 0), PutU16(head, 600), PutU16(head, 700);
    PutU16(head, 0), PutU16(head, 8), PutU16(head, 2), PutU16(head, 1), PutU16(head, 0);
    PutU32(hhea, 0x10000), PutU16(hhea, 800), PutU16(hhea, unsigned(-200) & 0xFFFF), PutU16(hhea, 0);
    PutU16(hhea, 600);
    for (int i = 0; i < 11; ++i) PutU16(hhea, i == 3 ? 1 : 0);
    PutU16(hhea, 3);
    PutU32(maxp, 0x10000), PutU16(maxp, 3), PutU16(maxp, 3), PutU16(maxp, 1);
    for (int i = 0; i < 11; ++i) PutU16(maxp, i == 2 ? 1 : 0);
    for (int g = 0; g < 3; ++g) PutU16(hmtx, 600), PutU16(hmtx, 0);
    PutU32(post, 0x30000);
    post += std::string(28, '\0');

    const std::vector<std::pair<std::string, std::string>> tables = {
        {"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
        {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}, {"post", post}};
    std::string out;
    PutU32(out, 0x10000), PutU16(out, unsigned(tables.size())), PutU16(out, 0), PutU16(out, 0), PutU16(out, 0);
    std::size_t offset = 12 + 16 * tables.size();
    std::string body;
    for (const auto& [tag, data] : tables) {
        out += tag;
        PutU32(out, 0), PutU32(out, std::uint32_t(offset + body.size())), PutU32(out, std::uint32_t(data.size()));
        body += data;
        body.append((4 - body.size() % 4) % 4, '\0');
    }
    return out + body;
}

}  // namespace

// The codes a (3,0) table maps to glyph 0 by its own arithmetic, which
// FT_Get_Char_Index cannot tell from codes without glyph; damaged tables
// give none.
TEST(FreeTypeFace, CodesMappedToGlyphZeroBySegmentArithmetic)
{
    auto lib = std::make_shared<FT::Library>();
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::uint32_t> codes;
        bool kept = true;  // FreeType keeps the table (it drops one it finds damaged)
    };
    const Case cases[] = {
        {"a delta wrapping the first code to 0", GlyphZeroProgram({{0xF041, 0xF043, 0x10000 - 0xF041, {}}}),
         {0xF041}},
        {"a delta mapping every code past 0", GlyphZeroProgram({{0xF041, 0xF043, 1, {}}}), {}},
        {"a glyph array entry plus delta wrapping to 0",
         GlyphZeroProgram({{0x20, 0x23, 0xFFFE, {0, 2, 3, 4}}}), {0x21}},
        {"a segment count past the table", GlyphZeroProgram({{0xF041, 0xF043, 0x10000 - 0xF041, {}}}, 0xFFFE), {},
         false},
    };
    for (const Case& c : cases) {
        FT::Face face(std::make_shared<const std::string>(c.program), lib);
        EXPECT_EQ(face.SetCharmapIds(3, 0), c.kept) << c.what;
        EXPECT_EQ(face.CodesMappedToGlyphZero(), c.codes) << c.what;
    }
    // The same program's glyphs by delta: 0xF042 is glyph 1, 0xF041 reads 0.
    FT::Face face(std::make_shared<const std::string>(cases[0].program), lib);
    ASSERT_TRUE(face.SetCharmapIds(3, 0));
    EXPECT_EQ(face.GetCharIndex(0xF042), 1u);
    EXPECT_EQ(face.GetCharIndex(0xF041), 0u);
    // Any other selected charmap: none.
    EXPECT_TRUE(face.SetCharmapNo(-1));
    EXPECT_TRUE(face.CodesMappedToGlyphZero().empty());
}

// Without a collector of its own, a font cache draws the standard names
// and the names the distribution's fonts decide without the list of
// installed fonts, from the files the list would choose; another name asks
// for the list.
TEST(FontCache, KnownNamesDrawWithoutTheInstalledList)
{
    FONT_HELPER_REQUIRE_FONTS();
    FontRequest probe;
    probe.baseFont = "Arial";
    if (!Fonts::FontCollector::KnownMapping(probe)) GTEST_SKIP() << "fonts beside the distribution's may be installed";
    TextStore doc({
        {1, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold >>"},
        {2, "<< /Type /Font /Subtype /TrueType /BaseFont /TimesNewRomanPSMT /FontDescriptor 3 0 R >>"},
        {3, "<< /Type /FontDescriptor /FontName /TimesNewRomanPSMT /Flags 98 >>"},  // italic by its flags
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /CourierNewPSMT >>"},
        {6, "<< /Type /Font /Subtype /TrueType /BaseFont /Verdana >>"},
    });
    const std::uint64_t asked = Fonts::FontCollector::InstalledListRequests();
    Fonts cache;
    std::vector<std::pair<std::string, std::wstring>> drawn;
    for (std::uint64_t n : {1, 2, 4, 5}) {
        const auto f = cache.CacheFont(FontHelperFont(doc, n));
        ASSERT_TRUE(f->GetFace()) << n;
        EXPECT_NE(f->GetGID("A"), 0u) << n;
        std::string name;
        std::wstring path;
        f->GetFontName(name, path);
        drawn.emplace_back(name, path);
    }
    EXPECT_EQ(Fonts::FontCollector::InstalledListRequests(), asked);
    EXPECT_EQ(drawn[1].first, "Times New Roman Italic");
    const auto f = cache.CacheFont(FontHelperFont(doc, 6));
    EXPECT_TRUE(f->GetFace());
    EXPECT_GT(Fonts::FontCollector::InstalledListRequests(), asked);
    // The files are the list's own choices.
    const auto list = Fonts::FontCollector::GetInstance();
    std::size_t i = 0;
    for (std::uint64_t n : {1, 2, 4, 5}) {
        const FontPtr font = FontHelperFont(doc, n);
        Corvane::Varn::ADP::Memory::AutoLockPtr pin(font);
        const FontMapping m = list->MapFont(*font);
        EXPECT_EQ(drawn[i].first, m.name) << n;
        EXPECT_EQ(Corvane::Bast::U16ToU8Sys(drawn[i].second), Corvane::Bast::U16ToU8Sys(m.path)) << n;
        ++i;
    }
}

// An embedded CID-keyed program draws without its collection's text map;
// the map's file is read when text is first asked for.
TEST(FontType0Helper, CollectionTextMapReadAtItsFirstUse)
{
    FONT_HELPER_REQUIRE_FONTS();
    const std::string program = FontHelperBytes(Tavro::Test::kLiberationSans);
    TextStore doc({
        {1, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [2 0 R] >>"},
        {2, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
            "/Supplement 6 >> /FontDescriptor 3 0 R /DW 500 >>"},
        {3, "<< /Type /FontDescriptor /FontName /F /Flags 4 /FontFile2 4 0 R >>"},
        {4, StreamText("", program)},
        {5, "<< /Type /Font /Subtype /Type0 /BaseFont /G /Encoding /Identity-H /DescendantFonts [6 0 R] >>"},
        {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /G /CIDSystemInfo << /Registry (Adobe) /Ordering (Qwxyz9) "
            "/Supplement 0 >> /FontDescriptor 7 0 R >>"},
        {7, "<< /Type /FontDescriptor /FontName /G /Flags 4 /FontFile2 4 0 R >>"},
    });
    Fonts cache(Tavro::Test::LiberationUrwCollector());
    const std::uint64_t asked = CMaps::SharedCIDToUnicodeRequests();
    const auto f = cache.CacheFont(FontHelperFont(doc, 1));
    const std::string code("\x00\x22", 2);  // CID 34, "A" in Japan1
    EXPECT_EQ(f->GetGID(code), 34u);
    EXPECT_DOUBLE_EQ(f->GetWidth(code), 0.5);
    EXPECT_EQ(CMaps::SharedCIDToUnicodeRequests(), asked);
    std::u16string text;
    EXPECT_EQ(f->GetU16Code(code, text), 2u);
    const std::uint64_t read = CMaps::SharedCIDToUnicodeRequests();
    EXPECT_GT(read, asked);
    // Japan1's text where its file is in the data folders, else that of the
    // encoding's collection (Identity: the CID's own character).
    EXPECT_TRUE(text == u"A" || text == u"\"") << CMapTextToUtf8(text);
    std::string back;
    EXPECT_EQ(f->GetCharCode(text, back), 1u);
    EXPECT_EQ(back, code);
    EXPECT_EQ(f->GetU16Code(code, text), 2u);
    EXPECT_EQ(CMaps::SharedCIDToUnicodeRequests(), read);  // chosen and read once
    // A collection without a map: the text is the CID's own character.
    const auto g = cache.CacheFont(FontHelperFont(doc, 5));
    EXPECT_EQ(g->GetU16Code(code, text), 2u);
    EXPECT_EQ(text, u"\"");
}

// A sequence of letters whose whole text is one of the Latin ligatures
// gives that ligature; anything else, a longer text starting with one
// included, gives none and 0; empty text is refused.
TEST(FontHelperBase, LigaturesOfWholeSequencesOnly)
{
    const struct {
        std::u16string text;
        bool found;
        char16_t single;
    } cases[] = {
        {u"ff", true, 0xFB00},  {u"fi", true, 0xFB01},  {u"fl", true, 0xFB02},  {u"ffi", true, 0xFB03},
        {u"ffl", true, 0xFB04}, {u"st", true, 0xFB06},  {u"ffix", false, 0},    {u"f", false, 0},
        {u"FI", false, 0},      {u"ft", false, 0},      {u"\uFB01", false, 0},  {u"sti", false, 0},
    };
    for (const auto& c : cases) {
        char16_t single = u'?';
        EXPECT_EQ(BasicFont::UnicodeMultipleToSingle(c.text, single), c.found) << "case " << (&c - cases);
        EXPECT_EQ(single, c.single) << "case " << (&c - cases);
    }
    char16_t single = 0;
    EXPECT_EQ(CodeOf([&] { BasicFont::UnicodeMultipleToSingle(u"", single); }), "Varn::ERR_WRONG_PARAM");
}

// An embedded TrueType program whose only cmap is (3,0) with its glyphs in
// the private-use area: glyph 1 at U+F041, glyph 2 (the bullet) at U+F0B7.
// A symbolic font finds code 0x41 at U+F041 and draws a code it lacks with
// the bullet, with or without an Encoding; a nonsymbolic one without an
// Encoding takes the code as it is, with no bullet.
TEST(FontSimpleHelper, SymbolicTrueTypeInThePrivateUseArea)
{
    const std::string program = GlyphZeroProgram(
        {{0xF041, 0xF041, (1 + 0x10000 - 0xF041) & 0xFFFF, {}}, {0xF0B7, 0xF0B7, (2 + 0x10000 - 0xF0B7) & 0xFFFF, {}}});
    const struct {
        const char* encoding;
        int flags;
        unsigned glyphA, glyph99;
    } cases[] = {
        {"", 4, 1, 2},
        {"/Encoding /WinAnsiEncoding", 4, 1, 2},
        {"", 32, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoding << " flags " << c.flags);
        TextStore doc({
            {1, std::string("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sym ") + c.encoding +
                    " /FontDescriptor 2 0 R >>"},
            {2, "<< /Type /FontDescriptor /FontName /ABCDEF+Sym /Flags " + std::to_string(c.flags) +
                    " /FontFile2 3 0 R >>"},
            {3, StreamText("", program)},
        });
        Fonts cache;
        const auto f = cache.CacheFont(FontHelperFont(doc, 1));
        ASSERT_TRUE(f->FaceFromEmbeddedProgram());
        EXPECT_EQ(f->GetGID("A"), c.glyphA);
        EXPECT_EQ(f->GetGID("\x99"), c.glyph99);
    }
}

// Without a Windows charmap a nonsymbolic font finds its glyphs by name
// through the Mac OS Roman character set (eacute is its code 142), and a
// symbolic font without Encoding names its codes after the Mac Roman
// encoding, except a Wingdings font, whose codes are their own text.
TEST(FontSimpleHelper, MacRomanCharmapAndSymbolicNameCompletion)
{
    const std::string macOnly = GlyphZeroProgram({{142, 142, (1 + 0x10000 - 142) & 0xFFFF, {}}}, 0, 1, 0);
    const std::string symbol = GlyphZeroProgram({{0xF0E9, 0xF0E9, (1 + 0x10000 - 0xF0E9) & 0xFFFF, {}}});
    const struct {
        const char* baseFont;
        const char* encoding;
        int flags;
        const std::string* program;
        unsigned glyph;
        std::u16string text;
    } cases[] = {
        {"ABCDEF+Mac", "/Encoding /WinAnsiEncoding", 32, &macOnly, 1, u"\u00E9"},
        {"ABCDEF+Sym", "", 4, &symbol, 1, u"\u00C8"},  // Mac Roman 0xE9 is Egrave
        {"ABCDEF+Wingdings", "", 4, &symbol, 1, u"\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baseFont);
        TextStore doc({
            {1, std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + c.baseFont + " " + c.encoding +
                    " /FontDescriptor 2 0 R >>"},
            {2, std::string("<< /Type /FontDescriptor /FontName /") + c.baseFont +
                    " /Flags " + std::to_string(c.flags) + " /FontFile2 3 0 R >>"},
            {3, StreamText("", *c.program)},
        });
        Fonts cache;
        const auto f = cache.CacheFont(FontHelperFont(doc, 1));
        ASSERT_TRUE(f->FaceFromEmbeddedProgram());
        EXPECT_EQ(f->GetGID("\xE9"), c.glyph);
        EXPECT_EQ(FontHelperText(*f, "\xE9"), c.text);
    }
}
