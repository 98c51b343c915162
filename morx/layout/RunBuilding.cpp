// The predicates the text-run builder asks about the token being built:
// expected space widths, word breaks, repeated-mark runs and leader runs.

#include <algorithm>
#include <cmath>

#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

constexpr float kOffPage = -100000.0f;
// Longest walk back along `link`.
constexpr int kMaxLinkSteps = 100000;

const TextToken* AsNonEmptyText(const Token* t)
{
    return t && t->type == textToken && !t->AsText().GetText().empty() ? &t->AsText() : nullptr;
}

bool Contains(const std::wstring& s, wchar_t c) { return s.find(c) != std::wstring::npos; }

}  // namespace

double Tokenizer::EstimateSpaceWidth(double gap) const
{
    const TextToken* t = lastToken && lastToken->type == textToken ? &lastToken->AsText() : nullptr;
    double w = t ? t->avgCharWidth : 0.0;
    const double whole = std::trunc(gap);
    if (whole > 0.8 * w && 5 * w > whole) w = 0.6 * gap;
    if (t && t->GetText().size() > 1 && t->GetText().back() == L' ') {
        const double spaceX = t->GetXPoses().back();
        if (spaceX > t->x1 && t->rightEdge - 0.2 * w > spaceX && w > t->rightEdge - spaceX) return t->rightEdge - spaceX;
    }
    return w;
}

bool Tokenizer::IsWordBreak(wchar_t ch, bool flag, double lowerBound, double unit, double factor, double x) const
{
    const TextToken* t = AsNonEmptyText(lastToken);
    if (!t) return false;
    const bool comma = options.DecimalComma;
    if (IsNumber(t->GetText(), false, 0, comma) && IsNumber(std::wstring(1, ch), false, 0, comma) &&
        x <= t->finalRightEdge + 0.8 * unit && !options.SplitNumbersAtGaps && flag)
        return false;
    return x > std::max(lowerBound, t->finalRightEdge + unit * factor);
}

void Tokenizer::RemoveAbuttingLeaderRuns(Token* token, wchar_t ch, double x, double y)
{
    for (int step = 0; token && step < kMaxLinkSteps; ++step, token = token->link) {
        const TextToken* t = AsNonEmptyText(token);
        if (!t || std::fabs(t->rightEdge - x) > 1 || std::fabs(t->y1 - y) > 1 || t->GetText().front() != ch) return;
        x = t->x1;
        if (t->ConsistsOf(ch)) {
            token->excluded = true;
            token->use = false;
            token->x1 = token->x2 = token->rightEdge = token->y1 = token->y2 = kOffPage;
        }
    }
}

int Tokenizer::RuleBetween(Token* token, double x, double y)
{
    const TextToken* t = AsNonEmptyText(token);
    if (!t || verticalRules.empty()) return 0;
    if (ruleOrderSize != verticalRules.size() || ruleOrderData != verticalRules.data()) {
        ruleOrder.clear();
        for (std::size_t k = 0; k < verticalRules.size(); ++k)
            if (std::isfinite(verticalRules[k].position)) ruleOrder.push_back(std::uint32_t(k));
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
        if (r.from <= y && y <= r.to && (!hit || *it < hitIndex)) {
            hit = &r;
            hitIndex = *it;
        }
    }
    if (!hit) return 0;
    if (hit->position > middle) {
        token->endsAtRule = true;
        if (x < token->rightEdge - 0.1) token->rightEdge = float(x - 0.1);
        return 1;
    }
    return hit->position > lastX ? 2 : 0;
}

bool Tokenizer::ContinuesTrailingRun(double a, double b, double c, double x, double e, double f) const
{
    if (!lastToken || AsNonEmptyText(lastToken)) return false;
    const Token& l = *lastToken;
    return l.finalRightEdge > l.rightEdge && c * 0.1 + l.finalRightEdge > x && e < x && b < f && a < b &&
           c * 0.3 > l.finalRightEdge - l.rightEdge;
}

bool Tokenizer::IsNearPrevious(double size, const Token* token) const
{
    return lastToken && token && std::fabs(lastToken->x1 - token->rightEdge) < 0.1 * size &&
           std::fabs(lastToken->y1 - token->y1) < 0.1 * size;
}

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
    if (below && !Contains(text, L'-')) high = y - std::min(7.0, 0.3 * size) > t->y2 + 0.1 * height;
    if (!high) high = below && !underscores && y - 0.15 * size > t->y1 - 0.6 * height;
    if (high && below) return 1;
    if (text == L"*") {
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
    return text.size() >= 5 && text[text.size() - 1] == ch && text[text.size() - 2] == ch;
}

bool IsDigitOrCloseParen(wchar_t ch) { return (ch >= L'0' && ch <= L'9') || ch == L')'; }

}  // namespace Corvane::Morx
