// Cutting a page image to the part inside the page margins.

#include "morx/PageImageCrop.h"

#include <algorithm>

#include "bast/Numbers.h"
#include "morx/Image.h"

namespace Corvane::Morx {

bool ComputeMarginCrop(const Bast::SPI& scale, double pageWidth, double pageHeight, double left, double right,
                       double top, double bottom, std::uint32_t imageWidth, std::uint32_t imageHeight, CropRect& out)
{
    // Each edge in pixels, signed and within the image, so that margins
    // wider than the page or not numbers leave an empty rectangle.
    const auto edge = [&](double points, std::uint32_t limit) {
        return std::min<std::int64_t>(scale.Scale(points), limit);
    };
    const std::int64_t x0 = edge(left, imageWidth), y0 = edge(top, imageHeight);
    const std::int64_t x1 = edge(pageWidth - right, imageWidth), y1 = edge(pageHeight - bottom, imageHeight);
    out = CropRect{};
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return false;
    out = {std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0), std::uint32_t(y1 - y0)};
    return true;
}

std::shared_ptr<ImageConverter> CropPageImage(const ImageConverter& image, const CropRect& r)
{
    const std::uint32_t bpp = image.BitsPerPixel() / 8;
    const std::size_t rowLength = std::size_t(image.Width()) * bpp;
    const std::uint8_t* first = image.Pixels().data() + std::size_t(r.y) * rowLength + std::size_t(r.x) * bpp;
    return std::make_shared<ImageConverter>(first, r.width, r.height, image.BitsPerPixel(), std::uint32_t(rowLength),
                                            false, nullptr);
}

}  // namespace Corvane::Morx
