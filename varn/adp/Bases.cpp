#include <limits>
#include "varn/adp/Bases.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "varn/Errors.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Library.h"
#include "varn/adp/Values.h"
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

// ---------------------------------------------------------------- key kinds

namespace {

// Resolves nothing: values reach the kinds resolved already.
class NoResolver final : public ObjectResolver {
public:
    Bast::Errors GetCOSObject(const COS::ObjectPtr&, COS::ObjectPtr&) override
    {
        return Bast::Errors(ToErrorInfo(ERR_OBJECT_NOT_FOUND), "Corvane::Varn::ADP::KeyedSource::ReadKeys", __LINE__);
    }
};

// Reads value as a T through an accessor, leniently; a conversion error of
// the value itself (a malformed number) counts as of no use.
template <class T, class Get>
bool Decode(const COS::ObjectPtr& value, T& out, Get get)
{
    NoResolver none;
    try {
        return get(false, value, none, out);
    } catch (const Bast::Errors&) {
        return false;
    }
}

// The operation set of a value member of type T.
template <class T, bool (*Get)(bool, COS::ObjectPtr, ObjectResolver&, T&), COS::ObjectPtr (*Write)(const T&),
          void (*Default)(T&, const KeyDefault&)>
struct ValueKind {
    static bool Read(Document&, const COS::ObjectPtr& value, void* member)
    {
        T decoded{};
        if (!Decode(value, decoded, Get)) return false;
        *static_cast<T*>(member) = std::move(decoded);
        return true;
    }
    static bool Same(const COS::ObjectPtr& value, const void* member)
    {
        T decoded{};
        return Decode(value, decoded, Get) && decoded == *static_cast<const T*>(member);
    }
    static COS::ObjectPtr WriteMember(const void* member) { return Write(*static_cast<const T*>(member)); }
    static void SetDefault(void* member, const KeyDefault& def) { Default(*static_cast<T*>(member), def); }
    static bool IsDefault(const void* member, const KeyDefault& def)
    {
        T value{};
        Default(value, def);
        return value == *static_cast<const T*>(member);
    }
    static constexpr KeyKind kind{&Read, &Same, &WriteMember, &SetDefault, &IsDefault};
};

template <class T>
void NumberDefault(T& out, const KeyDefault& def)
{
    out = static_cast<T>(def.number);
}
void StringDefault(std::string& out, const KeyDefault& def) { out.assign(def.text); }
void TextDefault(std::wstring& out, const KeyDefault& def) { out.assign(def.text.begin(), def.text.end()); }
template <class T>
void EmptyDefault(T& out, const KeyDefault&)
{
    out.clear();
}

template <class T>
COS::ObjectPtr WriteNumber(const T& value)
{
    return COS::NewObject(value);
}
// A set of 32 flags: a negative number, as writers that keep the set in a
// signed word store one with the top bit, is its bit pattern; a set with the
// top bit is written that way too (a PDF integer holds 32 signed bits).
bool GetFlags32(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::uint32_t& out)
{
    std::int64_t n = 0;
    if (!GetInteger<std::int64_t>(raise, std::move(value), doc, n)) return false;
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
}
COS::ObjectPtr WriteFlags32(const std::uint32_t& value) { return COS::NewObject(static_cast<std::int32_t>(value)); }
COS::ObjectPtr WriteString(const std::string& value) { return COS::NewString(value); }
COS::ObjectPtr WriteName(const std::string& value) { return COS::NewName(value); }
COS::ObjectPtr WriteText(const std::wstring& value)
{
    COS::ObjectPtr out;
    MakeTextString(out, value);
    return out;
}
COS::ObjectPtr WriteDoubles(const std::vector<double>& value)
{
    COS::ObjectPtr out;
    MakeArrayOfDouble(out, value);
    return out;
}
COS::ObjectPtr WriteInt32s(const std::vector<std::int32_t>& value)
{
    COS::ObjectPtr out;
    MakeArrayOfInteger(out, value);
    return out;
}
COS::ObjectPtr WriteInt64s(const std::vector<std::int64_t>& value)
{
    COS::ObjectPtr out;
    MakeArrayOfInteger(out, value);
    return out;
}
COS::ObjectPtr WriteStrings(const std::vector<std::string>& value)
{
    COS::ObjectPtr out;
    MakeArrayOfString(out, value);
    return out;
}
COS::ObjectPtr WriteNames(const std::vector<std::string>& value)
{
    COS::ObjectPtr out;
    MakeArrayOfName(out, value);
    return out;
}

bool GetStringOnly(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::string& out)
{
    return GetString(raise, std::move(value), doc, out);
}
bool GetTextLenient(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::wstring& out)
{
    // Text from a document is never refused for damage.
    COS::ObjectPtr string = ResolveReference(raise, std::move(value), doc);
    if (!string || !string->IsString()) return false;
    out = DecodeTextLeniently(string->Text());
    return true;
}
// A text whose presence counts: an empty text read is there all the same.
bool GetPresentText(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::optional<std::wstring>& out)
{
    std::wstring text;
    if (!GetTextLenient(raise, std::move(value), doc, text)) return false;
    out = std::move(text);
    return true;
}
COS::ObjectPtr WritePresentText(const std::optional<std::wstring>& value)
{
    return value ? WriteText(*value) : COS::ObjectPtr();
}
void AbsentDefault(std::optional<std::wstring>& out, const KeyDefault&) { out.reset(); }
bool GetStrings(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<std::string>& out)
{
    return GetArrayOfString(raise, std::move(value), doc, out);
}
bool GetNames(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<std::string>& out)
{
    return GetArrayOfName(raise, std::move(value), doc, out);
}

}  // namespace

namespace Detail {

const COS::Object* LoadedSource(const Memory::ObjRep* rep) noexcept
{
    if (!rep || rep->modified || !rep->object) return nullptr;
    const auto* keyed = dynamic_cast<const KeyedSource*>(rep->object.get());
    return keyed && keyed->GetSource() ? keyed->GetSource().get() : nullptr;
}


const KeyKind boolKind = ValueKind<bool, GetBoolean, WriteNumber<bool>, NumberDefault<bool>>::kind;
const KeyKind int32Kind =
    ValueKind<std::int32_t, GetInteger<std::int32_t>, WriteNumber<std::int32_t>, NumberDefault<std::int32_t>>::kind;
const KeyKind int64Kind =
    ValueKind<std::int64_t, GetInteger<std::int64_t>, WriteNumber<std::int64_t>, NumberDefault<std::int64_t>>::kind;
const KeyKind uint32Kind = ValueKind<std::uint32_t, GetInteger<std::uint32_t>, WriteNumber<std::uint32_t>,
                                     NumberDefault<std::uint32_t>>::kind;
const KeyKind flags32Kind =
    ValueKind<std::uint32_t, GetFlags32, WriteFlags32, NumberDefault<std::uint32_t>>::kind;
const KeyKind doubleKind = ValueKind<double, GetDouble, WriteNumber<double>, NumberDefault<double>>::kind;
const KeyKind stringKind = ValueKind<std::string, GetStringOnly, WriteString, StringDefault>::kind;
const KeyKind nameKind = ValueKind<std::string, GetName, WriteName, StringDefault>::kind;
const KeyKind textKind = ValueKind<std::wstring, GetTextLenient, WriteText, TextDefault>::kind;
const KeyKind presentTextKind =
    ValueKind<std::optional<std::wstring>, GetPresentText, WritePresentText, AbsentDefault>::kind;
const KeyKind doubleArrayKind =
    ValueKind<std::vector<double>, GetArrayOfDoubleT1, WriteDoubles, EmptyDefault<std::vector<double>>>::kind;
const KeyKind int32ArrayKind = ValueKind<std::vector<std::int32_t>, GetArrayOfIntegerT1<std::int32_t>, WriteInt32s,
                                         EmptyDefault<std::vector<std::int32_t>>>::kind;
const KeyKind int64ArrayKind = ValueKind<std::vector<std::int64_t>, GetArrayOfIntegerT1<std::int64_t>, WriteInt64s,
                                         EmptyDefault<std::vector<std::int64_t>>>::kind;
const KeyKind stringArrayKind =
    ValueKind<std::vector<std::string>, GetStrings, WriteStrings, EmptyDefault<std::vector<std::string>>>::kind;
const KeyKind nameArrayKind =
    ValueKind<std::vector<std::string>, GetNames, WriteNames, EmptyDefault<std::vector<std::string>>>::kind;

bool ReadChoice(const COS::ObjectPtr& value, std::span<const NameChoice> choices, std::int32_t& out)
{
    if (!value || !value->IsName()) return false;
    for (const NameChoice& c : choices) {
        if (c.name == value->Text()) {
            out = c.value;
            return true;
        }
    }
    return false;
}

COS::ObjectPtr WriteChoice(std::span<const NameChoice> choices, std::int32_t value)
{
    for (const NameChoice& c : choices)
        if (c.value == value) return COS::NewName(std::string(c.name));
    return {};
}

void RequireChoice(Document& doc, const COS::ObjectPtr& value, std::span<const NameChoice> choices,
                   const char* function)
{
    if (!value) return;
    std::string name;
    GetName(true, value, doc, name);
    for (const NameChoice& c : choices)
        if (name == c.name) return;
    CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::ToWStr(name));
}

bool ChoiceAbsentOrKnown(const COS::Object& dict, std::string_view key, std::span<const NameChoice> choices) noexcept
{
    const COS::ObjectPtr v = dict.GetDictionary().Get(key);
    if (!v || v->IsReference()) return true;
    for (const NameChoice& c : choices)
        if (v->IsName(c.name)) return true;
    return false;
}

namespace {

// An element as a number, 0 where it is none; references go through doc
// when there is one (a write-back's comparison has none: they count as 0).
double LenientNumber(const COS::ObjectPtr& element, Document* doc)
{
    COS::ObjectPtr e = element;
    if (e && e->IsReference()) e = doc ? ResolveReference(false, e, *doc) : COS::ObjectPtr();
    double out = 0;
    if (!e || !e->IsNumber()) return 0;
    return Decode(e, out, GetDouble) ? out : 0;
}

bool ReadLenientNumbers(const COS::ObjectPtr& value, Document* doc, std::vector<double>& out)
{
    if (!value || !value->IsArray()) return false;
    out.clear();
    out.reserve(value->GetArray().Count());
    for (const COS::ObjectPtr& e : value->GetArray()) out.push_back(LenientNumber(e, doc));
    return true;
}

bool LenientNumbersRead(Document& doc, const COS::ObjectPtr& value, void* member)
{
    return ReadLenientNumbers(value, &doc, *static_cast<std::vector<double>*>(member));
}
bool LenientNumbersSame(const COS::ObjectPtr& value, const void* member)
{
    std::vector<double> read;
    return ReadLenientNumbers(value, nullptr, read) && read == *static_cast<const std::vector<double>*>(member);
}
COS::ObjectPtr LenientNumbersWrite(const void* member)
{
    return WriteDoubles(*static_cast<const std::vector<double>*>(member));
}

// The numbers of an array up to the first element that is no number.
bool ReadNumberPrefix(const COS::ObjectPtr& value, std::vector<double>& out)
{
    if (!value || !value->IsArray()) return false;
    NoResolver none;
    std::vector<double> read;
    try {
        GetArrayOfDoubleT1(false, value, none, read);
    } catch (const Bast::Errors&) {
        // the numbers read before the failing element stand
    }
    out = std::move(read);
    return true;
}

bool NumberPrefixRead(Document&, const COS::ObjectPtr& value, void* member)
{
    return ReadNumberPrefix(value, *static_cast<std::vector<double>*>(member));
}
bool NumberPrefixSame(const COS::ObjectPtr& value, const void* member)
{
    std::vector<double> read;
    return ReadNumberPrefix(value, read) && read == *static_cast<const std::vector<double>*>(member);
}

}  // namespace

using DoublesKind =
    ValueKind<std::vector<double>, GetArrayOfDoubleT1, WriteDoubles, EmptyDefault<std::vector<double>>>;
const KeyKind lenientNumbersKind{&LenientNumbersRead, &LenientNumbersSame, &LenientNumbersWrite,
                                 &DoublesKind::SetDefault, &DoublesKind::IsDefault};
const KeyKind numberPrefixKind{&NumberPrefixRead, &NumberPrefixSame, &LenientNumbersWrite, &DoublesKind::SetDefault,
                               &DoublesKind::IsDefault};

COS::ObjectPtr WriteHandle(const Memory::SwapablePtrBase& handle)
{
    if (!handle) return {};
    if (handle.IsIndirect()) return COS::NewObject(handle.GetObjID());
    const Memory::ObjRep* rep = handle.GetRep();
    if (!rep->object) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::KeyedSource::WriteKeys");
    COS::ObjectPtr out = COS::NewObject();
    rep->object->SaveSerialize(out);
    return out;
}

COS::ObjectPtr LookAtHandle(const Memory::SwapablePtrBase& handle)
{
    if (!handle) return {};
    if (handle.IsIndirect()) return COS::NewObject(handle.GetObjID());
    const Memory::ObjRep* rep = handle.GetRep();
    if (!rep->object) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::KeyedSource::WriteKeys");
    // A class test looks at its object's own entries, never inside a nested
    // dictionary: such a value (the direct resources of a form, naming
    // hundreds of objects) is not written out for it.
    if (const auto* dict = dynamic_cast<const DictionaryBase*>(rep->object.get()))
        return dict->GetSource() ? dict->GetSource() : COS::NewDictionary();
    if (const auto* stream = dynamic_cast<const StreamBase*>(rep->object.get())) {
        if (stream->GetSource()) return stream->GetSource();
        COS::ObjectPtr out = COS::NewObject();
        out->MakeStream(std::string());
        return out;
    }
    if (const auto* either = dynamic_cast<const DictionaryOrStream*>(rep->object.get())) {
        // Given data, a dictionary became a stream: the look is of the stream.
        if (either->GetSource() && either->GetSource()->IsStream() == either->IsStream()) return either->GetSource();
        if (!either->IsStream()) return COS::NewDictionary();
        COS::ObjectPtr out = COS::NewObject();
        out->MakeStream(std::string());
        return out;
    }
    COS::ObjectPtr out = COS::NewObject();
    rep->object->SaveSerialize(out);
    return out;
}

COS::ObjectPtr ResolveForValueForm(Document& doc, const COS::ObjectPtr& value)
{
    try {
        return ResolveReference(false, value, doc);
    } catch (const Bast::Errors&) {
        return {};
    }
}

void ResetHandle(void* member, const KeyDefault&) { static_cast<Memory::SwapablePtrBase*>(member)->Reset(); }

bool IsEmptyHandle(const void* member, const KeyDefault&)
{
    return !static_cast<const Memory::SwapablePtrBase*>(member)->IsSet();
}

}  // namespace Detail

// ---------------------------------------------------------------- KeyedSource

void KeyedSource::SetKeyDefaults(void* object, std::span<const KeyDef> keys)
{
    for (const KeyDef& k : keys) {
        // A table declared longer than its entries ends in zeroed ones.
        if (!k.kind || !k.member)
            CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::KeyedSource::SetKeyDefaults", L"key table",
                          Bast::ToWStr(static_cast<unsigned long long>(&k - keys.data())));
        k.kind->setDefault(k.member(object), k.def);
    }
}

void KeyedSource::ReadKeys(Document& doc, void* object, std::span<const KeyDef> keys, bool strict)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::KeyedSource::ReadKeys";
    if (keys.size() > kMaxKeys) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(keys.size()));
    SetKeyDefaults(object, keys);
    keysRead = 0;
    resolved.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyDef& k = keys[i];
        COS::ObjectPtr value = Value(k.key);
        if (!value) {
            if (strict && k.need == required) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn, Bast::ToWStr(std::string(k.key)));
            continue;
        }
        // Handles bind references as their class says; values are read resolved.
        if (k.kind->same && value->IsReference()) {
            value = ResolveReference(strict, std::move(value), doc);
            if (!value) continue;  // unreadable: kept as it stands
            resolved.emplace_back(i, value);
        }
        if (k.kind->read(doc, value, k.member(object))) {
            keysRead |= std::uint64_t{1} << i;
        } else if (strict) {
            CORVANE_THROW(ERR_PDF_SYNTAX, fn, Bast::ToWStr(std::string(k.key)),
                          Bast::ToWStr(COS::GetKindName(value->GetKind())));
        }
    }
}

void KeyedSource::WriteKeys(COS::Dictionary& dict, const void* object, std::span<const KeyDef> keys, bool look) const
{
    void* const members = const_cast<void*>(object);  // read only: the member functions are shared
    // Each key is read into one member (a key of several forms into a OneOf),
    // so what a member writes, or its emptying, is the key's one fate.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyDef& k = keys[i];
        const void* member = k.member(members);
        const bool wasRead = i < kMaxKeys && (keysRead >> i & 1) != 0;
        // Absent or refused and still at the default: kept as it stands. A
        // new object holds its required values, defaults included.
        const bool mustHold = !source && k.need == required && k.kind->same;
        if (!wasRead && !mustHold && k.kind->isDefault(member, k.def)) continue;
        if (wasRead && k.kind->same) {
            COS::ObjectPtr before = Value(k.key);
            for (const auto& [index, value] : resolved)
                if (index == i) before = value;
            if (before && k.kind->same(before, member)) continue;  // unchanged: the source's value stays
        }
        if (COS::ObjectPtr value = look && k.kind->look ? k.kind->look(member) : k.kind->write(member)) {
            dict.Set(k.key, std::move(value));
        } else {
            dict.Remove(k.key);  // nothing to write removes the key
        }
    }
}

void KeyedSource::ForgetMember(std::span<const KeyDef> keys, void* object, const void* member)
{
    for (std::size_t i = 0; i < keys.size() && i < kMaxKeys; ++i) {
        if (keys[i].member(object) != member) continue;
        keys[i].kind->setDefault(keys[i].member(object), keys[i].def);
        keysRead &= ~(std::uint64_t{1} << i);
    }
}

Bast::Errors KeyedSource::ValidateKeys(const void* object, std::span<const KeyDef> keys, const char* function) const
{
    Bast::Errors errors;
    void* const members = const_cast<void*>(object);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyDef& k = keys[i];
        if (k.need != required) continue;
        const void* member = k.member(members);
        const bool wasRead = i < kMaxKeys && (keysRead >> i & 1) != 0;
        const bool empty = k.kind->same ? !wasRead && k.kind->isDefault(member, k.def) && !Value(k.key)
                                        : k.kind->isDefault(member, k.def);
        if (empty) errors.emplace_back(ToErrorInfo(ERR_PDF_OBJECT_DAMAGED), function, __LINE__,
                                       Bast::ToWStr(std::string(k.key)));
    }
    return errors;
}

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

void KeyedSource::ShareSourceEntries(COS::Object& dict) const
{
    if (!source) return;
    COS::Dictionary& out = dict.GetDictionary();
    for (const COS::DictionaryEntry& e : source->GetDictionary()) out.Set(e.key, e.value);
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
        const COS::ObjectPtr decoded = (*doc)->DecodeStream(*source, DataBytesNeeded());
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
