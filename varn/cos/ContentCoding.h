#pragma once
// Stages that sit between a content tokenizer or writer and its consumer and
// work on inline images only; every other operator passes unchanged.
//
// The decoder undoes the filters of an inline image, so that what follows it
// sees plain samples and no filter keys. The encoder compresses the samples
// of an inline image that has no filter yet, choosing the filter from the
// image's bit depth and colour space and the options. Neither changes the
// operator it is given: an image is changed on a copy, and the copy is what
// goes on. Neither keeps state between operators.

#include <cstdint>
#include <string>
#include <string_view>

#include "varn/cos/Content.h"
#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::COS::Content {

// Undoes one filter of an inline image on its data (image: the image's
// dictionary, for CCITT and JPEG; params null for none): ASCIIHex, ASCII85,
// RunLength, LZW, Flate, CCITTFax or DCT. False, with the data untouched,
// for a filter an inline image may not have (JBIG2, JPX, Crypt). The codecs'
// errors pass through. outputCap: the bytes the image needs from this filter
// (see Filter::DecodeOptions), for the last filter of a chain.
bool DecodeInlineImageFilter(std::string& data, const Object& image, const Filter::FilterName& name,
                             const ObjectPtr& params, std::uint64_t outputCap = UINT64_MAX);

struct EncoderOptions {
    // 0: lossless (LZW before version 2, else Flate); 1: JPEG for 8-bit
    // gray, RGB and CMYK images, lossless for the others; any other value:
    // no compression.
    std::int32_t compressionMode = 0;
    std::int32_t jpegQuality = 100;  // libjpeg's 0 to 100
    // 0: 1-bit gray images are CCITT G4 coded; any other value: left as they are.
    std::int32_t bilevelMode = 0;
    // ASCII85 outermost on every image the encoder takes on, compressed or not.
    bool asciiArmour = false;
};

class Decoder final : public Consumer {
public:
    // strict and version as for building typed operators: a strict decoder
    // refuses Flate before version 2.
    Decoder(bool strict, std::int32_t version, Consumer& next) : strict(strict), version(version), next(next) {}

    // An inline image with a filter goes on as a copy with its data decoded
    // and the Filter/F and DecodeParms/DP/DecodeParams entries removed.
    // Errors: operands other than a dictionary and a string ERR_WRONG_PARAM;
    // filter and parameter lists of different lengths, a filter that is no
    // name or none that an inline image may have ERR_PDF_SYNTAX; Flate when
    // strict below version 2 ERR_PDF_OBJECT_DAMAGED; the codecs' own errors.
    bool Consume(const Operator& op) override;

private:
    bool strict;
    std::int32_t version;
    Consumer& next;
};

class Encoder final : public Consumer {
public:
    // The filters Encode applies, by number.
    enum FilterKind : std::int32_t {
        kASCIIHex = 0,
        kASCII85 = 1,
        kLZW = 2,
        kFlate = 3,
        kRunLength = 4,
        kCCITTFax = 5,
        kDCT = 6,
    };

    Encoder(std::int32_t version, const EncoderOptions& options, Consumer& next)
        : version(version), options(options), next(next)
    {
    }

    // An inline image with non-empty data and no filter (under Filter or F)
    // goes on as a copy with its data coded as the options say; any other
    // operator goes on as it is. Errors: operands other than a dictionary and
    // a string ERR_WRONG_PARAM; Width, Height, ImageMask, BitsPerComponent
    // or ColorSpace missing or invalid ERR_PDF_OBJECT_DAMAGED; 16 bits per
    // component at version 4 or lower ERR_PDF_UNSUPPORTED_FEATURE; those of
    // Encode and of the codecs.
    bool Consume(const Operator& op) override;

    // Codes the image's data with one filter and puts the filter in front of
    // those the dictionary names (F and DP, moved there from the full keys).
    // CCITT and JPEG need the geometry (ERR_INCONSISTENCY without it); Flate
    // below version 2 ERR_PDF_UNSUPPORTED_FEATURE; existing entries that do
    // not fit together ERR_PDF_OBJECT_DAMAGED; an unknown kind ERR_WRONG_PARAM.
    // Empty data: nothing is done.
    void Encode(Operator& image, std::int32_t kind, bool geometry, std::int64_t width, std::int64_t height,
                std::int64_t bitsPerComponent, std::string_view family) const;

private:
    std::int32_t version;
    EncoderOptions options;
    Consumer& next;
};

}  // namespace Corvane::Varn::COS::Content
