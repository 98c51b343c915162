// The word-processing layout: running headers taken out by zone and font
// size, the repetition rule, and the alignment of paragraph blocks.

#include <gtest/gtest.h>

#include <array>

#include "TestUtil.h"
#include "morx/TextPagesFixture.h"
#include "morx/Draw.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "tools/ReplayDrawer.h"

namespace {

namespace Morx = Corvane::Morx;
using Tavro::Test::TextLinesDocument;

class MorxWordProcessingLayout : public Tavro::Test::MorxStarted {};

struct Line {
    std::wstring text;
    double top, size;
};

// The ordered chain's text tokens of a drawn page as (text, header mark,
// still in use).
struct Marked {
    std::wstring text;
    int headerFooter;
    bool use;
};

std::vector<Marked> Prepare(const std::vector<Line>& lines, const Morx::Options& options,
                            const std::vector<std::wstring>& previousHeaders = {},
                            const std::vector<std::wstring>& previousFooters = {})
{
    Tavro::Replay::TablePage table;
    table.width = 612;
    table.height = 792;
    const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
    for (const Line& l : lines) Tavro::Test::AddGlyphLine(table, l.text, 72, l.top + l.size, l.size, font);
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{table}, options);
    const auto page = doc.GetPage(1);
    auto fonts = std::make_shared<Morx::FontTrackers>();
    Morx::DrawSettings settings(options);
    const std::shared_ptr<Morx::Tokenizer> tokenizer = page->CreateDrawer()->DrawPage(options, fonts, settings, nullptr);
    tokenizer->MarkSelectedTokens({{0, 0, 612, 792}});
    tokenizer->RunLayoutPasses(0, 0, 1);
    std::vector<Marked> out;
    for (const Morx::Token* t = tokenizer->PrepareWordProcessingLayout(true, previousHeaders, previousFooters); t; t = t->next)
        if (t->type == Morx::textToken) out.push_back({t->AsText().GetText(), t->headerFooter, t->use});
    tokenizer->ReleaseTokens();
    return out;
}

TEST_F(MorxWordProcessingLayout, HeaderZoneTakesSmallTextOnly)
{
    // Zones of 36 points and a margin of 12 on a 792-point page: a header's
    // foot lies above 48, a footer's head below 744.
    Morx::Options options;
    options.WriteHeader = options.WriteFooter = true;
    struct Case {
        double top, size;
        int mark;
    };
    for (const Case c : {Case{32, 8, 1}, Case{16, 24, 0}, Case{42, 8, 0}, Case{746, 8, 2}, Case{740, 8, 0}}) {
        const auto marked = Prepare({{L"Running", c.top, c.size}, {L"Body text", 300, 10}}, options);
        ASSERT_EQ(marked.size(), 2u) << c.top;
        const std::size_t running = c.top > 300 ? 1 : 0;
        EXPECT_EQ(marked[running].text, L"Running") << c.top;
        EXPECT_EQ(marked[running].headerFooter, c.mark) << c.top;
        EXPECT_EQ(marked[running].use, c.mark == 0) << c.top;
        EXPECT_EQ(marked[1 - running].headerFooter, 0) << c.top;
        EXPECT_TRUE(marked[1 - running].use) << c.top;
    }
    // Off: nothing is marked.
    const auto plain = Prepare({{L"Running", 32, 8}}, Morx::Options());
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].headerFooter, 0);
}

TEST_F(MorxWordProcessingLayout, RepeatedHeadersOnly)
{
    Morx::Options options;
    options.WriteHeader = true;
    options.RepeatedHeadersOnly = true;
    const auto fresh = Prepare({{L"Chapter", 32, 8}, {L"Body", 300, 10}}, options, {L"Other"});
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0].headerFooter, 0);
    const auto repeated = Prepare({{L"Chapter", 32, 8}, {L"Body", 300, 10}}, options, {L"Chapter"});
    ASSERT_EQ(repeated.size(), 2u);
    EXPECT_EQ(repeated[0].headerFooter, 1);

    // With footers too: a top line found among the previous footers repeats,
    // but only while there are previous headers at all; a top line that does
    // not repeat keeps the footer from being marked as well.
    options.WriteFooter = true;
    options.RepeatedFootersOnly = true;
    struct Case {
        std::vector<std::wstring> headers, footers;
        int header, footer;
    } cases[] = {
        {{L"Chapter"}, {L"Page"}, 1, 2},
        {{L"Other"}, {L"Chapter Page"}, 1, 2},
        {{}, {L"Chapter Page"}, 0, 0},
        {{L"Other"}, {L"Page"}, 0, 0},
        {{L"Chapter"}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const auto marked = Prepare({{L"Chapter", 32, 8}, {L"Body", 300, 10}, {L"Page", 760, 8}}, options, c.headers,
                                    c.footers);
        ASSERT_EQ(marked.size(), 3u);
        EXPECT_EQ(marked[0].headerFooter, c.header) << c.headers.size() << " " << c.footers.size();
        EXPECT_EQ(marked[2].headerFooter, c.footer) << c.headers.size() << " " << c.footers.size();
    }
}

TEST_F(MorxWordProcessingLayout, ColumnRegionsUnlessSkipped)
{
    // Twelve rows of two text columns with a half-inch gutter.
    Tavro::Replay::TablePage table;
    table.width = 612;
    table.height = 792;
    const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
    for (int r = 0; r < 12; ++r) {
        Tavro::Test::AddGlyphLine(table, L"alpha beta gamma delta epsilon zeta", 72, 110 + 12.0 * r, 10, font);
        Tavro::Test::AddGlyphLine(table, L"omega psi chi phi upsilon tau sigma", 326, 110 + 12.0 * r, 10, font);
    }
    for (const bool skip : {false, true}) {
        Morx::Options options;
        options.SkipColumnParagraphs = skip;
        TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{table}, options);
        auto fonts = std::make_shared<Morx::FontTrackers>();
        Morx::DrawSettings settings(options);
        const std::shared_ptr<Morx::Tokenizer> tokenizer =
            doc.GetPage(1)->CreateDrawer()->DrawPage(options, fonts, settings, nullptr);
        tokenizer->MarkSelectedTokens({{0, 0, 612, 792}});
        tokenizer->RunLayoutPasses(0, 0, 1);
        ASSERT_NE(tokenizer->PrepareWordProcessingLayout(false, {}, {}), nullptr);
        int inRegion = 0;
        for (const Morx::Token* t = tokenizer->firstOrderedToken; t; t = t->next) inRegion += t->colParRegion != 0;
        if (skip) {
            EXPECT_EQ(inRegion, 0);
        } else {
            EXPECT_EQ(inRegion, 24);
            ASSERT_GE(tokenizer->colParRegions.size(), 2u);
            EXPECT_EQ(tokenizer->GetColParColNum(1), 2);
        }
        tokenizer->ReleaseTokens();
    }
}

TEST_F(MorxWordProcessingLayout, ParagraphAlignmentOfBlocks)
{
    // (left, right) of the lines of one block, and the alignment they get;
    // a line's box may reach past its right edge (white space it ends in),
    // which the comparisons leave out.
    struct Case {
        std::vector<std::pair<float, float>> lines;
        int alignment;
        float overhang = 0;  // how far each line's x2 passes its right edge, times its number
        std::vector<float> reach = {};  // or, line by line, how far it passes
    };
    const Case cases[] = {
        {{{72, 500}, {72, 501}, {73, 499}}, 4},
        // The right edges count, not where the last glyphs' boxes end.
        {{{72, 500}, {72, 500}, {72, 500}}, 4, 10},
        {{{72, 500}, {72, 500}, {72, 300}}, 1},
        {{{200, 400}, {150, 450}, {100, 500}}, 2},
        {{{300, 500}, {200, 500}, {100, 501}}, 3},
        {{{90, 500}, {72, 500}, {72, 500}, {72, 300}}, 4},
        {{{72, 500}, {72, 300}}, 1},
        {{{90, 500}, {72, 500}, {72, 500}, {72, 300}}, 4, 0, {9, 3, 7, 0}},
        {{{300, 500}, {200, 500}, {100, 500}}, 3, 0, {5, 0, 6}},
        // Lines a few points apart in length: the edge they share decides,
        // though their centres are close as well.
        {{{72, 260}, {72, 253}, {72, 246}}, 1},
        {{{90, 500}, {72, 300}, {72, 294}}, 1},
        {{{86, 300}, {79, 300}, {72, 300}}, 3},
        {{{100, 300}, {105, 295}, {110, 290}}, 2},
    };
    Tavro::Replay::TablePage table;
    table.width = 612;
    table.height = 792;
    TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{table});
    Morx::Options options;
    Morx::DrawSettings settings(options);
    for (const Case& c : cases) {
        Morx::Tokenizer tokenizer(doc.GetPage(1), options, std::make_shared<Morx::FontTrackers>(), settings);
        Morx::Token* tail = nullptr;
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            auto* t = new Morx::TextToken(c.lines[k].first, c.lines[k].second + c.overhang * float(k),
                                          100 + 12.0f * float(k), 90, false);
            t->rightEdge = c.lines[k].second;
            t->AddCharBack(L'x', 0, c.lines[k].first, {}, false);
            t->rightEdge = c.lines[k].second;
            t->x2 = c.lines[k].second + (c.reach.empty() ? c.overhang * float(k) : c.reach[k]);
            t->use = t->paragraph = true;
            t->tableIndex = 0;
            t->previous = tail;
            if (tail) tail->next = t;
            else tokenizer.firstOrderedToken = t;
            tail = t;
        }
        tokenizer.AssignParagraphAlignment();
        for (const Morx::Token* t = tokenizer.firstOrderedToken; t; t = t->next)
            EXPECT_EQ(t->AsText().paragraphAlignment, c.alignment) << c.lines.size() << " " << c.lines[0].first;
    }
}

}  // namespace

namespace {

// A page's ruling segments and one word, handed to a tokenizer as the
// drawer would.
class RuledPage {
public:
    RuledPage() : doc(std::vector<Tavro::Replay::TablePage>{Tavro::Replay::TablePage{612, 792, {}}})
    {
        tokenizer = std::make_unique<Morx::Tokenizer>(doc.GetPage(1), options, std::make_shared<Morx::FontTrackers>(),
                                                      Morx::DrawSettings(options));
    }
    // Horizontal lines at ys from x0 to x1, vertical lines at xs from y0 to y1.
    void Grid(const std::vector<double>& ys, const std::vector<double>& xs)
    {
        for (double y : ys) tokenizer->horizontalRules.push_back({xs.front(), xs.back(), y, 0, 0});
        for (double x : xs) tokenizer->verticalRules.push_back({ys.front(), ys.back(), x, 0, 0});
    }
    void Word(float x1, float x2, float bottom, float top)
    {
        auto* t = new Morx::TextToken(x1, x2, bottom, top, false);
        t->AddCharBack(L'w', 0, x1, {}, false);
        t->use = true;
        t->excluded = false;
        t->next = tokenizer->firstToken;
        tokenizer->firstToken = t;
    }

    Morx::Options options;
    TextLinesDocument doc;
    std::unique_ptr<Morx::Tokenizer> tokenizer;
};

TEST_F(MorxWordProcessingLayout, RuledTablesNeedAGridAroundText)
{
    {
        RuledPage page;
        page.Grid({100, 120, 140, 160}, {72, 172, 272, 372});
        page.Word(80, 100, 115, 105);
        page.tokenizer->DetectRuledTables(true, 0);
        ASSERT_EQ(page.tokenizer->ruledTables.size(), 1u);
        EXPECT_EQ(page.tokenizer->ruledTables[0].rowCount, 3);
        EXPECT_EQ(page.tokenizer->ruledTables[0].columnCount, 3);
        EXPECT_EQ(page.tokenizer->ruledTables[0].horizontalLinePositions, (std::vector<int>{100, 120, 140, 160}));
    }
    {
        // One frame around text.
        RuledPage page;
        page.Grid({100, 160}, {72, 372});
        page.Word(80, 100, 115, 105);
        page.tokenizer->DetectRuledTables(true, 0);
        EXPECT_TRUE(page.tokenizer->ruledTables.empty());
    }
    {
        // A grid with nothing inside.
        RuledPage page;
        page.Grid({100, 120, 140, 160}, {72, 172, 272, 372});
        page.Word(400, 420, 115, 105);
        page.tokenizer->DetectRuledTables(true, 0);
        EXPECT_TRUE(page.tokenizer->ruledTables.empty());
    }
    {
        // Text spilling 4 points left of the table's rule.
        RuledPage page;
        page.Grid({100, 120, 140, 160}, {72, 172, 272, 372});
        page.Word(68, 100, 115, 105);
        page.tokenizer->DetectRuledTables(true, 0);
        EXPECT_TRUE(page.tokenizer->ruledTables.empty());
    }
    // Text beside the table at the height of its rows, clear of its rules,
    // leaves it a table; text crossing its left or right rule does not.
    const struct {
        const char* what;
        std::vector<std::array<float, 2>> words;  // x1, x2 besides a word inside
        bool table;
    } beside[] = {
        {"a label left of it", {{20, 60}}, true},
        {"a note right of it", {{400, 440}}, true},
        {"words on both sides, touching its rules", {{20, 72}, {372, 420}}, true},
        {"a word crossing its right rule", {{360, 380}}, false},
        {"a word crossing its left rule", {{60, 90}}, false},
    };
    for (const auto& c : beside) {
        RuledPage page;
        page.Grid({100, 120, 140, 160}, {72, 172, 272, 372});
        page.Word(80, 100, 115, 105);
        for (const auto& [x1, x2] : c.words) page.Word(x1, x2, 135, 125);
        page.tokenizer->DetectRuledTables(true, 0);
        EXPECT_EQ(page.tokenizer->ruledTables.size(), c.table ? 1u : 0u) << c.what;
    }
}

// Near row lines inside a table: of two 2.5 apart the shorter goes; two 1
// apart that do not overlap both stay, as one line.
TEST_F(MorxWordProcessingLayout, RuledTablesDropNearDuplicateRowLines)
{
    const struct {
        const char* what;
        std::vector<Morx::RuleSegment> extra;  // besides the grid's lines at 100, 120 and 160
        std::vector<int> lineOfSegment;
    } cases[] = {
        {"a shorter line 2.5 below a full one", {{72, 372, 140, 0, 0}, {72, 272, 142.5, 0, 0}}, {0, 1, 2, 3}},
        {"two halves 1 apart", {{72, 172, 140, 0, 0}, {172, 372, 141, 0, 0}}, {0, 1, 2, 2, 3}},
    };
    for (const auto& c : cases) {
        RuledPage page;
        page.Grid({100, 120, 160}, {72, 172, 272, 372});
        for (const Morx::RuleSegment& s : c.extra) page.tokenizer->horizontalRules.push_back(s);
        page.Word(80, 100, 115, 105);
        page.tokenizer->DetectRuledTables(true, 0);
        ASSERT_EQ(page.tokenizer->ruledTables.size(), 1u) << c.what;
        const Morx::RuledTable& table = page.tokenizer->ruledTables[0];
        EXPECT_EQ(table.horizontalLinePositions, (std::vector<int>{100, 120, 140, 160})) << c.what;
        EXPECT_EQ(table.horizontalLineOfSegment, c.lineOfSegment) << c.what;
        EXPECT_EQ(table.rowCount, 3) << c.what;
        EXPECT_EQ(table.lastHorizontalIndex, int(c.lineOfSegment.size()) - 1) << c.what;
    }
}

// The tokens of a ruled table gather in the ordered chain behind the first
// of them, cell by cell, each put back one place when it stands on an
// earlier row than the token before it. Merged cells are one cell: a word
// centred on a column line that stops above it belongs to the table too.
TEST_F(MorxWordProcessingLayout, RuledTableTokensGatherCellByCell)
{
    RuledPage page;
    // Rows 100..120..140..160, columns 72..172..272..372. The row line at
    // 120 starts at 172 (the first column's first two cells are one); the
    // column line at 172 stops at 140 (the last row's first two are one).
    auto& h = page.tokenizer->horizontalRules;
    auto& v = page.tokenizer->verticalRules;
    for (const double y : {100.0, 140.0, 160.0}) h.push_back({72, 372, y, 0, 0});
    h.push_back({172, 372, 120, 0, 0});
    for (const double x : {72.0, 272.0, 372.0}) v.push_back({100, 160, x, 0, 0});
    v.push_back({100, 140, 172, 0, 0});
    struct Word {
        float x1, x2, bottom, top;
        int row;
    };
    // In chain order: the merged last-row cell, the merged first-column
    // cell, a word below the table, the middle of row 2, row 1's second
    // cell.
    const Word words[] = {{160, 184, 155, 145, 3}, {80, 100, 135, 125, 2}, {400, 420, 185, 175, 4},
                          {180, 200, 135, 125, 2}, {180, 200, 115, 105, 1}};
    std::vector<Morx::Token*> tokens;
    for (const Word& w : words) {
        page.Word(w.x1, w.x2, w.bottom, w.top);
        page.tokenizer->firstToken->row = w.row;
        tokens.push_back(page.tokenizer->firstToken);
    }
    Morx::Tokenizer& t = *page.tokenizer;
    t.DetectRuledTables(false, 0);
    ASSERT_EQ(t.ruledTables.size(), 1u);
    // The words become the ordered chain, in the order above.
    t.firstToken = nullptr;
    t.firstOrderedToken = tokens.front();
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        tokens[k]->previous = k > 0 ? tokens[k - 1] : nullptr;
        tokens[k]->next = k + 1 < tokens.size() ? tokens[k + 1] : nullptr;
    }
    t.AssignTokensToRuledTables();
    EXPECT_TRUE(t.ruledTables[0].valid);
    std::vector<std::pair<float, int>> chain;  // (x1, row) of each token in order
    std::vector<int> tables;
    EXPECT_EQ(t.firstOrderedToken->previous, nullptr);
    for (const Morx::Token* u = t.firstOrderedToken; u; u = u->next) {
        chain.emplace_back(u->x1, u->row);
        tables.push_back(u->ruledTableIndex);
        if (u->next) {
            EXPECT_EQ(u->next->previous, u);
        }
    }
    const std::vector<std::pair<float, int>> expected = {{180, 1}, {80, 2}, {180, 2}, {160, 3}, {400, 4}};
    EXPECT_EQ(chain, expected);
    EXPECT_EQ(tables, (std::vector<int>{0, 0, 0, 0, -1}));
}

TEST_F(MorxWordProcessingLayout, NearDuplicateRowLines)
{
    // Two row lines 2.5 apart: the shorter goes. Two pieces 1 apart that do
    // not overlap (one per half of the table) both stay, as one line.
    for (const bool refine : {true, false}) {
        {
            RuledPage page;
            page.Grid({100, 160, 220, 280}, {72, 172, 272, 372});
            page.tokenizer->horizontalRules.push_back({72, 272, 162.5, 0, 0});
            page.Word(80, 100, 115, 105);
            page.tokenizer->DetectRuledTables(refine, 0);
            ASSERT_EQ(page.tokenizer->ruledTables.size(), 1u);
            EXPECT_EQ(page.tokenizer->ruledTables[0].horizontalLinePositions, (std::vector<int>{100, 160, 220, 280}));
            EXPECT_EQ(page.tokenizer->ruledTables[0].horizontalSegments.size(), 4u);
        }
        {
            RuledPage page;
            for (const double y : {100.0, 160.0, 280.0}) page.tokenizer->horizontalRules.push_back({72, 372, y, 0, 0});
            page.tokenizer->horizontalRules.push_back({72, 172, 220, 0, 0});
            page.tokenizer->horizontalRules.push_back({172, 372, 221, 0, 0});
            for (const double x : {72.0, 172.0, 272.0, 372.0})
                page.tokenizer->verticalRules.push_back({100, 280, x, 0, 0});
            page.Word(80, 100, 115, 105);
            page.tokenizer->DetectRuledTables(refine, 0);
            ASSERT_EQ(page.tokenizer->ruledTables.size(), 1u);
            const Morx::RuledTable& table = page.tokenizer->ruledTables[0];
            EXPECT_EQ(table.horizontalSegments.size(), 5u) << refine;
            EXPECT_EQ(table.rowCount, 3) << refine;
        }
    }
}

// Column lines closer than 3 with overlapping ranges are one line drawn
// twice: the later goes unless it is longer (then the earlier); the
// frame's right side stays. Lines 4 apart are two columns.
TEST_F(MorxWordProcessingLayout, NearDuplicateColumnLines)
{
    struct Case {
        const char* name;
        double x, from, to;  // the extra column line
        std::vector<int> columns;
        std::size_t segments;
    };
    const Case cases[] = {
        {"2.5 right of a line, as long", 174.5, 100, 280, {72, 172, 272, 372}, 4},
        {"2.5 right of a line, longer", 174.5, 99, 281, {72, 175, 272, 372}, 4},
        // Found first, the nearer line is the right side; the other goes.
        {"2 left of the right side", 370, 100, 280, {72, 172, 272, 370}, 4},
        {"4 right of a line", 176, 100, 280, {72, 172, 176, 272, 372}, 5},
    };
    for (const bool refine : {true, false}) {
        for (const Case& c : cases) {
            RuledPage page;
            page.Grid({100, 160, 220, 280}, {72, 172, 272, 372});
            page.tokenizer->verticalRules.push_back({c.from, c.to, c.x, 0, 0});
            page.Word(80, 100, 115, 105);
            page.tokenizer->DetectRuledTables(refine, 0);
            ASSERT_EQ(page.tokenizer->ruledTables.size(), 1u) << c.name;
            const Morx::RuledTable& table = page.tokenizer->ruledTables[0];
            EXPECT_EQ(table.verticalLinePositions, c.columns) << c.name << " " << refine;
            EXPECT_EQ(table.verticalSegments.size(), c.segments) << c.name << " " << refine;
        }
    }
}

TEST_F(MorxWordProcessingLayout, RefinementTakesNestedBoxesOutOfTheGrid)
{
    // A 3 x 3 grid whose middle cell holds a box of its own (190..250 x
    // 175..205) split by a line at 190, over a filled box; another filled
    // box lies in the first cell.
    struct Case {
        bool refine;
        bool markBoxes;
        int rows;
        int nestedMark;
    };
    const Case cases[] = {{true, true, 3, -2}, {true, false, 3, -1}, {false, true, 4, -1}};
    for (const Case& c : cases) {
        RuledPage page;
        page.Grid({100, 160, 220, 280}, {72, 172, 272, 372});
        for (const double y : {175.0, 190.0, 205.0}) page.tokenizer->horizontalRules.push_back({190, 250, y, 0, 0});
        for (const double x : {190.0, 250.0}) page.tokenizer->verticalRules.push_back({175, 205, x, 0, 0});
        page.tokenizer->filledBoxes.emplace_back(195, 180, 50, 20, 1, 0);
        page.tokenizer->filledBoxes.emplace_back(80, 110, 20, 20, 1, 0);
        page.tokenizer->options.MiscFlagAG = c.markBoxes;
        page.Word(80, 100, 115, 105);
        page.tokenizer->DetectRuledTables(c.refine, 0);
        ASSERT_EQ(page.tokenizer->ruledTables.size(), 1u) << c.refine;
        const Morx::RuledTable& table = page.tokenizer->ruledTables[0];
        EXPECT_EQ(table.rowCount, c.rows) << c.refine;
        EXPECT_EQ(table.columnCount, 3) << c.refine;
        EXPECT_EQ(table.verticalLinePositions, (std::vector<int>{72, 172, 272, 372})) << c.refine;
        EXPECT_EQ(page.tokenizer->filledBoxes[0].mark, c.nestedMark) << c.refine << c.markBoxes;
        EXPECT_EQ(page.tokenizer->filledBoxes[1].mark, -1);
    }
}

TEST_F(MorxWordProcessingLayout, RefinementSnapsARowLineEndingInACorner)
{
    // The row line at 220 runs on to 340 and ends there in the corner of a
    // short vertical piece (340, 220..280) instead of crossing a column
    // line: refined, its end goes back onto the column line at 272 and the
    // row stays; unrefined, the line and the piece are dropped.
    for (const bool refine : {true, false}) {
        RuledPage page;
        for (const double y : {100.0, 160.0, 280.0}) page.tokenizer->horizontalRules.push_back({72, 372, y, 0, 0});
        page.tokenizer->horizontalRules.push_back({72, 340, 220, 0, 0});
        for (const double x : {72.0, 172.0, 272.0, 372.0}) page.tokenizer->verticalRules.push_back({100, 280, x, 0, 0});
        page.tokenizer->verticalRules.push_back({220, 280, 340, 0, 0});
        page.Word(80, 100, 115, 105);
        page.tokenizer->DetectRuledTables(refine, 0);
        ASSERT_EQ(page.tokenizer->ruledTables.size(), 1u) << refine;
        const Morx::RuledTable& table = page.tokenizer->ruledTables[0];
        EXPECT_EQ(table.horizontalLinePositions,
                  refine ? (std::vector<int>{100, 160, 220, 280}) : (std::vector<int>{100, 160, 280}));
        EXPECT_EQ(table.verticalLinePositions, (std::vector<int>{72, 172, 272, 372})) << refine;
        if (refine) {
            ASSERT_EQ(table.horizontalSegments.size(), 4u);
            EXPECT_EQ(table.horizontalSegments[2].to, 272);
        }
    }
}

TEST_F(MorxWordProcessingLayout, GraphPaperEndsWithinLimits)
{
    // 10^4 horizontal and 10^4 vertical segments crossing each other, text
    // in the middle: every pair of rules is a candidate frame.
    RuledPage page;
    for (int k = 0; k < 10000; ++k) {
        page.tokenizer->horizontalRules.push_back({72, 372, 100 + 0.05 * k, 0, 0});
        page.tokenizer->verticalRules.push_back({100, 600, 72 + 0.03 * k, 0, 0});
    }
    page.Word(200, 240, 355, 345);
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 10;
    const auto result = Tavro::Test::RunLimitedText([&] {
        page.tokenizer->DetectRuledTables(true, 0);
        return std::to_string(page.tokenizer->ruledTables.size());
    }, limits);
    EXPECT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_FALSE(result.output.empty());
}

TEST_F(MorxWordProcessingLayout, RulesUnderAndThroughTextBecomeDecorations)
{
    struct Case {
        const char* what;
        Morx::RuleSegment rule;
        bool strikeSwitch;
        std::vector<Morx::RuleSegment> box;  // vertical rules, then one more horizontal rule
        const char* styles;                  // per character: u underline, s strike-through, . none
        bool rulesAsUnderlines = true;
    };
    const Morx::RuleSegment leftSide{100, 117, 79, 9, 0}, rightSide{100, 117, 121, 10, 0}, lid{78, 122, 101, 11, 0};
    const std::vector<Case> cases = {
        {"under the word", {80, 120, 116, 1, 0}, true, {}, "uuuu"},
        {"under its second half", {100, 120, 116, 1, 0}, true, {}, "..uu"},
        // Under the first letter's left half only: no middle lies over it.
        {"under the left half of the first letter", {80, 84.5, 116, 1, 0}, true, {}, "...."},
        {"through the middle", {80, 120, 110, 1, 0}, true, {}, "ssss"},
        {"through the middle, strike-through off", {80, 120, 110, 1, 0}, false, {}, "...."},
        {"red under black text", {80, 120, 116, 1, 0x0000FF}, true, {}, "...."},
        {"a rule drawn by no path", {80, 120, 116, unsigned(-1), 0}, true, {}, "...."},
        {"the bottom of a box", {80, 120, 116, 1, 0}, true, {leftSide, rightSide, lid}, "...."},
        {"far below", {80, 120, 125, 1, 0}, true, {}, "...."},
        {"under the word, rules kept as rules", {80, 120, 116, 1, 0}, true, {}, "....", false},
        {"through the middle, rules kept as rules", {80, 120, 110, 1, 0}, true, {}, "....", false},
    };
    const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
    for (const Case& c : cases) {
        RuledPage page;
        page.tokenizer->options.MiscFlagS = c.strikeSwitch;
        page.tokenizer->options.RulesAsUnderlines = c.rulesAsUnderlines;
        const int plain = page.tokenizer->fontTrackers->Add(0, false, font, 10);
        auto* t = new Morx::TextToken(80, 120, 115, 105, false);
        for (int k = 0; k < 4; ++k) t->AddCharBack(L"word"[k], plain, 80.0f + 10.0f * float(k), {}, false);
        t->fontSize = 10;
        t->fontId = plain;
        page.tokenizer->firstToken = t;
        page.tokenizer->horizontalRules.push_back(c.rule);
        for (std::size_t k = 0; k < c.box.size(); ++k)
            (k + 1 < c.box.size() ? page.tokenizer->verticalRules : page.tokenizer->horizontalRules)
                .push_back(c.box[k]);
        page.tokenizer->DetectTextDecorations(t);
        std::string styles;
        for (const int id : t->GetFontIDs()) {
            const auto tracker = page.tokenizer->fontTrackers->Get(id);
            const int style = tracker ? tracker->GetStyle() : 0;
            styles += style & Morx::FontTracker::underline ? 'u' : style & Morx::FontTracker::strikeThrough ? 's' : '.';
        }
        EXPECT_EQ(styles, c.styles) << c.what;
        EXPECT_EQ(page.tokenizer->usedDecorationRules.empty(), std::string(c.styles) == "....") << c.what;
    }
}

TEST_F(MorxWordProcessingLayout, TableExtentOfASingleToken)
{
    RuledPage page;
    page.Word(80, 100, 115, 105);
    Morx::Token* t = page.tokenizer->firstToken;
    t->row = 3;
    t->column = 2;
    page.tokenizer->MeasureTableExtent(t);
    EXPECT_EQ(page.tokenizer->extentRowCount, 1);
    EXPECT_EQ(page.tokenizer->extentColumnCount, 2);
    EXPECT_EQ(page.tokenizer->extentLeft, 80);
    EXPECT_EQ(page.tokenizer->extentRight, 100);
    EXPECT_EQ(page.tokenizer->columnLeftEdges[2], 80);
    EXPECT_EQ(page.tokenizer->columnRightEdges[2], 100);
}

}  // namespace
