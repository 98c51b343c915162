// Multi-column text regions: overlapping neighbours joined or moved before
// the walk, drop capitals, sub-column splits, wide gaps, columns of numbers,
// the widening of a region by the candidate that continues it, the line
// comparison, narrow columns joining a neighbour, the renumbering of the
// columns left and the page's bottom band.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "TestUtil.h"
#include "morx/Document.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"

namespace column_regions_test {

namespace Morx = Corvane::Morx;

class LetterPage final : public Morx::Page {
public:
    explicit LetterPage(Morx::Document* d) : Page(d, 1) {}
    Corvane::Bast::Size<Morx::Space> GetSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Morx::UnrotatedSpace> GetUnrotatedSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Morx::OriginalSpace> GetOriginalSize() const override { return {612, 792}; }
};

class LetterDocument final : public Morx::Document {
public:
    LetterDocument() : Document(Morx::Options()) { pages.push_back(std::make_shared<LetterPage>(this)); }
};

// An ordered chain built word by word on a letter page.
class Chain {
public:
    Chain()
        : tokenizer(std::make_unique<Morx::Tokenizer>(doc.GetPage(1), options, std::make_shared<Morx::FontTrackers>(),
                                                      Morx::DrawSettings(options)))
    {
    }
    // A word from x1 to x2 with its foot and head, in row `row`.
    Morx::Token* Word(const std::wstring& text, double x1, double x2, double foot, double head, int row)
    {
        auto* t = new Morx::TextToken(float(x1), float(x2), float(foot), float(head), false);
        for (std::size_t i = 0; i < text.size(); ++i)
            t->AddCharBack(text[i], 0, float(x1 + (x2 - x1) * double(i) / double(text.size())), {}, false);
        t->use = true;
        t->excluded = false;
        t->AsText().fontSize = std::max(1.0, foot - head);
        t->row = row;
        t->column = 1;
        if (tail) {
            tail->next = t;
            t->previous = tail;
        } else {
            tokenizer->firstOrderedToken = t;
        }
        tail = t;
        return t;
    }
    // One row of words filling the given column spans, 10-point text.
    void Row(int row, std::initializer_list<std::pair<double, double>> spans)
    {
        int k = 0;
        for (const auto& [from, to] : spans)
            Word(L"w" + std::to_wstring(row) + L"k" + std::to_wstring(k++), from, to, 112 + 12 * row, 102 + 12 * row, row);
    }
    std::size_t Count() const
    {
        std::size_t n = 0;
        for (const Morx::Token* t = tokenizer->firstOrderedToken; t; t = t->next) ++n;
        return n;
    }

    LetterDocument doc;
    Morx::Options options;
    std::unique_ptr<Morx::Tokenizer> tokenizer;
    Morx::Token* tail{nullptr};
};

TEST(MorxColumnRegions, OverlappingNeighboursAreJoinedOrMoved)
{
    struct Case {
        const char* name;
        std::wstring previous, text;
        double x1, foot, head;  // of the second token; the first spans 100..140, foot 120, head 110
        bool blocker;           // a third token stands where the second would move
        int answer;
        double newX1;
    };
    const Case cases[] = {
        {"same line and height, overlapping a little", L"abc", L"def", 139.5, 120, 110, false, 2, 100},
        {"a full stop is never joined", L"abc", L".", 139.5, 120, 110, false, 0, 139.5},
        {"a dollar sign is never moved", L"$", L"def", 120, 117, 107, false, 0, 120},
        {"starts inside, stands lower: moved right", L"abc", L"def", 135, 123, 113, false, 1, 145},
        {"the new place is taken: left alone", L"abc", L"def", 135, 123, 113, true, 0, 135},
    };
    for (const Case& c : cases) {
        Chain chain;
        Morx::Token* p = chain.Word(c.previous, 100, 140, 120, 110, 0);
        Morx::Token* t = chain.Word(c.text, c.x1, c.x1 + 30, c.foot, c.head, 0);
        if (c.blocker) chain.Word(L"xyz", 141, 171, 121, 111, 0);
        const std::size_t before = chain.Count();
        const int answer = chain.tokenizer->ResolveTokenOverlap(t, p, 0);
        EXPECT_EQ(answer, c.answer) << c.name;
        if (answer == 2) {
            EXPECT_EQ(chain.Count(), before - 1) << c.name;
            EXPECT_EQ(p->AsText().GetText(), L"abcdef") << c.name;
            continue;
        }
        EXPECT_FLOAT_EQ(t->x1, float(c.newX1)) << c.name;
        EXPECT_FLOAT_EQ(t->x2 - t->x1, 30.0f) << c.name;
        EXPECT_FLOAT_EQ(t->AsText().GetXPoses().front(), float(c.newX1)) << c.name;
    }
    // Moving only: a token of the same run is left as it is.
    Chain chain;
    Morx::Token* p = chain.Word(L"abc", 100, 140, 120, 110, 0);
    Morx::Token* t = chain.Word(L"def", 139.5, 169.5, 120, 110, 0);
    EXPECT_EQ(chain.tokenizer->ResolveTokenOverlap(t, p, 1), 0);
    EXPECT_EQ(chain.Count(), 2u);
}

TEST(MorxColumnRegions, ARowOfOverlappingTokensWithinLimits)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    const auto result = Tavro::Test::RunLimitedText([&] {
        Chain chain;
        // Each token starts inside the one before, a little higher or lower.
        for (int k = 0; k < 40000; ++k)
            chain.Word(L"ab", 10 + 0.01 * k, 20 + 0.01 * k, 120 + (k % 2) * 3, 110 + (k % 2) * 3, 0);
        chain.tokenizer->DetectColumnParagraphs();
        return std::to_string(chain.Count());
    }, limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, "40000");
}

TEST(MorxColumnRegions, DropCapitalJoinsTheColumnItHeads)
{
    Chain chain;
    for (int r = 0; r < 10; ++r) chain.Row(r, {{72, 290}, {326, 540}});
    // A 36-point letter in the gutter, ending where column 2's text begins.
    Morx::Token* cap = chain.Word(L"W", 300, 326, 142, 106, 1);
    cap->rightEdge = 326;
    chain.tokenizer->DetectColumnParagraphs();
    ASSERT_EQ(chain.tokenizer->colParRegions.size(), 2u);
    EXPECT_EQ(chain.tokenizer->GetColParColNum(1), 2);
    EXPECT_EQ(cap->colParColumn, 2);
    // The letter moves whole: it keeps its width.
    EXPECT_FLOAT_EQ(cap->x1, 298.9f);
    EXPECT_FLOAT_EQ(cap->x2, 324.9f);
    EXPECT_FLOAT_EQ(cap->rightEdge, 324.9f);
}

TEST(MorxColumnRegions, WideColumnSplittingIntoSubColumnsEndsTheRegion)
{
    Chain chain;
    for (int r = 0; r < 10; ++r) chain.Row(r, {{72, 290}, {326, 540}});
    for (int r = 10; r < 20; ++r) chain.Row(r, {{72, 170}, {190, 290}, {326, 540}});
    chain.tokenizer->DetectColumnParagraphs();
    ASSERT_EQ(chain.tokenizer->colParRegions.size(), 3u);
    EXPECT_EQ(chain.tokenizer->GetColParColNum(1), 2);
    EXPECT_EQ(chain.tokenizer->GetColParColNum(2), 3);
    EXPECT_EQ(chain.tokenizer->GetColParColPos(2, 1), 20 * 190 - 10);
    // Every token in one region, each region's columns one after the other.
    int region = 0, column = 0;
    std::size_t n = 0;
    for (const Morx::Token* t = chain.tokenizer->firstOrderedToken; t; t = t->next, ++n) {
        ASSERT_GE(t->colParRegion, region);
        if (t->colParRegion != region) column = 0;
        EXPECT_GE(t->colParColumn, column);
        region = t->colParRegion;
        column = t->colParColumn;
    }
    EXPECT_EQ(n, 50u);
}

TEST(MorxColumnRegions, LongRuleAcrossTheGutterEndsTheCandidate)
{
    struct Case {
        const char* name;
        double from, to;  // of a rule between rows 2 and 3
        int firstRowRegion;
    };
    const Case cases[] = {
        {"no rule", 0, 0, 1},
        {"a rule across the page: rows 0 to 2 are too few", 72, 540, 0},
        {"a rule within column 2", 330, 539, 1},
        {"a rule shorter than the rule length", 200, 390, 1},
    };
    for (const Case& c : cases) {
        Chain chain;
        Morx::Token* first = nullptr;
        for (int r = 0; r < 10; ++r) {
            chain.Row(r, {{72, 290}, {326, 540}});
            if (r == 0) first = chain.tokenizer->firstOrderedToken;
        }
        if (c.to > c.from) chain.tokenizer->horizontalRules.push_back({c.from, c.to, 137, 0, 0});
        chain.tokenizer->DetectColumnParagraphs();
        ASSERT_EQ(chain.tokenizer->colParRegions.size(), 2u) << c.name;
        EXPECT_EQ(first->colParRegion, c.firstRowRegion) << c.name;
    }
}

TEST(MorxColumnRegions, CandidatesThatAreNoRegions)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> spans;
        int numbers;          // the column (from 0) holding numbers; -1 none, 9 every column
        std::size_t regions;  // stored, index 0 unused
        std::size_t columns;  // of the last region stored
    };
    const Case cases[] = {
        {"a gap over an inch holding the page centre", {{150, 250}, {350, 450}}, -1, 2, 2},
        {"a gap over an inch away from the centre", {{20, 120}, {200, 300}}, -1, 1, 0},
        // Every other line short: no column is made of lines filling it.
        {"three columns of numbers", {{72, 172}, {200, 300}, {330, 430}}, 9, 1, 0},
        {"three columns of words", {{72, 172}, {200, 300}, {330, 430}}, -1, 2, 3},
        {"a column narrower than the minimum", {{72, 150}, {180, 400}}, -1, 1, 0},
        {"a column narrower than 3 points joins its neighbour", {{72, 74}, {76, 300}}, -1, 1, 0},
        // The one column of no running text is the last: the others make
        // the region (this once indexed past the columns).
        {"two columns of words and a last one of numbers", {{72, 172}, {200, 300}, {330, 430}}, 2, 2, 3},
        {"three columns of words and a last one of numbers", {{40, 140}, {170, 270}, {300, 400}, {430, 530}}, 3, 2, 4},
        // A middle column of numbers joins its right neighbour.
        {"a middle column of numbers", {{72, 172}, {200, 300}, {330, 430}}, 1, 2, 2},
    };
    for (const Case& c : cases) {
        Chain chain;
        for (int r = 0; r < 10; ++r) {
            int k = 0;
            for (const auto& [from, to] : c.spans) {
                const bool number = c.numbers == 9 || c.numbers == k;
                const std::wstring text = number ? std::to_wstring(1000 + 37 * r + k) : L"word" + std::to_wstring(k);
                chain.Word(text, from, r % 2 ? to : to - 22, 112 + 12 * r, 102 + 12 * r, r);
                ++k;
            }
        }
        chain.tokenizer->DetectColumnParagraphs();
        EXPECT_EQ(chain.tokenizer->colParRegions.size(), c.regions) << c.name;
        if (c.columns > 0 && !chain.tokenizer->colParRegions.empty())
            EXPECT_EQ(chain.tokenizer->colParRegions.back().size(), c.columns) << c.name;
    }
}

TEST(MorxColumnRegions, ACandidateContinuingTheLastRegionWidensIt)
{
    Chain chain;
    Morx::Tokenizer& t = *chain.tokenizer;
    t.colParRegions.assign(1, {});
    EXPECT_FALSE(t.StoreColParRegion({1440, 6120}, {5760, 10800}, true));
    ASSERT_EQ(t.colParRegions.size(), 2u);
    EXPECT_EQ(t.GetColParColPos(1, 0), 1430);
    EXPECT_EQ(t.GetColParColWidth(1, 0), 4320);
    // Edges within the neighbours' ends: the same region, widened.
    EXPECT_TRUE(t.StoreColParRegion({1420, 6130}, {5780, 10790}, true));
    ASSERT_EQ(t.colParRegions.size(), 2u);
    EXPECT_EQ(t.GetColParColPos(1, 0), 1410);
    EXPECT_EQ(t.GetColParColWidth(1, 0), 5780 - 1410);
    EXPECT_EQ(t.GetColParColPos(1, 1), 6110);
    EXPECT_EQ(t.GetColParColWidth(1, 1), 10790 - 6110);
    // Not allowed to merge, or a column reaching into its neighbour: a
    // region of its own.
    EXPECT_FALSE(t.StoreColParRegion({1440, 6120}, {5760, 10800}, false));
    EXPECT_FALSE(t.StoreColParRegion({1440, 5000}, {6200, 10800}, true));
    EXPECT_EQ(t.colParRegions.size(), 4u);
}

// A token's box and size for the line comparison.
struct Box {
    double x1, x2, foot, head, size;
    int row;
    const wchar_t* text;
};

TEST(MorxColumnRegions, CompareLineTokensRelatesNeighbouringLines)
{
    struct Case {
        const char* name;
        Box a, b;
        int answer;
    };
    const Case cases[] = {
        {"the line above, of the same size", {72, 200, 124, 114, 10, 1, L"below"}, {72, 200, 112, 102, 10, 0, L"above"}, 0},
        {"a raised mark ending just before a", {100, 150, 124, 114, 10, 1, L"word"}, {90, 99, 119, 112, 7, 0, L"2"}, 0},
        {"a raised fragment of four characters", {100, 150, 124, 114, 10, 1, L"word"}, {90, 99, 119, 112, 7, 0, L"1234"},
         1},
        {"an earlier row on a's line, apart", {220, 300, 124.5, 114.5, 10, 1, L"right"}, {72, 200, 124, 114, 10, 0, L"left"},
         1},
        {"an earlier row on a's line, overlapping", {150, 300, 124.5, 114.5, 10, 1, L"right"},
         {72, 200, 124, 114, 10, 0, L"left"}, 2},
        {"a large letter beside a, same row", {100, 150, 124, 114, 10, 1, L"word"}, {72, 96, 126, 100, 24, 1, L"W"}, 1},
        {"a large letter above a, same row", {100, 150, 124, 114, 10, 1, L"word"}, {72, 96, 110, 86, 24, 1, L"W"}, 0},
    };
    for (const Case& c : cases) {
        Chain chain;
        Morx::Token* b = chain.Word(c.b.text, c.b.x1, c.b.x2, c.b.foot, c.b.head, c.b.row);
        Morx::Token* a = chain.Word(c.a.text, c.a.x1, c.a.x2, c.a.foot, c.a.head, c.a.row);
        a->AsText().fontSize = float(c.a.size);
        b->AsText().fontSize = float(c.b.size);
        EXPECT_EQ(Morx::Tokenizer::CompareLineTokens(a, b), c.answer) << c.name;
    }
}

// Three columns in twips, the middle one 25 points wide, one word in each
// on two rows; the tokens' columns numbered from 1.
struct ThreeColumns {
    ThreeColumns()
    {
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k) {
                Morx::Token* t = chain.Word(L"w", L[std::size_t(k)] / 20.0, R[std::size_t(k)] / 20.0, 112 + 12 * r,
                                            102 + 12 * r, r);
                t->colParColumn = k + 1;
                tokens.push_back(t);
            }
    }
    std::vector<int> Columns() const
    {
        std::vector<int> out;
        for (const Morx::Token* t : tokens) out.push_back(t->colParColumn);
        return out;
    }

    Chain chain;
    std::vector<int> L{1440, 5900, 6600}, R{5760, 6400, 10800};
    std::vector<Morx::Token*> tokens;
};

TEST(MorxColumnRegions, NarrowColumnsJoinTheNeighbourNothingKeepsApart)
{
    struct Case {
        const char* name;
        Morx::Tokenizer::ColumnLinks links;
        double rule;  // x of a 300-point vertical rule over the rows, 0: none
        bool useRules;
        bool merged;
        std::vector<int> L, R, columns;
    };
    const std::vector<int> none{1, 2, 3, 1, 2, 3};
    const std::vector<int> toLeft{1, 1, 2, 1, 1, 2}, toRight{1, 2, 2, 1, 2, 2};
    const Case cases[] = {
        // Both sides free: the previous column is not narrower than the next.
        {"free on both sides", {}, 0, true, true, {1440, 5900}, {5760, 10800}, toRight},
        {"tied to its right neighbour", {{1, 2}}, 0, true, true, {1440, 6600}, {6400, 10800}, toLeft},
        {"a rule in the right gap", {}, 325, true, true, {1440, 6600}, {6400, 10800}, toLeft},
        {"a rule in the right gap, rules not used", {}, 325, false, true, {1440, 5900}, {5760, 10800}, toRight},
        {"a rule on the right, tied on the left", {{0, 1}}, 325, true, false, {1440, 5900, 6600}, {5760, 6400, 10800},
         none},
    };
    for (const Case& c : cases) {
        ThreeColumns page;
        Morx::Tokenizer& t = *page.chain.tokenizer;
        t.options.UseVerticalRules = c.useRules;
        if (c.rule > 0) t.verticalRules.push_back({50, 350, c.rule, 0, 0});
        Morx::Tokenizer::ColumnLinks links = c.links;
        EXPECT_EQ(t.MergeNarrowColumns(page.tokens.front(), page.tokens.back(), page.L, page.R, links), c.merged)
            << c.name;
        EXPECT_EQ(page.L, c.L) << c.name;
        EXPECT_EQ(page.R, c.R) << c.name;
        EXPECT_EQ(page.Columns(), c.columns) << c.name;
        EXPECT_TRUE(c.merged || links == c.links) << c.name;
    }
    // A sliver narrower than the narrow width joins across a link, on the
    // side of the smaller gap; the link inside the joined column goes.
    ThreeColumns page;
    page.L = {1440, 5800, 6600};
    page.R = {5760, 5840, 10800};
    Morx::Tokenizer::ColumnLinks links{{0, 1}, {1, 2}};
    EXPECT_TRUE(page.chain.tokenizer->MergeNarrowColumns(page.tokens.front(), page.tokens.back(), page.L, page.R, links));
    EXPECT_EQ(page.L, (std::vector<int>{1440, 6600}));
    EXPECT_EQ(page.Columns(), toLeft);
    EXPECT_EQ(links, (Morx::Tokenizer::ColumnLinks{{0, 1}}));
}

TEST(MorxColumnRegions, CompactingRenumbersColumnsEdgesAndLinks)
{
    Chain chain;
    Morx::Tokenizer& t = *chain.tokenizer;
    // Columns 1, 3 and 4 of four hold text; a token of a stored region in
    // between keeps its number.
    std::vector<Morx::Token*> tokens;
    for (int column : {3, 1, 4, 2, 3}) {
        Morx::Token* w = chain.Word(L"w", 100, 120, 112, 102, 0);
        w->colParColumn = column;
        tokens.push_back(w);
    }
    tokens[3]->colParRegion = 1;
    std::vector<int> L{1000, 3000, 5000, 7000}, R{2000, 4000, 6000, 8000};
    Morx::Tokenizer::ColumnLinks links{{0, 1}, {2, 3}, {0, 2}};
    t.CompactColumnNumbers(tokens.front(), tokens.back(), L, R, links);
    EXPECT_EQ(L, (std::vector<int>{1000, 5000, 7000}));
    EXPECT_EQ(R, (std::vector<int>{2000, 6000, 8000}));
    std::vector<int> columns;
    for (const Morx::Token* w : tokens) columns.push_back(w->colParColumn);
    EXPECT_EQ(columns, (std::vector<int>{2, 1, 3, 2, 2}));
    EXPECT_EQ(links, (Morx::Tokenizer::ColumnLinks{{1, 2}, {0, 1}}));
}

TEST(MorxColumnRegions, JoiningColumnsTakesTheColumnsBetweenAlong)
{
    struct Case {
        const char* name;
        int a, b;
        bool merged;
        std::vector<int> L, R, columns;
        Morx::Tokenizer::ColumnLinks links;
    };
    const std::vector<int> L{1000, 3000, 5000, 7000}, R{2000, 4000, 6000, 8000};
    const Morx::Tokenizer::ColumnLinks links{{0, 1}, {2, 3}};
    const Case cases[] = {
        {"neighbours", 1, 2, true, {1000, 3000, 7000}, {2000, 6000, 8000}, {1, 2, 2, 3}, {{0, 1}, {1, 2}}},
        {"over a column between, given right to left", 2, 0, true, {1000, 7000}, {6000, 8000}, {1, 1, 1, 2}, {{0, 1}}},
        {"a column with itself", 3, 3, false, L, R, {1, 2, 3, 4}, links},
    };
    for (const Case& c : cases) {
        Chain chain;
        std::vector<Morx::Token*> tokens;
        for (int column = 1; column <= 4; ++column) {
            tokens.push_back(chain.Word(L"w", L[std::size_t(column - 1)] / 20.0, R[std::size_t(column - 1)] / 20.0, 112,
                                        102, 0));
            tokens.back()->colParColumn = column;
        }
        std::vector<int> left = L, right = R;
        Morx::Tokenizer::ColumnLinks tied = links;
        EXPECT_EQ(chain.tokenizer->MergeAdjacentColumns(c.a, c.b, tokens.front(), tokens.back(), left, right, tied),
                  c.merged)
            << c.name;
        EXPECT_EQ(left, c.L) << c.name;
        EXPECT_EQ(right, c.R) << c.name;
        std::vector<int> columns;
        for (const Morx::Token* t : tokens) columns.push_back(t->colParColumn);
        EXPECT_EQ(columns, c.columns) << c.name;
        EXPECT_EQ(tied, c.links) << c.name;
    }
}

TEST(MorxColumnRegions, BottomBandRowOutsideTheColumnsStaysOut)
{
    struct Case {
        const char* name;
        double x1, x2, foot;  // of a page number below ten rows of two columns
        std::size_t regions;
        int numberRegion, numberColumn;
    };
    const Case cases[] = {
        {"in the gutter, in the bottom band", 312, 318, 785, 2, 0, 1},
        {"under column 1, in the bottom band", 150, 156, 785, 2, 1, 1},
        // Above the band the number makes a narrow column of its own, which
        // joins the wider neighbour's text on the right.
        {"in the gutter, above the bottom band", 312, 318, 700, 2, 1, 2},
    };
    for (const Case& c : cases) {
        Chain chain;
        for (int r = 0; r < 10; ++r) chain.Row(r, {{72, 290}, {340, 540}});
        Morx::Token* number = chain.Word(L"7", c.x1, c.x2, c.foot, c.foot - 8, 10);
        chain.tokenizer->DetectColumnParagraphs();
        ASSERT_EQ(chain.tokenizer->colParRegions.size(), c.regions) << c.name;
        EXPECT_EQ(chain.tokenizer->GetColParColNum(1), 2) << c.name;
        EXPECT_EQ(number->colParRegion, c.numberRegion) << c.name;
        EXPECT_EQ(number->colParColumn, c.numberColumn) << c.name;
        EXPECT_EQ(chain.Count(), 21u) << c.name;
    }
}

TEST(MorxColumnRegions, TheWalkOpensJoinsAndClosesColumns)
{
    using Spans = std::vector<std::pair<double, double>>;
    const Spans two{{72, 290}, {326, 540}}, wide{{72, 540}}, heading{{400, 450}};
    const Spans three{{72, 170}, {190, 290}, {326, 540}};
    Spans pieces{{72, 150}, {157, 200}, {207, 290}, {326, 400}, {407, 460}, {467, 540}};
    Spans narrow;
    for (int k = 0; k < 120; ++k) narrow.push_back({10 + 5.0 * k, 13 + 5.0 * k});
    struct Case {
        const char* name;
        std::vector<Spans> rows;
        std::size_t regions;  // stored, index 0 unused
        int row, region;      // the region of the first token of that row
    };
    auto rows = [](std::initializer_list<std::pair<int, Spans>> runs) {
        std::vector<Spans> out;
        for (const auto& [count, spans] : runs) out.insert(out.end(), std::size_t(count), spans);
        return out;
    };
    const Case cases[] = {
        // The wide spaces of a justified line cut it into pieces, tied by
        // links; the next row's lines join them again.
        {"a first line in pieces stays in the region", rows({{1, pieces}, {9, two}}), 2, 0, 1},
        // The title makes one wide column that falls apart below it.
        {"a title across both columns stays out", rows({{1, wide}, {10, two}}), 2, 0, 0},
        {"the rows under the title are the region", rows({{1, wide}, {10, two}}), 2, 1, 1},
        // A short heading over column 2 would start that column: a leading
        // row with text in one column only stays before the region.
        {"a heading over one column stays out", rows({{1, heading}, {10, two}}), 2, 0, 0},
        {"the rows under the heading are the region", rows({{1, heading}, {10, two}}), 2, 1, 1},
        // A line over two full columns does not fit them: it ends the first
        // region and the second begins after it.
        {"a line across the page between two regions", rows({{6, two}, {1, wide}, {6, two}}), 3, 6, 0},
        {"the region after that line", rows({{6, two}, {1, wide}, {6, two}}), 3, 7, 2},
        // Column 1 falls apart at row 10; the line across the page ends the
        // walk before the split was asked for at a doubling length.
        {"a split found when a line ends the walk", rows({{10, two}, {10, three}, {1, wide}}), 3, 10, 2},
        {"more than 99 columns stop the detection", rows({{10, narrow}}), 1, 0, 0},
    };
    for (const Case& c : cases) {
        Chain chain;
        std::vector<Morx::Token*> heads;
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            int k = 0;
            for (const auto& [from, to] : c.rows[r]) {
                Morx::Token* t = chain.Word(L"word" + std::to_wstring(k++), from, to, 112 + 12.0 * double(r),
                                            102 + 12.0 * double(r), int(r));
                if (k == 1) heads.push_back(t);
            }
        }
        std::size_t tokens = chain.Count();
        chain.tokenizer->DetectColumnParagraphs();
        ASSERT_EQ(chain.tokenizer->colParRegions.size(), c.regions) << c.name;
        EXPECT_EQ(heads[std::size_t(c.row)]->colParRegion, c.region) << c.name;
        if (c.regions > 1) {
            EXPECT_EQ(chain.tokenizer->GetColParColNum(1), 2) << c.name;
        }
        EXPECT_EQ(chain.Count(), tokens) << c.name;
    }
}

TEST(MorxColumnRegions, APageOfAHundredThousandTokensInColumnsWithinLimits)
{
    struct Case {
        const char* name;
        bool numbers;
        const char* regions;
    };
    const Case cases[] = {
        {"two columns of words", false, "2"},
        {"two columns of numbers", true, "1"},
    };
    for (const Case& c : cases) {
        Tavro::Test::Limits limits;
        limits.cpuSeconds = 20;
        limits.memoryBytes = 1ull << 30;
        const auto result = Tavro::Test::RunLimitedText([&] {
            Chain chain;
            for (int r = 0; r < 50000; ++r)
                for (const auto& [from, to] : {std::pair{72.0, 290.0}, std::pair{326.0, 540.0}})
                    if (c.numbers) chain.Word(std::to_wstring(1000 + r), from, from + 30, 112 + 12 * r, 102 + 12 * r, r);
                    else chain.Word(L"word", from, r % 2 ? to : to - 22, 112 + 12 * r, 102 + 12 * r, r);
            chain.tokenizer->DetectColumnParagraphs();
            return std::to_string(chain.tokenizer->colParRegions.size());
        }, limits);
        ASSERT_TRUE(result.WithinLimits(limits)) << c.name << ": " << result.Describe();
        EXPECT_EQ(result.output, c.regions) << c.name;
    }
}

// Walks that fail or split over and over: a long page of one column (each
// candidate grows to the page's end and fails), and two columns whose first
// column falls apart every six rows (the page's hundred regions are stored,
// then the detection stops).
TEST(MorxColumnRegions, WalksFailingAndSplittingOverAndOverWithinLimits)
{
    struct Case {
        const char* name;
        bool splitting;
        const char* regions;
    };
    const Case cases[] = {
        {"a hundred thousand lines of one column", false, "1"},
        {"columns falling apart every six rows", true, "101"},
    };
    for (const Case& c : cases) {
        Tavro::Test::Limits limits;
        limits.cpuSeconds = 20;
        limits.memoryBytes = 1ull << 30;
        const auto result = Tavro::Test::RunLimitedText([&] {
            Chain chain;
            using Spans = std::vector<std::pair<double, double>>;
            const Spans one{{72, 540}}, two{{72, 290}, {326, 540}}, three{{72, 170}, {190, 290}, {326, 540}};
            const int rows = c.splitting ? 40000 : 100000;
            for (int r = 0; r < rows; ++r) {
                const Spans& spans = !c.splitting ? one : r % 12 < 6 ? two : three;
                for (const auto& [from, to] : spans)
                    chain.Word(L"line", from, to, 112 + 12.0 * r, 102 + 12.0 * r, r);
            }
            chain.tokenizer->DetectColumnParagraphs();
            return std::to_string(chain.tokenizer->colParRegions.size());
        }, limits);
        ASSERT_TRUE(result.WithinLimits(limits)) << c.name << ": " << result.Describe();
        EXPECT_EQ(result.output, c.regions) << c.name;
    }
}

// The columns of a region are read, and linked, in the direction of its
// text: a Hebrew or Arabic page from its right column, a Latin one (a
// Hebrew word in a Latin line too) from its left.
TEST(MorxColumnRegions, ColumnsAreLinkedInTheReadingOrderOfTheirText)
{
    struct Case {
        const char* name;
        std::wstring left, right;  // the words of each row in the left and right column
        bool rightToLeft;
    };
    const Case cases[] = {
        {"Hebrew", L"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",
         L"\u05D0\u05D7\u05EA \u05E9\u05EA\u05D9\u05D9\u05DD", true},
        {"Arabic", L"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643", L"\u0643\u062A\u0628 \u0627\u0644\u0648\u0644\u062F",
         true},
        {"Latin", L"left words", L"right words", false},
        {"Latin with a Hebrew word", L"left \u05E9\u05DC\u05D5\u05DD words", L"right more words", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        std::vector<Morx::Token*> leftHeads, rightHeads;
        auto words = [](const std::wstring& text) {
            std::vector<std::wstring> out;
            std::size_t at = 0;
            while (at < text.size()) {
                const std::size_t end = std::min(text.find(L' ', at), text.size());
                out.push_back(text.substr(at, end - at));
                at = end + 1;
            }
            return out;
        };
        for (int r = 0; r < 10; ++r) {
            const double foot = 112 + 12.0 * r, head = 102 + 12.0 * r;
            for (const auto& [text, from, heads] :
                 {std::tuple{c.left, 72.0, &leftHeads}, std::tuple{c.right, 326.0, &rightHeads}}) {
                // The words of a line fill the column; their spaces move
                // from line to line (running text, no sub-columns).
                const std::vector<std::wstring> ws = words(text);
                double x = from;
                for (std::size_t k = 0; k < ws.size(); ++k) {
                    const double end = k + 1 == ws.size() ? from + 214 : x + 214.0 * (0.2 + 0.05 * r) / double(k + 1);
                    Morx::Token* t = chain.Word(ws[k], x, end, foot, head, r);
                    if (k == 0) heads->push_back(t);
                    x = end + 3;
                }
            }
        }
        const std::size_t tokens = chain.Count();
        chain.tokenizer->DetectColumnParagraphs();
        ASSERT_EQ(chain.tokenizer->colParRegions.size(), 2u);
        ASSERT_EQ(chain.tokenizer->GetColParColNum(1), 2);
        EXPECT_EQ(chain.tokenizer->IsColParRegionRightToLeft(1), c.rightToLeft);
        EXPECT_EQ(chain.Count(), tokens);
        // The chain holds all of the column read first, then all of the
        // other, each top to bottom; the first column's first token is
        // marked 1, the second's 2.
        const std::vector<Morx::Token*>& first = c.rightToLeft ? rightHeads : leftHeads;
        const std::vector<Morx::Token*>& second = c.rightToLeft ? leftHeads : rightHeads;
        EXPECT_EQ(chain.tokenizer->firstOrderedToken, first.front());
        EXPECT_EQ(first.front()->colParMarker, 1);
        EXPECT_EQ(second.front()->colParMarker, 2);
        EXPECT_EQ(first.front()->colParColumn, c.rightToLeft ? 2 : 1);
        std::vector<Morx::Token*> heads;
        int column = 0;
        for (Morx::Token* t = chain.tokenizer->firstOrderedToken; t; t = t->next)
            if (t->colParColumn != column || t->row != heads.back()->row) {
                column = t->colParColumn;
                heads.push_back(t);
            }
        std::vector<Morx::Token*> expected = first;
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(heads, expected);
    }
    // A region the tokenizer did not store reads left to right.
    Chain chain;
    EXPECT_FALSE(chain.tokenizer->IsColParRegionRightToLeft(1));
    EXPECT_FALSE(chain.tokenizer->IsColParRegionRightToLeft(-1));
}

}  // namespace column_regions_test
