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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "varn/adp/Accessors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Memory.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

namespace Detail {

// typeid's name of a type, demangled, in the form error records use
// (Containers.h).
std::string QualifiedTypeName(const std::type_info& type);
// A qualified name without the library's namespace (Walk.cpp).
std::string ShortTypeName(std::string qualified);

}  // namespace Detail

// The qualified name of a type for error records; specialise it where the
// generic one does not suit.
template <class T>
struct TypeName {
    static std::string Get() { return Detail::QualifiedTypeName(typeid(T)); }
};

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

namespace Detail {
// One address per typed class, naming the check an object passed.
template <class T>
inline constexpr char kCheckTag = 0;
}  // namespace Detail

// The core shared by every GetSwapablePtr: an empty value gives an empty
// handle; a reference is bound unread to the store's record, or (checked)
// read at once (a stream's data left encoded) and bound only when it reads without error and
// T::Accepts(object, false), a check not repeated while the object stays unchanged; a direct value with T::Accepts(value, true) is
// built now (its constructor may raise); anything else gives an empty
// handle. Wrong kinds never raise.
// T provides: static constexpr ReferencePolicy referencePolicy and
// static bool Accepts(const COS::Object&, bool direct).
namespace Detail {
// The object an unchanged, loaded dictionary or stream was read from; null
// when there is none to test.
const COS::Object* LoadedSource(const Memory::ObjRep* rep) noexcept;
}  // namespace Detail

template <class T>
Memory::SwapablePtr<T> MakeTypedHandle(Document& doc, const COS::ObjectPtr& value, bool check)
{
    if (!value) return {};
    if (value->IsReference()) {
        const bool read = T::referencePolicy == ReferencePolicy::AlwaysChecked ||
                          (T::referencePolicy == ReferencePolicy::CheckOnRequest && check);
        if (!value->GetID().IsValid()) return {};
        Memory::ObjRepPtr record = doc.GetObjectPtr(*value);
        Memory::ObjRep* rep = record.GetRep();
        // An unchanged object that passed this class's check is not read
        // again: a dictionary shared by many objects (the resources of a
        // thousand forms) is read once, not once for every reference to it.
        const void* const tag = &Detail::kCheckTag<T>;
        // A class whose test excludes another's (a page is never a page-tree
        // node) refuses at once an unchanged object that passed the other's.
        if constexpr (requires { T::ExcludedBy(tag); }) {
            if (read && rep && !rep->modified && rep->acceptedBy && T::ExcludedBy(rep->acceptedBy)) return {};
        }
        if (read && !(rep && !rep->modified && rep->acceptedBy == tag)) {
            // The class test looks at the object alone: nothing is decoded.
            // An unchanged object already loaded is tested on the very
            // object it was read from, without reading it again.
            const COS::Object* loaded = Detail::LoadedSource(rep);
            if (loaded) {
                if (!T::Accepts(*loaded, false)) return {};
            } else {
                COS::ObjectPtr found;
                const Bast::Errors errors = doc.PeekClassState(value, found);
                if (!errors.empty() || !found || !T::Accepts(*found, false)) return {};
            }
            if (rep && !rep->modified) rep->acceptedBy = tag;
        }
        return Memory::SwapablePtr<T>(std::move(record));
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

// ---------------------------------------------------------------- key tables
//
// A typed dictionary or stream class declares its keys once, in a table:
//
//     class Dictionary_Border : public TypedDictionary<Dictionary_Border> {
//     public:
//         Dictionary_Border() { SetKeyDefaults(); }
//         Dictionary_Border(Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o) { ReadKeys(doc); }
//         double width;
//         std::string style;
//         static constexpr KeyDef keys[] = {
//             Key<&Dictionary_Border::width>("W", optional, 1),
//             NameKey<&Dictionary_Border::style>("S", optional, "S"),
//         };
//     };
//
// Each entry names the key (once), the member, the member's kind (found from
// the member's type: bool, the integer types, double, std::string (a string,
// or a name through NameKey), std::wstring (text; a std::optional of it
// where an empty text and none differ), vectors of numbers and of strings
// or names, typed handles Memory::SwapablePtr<T>, and OneOf for a key of
// several forms), whether the key is required, and its default. A
// key appears in a table once: one member holds it, whatever its form.
// From the table the base
//   reads     every key into its member, leniently: a value of the wrong
//             kind (or a direct value its class refuses) leaves the member at
//             its default and stays in the source, to be written back as it
//             was; strictly, it raises;
//   validates required keys (ValidateKeys; strict reading raises);
//   writes    starting from the source's entries: a key whose member still
//             holds what its source value reads as keeps that value byte for
//             byte (3.7 read into an integer stays 3.7 while the integer is
//             3); a changed member is written anew; a handle emptied by its
//             user removes the key; a member never read is written only when
//             it left its default (a new object also writes its required
//             values).
// Nothing is stored per key beyond one bit ("read into the member") and, for
// a value reached through a reference, the value it named: change is found by
// reading the source value again at write-back, so unchanged values need no
// copy. A class's own rules (checks across keys, derived entries) are written
// by hand around these calls. Tables are constexpr arrays of small
// descriptors; only one function per member and one operation set per member
// type are instantiated.

enum class Need : std::uint8_t { optional, required };
inline constexpr Need optional = Need::optional;
inline constexpr Need required = Need::required;

// A key's default: a number (booleans, integers, reals) or a text (strings,
// names, text). Handles and vectors default to empty.
struct KeyDefault {
    constexpr KeyDefault() noexcept = default;
    constexpr KeyDefault(double n) noexcept : number(n) {}
    constexpr KeyDefault(const char* t) noexcept : text(t) {}
    double number = 0;
    std::string_view text;
};

// The operations on members of one type; member points at the member.
struct KeyKind {
    // Reads value (not a reference, except for handles, which bind references
    // as their class says) into member; false when it is of no use to it,
    // leaving member as it was. Only handle construction may raise.
    bool (*read)(Document& doc, const COS::ObjectPtr& value, void* member);
    // Whether member holds what value reads as; null for handles, whose
    // objects keep their own source.
    bool (*same)(const COS::ObjectPtr& value, const void* member);
    // The member's COS form; empty when it has none (the key goes).
    COS::ObjectPtr (*write)(const void* member);
    void (*setDefault)(void* member, const KeyDefault& def);
    bool (*isDefault)(const void* member, const KeyDefault& def);
    // Queues for the typed walk the objects member leads to; null for
    // members that lead to none (values).
    void (*reach)(TypedWalk& walk, const void* member) = nullptr;
    // The member's value for a class test's look (Swapable::PeekSerialize);
    // null where write serves.
    COS::ObjectPtr (*look)(const void* member) = nullptr;
};

// One key of a table.
struct KeyDef {
    std::string_view key;
    const KeyKind* kind;
    void* (*member)(void* object);  // the member within the typed object
    Need need;
    KeyDefault def;
};

namespace Detail {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

template <auto M>
void* MemberAt(void* object)
{
    using Class = typename MemberOf<decltype(M)>::Class;
    return &(static_cast<Class*>(object)->*M);
}

// The operation sets, one per member type (Bases.cpp).
extern const KeyKind boolKind, int32Kind, int64Kind, uint32Kind, flags32Kind, doubleKind, stringKind, nameKind, textKind,
    presentTextKind, doubleArrayKind, int32ArrayKind, int64ArrayKind, stringArrayKind, nameArrayKind;

template <class T>
struct KindFor;
template <>
struct KindFor<bool> {
    static constexpr const KeyKind* kind = &boolKind;
};
template <>
struct KindFor<std::int32_t> {
    static constexpr const KeyKind* kind = &int32Kind;
};
template <>
struct KindFor<std::int64_t> {
    static constexpr const KeyKind* kind = &int64Kind;
};
template <>
struct KindFor<std::uint32_t> {
    static constexpr const KeyKind* kind = &uint32Kind;
};
template <>
struct KindFor<double> {
    static constexpr const KeyKind* kind = &doubleKind;
};
template <>
struct KindFor<std::string> {
    static constexpr const KeyKind* kind = &stringKind;
    static constexpr const KeyKind* name = &nameKind;
};
template <>
struct KindFor<std::wstring> {
    static constexpr const KeyKind* kind = &textKind;
};
// A text that may be absent: an empty text read is present, and an empty
// member writes no key.
template <>
struct KindFor<std::optional<std::wstring>> {
    static constexpr const KeyKind* kind = &presentTextKind;
};
template <>
struct KindFor<std::vector<double>> {
    static constexpr const KeyKind* kind = &doubleArrayKind;
};
template <>
struct KindFor<std::vector<std::int32_t>> {
    static constexpr const KeyKind* kind = &int32ArrayKind;
};
template <>
struct KindFor<std::vector<std::int64_t>> {
    static constexpr const KeyKind* kind = &int64ArrayKind;
};
template <>
struct KindFor<std::vector<std::string>> {
    static constexpr const KeyKind* kind = &stringArrayKind;
    static constexpr const KeyKind* name = &nameArrayKind;
};

// A direct value whose construction raises counts as refused: the value
// stays in the source for write-back.
template <class T>
bool ReadHandle(Document& doc, const COS::ObjectPtr& value, void* member)
{
    auto& handle = *static_cast<Memory::SwapablePtr<T>*>(member);
    try {
        handle = MakeTypedHandle<T>(doc, value, false);
    } catch (const Bast::Errors&) {
        handle.Reset();
    }
    return static_cast<bool>(handle);
}
// The handle's COS form: a reference, or its object's own write-back.
COS::ObjectPtr WriteHandle(const Memory::SwapablePtrBase& handle);
template <class T>
COS::ObjectPtr WriteHandleOf(const void* member)
{
    return WriteHandle(*static_cast<const Memory::SwapablePtr<T>*>(member));
}
// The handle's value for a look: a reference; a direct dictionary or stream
// as it was read (an empty one when new); anything else as WriteHandle.
COS::ObjectPtr LookAtHandle(const Memory::SwapablePtrBase& handle);
template <class T>
COS::ObjectPtr LookAtHandleOf(const void* member)
{
    return LookAtHandle(*static_cast<const Memory::SwapablePtr<T>*>(member));
}
void ResetHandle(void* member, const KeyDefault&);
bool IsEmptyHandle(const void* member, const KeyDefault&);

// ---- what the typed walk (Walk.h) needs of a handle's class
//
// The walk is run by TypedWalk; a class only describes itself to it: its
// name in the walk's listing and the visit of one object through it (the
// object seen as the class, then every key of its table reached, then its
// own Walk for members outside the table). Neither needs Walk.h, so the key
// tables can reach handles without the walk's headers.
struct WalkClass {
    std::string (*name)();
    void (*visit)(TypedWalk& walk, const Memory::SwapablePtrBase& handle, bool markChanged);
};

// Queues handle for the walk, seen through walkClass (TypedWalk::Reach).
void ReachHandle(TypedWalk& walk, const Memory::SwapablePtrBase& handle, const WalkClass& walkClass);
// Marks handle changed through mark once the walk's queue is empty. Until
// then the class tests of the walk see the object as the file has it: a
// changed object is written out for each test of it, and a large array
// tested from each of its thousands of elements would be written as often.
void MarkChangedAfterWalk(TypedWalk& walk, const Memory::SwapablePtrBase& handle,
                          void (*mark)(const Memory::SwapablePtrBase&));
// Reaches every member of a key table whose kind leads to objects; object
// is the typed object (or key group) holding the members.
void ReachKeys(TypedWalk& walk, const void* object, std::span<const KeyDef> keys);

// A class's name in the walk's listing: its own walkName where it declares
// one, else its qualified name without the library's namespace.
template <class T>
std::string WalkName()
{
    if constexpr (requires { T::walkName; }) {
        return std::string(T::walkName);
    } else {
        return ShortTypeName(TypeName<T>::Get());
    }
}

// The members of a typed object the walk follows: the keys of its table,
// then its own Walk (members it reads by hand), where it has them.
template <class T>
void WalkMembers(TypedWalk& walk, const T& object)
{
    if constexpr (requires { std::span<const KeyDef>(T::keys); }) ReachKeys(walk, &object, T::keys);
    if constexpr (requires(TypedWalk& w) { object.Walk(w); }) object.Walk(walk);
}

template <class T>
void MarkAs(const Memory::SwapablePtrBase& handle)
{
    static_cast<const Memory::SwapablePtr<T>&>(handle).SetModified();
}

template <class T>
void VisitAs(TypedWalk& walk, const Memory::SwapablePtrBase& handle, bool markChanged)
{
    const auto& typed = static_cast<const Memory::SwapablePtr<T>&>(handle);
    typed.Get();
    if (markChanged) MarkChangedAfterWalk(walk, handle, &MarkAs<T>);
    const auto pinned = typed.operator->();
    WalkMembers(walk, *pinned.operator->());
}

template <class T>
inline constexpr WalkClass walkClassOf{&WalkName<T>, &VisitAs<T>};

template <class T>
void Reach(TypedWalk& walk, const Memory::SwapablePtr<T>& handle)
{
    ReachHandle(walk, handle, walkClassOf<T>);
}

template <class T>
void ReachHandleOf(TypedWalk& walk, const void* member)
{
    ReachHandle(walk, *static_cast<const Memory::SwapablePtr<T>*>(member), walkClassOf<T>);
}

template <class T>
struct KindFor<Memory::SwapablePtr<T>> {
    static constexpr KeyKind handleKind{&ReadHandle<T>,   nullptr,           &WriteHandleOf<T>, &ResetHandle,
                                        &IsEmptyHandle,   &ReachHandleOf<T>, &LookAtHandleOf<T>};
    static constexpr const KeyKind* kind = &handleKind;
};

}  // namespace Detail

// A form of a OneOf that holds the value itself rather than a typed handle:
// T read, compared and written through the value kind K (a name, a string,
// a text, a number, a flag, a list of strings).
template <class T, const KeyKind& K>
struct ValueForm {
    using Type = T;
    static constexpr const KeyKind* kind = &K;
};
using NameForm = ValueForm<std::string, Detail::nameKind>;
using StringForm = ValueForm<std::string, Detail::stringKind>;
using TextForm = ValueForm<std::wstring, Detail::textKind>;
using IntegerForm = ValueForm<std::int32_t, Detail::int32Kind>;
using NumberForm = ValueForm<double, Detail::doubleKind>;
using BoolForm = ValueForm<bool, Detail::boolKind>;
using StringsForm = ValueForm<std::vector<std::string>, Detail::stringArrayKind>;

namespace Detail {

template <class F>
struct FormTraits {
    // A typed class: held as a handle.
    static constexpr bool isValue = false;
    using Storage = Memory::SwapablePtrBase;
};
template <class T, const KeyKind& K>
struct FormTraits<ValueForm<T, K>> {
    static constexpr bool isValue = true;
    using Storage = T;
};

// The key's value with a reference resolved, for the value forms; empty
// when it cannot be read (Bases.cpp).
COS::ObjectPtr ResolveForValueForm(Document& doc, const COS::ObjectPtr& value);

}  // namespace Detail

// A member for a key whose value takes one of several forms (a page's
// Contents: one stream or an array of them; an action's Next: one action or
// an array; an outline item's Dest: a destination array, a name or a
// string). Each form F is a typed class, held as a handle, or a ValueForm,
// held as its value. It holds the form the value was read as, or none;
// reading tries the forms in order (references checked against each typed
// form's class, resolved for the value forms) and the first form that takes
// the value holds it. The key table reads, writes and walks it as one
// member: a value form left as read writes back the key's value as it stood
// (a reference stays one), a handle as any handle does; another form put in
// its place is what is written, and an emptied member removes the key.
template <class... F>
class OneOf {
    template <class U>
    static constexpr std::size_t IndexOf() noexcept
    {
        constexpr bool same[] = {std::is_same_v<U, F>...};
        for (std::size_t i = 0; i < sizeof...(F); ++i)
            if (same[i]) return i;
        return sizeof...(F);
    }

public:
    static constexpr std::size_t kNone = sizeof...(F);

    OneOf() noexcept = default;
    // Holds handle as its typed form U (one of F); an empty handle holds
    // nothing.
    template <class U>
    OneOf(Memory::SwapablePtr<U> handle) noexcept
    {
        Set<U>(std::move(handle));
    }

    // A typed form U: the handle held when it is U, else an empty one. A
    // value form: the value held when it is of that form, else null.
    template <class U>
    auto Get() const noexcept
    {
        constexpr std::size_t i = IndexOf<U>();
        static_assert(i != kNone, "not one of the forms");
        if constexpr (Detail::FormTraits<U>::isValue) {
            return index == i ? std::get_if<i + 1>(&held) : nullptr;
        } else {
            return index == i ? Memory::SwapablePtr<U>(*std::get_if<i + 1>(&held)) : Memory::SwapablePtr<U>();
        }
    }
    template <class U>
    bool Holds() const noexcept
    {
        static_assert(IndexOf<U>() != kNone, "not one of the forms");
        return index == IndexOf<U>();
    }
    // Holds handle as its typed form U; an empty handle holds nothing.
    template <class U>
    void Set(Memory::SwapablePtr<U> handle) noexcept
    {
        constexpr std::size_t i = IndexOf<U>();
        static_assert(i != kNone && !Detail::FormTraits<U>::isValue, "not one of the typed forms");
        if (!handle) {
            Reset();
            return;
        }
        held.template emplace<i + 1>(std::move(handle));
        index = i;
    }
    // Holds value as the value form U.
    template <class U>
    void SetValue(typename Detail::FormTraits<U>::Storage value)
    {
        constexpr std::size_t i = IndexOf<U>();
        static_assert(i != kNone && Detail::FormTraits<U>::isValue, "not one of the value forms");
        held.template emplace<i + 1>(std::move(value));
        index = i;
    }
    // The value of the value form U when it is held, else fallback.
    template <class U>
    typename Detail::FormTraits<U>::Storage ValueOr(typename Detail::FormTraits<U>::Storage fallback) const
    {
        const auto* held = Get<U>();
        return held ? *held : fallback;
    }
    explicit operator bool() const noexcept { return index != kNone; }
    void Reset() noexcept
    {
        held.template emplace<0>();
        index = kNone;
        readValue.reset();
        readAs.reset();
    }

    // ---- for the key kind
    std::size_t Index() const noexcept { return index; }
    template <std::size_t I>
    auto& Slot() noexcept
    {
        return std::get<I + 1>(held);
    }
    template <std::size_t I>
    const auto& Slot() const noexcept
    {
        return std::get<I + 1>(held);
    }
    template <std::size_t I, class V>
    void Hold(V&& value)
    {
        held.template emplace<I + 1>(std::forward<V>(value));
        index = I;
    }
    // A value form read from the key's value as (the value as it stood)
    // and resolved (what it named), for telling at write-back whether the
    // value was left alone.
    void NoteRead(COS::ObjectPtr as, COS::ObjectPtr resolved) noexcept
    {
        readAs = std::move(as);
        readValue = std::move(resolved);
        readIndex = index;
    }
    const COS::ObjectPtr& ReadAs() const noexcept { return readAs; }
    const COS::ObjectPtr& ReadValue() const noexcept { return readValue; }
    std::size_t ReadIndex() const noexcept { return readIndex; }

private:
    std::variant<std::monostate, typename Detail::FormTraits<F>::Storage...> held;
    std::size_t index = kNone;
    std::size_t readIndex = kNone;
    COS::ObjectPtr readAs, readValue;
};

namespace Detail {

template <class... F>
struct KindFor<OneOf<F...>> {
    using Member = OneOf<F...>;
    // The first form that takes value; a direct value whose construction
    // raises counts as refused, as for a single handle.
    template <std::size_t I, class U, class... Rest>
    static bool ReadForm(Document& doc, const COS::ObjectPtr& value, COS::ObjectPtr& resolved, bool& tried,
                         Member& member)
    {
        if constexpr (FormTraits<U>::isValue) {
            if (!tried) {
                tried = true;
                resolved = value->IsReference() ? ResolveForValueForm(doc, value) : value;
            }
            typename FormTraits<U>::Storage decoded{};
            if (resolved && U::kind->read(doc, resolved, &decoded)) {
                member.template Hold<I>(std::move(decoded));
                member.NoteRead(value, resolved);
                return true;
            }
        } else {
            Memory::SwapablePtr<U> handle;
            try {
                handle = MakeTypedHandle<U>(doc, value, true);
            } catch (const Bast::Errors&) {
                handle.Reset();
            }
            if (handle) {
                member.template Hold<I>(Memory::SwapablePtrBase(std::move(handle)));
                return true;
            }
        }
        if constexpr (sizeof...(Rest) > 0) {
            return ReadForm<I + 1, Rest...>(doc, value, resolved, tried, member);
        } else {
            return false;
        }
    }
    static bool Read(Document& doc, const COS::ObjectPtr& value, void* member)
    {
        Member& m = *static_cast<Member*>(member);
        m.Reset();
        COS::ObjectPtr resolved;
        bool tried = false;
        return ReadForm<0, F...>(doc, value, resolved, tried, m);
    }
    template <std::size_t I, class U, class... Rest>
    static COS::ObjectPtr WriteForm(const Member& m)
    {
        if (m.Index() == I) {
            if constexpr (FormTraits<U>::isValue) {
                // Left as read: the value as it stood, a reference included.
                if (m.ReadIndex() == I && m.ReadAs() && U::kind->same(m.ReadValue(), &m.template Slot<I>()))
                    return COS::NewObject(*m.ReadAs());
                return U::kind->write(&m.template Slot<I>());
            } else {
                return WriteHandle(m.template Slot<I>());
            }
        }
        if constexpr (sizeof...(Rest) > 0) {
            return WriteForm<I + 1, Rest...>(m);
        } else {
            return {};
        }
    }
    static COS::ObjectPtr Write(const void* member) { return WriteForm<0, F...>(*static_cast<const Member*>(member)); }
    static void SetDefault(void* member, const KeyDefault&) { static_cast<Member*>(member)->Reset(); }
    static bool IsDefault(const void* member, const KeyDefault&) { return !*static_cast<const Member*>(member); }
    template <std::size_t I, class U, class... Rest>
    static void ReachForm(TypedWalk& walk, const Member& m)
    {
        if (m.Index() == I) {
            if constexpr (!FormTraits<U>::isValue) ReachHandle(walk, m.template Slot<I>(), walkClassOf<U>);
            return;
        }
        if constexpr (sizeof...(Rest) > 0) ReachForm<I + 1, Rest...>(walk, m);
    }
    static void Reach(TypedWalk& walk, const void* member) { ReachForm<0, F...>(walk, *static_cast<const Member*>(member)); }
    static constexpr KeyKind oneOfKind{&Read, nullptr, &Write, &SetDefault, &IsDefault, &Reach};
    static constexpr const KeyKind* kind = &oneOfKind;
};

}  // namespace Detail

// A table entry for the member M (a pointer to member), its kind found from
// the member's type.
template <auto M>
constexpr KeyDef Key(std::string_view key, Need need = optional, KeyDefault def = {})
{
    using Type = typename Detail::MemberOf<decltype(M)>::Type;
    return KeyDef{key, Detail::KindFor<Type>::kind, &Detail::MemberAt<M>, need, def};
}
// The same for a std::uint32_t holding a set of 32 flags (F, Ff): a
// negative number read is its bit pattern.
template <auto M>
constexpr KeyDef FlagsKey(std::string_view key, Need need = optional, KeyDefault def = {})
{
    return KeyDef{key, &Detail::flags32Kind, &Detail::MemberAt<M>, need, def};
}
// The same for a std::string (or a vector of them) holding a name.
template <auto M>
constexpr KeyDef NameKey(std::string_view key, Need need = optional, KeyDefault def = {})
{
    using Type = typename Detail::MemberOf<decltype(M)>::Type;
    return KeyDef{key, Detail::KindFor<Type>::name, &Detail::MemberAt<M>, need, def};
}

// One name of a name-valued enumeration and the value it stands for. A
// value may have several names (aliases); it is written with its first one.
struct NameChoice {
    std::string_view name;
    std::int32_t value;
};

namespace Detail {

// A name (the value is resolved already) found among choices.
bool ReadChoice(const COS::ObjectPtr& value, std::span<const NameChoice> choices, std::int32_t& out);
// The first name of value among choices; empty when it has none.
COS::ObjectPtr WriteChoice(std::span<const NameChoice> choices, std::int32_t value);
// For a constructor that reads a name strictly: nothing when value is empty;
// a value that is no name raises from GetName, a name outside choices
// ERR_PDF_SYNTAX from function with the name as data.
void RequireChoice(Document& doc, const COS::ObjectPtr& value, std::span<const NameChoice> choices,
                   const char* function);
// For a class test: whether a dictionary's key is absent, given by reference
// (left to the constructor) or one of the choices' names.
bool ChoiceAbsentOrKnown(const COS::Object& dict, std::string_view key, std::span<const NameChoice> choices) noexcept;

template <class E, const auto& Choices>
struct ChoiceKind {
    static std::int32_t Of(const void* member) { return static_cast<std::int32_t>(*static_cast<const E*>(member)); }
    static bool Read(Document&, const COS::ObjectPtr& value, void* member)
    {
        std::int32_t v = 0;
        if (!ReadChoice(value, Choices, v)) return false;
        *static_cast<E*>(member) = static_cast<E>(v);
        return true;
    }
    static bool Same(const COS::ObjectPtr& value, const void* member)
    {
        std::int32_t v = 0;
        return ReadChoice(value, Choices, v) && v == Of(member);
    }
    static COS::ObjectPtr Write(const void* member) { return WriteChoice(Choices, Of(member)); }
    static void SetDefault(void* member, const KeyDefault& def)
    {
        *static_cast<E*>(member) = static_cast<E>(static_cast<std::int32_t>(def.number));
    }
    static bool IsDefault(const void* member, const KeyDefault& def)
    {
        return Of(member) == static_cast<std::int32_t>(def.number);
    }
    static constexpr KeyKind kind{&Read, &Same, &Write, &SetDefault, &IsDefault};
};

// Numbers read leniently: every element of an array is kept in its place,
// an element that is no number (or a reference that cannot be read) as 0.
extern const KeyKind lenientNumbersKind;
// Numbers read up to the first element that is no number: the numbers
// before it are kept.
extern const KeyKind numberPrefixKind;

}  // namespace Detail

// A table entry for an enumeration member told by a name: Choices is a
// constexpr array of NameChoice. A name not among them is of no use.
template <auto M, const auto& Choices>
constexpr KeyDef ChoiceKey(std::string_view key, Need need = optional,
                           typename Detail::MemberOf<decltype(M)>::Type def = {})
{
    using Type = typename Detail::MemberOf<decltype(M)>::Type;
    return KeyDef{key, &Detail::ChoiceKind<Type, Choices>::kind, &Detail::MemberAt<M>, need,
                  KeyDefault(static_cast<double>(static_cast<std::int32_t>(def)))};
}
// A table entry for a std::vector<double> whose array keeps every element's
// place even where one is damaged (widths by character code).
template <auto M>
constexpr KeyDef LenientNumbersKey(std::string_view key, Need need = optional)
{
    static_assert(std::is_same_v<typename Detail::MemberOf<decltype(M)>::Type, std::vector<double>>);
    return KeyDef{key, &Detail::lenientNumbersKind, &Detail::MemberAt<M>, need, {}};
}

// A table entry for a std::vector<double> read up to the first element that
// is no number (an image's Decode).
template <auto M>
constexpr KeyDef NumberPrefixKey(std::string_view key, Need need = optional)
{
    static_assert(std::is_same_v<typename Detail::MemberOf<decltype(M)>::Type, std::vector<double>>);
    return KeyDef{key, &Detail::numberPrefixKind, &Detail::MemberAt<M>, need, {}};
}

// What dictionary and stream classes share: the kept source, the key-table
// engine and the write-back that preserves the source.
class KeyedSource {
public:
    // The COS object the typed object was read from; empty for a new one.
    const COS::ObjectPtr& GetSource() const noexcept { return source; }

    // The most keys one table may hold.
    static constexpr std::size_t kMaxKeys = 64;

protected:
    KeyedSource() noexcept = default;
    explicit KeyedSource(COS::ObjectPtr object) noexcept : source(std::move(object)) {}
    void KeepSource(COS::ObjectPtr object) noexcept { source = std::move(object); }

    // ---- the key table; object is the typed object holding the members
    // Sets every member to its default.
    static void SetKeyDefaults(void* object, std::span<const KeyDef> keys);
    // Sets the defaults, then reads every key of the source. Strict: a value
    // of no use raises ERR_PDF_SYNTAX, a missing required key
    // ERR_PDF_OBJECT_DAMAGED (the key as data); a reference that cannot be
    // read raises as the store reports it. More than kMaxKeys keys raise
    // ERR_INCONSISTENCY.
    void ReadKeys(Document& doc, void* object, std::span<const KeyDef> keys, bool strict);
    // Writes the members into dict, which holds the source's entries; for a
    // look (Swapable::PeekSerialize), handles give their look.
    void WriteKeys(COS::Dictionary& dict, const void* object, std::span<const KeyDef> keys,
                   bool look = false) const;
    // One ERR_PDF_OBJECT_DAMAGED record (the key as data) per required key
    // that the write-back would leave without a value.
    Bast::Errors ValidateKeys(const void* object, std::span<const KeyDef> keys, const char* function) const;

    // Sets a member read from the table back to its default and counts it
    // as never read (a handle bound unread to a reference whose object the
    // class's own rules refuse), so the value stays as read; nothing when
    // member is not in keys.
    void ForgetMember(std::span<const KeyDef> keys, void* object, const void* member);

    // ---- keys a class handles by hand
    // The source's value under key (references not resolved), or empty.
    COS::ObjectPtr Value(std::string_view key) const;
    // Notes that key was read into a member.
    void MarkRead(std::string_view key);
    bool WasRead(std::string_view key) const noexcept;

    // A copy of the source's dictionary entries written into dict, which
    // must be a dictionary or stream; nothing for a new object.
    void CopySourceEntries(COS::Object& dict) const;
    // The same entries for a look: the values shared, not copied.
    void ShareSourceEntries(COS::Object& dict) const;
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
    std::uint64_t keysRead = 0;  // bit i: table key i was read into its member
    // The values that references of the source named, by table index.
    std::vector<std::pair<std::size_t, COS::ObjectPtr>> resolved;
    std::vector<std::string> read;  // keys read by hand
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

// The base of a typed dictionary declared by its key table C::keys (see
// above). C calls SetKeyDefaults() in its default constructor and
// ReadKeys(doc) in its loading one; it may override SaveRules to add
// entries of its own after the table's.
template <class C>
class TypedDictionary : public DictionaryBase {
public:
    void SaveSerialize(COS::ObjectPtr& out) const override
    {
        COS::ObjectPtr dict = BeginSave();
        WriteKeys(dict->GetDictionary(), Self(), C::keys);
        SaveRules(dict->GetDictionary());
        out = std::move(dict);
    }
    void PeekSerialize(COS::ObjectPtr& out) const override
    {
        COS::ObjectPtr dict = COS::NewDictionary();
        ShareSourceEntries(*dict);
        WriteKeys(dict->GetDictionary(), Self(), C::keys, true);
        SaveRules(dict->GetDictionary());
        out = std::move(dict);
    }
    // The required keys that have no value.
    Bast::Errors ValidateKeys() const { return KeyedSource::ValidateKeys(Self(), C::keys, validateName); }

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsDictionary(); }

protected:
    TypedDictionary() noexcept = default;
    TypedDictionary(Document& doc, const COS::ObjectPtr& object) : DictionaryBase(doc, object) {}

    void SetKeyDefaults() { KeyedSource::SetKeyDefaults(Self(), C::keys); }
    void ReadKeys(Document& doc, bool strict = false) { KeyedSource::ReadKeys(doc, Self(), C::keys, strict); }
    virtual void SaveRules(COS::Dictionary&) const {}

private:
    static constexpr const char* validateName = "Corvane::Varn::ADP::TypedDictionary::ValidateKeys";
    C* Self() noexcept { return static_cast<C*>(this); }
    const C* Self() const noexcept { return static_cast<const C*>(this); }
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
    // The most decoded bytes any reader of the data needs (an image its
    // samples): GetData stops the last filter there, so that a small stream
    // that inflates far past them costs no more. UINT64_MAX: all of them.
    virtual std::uint64_t DataBytesNeeded() const { return UINT64_MAX; }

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

// The base of a typed stream declared by its key table C::keys, as
// TypedDictionary is for dictionaries: the stream's data as StreamBase keeps
// them, its dictionary written back from the source with the table's keys
// and SaveRules on top.
template <class C>
class TypedStream : public StreamBase {
public:
    void SaveSerialize(COS::ObjectPtr& out) const override
    {
        SaveStream(out, nullptr);
        WriteKeys(out->GetDictionary(), Self(), C::keys);
        SaveRules(out->GetDictionary());
    }
    void PeekSerialize(COS::ObjectPtr& out) const override
    {
        out = COS::NewObject();
        out->MakeStream(std::string());
        ShareSourceEntries(*out);
        WriteKeys(out->GetDictionary(), Self(), C::keys, true);
        SaveRules(out->GetDictionary());
    }
    Bast::Errors ValidateKeys() const { return KeyedSource::ValidateKeys(Self(), C::keys, validateName); }

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsStream(); }

protected:
    TypedStream() noexcept = default;
    TypedStream(Document& doc, const COS::ObjectPtr& object) : StreamBase(doc, object) {}

    void SetKeyDefaults() { KeyedSource::SetKeyDefaults(Self(), C::keys); }
    void ReadKeys(Document& doc, bool strict = false) { KeyedSource::ReadKeys(doc, Self(), C::keys, strict); }
    virtual void SaveRules(COS::Dictionary&) const {}

private:
    static constexpr const char* validateName = "Corvane::Varn::ADP::TypedStream::ValidateKeys";
    C* Self() noexcept { return static_cast<C*>(this); }
    const C* Self() const noexcept { return static_cast<const C*>(this); }
};

}  // namespace Corvane::Varn::ADP
