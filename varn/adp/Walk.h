#pragma once
// The typed walk of a document: every indirect object reached from the
// trailer through the typed classes, with each class that holds it.
//
// A typed class is walked from its key table: each key whose member is a
// handle (or a member kind holding handles) is reached, with no code of the
// class's own. A class whose members outside its table lead to other objects
// (members read by hand, key groups chosen by a subtype) declares
//
//     void Walk(TypedWalk& walk) const;
//
// and calls walk.Reach on each such handle (walk.ReachAll on vectors and
// maps of handles); it runs after the table's keys. The typed containers
// reach the handles they hold.
// Reach only queues: the walk runs from a work list, never by recursion, so
// long chains (outline siblings, deep page trees) cost no stack, and the
// visited set of (object, class) pairs ends cycles. One object reached
// through two classes (a page's Contents stream that is also a Form XObject)
// is walked through each, so what only one of them leads to is reached. A
// class reached before its real class exists is held by a placeholder of
// the real class's name (see Placeholders.h).
//
// The walk never raises for what it reaches: an object that fails to load or
// walk is recorded with its errors, and the walk goes on.

#include <cstdint>
#include <deque>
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

class TypedWalk {
public:
    explicit TypedWalk(Document& doc, WalkOptions options = {}) : doc(doc), options(options) {}
    TypedWalk(const TypedWalk&) = delete;
    TypedWalk& operator=(const TypedWalk&) = delete;

    Document& GetDocument() const noexcept { return doc; }
    const WalkOptions& GetOptions() const noexcept { return options; }

    // Queues the object behind handle: an indirect object not reached yet
    // through T is recorded under T's name; a direct one is walked without a
    // record. Nothing for an empty handle.
    template <class T>
    void Reach(const Memory::SwapablePtr<T>& handle)
    {
        Detail::ReachHandle(*this, handle, Detail::walkClassOf<T>);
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
    // Records that an indirect object was reached under name (a class, or
    // an untyped value a class keeps as it is); false when it was reached
    // under that name before.
    bool Enter(const COS::ObjID& id, std::string name);

    // Visits the queue until it is empty.
    void Run();

    // Records what an object's class stepped over while reading it (a
    // damaged direct child kept as read), as warnings of the indirect object
    // being walked, or of the indirect object a direct one was reached from.
    void Warn(const Bast::Errors& warnings);

    struct Entry {
        std::string className;  // the first name it was reached under
        Bast::Errors errors;    // empty when the object loaded and walked
        // Every name it was reached under, in the order reached (className
        // first).
        std::vector<std::string> names;
        Bast::Errors warnings;  // what its classes stepped over (Warn)
    };
    // Every indirect object reached, in number order.
    const std::map<COS::ObjID, Entry>& Reached() const noexcept { return reached; }
    // Whether an object failed to load or walk.
    bool Failed() const noexcept { return failures != 0; }

private:
    friend void Detail::ReachHandle(TypedWalk&, const Memory::SwapablePtrBase&, const Detail::WalkClass&);
    friend void Detail::MarkChangedAfterWalk(TypedWalk&, const Memory::SwapablePtrBase&,
                                             void (*)(const Memory::SwapablePtrBase&));
    void Fail(const COS::ObjID& id, const Bast::Errors& errors);

    struct Pending {
        Memory::SwapablePtrBase handle;
        const Detail::WalkClass* walkClass;
        COS::ObjID id;     // invalid for a direct object
        COS::ObjID owner;  // the indirect object it was reached from
    };

    Document& doc;
    WalkOptions options;
    std::deque<Pending> pending;
    std::map<COS::ObjID, Entry> reached;
    std::size_t failures = 0;
    // The objects to mark changed when the queue is empty (markChanged).
    struct Mark {
        Memory::SwapablePtrBase handle;
        void (*mark)(const Memory::SwapablePtrBase&);
    };
    std::vector<Mark> marks;
    COS::ObjID current;  // the indirect object being walked, or the owner of a direct one
};

}  // namespace Corvane::Varn::ADP
