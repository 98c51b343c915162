#pragma once
// The picture of nothing in a caller's pixel buffer: white for the grey and
// colour kinds without alpha, fully transparent with alpha (an annotation or
// field that has no look of its own and cannot draw one).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace Corvane::Varn::DAL {

// Rows of |stride| bytes from buffer on; pixelKind as the renderer counts
// them (1 and 2 one byte, 3 to 5 three bytes, the rest four bytes), each
// pixel with an alpha byte more when asked.
inline void FillBlankPixels(void* buffer, std::uint32_t width, std::uint32_t height, int pixelKind, bool alpha,
                            std::int32_t stride)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    const std::size_t step = static_cast<std::size_t>(std::labs(static_cast<long>(stride)));
    for (std::uint32_t y = 0; y < height; ++y) {
        unsigned char* row = bytes + std::size_t(y) * step;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (pixelKind == 1 || pixelKind == 2) {
                *row++ = 255;
                if (alpha) *row++ = 0;
            } else if (pixelKind >= 3 && pixelKind <= 5) {
                *row++ = 255, *row++ = 255, *row++ = 255;
                if (alpha) *row++ = 0;
            } else {
                *row++ = 0, *row++ = 0, *row++ = 0, *row++ = 0;
                if (alpha) *row++ = 0;
            }
        }
    }
}

}  // namespace Corvane::Varn::DAL
