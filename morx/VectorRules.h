#pragma once
// The rule analysis of painted paths: the position index the drawing frame
// keeps over the tokenizer's rule vectors, and the segment geometry it
// shares with the shape analysis.
//
// The index files each segment by its position in bands of kRuleBand
// points, so that matching a new piece looks at the segments of three bands
// only. It notices when its vector was changed behind its back (another
// size or storage) and is then built again.

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morx/layout/LayoutRecords.h"

namespace Corvane::Morx {

inline constexpr double kRuleBand = 4.0;
// Coordinates the rule analysis takes, at most this far from the origin.
inline constexpr double kMaxRuleCoordinate = 1e7;

class RuleIndex {
public:
    // Ready for rules (built again when rules changed without the index).
    void Sync(const std::vector<RuleSegment>& rules);
    // Calls visit(i) for every segment whose position lies within
    // [lo, hi] (visit may change anything but the vector's layout).
    template <class Visit>
    void ForEach(const std::vector<RuleSegment>& rules, double lo, double hi, Visit&& visit) const;
    void Append(std::vector<RuleSegment>& rules, const RuleSegment& segment);
    // Position of rules[i] changed from oldPosition.
    void Moved(const std::vector<RuleSegment>& rules, std::size_t i, double oldPosition);
    // Removes rules[i]; the last segment takes its place.
    void Remove(std::vector<RuleSegment>& rules, std::size_t i);

private:
    static long long Band(double position);
    void File(long long band, std::uint32_t i);
    void Unfile(long long band, std::uint32_t i);
    void Remember(const std::vector<RuleSegment>& rules);

    // Each band's segment numbers in ascending order.
    std::unordered_map<long long, std::vector<std::uint32_t>> bands;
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

// The indices of one tokenizer's four rule vectors.
struct RuleIndexes {
    const void* owner{nullptr};
    RuleIndex horizontalRules, horizontalRuns, verticalRules, verticalRuns;
};

// The segment intersection of the shape analysis: the point where segment a
// meets segment b, both ranges widened by t; parallel (|d| < t^2): false.
bool SegmentsIntersect(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
                       double by2, double t, double& x, double& y);

}  // namespace Corvane::Morx
