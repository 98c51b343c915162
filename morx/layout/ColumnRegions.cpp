// Multi-column text regions: runs of rows whose text leaves the same
// vertical gutters free, with columns of running text on both sides of each
// gutter, become regions; their tokens are re-linked column by column so
// that the writers meet all of column 1, then all of column 2, and so on.

#include <algorithm>
#include <cmath>

#include "morx/layout/LayoutPasses.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

// A gutter is at least this wide (points); a region spans at least this
// many rows; a page holds at most this many regions of at most this many
// columns.
constexpr double kMinGutter = 6.0;
constexpr std::size_t kMinRegionRows = 5;
constexpr std::size_t kMaxRegions = 100;
constexpr std::size_t kMaxColumns = 99;

using Interval = std::pair<double, double>;

bool InRegionPass(const Token* t)
{
    return t->use && t->type == textToken && t->headerFooter == 0 && t->IsUpright() && t->colParRegion == 0;
}

double RightOf(const Token* t) { return std::max({double(t->x2), double(t->rightEdge), double(t->leaderEndX)}); }

struct RegionRow {
    std::vector<Token*> tokens;
    std::vector<Interval> free;  // the row's free stretches between the page's text edges
    bool breaksBefore{false};    // a ruled table lies between this row and the one before
};

std::vector<Interval> FreeStretches(const std::vector<Token*>& tokens, double left, double right)
{
    std::vector<Interval> used;
    used.reserve(tokens.size());
    for (const Token* t : tokens) used.push_back({double(t->x1), RightOf(t)});
    std::sort(used.begin(), used.end());
    std::vector<Interval> free;
    double at = left;
    for (const Interval& u : used) {
        if (u.first > at) free.push_back({at, u.first});
        at = std::max(at, u.second);
    }
    if (right > at) free.push_back({at, right});
    return free;
}

// The interior gutters common to both lists.
std::vector<Interval> Intersect(const std::vector<Interval>& a, const std::vector<Interval>& b, double left, double right)
{
    std::vector<Interval> out;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const double lo = std::max(a[i].first, b[j].first), hi = std::min(a[i].second, b[j].second);
        if (hi - lo >= kMinGutter && lo > left + 1 && hi < right - 1) out.push_back({lo, hi});
        if (a[i].second < b[j].second) ++i;
        else ++j;
    }
    return out;
}

}  // namespace

void Tokenizer::DetectColumnParagraphs()
{
    colParRegions.assign(1, {});
    if (!firstOrderedToken) return;
    // Rows of the ordered chain in chain order; a ruled table's token ends
    // the run of rows it lies in.
    std::vector<RegionRow> rows;
    double pageLeft = 1e9, pageRight = -1e9;
    bool pendingBreak = false;
    int lastRow = -1;
    for (Token* t = firstOrderedToken; t; t = t->next) {
        if (t->type == textToken && t->use && t->ruledTableIndex >= 0) {
            pendingBreak = true;
            continue;
        }
        if (!InRegionPass(t)) continue;
        if (rows.empty() || t->row != lastRow || pendingBreak) {
            rows.emplace_back();
            rows.back().breaksBefore = pendingBreak;
            pendingBreak = false;
            lastRow = t->row;
        }
        rows.back().tokens.push_back(t);
        pageLeft = std::min(pageLeft, double(t->x1));
        pageRight = std::max(pageRight, RightOf(t));
    }
    if (rows.size() < kMinRegionRows) return;
    for (RegionRow& row : rows) row.free = FreeStretches(row.tokens, pageLeft, pageRight);
    const double minColumn = options.MiscValueH;
    std::size_t i = 0;
    while (i + kMinRegionRows <= rows.size() && colParRegions.size() <= kMaxRegions) {
        std::vector<Interval> gutters = Intersect(rows[i].free, rows[i].free, pageLeft, pageRight);
        std::size_t j = i + 1;
        while (j < rows.size() && !rows[j].breaksBefore && !gutters.empty()) {
            std::vector<Interval> common = Intersect(gutters, rows[j].free, pageLeft, pageRight);
            if (common.empty()) break;
            gutters = std::move(common);
            ++j;
        }
        if (gutters.empty() || j - i < kMinRegionRows || gutters.size() + 1 > kMaxColumns) {
            ++i;
            continue;
        }
        // Columns between the gutters, measured by their text.
        const std::size_t n = gutters.size() + 1;
        std::vector<double> L(n, 1e9), R(n, -1e9), filled(n, 0.0);
        std::vector<int> rowsUsed(n, 0), numbers(n, 0), count(n, 0);
        auto columnOf = [&](const Token* t) {
            const double x = t->x1;
            std::size_t c = 0;
            while (c < gutters.size() && x >= gutters[c].second - 0.5) ++c;
            return c;
        };
        for (std::size_t r = i; r < j; ++r) {
            std::vector<char> seen(n, 0);
            for (const Token* t : rows[r].tokens) {
                const std::size_t c = columnOf(t);
                L[c] = std::min(L[c], double(t->x1));
                R[c] = std::max(R[c], RightOf(t));
                filled[c] += RightOf(t) - t->x1;
                ++count[c];
                if (IsNumber(t->AsText().GetText())) ++numbers[c];
                if (!seen[c]) ++rowsUsed[c];
                seen[c] = 1;
            }
        }
        bool textLike = true;
        for (std::size_t c = 0; c < n && textLike; ++c) {
            const double width = R[c] - L[c];
            textLike = rowsUsed[c] >= 3 && width >= minColumn && filled[c] >= 0.55 * rowsUsed[c] * width &&
                       0.7 * count[c] >= numbers[c];
        }
        if (!textLike) {
            ++i;
            continue;
        }
        // The region: its columns in twips, its tokens column by column.
        std::vector<ColParColumn> columns;
        for (std::size_t c = 0; c < n; ++c)
            columns.push_back({PointsToTwips(L[c]) - 10, PointsToTwips(R[c]) - PointsToTwips(L[c])});
        colParRegions.push_back(columns);
        const int region = int(colParRegions.size()) - 1;
        std::vector<Token*> members;
        for (std::size_t r = i; r < j; ++r)
            for (Token* t : rows[r].tokens) {
                t->colParRegion = region;
                t->colParColumn = int(columnOf(t)) + 1;
                t->colParMarker = 0;
                members.push_back(t);
            }
        std::stable_sort(members.begin(), members.end(),
                         [](const Token* a, const Token* b) { return a->colParColumn < b->colParColumn; });
        for (std::size_t k = 0; k < members.size(); ++k) {
            if (k == 0) members[k]->colParMarker = 1;
            else if (members[k]->colParColumn != members[k - 1]->colParColumn) members[k]->colParMarker = 2;
        }
        members.back()->colParMarker = members.back()->colParMarker == 2 ? 6 : 3;
        // Re-link: the region's tokens take the place of its first token,
        // in column order; the chain's other tokens keep theirs.
        Token* anchor = rows[i].tokens.front()->previous;
        for (Token* t : members) {
            if (t->previous) t->previous->next = t->next;
            else firstOrderedToken = t->next;
            if (t->next) t->next->previous = t->previous;
            t->next = t->previous = nullptr;
        }
        Token* after = anchor ? anchor->next : firstOrderedToken;
        Token* prev = anchor;
        for (Token* t : members) {
            t->previous = prev;
            if (prev) prev->next = t;
            else firstOrderedToken = t;
            prev = t;
        }
        prev->next = after;
        if (after) after->previous = prev;
        i = j;
    }
}

}  // namespace Corvane::Morx
