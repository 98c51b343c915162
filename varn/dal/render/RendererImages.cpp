// Images, stencil masks and form XObjects: Do and inline images, the
// reduction of images far larger than their footprint, the band cache of
// converted pixels, the mask sources, and the image span generators that
// sample them through the inverse of the image's matrix.
//
// An image covers the unit square of the CTM, its first row at the top.
// Device pixel centres are mapped back into the square; the image (and
// each mask, through its own size) is sampled nearest, or averaged over the
// pixel's footprint where it is shrunk by more than 1.125 and smoothing is
// on. Every read of samples is bounded by the data present.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <agg_span_allocator.h>

#include "varn/cos/Document.h"
#include "varn/adp/Library.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/JPXImage.h"
#include "varn/cos/filters/JPX.h"
#include "varn/dal/render/ContentRunner.h"
#include "varn/dal/render/GroupCompositing.h"
#include "varn/dal/render/ImageSampling.h"
#include "varn/dal/render/RasterObjects.h"

namespace Corvane::Varn::DAL::Rendering {

namespace {

constexpr const char* kDownFn = "Corvane::Varn::DAL::Rendering::DownSampling";
constexpr const char* kCacheFn = "Corvane::Varn::DAL::Rendering::ImageCache::Load";
constexpr const char* kImageFn = "Corvane::Varn::DAL::Rendering::Renderer::DrawImage";
constexpr const char* kMaskFn = "Corvane::Varn::DAL::Rendering::Renderer::DrawImageMask";
constexpr const char* kDoFn = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_Do";
constexpr const char* kInlineFn = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_BI_ID_EI";
constexpr const char* kPrepareFn = "Corvane::Varn::DAL::Rendering::Renderer::PrepareAndRenderImage";

bool ValidDepth(std::uint32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// The sense of a stencil's Decode: false when a 0 sample paints (absent,
// empty, [0 1]), true for [1 0]; anything else raises.
bool OneBitPaints(const std::vector<double>& decode, const char* fn)
{
    if (decode.empty() || (decode.size() == 2 && decode[0] == 0 && decode[1] == 1)) return false;
    if (decode.size() == 2 && decode[0] == 1 && decode[1] == 0) return true;
    CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"Decode");
}

// Raster cell of a coordinate in 1/256 steps, clamped to the raster.
inline std::uint32_t Cell(double v, std::uint32_t size)
{
    if (!(v > 0)) return 0;
    if (v >= double(size)) return size - 1;
    // floor(floor(v x 256 + 0.5) / 256) in integers: the value is positive,
    // so truncation is the floor (and no library floor per sample).
    const std::uint64_t q = std::uint64_t(v * 256.0 + 0.5) >> 8;
    return q >= size ? size - 1 : std::uint32_t(q);
}

// A JPEG 2000 image whose opacity is in its codestream (SMaskInData 1 or
// 2, no SMask): its colour samples and its opacity, decoded together, with
// the device space the codestream gives for a dictionary without one, also
// where other filters come before JPXDecode; false leaves the image to the
// usual path.
struct JpxWithOpacity {
    std::string samples, opacity;
    int components = 0;
};

bool DecodeJpxWithOpacity(const ADP::Stream_XObject_Image& image, COS::Document& file, JpxWithOpacity& out)
{
    if (image.imageMask || image.sMask || image.sMaskInData == 0) return false;
    const COS::ObjectPtr src = image.GetSource();
    if (!src || !src->IsStream()) return false;
    COS::Filter::JPXDecodeExtras extras;
    const COS::ObjectPtr copy = COS::DecodeJpxImage(*src, file, &extras);
    if (!copy || !extras.softMask) return false;
    std::string data;
    data.swap(copy->Text());
    const std::uint64_t pixels = std::uint64_t(image.width) * std::uint64_t(image.height);
    if (pixels == 0 || extras.softMask->Text().size() != pixels || data.size() % pixels != 0) return false;
    out.components = int(data.size() / pixels);
    if (!image.colorSpace) {
        const COS::ObjectPtr cs = copy->GetDictionary().Get("ColorSpace");
        const std::string name = cs && cs->IsName() ? cs->Text() : "";
        const int n = name == "DeviceGray" ? 1 : name == "DeviceRGB" ? 3 : name == "DeviceCMYK" ? 4 : 0;
        if (n != out.components) return false;
    }
    out.samples.swap(data);
    out.opacity.swap(extras.softMask->Text());
    // 2: the colours are premultiplied by the opacity; they are divided
    // back out (a pixel without opacity keeps its samples, unseen).
    if (image.sMaskInData == 2) {
        const auto n = std::size_t(out.components);
        for (std::size_t i = 0; i < std::size_t(pixels); ++i) {
            const unsigned a = static_cast<unsigned char>(out.opacity[i]);
            if (a == 0 || a == 255) continue;
            for (std::size_t k = 0; k < n; ++k) {
                char& v = out.samples[i * n + k];
                v = char(std::min(255u, (unsigned(static_cast<unsigned char>(v)) * 255 + a / 2) / a));
            }
        }
    }
    return true;
}

}  // namespace

// ---- reduction

namespace {

// The block averages of 8-bit samples of N components, rows past the data
// (from present on) counted as zeros.
template<unsigned N>
void DownSampleBytes(const ImagePixelFormat& src, std::uint8_t* dst, std::uint32_t fx, std::uint32_t fy,
                     std::uint64_t present)
{
    const std::uint32_t W = src.width, H = src.height;
    const std::uint64_t rowBytes = src.RowBytes();
    const std::uint32_t outW = (W + fx - 1) / fx;
    std::vector<std::uint32_t> sums(std::size_t(outW) * N);
    for (std::uint32_t by = 0; by < H; by += fy) {
        const std::uint32_t bh = std::min(fy, H - by);
        std::fill(sums.begin(), sums.end(), 0u);
        for (std::uint64_t y = by; y < std::min<std::uint64_t>(std::uint64_t(by) + bh, present); ++y) {
            const std::uint64_t start = y * rowBytes;
            const std::uint64_t have = std::min<std::uint64_t>(rowBytes, src.size - start);
            const std::uint8_t* row = src.data + start;
            const auto pixels = std::uint32_t(std::min<std::uint64_t>(W, have / N));
            std::uint32_t* acc = sums.data();
            std::uint32_t x = 0;
            for (; x + fx <= pixels; acc += N) {
                std::uint32_t block[N] = {};
                for (const std::uint32_t end = x + fx; x < end; ++x, row += N)
                    for (unsigned c = 0; c < N; ++c) block[c] += row[c];
                for (unsigned c = 0; c < N; ++c) acc[c] += block[c];
            }
            for (; x < pixels; ++x, row += N)
                for (unsigned c = 0; c < N; ++c) acc[c] += row[c];
        }
        // The quotient of a sum by its area, by a multiplication: half a
        // unit above the sum keeps the product inside the right integer
        // (the error of the double is far below that half over the area).
        for (std::uint32_t bx = 0; bx < outW; ++bx) {
            const std::uint32_t area = std::min(fx, W - bx * fx) * bh;
            const double inverse = 1.0 / double(area);
            for (unsigned c = 0; c < N; ++c)
                *dst++ = std::uint8_t(std::uint32_t((double(sums[std::size_t(bx) * N + c]) + 0.5) * inverse));
        }
    }
}

// Unpacks the first count samples of a packed row of BITS-bit samples.
template <unsigned BITS>
void UnpackRow(const std::uint8_t* row, std::uint64_t count, std::uint8_t* values)
{
    constexpr unsigned perByte = 8 / BITS, mask = (1u << BITS) - 1;
    std::uint64_t i = 0;
    for (; i + perByte <= count; i += perByte) {
        const unsigned b = row[i / perByte];
        for (unsigned k = 0; k < perByte; ++k) values[i + k] = std::uint8_t((b >> (8 - BITS - k * BITS)) & mask);
    }
    for (; i < count; ++i) values[i] = std::uint8_t((row[i / perByte] >> (8 - BITS - (i % perByte) * BITS)) & mask);
}

// The set bits of each byte value (the baseline instruction set has no
// population count).
constexpr std::array<std::uint8_t, 256> kOnes = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 1; v < 256; ++v) t[v] = std::uint8_t(t[v >> 1] + (v & 1));
    return t;
}();

// The set bits of row among bits [first, end), most significant bit first.
std::uint32_t OnesIn(const std::uint8_t* row, std::uint64_t first, std::uint64_t end)
{
    std::uint32_t ones = 0;
    while (first < end) {
        const unsigned from = unsigned(first & 7);
        const std::uint64_t left = end - first;
        const unsigned to = left >= 8 - from ? 8 : from + unsigned(left);
        const unsigned bits = (0xFFu >> from) & (0xFFu << (8 - to)) & 0xFFu;
        ones += kOnes[row[first >> 3] & bits];
        first += to - from;
    }
    return ones;
}

// The set bits of each group of G bits of a byte value, most significant
// group first (G of 2 or 4).
template <unsigned G>
constexpr std::array<std::array<std::uint8_t, 8 / G>, 256> kGroupOnes = [] {
    std::array<std::array<std::uint8_t, 8 / G>, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned k = 0; k < 8 / G; ++k) t[v][k] = kOnes[(v >> (8 - G - k * G)) & ((1u << G) - 1)];
    return t;
}();

// Adds the set bits of each block of G bits (G of 2, 4 or 8) of the row's
// first bytes whole bytes into sums; gives the blocks counted.
template <unsigned G>
std::uint64_t AddGroupOnes(const std::uint8_t* row, std::uint64_t bytes, std::uint32_t* sums)
{
    if constexpr (G == 8) {
        for (std::uint64_t i = 0; i < bytes; ++i) sums[i] += kOnes[row[i]];
    } else {
        constexpr unsigned per = 8 / G;
        for (std::uint64_t i = 0; i < bytes; ++i) {
            const auto& counts = kGroupOnes<G>[row[i]];
            for (unsigned k = 0; k < per; ++k) sums[i * per + k] += counts[k];
        }
    }
    return bytes * (8 / G);
}

// The most sums a block's table of means holds.
constexpr std::uint64_t kMeanTableSize = 4096;

// Samples of 1, 2 or 4 bits (scans, masks): each row is unpacked once and
// summed by blocks, the same sums as the general loop's.
void DownSamplePacked(const ImagePixelFormat& src, std::uint8_t* dst, std::uint32_t fx, std::uint32_t fy,
                      std::uint64_t present, std::uint64_t scale)
{
    const std::uint64_t W = src.width, H = src.height, n = src.components;
    const std::uint64_t outW = (W + fx - 1) / fx, samples = W * n, rowBytes = src.RowBytes();
    const std::uint64_t perByte = 8 / src.bits;
    std::vector<std::uint8_t> values(static_cast<std::size_t>(samples));
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(outW * n));
    std::vector<std::uint8_t> means;  // by sum, for blocks of meansArea samples
    std::uint64_t meansArea = 0;
    std::size_t out = 0;
    for (std::uint64_t by = 0; by < H; by += fy) {
        const std::uint64_t bh = std::min<std::uint64_t>(fy, H - by);
        std::fill(sums.begin(), sums.end(), 0);
        for (std::uint64_t y = by; y < std::min<std::uint64_t>(by + bh, present); ++y) {
            const std::uint64_t start = y * rowBytes;
            const std::uint64_t have = std::min<std::uint64_t>(rowBytes, src.size - start);
            // A sample whose byte lies past the data counts as 0.
            const std::uint64_t got = std::min<std::uint64_t>(samples, have * perByte);
            if (src.bits == 1 && n == 1) {
                // One bit, one component (a scan): each block's ones counted
                // in the row's bytes, without unpacking them.
                const std::uint8_t* row = src.data + start;
                std::uint64_t bx = 0;
                // Blocks of 2, 4 or 8 bits lie within bytes: the whole bytes
                // of samples present, each counted by a table.
                const std::uint64_t whole = std::min<std::uint64_t>(W, got) / 8;
                if (fx == 2) bx = AddGroupOnes<2>(row, whole, sums.data());
                else if (fx == 4) bx = AddGroupOnes<4>(row, whole, sums.data());
                else if (fx == 8) bx = AddGroupOnes<8>(row, whole, sums.data());
                for (; bx < outW; ++bx) {
                    const std::uint64_t x0 = bx * fx, x1 = std::min<std::uint64_t>(std::min<std::uint64_t>(W, x0 + fx), got);
                    if (x0 < x1) sums[bx] += OnesIn(row, x0, x1);
                }
                continue;
            }
            switch (src.bits) {
                case 1: UnpackRow<1>(src.data + start, got, values.data()); break;
                case 2: UnpackRow<2>(src.data + start, got, values.data()); break;
                default: UnpackRow<4>(src.data + start, got, values.data()); break;
            }
            std::fill(values.begin() + std::ptrdiff_t(got), values.end(), std::uint8_t(0));
            for (std::uint64_t bx = 0, x = 0; x < W; ++bx) {
                std::uint32_t* acc = sums.data() + bx * n;
                for (const std::uint64_t end = std::min<std::uint64_t>(W, x + fx); x < end; ++x)
                    for (std::uint64_t c = 0; c < n; ++c) acc[c] += values[x * n + c];
            }
        }
        // A whole block's value is looked up by its sum (the same quotient),
        // where the sums a block can reach are few.
        const std::uint64_t area = std::uint64_t(fx) * bh, most = area * ((1u << src.bits) - 1);
        if (most < kMeanTableSize && area != meansArea) {
            means.resize(std::size_t(most) + 1);
            for (std::uint64_t sum = 0; sum <= most; ++sum) means[std::size_t(sum)] = std::uint8_t(sum * scale / area);
            meansArea = area;
        }
        const bool table = area == meansArea;
        for (std::uint64_t bx = 0; bx < outW; ++bx) {
            const std::uint64_t bw = std::min<std::uint64_t>(fx, W - bx * fx);
            if (table && bw == fx) {
                for (std::uint64_t c = 0; c < n; ++c) dst[out++] = means[sums[bx * n + c]];
                continue;
            }
            for (std::uint64_t c = 0; c < n; ++c)
                dst[out++] = std::uint8_t(std::uint64_t(sums[bx * n + c]) * scale / (bw * bh));
        }
    }
}

}  // namespace

void DownSampling(const ImagePixelFormat& src, std::uint8_t* dst, std::int32_t fx, std::int32_t fy, bool raw)
{
    if (src.data == nullptr && src.size != 0) CORVANE_THROW(ERR_WRONG_PARAM, kDownFn);
    if (dst == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, kDownFn);
    if (src.components < 1) CORVANE_THROW(ERR_WRONG_PARAM, kDownFn, Bast::ToWStr(std::uint64_t(src.components)));
    if (!ValidDepth(src.bits)) CORVANE_THROW(ERR_WRONG_PARAM, kDownFn, Bast::ToWStr(std::uint64_t(src.bits)));
    if (fx < 1 || fy < 1) CORVANE_THROW(ERR_WRONG_PARAM, kDownFn);
    const std::uint32_t W = src.width, H = src.height, n = src.components;
    const std::uint64_t scale = raw || src.bits == 16 ? 1 : 255 / ((1u << src.bits) - 1);
    const unsigned shift = src.bits == 16 && !raw ? 8 : 0;
    // Rows past the data hold only zeros: they are counted, never read.
    const std::uint64_t rowBytes = src.RowBytes();
    const std::uint64_t present = rowBytes == 0 ? 0 : (src.size + rowBytes - 1) / rowBytes;
    std::size_t out = 0;
    if (src.bits == 8 && !raw && (n == 1 || n == 3 || n == 4) &&
        std::uint64_t(fx) * std::uint64_t(fy) <= 0xffffffffull / 255) {
        // Whole bytes of a usual sample size: 32-bit sums, one loop per
        // sample size (the same sums as below, much faster).
        switch (n) {
            case 1: DownSampleBytes<1>(src, dst, std::uint32_t(fx), std::uint32_t(fy), present); return;
            case 3: DownSampleBytes<3>(src, dst, std::uint32_t(fx), std::uint32_t(fy), present); return;
            default: DownSampleBytes<4>(src, dst, std::uint32_t(fx), std::uint32_t(fy), present); return;
        }
    }
    if (src.bits < 8 && !raw && std::uint64_t(fx) * std::uint64_t(fy) <= 0xffffffffull / 15) {
        DownSamplePacked(src, dst, std::uint32_t(fx), std::uint32_t(fy), present, scale);
        return;
    }
    if (src.bits == 8 && !raw) {
        // Whole bytes: the block sums of one block row, row by row.
        const std::uint64_t outW = (W + std::uint64_t(fx) - 1) / std::uint64_t(fx);
        std::vector<std::uint64_t> sums(std::size_t(outW * n));
        for (std::uint64_t by = 0; by < H; by += std::uint64_t(fy)) {
            const std::uint64_t bh = std::min<std::uint64_t>(std::uint64_t(fy), H - by);
            std::fill(sums.begin(), sums.end(), 0);
            for (std::uint64_t y = by; y < std::min<std::uint64_t>(by + bh, present); ++y) {
                const std::uint64_t start = y * rowBytes;
                const std::uint64_t have = std::min<std::uint64_t>(rowBytes, src.size - start);
                const std::uint8_t* row = src.data + start;
                const std::uint64_t pixels = std::min<std::uint64_t>(W, have / n);
                for (std::uint64_t bx = 0, x = 0; x < pixels; ++bx) {
                    std::uint64_t* acc = sums.data() + bx * n;
                    for (const std::uint64_t end = std::min<std::uint64_t>(pixels, x + std::uint64_t(fx)); x < end; ++x)
                        for (std::uint32_t c = 0; c < n; ++c) acc[c] += row[x * n + c];
                }
            }
            for (std::uint64_t bx = 0; bx < outW; ++bx) {
                const std::uint64_t bw = std::min<std::uint64_t>(std::uint64_t(fx), W - bx * std::uint64_t(fx));
                for (std::uint32_t c = 0; c < n; ++c) dst[out++] = std::uint8_t(sums[bx * n + c] / (bw * bh));
            }
        }
        return;
    }
    for (std::uint64_t by = 0; by < H; by += std::uint64_t(fy)) {
        const std::uint64_t bh = std::min<std::uint64_t>(std::uint64_t(fy), H - by);
        const std::uint64_t readTo = std::min<std::uint64_t>(by + bh, present);
        for (std::uint64_t bx = 0; bx < W; bx += std::uint64_t(fx)) {
            const std::uint64_t bw = std::min<std::uint64_t>(std::uint64_t(fx), W - bx);
            for (std::uint32_t c = 0; c < n; ++c) {
                if (raw) {
                    dst[out++] = std::uint8_t(src.Get(std::uint32_t(bx + bw / 2), std::uint32_t(by + bh / 2), c));
                    continue;
                }
                std::uint64_t sum = 0;
                for (std::uint64_t y = by; y < readTo; ++y)
                    for (std::uint64_t x = bx; x < bx + bw; ++x)
                        sum += std::uint64_t(src.Get(std::uint32_t(x), std::uint32_t(y), c) >> shift) * scale;
                dst[out++] = std::uint8_t(sum / (bw * bh));
            }
        }
    }
}

// ---- the band cache

ImageCache::ImageCache(const ImagePixelFormat& src, ColorSpacePtr cs, std::vector<double> dec, const Colors& manager,
                               CSKind destination, bool columnBands, std::uint32_t bandLength)
    : source(src), space(std::move(cs)), decode(std::move(dec)), colors(&manager), kind(destination),
      columns(columnBands), inks(Colors::GetCompNum(destination))
{
    const std::uint32_t extent = columns ? source.width : source.height;
    const std::uint64_t across = columns ? source.height : source.width;
    band = std::max<std::uint32_t>(1, std::min(bandLength, extent));
    const std::uint64_t perLine = across * inks;
    // Two bands are held: together they keep within one buffer's cap.
    const std::uint64_t perBand = kMaxBufferBytes / 2;
    if (perLine > 0 && std::uint64_t(band) * perLine > perBand)
        band = std::uint32_t(std::max<std::uint64_t>(1, perBand / perLine));
    if (perLine > perBand) CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, kCacheFn, Bast::ToWStr(perLine));
}

void ImageCache::Load(std::uint32_t along)
{
    const std::uint32_t extent = columns ? source.width : source.height;
    if (along >= extent) CORVANE_THROW(ERR_WRONG_PARAM, kCacheFn, Bast::ToWStr(std::uint64_t(along)));
    const std::uint32_t start = along / band * band;
    const std::uint32_t n = std::min(band, extent - start);
    const std::uint64_t rowBytes = source.RowBytes();
    // The source rows the band reads, from the data where they are all
    // present, else from a copy padded with zeros.
    const std::uint32_t rowFirst = columns ? 0 : start;
    const std::uint32_t rows = columns ? source.height : n;
    const std::uint64_t need = (std::uint64_t(rowFirst) + rows) * rowBytes;
    const std::uint8_t* from = source.data + std::uint64_t(rowFirst) * rowBytes;
    if (need > source.size) {
        const std::uint64_t bytes = std::uint64_t(rows) * rowBytes;
        if (bytes > kMaxBufferBytes) CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, kCacheFn, Bast::ToWStr(bytes));
        if (!columns || padded.empty()) {
            padded.assign(std::size_t(bytes), 0);
            const std::uint64_t offset = std::uint64_t(rowFirst) * rowBytes;
            if (offset < source.size)
                std::memcpy(padded.data(), source.data + offset, std::size_t(std::min(bytes, source.size - offset)));
        }
        from = padded.data();
    }
    const std::uint32_t cols = columns ? n : source.width;
    // Column bands keep a full band's pitch, also the short last one, so
    // that both bands step from row to row alike.
    const std::uint64_t dstRow = std::uint64_t(columns ? band : cols) * inks;
    const std::uint64_t size = dstRow * rows;
    // The band that answered last stays; the other place takes the new one.
    const int into = bands[current].count == 0 ? current : 1 - current;
    Band& b = bands[into];
    b.count = 0;
    b.pixels.resize(std::size_t(size));
    if (!colors->ConvertImage(source.width, rows, columns ? start : 0, cols, 0, rows, space, false, decode,
                              std::uint8_t(source.bits), std::int32_t(rowBytes), from, kind, false, 8,
                              std::int32_t(dstRow), b.pixels.data(), std::uint32_t(size), {}, {}, &table))
        CORVANE_THROW(ERR_INCONSISTENCY, kCacheFn);
    b.first = start;
    b.count = n;
    current = into;
    ++conversions;
}

// ---- masks

MaskSource MaskSource::Stencil(const ImagePixelFormat& rows, bool oneBitPaints)
{
    MaskSource m;
    m.kind = Kind::Samples;
    m.rows = rows;
    m.rows.components = 1;
    m.rows.bits = 1;
    m.table = {std::uint8_t(oneBitPaints ? 0 : 255), std::uint8_t(oneBitPaints ? 255 : 0)};
    return m;
}

MaskSource MaskSource::Opacity(const ImagePixelFormat& rows, double lo, double hi)
{
    MaskSource m;
    m.kind = Kind::Samples;
    m.rows = rows;
    m.rows.components = 1;
    const std::uint32_t values = rows.bits >= 8 ? 256 : 1u << rows.bits;
    m.table.resize(values);
    for (std::uint32_t s = 0; s < values; ++s) {
        const double v = lo + (hi - lo) * double(s) / double(values - 1);
        m.table[s] = AGG::ComponentByte(std::isfinite(v) ? v : 0.0);
    }
    return m;
}

MaskSource MaskSource::ColorKeyRanges(const ImagePixelFormat& rows, std::vector<std::int64_t> ranges)
{
    MaskSource m;
    m.kind = Kind::ColorKey;
    m.rows = rows;
    m.ranges = std::move(ranges);
    return m;
}

// ---- span generators

namespace {

// The most samples a device pixel takes along each axis; the span
// generators' per-span row tables are this long.
constexpr int kMaxGrid = 16;

// Where device pixels fall in the unit square of an image and how much of
// the image one device pixel spans.
struct ImageGeometry {
    agg::trans_affine inverse;  // device to unit square
    double kx = 1, ky = 1;      // image pixels per device pixel
    std::uint32_t width = 1, height = 1;
    bool average = false;       // average over the footprint
    int grid = 1;               // samples per axis of one device pixel

    ImageGeometry(const agg::trans_affine& ctm, std::uint32_t w, std::uint32_t h, bool smooth)
        : inverse(ctm), width(w), height(h)
    {
        inverse.invert();
        const double a = inverse.sx * w, c = inverse.shx * w;    // du/dx, du/dy
        const double b = -inverse.shy * h, d = -inverse.sy * h;  // dv/dx, dv/dy
        kx = std::sqrt(a * a + c * c);
        ky = std::sqrt(b * b + d * d);
        average = smooth && (kx > 1.125 || ky > 1.125);
        if (average) grid = int(std::clamp(std::ceil(std::max(kx, ky)), 1.0, double(kMaxGrid)));
    }
};

}  // namespace

}  // namespace Corvane::Varn::DAL::Rendering

namespace Corvane::Varn::AGG {

namespace {

using DAL::Rendering::Cell;
using DAL::Rendering::ImageCache;
using DAL::Rendering::ImageCacheAccessor;
using DAL::Rendering::ImagePixelFormat;
using DAL::Rendering::kMaxGrid;
using DAL::Rendering::MaskSource;

// Samples an image (converted pixels through a band cache, or one colour)
// with an optional opacity mask, every alpha weighed by a constant.
template<class Color>
class span_image_with_mask {
public:
    span_image_with_mask(const agg::trans_affine& inverse, ImageCache* pixels, std::uint32_t w, std::uint32_t h,
                      double across, double down, const MaskSource* mask, const Color& colour, unsigned weight,
                      int grid)
        : inv(inverse), cache(pixels), source(pixels, w, h), width(w), height(h),
          across(across > 0 ? across : double(w)), down(down > 0 ? down : double(h)), mask(mask), fixed(colour),
          weight(weight), grid(grid),
          meanFactor(((std::uint64_t{1} << 40) + std::uint64_t(grid) * grid - 1) / (std::uint64_t(grid) * grid))
    {
    }
    void prepare() {}
    void generate(Color* span, int x, int y, unsigned len)
    {
        if (inv.shx == 0 && inv.shy == 0) return Upright(span, x, y, len);
        if (inv.sx == 0 && inv.sy == 0) return Turned(span, x, y, len);
        constexpr unsigned inks = Color::channels;
        const double step = 1.0 / grid;
        for (; len > 0; --len, ++x, ++span) {
            std::uint64_t sums[inks] = {};
            std::uint64_t alphaSum = 0;
            for (int j = 0; j < grid; ++j)
                for (int i = 0; i < grid; ++i) {
                    double s = x + (i + 0.5) * step, t = y + (j + 0.5) * step;
                    inv.transform(&s, &t);
                    unsigned a = 255;
                    if (mask) a = mask->At(Cell(s * mask->Width(), mask->Width()),
                                           Cell((1 - t) * mask->Height(), mask->Height()));
                    if (a == 0) continue;
                    alphaSum += a;
                    if (cache) {
                        const std::uint8_t* p =
                            source.span(Cell(s * across, width), Cell((1 - t) * down, height), 1);
                        for (unsigned k = 0; k < inks; ++k) sums[k] += std::uint64_t(p[k]) * a;
                    }
                }
            Color c = fixed;
            const unsigned samples = unsigned(grid * grid);
            if (cache && alphaSum > 0)
                for (unsigned k = 0; k < inks; ++k) c[k] = typename Color::value_type(sums[k] / alphaSum);
            const unsigned coverage = unsigned(alphaSum / samples);
            c.a = typename Color::value_type((coverage * weight + 127) / 255);
            *span = c;
        }
    }

private:
    // An upright image: a sample's column depends on its x only and its row
    // on its y only, so the cells of a span's samples are found once per
    // column and once per row (the same cells as the general path finds).
    void Upright(Color* span, int x, int y, unsigned len)
    {
        constexpr unsigned inks = Color::channels;
        const double step = 1.0 / grid;
        const std::size_t g = std::size_t(grid);
        // The spans of the rows below mostly cover the same columns: their
        // cells are kept.
        if (!columnsHeld || x != columnsX || len != columnsLength) {
            columns.resize(std::size_t(len) * g * 2);
            for (unsigned n = 0; n < len; ++n)
                for (std::size_t i = 0; i < g; ++i) {
                    double s = x + int(n) + (double(i) + 0.5) * step, t = y + 0.5 * step;
                    inv.transform(&s, &t);
                    std::uint32_t* at = columns.data() + (std::size_t(n) * g + i) * 2;
                    at[0] = cache ? Cell(s * across, width) : 0;
                    at[1] = mask ? Cell(s * mask->Width(), mask->Width()) : 0;
                }
            columnsHeld = true, columnsX = x, columnsLength = len;
        }
        rows.resize(g * 2);
        for (std::size_t j = 0; j < g; ++j) {
            double s = x + 0.5 * step, t = y + (double(j) + 0.5) * step;
            inv.transform(&s, &t);
            rows[j * 2] = cache ? Cell((1 - t) * down, height) : 0;
            rows[j * 2 + 1] = mask ? Cell((1 - t) * mask->Height(), mask->Height()) : 0;
        }
        const unsigned samples = unsigned(grid * grid);
        if (cache && !mask && cache->IsRowMode()) {
            // Row bands holding all the span's rows at once: each row's
            // pixels are found once per span, each sample by its column's
            // offset (the same samples as below).
            const std::uint8_t* rowPixels[kMaxGrid];
            rowPixels[0] = cache->Row(rows[0]);
            bool held = true;
            for (std::size_t j = 1; j < g && held; ++j) {
                held = cache->Holds(rows[j * 2]);
                if (held) rowPixels[j] = cache->Row(rows[j * 2]);
            }
            if (held) {
                Color c = fixed;
                c.a = typename Color::value_type((255 * weight + 127) / 255);
                for (unsigned n = 0; n < len; ++n, ++span) {
                    const std::uint32_t* column = columns.data() + std::size_t(n) * g * 2;
                    std::uint32_t sums[inks] = {};
                    for (std::size_t j = 0; j < g; ++j) {
                        const std::uint8_t* line = rowPixels[j];
                        for (std::size_t i = 0; i < g; ++i) {
                            const std::uint8_t* p = line + std::size_t(column[i * 2]) * inks;
                            #pragma GCC unroll 8
                            for (unsigned k = 0; k < inks; ++k) sums[k] += p[k];
                        }
                    }
                    for (unsigned k = 0; k < inks; ++k) c[k] = typename Color::value_type(Mean(sums[k]));
                    *span = c;
                }
                return;
            }
        }
        if (!cache && mask && mask->kind == MaskSource::Kind::Samples && mask->rows.bits == 1 &&
            mask->rows.components == 1 && mask->table.size() >= 2) {
            // A stencil: each sample is one bit of a row held in full, found
            // by its byte and bit (the same samples and sums as below).
            const ImagePixelFormat& bits = mask->rows;
            const std::uint64_t rowBytes = bits.RowBytes(), full = bits.FullRows();
            const std::uint8_t* line[kMaxGrid];
            bool held = true;
            for (std::size_t j = 0; j < g && held; ++j) {
                held = rows[j * 2 + 1] < full;
                if (held) line[j] = bits.data + std::uint64_t(rows[j * 2 + 1]) * rowBytes;
            }
            if (held) {
                const std::uint64_t on = mask->table[1], off = mask->table[0];
                Color c = fixed;
                for (unsigned n = 0; n < len; ++n, ++span) {
                    const std::uint32_t* column = columns.data() + std::size_t(n) * g * 2;
                    unsigned ones = 0;
                    for (std::size_t i = 0; i < g; ++i) {
                        const std::uint32_t at = column[i * 2 + 1];
                        const std::uint32_t byte = at >> 3, shift = 7 - (at & 7);
                        for (std::size_t j = 0; j < g; ++j) ones += (line[j][byte] >> shift) & 1u;
                    }
                    const std::uint64_t alphaSum = ones * on + (samples - ones) * off;
                    const unsigned coverage = unsigned(alphaSum / samples);
                    c.a = typename Color::value_type((coverage * weight + 127) / 255);
                    *span = c;
                }
                return;
            }
        }
        MeanOfCells<false>(span, len);
    }

    // The span's pixels from the cells of their samples, found per sample
    // column (`columns`, per pixel) and per sample row (`rows`): an entry
    // pair each, the image's cell then the mask's. An upright image's cell
    // is (column entry, row entry); a turned one's the other way round.
    template <bool turned>
    void MeanOfCells(Color* span, unsigned len)
    {
        constexpr unsigned inks = Color::channels;
        const std::size_t g = std::size_t(grid);
        const unsigned samples = unsigned(grid * grid);
        const auto at = [](const auto& image, std::uint32_t column, std::uint32_t row) {
            return turned ? image->At(row, column) : image->At(column, row);
        };
        const auto pixel = [this](std::uint32_t column, std::uint32_t row) {
            return turned ? source.span(row, column, 1) : source.span(column, row, 1);
        };
        if (turned && cache && !mask && !cache->IsRowMode()) {
            // Column bands holding all the sample rows' image columns at
            // once: each sample by its column's start and its row's offset
            // (the same samples and means as below).
            const std::uint8_t* columnPixels[kMaxGrid];
            columnPixels[0] = cache->Column(rows[0]);
            bool held = true;
            for (std::size_t j = 1; j < g && held; ++j) {
                held = cache->Holds(rows[j * 2]);
                if (held) columnPixels[j] = cache->Column(rows[j * 2]);
            }
            if (held) {
                const std::size_t pitch = cache->ColumnPitch();
                Color c = fixed;
                c.a = typename Color::value_type((255 * weight + 127) / 255);
                for (unsigned n = 0; n < len; ++n, ++span) {
                    const std::uint32_t* column = columns.data() + std::size_t(n) * g * 2;
                    std::uint32_t sums[inks] = {};
                    for (std::size_t j = 0; j < g; ++j)
                        for (std::size_t i = 0; i < g; ++i) {
                            const std::uint8_t* p = columnPixels[j] + std::size_t(column[i * 2]) * pitch;
                            #pragma GCC unroll 8
                            for (unsigned k = 0; k < inks; ++k) sums[k] += p[k];
                        }
                    for (unsigned k = 0; k < inks; ++k) c[k] = typename Color::value_type(Mean(sums[k]));
                    *span = c;
                }
                return;
            }
        }
        if (cache && !mask) {
            // Every sample fully there: the colour is the plain mean of the
            // samples (what the weighed mean below comes to) and the alpha
            // is the weight's; the rows' pixels are found once per span.
            Color c = fixed;
            c.a = typename Color::value_type((255 * weight + 127) / 255);
            for (unsigned n = 0; n < len; ++n, ++span) {
                const std::uint32_t* column = columns.data() + std::size_t(n) * g * 2;
                std::uint32_t sums[inks] = {};
                for (std::size_t j = 0; j < g; ++j)
                    for (std::size_t i = 0; i < g; ++i) {
                        const std::uint8_t* p = pixel(column[i * 2], rows[j * 2]);
                        #pragma GCC unroll 8
                        for (unsigned k = 0; k < inks; ++k) sums[k] += p[k];
                    }
                for (unsigned k = 0; k < inks; ++k) c[k] = typename Color::value_type(Mean(sums[k]));
                *span = c;
            }
            return;
        }
        for (unsigned n = 0; n < len; ++n, ++span) {
            std::uint64_t sums[inks] = {};
            std::uint64_t alphaSum = 0;
            const std::uint32_t* column = columns.data() + std::size_t(n) * g * 2;
            for (std::size_t j = 0; j < g; ++j)
                for (std::size_t i = 0; i < g; ++i) {
                    unsigned a = 255;
                    if (mask) a = at(mask, column[i * 2 + 1], rows[j * 2 + 1]);
                    if (a == 0) continue;
                    alphaSum += a;
                    if (cache) {
                        const std::uint8_t* p = pixel(column[i * 2], rows[j * 2]);
                        for (unsigned k = 0; k < inks; ++k) sums[k] += std::uint64_t(p[k]) * a;
                    }
                }
            Color c = fixed;
            if (cache && alphaSum > 0)
                for (unsigned k = 0; k < inks; ++k) c[k] = typename Color::value_type(sums[k] / alphaSum);
            const unsigned coverage = unsigned(alphaSum / samples);
            c.a = typename Color::value_type((coverage * weight + 127) / 255);
            *span = c;
        }
    }

    // An image turned by a quarter (a page shown turned): a sample's image
    // column depends on its y only and its row on its x only, so their
    // cells are found once per row of the span's samples and once per column
    // (the same cells, sums and alphas as the general path finds).
    void Turned(Color* span, int x, int y, unsigned len)
    {
        const double step = 1.0 / grid;
        const std::size_t g = std::size_t(grid);
        // Per sample column of the span: its image row and mask row.
        if (!columnsHeld || x != columnsX || len != columnsLength) {
            columns.resize(std::size_t(len) * g * 2);
            for (unsigned n = 0; n < len; ++n)
                for (std::size_t i = 0; i < g; ++i) {
                    double s = x + int(n) + (double(i) + 0.5) * step, t = y + 0.5 * step;
                    inv.transform(&s, &t);
                    std::uint32_t* at = columns.data() + (std::size_t(n) * g + i) * 2;
                    at[0] = cache ? Cell((1 - t) * down, height) : 0;
                    at[1] = mask ? Cell((1 - t) * mask->Height(), mask->Height()) : 0;
                }
            columnsHeld = true, columnsX = x, columnsLength = len;
        }
        // Per sample row: its image column and mask column.
        rows.resize(g * 2);
        for (std::size_t j = 0; j < g; ++j) {
            double s = x + 0.5 * step, t = y + (double(j) + 0.5) * step;
            inv.transform(&s, &t);
            rows[j * 2] = cache ? Cell(s * across, width) : 0;
            rows[j * 2 + 1] = mask ? Cell(s * mask->Width(), mask->Width()) : 0;
        }
        MeanOfCells<true>(span, len);
    }

    agg::trans_affine inv;
    ImageCache* cache;
    ImageCacheAccessor source;
    std::uint32_t width, height;
    // The pixels' cells across and down the unit square: the width and the
    // height, or more where the last column or row stands for less.
    double across, down;
    const MaskSource* mask;
    Color fixed;
    unsigned weight;
    int grid;
    // sum / (grid x grid) for a sum of at most 255 x grid x grid, by a
    // multiplication (exact there: grid x grid is at most 256).
    std::uint32_t Mean(std::uint32_t sum) const noexcept { return std::uint32_t((sum * meanFactor) >> 40); }

    std::uint64_t meanFactor;
    // Upright's cells: image and mask column (row) of each sample; Turned's
    // the other way round.
    std::vector<std::uint32_t> columns, rows;
    bool columnsHeld = false;  // the columns' cells were found for the span at columnsX
    int columnsX = 0;
    unsigned columnsLength = 0;
};

}  // namespace

}  // namespace Corvane::Varn::AGG

namespace Corvane::Varn::DAL::Rendering {

namespace {

bool Invertible(const agg::trans_affine& m)
{
    const double det = m.determinant();
    return std::isfinite(det) && det != 0 && std::isfinite(1.0 / det) && std::isfinite(m.tx) && std::isfinite(m.ty);
}

}  // namespace

void Renderer::DrawSampled(const RenderOptions& options, ImageCache* pixels, std::uint32_t w, std::uint32_t h,
                           const MaskSource* mask, double across, double down)
{
    if (!raster || w == 0 || h == 0 || !Invertible(gs.ctm)) return;
    // An upright image covers whole pixels, as other readers draw one: its
    // edges move out to the pixels they cut (by less than a pixel; an edge
    // within a hundredth of a pixel line stays on it), so that a picture
    // filling a page or a box leaves no half-painted border.
    const agg::trans_affine placed = gs.ctm;
    struct BackCtm {
        agg::trans_affine& ctm;
        agg::trans_affine saved;
        ~BackCtm() { ctm = saved; }
    } backCtm{gs.ctm, placed};
    if (std::abs(placed.shx) < 1e-9 && std::abs(placed.shy) < 1e-9) {
        constexpr double kSnap = 0.01;
        auto fit = [&](double from, double size, double& outFrom, double& outSize) {
            const double lo = std::min(from, from + size), hi = std::max(from, from + size);
            const double a = std::floor(lo + kSnap), b = std::ceil(hi - kSnap);
            if (!(b > a) || !std::isfinite(a) || !std::isfinite(b)) return false;
            outSize = size < 0 ? a - b : b - a;
            outFrom = size < 0 ? b : a;
            return true;
        };
        double tx, sx, ty, sy;
        if (fit(placed.tx, placed.sx, tx, sx) && fit(placed.ty, placed.sy, ty, sy)) {
            gs.ctm = agg::trans_affine(sx, 0, 0, sy, tx, ty);
            if (!Invertible(gs.ctm)) gs.ctm = placed;
        }
    }
    ImageGeometry geometry(gs.ctm, w, h, options.smoothImages);
    if (mask && !pixels) {
        // A stencil decides its own sampling through its own size.
        geometry = ImageGeometry(gs.ctm, mask->Width(), mask->Height(), options.smoothImages);
    } else if (mask) {
        // A soft-masked image averages where the image or its mask is
        // reduced, whatever the smoothing option says.
        geometry = ImageGeometry(gs.ctm, w, h, true);
        const ImageGeometry m(gs.ctm, mask->Width(), mask->Height(), true);
        geometry.grid = std::max(geometry.grid, m.grid);
    }
    // The unit square through the CTM, cut by the clip path.
    agg::path_storage saved = path;
    path.remove_all();
    struct Back {
        agg::path_storage& path;
        agg::path_storage& saved;
        ~Back() { path = saved; }
    } back{path, saved};
    path.move_to(0, 0);
    path.line_to(1, 0);
    path.line_to(1, 1);
    path.line_to(0, 1);
    path.close_polygon();
    Rasterizer shape;
    shape.clip_box(deviceClip[0], deviceClip[1], deviceClip[2], deviceClip[3]);
    PrepareFill(shape, true);
    const unsigned weight = AGG::ComponentByte(gs.fillAlpha);
    raster->WithStack(colorModel, alpha, [&](auto& stack) {
        using Color = typename std::remove_reference_t<decltype(stack)>::color_type;
        const Color colour = MakeColor<Color>(gs.fillColor, 1.0);
        AGG::span_image_with_mask<Color> gen(geometry.inverse, pixels, w, h, across, down, mask, colour, weight,
                                             geometry.grid);
        agg::span_allocator<Color> alloc;
        RenderClippedSpans(shape, stack.base, alloc, gen);
    });
}

void Renderer::DrawImage(const RenderOptions& options, ImageCache& pixels, std::uint32_t w, std::uint32_t h,
                         const MaskSource* mask, double across, double down)
{
    CORVANE_GUARD_BEGIN
    DrawSampled(options, &pixels, w, h, mask, across, down);
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, kImageFn)
}

void Renderer::DrawImageMask(const RenderOptions& options, const MaskSource& stencil)
{
    CORVANE_GUARD_BEGIN
    DrawSampled(options, nullptr, stencil.Width(), stencil.Height(), &stencil);
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, kMaskFn)
}

// ---- Do and inline images

std::string_view ContentRunner::StreamData(const ADP::StreamBase& stream, std::string& holder)
{
    try {
        return stream.GetData();
    } catch (const Bast::Errors& e) {
        if (IsFatal(e)) throw;
        // Shown content keeps what decoded before the damage.
        COS::ObjectPtr copy = COS::NewObject(*stream.GetSource());
        Bast::Errors found;
        c.core->GetStore().GetFileDocument().DecodeIndirectObject(*copy, COS::DecodeMode::Tolerant, &found);
        holder.swap(copy->Text());
        Warn(found.empty() ? e : found);
        return holder;
    }
}

ColorSpacePtr ContentRunner::DefaultSpace(const ColorSpacePtr& space)
{
    // The spaces found for the resources in force, one object for every
    // image of a family: an image drawn again finds its converted pixels.
    switch (space->family) {
    case ADP::ColorSpaceParams::DeviceGray: return DeviceSpace(1);
    case ADP::ColorSpaceParams::DeviceRGB: return DeviceSpace(3);
    case ADP::ColorSpaceParams::DeviceCMYK: return DeviceSpace(4);
    default: return space;
    }
}

void ContentRunner::DoXObject(const std::string& name, bool paint)
{
    if (c.pathOpen || c.clipPending || !paint) return;
    const Renderer::ResourcesHandle& res = Resources();
    if (!res) CORVANE_THROW(ERR_PDF_STRUCTURE, kDoFn, Bast::StrToWStr(name));
    const auto map = res->xObject;
    if (!map) CORVANE_THROW(ERR_PDF_SYNTAX, kDoFn, Bast::StrToWStr(name));
    // An XObject of hidden optional content draws nothing.
    if (const auto it = map->entries1.find(name); it != map->entries1.end() && it->second) {
        if (c.options->drawImages && ObjectVisible(it->second)) PrepareAndRenderImage(it->second);
        return;
    }
    if (const auto it = map->entries2.find(name); it != map->entries2.end() && it->second) return;
    if (const auto it = map->entries3.find(name); it != map->entries3.end() && it->second) {
        if (!c.options->drawForms || !ObjectVisible(it->second)) return;
        // A transparency group inside a knockout group knocks out what the
        // group's earlier objects painted under its shape, whatever its
        // opacity (one drawn at ca 0 shows the group's start there).
        const bool knocking = c.knockout && c.knockoutStart && r.raster && c.knockoutStart->target == r.raster.get();
        bool grouped = false;
        if (knocking) {
            ADP::Memory::AutoLockPtr pin(it->second);
            const ADP::Stream_XObject_Form& form = *it->second;
            grouped = form.group && form.group->s == ADP::Dictionary_GroupAttributes::Transparency;
        }
        if (!grouped) return DrawFormXObject(it->second, name);
        double box[4] = {r.deviceClip[0], r.deviceClip[1], r.deviceClip[2], r.deviceClip[3]};
        ClipBox(box);
        // Groups inside a knockout group composite with Normal.
        struct Mode {
            std::int32_t& mode;
            const std::int32_t saved;
            ~Mode() { mode = saved; }
        } back{c.x.blendMode, c.x.blendMode};
        c.x.blendMode = AGG::comp_op_src;
        KnockedOut([&] { DrawFormXObject(it->second, name); }, box);
        return;
    }
    CORVANE_THROW(ERR_PDF_SYNTAX, kDoFn, Bast::StrToWStr(name));
}

namespace {

// What an indexed image reduced in bands expands of its colours at a time.
constexpr std::uint64_t kIndexBandBytes = std::uint64_t{4} << 20;

struct IndexPalette {
    std::string lookup;                // the palette's colours, base components of 8 bits
    std::vector<std::uint32_t> entry;  // each sample value's colour in lookup
    std::uint32_t components = 0;      // of the base
};

// Indices through their palette: each sample value's colour, as its Decode
// maps it, once. False without a usable base or palette, and for an image
// whose colours of rowsAtOnce rows (the fewest expanded at a time) would
// pass the buffer limit.
bool PrepareIndices(const ImagePixelFormat& rows, const ADP::ColorSpace& indexed, const std::vector<double>& decode,
                    std::uint64_t rowsAtOnce, IndexPalette& palette)
{
    if (!indexed.base) return false;
    ADP::Memory::AutoLockPtr basePin(indexed.base);
    const std::uint32_t nb = Colors::GetCompNum(indexed.base);
    if (nb == 0) return false;
    const std::uint64_t bytes = std::uint64_t(rows.width) * std::min<std::uint64_t>(rowsAtOnce, rows.height) * nb;
    if (bytes > kMaxBufferBytes) return false;
    try {
        palette.lookup = IndexedLookup(indexed, nb, kImageFn);
    } catch (const Bast::Errors& e) {
        if (IsFatal(e)) throw;
        return false;
    }
    const std::uint32_t values = 1u << rows.bits;
    const double maxS = double(values - 1);
    palette.entry.resize(values);
    for (std::uint32_t s = 0; s < values; ++s) {
        double v = decode.size() == 2 ? decode[0] + s * (decode[1] - decode[0]) / maxS : double(s);
        v = std::isnan(v) ? 0 : std::floor(v + 0.5);
        palette.entry[s] = std::uint32_t(std::clamp(v, 0.0, double(indexed.hival))) * nb;
    }
    palette.components = nb;
    return true;
}

// Rows [first, end) of the image in their palette's colours.
void ExpandIndexRows(const ImagePixelFormat& rows, const IndexPalette& palette, std::uint32_t first, std::uint32_t end,
                     char* dst)
{
    const std::uint32_t nb = palette.components;
    for (std::uint32_t y = first; y < end; ++y)
        for (std::uint32_t x = 0; x < rows.width; ++x, dst += nb)
            std::memcpy(dst, palette.lookup.data() + palette.entry[rows.Get(x, y, 0)], nb);
}

// The reduction at which a JPEG (1, 2, 4 or 8) or JPEG 2000 image (a power
// of two up to 32) drawn through ctm may be decoded: the largest whose
// samples still number at least the device pixels the image covers along
// each axis, or 1 where the picture needs its samples at full size
// (indices, a colour key) or the data do not come from a DCTDecode or
// JPXDecode of the file as the last filter (replaced, already decoded,
// another filter last; filters before it, such as a Flate or ASCII wrapping
// of the coded data, do not matter).
std::uint32_t CodecReduction(const ADP::Stream_XObject_Image& image, ADP::Document& store, const agg::trans_affine& ctm,
                             bool indexed)
{
    if (indexed || image.IsDataChanged() || image.IsDecoded()) return 1;
    const COS::ObjectPtr& src = image.GetSource();
    if (!src || !src->IsStream()) return 1;
    COS::ObjectPtr filter = ADP::ResolveReference(false, src->GetDictionary().Get("Filter"), store);
    if (filter && filter->IsArray() && filter->GetArray().Count() >= 1)
        filter = ADP::ResolveReference(false, filter->GetArray().Get(filter->GetArray().Count() - 1), store);
    if (!filter) return 1;
    std::uint32_t most = 1;
    if (filter->IsName("DCTDecode") || filter->IsName("DCT")) {
        if (image.bitsPerComponent != 8) return 1;
        most = 8;
    } else if (filter->IsName("JPXDecode")) {
        most = 32;
    } else {
        return 1;
    }
    if (!image.ColorKeyMask().empty() || !Invertible(ctm)) return 1;
    const ImageGeometry g(ctm, std::uint32_t(image.width), std::uint32_t(image.height), false);
    std::uint32_t n = 1;
    while (n < most && g.kx >= 2.0 * n && g.ky >= 2.0 * n) n *= 2;
    return n;
}

// A decoding refused for its reduction alone (a JPEG 2000 codestream
// without that resolution level), not for damaged data.
bool IsRefusedReduction(const Bast::Errors& e)
{
    return !e.empty() && e.front().code == GetErrorCodeName(ERR_WRONG_PARAM);
}

}  // namespace

void ContentRunner::PrepareAndRenderImage(const SwapablePtr<ADP::Stream_XObject_Image>& handle)
{
    ADP::Memory::AutoLockPtr pin(handle);
    const ADP::Stream_XObject_Image& image = *handle;
    if (image.width <= 0 || image.height <= 0) return;
    if (image.width > 0x7fffffff || image.height > 0x7fffffff)
        CORVANE_THROW(ERR_PDF_SYNTAX, kPrepareFn, Bast::ToWStr(image.width), Bast::ToWStr(image.height));
    std::uint32_t W = std::uint32_t(image.width), H = std::uint32_t(image.height);
    // An image whose device box misses the area being drawn shows nothing:
    // it is not decoded.
    {
        double box[4];
        DeviceBox({0, 0, 1, 1}, box);
        if (!(box[0] < box[2] && box[1] < box[3])) return;
    }
    std::string holder;
    // Opacity in the codestream: the samples and the image's soft mask come
    // from one decoding. A damaged codestream is drawn as the usual path
    // draws it.
    JpxWithOpacity own;
    try {
        if (c.options->prepareImages && !DecodeJpxWithOpacity(image, c.core->GetStore().GetFileDocument(), own))
            own = {};
    } catch (const Bast::Errors& e) {
        if (IsFatal(e)) throw;
        own = {};
    }
    // JPEG 2000 data decode to 8-bit samples, their space given by the
    // codestream where the dictionary names none.
    bool jpx = false;
    if (const COS::ObjectPtr& src = image.GetSource(); src && (src->IsStream() || src->IsDictionary())) {
        ADP::Document& store = c.core->GetStore();
        COS::ObjectPtr filter = ADP::ResolveReference(false, src->GetDictionary().Get("Filter"), store);
        if (filter && filter->IsArray() && filter->GetArray().Count() > 0)
            filter = ADP::ResolveReference(false, filter->GetArray().Get(filter->GetArray().Count() - 1), store);
        jpx = filter && filter->IsName("JPXDecode");
    }
    // An image mask is a stencil even where it also names a colour space.
    if (image.imageMask || (!image.colorSpace && !jpx)) {
        if (!image.imageMask) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, kPrepareFn);
        const std::string_view data = StreamData(image, holder);
        const bool sense = OneBitPaints(image.decode, kMaskFn);
        DrawStencil(ImagePixelFormat(data, W, H, 1, 1), sense);
        return;
    }
    if (r.uncoloredGlyph) return;
    ColorSpacePtr space;
    if (image.colorSpace) space = DefaultSpace(image.colorSpace);
    // A JPEG or JPEG 2000 picture drawn far smaller than its samples
    // decodes at a reduced scale (kept in one slot for the image drawn again
    // at that size); any failure there leaves the image to the usual path.
    // A JPEG 2000 codestream with fewer resolution levels than the drawing
    // allows decodes at its lowest level instead: each refused level is
    // refused from the codestream's header, before any decoding.
    std::uint32_t reduction = 1;
    std::shared_ptr<const std::string> reducedData;
    if ((space || jpx) && own.components == 0)
        reduction = CodecReduction(image, c.core->GetStore(), gs().ctm,
                                   space && space->family == ADP::ColorSpaceParams::Indexed);
    if (reduction > 1 && c.reducedKey == handle.GetRep() && c.reducedWanted == reduction && c.reducedSamples) {
        reducedData = c.reducedSamples;
        reduction = c.reducedScale;
    } else if (reduction > 1) {
        const std::uint32_t wanted = reduction;
        while (reduction > 1 && !reducedData) {
            try {
                COS::ObjectPtr copy = COS::NewObject(*image.GetSource());
                Bast::Errors found;
                c.core->GetStore().GetFileDocument().DecodeIndirectObject(*copy, COS::DecodeMode::Tolerant, &found,
                                                                          reduction);
                auto samples = std::make_shared<std::string>();
                samples->swap(copy->Text());
                if (!found.empty()) Warn(found);
                reducedData = samples;
                c.reducedSamples = samples, c.reducedKey = handle.GetRep(), c.reducedScale = reduction;
                c.reducedWanted = wanted;
            } catch (const Bast::Errors& e) {
                if (IsFatal(e)) throw;
                reduction = jpx && IsRefusedReduction(e) ? reduction / 2 : 1;
            }
        }
        if (!reducedData) reduction = 1;
    }
    if (reducedData) W = (W + reduction - 1) / reduction, H = (H + reduction - 1) / reduction;
    const std::string_view data = reducedData              ? std::string_view(*reducedData)
                                  : own.components > 0 ? std::string_view(own.samples)
                                                       : StreamData(image, holder);
    if (!image.colorSpace) {
        const std::uint64_t pixels = std::uint64_t(W) * H;
        const std::uint64_t components = pixels ? data.size() / pixels : 0;
        if (components != 1 && components != 3 && components != 4)
            CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, kPrepareFn, Bast::ToWStr(components));
        space = DeviceSpace(int(components));
    }
    const std::uint32_t n = Colors::GetCompNum(space);
    const auto bits = jpx ? 8u : std::uint32_t(image.bitsPerComponent);
    if (n == 0 || !ValidDepth(bits)) CORVANE_THROW(ERR_PDF_SYNTAX, kPrepareFn, Bast::ToWStr(std::uint64_t(bits)));
    ImagePixelFormat samples(data, W, H, n, bits);
    if (samples.FullRows() < H)
        Warn(Bast::Errors(ToErrorInfo(ERR_PDF_STREAM_CORRUPTED), kPrepareFn, __LINE__, L"image data short",
                          Bast::ToWStr(std::uint64_t(data.size()))));

    // The image's own masks: SMask first, then Mask (an image or ranges).
    MaskSource mask;
    std::string maskHolder;
    bool ownSoftMask = false;
    if (own.components > 0) {
        mask = MaskSource::Opacity(ImagePixelFormat(own.opacity, W, H, 1, 8), 0, 1);
        ownSoftMask = true;
    } else if (c.options->prepareImages && image.sMask) {
        ADP::Memory::AutoLockPtr maskPin(image.sMask);
        const ADP::Stream_XObject_Image& s = *image.sMask;
        const auto sb = std::uint32_t(s.bitsPerComponent);
        if (s.width > 0 && s.height > 0 && s.width <= 0x7fffffff && s.height <= 0x7fffffff && ValidDepth(sb)) {
            double lo = 0, hi = 1;
            if (s.decode.size() >= 2 && std::isfinite(s.decode[0]) && std::isfinite(s.decode[1]))
                lo = s.decode[0], hi = s.decode[1];
            const std::string_view bytes = StreamData(s, maskHolder);
            mask = MaskSource::Opacity(ImagePixelFormat(bytes, std::uint32_t(s.width), std::uint32_t(s.height), 1, sb),
                                       lo, hi);
            ownSoftMask = true;
        }
    }
    if (mask.kind == MaskSource::Kind::None && image.mask) {
        ADP::Memory::AutoLockPtr maskPin(image.mask);
        const ADP::Stream_XObject_Image& m = *image.mask;
        if (m.width > 0 && m.height > 0 && m.width <= 0x7fffffff && m.height <= 0x7fffffff) {
            const std::string_view bytes = StreamData(m, maskHolder);
            const auto mw = std::uint32_t(m.width), mh = std::uint32_t(m.height);
            const auto mb = std::uint32_t(m.bitsPerComponent);
            if (m.imageMask || !ValidDepth(mb)) {
                const bool sense = OneBitPaints(m.decode, kPrepareFn);
                mask = MaskSource::Stencil(ImagePixelFormat(bytes, mw, mh, 1, 1), sense);
            } else {
                // A gray image that is no image mask: its samples are
                // opacities (1 shows the image), as their Decode maps them.
                double lo = 0, hi = 1;
                if (m.decode.size() >= 2 && std::isfinite(m.decode[0]) && std::isfinite(m.decode[1]))
                    lo = m.decode[0], hi = m.decode[1];
                mask = MaskSource::Opacity(ImagePixelFormat(bytes, mw, mh, 1, mb), lo, hi);
            }
        }
    }
    if (mask.kind == MaskSource::Kind::None) {
        std::vector<std::int64_t> ranges = image.ColorKeyMask();
        if (!ranges.empty()) {
            if (ranges.size() != 2 * std::size_t(n)) CORVANE_THROW(ERR_PDF_SYNTAX, kPrepareFn, L"Mask");
            mask = MaskSource::ColorKeyRanges(samples, std::move(ranges));
        }
    }
    const bool raw = space->family == ADP::ColorSpaceParams::Indexed;
    // An image's own soft mask takes the place of the graphics state's.
    struct MaskAside {
        ContentRunner& run;
        std::shared_ptr<const SoftMaskValues> saved;
        ~MaskAside()
        {
            if (!saved) return;
            run.c.x.softMask = std::move(saved);
            run.ApplySoftMask();
        }
    } aside{*this, {}};
    if (ownSoftMask && c.x.softMask) {
        aside.saved = std::move(c.x.softMask);
        c.x.softMask.reset();
        ApplySoftMask();
    }
    DrawSamples(samples, space, image.decode, raw, mask.kind == MaskSource::Kind::None ? nullptr : &mask,
                handle.GetRep(), reducedData ? reduction : 1, reducedData);
}

void ContentRunner::DrawStencil(const ImagePixelFormat& rows, bool oneBitPaints)
{
    if (rows.width == 0 || rows.height == 0) return;
    const MaskSource stencil = MaskSource::Stencil(rows, oneBitPaints);
    if (!c.x.fillPattern) return Blended([&] { r.DrawImageMask(*c.options, stencil); });
    // A pattern fill: the pattern over the stencil's square, then its
    // pixels weighed by the stencil's coverage, drawn in a second raster.
    double box[4];
    DeviceBox({0, 0, 1, 1}, box);
    GroupTarget painted, coverage;
    if (!BeginGroup(painted, box)) return;
    agg::path_storage square;
    square.move_to(0, 0);
    square.line_to(1, 0);
    square.line_to(1, 1);
    square.line_to(0, 1);
    square.close_polygon();
    PaintPatternArea(false, square, true);
    EndGroup(painted);
    if (!BeginGroup(coverage, box)) return;
    {
        const double alpha = gs().fillAlpha;
        gs().fillAlpha = 1;
        r.DrawImageMask(*c.options, stencil);
        gs().fillAlpha = alpha;
    }
    EndGroup(coverage);
    const unsigned inks = painted.pixelBytes - 1;
    for (int y = painted.y0; y < painted.y1; ++y) {
        std::uint8_t* p = painted.raster->target.row_ptr(y) + std::size_t(painted.x0) * painted.pixelBytes;
        const std::uint8_t* m = coverage.raster->target.row_ptr(y) + std::size_t(coverage.x0) * coverage.pixelBytes;
        for (int x = painted.x0; x < painted.x1; ++x, p += painted.pixelBytes, m += coverage.pixelBytes)
            for (unsigned k = 0; k <= inks; ++k) p[k] = std::uint8_t((unsigned(p[k]) * m[inks] + 127) / 255);
    }
    CompositeGroup(painted, c.x.blendMode, 1.0);
}

void ContentRunner::DrawSamples(const ImagePixelFormat& full, const ColorSpacePtr& space,
                                const std::vector<double>& decode, bool raw, const MaskSource* mask, const void* key,
                                std::uint32_t reduction, std::shared_ptr<const std::string> owner)
{
    if (!decode.empty() && decode.size() != 2 * std::size_t(full.components))
        CORVANE_THROW(ERR_PDF_SYNTAX, kPrepareFn, L"Decode");
    const agg::trans_affine& ctm = gs().ctm;
    if (!Invertible(ctm)) return;
    // Images far larger than their footprint are reduced first: by whole
    // blocks of at least 2 x 2 where the inverse scales reach 8/3, further
    // where the reduced raster would still pass the pixel cap.
    const ImageGeometry g(ctm, full.width, full.height, false);
    std::int64_t fx = 1, fy = 1;
    if (g.kx >= 1.5 && g.ky >= 1.5) {
        fx = std::int64_t(std::floor(0.75 * g.kx));
        fy = std::int64_t(std::floor(0.75 * g.ky));
        if (fx <= 1 || fy <= 1) fx = fy = 1;
    }
    auto reducedPixels = [&] {
        return std::uint64_t((full.width + fx - 1) / fx) * std::uint64_t((full.height + fy - 1) / fy);
    };
    if (reducedPixels() > kMaxRasterPixels) {
        const double over = std::sqrt(double(reducedPixels()) / double(kMaxRasterPixels));
        const auto grow = std::int64_t(std::ceil(over));
        fx = std::min<std::int64_t>(fx * grow, 0x7fffffff);
        fy = std::min<std::int64_t>(fy * grow, 0x7fffffff);
        Warn(Bast::Errors(ToErrorInfo(ERR_NOT_ENOUGH_RESOURCES), kPrepareFn, __LINE__,
                          Bast::ToWStr(std::uint64_t(full.width)), Bast::ToWStr(std::uint64_t(full.height))));
    }
    std::vector<double> dec = decode;
    ColorSpacePtr drawn = space;
    const bool reducing = fx > 1 || fy > 1;
    std::uint32_t drawnWidth = full.width, drawnHeight = full.height;
    // Indices are reduced through their palette: a block averages the
    // colours of its samples, where one index of each would draw fine
    // strokes broken or too dark.
    IndexPalette palette;
    bool expand = false;
    std::uint32_t components = full.components;
    if (reducing) {
        expand = raw && full.bits <= 8 && PrepareIndices(full, *space, dec, std::uint64_t(fy), palette);
        if (expand) {
            drawn = space->base;
            dec.clear();
            ADP::Memory::AutoLockPtr basePin(drawn);
            for (std::uint32_t k = 0; k < palette.components; ++k)
                dec.push_back(PaletteComponent(*drawn.Get(), k, 0)), dec.push_back(PaletteComponent(*drawn.Get(), k, 255));
            raw = false;
            components = palette.components;
        }
        drawnWidth = std::uint32_t((full.width + fx - 1) / fx);
        drawnHeight = std::uint32_t((full.height + fy - 1) / fy);
        // Raw indices keep their values: the Decode range stretches to the
        // 8-bit sample range.
        if (raw && dec.size() == 2 && full.bits < 8)
            dec[1] = dec[0] + (dec[1] - dec[0]) * 255.0 / double((1u << full.bits) - 1);
        else if (raw && full.bits == 16 && dec.empty())
            dec = {0, 65535};
    }
    const ImageGeometry placed(ctm, drawnWidth, drawnHeight, false);
    const double theta = std::atan2(-placed.inverse.shy, placed.inverse.sx) * 180.0 / M_PI;
    const bool columnBands = (theta >= 45 && theta <= 135) || (theta >= -135 && theta <= -45);
    const std::size_t spaceId = SpaceId(drawn);
    // One slot keeps the converted pixels of the last image drawn whole, so
    // that an image drawn again (in tiles, or repeated) converts once; a
    // reduced one is also reduced once for every drawing at that reduction
    // (a picture repeated small across a page is not averaged anew each
    // time).
    const bool whole = columnBands ? drawnWidth <= kImageBandLength : drawnHeight <= kImageBandLength;
    const bool keyed = key && whole;
    std::shared_ptr<ImageCache> cache;
    if (keyed && c.lastImage && c.lastImageKey == key && c.lastImageSpace == spaceId && c.lastImageDecode == dec &&
        c.lastImageReduction == reduction && c.lastImageBlocks[0] == fx && c.lastImageBlocks[1] == fy &&
        c.lastImageKind == int(r.colorKind) && c.lastImageColumns == columnBands)
        cache = c.lastImage;
    if (!cache) {
        ImagePixelFormat rows = full;
        std::shared_ptr<std::vector<std::uint8_t>> reduced;
        if (reducing) {
            const std::uint64_t bytes = reducedPixels() * components;
            if (bytes > kMaxBufferBytes) CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, kPrepareFn, Bast::ToWStr(bytes));
            reduced = std::make_shared<std::vector<std::uint8_t>>(std::size_t(bytes));
            ++c.imageReductions;
            if (expand) {
                // The colours a band of whole block rows at a time (a 1-bit
                // scan is not made 24 times its size at once); the blocks are
                // the whole image's, and so are their means.
                const std::uint64_t rowBytes = std::uint64_t(full.width) * components;
                const std::uint64_t outRow = std::uint64_t(drawnWidth) * components;
                const std::uint64_t blockBytes = std::max<std::uint64_t>(1, rowBytes * std::uint64_t(fy));
                const std::uint64_t blockRows = std::max<std::uint64_t>(1, kIndexBandBytes / blockBytes);
                const std::uint64_t bandRows = std::min<std::uint64_t>(blockRows * std::uint64_t(fy), full.height);
                std::string band(std::size_t(bandRows * rowBytes), '\0');
                for (std::uint64_t y = 0; y < full.height; y += bandRows) {
                    const std::uint64_t n = std::min<std::uint64_t>(bandRows, full.height - y);
                    ExpandIndexRows(full, palette, std::uint32_t(y), std::uint32_t(y + n), band.data());
                    const ImagePixelFormat part(std::string_view(band.data(), std::size_t(n * rowBytes)), full.width,
                                          std::uint32_t(n), components, 8);
                    DownSampling(part, reduced->data() + (y / std::uint64_t(fy)) * outRow, std::int32_t(fx),
                                 std::int32_t(fy), false);
                }
            } else {
                DownSampling(full, reduced->data(), std::int32_t(fx), std::int32_t(fy), raw);
            }
            rows = ImagePixelFormat(std::string_view(reinterpret_cast<const char*>(reduced->data()), reduced->size()),
                                    drawnWidth, drawnHeight, components, 8);
        }
        cache = std::make_shared<ImageCache>(rows, drawn, dec, c.core->GetColors(), r.colorKind, columnBands);
        // The cache holds the samples it reads: the reduced ones, else the
        // caller's.
        if (reduced) cache->Keep(std::move(reduced));
        else cache->Keep(std::move(owner));
        if (keyed) {
            c.lastImage = cache, c.lastImageKey = key, c.lastImageSpace = spaceId, c.lastImageDecode = dec;
            c.lastImageReduction = reduction;
            c.lastImageBlocks[0] = fx, c.lastImageBlocks[1] = fy;
            c.lastImageKind = int(r.colorKind), c.lastImageColumns = columnBands;
        }
    }
    // A reduced image's last column (row) averages a part block: the cells
    // keep the block's size, so that the samples stay where they were.
    const double across = reducing ? double(full.width) / double(fx) : 0.0;
    const double down = reducing ? double(full.height) / double(fy) : 0.0;
    Blended([&] { r.DrawImage(*c.options, *cache, drawnWidth, drawnHeight, mask, across, down); });
}

void ContentRunner::InlineImage(const ADP::Content::Operator_BI_ID_EI& op, bool paint)
{
    if (c.pathOpen || c.clipPending || !paint) return;
    const ADP::Content::InlineImageAttributes& a = op.attributes;
    if (!op.IsDecoded()) {
        if (!op.GetDecodeErrors().empty()) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kInlineFn, L"inline image");
        return;
    }
    if (a.width <= 0 || a.height <= 0) return;
    const auto W = std::uint32_t(a.width), H = std::uint32_t(a.height);
    ColorSpacePtr space = op.colorSpace;
    if (!space && !a.colorSpaceName.empty() && !a.imageMask) {
        if (r.uncoloredGlyph) return;
        bool pattern = false;
        const Renderer::ResourcesHandle& res = Resources();
        if (!res || !res->colorSpace) CORVANE_THROW(ERR_PDF_STRUCTURE, kInlineFn, Bast::StrToWStr(a.colorSpaceName));
        space = ResolveSpace(a.colorSpaceName, pattern);
        if (pattern || !space) CORVANE_THROW(ERR_PDF_STRUCTURE, kInlineFn, Bast::StrToWStr(a.colorSpaceName));
    }
    if (!space || a.imageMask) {
        if (!a.imageMask) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, kInlineFn);
        DrawStencil(ImagePixelFormat(op.GetData(), W, H, 1, 1), OneBitPaints(a.decode, kMaskFn));
        return;
    }
    if (r.uncoloredGlyph) return;
    space = DefaultSpace(space);
    const std::uint32_t n = Colors::GetCompNum(space);
    if (n == 0 || !ValidDepth(a.bitsPerComponent))
        CORVANE_THROW(ERR_PDF_SYNTAX, kInlineFn, Bast::ToWStr(std::uint64_t(a.bitsPerComponent)));
    DrawSamples(ImagePixelFormat(op.GetData(), W, H, n, a.bitsPerComponent), space, a.decode,
                space->family == ADP::ColorSpaceParams::Indexed, nullptr, nullptr);
}

// ---- forms

void ContentRunner::DrawFormXObject(const SwapablePtr<ADP::Stream_XObject_Form>& handle, const std::string& name)
{
    Nesting entry(*this, handle.GetRep(), "form");
    if (!entry) return;
    ADP::Memory::AutoLockPtr pin(handle);
    const ADP::Stream_XObject_Form& form = *handle;
    const std::array<double, 6> m = form.GetDrawingMatrix();
    std::array<double, 4> box{0, 0, 0, 0};
    const bool boxed = form.GetDrawingBBox(box);
    const bool transparency = form.group && form.group->s == ADP::Dictionary_GroupAttributes::Transparency;
    const std::shared_ptr<Content> content = c.core->GetContent(handle);
    if (!content) CORVANE_THROW(ERR_PDF_STRUCTURE, kDoFn, Bast::StrToWStr(name));
    // A transparency group draws into a raster of its own, composited when
    // its content has run; without one (an empty box, or past the caps) it
    // draws onto the target.
    GroupTarget group;
    bool grouped = false;
    // Inside a knockout group, groups are composited with Normal.
    const bool knockout = c.knockout;
    struct Knockout {
        bool& flag;
        bool saved;
        ~Knockout() { flag = saved; }
    } restore{c.knockout, knockout};
    struct KnockoutStartBack {
        std::shared_ptr<const Renderer::ContentState::KnockoutStart>& held;
        std::shared_ptr<const Renderer::ContentState::KnockoutStart> saved;
        ~KnockoutStartBack() { held = std::move(saved); }
    } restoreStart{c.knockoutStart, c.knockoutStart};
    // A non-isolated group starts from what lies under it, so that blend
    // modes inside it blend with the page; the group's own compositing
    // then weighs between that and the backdrop (Normal only: under
    // another mode the group is drawn as an isolated one).
    const bool fromBackdrop =
        transparency && !form.group->IsIsolated() && (knockout || c.x.blendMode == AGG::comp_op_src);
    // Such a group composited with Normal at full opacity, without a soft
    // mask, inside no knockout group and in the target's own colours, comes
    // to its content painted where it stands: it gets no raster of its own
    // (producers wrap whole pages and every picture in one).
    bool direct = false;
    if (fromBackdrop && !knockout && !form.group->IsKnockout() && c.x.blendMode == AGG::comp_op_src &&
        gs().fillAlpha == 1 && gs().strokeAlpha == 1 && !c.x.softMask) {
        direct = true;
        if (const ColorSpacePtr& space = form.group->cs) {
            int best = 0;
            try {
                direct = !(GetBestCSMatch(space, best) && GetColorModel(best) != r.colorModel &&
                           GetCompNum(space) == Colors::GetCompNum(best));
            } catch (const Bast::Errors& e) {
                if (IsFatal(e)) throw;
                direct = false;
            }
        }
    }
    // A non-isolated group under another blend mode: drawn alone it has its
    // own shape and opacity; drawn again over a copy of its backdrop, its
    // blend modes meet what lies under it. The backdrop's part is taken out
    // of the second drawing (C = Cn + (Cn - C0)(a0/ag - a0)) to give the
    // group's colours, which are then composited with the group's mode.
    // Nested too deep among such groups, it is drawn once, as isolated.
    const bool redraw = transparency && !form.group->IsIsolated() && !fromBackdrop && !knockout &&
                        !form.group->IsKnockout() && c.redrawnGroups < Renderer::ContentState::kMaxRedrawnGroups;
    struct Redrawn {
        unsigned& count;
        const bool counted;
        ~Redrawn()
        {
            if (counted) --count;
        }
    } redrawn{c.redrawnGroups, redraw};
    if (redraw) ++c.redrawnGroups;
    if (transparency) c.knockout = form.group->IsKnockout();
    DrawFormContent(form, content, name, m, boxed ? &box : nullptr, transparency && !direct ? &group : nullptr,
                    grouped, fromBackdrop);
    if (grouped && redraw && !group.space) {
        EndGroup(group);
        GroupTarget over;
        bool overGrouped = false;
        DrawFormContent(form, content, name, m, boxed ? &box : nullptr, &over, overGrouped, true);
        EndGroup(over);
        if (overGrouped && over.backdropped && over.pixelBytes == group.pixelBytes) {
            const unsigned inks = group.pixelBytes - 1, under = inks + (r.alpha ? 1 : 0);
            for (int y = std::max(group.y0, over.y0); y < std::min(group.y1, over.y1); ++y) {
                std::uint8_t* a = group.raster->target.row_ptr(y);
                const std::uint8_t* n = over.raster->target.row_ptr(y);
                const std::uint8_t* b = r.raster->target.row_ptr(y);
                for (int x = std::max(group.x0, over.x0); x < std::min(group.x1, over.x1); ++x) {
                    std::uint8_t* pa = a + std::size_t(x) * group.pixelBytes;
                    const std::uint8_t* pn = n + std::size_t(x) * group.pixelBytes;
                    const std::uint8_t* pb = b + std::size_t(x) * under;
                    if (pa[inks] == 0 || pn[inks] == 0) continue;
                    const double ag = pa[inks] / 255.0, an = pn[inks] / 255.0;
                    const double a0 = r.alpha ? pb[inks] / 255.0 : 1.0;
                    for (unsigned k = 0; k < inks; ++k) {
                        // Colours held premultiplied by their alpha.
                        const double cn = pn[k] / 255.0 / an;
                        const double c0 = a0 > 0 ? pb[k] / 255.0 / (r.alpha ? a0 : 1.0) : 0.0;
                        const double own = std::clamp(cn + (cn - c0) * (a0 / ag - a0), 0.0, 1.0);
                        pa[k] = std::uint8_t(std::lround(own * ag * 255.0));
                    }
                }
            }
        }
    }
    c.knockout = knockout;
    // A clip the form left pending waits for the caller's next path.
    if (c.formLeftClip) c.formLeftClip = false, c.clipWaiting = true;
    if (grouped) {
        EndGroup(group);
        CompositeGroup(group, knockout ? int(AGG::comp_op_src_over) : c.x.blendMode, gs().fillAlpha);
    }
}

void ContentRunner::DrawFormContent(const ADP::Stream_XObject_Form& form, const std::shared_ptr<Content>& content,
                                    const std::string& name, const std::array<double, 6>& m,
                                    const std::array<double, 4>* box, GroupTarget* group, bool& grouped,
                                    bool fromBackdrop)
{
    NestedState nested(*this, true);
    const Renderer::ResourcesHandle own = form.resources;
    r.ProcessOperator_cm(agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]));
    c.baseMatrix = gs().ctm;
    if (box && c.options->applyClipping) ClipToBox((*box)[0], (*box)[1], (*box)[2], (*box)[3]);
    if (group) {
        double device[4] = {r.deviceClip[0], r.deviceClip[1], r.deviceClip[2], r.deviceClip[3]};
        if (box) DeviceBox(*box, device);
        grouped = BeginGroup(*group, device, form.group ? form.group->cs : ColorSpacePtr{});
        // The group's own alpha, blend mode and soft mask apply when it is
        // composited.
        if (grouped) {
            if (fromBackdrop) StartFromBackdrop(*group);
            if (form.group && form.group->IsKnockout()) {
                auto start = std::make_shared<Renderer::ContentState::KnockoutStart>();
                start->target = r.raster.get();
                start->x0 = group->x0, start->y0 = group->y0, start->x1 = group->x1, start->y1 = group->y1;
                start->pixelBytes = group->pixelBytes;
                if (fromBackdrop && group->x0 < group->x1 && group->y0 < group->y1) {
                    const std::size_t row = std::size_t(group->x1 - group->x0) * group->pixelBytes;
                    start->pixels.resize(row * std::size_t(group->y1 - group->y0));
                    for (int y = group->y0; y < group->y1; ++y)
                        std::memcpy(start->pixels.data() + std::size_t(y - group->y0) * row,
                                    r.raster->target.row_ptr(y) + std::size_t(group->x0) * group->pixelBytes, row);
                }
                c.knockoutStart = std::move(start);
            }
            gs().fillAlpha = gs().strokeAlpha = 1;
            c.x.blendMode = AGG::comp_op_src;
            c.x.softMask.reset();
        }
    }
    if (own) c.resources = &own;
    Renderer::Monitor* monitor = c.monitor;
    if (monitor) monitor->EnteringXObjectForm(name);
    struct Exit {
        Renderer::Monitor* monitor;
        const std::string& name;
        ~Exit()
        {
            if (monitor) monitor->ExitingXObjectForm(name);
        }
    } exit{monitor, name};
    Process(content->GetOperators(), monitor, nullptr);
    c.formLeftClip = c.clipPending || c.clipWaiting;
}

}  // namespace Corvane::Varn::DAL::Rendering
