/*
 * Implements the value tree for PDF objects: building, editing, deep copying, comparing, reading
 * numbers from text, and releasing. An Object keeps its scalar text itself and reaches children
 * through a lazily created Parts, whose Array and Dictionary hold shared pointers back to further
 * Objects. Copying either container goes through the Object copy constructor and so into CopyTree,
 * while the Object destructor hands nested children to DismantleChildren; both use work lists on
 * the heap. Dictionary keeps its entries in a plain array and adds a hash index of positions,
 * which has to be brought up to date after a change that moves or adds entries. Operations that
 * replace contents build the new state first and release the old one last, because the source may
 * live inside what is being released.
 */
#include "varn/cos/Object.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <cmath>
#include <limits>
#include <utility>

#include "bast/Numbers.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/CharClass.h"

namespace Corvane::Varn::COS {

// Holds both containers whatever the kind is, so a stream or dictionary also carries an empty
// array. The kind word alone tells which part has a meaning.
struct Object::Parts {
    COS::Array array;
    COS::Dictionary dictionary;
};

namespace {

// Handed out by the const accessors for every object without parts, so reading an empty container
// allocates nothing. They are shared between objects and must stay empty.
const Array emptyArray;
const Dictionary emptyDictionary;

// A number text for an error record, cut short: a token from a file can be long.
std::wstring NumberTextForError(const std::string& text)
{
    // A text of 50 characters is shown as its first 40 followed by "...", while one of exactly 40
    // is shown whole.
    constexpr std::size_t maxShown = 40;
    std::wstring shown = Bast::StrToWStr(text.substr(0, maxShown), L'?');
    if (text.size() > maxShown) shown += L"...";
    return shown;
}

// Prints with 10 decimals and then trims the end. 2.5 becomes "2.5000000000", whose last character
// other than '0' is the 5, so "2.5" stays. For 100.0 that search stops at the point, which is cut
// as well, and the zeros before it survive as "100".
std::string FormatReal(double value)
{
    // Fixed notation with 10 decimals, as a "C" stream with fixed and
    // precision 10 prints it; the largest double needs 309 integer digits.
    char buf[400];
    // The longest result is a sign, 309 digits, the point and 10 decimals, 321 characters, so the
    // buffer cannot run out and the error code needs no check.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 10);
    std::string s(buf, res.ptr);
    const std::size_t point = s.find('.');
    if (point != std::string::npos) {
        const std::size_t last = s.find_last_not_of('0');
        s.erase(last == point ? point : last + 1);
    }
    return s;
}


// Marks a free slot. It cannot clash with a real position: the count is a 32-bit number, so the
// highest possible position is 0xFFFFFFFE.
constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

// Find, RebuildIndex and IndexAdd must start probing from the same hash under the same mask, or a
// stored key would not be found again.
std::size_t HashKey(std::string_view key) noexcept { return std::hash<std::string_view>()(key); }

}  // namespace

// ---------------------------------------------------------------- Array

Array::Array(const Array& other)
{
    elements.reserve(other.elements.size());
    for (const ObjectPtr& e : other.elements) {
        // An element is dereferenced for the copy, so an empty pointer, which would break the
        // class invariant, is reported here instead.
        if (!e) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Array::Array");
        elements.push_back(std::make_shared<Object>(*e));
    }
}

Array& Array::operator=(const Array& other)
{
    if (this == &other) return *this;
    // Copy first: the source may sit inside one of the elements released here.
    std::vector<ObjectPtr> copies;
    copies.reserve(other.elements.size());
    for (const ObjectPtr& e : other.elements) {
        if (!e) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Array::operator =");
        copies.push_back(std::make_shared<Object>(*e));
    }
    // Nothing in this array has changed up to here, so an exception during copying leaves it as it
    // was. The old elements are released when the local vector goes out of scope.
    elements.swap(copies);
    return *this;
}

ObjectPtr Array::Get(std::size_t index) const
{
    if (index >= elements.size()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Array::Get");
    return elements[index];
}

void Array::PushBack(ObjectPtr object)
{
    if (!object || object->IsStream()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Array::PushBack");
    elements.push_back(std::move(object));
}

void Array::Insert(std::size_t index, ObjectPtr object)
{
    // An index equal to the size is accepted, unlike in Get and Erase, because it names the place
    // after the last element.
    if (!object || object->IsStream() || index > elements.size())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Array::Insert");
    elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
}

void Array::Erase(std::size_t index)
{
    if (index >= elements.size()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Array::Erase");
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(index));
}

// ----------------------------------------------------------- Dictionary

Dictionary::Dictionary(const Dictionary& other)
{
    if (other.count == 0) return;
    entries = std::make_unique<Entry[]>(other.count);
    capacity = other.count;
    for (std::uint32_t i = 0; i < other.count; ++i) {
        const Entry& src = other.entries[i];
        if (!src.value) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Dictionary::Dictionary");
        entries[i].key = src.key;
        entries[i].value = std::make_shared<Object>(*src.value);
        // The count follows the filled slots, so it never covers an entry whose value has not been
        // set.
        count = i + 1;
    }
    // The index holds positions by key hash and is built afresh from the copied keys, not taken
    // over from the source.
    RebuildIndex();
}

// Copies the entries aside, then picks one of three ways to install them. With capacity 6 and 5
// entries, a source of 2 overwrites slots 0 and 1, resets slots 2 to 4 and keeps the capacity at
// 6. A source larger than the capacity brings its own array, sized exactly.
Dictionary& Dictionary::operator=(const Dictionary& other)
{
    // The count is read into a local below and the source is not touched once installing starts,
    // since releasing an old value may destroy it.
    if (this == &other) return *this;
    // Copy first: the source may sit inside one of the values released here.
    const std::uint32_t n = other.count;
    std::unique_ptr<Entry[]> copies = n ? std::make_unique<Entry[]>(n) : nullptr;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Entry& src = other.entries[i];
        if (!src.value) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Dictionary::operator =");
        copies[i].key = src.key;
        copies[i].value = std::make_shared<Object>(*src.value);
    }
    if (capacity >= n && n > 0) {
        for (std::uint32_t i = 0; i < n; ++i) entries[i] = std::move(copies[i]);
        // Slots past the new count are reset so that they do not keep old values alive out of
        // sight.
        for (std::uint32_t i = n; i < count; ++i) entries[i] = Entry();
        count = n;
    } else if (n == 0) {
        for (std::uint32_t i = 0; i < count; ++i) entries[i] = Entry();
        count = 0;
    } else {
        entries.swap(copies);
        count = capacity = n;
    }
    RebuildIndex();
    return *this;
}

Dictionary::Dictionary(Dictionary&& other) noexcept
    : entries(std::move(other.entries)), count(other.count), capacity(other.capacity), index(std::move(other.index))
{
    // The entries are gone from the source, so its count must be zero too; otherwise Find would
    // walk into a null array.
    other.count = other.capacity = 0;
    other.DropIndex();
}

Dictionary& Dictionary::operator=(Dictionary&& other) noexcept
{
    if (this != &other) {
        // Parks the present contents until the end of this block. If the other dictionary sits
        // inside one of those values, it stays alive while its members are taken.
        Dictionary old(std::move(*this));
        entries = std::move(other.entries);
        count = other.count;
        capacity = other.capacity;
        index = std::move(other.index);
        other.count = other.capacity = 0;
        other.DropIndex();
    }
    return *this;
}

Dictionary::~Dictionary() = default;

// Returns the position of the key, or the count when it is absent; callers test against the count,
// never against a fixed marker.
std::uint32_t Dictionary::Find(std::string_view key) const noexcept
{
    if (!index.empty()) {
        const std::size_t mask = index.size() - 1;
        // The index size is a power of two, so the mask wraps the probe around. The loop ends
        // because at most half of the slots are in use, and a free slot proves the key absent.
        // That proof needs an index without gaps, which is why Remove rebuilds it instead of
        // freeing one slot.
        for (std::size_t slot = HashKey(key) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t pos = index[slot];
            if (pos == kNoSlot) return count;
            if (entries[pos].key == key) return pos;
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (entries[i].key == key) return i;
    }
    return count;
}

void Dictionary::RebuildIndex()
{
    if (count <= kIndexThreshold) {
        DropIndex();
        return;
    }
    // Doubles from 64 until at least half the slots are free: 17 entries need 34 and get 64, while
    // 33 entries need 66 and get 128.
    std::size_t size = 64;
    while (size < 2 * static_cast<std::size_t>(count)) size *= 2;
    if (index.size() != size) {
        // Dropped before the new one is allocated, so a failed allocation leaves no index at all,
        // and lookups scan, instead of one with outdated positions.
        DropIndex();
        index.assign(size, kNoSlot);
    } else {
        std::fill(index.begin(), index.end(), kNoSlot);
    }
    const std::size_t mask = size - 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t slot = HashKey(entries[i].key) & mask;
        while (index[slot] != kNoSlot) slot = (slot + 1) & mask;
        index[slot] = i;
    }
}

void Dictionary::IndexAdd(std::uint32_t position)
{
    // Called with the new entry already counted.
    if (index.empty() || 2 * static_cast<std::size_t>(count) > index.size()) {
        // Covers small dictionaries, where the rebuild returns at once, the 17th entry, which
        // creates the index, and growth past half full. After an earlier allocation failure the
        // index is empty, so the next new key tries to build it again.
        RebuildIndex();
        return;
    }
    const std::size_t mask = index.size() - 1;
    std::size_t slot = HashKey(entries[position].key) & mask;
    while (index[slot] != kNoSlot) slot = (slot + 1) & mask;
    index[slot] = position;
}

ObjectPtr Dictionary::Get(std::string_view key) const
{
    const std::uint32_t i = Find(key);
    if (i == count) return nullptr;
    if (!entries[i].value) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Dictionary::Get");
    return entries[i].value;
}

ObjectPtr Dictionary::GetAny(std::string_view key1, std::string_view key2, std::string_view key3) const
{
    // The earliest of the matching positions wins, whichever key names it.
    std::uint32_t i = Find(key1);
    // An absent key yields the count, which is larger than any position, so the minimum passes
    // over it. An empty second or third key means not given and is not looked up.
    if (!key2.empty()) i = std::min(i, Find(key2));
    if (!key3.empty()) i = std::min(i, Find(key3));
    if (i == count) return nullptr;
    if (!entries[i].value) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Dictionary::GetAny");
    return entries[i].value;
}

void Dictionary::Set(std::string_view key, ObjectPtr value)
{
    if (!value) {
        Remove(key);
        return;
    }
    // Checked before anything is changed, so a refused key or value leaves the dictionary as it
    // was.
    if (key.find('\0') != std::string_view::npos || value->IsStream())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Dictionary::Set");
    const std::uint32_t i = Find(key);
    if (i < count) {
        entries[i].value = std::move(value);
        return;
    }
    if (count == capacity) {
        // Three at a time while small; beyond the index threshold a geometric
        // step, so that filling a huge dictionary does not copy it over and over.
        const std::uint64_t step = count < kIndexThreshold ? 3 : count / 2;
        // Added in 64 bits so that a sum beyond the 32-bit count is seen by the test below and
        // does not wrap around.
        const std::uint64_t grown = std::uint64_t(count) + step;
        if (grown > std::numeric_limits<std::uint32_t>::max())
            CORVANE_THROW(ERR_OUT_OF_RANGE, "Corvane::Varn::COS::Dictionary::Set");
        Reserve(static_cast<std::uint32_t>(grown));
    }
    entries[count].key.assign(key);
    entries[count].value = std::move(value);
    // Must come before IndexAdd, which sizes the index from the count and, when it rebuilds,
    // enters only the counted entries.
    ++count;
    try {
        IndexAdd(count - 1);
    } catch (...) {
        // Without an index lookups still work, by scanning.
        DropIndex();
    }
}

void Dictionary::Remove(std::string_view key) noexcept
{
    const std::uint32_t i = Find(key);
    if (i == count) return;
    // Take the value out first, so that its release happens with the dictionary consistent.
    ObjectPtr released = std::move(entries[i].value);
    for (std::uint32_t j = i; j + 1 < count; ++j) entries[j] = std::move(entries[j + 1]);
    // Resets the slot left over after the shift, so no stale key or value lies beyond the count.
    entries[count - 1] = Entry();
    --count;
    // Positions after i moved down. Rebuilding in the same slot array needs no
    // allocation; dropping below the threshold frees it.
    if (!index.empty()) {
        try {
            RebuildIndex();
        } catch (...) {
            DropIndex();
        }
    }
}

void Dictionary::Clear() noexcept
{
    // The storage is held in a local until the function ends, so the dictionary is already empty
    // when the destructors of its values run.
    std::unique_ptr<Entry[]> old = std::move(entries);
    count = capacity = 0;
    DropIndex();
}

void Dictionary::Reserve(std::uint32_t n)
{
    if (capacity >= n) return;
    // The only step that can throw comes before any entry is moved. Positions do not change in the
    // move, so the index stays right without a rebuild.
    auto grown = std::make_unique<Entry[]>(n);
    for (std::uint32_t i = 0; i < count; ++i) grown[i] = std::move(entries[i]);
    entries = std::move(grown);
    capacity = n;
}

const Dictionary::Entry& Dictionary::operator[](std::size_t index) const
{
    if (index >= count) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Dictionary::operator []");
    return entries[index];
}

// --------------------------------------------------------------- Object

Object::Object() noexcept = default;

Object::Object(const ObjID& id) noexcept
    : refNumber(id.number), refGeneration(id.generation), kind(Kind::Reference)
{
}

Object::Object(bool value) : kind(Kind::Boolean), text(value ? "true" : "false") {}

Object::Object(std::int64_t value) : kind(Kind::Number)
{
    // The longest 64-bit values take 20 characters, sign included, so 24 always suffice and the
    // result needs no error check.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    text.assign(buf, res.ptr);
}

Object::Object(std::uint64_t value) : kind(Kind::Number)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    text.assign(buf, res.ptr);
}

Object::Object(double value) : kind(Kind::Number)
{
    if (!std::isfinite(value)) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Object::Object");
    text = FormatReal(value);
}

Object::Object(std::string bytes, bool isName) : kind(isName ? Kind::Name : Kind::String)
{
    if (isName && bytes.find('\0') != std::string::npos)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Object::Object");
    text = std::move(bytes);
}

Object::Object(std::nullptr_t) noexcept : kind(Kind::Null) {}

Object::Object(const Object& other)
{
    // Relies on the members holding their defaults: CopyTree leaves the parts of the target alone
    // where the source has no children.
    CopyTree(other, *this);
}

Object& Object::operator=(const Object& other)
{
    if (this != &other) {
        // Copy first: the source may be a child of this object.
        Object copy(other);
        // The copy now holds the old contents and releases them at the end of the block, after the
        // source has been read. An exception while copying leaves this object unchanged.
        Swap(copy);
    }
    return *this;
}

Object::Object(Object&& other) noexcept
    : refNumber(other.refNumber),
      refGeneration(other.refGeneration),
      hexForm(other.hexForm),
      kind(other.kind),
      text(std::move(other.text)),
      parts(std::move(other.parts))
{
    other.refNumber = 0;
    other.refGeneration = 0;
    other.hexForm = false;
    other.kind = Kind::Keyword;
    // A moved-from string has an unspecified value, so it is cleared to make the source a true
    // fresh keyword.
    other.text.clear();
}

Object& Object::operator=(Object&& other) noexcept
{
    if (this != &other) {
        // Going through a local empties the source first and lets the old contents die last, so
        // moving a child into its own parent works.
        Object taken(std::move(other));
        Swap(taken);
    }
    return *this;
}

Object::~Object()
{
    // Scalars have no parts and skip the work list entirely.
    if (parts) DismantleChildren();
}

void Object::Swap(Object& other) noexcept
{
    std::swap(refNumber, other.refNumber);
    std::swap(refGeneration, other.refGeneration);
    std::swap(hexForm, other.hexForm);
    std::swap(kind, other.kind);
    text.swap(other.text);
    parts.swap(other.parts);
}

void Object::DismantleChildren() noexcept
{
    // Releasing a child the usual way would release its children from inside
    // its destructor, one stack frame per level. Instead, every child that is
    // about to die with nested containers is moved to a work list and emptied
    // there, so no destructor below this one meets more than plain leaves.
    // A use count of 1 means this tree holds the only owner, so nobody else
    // can take a new one meanwhile.
    std::vector<ObjectPtr> pending;
    auto collect = [&pending](Parts& p) {
        for (ObjectPtr& e : p.array.elements) {
            // Leaves stay where they are and go with their container; a child with other owners
            // merely loses this one. Moving a pointer out leaves an empty slot, which is
            // acceptable because the container is about to die.
            if (e && e->parts && e.use_count() == 1) pending.push_back(std::move(e));
        }
        for (std::uint32_t i = 0; i < p.dictionary.count; ++i) {
            ObjectPtr& v = p.dictionary.entries[i].value;
            if (v && v->parts && v.use_count() == 1) pending.push_back(std::move(v));
        }
    };
    try {
        collect(*parts);
        while (!pending.empty()) {
            ObjectPtr next = std::move(pending.back());
            pending.pop_back();
            // For [[[1]]] the outer array puts the middle one on the list. That one is popped,
            // hands over the innermost and dies at the end of this round with an empty slot, so
            // its own destructor finds nothing to descend into.
            collect(*next->parts);
        }
    } catch (...) {
        // Out of memory for the work list: what is left is released the usual way.
    }
}

void Object::CopyTree(const Object& from, Object& to)
{
    // Explicit work list instead of recursion: each step copies one object's
    // own fields and creates fresh, still empty children to be filled later.
    std::vector<std::pair<const Object*, Object*>> work;
    work.emplace_back(&from, &to);
    while (!work.empty()) {
        // Taken by value, since popping destroys the pair and later additions may move the list's
        // storage.
        const auto [src, dst] = work.back();
        work.pop_back();
        dst->refNumber = src->refNumber;
        dst->refGeneration = src->refGeneration;
        dst->hexForm = src->hexForm;
        dst->kind = src->kind;
        dst->text = src->text;
        if (!src->parts) continue;
        const COS::Array& sa = src->parts->array;
        const COS::Dictionary& sd = src->parts->dictionary;
        // A container whose parts are empty is copied without parts; the const accessors make the
        // two look alike.
        if (sa.elements.empty() && sd.count == 0) continue;
        dst->parts = std::make_unique<Parts>();
        std::vector<ObjectPtr>& da = dst->parts->array.elements;
        da.reserve(sa.elements.size());
        for (const ObjectPtr& e : sa.elements) {
            if (!e) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Array::Array");
            da.push_back(std::make_shared<Object>());
            // The raw pointers name the objects themselves, not the slots that own them, so they
            // stay valid while the lists grow.
            work.emplace_back(e.get(), da.back().get());
        }
        if (sd.count > 0) {
            COS::Dictionary& dd = dst->parts->dictionary;
            dd.entries = std::make_unique<Dictionary::Entry[]>(sd.count);
            dd.capacity = sd.count;
            for (std::uint32_t i = 0; i < sd.count; ++i) {
                const Dictionary::Entry& se = sd.entries[i];
                if (!se.value) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Dictionary::Dictionary");
                dd.entries[i].key = se.key;
                dd.entries[i].value = std::make_shared<Object>();
                dd.count = i + 1;
                work.emplace_back(se.value.get(), dd.entries[i].value.get());
            }
            // Possible before the children are filled, because the index depends on the keys
            // alone.
            dd.RebuildIndex();
        }
    }
}

// Compares pairs from a work list and stops at the first difference. The hexadecimal flag is left
// out on purpose, being a matter of writing form and not of value.
bool Object::operator==(const Object& other) const
{
    std::vector<std::pair<const Object*, const Object*>> work;
    work.emplace_back(this, &other);
    while (!work.empty()) {
        const auto [a, b] = work.back();
        work.pop_back();
        // A shared subtree equals itself and is skipped without being walked.
        if (a == b) continue;
        if (a->kind != b->kind || a->refNumber != b->refNumber || a->refGeneration != b->refGeneration ||
            a->text != b->text)
            return false;
        const COS::Array& aa = a->GetArray();
        const COS::Array& ba = b->GetArray();
        if (aa.elements.size() != ba.elements.size()) return false;
        for (std::size_t i = 0; i < aa.elements.size(); ++i) {
            const Object* x = aa.elements[i].get();
            const Object* y = ba.elements[i].get();
            if (!x || !y) {
                if (x != y) return false;
                continue;
            }
            work.emplace_back(x, y);
        }
        const COS::Dictionary& ad = a->GetDictionary();
        const COS::Dictionary& bd = b->GetDictionary();
        if (ad.count != bd.count) return false;
        // Keys are unique, so equal counts and every key of one found in the
        // other means the same key set.
        for (std::uint32_t i = 0; i < ad.count; ++i) {
            // Looks the key up in the other dictionary, so << /A 1 /B 2 >> equals << /B 2 /A 1 >>.
            const std::uint32_t j = bd.Find(ad.entries[i].key);
            if (j == bd.count) return false;
            const Object* x = ad.entries[i].value.get();
            const Object* y = bd.entries[j].value.get();
            if (!x || !y) {
                if (x != y) return false;
                continue;
            }
            work.emplace_back(x, y);
        }
    }
    return true;
}

const COS::Array& Object::GetArray() const noexcept
{
    return parts ? parts->array : emptyArray;
}

COS::Array& Object::GetArray()
{
    // Creates the parts whatever the kind is, and does not change the kind. A caller that merely
    // reads should use the const form, which allocates nothing.
    if (!parts) parts = std::make_unique<Parts>();
    return parts->array;
}

const COS::Dictionary& Object::GetDictionary() const noexcept
{
    return parts ? parts->dictionary : emptyDictionary;
}

COS::Dictionary& Object::GetDictionary()
{
    if (!parts) parts = std::make_unique<Parts>();
    return parts->dictionary;
}

void Object::Clear() noexcept
{
    refNumber = 0;
    refGeneration = 0;
    hexForm = false;
    kind = Kind::Keyword;
    text.clear();
    // Released through a local, so that this object is already consistent
    // while the old children go (each child's destructor takes care of its
    // own descendants without recursion).
    std::unique_ptr<Parts> old = std::move(parts);
}

void Object::MakeName(std::string bytes)
{
    // Tested before Clear, so a refused name leaves the old value in place.
    if (bytes.find('\0') != std::string::npos) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Object::MakeName");
    Clear();
    text = std::move(bytes);
    kind = Kind::Name;
}

void Object::MakeArray() noexcept
{
    // No parts are created here, which is what lets this be noexcept; the first non-const access
    // makes them.
    Clear();
    kind = Kind::Array;
}

void Object::MakeDictionary() noexcept
{
    Clear();
    kind = Kind::Dictionary;
}

void Object::MakeStream(std::string data) noexcept
{
    // The data came in by value, so it has its own storage and survives the clearing of this
    // object's text.
    Clear();
    text = std::move(data);
    kind = Kind::Stream;
}

bool Object::ToBoolean() const
{
    if (kind != Kind::Boolean) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Object::ToBoolean");
    return text == "true";
}

std::int64_t Object::ToInt() const
{
    if (kind != Kind::Number) CORVANE_THROW(ERR_WRONG_FORMAT, "Corvane::Varn::COS::Object::ToInt");
    const std::size_t n = text.size();
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate the magnitude against the limit of the sign, so that the
    // most negative value is still exact.
    const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
    std::uint64_t magnitude = 0;
    bool anyDigit = false;
    for (; i < n && IsDigit(text[i]); ++i) {
        const unsigned d = static_cast<unsigned>(text[i] - '0');
        // Tests before multiplying, so the product cannot overflow. With the positive limit
        // 9223372036854775807 and 922337203685477580 read so far, a digit 7 gives the bound
        // 922337203685477580 and passes, while an 8 gives 922337203685477579 and raises.
        if (magnitude > (limit - d) / 10)
            CORVANE_THROW(ERR_OUT_OF_RANGE, "Corvane::Varn::COS::Object::ToInt", NumberTextForError(text));
        magnitude = magnitude * 10 + d;
        anyDigit = true;
    }
    if (i < n && text[i] == '.') {
        // Decimals are checked for form but dropped. They do count as digits, so ".5" gives 0 and
        // "5." gives 5, while "." alone is refused below.
        for (++i; i < n && IsDigit(text[i]); ++i) anyDigit = true;
    }
    if (!anyDigit || i != n) CORVANE_THROW(ERR_WRONG_FORMAT, "Corvane::Varn::COS::Object::ToInt");
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // The magnitude 2^63 does not fit in a signed 64-bit number, so the minimum is returned
    // directly instead of being negated.
    return magnitude == (std::uint64_t(1) << 63) ? std::numeric_limits<std::int64_t>::min()
                                                  : -static_cast<std::int64_t>(magnitude);
}

double Object::ToDouble() const
{
    if (kind != Kind::Number) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Object::ToDouble");
    // Text without a point takes the integer path, so its limits apply: a whole number beyond 64
    // bits raises ERR_OUT_OF_RANGE, and "1e5" raises ERR_WRONG_FORMAT.
    if (text.find('.') == std::string::npos) return static_cast<double>(ToInt());
    const double value = Bast::Str2Double(text);
    if (!std::isfinite(value))
        CORVANE_THROW(ERR_OUT_OF_RANGE, "Corvane::Varn::COS::Object::ToDouble", NumberTextForError(text));
    return value;
}

// ---------------------------------------------------------------- helpers

const char* GetKindName(Object::Kind kind) noexcept
{
    // Indexed by the numeric value of the kind, so the order must follow the enum. A value outside
    // it, which SetKind would accept, gives an empty string.
    static const char* const names[] = {"Keyword", "Reference",  "Boolean", "Number", "String",
                                        "Name",    "Array",      "Dictionary", "Stream", "Null"};
    const auto i = static_cast<std::uint32_t>(kind);
    return i < std::size(names) ? names[i] : "";
}

ObjectPtr NewName(std::string bytes) { return std::make_shared<Object>(std::move(bytes), true); }
ObjectPtr NewString(std::string bytes) { return std::make_shared<Object>(std::move(bytes), false); }

ObjectPtr NewKeyword(std::string word)
{
    auto o = std::make_shared<Object>();
    // No constructor takes a keyword; a fresh object already is one, so filling in the text is
    // enough.
    o->Text() = std::move(word);
    return o;
}

ObjectPtr NewArray()
{
    auto o = std::make_shared<Object>();
    o->MakeArray();
    return o;
}

ObjectPtr NewDictionary()
{
    auto o = std::make_shared<Object>();
    o->MakeDictionary();
    return o;
}

ObjectPtr NewNull() { return std::make_shared<Object>(nullptr); }

// Visits containers from a stack, marks the missing references in each and rebuilds only those
// with a mark. With object 2 missing, [1 0 R 5 2 0 R] becomes [1 0 R 5 null]. When the top object
// is itself a reference it is left alone, since it has no container to be taken from.
void DropDanglingReferences(Object& top, const std::function<bool(const Object& reference)>& missing)
{
    // An explicit stack: nesting depth never reaches the call stack.
    std::vector<Object*> pending{&top};
    // Stays empty until the first missing reference turns up, so emptiness means nothing to
    // rebuild. Later resizes ask for the same length and keep the marks already set.
    std::vector<bool> dangling;
    while (!pending.empty()) {
        Object* o = pending.back();
        pending.pop_back();
        dangling.clear();
        if (o->IsArray()) {
            Array& array = o->GetArray();
            for (std::size_t i = 0; i < array.Count(); ++i) {
                const ObjectPtr& element = array.Get(i);
                if (element->IsReference()) {
                    if (missing(*element)) {
                        dangling.resize(array.Count());
                        dangling[i] = true;
                    }
                } else if (element->IsArray() || element->IsDictionary() || element->IsStream()) {
                    // The raw pointer outlives a rebuild of this array, because the new array
                    // shares the same child objects.
                    pending.push_back(element.get());
                }
            }
            if (dangling.empty()) continue;
            Array kept;
            kept.Reserve(array.Count());
            std::size_t i = 0;
            for (const ObjectPtr& element : array) kept.PushBack(dangling[i++] ? NewNull() : element);
            // The new array is complete before it replaces the old one, so an exception while
            // building it leaves this container whole.
            array = std::move(kept);
        } else if (o->IsDictionary() || o->IsStream()) {
            Dictionary& dict = o->GetDictionary();
            std::size_t i = 0;
            for (const auto& entry : dict) {
                if (entry.value->IsReference()) {
                    if (missing(*entry.value)) {
                        dangling.resize(dict.Count());
                        dangling[i] = true;
                    }
                } else if (entry.value->IsArray() || entry.value->IsDictionary() || entry.value->IsStream()) {
                    pending.push_back(entry.value.get());
                }
                // Must advance for every entry, references or not, to keep the marks aligned with
                // the second pass.
                ++i;
            }
            if (dangling.empty()) continue;
            Dictionary kept;
            // Room for all entries is taken up front, so the calls to Set below never have to grow
            // the storage.
            kept.Reserve(static_cast<std::uint32_t>(std::min<std::size_t>(dict.Count(), UINT32_MAX)));
            i = 0;
            for (const auto& entry : dict)
                if (!dangling[i++]) kept.Set(entry.key, entry.value);
            dict = std::move(kept);
        }
    }
}

}  // namespace Corvane::Varn::COS
