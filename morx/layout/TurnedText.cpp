// Turned text: the tokens of text that does not run upright, which the
// layout sets aside from the page's flow, gathered into lines of their own
// direction for the plain text, the search and the writers' turned items.

#include <algorithm>
#include <cmath>

#include "morx/layout/TextToken.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

// The text's angle, counter-clockwise on the page, in 0..359.
int TurnedAngle(int rotation)
{
    const int r = ((rotation % 360) + 360) % 360;
    return (360 - r) % 360;
}

bool IsTurnedText(const Token* t)
{
    return t->type == textToken && !t->IsUpright() && t->excluded && t->floating &&
           !t->AsText().GetText().empty();
}

// Where a token starts: the first corner of its first glyph when the token
// keeps its glyphs' corners, else its first point.
LayoutPoint StartOf(const TextToken& t)
{
    if (t.hasGlyphGeometry && !t.GetGlyphGeometries().empty()) return t.GetGlyphGeometries().front().origin;
    return {t.x1, t.y1};
}

struct Placed {
    Token* token;
    TokenBox box;
    double along;   // the start's place along the direction
    double across;  // and across it (downwards of the text)
    double height;
};

}  // namespace

std::wstring TurnedLine::Text() const
{
    std::wstring out;
    for (const Token* t : tokens) {
        const std::wstring& text = t->AsText().GetText();
        if (!out.empty() && out.back() != L' ' && !text.empty() && text.front() != L' ') out += L' ';
        out += text;
    }
    while (!out.empty() && out.back() == L' ') out.pop_back();
    return out;
}

std::vector<TurnedLine> Tokenizer::TurnedTextLines() const
{
    std::vector<TurnedLine> lines;
    // One entry per direction, its tokens by their place across the
    // direction, then along it.
    std::vector<std::pair<int, std::vector<Placed>>> byAngle;
    for (Token* t = firstToken; t; t = t->next) {
        if (!IsTurnedText(t)) continue;
        const TextToken& text = t->AsText();
        const TokenBox box = text.GetBoundingRect();
        if (!(box.x0 <= box.x1) || !(box.y0 <= box.y1) || !std::isfinite(box.x0) || !std::isfinite(box.y0) ||
            !std::isfinite(box.x1) || !std::isfinite(box.y1))
            continue;
        const bool inside = std::any_of(selectedAreas.begin(), selectedAreas.end(), [&](const Bast::Rect<Space>& r) {
            return r.x0 < r.x1 && r.y0 < r.y1 && r.x1 > box.x0 && r.y1 > box.y0 && box.x1 > r.x0 && box.y1 > r.y0;
        });
        if (!inside) continue;
        const int angle = TurnedAngle(t->rotation);
        const double a = DegToRad(angle);
        // Along the text: (cos a, -sin a) with y growing downwards; across
        // it, towards the text's foot: (sin a, cos a).
        const LayoutPoint s = StartOf(text);
        Placed p{t, box, s.x * std::cos(a) - s.y * std::sin(a), s.x * std::sin(a) + s.y * std::cos(a),
                 std::max(1.0, std::fabs(double(t->y1) - t->y2))};
        auto it = std::find_if(byAngle.begin(), byAngle.end(), [&](const auto& e) { return e.first == angle; });
        if (it == byAngle.end()) {
            byAngle.push_back({angle, {}});
            it = byAngle.end() - 1;
        }
        // A token drawn again over itself (simulated bold) counts once.
        const bool repeat = std::any_of(it->second.begin(), it->second.end(), [&](const Placed& q) {
            return q.token->AsText().GetText() == text.GetText() && std::fabs(q.box.x0 - box.x0) < 1 &&
                   std::fabs(q.box.y0 - box.y0) < 1 && std::fabs(q.box.x1 - box.x1) < 1 &&
                   std::fabs(q.box.y1 - box.y1) < 1;
        });
        if (!repeat) it->second.push_back(p);
    }
    for (auto& [angle, placed] : byAngle) {
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            return a.across < b.across;
        });
        // Tokens whose starts lie within half a height of the line's first
        // token across the direction share its line.
        for (std::size_t k = 0; k < placed.size();) {
            std::size_t e = k + 1;
            while (e < placed.size() && placed[e].across - placed[k].across < 0.5 * placed[k].height) ++e;
            std::stable_sort(placed.begin() + std::ptrdiff_t(k), placed.begin() + std::ptrdiff_t(e),
                             [](const Placed& a, const Placed& b) { return a.along < b.along; });
            TurnedLine line;
            line.rotation = placed[k].token->rotation;
            line.left = line.top = 1e300;
            line.right = line.bottom = -1e300;
            for (std::size_t m = k; m < e; ++m) {
                line.tokens.push_back(placed[m].token);
                line.left = std::min(line.left, placed[m].box.x0);
                line.top = std::min(line.top, placed[m].box.y0);
                line.right = std::max(line.right, placed[m].box.x1);
                line.bottom = std::max(line.bottom, placed[m].box.y1);
            }
            lines.push_back(std::move(line));
            k = e;
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const TurnedLine& a, const TurnedLine& b) {
        if (a.top != b.top) return a.top < b.top;
        return a.left < b.left;
    });
    // Lines running down the page (vertical writing, text turned a quarter
    // clockwise) follow one another to the left: those whose extents down
    // the page overlap make a band, the bands in the order of their tops,
    // each band's lines from the right, in the places such lines hold.
    std::vector<std::size_t> slots;
    std::vector<TurnedLine> down;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (TurnedAngle(lines[i].rotation) == 270) {
            slots.push_back(i);
            down.push_back(std::move(lines[i]));
        }
    for (std::size_t k = 0; k < down.size();) {
        std::size_t e = k + 1;
        double bottom = down[k].bottom;
        for (; e < down.size() && down[e].top < bottom; ++e) bottom = std::max(bottom, down[e].bottom);
        std::stable_sort(down.begin() + std::ptrdiff_t(k), down.begin() + std::ptrdiff_t(e),
                         [](const TurnedLine& a, const TurnedLine& b) { return a.right > b.right; });
        k = e;
    }
    for (std::size_t k = 0; k < slots.size(); ++k) lines[slots[k]] = std::move(down[k]);
    return lines;
}

}  // namespace Corvane::Morx
