// The layout passes over text tokens made directly: finishing the chain,
// selection, rows, table columns and the cell grid with its ordered chain.

#include "morx/layout/LayoutPasses.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "morx/BandLayout.h"
#include "morx/Document.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/FontTrackers.h"

namespace Morx = Corvane::Morx;

namespace {

class PassesPage final : public Morx::Page {
public:
    PassesPage(Morx::Document* d, int rotation) : Page(d, 1) { SetOwnRotation(Morx::Rotation(std::int16_t(rotation), true)); }
    Corvane::Bast::Size<Morx::Space> GetSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Morx::UnrotatedSpace> GetUnrotatedSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Morx::OriginalSpace> GetOriginalSize() const override { return {612, 792}; }
};

class PassesDocument final : public Morx::Document {
public:
    explicit PassesDocument(int rotation) : Document(Morx::Options())
    {
        pages.push_back(std::make_shared<PassesPage>(this, rotation));
    }
};

// A tokenizer over one page whose font id 2 is 10 points.
struct PassesFixture {
    explicit PassesFixture(int rotation = 0, const Morx::Options& o = Morx::Options())
        : doc(rotation), options(o), fonts(std::make_shared<Morx::FontTrackers>())
    {
        struct PlainFont : Morx::Font {
            PlainFont() { matchedFullName = L"Plain"; }
        };
        fonts->Add(0, false, std::make_shared<PlainFont>(), 10.0);
        tokenizer = std::make_unique<Morx::Tokenizer>(doc.GetPage(1), options, fonts, Morx::DrawSettings(options));
    }

    // A finished-looking word of 10-point text, 5 points a character, with
    // its baseline at y, appended to the raw chain and linked back to the
    // token before it as the run builder links.
    Morx::TextToken* Word(const std::wstring& text, float x, float y)
    {
        Morx::Tokenizer& t = *tokenizer;
        const float w = 5.0f * float(text.size());
        auto* token = new Morx::TextToken(x, x + w, y, y - 10, false);
        for (std::size_t k = 0; k < text.size(); ++k) token->AddCharBack(text[k], 2, x + 5.0f * float(k), {}, false);
        token->rightEdge = token->finalRightEdge = x + w;
        token->excluded = false;
        token->fontId = 2;
        token->fontSize = 10;
        token->avgCharWidth = 5;
        token->isNumber = Morx::IsNumber(text);
        if (t.lastToken) {
            t.lastToken->next = token;
            token->previous = t.lastToken;
            token->link = t.lastToken;
        } else {
            t.firstToken = token;
        }
        t.lastToken = token;
        return token;
    }

    // Selection of the whole (wide) page, the passes and the cell grid.
    Morx::Token* Grid(double width = 612)
    {
        tokenizer->MarkSelectedTokens({{0, 0, width, 792}});
        tokenizer->RunLayoutPasses(0, 0, 0);
        return tokenizer->BuildCellGrid(doc.GetPage(1), 1, 0);
    }

    PassesDocument doc;
    Morx::Options options;
    std::shared_ptr<Morx::FontTrackers> fonts;
    std::unique_ptr<Morx::Tokenizer> tokenizer;
};

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// The used text tokens from `first` on, one line per row, the tokens of a
// row joined by one space.
std::string RowsText(const Morx::Token* first)
{
    std::string out;
    int row = -1;
    for (const Morx::Token* t = first; t; t = t->next) {
        if (t->type != Morx::textToken || !t->use) continue;
        if (row != -1) out += t->row != row ? "\n" : " ";
        row = t->row;
        out += Narrow(t->AsText().GetText());
    }
    return out;
}

// A fixed pseudo-random sequence: the same cases on every run.
struct FixedSequence {
    std::uint32_t seed;
    std::uint32_t operator()(std::uint32_t n)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    }
};

// Walks the raw chain both ways and answers whether it ends at lastToken.
bool ChainIsWhole(const Morx::Tokenizer& t)
{
    const Morx::Token* last = nullptr;
    for (const Morx::Token* u = t.firstToken; u; u = u->next) {
        if (u->previous != last) return false;
        last = u;
    }
    return last == t.lastToken;
}

TEST(LayoutPasses, EmptyRowsAreRenumbered)
{
    PassesFixture f;
    std::vector<Morx::TextToken*> words;
    for (int r = 0; r < 6; ++r) words.push_back(f.Word(L"row" + std::to_wstring(r + 1), 50, 100 + 20.0f * r));
    Morx::Tokenizer& t = *f.tokenizer;
    t.MarkSelectedTokens({{0, 0, 612, 792}});
    t.RunLayoutPasses(0, 0, 0);
    // Rows 2 and 5 lose their text after the rows were found.
    words[1]->use = words[4]->use = false;
    const Morx::Token* grid = t.BuildCellGrid(f.doc.GetPage(1), 1, 0);
    EXPECT_EQ(RowsText(grid), "row1\nrow3\nrow4\nrow6");
    std::vector<int> rows, ordered;
    for (const Morx::TextToken* w : words)
        if (w->use) rows.push_back(w->row);
    for (const Morx::Token* c = grid; c; c = c->next) ordered.push_back(c->row);
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ordered, (std::vector<int>{1, 2, 3, 4}));
}

// Nothing selected: no rows, no tables, an empty ordered chain; a second
// run starts from one empty table slot again.
TEST(LayoutPasses, PageWithoutSelectedText)
{
    PassesFixture f;
    f.Word(L"unused", 50, 100);
    Morx::Tokenizer& t = *f.tokenizer;
    for (int run = 0; run < 2; ++run) {
        t.MarkSelectedTokens({});
        t.RunLayoutPasses(0, 0, 0);
        ASSERT_TRUE(t.rowSorter);
        EXPECT_EQ(t.rowSorter->lineCount, 0);
        ASSERT_EQ(t.alignmentSorters.size(), 1u);
        EXPECT_FALSE(t.alignmentSorters[0]);
        EXPECT_EQ(t.BuildCellGrid(nullptr, 1, 0), nullptr);
        EXPECT_EQ(t.maxRow, 0);
        EXPECT_EQ(t.maxColumn, 0);
    }
}

// More than a thousand columns: every column keeps its own cell and text,
// and the column widths cover every column.
TEST(LayoutPasses, ManyAlignedColumnsKeepTheirText)
{
    PassesFixture f;
    constexpr int columns = 1500;
    std::string expected;
    for (int r = 0; r < 2; ++r) {
        if (r) expected += "\n";
        for (int c = 0; c < columns; ++c) {
            f.Word(std::to_wstring(c % 10), 20.0f * float(c), 100 + 20.0f * r);
            expected += (c ? " " : "") + std::to_string(c % 10);
        }
    }
    const Morx::Token* grid = f.Grid(20.0 * columns + 100);
    EXPECT_EQ(RowsText(grid), expected);
    EXPECT_EQ(f.tokenizer->maxColumn, columns);
    int column = 0;
    for (const Morx::Token* c = grid; c && c->row == 1; c = c->next) EXPECT_EQ(c->column, ++column);
    EXPECT_EQ(column, columns);
    ASSERT_GT(f.tokenizer->columnTextWidths.size(), std::size_t(columns));
    EXPECT_EQ(f.tokenizer->columnTextWidths[columns], 1u);
}

// A page of two columns drawn column by column and a number table drawn
// bottom-up and right to left: the grid reads row by row, the raw chain in
// drawing order (a line drawn backwards comes out in x order).
TEST(LayoutPasses, TwoColumnAndTablePagesInGridAndChainOrder)
{
    struct Case {
        const char* name;
        void (*draw)(PassesFixture&);
        const char* grid;
        const char* chain;
    };
    const Case cases[] = {
        {"two columns",
         [](PassesFixture& f) {
             const wchar_t* left[] = {L"the left column", L"goes on here", L"and ends here"};
             const wchar_t* right[] = {L"the right column", L"continues there", L"and stops"};
             for (int k = 0; k < 3; ++k) f.Word(left[k], 50, 100 + 14.0f * k);
             for (int k = 0; k < 3; ++k) f.Word(right[k], 320, 100 + 14.0f * k);
         },
         "the left column the right column\ngoes on here continues there\nand ends here and stops",
         "the left column\ngoes on here\nand ends here\nthe right column\ncontinues there\nand stops"},
        {"number table",
         [](PassesFixture& f) {
             f.Word(L"Prices", 50, 60);
             const wchar_t* cells[4][3] = {{L"Item", L"Qty", L"Price"},
                                           {L"apples", L"12", L"1.50"},
                                           {L"pears", L"7", L"12.25"},
                                           {L"plums", L"140", L"0.75"}};
             for (int r = 3; r >= 0; --r)
                 for (int c = 2; c >= 0; --c) {
                     const std::wstring s = cells[r][c];
                     // Left-aligned names, right-aligned numbers.
                     const float x = c == 0 ? 50.0f : 200.0f + 120.0f * float(c) - 5.0f * float(s.size());
                     f.Word(s, x, 100 + 14.0f * float(r));
                 }
         },
         "Prices\nItem Qty Price\napples 12 1.50\npears 7 12.25\nplums 140 0.75",
         "Prices\nplums 140 0.75\npears 7 12.25\napples 12 1.50\nItem Qty Price"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassesFixture f;
        c.draw(f);
        f.tokenizer->FinishTokenChain();
        ASSERT_TRUE(ChainIsWhole(*f.tokenizer));
        EXPECT_EQ(RowsText(f.Grid()), c.grid);
        EXPECT_EQ(RowsText(f.tokenizer->firstToken), c.chain);
    }
}

// Two number tables under captions, drawn in different orders: the cell
// grid (its rows, and each cell's row and column) comes out the same, and
// every row of a table has its columns numbered 1, 2, ... without gaps.
// Row order is the one the grid keeps as it is; the others are sorted.
TEST(LayoutPasses, CellGridDoesNotDependOnTheDrawingOrder)
{
    struct Cell {
        std::wstring text;
        float x;
        float y;
    };
    std::vector<Cell> cells;
    cells.push_back({L"First", 50, 60});
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 9; ++c) {
            const std::wstring s = std::to_wstring((r * 7919 + c * 104729) % (c % 2 ? 1000 : 100000));
            cells.push_back({s, 100.0f + 55.0f * float(c) - 5.0f * float(s.size()), 90 + 14.0f * float(r)});
        }
    cells.push_back({L"Second", 50, 330});
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) {
            const std::wstring s = std::to_wstring(r * 10 + c);
            cells.push_back({s, 150.0f + 90.0f * float(c) - 5.0f * float(s.size()), 360 + 14.0f * float(r)});
        }
    // The ordered chain: its rows' text, then (row, column) per cell.
    auto gridOf = [](const std::vector<Cell>& drawn, std::vector<std::pair<int, int>>& places) {
        PassesFixture f;
        for (const Cell& c : drawn) f.Word(c.text, c.x, c.y);
        const Morx::Token* first = f.Grid();
        places.clear();
        for (const Morx::Token* t = first; t; t = t->next) places.emplace_back(t->row, t->column);
        return RowsText(first);
    };
    std::vector<std::pair<int, int>> expected;
    const std::string text = gridOf(cells, expected);
    // The captions stand alone; the tables' rows are numbered left to right.
    ASSERT_EQ(expected.size(), cells.size());
    for (std::size_t k = 1; k < expected.size(); ++k)
        if (expected[k].first == expected[k - 1].first) EXPECT_EQ(expected[k].second, expected[k - 1].second + 1) << k;
        else EXPECT_EQ(expected[k].second, 1) << k;
    EXPECT_EQ(text.substr(0, text.find('\n')), "First");

    struct Order {
        const char* name;
        void (*arrange)(std::vector<Cell>&);
    };
    const Order orders[] = {
        {"backwards", [](std::vector<Cell>& v) { std::reverse(v.begin(), v.end()); }},
        {"by column",
         [](std::vector<Cell>& v) {
             std::stable_sort(v.begin(), v.end(), [](const Cell& a, const Cell& b) { return a.x < b.x; });
         }},
        {"shuffled",
         [](std::vector<Cell>& v) {
             FixedSequence next{99};
             for (std::size_t k = v.size(); k > 1; --k) std::swap(v[k - 1], v[next(std::uint32_t(k))]);
         }},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(o.name);
        std::vector<Cell> drawn = cells;
        o.arrange(drawn);
        std::vector<std::pair<int, int>> places;
        EXPECT_EQ(gridOf(drawn, places), text);
        EXPECT_EQ(places, expected);
    }
}

// A long line drawn backwards, every word the same: finishing puts it in x
// order with each link on the new predecessor, and excludes nothing.
TEST(LayoutPasses, LongLineDrawnBackwardsEndsInXOrder)
{
    PassesFixture f;
    f.Word(L"title", 50, 50);
    constexpr int words = 20000;
    for (int k = words - 1; k >= 0; --k) f.Word(L"w", 10.0f * float(k), 100);
    Morx::Tokenizer& t = *f.tokenizer;
    t.FinishTokenChain();
    ASSERT_TRUE(ChainIsWhole(t));
    int count = 0;
    for (const Morx::Token* u = t.firstToken->next; u; u = u->next, ++count) {
        EXPECT_EQ(u->x1, 10.0f * float(count));
        EXPECT_EQ(u->link, u->previous);
        EXPECT_FALSE(u->excluded);
    }
    EXPECT_EQ(count, words);
}

// Neighbours swap only when they lie on one line with each other: a line
// whose baseline drifts, or whose font size does, is ordered only where its
// tokens agree; where a token's link does not lead to the one before it,
// one swap is all and the walk goes on.
TEST(LayoutPasses, LineOrderSwapsOnlyNeighboursOfOneLine)
{
    struct Word {
        const wchar_t* text;
        float x;
        float y;
        float fontSize;
        bool linked;
    };
    struct Case {
        const char* name;
        std::vector<Word> words;
        const char* order;
    };
    const Case cases[] = {
        {"baseline drifts", {{L"a", 300, 100, 10, true}, {L"b", 200, 100.8f, 10, true}, {L"c", 100, 101.6f, 10, true}},
         "t b a c z"},
        {"font size drifts", {{L"a", 300, 100, 10, true}, {L"b", 200, 100, 11.2f, true}, {L"c", 100, 100, 10.5f, true}},
         "t c a b z"},
        {"link elsewhere", {{L"a", 300, 100, 10, false}, {L"b", 200, 100, 10, true}, {L"c", 100, 100, 10, true}},
         "t b a c z"},
        {"one line", {{L"a", 300, 100, 10, true}, {L"b", 200, 100.8f, 10, true}, {L"c", 100, 100.4f, 10, true}},
         "t c b a z"},
        {"equal x keeps order", {{L"a", 200, 100, 10, true}, {L"b", 200, 100, 10, true}, {L"c", 100, 100, 10, true}},
         "t c a b z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassesFixture f;
        f.Word(L"t", 50, 50);
        for (const Word& w : c.words) {
            Morx::TextToken* token = f.Word(w.text, w.x, w.y);
            token->fontSize = w.fontSize;
            if (!w.linked) token->link = nullptr;
        }
        // The chain's end is finished again; a line of its own keeps it apart.
        f.Word(L"z", 50, 300);
        Morx::Tokenizer& t = *f.tokenizer;
        t.FinishTokenChain();
        ASSERT_TRUE(ChainIsWhole(t));
        std::string order;
        for (const Morx::Token* u = t.firstToken; u; u = u->next)
            order += (order.empty() ? "" : " ") + Narrow(u->AsText().GetText());
        EXPECT_EQ(order, c.order);
    }
}

// Overprinted copies are excluded, the first one in chain order staying;
// copies moved by a third of their height, other texts and turned copies
// stay.
TEST(LayoutPasses, DuplicateTokensAreExcluded)
{
    struct Case {
        const wchar_t* text;
        float dx;
        float dy;
        int rotation;
        bool excluded;
    };
    const Case cases[] = {
        {L"copy", 0, 0, 0, true},     {L"copy", 0.5f, -0.5f, 0, true}, {L"copy", 2.9f, 0, 0, true},
        {L"copy", 3.5f, 0, 0, false}, {L"copy", 0, 3.5f, 0, false},    {L"copx", 0, 0, 0, false},
        {L"copy", 0, 0, 2, true},     {L"copy", 0, 0, 90, false},      {L"copy", 0, 0, 358, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text) + " " + std::to_string(c.dx) + " " + std::to_string(c.dy) + " " +
                     std::to_string(c.rotation));
        PassesFixture f;
        f.Word(L"head", 400, 300);
        Morx::TextToken* original = f.Word(L"copy", 100, 100);
        Morx::TextToken* copy = f.Word(c.text, 100 + c.dx, 100 + c.dy);
        copy->rotation = c.rotation;
        f.Word(L"tail", 400, 400);
        f.tokenizer->MarkDuplicateTokens();
        EXPECT_FALSE(original->excluded);
        EXPECT_EQ(copy->excluded, c.excluded);
    }
    // A narrow letter drawn one advance after the same letter, each a token
    // of its own (lines drawn interleaved), is the next letter; one drawn a
    // little to the side of it is a copy.
    const std::pair<float, bool> narrow[] = {{2.8f, false}, {0.4f, true}};
    for (const auto& [dx, excluded] : narrow) {
        SCOPED_TRACE(dx);
        PassesFixture f;
        Morx::TextToken* first = f.Word(L"l", 100, 100);
        Morx::TextToken* second = f.Word(L"l", 100 + dx, 100);
        first->x2 = first->rightEdge = 102.8f;
        second->x2 = second->rightEdge = 102.8f + dx;
        f.tokenizer->MarkDuplicateTokens();
        EXPECT_FALSE(first->excluded);
        EXPECT_EQ(second->excluded, excluded);
    }
    // Of three copies drawn in turn only the first one stays.
    PassesFixture f;
    Morx::TextToken* a = f.Word(L"word", 100, 100.4f);
    Morx::TextToken* b = f.Word(L"word", 100, 100);
    Morx::TextToken* c = f.Word(L"word", 100.2f, 100.2f);
    f.tokenizer->FinishTokenChain();
    EXPECT_FALSE(a->excluded);
    EXPECT_TRUE(b->excluded);
    EXPECT_TRUE(c->excluded);
}

// The chain's end stays a live token when finishing takes the last token
// away (joined into the run before it) or moves it (line order); appending
// afterwards then extends the chain.
TEST(LayoutPasses, FinishTokenChainKeepsTheEnd)
{
    struct Case {
        const char* name;
        float secondX;
        float thirdX;
    };
    // One run in two pieces 0.1 apart, and a line drawn backwards.
    const Case cases[] = {{"last run joined", 100, 115.1f}, {"last token moved", 200, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassesFixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        f.Word(L"start", 50, 50);
        Morx::TextToken* second = f.Word(L"foo", c.secondX, 100);
        Morx::TextToken* third = f.Word(L"bar", c.thirdX, 100);
        // Drawn backwards: the first one in x order is drawn last.
        if (c.thirdX < c.secondX) std::swap(second, third);
        t.FinishTokenChain();
        ASSERT_TRUE(ChainIsWhole(t));
        t.AddControlToken(std::make_unique<Morx::ControlToken>(Morx::TokenBox(0, 0, 10, 10), 1, 0, 0, 0,
                                                               std::vector<std::wstring>{}));
        ASSERT_TRUE(ChainIsWhole(t));
        if (c.thirdX > c.secondX) {
            EXPECT_EQ(t.lastToken->previous, second);
            EXPECT_EQ(Narrow(second->GetText()), "foobar");
        } else {
            EXPECT_EQ(t.lastToken->previous, third);
            EXPECT_EQ(second->next, third);
        }
    }
}

TEST(LayoutPasses, SelectionByArea)
{
    struct Case {
        const char* name;
        int rotation;
        std::vector<Morx::ConversionArea> areas;
        bool selected;
    };
    // The token covers 100..120 x 90..100 of the page as displayed.
    const Case cases[] = {
        {"no area", 0, {}, false},
        {"covering area", 0, {{0, 0, 612, 792}}, true},
        {"corners reversed", 0, {{150, 95, 110, 80}}, true},
        {"touching edge", 0, {{120, 0, 200, 792}}, false},
        {"empty area first", 0, {{0, 0, 0, 792}, {110, 95, 111, 96}}, true},
        {"page turned", 90, {{90, 672, 100, 692}}, true},
        {"page turned, area unturned", 90, {{100, 90, 120, 100}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassesFixture f(c.rotation);
        Morx::TextToken* w = f.Word(L"abcd", 100, 100);
        Morx::TextToken* flat = f.Word(L"", 100, 100);
        Morx::TextToken* gone = f.Word(L"abcd", 100, 100);
        gone->excluded = true;
        f.tokenizer->SelectTokensInAreas(c.areas);
        EXPECT_EQ(w->use, c.selected);
        EXPECT_FALSE(flat->use);
        EXPECT_FALSE(gone->use);
    }
}

// Turned tokens are measured along their height.
TEST(LayoutPasses, RotatedExtents)
{
    struct Case {
        int rotation;
        double left;
        double right;
    };
    PassesFixture f;
    Morx::TextToken* w = f.Word(L"ab", 100, 100);
    f.tokenizer->useRotation = true;
    for (const Case& c : {Case{0, 100, 110}, Case{360, 100, 110}, Case{270, 90, 100}, Case{90, 110, 120}}) {
        SCOPED_TRACE(c.rotation);
        w->rotation = c.rotation;
        const auto [left, right] = f.tokenizer->RotatedExtent(*w, true);
        EXPECT_NEAR(left, c.left, 1e-9);
        EXPECT_NEAR(right, c.right, 1e-9);
    }
}

// The column alignment of a table's numbers comes from how often their left
// edges, centres and right edges line up: left edges, right edges, or all
// three alike (centred); words get none.
TEST(LayoutPasses, NumberColumnsTakeTheAlignmentTheirEdgesShare)
{
    PassesFixture f;
    const std::wstring ragged[] = {L"7", L"1234", L"1234567", L"1234567890", L"12"};
    std::vector<Morx::TextToken*> label, left, same, right;
    for (int r = 0; r < 5; ++r) {
        const float y = 100 + 14.0f * float(r);
        const std::wstring& n = ragged[r];
        label.push_back(f.Word(L"ab", 50, y));
        left.push_back(f.Word(n, 200, y));
        same.push_back(f.Word(L"1111", 300, y));
        right.push_back(f.Word(n, 450 - 5.0f * float(n.size()), y));
    }
    Morx::Tokenizer& t = *f.tokenizer;
    t.MarkSelectedTokens({{0, 0, 612, 792}});
    t.RunLayoutPasses(0, 0, 0);
    const struct {
        const char* column;
        const std::vector<Morx::TextToken*>& tokens;
        int alignment;
    } cases[] = {{"words", label, 0}, {"left edges", left, 1}, {"all edges", same, 2}, {"right edges", right, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        for (const Morx::TextToken* token : c.tokens) {
            EXPECT_FALSE(token->paragraph);
            EXPECT_EQ(token->columnAlignment, c.alignment);
        }
    }
}

// The table's column lines: one per column for a number table; a table
// whose two tokens of one row overlap conflicts at every tolerance and is
// still given lines.
TEST(LayoutPasses, TableColumnsWithoutConflicts)
{
    PassesFixture f;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) f.Word(std::to_wstring(10 * r + c), 100 + 100.0f * c, 100 + 14.0f * r);
    Morx::Tokenizer& t = *f.tokenizer;
    t.MarkSelectedTokens({{0, 0, 612, 792}});
    t.RunLayoutPasses(0, 0, 0);
    ASSERT_FALSE(t.alignmentSorters.empty());
    ASSERT_TRUE(t.alignmentSorters[0]);
    Morx::LineSorter* columns = t.alignmentSorters[0]->left.get();
    EXPECT_EQ(columns->lineCount, 3);
    EXPECT_FALSE(t.HasColumnConflict(columns, 0));

    PassesFixture g;
    for (int r = 0; r < 3; ++r) {
        g.Word(L"11", 100, 100 + 14.0f * r);
        g.Word(L"22", 101, 100 + 14.0f * r);
        g.Word(L"33", 300, 100 + 14.0f * r);
    }
    Morx::Tokenizer& u = *g.tokenizer;
    u.MarkSelectedTokens({{0, 0, 612, 792}});
    u.RunLayoutPasses(0, 0, 0);
    ASSERT_TRUE(u.alignmentSorters[0]);
    EXPECT_TRUE(u.HasColumnConflict(u.alignmentSorters[0]->left.get(), 0));
}

// How coarse the accepted column lines are: the tolerance is the edges'
// spread over the most tokens of a row of the table (at least two for a
// centred block); a table none of whose rows is known keeps its left edges
// unclustered and unmerged; a missing record ends the tables.
TEST(LayoutPasses, TableColumnTolerancesFollowTheFullestRow)
{
    struct Case {
        const char* name;
        bool centred;
        int rowGroup;  // the table index of the one row
        int lines;     // column lines accepted
    };
    const Case cases[] = {
        {"one token a row: one column", false, 0, 1},
        {"centred block: as if two a row", true, 0, 2},
        {"no row of the table: the left edges alone", false, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassesFixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        t.rowSorter = std::make_unique<Morx::LineSorter>(false);
        t.rowSorter->Add(100, 1, 10, 0, 10, false, 2, 10);
        for (Morx::Line& l : *t.rowSorter->GetLines()) l.groupIndex = c.rowGroup;
        auto record = std::make_unique<Morx::AlignmentSorters>(false);
        record->centredBlock = c.centred;
        // Left edges 0, 30 and 100 (a spread of 100) and a centre line at
        // 200, merged in unless no row is known; the merged spread of 200
        // over the row's count is the last tolerance (200: one line; 100:
        // 0 to 100 and 200 apart).
        for (int x : {0, 30, 100}) record->left->Add(x, 1, 10, 0, 10, false, 2, 10);
        record->centre->Add(200, 1, 10, 0, 10, false, 2, 10);
        t.alignmentSorters.push_back(std::move(record));
        // After a missing record nothing is looked at.
        t.alignmentSorters.push_back(nullptr);
        auto later = std::make_unique<Morx::AlignmentSorters>(false);
        later->left->Add(7, 1, 10, 0, 10, false, 2, 10);
        const Morx::LineSorter* laterLeft = later->left.get();
        t.alignmentSorters.push_back(std::move(later));
        t.ClusterTablesToMaximumWithoutConflicts(0);
        const Morx::LineSorter& columns = *t.alignmentSorters[0]->left;
        EXPECT_EQ(columns.lineCount, c.lines);
        EXPECT_EQ(t.alignmentSorters[2]->left.get(), laterLeft);
        EXPECT_EQ(laterLeft->lineCount, 1);
    }
}

// The grid's repair mode: pieces of a row closer than the merge gap become
// one token unless a vertical rule stands between them; a character drawn
// back over its predecessor goes.
TEST(LayoutPasses, RepairModeMergesRowNeighbours)
{
    struct Case {
        const char* name;
        float gap;
        bool rule;
        const char* raw;
    };
    const Case cases[] = {
        {"small gap", 1, false, "start\nfoobar end"},
        {"rule between", 1, true, "start\nfoo bar end"},
        {"wide gap", 5, false, "start\nfoo bar end"},
        {"touching", 0.1f, false, "start\nfoobar end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassesFixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        f.Word(L"start", 50, 50);
        f.Word(L"foo", 100, 100);
        f.Word(L"bar", 115 + c.gap, 100);
        Morx::TextToken* end = f.Word(L"endd", 300, 100);
        end->SetXPos(3, 305);  // the second 'd' drawn over the 'n'
        if (c.rule) t.verticalRules.push_back({80, 120, 115 + c.gap / 2});
        t.MarkSelectedTokens({{0, 0, 612, 792}});
        t.RunLayoutPasses(0, 0, 0);
        t.BuildCellGrid(f.doc.GetPage(1), 1, 2);
        EXPECT_TRUE(ChainIsWhole(t));
        EXPECT_EQ(RowsText(t.firstToken), c.raw);
    }
}

// A row less than 0.6 of its font size below the row above is folded into
// it when none of its tokens overlaps one of that row; later rows move up.
TEST(LayoutPasses, CloseRowsFoldIntoTheRowAbove)
{
    struct Case {
        const char* name;
        float dy;
        float x;
        const char* text;
    };
    const Case cases[] = {
        {"close, apart", 4, 300, "aaa bbb ccc\nnext"},
        {"close, overlapping", 4, 105, "aaa bbb\nccc\nnext"},
        {"close, overlapping within the slack", 4, 113, "aaa ccc bbb\nnext"},
        {"too far", 7, 300, "aaa bbb\nccc\nnext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassesFixture f;
        f.Word(L"aaa", 100, 100);
        f.Word(L"bbb", 200, 100);
        f.Word(L"ccc", c.x, 100 + c.dy);
        f.Word(L"next", 100, 150);
        Morx::Tokenizer& t = *f.tokenizer;
        t.drawSettings.keepChainOrder = true;
        f.Grid();
        t.AlignTokensToHorLines(t.firstOrderedToken, false, false);
        EXPECT_EQ(RowsText(t.firstOrderedToken), c.text);
        int previous = 0;
        for (const Morx::Token* u = t.firstOrderedToken; u; u = u->next) {
            EXPECT_GE(u->row, previous);
            EXPECT_LE(u->row, previous + 1);
            if (u->next) {
                EXPECT_EQ(u->next->previous, u);
            }
            previous = u->row;
        }
    }
}

// Tokens at absurd or undefined places go through every pass, in both grid
// modes, without a failure or undefined behaviour; the sound ones keep
// their text.
TEST(LayoutPasses, HostileGeometry)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        PassesFixture f;
        f.Word(L"first", 50, 50);
        const float places[][2] = {{nan, 100}, {100, nan}, {inf, 100}, {-inf, 100}, {100, inf},
                                   {1e30f, 100}, {100, 1e30f}, {-1e30f, -1e30f}, {3e38f, 3e38f}};
        for (const auto& p : places) f.Word(L"12", p[0], p[1]);
        Morx::TextToken* tall = f.Word(L"34", 200, 300);
        tall->y2 = -1e30f;
        f.Word(L"last", 50, 400);
        Morx::Tokenizer& t = *f.tokenizer;
        t.FinishTokenChain();
        ASSERT_TRUE(ChainIsWhole(t));
        t.MarkSelectedTokens({{-1e38, -1e38, 1e38, 1e38}});
        t.RunLayoutPasses(0, 0, 0);
        const std::string text = RowsText(t.BuildCellGrid(f.doc.GetPage(1), 1, mode));
        EXPECT_NE(text.find("first"), std::string::npos);
        EXPECT_NE(text.find("last"), std::string::npos);
        EXPECT_TRUE(ChainIsWhole(t));
    }
}

// The small questions the number passes ask of tokens.
TEST(LayoutPasses, NumberAndNeighbourQueries)
{
    struct Case {
        const wchar_t* text;
        int length;
        bool answer;
    };
    PassesFixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    for (const Case& c : {Case{L"12 $", 3, true}, Case{L"-  $", 3, true}, Case{L"\u2013x $", 3, true},
                          Case{L"ab $", 3, false}, Case{L"12$", 3, false}, Case{L"1.5$", 3, true},
                          Case{L"   $", 3, false}}) {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_EQ(t.IsNumberWithTrailingSpaces(f.Word(c.text, 50, 500), c.length, false), c.answer);
    }
    Morx::TextToken* a = f.Word(L"a", 100, 100);
    Morx::TextToken* far = f.Word(L"far", 300, 100);
    f.Word(L"below", 150, 120);
    Morx::TextToken* near = f.Word(L"near", 150, 100);
    Morx::TextToken* twin = f.Word(L"twin", 150, 100);
    Morx::TextToken* overlapping = f.Word(L"x", 103, 100);
    t.MarkSelectedTokens({{0, 0, 612, 792}});
    EXPECT_EQ(t.FindNearestTokenToRight(t.firstToken, a), near);
    EXPECT_EQ(t.FindNearestTokenToRight(t.firstToken, overlapping), near);
    near->use = false;
    EXPECT_EQ(t.FindNearestTokenToRight(t.firstToken, a), twin);
    EXPECT_EQ(t.FindNearestTokenToRight(t.firstToken, far), nullptr);

    far->ruleChars = 2;
    t.options.DetectFillerRuns = false;
    t.ExcludeFlaggedTokens();
    EXPECT_TRUE(far->use);
    t.options.DetectFillerRuns = true;
    t.ExcludeFlaggedTokens();
    EXPECT_FALSE(far->use);
    EXPECT_TRUE(twin->use);
}

// Column compaction against the plain rule, applied column by column: a
// column folds into the one left of it when one of its tokens starts left
// of that column's rightmost end and the two share no row; every later
// column moves left, and the same column is examined again.
// A token's column among the column lines of its band: a slight overhang
// of a line stays in the line's column (up to 20% of the width, counted per
// character for long tokens); a token reaching over the next line moves
// there when it is a number that crosses by more than its font size, or a
// word most of which lies beyond.
TEST(LayoutPasses, ColumnLinesTakeTokensByOverhangAndCrossing)
{
    struct Case {
        const wchar_t* text;
        float x;
        int splitMode;
        int column;  // 0-based, of the lines at 50, 100, 200
    };
    const Case cases[] = {
        {L"abcdefghij", 95, 0, 1},  // 5 left of 100, tolerance 10: the line's column
        {L"abcdefghij", 85, 0, 0},  // 15 left: the column before
        {L"12345", 85, 1, 0},       // a number 10 over the line: not more than its size
        {L"12345", 86, 1, 1},       // 11 over: the next column
        {L"abcde", 86, 1, 0},       // a word 11 over, 14 before: stays
        {L"abcde", 90, 1, 1},       // 15 over, 10 before: moves
        {L"abcde", 90, 0, 0},       // split mode 0 keeps every token where it starts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Narrow(c.text) << " at " << c.x << " mode " << c.splitMode);
        PassesFixture f;
        auto layout = std::make_shared<Morx::PageBandLayout>();
        auto lines = std::make_shared<std::vector<Morx::ColumnLine>>(
            std::vector<Morx::ColumnLine>{{50}, {100}, {200}});
        layout->bands.push_back({0, lines, nullptr});
        layout->splitMode = c.splitMode;
        layout->customRowLines = false;
        f.doc.GetPage(1)->SetBandLayout(layout);
        Morx::TextToken* token = f.Word(c.text, c.x, 120);
        token->use = true;
        token->rowValue = 120;
        EXPECT_EQ(f.tokenizer->GetClosestLineIndexExcel(*token, f.doc.GetPage(1).get()), c.column);
    }
    // The tolerance counts at most 30 characters of a long token's width.
    PassesFixture f;
    EXPECT_EQ(f.tokenizer->ColumnTolerance(60, 0, 200), f.tokenizer->ColumnTolerance(30, 0, 100));
    EXPECT_EQ(f.tokenizer->ColumnTolerance(30, 0, 100), 20);
}

TEST(LayoutPasses, ColumnCompactionMatchesTheRule)
{
    struct Cell {
        int column;
        int row;
        float x1;
        float right;
    };
    auto model = [](std::vector<Cell> cells, int maxColumn) {
        for (int i = 1; i < maxColumn;) {
            int a = INT_MIN;
            bool any = false, next = false, left = false, shared = false;
            for (const Cell& c : cells)
                if (c.column == i) {
                    a = std::max(a, int(c.right));
                    any = true;
                }
            for (const Cell& c : cells) {
                if (c.column != i + 1) continue;
                next = true;
                left = left || c.x1 < float(a);
                for (const Cell& d : cells) shared = shared || (d.column == i && d.row == c.row);
            }
            if (!any || !next || !left || shared) {
                ++i;
                continue;
            }
            for (Cell& c : cells)
                if (c.column > i) --c.column;
        }
        std::vector<int> columns;
        for (const Cell& c : cells) columns.push_back(c.column);
        return columns;
    };
    FixedSequence next{7u};
    int folded = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int maxColumn = 2 + int(next(10));
        std::vector<Cell> cells;
        const int count = 1 + int(next(25));
        for (int k = 0; k < count; ++k) {
            const int column = 1 + int(next(std::uint32_t(maxColumn)));
            const float x1 = 40.0f * float(column) - float(next(60));
            cells.push_back({column, 1 + int(next(8)), x1, x1 + 5.0f + float(next(50))});
        }
        PassesFixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        Morx::Token* last = nullptr;
        for (const Cell& c : cells) {
            auto* token = new Morx::TextToken(c.x1, c.right, 100, 90, false);
            token->AddCharBack(L'x', 2, c.x1, {}, false);
            token->use = true;
            token->excluded = false;
            token->tableIndex = 0;
            token->column = c.column;
            token->row = c.row;
            token->rightEdge = c.right;
            token->previous = last;
            if (last) last->next = token;
            else t.firstOrderedToken = token;
            last = token;
        }
        t.maxColumn = maxColumn;
        t.CompactColumnsPerGroup();
        std::vector<int> columns;
        for (const Morx::Token* u = t.firstOrderedToken; u; u = u->next) columns.push_back(u->column);
        const std::vector<int> expected = model(cells, maxColumn);
        EXPECT_EQ(columns, expected);
        for (std::size_t k = 0; k < cells.size(); ++k) folded += expected[k] != cells[k].column ? 1 : 0;
    }
    // The cases fold columns often enough to matter.
    EXPECT_GT(folded, 100);
}

// Duplicate marking against the plain rule: every later token of the same
// text within 0.3 of the smaller height on all four edges and starting
// within half the narrower width, turned by less than 3 degrees, is
// excluded by the first one not excluded itself.
TEST(LayoutPasses, DuplicateMarkingMatchesTheRule)
{
    struct Placed {
        std::wstring text;
        float x1, x2, y1, y2;
        int rotation;
    };
    auto model = [](const std::vector<Placed>& tokens) {
        std::vector<bool> excluded(tokens.size(), false);
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (excluded[i]) continue;
            const Placed& p = tokens[i];
            for (std::size_t j = i + 1; j < tokens.size(); ++j) {
                const Placed& q = tokens[j];
                const double l = 0.3 * std::min(double(p.y1) - p.y2, double(q.y1) - q.y2);
                const int d = std::abs(p.rotation - q.rotation) % 360;
                const double width = std::min(double(p.x2) - p.x1, double(q.x2) - q.x1);
                if (!excluded[j] && p.text == q.text && std::fabs(p.x1 - q.x1) < l && std::fabs(p.x2 - q.x2) < l &&
                    std::fabs(p.y1 - q.y1) < l && std::fabs(p.y2 - q.y2) < l && std::min(d, 360 - d) < 3 &&
                    std::fabs(p.x1 - q.x1) < 0.5 * width)
                    excluded[j] = true;
            }
        }
        return excluded;
    };
    FixedSequence next{11u};
    const wchar_t* texts[] = {L"ab", L"cd", L"abc"};
    int marked = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<Placed> tokens;
        const int count = 2 + int(next(30));
        for (int k = 0; k < count; ++k) {
            const float height = 0.5f + float(next(400)) / 10.0f;
            const float x1 = 100 + float(next(80)) / 8.0f, y1 = 100 + float(next(80)) / 8.0f;
            tokens.push_back({texts[next(3)], x1, x1 + 10 + float(next(20)) / 8.0f, y1, y1 - height,
                              int(next(5)) * 179 % 360});
        }
        PassesFixture f;
        std::vector<Morx::TextToken*> made;
        for (const Placed& p : tokens) {
            Morx::TextToken* w = f.Word(p.text, p.x1, p.y1);
            w->x2 = p.x2;
            w->y2 = p.y2;
            w->rotation = p.rotation;
            made.push_back(w);
        }
        f.tokenizer->MarkDuplicateTokens();
        const std::vector<bool> expected = model(tokens);
        for (std::size_t k = 0; k < made.size(); ++k) {
            EXPECT_EQ(made[k]->excluded, expected[k]) << k;
            marked += expected[k] ? 1 : 0;
        }
    }
    EXPECT_GT(marked, 100);
}

}  // namespace


// --- the spreadsheet token passes

namespace {

// The texts of the raw chain's selected text tokens, joined by "|".
std::string ChainTexts(const Morx::Tokenizer& t)
{
    std::string out;
    for (const Morx::Token* u = t.firstToken; u; u = u->next)
        if (u->type == Morx::textToken && u->use) out += (out.empty() ? "" : "|") + Narrow(u->AsText().GetText());
    return out;
}

// Words of the fixture, all selected.
void SelectAll(Morx::Tokenizer& t)
{
    for (Morx::Token* u = t.firstToken; u; u = u->next) u->use = true;
}

}  // namespace

TEST(SpreadsheetPasses, PercentCurrencyAndParenthesisForms)
{
    struct Case {
        std::wstring text;
        std::string expected;
    };
    for (const Case& c : {Case{L"12 %", "12%"}, Case{L"12 $", "$12"}, Case{L"(12)$", "$(12)"}, Case{L"ab %", "ab %"},
                          Case{L"(ab)$", "(ab)$"}}) {
        PassesFixture f;
        f.Word(c.text, 50, 500);
        SelectAll(*f.tokenizer);
        f.tokenizer->NormalizePercentAndParenNumbers(f.tokenizer->firstToken);
        EXPECT_EQ(ChainTexts(*f.tokenizer), c.expected) << c.expected;
    }
    PassesFixture euro;
    euro.Word(L"12 \u20AC", 50, 500);
    SelectAll(*euro.tokenizer);
    euro.tokenizer->NormalizePercentAndParenNumbers(euro.tokenizer->firstToken);
    EXPECT_EQ(euro.tokenizer->firstToken->AsText().GetText(), L"\u20AC12");
}

TEST(SpreadsheetPasses, SplitParenthesesAndCurrencySignsJoin)
{
    {
        PassesFixture f;
        f.Word(L"(", 50, 500);
        f.Word(L"12)", 56, 500);
        f.Word(L"(", 50, 530);
        f.Word(L"12) x", 56, 530);
        f.Word(L"$(", 50, 560)->use = false;
        f.Word(L"5)", 61, 560);
        SelectAll(*f.tokenizer);
        f.tokenizer->lastToken->previous->use = false;
        EXPECT_EQ(f.tokenizer->JoinSplitParenNumbers(f.tokenizer->firstToken, false, false), 2);
        EXPECT_EQ(ChainTexts(*f.tokenizer), "(12)|(12) x|5)");
        EXPECT_TRUE(f.tokenizer->firstToken->AsText().isNumber);
        EXPECT_FALSE(f.tokenizer->firstToken->next->AsText().isNumber);
        EXPECT_TRUE(ChainIsWhole(*f.tokenizer));
    }
    {
        PassesFixture f;
        f.Word(L"$", 50, 500);
        f.Word(L"12", 60, 500);
        f.Word(L"34", 50, 530);
        f.Word(L"\u20AC", 61, 530);
        SelectAll(*f.tokenizer);
        EXPECT_EQ(f.tokenizer->JoinCurrencySymbols(f.tokenizer->firstToken, false, false), 2);
        ASSERT_NE(f.tokenizer->firstToken->next, nullptr);
        EXPECT_EQ(f.tokenizer->firstToken->AsText().GetText(), L"$12");
        EXPECT_EQ(f.tokenizer->firstToken->next->AsText().GetText(), L"\u20AC34");
        EXPECT_TRUE(ChainIsWhole(*f.tokenizer));
    }
}

TEST(SpreadsheetPasses, NumbersRunTogetherAreSplit)
{
    {
        // Two rows of two amounts apart by spaces confirm each other.
        PassesFixture f;
        f.Word(L"12  34", 50, 500);
        f.Word(L"56  78", 50, 512);
        f.Word(L"90  12", 80, 524);
        SelectAll(*f.tokenizer);
        f.tokenizer->SplitSpaceSeparatedNumbers(f.tokenizer->firstToken, false);
        EXPECT_EQ(ChainTexts(*f.tokenizer), "12|34|56|78|90  12");
    }
    {
        // A dash leader and its amount.
        PassesFixture f;
        f.Word(L"\u2014  $12.50", 50, 500);
        SelectAll(*f.tokenizer);
        f.tokenizer->SplitDashLeaders(f.tokenizer->firstToken, false);
        ASSERT_NE(f.tokenizer->firstToken->next, nullptr);
        EXPECT_EQ(f.tokenizer->firstToken->next->AsText().GetText(), L"$12.50");
    }
    // 14 amounts of one column stay, 15 are split before their '$'; with
    // the options' count lowered to 14, 14 are split too.
    struct Count {
        int amounts, minCount, tokens;
    };
    for (const Count c : {Count{14, 15, 14}, Count{15, 15, 30}, Count{14, 14, 28}}) {
        Morx::Options o;
        o.DollarColumnMinCount = c.minCount;
        PassesFixture f(0, o);
        for (int k = 0; k < c.amounts; ++k) f.Word(L"x $12", 50, 100 + 12.0f * float(k));
        SelectAll(*f.tokenizer);
        f.tokenizer->SplitNumberRuns(f.tokenizer->firstToken, 0);
        int tokens = 0;
        for (const Morx::Token* t = f.tokenizer->firstToken; t; t = t->next) ++tokens;
        EXPECT_EQ(tokens, c.tokens) << c.amounts << " " << c.minCount;
    }
    {
        // Report rows with wide gaps are split; a row whose neighbour of
        // the same extent reads as plain text is not.
        PassesFixture f;
        f.Word(L"Item    12.50", 50, 500);
        f.Word(L"Name    99.00", 50, 512);
        f.Word(L"Text    words", 50, 600);
        f.Word(L"Plain sentence", 48, 612);
        SelectAll(*f.tokenizer);
        f.tokenizer->SplitMonospacedColumns(f.tokenizer->firstToken, 0);
        EXPECT_EQ(ChainTexts(*f.tokenizer), "Item|12.50|Name|99.00|Text    words|Plain sentence");
    }
}

TEST(SpreadsheetPasses, FillerRowsAndRowOrder)
{
    PassesFixture f;
    const std::vector<std::pair<std::wstring, int>> cells = {
        {L"a", 1}, {L".....", 2}, {L"-----", 2}, {L"b", 3}, {L"....5", 4}, {L"--x-", 4}, {L"c", 5}};
    for (const auto& [text, row] : cells) f.Word(text, 50, 100 + 12.0f * float(row))->row = row;
    SelectAll(*f.tokenizer);
    f.tokenizer->RemoveFillerRows(f.tokenizer->firstToken, 0, 0, 0);
    EXPECT_EQ(RowsText(f.tokenizer->firstToken), "a\nb\n5 x\nc");
    std::vector<int> rows;
    for (const Morx::Token* t = f.tokenizer->firstToken; t; t = t->next)
        if (t->use) rows.push_back(t->row);
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 3, 4}));

    // A leader row is trimmed when its first token begins with a filler and
    // each of its tokens is more than half fillers, whatever their ends.
    PassesFixture e;
    const std::vector<std::pair<std::wstring, int>> leaders = {
        {L"x....", 1}, {L".....", 1}, {L"..a", 2}, {L"b...c", 2}};
    for (const auto& [text, row] : leaders) e.Word(text, 50, 100 + 12.0f * float(row))->row = row;
    SelectAll(*e.tokenizer);
    e.tokenizer->RemoveFillerRows(e.tokenizer->firstToken, 0, 0, 0);
    EXPECT_EQ(RowsText(e.tokenizer->firstToken), "x.... .....\na b...c");

    PassesFixture g;
    for (int row : {1, 3, 2, 2, 5}) g.Word(L"w", 50, 500)->row = row;
    SelectAll(*g.tokenizer);
    g.tokenizer->RenumberRowsMonotonic(g.tokenizer->firstToken);
    rows.clear();
    for (const Morx::Token* t = g.tokenizer->firstToken; t; t = t->next) rows.push_back(t->row);
    EXPECT_EQ(rows, (std::vector<int>{1, 3, 4, 5, 5}));
}

// A long line whose baseline creeps by a little on every word, drawn
// backwards: its order is settled within a budget of processor time. Without
// the swap budget it takes about 20 s in an optimised build; with it, well
// under 4 s even under the sanitizers.
TEST(LayoutPasses, CreepingLineDrawnBackwardsStaysWithinBudget)
{
    PassesFixture f;
    f.Word(L"title", 50, 5);
    constexpr int words = 60000;
    for (int k = words - 1; k >= 0; --k) f.Word(L"w", 10.0f * float(k), 10.0f + 5e-5f * float(words - k));
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    f.tokenizer->FinishTokenChain();
    getrusage(RUSAGE_SELF, &after);
    const double used = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                        double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
    EXPECT_LT(used, 15.0);
    ASSERT_TRUE(ChainIsWhole(*f.tokenizer));
    int count = 0, misplaced = -1;
    for (const Morx::Token* u = f.tokenizer->firstToken->next; u; u = u->next, ++count)
        if (misplaced < 0 && u->x1 != 10.0f * float(count)) misplaced = count;
    EXPECT_EQ(misplaced, -1) << "the first word out of order";
    EXPECT_EQ(count, words);
}

// Column widths in characters for plain-text padding: the longest selected
// text of each column of the ordered chain; tokens not selected and tokens
// of other kinds leave them, and entries only grow.
TEST(LayoutPasses, ColumnTextWidthsTakeSelectedTextOnly)
{
    PassesFixture f;
    Morx::Tokenizer& t = *f.tokenizer;
    Morx::Token* tail = nullptr;
    auto append = [&](Morx::Token* token, int column, bool use) {
        token->column = column;
        token->use = use;
        token->previous = tail;
        if (tail) tail->next = token;
        else t.firstOrderedToken = token;
        tail = token;
        return token;
    };
    auto text = [](const std::wstring& s) {
        auto* token = new Morx::TextToken(0, 5.0f * float(s.size()), 10, 0, false);
        for (std::size_t k = 0; k < s.size(); ++k) token->AddCharBack(s[k], 2, 5.0f * float(k), {}, false);
        token->excluded = false;
        return token;
    };
    Morx::TextToken* three = static_cast<Morx::TextToken*>(append(text(L"abc"), 1, true));
    append(text(L"abcdefgh"), 1, false);
    append(text(L"\u0436\u0443\u043A"), 2, true);  // three letters, each one character
    Morx::Token* picture = append(new Morx::BitmapToken(Morx::TokenBox(0, 0, 50, 50), 0, nullptr, 0, 0, nullptr, 0,
                                                        0, nullptr),
                                  3, true);
    t.MeasureColumnTextWidths();
    ASSERT_GE(t.columnTextWidths.size(), 4u);
    EXPECT_EQ(t.columnTextWidths[1], 3u);
    EXPECT_EQ(t.columnTextWidths[2], 3u);
    EXPECT_EQ(t.columnTextWidths[3], 0u);
    three->RemoveCharBack();
    t.MeasureColumnTextWidths();
    EXPECT_EQ(t.columnTextWidths[1], 3u) << "entries only grow";

    EXPECT_EQ(Morx::GetTokenTextSize(three), 2u);
    EXPECT_EQ(Morx::GetTokenTextSize(picture), 0u);
    const Corvane::Bast::Errors e = Tavro::Test::Catch([] { Morx::GetTokenTextSize(nullptr); });
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.LastCode(), "Morx::wrongParam");
    EXPECT_STREQ(e.back().function, "Corvane::Morx::GetTokenTextSize");
}

// Only the table's own selected tokens outside running text can put two
// tokens of one row into one column.
TEST(LayoutPasses, ColumnConflictsCountTheTablesSelectedTokensOnly)
{
    struct Case {
        const char* name;
        bool use;
        bool paragraph;
        int tableIndex;
        bool conflict;
    };
    const Case cases[] = {
        {"both in the table", true, false, 0, true},
        {"the second not selected", false, false, 0, false},
        {"the second on a running-text line", true, true, 0, false},
        {"the second in another table", true, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassesFixture f;
        Morx::Tokenizer& t = *f.tokenizer;
        t.rowSorter = std::make_unique<Morx::LineSorter>(false);
        t.rowSorter->Add(100, 1, 10, 0, 10, false, 2, 10);
        Morx::LineSorter columns(false);
        columns.Add(110, 1, 10, 0, 10, false, 2, 10);
        Morx::TextToken* first = f.Word(L"ab", 100, 100);
        Morx::TextToken* second = f.Word(L"cd", 110, 100);
        first->use = true;
        first->tableIndex = 0;
        second->use = c.use;
        second->paragraph = c.paragraph;
        second->tableIndex = c.tableIndex;
        EXPECT_EQ(t.HasColumnConflict(&columns, 0), c.conflict);
    }
}
