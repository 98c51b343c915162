// The cell grid: rows and columns of the selected text tokens, the ordered
// chain of clones (one per cell, in reading order) and the renumbering that
// leaves no empty row or column.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

bool IsGridText(const Token* t) { return t->type == textToken && t->use; }

// Which of the values 0..count are used, as the number of unused ones up to
// each value.
std::vector<int> UnusedBefore(const std::vector<bool>& used)
{
    std::vector<int> unused(used.size(), 0);
    for (std::size_t v = 1; v < used.size(); ++v) unused[v] = unused[v - 1] + (used[v] ? 0 : 1);
    return unused;
}

// The clones of the ordered chain that have a successor in their own row,
// by their right end, so a column boundary is found by position. Most pages
// never ask (only a close pair of cells of one row does): the clones wait in
// a list, in the order they came, and go into the tree, still in that order,
// when a question comes.
class RowEnds {
public:
    void Add(const Token* clone) { waiting.emplace_back(clone->x2, clone); }
    // Whether a clone other than `p` ends within `reach` of p's right end
    // and is followed in its row by a token starting within `startReach` of
    // x.
    bool BoundaryAt(const Token& p, double reach, double x, double startReach)
    {
        for (const auto& [end, clone] : waiting) ends.emplace(end, clone);
        waiting.clear();
        for (auto it = ends.lower_bound(float(p.x2 - reach)); it != ends.end() && it->first <= p.x2 + reach; ++it) {
            const Token* t = it->second;
            if (t == &p || !(std::fabs(t->x2 - p.x2) < reach)) continue;
            const Token* n = t->next;
            if (n && n->row == t->row && std::fabs(n->x1 - x) < startReach) return true;
        }
        return false;
    }

private:
    std::multimap<float, const Token*> ends;
    std::vector<std::pair<float, const Token*>> waiting;
};

}  // namespace

void Tokenizer::SortTokensForSequentialAccess(const std::shared_ptr<Page>& page_)
{
    std::vector<CellKey> keys;
    std::vector<const Token*> pictures;
    for (Token* t = firstToken; t; t = t->next) {
        if (!t->use) continue;
        if (t->type == bitmapToken || t->type == controlToken || t->type == vgPictureToken) pictures.push_back(t);
        else if (IsGridText(t) && t->row >= 1 && t->row <= maxRow && t->column >= 1 && t->column <= maxColumn)
            keys.push_back({t->row, t->column, t->x1, t});
    }
    SortTokensForSequentialAccess(page_, keys, pictures);
}

void Tokenizer::SortTokensForSequentialAccess(const std::shared_ptr<Page>& page_, std::vector<CellKey>& keys,
                                              const std::vector<const Token*>& pictures)
{
    DeleteChain(firstOrderedToken);
    firstOrderedToken = nullptr;
    Token* tail = nullptr;
    auto append = [&](Token* clone) {
        clone->previous = tail;
        clone->next = nullptr;
        if (tail) tail->next = clone;
        else firstOrderedToken = clone;
        tail = clone;
    };
    // The cells' tokens in row-major order, each cell's by x1, ties in
    // chain order; the pictures and widgets in chain order come first.
    using CellToken = CellKey;
    for (const Token* t : pictures) append(t->Clone().release());
    auto before = [](const CellToken& a, const CellToken& b) {
        if (a.row != b.row) return a.row < b.row;
        if (a.column != b.column) return a.column < b.column;
        return a.x1 < b.x1;
    };
    // A chain already in cell order (the usual one: rows drawn top down,
    // each left to right) is left as it is; the check needs every x1 a
    // number, so that `before` orders the keys.
    bool inOrder = true;
    for (std::size_t k = 0; k < keys.size() && inOrder; ++k)
        inOrder = !std::isnan(keys[k].x1) && !(k > 0 && before(keys[k], keys[k - 1]));
    if (!inOrder) std::stable_sort(keys.begin(), keys.end(), before);
    std::vector<Token*> cells;
    cells.reserve(keys.size());
    for (const CellToken& k : keys) cells.push_back(k.token);

    RowEnds rowEnds;
    // The last text clone and the token it was cloned from.
    Token* lastText = nullptr;
    const Token* lastSource = nullptr;
    for (std::size_t i = 0; i < cells.size();) {
        std::size_t j = i + 1;
        while (j < cells.size() && cells[j]->row == cells[i]->row && cells[j]->column == cells[i]->column) ++j;
        Token* const first = cells[i];
        if (j - i == 1 && lastText && lastText->row == first->row) {
            TextToken& p = lastText->AsText();
            const TextToken& s = first->AsText();
            const double size = s.fontSize;
            bool join = std::fabs(p.fontSize - size) < 0.1 * std::min(p.fontSize, size) &&
                        std::fabs(double(s.x1) - p.x2) < 0.2 * size && s.link != lastSource;
            if (join && drawSettings.dropLeaders && page_)
                join = std::none_of(horizontalRuns.begin(), horizontalRuns.end(), [&](const RuleSegment& r) {
                    const double below = r.position - p.y1;
                    return below > 0 && below < p.fontSize && std::fabs(r.to - p.x2) < 0.2 * p.fontSize;
                });
            if (join) join = !rowEnds.BoundaryAt(p, 0.2 * p.fontSize, s.x1, 0.2 * size);
            if (join) {
                JoinTokens(lastText, first, false, -1);
                i = j;
                continue;
            }
        }
        Token* clone = first->Clone().release();
        append(clone);
        for (std::size_t k = i + 1; k < j; ++k) JoinTokens(clone, cells[k], false, -1);
        if (lastText && lastText->row == clone->row) rowEnds.Add(lastText);
        lastSource = first;
        lastText = clone;
        i = j;
    }
}

std::vector<Token*> Tokenizer::OrderedTokens() const
{
    std::vector<Token*> ordered;
    for (Token* t = firstOrderedToken; t; t = t->next) ordered.push_back(t);
    return ordered;
}

void Tokenizer::MeasureColumnTextWidths()
{
    for (const Token* t = firstOrderedToken; t; t = t->next) {
        if (!IsGridText(t) || t->column < 0) continue;
        const std::size_t column = std::size_t(t->column);
        if (column >= columnTextWidths.size()) columnTextWidths.resize(column + 1, 0);
        const unsigned count = GetTokenTextSize(t);
        if (count > columnTextWidths[column]) columnTextWidths[column] = count;
    }
}

Token* Tokenizer::BuildCellGrid(const std::shared_ptr<Page>& page_, std::uint8_t freeSorters, int mode)
{
    // In spreadsheet mode a page with column lines gives the columns and the
    // cells. Unless the raw chain is repaired in between, the walk that
    // numbers the rows and columns also finds the cells' tokens and the
    // pictures.
    const bool byColumnLines = UsesColumnLines(page_);
    columnLinePage = byColumnLines ? page_.get() : nullptr;
    if (mode == 2 || byColumnLines) {
        AssignTokenRowsAndColumns(nullptr, nullptr);
        if (mode == 2) {
            RepairCharacterOrder();
            Token* before = nullptr;
            for (Token* t = firstToken; t; t = t->next) {
                t->link = before;
                before = t;
            }
            MergeRowNeighbours(2);
        }
        if (byColumnLines) SortTokensForSequentialAccessVLines(page_);
        else SortTokensForSequentialAccess(page_);
    } else {
        std::vector<CellKey> keys;
        std::vector<const Token*> pictures;
        AssignTokenRowsAndColumns(&keys, &pictures);
        SortTokensForSequentialAccess(page_, keys, pictures);
    }
    // The walks below change fields of the ordered chain's tokens but never
    // its order or membership, so they run over one array of it instead of
    // chasing its links token by token.
    const std::vector<Token*> ordered = OrderedTokens();

    if (!ordered.empty()) {
        const int rows = std::max(maxRow, 0);
        std::vector<bool> used(std::size_t(rows) + 1, false);
        for (const Token* t : ordered)
            if (IsGridText(t) && t->row >= 0 && t->row <= rows) used[std::size_t(t->row)] = true;
        const std::vector<int> unused = UnusedBefore(used);
        auto renumber = [&](Token* t) {
            if (IsGridText(t) && t->row >= 0 && t->row <= rows) t->row -= unused[std::size_t(t->row)];
        };
        // With no row unused (the usual case) no number changes, and the
        // chains are not walked.
        if (unused.back() != 0) {
            for (Token* t : ordered) renumber(t);
            for (Token* t = firstToken; t; t = t->next) renumber(t);
        }
    }

    if (!drawSettings.spreadsheetMode) {
        CompactColumnsPerGroup(ordered);
        // Per table, the columns its tokens use, numbered without gaps: a
        // column's number becomes its rank among the table's used ones.
        auto inTable = [&](const Token* t) {
            return IsGridText(t) && !t->paragraph && t->tableIndex >= 0 && t->tableIndex <= maxTableIndex &&
                   t->column >= 1 && t->column <= maxColumn;
        };
        // The table tokens with their table and column, so the renumbering
        // reads no token again, then grouped by table (in order) with one
        // counting pass: a table's used columns are marked in an array by
        // column, so nothing is sorted but each table's own few columns.
        struct Member {
            int table;
            int column;
            Token* token;
        };
        std::vector<Member> members;
        for (Token* t : ordered)
            if (inTable(t)) members.push_back({t->tableIndex, t->column, t});
        std::vector<std::size_t> starts(std::size_t(std::max(maxTableIndex, 0)) + 2, 0);
        for (const Member& m : members) ++starts[std::size_t(m.table) + 1];
        for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
        std::vector<std::uint32_t> byTable(members.size());
        {
            std::vector<std::size_t> at(starts.begin(), starts.end() - 1);
            for (std::size_t k = 0; k < members.size(); ++k)
                byTable[at[std::size_t(members[k].table)]++] = std::uint32_t(k);
        }
        // rank[c]: 0 for a column the table does not use, else its number.
        std::vector<int> rank(std::size_t(std::max(maxColumn, 0)) + 1, 0);
        std::vector<int> columns;
        for (std::size_t table = 0; table + 1 < starts.size(); ++table) {
            const std::size_t from = starts[table], to = starts[table + 1];
            if (from == to) continue;
            columns.clear();
            for (std::size_t k = from; k < to; ++k) {
                const int c = members[byTable[k]].column;
                if (rank[std::size_t(c)] == 0) {
                    rank[std::size_t(c)] = 1;
                    columns.push_back(c);
                }
            }
            std::sort(columns.begin(), columns.end());
            for (std::size_t k = 0; k < columns.size(); ++k) rank[std::size_t(columns[k])] = int(k) + 1;
            for (std::size_t k = from; k < to; ++k) {
                const Member& m = members[byTable[k]];
                m.token->column = rank[std::size_t(m.column)];
            }
            for (const int c : columns) rank[std::size_t(c)] = 0;
        }
        CompactColumnsPerGroup(ordered);
        AssignParagraphAlignment(ordered);
    }
    MeasureColumnTextWidths();
    if (freeSorters && freeAlignmentSorters)
        for (auto& table : alignmentSorters) table.reset();
    return firstOrderedToken;
}

}  // namespace Corvane::Morx

namespace Corvane::Morx {

namespace {

// The horizontal band of the page's spreadsheet layout a token lies in (by
// its row value); -1 outside spreadsheet mode and on a page without bands.
int TokenBandOf(const Tokenizer& tokenizer, const Token& t)
{
    if (!tokenizer.drawSettings.spreadsheetMode || !tokenizer.page) return -1;
    return Page::GetTokenHorLineIndex(tokenizer.page.get(), t, true);
}

// Whether a token of `lower` overlaps one of `upper` (sorted by x1) by more
// than 0.3 of the larger of their font sizes.
bool RowTokensOverlap(const std::vector<Token*>& upper, const std::vector<Token*>& lower)
{
    // The largest right end of upper[0..k], so the candidates of a token are
    // found by bisection.
    std::vector<float> reach(upper.size());
    for (std::size_t k = 0; k < upper.size(); ++k) reach[k] = std::max(k ? reach[k - 1] : upper[k]->x2, upper[k]->x2);
    for (const Token* a : lower) {
        const std::size_t from =
            std::size_t(std::upper_bound(reach.begin(), reach.end(), a->x1) - reach.begin());
        for (std::size_t k = from; k < upper.size() && upper[k]->x1 < a->x2; ++k) {
            const Token* b = upper[k];
            const double slack = 0.3 * std::max(a->AsText().fontSize, b->AsText().fontSize);
            if (std::min(a->x2, b->x2) - std::max(a->x1, b->x1) > slack) return true;
        }
    }
    return false;
}

}  // namespace

void Tokenizer::AlignTokensToHorLines(Token* first, bool mergeCells, bool sameColumnOnly)
{
    auto byX = [](const Token* a, const Token* b) { return a->x1 < b->x1; };
    int offset = 0, lastRow = 0, upperBand = -1;
    // The tokens of the row above (P), by x1.
    std::vector<Token*> upper;
    Token* t = first;
    while (t) {
        if (!IsGridText(t) || t->row <= 0) {
            t = t->next;
            continue;
        }
        const int original = t->row;
        std::vector<Token*> lower;
        Token* after = t;
        for (; after && (!IsGridText(after) || after->row <= 0 || after->row == original); after = after->next)
            if (IsGridText(after) && after->row > 0) lower.push_back(after);
        for (Token* u : lower) u->row -= offset;
        const int row = lower.front()->row;
        if (row <= lastRow) {
            t = after;
            continue;
        }
        lastRow = row;
        std::stable_sort(lower.begin(), lower.end(), byX);
        bool fold = false, bandChanged = false;
        if (!upper.empty()) {
            const Token* head = upper.front();
            const Token* r = lower.front();
            const int band = TokenBandOf(*this, *r);
            bool allowed = true;
            if (band == upperBand || upperBand < 0) {
                allowed = !(!head->previous && r->x1 < head->x1);
            } else {
                // Into another band's row only text that lies within that
                // band's column lines.
                const std::vector<ColumnLine>* lines = page->BandColumnLines(upperBand);
                const double shift = page->ColumnLineShift();
                allowed = lines && lines->size() >= 2;
                for (const Token* a : lower)
                    if (allowed && (a->x1 < shift + lines->front().x || a->x2 > shift + lines->back().x + 1))
                        allowed = false;
                bandChanged = allowed;
            }
            const double below = double(r->rowValue) - head->rowValue;
            fold = allowed && below > 0 && below < 0.6 * r->AsText().fontSize && !RowTokensOverlap(upper, lower);
            if (fold && sameColumnOnly)
                for (const Token* a : lower)
                    for (const Token* b : upper)
                        if (a->column == b->column && (!mergeCells || b == first)) fold = false;
        }
        if (!fold) {
            upper = std::move(lower);
            upperBand = TokenBandOf(*this, *upper.front());
            t = after;
            continue;
        }
        ++offset;
        // The stretch of the chain from the first token of P to the last of
        // R is relinked in x order.
        Token* const before = upper.front()->previous;
        std::vector<Token*> others;
        for (Token* u = upper.front(); u && u != after; u = u->next)
            if (!IsGridText(u) || u->row <= 0) others.push_back(u);
        const int upperRow = upper.front()->row, upperValue = upper.front()->rowValue;
        std::vector<Token*> absorbed;
        if (bandChanged && drawSettings.spreadsheetMode) {
            // The folded tokens take their columns from the lines of the
            // band they now belong to.
            const std::vector<ColumnLine>& lines = *page->BandColumnLines(upperBand);
            const double shift = page->ColumnLineShift();
            for (Token* a : lower) {
                const int left = SaturatedInt(std::trunc(a->x1 * positionScale));
                const int right = SaturatedInt(std::trunc(a->x2 * positionScale));
                const std::int64_t v =
                    std::int64_t(left) + ColumnTolerance(int(GetTokenTextSize(a)), left, right);
                int column = 1;
                for (std::size_t k = 1; k < lines.size() && v > SaturatedInt((shift + lines[k].x) * positionScale); ++k)
                    ++column;
                a->column = column;
            }
        }
        for (Token* a : lower) {
            a->row = upperRow;
            a->rowValue = upperValue;
            if (!drawSettings.spreadsheetMode || !mergeCells) continue;
            const auto hit = std::find_if(upper.begin(), upper.end(), [&](const Token* b) { return b->column == a->column; });
            if (hit == upper.end()) continue;
            JoinTokens(a, *hit, false, -1);
            absorbed.push_back(*hit);
            upper.erase(hit);
        }
        std::vector<Token*> merged;
        merged.reserve(upper.size() + lower.size());
        std::merge(upper.begin(), upper.end(), lower.begin(), lower.end(), std::back_inserter(merged), byX);
        if (!drawSettings.spreadsheetMode)
            for (std::size_t k = 1; k < merged.size(); ++k)
                merged[k]->column = std::max(merged[k]->column, merged[k - 1]->column + 1);
        std::vector<Token*> stretch = merged;
        stretch.insert(stretch.end(), others.begin(), others.end());
        Token* prev = before;
        for (Token* u : stretch) {
            u->previous = prev;
            if (prev) prev->next = u;
            else firstOrderedToken = u;
            prev = u;
        }
        prev->next = after;
        if (after) after->previous = prev;
        for (Token* b : absorbed) delete b;
        upper = std::move(merged);
        t = after;
    }
}

}  // namespace Corvane::Morx
