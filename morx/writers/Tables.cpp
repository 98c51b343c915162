// Ruled tables as RTF table rows or ODF tables: the grid of the page's
// ruling lines gives the rows, the cell boundaries, merged cells and the
// visible borders; filled rectangles under whole cells give the shading; the
// text of each cell is placed at its height inside the cell. Flowing RTF
// writes runs of grid-aligned items as automatic-width rows.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_set>

#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"

namespace Corvane::Morx {

namespace {

constexpr const char* TablekTableWriter = "Corvane::Morx::PDF2Document::MSWordTable";
constexpr int TablekMaxTwips = 31680;
// Word processors stop reading a row after this many cells.
constexpr int TablekMaxRowCells = 63;
// Blank lines that move a cell's text down: at least this high, at most
// this many per cell.
constexpr int TablekMinBlankLine = 20;
constexpr int TablekMaxBlankLines = 500;

double TableTopOf(const Token* t) { return std::min(t->y1, t->y2); }
double TableBottomOf(const Token* t) { return std::max(t->y1, t->y2); }
double TableFontSizeOf(const Token* t) { return t->type == textToken ? t->AsText().fontSize : 0; }
int TableTwips(double points) { return std::min(PointsToTwips(points), TablekMaxTwips); }

// A ruling colour (blue in the high byte) as 0xRRGGBB.
std::uint32_t TableSwapRedBlue(std::uint32_t c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

std::string TableHex6(std::uint32_t rgb)
{
    static const char digits[] = "0123456789abcdef";
    std::string s(6, '0');
    for (int k = 5; k >= 0; --k, rgb >>= 4) s[std::size_t(k)] = digits[rgb & 0xF];
    return s;
}

struct TableTableCell {
    int firstColumn{0};
    int endColumn{0};  // one past the last grid column
    int merge{0};      // 0 plain, 1 starts a vertical merge, 2 continues one
    int rowSpan{1};    // for a merge start: the rows it covers
    bool top{false}, left{false}, right{false}, bottom{false};
    bool shaded{false};
    std::uint32_t shade{0};  // 0xRRGGBB
    std::vector<Token*> items;
};

struct TableTableRow {
    double top{0}, bottom{0};
    std::vector<TableTableCell> cells;
};

// The grid of one ruled table: segment lists per ruling line, and the
// coverage tests the cell walk asks.
class TableTableGrid {
public:
    explicit TableTableGrid(const RuledTable& table)
        : rowLines(table.horizontalLinePositions), columnLines(table.verticalLinePositions)
    {
        horizontal.resize(rowLines.size());
        vertical.resize(columnLines.size());
        for (std::size_t k = 0; k < table.horizontalSegments.size() && k < table.horizontalLineOfSegment.size(); ++k) {
            const int line = table.horizontalLineOfSegment[k];
            if (line >= 0 && std::size_t(line) < horizontal.size()) horizontal[std::size_t(line)].push_back(&table.horizontalSegments[k]);
        }
        for (std::size_t k = 0; k < table.verticalSegments.size() && k < table.verticalLineOfSegment.size(); ++k) {
            const int line = table.verticalLineOfSegment[k];
            if (line >= 0 && std::size_t(line) < vertical.size()) vertical[std::size_t(line)].push_back(&table.verticalSegments[k]);
        }
    }
    int Rows() const { return int(rowLines.size()) - 1; }
    int Columns() const { return int(columnLines.size()) - 1; }
    // Collinear pieces within 2 points count as one line.
    bool HorizontalCovers(int line, double x) const
    {
        for (const RuleSegment* s : horizontal[std::size_t(line)])
            if (std::min(s->from, s->to) - 2 <= x && x <= std::max(s->from, s->to) + 2) return true;
        return false;
    }
    bool VerticalCovers(int line, double y) const
    {
        for (const RuleSegment* s : vertical[std::size_t(line)])
            if (std::min(s->from, s->to) - 2 <= y && y <= std::max(s->from, s->to) + 2) return true;
        return false;
    }
    // A drawn rule along the whole stretch (3 points short at either end).
    bool HorizontalSpans(int line, double from, double to) const
    {
        for (const RuleSegment* s : horizontal[std::size_t(line)])
            if (std::min(s->from, s->to) < from + 3 && std::max(s->from, s->to) > to - 3) return true;
        // Pieces that meet end to end also draw the stretch.
        double reach = from + 3;
        std::vector<const RuleSegment*> pieces = horizontal[std::size_t(line)];
        std::sort(pieces.begin(), pieces.end(),
                  [](const RuleSegment* a, const RuleSegment* b) { return std::min(a->from, a->to) < std::min(b->from, b->to); });
        for (const RuleSegment* s : pieces) {
            if (std::min(s->from, s->to) > reach + 2) break;
            reach = std::max(reach, std::max(s->from, s->to));
            if (reach > to - 3) return true;
        }
        return false;
    }
    std::uint32_t Colour() const
    {
        for (const auto& line : horizontal)
            if (!line.empty()) return TableSwapRedBlue(std::uint32_t(line.front()->tag) & 0xFFFFFFu);
        return 0;
    }

    const std::vector<int>& rowLines;
    const std::vector<int>& columnLines;
    std::vector<std::vector<const RuleSegment*>> horizontal, vertical;
};

// The rows and cells of the table with the items of each cell.
std::vector<TableTableRow> TableBuildCells(const TableTableGrid& grid, const std::vector<FilledBox>& boxes, int tableIndex,
                                 bool shading, const std::vector<Token*>& items)
{
    std::vector<TableTableRow> rows(std::size_t(std::max(grid.Rows(), 0)));
    const auto& ys = grid.rowLines;
    const auto& xs = grid.columnLines;
    // cellAt[r][c]: the index of the cell of row r holding grid column c.
    std::vector<std::vector<int>> cellAt(rows.size(), std::vector<int>(std::size_t(grid.Columns()), -1));
    for (int r = 0; r < grid.Rows(); ++r) {
        TableTableRow& row = rows[std::size_t(r)];
        row.top = ys[std::size_t(r)];
        row.bottom = ys[std::size_t(r + 1)];
        const double mid = (row.top + row.bottom) / 2;
        for (int c = 0; c < grid.Columns();) {
            int e = c + 1;
            while (e < grid.Columns() && !grid.VerticalCovers(e, mid)) ++e;
            TableTableCell cell;
            cell.firstColumn = c;
            cell.endColumn = e;
            const double left = xs[std::size_t(c)], right = xs[std::size_t(e)], xm = (left + right) / 2;
            cell.left = grid.VerticalCovers(c, mid);
            cell.right = grid.VerticalCovers(e, mid);
            cell.top = grid.HorizontalSpans(r, left, right);
            cell.bottom = grid.HorizontalSpans(r + 1, left, right);
            // A cell whose top line is missing continues the cell above
            // when that one has the same columns.
            if (r > 0 && !grid.HorizontalCovers(r, xm)) {
                const TableTableRow& above = rows[std::size_t(r - 1)];
                const int a = cellAt[std::size_t(r - 1)][std::size_t(c)];
                if (a >= 0 && above.cells[std::size_t(a)].firstColumn == c && above.cells[std::size_t(a)].endColumn == e)
                    cell.merge = 2;
            }
            if (shading) {
                for (const FilledBox& box : boxes) {
                    if (box.mark == -2) continue;
                    if (RectCoversBox(row.bottom, left, row.top, right, 2, box)) {
                        cell.shaded = true;
                        cell.shade = TableSwapRedBlue(std::uint32_t(box.tag) & 0xFFFFFFu);
                    }
                }
            }
            for (int k = c; k < e; ++k) cellAt[std::size_t(r)][std::size_t(k)] = int(row.cells.size());
            row.cells.push_back(cell);
            c = e;
        }
    }
    // Merge starts and their spans.
    for (int r = 0; r < grid.Rows(); ++r) {
        for (TableTableCell& cell : rows[std::size_t(r)].cells) {
            if (cell.merge == 2) continue;
            int span = 1;
            while (r + span < grid.Rows()) {
                const int b = cellAt[std::size_t(r + span)][std::size_t(cell.firstColumn)];
                if (b < 0 || rows[std::size_t(r + span)].cells[std::size_t(b)].merge != 2) break;
                ++span;
            }
            cell.rowSpan = span;
            if (span > 1) {
                cell.merge = 1;
                cell.bottom = grid.HorizontalSpans(r + span, xs[std::size_t(cell.firstColumn)], xs[std::size_t(cell.endColumn)]);
            }
        }
    }
    // Items into the cell of their middle; a continuation hands its items
    // to the cell that starts the merge.
    for (Token* t : items) {
        if (t->ruledTableIndex != tableIndex) continue;
        const double my = (double(t->y1) + t->y2) / 2, mx = (double(t->x1) + t->x2) / 2;
        const auto rowIt = std::upper_bound(ys.begin(), ys.end(), my);
        const auto colIt = std::upper_bound(xs.begin(), xs.end(), mx);
        if (rowIt == ys.begin() || rowIt == ys.end() || colIt == xs.begin() || colIt == xs.end()) continue;
        int r = int(rowIt - ys.begin()) - 1;
        const int c = int(colIt - xs.begin()) - 1;
        int k = cellAt[std::size_t(r)][std::size_t(c)];
        while (r > 0 && rows[std::size_t(r)].cells[std::size_t(k)].merge == 2) {
            --r;
            k = cellAt[std::size_t(r)][std::size_t(c)];
        }
        rows[std::size_t(r)].cells[std::size_t(k)].items.push_back(t);
    }
    for (TableTableRow& row : rows)
        for (TableTableCell& cell : row.cells)
            std::stable_sort(cell.items.begin(), cell.items.end(), [](const Token* a, const Token* b) {
                if (a->row != b->row) return a->row < b->row;
                return a->x1 < b->x1;
            });
    return rows;
}

// Text that runs on past its cell's right rule, in a table that goes on to
// the right, is cut where it passes the rule: at the first character from
// the third to the last but one that starts beyond it (before a space just
// in front of that one). The right part is linked after the item.
bool TableSplitAtRule(Tokenizer& content, Token* t, double rule)
{
    if (t->type != textToken || !(t->x2 > rule)) return false;
    const TextToken& text = t->AsText();
    const std::vector<float>& xs = text.GetXPoses();
    const std::wstring& chars = text.GetText();
    if (xs.size() != chars.size() || xs.size() < 4) return false;
    for (std::size_t k = 2; k + 1 < xs.size(); ++k) {
        if (!(xs[k] > rule) || !(xs[k] < t->x2)) continue;
        const std::size_t at = chars[k - 1] == L' ' ? k - 1 : k;
        return content.SplitTokenAt(xs[at] + 0.1f, t, true);
    }
    return false;
}

// The cells of the table after the items that overrun their cells were cut
// at the rules they pass; items gains the parts cut off.
std::vector<TableTableRow> TableBuildSplitCells(Tokenizer& content, const TableTableGrid& grid,
                                                const std::vector<FilledBox>& boxes, int tableIndex,
                                                std::vector<Token*>& items)
{
    // Every cut makes an item shorter: a round per character at most.
    std::size_t rounds = 1;
    for (const Token* t : items) rounds += t->type == textToken ? t->AsText().GetText().size() : 0;
    for (;;) {
        std::vector<TableTableRow> rows = TableBuildCells(grid, boxes, tableIndex, true, items);
        if (--rounds == 0 || grid.columnLines.empty()) return rows;
        bool cut = false;
        for (const TableTableRow& row : rows) {
            for (const TableTableCell& cell : row.cells) {
                const double rule = grid.columnLines[std::size_t(cell.endColumn)];
                if (!(rule < grid.columnLines.back())) continue;
                for (Token* t : cell.items) {
                    if (!TableSplitAtRule(content, t, rule)) continue;
                    Token* right = t->next;
                    if (right && !right->excluded && right->use) {
                        right->ruledTableIndex = tableIndex;
                        items.insert(std::find(items.begin(), items.end(), t) + 1, right);
                    }
                    cut = true;
                }
            }
        }
        if (!cut) return rows;
    }
}

}  // namespace

namespace {

// The table as an ODF table: its column, row and cell styles go with the
// automatic styles.
// A WordprocessingML table: the grid's columns, rows at their heights,
// each cell with its borders, shading, spans and text.
void TableWriteWMLTable(PDF2Document& doc, const std::vector<TableTableRow>& rows, const std::vector<int>& columnLines,
                        std::uint32_t borderColour, int shrink)
{
    TextOut& w = doc.GetWMLBodyStream();
    const std::size_t columns = columnLines.size() - 1;
    std::string colour = TableHex6(borderColour);
    for (char& c : colour) c = char(std::toupper(static_cast<unsigned char>(c)));
    const int indent = std::clamp(TableTwips(columnLines.front() - doc.marginLeft), 0, TablekMaxTwips);
    // The columns run left to right whatever the direction of the cells'
    // text (LibreOffice turns a table whose first cell reads right to left).
    w << "   <w:tbl>\n    <w:tblPr>\n     <w:bidiVisual w:val=\"0\" />\n     <w:tblW w:w=\"0\" w:type=\"auto\" />\n     <w:tblInd w:w=\"" << indent
      << "\" w:type=\"dxa\" />\n     <w:tblLayout w:type=\"fixed\" />\n     <w:tblCellMar>\n"
      << "      <w:left w:w=\"0\" w:type=\"dxa\" />\n      <w:right w:w=\"0\" w:type=\"dxa\" />\n"
      << "     </w:tblCellMar>\n    </w:tblPr>\n    <w:tblGrid>\n";
    for (std::size_t c = 0; c < columns; ++c)
        w << "     <w:gridCol w:w=\"" << std::clamp(TableTwips(double(columnLines[c + 1]) - columnLines[c]), 1, TablekMaxTwips)
          << "\" />\n";
    w << "    </w:tblGrid>\n";
    auto border = [&](const char* side, bool present) {
        w << "        <w:" << side;
        if (present) w << " w:val=\"single\" w:sz=\"5\" w:space=\"0\" w:color=\"" << colour << "\" />\n";
        else w << " w:val=\"nil\" />\n";
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TableTableRow& row = rows[r];
        // The row's full height: the rows stand as far apart as on the page.
        const int height = std::clamp(int(std::trunc(std::fabs(row.bottom - row.top) * 20 - shrink)), 1, TablekMaxTwips);
        w << "    <w:tr>\n     <w:trPr>\n      <w:trHeight w:val=\"" << height << "\" w:hRule=\""
          << (doc.options.ExactRowHeights ? "exact" : "atLeast") << "\" />\n     </w:trPr>\n";
        for (const TableTableCell& cell : row.cells) {
            const int span = cell.endColumn - cell.firstColumn;
            const int width = TableTwips(double(columnLines[std::size_t(cell.endColumn)]) -
                                         columnLines[std::size_t(cell.firstColumn)]);
            w << "     <w:tc>\n      <w:tcPr>\n       <w:tcW w:w=\"" << std::clamp(width, 1, TablekMaxTwips)
              << "\" w:type=\"dxa\" />\n";
            if (span > 1) w << "       <w:gridSpan w:val=\"" << span << "\" />\n";
            if (cell.merge == 1) w << "       <w:vMerge w:val=\"restart\" />\n";
            if (cell.merge == 2) w << "       <w:vMerge />\n";
            w << "       <w:tcBorders>\n";
            border("top", cell.top || (r == 0 && cell.merge != 2));
            border("left", cell.left);
            border("bottom", cell.bottom);
            border("right", cell.right);
            w << "       </w:tcBorders>\n";
            if (cell.shaded) w << "       <w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" << [&] {
                std::string f = TableHex6(cell.shade);
                for (char& c : f) c = char(std::toupper(static_cast<unsigned char>(c)));
                return f;
            }() << "\" />\n";
            w << "      </w:tcPr>\n";
            // A cell ends with a paragraph, written or not.
            const bool wrote = cell.merge != 2 &&
                               doc.WriteCellText(cell.items, columnLines[std::size_t(cell.firstColumn)],
                                                 columnLines[std::size_t(cell.endColumn)], row.top);
            if (!wrote) w << "   <w:p>\n    <w:pPr>\n      <w:spacing w:before=\"0\" w:after=\"0\" />\n    </w:pPr>\n   </w:p>\n";
            w << "     </w:tc>\n";
        }
        w << "    </w:tr>\n";
    }
    w << "   </w:tbl>\n";
    // A table is followed by a paragraph.
    doc.WriteMSWordSpacerParagraph(0, 20, false);
}

void TableWriteODFTable(PDF2Document& doc, const std::vector<TableTableRow>& rows, const std::vector<int>& columnLines,
                   std::uint32_t borderColour, int spaceBefore)
{
    TextOut& odfStyles = doc.odfStyles;
    TextOut& odfBody = doc.odfBody;
    const Options& options = doc.options;
    ++doc.odfTableCount;
    const int odfTableCount = doc.odfTableCount;
    const double marginLeft = doc.marginLeft;
    const std::string name = "Tab" + std::to_string(odfTableCount);
    const double width = double(columnLines.back()) - columnLines.front();
    odfStyles << " <style:style style:name=\"" << name << "\" style:family=\"table\">\n"
              << "  <style:table-properties style:width=\"" << Fixed(width, 2) << "pt\" fo:margin-left=\""
              << Fixed(std::max(0.0, columnLines.front() - marginLeft), 2) << "pt\" fo:margin-top=\""
              << Fixed(std::max(0, spaceBefore) * 0.05, 2) << "pt\" table:align=\"left\" style:writing-mode=\"lr-tb\" />\n"
              << " </style:style>\n";
    const std::size_t columns = columnLines.size() - 1;
    for (std::size_t c = 0; c < columns; ++c)
        odfStyles << " <style:style style:name=\"" << name << ".C" << unsigned(c + 1)
                  << "\" style:family=\"table-column\">\n  <style:table-column-properties style:column-width=\""
                  << Fixed(double(columnLines[c + 1]) - columnLines[c], 2) << "pt\" />\n </style:style>\n";
    const std::string rule = "0.5pt solid #" + TableHex6(borderColour);
    odfBody << "<table:table table:name=\"" << name << "\" table:style-name=\"" << name << "\">\n";
    for (std::size_t c = 0; c < columns; ++c)
        odfBody << " <table:table-column table:style-name=\"" << name << ".C" << unsigned(c + 1) << "\" />\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TableTableRow& row = rows[r];
        const std::string rowStyle = name + ".R" + std::to_string(r + 1);
        odfStyles << " <style:style style:name=\"" << rowStyle << "\" style:family=\"table-row\">\n"
                  << "  <style:table-row-properties style:" << (options.ExactRowHeights ? "row-height" : "min-row-height")
                  << "=\"" << Fixed(std::fabs(row.bottom - row.top), 2) << "pt\" />\n </style:style>\n";
        odfBody << " <table:table-row table:style-name=\"" << rowStyle << "\">\n";
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const TableTableCell& cell = row.cells[c];
            const int span = cell.endColumn - cell.firstColumn;
            if (cell.merge == 2) {
                for (int k = 0; k < span; ++k) odfBody << "  <table:covered-table-cell />\n";
                continue;
            }
            const std::string cellStyle = rowStyle + "." + std::to_string(c + 1);
            const bool bottom = cell.bottom;
            odfStyles << " <style:style style:name=\"" << cellStyle << "\" style:family=\"table-cell\">\n"
                      << "  <style:table-cell-properties fo:padding=\"0pt\" style:vertical-align=\"top\" fo:border-top=\""
                      << (cell.top || r == 0 ? rule : "none") << "\" fo:border-left=\"" << (cell.left ? rule : "none")
                      << "\" fo:border-right=\"" << (cell.right ? rule : "none") << "\" fo:border-bottom=\""
                      << (bottom ? rule : "none") << "\"";
            if (cell.shaded) odfStyles << " fo:background-color=\"#" << TableHex6(cell.shade) << "\"";
            odfStyles << " />\n </style:style>\n";
            odfBody << "  <table:table-cell table:style-name=\"" << cellStyle << "\" office:value-type=\"string\"";
            if (span > 1) odfBody << " table:number-columns-spanned=\"" << span << "\"";
            if (cell.rowSpan > 1) odfBody << " table:number-rows-spanned=\"" << cell.rowSpan << "\"";
            odfBody << ">\n";
            if (!doc.WriteCellText(cell.items, columnLines[std::size_t(cell.firstColumn)],
                               columnLines[std::size_t(cell.endColumn)], row.top)) {
                doc.WriteODFParagraphStyle("");
                doc.WriteODFParagraph("");
            }
            odfBody << "  </table:table-cell>\n";
            for (int k = 1; k < span; ++k) odfBody << "  <table:covered-table-cell />\n";
        }
        odfBody << " </table:table-row>\n";
    }
    odfBody << "</table:table>\n";
}

}  // namespace

bool RectCoversBox(double bottom, double left, double top, double right, double minTolerance, const FilledBox& rect)
{
    const double f = std::max(minTolerance, std::min(3.0, (bottom - top) * 0.2));
    return rect.x < left + f && rect.y < top + f && double(rect.x) + rect.width > right - f &&
           double(rect.y) + rect.height > bottom - f;
}

namespace {

// The drawing order of the path a ruling line or box came from, or -1.
std::int32_t PathOf(unsigned key) { return key == unsigned(-1) ? -1 : std::int32_t(key); }
std::int32_t PathOf(int drawOrder) { return drawOrder < 0 ? -1 : drawOrder; }

void InsertSuppressed(std::vector<SuppressedPath>& list, const SuppressedPath& record, bool unique)
{
    if (unique && std::find(list.begin(), list.end(), record) != list.end()) return;
    list.insert(list.begin(), record);
}

}  // namespace

void PDF2Document::CollectTableRuleLines()
{
    if (!pageContent) return;
    Tokenizer& content = *pageContent;
    for (const RuledTable& table : content.ruledTables) {
        if (!table.valid) continue;
        auto onTable = [&](const RuleSegment& line) {
            for (const RuleSegment& border : table.horizontalSegments)
                if (RuleLiesOnBorder(border, line.from, line.to, line.position)) return true;
            return false;
        };
        // The paths that also draw outside the grid: they keep their other
        // pieces.
        std::unordered_set<int> outside;
        for (const RuleSegment& line : content.horizontalRules)
            if (!onTable(line)) outside.insert(line.key);
        for (const RuleSegment& border : table.horizontalSegments)
            for (const RuleSegment& line : content.horizontalRules) {
                const std::int32_t path = PathOf(line.key);
                if (path < 0 || !RuleLiesOnBorder(border, line.from, line.to, line.position)) continue;
                const std::int32_t y = outside.count(line.key) ? std::int32_t(std::trunc(line.position)) : -1;
                InsertSuppressed(content.suppressedPaths, {path, -1, y}, true);
            }
        for (const RuleSegment& border : table.verticalSegments)
            for (const RuleSegment& line : content.verticalRules) {
                const std::int32_t path = PathOf(line.key);
                if (path >= 0 && RuleLiesOnBorder(border, line.from, line.to, line.position))
                    InsertSuppressed(content.suppressedPaths, {path, -1, -1}, false);
            }
    }
}

void PDF2Document::CollectTableCellRectangles()
{
    if (!pageContent) return;
    Tokenizer& content = *pageContent;
    std::vector<std::vector<double>> xs(content.ruledTables.size()), ys(content.ruledTables.size());
    for (std::size_t k = 0; k < content.ruledTables.size(); ++k) {
        const RuledTable& table = content.ruledTables[k];
        xs[k].assign(table.verticalLinePositions.begin(), table.verticalLinePositions.end());
        ys[k].assign(table.horizontalLinePositions.begin(), table.horizontalLinePositions.end());
        std::sort(xs[k].begin(), xs[k].end());
        std::sort(ys[k].begin(), ys[k].end());
    }
    for (FilledBox& box : content.filledBoxes) {
        if (box.mark == -2) continue;
        for (std::size_t k = 0; k < content.ruledTables.size(); ++k) {
            if (!content.ruledTables[k].valid ||
                !BoxSpansCells(xs[k], ys[k], box.x, box.y, double(box.x) + box.width, double(box.y) + box.height))
                continue;
            box.mark = int(k);
            const std::int32_t path = PathOf(box.drawOrder);
            if (path >= 0) InsertSuppressed(content.suppressedPaths, {path, -1, -1}, true);
            break;
        }
    }
}

void PDF2Document::MarkTablePaths()
{
    if (!options.DetectRuledTables || odfOutput) return;
    CollectTableRuleLines();
    if (options.TablePostPass) CollectTableCellRectangles();
}

bool PDF2Document::TableFitsRows(int tableIndex) const
{
    if (!pageContent || tableIndex < 0 || std::size_t(tableIndex) >= pageContent->ruledTables.size()) return false;
    const RuledTable& table = pageContent->ruledTables[std::size_t(tableIndex)];
    return int(table.verticalLinePositions.size()) - 1 <= TablekMaxRowCells;
}

Token* PDF2Document::MSWordTable(Token* first, int format)
{
    const bool wml = WMLFormat(format, TablekTableWriter);
    if (!first || !pageContent) return first ? first->previous : nullptr;
    const int index = first->ruledTableIndex;
    if (index < 0 || std::size_t(index) >= pageContent->ruledTables.size()) return first->previous;
    const RuledTable& table = pageContent->ruledTables[std::size_t(index)];
    if (!table.valid || table.horizontalLinePositions.size() < 2 || table.verticalLinePositions.size() < 2)
        return first->previous;
    const TableTableGrid grid(table);
    if (grid.Columns() > TablekMaxRowCells) return first->previous;

    // The table's items, wherever the ordered chain put them.
    std::vector<Token*> items;
    for (Token* t = pageContent->firstOrderedToken ? pageContent->firstOrderedToken : first; t; t = t->next)
        if (t->use && t->type == textToken && t->ruledTableIndex == index) items.push_back(t);
    const std::vector<TableTableRow> rows = TableBuildSplitCells(*pageContent, grid, pageContent->filledBoxes, index, items);
    const double tableLeft = grid.columnLines.front(), tableTop = grid.rowLines.front();
    const double tableBottom = grid.rowLines.back();

    TextOut& rtf = GetRTFBodyStream();
    // Lead-in and the space above the table.
    // The room between the position reached and the table's top.
    const auto spaceAbove = [&](double lead) {
        return int(std::clamp(std::trunc((tableTop - sectionTop) * 20 - currentY - lead), -31680.0, 31680.0));
    };
    if (wml) {
        // A table that opens the page starts below the page's first line,
        // which the position reached at a page's start counts in.
        if (first == bookmarkItem && spaceAbove(pendingLead) > 0)
            WriteMSWordSpacerParagraph(std::max(0, TableTwips(tableLeft - marginLeft)), 240, false);
    } else if (!odfOutput) {
        const bool sectionBreak = WriteRTFSectionBreak(first);
        if (!sectionBreak) {
            // A table that opens the page ends the page's first paragraph,
            // which holds its bookmark, and starts below that line, as in
            // the word-processing package: LibreOffice reads no paragraph
            // properties after the bookmark, so a spacer within that
            // paragraph would keep its line height of 12 points. The
            // position reached at a page's start counts that line in.
            if (first == bookmarkItem) rtf << "\\par\\pard";
            else if (!skipNextPar) rtf << "\\par";
        }
    } else if (odfParaStyleCount == 0) {
        // The page's first paragraph carries the master page.
        WriteODFParagraphStyle("");
        WriteODFParagraph("");
    }
    // (An ODF table's top is its rule, which owes no lead of a line of
    // text: only what the paragraph above owes.)
    const double owedLead = pendingLead;
    if (pendingLead < 1.0) pendingLead = 34.0;
    int shrink = 0;
    const double gap = pageHeight - tableBottom;
    if (gap < 10) {
        currentY = std::max(0, currentY + PointsToTwips(10 - gap));
        if (tableTop + gap < 5 && grid.Rows() > 1)
            shrink = int(std::trunc(PointsToTwips(5 - tableTop - gap) / double(grid.Rows())));
    }
    const int L = std::max(0, TableTwips(tableLeft - marginLeft));
    // The space above the table: in one spacer, or in ODF the table's own
    // margin.
    int odfSpaceBefore = 0;
    if (wml || odfOutput) {
        const int d = spaceAbove(wml ? pendingLead : owedLead);
        if (d > 0) {
            if (wml) WriteMSWordSpacerParagraph(L, d, false);
            else odfSpaceBefore = d;
            previousY = currentY;
            currentY += d;
        }
    }
    if (!odfOutput && !wml && exactLayout) {
        int d = int(std::trunc((tableTop - sectionTop) * 20 - currentY - pendingLead));
        while (d > 401) {
            rtf << "\\li" << L << "\\sb0\\sl-200\\slmult0 \\par\\pard";
            previousY = currentY;
            currentY += 200;
            d -= 200;
        }
        if (d > 0) {
            rtf << "\\li" << L << "\\sb0\\sl-" << d << "\\slmult0 \\par\\pard";
            previousY = currentY;
            currentY += d;
            yOffset = 0;
        }
    }
    const std::uint32_t borderColour = grid.Colour();
    const int borderIndex = fontTrackers ? fontTrackers->GetOrAddTableFont(borderColour) - 1 : 1;

    if (wml) {
        TableWriteWMLTable(*this, rows, grid.columnLines, borderColour, shrink);
    } else if (odfOutput) {
        TableWriteODFTable(*this, rows, grid.columnLines, borderColour, odfSpaceBefore);
    } else {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const TableTableRow& row = rows[r];
            rtf << (options.ExactRowHeights ? "\n\\trowd\\trgaph0\\trrh-" : "\n\\trowd\\trgaph0\\trrh")
                << std::max(0, int(std::trunc(std::fabs(row.bottom - row.top - 1) * 20 - shrink))) << "\\trleft"
                << int(std::trunc((tableLeft - marginLeft) * 20)) << "\\ltrrow\n";
            for (const TableTableCell& cell : row.cells) {
                if (cell.merge == 1) rtf << "\\clvmgf";
                if (cell.merge == 2) rtf << "\\clvmrg";
                rtf << "\\clvertalt";
                auto border = [&](bool present, const char* side) {
                    rtf << "\\clbrdr" << side;
                    if (present) rtf << "\\brdrs\\brdrcf" << borderIndex << "\\brdrw14";
                    else rtf << "\\brdrnone";
                };
                border(cell.top || (r == 0 && cell.merge != 2), "t");
                border(cell.left, "l");
                border(cell.right, "r");
                border(cell.bottom, "b");
                if (cell.shaded && fontTrackers) rtf << "\\clcbpat" << fontTrackers->GetOrAddTableFont(cell.shade) - 1;
                rtf << "\\cltxlrtb\\cellx" << TableTwips(grid.columnLines[std::size_t(cell.endColumn)] - marginLeft) << "\n";
            }
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                const TableTableCell& cell = row.cells[c];
                const bool wrote = cell.merge != 2 && WriteCellText(cell.items, grid.columnLines[std::size_t(cell.firstColumn)],
                                                                    grid.columnLines[std::size_t(cell.endColumn)], row.top);
                if (!wrote && cell.merge != 2)
                    rtf << (r == 0 && c == 0 ? "\\pard\\intbl\\li0\\sb0\\fs20" : "\\pard\\intbl\\li0\\sb0");
                rtf << "\\cell\n";
            }
            rtf << "\\row";
        }
        rtf << "\\pard\\fs20";
    }
    currentY = previousY = std::max(0, PointsToTwips(tableBottom - sectionTop));
    pendingLead = 0;
    skipNextPar = true;
    currentFontId = 0;
    return first;
}

bool PDF2Document::WriteCellText(const std::vector<Token*>& cellItems, double cellLeft, double cellRight, double rowTop)
{
    TextOut& rtf = GetRTFBodyStream();
    // Each line of the cell is a paragraph that runs right to left when most
    // of its strong characters do; its tokens are then taken from the right
    // and it is indented from the cell's right edge.
    std::vector<Token*> items;
    std::vector<bool> lineRightToLeft;  // per item, of its line
    std::vector<double> lineRight;      // per item, its line's right edge
    for (std::size_t from = 0; from < cellItems.size();) {
        std::size_t to = from + 1;
        while (to < cellItems.size() && cellItems[to]->row == cellItems[from]->row) ++to;
        std::size_t ltr = 0, rtl = 0;
        double right = cellItems[from]->x2;
        for (std::size_t k = from; k < to; ++k) {
            if (cellItems[k]->type == textToken) CountStrongWords(cellItems[k]->AsText().GetText(), ltr, rtl);
            right = std::max(right, double(cellItems[k]->x2));
        }
        const bool rightToLeft = ParagraphDirectionOf(ltr, rtl) == TextDirection::rightToLeft;
        for (std::size_t k = from; k < to; ++k) {
            items.push_back(cellItems[rightToLeft ? from + to - 1 - k : k]);
            lineRightToLeft.push_back(rightToLeft);
            lineRight.push_back(right);
        }
        from = to;
    }
    struct DirectionReset {
        PDF2Document& d;
        ~DirectionReset() { d.paragraphDirection = TextDirection::byMajority; }
    } directionReset{*this};
    const auto endLine = [&] {
        if (!wordML && !odfOutput && rtfRunDirection == 2) rtf << "\\ltrch ";
        rtfRunDirection = -1;
    };
    const Token* previous = nullptr;
    long long tabMark = -1;
    int cellY = std::max(0, PointsToTwips(rowTop - sectionTop));
    double descent = 0;
    bool any = false;
    for (std::size_t k = 0; k < items.size(); ++k) {
        Token* t = items[k];
        if (GetTokenTextSize(t) == 0) continue;
        const bool rightToLeft = lineRightToLeft[k];
        const double size = TableFontSizeOf(t);
        bool wmlSpace = false;
        if (!previous || previous->row != t->row) {
            if (previous) endLine();
            paragraphDirection = rightToLeft ? TextDirection::rightToLeft : TextDirection::leftToRight;
            // The line's start indent: from the cell's left edge, or from
            // its right one for a right-to-left line.
            const double startIndent = rightToLeft ? cellRight - lineRight[k] : t->x1 - cellLeft;
            int lh = std::max(TablekMinBlankLine, PointsToTwips(1.15 * (TableBottomOf(t) - TableTopOf(t))));
            const int minimum = std::max(TablekMinBlankLine, int(std::trunc(18 * std::clamp(size, 0.0, 1638.0))));
            const int target = std::max(1, PointsToTwips(TableBottomOf(t) - sectionTop));
            {
                // The line stands where the page has it: blank lines while
                // a whole line fits above it, then the room left as space
                // before, the line taking a smaller height (not below its
                // type's) where it does not fit.
                if (previous && !wordML && !odfOutput) rtf << "\\par";
                int blank = 0;
                while (blank < TablekMaxBlankLines && lh < target - int(std::trunc(lh * 19 / 23.0 + descent)) - cellY) {
                    if (wordML) {
                        WriteMSWordSpacerParagraph(std::max(0, int(std::trunc((t->x1 - cellLeft) * 20))), lh, false);
                    } else if (odfOutput) {
                        WriteODFParagraphStyle("fo:margin-top=\"0.00pt\" fo:line-height=\"" + Fixed(lh * 0.05, 2) + "pt\"");
                        WriteODFParagraph("");
                    } else {
                        rtf << "\\pard\\intbl\\li" << std::max(0, TableTwips(t->x1 - cellLeft)) << "\\sb0\\sl-" << lh
                            << "\\slmult0 \\par";
                    }
                    cellY += lh;
                    descent = lh * 4 / 23.0;
                    ++blank;
                }
                int space = target - int(std::trunc(lh * 19 / 23.0 + descent)) - cellY;
                if (space < 0 && lh > minimum) {
                    lh = std::max(minimum, std::min(lh, int(std::trunc((target - cellY - descent) * 23 / 19 + 1))));
                    space = target - int(std::trunc(lh * 19 / 23.0 + descent)) - cellY;
                }
                const int bottom = space < 0 ? target - space : target;
                space = std::max(0, space);
                const bool endsAtRight = t->x2 > cellRight - 2;
                const int li = rightToLeft ? std::max(0, TableTwips(startIndent))
                                           : std::max(0, TableTwips(t->x1 - cellLeft - (endsAtRight ? 1 : 0)));
                if (wordML) {
                    TextOut& w = GetWMLBodyStream();
                    w << "   <w:p>\n    <w:pPr>\n";
                    wmlTabMark = w.Position();
                    if (rightToLeft) w << "      <w:bidi />\n";
                    w << "      <w:spacing w:before=\"" << std::min(space, TablekMaxTwips) << "\" w:after=\"0\" w:line=\""
                      << std::clamp(lh, 1, TablekMaxTwips) << "\" w:lineRule=\"exact\" />\n      <w:ind w:left=\""
                      << std::min(li, TablekMaxTwips) << "\" />\n    </w:pPr>\n";
                    wmlParagraphMark = w.Position();
                    w << "   </w:p>\n";
                } else if (odfOutput) {
                    WriteODFParagraphStyle("fo:margin-left=\"" + Fixed(std::max(0.0, startIndent), 2) + "pt\" fo:margin-top=\"" +
                                           Fixed(space * 0.05, 2) + "pt\" fo:line-height=\"" + Fixed(lh * 0.05, 2) + "pt\"" +
                                           (rightToLeft ? " fo:text-align=\"right\" style:writing-mode=\"rl-tb\"" : ""));
                    WriteODFParagraph("");
                } else {
                    if (rightToLeft)
                        rtf << "\\pard\\intbl\\rtlpar\\qr\\li" << li << "\\lin" << li << "\\sb" << space << "\\sl-" << lh;
                    else
                        rtf << "\\pard\\intbl\\li" << li << "\\sb" << space << "\\sl-" << lh;
                    tabMark = rtf.Position();
                }
                cellY = bottom;
                descent = lh * 4 / 23.0;
            }
        } else if ((rightToLeft ? previous->x1 - t->x2 : t->x1 - previous->x2) > 0.2 * size) {
            const double x = t->x2 > cellRight - 2 ? t->x1 - 1 : t->x1;
            if (rightToLeft) {
                // (No tab stops in a right-to-left line: a space.)
                if (wordML) wmlSpace = true;
                else if (odfOutput) InsertOOCharTextSpan(" ");
                else rtf << " ";
            } else if (wordML && x - previous->x2 <= size) {
                wmlSpace = true;
            } else if (wordML) {
                InsertMSWordTabStop(t, wmlTabMark, std::max(0, TableTwips(x - cellLeft)), false);
            } else if (x - previous->x2 <= size) {
                if (odfOutput) InsertOOCharTextSpan(" ");
                else rtf << (x - previous->x2 > 0.5 * size ? "  " : " ");
            } else if (odfOutput) {
                InsertOOCharTextSpan("\t");
            } else {
                WriteTab(tabMark, TableTwips(x - cellLeft), false, nullptr);
            }
        } else if (odfOutput) {
            // Touching items on one line stay apart by a space unless one
            // of them already ends or starts with one.
        }
        if (wordML) {
            double w = double(t->x2) - t->x1;
            if (t->x2 > cellRight - 1) w = cellRight - 1 - t->x1;
            const double est = EstimateTokenWidth(t);
            FlushWMLDrawingRuns(t, 0, wmlSpace ? -1 : 0, est > 5 ? w * 100 / est : 100, false);
            previous = t;
            any = true;
            continue;
        }
        if (!odfOutput) {
            double w = double(t->x2) - t->x1;
            if (t->x2 > cellRight - 1) w = cellRight - 1 - t->x1;
            const double est = EstimateTokenWidth(t);
            const double ratio = est > 5 ? w * 100 / est : 100;
            const int hp = int(std::trunc(2 * std::clamp(size, 0.0, 1638.0)));
            const int count = int(GetTokenTextSize(t));
            rtf << "\\expndtw" << int(std::trunc(GetRTFCharExpansion(ratio, hp, count, options.MaxCharScale, w, 0.39)))
                << "\\charscalex" << GetRTFCharScale(ratio, hp, count, false, options.MaxCharScale, w, 0.39) << " ";
        }
        WriteTokenText(t, false, true, 0, false);
        previous = t;
        any = true;
    }
    if (previous) endLine();
    return any;
}

Token* PDF2Document::WriteRTFGridRows(Token* first)
{
    TextOut& rtf = GetRTFBodyStream();
    int columns = 1;
    for (const Token* t = first; t && t->use && t->type == textToken && t->groupId == lastPlainItemY; t = t->next)
        columns = std::max(columns, t->column);
    const int n = std::min(columns, TablekMaxRowCells);
    auto definition = [&] {
        rtf << "\n{\\trowd\\trautofit1\\intbl";
        for (int k = 1; k <= n; ++k) rtf << "\n\\cltxlrtb\\clftsWidth1\\cellx" << int(8640LL * k / n);
        rtf << "\n\\row}";
    };
    rtf << "\\par\\pard{";
    int currentRow = 0;
    bool open = false;
    int cells = 0;
    Token* t = first;
    Token* last = first ? first->previous : nullptr;
    for (; t && t->use && t->type == textToken && !t->paragraph && t->colParRegion == 0 && t->groupId == lastPlainItemY;
         t = t->next) {
        if (!open || t->row != currentRow) {
            if (open) {
                for (; cells < n; ++cells) rtf << "\n\\cell\n";
                definition();
            }
            rtf << "\n\n\\trowd\\trautofit1\\intbl";
            currentRow = t->row;
            open = true;
            cells = 0;
        }
        const int column = std::clamp(t->column, 1, n);
        if (cells >= column && rtf.EndsWith("\\cell")) {
            // A second item of a cell already written joins its text: a row
            // never holds more cells than its definition.
            rtf.SeekBack(5);
            rtf << " ";
            WriteTokenText(t, true, false, cells, false);
            rtf << "\\cell";
            last = t;
            continue;
        }
        for (; cells < column - 1; ++cells) rtf << "\n{}\\cell";
        WriteTokenText(t, true, false, cells, false);
        rtf << "\\cell";
        cells = std::max(cells + 1, column);
        last = t;
    }
    for (; cells < n; ++cells) rtf << "\n{}\\cell";
    definition();
    rtf << "\n\n}";
    return last;
}

}  // namespace Corvane::Morx
