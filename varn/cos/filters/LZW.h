#pragma once
// The LZWDecode filter: a decoder of our own and libtiff's encoder (TIFF
// compression 5, whose codes are the PDF filter's with EarlyChange 1).

#include <cstdint>
#include <string>

#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::COS::Filter {

// Decodes data in place. decodeParms (empty, null or a dictionary) gives
// EarlyChange (default 1; any number is taken as it is, a value of another
// kind keeps 1), read through doc when it is a reference; the Predictor
// entries are the chain's business (LZWDecodeStep). Damaged data end the
// output without an error: a code beyond the table's next entry, the
// end of the input without an end-of-data code, an incomplete last code. A
// table that fills without a clear-table code stays as it is (frozen) and
// decoding goes on. Output beyond the decode limit raises
// ERR_PDF_STREAM_CORRUPTED ("decode limit"); data are then unchanged.
// Decoding stops once outputCap bytes are out (DecodeOptions::outputCap).
void LZWDecode(const ObjectPtr& decodeParms, DocPtr doc, std::string& data, std::uint64_t outputCap = UINT64_MAX);

// Replaces data by its LZW encoding (EarlyChange 1, clear-table code first,
// end-of-data code last). libtiff failures: ERR_NOT_INITIALIZED, data unchanged.
void LZWEncode(std::string& data);

// The chain's LZWDecode step (Filter::Decoder): LZW, then the predictor that
// the same parameters name. Parameters are checked before anything is decoded.
// Of the options only outputCap counts.
void LZWDecodeStep(std::string& data, DocPtr doc, const ObjectPtr& params, const DecodeOptions& options = {});

}  // namespace Corvane::Varn::COS::Filter
