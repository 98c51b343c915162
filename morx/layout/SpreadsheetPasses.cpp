// The spreadsheet token passes: text runs cut and joined so that each
// token holds one cell value. Neighbour searches go through small indexes
// of the page's tokens by position, so a page of many similar rows (a
// monospaced report) costs about its tokens, not their square.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "morx/layout/PassChainEraser.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"

namespace Corvane::Morx {

namespace {

// Cuts text tokens that hold several cell values and joins signs, parentheses and amounts that
// belong to one value, by walking the token chain from a given first token. Two position indexes
// serve the passes: one finds tokens by a horizontal key and lower edge, the other finds the
// nearest token to the right. A splitting pass leaves the left piece in place, expects the right
// piece as the next chain token and adds it to the index it uses, so that later steps of the walk
// see it. Joining passes write into the token that stays and then erase the other through
// PassChainEraser. The row passes at the end need row numbers to be set already; several of the
// others fall back on edges and font sizes instead.
bool IsSheetText(const Token* t) { return t && t->type == textToken && t->use; }
const std::wstring& SheetTextOf(const Token* t) { return t->AsText().GetText(); }
bool IsMainCurrencySign(wchar_t c)
{
    // Classes 1 to 4 are also the indexes into the signs table of JoinCurrencySymbols, so a wider
    // range here needs a longer table there.
    const int k = CurrencyClass(c);
    return k >= 1 && k <= 4;
}
bool IsFillerChar(wchar_t c) { return c == L'"' || c == L',' || c == L'-' || c == L'.' || c == L'_'; }
// The Unicode range from figure dash to horizontal bar. The plain hyphen is outside it, so code
// that accepts both tests for it separately.
bool IsDashChar(wchar_t c) { return c >= 0x2012 && c <= 0x2015; }

// May leave the token with empty text when it holds nothing but spaces.
void TrimSheetSpaces(TextToken& t)
{
    while (!t.GetText().empty() && t.GetText().back() == L' ') t.RemoveCharBack();
}

// The x of character k, the token's right end past the last one.
float CharXAt(const TextToken& t, std::size_t k) { return k < t.GetXPoses().size() ? t.GetXPoses()[k] : t.x2; }

// The tokens of a chain by a horizontal key in buckets of 5 points, each
// bucket by its lower edge, with their chain order; entries are added as
// passes split tokens, and a query answers in chain order.
class SheetPositionIndex {
public:
    static constexpr double kBucket = 5.0;

    void Add(Token* t, double key, std::uint64_t order)
    {
        // A NaN lower edge would break the ordering of the multimap, and a key that is not finite
        // has no meaningful bucket, so such tokens stay out and queries do not return them.
        if (!std::isfinite(key) || !std::isfinite(t->y1)) return;
        buckets[BucketOf(key)].emplace(t->y1, Entry{t, order});
        orders[t] = order;
    }
    // Gives 0 for a token that was not added, which is also the order of the first chain token, so
    // 0 does not prove that a token is indexed.
    std::uint64_t OrderOf(const Token* t) const
    {
        const auto it = orders.find(t);
        return it == orders.end() ? 0 : it->second;
    }
    // Tokens whose key lies within reach of key (a superset: the caller
    // tests its conditions) and lower edge within [yLow, yHigh], in chain
    // order.
    std::vector<Token*> Query(double key, double reach, double yLow, double yHigh) const
    {
        std::vector<std::pair<std::uint64_t, Token*>> found;
        if (!std::isfinite(key) || !std::isfinite(reach)) return {};
        // With key 103 and reach 5 the limits 98 and 108 fall in buckets 19 and 21, so tokens
        // keyed from 95 up to 110 come back. That is why callers repeat the exact distance test.
        const std::int64_t from = BucketOf(key - reach), to = BucketOf(key + reach);
        // The cap of 1000 buckets, or 5000 points, bounds the loop when a huge font size makes the
        // reach huge.
        for (std::int64_t b = from; b <= to && b - from < 1000; ++b) {
            const auto it = buckets.find(b);
            if (it == buckets.end()) continue;
            for (auto e = it->second.lower_bound(float(yLow)); e != it->second.end() && e->first <= yHigh; ++e)
                found.emplace_back(e->second.order, e->second.token);
        }
        // Buckets are visited by position, so the hits must be sorted back into chain order;
        // callers stop at the first match and their result depends on which token comes first.
        std::sort(found.begin(), found.end());
        std::vector<Token*> out;
        out.reserve(found.size());
        for (const auto& f : found) out.push_back(f.second);
        return out;
    }

private:
    struct Entry {
        Token* token;
        std::uint64_t order;
    };
    // The clamp keeps the cast within the range of a 64-bit integer for very large finite values,
    // where the conversion would be undefined.
    static std::int64_t BucketOf(double v) { return std::int64_t(std::clamp(std::floor(v / kBucket), -1e15, 1e15)); }
    std::unordered_map<std::int64_t, std::multimap<float, Entry>> buckets;
    std::unordered_map<const Token*, std::uint64_t> orders;
};

// How many tokens the column test of a split number looks at below it.
constexpr int kMaxLeaderWalk = 2000;

// Chain order with room for the pieces a split makes: piece k of the token
// of order o gets o + k.
constexpr std::uint64_t kSheetOrderStep = 1u << 20;

// The first run of at least minRun spaces from index 1; npos when none.
std::size_t FindSpaceRunFrom(const std::wstring& text, std::size_t minRun, std::size_t& runLength)
{
    // In "ab  cd    ef" with minRun 4 the run at index 2 is too short and is skipped whole, and
    // the run at 6 is returned with runLength 4. Starting at 1 means that a leading run is
    // measured without its first space. runLength is left untouched when nothing is found.
    for (std::size_t k = 1; k < text.size();) {
        if (text[k] != L' ') {
            ++k;
            continue;
        }
        std::size_t e = k;
        while (e < text.size() && text[e] == L' ') ++e;
        if (e - k >= minRun) {
            runLength = e - k;
            return k;
        }
        k = e;
    }
    return std::wstring::npos;
}

// Counts leading and trailing runs too, unlike FindSpaceRunFrom, which starts at index 1.
bool HasSpaceRunLongerThan(const std::wstring& text, std::size_t n)
{
    std::size_t run = 0;
    for (wchar_t c : text) {
        run = c == L' ' ? run + 1 : 0;
        if (run > n) return true;
    }
    return false;
}

std::size_t TrailingSpaceCount(const std::wstring& text)
{
    std::size_t n = 0;
    while (n < text.size() && text[text.size() - 1 - n] == L' ') ++n;
    return n;
}

// The row value of a token, its lower edge where the rows are not built.
double SheetRowValueOf(const Token* t) { return t->rowValue >= 0 ? double(t->rowValue) : std::trunc(double(t->y1)); }

// The nearest selected text token right of a token on its line, found
// through the tokens' lower edges in buckets of one point, each by left
// edge: the answer of Tokenizer::FindNearestTokenToRight over the chain
// the index was built from (and the tokens added since). Tokens a pass has
// unlinked are passed over.
class RightNeighbourIndex {
public:
    // The first token is kept as head because Find does not return it, though it is indexed like
    // the others.
    RightNeighbourIndex(const Tokenizer& owner, Token* first) : tokenizer(owner), head(first)
    {
        for (Token* t = first; t; t = t->next) Add(t);
    }
    void Add(Token* t)
    {
        if (!IsSheetText(t) || !std::isfinite(t->y1) || !std::isfinite(t->y2) || !std::isfinite(t->x1)) return;
        const double top = std::min(t->y1, t->y2), bottom = std::max(t->y1, t->y2);
        // A token taller than a few lines would widen every query: those
        // few are looked at one by one.
        if (bottom - top > kTallHeight) {
            tall.push_back(t);
            return;
        }
        // Buckets are keyed by the larger y, so a query must look this far beyond its middle to
        // reach every token that may cover it. It has to be updated with each token added, or Find
        // would miss tall ones.
        maxHeight = std::max(maxHeight, bottom - top);
        buckets[std::int64_t(std::floor(bottom))].emplace(t->x1, t);
    }
    Token* Find(const Token* token) const
    {
        // The line test is whether a candidate's vertical extent contains the middle of the asking
        // token, so tokens of different font sizes on one line still match.
        const double middle = (double(token->y1) + token->y2) / 2;
        if (!std::isfinite(middle) || !std::isfinite(token->x2)) return nullptr;
        Token* best = nullptr;
        for (Token* t : tall)
            if ((!best || t->x1 < best->x1) && Qualifies(t, token, middle)) best = t;
        // With middle 100.4 and maxHeight 12 the buckets 100 to 113 are searched. A token from y
        // 99 to 110 lies in bucket 110 and is found, though it begins before the middle.
        const auto from = buckets.lower_bound(std::int64_t(std::floor(middle)));
        const auto to = buckets.upper_bound(std::int64_t(std::floor(middle + maxHeight)) + 1);
        for (auto b = from; b != to; ++b)
            for (auto it = b->second.lower_bound(token->x2 - 1); it != b->second.end(); ++it) {
                Token* t = it->second;
                // Entries of a bucket come by left edge, so once one is no further left than the
                // best so far, the rest of the bucket cannot improve it. The same order lets the
                // loop stop at the first token that qualifies.
                if (best && t->x1 >= best->x1) break;
                if (!Qualifies(t, token, middle)) continue;
                best = t;
                break;
            }
        return best;
    }

private:
    static constexpr double kTallHeight = 200.0;

    bool Qualifies(const Token* t, const Token* token, double middle) const
    {
        // Reads the token's present state, since a pass may have moved, deselected or erased it
        // after it was indexed. Erased tokens are still dereferenced here, so they must stay
        // allocated for as long as queries run. The one-point allowance accepts neighbours that
        // overlap slightly.
        return t != head && t != token && IsSheetText(t) && !Unlinked(t) &&
               std::min(t->y1, t->y2) <= middle && middle <= std::max(t->y1, t->y2) && t->x1 >= token->x2 - 1;
    }
    // A null previous link is taken as the mark of an erased token; the tokenizer's first token
    // has none either and is therefore excepted.
    bool Unlinked(const Token* t) const { return !t->previous && t != tokenizer.firstToken; }

    const Tokenizer& tokenizer;
    const Token* head;
    double maxHeight{0};
    std::map<std::int64_t, std::multimap<float, Token*>> buckets;
    std::vector<Token*> tall;
};

}  // namespace

// Cuts each token after its first inner run of four or more spaces unless a neighbouring line of
// the same extent speaks against it. Cutting is the default; the neighbours can only prevent it.
// Returns whether a token was cut.
bool Tokenizer::SplitMonospacedColumns(Token* first, int)
{
    SheetPositionIndex index;
    std::uint64_t order = 0;
    for (Token* t = first; t; t = t->next, order += kSheetOrderStep)
        if (IsSheetText(t) && SheetTextOf(t).size() > 6) index.Add(t, t->x1, order);
    // The bounds test covers tokens with fewer font ids than characters; such a character counts
    // as not Courier.
    auto isCourier = [&](const TextToken& t, std::size_t k) {
        if (!fontTrackers || k >= t.GetFontIDs().size()) return false;
        const auto tracker = fontTrackers->Get(t.GetFontIDs()[k]);
        return tracker && (tracker->GetName().find(L"Courier") != std::wstring::npos ||
                           tracker->GetFamilyName().find(L"Courier") != std::wstring::npos);
    };
    bool split = false;
    for (Token* t = first; t; t = t->next) {
        if (!IsSheetText(t) || SheetTextOf(t).size() < 6) continue;
        TextToken& tt = t->AsText();
        std::size_t run = 0;
        // For "Total    12" start is 5 and run is 4, so the cut goes before index 9, the "1". A
        // run that reaches the end of the text separates nothing and is left alone. Further gaps
        // are handled when the loop arrives at the right piece.
        const std::size_t start = FindSpaceRunFrom(tt.GetText(), 4, run);
        if (start == std::wstring::npos || start + run >= tt.GetText().size()) continue;
        const std::size_t s = start + run;
        const double h = tt.fontSize;
        // True means that the split is refused, not that it is accepted.
        bool decided = false;
        // In spreadsheet mode an inner column line of the token's band
        // under the run decides at once. The raw chain has no rows yet: a
        // token without a row value is placed by its lower edge.
        bool onLine = false;
        if (drawSettings.spreadsheetMode && page) {
            const int band = Page::GetTokenHorLineIndex(page.get(), *t, t->rowValue >= 0);
            if (const std::vector<ColumnLine>* lines = page->BandColumnLines(band)) {
                const double shift = page->ColumnLineShift();
                // The gap is widened by half a font size on both sides: spaces from x 100 to 124
                // at size 10 accept a column line from 95 to 129.
                const double from = CharXAt(tt, start) - h / 2, to = CharXAt(tt, s) + h / 2;
                // Writing the bound as k + 1 < size avoids the unsigned wrap of size - 1 on an
                // empty list, and it leaves out the first and last lines.
                for (std::size_t k = 1; k + 1 < lines->size() && !onLine; ++k) {
                    const double x = shift + (*lines)[k].x;
                    onLine = x >= from && x <= to;
                }
            }
        }
        // A column line under the gap yields an empty list here, so no neighbour can refuse the
        // split.
        for (Token* e : onLine ? std::vector<Token*>() : index.Query(t->x1, 5, t->y1 - 3.0 * h, t->y1 + 3.0 * h)) {
            if (e == t || !IsSheetText(e) || SheetTextOf(e).size() <= 6) continue;
            // The comparisons are negated rather than reversed so that a NaN edge also rejects the
            // neighbour.
            if (!(std::fabs(e->x1 - t->x1) < 5) || !(std::fabs(e->x2 - t->x2) < 5) ||
                !(std::fabs(e->y1 - t->y1) < 3.0 * h))
                continue;
            // A neighbour with a wide gap of its own looks like another row of columns and is no
            // evidence against the cut.
            if (HasSpaceRunLongerThan(SheetTextOf(e), 3)) continue;
            // A line of equal extent without a wide gap suggests running text, so the cut is
            // dropped. The exception is Courier text beside a line padded with at least three
            // trailing spaces, whose equal width may come from the padding alone.
            if (TrailingSpaceCount(SheetTextOf(e)) < 3 || !isCourier(tt, s)) {
                decided = true;
                break;
            }
        }
        if (decided) continue;
        const std::uint64_t o = index.OrderOf(t);
        if (!SplitTokenAt(CharXAt(tt, s), t, false)) continue;
        TrimSheetSpaces(tt);
        split = true;
        // The right piece takes the order just after its left piece, so queries return both in
        // chain order. If it is cut again, its own right piece gets o + 2.
        if (IsSheetText(t->next) && SheetTextOf(t->next).size() > 6) index.Add(t->next, t->next->x1, o + 1);
    }
    return split;
}

// Returns where the second of two numbers begins, or -1. For "12  34" and index 2 the parts are
// "12" and "34" and the result is 4. A found position is greater than index and so positive, which
// is what the callers test for.
int Tokenizer::FindNumberSplitPosition(const Token* token, bool decimalComma, int index) const
{
    if (!IsSheetText(token) || index <= 0) return -1;
    const std::wstring& text = SheetTextOf(token);
    const std::size_t i = std::size_t(index);
    if (i + 1 >= text.size() || text[i] != L' ') return -1;
    // A single space is enough only when numberGapSpaces is below 2; otherwise "12 34" is kept as
    // one token.
    if (!(text[i + 1] == L' ' || numberGapSpaces < 2)) return -1;
    if (ClassifyNumber(text.substr(0, i), false, 0, decimalComma) != 1) return -1;
    std::size_t k = i;
    while (k < text.size() && text[k] == L' ') ++k;
    if (k >= text.size()) return -1;
    return ClassifyNumber(text.substr(k), false, 0, decimalComma) == 1 ? int(k) : -1;
}

// Each token is tried against the three cases in turn, and a token that enters (a) or (b) does not
// go on to the next, even when it is not split there. The right piece of a split is visited next
// and may be cut again.
bool Tokenizer::SplitSpaceSeparatedNumbers(Token* first, bool decimalComma)
{
    // Right ends (the confirming tokens of a split) by x2.
    SheetPositionIndex byRight;
    std::uint64_t order = 0;
    for (Token* t = first; t; t = t->next, order += kSheetOrderStep)
        if (IsSheetText(t)) byRight.Add(t, t->x2, order);
    // The raw chain has no row numbers yet: "n rows away" is taken as n
    // line steps of 1.5 font sizes, which also keeps each search local.
    auto isNumber = [&](const Token* t) { return ClassifyNumber(SheetTextOf(t), false, 0, decimalComma) == 1; };
    bool split = false;
    for (Token* t = first; t; t = t->next) {
        if (!IsSheetText(t) || SheetTextOf(t).size() < 5) continue;
        TextToken& tt = t->AsText();
        const std::wstring text = tt.GetText();
        const std::size_t i = text.find(L' ');
        if (i == std::wstring::npos) continue;
        const double h = tt.fontSize;
        const std::uint64_t o = byRight.OrderOf(t);
        // Adding the right piece under its own right end lets it confirm splits of rows handled
        // later.
        auto doSplit = [&](std::size_t at) {
            if (!SplitTokenAt(CharXAt(tt, at), t, false)) return false;
            TrimSheetSpaces(tt);
            split = true;
            if (IsSheetText(t->next)) byRight.Add(t->next, t->next->x2, o + 1);
            return true;
        };
        // (a) a percentage followed by a number.
        const std::size_t g = text.find(L'%');
        // The first space must follow the percent sign directly. In "45% $ 12" g is 2, and k steps
        // over the "$" and the spaces to test "12"; the cut is made at 4, so the sign stays with
        // the right number.
        if (g != std::wstring::npos && g + 2 < text.size() && i == g + 1) {
            const std::wstring before = text.substr(0, g);
            if (ClassifyNumber(before, false, 0, decimalComma) == 1 || before == L"-") {
                std::size_t k = g + 2;
                while (k < text.size() && text[k] == L' ') ++k;
                if (k < text.size() && text[k] == L'$') ++k;
                while (k < text.size() && text[k] == L' ') ++k;
                if (k < text.size() && ClassifyNumber(text.substr(k), false, 0, decimalComma) == 1) doSplit(g + 2);
            }
            continue;
        }
        // (b) two numbers apart by spaces, confirmed by a token of the same
        // right end.
        const int k = FindNumberSplitPosition(t, decimalComma, int(i));
        if (k > 0) {
            bool confirmed = false;
            for (Token* u : byRight.Query(t->x2, 0.1 * h, t->y1 - 3.0 * h, t->y1 + 3.0 * h)) {
                if (u == t || !IsSheetText(u)) continue;
                // Index entries keep the right end they were added with, so the present x2 has to
                // be compared again after earlier splits.
                if (!(std::fabs(u->x2 - t->x2) < 0.1 * h)) continue;
                // First kind of proof: the other token would split at the same character, as "12
                // 34" and "56  78" both do at 4.
                const std::size_t ui = SheetTextOf(u).find(L' ');
                if (ui != std::wstring::npos && FindNumberSplitPosition(u, decimalComma, int(ui)) == k) {
                    confirmed = true;
                    break;
                }
                // Second kind of proof: the other row already consists of two number tokens, and
                // the first of them ends where the first number of t ends.
                const Token* before = u->previous;
                if (isNumber(u) && IsSheetText(before) && std::fabs(before->x2 - CharXAt(tt, i)) < 0.1 * h &&
                    isNumber(before)) {
                    confirmed = true;
                    break;
                }
            }
            if (confirmed) doSplit(std::size_t(k));
            continue;
        }
        // (c) a number whose column another number above ends at.
        if (i == 0 || i + 3 >= text.size() || ClassifyNumber(text.substr(0, i), false, 0, decimalComma) != 1)
            continue;
        const float xi = CharXAt(tt, i);
        const Token* o2 = nullptr;
        // The window is lopsided: at font size 10 it runs from y1 - 15 to y1 + 150. The first
        // number in chain order that ends at xi wins.
        for (Token* c : byRight.Query(xi, 0.1 * h, t->y1 - 1.5 * h, t->y1 + 15.0 * h)) {
            if (c == t || !IsSheetText(c) || !(std::fabs(c->x2 - xi) < 0.1 * h)) continue;
            if (isNumber(c)) {
                o2 = c;
                break;
            }
            // A token other than a number that ends at this x, more than 1.5 font sizes further
            // along y, ends the search, so a number beyond it does not count as the same column.
            if (c->y1 > t->y1 + 1.5 * h) break;
        }
        if (!o2) continue;
        std::size_t m = i;
        while (m < text.size() && text[m] == L' ') ++m;
        // At least four characters must follow the gap. The next test looks at just the first two
        // of them, so "30 kg" passes although it is not a number as a whole.
        if (m + 3 >= text.size()) continue;
        const bool digitBlank = std::iswdigit(wint_t(text[m])) && IsBlank(text[m + 1]);
        if (!(ClassifyNumber(text.substr(m, 2), false, 0, decimalComma) == 1 || digitBlank)) continue;
        // A decimal separator in the first number is taken as proof that the number is complete.
        // "1.25 30 kg" is cut at 5 without the walk below, while "12 30 kg" needs it.
        bool separated = false;
        for (std::size_t p = 0; p <= i && !separated; ++p)
            separated = text[p] == L'.' || (decimalComma && text[p] == L',');
        if (!separated) {
            // The walk covers ten font sizes, or goes up to the row of o2 if that lies further:
            // from 200 at size 10 with o2 at 340 it stops at 340.
            const double bound = std::max(SheetRowValueOf(t) + std::trunc(10 * h), SheetRowValueOf(o2));
            bool clear = true;
            // The tokens below t in drawing order; a chain that does not
            // come down the page is not followed without end.
            int steps = 0;
            for (const Token* l = t->next; l && clear && SheetRowValueOf(l) < bound; l = l->next) {
                // Reaching the limit counts as a failed test, so the token stays whole.
                if (++steps > kMaxLeaderWalk) {
                    clear = false;
                    break;
                }
                // Number tokens and tokens that do not span the column's right edge say nothing
                // about the gap and are passed over.
                if (!IsSheetText(l) || isNumber(l) || !(l->x1 <= o2->x2 && o2->x2 <= l->x2)) continue;
                const TextToken& lt = l->AsText();
                bool blankFirst = false;
                for (std::size_t q = 0; q < lt.GetText().size(); ++q) {
                    const float x = lt.GetXPoses()[q];
                    if (x > o2->x2 + 0.5 * h) break;
                    // Text across the column edge must have a blank between one font size before
                    // the edge and half a size after it. Text without one runs through the
                    // supposed gap, and a single such token prevents the split.
                    if (x > o2->x2 - h && IsBlank(lt.GetText()[q])) {
                        blankFirst = true;
                        break;
                    }
                }
                clear = blankFirst;
            }
            if (!clear) continue;
        }
        doSplit(m);
    }
    return split;
}

// Separates a leading dash from the signed amount after it, so that the dash can stand as a value
// of its own.
void Tokenizer::SplitDashLeaders(Token* first, bool decimalComma)
{
    for (Token* t = first; t; t = t->next) {
        if (!IsSheetText(t)) continue;
        TextToken& tt = t->AsText();
        const std::wstring& text = tt.GetText();
        if (text.size() <= 5 || !IsDashChar(text[0]) || text[1] != L' ' || text[2] != L' ') continue;
        std::size_t i = 1;
        while (i < text.size() && text[i] == L' ') ++i;
        // In a dash, two spaces and "$ 12", i is 3 and k is 5. "12" is a number, so the cut before
        // the sign gives the dash and "$ 12". The size test above keeps the subtraction from
        // wrapping.
        if (i > text.size() - 3 || !IsMainCurrencySign(text[i])) continue;
        std::size_t k = i + 1;
        while (k < text.size() && text[k] == L' ') ++k;
        if (k >= text.size() || ClassifyNumber(text.substr(k), false, 0, decimalComma) != 1) continue;
        if (!SplitTokenAt(CharXAt(tt, i), t, false)) continue;
        while (tt.GetText().size() > 1 && tt.GetText().back() == L' ') tt.RemoveCharBack();
    }
}

// Closes the space before a final "%" or currency sign and brings the currency sign to the front:
// "12 %" becomes "12%", "12 $" becomes "$12" and "(12)$" becomes "$(12)". A plain "12$" is left as
// it is. Returns the number of tokens changed.
int Tokenizer::NormalizePercentAndParenNumbers(Token* first)
{
    int changed = 0;
    const bool dc = options.DecimalComma;
    for (Token* t = first; t; t = t->next) {
        if (!IsSheetText(t) || SheetTextOf(t).size() < 3) continue;
        TextToken& tt = t->AsText();
        const std::wstring text = tt.GetText();
        const wchar_t last = text.back();
        const bool currency = IsMainCurrencySign(last);
        if (last != L'%' && !currency) continue;
        const std::size_t n = text.size();
        if (text[n - 2] == L' ') {
            if (ClassifyNumber(text.substr(0, n - 2), false, 0, dc) != 1) continue;
            // The space must go before the rotation, because RotateLastCharToFront shifts the
            // index n - 2.
            tt.RemoveChar(int(n - 2));
            if (currency) tt.RotateLastCharToFront();
            ++changed;
        } else if (currency && n >= 4 && text[0] == L'(' && text[n - 2] == L')' &&
                   ClassifyNumber(text.substr(1, n - 3), false, 0, dc) == 1) {
            tt.RotateLastCharToFront();
            ++changed;
        }
    }
    return changed;
}

// Works in two walks: the first counts how often a "$" stands at about the same x, the second cuts
// before the sign, provided that one such column is frequent enough.
void Tokenizer::SplitNumberRuns(Token* first, int)
{
    // The index of a token's first '$' when it qualifies; npos otherwise.
    auto qualifying = [](const Token* t) {
        if (!IsSheetText(t) || SheetTextOf(t).size() < 5) return std::wstring::npos;
        const std::wstring& text = SheetTextOf(t);
        const std::size_t d = text.find(L'$');
        // The sign needs a space before it and a digit plus one more character after it: "Fees
        // $12" gives 5, while "Fees $5" does not qualify.
        if (d == std::wstring::npos || d < 2 || d + 2 >= text.size() || text[d - 1] != L' ' ||
            !std::iswdigit(wint_t(text[d + 1])))
            return std::wstring::npos;
        return d;
    };
    // Collected positions by x, with their counts.
    std::multimap<float, std::size_t> positions;
    std::vector<int> counts;
    for (const Token* t = first; t; t = t->next) {
        const std::size_t d = qualifying(t);
        if (d == std::wstring::npos) continue;
        const float x = t->AsText().GetXPoses()[d];
        const double reach = t->AsText().fontSize;
        std::size_t best = counts.size();
        // A group keeps the x of its first member and does not drift. At size 10, positions 200
        // and 206 share a group and 212 starts a new one. Where several groups are in reach, the
        // one collected first gets the count.
        for (auto it = positions.lower_bound(float(x - reach)); it != positions.end() && it->first <= x + reach; ++it)
            if (std::fabs(it->first - x) < reach) best = std::min(best, it->second);
        if (best < counts.size()) {
            ++counts[best];
        } else {
            positions.emplace(x, counts.size());
            counts.push_back(1);
        }
    }
    // One frequent column is enough to release the second walk for every qualifying token,
    // including those whose own column is rare.
    if (std::none_of(counts.begin(), counts.end(), [&](int c) { return c >= dollarColumnMinCount; })) return;
    for (Token* t = first; t; t = t->next) {
        const std::size_t d = qualifying(t);
        if (d == std::wstring::npos || SheetTextOf(t).size() <= 4) continue;
        // The right piece begins with the "$", so its first sign is at index 0 and it does not
        // qualify again: a token is cut once at most.
        SplitTokenAt(t->AsText().GetXPoses()[d], t, true);
    }
}

// Joins a lone "(" or "$(" with the following number that carries the closing parenthesis, as "("
// and "12)" to "(12)". Returns the number of joins.
int Tokenizer::JoinSplitParenNumbers(Token* first, bool decimalComma, bool rowMode)
{
    PassChainEraser eraser(*this);
    int joins = 0;
    for (Token* t = first; t; t = t->next) {
        if (!IsSheetText(t) || (SheetTextOf(t) != L"(" && SheetTextOf(t) != L"$(")) continue;
        // The body runs once at most; the loop is there so that break can leave the tests early.
        while (true) {
            Token* n = t->next;
            if (!IsSheetText(n)) break;
            const bool sameLine = rowMode ? n->row == t->row : (n->y1 >= t->y1 - 1 && n->y1 <= t->y1 + 1);
            if (!sameLine) break;
            // There is no lower bound, so overlapping tokens with a negative gap are accepted too.
            const double gap = double(n->x1) - t->x2;
            if (!(gap < 4.0 * t->AsText().fontSize)) break;
            const std::wstring& nt = SheetTextOf(n);
            const std::size_t close = nt.find(L')');
            if (nt.size() < 2 || close == std::wstring::npos ||
                ClassifyNumber(nt.substr(0, close), false, 0, decimalComma) != 1)
                break;
            // Text may follow the parenthesis, as in "12) net". The tokens are then joined as
            // well, but the result is not marked as a number.
            const bool atEnd = close + 1 == nt.size();
            // With "(" from 100 to 104 and the number at 110 the gap of 6 exceeds the width of 4,
            // so 104 is passed; with the number at 107 it would be 100.
            const float anchor = gap > double(t->x2) - t->x1 ? t->x2 : t->x1;
            JoinTokens(t, n, atEnd, anchor);
            if (atEnd) t->AsText().isNumber = true;
            eraser.Erase(n, t);
            ++joins;
            break;
        }
    }
    return joins;
}

// Attaches a currency sign to the amount on its right or, failing that, to the one on its left,
// and leaves the sign in front. The walk keeps q, the last token that was not merged away, as the
// left candidate. Returns the number of joins.
int Tokenizer::JoinCurrencySymbols(Token* first, bool decimalComma, bool rowMode)
{
    PassChainEraser eraser(*this);
    RightNeighbourIndex neighbours(*this, first);
    // Whether the run of signed amounts right of a token ends in an amount
    // without a sign, known per token once asked.
    std::unordered_map<const Token*, bool> runEnds;
    auto isNumber = [&](const std::wstring& s) { return ClassifyNumber(s, false, 0, decimalComma) == 1; };
    auto hasMainCurrency = [](const std::wstring& s) { return std::any_of(s.begin(), s.end(), IsMainCurrencySign); };
    auto withoutTrailingSpaces = [](std::wstring s) {
        while (!s.empty() && s.back() == L' ') s.pop_back();
        return s;
    };
    // The neighbour right of t on its line.
    auto rightOf = [&](Token* t) -> Token* {
        // Without rows the chain order need not follow the line, so the neighbour is searched by
        // position; with rows the next chain token is taken if it overlaps the line.
        if (!rowMode) return neighbours.Find(t);
        Token* r = t->next;
        const double middle = (double(t->y1) + t->y2) / 2;
        if (!IsSheetText(r) || !(std::min(r->y1, r->y2) <= middle && middle <= std::max(r->y1, r->y2)) ||
            !(r->x1 >= t->x2 - 1))
            return nullptr;
        return r;
    };
    // Merges t into q and puts a sign at q's end in front.
    auto mergeIntoQ = [&](Token* q, Token* t) {
        // The text must be joined before t is erased. "12" and "$" first become "12$" and then
        // "$12".
        JoinTokens(q, t, true, -1);
        eraser.Erase(t, q);
        TextToken& qt = q->AsText();
        if (!qt.GetText().empty() && IsMainCurrencySign(qt.GetText().back())) qt.RotateLastCharToFront();
    };
    int joins = 0;
    Token* q = nullptr;
    for (Token* t = first; t;) {
        // Saved because t may be erased by a merge into q, after which its own link can no longer
        // be followed.
        Token* const following = t->next;
        if (!IsSheetText(t) || SheetTextOf(t).empty()) {
            t = following;
            continue;
        }
        TextToken& tt = t->AsText();
        const int kind = CurrencyClass(tt.GetText().back());
        const bool mainKind = kind >= 1 && kind <= 4;
        const bool qText = q && q->type == textToken && !SheetTextOf(q).empty();
        const double qSize = qText ? q->AsText().fontSize : 0;
        const bool qOnLine = qText && (rowMode ? q->row == t->row : std::fabs(q->y1 - t->y1) < 0.3 * qSize);
        // The sign must begin within one font size right of a plain number that has no currency or
        // percent sign yet.
        const bool leftJoin = mainKind && qOnLine && t->x1 - q->x2 >= 0 && t->x1 - q->x2 <= qSize &&
                              SheetTextOf(q).back() != L'%' && q->AsText().isNumber && !hasMainCurrency(SheetTextOf(q));
        bool close = false;
        if (!rowMode && mainKind && qText && std::fabs(q->y1 - t->y1) < 0.3 * qSize) {
            // At size 8 the limit is 2.4, so a sign after an amount ending at 100 must begin
            // before 102.4. Such closeness makes the sign join left even when there is a neighbour
            // on the right.
            const double g = qSize < 10 ? qSize * 3 / 10 : mergeGapFactor;
            close = q->x2 < t->x1 && t->x1 < q->x2 + g;
        }
        bool merged = false;
        Token* r = (mainKind || (tt.GetText().size() >= 3 && IsMainCurrencySign(tt.GetText()[0]))) ? rightOf(t) : nullptr;
        if (!r || close) {
            const std::wstring text = tt.GetText();
            if (text.size() >= 3 && IsMainCurrencySign(text[0])) {
                // For "$ _12_" k becomes 3, the final underscore is dropped, "12" is recognised
                // and the two characters after the sign are removed, leaving "$12".
                std::size_t k = 1;
                while (k < text.size() && text[k] == L' ') ++k;
                while (k < text.size() && text[k] == L'_') ++k;
                if (k > 1) {
                    while (tt.GetText().size() > k && tt.GetText().back() == L'_') tt.RemoveCharBack();
                    if (tt.GetText().size() > k && isNumber(tt.GetText().substr(k))) {
                        for (std::size_t n = 1; n < k; ++n) tt.RemoveChar(1);
                        tt.isNumber = true;
                    }
                } else if (isNumber(text.substr(1))) {
                    tt.isNumber = true;
                }
            }
            if (qText && (close || (tt.GetText().size() < 3 && leftJoin))) {
                mergeIntoQ(q, t);
                merged = true;
                ++joins;
            }
        } else if (mainKind) {
            // A run of "12 $" cells right of t: each sign belongs to the
            // amount after it, so the signs are split off.
            TextToken& rt = r->AsText();
            if (IsMainCurrencySign(rt.GetText().back()) &&
                IsNumberWithTrailingSpaces(r, int(rt.GetText().size()) - 1, false)) {
                std::vector<const Token*> walked;
                std::unordered_set<const Token*> seen;
                bool runEndsWell = false;
                // Follows the signed amounts to the right until something else appears. In "$",
                // "12 $", "15 $", "20" the walk ends at "20", so each sign belongs to the amount
                // after it. Without a final amount or dash the signs stay where they are.
                for (const Token* cur = r;;) {
                    const auto known = runEnds.find(cur);
                    if (known != runEnds.end()) {
                        runEndsWell = known->second;
                        break;
                    }
                    walked.push_back(cur);
                    seen.insert(cur);
                    const Token* nx = rowMode ? (IsSheetText(cur->next) && cur->next->row == cur->row ? cur->next : nullptr)
                                              : neighbours.Find(cur);
                    // The one-point overlap allowance could let neighbours point back at each
                    // other, so a token seen before ends the walk.
                    if (!nx || seen.count(nx)) break;
                    const std::wstring& s = SheetTextOf(nx);
                    const bool signed_ = !s.empty() && IsMainCurrencySign(s.back()) &&
                                         IsNumberWithTrailingSpaces(nx, int(s.size()) - 1, false);
                    if (signed_) {
                        cur = nx;
                        continue;
                    }
                    runEndsWell = isNumber(s) || s == L"-" || (!s.empty() && IsDashChar(s[0]));
                    break;
                }
                // Every token walked shares the same end, so storing the answer for all of them
                // spares a long row a new walk at each sign.
                for (const Token* w : walked) runEnds[w] = runEndsWell;
                if (runEndsWell && rt.GetText().size() >= 2 && SplitTokenAt(rt.GetXPoses().back(), r, true)) {
                    TrimSheetSpaces(rt);
                    // The split-off sign must be findable as a token of its own; it is the next
                    // one to look for an amount on its right.
                    neighbours.Add(r->next);
                }
            }
            // Read after the split: with the trailing sign still in place, r would count as signed
            // and the join below would be refused.
            const std::wstring rText = SheetTextOf(r);
            const bool rSigned = hasMainCurrency(rText);
            std::wstring head = tt.GetText().substr(0, tt.GetText().size() - 1);
            const bool us = head.size() >= 2 && head.compare(head.size() - 2, 2, L"US") == 0;
            if (us) head.resize(head.size() - 2);
            // Leader dots and spaces before the sign are tolerated and dropped, as is "US" before
            // it; any other text prevents the join to the right.
            const bool dotsOnly = std::all_of(head.begin(), head.end(), [](wchar_t c) { return c == L'.' || c == L' '; });
            const bool rNumber = isNumber(rText) || withoutTrailingSpaces(rText) == L"-";
            // When the sign could also go left, the right gap may be at most five times the left
            // one: with 2 points on the left, up to 10 on the right.
            const bool nearEnough = !leftJoin || double(r->x1) - t->x2 <= 5.0 * (double(t->x1) - q->x2);
            if (!rSigned && dotsOnly && rNumber && nearEnough) {
                static const wchar_t signs[] = {0, L'$', 0xA3, 0xA5, 0x20AC};
                // The width of the sign itself, measured before the leading characters and the old
                // edges are overwritten.
                const float width = std::max(0.0f, t->x2 - tt.GetXPoses().back());
                while (tt.GetText().size() > 1) tt.RemoveCharFront();
                tt.SetCharCode(0, us ? L'$' : signs[kind]);
                float end = r->x1 - 1;
                // A distant dash gets extra room. At size 12 the truncation gives -3, so end moves
                // 4 further left: with the dash at 200 the sign ends at 195. The distance is taken
                // from the old x2, so this must precede the new edges.
                if (rText == L"-" && double(r->x1) - t->x2 > tt.fontSize) end -= float(1 - std::trunc(-0.3 * tt.fontSize));
                t->x1 = end - width;
                // All edges and the character position move together, so that JoinTokens starts
                // from a token whose geometry agrees with its text.
                t->x2 = t->rightEdge = t->finalRightEdge = end;
                tt.SetXPos(0, t->x1);
                JoinTokens(t, r, true, -1);
                eraser.Erase(r, t);
                tt.isNumber = isNumber(tt.GetText());
                ++joins;
            } else if (leftJoin) {
                mergeIntoQ(q, t);
                merged = true;
                ++joins;
            }
        }
        if (!merged) {
            const std::wstring text = tt.GetText();
            // A token that carries its own trailing sign is put in order before it becomes q: "12
            // $" turns into "$12", which also keeps a later sign from joining it on the left.
            if (text.size() >= 2 && IsMainCurrencySign(text.back()) &&
                isNumber(withoutTrailingSpaces(text.substr(0, text.size() - 1)))) {
                while (tt.GetText().size() >= 2 && tt.GetText()[tt.GetText().size() - 2] == L' ')
                    tt.RemoveChar(int(tt.GetText().size()) - 2);
                tt.RotateLastCharToFront();
            }
            q = t;
        }
        // The link is read afresh when t survives, since its right neighbour may have been erased
        // or split in this step.
        t = merged ? following : t->next;
    }
    return joins;
}

// Deselects rows made up of filler characters and closes the gaps in the row numbers. Tokens of a
// row must be contiguous in the chain, as a row is collected up to the first selected text token
// with another number.
void Tokenizer::RemoveFillerRows(Token* first, int, int, int)
{
    const bool trimEnds = options.DetectFillerRuns || options.KeepSeparatorRuns;
    auto fillerCount = [](const std::wstring& s) {
        return std::size_t(std::count_if(s.begin(), s.end(), IsFillerChar));
    };
    int removed = 0;
    Token* t = first;
    while (t && !(IsSheetText(t))) t = t->next;
    while (t) {
        // The row's tokens: the run of chain tokens of one row number.
        const int row = t->row;
        std::vector<Token*> tokens;
        Token* after = t;
        for (; after && (!IsSheetText(after) || after->row == row); after = after->next)
            if (IsSheetText(after)) tokens.push_back(after);
        // Rows after a removed one move up: if row 5 of 4, 5, 6 is filler, 6 becomes 5.
        for (Token* u : tokens) u->row -= removed;
        // An empty text has no filler and no length, so it counts as filler too.
        const bool allFiller = std::all_of(tokens.begin(), tokens.end(), [&](const Token* u) {
            return fillerCount(SheetTextOf(u)) == SheetTextOf(u).size();
        });
        if (allFiller) {
            // The tokens stay in the chain and are just deselected, which makes IsSheetText pass
            // over them from here on.
            for (Token* u : tokens) u->use = false;
            ++removed;
        } else if (trimEnds && !SheetTextOf(tokens.front()).empty() && IsFillerChar(SheetTextOf(tokens.front()).front()) &&
                   std::all_of(tokens.begin(), tokens.end(), [&](const Token* u) {
                       const std::wstring& s = SheetTextOf(u);
                       // More than half of every token must be filler. "--12--" has 4 of 6 and is
                       // trimmed to "12", while "--12" with 2 of 4 blocks the trimming of its
                       // whole row.
                       return 2 * fillerCount(s) > s.size();
                   })) {
            for (Token* u : tokens) {
                TextToken& ut = u->AsText();
                while (!ut.GetText().empty() && IsFillerChar(ut.GetText().front())) ut.RemoveCharFront();
                while (!ut.GetText().empty() && IsFillerChar(ut.GetText().back())) ut.RemoveCharBack();
                // Trimming cannot empty the whole row, because a token with some other character
                // exists here, so removed is not raised.
                if (ut.GetText().empty()) u->use = false;
            }
        }
        t = after;
        while (t && !IsSheetText(t)) t = t->next;
    }
}

// Makes positive row numbers non-decreasing along the chain; zero and negative ones are left
// alone.
void Tokenizer::RenumberRowsMonotonic(Token* first)
{
    int highest = -1;
    for (Token* t = first; t; t = t->next) {
        if (!IsSheetText(t) || t->row <= 0) continue;
        if (t->row >= highest) highest = t->row;
        else t->row = ++highest;
    }
}

}  // namespace Corvane::Morx
