#pragma once
// The conversion engine's image: a source that hands out a bitmap of any
// part of itself (an ImageConverter), converted into a conversion colour
// format and turned and flipped as the writer asks. The PDF images are in
// morx/pdf/Image.h; layout bitmap tokens hold them through this interface.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morx/writers/ImageConversion.h"

namespace Corvane::Morx {

// A bitmap copied from a pixel buffer: 8 (gray), 24 or 32 bits per pixel,
// rows top down without gaps. A bottomUp buffer holds the image's rows
// bottom up; the image so read is turned clockwise by the rotation. 24-bit pixels are red, green, blue;
// 32-bit pixels carry an opacity byte after them. At most kMaxImagePixels
// pixels (notEnoughMemory beyond).
class ImageConverter {
public:
    // wrongParam for a null buffer, a zero side, another pixel size, a row
    // length below width x bits / 8, or a rotation other than 0, 90, 180, 270.
    ImageConverter(const std::uint8_t* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                   std::uint32_t rowLength, bool bottomUp, const std::int16_t* rotation);
    std::uint32_t Width() const noexcept { return width; }
    std::uint32_t Height() const noexcept { return height; }
    std::uint32_t BitsPerPixel() const noexcept { return bitsPerPixel; }
    const std::vector<std::uint8_t>& Pixels() const noexcept { return pixels; }
    // The palette of 8-bit bitmaps: 256 gray steps, 0xFFRRGGBB.
    const std::vector<std::uint32_t>& Palette() const noexcept { return palette; }
    // Shrinks the bitmap by factor (0 < factor < 1; otherwise nothing
    // changes), each new pixel the mean of the pixels it covers; at least
    // one pixel a side.
    void Scale(double factor);
    // Resamples to newWidth x newHeight (bicubic, see BicubicInterpolator);
    // 32-bit pixels resample colour and opacity alike.
    void Resample(std::uint32_t newWidth, std::uint32_t newHeight);
    // Cuts the bitmap down to rect (wrongParam outside the bitmap).
    void Crop(const PixelRect& rect);
    // A new PNG file: gray, RGB, or RGB with alpha for 32-bit pixels.
    void SavePNG(const std::wstring& path, bool replace = false) const;
    // Baseline JPEG (no opacity) at quality 1..100. A side above
    // kMaxJPEGSide is scaled down first, with a warning when asked for.
    ByteBuffer EncodeJPEG(std::uint8_t quality, std::vector<std::wstring>* warnings = nullptr) const;

private:
    std::uint32_t width, height, bitsPerPixel;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> palette;
};

class Image {
public:
    virtual ~Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // fill: 0xRRGGBB for stencil masks; region: left, top, width, height as
    // fractions of the image; model: a conversion colour format. Empty for
    // an empty image or region.
    virtual std::shared_ptr<ImageConverter> ProduceImage(std::uint32_t fill, const double region[4], bool flip,
                                                         std::int16_t rotation, int model) = 0;

    std::uint32_t width = 0, height = 0;
    std::uint8_t bitsPerComponent = 8;

protected:
    Image() = default;
};

}  // namespace Corvane::Morx
