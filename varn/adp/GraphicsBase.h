#pragma once
// What the graphics classes share: the generic typed stream, and the base of
// classes whose object may be a dictionary or a stream (functions, shadings,
// halftones), written in the key-table form like every typed dictionary.

#include <cstdint>
#include <memory>
#include <string>

#include "varn/adp/Bases.h"

namespace Corvane::Varn::ADP {

// A stream whose dictionary the program does not interpret (an Indexed
// lookup table, an output profile, a PostScript fragment): its data and
// every entry come back as read.
class Stream final : public StreamBase {
public:
    Stream() noexcept = default;
    Stream(Document& doc, const COS::ObjectPtr& object) : StreamBase(doc, object) {}
    // A reference is read at once (its data left encoded), so that the
    // object's kind decides where a stream or an array may stand.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsStream(); }
};

// The base of a class whose object is a dictionary or a stream. A stream's
// data stay encoded until GetData; while they are not replaced the
// write-back copies the encoded bytes and filter entries as they are.
class DictionaryOrStream : public CommonProperties, protected KeyedSource {
public:
    using KeyedSource::GetSource;
    bool IsStream() const noexcept { return stream; }
    // A stream's data through its filters (decoded on the first call); empty
    // for a dictionary. A stream whose store has closed raises ERR_NOT_INITIALIZED.
    const std::string& GetData() const;
    // Replaces the data (given unencoded, written without filters); the
    // object becomes a stream.
    void SetData(std::string bytes);
    std::uint64_t GetMemorySize() const noexcept override;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsDictionary() || o.IsStream(); }

protected:
    DictionaryOrStream() noexcept : CommonProperties(kindComposite) {}
    // A dictionary or a stream, else ERR_PDF_SYNTAX raised under function.
    DictionaryOrStream(Document& doc, const COS::ObjectPtr& object, const char* function);
    // The start of every write-back: the source's entries (and a stream's
    // bytes) in a fresh object of the source's kind.
    COS::ObjectPtr BeginSave() const;

private:
    std::weak_ptr<Document* const> owner;
    bool stream = false;
    mutable bool decoded = false;
    bool replaced = false;
    mutable std::string data;
};

// The key-table form over DictionaryOrStream (as TypedDictionary).
template <class C>
class TypedDictionaryOrStream : public DictionaryOrStream {
public:
    void SaveSerialize(COS::ObjectPtr& out) const override
    {
        COS::ObjectPtr object = BeginSave();
        WriteKeys(object->GetDictionary(), static_cast<const C*>(this), C::keys);
        SaveRules(object->GetDictionary());
        out = std::move(object);
    }
    void PeekSerialize(COS::ObjectPtr& out) const override
    {
        COS::ObjectPtr object = COS::NewObject();
        if (IsStream()) object->MakeStream(std::string());
        else object = COS::NewDictionary();
        ShareSourceEntries(*object);
        WriteKeys(object->GetDictionary(), static_cast<const C*>(this), C::keys, true);
        SaveRules(object->GetDictionary());
        out = std::move(object);
    }

protected:
    TypedDictionaryOrStream() noexcept = default;
    TypedDictionaryOrStream(Document& doc, const COS::ObjectPtr& object, const char* function)
        : DictionaryOrStream(doc, object, function)
    {
    }
    void SetKeyDefaults() { KeyedSource::SetKeyDefaults(static_cast<C*>(this), C::keys); }
    void ReadKeys(Document& doc) { KeyedSource::ReadKeys(doc, static_cast<C*>(this), C::keys, false); }
    virtual void SaveRules(COS::Dictionary&) const {}
};

// Checked 64-bit arithmetic for sizes read from a file: false on overflow.
inline bool MulSize(std::uint64_t a, std::uint64_t b, std::uint64_t& out) noexcept
{
    return !__builtin_mul_overflow(a, b, &out);
}

// A size read from a file whose integer part lies beyond 64 bits describes
// nothing that could be drawn: raises ERR_PDF_SYNTAX under function (the key
// as data) for such a number, or for such an element of an array. Other
// values, references that cannot be read included, pass unchanged.
void RefuseHugeNumber(Document& doc, const COS::ObjectPtr& value, std::string_view key, const char* function);

// The name a dictionary holds under key (resolved leniently), or "".
std::string NameOf(Document& doc, const COS::ObjectPtr& dict, std::string_view key);

}  // namespace Corvane::Varn::ADP
