/*
 * Gathers the boxes drawn on a page into one content box and a list of picture regions, and
 * decides from the page's counters and flags whether it stays vector shapes. Each accepted box
 * first widens the content box, then absorbs the regions near it. Once the list grows past its
 * limit, a single region copies the content box from then on.
 */
#include "morx/PageStatistics.h"

#include <algorithm>
#include <cmath>

namespace Corvane::Morx {

namespace {

// The gap is inclusive: with 2.0, a box ending at x = 10 meets one starting at 12, but not one
// starting at 12.5.
bool Near(const PictureRegion& r, double left, double top, double right, double bottom)
{
    const double g = PageStatistics::kRegionJoinGap;
    return left <= r.right + g && r.left <= right + g && top <= r.bottom + g && r.top <= bottom + g;
}

}  // namespace

void PageStatistics::AddDrawnBox(double left, double top, double right, double bottom, int drawOrder, bool image)
{
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return;
    if (!(right > left) || !(bottom > top)) return;
    // Without this test the initial zeros would stretch the first box to the page origin.
    if (HasContentBox()) {
        contentLeft = std::min(contentLeft, left), contentTop = std::min(contentTop, top);
        contentRight = std::max(contentRight, right), contentBottom = std::max(contentBottom, bottom);
    } else {
        contentLeft = left, contentTop = top, contentRight = right, contentBottom = bottom;
    }
    if (regionsCollapsed && !pictureRegions.empty()) {
        // The content box already includes the new box, so copying it widens the region without a
        // merge.
        PictureRegion& all = pictureRegions.front();
        all.left = contentLeft, all.top = contentTop, all.right = contentRight, all.bottom = contentBottom;
        all.source = all.source == 1 && image ? 1 : 0;
        all.zOrder = std::min(all.zOrder, drawOrder);
        return;
    }
    PictureRegion box;
    box.left = left, box.top = top, box.right = right, box.bottom = bottom;
    box.source = image ? 1 : 0;
    box.zOrder = drawOrder;
    // The box swallows every region it meets, and again while the grown box
    // meets more.
    for (bool grown = true; grown;) {
        grown = false;
        for (std::size_t k = 0; k < pictureRegions.size();) {
            const PictureRegion& r = pictureRegions[k];
            if (!Near(r, box.left, box.top, box.right, box.bottom)) {
                ++k;
                continue;
            }
            box.left = std::min(box.left, r.left), box.top = std::min(box.top, r.top);
            box.right = std::max(box.right, r.right), box.bottom = std::max(box.bottom, r.bottom);
            // One box that isn't an image makes the merged region source 0 for good.
            box.source = box.source == 1 && r.source == 1 ? 1 : 0;
            box.zOrder = std::min(box.zOrder, r.zOrder);
            // The last region fills the gap, so k stays put to test it next; list order isn't
            // kept.
            pictureRegions[k] = std::move(pictureRegions.back());
            pictureRegions.pop_back();
            grown = true;
        }
    }
    pictureRegions.push_back(std::move(box));
    if (pictureRegions.size() > kMaxPictureRegions) {
        PictureRegion all;
        all.left = contentLeft, all.top = contentTop, all.right = contentRight, all.bottom = contentBottom;
        all.source = 1;
        all.zOrder = pictureRegions.front().zOrder;
        for (const PictureRegion& r : pictureRegions) {
            all.source = all.source == 1 && r.source == 1 ? 1 : 0;
            all.zOrder = std::min(all.zOrder, r.zOrder);
        }
        pictureRegions.assign(1, std::move(all));
        regionsCollapsed = true;
    }
}

// Rotated runs count only when rotatedTextAsPicture is set, and then one is enough.
bool PageKeepsVectorShapes(const PageStatistics& s, bool rotatedTextAsPicture)
{
    return s.imagesDrawn <= 50 && !s.skewedImage && s.pathElements < 10000 &&
           (s.rotatedTextRuns == 0 || !rotatedTextAsPicture) && !s.inexpressibleGraphics;
}

}  // namespace Corvane::Morx
