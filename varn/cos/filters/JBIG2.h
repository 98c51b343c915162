#pragma once
// JBIG2 (JBIG2Decode) in the embedded form of PDF streams: decoding through
// jbig2dec, with the global segments of a JBIG2Globals stream, and lossless
// encoding as one generic region of our own. Rows are (width + 7) / 8 bytes,
// most significant bit first, 0 = black as PDF's DeviceGray reads them (the
// opposite of JBIG2's own sense). Both leave the data unchanged when they raise.

#include <cstdint>
#include <string>

#include "varn/cos/Object.h"
#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::COS::Filter {

// decodeParms (empty, null or a dictionary) may name JBIG2Globals, which must
// be a reference to a stream (ERR_PDF_STRUCTURE otherwise) read through
// document (ERR_PDF_SYNTAX without one). When document is the file
// container, that stream's own filters are undone by its decoding entry
// (Document::DecodeIndirectObject: either spelling of DecodeParms, the
// document's decode budget, its errors); any other source hands streams out
// decoded, and one that still names a filter raises
// ERR_PDF_UNSUPPORTED_FEATURE, as does an image filter (CCITTFax, JBIG2, DCT,
// JPX) on the globals, Data1 "JBIG2Globals", Data2 the filter's name.
// Refuses empty data (ERR_WRONG_PARAM)
// and data of other than one page (ERR_PDF_UNSUPPORTED_FEATURE, Data1
// "0 or more than one page", Data2 the count). Data that jbig2dec cannot
// decode raise ERR_UNKNOWN with its message as Data1; a page beyond the decode
// limit, or decoding that needs more memory than that, raises
// ERR_PDF_STREAM_CORRUPTED with Data1 "decode limit". Data cut short are
// read on as end-of-file segments, so a cut region gives its rows up to the
// cut (a stream the completion cannot save decodes as it stands).
void JBIG2Decode(const ObjectPtr& decodeParms, std::string& data, DocPtr document);

// Replaces data (rows as above, bitsPerComponent 1) with a page-information
// segment (3800 dots per metre), one immediate lossless generic region and an
// end-of-page segment. No global segments are produced.
void JBIG2Encode(std::string& data, std::uint32_t width, std::uint32_t height, int bitsPerComponent);

}  // namespace Corvane::Varn::COS::Filter
