#pragma once
// The PDF implementation of the conversion engine's image: an image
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
#include "morx/Image.h"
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

    std::shared_ptr<ImageConverter> ProduceImage(std::uint32_t fill, const double region[4], bool flip,
                                                 std::int16_t rotation, int model) override;

    // What the last ProduceImage repaired (padding, failed rows).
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
