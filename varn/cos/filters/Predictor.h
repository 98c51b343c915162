#pragma once
// The TIFF and PNG predictors in two steps, for the decoders that are followed
// by one (Flate, LZW): the parameters are read and checked first, outside the
// work-buffer lock and before anything is decoded, and applied afterwards.

#include <cstdint>
#include <string>

#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::COS::Filter {

struct PredictorParams {
    int predictor = 1;            // 1 none, 2 TIFF, 10 to 15 PNG
    std::uint32_t colors = 1;
    std::uint32_t bitsPerComponent = 8;
    std::uint32_t columns = 1;
    std::uint64_t rowBytes = 0;   // bytes of one row of samples
    std::uint64_t pixelBytes = 0; // bytes of one pixel, at least 1

    bool Active() const noexcept { return predictor != 1; }
};

// Reads Predictor, Colors, BitsPerComponent and Columns (in that order, each
// checked as read); bad values raise ERR_PDF_STREAM_CORRUPTED recorded as
// "Corvane::Varn::COS::Filter::PredictorDecode". Empty, null or empty
// parameters mean no predictor.
PredictorParams ReadPredictorParams(DocPtr doc, const ObjectPtr& params);

// The bytes of predicted data that give the first outputCap bytes once the
// predictor is undone: whole rows, a PNG row with its type byte (UINT64_MAX
// when that does not fit in 64 bits; outputCap itself without a predictor).
std::uint64_t PredictedBytesFor(const PredictorParams& params, std::uint64_t outputCap) noexcept;

// Undoes the predictor in place. A PNG row type above 4 under Predictor 15
// raises ERR_PDF_STREAM_CORRUPTED before any byte changes.
void ApplyPredictor(std::string& data, const PredictorParams& params);

}  // namespace Corvane::Varn::COS::Filter
