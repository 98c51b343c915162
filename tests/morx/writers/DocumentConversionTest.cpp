// The document conversion: the RTF head and its font table, the character
// writers' escapes and links, character fitting, the ODF style and span
// writers, and whole conversions of glyph-table pages into RTF and ODF.

#include "morx/writers/DocumentConversion.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <mutex>
#include <sstream>

#include "TestUtil.h"
#include "morx/TextPagesFixture.h"
#include "morx/Progress.h"
#include "morx/layout/TextToken.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/RecordingMonitor.h"
#include "morx/writers/ZipEntries.h"
#include "tools/ReplayDrawer.h"

namespace {

namespace Morx = Corvane::Morx;
namespace fs = std::filesystem;
using Tavro::Test::CodeOf;
using Tavro::Test::RecordingMonitor;
using Tavro::Test::ReadFile;
using Tavro::Test::TempDir;
using Tavro::Test::TextLinesDocument;
using Tavro::Test::WriteFile;

// A text token of the given characters, all in one font.
std::unique_ptr<Morx::TextToken> MakeToken(const std::wstring& text, int fontId, float x = 72)
{
    // The box runs from x to the right edge of the last character, at 6 units a character, so the
    // characters below fill it without gaps. "link" at the default x of 72 spans 72 to 96, with
    // its characters at 72, 78, 84 and 90.
    auto t = std::make_unique<Morx::TextToken>(x, x + 6.0f * float(text.size()), 100, 90, false);
    for (std::size_t i = 0; i < text.size(); ++i) t->AddCharBack(text[i], fontId, x + 6.0f * float(i), {}, false);
    t->use = true;
    t->fontSize = 10;
    return t;
}

// What WriteTokenText writes for one token after the format switch.
std::string TokenRtf(Morx::TextToken& token, const Morx::Options& options = Morx::Options())
{
    Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
    writer.WriteTokenText(&token, false, false, 0, false);
    const std::string& out = writer.GetRTFBodyStream().text;
    // An upright, plain font ends its switch with \i0 and a space, and the four characters of that
    // are skipped along with what comes before them. A struck-out or underlined font has more
    // control words straight after \i0, so this helper suits plain tokens. Without a match the
    // whole body is returned, which lets a failing comparison show what was written.
    const std::size_t switchEnd = out.find("\\i0 ");
    return switchEnd == std::string::npos ? out : out.substr(switchEnd + 4);
}

TEST(MorxRtfHead, EmptyRegistryAndEscapedFontNames)
{
    std::ostringstream head;
    // With no font registered the table still names a fallback under a number far above those
    // handed out, and the colour table holds just the semicolon of its default entry, so the head
    // stays well formed.
    Morx::WriteRTFHeader(head, false, std::make_shared<Morx::FontTrackers>());
    EXPECT_EQ(head.str(), "{\\rtf1{\\fonttbl\n{\\f1000000 Times New Roman;}\n}{\\colortbl;\n}");
    struct Case {
        std::wstring name;
        std::string written;
    };
    const Case cases[] = {
        {L"Arial Bold", "Arial Bold"},
        {L"a}{\\object", "a\\}\\{\\\\object"},
        {L"a;b\x01\x1f", "ab"},
        {L"Caf\u00e9 \u20ac", "Caf\\u233? \\u8364?"},
        {L"\U0001F600", "\\u-10179?\\u-8704?"},
        {std::wstring(1, wchar_t(0xD800)), "\\u-3?"},
    };
    for (const Case& c : cases) EXPECT_EQ(Morx::EscapeRTFFontName(c.name), c.written);
}

TEST(MorxRtfHead, WhiteBecomesBlackOnlyInFlowingRtf)
{
    auto fonts = std::make_shared<Morx::FontTrackers>();
    const auto white = std::make_shared<Tavro::Replay::ReplayFont>(L"a}{\\object");
    const auto nearWhite = std::make_shared<Tavro::Replay::ReplayFont>(L"Arial");
    // The first font registered gets number 2 and the next one 3. A font's colour is written as
    // its number less one, so font 2 uses the first colour after the default entry; the order of
    // the colour table therefore has to follow the order of registration.
    EXPECT_EQ(fonts->Add(0xFFFFFF, false, white, 10), 2);
    // One step below full white in the lowest byte, which is the blue one. It keeps its 255, 255,
    // 254 in both modes, so the change to black applies to exact white and not to colours close to
    // it.
    EXPECT_EQ(fonts->Add(0xFFFFFE, false, nearWhite, 10), 3);
    for (const bool flowing : {false, true}) {
        std::ostringstream head;
        Morx::WriteRTFHeader(head, flowing, fonts);
        const std::string white255 = flowing ? "\\red0\\green0\\blue0;" : "\\red255\\green255\\blue255;";
        EXPECT_EQ(head.str(), "{\\rtf1{\\fonttbl\n{\\f2 a\\}\\{\\\\object;}\n{\\f3 Arial;}\n{\\f1000000 Times New Roman;}\n}"
                              "{\\colortbl;\n" + white255 + "\n\\red255\\green255\\blue254;\n}");
    }
}

// Word processors look fonts up by family: style words that end a font's
// name go into the run's formatting, and the table names the family.
TEST(MorxRtfHead, StyleWordsOfANameBecomeFormatting)
{
    struct Case {
        std::wstring name;
        std::wstring family;
        bool bold, italic;
    };
    // Style words are taken from the end of the name, and more than one may go, as in "Bold
    // Italic". "Black" is not such a word and stays in the family. A name that is nothing but
    // "Bold" is kept whole, since taking the word off would leave no family to look up.
    const Case cases[] = {
        {L"Arial Bold", L"Arial", true, false},
        {L"Liberation Serif Bold Italic", L"Liberation Serif", true, true},
        {L"Times New Roman Italic", L"Times New Roman", false, true},
        {L"Arial Black", L"Arial Black", false, false},
        {L"Bold", L"Bold", false, false},
        {L"\u5B8B\u4F53 Bold", L"\u5B8B\u4F53", true, false},
        {L"Arial", L"Arial", false, false},
    };
    for (const Case& c : cases) {
        const Morx::FontFace face = Morx::FontFaceOf(c.name);
        EXPECT_EQ(face.family, c.family) << Corvane::Bast::U16ToU8(c.name);
        EXPECT_EQ(face.bold, c.bold) << Corvane::Bast::U16ToU8(c.name);
        EXPECT_EQ(face.italic, c.italic) << Corvane::Bast::U16ToU8(c.name);
    }

    auto fonts = std::make_shared<Morx::FontTrackers>();
    // Two names with the same family still get two font numbers, as each number also carries its
    // own formatting and colour entry. The table therefore lists Arial twice, as \f2 and \f3.
    const int styled = fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Arial Bold Italic"), 10);
    const int plain = fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Arial"), 10);
    std::ostringstream head;
    Morx::WriteRTFHeader(head, false, fonts);
    EXPECT_NE(head.str().find("\n{\\f2 Arial;}\n{\\f3 Arial;}"), std::string::npos) << head.str();
    const Morx::Options options;
    Morx::PDF2Document writer(options, fonts, Morx::DocumentOutputKind::exactRtf);
    // No text is written between the two switches, so the body holds exactly their control words.
    // The second must state \b0\i0 outright, because character formatting in RTF lasts until it is
    // changed; without it the plain font would stay bold and italic. \fs20 is 10 points in
    // half-points.
    writer.SetRTFCharFormat(styled, 0);
    writer.SetRTFCharFormat(plain, 0);
    EXPECT_EQ(writer.GetRTFBodyStream().text,
              "\\ul0\\nosupersub\\cf1\\f2\\fs20\\b\\i \\ul0\\nosupersub\\cf2\\f3\\fs20\\b0\\i0 ");
}

TEST(MorxRtfText, EscapesControlsAndCharactersBeyondTheBmp)
{
    struct Case {
        std::wstring text;
        std::string written;
    };
    // The quote, ampersand and angle brackets pass unchanged, as they mean nothing in RTF;
    // escaping them is the ODF writer's business. A tab becomes \tab with a space that ends the
    // control word and is not text. A hyphen at the end of a token is dropped when the token is
    // not written as a group. The literals with \x01 and \x0b are split in two because a hex
    // escape takes in as many hex digits as follow, so "\x01b" would be one character.
    const Case cases[] = {
        {L"a{b}\\c", "a\\{b\\}\\\\c"},
        {L"\u00e9", "\\u233?"},
        {L"\ufffd", "\\u-3?"},
        {L"\U0001F600", "\\u-10179?\\u-8704?"},
        {std::wstring(1, wchar_t(0xDC00)) + L"x", "\\u-3?x"},
        {L"a\x01" L"b\x0b" L"c", "abc"},
        {L"a\tb", "a\\tab b"},
        {L"\"&<>", "\"&<>"},
        {L"abc-", "abc"},
    };
    for (const Case& c : cases) {
        auto token = MakeToken(c.text, 0);
        EXPECT_EQ(TokenRtf(*token), c.written) << Corvane::Bast::U16ToU8(c.text);
    }
}

TEST(MorxRtfText, OnlyWebAndMailLinksBecomeFields)
{
    struct Case {
        std::wstring uri;
        std::string instruction;  // empty: no field
    };
    // The scheme is matched without regard to case, and the target keeps its own spelling. Braces
    // in a target are escaped so the field's groups stay balanced, and the quote at the end of the
    // first target is left out, since it would end the quoted argument of HYPERLINK.
    const Case cases[] = {
        {L"http://a/{x}\"", "HYPERLINK \"http://a/\\{x\\}\""},
        {L"MAILTO:a@b.c", "HYPERLINK \"MAILTO:a@b.c\""},
        {L"javascript:alert(1)", ""},
        {L"file:///etc/passwd", ""},
    };
    Morx::Options options;
    for (const Case& c : cases) {
        auto token = MakeToken(L"link", 0);
        // A link's range counts characters from 1 and includes its last one, so 1 to 4 covers the
        // whole of "link".
        token->hyperlinks.push_back({1, 4, c.uri});
        const std::string out = TokenRtf(*token, options);
        if (c.instruction.empty()) {
            EXPECT_EQ(out.find("HYPERLINK"), std::string::npos) << out;
            // A target that gets no field loses just the link; its characters still have to appear
            // as ordinary text.
            EXPECT_NE(out.find("link"), std::string::npos);
        } else {
            // Three groups are still open where the characters begin: the field, its result and
            // the group inside the result. That is why "link" must be followed directly by three
            // closing braces.
            EXPECT_NE(out.find("{\\field{\\*\\fldinst {" + c.instruction + " }}{\\fldrslt {"), std::string::npos) << out;
            EXPECT_NE(out.find("link}}}"), std::string::npos) << out;
        }
    }
}

// A struck-out link: the strike-out group ends inside the link's result,
// so the field closes where it opened and the words after the link stand
// outside it, struck out again; every group is closed.
TEST(MorxRtfText, StruckOutLinkClosesItsGroupsInOrder)
{
    auto fonts = std::make_shared<Morx::FontTrackers>();
    const auto face = std::make_shared<Tavro::Replay::ReplayFont>(L"Arial");
    // The variant has a font number of its own, which carries the strike-out; the base font stays
    // plain. The tokens below use the variant's number.
    const int struck = fonts->GetOrAddVariant(fonts->Add(0, false, face, 10), Morx::FontTrackers::strikeThrough);
    for (const bool linkToTheEnd : {false, true}) {
        const Morx::Options options;
        Morx::PDF2Document writer(options, fonts, Morx::DocumentOutputKind::exactRtf);
        auto token = MakeToken(L"link rest", struck);
        // "link rest" has nine characters, so the range 1 to 9 covers the token and 1 to 4 leaves
        // " rest" outside the link.
        token->hyperlinks.push_back({1, linkToTheEnd ? 9 : 4, L"http://a/"});
        writer.WriteTokenText(token.get(), false, false, 0, false);
        // A second token in the same font shows whether a group left open by the link would
        // swallow later text. The first token ends at 72 + 9 * 6 = 126, so this one starts to the
        // right of it.
        auto after = MakeToken(L"next", struck, 140);
        writer.WriteTokenText(after.get(), false, false, 0, false);
        const std::string& out = writer.GetRTFBodyStream().text;
        SCOPED_TRACE(out);
        const std::size_t field = out.find("{\\field");
        ASSERT_NE(field, std::string::npos);
        // Where the field's group ends, and the depth of every group.
        std::size_t fieldEnd = std::string::npos;
        int depth = 0;
        for (std::size_t k = 0; k < out.size(); ++k) {
            // The body stream has no enclosing \rtf1 group, so depth 0 means outside all groups,
            // and the first return to 0 after the field starts marks its end. The decrement has to
            // come right after the test for the brace: behind the other conditions it would be
            // skipped for braces before the field. Counting raw braces works here because neither
            // the text nor the target contains one.
            if (out[k] == '{') ++depth;
            else if (out[k] == '}' && --depth == 0 && k > field && fieldEnd == std::string::npos) fieldEnd = k;
        }
        const std::size_t rest = out.find("rest"), next = out.find("next");
        ASSERT_NE(rest, std::string::npos);
        ASSERT_NE(next, std::string::npos);
        EXPECT_EQ(depth, 0);
        ASSERT_NE(fieldEnd, std::string::npos);
        EXPECT_LT(fieldEnd, next) << "the next token stands outside the field";
        if (linkToTheEnd) EXPECT_LT(rest, fieldEnd);
        else EXPECT_LT(fieldEnd, rest) << "the words after the link stand outside the field";
        // Each piece outside the link is struck out again.
        std::size_t strikes = 0;
        for (std::size_t at = out.find("{\\strike"); at != std::string::npos; at = out.find("{\\strike", at + 1))
            ++strikes;
        // With the link over the whole token there are two struck-out pieces, the link and "next".
        // With the shorter link " rest" needs a group of its own, which makes three.
        EXPECT_EQ(strikes, linkToTheEnd ? 2u : 3u);
    }
}

// Format switches: a raised run keeps its size (three half-points per
// point, one more after text that two thirds would leave larger), a
// lowered one too; a struck-out font opens a group the next plain font
// closes; an underlined font is ended after the token.
TEST(MorxRtfText, SwitchesForScriptsStrikeOutAndUnderline)
{
    auto fonts = std::make_shared<Morx::FontTrackers>();
    const auto face = std::make_shared<Tavro::Replay::ReplayFont>(L"Arial");
    // The two sizes are chosen so that 12 points brought down to two thirds, 8 points, is still
    // larger than 6. That is the condition for the extra half-point in the first case below.
    const int big = fonts->Add(0, false, face, 12);
    const int small = fonts->Add(0, false, face, 6);
    const int struck = fonts->GetOrAddVariant(small, Morx::FontTrackers::strikeThrough);
    const int under = fonts->GetOrAddVariant(small, Morx::FontTrackers::underline);
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> switches;  // font, vertical position
        std::string written;
    };
    const std::string b = std::to_string(big), s = std::to_string(small), k = std::to_string(struck);
    // Unraised text takes two half-points a point, so 6 points give \fs12. Raised or lowered it
    // takes three, \fs18, and after the 12-point text one more, \fs19. Repeating the current font
    // and position writes nothing. The strike-out group opens straight after \i0 without a space,
    // and its closing brace comes before the next switch, so the plain font's words stand outside
    // it.
    const Case cases[] = {
        {"raised after larger text", {{big, 0}, {small, 1}},
         "\\ul0\\nosupersub\\cf" + std::to_string(big - 1) + "\\f" + b + "\\fs24\\b0\\i0 \\ul0\\super\\cf" +
             std::to_string(small - 1) + "\\f" + s + "\\fs19\\b0\\i0 "},
        {"raised alone", {{small, 1}}, "\\ul0\\super\\cf" + std::to_string(small - 1) + "\\f" + s + "\\fs18\\b0\\i0 "},
        {"lowered", {{small, -1}}, "\\ul0\\sub\\cf" + std::to_string(small - 1) + "\\f" + s + "\\fs18\\b0\\i0 "},
        {"same font again", {{small, 0}, {small, 0}},
         "\\ul0\\nosupersub\\cf" + std::to_string(small - 1) + "\\f" + s + "\\fs12\\b0\\i0 "},
        {"struck out, then plain", {{struck, 0}, {small, 0}},
         "\\ul0\\nosupersub\\cf" + std::to_string(struck - 1) + "\\f" + k + "\\fs12\\b0\\i0{\\strike }" +
             "\\ul0\\nosupersub\\cf" + std::to_string(small - 1) + "\\f" + s + "\\fs12\\b0\\i0 "},
    };
    const Morx::Options options;
    for (const Case& c : cases) {
        // The writer remembers the font and position it last switched to, which decides both
        // whether a switch is written and whether a raised run gets its extra half-point. A writer
        // shared between the cases would let one case change the next.
        Morx::PDF2Document writer(options, fonts, Morx::DocumentOutputKind::exactRtf);
        for (const auto& [font, vertical] : c.switches) writer.SetRTFCharFormat(font, vertical);
        EXPECT_EQ(writer.GetRTFBodyStream().text, c.written) << c.what;
    }
    Morx::PDF2Document writer(options, fonts, Morx::DocumentOutputKind::exactRtf);
    // The font is made current before the token is written. The group below still repeats the full
    // switch, so a token written as a group does not depend on the formatting around it.
    EXPECT_TRUE(writer.SetRTFCharFormat(under, 0));
    auto token = MakeToken(L"ab-", under);
    writer.WriteTokenText(token.get(), true, false, 0, false);
    const std::string& out = writer.GetRTFBodyStream().text;
    EXPECT_EQ(out.substr(out.rfind("{")), "{\\ul0\\nosupersub\\cf" + std::to_string(under - 1) + "\\f" +
                                              std::to_string(under) + "\\fs12\\b0\\i0\\ul ab-\\ul0 }")
        << "a token written as a group keeps its hyphen and ends its underline";
}

// Tab stops go into the paragraph's head, moving the marks after them; a
// plain tab is left out when plain tabs are not converted; a line break
// is not added next to one already written.
TEST(MorxRtfText, TabsSpaceAfterAndLineBreaksGoBackIntoTheParagraph)
{
    // mark is the offset just after the paragraph's \pard, where tab stops go in, and mark2 is
    // where an offset of 8, the end of "\pard xy", must stand afterwards.
    struct Tab {
        bool plainTabs, leader;
        long long mark;
        std::string written;
        long long mark2;
    };
    // In "\pard xy" the offset 5 is just behind \pard. Inserting \tx720 there adds 6 characters,
    // so the later offset moves from 8 to 14; \tldot\tx720 adds 12 and moves it to 20. The \tab
    // itself goes to the end and does not count. A leader tab is written even without plain tabs,
    // after resetting expansion and scale so the dots are not stretched. A mark of 0 means no
    // paragraph to add to, and nothing is written.
    const Tab tabs[] = {
        {true, false, 5, "\\pard\\tx720 xy\\tab ", 14},
        {true, true, 5, "\\pard\\tldot\\tx720 xy\\expndtw0\\charscalex100\\tab ", 20},
        {false, false, 5, "\\pard xy", 8},
        {false, true, 5, "\\pard\\tldot\\tx720 xy\\expndtw0\\charscalex100\\tab ", 20},
        {true, false, 0, "\\pard xy", 8},
    };
    for (const Tab& t : tabs) {
        Morx::Options options;
        options.WritePlainTabStops = t.plainTabs;
        Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
        writer.GetRTFBodyStream() << "\\pard xy";
        // Fresh variables for each case, as the second offset is passed by address and moved by
        // the call while the table is const.
        long long mark = t.mark, following = 8;
        writer.WriteTab(mark, 720, t.leader, &following);
        EXPECT_EQ(writer.GetRTFBodyStream().text, t.written) << t.plainTabs << t.leader << t.mark;
        EXPECT_EQ(following, t.mark2) << t.plainTabs << t.leader << t.mark;
    }

    const Morx::Options plain;
    Morx::PDF2Document writer(plain, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
    writer.GetRTFBodyStream() << "\\pard ab";
    long long mark = 5, following = 8;
    // \sa120 is 6 characters long, and both offsets move by that much: 5 to 11 and 8 to 14. The
    // mark itself moves here, so what is inserted at it next comes after the spacing.
    writer.InsertRTFSpaceAfter(mark, following, 120);
    EXPECT_EQ(writer.GetRTFBodyStream().text, "\\pard\\sa120 ab");
    EXPECT_EQ(mark, 11);
    EXPECT_EQ(following, 14);

    struct Break {
        std::string before;
        long long at;
        std::string after;
    };
    // \line needs a delimiter: a space already at the offset serves as one, and otherwise a space
    // is added, or "klm" would become part of the control word. At offset 9 of "ab\line cdefgh"
    // the earlier break starts 7 characters back and nothing is added; at offset 14 of the fifth
    // case it starts 13 back, and a second break goes in. Offset 0 stands for no place to break.
    const Break breaks[] = {
        {"abcdefghij klm", 10, "abcdefghij\\line klm"},
        {"abcdefghijklm", 10, "abcdefghij\\line klm"},
        {"ab\\line cdefgh", 9, "ab\\line cdefgh"},
        {"abcdefghij\\line x", 10, "abcdefghij\\line x"},
        {"a\\line bcdefghijklmnop", 14, "a\\line bcdefgh\\line ijklmnop"},
        {"abc", 0, "abc"},
    };
    for (const Break& b : breaks) {
        Morx::PDF2Document w(plain, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
        w.GetRTFBodyStream() << b.before;
        w.InsertRTFLineBreak(b.at);
        EXPECT_EQ(w.GetRTFBodyStream().text, b.after) << b.before << " at " << b.at;
    }
}

TEST(MorxRtfText, CharacterFitting)
{
    struct Scale {
        double scale;
        int halfPoints, count;
        bool number;
        int expected;
    };
    // Sizes are in half-points, so 20 is 10 points and 48 is 24 points. A scale of 100 is left at
    // 100, while the other scales come out held in at both ends: 200 is cut to 150 and 10 is
    // raised to 50 or 40, depending on the number of characters. At 24 points a single character
    // at 130 is allowed just 120.
    const Scale scales[] = {
        {200, 20, 10, false, 150}, {140, 20, 10, false, 130}, {140, 48, 10, false, 130},
        {200, 20, 1, false, 150},  {130, 48, 1, false, 120},  {10, 20, 100, false, 50},
        {10, 20, 10, false, 40},   {100, 48, 5, false, 100},  {90, 48, 5, false, 87},
    };
    for (const Scale& s : scales)
        EXPECT_EQ(Morx::GetRTFCharScale(s.scale, s.halfPoints, s.count, s.number, 150, 50, 0.39), s.expected)
            << s.scale << " " << s.halfPoints << " " << s.count;
    // A run of no width has nothing to fit (its share of the width is 0);
    // with no weight per character, or no characters, the scale is fitted
    // as it is.
    EXPECT_EQ(Morx::GetRTFCharScale(90, 20, 5, false, 150, 0, 0.39), 100);
    // The zero weight switches off the share that held the line above at 100, so 90 is fitted to
    // 87 here.
    EXPECT_EQ(Morx::GetRTFCharScale(90, 20, 5, false, 150, 0, 0), 87);
    EXPECT_EQ(Morx::GetRTFCharScale(90, 20, 0, false, 150, 0, 0.39), 87);
    // The same run of no width that kept 100 at 10 points is scaled to 87 at 24 points, so a
    // missing width does not hold large text at 100.
    EXPECT_EQ(Morx::GetRTFCharScale(90, 48, 5, false, 150, 0, 0.39), 87);
    // Expansion is left to small text: at 15 points it is 0, while the same scale at 10 points
    // tightens the run by at least 0.3, as checked below. No characters, or a scale that is not a
    // number, must also give 0, so that no meaningless value reaches the output.
    EXPECT_EQ(Morx::GetRTFCharExpansion(90, 30, 10, 150, 50, 0.39), 0);   // 15 points
    EXPECT_EQ(Morx::GetRTFCharExpansion(90, 20, 0, 150, 50, 0.39), 0);
    const double e = Morx::GetRTFCharExpansion(90, 20, 10, 150, 50, 0.39);
    EXPECT_LE(e, -0.3);
    EXPECT_EQ(Morx::GetRTFCharExpansion(std::nan(""), 20, 10, 150, 50, 0.39), 0);
}

TEST(MorxRtfText, PageBreaksByTheRoomLeft)
{
    // A negative \sl sets an exact line height in twips, 20 to the point. The line that carries
    // the break must fit into the room that is left: with 10 points it is 140 twips or 7 points
    // high, and with 4 points 60 twips or 3 points. With 15 points there is room to end the
    // paragraph first, and no exact height is needed.
    EXPECT_EQ(Morx::RTFPageBreak(10), "\\sect\\sectd\\fs24\\sl-140");
    EXPECT_EQ(Morx::RTFPageBreak(4), "\\sect\\sectd\\fs24\\sl-60");
    EXPECT_EQ(Morx::RTFPageBreak(15), "\\par\\pard\\sect\\sectd\\fs24");
}

// The text of an ODF body with its tags left out.
std::string OdfCharacters(const std::string& xml)
{
    // Entities such as &amp; are kept as written, not decoded. The scan takes the next > as the
    // end of a tag, so it relies on attribute values without that character.
    std::string out;
    bool inTag = false;
    for (char c : xml) {
        if (c == '<') inTag = true;
        else if (c == '>') inTag = false;
        else if (!inTag) out += c;
    }
    return out;
}

// How often what occurs in text.
std::size_t OdfCount(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // The search steps over each match by its full length, so matches do not overlap, and what
    // must not be empty, or the search would stay in place.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// In an ODF text package a web or mail link of a token becomes a link
// around just its characters, in their style; other targets write none.
// The characters and spaces after it go on outside the link.
TEST(MorxOdfText, OnlyWebAndMailLinksBecomeLinks)
{
    struct Case {
        std::wstring uri;
        std::string href;  // empty: no link
    };
    const Case cases[] = {
        {L"http://a/?x=1&y=\"2\"", "http://a/?x=1&amp;y=&quot;2&quot;"},
        {L"https://b.example/\u00e9", "https://b.example/\xc3\xa9"},
        {L"MAILTO:a@b.c", "MAILTO:a@b.c"},
        {L"javascript:alert(1)", ""},
        {L"file:///etc/passwd", ""},
    };
    const Morx::Options options;
    for (const Case& c : cases) {
        SCOPED_TRACE(Corvane::Bast::U16ToU8(c.uri));
        Morx::PDF2Document w(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::odfText);
        w.WriteODFParagraphStyle("");
        // An empty paragraph is written complete with its end tag, and the token's text then goes
        // in before that tag. The comparisons below therefore look between the first > and the
        // last </text:p>.
        w.WriteODFParagraph("");
        auto token = MakeToken(L"see link now", 0);
        // Counted from 1, characters 5 to 8 of "see link now" are "link"; the space before it is
        // the fourth.
        token->hyperlinks.push_back({5, 8, c.uri});
        w.WriteTokenText(token.get(), false, false, 0, false);
        // A space the paragraph writers add after the token.
        EXPECT_EQ(CodeOf([&] { w.InsertOOCharTextSpan(" "); }), Tavro::Test::kNone) << w.odfBody.text;
        const std::string& body = w.odfBody.text;
        // The first > ends the paragraph's opening tag. The expected characters end in the space
        // inserted above, so both the order of the text and the place of that space are checked,
        // with or without a link.
        const std::size_t text = body.find('>') + 1;
        EXPECT_EQ(OdfCharacters(body.substr(text, body.rfind("</text:p>") - text)), "see link now ") << body;
        const std::string open = "<text:a xlink:type=\"simple\" xlink:href=\"" + c.href + "\">";
        const std::size_t a = body.find("<text:a ");
        if (c.href.empty()) {
            EXPECT_EQ(a, std::string::npos) << body;
            continue;
        }
        ASSERT_NE(a, std::string::npos) << body;
        // The first link tag must be the complete expected one. Comparing positions rather than
        // searching for the tag anywhere rules out a different link before it.
        ASSERT_EQ(body.find(open), a) << body;
        const std::size_t end = body.find("</text:a>", a);
        ASSERT_NE(end, std::string::npos) << body;
        EXPECT_EQ(OdfCharacters(body.substr(a, end - a)), "link") << body;
        EXPECT_EQ(OdfCount(body, "<text:a "), 1u);
        // Every span is closed where it opened: inside or outside the link.
        EXPECT_EQ(OdfCount(body.substr(a, end - a), "<text:span "), OdfCount(body.substr(a, end - a), "</text:span>"))
            << body;
        EXPECT_EQ(OdfCount(body, "<text:span "), OdfCount(body, "</text:span>")) << body;
        EXPECT_NE(body.find("text:style-name=\"T1_1\">link</text:span></text:a>"), std::string::npos) << body;
    }
}

TEST(MorxOdfText, CharactersStylesAndTabStops)
{
    const Morx::Options options;
    Morx::PDF2Document w(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::odfText);
    // The page number goes into the style names and the master page name: on page 2 the first
    // paragraph style is P2_1 and refers to master2. The second style names no master page,
    // because in ODF a paragraph style that names one starts a new page, and every paragraph using
    // it would do so.
    w.pageNumber = 2;
    w.WriteODFParagraphStyle("");
    w.WriteODFParagraphStyle("");
    EXPECT_NE(w.odfAutomaticStyles.text.find("\"P2_1\" style:family=\"paragraph\" style:parent-style-name=\"Standard\" "
                                             "style:master-page-name=\"master2\">"),
              std::string::npos);
    EXPECT_NE(w.odfAutomaticStyles.text.find("\"P2_2\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"),
              std::string::npos);
    // The second tab stop has to join the first one's tab-stops element, so the call inserts into
    // the style just written instead of adding another list. Both stops stand inside the paragraph
    // properties, in the order of the calls.
    w.InsertOOStyleProperties_Tab(36, true);
    w.InsertOOStyleProperties_Tab(72, true);
    EXPECT_TRUE(w.odfAutomaticStyles.EndsWith(
        "   <style:tab-stops>\n"
        "      <style:tab-stop style:position=\"36.00pt\" style:leader-style=\"dotted\" style:leader-text=\".\" />\n"
        "      <style:tab-stop style:position=\"72.00pt\" style:leader-style=\"dotted\" style:leader-text=\".\" />\n"
        "   </style:tab-stops>\n  </style:paragraph-properties>\n </style:style>\n"));
    EXPECT_EQ(CodeOf([&] { w.InsertOOStyleProperties("x", false); }), "Morx::wrongFormat");
    EXPECT_EQ(CodeOf([&] { w.InsertOOCharText("x"); }), "Morx::wrongFormat") << "no paragraph yet";
    w.WriteODFParagraph("a");
    // A space goes inside the paragraph, whatever the character given.
    w.InsertOOCharText("x");
    EXPECT_TRUE(w.odfBody.EndsWith(">a </text:p>\n")) << w.odfBody.text;
    // A tab is written after a space ending the text before it.
    w.WriteODFParagraph("b");
    // For ODF the mark does not matter: 0 keeps a tab out of an RTF paragraph, but here the tab
    // element is still written, and no second offset has to be given.
    long long mark = 0;
    w.WriteTab(mark, 1440, false, nullptr);
    EXPECT_TRUE(w.odfBody.EndsWith(">b <text:tab/></text:p>\n")) << w.odfBody.text;
    w.WriteODFParagraph("");
    // This call adds to a text span that already exists, and an empty paragraph has none, so it
    // fails until a span is appended below. InsertOOCharText needs just the paragraph.
    EXPECT_EQ(CodeOf([&] { w.InsertOOCharTextSpan("a"); }), "Morx::unknown");
    w.AppendToODFParagraph("<text:span text:style-name=\"T2_1\"></text:span>");
    // XML consumers of ODF collapse a run of spaces into one, so the first space is written as it
    // is and the next two as text:s elements. The markup characters become entities.
    for (const char* c : {" ", " ", " ", "&", "<", "\""}) w.InsertOOCharTextSpan(c);
    EXPECT_TRUE(w.odfBody.EndsWith(" <text:s/><text:s/>&amp;&lt;&quot;</text:span></text:p>\n")) << w.odfBody.text;
    // The alternative name is the one written when both are set: "Font Bold" becomes the family
    // Font with a bold weight, and the name with the markup characters does not reach this style.
    w.defaultFont.altName = L"Font Bold";
    w.defaultFont.name = L"a\"&<";
    w.WriteODFTextStyle();
    EXPECT_NE(w.odfStyleBuffer.text.find("style:font-name=\"Font\" fo:font-weight=\"bold\""), std::string::npos)
        << w.odfStyleBuffer.text;
    // Sizes go by whole half points, a tenth of a point rounding up.
    w.defaultFont.size = 10.45;
    w.WriteODFTextStyle();
    EXPECT_NE(w.odfStyleBuffer.text.find("fo:font-size=\"10.5pt\""), std::string::npos) << w.odfStyleBuffer.text;
    // Chinese, Japanese and Korean runs, and Arabic, Hebrew and Indic ones,
    // take the face, size and weight from attributes of their own.
    EXPECT_NE(w.odfStyleBuffer.text.find(" style:font-name-asian=\"Font\" style:font-name-complex=\"Font\""
                                         " style:font-size-asian=\"10.5pt\" style:font-size-complex=\"10.5pt\""
                                         " style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\" />"),
              std::string::npos)
        << w.odfStyleBuffer.text;
    w.defaultFont.size = 10.35;
    w.WriteODFTextStyle();
    EXPECT_NE(w.odfStyleBuffer.text.find("fo:font-size=\"10.0pt\""), std::string::npos) << w.odfStyleBuffer.text;
    w.defaultFont.decorations = Morx::FontTracker::underline;
    w.WriteODFTextStyle();
    EXPECT_NE(w.odfStyleBuffer.text.find("fo:font-weight=\"bold\" style:text-underline-style=\"solid\""),
              std::string::npos)
        << w.odfStyleBuffer.text;
    EXPECT_EQ(w.odfStyleBuffer.text.find("line-through"), std::string::npos);
    struct Case {
        std::wstring text;
        std::string utf8;
    };
    // XML 1.0 does not allow the control characters other than tab, line feed and carriage return,
    // nor U+FFFE and U+FFFF, so those are dropped; one of them would make the whole part
    // unreadable. An unpaired surrogate has no UTF-8 form and is replaced by U+FFFD, the bytes EF
    // BF BD.
    const Case cases[] = {
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::wstring(1, wchar_t(0xD83D)), "\xef\xbf\xbd"},
        {L"a\x01\x0b\ufffe\uffff" L"b", "ab"},
        {L"\t\n\r", "\t\n\r"},
        {L"\u20ac", "\xe2\x82\xac"},
    };
    for (const Case& c : cases) EXPECT_EQ(Morx::XMLCharacters(c.text), c.utf8);
}

// --- whole conversions

class MorxDocumentConversion : public Tavro::Test::MorxStarted {};

Tavro::Replay::TablePage Page(double width, double height, const std::vector<std::wstring>& lines,
                              const std::wstring& font = L"Helvetica")
{
    Tavro::Replay::TablePage table;
    table.width = width;
    table.height = height;
    const auto f = std::make_shared<Tavro::Replay::ReplayFont>(font);
    // The first line is placed at 100 and the others follow 20 apart, at size 10. That leaves room
    // above the text, so a page built here gets an empty first paragraph; a test of text at the
    // top margin has to place its lines itself.
    for (std::size_t k = 0; k < lines.size(); ++k) Tavro::Test::AddGlyphLine(table, lines[k], 72, 100 + 20.0 * double(k), 10, f);
    return table;
}

std::vector<Morx::PageSelection> AllPages(Morx::Document& doc)
{
    std::vector<Morx::PageSelection> list;
    // Page numbers start at 1, so the last one equals the count. Each page is selected with a
    // single area, its whole unrotated rectangle.
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) {
        const auto page = doc.GetPage(n);
        list.push_back({page, {page->GetUnrotatedPageRect()}});
    }
    return list;
}

std::string ToRtf(Morx::Document& doc, std::vector<Morx::ConversionWarning>* warnings = nullptr,
                  Morx::DocumentOutputKind kind = Morx::DocumentOutputKind::exactRtf)
{
    std::string out;
    std::vector<std::wstring> temp;
    // The constructor runs the whole conversion, so the object itself is not kept. With an empty
    // path the result goes into out; with a path it goes into the file and out stays empty.
    Morx::PDF2Document(Morx::DocumentInformation(), AllPages(doc), doc.GetOptions(), std::wstring(), out, temp, nullptr,
                       kind, false, warnings);
    return out;
}

TEST_F(MorxDocumentConversion, RtfHeadBodyAndPageSizes)
{
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{Page(1582.0, 600, {L"wide page"}),
                                                                 Page(612, 792, {L"second {page}"}, L"a}{\\object")});
    const std::string rtf = ToRtf(doc);
    EXPECT_EQ(rtf.rfind("{\\rtf1{\\fonttbl\n{\\f2 ", 0), 0u) << rtf.substr(0, 200);
    EXPECT_NE(rtf.find("{\\f3 a\\}\\{\\\\object;}"), std::string::npos);
    EXPECT_NE(rtf.find("}\\viewkind1\\viewscale100"), std::string::npos);
    EXPECT_EQ(rtf.substr(rtf.size() - 2), "}\n");
    // Paper sizes are in twips, 20 to the point: 1582 * 20 = 31640 and 600 * 20 = 12000. The page
    // is wider than it is high, so landscape is expected too.
    EXPECT_NE(rtf.find("\\paperw31640\\paperh12000"), std::string::npos);
    EXPECT_NE(rtf.find("\\landscape"), std::string::npos);
    // Each page's text starts below a paragraph of one exact line.
    EXPECT_NE(rtf.find("\\pard\\sb0\\sl-240{\\bkmkstart Pg1}{\\bkmkend Pg1}\\par\\pard"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\pard\\sb0\\sl-240{\\bkmkstart Pg2}{\\bkmkend Pg2}\\par\\pard"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("second \\{page\\}"), std::string::npos);
    EXPECT_NE(rtf.find("wide page"), std::string::npos);
    // A section break between the pages and none after the last one,
    // which would open an empty page.
    std::size_t breaks = 0;
    for (std::size_t at = rtf.find("\\sect\\sectd"); at != std::string::npos; at = rtf.find("\\sect\\sectd", at + 1))
        ++breaks;
    EXPECT_EQ(breaks, 1u);
    EXPECT_LT(rtf.find("\\sect\\sectd"), rtf.find("second \\{page\\}"));
    // Every margin fitted to the content stays within 72 points.
    for (const char* word : {"\\marglsxn", "\\margrsxn", "\\margtsxn-"}) {
        for (std::size_t at = rtf.find(word); at != std::string::npos; at = rtf.find(word, at + 1))
            EXPECT_LE(std::stoi(rtf.substr(at + std::strlen(word))), 1440) << word;
    }

    // Half a point more than the page above, 1582.5 * 20 = 31650 twips, is already refused, so the
    // limit lies between these two widths.
    TextLinesDocument tooWide(std::vector<Tavro::Replay::TablePage>{Page(1582.5, 600, {L"x"})});
    // The old contents must be gone even though the conversion throws, so a caller cannot take
    // what was in the string before for a result.
    std::string out = "old";
    std::vector<std::wstring> temp;
    EXPECT_EQ(CodeOf([&] {
                  Morx::PDF2Document(Morx::DocumentInformation(), AllPages(tooWide), tooWide.GetOptions(),
                                     std::wstring(), out, temp, nullptr);
              }),
              "Morx::outDocCannotFitData");
    EXPECT_TRUE(out.empty());
    // An empty page selection is an error with a code of its own and does not give an empty
    // document.
    EXPECT_EQ(CodeOf([&] {
                  Morx::PDF2Document(Morx::DocumentInformation(), {}, tooWide.GetOptions(), std::wstring(), out, temp,
                                     nullptr);
              }),
              "Morx::operationNotAvailable");
}

// The dots of a leader are not text of their own: the token before them
// reaches over them, and the writers give it a dotted-leader tab there.
TEST_F(MorxDocumentConversion, DotLeadersBecomeLeaderTabs)
{
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{
        Page(612, 792, {L"The prices of the week are listed below for you.", L"Apples ........................ 12.50"})});
    {
        const std::string rtf = ToRtf(doc);
        EXPECT_NE(rtf.find("\\tldot\\tx"), std::string::npos) << rtf;
        EXPECT_EQ(rtf.find("....."), std::string::npos) << rtf;
        const std::size_t apples = rtf.find("Apples");
        ASSERT_NE(apples, std::string::npos) << rtf;
        // If no tab follows the name, the search gives npos, the largest value, and the comparison
        // below fails, so a missing tab cannot pass unnoticed.
        const std::size_t leaderTab = rtf.find("\\tab", apples);
        EXPECT_LT(leaderTab, rtf.find("12.50", apples)) << rtf;
    }
}

// Text at the top of the page goes into the page's first paragraph, so it
// stands at the top margin instead of a line below it.
TEST_F(MorxDocumentConversion, TopTextFillsThePagesFirstParagraph)
{
    // The lines start at 30 from the top instead of the 100 used by Page. Both a single line and
    // three lines of similar length, 12 apart, have to start in the paragraph that holds the
    // bookmark.
    for (const bool flowing : {false, true}) {
        Tavro::Replay::TablePage page;
        page.width = 612;
        page.height = 792;
        const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
        const std::vector<std::wstring> lines =
            flowing ? std::vector<std::wstring>{L"The first line of a paragraph that runs on and on",
                                                L"and its second line that runs on just as far as",
                                                L"the third line of the same paragraph of text."}
                    : std::vector<std::wstring>{L"Heading"};
        for (std::size_t k = 0; k < lines.size(); ++k)
            Tavro::Test::AddGlyphLine(page, lines[k], 72, 30 + 12.0 * double(k), 10, font);
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{page});
        const std::string rtf = ToRtf(doc);
        SCOPED_TRACE(flowing ? "flowing lines" : "one line");
        EXPECT_NE(rtf.find("\\pard\\sb0\\sl-240{\\bkmkstart Pg1}{\\bkmkend Pg1}"), std::string::npos) << rtf;
        // A \par right after the bookmark would end the first paragraph while it is still empty
        // and push the text one line down.
        EXPECT_EQ(rtf.find("{\\bkmkend Pg1}\\par"), std::string::npos) << rtf;
    }
}

TEST_F(MorxDocumentConversion, FilesAreWrittenWholeOrNotAtAll)
{
    TempDir dir("morx-convert");
    TextLinesDocument doc({{L"one line"}});
    ASSERT_TRUE(WriteFile(dir / "old.rtf", "old"));
    std::string out;
    std::vector<std::wstring> temp;
    // Without the last flag an existing file is refused before it is changed. The same path is
    // converted again below with that flag set, and then the old contents are replaced.
    EXPECT_EQ(CodeOf([&] {
                  Morx::PDF2Document(Morx::DocumentInformation(), AllPages(doc), doc.GetOptions(),
                                     dir.WPath("old.rtf"), out, temp, nullptr);
              }),
              "Morx::fileCreate");
    EXPECT_EQ(ReadFile(dir / "old.rtf"), "old");
    Morx::PDF2Document(Morx::DocumentInformation(), AllPages(doc), doc.GetOptions(), dir.WPath("new.rtf"), out, temp,
                       nullptr);
    const std::string rtf = ReadFile(dir / "new.rtf");
    EXPECT_NE(rtf.find("one line"), std::string::npos);
    // Line ends in a file are CR LF, unlike the plain \n of a result kept in memory. The first \n
    // has to be the second half of the first pair; with no line end at all npos + 1 wraps to 0,
    // which differs from npos, so that fails too.
    EXPECT_EQ(rtf.find('\n') , rtf.find("\r\n") + 1);
    EXPECT_TRUE(out.empty());
    Morx::PDF2Document(Morx::DocumentInformation(), AllPages(doc), doc.GetOptions(), dir.WPath("old.rtf"), out, temp,
                       nullptr, Morx::DocumentOutputKind::exactRtf, true);
    EXPECT_NE(ReadFile(dir / "old.rtf").find("one line"), std::string::npos);
}

TEST_F(MorxDocumentConversion, OdfPackageListsItsParts)
{
    // The third page has no text and the first a font name with markup characters, so the package
    // also shows that an empty page keeps its master page and that names are escaped.
    TempDir dir("morx-convert");
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{Page(612, 792, {L"a \"&< b"}, L"a\"&<"),
                                                                 Page(612, 792, {L"page two"}), Page(612, 792, {})});
    std::string out;
    std::vector<std::wstring> temp;
    Morx::PDF2Document(Morx::DocumentInformation(), AllPages(doc), doc.GetOptions(), dir.WPath("d.odt"), out, temp,
                       nullptr, Morx::DocumentOutputKind::odfText);
    const auto parts = Tavro::Test::ReadZipEntries(dir / "d.odt");
    ASSERT_EQ(parts.size(), 4u);
    // An ODF package must begin with the mimetype entry, so that its type can be told from the
    // start of the file; the order of the entries matters as well as their presence.
    EXPECT_EQ(parts[0].name, "mimetype");
    EXPECT_EQ(parts[0].data, "application/vnd.oasis.opendocument.text");
    EXPECT_EQ(parts[1].name, "styles.xml");
    EXPECT_EQ(parts[2].name, "content.xml");
    EXPECT_EQ(parts[3].name, "META-INF/manifest.xml");
    for (const char* listed : {"\"styles.xml\"", "\"content.xml\"", "manifest:full-path=\"/\""})
        EXPECT_NE(parts[3].data.find(listed), std::string::npos) << listed;
    for (int p = 1; p <= 3; ++p)
        EXPECT_NE(parts[1].data.find("style:name=\"master" + std::to_string(p) + "\"\nstyle:page-layout-name=\"pm" +
                                       std::to_string(p) + "\""),
                  std::string::npos);
    // The styles part declares the presentation namespace after the data
    // styles, and the animation ones last; the content part has neither.
    const auto declared = [](const std::string& part, const char* prefix) {
        // The line break and xmlns in front and the equals sign behind make the match the whole
        // prefix of a declaration. A missing declaration gives npos, which fails when it stands on
        // the smaller side of a comparison.
        return part.find(std::string("\nxmlns:") + prefix + "=");
    };
    EXPECT_LT(declared(parts[1].data, "number"), declared(parts[1].data, "presentation"));
    EXPECT_LT(declared(parts[1].data, "presentation"), declared(parts[1].data, "svg"));
    EXPECT_LT(declared(parts[1].data, "dom"), declared(parts[1].data, "smil"));
    EXPECT_LT(declared(parts[1].data, "smil"), declared(parts[1].data, "anim"));
    EXPECT_EQ(declared(parts[2].data, "presentation"), std::string::npos);
    EXPECT_LT(declared(parts[2].data, "dom"), declared(parts[2].data, "xforms"));
    const std::string& content = parts[2].data;
    // The family is quoted inside the attribute with &apos;, and the name is escaped within those
    // quotes.
    EXPECT_NE(content.find("style:name=\"a&quot;&amp;&lt;\" svg:font-family=\"&apos;a&quot;&amp;&lt;&apos;\""),
              std::string::npos);
    EXPECT_NE(content.find("&quot;&amp;&lt;"), std::string::npos);
    EXPECT_EQ(content.find("a\"&<"), std::string::npos);
    EXPECT_NE(content.find("page two"), std::string::npos);
    EXPECT_NE(content.find("master-page-name=\"master3\""), std::string::npos);
}

// Kills its own process once the conversion reaches a progress value.
class KillingMonitor final : public Morx::ProgressMonitor {
public:
    explicit KillingMonitor(std::int64_t at) : at(at) {}
    // Accepting the range unchanged and never reporting an abort lets the conversion run normally
    // up to the chosen value, so the kill is the one thing that stops it.
    bool Attach(std::int64_t&, std::int64_t&) override { return true; }
    void SetProgress(std::int64_t value) override
    {
        // SIGKILL cannot be caught, so no destructor or clean-up runs. The comparison is >= so
        // that a progress value that skips past the chosen one still ends the process.
        if (value >= at) std::raise(SIGKILL);
    }
    void Detach() override {}
    bool IsAborted() override { return false; }
    void SetMessage(int) override {}

private:
    std::int64_t at;
};

TEST_F(MorxDocumentConversion, ThePageLoopReportsFourStepsPerPage)
{
    const struct {
        std::vector<std::vector<std::wstring>> pages;
        std::vector<std::int64_t> reported;  // empty: the page loop reports nothing
    } cases[] = {
        {{{L"only"}}, {}},
        {{{L"first"}, {L"second"}}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        TextLinesDocument doc(c.pages);
        RecordingMonitor monitor;
        std::string out;
        std::vector<std::wstring> temp;
        Morx::PDF2Document(Morx::DocumentInformation(), AllPages(doc), doc.GetOptions(), std::wstring(), out, temp,
                           &monitor);
        const std::int64_t end = 4 * std::int64_t(c.pages.size());
        std::vector<std::vector<std::int64_t>> loops;
        // Other stages may attach to the monitor too. The page loop is picked out by its range, 0
        // to four steps a page, which is 0 to 8 for two pages.
        for (const auto& a : monitor.all)
            if (a.first == 0 && a.last == end) loops.push_back(a.values);
        // With a single page no range of 0 to 4 may be attached at all, which is more than a range
        // without values.
        if (c.reported.empty()) {
            EXPECT_TRUE(loops.empty());
        } else {
            ASSERT_EQ(loops.size(), 1u);
            EXPECT_EQ(loops.front(), c.reported);
        }
        EXPECT_NE(out.find("\\viewkind1"), std::string::npos);
    }
}

TEST_F(MorxDocumentConversion, KilledConversionLeavesTheOldPackage)
{
    TempDir dir("morx-convert");
    ASSERT_TRUE(WriteFile(dir / "d.odt", "old package bytes"));
    TextLinesDocument doc({{L"first"}, {L"second"}, {L"third"}});
    const auto killed = Tavro::Test::RunLimited([&] {
        // The page loop counts 3 * 4 = 12 steps for these pages, and step 6 falls into the second
        // page, when part of the work is done and part is still to come.
        KillingMonitor monitor(6);
        std::string out;
        std::vector<std::wstring> temp;
        // Replacing is allowed here, so nothing but the unfinished state of the conversion
        // protects the old package: the target must not be touched until the new one is complete.
        Morx::PDF2Document(Morx::DocumentInformation(), AllPages(doc), doc.GetOptions(), dir.WPath("d.odt"), out, temp,
                           &monitor, Morx::DocumentOutputKind::odfText, true);
        // Reached just when the process was not killed; the signal check below then fails.
        return 0;
    });
    EXPECT_EQ(killed.signal, SIGKILL) << killed.Describe();
    EXPECT_EQ(ReadFile(dir / "d.odt"), "old package bytes");
}

// The document's margins and each page's framing: the margins fitted to the
// content or none at all, the empty header and footer of a page without
// header or footer zones, and a page without items still gets its first
// paragraph and bookmark.
TEST_F(MorxDocumentConversion, MarginsHeadersAndEmptyPagesFrameEachPage)
{
    // The empty page comes first, so its paragraph and bookmark are written with no text before
    // them, and the first section break separates it from the page with text.
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{Page(612, 792, {}), Page(612, 792, {L"text"})});
    const struct {
        const char* what;
        int marginsMode;
        bool header;
        std::vector<std::string> found, absent;
    } cases[] = {
        {"fitted margins", 0, false,
         {"\\viewkind1\\viewscale100\\margl0\\margr0\\margt-20\\margb-20\\deftab80\\dntblnsbdb\\expshrtn",
          "\\marglsxn", "\\pard\\sb0\\sl-240{\\bkmkstart Pg1}{\\bkmkend Pg1}", "{\\bkmkstart Pg2}"},
         {"{\\header", "\\headery"}},
        {"no margins, a header", 1, true,
         {"\\viewkind1\\viewscale100\\margl0\\margr0\\margt-20\\margb0\\deftab80", "\\headery720",
          "\n{\\header }\n{\\footer }", "\\pard\\sb0\\sl-240{\\bkmkstart Pg1}{\\bkmkend Pg1}"},
         {"\\marglsxn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Morx::Options options = doc.GetOptions();
        options.MarginsMode = c.marginsMode;
        // One point is 20 twips, and the minus sign in \margt-20 makes the margin exact. In the
        // second case the bottom margin is expected as 0 although the same option is set.
        options.MarginTop = options.MarginBottom = 1;
        options.WriteHeader = c.header;
        std::string rtf;
        std::vector<std::wstring> temp;
        Morx::PDF2Document(Morx::DocumentInformation(), AllPages(doc), options, std::wstring(), rtf, temp, nullptr);
        for (const std::string& s : c.found) EXPECT_NE(rtf.find(s), std::string::npos) << s << "\n" << rtf;
        for (const std::string& s : c.absent) EXPECT_EQ(rtf.find(s), std::string::npos) << s;
        // The empty header and footer belong to the second page only.
        if (c.header) EXPECT_GT(rtf.find("{\\header }"), rtf.find("\\sect\\sectd"));
    }
}

TEST_F(MorxDocumentConversion, HostilePagesConvertWithinLimits)
{
    // 10^5 glyphs on one page, and 10^4 items drawn over each other.
    Tavro::Replay::TablePage many = Page(612, 792, {});
    const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
    // The last of the hundred lines stands at 20 + 7.5 * 99 = 762.5, still on the page of 792, so
    // the lines are not left out for lying outside it.
    for (int line = 0; line < 100; ++line)
        Tavro::Test::AddGlyphLine(many, std::wstring(1000, L'x'), 10, 20 + 7.5 * line, 1, font);
    Tavro::Replay::TablePage stacked = Page(612, 792, {});
    // Each item is shifted by a hundredth of a unit, so no two coincide exactly but neighbours
    // overlap almost entirely; the last stands at 199.99, 399.99. Comparing every item with every
    // other would mean about 10^8 pairs.
    for (int k = 0; k < 10000; ++k) Tavro::Test::AddGlyphLine(stacked, L"ab", 100 + 0.01 * k, 300 + 0.01 * k, 10, font);
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{many, stacked});
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    // The conversion runs under a limit of 20 processor seconds and 1 GiB. Its outcome comes back
    // as text, so output that is not empty shows that the conversion returned instead of throwing
    // or being stopped.
    const auto result = Tavro::Test::RunLimitedText([&] {
        std::vector<Morx::ConversionWarning> warnings;
        const std::string rtf = ToRtf(doc, &warnings);
        return std::to_string(rtf.size()) + " " + std::to_string(warnings.size());
    }, limits);
    EXPECT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_FALSE(result.output.empty());
}

}  // namespace
