#pragma once
// JPEG (DCTDecode) through libjpeg: decoding to 8-bit samples and baseline
// encoding. Both work in place on a stream's data and leave the data as they
// were when they raise.

#include <cstdint>
#include <string>
#include <string_view>

#include "varn/cos/Object.h"
#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::COS::Filter {

// Replaces data with rows of Width x components bytes (1 gray, 3 RGB, 4 CMYK,
// as libjpeg outputs them; nothing is inverted, whatever the markers say),
// exactly Width x Height x components bytes. stream is the image's stream
// object: Width/W, Height/H, BitsPerComponent/BPC and ImageMask/IM are read
// from its dictionary, references resolved through document. A JPEG whose own
// size differs from Width x Height is cropped or padded with zero samples at
// the right and bottom. Corrupt data raise ERR_PDF_STREAM_CORRUPTED.
//
// Data cut short: libjpeg makes up the missing part. A strict run keeps its
// rows; a tolerant run keeps the rows decoded before the data ended, pads the
// rest with zero samples (a progressive JPEG keeps libjpeg's whole image) and
// records one warning.
//
// options.reduction n above 1: the samples come from libjpeg's scaled
// decoding at 1/n, ceil(Width / n) x ceil(Height / n) of them (a JPEG of
// another size is cropped or padded at that scale), for a picture drawn far
// smaller than its samples.
void DCTDecode(const ObjectPtr& decodeParms, std::string& data, const Object& stream, DocPtr document,
               const DecodeOptions& options = {});

// Replaces data (8-bit samples, rows of width x components bytes) with a
// baseline JPEG without JFIF marker; colourSpaceName picks the components
// (gray, RGB or CMYK families; anything else raises ERR_INCONSISTENCY).
// quality is libjpeg's 0 to 100 scale.
void DCTEncode(std::string& data, std::uint32_t width, std::uint32_t height, int bitsPerComponent,
               std::string_view colourSpaceName, int quality);

}  // namespace Corvane::Varn::COS::Filter
