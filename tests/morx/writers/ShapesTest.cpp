// Shapes of the RTF writer: hexadecimal picture data, rotated text as a
// text-effect shape, text boxes and their text direction, picture frames of
// the page's picture items, and pictures that cannot be made.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "TestUtil.h"
#include "morx/Image.h"
#include "morx/Options.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/Tokens.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/ImageConversion.h"

namespace shapes_test {

namespace Morx = Corvane::Morx;
using Tavro::Test::CodeOf;

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::unique_ptr<Morx::TextToken> Word(const std::wstring& text, int rotation, float size = 12)
{
    auto t = std::make_unique<Morx::TextToken>(100, 160, 200, 200 - size, false);
    for (std::size_t i = 0; i < text.size(); ++i) t->AddCharBack(text[i], 0, 100 + 5 * float(i), {}, false);
    t->use = true;
    t->excluded = false;
    t->fontSize = size;
    t->rotation = rotation;
    t->drawOrder = 7;
    return t;
}

// A picture of plain grey pixels; counts how often it was asked for.
class GreyImage final : public Morx::Image {
public:
    GreyImage(std::uint32_t w, std::uint32_t h) { width = w, height = h; }
    std::shared_ptr<Morx::ImageConverter> ProduceImage(std::uint32_t, const double*, bool, std::int16_t,
                                                       int) override
    {
        ++calls;
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3, 128);
        return std::make_shared<Morx::ImageConverter>(pixels.data(), width, height, 24, width * 3, false, nullptr);
    }
    int calls = 0;
};

struct Writer {
    explicit Writer(Morx::DocumentOutputKind kind = Morx::DocumentOutputKind::exactRtf)
        : writer(options, std::make_shared<Morx::FontTrackers>(), kind)
    {
        writer.SetWarnings(&warnings);
    }
    const std::string& Rtf() { return writer.GetRTFBodyStream().text; }
    Morx::Options options;
    Morx::PDF2Document writer;
    std::vector<Morx::ConversionWarning> warnings;
};

TEST(MorxShapes, HexadecimalEncoding)
{
    struct Case {
        std::vector<unsigned char> bytes;
        std::string hex;
    };
    const Case cases[] = {{{0x00}, "00"}, {{0xff, 0xd8, 0x1a, 0x0b}, "ffd81a0b"}, {{0x7f, 0x80, 0xa5}, "7f80a5"}};
    for (const Case& c : cases) {
        auto* array = new unsigned char[c.bytes.size()];
        std::memcpy(array, c.bytes.data(), c.bytes.size());
        Morx::TextOut out;
        Morx::HexadecimalEncoding(Morx::ByteBuffer(array, c.bytes.size()), out);
        EXPECT_EQ(out.text, c.hex);
    }
    Morx::TextOut out;
    EXPECT_EQ(CodeOf([&] { Morx::HexadecimalEncoding(Morx::ByteBuffer(), out); }), "Morx::wrongFormat");
    EXPECT_TRUE(out.Empty());
}

TEST(MorxShapes, RotatedTextShape)
{
    Writer w;
    auto token = Word(L"a{b}\\\u20AC\uFF01\u00E9", 30);
    w.writer.WriteRotatedTextShape(10, 20, 300, 400, 10001, token.get(), false);
    const std::string& rtf = w.Rtf();
    for (const char* part :
         {"\n\n{\\shp {\\*\\shpinst\\shpleft10\\shptop20\\shpright300\\shpbottom400", "\\shpz7\\shplid10001",
          "{\\sp{\\sn shapeType}{\\sv 136}}", "{\\sp{\\sn fillColor}{\\sv 0}}",
          "{\\sp{\\sn rotation}{\\sv 1966080}}", "{\\sp{\\sn gtextUNICODE}{\\sv a\\{b\\}\\\\\\u8364?\\u-255?\\'e9}}",
          "{\\sp{\\sn gtextSize}{\\sv 786432}}", "{\\sp{\\sn fHitTestFill}{\\sv 1}}}}"})
        EXPECT_TRUE(Has(rtf, part)) << part << "\n" << rtf;
    // No characters: nothing, in either form.
    auto empty = Word(L"", 30);
    Writer w2;
    w2.writer.WriteRotatedTextShape(0, 0, 1, 1, 1, empty.get(), false);
    w2.writer.WriteRotatedTextShape(0, 0, 1, 1, 1, empty.get(), true);
    EXPECT_TRUE(w2.Rtf().empty());
    EXPECT_TRUE(w2.writer.wmlPendingDrawings.Empty());
}

// The page's turned words in exact RTF: a quarter turn is a text box
// reaching back from the item's left by its height; any other angle a
// text-effect shape around the turned centre, whose box swaps its extents
// between 45 and 135 and between 225 and 315 degrees.
TEST(MorxShapes, RotatedTextOfThePage)
{
    struct Case {
        int rotation;
        const char* shapeType;
        const char* box;  // what of the box the angle fixes
    };
    const Case cases[] = {
        // (the word runs from 100 to 160 points, from 188 down to 200)
        {90, "{\\sv 202}", "\\shpleft1760\\shptop"},
        {90, "{\\sv 202}", "\\shpright2200\\shpbottom4000"},
        {30, "{\\sv 136}", "\\shpleft1890\\shptop3528\\shpright3090\\shpbottom3768"},
        {100, "{\\sv 136}", "\\shpleft1717\\shptop2820\\shpright1957\\shpbottom4020"},
        {250, "{\\sv 136}", "\\shpleft1731\\shptop3984\\shpright1971\\shpbottom5184"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        Writer w;
        auto word = Word(L"Turned", c.rotation);
        w.writer.WriteRotatedText({word.get()});
        const std::string& rtf = w.Rtf();
        EXPECT_TRUE(Has(rtf, c.shapeType)) << rtf;
        EXPECT_TRUE(Has(rtf, c.box)) << rtf;
        EXPECT_TRUE(Has(rtf, "\\shplid10001")) << rtf;
    }
}

// Turned words as the page's drawer makes them: glyphs along a turned
// baseline, the token's edges measured partly along the run and partly on
// the page. The shape stands where the glyphs are: a text-effect frame as
// long as the run and as high as the font about the run's centre (its
// extents swapped between 45 and 135 degrees), a text box over a run that
// reads down the page, with room below its end.
TEST(MorxShapes, RotatedTextStandsOnItsGlyphs)
{
    struct Case {
        int rotation;       // clockwise on the page
        double x, y;        // the run's start
        const char* shape;  // the box
        const char* type;
    };
    const Case cases[] = {
        {330, 100, 200, "\\shpleft1890\\shptop3528\\shpright3090\\shpbottom3768", "{\\sv 136}"},
        {240, 300, 400, "\\shpleft5528\\shptop6910\\shpright5768\\shpbottom8110", "{\\sv 136}"},
        {90, 450, 142, "\\shpleft8976\\shptop2840\\shpright9312\\shpbottom4280", "{\\sv 202}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        const double turn = (360 - c.rotation) * 3.14159265358979323846 / 180;
        const double dx = std::cos(turn), dy = -std::sin(turn);  // along the run, y down
        const double ux = dy, uy = -dx;                          // up the glyphs
        const double size = 12, bboxHeight = std::fabs(60 * dy) + size;
        // Six glyphs 10 points apart; the edges as the drawer leaves them.
        auto t = std::make_unique<Morx::TextToken>(float(c.x), float(c.x + 60), float(c.y), float(c.y - bboxHeight),
                                                   true);
        for (int k = 0; k < 6; ++k) {
            const Morx::LayoutPoint o{c.x + dx * 10 * k, c.y + dy * 10 * k};
            t->AddCharBack(wchar_t(L'a' + k), 0, float(c.x + 10 * k),
                           {o, {o.x + dx * 10, o.y + dy * 10}, {o.x + ux * size, o.y + uy * size}}, false);
        }
        t->use = true;
        t->excluded = false;
        t->fontSize = float(size);
        t->rotation = c.rotation;
        t->drawOrder = 7;
        Writer w;
        w.writer.WriteRotatedText({t.get()});
        const std::string& rtf = w.Rtf();
        EXPECT_TRUE(Has(rtf, c.shape)) << rtf;
        EXPECT_TRUE(Has(rtf, c.type)) << rtf;
    }
}

// The word-processing form: a VML text path in the drawings that wait for
// the next paragraph, the box in points, the text as escaped UTF-8, the fill
// black where the font has no colour; the RTF body gets nothing.
TEST(MorxShapes, RotatedTextShapeAsTextPath)
{
    Writer w;
    auto token = Word(L"a<b>&\"'\u20AC", 30, 10.5f);
    w.writer.WriteRotatedTextShape(10, 20, 300, 400, 10001, token.get(), true);
    EXPECT_TRUE(w.Rtf().empty());
    const std::string expected =
        "    <w:r>\n      <w:rPr>\n        <w:noProof />\n      </w:rPr>\n      <w:pict>\n"
        "       <v:shape type=\"#_x0000_t136\" style=\"position:absolute;margin-left:0.5pt;margin-top:1.0pt;"
        "width:14.5pt;height:19.0pt; rotation:30;z-index:-99993; mso-position-horizontal-relative:page;"
        "mso-position-vertical-relative:page\" o:allowincell=\"f\" fillcolor=\"#000000\" stroked=\"f\">\n"
        "        <v:textpath style=\"font-family:&quot;Arial&quot;;font-size:10.5pt;v-text-kern:t\" "
        "string=\"a&lt;b&gt;&amp;&quot;&apos;\xE2\x82\xAC\" />\n"
        "        <w10:wrap anchorx=\"page\" anchory=\"page\" />\n"
        "       </v:shape>\n      </w:pict>\n    </w:r>\n";
    EXPECT_EQ(w.writer.wmlPendingDrawings.text, expected);
}

TEST(MorxShapes, TextBoxDirection)
{
    struct Case {
        int rotation;
        const char* flow;  // null: no direction and no insets
    };
    const Case cases[] = {{0, nullptr}, {90, "{\\sp{\\sn txflTextFlow}{\\sv 3}}"},
                          {270, "{\\sp{\\sn txflTextFlow}{\\sv 2}}"}};
    for (const Case& c : cases) {
        Writer w;
        auto token = Word(L"Text", c.rotation);
        w.writer.currentFontId = 5;
        w.writer.WriteRTFTextBoxShape(1, 2, 3, 4, 10001, 177, token.get(), 100, true);
        const std::string& rtf = w.Rtf();
        EXPECT_TRUE(Has(rtf, "\\shpz10001\\shplid10001\n{\\sp{\\sn shapeType}{\\sv 202}}")) << rtf;
        EXPECT_TRUE(Has(rtf, "{\\sp{\\sn fBehindDocument}{\\sv 1}}"));
        EXPECT_TRUE(Has(rtf, "{\\shptxt\\pard\\plain \\qj\\sl177 \\li0\\ri0 \\expndtw"));
        EXPECT_TRUE(Has(rtf, "Text"));
        EXPECT_TRUE(Has(rtf, "{\\par}}}}\n"));
        EXPECT_EQ(Has(rtf, "txflTextFlow"), c.flow != nullptr) << c.rotation;
        if (c.flow) {
            EXPECT_TRUE(Has(rtf, c.flow)) << c.rotation;
        }
        EXPECT_EQ(Has(rtf, "{\\sp{\\sn dxTextLeft}{\\sv 0}}"), c.rotation != 0);
        EXPECT_EQ(w.writer.currentFontId, 0);
    }
}

TEST(MorxShapes, PictureItems)
{
    struct Case {
        std::uint32_t width, height;
        bool image;
        bool written;
        const wchar_t* warning;
    };
    const Case cases[] = {
        {8, 6, true, true, nullptr},
        {0, 0, false, false, L"without image data"},
        {60000, 60000, true, false, L"too large"},
    };
    for (const Case& c : cases) {
        Writer w;
        auto image = c.image ? std::make_shared<GreyImage>(c.width, c.height) : nullptr;
        Morx::BitmapToken token(Morx::TokenBox(72, 100, 144, 172), 0, nullptr, 3, 0, nullptr, 0, 0, image);
        token.use = true;
        token.rightEdge = 144;
        w.writer.WritePictureItems(&token);
        const std::string& rtf = w.Rtf();
        EXPECT_EQ(Has(rtf, "{\\sp{\\sn shapeType}{\\sv 75}}"), c.written) << c.width;
        if (c.written) {
            // A picture of the body stands below the text (\\shpfblwtxt1).
            EXPECT_TRUE(Has(rtf, "{\\shp\n{\\*\\shpinst\\shpleft1440\\shptop2000\\shpright2880\\shpbottom3440"
                                 "\\shpbxpage\\shpbypage\\shpwr3\\shpfblwtxt1\\shpz3\\shplid1"))
                << rtf.substr(0, 200);
            // JPEG data starts with its start-of-image marker.
            EXPECT_TRUE(Has(rtf, "{\\sp{\\sn pib}{\\sv {\\pict\\jpegblip\nffd8ff"));
            EXPECT_TRUE(Has(rtf, "}}}}}\n"));
            EXPECT_TRUE(w.warnings.empty());
        } else {
            EXPECT_TRUE(rtf.empty());
            ASSERT_EQ(w.warnings.size(), 1u);
            EXPECT_NE(w.warnings[0].text.find(c.warning), std::wstring::npos);
        }
        // The oversized picture is refused before any pixels are made.
        if (image && !c.written) {
            EXPECT_EQ(image->calls, 0);
        }
    }
    // A picture without data writes nothing.
    Writer w;
    w.writer.WriteRTFPictureShape(Morx::ByteBuffer(), 0, 0, 10, 10, 1, false);
    EXPECT_TRUE(w.Rtf().empty());
}

// Text boxes go in front of the page's paragraphs; a picture stands in the
// body where the item loop meets it, before or after the text.
TEST(MorxShapes, PageItemsPlaceShapesBeforeText)
{
    for (const bool pictureFirst : {false, true}) {
        Writer w;
        auto upright = Word(L"Upright", 0);
        auto turned = Word(L"Turned", 90);
        auto picture = std::make_shared<GreyImage>(4, 4);
        Morx::BitmapToken bitmap(Morx::TokenBox(300, 300, 340, 340), 0, nullptr, 9, 0, nullptr, 0, 0, picture);
        bitmap.use = true;
        std::vector<Morx::Token*> chain = {upright.get(), turned.get(), &bitmap};
        if (pictureFirst) chain = {&bitmap, upright.get(), turned.get()};
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
            chain[k]->next = chain[k + 1];
            chain[k + 1]->previous = chain[k];
        }
        w.writer.GetRTFBodyStream() << "\\paperw12240";
        w.writer.WritePageItems(chain.front());
        const std::string& rtf = w.Rtf();
        const std::size_t box = rtf.find("{\\sv 202}"), pict = rtf.find("{\\sv 75}"), text = rtf.find("Upright");
        ASSERT_NE(box, std::string::npos) << rtf;
        ASSERT_NE(pict, std::string::npos) << rtf;
        ASSERT_NE(text, std::string::npos) << rtf;
        EXPECT_EQ(rtf.rfind("\\paperw12240", 0), 0u);
        EXPECT_LT(box, text);
        EXPECT_EQ(pict < text, pictureFirst) << rtf;
        // Each is written once.
        EXPECT_EQ(pict, rtf.rfind("{\\sv 75}"));
        // The rotated word is written once, in its box, and stays an item.
        EXPECT_EQ(rtf.find("Turned"), rtf.rfind("Turned"));
        EXPECT_TRUE(turned->use);
    }
}

// In flow the loop writes a picture after the shapes drawn above its
// bottom; the shapes below it follow at the page's end.
TEST(MorxShapes, LoopPictureFollowsTheShapesAboveIt)
{
    Writer w;
    w.options.WriterFlagP = true;
    Morx::ShapeRecorder recorder(w.writer.pageShapes);
    recorder.OnStrokedSegments({{72, 100, 300, 100}}, 0xFF0000FF, 1);
    recorder.OnStrokedSegments({{72, 700, 300, 700}}, 0xFFFF0000, 1);
    w.writer.WritePageShapes(nullptr, 0);
    Morx::BitmapToken bitmap(Morx::TokenBox(300, 300, 340, 340), 0, nullptr, 9, 0, nullptr, 0, 0,
                             std::make_shared<GreyImage>(4, 4));
    bitmap.use = true;
    w.writer.WritePageItems(&bitmap);
    const std::string& rtf = w.Rtf();
    // Colours as RTF takes them: red in the low byte.
    const std::size_t above = rtf.find("{\\sv 16711680}}"), pict = rtf.find("{\\sv 75}"),
                      below = rtf.find("{\\sv 255}}");
    ASSERT_NE(above, std::string::npos) << rtf;
    ASSERT_NE(pict, std::string::npos) << rtf;
    ASSERT_NE(below, std::string::npos) << rtf;
    EXPECT_LT(above, pict);
    EXPECT_LT(pict, below);
    EXPECT_EQ(pict, rtf.rfind("{\\sv 75}"));
}

// In the ODF text and the presentation a turned word becomes a frame of
// its own where it stood: a quarter turn turns the characters in ODF and
// the box on the slide; the word stays an item.
TEST(MorxShapes, TurnedTextFramesInOdfAndSlides)
{
    struct Case {
        Morx::DocumentOutputKind kind;
        int rotation;
        std::vector<std::string> written;
    };
    const std::vector<Case> cases = {
        {Morx::DocumentOutputKind::odfText, 270, {"style:text-rotation-angle=\"90\"", "draw:text-box"}},
        {Morx::DocumentOutputKind::odfText, 90, {"style:text-rotation-angle=\"270\""}},
        {Morx::DocumentOutputKind::presentationML, 270, {"<a:xfrm rot=\"16200000\">", "<a:t>Turned</a:t>"}},
        {Morx::DocumentOutputKind::presentationML, 30, {"<a:xfrm rot=\"1800000\">"}},
    };
    for (const Case& c : cases) {
        Writer w(c.kind);
        auto upright = Word(L"Upright", 0);
        auto turned = Word(L"Turned", c.rotation);
        upright->next = turned.get();
        turned->previous = upright.get();
        w.writer.WritePageItems(upright.get());
        const bool odf = c.kind == Morx::DocumentOutputKind::odfText;
        const std::string text = odf ? w.writer.odfBody.text + w.writer.odfStyleBuffer.text : w.writer.pptSlideBody.text;
        for (const std::string& s : c.written) EXPECT_TRUE(Has(text, s)) << c.rotation << " " << s << "\n" << text;
        EXPECT_EQ(text.find("Turned"), text.rfind("Turned")) << text;
        EXPECT_TRUE(Has(text, "Upright"));
        EXPECT_TRUE(turned->use);
        if (odf) EXPECT_TRUE(w.writer.odfPictureFrames.empty());
    }
}

}  // namespace shapes_test
