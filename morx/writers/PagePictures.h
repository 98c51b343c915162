#pragma once
// Pages as pictures: a page drawn at a resolution and written as a PNG
// file (keeping the page's transparency, or opaque) or a baseline JPEG
// file, atomically. A page that would need more than kMaxPagePicturePixels
// pixels, or a JPEG side above kMaxJPEGSide, is drawn at a lower
// resolution with a warning.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morx/writers/ImageConversion.h"

namespace Corvane::Morx {

namespace PDF {
class Page;
}

inline constexpr std::uint64_t kMaxPagePicturePixels = std::uint64_t(1) << 27;

struct PagePictureSettings {
    double resolution = 150;  // PictureResolution: pixels per inch
    std::uint8_t quality = 90;  // JPEGQuality
    bool jpeg = false;
    bool alpha = true;  // PNG: what nothing paints stays transparent
};

// Writes the page at path (an existing file only with replace); the
// warnings of the drawing go to warnings. wrongParam for a resolution
// that is not positive and finite or a quality outside 1..100.
void WritePagePicture(PDF::Page& page, const PagePictureSettings& settings, const std::wstring& path, bool replace,
                      std::vector<std::wstring>& warnings);

// The page's graphics without its text (and without its images unless
// withImages) as RGB rows for the document writers (settings.jpeg, alpha
// and quality are not read), drawn at a lower resolution, with a warning,
// where the picture would be too large for a JPEG.
// pixelsPerUnit is the scale the rows were drawn at (pixels per unit of
// the page's size).
struct PageRaster {
    std::shared_ptr<std::uint8_t[]> pixels;
    std::uint32_t width = 0, height = 0, rowBytes = 0;
    double pixelsPerUnit = 0;
};
PageRaster PageBackgroundRaster(PDF::Page& page, const PagePictureSettings& settings, bool withImages,
                                std::vector<std::wstring>& warnings);

}  // namespace Corvane::Morx
