// Column numbers of the selected text tokens, the clean-ups of the raw chain
// (overprinted duplicates, runs drawn in pieces, flagged rules, characters
// out of order, overlapping row neighbours) and the column compaction of the
// ordered chain.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "morx/Errors.h"
#include "morx/layout/PassChainEraser.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

bool IsUsedText(const Token* t) { return t->type == textToken && t->use; }

std::size_t TextSizeOf(const Token* t) { return t->type == textToken ? t->AsText().GetText().size() : 0; }

}  // namespace

int Tokenizer::ColumnTolerance(int chars, double left, double right) const
{
    const double width = right - left;
    const double percent = options.MiscIntE * 0.01;
    return SaturatedInt(chars <= 30 ? percent * width : percent * width * 30 / chars);
}

void Tokenizer::CalculateTokenPositions_Columns(const std::shared_ptr<Page>& p)
{
    // In spreadsheet mode a page with column lines gives the columns; else
    // the tables' alignment lines do.
    columnLinePage = UsesColumnLines(p) ? p.get() : nullptr;
    maxColumn = 0;
    std::vector<int> counters(std::size_t(std::max(maxRow, 0)) + 1, 1);
    for (Token* t = firstToken; t; t = t->next)
        if (IsUsedText(t)) AssignTokenColumn(*t, counters);
}

void Tokenizer::AssignTokenRowsAndColumns(std::vector<CellKey>* cells, std::vector<const Token*>* pictures)
{
    // What AssignTokenRows and then CalculateTokenPositions_Columns do, in
    // one walk of the chain: a token's column needs only its own row, and
    // the counters of the running-text columns grow as rows turn up (new
    // ones start at 1 either way). A large page's tokens do not stay in the
    // processor's cache between two walks. A cell's token is one with a row
    // and a column (none is above maxRow or maxColumn, the largest ones).
    maxRow = 0;
    maxTableIndex = 0;
    maxColumn = 0;
    const std::vector<std::int32_t> values = RowLineValues();
    // (no row is above the count of row lines)
    std::vector<int> counters(values.size() + 1, 1);
    for (Token* t = firstToken; t; t = t->next) {
        if (!t->use) continue;
        if (t->type == textToken) {
            AssignTokenRow(*t, values);
            AssignTokenColumn(*t, counters);
            if (cells && t->row >= 1 && t->column >= 1) cells->push_back({t->row, t->column, t->x1, t});
        } else if (pictures && (t->type == bitmapToken || t->type == controlToken || t->type == vgPictureToken)) {
            pictures->push_back(t);
        }
    }
}

void Tokenizer::AssignTokenColumn(Token& t, std::vector<int>& counters)
{
    if (columnLinePage) {
        t.column = GetClosestLineIndexExcel(t, columnLinePage) + 1;
        if (t.column >= int(scratchCapacity))
            CORVANE_THROW(notEnoughResources, "Corvane::Morx::Tokenizer::CalculateTokenPositions_Columns",
                          Bast::ToWStr(t.column));
    } else if (t.paragraph) {
        const std::size_t row = std::size_t(std::max(t.row, 0));
        if (row >= counters.size()) counters.resize(row + 1, 1);
        t.column = counters[row]++;
    } else {
        const auto [left, right] = RotatedExtent(t, true);
        const std::int32_t centre = SaturatedInt((left + right) / 2);
        const bool known = t.tableIndex >= 0 && std::size_t(t.tableIndex) < alignmentSorters.size() &&
                           alignmentSorters[std::size_t(t.tableIndex)];
        if (!known) {
            t.column = 1;
        } else {
            LineSorter& lines = *alignmentSorters[std::size_t(t.tableIndex)]->left;
            std::int32_t index = lines.GetClosestLineIndex(centre, t.AsText().isNumber);
            // A text wider than its column (a line of prose above a table)
            // has its centre under a later column; when it also reaches
            // over the line of the column its left edge is nearest to, it
            // starts in that column.
            const std::int32_t start = lines.GetClosestLineIndex(SaturatedInt(left), t.AsText().isNumber);
            if (start >= 0 && start < index) {
                const std::int32_t at = lines.GetSnapshotValue(start);
                if (at >= 0 && left <= double(at) && double(at) <= right) index = start;
            }
            t.column = 1 + index;
        }
    }
    maxColumn = std::max(maxColumn, t.column);
}

void Tokenizer::CompactColumnsPerGroup() { CompactColumnsPerGroup(OrderedTokens()); }

void Tokenizer::CompactColumnsPerGroup(const std::vector<Token*>& ordered)
{
    // The columns a run uses, left to right: the largest right edge and the
    // smallest left edge of each, the rows it uses, and its tokens. Folding
    // column i + 1 into i moves every later column left by one, so a later
    // column's number is its own less the folds made before it, and the
    // distance between two used neighbours changes only when they fold.
    struct UsedColumn {
        int column{0};
        int last{0};
        int right{INT_MIN};
        float left{std::numeric_limits<float>::infinity()};
        std::vector<int> rows;
        std::vector<Token*> tokens;
    };
    auto isRunToken = [](const Token* t) { return IsUsedText(t) && (t->paragraph || !t->centred); };
    // A run's tokens with what the folding reads of them.
    struct RunToken {
        int column;
        int row;
        int right;
        float left;
        Token* token;
    };
    // The run in column order, equal columns in run order: by counting when
    // its columns span no more than a few times its length, as a table's do;
    // `spare` is working space.
    auto SortRunByColumn = [](std::vector<RunToken>& run, std::vector<RunToken>& spare) {
        const auto [lo, hi] = std::minmax_element(run.begin(), run.end(), [](const RunToken& a, const RunToken& b) {
            return a.column < b.column;
        });
        const std::size_t span = std::size_t(std::int64_t(hi->column) - lo->column) + 1;
        if (span > 4 * run.size() + 64) {
            std::stable_sort(run.begin(), run.end(), [](const RunToken& a, const RunToken& b) { return a.column < b.column; });
            return;
        }
        const int base = lo->column;
        std::vector<std::size_t> at(span + 1, 0);
        for (const RunToken& r : run) ++at[std::size_t(r.column - base) + 1];
        for (std::size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
        spare.resize(run.size());
        for (const RunToken& r : run) spare[at[std::size_t(r.column - base)]++] = r;
        run.swap(spare);
    };
    std::vector<RunToken> run, sorted;
    const std::size_t count = ordered.size();
    std::size_t i = 0;
    while (i < count) {
        const Token* const head = ordered[i];
        if (!isRunToken(head)) {
            ++i;
            continue;
        }
        run.clear();
        const int table = head->tableIndex;
        const bool paragraph = head->paragraph;
        for (; i < count; ++i) {
            Token* const t = ordered[i];
            if (!IsUsedText(t)) continue;
            if (!isRunToken(t) || t->tableIndex != table || t->paragraph != paragraph) break;
            if (t->column >= 1 && t->column <= maxColumn)
                run.push_back({t->column, t->row, SaturatedInt(t->rightEdge), t->x1, t});
        }
        // Tokens of one column or none: nothing folds, and no number changes.
        if (std::all_of(run.begin(), run.end(), [&run](const RunToken& r) { return r.column == run.front().column; }))
            continue;
        SortRunByColumn(run, sorted);
        std::vector<UsedColumn> used;
        for (const RunToken& r : run) {
            if (used.empty() || used.back().column != r.column) {
                used.emplace_back();
                used.back().column = used.back().last = r.column;
            }
            UsedColumn& c = used.back();
            c.right = std::max(c.right, r.right);
            c.left = std::min(c.left, r.left);
            c.rows.push_back(r.row);
            c.tokens.push_back(r.token);
        }
        for (UsedColumn& c : used) {
            // (a column's tokens mostly come row after row already)
            if (!std::is_sorted(c.rows.begin(), c.rows.end())) std::sort(c.rows.begin(), c.rows.end());
            c.rows.erase(std::unique(c.rows.begin(), c.rows.end()), c.rows.end());
        }
        int folds = 0;
        std::size_t k = 0;
        while (k < used.size()) {
            UsedColumn& a = used[k];
            const int number = a.column - folds;
            std::size_t n = k + 1;
            for (; n < used.size(); ++n) {
                UsedColumn& b = used[n];
                if (b.column != a.last + 1 || !(b.left < float(a.right))) break;
                std::vector<int> rows;
                std::set_union(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(), std::back_inserter(rows));
                // A shared row keeps the two apart.
                if (rows.size() != a.rows.size() + b.rows.size()) break;
                a.rows = std::move(rows);
                a.right = std::max(a.right, b.right);
                a.left = std::min(a.left, b.left);
                a.last = b.column;
                a.tokens.insert(a.tokens.end(), b.tokens.begin(), b.tokens.end());
                ++folds;
            }
            if (number != a.column || a.last != a.column)
                for (Token* r : a.tokens) r->column = number;
            k = n;
        }
    }
}

void Tokenizer::RepairCharacterOrder()
{
    for (Token* t = firstToken; t; t = t->next) {
        if (!IsUsedText(t) || TextSizeOf(t) < 2) continue;
        TextToken& text = t->AsText();
        for (std::size_t i = 1; i < text.GetXPoses().size();) {
            if (text.GetXPoses()[i] <= text.GetXPoses()[i - 1]) text.RemoveChar(int(i));
            else ++i;
        }
    }
}

void Tokenizer::MergeRowNeighbours(int mode)
{
    double g = mode == 2 ? mergeGapFactor : 0.2;
    std::vector<std::vector<Token*>> rows(std::size_t(std::max(maxRow, 0)) + 1);
    for (Token* t = firstToken; t; t = t->next)
        if (IsUsedText(t) && TextSizeOf(t) > 0 && t->row >= 1 && t->row <= maxRow) rows[std::size_t(t->row)].push_back(t);
    PassChainEraser eraser(*this);
    const Token* const head = firstToken;
    for (std::vector<Token*>& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const Token* a, const Token* b) { return a->x1 < b->x1; });
        std::size_t k = 0;
        while (k + 1 < row.size()) {
            TextToken& l = row[k]->AsText();
            TextToken& r = row[k + 1]->AsText();
            if (mode == 2 && r.fontSize < 10) g = 0.3 * r.fontSize;
            const std::vector<float>& xs = l.GetXPoses();
            const double lMiddle = (double(l.x1) + l.x2) / 2;
            const double rMiddleY = (double(r.y1) + r.y2) / 2;
            Token* gone = nullptr;
            Token* kept = nullptr;
            if (r.x1 < l.x2) {
                double c = xs.size() >= 2 ? (double(xs[0]) + xs[1]) / 2 : lMiddle;
                c = std::max(c, r.x1 - 0.1 * r.fontSize);
                if (xs.size() >= 2 && xs[1] < r.x1) c = std::max(r.x1 - 0.1 * l.fontSize, double(xs[1]));
                if (!TrimTokenAt(float(c), &l)) {
                    if (xs.size() == 1 && r.x1 > c) {
                        l.x2 = l.rightEdge = float(c);
                    } else {
                        const bool keepLeft =
                            &l == head || (&r != head && l.GetText().size() >= r.GetText().size());
                        kept = keepLeft ? static_cast<Token*>(&l) : &r;
                        gone = keepLeft ? static_cast<Token*>(&r) : &l;
                        kept->column = std::min(l.column, r.column);
                    }
                }
            } else if (r.x1 < l.x2 + g) {
                if (&r == head) {
                    if (r.x1 - g <= lMiddle) {
                        JoinTokens(&r, &l, false, -1);
                        kept = &r;
                        gone = &l;
                    } else {
                        TrimTokenAt(float(r.x1 - g), &l);
                    }
                } else if (r.x1 - l.x2 >= 0.1 * g) {
                    if (RuleBetween(&l, r.x1, rMiddleY) != 1) {
                        JoinTokens(&l, &r, false, -1);
                        kept = &l;
                        gone = &r;
                    }
                } else {
                    const double lastMiddle = xs.empty() ? lMiddle : (double(xs.back()) + l.x2) / 2;
                    if (r.x1 > lastMiddle + g && RuleBetween(&l, r.x1, rMiddleY) == 1) {
                        l.x2 = l.rightEdge = l.finalRightEdge = float(r.x1 - g);
                    } else {
                        JoinTokens(&l, &r, false, -1);
                        kept = &l;
                        gone = &r;
                    }
                }
            }
            if (!gone) {
                ++k;
                continue;
            }
            eraser.Erase(gone, gone->link == kept ? kept : gone->link);
            row.erase(std::find(row.begin(), row.end(), gone));
            // The merged token meets its new neighbours: go on from the one
            // before it.
            k = k > 0 ? k - 1 : 0;
        }
        std::vector<int> columns;
        columns.reserve(row.size());
        for (const Token* t : row) columns.push_back(t->column);
        std::sort(columns.begin(), columns.end());
        for (std::size_t i = 0; i < row.size(); ++i) row[i]->column = columns[i];
    }
}

void Tokenizer::ExcludeFlaggedTokens()
{
    if (!options.DetectFillerRuns || !options.KeepSeparatorRuns) return;
    for (Token* t = firstToken; t; t = t->next)
        if (t->ruleChars != 0) t->use = false;
}

void Tokenizer::MarkDuplicateTokens()
{
    // A duplicate lies within l = 0.3 x the smaller height in x1 and y1, so
    // the tokens are kept in grids by text and height class (heights below
    // 2^(k + 1)), each of cells as wide as the largest l of its class: any
    // duplicate of a token is in the 3 x 3 cells around it in some class.
    struct Entry {
        Token* token;
        std::size_t order;
        std::size_t text;
    };
    auto cellKey = [](std::size_t text, int cls, std::int64_t cx, std::int64_t cy) {
        std::uint64_t h = text;
        for (std::uint64_t v : {std::uint64_t(cls), std::uint64_t(cx), std::uint64_t(cy)})
            h = (h ^ v) * 0x100000001b3ull + (h >> 29);
        return h;
    };
    constexpr int kMinClass = -20, kMaxClass = 60;
    auto cellSize = [](int cls) { return 0.3 * std::ldexp(1.0, cls + 1); };
    auto cellOf = [](double v, double g) { return std::int64_t(std::clamp(std::floor(v / g), -9e18, 9e18)); };
    std::vector<Entry> chain;
    std::vector<bool> classUsed(kMaxClass - kMinClass + 1, false);
    // (cell key, place in `chain`), sorted once filled: the entries of a
    // cell come together, in chain order.
    std::vector<std::pair<std::uint64_t, std::size_t>> cells;
    std::size_t order = 0;
    const std::hash<std::wstring> hashText;
    for (Token* t = firstToken; t; t = t->next, ++order) {
        if (t->type != textToken || t->excluded) continue;
        const double h = double(t->y1) - t->y2;
        // A token without height or position has no duplicate.
        if (!(h > 0) || !std::isfinite(h) || !std::isfinite(t->x1) || !std::isfinite(t->y1)) continue;
        const int cls = std::clamp(std::ilogb(h), kMinClass, kMaxClass);
        classUsed[std::size_t(cls - kMinClass)] = true;
        const std::size_t text = hashText(t->AsText().GetText());
        const double g = cellSize(cls);
        cells.emplace_back(cellKey(text, cls, cellOf(t->x1, g), cellOf(t->y1, g)), chain.size());
        chain.push_back({t, order, text});
    }
    std::sort(cells.begin(), cells.end());
    // Where each key's entries start in `cells`, by open addressing on the
    // key (itself a hash): the nine cells a token looks into, in every
    // class in use, are mostly empty, and a probe or two tells so without
    // the unforeseeable branches of a search of the sorted keys.
    const int slotBits = [&cells] {
        int bits = 4;
        while ((std::size_t(1) << bits) < 2 * cells.size()) ++bits;
        return bits;
    }();
    constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> slots(std::size_t(1) << slotBits, kNoSlot);
    const std::size_t slotMask = slots.size() - 1;
    auto slotOf = [slotBits](std::uint64_t key) {
        return std::size_t(((key ^ (key >> 32)) * 0x9e3779b97f4a7c15ull) >> (64 - slotBits));
    };
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (k > 0 && cells[k].first == cells[k - 1].first) continue;
        std::size_t s = slotOf(cells[k].first);
        while (slots[s] != kNoSlot) s = (s + 1) & slotMask;
        slots[s] = k;
    }
    // The first entry of key in `cells`, or its end when there is none.
    auto firstOf = [&](std::uint64_t key) {
        for (std::size_t s = slotOf(key); slots[s] != kNoSlot; s = (s + 1) & slotMask)
            if (cells[slots[s]].first == key) return cells.begin() + std::ptrdiff_t(slots[s]);
        return cells.end();
    };
    // A duplicate has the same text: a token whose text hash no other token
    // shares has none, and its cells are not read.
    std::vector<std::size_t> texts;
    texts.reserve(chain.size());
    for (const Entry& e : chain) texts.push_back(e.text);
    std::sort(texts.begin(), texts.end());
    auto sharesText = [&texts](std::size_t text) {
        const auto range = std::equal_range(texts.begin(), texts.end(), text);
        return range.second - range.first > 1;
    };
    auto duplicates = [](const Token& p, const Token& q) {
        const double l = 0.3 * std::min(double(p.y1) - p.y2, double(q.y1) - q.y2);
        if (!(std::fabs(p.x1 - q.x1) < l && std::fabs(p.x2 - q.x2) < l && std::fabs(p.y1 - q.y1) < l &&
              std::fabs(p.y2 - q.y2) < l))
            return false;
        // A copy lies mostly on its original: a narrow letter drawn again
        // one advance further on (the second l of "ll" in a token of its
        // own) is the next letter, not a copy.
        const double width = std::min(double(p.x2) - p.x1, double(q.x2) - q.x1);
        if (width > 0 && !(std::fabs(p.x1 - q.x1) < 0.5 * width)) return false;
        const int d = std::abs(p.rotation - q.rotation) % 360;
        return std::min(d, 360 - d) < 3 && p.AsText().GetText() == q.AsText().GetText();
    };
    // The classes in use, smallest first, with their cell sizes.
    std::vector<std::pair<int, double>> usedClasses;
    for (int cls = kMinClass; cls <= kMaxClass; ++cls)
        if (classUsed[std::size_t(cls - kMinClass)]) usedClasses.emplace_back(cls, cellSize(cls));
    for (const Entry& e : chain) {
        Token& p = *e.token;
        if (p.excluded || !sharesText(e.text)) continue;
        for (const auto& [cls, g] : usedClasses) {
            const std::int64_t cx = cellOf(p.x1, g), cy = cellOf(p.y1, g);
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                for (std::int64_t dy = -1; dy <= 1; ++dy) {
                    const std::uint64_t key = cellKey(e.text, cls, cx + dx, cy + dy);
                    for (auto it = firstOf(key); it != cells.end() && it->first == key; ++it) {
                        const Entry& q = chain[it->second];
                        if (q.order > e.order && !q.token->excluded && duplicates(p, *q.token))
                            q.token->excluded = true;
                    }
                }
        }
    }
}

void Tokenizer::JoinAdjacentRuns(Token* first)
{
    PassChainEraser eraser(*this);
    for (Token* p = first; p; p = p->next) {
        if (p->endsAtRule || p == firstToken || p == lastToken || p->type != textToken || p->excluded ||
            TextSizeOf(p) == 0)
            continue;
        Token* const s = p->next;
        if (!s || s->type != textToken || TextSizeOf(s) == 0 || s->excluded || !p->IsUpright() || !s->IsUpright() ||
            !(std::fabs(p->y1 - s->y1) < 1))
            continue;
        TextToken& pt = p->AsText();
        TextToken& st = s->AsText();
        if (!(std::fabs(pt.fontSize - st.fontSize) < 1) && st.GetText() != L"-") continue;
        const double gap = double(st.x1) - pt.x2;
        if (!(gap > -0.11 * pt.fontSize) || !(gap < 0.4)) continue;
        if (gap < 0) {
            const float shift = float(-gap + 0.01);
            const Token* n = s->next;
            const bool crowded = n && std::fabs(n->y1 - s->y1) < 2 && n->x1 < s->x2 + shift;
            if (!crowded) {
                st.x1 += shift;
                st.x2 += shift;
                st.rightEdge += shift;
                st.finalRightEdge += shift;
                for (std::size_t k = 0; k < st.GetXPoses().size(); ++k)
                    st.SetXPos(int(k), st.GetXPoses()[k] + shift);
            }
        }
        if (!JoinTokens(p, s, false, -1)) continue;
        if (s->ruleChars == 0) p->ruleChars = 0;
        if (s->next) s->next->link = p;
        eraser.Erase(s, p);
    }
}

bool Tokenizer::IsNumberWithTrailingSpaces(const Token* token, int length, bool flag) const
{
    if (!token || token->type != textToken || length < 0 || TextSizeOf(token) != std::size_t(length) + 1)
        return false;
    std::wstring text = token->AsText().GetText().substr(0, std::size_t(length));
    while (text.size() > 1 && text.back() == L' ') text.pop_back();
    if (text.empty()) return false;
    return IsNumber(text, flag, 0, options.DecimalComma) || text == L"-" || (text[0] >= 0x2012 && text[0] <= 0x2015);
}

Token* Tokenizer::FindNearestTokenToRight(Token* first, const Token* token) const
{
    if (!first || !token) return nullptr;
    const double middle = (double(token->y1) + token->y2) / 2;
    Token* best = nullptr;
    for (Token* t = first; t; t = t->next) {
        if (t == first || t == token || !IsUsedText(t)) continue;
        if (!(std::min(t->y1, t->y2) <= middle && middle <= std::max(t->y1, t->y2))) continue;
        if (!(t->x1 >= token->x2 - 1)) continue;
        if (!best || t->x1 < best->x1) best = t;
    }
    return best;
}

}  // namespace Corvane::Morx
