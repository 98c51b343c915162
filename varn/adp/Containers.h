#pragma once
// Typed arrays and dictionaries: PDF arrays and dictionaries whose elements
// are typed objects, held as vectors and maps of typed handles.
//
//   Array<H>              items: one handle per element, empty where the
//                         element was of no use; length and order kept
//   Array2<HA, HB>        items: pairs, at most one handle set
//   FixedArray2<HA, HB>   items: pairs of consecutive elements, both set
//   Dictionary<H>         entries: key -> handle
//   Dictionary2<HA, HB>   entries1, entries2: a key in at most one map
//   Dictionary3<HA, HB, HC>  entries1 .. entries3
//
// The template arguments are typed handles (Memory::SwapablePtr<X>); the
// elements come from the typed-handle factory GetSwapablePtr<X>. Keys are
// the name bytes without "/"; the maps are in byte order, so a written
// dictionary has the keys of its first map in that order, then those of the
// next. Users change the vectors and maps directly.
//
// Nothing of the file is lost on write-back: a dictionary entry that no map
// took is kept and written after the maps (unless a map now holds its key);
// an array element that no handle took writes back its own value instead of
// null wherever its place among the handles can still be found (see
// KeptElements): erasing, inserting or moving handles keeps it.
//
// Loading constructors read leniently, as every typed class does: a direct
// element whose class refuses to be built (a font dictionary without
// Subtype) is kept untyped as it was read, its errors collected (Skipped),
// and the rest is typed. Fill with the strict flag raises instead.

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/Accessors.h"
#include "varn/adp/Bases.h"
#include "varn/adp/Document.h"
#include "varn/adp/Memory.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::ADP {

// ---------------------------------------------------------------- type names

namespace Detail {

// A demangled C++ type name in the form error records use for template
// instantiations: class types of template arguments marked "class ", no space
// after a comma, a space between closing brackets.
std::string ToQualifiedForm(std::string_view demangled);

}  // namespace Detail

// How a factory treats references to a container instantiation; the typed
// dictionary holding the container through a handle specialises it before
// first use where it needs another policy.
template <class C>
inline constexpr ReferencePolicy containerReferencePolicy = ReferencePolicy::CheckOnRequest;

// ---------------------------------------------------------------- helpers

namespace Detail {

template <class H>
struct HandleTraits;
template <class X>
struct HandleTraits<Memory::SwapablePtr<X>> {
    using Target = X;
};

template <class H>
concept TypedHandle = requires { typename HandleTraits<H>::Target; };

template <TypedHandle H>
H MakeElement(Document& doc, const COS::ObjectPtr& value, bool check)
{
    return GetSwapablePtr<typename HandleTraits<H>::Target>(doc, value, check);
}

// The elements a lenient Fill kept untyped because their construction
// raised: how many, and the errors they raised, in file order.
class SkippedElements {
public:
    std::size_t Count() const noexcept { return count; }
    const Bast::Errors& Errors() const noexcept { return errors; }
    void Add(const Bast::Errors& e)
    {
        ++count;
        errors.insert(errors.end(), e.begin(), e.end());
    }

private:
    std::size_t count = 0;
    Bast::Errors errors;
};

// MakeElement, except that reading leniently an element whose construction
// raises gives an empty handle and is noted in skipped (*raised set).
template <TypedHandle H>
H MakeElementOrSkip(Document& doc, const COS::ObjectPtr& value, bool check, bool strict, bool& raised,
                    Bast::Errors& errors)
{
    if (strict) return MakeElement<H>(doc, value, check);
    try {
        return MakeElement<H>(doc, value, check);
    } catch (const Bast::Errors& e) {
        raised = true;
        errors.insert(errors.end(), e.begin(), e.end());
        return {};
    }
}

// "<container>::Fill", kept for the life of the program (error records hold
// the text, not a copy).
template <class C>
const char* FillFunctionName()
{
    static const std::string name = TypeName<C>::Get() + "::Fill";
    return name.c_str();
}

// The start of every Fill: an empty value, an unreadable reference (lenient)
// or a value of the wrong kind (lenient) give an empty result; strict, a
// read error is raised as the store reports it and a wrong kind raises
// ERR_PDF_SYNTAX under function. Otherwise the resolved array or dictionary.
COS::ObjectPtr ResolveFillValue(Document& doc, bool strict, const COS::ObjectPtr& value, bool wantArray,
                                const char* function);

// The elements of a typed array that no handle took, kept for write-back in
// the place they hold among the array's handles. The layout after the last
// Fill gives each slot's identity (the record of its handle, null for an
// empty slot); an empty slot of the vector as it stands now takes the kept
// value of the empty slot at the same distance after the same handle (or
// after the start) in that layout, so erasing, inserting and moving handles
// keep every value that still has its place. A slot whose place cannot be
// found writes null. The records of the layout are shared, so no identity is
// reused while it is kept.
class KeptElements {
public:
    bool Empty() const noexcept { return layout.empty(); }
    void Clear() noexcept
    {
        layout.clear();
        values.clear();
        holds.clear();
    }
    // values: one per slot of layout, empty where none is kept.
    void Set(std::vector<const void*> current, std::vector<COS::ObjectPtr> kept, std::vector<Memory::RefPtr> shared);
    // The kept value for each slot of current (empty where none), linear in
    // the sizes.
    std::vector<COS::ObjectPtr> Place(const std::vector<const void*>& current) const;

private:
    std::vector<const void*> layout;
    std::vector<COS::ObjectPtr> values;
    std::vector<Memory::RefPtr> holds;
};

// A fresh copy of a kept value (the value stays shared with the file layer).
COS::ObjectPtr CopyValue(const COS::ObjectPtr& value);

// The entries of a typed dictionary that no map took, in file order.
class KeptEntries {
public:
    void Keep(const std::string& key, const COS::ObjectPtr& value);
    void Forget(const std::string& key) noexcept;
    // Whether an entry of the key is kept (a null value counts as none).
    bool Has(std::string_view key) const;
    // Appends copies of the kept entries whose keys out does not hold.
    void WriteMissing(COS::Dictionary& out) const;
    // Adds the keys of the kept entries (a null value counts as none).
    void AddKeys(std::set<std::string>& out) const;

private:
    COS::ObjectPtr entries;  // a dictionary, made on first need
};

// Fills the maps from the entries of dict: each entry goes to the first map
// whose class takes it (the first class asked with the check flag
// firstChecked, the others without), the rest to kept. A later Fill replaces
// a handle under the same key in any map. Strict, nothing changes when an
// element's construction raises; lenient, such an entry is asked of no
// further class, kept as it is and noted in skipped.
template <class... Maps>
void FillMaps(Document& doc, const COS::Object& dict, bool firstChecked, bool strict, KeptEntries& kept,
              SkippedElements& skipped, Maps&... maps)
{
    std::tuple<std::vector<std::pair<const std::string*, typename Maps::mapped_type>>...> taken;
    std::vector<const COS::DictionaryEntry*> refused;
    std::vector<Bast::Errors> raisedErrors;
    for (const COS::DictionaryEntry& e : dict.GetDictionary()) {
        bool done = false;
        bool raised = false;
        Bast::Errors errors;
        std::size_t index = 0;
        std::apply(
            [&](auto&... lists) {
                (
                    [&](auto& list) {
                        const bool check = index++ == 0 && firstChecked;
                        if (done || raised) return;
                        auto handle = MakeElementOrSkip<typename std::decay_t<decltype(list)>::value_type::second_type>(
                            doc, e.value, check, strict, raised, errors);
                        if (!handle) return;
                        list.emplace_back(&e.key, std::move(handle));
                        done = true;
                    }(lists),
                    ...);
            },
            taken);
        if (!done) refused.push_back(&e);
        if (raised) raisedErrors.push_back(std::move(errors));
    }
    // Every element is built: from here on nothing raises but allocation.
    std::apply(
        [&](auto&... lists) {
            (
                [&](auto& list, auto& map) {
                    for (auto& [key, handle] : list) {
                        (maps.erase(*key), ...);
                        map.insert_or_assign(*key, std::move(handle));
                        kept.Forget(*key);
                    }
                }(lists, maps),
                ...);
        },
        taken);
    for (const COS::DictionaryEntry* e : refused) kept.Keep(e->key, e->value);
    for (const Bast::Errors& e : raisedErrors) skipped.Add(e);
}

// The write-back of the maps: each map in key order, one after the other,
// then the kept entries whose keys no map holds.
template <class... Maps>
COS::ObjectPtr SaveMaps(const KeptEntries& kept, const Maps&... maps)
{
    COS::ObjectPtr out = COS::NewDictionary();
    COS::Dictionary& dict = out->GetDictionary();
    (
        [&](const auto& map) {
            for (const auto& [key, handle] : map) SaveSerializeToDictionary(dict, key, handle);
        }(maps),
        ...);
    kept.WriteMissing(dict);
    return out;
}

}  // namespace Detail

// ---------------------------------------------------------------- arrays
//
// The members that read and write are defined after the classes, out of
// line. A header whose classes hold a container declares that instantiation
// extern (extern template class Array<...>;) and ContainerInstances.cpp
// instantiates it once, so that the units which only use the class do not
// compile the container's reading and writing again. Containers no header
// declares are instantiated where they are used, as any template is.

template <Detail::TypedHandle H>
class Array : public ArrayBase {
public:
    Array() noexcept = default;
    // An array, else ERR_WRONG_PARAM; then Fill, lenient.
    Array(Document& doc, const COS::ObjectPtr& object);

    // Appends one handle per element of the array value (or the array it
    // refers to), empty where the factory refused the element; true when the
    // value was an array. An element whose construction raises: strict, the
    // error passes on and nothing changes; lenient, its handle is empty, it
    // is kept as read and noted in Skipped.
    bool Fill(Document& doc, bool strict, const COS::ObjectPtr& value);
    // The elements lenient Fills kept untyped because they could not be built.
    const Detail::SkippedElements& Skipped() const noexcept { return skipped; }

    void SaveSerialize(COS::ObjectPtr& out) const override;
    // Reaches each handle held (the typed walk).
    void Walk(TypedWalk& walk) const;

    std::vector<H> items;

    static constexpr ReferencePolicy referencePolicy = containerReferencePolicy<Array>;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsArray(); }

private:
    std::vector<const void*> Layout() const;
    void KeepPlaced(std::vector<COS::ObjectPtr> placed);

    Detail::KeptElements kept;
    Detail::SkippedElements skipped;
};

// One element of an Array2: a handle of either class, at most one set.
template <class HA, class HB>
struct Array2Item {
    HA first;
    HB second;
};

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
class Array2 : public ArrayBase {
public:
    using Item = Array2Item<HA, HB>;

    Array2() noexcept = default;
    // An array, else ERR_WRONG_PARAM; then Fill, lenient.
    Array2(Document& doc, const COS::ObjectPtr& object);

    // Appends one item per element: both factories are asked with the check
    // flag set; an element both take raises ERR_PDF_STRUCTURE when strict and
    // gives an empty item otherwise, as does an element neither takes. An
    // element whose construction raises is treated as Array's Fill does.
    bool Fill(Document& doc, bool strict, const COS::ObjectPtr& value);
    // The elements lenient Fills kept untyped because they could not be built.
    const Detail::SkippedElements& Skipped() const noexcept { return skipped; }

    void SaveSerialize(COS::ObjectPtr& out) const override;
    // Reaches each handle held (the typed walk).
    void Walk(TypedWalk& walk) const;

    std::vector<Item> items;

    static constexpr ReferencePolicy referencePolicy = containerReferencePolicy<Array2>;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsArray(); }

private:
    // One identity per item: the record of whichever handle is set.
    std::vector<const void*> Layout() const;

    Detail::KeptElements kept;
    Detail::SkippedElements skipped;
};

// One pair of a FixedArray2: both handles set after loading.
template <class HA, class HB>
struct FixedArray2Item {
    HA first;
    HB second;
};

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
class FixedArray2 : public ArrayBase {
public:
    using Item = FixedArray2Item<HA, HB>;

    FixedArray2() noexcept = default;
    // An array, else ERR_WRONG_PARAM. Elements are taken in consecutive
    // pairs (a last unpaired one is ignored), each asked with the check flag
    // set; a pair is kept only when both are taken. A pair with an element
    // whose construction raises is left out and noted in Skipped.
    FixedArray2(Document& doc, const COS::ObjectPtr& object);
    const Detail::SkippedElements& Skipped() const noexcept { return skipped; }

    // The pairs whose handles are both set, one element after the other.
    void SaveSerialize(COS::ObjectPtr& out) const override;
    // Reaches each handle held (the typed walk).
    void Walk(TypedWalk& walk) const;

    std::vector<Item> items;

    static constexpr ReferencePolicy referencePolicy = containerReferencePolicy<FixedArray2>;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsArray(); }

private:
    Detail::SkippedElements skipped;
};

// ---------------------------------------------------------------- dictionaries

template <Detail::TypedHandle H>
class Dictionary : public DictionaryBase {
public:
    using Map = std::map<std::string, H>;

    Dictionary() noexcept = default;
    // A dictionary, else ERR_PDF_SYNTAX; then Fill, lenient.
    Dictionary(Document& doc, const COS::ObjectPtr& object);

    // Stores every entry the factory takes (asked without the check flag)
    // under its key, replacing one stored before; true when the value was a
    // dictionary. An entry whose construction raises: strict, the error
    // passes on and nothing changes; lenient, it is kept as read (written
    // back unchanged) and noted in Skipped.
    bool Fill(Document& doc, bool strict, const COS::ObjectPtr& value);

    void SaveSerialize(COS::ObjectPtr& out) const override;
    // Reaches each handle held (the typed walk).
    void Walk(TypedWalk& walk) const;

    Map entries;

    static constexpr ReferencePolicy referencePolicy = containerReferencePolicy<Dictionary>;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsDictionary(); }

    // The entries lenient Fills kept untyped because they could not be built.
    const Detail::SkippedElements& Skipped() const noexcept { return skipped; }
    // Whether the dictionary read had an entry of the key that no handle
    // holds: a value of no kind the class takes, kept as it was read.
    bool KeepsUntyped(std::string_view key) const { return kept.Has(key); }
    // Adds the keys of the entries kept as read: they are written back
    // under those names.
    void KeptKeys(std::set<std::string>& out) const { kept.AddKeys(out); }

private:
    Detail::KeptEntries kept;
    Detail::SkippedElements skipped;
};

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
class Dictionary2 : public DictionaryBase {
public:
    Dictionary2() noexcept = default;
    // A dictionary, else ERR_PDF_SYNTAX; then Fill, lenient.
    Dictionary2(Document& doc, const COS::ObjectPtr& object);

    // Offers each entry to the first class (check flag set), then to the
    // second (without); the first taker's map holds it.
    bool Fill(Document& doc, bool strict, const COS::ObjectPtr& value);

    void SaveSerialize(COS::ObjectPtr& out) const override;
    // Reaches each handle held (the typed walk).
    void Walk(TypedWalk& walk) const;

    std::map<std::string, HA> entries1;
    std::map<std::string, HB> entries2;

    static constexpr ReferencePolicy referencePolicy = containerReferencePolicy<Dictionary2>;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsDictionary(); }

    // The entries lenient Fills kept untyped because they could not be built.
    const Detail::SkippedElements& Skipped() const noexcept { return skipped; }
    // Adds the keys of the entries kept as read (no class took them): they
    // are written back under those names.
    void KeptKeys(std::set<std::string>& out) const { kept.AddKeys(out); }

private:
    Detail::KeptEntries kept;
    Detail::SkippedElements skipped;
};

template <Detail::TypedHandle HA, Detail::TypedHandle HB, Detail::TypedHandle HC>
class Dictionary3 : public DictionaryBase {
public:
    Dictionary3() noexcept = default;
    // A dictionary, else ERR_PDF_SYNTAX; then Fill, lenient.
    Dictionary3(Document& doc, const COS::ObjectPtr& object);

    // As Dictionary2, the third class asked last, also without the flag.
    bool Fill(Document& doc, bool strict, const COS::ObjectPtr& value);

    void SaveSerialize(COS::ObjectPtr& out) const override;
    // Reaches each handle held (the typed walk).
    void Walk(TypedWalk& walk) const;

    std::map<std::string, HA> entries1;
    std::map<std::string, HB> entries2;
    std::map<std::string, HC> entries3;

    static constexpr ReferencePolicy referencePolicy = containerReferencePolicy<Dictionary3>;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsDictionary(); }

    // The entries lenient Fills kept untyped because they could not be built.
    const Detail::SkippedElements& Skipped() const noexcept { return skipped; }
    // Adds the keys of the entries kept as read (no class took them): they
    // are written back under those names.
    void KeptKeys(std::set<std::string>& out) const { kept.AddKeys(out); }

private:
    Detail::KeptEntries kept;
    Detail::SkippedElements skipped;
};

// ---------------------------------------------------------------- Array

template <Detail::TypedHandle H>
Array<H>::Array(Document& doc, const COS::ObjectPtr& object) : ArrayBase(doc, object)
{
    Fill(doc, false, object);
}

template <Detail::TypedHandle H>
bool Array<H>::Fill(Document& doc, bool strict, const COS::ObjectPtr& value)
{
    const COS::ObjectPtr array = Detail::ResolveFillValue(doc, strict, value, true, Detail::FillFunctionName<Array>());
    if (!array) return false;
    std::vector<H> added;
    added.reserve(array->GetArray().Count());
    std::vector<COS::ObjectPtr> refused;
    std::vector<Bast::Errors> raisedErrors;
    for (const COS::ObjectPtr& element : array->GetArray()) {
        bool raised = false;
        Bast::Errors errors;
        added.push_back(Detail::MakeElementOrSkip<H>(doc, element, false, strict, raised, errors));
        refused.push_back(!added.back() && !element->IsNull() ? element : COS::ObjectPtr());
        if (raised) raisedErrors.push_back(std::move(errors));
    }
    std::vector<COS::ObjectPtr> placed = kept.Place(Layout());
    items.insert(items.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    placed.insert(placed.end(), refused.begin(), refused.end());
    KeepPlaced(std::move(placed));
    for (const Bast::Errors& e : raisedErrors) skipped.Add(e);
    return true;
}

template <Detail::TypedHandle H>
void Array<H>::SaveSerialize(COS::ObjectPtr& out) const
{
    const std::vector<COS::ObjectPtr> placed = kept.Empty() ? std::vector<COS::ObjectPtr>() : kept.Place(Layout());
    COS::ObjectPtr array = COS::NewArray();
    COS::Array& a = array->GetArray();
    a.Reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        COS::ObjectPtr element;
        if (!items[i] && i < placed.size()) element = Detail::CopyValue(placed[i]);
        if (!element) SaveSerializeToObject(element, items[i]);
        a.PushBack(std::move(element));
    }
    out = std::move(array);
}

template <Detail::TypedHandle H>
std::vector<const void*> Array<H>::Layout() const
{
    std::vector<const void*> layout;
    layout.reserve(items.size());
    for (const H& h : items) layout.push_back(h.GetRep());
    return layout;
}

template <Detail::TypedHandle H>
void Array<H>::KeepPlaced(std::vector<COS::ObjectPtr> placed)
{
    if (std::none_of(placed.begin(), placed.end(), [](const COS::ObjectPtr& v) { return v != nullptr; })) {
        kept.Clear();
        return;
    }
    kept.Set(Layout(), std::move(placed), std::vector<Memory::RefPtr>(items.begin(), items.end()));
}

// ---------------------------------------------------------------- Array2

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
Array2<HA, HB>::Array2(Document& doc, const COS::ObjectPtr& object) : ArrayBase(doc, object)
{
    Fill(doc, false, object);
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
bool Array2<HA, HB>::Fill(Document& doc, bool strict, const COS::ObjectPtr& value)
{
    const char* function = Detail::FillFunctionName<Array2>();
    const COS::ObjectPtr array = Detail::ResolveFillValue(doc, strict, value, true, function);
    if (!array) return false;
    std::vector<Item> added;
    added.reserve(array->GetArray().Count());
    std::vector<COS::ObjectPtr> refused;
    std::vector<Bast::Errors> raisedErrors;
    for (const COS::ObjectPtr& element : array->GetArray()) {
        bool raised = false;
        Bast::Errors errors;
        Item item;
        item.first = Detail::MakeElementOrSkip<HA>(doc, element, true, strict, raised, errors);
        if (!raised) item.second = Detail::MakeElementOrSkip<HB>(doc, element, true, strict, raised, errors);
        if (raised) {
            item = Item{};
            raisedErrors.push_back(std::move(errors));
        } else if (item.first && item.second) {
            if (strict) CORVANE_THROW(ERR_PDF_STRUCTURE, function, Bast::ToWStr(added.size()));
            item = Item{};
        }
        refused.push_back(!item.first && !item.second && !element->IsNull() ? element : COS::ObjectPtr());
        added.push_back(std::move(item));
    }
    std::vector<COS::ObjectPtr> placed = kept.Place(Layout());
    items.insert(items.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    placed.insert(placed.end(), refused.begin(), refused.end());
    if (std::none_of(placed.begin(), placed.end(), [](const COS::ObjectPtr& v) { return v != nullptr; })) {
        kept.Clear();
    } else {
        std::vector<Memory::RefPtr> shared;
        shared.reserve(2 * items.size());
        for (const Item& item : items) {
            shared.push_back(item.first);
            shared.push_back(item.second);
        }
        kept.Set(Layout(), std::move(placed), std::move(shared));
    }
    for (const Bast::Errors& e : raisedErrors) skipped.Add(e);
    return true;
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
void Array2<HA, HB>::SaveSerialize(COS::ObjectPtr& out) const
{
    const std::vector<COS::ObjectPtr> placed = kept.Empty() ? std::vector<COS::ObjectPtr>() : kept.Place(Layout());
    COS::ObjectPtr array = COS::NewArray();
    COS::Array& a = array->GetArray();
    a.Reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        COS::ObjectPtr element;
        if (item.first) {
            SaveSerializeToObject(element, item.first);
        } else if (item.second) {
            SaveSerializeToObject(element, item.second);
        } else {
            if (i < placed.size()) element = Detail::CopyValue(placed[i]);
            if (!element) element = COS::NewNull();
        }
        a.PushBack(std::move(element));
    }
    out = std::move(array);
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
std::vector<const void*> Array2<HA, HB>::Layout() const
{
    std::vector<const void*> layout;
    layout.reserve(items.size());
    for (const Item& item : items)
        layout.push_back(item.first ? static_cast<const void*>(item.first.GetRep()) : item.second.GetRep());
    return layout;
}

// ---------------------------------------------------------------- FixedArray2

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
FixedArray2<HA, HB>::FixedArray2(Document& doc, const COS::ObjectPtr& object) : ArrayBase(doc, object)
{
    const COS::Array& a = object->GetArray();
    items.reserve(a.Count() / 2);
    for (std::size_t i = 0; i + 1 < a.Count(); i += 2) {
        bool raised = false;
        Bast::Errors errors;
        Item item;
        item.first = Detail::MakeElementOrSkip<HA>(doc, a.Get(i), true, false, raised, errors);
        if (!raised) item.second = Detail::MakeElementOrSkip<HB>(doc, a.Get(i + 1), true, false, raised, errors);
        if (raised) {
            skipped.Add(errors);
            continue;
        }
        if (item.first && item.second) items.push_back(std::move(item));
    }
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
void FixedArray2<HA, HB>::SaveSerialize(COS::ObjectPtr& out) const
{
    COS::ObjectPtr array = COS::NewArray();
    COS::Array& a = array->GetArray();
    for (const Item& item : items) {
        if (!item.first || !item.second) continue;
        COS::ObjectPtr element;
        SaveSerializeToObject(element, item.first);
        a.PushBack(std::move(element));
        SaveSerializeToObject(element, item.second);
        a.PushBack(std::move(element));
    }
    out = std::move(array);
}

// ---------------------------------------------------------------- Dictionary

template <Detail::TypedHandle H>
Dictionary<H>::Dictionary(Document& doc, const COS::ObjectPtr& object) : DictionaryBase(doc, object)
{
    Fill(doc, false, object);
}

template <Detail::TypedHandle H>
bool Dictionary<H>::Fill(Document& doc, bool strict, const COS::ObjectPtr& value)
{
    const COS::ObjectPtr dict =
        Detail::ResolveFillValue(doc, strict, value, false, Detail::FillFunctionName<Dictionary>());
    if (!dict) return false;
    Detail::FillMaps(doc, *dict, false, strict, kept, skipped, entries);
    return true;
}

template <Detail::TypedHandle H>
void Dictionary<H>::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Detail::SaveMaps(kept, entries);
}

// ---------------------------------------------------------------- Dictionary2

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
Dictionary2<HA, HB>::Dictionary2(Document& doc, const COS::ObjectPtr& object) : DictionaryBase(doc, object)
{
    Fill(doc, false, object);
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
bool Dictionary2<HA, HB>::Fill(Document& doc, bool strict, const COS::ObjectPtr& value)
{
    const COS::ObjectPtr dict =
        Detail::ResolveFillValue(doc, strict, value, false, Detail::FillFunctionName<Dictionary2>());
    if (!dict) return false;
    Detail::FillMaps(doc, *dict, true, strict, kept, skipped, entries1, entries2);
    return true;
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
void Dictionary2<HA, HB>::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Detail::SaveMaps(kept, entries1, entries2);
}

// ---------------------------------------------------------------- Dictionary3

template <Detail::TypedHandle HA, Detail::TypedHandle HB, Detail::TypedHandle HC>
Dictionary3<HA, HB, HC>::Dictionary3(Document& doc, const COS::ObjectPtr& object) : DictionaryBase(doc, object)
{
    Fill(doc, false, object);
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB, Detail::TypedHandle HC>
bool Dictionary3<HA, HB, HC>::Fill(Document& doc, bool strict, const COS::ObjectPtr& value)
{
    const COS::ObjectPtr dict =
        Detail::ResolveFillValue(doc, strict, value, false, Detail::FillFunctionName<Dictionary3>());
    if (!dict) return false;
    Detail::FillMaps(doc, *dict, true, strict, kept, skipped, entries1, entries2, entries3);
    return true;
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB, Detail::TypedHandle HC>
void Dictionary3<HA, HB, HC>::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Detail::SaveMaps(kept, entries1, entries2, entries3);
}

// ---------------------------------------------------------------- the walk

template <Detail::TypedHandle H>
void Array<H>::Walk(TypedWalk& walk) const
{
    for (const H& h : items) Detail::Reach(walk, h);
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
void Array2<HA, HB>::Walk(TypedWalk& walk) const
{
    for (const auto& item : items) {
        Detail::Reach(walk, item.first);
        Detail::Reach(walk, item.second);
    }
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
void FixedArray2<HA, HB>::Walk(TypedWalk& walk) const
{
    for (const auto& item : items) {
        Detail::Reach(walk, item.first);
        Detail::Reach(walk, item.second);
    }
}

template <Detail::TypedHandle H>
void Dictionary<H>::Walk(TypedWalk& walk) const
{
    for (const auto& [key, h] : entries) Detail::Reach(walk, h);
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB>
void Dictionary2<HA, HB>::Walk(TypedWalk& walk) const
{
    for (const auto& [key, h] : entries1) Detail::Reach(walk, h);
    for (const auto& [key, h] : entries2) Detail::Reach(walk, h);
}

template <Detail::TypedHandle HA, Detail::TypedHandle HB, Detail::TypedHandle HC>
void Dictionary3<HA, HB, HC>::Walk(TypedWalk& walk) const
{
    for (const auto& [key, h] : entries1) Detail::Reach(walk, h);
    for (const auto& [key, h] : entries2) Detail::Reach(walk, h);
    for (const auto& [key, h] : entries3) Detail::Reach(walk, h);
}

}  // namespace Corvane::Varn::ADP
