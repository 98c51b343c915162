#pragma once
// Image samples for the renderer: a bounded reader of packed sample rows,
// the box reduction of large images, the band cache that converts an image
// into the target's colour model a band of rows (or columns) at a time, and
// the mask sources (stencil bits, soft-mask samples, colour-key ranges).
// Internal to the renderer's sources and their tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "varn/dal/helpers/ColorHelpers.h"
#include "varn/dal/helpers/Colors.h"

namespace Corvane::Varn::DAL::Rendering {

// Caps on what one image drawing allocates: pixels of a raster and bytes of
// one buffer.
inline constexpr std::uint64_t kMaxRasterPixels = std::uint64_t{1} << 28;
inline constexpr std::uint64_t kMaxBufferBytes = std::uint64_t{256} << 20;
// Rows (or columns) of one converted band.
inline constexpr std::uint32_t kImageBandLength = 3000;

// Packed sample rows (most significant bit first, rows on byte boundaries)
// over bytes that may be shorter than the rows need: what lies past the end
// reads as 0.
struct ImagePixelFormat {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t components = 1;
    std::uint32_t bits = 8;

    ImagePixelFormat() = default;
    ImagePixelFormat(std::string_view bytes, std::uint32_t w, std::uint32_t h, std::uint32_t comps, std::uint32_t bpc)
        : data(reinterpret_cast<const std::uint8_t*>(bytes.data())), size(bytes.size()), width(w), height(h),
          components(comps), bits(bpc)
    {
    }
    // Bytes of one row: ceil(width x components x bits / 8), in 64 bits.
    std::uint64_t RowBytes() const noexcept { return (std::uint64_t(width) * components * bits + 7) / 8; }
    // Rows present in full.
    std::uint64_t FullRows() const noexcept
    {
        const std::uint64_t row = RowBytes();
        return row == 0 ? 0 : size / row;
    }
    // The raw sample (x, y, c), 0 past the data.
    std::uint32_t Get(std::uint32_t x, std::uint32_t y, std::uint32_t c) const noexcept
    {
        const std::uint64_t bit = (std::uint64_t(x) * components + c) * bits;
        const std::uint64_t at = std::uint64_t(y) * RowBytes() + bit / 8;
        if (bits >= 8) {
            const std::uint64_t n = bits / 8;
            if (at + n > size) return 0;
            return n == 1 ? data[at] : (std::uint32_t(data[at]) << 8) | data[at + 1];
        }
        if (at >= size) return 0;
        const unsigned shift = 8 - unsigned(bit % 8) - bits;
        return (data[at] >> shift) & ((1u << bits) - 1);
    }
};

// Reduces a packed image by blocks of fx x fy samples into 8-bit samples,
// components interleaved, ceil(W / fx) x ceil(H / fy) pixels: each block's
// samples scaled to 0..255 (x 255 / (2^bits - 1); 16-bit samples by their
// high byte) and averaged (64-bit sums, truncated). Edge blocks average only
// the samples inside the image; samples past the data count as 0. raw
// samples (Indexed) take the block's centre sample instead, unscaled.
// destination must hold the reduced size. ERR_WRONG_PARAM for a null
// pointer, a negative size, fewer than 1 component, a depth other than 1,
// 2, 4, 8 or 16, or a factor below 1.
void DownSampling(const ImagePixelFormat& source, std::uint8_t* destination, std::int32_t factorX, std::int32_t factorY,
                  bool rawSamples);

// The converted pixels of an image: At(x, y) gives the pixel in the
// destination kind's model (8 bits per component, no alpha), converting one
// band of rows (or columns) at a time through Colors::ConvertImage. A band
// is bandLength rows (at most the image's rows, fewer when the two bands
// held would pass kMaxBufferBytes). Two bands are held: the one that
// answered last and the one before it, so that a sampler whose window
// reaches across a band boundary reads both without converting either
// again. A position in neither is converted into the older one, in either
// direction and by any number of bands. Samples past the data convert as 0.
class ImageCache {
public:
    ImageCache(const ImagePixelFormat& source, ColorSpacePtr space, std::vector<double> decode, const Colors& colors,
                   CSKind destination, bool columnBands, std::uint32_t bandLength = kImageBandLength);

    const std::uint8_t* At(std::uint32_t x, std::uint32_t y)
    {
        const Band& b = Find(columns ? x : y);
        return columns ? b.pixels.data() + (std::size_t(y) * band + (x - b.first)) * inks
                       : b.pixels.data() + (std::size_t(y - b.first) * source.width + x) * inks;
    }
    // Row bands only: the converted pixels of row y, its band loaded; and
    // whether one of the bands held has row y. A pointer into a band stays
    // good while no other band is loaded into its place: the band that
    // answered last is never the one replaced.
    const std::uint8_t* Row(std::uint32_t y)
    {
        const Band& b = Find(y);
        return b.pixels.data() + std::size_t(y - b.first) * source.width * inks;
    }
    // Column bands only: the converted pixel of column x in row 0, its band
    // loaded, and the distance from one row to the next, the same in both
    // bands.
    const std::uint8_t* Column(std::uint32_t x)
    {
        const Band& b = Find(x);
        return b.pixels.data() + std::size_t(x - b.first) * inks;
    }
    std::size_t ColumnPitch() const noexcept { return std::size_t(band) * inks; }
    bool Holds(std::uint32_t along) const noexcept { return bands[0].Has(along) || bands[1].Has(along); }
    // 1 for bands of rows, 0 for bands of columns.
    int IsRowMode() const noexcept { return columns ? 0 : 1; }
    unsigned Inks() const noexcept { return inks; }
    // The first row (column) of the band that answered last, and the length
    // of a full band.
    std::uint32_t BandStart() const noexcept { return bands[current].first; }
    std::uint32_t BandLength() const noexcept { return band; }
    // Bands converted so far.
    std::uint64_t Conversions() const noexcept { return conversions; }
    // Keeps the source's samples alive as long as the cache.
    void Keep(std::shared_ptr<const void> owner) noexcept { kept = std::move(owner); }

private:
    struct Band {
        std::uint32_t first = 1, count = 0;
        std::vector<std::uint8_t> pixels;
        bool Has(std::uint32_t along) const noexcept { return along >= first && along - first < count; }
    };
    // The band holding along, loaded into the older place when neither does.
    const Band& Find(std::uint32_t along)
    {
        if (!bands[current].Has(along)) {
            if (bands[1 - current].Has(along)) current = 1 - current;
            else Load(along);
        }
        return bands[current];
    }
    void Load(std::uint32_t along);

    ImagePixelFormat source;
    ColorSpacePtr space;
    std::vector<double> decode;
    const Colors* colors;
    CSKind kind;
    bool columns;
    unsigned inks;
    std::uint32_t band = 1;
    Band bands[2];
    int current = 0;  // the band that answered last
    std::vector<std::uint8_t> padded;  // the source rows where the data are short
    boost::shared_array<unsigned char> table;
    std::uint64_t conversions = 0;
    std::shared_ptr<const void> kept;
};

// The image samplers' reader of converted pixels: a window that starts at
// pixel (x, y) of the image and moves right (next_x) or down to the
// window's first column of the next row (next_y), each position clamped
// into the image (the edge repeats) and fetched through the cache.
class ImageCacheAccessor {
public:
    ImageCacheAccessor(ImageCache* cache, std::uint32_t width, std::uint32_t height) noexcept
        : m_cache(cache), m_width(width), m_height(height)
    {
    }
    const std::uint8_t* span(std::int64_t x, std::int64_t y, unsigned) noexcept
    {
        m_x = m_x0 = x;
        m_y = y;
        return pixel();
    }
    const std::uint8_t* next_x() noexcept
    {
        ++m_x;
        return pixel();
    }
    const std::uint8_t* next_y() noexcept
    {
        ++m_y;
        m_x = m_x0;
        return pixel();
    }

private:
    static std::uint32_t Clamp(std::int64_t v, std::uint32_t size) noexcept
    {
        return v < 0 ? 0 : v >= std::int64_t(size) ? size - 1 : std::uint32_t(v);
    }
    const std::uint8_t* pixel() { return m_cache->At(Clamp(m_x, m_width), Clamp(m_y, m_height)); }

    ImageCache* m_cache;
    std::uint32_t m_width, m_height;
    std::int64_t m_x = 0, m_x0 = 0, m_y = 0;
};

// One mask of an image: an opacity 0..255 per mask pixel, read from packed
// samples as they are (nothing is unpacked).
struct MaskSource {
    enum class Kind { None, Samples, ColorKey };
    Kind kind = Kind::None;
    ImagePixelFormat rows;
    // Samples: opacity = lo + (hi - lo) x sample / (2^bits - 1), as a byte
    // table over the sample values (16-bit samples by their high byte).
    std::vector<std::uint8_t> table;
    // ColorKey: min, max per component of the raw samples; a pixel whose
    // samples all lie in their ranges is masked out.
    std::vector<std::int64_t> ranges;

    // A stencil (1 bit) that paints where a sample decodes to 0, or an
    // image of opacities (Decode maps linearly).
    static MaskSource Stencil(const ImagePixelFormat& rows, bool oneBitPaints);
    static MaskSource Opacity(const ImagePixelFormat& rows, double lo, double hi);
    static MaskSource ColorKeyRanges(const ImagePixelFormat& rows, std::vector<std::int64_t> ranges);

    std::uint32_t Width() const noexcept { return rows.width; }
    std::uint32_t Height() const noexcept { return rows.height; }
    unsigned At(std::uint32_t x, std::uint32_t y) const noexcept
    {
        if (kind == Kind::Samples) {
            const std::uint32_t s = rows.Get(x, y, 0);
            return table[rows.bits == 16 ? s >> 8 : s];
        }
        for (std::uint32_t c = 0; c < rows.components; ++c) {
            const std::int64_t s = rows.Get(x, y, c);
            if (s < ranges[2 * c] || s > ranges[2 * c + 1]) return 255;
        }
        return 0;
    }
};

}  // namespace Corvane::Varn::DAL::Rendering
