#pragma once
// The CCITTFaxDecode filter. Decoding asks libtiff first and falls back to
// our own FaxDecoder when libtiff cannot read the data; encoding is libtiff's
// Group 4 (T.6) coder.

#include <cstdint>
#include <string>

#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::COS::Filter {

// Decodes data in place into rows of ceil(Width / 8) bytes, 0 black and 1
// white (BlackIs1 true: 1 black). image is the image's stream or inline-image
// dictionary (Width or W, Height or H, BitsPerComponent or BPC, ImageMask or
// IM); decodeParms (empty, null or a dictionary) gives K, EndOfLine,
// EncodedByteAlign, Columns, Rows, EndOfBlock and BlackIs1; references in
// either are read through doc.
//
// Errors, data unchanged: Width or Height missing or not above 0,
// ERR_PDF_OBJECT_DAMAGED (not numbers: ERR_PDF_SYNTAX); BitsPerComponent not 1,
// ERR_IMG_UNRECOGNIZED_FORMAT; neither BitsPerComponent nor ImageMask,
// ERR_PDF_STREAM_CORRUPTED; Rows negative or absurdly large, Columns not above
// 0 (or above 32767 when our own decoder is needed), ERR_PDF_OBJECT_DAMAGED;
// an image beyond the decode limit, ERR_PDF_STREAM_CORRUPTED.
//
// With libtiff the result is its strip: Rows (when given) or Height rows.
// Our own decoder's result is always Height rows, missing rows padded with 0
// bytes. Damaged data are no error.
void CCITTFaxDecode(const Object& image, std::string& data, const ObjectPtr& decodeParms, DocPtr doc);

// Replaces data (height rows of ceil(width / 8) bytes, 1 bits black) by its
// Group 4 coding and sets decodeParmsOut to a new dictionary describing it:
// K -1, Columns, Rows, BlackIs1 true. Width, height not above 0 or
// bitsPerComponent not 1: ERR_WRONG_PARAM; data shorter than the rows:
// ERR_PDF_OBJECT_DAMAGED; libtiff failures: ERR_NOT_INITIALIZED.
void CCITTFaxEncode(ObjectPtr& decodeParmsOut, std::string& data, std::int64_t width, std::int64_t height,
                    std::int64_t bitsPerComponent);

}  // namespace Corvane::Varn::COS::Filter
