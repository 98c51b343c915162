/*
 * Runs the typed walk from a first-in, first-out queue. Reaching a handle records an indirect
 * object through Enter and queues it; Run takes the entries one by one, sets current and calls the
 * class's visit, which may reach further handles and so refill the queue. Changed marks wait in a
 * second list until the queue is empty. Errors and warnings go to the entry of the indirect object
 * concerned.
 */
#include "varn/adp/Walk.h"

#include <algorithm>

namespace Corvane::Varn::ADP {

namespace Detail {

std::string ShortTypeName(std::string qualified)
{
    // The longer Memory prefix must stand before the shorter one, which would otherwise match
    // first and leave "Memory::" in the name.
    static constexpr std::string_view prefixes[] = {"class ", "struct ", "Corvane::Varn::ADP::Memory::",
                                                    "Corvane::Varn::ADP::"};
    for (const std::string_view prefix : prefixes) {
        for (std::size_t at = qualified.find(prefix); at != std::string::npos; at = qualified.find(prefix, at))
            qualified.erase(at, prefix.size());
    }
    return qualified;
}

void ReachHandle(TypedWalk& walk, const Memory::SwapablePtrBase& handle, const WalkClass& walkClass)
{
    if (!handle) return;
    COS::ObjID id;
    if (handle.IsIndirect()) {
        id = handle.GetObjID();
        if (!walk.Enter(id, walkClass.name())) return;
    }
    // A direct object takes the current object as its owner, so warnings about it, and about
    // direct objects inside it, still reach the nearest indirect object.
    walk.pending.push_back(TypedWalk::Pending{handle, &walkClass, id, id.IsValid() ? id : walk.current});
}

void MarkChangedAfterWalk(TypedWalk& walk, const Memory::SwapablePtrBase& handle,
                          void (*mark)(const Memory::SwapablePtrBase&))
{
    walk.marks.push_back(TypedWalk::Mark{handle, mark});
}

void ReachKeys(TypedWalk& walk, const void* object, std::span<const KeyDef> keys)
{
    void* const members = const_cast<void*>(object);  // read only: the member functions are shared
    for (const KeyDef& k : keys)
        if (k.kind->reach) k.kind->reach(walk, k.member(members));
}

}  // namespace Detail

bool TypedWalk::Enter(const COS::ObjID& id, std::string name)
{
    if (!id.IsValid()) return false;
    auto [at, added] = reached.try_emplace(id);
    Entry& entry = at->second;
    if (added) {
        // Copied, not moved: the same string goes into names below.
        entry.className = name;
    } else if (std::find(entry.names.begin(), entry.names.end(), name) != entry.names.end()) {
        return false;
    }
    entry.names.push_back(std::move(name));
    return true;
}

void TypedWalk::Run()
{
    while (!pending.empty()) {
        const Pending next = std::move(pending.front());
        pending.pop_front();
        current = next.owner;
        try {
            next.walkClass->visit(*this, next.handle, options.markChanged && next.id.IsValid());
        } catch (const Bast::Errors& e) {
            Fail(next.id, e);
        }
    }
    std::vector<Mark> marking;
    // After the swap a mark callback may add to marks without disturbing this loop; what it adds
    // waits for another Run.
    marking.swap(marks);
    for (const Mark& m : marking) {
        try {
            m.mark(m.handle);
        } catch (const Bast::Errors& e) {
            Fail(m.handle.GetObjID(), e);
        }
    }
}

void TypedWalk::Warn(const Bast::Errors& warnings)
{
    if (!current.IsValid()) return;
    constexpr std::size_t kMostWarnings = 256;  // per object
    Bast::Errors& kept = reached[current].warnings;
    for (const Bast::Error& w : warnings) {
        if (kept.size() >= kMostWarnings) break;
        kept.push_back(w);
    }
}

void TypedWalk::Fail(const COS::ObjID& id, const Bast::Errors& errors)
{
    // Counted before the id is tested, so a failed direct object, which has no entry of its own,
    // still makes Failed() true.
    ++failures;
    if (!id.IsValid()) return;
    Bast::Errors& kept = reached[id].errors;
    kept.insert(kept.end(), errors.begin(), errors.end());
}

}  // namespace Corvane::Varn::ADP
