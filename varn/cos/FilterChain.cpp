// The bridge between stream objects and the codecs: undoing a stream's whole
// filter chain, applying one filter, and choosing a stream's compression.

#include <vector>

#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/Document.h"
#include "varn/cos/filters/CCITTFax.h"
#include "varn/cos/filters/DCT.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/JBIG2.h"
#include "varn/cos/filters/JPX.h"
#include "varn/cos/filters/LZW.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kDecode = "Corvane::Varn::COS::Document::DecodeIndirectObject";
constexpr const char* kEncodeOne = "Corvane::Varn::COS::Document::EncodeIndirectObjectInternal";
constexpr const char* kEncode = "Corvane::Varn::COS::Document::EncodeIndirectObject";

// Refuses zero and negative sizes before the unsigned conversion, where -1 would otherwise turn
// into 4294967295.
std::uint32_t Dimension(std::int32_t value)
{
    if (value <= 0) CORVANE_THROW(ERR_WRONG_PARAM, kEncodeOne, Bast::ToWStr(value));
    return static_cast<std::uint32_t>(value);
}

// The decoders that need more than the data and their parameters: the image
// codecs read the image dictionary (size, colour space) and may change it.
bool DecodeImageFilter(Filter::Kind kind, std::string& data, Object& image, const ObjectPtr& parms, Filter::DocPtr doc,
                       const Filter::DecodeOptions& options)
{
    // Each step replaces data in place with its decoded form, so the next filter of the chain
    // reads what this one left.
    switch (kind) {
    case Filter::Kind::LZW: Filter::LZWDecodeStep(data, doc, parms); break;
    case Filter::Kind::CCITTFax: Filter::CCITTFaxDecode(image, data, parms, doc); break;
    case Filter::Kind::DCT: Filter::DCTDecode(parms, data, image, doc, options); break;
    case Filter::Kind::JBIG2: Filter::JBIG2Decode(parms, data, doc); break;
    case Filter::Kind::JPX:
        // JPX is the last filter of a chain; it sets BitsPerComponent and,
        // when the dictionary has none, ColorSpace only once decoding succeeded.
        Filter::JPXDecode(data, image, doc, nullptr, options.reduction);
        break;
    default: return false;
    }
    return true;
}

}  // namespace

// Keeps the running total of decoded bytes for the whole document, not for one stream, and throws
// once it passes the budget; a budget of 0 means no limit. The total is stored before the test, so
// with a budget of 1000 and 900 already counted, a step of 150 records 1050 and throws, and a
// later call throws even with 0 bytes.
void Document::CountDecodedBytes(std::uint64_t bytes, const char* function)
{
    const std::uint64_t budget = options.decodeBudget;
    // Saturates instead of wrapping; a wrapped total would look small again and slip under the
    // budget.
    decodedBytes = bytes > UINT64_MAX - decodedBytes ? UINT64_MAX : decodedBytes + bytes;
    if (budget != 0 && decodedBytes > budget)
        CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, function, L"document decode budget", Bast::ToWStr(budget));
}

bool Document::DecodeIndirectObject(Object& object) { return DecodeIndirectObject(object, DecodeMode::Strict, nullptr); }

bool Document::DecodeIndirectObject(Object& object, DecodeMode mode, Bast::Errors* warnings)
{
    return DecodeIndirectObject(object, mode, warnings, 1);
}

// Undoes every filter of the stream and then removes the filter entries. Returns false, with the
// object untouched, when the data are empty or there is no Filter entry. Bad syntax, an unknown
// filter name or a spent budget throws. The shorter overloads end up here with a reduction of 1.
bool Document::DecodeIndirectObject(Object& object, DecodeMode mode, Bast::Errors* warnings, std::uint32_t reduction,
                                    std::uint64_t outputCap)
{
    if (!object.IsStream()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kDecode);
    if (object.Text().empty()) return false;
    auto& dict = object.GetDictionary();
    ObjectPtr filter = dict.Get("Filter");
    if (!filter) return false;
    if (filter->IsReference()) filter = ReadIndirectObject(*filter);

    std::vector<ObjectPtr> filters;
    if (filter->IsName()) {
        filters.push_back(filter);
    } else if (filter->IsArray()) {
        for (const auto& f : filter->GetArray()) filters.push_back(f);
    } else if (!filter->IsNull()) {
        CORVANE_THROW(ERR_PDF_SYNTAX, kDecode, L"Filter");
    }

    ObjectPtr parms = dict.Get("DecodeParms");
    // The alternative spelling counts only when DecodeParms is absent; with both present it is
    // ignored, though both are removed at the end.
    if (!parms) parms = dict.Get("DecodeParams");
    if (parms && parms->IsReference()) parms = ReadIndirectObjectOrDefault(parms->GetID());
    std::vector<ObjectPtr> params;
    if (!parms || parms->IsNull()) {
        // One null pointer per filter, so the loop below can index params without a separate case.
        params.resize(filters.size());
    } else if (parms->IsDictionary()) {
        // A lone dictionary stands for exactly one filter. It fits a single name or an array of
        // one, but with two filters the size check below throws, since nothing tells which filter
        // it belongs to.
        params.push_back(parms);
    } else if (parms->IsArray()) {
        for (const auto& p : parms->GetArray()) params.push_back(p);
    } else {
        CORVANE_THROW(ERR_PDF_SYNTAX, kDecode, L"DecodeParms");
    }
    if (params.size() != filters.size()) CORVANE_THROW(ERR_PDF_SYNTAX, kDecode, L"DecodeParms");

    // A reduction other than 1 is accepted only when the last filter is DCT or JPX, the codecs
    // that receive it. It is checked before any decoding, so a refused request costs no budget.
    if (reduction != 1) {
        const ObjectPtr last = filters.empty() ? ObjectPtr{} : filters.back();
        const Filter::FilterName* row = last && last->IsName() ? Filter::FindFilterName(last->Text(), !strict) : nullptr;
        if (!row || (row->kind != Filter::Kind::DCT && row->kind != Filter::Kind::JPX))
            CORVANE_THROW(ERR_WRONG_PARAM, kDecode, L"reduction", Bast::ToWStr(std::uint64_t(reduction)));
    }

    // A spent budget refuses before any work is done.
    if (!filters.empty()) CountDecodedBytes(0, kDecode);

    // The chain runs on a copy: a codec that fails half-way leaves the stream
    // with its encoded data and its whole filter list. Warnings are handed
    // over only when the whole chain succeeds.
    Bast::Errors found;
    // Without a warnings list from the caller the decoders get a null pointer and have nowhere to
    // record any.
    Filter::DecodeOptions decodeOptions{mode, warnings != nullptr ? &found : nullptr};
    decodeOptions.budget = options.decodeBudget;
    std::string data = object.Text();
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (!filters[i]->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kDecode, L"Filter");
        const std::string& name = filters[i]->Text();
        const Filter::FilterName* row = Filter::FindFilterName(name, !strict);
        if (row == nullptr) CORVANE_THROW(ERR_PDF_SYNTAX, kDecode, Bast::ToWStr(name));
        if (row->kind == Filter::Kind::Crypt) CORVANE_THROW(ERR_INCONSISTENCY, kDecode, L"Crypt");
        // Only strict mode holds a filter against the file's version: one introduced in 1.5 (code
        // 5) is refused in a 1.4 file (code 4), while lenient mode decodes it anyway.
        if (strict && state.versionCode < row->sinceVersion) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kDecode, Bast::ToWStr(name));
        ObjectPtr p = params[i];
        if (p && p->IsReference()) p = ReadIndirectObjectOrDefault(p->GetID());
        if (p && p->IsNull()) p = nullptr;
        const Filter::DocPtr doc(this);
        // Worked out anew for each step, because the count after the previous step has moved
        // decodedBytes. With a budget of 1000 and 900 used, the decoder is told 100. The middle
        // case keeps the unsigned subtraction from wrapping.
        decodeOptions.budgetLeft = options.decodeBudget == 0              ? UINT64_MAX
                                   : decodedBytes >= options.decodeBudget ? 0
                                                                          : options.decodeBudget - decodedBytes;
        // Reduction and output cap apply to the last filter only, the one that yields the final
        // data. In a chain of ASCII85 then DCT with reduction 2, the ASCII85 step runs with 1 and
        // no cap, and DCT gets the 2.
        decodeOptions.reduction = i + 1 == filters.size() ? reduction : 1;
        decodeOptions.outputCap = i + 1 == filters.size() ? outputCap : UINT64_MAX;
        // RunDecoder answers false for a kind it does not handle; those go to the image codecs,
        // which also need the stream's dictionary.
        if (!Filter::RunDecoder(row->kind, data, doc, p, decodeOptions))
            DecodeImageFilter(row->kind, data, object, p, doc, decodeOptions);
        // Intermediate results count too: a chain that yields 400 and then 1000 bytes uses 1400 of
        // the budget.
        CountDecodedBytes(data.size(), kDecode);
    }
    // The decoded data and the removal of the filter entries belong together; data already decoded
    // but still naming a filter would be decoded a second time.
    object.Text().swap(data);
    dict.Remove("Filter");
    dict.Remove("DecodeParms");
    dict.Remove("DecodeParams");
    if (warnings != nullptr) warnings->insert(warnings->end(), found.begin(), found.end());
    return true;
}

// Applies one filter and puts its name in front of those already there, since a reader undoes the
// list from front to back and the last encoding must come off first. Returns false for empty data;
// a filter that the version, the kind of stream or the encryption does not allow throws.
bool Document::EncodeIndirectObjectInternal(Object& object, FilterType filter, bool isImage, std::int32_t width,
                                            std::int32_t height, std::int32_t bitsPerComponent,
                                            const std::string& colourSpace)
{
    if (!object.IsStream()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kEncodeOne);
    if (object.Text().empty()) return false;

    // The range test guards the cast below, which relies on FilterType and Filter::Kind numbering
    // the filters alike; a change to one enum needs the same change in the other.
    if (filter < ASCIIHex || filter > Crypt) CORVANE_THROW(ERR_INCONSISTENCY, kEncodeOne, Bast::ToWStr(static_cast<int>(filter)));
    const Filter::FilterName& row = Filter::GetFilterName(static_cast<Filter::Kind>(filter));
    const std::string name(row.name);
    bool precondition = state.versionCode >= row.sinceVersion && (isImage || !row.imageOnly);
    if (filter == Crypt) precondition = precondition && encryption.UsesCryptFilters();
    if (!precondition) CORVANE_THROW(ERR_INCONSISTENCY, kEncodeOne, Bast::ToWStr(name));

    // The merge is checked before the data change, so a refused merge leaves the stream as it was.
    auto& dict = object.GetDictionary();
    ObjectPtr oldFilter = dict.Get("Filter");
    ObjectPtr oldParms = dict.Get("DecodeParms");
    if (oldFilter) {
        if (oldFilter->IsName()) {
            if (oldParms && !oldParms->IsNull() && !oldParms->IsDictionary())
                CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncodeOne, L"DecodeParms");
        } else if (oldFilter->IsArray()) {
            if (oldParms && (!oldParms->IsArray() || oldParms->GetArray().Count() != oldFilter->GetArray().Count()))
                CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncodeOne, L"DecodeParms");
        } else {
            CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncodeOne, L"Filter");
        }
    }

    // Encoded on a copy: a refused or failed encoding leaves the stream as it was.
    std::string data = object.Text();
    // Stays a null object unless the encoder has parameters to report; of the encoders here only
    // CCITTFax is handed it to fill.
    ObjectPtr newParms = NewNull();
    switch (filter) {
    case ASCIIHex: Filter::ASCIIHexEncode(data); break;
    case ASCII85: Filter::ASCII85Encode(data); break;
    case Flate: Filter::FlateEncode(data); break;
    case RunLength: Filter::RunLengthEncode(data); break;
    case LZW: Filter::LZWEncode(data); break;
    case CCITTFax: Filter::CCITTFaxEncode(newParms, data, width, height, bitsPerComponent); break;
    case JBIG2: Filter::JBIG2Encode(data, Dimension(width), Dimension(height), bitsPerComponent); break;
    case DCT:
        Filter::DCTEncode(data, Dimension(width), Dimension(height), bitsPerComponent, colourSpace, imageQuality);
        break;
    case JPX:
        Filter::JPXEncode(data, Dimension(width), Dimension(height), bitsPerComponent, colourSpace, imageQuality);
        break;
    // The data stay as they are; only the name and an Identity parameter dictionary are added.
    case Crypt:
        newParms = NewDictionary();
        newParms->GetDictionary().Set("Name", NewName("Identity"));
        break;
    default: CORVANE_THROW(ERR_INCONSISTENCY, kEncodeOne, Bast::ToWStr(name));
    }
    if (!newParms) newParms = NewNull();
    if (!newParms->IsNull() && !newParms->IsDictionary()) CORVANE_THROW(ERR_INCONSISTENCY, kEncodeOne, L"DecodeParms");
    object.Text().swap(data);

    if (!oldFilter) {
        dict.Set("Filter", NewName(name));
        dict.Set("DecodeParms", newParms);
    } else if (oldFilter->IsName()) {
        // A single name becomes an array of two: ASCII85 over a Flate stream gives the ASCII85
        // name, then the Flate name. The parameters become an array in the same order, with a null
        // for a filter that has none, because decoding demands equal lengths.
        auto filters = NewArray();
        filters->GetArray().PushBack(NewName(name));
        filters->GetArray().PushBack(oldFilter);
        auto parms = NewArray();
        parms->GetArray().PushBack(newParms);
        parms->GetArray().PushBack(oldParms ? oldParms : NewNull());
        dict.Set("Filter", filters);
        dict.Set("DecodeParms", parms);
    } else {
        // Pads with one null per existing filter before the insert. Two filters without parameters
        // get two nulls, and after the insert both arrays hold three entries.
        if (!oldParms) {
            oldParms = NewArray();
            for (std::size_t i = 0; i < oldFilter->GetArray().Count(); ++i) oldParms->GetArray().PushBack(NewNull());
            dict.Set("DecodeParms", oldParms);
        }
        // Both arrays are changed in place, with no Set afterwards, so this relies on oldFilter
        // and oldParms being the very arrays the dictionary holds.
        oldFilter->GetArray().Insert(0, NewName(name));
        oldParms->GetArray().Insert(0, newParms);
    }
    return true;
}

// Picks a compression from the document's settings and version, and for images from depth and
// colour space. A stream that already has a Filter is left alone. References in the dictionary are
// looked up in source, which lets an object that belongs elsewhere be encoded with this document's
// settings.
bool Document::EncodeIndirectObject(Object& object, ObjectSource* source)
{
    if (!object.IsStream()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kEncode);
    if (object.Text().empty()) return false;
    auto& dict = object.GetDictionary();
    if (dict.Get("Filter")) return false;
    if (!source) source = this;
    auto resolve = [&](ObjectPtr v) -> ObjectPtr {
        if (v && v->IsReference()) v = source->GetObject(v->GetID());
        return v;
    };
    auto nameOf = [&](const char* key) -> std::string {
        auto v = resolve(dict.Get(key));
        return v && v->IsName() ? v->Text() : std::string();
    };
    const bool isImage = nameOf("Type") == "XObject" && nameOf("Subtype") == "Image";
    // Flate needs version 1.2 (code 2); older files fall back to LZW.
    auto lossless = [&]() { return state.versionCode >= 2 ? Flate : LZW; };

    bool applied = false;
    if (!isImage) {
        if (streamCompression == 0) applied = EncodeIndirectObjectInternal(object, lossless(), false, 0, 0, 0, {});
    } else {
        // Reads a number under its full or abbreviated key. When an optional entry is absent it
        // returns false and leaves out unchanged; a required one that is absent throws, as does a
        // value that is not a number.
        auto intOf = [&](const char* full, const char* abbr, bool required, std::int64_t& out) {
            auto v = resolve(dict.GetAny(full, abbr));
            if (!v) {
                if (required) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncode, Bast::ToWStr(full));
                return false;
            }
            if (!v->IsNumber()) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncode, Bast::ToWStr(full));
            out = v->ToInt();
            return true;
        };
        std::int64_t width = 0, height = 0, bpc = 0;
        intOf("Width", "W", true, width);
        intOf("Height", "H", true, height);
        // Makes the narrowing to 32 bits further down lossless. Zero passes here, but Dimension
        // refuses it if JBIG2, DCT or JPX is chosen.
        if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX)
            CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncode, L"Width");
        bool mask = false;
        if (auto m = resolve(dict.GetAny("ImageMask", "IM"))) {
            if (!m->IsBoolean()) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncode, L"ImageMask");
            mask = m->ToBoolean();
        }
        // Only an image mask may omit its depth, which is then 1.
        if (!intOf("BitsPerComponent", "BPC", !mask, bpc)) bpc = 1;
        if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)
            CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncode, L"BitsPerComponent");
        if (bpc == 16 && state.versionCode < 5) CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kEncode, L"BitsPerComponent");
        std::string cs;
        auto csObj = resolve(dict.GetAny("ColorSpace", "CS"));
        if (!csObj && !mask) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncode, L"ColorSpace");
        if (csObj) {
            if (csObj->IsName()) {
                cs = csObj->Text();
            } else if (csObj->IsArray() && !csObj->GetArray().Empty()) {
                // An array colour space is judged by the family name in its first element; the
                // remaining elements are not looked at.
                auto firstElement = resolve(csObj->GetArray().Get(0));
                if (!firstElement || !firstElement->IsName()) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncode, L"ColorSpace");
                cs = firstElement->Text();
            } else {
                CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncode, L"ColorSpace");
            }
            // A mask should carry no colour space. Strict mode refuses one; otherwise a device
            // gray name is tolerated and dropped from the dictionary, and any other throws.
            if (mask) {
                if (strict || !IsDeviceGrayName(cs, true)) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncode, L"ColorSpace");
                dict.Remove("ColorSpace");
                dict.Remove("CS");
                // The short gray name lets a 1-bit mask take the bilevel branch below.
                cs.assign(1, 'G');  // (assigning a literal trips a false -Wrestrict in g++ 12)
            } else if (!IsColorSpaceName(cs)) {
                CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kEncode, Bast::ToWStr(cs));
            }
        }
        const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height),
                   b = static_cast<std::int32_t>(bpc);
        const bool family = IsGrayColorSpaceName(cs) || IsRGBColorSpaceName(cs) || IsCMYKColorSpaceName(cs);
        if (b == 1 && IsDeviceGrayName(cs, true)) {
            if (bilevelCompression == 0)
                applied = EncodeIndirectObjectInternal(object, state.versionCode >= 4 ? JBIG2 : CCITTFax, true, w, h, b, cs);
        } else if (imageCompression == 0) {
            applied = EncodeIndirectObjectInternal(object, lossless(), true, w, h, b, cs);
        } else if (imageCompression == 1) {
            // Starts from the lossless choice and replaces it only where a lossy codec fits. An
            // 8-bit RGB image gets JPX in a 1.7 file, but DCT in a 1.4 file or with ASCII armour;
            // a 4-bit one in a 1.4 file stays with Flate.
            FilterType chosen = lossless();
            if (state.versionCode >= 5 && !asciiArmour && (b == 4 || b == 8 || b == 16) && family) chosen = JPX;
            else if (b == 8 && family) chosen = DCT;
            applied = EncodeIndirectObjectInternal(object, chosen, true, w, h, b, cs);
        }
    }
    // Armour goes on last, so its name stands first in the filter list. The call is the left
    // operand of && so that it runs even when no compression was applied; swapping the operands
    // would skip it then.
    if (asciiArmour) applied = EncodeIndirectObjectInternal(object, ASCII85, false, 0, 0, 0, {}) && applied;
    return applied;
}

}  // namespace Corvane::Varn::COS
