#pragma once
// The inline image (BI ... ID ... EI) as a typed operator.
//
// The operator keeps the record as read (the dictionary's entries and the
// data still encoded) beside the typed attributes and the decoded samples.
// While neither the attributes nor the samples change, it writes that record
// back as it was, so an unchanged image comes back byte for byte and is never
// coded anew. A changed or new image is written losslessly: CCITT G4 for
// 1-bit gray images and masks, else Flate, with ASCII85 outermost so that no
// coded byte run can pass for the "EI" that ends the image.
//
// Decoding: the filters of the dictionary (full names or abbreviations) are
// undone; the samples are then cut or zero-padded to the size the dictionary
// implies (rows of ceil(components x BPC x W / 8) bytes times H, computed in
// 64 bits with overflow checks). BitsPerComponent other than 1, 2, 4, 8, 16,
// W or H outside 1 to 2^31-1, a filter that inline images cannot have, or
// data that do not decode leave the image undecoded: it is kept raw, not
// drawn, and its reason is in GetDecodeErrors. A strict read raises instead.
// A colour space named by resource gives no component count, so its samples
// are not cut to size (they are decoded no further than the largest colour
// space could use). The last filter stops once it has the bytes needed.

#include <cstdint>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Memory.h"
#include "varn/adp/content/Operator.h"

namespace Corvane::Varn::ADP::Content {

struct InlineImageAttributes {
    std::uint8_t bitsPerComponent = 1;
    std::int32_t width = 0, height = 0;
    std::vector<double> decode;
    bool imageMask = false;
    bool interpolate = false;
    std::string intent;
    std::string colorSpaceName;  // a ColorSpace resource, when the image names one
    bool operator==(const InlineImageAttributes&) const = default;
};

class Operator_BI_ID_EI final : public Operator, public DrawingOperator {
public:
    // A new image without samples (write it after setting attributes and data).
    Operator_BI_ID_EI();
    // Dictionary entries of another kind than the key takes, a malformed
    // colour space or data that are no string raise ERR_PDF_SYNTAX; data
    // that cannot be decoded raise only under strict.
    Operator_BI_ID_EI(const COS::Content::Operator& op, std::int32_t version, bool strict);
    Operator_BI_ID_EI(const Operator_BI_ID_EI& other);

    void SaveSerialize(COS::Content::Operator& out) const override;
    DrawingOperator* AsDrawing() noexcept override { return this; }

    // Attributes: changing them makes the image be written anew.
    InlineImageAttributes attributes;
    // The colour space given in the dictionary (device or indexed), shared
    // by clones; empty with a resource name or for a mask.
    Memory::SwapablePtr<ColorSpace> colorSpace;
    void SetColorSpace(Memory::SwapablePtr<ColorSpace> space);

    // The samples, decoded and sized; empty when not decoded.
    const std::string& GetData() const noexcept { return samples; }
    // New samples (unencoded): the image is written anew.
    void SetData(std::string bytes);
    bool IsDecoded() const noexcept { return decoded; }
    // Why the samples could not be decoded (empty when they were).
    const Bast::Errors& GetDecodeErrors() const noexcept { return decodeErrors; }
    // Whether the image will be written anew rather than as read.
    bool IsChanged() const noexcept;
    // The record as read (empty keyword for a new image).
    const COS::Content::Operator& GetRecord() const noexcept { return record; }
    // Gives up the samples of an image as read, which then stays undecoded
    // with why as its decode errors and is written back as read. An image
    // whose data were set is left alone.
    void DropSamples(const Bast::Errors& why);

    // Components per sample of the colour space, 0 when unknown.
    std::uint32_t Components() const noexcept;
    // The byte size the attributes imply, 0 when it cannot be told or
    // overflows 64 bits.
    std::uint64_t ExpectedSize() const noexcept;

protected:
    Ptr DoClone() const override { return std::make_unique<Operator_BI_ID_EI>(*this); }

private:
    void ReadAttributes(const COS::Dictionary& dict, std::int32_t version);
    void ReadColorSpace(const COS::ObjectPtr& cs);
    void Decode(const COS::Dictionary& dict, const std::string& encoded, bool strict);
    void WriteNew(COS::Content::Operator& out) const;

    COS::Content::Operator record;     // as read
    InlineImageAttributes readAttributes;
    std::string samples;
    bool decoded = false;
    bool dataReplaced = false;
    bool spaceReplaced = false;
    bool geometryValid = false;        // BPC, W and H within their ranges
    std::int32_t versionCode = 7;
    Bast::Errors decodeErrors;
};

}  // namespace Corvane::Varn::ADP::Content
