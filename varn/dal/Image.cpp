/*
 * Adds a raster image to a document from raw sample rows, with an optional soft mask.
 * Document::AddImage validates both sample blocks, strips the padding at the row ends, builds the
 * image objects and registers them with the store. AddImageCheck has to come first, because
 * AddImagePack copies by the sizes it worked out and tests nothing itself. The caller gets an
 * Image that shares the core.
 */
#include "varn/dal/Image.h"

#include <utility>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/dal/helpers/Colors.h"

namespace Corvane::Varn::DAL {

Image::Image(std::shared_ptr<Core> c, ImageHandle i) : core(std::move(c)), image(std::move(i))
{
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Image::Image");
    if (!image) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Image::Image");
}

Image::~Image() = default;

namespace {

constexpr const char* kAddImageFn = "Corvane::Varn::DAL::Document::AddImage";

// The sample layout of one image, checked in 64 bits before any byte is
// copied.
struct AddImageRows {
    // Width, components and bits rounded up to whole bytes, without the padding that a larger
    // stride adds.
    std::uint64_t row = 0;    // bytes of one row's samples
    std::uint64_t total = 0;  // bytes the stored rows fill
};

// Serves the image and the mask alike. It returns the sizes that the packing relies on and throws
// ERR_WRONG_PARAM for anything that does not fit.
AddImageRows AddImageCheck(std::uint32_t width, std::uint32_t stride, std::uint32_t height, std::uint32_t components,
                           std::uint32_t bits, std::span<const std::uint8_t> samples)
{
    auto wrong = [&]() {
        CORVANE_THROW(ERR_WRONG_PARAM, kAddImageFn, Bast::ToWStr(std::uint64_t(width)),
                      Bast::ToWStr(std::uint64_t(stride)), Bast::ToWStr(std::uint64_t(height)),
                      Bast::ToWStr(std::uint64_t(samples.size())));
    };
    if (width == 0 || stride == 0 || height == 0 || samples.data() == nullptr || samples.empty())
        CORVANE_THROW(ERR_WRONG_PARAM, kAddImageFn, Bast::ToWStr(std::uint64_t(width)),
                      Bast::ToWStr(std::uint64_t(stride)), Bast::ToWStr(std::uint64_t(height)));
    // Tested before the row size is computed, which keeps the bound given below true.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        CORVANE_THROW(ERR_WRONG_PARAM, kAddImageFn, Bast::ToWStr(std::uint64_t(bits)));
    AddImageRows rows;
    // At most 4 components x 16 bits x 2^32 columns: no overflow in 64 bits.
    rows.row = (std::uint64_t(components) * bits * width + 7) / 8;
    // Must come before the product below. With the row no longer than a 32-bit stride, row times
    // height fits in 64 bits; an unchecked row of up to 2^35 bytes times the height might not.
    // Example: 10 pixels of 3 components at 8 bits need 30 bytes, and 10 pixels of one component
    // at 1 bit need 2.
    if (stride < rows.row) wrong();
    rows.total = rows.row * height;
    // Limits the packed size, so padding in the caller's buffer does not count towards it.
    if (rows.total > ADP::Stream_XObject_Image::kMaxSampleBytes) wrong();
    // The last row needs its samples only, not a whole stride.
    if (std::uint64_t(samples.size()) < std::uint64_t(stride) * (height - 1) + rows.row) wrong();
    // For rows of 30 bytes, a stride of 32 and a height of 2, the buffer must hold 32 + 30 = 62
    // bytes.
    return rows;
}

// The rows without the bytes beyond each row's samples.
std::string AddImagePack(const AddImageRows& rows, std::uint32_t stride, std::uint32_t height,
                         std::span<const std::uint8_t> samples)
{
    const char* bytes = reinterpret_cast<const char*>(samples.data());
    // Without padding the rows are one block. The length is the computed total, so surplus bytes
    // at the end of the buffer are left out.
    if (rows.row == stride) return std::string(bytes, static_cast<std::size_t>(rows.total));
    std::string data;
    data.reserve(static_cast<std::size_t>(rows.total));
    // The 64-bit counter makes the offset a 64-bit product; 32-bit arithmetic could wrap on a
    // large image.
    for (std::uint64_t y = 0; y < height; ++y)
        data.append(bytes + y * stride, static_cast<std::size_t>(rows.row));
    return data;
}

// Takes over the packed samples and the colour space. The result belongs to no document until the
// caller adds it to the store.
ImageHandle AddImageMake(std::uint32_t width, std::uint32_t height, std::uint32_t bits, ColorSpacePtr colorSpace,
                         std::string data)
{
    auto image = std::make_unique<ADP::Stream_XObject_Image>();
    image->width = width;
    image->height = height;
    image->bitsPerComponent = static_cast<std::int32_t>(bits);
    image->colorSpace = std::move(colorSpace);
    image->SetData(std::move(data));
    return ImageHandle::Make(std::move(image));
}

}  // namespace

std::shared_ptr<Image> Document::AddImage(std::uint32_t width, std::uint32_t stride, std::uint32_t height,
                                          std::int32_t kind, std::uint32_t bitsPerComponent,
                                          std::span<const std::uint8_t> samples, std::uint32_t maskWidth,
                                          std::uint32_t maskStride, std::uint32_t maskHeight,
                                          std::uint32_t maskBitsPerComponent, std::span<const std::uint8_t> maskSamples)
{
    // Every argument is checked before the document changes.
    const bool withMask = maskSamples.data() != nullptr;
    // Repeats part of AddImageCheck so that these arguments are refused before the colour kind is
    // looked at.
    if (width == 0 || stride == 0 || height == 0 || samples.data() == nullptr)
        CORVANE_THROW(ERR_WRONG_PARAM, kAddImageFn, Bast::ToWStr(std::uint64_t(width)),
                      Bast::ToWStr(std::uint64_t(stride)), Bast::ToWStr(std::uint64_t(height)));
    // The data pointer alone decides whether there is a mask. With a null pointer the other mask
    // arguments are ignored; a non-null but empty span counts as a mask and is refused by
    // AddImageCheck.
    if (withMask && (maskWidth == 0 || maskStride == 0 || maskHeight == 0))
        CORVANE_THROW(ERR_WRONG_PARAM, kAddImageFn, Bast::ToWStr(std::uint64_t(maskWidth)),
                      Bast::ToWStr(std::uint64_t(maskStride)), Bast::ToWStr(std::uint64_t(maskHeight)));
    const std::uint32_t components = Colors::GetCompNum(kind);
    const AddImageRows rows = AddImageCheck(width, stride, height, components, bitsPerComponent, samples);
    AddImageRows maskRows;
    // A mask has one component and may differ from the image in size and bit depth.
    if (withMask) maskRows = AddImageCheck(maskWidth, maskStride, maskHeight, 1, maskBitsPerComponent, maskSamples);

    ImageHandle image = AddImageMake(width, height, bitsPerComponent, core->GetColors().CreateColorSpace(kind),
                                     AddImagePack(rows, stride, height, samples));
    ADP::Document& store = core->GetStore();
    // The image takes its object number first, its soft mask the next one.
    store.AddNewObject(image);
    if (withMask) {
        // The soft mask is always gray, matching the single component it was checked with.
        auto gray = ColorSpacePtr::Make(std::make_unique<ADP::ColorSpace>(ADP::ColorSpace::DeviceGray));
        ImageHandle mask = AddImageMake(maskWidth, maskHeight, maskBitsPerComponent, std::move(gray),
                                        AddImagePack(maskRows, maskStride, maskHeight, maskSamples));
        store.AddNewObject(mask);
        image->sMask = mask;
    }
    return std::make_shared<Image>(core, image);
}

}  // namespace Corvane::Varn::DAL
