#pragma once
// An image stream whose filter chain ends with JPXDecode, decoded together
// with what its codestream carries beside the colour samples (the opacity
// channel, an ICC profile), whatever filters come before JPXDecode.

#include "bast/Error.h"
#include "varn/cos/Object.h"
#include "varn/cos/filters/JPX.h"

namespace Corvane::Varn::COS {

class Document;

// A new stream object: the decoded 8-bit samples as its data, the image's
// dictionary without Filter and DecodeParms, with the ColorSpace and
// BitsPerComponent that JPXDecode gives it; the stream itself is not
// changed. The filters before JPXDecode are undone first, tolerantly (their
// warnings go to warnings when given), then JPXDecode fills extras. Empty
// when the stream's Filter (a name or an array) does not end with JPXDecode.
// Raises what the filters raise (a DecodeParms array of another length than
// Filter's: ERR_PDF_SYNTAX).
ObjectPtr DecodeJpxImage(const Object& stream, Document& document, Filter::JPXDecodeExtras* extras,
                         Bast::Errors* warnings = nullptr);

}  // namespace Corvane::Varn::COS
