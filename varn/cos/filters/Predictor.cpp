#include "varn/cos/filters/Predictor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "varn/Errors.h"

namespace Corvane::Varn::COS::Filter {

namespace {

const char* const fn = "Corvane::Varn::COS::Filter::PredictorDecode";

[[noreturn]] void Refuse(const wchar_t* what, std::int64_t value)
{
    CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn, what, Bast::ToWStr(static_cast<long long>(value)));
}

std::int64_t ReadInt(const ObjectPtr& params, const char* key, std::int64_t fallback, DocPtr doc)
{
    const ObjectPtr value = GetParam(params, key, doc);
    return value ? value->ToInt() : fallback;
}

// ---------------------------------------------------------------- TIFF

// Each sample, from the first of the second pixel on, adds the sample of the
// same colour one pixel to the left, modulo 2^bitsPerComponent.
void TiffRow8(std::uint8_t* row, std::size_t bytes, std::size_t colors) noexcept
{
    for (std::size_t i = colors; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - colors]);
}

void TiffRow16(std::uint8_t* row, std::size_t samples, std::size_t colors) noexcept
{
    for (std::size_t i = colors; i < samples; ++i) {
        std::uint8_t* s = row + 2 * i;
        const std::uint8_t* left = s - 2 * colors;
        const unsigned v = ((unsigned{s[0]} << 8 | s[1]) + (unsigned{left[0]} << 8 | left[1])) & 0xFFFF;
        s[0] = static_cast<std::uint8_t>(v >> 8);
        s[1] = static_cast<std::uint8_t>(v);
    }
}

// 1, 2 and 4 bits: samples packed from the high bit down. The unused bits at
// the row's end are cleared, as other readers do, so the result does not
// depend on what an encoder left there.
void TiffRowBits(std::uint8_t* row, std::size_t samples, std::size_t colors, unsigned bits) noexcept
{
    if (const unsigned used = static_cast<unsigned>((samples * bits) & 7); used != 0)
        row[samples * bits >> 3] &= static_cast<std::uint8_t>(0xFF00u >> used);
    const unsigned mask = (1u << bits) - 1;
    auto get = [&](std::size_t i) {
        const std::size_t bit = i * bits;
        return (row[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
    };
    for (std::size_t i = colors; i < samples; ++i) {
        const unsigned v = (get(i) + get(i - colors)) & mask;
        const std::size_t bit = i * bits;
        const unsigned shift = 8 - bits - static_cast<unsigned>(bit & 7);
        std::uint8_t& b = row[bit >> 3];
        b = static_cast<std::uint8_t>((b & ~(mask << shift)) | (v << shift));
    }
}

// Whole rows only; a trailing partial row stays as it is.
void UndoTiff(std::string& data, const PredictorParams& p) noexcept
{
    const std::size_t rowBytes = static_cast<std::size_t>(p.rowBytes);
    const std::size_t samples = std::size_t{p.colors} * p.columns;
    auto* d = reinterpret_cast<std::uint8_t*>(data.data());
    for (std::size_t pos = 0; data.size() - pos >= rowBytes; pos += rowBytes) {
        std::uint8_t* row = d + pos;
        switch (p.bitsPerComponent) {
        case 8: TiffRow8(row, samples, p.colors); break;
        case 16: TiffRow16(row, samples, p.colors); break;
        default: TiffRowBits(row, samples, p.colors, p.bitsPerComponent); break;
        }
    }
}

// ---------------------------------------------------------------- PNG

// Reconstructs one row of n bytes in place; up is the row above, null for the
// first row (all zeros). bpp is the distance to the left neighbour.
void PngRow(std::uint8_t* r, std::size_t n, const std::uint8_t* up, std::size_t bpp, unsigned type) noexcept
{
    const std::size_t head = std::min(bpp, n);  // bytes without a left neighbour
    switch (type) {
    case 1:  // Sub
        for (std::size_t i = bpp; i < n; ++i) r[i] = static_cast<std::uint8_t>(r[i] + r[i - bpp]);
        break;
    case 2:  // Up
        if (up != nullptr)
            for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<std::uint8_t>(r[i] + up[i]);
        break;
    case 3:  // Average
        if (up != nullptr) {
            for (std::size_t i = 0; i < head; ++i) r[i] = static_cast<std::uint8_t>(r[i] + (up[i] >> 1));
            for (std::size_t i = bpp; i < n; ++i)
                r[i] = static_cast<std::uint8_t>(r[i] + ((unsigned{r[i - bpp]} + up[i]) >> 1));
        } else {
            for (std::size_t i = bpp; i < n; ++i) r[i] = static_cast<std::uint8_t>(r[i] + (r[i - bpp] >> 1));
        }
        break;
    case 4:  // Paeth; with a zero row above it picks the left byte, like Sub
        if (up != nullptr) {
            for (std::size_t i = 0; i < head; ++i) r[i] = static_cast<std::uint8_t>(r[i] + up[i]);
            for (std::size_t i = bpp; i < n; ++i) {
                const int a = r[i - bpp], b = up[i], c = up[i - bpp];
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                const int prediction = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                r[i] = static_cast<std::uint8_t>(r[i] + prediction);
            }
        } else {
            for (std::size_t i = bpp; i < n; ++i) r[i] = static_cast<std::uint8_t>(r[i] + r[i - bpp]);
        }
        break;
    default:  // None
        break;
    }
}

// Rows of one type byte and rowBytes data bytes; the last row may be shorter.
// Each row moves down over the type bytes before it and is reconstructed
// there, so the image never exists twice.
void UndoPng(std::string& data, const PredictorParams& p)
{
    const std::size_t n = data.size();
    const std::size_t rowBytes = static_cast<std::size_t>(p.rowBytes);
    const std::size_t chunk = rowBytes + 1;
    const std::size_t bpp = static_cast<std::size_t>(p.pixelBytes);
    auto* d = reinterpret_cast<std::uint8_t*>(data.data());

    // Under Predictor 15 a bad type byte fails the stream; find it before any
    // row changes. The other PNG predictors read it as their own type.
    if (p.predictor == 15)
        for (std::size_t pos = 0, row = 0; pos < n; pos += std::min(chunk, n - pos), ++row)
            if (d[pos] > 4) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn, L"row type", Bast::ToWStr(unsigned{d[pos]}),
                                          Bast::ToWStr(row));

    const unsigned fallbackType = static_cast<unsigned>(p.predictor - 10);
    std::size_t out = 0;
    const std::uint8_t* up = nullptr;
    for (std::size_t pos = 0; pos < n; pos += std::min(chunk, n - pos)) {
        unsigned type = d[pos];
        if (type > 4) type = fallbackType;
        const std::size_t length = std::min(rowBytes, n - pos - 1);
        std::memmove(d + out, d + pos + 1, length);
        PngRow(d + out, length, up, bpp, type);
        up = d + out;
        out += length;
    }
    data.resize(out);
}

}  // namespace

PredictorParams ReadPredictorParams(DocPtr doc, const ObjectPtr& params)
{
    PredictorParams p;
    if (!params || !params->IsDictionary() || params->GetDictionary().Empty()) return p;

    const std::int64_t predictor = ReadInt(params, "Predictor", 1, doc);
    if (predictor == 1) return p;
    if (predictor != 2 && (predictor < 10 || predictor > 15)) Refuse(L"Predictor", predictor);

    constexpr std::int64_t maxInt = std::numeric_limits<std::int32_t>::max();
    const std::int64_t colors = ReadInt(params, "Colors", 1, doc);
    if (colors < 1 || colors > maxInt) Refuse(L"Colors", colors);
    const std::int64_t bits = ReadInt(params, "BitsPerComponent", 8, doc);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) Refuse(L"BitsPerComponent", bits);
    const std::int64_t columns = ReadInt(params, "Columns", 1, doc);
    if (columns < 1 || columns > maxInt) Refuse(L"Columns", columns);

    // Colors x bits stays below 2^36; the row's bit count is checked, and the
    // row must be addressable with one more byte for the PNG type byte.
    const std::uint64_t pixelBits = static_cast<std::uint64_t>(colors) * static_cast<std::uint64_t>(bits);
    std::uint64_t rowBits = 0;
    if (__builtin_mul_overflow(pixelBits, static_cast<std::uint64_t>(columns), &rowBits) ||
        rowBits / 8 >= std::numeric_limits<std::size_t>::max() / 2)
        Refuse(L"Columns", columns);

    p.predictor = static_cast<int>(predictor);
    p.colors = static_cast<std::uint32_t>(colors);
    p.bitsPerComponent = static_cast<std::uint32_t>(bits);
    p.columns = static_cast<std::uint32_t>(columns);
    p.rowBytes = (rowBits + 7) / 8;
    p.pixelBytes = (pixelBits + 7) / 8;
    return p;
}

std::uint64_t PredictedBytesFor(const PredictorParams& params, std::uint64_t outputCap) noexcept
{
    if (!params.Active() || outputCap == UINT64_MAX || params.rowBytes == 0) return outputCap;
    // Whole rows: the TIFF predictor leaves a partial last row as it is.
    const std::uint64_t rows = outputCap / params.rowBytes + (outputCap % params.rowBytes != 0);
    const std::uint64_t stride = params.rowBytes + (params.predictor == 2 ? 0 : 1);
    std::uint64_t bytes = 0;
    return __builtin_mul_overflow(rows, stride, &bytes) ? UINT64_MAX : bytes;
}

void ApplyPredictor(std::string& data, const PredictorParams& params)
{
    if (!params.Active() || data.empty()) return;
    if (params.predictor == 2)
        UndoTiff(data, params);
    else
        UndoPng(data, params);
}

void PredictorDecode(std::string& data, DocPtr doc, const ObjectPtr& params)
{
    CORVANE_GUARD_BEGIN
    ApplyPredictor(data, ReadPredictorParams(doc, params));
    VARN_GUARD_END(fn)
}

}  // namespace Corvane::Varn::COS::Filter
