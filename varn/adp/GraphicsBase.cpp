/*
 * Reads and rewrites objects that may be a dictionary or a stream, and adds two helpers that check
 * or fetch single values. The flags stream, replaced and decoded tell what the string data holds:
 * nothing yet, decoded bytes, or bytes given by the program. GetData fills it on demand, SetData
 * overrides it, and BeginSave chooses between it and the source's encoded bytes.
 */
#include "varn/adp/GraphicsBase.h"

#include "varn/Errors.h"
#include "varn/adp/Library.h"

namespace Corvane::Varn::ADP {

DictionaryOrStream::DictionaryOrStream(Document& doc, const COS::ObjectPtr& object, const char* function)
    : CommonProperties(object && object->IsStream() ? kindStream : kindComposite, object),
      KeyedSource(object),
      owner(doc.GetDecoder()),
      stream(object->IsStream())
{
    if (!object->IsDictionary() && !object->IsStream())
        CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::ToWStr(COS::GetKindName(object->GetKind())));
}

const std::string& DictionaryOrStream::GetData() const
{
    const COS::ObjectPtr& source = GetSource();
    // Replaced data wins over the source, so a SetData made before the first GetData is not
    // overwritten by decoding.
    if (!stream || replaced || decoded) return data;
    const COS::ObjectPtr filter = source->GetDictionary().Get("Filter");
    if (!filter || filter->IsNull() || (filter->IsArray() && filter->GetArray().Count() == 0)) {
        data = source->Text();
    } else {
        // Only a filtered stream needs the document to be alive. If this throws, decoded stays
        // false and the next call tries again.
        const std::shared_ptr<Document* const> doc = owner.lock();
        if (!doc) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Varn::ADP::DictionaryOrStream::GetData");
        data.swap((*doc)->DecodeStream(*source)->Text());
    }
    decoded = true;
    return data;
}

void DictionaryOrStream::SetData(std::string bytes)
{
    data = std::move(bytes);
    replaced = true;
    stream = true;
}

std::uint64_t DictionaryOrStream::GetMemorySize() const noexcept
{
    const COS::ObjectPtr& source = GetSource();
    return (source ? source->Text().capacity() : 0) + data.capacity();
}

COS::ObjectPtr DictionaryOrStream::BeginSave() const
{
    COS::ObjectPtr out;
    if (!stream) {
        out = COS::NewDictionary();
        CopySourceEntries(*out);
        return out;
    }
    const COS::ObjectPtr& source = GetSource();
    out = COS::NewObject();
    out->MakeStream(replaced || !source ? data : source->Text());
    CopySourceEntries(*out);
    // These entries describe the old encoded bytes. Left beside the new unencoded data, they would
    // make a reader run the old filters over it.
    if (replaced)
        for (const char* key : {"Length", "Filter", "DecodeParms", "DL"}) out->GetDictionary().Remove(key);
    return out;
}

void RefuseHugeNumber(Document& doc, const COS::ObjectPtr& value, std::string_view key, const char* function)
{
    const auto fits = [](const COS::ObjectPtr& n) {
        if (!n || !n->IsNumber()) return true;
        try {
            (void)n->ToInt();
        } catch (const Bast::Errors& e) {
            // Only the out-of-range error marks a number as huge; another conversion error lets
            // the value pass.
            return !CheckErrorCode(e, ERR_OUT_OF_RANGE);
        }
        return true;
    };
    const COS::ObjectPtr v = ResolveReference(false, value, doc);
    bool ok = fits(v);
    if (ok && v && v->IsArray())
        for (const COS::ObjectPtr& e : v->GetArray())
            if (!fits(ResolveReference(false, e, doc))) ok = false;
    if (!ok) CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::ToWStr(std::string(key)));
}

std::string NameOf(Document& doc, const COS::ObjectPtr& dict, std::string_view key)
{
    if (!dict || !(dict->IsDictionary() || dict->IsStream())) return {};
    const COS::ObjectPtr value = ResolveReference(false, dict->GetDictionary().Get(key), doc);
    return value && value->IsName() ? value->Text() : std::string();
}

}  // namespace Corvane::Varn::ADP
