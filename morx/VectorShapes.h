#pragma once
// The shape analysis' index of the tokenizer's content regions: regions
// filed by the cells of a kRegionCell grid they touch (a region of more
// than kMaxRegionCells cells in a list of its own), so that merging a
// rectangle looks at its neighbourhood only. A region that grows is filed
// in its new cells only, and the serials of removed regions leave a cell
// when it is next looked at. List order is the order in which regions were
// made, which the serial numbers keep.
//
// Regions the index made lie apart (no two touch): after a region has
// taken the rectangle in, only a region meeting the union outside the
// region's old box can touch it, so a drawing whose strokes fall inside
// one large region costs a look at the stroke's own cells.

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "morx/layout/LayoutRecords.h"

namespace Corvane::Morx {

class RegionIndex {
public:
    static constexpr double kRegionCell = 64.0;
    static constexpr long long kMaxRegionCells = 1024;

    // Merges x1..x2 x y1..y2 (ordered, whole numbers) into regions: the
    // earliest region it overlaps (edges included) takes the union, which
    // then goes on to the earliest other region it overlaps, the region
    // before giving it up and leaving the list; or it becomes a new region.
    void Merge(std::list<ContentRegion>& regions, double x1, double y1, double x2, double y2, int drawOrder);

private:
    struct Filed {
        std::list<ContentRegion>::iterator at;
        std::uint64_t serial;
        // The cells it is filed in (none when cx0 > cx1), or in the large list.
        long long cx0{0}, cy0{0}, cx1{-1}, cy1{-1};
        bool large{false};
    };
    void Rebuild(std::list<ContentRegion>& regions);
    void File(Filed& f);
    template <class Visit>
    void Near(double x1, double y1, double x2, double y2, Visit&& visit);

    std::unordered_map<long long, std::vector<std::uint64_t>> cells;
    std::vector<std::uint64_t> large;
    std::unordered_map<std::uint64_t, Filed> bySerial;
    std::uint64_t nextSerial{0};
    std::size_t size{0};
    const void* owner{nullptr};
    // No two regions touch (true of every list the index made from empty).
    bool apart{false};
};

}  // namespace Corvane::Morx
