#pragma once
// Moving image samples between their packed integer form (1, 2, 4, 8 or 16
// bits a component, rows a stride apart, the first sample of a byte in its
// high bits, 16-bit samples high byte first), doubles, palette lookups and
// tables of every value a source of few values holds.
//
// The functions convert the region of w columns from column x and h rows
// from row y of the source; the destination gets it at its own row 0,
// column 0. Only the absolute value of a stride counts (the table
// converters lay rows out as the whole-image conversion does), and a stride
// of 0 starts every row at the first byte. A Decode or Range list is empty
// or holds a pair per component. Every check runs before anything is
// written. All are reentrant: they keep no state between calls but the
// table a table converter leaves in its caller's cache.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <boost/shared_array.hpp>

#include "varn/adp/Memory.h"
#include "varn/dal/helpers/ColorHelpers.h"
#include "varn/dal/helpers/Functions.h"

namespace Corvane::Varn::ADP {
class ColorSpace;
}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::DAL {

using ColorSpacePtr = ADP::Memory::SwapablePtr<ADP::ColorSpace>;

// Sample index of a row of packed samples of bits (1, 2, 4, 8 or 16) each.
inline std::uint32_t ReadSample(const std::uint8_t* row, std::uint64_t index, unsigned bits) noexcept
{
    if (bits == 8) return row[index];
    if (bits == 16) return (std::uint32_t(row[2 * index]) << 8) | row[2 * index + 1];
    const std::uint64_t bit = index * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// Puts a sample of d bits (1, 2, 4 or 8) at bitOffset of buffer: the byte
// is cleared first when the offset starts it, then the value is ORed in.
void SetSampleBits(std::uint8_t value, std::uint8_t* buffer, std::uint64_t bitOffset, std::uint8_t d) noexcept;

// Samples of b bits rescaled to d bits (a narrowing rounds, a widening is
// exact). A Decode list in the units of an image's Decode array (0 1 is the
// identity) is applied first, its result clipped to 0..1; widening then
// truncates, narrowing rounds. Equal depths copy rows or samples.
// ERR_SMALL_BUFFER for an empty or outside region, no components, a depth
// outside 1, 2, 4, 8, 16, a stride below its row (Data1 the stride), no
// source, or a destination below |dstStride| × h bytes (Data1 the size);
// ERR_WRONG_PARAM for no destination or a Decode list of another length.
void SamplesIntToInt(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t w, std::uint32_t y,
                     std::uint32_t h, std::uint8_t n, const std::vector<double>& decode, std::uint8_t b,
                     std::int32_t srcStride, const std::uint8_t* src, std::uint8_t d, std::int32_t dstStride,
                     std::uint8_t* dst, std::uint64_t dstSize);

// The sample values themselves at depth d, not rescaled (a value above what
// d bits hold is written as their largest). A Decode list is in sample units
// (0..2^b - 1), its result clipped to that range. Checks as SamplesIntToInt.
void SamplesIntExactlyToInt8(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t w,
                             std::uint32_t y, std::uint32_t h, std::uint8_t n, const std::vector<double>& decode,
                             std::uint8_t b, std::int32_t srcStride, const std::uint8_t* src, std::uint8_t d,
                             std::int32_t dstStride, std::uint8_t* dst, std::uint64_t dstSize);

// One index of b bits (1, 2, 4 or 8) a pixel into the palette entry of n
// components it names. For d = 16 the palette holds two-byte values in
// destination order, else bytes (narrowed, rounding, for d below 8).
// paletteSize is the palette's length in bytes: an index past its last
// entry takes the last entry, as an Indexed space's hival caps it.
// ERR_SMALL_BUFFER also for no palette or one without a whole entry.
void SamplesIndexToInt(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t w, std::uint32_t y,
                       std::uint32_t h, std::uint8_t b, std::int32_t srcStride, const std::uint8_t* src,
                       const std::uint8_t* palette, std::size_t paletteSize, std::uint8_t d, std::uint8_t n,
                       std::int32_t dstStride, std::uint8_t* dst, std::uint64_t dstSize);

// Samples as doubles, n per pixel, rows without gaps: s / (2^b - 1), or
// through the Decode pair, then clipped to the Range pair when given.
// ERR_WRONG_PARAM for an empty image, no components, a list of another
// length (Data1 its length), a depth outside 1, 2, 4, 8, 16, no source or
// destination; ERR_SMALL_BUFFER for a region outside the image, a stride
// below its row, or fewer than w × h × n destination doubles.
void SamplesIntToDouble(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t w, std::uint32_t y,
                        std::uint32_t h, std::uint32_t n, const std::vector<double>& decode,
                        const std::vector<double>& range, std::uint8_t b, std::int32_t srcStride,
                        const std::uint8_t* src, double* dst, std::uint64_t dstSize);

// width × height × n doubles into samples of d bits: clipped to 0..1 (or to
// the Range pair, then scaled from it) and rounded. A value that is not a
// number, or a Range pair without width, gives 0.
// ERR_WRONG_PARAM for an empty image, no components, a Range list of
// another length, no source or destination, a depth outside 1, 2, 4, 8, 16;
// ERR_SMALL_BUFFER for a stride below its row or a destination below
// |dstStride| × height bytes.
void SamplesDoubleToInt(std::uint32_t width, std::uint32_t height, std::uint32_t n, const std::vector<double>& range,
                        const double* src, std::uint8_t d, std::int32_t dstStride, std::uint8_t* dst,
                        std::uint64_t dstSize);

// What a table converter converts its colours through: count colours of
// Little CMS doubles of the source into the destination's doubles.
using TableColours = std::function<void(const double* in, std::uint64_t count, double* out)>;

// Images of 1 (gray), 3 (RGB or Lab) or 4 (CMYK) components of b bits, n × b
// at most 8, through a table of every pixel value the source can hold, into
// the region's pixels of the kind at 8 or 16 bits. The table is made once,
// into *tableCache when that holds none of this size: each value's levels
// as 8-bit samples, through SamplesIntToDouble with decode and range (in
// Little CMS units: CMYK inks 0..100), GetColors from srcProfile into
// dstProfile, and SamplesDoubleToInt with outRange (empty, or a pair for
// each of the kind's components: (0, 100) for CMYK). Later calls with the
// same cache only map pixels through it. colours, when given, stands for
// GetColors (the colour manager passes its kept transform).
// Rows lie as the whole-image conversion lays them: source row j at
// src + j × srcStride, the region's row i at dst + i × dstStride (a
// negative stride walks down in memory).
// ERR_WRONG_PARAM for no table cache, a depth outside 1, 2, 4, 8 or too deep
// for a table (Data1 the depth), a destination depth other than 8 or 16, a
// list of another length (Data1 its length), no destination, or, when the
// table is to be made, no profiles or profiles of other component counts;
// ERR_SMALL_BUFFER for an empty or outside region, no source, a stride
// below its row (Data1 the stride) or a destination below the region
// (Data1 the size); a kind outside 1..6 fails in GetColorModel. Every check
// runs before anything is written.
bool ConvertSamplesByTable1(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t columns,
                            std::uint32_t y, std::uint32_t rows, ColorSpacePtr colorSpace,
                            const std::vector<double>& decode, const std::vector<double>& range,
                            std::uint8_t bitsPerComponent, std::int32_t srcStride, const std::uint8_t* src,
                            CSKind dstKind, std::uint32_t dstBitsPerComponent, std::int32_t dstStride,
                            std::uint8_t* dst, std::uint32_t dstSize, FunctionPtr blackGeneration,
                            FunctionPtr undercolorRemoval, boost::shared_array<unsigned char>* tableCache,
                            cmsHPROFILE srcProfile, cmsHPROFILE dstProfile, const std::vector<double>& outRange,
                            const TableColours& colours = {});
bool ConvertSamplesByTable3(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t columns,
                            std::uint32_t y, std::uint32_t rows, ColorSpacePtr colorSpace,
                            const std::vector<double>& decode, const std::vector<double>& range,
                            std::uint8_t bitsPerComponent, std::int32_t srcStride, const std::uint8_t* src,
                            CSKind dstKind, std::uint32_t dstBitsPerComponent, std::int32_t dstStride,
                            std::uint8_t* dst, std::uint32_t dstSize, FunctionPtr blackGeneration,
                            FunctionPtr undercolorRemoval, boost::shared_array<unsigned char>* tableCache,
                            cmsHPROFILE srcProfile, cmsHPROFILE dstProfile, const std::vector<double>& outRange,
                            const TableColours& colours = {});
bool ConvertSamplesByTable4(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t columns,
                            std::uint32_t y, std::uint32_t rows, ColorSpacePtr colorSpace,
                            const std::vector<double>& decode, const std::vector<double>& range,
                            std::uint8_t bitsPerComponent, std::int32_t srcStride, const std::uint8_t* src,
                            CSKind dstKind, std::uint32_t dstBitsPerComponent, std::int32_t dstStride,
                            std::uint8_t* dst, std::uint32_t dstSize, FunctionPtr blackGeneration,
                            FunctionPtr undercolorRemoval, boost::shared_array<unsigned char>* tableCache,
                            cmsHPROFILE srcProfile, cmsHPROFILE dstProfile, const std::vector<double>& outRange,
                            const TableColours& colours = {});

}  // namespace Corvane::Varn::DAL
