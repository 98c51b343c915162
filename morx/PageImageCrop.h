#pragma once
// Cutting a page image to the part inside the page margins, and the page
// image seen by code that also sees the layout tokens (whose bitmap picture
// class has the same name).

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

// A page image over a copy of a raster of 8, 24 or 32 bits per pixel, rows
// top down, rowLength bytes apart (the image class's errors).
std::shared_ptr<ImageConverter> WrapPageImage(const std::uint8_t* buffer, std::uint32_t width, std::uint32_t height,
                                              std::uint32_t bitsPerPixel, std::uint32_t rowLength);
// The image's size in pixels, its pixel size in bits and its rows without
// gaps.
void GetPageImageSize(const ImageConverter& image, std::uint32_t& width, std::uint32_t& height);
std::uint32_t GetPageImageBitsPerPixel(const ImageConverter& image);
const std::uint8_t* GetPageImagePixels(const ImageConverter& image);
// A new image of the rectangle, which lies within the image.
std::shared_ptr<ImageConverter> CropPageImage(const ImageConverter& image, const CropRect& rect);

}  // namespace Corvane::Morx
