/*
 * Turns the lines and boxes of drawn paths into horizontal and vertical rules and runs, held in
 * the tokenizer's vectors, and keeps a position index over each vector. AddVGHL and AddVGVL check
 * the path, cut it into runs of points, let filled boxes wipe what they cover, then merge the
 * remaining segments into what is there or append them. The indexes store places in the vectors,
 * not copies of segments, so edits here go through Append, Remove or Changed. Removal reorders a
 * vector, hence the care taken with indices held across it.
 */
#include "morx/VectorRules.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "morx/Draw.h"
#include "morx/Errors.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

// ---- the position index

long long RuleIndex::Band(double position)
{
    // Non-finite positions share band 0. The clamp bounds the quotient before the cast, because
    // converting a double outside the integer's range is undefined; floor keeps bands below zero
    // as wide as those above.
    if (!std::isfinite(position)) return 0;
    return (long long)std::floor(std::clamp(position, -2 * kMaxRuleCoordinate, 2 * kMaxRuleCoordinate) / kRuleBand);
}

long long RuleIndex::Column(double x)
{
    if (!std::isfinite(x)) return 0;
    return (long long)std::floor(std::clamp(x, -2 * kMaxRuleCoordinate, 2 * kMaxRuleCoordinate) / kRuleColumn);
}

bool RuleIndex::Columns(const RuleSegment& s, long long& c0, long long& c1)
{
    // A false result means that c0 and c1 must not be used: they are untouched for a non-finite
    // end, and span too many columns otherwise.
    if (!std::isfinite(s.from) || !std::isfinite(s.to)) return false;
    c0 = Column(std::min(s.from, s.to)), c1 = Column(std::max(s.from, s.to));
    return c1 - c0 < kMaxColumns;
}

void RuleIndex::Remember(const std::vector<RuleSegment>& rules)
{
    // Buffer address and size are the whole record of the synced state. A segment edited in place
    // changes neither, so such an edit has to be reported through Changed or Moved.
    data = rules.data();
    size = rules.size();
}

void RuleIndex::Sync(const std::vector<RuleSegment>& rules)
{
    if (rules.data() == data && rules.size() == size) return;
    bands.clear();
    cells.Clear();
    wide = 0;
    // Filing in ascending order leaves every band list sorted, which the binary searches in Unfile
    // and File rely on.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        bands[Band(rules[i].position)].push_back(std::uint32_t(i));
        FileCells(rules[i], std::uint32_t(i));
    }
    Remember(rules);
}

void RuleIndex::Append(std::vector<RuleSegment>& rules, const RuleSegment& segment)
{
    // The new segment has the highest number, so adding it at the back keeps its band list sorted.
    // Remember comes last because push_back may have moved the buffer, and the next Sync would
    // then rebuild everything.
    rules.push_back(segment);
    bands[Band(segment.position)].push_back(std::uint32_t(rules.size() - 1));
    FileCells(segment, std::uint32_t(rules.size() - 1));
    Remember(rules);
}

void RuleIndex::Unfile(long long band, std::uint32_t i)
{
    const auto it = bands.find(band);
    if (it == bands.end()) return;
    auto& v = it->second;
    const auto at = std::lower_bound(v.begin(), v.end(), i);
    if (at != v.end() && *at == i) v.erase(at);
    if (v.empty()) bands.erase(it);
}

void RuleIndex::File(long long band, std::uint32_t i)
{
    auto& v = bands[band];
    v.insert(std::lower_bound(v.begin(), v.end(), i), i);
}

std::vector<std::uint32_t>& RuleIndex::Cells::At(long long key)
{
    // With 64 slots, a call made when 32 are used gives 2 * 33 = 66 > 64, so the table grows to
    // 128 first. An empty table starts at 64. The test runs before the key is looked up, so a call
    // for a key already present can grow the table too.
    if (2 * (used + 1) > slots.size()) {
        // At most half full: made twice as large, every cell taken along.
        std::vector<Slot> old = std::move(slots);
        const std::size_t size = std::max<std::size_t>(64, 2 * old.size());
        slots = std::vector<Slot>(size);
        // The size is a power of two, so size - 1 serves as the wrap mask and the shift follows
        // from its exponent: 64 slots give 64 - 6 = 58.
        shift = 64 - std::countr_zero(size);
        for (Slot& s : old) {
            if (s.key == kNoKey) continue;
            // Keys in the old table are distinct, so finding a free slot is enough and no key
            // comparison is needed.
            std::size_t at = Home(s.key);
            while (slots[at].key != kNoKey) at = (at + 1) & (size - 1);
            slots[at] = std::move(s);
        }
    }
    std::size_t at = Home(key);
    // The half-full limit guarantees a free slot, which ends the probe. The returned reference is
    // good only until a later call grows the table and moves the cells.
    for (; slots[at].key != kNoKey; at = (at + 1) & (slots.size() - 1))
        if (slots[at].key == key) return slots[at].members;
    slots[at].key = key;
    ++used;
    return slots[at].members;
}

void RuleIndex::FileCells(const RuleSegment& s, std::uint32_t i)
{
    const long long band = Band(s.position);
    long long c0, c1;
    // A segment over too many columns, or with a non-finite end, goes into one cell set aside for
    // its band instead of one cell per column; wide counts these.
    if (!Columns(s, c0, c1)) {
        cells.At(CellKey(band, kWideColumn)).push_back(i);
        ++wide;
        return;
    }
    for (long long c = c0; c <= c1; ++c) cells.At(CellKey(band, c)).push_back(i);
}

void RuleIndex::UnfileCells(const RuleSegment& s, std::uint32_t i)
{
    const long long band = Band(s.position);
    const auto unfile = [&](long long key) {
        std::vector<std::uint32_t>* const v = cells.Find(key);
        if (v == nullptr) return false;
        // Cell lists are unordered, unlike band lists: the last member fills the gap. A cell left
        // empty keeps its slot and key, so probe chains running through it stay whole.
        const auto at = std::find(v->begin(), v->end(), i);
        if (at == v->end()) return false;
        *at = v->back();
        v->pop_back();
        return true;
    };
    long long c0, c1;
    if (!Columns(s, c0, c1)) {
        // The count drops only when the segment was really found, which keeps it in step with the
        // cell.
        if (unfile(CellKey(band, kWideColumn))) --wide;
        return;
    }
    for (long long c = c0; c <= c1; ++c) unfile(CellKey(band, c));
}

void RuleIndex::Changed(const std::vector<RuleSegment>& rules, std::size_t i, const RuleSegment& old)
{
    // Called after rules[i] has been edited, with old holding the segment as it was filed; the
    // former band and columns can be found only from that copy.
    const RuleSegment& now = rules[i];
    const long long from = Band(old.position), to = Band(now.position);
    if (from != to) {
        Unfile(from, std::uint32_t(i));
        File(to, std::uint32_t(i));
    }
    long long a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    const bool oldNarrow = Columns(old, a0, a1), nowNarrow = Columns(now, b0, b1);
    // Most small edits end here: same band and the same columns, or wide both before and after, so
    // the cells already hold the right number.
    if (from == to && oldNarrow == nowNarrow && (!oldNarrow || (a0 == b0 && a1 == b1))) return;
    UnfileCells(old, std::uint32_t(i));
    FileCells(now, std::uint32_t(i));
}

void RuleIndex::Moved(const std::vector<RuleSegment>& rules, std::size_t i, double oldPosition)
{
    // Suits a change of position alone, since the former ends are taken from the segment as it is
    // now.
    RuleSegment old = rules[i];
    old.position = oldPosition;
    Changed(rules, i, old);
}

void RuleIndex::Remove(std::vector<RuleSegment>& rules, std::size_t i)
{
    // Takes constant vector work by moving the last segment into the gap: removing 1 of four puts
    // segment 3 at 1. Any index a caller still holds for the last place is then stale. Both
    // segments are unfiled while their old values and numbers still stand.
    const std::size_t last = rules.size() - 1;
    Unfile(Band(rules[i].position), std::uint32_t(i));
    UnfileCells(rules[i], std::uint32_t(i));
    if (i != last) {
        Unfile(Band(rules[last].position), std::uint32_t(last));
        UnfileCells(rules[last], std::uint32_t(last));
        rules[i] = rules[last];
        File(Band(rules[i].position), std::uint32_t(i));
        FileCells(rules[i], std::uint32_t(i));
    }
    rules.pop_back();
    Remember(rules);
}

bool SegmentsIntersect(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
                       double by2, double t, double& x, double& y)
{
    // d is the determinant of the two lines, near zero when they are parallel or a segment is very
    // short. For (0,5)-(10,5) and (4,0)-(4,10) it is 100, a is 50 and b is -40, which gives px =
    // 400 / 100 = 4 and py = 500 / 100 = 5.
    const double d = (bx2 - bx1) * (ay1 - ay2) - (by1 - by2) * (ax2 - ax1);
    if (t * t > std::fabs(d)) return false;
    const double a = (ax2 - ax1) * ay1 + ax1 * (ay1 - ay2);
    const double b = (bx2 - bx1) * by1 + bx1 * (by1 - by2);
    const double px = ((bx2 - bx1) * a - b * (ax2 - ax1)) / d;
    const double py = (b * (ay1 - ay2) - (by1 - by2) * a) / d;
    // The lines are endless, so the crossing must also lie in the extent of both segments, widened
    // by t. x and y are written only on success.
    auto within = [t](double v, double p, double q) { return v >= std::min(p, q) - t && v <= std::max(p, q) + t; };
    if (!within(px, ax1, ax2) || !within(px, bx1, bx2) || !within(py, ay1, ay2) || !within(py, by1, by2))
        return false;
    x = px, y = py;
    return true;
}

// ---- the rule analysis

namespace {

constexpr const char* kAddVGHLFn = "Corvane::Morx::Draw::AddVGHL";
constexpr const char* kAddVGVLFn = "Corvane::Morx::Draw::AddVGVL";
constexpr int kMaxRulePathPoints = 5000;

// The usable points: checked sizes, non-finite points dropped (a dropped
// move-to hands its role to the next point), coordinates clamped.
bool TakeRulePath(const std::vector<Draw::PathPoint>& points, const std::vector<int>& commands, int count,
                  const char* fn, RulePath& out)
{
    // A count below 2 (a negative one too) draws nothing; only one past the
    // points is a caller's mistake.
    if (count > 0 && std::size_t(count) > points.size())
        CORVANE_THROW(wrongParam, fn, Bast::ToWStr((unsigned long long)points.size()));
    if (points.size() != commands.size())
        CORVANE_THROW(wrongParam, fn, Bast::ToWStr((unsigned long long)points.size()));
    out.p.clear();
    out.cmd.clear();
    // Paths of more than kMaxRulePathPoints are ignored whole, not shortened. The output is
    // already cleared, so no points of the previous path remain.
    if (count < 2 || count > kMaxRulePathPoints) return false;
    out.p.reserve(std::size_t(count));
    out.cmd.reserve(std::size_t(count));
    bool pendingMove = false;
    for (int i = 0; i < count; ++i) {
        const auto [x, y] = points[std::size_t(i)];
        int c = commands[std::size_t(i)];
        if (!std::isfinite(x) || !std::isfinite(y)) {
            if (c == 0) pendingMove = true;
            continue;
        }
        // With commands 0, 1, 1 and a non-finite first point, the second point is stored with
        // command 0 and begins the figure.
        if (pendingMove) c = 0, pendingMove = false;
        out.p.push_back({std::clamp(x, -kMaxRuleCoordinate, kMaxRuleCoordinate),
                         std::clamp(y, -kMaxRuleCoordinate, kMaxRuleCoordinate)});
        out.cmd.push_back(c);
    }
    // Dropped points may leave fewer than two, so this is tested again after the loop.
    return out.p.size() >= 2;
}

// The path cut into runs: each grows until it came back near its start (or
// met a closing point) after having moved away.
const std::vector<PathRun>& CutIntoRuns(const RulePath& path, std::vector<PathRun>& runs)
{
    runs.clear();
    const std::size_t n = path.p.size();
    for (std::size_t start = 0; start < n;) {
        // Until an end is found the run reaches the last point of the path. The bounds are floats
        // while the points stay doubles.
        PathRun r{start, n - 1, false, float(path.p[start].x), float(path.p[start].y), float(path.p[start].x),
                  float(path.p[start].y)};
        const LayoutPoint p0 = path.p[start];
        bool moved = false;
        for (std::size_t j = start; j < n; ++j) {
            const LayoutPoint q = path.p[j];
            r.minX = std::min(r.minX, float(q.x)), r.maxX = std::max(r.maxX, float(q.x));
            r.minY = std::min(r.minY, float(q.y)), r.maxY = std::max(r.maxY, float(q.y));
            if (path.cmd[j] == 2) r.closed = true;
            if (std::fabs(q.x - p0.x) > 3 || std::fabs(q.y - p0.y) > 3) moved = true;
            // A run ends early only if at least two points follow it, so no lone point is left
            // over. Two five-point squares in one path become runs 0 to 4 and 5 to 9; the second
            // ends at the path's end by default.
            if (moved && j >= start + 2 && j + 2 < n &&
                ((std::fabs(q.x - p0.x) <= 0.1 && std::fabs(q.y - p0.y) <= 0.1) || path.cmd[j] == 2)) {
                r.last = j;
                break;
            }
        }
        runs.push_back(r);
        start = r.last + 1;
    }
    return runs;
}

// The run's segments: from the previous point to every later point that
// is not a move-to and to the run's last point; a closed run one further.
template <class Take>
void RunSegments(const RulePath& path, const PathRun& r, Take&& take)
{
    // The run's last point is joined to the one before it even when it is a move-to.
    for (std::size_t k = r.first + 1; k <= r.last; ++k)
        if (path.cmd[k] != 0 || k == r.last) take(path.p[k - 1], path.p[k]);
    if (r.closed) take(path.p[r.last], r.last + 1 < path.p.size() ? path.p[r.last + 1] : path.p[r.first]);
}

// How far a piece may lie off a rule and still join it, growing with the rule's length: 1.5 for
// one 6 long, 3 for one 100 long. Callers query the index 3 across and 4 along, which covers the
// largest value.
double RuleTolerance(const RuleSegment& s)
{
    const double len = s.to - s.from;
    return len < 7 ? 1.5 : len < 20 ? 2.25 : 3.0;
}

// A filled box paints over the rules under it: those wholly under it go,
// those running out of it are cut at its edges (both ways: two pieces).
// lo..hi across the rules, from..to along them.
void CleanUnderBox(std::vector<RuleSegment>& runs, RuleIndex& runIndex, std::vector<RuleSegment>& rules,
                   RuleIndex& ruleIndex, double lo, double hi, double from, double to, unsigned newKey, int colour)
{
    // Places are gathered first and removed afterwards, because Remove moves segments about while
    // the index is being walked.
    std::vector<std::size_t> gone;
    runIndex.ForEach(runs, lo + 2, hi - 2, from - 1, to + 1, [&](std::size_t i) {
        const RuleSegment& s = runs[i];
        // The margin of 2 spares rules on the box's own edges: for a box from 10 to 30, one at 11
        // stays and one at 20 goes. A box 4 or less across has no inside by this test. Runs that
        // stick out by more than 5 are left whole, unlike rules.
        if (s.position > lo + 2 && s.position < hi - 2 && s.from < to - 2 && s.to > from + 2 && s.from >= from - 5 &&
            s.to <= to + 5)
            gone.push_back(i);
    });
    // Backwards, so that with places gathered in ascending order the segment moved into a gap is
    // never one still waiting to be removed.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) runIndex.Remove(runs, *it);
    gone.clear();
    std::vector<RuleSegment> added;
    ruleIndex.ForEach(rules, lo + 2, hi - 2, from - 1, to + 1, [&](std::size_t i) {
        RuleSegment& s = rules[i];
        if (!(s.position > lo + 2 && s.position < hi - 2 && s.from < to - 2 && s.to > from + 2)) return;
        if (s.from >= from - 5 && s.to <= to + 5) {
            gone.push_back(i);
            return;
        }
        const bool left = s.from < from - 5, right = s.to > to + 5;
        // For a box from 100 to 200, a rule from 50 to 300 shrinks to 50..100 and 200..300 is
        // added. The new piece waits until the walk is over, as appending may move the vector
        // under s.
        if (left && right) added.push_back({to, s.to, s.position, newKey, colour});
        const RuleSegment old = s;
        if (left) s.to = from;
        else if (right) s.from = to;
        ruleIndex.Changed(rules, i, old);
    });
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) ruleIndex.Remove(rules, *it);
    for (const RuleSegment& s : added) ruleIndex.Append(rules, s);
}

// Merges the piece into the runs of the same key, or appends it. The
// piece grows with every run it joins, and the later runs are matched
// against it as grown, as a scan of the vector would: a query of the index
// holds for the piece's extent when it was made, so a piece that grew asks
// again for the runs after the one it joined.
void MergeRun(std::vector<RuleSegment>& runs, RuleIndex& index, double& a, double& b, double pos, unsigned drawKey,
              bool keyed, int colour)
{
    // a and b are the caller's own variables and come back as the joined extent, which the callers
    // then match against the rules.
    bool matched = false;
    std::size_t next = 0;
    for (bool grew = true; grew;) {
        grew = false;
        const double qa = a, qb = b;
        index.ForEach(runs, pos - 3, pos + 3, qa - 3, qb + 3, [&](std::size_t i) {
            // Once the piece has grown, the rest of this query is skipped; next keeps the
            // following one from going back to runs already passed.
            if (grew || i < next) return;
            RuleSegment& s = runs[i];
            if (std::fabs(s.position - pos) < 3 && a < s.to + 2 && b > s.from - 2 && s.key == drawKey) {
                const RuleSegment old = s;
                // Joined runs are widened, not fused. With runs 0..50 and 80..120, a piece 49..79
                // makes the first 0..79, then as 0..79 makes the second 0..120; both entries
                // remain.
                s.from = std::min(s.from, a), s.to = std::max(s.to, b);
                index.Changed(runs, i, old);
                a = s.from, b = s.to;
                matched = true;
                grew = a < qa || b > qb;
                next = i + 1;
            }
        });
    }
    // An unkeyed run is stored with unsigned(-1), so pieces with an ordinary draw order do not
    // join it later.
    if (!matched) index.Append(runs, {a, b, pos, keyed ? drawKey : unsigned(-1), colour});
}

// Horizontal rules lying on one another (positions within 0.5,
// overlapping) become the longer one widened, starting from the segments
// just widened.
void FinalMerge(std::vector<RuleSegment>& rules, RuleIndex& index, std::vector<std::size_t> work)
{
    std::size_t guard = 0;
    while (!work.empty() && ++guard < 4 * rules.size() + 16) {
        std::size_t i = work.back();
        work.pop_back();
        // Removals during earlier turns shorten the vector, so a queued place may no longer exist.
        if (i >= rules.size()) continue;
        std::size_t other = rules.size();
        const RuleSegment& a = rules[i];
        index.ForEach(rules, a.position - 0.5, a.position + 0.5, a.from - 2, a.to + 2, [&](std::size_t j) {
            if (other != rules.size() || j == i) return;
            const RuleSegment& b = rules[j];
            // Ends less than 1 apart count as overlapping: 0..50 at 10 and 50.5..80 at 10.3 become
            // 0..80 at 10. The longer rule keeps its position, key and colour.
            if (std::fabs(a.position - b.position) < 0.5 && std::min(a.to, b.to) > std::max(a.from, b.from) - 1)
                other = j;
        });
        if (other == rules.size()) continue;
        std::size_t keep = i, drop = other;
        if (rules[other].to - rules[other].from > rules[i].to - rules[i].from) std::swap(keep, drop);
        const RuleSegment old = rules[keep];
        rules[keep].from = std::min(rules[keep].from, rules[drop].from);
        rules[keep].to = std::max(rules[keep].to, rules[drop].to);
        index.Changed(rules, keep, old);
        const std::size_t last = rules.size() - 1;
        index.Remove(rules, drop);
        if (keep == last) keep = drop;  // the last segment took the dropped one's place
        // Queued places get the same correction as keep: whatever named the last segment now names
        // the slot it moved to.
        for (std::size_t& w : work)
            if (w == last) w = drop;
        // Queued again, because the widened rule may now reach others.
        work.push_back(keep);
    }
}

// Clips a segment to the quadrilateral q; false when nothing is left.
bool ClipSegmentToQuad(LayoutPoint& a, LayoutPoint& b, const LayoutPoint* q, double t0)
{
    // Two ends inside are taken to mean that the whole segment is inside, which holds for a convex
    // quadrilateral.
    const bool inA = HitTestPolyline(4, true, t0, a, q) != 0, inB = HitTestPolyline(4, true, t0, b, q) != 0;
    if (inA && inB) return true;
    for (int e = 0; e < 4; ++e) {
        const LayoutPoint& c = q[e];
        const LayoutPoint& d = q[(e + 1) % 4];
        double x, y;
        if (!SegmentsIntersect(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, t0, x, y)) continue;
        if (inA) {
            b = {x, y};
            return true;
        }
        if (inB) {
            a = {x, y};
            return true;
        }
        // With both ends outside, two edges must be crossed. The ends are set in edge order, so
        // the segment may come back reversed; AddVGHL sorts the ends by x and does not mind.
        for (int f = e + 1; f < 4; ++f) {
            double x2, y2;
            const LayoutPoint& g = q[f];
            const LayoutPoint& h = q[(f + 1) % 4];
            if (!SegmentsIntersect(a.x, a.y, b.x, b.y, g.x, g.y, h.x, h.y, t0, x2, y2)) continue;
            a = {x, y}, b = {x2, y2};
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace

RuleIndexes& Draw::Indexes()
{
    // The tokenizer must exist here. Indexes made for another tokenizer are dropped, and Sync then
    // rebuilds those whose vector has moved or changed size since the last call.
    if (!ruleIndexes || ruleIndexes->owner != tokenizer.get()) {
        ruleIndexes = std::make_shared<RuleIndexes>();
        ruleIndexes->owner = tokenizer.get();
    }
    RuleIndexes& x = *ruleIndexes;
    x.horizontalRules.Sync(tokenizer->horizontalRules);
    x.horizontalRuns.Sync(tokenizer->horizontalRuns);
    x.verticalRules.Sync(tokenizer->verticalRules);
    x.verticalRuns.Sync(tokenizer->verticalRuns);
    return x;
}

void Draw::AddVGHL(const std::vector<PathPoint>& points, const std::vector<int>& commands, int count,
                   const PathPoint* clipCorners, int colour, int drawOrder, bool fill, double lineWidth, bool recordBox)
{
    if (clipCorners == nullptr) CORVANE_THROW(wrongParam, kAddVGHLFn);
    RulePath unused;
    RuleIndexes* const indexes = tokenizer ? &Indexes() : nullptr;
    RulePath& path = indexes ? indexes->path : unused;
    // The arguments are checked even without a tokenizer, so a bad count throws either way; the
    // local path serves only for that case.
    if (!TakeRulePath(points, commands, count, kAddVGHLFn, path) || !tokenizer) return;
    // A single thick stroke is no horizontal rule; AddVGVL may read it as a vertical bar.
    if (path.p.size() == 2 && lineWidth > 4.5) return;
    LayoutPoint quad[4];
    for (int i = 0; i < 4; ++i) quad[i] = {clipCorners[i].first, clipCorners[i].second};
    // A clip that is an upright rectangle (the page's, most often) keeps
    // every segment strictly inside it as it is, without the hit tests of
    // the general clipping.
    bool upright = true;
    for (int i = 0; i < 4 && upright; ++i) {
        const LayoutPoint &c = quad[i], &d = quad[(i + 1) % 4];
        upright = c.x == d.x || c.y == d.y;
    }
    // Opposite corners must differ in x and y, which rules out a clip folded flat that would pass
    // the edge test above.
    upright = upright && quad[0].x != quad[2].x && quad[0].y != quad[2].y && quad[1].x != quad[3].x &&
              quad[1].y != quad[3].y;
    const double boxX0 = std::min(quad[0].x, quad[2].x), boxX1 = std::max(quad[0].x, quad[2].x);
    const double boxY0 = std::min(quad[0].y, quad[2].y), boxY1 = std::max(quad[0].y, quad[2].y);
    const auto strictlyInside = [&](const LayoutPoint& q) {
        return upright && q.x > boxX0 && q.x < boxX1 && q.y > boxY0 && q.y < boxY1;
    };
    const double t0 = tokenizer->options.PathTolerance;
    const unsigned key = unsigned(drawOrder);
    RuleIndexes& ix = *indexes;
    auto& rules = tokenizer->horizontalRules;
    auto& runs = tokenizer->horizontalRuns;
    std::vector<std::size_t> widened;
    for (const PathRun& r : CutIntoRuns(path, ix.runs)) {
        const double w = double(r.maxX) - r.minX, h = double(r.maxY) - r.minY;
        // A stroked frame 50 high is not thin, so its sides become rules with unsigned(-1), though
        // its runs still carry the draw order.
        const bool thin = h <= 3, keyed = !(fill && h > 3);
        if (recordBox && tokenizer->options.RecordFilledBoxes && fill && w > 5 && h > 5 && r.last < 5) {
            bool corners = true;
            // Each point has to lie within 1 of a corner of the run's bounds, which turns away
            // slanted and rounded shapes.
            for (std::size_t k = r.first; k <= r.last && corners; ++k) {
                const LayoutPoint q = path.p[k];
                corners = (std::fabs(q.x - r.minX) <= 1 || std::fabs(q.x - r.maxX) <= 1) &&
                          (std::fabs(q.y - r.minY) <= 1 || std::fabs(q.y - r.maxY) <= 1);
            }
            if (corners)
                tokenizer->filledBoxes.emplace_back(int(r.minX), int(r.minY), int(w), int(h), drawOrder, colour);
        }
        if (recordBox && fill && w > 3 && h > 3)
            CleanUnderBox(runs, ix.horizontalRuns, rules, ix.horizontalRules, r.minY, r.maxY, r.minX, r.maxX,
                          thin ? key : unsigned(-1), colour);
        // Taller fills only wipe and add nothing. A filled bar 200 wide and 1 high passes, and its
        // two long edges join into one rule, being 1 apart with a tolerance of 3.
        if (fill && h >= 3) continue;
        RunSegments(path, r, [&](LayoutPoint a, LayoutPoint b) {
            if (!(strictlyInside(a) && strictlyInside(b)) && !ClipSegmentToQuad(a, b, quad, t0)) return;
            if (std::fabs(a.y - b.y) >= 3) return;
            double x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x);
            const double y = (a.y + b.y) / 2;
            // This goes before the rule search on purpose of order: x1 and x2 may return wider,
            // and the rules are matched and widened with that extent.
            if (x2 - x1 > 5) MergeRun(runs, ix.horizontalRuns, x1, x2, y, key, keyed, colour);
            bool any = false;
            ix.horizontalRules.ForEach(rules, y - 3, y + 3, x1 - 4, x2 + 4, [&](std::size_t i) {
                RuleSegment& s = rules[i];
                const double t = RuleTolerance(s);
                if (!(std::fabs(s.position - y) < t && x1 < s.to + t && x2 > s.from - t)) return;
                any = true;
                const RuleSegment old = s;
                // The rule moves to the piece's position and colour only if the piece passes it at
                // both ends by more than the tolerance; otherwise only its ends change.
                if (x1 < s.from - t && x2 > s.to + t) s.position = y, s.tag = colour;
                s.from = std::min(s.from, x1), s.to = std::max(s.to, x2);
                ix.horizontalRules.Changed(rules, i, old);
                // Only rules whose extent really changed can newly lie on a neighbour, so only
                // these are handed to FinalMerge.
                if (std::fabs(s.from - old.from) > 0.1 || std::fabs(s.to - old.to) > 0.1) widened.push_back(i);
            });
            if (!any && x2 - x1 > 5) ix.horizontalRules.Append(rules, {x1, x2, y, thin ? key : unsigned(-1), colour});
        });
        // Each run's widened rules are merged before the next run: a later
        // run's box may remove rules, which moves others to new places.
        if (!widened.empty()) FinalMerge(rules, ix.horizontalRules, std::exchange(widened, {}));
    }
}

void Draw::AddVGVL(const std::vector<PathPoint>& points, const std::vector<int>& commands, int count, int colour,
                   int drawOrder, bool fill, double lineWidth, bool recordBox)
{
    RulePath unused;
    RuleIndexes* const indexes = tokenizer ? &Indexes() : nullptr;
    RulePath& path = indexes ? indexes->path : unused;
    if (!TakeRulePath(points, commands, count, kAddVGVLFn, path) || !tokenizer) return;
    const unsigned key = unsigned(drawOrder);
    RuleIndexes& ix = *indexes;
    auto& rules = tokenizer->verticalRules;
    auto& runs = tokenizer->verticalRuns;
    // A vertical piece y1..y2 at x. A piece of 5 or less is no run and no
    // rule of its own, but still lengthens a rule it meets.
    auto takePiece = [&](double y1, double y2, double x, bool keyed) {
        // Decided before MergeRun, which may lengthen y1..y2; a short piece does not become long
        // by joining.
        const bool longPiece = y2 - y1 > 5;
        if (longPiece) MergeRun(runs, ix.verticalRuns, y1, y2, x, key, keyed, colour);
        bool any = false;
        ix.verticalRules.ForEach(rules, x - 3, x + 3, y1 - 4, y2 + 4, [&](std::size_t i) {
            RuleSegment& s = rules[i];
            const double t = RuleTolerance(s);
            if (!(std::fabs(s.position - x) < t && y1 < s.to + t && y2 > s.from - t)) return;
            any = true;
            const RuleSegment old = s;
            // Here the longer of the two decides the position, and the rule keeps its colour.
            if (y2 - y1 > s.to - s.from) s.position = x;
            s.from = std::min(s.from, y1), s.to = std::max(s.to, y2);
            ix.verticalRules.Changed(rules, i, old);
        });
        if (!any && longPiece) ix.verticalRules.Append(rules, {y1, y2, x, unsigned(-1), colour});
    };
    if (path.p.size() == 2 && lineWidth > 4) {
        // A short, thick horizontal stroke reads as a vertical bar.
        const LayoutPoint a = path.p[0], b = path.p[1];
        const double w = std::fabs(a.x - b.x), h = std::fabs(a.y - b.y);
        if (h >= 3 || lineWidth <= w) return;
        // The line width gives the bar its height: a stroke from (100,50) to (106,50) of width 20
        // becomes a bar at x = 103 from 40 to 60. Strokes under 3 long whose bar is under 8 high
        // are passed over as dots.
        const double y1 = std::min(a.y, b.y) - lineWidth / 2, y2 = std::max(a.y, b.y) + lineWidth / 2;
        if (w < 3 && y2 - y1 < 8) return;
        takePiece(y1, y2, (a.x + b.x) / 2, true);
        return;
    }
    const bool wideEdges = tokenizer->options.WideShapeVerticalEdges;
    for (const PathRun& r : CutIntoRuns(path, ix.runs)) {
        const double w = double(r.maxX) - r.minX, h = double(r.maxY) - r.minY;
        const bool keyed = !(fill && w > 3);
        // The axes are swapped against AddVGHL: x runs across the rules and y along them.
        if (recordBox && fill && w > 3 && h > 3)
            CleanUnderBox(runs, ix.verticalRuns, rules, ix.verticalRules, r.minX, r.maxX, r.minY, r.maxY,
                          unsigned(-1), colour);
        // Only narrow runs count as vertical rules, unless the option admits shapes more than
        // twice as wide as high: 100 by 40 passes then, 100 by 60 does not.
        if (!(w < 3 || (wideEdges && w > 2 * h))) continue;
        RunSegments(path, r, [&](LayoutPoint a, LayoutPoint b) {
            if (std::fabs(a.x - b.x) >= 3 || b.x <= -10) return;
            takePiece(std::min(a.y, b.y), std::max(a.y, b.y), (a.x + b.x) / 2, keyed);
        });
    }
}

}  // namespace Corvane::Morx
