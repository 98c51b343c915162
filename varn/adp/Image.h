#pragma once
// Image XObjects. The class comes from the stream dictionary alone: an image
// whose data fail to decode is still an image, and loading decodes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "varn/adp/ColorSpace.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Prepress.h"
#include "varn/adp/ViewerPreferences.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

// Whether a stream dictionary names an XObject of the subtype (Type absent,
// XObject or Xobject; Subtype the name, or absent where missingOk).
bool IsXObjectOf(const COS::Object& stream, std::string_view subtype, bool missingOk) noexcept;

class Stream_XObject_Image final : public TypedStream<Stream_XObject_Image> {
public:
    Stream_XObject_Image() { SetKeyDefaults(); }
    // Type other than XObject raises ERR_PDF_SYNTAX; Subtype absent
    // ERR_PDF_OBJECT_DAMAGED, another ERR_PDF_SYNTAX; Width or Height absent
    // ERR_PDF_RESOURCE_DAMAGED; a negative size, a BitsPerComponent other
    // than 1, 2, 4, 8, 16, or samples filling more than kMaxSampleBytes
    // ERR_PDF_SYNTAX. A size of 0 is kept as it is.
    Stream_XObject_Image(Document& doc, const COS::ObjectPtr& object);

    std::int64_t width, height;
    Memory::SwapablePtr<ColorSpace> colorSpace;
    std::int32_t bitsPerComponent;
    std::string intent;
    bool imageMask;
    Memory::SwapablePtr<Stream_XObject_Image> mask;  // a stencil mask; the colour-key array stays as read
    std::vector<double> decode;
    bool interpolate;
    Memory::SwapablePtr<Array<Memory::SwapablePtr<Dictionary_AlternateImage>>> alternates;
    Memory::SwapablePtr<Stream_XObject_Image> sMask;
    std::int32_t sMaskInData;
    std::string name;
    std::int32_t structParent;
    Memory::SwapablePtr<ByteString> id;
    Memory::SwapablePtr<Dictionary_OPI_Version> opi;
    Memory::SwapablePtr<Stream_Metadata> metadata;
    // OC: a group or a membership dictionary; anything else stays as read.
    OneOf<Dictionary_OC_Group, Dictionary_OC_Membership> oc;
    std::vector<double> matte;

    static constexpr KeyDef keys[] = {
        Key<&Stream_XObject_Image::width>("Width", required),
        Key<&Stream_XObject_Image::height>("Height", required),
        Key<&Stream_XObject_Image::colorSpace>("ColorSpace"),
        Key<&Stream_XObject_Image::bitsPerComponent>("BitsPerComponent", optional, 1),
        NameKey<&Stream_XObject_Image::intent>("Intent"),
        Key<&Stream_XObject_Image::imageMask>("ImageMask"),
        Key<&Stream_XObject_Image::mask>("Mask"),
        NumberPrefixKey<&Stream_XObject_Image::decode>("Decode"),
        Key<&Stream_XObject_Image::interpolate>("Interpolate"),
        Key<&Stream_XObject_Image::alternates>("Alternates"),
        Key<&Stream_XObject_Image::sMask>("SMask"),
        Key<&Stream_XObject_Image::sMaskInData>("SMaskInData"),
        NameKey<&Stream_XObject_Image::name>("Name"),
        Key<&Stream_XObject_Image::structParent>("StructParent", optional, -1),
        Key<&Stream_XObject_Image::id>("ID"),
        Key<&Stream_XObject_Image::opi>("OPI"),
        Key<&Stream_XObject_Image::metadata>("Metadata"),
        Key<&Stream_XObject_Image::oc>("OC"),
        Key<&Stream_XObject_Image::matte>("Matte"),
    };

    static constexpr std::uint64_t kMaxSampleBytes = std::uint64_t{1} << 32;

    // Components per sample: 1 for a stencil mask, else the colour space's
    // (0 when it is absent or unreadable, as for a JPX image).
    std::uint32_t Components() const;
    // The bytes the decoded samples fill (rows padded to whole bytes), as
    // checked at loading.
    std::uint64_t SampleBytes() const noexcept { return sampleBytes; }
    // The colour-key ranges of a Mask array (empty for none or a mask image).
    std::vector<std::int64_t> ColorKeyMask() const;
    // The stream's filter names, in order.
    std::vector<std::string> Filters() const;
    // Whether the JPX data carry the opacity (SMaskInData 1 or 2): the soft
    // mask then comes from the codec through this image, and no object is
    // added to the file for it.
    bool HasSoftMaskInData() const;

    static bool Accepts(const COS::Object& o, bool) noexcept { return IsXObjectOf(o, "Image", false); }

    // A new image whose Width or Height is still 0 raises ERR_INCONSISTENCY:
    // it has no samples to describe. A loaded one is written back as read.
    void SaveSerialize(COS::ObjectPtr& out) const override;

protected:
    // The samples, once the colour space tells their components; else all.
    std::uint64_t DataBytesNeeded() const override;
    // A new image (no source to keep them from) is written with Type XObject,
    // Subtype Image and its BitsPerComponent, also where that is 1.
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::uint64_t sampleBytes = 0;
    std::int64_t readDepth = -1;  // the BitsPerComponent number read, -1 for none
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array<Memory::SwapablePtr<Dictionary_AlternateImage>>;

}  // namespace Corvane::Varn::ADP
