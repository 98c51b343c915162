#include "morx/VectorShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bast/Error.h"
#include "morx/Draw.h"
#include "morx/Errors.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

// ---- content regions

namespace {

long long RegionCellOf(double v)
{
    return (long long)std::floor(std::clamp(v, -1e8, 1e8) / RegionIndex::kRegionCell);
}

long long RegionCellKey(long long cx, long long cy) { return cx * 4000003LL + cy; }

bool RegionsTouch(const ContentRegion& r, double x1, double y1, double x2, double y2)
{
    return r.x1 <= x2 && x1 <= r.x2 && r.y1 <= y2 && y1 <= r.y2;
}

}  // namespace

void RegionIndex::File(Filed& f)
{
    if (f.large) return;
    const ContentRegion& r = *f.at;
    const long long cx0 = RegionCellOf(r.x1), cx1 = RegionCellOf(r.x2);
    const long long cy0 = RegionCellOf(r.y1), cy1 = RegionCellOf(r.y2);
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxRegionCells) {
        f.large = true;
        large.push_back(f.serial);
        return;
    }
    // A region only grows: the cells it was filed in hold it already.
    auto add = [&](long long cx, long long cy) { cells[RegionCellKey(cx, cy)].push_back(f.serial); };
    for (long long cx = cx0; cx <= cx1; ++cx) {
        if (cx < f.cx0 || cx > f.cx1) {
            for (long long cy = cy0; cy <= cy1; ++cy) add(cx, cy);
            continue;
        }
        for (long long cy = cy0; cy <= cy1 && cy < f.cy0; ++cy) add(cx, cy);
        for (long long cy = std::max(cy0, f.cy1 + 1); cy <= cy1; ++cy) add(cx, cy);
    }
    f.cx0 = cx0, f.cx1 = cx1, f.cy0 = cy0, f.cy1 = cy1;
}

void RegionIndex::Rebuild(std::list<ContentRegion>& regions)
{
    cells.clear();
    large.clear();
    bySerial.clear();
    apart = regions.empty();
    for (auto it = regions.begin(); it != regions.end(); ++it) {
        Filed& f = bySerial.emplace(nextSerial, Filed{it, nextSerial}).first->second;
        ++nextSerial;
        File(f);
    }
    size = regions.size();
    owner = &regions;
}

template <class Visit>
void RegionIndex::Near(double x1, double y1, double x2, double y2, Visit&& visit)
{
    const long long cx0 = RegionCellOf(x1), cx1 = RegionCellOf(x2);
    const long long cy0 = RegionCellOf(y1), cy1 = RegionCellOf(y2);
    // Removed regions leave the lists looked at.
    auto sweep = [&](std::vector<std::uint64_t>& v, bool inCells) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const auto it = bySerial.find(v[i]);
            if (it == bySerial.end()) continue;
            v[kept++] = v[i];
            if (!inCells || !it->second.large) visit(it->second);
        }
        v.resize(kept);
    };
    const long long span = (cx1 - cx0 + 1) * (cy1 - cy0 + 1);
    if (std::size_t(span) > bySerial.size() + 64) {
        for (const auto& [s, f] : bySerial) visit(f);
        return;
    }
    for (long long cx = cx0; cx <= cx1; ++cx)
        for (long long cy = cy0; cy <= cy1; ++cy) {
            const auto it = cells.find(RegionCellKey(cx, cy));
            if (it == cells.end()) continue;
            sweep(it->second, true);
            if (it->second.empty()) cells.erase(it);
        }
    sweep(large, false);
}

void RegionIndex::Merge(std::list<ContentRegion>& regions, double x1, double y1, double x2, double y2, int drawOrder)
{
    if (owner != &regions || size != regions.size()) Rebuild(regions);
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t absorber = none;
    ContentRegion before;  // the absorber's box before it took the rectangle in
    for (;;) {
        // The earliest region other than the absorber that the rectangle touches.
        const Filed* first = nullptr;
        auto consider = [&](const Filed& f) {
            if (f.serial == absorber || !RegionsTouch(*f.at, x1, y1, x2, y2)) return;
            if (first == nullptr || f.serial < first->serial) first = &f;
        };
        if (absorber == none || !apart) {
            Near(x1, y1, x2, y2, consider);
        } else {
            // Regions apart: one touching the union meets it outside the
            // absorber's old box, in one of the strips around it.
            if (x1 < before.x1) Near(x1, y1, before.x1, y2, consider);
            if (before.x2 < x2) Near(before.x2, y1, x2, y2, consider);
            if (y1 < before.y1) Near(before.x1, y1, before.x2, before.y1, consider);
            if (before.y2 < y2) Near(before.x1, before.y2, before.x2, y2, consider);
        }
        if (first == nullptr) break;
        ContentRegion& r = *first->at;
        before = r;
        r.x1 = std::min(r.x1, x1), r.y1 = std::min(r.y1, y1);
        r.x2 = std::max(r.x2, x2), r.y2 = std::max(r.y2, y2);
        x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
        const std::uint64_t kept = first->serial;
        if (const auto old = bySerial.find(absorber); old != bySerial.end()) {
            regions.erase(old->second.at);
            bySerial.erase(old);
        }
        absorber = kept;
        File(bySerial.find(kept)->second);
    }
    if (absorber == none) {
        ContentRegion r;
        r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2, r.drawOrder = drawOrder;
        regions.push_back(r);
        Filed& f = bySerial.emplace(nextSerial, Filed{std::prev(regions.end()), nextSerial}).first->second;
        ++nextSerial;
        File(f);
    }
    size = regions.size();
}

void Draw::AddRegion(int x1, int y1, int x2, int y2, int drawOrder)
{
    if (!tokenizer) return;
    if (x1 == x2) --x1, ++x2;
    if (y1 == y2) --y1, ++y2;
    if (!regionIndex) regionIndex = std::make_shared<RegionIndex>();
    regionIndex->Merge(tokenizer->contentRegions, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                       std::max(y1, y2), drawOrder);
}

// ---- painted paths

void Draw::AddPath(const std::vector<PathPoint>& points, const std::vector<int>& commands, int count,
                   const std::vector<PathPoint>& clip, const std::vector<int>& clipCommands, int maxX, int minY,
                   int minX, int maxY, int drawOrder, bool findBoxes, bool countPoints, bool fill, bool record)
{
    constexpr const char* fn = "Corvane::Morx::Draw::AddPath";
    if (count < 0 || std::size_t(count) > points.size() || points.size() != commands.size())
        CORVANE_THROW(wrongParam, fn, Bast::ToWStr((unsigned long long)points.size()));
    if (count < 2 || !tokenizer) return;
    if (countPoints) tokenizer->pathPointCount += count;
    if (findBoxes && (count < 4 || count > 35)) return;
    if (!tokenizer->drawSettings.convertVectors && !fill && !record) return;
    // The clip's box, negative coordinates counting as 0.
    double cx0 = std::numeric_limits<double>::max(), cy0 = cx0, cx1 = 0, cy1 = 0;
    for (std::size_t i = 0; i < clip.size() && i < clipCommands.size(); ++i) {
        const auto [x, y] = clip[i];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        cx1 = std::max(cx1, x), cy1 = std::max(cy1, y);
        cx0 = std::min(cx0, std::max(x, 0.0)), cy0 = std::min(cy0, std::max(y, 0.0));
    }
    if (cx0 > cx1) cx0 = cx1;
    if (cy0 > cy1) cy0 = cy1;
    const LayoutPoint quad[4] = {{cx0, cy0}, {cx1, cy0}, {cx1, cy1}, {cx0, cy1}};
    if (!(maxX > 0 || maxY > 0)) return;
    const int clipLeft = SaturatedInt(cx0), clipTop = SaturatedInt(cy0);
    const int clipRight = SaturatedInt(cx1), clipBottom = SaturatedInt(cy1);
    if (!RectsOverlap(minX, minY, maxX, maxY, clipLeft, clipTop, clipRight, clipBottom)) return;
    if (findBoxes) {
        std::vector<LayoutPoint> p;
        p.reserve(std::size_t(count));
        double l = std::numeric_limits<double>::max(), t = l, r = -l, b = -l;
        for (int i = 0; i < count; ++i) {
            const auto [x, y] = points[std::size_t(i)];
            if (!std::isfinite(x) || !std::isfinite(y)) return;
            p.push_back({x, y});
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
        const int left = SaturatedInt(l), top = SaturatedInt(t);
        const int w = SaturatedInt(r) - left, h = SaturatedInt(b) - top;
        if (count > 20 || w <= 5 || h <= 5 || std::max(w, h) <= 12 || drawOrder <= 0) return;
        int inside = 0;
        for (int i = 1; i <= 9; ++i)
            for (int j = 1; j <= 9; ++j) {
                const LayoutPoint s{left + w * 0.1 * i, top + h * 0.1 * j};
                if (HitTestPolyline(count, true, 2, s, p.data()) != 0 && HitTestPolyline(4, true, 2, s, quad) != 0)
                    ++inside;
            }
        if (inside <= 64) return;
        tokenizer->lastBoxDrawOrder = std::max(tokenizer->lastBoxDrawOrder, drawOrder);
        tokenizer->firstBoxDrawOrder =
            tokenizer->firstBoxDrawOrder == 0 ? drawOrder : std::min(tokenizer->firstBoxDrawOrder, drawOrder);
        tokenizer->boxAreas.push_back({double(left), double(top), double(left + w), double(top + h), drawOrder});
        tokenizer->boxOutlines.push_back({drawOrder, std::move(p)});
        return;
    }
    if (record) {
        Tokenizer& t = *tokenizer;
        const int cx = std::min(clipRight, std::max(maxX, 0)), cy = std::min(clipBottom, std::max(maxY, 0));
        t.drawnMaxX = std::max(t.drawnMaxX, cx);
        t.drawnMaxY = std::max(t.drawnMaxY, cy);
        if (minX < t.drawnMinX || t.drawnMinX < 0) t.drawnMinX = std::max(minX, clipLeft);
        if (minY < t.drawnMinY || t.drawnMinY < 0) t.drawnMinY = std::max(minY, clipTop);
        if (passFlags.recordRegions && minX <= cx && minY <= cy) AddRegion(minX, minY, cx, cy, drawOrder);
        if (minX == cx && minY == cy) t.translucentOrShaded = true;
        return;
    }
    // Shapes for the document writers' vector output are not made by this
    // frame: paths reach here for them only when shapes replace the page
    // image, which no writer asks for yet.
}

}  // namespace Corvane::Morx
