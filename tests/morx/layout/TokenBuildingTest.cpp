// The text-run builder fed character by character as the text collector
// feeds it: composition, re-fonting, leaders, hidden text, gap spaces, the
// look-up indexes against the plain walks, and a long line.

#include "morx/layout/Tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "morx/pdf/FontTrackers.h"

namespace Morx = Corvane::Morx;

namespace {

using NamedFont = Tavro::Test::RunFont;

struct Builder {
    explicit Builder(bool useIndex = true, Morx::Options o = Morx::Options())
        : doc(o), options(o), fonts(std::make_shared<Morx::FontTrackers>()),
          tokenizer(doc.GetPage(1), options, fonts, Morx::DrawSettings(options))
    {
        tokenizer.builderUsesIndex = useIndex;
    }
    Tavro::Test::RunDocument doc;
    Morx::Options options;
    std::shared_ptr<Morx::FontTrackers> fonts;
    Morx::Tokenizer tokenizer;
};

// A character of a line: its left edge, baseline, advance and height.
struct Glyph {
    wchar_t c;
    double x, y, w, h;
    int drawValue{1};
    std::shared_ptr<Morx::Font> font;
    int rotation{0};
    bool gutterLeft{false};
    std::uint32_t colour{0xff000000u};
    double stretch{1.0};
};

Morx::Tokenizer::GlyphInput Input(const Glyph& g)
{
    Morx::Tokenizer::GlyphInput in;
    in.character = g.c;
    in.x = g.x;
    in.y = g.y;
    in.width = g.w;
    in.height = g.h;
    in.corners = {g.x, g.y, g.x + g.w, g.y, g.x, g.y - g.h};
    in.drawValue = g.drawValue;
    in.rotation = g.rotation;
    in.font = g.font;
    in.colour = g.colour;
    in.stretch = g.stretch;
    return in;
}

// Feeds the glyphs in order with their following characters, as the
// collector does; after, when given, runs after each character.
void Feed(Morx::Tokenizer& t, const std::vector<Glyph>& glyphs, const std::function<void()>& after = {})
{
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const wchar_t next = k + 1 < glyphs.size() ? glyphs[k + 1].c : 0;
        wchar_t nonSpace = 0;
        for (std::size_t j = k + 2; j < glyphs.size() && !nonSpace; ++j)
            if (glyphs[j].c != L' ') nonSpace = glyphs[j].c;
        t.AddCharacter(Input(glyphs[k]), next, nonSpace, glyphs[k].gutterLeft);
        if (after) after();
    }
}

// A word set at x in the given size, each glyph `advance` wide.
std::vector<Glyph> Word(const std::wstring& s, double x, double y, double size, double advance,
                        const std::shared_ptr<Morx::Font>& font, int drawValue = 1)
{
    std::vector<Glyph> out;
    for (wchar_t c : s) {
        out.push_back({c, x, y, advance, size, drawValue, font});
        x += advance;
    }
    return out;
}

void Append(std::vector<Glyph>& to, const std::vector<Glyph>& more) { to.insert(to.end(), more.begin(), more.end()); }

// The texts of the chain's tokens that take part in the layout so far
// (the last one is not finished yet).
std::vector<std::wstring> LiveTexts(const Morx::Tokenizer& t)
{
    std::vector<std::wstring> out;
    for (const Morx::Token* k = t.firstToken; k; k = k->next)
        if (k->type == Morx::textToken && !k->excluded && !k->AsText().GetText().empty())
            out.push_back(k->AsText().GetText());
    return out;
}

std::vector<std::wstring> BuiltTexts(const std::vector<Glyph>& glyphs)
{
    Builder b;
    Feed(b.tokenizer, glyphs);
    return LiveTexts(b.tokenizer);
}

TEST(TokenBuilding, AccentDrawnOverAVowelComposes)
{
    struct Case {
        wchar_t vowel, accent, expected;
        bool compose;
    };
    const Case cases[] = {{L'e', 0xB4, 0xE9, true},   {L'A', 0x60, 0xC0, true}, {L'o', 0x2C6, 0xF4, true},
                          {L'u', 0x5E, 0xFB, true},   {L'e', 0xB4, L'e', false}};
    for (const Case& c : cases) {
        Morx::Options o;
        o.AccentsOverVowels = c.compose;
        Builder b(true, o);
        auto font = std::make_shared<NamedFont>(L"Serif");
        std::vector<Glyph> g = Word(L"t", 10, 100, 10, 5, font);
        Append(g, Word(std::wstring(1, c.vowel), 15, 100, 10, 5, font));
        g.push_back({c.accent, 16, 100, 3, 10, 1, font});
        Feed(b.tokenizer, g);
        const auto texts = LiveTexts(b.tokenizer);
        ASSERT_FALSE(texts.empty()) << int(c.vowel);
        EXPECT_EQ(texts.front().substr(0, 2), std::wstring(L"t") + c.expected) << int(c.vowel);
        if (c.compose) {
            EXPECT_EQ(texts.front().size(), 2u);
        }
    }
}

TEST(TokenBuilding, WordDrawnTwiceIsOneRefontedToken)
{
    Builder b;
    auto regular = std::make_shared<NamedFont>(L"Serif");
    auto bold = std::make_shared<NamedFont>(L"Serif Bold");
    std::vector<Glyph> g = Word(L"Word", 10, 100, 10, 6, regular);
    Append(g, Word(L"Word", 10.2, 100, 10, 6, bold));
    Append(g, Word(L"next", 36.5, 100, 10, 6, regular));
    Feed(b.tokenizer, g);
    int tokens = 0;
    for (const Morx::Token* k = b.tokenizer.firstToken; k; k = k->next) {
        if (k->type != Morx::textToken || k->AsText().GetText().empty()) continue;
        ++tokens;
        if (k->AsText().GetText().rfind(L"Word", 0) == 0) {
            const int boldId = b.fonts->Add(0xff000000u, false, bold, 10);
            for (int k2 = 0; k2 < 4; ++k2) EXPECT_EQ(k->AsText().GetFontIDs()[std::size_t(k2)], boldId);
            EXPECT_FALSE(k->excluded);
        }
    }
    EXPECT_EQ(LiveTexts(b.tokenizer), (std::vector<std::wstring>{L"Word next"}));
    EXPECT_EQ(tokens, 1);

    // Drawn over in a much larger size, the first drawing goes.
    std::vector<Glyph> h = Word(L"Word", 10, 100, 10, 6, regular);
    Append(h, Word(L"Word", 10, 100, 20, 6, regular));
    EXPECT_EQ(BuiltTexts(h), (std::vector<std::wstring>{L"Word"}));
}

// The mark of an unprintable character drawn over another such mark is
// dropped when the options mark unprintable characters; otherwise a mark in
// a much larger size takes the first drawing's place, as any character does.
TEST(TokenBuilding, UnprintableMarkOverAnotherIsDroppedWhenMarking)
{
    auto font = std::make_shared<NamedFont>(L"Serif");
    for (const bool mark : {false, true}) {
        Morx::Options o;
        o.MarkUnprintableCharacters = mark;
        Builder b(true, o);
        std::vector<Glyph> g = Word(L"ab\u00A4", 10, 100, 10, 6, font);
        Append(g, Word(L"\u00A4", 22, 100, 20, 6, font));
        Feed(b.tokenizer, g);
        EXPECT_EQ(LiveTexts(b.tokenizer), (std::vector<std::wstring>{mark ? L"ab\u00A4" : L"\u00A4"})) << mark;
    }
}

// The builder's switches come from the conversion options: a word drawn
// twice is one token only while overstrikes are handled, and a glyph under
// a later filled area goes only while hidden text is removed.
TEST(TokenBuilding, BuilderSwitchesFollowTheOptions)
{
    auto font = std::make_shared<NamedFont>(L"Serif");
    std::vector<Glyph> twice = Word(L"ab", 10, 100, 10, 6, font);
    Append(twice, Word(L"ab", 10, 100, 10, 6, font));
    const std::vector<Glyph> covered = Word(L"ab", 10, 100, 10, 6, font, 1);
    struct Case {
        const char* name;
        std::function<void(Morx::Options&)> set;
        const std::vector<Glyph>& glyphs;
        bool covered;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"overstrike handled", [](Morx::Options&) {}, twice, false, {L"ab"}},
        {"overstrike not handled", [](Morx::Options& o) { o.HandleOverstrike = false; }, twice, false, {L"ab", L"ab"}},
        {"hidden text removed", [](Morx::Options&) {}, covered, true, {}},
        {"hidden text kept", [](Morx::Options& o) { o.RemoveHiddenText = false; }, covered, true, {L"ab"}},
    };
    for (const Case& c : cases) {
        Morx::Options o;
        c.set(o);
        Builder b(true, o);
        if (c.covered) {
            b.tokenizer.boxAreas.push_back({0, 80, 200, 120, 5});
            b.tokenizer.boxOutlines.push_back({5, {{0, 80}, {200, 80}, {200, 120}, {0, 120}}});
        }
        Feed(b.tokenizer, c.glyphs);
        EXPECT_EQ(LiveTexts(b.tokenizer), c.expected) << c.name;
    }
}

// A leader of dots after a word is cut off the word and recorded as the
// word's leader end; the page number after it stays a token of its own.
TEST(TokenBuilding, TenDotsBecomeALeader)
{
    Builder b;
    auto font = std::make_shared<NamedFont>(L"Serif");
    std::vector<Glyph> g = Word(L"Intro", 10, 100, 10, 5, font);
    Append(g, Word(L"..........", 40, 100, 10, 3, font));
    Append(g, Word(L"12", 200, 100, 10, 5, font));
    Feed(b.tokenizer, g);
    EXPECT_EQ(LiveTexts(b.tokenizer), (std::vector<std::wstring>{L"Intro", L"12"}));
    const Morx::Token* intro = b.tokenizer.firstToken;
    ASSERT_NE(intro, nullptr);
    EXPECT_FLOAT_EQ(intro->rightEdge, 35);
    EXPECT_FLOAT_EQ(intro->leaderEndX, 70);

    // Dots alone make a token of their own, which finishing takes out of
    // the layout as a leader.
    std::vector<Glyph> d = Word(L"..........", 40, 100, 10, 3, font);
    Append(d, Word(L"12", 200, 100, 10, 5, font));
    EXPECT_EQ(BuiltTexts(d), (std::vector<std::wstring>{L"12"}));
}

// Where a character starts a new token rather than joining the last one.
// Text drawn with horizontal scaling: widths and gaps are judged against
// the em stretched as the glyphs are. At 200 % "Will" (W 22.65 wide, 12
// tall, then three narrow letters) stays one word, and a gap that is one
// stretched word space gives one space; drawn alike both ways the same
// glyphs are a wide W and a gap of three spaces.
TEST(TokenBuilding, StretchedGlyphsAreJudgedAgainstTheirStretchedEm)
{
    auto font = std::make_shared<NamedFont>(L"Helvetica");
    const auto stretched = [&](std::vector<Glyph> glyphs, double stretch) {
        for (Glyph& g : glyphs) g.stretch = stretch;
        return glyphs;
    };
    std::vector<Glyph> will = {{L'W', 72, 100, 22.65, 12, 1, font}};
    for (int k = 0; k < 3; ++k)
        will.push_back({k == 0 ? L'i' : L'l', 94.65 + 5.33 * k, 100, 5.33, 12, 1, font});
    std::vector<Glyph> condensed = Word(L"ab", 10, 100, 10, 2.5, font);
    condensed.push_back({L'W', 15, 100, 9, 10, 1, font});
    std::vector<Glyph> gap = Word(L"Quick", 72, 100, 12, 12.3, font);
    Append(gap, Word(L"Will", 72 + 5 * 12.3 + 10, 100, 12, 12.3, font));
    struct Case {
        const char* name;
        std::vector<Glyph> glyphs;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"stretched word", stretched(will, 2.0), {L"Will"}},
        {"wide glyph unstretched", will, {L"W", L"ill"}},
        {"stretched gap", stretched(gap, 2.0), {L"Quick Will"}},
        {"the same gap unstretched", gap, {L"Quick   Will"}},
        // At 50 % a glyph drawn 0.9 em wide is twice that wide in its font.
        {"wide for a condensed em", stretched(condensed, 0.5), {L"ab", L"W"}},
        {"not wide unstretched", condensed, {L"abW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuiltTexts(c.glyphs), c.expected);
    }
}

TEST(TokenBuilding, StartRules)
{
    auto font = std::make_shared<NamedFont>(L"Serif");
    auto at = [&](const std::wstring& s, double x) { return Word(s, x, 100, 10, 5, font); };
    auto join = [](std::vector<std::vector<Glyph>> parts) {
        std::vector<Glyph> out;
        for (const auto& p : parts) Append(out, p);
        return out;
    };
    std::vector<Glyph> gutterWord = at(L"x", 26), gutterDigit = at(L"3", 11);
    gutterWord.front().gutterLeft = gutterDigit.front().gutterLeft = true;
    std::vector<Glyph> wide = at(L"W", 21);
    wide.front().w = 20;
    // Horizontal scaling 200 %: every glyph twice as wide, Q wider than tall.
    std::vector<Glyph> stretched = Word(L"Quick", 10, 100, 10, 10, font);
    stretched.front().w = 15.6;
    for (std::size_t k = 1; k < stretched.size(); ++k) stretched[k].x = 15.6 + 10.0 * double(k);
    std::vector<Glyph> wideAfterStretched = Word(L"ab", 10, 100, 10, 10, font);
    Append(wideAfterStretched, {{L'W', 30, 100, 40, 10, 1, font}});
    struct Case {
        const char* name;
        std::vector<Glyph> glyphs;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"currency after a number", join({at(L"12", 0), at(L"€5", 12)}), {L"12", L"€5"}},
        {"currency after a word", join({at(L"ab", 0), at(L"€5", 12)}), {L"ab €5"}},
        {"wide glyph", join({at(L"ab", 10), wide}), {L"ab", L"W"}},
        {"stretched run", stretched, {L"Quick"}},
        {"wide glyph after a stretched run", wideAfterStretched, {L"ab", L"W"}},
        {"no token begins with a space", join({at(L"ab", 10), at(L" ", 200), at(L"cd", 210)}), {L"ab", L"cd"}},
        {"gutter after a word", join({at(L"word", 5), gutterWord}), {L"wordx"}},
        {"gutter between digits", join({at(L"12", 0), gutterDigit}), {L"12", L"3"}},
        {"two decimals split", join({at(L"1.5", 10), at(L"2.5", 30), at(L"x", 300)}), {L"1.5", L"2.5", L"x"}},
        {"two integers kept", join({at(L"12", 10), at(L"34", 25), at(L"x", 300)}), {L"12  34", L"x"}},
        {"word and decimal kept", join({at(L"ab", 10), at(L"2.5", 25), at(L"x", 300)}), {L"ab  2.5", L"x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(BuiltTexts(c.glyphs), c.expected) << c.name;
}

// Glyphs too short or with no advance leave no trace (tiny ones stay when
// the chain order is kept), as do underscores when they are to go; an
// underscore drawn over another is one.
TEST(TokenBuilding, EarlyDiscards)
{
    auto font = std::make_shared<NamedFont>(L"Serif");
    const std::vector<Glyph> word = Word(L"ab", 10, 100, 10, 5, font);
    auto after = [&](Glyph g) {
        std::vector<Glyph> out = word;
        out.push_back(g);
        return out;
    };
    std::vector<Glyph> twice = Word(L"x_", 10, 100, 10, 5, font);
    twice.push_back(twice.back());
    struct Case {
        const char* name;
        std::vector<Glyph> glyphs;
        bool keepChainOrder;
        bool ignoreUnderscores;
        const wchar_t* expected;  // the text of every token kept, in order
    };
    const Case cases[] = {
        {"a glyph under one point tall", after({L'c', 20, 100, 5, 0.5, 1, font}), false, false, L"ab"},
        {"kept with the chain order", after({L'c', 20, 100, 5, 0.5, 1, font}), true, false, L"abc"},
        {"a space of no advance", after({L' ', 20, 100, 0, 10, 1, font}), false, false, L"ab"},
        {"a letter of negative advance", after({L'c', 20, 100, -5, 10, 1, font}), false, false, L"ab"},
        {"underscores kept", after({L'_', 20, 100, 5, 10, 1, font}), false, false, L"ab_"},
        {"underscores left out", after({L'_', 20, 100, 5, 10, 1, font}), false, true, L"ab"},
        {"an underscore drawn twice", twice, false, false, L"x_"},
    };
    for (const Case& c : cases) {
        Morx::Options o;
        o.IgnoreUnderscores = c.ignoreUnderscores;
        Builder b(true, o);
        b.tokenizer.drawSettings.keepChainOrder = c.keepChainOrder;
        Feed(b.tokenizer, c.glyphs);
        std::wstring all;
        for (const std::wstring& t : LiveTexts(b.tokenizer)) all += t;
        EXPECT_EQ(all, c.expected) << c.name;
    }
}

// A glyph is dropped under a filled area, a form-field widget or a marked
// bitmap drawn after it; a vector picture or an earlier drawing leaves it.
TEST(TokenBuilding, GlyphUnderALaterDrawingIsDropped)
{
    enum Cover { area, control, bitmap, plainBitmap, picture };
    struct Case {
        Cover cover;
        int coverOrder;
        bool dropped;
    };
    const Case cases[] = {{area, 5, true},    {area, 2, false},         {control, 5, true}, {control, 2, false},
                          {bitmap, 5, true}, {plainBitmap, 5, false}, {picture, 5, false}};
    auto font = std::make_shared<NamedFont>(L"Serif");
    for (const Case& c : cases) {
        for (bool useIndex : {true, false}) {
            Builder b(useIndex);
            Morx::Tokenizer& t = b.tokenizer;
            const Morx::TokenBox box(0, 80, 200, 120);
            switch (c.cover) {
            case area:
                t.boxAreas.push_back({0, 80, 200, 120, c.coverOrder});
                t.boxOutlines.push_back({c.coverOrder, {{0, 80}, {200, 80}, {200, 120}, {0, 120}}});
                break;
            case control:
                t.AddControlToken(std::make_unique<Morx::ControlToken>(box, c.coverOrder, 0, 0, 0,
                                                                       std::vector<std::wstring>{}));
                break;
            case bitmap:
            case plainBitmap:
                t.AddBitmapToken(std::make_unique<Morx::BitmapToken>(box, 0, nullptr, c.coverOrder, 0, nullptr, 0,
                                                                     c.cover == bitmap ? 0x01000000 : 0, nullptr));
                break;
            case picture:
                t.AddVGPictureToken(std::make_unique<Morx::VGPictureToken>(box, std::vector<Morx::PathVertex>{}, 0,
                                                                           0, c.coverOrder));
                break;
            }
            std::vector<Glyph> g = Word(L"hidden", 10, 100, 10, 5, font, 3);
            Append(g, Word(L"seen", 10, 300, 10, 5, font, 3));
            Feed(t, g);
            const std::vector<std::wstring> expected =
                c.dropped ? std::vector<std::wstring>{L"seen"} : std::vector<std::wstring>{L"hidden", L"seen"};
            EXPECT_EQ(LiveTexts(t), expected) << int(c.cover) << " " << c.coverOrder << " " << useIndex;
        }
    }
}

// A huge glyph of a font without a size of its own leaves a gap that the
// space rule would fill with hundreds of spaces; one gap gets at most 200.
TEST(TokenBuilding, OneGapInsertsAtMost200Spaces)
{
    Builder b;
    auto type3 = std::make_shared<NamedFont>(L"Glyphs", false);
    std::vector<Glyph> g = Word(L"a", 0, 2000, 1000, 1000, type3);
    Append(g, Word(L"b", 2200, 2000, 1000, 1000, type3));
    Feed(b.tokenizer, g);
    const auto texts = LiveTexts(b.tokenizer);
    ASSERT_EQ(texts.size(), 1u);
    const std::wstring& text = texts.front();
    EXPECT_EQ(text.front(), L'a');
    EXPECT_EQ(text.back(), L'b');
    EXPECT_GT(text.size(), 100u);
    EXPECT_LE(text.size(), 202u);
}

// One line of the chain's dump: kind, text, edges, state and link target.
std::vector<std::string> DumpChain(const Morx::Tokenizer& t)
{
    std::vector<const Morx::Token*> order;
    for (const Morx::Token* k = t.firstToken; k; k = k->next) order.push_back(k);
    auto indexOf = [&](const Morx::Token* k) {
        const auto it = std::find(order.begin(), order.end(), k);
        return it == order.end() ? -1 : int(it - order.begin());
    };
    std::vector<std::string> out;
    for (const Morx::Token* k : order) {
        std::string line = std::to_string(k->type) + " ";
        if (k->type == Morx::textToken) {
            for (wchar_t c : k->AsText().GetText()) line += c < 128 ? char(c) : '?';
            for (int f : k->AsText().GetFontIDs()) line += " f" + std::to_string(f);
        }
        char edges[160];
        std::snprintf(edges, sizeof edges, " %.2f %.2f %.2f %.2f ex%d fl%d ov%d link%d", k->x1, k->y1, k->rightEdge,
                      k->leaderEndX, k->excluded, k->floating, indexOf(k->overlapToken), indexOf(k->link));
        out.push_back(line + edges);
    }
    return out;
}

// A page of many lines with the cases that look back over earlier tokens:
// words drawn twice, underscores drawn over words, words drawn again in a
// larger size, bitmaps and widgets between lines, a later box over a line,
// and a second column.
std::size_t FeedBusyPage(Morx::Tokenizer& t, int lines)
{
    std::size_t glyphs = 0;
    auto serif = std::make_shared<NamedFont>(L"Serif");
    auto bold = std::make_shared<NamedFont>(L"Serif Bold");
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    t.boxAreas.push_back({300, 400, 600, 430, 1000000});
    t.boxOutlines.push_back({1000000, {{300, 400}, {600, 400}, {600, 430}, {300, 430}}});
    int draw = 1;
    for (int line = 0; line < lines; ++line) {
        const double y = 40 + 12.0 * (line % 60);
        for (double column : {30.0, 320.0}) {
            if (line % 60 == 0 && line > 0 && column > 100) continue;
            std::vector<Glyph> g;
            double x = column;
            const int words = 3 + int(next(5));
            for (int w = 0; w < words; ++w) {
                const int len = 2 + int(next(6));
                std::wstring word;
                for (int k = 0; k < len; ++k) word += wchar_t(L'a' + next(26));
                const double advance = 4.5 + 0.5 * double(next(3));
                const std::vector<Glyph> drawn = Word(word, x, y, 10, advance, serif, draw);
                Append(g, drawn);
                switch (next(8)) {
                case 0:  // simulated bold
                    Append(g, Word(word, x + 0.3, y, 10, advance, bold, draw + 1));
                    break;
                case 1:  // underlined by typed underscores
                    Append(g, Word(std::wstring(std::size_t(len), L'_'), x, y + 1, 10, advance, serif, draw + 1));
                    break;
                case 2:  // drawn over in a larger size
                    Append(g, Word(word.substr(0, 1), x, y, 24, advance * 2, serif, draw + 1));
                    break;
                case 3:  // a raised footnote mark
                    g.push_back({L'1' + wchar_t(next(9)), x + advance * len, y - 4, 3, 6, draw, serif});
                    break;
                default:
                    break;
                }
                draw += 2;
                x += advance * len + 2.5 + (next(10) == 0 ? 40 : 0);
            }
            Feed(t, g);
            glyphs += g.size();
        }
        if (line % 5 == 2) {
            // A slightly slanted word at the right margin, drawn twice.
            const int rotation = line % 10 == 2 ? 1 : 359;
            const double slope = rotation == 1 ? 0.0875 : -0.0875;
            std::wstring word;
            for (int k = 0; k < 4; ++k) word += wchar_t(L'a' + next(26));
            std::vector<Glyph> g;
            for (int pass = 0; pass < 2; ++pass)
                for (int k = 0; k < 4; ++k)
                    g.push_back({word[std::size_t(k)], 560.0 + 5.0 * k + 0.1 * pass,
                                 40.0 + 12.0 * (line % 60) + slope * k, 5, 10, draw + pass, pass ? bold : serif,
                                 rotation});
            Feed(t, g);
            glyphs += g.size();
            draw += 2;
        }
        if (line % 13 == 6) {
            // A box painted later over part of the coming line.
            const double top = 40 + 12.0 * ((line + 1) % 60) - 10;
            t.boxAreas.push_back({100, top, 160, top + 10, 1000000 + line});
            t.boxOutlines.push_back({1000000 + line, {{100, top}, {160, top}, {160, top + 10}, {100, top + 10}}});
        }
        if (line % 7 == 3)
            t.AddBitmapToken(std::make_unique<Morx::BitmapToken>(Morx::TokenBox(30, y + 2, 90, y + 8), 0, nullptr,
                                                                 draw + 100, 0, nullptr, 0, 0x01000000, nullptr));
        if (line % 11 == 5)
            t.AddControlToken(std::make_unique<Morx::ControlToken>(Morx::TokenBox(320, y - 20, 400, y - 2), draw + 50,
                                                                   0, 0, 0, std::vector<std::wstring>{}));
    }
    return glyphs;
}

TEST(TokenBuilding, IndexesAnswerAsTheWalksWould)
{
    Builder indexed(true), walked(false);
    const std::size_t glyphs = FeedBusyPage(indexed.tokenizer, 240);
    FeedBusyPage(walked.tokenizer, 240);
    const auto a = DumpChain(indexed.tokenizer), b = DumpChain(walked.tokenizer);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) ASSERT_EQ(a[k], b[k]) << "token " << k;
    // The page holds every kind of outcome.
    int excluded = 0, overlaps = 0, bitmaps = 0;
    for (const Morx::Token* k = indexed.tokenizer.firstToken; k; k = k->next) {
        excluded += k->excluded;
        overlaps += k->hasOverlap;
        bitmaps += k->type == Morx::bitmapToken;
    }
    EXPECT_GT(excluded, 10);
    EXPECT_GT(overlaps, 10);
    EXPECT_GT(bitmaps, 10);
    // The look-ups read a small part of the page per glyph.
    EXPECT_LT(indexed.tokenizer.textIndex.Steps(), 40u * glyphs);
}

// Every field the builder writes, of every token of the chain, and the
// builder's own state between characters, as text.
std::string DumpBuilderState(const Morx::Tokenizer& t)
{
    std::vector<const Morx::Token*> order;
    for (const Morx::Token* k = t.firstToken; k; k = k->next) order.push_back(k);
    auto indexOf = [&](const Morx::Token* k) {
        const auto it = std::find(order.begin(), order.end(), k);
        return it == order.end() ? -1 : int(it - order.begin());
    };
    std::string out;
    char buf[512];
    auto hex = [](double v) {
        char b[40];
        std::snprintf(b, sizeof b, "%a ", v);
        return std::string(b);
    };
    for (const Morx::Token* k : order) {
        std::snprintf(buf, sizeof buf, "T%d ex%d fl%d use%d rc%d do%d rot%d h%d ov%d/%d ear%d lk%d prev%d ",
                      k->type, k->excluded, k->floating, k->use, k->ruleChars, k->drawOrder, k->rotation, k->handled,
                      k->hasOverlap, indexOf(k->overlapToken), k->endsAtRule, indexOf(k->link),
                      indexOf(k->previous));
        out += buf;
        for (double v : {double(k->x1), double(k->x2), double(k->y1), double(k->y2), double(k->rightEdge),
                         double(k->finalRightEdge), double(k->leaderEndX)})
            out += hex(v);
        if (k->type == Morx::textToken) {
            const Morx::TextToken& x = k->AsText();
            out += "[";
            for (wchar_t c : x.GetText()) out += std::to_string(int(c)) + ",";
            out += "] f[";
            for (int f : x.GetFontIDs()) out += std::to_string(f) + ",";
            out += "] x[";
            for (float v : x.GetXPoses()) out += hex(v);
            out += "] g[";
            if (x.hasGlyphGeometry)
                for (const Morx::GlyphGeometry& g : x.GetGlyphGeometries())
                    for (double v : {g.origin.x, g.origin.y, g.along.x, g.along.y, g.up.x, g.up.y}) out += hex(v);
            out += "] s[";
            for (const Morx::ScriptRange& r : x.scriptRanges)
                out += std::to_string(r.first) + ":" + std::to_string(r.last) + ":" + std::to_string(r.kind) + ",";
            out += "] ";
            for (double v : {double(x.avgCharWidth), double(x.runFontSize), x.fontSize, x.fontScale})
                out += hex(v);
            std::snprintf(buf, sizeof buf, "fid%d num%d link%d hl%zu", x.fontId, x.isNumber, x.inLink,
                          x.hyperlinks.size());
            out += buf;
        }
        out += "\n";
    }
    std::snprintf(buf, sizeof buf, "state pc%d us%d fgs%d frx%d srx%d lr%d/%d/%d cut%d pj%d cand%zu hits%zu last%d lt%d ",
                  int(t.previousChar), t.underscoreRepeat, t.firstGapSet, t.firstRememberedX, t.secondRememberedX,
                  t.leaderRun.count, t.leaderRun.active, t.leaderRun.starRun, t.previousCut,
                  indexOf(t.pendingJoinToken), t.builderCandidates.size(), t.builderHits.size(),
                  indexOf(t.lastToken), indexOf(t.linkToken));
    out += buf;
    for (double v : {t.firstGap, double(t.runGapMin), double(t.runGapMax), t.leaderRun.x, t.leaderRun.y,
                     t.textIndex.MaxHeight()})
        out += hex(v);
    for (std::size_t k = 0; k < std::min<std::size_t>(t.charX.size(), 64); ++k)
        out += hex(t.charX[k]) + hex(t.charAdvance[k]);
    return out;
}

// The usual letter continuing a word is answered at once; with that path
// off every character takes all the builder's steps. Both give the same
// chain and builder state after every character, over a table of lines that
// reach each test the quick answer makes.
TEST(TokenBuilding, WordPathAgreesWithTheFullSteps)
{
    auto serif = std::make_shared<NamedFont>(L"Serif");
    auto bold = std::make_shared<NamedFont>(L"Serif Bold");
    auto mono = std::make_shared<NamedFont>(L"Courier");
    auto line = [&](const std::wstring& s, double x, double y, double size, double advance,
                    const std::shared_ptr<Morx::Font>& font = nullptr) {
        return Word(s, x, y, size, advance, font ? font : serif);
    };
    auto join = [](std::vector<std::vector<Glyph>> parts) {
        std::vector<Glyph> out;
        for (const auto& p : parts) Append(out, p);
        return out;
    };
    // Letters whose gaps grow one step per letter: the word break comes
    // somewhere inside the run.
    std::vector<Glyph> widening;
    for (int k = 0; k < 30; ++k) widening.push_back({wchar_t(L'a' + k % 26), 10 + 5.0 * k + 0.04 * k * k, 100, 5, 10, 1, serif});
    // Kerned letters: each starts a little inside the last one.
    std::vector<Glyph> kerned;
    for (int k = 0; k < 20; ++k) kerned.push_back({wchar_t(L'a' + k), 10 + 4.6 * k, 100, 5, 10, 1, serif});
    // A baseline that creeps, then jumps up and down.
    std::vector<Glyph> creeping = line(L"abcdefghijklmnop", 10, 100, 10, 5);
    for (std::size_t k = 0; k < creeping.size(); ++k) creeping[k].y += 0.15 * double(k) - (k == 9 ? 4 : 0) + (k == 12 ? 3 : 0);
    // Sizes that shrink along the word.
    std::vector<Glyph> shrinking = line(L"abcdefghijkl", 10, 100, 30, 12);
    for (std::size_t k = 6; k < shrinking.size(); ++k) shrinking[k].h = 30.0 / double(k - 4);
    // Widths that grow past the height.
    std::vector<Glyph> widths = line(L"abcdefghij", 10, 100, 10, 5);
    for (std::size_t k = 5; k < widths.size(); ++k) {
        widths[k].w = 4.0 * double(k - 3);
        widths[k].x = widths[k - 1].x + widths[k - 1].w;
    }
    // A gutter, fonts changing, digits, punctuation and a dash inside words.
    std::vector<Glyph> gutter = line(L"abcdefghij", 10, 100, 10, 5);
    gutter[7].gutterLeft = true;
    std::vector<Glyph> mixed = join({line(L"abcdef", 10, 100, 10, 5), line(L"ghij", 40, 100, 10, 5, bold),
                                     line(L"klm12nop-qr.st$uv", 60, 100, 10, 5), line(L"wxyz", 145, 100, 10, 6, mono)});
    // Drawn twice (simulated bold), and struck over by underscores.
    std::vector<Glyph> twice = join({line(L"abcdefghij", 10, 100, 10, 5), line(L"abcdefghij", 10.3, 100, 10, 5, bold),
                                     line(L"klmnop", 60, 100, 10, 5)});
    std::vector<Glyph> underscored =
        join({line(L"abcdefgh", 10, 100, 10, 5), line(L"________", 10, 101, 10, 5), line(L"ijklmn", 50, 100, 10, 5)});
    // A second line close under the first, drawn word by word in turns, and
    // a raised mark of the full size.
    std::vector<Glyph> turns = join({line(L"abcdefg", 10, 100, 10, 5), line(L"hijklmn", 10, 108, 10, 5),
                                     line(L"opqrstu", 45, 100, 10, 5), line(L"vwxyzab", 45, 108, 10, 5)});
    std::vector<Glyph> raised = line(L"abcdefghij", 10, 100, 10, 5);
    raised[6].y = 97;
    raised[6].x += 3;
    // Superscripts: a smaller letter just above the baseline.
    std::vector<Glyph> superscript = line(L"abcdefghij", 10, 100, 10, 5);
    for (std::size_t k = 6; k < 8; ++k) {
        superscript[k].y = 98;
        superscript[k].h = 6;
    }
    // Backwards, and a letter under a later box.
    std::vector<Glyph> backwards = line(L"abcdefghij", 10, 100, 10, 5);
    std::reverse(backwards.begin(), backwards.end());
    // Spaces and the letters after them: punctuation and digits before
    // them, runs of two and three spaces, spaces drawn back over the last
    // letter, a wide space, wide gaps after a space, a smaller letter and a
    // raised one after a space, spaces in a fixed-pitch font, a line that
    // starts with a rule of repeated characters.
    std::vector<Glyph> punctuated =
        line(L"lorem, ipsum. dolor; sit: amet (consectetur) adipiscing-elit sed's do 12 ab3 c4d e", 10, 100, 10, 5);
    std::vector<Glyph> spaced = join({line(L"loremipsum  dolor   sit    amet", 10, 100, 10, 5),
                                      line(L"consectetur  adipiscing", 10, 114, 10, 5), line(L"elitsed", 10, 128, 10, 5),
                                      line(L"  ", 45, 128, 10, 1), line(L"do", 47, 122, 5, 4)});
    std::vector<Glyph> overdrawn = line(L"loremipsum dolor sit amet", 10, 100, 10, 5);
    for (std::size_t k = 0; k < overdrawn.size(); ++k)
        if (overdrawn[k].c == L' ') overdrawn[k].x -= k % 2 ? 4.5 : 1.5;
    std::vector<Glyph> wideSpace = line(L"loremipsum dolor sit amet", 10, 100, 10, 5);
    wideSpace[10].w = 18;
    wideSpace[16].w = 12;
    std::vector<Glyph> gaps = line(L"loremipsum dolor sit amet consectetur adipiscing", 10, 100, 10, 5);
    for (std::size_t k = 11; k < gaps.size(); ++k) gaps[k].x += 1.5 * double(k - 10) + (gaps[k - 1].c == L' ' ? 9 : 0);
    std::vector<Glyph> afterSpace = line(L"loremipsum dolor sit amet consectetur", 10, 100, 10, 5);
    afterSpace[11].h = 3.5;
    afterSpace[17].h = 6;
    afterSpace[17].y = 98;
    afterSpace[21].y = 97;
    afterSpace[21].x += 3;
    std::vector<Glyph> rules = join({line(L"=====  abcdef ghij", 10, 100, 10, 5), line(L"_____  klmnop qrst", 10, 114, 10, 5),
                                     line(L"-----  uvwxyz abcd", 10, 128, 10, 5)});
    struct Case {
        const char* name;
        std::vector<Glyph> glyphs;
        int variant;
    };
    const std::vector<Case> cases = {
        {"punctuated", punctuated, 0},
        {"punctuated, leaders dropped", punctuated, 4},
        {"runs of spaces", spaced, 0},
        {"runs of spaces, leaders dropped", spaced, 4},
        {"spaces drawn back", overdrawn, 0},
        {"spaces drawn back, no overstrike handling", overdrawn, 3},
        {"wide spaces", wideSpace, 0},
        {"gaps after spaces", gaps, 0},
        {"smaller and raised after a space", afterSpace, 0},
        {"superscript after a space", afterSpace, 1},
        {"fixed-pitch spaces", line(L"lorem ipsum  dolor sit amet", 10, 100, 10, 6, mono), 0},
        {"rules before words", rules, 0},
        {"rules before words, leaders dropped", rules, 4},
        {"spaces in raw analysis", spaced, 2},
        {"rules before words, equals runs joined", rules, 9},
        {"plain words", join({line(L"lorem ipsum dolor sit amet consectetur", 10, 100, 10, 5),
                              line(L"adipiscing elit sed", 10, 114, 10, 6)}), 0},
        {"widening gaps", widening, 0},
        {"kerned", kerned, 0},
        {"creeping baseline", creeping, 0},
        {"shrinking sizes", shrinking, 0},
        {"growing widths", widths, 0},
        {"gutter", gutter, 0},
        {"mixed", mixed, 0},
        {"drawn twice", twice, 0},
        {"underscored", underscored, 0},
        {"two lines in turns", turns, 0},
        {"raised", raised, 0},
        {"superscript", superscript, 0},
        {"superscript detected", superscript, 1},
        {"backwards", backwards, 0},
        {"raw analysis", mixed, 2},
        {"no overstrike handling", twice, 3},
        {"leaders dropped", underscored, 4},
        {"no fonts", join({line(L"abcdefghij klmnop", 10, 100, 10, 5)}), 5},
        {"hyperlinks", join({line(L"abcdefghij klmnop", 10, 100, 10, 5)}), 6},
        {"hidden under a box", mixed, 7},
        {"glyph geometry not kept", twice, 8},
    };
    std::uint64_t taken = 0;
    for (const Case& c : cases) {
        Morx::Options o;
        if (c.variant == 1) o.DetectSuperscripts = true;
        if (c.variant == 2) o.AnalysisFlagN = true;
        if (c.variant == 6) o.ConvertHyperlinks = true;
        if (c.variant == 9) o.JoinEqualsSignRuns = true;
        std::string states[2];
        for (int path = 0; path < 2; ++path) {
            Builder b(true, o);
            Morx::Tokenizer& t = b.tokenizer;
            t.builderWordPath = path == 1;
            if (c.variant == 3) t.textRunSettings.handleOverstrike = false;
            if (c.variant == 4) t.drawSettings.dropLeaders = true;
            if (c.variant == 5) t.fontTrackers.reset();
            if (c.variant == 7) {
                t.boxAreas.push_back({40, 85, 70, 105, 5});
                t.boxOutlines.push_back({5, {{40, 85}, {70, 85}, {70, 105}, {40, 105}}});
            }
            if (c.variant == 8) t.drawSettings.keepGlyphGeometry = false;
            std::vector<Glyph> glyphs = c.glyphs;
            if (c.variant == 5)
                for (Glyph& g : glyphs) g.font = nullptr;
            Feed(t, glyphs, [&] { states[path] += DumpBuilderState(t) + "\n"; });
            t.FinishTokenChain();
            states[path] += DumpBuilderState(t);
            if (path == 1) taken += t.wordPathTaken;
        }
        EXPECT_EQ(states[0], states[1]) << c.name;
    }
    // The quick answer was taken, and not for every letter.
    EXPECT_GT(taken, 100u);

    // A busy page: words drawn twice, underscored, over-drawn, raised marks,
    // slanted words, bitmaps, widgets and boxes between the lines.
    Builder full(true), quick(true);
    full.tokenizer.builderWordPath = false;
    FeedBusyPage(full.tokenizer, 240);
    FeedBusyPage(quick.tokenizer, 240);
    EXPECT_GT(quick.tokenizer.wordPathTaken, 200u);
    EXPECT_EQ(full.tokenizer.wordPathTaken, 0u);
    EXPECT_EQ(DumpBuilderState(full.tokenizer), DumpBuilderState(quick.tokenizer));
}

// The index's answers around every token of the chain, by chain position:
// a stale entry or reach shows in them.
std::string DumpIndexAnswers(Morx::Tokenizer& t)
{
    std::vector<const Morx::Token*> order;
    for (const Morx::Token* k = t.firstToken; k; k = k->next) order.push_back(k);
    std::string out = std::to_string(t.textIndex.Size()) + " " + std::to_string(t.textIndex.MaxHeight()) + ":";
    std::vector<Morx::Token*> hits;
    for (const Morx::Token* k : order) {
        if (k->type != Morx::textToken) continue;
        for (const bool starts : {false, true}) {
            t.textIndex.Query(double(k->y1) - 2, double(k->y1) + 2, double(k->x1) - 1, double(k->finalRightEdge) + 1,
                              starts, hits);
            for (const Morx::Token* h : hits)
                out += std::to_string(std::find(order.begin(), order.end(), h) - order.begin()) + ",";
            out += ";";
        }
    }
    return out;
}

// Letters and spaces fed right after one the word path took, on its
// baseline, at its height, in its font and colour, continue the streak; with
// the streak off they take the word path. Both give the same chain, builder
// state and index answers after every character, over a table of lines that
// continue and of lines broken by each thing the streak gives back to the
// general steps (the glyph of `at` is not taken by the streak).
TEST(TokenBuilding, StreakAgreesWithTheWordPath)
{
    auto serif = std::make_shared<NamedFont>(L"Serif");
    auto bold = std::make_shared<NamedFont>(L"Serif Bold");
    auto mono = std::make_shared<NamedFont>(L"Courier");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::wstring text = L"lorem ipsum dolor sit amet consectetur";
    auto line = [&](double y = 100, double advance = 5, const std::shared_ptr<Morx::Font>& font = nullptr) {
        return Word(text, 10, y, 10, advance, font ? font : serif);
    };
    // The base line with one glyph (the 9th, inside "ipsum") changed.
    auto at8 = [&](const std::function<void(Glyph&)>& change) {
        std::vector<Glyph> g = line();
        change(g[8]);
        return g;
    };
    std::vector<Glyph> twoLines = line();
    Append(twoLines, line(114, 6));
    Append(twoLines, line(128, 5.5, mono));
    // Widths that differ from letter to letter (the average moves).
    std::vector<Glyph> uneven = line();
    for (std::size_t k = 1; k < uneven.size(); ++k) {
        uneven[k - 1].w = 4.0 + 0.37 * double(k % 5);
        uneven[k].x = uneven[k - 1].x + uneven[k - 1].w;
    }
    std::vector<Glyph> gap = line();
    for (std::size_t k = 8; k < gap.size(); ++k) gap[k].x += 9;
    std::vector<Glyph> back = line();
    for (std::size_t k = 8; k < back.size(); ++k) back[k].x -= 4.5;
    std::vector<Glyph> twoSpaces = line();
    for (std::size_t k = 12; k < twoSpaces.size(); ++k) twoSpaces[k].x += 5;
    twoSpaces.insert(twoSpaces.begin() + 11, {L' ', 65, 100, 5, 10, 1, serif});
    std::vector<Glyph> leaders = Word(L"lorem.....ipsum", 10, 100, 10, 5, serif);
    std::vector<Glyph> spacedGap = line();
    for (std::size_t k = 12; k < spacedGap.size(); ++k) spacedGap[k].x += 12;
    // Within the streak, right edges and positions that go back: a wide
    // space then a narrow one drawn over it, and letters set back a little
    // (the growth taken in later must keep the farthest of them).
    std::vector<Glyph> narrowing = Word(L"loremipsum", 10, 100, 10, 5, serif);
    narrowing.push_back({L' ', 60, 100, 9, 10, 1, serif});
    narrowing.push_back({L' ', 61, 100, 2, 10, 1, serif});
    Append(narrowing, Word(L"dolor", 70, 100, 10, 5, serif));
    Append(narrowing, line(114));
    std::vector<Glyph> setBack = line();
    for (std::size_t k = 9; k < setBack.size(); k += 3) setBack[k].x -= 1.5;
    // A letter a little apart (the 14th, inside "dolor"), past the break
    // test's nearer limit (a fifth of a space) but, with a larger space
    // scale, within its farther one, so the streak takes it; with the gap
    // unit's percentage lowered on the way, no longer within the join limit.
    std::vector<Glyph> spread = line();
    for (std::size_t k = 13; k < spread.size(); ++k) spread[k].x += 3.0;
    // Many lines, each one long streak.
    std::vector<Glyph> page;
    for (int k = 0; k < 12; ++k) Append(page, line(100 + 14 * k, 5 + 0.125 * k));
    struct Case {
        const char* name;
        std::vector<Glyph> glyphs;
        int at;
        int variant;
    };
    const std::vector<Case> cases = {
        {"continuing lines", twoLines, -1, 0},
        {"uneven widths", uneven, -1, 0},
        {"baseline nudged", at8([](Glyph& g) { g.y += 0.25; }), 8, 0},
        {"raised", at8([](Glyph& g) { g.y -= 3; }), 8, 0},
        {"lowered and smaller", at8([](Glyph& g) { g.y += 1.5, g.h = 6; }), 8, 0},
        {"taller", at8([](Glyph& g) { g.h = 10.5; }), 8, 0},
        {"other font", at8([&](Glyph& g) { g.font = bold; }), 8, 0},
        {"other colour", at8([](Glyph& g) { g.colour = 0xffff0000u; }), 8, 0},
        {"turned", at8([](Glyph& g) { g.rotation = 90; }), 8, 0},
        {"turned all the way", at8([](Glyph& g) { g.rotation = 360; }), 8, 0},
        {"gutter", at8([](Glyph& g) { g.gutterLeft = true; }), 8, 0},
        {"digit", at8([](Glyph& g) { g.c = L'7'; }), 8, 0},
        {"dot", at8([](Glyph& g) { g.c = L'.'; }), 8, 0},
        {"underscore", at8([](Glyph& g) { g.c = L'_'; }), 8, 0},
        {"dash", at8([](Glyph& g) { g.c = 0x2013; }), 8, 0},
        {"quote", at8([](Glyph& g) { g.c = 0x201C; }), 8, 0},
        {"percent", at8([](Glyph& g) { g.c = L'%'; }), 8, 0},
        {"nul", at8([](Glyph& g) { g.c = 0; }), 8, 0},
        {"accented letter", at8([](Glyph& g) { g.c = 0xE9; }), 8, 0},
        {"no width", at8([](Glyph& g) { g.w = 0; }), 8, 0},
        {"no place", at8([&](Glyph& g) { g.x = nan; }), 8, 0},
        {"far off", at8([](Glyph& g) { g.x = 1e300; }), 8, 0},
        {"wide", at8([](Glyph& g) { g.w = 16; }), 8, 0},
        {"word gap", gap, 8, 0},
        {"gap after a space", spacedGap, 12, 0},
        {"drawn back", back, 8, 0},
        {"drawn back, no overstrike handling", back, -1, 3},
        {"two spaces", twoSpaces, 12, 0},
        {"dot leaders", leaders, 5, 0},
        {"dot leaders dropped", leaders, 5, 4},
        {"superscripts detected", at8([](Glyph& g) { g.y -= 3, g.h = 6; }), 8, 1},
        {"hyperlinks", line(), -1, 6},
        {"hyperlink areas", line(), -1, 10},
        {"hidden under a box", line(), -1, 7},
        {"vertical rule", line(), 5, 11},
        {"glyph geometry not kept", twoLines, -1, 8},
        {"no fonts", line(), -1, 5},
        {"narrowing spaces", narrowing, -1, 0},
        {"set back", setBack, -1, 0},
        {"a page of lines", page, -1, 0},
        {"spread", spread, 13, 0},
        {"spread, larger space scale", spread, -1, 12},
        {"spread, gap unit lowered on the way", spread, 13, 13},
    };
    std::uint64_t taken = 0;
    // The index asked after every character, and only after some (the
    // streak's growth then stays pending over many characters, up to a
    // whole line): every answer as with the streak off.
    for (const std::size_t askEvery : {std::size_t(1), std::size_t(7), std::size_t(1000)})
    for (const Case& c : cases) {
        Morx::Options o;
        if (c.variant == 1) o.DetectSuperscripts = true;
        if (c.variant == 6 || c.variant == 10) o.ConvertHyperlinks = true;
        if (c.variant == 12 || c.variant == 13) o.AnalysisValueA = 20;
        std::string states[2];
        std::vector<bool> byStreak;
        for (int streak = 0; streak < 2; ++streak) {
            Builder b(true, o);
            Morx::Tokenizer& t = b.tokenizer;
            t.feedingCharacters = true;
            t.builderWordStreak = streak == 1;
            if (c.variant == 3) t.textRunSettings.handleOverstrike = false;
            if (c.variant == 4) t.drawSettings.dropLeaders = true;
            if (c.variant == 5) t.fontTrackers.reset();
            if (c.variant == 7) {
                t.boxAreas.push_back({100, 85, 130, 105, 5});
                t.boxOutlines.push_back({5, {{100, 85}, {130, 85}, {130, 105}, {100, 105}}});
            }
            if (c.variant == 8) t.drawSettings.keepGlyphGeometry = false;
            if (c.variant == 10) t.linkAreas = {{40, 90, 90, 101, L"https://a.example/"}};
            std::vector<Glyph> glyphs = c.glyphs;
            if (c.variant == 11) {
                // A rule crossing the line after the sixth glyph.
                t.verticalRules.push_back({80, 120, 37.5, 0, 0});
            }
            std::uint64_t before = 0;
            std::size_t fed = 0;
            Feed(t, glyphs, [&] {
                if (c.variant == 13 && fed == 10) t.options.AnalysisPercent = 40;
                states[streak] += DumpBuilderState(t);
                if (++fed % askEvery == 0 || fed == glyphs.size()) states[streak] += DumpIndexAnswers(t);
                states[streak] += "\n";
                if (streak == 1) byStreak.push_back(t.wordStreakTaken > before);
                before = t.wordStreakTaken;
            });
            t.FinishTokenChain();
            states[streak] += DumpBuilderState(t);
            if (streak == 0) EXPECT_EQ(t.wordStreakTaken, 0u) << c.name;
            else taken += t.wordStreakTaken;
        }
        EXPECT_TRUE(states[0] == states[1]) << c.name << " asked every " << askEvery;
        if (c.at >= 0) EXPECT_FALSE(byStreak[std::size_t(c.at)]) << c.name;
        // An unbroken line goes on in the streak (but for lines that never
        // take the word path: without fonts, under a box drawn later).
        if (c.at < 0 && c.variant != 5 && c.variant != 7) EXPECT_TRUE(byStreak[30]) << c.name;
        if (c.variant == 5) EXPECT_EQ(std::count(byStreak.begin(), byStreak.end(), true), 0) << c.name;
        if (c.variant == 12) EXPECT_TRUE(byStreak[13]) << c.name;
    }
    EXPECT_GT(taken, 500u);
}

// Characters fed one after the other leave out the first update of the
// token the character before left as the index took it; the chain, the
// builder's state and the index's answers after every character equal
// those of making that update: a busy page, hostile glyphs, lines drawn
// twice, spaced, raised and turned.
TEST(TokenBuilding, FedCharactersLeaveOutTheUpdateOfTheTokenLeftAsIndexed)
{
    auto serif = std::make_shared<NamedFont>(L"Serif");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Glyph> odd = {{L'a', 10, 100, 5, 10, 1, serif},    {L'b', 1e300, 100, 5, 10, 2, serif},
                              {L'c', 15, 100, 5, 10, 3, serif},    {L'd', nan, 100, 5, 10, 4, serif},
                              {L'e', 20, 100, nan, 10, 5, serif},  {L' ', 25, 100, 5, 10, 6, serif},
                              {L' ', 25, 100, 5, 10, 7, serif},    {L'f', 24, 100, 5, 10, 8, serif},
                              {L'g', 29, 96, 3, 6, 9, serif},      {L'h', 10, 100, 5, 0.5, 10, serif},
                              {L'_', 30, 101, 5, 10, 11, serif},   {L'_', 30, 101, 5, 10, 12, serif},
                              {0xB4, 31, 100, 3, 10, 13, nullptr}, {L'i', 36, 100, 5, 10, 14, serif, 90},
                              {L'j', 36, 95, 5, 10, 15, serif, 90}, {L'k', 200, 100, 5, 10, 16, serif}};
    std::vector<Glyph> lines;
    for (int line = 0; line < 12; ++line) {
        const std::wstring text = L"lorem ipsum  dolor sit amet consectetur";
        for (std::size_t k = 0; k < text.size(); ++k) {
            const double x = 20 + 5.0 * double(k) + (line % 3 == 1 && k > 20 ? 30 : 0);
            const double y = 60 + 14.0 * line + (line % 4 == 2 && k % 9 == 4 ? -3 : 0);
            lines.push_back({text[k], x, y, 5, line % 4 == 2 && k % 9 == 4 ? 6.0 : 10.0, int(k) + 1, serif,
                             line % 5 == 3 ? 90 : 0});
            if (line % 3 == 0 && k % 11 == 3) lines.push_back({text[k], x + 0.2, y, 5, 10, int(k) + 2, serif});
        }
    }
    struct Case {
        const char* name;
        std::function<void(Morx::Tokenizer&, const std::function<void()>&)> feed;
    };
    const std::vector<Case> cases = {
        {"odd glyphs",
         [&](Morx::Tokenizer& t, const std::function<void()>& after) {
             for (int round = 0; round < 3; ++round) Feed(t, odd, after);
         }},
        {"lines", [&](Morx::Tokenizer& t, const std::function<void()>& after) { Feed(t, lines, after); }},
        {"busy page", [&](Morx::Tokenizer& t, const std::function<void()>&) { FeedBusyPage(t, 120); }},
    };
    for (const Case& c : cases) {
        std::string states[2];
        std::uint64_t skipped[2] = {0, 0};
        for (int quick = 0; quick < 2; ++quick) {
            Builder b(true);
            Morx::Tokenizer& t = b.tokenizer;
            t.feedingCharacters = true;
            t.builderSkipsKnownUpdate = quick == 1;
            c.feed(t, [&] {
                const std::string answers = DumpIndexAnswers(t);
                states[quick] += DumpBuilderState(t) + answers + "\n";
                // The update left out changes nothing the index answers.
                if (quick == 1 && t.lastToken && t.indexedAsLeft == t.lastToken) {
                    t.textIndex.Update(t.lastToken);
                    EXPECT_EQ(DumpIndexAnswers(t), answers) << c.name;
                }
            });
            states[quick] += DumpBuilderState(t) + DumpIndexAnswers(t);
            skipped[quick] = t.knownUpdatesSkipped;
        }
        EXPECT_TRUE(states[0] == states[1]) << c.name;
        EXPECT_EQ(skipped[0], 0u) << c.name;
        EXPECT_GT(skipped[1], 5u) << c.name;
    }
    // Not while feeding: every character makes its update.
    Builder plain(true);
    FeedBusyPage(plain.tokenizer, 20);
    EXPECT_EQ(plain.tokenizer.knownUpdatesSkipped, 0u);
}

// A line of 20,000 glyphs fed in order: the look-ups stay near each glyph.
TEST(TokenBuilding, LongLineStaysLinear)
{
    auto serif = std::make_shared<NamedFont>(L"Serif");
    for (std::size_t n : {10000u, 20000u}) {
        Builder b;
        std::vector<Glyph> g;
        for (std::size_t k = 0; k < n; ++k) {
            const wchar_t c = k % 6 == 5 ? L' ' : wchar_t(L'a' + k % 26);
            g.push_back({c, 10 + 5.0 * double(k), 100, 5, 10, int(k) + 1, serif});
        }
        Feed(b.tokenizer, g);
        std::size_t chars = 0;
        for (const Morx::Token* k = b.tokenizer.firstToken; k; k = k->next)
            if (k->type == Morx::textToken) chars += k->AsText().GetText().size();
        EXPECT_GE(chars, n - 1);
        EXPECT_LE(b.tokenizer.textIndex.Steps(), 8 * n) << n;
    }
}

// Hostile boxes, sizes and directions build a consistent chain: each
// token's previous is the token before it, and the indexes stay in step.
TEST(TokenBuilding, HostileGlyphsKeepTheChainSound)
{
    auto serif = std::make_shared<NamedFont>(L"Serif");
    const double big = 1e300, inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Glyph cases[] = {{L'a', 10, 100, 5, 10, 1, serif},
                           {L'b', big, 100, 5, 10, 2, serif},
                           {L'c', 10, big, 5, 10, 3, serif},
                           {L'd', 10, 100, big, 10, 4, serif},
                           {L'e', 10, 100, 5, big, 5, serif},
                           {L'f', -big, -big, 5, 10, 6, serif},
                           {L'g', inf, 100, 5, 10, 7, serif},
                           {L'h', nan, 100, 5, 10, 8, serif},
                           {L'i', 10, 100, nan, 10, 9, serif},
                           {L'j', 10, 100, 5, 1e-300, 10, serif},
                           {L'_', 12, 101, 5, 10, 11, serif, std::numeric_limits<int>::min()},
                           {L'.', 14, 100, 5, 10, 12, serif, std::numeric_limits<int>::max()},
                           {0xB4, 10, 100, 3, 10, std::numeric_limits<int>::max(), nullptr},
                           {L' ', 3e38, 3e38, 3e38, 3e38, -5, nullptr},
                           {L'k', 10, 100, 5, 10, 13, serif}};
    for (bool useIndex : {true, false}) {
        Builder b(useIndex);
        std::vector<Glyph> g;
        for (int round = 0; round < 3; ++round) g.insert(g.end(), std::begin(cases), std::end(cases));
        Feed(b.tokenizer, g);
        const Morx::Token* previous = nullptr;
        std::size_t texts = 0;
        for (const Morx::Token* k = b.tokenizer.firstToken; k; k = k->next) {
            EXPECT_EQ(k->previous, previous);
            previous = k;
            texts += k->type == Morx::textToken;
        }
        EXPECT_EQ(previous, b.tokenizer.lastToken);
        EXPECT_GT(texts, 0u);
        if (useIndex) {
            EXPECT_LE(b.tokenizer.textIndex.Size(), texts);
        }
    }
}

// Without the glyphs' corners (the spreadsheet conversion keeps none), a
// turned word drawn twice over itself is merged by the characters' places
// along the word, and its line is found by the token's first point.
TEST(TokenBuilding, TurnedTextWithoutGlyphCorners)
{
    const auto font = std::make_shared<NamedFont>(L"Helvetica");
    for (const bool keep : {true, false}) {
        Morx::Options options;
        Morx::DrawSettings settings(options);
        settings.keepGlyphGeometry = keep;
        Tavro::Test::RunDocument doc(options);
        Morx::Tokenizer t(doc.GetPage(1), options, std::make_shared<Morx::FontTrackers>(), settings);
        std::vector<Glyph> g;
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < 5; ++k)
                g.push_back({wchar_t(L'a' + k), 100, 500 + 6.0 * k, 6, 10, 1, font, 90});
        ASSERT_NO_THROW(Feed(t, g)) << keep;
        ASSERT_NO_THROW(t.FinishTokenChain()) << keep;
        t.MarkSelectedTokens({{0, 0, 612, 792}});
        std::vector<Morx::TurnedLine> lines;
        ASSERT_NO_THROW(lines = t.TurnedTextLines()) << keep;
        std::wstring turned;
        for (const Morx::TurnedLine& line : lines)
            for (const Morx::Token* k : line.tokens) turned += k->AsText().GetText();
        EXPECT_EQ(turned, L"abcde") << keep;
    }
}

}  // namespace

namespace {

TEST(TokenBuilding, MarkDrawnAheadOfItsLetterGoesWithIt)
{
    // Marks of no advance drawn where no token is before them, then their
    // letter: the tokens kept in drawing order. A right-to-left letter takes
    // its marks in front (read reversed, they follow it); another script's
    // letter takes them behind it. A mark its next glyph does not carry is
    // dropped.
    struct Case {
        const char* name;
        bool lineBefore;
        std::vector<std::pair<wchar_t, double>> glyphs;  // character, left edge (marks 0 wide)
        std::wstring expected;
    };
    const Case cases[] = {
        {"first on the page", false, {{0x64F, 20}, {0x62F, 20}, {0x644, 26}}, L"\u064F\u062F\u0644"},
        {"first on its line", true, {{0x64F, 20}, {0x62F, 20}, {0x644, 26}}, L"\u064F\u062F\u0644"},
        {"two marks", false, {{0x64E, 20}, {0x651, 20}, {0x628, 20}}, L"\u064E\u0651\u0628"},
        {"just left of its letter", true, {{0x650, 19.2}, {0x646, 20}}, L"\u0650\u0646"},
        {"Thai", false, {{0xE48, 20}, {0xE01, 20}, {0xE32, 26}}, L"\u0E01\u0E48\u0E32"},
        {"far from the next glyph", false, {{0x64F, 20}, {0x62F, 60}}, L"\u062F"},
    };
    for (const Case& c : cases) {
        auto font = std::make_shared<NamedFont>(L"Sans");
        std::vector<Glyph> g;
        if (c.lineBefore) g = Word(L"abc", 20, 80, 10, 6, font);
        for (const auto& [ch, x] : c.glyphs) {
            const bool mark = ch == 0x64F || ch == 0x64E || ch == 0x651 || ch == 0x650 || ch == 0xE48;
            g.push_back({ch, x, 100, mark ? 0.0 : 6.0, 10, 1, font});
        }
        const auto texts = BuiltTexts(g);
        ASSERT_FALSE(texts.empty()) << c.name;
        EXPECT_EQ(texts.back(), c.expected) << c.name;
        if (c.lineBefore) EXPECT_EQ(texts.front(), L"abc") << c.name;
    }
}

TEST(TokenBuilding, MarkDrawnOnAWordSpaceAddsNoSecondSpace)
{
    // A right-to-left word's last letter with its marks drawn ahead of it,
    // on the word space drawn before (the letter a little right of that
    // space's end): the space parts the words once, the marks stay just
    // before their letter (read after it).
    struct Case {
        const char* name;
        std::wstring marks;
        wchar_t letter;
    };
    const Case cases[] = {
        {"kasra", L"\u0650", 0x645},
        {"shadda and fatha", L"\u0651\u064E", 0x628},
        {"Hebrew hiriq", L"\u05B4", 0x05DE},
    };
    for (const Case& c : cases) {
        auto font = std::make_shared<NamedFont>(L"Sans");
        std::vector<Glyph> g = {{0x627, 130, 100, 4.4, 16, 1, font}, {L' ', 134.4, 100, 5.07, 16, 1, font}};
        for (const wchar_t m : c.marks) g.push_back({m, 137.4, 100, 0, 16, 1, font});
        g.push_back({c.letter, 139.6, 100, 10.6, 16, 1, font});
        const auto texts = BuiltTexts(g);
        ASSERT_FALSE(texts.empty()) << c.name;
        EXPECT_EQ(texts.back(), L"\u0627 " + c.marks + c.letter) << c.name;
    }
}

}  // namespace

// A letter drawn inside the last one's box with a vertical rule between the
// two stays with its word; in spreadsheet mode over a layout that splits
// text at every column line the rule parts them, as between tokens.
TEST(TokenBuilding, RuleInsideALetterPartsItInSpreadsheetModeWhenTheLayoutSplitsAlways)
{
    auto font = std::make_shared<NamedFont>(L"Serif");
    std::vector<Glyph> g = Word(L"ab", 10, 100, 10, 5, font);
    g.push_back({L'c', 18.2, 100, 5, 10, 1, font});
    const struct {
        bool spreadsheetMode;
        int splitMode;
        std::vector<std::wstring> expected;
    } cases[] = {
        {false, 1, {L"abc"}},
        {true, 0, {L"abc"}},
        {true, 2, {L"abc"}},
        {true, 1, {L"ab", L"c"}},
    };
    for (const auto& c : cases) {
        Builder b;
        auto layout = std::make_shared<Morx::PageBandLayout>();
        layout->splitMode = c.splitMode;
        b.doc.GetPage(1)->SetBandLayout(layout);
        b.tokenizer.drawSettings.spreadsheetMode = c.spreadsheetMode;
        b.tokenizer.verticalRules.push_back({80, 120, 18});
        Feed(b.tokenizer, g);
        EXPECT_EQ(LiveTexts(b.tokenizer), c.expected) << c.spreadsheetMode << " " << c.splitMode;
    }
}

// Letters drawn over a run of underscores of their line stay text. When
// leaders are dropped the run is left out and the letters are a token of
// their own: they are not put into the dropped run.
TEST(TokenBuilding, LettersOverADroppedUnderscoreRunStayText)
{
    auto font = std::make_shared<NamedFont>(L"Serif");
    std::vector<Glyph> g = Word(L"______", 10, 100, 10, 5, font);
    Append(g, Word(L"ab", 200, 100, 10, 5, font));
    Append(g, Word(L"xy", 12.5, 100, 10, 5, font));
    Append(g, Word(L"zz", 300, 100, 10, 5, font));
    for (const bool dropLeaders : {false, true}) {
        Builder b;
        b.tokenizer.drawSettings.dropLeaders = dropLeaders;
        Feed(b.tokenizer, g);
        const std::vector<std::wstring> texts = LiveTexts(b.tokenizer);
        std::wstring all;
        for (const std::wstring& t : texts) all += t + L"|";
        EXPECT_NE(all.find(L"xy"), std::wstring::npos) << dropLeaders;
        if (dropLeaders) {
            EXPECT_EQ(texts, (std::vector<std::wstring>{L"ab", L"xy", L"zz"}));
        }
    }
}
