// The PDF content interpreter over pages built in memory: what reaches the
// text collector (text, boxes, directions) for the text state, ActualText,
// rotated pages, vertical writing, automatic rotation and damaged content.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MorxStarted.h"
#include "TestUtil.h"
#include "bast/Strings.h"
#include "tests/TestCommand.h"
#include "morx/layout/TextCollector.h"
#include "morx/layout/UnicodeText.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Draw.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Page.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane;
using Tavro::Test::StreamObject;

struct Glyph {
    wchar_t c;
    double x, y, width, height;
    int rotation;
    float stretch;
};

struct Drawn {
    std::vector<Glyph> glyphs;
    std::vector<std::string> warnings;
    int rotations = 0;
    int pageRotation = 0;
    std::wstring Text() const
    {
        std::wstring t;
        for (const Glyph& g : glyphs) t += g.c;
        return t;
    }
    bool Warned(const std::string& what) const
    {
        for (const std::string& w : warnings)
            if (w.find(what) != std::string::npos) return true;
        return false;
    }
};

// A one-page document: F1 a simple font whose A, B and C are 600, 700 and
// 800 units wide, F2 a vertical composite font (codes 1 and 2 show A and
// B); resources and further objects as given.
std::string OnePage(const std::string& content, const std::string& pageExtra = "",
                    const std::string& resourcesExtra = "", const std::map<int, std::string>& objects = {})
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
               "/F2 6 0 R >> " +
                   resourcesExtra + " >> " + pageExtra + " >>");
    pdf.Add(4, StreamObject("", content));
    pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 67 /Widths [600 700 800] "
               ">>");
    pdf.Add(6, "<< /Type /Font /Subtype /Type0 /BaseFont /Vert /Encoding /Identity-V /DescendantFonts [7 0 R] "
               "/ToUnicode 8 0 R >>");
    pdf.Add(7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Vert /CIDSystemInfo << /Registry (Adobe) /Ordering "
               "(Identity) /Supplement 0 >> /DW 1000 /FontDescriptor 9 0 R >>");
    pdf.Add(8, StreamObject("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                                "/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar "
                                "<0001> <0041> <0002> <0042> endbfchar endcmap CMapName currentdict /CMap "
                                "defineresource pop end end"));
    pdf.Add(9, "<< /Type /FontDescriptor /FontName /Vert /Flags 4 /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent "
               "800 /Descent -200 /CapHeight 700 /StemV 80 >>");
    for (const auto& [n, body] : objects) pdf.Add(n, body);
    return pdf.Build();
}

class MorxPdfDraw : public Tavro::Test::MorxStarted {
protected:
    static Drawn Draw(const std::string& bytes, Morx::Options options = NoRotation(), int passes = 1)
    {
        return DrawWithFormFields(bytes, options, 2, passes);
    }
    static Drawn DrawWithFormFields(const std::string& bytes, Morx::Options options, int formFieldMode,
                                    int passes = 1)
    {
        Drawn out;
        std::string data = bytes;  // the buffer reads it in place
        auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                         nullptr, nullptr);
        {
            auto lock = pdf->Lock();
            Morx::PDF::Document doc(options, pdf, nullptr);
            for (int pass = 0; pass < passes; ++pass) {
                auto drawer = std::dynamic_pointer_cast<Morx::PDF::Draw>(doc.GetPDFPage(1)->CreateDrawer());
                EXPECT_TRUE(drawer);
                if (!drawer) return out;
                out.glyphs.clear();
                drawer->SetCollectedGlyphsSink([&](const Morx::TextCollector& c) {
                    for (const Morx::CollectedGlyph& g : c.Glyphs())
                        out.glyphs.push_back(
                            {g.character, g.box.x, g.box.y, g.box.width, g.box.height, g.rotation, g.stretch});
                });
                Morx::DrawSettings settings(options);
                settings.formFieldMode = formFieldMode;
                drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
                out.rotations = drawer->RotationsDone();
                out.warnings.clear();
                for (const auto& w : drawer->Warnings()) out.warnings.push_back(Corvane::Bast::U16ToU8(w.ToString(true)));
            }
            out.pageRotation = doc.GetPDFPage(1)->GetRotation().Get();
        }
        return out;
    }
    static Morx::Options NoRotation()
    {
        Morx::Options o;
        o.AutoRotationPercent = 0;
        return o;
    }
};

constexpr double kTol = 1e-3;

TEST_F(MorxPdfDraw, HorizontalScalingWidensCharactersOnceAndLeavesTheirHeight)
{
    struct Case {
        int tz;
        double widthA, xB;
    };
    // A is 600 units at size 10: 6 points at 100 %; B starts after A's advance.
    for (const Case& c : {Case{100, 6.0, 78.0}, Case{50, 3.0, 75.0}, Case{200, 12.0, 84.0}}) {
        SCOPED_TRACE(c.tz);
        const Drawn d = Draw(OnePage("BT /F1 10 Tf " + std::to_string(c.tz) + " Tz 72 700 Td (AB) Tj ET"));
        ASSERT_EQ(d.Text(), L"AB");
        // The run builder judges widths against the em stretched so.
        EXPECT_NEAR(d.glyphs[0].stretch, c.tz / 100.0, kTol);
        EXPECT_NEAR(d.glyphs[1].stretch, c.tz / 100.0, kTol);
        EXPECT_NEAR(d.glyphs[0].width, c.widthA, kTol);
        EXPECT_NEAR(d.glyphs[0].height, 10.0, kTol);
        EXPECT_NEAR(d.glyphs[0].x, 72.0, kTol);
        EXPECT_NEAR(d.glyphs[0].y, 92.0, kTol);
        EXPECT_NEAR(d.glyphs[1].x, c.xB, kTol);
        EXPECT_NEAR(d.glyphs[1].height, 10.0, kTol);
    }
    // A matrix that stretches the text stretches its em the same way; a
    // turned run keeps it; vertical writing has none.
    struct Stretch {
        const char* content;
        double stretch;
    };
    for (const Stretch& c : {Stretch{"q 3 0 0 1.5 0 0 cm BT /F1 10 Tf 150 Tz 10 400 Td (A) Tj ET Q", 3.0},
                             Stretch{"BT /F1 10 Tf 200 Tz 0 1 -1 0 300 300 Tm (A) Tj ET", 2.0},
                             Stretch{"BT /F2 10 Tf 200 Tz 300 300 Td <0001> Tj ET", 1.0}}) {
        SCOPED_TRACE(c.content);
        const Drawn d = Draw(OnePage(c.content));
        ASSERT_EQ(d.glyphs.size(), 1u);
        EXPECT_NEAR(d.glyphs[0].stretch, c.stretch, kTol);
    }
}

TEST_F(MorxPdfDraw, ArrayAdjustmentsMoveByTheNumberAloneAndCodesByTheirSpacing)
{
    struct Case {
        const char* show;
        double tc, xB, xC;
    };
    // (A) is 6 wide at size 10; -500 moves 5 more; Tc follows each code.
    for (const Case& c : {Case{"[(A) -500 (B)] TJ", 0, 83.0, 0}, Case{"[(A) -500 (B)] TJ", 2, 85.0, 0},
                          Case{"[-1000 (A) (B) 500 (C)] TJ", 2, 90.0, 94.0}, Case{"[(AB)] TJ", 1, 79.0, 0}}) {
        SCOPED_TRACE(c.show);
        const Drawn d = Draw(OnePage("BT /F1 10 Tf " + std::to_string(c.tc) + " Tc 72 700 Td " + c.show + " ET"));
        ASSERT_GE(d.glyphs.size(), 2u);
        EXPECT_NEAR(d.glyphs[1].x, c.xB, kTol);
        if (c.xC != 0) {
            ASSERT_EQ(d.glyphs.size(), 3u);
            EXPECT_NEAR(d.glyphs[2].x, c.xC, kTol);
        }
    }
}

TEST_F(MorxPdfDraw, InvisibleAndNearlyTurnedTextFollowTheirSwitches)
{
    // Render mode 3 hides a character unless the invisible-text switch or a
    // marked-content span asks for it.
    struct Invisible {
        const char* content;
        bool convertInvisible;
        const wchar_t* text;
    };
    const char* hidden = "BT /F1 10 Tf 3 Tr 72 700 Td (A) Tj ET";
    const std::string marked = std::string("/Morx::ConvertInvisibleText BMC ") + hidden + " EMC";
    for (const Invisible& c : {Invisible{hidden, false, L""}, Invisible{hidden, true, L"A"},
                               Invisible{marked.c_str(), false, L"A"},
                               Invisible{"BT /F1 10 Tf 3 Tr 0 Tr 72 700 Td (A) Tj ET", false, L"A"}}) {
        SCOPED_TRACE(c.content);
        Morx::Options options = NoRotation();
        options.ConvertInvisibleText = c.convertInvisible;
        EXPECT_EQ(Draw(OnePage(c.content), options).Text(), c.text);
    }
    // Text turned by 89 degrees: kept in its own direction with the
    // rotated-text switch off; with it on, it counts as turned a quarter
    // and is left to the turned-text pass, so the upright pass hands no
    // character on.
    const std::string turned = "BT /F1 10 Tf 0.0175 0.9998 -0.9998 0.0175 300 300 Tm (A) Tj ET";
    const Drawn off = Draw(OnePage(turned));
    ASSERT_EQ(off.Text(), L"A");
    EXPECT_TRUE(off.glyphs[0].rotation == 89 || off.glyphs[0].rotation == 271) << off.glyphs[0].rotation;
    Morx::Options rotated = NoRotation();
    rotated.ConvertRotatedText = true;
    const Drawn on = Draw(OnePage(turned), rotated);
    EXPECT_TRUE(on.glyphs.empty()) << on.glyphs.size();
}

TEST_F(MorxPdfDraw, ActualTextGivesOneCodePointPerCodeAndTheRestToTheLastCharacter)
{
    struct Case {
        const char* actual;
        const char* shown;
        std::wstring text;
        std::vector<double> widths;
    };
    const Case cases[] = {
        // One code for two letters: the code's width is shared.
        {"(fi)", "(A)", L"fi", {3.0, 3.0}},
        // Three codes for one letter: the later codes give nothing, and
        // the letter's box reaches over their glyphs (6 + 7 + 8).
        {"(x)", "(ABC)", L"x", {21.0}},
        // As many letters as codes.
        {"(xyz)", "(ABC)", L"xyz", {6.0, 7.0, 8.0}},
        // Two codes, four letters: the second code takes what is left.
        {"(wxyz)", "(AB)", L"wxyz", {6.0, 7.0 / 3, 7.0 / 3, 7.0 / 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actual);
        const Drawn d = Draw(OnePage(std::string("BT /F1 10 Tf 72 700 Td /Span << /ActualText ") + c.actual +
                                     " >> BDC " + c.shown + " Tj EMC (C) Tj ET"));
        EXPECT_EQ(d.Text(), c.text + L"C");
        ASSERT_EQ(d.glyphs.size(), c.widths.size() + 1);
        for (std::size_t i = 0; i < c.widths.size(); ++i) EXPECT_NEAR(d.glyphs[i].width, c.widths[i], kTol) << i;
    }
}

TEST_F(MorxPdfDraw, RotatedPagesAndVerticalWriting)
{
    // On a page turned by 90 degrees the text runs down the turned page.
    {
        const Drawn d = Draw(OnePage("BT /F1 10 Tf 72 700 Td (AB) Tj ET", "/Rotate 90"));
        ASSERT_EQ(d.Text(), L"AB");
        EXPECT_EQ(d.glyphs[0].rotation, 90);
        EXPECT_NEAR(d.glyphs[0].x, 700.0, kTol);
        EXPECT_NEAR(d.glyphs[0].y, 72.0, kTol);
        EXPECT_NEAR(d.glyphs[1].y, 78.0, kTol);
        EXPECT_EQ(d.pageRotation, 90);
    }
    // Vertical writing advances down the page: its glyphs run as text turned
    // a quarter clockwise, each box as long as the advance and an em across.
    {
        const Drawn d = Draw(OnePage("BT /F2 10 Tf 100 700 Td <00010002> Tj ET"));
        ASSERT_EQ(d.Text(), L"AB");
        EXPECT_EQ(d.glyphs[0].rotation, 90);
        EXPECT_EQ(d.glyphs[1].rotation, 90);
        EXPECT_NEAR(d.glyphs[1].y - d.glyphs[0].y, 10.0, kTol);
        EXPECT_NEAR(d.glyphs[0].x, d.glyphs[1].x, kTol);
        EXPECT_NEAR(d.glyphs[0].height, 10.0, kTol);
        EXPECT_NEAR(d.glyphs[0].width, 10.0, kTol);
        EXPECT_NEAR(d.glyphs[0].x, 95.0, kTol);
    }
    // Horizontal scaling narrows a column's glyphs, not their advance.
    {
        const Drawn d = Draw(OnePage("BT /F2 10 Tf 50 Tz 100 700 Td <00010002> Tj ET"));
        ASSERT_EQ(d.Text(), L"AB");
        EXPECT_NEAR(d.glyphs[0].height, 5.0, kTol);
        EXPECT_NEAR(d.glyphs[0].width, 10.0, kTol);
        EXPECT_NEAR(d.glyphs[1].y - d.glyphs[0].y, 10.0, kTol);
        EXPECT_NEAR(d.glyphs[0].x, 97.5, kTol);
    }
}

// The texts of shown codes are cleaned as the options say: an unprintable
// code (a tab here) drops its glyph or is marked, and a ligature is
// expanded into its letters or kept; for a simple font's one-byte codes, for
// a composite font's codes and for the text of an ActualText span alike.
TEST_F(MorxPdfDraw, GlyphTextsCleanedAsTheOptionsSay)
{
    std::map<int, std::string> objects;
    objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 67 /Widths [600 700 800] "
                 "/ToUnicode 10 0 R >>";
    objects[6] = "<< /Type /Font /Subtype /Type0 /BaseFont /Horz /Encoding /Identity-H /DescendantFonts [7 0 R] "
                 "/ToUnicode 11 0 R >>";
    objects[10] = StreamObject("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                                   "/CMapType 2 def 1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar "
                                   "<41> <0041> <42> <0009> <43> <FB01> endbfchar endcmap CMapName currentdict /CMap "
                                   "defineresource pop end end");
    objects[11] = StreamObject("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                                   "/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange 3 beginbfchar "
                                   "<0001> <0041> <0002> <0009> <0003> <FB01> endbfchar endcmap CMapName currentdict "
                                   "/CMap defineresource pop end end");
    struct Case {
        bool mark, expand;
        std::wstring text;
    };
    const Case cases[] = {
        {false, true, L"Afi"},
        {true, true, L"A\u00A4fi"},
        {false, false, L"A\uFB01"},
    };
    // The third: an ActualText span gives A, the tab and the ligature, the
    // last one left over for the code before it.
    for (const char* content : {"BT /F1 10 Tf 72 700 Td (ABC) Tj ET", "BT /F2 10 Tf 72 700 Td <000100020003> Tj ET",
                                "BT /F1 10 Tf 72 700 Td /Span << /ActualText <FEFF00410009FB01> >> BDC (AB) Tj EMC ET"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(content) + (c.mark ? " mark" : "") + (c.expand ? " expand" : ""));
            Morx::Options options = NoRotation();
            options.MarkUnprintableCharacters = c.mark;
            options.ExpandLigatures = c.expand;
            EXPECT_EQ(Draw(OnePage(content, "", "", objects), options).Text(), c.text);
        }
}

TEST_F(MorxPdfDraw, AutomaticRotationTurnsThePageOnceSoThatItsTextIsUpright)
{
    Morx::Options options;
    options.AutoRotationPercent = 50;
    // Text running up the page: the page turns by 90 and is drawn again.
    const std::string up = OnePage("BT /F1 10 Tf 0 1 -1 0 300 100 Tm (ABCABC) Tj ET");
    const Drawn d = Draw(up, options);
    EXPECT_EQ(d.rotations, 1);
    EXPECT_EQ(d.pageRotation, 90);
    ASSERT_EQ(d.glyphs.size(), 6u);
    for (const Glyph& g : d.glyphs) EXPECT_EQ(g.rotation, 0);
    // A second drawing of the analysed page does not turn it again.
    const Drawn again = Draw(up, options, 2);
    EXPECT_EQ(again.rotations, 0);
    EXPECT_EQ(again.pageRotation, 90);
    // Upright and upside-down text where any turned character asks for a
    // turn: after one turn the counts still ask, and the page stays.
    options.AutoRotationPercent = 100;
    const Drawn mixed = Draw(OnePage("BT /F1 10 Tf 72 700 Td (AB) Tj -1 0 0 -1 300 300 Tm (ABCABCABC) Tj ET"), options);
    EXPECT_EQ(mixed.rotations, 1);
    EXPECT_EQ(mixed.pageRotation, 180);
    EXPECT_EQ(mixed.glyphs.size(), 11u);
}

// A page drawn without a drawing resolution fails before anything is
// drawn; a drawing that converts no text (and no rotated text) lets the
// text objects reach nothing.
TEST_F(MorxPdfDraw, NoResolutionFailsAndTextSwitchedOffReachesNothing)
{
    std::string data = OnePage("BT /F1 10 Tf 72 700 Td (AB) Tj ET 0 0 m 100 100 l S");
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr, nullptr,
                                                     nullptr);
    auto lock = pdf->Lock();
    struct Case {
        const char* name;
        unsigned resolution;
        bool convertText;
        std::string code;
        std::size_t glyphs;
    };
    const Case cases[] = {
        {"text on", 150, true, "none", 2},
        {"no resolution", 0, true, "Bast::wrongParam", 0},
        {"text off", 150, false, "none", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Morx::Options options = NoRotation();
        options.ImageResolution = int(c.resolution);
        Morx::PDF::Document doc(options, pdf, nullptr);
        auto drawer = std::dynamic_pointer_cast<Morx::PDF::Draw>(doc.GetPDFPage(1)->CreateDrawer());
        ASSERT_TRUE(drawer);
        std::size_t glyphs = 0;
        bool collected = false;
        drawer->SetCollectedGlyphsSink([&](const Morx::TextCollector& collector) {
            collected = true;
            glyphs = collector.Glyphs().size();
        });
        Morx::DrawSettings settings(options);
        settings.convertText = c.convertText;
        Corvane::Bast::Errors raised;
        EXPECT_EQ(Tavro::Test::CodeOf(
                      [&] { drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr); },
                      &raised),
                  c.code);
        if (c.resolution == 0) {
            ASSERT_FALSE(raised.empty());
            EXPECT_STREQ(raised.back().function, "Corvane::Bast::SPI::SPI");
            EXPECT_EQ(raised.back().Data1, L"0");
            EXPECT_FALSE(collected);
            EXPECT_EQ(drawer->GetTokenizer(), nullptr);
        }
        EXPECT_EQ(glyphs, c.glyphs);
    }
}

TEST_F(MorxPdfDraw, ClipsDropTheCharactersOutsideThem)
{
    struct Case {
        const char* clip;
        bool applyClip;
        std::wstring text;
    };
    const Case cases[] = {
        {"0 0 50 50 re W n", true, L""},
        {"0 0 50 50 re W n", false, L"A"},
        {"60 690 40 40 re W n", true, L"A"},
        {"q 0 0 50 50 re W n Q", true, L"A"},
        // Even-odd over a rectangle drawn twice leaves nothing inside, also
        // when a non-zero fill paints the path.
        {"60 690 40 40 re 60 690 40 40 re W* f", true, L""},
        {"60 690 40 40 re 60 690 40 40 re W f*", true, L"A"},
        // A triangle clip: the character inside it stays.
        {"50 650 m 200 650 l 50 800 l h W n", true, L"A"},
        {"150 650 m 200 650 l 200 700 l h W n", true, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        Morx::Options options = NoRotation();
        options.ApplyTextClip = c.applyClip;
        const Drawn d = Draw(OnePage(std::string(c.clip) + " BT /F1 10 Tf 72 700 Td (A) Tj ET"), options);
        EXPECT_EQ(d.Text(), c.text);
    }
}

TEST_F(MorxPdfDraw, AnnotationAppearancesShowTheirTextWhereTheAnnotationIs)
{
    // The appearance's box (0 0 100 50, turned by nothing) fills the
    // annotation's rectangle at twice its size; a hidden annotation and a
    // widget that becomes a control show nothing. The page's content leaves
    // a matrix behind that the appearances do not inherit.
    std::map<int, std::string> objects;
    const std::string appearance =
        StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /Font << /F1 5 0 R >> >>",
                     "BT /F1 5 Tf 10 10 Td (B) Tj ET");
    objects[20] = "<< /Type /Annot /Subtype /FreeText /Rect [100 100 300 200] /AP << /N 23 0 R >> >>";
    objects[21] = "<< /Type /Annot /Subtype /FreeText /F 2 /Rect [100 300 300 400] /AP << /N 23 0 R >> >>";
    objects[22] = "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [100 500 300 600] /AP << /N 23 0 R >> >>";
    objects[23] = appearance;
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Morx::Options options = NoRotation();
        const std::string file =
            OnePage("q 2 0 0 2 0 0 cm BT /F1 10 Tf 72 300 Td (A) Tj ET", "/Annots [20 0 R 21 0 R 22 0 R]", "", objects);
        const Drawn d = DrawWithFormFields(file, options, mode);
        ASSERT_EQ(d.Text(), mode == 0 ? L"ABB" : L"AB");
        EXPECT_NEAR(d.glyphs[1].x, 120.0, kTol);
        EXPECT_NEAR(d.glyphs[1].y, 792.0 - 120.0, kTol);
        EXPECT_NEAR(d.glyphs[1].height, 10.0, kTol);
    }
}


// Annotations without an appearance (the links of a long manual) draw
// nothing and are not made into typed annotations on the way: a document
// of many thousand links would keep one for each. One with an appearance
// still shows its text.
TEST_F(MorxPdfDraw, AnnotationsWithoutAnAppearanceAreOnlyLookedAt)
{
    std::map<int, std::string> objects;
    objects[20] = "<< /Type /Annot /Subtype /Link /Rect [100 100 200 120] /A << /S /URI /URI (https://example.org/) >> >>";
    objects[21] = "<< /Type /Annot /Subtype /FreeText /Rect [100 300 300 400] /AP << /N 22 0 R >> >>";
    objects[22] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /Font << /F1 5 0 R >> >>",
                               "BT /F1 5 Tf 10 10 Td (B) Tj ET");
    std::string data = OnePage("BT /F1 10 Tf 72 700 Td (A) Tj ET", "/Annots [20 0 R 21 0 R]", "", objects);
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr, nullptr,
                                                     nullptr);
    auto lock = pdf->Lock();
    // As text extraction draws: links are not collected.
    Morx::Options options = NoRotation();
    options.ConvertHyperlinks = false;
    Morx::PDF::Document doc(options, pdf, nullptr);
    auto drawer = std::dynamic_pointer_cast<Morx::PDF::Draw>(doc.GetPDFPage(1)->CreateDrawer());
    ASSERT_TRUE(drawer);
    std::wstring text;
    drawer->SetCollectedGlyphsSink([&](const Morx::TextCollector& c) {
        for (const Morx::CollectedGlyph& g : c.Glyphs()) text += g.character;
    });
    drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), Morx::DrawSettings(options), nullptr);
    EXPECT_EQ(text, L"AB");
    const auto annots = pdf->GetPage(1)->GetHandle()->annots;
    ASSERT_TRUE(annots);
    ASSERT_EQ(annots->items.size(), 2u);
    EXPECT_FALSE(annots->items[0].second.IsLoaded());
    EXPECT_TRUE(annots->items[1].second.IsLoaded());
}

// Text and choice widgets show their values in the text as a viewer shows
// them: the look built from the value where the form asks viewers to build
// looks (NeedAppearances, as office suites write their forms with empty
// stored streams) or none is stored, else the stored look. A password
// field shows bullets, never its value.
TEST_F(MorxPdfDraw, FormFieldValuesAreTheTextTheirWidgetsShow)
{
    struct Case {
        const char* label;
        bool needAppearances;
        std::string storedLook;  // content of the stored N stream; empty: no AP
        std::wstring expected;   // the field texts, left to right
    };
    const std::string emptyLook = "/Tx BMC EMC";
    const Case cases[] = {
        {"built where the form asks for it", true, emptyLook, L"Alice|Oslo|\u2022\u2022\u2022"},
        {"built without a stored look", false, "", L"Alice|Oslo|\u2022\u2022\u2022"},
        {"stored look kept", false, "BT /Helv 10 Tf 2 5 Td (Stored) Tj ET", L"Stored|Stored|Stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::map<int, std::string> objects;
        const std::string ap = c.storedLook.empty() ? "" : " /AP << /N 29 0 R >>";
        objects[20] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (first) /V (Alice) /DA (/Helv 10 Tf 0 g) /Rect "
                      "[100 700 200 720]" + ap + " >>";
        objects[21] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (city) /Opt [(Bergen) (Oslo)] /V (Oslo) "
                      "/DA (/Helv 10 Tf 0 g) /Rect [250 700 350 720]" + ap + " >>";
        objects[22] = "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /V (abc) /DA (/Helv 10 Tf 0 g) "
                      "/Rect [400 700 500 720]" + ap + " >>";
        objects[28] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
        objects[29] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /Helv 28 0 "
                                   "R >> >>",
                                   c.storedLook);
        objects[40] = std::string("<< /Fields [20 0 R 21 0 R 22 0 R] /DR << /Font << /Helv 28 0 R >> >> /DA (/Helv 0 "
                                  "Tf 0 g)") +
                      (c.needAppearances ? " /NeedAppearances true" : "") + " >>";
        std::string file = OnePage("BT /F1 10 Tf 20 705 Td (A) Tj ET", "/Annots [20 0 R 21 0 R 22 0 R]", "", objects);
        const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
        file.replace(file.find(catalog), catalog.size(), "<< /Type /Catalog /Pages 2 0 R /AcroForm 40 0 R >>");
        for (int mode : {0, 2}) {
            SCOPED_TRACE(mode);
            const Drawn d = DrawWithFormFields(file, NoRotation(), mode);
            std::wstring texts;
            double lastX = -1;
            for (const Glyph& g : d.glyphs) {
                if (g.c == L'A' && g.x < 50) continue;  // the page's own text
                if (lastX >= 0 && g.x > lastX + 30) texts += L'|';
                texts += g.c;
                lastX = g.x;
                // Every character lies inside its widget's row.
                EXPECT_GT(g.y, 792.0 - 720.0 - kTol);
                EXPECT_LT(g.y, 792.0 - 700.0 + kTol);
            }
            EXPECT_EQ(texts, c.expected);
            if (mode == 0) {
                EXPECT_TRUE(d.warnings.empty());
            }
        }
    }
}
// Drawn with pictures of their widgets, a page's fields become bitmap
// tokens over their areas, rendered at the drawing resolution with the
// widget's look: the top half of this one dark, its bottom half white. A
// widget without a normal look, or with a look of no area, gets none; the
// text a widget shows stays in the page's text.
TEST_F(MorxPdfDraw, WidgetPicturesAreBitmapTokensOfTheirLooks)
{
    std::map<int, std::string> objects;
    objects[20] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (x) /Rect [100 700 172 736] /AP << /N 24 0 R "
                  ">> >>";
    objects[21] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [200 700 272 736] >>";
    objects[22] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (c) /Rect [300 700 372 736] /AP << /N 25 0 R >> >>";
    objects[24] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 72 36] /Resources << /Font << /F1 5 0 R >> "
                               ">>",
                               "0 g 0 18 72 18 re f BT /F1 10 Tf 2 4 Td (A) Tj ET");
    objects[25] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 0 0]", "0 g 0 0 72 36 re f");
    objects[40] = "<< /Fields [20 0 R 21 0 R 22 0 R] >>";
    std::string file = OnePage("", "/Annots [20 0 R 21 0 R 22 0 R]", "", objects);
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    file.replace(file.find(catalog), catalog.size(), "<< /Type /Catalog /Pages 2 0 R /AcroForm 40 0 R >>");

    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(file), nullptr,
                                                     nullptr, nullptr);
    auto lock = pdf->Lock();
    Morx::Options options = NoRotation();
    options.ImageResolution = 144;
    Morx::PDF::Document doc(options, pdf, nullptr);
    Morx::DrawSettings settings(options);
    settings.formFieldMode = 2;
    const auto tokenizer =
        doc.GetPDFPage(1)->CreateDrawer()->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
    ASSERT_TRUE(tokenizer);
    std::vector<const Morx::BitmapToken*> pictures;
    std::wstring text;
    for (const Morx::Token* t = tokenizer->firstToken; t != nullptr; t = t->next) {
        if (t->type == Morx::bitmapToken) pictures.push_back(&t->AsBitmap());
        if (t->type == Morx::textToken) text += t->AsText().GetText();
    }
    EXPECT_EQ(text, L"A");
    ASSERT_EQ(pictures.size(), 1u);
    const Morx::BitmapToken& b = *pictures[0];
    const Morx::TokenBox box = b.GetBoundingRect();
    EXPECT_NEAR(box.x0, 100, kTol);
    EXPECT_NEAR(box.x1, 172, kTol);
    EXPECT_NEAR(box.y0, 792 - 736, kTol);
    EXPECT_NEAR(box.y1, 792 - 700, kTol);
    ASSERT_TRUE(b.image);
    const double whole[4] = {0, 0, 1, 1};
    const auto bitmap = b.image->ProduceImage(0, whole, false, 0, options.ImageColorFormat);
    ASSERT_TRUE(bitmap);
    // 72 x 36 points at twice the points' resolution.
    ASSERT_EQ(bitmap->Width(), 144u);
    ASSERT_EQ(bitmap->Height(), 72u);
    const std::size_t bytes = bitmap->BitsPerPixel() / 8, row = bytes * bitmap->Width();
    const auto& px = bitmap->Pixels();
    EXPECT_LT(px[10 * row + 140 * bytes], 40);   // upper right: the dark half
    EXPECT_GT(px[60 * row + 140 * bytes], 215);  // lower right: white
}

TEST_F(MorxPdfDraw, LinksAndFormFieldControls)
{
    std::map<int, std::string> objects;
    // Links: a URI, a URI with a usable QuadPoints box, one with six numbers
    // (the Rect stays), a GoTo (no area).
    objects[20] = "<< /Type /Annot /Subtype /Link /Rect [100 100 200 120] /A << /S /URI /URI (https://a.example) >> >>";
    objects[21] = "<< /Type /Annot /Subtype /Link /Rect [0 0 300 300] /QuadPoints [110 100 150 100 150 110 110 110] "
                  "/A << /S /URI /URI (https://b.example) >> >>";
    objects[22] = "<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /QuadPoints [0 0 1 0 1 1] /A << /S /URI /URI "
                  "(https://c.example) >> >>";
    objects[23] = "<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /A << /S /GoTo /D [3 0 R /Fit] >> >>";
    // Two radio buttons of one field, a check box of another, a combo box
    // that can be edited, a multiline text field and one whose appearance
    // is turned by a quarter turn.
    objects[30] = "<< /FT /Btn /Ff 49152 /T (r) /Kids [31 0 R 32 0 R] >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /Parent 30 0 R /Rect [10 700 20 710] /AS /One >>";
    objects[32] = "<< /Type /Annot /Subtype /Widget /Parent 30 0 R /Rect [30 700 40 710] /AS /Off >>";
    objects[33] = "<< /FT /Btn /T (c) /Kids [34 0 R] >>";
    objects[34] = "<< /Type /Annot /Subtype /Widget /Parent 33 0 R /Rect [50 700 60 710] /AS /Yes >>";
    objects[35] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (k) /Opt [(a) [(x) (b)]] /Rect [70 700 120 "
                  "710] >>";
    objects[36] = "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 4096 /T (t) /Rect [130 700 200 750] >>";
    objects[37] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (u) /Rect [210 700 220 750] /AP << /N 38 0 R >> >>";
    objects[38] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 50 10] /Matrix [0 1 -1 0 0 0]", "");
    objects[40] = "<< /Fields [30 0 R 33 0 R 35 0 R 36 0 R 37 0 R] >>";
    std::string file = OnePage("", "/Annots [20 0 R 21 0 R 22 0 R 23 0 R 31 0 R 32 0 R 34 0 R 35 0 R 36 0 R 37 0 R]",
                               "", objects);
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    file.replace(file.find(catalog), catalog.size(), "<< /Type /Catalog /Pages 2 0 R /AcroForm 40 0 R >>");

    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(file), nullptr,
                                                     nullptr, nullptr);
    auto lock = pdf->Lock();
    const Morx::Options options = NoRotation();
    Morx::PDF::Document doc(options, pdf, nullptr);
    Morx::DrawSettings settings(options);
    settings.formFieldMode = 1;
    auto drawer = doc.GetPDFPage(1)->CreateDrawer();
    const auto tokenizer = drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
    ASSERT_TRUE(tokenizer);

    struct Area {
        double x1, y1, x2, y2;
        std::wstring uri;
    };
    const Area areas[] = {{100, 672, 200, 692, L"https://a.example"},
                          {110, 682, 150, 692, L"https://b.example"},
                          {10, 772, 20, 782, L"https://c.example"}};
    ASSERT_EQ(tokenizer->linkAreas.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Morx::LinkArea& a = tokenizer->linkAreas[i];
        EXPECT_EQ(a.uri, areas[i].uri);
        EXPECT_NEAR(a.x1, areas[i].x1, kTol);
        EXPECT_NEAR(a.y1, areas[i].y1, kTol);
        EXPECT_NEAR(a.x2, areas[i].x2, kTol);
        EXPECT_NEAR(a.y2, areas[i].y2, kTol);
    }

    struct Control {
        int kind, flags, group;
        std::vector<std::wstring> texts;
    };
    const std::vector<Control> expected = {{0, 4, 1, {L"One"}}, {0, 4, 1, {L"Off"}}, {0, 2, 2, {L"Yes"}},
                                           {2, 3, 0, {L"a", L"b"}}, {1, 2, 0, {}}};
    std::vector<Control> found;
    for (const Morx::Token* t = tokenizer->firstToken; t != nullptr; t = t->next)
        if (t->type == Morx::controlToken) {
            const Morx::ControlToken& c = t->AsControl();
            found.push_back({c.controlKind, c.controlFlags, c.groupIndex, c.texts});
        }
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].kind, expected[i].kind);
        EXPECT_EQ(found[i].flags, expected[i].flags);
        EXPECT_EQ(found[i].group, expected[i].group);
        EXPECT_EQ(found[i].texts, expected[i].texts);
    }
}

// A link's URI and a button's state name are UTF-8 in the file: a
// Cyrillic or Greek one reads as its letters, and a byte that is no UTF-8
// is percent-encoded in a URI and '?' in a state name.
TEST_F(MorxPdfDraw, LinkUrisAndStateNamesReadAsUtf8)
{
    struct Case {
        const char* uri;    // PDF string body
        const char* state;  // PDF name body
        std::wstring uriText, stateText;
    };
    const Case cases[] = {
        {"https://ru.wikipedia.org/wiki/\\320\\234\\320\\276\\321\\201\\320\\272\\320\\262\\320\\260",
         "#D0#94#D0#B0", L"https://ru.wikipedia.org/wiki/\u041C\u043E\u0441\u043A\u0432\u0430", L"\u0414\u0430"},
        {"https://el.example/\\316\\261", "#CE#B1#CE#B2", L"https://el.example/\u03B1", L"\u03B1\u03B2"},
        {"https://x.example/caf\\351", "Caf#E9", L"https://x.example/caf%E9", L"Caf?"},
        {"https://x.example/\\340\\200\\257", "#C0#AF", L"https://x.example/%E0%80%AF", L"??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        std::map<int, std::string> objects;
        objects[20] = std::string("<< /Type /Annot /Subtype /Link /Rect [100 100 200 120] /A << /S /URI /URI (") +
                      c.uri + ") >> >>";
        objects[30] = "<< /FT /Btn /Ff 49152 /T (r) /Kids [31 0 R] >>";
        objects[31] = std::string("<< /Type /Annot /Subtype /Widget /Parent 30 0 R /Rect [10 700 20 710] /AS /") +
                      c.state + " >>";
        objects[40] = "<< /Fields [30 0 R] >>";
        std::string file = OnePage("", "/Annots [20 0 R 31 0 R]", "", objects);
        const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
        file.replace(file.find(catalog), catalog.size(), "<< /Type /Catalog /Pages 2 0 R /AcroForm 40 0 R >>");
        auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(file), nullptr,
                                                         nullptr, nullptr);
        auto lock = pdf->Lock();
        const Morx::Options options = NoRotation();
        Morx::PDF::Document doc(options, pdf, nullptr);
        Morx::DrawSettings settings(options);
        settings.formFieldMode = 1;
        auto drawer = doc.GetPDFPage(1)->CreateDrawer();
        const auto tokenizer = drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
        ASSERT_TRUE(tokenizer);
        ASSERT_EQ(tokenizer->linkAreas.size(), 1u);
        EXPECT_EQ(Corvane::Bast::U16ToU8(tokenizer->linkAreas[0].uri), Corvane::Bast::U16ToU8(c.uriText));
        std::vector<std::wstring> texts;
        for (const Morx::Token* t = tokenizer->firstToken; t != nullptr; t = t->next)
            if (t->type == Morx::controlToken) texts = t->AsControl().texts;
        EXPECT_EQ(texts, std::vector<std::wstring>{c.stateText});
    }
}

// A page showing ABC above n text-field widgets that each cover most of
// the page.
std::string ManyWidgetsPage(int n)
{
    std::map<int, std::string> objects;
    objects[19] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 600]", "0 0 1 rg 0 0 612 600 re f");
    std::string kids;
    for (int i = 0; i < n; ++i) {
        objects[20 + i] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) +
                          ") /Rect [0 0 612 600] /AP << /N 19 0 R >> /F 4 >>";
        kids += std::to_string(20 + i) + " 0 R ";
    }
    objects[18] = "<< /Fields [" + kids + "] >>";
    std::string file = OnePage("BT /F1 12 Tf 72 700 Td (ABC) Tj ET", "/Annots [" + kids + "]", "", objects);
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    file.replace(file.find(catalog), catalog.size(), "<< /Type /Catalog /Pages 2 0 R /AcroForm 18 0 R >>");
    return file;
}

long PeakKilobytes()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

// Searching a page draws its text alone: its form-field widgets are not
// pictured, so a page of many large widgets is searched in little memory.
TEST_F(MorxPdfDraw, SearchDrawsNoWidgetPictures)
{
    std::string file = ManyWidgetsPage(120);
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(file), nullptr,
                                                     nullptr, nullptr);
    auto lock = pdf->Lock();
    Morx::PDF::Document doc(NoRotation(), pdf, nullptr);
    const long before = PeakKilobytes();
    std::uint32_t page = 1;
    const auto hit = doc.Search(page, L"abc", false, false, false, Morx::SearchCache::kDefaultSeparators, nullptr);
    EXPECT_NEAR(hit.x0, 72, 0.5);
    // A picture of each widget at 150 dots per inch would take over 500 MB.
    EXPECT_LT(PeakKilobytes() - before, 150L * 1024);
}

// Widget pictures of one page share a pixel budget: a small file of many
// page-sized widgets cannot make the drawing take gigabytes.
TEST_F(MorxPdfDraw, WidgetPicturesOfAPageKeepToABudget)
{
    const std::string file = ManyWidgetsPage(300);
    const long before = PeakKilobytes();
    const Drawn drawn = DrawWithFormFields(file, NoRotation(), 2);
    // Pictures of them all would take 1.4 GB (more under AddressSanitizer,
    // whose shadow and redzones add about half to what is kept here).
    EXPECT_LT(PeakKilobytes() - before, (Tavro::Test::kAddressSanitizer ? 640L : 400L) * 1024);
    EXPECT_TRUE(drawn.Warned("beyond their budget"));
    EXPECT_EQ(drawn.Text(), L"ABC");
}

TEST_F(MorxPdfDraw, TheCharactersBecomeTextTokens)
{
    std::string file = OnePage("BT /F1 10 Tf 72 700 Td (ABC) Tj 0 -20 Td [(CA) -300 (B)] TJ ET");
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(file), nullptr,
                                                     nullptr, nullptr);
    auto lock = pdf->Lock();
    const Morx::Options options = NoRotation();
    Morx::PDF::Document doc(options, pdf, nullptr);
    auto drawer = doc.GetPDFPage(1)->CreateDrawer();
    const auto tokenizer = drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), Morx::DrawSettings(options),
                                            nullptr);
    ASSERT_TRUE(tokenizer);
    std::vector<std::wstring> texts;
    for (const Morx::Token* t = tokenizer->firstToken; t != nullptr; t = t->next)
        if (t->type == Morx::textToken) texts.push_back(t->AsText().GetText());
    // The kerning gap of 3 points reads as a word space.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"ABC", L"CA B"}));
}

// A justified line widens its spaces (word spacing): that room is part of
// the page's own space, so each gap between the words keeps one space; two
// spaces of the page stay two.
TEST_F(MorxPdfDraw, JustifiedLinesKeepOneSpaceBetweenWords)
{
    struct Case {
        const char* show;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"0 Tw (AB CA BC) Tj", L"AB CA BC"},
        {"1 Tw (AB CA BC) Tj", L"AB CA BC"},
        {"2 Tw (AB CA BC) Tj", L"AB CA BC"},
        {"3.5 Tw (AB CA BC) Tj", L"AB CA BC"},
        {"[(AB ) -200 (CA ) -200 (BC)] TJ", L"AB CA BC"},
        {"(AB  CA) Tj", L"AB  CA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        // F1 with a space 278 units wide, 10 points: a space of 2.78.
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 "
                   "5 0 R >> >> >>");
        pdf.Add(4, StreamObject("", std::string("BT /F1 10 Tf 72 700 Td ") + c.show + " ET"));
        std::string widths = "[278";
        for (int code = 33; code < 65; ++code) widths += " 500";
        widths += " 600 700 800]";
        pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 67 /Widths " + widths +
                       " >>");
        std::string file = pdf.Build();
        auto doc = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(file), nullptr,
                                                         nullptr, nullptr);
        auto lock = doc->Lock();
        const Morx::Options options = NoRotation();
        Morx::PDF::Document morxDoc(options, doc, nullptr);
        auto drawer = morxDoc.GetPDFPage(1)->CreateDrawer();
        const auto tokenizer = drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(),
                                                Morx::DrawSettings(options), nullptr);
        ASSERT_TRUE(tokenizer);
        std::vector<std::wstring> texts;
        for (const Morx::Token* t = tokenizer->firstToken; t != nullptr; t = t->next)
            if (t->type == Morx::textToken) texts.push_back(t->AsText().GetText());
        EXPECT_EQ(texts, (std::vector<std::wstring>{c.text}));
    }
}

// A font name means what the resources in force say: the same name in a
// form with resources of its own is another font, a form without them
// takes the page's, and the page's own means its font again after them.
TEST_F(MorxPdfDraw, FontNamesAreLookedUpInTheResourcesInForce)
{
    std::map<int, std::string> objects;
    objects[11] = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding /Differences "
                  "[65 /B] >> >>";
    objects[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding /Differences "
                  "[65 /C] >> >>";
    const std::string shown = "BT /F1 10 Tf 72 650 Td (A) Tj ET";
    objects[20] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 11 0 R "
                               ">> >>",
                               shown);
    objects[21] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", shown);
    objects[22] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 12 0 R "
                               ">> >>",
                               shown);
    const std::string file = OnePage("BT /F1 10 Tf 72 700 Td (A) Tj ET /Fa Do /Fb Do /Fc Do /Fa Do "
                                     "BT /F1 10 Tf 72 600 Td (A) Tj ET",
                                     "", "/XObject << /Fa 20 0 R /Fb 21 0 R /Fc 22 0 R >>", objects);
    for (int passes : {1, 2}) {
        SCOPED_TRACE(passes);
        EXPECT_EQ(Draw(file, NoRotation(), passes).Text(), L"ABACBA");
    }
}

// The codes after an operator's first take its placement and only move
// it: every character lands exactly where working each code out in full
// puts it (boxes and corners equal to the bit).
// Each collected glyph's character, box and corners, appended to out as the
// drawer hands its pages' glyphs over.
void SinkGlyphValues(Morx::PDF::Draw& drawer, std::vector<std::array<double, 11>>& out)
{
    drawer.SetCollectedGlyphsSink([&out](const Morx::TextCollector& c) {
        for (const Morx::CollectedGlyph& g : c.Glyphs())
            out.push_back({double(g.character), g.box.x, g.box.y, g.box.width, g.box.height, g.corners.origin.x,
                           g.corners.origin.y, g.corners.along.x, g.corners.along.y, g.corners.up.x, g.corners.up.y});
    });
}

TEST_F(MorxPdfDraw, LaterCodesOfAnOperatorArePlacedAsIfWorkedOutInFull)
{
    auto collect = [](const std::string& bytes, bool reuse, int boxMode, bool clip) {
        std::vector<std::array<double, 11>> out;
        std::string data = bytes;
        auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                         nullptr, nullptr);
        auto lock = pdf->Lock();
        Morx::Options options = NoRotation();
        options.BoundingBoxMode = boxMode;
        options.ApplyTextClip = clip;
        Morx::PDF::Document doc(options, pdf, nullptr);
        auto drawer = std::dynamic_pointer_cast<Morx::PDF::Draw>(doc.GetPDFPage(1)->CreateDrawer());
        EXPECT_TRUE(drawer);
        if (!drawer) return out;
        drawer->SetPlacementReuse(reuse);
        SinkGlyphValues(*drawer, out);
        Morx::DrawSettings settings(options);
        drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
        return out;
    };
    const char* shows[] = {
        "BT /F1 10 Tf 72 700 Td (ABCCBA) Tj ET",
        "BT /F1 9.7 Tf 37 Tz 1.3 Tc 2 Tw 3.1 Ts 72 700 Td (A B  C) Tj [(AB) -250.5 (C) 13 (BA)] TJ ET",
        "BT /F1 12 Tf 0.9 0.31 -0.27 1.1 100.3 500.7 Tm (ABCABCABC) Tj T* (CBA) ' ET",
        "0 1 -1 0 300.5 100.25 cm 0.7 0.1 0.2 0.9 3 4 cm BT /F1 -10 Tf 72 700 Td [(ACB) 999 (BCA)] TJ ET",
        "1 0 0.4 1 0 0 cm BT /F1 1e-3 Tf 1e4 0 0 1e4 50 60 Tm (ABC) Tj ET",
        ("0.70710678 0.70710678 -0.70710678 0.70710678 300.123 100.321 cm BT /F1 9.3 Tf 3.3 Ts 0.37 Tc "
         "1.1 0.13 -0.29 0.97 17.77 503.3 Tm [(ABCBA) -33.3 (CCAB) 71.7 (ABC)] TJ ET"),
        "BT /F1 10 Tf 1e200 0 0 1e200 0 0 Tm (ABC) Tj 1 0 0 1 1e6 1e6 Tm (ABC) Tj ET",
        "BT /F2 10 Tf -50 Tz 200 150 Td <000100020001> Tj [<0002> -300 <0001>] TJ ET",
        "q 0 0 m 300 0 l 0 500 l h W n BT /F1 10 Tf 250 Tz 72 100 Td (ABCABCABCABC) Tj ET Q",
        // Codes on both sides of the coordinate bounds, whole or in part,
        // and past what a double holds.
        "BT /F1 10 Tf 1 0 0 1 9999975 -9999993 Tm (ABCABCAB) Tj -1 0 0 -1 -9999980 9999999 Tm [(CAB) -900 (CBA)] TJ ET",
        "0 1 -1 0 0 0 cm BT /F1 1000 Tf 9999000 -9999500 Td (ABCABC) Tj 0 10003 Td (CBA) Tj ET",
        "1e150 0 0 1e150 0 0 cm BT /F1 10 Tf 1e150 0 0 1e150 0 0 Tm (AB) Tj 1e-200 0 0 1e-200 0 0 Tm (C) Tj ET",
        "1e5 0 0 1e5 0 0 cm BT /F1 10 Tf 0 0 Td (AB) Tj 99.99 0 Td (CA) Tj ET",
        // Codes of two units of text and of none between usual ones, a run
        // leaving the bounds midway, and a span's codes.
        "BT /F1 10 Tf 3 Tw 72 700 Td (AB\\256CA\\001B \\257C\\256) Tj [(\\257A) -90 (\\001\\001BC)] TJ ET",
        "BT /F1 10 Tf 1 0 0 1 9999950 700 Tm (ABCABCABCABC) Tj ET",
        "BT /F1 10 Tf 72 700 Td /Span << /ActualText (XYZ) >> BDC (ABCA) Tj EMC (BCA) Tj ET",
        // Runs of one font at more sizes and spacings than the drawer keeps
        // placements for, coming back to earlier ones after them.
        ("BT /F1 10 Tf 72 700 Td (ABC) Tj /F1 11 Tf (CBA) Tj /F1 12 Tf [(AB) -20 (C)] TJ /F1 13 Tf (BCA) Tj "
         "/F1 14 Tf (CAB) Tj /F1 15 Tf (AC) Tj /F1 16 Tf (BB) Tj /F1 10 Tf (CBA) Tj 0 -20 Td (ABC) Tj 2 Tc (ABC) Tj "
         "1 Tw (A B) Tj 0 Tc 0 Tw /F1 11 Tf (ABC) Tj /F1 16 Tf (CA) Tj /F1 10 Tf 5 Ts (ABC) Tj ET"),
    };
    int compared = 0, clamped = 0;
    for (const char* show : shows)
        for (const int boxMode : {0, 1, 2})
            for (const bool clip : {true, false}) {
                SCOPED_TRACE(std::string(show) + " box mode " + std::to_string(boxMode) + (clip ? " clipped" : ""));
                const std::string file = OnePage(show);
                const auto reused = collect(file, true, boxMode, clip), full = collect(file, false, boxMode, clip);
                ASSERT_EQ(reused.size(), full.size());
                for (std::size_t i = 0; i < full.size(); ++i)
                    for (std::size_t k = 0; k < full[i].size(); ++k) {
                        EXPECT_EQ(std::memcmp(&reused[i][k], &full[i][k], sizeof(double)), 0)
                            << "glyph " << i << " value " << k << ": " << reused[i][k] << " against " << full[i][k];
                        ++compared;
                        if (std::fabs(full[i][k]) == 1e7) ++clamped;
                    }
            }
    EXPECT_GT(compared, 500);
    EXPECT_GT(clamped, 20);  // the far codes met the bounds
}

// A page's drawer takes the placement sets that the drawers before it gave
// back: taken for the same fonts (one document's) at other run values, and
// for the same ones again, they still place every code as if worked out in
// full.
TEST_F(MorxPdfDraw, PlacementSetsTakenFromEarlierDrawersPlaceAsIfWorkedOutInFull)
{
    const char* contents[] = {
        "BT /F1 10 Tf 72 700 Td (ABCCBA) Tj [(AB) -250 (C)] TJ ET",
        "BT /F1 10 Tf 1.5 Tc 2 Tw 72 700 Td (A BC) Tj /F1 11 Tf (CBA) Tj ET",
        "BT /F1 10 Tf 0.9 0.31 -0.27 1.1 100.3 500.7 Tm (ABCABC) Tj /F1 12 Tf 37 Tz (CAB) Tj ET",
        "BT /F1 10 Tf 72 700 Td (ABCCBA) Tj [(AB) -250 (C)] TJ ET",
    };
    constexpr int kPages = 4;
    DocumentTest::PdfBuilder pdf;
    std::string kids;
    for (int p = 0; p < kPages; ++p) kids += std::to_string(10 + 2 * p) + " 0 R ";
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 67 /Widths [600 700 800] "
               ">>");
    for (int p = 0; p < kPages; ++p) {
        pdf.Add(10 + 2 * p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                std::to_string(11 + 2 * p) + " 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
        pdf.Add(11 + 2 * p, StreamObject("", contents[p]));
    }
    std::string data = pdf.Build();
    auto document = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                          nullptr, nullptr);
    auto lock = document->Lock();
    const Morx::Options options = NoRotation();
    Morx::PDF::Document doc(options, document, nullptr);
    auto collect = [&](int page, bool reuse) {
        std::vector<std::array<double, 11>> out;
        auto drawer = std::dynamic_pointer_cast<Morx::PDF::Draw>(doc.GetPDFPage(page)->CreateDrawer());
        EXPECT_TRUE(drawer);
        if (!drawer) return out;
        drawer->SetPlacementReuse(reuse);
        SinkGlyphValues(*drawer, out);
        drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), Morx::DrawSettings(options), nullptr);
        return out;
    };
    std::vector<std::vector<std::array<double, 11>>> full;
    for (int p = 1; p <= kPages; ++p) full.push_back(collect(p, false));
    // Each page after each other one, and every page twice in a row.
    int compared = 0;
    for (int round = 0; round < 2; ++round)
        for (int p = 1; p <= kPages; ++p)
            for (int again = 0; again < 2; ++again) {
                SCOPED_TRACE("round " + std::to_string(round) + " page " + std::to_string(p));
                const auto reused = collect(p, true);
                const auto& expected = full[std::size_t(p - 1)];
                ASSERT_EQ(reused.size(), expected.size());
                for (std::size_t i = 0; i < expected.size(); ++i)
                    for (std::size_t k = 0; k < expected[i].size(); ++k, ++compared)
                        EXPECT_EQ(std::memcmp(&reused[i][k], &expected[i][k], sizeof(double)), 0)
                            << "glyph " << i << " value " << k << ": " << reused[i][k] << " against " << expected[i][k];
            }
    EXPECT_GT(compared, 800);
}

// Characters whose place overflows are left out, and those far off the page
// (without the clip test) keep a place within the coordinate bounds, on the
// right side: each show below has the A, B or C it should give.
TEST_F(MorxPdfDraw, CharactersAtNoPlaceAreLeftOutAndFarOnesClamped)
{
    // Scales of 10^5 concatenated: 62 of them overflow, 2 put 72 700 far off.
    const std::string up = "100000 0 0 100000 0 0 cm ", flip = "-100000 0 0 100000 0 0 cm 100000 0 0 -100000 0 0 cm ";
    std::string overflow;
    for (int k = 0; k < 62; ++k) overflow += up;
    struct Case {
        std::string show;
        std::wstring text;
        double x, y;  // of the last character, exactly
    };
    const Case cases[] = {
        {"BT /F1 10 Tf 72 700 Td (AB) Tj ET", L"AB", 78, 92},
        {"q " + overflow + "BT /F1 10 Tf 72 700 Td (A) Tj ET Q BT /F1 10 Tf 72 700 Td (C) Tj ET", L"C", 72, 92},
        {"q " + up + up + "BT /F1 10 Tf 72 700 Td (A) Tj ET Q", L"A", 1e7, -1e7},
        {"q " + flip + "BT /F1 10 Tf 72 700 Td (BC) Tj ET Q", L"BC", -1e7, 1e7},
    };
    Morx::Options options = NoRotation();
    options.ApplyTextClip = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show.substr(0, 120));
        const Drawn d = Draw(OnePage(c.show), options);
        EXPECT_EQ(d.Text(), c.text);
        ASSERT_FALSE(d.glyphs.empty());
        for (const Glyph& g : d.glyphs) {
            EXPECT_TRUE(std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.width) && std::isfinite(g.height));
            EXPECT_LE(std::fabs(g.x), 1e7);
            EXPECT_LE(std::fabs(g.y), 1e7);
        }
        EXPECT_EQ(d.glyphs.back().x, c.x);
        EXPECT_EQ(d.glyphs.back().y, c.y);
    }
}

TEST_F(MorxPdfDraw, DamagedContentKeepsTheRestOfThePage)
{
    // A form that draws itself, an image without a size, a form nested 40
    // deep and coordinates far off the page.
    std::map<int, std::string> objects;
    objects[20] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Me 20 0 R "
                               ">> /Font << /F1 5 0 R >> >>",
                               "BT /F1 10 Tf 72 600 Td (B) Tj ET /Me Do");
    objects[21] = StreamObject("/Type /XObject /Subtype /Image /BitsPerComponent 8 /ColorSpace /DeviceGray", "\x01");
    for (int i = 0; i < 40; ++i)
        objects[30 + i] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /N " +
                                           std::to_string(31 + i) + " 0 R >> >>",
                                       "/N Do");
    objects[70] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
    const std::string content = "BT /F1 10 Tf 72 700 Td (A) Tj ET /Self Do /Bad Do /Deep Do "
                                "q 1e30 0 0 1e30 0 0 cm BT /F1 10 Tf (C) Tj ET Q BT /F1 10 Tf 72 500 Td (A) Tj ET";
    // (the clip would drop the far character: it is off the page)
    Morx::Options options = NoRotation();
    options.ApplyTextClip = false;
    const Drawn d = Draw(OnePage(content, "", "/XObject << /Self 20 0 R /Bad 21 0 R /Deep 30 0 R >>", objects), options);
    EXPECT_EQ(d.Text(), L"ABCA");
    EXPECT_TRUE(d.Warned("a form draws itself"));
    EXPECT_TRUE(d.Warned("forms nested too deep"));
    EXPECT_GE(d.warnings.size(), 3u);
    for (const Glyph& g : d.glyphs) {
        EXPECT_TRUE(std::isfinite(g.x) && std::isfinite(g.y));
        EXPECT_LE(std::fabs(g.x), 1e7);
        EXPECT_LE(std::fabs(g.y), 1e7);
    }
}

TEST_F(MorxPdfDraw, HostileContentEndsWithWarningsWithinItsBudget)
{
    // Forms drawing the next one twice, thirty deep (a billion walks),
    // 70,000 unbalanced q and a path of 100,000 points.
    std::map<int, std::string> objects;
    for (int i = 0; i < 30; ++i)
        objects[30 + i] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /N " +
                                           std::to_string(31 + i) + " 0 R >> >>",
                                       "/N Do /N Do");
    objects[60] = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 m 1 1 l S");
    std::string content = "/Exp Do ";
    for (int i = 0; i < 70000; ++i) content += "q ";
    content += "0 0 m ";
    for (int i = 0; i < 100000; ++i) content += std::to_string(i % 500) + " " + std::to_string(i % 7) + " l ";
    content += "S BT /F1 10 Tf 72 700 Td (A) Tj ET";
    const std::string file = OnePage(content, "", "/XObject << /Exp 30 0 R >>", objects);
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 10;
    limits.memoryBytes = 500ull << 20;
    const auto result = Tavro::Test::RunLimitedText(
        [&] {
            const Drawn d = Draw(file);
            std::string out = Corvane::Bast::U16ToU8(d.Text()) + "\n";
            for (const std::string& w : d.warnings) out += w + "\n";
            return out;
        },
        limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output.substr(0, 2), "A\n");
    EXPECT_NE(result.output.find("form budget of the page used up"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("too many saved graphics states"), std::string::npos) << result.output;
}

// A q refused at the cap of saved states has a Q that restores nothing:
// the move made before the states filled up is still in force after as
// many Q as there were q.
TEST_F(MorxPdfDraw, AQRefusedAtTheCapRestoresNothing)
{
    const std::size_t n = Morx::PDF::Draw::kMaxSavedStates;
    std::string content = "q 1 0 0 1 100 0 cm ";
    for (std::size_t i = 0; i < n; ++i) content += "q ";
    for (std::size_t i = 0; i < n; ++i) content += "Q ";
    content += "BT /F1 10 Tf 72 700 Td (A) Tj ET Q BT /F1 10 Tf 72 600 Td (B) Tj ET";
    const Drawn d = Draw(OnePage(content));
    ASSERT_EQ(d.glyphs.size(), 2u);
    EXPECT_NEAR(d.glyphs[0].x, 172.0, kTol);
    EXPECT_NEAR(d.glyphs[1].x, 72.0, kTol);
    EXPECT_TRUE(d.Warned("too many saved graphics states"));
}

// Without white space, the text a page's drawing collects is the text its
// glyph walk lists (forms, annotation appearances), with the same cleaning,
// when nothing is clipped, hidden or replaced.
TEST_F(MorxPdfDraw, CorpusTextIsTheTextOfTheGlyphWalk)
{
    TAVRO_REQUIRE_CORPUS();
    Morx::Options options = NoRotation();
    options.ApplyTextClip = false;
    options.ConvertInvisibleText = true;
    auto bare = [](std::wstring t, bool clean) {
        std::wstring out;
        for (wchar_t c : t) {
            std::wstring one(1, c);
            if (clean) Morx::SanitizeGlyphText(one, Morx::GlyphTextSettings{});
            for (wchar_t k : one)
                if (!std::iswspace(wint_t(k))) out += k;
        }
        return out;
    };
    int pagesCompared = 0;
    std::vector<std::filesystem::path> files;
    for (const auto& folder : {Tavro::Test::CorpusDir(), Tavro::Test::DataPath("")})
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    for (const std::filesystem::path& file : files) {
        const std::string path = file.string();
        if (file.extension() != ".pdf" || path.find("encrypted") != std::string::npos) continue;
        SCOPED_TRACE(path);
        std::string data = Tavro::Test::ReadFile(file);
        auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                         nullptr, nullptr);
        auto lock = pdf->Lock();
        Morx::PDF::Document doc(options, pdf, nullptr);
        for (std::uint32_t n = 1; n <= doc.GetPageCount() && n <= 20; ++n) {
            SCOPED_TRACE(n);
            auto drawer = std::dynamic_pointer_cast<Morx::PDF::Draw>(doc.GetPDFPage(n)->CreateDrawer());
            std::wstring collected;
            drawer->SetCollectedGlyphsSink([&](const Morx::TextCollector& c) {
                for (const Morx::CollectedGlyph& g : c.Glyphs()) collected += g.character;
            });
            Morx::DrawSettings settings(options);
            settings.formFieldMode = 0;
            drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
            const auto walk = TestCommand::Run("'" + std::string(TAVRO_TOOL) + "' glyphs '" + path + "' " +
                                                   std::to_string(n) + " --text",
                                               TestCommand::Errors::Drop);
            EXPECT_EQ(Corvane::Bast::U16ToU8(bare(collected, false)),
                      Corvane::Bast::U16ToU8(bare(Corvane::Bast::U8ToU16(walk.text), true)));
            ++pagesCompared;
        }
    }
    EXPECT_GT(pagesCompared, 0);
}

// The page image asks the drawer about every operator the renderer paints,
// those of form XObjects included. A form that leaves a saved state behind,
// or restores one too many, leaves the page's state as the form found it,
// as the renderer does: upright text drawn after it stays upright and is
// left out of the image (the text carries it), while turned text is painted.
TEST_F(MorxPdfDraw, FormsInThePageImageLeaveThePageStateAsTheyFoundIt)
{
    struct Case {
        const char* name;
        std::string form;  // the form's content (its Matrix turns it a quarter)
        std::string page;
        bool painted;
    };
    const std::string text = "BT /F1 40 Tf 100 500 Td (ABCABC) Tj ET";
    // Two quarter turns that undo each other around the form.
    const std::string turn = "q 0 1 -1 0 612 0 cm q 0 -1 1 0 0 612 cm ";
    const Case cases[] = {
        {"no form", "", text, false},
        {"a balanced form", "q 0 0 1 rg 0 0 10 10 re f Q", "/Fm Do " + text, false},
        {"a form that saves more than it restores", "q 0 0 1 rg 0 0 10 10 re f", "/Fm Do " + text, false},
        {"a form that restores more than it saves", "Q 0 0 1 rg 0 0 10 10 re f", turn + "/Fm Do " + text + " Q Q",
         false},
        {"turned text", "", "BT /F1 40 Tf 0 1 -1 0 200 300 Tm (ABCABC) Tj ET", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, std::string> objects;
        objects[10] = Tavro::Test::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [0 1 -1 0 "
                                                "500 100]",
                                                c.form);
        std::string data = OnePage(c.page, "", "/XObject << /Fm 10 0 R >>", objects);
        auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                         nullptr, nullptr);
        auto lock = pdf->Lock();
        Morx::Options options = NoRotation();
        options.ConvertRotatedText = true;
        options.ImageResolution = 72;
        Morx::PDF::Document doc(options, pdf, nullptr);
        const auto drawer = doc.GetPDFPage(1)->CreateDrawer();
        ASSERT_TRUE(drawer);
        Morx::DrawSettings settings(options);
        drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
        const auto image = drawer->Draw2ndPass(settings, 0, 0, 0, 0, nullptr);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->Width(), 612u);
        ASSERT_EQ(image->Height(), 792u);
        const std::size_t row = image->Pixels().size() / image->Height(), bytes = image->BitsPerPixel() / 8;
        // Dark pixels where the text stands, upright (x 100 to 300, 300 to
        // 250 points from the top) or turned (x 160 to 200, 200 to 500
        // from the top).
        int dark = 0;
        for (std::uint32_t y = 200; y < 500; ++y)
            for (std::uint32_t x = 100; x < 300; ++x)
                if (image->Pixels()[y * row + x * bytes] < 128) ++dark;
        EXPECT_EQ(dark > 0, c.painted) << dark;
    }
}

}  // namespace
