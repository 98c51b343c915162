#pragma once
// Pictures as the writers store them: the bicubic scaler and the cropper
// of pixel arrays, and the PNG (libpng) and JPEG (libjpeg's IJG interface)
// encoders.
//
// Sizes are checked in 64 bits and no array of more than kMaxImagePixels
// pixels is made (notEnoughMemory). A failure inside either library comes
// back to the encoder (the library's error hook jumps back to it), which
// throws unknown with the library's message; nothing is thrown through the
// libraries' own frames.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvane::Morx {

class File;

inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 28;
// The largest side a JPEG file can hold.
inline constexpr std::uint32_t kMaxJPEGSide = 65500;

// A rectangle of pixels: left, top, width, height.
struct PixelRect {
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
};

template <class T, int Dimensions>
class Buffer;

// An encoded byte array shared between its holders; the array is null
// exactly when the length is 0.
template <>
class Buffer<unsigned char, 1> {
public:
    Buffer() = default;
    // Takes an array made with new[]; wrongParam for an array of length 0
    // or a length without an array.
    Buffer(unsigned char* array, std::size_t length);
    const unsigned char* Data() const noexcept { return data.get(); }
    std::size_t Length() const noexcept { return length; }

private:
    std::shared_ptr<unsigned char[]> data;
    std::size_t length = 0;
};

using ByteBuffer = Buffer<unsigned char, 1>;

// Resamples pixels (bitsPerPixel 8 or 24, rows without padding) to
// newWidth x newHeight with Catmull-Rom cubic convolution, corner pixels
// on corner pixels; a side of 1 samples the source's centre. Empty pixels:
// nothing happens. wrongParam for a new side 0, notImplemented for other
// pixel sizes, notEnoughMemory past kMaxImagePixels. The arrays are
// replaced only when the result is complete.
void BicubicInterpolator(std::vector<std::uint8_t>& pixels, std::uint32_t& width, std::uint32_t& height,
                         std::uint32_t newWidth, std::uint32_t newHeight, std::uint32_t bitsPerPixel);

// Cuts pixels down to rect. wrongParam for an empty image or rectangle or
// one reaching outside the image, notImplemented for other pixel sizes.
void Crop(std::vector<std::uint8_t>& pixels, std::uint32_t& width, std::uint32_t& height, std::uint32_t bitsPerPixel,
          const PixelRect& rect);

// PNG colour types as libpng numbers them.
enum PNGColourType : int { pngGray = 0, pngRGB = 2, pngGrayAlpha = 4, pngRGBAlpha = 6 };

// Writes a PNG of gray (0) or RGB (2) rows, rowBytes apart, into file;
// with alpha (width bytes a row) the image gets an alpha channel. Rows that
// carry their opacity already (4 gray and alpha, 6 RGB and alpha) are
// written as they are, without an alpha plane. wrongParam
// for bad arguments; unknown with libpng's message for its failures
// ("PNG - Too big image" for more than 0x3FFFFFFF rows). Unfiltered rows
// (no per-row filter choice) are for mostly flat pictures, where they are
// far quicker at about the same size.
void ToPNG(int colourType, const std::uint8_t* pixels, const std::uint8_t* alpha, std::uint32_t height,
           std::uint32_t width, std::size_t rowBytes, const std::shared_ptr<File>& file, bool unfiltered = false);
// The same into a new file at path (an existing file is refused unless
// replace is set); nothing stays at the path when writing fails.
void ToPNGFile(int colourType, const std::uint8_t* pixels, const std::uint8_t* alpha, std::uint32_t height,
               std::uint32_t width, std::size_t rowBytes, const std::wstring& path, bool replace = false,
               bool unfiltered = false);

// Baseline JPEG of gray or RGB rows at quality 1..100, handed back as an
// array made with new[] and its size. wrongParam for bad arguments (with
// the quality above 100); unknown with libjpeg's message for its failures
// (a side above kMaxJPEGSide among them).
void ToJPEG(const std::uint8_t* pixels, std::uint32_t width, bool gray, std::size_t rowBytes, std::uint32_t height,
            std::uint8_t quality, unsigned char** out, std::size_t* outSize);
ByteBuffer ToJPEGRGB(const std::uint8_t* pixels, std::uint32_t width, std::size_t rowBytes, std::uint32_t height,
                     std::uint8_t quality);
ByteBuffer ToJPEGGray(const std::uint8_t* pixels, std::uint32_t width, std::size_t rowBytes, std::uint32_t height,
                      std::uint8_t quality);

// The versions of the libraries the program runs with.
std::string PNGLibraryVersion();
std::string JPEGLibraryVersion();

}  // namespace Corvane::Morx
