// The tokenizer's chain: appending and finishing, the space repair of a
// finished run within the scratch arrays, hyperlink marking, releasing the
// chain, the multi-column region queries and the ruled-table walks.

#include "morx/layout/Tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "morx/Document.h"
#include "morx/Shapes.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/FontTrackers.h"

namespace Morx = Corvane::Morx;
using Tavro::Test::CodeOf;

namespace {

class OnePage final : public Morx::Page {
public:
    explicit OnePage(Morx::Document* d) : Page(d, 1) {}
    Corvane::Bast::Size<Morx::Space> GetSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Morx::UnrotatedSpace> GetUnrotatedSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Morx::OriginalSpace> GetOriginalSize() const override { return {612, 792}; }
};

class OnePageDocument final : public Morx::Document {
public:
    OnePageDocument() : Document(Morx::Options()) { pages.push_back(std::make_shared<OnePage>(this)); }
};

// A tokenizer over one page whose font id 2 is 10 points.
struct Fixture {
    Fixture() : fonts(std::make_shared<Morx::FontTrackers>())
    {
        struct SerifFont : Morx::Font {
            SerifFont() { matchedFullName = L"Serif"; }
        };
        fonts->Add(0, false, std::make_shared<SerifFont>(), 10.0);
        tokenizer = std::make_unique<Morx::Tokenizer>(doc.GetPage(1), options, fonts, Morx::DrawSettings(options));
    }
    OnePageDocument doc;
    Morx::Options options;
    std::shared_ptr<Morx::FontTrackers> fonts;
    std::unique_ptr<Morx::Tokenizer> tokenizer;
};

// A glyph box on the tokenizer tests' row (baseline 20, top 10).
Morx::GlyphGeometry RowGlyph(double x, double w) { return {{x, 20}, {x + w, 20}, {x, 10}}; }

// n letters `step` apart, each `advance` wide, recorded in the scratch
// arrays as the run builder records them.
Morx::TextToken* GappedRun(Morx::Tokenizer& t, int n, float step, float advance)
{
    auto* token = new Morx::TextToken(0, step * float(n), 20, 10, true);
    for (int k = 0; k < n; ++k) {
        token->AddCharBack(wchar_t(L'a' + k % 26), 2, step * float(k), RowGlyph(step * k, advance), false);
        if (k < int(t.charX.size())) {
            t.charX[std::size_t(k)] = step * float(k);
            t.charAdvance[std::size_t(k)] = advance;
        }
    }
    token->rightEdge = step * float(n);
    token->excluded = false;
    t.runGapMin = 0;
    t.runGapMax = step - advance;
    return token;
}

// Puts a text token at the end of the chain, as the run builder does.
void Place(Morx::Tokenizer& t, Morx::Token* token)
{
    if (t.lastToken) {
        t.lastToken->next = token;
        token->previous = t.lastToken;
    } else {
        t.firstToken = token;
    }
    t.lastToken = token;
}

std::unique_ptr<Morx::BitmapToken> Bitmap()
{
    return std::make_unique<Morx::BitmapToken>(Morx::TokenBox(0, 30, 10, 40), 0, nullptr, 1, 0, nullptr, 0, 0,
                                               nullptr);
}

std::unique_ptr<Morx::ControlToken> Control()
{
    return std::make_unique<Morx::ControlToken>(Morx::TokenBox(0, 30, 10, 40), 1, 0, 0, 0,
                                                std::vector<std::wstring>{});
}

TEST(Tokenizer, RefusesMissingInputs)
{
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    const Morx::DrawSettings settings(f.options);
    EXPECT_EQ(CodeOf([&] { Morx::Tokenizer(nullptr, f.options, f.fonts, settings); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { t.AddControlToken(nullptr); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { t.AddVGPictureToken(nullptr); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { t.AddBitmapToken(nullptr); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { t.AddHyperLink(1, 1); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { t.SetPageSize({-1, 10}); }), "Bast::wrongParam");
    t.AddControlToken(Control());
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { t.AddHyperLink(1, 1); }, &data1), "Morx::operationNotAvailable");
    EXPECT_EQ(data1, L"2");
}

// The previous text token is finished and repaired when a bitmap follows
// (its gap record stays); a control token resets the gap record first, so
// it finishes without repair. Nothing is finished twice.
TEST(Tokenizer, AppendFinishesThePreviousTextToken)
{
    struct Case {
        bool bitmap;
        const wchar_t* text;
    };
    for (const Case c : {Case{true, L"a b c"}, Case{false, L"abc"}}) {
        SCOPED_TRACE(c.bitmap);
        Fixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        t.AddControlToken(Control());  // an empty chain: nothing to finish
        ASSERT_EQ(t.firstToken, t.lastToken);
        Morx::TextToken* text = GappedRun(t, 3, 10, 6);
        Place(t, text);
        t.linkToken = text;
        if (c.bitmap) t.AddBitmapToken(Bitmap());
        else t.AddControlToken(Control());
        EXPECT_EQ(text->GetText(), c.text);
        EXPECT_DOUBLE_EQ(text->fontSize, 10.0);
        EXPECT_EQ(text->next, t.lastToken);
        EXPECT_EQ(t.lastToken->previous, text);
        EXPECT_EQ(t.lastToken->link, text);
        EXPECT_EQ(t.runGapMax, -1.0f);
        t.AddBitmapToken(Bitmap());  // the text token is not the previous one any more
        EXPECT_EQ(text->GetText(), c.text);
    }
}

// Every pair of a run is a word-sized gap apart: spaces go in until the run
// holds one character less than the scratch arrays, which stay in step with
// the token's positions.
TEST(Tokenizer, RepairSpacesStaysWithinTheScratchArrays)
{
    struct Case {
        int n;
        std::size_t length;
    };
    for (const Case c : {Case{3, 5}, Case{400, 799}, Case{500, 999}, Case{998, 999}}) {
        SCOPED_TRACE(c.n);
        Fixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        std::unique_ptr<Morx::TextToken> token(GappedRun(t, c.n, 10, 6));
        token->fontSize = 10;
        t.RepairSpaces(*token);
        const std::wstring& s = token->GetText();
        ASSERT_EQ(s.size(), c.length);
        ASSERT_NO_THROW(token->CheckArrays("test"));
        const auto& xs = token->GetXPoses();
        for (std::size_t k = 0; k < s.size(); ++k) {
            ASSERT_FLOAT_EQ(t.charX[k], xs[k]) << k;
            if (k % 2 == 1 && k < 2 * (s.size() - std::size_t(c.n))) {
                ASSERT_EQ(s[k], L' ') << k;
                ASSERT_FLOAT_EQ(xs[k], xs[k - 1] + 6) << k;
                ASSERT_FLOAT_EQ(t.charAdvance[k], 4) << k;
                ASSERT_DOUBLE_EQ(token->GetGlyphGeometries()[k].origin.x, xs[k]);
                ASSERT_DOUBLE_EQ(token->GetGlyphGeometries()[k].along.x, xs[k] + 4);
            }
        }
    }
}

// Which gaps take a space, for a 10-point run: 0.2 to 0.5 of the size,
// bounds included, only where the recorded positions match the token's and
// the gap record holds a wide gap and a tight one.
TEST(Tokenizer, RepairSpacesChoosesItsGaps)
{
    struct Case {
        float step;
        float advance;
        float gapMin;
        float shiftRecord;
        bool space;
    };
    const Case cases[] = {
        {8, 6, 0, 0, true},      {11, 6, 0, 0, true},     {7.9f, 6, 0, 0, false}, {11.1f, 6, 0, 0, false},
        {10, 6, 0.1f, 0, false}, {10, 6, 0, 0.02f, false}, {10, 6, 0, 0.005f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " " << c.gapMin << " " << c.shiftRecord);
        Fixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        std::unique_ptr<Morx::TextToken> token(GappedRun(t, 2, c.step, c.advance));
        token->fontSize = 10;
        t.runGapMax = 4;
        t.runGapMin = c.gapMin;
        t.charX[1] += c.shiftRecord;
        t.RepairSpaces(*token);
        EXPECT_EQ(token->GetText(), c.space ? L"a b" : L"ab");
    }
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    std::unique_ptr<Morx::TextToken> token(GappedRun(t, 2, 10, 6));
    token->fontSize = 10;
    t.runGapMax = 2;  // no gap wider than 0.2 of the size was measured
    t.RepairSpaces(*token);
    EXPECT_EQ(token->GetText(), L"ab");
}

// A justified line widens the page's own spaces: the room either side of
// such a space is no gap for a second one, while a letter pair as far apart
// still takes one.
TEST(Tokenizer, RepairSpacesLeavesThePagesOwnSpacesAlone)
{
    struct Case {
        const wchar_t* text;
        std::vector<float> xs;
        const wchar_t* repaired;
    };
    // 10-point run, every glyph 6 wide but the space (3): the gaps are 3.
    const Case cases[] = {
        {L"a b", {0, 6, 12}, L"a b"},           // wide after the space
        {L"a b", {0, 9, 12}, L"a b"},           // wide before the space
        {L"a\u00A0b", {0, 9, 15}, L"a\u00A0b"},  // a no-break space, both sides
        {L"a bc", {0, 6, 12, 21}, L"a b c"},    // the letter pair still parts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xs[1] << " " << c.xs.size());
        Fixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        const std::wstring text = c.text;
        auto token = std::make_unique<Morx::TextToken>(0, c.xs.back() + 6, 20, 10, true);
        for (std::size_t k = 0; k < text.size(); ++k) {
            const float advance = text[k] == L'a' || text[k] == L'b' || text[k] == L'c' ? 6.0f : 3.0f;
            token->AddCharBack(text[k], 2, c.xs[k], RowGlyph(c.xs[k], advance), false);
            t.charX[k] = c.xs[k];
            t.charAdvance[k] = advance;
        }
        token->rightEdge = c.xs.back() + 6;
        token->excluded = false;
        token->fontSize = 10;
        t.runGapMin = 0;
        t.runGapMax = 3;
        t.RepairSpaces(*token);
        EXPECT_EQ(token->GetText(), c.repaired);
    }
}

// Left and right edges of an area link, its top and bottom do not; a run
// crossing three areas keeps the first two.
TEST(Tokenizer, AddHyperLinkMarksRunsOfTheLastToken)
{
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    t.linkAreas = {{20, 20, 10, 10, L"https://a.example/"},
                   {30, 10, 40, 20, L"https://b.example/"},
                   {50, 10, 60, 20, L"https://c.example/"}};
    auto* token = new Morx::TextToken(0, 100, 20, 10, false);
    Place(t, token);
    struct Step {
        double x, y;
        bool inLink;
    };
    const Step steps[] = {{10, 15, true}, {20, 15, true}, {15, 10, false}, {15, 20, false}, {25, 15, false},
                          {30, 15, true}, {35, 15, true}, {45, 15, false}, {55, 15, false}};
    for (const Step& s : steps) {
        t.AddHyperLink(s.x, s.y);
        EXPECT_EQ(token->inLink, s.inLink) << s.x << " " << s.y;
        token->AddCharBack(L'x', 2, float(s.x), {}, false);
    }
    ASSERT_EQ(token->hyperlinks.size(), 2u);
    EXPECT_EQ(token->hyperlinks[0].first, 0);
    EXPECT_EQ(token->hyperlinks[0].last, 1);
    EXPECT_EQ(token->hyperlinks[0].uri, L"https://a.example/");
    EXPECT_EQ(token->hyperlinks[1].first, 5);
    EXPECT_EQ(token->hyperlinks[1].last, 6);
    EXPECT_EQ(token->hyperlinks[1].uri, L"https://b.example/");
}

TEST(Tokenizer, ReleaseTokens)
{
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    t.SetPageSize({612, 792});
    t.AddControlToken(Control());
    t.AddBitmapToken(Bitmap());
    t.linkToken = t.lastToken;
    t.ReleaseTokens();
    EXPECT_EQ(t.firstToken, nullptr);
    EXPECT_EQ(t.lastToken, nullptr);
    EXPECT_EQ(t.linkToken, nullptr);
    EXPECT_EQ(t.pageSize.width, 0);
    EXPECT_EQ(CodeOf([&] { t.AddHyperLink(1, 1); }), "Morx::wrongParam");  // nothing left to point at
    t.AddControlToken(Control());
    EXPECT_EQ(t.firstToken, t.lastToken);
    EXPECT_EQ(t.firstToken->link, nullptr);

    // The chain kept back for the next page is the raw chain: nothing goes,
    // it stays the raw chain with the kept page size, and the next release
    // frees it.
    t.pendingFirstToken = t.firstToken;
    t.SetPageSize({100, 100});
    t.nextPageSize = {300, 400};
    t.ReleaseTokens();
    ASSERT_NE(t.firstToken, nullptr);
    EXPECT_EQ(t.firstToken->type, Morx::controlToken);
    EXPECT_EQ(t.lastToken, t.firstToken);
    EXPECT_EQ(t.pendingFirstToken, nullptr);
    EXPECT_EQ(t.pageSize.width, 300);
    EXPECT_EQ(t.pageSize.height, 400);
    t.nextPageSize = {};
    t.ReleaseTokens();
    EXPECT_EQ(t.firstToken, nullptr);
    EXPECT_EQ(t.lastToken, nullptr);
    EXPECT_EQ(t.pageSize.width, 0);
}

TEST(Tokenizer, ClearSecondListEmptiesTheClipPointsItKeepsShared)
{
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    const std::shared_ptr<Morx::ClipPointList> list = t.clipPoints.Records();
    Morx::ClipPoint p;
    p.x = 20;
    t.clipPoints.Insert(p);
    p.clipSet = t.clipPoints.NextSet();
    t.clipPoints.Insert(p);
    ASSERT_EQ(t.clipPoints.NextSet(), 2);
    ASSERT_FALSE(t.clipPoints.First().IsEnd());
    t.ClearSecondList();
    EXPECT_EQ(t.clipPoints.Records(), list);
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(t.clipPoints.First().IsEnd());
    // The next clipped picture starts the numbering again.
    EXPECT_EQ(t.clipPoints.NextSet(), 0);
    t.ClearSecondList();  // again: nothing left to clear
    EXPECT_TRUE(list->empty());
    // The shapes are another list.
    t.shapes->emplace_back(0, 0, 10, 0, 1.0, Morx::ShapeType::Segment, 0, 1);
    t.ClearSecondList();
    EXPECT_EQ(t.shapes->size(), 1u);
}

TEST(Tokenizer, ClearShapesKeepsTheListAndLetsTheIteratorGo)
{
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    const std::shared_ptr<Morx::ShapeList> list = t.shapes;
    list->emplace_back(0, 0, 10, 0, 1.0, Morx::ShapeType::Segment, 0, 1);
    t.currentShape = Morx::ShapeIterator(list, list->begin());
    ASSERT_FALSE(t.currentShape.IsEnd());
    t.ClearShapes();
    EXPECT_EQ(t.shapes, list);
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(t.currentShape.IsEnd());
    EXPECT_EQ(CodeOf([&] { t.currentShape.GetContainer(); }), "Morx::notInitialized");
    t.ClearShapes();  // again: nothing left to clear
    EXPECT_TRUE(list->empty());
}

TEST(Tokenizer, MultiColumnRegionQueries)
{
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    t.colParRegions = {{{10, 100}, {120, 90}}, {}};
    EXPECT_EQ(t.GetColParColNum(0), 2);
    EXPECT_EQ(t.GetColParColNum(1), 0);
    EXPECT_EQ(t.GetColParColPos(0, 1), 120);
    EXPECT_EQ(t.GetColParColWidth(0, 1), 90);
    struct Bad {
        int region, column;
        const wchar_t* data1;
    };
    for (const Bad b : {Bad{2, 0, L"2"}, Bad{-1, 0, L"-1"}, Bad{0, 2, L"2"}, Bad{1, 0, L"0"}}) {
        std::wstring pos, width;
        EXPECT_EQ(CodeOf([&] { t.GetColParColPos(b.region, b.column); }, &pos), "Morx::wrongParam");
        EXPECT_EQ(CodeOf([&] { t.GetColParColWidth(b.region, b.column); }, &width), "Morx::wrongParam");
        EXPECT_EQ(pos, b.data1);
        EXPECT_EQ(width, b.data1);
    }
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { t.GetColParColNum(2); }, &data1), "Morx::wrongParam");
    EXPECT_EQ(data1, L"2");
}

// Letters of s 10 apart from x, on the line y1 = y, 10 high.
Morx::TextToken* Letters(const std::wstring& s, float x, float y = 20)
{
    auto* t = new Morx::TextToken(x, x + 10 * float(s.size()), y, y - 10, true);
    for (std::size_t k = 0; k < s.size(); ++k)
        t->AddCharBack(s[k], 2, x + 10 * float(k), RowGlyph(x + 10 * double(k), 8), false);
    t->rightEdge = t->finalRightEdge = t->x2;
    t->excluded = false;
    t->avgCharWidth = 10;
    t->fontId = 2;
    return t;
}

TEST(TokenSplitJoin, SplitTokenAt)
{
    for (const float at : {40.0f, 30.0f, 42.0f}) {  // 'd', the blank, inside 'd'
        SCOPED_TRACE(at);
        Fixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        Morx::TextToken* word = Letters(L"abc def", 0);
        Place(t, word);
        Morx::TextToken* after = Letters(L"g", 100);
        Place(t, after);
        ASSERT_TRUE(t.SplitTokenAt(at, word, false));
        ASSERT_EQ(word->next->type, Morx::textToken);
        const Morx::TextToken& tail = word->next->AsText();
        EXPECT_EQ(word->GetText(), L"abc");
        EXPECT_EQ(tail.GetText(), L"def");
        EXPECT_FLOAT_EQ(tail.x1, 40);
        EXPECT_LT(word->x2, 40);
        EXPECT_EQ(tail.link, word);
        EXPECT_EQ(tail.previous, word);
        EXPECT_EQ(tail.next, after);
        EXPECT_EQ(after->previous, &tail);
        EXPECT_EQ(after->link, &tail);
        EXPECT_NO_THROW(tail.CheckArrays("test"));
        EXPECT_EQ(tail.GetGlyphGeometries().front().origin.x, 40);
    }
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    Morx::TextToken* word = Letters(L"abc def", 0);
    Place(t, word);
    ASSERT_TRUE(t.SplitTokenAt(60, word, false));
    EXPECT_EQ(t.lastToken, word->next);  // the chain's tail moves to the new token
    Morx::TextToken* one = Letters(L"x", 200);
    Place(t, one);
    Morx::TextToken* excluded = Letters(L"xyz", 300);
    excluded->excluded = true;
    Place(t, excluded);
    for (const auto& [x, token] : {std::pair{60.0f, t.firstToken}, {80.0f, t.firstToken}, {205.0f, one},
                                   {310.0f, excluded}, {-1.0f, t.firstToken}}) {
        const std::wstring before = token->AsText().GetText();
        EXPECT_FALSE(t.SplitTokenAt(x, token, false)) << x;
        EXPECT_EQ(token->AsText().GetText(), before);
    }
    EXPECT_FALSE(t.SplitTokenAt(5, nullptr, true));
}

TEST(TokenSplitJoin, JoinTokens)
{
    struct Case {
        const wchar_t* source;
        float sourceX, sourceY;
        bool noSpace;
        const wchar_t* joined;
        float x1;
    };
    const Case cases[] = {
        {L"def", 40, 20, false, L"abc def", 0},  // a character's width apart
        {L"def", 40, 20, true, L"abcdef", 0},
        {L"def", 34, 20, false, L"abcdef", 0},     // less than half a character apart
        {L"xyz", -60, 20, false, L"xyz abc", -60},  // left of the target on its line
        {L"xyz", -5, 40, false, L"abcxyz", 0},      // below and overlapping: after the target
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.joined);
        Fixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        std::unique_ptr<Morx::TextToken> q(Letters(L"abc", 0)), s(Letters(c.source, c.sourceX, c.sourceY));
        q->dateValue = 5;
        ASSERT_TRUE(t.JoinTokens(q.get(), s.get(), c.noSpace, -1));
        EXPECT_EQ(q->GetText(), c.joined);
        EXPECT_NO_THROW(q->CheckArrays("test"));
        EXPECT_FLOAT_EQ(q->x1, c.x1);
        EXPECT_EQ(q->dateValue, -1);
        EXPECT_EQ(q->fontId, 2);
        if (c.sourceY != 20) {
            EXPECT_FLOAT_EQ(q->y2, 10);  // the larger height: both 10
        }
        const auto& xs = q->GetXPoses();
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()) || c.sourceY != 20);
    }
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    std::unique_ptr<Morx::TextToken> q(Letters(L"abc", 0)), s(Letters(L"def", 40));
    EXPECT_FALSE(t.JoinTokens(q.get(), q.get(), false, -1));
    s->excluded = true;
    EXPECT_TRUE(t.JoinTokens(q.get(), s.get(), false, -1));
    EXPECT_EQ(q->GetText(), L"abc");
    s->excluded = false;
    ASSERT_TRUE(t.JoinTokens(q.get(), s.get(), false, 100));  // moved to start at 100
    EXPECT_FLOAT_EQ(q->x1, 100);
    EXPECT_FLOAT_EQ(q->GetXPoses().front(), 100);
    EXPECT_FLOAT_EQ(q->GetXPoses().back(), 60);  // the source's characters stay where they are
}

// A '.' drawn over the 'c' of a word takes its place; the split parts and
// the piece leave the chain.
TEST(TokenSplitJoin, InsertTokenInto)
{
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    Morx::TextToken* host = Letters(L"abcdef", 0);
    Morx::TextToken* piece = Letters(L".", 20);
    Morx::TextToken* later = Letters(L"xyz", 100);
    Place(t, host);
    Place(t, piece);
    Place(t, later);
    piece->link = host;
    later->link = piece;
    t.linkToken = piece;
    ASSERT_TRUE(t.InsertTokenInto(host, piece));
    EXPECT_EQ(host->GetText(), L"ab.def");
    EXPECT_NO_THROW(host->CheckArrays("test"));
    EXPECT_EQ(host->next, later);
    EXPECT_EQ(later->previous, host);
    EXPECT_EQ(later->link, host);  // past the deleted piece
    EXPECT_EQ(t.linkToken, host);
    EXPECT_EQ(t.firstToken, host);
    EXPECT_EQ(t.lastToken, later);

    Morx::TextToken* outside = Letters(L"-", 300);
    Place(t, outside);
    EXPECT_FALSE(t.InsertTokenInto(host, outside));  // not inside the host
    EXPECT_EQ(host->GetText(), L"ab.def");
    EXPECT_EQ(t.lastToken, outside);
}

TEST(TokenSplitJoin, TrimAndSnap)
{
    struct Trim {
        float x;
        const wchar_t* kept;
    };
    // The last character starts at 30, the token ends at 40.
    for (const Trim c : {Trim{34, L"abc"}, Trim{36, L"abcd"}, Trim{15, L"a"}, Trim{40, L"abcd"}, Trim{0, L"abcd"}}) {
        std::unique_ptr<Morx::TextToken> token(Letters(L"abcd", 0));
        const bool cut = Morx::TrimTokenAt(c.x, token.get());
        EXPECT_EQ(token->GetText(), c.kept) << c.x;
        EXPECT_EQ(cut, c.x > 0 && c.x < 40) << c.x;
        if (cut) {
            EXPECT_FLOAT_EQ(token->x2, c.x);
        }
    }
    EXPECT_FALSE(Morx::TrimTokenAt(5, nullptr));

    struct Snap {
        const wchar_t* text;
        int x, result, xAfter;
    };
    const Snap snaps[] = {
        {L"ab   cd", 35, 3, 35},   // on the run: its length
        {L"ab   cd", 12, 3, 25},   // right of 'b': into the run
        {L"ab   cd", 52, -3, 45},  // on 'c': the run left of it
        {L"ab", 5, 0, 5},          // too short
        {L"ab   cd", 90, 0, 90},   // outside
    };
    for (const Snap& c : snaps) {
        std::unique_ptr<Morx::TextToken> token(Letters(c.text, 0));
        int x = c.x;
        EXPECT_EQ(Morx::SnapToSpaceRun(*token, x), c.result) << c.text << " " << c.x;
        EXPECT_EQ(x, c.xAfter) << c.text << " " << c.x;
    }
}

TEST(RunBuilding, RepeatedMarks)
{
    struct Ends {
        const wchar_t* text;
        bool repeated;
    };
    for (const Ends c : {Ends{L"....", true}, Ends{L"ab..", false}, Ends{L"abc..", true}, Ends{L"abc.x", false},
                         Ends{L".", true}, Ends{L"", false}}) {
        std::unique_ptr<Morx::TextToken> t(Letters(c.text, 0));
        EXPECT_EQ(Morx::EndsWithRepeatedChar(L'.', t.get()), c.repeated) << c.text;
    }
    EXPECT_FALSE(Morx::EndsWithRepeatedChar(L'.', nullptr));

    // A word on the line y1 = 20, 10 high, and a mark of size 10 drawn at y.
    struct Mark {
        const wchar_t* text;
        double y;
        wchar_t ch;
        int where;
    };
    const Mark marks[] = {
        {L"word", 22, L'_', 1},  // underscores just under the word
        {L"word", 5, L'_', 0},   // far above it
        {L"word", 15, L'-', 1},  // a dash through its middle
        {L"word", 40, L'-', 0},  // far below
        {L"*", 25, L'*', 2},     // a lone star at mark height
        {L"", 22, L'_', 0},
    };
    for (const Mark& m : marks) {
        std::unique_ptr<Morx::TextToken> t(Letters(m.text, 0));
        EXPECT_EQ(Morx::ClassifyRunMark(t.get(), m.y, 10, m.ch), m.where) << m.text << " " << m.y;
    }
    EXPECT_TRUE(Morx::IsDigitOrCloseParen(L'7'));
    EXPECT_TRUE(Morx::IsDigitOrCloseParen(L')'));
    EXPECT_FALSE(Morx::IsDigitOrCloseParen(L'('));
}

TEST(RunBuilding, SpacesAndBreaks)
{
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    EXPECT_EQ(t.EstimateSpaceWidth(4), 0);
    Morx::TextToken* last = Letters(L"ab ", 0);
    last->avgCharWidth = 5;
    last->rightEdge = 22;
    Place(t, last);
    EXPECT_DOUBLE_EQ(t.EstimateSpaceWidth(1), 2);  // the trailing space is already 2 wide
    last->RemoveCharBack();
    last->rightEdge = last->finalRightEdge = 20;
    EXPECT_DOUBLE_EQ(t.EstimateSpaceWidth(4), 5);
    EXPECT_DOUBLE_EQ(t.EstimateSpaceWidth(10), 6);  // a gap of one to five widths: 0.6 of it

    // Digits after a number stay together within 0.8 units unless told to
    // split at gaps.
    last->SetCharCode(0, L'1');
    last->SetCharCode(1, L'2');
    EXPECT_FALSE(t.IsWordBreak(L'3', true, 0, 5, 0.5, 23));
    EXPECT_TRUE(t.IsWordBreak(L'3', false, 0, 5, 0.5, 23));
    EXPECT_TRUE(t.IsWordBreak(L'x', true, 0, 5, 0.5, 23));
    EXPECT_FALSE(t.IsWordBreak(L'x', true, 30, 5, 0.5, 23));  // not beyond the lower bound
    t.options.SplitNumbersAtGaps = true;
    EXPECT_TRUE(t.IsWordBreak(L'3', true, 0, 5, 0.5, 23));

    const std::unique_ptr<Morx::TextToken> before(Letters(L"", 0, 20.5f)), apart(Letters(L"", 5, 20));
    EXPECT_TRUE(t.IsNearPrevious(10, before.get()));  // ends where the last token starts
    EXPECT_FALSE(t.IsNearPrevious(10, apart.get()));
}

// Leader runs ending where a new dot run starts are taken off the page
// backwards along the links, as long as they abut.
TEST(RunBuilding, RemoveAbuttingLeaderRuns)
{
    Fixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    Morx::TextToken* far = Letters(L"...", 0);
    Morx::TextToken* word = Letters(L".x", 30);
    Morx::TextToken* dots = Letters(L"...", 50);
    Morx::TextToken* more = Letters(L"..", 80);
    for (Morx::TextToken* k : {far, word, dots, more}) Place(t, k);
    word->link = far;
    dots->link = word;
    more->link = dots;
    t.RemoveAbuttingLeaderRuns(more, L'.', 100, 20);
    EXPECT_TRUE(more->excluded);
    EXPECT_TRUE(dots->excluded);
    EXPECT_FALSE(dots->use);
    EXPECT_FLOAT_EQ(dots->x1, -100000);
    EXPECT_FALSE(word->excluded);  // not made only of dots, but the walk goes on
    EXPECT_TRUE(far->excluded);
    Morx::TextToken* off = Letters(L"..", 200, 40);
    Place(t, off);
    t.RemoveAbuttingLeaderRuns(off, L'.', 220, 20);  // another line
    EXPECT_FALSE(off->excluded);
}

// The rule look-up answers as the walk over the page's rules in their
// order: the first rule at the height of y between the last character and x.
TEST(RunBuilding, RuleBetweenMatchesScan)
{
    auto scan = [](const std::vector<Morx::RuleSegment>& rules, double lastX, double middle, double x, double y) {
        for (const Morx::RuleSegment& r : rules) {
            if (!(r.from <= y && y <= r.to && r.position <= x)) continue;
            if (r.position > middle) return 1;
            if (r.position > lastX) return 2;
        }
        return 0;
    };
    std::mt19937 random(4242);  // fixed seed
    for (int round = 0; round < 100; ++round) {
        Fixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        const int n = 1 + int(random() % 30);
        for (int k = 0; k < n; ++k) {
            const double from = double(random() % 60);
            t.verticalRules.push_back({from, from + double(random() % 40), double(random() % 80) / 2, 0, 0});
        }
        Morx::TextToken* word = Letters(L"abc", 0);  // last character at 20, right edge 30: middle 25
        Place(t, word);
        for (int q = 0; q < 20; ++q) {
            const double x = double(random() % 90) / 2, y = double(random() % 100);
            word->rightEdge = 30;
            word->endsAtRule = false;
            const int expected = scan(t.verticalRules, 20, 25, x, y);
            ASSERT_EQ(t.RuleBetween(word, x, y), expected) << round << " " << x << " " << y;
            ASSERT_EQ(word->endsAtRule, expected == 1);
            if (expected == 1) {
                ASSERT_FLOAT_EQ(word->rightEdge, x < 29.9 ? float(x - 0.1) : 30.0f);
            }
        }
        t.verticalRules.push_back({0, 100, 21, 0, 0});  // a changed list is sorted again
        EXPECT_EQ(t.RuleBetween(word, 22, 50), scan(t.verticalRules, 20, 25, 22, 50));
    }
}

// The walk moves along one ruling line only, and reaches the table's last
// segment.
TEST(TokenizerRecords, RuleWalks)
{
    Morx::RuledTable table;
    EXPECT_TRUE(table.valid);
    table.horizontalSegments = {{0, 50, 100}, {60, 120, 101}, {0, 40, 200}, {50, 90, 200}};
    table.lastHorizontalIndex = 3;
    table.verticalSegments = table.horizontalSegments;
    table.lastVerticalIndex = 3;
    struct Case {
        double along;
        std::int32_t cursor, cursorAfter;
        bool on;
    };
    const Case cases[] = {{70, 0, 1, true},  {55, 0, 1, false}, {130, 0, 1, false}, {20, 0, 0, true},
                          {70, 2, 3, true},  {95, 2, 3, false}, {70, 4, 4, false},  {70, -1, -1, false}};
    for (const Case& c : cases) {
        for (const bool vertical : {false, true}) {
            std::int32_t cursor = c.cursor;
            const bool on = vertical ? Morx::IsOnVerticalRule(table, c.along, cursor)
                                     : Morx::IsOnHorizontalRule(table, c.along, cursor);
            EXPECT_EQ(on, c.on) << c.along << " from " << c.cursor;
            EXPECT_EQ(cursor, c.cursorAfter) << c.along << " from " << c.cursor;
        }
    }
    EXPECT_EQ(CodeOf([] { Morx::FilledBox(0, 0, -1, 5, 0, 0); }), "Bast::wrongParam");
    const Morx::AlignmentSorters sorters(true);
    EXPECT_TRUE(sorters.left && sorters.centre && sorters.right);
    EXPECT_TRUE(sorters.centre->wideSpacing);
}

}  // namespace
