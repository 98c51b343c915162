/*
 * Cuts a region out of a PDF image and converts it to an 8-bit gray or RGB bitmap. The
 * constructors bring an image XObject, an inline image and raw samples into the same fields, and
 * ProduceImage later tells raw samples by their null core. It turns the region's fractions into
 * pixels, works out how many rows the data really cover, and then takes one of three paths:
 * painting a mask with the fill colour, converting colours, or copying raw rows. Damaged or short
 * data lead to white or repeated rows and a warning where possible, rather than to a failure.
 */
#include "morx/pdf/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/pdf/Document.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Image.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Colors.h"

namespace Corvane::Morx {

namespace PDF {

namespace {

constexpr const char* kImageFn = "Corvane::Morx::PDF::Image::Image";
constexpr const char* kBitmapFn = "Corvane::Morx::PDF::Image::ProduceImage";

// A side that is negative or above the signed 32-bit range becomes 0, and ProduceImage answers a
// zero side with no bitmap.
std::uint32_t Side(std::int64_t v) { return v > 0 && v <= 0x7fffffff ? std::uint32_t(v) : 0; }

// A fraction of a side in whole pixels, truncated, within 0..limit.
std::uint32_t Pixels(double fraction, std::uint32_t side, std::uint32_t limit)
{
    // The extra half pixel absorbs rounding in the fraction: 0.29 of 100 computes as 28.999...,
    // which would truncate to 28, while 0.29 * 100.5 = 29.145 gives 29. A fraction of 1 still
    // gives 100.
    const double v = std::trunc(fraction * (double(side) + 0.5));
    if (!(v > 0)) return 0;  // also NaN
    return v >= double(limit) ? limit : std::uint32_t(v);
}

}  // namespace

Image::Image(std::shared_ptr<Varn::DAL::Core> c, ImageHandle s) : core(std::move(c)), stream(std::move(s))
{
    if (!core || !stream) CORVANE_THROW(wrongParam, kImageFn);
    const Varn::ADP::Stream_XObject_Image& image = *stream;
    width = Side(image.width);
    height = Side(image.height);
    imageMask = image.imageMask;
    decode = image.decode;
    // A mask has one bit per pixel whatever the image declares. The gray space gives it one
    // component, so the row size in ProduceImage comes out right.
    if (imageMask) {
        bitsPerComponent = 1;
        colorSpace = ColorSpaceHandle::Make(std::make_unique<Varn::ADP::ColorSpace>(Varn::ADP::ColorSpaceParams::DeviceGray));
    } else {
        bitsPerComponent = std::uint8_t(std::clamp(image.bitsPerComponent, 0, 16));
        colorSpace = image.colorSpace;
    }
}

Image::Image(const Varn::ADP::Content::Operator_BI_ID_EI& op, std::shared_ptr<Varn::DAL::Core> c,
             ColorSpaceHandle resolved)
    : core(std::move(c))
{
    if (!core) CORVANE_THROW(wrongParam, kImageFn);
    const auto& a = op.attributes;
    width = Side(a.width);
    height = Side(a.height);
    decode = a.decode;
    imageMask = a.imageMask;
    if (imageMask) {
        bitsPerComponent = 1;
        colorSpace = ColorSpaceHandle::Make(std::make_unique<Varn::ADP::ColorSpace>(Varn::ADP::ColorSpaceParams::DeviceGray));
    } else {
        bitsPerComponent = a.bitsPerComponent;
        // A space given by name can only be looked up by the caller, who must pass the result;
        // otherwise the operator's own space is used, which may be empty.
        if (!a.colorSpaceName.empty()) {
            if (!resolved) CORVANE_THROW(wrongParam, kImageFn);
            colorSpace = std::move(resolved);
        } else {
            colorSpace = op.colorSpace;
        }
    }
    data = op.GetData();
}

Image::Image(const std::uint8_t* bytes, std::size_t length, std::uint32_t w, std::uint32_t h)
{
    if (bytes == nullptr || length == 0 || w == 0 || h == 0) CORVANE_THROW(wrongParam, kImageFn);
    width = w;
    height = h;
    bitsPerComponent = 8;
    // The samples are copied, so the caller's buffer need not outlive the image. The core stays
    // null, which marks the samples as already converted.
    data.assign(reinterpret_cast<const char*>(bytes), length);
}

Image::~Image()
{
    colorSpace.Reset();
    stream.Reset();
}

void Image::Warn(const wchar_t* what, std::uint64_t value)
{
    warnings.emplace_back(ToErrorInfo(wrongFormat), kBitmapFn, __LINE__, what, Bast::ToWStr(value));
}

std::shared_ptr<ImageConverter> Image::ProduceImage(std::uint32_t fill, const double region[4], bool flip,
                                                    std::int16_t rotation, int model)
{
    warnings.clear();
    const int kind = Document::GetColorSpaceVarn(model);
    const std::uint32_t C = model <= 1 ? 1 : 3;
    if (width == 0 || height == 0 || region == nullptr) return {};
    // The origin stops at the last pixel, so the subtractions from width and height below give at
    // least 1 and cannot wrap.
    const std::uint32_t left = Pixels(region[0], width, width - 1), top = Pixels(region[1], height, height - 1);
    // The bitmap keeps the size asked for, up to the image's own; what lies
    // past the image's edge is white.
    const std::uint32_t columns = Pixels(region[2], width, width), rows = Pixels(region[3], height, height);
    if (columns == 0 || rows == 0) return {};
    // With a width of 100, a left of 0.5 and a width fraction of 0.8, left is 50 and columns is
    // 80, but only 50 columns lie in the image; the other 30 stay white.
    const std::uint32_t inColumns = std::min(columns, width - left), inRows = std::min(rows, height - top);
    if (inColumns < columns || inRows < rows) Warn(L"region past the image's edge", std::uint64_t(columns) * rows);
    const std::uint64_t rowBytes = std::uint64_t(C) * columns, bytes = rowBytes * rows;
    // The bound is checked before the buffer is allocated, and it also keeps rowBytes within the
    // 32-bit arguments used further down.
    if (bytes > kMaxBitmapBytes) CORVANE_THROW(notEnoughMemory, kBitmapFn, Bast::ToWStr(bytes));
    std::vector<std::uint8_t> buffer(bytes, 255);

    // The samples.
    std::string holder;
    const std::string* samples = &data;
    // The stream stays pinned while its data are read here: the store may
    // otherwise swap it out (another thread's load making room) and free
    // the data under the conversion.
    std::optional<Varn::ADP::Memory::AutoLockPtr> pin;
    if (stream) {
        try {
            pin.emplace(stream);
            samples = &stream->GetData();
        } catch (const Bast::Errors& e) {
            warnings.insert(warnings.end(), e.begin(), e.end());
            // An unreadable stream is treated as having no data: the empty holder yields no
            // covered rows, so the bitmap stays white and the stream's errors are kept as
            // warnings.
            samples = &holder;
        }
    }
    ColorSpaceHandle space = colorSpace;
    std::uint32_t comps = 3, bits = bitsPerComponent;
    if (core && !space) {
        // A JPEG 2000 image may leave its colour to the data: judged by size.
        const std::uint64_t pixels = std::uint64_t(width) * height;
        // Bytes per pixel, rounded down: 300 bytes for 10 by 10 pixels give 3, hence RGB. Fewer
        // than 3 are taken as gray, 4 or more as CMYK.
        const std::uint64_t n = pixels ? samples->size() / pixels : 0;
        const auto family = n >= 4 ? Varn::ADP::ColorSpaceParams::DeviceCMYK : n == 3 ? Varn::ADP::ColorSpaceParams::DeviceRGB
                                                                          : Varn::ADP::ColorSpaceParams::DeviceGray;
        space = ColorSpaceHandle::Make(std::make_unique<Varn::ADP::ColorSpace>(family));
        bits = 8;
    }
    if (!core) {
        comps = C;
        bits = 8;
    } else {
        comps = Varn::DAL::Colors::GetCompNum(space);
    }
    // Rows start on byte boundaries, so the bits are rounded up: 10 pixels of 1 bit take 2 bytes.
    const std::uint64_t srcRow = (std::uint64_t(comps) * bits * width + 7) / 8;
    if (srcRow == 0 || srcRow > 0x7fffffff) CORVANE_THROW(wrongFormat, kBitmapFn, Bast::ToWStr(srcRow));
    // An incomplete last row is not counted, which keeps the reads below inside the data. If 50
    // rows are present and the region starts at row 20 wanting 60, 30 are covered.
    const std::uint64_t fullRows = samples->size() / srcRow;
    const auto* src = reinterpret_cast<const std::uint8_t*>(samples->data());
    const std::uint32_t coveredRows =
        std::uint32_t(std::min<std::uint64_t>(inRows, fullRows > top ? fullRows - top : 0));
    if (coveredRows < inRows) Warn(L"image data short", samples->size());

    if (imageMask) {
        // A 0 bit paints and a 1 bit leaves the white background, unless the decode array starts
        // with 1, which swaps them.
        const bool inverted = !decode.empty() && decode[0] == 1.0;
        const std::uint8_t r = std::uint8_t(fill >> 16), g = std::uint8_t(fill >> 8), b = std::uint8_t(fill);
        // In gray models a mask is painted pure black or pure white by the fill's luminance: red
        // weighs 76.2 and becomes 0, green 149.7 and becomes 255.
        const std::uint8_t gray = 0.299 * r + 0.587 * g + 0.114 * b < 127.5 ? 0 : 255;
        for (std::uint32_t y = 0; y < coveredRows; ++y) {
            const std::uint8_t* line = src + (top + y) * srcRow;
            std::uint8_t* out = &buffer[y * rowBytes];
            for (std::uint32_t x = 0; x < inColumns; ++x) {
                const std::uint32_t at = left + x;
                // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1,
                // shifted down by 5.
                const bool bit = ((line[at >> 3] >> (7 - (at & 7))) & 1) != 0;
                if (bit != inverted) continue;
                if (C == 1) out[x] = gray;
                else out[3 * x] = r, out[3 * x + 1] = g, out[3 * x + 2] = b;
            }
        }
    } else if (core) {
        const auto& colors = core->GetColors();
        boost::shared_array<unsigned char> tables;
        auto convert = [&](std::uint32_t y, std::uint32_t count) {
            return colors.ConvertImage(width, height, left, inColumns, top + y, count, space, false, decode,
                                       std::uint8_t(bits), std::int32_t(srcRow), src, kind, false, 8,
                                       std::int32_t(rowBytes), &buffer[y * rowBytes],
                                       std::uint32_t(rowBytes * count), {}, {}, &tables);
        };
        bool whole = false, failed = false;
        try {
            whole = coveredRows == 0 || convert(0, coveredRows);
        } catch (const Bast::Errors&) {
            // The errors are dropped here because the row-by-row pass meets the failure again and
            // records it then.
            whole = false;
        }
        if (!whole) {
            // Row by row, so the rows before a failure are kept; the rest white.
            std::fill(buffer.begin(), buffer.begin() + std::ptrdiff_t(rowBytes * coveredRows), 255);
            for (std::uint32_t y = 0; y < coveredRows; ++y) {
                bool ok = false;
                try {
                    ok = convert(y, 1);
                } catch (const Bast::Errors& e) {
                    warnings.insert(warnings.end(), e.begin(), e.end());
                }
                if (!ok) {
                    std::fill(buffer.begin() + std::ptrdiff_t(rowBytes * y), buffer.end(), 255);
                    Warn(L"colour conversion failed at row", top + y);
                    failed = true;
                    break;
                }
            }
        }
        // Rows the data stop short of show the last complete row again, as
        // a stretched image does, rather than a white band.
        if (!failed && coveredRows < inRows && fullRows > 0) {
            std::uint32_t from = coveredRows;
            if (coveredRows == 0) {
                // The data end above the region: their last row is the one.
                bool ok = false;
                try {
                    ok = colors.ConvertImage(width, height, left, inColumns, std::uint32_t(fullRows - 1), 1, space,
                                             false, decode, std::uint8_t(bits), std::int32_t(srcRow), src, kind,
                                             false, 8, std::int32_t(rowBytes), buffer.data(),
                                             std::uint32_t(rowBytes), {}, {}, &tables);
                } catch (const Bast::Errors& e) {
                    warnings.insert(warnings.end(), e.begin(), e.end());
                }
                if (!ok) {
                    std::fill(buffer.begin(), buffer.begin() + std::ptrdiff_t(rowBytes), 255);
                    from = 0;
                } else {
                    // Bitmap row 0 now holds the last row of the data, so the copying starts at
                    // row 1.
                    from = 1;
                }
            }
            // Copying ends at inRows, so rows past the image's edge remain white.
            if (from > 0)
                for (std::uint32_t y = from; y < inRows; ++y)
                    std::memcpy(&buffer[y * rowBytes], &buffer[(from - 1) * rowBytes], std::size_t(rowBytes));
        }
    } else {
        for (std::uint32_t y = 0; y < coveredRows; ++y)
            std::memcpy(&buffer[y * rowBytes], src + (top + y) * srcRow + std::uint64_t(C) * left,
                        std::size_t(C) * inColumns);
    }
    return std::make_shared<ImageConverter>(buffer.data(), columns, rows, C * 8, std::uint32_t(rowBytes), flip,
                                            &rotation);
}

}  // namespace PDF
}  // namespace Corvane::Morx
