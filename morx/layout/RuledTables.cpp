// Ruled tables: grids of ruling segments that enclose text, the cells their
// text falls into, underlined and struck-through text, and the extent of a
// table or section of the ordered chain.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "morx/layout/TextToken.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/TextUtil.h"
#include "morx/pdf/FontTrackers.h"

namespace Corvane::Morx {

namespace {

bool IsRuledText(const Token* t) { return t->type == textToken && t->use; }

// Tolerances grow with a segment's length: short pieces are drawn less
// precisely.
double SegmentWeight(const RuleSegment& s)
{
    const double l = s.to - s.from;
    return l < 7 ? 0.5 : l < 20 ? 0.75 : 1.0;
}

void SortRules(std::vector<RuleSegment>& rules)
{
    std::stable_sort(rules.begin(), rules.end(), [](const RuleSegment& a, const RuleSegment& b) {
        const double pa = std::trunc(a.position), pb = std::trunc(b.position);
        if (pa != pb) return pa < pb;
        return std::trunc(a.from) < std::trunc(b.from);
    });
}

// Whether an end of a segment meets one of the crossing segments: within
// tolerance of its position and inside its range by more than 3.
bool EndMeets(double end, double position, const std::vector<RuleSegment>& crossing, double tolerance)
{
    for (const RuleSegment& s : crossing)
        if (std::fabs(end - s.position) < tolerance && position > s.from + 3 && position < s.to - 3) return true;
    return false;
}

// Drops the inner segments (all but the first and the last) an end of which
// meets no crossing segment.
void DropLooseInnerSegments(std::vector<RuleSegment>& segments, const std::vector<RuleSegment>& crossing)
{
    if (segments.size() < 3) return;
    std::vector<RuleSegment> kept{segments.front()};
    for (std::size_t k = 1; k + 1 < segments.size(); ++k) {
        const RuleSegment& s = segments[k];
        if (EndMeets(s.from, s.position, crossing, 3.0) && EndMeets(s.to, s.position, crossing, 3.1))
            kept.push_back(s);
    }
    kept.push_back(segments.back());
    segments.swap(kept);
}

// Of two inner segments closer than 5 to each other, overlapping or at
// least 2 apart, the shorter goes (of equal ones the later). The inner
// segments are sorted by their truncated position, so the pairs to look at
// lie within a short run; a removal leaves the pairs before it as they were.
void DropNearDuplicates(std::vector<RuleSegment>& segments)
{
    for (std::size_t a = 1; a + 1 < segments.size();) {
        bool firstDropped = false;
        for (std::size_t b = a + 1; b + 1 < segments.size();) {
            const RuleSegment& p = segments[a];
            const RuleSegment& q = segments[b];
            if (std::trunc(q.position) - std::trunc(p.position) >= 6) break;
            const double gap = std::fabs(p.position - q.position);
            const double overlap = std::min(p.to, q.to) - std::max(p.from, q.from);
            if (gap < 5 && (gap >= 2 || overlap >= 1)) {
                const bool dropFirst = (p.to - p.from) < (q.to - q.from);
                segments.erase(segments.begin() + std::ptrdiff_t(dropFirst ? a : b));
                if (dropFirst) {
                    firstDropped = true;
                    break;
                }
                continue;
            }
            ++b;
        }
        if (!firstDropped) ++a;
    }
}

// Of two column lines closer than 3 whose ranges overlap by 1 or more (the
// frame's sides included, the right one only as the later of a pair), the
// later goes when it is not longer or the earlier is the left side, unless
// it is the right side; otherwise the earlier goes. A removal leaves the
// pairs before it as they were, so the walk goes on where it stood.
void DropNearDuplicateColumns(std::vector<RuleSegment>& segments)
{
    const auto low = [](const RuleSegment& s) { return std::min(s.from, s.to); };
    const auto high = [](const RuleSegment& s) { return std::max(s.from, s.to); };
    for (std::size_t a = 0; a + 1 < segments.size();) {
        bool firstDropped = false;
        for (std::size_t b = a + 1; b < segments.size();) {
            const RuleSegment& p = segments[a];
            const RuleSegment& q = segments[b];
            const double overlap = std::min(high(p), high(q)) - std::max(low(p), low(q));
            if (std::fabs(p.position - q.position) < 3 && overlap >= 1) {
                const bool dropLater =
                    (high(q) - low(q) <= high(p) - low(p) || a == 0) && b + 1 != segments.size();
                segments.erase(segments.begin() + std::ptrdiff_t(dropLater ? b : a));
                if (!dropLater) {
                    firstDropped = true;
                    break;
                }
                continue;
            }
            ++b;
        }
        if (!firstDropped) ++a;
    }
}

// Groups segments sorted by position into lines.
void GroupIntoLines(std::vector<RuleSegment>& segments, std::vector<int>& positions, std::vector<int>& lineOf)
{
    positions.clear();
    lineOf.clear();
    if (segments.empty()) return;
    std::stable_sort(segments.begin(), segments.end(),
                     [](const RuleSegment& a, const RuleSegment& b) { return a.position < b.position; });
    int line = 0;
    int linePosition = int(std::trunc(segments.front().position + 0.5));
    int lastRounded = linePosition;
    positions.push_back(linePosition);
    std::size_t lineStart = 0;
    lineOf.push_back(0);
    for (std::size_t k = 1; k < segments.size(); ++k) {
        const int rounded = int(std::trunc(segments[k].position + 0.5));
        if (std::abs(rounded - linePosition) < 3 || std::abs(rounded - lastRounded) < 3) {
            lineOf.push_back(line);
        } else {
            std::stable_sort(segments.begin() + std::ptrdiff_t(lineStart), segments.begin() + std::ptrdiff_t(k),
                             [](const RuleSegment& a, const RuleSegment& b) { return a.from < b.from; });
            ++line;
            linePosition = rounded;
            positions.push_back(rounded);
            lineOf.push_back(line);
            lineStart = k;
        }
        lastRounded = rounded;
    }
    std::stable_sort(segments.begin() + std::ptrdiff_t(lineStart), segments.end(),
                     [](const RuleSegment& a, const RuleSegment& b) { return a.from < b.from; });
}

// The sum of the red, green and blue differences of a font colour
// (0xRRGGBB) and a rule's colour (0xBBGGRR).
int ColourDistance(std::uint32_t fontColour, int ruleColour)
{
    const std::uint32_t rule = std::uint32_t(ruleColour);
    const int dr = int((fontColour >> 16) & 0xFF) - int(rule & 0xFF);
    const int dg = int((fontColour >> 8) & 0xFF) - int((rule >> 8) & 0xFF);
    const int db = int(fontColour & 0xFF) - int((rule >> 16) & 0xFF);
    return std::abs(dr) + std::abs(dg) + std::abs(db);
}

bool HoldsHeight(const RuleSegment& vertical, double y)
{
    return y >= std::min(vertical.from, vertical.to) && y <= std::max(vertical.from, vertical.to);
}

// Whether an end of segment s meets crossing segment c: the end within
// 3 x the smaller weight of c's position and s's position inside c's range
// by more than that.
bool EndMeetsWeighted(double end, const RuleSegment& s, const RuleSegment& c)
{
    const double t = 3 * std::min(SegmentWeight(s), SegmentWeight(c));
    return std::fabs(end - c.position) < t && s.position > c.from + t && s.position < c.to - t;
}

bool MeetsAny(double end, const RuleSegment& s, const std::vector<RuleSegment>& crossing)
{
    return std::any_of(crossing.begin(), crossing.end(),
                       [&](const RuleSegment& c) { return EndMeetsWeighted(end, s, c); });
}

// The end of segment s at `end` where it misses every crossing segment but
// comes within 1.5 of one that ends near s's line (a corner drawn short or
// long): moved onto the nearest crossing segment, scanning back from that
// one, whose range holds s's line by more than 3, or onto the end of
// another inner segment of s's own list within 3. Unchanged otherwise.
double SnappedEnd(double end, const RuleSegment& s, const std::vector<RuleSegment>& own, std::size_t self,
                  const std::vector<RuleSegment>& crossing)
{
    for (std::size_t k = 0; k < crossing.size(); ++k) {
        const RuleSegment& c = crossing[k];
        const std::pair<double, double> ends{c.from, c.to};
        if (!(std::fabs(end - c.position) < 1.5) || !NearEither(&ends, s.position, 3.0)) continue;
        for (std::size_t j = k + 1; j-- > 0;) {
            const RuleSegment& h = crossing[j];
            if (s.position > h.from + 3 && s.position < h.to - 3) return h.position;
        }
        for (std::size_t j = 1; j + 1 < own.size(); ++j) {
            if (j == self) continue;
            for (const double e : {own[j].from, own[j].to})
                if (std::fabs(e - end) < 3) return e;
        }
        return end;
    }
    return end;
}

// The end snapping of the refinement over the inner segments of a list.
void SnapInnerEnds(std::vector<RuleSegment>& segments, const std::vector<RuleSegment>& crossing)
{
    for (std::size_t k = 1; k + 1 < segments.size(); ++k) {
        RuleSegment& s = segments[k];
        if (!EndMeets(s.from, s.position, crossing, 3.0)) s.from = SnappedEnd(s.from, s, segments, k, crossing);
        if (!EndMeets(s.to, s.position, crossing, 3.1)) s.to = SnappedEnd(s.to, s, segments, k, crossing);
        if (s.from > s.to) std::swap(s.from, s.to);
    }
}

}  // namespace

int Tokenizer::FindVerticalRuleAt(float x, float y1, float y2) const
{
    const float low = std::min(y1, y2), high = std::max(y1, y2);
    for (std::size_t k = 0; k < verticalRules.size(); ++k) {
        const RuleSegment& s = verticalRules[k];
        const float w3 = float(3 * SegmentWeight(s));
        if (std::fabs(float(s.position) - x) <= w3 && std::fabs(float(std::min(s.from, s.to)) - low) < w3 &&
            std::fabs(float(std::max(s.from, s.to)) - high) < w3)
            return int(k);
    }
    return -1;
}

bool Tokenizer::HasNoTableOverhang(const Token* first, const RuleSegment& vertical, const RuleSegment& horizontal) const
{
    for (const Token* t = first; t; t = t->next) {
        if (!IsRuledText(t)) continue;
        const double middle = std::trunc((double(t->y2) + t->y1) * 0.5);
        if (middle < std::min(vertical.from, vertical.to) || middle > std::max(vertical.from, vertical.to)) continue;
        // Text beside the table (a label, the other column of the page)
        // does not spill out of it: only text reaching across a rule does.
        if (!(t->x2 > vertical.position) || !(t->x1 < horizontal.to)) continue;
        if (vertical.position > t->x1 + 3 || horizontal.to < t->x2 - 3) return false;
    }
    return true;
}

bool Tokenizer::RemoveHorizontalRulesInBox(std::vector<RuleSegment>& segments, double x1, double x2, double y1,
                                           double y2)
{
    bool removed = false;
    for (std::size_t k = 1; k + 1 < segments.size();) {
        const RuleSegment& s = segments[k];
        const double middle = (s.from + s.to) / 2;
        if (middle >= x1 && middle <= x2 && s.position >= y1 && s.position <= y2) {
            segments.erase(segments.begin() + std::ptrdiff_t(k));
            removed = true;
        } else {
            ++k;
        }
    }
    return removed;
}

bool Tokenizer::RemoveVerticalRulesInBox(std::vector<RuleSegment>& segments, double x1, double x2, double y1,
                                         double y2)
{
    bool removed = false;
    for (std::size_t k = 1; k + 1 < segments.size();) {
        const RuleSegment& s = segments[k];
        const double middle = (s.from + s.to) / 2;
        if (middle >= y1 && middle <= y2 && s.position >= x1 && s.position <= x2) {
            segments.erase(segments.begin() + std::ptrdiff_t(k));
            removed = true;
        } else {
            ++k;
        }
    }
    return removed;
}

void Tokenizer::MarkFilledBoxesInBox(int left, int top, int right, int bottom)
{
    for (FilledBox& b : filledBoxes) {
        const std::int64_t bx0 = std::int64_t(b.x) + 1, by0 = std::int64_t(b.y) + 1;
        const std::int64_t bx1 = std::int64_t(b.x) + b.width - 1, by1 = std::int64_t(b.y) + b.height - 1;
        if (bx1 < bx0 || by1 < by0) continue;
        if (RectsOverlap(left + 1, top + 1, right - 1, bottom - 1, int(bx0), int(by0), int(bx1), int(by1)))
            b.mark = -2;
    }
}

// Nested boxes inside a table frame: an inner horizontal segment neither
// end of which meets a vertical segment, with the vertical segments that
// cross it, makes a box; a box that lies inside the frame by 3w on every
// side is a drawing within a cell, and its segments are no grid lines.
// Whether anything was removed.
bool Tokenizer::RemoveNestedBoxes(std::vector<RuleSegment>& h, std::vector<RuleSegment>& v)
{
    if (h.size() < 3 || v.size() < 2) return false;
    const double frameLeft = v.front().position, frameRight = v.back().position;
    const double frameTop = h.front().position, frameBottom = h.back().position;
    bool any = false;
    // A removal may leave segments already passed without their crossing
    // segments: a second walk takes those.
    for (int walk = 0; walk < 2; ++walk) {
        bool removed = false;
        for (std::size_t k = 1; k + 1 < h.size();) {
            const RuleSegment s = h[k];
            ++k;
            if (MeetsAny(s.from, s, v) || MeetsAny(s.to, s, v)) continue;
            const double w = SegmentWeight(s);
            const double bx0 = s.from - 2 * w, bx1 = s.to + 2 * w, by0 = s.position - 2 * w, by1 = s.position + 2 * w;
            double left = s.from, right = s.to, top = s.position, bottom = s.position;
            bool crossed = false;
            for (const RuleSegment& c : v) {
                if (c.position < bx0 || c.position > bx1 || std::max(c.from, c.to) < by0 ||
                    std::min(c.from, c.to) > by1)
                    continue;
                crossed = true;
                left = std::min(left, c.position), right = std::max(right, c.position);
                top = std::min(top, std::min(c.from, c.to)), bottom = std::max(bottom, std::max(c.from, c.to));
            }
            if (!crossed) continue;
            const double inset = 3 * w;
            if (!(left >= frameLeft + inset && right <= frameRight - inset && top >= frameTop + inset &&
                  bottom <= frameBottom - inset))
                continue;
            const bool removedH = RemoveHorizontalRulesInBox(h, left, right, top, bottom);
            const bool removedV = RemoveVerticalRulesInBox(v, left, right, top, bottom);
            if (options.MiscFlagAG)  // the box-marking switch
                MarkFilledBoxesInBox(int(std::floor(left)), int(std::floor(top)), int(std::ceil(right)),
                                     int(std::ceil(bottom)));
            if (removedH || removedV) {
                removed = any = true;
                // The segment itself lay in its box: the walk goes on where
                // it stood.
                k = std::max<std::size_t>(1, k - 1);
            }
        }
        if (!removed) break;
    }
    return any;
}

void Tokenizer::SortHorizontalRules() { SortRules(horizontalRules); }

void Tokenizer::SortVerticalRules() { SortRules(verticalRules); }

const RuleSegment* Tokenizer::GetHorizontalRule(std::size_t index) const
{
    return index < horizontalRules.size() ? &horizontalRules[index] : nullptr;
}

const RuleSegment* Tokenizer::GetVerticalRule(std::size_t index) const
{
    return index < verticalRules.size() ? &verticalRules[index] : nullptr;
}

void Tokenizer::AppendHorizontalRule(std::vector<RuleSegment>& to, std::size_t index) const
{
    to.push_back(horizontalRules[index]);
    to.back().key = unsigned(index);
}

void Tokenizer::AppendVerticalRule(std::vector<RuleSegment>& to, std::size_t index) const
{
    to.push_back(verticalRules[index]);
    to.back().key = unsigned(index);
}

void Tokenizer::DetectRuledTables(bool refine, int)
{
    SortHorizontalRules();
    SortVerticalRules();
    ruledTables.clear();
    const double minLength = options.MiscValueQ;
    auto onTable = [&](const RuleSegment& t) {
        for (const RuledTable& table : ruledTables) {
            if (table.verticalSegments.empty()) continue;
            const RuleSegment& f = table.verticalSegments.front();
            const RuleSegment& v = table.verticalSegments[std::size_t(
                std::clamp(table.columnCount, 0, int(table.verticalSegments.size()) - 1))];
            const double fl = std::trunc(f.position) - 1, vr = std::trunc(v.position) + 1;
            const double p = std::trunc(t.position);
            const bool endOn = (std::trunc(t.from) >= fl && std::trunc(t.from) <= vr) ||
                               (std::trunc(t.to) >= fl && std::trunc(t.to) <= vr);
            if (endOn && p >= std::trunc(f.from) - 1 && p <= std::trunc(f.to) + 1) return true;
            if (t.position >= f.from - 1 && t.position <= f.to + 1 && t.from < f.position + 1 &&
                t.to > v.position - 1)
                return true;
        }
        return false;
    };
    // Every candidate frame costs a walk over the segments and the tokens:
    // past this many steps a page (graph paper, say) gets no more tables.
    std::uint64_t budget = 50'000'000;
    std::size_t tokenCount = 0;
    for (const Token* t = firstToken; t; t = t->next) ++tokenCount;
    const std::uint64_t candidateCost = horizontalRules.size() + 2 * verticalRules.size() + tokenCount + 1;
    for (std::size_t i = 0; i < horizontalRules.size() && budget > 0; ++i) {
        const RuleSegment top = horizontalRules[i];
        if (float(top.to - top.from) < float(minLength) || onTable(top)) continue;
        for (std::size_t j = horizontalRules.size(); j-- > i + 1;) {
            const RuleSegment bottom = horizontalRules[j];
            const double w = SegmentWeight(bottom);
            if (!(std::fabs(top.from - bottom.from) < 3 * w && std::fabs(top.to - bottom.to) < 3 * w &&
                  bottom.position - top.position >= 5))
                continue;
            if (budget < candidateCost) {
                budget = 0;
                break;
            }
            budget -= candidateCost;
            const int l = FindVerticalRuleAt(float(top.from), float(top.position), float(bottom.position));
            const int r = FindVerticalRuleAt(float(top.to), float(top.position), float(bottom.position));
            if (l < 0 || r < 0 || l == r) continue;
            const RuleSegment left = verticalRules[std::size_t(l)], right = verticalRules[std::size_t(r)];
            std::vector<RuleSegment> h, v;
            AppendHorizontalRule(h, i);
            AppendVerticalRule(v, std::size_t(l));
            for (std::size_t k = 0; const RuleSegment* s = GetHorizontalRule(k); ++k) {
                if (k == i || k == j) continue;
                if (s->position >= top.position + 3 && s->position <= bottom.position - 3 &&
                    s->from >= top.from - 2 && s->to <= top.to + 2)
                    AppendHorizontalRule(h, k);
            }
            AppendHorizontalRule(h, j);
            for (std::size_t k = 0; const RuleSegment* s = GetVerticalRule(k); ++k) {
                if (int(k) == l || int(k) == r) continue;
                const double ws = 3 * SegmentWeight(*s);
                if (s->position >= left.position - 3 && s->position <= right.position + 3 &&
                    std::min(s->from, s->to) >= top.position - ws && std::max(s->from, s->to) <= bottom.position + ws)
                    AppendVerticalRule(v, k);
            }
            AppendVerticalRule(v, std::size_t(r));
            if (h.size() < 3 && v.size() < 3) continue;
            if (refine) {
                // A walk over the crossing segments per inner segment, again
                // after each removal: charged as two such walks per segment.
                const std::uint64_t refineCost = 4 * std::uint64_t(h.size()) * v.size();
                if (budget < refineCost) {
                    budget = 0;
                    break;
                }
                budget -= refineCost;
                if (RemoveNestedBoxes(h, v) && h.size() < 3 && v.size() < 3) continue;
            }
            if (!HasNoTableOverhang(firstToken, left, top)) continue;
            bool text = false;
            for (const Token* t = firstToken; t && !text; t = t->next) {
                if (!IsRuledText(t)) continue;
                const double my = std::trunc((double(t->y2) + t->y1) * 0.5);
                const double mx = std::trunc((double(t->x2) + t->x1) * 0.5);
                text = my > top.position && my < bottom.position && mx > left.position && mx < right.position;
            }
            if (!text) continue;
            // Matching the ends against the crossing segments and the
            // near pairs costs up to the product of the two counts.
            const std::uint64_t shapeCost = 2 * std::uint64_t(h.size()) * v.size() +
                                            std::uint64_t(h.size()) * h.size() + std::uint64_t(v.size()) * v.size();
            if (budget < shapeCost) {
                budget = 0;
                break;
            }
            budget -= shapeCost;
            if (refine) SnapInnerEnds(h, v);
            DropLooseInnerSegments(h, v);
            if (refine) SnapInnerEnds(v, h);
            DropLooseInnerSegments(v, h);
            DropNearDuplicates(h);
            DropNearDuplicateColumns(v);
            if (h.size() < 4 && v.size() < 4) continue;
            RuledTable table;
            GroupIntoLines(h, table.horizontalLinePositions, table.horizontalLineOfSegment);
            GroupIntoLines(v, table.verticalLinePositions, table.verticalLineOfSegment);
            table.rowCount = int(table.horizontalLinePositions.size()) - 1;
            table.columnCount = int(table.verticalLinePositions.size()) - 1;
            table.lastHorizontalIndex = int(h.size()) - 1;
            table.lastVerticalIndex = int(v.size()) - 1;
            table.horizontalSegments = std::move(h);
            table.verticalSegments = std::move(v);
            ruledTables.push_back(std::move(table));
            // The largest frame from this top is the table; smaller frames
            // inside it would only repeat its rows.
            break;
        }
    }
}

namespace {

// The index of the first segment of each ruling line of one side of a
// table, by the line numbers the table was grouped with (one per segment).
std::vector<std::int32_t> LineStarts(const std::vector<int>& lineOf)
{
    std::vector<std::int32_t> starts;
    for (std::size_t k = 0; k < lineOf.size(); ++k)
        if (k == 0 || lineOf[k] != lineOf[k - 1]) starts.push_back(std::int32_t(k));
    return starts;
}

// A text token that may belong to a table, with the middle point that
// places it in a cell.
struct TableCandidate {
    Token* token;
    double mx, my;
    std::size_t order;  // place in the ordered chain
};

}  // namespace

void Tokenizer::AssignTokensToRuledTables()
{
    for (std::size_t index = 0; index < ruledTables.size(); ++index) {
        RuledTable& table = ruledTables[index];
        const std::vector<RuleSegment>& hs = table.horizontalSegments;
        const std::vector<RuleSegment>& vs = table.verticalSegments;
        if (hs.empty() || vs.empty() || !HasNoTableOverhang(firstOrderedToken, vs.front(), hs.front())) {
            table.valid = false;
            continue;
        }
        if (table.horizontalLineOfSegment.size() != hs.size() || table.verticalLineOfSegment.size() != vs.size()) {
            table.valid = false;
            continue;
        }
        const std::vector<std::int32_t> rows = LineStarts(table.horizontalLineOfSegment);
        const std::vector<std::int32_t> columns = LineStarts(table.verticalLineOfSegment);
        // The tokens not yet in a table whose middles lie within the table's
        // outer lines, in chain order; the cells take them from here.
        const double top = hs[std::size_t(rows.front())].position, bottom = hs[std::size_t(rows.back())].position;
        const double left = vs[std::size_t(columns.front())].position, right = vs[std::size_t(columns.back())].position;
        std::vector<TableCandidate> candidates;
        for (Token* t = firstOrderedToken; t; t = t->next) {
            if (!IsRuledText(t) || t->ruledTableIndex >= 0) continue;
            const double my = std::trunc((double(t->y2) + t->y1) * 0.5);
            const double mx = std::trunc((double(t->x2) + t->x1) * 0.5);
            if (my > top && my < bottom && mx > left && mx < right)
                candidates.push_back({t, mx, my, candidates.size()});
        }
        // By height, so that each cell looks at the tokens of its rows only.
        std::sort(candidates.begin(), candidates.end(),
                  [](const TableCandidate& p, const TableCandidate& q) { return p.my < q.my; });
        std::vector<const TableCandidate*> inCell;
        // The table's tokens gather in the ordered chain behind its first
        // one, cell by cell, each put back one place when it comes before
        // the token it follows by row and x.
        Token* tail = nullptr;
        auto place = [&](Token* t) {
            if (!tail) {
                tail = t;
                return;
            }
            if (tail->next != t) {
                if (t->previous) t->previous->next = t->next;
                else firstOrderedToken = t->next;
                if (t->next) t->next->previous = t->previous;
                t->previous = tail;
                t->next = tail->next;
                if (tail->next) tail->next->previous = t;
                tail->next = t;
            }
            if (t->row < tail->row || (t->row == tail->row && t->x1 < tail->x1)) {
                Token* const before = tail->previous;
                Token* const after = t->next;
                if (before) before->next = t;
                else firstOrderedToken = t;
                t->previous = before;
                t->next = tail;
                tail->previous = t;
                tail->next = after;
                if (after) after->previous = tail;
            } else {
                tail = t;
            }
        };
        bool any = false;
        // A cell opens where a row line A and a column line L cross and both
        // run on into it; it reaches down to the first row line that passes
        // over its middle and right to the first column line that passes over
        // its height's middle, so that merged cells are one cell.
        for (std::size_t a = 0; a + 1 < rows.size() && !candidates.empty(); ++a) {
            const RuleSegment& lineA = hs[std::size_t(rows[a])];
            const double d = lineA.position;
            const double middleY = (d + hs[std::size_t(rows[a + 1])].position) / 2;
            for (std::size_t b = 0; b + 1 < columns.size(); ++b) {
                const RuleSegment& lineL = vs[std::size_t(columns[b])];
                const double l = lineL.position;
                const double c = (l + vs[std::size_t(columns[b + 1])].position) / 2;
                if (std::min(lineA.from, lineA.to) > c || std::min(lineL.from, lineL.to) > middleY) continue;
                std::int32_t cursor = rows[a];
                if (!IsOnHorizontalRule(table, c, cursor)) continue;
                cursor = columns[b];
                if (!IsOnVerticalRule(table, middleY, cursor)) continue;
                double u = 0, v = 0;
                bool closed = false;
                for (std::size_t k = a + 1; k < rows.size() && !closed; ++k) {
                    cursor = rows[k];
                    if (IsOnHorizontalRule(table, c, cursor)) {
                        u = hs[std::size_t(rows[k])].position;
                        closed = true;
                    }
                }
                if (!closed) continue;
                closed = false;
                const double across = (u + d) / 2;
                for (std::size_t k = b + 1; k < columns.size() && !closed; ++k) {
                    cursor = columns[k];
                    if (IsOnVerticalRule(table, across, cursor)) {
                        v = vs[std::size_t(columns[k])].position;
                        closed = true;
                    }
                }
                if (!closed) continue;
                inCell.clear();
                auto it = std::upper_bound(candidates.begin(), candidates.end(), d,
                                           [](double y, const TableCandidate& k) { return y < k.my; });
                for (; it != candidates.end() && it->my < u; ++it)
                    if (it->token->ruledTableIndex < 0 && it->mx > l && it->mx < v) inCell.push_back(&*it);
                std::sort(inCell.begin(), inCell.end(),
                          [](const TableCandidate* p, const TableCandidate* q) { return p->order < q->order; });
                for (const TableCandidate* k : inCell) {
                    k->token->ruledTableIndex = int(index);
                    place(k->token);
                    any = true;
                }
            }
        }
        if (!any) table.valid = false;
    }
}

void Tokenizer::MeasureTableExtent(const Token* first)
{
    extentLeft = 100000;
    extentTop = -100000;
    extentRight = -100000;
    extentBottom = 100000;
    extentRowCount = extentColumnCount = 0;
    const std::size_t n = std::max<std::size_t>(scratchCapacity, 1);
    columnLeftEdges.assign(n, 100000);
    columnRightEdges.assign(n, -100000);
    columnUpperEdges.assign(n, 100000);
    if (!first) return;
    const Token* counted = nullptr;
    for (const Token* t = first; t && t->paragraph == first->paragraph && t->tableIndex == first->tableIndex;
         t = t->next) {
        if (t->excluded) continue;
        if (!counted || t->row != counted->row) ++extentRowCount;
        counted = t;
        extentColumnCount = std::max(extentColumnCount, t->column);
        extentLeft = std::min(extentLeft, t->x1);
        extentTop = std::max(extentTop, t->y1);
        extentRight = std::max(extentRight, t->x2);
        extentBottom = std::min(extentBottom, t->y2);
        if (t->column >= 0 && std::size_t(t->column) < n) {
            const std::size_t c = std::size_t(t->column);
            columnLeftEdges[c] = std::min(columnLeftEdges[c], t->x1);
            columnRightEdges[c] = std::max(columnRightEdges[c], t->x2);
            columnUpperEdges[c] = std::min(columnUpperEdges[c], t->y2);
        }
    }
}

void Tokenizer::DetectTextDecorations(Token* first)
{
    usedDecorationRules.clear();
    // Rules stay rules when they are not to become underlines.
    if (!options.RulesAsUnderlines) return;
    const bool strikeThrough = options.MiscFlagS;  // the strike-through switch
    // Segments times tokens: past this many steps (hatching over a dense
    // page) the remaining segments are left as drawn.
    std::uint64_t budget = 50'000'000;
    for (const RuleSegment& s : horizontalRules) {
        if (int(s.key) < 0) continue;
        for (Token* t = first; t; t = t->next) {
            if (budget-- == 0) return;
            if (t->type != textToken) continue;
            TextToken& u = t->AsText();
            const std::size_t count = u.GetText().size();
            const std::vector<int>& fontIds = u.GetFontIDs();
            const std::vector<float>& xs = u.GetXPoses();
            if (count == 0 || fontIds.size() < count || xs.size() < count) continue;
            const double o = u.fontSize > 2 && u.fontSize < 100 ? u.fontSize : 10;
            FontTrackers::Decoration decoration = FontTrackers::underline;
            if (strikeThrough && s.position >= u.y1 - 0.8 * o && s.position <= u.y1 - 0.1 * o &&
                s.from > u.x1 - o && s.to < u.x2 + o)
                decoration = FontTrackers::strikeThrough;
            else if (!(s.position >= u.y1 - 0.1 * o && s.position <= u.y1 + 0.35 * o && s.from > u.x1 - 10 &&
                       s.to < u.x2 + 6))
                continue;
            // A character is covered when its middle lies within the segment.
            std::size_t firstCovered = count, lastCovered = count;
            for (std::size_t k = 0; k < count; ++k) {
                const double right = k + 1 < count ? xs[k + 1] : u.x2;
                const double middle = (double(xs[k]) + right) / 2;
                if (middle > s.from && firstCovered == count) firstCovered = k;
                if (middle < s.to) lastCovered = k;
            }
            // No middle before the segment's end: it lies under no character.
            if (firstCovered == count || lastCovered == count || lastCovered < firstCovered) continue;
            if (fontTrackers) {
                const auto font = fontTrackers->Get(fontIds[firstCovered]);
                if (font && ColourDistance(font->GetColour(), s.tag) >= 60) break;
            }
            // Vertical rules at both ends and a segment above between them:
            // the bottom of a box around the text, not a decoration.
            const RuleSegment* left = nullptr;
            const RuleSegment* right = nullptr;
            for (const RuleSegment& v : verticalRules) {
                if (!HoldsHeight(v, s.position) || std::fabs(v.to - v.from) <= 0.5 * u.fontSize) continue;
                if (v.position > std::min(s.from, s.to) - 1.5 && v.position < u.x1 + 1 &&
                    (!left || v.position > left->position))
                    left = &v;
                if (v.position > u.x2 - 1 && v.position < std::max(s.from, s.to) + 1.5 &&
                    (!right || v.position < right->position))
                    right = &v;
            }
            if (left && right)
                for (const RuleSegment& h : horizontalRules)
                    if (&h != &s && HoldsHeight(*left, h.position) && HoldsHeight(*right, h.position) &&
                        s.position - h.position > 0.5 * u.fontSize)
                        return;
            if (fontTrackers)
                for (std::size_t k = firstCovered; k <= lastCovered; ++k)
                    u.SetFontID(int(k), fontTrackers->GetOrAddVariant(fontIds[k], decoration));
            u.fontId = 0;
            usedDecorationRules.insert(usedDecorationRules.begin(), {int(s.key), -1, -1});
            if (decoration == FontTrackers::underline)
                for (const RuleSegment& r : horizontalRuns)
                    if (std::fabs(r.position - s.position) <= 2 && int(r.key) > 0 && r.key != s.key &&
                        r.from >= s.from - 1 && r.to <= s.to + 1)
                        usedDecorationRules.insert(usedDecorationRules.begin(), {int(r.key), -1, -1});
            break;
        }
    }
}

}  // namespace Corvane::Morx
