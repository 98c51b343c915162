// The structure writers: ruled tables with their borders, merged and shaded
// cells, tables too wide for a row, grid rows of flowing RTF, and the heads
// of flowing paragraphs (alignment, indents) and their line ends in RTF and
// ODF.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <tuple>

#include "TestUtil.h"
#include "bast/Strings.h"
#include "morx/TextPagesFixture.h"
#include "morx/Draw.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"
#include "tools/ReplayDrawer.h"

namespace structure_test {

namespace Morx = Corvane::Morx;

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Whether a line break control word right before a paragraph mark occurs:
// "\line \par" where the backslash of "\line" is not itself an escaped one
// (an odd run of backslashes), so text such as "c:\\line" does not count.
bool BreakBeforeParagraphEnd(const std::string& rtf)
{
    const std::string what = "\\line \\par";
    for (std::size_t at = rtf.find(what); at != std::string::npos; at = rtf.find(what, at + 1)) {
        std::size_t slashes = 0;
        while (slashes < at + 1 && rtf[at - slashes] == '\\') ++slashes;
        if (slashes % 2 == 1) return true;
    }
    return false;
}

// The ODF paragraphs that hold text (filler lines are empty ones).
std::size_t TextParagraphs(const std::string& odf)
{
    return Count(odf, "<text:p ") - Count(odf, "\"></text:p>");
}

// A page's tokenizer holding hand-made ruled tables and an ordered chain of
// text items, and a writer over it.
class StructurePage {
public:
    explicit StructurePage(Morx::DocumentOutputKind kind = Morx::DocumentOutputKind::exactRtf)
        : doc(std::vector<Tavro::Replay::TablePage>{Tavro::Replay::TablePage{612, 792, {}}}),
          tokenizer(std::make_unique<Morx::Tokenizer>(doc.GetPage(1), options, std::make_shared<Morx::FontTrackers>(),
                                                      Morx::DrawSettings(options))),
          writer(options, std::make_shared<Morx::FontTrackers>(), kind)
    {
        writer.SetPageContent(tokenizer.get());
        writer.SetWarnings(&warnings);
    }
    // A table whose ruling lines run the whole grid; gaps lists the
    // pieces left out: {horizontal 1 / vertical 0, line, from, to}.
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
                auto& segments = horizontal ? table.horizontalSegments : table.verticalSegments;
                segments.push_back({a, b, position, 0, 0});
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
    // A word from x1 to x2 with its bottom (baseline) and top; appended to
    // the ordered chain.
    Morx::Token* Word(const std::wstring& text, float x1, float x2, float bottom, float top, int row, int group = 0)
    {
        auto* t = new Morx::TextToken(x1, x2, bottom, top, false);
        for (std::size_t i = 0; i < text.size(); ++i)
            t->AddCharBack(text[i], 0, x1 + (x2 - x1) * float(i) / float(text.size()), {}, false);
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
    const std::string& Rtf() { return writer.GetRTFBodyStream().text; }

    Morx::Options options;
    Tavro::Test::TextLinesDocument doc;
    std::unique_ptr<Morx::Tokenizer> tokenizer;
    Morx::PDF2Document writer;
    std::vector<Morx::ConversionWarning> warnings;
    Morx::Token* tail{nullptr};
};

std::vector<std::string> SuppressedList(const Morx::Tokenizer& content)
{
    std::vector<std::string> out;
    for (const Morx::SuppressedPath& r : content.suppressedPaths)
        out.push_back(std::to_string(r.path) + "/" + std::to_string(r.mark) + "/" + std::to_string(r.y));
    return out;
}

// Ruling lines on a table's borders suppress their paths: within 3 points
// across and less than 1 point beyond a border's ends; a path that also
// draws off the grid loses only the piece at that y; vertical lines are
// listed once per table whose border they lie on; invalid tables and lines
// without a path give nothing.
TEST(MorxStructureTables, CollectTableRuleLines)
{
    StructurePage page;
    page.Table({100, 120, 140}, {100, 200, 300});
    page.Table({100, 120, 140}, {300, 400});
    page.tokenizer->ruledTables[std::size_t(page.Table({500, 520}, {100, 300}))].valid = false;
    auto& h = page.tokenizer->horizontalRules;
    h = {
        {100, 300, 100, 1, 0},    {100, 300, 120, 1, 0},     // path 1: all on borders
        {100, 300, 143, 2, 0},    {100, 300, 400, 2, 0},     // path 2: 3 points below one, and off the grid
        {100, 300, 143.01, 3, 0},                            // 3.01 points below
        {99.5, 300.9, 120, 4, 0}, {99, 300, 120, 5, 0},      // under a point, and a point, beyond the left end
        {100, 301, 100, 6, 0},    {100, 300, 100, unsigned(-1), 0}, // beyond its right end; no path
        {100, 300, 500, 10, 0},                              // on the invalid table only
    };
    page.tokenizer->verticalRules = {{100, 140, 300, 7, 0}, {100, 140, 203, 8, 0}, {100, 140, 203.5, 9, 0}};
    page.writer.CollectTableRuleLines();
    const std::vector<std::string> expected{"7/-1/-1", "7/-1/-1", "8/-1/-1", "2/-1/143", "4/-1/-1", "1/-1/-1"};
    EXPECT_EQ(SuppressedList(*page.tokenizer), expected);
}

// Filled boxes inside a table's grid within 2 points that span whole cells
// take the table's index and suppress their path once; nested boxes (-2)
// stay out.
TEST(MorxStructureTables, CollectTableCellRectangles)
{
    StructurePage page;
    page.Table({100, 120, 140}, {100, 200, 300});
    page.Table({100, 120, 140}, {300, 400});
    struct Case {
        int x, y, w, h, path, mark, expectedMark;
    };
    const Case cases[] = {
        {101, 101, 98, 18, 20, -1, 0},   // one cell, inside by a point
        {100, 100, 203, 20, 21, -1, -1}, // 3 points wider than the grid
        {100, 100, 200, 40, 22, -1, 0},  // four cells
        {100, 100, 100, 20, 23, -2, -2}, // nested
        {150, 100, 50, 20, 24, -1, -1},  // starts inside a cell
        {300, 100, 100, 20, 25, -1, 1},  // the second table's cell
        {102, 102, 96, 16, 20, -1, 0},   // 2 points in: the same path again
        {97, 100, 103, 20, 27, -1, -1},  // 3 points left of the grid
    };
    for (const Case& c : cases) {
        page.tokenizer->filledBoxes.emplace_back(c.x, c.y, c.w, c.h, c.path, 0);
        page.tokenizer->filledBoxes.back().mark = c.mark;
    }
    page.writer.CollectTableCellRectangles();
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(page.tokenizer->filledBoxes[k].mark, cases[k].expectedMark) << "box " << k;
    const std::vector<std::string> expected{"25/-1/-1", "22/-1/-1", "20/-1/-1"};
    EXPECT_EQ(SuppressedList(*page.tokenizer), expected);
}

// Which table paths a page marks: the ruling lines with table detection,
// the cell shading as well only with the second post-processing step, and
// nothing for ODF text, whose tables draw no shapes.
TEST(MorxStructureTables, TablePathsFollowTheTableSwitches)
{
    struct Case {
        bool detect, postPass;
        Morx::DocumentOutputKind kind;
        std::vector<std::string> expected;
        unsigned marked;
    };
    const Case cases[] = {
        {true, true, Morx::DocumentOutputKind::exactRtf, {"30/-1/-1", "1/-1/-1"}, 1},
        {true, false, Morx::DocumentOutputKind::exactRtf, {"1/-1/-1"}, 0},
        {false, true, Morx::DocumentOutputKind::exactRtf, {}, 0},
        {true, true, Morx::DocumentOutputKind::odfText, {}, 0},
    };
    for (const Case& c : cases) {
        StructurePage page(c.kind);
        page.options.DetectRuledTables = c.detect;
        page.options.TablePostPass = c.postPass;
        page.Table({100, 120}, {100, 200});
        page.tokenizer->horizontalRules = {{100, 200, 100, 1, 0}};
        page.tokenizer->filledBoxes.emplace_back(100, 100, 100, 20, 30, 0);
        page.tokenizer->filledBoxes.back().mark = -1;
        page.writer.MarkTablePaths();
        EXPECT_EQ(SuppressedList(*page.tokenizer), c.expected) << c.detect << c.postPass;
        EXPECT_EQ(page.tokenizer->filledBoxes.back().mark == 0 ? 1u : 0u, c.marked) << c.detect << c.postPass;
    }
}

// The tests the collectors and the shape writers' grid share.
TEST(MorxStructureTables, BorderAndCellTolerances)
{
    const Morx::RuleSegment border{100, 300, 200, 0, 0};
    struct Line {
        double from, to, across;
        bool lies;
    };
    for (const Line& l : {Line{100, 300, 197, true}, Line{100, 300, 203, true}, Line{100, 300, 196.99, false},
                          Line{100, 300, 203.01, false}, Line{99.01, 300.99, 200, true}, Line{99, 300, 200, false},
                          Line{100, 301, 200, false}})
        EXPECT_EQ(Morx::RuleLiesOnBorder(border, l.from, l.to, l.across), l.lies)
            << l.from << " " << l.to << " " << l.across;
    const std::vector<double> xs{100, 200, 300}, ys{100, 120, 140};
    struct Box {
        double left, top, right, bottom;
        bool spans;
    };
    for (const Box& b : {Box{98, 98, 202, 122, true}, Box{97.9, 100, 200, 120, false}, Box{100, 100, 302, 142, true},
                         Box{100, 100, 302.1, 140, false}, Box{100, 100, 197.9, 120, false},
                         Box{100, 121, 200, 122, false}, Box{200, 100, 200, 120, false}})
        EXPECT_EQ(Morx::BoxSpansCells(xs, ys, b.left, b.top, b.right, b.bottom), b.spans)
            << b.left << " " << b.top << " " << b.right << " " << b.bottom;
}

TEST(MorxStructureTables, RectCoversBoxTolerance)
{
    struct Case {
        int x, y, w, h;
        double top, bottom, minTolerance;
        bool covers;
    };
    const Case cases[] = {
        // A box 10 points high: 20 % of it, 2 points.
        {101, 101, 98, 8, 100, 110, 0, true},
        {102, 101, 98, 8, 100, 110, 0, false},
        // 30 points high: the cap of 3.
        {102, 102, 96, 26, 100, 130, 0, true},
        {103, 102, 96, 26, 100, 130, 0, false},
        // A larger minimum tolerance wins.
        {104, 101, 92, 8, 100, 110, 5, true},
    };
    for (const Case& c : cases) {
        const Morx::FilledBox box(c.x, c.y, c.w, c.h, 0, 0);
        EXPECT_EQ(Morx::RectCoversBox(c.bottom, 100, c.top, 200, c.minTolerance, box), c.covers) << c.x << " " << c.y;
    }
}

TEST(MorxStructureTables, BordersMergesAndShading)
{
    struct Case {
        const char* name;
        std::vector<StructurePage::Gap> gaps;
        bool shade;
        std::size_t rows, cells, noneBorders, vmergeFirst, vmergeNext, shaded;
    };
    const Case cases[] = {
        {"full grid", {}, false, 3, 9, 0, 0, 0, 0},
        // The inner vertical rules stop above the last row: one cell there,
        // its top and bottom drawn, no inner sides.
        {"spanning last row", {{false, 1, 140, 160}, {false, 2, 140, 160}}, false, 3, 7, 0, 0, 0, 0},
        // The rule between rows 1 and 2 is missing under the first column.
        {"vertical merge", {{true, 1, 72, 172}}, false, 3, 9, 1, 1, 1, 0},
        {"shaded cell", {}, true, 3, 9, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        StructurePage page;
        const int index = page.Table({100, 120, 140, 160}, {72, 172, 272, 372}, c.gaps);
        if (c.shade) {
            page.tokenizer->filledBoxes.emplace_back(173, 121, 98, 18, 0, 0x00CCEE);
            // 3 points short of the cell's right edge: no shading.
            page.tokenizer->filledBoxes.emplace_back(72, 141, 97, 18, 0, 0x0000FF);
        }
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) {
                Morx::Token* t = page.Word(L"c" + std::to_wstring(r) + std::to_wstring(k), float(80 + 100 * k),
                                           float(110 + 100 * k), float(115 + 20 * r), float(105 + 20 * r), r);
                t->ruledTableIndex = index;
            }
        Morx::Token* first = page.tokenizer->firstOrderedToken;
        EXPECT_EQ(page.writer.MSWordTable(first, 0), first) << c.name;
        const std::string& rtf = page.Rtf();
        EXPECT_EQ(Count(rtf, "\\row"), c.rows) << c.name;
        EXPECT_EQ(Count(rtf, "\\cell\n"), c.cells) << c.name << rtf;
        EXPECT_EQ(Count(rtf, "\\cellx"), c.cells) << c.name;
        EXPECT_EQ(Count(rtf, "\\brdrnone"), c.noneBorders) << c.name << rtf;
        EXPECT_EQ(Count(rtf, "\\clvmgf"), c.vmergeFirst) << c.name;
        EXPECT_EQ(Count(rtf, "\\clvmrg"), c.vmergeNext) << c.name;
        EXPECT_EQ(Count(rtf, "\\clcbpat"), c.shaded) << c.name;
        EXPECT_NE(rtf.find("\\cellx7440"), std::string::npos) << c.name;
        // Every cell text is written once (a merged cell holds both texts).
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(Count(rtf, "c" + std::to_string(r) + std::to_string(k)), 1u) << c.name;
        EXPECT_TRUE(page.warnings.empty());
    }
}

TEST(MorxStructureTables, OdfTableKeepsRowsAndColumns)
{
    StructurePage page(Morx::DocumentOutputKind::odfText);
    const int index = page.Table({100, 120, 140}, {72, 172, 272, 372}, {{false, 1, 120, 140}});
    for (int r = 0; r < 2; ++r)
        page.Word(L"r" + std::to_wstring(r), 80, 110, float(115 + 20 * r), float(105 + 20 * r), r)->ruledTableIndex = index;
    page.writer.MSWordTable(page.tokenizer->firstOrderedToken, 0);
    const std::string& body = page.writer.odfBody.text;
    EXPECT_EQ(Count(body, "<table:table "), 1u);
    EXPECT_EQ(Count(body, "<table:table-column "), 3u);
    EXPECT_EQ(Count(body, "<table:table-row "), 2u);
    EXPECT_EQ(Count(body, "table:number-columns-spanned=\"2\""), 1u);
    EXPECT_EQ(Count(body, "<table:covered-table-cell />"), 1u);
    EXPECT_NE(page.writer.odfStyles.text.find("fo:border-top=\"0.5pt solid #000000\""), std::string::npos);
    EXPECT_NE(body.find(">r0</text:span>"), std::string::npos) << body;
}

TEST(MorxStructureTables, MarginsFittedToTheContentReachTheTablesRules)
{
    struct Case {
        const char* name;
        std::vector<int> ys, xs;  // no table when empty
        bool valid;
        float footTop, footBottom;  // a second word at the page's foot, or none (0)
        double left, right, top;
    };
    // The text: one word from x 60 to 200, its top at 60.
    const Case cases[] = {
        {"text alone", {}, {}, true, 0, 0, 59, 72, 60},
        {"a table's rules widen all sides", {40, 80}, {50, 300, 580}, true, 0, 0, 49, 22, 40},
        {"a table in no use does not", {40, 80}, {50, 300, 580}, false, 0, 0, 59, 72, 60},
        // Text 7 points above the foot lifts the top margin by 8.
        {"text at the foot", {}, {}, true, 775, 785, 59, 72, 52},
        {"text and rules end together", {40, 785}, {50, 580}, true, 775, 785, 49, 22, 32},
        // The rules reach further down than the text: the top stays.
        {"rules below the text", {40, 785}, {50, 580}, true, 0, 0, 49, 22, 40},
    };
    for (const Case& c : cases) {
        StructurePage page;
        if (!c.ys.empty()) {
            page.Table(c.ys, c.xs);
            page.tokenizer->ruledTables.back().valid = c.valid;
        }
        page.Word(L"word", 60, 200, 70, 60, 0);
        if (c.footBottom > 0) page.Word(L"foot", 60, 150, c.footBottom, c.footTop, 1);
        page.writer.FitMarginsToContent(page.tokenizer->firstOrderedToken);
        EXPECT_EQ(page.writer.marginLeft, c.left) << c.name;
        EXPECT_EQ(page.writer.marginRight, c.right) << c.name;
        EXPECT_EQ(page.writer.marginTop, c.top) << c.name;
        EXPECT_EQ(page.writer.marginBottom, 1) << c.name;
    }
}

TEST(MorxStructureTables, TooWideTableIsPositionedTextWithOneWarning)
{
    StructurePage page;
    std::vector<int> xs;
    for (int k = 0; k <= 64; ++k) xs.push_back(10 + 9 * k);
    const int index = page.Table({100, 120, 140, 160}, xs);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 64; k += 8)
            page.Word(L"v", float(xs[std::size_t(k)] + 1), float(xs[std::size_t(k)] + 6), float(115 + 20 * r),
                      float(105 + 20 * r), r)->ruledTableIndex = index;
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    ASSERT_EQ(page.warnings.size(), 1u);
    EXPECT_NE(page.warnings[0].text.find(L"64 columns"), std::wstring::npos);
    EXPECT_EQ(page.Rtf().find("\\trowd"), std::string::npos);
    EXPECT_EQ(Count(page.Rtf(), "v"), 24u);
}

TEST(MorxStructureTables, ZeroHeightItemInATallCellEnds)
{
    StructurePage page;
    const int index = page.Table({50, 740, 760, 780}, {72, 300, 540});
    page.Word(L"flat", 80, 120, 730, 730, 0)->ruledTableIndex = index;
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    const auto result = Tavro::Test::RunLimitedText([&] {
        page.writer.MSWordTable(page.tokenizer->firstOrderedToken, 0);
        return std::to_string(Count(page.Rtf(), "\\pard\\intbl"));
    }, limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_LE(std::stoul(result.output), 510u);
}

TEST(MorxStructureTables, GridRowsOfFlowingRtf)
{
    StructurePage page(Morx::DocumentOutputKind::flowingRtf);
    for (int k = 0; k < 3; ++k) page.Word(L"g" + std::to_wstring(k), float(72 + 150 * k), float(100 + 150 * k), 110, 100, 0)->column = k + 1;
    page.Word(L"h", 222, 250, 130, 120, 1)->column = 2;
    // A second item of the same cell joins it.
    page.Word(L"i", 260, 270, 130, 120, 1)->column = 2;
    page.writer.lastPlainItemY = 0;
    Morx::Token* last = page.writer.WriteRTFGridRows(page.tokenizer->firstOrderedToken);
    EXPECT_EQ(last, page.tail);
    const std::string& rtf = page.Rtf();
    for (const char* boundary : {"\\cellx2880", "\\cellx5760", "\\cellx8640"}) EXPECT_EQ(Count(rtf, boundary), 2u);
    EXPECT_EQ(Count(rtf, "\\row}"), 2u);
    // The second row: an empty first cell, "h", an empty last cell.
    EXPECT_NE(rtf.find("\n{}\\cell{"), std::string::npos) << rtf;
    EXPECT_EQ(Count(rtf, "\\cell"), 6u + 6u) << rtf;
}

// --- flowing paragraphs

struct FlowCase {
    const char* name;
    std::vector<std::pair<float, float>> lines;  // left, right of each line
    int layoutAlignment;
    const char* rtfHead;
    const char* odfAlign;
};

const FlowCase kFlowCases[] = {
    {"justified", {{72, 540}, {72, 540}, {72, 540}}, 4, "\\qj ", "fo:text-align=\"justify\""},
    {"left", {{72, 530}, {72, 400}, {72, 300}}, 1, "\\ql ", "fo:text-align=\"start\""},
    {"centred title", {{256, 356}}, 1, "\\qc ", "fo:text-align=\"center\""},
    {"flush-right date", {{450, 540}}, 1, "\\qr ", "fo:text-align=\"end\""},
    {"first-line indent", {{90, 540}, {72, 540}, {72, 540}, {72, 300}}, 4, "\\fi360", "fo:text-indent=\"18.00pt\""},
};

TEST(MorxStructureFlowing, ParagraphHeads)
{
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::odfText}) {
        for (const FlowCase& c : kFlowCases) {
            StructurePage page(kind);
            // A line over the whole text width, a group of its own.
            page.Word(L"wide", 72, 540, 60, 50, 0, 0);
            for (std::size_t k = 0; k < c.lines.size(); ++k) {
                Morx::Token* t = page.Word(L"q" + std::to_wstring(k) + L"z", c.lines[k].first, c.lines[k].second,
                                           float(112 + 12 * k), float(102 + 12 * k), int(k + 1), 1);
                t->paragraph = true;
                t->AsText().paragraphAlignment = c.layoutAlignment;
            }
            page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
            if (kind == Morx::DocumentOutputKind::exactRtf) {
                EXPECT_NE(page.Rtf().find(c.rtfHead), std::string::npos) << c.name << "\n" << page.Rtf();
                for (std::size_t k = 0; k < c.lines.size(); ++k)
                    EXPECT_EQ(Count(page.Rtf(), "q" + std::to_string(k) + "z"), 1u) << c.name;
            } else {
                EXPECT_NE(page.writer.odfAutomaticStyles.text.find(c.odfAlign), std::string::npos)
                    << c.name << "\n" << page.writer.odfAutomaticStyles.text;
                // One paragraph after the wide line holds the block.
                const std::string& body = page.writer.odfBody.text;
                EXPECT_EQ(TextParagraphs(body.substr(body.find(">wide<"))), 1u) << c.name << body;
            }
        }
    }
}

// A justified block is written left-aligned, and a block of lines ending
// short of the margin without its end indent, when the options say so.
TEST(MorxStructureFlowing, JustificationAndEndIndentCanBeTurnedOff)
{
    for (const bool off : {false, true}) {
        for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::odfText}) {
            for (const std::size_t c : {std::size_t(0), std::size_t(1)}) {
                const FlowCase& flow = kFlowCases[c];
                StructurePage page(kind);
                page.options.NoJustification = off;
                page.options.NoRightIndent = off;
                page.Word(L"wide", 72, 540, 60, 50, 0, 0);
                for (std::size_t k = 0; k < flow.lines.size(); ++k) {
                    Morx::Token* t = page.Word(L"q" + std::to_wstring(k) + L"z", flow.lines[k].first,
                                               flow.lines[k].second, float(112 + 12 * k), float(102 + 12 * k),
                                               int(k + 1), 1);
                    t->paragraph = true;
                    t->AsText().paragraphAlignment = flow.layoutAlignment;
                }
                page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
                const std::string& out =
                    kind == Morx::DocumentOutputKind::exactRtf ? page.Rtf() : page.writer.odfAutomaticStyles.text;
                SCOPED_TRACE(std::string(flow.name) + (off ? " off" : " on") + "\n" + out);
                const bool rtf = kind == Morx::DocumentOutputKind::exactRtf;
                const std::string justified = rtf ? "\\qj " : "fo:text-align=\"justify\"";
                if (c == 0) EXPECT_EQ(out.find(justified) != std::string::npos, !off);
                // The left-aligned block of short lines keeps an end indent
                // unless told not to (the wide line has none either way).
                const std::regex endIndent(rtf ? "\\\\ri[1-9]" : "fo:margin-right=\"[1-9]");
                if (c == 1) EXPECT_EQ(std::regex_search(out, endIndent), !off);
            }
        }
    }
}

// A block of lines ending short of the margin keeps room for eight average
// type sizes (here 10 points) at its end indent, three with NarrowRightRoom.
TEST(MorxStructureFlowing, NarrowRightRoomShortensTheSlack)
{
    int indents[2] = {-1, -1};
    for (const bool narrow : {false, true}) {
        const FlowCase& flow = kFlowCases[1];
        StructurePage page;
        page.options.NarrowRightRoom = narrow;
        page.Word(L"wide", 72, 540, 60, 50, 0, 0);
        for (std::size_t k = 0; k < flow.lines.size(); ++k)
            page.Word(L"q" + std::to_wstring(k) + L"z", flow.lines[k].first, flow.lines[k].second,
                      float(112 + 12 * k), float(102 + 12 * k), int(k + 1), 1)
                ->paragraph = true;
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        std::smatch m;
        const std::string rtf = page.Rtf();
        ASSERT_TRUE(std::regex_search(rtf, m, std::regex("\\\\ri([0-9]+)\\\\sb"))) << rtf;
        indents[narrow] = std::stoi(m[1]);
    }
    EXPECT_EQ(indents[1] - indents[0], 5 * 20);
}

// The ODF end margin of a block of several lines is the end indent less an
// average type size (10-point words: 20 twips), never below zero: the
// ragged block keeps most of its indent. In a region's column it is less
// four line sizes (19 half-points for 10-point lines: the average less one).
TEST(MorxStructureFlowing, OdfEndMarginLeavesAnAverageTypeSize)
{
    struct Case {
        const char* name;
        bool column;
        std::vector<std::pair<float, float>> lines;  // left and right
        int slack;                                   // twips
    };
    const Case cases[] = {
        {kFlowCases[0].name, false, kFlowCases[0].lines, 20},
        {kFlowCases[1].name, false, kFlowCases[1].lines, 20},
        {"ragged column", true, {{72, 200}, {72, 199}, {72, 198}}, 4 * 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rtfIndent = 0;
        std::string odfMargin;
        for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::odfText}) {
            StructurePage page(kind);
            if (c.column) {
                page.tokenizer->colParRegions.assign(1, {});
                page.tokenizer->colParRegions.push_back({{1430, 4360}, {6510, 4360}});
                Morx::Token* start = nullptr;
                for (std::size_t k = 0; k < c.lines.size(); ++k) {
                    const float bottom = float(100 + 14 * k);
                    for (const auto& [text, x1, x2] : {std::tuple{L"alpha", c.lines[k].first, 100.0f},
                                                       std::tuple{L"words", 103.0f, c.lines[k].second}}) {
                        Morx::Token* t = page.Word(text, x1, x2, bottom, bottom - 10, int(k) + 1);
                        if (!start) start = t;
                        t->colParRegion = 1;
                        t->rightEdge = t->x2;
                    }
                }
                start->colParMarker = 1;
                Morx::Token* other = page.Word(L"zz", 330, 350, 112, 102, 1);
                other->colParRegion = 1;
                other->colParColumn = 2;
                other->colParMarker = 6;
                page.writer.WriteColumnRegionBlock(start, 0, 0, 0, 0);
            } else {
                page.Word(L"wide", 72, 540, 60, 50, 0, 0);
                for (std::size_t k = 0; k < c.lines.size(); ++k)
                    page.Word(L"q" + std::to_wstring(k) + L"z", c.lines[k].first, c.lines[k].second,
                              float(112 + 12 * k), float(102 + 12 * k), int(k + 1), 1)
                        ->paragraph = true;
                page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
            }
            if (kind == Morx::DocumentOutputKind::exactRtf) {
                std::smatch m;
                const std::string rtf = page.Rtf();
                ASSERT_TRUE(std::regex_search(rtf, m, std::regex("\\\\ri(-?[0-9]+)\\\\sb"))) << rtf;
                rtfIndent = std::stoi(m[1]);
            } else {
                // The block's style has the largest end margin; the single
                // lines around it have none.
                const std::string& styles = page.writer.odfAutomaticStyles.text;
                const std::regex margin("fo:margin-right=\"([-0-9.]+)pt\"");
                double most = -1e9;
                for (auto it = std::sregex_iterator(styles.begin(), styles.end(), margin); it != std::sregex_iterator();
                     ++it)
                    if (std::stod((*it)[1]) > most) most = std::stod((*it)[1]), odfMargin = (*it)[1];
            }
        }
        const int expected = std::max(rtfIndent - c.slack, 0);
        ASSERT_GT(expected, 0) << "the block keeps an end indent";
        char text[32];
        std::snprintf(text, sizeof text, "%d.%02d", expected / 20, (expected % 20) * 5);
        EXPECT_EQ(odfMargin, text) << "RTF end indent " << rtfIndent;
    }
}

// Filler lines: a paragraph far below the one before it is moved down by
// empty lines of its own height, in every format alike, until less than a
// line of room is left for its space before.
std::size_t FillerLines(Morx::DocumentOutputKind kind, const std::string& out)
{
    const std::regex filler(kind == Morx::DocumentOutputKind::exactRtf ? "\\\\sb0\\\\sl-[0-9]+\\\\slmult0 \\\\par\\\\pard"
                            : kind == Morx::DocumentOutputKind::odfText
                                ? "fo:margin-left=\"[0-9.]+pt\" fo:margin-top=\"0.00pt\" fo:line-height=\"[0-9.]+pt\""
                                : "<w:ind w:left=\"[0-9]+\" />\n      <w:rPr>\n        <w:sz w:val=\"24\" />");
    return std::size_t(std::distance(std::sregex_iterator(out.begin(), out.end(), filler), std::sregex_iterator()));
}

TEST(MorxStructureFlowing, FillerLinesInEveryFormat)
{
    std::size_t rtfLines = 0;
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::odfText,
                            Morx::DocumentOutputKind::wordprocessingML}) {
        StructurePage page(kind);
        page.Word(L"top", 72, 540, 60, 50, 0, 0)->paragraph = true;
        page.Word(L"far", 72, 200, 400, 390, 1, 1)->paragraph = true;
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& out = kind == Morx::DocumentOutputKind::exactRtf  ? page.Rtf()
                                 : kind == Morx::DocumentOutputKind::odfText ? page.writer.odfAutomaticStyles.text
                                                                             : page.writer.wmlBody.text;
        const std::size_t lines = FillerLines(kind, out);
        if (kind == Morx::DocumentOutputKind::exactRtf) rtfLines = lines;
        // 340 points of room at 11.5 points a line.
        EXPECT_GT(lines, 20u) << out;
        EXPECT_EQ(lines, rtfLines) << out;
        // The text comes after its filler lines, once.
        const std::string& text = kind == Morx::DocumentOutputKind::odfText ? page.writer.odfBody.text : out;
        EXPECT_EQ(Count(text, "far"), 1u);
    }
    // With a positioned paragraph's frame there are none.
    StructurePage page(Morx::DocumentOutputKind::odfText);
    page.Word(L"top", 72, 540, 60, 50, 0, 0)->paragraph = true;
    page.Word(L"far", 72, 200, 400, 390, 1, 1)->paragraph = true;
    page.writer.lastColumnItemY = 0;
    page.writer.WriteFlowingParagraph(page.tokenizer->firstOrderedToken, false, false, 0, 0, 0);
    const std::size_t before = page.writer.odfAutomaticStyles.text.size();
    page.writer.lastColumnItemY = 1;
    page.writer.WriteFlowingParagraph(page.tail, false, true, 0, 0, 0);
    EXPECT_EQ(FillerLines(Morx::DocumentOutputKind::odfText, page.writer.odfAutomaticStyles.text.substr(before)), 0u);
}

// In a word-processing package a band of shapes in flow that the filler
// lines pass goes into the filler line where the text has passed it, above
// the paragraph that follows.
TEST(MorxStructureFlowing, ShapesInFlowJoinTheFillerLines)
{
    StructurePage page(Morx::DocumentOutputKind::wordprocessingML);
    page.options.WriterFlagP = true;
    Morx::ShapeRecorder recorder(page.writer.pageShapes);
    recorder.OnStrokedSegments({{72, 200, 300, 200}}, 0xFF0000FF, 1);
    page.writer.WritePageShapes(nullptr, 0);
    ASSERT_EQ(page.writer.shapeBands.size(), 1u);
    page.Word(L"top", 72, 540, 60, 50, 0, 0)->paragraph = true;
    page.Word(L"far", 72, 200, 400, 390, 1, 1)->paragraph = true;
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    const std::string& body = page.writer.wmlBody.text;
    const std::size_t shape = body.find("z-index:-");
    ASSERT_NE(shape, std::string::npos) << body;
    EXPECT_LT(shape, body.find(">far<")) << body;
    EXPECT_GT(shape, body.find(">top<")) << body;
    // It stands in a filler line: the paragraph holding it has no text.
    const std::size_t start = body.rfind("<w:p>", shape);
    EXPECT_EQ(body.substr(start, shape - start).find("<w:t"), std::string::npos) << body;
}

// A single line set flush right keeps a left indent of its left edge less
// an average type size (here 10 points).
TEST(MorxStructureFlowing, SingleRightAlignedLineKeepsItsLeftIndent)
{
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::odfText,
                            Morx::DocumentOutputKind::wordprocessingML}) {
        StructurePage page(kind);
        page.Word(L"wide", 72, 540, 60, 50, 0, 0);
        page.Word(L"dated", 400, 538, 84, 74, 1, 1)->paragraph = true;
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& out = kind == Morx::DocumentOutputKind::exactRtf  ? page.Rtf()
                                 : kind == Morx::DocumentOutputKind::odfText ? page.writer.odfAutomaticStyles.text
                                                                             : page.writer.wmlBody.text;
        const std::string expected = kind == Morx::DocumentOutputKind::exactRtf  ? "\\qr \\li7600\\sb"
                                     : kind == Morx::DocumentOutputKind::odfText ? "fo:margin-left=\"380.00pt\""
                                                                                 : "<w:ind w:left=\"7600\"";
        EXPECT_NE(out.find(expected), std::string::npos) << out;
    }
}

TEST(MorxStructureFlowing, HyphenAtLineEndJoinsTheWord)
{
    StructurePage page(Morx::DocumentOutputKind::flowingRtf);
    page.Word(L"a hyphen-", 72, 540, 112, 102, 0, 0)->paragraph = true;
    page.Word(L"ated word", 72, 540, 124, 114, 1, 0)->paragraph = true;
    page.Word(L"ends 2-", 72, 540, 136, 126, 2, 0)->paragraph = true;
    page.Word(L"then here", 72, 300, 148, 138, 3, 0)->paragraph = true;
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    const std::string& rtf = page.Rtf();
    EXPECT_NE(rtf.find("hyphen"), std::string::npos);
    EXPECT_EQ(rtf.find("hyphen-"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("ated word"), std::string::npos);
    EXPECT_NE(rtf.find("2-"), std::string::npos) << rtf;
    EXPECT_EQ(Count(rtf, "\\par\\pard"), 1u) << rtf;
}

// One flowing paragraph of 10-point lines 12 points apart (each line a
// token from its left to its right), written in the given format; the
// options are set by the caller's hook.
struct FlowLine {
    const wchar_t* text;
    float left, right;
};

std::string WriteFlowLines(Morx::DocumentOutputKind kind, const std::vector<FlowLine>& lines,
                           const std::function<void(Morx::Options&)>& set = nullptr)
{
    StructurePage page(kind);
    if (set) set(page.options);
    for (std::size_t k = 0; k < lines.size(); ++k)
        page.Word(lines[k].text, lines[k].left, lines[k].right, float(112 + 12 * k), float(102 + 12 * k), int(k))
            ->paragraph = true;
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    return kind == Morx::DocumentOutputKind::odfText             ? page.writer.odfBody.text
           : kind == Morx::DocumentOutputKind::wordprocessingML ? page.writer.GetWMLBodyStream().text
                                                                : page.Rtf();
}

// Whether a line break comes between two words of the output (RTF \\line,
// ODF line-break, WordprocessingML br).
bool BreakBetween(const std::string& out, const std::string& a, const std::string& b)
{
    const std::size_t from = out.find(a), to = out.find(b);
    if (from == std::string::npos || to == std::string::npos || to < from) return false;
    const std::string between = out.substr(from, to - from);
    return between.find("\\line") != std::string::npos || between.find("<text:line-break/>") != std::string::npos ||
           between.find("<w:br />") != std::string::npos;
}

// Which line ends of a flowing paragraph keep their break: a line ending
// well short of the block's right edge, a line holding a web address, any
// line of a paragraph whose last line is short against its line count, a
// line ending further short of the flow width than that allows; not a full
// line of a wide paragraph, nor a short one with line-break
// detection off or when reflowing with the line-end rule off (ReflowMode 2).
TEST(MorxStructureFlowing, LineEndsKeepTheirBreaksByTheirWidth)
{
    const std::vector<FlowLine> shortSecond{
        {L"qa one", 72, 540}, {L"qb two", 72, 400}, {L"qc three", 72, 540}, {L"qd four", 72, 300}};
    const std::vector<FlowLine> address{
        {L"qa see www.example.com", 72, 540}, {L"qb two", 72, 540}, {L"qc three", 72, 540}, {L"qd four", 72, 300}};
    // 15 points short: less than the type's size, more than the last
    // line's width per line allows (500 twips).
    const std::vector<FlowLine> nearlyFull{
        {L"qa one", 72, 540}, {L"qb two", 72, 525}, {L"qc three", 72, 540}, {L"qd four", 72, 172}};
    const std::vector<FlowLine> shortLast{
        {L"qa one", 72, 540}, {L"qb two", 72, 540}, {L"qc three", 72, 540}, {L"qd four", 72, 540}, {L"qe", 72, 140}};
    struct Case {
        const char* name;
        const std::vector<FlowLine>* lines;
        std::function<void(Morx::Options&)> set;
        const char *a, *b;
        bool kept;
    } cases[] = {
        {"short line", &shortSecond, nullptr, "qb", "qc", true},
        {"full line", &shortSecond, nullptr, "qa", "qb", false},
        {"short line, detection off", &shortSecond, [](Morx::Options& o) { o.LineBreakDetection = false; }, "qb",
         "qc", false},
        {"short line, reflowing", &shortSecond, [](Morx::Options& o) { o.ReflowMode = 2; }, "qb", "qc", false},
        {"web address", &address, nullptr, "qa", "qb", true},
        {"line after it", &address, nullptr, "qb", "qc", false},
        {"short last line", &shortLast, nullptr, "qb", "qc", true},
        {"nearly full line", &nearlyFull, nullptr, "qb", "qc", true},
        {"full line before it", &nearlyFull, nullptr, "qa", "qb", false},
        // Plain paragraphs, and the plain layout that sets them, keep every
        // line break.
        {"full line, plain paragraphs", &shortSecond, [](Morx::Options& o) { o.PlainParagraphs = true; }, "qa", "qb",
         true},
        {"full line, plain layout", &shortSecond, [](Morx::Options& o) { o.WriterFlagB = true; }, "qa", "qb", true},
    };
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::odfText,
                            Morx::DocumentOutputKind::wordprocessingML}) {
        for (const Case& c : cases) {
            const std::string out = WriteFlowLines(kind, *c.lines, c.set);
            EXPECT_EQ(BreakBetween(out, c.a, c.b), c.kept) << c.name << " (kind " << int(kind) << ")\n" << out;
            // Never a break at the paragraph's end.
            const std::string last = Corvane::Bast::WStrToStr(c.lines->back().text);
            EXPECT_FALSE(BreakBetween(out + "qzend", last, "qzend")) << c.name << "\n" << out;
        }
    }
}

// A right-to-left paragraph's lines start at its right edge and end at its
// left: each line end keeps its break by the same rules as a left-to-right
// one, mirrored (a short last line against the line count, a line ending
// short of the flow width), and a full line flows on.
TEST(MorxStructureFlowing, RightToLeftLineEndsKeepTheirBreaksByTheirWidth)
{
    // Line k is one Hebrew word of four letters k.
    const auto word = [](int k) { return std::wstring(4, wchar_t(0x05d0 + k)); };
    const std::vector<float> shortSecond{72, 130, 72, 312}, nearlyFull{72, 87, 72, 440},
        shortLast{72, 72, 72, 72, 472};
    struct Case {
        const char* name;
        const std::vector<float>* lefts;
        int line;  // the break after this line
        bool kept;
    } cases[] = {
        {"short line", &shortSecond, 1, true},
        {"full line", &shortSecond, 0, false},
        {"short last line", &shortLast, 1, true},
        {"nearly full line", &nearlyFull, 1, true},
        {"full line before it", &nearlyFull, 0, false},
    };
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::odfText,
                            Morx::DocumentOutputKind::wordprocessingML}) {
        // A word as the output holds it.
        const auto written = [&](int k) {
            if (kind != Morx::DocumentOutputKind::exactRtf) return Corvane::Bast::U16ToU8(word(k));
            std::string rtf;
            for (int i = 0; i < 4; ++i) rtf += "\\u" + std::to_string(0x05d0 + k) + "?";
            return rtf;
        };
        for (const Case& c : cases) {
            std::vector<std::wstring> texts;
            for (std::size_t k = 0; k < c.lefts->size(); ++k) texts.push_back(word(int(k)));
            std::vector<FlowLine> lines;
            for (std::size_t k = 0; k < texts.size(); ++k) lines.push_back({texts[k].c_str(), (*c.lefts)[k], 540});
            const std::string out = WriteFlowLines(kind, lines);
            EXPECT_EQ(BreakBetween(out, written(c.line), written(c.line + 1)), c.kept)
                << c.name << " (kind " << int(kind) << ")\n" << out;
        }
    }
    // Its lines start at one right edge: a short last line ending further
    // right than the others is the paragraph's, not one of its own.
    std::vector<std::wstring> texts;
    std::vector<FlowLine> lines;
    for (int k = 0; k < 4; ++k) texts.push_back(word(k));
    for (int k = 0; k < 4; ++k) lines.push_back({texts[std::size_t(k)].c_str(), k < 3 ? 72.0f : 312.0f, 540});
    const std::string rtf = WriteFlowLines(Morx::DocumentOutputKind::exactRtf, lines);
    const std::size_t third = rtf.find("\\u1490?"), fourth = rtf.find("\\u1491?");
    ASSERT_NE(third, std::string::npos) << rtf;
    ASSERT_NE(fourth, std::string::npos) << rtf;
    EXPECT_EQ(rtf.substr(third, fourth - third).find("\\par"), std::string::npos) << rtf;
    EXPECT_NE(rtf.rfind("\\qj", third), std::string::npos) << rtf;
}

// A line indented against its paragraph starts with a line break and a tab
// to its place: a tab stop at the line's left edge in each format.
TEST(MorxStructureFlowing, IndentedLineStartsWithBreakAndTab)
{
    const std::vector<FlowLine> lines{
        {L"qa one", 72, 540}, {L"qb two", 72, 540}, {L"qc three", 108, 540}, {L"qd four", 72, 300}};
    const std::string rtf = WriteFlowLines(Morx::DocumentOutputKind::exactRtf, lines);
    const std::size_t at = rtf.find("qc three");
    ASSERT_NE(at, std::string::npos) << rtf;
    EXPECT_NE(rtf.rfind("\\line\\tab ", at), std::string::npos) << rtf;
    EXPECT_GT(rtf.rfind("\\line\\tab ", at), rtf.find("qb two")) << rtf;
    EXPECT_TRUE(std::regex_search(rtf, std::regex("\\\\tx[0-9]+"))) << rtf;

    StructurePage odf(Morx::DocumentOutputKind::odfText);
    for (std::size_t k = 0; k < lines.size(); ++k)
        odf.Word(lines[k].text, lines[k].left, lines[k].right, float(112 + 12 * k), float(102 + 12 * k), int(k))
            ->paragraph = true;
    odf.writer.WritePageItems(odf.tokenizer->firstOrderedToken);
    // (the space that goes before every ODF tab may stand between them)
    EXPECT_TRUE(std::regex_search(odf.writer.odfBody.text,
                                  std::regex("<text:line-break/></text:span> ?<text:tab/><text:span[^>]*>qc three")))
        << odf.writer.odfBody.text;
    EXPECT_NE(odf.writer.odfAutomaticStyles.text.find("<style:tab-stop style:position="), std::string::npos)
        << odf.writer.odfAutomaticStyles.text;

    const std::string wml = WriteFlowLines(Morx::DocumentOutputKind::wordprocessingML, lines);
    const std::size_t word = wml.find("qc three");
    ASSERT_NE(word, std::string::npos) << wml;
    EXPECT_GT(wml.rfind("<w:br />", word), wml.find("qb two")) << wml;
    EXPECT_NE(wml.find("<w:tab w:val=\"left\""), std::string::npos) << wml;
}

// A hyphen at a line's end inside a paragraph: dropped where the word goes
// on (a token of several words, the broken one of letters), the line running
// on into the next; kept, with the line's break, for a token of one word, a
// broken word holding a slash, digits or a sign, and with
// KeepLineEndHyphens. WordprocessingML keeps every line end so, with its
// hyphen.
TEST(MorxStructureFlowing, LineEndHyphenStaysOrGoesByItsWord)
{
    struct Case {
        const wchar_t* text;
        const char* word;
        bool keepOption;
        bool kept, wmlKept;
    } cases[] = {
        {L"qa broken hyphen-", "hyphen", false, false, true}, {L"one-", "one", false, true, true},
        {L"qa and/or-", "and/or", false, true, true},          {L"qa from 1990-", "1990", false, true, true},
        {L"qa broken hyphen-", "hyphen", true, true, true},
    };
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::odfText,
                            Morx::DocumentOutputKind::wordprocessingML}) {
        for (const Case& c : cases) {
            const std::string out = WriteFlowLines(
                kind, {{c.text, 72, 540}, {L"qb ated word", 72, 540}, {L"qc then", 72, 300}},
                [&](Morx::Options& o) { o.KeepLineEndHyphens = c.keepOption; });
            const bool kept = kind == Morx::DocumentOutputKind::wordprocessingML ? c.wmlKept : c.kept;
            SCOPED_TRACE(std::string(c.word) + " (kind " + std::to_string(int(kind)) + ")\n" + out);
            EXPECT_EQ(out.find(std::string(c.word) + "-") != std::string::npos, kept);
            EXPECT_EQ(BreakBetween(out, c.word, "ated"), kept);
        }
    }
}

// A gap on a paragraph's first line is a tab to the place of the text after
// it; words closer than that are parted by a space, and touching ones by
// nothing.
TEST(MorxStructureFlowing, FirstLineGapIsATab)
{
    StructurePage page;
    for (const auto& [text, x1, x2] : std::vector<std::tuple<const wchar_t*, float, float>>{
             {L"qlabel", 72, 110}, {L"qamount", 200, 240}, {L"qnear", 241.2f, 260}, {L"qtouch", 260.5f, 280}})
        page.Word(text, x1, x2, 112, 102, 0)->paragraph = true;
    page.Word(L"qnext line", 72, 540, 124, 114, 1)->paragraph = true;
    page.Word(L"qlast", 72, 300, 136, 126, 2)->paragraph = true;
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    const std::string& rtf = page.Rtf();
    const auto between = [&](const char* a, const char* b) {
        const std::size_t from = rtf.find(a) + std::strlen(a);
        return rtf.substr(from, rtf.find(b) - from);
    };
    EXPECT_NE(between("qlabel", "qamount").find("\\tab "), std::string::npos) << rtf;
    EXPECT_EQ(between("qamount", "qnear").find("\\tab"), std::string::npos) << rtf;
    EXPECT_EQ(between("qamount", "qnear").substr(0, 1), " ") << rtf;
    EXPECT_NE(between("qnear", "qtouch").substr(0, 1), " ") << rtf;
    // The tab stop at the amount's place.
    EXPECT_NE(rtf.find("\\tx" + std::to_string(int(std::lround((200 - page.writer.marginLeft) * 20)))),
              std::string::npos)
        << rtf;
}

// An ODF run of a flowing paragraph is scaled to its width on the page, as
// an RTF one is: a word set 10 % wider than its text takes in the output
// fonts gets a text style of a larger scale.
TEST(MorxStructureFlowing, OdfRunsTakeTheirWidthOnThePage)
{
    StructurePage page(Morx::DocumentOutputKind::odfText);
    for (int row = 0; row < 2; ++row) {
        Morx::Token* t = page.Word(L"qword", 72, 72 + 330, float(112 + 12 * row), float(102 + 12 * row), row);
        t->paragraph = true;
        t->AsText().outputWidth = 300;
    }
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    const std::string& styles = page.writer.odfStyleBuffer.text;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(styles, m, std::regex("style:text-scale=\"([0-9]+)%\""))) << styles;
    EXPECT_GT(std::stoi(m[1]), 100) << styles;
}

// A paragraph's end drops a line break and, in ODF, a trailing space; a
// backslash of the text before "line" is text and stays.
TEST(MorxStructureFlowing, ParagraphEndsWithoutBreakOrSpace)
{
    const std::string rtf =
        WriteFlowLines(Morx::DocumentOutputKind::exactRtf, {{L"qa one", 72, 540}, {L"qb \\line", 72, 300}});
    EXPECT_NE(rtf.find("qb \\\\line"), std::string::npos) << rtf;
    const std::string odf = WriteFlowLines(Morx::DocumentOutputKind::odfText,
                                           {{L"qa one", 72, 540}, {L"qb two", 72, 540}, {L"qc end ", 72, 300}});
    EXPECT_NE(odf.find("qc end</text:span></text:p>"), std::string::npos) << odf;
}

// The word-processing layout marks the first token of each line and tells
// list labels and bullets from plain text, numbers and dates; a number
// standing before a closing parenthesis is a numbered item's label.
TEST(MorxStructureFlowing, LineStartsAndTextClasses)
{
    struct Case {
        const wchar_t* text;
        int row;
        int lineStart;
        int textClass;
        bool numbered;
    } cases[] = {
        {L"3)", 0, 1, Morx::itemLabel, true},
        {L"First item", 0, 0, Morx::plainText, false},
        {L"12. Twelfth", 1, 1, Morx::itemLabel, false},
        {L"(iv) fourth", 2, 1, Morx::itemLabel, false},
        {L"b)", 2, 0, Morx::itemLabel, false},
        {L"\u2022 point", 3, 1, Morx::bulletMarker, false},
        {L"- dash", 3, 0, Morx::bulletMarker, false},
        {L"-5", 4, 1, Morx::numberText, false},
        {L"1 234,5)", 4, 0, Morx::plainText, true},
        {L"12.50", 5, 1, Morx::numberText, false},
        {L"Dr. Who", 5, 0, Morx::plainText, false},
        {L"4)x", 6, 1, Morx::plainText, false},
        // Letters of other scripts label items too.
        {L"\u0431) \u0432\u0442\u043e\u0440\u043e\u0439", 6, 0, Morx::itemLabel, false},
        {L"\u03b2.", 6, 0, Morx::itemLabel, false},
    };
    StructurePage page;
    for (const Case& c : cases) {
        Morx::Token* t = page.Word(c.text, 72, 100, float(112 + 12 * c.row), float(102 + 12 * c.row), c.row);
        t->AsText().fontId = int(&c - cases);
        t->AsText().isNumber = c.textClass == Morx::numberText;
    }
    // A token that takes no part neither starts a line nor hides one start.
    page.Word(L"unused", 60, 70, 196, 186, 7)->use = false;
    Morx::Token* after = page.Word(L"after", 72, 100, 196, 186, 7);
    page.tokenizer->MarkLineStartsAndTextClasses();
    const Morx::Token* t = page.tokenizer->firstOrderedToken;
    for (const Case& c : cases) {
        const int name = t->AsText().fontId;
        EXPECT_EQ(t->lineStartMarker, c.lineStart) << name;
        EXPECT_EQ(t->AsText().textClass, c.textClass) << name;
        EXPECT_EQ(t->AsText().numberedMarker, c.numbered) << name;
        t = t->next;
    }
    EXPECT_EQ(t->lineStartMarker, 0);
    EXPECT_EQ(after->lineStartMarker, 1);
}

// A narrow paragraph (RTF): a line start indented by more than a few
// percent of the block's width, but less than the indent that opens a line
// with a tab, after a line kept as a break, opens a paragraph of its own
// with a tab; not when the paragraph is a list item, nor in ODF.
TEST(MorxStructureFlowing, SlightlyIndentedLineStartOpensAParagraph)
{
    struct Case {
        const char* name;
        const wchar_t* firstText;
        float indent;
        bool own;
    } cases[] = {
        {"indented line", L"qa one", 80, true},
        {"line at the block's edge", L"qa one", 78, false},
        {"inside a list item", L"1. qa one", 80, false},
    };
    for (const Case& c : cases) {
        StructurePage page;
        page.Word(c.firstText, 72, 272, 112, 102, 0)->paragraph = true;
        page.Word(L"qb two", 72, 200, 124, 114, 1)->paragraph = true;
        page.Word(L"qc three", c.indent, 272, 136, 126, 2)->paragraph = true;
        page.tokenizer->MarkLineStartsAndTextClasses();
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& rtf = page.Rtf();
        const std::size_t at = rtf.find("qc three");
        ASSERT_NE(at, std::string::npos) << c.name << "\n" << rtf;
        const std::size_t own = rtf.rfind("\\par\\sb0\t", at);
        EXPECT_EQ(own != std::string::npos && own > rtf.find("qb two"), c.own) << c.name << "\n" << rtf;
        EXPECT_EQ(BreakBetween(rtf, "qb two", "qc three"), !c.own) << c.name << "\n" << rtf;
    }
    StructurePage odf(Morx::DocumentOutputKind::odfText);
    odf.Word(L"qa one", 72, 272, 112, 102, 0)->paragraph = true;
    odf.Word(L"qb two", 72, 200, 124, 114, 1)->paragraph = true;
    odf.Word(L"qc three", 80, 272, 136, 126, 2)->paragraph = true;
    odf.tokenizer->MarkLineStartsAndTextClasses();
    odf.writer.WritePageItems(odf.tokenizer->firstOrderedToken);
    EXPECT_TRUE(BreakBetween(odf.writer.odfBody.text, "qb two", "qc three")) << odf.writer.odfBody.text;
}

// Flowing RTF: a numbered item's label left alone at the very end of the
// page's text is written (its item goes on on the next page), as is the
// label of an item that goes on here.
TEST(MorxStructureFlowing, LabelLeftAtTheEndOfThePageIsKept)
{
    struct Case {
        const wchar_t* label;
        const wchar_t* after;
        bool written;
    } cases[] = {{L"3)", nullptr, true}, {L"qz", nullptr, true}, {L"3)", L"qy item", true}};
    for (const Case& c : cases) {
        StructurePage page(Morx::DocumentOutputKind::flowingRtf);
        page.Word(L"qa one", 72, 540, 112, 102, 0)->paragraph = true;
        page.Word(L"qb two", 72, 300, 124, 114, 1)->paragraph = true;
        page.Word(c.label, 72, 90, 136, 126, 2)->paragraph = true;
        if (c.after) page.Word(c.after, 94, 140, 136, 126, 2)->paragraph = true;
        page.tokenizer->MarkLineStartsAndTextClasses();
        page.writer.lastColumnItemY = 0;
        Morx::Token* done = page.writer.WriteFlowingParagraph(page.tokenizer->firstOrderedToken, false, false, 0, 0, 0);
        const std::string name = Corvane::Bast::WStrToStr(c.label);
        EXPECT_EQ(page.Rtf().find(name) != std::string::npos, c.written) << name << "\n" << page.Rtf();
        EXPECT_EQ(done, c.written ? page.tail : nullptr) << name;
        EXPECT_NE(page.Rtf().find("qb two"), std::string::npos);
        // Nor does the paragraph end in a line break.
        EXPECT_FALSE(BreakBetween(page.Rtf() + "qzend", "qb two", "qzend") && !c.written) << page.Rtf();
    }
}

// RTF: a word whose leader reaches past its right edge, by however little,
// is followed by a dotted-leader tab to the leader's end; the block's last
// word is followed by a space unless it ends in one or in a hyphen.
TEST(MorxStructureFlowing, LeaderTabsAndTheSpaceAfterTheLastWord)
{
    struct Case {
        const wchar_t* text;
        float leader;  // how far the leader reaches past the word; < 0: none
        const char* after;  // what the RTF holds between the word and the paragraph's end
    } cases[] = {
        {L"qa title", -1, " "},
        {L"qa title", 0.5f, "\\tab  "},
        {L"qa title", 20, "\\tab  "},
        {L"qa broken-", -1, ""},
    };
    for (const Case& c : cases) {
        const std::string name = Corvane::Bast::WStrToStr(c.text);
        SCOPED_TRACE(name + " " + std::to_string(c.leader));
        StructurePage page;
        page.Word(L"qb head", 72, 160, 100, 90, 0)->paragraph = true;
        Morx::Token* t = page.Word(c.text, 72, 200, 112, 102, 1);
        t->paragraph = true;
        if (c.leader >= 0) t->leaderEndX = 200 + c.leader;
        page.tokenizer->MarkLineStartsAndTextClasses();
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& rtf = page.Rtf();
        const std::size_t at = rtf.find(name);
        ASSERT_NE(at, std::string::npos) << rtf;
        const std::size_t end = std::min(rtf.find("\\par", at), rtf.size());
        const std::string between = rtf.substr(at + name.size(), end - at - name.size());
        EXPECT_EQ(rtf.find("\\tldot") != std::string::npos, c.leader >= 0) << rtf;
        const std::string after = c.after;
        EXPECT_EQ(between.substr(between.size() - std::min(between.size(), after.size())), after) << between;
        if (after.empty()) EXPECT_TRUE(between.empty() || between.back() != ' ') << between;
        EXPECT_EQ(between.find("\\tab") != std::string::npos, c.leader >= 0) << between;
    }
}

// Raised and lowered words of a flowing paragraph (10-point type): each RTF
// run says its offset from the line's baseline in half-points (an underscore
// on the baseline is lifted by one), a drop goes no deeper than a fifth of
// the largest type (4) and a rise no higher than 10; WordprocessingML gets small
// offsets as run positions.
TEST(MorxStructureFlowing, RaisedAndLoweredWordsKeepTheirOffset)
{
    struct Case {
        const wchar_t* text;
        float x1, x2, bottom, top;
        const char* rtf;
    } cases[] = {
        {L"qbase", 72, 110, 112, 102, "\\up0"}, {L"qsup", 112, 124, 109, 99, "\\up6"},
        {L"qsub", 126, 140, 114, 104, "\\dn4"}, {L"qdeep", 142, 160, 118, 108, "\\dn4"},
        {L"qhigh", 162, 180, 104, 94, "\\up10"}, {L"q_u", 182, 200, 112, 102, "\\up1"},
    };
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::wordprocessingML}) {
        StructurePage page(kind);
        for (const Case& c : cases) {
            Morx::Token* t = page.Word(c.text, c.x1, c.x2, c.bottom, c.top, 0, 0);
            t->rowValue = 112;
            t->paragraph = true;
        }
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        if (kind == Morx::DocumentOutputKind::exactRtf) {
            const std::string& rtf = page.Rtf();
            for (const Case& c : cases) {
                const std::string word = Corvane::Bast::WStrToStr(c.text);
                const std::size_t at = rtf.find(word);
                ASSERT_NE(at, std::string::npos) << word << "\n" << rtf;
                const std::size_t up = rtf.rfind("\\up", at), dn = rtf.rfind("\\dn", at);
                const std::size_t from = up == std::string::npos ? dn : dn == std::string::npos ? up : std::max(up, dn);
                ASSERT_NE(from, std::string::npos) << word << "\n" << rtf;
                EXPECT_EQ(rtf.substr(from, rtf.find(' ', from) - from), c.rtf) << word << "\n" << rtf;
            }
        } else {
            const std::string& wml = page.writer.GetWMLBodyStream().text;
            EXPECT_NE(wml.find("<w:position w:val=\"-4\" />"), std::string::npos) << wml;
            EXPECT_EQ(wml.find("<w:position w:val=\"6\""), std::string::npos) << "beyond the run writer's range";
        }
    }
}

// A token alone on a block's last line takes over the width percentage of
// the line before when it is set wider, or narrower by 1 at most (and is
// then scaled as a long run, \\charscalex of 110 less 1.5); otherwise, or
// with company on its line, it keeps its own (130 and 104 percent here,
// written as 125 and 101).
TEST(MorxStructureFlowing, LastLineTakesTheWidthOfTheLineBefore)
{
    struct Case {
        const char* name;
        float lastWidthPercent;
        bool company;
        const char* lastScale;
    } cases[] = {
        {"wider, alone", 130, false, "\\charscalex108"},
        {"wider, with company", 130, true, "\\charscalex125"},
        {"much narrower, alone", 104, false, "\\charscalex101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructurePage page;
        // Each token's text takes 300 points in the output fonts.
        const auto word = [&](const wchar_t* text, float left, float percent, int row) {
            Morx::Token* t =
                page.Word(text, left, left + 3 * percent, float(112 + 12 * row), float(102 + 12 * row), row);
            t->paragraph = true;
            t->AsText().outputWidth = 300;
        };
        word(L"qfirst", 72, 130, 0);
        word(L"qprev", 72, 110, 1);
        word(L"qlast", 72, c.lastWidthPercent, 2);
        if (c.company) word(L"qmore", 72 + 3 * c.lastWidthPercent + 6, 10, 2);
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& rtf = page.Rtf();
        const auto scaleBefore = [&](const char* word) {
            const std::size_t at = rtf.find(word);
            const std::size_t from = at == std::string::npos ? at : rtf.rfind("\\charscalex", at);
            return from == std::string::npos ? std::string() : rtf.substr(from, rtf.find(' ', from) - from);
        };
        EXPECT_EQ(scaleBefore("qprev"), "\\charscalex107") << rtf;
        EXPECT_EQ(scaleBefore("qlast"), c.lastScale) << rtf;
    }
}

// Where the measurement of flowing lines ends a block: the paragraphs an
// ODF page gets for lines of 10-point words 12 points apart (each line's
// left, right, text and the extra drop above it).
TEST(MorxStructureFlowing, BlockMeasurementEndsBlocksByItsRules)
{
    struct Line {
        float left, right;
        const wchar_t* text;
        float drop;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::size_t paragraphs;
    };
    const Line full{72, 540, L"text", 0}, indented{90, 540, L"text", 0};
    const Case cases[] = {
        {"one block of full lines", {full, full, full, full}, 1},
        {"a list item after a short line", {full, {72, 300, L"end", 0}, {72, 540, L"1. item", 0}, full}, 2},
        {"a number after a full line wraps", {full, full, {72, 540, L"1. item", 0}, full}, 1},
        {"a line well below the pitch", {full, full, full, {72, 540, L"text", 6}}, 2},
        {"a line far left of the one before", {{200, 540, L"text", 0}, full, full}, 2},
        {"a later line much wider", {{72, 300, L"head", 0}, full, full}, 2},
        {"an indent after aligned full lines", {full, full, full, full, indented, full}, 2},
        {"a first-line indent", {indented, full, full, full}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructurePage page(Morx::DocumentOutputKind::odfText);
        page.Word(L"wide", 72, 540, 60, 50, 0, 0);
        float y = 112;
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            const Line& l = c.lines[k];
            y += l.drop;
            page.Word(l.text + std::to_wstring(k), l.left, l.right, y, y - 10, int(k + 1), 1)->paragraph = true;
            y += 12;
        }
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& body = page.writer.odfBody.text;
        const std::string block = body.substr(body.find(">wide<"));
        EXPECT_EQ(TextParagraphs(block), c.paragraphs) << block;
        for (std::size_t k = 0; k < c.lines.size(); ++k)
            EXPECT_EQ(Count(block, ">" + Corvane::Bast::U16ToU8(c.lines[k].text) + std::to_string(k)), 1u) << block;
    }
}

// A word beyond the page's right edge is moved back onto the page by its
// excess and a tenth of a point, its glyphs with it, unless that would
// make it overlap the word before it.
TEST(MorxStructureFlowing, WordsBeyondThePageMoveBackUnlessTheyWouldOverlap)
{
    for (const bool overlap : {false, true}) {
        SCOPED_TRACE(overlap);
        StructurePage page(Morx::DocumentOutputKind::odfText);
        page.Word(L"before", 72, overlap ? 606 : 500, 112, 102, 1, 0)->paragraph = true;
        Morx::Token* beyond = page.Word(L"far", 600, 620, 112, 102, 1, 0);
        beyond->paragraph = true;
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const float shift = overlap ? 0.0f : 8.1f;
        EXPECT_NEAR(beyond->x1, 600 - shift, 1e-3);
        EXPECT_NEAR(beyond->x2, 620 - shift, 1e-3);
        EXPECT_NEAR(beyond->AsText().GetXPoses().front(), 600 - shift, 1e-3);
    }
}

TEST(MorxStructureFlowing, ManyOneLineParagraphsWithinLimits)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    const auto result = Tavro::Test::RunLimitedText([&] {
        StructurePage page;
        for (int k = 0; k < 500; ++k) {
            Morx::Token* t = page.Word(L"line " + std::to_wstring(k), 72, 300, float(20 + 1.5 * k), float(19 + 1.5 * k), k, k);
            t->paragraph = true;
        }
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        return std::to_string(Count(page.Rtf(), "line "));
    }, limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, "500");
}

TEST(MorxStructureTables, LargeTableWithinLimits)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    const auto result = Tavro::Test::RunLimitedText([&] {
        StructurePage page;
        std::vector<int> ys, xs;
        for (int r = 0; r <= 200; ++r) ys.push_back(20 + 3 * r);
        for (int c = 0; c <= 60; ++c) xs.push_back(10 + 9 * c);
        const int index = page.Table(ys, xs);
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 60; ++c)
                page.Word(L"x", float(xs[std::size_t(c)] + 2), float(xs[std::size_t(c)] + 6), float(ys[std::size_t(r)] + 2.5),
                          float(ys[std::size_t(r)] + 0.5), r)->ruledTableIndex = index;
        page.writer.MSWordTable(page.tokenizer->firstOrderedToken, 0);
        return std::to_string(Count(page.Rtf(), "\\cell\n"));
    }, limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, "12000");
}

// --- multi-column regions

// rows x columns of words: column c from left + c * (width + gutter), each
// line filling its column; the first line of every paragraph of 4 lines
// indented by 15 points. (A line's text is long enough that two lines
// never read as two short headings.)
void ColumnText(StructurePage& page, int rows, int columns, double left, double width, double gutter)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double x = left + c * (width + gutter) + (r % 4 == 0 ? 15 : 0);
            page.Word(L"c" + std::to_wstring(c) + L"r" + std::to_wstring(r) + L"x of the line", float(x),
                      float(left + c * (width + gutter) + width), float(112 + 12 * r), float(102 + 12 * r), r, 0);
        }
}

TEST(MorxStructureColumns, HalfInchGutterMakesTwoColumns)
{
    struct Case {
        const char* name;
        double width, gutter;
        int rows;
        std::size_t regions;  // stored regions, index 0 unused
    };
    const Case cases[] = {
        {"half-inch gutter", 218, 36, 10, 2},
        {"narrow gutter", 218, 4, 10, 1},
        {"four rows only", 218, 36, 4, 1},
        {"columns narrower than the minimum", 60, 36, 10, 1},
    };
    for (const Case& c : cases) {
        StructurePage page;
        ColumnText(page, c.rows, 2, 72, c.width, c.gutter);
        page.tokenizer->DetectColumnParagraphs();
        ASSERT_EQ(page.tokenizer->colParRegions.size(), c.regions) << c.name;
        if (c.regions < 2) continue;
        EXPECT_EQ(page.tokenizer->GetColParColNum(1), 2);
        EXPECT_EQ(page.tokenizer->GetColParColPos(1, 0), 1430);
        EXPECT_EQ(page.tokenizer->GetColParColWidth(1, 0), 4360);
        EXPECT_EQ(page.tokenizer->GetColParColPos(1, 1), 20 * (72 + 218 + 36) - 10);
        // Column 1 first, then column 2; markers at the column starts and
        // the end.
        std::vector<int> columns, markers;
        for (const Morx::Token* t = page.tokenizer->firstOrderedToken; t; t = t->next) {
            columns.push_back(t->colParColumn);
            markers.push_back(t->colParMarker);
        }
        ASSERT_EQ(columns.size(), 20u);
        EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()));
        EXPECT_EQ(markers[0], 1);
        EXPECT_EQ(markers[10], 2);
        EXPECT_EQ(markers[19], 3);
    }
}

TEST(MorxStructureColumns, ColumnSectionsAndParagraphEnds)
{
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::odfText}) {
        StructurePage page(kind);
        ColumnText(page, 12, 2, 72, 218, 36);
        page.tokenizer->DetectColumnParagraphs();
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        if (kind == Morx::DocumentOutputKind::exactRtf) {
            const std::string& rtf = page.Rtf();
            // Columns at 1430 and 6510 twips, 4360 wide, on a page without
            // margins: gaps of 720 and 1370 twips give spaces of 160; the
            // first column runs from the margin, the last to it.
            EXPECT_NE(rtf.find("\\sbknone\\cols2\\marglsxn0\\margrsxn0\\margtsxn-0\\margbsxn-0\\colno1\\colw6350"
                               "\\colsr160\\colno2\\colw5570\\colsr160"),
                      std::string::npos)
                << rtf;
            EXPECT_EQ(Count(rtf, "\\column "), 1u);
            // Three paragraphs of four lines in each column.
            EXPECT_EQ(Count(rtf, "\\fi300"), 6u) << rtf;
            for (int r = 0; r < 12; ++r) EXPECT_EQ(Count(rtf, "c1r" + std::to_string(r) + "x"), 1u);
        } else {
            EXPECT_NE(page.writer.odfStyles.text.find("fo:column-count=\"2\">"), std::string::npos);
            EXPECT_NE(page.writer.odfStyles.text.find("<style:section-properties text:dont-balance-text-columns="
                                                      "\"true\" style:editable=\"false\">"),
                      std::string::npos);
            EXPECT_NE(page.writer.odfStyles.text.find(
                          "<style:column style:rel-width=\"6510*\" fo:start-indent=\"0pt\" fo:end-indent=\"8.5pt\" />"),
                      std::string::npos)
                << page.writer.odfStyles.text;
            EXPECT_EQ(Count(page.writer.odfAutomaticStyles.text, "fo:break-before=\"column\""), 1u);
            EXPECT_EQ(Count(page.writer.odfBody.text, "<text:section "), 1u);
            EXPECT_EQ(Count(page.writer.odfAutomaticStyles.text, "fo:text-indent=\"15.00pt\""), 6u);
        }
    }
    // With the document's margins (margin mode 1) a column section has
    // none of its own.
    StructurePage page;
    page.options.MarginsMode = 1;
    ColumnText(page, 12, 2, 72, 218, 36);
    page.tokenizer->DetectColumnParagraphs();
    page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
    EXPECT_NE(page.Rtf().find("\\sbknone\\cols2\\colno1\\colw6350"), std::string::npos) << page.Rtf();
    EXPECT_EQ(page.Rtf().find("sxn"), std::string::npos);
}

// The column geometry of a region: spaces by the gap to the next column
// (or the right margin), widths from the left margin, to the right margin,
// never below 100 twips for the last column.
TEST(MorxStructureColumns, ColumnWidthsAndSpacesFollowTheGaps)
{
    const struct {
        std::vector<Morx::ColParColumn> columns;
        double marginLeft, marginRight;
        std::vector<std::pair<int, int>> widthAndSpace;
    } cases[] = {
        {{{1440, 4320}, {6120, 4320}}, 72, 72, {{4520, 160}, {4520, 160}}},
        // Gaps of 30 and 31 twips: spaces of 20 and 40.
        {{{1440, 4000}, {5470, 4000}, {9501, 1000}}, 72, 72, {{4010, 20}, {3991, 40}, {1139, 160}}},
        // Gaps of 200, 150, 100 and 30 twips; the last column, 20 twips
        // wide by the formula, gets 100.
        {{{100, 200}, {500, 200}, {850, 200}, {1150, 200}, {12200, 10}}, 0, 0,
         {{390, 110}, {290, 60}, {260, 40}, {10890, 160}, {100, 20}}},
    };
    for (const auto& c : cases) {
        StructurePage page;
        page.tokenizer->colParRegions.assign(1, {});
        page.tokenizer->colParRegions.push_back(c.columns);
        page.writer.marginLeft = c.marginLeft;
        page.writer.marginRight = c.marginRight;
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            int width = 10, space = 10;
            page.writer.CalcColumnWidthAndSpace(int(k), 1, width, space);
            EXPECT_EQ(std::make_pair(width, space), c.widthAndSpace[k]) << "column " << k;
            EXPECT_EQ(page.writer.CalcColumnSpace(int(k), 1), space);
        }
        EXPECT_EQ(Tavro::Test::CodeOf([&] { page.writer.CalcColumnSpace(int(c.columns.size()), 1); }), "Morx::wrongParam");
        EXPECT_EQ(Tavro::Test::CodeOf([&] { page.writer.CalcColumnSpace(0, 2); }), "Morx::wrongParam");
    }
    // The first column's width runs to the second column: a region of one
    // column has none (its space still follows the right margin).
    StructurePage page;
    page.tokenizer->colParRegions.assign(1, {});
    page.tokenizer->colParRegions.push_back({{1440, 4320}});
    page.writer.marginLeft = page.writer.marginRight = 72;
    EXPECT_EQ(page.writer.CalcColumnSpace(0, 1), 160);
    int width = 10, space = 10;
    EXPECT_EQ(Tavro::Test::CodeOf([&] { page.writer.CalcColumnWidthAndSpace(0, 1, width, space); }),
              "Morx::wrongParam");
}

TEST(MorxStructureColumns, NearestRuleRightOfABand)
{
    StructurePage page;
    Morx::Token* a = page.Word(L"a", 100, 150, 210, 200, 1);
    Morx::Token* b = page.Word(L"b", 100, 150, 110, 100, 0);
    EXPECT_EQ(page.writer.FindNearestRuleRight(150, a, b), -1.0);
    page.tokenizer->verticalRules = {
        {90, 220, 180, 0, 0},   // beside the band, 30 to the right
        {220, 90, 170, 0, 0},   // extent given upwards, 20 to the right
        {10, 100, 160, 0, 0},   // above the band
        {90, 220, 140, 0, 0},   // left of x
    };
    EXPECT_DOUBLE_EQ(page.writer.FindNearestRuleRight(150, a, b), 20.0);
}

// The block after a multi-column region opens a single-column section. The
// text item before it decides (pictures and controls between them are passed
// over); the section repeats the page margins only in exact layout with the
// margins as the page gives them.
TEST(MorxStructureColumns, SectionBreakAfterAColumnRegion)
{
    const std::string margins = "\\sect\\sectd\\sbknone \\marglsxn720\\margrsxn1\\margtsxn-1\\margbsxn0";
    const std::string plain = "\\sect\\sectd\\sbknone ";
    const struct {
        int region, marker;
        bool controlBetween;
        int marginsMode;
        bool exact;
        std::string written;  // empty: no break
    } cases[] = {
        {1, 3, false, 0, true, margins},
        {2, 6, true, 0, true, margins},
        {1, 6, true, 1, true, plain},
        {1, 3, false, 0, false, plain},
        {1, 2, false, 0, true, ""},
        {1, 1, true, 0, true, ""},
        {0, 3, false, 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.region) + "/" + std::to_string(c.marker) + (c.controlBetween ? " control" : "") +
                     " mode " + std::to_string(c.marginsMode) + (c.exact ? " exact" : " flowing"));
        StructurePage page;
        page.options.MarginsMode = c.marginsMode;
        page.writer.exactLayout = c.exact;
        page.writer.marginLeft = 36;
        page.writer.marginRight = 0.025;
        page.writer.marginTop = -0.025;
        page.writer.marginBottom = 0;
        Morx::Token* before = page.Word(L"end", 72, 120, 110, 100, 0);
        before->colParRegion = c.region;
        before->colParMarker = c.marker;
        if (c.controlBetween) {
            auto* control = new Morx::ControlToken(Morx::TokenBox(72, 120, 100, 130), 1, 0, 0, 0, {});
            page.tail->next = control;
            control->previous = page.tail;
            page.tail = control;
        }
        Morx::Token* block = page.Word(L"next", 72, 120, 150, 140, 1);
        EXPECT_EQ(page.writer.WriteRTFSectionBreak(block), !c.written.empty());
        EXPECT_EQ(page.Rtf(), c.written);
    }
    // Nothing but pictures or controls before the block: no break.
    StructurePage page;
    auto* control = new Morx::ControlToken(Morx::TokenBox(72, 120, 100, 130), 1, 0, 0, 0, {});
    page.tokenizer->firstOrderedToken = page.tail = control;
    Morx::Token* block = page.Word(L"first", 72, 120, 150, 140, 1);
    EXPECT_FALSE(page.writer.WriteRTFSectionBreak(block));
    EXPECT_EQ(page.Rtf(), "");
}

// An item of positioned text set wider than its type is stretched to its
// width on the page; with a vertical rule less than 6 points to its right
// it keeps its own measure 2 % narrower, clear of the rule, instead of the
// block's average.
TEST(MorxStructurePositioned, RuleCloseToTheRightNarrowsTheFit)
{
    // The first item's scale; secondLine adds a line of type set at its own
    // width below it.
    auto scaleOf = [](double ruleGap, bool secondLine) {
        StructurePage page;
        // 70 points on the page for 60 of type: 116.7 %.
        page.Word(L"stretched", 100, 170, 110, 100, 0)->AsText().outputWidth = 60;
        if (secondLine) page.Word(L"plain", 100, 160, 124, 114, 1)->AsText().outputWidth = 60;
        if (ruleGap >= 0) page.tokenizer->verticalRules = {{90, 120, 170 + ruleGap, 0, 0}};
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& rtf = page.Rtf();
        const std::size_t at = rtf.find("\\charscalex");
        EXPECT_NE(at, std::string::npos) << rtf;
        return at == std::string::npos ? 0 : std::atoi(rtf.c_str() + at + 11);
    };
    const int free = scaleOf(-1, false);
    EXPECT_GT(free, 103);
    EXPECT_EQ(scaleOf(10, false), free);
    EXPECT_EQ(scaleOf(3, false), free - 2);
    EXPECT_EQ(scaleOf(6.0, false), free) << "6 points off does not narrow the fit";
    // With a second line of type set at its own width the block's average
    // lies below the item's own measure: a far rule gives the average, a
    // close one the measure less 2 %, one exactly 6 points off the measure.
    auto firstScaleWith = [&](double ruleGap) { return scaleOf(ruleGap, true); };
    const int average = firstScaleWith(-1);
    EXPECT_LT(average, free - 2);
    const struct {
        double ruleGap;
        int expected;
    } rows[] = {{10, average}, {6.1, average}, {6.0, free}, {5.9, free - 2}, {3, free - 2}};
    for (const auto& r : rows) EXPECT_EQ(firstScaleWith(r.ruleGap), r.expected) << "rule " << r.ruleGap << " points off";
}

// A column's lines become paragraphs where a line is indented, where the
// pitch or the width jumps, or where the type changes.
TEST(MorxStructureColumns, ColumnParagraphEndsByIndentsAndWidths)
{
    const struct {
        const char* name;
        // left, right, bottom, font size; then optionally the first font
        // identifier and how far the line's last word reaches over leader
        // dots beyond its right.
        std::vector<std::vector<double>> lines;
        std::vector<int> ends;                     // lines whose last word ends a paragraph
    } cases[] = {
        // The third and fourth lines start 2 points right with 9-point type:
        // the paragraph breaks before the first indented line.
        {"indented lines", {{72, 290, 110, 9}, {72, 290, 121, 9}, {74, 290, 132, 9}, {74, 290, 143, 9},
                            {72, 290, 154, 9}},
         {1}},
        {"a short line ends its paragraph", {{72, 290, 110, 9}, {72, 290, 121, 9}, {72, 150, 132, 9},
                                             {72, 290, 143, 9}, {72, 290, 154, 9}},
         {2}},
        {"a larger type", {{72, 290, 110, 9}, {72, 290, 121, 9}, {72, 290, 136, 14}, {72, 290, 151, 14}}, {1}},
        {"one paragraph", {{72, 290, 110, 9}, {72, 290, 121, 9}, {72, 290, 132, 9}, {72, 200, 143, 9}}, {}},
        // 18 points below a pitch of 11: more than 1.44 times.
        {"a wider line gap", {{72, 290, 110, 9}, {72, 290, 121, 9}, {72, 290, 132, 9}, {72, 290, 150, 9},
                              {72, 290, 161, 9}},
         {2}},
        // A line a third wider than the short one before it starts a
        // paragraph: the break goes before it.
        {"a short first line", {{72, 150, 110, 9}, {72, 290, 121, 9}, {72, 290, 132, 9}, {72, 290, 143, 9}}, {0}},
        {"another font", {{72, 290, 110, 9, 5}, {72, 290, 121, 9, 5}, {72, 290, 132, 9, 6}, {72, 290, 143, 9, 6}},
         {1}},
        // A line over leader dots ends its paragraph, and so does every
        // later line of the column.
        {"leader dots", {{72, 290, 110, 9}, {72, 290, 121, 9, 0, 20}, {72, 290, 132, 9}, {72, 290, 143, 9}}, {1, 2}},
        // The chain ends on an indented third line: the break goes before it.
        {"indented last line", {{72, 290, 110, 9}, {72, 290, 121, 9}, {74, 290, 132, 9}}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StructurePage page;
        std::vector<Morx::Token*> lastOfLine;
        int row = 0;
        for (const auto& l : c.lines) {
            // Two words a line; the tokens of column 1 of region 1.
            const double middle = (l[0] + l[1]) / 2;
            for (const auto& [x1, x2] : {std::pair{l[0], middle - 3}, std::pair{middle, l[1]}}) {
                Morx::Token* t = page.Word(L"w", float(x1), float(x2), float(l[2]), float(l[2] - l[3]), row);
                t->AsText().fontSize = l[3];
                t->AsText().fontId = l.size() > 4 ? int(l[4]) : 0;
                t->colParRegion = 1;
                t->colParColumn = 1;
                t->rightEdge = t->x2;
            }
            if (l.size() > 5) page.tail->rightEdge = float(l[1] + l[5]);
            lastOfLine.push_back(page.tail);
            ++row;
        }
        // A token of another column between them changes nothing.
        page.Word(L"z", 400, 450, 130, 121, 2)->colParColumn = 2;
        page.writer.MarkColumnParagraphEnds(page.tokenizer->firstOrderedToken, 1, 1);
        std::vector<int> ends;
        for (std::size_t k = 0; k < lastOfLine.size(); ++k)
            if (lastOfLine[k]->handled) ends.push_back(int(k));
        EXPECT_EQ(ends, c.ends);
        for (Morx::Token* t = page.tokenizer->firstOrderedToken; t; t = t->next)
            if (std::find(lastOfLine.begin(), lastOfLine.end(), t) == lastOfLine.end()) EXPECT_FALSE(t->handled);
    }
}

// A ruled table the chain holds inside column 1 of a region: its words are
// written once, as a table where it fits a row, else as the column's text.
TEST(MorxStructureColumns, RuledTableInsideAColumnKeepsItsText)
{
    struct Case {
        Morx::DocumentOutputKind kind;
        int columns;  // of the table
        bool asTable;
    };
    const Case cases[] = {
        {Morx::DocumentOutputKind::exactRtf, 2, true},
        {Morx::DocumentOutputKind::odfText, 2, true},
        {Morx::DocumentOutputKind::wordprocessingML, 2, true},
        {Morx::DocumentOutputKind::exactRtf, 64, false},
    };
    for (const Case& c : cases) {
        StructurePage page(c.kind);
        ColumnText(page, 12, 2, 72, 218, 36);
        page.tokenizer->DetectColumnParagraphs();
        ASSERT_EQ(page.tokenizer->colParRegions.size(), 2u);
        Morx::Token* at = page.tokenizer->firstOrderedToken;
        for (int k = 0; k < 5; ++k) at = at->next;
        std::vector<int> xs;
        for (int k = 0; k <= c.columns; ++k) xs.push_back(72 + k * 200 / c.columns);
        const int index = page.Table({180, 200, 220}, xs);
        std::vector<std::string> words;
        Morx::Token* after = at;
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 2; ++k) {
                const std::wstring text = L"cell" + std::to_wstring(r) + std::to_wstring(k);
                Morx::Token* t = page.Word(text, float(xs[std::size_t(k)] + 2), float(xs[std::size_t(k)] + 3),
                                           float(196 + 20 * r), float(186 + 20 * r), 40 + r, 7);
                // Moved from the chain's end into the column.
                t->previous->next = nullptr;
                page.tail = t->previous;
                t->next = after->next;
                t->previous = after;
                after->next->previous = t;
                after->next = t;
                after = t;
                t->ruledTableIndex = index;
                t->colParRegion = 1;
                t->colParColumn = 1;
                words.push_back(Corvane::Bast::U16ToU8(text));
            }
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        const std::string& out = c.kind == Morx::DocumentOutputKind::odfText ? page.writer.odfBody.text
                                 : c.kind == Morx::DocumentOutputKind::wordprocessingML ? page.writer.wmlBody.text
                                                                                          : page.Rtf();
        for (const std::string& w : words) EXPECT_EQ(Count(out, w), 1u) << w << "\n" << out;
        for (int r = 0; r < 12; ++r) EXPECT_EQ(Count(out, "c0r" + std::to_string(r) + "x"), 1u) << r;
        if (c.kind == Morx::DocumentOutputKind::exactRtf) {
            EXPECT_EQ(Count(out, "\\cell\n") > 0, c.asTable) << out;
        }
    }
}

// The lines of a column paragraph in RTF: one region of two columns at
// 1430 and 6510 twips, its first column's words given, 10-point type
// (average 20 half-points: spaces above 4 points, double spaces above 5, a
// tab above 10, tab stops from the column's left at 0), a word in the
// second column.
TEST(MorxStructureColumns, ColumnLinesKeepGapsBreaksAndScripts)
{
    struct Word {
        const wchar_t* text;
        float x1, x2, bottom;
        int row;
        int baseline;  // the line's, -1 for the word's bottom
    };
    struct Case {
        const char* name;
        std::vector<Word> words;
        bool lineBreaks;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {"3 points apart: one space",
         {{L"alpha", 72, 100, 112, 0, -1}, {L"beta", 103, 125, 112, 0, -1}},
         true,
         {"alpha \\up0 "},
         {"alpha  ", "\\tab"}},
        {"6 points apart: two spaces",
         {{L"alpha", 72, 100, 112, 0, -1}, {L"beta", 106, 128, 112, 0, -1}},
         true,
         {"alpha  \\up0 "},
         {"\\tab"}},
        {"12 points apart: a tab 5 twips before the word, its space dropped",
         {{L"alpha", 72, 100, 112, 0, -1}, {L"beta", 112, 134, 112, 0, -1}},
         true,
         {"alpha\\tab \\up0 ", "\\tx2235"},
         {"alpha \\tab"}},
        {"two numbers 6 points apart: a tab",
         {{L"12.5", 72, 90, 112, 0, -1}, {L"$7", 96, 106, 112, 0, -1}},
         true,
         {"12.5 \\tab \\up0 ", "\\tx1915"},
         {}},
        // The column ends at 6350 twips (the next column less its space).
        {"a word ending within 3 average sizes of the column's end: a tab 50 twips before it",
         {{L"alpha", 72, 100, 112, 0, -1}, {L"omega", 290, 316, 112, 0, -1}},
         true,
         {"\\tx5750"},
         {}},
        {"within 5 average sizes: 20 twips before it",
         {{L"alpha", 72, 100, 112, 0, -1}, {L"omega", 290, 314, 112, 0, -1}},
         true,
         {"\\tx5780"},
         {}},
        {"a raised word and a lowered one",
         {{L"E", 72, 80, 112, 0, -1}, {L"2", 80.5f, 84, 110.5f, 0, 112}, {L"and", 90, 110, 112, 0, -1},
          {L"x", 111, 115, 114, 0, 112}},
         true,
         {"\\up3 ", "\\dn4 ", "\\sa40"},
         {}},
        {"a line of one run is never raised", {{L"word", 72, 100, 110.5f, 0, 112}}, true, {"\\up0 "}, {"\\up3"}},
        {"lines kept, a hyphen without its space",
         {{L"one", 72, 100, 112, 0, -1}, {L"pro-", 105, 125, 112, 0, -1}, {L"gram", 72, 125, 124, 1, -1},
          {L"three", 72, 100, 136, 2, -1}},
         true,
         {"pro-\\line \\up0 ", "gram \\line \\up0 "},
         {"three \\line", "pro- "}},
        {"line breaks off",
         {{L"one", 72, 100, 112, 0, -1}, {L"pro-", 105, 125, 112, 0, -1}, {L"gram", 72, 125, 124, 1, -1},
          {L"three", 72, 100, 136, 2, -1}},
         false,
         {"pro-\\up0 ", "gram \\up0 "},
         {"\\line"}},
        {"an amount in euros counts as a number",
         {{L"12.5", 72, 90, 112, 0, -1}, {L"\u20AC7", 96, 106, 112, 0, -1}},
         true,
         {"12.5 \\tab \\up0 "},
         {}},
        {"a word ending in a backslash and \"line\" is text, not a break",
         {{L"one", 72, 100, 112, 0, -1}, {L"a\\line", 105, 125, 112, 0, -1}, {L"gram", 72, 100, 124, 1, -1},
          {L"c:\\line", 72, 100, 136, 2, -1}},
         true,
         {"a\\\\line \\line \\up0 ", "c:\\\\line"},
         {}},
        // (The gap on the first line keeps an indent of less than half an
        // average size in the block.)
        {"an indented line: its break and a tab to its start",
         {{L"one", 72, 100, 112, 0, -1}, {L"word", 103, 125, 112, 0, -1}, {L"two", 78, 100, 124, 1, -1}},
         true,
         {"word \\line\\tab \\up0 ", "\\tx1560"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructurePage page;
        page.options.LineBreakDetection = c.lineBreaks;
        page.tokenizer->colParRegions.assign(1, {});
        page.tokenizer->colParRegions.push_back({{1430, 4360}, {6510, 4360}});
        for (const Word& w : c.words) {
            Morx::Token* t = page.Word(w.text, w.x1, w.x2, w.bottom, w.bottom - 10, w.row);
            t->AsText().fontSize = 10;
            if (w.baseline >= 0) t->rowValue = w.baseline;
            t->colParRegion = 1;
            t->rightEdge = t->x2;
        }
        page.tokenizer->firstOrderedToken->colParMarker = 1;
        Morx::Token* other = page.Word(L"zz", 330, 350, 112, 102, 0);
        other->colParRegion = 1;
        other->colParColumn = 2;
        other->colParMarker = 6;
        page.writer.WriteColumnRegionBlock(page.tokenizer->firstOrderedToken, 0, 0, 0, 0);
        const std::string& rtf = page.Rtf();
        for (const std::string& s : c.present) EXPECT_NE(rtf.find(s), std::string::npos) << s << "\n" << rtf;
        for (const std::string& s : c.absent) EXPECT_EQ(rtf.find(s), std::string::npos) << s << "\n" << rtf;
        // No paragraph ends with a line break.
        EXPECT_FALSE(BreakBeforeParagraphEnd(rtf)) << rtf;
        EXPECT_EQ(Count(rtf, "zz"), 1u);
        // The column break follows the first column's last paragraph mark
        // (inside that paragraph a reader moves the paragraph along), and
        // the region leaves its section to the next block's break.
        EXPECT_EQ(Count(rtf, "\\column"), 1u) << rtf;
        EXPECT_NE(rtf.find("\\par\\pard\\column "), std::string::npos) << rtf;
        EXPECT_EQ(Count(rtf, "\\sectd"), 1u) << rtf;
        // The second column's word, at the first's height, starts as high:
        // the same filler lines and space before. The first column's lines
        // are indented from the section's left edge, the page's margin (0
        // here), to the column's words at 72 points; the second column's
        // from its own position.
        if (c.words.size() == 2 && c.words[1].x1 == 103) {
            EXPECT_EQ(Count(rtf, "\\li1440\\sb0\\sl-218"), Count(rtf, "\\li80\\sb0\\sl-218")) << rtf;
            EXPECT_GT(Count(rtf, "\\li1440\\sb0\\sl-218"), 0u) << rtf;
            const std::regex space("\\\\sb([1-9][0-9]*)\\\\sl-218");
            std::vector<std::string> spaces;
            for (std::sregex_iterator m(rtf.begin(), rtf.end(), space), end; m != end; ++m) spaces.push_back((*m)[1]);
            ASSERT_EQ(spaces.size(), 2u) << rtf;
            EXPECT_EQ(spaces[0], spaces[1]);
        }
    }
}

// The line height of a region's column paragraph: the pitch of its lines'
// bottoms, raised to 9.5 average half-points for small type (below 7.5
// points) and to 8 otherwise when it comes out below 9. Every line fills
// the column, so the lines are one paragraph; the paragraph's head is the
// one right before its first token.
TEST(MorxStructureColumns, ColumnParagraphLineHeights)
{
    struct Case {
        const char* name;
        float size;
        std::vector<float> bottoms;
        std::string head;  // the head's line height and its end
        float above{-1};   // the bottom of a line before the region, -1 none
    };
    const Case cases[] = {
        {"lines 14 points apart", 10, {100, 114, 128}, "\\sl-280\\slmult0 \\up0 "},
        {"10-point lines 8 points apart keep their pitch", 10, {100, 108, 116}, "\\sl-160\\slmult0 \\up0 "},
        {"6-point lines 5 points apart take 9.5 average half-points", 6, {100, 105, 110}, "\\sl-114\\slmult0 \\up0 "},
        // A line of its own no higher than its distance from the line
        // above; in type of less than 7 points it takes no space before.
        {"one line 8 points below the line above", 10, {100}, "\\sl-160\\slmult0 \\up0 ", 92},
        {"one 6-point line 5 points below the line above", 6, {100}, "\\sb0\\sl-114\\slmult0 \\up0 ", 95},
        {"one line far below the line above", 10, {100}, "\\sl-218\\slmult0 \\up0 ", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructurePage page;
        page.tokenizer->colParRegions.assign(1, {});
        page.tokenizer->colParRegions.push_back({{1430, 4360}, {6510, 4360}});
        if (c.above >= 0) page.Word(L"before", 72, 300, c.above, c.above - c.size, 0);
        Morx::Token* start = nullptr;
        for (std::size_t k = 0; k < c.bottoms.size(); ++k) {
            const float bottom = c.bottoms[k];
            for (const auto& [text, x1, x2] : {std::tuple{L"alpha", 72.0f, 100.0f}, std::tuple{L"wordsfill", 103.0f, 310.0f}}) {
                Morx::Token* t = page.Word(text, x1, x2, bottom, bottom - c.size, int(k) + 1);
                if (!start) start = t;
                t->AsText().fontSize = c.size;
                t->colParRegion = 1;
                t->rightEdge = t->x2;
            }
        }
        start->colParMarker = 1;
        Morx::Token* other = page.Word(L"zz", 330, 350, 112, 102, 1);
        other->colParRegion = 1;
        other->colParColumn = 2;
        other->colParMarker = 6;
        page.writer.WriteColumnRegionBlock(start, 0, 0, 0, 0);
        const std::string& rtf = page.Rtf();
        const std::size_t alpha = rtf.find("alpha");
        ASSERT_NE(alpha, std::string::npos) << rtf;
        const std::size_t head = rtf.rfind(c.head.substr(0, 4), alpha);
        ASSERT_NE(head, std::string::npos) << rtf;
        EXPECT_EQ(rtf.substr(head, c.head.size()), c.head) << rtf;
        // One paragraph of three lines.
        EXPECT_EQ(Count(rtf.substr(head, rtf.find("\\column") - head), "\\par\\pard"), 1u) << rtf;
    }
}

// Where a block of a region's column ends: 10-point lines of column 1 given
// as (text, left, right, bottom); the block measured from the first line
// holds the first `held` of them, and the last it holds ends a paragraph.
TEST(MorxStructureColumns, ColumnBlocksEndWhereTheirLinesSay)
{
    struct Line {
        const wchar_t* text;
        float x1, x2, bottom;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::size_t held;
        int flagged;  // a line whose paragraph-end flag is set beforehand, -1 none
        float size = 10;
    };
    const wchar_t* w = L"words of a line";
    const Case cases[] = {
        {"even lines", {{w, 72, 290, 110}, {w, 72, 290, 122}, {w, 72, 290, 134}, {w, 72, 250, 146}}, 4, -1},
        // A pitch of 10, then 16 (more than 1.5 pitches, less than 2.5
        // font sizes).
        {"a gap of more than 1.5 line pitches", {{w, 72, 290, 110}, {w, 72, 290, 120}, {w, 72, 290, 130}, {w, 72, 290, 146}},
         3, -1},
        {"a second line more than 2.5 font sizes below the first", {{w, 72, 290, 110}, {w, 72, 290, 136}}, 1, -1},
        {"a second line 2.5 font sizes below the first", {{w, 72, 290, 110}, {w, 72, 290, 135}}, 2, -1},
        {"a number alone", {{L"12", 72, 82, 110}, {L"Introduction and more", 72, 290, 122}}, 1, -1},
        {"two short words, each a line", {{L"Abstract", 72, 110, 110}, {L"Summary", 72, 110, 122}}, 1, -1},
        {"a short word above a long line", {{L"Abstract", 72, 110, 110}, {L"Introduction and more", 72, 290, 122}}, 2, -1},
        {"a line much shorter than the widest before it",
         {{w, 72, 290, 110}, {w, 72, 290, 122}, {w, 72, 180, 134}, {w, 72, 290, 146}}, 3, -1},
        // 20-point type: a line may end one size short of the others.
        {"a list marker after a line that stops short",
         {{w, 72, 290, 110}, {w, 72, 265, 132}, {L"2. The second item", 72, 290, 154}}, 2, -1, 20},
        {"a number wrapped after a full line",
         {{w, 72, 290, 110}, {w, 72, 290, 132}, {L"2. The second item", 72, 290, 154}}, 3, -1, 20},
        // (Once two lines are measured, a line starting 2 points right of
        // the block's left edge starts a block.)
        {"a later line indented", {{w, 72, 290, 110}, {w, 72, 290, 122}, {w, 72, 290, 134}, {w, 75, 290, 146}}, 3, -1},
        {"a paragraph-end flag", {{w, 72, 290, 110}, {w, 72, 290, 122}, {w, 72, 290, 134}, {w, 72, 290, 146}}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructurePage page;
        page.tokenizer->colParRegions.assign(1, {});
        page.tokenizer->colParRegions.push_back({{1430, 4360}, {6510, 4360}});
        page.writer.regionWriting = page.writer.columnWriting = 1;
        std::vector<Morx::Token*> tokens;
        for (const Line& l : c.lines) {
            Morx::Token* t = page.Word(l.text, l.x1, l.x2, l.bottom, l.bottom - c.size, int(tokens.size()));
            t->colParRegion = 1;
            t->rightEdge = t->x2;
            tokens.push_back(t);
        }
        if (c.flagged >= 0) tokens[std::size_t(c.flagged)]->handled = true;
        const auto block = page.writer.MeasureColumnBlock(tokens[0], true);
        ASSERT_EQ(block.last, tokens[c.held - 1]);
        EXPECT_EQ(block.lineCount, int(c.held));
        EXPECT_EQ(block.nextToken, c.held < tokens.size() ? tokens[c.held] : nullptr);
        if (c.held < tokens.size()) {
            EXPECT_TRUE(block.last->handled);
        }
        for (std::size_t k = 0; k + 1 < c.held; ++k) EXPECT_FALSE(tokens[k]->handled) << k;
    }
}

// Column 1 of a region of two columns (the second holds one word) written
// in one format; the words given as (text, left, right, bottom, top).
struct ColumnWord {
    const wchar_t* text;
    float x1, x2, bottom, top;
    int row = -1;  // -1: a line of its own
};

std::string WriteColumnOne(Morx::DocumentOutputKind kind, const std::vector<ColumnWord>& words, bool lineBreaks = true)
{
    StructurePage page(kind);
    page.options.LineBreakDetection = lineBreaks;
    page.tokenizer->colParRegions.assign(1, {});
    page.tokenizer->colParRegions.push_back({{1430, 4360}, {6510, 4360}});
    int row = 0;
    for (const ColumnWord& w : words) {
        row = w.row >= 0 ? w.row : row + 1;
        Morx::Token* t = page.Word(w.text, w.x1, w.x2, w.bottom, w.top, row);
        t->colParRegion = 1;
        t->rightEdge = t->x2;
    }
    page.tokenizer->firstOrderedToken->colParMarker = 1;
    Morx::Token* other = page.Word(L"zz", 330, 350, 112, 102, 0);
    other->colParRegion = 1;
    other->colParColumn = 2;
    other->colParMarker = 6;
    const bool wml = kind == Morx::DocumentOutputKind::wordprocessingML;
    page.writer.WriteColumnRegionBlock(page.tokenizer->firstOrderedToken, 0, 0, 0, wml ? 1 : 0);
    return kind == Morx::DocumentOutputKind::odfText ? page.writer.odfBody.text
           : wml                                     ? page.writer.wmlBody.text
                                                     : page.Rtf();
}

// A column's line in the page's bottom zone (the last 20 points) is a frame
// on its page place, holding its text; one reaching past the page's bottom
// is cut there (RTF). The paragraph before it gives up 60 twips of its space
// before.
TEST(MorxStructureColumns, ColumnLineAtThePageBottomIsAFrame)
{
    const std::vector<ColumnWord> paragraph = {{L"words of a line", 72, 290, 30, 20},
                                               {L"words of a line", 72, 290, 42, 32},
                                               {L"words of a line", 72, 260, 54, 44}};
    struct Case {
        Morx::DocumentOutputKind kind;
        ColumnWord foot;
        std::string frame;
    };
    const Case cases[] = {
        {Morx::DocumentOutputKind::exactRtf, {L"page foot note", 72, 130, 785, 777},
         "\\par\\pard\\qj\\pvpg\\phpg\\posx1440\\posy15540\\absw1260 \\expndtw"},
        // 20-point type from 770: its line would end below the page.
        {Morx::DocumentOutputKind::exactRtf, {L"page foot note", 72, 130, 790, 770},
         "\\pvpg\\phpg\\posx1440\\posy15400\\absw1260\\absh-440 \\expndtw"},
        {Morx::DocumentOutputKind::wordprocessingML, {L"page foot note", 72, 130, 785, 777},
         "<w:framePr w:w=\"1260\" w:wrap=\"auto\" w:vAnchor=\"page\" w:hAnchor=\"page\" w:x=\"1440\" w:y=\"15540\" />\n"
         "      <w:spacing w:after=\"0\" w:line=\"160\" w:lineRule=\"atLeast\" />"},
        {Morx::DocumentOutputKind::odfText, {L"page foot note", 72, 130, 785, 777},
         "<draw:frame draw:style-name=\"fr1\" draw:name=\"Frame1\" text:anchor-type=\"paragraph\" svg:x=\"72.00pt\" "
         "svg:y=\"777.00pt\" svg:width=\"63.00pt\""},
    };
    for (const Case& c : cases) {
        std::vector<ColumnWord> words = paragraph;
        words.push_back(c.foot);
        const std::string out = WriteColumnOne(c.kind, words);
        const std::size_t at = out.find(c.frame);
        ASSERT_NE(at, std::string::npos) << c.frame << "\n" << out;
        // The frame holds the note, and nothing comes between them.
        const std::size_t note = out.find("page foot note");
        EXPECT_GT(note, at);
        EXPECT_EQ(Count(out, "page foot note"), 1u);
        if (c.kind == Morx::DocumentOutputKind::exactRtf) {
            EXPECT_EQ(out.find("\\par", at + 5), out.find("\\par", note)) << out;
            // The paragraph's space before, 60 twips less than without the
            // frame, as many digits.
            const std::string alone = WriteColumnOne(c.kind, paragraph);
            const std::regex sb("\\\\sb([0-9]+)\\\\sl-");
            std::smatch a, b;
            ASSERT_TRUE(std::regex_search(alone, a, sb)) << alone;
            ASSERT_TRUE(std::regex_search(out, b, sb)) << out;
            const int before = std::stoi(a[1].str());
            ASSERT_GT(before, 60);
            EXPECT_EQ(std::stoi(b[1].str()), before - 60);
            EXPECT_EQ(b[1].str().size(), a[1].str().size());
        } else if (c.kind == Morx::DocumentOutputKind::odfText) {
            EXPECT_LT(note, out.find("</draw:frame>", at)) << out;
        } else {
            EXPECT_LT(note, out.find("</w:p>", at)) << out;
            // Paragraphs follow each other, never one inside another.
            int depth = 0, deepest = 0;
            for (std::size_t k = out.find("w:p>"); k != std::string::npos; k = out.find("w:p>", k + 1)) {
                if (out[k - 1] == '<') deepest = std::max(deepest, ++depth);
                else if (out[k - 1] == '/' && out[k - 2] == '<') --depth;
            }
            EXPECT_EQ(deepest, 1) << out;
            EXPECT_EQ(depth, 0) << out;
        }
    }
}

// A letter of 36 points starting a column's paragraph, the paragraph's
// lines beside it, is a text box over its place (RTF and
// WordprocessingML); with the text far below it, a paragraph of its own.
TEST(MorxStructureColumns, LargeInitialLetterOfAColumnIsATextBox)
{
    const std::vector<ColumnWord> beside = {{L"T", 72, 96, 136, 100},
                                            {L"he first line of words", 100, 290, 112, 102},
                                            {L"the second line of it", 100, 290, 124, 114},
                                            {L"and the third line", 100, 290, 136, 126}};
    std::vector<ColumnWord> below = beside;
    for (std::size_t k = 1; k < below.size(); ++k) {
        below[k].bottom += 100;
        below[k].top += 100;
    }
    struct Case {
        Morx::DocumentOutputKind kind;
        bool textBeside;
        std::string box;
    };
    const Case cases[] = {
        // 72 points less 100 twips, at the letter's top, as wide as the
        // letter and 300 twips, as high as its type and 100 twips.
        {Morx::DocumentOutputKind::exactRtf, true,
         "{\\shp {\\*\\shpinst\\shpleft1340\\shptop2000\\shpright2120\\shpbottom2820"},
        {Morx::DocumentOutputKind::exactRtf, false, ""},
        {Morx::DocumentOutputKind::wordprocessingML, true,
         "style=\"position:absolute;margin-left:72.0pt;margin-top:105.0pt;width:39.0pt;height:41.0pt;"},
        {Morx::DocumentOutputKind::wordprocessingML, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        const std::string out = WriteColumnOne(c.kind, c.textBeside ? beside : below);
        const bool rtf = c.kind == Morx::DocumentOutputKind::exactRtf;
        const std::string shape = rtf ? "{\\shp " : "<v:shape type=\"#_x0000_t202\"";
        if (c.textBeside) {
            ASSERT_NE(out.find(c.box), std::string::npos) << out;
            EXPECT_EQ(Count(out, shape), 1u);
            // The letter is in the box, once.
            const std::string letter = rtf ? "T{\\par}}}}" : "<w:t xml:space=\"preserve\">T</w:t>";
            EXPECT_EQ(Count(out, letter), 1u) << out;
            if (rtf) {
                EXPECT_NE(out.find("\\shpz10001"), std::string::npos);
            }
        } else {
            EXPECT_EQ(Count(out, shape), 0u) << out;
        }
        EXPECT_EQ(Count(out, "he first line of words"), 1u);
    }
}

// WordprocessingML and ODF keep a column paragraph's lines as the page
// has them: a break at each line's end with line-break detection, and
// before an indented line, with a tab to its start, in any case.
TEST(MorxStructureColumns, ColumnLinesKeepTheirBreaksInWordAndOdf)
{
    const std::vector<ColumnWord> lines = {{L"the first line of it", 72, 290, 112, 102},
                                           {L"the second line", 72, 290, 124, 114},
                                           {L"and the last", 72, 250, 136, 126}};
    // (The gap on the first line keeps the indented line in the block.)
    const std::vector<ColumnWord> indented = {{L"one", 72, 100, 112, 102, 1},
                                              {L"word of it", 103, 290, 112, 102, 1},
                                              {L"two of them", 78, 290, 124, 114, 2}};
    struct Case {
        Morx::DocumentOutputKind kind;
        bool detection;
        std::size_t breaks, indentedBreaks;
    };
    const Case cases[] = {
        {Morx::DocumentOutputKind::wordprocessingML, true, 2, 1},
        {Morx::DocumentOutputKind::wordprocessingML, false, 0, 1},
        {Morx::DocumentOutputKind::odfText, true, 2, 1},
        {Morx::DocumentOutputKind::odfText, false, 0, 1},
    };
    for (const Case& c : cases) {
        const bool wml = c.kind == Morx::DocumentOutputKind::wordprocessingML;
        SCOPED_TRACE(std::string(wml ? "WordprocessingML" : "ODF") + (c.detection ? ", detection" : ""));
        const std::string lineBreak = wml ? "<w:br />" : "<text:line-break/>";
        const std::string out = WriteColumnOne(c.kind, lines, c.detection);
        EXPECT_EQ(Count(out, lineBreak), c.breaks) << out;
        // Its lines end at one edge; with the breaks kept it is not
        // justified (each line would be stretched to the full width).
        if (wml) {
            EXPECT_EQ(Count(out, "<w:jc w:val=\"both\" />"), c.breaks > 0 ? 0u : 1u) << out;
        }
        for (const char* words : {"the first line of it", "the second line", "and the last"})
            EXPECT_EQ(Count(out, words), 1u) << words;
        const std::string second = WriteColumnOne(c.kind, indented, c.detection);
        ASSERT_EQ(Count(second, lineBreak), c.indentedBreaks) << second;
        // The tab comes after the break, before the line's words.
        const std::size_t at = second.find(lineBreak);
        const std::size_t tab = second.find(wml ? "<w:tab />" : "<text:tab/>", at);
        EXPECT_LT(tab, second.find("two of them")) << second;
        // A word broken with its hyphen at a line's end is joined again,
        // with no break inside it.
        const std::string joined = WriteColumnOne(c.kind, {{L"the first line of pro-", 72, 290, 112, 102},
                                                           {L"gram and more words", 72, 290, 124, 114},
                                                           {L"and the last", 72, 250, 136, 126}},
                                                  c.detection);
        EXPECT_EQ(Count(joined, lineBreak), c.breaks / 2) << joined;
        EXPECT_EQ(Count(joined, "pro-"), 0u) << joined;
        // The stop at the line's start from the page's margin (here 0).
        if (wml) {
            EXPECT_NE(second.find("<w:tab w:val=\"left\" w:pos=\"1560\" />"), std::string::npos) << second;
        }
    }
}

// A column's first line in WordprocessingML and ODF: a gap wider than the
// type's size, or numbers in columns a little apart, take a tab 5 twips
// before the word (from the column's left edge); a word's gap stays a
// space. Each token is scaled to its width on the page.
TEST(MorxStructureColumns, ColumnFirstLineTabsAndScalesInWordAndOdf)
{
    struct Case {
        const char* name;
        std::vector<ColumnWord> words;
        int tab;  // twips, -1 none
    } cases[] = {
        {"12 points apart", {{L"alpha", 72, 100, 112, 102, 0}, {L"beta", 112, 134, 112, 102, 0}}, 2235},
        {"two numbers 6 points apart", {{L"12.5", 72, 90, 112, 102, 0}, {L"$7", 96, 106, 112, 102, 0}}, 1915},
        {"two words 6 points apart", {{L"alpha", 72, 100, 112, 102, 0}, {L"beta", 106, 128, 112, 102, 0}}, -1},
        {"a word's gap", {{L"alpha", 72, 100, 112, 102, 0}, {L"beta", 103, 125, 112, 102, 0}}, -1},
    };
    for (const auto kind : {Morx::DocumentOutputKind::wordprocessingML, Morx::DocumentOutputKind::odfText}) {
        const bool wml = kind == Morx::DocumentOutputKind::wordprocessingML;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wml ? " (WordprocessingML)" : " (ODF)"));
            StructurePage page(kind);
            page.tokenizer->colParRegions.assign(1, {});
            page.tokenizer->colParRegions.push_back({{1430, 4360}, {6510, 4360}});
            for (const ColumnWord& w : c.words) {
                Morx::Token* t = page.Word(w.text, w.x1, w.x2, w.bottom, w.top, w.row);
                t->colParRegion = 1;
                t->rightEdge = t->x2;
            }
            page.tokenizer->firstOrderedToken->colParMarker = 1;
            Morx::Token* other = page.Word(L"zz", 330, 350, 112, 102, 0);
            other->colParRegion = 1;
            other->colParColumn = 2;
            other->colParMarker = 6;
            page.writer.WriteColumnRegionBlock(page.tokenizer->firstOrderedToken, 0, 0, 0, wml ? 1 : 0);
            const std::string& body = wml ? page.writer.wmlBody.text : page.writer.odfBody.text;
            const std::string& stops = wml ? body : page.writer.odfAutomaticStyles.text;
            const std::string tab = wml ? "<w:tab />" : "<text:tab/>";
            EXPECT_EQ(Count(body, tab), c.tab >= 0 ? 1u : 0u) << body;
            if (c.tab >= 0 && wml)
                EXPECT_NE(stops.find("w:pos=\"" + std::to_string(c.tab) + "\""), std::string::npos) << stops;
            if (c.tab >= 0 && !wml) {
                // ODF tab stops count from the paragraph's left indent.
                std::smatch m;
                const std::regex stop("fo:margin-left=\"([0-9.]+)pt\"[^>]*>\\s*<style:tab-stops>\\s*"
                                      "<style:tab-stop style:position=\"([0-9.]+)pt\"");
                ASSERT_TRUE(std::regex_search(stops, m, stop)) << stops;
                EXPECT_NEAR(std::stod(m[1].str()) + std::stod(m[2].str()), c.tab / 20.0, 0.006) << stops;
            }
            // The first word is drawn wider than its type: its run is
            // widened (in ODF by its text style).
            const std::regex widened(wml ? "<w:w w:val=\"(1[0-9][0-9])\" />[^@]*alpha" : "style:text-scale=\"1[0-9][0-9]%\"");
            if (c.words.front().x2 - c.words.front().x1 > 25)
                EXPECT_TRUE(std::regex_search(wml ? body : page.writer.odfStyleBuffer.text, widened))
                    << body << page.writer.odfStyleBuffer.text;
        }
    }
}

// With the text alone (RTF), each paragraph of a region's column is plain
// text in an indented paragraph: its words one after the other, no scaling,
// tabs or line breaks; the next column's paragraph is one of its own.
TEST(MorxStructureColumns, TextOnlyWritesColumnParagraphsAsPlainIndentedText)
{
    StructurePage page;
    page.options.TextOnly = true;
    page.tokenizer->colParRegions.assign(1, {});
    page.tokenizer->colParRegions.push_back({{1430, 4360}, {6510, 4360}});
    int row = 0;
    for (const ColumnWord& w : {ColumnWord{L"the first", 72, 110, 112, 102, 0}, ColumnWord{L"line", 130, 150, 112, 102, 0},
                                ColumnWord{L"the second line", 72, 200, 124, 114, 1}}) {
        Morx::Token* t = page.Word(w.text, w.x1, w.x2, w.bottom, w.top, row = w.row);
        t->colParRegion = 1;
        t->rightEdge = t->x2;
    }
    page.tokenizer->firstOrderedToken->colParMarker = 1;
    Morx::Token* other = page.Word(L"zz", 330, 350, 112, 102, row);
    other->colParRegion = 1;
    other->colParColumn = 2;
    other->colParMarker = 6;
    page.writer.WriteColumnRegionBlock(page.tokenizer->firstOrderedToken, 0, 0, 0, 0);
    const std::string& rtf = page.Rtf();
    const std::string head = "\\par\\pard\\li1400\\ri1200\\sb0\\sl-240\\slmult0 ";
    EXPECT_NE(rtf.find(head + "the first line the second line"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find(head + "zz"), std::string::npos) << rtf;
    for (const char* absent : {"\\charscalex", "\\tab", "\\line"}) EXPECT_EQ(rtf.find(absent), std::string::npos) << rtf;
}

// The column writer's selectors: page layout skipped, publication mode,
// presentation mode and WordprocessingML, in that order; what it does not
// write is refused.
TEST(MorxStructureColumns, ColumnWriterSelectorsInOrder)
{
    const struct {
        int skipPageLayout, publicationMode, presentationMode, wordML;
        const char* code;  // "none" when accepted
    } cases[] = {
        {0, 0, 0, 0, "none"},
        {0, 0, 1, 0, "none"},
        {1, 0, 0, 0, "Morx::operationNotAvailable"},
        {0, 2, 0, 0, "Morx::operationNotAvailable"},
        {0, 3, 0, 0, "Morx::operationNotAvailable"},
        {0, 0, 2, 0, "Morx::operationNotAvailable"},
        // WordprocessingML runs from a writer of RTF.
        {0, 0, 0, 1, "Morx::operationNotAvailable"},
    };
    for (const auto& c : cases) {
        StructurePage page;
        const std::string code = Tavro::Test::CodeOf([&] {
            EXPECT_EQ(page.writer.WriteColumnRegionBlock(nullptr, c.skipPageLayout, c.publicationMode,
                                                         c.presentationMode, c.wordML),
                      nullptr);
        });
        EXPECT_EQ(code, c.code) << c.skipPageLayout << c.publicationMode << c.presentationMode << c.wordML;
    }
}

// ODF: a later column's first paragraph starts below the first column's
// first paragraph's space before (where LibreOffice puts the top of a
// column after a column break), so that the columns' first lines stand as
// on the page; a second column that starts higher brings the first
// paragraph's space before down to its own and puts the rest after it.
TEST(MorxStructureColumns, OdfColumnsStartLevelWithTheirFirstLines)
{
    struct Case {
        const char* name;
        float first, second;  // the bottoms of the columns' first lines
        std::string firstMargins, breakMargin;
    };
    // A first line at 112 points: 92.10 points of space before (its line
    // height of 12 points placed below 10 points of room already written).
    const Case cases[] = {
        {"level", 112, 112, "fo:margin-top=\"92.10pt\" fo:margin-bottom=\"0.00pt\"", "fo:margin-top=\"0.00pt\""},
        {"the second 24 points lower", 112, 136, "fo:margin-top=\"92.10pt\" fo:margin-bottom=\"0.00pt\"",
         "fo:margin-top=\"24.00pt\""},
        {"the second 24 points higher", 136, 112, "fo:margin-top=\"92.10pt\" fo:margin-bottom=\"24.00pt\"",
         "fo:margin-top=\"0.00pt\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructurePage page(Morx::DocumentOutputKind::odfText);
        page.tokenizer->colParRegions.assign(1, {});
        page.tokenizer->colParRegions.push_back({{1430, 4360}, {6510, 4360}});
        int row = 0;
        for (int column = 1; column <= 2; ++column) {
            const float bottom = column == 1 ? c.first : c.second;
            const float left = column == 1 ? 72 : 326;
            for (int line = 0; line < 2; ++line) {
                Morx::Token* t = page.Word(L"words of a line", left, left + 218, bottom + 12 * line,
                                           bottom + 12 * line - 10, row++);
                t->colParRegion = 1;
                t->colParColumn = column;
                t->rightEdge = t->x2;
                if (line == 0) t->colParMarker = column == 1 ? 1 : 2;
            }
        }
        page.tail->colParMarker = 3;
        page.writer.WriteColumnRegionBlock(page.tokenizer->firstOrderedToken, 0, 0, 0, 0);
        const std::string& styles = page.writer.odfAutomaticStyles.text;
        const std::size_t brk = styles.find("fo:break-before=\"column\"");
        ASSERT_NE(brk, std::string::npos) << styles;
        const std::size_t breakStyle = styles.rfind("<style:paragraph-properties", brk);
        EXPECT_NE(styles.substr(breakStyle, brk - breakStyle).find(c.breakMargin), std::string::npos) << styles;
        const std::size_t firstStyle = styles.find(c.firstMargins);
        EXPECT_LT(firstStyle, breakStyle) << styles;
        // The section runs from the page's left margin (0 here): the first
        // column's lines are indented to their 72 points, the second
        // column's from its own position.
        ASSERT_NE(firstStyle, std::string::npos) << styles;
        const std::size_t firstProperties = styles.rfind("<style:paragraph-properties", firstStyle);
        EXPECT_NE(styles.substr(firstProperties, firstStyle - firstProperties).find("fo:margin-left=\"72.00pt\""),
                  std::string::npos)
            << styles;
        EXPECT_NE(styles.substr(breakStyle, brk - breakStyle).find("fo:margin-left=\"0.00pt\""), std::string::npos)
            << styles;
        // No paragraph style has two top or bottom margins.
        for (std::size_t at = styles.find("<style:paragraph-properties"); at != std::string::npos;) {
            const std::size_t next = styles.find("<style:paragraph-properties", at + 1);
            const std::string style = styles.substr(at, next == std::string::npos ? std::string::npos : next - at);
            EXPECT_LE(Count(style, "fo:margin-top="), 1u) << style;
            EXPECT_LE(Count(style, "fo:margin-bottom="), 1u) << style;
            at = next;
        }
        EXPECT_EQ(Count(page.writer.odfBody.text, "words of a line"), 4u);
    }
}

// The columns of a right-to-left region go out as they are read, the
// right one first, in a section that says it reads right to left (RTF
// \rtlsect, WordprocessingML bidi, ODF writing mode rl-tb) and lists its
// columns from the right; a left-to-right region's section stays as it was.
TEST(MorxStructureColumns, RightToLeftRegionsWriteTheirRightColumnFirst)
{
    // Column words: alef (U+05D0) letters on the left, bet on the right.
    const std::wstring left = L"\u05D0\u05D0\u05D0 \u05D0\u05D0", right = L"\u05D1\u05D1\u05D1 \u05D1\u05D1";
    for (const auto kind : {Morx::DocumentOutputKind::exactRtf, Morx::DocumentOutputKind::wordprocessingML,
                            Morx::DocumentOutputKind::odfText}) {
        const bool wml = kind == Morx::DocumentOutputKind::wordprocessingML;
        const bool odf = kind == Morx::DocumentOutputKind::odfText;
        std::vector<std::pair<long long, long long>> listed[2];  // per direction: (width, space) as listed
        for (const bool rightToLeft : {false, true}) {
            SCOPED_TRACE(std::string(wml ? "WordprocessingML" : odf ? "ODF" : "RTF") +
                         (rightToLeft ? ", right to left" : ", left to right"));
            StructurePage page(kind);
            page.tokenizer->colParRegions.assign(1, {});
            page.tokenizer->colParRegions.push_back({{1430, 3000}, {4800, 6000}});
            page.tokenizer->colParRightToLeft = {false, rightToLeft};
            // The chain as the tokenizer links it: the column read first.
            int row = 0;
            for (const int column : rightToLeft ? std::vector<int>{2, 1} : std::vector<int>{1, 2})
                for (int line = 0; line < 2; ++line) {
                    const float x = column == 1 ? 72 : 326;
                    Morx::Token* t = page.Word(column == 1 ? left : right, x, x + 200, 112 + 12 * line,
                                               102 + 12 * line, row++);
                    t->colParRegion = 1;
                    t->colParColumn = column;
                    t->rightEdge = t->x2;
                    if (line == 0) t->colParMarker = row == 1 ? 1 : 2;
                }
            page.tail->colParMarker = 3;
            page.writer.WriteColumnRegionBlock(page.tokenizer->firstOrderedToken, 0, 0, 0, wml ? 1 : 0);
            std::string body = wml ? page.writer.wmlBody.text : odf ? page.writer.odfBody.text : page.Rtf();
            const std::string section = wml ? body.substr(body.rfind("<w:sectPr>"))
                                            : odf ? page.writer.odfStyles.text : body;
            // The letters of each column, as the format spells them.
            const std::string alef = wml || odf ? "\xD7\x90" : "\\u1488?", bet = wml || odf ? "\xD7\x91" : "\\u1489?";
            const std::size_t a = body.find(alef), b = body.find(bet);
            ASSERT_NE(a, std::string::npos) << body;
            ASSERT_NE(b, std::string::npos) << body;
            EXPECT_EQ(b < a, rightToLeft) << body;
            // One column break, between the two columns.
            const std::string brk = wml ? "<w:br w:type=\"column\" />" : odf ? "fo:break-before=\"column\"" : "\\column";
            const std::string& breaks = odf ? page.writer.odfAutomaticStyles.text : body;
            EXPECT_EQ(Count(breaks, brk), 1u) << breaks;
            if (!odf) {
                const std::size_t at = body.find(brk);
                EXPECT_GT(at, std::min(a, b)) << body;
                EXPECT_LT(at, std::max(a, b)) << body;
            }
            const std::string mark = wml ? "<w:bidi />" : odf ? "style:writing-mode=\"rl-tb\"" : "\\rtlsect";
            EXPECT_EQ(Count(section, mark), rightToLeft ? 1u : 0u) << section;
            if (wml && rightToLeft) EXPECT_LT(section.find("</w:cols>"), section.find(mark)) << section;
            // The columns as listed.
            const std::regex column(wml ? "<w:col w:w=\"([0-9]+)\" w:space=\"([0-9]+)\""
                                        : odf ? "style:rel-width=\"([0-9]+)\\*\"()" : "\\\\colw([0-9]+)\\\\colsr([0-9]+)");
            auto& got = listed[rightToLeft ? 1 : 0];
            for (std::sregex_iterator m(section.begin(), section.end(), column), end; m != end; ++m)
                got.push_back({std::stoll((*m)[1].str()), odf ? 0 : std::stoll((*m)[2].str())});
            ASSERT_EQ(got.size(), 2u) << section;
        }
        // Right to left the columns are listed from the right one; the gap
        // between them follows the right one, read first, and the margin's
        // space the left one (ODF gives each column its width with its
        // space: the whole stays the same).
        ASSERT_EQ(listed[0].size(), 2u);
        ASSERT_EQ(listed[1].size(), 2u);
        EXPECT_NE(listed[0][0].first, listed[0][1].first);
        if (odf) {
            EXPECT_EQ(listed[1][0].first + listed[1][1].first, listed[0][0].first + listed[0][1].first);
            EXPECT_GT(listed[1][0].first, listed[1][1].first);
            EXPECT_LT(listed[0][0].first, listed[0][1].first);
        } else {
            EXPECT_EQ(listed[1][0].first, listed[0][1].first);
            EXPECT_EQ(listed[1][1].first, listed[0][0].first);
            EXPECT_EQ(listed[1][0].second, listed[0][0].second);
            EXPECT_EQ(listed[1][1].second, listed[0][1].second);
        }
    }
}


TEST(MorxStructureColumns, NinetyNineColumnsWithinLimits)
{
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    const auto result = Tavro::Test::RunLimitedText([&] {
        StructurePage page;
        ColumnText(page, 20, 99, 10, 100, 8);
        page.tokenizer->DetectColumnParagraphs();
        page.writer.WritePageItems(page.tokenizer->firstOrderedToken);
        return std::to_string(page.tokenizer->GetColParColNum(1)) + " " + std::to_string(Count(page.Rtf(), "\\column "));
    }, limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, "99 98");
}

// --- running headers and footers

class MorxStructureHeaders : public Tavro::Test::MorxStarted {};

// Pages 1..n with a running head, a body line and a page number at the foot.
Tavro::Test::TextLinesDocument RunningPages(int n, const std::wstring& head)
{
    std::vector<Tavro::Replay::TablePage> pages;
    const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
    for (int k = 1; k <= n; ++k) {
        Tavro::Replay::TablePage page{612, 792, {}};
        Tavro::Test::AddGlyphLine(page, head, 72, 50, 10, font);
        Tavro::Test::AddGlyphLine(page, L"Body text number " + std::to_wstring(k * 7) + L" here", 72, 300, 10, font);
        Tavro::Test::AddGlyphLine(page, L"Page " + std::to_wstring(k), 290, 740, 10, font);
        pages.push_back(page);
    }
    return Tavro::Test::TextLinesDocument(pages);
}

std::vector<Morx::PageSelection> Selection(Morx::Document& doc)
{
    std::vector<Morx::PageSelection> list;
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) {
        const auto page = doc.GetPage(n);
        list.push_back({page, {page->GetUnrotatedPageRect()}});
    }
    return list;
}

TEST(MorxStructureHeaderText, CompareHeaderFooterText)
{
    EXPECT_EQ(Morx::CompareHeaderFooterText(L"Report", L"Report"), 0);
    EXPECT_EQ(Morx::CompareHeaderFooterText(L"Page 2", L"Page 13"), 1);
    EXPECT_EQ(Morx::CompareHeaderFooterText(L"2", L"3"), 1);
    EXPECT_EQ(Morx::CompareHeaderFooterText(L"Report", L"Summary"), 2);
}

TEST_F(MorxStructureHeaders, SamplesAndBands)
{
    Tavro::Test::TextLinesDocument doc = RunningPages(9, L"Quarterly Report");
    Morx::Options options;
    options.WriteHeader = options.WriteFooter = true;
    options.AutoHeaderSize = options.AutoFooterSize = true;
    Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
    std::vector<Morx::ConversionWarning> warnings;
    writer.SetWarnings(&warnings);
    std::vector<int> drawn;
    const auto selection = Selection(doc);
    writer.DetectHeaderFooter(selection, nullptr, [&](const std::shared_ptr<Morx::Page>& page) {
        drawn.push_back(page->GetPageNo());
        // Page 3 cannot be drawn: the next page is taken instead.
        if (page->GetPageNo() == 3) CORVANE_THROW(Morx::wrongFormat, "test drawer");
        auto fonts = std::make_shared<Morx::FontTrackers>();
        return page->CreateDrawer()->DrawPage(options, fonts, Morx::DrawSettings(options), nullptr);
    });
    EXPECT_EQ(drawn, (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].page, 3);
    EXPECT_EQ(writer.headerTexts, (std::vector<std::wstring>{L"Quarterly Report"}));
    EXPECT_GT(writer.headerSize, 0);
    EXPECT_LT(writer.headerSize, 108);
    EXPECT_GT(writer.footerSize, 0);
    ASSERT_FALSE(writer.footerTexts.empty());

    // A head that changes from page to page is no header.
    Tavro::Test::TextLinesDocument other = RunningPages(4, L"Chapter");
    Morx::PDF2Document second(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
    int k = 0;
    second.DetectHeaderFooter(Selection(other), nullptr, [&](const std::shared_ptr<Morx::Page>& page) {
        const std::wstring heads[] = {L"Alpha", L"Beta", L"Gamma", L"Delta"};
        Tavro::Replay::TablePage table{612, 792, {}};
        Tavro::Test::AddGlyphLine(table, heads[k++ % 4], 72, 50, 10, std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica"));
        (void)page;
        Tavro::Test::TextLinesDocument one(std::vector<Tavro::Replay::TablePage>{table});
        auto fonts = std::make_shared<Morx::FontTrackers>();
        return one.GetPage(1)->CreateDrawer()->DrawPage(options, fonts, Morx::DrawSettings(options), nullptr);
    });
    EXPECT_EQ(second.headerSize, 0);
    EXPECT_TRUE(second.headerTexts.empty());
}

// One page besides page 1 is no sample set: the bands keep the heights the
// options give and no text is taken for a header or footer.
TEST_F(MorxStructureHeaders, FewerThanTwoSamplesChangeNothing)
{
    for (int pages : {1, 2}) {
        SCOPED_TRACE(pages);
        Tavro::Test::TextLinesDocument doc = RunningPages(pages, L"Quarterly Report");
        Morx::Options options;
        options.WriteHeader = options.WriteFooter = true;
        options.AutoHeaderSize = options.AutoFooterSize = true;
        Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
        writer.headerTexts = {L"kept"};
        std::vector<int> drawn;
        writer.DetectHeaderFooter(Selection(doc), nullptr, [&](const std::shared_ptr<Morx::Page>& page) {
            drawn.push_back(page->GetPageNo());
            auto fonts = std::make_shared<Morx::FontTrackers>();
            return page->CreateDrawer()->DrawPage(options, fonts, Morx::DrawSettings(options), nullptr);
        });
        EXPECT_EQ(drawn.size(), std::size_t(pages - 1)) << "page 1 is never a sample";
        EXPECT_EQ(writer.headerSize, 36);
        EXPECT_EQ(writer.footerSize, 36);
        EXPECT_EQ(writer.headerTexts, std::vector<std::wstring>{L"kept"});
        EXPECT_TRUE(writer.footerTexts.empty());
    }
}

// A line of a hand-made sample page: text, left edge, top and bottom
// (points from the page's top edge).
struct BandLine {
    std::wstring text;
    float left, top, bottom;
};

std::vector<std::shared_ptr<Morx::Tokenizer>> BandSamples(Tavro::Test::TextLinesDocument& doc,
                                                          const Morx::Options& options,
                                                          const std::vector<std::vector<BandLine>>& pages)
{
    std::vector<std::shared_ptr<Morx::Tokenizer>> out;
    for (const auto& lines : pages) {
        auto content = std::make_shared<Morx::Tokenizer>(doc.GetPage(1), options, std::make_shared<Morx::FontTrackers>(),
                                                         Morx::DrawSettings(options));
        Morx::Token* last = nullptr;
        for (const BandLine& l : lines) {
            auto token = std::make_unique<Morx::TextToken>(l.left, l.left + 6.0f * float(l.text.size()), l.bottom,
                                                           l.top, false);
            for (std::size_t i = 0; i < l.text.size(); ++i)
                token->AddCharBack(l.text[i], 0, l.left + 6.0f * float(i), {}, false);
            token->fontSize = 10;
            Morx::Token* t = token.release();
            if (last) last->next = t, t->previous = last;
            else content->firstToken = t;
            last = t;
        }
        content->lastToken = last;
        out.push_back(content);
    }
    return out;
}

// The band's bounds (a header boundary above 10 and a footer boundary above
// 12 points, both below 108), its repeats on later samples (exact, by a
// running number for one line of a page, on every second page) and its
// rejections, with the band height set from the boundary, the spacing and
// 30 % of the font size.
TEST_F(MorxStructureHeaders, BandBoundsRepeatsAndRejections)
{
    Tavro::Test::TextLinesDocument doc(std::vector<Tavro::Replay::TablePage>{Tavro::Replay::TablePage{612, 792, {}}});
    const Morx::Options options;
    const BandLine body{L"Body", 72, 290, 300};
    auto same = [&](const BandLine& line, int n) {
        return std::vector<std::vector<BandLine>>(std::size_t(n), std::vector<BandLine>{line, body});
    };
    auto head = [](const std::wstring& text, float bottom, float left = 72) {
        return BandLine{text, left, bottom - 8, bottom};
    };
    auto foot = [](float top) { return BandLine{L"Footnote", 72, top, top + 8}; };
    struct Case {
        const char* what;
        bool header;
        std::vector<std::vector<BandLine>> pages;
        double size;  // -1: rejected
        std::vector<std::wstring> texts;
    };
    const Case cases[] = {
        {"header at 10", true, same(head(L"Title", 10), 3), -1, {L"Title"}},
        {"header at 11", true, same(head(L"Title", 11), 3), 2, {L"Title"}},
        {"header at 107", true, same(head(L"Title", 107), 3), 98, {L"Title"}},
        {"header at 108", true, same(head(L"Title", 108), 3), -1, {}},
        {"footer at 12", false, same(foot(780), 3), -1, {L"Footnote"}},
        {"footer at 13", false, same(foot(779), 3), 4, {L"Footnote"}},
        {"footer at 108", false, same(foot(684), 3), -1, {}},
        {"running number", true,
         {{head(L"Page 2", 40), body}, {head(L"Page 3", 40), body}, {head(L"Page 4", 40), body}}, 31, {L"Page 2"}},
        {"two lines by number", true,
         {{head(L"Page 2", 40), head(L"Part 2", 40, 300)},
          {head(L"Page 3", 40), head(L"Part 3", 40, 300)},
          {head(L"Page 4", 40), head(L"Part 4", 40, 300)}},
         -1, {L"Page 2"}},
        {"every second page", true,
         {{head(L"Odd", 40), head(L"Mark", 40, 300)}, {head(L"Even", 40), head(L"Mark", 40, 300)},
          {head(L"Odd", 40)}, {head(L"Even", 40)}},
         -1, {L"Odd"}},
        {"every second page, both lines", true,
         {{head(L"Odd", 40), head(L"Mark", 40, 300)}, {head(L"Even", 40)},
          {head(L"Odd", 40), head(L"Mark", 40, 300)}, {head(L"Even", 40)}},
         31, {L"Odd", L"Mark"}},
        {"not on the next two samples", true,
         {{head(L"A", 40)}, {head(L"B", 40)}, {head(L"C", 40)}, {head(L"A", 40)}}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
        writer.headerSize = writer.footerSize = 36;
        const auto contents = BandSamples(doc, options, c.pages);
        int pos = -1, aux = 1;
        writer.FindHeadFootTokMinPosY(c.header, 0, pos, aux, contents);
        EXPECT_EQ(aux, 3);
        writer.CalcHeaderOrFooter(c.header, 0, pos, aux, contents);
        const double size = c.header ? writer.headerSize : writer.footerSize;
        EXPECT_EQ(pos < 0 ? -1.0 : size, c.size);
        if (pos < 0) {
            EXPECT_EQ(size, 36) << "a rejected band leaves the height";
        }
        EXPECT_EQ(c.header ? writer.headerTexts : writer.footerTexts, c.texts);
    }
    EXPECT_EQ(Tavro::Test::CodeOf([&] {
                  Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(),
                                            Morx::DocumentOutputKind::exactRtf);
                  int pos = 0, aux = 1;
                  writer.FindHeadFootTokMinPosY(true, 0, pos, aux, {});
              }),
              "Morx::wrongParam");
}

TEST_F(MorxStructureHeaders, HeaderAndFooterLeaveTheBody)
{
    Tavro::Test::TextLinesDocument doc = RunningPages(3, L"Quarterly Report");
    Morx::Options options = doc.GetOptions();
    options.WriteHeader = options.WriteFooter = true;
    options.AutoHeaderSize = options.AutoFooterSize = true;
    std::string rtf;
    std::vector<std::wstring> temp;
    Morx::PDF2Document(Morx::DocumentInformation(), Selection(doc), options, std::wstring(), rtf, temp, nullptr);
    // Page 1 keeps its lines in the body; pages 2 and 3 have them in the
    // header and footer groups.
    EXPECT_EQ(Count(rtf, "\n{\\header\\pard\\sl-240"), 2u) << rtf;
    EXPECT_EQ(Count(rtf, "\n{\\footer "), 2u) << rtf;
    EXPECT_EQ(Count(rtf, "Quarterly Report"), 3u);
    // Each line is a text box at its place on the page, in its group.
    const std::size_t footer = rtf.find("{\\footer ");
    ASSERT_NE(footer, std::string::npos);
    const std::size_t box = rtf.find("{\\shptxt", footer), number = rtf.find("Page 2", footer);
    EXPECT_LT(box, number) << rtf;
    EXPECT_LT(number, rtf.find("\\par}", rtf.find("{\\par}}}}", number) + 6)) << rtf;
}

}  // namespace structure_test

