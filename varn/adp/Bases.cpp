#include "varn/adp/Bases.h"

#include <algorithm>
#include <utility>

#include "varn/Errors.h"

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

StreamBase::StreamBase(Document&, const COS::ObjectPtr& object) : CommonProperties(kindStream, object)
{
    if (!object->IsStream())
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::StreamBase::StreamBase", KindOf(object));
    data = object->Text();
    // The kept source holds the dictionary only: the data live in one place.
    COS::ObjectPtr dictionary = COS::NewObject();
    dictionary->MakeStream(std::string());
    COS::Dictionary& out = dictionary->GetDictionary();
    for (const COS::DictionaryEntry& e : object->GetDictionary()) out.Set(e.key, e.value);
    KeepSource(std::move(dictionary));
}

void StreamBase::SaveSerialize(COS::ObjectPtr& out) const
{
    COS::ObjectPtr stream = COS::NewObject();
    stream->MakeStream(data);
    CopySourceEntries(*stream);
    // The data are held decoded: the source's encoding no longer describes them.
    COS::Dictionary& dict = stream->GetDictionary();
    for (const char* key : {"Length", "Filter", "DecodeParms", "DL"}) dict.Remove(key);
    out = std::move(stream);
}

}  // namespace Corvane::Varn::ADP
