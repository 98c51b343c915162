/*
 * Reads an inline-image record into attributes, a colour space and decoded samples, and writes the
 * image back. The reading constructor fills the attributes, keeps the record and a copy of the
 * attributes, and decodes last, because Decode relies on the geometry check and the colour space
 * found before. The setters flag what they replace; from the flags and the kept attributes
 * SaveSerialize decides between the record as read and a new one. An image whose decoding failed
 * in a tolerant read has no samples but can still be written as read, as long as nothing in it was
 * changed.
 */
#include "varn/adp/content/InlineImage.h"

#include <cstring>
#include <string_view>

#include "varn/Errors.h"
#include "varn/cos/ContentCoding.h"
#include "varn/cos/filters/CCITTFax.h"
#include "varn/cos/filters/DCT.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/LZW.h"

namespace Corvane::Varn::ADP::Content {

namespace {

constexpr const char* kCtor = "Corvane::Varn::ADP::Content::Operator_BI_ID_EI::Operator_BI_ID_EI";
constexpr const char* kSave = "Corvane::Varn::ADP::Content::Operator_BI_ID_EI::SaveSerialize";
constexpr const char* kDecode = "Corvane::Varn::ADP::Content::Operator_BI_ID_EI::Decode";

// The keys the class models, full and short; written anew for a changed image.
constexpr std::string_view kModelled[] = {"BitsPerComponent", "BPC", "ColorSpace", "CS", "Height", "H",
                                          "Width", "W", "Decode", "D", "ImageMask", "IM", "Intent",
                                          "Interpolate", "I", "Filter", "F", "DecodeParms", "DP",
                                          "DecodeParams"};

// Both spellings of a key count, so that an old Width is not carried along beside the W that
// WriteNew sets.
bool IsModelled(std::string_view key)
{
    for (std::string_view k : kModelled)
        if (k == key) return true;
    return false;
}

std::wstring KindText(const COS::Object& o) { return Bast::ToWStr(static_cast<unsigned>(o.GetKind())); }

// The device family a name gives, or -1.
int DeviceFamily(std::string_view n)
{
    if (n == "DeviceGray" || n == "G") return ColorSpaceParams::DeviceGray;
    if (n == "DeviceRGB" || n == "RGB") return ColorSpaceParams::DeviceRGB;
    if (n == "DeviceCMYK" || n == "CalCMYK" || n == "CMYK") return ColorSpaceParams::DeviceCMYK;
    // What -1 means is up to the caller: ReadColorSpace takes the name for that of a resource,
    // DeviceElement refuses it.
    return -1;
}

Memory::SwapablePtr<ColorSpace> NewSpace(std::uint32_t family)
{
    return Memory::SwapablePtr<ColorSpace>::Make(std::make_unique<ColorSpace>(family));
}

// There is no bounds check; ReadColorSpace tests the element count before it asks for an element.
const COS::ObjectPtr& Element(const COS::Object& array, std::size_t i) { return array.GetArray().begin()[static_cast<std::ptrdiff_t>(i)]; }

// A device family from an element of an array colour space.
std::uint32_t DeviceElement(const COS::ObjectPtr& e)
{
    if (!e->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, KindText(*e));
    const int family = DeviceFamily(e->Text());
    if (family < 0) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, Bast::ToWStr(e->Text()));
    return static_cast<std::uint32_t>(family);
}

}  // namespace

// A new image has no record to fall back on. With this flag set it counts as changed, so saving
// builds a record, and DropSamples leaves it alone.
Operator_BI_ID_EI::Operator_BI_ID_EI() : Operator(Code::BI_ID_EI), dataReplaced(true) {}

// The members are listed by hand, so a field added to the class must be added here too, or copies
// would get its default instead of its value.
Operator_BI_ID_EI::Operator_BI_ID_EI(const Operator_BI_ID_EI& other)
    : Operator(other),
      DrawingOperator(other),
      attributes(other.attributes),
      colorSpace(other.colorSpace),
      record(other.record),
      readAttributes(other.readAttributes),
      samples(other.samples),
      decoded(other.decoded),
      dataReplaced(other.dataReplaced),
      spaceReplaced(other.spaceReplaced),
      geometryValid(other.geometryValid),
      versionCode(other.versionCode),
      decodeErrors(other.decodeErrors)
{
}

Operator_BI_ID_EI::Operator_BI_ID_EI(const COS::Content::Operator& op, std::int32_t version, bool strict)
    : Operator(Code::BI_ID_EI), versionCode(version)
{
    if (op.keyword != COS::Content::Operator::kInlineImage) CORVANE_THROW(ERR_WRONG_PARAM, kCtor);
    if (op.operands.size() != 2) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor);
    const COS::ObjectPtr& dict = op.operands[0];
    if (!dict || !dict->IsDictionary()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor);
    ReadAttributes(dict->GetDictionary(), version);
    const COS::ObjectPtr& data = op.operands[1];
    if (!data || !data->IsString()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor);
    // Stored before Decode, so that an image that fails to decode can still be written back. The
    // attributes kept next to it are what IsChanged compares with later.
    record = op;
    readAttributes = attributes;
    Decode(dict->GetDictionary(), data->Text(), strict);
}

void Operator_BI_ID_EI::ReadAttributes(const COS::Dictionary& dict, std::int32_t)
{
    // The entries are read in a fixed order, so that of several bad ones
    // the first in this order is the one reported.
    auto number = [&](std::string_view key, std::string_view abbr, std::int64_t& value) {
        // An absent entry leaves the caller's default in place, and the result tells the two cases
        // apart.
        const COS::ObjectPtr v = dict.GetAny(key, abbr);
        if (!v) return false;
        value = Detail::IntegerOperand(v, kCtor);
        return true;
    };
    auto boolean = [&](std::string_view key, std::string_view abbr, bool& value) {
        const COS::ObjectPtr v = dict.GetAny(key, abbr);
        if (!v) return;
        if (!v->IsBoolean()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor);
        value = v->ToBoolean();
    };
    // Width and height have no usable default: absent ones stay 0, which the geometry check below
    // refuses.
    std::int64_t bpc = 1, w = 0, h = 0;
    const bool hasBpc = number("BitsPerComponent", "BPC", bpc);
    // The cast keeps just the low byte, so 257 would be stored as 1. The geometry check therefore
    // tests the full number, and such an image is not decoded.
    attributes.bitsPerComponent = static_cast<std::uint8_t>(bpc);
    ReadColorSpace(dict.GetAny("ColorSpace", "CS"));
    number("Height", "H", h);
    number("Width", "W", w);
    // A number outside 32 bits becomes 0 instead of being cut: 4294967297 would otherwise turn
    // into a plausible width of 1.
    attributes.width = w >= INT32_MIN && w <= INT32_MAX ? static_cast<std::int32_t>(w) : 0;
    attributes.height = h >= INT32_MIN && h <= INT32_MAX ? static_cast<std::int32_t>(h) : 0;
    if (const COS::ObjectPtr d = dict.GetAny("Decode", "D")) {
        if (!d->IsArray()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor);
        // An element that is no number is refused by the number conversion.
        for (const COS::ObjectPtr& e : d->GetArray())
            attributes.decode.push_back(e && !e->IsNumber() ? e->ToDouble() : Detail::NumberOperand(e, kCtor));
    }
    boolean("ImageMask", "IM", attributes.imageMask);
    if (const COS::ObjectPtr in = dict.GetAny("Intent")) attributes.intent = Detail::NameOperand(in, kCtor);
    boolean("Interpolate", "I", attributes.interpolate);
    // Without BPC the attribute keeps its default of 1; outside a mask such
    // an image cannot be decoded (below).
    geometryValid = (bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16) && w >= 1 && w <= INT32_MAX &&
                    h >= 1 && h <= INT32_MAX && (hasBpc || attributes.imageMask);
}

void Operator_BI_ID_EI::ReadColorSpace(const COS::ObjectPtr& cs)
{
    // No entry is no error, since a mask needs no colour space. For other images the component
    // count is then unknown.
    if (!cs) return;
    if (cs->IsName()) {
        // A device name gives a colour space at once. Any other name is noted as text, and the
        // number of components stays unknown until SetColorSpace supplies the space.
        const int family = DeviceFamily(cs->Text());
        if (family >= 0)
            colorSpace = NewSpace(static_cast<std::uint32_t>(family));
        else
            attributes.colorSpaceName = cs->Text();
        return;
    }
    if (!cs->IsArray()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, KindText(*cs));
    const std::size_t count = cs->GetArray().Count();
    // An array of one element, such as [/RGB], means the same as the bare name.
    if (count == 1) {
        colorSpace = NewSpace(DeviceElement(Element(*cs, 0)));
        return;
    }
    // The other form allowed is an indexed space of four elements: [/I /RGB 255 (table)], with the
    // base, the highest index and the lookup string.
    if (count != 4) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, Bast::ToWStr(count));
    const COS::ObjectPtr& family = Element(*cs, 0);
    if (!family->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, KindText(*family));
    if (family->Text() != "Indexed" && family->Text() != "I") CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, Bast::ToWStr(family->Text()));
    auto indexed = std::make_unique<ColorSpace>(ColorSpaceParams::Indexed);
    indexed->base = NewSpace(DeviceElement(Element(*cs, 1)));
    const COS::ObjectPtr& hival = Element(*cs, 2);
    if (!hival->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, KindText(*hival));
    indexed->hival = static_cast<std::uint8_t>(Detail::IntegerOperand(hival, kCtor));
    const COS::ObjectPtr& lookup = Element(*cs, 3);
    if (!lookup->IsString()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, KindText(*lookup));
    indexed->lookup = lookup->Text();
    colorSpace = Memory::SwapablePtr<ColorSpace>::Make(std::move(indexed));
}

std::uint32_t Operator_BI_ID_EI::Components() const noexcept
{
    // A mask has one component whatever colour space is set, so this test comes first. A result of
    // 0 means that the number is not known.
    if (attributes.imageMask) return 1;
    if (!colorSpace.IsSet()) return 0;
    try {
        switch (colorSpace->family) {
        case ColorSpaceParams::DeviceGray:
        case ColorSpaceParams::Indexed: return 1;
        case ColorSpaceParams::DeviceRGB: return 3;
        case ColorSpaceParams::DeviceCMYK: return 4;
        default: return 0;
        }
    } catch (...) {
        // An exception leaving a noexcept function would end the program, so a space that cannot
        // be reached counts as unknown.
        return 0;
    }
}

std::uint64_t Operator_BI_ID_EI::ExpectedSize() const noexcept
{
    // Rows are padded to whole bytes: 10 pixels of 1-bit gray take 10 bits, so 2 bytes a row and 6
    // bytes for 3 rows. The result 0 stands for an unknown component count as well as for a size
    // that overflows.
    const std::uint32_t comps = Components();
    const std::int64_t bpc = attributes.bitsPerComponent;
    if (comps == 0 || attributes.width < 1 || attributes.height < 1) return 0;
    std::uint64_t bits = 0, total = 0;
    // Components times bits is at most 4 x 255, so the first product needs no check; the ones with
    // width and height do.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(comps) * static_cast<std::uint64_t>(bpc),
                               static_cast<std::uint64_t>(attributes.width), &bits))
        return 0;
    // Rounds up without adding 7 to bits first, which could overflow near the top of the range.
    const std::uint64_t row = bits / 8 + (bits % 8 != 0);
    if (__builtin_mul_overflow(row, static_cast<std::uint64_t>(attributes.height), &total)) return 0;
    return total;
}

namespace {

// The most bytes an image of these attributes can take whatever its colour
// space (UINT64_MAX when that overflows 64 bits or the size is no use).
std::uint64_t LargestSize(const InlineImageAttributes& attributes) noexcept
{
    const std::uint64_t bpc = attributes.bitsPerComponent;
    // The result is used as a stopping point for a filter, so the failure value is the largest
    // number, meaning no stop, and not the 0 of ExpectedSize.
    if (attributes.width < 1 || attributes.height < 1) return UINT64_MAX;
    std::uint64_t bits = 0, total = 0;
    if (__builtin_mul_overflow(ColorSpace::kMaxColorants * bpc, static_cast<std::uint64_t>(attributes.width), &bits))
        return UINT64_MAX;
    const std::uint64_t row = bits / 8 + (bits % 8 != 0);
    if (__builtin_mul_overflow(row, static_cast<std::uint64_t>(attributes.height), &total)) return UINT64_MAX;
    return total;
}

}  // namespace

void Operator_BI_ID_EI::Decode(const COS::Dictionary& dict, const std::string& encoded, bool strict)
{
    try {
        if (!geometryValid)
            CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kDecode, Bast::ToWStr(static_cast<int>(attributes.bitsPerComponent)),
                          Bast::ToWStr(attributes.width), Bast::ToWStr(attributes.height));
        const std::uint64_t expected = ExpectedSize();
        // With valid geometry and a known component count, 0 can mean nothing but an overflow. An
        // unknown count passes, and the samples then keep the length the filters give.
        if (Components() != 0 && expected == 0) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kDecode, L"size");
        // Tested on the claimed size before any filter runs: an 8-bit RGB image of 100000 x 100000
        // pixels is judged by its 30000000000 bytes, however short its data is.
        if (expected > COS::Filter::GetDecodeLimit())
            CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kDecode, L"decode limit", Bast::ToWStr(expected));
        // The filter chain and its parameters, lists of equal length.
        std::vector<COS::ObjectPtr> filters, parms;
        if (const COS::ObjectPtr f = dict.GetAny("F", "Filter")) {
            if (f->IsArray())
                filters.assign(f->GetArray().begin(), f->GetArray().end());
            else
                filters.push_back(f);
        }
        if (const COS::ObjectPtr p = dict.GetAny("DP", "DecodeParms", "DecodeParams")) {
            if (p->IsArray())
                parms.assign(p->GetArray().begin(), p->GetArray().end());
            else
                parms.push_back(p);
        }
        // Without parameters each filter gets an empty pointer. The loop below uses one index for
        // both lists, so their lengths must agree.
        if (parms.empty()) parms.resize(filters.size());
        if (parms.size() != filters.size()) CORVANE_THROW(ERR_PDF_SYNTAX, kDecode, L"DecodeParms");
        // The filters rewrite this copy stage by stage; the encoded bytes stay as they were.
        std::string data = encoded;
        COS::Object image;
        image.MakeDictionary();
        image.GetDictionary() = dict;
        // The last filter stops once the image has its samples: the rest
        // would be cut off below. Without a component count, at the most
        // a colour space can have.
        const std::uint64_t need = expected != 0 ? expected : LargestSize(attributes);
        // Filters are undone in the order listed: for [/A85 /Fl] first ASCII85, then Flate. An
        // earlier stage gives data that is still coded, whose length says nothing about the
        // samples, so just the last stage gets the limit.
        for (std::size_t k = 0; k < filters.size(); ++k) {
            const COS::ObjectPtr& f = filters[k];
            if (!f->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kDecode);
            const COS::Filter::FilterName* name = COS::Filter::FindFilterName(f->Text(), true);
            // A null object in the list is the placeholder of a filter without parameters and is
            // treated like an absent entry.
            const COS::ObjectPtr p = parms[k] && parms[k]->IsNull() ? COS::ObjectPtr() : parms[k];
            if (!name) CORVANE_THROW(ERR_PDF_SYNTAX, kDecode, Bast::ToWStr(f->Text()));
            // Flate came with PDF 1.2: a strict read of an older file refuses it.
            if (name->kind == COS::Filter::Kind::Flate && strict && versionCode < 2)
                CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kDecode, Bast::ToWStr(f->Text()));
            if (!COS::Content::DecodeInlineImageFilter(data, image, *name, p,
                                                       k + 1 == filters.size() ? need : UINT64_MAX))
                CORVANE_THROW(ERR_PDF_SYNTAX, kDecode, Bast::ToWStr(f->Text()));
        }
        // Cuts off surplus bytes and fills short data with zeros, so that once the size is known,
        // code walking over the rows finds all of them.
        if (expected != 0) data.resize(static_cast<std::size_t>(expected), '\0');
        samples = std::move(data);
        decoded = true;
    } catch (const Bast::Errors& e) {
        if (strict) throw;
        // In a tolerant read the error is kept instead of raised, for Reader to put into its
        // report. Samples and flag are reset together, so no partial data passes for an image.
        decodeErrors = e;
        samples.clear();
        decoded = false;
    }
}

void Operator_BI_ID_EI::SetColorSpace(Memory::SwapablePtr<ColorSpace> space)
{
    colorSpace = std::move(space);
    // IsChanged does not compare colour spaces, so setting even an equal one makes the next save
    // build a new record.
    spaceReplaced = true;
}

void Operator_BI_ID_EI::SetData(std::string bytes)
{
    // These are plain samples, not coded data: WriteNew does the coding. Their length is not
    // compared with the attributes here.
    samples = std::move(bytes);
    decoded = true;
    dataReplaced = true;
}

void Operator_BI_ID_EI::DropSamples(const Bast::Errors& why)
{
    // Samples set by SetData exist nowhere else and would be lost, while those that were read are
    // still in the record in coded form.
    if (dataReplaced || !decoded) return;
    // The swap releases the memory along with the temporary; clear() would usually keep the
    // capacity, and freeing it is the point of this call.
    std::string().swap(samples);
    decoded = false;
    decodeErrors = why;
}

bool Operator_BI_ID_EI::IsChanged() const noexcept
{
    // Attributes edited in place set no flag and are found by the comparison. An empty keyword
    // marks an image that never had a record.
    return dataReplaced || spaceReplaced || !(attributes == readAttributes) || record.keyword.empty();
}

void Operator_BI_ID_EI::SaveSerialize(COS::Content::Operator& out) const
{
    // An undecoded image takes this path as well, so its damaged data goes out as it came in.
    if (!IsChanged()) {
        out = record;
        return;
    }
    WriteNew(out);
}

void Operator_BI_ID_EI::WriteNew(COS::Content::Operator& out) const
{
    // Changed attributes may no longer fit the coded data of the record, so a changed image cannot
    // be written without samples.
    if (!decoded) CORVANE_THROW(ERR_INCONSISTENCY, kSave, L"samples");
    // PDF has no notation for infinity or NaN. The test runs before out is touched.
    for (double x : attributes.decode) Detail::CheckFinite(x, kSave);
    out.keyword = COS::Content::Operator::kInlineImage;
    out.operands.clear();
    COS::ObjectPtr dictObject = COS::NewDictionary();
    COS::Dictionary& dict = dictObject->GetDictionary();
    dict.Set("BPC", COS::NewObject(static_cast<std::int64_t>(attributes.bitsPerComponent)));
    // Remembered for the choice of coding below. It stays empty for a named or an indexed space,
    // so these are not taken for 1-bit gray.
    std::string family;
    // The name goes before the space object: an image that names a resource keeps naming it even
    // after SetColorSpace has supplied the space itself.
    if (!attributes.colorSpaceName.empty()) {
        dict.Set("CS", COS::NewName(attributes.colorSpaceName));
    } else if (colorSpace.IsSet()) {
        if (colorSpace.IsIndirect()) CORVANE_THROW(ERR_INCONSISTENCY, kSave);
        switch (colorSpace->family) {
        case ColorSpaceParams::DeviceGray: dict.Set("CS", COS::NewName("G")), family = "G"; break;
        case ColorSpaceParams::DeviceRGB: dict.Set("CS", COS::NewName("RGB")), family = "RGB"; break;
        case ColorSpaceParams::DeviceCMYK: dict.Set("CS", COS::NewName("CMYK")), family = "CMYK"; break;
        case ColorSpaceParams::Indexed: {
            const ColorSpace& idx = *colorSpace;
            // An inline image cannot refer to other objects, so the base must be held directly and
            // the lookup table must be a string, not a stream.
            if (!idx.base.IsSet() || idx.base.IsIndirect() || idx.lookupStream.IsSet())
                CORVANE_THROW(ERR_INCONSISTENCY, kSave);
            const std::uint32_t bf = idx.base->family;
            const char* baseName = bf == ColorSpaceParams::DeviceGray  ? "G"
                                   : bf == ColorSpaceParams::DeviceRGB ? "RGB"
                                   : bf == ColorSpaceParams::DeviceCMYK ? "CMYK"
                                                                        : nullptr;
            if (!baseName) CORVANE_THROW(ERR_INCONSISTENCY, kSave);
            COS::ObjectPtr a = COS::NewArray();
            a->GetArray().PushBack(COS::NewName("I"));
            a->GetArray().PushBack(COS::NewName(baseName));
            a->GetArray().PushBack(COS::NewObject(static_cast<std::int64_t>(idx.hival)));
            a->GetArray().PushBack(COS::NewString(idx.lookup));
            dict.Set("CS", a);
            break;
        }
        default: CORVANE_THROW(ERR_INCONSISTENCY, kSave);
        }
    }
    dict.Set("H", COS::NewObject(static_cast<std::int64_t>(attributes.height)));
    dict.Set("W", COS::NewObject(static_cast<std::int64_t>(attributes.width)));
    // An empty list stands for the default mapping and is left out, as are the two flags below
    // when false.
    if (!attributes.decode.empty()) {
        COS::ObjectPtr a = COS::NewArray();
        for (double x : attributes.decode) a->GetArray().PushBack(Detail::Real(x));
        dict.Set("D", a);
    }
    if (attributes.imageMask) dict.Set("IM", COS::NewObject(true));
    if (!attributes.intent.empty()) dict.Set("Intent", COS::NewName(attributes.intent));
    if (attributes.interpolate) dict.Set("I", COS::NewObject(true));
    // Entries the class does not model come along.
    if (!record.operands.empty() && record.operands[0]->IsDictionary())
        for (const COS::DictionaryEntry& e : record.operands[0]->GetDictionary())
            if (!IsModelled(e.key)) dict.Set(e.key, COS::NewObject(*e.value));
    // Lossless coding, ASCII85 outermost.
    std::string data = samples;
    COS::ObjectPtr filter, parms;
    if (!data.empty()) {
        // CCITT coding is for images of two levels, so it is tried just for masks and 1-bit gray.
        const bool bilevel = attributes.bitsPerComponent == 1 && (attributes.imageMask || family == "G");
        bool coded = false;
        if (bilevel && attributes.width > 0 && attributes.height > 0) {
            // Coded on a copy, since a failed attempt may leave it half changed while data must
            // still hold the samples for LZW or Flate.
            std::string fax = data;
            try {
                COS::Filter::CCITTFaxEncode(parms, fax, attributes.width, attributes.height, 1);
                data.swap(fax);
                filter = COS::NewName("CCF");
                coded = true;
            } catch (const Bast::Errors&) {
                // Parameters left from the failed attempt would otherwise be written as DP for a
                // filter they do not belong to.
                parms.reset();
            }
        }
        if (!coded) {
            // The same bound as in Decode, where a strict read refuses Flate for these versions;
            // they get LZW instead.
            if (versionCode < 2) {
                COS::Filter::LZWEncode(data);
                filter = COS::NewName("LZW");
            } else {
                COS::Filter::FlateEncode(data);
                filter = COS::NewName("Fl");
            }
        }
        // Coding goes from the inside out, the filter list from the outside in. ASCII85 is applied
        // last and so listed first, because a reader undoes it first.
        COS::Filter::ASCII85Encode(data);
        COS::ObjectPtr f = COS::NewArray();
        f->GetArray().PushBack(COS::NewName("A85"));
        f->GetArray().PushBack(filter);
        dict.Set("F", f);
        if (parms) {
            COS::ObjectPtr p = COS::NewArray();
            // ASCII85 has no parameters, but the null keeps the list as long as the filter list,
            // which Decode insists on.
            p->GetArray().PushBack(COS::NewNull());
            p->GetArray().PushBack(parms);
            dict.Set("DP", p);
        }
    }
    // Dictionary first, data second: the order in which the reading constructor expects the two
    // operands.
    out.operands.push_back(std::move(dictObject));
    out.operands.push_back(COS::NewString(std::move(data)));
}

}  // namespace Corvane::Varn::ADP::Content
