#pragma once
// The typed walk of a document: every indirect object reached from the
// trailer through the typed classes, each once, with the class that holds it.
//
// A typed class whose members lead to other objects declares
//
//     void Walk(TypedWalk& walk) const;
//
// and calls walk.Reach on each handle member (walk.ReachAll on vectors and
// maps of handles); the typed containers are walked by the overloads below.
// Reach only queues: the walk runs from a work list, never by recursion, so
// long chains (outline siblings, deep page trees) cost no stack, and the
// visited set ends cycles. A class reached before its real class exists is
// held by a placeholder of the real class's name (see Placeholders.h).
//
// The walk never raises for what it reaches: an object that fails to load or
// walk is recorded with its errors, and the walk goes on.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Document.h"
#include "varn/adp/Memory.h"
#include "varn/cos/ObjID.h"

namespace Corvane::Varn::ADP {

struct WalkOptions {
    // Marks every indirect typed object reached changed (a rewrite writes
    // them all through their classes).
    bool markChanged = false;
};

class TypedWalk;

namespace Detail {

// A class's name in the walk's listing: its own walkName where it declares
// one, else its qualified name without the library's namespace.
std::string ShortTypeName(std::string qualified);

template <class T>
std::string WalkName()
{
    if constexpr (requires { T::walkName; }) {
        return std::string(T::walkName);
    } else {
        return ShortTypeName(TypeName<T>::Get());
    }
}

}  // namespace Detail

class TypedWalk {
public:
    explicit TypedWalk(Document& doc, WalkOptions options = {}) : doc(doc), options(options) {}
    TypedWalk(const TypedWalk&) = delete;
    TypedWalk& operator=(const TypedWalk&) = delete;

    Document& GetDocument() const noexcept { return doc; }
    const WalkOptions& GetOptions() const noexcept { return options; }

    // Queues the object behind handle: an indirect object not reached yet is
    // recorded under T's name; a direct one is walked without a record.
    // Nothing for an empty handle.
    template <class T>
    void Reach(const Memory::SwapablePtr<T>& handle)
    {
        if (!handle) return;
        COS::ObjID id;
        if (handle.IsIndirect()) {
            id = handle.GetObjID();
            if (!Enter(id, Detail::WalkName<T>())) return;
        }
        pending.emplace_back([this, handle, id] { Visit(handle, id); });
    }
    template <class H>
    void ReachAll(const std::vector<H>& handles)
    {
        for (const H& h : handles) Reach(h);
    }
    template <class K, class H>
    void ReachAll(const std::map<K, H>& handles)
    {
        for (const auto& [key, h] : handles) Reach(h);
    }
    // Records an indirect object reached outside the typed classes (an
    // untyped value a class keeps as it is) under name; false when it was
    // reached before.
    bool Enter(const COS::ObjID& id, std::string name);

    // Visits the queue until it is empty.
    void Run();

    struct Entry {
        std::string className;
        Bast::Errors errors;  // empty when the object loaded and walked
    };
    // Every indirect object reached, in number order.
    const std::map<COS::ObjID, Entry>& Reached() const noexcept { return reached; }
    // Whether an object failed to load or walk.
    bool Failed() const noexcept { return failures != 0; }

private:
    template <class T>
    void Visit(const Memory::SwapablePtr<T>& handle, const COS::ObjID& id)
    {
        try {
            const T* object = handle.Get();
            if (options.markChanged && id.IsValid()) handle.SetModified();
            if constexpr (requires(TypedWalk& w) { object->Walk(w); }) {
                handle->Walk(*this);
            } else if constexpr (requires(TypedWalk& w) { WalkContents(w, *object); }) {
                WalkContents(*this, *handle);
            }
        } catch (const Bast::Errors& e) {
            Fail(id, e);
        }
    }
    void Fail(const COS::ObjID& id, const Bast::Errors& errors);

    Document& doc;
    WalkOptions options;
    std::deque<std::function<void()>> pending;
    std::map<COS::ObjID, Entry> reached;
    std::size_t failures = 0;
};

// The typed containers: each handle they hold.
template <class H>
void WalkContents(TypedWalk& walk, const Array<H>& a)
{
    walk.ReachAll(a.items);
}
template <class HA, class HB>
void WalkContents(TypedWalk& walk, const FixedArray2<HA, HB>& a)
{
    for (const auto& item : a.items) {
        walk.Reach(item.first);
        walk.Reach(item.second);
    }
}
template <class HA, class HB>
void WalkContents(TypedWalk& walk, const Array2<HA, HB>& a)
{
    for (const auto& item : a.items) {
        walk.Reach(item.first);
        walk.Reach(item.second);
    }
}
template <class H>
void WalkContents(TypedWalk& walk, const Dictionary<H>& d)
{
    walk.ReachAll(d.entries);
}
template <class HA, class HB>
void WalkContents(TypedWalk& walk, const Dictionary2<HA, HB>& d)
{
    walk.ReachAll(d.entries1);
    walk.ReachAll(d.entries2);
}
template <class HA, class HB, class HC>
void WalkContents(TypedWalk& walk, const Dictionary3<HA, HB, HC>& d)
{
    walk.ReachAll(d.entries1);
    walk.ReachAll(d.entries2);
    walk.ReachAll(d.entries3);
}

}  // namespace Corvane::Varn::ADP
