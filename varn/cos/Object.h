#pragma once
// The in-memory form of a low-level PDF value.
//
// One class serves every kind. Scalars keep their PDF text (a number keeps the
// characters written in the file, so writing it back changes nothing), and
// arrays and dictionaries hold their children through shared pointers: putting
// an object into a container shares it, only an explicit copy duplicates it.
//
// Copying, comparing and destroying work without recursion, so a deeply
// nested object does not exhaust the stack. Containers must not be made to
// hold themselves (directly or through children): such a cycle would never be
// released, and copying it would not end. Objects read from a file cannot form
// one, since indirect objects are linked by reference, not by pointer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "varn/cos/ObjID.h"

namespace Corvane::Varn::COS {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// An ordered list of shared objects. Copies are deep.
class Array {
public:
    using const_iterator = std::vector<ObjectPtr>::const_iterator;

    Array() noexcept = default;
    Array(const Array& other);
    Array& operator=(const Array& other);
    Array(Array&&) noexcept = default;
    Array& operator=(Array&&) noexcept = default;
    ~Array() = default;

    std::size_t Count() const noexcept { return elements.size(); }
    bool Empty() const noexcept { return elements.empty(); }

    // The element itself (shared); an index not below Count raises ERR_WRONG_PARAM.
    ObjectPtr Get(std::size_t index) const;
    // Appends the object itself; an empty pointer or a stream raises ERR_WRONG_PARAM.
    void PushBack(ObjectPtr object);
    // Inserts before the element at index (index == Count appends); an index
    // above Count, an empty pointer or a stream raises ERR_WRONG_PARAM.
    void Insert(std::size_t index, ObjectPtr object);
    // Removes one element; an index not below Count raises ERR_WRONG_PARAM.
    void Erase(std::size_t index);
    // Removes the last element and hands it over (empty for an empty array).
    ObjectPtr PopBack() noexcept
    {
        if (elements.empty()) return nullptr;
        ObjectPtr last = std::move(elements.back());
        elements.pop_back();
        return last;
    }
    // Releases every element and keeps the capacity.
    void Clear() noexcept { elements.clear(); }
    void Reserve(std::size_t n) { elements.reserve(n); }

    const_iterator begin() const noexcept { return elements.begin(); }
    const_iterator end() const noexcept { return elements.end(); }

private:
    friend class Object;
    std::vector<ObjectPtr> elements;  // never holds an empty pointer
};

struct DictionaryEntry {
    std::string key;  // the name's bytes, without "/"
    ObjectPtr value;
};

// Keys and shared values in the order keys were first set. Keys are unique
// and hold no zero byte; no value is a stream (streams are indirect objects).
// Lookups are linear, which suits the short dictionaries of PDF; past
// kIndexThreshold entries a hash index of positions takes over, so that a
// huge dictionary from a hostile file does not make every Set a full scan.
// Storage grows by three entries while small and by half its size beyond.
class Dictionary {
public:
    using Entry = DictionaryEntry;

    // Above this many entries lookups go through the index.
    static constexpr std::uint32_t kIndexThreshold = 16;

    Dictionary() noexcept = default;
    Dictionary(const Dictionary& other);             // deep; capacity = other's count
    Dictionary& operator=(const Dictionary& other);  // deep; keeps storage that is large enough
    Dictionary(Dictionary&& other) noexcept;
    Dictionary& operator=(Dictionary&& other) noexcept;
    ~Dictionary();

    std::uint32_t Count() const noexcept { return count; }
    std::uint32_t Capacity() const noexcept { return capacity; }
    bool Empty() const noexcept { return count == 0; }

    // The value under the key (shared, references not resolved), or an empty pointer.
    ObjectPtr Get(std::string_view key) const;
    ObjectPtr operator[](std::string_view key) const { return Get(key); }
    // The value of the first entry, in entry order, whose key is key1, or key2
    // or key3 where those are not empty (a full key and its inline-image
    // abbreviation, such as "Width" and "W").
    ObjectPtr GetAny(std::string_view key1, std::string_view key2 = {}, std::string_view key3 = {}) const;

    // An empty pointer removes the key. Otherwise a key with a zero byte or a
    // stream value raises ERR_WRONG_PARAM; an existing key keeps its place, a
    // new one is appended. The value is shared, not copied.
    void Set(std::string_view key, ObjectPtr value);
    // Removes the key when present; later entries move down by one.
    void Remove(std::string_view key) noexcept;
    // Releases every entry and frees the storage.
    void Clear() noexcept;
    // Grows the storage to at least n entries.
    void Reserve(std::uint32_t n);

    // The entry at a position, for enumeration; an index not below Count raises ERR_WRONG_PARAM.
    const Entry& operator[](std::size_t index) const;
    const Entry* begin() const noexcept { return entries.get(); }
    const Entry* end() const noexcept { return entries.get() + count; }

private:
    friend class Object;
    std::uint32_t Find(std::string_view key) const noexcept;  // count when absent
    // Makes the index match the entries: dropped at or below the threshold,
    // rebuilt above it. Only allocation can fail.
    void RebuildIndex();
    void IndexAdd(std::uint32_t position);
    void DropIndex() noexcept { std::vector<std::uint32_t>().swap(index); }

    std::unique_ptr<Entry[]> entries;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
    // Open addressing with linear probing: each slot holds an entry position
    // or kNoSlot; the size is a power of two at least twice the count. Empty
    // while the dictionary is small (or after an allocation failure in a
    // noexcept operation: lookups then fall back to the scan).
    std::vector<std::uint32_t> index;
};

class Object final {
public:
    enum class Kind : std::uint32_t {
        Keyword = 0,  // a bare token such as an operator, "obj" or ">>"; also a fresh object
        Reference = 1,
        Boolean = 2,   // text "true" or "false"
        Number = 3,    // text as written: 12, -3, .5, +4, 1.50
        String = 4,    // text: the bytes after escapes were resolved
        Name = 5,      // text: the bytes without "/", escapes resolved
        Array = 6,
        Dictionary = 7,
        Stream = 8,    // dictionary part plus the data bytes as text
        Null = 9,
    };

    // Kind::Keyword with empty text.
    Object() noexcept;
    // Kind::Reference.
    explicit Object(const ObjID& id) noexcept;
    // Kind::Boolean.
    explicit Object(bool value);
    // Kind::Number, the decimal digits with "-" when negative.
    explicit Object(std::int64_t value);
    explicit Object(std::uint64_t value);
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                 !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                 !std::is_same_v<T, char32_t> && !std::is_same_v<T, std::int64_t> &&
                 !std::is_same_v<T, std::uint64_t>)
    explicit Object(T value)
        : Object(static_cast<std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>>(value))
    {
    }
    // Kind::Number in fixed notation with at most 10 decimals, trailing zeros
    // removed (2.0 gives "2", 1/3 gives "0.3333333333"). PDF has no text for
    // infinities and not-a-number: those raise ERR_WRONG_PARAM.
    explicit Object(double value);
    // Kind::String (isName false) or Kind::Name; a name with a zero byte raises ERR_WRONG_PARAM.
    Object(std::string bytes, bool isName);
    // Kind::Null.
    explicit Object(std::nullptr_t) noexcept;
    // A bare C string would silently become a boolean.
    explicit Object(const char*) = delete;

    Object(const Object& other);  // deep copy
    Object& operator=(const Object& other);
    Object(Object&& other) noexcept;  // leaves other a fresh keyword
    Object& operator=(Object&& other) noexcept;
    ~Object();

    Kind GetKind() const noexcept { return kind; }
    // A string read in hexadecimal form is written in that form again, so
    // that a value nobody changed comes back as it stood. Equality ignores it.
    bool IsHexForm() const noexcept { return hexForm; }
    void SetHexForm(bool hex) noexcept { hexForm = hex; }
    // Changes the kind word alone; the reader uses it to turn a fresh object into a container.
    void SetKind(Kind k) noexcept { kind = k; }
    bool Is(Kind k) const noexcept { return kind == k; }
    bool IsKeyword() const noexcept { return kind == Kind::Keyword; }
    bool IsReference() const noexcept { return kind == Kind::Reference; }
    bool IsBoolean() const noexcept { return kind == Kind::Boolean; }
    bool IsNumber() const noexcept { return kind == Kind::Number; }
    bool IsNotNumber() const noexcept { return kind != Kind::Number; }
    bool IsString() const noexcept { return kind == Kind::String; }
    bool IsNotString() const noexcept { return kind != Kind::String; }
    bool IsName() const noexcept { return kind == Kind::Name; }
    bool IsArray() const noexcept { return kind == Kind::Array; }
    bool IsDictionary() const noexcept { return kind == Kind::Dictionary; }
    bool IsStream() const noexcept { return kind == Kind::Stream; }
    bool IsNull() const noexcept { return kind == Kind::Null; }
    // A keyword or a name with exactly this text.
    bool IsKeyword(std::string_view word) const noexcept { return kind == Kind::Keyword && text == word; }
    bool IsName(std::string_view name) const noexcept { return kind == Kind::Name && text == name; }

    // The reference id; meaningful for Kind::Reference, zero otherwise.
    ObjID GetID() const noexcept { return ObjID(refNumber, refGeneration); }
    void SetID(const ObjID& id) noexcept
    {
        refNumber = id.number;
        refGeneration = id.generation;
    }

    // The value text: keyword, "true"/"false", number text, string or name
    // bytes, or a stream's data. Zero bytes are ordinary data.
    const std::string& Text() const noexcept { return text; }
    std::string& Text() noexcept { return text; }

    // The array part (Kind::Array) and the dictionary part (Kind::Dictionary,
    // Kind::Stream). The const forms of an object without parts give an empty
    // container; the others create the parts on first use.
    const COS::Array& GetArray() const noexcept;
    COS::Array& GetArray();
    const COS::Dictionary& GetDictionary() const noexcept;
    COS::Dictionary& GetDictionary();

    // Back to a fresh keyword: empty text, zero id, no parts.
    void Clear() noexcept;
    // A name with these bytes; a zero byte raises ERR_WRONG_PARAM and changes nothing.
    void MakeName(std::string bytes);
    void MakeArray() noexcept;       // an empty array
    void MakeDictionary() noexcept;  // an empty dictionary
    // A stream with this data (the object's own text may be passed) and an empty dictionary.
    void MakeStream(std::string data) noexcept;

    // Kind::Boolean only, else ERR_INCONSISTENCY; true when the text is "true".
    bool ToBoolean() const;
    // Kind::Number only, else ERR_WRONG_FORMAT. The integer part of the text
    // (an optional sign, digits, optionally "." and digits), truncated toward
    // zero: 3.7 gives 3, -3.7 gives -3. Other text raises ERR_WRONG_FORMAT, a
    // value beyond 64 bits ERR_OUT_OF_RANGE.
    std::int64_t ToInt() const;
    // Kind::Number only, else ERR_INCONSISTENCY. Text with "." is read as a
    // real in the "C" locale (Bast::wrongFormat when it is not one,
    // ERR_OUT_OF_RANGE when it overflows); other text goes through ToInt.
    double ToDouble() const;

    // Deep, structural equality: same kind and id, same text, equal elements
    // in order, and the same keys with equal values (dictionary order is not
    // compared). Numbers compare by text, so "1.0" differs from "1".
    bool operator==(const Object& other) const;

    void Swap(Object& other) noexcept;

private:
    struct Parts;
    static void CopyTree(const Object& from, Object& to);
    void DismantleChildren() noexcept;

    std::uint64_t refNumber = 0;
    std::uint16_t refGeneration = 0;
    bool hexForm = false;
    Kind kind = Kind::Keyword;
    std::string text;
    std::unique_ptr<Parts> parts;  // created on first use, so scalars stay small
};

// "Keyword", "Reference", ..., "Null"; for error texts.
const char* GetKindName(Object::Kind kind) noexcept;

// Shared objects, ready for containers.
template <class... Args>
ObjectPtr NewObject(Args&&... args)
{
    return std::make_shared<Object>(std::forward<Args>(args)...);
}
ObjectPtr NewName(std::string bytes);
ObjectPtr NewString(std::string bytes);
ObjectPtr NewKeyword(std::string word);
ObjectPtr NewArray();
ObjectPtr NewDictionary();
ObjectPtr NewNull();

// Takes out of `top` (its arrays and dictionaries, however deep) every
// reference `missing` says is to no object: an array keeps its place as
// null, a dictionary entry goes. A container holding such references is
// rebuilt once, in order: a file can hold hundreds of thousands, and taking
// them out one by one would cost the container's length for each.
void DropDanglingReferences(Object& top, const std::function<bool(const Object& reference)>& missing);

}  // namespace Corvane::Varn::COS
