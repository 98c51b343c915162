#pragma once
// The roots of the typed object family and the one core of every typed-handle
// factory.
//
// Every typed object is built by a loading constructor T(Document& doc,
// const COS::ObjectPtr& object) over a resolved COS value; doc is the owning
// typed object store and is not kept. SaveSerialize fills out with a fresh
// COS object and leaves the typed object unchanged.
//
// Data is never lost: a dictionary or stream class keeps the COS object it
// was read from. Its write-back starts from a copy of that object and
// replaces only the keys the class models, so unknown keys, unusual forms
// and values of a kind the class does not accept survive every save.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varn/adp/Accessors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Memory.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::ADP {

// The storage class the store's swap limit reads: only kindStream counts.
inline constexpr std::int32_t kindValue = 0;
inline constexpr std::int32_t kindComposite = 1;
inline constexpr std::int32_t kindStream = 2;

class CommonProperties : public Memory::Swapable {
public:
    // The same as SaveSerialize, as a result.
    COS::ObjectPtr Serialize() const
    {
        COS::ObjectPtr out;
        SaveSerialize(out);
        return out;
    }

protected:
    explicit CommonProperties(std::int32_t k) noexcept : Memory::Swapable(k) {}
    // An empty object raises ERR_WRONG_PARAM.
    CommonProperties(std::int32_t k, const COS::ObjectPtr& object);
    CommonProperties(const CommonProperties&) = default;
    CommonProperties& operator=(const CommonProperties&) = default;
};

// How a factory treats a reference.
enum class ReferencePolicy {
    CheckOnRequest,  // read at once only with the check flag
    AlwaysChecked,   // always read at once
    NeverChecked,    // bound unread whatever the flag
};

// The core shared by every GetSwapablePtr: an empty value gives an empty
// handle; a reference is bound unread to the store's record, or (checked)
// read at once and bound only when it reads without error and
// T::Accepts(object, false); a direct value with T::Accepts(value, true) is
// built now (its constructor may raise); anything else gives an empty
// handle. Wrong kinds never raise.
// T provides: static constexpr ReferencePolicy referencePolicy and
// static bool Accepts(const COS::Object&, bool direct).
template <class T>
Memory::SwapablePtr<T> MakeTypedHandle(Document& doc, const COS::ObjectPtr& value, bool check)
{
    if (!value) return {};
    if (value->IsReference()) {
        const bool read = T::referencePolicy == ReferencePolicy::AlwaysChecked ||
                          (T::referencePolicy == ReferencePolicy::CheckOnRequest && check);
        if (read) {
            COS::ObjectPtr found;
            const Bast::Errors errors = doc.GetCOSObject(value, found);
            if (!errors.empty() || !found || !T::Accepts(*found, false)) return {};
        }
        if (!value->GetID().IsValid()) return {};
        return Memory::SwapablePtr<T>(doc.GetObjectPtr(*value));
    }
    if (!T::Accepts(*value, true)) return {};
    return Memory::SwapablePtr<T>::Make(std::make_unique<T>(doc, value));
}

// The typed-handle factory of every class; the check flag matters only to
// classes whose references are checked on request.
template <class T>
Memory::SwapablePtr<T> GetSwapablePtr(Document& doc, const COS::ObjectPtr& value, bool check = false)
{
    return MakeTypedHandle<T>(doc, value, check);
}

// The base of typed arrays (rectangles and the array containers).
class ArrayBase : public CommonProperties {
protected:
    ArrayBase() noexcept : CommonProperties(kindComposite) {}
    // The object must be an array: else ERR_WRONG_PARAM.
    ArrayBase(Document& doc, const COS::ObjectPtr& object);
};

// The base of PDF strings held as typed objects.
class StringBase : public CommonProperties {
protected:
    StringBase() noexcept : CommonProperties(kindComposite) {}
    // The object must be a string: else ERR_PDF_SYNTAX.
    StringBase(Document& doc, const COS::ObjectPtr& object);
};

// What dictionary and stream classes share: the kept source and the
// write-back that preserves it. A subclass reads a modelled key with
// Take(key) (the value, or empty) and marks it read only when its member
// accepted the value; a value it refused is left for the write-back to keep.
class KeyedSource {
public:
    // The COS object the typed object was read from; empty for a new one.
    const COS::ObjectPtr& GetSource() const noexcept { return source; }

protected:
    KeyedSource() noexcept = default;
    explicit KeyedSource(COS::ObjectPtr object) noexcept : source(std::move(object)) {}
    void KeepSource(COS::ObjectPtr object) noexcept { source = std::move(object); }

    // The source's value under key (references not resolved), or empty.
    COS::ObjectPtr Value(std::string_view key) const;
    // Notes that key was read into a member.
    void MarkRead(std::string_view key);
    bool WasRead(std::string_view key) const noexcept;

    // A copy of the source's dictionary entries written into dict, which
    // must be a dictionary or stream; nothing for a new object.
    void CopySourceEntries(COS::Object& dict) const;
    // Writes a modelled key: a value replaces the entry; no value removes a
    // key that was read into the member (the member was cleared) and keeps a
    // value the member never accepted.
    void SaveValue(COS::Dictionary& dict, std::string_view key, COS::ObjectPtr value) const;
    template <SerializableHandle H>
    void SaveMember(COS::Dictionary& dict, std::string_view key, const H& member) const
    {
        COS::ObjectPtr value;
        if (static_cast<bool>(member)) SaveSerializeToObject(value, member);
        SaveValue(dict, key, std::move(value));
    }

private:
    COS::ObjectPtr source;  // never changed: shared with the file layer
    std::vector<std::string> read;
};

// The base of every typed dictionary.
class DictionaryBase : public CommonProperties, protected KeyedSource {
public:
    using KeyedSource::GetSource;

protected:
    // A new dictionary, made for editing.
    DictionaryBase() noexcept : CommonProperties(kindComposite) {}
    // The object must be a dictionary (a reference is not): else ERR_PDF_SYNTAX.
    DictionaryBase(Document& doc, const COS::ObjectPtr& object);
    // The start of every write-back: a dictionary holding the source's entries.
    COS::ObjectPtr BeginSave() const;
};

// The base of every typed stream. It keeps the stream as read, its data
// still encoded, and decodes a copy on the first use of the data (GetData):
// loading a stream to read its dictionary decodes nothing. While the data
// are not replaced (SetData), the write-back copies the encoded bytes and
// the filter entries (Filter, DecodeParms, DL) as they are. Replaced data
// are encoded anew, always losslessly: a 1-bit image read through a fax or
// JBIG2 filter gets that filter again, everything else Flate (LZW in files
// older than Flate); the image formats that lose detail are never chosen.
class StreamBase : public CommonProperties, protected KeyedSource {
public:
    using KeyedSource::GetSource;
    void SaveSerialize(COS::ObjectPtr& out) const override;
    // The bytes held: the encoded data, and the decoded ones once decoded.
    std::uint64_t GetMemorySize() const noexcept override;

    // The data through the stream's filters, decoded on the first call. The
    // filters' errors pass on; a stream whose store has closed raises
    // ERR_NOT_INITIALIZED.
    const std::string& GetData() const;
    // Replaces the data (given unencoded); the write-back encodes them.
    void SetData(std::string bytes);
    // Whether decoded data are in memory (for a stream without filters:
    // whether they were asked for).
    bool IsDecoded() const noexcept { return decodedState != Decoded::No; }
    // Whether the data were replaced since the stream was read.
    bool IsDataChanged() const noexcept { return decodedState == Decoded::Replaced; }

protected:
    StreamBase() noexcept : CommonProperties(kindStream), decodedState(Decoded::Replaced) {}
    // The object must be a stream: else ERR_PDF_SYNTAX. Keeps it as read;
    // nothing is decoded.
    StreamBase(Document& doc, const COS::ObjectPtr& object);
    // The write-back with data standing in for the held ones (null: the
    // held ones), for a class that keeps its data in a member of its own.
    void SaveStream(COS::ObjectPtr& out, const std::string* data) const;

private:
    enum class Decoded : std::uint8_t { No, Yes, Replaced };
    // The source's filter chain as names, or none.
    std::vector<std::string> FilterNames() const;
    // The encoding of changed data: data replaced by their encoding, the
    // filter entries set in dict.
    void Encode(std::string& data, COS::Dictionary& dict) const;

    std::weak_ptr<Document* const> owner;  // what decodes; gone with the store
    std::int32_t versionCode = -1;         // of the file, -1 for a new stream
    bool plain = true;  // no filters: the source's bytes are the data
    mutable Decoded decodedState = Decoded::No;
    // Decoded or replaced data; for a stream without filters the source's
    // bytes serve instead.
    mutable std::string data;
    // Entries the image codecs set while decoding (a JPEG 2000 image's
    // ColorSpace and BitsPerComponent), which decoded data need.
    mutable std::vector<COS::DictionaryEntry> decodedEntries;
};

}  // namespace Corvane::Varn::ADP
