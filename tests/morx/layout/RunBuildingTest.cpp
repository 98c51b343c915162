// Run-building operations over tokens placed by hand: appending glyphs and
// underline runs drawn across text.

#include "morx/layout/Tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "morx/pdf/FontTrackers.h"

namespace Morx = Corvane::Morx;

namespace {

using Tavro::Test::RunDocument;
using Tavro::Test::RunFont;

// A tokenizer whose font id 2 is 10 points, and tokens placed in its chain.
struct Runs {
    Runs()
        : fonts(std::make_shared<Morx::FontTrackers>()),
          tokenizer(doc.GetPage(1), options, fonts, Morx::DrawSettings(options))
    {
        serif = fonts->Add(0, false, std::make_shared<RunFont>(L"Serif"), 10.0);
    }
    // A text of characters `step` apart from x on the baseline y.
    Morx::TextToken* Place(const std::wstring& text, float x, float y, float step)
    {
        auto* t = new Morx::TextToken(x, x + step * float(text.size()), y, y - 10, false);
        for (std::size_t k = 0; k < text.size(); ++k) t->AddCharBack(text[k], serif, x + step * float(k), {}, false);
        t->rightEdge = t->finalRightEdge = t->x2;
        t->excluded = false;
        t->fontSize = 10;
        t->avgCharWidth = step;
        t->runFontSize = 10;
        Morx::Tokenizer& z = tokenizer;
        if (z.lastToken) {
            z.lastToken->next = t;
            t->previous = t->link = z.lastToken;
        } else {
            z.firstToken = t;
        }
        z.lastToken = t;
        return t;
    }
    std::vector<std::wstring> Texts() const
    {
        std::vector<std::wstring> out;
        for (const Morx::Token* k = tokenizer.firstToken; k; k = k->next) out.push_back(k->AsText().GetText());
        return out;
    }
    RunDocument doc;
    Morx::Options options;
    std::shared_ptr<Morx::FontTrackers> fonts;
    Morx::Tokenizer tokenizer;
    int serif{0};
};

TEST(RunBuilding, AppendGlyphResetsAnExcludedTokenInPlace)
{
    Runs r;
    Morx::TextToken* a = r.Place(L"ab", 0, 20, 5);
    Morx::TextToken* e = r.Place(L"", 50, 20, 5);
    e->excluded = true;
    r.tokenizer.linkToken = a;
    r.tokenizer.AppendGlyph(L'c', 6, 10, 0, 7, 0, {}, std::make_shared<RunFont>(L"Serif"), 60, 22);
    r.tokenizer.AppendGlyph(L'd', 4, 10, 0, 8, 0, {}, std::make_shared<RunFont>(L"Serif"), 66, 22);
    EXPECT_EQ(r.Texts(), (std::vector<std::wstring>{L"ab", L"cd"}));
    EXPECT_FALSE(e->excluded);
    EXPECT_EQ(e->previous, a);
    EXPECT_EQ(e->link, a);
    EXPECT_FLOAT_EQ(e->x1, 60);
    EXPECT_FLOAT_EQ(e->y1, 22);
    EXPECT_EQ(e->drawOrder, 7);
    EXPECT_FLOAT_EQ(e->avgCharWidth, 5);
    EXPECT_FLOAT_EQ(r.tokenizer.charX[1], 66);
    EXPECT_FLOAT_EQ(r.tokenizer.charAdvance[1], 4);
}

// Underscores drawn under a word underline the characters they cover and
// go; a lone dot drawn inside a word joins it; a run that starts inside
// the text's first character takes the text's place but keeps what lies
// left of it.
TEST(RunBuilding, UnderlineRuns)
{
    {
        Runs r;
        Morx::TextToken* word = r.Place(L"word", 0, 20, 10);
        Morx::TextToken* run = r.Place(L"___", 10, 21, 10);
        run->hasOverlap = true;
        run->overlapToken = word;
        EXPECT_TRUE(r.tokenizer.ApplyPairedRun(run));
        EXPECT_EQ(r.Texts(), (std::vector<std::wstring>{L"word"}));
        const int underlined = r.fonts->GetOrAddVariant(r.serif, Morx::FontTrackers::underline);
        EXPECT_EQ(word->GetFontIDs(), (std::vector<int>{r.serif, underlined, underlined, underlined}));
    }
    {
        Runs r;
        Morx::TextToken* word = r.Place(L"abcd", 0, 20, 10);
        Morx::TextToken* dot = r.Place(L".", 19, 20, 2);
        dot->excluded = true;
        EXPECT_TRUE(r.tokenizer.ApplyUnderlineRun(dot, word));
        ASSERT_EQ(r.Texts().size(), 1u);
        EXPECT_NE(r.Texts().front().find(L'.'), std::wstring::npos);
    }
    {
        Runs r;
        Morx::TextToken* word = r.Place(L"Hello", 0, 20, 10);
        Morx::TextToken* run = r.Place(L"xyz", 3, 20, 7);
        EXPECT_TRUE(r.tokenizer.ApplyUnderlineRun(run, word));
        ASSERT_EQ(r.Texts().size(), 1u);
        const std::wstring text = r.Texts().front();
        EXPECT_EQ(text.front(), L'H');
        EXPECT_NE(text.find(L"xyz"), std::wstring::npos);
        EXPECT_FALSE(r.tokenizer.ApplyPairedRun(word));
        EXPECT_FALSE(r.tokenizer.ApplyUnderlineRun(word, nullptr));
    }
}

// A run ending in dashes drawn half a font size below a word's baseline
// underlines the characters it reaches. The run goes when its dashes all
// lie over the word; when it starts further left it keeps what lies left
// of the word and stays in the chain.
TEST(RunBuilding, DashTailRuns)
{
    struct Case {
        const char* name;
        std::wstring run;
        float x;
        float y;
        bool consumed;
        std::vector<std::wstring> texts;
        int underlined;
    };
    const Case cases[] = {
        {"dashes under the word", L"---", 0, 25, true, {L"word"}, 4},
        {"dashes from the left", L"xx---", -20, 25, false, {L"word", L"x"}, 4},
        {"dashes under its right part", L"--", 20, 25, true, {L"word"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runs r;
        Morx::TextToken* word = r.Place(L"word", 0, 20, 10);
        Morx::TextToken* run = r.Place(c.run, c.x, c.y, 10);
        run->hasOverlap = true;
        run->overlapToken = word;
        EXPECT_EQ(r.tokenizer.ApplyPairedRun(run), c.consumed);
        EXPECT_EQ(r.Texts(), c.texts);
        const int underlined = r.fonts->GetOrAddVariant(r.serif, Morx::FontTrackers::underline);
        const std::vector<int>& ids = word->GetFontIDs();
        EXPECT_EQ(int(std::count(ids.begin(), ids.end(), underlined)), c.underlined);
        if (c.underlined < 4) {
            EXPECT_EQ(ids.front(), r.serif);
        }
    }
}

// The small tests of the builder: a run that goes on past the last token's
// finished right edge, a token ending where the last one starts, and a
// value above its bound inside a range (or anywhere, with the flag).
TEST(RunBuilding, NeighbourTests)
{
    Runs r;
    Morx::Tokenizer& t = r.tokenizer;
    Morx::TextToken* empty = r.Place(L"", 50, 20, 5);
    empty->rightEdge = 50;
    empty->finalRightEdge = 52;
    // 0.1 * c + 52 > x, e < x, b < f, a < b and 0.3 * c > 52 - 50.
    EXPECT_TRUE(t.ContinuesTrailingRun(1, 2, 10, 52.5, 40, 3));
    EXPECT_FALSE(t.ContinuesTrailingRun(1, 2, 10, 53.5, 40, 3));  // past the reach
    EXPECT_FALSE(t.ContinuesTrailingRun(2, 2, 10, 52.5, 40, 3));  // a not below b
    EXPECT_FALSE(t.ContinuesTrailingRun(1, 2, 5, 52.4, 40, 3));   // the gap is not below 0.3 * c
    Morx::TextToken* word = r.Place(L"ab", 60, 20, 5);
    EXPECT_FALSE(t.ContinuesTrailingRun(1, 2, 10, 52.5, 40, 3)) << "the last token has text";
    Morx::TextToken* before = r.Place(L"cd", 40, 20, 5);
    t.lastToken = word;
    before->rightEdge = 59.5f;
    EXPECT_TRUE(t.IsNearPrevious(10, before));
    before->rightEdge = 58.5f;
    EXPECT_FALSE(t.IsNearPrevious(10, before));
    EXPECT_TRUE(Morx::InRangeAbove(5, false, 2, 1, 10, 0));
    EXPECT_FALSE(Morx::InRangeAbove(15, false, 2, 1, 10, 0));
    EXPECT_TRUE(Morx::InRangeAbove(15, true, 2, 1, 10, 0));
    EXPECT_FALSE(Morx::InRangeAbove(5, true, 1, 1, 10, 0));
}

}  // namespace
