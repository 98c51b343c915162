#pragma once
// The rule analysis of painted paths: the position index the drawing frame
// keeps over the tokenizer's rule vectors, and the segment geometry it
// shares with the shape analysis.
//
// The index files each segment by its position in bands of kRuleBand
// points, so that matching a new piece looks at the segments of three bands
// only; and by position and extent in cells of kRuleBand by kRuleColumn
// points, so that a query along a short piece looks at the few segments
// near it, not at every segment of its bands. A segment's ends change in
// place as pieces join it: whoever changes a segment tells the index
// (Changed) with the segment as it was. The index notices when its vector
// was changed behind its back (another size or storage) and is then built
// again.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morx/layout/LayoutRecords.h"

namespace Corvane::Morx {

inline constexpr double kRuleBand = 4.0;
inline constexpr double kRuleColumn = 32.0;
// Coordinates the rule analysis takes, at most this far from the origin.
inline constexpr double kMaxRuleCoordinate = 1e7;

class RuleIndex {
public:
    // Ready for rules (built again when rules changed without the index).
    void Sync(const std::vector<RuleSegment>& rules);
    // Calls visit(i) for every segment whose position lies within
    // [lo, hi], in vector order (visit may change anything but the
    // vector's layout, telling the index of it).
    template <class Visit>
    void ForEach(const std::vector<RuleSegment>& rules, double lo, double hi, Visit&& visit) const;
    // The same for at least the segments whose extent also meets
    // [from, to]; others may be visited too (a visit tests what it needs).
    template <class Visit>
    void ForEach(const std::vector<RuleSegment>& rules, double lo, double hi, double from, double to,
                 Visit&& visit) const;
    void Append(std::vector<RuleSegment>& rules, const RuleSegment& segment);
    // rules[i] was old (its position, its ends or both changed).
    void Changed(const std::vector<RuleSegment>& rules, std::size_t i, const RuleSegment& old);
    // Position of rules[i] changed from oldPosition, its ends did not.
    void Moved(const std::vector<RuleSegment>& rules, std::size_t i, double oldPosition);
    // Removes rules[i]; the last segment takes its place.
    void Remove(std::vector<RuleSegment>& rules, std::size_t i);

private:
    // A segment spanning more columns than this is filed once per band,
    // in the band's wide cell.
    static constexpr long long kMaxColumns = 32;
    static constexpr long long kColumnBits = 21;
    static constexpr long long kWideColumn = (1LL << kColumnBits) - 1;

    static long long Band(double position);
    static long long Column(double x);
    static long long CellKey(long long band, long long column)
    {
        return band * (1LL << kColumnBits) + (column == kWideColumn ? kWideColumn : column + (1LL << 20));
    }
    // The columns c0..c1 of the segment's cells; false: its wide cell.
    static bool Columns(const RuleSegment& s, long long& c0, long long& c1);
    void File(long long band, std::uint32_t i);
    void Unfile(long long band, std::uint32_t i);
    void FileCells(const RuleSegment& s, std::uint32_t i);
    void UnfileCells(const RuleSegment& s, std::uint32_t i);
    void Remember(const std::vector<RuleSegment>& rules);

    // Each band's segment numbers in ascending order.
    std::unordered_map<long long, std::vector<std::uint32_t>> bands;
    // Each cell's segment numbers, in no order: open addressing over a
    // table of a power of two slots, a cell once made keeping its slot.
    class Cells {
    public:
        const std::vector<std::uint32_t>* Find(long long key) const
        {
            if (slots.empty()) return nullptr;
            for (std::size_t s = Home(key);; s = (s + 1) & (slots.size() - 1)) {
                if (slots[s].key == key) return &slots[s].members;
                if (slots[s].key == kNoKey) return nullptr;
            }
        }
        std::vector<std::uint32_t>* Find(long long key)
        {
            return const_cast<std::vector<std::uint32_t>*>(std::as_const(*this).Find(key));
        }
        std::vector<std::uint32_t>& At(long long key);
        void Clear() { slots.clear(), used = 0; }

    private:
        static constexpr long long kNoKey = std::numeric_limits<long long>::min();
        struct Slot {
            long long key{kNoKey};
            std::vector<std::uint32_t> members;
        };
        std::size_t Home(long long key) const
        {
            return std::size_t((std::uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift);
        }
        std::vector<Slot> slots;
        std::size_t used{0};
        int shift{64};
    };
    Cells cells;
    std::size_t wide{0};
    const RuleSegment* data{nullptr};
    std::size_t size{0};
};

template <class Visit>
void RuleIndex::ForEach(const std::vector<RuleSegment>& rules, double lo, double hi, Visit&& visit) const
{
    const long long b0 = Band(lo), b1 = Band(hi);
    if (b1 - b0 > 64 || b1 - b0 > (long long)rules.size()) {
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (rules[i].position >= lo && rules[i].position <= hi) visit(i);
        return;
    }
    // The hits are taken before any is visited (a visit may move segments
    // between bands), each band's in ascending order; the runs of several
    // bands are merged into vector order, as a plain scan would meet them.
    std::uint32_t local[128];
    std::vector<std::uint32_t> more;
    std::size_t count = 0, runs = 0, firstRunEnd = 0;
    const auto push = [&](std::uint32_t i) {
        if (count < std::size(local)) local[count] = i;
        else more.push_back(i);
        ++count;
    };
    for (long long b = b0; b <= b1; ++b) {
        const auto it = bands.find(b);
        if (it == bands.end()) continue;
        const std::size_t before = count;
        for (std::uint32_t i : it->second)
            if (i < rules.size() && rules[i].position >= lo && rules[i].position <= hi) push(i);
        if (count > before && ++runs == 1) firstRunEnd = count;
    }
    if (count <= std::size(local)) {
        if (runs == 2) {
            std::uint32_t merged[std::size(local)];
            std::merge(local, local + firstRunEnd, local + firstRunEnd, local + count, merged);
            std::copy_n(merged, count, local);
        } else if (runs > 2) {
            std::sort(local, local + count);
        }
        for (std::size_t k = 0; k < count; ++k) visit(local[k]);
        return;
    }
    std::vector<std::uint32_t> hits(local, local + std::size(local));
    hits.insert(hits.end(), more.begin(), more.end());
    if (runs > 1) std::sort(hits.begin(), hits.end());
    for (std::uint32_t i : hits) visit(i);
}

template <class Visit>
void RuleIndex::ForEach(const std::vector<RuleSegment>& rules, double lo, double hi, double from, double to,
                        Visit&& visit) const
{
    const long long b0 = Band(lo), b1 = Band(hi);
    const long long c0 = Column(from), c1 = Column(to);
    // Windows of more cells than their bands are worth looking through,
    // and odd extents, go by the bands alone.
    if (!(from <= to) || !std::isfinite(from) || !std::isfinite(to) || (b1 - b0 + 1) * (c1 - c0 + 1) > 64) {
        ForEach(rules, lo, hi, visit);
        return;
    }
    // As above, the hits are taken before any is visited; a segment filed
    // in several cells is met once.
    std::uint32_t local[128];
    std::vector<std::uint32_t> more;
    std::size_t count = 0;
    const auto take = [&](const std::vector<std::uint32_t>& cell) {
        for (std::uint32_t i : cell) {
            if (i >= rules.size()) continue;
            const RuleSegment& s = rules[i];
            if (!(s.position >= lo && s.position <= hi)) continue;
            if ((s.from < from && s.to < from) || (s.from > to && s.to > to)) continue;
            if (count < std::size(local)) local[count] = i;
            else more.push_back(i);
            ++count;
        }
    };
    for (long long b = b0; b <= b1; ++b) {
        for (long long c = c0; c <= c1; ++c) {
            if (const auto* cell = cells.Find(CellKey(b, c))) take(*cell);
        }
        if (wide != 0) {
            if (const auto* cell = cells.Find(CellKey(b, kWideColumn))) take(*cell);
        }
    }
    if (count <= std::size(local)) {
        std::sort(local, local + count);
        const std::size_t n = std::size_t(std::unique(local, local + count) - local);
        for (std::size_t k = 0; k < n; ++k) visit(local[k]);
        return;
    }
    std::vector<std::uint32_t> hits(local, local + std::size(local));
    hits.insert(hits.end(), more.begin(), more.end());
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    for (std::uint32_t i : hits) visit(i);
}

// A painted path as the rule analysis takes it, and a run of it.
struct RulePath {
    std::vector<LayoutPoint> p;
    std::vector<int> cmd;
};
struct PathRun {
    std::size_t first, last;
    bool closed;
    float minX, minY, maxX, maxY;
};

// The indices of one tokenizer's four rule vectors, and the room each path
// analysed reuses.
struct RuleIndexes {
    const void* owner{nullptr};
    RuleIndex horizontalRules, horizontalRuns, verticalRules, verticalRuns;
    RulePath path;
    std::vector<PathRun> runs;
};

// The segment intersection of the shape analysis: the point where segment a
// meets segment b, both ranges widened by t; parallel (|d| < t^2): false.
bool SegmentsIntersect(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
                       double by2, double t, double& x, double& y);

}  // namespace Corvane::Morx
