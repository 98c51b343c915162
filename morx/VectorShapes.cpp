/*
 * Turns painted paths into the tokenizer's content regions, box outlines and shape records.
 * AddPath first drops paths that miss the clip and then sends the path one way: to the box search,
 * to the drawn extent and its regions, to filled polygons, or to strokes cut by the clip. Regions
 * go through RegionIndex::Merge, which keeps a grid over the tokenizer's region list so that a new
 * rectangle meets only its neighbours. Fills are split into contours and holes are joined to their
 * outer contour before AddShapePolygon writes them. Strokes and polygons end as records pushed to
 * the front of one bounded list, so that list runs from newest to oldest.
 */
#include "morx/VectorShapes.h"

#include <algorithm>
#include <climits>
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
    // The clamp keeps the quotient small enough for the cast. Floor, not truncation, keeps cells
    // the same width on both sides of 0: truncated, -0.5 and 0.5 of a cell would both land in cell
    // 0.
    return (long long)std::floor(std::clamp(v, -1e8, 1e8) / RegionIndex::kRegionCell);
}

// Two cells that shared a key would only share a list: Merge tests the real box of each candidate,
// so a clash costs time but changes no result.
long long RegionCellKey(long long cx, long long cy) { return cx * 4000003LL + cy; }

bool RegionsTouch(const ContentRegion& r, double x1, double y1, double x2, double y2)
{
    // Edges count as touching: 0..10 and 10..20 meet at 10 and are merged.
    return r.x1 <= x2 && x1 <= r.x2 && r.y1 <= y2 && y1 <= r.y2;
}

// Whether the closed polygon of count points is a rectangle with sides
// along the axes, of some width and height (a last point repeating the
// first is allowed), and s lies in it, edges included. Such a point is
// inside or on the polygon for HitTestPolyline, whatever its tolerance.
bool InAxisRectangle(const LayoutPoint* p, int count, const LayoutPoint& s)
{
    // Five points are taken only when the last repeats the first exactly; a nearly closed outline
    // goes to the general hit test.
    if (count == 5 && (p[4].x != p[0].x || p[4].y != p[0].y)) return false;
    if (count != 4 && count != 5) return false;
    // Sides must alternate between the two directions, and this one settles which parity runs
    // along x. For (0,0) (10,0) (10,5) (0,5) it is true, so sides 0 and 2 need equal y and sides 1
    // and 3 equal x.
    const bool across = p[0].y == p[1].y;  // the first side runs along x
    for (int i = 0; i < 4; ++i) {
        const LayoutPoint& a = p[i];
        const LayoutPoint& b = p[(i + 1) % 4];
        if ((i % 2 == 0) == across ? a.y != b.y : a.x != b.x) return false;
    }
    const double x0 = std::min(p[0].x, p[2].x), x1 = std::max(p[0].x, p[2].x);
    const double y0 = std::min(p[0].y, p[2].y), y1 = std::max(p[0].y, p[2].y);
    // The strict comparisons of the corners refuse a rectangle without width or height, which the
    // side test above lets through.
    return x0 < x1 && y0 < y1 && x0 <= s.x && s.x <= x1 && y0 <= s.y && s.y <= y1;
}

}  // namespace

// Files a region in the cells its box covers, or adds the cells it has gained since it was last
// filed. It must run after each change of the box, or Near would miss the region in its new cells.
void RegionIndex::File(Filed& f)
{
    // A large region stays large, because boxes only grow; its entry in the large list covers any
    // size.
    if (f.large) return;
    const ContentRegion& r = *f.at;
    const long long cx0 = RegionCellOf(r.x1), cx1 = RegionCellOf(r.x2);
    const long long cy0 = RegionCellOf(r.y1), cy1 = RegionCellOf(r.y2);
    // Serials already put in cells stay there when a region becomes large. Near skips them in the
    // cells, so the region is visited through the large list only.
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxRegionCells) {
        f.large = true;
        large.push_back(f.serial);
        return;
    }
    // A region only grows: the cells it was filed in hold it already.
    auto add = [&](long long cx, long long cy) { cells[RegionCellKey(cx, cy)].push_back(f.serial); };
    for (long long cx = cx0; cx <= cx1; ++cx) {
        // A column outside the old range is new over its full height. In an old column only the
        // rows above and below the old ones are new: filed in rows 2..4 and now covering 1..6, it
        // gains 1, 5 and 6.
        if (cx < f.cx0 || cx > f.cx1) {
            for (long long cy = cy0; cy <= cy1; ++cy) add(cx, cy);
            continue;
        }
        for (long long cy = cy0; cy <= cy1 && cy < f.cy0; ++cy) add(cx, cy);
        for (long long cy = std::max(cy0, f.cy1 + 1); cy <= cy1; ++cy) add(cx, cy);
    }
    f.cx0 = cx0, f.cx1 = cx1, f.cy0 = cy0, f.cy1 = cy1;
}

// Files the whole list afresh. Serials are handed out in list order, so the lowest serial among
// some regions is also the earliest of them in the list, which Merge relies on.
void RegionIndex::Rebuild(std::list<ContentRegion>& regions)
{
    cells.clear();
    large.clear();
    bySerial.clear();
    // Only a list that starts empty is known to hold regions that do not touch one another, since
    // Merge then built all of it. Regions found already in the list may overlap, and the shortcut
    // in Merge must stay off for them.
    apart = regions.empty();
    for (auto it = regions.begin(); it != regions.end(); ++it) {
        Filed& f = bySerial.emplace(nextSerial, Filed{it, nextSerial}).first->second;
        ++nextSerial;
        File(f);
    }
    // Size and owner are what Merge compares to notice that the list was replaced, or grew or
    // shrank without the index.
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
            // A region filed in several cells is visited once for each, so a visitor must bear
            // repeats; the one in Merge only keeps the lowest serial.
            if (!inCells || !it->second.large) visit(it->second);
        }
        v.resize(kept);
    };
    const long long span = (cx1 - cx0 + 1) * (cy1 - cy0 + 1);
    // When the window has far more cells than there are regions, going through the regions is
    // cheaper. With 10 regions that happens from 75 cells on. The order of visits then differs, so
    // a visitor must not depend on it.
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
    // Iterators held by the index are of use only while it matches this very list, so this check
    // must come before any other step.
    if (owner != &regions || size != regions.size()) Rebuild(regions);
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t absorber = none;
    ContentRegion before;  // the absorber's box before it took the rectangle in
    // Each round after the first erases one region, so the loop ends at the latest when a single
    // region is left.
    for (;;) {
        // The earliest region other than the absorber that the rectangle touches.
        const Filed* first = nullptr;
        auto consider = [&](const Filed& f) {
            // The absorber always touches its own box and would be found again without end if it
            // were not left out.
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
        // The old box must be copied before the region grows, as the strips of the next round are
        // measured around it.
        before = r;
        r.x1 = std::min(r.x1, x1), r.y1 = std::min(r.y1, y1);
        r.x2 = std::max(r.x2, x2), r.y2 = std::max(r.y2, y2);
        x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
        const std::uint64_t kept = first->serial;
        // In the first round the absorber is still none, a serial no region has, so nothing is
        // erased. Later the previous absorber goes, its whole box being part of the new one.
        if (const auto old = bySerial.find(absorber); old != bySerial.end()) {
            regions.erase(old->second.at);
            bySerial.erase(old);
        }
        absorber = kept;
        File(bySerial.find(kept)->second);
    }
    // Nothing was touched: the rectangle becomes a region at the end of the list under the highest
    // serial so far, which keeps serials in list order.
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
    // A rectangle without width or height is widened by one on both sides so that it has an area:
    // x 5..5 becomes 4..6. The test comes before the corners are sorted, which is harmless because
    // it asks for equality only.
    if (x1 == x2) --x1, ++x2;
    if (y1 == y2) --y1, ++y2;
    if (!regionIndex) regionIndex = std::make_shared<RegionIndex>();
    regionIndex->Merge(tokenizer->contentRegions, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                       std::max(y1, y2), drawOrder);
}

// ---- painted paths

void Draw::AddPath(const std::vector<PathPoint>& points, const std::vector<int>& commands, int count,
                   const std::vector<PathPoint>& clip, const std::vector<int>& clipCommands, int maxX, int minY,
                   int minX, int maxY, int drawOrder, bool findBoxes, bool countPoints, bool fill, bool record,
                   const double* widths, std::uint32_t colour, double lineWidth)
{
    constexpr const char* fn = "Corvane::Morx::Draw::AddPath";
    // Bad counts throw even when there is no tokenizer. The checks let the loops below index
    // points and commands up to count without testing again.
    if (count < 0 || std::size_t(count) > points.size() || points.size() != commands.size())
        CORVANE_THROW(wrongParam, fn, Bast::ToWStr((unsigned long long)points.size()));
    if (count < 2 || !tokenizer) return;
    // Points are counted before the filters below, so a path that is dropped later still adds to
    // the total.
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
    // True only when the clip had no finite point; its box then shrinks to the origin.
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
            // One coordinate that is not finite rules out the whole path as a box, while a stroke
            // only loses the segments that use it.
            if (!std::isfinite(x) || !std::isfinite(y)) return;
            p.push_back({x, y});
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
        const int left = SaturatedInt(l), top = SaturatedInt(t);
        const int w = SaturatedInt(r) - left, h = SaturatedInt(b) - top;
        // Both sides must be over 5 and the longer one over 12: 6 by 13 passes, 12 by 12 does not.
        // The draw order must be above 0 because firstBoxDrawOrder uses 0 for no box yet.
        if (count > 20 || w <= 5 || h <= 5 || std::max(w, h) <= 12 || drawOrder <= 0) return;
        // Of 81 samples more than 64 must lie inside: the count stops
        // once 17 have not.
        int inside = 0, outside = 0;
        const auto in = [](const LayoutPoint* polygon, int n, const LayoutPoint& s) {
            // The rectangle test is a cheap way to a yes. Its no proves nothing, so the hit test
            // then decides.
            return InAxisRectangle(polygon, n, s) || HitTestPolyline(n, true, 2, s, polygon) != 0;
        };
        for (int i = 1; i <= 9 && outside < 17; ++i)
            for (int j = 1; j <= 9 && outside < 17; ++j) {
                // Samples lie at tenths of the box from 10% to 90%, never on its border. Each must
                // be within the path and within the clip's bounding box.
                const LayoutPoint s{left + w * 0.1 * i, top + h * 0.1 * j};
                if (in(p.data(), count, s) && in(quad, 4, s)) ++inside;
                else ++outside;
            }
        if (inside <= 64) return;
        tokenizer->lastBoxDrawOrder = std::max(tokenizer->lastBoxDrawOrder, drawOrder);
        tokenizer->firstBoxDrawOrder =
            tokenizer->firstBoxDrawOrder == 0 ? drawOrder : std::min(tokenizer->firstBoxDrawOrder, drawOrder);
        tokenizer->boxAreas.push_back({double(left), double(top), double(left + w), double(top + h), drawOrder});
        // The vertices are moved out, so this has to stay the last use of p.
        tokenizer->boxOutlines.push_back({drawOrder, std::move(p)});
        return;
    }
    if (record) {
        Tokenizer& t = *tokenizer;
        const int cx = std::min(clipRight, std::max(maxX, 0)), cy = std::min(clipBottom, std::max(maxY, 0));
        t.drawnMaxX = std::max(t.drawnMaxX, cx);
        t.drawnMaxY = std::max(t.drawnMaxY, cy);
        // A negative minimum means that nothing has been recorded yet, so the first path sets it
        // whatever its position.
        if (minX < t.drawnMinX || t.drawnMinX < 0) t.drawnMinX = std::max(minX, clipLeft);
        if (minY < t.drawnMinY || t.drawnMinY < 0) t.drawnMinY = std::max(minY, clipTop);
        // Cutting to the clip can leave the right or bottom edge before the left or top one; such
        // a box gives no region.
        if (passFlags.recordRegions && minX <= cx && minY <= cy) AddRegion(minX, minY, cx, cy, drawOrder);
        if (minX == cx && minY == cy) t.translucentOrShaded = true;
        return;
    }
    if (fill) {
        // The vectors may be longer than count, so only the part in use is copied. A fill is not
        // cut by the clip: having met the clip's box is enough.
        AddFilledShapes(std::vector<PathPoint>(points.begin(), points.begin() + count),
                        std::vector<int>(commands.begin(), commands.begin() + count), count, drawOrder, colour,
                        lineWidth);
        return;
    }
    // A stroke: its segments, cut by the clip.
    std::vector<LayoutPoint> clipVertices;
    int clipSubpaths = 0;
    for (std::size_t i = 0; i < clip.size() && i < clipCommands.size(); ++i) {
        if (!std::isfinite(clip[i].first) || !std::isfinite(clip[i].second)) continue;
        if (clipCommands[i] == 0) ++clipSubpaths;
        clipVertices.push_back({clip[i].first, clip[i].second});
    }
    // A clip whose right or bottom edge is at 20 or less is not used for cutting, and the strokes
    // are then added whole.
    const bool usable = clipRight > 20 && clipBottom > 20;
    const double tolerance = tokenizer->options.GetPathTolerance();
    std::vector<LayoutPoint> polygon;
    bool convex = false;
    // Only a clip of one subpath with at least three finite vertices is used as drawn. Any other
    // is replaced by its bounding box, for which convex stays false, so that the general cutting
    // below handles it.
    if (clipSubpaths <= 1 && clipVertices.size() > 2) {
        polygon = clipVertices;
        std::size_t m = polygon.size();
        if (Distance(polygon.front(), polygon.back()) < 0.01) --m;
        bool anyPair = false, allInside = true;
        // In a convex polygon the line from a vertex to the next but one stays inside, so its
        // middle does too. At the inner corner of an L the middle falls outside, and the clip
        // counts as not convex.
        for (std::size_t i = 0; i < m && allInside; ++i) {
            const LayoutPoint& a = polygon[i];
            const LayoutPoint& b = polygon[(i + 2) % m];
            if (!(Distance(a, b) > 0.1)) continue;
            anyPair = true;
            const LayoutPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            if (HitTestPolyline(int(polygon.size()), true, tolerance, mid, polygon.data()) == 0) allInside = false;
        }
        convex = anyPair && allInside;
    } else {
        polygon.assign(quad, quad + 4);
    }
    const int edges = int(polygon.size());
    auto inside = [&](const LayoutPoint& q) {
        return HitTestPolyline(edges, true, tolerance, q, polygon.data()) != 0;
    };
    // Widths that differ by rounding only are one width, so that the
    // segments of one stroke join again in the writers.
    double lastWidth = lineWidth;
    // A width of -1 stands for the path's own line width. The result depends on the call before:
    // after 1.0, a width of 1.0000005 gives 1.0 again, while 1.00001 becomes the new width to
    // compare with.
    auto widthAt = [&](int i) {
        const double w = widths && widths[i] != -1.0 ? widths[i] : lineWidth;
        if (std::fabs(w - lastWidth) <= 1e-6 * std::max(1.0, std::fabs(lastWidth))) return lastWidth;
        return lastWidth = w;
    };
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if (commands[std::size_t(i)] == 0) first = i;
        LayoutPoint a{points[std::size_t(i)].first, points[std::size_t(i)].second}, b;
        // A command of 2 marks a point that is drawn to and then joined to the start of its
        // subpath. Commands 0 1 1 2 give the segments 0-1, 1-2, 2-3 and 3-0.
        if (commands[std::size_t(i)] == 2) {
            b = {points[std::size_t(first)].first, points[std::size_t(first)].second};
        } else if (i + 1 < count && commands[std::size_t(i) + 1] != 0) {
            b = {points[std::size_t(i) + 1].first, points[std::size_t(i) + 1].second};
        } else {
            continue;
        }
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
        // A closing point that repeats the start draws nothing more.
        if (a.x == b.x && a.y == b.y) continue;
        // The width is asked for after the skips, so a segment that is not drawn does not change
        // the width the next one is compared with.
        const double w = widthAt(i);
        if (!tokenizer->options.ClipLines || !usable) {
            AddShapeLine(a.x, a.y, b.x, b.y, w, colour, drawOrder);
            continue;
        }
        if (convex) {
            const bool ina = inside(a), inb = inside(b);
            // Two ends inside mean the whole segment is inside, which holds for a convex clip
            // only.
            if (ina && inb) {
                AddShapeLine(a.x, a.y, b.x, b.y, w, colour, drawOrder);
                continue;
            }
            LayoutPoint cut[3];
            int found = 0;
            // A line through a corner can be reported by both edges that meet there, so three
            // crossings are possible. The limit also keeps the array from overflowing.
            for (int e = 0; e < edges && found < 3; ++e) {
                const LayoutPoint& c = polygon[std::size_t(e)];
                const LayoutPoint& d = polygon[std::size_t((e + 1) % edges)];
                double x, y;
                if (SegmentsIntersect(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, 0.05, x, y)) cut[found++] = {x, y};
            }
            // Two of the three may be the same corner; the farthest pair still spans the full
            // piece.
            if (found == 3) {
                // The two farthest apart.
                int p = 0, q = 1;
                double best = Distance(cut[0], cut[1]);
                if (Distance(cut[0], cut[2]) > best) best = Distance(cut[0], cut[2]), p = 0, q = 2;
                if (Distance(cut[1], cut[2]) > best) p = 1, q = 2;
                AddShapeLine(cut[p].x, cut[p].y, cut[q].x, cut[q].y, w, colour, drawOrder);
            } else if (found == 2) {
                AddShapeLine(cut[0].x, cut[0].y, cut[1].x, cut[1].y, w, colour, drawOrder);
            } else if (found == 1) {
                if (ina) AddShapeLine(cut[0].x, cut[0].y, a.x, a.y, w, colour, drawOrder);
                else if (inb) AddShapeLine(cut[0].x, cut[0].y, b.x, b.y, w, colour, drawOrder);
            }
            continue;
        }
        // Any clip: the pieces between the crossings whose middles lie inside.
        std::vector<std::pair<double, LayoutPoint>> cuts;
        for (int e = 0; e < edges; ++e) {
            const LayoutPoint& c = polygon[std::size_t(e)];
            const LayoutPoint& d = polygon[std::size_t((e + 1) % edges)];
            double x, y;
            if (!SegmentsIntersect(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, 0.05, x, y)) continue;
            const LayoutPoint q{x, y};
            // Two edges sharing a corner report the same crossing; without this test it would
            // split off a tiny piece.
            if (!cuts.empty() && Distance(cuts.back().second, q) < 0.05) continue;
            cuts.push_back({Distance(a, q), q});
        }
        std::stable_sort(cuts.begin(), cuts.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        LayoutPoint from = a;
        // The end is added after the sort as the last cut, so that the final piece is tested too.
        // For a segment 0..30 over a clip 10..20 the cuts are 10, 20 and 30, the middles 5, 15 and
        // 25, and only 10..20 is added.
        cuts.push_back({Distance(a, b), b});
        for (const auto& [distance, to] : cuts) {
            const LayoutPoint mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
            if (Distance(from, to) > 0 && inside(mid)) AddShapeLine(from.x, from.y, to.x, to.y, w, colour, drawOrder);
            from = to;
        }
    }
}

// ---- shapes

bool Draw::ShapeRoom(std::size_t records)
{
    // Callers ask for all the records of a shape at once and before the first is added, so a
    // polygon is written in full or left out.
    if (tokenizer->shapes->size() + records <= kMaxShapeRecords) return true;
    ++shapesLeftOut;
    return false;
}

void Draw::AddShapeLine(double x1, double y1, double x2, double y2, double width, std::uint32_t colour,
                        int drawOrder)
{
    if (!ShapeRoom(1)) return;
    Tokenizer& t = *tokenizer;
    const int tx1 = PointsToTwips(x1), ty1 = PointsToTwips(y1), tx2 = PointsToTwips(x2), ty2 = PointsToTwips(y2);
    const int top = std::min(ty1, ty2);
    // A top of -1 means that no shape has set it yet.
    if (t.shapesTop == -1 || top < t.shapesTop) t.shapesTop = top;
    t.shapes->push_front(Shape(tx1, ty1, tx2, ty2, width, ShapeType::Segment, PackShapeColor(colour), drawOrder));
    // The current position is set when the list gets its first record; later records go in front
    // of it.
    if (t.shapes->size() == 1) t.currentShape = ShapeIterator(t.shapes, t.shapes->begin());
}

// Writes one polygon as a start record, then its vertices, the last one marked as the end. The
// points are turned into twips in place, so the caller must hand over a copy it no longer needs.
void Draw::AddShapePolygon(std::vector<PathPoint>& points, int count, int drawOrder, std::uint32_t colour,
                           bool closed, const int* commands, double lineWidth)
{
    if (!tokenizer || count <= 0 || std::size_t(count) > points.size()) return;
    Tokenizer& t = *tokenizer;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int i = 0; i < count; ++i) {
        PathPoint& q = points[std::size_t(i)];
        q = {double(PointsToTwips(q.first)), double(PointsToTwips(q.second))};
        left = std::min(left, int(q.first)), right = std::max(right, int(q.first));
        top = std::min(top, int(q.second)), bottom = std::max(bottom, int(q.second));
    }
    if (t.shapesTop == -1 || t.shapesTop > top) t.shapesTop = top;
    // A shape thinner than a point is widened to one, so that it shows.
    static const int kRectangleCommands[4] = {0, 1, 1, 2};
    const long long h = (long long)bottom - top, w = (long long)right - left;
    // Four points are overwritten below, hence the least count of 4. The rectangle is drawn from
    // the box alone: a shape 5 twips high and 400 wide with its top at 100 becomes one from 100 to
    // 120.
    if (!t.drawSettings.keepChainOrder && count >= 4) {
        bool replaced = false;
        if (h >= 0 && h < 20 && w > 20) {
            points[0] = {double(left), double(top) + 20}, points[1] = {double(right), double(top) + 20};
            points[2] = {double(right), double(top)}, points[3] = {double(left), double(top)};
            bottom = top + 20;
            replaced = true;
        } else if (w >= 0 && w <= 17 && h > 20) {
            points[0] = {double(left), double(bottom)}, points[1] = {double(left) + 20, double(bottom)};
            points[2] = {double(left) + 20, double(top)}, points[3] = {double(left), double(top)};
            right = left + 20;
            replaced = true;
        }
        if (replaced) {
            // The old commands no longer fit the four new vertices and are replaced with them.
            // Without commands the closed flag goes on deciding.
            count = 4;
            if (commands) commands = kRectangleCommands;
        }
    }
    // A closed subpath repeats its start vertex as one more record, and the start record must
    // announce it. Commands 0 1 1 2 have one extra: the start record says 5, and 4 corners and the
    // repeated first one follow.
    int extra = 0;
    if (commands) {
        bool open = false;
        for (int i = 0; i < count; ++i) {
            if (commands[i] == 0) open = true;
            else if (commands[i] == 2 && open) ++extra, open = false;
        }
    } else {
        extra = closed ? 1 : 0;
    }
    if (!ShapeRoom(std::size_t(count + extra) + 1)) return;
    const std::int32_t packed = PackShapeColor(colour);
    auto add = [&](const Shape& s) {
        t.shapes->push_front(s);
        if (t.shapes->size() == 1) t.currentShape = ShapeIterator(t.shapes, t.shapes->begin());
    };
    // The start record holds the box and, in the place where the others hold the colour, the
    // number of vertex records that follow it.
    add(Shape(left, top, right, bottom, lineWidth, ShapeType::PolygonStart, count + extra, drawOrder));
    auto vertex = [&](int i, ShapeType type) {
        const PathPoint& q = points[std::size_t(i)];
        add(Shape(int(std::trunc(q.first + 0.4)), int(std::trunc(q.second + 0.4)), 0, 0, lineWidth, type, packed,
                  drawOrder));
    };
    int start = 0;
    for (int i = 0; i < count; ++i) {
        const int c = commands ? commands[i] : 1;
        if (commands && c == 0) start = i;
        // Exactly one vertex record may be the end, so the last point is handled apart: if the
        // contour closes, the repeated start takes that mark instead.
        const bool last = i + 1 == count;
        if (!last) {
            vertex(i, ShapeType::PolygonPoint);
            if (c == 2) vertex(start, ShapeType::PolygonPoint);
            continue;
        }
        const bool closes = commands ? c == 2 : closed;
        if (closes) {
            vertex(i, ShapeType::PolygonPoint);
            vertex(start, ShapeType::PolygonEnd);
        } else {
            vertex(i, ShapeType::PolygonEnd);
        }
    }
}

namespace {

// Point tests (one per contour vertex) the hole search of one path may make.
constexpr long long kHoleSearchBudget = 10000000;

// One subpath of a fill with its bounding box. AddFilledShapes makes a contour only when it has a
// point for it, so points is never empty there.
struct Contour {
    std::vector<LayoutPoint> points;
    bool closed{false};
    double left{0}, top{0}, right{0}, bottom{0};
};

// Strict takes only the hit test's result 1, otherwise any result but 0 will do. The order of
// contours is decided strictly, the membership of a hole loosely.
bool InsideContour(const Contour& c, const LayoutPoint& q, double tolerance, bool strict)
{
    const int r = HitTestPolyline(int(c.points.size()), true, tolerance, q, c.points.data());
    return strict ? r == 1 : r != 0;
}

// Counts the vertices of inner that lie in outer. Callers ask for more than 1, so a single counted
// vertex does not make a contour a hole.
int PointsInside(const Contour& outer, const Contour& inner, double tolerance)
{
    int n = 0;
    for (const LayoutPoint& q : inner.points) n += InsideContour(outer, q, tolerance, false) ? 1 : 0;
    return n;
}

// The number of vertices a walk around the contour takes: a last vertex
// that repeats the first is left out.
std::size_t WalkSize(const Contour& c)
{
    const std::size_t n = c.points.size();
    return n > 1 && Distance(c.points.front(), c.points.back()) < 0.01 ? n - 1 : n;
}

// Exact equality is enough here, because the ends of a bridge are vertices taken from the contours
// themselves.
bool SamePoint(const LayoutPoint& a, const LayoutPoint& b) { return a.x == b.x && a.y == b.y; }

// Whether the bridge from o to h crosses an edge of the contours.
bool BridgeCrosses(const LayoutPoint& o, const LayoutPoint& h, const std::vector<const Contour*>& contours)
{
    for (const Contour* c : contours) {
        const std::size_t n = c->points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const LayoutPoint& a = c->points[i];
            const LayoutPoint& b = c->points[(i + 1) % n];
            // A last vertex within 0.1 of the first already closes the contour, so the short step
            // between them is no edge to test.
            if (i + 1 == n && Distance(a, b) < 0.1) continue;
            // Edges that end where the bridge starts or ends always meet it there; testing them
            // would refuse every bridge.
            if (SamePoint(a, o) || SamePoint(b, o) || SamePoint(a, h) || SamePoint(b, h)) continue;
            double x, y;
            if (SegmentsIntersect(o.x, o.y, h.x, h.y, a.x, a.y, b.x, b.y, 0.005, x, y)) return true;
        }
    }
    return false;
}

// The closest pair (vertex of a, vertex of b), a's vertices scanned first;
// a vertex of a marked in used is not taken.
bool ClosestPair(const Contour& a, const Contour& b, const std::vector<bool>& used, std::size_t& ia, std::size_t& ib)
{
    // On equal distances the pair found first stays. The used list may be shorter than the
    // contour, and an empty one leaves all vertices free. When no vertex is free the result is
    // false and the two indices are left as they were.
    bool any = false;
    double best = 0;
    const std::size_t na = WalkSize(a), nb = WalkSize(b);
    for (std::size_t i = 0; i < na; ++i) {
        if (i < used.size() && used[i]) continue;
        for (std::size_t j = 0; j < nb; ++j) {
            const double d = Distance(a.points[i], b.points[j]);
            if (!any || d < best) any = true, best = d, ia = i, ib = j;
        }
    }
    return any;
}

// One contour with holes as a single polygon; false when no bridges that
// cross no edge join them.
bool JoinHoles(Contour& outer, std::vector<Contour>& holes, bool wholePath, double tolerance,
               std::vector<LayoutPoint>& out)
{
    const std::size_t m = holes.size();
    // Holes inside holes form a chain: each inside the one before it.
    bool chain = m > 1, anyNested = false;
    for (std::size_t k = 1; k < m; ++k) {
        const bool nested = PointsInside(holes[k - 1], holes[k], tolerance) > 1;
        chain = chain && nested;
        anyNested = anyNested || nested;
    }
    // Holes of which only some are nested fit neither way of joining below, so the caller writes
    // the contours one by one.
    if (anyNested && !chain) return false;
    if (!chain && wholePath && outer.points.size() < m) {
        // A contour of few vertices gets a vertex near each hole, so that
        // the bridges stay short and apart.
        for (const Contour& hole : holes) {
            bool found = false;
            double best = 0;
            std::size_t at = 0;
            LayoutPoint foot{};
            const std::size_t n = outer.points.size();
            for (const LayoutPoint& v : hole.points)
                for (std::size_t e = 0; e < n; ++e) {
                    LayoutPoint f;
                    if (!ProjectOnSegment(outer.points[e], outer.points[(e + 1) % n], tolerance, v, f)) continue;
                    const double d = Distance(f, v);
                    if (!found || d < best) found = true, best = d, at = e, foot = f;
                }
            // The foot goes between the two ends of its edge. The vertex count is read again for
            // each hole, so later holes can use the new edges. This changes the outer contour,
            // which is why the caller passes a copy.
            if (found) outer.points.insert(outer.points.begin() + std::ptrdiff_t(at + 1), foot);
        }
    }
    std::vector<const Contour*> all{&outer};
    for (const Contour& h : holes) all.push_back(&h);
    std::vector<std::size_t> outerEnd(m), holeEnd(m);
    if (!chain) {
        std::vector<bool> used(outer.points.size(), false);
        for (std::size_t k = 0; k < m; ++k) {
            if (!ClosestPair(outer, holes[k], used, outerEnd[k], holeEnd[k])) return false;
            // Each hole needs an outer vertex of its own: three holes in a contour with two free
            // vertices make ClosestPair fail for the third.
            used[outerEnd[k]] = true;
            if (BridgeCrosses(outer.points[outerEnd[k]], holes[k].points[holeEnd[k]], all)) return false;
        }
        const std::size_t n = WalkSize(outer);
        // The walk leaves the outer contour at a bridge, goes once round the hole and returns over
        // the same bridge, which so encloses no area. With a bridge from O1 to H2 and four
        // vertices each, the result is O0 O1 H2 H3 H0 H1 H2 O1 O2 O3.
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(outer.points[i]);
            for (std::size_t k = 0; k < m; ++k) {
                if (outerEnd[k] != i) continue;
                const Contour& hole = holes[k];
                const std::size_t hn = WalkSize(hole);
                for (std::size_t j = 0; j < hn; ++j) out.push_back(hole.points[(holeEnd[k] + j) % hn]);
                out.push_back(hole.points[holeEnd[k]]);
                out.push_back(outer.points[i]);
            }
        }
        return true;
    }
    // The chain: bridge k joins contour k to contour k + 1 (contour 0 the
    // outer one).
    std::vector<const Contour*> c{&outer};
    for (const Contour& h : holes) c.push_back(&h);
    std::vector<std::size_t> from(m), to(m);
    for (std::size_t k = 0; k < m; ++k) {
        std::vector<bool> used;
        if (k > 0) {
            used.assign(c[k]->points.size(), false);
            // The vertex where the bridge from outside arrives may not also start the bridge
            // inwards, so the two bridges of a contour stay apart.
            used[to[k - 1]] = true;
        }
        if (!ClosestPair(*c[k], *c[k + 1], used, from[k], to[k])) return false;
        if (BridgeCrosses(c[k]->points[from[k]], c[k + 1]->points[to[k]], all)) return false;
    }
    auto walk = [&](std::size_t k, std::size_t begin, std::size_t end) {
        // Contour k from begin onwards, cyclically, up to end inclusive.
        const std::size_t n = WalkSize(*c[k]);
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t at = (begin + j) % n;
            out.push_back(c[k]->points[at]);
            if (at == end) return;
        }
    };
    // The chain is walked inwards over one part of each contour and back over the rest. With
    // bridges O1-H0 and H2-I0 and four vertices each: O0 O1, H0 H1 H2, I0 I1 I2 I3 I0, H2 H3 H0,
    // O1 O2 O3.
    walk(0, 0, from[0]);
    for (std::size_t k = 1; k < m; ++k) walk(k, to[k - 1], from[k]);
    {
        const std::size_t n = WalkSize(*c[m]);
        for (std::size_t j = 0; j < n; ++j) out.push_back(c[m]->points[(to[m - 1] + j) % n]);
        out.push_back(c[m]->points[to[m - 1]]);
    }
    // From the inward bridge round to the outward one is the part the way in left out. A chain has
    // at least two holes, so k starts at 1 or more and the unsigned count stops at 0 without
    // wrapping.
    for (std::size_t k = m - 1; k >= 1; --k) walk(k, from[k], to[k - 1]);
    const std::size_t n0 = WalkSize(outer);
    for (std::size_t j = from[0]; j < n0; ++j) out.push_back(outer.points[j]);
    if (from[0] == 0) out.push_back(outer.points[0]);
    return true;
}

}  // namespace

// Splits a fill into contours, brings each outer contour in front of its holes and writes every
// group as one polygon if the holes can be joined, else contour by contour.
void Draw::AddFilledShapes(std::vector<PathPoint> points, std::vector<int> commands, int count, int drawOrder,
                           std::uint32_t colour, double lineWidth)
{
    const double tolerance = tokenizer->options.GetPathTolerance();
    // The point tests of the hole search are bounded: past the budget the
    // remaining contours are polygons of their own.
    long long budget = kHoleSearchBudget;
    auto spend = [&budget](long long work) {
        if (work > budget) {
            // Refused work also empties the budget, so that later, smaller tests are refused as
            // well and the search really ends.
            budget = 0;
            return false;
        }
        budget -= work;
        return true;
    };
    // The subpaths with their boxes.
    std::vector<Contour> subpaths;
    bool open = false;
    for (int i = 0; i < count; ++i) {
        const auto [x, y] = points[std::size_t(i)];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const int c = commands[std::size_t(i)];
        // A subpath is made only when a finite point is there to go into it. A point that follows
        // a close without a move starts a new subpath too.
        if (!open || (c == 0 && !subpaths.back().points.empty())) {
            subpaths.emplace_back();
            open = true;
        }
        subpaths.back().points.push_back({x, y});
        if (c == 2) subpaths.back().closed = true, open = false;
    }
    for (Contour& c : subpaths) {
        // The box is rounded to float, so contours whose left edges differ by less than that count
        // as level and keep their drawn order in the stable sort.
        float l = float(c.points[0].x), r = l, t = float(c.points[0].y), b = t;
        for (const LayoutPoint& q : c.points)
            l = std::min(l, float(q.x)), r = std::max(r, float(q.x)), t = std::min(t, float(q.y)),
            b = std::max(b, float(q.y));
        c.left = l, c.right = r, c.top = t, c.bottom = b;
    }
    std::vector<std::size_t> order(subpaths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // An outer contour reaches at least as far left as its holes, so sorting by the left edge puts
    // it no later than them, apart from ties.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return subpaths[a].left < subpaths[b].left; });
    bool moved = false;
    for (std::size_t i = 0; i < order.size(); ++i) moved = moved || order[i] != i;
    if (moved) {
        // A contour inside another follows it.
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Contour& a = subpaths[order[i]];
            std::size_t after = i + 1;
            for (std::size_t j = i + 1; j < order.size(); ++j) {
                const Contour& b = subpaths[order[j]];
                if (!(b.left < a.right)) continue;
                // The centre test on the boxes is cheap and comes first; only contours that pass
                // it cost point tests from the budget.
                const LayoutPoint centre{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
                if (centre.x < a.left || centre.x > a.right || centre.y < a.top || centre.y > a.bottom) continue;
                if (!spend((long long)a.points.size()) || !InsideContour(a, b.points[0], tolerance, true)) continue;
                if (j != after) {
                    const std::size_t k = order[j];
                    // The target lies before j, so erasing first does not shift it. With B inside
                    // A, the order A C B becomes A B C.
                    order.erase(order.begin() + std::ptrdiff_t(j));
                    order.insert(order.begin() + std::ptrdiff_t(after), k);
                }
                ++after;
            }
        }
    }
    // Contours taken out of their drawn order are each closed: the last
    // one drawn open no longer ends the path.
    bool reordered = false;
    for (std::size_t i = 0; i < order.size(); ++i) reordered = reordered || order[i] != i;
    std::vector<Contour> sorted;
    sorted.reserve(order.size());
    for (std::size_t k : order) {
        sorted.push_back(std::move(subpaths[k]));
        if (reordered) sorted.back().closed = true;
    }
    // Groups: an outer contour and the holes that follow it.
    for (std::size_t g = 0; g < sorted.size();) {
        std::size_t e = g + 1;
        // A group ends at the first contour that is not inside its outer one, so holes are found
        // only where they follow it directly. A spent budget ends the group as well.
        while (e < sorted.size() && spend((long long)sorted[g].points.size() * (long long)sorted[e].points.size()) &&
               PointsInside(sorted[g], sorted[e], tolerance) > 1)
            ++e;
        bool joined = false;
        if (e - g > 1) {
            // JoinHoles may insert vertices and still fail, so it works on copies and the contours
            // in sorted stay whole for writing them singly.
            Contour outer = sorted[g];
            std::vector<Contour> holes(sorted.begin() + std::ptrdiff_t(g + 1), sorted.begin() + std::ptrdiff_t(e));
            std::vector<LayoutPoint> polygon;
            const bool whole = g == 0 && e == sorted.size();
            long long edges = 0, work = 0;
            for (std::size_t k = g; k < e; ++k) edges += (long long)sorted[k].points.size();
            for (const Contour& h : holes) work += 3 * (long long)h.points.size() * (long long)edges + edges;
            // The cost is charged before the join, since JoinHoles does not count its own work.
            if (spend(work) && JoinHoles(outer, holes, whole, tolerance, polygon) && polygon.size() >= 2) {
                std::vector<PathPoint> p;
                p.reserve(polygon.size());
                for (const LayoutPoint& q : polygon) p.emplace_back(q.x, q.y);
                // The joined polygon is one closed contour: start, lines, close. With commands
                // given, the closed argument of the call has no effect.
                std::vector<int> c(p.size(), 1);
                c.front() = 0;
                c.back() = 2;
                AddShapePolygon(p, int(p.size()), drawOrder, colour, false, c.data(), lineWidth);
                joined = true;
            }
        }
        if (!joined)
            for (std::size_t k = g; k < e; ++k) {
                const Contour& c = sorted[k];
                // A contour of one point encloses nothing and is left out.
                if (c.points.size() < 2) continue;
                std::vector<PathPoint> p;
                // Each contour gets a fresh vector, because AddShapePolygon overwrites the points
                // it is given.
                for (const LayoutPoint& q : c.points) p.emplace_back(q.x, q.y);
                AddShapePolygon(p, int(p.size()), drawOrder, colour, c.closed, nullptr, lineWidth);
            }
        g = e;
    }
}

}  // namespace Corvane::Morx
