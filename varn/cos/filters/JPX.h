#pragma once
// JPEG 2000 (JPXDecode) through openjpeg: decoding JP2 files and bare
// codestreams to 8-bit samples, and encoding samples as JP2. Both work in
// place on a stream's data and leave data and dictionary as they were when
// they raise.

#include <cstdint>
#include <string>
#include <string_view>

#include "varn/cos/Object.h"
#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::COS::Filter {

// What a decoded JPEG 2000 image carries beside its colour samples. The
// caller attaches them: softMask as the image's SMask (an indirect object),
// iccProfile as the data of an ICCBased colour space.
struct JPXDecodeExtras {
    // Set when the stream's SMaskInData is 1 or 2 and the data carry an
    // opacity channel: an image stream (DeviceGray, 8 bits, Width x Height).
    ObjectPtr softMask;
    // The ICC profile of a JP2 header, or empty.
    std::string iccProfile;
};

// Replaces data with 8-bit samples, rows of Width x components bytes (the
// colour components only: 1, 3 or 4; sYCC comes out as RGB; deeper or
// shallower samples are scaled), or for an image mask with rows of 1 bit per
// pixel. Unless the image is a mask, the dictionary then gains a device
// ColorSpace for the component count when it has none, and BitsPerComponent 8.
// Under an Indexed ColorSpace the samples are indices: one component, kept
// as it is (not scaled), and a palette of the JP2 header is not applied
// (without Indexed such a palette is refused).
// The opacity channel goes to extras (dropped when extras is null).
//
// reduction n above 1 (a power of two, at most 32): the codestream is decoded
// at one of its lower resolution levels, ceil(Width / n) x ceil(Height / n)
// samples (the opacity channel too), for a picture drawn far smaller than its
// samples. ERR_WRONG_PARAM when n is no such power or the codestream cannot
// give that level (too few resolution levels, an image origin off zero).
void JPXDecode(std::string& data, Object& stream, DocPtr document, JPXDecodeExtras* extras = nullptr,
               std::uint32_t reduction = 1);

// Replaces data (samples of 1, 2, 4, 8 or 16 bits in PDF's layout: rows of
// width x components samples, packed, each row starting on a byte) with a JP2
// file. colourSpaceName picks the components (gray, RGB or CMYK families;
// others: ERR_INCONSISTENCY). quality 100 is lossless, 1 to 99 lossy with
// rising fidelity; others: ERR_WRONG_PARAM.
void JPXEncode(std::string& data, std::uint32_t width, std::uint32_t height, int bitsPerComponent,
               std::string_view colourSpaceName, int quality);

}  // namespace Corvane::Varn::COS::Filter
