#include "varn/adp/Bases.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "varn/Errors.h"
#include "varn/cos/filters/CCITTFax.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/JBIG2.h"
#include "varn/cos/filters/LZW.h"

namespace Corvane::Varn::ADP {

namespace {

std::wstring KindOf(const COS::ObjectPtr& object)
{
    return Bast::ToWStr(COS::GetKindName(object->GetKind()));
}

}  // namespace

CommonProperties::CommonProperties(std::int32_t k, const COS::ObjectPtr& object) : Memory::Swapable(k)
{
    if (!object) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::ADP::CommonProperties::CommonProperties");
}

ArrayBase::ArrayBase(Document&, const COS::ObjectPtr& object) : CommonProperties(kindComposite, object)
{
    if (!object->IsArray()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::ADP::ArrayBase::ArrayBase", KindOf(object));
}

StringBase::StringBase(Document&, const COS::ObjectPtr& object) : CommonProperties(kindComposite, object)
{
    if (!object->IsString())
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::StringBase::StringBase", KindOf(object));
}

// ---------------------------------------------------------------- KeyedSource

COS::ObjectPtr KeyedSource::Value(std::string_view key) const
{
    return source ? source->GetDictionary().Get(key) : COS::ObjectPtr();
}

void KeyedSource::MarkRead(std::string_view key)
{
    if (!WasRead(key)) read.emplace_back(key);
}

bool KeyedSource::WasRead(std::string_view key) const noexcept
{
    return std::find(read.begin(), read.end(), key) != read.end();
}

void KeyedSource::CopySourceEntries(COS::Object& dict) const
{
    if (!source) return;
    // Deep copies: the source stays shared with the file layer and unchanged.
    COS::Dictionary& out = dict.GetDictionary();
    for (const COS::DictionaryEntry& e : source->GetDictionary()) out.Set(e.key, COS::NewObject(*e.value));
}

void KeyedSource::SaveValue(COS::Dictionary& dict, std::string_view key, COS::ObjectPtr value) const
{
    if (value) {
        dict.Set(key, std::move(value));
    } else if (WasRead(key)) {
        dict.Remove(key);
    }
}

// ---------------------------------------------------------------- DictionaryBase

DictionaryBase::DictionaryBase(Document&, const COS::ObjectPtr& object)
    : CommonProperties(kindComposite, object), KeyedSource(object)
{
    if (!object->IsDictionary())
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::DictionaryBase::DictionaryBase", KindOf(object));
}

COS::ObjectPtr DictionaryBase::BeginSave() const
{
    COS::ObjectPtr out = COS::NewDictionary();
    CopySourceEntries(*out);
    return out;
}

// ---------------------------------------------------------------- StreamBase

namespace {

// The filter entries that describe a stream's encoding; DL gives the decoded length.
constexpr const char* kEncodingKeys[] = {"Length", "Filter", "DecodeParms", "DecodeParams", "DL"};

// A direct whole number of a dictionary, or fallback.
std::int64_t IntOf(const COS::Dictionary& dict, const char* key, const char* abbreviation, std::int64_t fallback)
{
    const COS::ObjectPtr v = dict.GetAny(key, abbreviation);
    if (!v || !v->IsNumber()) return fallback;
    try {
        return v->ToInt();
    } catch (const Bast::Errors&) {
        return fallback;
    }
}

}  // namespace

StreamBase::StreamBase(Document& doc, const COS::ObjectPtr& object)
    : CommonProperties(kindStream, object), owner(doc.GetDecoder()), versionCode(doc.GetFormat().versionCode)
{
    if (!object->IsStream())
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::StreamBase::StreamBase", KindOf(object));
    // The loaded object is this stream's own: it is kept as it is, encoded.
    KeepSource(object);
    plain = FilterNames().empty();
}

std::uint64_t StreamBase::GetMemorySize() const noexcept
{
    const COS::ObjectPtr& source = GetSource();
    return (source ? source->Text().capacity() : 0) + (data.empty() ? 0 : data.capacity());
}

std::vector<std::string> StreamBase::FilterNames() const
{
    std::vector<std::string> names;
    const COS::ObjectPtr filter = Value("Filter");
    if (!filter) return names;
    if (filter->IsName()) names.push_back(filter->Text());
    if (filter->IsArray())
        for (const COS::ObjectPtr& f : filter->GetArray()) names.push_back(f && f->IsName() ? f->Text() : "?");
    if (!filter->IsName() && !filter->IsArray() && !filter->IsNull()) names.emplace_back("?");
    return names;
}

const std::string& StreamBase::GetData() const
{
    static constexpr const char* fn = "Corvane::Varn::ADP::StreamBase::GetData";
    if (decodedState == Decoded::No && !plain) {
        const std::shared_ptr<Document* const> doc = owner.lock();
        if (!doc) CORVANE_THROW(ERR_NOT_INITIALIZED, fn);
        const COS::ObjectPtr& source = GetSource();
        const COS::ObjectPtr decoded = (*doc)->DecodeStream(*source);
        std::vector<COS::DictionaryEntry> entries;
        const COS::Dictionary& before = source->GetDictionary();
        for (const COS::DictionaryEntry& e : decoded->GetDictionary())
            if (!before.Get(e.key)) entries.push_back(e);
        decodedEntries = std::move(entries);
        data.swap(decoded->Text());
    }
    if (decodedState == Decoded::No) decodedState = Decoded::Yes;
    return decodedState == Decoded::Yes && plain ? GetSource()->Text() : data;
}

void StreamBase::SetData(std::string bytes)
{
    data = std::move(bytes);
    decodedState = Decoded::Replaced;
}

void StreamBase::Encode(std::string& bytes, COS::Dictionary& dict) const
{
    if (bytes.empty()) return;
    const std::vector<std::string> filters = FilterNames();
    auto had = [&](std::string_view name) { return std::find(filters.begin(), filters.end(), name) != filters.end(); };
    // A bilevel image keeps the family of coding the document chose for it.
    const bool mask = [&] {
        const COS::ObjectPtr m = dict.GetAny("ImageMask", "IM");
        return m && m->IsBoolean() && m->ToBoolean();
    }();
    const bool bilevel = mask || IntOf(dict, "BitsPerComponent", "BPC", 0) == 1;
    const std::int64_t width = IntOf(dict, "Width", "W", 0), height = IntOf(dict, "Height", "H", 0);
    if (bilevel && width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
        (had("CCITTFaxDecode") || had("CCF") || had("JBIG2Decode"))) {
        std::string coded = bytes;
        try {
            if (had("JBIG2Decode")) {
                COS::Filter::JBIG2Encode(coded, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1);
                dict.Set("Filter", COS::NewName("JBIG2Decode"));
            } else {
                COS::ObjectPtr parms;
                COS::Filter::CCITTFaxEncode(parms, coded, width, height, 1);
                dict.Set("Filter", COS::NewName("CCITTFaxDecode"));
                if (parms) dict.Set("DecodeParms", parms);
            }
            bytes.swap(coded);
            return;
        } catch (const Bast::Errors&) {
            // Rows that do not fit the image's size: the general coding below takes them.
            dict.Remove("Filter");
            dict.Remove("DecodeParms");
        }
    }
    // Flate came with PDF 1.2; a new stream (no file version yet) takes it too.
    if (versionCode >= 0 && versionCode < 2) {
        COS::Filter::LZWEncode(bytes);
        dict.Set("Filter", COS::NewName("LZWDecode"));
    } else {
        COS::Filter::FlateEncode(bytes);
        dict.Set("Filter", COS::NewName("FlateDecode"));
    }
}

void StreamBase::SaveStream(COS::ObjectPtr& out, const std::string* replacement) const
{
    const COS::ObjectPtr& source = GetSource();
    COS::ObjectPtr stream = COS::NewObject();
    if (!replacement && decodedState != Decoded::Replaced && source) {
        // Unchanged data: the encoded bytes and their filter entries as read.
        stream->MakeStream(source->Text());
        CopySourceEntries(*stream);
        out = std::move(stream);
        return;
    }
    std::string bytes = replacement ? *replacement : data;
    stream->MakeStream(std::string());
    CopySourceEntries(*stream);
    COS::Dictionary& dict = stream->GetDictionary();
    for (const char* key : kEncodingKeys) dict.Remove(key);
    // Decoded samples need what the decoder told about them; an opacity
    // channel carried in the old coding is gone with it.
    for (const COS::DictionaryEntry& e : decodedEntries)
        if (!dict.Get(e.key)) dict.Set(e.key, COS::NewObject(*e.value));
    const std::vector<std::string> filters = FilterNames();
    if (std::find(filters.begin(), filters.end(), "JPXDecode") != filters.end()) dict.Remove("SMaskInData");
    Encode(bytes, dict);
    stream->Text().swap(bytes);
    out = std::move(stream);
}

void StreamBase::SaveSerialize(COS::ObjectPtr& out) const { SaveStream(out, nullptr); }

}  // namespace Corvane::Varn::ADP
