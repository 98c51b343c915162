// Cutting a text token in two at an x position, cutting off its tail,
// joining two text tokens, and snapping a position to a run of spaces. The
// per-character arrays change only through the token's character edits.

#include <algorithm>
#include <cmath>

#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

// Written so that a NaN position fails the test; an empty list passes.
bool PositionsWithin(const std::vector<float>& xs, float lo, float hi)
{
    return std::all_of(xs.begin(), xs.end(), [&](float x) { return x >= lo && x <= hi; });
}

void RemoveTrailingSpaces(TextToken& t)
{
    while (!t.GetText().empty() && t.GetText().back() == L' ') t.RemoveCharBack();
}

// A positive shift moves the characters left, since it is subtracted from each position.
void ShiftPositions(TextToken& t, float shift)
{
    if (shift == 0) return;
    for (std::size_t k = 0; k < t.GetXPoses().size(); ++k) t.SetXPos(int(k), t.GetXPoses()[k] - shift);
}

bool IsRotated(const Token& t) { return !t.IsUpright(); }

}  // namespace

bool Tokenizer::SplitTokenAt(float x, Token* token, bool noLeftLimit)
{
    // The negated comparisons also refuse a NaN x. An x exactly on either edge would leave one
    // side without width, so it is refused too.
    if (!token || token->type != textToken || token->excluded || !(x > token->x1) || !(x < token->x2)) return false;
    TextToken& t = token->AsText();
    const std::vector<float>& xs = t.GetXPoses();
    const std::size_t n = xs.size();
    if (n < 2 || !PositionsWithin(xs, t.x1, t.x2)) return false;
    // Without noLeftLimit, x must reach the last 40% of the first character and may not pass the
    // start of the last one. With starts 10 and 20, the lowest x accepted is 16.
    if (!noLeftLimit && (x < xs[1] - 0.4f * std::max(xs[1] - xs[0], 0.0f) || x > xs.back())) return false;
    std::size_t i = n - 1;
    // Finds i, the first character of the right part, by rounding x to the nearer character start.
    // With starts 10, 20, 30, x = 26 gives i = 2 and x = 24 gives i = 1. Reaching 0 means that
    // nothing would stay on the left.
    for (; i >= 1; --i)
        if (x > xs[i] || (xs[i - 1] < x && x <= xs[i] && x - xs[i - 1] > xs[i] - x)) break;
    if (i < 1) return false;

    std::unique_ptr<Token> clone = t.Clone();
    // The chain takes ownership of the clone here, so it must be linked in before anything else
    // can lose the pointer.
    TextToken& p = clone.release()->AsText();
    p.next = t.next;
    if (t.next) {
        t.next->previous = &p;
        t.next->link = &p;
    }
    t.next = &p;
    p.previous = &t;
    p.link = &t;
    if (lastToken == &t) lastToken = &p;

    // The clone holds the whole text; dropping its first i characters and the spaces after them
    // leaves the right part.
    for (std::size_t k = 0; k < i; ++k) p.RemoveCharFront();
    while (!p.GetText().empty() && p.GetText().front() == L' ') p.RemoveCharFront();
    if (p.GetText().empty()) {
        // A right part of spaces alone stays in the chain but is excluded. It takes the old right
        // edge of t, so this has to run before t.x2 is changed below.
        p.excluded = true;
        p.x1 = t.x2;
    } else {
        p.x1 = p.GetXPoses().front();
    }

    while (t.GetText().size() > i) t.RemoveCharBack();
    // Keeps the left part clear of the right one. With starts 10, 20, 30, x = 24 puts the right
    // part at 20 and ends the left at 19.9, while x = 26 simply ends it at 26.
    t.x2 = x >= p.x1 ? p.x1 - 0.1f : x;
    t.rightEdge = t.finalRightEdge = t.x2;
    RemoveTrailingSpaces(t);

    t.dateValue = DateValue(int(t.GetText().size()), t.GetText().c_str(), options.DateOrder);
    p.dateValue = DateValue(int(p.GetText().size()), p.GetText().c_str(), options.DateOrder);
    // Both parts enter the index only if the token was in it already; the new part goes directly
    // behind the old one.
    if (textIndex.Contains(&t)) {
        textIndex.Update(&t);
        textIndex.InsertAfter(&p, &t);
    }
    return true;
}

// Edits only the target; the source is read throughout, which is why the two must differ. True
// does not mean that characters moved: an excluded, empty or non-text source also gives true, with
// the target untouched.
bool Tokenizer::JoinTokens(Token* target, Token* source, bool noSpace, float anchor)
{
    if (!target || !source || target == source) return false;
    if (useRotation) {
        // With rotation in use, an excluded source is passed over only when both tokens are
        // upright; a turned one may still be joined.
        if (!IsRotated(*target) && source->excluded && source->IsUpright()) return true;
    } else if (source->excluded) {
        return true;
    }
    if (source->type != textToken || source->AsText().GetText().empty() || target->type != textToken) return true;
    TextToken& q = target->AsText();
    const TextToken& s = source->AsText();

    bool after = q.x1 < s.x1;
    const double qMid = double(q.y1) + q.y2, sMid = double(s.y1) + s.y2;
    const double halfHeight = std::min(double(q.y1 - q.y2), double(s.y1 - s.y2)) / 2;
    const double qx = (double(q.x1) + q.x2) / 2, sx = (double(s.x1) + s.x2) / 2;
    // The sums are twice the middles, so tokens count as stacked once their middles lie more than
    // a quarter of the smaller height apart and one's centre falls within the other's width. With
    // two heights of 10, that is more than 2.5. The one higher on the page then comes first,
    // whatever its x.
    if (std::fabs(qMid - sMid) > halfHeight && ((qx > s.x1 && qx < s.x2) || (sx > q.x1 && sx < q.x2)))
        after = sMid > qMid;

    const TextToken& first = after ? q : s;
    const TextToken& second = after ? s : q;
    const float shift = anchor >= 0 ? first.x1 - anchor : 0.0f;
    // The gap is measured from the end of the first token after its shift. With x1 = 100, x2 = 140
    // and anchor 90, e is 130; a second token at 133 and an average width of 5 give 3 >= 2.5,
    // hence a space at 130.
    const float e = first.x2 - shift;
    const bool space = !noSpace && !(second.x1 - e < 0.5f * first.avgCharWidth);
    const bool geometry = drawSettings.keepGlyphGeometry && s.hasGlyphGeometry;
    const std::wstring& sText = s.GetText();
    const std::vector<int>& sFonts = s.GetFontIDs();
    const std::vector<float>& sXs = s.GetXPoses();
    auto glyphOf = [&](std::size_t k) { return geometry ? s.GetGlyphGeometries()[k] : GlyphGeometry{}; };

    // Where a turned token is involved, the source goes to the back regardless of the x order.
    if (after || (useRotation && (IsRotated(q) || IsRotated(s)))) {
        ShiftPositions(q, shift);
        if (space) q.AddCharBack(L' ', q.GetFontIDs().empty() ? 0 : q.GetFontIDs().back(), e, {}, false);
        for (std::size_t k = 0; k < sText.size(); ++k) q.AddCharBack(sText[k], sFonts[k], sXs[k], glyphOf(k), false);
        q.runFontSize = s.runFontSize;
        q.x1 -= shift;
        if (!useRotation || s.IsUpright()) {
            q.x2 = s.x2;
            q.rightEdge = s.rightEdge;
            q.finalRightEdge = s.finalRightEdge;
        }
    } else {
        // Inserting at rising indices keeps the source's order in front of the target's text, and
        // the space then lands between the two. Only the source is shifted, as it is the first
        // token here.
        for (std::size_t k = 0; k < sText.size(); ++k)
            q.AddChar(int(k), sText[k], sFonts[k], sXs[k] - shift, glyphOf(k));
        if (space) q.AddChar(int(sText.size()), L' ', sFonts.back(), e, {});
        q.x1 = s.x1 - shift;
    }
    // The lower edge stays and the upper one moves to fit the taller token: y1 = 100 with heights
    // 10 and 12 gives y2 = 88.
    q.y2 = q.y1 - std::max(q.y1 - q.y2, s.y1 - s.y2);
    // Both values described the text before the join.
    q.dateValue = -1;
    q.isNumber = false;
    if (s.fontId != q.fontId) q.fontId = 0;
    textIndex.Update(target);
    return true;
}

// `cut` must not be null. The tolerances scale with the font size of the token before it: at size
// 10, the baselines must differ by less than 2 and the heights must lie between 8 and 12.
bool Tokenizer::RejoinsCutToken(const Token* cut, double nextHeight)
{
    const int v = previousCut > 0 ? previousCut : firstRememberedX;
    const TextToken* L = cut->link && cut->link->type == textToken ? &cut->link->AsText() : nullptr;
    const double ls = L ? L->fontSize : 0;
    const double height = double(cut->y1) - cut->y2;
    if (!(SaturatedInt(cut->x1) == v && L && !L->GetText().empty() && std::fabs(L->y1 - cut->y1) < 0.2 * ls &&
          std::fabs(ls - height) < 0.2 * ls && std::fabs(height - nextHeight) < 0.2 * ls && cut->x1 > L->x2 &&
          !L->endsAtRule && cut->type == textToken && !ReadsAsNumber(cut->AsText().GetText(), options.DecimalComma)))
        return false;
    // The remembered position is cleared once the checks above pass, even if the last test then
    // answers false; a failed check leaves it for a later call.
    if (previousCut < 0) firstRememberedX = -1;
    return cut->link == linkToken && !ReadsAsNumber(L->GetText(), options.DecimalComma);
}

void Tokenizer::DeleteToken(Token* token)
{
    if (!token) return;
    Token* const prev = token->previous;
    Token* const next = token->next;
    if (prev) prev->next = next;
    if (firstToken == token) firstToken = next;
    if (next) next->previous = prev;
    if (lastToken == token) lastToken = prev;
    // Read before the deletion, so that later tokens link to the deleted token's own target.
    if (linkToken == token) linkToken = token->link;
    if (pendingJoinToken == token) pendingJoinToken = nullptr;
    textIndex.Remove(token);
    for (Token*& held : builderHeld)
        if (held == token) held = nullptr;
    // Walks the whole raw chain, because any token in it may refer to the deleted one. If C links
    // to B and B to A, deleting B makes C link to A.
    for (Token* t = firstToken; t; t = t->next) {
        if (t->link == token) t->link = token->link;
        if (t->overlapToken == token) {
            t->overlapToken = nullptr;
            t->hasOverlap = false;
        }
    }
    delete token;
}

bool Tokenizer::InsertTokenInto(Token* host, Token* piece)
{
    if (!host || !piece || host == piece || host->type != textToken || piece->type != textToken) return false;
    const bool oneChar = piece->AsText().GetText().size() == 1;
    // A single-character piece may start anywhere in the host's first character that rounding
    // allows, so the left limit is lifted for it.
    if (!SplitTokenAt(piece->x1, host, oneChar)) return false;
    Token* const right = host->next;
    JoinTokens(host, piece, false, -1);
    // With a host "abXXcd" of characters 10 wide from 0 and a piece over 20 to 40, the first split
    // leaves "ab" and "XXcd". This one parts "XX" from "cd", and only "cd" goes back to the host.
    if (SplitTokenAt(piece->x2, right, false)) {
        Token* const rest = right->next;
        JoinTokens(host, rest, false, -1);
        DeleteToken(rest);
    } else if (std::fabs(piece->rightEdge - right->x1) < std::fabs(piece->rightEdge - right->x2)) {
        // No split was possible, so the right part is kept whole or dropped whole: kept when the
        // piece ends nearer to its start than to its end.
        JoinTokens(host, right, false, -1);
    }
    DeleteToken(right);
    DeleteToken(piece);
    return true;
}

bool TrimTokenAt(float x, Token* token)
{
    if (!token || token->type != textToken) return false;
    TextToken& t = token->AsText();
    const std::vector<float>& xs = t.GetXPoses();
    if (xs.empty() || !(x > t.x1) || !(x < t.rightEdge) || !PositionsWithin(xs, t.x1, t.rightEdge)) return false;
    std::size_t keep = xs.size();
    if (x >= xs.back()) {
        // The last character survives if x reaches the middle between its start and x2: from 30 to
        // 40, 34 drops it and 35 keeps it.
        if (x < (xs.back() + t.x2) / 2) --keep;
    } else {
        std::size_t j = xs.size() - 1;
        for (; j >= 2; --j)
            if (xs[j - 1] <= x && x < xs[j]) break;
        if (j < 2) return false;
        // The character that contains x goes too. With starts 0, 10, 20, 30, x = 14 gives j = 2
        // and keeps one character; an x inside the first character is refused.
        keep = j - 1;
    }
    while (t.GetText().size() > keep) t.RemoveCharBack();
    t.x2 = t.rightEdge = x;
    t.dateValue = -1;
    return true;
}

int SnapToSpaceRun(const TextToken& t, int& x)
{
    const std::wstring& text = t.GetText();
    const std::vector<float>& xs = t.GetXPoses();
    const std::size_t len = text.size();
    if (len <= 2 || !(x >= t.x1) || !(x <= t.x2)) return 0;
    std::size_t i = 0;
    bool found = false;
    // An x exactly on a boundary belongs to the character that ends there, since the first match
    // wins.
    for (std::size_t k = 0; k + 1 < len && !found; ++k)
        if (xs[k] <= x && xs[k + 1] >= x) {
            i = k;
            found = true;
        }
    if (!found && xs.back() <= x && t.x2 > xs.back()) i = len - 1;
    // Spaces next to character i, counting i itself when it is one.
    const bool onSpace = text[i] == L' ';
    int left = 0, right = 0;
    for (std::ptrdiff_t p = std::ptrdiff_t(i) - (onSpace ? 0 : 1); p >= 0 && text[std::size_t(p)] == L' '; --p) ++left;
    for (std::size_t p = i + (onSpace ? 0 : 1); p < len && text[p] == L' '; ++p) ++right;
    const int n = -left, m = right;
    // Both counts include character i, hence the minus one: in a run of three with i in the
    // middle, left and right are 2 each and the result is 3.
    if (onSpace) return m - n - 1;
    const float b = i + 1 < len ? xs[i + 1] : t.x2;
    // c lies 60% of the way through character i: 16 for a character from 10 to 20.
    const float c = 0.4f * xs[i] + 0.6f * b;
    const float fx = float(x);
    // The right side wins with more spaces than the left, or with equally many when x is past c.
    // The i + 2 test keeps the midpoint below from reading past the last position.
    if (m >= left && (m != left || n == 0 || c < fx) && i + 2 < len && (left < m || (m > 0 && c < fx))) {
        x = SaturatedInt((double(xs[i + 1]) + xs[i + 2]) / 2);
        return m;
    }
    if (i > 0) {
        x = SaturatedInt((double(xs[i - 1]) + xs[i]) / 2);
        return n;
    }
    return 0;
}

}  // namespace Corvane::Morx
