// PresentationML: a token's runs with their character properties, the head
// of a text box, a paragraph's tab list, an item written as a box by the
// positioned-text writer, a block of flowing lines as one box, and the
// package of a whole conversion.

#include <gtest/gtest.h>

#include <map>

#include "TestUtil.h"
#include "morx/Image.h"
#include "morx/Options.h"
#include "morx/TextPagesFixture.h"
#include "morx/pdf/MorxStarted.h"
#include "morx/writers/ZipEntries.h"
#include "morx/layout/TextToken.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/ImageConversion.h"
#include "tools/ReplayDrawer.h"

namespace presentation_test {

namespace Morx = Corvane::Morx;

// A writer for presentation output over a font registry of its own.
struct Slide {
    // Members are constructed in declaration order, so options and fonts exist by the time the
    // writer receives them. Declaring writer above them would hand it objects not yet constructed.
    Slide() : writer(options, fonts, Morx::DocumentOutputKind::presentationML) {}
    // Registers a font and returns the identifier that Token() expects for its characters. The
    // colour is 0xRRGGBB: 0x00FF00 comes out in the runs as val="00FF00".
    int Font(const std::wstring& name, double size, std::uint32_t colour, bool bold = false)
    {
        auto font = std::make_shared<Tavro::Replay::ReplayFont>(name);
        font->simulatedBold = bold;
        return fonts->Add(colour, false, font, size);
    }
    // A token with one font identifier per character.
    std::unique_ptr<Morx::TextToken> Token(const std::wstring& text, const std::vector<int>& ids, double size = 12,
                                           double scale = 1.0)
    {
        auto t = std::make_unique<Morx::TextToken>(72, 172, 100, 88, false);
        // The last identifier serves the remaining characters, so {id} covers a whole word and {a,
        // a, b, b} changes font at the third character. ids must hold at least one entry whenever
        // text is not empty. The characters start 6 points apart, from 72 on.
        for (std::size_t i = 0; i < text.size(); ++i)
            t->AddCharBack(text[i], ids[std::min(i, ids.size() - 1)], float(72 + 6 * i), {}, false);
        t->fontSize = size;
        t->fontScale = scale;
        t->use = true;
        t->excluded = false;
        return t;
    }
    // Clears the body first, so the result holds the runs of this call alone. The token is not
    // const because writing can change it: a right-to-left token is left in output order.
    std::string Runs(Morx::TextToken& t, bool tabFirst = false, double charScale = 100)
    {
        writer.pptSlideBody.text.clear();
        writer.WritePPTTokenRuns(&t, tabFirst, charScale);
        return writer.pptSlideBody.text;
    }

    // Tests set fields here after the writer has been constructed and expect the next write to
    // follow them, as with ReorderRightToLeft.
    Morx::Options options;
    std::shared_ptr<Morx::FontTrackers> fonts = std::make_shared<Morx::FontTrackers>();
    Morx::PDF2Document writer;
};

std::size_t Count(const std::string& text, const std::string& what)
{
    // Counts matches that do not overlap, as the search resumes after the whole match. what must
    // not be empty: the search would then never move forward.
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(MorxPresentationRuns, OneRunWithItsProperties)
{
    Slide s;
    const int blue = s.Font(L"Liberation Sans", 12, 0x0000FF);
    auto t = s.Token(L"Word", {blue});
    // The whole string is compared, so indentation and the order of the elements count too. sz is
    // in hundredths of a point: 12 points give 1200.
    EXPECT_EQ(s.Runs(*t), "          <a:r>\n"
                          "            <a:rPr lang=\"en-CA\" sz=\"1200\" smtClean=\"0\">\n"
                          "              <a:solidFill>\n"
                          "                <a:srgbClr val=\"0000FF\"/>\n"
                          "              </a:solidFill>\n"
                          "              <a:latin typeface=\"Liberation Sans\"/>\n"
                          "              <a:ea typeface=\"Liberation Sans\"/>\n"
                          "              <a:cs typeface=\"Liberation Sans\"/>\n"
                          "            </a:rPr>\n"
                          "            <a:t>Word</a:t>\n"
                          "          </a:r>\n");
}

TEST(MorxPresentationRuns, SizeBoldItalicAndSpacing)
{
    // One row of the table: the font's name and bold flag, the token's font scale, and the
    // character scale in percent handed to WritePPTTokenRuns.
    struct Case {
        const wchar_t* name;
        bool boldFlag;
        double scale, charScale;
        const char* props;  // the rPr's attributes after lang
    };
    // The expected sizes are points times scale times 100: 12 * 0.9 * 100 = 1080. With that scale
    // of 0.9, character scales of 80, 85 and 88 lie 10, 5 and 2 below 90 and give a spacing of
    // -30, -20 and -10, while 100 gives no spc at all. The three spaces before i="1" are part of
    // the expected text.
    const Case cases[] = {
        {L"Serif", false, 1.0, 100, "sz=\"1200\" smtClean=\"0\">"},
        // Bold by flag or by name: a tenth of a point more.
        {L"Serif", true, 1.0, 100, "sz=\"1210\" b=\"1\" smtClean=\"0\">"},
        {L"Arial Bold", false, 1.0, 100, "sz=\"1210\" b=\"1\" smtClean=\"0\">"},
        {L"Serif Italic", false, 1.0, 100, "sz=\"1200\"   i=\"1\" smtClean=\"0\">"},
        // A squeezed token: 90 - 80 = 10 tightens most; the size follows
        // the scale.
        {L"Serif", false, 0.9, 80, "sz=\"1080\" spc=\"-30\" smtClean=\"0\">"},
        {L"Serif", false, 0.9, 85, "sz=\"1080\" spc=\"-20\" smtClean=\"0\">"},
        {L"Serif", false, 0.9, 88, "sz=\"1080\" spc=\"-10\" smtClean=\"0\">"},
        {L"Serif", false, 0.9, 100, "sz=\"1080\" smtClean=\"0\">"},
    };
    for (const Case& c : cases) {
        Slide s;
        const int id = s.Font(c.name, 12, 0, c.boldFlag);
        auto t = s.Token(L"ab", {id}, 12, c.scale);
        const std::string runs = s.Runs(*t, false, c.charScale);
        // The match runs from the start of the tag to the line break after it, so an unexpected b,
        // i or spc attribute makes the row fail.
        EXPECT_NE(runs.find(std::string("<a:rPr lang=\"en-CA\" ") + c.props + "\n"), std::string::npos)
            << runs;
    }
}

// A right-to-left token's characters keep their fonts when they go out in
// reading order.
TEST(MorxPresentationRuns, RightToLeftCharactersKeepTheirFonts)
{
    Slide s;
    const int arial = s.Font(L"Arial", 12, 0), courier = s.Font(L"Courier", 12, 0);
    // The identifiers follow the order in which the characters are added: the first two are Arial,
    // the third Courier. Written out, the third character comes first and so needs a run of its
    // own.
    auto t = s.Token(L"\u05D0\u05D1\u05D2", {arial, arial, courier});
    const std::string runs = s.Runs(*t);
    // In UTF-8 the third letter is D7 92, and the other two, reversed, are D7 91 D7 90.
    const std::size_t first = runs.find("<a:t>\xD7\x92</a:t>"), second = runs.find("<a:t>\xD7\x91\xD7\x90</a:t>");
    ASSERT_NE(first, std::string::npos) << runs;
    ASSERT_NE(second, std::string::npos) << runs;
    // A run's properties stand before its text, so the typeface of the first run lies ahead of the
    // first match, and that of the second run between the two matches.
    EXPECT_NE(runs.substr(0, first).find("typeface=\"Courier\""), std::string::npos) << runs;
    EXPECT_NE(runs.substr(first, second - first).find("typeface=\"Arial\""), std::string::npos) << runs;
}

// A vowel mark drawn in another face than its letters stays in their run
// when their font has it (the fatha of DejaVu Sans Mono over DejaVu Sans
// letters); one their font lacks (Liberation Sans has no Arabic) keeps its
// own font.
class MorxPresentationFonts : public Tavro::Test::MorxStarted {};

TEST_F(MorxPresentationFonts, MarksStayInTheRunOfTheirLetters)
{
    Slide s;
    const int sans = s.Font(L"DejaVu Sans", 12, 0), mono = s.Font(L"DejaVu Sans Mono", 12, 0),
              latin = s.Font(L"Liberation Sans", 12, 0);
    // Drawn: beh, teh, fatha, kaf; read: kaf, fatha, teh, beh.
    const std::string read = "\xD9\x83\xD9\x8E\xD8\xAA\xD8\xA8";
    // Only the third character, the mark, has the mono font. As DejaVu Sans holds the mark too,
    // the four characters are expected in one run without any mention of the mono face.
    auto joined = s.Token(L"\u0628\u062A\u064E\u0643", {sans, sans, mono, sans});
    const std::string one = s.Runs(*joined);
    EXPECT_EQ(Count(one, "<a:t>"), 1u) << one;
    EXPECT_NE(one.find("<a:t>" + read + "</a:t>"), std::string::npos) << one;
    EXPECT_EQ(one.find("DejaVu Sans Mono"), std::string::npos) << one;
    // Here the letters are in the font without Arabic and the mark is in one that has it. The mark
    // cannot join its neighbours, which leaves three runs: kaf, the fatha, then teh and beh.
    auto apart = s.Token(L"\u0628\u062A\u064E\u0643", {latin, latin, sans, latin});
    const std::string three = s.Runs(*apart);
    EXPECT_EQ(Count(three, "<a:t>"), 3u) << three;
    EXPECT_NE(three.find("<a:t>\xD9\x8E</a:t>"), std::string::npos) << three;
}

// Hebrew letters go out in output order, and the token keeps that order;
// without the reordering the characters stay as they were read.
TEST(MorxPresentationRuns, RightToLeftTextInOutputOrder)
{
    for (const bool reorder : {true, false}) {
        Slide s;
        // Has to be set before Runs(), which does the reordering as it writes.
        s.options.ReorderRightToLeft = reorder;
        const int id = s.Font(L"Serif", 12, 0);
        const std::wstring read = L"\u05D0\u05D1\u05D2";
        const std::wstring shown = reorder ? L"\u05D2\u05D1\u05D0" : read;
        auto t = s.Token(read, {id});
        const std::string runs = s.Runs(*t);
        EXPECT_NE(runs.find("<a:t>" + Corvane::Bast::U16ToU8(shown) + "</a:t>"), std::string::npos) << runs;
        // Reordering changes the token itself and not just the text written, so code that reads
        // the token afterwards sees the output order.
        EXPECT_EQ(t->GetText(), shown);
    }
}

TEST(MorxPresentationRuns, AFontChangeStartsARunAndOnlyTheFirstHasTheTab)
{
    Slide s;
    // The second font is registered at 10 points while the token's own size stays 12. The expected
    // sz="1000" shows that the registered size wins for a font the registry knows.
    const int a = s.Font(L"Serif", 12, 0), b = s.Font(L"Sans", 10, 0x00FF00);
    auto t = s.Token(L"abcd", {a, a, b, b});
    const std::string runs = s.Runs(*t, true);
    EXPECT_EQ(Count(runs, "<a:r>"), 2u);
    // The tab is put inside the text of the first run, before its first character. The second run
    // must start directly with its own text.
    EXPECT_NE(runs.find("<a:t>\tab</a:t>"), std::string::npos);
    EXPECT_NE(runs.find("<a:t>cd</a:t>"), std::string::npos);
    EXPECT_NE(runs.find("sz=\"1000\""), std::string::npos);
    EXPECT_NE(runs.find("val=\"00FF00\""), std::string::npos);
}

TEST(MorxPresentationRuns, UnknownFontAndEscapedText)
{
    Slide s;
    const int odd = s.Font(L"A\"<&>", 12, 0);
    // Characters XML cannot hold are dropped, markup characters escaped,
    // the font name escaped in its attributes.
    auto t = s.Token(std::wstring(L"x<&\x01y") + wchar_t(0xD800) + L"\U0001F600", {odd});
    const std::string runs = s.Runs(*t);
    EXPECT_NE(runs.find("typeface=\"A&quot;&lt;&amp;&gt;\""), std::string::npos) << runs;
    EXPECT_NE(runs.find("<a:t>x&lt;&amp;y\xEF\xBF\xBD\xF0\x9F\x98\x80</a:t>"), std::string::npos) << runs;
    // A font the registry does not hold: Times New Roman at the token's
    // size, black.
    auto plain = s.Token(L"z", {99}, 9);
    const std::string fallback = s.Runs(*plain);
    EXPECT_NE(fallback.find("sz=\"900\""), std::string::npos);
    EXPECT_NE(fallback.find("typeface=\"Times New Roman\""), std::string::npos);
    EXPECT_NE(fallback.find("val=\"000000\""), std::string::npos);
}

TEST(MorxPresentationRuns, SizesStayInTheRangeReadersAccept)
{
    // Written sizes are held between 100 and 400000, that is 1 to 4000 points. 5000 points would
    // be 500000 and is cut to 400000; 0.2 would be 20 and is raised to 100. 1e300 fits no integer
    // type, so the limit has to be applied before the value is converted to one.
    for (const auto& [size, written] : std::vector<std::pair<double, std::string>>{
             {5000, "sz=\"400000\""}, {0.2, "sz=\"100\""}, {1e300, "sz=\"400000\""}}) {
        Slide s;
        // The font has 12 points, so a scale of size / 12 makes the product the size under test.
        auto t = s.Token(L"x", {s.Font(L"Serif", 12, 0)}, 12, size / 12);
        EXPECT_NE(s.Runs(*t).find(written), std::string::npos) << size;
    }
    // A box cannot have negative sides.
    Slide s;
    s.writer.WritePPTTextBoxStart(-5, -5, -10, -1);
    // There are 12700 EMU to a point, so -5 becomes -63500. A position may be negative and is
    // kept; width and height are raised to 0.
    EXPECT_NE(s.writer.pptSlideBody.text.find("<a:off x=\"-63500\" y=\"-63500\"/>\n          <a:ext cx=\"0\" cy=\"0\"/>"),
              std::string::npos);
}

TEST(MorxPresentationFragments, TextBoxHeadAndTabList)
{
    Slide s;
    s.writer.WritePPTTextBoxStart(72, 10, 100, 20);
    const std::string& head = s.writer.pptSlideBody.text;
    EXPECT_NE(head.find("<p:cNvPr id=\"2\" name=\"TextBox 2\"/>"), std::string::npos);
    // Points times 12700: 72 gives 914400, 10 gives 127000, 100 gives 1270000 and 20 gives 254000.
    EXPECT_NE(head.find("<a:off x=\"914400\" y=\"127000\"/>"), std::string::npos);
    EXPECT_NE(head.find("<a:ext cx=\"1270000\" cy=\"254000\"/>"), std::string::npos);
    // The box took number 2 for both its id and its name, and the counter has moved on to the
    // number of the next shape.
    EXPECT_EQ(s.writer.shapeCounter, 3);

    s.writer.pptSlideBody.text = "headtail";
    // The first argument is the offset in the body at which the list is inserted, here between
    // "head" and "tail". An empty list of stops still writes the enclosing element.
    s.writer.InsertPPTTabList(4, {});
    EXPECT_EQ(s.writer.pptSlideBody.text, "head<a:tabLst>\n</a:tabLst>\ntail");
    s.writer.pptSlideBody.text = "headtail";
    // Each stop is written times 100, 12 as 1200. Callers therefore pass hundredths of the final
    // EMU value: a stop at 228 points is 28956.
    s.writer.InsertPPTTabList(4, {12, 345});
    EXPECT_EQ(s.writer.pptSlideBody.text,
              "head<a:tabLst>\n  <a:tab pos=\"1200\" algn=\"l\" />\n  <a:tab pos=\"34500\" algn=\"l\" />\n"
              "</a:tabLst>\ntail");
}

TEST(MorxPresentationFragments, EachItemOfABlockIsATextBox)
{
    Slide s;
    const int id = s.Font(L"Serif", 12, 0);
    auto first = s.Token(L"one", {id});
    auto second = s.Token(L"two", {id});
    first->x1 = 72;
    first->x2 = 100;
    second->x1 = 110;
    second->x2 = 140;
    // The writer is given just the first token, so the second one is reached through these links.
    first->next = second.get();
    second->previous = first.get();
    first->groupId = second->groupId = 0;
    s.writer.lastPlainItemY = 0;
    s.writer.WritePositionedText(first.get(), false, 0, 1, false);
    const std::string& body = s.writer.pptSlideBody.text;
    EXPECT_EQ(Count(body, "<p:sp>"), 2u);
    EXPECT_EQ(Count(body, "</p:sp>"), 2u);
    // The first box takes number 2, so the second must be named with 3; a repeated number would
    // mean the counter did not advance between items.
    EXPECT_NE(body.find("name=\"TextBox 3\""), std::string::npos);
    EXPECT_NE(body.find("<a:t>one</a:t>"), std::string::npos);
    EXPECT_NE(body.find("<a:t>two</a:t>"), std::string::npos);
    // Nothing of the block reaches the RTF body.
    EXPECT_EQ(s.writer.GetRTFBodyStream().text.find("one"), std::string::npos);
}

TEST(MorxPresentationFragments, FlowingLinesAreOneBoxWithBreaksSpacesAndTabs)
{
    Slide s;
    const int id = s.Font(L"Serif", 10, 0);
    // Line 0: "one two" (a space apart) and "far" after a wide gap; line 1:
    // "next".
    struct Word {
        const wchar_t* text;
        float x1, x2;
        int row;
    };
    // The gaps decide what is written between words: 90 to 93 is 3 points and gives a space, 110
    // to 300 is 190 points and gives a tab. The change of row before "next" gives a line break.
    const Word words[] = {{L"one", 72, 90, 0}, {L"two", 93, 110, 0}, {L"far", 300, 320, 0}, {L"next", 72, 95, 1}};
    std::vector<std::unique_ptr<Morx::TextToken>> tokens;
    for (const Word& w : words) {
        auto t = s.Token(w.text, {id}, 10);
        t->x1 = w.x1;
        t->x2 = w.x2;
        t->y1 = 110.0f + 12 * w.row;
        t->y2 = 100.0f + 12 * w.row;
        t->row = w.row;
        if (!tokens.empty()) {
            // Raw links into tokens that the vector owns. They stay valid when the vector grows,
            // since moving a unique_ptr does not move the token it points to.
            tokens.back()->next = t.get();
            t->previous = tokens.back().get();
        }
        tokens.push_back(std::move(t));
    }
    s.writer.WritePPTFlowingBlock(tokens.front().get(), tokens.back().get(), 72, 2, 240, 2200);
    const std::string& body = s.writer.pptSlideBody.text;
    EXPECT_EQ(Count(body, "<p:sp>"), 1u);
    EXPECT_EQ(Count(body, "<a:br>"), 1u);
    // Just one run holds a lone space: the one between "one" and "two". The wide gap and the line
    // break must not add another.
    EXPECT_EQ(Count(body, "<a:t> </a:t>"), 1u);
    // The far word's tab stop: 228 points from the box's left edge.
    EXPECT_NE(body.find("<a:tabLst>\n  <a:tab pos=\"2895600\" algn=\"l\" />\n</a:tabLst>\n          </a:pPr>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<a:t>\tfar</a:t>"), std::string::npos);
    const std::size_t one = body.find("<a:t>one</a:t>"), next = body.find("<a:t>next</a:t>");
    // Needed before the comparisons below: a missing word would give npos, which is greater than
    // any position, and the order check would pass.
    ASSERT_NE(next, std::string::npos);
    EXPECT_LT(one, body.find("<a:br>"));
    EXPECT_LT(body.find("<a:br>"), next);
    // The box ends with the empty paragraph holding the end properties.
    EXPECT_NE(body.find("<a:endParaRPr lang=\"en-CA\" sz=\"1000\">"), std::string::npos);
    const std::string end = "</a:endParaRPr>\n        </a:p>\n      </p:txBody>\n    </p:sp>\n";
    // Stops the test when the body is too short; the subtraction below would otherwise wrap
    // around, and substr would throw.
    ASSERT_GE(body.size(), end.size());
    EXPECT_EQ(body.substr(body.size() - end.size()), end);
}

// An indented first line reaches its place by a tab, not by a first-line
// indent: readers that fit the box to its text leave the indent out and
// wrap the line.
TEST(MorxPresentationFragments, AnIndentedFirstLineStartsWithATab)
{
    Slide s;
    const int id = s.Font(L"Serif", 10, 0);
    auto first = s.Token(L"Indented", {id}, 10);
    auto second = s.Token(L"next", {id}, 10);
    // The first line starts at 90, 18 points right of the block's edge at 72; the second starts on
    // the edge itself.
    first->x1 = 90, first->x2 = 130, first->y1 = 110, first->y2 = 100, first->row = 0;
    second->x1 = 72, second->x2 = 95, second->y1 = 122, second->y2 = 112, second->row = 1;
    first->next = second.get();
    second->previous = first.get();
    s.writer.WritePPTFlowingBlock(first.get(), second.get(), 72, 2, 240, 2200);
    const std::string& body = s.writer.pptSlideBody.text;
    EXPECT_EQ(body.find("indent="), std::string::npos) << body;
    // 18 points from the box's left edge.
    EXPECT_NE(body.find("<a:tabLst>\n  <a:tab pos=\"228600\" algn=\"l\" />\n</a:tabLst>\n          </a:pPr>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<a:t>\tIndented</a:t>"), std::string::npos);
    EXPECT_NE(body.find("<a:t>next</a:t>"), std::string::npos);
    // A line that starts at the box's edge needs no tab; one here would push it to the stop meant
    // for the first line.
    EXPECT_EQ(body.find("<a:t>\tnext</a:t>"), std::string::npos);
}

// A picture of plain grey pixels.
class GreyImage final : public Morx::Image {
public:
    GreyImage(std::uint32_t w, std::uint32_t h) { width = w, height = h; }
    // The arguments are ignored: whatever is asked for, the result has the image's full size.
    std::shared_ptr<Morx::ImageConverter> ProduceImage(std::uint32_t, const double*, bool, std::int16_t, int) override
    {
        // Three bytes per pixel without padding, matching the 24 bits and the row length of width
        // * 3 given below. The cast makes the product a size_t, so it does not wrap at 32 bits.
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3, 128);
        return std::make_shared<Morx::ImageConverter>(pixels.data(), width, height, 24, width * 3, false, nullptr);
    }
};

// The slide's pictures are JPEG media parts related from the slide and
// drawn before its text boxes; the next slide starts without them.
TEST(MorxPresentationFragments, PicturesAreMediaPartsOfTheirSlide)
{
    Tavro::Test::TempDir dir("morx-pptx");
    Slide s;
    // The package must be open before the pictures are written, since they become parts of it.
    s.writer.package.Open(dir.WPath("p.pptx"));
    auto image = std::make_shared<GreyImage>(8, 6);
    // The box is left, top, right, bottom: 72, 100, 172, 150 is 100 points wide and 50 high, which
    // the slide states as 1270000 by 635000 EMU. Both tokens share one image object, yet each is
    // expected to get a media part of its own.
    Morx::BitmapToken a(Morx::TokenBox(72, 100, 172, 150), 0, nullptr, 3, 0, nullptr, 0, 0, image);
    Morx::BitmapToken b(Morx::TokenBox(300, 300, 340, 340), 0, nullptr, 4, 0, nullptr, 0, 0, image);
    for (Morx::BitmapToken* t : {&a, &b}) {
        t->use = true;
        t->rightEdge = t->x2;
    }
    a.next = &b;
    b.previous = &a;
    // Text is put into the body before the pictures are written, so the order checked below cannot
    // come from the order of the calls.
    s.writer.pptSlideBody << "    <p:sp>text</p:sp>\n";
    s.writer.WritePictureItems(&a);
    // The first call ends the slide with the pictures. The second writes a slide with nothing
    // added in between, which shows that pictures and relationships were reset.
    s.writer.WritePPTSlide();
    s.writer.WritePPTSlide();
    s.writer.package.Close();
    std::map<std::string, std::string> parts;
    for (const auto& e : Tavro::Test::ReadZipEntries(dir / "p.pptx")) parts[e.name] = e.data;
    for (const char* name : {"ppt/media/image1.jpeg", "ppt/media/image2.jpeg"}) {
        ASSERT_EQ(parts.count(name), 1u) << name;
        // FF D8 FF is how a JPEG file begins. rfind with position 0 tests the start of the data
        // alone.
        EXPECT_EQ(parts[name].rfind("\xFF\xD8\xFF", 0), 0u) << name;
    }
    // operator[] adds an empty string for a name that is missing, so an absent part fails the
    // checks for its content. References into a std::map stay valid when later lookups insert.
    const std::string& slide = parts["ppt/slides/slide1.xml"];
    EXPECT_EQ(Count(slide, "<p:pic>"), 2u);
    EXPECT_LT(slide.rfind("</p:pic>"), slide.find("<p:sp>text"));
    EXPECT_NE(slide.find("<a:blip r:embed=\"rId2\"/>"), std::string::npos) << slide;
    EXPECT_NE(slide.find("<a:off x=\"914400\" y=\"1270000\"/>\n          <a:ext cx=\"1270000\" cy=\"635000\"/>"),
              std::string::npos)
        << slide;
    const std::string& rels = parts["ppt/slides/_rels/slide1.xml.rels"];
    EXPECT_NE(rels.find("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "image\" Target=\"../media/image2.jpeg\""),
              std::string::npos)
        << rels;
    // A slide without pictures still has one relationship, which is why the first picture above is
    // rId2. The space after the name keeps the enclosing Relationships element out of the count.
    EXPECT_EQ(Count(parts["ppt/slides/_rels/slide2.xml.rels"], "<Relationship "), 1u);
    EXPECT_EQ(Count(parts["ppt/slides/slide2.xml"], "<p:pic>"), 0u);
}

class MorxPresentationPackage : public Tavro::Test::MorxStarted {};

// Builds a page with one line of text per entry, the first at 60 and each next one 20 lower, all
// starting at 40. An empty list gives a blank page.
Tavro::Replay::TablePage SlidePage(double width, double height, const std::vector<std::wstring>& lines,
                                   const std::wstring& font = L"Helvetica")
{
    Tavro::Replay::TablePage table;
    table.width = width;
    table.height = height;
    const auto f = std::make_shared<Tavro::Replay::ReplayFont>(font);
    for (std::size_t k = 0; k < lines.size(); ++k)
        Tavro::Test::AddGlyphLine(table, lines[k], 40, 60 + 20.0 * double(k), 10, f);
    return table;
}

// Selects every page in document order, each with its whole unrotated rectangle as the one area to
// convert. Page numbers start at 1.
std::vector<Morx::PageSelection> Selection(Morx::Document& doc)
{
    std::vector<Morx::PageSelection> list;
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) {
        const auto page = doc.GetPage(n);
        list.push_back({page, {page->GetUnrotatedPageRect()}});
    }
    return list;
}

TEST_F(MorxPresentationPackage, ASlidePerPageAtTheFirstPagesSize)
{
    Tavro::Test::TempDir dir("morx-pptx");
    // The pages differ in size so that the test can tell whose size the presentation takes, and
    // the last one is blank to show that it still gets a slide.
    Tavro::Test::TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{
        SlidePage(400, 300, {L"a \"&< b"}, L"a\"&<"), SlidePage(612, 792, {L"page two"}), SlidePage(612, 792, {})});
    std::string out;
    std::vector<std::wstring> temp;
    // The constructor does the whole conversion, and the temporary is gone at the end of the
    // statement, so the package can be read on the next lines.
    Morx::PDF2Document(Morx::DocumentInformation(), Selection(doc), doc.GetOptions(), dir.WPath("d.pptx"), out, temp,
                       nullptr, Morx::DocumentOutputKind::presentationML);
    std::map<std::string, std::string> parts;
    for (const auto& e : Tavro::Test::ReadZipEntries(dir / "d.pptx")) parts[e.name] = e.data;
    for (const char* name : {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
                             "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
                             "ppt/slideMasters/slideMaster1.xml", "ppt/slideLayouts/slideLayout1.xml",
                             "ppt/theme/theme1.xml", "ppt/slides/slide3.xml", "ppt/slides/_rels/slide3.xml.rels"})
        EXPECT_EQ(parts.count(name), 1u) << name;
    EXPECT_EQ(parts.count("ppt/slides/slide4.xml"), 0u);
    const std::string& presentation = parts["ppt/presentation.xml"];
    // The size of the first page, 400 by 300 points, times 12700. The 612 by 792 of the later
    // pages does not appear here.
    EXPECT_NE(presentation.find("<p:sldSz cx=\"5080000\" cy=\"3810000\"/>"), std::string::npos) << presentation;
    // The trailing space keeps the enclosing sldIdLst element from being counted as a slide.
    EXPECT_EQ(Count(presentation, "<p:sldId "), 3u);
    EXPECT_NE(parts["ppt/_rels/presentation.xml.rels"].find("Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/"
                                                            "officeDocument/2006/relationships/slide\" Target=\"slides/"
                                                            "slide3.xml\""),
              std::string::npos);
    EXPECT_NE(parts["[Content_Types].xml"].find("PartName=\"/ppt/slides/slide3.xml\""), std::string::npos);
    // The first slide's text escaped, its typeface too; the third slide
    // has no boxes.
    const std::string& first = parts["ppt/slides/slide1.xml"];
    EXPECT_NE(first.find("&quot;&amp;&lt;"), std::string::npos);
    // In the page's text a space separates the a from the quote, so this exact sequence could come
    // only from an unescaped typeface name.
    EXPECT_EQ(first.find("a\"&<"), std::string::npos);
    EXPECT_NE(parts["ppt/slides/slide2.xml"].find("page"), std::string::npos);
    EXPECT_EQ(Count(parts["ppt/slides/slide3.xml"], "<p:sp>"), 0u);

    // An existing package is left alone; a package needs a path.
    EXPECT_EQ(Tavro::Test::CodeOf([&] {
                  Morx::PDF2Document(Morx::DocumentInformation(), Selection(doc), doc.GetOptions(), dir.WPath("d.pptx"),
                                     out, temp, nullptr, Morx::DocumentOutputKind::presentationML);
              }),
              "Morx::fileCreate");
    // The failed conversion must not have touched the file: it still opens and has as many entries
    // as before.
    EXPECT_EQ(Tavro::Test::ReadZipEntries(dir / "d.pptx").size(), parts.size());
    // The output string is passed here as well, but it does not stand in for a path: with an empty
    // one the conversion is refused.
    EXPECT_EQ(Tavro::Test::CodeOf([&] {
                  Morx::PDF2Document(Morx::DocumentInformation(), Selection(doc), doc.GetOptions(), std::wstring(), out,
                                     temp, nullptr, Morx::DocumentOutputKind::presentationML);
              }),
              "Morx::wrongParam");
}

}  // namespace presentation_test
