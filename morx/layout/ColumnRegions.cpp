// Multi-column text regions: stretches of rows whose text stands in
// side-by-side columns of running text become regions; their tokens are
// re-linked column by column so that the writers meet all of column 1, then
// all of column 2, and so on.
//
// Before the walk, tokens that overlap their neighbour on one line are
// joined into it or moved clear of it. The walk then takes the rows one by
// one: a token that starts in none of the candidate's columns opens one at
// its place, a token reaching over several columns joins them when fewer
// than two of them are full columns, and a row reaching over two full
// columns ends the candidate (it may begin the next). A candidate also ends
// at a ruled table, at a long horizontal rule that lies within no single
// column, and at the row from which one of its wide columns falls apart
// into sub-columns (so a title across the page gives way to the columns
// under it). A last row of the page in its bottom band whose text starts in
// none of the columns stays out. The candidate's columns are then
// validated: columns narrower than the minimum width merge into a
// neighbour, and every column (or all but one) must hold running text.
// When the candidate closes, narrow columns join a neighbour unless a link
// (text of one line reading on across the gap) or a long vertical rule
// keeps them apart, and the columns left are numbered anew. Geometry of the
// candidates is in twips.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "morx/layout/LayoutPasses.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

// A region spans at least this many rows; a page holds at most this many
// regions of at most this many columns.
constexpr std::size_t kMinRegionRows = 5;
// A token starting less than this far (twips, 6 points) right of a
// column's text starts in that column: a narrower gap is a word space, no
// gutter.
constexpr int kMinGutterTwips = 120;
constexpr std::size_t kMaxRegions = 100;
constexpr std::size_t kMaxColumns = 99;
constexpr std::size_t kMaxLinks = 199;
// A run of rows that fails as a region is tried again from each of its next
// rows this many times; then the walk goes on after it (a page of many
// rows that share gutters without being a region stays linear).
constexpr int kMaxRetries = 16;
// How far the overlap pass looks each way for a token in a moved token's
// new place.
constexpr std::size_t kMaxOverlapLook = 2000;

bool IsSelectedTextToken(const Token* t) { return t->use && t->type == textToken; }

bool InRegionPass(const Token* t)
{
    return t->use && t->type == textToken && t->headerFooter == 0 && t->IsUpright() && t->colParRegion == 0 &&
           t->ruledTableIndex < 0;
}

double RightOf(const Token* t) { return std::max({double(t->x2), double(t->rightEdge), double(t->leaderEndX)}); }

double FontOf(const Token* t) { return t->type == textToken ? t->AsText().fontSize : 0.0; }

// A large single letter that may stand at the head of a column's paragraph.
bool IsDropCapital(const Token* t) { return t->AsText().GetText().size() == 1 && FontOf(t) > 15; }

struct RegionRow {
    std::vector<Token*> tokens;
    bool breaksBefore{false};    // a ruled table lies between this row and the one before
    double top{0}, bottom{0};
};

// One candidate region: its rows [first, end) of the walk, its columns'
// edges in twips and the column (0-based) of each token of its rows.
struct Candidate {
    std::size_t first{0}, end{0};
    std::vector<int> L, R;
    std::vector<std::vector<int>> columns;   // per row of the candidate, per token
    Tokenizer::ColumnLinks links;            // columns tied by text reading on across a gutter
    bool related{false};                     // some row reads on from the row before

    int N() const { return int(L.size()); }
};

}  // namespace

int Tokenizer::CompareLineTokens(const Token* a, const Token* b)
{
    const double sa = FontOf(a), sb = FontOf(b);
    const double larger = std::max(sa, sb);
    const double t = larger < 2      ? 0.5
                     : larger < 5    ? 1
                     : larger < 8.3  ? 1.5
                     : larger < 10.3 ? 2
                     : larger < 14.3 ? 2.5
                                     : 5;
    // y1 is a token's lower edge, y2 its upper one (y grows downwards).
    const double ay1 = a->y1, ay2 = a->y2, by1 = b->y1, by2 = b->y2;
    const std::size_t bChars = b->type == textToken ? b->AsText().GetText().size() : 0;
    // A raised fragment (an exponent, a note mark) of a's line.
    if (a->row == b->row + 1 && double(a->x1) - b->x2 < sa && sb > 0.6 * sa && sb < 0.8 * sa && by1 - ay2 > 0.3 * sb &&
        ay1 - by1 > 0.3 * sa && bChars < 4)
        return 0;
    auto between = [](double y, double from, double to) { return y >= std::min(from, to) && y <= std::max(from, to); };
    const bool earlierAcross = b->row < a->row && by1 - ay2 > t;
    if (!earlierAcross) {
        if (sa <= 2 * sb && sb <= 2 * sa) return 0;
        if (sb > 2 * sa) {
            if (!between(ay1, by1, by2) && !between(ay2, by1, by2)) return 0;
        } else if (!between(by1, ay1, ay2 + 0.1 * sa) && !between(by2, ay1 - 0.1 * sa, ay2)) {
            return 0;
        }
    }
    return (double(b->x2) - a->x1 < 0.5 || double(b->x1) - a->x2 > 0.5) ? 1 : 2;
}

int Tokenizer::ResolveTokenOverlap(Token* t, Token* previous, int mode)
{
    Token* const p = previous;
    if (!p || t->type != textToken || p->type != textToken) return 0;
    const std::wstring& tText = t->AsText().GetText();
    const std::wstring& pText = p->AsText().GetText();
    if (tText.empty() || pText.empty() || tText == L"." || tText == L"$" || pText == L"." || pText == L"$") return 0;
    const double larger = std::max(FontOf(t), FontOf(p));
    // y1 is a token's foot, y2 its head.
    auto within = [](double y, const Token* u) { return y >= std::min(u->y1, u->y2) && y <= std::max(u->y1, u->y2); };
    const bool vertical = within((double(t->y1) + t->y2) / 2, p) || within((double(p->y1) + p->y2) / 2, t);
    const double width = double(t->x2) - t->x1;
    bool planned = false;
    double newX1 = 0, newX2 = 0;
    if (p->x1 < t->x1 && t->x1 < p->x2 + 0.5) {
        const double d = std::fabs(double(t->x1) - p->x2);
        if (d < larger && vertical) {
            const double g = 0.1 * std::max(std::fabs(double(t->y1) - t->y2), std::fabs(double(p->y1) - p->y2));
            if (std::fabs(double(t->y1) - p->y1) < g && std::fabs(double(t->y2) - p->y2) < g && d < g) {
                if (mode == 1) return 0;
                if (JoinTokens(p, t, false, -1)) {
                    if (t->previous) t->previous->next = t->next;
                    else firstOrderedToken = t->next;
                    if (t->next) t->next->previous = t->previous;
                    delete t;
                    return 2;
                }
            } else {
                planned = true;
                newX1 = double(p->x2) + 5;
                newX2 = newX1 + width;
            }
        }
    }
    if (p->x1 - 0.5 < t->x2 && t->x2 < p->x2) {
        const double d = std::fabs(double(t->x2) - p->x1);
        if (d < std::min(20.0, larger) && vertical) {
            planned = true;
            newX2 = double(p->x1) - 5;
            newX1 = newX2 - width;
        }
    }
    if (!planned) return 0;
    // The tokens that may stand there: those of the rows next to t's in the
    // row-ordered chain, a bounded number each way (past it the move is
    // refused).
    auto occupied = [&](const Token* b) {
        if (!IsSelectedTextToken(b)) return false;
        const bool across = (b->x1 < newX1 && newX1 < b->x2 + 0.5) || (b->x1 - 0.5 < newX2 && newX2 < b->x2);
        return across && (within(b->y1, t) || within(t->y1, b));
    };
    for (int direction = 0; direction < 2; ++direction) {
        std::size_t steps = 0;
        for (const Token* b = direction == 0 ? t->previous : t->next; b; b = direction == 0 ? b->previous : b->next) {
            if (IsSelectedTextToken(b) && std::abs(b->row - t->row) > 1) break;
            if (++steps > kMaxOverlapLook || occupied(b)) return 0;
        }
    }
    const float shift = float(newX1 - t->x1);
    TextToken& text = t->AsText();
    const std::vector<float> xs = text.GetXPoses();
    for (std::size_t k = 0; k < xs.size(); ++k) text.SetXPos(int(k), xs[k] + shift);
    t->x1 = float(newX1);
    t->x2 = float(newX2);
    return 1;
}

bool Tokenizer::StoreColParRegion(const std::vector<int>& L, const std::vector<int>& R, bool mayMerge)
{
    const std::size_t n = std::min(L.size(), R.size());
    if (mayMerge && colParRegions.size() > 1 && colParRegions.back().size() == n) {
        std::vector<ColParColumn>& last = colParRegions.back();
        bool fits = true;
        for (std::size_t i = 1; i < n && fits; ++i)
            fits = L[i] - 20 >= last[i - 1].pos + last[i - 1].width && last[i].pos - 20 >= R[i - 1];
        if (fits) {
            for (std::size_t i = 0; i < n; ++i) {
                const int pos = std::min(L[i] - 10, last[i].pos);
                last[i].width = std::max(last[i].pos + last[i].width, R[i]) - pos;
                last[i].pos = pos;
            }
            return true;
        }
    }
    std::vector<ColParColumn> columns;
    for (std::size_t i = 0; i < n; ++i) columns.push_back({L[i] - 10, R[i] - L[i]});
    colParRegions.push_back(std::move(columns));
    return false;
}

namespace {

// Where column `col` goes when columns a+1..b join a (a < b).
int MergedIndex(int col, int a, int b) { return col <= a ? col : col <= b ? a : col - (b - a); }

// The links after columns a+1..b joined a: a link inside the joined column
// goes, the others follow the renumbering.
void MergeLinks(Tokenizer::ColumnLinks& links, int a, int b)
{
    Tokenizer::ColumnLinks kept;
    for (auto [x, y] : links) {
        x = MergedIndex(x, a, b);
        y = MergedIndex(y, a, b);
        if (x != y) kept.push_back({x, y});
    }
    links = std::move(kept);
}

bool Ties(const Tokenizer::ColumnLinks& links, int a, int b)
{
    return std::any_of(links.begin(), links.end(), [&](const std::pair<int, int>& l) {
        return (l.first == a && l.second == b) || (l.first == b && l.second == a);
    });
}

// Joins column b into column a (a < b) of a candidate still being built:
// the columns between go too.
void MergeCandidateColumns(Candidate& c, int a, int b)
{
    if (a == b) return;
    if (a > b) std::swap(a, b);
    if (a < 0 || b >= c.N()) return;
    c.R[std::size_t(a)] = std::max(c.R[std::size_t(a)], c.R[std::size_t(b)]);
    c.L[std::size_t(a)] = std::min(c.L[std::size_t(a)], c.L[std::size_t(b)]);
    c.L.erase(c.L.begin() + a + 1, c.L.begin() + b + 1);
    c.R.erase(c.R.begin() + a + 1, c.R.begin() + b + 1);
    for (auto& row : c.columns)
        for (int& col : row) col = MergedIndex(col, a, b);
    MergeLinks(c.links, a, b);
}


// The row (index into rows) from which a wide column of the candidate falls
// apart into sub-columns, -1 when none does; column -1 tests every column.
int FindSubColumns(const std::vector<RegionRow>& rows, const Candidate& c, int column, int w)
{
    int answer = -1;
    for (int k = 0; k < c.N(); ++k) {
        if (column >= 0 && k != column) continue;
        const int Lk = c.L[std::size_t(k)], Rk = c.R[std::size_t(k)];
        const bool wide = k + 1 < c.N() ? c.L[std::size_t(k + 1)] - Lk > 2 * w + 20 : Rk - Lk > 2 * w;
        if (!wide) continue;
        struct Segment {
            int left, right;
        };
        std::vector<Segment> segments;
        int split = -1, count = 0, result = -1;
        for (std::size_t r = c.first + 1; r < c.end && result < 0; ++r) {
            std::vector<const Token*> tokens;
            for (std::size_t m = 0; m < rows[r].tokens.size(); ++m)
                if (c.columns[r - c.first][m] == k) tokens.push_back(rows[r].tokens[m]);
            if (tokens.empty()) continue;
            std::sort(tokens.begin(), tokens.end(), [](const Token* a, const Token* b) { return a->x1 < b->x1; });
            if (split < 0) {
                const int firstRight = PointsToTwips(RightOf(tokens.front()));
                if (tokens.size() < 2 || firstRight >= Rk - w) continue;
                segments.assign(1, {Lk, firstRight});
                for (std::size_t m = 1; m < tokens.size(); ++m) {
                    const int left = PointsToTwips(tokens[m]->x1);
                    if (left > segments.back().left + w) segments.push_back({left, PointsToTwips(RightOf(tokens[m]))});
                }
                if (segments.size() >= 2) {
                    split = int(r);
                    count = int(segments.size());
                }
                continue;
            }
            bool misfit = false;
            for (const Token* t : tokens) {
                const int left = PointsToTwips(t->x1), right = PointsToTwips(RightOf(t));
                std::size_t s = 0;
                for (; s < segments.size(); ++s) {
                    const bool leftFits = s == 0 ? left >= Lk : left > segments[s - 1].right + 20;
                    const bool rightFits = s + 1 < segments.size() ? right < segments[s + 1].left - 20 : right <= Rk;
                    if (leftFits && rightFits) break;
                }
                if (s == segments.size()) {
                    misfit = true;
                    break;
                }
                segments[s].left = std::min(segments[s].left, left);
                segments[s].right = std::max(segments[s].right, right);
                ++count;
                if (count / int(segments.size()) > 4 &&
                    std::all_of(segments.begin(), segments.end(), [&](const Segment& g) { return g.right - g.left >= w; })) {
                    result = split;
                    break;
                }
            }
            if (misfit) {
                if (int(r) - split > 4) break;
                split = -1;
            }
        }
        if (result > 0 && (answer < 0 || result < answer)) answer = result;
    }
    return answer;
}

// True when the candidate is a real multi-column region; its narrow columns
// are merged on the way.
bool ValidateColumnSet(const Options& options, double pageWidth, double pageHeight, const std::vector<RegionRow>& rows,
                       Candidate& c)
{
    if (c.N() < 1) return false;
    const int w = PointsToTwips(options.MiscValueH);
    // 1. A single very wide gap away from the page's centre.
    if (c.N() >= 2) {
        int wide = -1;
        long long gaps = 0, widths = 0;
        for (int i = 0; i + 1 < c.N(); ++i) {
            const int g = c.L[std::size_t(i + 1)] - c.R[std::size_t(i)];
            gaps += g;
            if (g > 1440) wide = i;
        }
        for (int i = 0; i < c.N(); ++i) widths += c.R[std::size_t(i)] - c.L[std::size_t(i)];
        if (wide >= 0 && pageHeight > pageWidth) {
            const int centre = PointsToTwips(pageWidth / 2);
            const bool central = c.R[std::size_t(wide)] <= centre && centre <= c.L[std::size_t(wide + 1)];
            const double avgGap = double(gaps) / (c.N() - 1), avgWidth = double(widths) / c.N();
            if (!central && (avgGap > 1440 || avgWidth < avgGap)) return false;
        }
    }
    // 2. Columns narrower than the minimum width join a neighbour (the left
    // one when it is the last column or the previous column is narrower
    // than the next) until none is left.
    while (c.N() >= 2) {
        int i = 0;
        while (i < c.N() && c.R[std::size_t(i)] - c.L[std::size_t(i)] >= w) ++i;
        if (i == c.N()) break;
        const bool toLeft = i > 0 && (i + 1 == c.N() || c.R[std::size_t(i - 1)] - c.L[std::size_t(i - 1)] <
                                                             c.R[std::size_t(i + 1)] - c.L[std::size_t(i + 1)]);
        if (toLeft) MergeCandidateColumns(c, i - 1, i);
        else MergeCandidateColumns(c, i, i + 1);
    }
    if (c.N() < 2) return false;
    // 3. Running text in the columns.
    for (;;) {
        const std::size_t n = std::size_t(c.N());
        std::vector<double> W(n, 0);
        std::vector<int> T(n, 0), rowsUsed(n, 0), numbers(n, 0), full(n, 0);
        for (std::size_t r = c.first; r < c.end; ++r) {
            std::vector<char> seen(n, 0);
            for (std::size_t m = 0; m < rows[r].tokens.size(); ++m) {
                const Token* t = rows[r].tokens[m];
                const std::size_t k = std::size_t(c.columns[r - c.first][m]);
                const double tw = RightOf(t) - t->x1;
                W[k] += tw;
                ++T[k];
                if (IsNumber(t->AsText().GetText())) ++numbers[k];
                if (tw * 20 >= 0.9 * (c.R[k] - c.L[k])) ++full[k];
                if (!seen[k]) ++rowsUsed[k];
                seen[k] = 1;
            }
        }
        std::vector<char> textLike(n, 0);
        std::size_t count = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const double width = c.R[k] - c.L[k];
            const bool filled = W[k] >= std::trunc(0.6 * rowsUsed[k] * width) * 0.05 ||
                                (W[k] >= std::trunc(0.55 * rowsUsed[k] * width) * 0.05 && rowsUsed[k] > 20);
            textLike[k] = (filled && 0.7 * T[k] >= numbers[k]) || full[k] > 5;
            count += textLike[k] ? 1 : 0;
        }
        // One column of no running text that is not the last joins its
        // right neighbour (a column of numbers beside its text).
        if (n >= 3 && count + 1 == n && textLike[n - 1]) {
            const int odd = int(std::find(textLike.begin(), textLike.end(), 0) - textLike.begin());
            MergeCandidateColumns(c, odd, odd + 1);
            continue;
        }
        // 4. Every column, both of two but one, or all but the last.
        return count == n || (n == 2 && count == 1) || (count + 1 == n && !textLike[n - 1]);
    }
}

}  // namespace

namespace {

// Calls f for every token of first..last (through next) that the region
// walk handles.
template <typename F> void ForRegionTokens(Token* first, const Token* last, F f)
{
    for (Token* t = first; t; t = t->next) {
        if (InRegionPass(t)) f(t);
        if (t == last) break;
    }
}

}  // namespace

bool Tokenizer::MergeAdjacentColumns(int a, int b, Token* first, Token* last, std::vector<int>& L, std::vector<int>& R,
                                     ColumnLinks& links)
{
    if (a == b) return false;
    if (a > b) std::swap(a, b);
    const int n = int(std::min(L.size(), R.size()));
    if (a < 0 || b >= n) return false;
    R[std::size_t(a)] = std::max(R[std::size_t(a)], R[std::size_t(b)]);
    // The tokens of every joined column go to a, those after move down.
    ForRegionTokens(first, last, [&](Token* t) {
        if (t->colParColumn > a + 1 && t->colParColumn <= n) t->colParColumn = MergedIndex(t->colParColumn - 1, a, b) + 1;
    });
    L.resize(std::size_t(n));
    R.resize(std::size_t(n));
    L.erase(L.begin() + a + 1, L.begin() + b + 1);
    R.erase(R.begin() + a + 1, R.begin() + b + 1);
    MergeLinks(links, a, b);
    return true;
}

bool Tokenizer::MergeNarrowColumns(Token* first, Token* last, std::vector<int>& L, std::vector<int>& R,
                                   ColumnLinks& links)
{
    const int w = PointsToTwips(options.MiscValueH), narrow = PointsToTwips(options.MiscValueI);
    // A long vertical rule standing in the gap beside a column, at the
    // height of the range's first or last token, keeps the two apart;
    // a gap no wider than 5 % of the column does not count.
    std::vector<double> heights;
    for (const Token* t : {static_cast<const Token*>(first), static_cast<const Token*>(last)})
        if (t) heights.push_back((double(t->y1) + t->y2) / 2);
    auto ruled = [&](int column, int gapFrom, int gapTo) {
        if (!options.UseVerticalRules) return false;
        const int width = R[std::size_t(column)] - L[std::size_t(column)];
        if (gapTo - gapFrom <= width / 20) return false;
        for (const RuleSegment& v : verticalRules) {
            const double lo = std::min(v.from, v.to), hi = std::max(v.from, v.to);
            if (hi - lo < options.MinRuleLengthV) continue;
            if (std::none_of(heights.begin(), heights.end(), [&](double y) { return y >= lo && y <= hi; })) continue;
            const int x = PointsToTwips(v.position);
            if (x >= gapFrom && x <= gapTo) return true;
        }
        return false;
    };
    bool merged = false;
    for (;;) {
        const int n = int(std::min(L.size(), R.size()));
        if (n < 2) break;
        // The first narrow column that may join a neighbour.
        int from = -1, to = -1;
        for (int i = 0; i < n && from < 0; ++i) {
            const int width = R[std::size_t(i)] - L[std::size_t(i)];
            if (width >= w) continue;
            const bool leftOk = i > 0 && !(width > narrow && Ties(links, i - 1, i)) &&
                                !ruled(i, R[std::size_t(i - 1)], L[std::size_t(i)]);
            const bool rightOk = i + 1 < n && !(width > narrow && Ties(links, i, i + 1)) &&
                                 !ruled(i, R[std::size_t(i)], L[std::size_t(i + 1)]);
            if (!leftOk && !rightOk) continue;
            bool toLeft = leftOk;
            if (leftOk && rightOk) {
                toLeft = R[std::size_t(i - 1)] - L[std::size_t(i - 1)] < R[std::size_t(i + 1)] - L[std::size_t(i + 1)];
                if (width < 100)
                    toLeft = L[std::size_t(i)] - R[std::size_t(i - 1)] < L[std::size_t(i + 1)] - R[std::size_t(i)];
            }
            from = toLeft ? i - 1 : i;
            to = toLeft ? i : i + 1;
        }
        if (from < 0) break;
        MergeAdjacentColumns(from, to, first, last, L, R, links);
        merged = true;
    }
    return merged;
}

void Tokenizer::CompactColumnNumbers(Token* first, Token* last, std::vector<int>& L, std::vector<int>& R,
                                     ColumnLinks& links)
{
    const int n = int(std::min(L.size(), R.size()));
    std::vector<char> used(std::size_t(n), 0);
    ForRegionTokens(first, last, [&](Token* t) {
        if (t->colParColumn >= 1 && t->colParColumn <= n) used[std::size_t(t->colParColumn - 1)] = 1;
    });
    std::vector<int> index(std::size_t(n), -1), newL, newR;
    for (int c = 0; c < n; ++c)
        if (used[std::size_t(c)]) {
            index[std::size_t(c)] = int(newL.size());
            newL.push_back(L[std::size_t(c)]);
            newR.push_back(R[std::size_t(c)]);
        }
    ForRegionTokens(first, last, [&](Token* t) {
        if (t->colParColumn >= 1 && t->colParColumn <= n) t->colParColumn = index[std::size_t(t->colParColumn - 1)] + 1;
    });
    ColumnLinks kept;
    for (auto [x, y] : links) {
        if (x < 0 || y < 0 || x >= n || y >= n) continue;
        x = index[std::size_t(x)];
        y = index[std::size_t(y)];
        if (x >= 0 && y >= 0 && x != y) kept.push_back({x, y});
    }
    links = std::move(kept);
    L = std::move(newL);
    R = std::move(newR);
}

void Tokenizer::RelinkRegionTokens(std::vector<Token*>& members)
{
    if (members.empty()) return;
    const int region = int(colParRegions.size()) - 1;
    // The chain position of the run: behind the token before its first.
    Token* anchor = members.front()->previous;
    for (Token* t : members) {
        t->colParRegion = region;
        t->colParMarker = 0;
    }
    for (Token* t : members) t->link = t->next;
    // Columns of right-to-left text are read from the right one.
    if (IsColParRegionRightToLeft(region))
        std::stable_sort(members.begin(), members.end(),
                         [](const Token* a, const Token* b) { return a->colParColumn > b->colParColumn; });
    else
        std::stable_sort(members.begin(), members.end(),
                         [](const Token* a, const Token* b) { return a->colParColumn < b->colParColumn; });
    for (std::size_t k = 0; k < members.size(); ++k) {
        if (k == 0) members[k]->colParMarker = 1;
        else if (members[k]->colParColumn != members[k - 1]->colParColumn) members[k]->colParMarker = 2;
    }
    members.back()->colParMarker = members.back()->colParMarker == 2 ? 6 : 3;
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
}

void Tokenizer::DetectColumnParagraphs()
{
    colParRegions.assign(1, {});
    colParRightToLeft.assign(1, false);
    if (!firstOrderedToken) return;
    // Tokens overlapping the one before on their line are joined into it
    // or moved clear of it.
    Token* q = nullptr;
    for (Token* t = firstOrderedToken; t;) {
        if (!IsSelectedTextToken(t)) {
            t = t->next;
            continue;
        }
        Token* const next = t->next;
        if (q && ResolveTokenOverlap(t, q, 0) == 2) {
            t = next;
            continue;
        }
        if (q && FontOf(t) > 20) {
            Token* before = q->previous;
            while (before && !IsSelectedTextToken(before)) before = before->previous;
            if (before) ResolveTokenOverlap(t, before, 1);
        }
        q = t;
        t = next;
    }
    // Rows of the ordered chain in chain order; a ruled table's token ends
    // the run of rows it lies in.
    std::vector<RegionRow> rows;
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
            rows.back().top = 1e9;
            rows.back().bottom = -1e9;
            pendingBreak = false;
            lastRow = t->row;
        }
        rows.back().tokens.push_back(t);
        rows.back().top = std::min(rows.back().top, double(std::min(t->y1, t->y2)));
        rows.back().bottom = std::max(rows.back().bottom, double(std::max(t->y1, t->y2)));
    }
    if (rows.size() < kMinRegionRows) return;
    const int w = PointsToTwips(options.MiscValueH);
    const double pageWidth = page ? page->GetWidth() : double(pageSize.width);
    const double pageHeight = page ? page->GetHeight() : double(pageSize.height);
    const double bandTop = pageHeight - options.WriterValueB;
    std::unordered_set<const Token*> movedCapitals;

    // The columns of the candidate being walked: ids in order of their left
    // edges; a merged id points to the id it joined.
    struct Walk {
        std::vector<int> order, parent, left, right;
        std::vector<std::pair<int, int>> links;  // ids
        std::vector<std::vector<int>> ids;       // per row, per token
        bool related{false};

        int Find(int id)
        {
            while (parent[std::size_t(id)] != id) id = parent[std::size_t(id)] = parent[std::size_t(parent[std::size_t(id)])];
            return id;
        }
        int L(std::size_t k) const { return left[std::size_t(order[k])]; }
        int R(std::size_t k) const { return right[std::size_t(order[k])]; }
    };
    // The candidate's columns as a Candidate of rows [from, to).
    auto settle = [](Walk& walk, std::size_t from, std::size_t to) {
        Candidate c;
        c.first = from;
        c.end = to;
        std::vector<int> index(walk.parent.size(), -1);
        for (std::size_t k = 0; k < walk.order.size(); ++k) {
            index[std::size_t(walk.order[k])] = int(k);
            c.L.push_back(walk.L(k));
            c.R.push_back(walk.R(k));
        }
        for (std::size_t r = from; r < to; ++r) {
            c.columns.emplace_back();
            for (int id : walk.ids[r - from]) c.columns.back().push_back(index[std::size_t(walk.Find(id))]);
        }
        for (auto [x, y] : walk.links) {
            const int a = index[std::size_t(walk.Find(x))], b = index[std::size_t(walk.Find(y))];
            if (a >= 0 && b >= 0 && a != b && !Ties(c.links, a, b)) c.links.push_back({std::min(a, b), std::max(a, b)});
        }
        c.related = walk.related;
        return c;
    };
    // A long horizontal rule between two rows that lies within no single
    // column of the walk.
    auto ruleBetween = [&](const RegionRow& above, const RegionRow& below, const Walk& walk) {
        if (!options.UseHorizontalRules) return false;
        const std::size_t n = walk.order.size();
        for (const RuleSegment& h : horizontalRules) {
            if (std::fabs(h.to - h.from) <= options.MinRuleLengthH) continue;
            if (!(h.position >= above.bottom && h.position <= below.top + 1)) continue;
            const double from = std::min(h.from, h.to), to = std::max(h.from, h.to);
            bool within = false;
            for (std::size_t k = 0; k < n && !within; ++k)
                within = (k == 0 || from > walk.L(k) / 20.0) && (k + 1 == n || to < walk.R(k) / 20.0);
            if (!within) return true;
        }
        return false;
    };
    // The page's last row reaching into the bottom band with text that
    // starts in none of the columns (a page number in a gutter).
    auto outsideColumns = [&](const RegionRow& row, const Walk& walk) {
        for (const Token* t : row.tokens) {
            if (std::max(t->y1, t->y2) <= bandTop) continue;
            const int left = PointsToTwips(t->x1);
            bool fits = false;
            for (std::size_t k = 0; k < walk.order.size() && !fits; ++k)
                fits = left > walk.L(k) - 10 && left < walk.R(k) + 10;
            if (!fits) return true;
        }
        return false;
    };
    enum class Ending { open, fits, closes, drops, bottom, tooMany };
    // Places the tokens of one row into the walk's columns: a token starting
    // in no column opens one; a token reaching from column a into later
    // columns joins them when fewer than two of them are columns of full
    // width (a candidate of fewer than three columns is dropped instead);
    // over two full columns the row does not fit.
    auto placeRow = [&](Walk& walk, std::size_t r) {
        const RegionRow& row = rows[r];
        std::vector<int> ids;
        ids.reserve(row.tokens.size());
        const Token* before = nullptr;
        int beforeColumn = -1;
        for (Token* t : row.tokens) {
            int left = PointsToTwips(t->x1), right = PointsToTwips(RightOf(t));
            right = std::max(left, right);
            const std::size_t n = walk.order.size();
            int column = -1;
            if (IsDropCapital(t)) {
                // A large letter ending at a column's left edge heads that
                // column's paragraph; it moves a little left, once.
                const int end = PointsToTwips(std::max(double(t->x2), double(t->leaderEndX)));
                for (std::size_t k = 0; k < n && column < 0; ++k)
                    if (end > walk.L(k) - 10 && end < walk.L(k) + 2) {
                        if (movedCapitals.insert(t).second) {
                            // The whole letter moves: its left edge, the
                            // right edge measured here and rightEdge.
                            t->x1 -= 1.1f;
                            if (t->leaderEndX > t->x2) t->leaderEndX -= 1.1f;
                            else t->x2 -= 1.1f;
                            t->rightEdge -= 1.1f;
                        }
                        column = int(k);
                    }
            }
            if (column < 0) {
                int a = -1, b = -1;
                for (std::size_t k = 0; k < n; ++k) {
                    if (a < 0 && left > walk.L(k) - 10 && left < walk.R(k) + kMinGutterTwips) a = int(k);
                    if (walk.L(k) - 10 < right) b = int(k);
                }
                if (a < 0) {
                    int at = 0;
                    while (at < int(n) && walk.L(std::size_t(at)) < left) ++at;
                    if (b < at) {
                        if (n + 1 > kMaxColumns) return Ending::tooMany;
                        const int id = int(walk.parent.size());
                        walk.parent.push_back(id);
                        walk.left.push_back(left);
                        walk.right.push_back(right);
                        walk.order.insert(walk.order.begin() + at, id);
                        column = at;
                    } else {
                        a = at;
                    }
                }
                if (column < 0 && b <= a) column = a;
                if (column < 0) {
                    int full = 0;
                    for (int k = a; k <= b; ++k) full += walk.R(std::size_t(k)) - walk.L(std::size_t(k)) >= w ? 1 : 0;
                    // Columns tied by links are pieces of one line (a
                    // justified line split at its wide spaces): a token
                    // reaching over them joins them too.
                    if (full >= 2) return Ending::closes;
                    if (n < 3) return Ending::drops;
                    const int keep = walk.order[std::size_t(a)];
                    for (int k = a + 1; k <= b; ++k) {
                        const int gone = walk.order[std::size_t(k)];
                        walk.right[std::size_t(keep)] = std::max(walk.right[std::size_t(keep)], walk.right[std::size_t(gone)]);
                        walk.parent[std::size_t(gone)] = keep;
                    }
                    walk.order.erase(walk.order.begin() + a + 1, walk.order.begin() + b + 1);
                    column = a;
                }
                const int id = walk.order[std::size_t(column)];
                walk.left[std::size_t(id)] = std::min(walk.left[std::size_t(id)], left);
                walk.right[std::size_t(id)] = std::max(walk.right[std::size_t(id)], right);
            }
            // Text of one line reading on from one column into the next
            // over a gap no wider than a space ties the two.
            if (before && beforeColumn >= 0 && beforeColumn + 1 == column && CompareLineTokens(t, before) == 0 &&
                double(t->x1) - RightOf(before) < std::max(FontOf(t), FontOf(before)) && walk.links.size() < kMaxLinks)
                walk.links.push_back({walk.order[std::size_t(beforeColumn)], walk.order[std::size_t(column)]});
            ids.push_back(walk.order[std::size_t(column)]);
            before = t;
            beforeColumn = column;
        }
        walk.ids.push_back(std::move(ids));
        return Ending::fits;
    };
    // Walks rows from `from` (before `limit`) until one does not fit; the
    // rows taken are [from, end). A wide column falling apart into
    // sub-columns ends the candidate at the row it does: the walk is asked
    // at doubling lengths and walks the rows before the split again.
    struct Outcome {
        Walk walk;
        std::size_t end{0}, split{0};
        Ending ending{Ending::open};
    };
    auto walkRows = [&](std::size_t from, std::size_t limit) {
        Outcome o;
        std::size_t r = from, nextAsk = from + kMinRegionRows + 1, asked = from;
        auto ask = [&](std::size_t to) {
            asked = to;
            const int split = FindSubColumns(rows, settle(o.walk, from, to), -1, w);
            if (split > int(from)) o.split = std::size_t(split);
            return o.split > 0;
        };
        for (; r < limit; ++r) {
            const RegionRow& row = rows[r];
            if (r > from) {
                if (row.breaksBefore || ruleBetween(rows[r - 1], row, o.walk)) {
                    o.ending = Ending::closes;
                    break;
                }
                if (r + 1 == rows.size() && outsideColumns(row, o.walk)) {
                    o.ending = Ending::bottom;
                    break;
                }
            }
            // The walk before the row, for a row that does not fit.
            const std::vector<int> order = o.walk.order;
            const std::size_t ids = o.walk.parent.size(), links = o.walk.links.size();
            std::vector<std::pair<int, int>> edges;
            for (int id : order) edges.push_back({o.walk.left[std::size_t(id)], o.walk.right[std::size_t(id)]});
            const Ending e = placeRow(o.walk, r);
            if (e != Ending::fits) {
                o.walk.order = order;
                o.walk.parent.resize(ids);
                o.walk.left.resize(ids);
                o.walk.right.resize(ids);
                for (std::size_t k = 0; k < order.size(); ++k) {
                    o.walk.parent[std::size_t(order[k])] = order[k];
                    o.walk.left[std::size_t(order[k])] = edges[k].first;
                    o.walk.right[std::size_t(order[k])] = edges[k].second;
                }
                o.walk.links.resize(links);
                o.ending = e;
                break;
            }
            if (r > from && CompareLineTokens(row.tokens.front(), rows[r - 1].tokens.back()) == 0) o.walk.related = true;
            if (r + 1 == nextAsk || r + 1 == limit) {
                if (ask(r + 1)) return o;
                nextAsk = from + 2 * (nextAsk - from);
            }
        }
        // The rows walked since the last question.
        if (r > from + kMinRegionRows && asked != r && ask(r)) return o;
        o.end = r;
        if (o.ending == Ending::open) o.ending = Ending::closes;
        return o;
    };
    std::vector<Token*> lastMembers;
    std::size_t i = 0;
    // The rows before this one lie in a region already.
    std::size_t floorRow = 0;
    int failures = 0;
    // The walk after a candidate of rows i..j - 1 that is no region.
    auto next = [&](std::size_t j) {
        if (++failures < kMaxRetries) return i + 1;
        failures = 0;
        return std::max(i + 1, j);
    };
    while (i + kMinRegionRows <= rows.size() && colParRegions.size() <= kMaxRegions) {
        // A pending split row ends the candidate there: the rows before it
        // are walked again.
        Outcome o = walkRows(i, rows.size());
        while (o.split > i) o = walkRows(i, o.split);
        if (o.ending == Ending::tooMany) return;
        // Leading rows with text in one column only (a title above the
        // columns) stay before the region: the columns are walked again
        // from the first row that spans two of them. Lines of columns set
        // on baselines of their own also come one column to a row, but
        // each stands beside the next row of the other column, at its
        // height: from such a row on the rows are the region's own.
        if (o.ending != Ending::drops && o.walk.order.size() >= 2) {
            const Candidate leading = settle(o.walk, i, o.end);
            std::size_t t = 0;
            while (t < leading.columns.size() &&
                   std::all_of(leading.columns[t].begin(), leading.columns[t].end(),
                               [&](int k) { return k == leading.columns[t].front(); })) {
                if (t > 0 && leading.columns[t].front() != leading.columns[t - 1].front()) {
                    const RegionRow& above = rows[i + t - 1];
                    if (rows[i + t].top < above.bottom + 0.25 * (above.bottom - above.top)) {
                        --t;
                        break;
                    }
                }
                ++t;
            }
            if (t > 0 && t < leading.columns.size() && o.end - (i + t) >= kMinRegionRows) {
                const std::size_t end = o.end;
                const Ending ending = o.ending;
                i += t;
                o = walkRows(i, end);
                while (o.split > i) o = walkRows(i, o.split);
                if (o.ending == Ending::tooMany) return;
                if (o.end == end && o.ending == Ending::closes) o.ending = ending;
            }
        }
        const std::size_t j = o.end;
        const bool last = o.ending == Ending::bottom;
        if (o.ending == Ending::drops) {
            // The row that ended it begins the next candidate, or the row
            // after it when the candidate began there.
            i = std::max(j, i + 1);
            continue;
        }
        if (j - i < kMinRegionRows) {
            if (last) return;
            i = std::max(j, i + 1);
            continue;
        }
        Candidate c = settle(o.walk, i, j);
        const bool valid = ValidateColumnSet(options, pageWidth, pageHeight, rows, c) && c.N() >= 2;
        // Rows just above the region whose text stands within its columns,
        // back to the farthest of them with text in two of them, belong to
        // it too when the walk from there gives the same columns (the first
        // lines of columns whose walk was lost over text across the page
        // above them).
        if (valid) {
            std::size_t from = i;
            for (std::size_t k = i; k > floorRow && !rows[k].breaksBefore;) {
                --k;
                std::vector<char> used(std::size_t(c.N()), 0);
                bool fits = true;
                for (const Token* t : rows[k].tokens) {
                    const int left = PointsToTwips(t->x1), right = std::max(left, PointsToTwips(RightOf(t)));
                    int column = -1;
                    for (int m = 0; m < c.N() && column < 0; ++m) {
                        const std::size_t q = std::size_t(m);
                        if (left > c.L[q] - kMinGutterTwips && right < c.R[q] + kMinGutterTwips) column = m;
                    }
                    if (column < 0) fits = false;
                    else used[std::size_t(column)] = 1;
                }
                if (!fits) break;
                if (std::count(used.begin(), used.end(), 1) >= 2) from = k;
            }
            if (from < i) {
                Outcome wider = walkRows(from, j);
                while (wider.split > from) wider = walkRows(from, wider.split);
                if (wider.end == j && (wider.ending == Ending::closes || wider.ending == Ending::open)) {
                    Candidate d = settle(wider.walk, from, j);
                    if (ValidateColumnSet(options, pageWidth, pageHeight, rows, d) && d.N() == c.N()) {
                        c = std::move(d);
                        i = from;
                    }
                }
            }
        }
        if (!valid) {
            if (last) return;
            i = next(j);
            continue;
        }
        // Closing the candidate: its tokens take their columns; narrow
        // columns join a neighbour that nothing keeps apart, and the
        // columns left are numbered anew.
        std::vector<Token*> members;
        for (std::size_t r = i; r < j; ++r)
            for (std::size_t m = 0; m < rows[r].tokens.size(); ++m) {
                Token* t = rows[r].tokens[m];
                t->colParColumn = c.columns[r - i][m] + 1;
                members.push_back(t);
            }
        Token* const first = members.front();
        Token* const lastToken = members.back();
        const int columns = c.N();
        if (c.related) MergeNarrowColumns(first, lastToken, c.L, c.R, c.links);
        if (c.N() < columns) CompactColumnNumbers(first, lastToken, c.L, c.R, c.links);
        if (c.N() < 2) {
            for (Token* t : members) t->colParColumn = 1;
            if (last) return;
            i = next(j);
            continue;
        }
        // The region: its columns in twips, its tokens column by column;
        // one that continues the last region directly with columns that fit
        // it widens that region.
        const bool follows = !lastMembers.empty() && lastMembers.back()->next == first;
        // The earlier region's tokens, column by column already, come first:
        // each column keeps its reading order.
        if (StoreColParRegion(c.L, c.R, follows)) members.insert(members.begin(), lastMembers.begin(), lastMembers.end());
        // The region reads right to left when most of its words do.
        std::size_t ltr = 0, rtl = 0;
        for (const Token* t : members) CountStrongWords(t->AsText().GetText(), ltr, rtl);
        colParRightToLeft.resize(colParRegions.size(), false);
        colParRightToLeft.back() = ParagraphDirectionOf(ltr, rtl) == TextDirection::rightToLeft;
        RelinkRegionTokens(members);
        lastMembers = members;
        if (last) return;
        i = j;
        floorRow = j;
        failures = 0;
    }
}

}  // namespace Corvane::Morx
