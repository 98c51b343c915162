// The spreadsheet passes over a predefined table structure: the ordered
// chain's text is split where the page's band layout describes the columns
// of a table (the gaps between its columns, the column separators of the
// band, the columns of a wide table) so that each token holds one cell.
// Positions of the descriptions are scaled units, points times
// `positionScale`.

#include <algorithm>
#include <cmath>

#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

// The filter shared by the passes: a null token, a token of another type, an unused one or one
// with empty text is passed over, so the code behind it may call AsText and index the text.
bool TablePassText(const Token* t) { return t && t->type == textToken && t->use && !t->AsText().GetText().empty(); }

// The left edge of character k, or the token's right edge when k has no stored position. An index
// one past the text is therefore allowed, and the end of a run can be asked for without a check.
float TableCharX(const TextToken& t, std::size_t k) { return k < t.GetXPoses().size() ? t.GetXPoses()[k] : t.x2; }

// The placement and the column description it names; null when the index
// is out of range.
const TableColumns* TableColumnsOf(const std::vector<TableColumns>& columns, const TablePlacement& p)
{
    return p.columnsIndex >= 0 && std::size_t(p.columnsIndex) < columns.size() ? &columns[std::size_t(p.columnsIndex)]
                                                                               : nullptr;
}

// A column needs both a start and an end; where the two lists differ in length, the surplus
// entries are ignored and indexing below this count stays within both.
std::size_t TableColumnCount(const TableColumns& c) { return std::min(c.starts.size(), c.ends.size()); }

}  // namespace

// Takes points to the scaled units of the descriptions: at a scale of 10, 72.5 becomes 725.
int Tokenizer::ScaledX(double x) const { return SaturatedInt(x * positionScale); }

int Tokenizer::CurrentPageNumber() const { return page ? page->GetPageNo() : 0; }

// Columns are numbered from 1, and line k is the left edge of column k + 1. Without a page or
// lines for the band, the token keeps the column it has.
int Tokenizer::GetColumnIndexInBand(const Token& token, int band) const
{
    const std::vector<ColumnLine>* lines = page ? page->BandColumnLines(band) : nullptr;
    if (!lines) return token.column;
    const int left = ScaledX(token.x1), right = ScaledX(token.x2);
    // The left edge is moved by a tolerance that depends on the text's length and extent before it
    // is compared with the lines; the 64-bit sum cannot overflow.
    const std::int64_t v = std::int64_t(left) + ColumnTolerance(int(GetTokenTextSize(&token)), left, right);
    const double shift = page->ColumnLineShift();
    int column = 1;
    for (std::size_t k = 1; k < lines->size(); ++k)
        if (v > ScaledX(shift + (*lines)[k].x)) ++column;
    return column;
}

// Tells whether cutting the token at a run of spaces agrees with the band's column lines, and by
// how much the columns of the two parts then change. It alters no token; the callers read shift
// after a true result and hand it to AdjustSplitColumns.
bool Tokenizer::MatchSpaceRunToSeparators(Token* token, int start, int length, int& shift) const
{
    shift = 0;
    if (!TablePassText(token) || start < 0 || length < 0) return false;
    const std::vector<ColumnLine>* lines =
        page ? page->BandColumnLines(Page::GetTokenHorLineIndex(page.get(), *token, true)) : nullptr;
    if (!lines) return false;
    const TextToken& t = token->AsText();
    const int n = int(t.GetText().size());
    // The run may end exactly at the text's end; TableCharX then gives the token's right edge.
    if (start + length > n) return false;
    const int xr = ScaledX(TableCharX(t, std::size_t(start + length))), xp = ScaledX(TableCharX(t, std::size_t(start)));
    const int xl = ScaledX(t.x1), right = ScaledX(t.x2);
    const int scale = std::max(positionScale, 1);
    // The window for a separator, in whole points: from the token's left edge to the first
    // character after the run, each moved by the tolerance of the text on its side. At a scale of
    // 10, a left sum of 1003 gives 101 as the lowest position.
    const std::int64_t rightBound = (std::int64_t(xr) + ColumnTolerance(n - start - length, xr, right)) / scale;
    const std::int64_t leftBound = (std::int64_t(xl) + ColumnTolerance(start, xl, xp)) / scale + 1;
    const double lineShift = page->ColumnLineShift();
    auto within = [&](std::size_t k) {
        const double x = lineShift + (*lines)[k].x;
        return x >= double(leftBound) && x <= double(rightBound);
    };
    std::size_t s = 0;
    while (s < lines->size() && !within(s)) ++s;
    if (s == lines->size()) return false;
    const int column = token->column;
    if (int(s) <= column) {
        shift = int(s) - column + 1;
        // Each further separator directly following within the window moves the right part one
        // more column on, over columns left empty.
        for (std::size_t k = s + 1; k < lines->size() && within(k); ++k) ++shift;
        // The next used text token decides: on the same row, its column must lie beyond the one
        // the right part would take, or two cells would share a column or stand in the wrong
        // order.
        for (const Token* u = token->next; u; u = u->next) {
            if (!(u->type == textToken && u->use)) continue;
            if (u->row != token->row) break;
            if (u->column <= column + shift) return false;
            break;
        }
    }
    // With shift 0 the left part goes to the column before the token's, which must not already
    // belong to the preceding token of the row.
    const Token* before = token->previous;
    if (before && before->type == textToken && before->use && before->row == token->row &&
        before->column + 1 == column + shift)
        return false;
    return true;
}

// Must follow a successful split directly, while the right part is still the left one's successor.
// A shift below 1 moves the left part back one column; otherwise the right part moves on by shift.
void Tokenizer::AdjustSplitColumns(Token* left, int shift)
{
    Token* right = left->next;
    if (shift < 1) --left->column;
    else if (right) right->column += shift;
}

// Works in two walks over the chain: the first gathers evidence that the space from a to b, in
// points, really separates columns on this page, the second cuts the tokens lying across it.
// Returns the number of cuts, 0 when the evidence is too thin.
int Tokenizer::SplitAtColumnGap(int startRowValue, double a, double b)
{
    // R counts rows, B tokens that run through the gap without a break, G tokens across it with a
    // wide run of spaces there, P neighbouring tokens that end and begin at its edges, and S
    // broken tokens shortly after the start row. The rows last seen are kept in g (gap), h (block)
    // and f (start).
    int R = 0, B = 0, G = 0, P = 0, S = 0;
    bool haveGap = false, haveBlock = false, haveStart = false;
    int g = 0, h = 0, f = 0;
    const Token* previous = nullptr;
    const double middle = (a + b) / 2;
    auto spans = [&](const Token* t) { return t->x1 <= a && a <= t->x2 && t->x1 <= b && b <= t->x2; };
    for (const Token* t = firstOrderedToken; t; t = t->next) {
        if (!TablePassText(t)) continue;
        if (!previous || previous->row != t->row) ++R;
        const TextToken& tt = t->AsText();
        const std::wstring& text = tt.GetText();
        if (spans(t)) {
            bool gap = false;
            for (std::size_t k = 0; k < text.size(); ++k) {
                if (text[k] != L' ') continue;
                std::size_t e = k;
                while (e < text.size() && text[e] == L' ') ++e;
                const std::size_t m = e - k;
                const double u = TableCharX(tt, k), w = e < text.size() ? TableCharX(tt, e) : t->x2;
                // At least two spaces over the middle of the gap count as a column break.
                if (m >= 2 && u <= middle && middle <= w) {
                    gap = true;
                    break;
                }
                // A single space centred in the gap is ordinary word spacing, so the token counts
                // as running through.
                if (m == 1 && (u + w) / 2 >= a && (u + w) / 2 <= b) break;
            }
            if (!gap) {
                ++B;
                // A block in the row right after a gap row takes that gap back. The distance test
                // matches the one for counting: a gap in row 5 after a block in row 3 was counted
                // and is withdrawn by a block in row 6; after a block in row 4 it was not counted,
                // and G stays.
                if (haveGap && t->row == g + 1 && G > 0 && (!haveBlock || h + 2 < t->row)) --G;
                haveBlock = true;
                h = t->row;
            } else {
                // The start row itself only sets the mark; broken tokens up to two rows below it
                // add to S.
                if (t->rowValue == startRowValue) {
                    f = t->row;
                    haveStart = true;
                } else if (haveStart && t->row <= f + 2) {
                    ++S;
                }
                g = t->row;
                haveGap = true;
                if (!haveBlock || h + 1 < t->row) ++G;
            }
        } else if (previous && previous->row == t->row) {
            const double size = tt.fontSize;
            // Two tokens already separated at the gap support it too, when both edges are met
            // within a fifth of the font size: 2 points for a size of 10.
            if (std::fabs(previous->x2 - a) < 0.2 * size && std::fabs(t->x1 - b) < 0.2 * size) {
                g = t->row;
                haveGap = true;
                if (!haveBlock || h + 1 < t->row) ++P;
            }
        }
        previous = t;
    }
    const int D = dollarColumnMinCount;
    // One hit near the start row is enough. Otherwise the rows less the blocks must reach D, and
    // the gaps and pairs together must exceed half of it with at least one gap among them: for D =
    // 5, five rows and three hits.
    if (S == 0 && (R - B < D || P + G <= D / 2 || G == 0)) return 0;
    int splits = 0;
    for (Token* t = firstOrderedToken; t; t = t->next) {
        if (!TablePassText(t) || !spans(t)) continue;
        const TextToken& tt = t->AsText();
        const std::wstring& text = tt.GetText();
        if (text.size() <= 2) continue;
        // The first pair of spaces whose second one begins inside the gap is the only place tried
        // in a token. The bound keeps a character after the pair, so the right part has text.
        for (std::size_t j = 0; j + 2 < text.size(); ++j) {
            if (text[j] != L' ' || text[j + 1] != L' ') continue;
            const double x = TableCharX(tt, j + 1);
            if (!(x >= a && x <= b)) continue;
            int shift = 0;
            if (MatchSpaceRunToSeparators(t, int(j), 2, shift) && SplitTokenAt(TableCharX(tt, j), t, true)) {
                ++splits;
                AdjustSplitColumns(t, shift);
                t = t->next;  // the right part is not cut again
            }
            break;
        }
    }
    return splits;
}

// Looks back over up to `previous` pages, the current one first, and stops at the first page with
// a placement. Returns how far back that was, counted from 1, if its columns led to a cut, and 0
// otherwise.
int Tokenizer::MapCellsToTableColumns(const std::vector<TablePlacement>& placements,
                                      const std::vector<TableColumns>& columns, int previous)
{
    const int pageNumber = CurrentPageNumber();
    const double scale = std::max(positionScale, 1);
    for (int i = 0; i < previous; ++i) {
        bool placed = false;
        int result = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto p = std::find_if(placements.begin(), placements.end(), [&](const TablePlacement& r) {
                return r.columnsIndex == int(c) && r.pageNumber == pageNumber - i;
            });
            if (p == placements.end()) continue;
            placed = true;
            const TableColumns& record = columns[c];
            const std::size_t n = TableColumnCount(record);
            for (std::size_t l = 1; l < n; ++l) {
                const std::int64_t gap = std::int64_t(record.starts[l]) - record.ends[l - 1];
                // Gaps narrower than the margin or wider than twice the margin are left alone:
                // with a margin of 60, a gap of 90 is tried, gaps of 40 and 130 are not.
                if (gap < record.margin || gap > 2 * std::int64_t(record.margin)) continue;
                // The start row is handed on just for a placement on the current page, since a row
                // value of an earlier page says nothing about this one. The edges go back to
                // points, as token positions are.
                if (SplitAtColumnGap(i > 0 ? -1 : p->startRowValue, record.ends[l - 1] / scale,
                                     record.starts[l] / scale) > 0)
                    result = i + 1;
            }
        }
        if (placed) return result;
    }
    return 0;
}

// Unlike MapCellsToTableColumns, this asks for no evidence from other rows: it cuts tokens of
// exactly the placement's row, on the current page, for descriptions of three or more columns.
bool Tokenizer::MapTokensToTableCells(const std::vector<TablePlacement>& placements,
                                      const std::vector<TableColumns>& columns)
{
    const int pageNumber = CurrentPageNumber();
    bool split = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const TableColumns& record = columns[c];
        const std::size_t n = TableColumnCount(record);
        if (n < 3) continue;
        for (const TablePlacement& p : placements) {
            if (p.columnsIndex != int(c) || p.pageNumber != pageNumber) continue;
            for (Token* t = firstOrderedToken; t; t = t->next) {
                if (!TablePassText(t) || t->rowValue != p.rowValue) continue;
                const TextToken& tt = t->AsText();
                const std::wstring& text = tt.GetText();
                if (text.size() <= 2) continue;
                // Starts at 1 because a cut before the first character would leave nothing on the
                // left.
                for (std::size_t pos = 1; pos < text.size(); ++pos) {
                    if (text[pos] != L' ') continue;
                    std::size_t k = 0;
                    while (pos + k + 1 < text.size() && text[pos + k] == L' ') ++k;
                    if (k < 2) continue;
                    // The centre of the run in scaled units, to compare with the column edges: a
                    // run from 20 to 23 points at a scale of 10 gives 215.
                    const std::int64_t m =
                        std::int64_t((double(TableCharX(tt, pos)) + TableCharX(tt, pos + k)) * positionScale * 0.5);
                    bool cut = false;
                    // The gap before the last column is not tried: four columns give gaps 0 and 1.
                    // The first gap holding the centre settles the run, whether or not the cut
                    // succeeds.
                    for (std::size_t gap = 0; gap + 3 <= n; ++gap) {
                        if (m < record.ends[gap] || m > record.starts[gap + 1]) continue;
                        int shift = 0;
                        if (MatchSpaceRunToSeparators(t, int(pos), int(k), shift) &&
                            SplitTokenAt(TableCharX(tt, pos), t, true)) {
                            AdjustSplitColumns(t, shift);
                            split = cut = true;
                        }
                        break;
                    }
                    // The rest of the text is the right part's, next in the chain.
                    if (cut) break;
                }
            }
        }
    }
    return split;
}

// Finds where each table placed on this page begins and has SplitTokensAtTableColumns cut the rows
// from there on; nothing is returned, the result is in the chain.
void Tokenizer::CollectTableCellVectors(const std::vector<TablePlacement>& placements,
                                        const std::vector<TableColumns>& columns)
{
    const int pageNumber = CurrentPageNumber();
    const int scale = std::max(positionScale, 1);
    for (const TablePlacement& p : placements) {
        if (p.pageNumber != pageNumber) continue;
        const TableColumns* named = TableColumnsOf(columns, p);
        if (!named) continue;
        const TableColumns record = *named;
        Token* first = firstOrderedToken;
        while (first && !(TablePassText(first) && first->rowValue >= p.startRowValue)) first = first->next;
        if (!first) continue;
        const int band = Page::GetTokenHorLineIndex(page.get(), *first, true);
        // The table may begin slightly before its stated row, by up to twice the margin: for row
        // 300, a margin of 60 and a scale of 10, back to 288.
        const std::int64_t lowest = std::int64_t(p.startRowValue) - std::int64_t(2 * record.margin / scale);
        const Token* last = first;
        // Walks back while tokens are within that reach and in the same band, so that a heading in
        // another band is not drawn in.
        for (const Token* u = first->previous; u; u = u->previous) {
            if (!(u->rowValue >= lowest && Page::GetTokenHorLineIndex(page.get(), *u, true) == band)) break;
            last = u;
        }
        // The callee takes rows strictly above the value, hence the 1 less to include the row of
        // `last` itself.
        SplitTokensAtTableColumns(record, last->rowValue - 1, 0);
    }
}

// Takes the chain row by row: first the row's tokens are matched to the columns from left to right
// without changing anything, then a row that fits and has text across several columns is cut.
void Tokenizer::SplitTokensAtTableColumns(const TableColumns& record, int startRowValue, int)
{
    const std::vector<int>& S = record.starts;
    const std::vector<int>& E = record.ends;
    const std::int64_t n = std::int64_t(TableColumnCount(record));
    if (n == 0) return;
    const std::int64_t M = record.margin;
    // Neighbouring columns meet in the middle of their gap, and the outer ones reach out by the
    // margin: an end at 200 and a next start at 240 put the limit at 220, which belongs to both.
    auto lo = [&](std::int64_t i) { return i == 0 ? S[0] - M : (std::int64_t(E[i - 1]) + S[i]) / 2; };
    auto hi = [&](std::int64_t i) { return i == n - 1 ? E[n - 1] + M : (std::int64_t(S[i + 1]) + E[i]) / 2; };
    auto inColumn = [&](std::int64_t v, std::int64_t i) { return v >= lo(i) && v <= hi(i); };
    auto qualifies = [&](const Token* t) { return TablePassText(t) && t->rowValue > startRowValue; };
    int passBand = -1;
    Token* t = firstOrderedToken;
    while (t && !qualifies(t)) t = t->next;
    while (t) {
        const int row = t->row;
        std::vector<Token*> members;
        Token* after = t;
        for (; after; after = after->next) {
            if (!qualifies(after)) continue;
            if (after->row != row) break;
            members.push_back(after);
        }
        // Matching the row to the columns.
        std::int64_t i = 0;
        int c = 0;
        bool valid = true, spanning = false;
        for (const Token* m : members) {
            if (!valid) break;
            if (i >= n) {
                valid = false;
                break;
            }
            const std::int64_t x1 = ScaledX(m->x1), x2 = ScaledX(m->x2);
            while (i < n && hi(i) < x1) ++i;
            if (i >= n || !inColumn(x1, i)) {
                valid = false;
                break;
            }
            const TextToken& mt = m->AsText();
            const std::wstring& text = mt.GetText();
            std::size_t search = 1;
            while (true) {
                if (inColumn(x2, i)) {
                    ++c;
                    ++i;
                    break;
                }
                if (i == n - 1) {
                    valid = false;
                    break;
                }
                bool found = false;
                for (std::size_t k = search; k < text.size(); ++k) {
                    if (text[k] != L' ') continue;
                    std::size_t e = k;
                    while (e < text.size() && text[e] == L' ') ++e;
                    const double x = TableCharX(mt, k);
                    // The run must begin before the next column's start, and the text after it
                    // must begin beyond this column's limit, for it to part the two columns.
                    if (x > 0 && ScaledX(x) < S[std::size_t(i + 1)] && e < text.size() &&
                        ScaledX(TableCharX(mt, e)) > hi(i)) {
                        found = true;
                        search = e + 1;
                        break;
                    }
                    k = e;
                }
                // Text reaching past the column without such a run is not counted and does not
                // advance i, but the row remains valid.
                if (!found) break;
                ++c;
                spanning = true;
                ++i;
                if (i >= n) {
                    valid = false;
                    break;
                }
            }
        }
        // Splitting a wide table's spanning row at its columns.
        if (valid && spanning && n >= 8 && c > n / 2) {
            std::int64_t j = 0;
            for (Token* q = members.front(); q && q != after;) {
                if (!qualifies(q) || q->row != row) {
                    q = q->next;
                    continue;
                }
                const std::int64_t q1 = ScaledX(q->x1);
                // j names the column whose right-hand gap is tried. It moves on once a token
                // begins beyond that column's end, as the right part of a cut does, and stops at n
                // - 2 so that column j + 1 exists.
                if (q1 > E[std::size_t(j)]) {
                    std::int64_t k = j + 1;
                    while (k < n - 2 && E[std::size_t(k)] < q1) ++k;
                    j = std::min(k, n - 2);
                }
                if (j < 0 || j + 1 >= n) break;
                const std::int64_t m = (std::int64_t(S[std::size_t(j + 1)]) + E[std::size_t(j)]) / 2;
                // The cut is sought three quarters of the way across the gap, nearer the next
                // column: between 200 and 240, m is 220 and the point 230, or 23 points at a scale
                // of 10.
                const double v = double(m + S[std::size_t(j + 1)]) / (2.0 * std::max(positionScale, 1));
                bool cut = false;
                if (v >= q->x1 && v <= q->x2) {
                    const TextToken& qt = q->AsText();
                    const std::wstring& text = qt.GetText();
                    for (std::size_t k = 1; k + 1 < text.size(); ++k) {
                        if (text[k] != L' ') continue;
                        std::size_t e = k;
                        while (e + 1 < text.size() && text[e] == L' ') ++e;
                        // Spaces reaching the text's end have no cell after them.
                        if (text[e] == L' ') break;
                        const double from = TableCharX(qt, k), to = TableCharX(qt, e);
                        if (from > 0 && from <= v && v <= to) {
                            const int band = Page::GetTokenHorLineIndex(page.get(), *q, true);
                            if (band < 0) break;
                            // The first run found fixes the band for the whole call; a run in
                            // another band ends the pass, as the description belongs to one band's
                            // table.
                            if (passBand < 0) passBand = band;
                            else if (band != passBand) return;
                            // The cut is at the start of the following word, so the spaces stay
                            // left of it; both columns are then read anew from the band's lines
                            // instead of being shifted.
                            if (SplitTokenAt(float(to), q, false)) {
                                q->column = GetColumnIndexInBand(*q, band);
                                q->next->column = GetColumnIndexInBand(*q->next, band);
                                cut = true;
                            }
                            break;
                        }
                        k = e;
                    }
                }
                // The right part is visited next as a token of the row.
                q = q->next;
                (void)cut;
            }
        }
        // `after` already qualifies or is null, so the next row begins here without another
        // search.
        t = after;
    }
}

}  // namespace Corvane::Morx
