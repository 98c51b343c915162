#pragma once
// The conversion engine's image and its PDF implementation: an image
// XObject, an inline image or raw samples that hand out a bitmap of any
// part of themselves, converted into a conversion colour format (0 and 1
// gray, 2 to 4 RGB) and held by an ImageConverter, turned and flipped as
// the writer asks.
//
// Bitmaps never read past the samples: the region is kept within the
// image and bounded in size, rows the samples do not cover and rows after
// a failed conversion are white, and each such repair leaves a warning.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/Memory.h"

namespace Corvane::Varn::DAL {
class Core;
}
namespace Corvane::Varn::ADP {
class ColorSpace;
class Stream_XObject_Image;
namespace Content {
class Operator_BI_ID_EI;
}
}  // namespace Corvane::Varn::ADP

namespace Corvane::Morx {

// A bitmap copied from a pixel buffer: 8 (gray), 24 or 32 bits per pixel,
// rows top down without gaps, turned clockwise by the rotation and then
// flipped top to bottom when asked.
class ImageConverter {
public:
    // wrongParam for a null buffer, a zero side, another pixel size, a row
    // length below width x bits / 8, or a rotation other than 0, 90, 180, 270.
    ImageConverter(const std::uint8_t* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                   std::uint32_t rowLength, bool flip, const std::int16_t* rotation);
    std::uint32_t Width() const noexcept { return width; }
    std::uint32_t Height() const noexcept { return height; }
    std::uint32_t BitsPerPixel() const noexcept { return bitsPerPixel; }
    const std::vector<std::uint8_t>& Pixels() const noexcept { return pixels; }
    // The palette of 8-bit bitmaps: 256 gray steps, 0xFFRRGGBB.
    const std::vector<std::uint32_t>& Palette() const noexcept { return palette; }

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
    virtual std::shared_ptr<ImageConverter> CreateBitmap(std::uint32_t fill, const double region[4], bool flip,
                                                         std::int16_t rotation, int model) = 0;

    std::uint32_t width = 0, height = 0;
    std::uint8_t bitsPerComponent = 8;

protected:
    Image() = default;
};

namespace PDF {

class Image : public Morx::Image {
public:
    using ImageHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Image>;
    using ColorSpaceHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::ColorSpace>;

    // Bitmaps are bounded to this many bytes (notEnoughMemory beyond).
    static constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t(1) << 30;

    // An image XObject. wrongParam without core or stream.
    Image(std::shared_ptr<Varn::DAL::Core> core, ImageHandle stream);
    // An inline image; resolved stands for a colour space named by a
    // resource name. wrongParam without core, or without resolved when the
    // image names its space.
    Image(const Varn::ADP::Content::Operator_BI_ID_EI& image, std::shared_ptr<Varn::DAL::Core> core,
          ColorSpaceHandle resolved);
    // Raw samples already in the target model, 8 bits per component.
    // wrongParam for a null pointer or a zero length, width or height.
    Image(const std::uint8_t* data, std::size_t length, std::uint32_t width, std::uint32_t height);
    ~Image() override;

    std::shared_ptr<ImageConverter> CreateBitmap(std::uint32_t fill, const double region[4], bool flip,
                                                 std::int16_t rotation, int model) override;

    // What the last CreateBitmap repaired (padding, failed rows).
    const Bast::Errors& Warnings() const noexcept { return warnings; }

private:
    void Warn(const wchar_t* what, std::uint64_t value);

    std::shared_ptr<Varn::DAL::Core> core;
    ImageHandle stream;
    std::string data;
    ColorSpaceHandle colorSpace;
    bool imageMask = false;
    std::vector<double> decode;
    Bast::Errors warnings;
};

}  // namespace PDF
}  // namespace Corvane::Morx
