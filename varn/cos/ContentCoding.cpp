/*
 * Two consumers that sit in a chain and recode inline images on their way to the next one: Decoder
 * undoes an image's filters, Encoder compresses unfiltered data and can wrap the result in
 * ASCII85. Other operators pass straight through. A changed image is a deep copy, so the sender's
 * operator stays as it was, and it goes on only once all its coding has succeeded. The result of
 * next.Consume is returned, so a stop asked for further down reaches the sender.
 */
#include "varn/cos/ContentCoding.h"

#include <cmath>
#include <string>
#include <vector>

#include "varn/Errors.h"
#include "varn/cos/filters/CCITTFax.h"
#include "varn/cos/filters/DCT.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/LZW.h"

namespace Corvane::Varn::COS::Content {

namespace {

constexpr const char* kDecoderConsume = "Corvane::Varn::COS::Content::Decoder::Consume";
constexpr const char* kEncoderConsume = "Corvane::Varn::COS::Content::Encoder::Consume";
constexpr const char* kEncoderEncode = "Corvane::Varn::COS::Content::Encoder::Encode";

// Callers check this first, since they then use GetDictionary and Text on the two operands without
// further tests.
bool IsImageRecord(const Operator& op) noexcept
{
    return op.operands.size() == 2 && op.operands[0] && op.operands[0]->IsDictionary() && op.operands[1] &&
           op.operands[1]->IsString();
}

// A name alone is a list of one, an array the list, anything else none.
std::vector<ObjectPtr> ListOf(const ObjectPtr& value)
{
    std::vector<ObjectPtr> list;
    if (!value) return list;
    if (value->IsArray())
        list.assign(value->GetArray().begin(), value->GetArray().end());
    else if (value->IsName())
        list.push_back(value);
    return list;
}

// A missing entry and an explicit null object count as the same.
bool IsNull(const ObjectPtr& value) noexcept { return !value || value->IsNull(); }

// Families an image that is no mask may name, long and short forms together. Pattern is not among
// them, so Encoder::Consume raises on it.
constexpr std::string_view kFamilies[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray",    "CalRGB",
                                          "CalCMYK",    "Lab",       "ICCBased",   "Indexed",    "Separation",
                                          "DeviceN",    "G",         "RGB",        "CMYK",       "I"};
// Families that may go to DCT; others, such as Indexed, Lab or ICCBased, are coded losslessly
// instead.
constexpr std::string_view kJpegFamilies[] = {"DeviceGray", "CalGray", "G",       "DeviceRGB", "CalRGB",
                                              "RGB",        "DeviceCMYK", "CalCMYK", "CMYK"};

template <std::size_t N>
bool OneOf(std::string_view name, const std::string_view (&names)[N]) noexcept
{
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// A number under the full key or its abbreviation, present and not negative.
std::int64_t ReadSize(const Dictionary& dict, std::string_view key, std::string_view abbreviation)
{
    const ObjectPtr v = dict.GetAny(key, abbreviation);
    if (!v || !v->IsNumber()) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderConsume);
    const double d = v->ToDouble();
    // Written as a negated test so that NaN fails too. The upper bound keeps the cast below in
    // range; zero is accepted and a fraction is cut off, so 10.7 reads as 10.
    if (!(d >= 0) || d > 2147483647.0) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderConsume);
    return static_cast<std::int64_t>(d);
}

}  // namespace

// Undoes one filter, replacing data with the result. False means the kind has no case here and
// data is untouched; the caller turns that into an error. CCITTFax and DCT are also given the
// image dictionary.
bool DecodeInlineImageFilter(std::string& data, const Object& image, const Filter::FilterName& name,
                             const ObjectPtr& params, std::uint64_t outputCap)
{
    // Strict, as far as the image needs.
    Filter::DecodeOptions options;
    options.outputCap = outputCap;
    switch (name.kind) {
    case Filter::Kind::Flate:
    case Filter::Kind::ASCIIHex:
    case Filter::Kind::ASCII85:
    case Filter::Kind::RunLength: Filter::RunDecoder(name.kind, data, {}, params, options); return true;
    case Filter::Kind::LZW: Filter::LZWDecodeStep(data, {}, params, options); return true;
    case Filter::Kind::CCITTFax: Filter::CCITTFaxDecode(image, data, params, {}); return true;
    case Filter::Kind::DCT: Filter::DCTDecode(params, data, image, {}); return true;
    default: return false;
    }
}

bool Decoder::Consume(const Operator& op)
{
    if (!op.IsInlineImage()) return next.Consume(op);
    if (!IsImageRecord(op)) CORVANE_THROW(ERR_WRONG_PARAM, kDecoderConsume);
    // Without data there is nothing to decode, and the image goes on with its filter entries still
    // in place.
    if (op.operands[1]->Text().empty()) return next.Consume(op);
    const Dictionary& given = op.operands[0]->GetDictionary();
    const ObjectPtr filterValue = given.GetAny("F", "Filter");
    if (!filterValue) return next.Consume(op);

    const std::vector<ObjectPtr> filters = ListOf(filterValue);
    std::vector<ObjectPtr> params;
    const ObjectPtr paramValue = given.GetAny("DP", "DecodeParms", "DecodeParams");
    if (IsNull(paramValue))
        params.resize(filters.size());  // a null entry is no entry
    else if (paramValue->IsDictionary())
        params.push_back(paramValue);
    else if (paramValue->IsArray())
        params.assign(paramValue->GetArray().begin(), paramValue->GetArray().end());
    // Filters and parameters pair up by position, so the counts must agree. A single dictionary
    // fits a single filter only: [/A85 /Fl] with one dictionary is 2 against 1 and raises.
    if (params.size() != filters.size()) CORVANE_THROW(ERR_PDF_SYNTAX, kDecoderConsume);

    // The sender reuses op, so the work is done on a copy. The filters and params lists still
    // point into the original, which this loop does not change.
    Operator copy(op);
    Dictionary& dict = copy.operands[0]->GetDictionary();
    std::string& data = copy.operands[1]->Text();
    const Object& image = *copy.operands[0];
    // Each filter's output is the next one's input: for [/A85 /Fl] the ASCII85 text is undone
    // first, then the Flate data inside it.
    for (std::size_t k = 0; k < filters.size(); ++k) {
        const ObjectPtr& f = filters[k];
        if (!f || !f->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kDecoderConsume);
        const Filter::FilterName* name = Filter::FindFilterName(f->Text(), true);
        if (!name) CORVANE_THROW(ERR_PDF_SYNTAX, kDecoderConsume);
        // Flate at a version below 2 is an error only for a strict Decoder; otherwise it is
        // decoded like the rest.
        if (name->kind == Filter::Kind::Flate && strict && version < 2)
            CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kDecoderConsume);
        // JBIG2, JPX and Crypt are not for inline images.
        if (!DecodeInlineImageFilter(data, image, *name, IsNull(params[k]) ? ObjectPtr() : params[k]))
            CORVANE_THROW(ERR_PDF_SYNTAX, kDecoderConsume);
    }
    // The data are plain now, so every spelling of the filter and parameter keys must go: one left
    // behind would make a reader decode them again. This waits until the loop is done, as image
    // refers to this same dictionary.
    for (std::string_view key : {"Filter", "F", "DecodeParms", "DP", "DecodeParams"}) dict.Remove(key);
    return next.Consume(copy);
}

bool Encoder::Consume(const Operator& op)
{
    if (!op.IsInlineImage()) return next.Consume(op);
    if (!IsImageRecord(op)) CORVANE_THROW(ERR_WRONG_PARAM, kEncoderConsume);
    const Dictionary& given = op.operands[0]->GetDictionary();
    // An image that already has a filter is left as it was read, whichever
    // key names the filter: coding it once more would change what was read.
    if (op.operands[1]->Text().empty() || given.Get("Filter") || given.Get("F")) return next.Consume(op);

    const Dictionary& dict = given;
    // Both sizes are read before a coding is chosen, so a missing or bad one raises even where the
    // chosen coding does not use it.
    const std::int64_t width = ReadSize(dict, "Width", "W");
    const std::int64_t height = ReadSize(dict, "Height", "H");
    bool mask = false;
    if (const ObjectPtr im = dict.GetAny("ImageMask", "IM")) {
        if (!im->IsBoolean()) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderConsume);
        mask = im->ToBoolean();
    }
    // Only a mask may leave the bit depth out, and it then counts as 1.
    std::int64_t bpc = 1;
    if (const ObjectPtr b = dict.GetAny("BitsPerComponent", "BPC")) {
        if (!b->IsNumber()) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderConsume);
        // A fraction is dropped before the check, so 8.5 is taken as 8 while 3.2 becomes 3 and
        // raises.
        const double d = std::trunc(b->ToDouble());
        if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderConsume);
        bpc = static_cast<std::int64_t>(d);
        if (bpc == 16 && version <= 4) CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kEncoderConsume);
    } else if (!mask) {
        CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderConsume);
    }
    std::string family;
    const ObjectPtr cs = dict.GetAny("ColorSpace", "CS");
    if (mask) {
        // A mask must not name a colour space and any other image must; family therefore stays
        // empty for masks.
        if (cs) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderConsume);
    } else {
        if (!cs) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderConsume);
        if (cs->IsName()) {
            family = cs->Text();
        } else if (cs->IsArray() && !cs->GetArray().Empty() && cs->GetArray().Get(0)->IsName()) {
            // In the array form the first element names the family, as in [/Indexed /DeviceRGB 255
            // ...].
            family = cs->GetArray().Get(0)->Text();
        } else {
            CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderConsume);
        }
        if (!OneOf(family, kFamilies)) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderConsume);
    }

    // The bound matches the one in Encode, which raises when asked for Flate below version 2.
    const std::int32_t lossless = version < 2 ? kLZW : kFlate;
    // Stays -1 when no compression is chosen.
    std::int32_t kind = -1;
    std::int64_t bits = bpc;
    // One-bit DeviceGray goes by bilevelMode alone: with a value other than 0 it stays
    // uncompressed, whatever compressionMode says. One-bit masks and CalGray images fall to the
    // branches below.
    if (bpc == 1 && (family == "DeviceGray" || family == "G")) {
        if (options.bilevelMode == 0) kind = kCCITTFax;
    } else if (options.compressionMode == 0) {
        kind = lossless;
    } else if (options.compressionMode == 1) {
        // For example, 8-bit DeviceRGB becomes DCT, while 8-bit Indexed or 4-bit DeviceGray takes
        // the lossless coding.
        if (bpc == 8 && OneOf(family, kJpegFamilies)) {
            kind = kDCT;
            bits = 8;
        } else {
            kind = lossless;
        }
    }
    // Nothing to change, so the original goes on without the cost of a copy.
    if (kind < 0 && !options.asciiArmour) return next.Consume(op);
    Operator copy(op);
    if (kind >= 0) Encode(copy, kind, true, width, height, bits, family);
    // Armour comes last, because it has to wrap the compressed bytes. After Flate, F is /Fl; this
    // call makes it [/A85 /Fl] with DP [null null]. ASCII85 uses no sizes, hence the zeros.
    if (options.asciiArmour) Encode(copy, kASCII85, false, 0, 0, 0, {});
    return next.Consume(copy);
}

// Codes the data in place, then records the filter and its parameters in the image dictionary. The
// data change before the dictionary is checked, so after an exception the image must be thrown
// away; Consume passes its own copy for that reason or not at all.
void Encoder::Encode(Operator& image, std::int32_t kind, bool geometry, std::int64_t width, std::int64_t height,
                     std::int64_t bitsPerComponent, std::string_view family) const
{
    if (!IsImageRecord(image)) CORVANE_THROW(ERR_WRONG_PARAM, kEncoderEncode);
    std::string& data = image.operands[1]->Text();
    if (data.empty()) return;
    ObjectPtr newParams;
    const char* abbreviation = nullptr;
    switch (kind) {
    case kASCIIHex:
        Filter::ASCIIHexEncode(data);
        abbreviation = "AHx";
        break;
    case kASCII85:
        Filter::ASCII85Encode(data);
        abbreviation = "A85";
        break;
    case kLZW:
        Filter::LZWEncode(data);
        abbreviation = "LZW";
        break;
    case kFlate:
        if (version < 2) CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kEncoderEncode);
        Filter::FlateEncode(data);
        abbreviation = "Fl";
        break;
    case kRunLength:
        Filter::RunLengthEncode(data);
        abbreviation = "RL";
        break;
    case kCCITTFax:
        if (!geometry) CORVANE_THROW(ERR_INCONSISTENCY, kEncoderEncode);
        // The one coder here that is handed newParams; for the others it stays unset and becomes a
        // null object below.
        Filter::CCITTFaxEncode(newParams, data, width, height, bitsPerComponent);
        abbreviation = "CCF";
        break;
    case kDCT:
        if (!geometry) CORVANE_THROW(ERR_INCONSISTENCY, kEncoderEncode);
        // Checked before the casts, which would otherwise cut a larger or negative size to 32 bits
        // without notice.
        if (width < 0 || height < 0 || width > UINT32_MAX || height > UINT32_MAX)
            CORVANE_THROW(ERR_WRONG_PARAM, kEncoderEncode);
        Filter::DCTEncode(data, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                          static_cast<int>(bitsPerComponent), family, options.jpegQuality);
        abbreviation = "DCT";
        break;
    default: CORVANE_THROW(ERR_WRONG_PARAM, kEncoderEncode);
    }
    const ObjectPtr newFilter = NewName(abbreviation);
    if (!newParams) newParams = NewNull();
    if (!newParams->IsDictionary() && !newParams->IsNull()) CORVANE_THROW(ERR_INCONSISTENCY, kEncoderEncode);

    Dictionary& dict = image.operands[0]->GetDictionary();
    // The abbreviated keys take the existing entries.
    if (!dict.Get("F")) {
        if (ObjectPtr f = dict.Get("Filter")) {
            dict.Remove("Filter");
            dict.Set("F", std::move(f));
        }
    }
    if (!dict.Get("DP")) {
        // The first spelling found moves to DP, so the code below has one key to look at.
        for (std::string_view key : {"DecodeParms", "DecodeParams"}) {
            if (ObjectPtr p = dict.Get(key)) {
                dict.Remove(key);
                dict.Set("DP", std::move(p));
                break;
            }
        }
    }
    // The new filter goes first: a reader undoes the filters in list order.
    const ObjectPtr oldFilter = dict.Get("F");
    const ObjectPtr oldParams = dict.Get("DP");
    if (!oldFilter) {
        // Parameters without a filter belong to nothing; adding a filter would wrongly pair them
        // with it.
        if (!IsNull(oldParams)) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderEncode);
        dict.Set("F", newFilter);
        // No parameters, no entry: a null entry would be written and then
        // dropped when read, so a second write would differ from the first.
        if (newParams->IsNull())
            dict.Remove("DP");
        else
            dict.Set("DP", newParams);
    } else if (oldFilter->IsName()) {
        if (!IsNull(oldParams) && !oldParams->IsDictionary()) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderEncode);
        ObjectPtr filters = NewArray();
        filters->GetArray().PushBack(newFilter);
        filters->GetArray().PushBack(oldFilter);
        ObjectPtr params = NewArray();
        params->GetArray().PushBack(newParams);
        // The null holds the place, so both lists keep the same length: /CCF with its dictionary
        // becomes [/A85 /CCF] with [null, dictionary].
        params->GetArray().PushBack(oldParams ? oldParams : NewNull());
        dict.Set("F", std::move(filters));
        dict.Set("DP", std::move(params));
    } else if (oldFilter->IsArray()) {
        const std::size_t n = oldFilter->GetArray().Count();
        ObjectPtr params = oldParams;
        // A filter list without parameters gets one null for each of its n entries, so that the
        // insertion below keeps the two in step.
        if (!params) {
            params = NewArray();
            for (std::size_t k = 0; k < n; ++k) params->GetArray().PushBack(NewNull());
            dict.Set("DP", params);
        } else if (!params->IsArray() || params->GetArray().Count() != n) {
            CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderEncode);
        }
        // Both lists grow at the front together, from n to n + 1 entries, so each older filter
        // keeps its own parameters.
        oldFilter->GetArray().Insert(0, newFilter);
        params->GetArray().Insert(0, newParams);
    } else {
        CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncoderEncode);
    }
}

}  // namespace Corvane::Varn::COS::Content
