#pragma once
// The typed handle through which typed objects refer to each other.
//
// This is the handle's minimal form, enough for the typed classes to be
// written against their final interface: a handle is empty, holds a direct
// object it owns, or names an indirect object by identifier together with the
// ObjectResolver that reads it. An indirect object is built on first use with
// T's loading constructor T(ObjectResolver&, const COS::ObjectPtr&) and kept
// in a record shared by every copy of the handle. The object store's own
// records (one per object and document, swapping, pinning, SetModified) take
// the record's place later; the members used here keep their meaning.

#include <memory>
#include <utility>

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/ObjectResolver.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::ADP::Memory {

template <class T>
class SwapablePtr {
public:
    SwapablePtr() noexcept = default;

    // A handle owning a direct object (no identifier of its own).
    static SwapablePtr SetNew(std::shared_ptr<T> object)
    {
        SwapablePtr h;
        if (!object) return h;
        h.record = std::make_shared<Record>();
        h.record->object = std::move(object);
        return h;
    }
    // A handle to an indirect object, read through doc on first use. The
    // resolver must outlive every copy of the handle.
    static SwapablePtr Bind(ObjectResolver& doc, const COS::ObjID& id)
    {
        SwapablePtr h;
        h.record = std::make_shared<Record>();
        h.record->doc = &doc;
        h.record->id = id;
        return h;
    }
    // A new object made by T's default constructor, held directly.
    static SwapablePtr New() { return SetNew(std::make_shared<T>()); }

    explicit operator bool() const noexcept { return record != nullptr; }
    bool IsIndirect() const noexcept { return record && record->id.IsValid(); }
    COS::ObjID GetObjID() const noexcept { return record ? record->id : COS::ObjID(); }
    // Whether the object is in memory (a direct one always is).
    bool IsLoaded() const noexcept { return record && record->object; }
    void Reset() noexcept { record.reset(); }

    // The object, loaded on first use. An empty handle raises
    // ERR_MM_GENERAL_FAILURE; a read failure raises the resolver's errors;
    // an object of the wrong kind raises T's constructor error.
    T* Get() const
    {
        if (!record) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, "Corvane::Varn::ADP::Memory::SwapablePtr::operator->");
        if (!record->object) {
            COS::ObjectPtr found = ResolveReference(true, COS::NewObject(record->id), *record->doc);
            record->object = std::make_shared<T>(*record->doc, found);
        }
        return record->object.get();
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

private:
    struct Record {
        ObjectResolver* doc = nullptr;
        COS::ObjID id;
        std::shared_ptr<T> object;
    };
    std::shared_ptr<Record> record;
};

}  // namespace Corvane::Varn::ADP::Memory
