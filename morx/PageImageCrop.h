#pragma once
// Cutting a page image to the part inside the page margins.

#include <cstdint>
#include <memory>

namespace Corvane::Bast {
class SPI;
}

namespace Corvane::Morx {

class ImageConverter;

struct CropRect {
    std::uint32_t x{0}, y{0}, width{0}, height{0};
};

// The part of a page image inside the margins (points): x = R(left),
// y = R(top), right edge R(pageWidth - right), bottom edge
// R(pageHeight - bottom), R the scale's rounding to pixels; clamped to the
// image. False when nothing is left.
bool ComputeMarginCrop(const Bast::SPI& scale, double pageWidth, double pageHeight, double left, double right,
                       double top, double bottom, std::uint32_t imageWidth, std::uint32_t imageHeight, CropRect& out);

// A new image of the rectangle, which lies within the image.
std::shared_ptr<ImageConverter> CropPageImage(const ImageConverter& image, const CropRect& rect);

}  // namespace Corvane::Morx
