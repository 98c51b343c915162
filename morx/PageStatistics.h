#pragma once
// What the drawing of a page tells the document writers about its graphics:
// how much of what was drawn, whether some of it cannot be written as
// shapes, the box the graphics cover and the regions of the page that can
// be cut out of a picture of it one by one. The drawer fills it during the
// tokenizing pass; the writers read it to choose between shapes and a
// picture of the page and set the raster flags.
//
// Boxes are page points, y growing downward from the top of the page.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "morx/writers/ImageConversion.h"

namespace Corvane::Morx {

// A part of the page to be shown as a picture of its own. source 0: cut
// out of the picture of the page; 1: only placed images, which stand on
// the page as picture items of their own.
struct PictureRegion {
    double left{0}, top{0}, right{0}, bottom{0};
    int source{0};
    int zOrder{0};
    ByteBuffer picture;
    bool inHeaderFooter{false};
    bool written{false};
};

struct PageStatistics {
    // Regions kept at most; past it the regions become one over the drawn
    // content, which every later box widens.
    static constexpr std::size_t kMaxPictureRegions = 256;
    // Boxes closer than this (points) join one region.
    static constexpr double kRegionJoinGap = 2.0;

    int imagesDrawn{0};
    // An image drawn with a matrix that is neither upright nor a right-angle
    // turn.
    bool skewedImage{false};
    // The vertices of the painted paths.
    std::int64_t pathElements{0};
    int rotatedTextRuns{0};
    // Shadings, pattern fills or blend modes other than the normal one.
    bool inexpressibleGraphics{false};
    // Set by the second pass when part of the page must be a picture even
    // though shapes are written.
    bool rasterNeeded{false};
    // Set by the second pass when the page's text is part of its picture.
    bool textRasterNeeded{false};
    // A placed image covers the whole page: the page is shown by one picture.
    bool wholePagePicture{false};
    // Pattern fills are painted into the picture of the page.
    bool patternRaster{false};
    // The box of everything drawn but text; empty (right <= left) when
    // nothing was drawn.
    double contentLeft{0}, contentTop{0}, contentRight{0}, contentBottom{0};
    std::vector<PictureRegion> pictureRegions;
    // The regions were too many and are one over the drawn content since.
    bool regionsCollapsed{false};

    bool HasContentBox() const { return contentRight > contentLeft && contentBottom > contentTop; }
    // Records a drawn box: it widens the content box and joins the picture
    // regions (merging the regions it meets). Boxes that are not finite or
    // empty are left out.
    void AddDrawnBox(double left, double top, double right, double bottom, int drawOrder, bool image);
    void Clear() { *this = PageStatistics(); }
};

// Whether a page keeps vector shapes rather than becoming one background
// picture: at most 50 images, none skewed or turned, fewer than 10000 path
// elements, no rotated text (when that asks for a picture) and nothing the
// shapes cannot show.
bool PageKeepsVectorShapes(const PageStatistics& statistics, bool rotatedTextAsPicture);

}  // namespace Corvane::Morx
