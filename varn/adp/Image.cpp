#include "varn/adp/Image.h"

#include <algorithm>

#include "varn/Errors.h"
#include "varn/adp/Accessors.h"
#include "varn/adp/LeadingEntries.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

bool IsXObjectOf(const COS::Object& stream, std::string_view subtype, bool missingOk) noexcept
{
    if (!stream.IsStream()) return false;
    const COS::Dictionary& d = stream.GetDictionary();
    const COS::ObjectPtr type = d.Get("Type");
    if (type && !type->IsName("XObject") && !type->IsName("Xobject") && !type->IsReference()) return false;
    const COS::ObjectPtr sub = d.Get("Subtype");
    if (!sub) return missingOk;
    return sub->IsName(subtype) || sub->IsReference();
}

Stream_XObject_Image::Stream_XObject_Image(Document& doc, const COS::ObjectPtr& object) : TypedStream(doc, object)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Stream_XObject_Image::Stream_XObject_Image";
    if (!CheckDictionaryType(doc, object, "XObject", false, true))
        CheckDictionaryType(doc, object, "Xobject", true, true);
    CheckDictionaryNameValue(doc, object, "Subtype", "Image", true, false);
    // A size beyond every integer is as useless as one of another kind.
    for (const char* key : {"Width", "Height"}) RefuseHugeNumber(doc, Value(key), key, fn);
    ReadKeys(doc);
    // A colour space or mask given by reference is looked at now: one of
    // another kind leaves the member empty (the entry stays as read) rather
    // than failing the image when it is drawn.
    if (const COS::ObjectPtr v = Value("ColorSpace"); v && v->IsReference() && colorSpace &&
                                                     !MakeTypedHandle<ColorSpace>(doc, v, true))
        ForgetMember(keys, this, &colorSpace);
    if (const COS::ObjectPtr v = Value("Mask"); v && v->IsReference() && mask &&
                                               !MakeTypedHandle<Stream_XObject_Image>(doc, v, true))
        ForgetMember(keys, this, &mask);
    if (!Value("Width")) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, fn, L"Width");
    if (!Value("Height")) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, fn, L"Height");
    // The size and the mask flag decide how the samples are read: a value of
    // another kind is refused by its reader instead of standing as the
    // default. Interpolate only smooths the picture: one of another kind
    // reads as false (other readers draw such images too).
    {
        std::int64_t size = 0;
        GetInteger(true, Value("Width"), doc, size);
        GetInteger(true, Value("Height"), doc, size);
        bool flag = false;
        if (const COS::ObjectPtr v = Value("ImageMask")) GetBoolean(true, v, doc, flag);
    }
    // The samples are read at the low eight bits of the depth given; the
    // number itself is kept, so that an image saved unchanged writes it back
    // as it was read.
    readDepth = -1;
    if (const COS::ObjectPtr v = Value("BitsPerComponent")) {
        std::int64_t bits = 0;
        try {
            if (GetInteger(false, v, doc, bits)) readDepth = bits;
        } catch (const Bast::Errors&) {
            // beyond 64 bits: of no use, the default stands
        }
    }
    if (readDepth >= 0) bitsPerComponent = static_cast<std::int32_t>(readDepth & 0xFF);
    if (width < 0 || width > INT32_MAX) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"Width");
    if (height < 0 || height > INT32_MAX) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"Height");
    static constexpr std::int32_t depths[] = {1, 2, 4, 8, 16};
    if (std::find(std::begin(depths), std::end(depths), bitsPerComponent) == std::end(depths))
        CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"BitsPerComponent");
    // Width x components x bits per row, times Height, in 64 bits.
    const std::uint64_t components = std::max<std::uint32_t>(Components(), 1);
    std::uint64_t rowBits = 0, bytes = 0;
    if (!MulSize(static_cast<std::uint64_t>(width), components * static_cast<std::uint64_t>(bitsPerComponent),
                 rowBits) ||
        !MulSize((rowBits + 7) / 8, static_cast<std::uint64_t>(height), bytes) || bytes > kMaxSampleBytes)
        CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"Width");
    sampleBytes = bytes;
}

void Stream_XObject_Image::SaveSerialize(COS::ObjectPtr& out) const
{
    if (!GetSource() && (width == 0 || height == 0))
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Stream_XObject_Image::SaveSerialize", L"Width",
                      Bast::ToWStr(width), L"Height", Bast::ToWStr(height));
    TypedStream::SaveSerialize(out);
}

void Stream_XObject_Image::SaveRules(COS::Dictionary& dict) const
{
    if (GetSource()) {
        // The depth read is written back as it stands while the depth in use
        // is still the one taken from it.
        const COS::ObjectPtr v = Value("BitsPerComponent");
        if (v && readDepth >= 0 && bitsPerComponent == (readDepth & 0xFF))
            dict.Set("BitsPerComponent", COS::NewObject(*v));
        return;
    }
    dict.Set("BitsPerComponent", COS::NewObject(std::int64_t(bitsPerComponent)));
    PutEntriesFirst(dict, {{"Type", COS::NewName("XObject")}, {"Subtype", COS::NewName("Image")}, {"Width", nullptr},
                           {"Height", nullptr}, {"ColorSpace", nullptr}, {"BitsPerComponent", nullptr}});
}

std::uint32_t Stream_XObject_Image::Components() const
{
    if (imageMask) return 1;
    try {
        return colorSpace ? colorSpace->ComponentCount() : 0;
    } catch (const Bast::Errors&) {
        return 0;
    }
}

std::uint64_t Stream_XObject_Image::DataBytesNeeded() const
{
    const std::uint64_t components = Components();
    if (components == 0 || width < 0 || height < 0 || bitsPerComponent <= 0) return UINT64_MAX;
    std::uint64_t rowBits = 0, bytes = 0;
    if (!MulSize(static_cast<std::uint64_t>(width), components * static_cast<std::uint64_t>(bitsPerComponent),
                 rowBits) ||
        !MulSize((rowBits + 7) / 8, static_cast<std::uint64_t>(height), bytes))
        return UINT64_MAX;
    return bytes;
}

std::vector<std::int64_t> Stream_XObject_Image::ColorKeyMask() const
{
    std::vector<std::int64_t> ranges;
    const COS::ObjectPtr m = Value("Mask");
    if (!m || !m->IsArray()) return ranges;
    for (const COS::ObjectPtr& e : m->GetArray()) {
        if (!e->IsNumber()) return {};
        try {
            ranges.push_back(e->ToInt());
        } catch (const Bast::Errors&) {
            return {};
        }
    }
    return ranges;
}

std::vector<std::string> Stream_XObject_Image::Filters() const
{
    std::vector<std::string> names;
    const COS::ObjectPtr f = Value("Filter");
    if (f && f->IsName()) names.push_back(f->Text());
    if (f && f->IsArray())
        for (const COS::ObjectPtr& e : f->GetArray())
            if (e->IsName()) names.push_back(e->Text());
    return names;
}

bool Stream_XObject_Image::HasSoftMaskInData() const
{
    const std::vector<std::string> f = Filters();
    return std::find(f.begin(), f.end(), "JPXDecode") != f.end() && (sMaskInData == 1 || sMaskInData == 2);
}

}  // namespace Corvane::Varn::ADP
