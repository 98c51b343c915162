#include "morx/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "morx/Errors.h"

namespace Corvane::Morx {

ImageConverter::ImageConverter(const std::uint8_t* buffer, std::uint32_t w, std::uint32_t h, std::uint32_t bits,
                               std::uint32_t rowLength, bool bottomUp, const std::int16_t* rotation)
    : bitsPerPixel(bits)
{
    static constexpr const char* fn = "Corvane::Morx::ImageConverter::ImageConverter";
    const int turn = rotation ? ((*rotation % 360) + 360) % 360 : 0;
    if (buffer == nullptr || w == 0 || h == 0) CORVANE_THROW(wrongParam, fn);
    if (bits != 8 && bits != 24 && bits != 32) CORVANE_THROW(wrongParam, fn, std::to_wstring(bits));
    if (std::uint64_t(rowLength) < std::uint64_t(w) * bits / 8) CORVANE_THROW(wrongParam, fn, std::to_wstring(rowLength));
    if (turn % 90 != 0) CORVANE_THROW(wrongParam, fn, std::to_wstring(*rotation));
    if (std::uint64_t(w) * h > kMaxImagePixels)
        CORVANE_THROW(notEnoughMemory, fn, std::to_wstring(w) + L" x " + std::to_wstring(h));
    const std::uint32_t bpp = bits / 8;
    const bool swap = turn == 90 || turn == 270;
    width = swap ? h : w;
    height = swap ? w : h;
    pixels.resize(std::size_t(width) * height * bpp);
    if (turn == 0) {
        for (std::uint32_t y = 0; y < h; ++y)
            std::memcpy(&pixels[std::size_t(bottomUp ? h - 1 - y : y) * w * bpp], buffer + std::size_t(y) * rowLength,
                        std::size_t(w) * bpp);
    }
    // A bottom-up buffer holds the image's rows bottom up: the image is read
    // upright first and then turned.
    for (std::uint32_t y = 0; y < h && turn != 0; ++y) {
        const std::uint8_t* src = buffer + std::size_t(bottomUp ? h - 1 - y : y) * rowLength;
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t tx = x, ty = y;  // clockwise turns
            if (turn == 90) tx = h - 1 - y, ty = x;
            else if (turn == 180) tx = w - 1 - x, ty = h - 1 - y;
            else if (turn == 270) tx = y, ty = w - 1 - x;
            std::memcpy(&pixels[(std::size_t(ty) * width + tx) * bpp], src + std::size_t(x) * bpp, bpp);
        }
    }
    if (bits == 8) {
        palette.resize(256);
        for (std::uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
    }
}

void ImageConverter::Scale(double factor)
{
    if (!(factor > 0) || factor >= 1) return;
    const std::uint32_t bpp = bitsPerPixel / 8;
    const auto side = [factor](std::uint32_t n) {
        return std::max<std::uint32_t>(1, std::uint32_t(std::min<double>(n, std::round(n * factor))));
    };
    const std::uint32_t w = side(width), h = side(height);
    if (w == width && h == height) return;
    // The source columns each new column covers, [first, end).
    std::vector<std::uint32_t> columnFrom(w), columnTo(w);
    for (std::uint32_t x = 0; x < w; ++x) {
        columnFrom[x] = std::uint32_t(std::uint64_t(x) * width / w);
        columnTo[x] = std::max(columnFrom[x] + 1, std::uint32_t(std::uint64_t(x + 1) * width / w));
    }
    std::vector<std::uint8_t> out(std::size_t(w) * h * bpp);
    const std::size_t rowBytes = std::size_t(width) * bpp;
    const std::uint8_t* const source = pixels.data();
    std::uint8_t* target = out.data();
    const std::uint32_t* const from = columnFrom.data();
    const std::uint32_t* const to = columnTo.data();
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t y0 = std::uint32_t(std::uint64_t(y) * height / h);
        const std::uint32_t y1 = std::max(y0 + 1, std::uint32_t(std::uint64_t(y + 1) * height / h));
        for (std::uint32_t x = 0; x < w; ++x) {
            // Every channel's sum in one walk over the box's rows.
            std::uint64_t sum[4] = {0, 0, 0, 0};
            const std::size_t boxBytes = std::size_t(to[x] - from[x]) * bpp;
            for (std::uint32_t sy = y0; sy < y1; ++sy) {
                const std::uint8_t* p = source + sy * rowBytes + std::size_t(from[x]) * bpp;
                const std::uint8_t* const end = p + boxBytes;
                for (; p < end; p += bpp)
                    for (std::uint32_t k = 0; k < bpp; ++k) sum[k] += p[k];
            }
            const std::uint64_t n = std::uint64_t(y1 - y0) * (to[x] - from[x]);
            for (std::uint32_t k = 0; k < bpp; ++k) *target++ = std::uint8_t((sum[k] + n / 2) / n);
        }
    }
    pixels = std::move(out);
    width = w;
    height = h;
}

}  // namespace Corvane::Morx
