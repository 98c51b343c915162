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
    void Unfile(long long band, std::uint32_t i);
    void Remember(const std::vector<RuleSegment>& rules);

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
    std::vector<std::uint32_t> hits;
    for (long long b = b0; b <= b1; ++b) {
        const auto it = bands.find(b);
        if (it == bands.end()) continue;
        for (std::uint32_t i : it->second)
            if (i < rules.size() && rules[i].position >= lo && rules[i].position <= hi) hits.push_back(i);
    }
    // Vector order, as a plain scan would meet them.
    std::sort(hits.begin(), hits.end());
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
