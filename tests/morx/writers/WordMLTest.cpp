// Word-processing packages: the runs of a token with their properties and
// links, the paragraph fragments, section properties, tables, flowing
// paragraph heads, column sections, pictures as media parts and the
// package around the body.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>

#include "TestUtil.h"
#include "bast/Strings.h"
#include "morx/Image.h"
#include "morx/TextPagesFixture.h"
#include "morx/Draw.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/MorxStarted.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/ImageConversion.h"
#include "morx/writers/WordML.h"
#include "morx/writers/ZipEntries.h"
#include "tools/ReplayDrawer.h"

namespace wordml_test {

namespace Morx = Corvane::Morx;
using Tavro::Test::TempDir;

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The paragraphs that hold text (filler lines and the page's first line
// hold none).
std::size_t TextParagraphs(const std::string& body)
{
    std::size_t n = 0;
    for (std::size_t at = body.find("   <w:p>\n"); at != std::string::npos; at = body.find("   <w:p>\n", at + 1)) {
        const std::size_t end = body.find("   </w:p>\n", at);
        if (body.substr(at, end - at).find("<w:t") != std::string::npos) ++n;
    }
    return n;
}

// A writer of word-processing output over a page's tokenizer holding
// hand-made tables and an ordered chain of items.
class WordPage {
public:
    explicit WordPage(Morx::DocumentOutputKind kind = Morx::DocumentOutputKind::wordprocessingML)
        : doc(std::vector<Tavro::Replay::TablePage>{Tavro::Replay::TablePage{612, 792, {}}}),
          fonts(std::make_shared<Morx::FontTrackers>()),
          tokenizer(std::make_unique<Morx::Tokenizer>(doc.GetPage(1), options, fonts, Morx::DrawSettings(options))),
          writer(options, fonts, kind)
    {
        writer.SetPageContent(tokenizer.get());
        writer.SetWarnings(&warnings);
    }
    // A table whose rules run the whole grid but where gaps leaves them
    // out: {horizontal, line, from, to}.
    struct Gap {
        bool horizontal;
        int line;
        double from, to;
    };
    int Table(const std::vector<int>& ys, const std::vector<int>& xs, const std::vector<Gap>& gaps = {})
    {
        Morx::RuledTable table;
        table.horizontalLinePositions = ys;
        table.verticalLinePositions = xs;
        auto add = [&](bool horizontal, int line, double from, double to, double position) {
            std::vector<std::pair<double, double>> pieces{{from, to}};
            for (const Gap& g : gaps) {
                if (g.horizontal != horizontal || g.line != line) continue;
                std::vector<std::pair<double, double>> cut;
                for (const auto& [a, b] : pieces) {
                    if (g.from > a) cut.push_back({a, std::min(b, g.from)});
                    if (g.to < b) cut.push_back({std::max(a, g.to), b});
                }
                pieces = cut;
            }
            for (const auto& [a, b] : pieces) {
                (horizontal ? table.horizontalSegments : table.verticalSegments).push_back({a, b, position, 0, 0});
                (horizontal ? table.horizontalLineOfSegment : table.verticalLineOfSegment).push_back(line);
            }
        };
        for (std::size_t k = 0; k < ys.size(); ++k) add(true, int(k), xs.front(), xs.back(), ys[k]);
        for (std::size_t k = 0; k < xs.size(); ++k) add(false, int(k), ys.front(), ys.back(), xs[k]);
        table.rowCount = int(ys.size()) - 1;
        table.columnCount = int(xs.size()) - 1;
        table.lastHorizontalIndex = int(table.horizontalSegments.size()) - 1;
        table.lastVerticalIndex = int(table.verticalSegments.size()) - 1;
        tokenizer->ruledTables.push_back(table);
        return int(tokenizer->ruledTables.size()) - 1;
    }
    Morx::Token* Word(const std::wstring& text, float x1, float x2, float bottom, float top, int row, int group = 0,
                      int fontId = 0)
    {
        auto* t = new Morx::TextToken(x1, x2, bottom, top, false);
        for (std::size_t i = 0; i < text.size(); ++i)
            t->AddCharBack(text[i], fontId, x1 + (x2 - x1) * float(i) / float(text.size()), {}, false);
        t->use = true;
        t->excluded = false;
        t->AsText().fontSize = std::max(1.0, double(bottom - top));
        t->row = row;
        t->rowValue = int(bottom);
        t->column = 1;
        t->groupId = group;
        if (tail) {
            tail->next = t;
            t->previous = tail;
        } else {
            tokenizer->firstOrderedToken = t;
        }
        tail = t;
        return t;
    }
    const std::string& Body() { return writer.wmlBody.text; }

    Morx::Options options;
    Tavro::Test::TextLinesDocument doc;
    std::shared_ptr<Morx::FontTrackers> fonts;
    std::unique_ptr<Morx::Tokenizer> tokenizer;
    Morx::PDF2Document writer;
    std::vector<Morx::ConversionWarning> warnings;
    Morx::Token* tail{nullptr};
};

TEST(MorxWordML, TokenRuns)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::vector<Morx::HyperlinkRun> links;  // empty: the token's own detection
        int spaceMode;
        std::size_t runs, hyperlinks;
        std::vector<std::string> written;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"one run, spaces both sides", L"plain", {}, 2, 1, 0,
         {"            <w:t xml:space=\"preserve\"> plain </w:t>\n"}, {}},
        {"web link in the middle", L"see http://a.example/x?a=1&b=2 now", {}, 0, 3, 1,
         {"         <w:hyperlink r:id=\"rId9\" w:history=\"1\">\n", "Target=\"http://a.example/x?a=1&amp;b=2\"",
          "TargetMode=\"External\"", ">see </w:t>", ">http://a.example/x?a=1&amp;b=2</w:t>", "> now</w:t>"},
         {}},
        {"mail link", L"mail me", {{1, 4, L"mailto:me@a.example"}}, 0, 2, 1,
         {"Target=\"mailto:me@a.example\""}, {}},
        // A script link keeps its text and gets no relationship.
        {"script link", L"click here", {{1, 5, L"javascript:alert(1)"}}, 0, 1, 0,
         {">click here</w:t>"}, {"javascript", "Relationship"}},
        // Characters XML 1.0 cannot hold are dropped, markup is escaped.
        {"escapes", std::wstring(L"a<&\"b") + wchar_t(1) + L"c" + wchar_t(0xFFFE) + wchar_t(0xD800) + L"\U0001F600",
         {}, 0, 1, 0, {">a&lt;&amp;&quot;bc\xEF\xBF\xBD\xF0\x9F\x98\x80</w:t>"}, {"\x01"}},
    };
    for (const Case& c : cases) {
        WordPage page;
        Morx::Token* t = page.Word(c.text, 72, 72 + 5 * float(c.text.size()), 110, 100, 0);
        if (!c.links.empty()) t->AsText().hyperlinks = c.links;
        Morx::TextOut out;
        page.writer.WriteMSWordTokenRuns(out, t, "", 0, c.spaceMode, false, 0, !c.links.empty(), 100);
        const std::string all = out.text + page.writer.wmlRelationships.text;
        EXPECT_EQ(Count(out.text, "          <w:r>\n"), c.runs) << c.name << "\n" << out.text;
        EXPECT_EQ(Count(out.text, "<w:hyperlink "), c.hyperlinks) << c.name;
        EXPECT_EQ(Count(out.text, "</w:hyperlink>"), c.hyperlinks) << c.name;
        EXPECT_EQ(Count(page.writer.wmlRelationships.text, "<Relationship "), c.hyperlinks) << c.name;
        EXPECT_EQ(page.writer.wmlRelationshipCount, 8 + int(c.hyperlinks)) << c.name;
        for (const std::string& w : c.written) EXPECT_TRUE(Has(all, w)) << c.name << ": " << w << "\n" << all;
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(all, a)) << c.name << ": " << a;
    }
}

// How many links a token's runs carry, where runs break inside a link, and
// which vertical offsets become a run position.
TEST(MorxWordML, TokenRunLinksAndPositions)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::vector<Morx::HyperlinkRun> links;
        int secondFontFrom;  // -1: one font
        int vOffset;
        std::size_t runs, hyperlinks;
        bool position;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        // A link whose text changes font: two runs in one link, one entry.
        {"font change inside a link", L"go here now", {{4, 7, L"http://a.example/"}}, 5, 0, 4, 1, false,
         {">go </w:t>", ">he</w:t>", ">re</w:t>", "> now</w:t>"}},
        {"two links", L"ab cd", {{1, 2, L"http://a.example/"}, {4, 5, L"http://b.example/"}}, -1, 0, 3, 2, false,
         {"Target=\"http://a.example/\"", "Target=\"http://b.example/\""}},
        // Of three or more only the first is written as a link.
        {"three links", L"ab cd ef",
         {{1, 2, L"http://a.example/"}, {4, 5, L"http://b.example/"}, {7, 8, L"http://c.example/"}}, -1, 0, 2, 1,
         false, {"Target=\"http://a.example/\"", ">ab</w:t>", "> cd ef</w:t>"}},
        {"offset 2", L"x", {}, -1, 2, 1, 0, false, {}},
        {"offset 3", L"x", {}, -1, 3, 1, 0, true, {"<w:position w:val=\"3\" />"}},
        {"offset -4", L"x", {}, -1, -4, 1, 0, true, {"<w:position w:val=\"-4\" />"}},
        {"offset 5", L"x", {}, -1, 5, 1, 0, false, {}},
    };
    for (const Case& c : cases) {
        WordPage page;
        const int plain = page.fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Arial"), 10);
        const int bold = page.fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Courier"), 10);
        Morx::Token* t = page.Word(c.text, 72, 72 + 5 * float(c.text.size()), 110, 100, 0, 0, plain);
        if (c.secondFontFrom >= 0)
            for (int i = c.secondFontFrom; i < int(c.text.size()); ++i) t->AsText().SetFontID(i, bold);
        t->AsText().hyperlinks = c.links;
        Morx::TextOut out;
        page.writer.WriteMSWordTokenRuns(out, t, "", c.vOffset, 0, false, 0, true, 100);
        const std::string all = out.text + page.writer.wmlRelationships.text;
        EXPECT_EQ(Count(out.text, "          <w:r>\n"), c.runs) << c.name << "\n" << out.text;
        EXPECT_EQ(Count(out.text, "<w:hyperlink "), c.hyperlinks) << c.name;
        EXPECT_EQ(Count(out.text, "</w:hyperlink>"), c.hyperlinks) << c.name;
        EXPECT_EQ(Count(page.writer.wmlRelationships.text, "<Relationship "), c.hyperlinks) << c.name;
        EXPECT_EQ(Has(out.text, "<w:position "), c.position) << c.name << "\n" << out.text;
        for (const std::string& w : c.written) EXPECT_TRUE(Has(all, w)) << c.name << ": " << w << "\n" << all;
    }
}

TEST(MorxWordML, RunPropertiesFromTheFont)
{
    WordPage page;
    const int blue = page.fonts->Add(0x0000FF, false, std::make_shared<Tavro::Replay::ReplayFont>(L"A&B \"C\" <D>"), 6);
    Morx::Token* t = page.Word(L"x2", 72, 90, 110, 100, 0, 0, blue);
    t->AsText().scriptRanges.push_back({1, 1, 1});
    Morx::TextOut out;
    page.writer.WriteMSWordTokenRuns(out, t, "<pending/>", 4, 0, true, 0, false, 100);
    const std::string& w = out.text;
    EXPECT_EQ(w.find("<pending/>"), 0u);
    EXPECT_EQ(Count(w, "<pending/>"), 1u);
    EXPECT_EQ(Count(w, "<w:rFonts w:ascii=\"A&amp;B &quot;C&quot; &lt;D&gt;\""), 2u) << w;
    EXPECT_EQ(Count(w, "<w:color w:val=\"0000FF\" />"), 2u);
    // The raised character: 3 x 6 + 0.49 half-points.
    EXPECT_TRUE(Has(w, "<w:sz w:val=\"18\" /> \n            <w:szCs w:val=\"18\" /> \n"
                       "            <w:vertAlign w:val=\"superscript\" />"))
        << w;
    EXPECT_EQ(Count(w, "<w:position w:val=\"4\" />"), 2u);
    // Only the first run carries the column break.
    EXPECT_EQ(Count(w, "<w:br w:type=\"column\" />"), 1u);
    EXPECT_LT(w.find("<w:br w:type=\"column\" />"), w.find(">x</w:t>"));
}

// Text drawn right to left goes out in reading order; each character
// keeps its font, its raised range and its link on the way.
TEST(MorxWordML, RightToLeftCharactersKeepTheirFontsRangesAndLinks)
{
    const std::string alef = "\xD7\x90", bet = "\xD7\x91", gimel = "\xD7\x92";
    struct Case {
        const char* what;
        std::wstring drawn;
        std::vector<int> fontOf;  // 0: Arial, 1: Courier, per drawn character
        std::vector<Morx::ScriptRange> ranges;
        std::vector<Morx::HyperlinkRun> links;
        std::vector<std::string> runs;  // per run in reading order: text, then what its properties hold
    };
    const Case cases[] = {
        {"a raised letter in a font of its own", L"\u05D0\u05D1\u05D2", {0, 0, 1}, {{2, 2, 1}}, {},
         {gimel, "Courier", "superscript", bet + alef, "Arial", ""}},
        {"a link beside the Hebrew words", L"www.a.com \u05D1\u05D0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {},
         {{1, 9, L"http://www.a.com"}}, {alef + bet + " ", "Arial", "", "www.a.com", "Arial", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WordPage page;
        const int fonts[] = {page.fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Arial"), 10),
                             page.fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Courier"), 10)};
        page.writer.paragraphDirection = Morx::TextDirection::rightToLeft;
        Morx::Token* t = page.Word(c.drawn, 72, 150, 110, 100, 0, 0, fonts[0]);
        for (std::size_t i = 0; i < c.fontOf.size(); ++i) t->AsText().SetFontID(int(i), fonts[c.fontOf[i]]);
        t->AsText().scriptRanges = c.ranges;
        t->AsText().hyperlinks = c.links;
        Morx::TextOut out;
        page.writer.WriteMSWordTokenRuns(out, t, "", 0, 0, false, 0, true, 100);
        const std::string& w = out.text;
        std::size_t at = 0;
        for (std::size_t k = 0; k < c.runs.size(); k += 3) {
            const std::size_t text = w.find("<w:t xml:space=\"preserve\">" + c.runs[k] + "</w:t>", at);
            if (text == std::string::npos) {
                ADD_FAILURE() << "run " << k / 3 << ": " << w;
                break;
            }
            const std::string head = w.substr(at, text - at);
            EXPECT_TRUE(Has(head, "w:ascii=\"" + c.runs[k + 1] + "\"")) << head;
            EXPECT_EQ(Has(head, "superscript"), !c.runs[k + 2].empty()) << head;
            at = text + 1;
        }
        EXPECT_EQ(Count(w, "<w:r>"), c.runs.size() / 3) << w;
        if (!c.links.empty()) {
            const std::size_t open = w.find("<w:hyperlink"), close = w.find("</w:hyperlink>");
            ASSERT_NE(close, std::string::npos) << w;
            EXPECT_EQ(w.substr(open, close - open).find(alef), std::string::npos) << w;
            EXPECT_TRUE(Has(w.substr(open, close - open), ">www.a.com</w:t>")) << w;
        }
    }
}

// A vowel mark drawn in another font than its letters goes out in their
// run, in their font, when that font has a glyph for it: a run of its own
// would break the word's joining. A mark the letters' font cannot show
// keeps its own font (and run). The same in WordprocessingML, RTF and ODF.
class MorxWordMLFonts : public Tavro::Test::MorxStarted {};

TEST_F(MorxWordMLFonts, MarksStayInTheRunOfTheirLetters)
{
    // Fonts by index: DejaVu Sans (Arabic and Hebrew letters and marks),
    // DejaVu Sans Mono (a second face with Arabic marks), Liberation Sans
    // (Hebrew points, no Arabic), and a font that is not installed.
    const wchar_t* names[] = {L"DejaVu Sans", L"DejaVu Sans Mono", L"Liberation Sans", L"No Such Font Anywhere"};
    struct Case {
        const char* what;
        std::wstring drawn;       // as drawn, left to right
        std::vector<int> fontOf;  // per drawn character
        std::wstring read;        // in reading order
        bool oneRun;
    };
    const Case cases[] = {
        // kaf with fatha, teh, beh: the fatha from the monospaced face.
        {"an Arabic fatha of another face", L"\u0628\u062A\u064E\u0643", {0, 0, 1, 0}, L"\u0643\u064E\u062A\u0628", true},
        {"a shadda and a fatha of another face", L"\u0628\u064E\u0651\u062A", {0, 1, 1, 0}, L"\u062A\u0651\u064E\u0628",
         true},
        {"a Hebrew qamats of another font", L"\u05D1\u05B8\u05D0", {0, 2, 0}, L"\u05D0\u05B8\u05D1", true},
        {"letters of a font that cannot be read", L"\u0628\u062A\u064E\u0643", {3, 3, 0, 3}, L"\u0643\u064E\u062A\u0628",
         true},
        // Liberation Sans has no fatha: the mark keeps DejaVu Sans.
        {"letters of a font without the mark", L"\u0628\u062A\u064E\u0643", {2, 2, 0, 2}, L"\u0643\u064E\u062A\u0628",
         false},
    };
    for (const auto kind : {Morx::DocumentOutputKind::wordprocessingML, Morx::DocumentOutputKind::exactRtf,
                            Morx::DocumentOutputKind::odfText}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in " +
                         (kind == Morx::DocumentOutputKind::wordprocessingML ? "WordprocessingML"
                          : kind == Morx::DocumentOutputKind::exactRtf       ? "RTF"
                                                                             : "ODF"));
            WordPage page(kind);
            std::vector<int> fonts;
            for (const wchar_t* name : names)
                fonts.push_back(page.fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(name), 12));
            page.writer.paragraphDirection = Morx::TextDirection::rightToLeft;
            Morx::Token* t = page.Word(c.drawn, 72, 110, 100, 88, 0, 0, fonts[0]);
            for (std::size_t i = 0; i < c.fontOf.size(); ++i) t->AsText().SetFontID(int(i), fonts[std::size_t(c.fontOf[i])]);
            std::string out, word;
            if (kind == Morx::DocumentOutputKind::wordprocessingML) {
                Morx::TextOut runs;
                page.writer.WriteMSWordTokenRuns(runs, t, "", 0, 0, false, 0, true, 100);
                out = runs.text;
                word = Corvane::Bast::U16ToU8(c.read);
            } else if (kind == Morx::DocumentOutputKind::exactRtf) {
                page.writer.WriteTokenText(t, false, false, 0, false);
                out = page.writer.GetRTFBodyStream().text;
                for (wchar_t ch : c.read) word += "\\u" + std::to_string(int(ch)) + "?";
            } else {
                page.writer.WriteODFParagraphStyle("");
                page.writer.WriteODFParagraph("");
                page.writer.WriteTokenText(t, false, false, 0, false);
                out = page.writer.odfBody.text;
                word = Corvane::Bast::U16ToU8(c.read);
            }
            // The word stands in one piece, or its mark apart.
            EXPECT_EQ(out.find(word) != std::string::npos, c.oneRun) << out;
            if (kind == Morx::DocumentOutputKind::wordprocessingML) {
                EXPECT_EQ(Count(out, "<w:r>"), c.oneRun ? 1u : 3u) << out;
                EXPECT_EQ(Count(out, "DejaVu Sans Mono"), 0u) << out;
            }
        }
    }
}

// Arabic letters are drawn joined: an Arabic word is as wide as its joined
// forms, narrower than the same letters standing alone; a lam and its alef
// are one ligature. The page's chain holds them left to right.
TEST_F(MorxWordMLFonts, ArabicWordsAreMeasuredJoined)
{
    WordPage page;
    const int face = page.fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"DejaVu Sans"), 10);
    auto estimate = [&](const std::wstring& text) {
        return page.writer.EstimateTokenWidth(page.Word(text, 72, 72 + 6 * float(text.size()), 100, 90, 0, 0, face));
    };
    struct Case {
        std::wstring letters, joined, isolated;
    };
    const Case cases[] = {
        {L"\u064A\u0628\u0631\u0639", L"\uFEF2\uFE91\uFEAE\uFECB", L"\uFEF1\uFE8F\uFEAD\uFEC9"},
        {L"\u0645\u0627\u0644\u0633", L"\uFEE1\uFEFC\uFEB3", L"\uFEE1\uFE8D\uFEDD\uFEB1"},
    };
    for (const Case& c : cases) {
        const double letters = estimate(c.letters), joined = estimate(c.joined), isolated = estimate(c.isolated);
        EXPECT_NEAR(letters, joined, 1e-6);
        EXPECT_LT(joined, 0.95 * isolated);
    }
}

TEST(MorxWordML, StyleWordsOfAFontNameBecomeRunFormatting)
{
    WordPage page;
    const int styled = page.fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Arial Bold Italic"), 10);
    Morx::Token* t = page.Word(L"x", 72, 80, 110, 100, 0, 0, styled);
    Morx::TextOut out;
    page.writer.WriteMSWordTokenRuns(out, t, "", 0, 0, false, 0, false, 100);
    EXPECT_TRUE(Has(out.text, "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:eastAsia=\"Arial\" w:cs=\"Arial\" />\n"
                              "            <w:b />\n            <w:i />\n"))
        << out.text;
}

// A run's properties stand in the order the schema gives them.
TEST(MorxWordML, RunPropertiesInSchemaOrder)
{
    WordPage page;
    const int styled = page.fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Arial Bold Italic"), 10);
    const int underlined = page.fonts->GetOrAddVariant(styled, Morx::FontTrackers::underline);
    Morx::Token* t = page.Word(L"x", 72, 80, 110, 100, 0, 0, underlined);
    t->AsText().scriptRanges.push_back({0, 0, 1});
    Morx::TextOut out;
    page.writer.WriteMSWordTokenRuns(out, t, "", 4, 0, false, 0, false, 100);
    const std::string& w = out.text;
    std::size_t at = 0;
    for (const char* element : {"<w:rFonts ", "<w:b />", "<w:i />", "<w:color ", "<w:spacing ", "<w:w ",
                                "<w:position ", "<w:sz ", "<w:szCs ", "<w:u ", "<w:vertAlign "}) {
        const std::size_t found = w.find(element, at);
        ASSERT_NE(found, std::string::npos) << element << " after " << at << ": " << w;
        at = found;
    }
}

TEST(MorxWordML, SpacerParagraphAndTabStops)
{
    WordPage page;
    page.writer.WriteMSWordSpacerParagraph(0, 240, false);
    EXPECT_EQ(page.Body(),
              "   <w:p>\n    <w:pPr>\n      <w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\" />\n"
              "      <w:ind w:left=\"0\" />\n      <w:rPr>\n        <w:sz w:val=\"24\" />\n        <w:szCs w:val=\"24\" />\n"
              "      </w:rPr>\n    </w:pPr>\n   </w:p>\n");
    page.writer.wmlBody.text.clear();
    page.writer.wmlBody << "   <w:p>\n    <w:pPr>\n";
    const long long mark = page.writer.wmlBody.Position();
    page.writer.wmlBody << "      <w:jc w:val=\"left\" />\n    </w:pPr>\n   </w:p>\n";
    Morx::Token* t = page.Word(L"x", 72, 80, 110, 100, 0);
    page.writer.InsertMSWordTabStop(t, mark, 720, false);
    page.writer.InsertMSWordTabStop(t, mark, 1440, true);
    const std::string& body = page.Body();
    EXPECT_EQ(Count(body, "<w:tabs>"), 1u);
    const std::size_t first = body.find("<w:tab w:val=\"left\" w:pos=\"720\" />");
    const std::size_t second = body.find("<w:tab w:val=\"left\" w:leader=\"dot\" w:pos=\"1440\" />");
    ASSERT_NE(first, std::string::npos) << body;
    EXPECT_LT(first, second);
    EXPECT_LT(second, body.find("</w:tabs>"));
    EXPECT_LT(body.find("</w:tabs>"), body.find("<w:jc"));
    // The tab runs join the paragraph.
    EXPECT_EQ(Count(body, "       <w:tab />\n"), 2u);
    EXPECT_TRUE(page.writer.wmlBody.EndsWith("     </w:r>\n   </w:p>\n"));
}

// A tab run takes the face, size and colour of its token's first
// character; without that font in the registry, Times New Roman at the
// token's size in black.
TEST(MorxWordML, TabRunsTakeTheFirstCharactersFont)
{
    WordPage page;
    const int green = page.fonts->Add(0x00FF00, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Arial"), 12);
    struct Case {
        int fontId;
        const char* properties;
    };
    const Case cases[] = {
        {green,
         "         <w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:eastAsia=\"Arial\" w:cs=\"Arial\" />\n"
         "         <w:color w:val=\"00FF00\" /> \n         <w:sz w:val=\"24\" /> \n"
         "         <w:szCs w:val=\"24\" /> \n       </w:rPr>\n       <w:tab />\n"},
        {999,
         "         <w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"Times New Roman\""
         " w:cs=\"Times New Roman\" />\n"
         "         <w:color w:val=\"000000\" /> \n         <w:sz w:val=\"20\" /> \n"
         "         <w:szCs w:val=\"20\" /> \n       </w:rPr>\n       <w:tab />\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontId);
        page.writer.wmlBody.text.clear();
        // Type of 10 points: 20 half-points when the font is unknown.
        page.writer.WriteMSWordTabRun(page.Word(L"x", 72, 80, 110, 100, 0, 0, c.fontId));
        EXPECT_TRUE(Has(page.Body(), std::string("     <w:r>\n       <w:rPr>\n") + c.properties + "     </w:r>\n"))
            << page.Body();
    }
}

TEST(MorxWordML, PositionedLineTabKeepsItsLeader)
{
    // A word right of the group's left edge, first of its grid column, goes
    // on its line after a tab stop: a dotted one when dots led to it.
    for (const bool leader : {true, false}) {
        WordPage page;
        page.Word(L"Chapter", 72, 120, 110, 100, 1);
        Morx::Token* number = page.Word(L"12", 300, 312, 110, 100, 1);
        number->afterLeader = leader;
        page.writer.lastPlainItemY = 0;
        page.writer.groupLeft = 72;
        page.writer.WritePositionedText(page.tokenizer->firstOrderedToken, false);
        const std::string& body = page.Body();
        EXPECT_EQ(Count(body, "<w:tab w:val=\"left\" w:leader=\"dot\" w:pos=\"6000\" />"), leader ? 1u : 0u)
            << body;
        EXPECT_EQ(Count(body, "<w:tab w:val=\"left\" w:pos=\"6000\" />"), leader ? 0u : 1u) << body;
    }
}

TEST(MorxWordML, PositionedItemsEachInAFrameOfTheirOwn)
{
    // With a frame per item, each word of the line is a paragraph of its
    // own in a frame at its place, holding its own text only; RTF gives each
    // a positioned frame of no set width.
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::wordprocessingML}) {
        const bool wml = kind == Morx::DocumentOutputKind::wordprocessingML;
        SCOPED_TRACE(wml ? "wml" : "rtf");
        WordPage page(kind);
        page.Word(L"\u041f\u0440\u0438\u0432\u0435\u0442", 72, 120, 110, 100, 1);
        page.Word(L"\u03ba\u03cc\u03c3\u03bc\u03b5", 200, 240, 110, 100, 1);
        page.writer.lastPlainItemY = 0;
        page.writer.groupLeft = 72;
        page.writer.WritePositionedText(page.tokenizer->firstOrderedToken, true);
        if (!wml) {
            const std::string& rtf = page.writer.rtfBody.text;
            EXPECT_EQ(Count(rtf, "\\absw0 "), 2u) << rtf;
            EXPECT_TRUE(Has(rtf, "\\par\\pard\\qj\\pvpg\\phpg\\posx1440\\posy")) << rtf;
            EXPECT_TRUE(Has(rtf, "\\par\\pard\\qj\\pvpg\\phpg\\posx4000\\posy")) << rtf;
            continue;
        }
        const std::string& body = page.Body();
        // Widths of (48 + 5) and (40 + 5) points.
        const std::size_t a = body.find("<w:framePr w:w=\"1060\" w:wrap=\"auto\" w:vAnchor=\"page\" "
                                        "w:hAnchor=\"page\" w:x=\"1440\"");
        const std::size_t b = body.find("<w:framePr w:w=\"900\" w:wrap=\"auto\" w:vAnchor=\"page\" "
                                        "w:hAnchor=\"page\" w:x=\"4000\"");
        ASSERT_NE(a, std::string::npos) << body;
        ASSERT_NE(b, std::string::npos) << body;
        ASSERT_LT(a, b) << body;
        const std::string firstFrame = body.substr(a, body.find("   </w:p>\n", a) - a);
        const std::string secondFrame = body.substr(b, body.find("   </w:p>\n", b) - b);
        EXPECT_TRUE(Has(firstFrame, "\u041f\u0440\u0438\u0432\u0435\u0442")) << body;
        EXPECT_FALSE(Has(firstFrame, "\u03ba\u03cc\u03c3\u03bc\u03b5")) << body;
        EXPECT_TRUE(Has(secondFrame, "\u03ba\u03cc\u03c3\u03bc\u03b5")) << body;
        EXPECT_EQ(Count(body, "   <w:p>\n"), Count(body, "   </w:p>\n")) << body;
    }
}

TEST(MorxWordML, PositionedBlockLeavesOtherWritersItems)
{
    // Items of one group that belong to a flowing line, a column region or a
    // table end the block of positioned text; it writes only what precedes
    // them.
    struct Case {
        const char* what;
        std::function<void(Morx::Token*)> mark;
    };
    const Case cases[] = {
        {"flowing line", [](Morx::Token* t) { t->paragraph = true; }},
        {"column region", [](Morx::Token* t) { t->colParRegion = 1; }},
        {"table", [](Morx::Token* t) { t->ruledTableIndex = 0; }},
    };
    for (const Case& c : cases) {
        for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::wordprocessingML}) {
            SCOPED_TRACE(std::string(c.what) + (kind == Morx::DocumentOutputKind::exactRtf ? " rtf" : " wml"));
            WordPage page(kind);
            Morx::Token* first = page.Word(L"alpha", 72, 120, 110, 100, 1);
            page.Word(L"beta", 72, 110, 124, 114, 2);
            c.mark(page.Word(L"gamma", 72, 130, 138, 128, 3));
            page.writer.lastPlainItemY = 0;
            page.writer.groupLeft = 72;
            const Morx::Token* done = page.writer.WritePositionedText(first, false);
            ASSERT_NE(done, nullptr);
            EXPECT_EQ(done, first->next);
            const std::string& body =
                kind == Morx::DocumentOutputKind::exactRtf ? page.writer.rtfBody.text : page.Body();
            EXPECT_TRUE(Has(body, "beta")) << body;
            EXPECT_FALSE(Has(body, "gamma")) << body;
        }
    }
}

TEST(MorxWordML, SectionProperties)
{
    WordPage page;
    page.writer.pageWidth = 612.7;
    page.writer.pageHeight = 792.9;
    page.writer.marginTop = 36;
    page.writer.marginBottom = 1;
    page.writer.marginLeft = 50;
    page.writer.marginRight = 20;
    page.writer.WriteMSWordSectionBreak(-1, true);
    const std::string first = page.Body();
    EXPECT_TRUE(Has(first, "<w:pgSz w:w=\"12240\" w:h=\"15840\" />")) << first;
    EXPECT_TRUE(Has(first, "<w:pgMar w:top=\"-720\" w:right=\"400\" w:bottom=\"-20\" w:left=\"1000\""));
    EXPECT_TRUE(Has(first, "<w:type w:val=\"nextPage\" />"));
    EXPECT_EQ(page.writer.wordSectionPos, page.writer.wmlBody.Position());
    // The next section of the page runs on, with the region's columns.
    page.tokenizer->colParRegions.resize(2);
    page.tokenizer->colParRegions[1] = {{1430, 4360}, {6510, 4360}};
    page.writer.headerRelId = 12;
    page.writer.WriteMSWordSectionBreak(1, true);
    const std::string second = page.Body().substr(first.size());
    EXPECT_TRUE(Has(second, "<w:headerReference w:type=\"default\" r:id=\"rId12\" />"));
    EXPECT_TRUE(Has(second, "<w:type w:val=\"continuous\" />"));
    // The first column from the left margin (1000 twips), the last to the
    // right one (400 twips of a 12254-twip page), each with the space its
    // gap gives (720 and 984 twips: 160).
    EXPECT_TRUE(Has(second, "<w:cols w:num=\"2\" w:space=\"720\" w:equalWidth=\"0\">\n"
                            "        <w:col w:w=\"5350\" w:space=\"160\" w:equalWidth=\"0\" />\n"
                            "        <w:col w:w=\"5184\" w:space=\"160\" w:equalWidth=\"0\" />\n"))
        << second;
}

// Text that runs on past its cell's right rule is cut there when the table
// goes on to the right (before a space in front of the first character
// beyond the rule); the part cut off is written in the cell it lies in. At
// the table's right edge nothing is cut.
TEST(MorxWordML, TableTextOverrunningItsCellIsCutAtTheRule)
{
    const struct {
        std::wstring text;
        float x1, x2;
        std::vector<std::string> cells;  // the texts of the row's three cells, in order
    } cases[] = {
        {L"abcdefghij", 80, 230, {"abcdefg", "hij", ""}},
        {L"abcdef gh", 80, 215, {"abcdef", "gh", ""}},
        // Only the last character beyond the rule: not cut.
        {L"abcdefgh", 80, 200, {"abcdefgh", "", ""}},
        // An item whose middle lies in the second cell is cut at that
        // cell's right rule; the part beyond is in the last cell.
        {L"abcdefghijklmnopqrst", 80, 380, {"", "abcdefghijklm", "nopqrst"}},
        // The table's last cell: kept whole.
        {L"abcdefgh", 300, 400, {"", "", "abcdefgh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        WordPage page;
        const int index = page.Table({100, 120}, {72, 172, 272, 372});
        page.Word(c.text, c.x1, c.x2, 115, 105, 0)->ruledTableIndex = index;
        Morx::Token* first = page.tokenizer->firstOrderedToken;
        page.writer.MSWordTable(first, 1);
        const std::string& body = page.Body();
        // The cells' texts in order.
        std::vector<std::string> got;
        for (std::size_t at = body.find("<w:tc>"); at != std::string::npos; at = body.find("<w:tc>", at + 1)) {
            const std::size_t end = body.find("</w:tc>", at);
            std::string cell;
            for (std::size_t t = body.find("<w:t", at); t < end; t = body.find("<w:t", t + 1)) {
                const std::size_t open = body.find('>', t), close = body.find("</w:t>", t);
                if (body.compare(t, 5, "<w:t>") == 0 || body.compare(t, 5, "<w:t ") == 0)
                    cell += body.substr(open + 1, close - open - 1);
            }
            got.push_back(cell);
        }
        EXPECT_EQ(got, c.cells) << body;
    }
}

TEST(MorxWordML, TablesAndTooWideTables)
{
    {
        WordPage page;
        // The rule between rows 1 and 2 is missing under the first column:
        // a vertical merge; one shaded cell.
        const int index = page.Table({100, 120, 140, 160}, {72, 172, 272, 372}, {{true, 1, 72, 172}});
        page.tokenizer->filledBoxes.emplace_back(173, 121, 98, 18, 0, 0x00CCEE);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                page.Word(L"c" + std::to_wstring(r) + std::to_wstring(k), float(80 + 100 * k), float(110 + 100 * k),
                          float(115 + 20 * r), float(105 + 20 * r), r)->ruledTableIndex = index;
        Morx::Token* first = page.tokenizer->firstOrderedToken;
        EXPECT_EQ(page.writer.MSWordTable(first, 1), first);
        const std::string& body = page.Body();
        EXPECT_EQ(Count(body, "<w:tbl>"), 1u);
        EXPECT_EQ(Count(body, "<w:gridCol w:w=\"2000\" />"), 3u);
        EXPECT_EQ(Count(body, "    <w:tr>\n"), 3u);
        // Each row as high as it stands on the page: 20 points.
        EXPECT_EQ(Count(body, "<w:trHeight w:val=\"400\" w:hRule=\"exact\" />"), 3u) << body;
        EXPECT_EQ(Count(body, "     <w:tc>\n"), 9u);
        EXPECT_EQ(Count(body, "<w:vMerge w:val=\"restart\" />"), 1u);
        EXPECT_EQ(Count(body, "<w:vMerge />"), 1u);
        EXPECT_EQ(Count(body, "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"EECC00\" />"), 1u) << body;
        // Rules drawn five eighths of a point wide, in the rules' colour.
        EXPECT_GT(Count(body, " w:val=\"single\" w:sz=\"5\" w:space=\"0\" w:color=\""), 0u);
        EXPECT_EQ(Count(body, " w:val=\"single\" w:sz=\""), Count(body, " w:val=\"single\" w:sz=\"5\""));
        // Every cell ends with a paragraph; each text is written once.
        EXPECT_EQ(Count(body, "   </w:p>\n     </w:tc>\n"), 9u);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(Count(body, ">c" + std::to_string(r) + std::to_string(k) + "<"), 1u);
        // RTF alone is not this conversion's format.
        EXPECT_EQ(Tavro::Test::CodeOf([&] { page.writer.MSWordTable(first, 0); }), "Morx::operationNotAvailable");
    }
    {
        WordPage page;
        std::vector<int> xs;
        for (int k = 0; k <= 64; ++k) xs.push_back(10 + 9 * k);
        const int index = page.Table({100, 120, 140}, xs);
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 64; k += 8)
                page.Word(L"v", float(xs[std::size_t(k)] + 1), float(xs[std::size_t(k)] + 6), float(115 + 20 * r),
                          float(105 + 20 * r), r)->ruledTableIndex = index;
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        ASSERT_EQ(page.warnings.size(), 1u);
        EXPECT_NE(page.warnings[0].text.find(L"64 columns"), std::wstring::npos);
        EXPECT_FALSE(Has(page.Body(), "<w:tbl>"));
        EXPECT_EQ(Count(page.Body(), ">v</w:t>"), 16u);
    }
}

// A table stands where the page has it: the page's first line, the room
// above the table, rows as high as on the page, and each cell's line at
// its place in its row.
TEST(MorxWordML, TablePlacedAsOnThePage)
{
    WordPage page;
    const int index = page.Table({100, 120, 140}, {72, 172, 272});
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k)
            page.Word(L"c" + std::to_wstring(r) + std::to_wstring(k), float(80 + 100 * k), float(110 + 100 * k),
                      float(115 + 20 * r), float(105 + 20 * r), r)
                ->ruledTableIndex = index;
    const int startY = page.writer.currentY;
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    const std::string& body = page.Body();
    const std::size_t table = body.find("<w:tbl>");
    ASSERT_NE(table, std::string::npos) << body;
    const std::string before = body.substr(0, table);
    // The page's first line of 12 points, which the position reached at the
    // page's start (10 points) stands for, then the rest of the room above
    // the table less the lead a paragraph keeps (34 twips).
    const int room = int(std::trunc((100 - page.writer.sectionTop) * 20)) - startY - 34;
    const std::string line = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"";
    const std::size_t first = before.find(line + "240\" w:lineRule=\"exact\" />");
    const std::size_t second = before.find(line + std::to_string(room) + "\" w:lineRule=\"exact\" />");
    EXPECT_NE(first, std::string::npos) << before;
    EXPECT_NE(second, std::string::npos) << before;
    EXPECT_LT(first, second);
    EXPECT_EQ(Count(body, "<w:trHeight w:val=\"400\" w:hRule=\"exact\" />"), 2u) << body;
    // Each cell's line: 11.5 points high for its 10-point item, whose
    // bottom lies 15 points below its row's top.
    EXPECT_EQ(Count(body, "<w:spacing w:before=\"110\" w:after=\"0\" w:line=\"230\" w:lineRule=\"exact\" />"), 4u)
        << body;
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k) EXPECT_EQ(Count(body, ">c" + std::to_string(r) + std::to_string(k) + "<"), 1u);
}

// A heading at the page's top, above the position reached at the page's
// start, measures its room from the section's top, as in RTF: its space
// before, its line and the spacer below it reach down to the table's top
// rule where the page has it.
TEST(MorxWordML, TableBelowAHeadingAtThePagesTopStandsWhereThePageHasIt)
{
    WordPage page;
    page.Word(L"Heading", 72, 200, 19, 3, 0, 1)->paragraph = true;
    const int index = page.Table({40, 60, 80}, {72, 172, 272});
    for (int r = 0; r < 2; ++r)
        page.Word(L"c" + std::to_wstring(r), 80, 110, float(55 + 20 * r), float(45 + 20 * r), r + 1)->ruledTableIndex =
            index;
    ASSERT_EQ(page.writer.sectionTop, 0.0);
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    const std::string& body = page.Body();
    const std::size_t table = body.find("<w:tbl>");
    ASSERT_NE(table, std::string::npos) << body;
    ASSERT_LT(body.find(">Heading<"), table) << body;
    const std::string above = body.substr(0, table);
    const std::regex spacing("w:before=\"(\\d+)\" w:after=\"0\" w:line=\"(\\d+)\"");
    int reach = 0;
    for (auto m = std::sregex_iterator(above.begin(), above.end(), spacing); m != std::sregex_iterator(); ++m)
        reach += std::stoi((*m)[1]) + std::stoi((*m)[2]);
    // (The spacer's height is truncated to whole twips.)
    EXPECT_GE(reach, 40 * 20 - 1) << above;
    EXPECT_LE(reach, 40 * 20) << above;
}

// In RTF a table that opens the page ends the page's first paragraph (its
// bookmark's) and starts below it: a spacer inside that paragraph, after
// the bookmark, is a line height LibreOffice does not read.
TEST(MorxWordML, RtfTableOpeningThePageEndsItsFirstParagraph)
{
    WordPage page(Morx::DocumentOutputKind::exactRtf);
    const int index = page.Table({100, 120, 140}, {72, 172, 272});
    for (int r = 0; r < 2; ++r)
        page.Word(L"c" + std::to_wstring(r), 80, 110, float(115 + 20 * r), float(105 + 20 * r), r)->ruledTableIndex =
            index;
    const int startY = page.writer.currentY;
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    const std::string& rtf = page.writer.rtfBody.text;
    const std::size_t mark = rtf.find("{\\bkmkend ");
    const std::size_t table = rtf.find("\\trowd");
    ASSERT_NE(mark, std::string::npos) << rtf;
    ASSERT_NE(table, std::string::npos) << rtf;
    const int room = int(std::trunc((100 - page.writer.sectionTop) * 20)) - startY - 34;
    const std::string lead = rtf.substr(rtf.find('}', mark) + 1, table - rtf.find('}', mark) - 1);
    EXPECT_EQ(lead.rfind("\\par\\pard\\li", 0), 0u) << lead;
    // The spacers below it fill the rest of the room, less the lead a
    // paragraph keeps (34 twips).
    int spacers = 0;
    const std::string sl = "\\sb0\\sl-";
    for (std::size_t at = lead.find(sl); at != std::string::npos; at = lead.find(sl, at + 1))
        spacers += std::atoi(lead.c_str() + at + sl.size());
    EXPECT_EQ(spacers, room) << lead;
}

// The same table in an ODF text package: its own top margin holds the room
// above it (its top is a rule, which owes no lead of a line of text), and
// each cell's line has its space before and height.
TEST(MorxWordML, OdfTablePlacedAsOnThePage)
{
    WordPage page(Morx::DocumentOutputKind::odfText);
    page.writer.pageNumber = 1;
    page.writer.pageWidth = 612;
    page.writer.pageHeight = 792;
    const int index = page.Table({100, 120, 140}, {72, 172, 272});
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k)
            page.Word(L"c" + std::to_wstring(r) + std::to_wstring(k), float(80 + 100 * k), float(110 + 100 * k),
                      float(115 + 20 * r), float(105 + 20 * r), r)
                ->ruledTableIndex = index;
    const int startY = page.writer.currentY;
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    const std::string& styles = page.writer.odfStyles.text;
    const double room = (int(std::trunc((100 - page.writer.sectionTop) * 20)) - startY) * 0.05;
    char margin[64];
    std::snprintf(margin, sizeof margin, "fo:margin-top=\"%.2fpt\"", room);
    const std::size_t table = styles.find("style:family=\"table\">");
    ASSERT_NE(table, std::string::npos) << styles;
    EXPECT_NE(styles.find(margin, table), std::string::npos) << margin << "\n" << styles;
    EXPECT_EQ(Count(page.writer.odfAutomaticStyles.text, "fo:margin-top=\"5.50pt\" fo:line-height=\"11.50pt\""), 4u)
        << page.writer.odfAutomaticStyles.text;
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(Count(page.writer.odfBody.text, ">c" + std::to_string(r) + std::to_string(k) + "<"), 1u);
}

TEST(MorxWordML, FlowingParagraphHeads)
{
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> lines;  // left and right of each line
        int layoutAlignment;
        const char* jc;
    };
    const Case cases[] = {
        {"justified", {{72, 540}, {72, 540}, {72, 540}, {72, 400}}, 0, "both"},
        {"centred", {{200, 412}, {220, 392}}, 2, "center"},
        {"flush right", {{300, 540}, {350, 540}}, 3, "right"},
        {"ragged", {{72, 540}, {72, 420}, {72, 500}}, 0, "left"},
    };
    for (const Case& c : cases) {
        WordPage page;
        page.Word(L"wide", 72, 540, 60, 50, 0, 0);
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            Morx::Token* t = page.Word(L"q" + std::to_wstring(k) + L"z", c.lines[k].first, c.lines[k].second,
                                       float(112 + 12 * k), float(102 + 12 * k), int(k + 1), 1);
            t->paragraph = true;
            t->AsText().paragraphAlignment = c.layoutAlignment;
        }
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& body = page.Body();
        const std::string block = body.substr(body.find(">wide<"));
        EXPECT_EQ(TextParagraphs(block), 1u) << c.name << body;
        EXPECT_TRUE(Has(block, "<w:jc w:val=\"" + std::string(c.jc) + "\" />")) << c.name << block;
        for (std::size_t k = 0; k < c.lines.size(); ++k)
            EXPECT_EQ(Count(block, "q" + std::to_string(k) + "z"), 1u) << c.name;
        EXPECT_EQ(Count(body, "<w:p>"), Count(body, "</w:p>"));
    }
}

// A page that starts with a flowing paragraph starts with one empty line of
// 12-point type, which holds the drawings waiting for a paragraph; so does
// a page whose first item is a line of its own (the positioned writer's),
// and then the flowing writer writes none.
TEST(MorxWordML, FlowingParagraphFirstOnThePageFollowsAnEmptyLine)
{
    const std::string emptyLine =
        "   <w:p>\n    <w:pPr>\n      <w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\" />\n    <w:rPr>\n"
        "      <w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\" />\n"
        "      <w:sz w:val=\"24\" />\n      <w:szCs w:val=\"24\" />\n    </w:rPr>\n    </w:pPr>\n";
    for (const bool paragraphFirst : {true, false}) {
        SCOPED_TRACE(paragraphFirst ? "paragraph first" : "line first");
        WordPage page;
        if (!paragraphFirst) page.Word(L"wide", 72, 540, 60, 50, 0, 0);
        for (int k = 0; k < 3; ++k)
            page.Word(L"q" + std::to_wstring(k) + L"z", 72, 540, float(112 + 12 * k), float(102 + 12 * k), k + 1, 1)
                ->paragraph = true;
        page.writer.wmlPendingDrawings << "<w:r><w:t>drawing</w:t></w:r>\n";
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& body = page.Body();
        const std::size_t line = body.find(emptyLine);
        ASSERT_NE(line, std::string::npos) << body;
        EXPECT_EQ(Count(body, emptyLine), 1u) << body;
        EXPECT_EQ(Count(body, "<w:p>"), Count(body, "</w:p>"));
        EXPECT_EQ(Count(body, ">drawing<"), 1u) << body;
        // The drawings close the empty line; the page's text follows.
        EXPECT_EQ(body.find("<w:r><w:t>drawing</w:t></w:r>\n   </w:p>\n"), line + emptyLine.size()) << body;
        EXPECT_LT(line, body.find(paragraphFirst ? ">q0z<" : ">wide<"));
    }
}

// The block measurement's wide-paragraph rule: more than five lines that
// end left of the page's middle flow, ragged, up to the right margin;
// five lines, a block reaching past the middle or the layout mode 1 keep
// the block's own width.
TEST(MorxWordML, FlowingBlockWideParagraphRule)
{
    struct Case {
        const char* name;
        int lines;
        float right;
        int layoutMode;
        bool stretched;
    };
    const Case cases[] = {
        {"six narrow lines", 6, 250, 0, true},
        {"five narrow lines", 5, 250, 0, false},
        {"six lines past the middle", 6, 400, 0, false},
        {"six narrow lines, layout mode 1", 6, 250, 1, false},
        {"six narrow lines, layout mode 2", 6, 250, 2, true},
    };
    for (const Case& c : cases) {
        WordPage page;
        page.options.GetLayoutSettings().layoutPassMode = c.layoutMode;
        for (int k = 0; k < c.lines; ++k)
            page.Word(L"line" + std::to_wstring(k), 72, c.right, float(112 + 12 * k), float(102 + 12 * k), k + 1, 1)
                ->paragraph = true;
        page.writer.lastColumnItemY = 1;
        page.writer.groupLeft = 72;
        page.writer.marginRight = 72;
        const auto block = page.writer.MeasureFlowingBlock(page.tokenizer->firstOrderedToken, true);
        EXPECT_EQ(block.lineCount, c.lines) << c.name;
        EXPECT_EQ(block.stretched, c.stretched) << c.name;
        if (c.stretched) {
            EXPECT_EQ(block.flowWidth, (612 - 72 - 72) * 20) << c.name;
            EXPECT_FALSE(block.justify) << c.name;
        } else {
            EXPECT_LE(std::abs(block.flowWidth - int(c.right - 72) * 20), 8 * 20) << c.name;
            EXPECT_TRUE(block.justify) << c.name << ": lines of one width end at one edge";
        }
    }
}

// The list-marker test on a token's text; a lone digit also needs a
// capitalised word of more than five letters right after it on its line.
TEST(MorxWordML, ListMarkerTokens)
{
    struct Case {
        const wchar_t* text;
        bool marker;
    };
    const Case cases[] = {
        // A letter with a period, alone or before text.
        {L"a.", true}, {L"B. Item", true}, {L"a.b", false}, {L"ab", false},
        // An exclamation mark and a space before text.
        {L"! Note", true}, {L"! ab", false},
        // A number with a period, or a letter or digit with a parenthesis.
        {L"1.x", true}, {L"12.x", true}, {L"1.", false}, {L"a)x", true}, {L"1)", false}, {L"12x", false},
        // A letter or number in parentheses.
        {L"(a)", true}, {L"(12)", true}, {L"(ab)", true}, {L"(abc", false},
        // Bullets, dashes and stars.
        {L"\u2022", true}, {L"\u25A0x", true}, {L"\u2794 go", true}, {L"-", true}, {L"*", true}, {L"+", false},
        // A number of one or two digits and a space before text.
        {L"1 item", true}, {L"12 item", true}, {L"1 ab", false}, {L"123 item", false},
        // A letter o and three spaces before text.
        {L"o   item", true}, {L"o  x", false},
        // One, a hyphen and a digit.
        {L"1-2", true}, {L"1-a", false}, {L"2-3", false},
        {L"", false}, {L"Word", false},
    };
    for (const Case& c : cases) {
        WordPage page;
        Morx::Token* t = page.Word(c.text, 72, 90, 112, 102, 1);
        EXPECT_EQ(page.writer.IsListMarkerToken(t), c.marker) << Corvane::Bast::WStrToStr(c.text);
    }

    struct Digit {
        const char* name;
        const wchar_t* digit;
        const wchar_t* next;
        float nextLeft, nextBottom;
        bool marker;
    };
    const Digit digits[] = {
        {"a word follows", L"3", L"Introduction", 90, 112, true},
        {"zero", L"0", L"Introduction", 90, 112, false},
        {"small letter", L"3", L"introduction", 90, 112, false},
        {"short word", L"3", L"Intro", 90, 112, false},
        {"far away", L"3", L"Introduction", 100, 112, false},
        {"another baseline", L"3", L"Introduction", 90, 124, false},
    };
    for (const Digit& d : digits) {
        WordPage page;
        Morx::Token* t = page.Word(d.digit, 72, 78, 112, 102, 1);  // font size 10
        page.Word(d.next, d.nextLeft, d.nextLeft + 80, d.nextBottom, d.nextBottom - 10, 1);
        EXPECT_EQ(page.writer.IsListMarkerToken(t), d.marker) << d.name;
    }
}

// A list item at the start of a line ends the block before it; a number
// that starts a line right after a line running to the block's right edge
// is wrapped text and stays in it, and so does any marker after a block's
// first line, whose own end is all the block's edge there is (the wrapped
// lines of narrow columns often begin with a number).
TEST(MorxWordML, FlowingBlockEndsAtAListItem)
{
    struct Line {
        const wchar_t* text;
        float right;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        int blockLines;
    };
    const Case cases[] = {
        {"a two-line item", {{L"1. First item", 540}, {L"runs on", 200}, {L"2. Second", 300}}, 2},
        {"a bullet after a one-line item", {{L"\u2022 First", 300}, {L"\u2022 Second", 300}}, 1},
        {"a wrapped number", {{L"The total rose by", 540}, {L"the end of the year", 540}, {L"2.5 percent", 400}}, 3},
        {"a number after the first line", {{L"Column paragraph", 200}, {L"13 has words", 200}}, 2},
        {"no marker", {{L"Plain text", 540}, {L"runs on", 300}}, 2},
    };
    for (const Case& c : cases) {
        WordPage page;
        for (std::size_t k = 0; k < c.lines.size(); ++k)
            page.Word(c.lines[k].text, 72, c.lines[k].right, float(112 + 12 * k), float(102 + 12 * k), int(k + 1), 1)
                ->paragraph = true;
        page.writer.lastColumnItemY = 1;
        page.writer.groupLeft = 72;
        page.writer.marginRight = 72;
        EXPECT_EQ(page.writer.MeasureFlowingBlock(page.tokenizer->firstOrderedToken, true).lineCount, c.blockLines)
            << c.name;
    }
}

// The right indent of a block of several lines from the room to the
// flow's right edge and the block's flow width.
TEST(MorxWordML, FlowingRightIndent)
{
    struct Case {
        int room, flowWidth, avgHalf;
        double ruleGap;
        int indent;
    };
    const Case cases[] = {
        {9360, 3560, 20, -1, 5800 - 160},  // reduced by 8 average sizes
        {9360, 3560, 20, 5, 5800 - 60},    // a rule close by: by 3
        {9360, 3560, 20, 10, 5800 - 60},
        {9360, 3560, 20, 10.5, 5800 - 160},
        {3700, 3560, 20, -1, 140},         // within the slack: kept
        {9360, 9360, 20, -1, 0},           // a stretched block
        {3000, 3560, 20, -1, -560},        // a block reaching past the edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(Morx::PDF2Document::FlowRightIndent(c.room, c.flowWidth, c.avgHalf, c.ruleGap), c.indent)
            << c.room << " " << c.flowWidth << " " << c.ruleGap;
}

// A positioned paragraph: a frame at the block's left edge and its
// group's top, as wide as the block's frame width, and no indents.
TEST(MorxWordML, FlowingPositionedParagraphHead)
{
    for (const bool wml : {false, true}) {
        WordPage page(wml ? Morx::DocumentOutputKind::wordprocessingML : Morx::DocumentOutputKind::exactRtf);
        for (int k = 0; k < 2; ++k)
            page.Word(L"line" + std::to_wstring(k), 72, 250, float(112 + 12 * k), float(102 + 12 * k), k + 1, 1)
                ->paragraph = true;
        page.writer.lastColumnItemY = 1;
        page.writer.groupLeft = 72;
        Morx::Token* first = page.tokenizer->firstOrderedToken;
        const int width = page.writer.MeasureFlowingBlock(first, true).frameWidth + 100;
        for (Morx::Token* t = first; t; t = t->next) t->handled = false;
        EXPECT_EQ(page.writer.WriteFlowingParagraph(first, false, true, 0, 0, wml ? 1 : 0), page.tail);
        // Two lines 12 points apart over type of 10 points (a natural
        // spacing of 230 twips): the frame starts 10 twips above the top.
        if (wml) {
            const std::string& body = page.Body();
            EXPECT_TRUE(Has(body, "<w:framePr w:w=\"" + std::to_string(width) +
                                      "\" w:wrap=\"auto\" w:vAnchor=\"page\" w:hAnchor=\"page\" w:x=\"1440\" "
                                      "w:y=\"2030\" />"))
                << body;
            // The frame places the paragraph: no left or right indent.
            EXPECT_FALSE(Has(body, "w:left=")) << body;
            EXPECT_FALSE(Has(body, "w:right=")) << body;
            EXPECT_TRUE(Has(body, "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"")) << body;
            // An indented first line keeps its indent.
            WordPage indented;
            indented.Word(L"line0", 90, 250, 112, 102, 1, 1)->paragraph = true;
            indented.Word(L"line1", 72, 250, 124, 114, 2, 1)->paragraph = true;
            indented.writer.lastColumnItemY = 1;
            indented.writer.WriteFlowingParagraph(indented.tokenizer->firstOrderedToken, false, true, 0, 0, 1);
            EXPECT_TRUE(Has(indented.Body(), "      <w:ind w:firstLine=\"360\" />\n")) << indented.Body();
        } else {
            const std::string& body = page.writer.rtfBody.text;
            EXPECT_TRUE(Has(body, "\\pvpg\\phpg\\posx1440\\posy2030\\absw" + std::to_string(width) + " ")) << body;
            EXPECT_FALSE(std::regex_search(body, std::regex("\\\\li-?[0-9]"))) << body;
            EXPECT_TRUE(Has(body, "\\par\\pard")) << body;
        }
    }
}

// A paragraph head's line height and space before: the type's natural
// height (more over underscores), for a single line no more than the room
// above it, never below 9 twips per half-point (8.5 for a number standing
// alone); a paragraph that would reach more than 300 twips into the bottom
// margin starts that much higher. Filler lines of the paragraph's height
// take the room beyond one line.
TEST(MorxWordML, FlowingLineHeightAndSpaceBefore)
{
    struct Case {
        const char* name;
        std::wstring text;
        float baseline;  // 10-point type: 20 half-points, a natural height of 230
        int room;        // from the position reached down to the baseline, twips
        int line, before;
    };
    const Case cases[] = {
        // 24 filler lines of 230.
        {"natural height", L"word", 300, 5800, 230, 5800 - 190 - 24 * 230},
        {"room for 181", L"word", 300, 150, 181, 150 - 149},
        {"room below the least", L"word", 300, 100, 180, 0},
        {"a number alone", L"1234", 300, 100, 170, 0},
        {"underscores", L"a_b", 300, 5800, 240, 5800 - 198 - 23 * 240},
        // 40 below the baseline, 14840 twips down a page whose bottom margin
        // starts at 15120: 60 twips past the grace.
        {"into the bottom margin", L"word", 742, 5800, 230, 5800 - 190 - 24 * 230 - 60},
    };
    for (const Case& c : cases) {
        WordPage page;
        Morx::Token* first = page.Word(c.text, 72, 120, c.baseline, c.baseline - 10, 1, 1);
        first->paragraph = true;
        page.writer.lastColumnItemY = 1;
        page.writer.marginBottom = 36;
        page.writer.currentY = int(c.baseline * 20) - c.room;
        EXPECT_EQ(page.writer.WriteFlowingParagraph(first, false, false, 0, 0, 1), first) << c.name;
        EXPECT_TRUE(Has(page.Body(), "<w:spacing w:before=\"" + std::to_string(c.before) +
                                         "\" w:after=\"0\" w:line=\"" + std::to_string(c.line) + "\""))
            << c.name << page.Body();
    }
}

// Lines of large type that end at one right edge without starting at one
// left edge are flush right, with an average type size of room on the
// left, ending where the page shows them; the same lines in small type are
// left-aligned.
TEST(MorxWordML, FlowingLargeLinesEndingAtOneEdgeAreFlushRight)
{
    for (const float size : {25.0f, 10.0f}) {
        WordPage page;
        const float lefts[] = {160, 200, 160};
        for (int k = 0; k < 3; ++k)
            page.Word(L"line" + std::to_wstring(k), lefts[k], 500, 130 + 30 * float(k), 130 + 30 * float(k) - size,
                      k + 1, 1)
                ->paragraph = true;
        page.writer.lastColumnItemY = 1;
        page.writer.flowLeft = 72;
        page.writer.flowRight = 540;
        page.writer.WriteFlowingParagraph(page.tokenizer->firstOrderedToken, false, false, 0, 0, 1);
        const std::string& body = page.Body();
        if (size > 20) {
            EXPECT_TRUE(Has(body, "<w:jc w:val=\"right\" />")) << body;
            // 88 points less 50; the lines end 40 points before the edge.
            EXPECT_TRUE(Has(body, "<w:ind w:left=\"760\" w:right=\"800\"")) << body;
        } else {
            EXPECT_TRUE(Has(body, "<w:jc w:val=\"left\" />")) << body;
            EXPECT_TRUE(Has(body, "<w:ind w:left=\"1760\"")) << body;
        }
    }
}

// A lone flowing line in the bottom zone, apart from the text above it,
// becomes frames: one per token (each call's block starts at the next),
// each at its block's left edge and its group's top, as wide as the
// block's frame width and 100 twips.
TEST(MorxWordML, FlowingBottomLineBecomesFrames)
{
    for (const bool wml : {true, false}) {
        WordPage page(wml ? Morx::DocumentOutputKind::wordprocessingML : Morx::DocumentOutputKind::exactRtf);
        for (int k = 0; k < 2; ++k)
            page.Word(L"body" + std::to_wstring(k), 72, 540, float(112 + 12 * k), float(102 + 12 * k), k + 1, 1)
                ->paragraph = true;
        page.Word(L"foot", 100, 130, 780, 770, 3, 2)->paragraph = true;
        page.Word(L"note", 135, 165, 780, 770, 3, 2)->paragraph = true;
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& body = wml ? page.Body() : page.writer.rtfBody.text;
        if (wml) {
            EXPECT_EQ(Count(body, "<w:framePr "), 2u) << body;
            EXPECT_EQ(Count(body, "w:x=\"2000\" w:y=\"15400\" />"), 1u) << body;
            EXPECT_EQ(Count(body, "w:x=\"2700\" w:y=\"15400\" />"), 1u) << body;
            EXPECT_EQ(Count(body, "w:lineRule=\"atLeast\""), 2u) << body;
            EXPECT_EQ(Count(body, "<w:p>"), Count(body, "</w:p>"));
        } else {
            EXPECT_EQ(Count(body, "\\pvpg\\phpg\\posx2000\\posy15400\\absw"), 1u) << body;
            EXPECT_EQ(Count(body, "\\pvpg\\phpg\\posx2700\\posy15400\\absw"), 1u) << body;
        }
        EXPECT_EQ(Count(body, "foot"), 1u) << body;
        EXPECT_EQ(Count(body, "note"), 1u) << body;
        EXPECT_LT(body.find("body1"), body.find("foot"));
    }
}

TEST(MorxWordML, ColumnRegionIsASection)
{
    WordPage page;
    // Two columns of twelve lines, 218 points wide and 36 apart, each
    // fourth line indented.
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 2; ++c) {
            const double x = 72 + c * (218 + 36) + (r % 4 == 0 ? 15 : 0);
            page.Word(L"c" + std::to_wstring(c + 1) + L"r" + std::to_wstring(r) + L"x", float(x),
                      float(72 + c * (218 + 36) + 218), float(112 + 12 * r), float(102 + 12 * r), r, 0);
        }
    page.tokenizer->DetectColumnParagraphs();
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    const std::string& body = page.Body();
    EXPECT_EQ(Count(body, "<w:cols w:num=\"2\""), 1u) << body;
    EXPECT_EQ(Count(body, "<w:br w:type=\"column\" />"), 1u);
    EXPECT_LT(body.find("<w:br w:type=\"column\" />"), body.find("c2r0x<"));
    EXPECT_GT(body.find("<w:cols "), body.rfind("c2r11x<"));
    EXPECT_EQ(Count(body, "<w:p>"), Count(body, "</w:p>"));
    for (int r = 0; r < 12; ++r) EXPECT_EQ(Count(body, "c1r" + std::to_string(r) + "x<"), 1u);
}

// A picture of plain grey pixels.
class GreyImage final : public Morx::Image {
public:
    GreyImage(std::uint32_t w, std::uint32_t h) { width = w, height = h; }
    std::shared_ptr<Morx::ImageConverter> ProduceImage(std::uint32_t, const double*, bool, std::int16_t, int) override
    {
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3, 128);
        return std::make_shared<Morx::ImageConverter>(pixels.data(), width, height, 24, width * 3, false, nullptr);
    }
};

TEST(MorxWordML, PicturesBecomeMediaParts)
{
    TempDir dir("morx-wordml");
    WordPage page;
    page.writer.package.Open(dir.WPath("p.docx"));
    auto image = std::make_shared<GreyImage>(8, 6);
    Morx::BitmapToken a(Morx::TokenBox(72, 100, 172, 150), 0, nullptr, 3, 0, nullptr, 0, 0, image);
    Morx::BitmapToken b(Morx::TokenBox(300, 300, 340, 340), 0, nullptr, 4, 0, nullptr, 0, 0, image);
    for (Morx::BitmapToken* t : {&a, &b}) {
        t->use = true;
        t->rightEdge = t->x2;
    }
    a.next = &b;
    b.previous = &a;
    page.writer.WritePictureItems(&a);
    const std::string& drawings = page.writer.wmlPendingDrawings.text;
    EXPECT_TRUE(Has(drawings, "margin-left:72.0pt;margin-top:100.0pt;width:100.0pt;height:50.0pt; z-index:-99997;"))
        << drawings;
    EXPECT_TRUE(Has(drawings, "<v:imagedata r:id=\"rId9\" o:title=\"\" />"));
    EXPECT_TRUE(Has(drawings, "<v:imagedata r:id=\"rId10\" o:title=\"\" />"));
    // No frame round them: the page shows none.
    EXPECT_EQ(Count(drawings, "o:allowincell=\"f\" stroked=\"f\">\n         <v:imagedata "), 2u) << drawings;
    EXPECT_TRUE(Has(page.writer.wmlRelationships.text, "Id=\"rId9\""));
    EXPECT_TRUE(Has(page.writer.wmlRelationships.text, "Target=\"media/image1.jpeg\""));
    EXPECT_TRUE(Has(page.writer.wmlRelationships.text, "Target=\"media/image2.jpeg\""));
    page.writer.finalSectionProperties = page.writer.WMLSectionProperties(-1);
    page.writer.WriteWMLPackage();
    page.writer.package.Close();
    const auto parts = Tavro::Test::ReadZipEntries(dir / "p.docx");
    std::map<std::string, std::string> byName;
    for (const auto& p : parts) byName[p.name] = p.data;
    for (const char* name : {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
                             "word/document.xml", "word/styles.xml", "word/settings.xml", "word/fontTable.xml",
                             "word/_rels/document.xml.rels", "word/media/image1.jpeg", "word/media/image2.jpeg"})
        EXPECT_EQ(byName.count(name), 1u) << name;
    EXPECT_EQ(byName["word/media/image1.jpeg"].rfind("\xFF\xD8\xFF", 0), 0u);
    const std::string& document = byName["word/document.xml"];
    // The waiting drawings went into a paragraph; the body ends with the
    // page's section properties.
    EXPECT_EQ(Count(document, "<v:imagedata "), 2u);
    EXPECT_TRUE(Has(document, "     </w:sectPr>\n  </w:body>\n</w:document>\n"));
    const std::string& rels = byName["word/_rels/document.xml.rels"];
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(Count(rels, "Id=\"rId" + std::to_string(k) + "\""), 1u) << k;
    EXPECT_TRUE(Has(byName["[Content_Types].xml"], "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\" />"));
}

TEST(MorxWordML, ConversionWritesAPackageThatNamesItsParts)
{
    TempDir dir("morx-wordml");
    auto page = [](const std::vector<std::wstring>& lines, const std::wstring& font) {
        Tavro::Replay::TablePage table;
        table.width = 612;
        table.height = 792;
        const auto f = std::make_shared<Tavro::Replay::ReplayFont>(font);
        for (std::size_t k = 0; k < lines.size(); ++k)
            Tavro::Test::AddGlyphLine(table, lines[k], 72, 100 + 20.0 * double(k), 10, f);
        return table;
    };
    Tavro::Test::TextLinesDocument doc(
        std::vector<Tavro::Replay::TablePage>{page({L"a \"&< b"}, L"a\"&<"), page({L"page two"}, L"Helvetica")});
    std::vector<Morx::PageSelection> list;
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n)
        list.push_back({doc.GetPage(n), {doc.GetPage(n)->GetUnrotatedPageRect()}});
    std::string out;
    std::vector<std::wstring> temp;
    Morx::PDF2Document(Morx::DocumentInformation(), list, doc.GetOptions(), dir.WPath("d.docx"), out, temp, nullptr,
                       Morx::DocumentOutputKind::wordprocessingML);
    std::map<std::string, std::string> byName;
    for (const auto& p : Tavro::Test::ReadZipEntries(dir / "d.docx")) byName[p.name] = p.data;
    const std::string& document = byName["word/document.xml"];
    EXPECT_TRUE(Has(document, "&quot;&amp;&lt;")) << document;
    EXPECT_FALSE(Has(document, "a\"&<"));
    EXPECT_TRUE(Has(document, ">page two<") || Has(document, ">page<"));
    // One section paragraph between the pages, the last page's properties
    // at the body's end.
    EXPECT_EQ(Count(document, "<w:sectPr>"), 2u);
    EXPECT_TRUE(Has(byName["word/fontTable.xml"], "w:name=\"a&quot;&amp;&lt;\""));
    const std::string& types = byName["[Content_Types].xml"];
    for (const auto& [name, data] : byName) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0 && name != "[Content_Types].xml") {
            EXPECT_TRUE(Has(types, "PartName=\"/" + name + "\"")) << name;
        }
        EXPECT_FALSE(data.empty()) << name;
    }
    // An existing package is not replaced without being asked to.
    EXPECT_EQ(Tavro::Test::CodeOf([&] {
                  Morx::PDF2Document(Morx::DocumentInformation(), list, doc.GetOptions(), dir.WPath("d.docx"), out,
                                     temp, nullptr, Morx::DocumentOutputKind::wordprocessingML);
              }),
              "Morx::fileCreate");
}

TEST(MorxWordML, TextBoxDirection)
{
    struct Case {
        int rotation;
        int drawOrder;
        const char* flow;
        const char* z;
    };
    const Case cases[] = {
        {270, 7, "layout-flow:vertical;mso-layout-flow-alt:bottom-to-top", " z-index:-9993;"},
        {0, 7, "layout-flow:horizontal;mso-layout-flow-alt:left-to-right", " z-index:-9993;"},
        {90, 12000, "layout-flow:vertical\"", " z-index:-1;"},
    };
    for (const Case& c : cases) {
        WordPage page;
        Morx::Token* t = page.Word(L"Turned", 100, 160, 200, 188, 0);
        t->rotation = c.rotation;
        t->drawOrder = c.drawOrder;
        Morx::TextOut out;
        page.writer.WriteMSWordTextBox(out, 10, 20, 30, 90, 240, t, 0, 100);
        EXPECT_TRUE(Has(out.text, "type=\"#_x0000_t202\" style=\"position:absolute;margin-left:10.0pt;margin-top:20.0pt;"
                                  "width:20.0pt;height:70.0pt;"))
            << out.text;
        EXPECT_TRUE(Has(out.text, c.flow)) << c.rotation;
        EXPECT_TRUE(Has(out.text, c.z)) << c.rotation;
        EXPECT_TRUE(Has(out.text, ">Turned</w:t>"));
        EXPECT_EQ(page.writer.currentFontId, 0);
    }
}

TEST(MorxWordML, ManyLinksWithinLimits)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    const auto result = Tavro::Test::RunLimitedText([] {
        WordPage page;
        // 5,000 lines of one address each, in 50 groups of 100.
        for (int k = 0; k < 5000; ++k)
            page.Word(L"http://a.example/" + std::to_wstring(k), 72, 200, float(20 + (k % 100) * 7),
                      float(14 + (k % 100) * 7), k, k / 100);
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        return std::to_string(Count(page.writer.wmlRelationships.text, "TargetMode=\"External\"")) + " " +
               std::to_string(Count(page.Body(), "<w:hyperlink "));
    }, limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, "5000 5000");
}

TEST(MorxWordML, HeaderAndFooterParts)
{
    TempDir dir("morx-wordml");
    WordPage page;
    page.writer.package.Open(dir.WPath("h.docx"));
    page.options.WriteHeader = true;
    page.Word(L"Running <head>", 72, 200, 40, 30, 0)->headerFooter = 1;
    page.Word(L"Body", 72, 120, 300, 290, 1);
    // Without lines: the fixed empty parts.
    page.writer.WriteWMLHeaderFooterParts(page.tokenizer->firstOrderedToken, false);
    EXPECT_EQ(page.writer.headerRelId, 7);
    EXPECT_EQ(page.writer.footerRelId, 8);
    page.writer.WriteWMLHeaderFooterParts(page.tokenizer->firstOrderedToken, true);
    EXPECT_EQ(page.writer.headerRelId, 9);
    EXPECT_EQ(page.writer.footerRelId, 8);
    EXPECT_TRUE(Has(page.writer.wmlRelationships.text, "Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/"
                                                       "officeDocument/2006/relationships/header\" Target=\"header2.xml\""));
    const std::string section = page.writer.WMLSectionProperties(-1);
    EXPECT_TRUE(Has(section, "<w:headerReference w:type=\"default\" r:id=\"rId9\" />"));
    EXPECT_TRUE(Has(section, "<w:footerReference w:type=\"default\" r:id=\"rId8\" />"));
    page.writer.finalSectionProperties = section;
    page.writer.WriteWMLPackage();
    page.writer.package.Close();
    std::map<std::string, std::string> byName;
    for (const auto& p : Tavro::Test::ReadZipEntries(dir / "h.docx")) byName[p.name] = p.data;
    // The header's text stands in a text box at its place on the page.
    const std::string& header = byName["word/header2.xml"];
    EXPECT_TRUE(Has(header, ">Running &lt;head&gt;")) << header;
    EXPECT_TRUE(Has(header, "<v:shape type=\"#_x0000_t202\" style=\"position:absolute;margin-left:65.0pt;")) << header;
    EXPECT_LT(header.find("<w:txbxContent>"), header.find(">Running &lt;head&gt;"));
    EXPECT_TRUE(Has(byName["[Content_Types].xml"], "PartName=\"/word/header2.xml\""));
}

// The band's text items become text boxes at their places on the page,
// in RTF shapes and in VML text boxes alike, each edge in twips at most
// 31680 and the bottom at least 1; items of the other band, or of a band
// that is not detected, are left out.
TEST(MorxWordML, BandTextBoxes)
{
    struct Case {
        const char* name;
        float left, right, top, bottom;
        int band;             // of the item
        bool header;          // the band asked for
        bool detectFooter;    // the header is always detected
        bool written;
        int X1, Y1, Y2;       // twips; X2 from the item's natural width
    };
    const Case cases[] = {
        {"header line", 72, 200, 30, 40, 1, true, true, true, 1300, 560, 960},
        {"off the page", 1700, 1750, -30, -20, 1, true, true, true, 31680, -640, 1},
        {"footer line", 100, 160, 750, 760, 2, false, true, true, 1860, 14960, 15360},
        {"footer not detected", 100, 160, 750, 760, 2, false, false, false, 0, 0, 0},
        {"other band", 72, 200, 30, 40, 1, false, true, false, 0, 0, 0},
        {"body item", 72, 200, 300, 310, 0, true, true, false, 0, 0, 0},
    };
    for (const bool wml : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wml ? " (VML)" : " (RTF)"));
            WordPage page(wml ? Morx::DocumentOutputKind::wordprocessingML : Morx::DocumentOutputKind::exactRtf);
            page.options.WriteHeader = true;
            page.options.WriteFooter = c.detectFooter;
            Morx::Token* t = page.Word(L"Quarterly Report", c.left, c.right, c.bottom, c.top, 0);
            t->headerFooter = c.band;
            t->drawOrder = 4;
            Morx::TextOut stream;
            EXPECT_EQ(page.writer.WriteBandTextBoxes(c.header, t, wml, stream), c.written);
            const std::string& out = wml ? stream.text : page.writer.rtfBody.text;
            if (!c.written) {
                EXPECT_TRUE(out.empty()) << out;
                continue;
            }
            const double w = page.writer.EstimateTokenWidth(t);
            const double width = double(c.right) - c.left, scale = w > 5.0 ? width * 100 / w : 100.0;
            const int X2 = std::min(31680, Morx::PointsToTwips(c.left + width * scale / 100) +
                                               5 * Morx::PointsToTwips(c.bottom - c.top));
            char want[400];
            if (wml)
                std::snprintf(want, sizeof want,
                              "<v:shape type=\"#_x0000_t202\" style=\"position:absolute;margin-left:%.1fpt;"
                              "margin-top:%.1fpt;width:%.1fpt;height:%.1fpt; z-index:-9996;",
                              double(float(c.X1 * 0.05)), double(float(c.Y1 * 0.05)),
                              double(float(X2 * 0.05)) - double(float(c.X1 * 0.05)),
                              std::fabs(double(float(c.Y2 * 0.05)) - double(float(c.Y1 * 0.05))));
            else
                std::snprintf(want, sizeof want, "\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d", c.X1, c.Y1, X2, c.Y2);
            EXPECT_TRUE(Has(out, want)) << want << "\n" << out;
            EXPECT_TRUE(Has(out, wml ? "<w:txbxContent>" : "\\shpz10002\\shplid10002")) << out;
            EXPECT_TRUE(Has(out, wml ? "Quarterly Report </w:t>" : "Quarterly Report{\\par}}}}")) << out;
        }
    }
}

// A text box of a header part names no link: the part's relationships
// could not hold the document's, so the address stays plain text there.
TEST(MorxWordML, BandTextBoxesNameNoLinks)
{
    WordPage page;
    page.options.WriteHeader = true;
    ASSERT_TRUE(page.options.ConvertHyperlinks);
    Morx::Token* t = page.Word(L"see https://example.com/report", 72, 260, 40, 30, 0);
    t->headerFooter = 1;
    const std::string relationships = page.writer.wmlRelationships.text;
    Morx::TextOut stream;
    EXPECT_TRUE(page.writer.WriteBandTextBoxes(true, t, true, stream));
    EXPECT_TRUE(Has(stream.text, "https://example.com/report")) << stream.text;
    EXPECT_FALSE(Has(stream.text, "<w:hyperlink")) << stream.text;
    EXPECT_EQ(page.writer.wmlRelationships.text, relationships);
    // In the body the same item still gets its link.
    Morx::TextOut body;
    page.writer.WriteMSWordTextBox(body, 10, 10, 200, 30, 240, t, 0, 100);
    EXPECT_TRUE(Has(body.text, "<w:hyperlink")) << body.text;
}

TEST(MorxWordML, PagePicturesJoinThePagesFirstParagraph)
{
    TempDir dir("morx-wordml");
    WordPage page;
    page.writer.package.Open(dir.WPath("p.docx"));
    page.writer.wmlBody << "   <w:p>\n    <w:pPr>\n    </w:pPr>\n   </w:p>\n";
    page.writer.wordSectionPos = page.writer.wmlBody.Position();
    page.Word(L"Caption", 72, 140, 300, 290, 0, 0);
    page.Word(L"Turned", 400, 412, 300, 240, 1, 1)->rotation = 90;
    auto image = std::make_shared<GreyImage>(4, 4);
    Morx::BitmapToken bitmap(Morx::TokenBox(72, 100, 172, 150), 0, nullptr, 3, 0, nullptr, 0, 0, image);
    bitmap.use = true;
    page.tail->next = &bitmap;
    bitmap.previous = page.tail;
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    bitmap.previous->next = nullptr;
    const std::string& body = page.Body();
    const std::size_t start = std::size_t(page.writer.wordSectionPos);
    const std::size_t head = body.find("\n    </w:pPr>\n", start), end = body.find("\n   </w:p>\n", start);
    const std::size_t picture = body.find("<v:imagedata "), box = body.find("<w:txbxContent>");
    ASSERT_NE(picture, std::string::npos) << body;
    ASSERT_NE(box, std::string::npos) << body;
    EXPECT_LT(head, std::min(picture, box));
    EXPECT_GT(end, std::max(picture, box));
    EXPECT_GT(body.find(">Caption</w:t>"), box) << body;
    EXPECT_TRUE(page.writer.wmlPendingDrawings.Empty());
    EXPECT_TRUE(page.tail->use);
    page.writer.package.Close();
}

// The ODF text package holds its pictures as JPEG parts under Pictures/,
// listed in the manifest, and their frames stand in the page's first
// paragraph at the pictures' places on the page.
TEST(MorxWordML, OdfPicturesBecomePictureParts)
{
    TempDir dir("morx-wordml");
    WordPage page(Morx::DocumentOutputKind::odfText);
    page.writer.package.Open(dir.WPath("p.odt"));
    page.writer.WriteODFMimetype();
    page.writer.pageNumber = 1;
    page.writer.pageWidth = 612;
    page.writer.pageHeight = 792;
    page.Word(L"Caption", 72, 140, 300, 290, 0, 0);
    auto image = std::make_shared<GreyImage>(8, 6);
    Morx::BitmapToken a(Morx::TokenBox(72, 100, 172, 150), 0, nullptr, 3, 0, nullptr, 0, 0, image);
    Morx::BitmapToken b(Morx::TokenBox(300, 300, 340, 340), 0, nullptr, 4, 0, nullptr, 0, 0, image);
    // A picture without data is left out with a warning.
    Morx::BitmapToken none(Morx::TokenBox(10, 10, 20, 20), 0, nullptr, 5, 0, nullptr, 0, 0, nullptr);
    Morx::Token* last = page.tail;
    for (Morx::BitmapToken* t : {&a, &b, &none}) {
        t->use = true;
        t->rightEdge = t->x2;
        last->next = t;
        t->previous = last;
        last = t;
    }
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    page.tail->next = nullptr;
    const std::string& body = page.writer.odfBody.text;
    const std::size_t paragraph = body.find("<text:p text:style-name=\"P1_1\">");
    const std::size_t frame = body.find("<draw:frame draw:style-name=\"gr1\" draw:name=\"Picture1\"");
    ASSERT_NE(paragraph, std::string::npos) << body;
    EXPECT_LT(paragraph, frame) << body;
    EXPECT_LT(frame, body.find("</text:p>", paragraph));
    EXPECT_TRUE(Has(body, "svg:x=\"72.00pt\" svg:y=\"100.00pt\" svg:width=\"100.00pt\" svg:height=\"50.00pt\""))
        << body;
    EXPECT_EQ(Count(body, "<draw:image xlink:href=\"Pictures/picture"), 2u);
    EXPECT_EQ(page.warnings.size(), 1u);
    page.writer.WriteODFStylesXML();
    page.writer.WriteODFContentXML();
    page.writer.WriteODFManifest();
    page.writer.package.Close();
    std::map<std::string, std::string> byName;
    for (const auto& p : Tavro::Test::ReadZipEntries(dir / "p.odt")) byName[p.name] = p.data;
    for (const char* name : {"Pictures/picture1.jpg", "Pictures/picture2.jpg"}) {
        ASSERT_EQ(byName.count(name), 1u) << name;
        EXPECT_EQ(byName[name].rfind("\xFF\xD8\xFF", 0), 0u) << name;
        EXPECT_TRUE(Has(byName["META-INF/manifest.xml"], "manifest:media-type=\"image/jpeg\" manifest:full-path=\"" +
                                                             std::string(name) + "\""));
    }
    EXPECT_EQ(Count(byName["content.xml"], "style:name=\"gr1\""), 1u);
}

TEST(MorxWordML, WriteSpacesAppendsIndentation)
{
    for (const unsigned n : {0u, 1u, 7u}) {
        Morx::TextOut out;
        out << "<a>";
        Morx::WriteSpaces(out, n);
        EXPECT_EQ(out.text, "<a>" + std::string(n, ' '));
    }
}

TEST(MorxWordML, ImageRelationshipsNameTheLastMediaPart)
{
    TempDir dir("morx-wordml");
    WordPage page;
    page.writer.package.Open(dir.WPath("p.zip"));
    auto jpeg = [] { return Morx::ByteBuffer(new unsigned char[3]{0xFF, 0xD8, 0xFF}, 3); };
    // A band's part is started by its first entry only.
    Morx::TextOut band;
    int count = 0;
    EXPECT_EQ(page.writer.WriteMediaImage(jpeg()), 1);
    EXPECT_EQ(page.writer.AddImageRelationship(band, count), 1);
    EXPECT_EQ(page.writer.WriteMediaImage(jpeg()), 2);
    EXPECT_EQ(page.writer.AddImageRelationship(band, count), 2);
    EXPECT_EQ(Count(band.text, "<?xml "), 1u) << band.text;
    EXPECT_EQ(band.text.find("<Relationships xmlns="), band.text.find('\n') + 1) << band.text;
    EXPECT_LT(band.text.find("Id=\"rId1\""), band.text.find("Target=\"media/image1.jpeg\""));
    EXPECT_TRUE(Has(band.text, "Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                               "relationships/image\" Target=\"media/image2.jpeg\""))
        << band.text;
    // The document's entries go on from its own counter, without a start.
    const int before = page.writer.wmlRelationshipCount;
    const std::size_t written = page.writer.wmlRelationships.text.size();
    EXPECT_EQ(page.writer.WriteImageRelationship(page.writer.wmlRelationships, page.writer.wmlRelationshipCount),
              before + 1);
    const std::string entry = page.writer.wmlRelationships.text.substr(written);
    EXPECT_EQ(entry.rfind(" <Relationship Id=\"rId" + std::to_string(before + 1) + "\"", 0), 0u) << entry;
    EXPECT_TRUE(Has(entry, "Target=\"media/image2.jpeg\" />\n")) << entry;
    page.writer.package.Close();
    std::map<std::string, std::string> byName;
    for (const auto& p : Tavro::Test::ReadZipEntries(dir / "p.zip")) byName[p.name] = p.data;
    EXPECT_EQ(byName["word/media/image2.jpeg"], std::string("\xFF\xD8\xFF"));
}

// A picture whose top lies in the header zone goes into the header (and
// one whose bottom lies in the footer zone into the footer), in RTF, ODF
// and the word-processing package; a picture of the body stays there.
TEST(MorxWordML, BandPicturesGoIntoTheHeaderAndFooter)
{
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::odfText,
                            Morx::DocumentOutputKind::wordprocessingML}) {
        SCOPED_TRACE(int(kind));
        TempDir dir("morx-wordml");
        WordPage page(kind);
        page.options.WriteHeader = page.options.WriteFooter = page.options.AlwaysUseHeaderFooterBands = true;
        page.writer.package.Open(dir.WPath("p.zip"));
        auto image = std::make_shared<GreyImage>(8, 6);
        // The zones: 12 + 36 points from the top and from the bottom.
        Morx::BitmapToken logo(Morx::TokenBox(72, 10, 172, 40), 0, nullptr, 3, 0, nullptr, 0, 0, image);
        Morx::BitmapToken body(Morx::TokenBox(72, 300, 172, 400), 0, nullptr, 4, 0, nullptr, 0, 0, image);
        Morx::BitmapToken foot(Morx::TokenBox(72, 760, 172, 780), 0, nullptr, 5, 0, nullptr, 0, 0, image);
        Morx::Token* last = nullptr;
        for (Morx::BitmapToken* t : {&logo, &body, &foot}) {
            t->use = true;
            t->rightEdge = t->x2;
            t->previous = last;
            if (last) last->next = t;
            last = t;
        }
        if (kind == Morx::DocumentOutputKind::wordprocessingML) {
            page.writer.WriteWMLHeaderFooterParts(&logo, true);
            page.writer.WritePictureItems(&logo);
            EXPECT_EQ(Count(page.writer.wmlPendingDrawings.text, "<v:imagedata "), 1u);
            page.writer.package.Close();
            std::map<std::string, std::string> byName;
            for (const auto& p : Tavro::Test::ReadZipEntries(dir / "p.zip")) byName[p.name] = p.data;
            EXPECT_EQ(Count(byName["word/header2.xml"], "<v:imagedata r:id=\"rId1\""), 1u) << byName["word/header2.xml"];
            EXPECT_TRUE(Has(byName["word/_rels/header2.xml.rels"], "Target=\"media/image1.jpeg\""));
            EXPECT_TRUE(Has(byName["word/footer3.xml"], "margin-top:760.0pt;"));
            EXPECT_TRUE(Has(byName["word/_rels/footer3.xml.rels"], "Target=\"media/image2.jpeg\""));
            EXPECT_EQ(byName.count("word/media/image3.jpeg"), 1u);
            continue;
        }
        page.writer.WriteHeaderFooterGroups(&logo);
        if (kind == Morx::DocumentOutputKind::odfText) {
            EXPECT_EQ(Count(page.writer.odfPageHeader, "<draw:image "), 1u) << page.writer.odfPageHeader;
            EXPECT_TRUE(Has(page.writer.odfPageFooter, "svg:y=\"760.00pt\"")) << page.writer.odfPageFooter;
            page.writer.WritePictureItems(&logo);
            EXPECT_EQ(Count(page.writer.odfPictureFrames, "<draw:image "), 1u);
            EXPECT_TRUE(Has(page.writer.odfPictureFrames, "svg:y=\"300.00pt\""));
        } else {
            const std::string& rtf = page.writer.rtfBody.text;
            const std::size_t header = rtf.find("{\\header\\pard\\sl-240"), footer = rtf.find("{\\footer ");
            ASSERT_NE(header, std::string::npos) << rtf;
            ASSERT_NE(footer, std::string::npos) << rtf;
            EXPECT_EQ(Count(rtf.substr(header, footer - header), "{\\sv 75}"), 1u);
            EXPECT_EQ(Count(rtf.substr(footer), "{\\sv 75}"), 1u);
            EXPECT_TRUE(Has(rtf.substr(footer), "\\shptop15200"));
            page.writer.WritePictureItems(&logo);
            EXPECT_EQ(Count(rtf, "{\\sv 75}"), 3u);
            EXPECT_TRUE(Has(rtf.substr(footer), "\\shptop6000"));
        }
        page.writer.package.Close();
    }
}

// The RTF header group is written only when the header is detected and its
// band has a height, the footer group whenever the footer is detected; the
// footer ends with a paragraph only when a text box went into it. Items of
// a band are written as text boxes when their band is detected, inside or,
// for a header of no height, outside a group.
TEST(MorxWordML, RtfHeaderAndFooterGroupsByBand)
{
    struct Case {
        const char* name;
        bool header, footer;
        double headerSize;
        bool footerText;  // a text item in the footer band
        const char* want;  // the groups, text boxes as "[box]"
    };
    const Case cases[] = {
        {"both", true, true, 36, false, "\n{\\header\\pard\\sl-240\\par}\n{\\footer  }"},
        {"both, footer text", true, true, 36, true, "\n{\\header\\pard\\sl-240\\par}\n{\\footer [box]\\par}\n"},
        {"header of no height", true, true, 0, false, "\n{\\footer  }"},
        {"header off", false, true, 36, true, "\n{\\footer [box]\\par}\n"},
        {"header off, no height", false, true, 0, false, "\n{\\footer  }"},
        {"footer off", true, false, 36, true, "\n{\\header\\pard\\sl-240\\par}"},
        {"footer off, no height", true, false, 0, false, ""},
        {"neither", false, false, 36, true, ""},
        {"neither, no height", false, false, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordPage page(Morx::DocumentOutputKind::exactRtf);
        page.options.WriteHeader = c.header;
        page.options.WriteFooter = c.footer;
        page.writer.headerSize = c.headerSize;
        Morx::Token* first = page.Word(L"Body", 72, 120, 300, 290, 1);
        if (c.footerText) page.Word(L"Page 2", 290, 320, 762, 750, 2)->headerFooter = 2;
        page.writer.WriteHeaderFooterGroups(first);
        std::string rtf = page.writer.rtfBody.text;
        // Each text box as one mark.
        for (std::size_t at; (at = rtf.find("\n\n{\\shp {\\*\\shpinst")) != std::string::npos;) {
            const std::size_t end = rtf.find("{\\par}}}}\n", at);
            ASSERT_NE(end, std::string::npos) << rtf;
            rtf.replace(at, end + 10 - at, "[box]");
        }
        EXPECT_EQ(rtf, c.want);
    }
    // A header of no height still writes its band's items, where they
    // stand on the page.
    WordPage page(Morx::DocumentOutputKind::exactRtf);
    page.options.WriteHeader = true;
    page.writer.headerSize = 0;
    Morx::Token* first = page.Word(L"Running head", 72, 200, 40, 30, 0);
    first->headerFooter = 1;
    page.writer.WriteHeaderFooterGroups(first);
    const std::string& rtf = page.writer.rtfBody.text;
    EXPECT_EQ(rtf.find("{\\header"), std::string::npos) << rtf;
    EXPECT_TRUE(Has(rtf, "Running head{\\par}}}}")) << rtf;
}

// A running head drawn right to left reads in the word-processing header
// part as the same line reads in page 1's body, where it stays: it is put
// into reading order once.
TEST(MorxWordML, RightToLeftRunningHeadReadsAsInTheBody)
{
    TempDir dir("morx-wordml");
    // As drawn, left to right: the Latin word, then the Hebrew words with
    // their letters in drawing order.
    const std::wstring drawn = L"PDF \u05DD\u05DC\u05D5\u05E2 \u05DD\u05D5\u05DC\u05E9";
    std::vector<Tavro::Replay::TablePage> pages;
    const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
    for (int k = 1; k <= 3; ++k) {
        Tavro::Replay::TablePage page{612, 792, {}};
        Tavro::Test::AddGlyphLine(page, drawn, 72, 50, 10, font);
        Tavro::Test::AddGlyphLine(page, L"Body text number " + std::to_wstring(k * 7) + L" here", 72, 300, 10, font);
        Tavro::Test::AddGlyphLine(page, L"Page " + std::to_wstring(k), 290, 740, 10, font);
        pages.push_back(page);
    }
    Tavro::Test::TextLinesDocument doc(pages);
    Morx::Options options = doc.GetOptions();
    options.WriteHeader = options.WriteFooter = true;
    options.AutoHeaderSize = options.AutoFooterSize = true;
    ASSERT_TRUE(options.ReorderRightToLeft);
    std::vector<Morx::PageSelection> list;
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n)
        list.push_back({doc.GetPage(n), {doc.GetPage(n)->GetUnrotatedPageRect()}});
    std::string out;
    std::vector<std::wstring> temp;
    Morx::PDF2Document(Morx::DocumentInformation(), list, options, dir.WPath("r.docx"), out, temp, nullptr,
                       Morx::DocumentOutputKind::wordprocessingML);
    std::map<std::string, std::string> byName;
    for (const auto& p : Tavro::Test::ReadZipEntries(dir / "r.docx")) byName[p.name] = p.data;
    // The letters of a part's text runs, without spaces.
    auto letters = [](const std::string& xml) {
        std::string text;
        static const std::regex run("<w:t[^>]*>([^<]*)</w:t>");
        for (std::sregex_iterator it(xml.begin(), xml.end(), run), end; it != end; ++it) text += (*it)[1].str();
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    const std::string body = letters(byName["word/document.xml"]);
    std::string head;
    for (const auto& [name, data] : byName)
        if (std::regex_match(name, std::regex("word/header[0-9]+\\.xml")) && Has(data, "PDF")) head = letters(data);
    ASSERT_NE(head.find("PDF"), std::string::npos) << head;
    EXPECT_EQ(body.rfind(head, 0), 0u) << "head: " << head << "\nbody: " << body;
}

// In ODF the band's text items are frames at their places on the page in
// the master page's header and footer; their styles, one text style for
// each font and size, stand in styles.xml with the master pages.
TEST(MorxWordML, OdfBandTextFrames)
{
    TempDir dir("morx-wordml");
    WordPage page(Morx::DocumentOutputKind::odfText);
    page.options.WriteHeader = page.options.WriteFooter = true;
    page.writer.package.Open(dir.WPath("s.odt"));
    Morx::Token* first = page.Word(L"Report <A&B>", 72, 200, 40, 30, 0);
    first->headerFooter = 1;
    page.Word(L"Acme", 420, 460, 40, 30, 0)->headerFooter = 1;
    page.Word(L"Body", 72, 120, 300, 290, 1);
    page.Word(L"Page 2", 290, 320, 762, 750, 2)->headerFooter = 2;
    page.writer.WriteHeaderFooterGroups(first);
    const std::string& header = page.writer.odfPageHeader;
    EXPECT_EQ(Count(header, "<draw:frame draw:style-name=\"MFr1\""), 2u) << header;
    // 72 points less the 7 of the frame's padding; 30 less 0.2 of 10.
    EXPECT_TRUE(Has(header, "svg:x=\"65.00pt\" svg:y=\"28.00pt\"")) << header;
    EXPECT_TRUE(Has(header, "<text:span text:style-name=\"MT1\">Report &lt;A&amp;B&gt;</text:span>")) << header;
    EXPECT_TRUE(Has(header, "<text:span text:style-name=\"MT1\">Acme</text:span>")) << header;
    EXPECT_FALSE(Has(header, "Body"));
    EXPECT_TRUE(Has(page.writer.odfPageFooter, "svg:y=\"748.00pt\"")) << page.writer.odfPageFooter;
    EXPECT_TRUE(Has(page.writer.odfPageFooter, "<text:span text:style-name=\"MT2\">Page 2</text:span>"));
    page.writer.odfHeaders = {header};
    page.writer.odfFooters = {page.writer.odfPageFooter};
    page.writer.pageCount = 1;
    page.writer.WriteODFStylesXML();
    page.writer.package.Close();
    std::map<std::string, std::string> byName;
    for (const auto& p : Tavro::Test::ReadZipEntries(dir / "s.odt")) byName[p.name] = p.data;
    const std::string& styles = byName["styles.xml"];
    const std::size_t end = styles.find("</office:automatic-styles>");
    for (const char* name : {"style:name=\"MFr1\"", "style:name=\"MT1\"", "style:name=\"MT2\""})
        EXPECT_LT(styles.find(name), end) << name << "\n" << styles;
    EXPECT_TRUE(Has(styles, "fo:font-size=\"12.0pt\"")) << styles;
    EXPECT_LT(end, styles.find("<style:header><text:p text:style-name=\"Standard\"><draw:frame")) << styles;
}

TEST(MorxWordML, VectorShapes)
{
    Morx::WordMLShapes shapes;
    shapes.OnFilledPolygons({{{72, 100}, {122, 100}, {122, 150}}, {{0, 0}, {1, 1}}}, 0xFF00CC33);
    // Two segments that continue one another, one apart, one not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    shapes.OnStrokedSegments({{10, 10, 20, 10}, {20, 10, 20, 30}, {50, 50, 60, 60}, {nan, 0, 1, 1}}, 0xFF0000FF, 2);
    const std::string& vml = shapes.Text();
    EXPECT_EQ(shapes.ShapeCount(), 3u);
    EXPECT_EQ(shapes.DroppedCount(), 1u);
    EXPECT_TRUE(Has(vml, "margin-left:72.0pt;margin-top:100.0pt;width:50.0pt;height:50.0pt;z-index:-100000;"));
    EXPECT_TRUE(Has(vml, "coordsize=\"1000,1000\" o:allowincell=\"f\" path=\"m0,0l1000,0,1000,1000xe\" "
                         "fillcolor=\"#00cc33\" stroked=\"f\">"))
        << vml;
    EXPECT_TRUE(Has(vml, "points=\"10.00pt,10.00pt,20.00pt,10.00pt,20.00pt,30.00pt\""));
    EXPECT_TRUE(Has(vml, "points=\"50.00pt,50.00pt,60.00pt,60.00pt\""));
    EXPECT_EQ(Count(vml, "strokecolor=\"#0000ff\" strokeweight=\"2.00pt\""), 2u);
    EXPECT_EQ(Count(vml, "    <w:r>\n"), Count(vml, "    </w:r>\n"));
    // A chain of 1500 segments: polylines of at most 1000 points that go
    // on from each other's last point.
    Morx::WordMLShapes chain;
    std::vector<Morx::StrokeSegment> segments;
    for (int k = 0; k < 1500; ++k) segments.push_back({k * 0.5, 10, (k + 1) * 0.5, 10});
    chain.OnStrokedSegments(segments, 0xFF000000, 1);
    EXPECT_EQ(chain.ShapeCount(), 2u);
    EXPECT_EQ(Count(chain.Text(), "pt,10.00pt"), 1000u + 502u);
}

TEST(MorxWordML, RtfVectorShapes)
{
    Morx::WordMLShapes shapes(Morx::WordMLShapes::Form::rtf);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    shapes.OnFilledPolygons({{{72, 100}, {122, 100}, {122, 150}}, {{nan, 0}, {1, 1}, {2, 2}}}, 0xFF00CC33);
    shapes.OnStrokedSegments({{10, 10, 20, 10}, {20, 10, 20, 30}}, 0xFF0000FF, 2);
    const std::string& rtf = shapes.Text();
    EXPECT_EQ(shapes.ShapeCount(), 2u);
    EXPECT_EQ(shapes.DroppedCount(), 1u);
    // The triangle: its box in twips, its corners from the box's corner,
    // its colour with red in the low byte.
    EXPECT_TRUE(Has(rtf, "{\\shp {\\*\\shpinst\\shpleft1440\\shptop2000\\shpright2440\\shpbottom3000"
                         "\\shpfhdr0\\shpbxpage\\shpbypage"))
        << rtf;
    EXPECT_TRUE(Has(rtf, "{\\sv 8;3;(0,0);(1000,0);(1000,1000)}}"));
    EXPECT_TRUE(Has(rtf, "{\\sv 2;7;16384;45824;1;45824;1;45824;32768}}"));
    EXPECT_TRUE(Has(rtf, "{\\sp{\\sn fillColor}{\\sv " + std::to_string(0x33CC00) + "}}"));
    // The joined strokes: one polyline of three points, not filled.
    EXPECT_TRUE(Has(rtf, "{\\sp{\\sn shapePath}{\\sv 4}}\n{\\sp{\\sn pVerticies}{\\sv 8;3;(0,0);(200,0);(200,400)}}"));
    EXPECT_TRUE(Has(rtf, "{\\sp{\\sn lineWidth}{\\sv 25400}}"));
    EXPECT_TRUE(Has(rtf, "{\\sp{\\sn lineColor}{\\sv " + std::to_string(0xFF0000) + "}}"));
    EXPECT_EQ(Count(rtf, "{"), Count(rtf, "}"));
}

// Strokes and fills that a ruled table's borders and shading already draw
// are left out; the others stay.
TEST(MorxWordML, TableRulesAreNotDrawnTwice)
{
    WordPage page;
    page.Table({100, 130, 160}, {72, 172, 272});
    Morx::TableRuleGrid rules;
    rules.Add(page.tokenizer->ruledTables[0]);
    struct Case {
        const char* name;
        std::vector<Morx::TrivialDrawerReceiver::Point> polygon;  // empty: the segment
        Morx::StrokeSegment segment;
        bool drawnByTable;
    };
    const std::vector<Case> cases = {
        {"a rule 3 points off its border", {}, {72, 133, 272, 133}, true},
        {"a rule 3.01 points off", {}, {72, 133.01, 272, 133.01}, false},
        {"a rule running past the grid", {}, {60, 130, 272, 130}, false},
        {"a vertical rule", {}, {172, 100, 172, 160}, true},
        {"a diagonal", {}, {72, 100, 272, 160}, false},
        {"a thin filled rule", {{72, 129.6}, {272, 129.6}, {272, 130.4}, {72, 130.4}}, {}, true},
        {"a cell's shading", {{73, 131}, {171, 131}, {171, 159}, {73, 159}}, {}, true},
        {"two cells' shading", {{72, 100}, {272, 100}, {272, 130}, {72, 130}}, {}, true},
        {"3 points wider than its cell", {{72, 130}, {175, 130}, {175, 160}, {72, 160}}, {}, false},
        {"a triangle over a cell", {{72, 130}, {172, 130}, {172, 160}}, {}, false},
    };
    for (const Case& c : cases) {
        Morx::WordMLShapes shapes(Morx::WordMLShapes::Form::vml, &rules);
        if (c.polygon.empty())
            shapes.OnStrokedSegments({c.segment}, 0xFF000000, 1);
        else
            shapes.OnFilledPolygons({c.polygon}, 0xFFCCCCCC);
        EXPECT_EQ(shapes.TableRuleCount(), c.drawnByTable ? 1u : 0u) << c.name;
        EXPECT_EQ(shapes.ShapeCount(), c.drawnByTable ? 0u : 1u) << c.name;
    }
}

// Without the tables' cell shading step, fills over whole cells are drawn
// as shapes; rules, thin filled ones included, are still the table's.
TEST(MorxWordML, CellShadingIsTheTablesOnlyWithItsStep)
{
    WordPage page;
    page.Table({100, 130, 160}, {72, 172, 272});
    Morx::TableRuleGrid rules;
    rules.Add(page.tokenizer->ruledTables[0]);
    rules.SetCellShading(false);
    struct Case {
        const char* name;
        std::vector<Morx::TrivialDrawerReceiver::Point> polygon;
        bool drawnByTable;
    };
    const std::vector<Case> cases = {
        {"a thin filled rule", {{72, 129.6}, {272, 129.6}, {272, 130.4}, {72, 130.4}}, true},
        {"a cell's shading", {{73, 131}, {171, 131}, {171, 159}, {73, 159}}, false},
        {"two cells' shading", {{72, 100}, {272, 100}, {272, 130}, {72, 130}}, false},
    };
    for (const Case& c : cases) {
        Morx::WordMLShapes shapes(Morx::WordMLShapes::Form::vml, &rules);
        shapes.OnFilledPolygons({c.polygon}, 0xFFCCCCCC);
        EXPECT_EQ(shapes.TableRuleCount(), c.drawnByTable ? 1u : 0u) << c.name;
        EXPECT_EQ(shapes.ShapeCount(), c.drawnByTable ? 0u : 1u) << c.name;
    }
    Morx::WordMLShapes shapes(Morx::WordMLShapes::Form::vml, &rules);
    shapes.OnStrokedSegments({{72, 130, 272, 130}}, 0xFF000000, 1);
    EXPECT_EQ(shapes.TableRuleCount(), 1u);
}

TEST(MorxWordML, HundredThousandSegmentsWithinLimits)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    for (const auto form : {Morx::WordMLShapes::Form::vml, Morx::WordMLShapes::Form::rtf}) {
        const auto result = Tavro::Test::RunLimitedText([form] {
            Morx::WordMLShapes shapes(form);
            // 10^5 segments of which none continues the one before.
            std::vector<Morx::StrokeSegment> segments;
            for (int k = 0; k < 100000; ++k)
                segments.push_back({double(k % 600), double(k % 700), double(k % 600) + 1, k % 700 + 0.5});
            shapes.OnStrokedSegments(segments, 0xFF000000, 1);
            return std::to_string(shapes.ShapeCount()) + " " + std::to_string(shapes.LeftOutCount());
        }, limits);
        ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
        EXPECT_EQ(result.output, std::to_string(Morx::WordMLShapes::kMaxShapes) + " " +
                                     std::to_string(100000 - Morx::WordMLShapes::kMaxShapes));
    }
}

}  // namespace wordml_test
