// The predicates the text-run builder asks about the token being built:
// repeated-mark runs and leader runs (the expected space width and the word
// break sit with the builder, which asks them for every character);
// appending a glyph, and underline runs drawn across text.

#include <algorithm>
#include <cmath>

#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/UnicodeText.h"
#include "morx/pdf/FontTrackers.h"

namespace Corvane::Morx {

namespace {

// Far below any coordinate a page would use; ApplyUnderlineRun treats an x2 under -99000 as having
// no usable value.
constexpr float kOffPage = -100000.0f;
// Longest walk back along `link`.
constexpr int kMaxLinkSteps = 100000;
// The longest text read as a number while runs are built.
constexpr std::size_t kMaxNumberText = 256;

// Gives null for a null token, another token type or empty text, so callers can read front() or
// back() of the text after this one check.
const TextToken* AsNonEmptyText(const Token* t)
{
    return t && t->type == textToken && !t->AsText().GetText().empty() ? &t->AsText() : nullptr;
}

bool Contains(const std::wstring& s, wchar_t c) { return s.find(c) != std::wstring::npos; }

}  // namespace

void Tokenizer::RemoveAbuttingLeaderRuns(Token* token, wchar_t ch, double x, double y)
{
    // Each step requires the token to end within 1 of x and share the baseline y, then moves x to
    // that token's start. With x = 200, a token spanning 150 to 199.5 matches, and the next one
    // must end near 150. The step limit ends the walk even if the links form a loop.
    for (int step = 0; token && step < kMaxLinkSteps; ++step, token = token->link) {
        const TextToken* t = AsNonEmptyText(token);
        if (!t || std::fabs(t->rightEdge - x) > 1 || std::fabs(t->y1 - y) > 1 || t->GetText().front() != ch) return;
        // Must be read before x1 is overwritten below, because the next linked token is compared
        // with it.
        x = t->x1;
        // A token that merely begins with ch is kept, and the walk goes on through it.
        if (t->ConsistsOf(ch)) {
            token->excluded = true;
            token->use = false;
            token->x1 = token->x2 = token->rightEdge = token->y1 = token->y2 = kOffPage;
        }
    }
}

// Returns 1 for a rule right of the last character's middle, 2 for one between that character's
// start and its middle, and 0 for none. With the last character at 100, a right edge of 110 and x
// = 120, the middle is 105: a rule at 107 gives 1, one at 103 gives 2.
int Tokenizer::RuleBetween(Token* token, double x, double y)
{
    const TextToken* t = AsNonEmptyText(token);
    if (!t || verticalRules.empty()) return 0;
    // The sorted order is kept between calls and rebuilt when the size or the storage address of
    // verticalRules changes.
    if (ruleOrderSize != verticalRules.size() || ruleOrderData != verticalRules.data()) {
        ruleOrder.clear();
        // Non-finite positions are left out because a NaN would break the ordering that the sort
        // and the binary search rely on.
        for (std::size_t k = 0; k < verticalRules.size(); ++k)
            if (std::isfinite(verticalRules[k].position)) ruleOrder.push_back(std::uint32_t(k));
        // Indices are sorted instead of the rules themselves, so verticalRules keeps its own
        // order, which decides between several matches below.
        std::stable_sort(ruleOrder.begin(), ruleOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            return verticalRules[a].position < verticalRules[b].position;
        });
        ruleOrderSize = verticalRules.size();
        ruleOrderData = verticalRules.data();
    }
    const double lastX = t->GetXPoses().back();
    const double middle = (lastX + t->rightEdge) / 2;
    // Only rules right of the last character or its middle and at or left
    // of x can answer.
    const double low = std::min(lastX, middle);
    auto first = std::upper_bound(ruleOrder.begin(), ruleOrder.end(), low,
                                  [&](double v, std::uint32_t k) { return v < verticalRules[k].position; });
    const RuleSegment* hit = nullptr;
    std::uint32_t hitIndex = 0;
    for (auto it = first; it != ruleOrder.end() && verticalRules[*it].position <= x; ++it) {
        const RuleSegment& r = verticalRules[*it];
        // Among rules that span y, the lowest index in verticalRules wins, not the leftmost
        // position, so the loop cannot stop at its first match.
        if (r.from <= y && y <= r.to && (!hit || *it < hitIndex)) {
            hit = &r;
            hitIndex = *it;
        }
    }
    if (!hit) return 0;
    if (hit->position > middle) {
        token->endsAtRule = true;
        // Keeps the token's right edge short of the next character: with x = 108 and an edge of
        // 110, the edge becomes 107.9.
        if (x < token->rightEdge - 0.1) token->rightEdge = float(x - 0.1);
        return 1;
    }
    return hit->position > lastX ? 2 : 0;
}

// Holds only when the last token is not non-empty text. The tolerances scale with c: for c = 10, a
// rightEdge of 100 and a finalRightEdge of 102, the overhang of 2 is under 3, and x must be below
// 103.
bool Tokenizer::ContinuesTrailingRun(double a, double b, double c, double x, double e, double f) const
{
    if (!lastToken || AsNonEmptyText(lastToken)) return false;
    const Token& l = *lastToken;
    return l.finalRightEdge > l.rightEdge && c * 0.1 + l.finalRightEdge > x && e < x && b < f && a < b &&
           c * 0.3 > l.finalRightEdge - l.rightEdge;
}

// Tests whether the last token starts where the given token ends, on nearly the same baseline. For
// size 10 both differences must be under 1.
bool Tokenizer::IsNearPrevious(double size, const Token* token) const
{
    return lastToken && token && std::fabs(lastToken->x1 - token->rightEdge) < 0.1 * size &&
           std::fabs(lastToken->y1 - token->y1) < 0.1 * size;
}

bool Tokenizer::ReadsAsNumberSlow(const std::wstring& text, bool decimalComma)
{
    // The length is tested first, so IsNumber never runs on longer text.
    return text.size() <= kMaxNumberText && IsNumber(text, false, 0, decimalComma);
}

void Tokenizer::AppendGlyph(wchar_t character, double advance, double glyphHeight, std::uint32_t colour,
                            int drawValue, int rotation, const GlyphGeometry& geometry,
                            const std::shared_ptr<Font>& font, double x, double y)
{
    if (!lastToken || lastToken->type != textToken) return;
    TextToken& t = lastToken->AsText();
    if (t.excluded) {
        // The token's place in the chain stays; only its contents go.
        Token* const previous = t.previous;
        Token* const next = t.next;
        // y grows down the page: y1 is the baseline and y2, the top, is the smaller value.
        t.Reset(float(x), float(x + advance), float(y), float(y - glyphHeight), drawValue, rotation);
        t.previous = previous;
        t.next = next;
    }
    if (linkToken) t.link = linkToken;
    t.excluded = false;
    // Taken before the character is added, so n is the new character's index. Past the end of
    // either array the glyph is still appended, but its position and advance are not recorded
    // there.
    const std::size_t n = t.GetText().size();
    if (n < charX.size() && n < charAdvance.size()) {
        charX[n] = float(x);
        charAdvance[n] = float(advance);
    }
    t.runFontSize = float(glyphHeight);
    const int id = font && fontTrackers ? AddFont(colour, IsExtendedScriptCharacter(character), font,
                                                            glyphHeight)
                                        : 0;
    t.AddCharBack(character, id, float(x), geometry, false);
    // Running mean in which count already includes the new character. An average of 5 over three
    // characters and an advance of -9 give (15 + 9) / 4 = 6.
    const double count = double(t.GetText().size());
    t.avgCharWidth = float((double(t.avgCharWidth) * (count - 1) + std::fabs(advance)) / count);
    textIndex.Update(&t);
}

bool Tokenizer::ApplyPairedRun(Token* token)
{
    if (!token || !token->hasOverlap) return false;
    // A null overlapToken is acceptable here, since ApplyUnderlineRun returns false for it.
    return ApplyUnderlineRun(token, token->overlapToken);
}

namespace {

void UnderlineChars(FontTrackers* fonts, TextToken& t, int from, int to)
{
    if (!fonts) return;
    // The range is inclusive and is clamped to the text at both ends, so callers may pass indices
    // beyond it.
    const int last = std::min(to, int(t.GetText().size()) - 1);
    for (int j = std::max(from, 0); j <= last; ++j)
        t.SetFontID(j, fonts->GetOrAddVariant(t.GetFontIDs()[std::size_t(j)], FontTrackers::underline));
}

bool OnlyOf(const std::wstring& s, std::initializer_list<wchar_t> chars)
{
    return std::all_of(s.begin(), s.end(),
                       [&](wchar_t c) { return std::find(chars.begin(), chars.end(), c) != chars.end(); });
}

// The text takes over the run's contents, keeping its own characters left
// of the run in front of them.
void TakeOverUnderlineRun(TextToken& text, const TextToken& run)
{
    struct Kept {
        wchar_t c;
        int font;
        float x;
        GlyphGeometry geometry;
    };
    // Copied out first because CopyFrom replaces the text's contents. With characters at 10, 20,
    // 30 and 40 and a run starting at 25, the first two are kept and the final x1 is 10.
    std::vector<Kept> kept;
    const std::wstring& chars = text.GetText();
    for (std::size_t j = 0; j < chars.size() && text.GetXPoses()[j] < run.x1; ++j)
        kept.push_back({chars[j], text.GetFontIDs()[j], text.GetXPoses()[j],
                        text.hasGlyphGeometry ? text.GetGlyphGeometries()[j] : GlyphGeometry{}});
    const float left = kept.empty() ? run.x1 : std::min(run.x1, text.x1);
    text.CopyFrom(run);
    for (std::size_t j = 0; j < kept.size(); ++j) {
        const GlyphGeometry g = text.hasGlyphGeometry ? kept[j].geometry : GlyphGeometry{};
        text.AddChar(int(j), kept[j].c, kept[j].font, kept[j].x, g);
    }
    text.x1 = left;
}

}  // namespace

// After true, the run has been handed to DeleteToken or InsertTokenInto, so a caller must not go
// on using runToken. After false the run still stands, though it may have lost characters from its
// end.
bool Tokenizer::ApplyUnderlineRun(Token* runToken, Token* textToken_)
{
    if (!runToken || runToken->type != textToken || !textToken_ || textToken_->type != textToken ||
        runToken == textToken_)
        return false;
    TextToken& run = runToken->AsText();
    TextToken& text = textToken_->AsText();
    const std::wstring& rt = run.GetText();
    if (rt.empty()) return false;
    const std::vector<float>& tx = text.GetXPoses();
    const double runStart = run.GetXPoses().front();
    // When x2 has no usable value, the end is estimated as the last character's x plus the average
    // width.
    const double runEnd = run.x2 < -99000 ? double(run.GetXPoses().back()) + run.avgCharWidth : double(run.x2);
    // i is the last text character starting at or left of the run's start, and k the last one
    // starting at or left of its end; -1 means none. For characters at 10, 20, 30 and 40 and a run
    // from 20 to 35, i = 1 and k = 2.
    int i = -1, k = -1;
    for (std::size_t j = 0; j < tx.size(); ++j) {
        if (runStart >= double(tx[j]) - 0.1) i = int(j);
        if (runEnd >= double(tx[j])) k = int(j);
    }
    const double size = text.fontSize;
    const bool underscoreRun = rt.back() == L'_' && OnlyOf(rt, {L'_', L' '});
    bool dashTail = false;
    int d = 0;
    if (rt.back() == L'-' && (rt.size() > 1 || SaturatedInt(run.y1) < SaturatedInt(text.y1))) {
        dashTail = true;
        d = int(rt.size()) - 1;
        const std::vector<float>& rx = run.GetXPoses();
        for (int j = int(rt.size()) - 1; j >= 0; --j) {
            if (rt[std::size_t(j)] != L'-' || !(rx[std::size_t(j)] >= text.x1)) break;
            d = std::max(d - 1, 0);
        }
        if (d > 0 && text.x1 + 0.1 * size <= rx[std::size_t(d)]) d = -1;
    }
    // Dashes sit higher in their line than underscores, so their window is shifted down by half
    // the size. For size 10 and a text baseline of 100, underscores qualify between 95 and 105,
    // dashes between 100 and 110.
    if ((underscoreRun || dashTail) && k >= 0 &&
        std::fabs(double(text.y1) - run.y1 + (dashTail ? 0.5 * size : 0.0)) < 0.5 * size) {
        UnderlineChars(fontTrackers.get(), text, std::max(i, 0), k);
        if (dashTail && d > 0) {
            while (int(run.GetText().size()) > d) run.RemoveCharBack();
            textIndex.Update(&run);
            return false;
        }
        DeleteToken(&run);
        return true;
    }
    // Here the roles are swapped: the text is a row of dashes lying below the run, so the run gets
    // the underline and the dashes are excluded.
    if (text.ConsistsOf(L'-') && double(text.y1) - run.y1 > 0.4 * text.runFontSize) {
        UnderlineChars(fontTrackers.get(), run, 0, int(rt.size()) - 1);
        text.excluded = true;
    } else {
        const double middle = (double(run.x1) + std::max(run.x2, run.rightEdge)) / 2;
        // A lone dot within the text's width and near its baseline belongs to the text even if it
        // was excluded, so this comes before the test that gives up on excluded runs.
        if (rt == L"." && middle >= text.x1 && middle <= std::max(text.x2, text.rightEdge) &&
            std::fabs(double(run.y1) - text.y1) <= 0.5 * text.runFontSize) {
            run.excluded = false;
            if (!InsertTokenInto(&text, &run)) {
                JoinTokens(&text, &run, false, -1.0f);
                DeleteToken(&run);
            }
            return true;
        }
        if (run.excluded) return false;
    }
    if (i >= 0 && k >= i) {
        const std::wstring& t = text.GetText();
        bool underscores = true;
        // Underscores under the run mean it was written over a ruled blank, so the run's own
        // characters take the underlined font.
        for (int j = i; j < k && j < int(t.size()); ++j) underscores = underscores && t[std::size_t(j)] == L'_';
        if (underscores) UnderlineChars(fontTrackers.get(), run, 0, int(run.GetText().size()) - 1);
    }
    if (InsertTokenInto(&text, &run)) return true;
    // The text is cut at the run's end. The right part must join the run before the text takes the
    // run over, giving left part, run, right part in that order.
    if (SplitTokenAt(run.x2, &text, false)) {
        Token* const right = text.next;
        JoinTokens(&run, right, false, -1.0f);
        DeleteToken(right);
        TakeOverUnderlineRun(text, run);
    } else {
        const double half = (double(text.x1) + text.x2) / 2;
        // Without a split, the run replaces the text's tail only if it starts in the left half and
        // ends beyond the middle. For text from 0 to 100, a run from 20 to 90 takes over, while
        // one from 20 to 40 is joined on.
        if (text.x2 - run.x1 > run.x1 - text.x1 && !(run.x2 <= half)) {
            TakeOverUnderlineRun(text, run);
        } else {
            JoinTokens(&text, &run, false, -1.0f);
        }
    }
    textIndex.Update(&text);
    DeleteToken(&run);
    return true;
}

// Returns 1 when the mark at baseline y lies level with the token, 2 for a lone asterisk at a
// matching height and 0 otherwise. For an underscore with size 10 and y = 100, text "abc" from 90
// to 100 gives 1, since 98.5 > 95 and 97 > 91; at y = 130 it gives 0.
int ClassifyRunMark(const Token* token, double y, double size, wchar_t ch)
{
    const TextToken* t = AsNonEmptyText(token);
    if (!t) return 0;
    const std::wstring& text = t->GetText();
    const double height = double(t->y1) - t->y2;
    const double g = y - 0.51 * size, h = 0.5 * size;
    const bool underscores = Contains(text, L'_');
    const bool below = ch == L'-' || underscores ? t->y1 > g : t->y1 - 0.15 * height > y - h;
    bool high = ch == L'_' ? y - std::min(7.0, 0.4 * size) > t->y2 + 0.1 * height
                           : y - std::min(7.0, 0.5 * size) > t->y2 + 0.15 * height;
    // Text without a dash gets this looser limit in place of the one above.
    if (below && !Contains(text, L'-')) high = y - std::min(7.0, 0.3 * size) > t->y2 + 0.1 * height;
    if (!high) high = below && !underscores && y - 0.15 * size > t->y1 - 0.6 * height;
    if (high && below) return 1;
    if (text == L"*") {
        // With size 10 and y = 100 the mark height is 91.5, so an asterisk spanning 85 to 95
        // matches, as 91.5 lies between its middle, 90, and its baseline.
        const double mark = y - 0.85 * size, middle = (double(t->y1) + t->y2) / 2;
        if (mark > std::min(middle, double(t->y1)) && mark < std::max(middle, double(t->y1))) return 2;
    }
    return 0;
}

bool EndsWithRepeatedChar(wchar_t ch, const Token* token)
{
    const TextToken* t = AsNonEmptyText(token);
    if (!t) return false;
    const std::wstring& text = t->GetText();
    if (t->ConsistsOf(ch)) return true;
    // Mixed text needs five characters and a doubled ending: "Total.." passes, while "ab.." does
    // not.
    return text.size() >= 5 && text[text.size() - 1] == ch && text[text.size() - 2] == ch;
}

bool IsDigitOrCloseParen(wchar_t ch) { return (ch >= L'0' && ch <= L'9') || ch == L')'; }

}  // namespace Corvane::Morx
