/*
 * Converts rectangular regions of raster samples between packed integers of 1, 2, 4, 8 or 16 bits,
 * palette indices and doubles, and maps small pixels to another colour space through a lookup
 * table. The public functions check sizes, depths, strides and pointers first, then walk the
 * region row by row; the loops themselves check nothing, so no conversion may run before its
 * checks. The integer conversions share one checker and one walk that differs only in a per-sample
 * function. The table converters feed every possible source pixel through the integer-to-double
 * and double-to-integer conversions once, keep the result in a cache the caller owns, and then
 * only copy entries. Failures are raised as errors, and rows start on a byte boundary.
 */
#include "varn/dal/helpers/SampleConversions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "bast/Error.h"
#include "varn/Errors.h"

namespace Corvane::Varn::DAL {

namespace {

// These names are handed to CORVANE_THROW and to the shared checks, so that an error raised in a
// helper is reported under the public function that was called.
constexpr const char* kIntToInt = "Corvane::Varn::DAL::SamplesIntToInt";
constexpr const char* kExactly = "Corvane::Varn::DAL::SamplesIntExactlyToInt8";
constexpr const char* kIndex = "Corvane::Varn::DAL::SamplesIndexToInt";
constexpr const char* kToDouble = "Corvane::Varn::DAL::SamplesIntToDouble";
constexpr const char* kToInt = "Corvane::Varn::DAL::SamplesDoubleToInt";

// More than any buffer of this process can hold: sizes that reach it are
// compared as too large, never wrapped.
constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;

// The shifts 1u << b and the bit packing rely on this test having passed. For these depths the
// largest sample values 1, 3, 15, 255 and 65535 each divide the next, which keeps integer widening
// exact.
bool IsDepth(unsigned b) noexcept { return b == 1 || b == 2 || b == 4 || b == 8 || b == 16; }

std::uint64_t Magnitude(std::int32_t stride) noexcept
{
    // The stride is widened to 64 bits before it is negated, because the negation of -2147483648
    // does not fit in 32 bits.
    return stride < 0 ? std::uint64_t(-std::int64_t(stride)) : std::uint64_t(stride);
}

// a × b, or kHuge when that is beyond it.
std::uint64_t Times(std::uint64_t a, std::uint64_t b) noexcept
{
    if (a == 0 || b == 0) return 0;
    // Dividing kHuge first finds an overflow without performing it; the zero test above keeps the
    // division valid.
    return a > kHuge / b ? kHuge : a * b;
}

// Bytes of a row with its last partial byte counted whole: 10 pixels of 3 components at 1 bit are
// 30 bits, (30 + 7) / 8 = 4 bytes.
std::uint64_t RowBytes(std::uint64_t pixels, std::uint64_t components, unsigned bits) noexcept
{
    const std::uint64_t samples = Times(pixels, components);
    // Below kHuge / 16 samples, multiplying by at most 16 bits stays under kHuge, so neither the
    // product nor the + 7 can wrap.
    return samples >= kHuge / 16 ? kHuge : (samples * bits + 7) / 8;
}

// The index counts samples from the start of the row, not bytes. Below 16 bits the samples of a
// row must come in ascending order from index 0, since SetSampleBits clears a byte only when its
// first sample arrives.
void WriteSample(std::uint8_t* row, std::uint64_t index, unsigned bits, std::uint32_t value) noexcept
{
    if (bits == 16) {
        // 16-bit samples are stored high byte first whatever the byte order of the machine: 0x1234
        // becomes 0x12, 0x34.
        row[2 * index] = std::uint8_t(value >> 8);
        row[2 * index + 1] = std::uint8_t(value);
    } else {
        SetSampleBits(std::uint8_t(value), row, index * bits, std::uint8_t(bits));
    }
}

// v rounded into 0..max; not a number gives 0.
std::uint32_t Rounded(double v, std::uint32_t max) noexcept
{
    // Written as a negated comparison so that not-a-number, which fails every comparison, leaves
    // here together with the negative values.
    if (!(v >= 0)) return 0;
    const double r = std::floor(v + 0.5);
    // The limit is tested while the value is still a double: converting one that does not fit to
    // an integer is undefined, so infinity and huge values must stop here.
    return r >= max ? max : std::uint32_t(r);
}

// v truncated into 0..max; not a number gives 0.
std::uint32_t Truncated(double v, std::uint32_t max) noexcept
{
    if (!(v >= 0)) return 0;
    return v >= max ? max : std::uint32_t(v);
}

// The argument order matters: with v not a number both comparisons are false and lo comes out. A
// pair with lo above hi also gives lo.
double Clipped(double v, double lo, double hi) noexcept { return std::max(lo, std::min(v, hi)); }

// An empty list means that none is given and always passes; any other must hold exactly one low
// and high pair for each component. The conversions then read entries 2c and 2c + 1 without
// further tests.
void CheckPairs(const char* fn, const std::vector<double>& list, std::uint64_t n)
{
    if (!list.empty() && list.size() != 2 * n) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(list.size()));
}

// The checks of the packed-to-packed conversions; srcComps is the source's
// samples a pixel (1 for an index image).
void CheckPacked(const char* fn, std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t w,
                 std::uint32_t y, std::uint32_t h, std::uint8_t n, std::uint32_t srcComps, std::uint8_t b,
                 bool indexDepth, std::int32_t srcStride, const void* src, std::uint8_t d, std::int32_t dstStride,
                 const void* dst, std::uint64_t dstSize)
{
    // The sums are made in 64 bits, so an x near the 32-bit limit plus w cannot wrap round and
    // pass as inside the width.
    if (width == 0 || height == 0 || w == 0 || h == 0 || std::uint64_t(x) + w > width ||
        std::uint64_t(y) + h > height)
        CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    if (n == 0) CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    // An index image stops at 8 bits, while plain samples may also have 16.
    if (indexDepth ? !(IsDepth(b) && b != 16) : !IsDepth(b)) CORVANE_THROW(ERR_SMALL_BUFFER, fn, Bast::ToWStr(b));
    if (!IsDepth(d)) CORVANE_THROW(ERR_SMALL_BUFFER, fn, Bast::ToWStr(d));
    // A stride of 0 is let through and makes every row read the first one. The source comes
    // without a length, so the caller must guarantee that it holds all the rows up to y + h.
    if (srcStride != 0 && Magnitude(srcStride) < RowBytes(width, srcComps, b))
        CORVANE_THROW(ERR_SMALL_BUFFER, fn, Bast::ToWStr(srcStride));
    const std::uint64_t dstRow = RowBytes(w, n, d);
    if (dstStride != 0 && Magnitude(dstStride) < dstRow) CORVANE_THROW(ERR_SMALL_BUFFER, fn, Bast::ToWStr(dstStride));
    if (src == nullptr) CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    if (dst == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // A stride of 0 writes every row over the first: one row must fit.
    if (dstSize < Times(Magnitude(dstStride), h) || dstSize < Times(Magnitude(dstStride), h - 1) + dstRow)
        CORVANE_THROW(ERR_SMALL_BUFFER, fn, Bast::ToWStr(dstSize));
}

// Whole rows of equal layout copied as bytes: one block when the strides
// are alike, else row by row.
void CopyRows(std::uint32_t y, std::uint32_t h, std::uint64_t rowBytes, std::int32_t srcStride, const std::uint8_t* src,
              std::int32_t dstStride, std::uint8_t* dst)
{
    // The sign of a stride is dropped here and in the other packed conversions: rows follow one
    // another upwards in memory from the pointer, for a negative stride too.
    const std::uint64_t s = Magnitude(srcStride), t = Magnitude(dstStride);
    if (s == t && s >= rowBytes) {
        // The block carries the bytes between rows along with the samples, but ends with the last
        // row's own bytes, so nothing after them is read or written. Strides of 0 fail the test
        // above and take the loop.
        std::memcpy(dst, src + std::uint64_t(y) * s, s * (h - 1) + rowBytes);
        return;
    }
    for (std::uint32_t r = 0; r < h; ++r) std::memcpy(dst + r * t, src + (std::uint64_t(y) + r) * s, rowBytes);
}

// The per-sample walk of the packed conversions: value(s, c) gives the
// destination value of sample s of component c.
template <class Value>
void ConvertPacked(std::uint32_t x, std::uint32_t w, std::uint32_t y, std::uint32_t h, std::uint8_t n, std::uint8_t b,
                   std::int32_t srcStride, const std::uint8_t* src, std::uint8_t d, std::int32_t dstStride,
                   std::uint8_t* dst, const Value& value)
{
    const std::uint64_t s = Magnitude(srcStride), t = Magnitude(dstStride);
    for (std::uint32_t r = 0; r < h; ++r) {
        const std::uint8_t* in = src + (std::uint64_t(y) + r) * s;
        std::uint8_t* out = dst + std::uint64_t(r) * t;
        // Counting from 0 again in each row makes it start on a fresh byte and gives WriteSample
        // the ascending order it needs. Unused bits at the end of a row's last byte come out as 0.
        std::uint64_t written = 0;
        for (std::uint32_t p = 0; p < w; ++p)
            for (std::uint32_t c = 0; c < n; ++c)
                WriteSample(out, written++, d, value(ReadSample(in, (std::uint64_t(x) + p) * n + c, b), c));
    }
}

// The packed conversions through a Decode list: each sample mapped by its
// component's pair, clipped to 0..hi and multiplied by factor, then
// truncated (widening) or rounded (otherwise) into 0..top, at most what d
// bits hold.
void ConvertDecoded(std::uint32_t x, std::uint32_t w, std::uint32_t y, std::uint32_t h, std::uint8_t n,
                    const std::vector<double>& decode, std::uint8_t b, std::int32_t srcStride, const std::uint8_t* src,
                    std::uint8_t d, std::int32_t dstStride, std::uint8_t* dst, double hi, double factor,
                    std::uint32_t top)
{
    const std::uint32_t maxS = (1u << b) - 1, maxD = (1u << d) - 1;
    std::array<double, 256> scale{};
    // The step between neighbouring sample values, worked out once for each component. A reversed
    // pair simply gives a negative step: [1 0] at 4 bits has -1/15, so sample 0 maps to 1 and
    // sample 15 to about 0. The array has room for every n, which is at most 255.
    for (std::uint32_t c = 0; c < n; ++c) scale[c] = (decode[2 * c + 1] - decode[2 * c]) / maxS;
    const bool widen = b < d;
    ConvertPacked(x, w, y, h, n, b, srcStride, src, d, dstStride, dst, [&](std::uint32_t s, std::uint32_t c) {
        const double v = Clipped(decode[2 * c] + s * scale[c], 0, hi) * factor;
        // The last minimum matters when top is above what d bits hold, as it can be for
        // SamplesIntExactlyToInt8: 200 from an 8-bit source written at 4 bits ends as 15.
        return std::min(widen ? Truncated(v, top) : Rounded(v, top), maxD);
    });
}

}  // namespace

// Places a sample of at most 8 bits in its byte, the first sample in the highest bits. The value
// is not masked, so it must fit in d bits or it spoils its neighbours. With d = 2 and bit offset
// 10 the sample goes to byte 1, shifted left by 8 - 2 - 2 = 4.
void SetSampleBits(std::uint8_t value, std::uint8_t* buffer, std::uint64_t bitOffset, std::uint8_t d) noexcept
{
    std::uint8_t& byte = buffer[bitOffset / 8];
    const unsigned within = unsigned(bitOffset % 8);
    // The first sample of a byte wipes what the buffer held, and later ones are only OR-ed in.
    // Writing a sample twice, or starting in the middle of a byte, would mix old and new bits.
    if (within == 0) byte = 0;
    byte |= std::uint8_t(value << (8 - d - within));
}

// Rescales samples so that the full range of b bits covers the full range of d bits. With a Decode
// list the mapped value is taken as a fraction 0..1 of the destination's range instead.
void SamplesIntToInt(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t w, std::uint32_t y,
                     std::uint32_t h, std::uint8_t n, const std::vector<double>& decode, std::uint8_t b,
                     std::int32_t srcStride, const std::uint8_t* src, std::uint8_t d, std::int32_t dstStride,
                     std::uint8_t* dst, std::uint64_t dstSize)
{
    // This must come before the shifts below, which need b and d to be valid depths.
    CheckPacked(kIntToInt, width, height, x, w, y, h, n, n, b, false, srcStride, src, d, dstStride, dst, dstSize);
    CheckPairs(kIntToInt, decode, n);
    const std::uint32_t maxS = (1u << b) - 1, maxD = (1u << d) - 1;
    if (!decode.empty()) {
        ConvertDecoded(x, w, y, h, n, decode, b, srcStride, src, d, dstStride, dst, 1, maxD, maxD);
        return;
    }
    if (b == d) {
        // Only full-width rows can be copied as bytes. w == width implies x == 0 after the checks,
        // whereas a narrower region may begin in the middle of a byte and has to be repacked
        // sample by sample.
        if (w == width) {
            CopyRows(y, h, RowBytes(w, n, d), srcStride, src, dstStride, dst);
            return;
        }
        ConvertPacked(x, w, y, h, n, b, srcStride, src, d, dstStride, dst,
                      [](std::uint32_t s, std::uint32_t) { return s; });
        return;
    }
    // Widening multiplies by a whole factor, so the integer division loses nothing: from 4 to 8
    // bits it is 255 / 15 = 17, and 9 becomes 153. The largest product, 255 × 65535, fits in 32
    // bits.
    if (b < d) {
        ConvertPacked(x, w, y, h, n, b, srcStride, src, d, dstStride, dst,
                      [&](std::uint32_t s, std::uint32_t) { return s * maxD / maxS; });
        return;
    }
    // Narrowing does not divide evenly and is rounded to the nearest value: 128 at 8 bits becomes
    // 128 × 15 / 255 = 7.53, stored as 8 at 4 bits.
    ConvertPacked(x, w, y, h, n, b, srcStride, src, d, dstStride, dst,
                  [&](std::uint32_t s, std::uint32_t) { return Rounded(double(s) * maxD / maxS, maxD); });
}

// Keeps the number a sample stands for instead of rescaling it: 9 at 4 bits stays 9 at 8 bits.
// When the destination is narrower, larger numbers are cut to its maximum, so 200 becomes 15 at 4
// bits.
void SamplesIntExactlyToInt8(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t w,
                             std::uint32_t y, std::uint32_t h, std::uint8_t n, const std::vector<double>& decode,
                             std::uint8_t b, std::int32_t srcStride, const std::uint8_t* src, std::uint8_t d,
                             std::int32_t dstStride, std::uint8_t* dst, std::uint64_t dstSize)
{
    CheckPacked(kExactly, width, height, x, w, y, h, n, n, b, false, srcStride, src, d, dstStride, dst, dstSize);
    CheckPairs(kExactly, decode, n);
    const std::uint32_t maxS = (1u << b) - 1, maxD = (1u << d) - 1;
    if (!decode.empty()) {
        // Here the Decode list maps to sample numbers, not to fractions, hence the clip at maxS
        // and the factor 1. With [15 0] at 4 bits the step is -1, and sample 3 becomes 12.
        ConvertDecoded(x, w, y, h, n, decode, b, srcStride, src, d, dstStride, dst, maxS, 1, maxS);
        return;
    }
    if (b == d && w == width) {
        CopyRows(y, h, RowBytes(w, n, d), srcStride, src, dstStride, dst);
        return;
    }
    ConvertPacked(x, w, y, h, n, b, srcStride, src, d, dstStride, dst,
                  [&](std::uint32_t s, std::uint32_t) { return std::min(s, maxD); });
}

void SamplesIndexToInt(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t w, std::uint32_t y,
                       std::uint32_t h, std::uint8_t b, std::int32_t srcStride, const std::uint8_t* src,
                       const std::uint8_t* palette, std::size_t paletteSize, std::uint8_t d, std::uint8_t n,
                       std::int32_t dstStride, std::uint8_t* dst, std::uint64_t dstSize)
{
    // The source is checked as one sample a pixel, the destination as n components a pixel.
    CheckPacked(kIndex, width, height, x, w, y, h, n, 1, b, true, srcStride, src, d, dstStride, dst, dstSize);
    // Palette entries have two bytes a component for a 16-bit destination and one byte for every
    // other depth, those below 8 bits included.
    const std::size_t entryBytes = std::size_t(n) * (d == 16 ? 2 : 1);
    if (palette == nullptr || paletteSize < entryBytes) CORVANE_THROW(ERR_SMALL_BUFFER, kIndex);
    // Indices beyond the palette use its last complete entry, and a trailing partial entry is
    // ignored: 10 bytes with 3-byte entries give 10 / 3 - 1 = 2. The test above ensures one entry
    // at least, so the subtraction cannot wrap.
    const std::uint32_t last = std::uint32_t(std::min<std::size_t>(paletteSize / entryBytes - 1, 255));
    const std::uint32_t maxD = (1u << d) - 1;
    const std::uint64_t s = Magnitude(srcStride), t = Magnitude(dstStride);
    for (std::uint32_t r = 0; r < h; ++r) {
        const std::uint8_t* in = src + (std::uint64_t(y) + r) * s;
        std::uint8_t* out = dst + std::uint64_t(r) * t;
        for (std::uint32_t p = 0; p < w; ++p) {
            const std::uint32_t index = std::min(ReadSample(in, std::uint64_t(x) + p, b), last);
            const std::uint8_t* entry = palette + std::size_t(index) * entryBytes;
            // At 8 and 16 bits the entry already has the destination's layout and is copied
            // unchanged; 16-bit components therefore keep the byte order of the palette.
            if (d >= 8) {
                std::memcpy(out + std::size_t(p) * entryBytes, entry, entryBytes);
                continue;
            }
            // The 8-bit palette component is scaled down and rounded, 200 at 4 bits giving 200 ×
            // 15 / 255 = 11.76, stored as 12. The offset grows by d each time, as SetSampleBits
            // requires.
            for (std::uint32_t c = 0; c < n; ++c)
                SetSampleBits(std::uint8_t(Rounded(entry[c] * double(maxD) / 255, maxD)), out,
                              (std::uint64_t(p) * n + c) * d, d);
        }
    }
}

void SamplesIntToDouble(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t w, std::uint32_t y,
                        std::uint32_t h, std::uint32_t n, const std::vector<double>& decode,
                        const std::vector<double>& range, std::uint8_t b, std::int32_t srcStride,
                        const std::uint8_t* src, double* dst, std::uint64_t dstSize)
{
    if (width == 0 || height == 0 || n == 0) CORVANE_THROW(ERR_WRONG_PARAM, kToDouble);
    CheckPairs(kToDouble, decode, n);
    CheckPairs(kToDouble, range, n);
    if (!IsDepth(b)) CORVANE_THROW(ERR_WRONG_PARAM, kToDouble, Bast::ToWStr(b));
    if (src == nullptr || dst == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, kToDouble);
    if (w == 0 || h == 0 || std::uint64_t(x) + w > width || std::uint64_t(y) + h > height)
        CORVANE_THROW(ERR_SMALL_BUFFER, kToDouble);
    if (srcStride != 0 && Magnitude(srcStride) < RowBytes(width, n, b))
        CORVANE_THROW(ERR_SMALL_BUFFER, kToDouble, Bast::ToWStr(srcStride));
    // dstSize counts doubles, not bytes. The output has no stride: w × h × n values lie one after
    // another.
    if (dstSize < Times(Times(w, h), n)) CORVANE_THROW(ERR_SMALL_BUFFER, kToDouble, Bast::ToWStr(dstSize));
    const double maxS = double((1u << b) - 1);
    std::vector<double> scale(decode.empty() ? 0 : n);
    for (std::uint32_t c = 0; c < scale.size(); ++c) scale[c] = (decode[2 * c + 1] - decode[2 * c]) / maxS;
    const std::uint64_t s = Magnitude(srcStride);
    double* out = dst;
    for (std::uint32_t r = 0; r < h; ++r) {
        const std::uint8_t* in = src + (std::uint64_t(y) + r) * s;
        for (std::uint32_t p = 0; p < w; ++p)
            for (std::uint32_t c = 0; c < n; ++c) {
                const double sample = ReadSample(in, (std::uint64_t(x) + p) * n + c, b);
                // Without a Decode list the result is the fraction 0..1 of the largest sample.
                // With [-128 127] at 8 bits the step is 1, and sample 128 gives 0.
                double v = decode.empty() ? sample / maxS : decode[2 * c] + sample * scale[c];
                // The range is applied after Decode, so it limits the final component value and
                // not the raw sample.
                if (!range.empty()) v = Clipped(v, range[2 * c], range[2 * c + 1]);
                *out++ = v;
            }
    }
}

void SamplesDoubleToInt(std::uint32_t width, std::uint32_t height, std::uint32_t n, const std::vector<double>& range,
                        const double* src, std::uint8_t d, std::int32_t dstStride, std::uint8_t* dst,
                        std::uint64_t dstSize)
{
    if (width == 0 || height == 0 || n == 0) CORVANE_THROW(ERR_WRONG_PARAM, kToInt);
    CheckPairs(kToInt, range, n);
    if (src == nullptr || dst == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, kToInt);
    if (!IsDepth(d)) CORVANE_THROW(ERR_WRONG_PARAM, kToInt, Bast::ToWStr(d));
    const std::uint64_t row = RowBytes(width, n, d);
    if (dstStride != 0 && Magnitude(dstStride) < row) CORVANE_THROW(ERR_SMALL_BUFFER, kToInt, Bast::ToWStr(dstStride));
    // The first comparison asks for the whole stride of every row, the last one included; the
    // second covers a stride of 0, where one row must still fit.
    if (dstSize < Times(Magnitude(dstStride), height) || dstSize < Times(Magnitude(dstStride), height - 1) + row)
        CORVANE_THROW(ERR_SMALL_BUFFER, kToInt, Bast::ToWStr(dstSize));
    const std::uint32_t maxD = (1u << d) - 1;
    // (x - lo) × maxD / (hi - lo) in that order: 50 of 0..100 is 127.5
    // exactly and rounds up, which a factor computed first would miss.
    const std::uint64_t t = Magnitude(dstStride);
    // The source is read straight through, width × height × n doubles without gaps between rows,
    // the layout SamplesIntToDouble writes.
    const double* in = src;
    for (std::uint32_t r = 0; r < height; ++r) {
        std::uint8_t* out = dst + std::uint64_t(r) * t;
        std::uint64_t written = 0;
        for (std::uint32_t p = 0; p < width; ++p)
            for (std::uint32_t c = 0; c < n; ++c) {
                const double v = *in++;
                // Each component's range is stretched over 0..maxD, with 0..1 standing in when no
                // range is given. A range whose two ends are equal makes this 0 / 0, which is not
                // a number, and Rounded turns that into 0.
                const double scaled = range.empty()
                                          ? Clipped(v, 0, 1) * maxD
                                          : (Clipped(v, range[2 * c], range[2 * c + 1]) - range[2 * c]) * maxD /
                                                (range[2 * c + 1] - range[2 * c]);
                WriteSample(out, written++, d, Rounded(scaled, maxD));
            }
    }
}

namespace {

// A kept table holds its length in bytes in its first four, so that a cache
// made for another conversion is never read past its end.
constexpr std::size_t kTableHead = 4;

// Calls body with size as a constant when it is one that the table rows
// copy (so that each copy compiles to plain moves), else as it stands.
template <class Body>
void WithCopySize(std::size_t size, const Body& body)
{
    // An integral_constant converts to std::size_t, so body computes with size in the same way in
    // every case. A size that is not listed gives the same result and only loses the fixed-size
    // copy.
    switch (size) {
    case 1: return body(std::integral_constant<std::size_t, 1>{});
    case 2: return body(std::integral_constant<std::size_t, 2>{});
    case 3: return body(std::integral_constant<std::size_t, 3>{});
    case 4: return body(std::integral_constant<std::size_t, 4>{});
    case 6: return body(std::integral_constant<std::size_t, 6>{});
    case 8: return body(std::integral_constant<std::size_t, 8>{});
    case 12: return body(std::integral_constant<std::size_t, 12>{});
    case 16: return body(std::integral_constant<std::size_t, 16>{});
    case 24: return body(std::integral_constant<std::size_t, 24>{});
    case 32: return body(std::integral_constant<std::size_t, 32>{});
    default: return body(size);
    }
}

// The table converters of n components: checks, the table when the cache
// holds none of this size, then every pixel of the region mapped through it.
bool ConvertByTable(const char* fn, std::uint32_t n, std::uint32_t width, std::uint32_t height, std::uint32_t x,
                    std::uint32_t columns, std::uint32_t y, std::uint32_t rows, const std::vector<double>& decode,
                    const std::vector<double>& range, std::uint8_t b, std::int32_t srcStride, const std::uint8_t* src,
                    CSKind dstKind, std::uint32_t db, std::int32_t dstStride, std::uint8_t* dst,
                    std::uint32_t dstSize, boost::shared_array<unsigned char>* tableCache, cmsHPROFILE srcProfile,
                    cmsHPROFILE dstProfile, const std::vector<double>& outRange, const TableColours& colours)
{
    if (!tableCache) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // A pixel may have at most 8 bits in all, which limits the table to 256 entries and lets a
    // pixel touch no more than two bytes. One component may thus have up to 8 bits, three or four
    // only 1 or 2.
    if (!(IsDepth(b) && b != 16) || n * b > 8) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(b));
    if (db != 8 && db != 16) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(db));
    const std::int32_t model = KindColorModel(dstKind);
    const std::uint32_t m = model == ColorModelGray ? 1 : model == ColorModelRGB ? 3 : 4;
    CheckPairs(fn, decode, n);
    CheckPairs(fn, range, n);
    CheckPairs(fn, outRange, m);
    if (width == 0 || height == 0 || columns == 0 || rows == 0 || std::uint64_t(x) + columns > width ||
        std::uint64_t(y) + rows > height)
        CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    if (src == nullptr) CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    if (dst == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (srcStride != 0 && Magnitude(srcStride) < RowBytes(width, n, b))
        CORVANE_THROW(ERR_SMALL_BUFFER, fn, Bast::ToWStr(srcStride));
    const std::size_t entryBytes = std::size_t(m) * (db / 8);
    const std::uint64_t dstRow = std::uint64_t(columns) * entryBytes;
    if (dstStride != 0 && Magnitude(dstStride) < dstRow) CORVANE_THROW(ERR_SMALL_BUFFER, fn, Bast::ToWStr(dstStride));
    // Unlike the packed conversions, this does not ask for padding after the last row, only for
    // its pixels.
    if (dstSize < Times(Magnitude(dstStride), rows - 1) + dstRow)
        CORVANE_THROW(ERR_SMALL_BUFFER, fn, Bast::ToWStr(dstSize));

    const std::uint32_t levels = 1u << b, maxS = levels - 1;
    // One entry for every pixel value that can occur: three components of 2 bits make 2^6 = 64.
    const std::size_t entries = std::size_t{1} << (n * b);
    const std::size_t tableBytes = entries * entryBytes;
    boost::shared_array<unsigned char>& cache = *tableCache;
    // Only the byte length is compared. A one-component 8-bit source and a four-component 2-bit
    // one both need 256 × 3 = 768 bytes for 8-bit RGB, so the caller must keep a separate cache
    // for each combination of profiles, lists and colour function.
    const auto kept = [&] {
        if (!cache) return false;
        std::uint32_t length;
        std::memcpy(&length, cache.get(), kTableHead);
        return length == tableBytes;
    };
    if (!kept()) {
        // Profiles are looked at only when a table has to be built and no colour function is
        // given; with a table of the right size they may be null.
        if (!colours && (!srcProfile || !dstProfile || ProfileComponents(srcProfile) != n ||
                         ProfileComponents(dstProfile) != m))
            CORVANE_THROW(ERR_WRONG_PARAM, fn);
        // Entry e holds level k_c of component c as the 8-bit sample
        // k_c × 255 / maxS, component 0 varying slowest.
        std::vector<std::uint8_t> samples(entries * n);
        // With 3 components of 2 bits, entry 27 is 01 10 11 in binary: levels 1, 2 and 3, stored
        // as 85, 170 and 255. This bit order must stay the one entryOf reads, or pixels would find
        // the wrong entries.
        for (std::size_t e = 0; e < entries; ++e)
            for (std::uint32_t c = 0; c < n; ++c)
                samples[e * n + c] = std::uint8_t(((e >> (b * (n - 1 - c))) & maxS) * 255 / maxS);
        std::vector<double> in(entries * n), out(entries * m);
        const auto count = std::uint32_t(entries);
        // The entries are treated as an image of a single row. Reading them at 8 bits changes
        // nothing for Decode, since k × 255 / maxS out of 255 is the same fraction as k out of
        // maxS.
        SamplesIntToDouble(count, 1, 0, count, 0, 1, n, decode, range, 8, std::int32_t(entries * n), samples.data(),
                           in.data(), in.size());
        // The colour function takes precedence over the profiles. Both get all the entries in one
        // call, n doubles in and m doubles out for each.
        if (colours) colours(in.data(), entries, out.data());
        else GetColors(entries, srcProfile, in.data(), dstProfile, out.data());
        boost::shared_array<unsigned char> fresh(new unsigned char[kTableHead + tableBytes]);
        const auto length = std::uint32_t(tableBytes);
        std::memcpy(fresh.get(), &length, kTableHead);
        SamplesDoubleToInt(count, 1, m, outRange, out.data(), std::uint8_t(db), std::int32_t(tableBytes),
                           fresh.get() + kTableHead, tableBytes);
        // The caller's cache is replaced only once the new table is complete, so an error raised
        // while building leaves it as it was.
        cache = fresh;
    }
    const unsigned char* table = cache.get() + kTableHead;
    // The signed stride is used here, so a negative one steps backwards in memory from row 0,
    // where the pointer must stand. targetRow does the same for the destination.
    const auto sourceRow = [&](std::uint32_t r) { return src + std::ptrdiff_t(y + r) * srcStride; };
    const auto targetRow = [&](std::uint32_t r) { return dst + std::ptrdiff_t(r) * dstStride; };

    // A pixel's entry is the number its n samples make side by side, most
    // significant first: the f = n × b bits it holds in the row. The rows
    // are thus their own index image, read where they lie.
    const unsigned f = n * b;
    const std::uint32_t fieldMask = (1u << f) - 1;
    const auto entryOf = [f, fieldMask](const std::uint8_t* in, std::uint64_t pixel) -> std::size_t {
        const std::uint64_t bit = pixel * f;
        const unsigned within = unsigned(bit % 8);
        const std::uint8_t* at = in + bit / 8;
        // The second byte is read only when the pixel really crosses into it, so the last pixel of
        // a row never causes a read past the row. With f = 6, pixel 1 starts at bit 6 and takes
        // the path below, shifted by 16 - 6 - 6 = 4.
        if (within + f <= 8) return (at[0] >> (8 - f - within)) & fieldMask;
        return ((unsigned(at[0]) << 8 | at[1]) >> (16 - f - within)) & fieldMask;
    };
    // Pixels of 3 or 6 bits do not fill a byte evenly; they get 0 here and are looked up one at a
    // time at the end.
    const std::uint32_t perByte = 8 % f == 0 ? 8 / f : 0;
    // The wider table has 256 rows to fill for each call, so it is built only when a row spans at
    // least 8 source bytes, 32 columns for 2-bit pixels.
    if (perByte > 1 && columns >= 8 * perByte) {
        // A source byte's pixels at once, through the entries of all of them
        // side by side (the pixels before the first whole byte and after the
        // last go one by one).
        const std::size_t byteEntry = perByte * entryBytes;
        std::vector<unsigned char> bytes(256 * byteEntry);
        // Row v holds the finished output of all pixels in a source byte of value v, leftmost
        // first. With 4-bit pixels, 0x2A gives entry 2 followed by entry 10.
        for (unsigned v = 0; v < 256; ++v)
            for (std::uint32_t i = 0; i < perByte; ++i)
                std::memcpy(bytes.data() + v * byteEntry + i * entryBytes,
                            table + ((v >> (8 - f * (i + 1))) & fieldMask) * entryBytes, entryBytes);
        WithCopySize(byteEntry, [&](auto size) {
            const unsigned char* const entries = bytes.data();
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint8_t* in = sourceRow(r);
                std::uint8_t* out = targetRow(r);
                std::uint32_t p = 0;
                // Single pixels until the source position reaches a byte boundary: with x = 5 and
                // 4 pixels a byte, pixels 5, 6 and 7 go alone and the whole bytes start at byte 2.
                for (; p < columns && (x + p) % perByte != 0; ++p)
                    std::memcpy(out + std::size_t(p) * entryBytes, table + entryOf(in, x + p) * entryBytes, entryBytes);
                for (; p + perByte <= columns; p += perByte)
                    std::memcpy(out + std::size_t(p) * entryBytes,
                                entries + std::size_t(in[(std::uint64_t(x) + p) / perByte]) * size, size);
                for (; p < columns; ++p)
                    std::memcpy(out + std::size_t(p) * entryBytes, table + entryOf(in, x + p) * entryBytes, entryBytes);
            }
        });
        return true;
    }
    // With 8 bits a pixel, one 8-bit component or four of 2 bits, the source byte itself is the
    // entry number and x is a byte offset.
    if (f == 8) {
        WithCopySize(entryBytes, [&](auto size) {
            // Locals: the stores through out could otherwise alias them.
            const unsigned char* const entries = table;
            const std::uint32_t count = columns;
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint8_t* in = sourceRow(r) + x;
                std::uint8_t* out = targetRow(r);
                for (std::uint32_t p = 0; p < count; ++p, out += size)
                    std::memcpy(out, entries + std::size_t(in[p]) * size, size);
            }
        });
        return true;
    }
    // What is left are pixels of 3 or 6 bits, and regions too narrow for the byte table.
    WithCopySize(entryBytes, [&](auto size) {
        const unsigned char* const entries = table;
        const std::uint32_t count = columns, first = x;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint8_t* in = sourceRow(r);
            std::uint8_t* out = targetRow(r);
            for (std::uint32_t p = 0; p < count; ++p, out += size)
                std::memcpy(out, entries + entryOf(in, std::uint64_t(first) + p) * size, size);
        }
    });
    // Every way out returns true; a failure is reported only by an error.
    return true;
}

}  // namespace

// Defines one public converter for a fixed number of components. The colour space and the two
// functions are unnamed and ignored, so they have no influence on the result; N also goes into the
// name reported with errors.
#define CORVANE_TABLE_CONVERTER(N)                                                                                  \
    bool ConvertSamplesByTable##N(                                                                                  \
        std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t columns, std::uint32_t y,          \
        std::uint32_t rows, ColorSpacePtr, const std::vector<double>& decode, const std::vector<double>& range,      \
        std::uint8_t bitsPerComponent, std::int32_t srcStride, const std::uint8_t* src, CSKind dstKind,             \
        std::uint32_t dstBitsPerComponent, std::int32_t dstStride, std::uint8_t* dst, std::uint32_t dstSize,        \
        FunctionPtr, FunctionPtr, boost::shared_array<unsigned char>* tableCache, cmsHPROFILE srcProfile,           \
        cmsHPROFILE dstProfile, const std::vector<double>& outRange, const TableColours& colours)                   \
    {                                                                                                               \
        return ConvertByTable("Corvane::Varn::DAL::ConvertSamplesByTable" #N, N, width, height, x, columns, y, rows, \
                              decode, range, bitsPerComponent, srcStride, src, dstKind, dstBitsPerComponent,         \
                              dstStride, dst, dstSize, tableCache, srcProfile, dstProfile, outRange, colours);       \
    }

CORVANE_TABLE_CONVERTER(1)
CORVANE_TABLE_CONVERTER(3)
CORVANE_TABLE_CONVERTER(4)

#undef CORVANE_TABLE_CONVERTER

}  // namespace Corvane::Varn::DAL
