#pragma once
// Typed handles: how typed objects refer to each other and how callers reach
// them.
//
// A handle points at a shared record (ObjRep) that owns the typed object,
// counts the handles sharing it and carries what the typed object store
// (ADP::Document) needs: the object's identifier, the owning store, the
// access stamp, the pin count and the changed flag. Typed objects refer to
// each other only through handles, so the store can drop any unpinned large
// object from memory at any time and bring it back on the next access.
//
// A direct object has no identifier and no store; its record lives while
// handles share it. An indirect object's record is listed in its store's
// table for the store's whole life; its typed object may be absent (never
// loaded, swapped out, deleted) and is loaded on the first access through a
// typed handle.
//
// Access through operator-> pins the object for the rest of the expression,
// so the pointer it hands out stays valid while it is used even when that
// expression loads other objects. Get() and operator* give a bare pointer or
// reference, valid until the next load of a stream in the same document;
// hold an AutoLockPtr for longer use. Nothing here takes a lock: a store and
// its handles are used by one thread at a time (the document lock).

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::ADP {
class Document;
namespace Detail {
// A type's name with its namespaces written out, template arguments as
// "class ..." (Containers.cpp).
std::string QualifiedTypeName(const std::type_info& type);
}  // namespace Detail
}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP::Memory {

// The base of every typed object.
class Swapable {
public:
    virtual ~Swapable() = default;
    // Builds a fresh COS object representing the current content; the typed
    // object is not changed.
    virtual void SaveSerialize(COS::ObjectPtr& out) const = 0;
    // The state a class test looks at (Document::PeekClassState): the
    // object's own entries as SaveSerialize writes them, but a stream without
    // its data (its filter entries as read), and a direct dictionary or
    // stream among the values as it was read (an empty one when new); the
    // values may be shared with the object's source, so the result is only
    // looked at, never changed. Classes without a cheaper form give their
    // SaveSerialize.
    virtual void PeekSerialize(COS::ObjectPtr& out) const { SaveSerialize(out); }
    // Bytes held beyond the object itself (stream data); the store's byte
    // budget counts them.
    virtual std::uint64_t GetMemorySize() const noexcept { return 0; }

    // The storage class: 2 marks the large objects (streams and the like),
    // the only ones the store counts against its limits and swaps out.
    std::int32_t kind;

protected:
    explicit Swapable(std::int32_t k) noexcept : kind(k) {}
    Swapable(const Swapable&) = default;
    Swapable& operator=(const Swapable&) = default;
};

struct RecordBlock;

// The shared record behind every handle of one object.
struct ObjRep {
    std::int32_t refCount = 1;
    std::unique_ptr<Swapable> object;
    std::uint64_t timeStamp = 0;
    COS::ObjID id;                // invalid for a direct object
    Document* document = nullptr;  // the owning store; null for a direct object
    std::uint16_t lockCount = 0;
    bool modified = false;
    // The class whose reference check the object passed as the file has it
    // (see MakeTypedHandle); cleared whenever the object's state changes.
    const void* acceptedBy = nullptr;

    // Kept by the store: the list of unpinned loaded large objects, oldest
    // access first, and the bytes counted for this object.
    ObjRep* lruPrev = nullptr;
    ObjRep* lruNext = nullptr;
    bool inLru = false;
    bool counted = false;  // a loaded large object counted by the store
    std::uint64_t bytes = 0;
    // Objects dropped (deleted, undone) while pinned: freed with the last pin.
    std::vector<std::unique_ptr<Swapable>> retired;
    // The block the record was made in (see RecordBlock); null for a record
    // of its own.
    RecordBlock* block = nullptr;
};

// Records made in one allocation, for the objects a store finds in its file.
// A released record gives up its objects at once; the block is freed with
// the last record handed out from it.
struct RecordBlock {
    explicit RecordBlock(std::size_t count) : records(std::make_unique<ObjRep[]>(count)) {}
    std::unique_ptr<ObjRep[]> records;
    std::size_t live = 0;  // records handed out and not released yet
};

// Ends a record whose last share went: deleted, or emptied and given back
// to its block.
void DestroyRecord(ObjRep* record) noexcept;

// The reference-counted base: one pointer to the shared record.
class RefPtr {
public:
    RefPtr() noexcept = default;
    RefPtr(const RefPtr& other) noexcept : rep(other.rep) { AddRef(); }
    RefPtr(RefPtr&& other) noexcept : rep(std::exchange(other.rep, nullptr)) {}
    RefPtr& operator=(const RefPtr& other) noexcept
    {
        SetRep(other.rep);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other) {
            ReleaseRef();
            rep = std::exchange(other.rep, nullptr);
        }
        return *this;
    }
    ~RefPtr() { ReleaseRef(); }

    // Shares record (null empties the handle).
    void SetRep(ObjRep* record) noexcept;
    // Makes object a new direct object owned by a record of its own.
    void SetNew(std::unique_ptr<Swapable> object);
    bool IsSet() const noexcept { return rep != nullptr; }
    explicit operator bool() const noexcept { return rep != nullptr; }
    // Drops this handle's share; the last share destroys the object.
    void ReleaseRef() noexcept;
    void Reset() noexcept { ReleaseRef(); }
    // Stamps an indirect record with its store's next access time (and makes
    // it the most recently used); nothing for a direct one. An indirect
    // record whose store is gone raises ERR_MM_INCONSISTENCY.
    void IncTimeStamp() const;

    // The record, for the store and for inspection.
    ObjRep* GetRep() const noexcept { return rep; }
    // Whether the typed object is in memory.
    bool IsLoaded() const noexcept { return rep && rep->object; }

    friend bool operator==(const RefPtr& a, const RefPtr& b) noexcept { return a.rep == b.rep; }

protected:
    void AddRef() const noexcept
    {
        if (rep) ++rep->refCount;
    }
    mutable ObjRep* rep = nullptr;
};

// A handle on a store's record; only the store makes them.
class ObjRepPtr : public RefPtr {
public:
    ObjRepPtr() noexcept = default;
    // A new record for id in owner, stamped. A null owner or an invalid id
    // raises ERR_WRONG_PARAM.
    ObjRepPtr(Document* owner, const COS::ObjID& id);
    // Hands out record at of block as the record for id (valid) in owner,
    // stamped with stamp.
    ObjRepPtr(RecordBlock& block, std::size_t at, Document* owner, const COS::ObjID& id, std::uint64_t stamp) noexcept;
};

// Builds a typed object from the COS object the store loaded.
using LoadFactoryFn = std::unique_ptr<Swapable> (*)(Document& doc, const COS::ObjectPtr& object);
// Whether a class takes an object's state; whether a typed object is of it.
using AcceptsFn = bool (*)(const COS::Object& state);
using IsAFn = bool (*)(const Swapable* object) noexcept;
// The qualified name an operation's errors carry, made when one is raised.
using FunctionNameFn = const char* (*)();

class SwapablePtrBase : public RefPtr {
public:
    SwapablePtrBase() noexcept = default;
    // Shares the record of any handle (no type check).
    SwapablePtrBase(const RefPtr& other) noexcept : RefPtr(other) {}

    // An empty handle raises ERR_MM_GENERAL_FAILURE.
    COS::ObjID GetObjID() const;
    bool IsIndirect() const;
    bool IsDirect() const;
    // Brings the typed object into memory through the store. An empty handle,
    // a direct record or a loaded one raise ERR_MM_INCONSISTENCY.
    void LoadObject(LoadFactoryFn factory) const;
    // Announces a change of the indirect object to the store's undo step.
    void OnSetNew() const;

protected:
    // The loaded object, after stamping and loading; raises
    // ERR_MM_GENERAL_FAILURE (under function) for an empty handle.
    Swapable* Access(LoadFactoryFn factory, FunctionNameFn function) const;
    // Marks an indirect object changed, loading it first.
    void MarkModified(LoadFactoryFn factory) const;
    // The record's object seen through another class: see Get.
    Swapable* ChangeView(LoadFactoryFn factory, AcceptsFn accepts, IsAFn isA, FunctionNameFn function) const;
};

// Holds a share and a pin of one object for its lifetime. Over a direct
// object it shares the record only (direct objects are never swapped).
class PinGuard {
public:
    // function names the access whose pin it is (for the error of a record
    // pinned 65535 times already).
    PinGuard(ObjRep* record, FunctionNameFn function);
    PinGuard(const PinGuard&) = delete;
    PinGuard& operator=(const PinGuard&) = delete;
    ~PinGuard();

private:
    ObjRep* rep;
};

// What operator-> hands out: the object, pinned until the end of the full
// expression.
template <class T>
class Pinned {
public:
    Pinned(ObjRep* record, T* object, FunctionNameFn function) : guard(record, function), ptr(object) {}
    T* operator->() const noexcept { return ptr; }

private:
    PinGuard guard;
    T* ptr;
};

// The typed handle every typed class uses for its members.
template <class T>
class SwapablePtr : public SwapablePtrBase {
public:
    SwapablePtr() noexcept = default;
    SwapablePtr(const RefPtr& other) noexcept : SwapablePtrBase(other) {}

    // A handle holding object as a new direct object.
    static SwapablePtr Make(std::unique_ptr<T> object)
    {
        SwapablePtr h;
        h.SetNew(std::move(object));
        return h;
    }
    // The handle now holds a fresh default T as a direct object (CreateNew
    // is the same).
    void New() { SetNew(std::make_unique<T>()); }
    void CreateNew() { New(); }

    // The object, loaded on first use. An empty handle raises
    // ERR_MM_GENERAL_FAILURE; load errors pass unchanged. A record holding
    // an object of another class (one indirect object reached through two
    // typed classes) is given a T built over its current state, when T
    // accepts that state (Document::ChangeView); pointers to the object it
    // held are not to be used after that. A state T does not accept, a
    // direct object of another class and a pinned record raise
    // ERR_PDF_SYNTAX, ERR_PDF_SYNTAX and ERR_OBJECT_BUSY, leaving the record
    // as it was.
    // Errors of an access carry the instantiation's name, such as
    // "Corvane::Varn::ADP::Memory::SwapablePtr<class
    // Corvane::Varn::ADP::Dictionary_Page>::operator ->".
    T* Get() const
    {
        Swapable* object = Access(&LoadFactory, &AccessFunction);
        if (T* typed = dynamic_cast<T*>(object)) return typed;
        return static_cast<T*>(ChangeView(&LoadFactory, &AcceptsState, &IsA, &AccessFunction));
    }
    Pinned<T> operator->() const
    {
        T* object = Get();
        return Pinned<T>(rep, object, &AccessFunction);
    }
    T& operator*() const { return *Get(); }

    // Marks an indirect object changed (recorded in the undo step every
    // time); nothing for an empty handle or a direct object.
    void SetModified() const { MarkModified(&LoadFactory); }

    static std::unique_ptr<Swapable> LoadFactory(Document& doc, const COS::ObjectPtr& object)
    {
        return std::make_unique<T>(doc, object);
    }
    static bool AcceptsState(const COS::Object& state) { return T::Accepts(state, false); }
    static bool IsA(const Swapable* object) noexcept { return dynamic_cast<const T*>(object) != nullptr; }
    static const char* AccessFunction()
    {
        static const std::string name = Detail::QualifiedTypeName(typeid(SwapablePtr)) + "::operator ->";
        return name.c_str();
    }
};

// A scoped pin: the store does not swap the object out while it lives.
class AutoLockPtr : public RefPtr {
public:
    // More than 65535 pins on one object raise ERR_NOT_ENOUGH_RESOURCES.
    explicit AutoLockPtr(const RefPtr& handle);
    AutoLockPtr(const AutoLockPtr&) = delete;
    AutoLockPtr& operator=(const AutoLockPtr&) = delete;
    ~AutoLockPtr();
};

}  // namespace Corvane::Varn::ADP::Memory
