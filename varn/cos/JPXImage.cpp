/*
 * Decodes an image stream whose last filter is JPXDecode, working on a copy so that the caller's
 * object stays as it is. The document first undoes the filters ahead of JPXDecode, using a
 * shortened chain, and JPXDecode then turns the remaining bytes into samples. Filter values and
 * parameters may be references, which are resolved through the document.
 */
#include "varn/cos/JPXImage.h"

#include "varn/Errors.h"
#include "varn/cos/Document.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kDecodeJpxImage = "Corvane::Varn::COS::DecodeJpxImage";

// An absent value stays null, so callers test the pointer before using it.
ObjectPtr Resolved(Document& document, ObjectPtr value)
{
    if (value && value->IsReference()) value = document.ReadIndirectObject(*value);
    return value;
}

bool IsJpxName(const ObjectPtr& name) { return name && name->IsName() && name->Text() == "JPXDecode"; }

}  // namespace

ObjectPtr DecodeJpxImage(const Object& stream, Document& document, Filter::JPXDecodeExtras* extras,
                         Bast::Errors* warnings)
{
    if (!stream.IsStream()) return nullptr;
    const ObjectPtr filter = Resolved(document, stream.GetDictionary().Get("Filter"));
    std::size_t before = 0;  // filters ahead of JPXDecode
    if (filter && filter->IsArray()) {
        const Array& chain = filter->GetArray();
        // Only the last filter counts; JPXDecode earlier in the chain does not qualify. An empty
        // array is ruled out first because Count() - 1 would wrap around.
        if (chain.Count() == 0 || !IsJpxName(Resolved(document, chain.Get(chain.Count() - 1)))) return nullptr;
        before = chain.Count() - 1;
    } else if (!IsJpxName(filter)) {
        return nullptr;
    }
    ObjectPtr copy = NewObject(stream);
    Dictionary& dict = copy->GetDictionary();
    if (before > 0) {
        // The chain without its last filter, and the parameters likewise.
        const Array& chain = filter->GetArray();
        ObjectPtr head = NewArray();
        for (std::size_t i = 0; i < before; ++i) head->GetArray().PushBack(chain.Get(i));
        dict.Set("Filter", head);
        // DecodeParms wins when both spellings are present, and the shortened array goes back
        // under the key it came from.
        const char* parmsKey = dict.Get("DecodeParms") ? "DecodeParms" : "DecodeParams";
        const ObjectPtr parms = Resolved(document, dict.Get(parmsKey));
        if (parms && parms->IsArray()) {
            const Array& all = parms->GetArray();
            // Parameters pair with filters by index, so both arrays must have the same length. For
            // two filters, before is 1 and only the first entry is kept.
            if (all.Count() != before + 1) CORVANE_THROW(ERR_PDF_SYNTAX, kDecodeJpxImage, L"DecodeParms");
            ObjectPtr kept = NewArray();
            for (std::size_t i = 0; i < before; ++i) kept->GetArray().PushBack(all.Get(i));
            dict.Set(parmsKey, kept);
        } else if (parms && !parms->IsNull()) {
            CORVANE_THROW(ERR_PDF_SYNTAX, kDecodeJpxImage, L"DecodeParms");
        }
        document.DecodeIndirectObject(*copy, DecodeMode::Tolerant, warnings);
    }
    // The copy's own bytes are decoded (JPXDecode reads only its dictionary).
    std::string data;
    // Swapping avoids copying the image data. If JPXDecode raises, only the local copy is left
    // without its bytes.
    data.swap(copy->Text());
    Filter::JPXDecode(data, *copy, &document, extras);
    copy->Text().swap(data);
    dict.Remove("Filter");
    dict.Remove("DecodeParms");
    dict.Remove("DecodeParams");
    return copy;
}

}  // namespace Corvane::Varn::COS
