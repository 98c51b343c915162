/*
 * Shared handles to object records, with loading on demand and pinning. A record with a valid id
 * belongs to a document and has its object built by a factory on first access; a record without
 * one is direct and holds its object from the start. Reading goes through Access, which stamps the
 * record and then loads; a change goes through MarkModified first, so the document can back up the
 * old state. Reference counts keep the record alive, while pin counts tell the document when its
 * object is in use.
 */
#include "varn/adp/Memory.h"

#include "varn/Errors.h"
#include "varn/adp/Document.h"

namespace Corvane::Varn::ADP::Memory {

// ---------------------------------------------------------------- RefPtr

void RefPtr::SetRep(ObjRep* record) noexcept
{
    if (record == rep) return;
    // Counted before the old record is released, since destroying that one may drop the last other
    // handle to the new one.
    if (record) ++record->refCount;
    ReleaseRef();
    rep = record;
}

void RefPtr::SetNew(std::unique_ptr<Swapable> object)
{
    ReleaseRef();
    if (!object) return;
    // Nothing here raises the count, so a fresh record must start with one reference, which this
    // handle takes over.
    auto record = std::make_unique<ObjRep>();
    record->object = std::move(object);
    rep = record.release();
}

void RefPtr::ReleaseRef() noexcept
{
    // The handle is emptied first, so a destructor that reaches it again finds no record to
    // release twice.
    ObjRep* record = std::exchange(rep, nullptr);
    if (!record || record->refCount <= 0) return;  // a count of 0 cannot be reached through handles
    if (--record->refCount == 0) DestroyRecord(record);
}

void RefPtr::IncTimeStamp() const
{
    if (!rep || !rep->id.IsValid()) return;
    if (!rep->document) CORVANE_THROW(ERR_MM_INCONSISTENCY, "Corvane::Varn::ADP::Memory::RefPtr::IncTimeStamp");
    rep->document->Touch(*rep);
}

// ---------------------------------------------------------------- ObjRepPtr

ObjRepPtr::ObjRepPtr(Document* owner, const COS::ObjID& id)
{
    if (!owner || !id.IsValid())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::ADP::Memory::RefPtr::RefPtr", Bast::ToWStr(id.number),
                      Bast::ToWStr(id.generation));
    rep = new ObjRep();
    rep->id = id;
    rep->document = owner;
    // Must follow the two assignments: without a valid id it would return at once, and without a
    // document it would throw.
    IncTimeStamp();
}

// ---------------------------------------------------------------- SwapablePtrBase

COS::ObjID SwapablePtrBase::GetObjID() const
{
    if (!rep) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, "Corvane::Varn::ADP::Memory::SwapablePtrBase::GetObjID");
    return rep->id;
}

bool SwapablePtrBase::IsIndirect() const
{
    if (!rep) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, "Corvane::Varn::ADP::Memory::SwapablePtrBase::IsIndirect");
    return rep->id.IsValid();
}

bool SwapablePtrBase::IsDirect() const
{
    if (!rep) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, "Corvane::Varn::ADP::Memory::SwapablePtrBase::IsDirect");
    return !rep->id.IsValid();
}

void SwapablePtrBase::LoadObject(LoadFactoryFn factory) const
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Memory::SwapablePtrBase::LoadObject";
    if (!rep || !rep->id.IsValid() || rep->object || !rep->document) CORVANE_THROW(ERR_MM_INCONSISTENCY, fn);
    // The record stays shared while loading, whatever the load swaps out.
    RefPtr hold(*this);
    Document& doc = *rep->document;
    COS::ObjectPtr object = doc.LoadCOSObject(rep->id, rep->modified);
    doc.Attach(*hold.GetRep(), factory(doc, object));
}

void SwapablePtrBase::OnSetNew() const
{
    if (!rep || !rep->id.IsValid() || !rep->document)
        CORVANE_THROW(ERR_MM_INCONSISTENCY, "Corvane::Varn::ADP::Memory::SwapablePtrBase::OnSetNew");
    rep->document->BeforeChange(), rep->document->BackupObject(rep, BackupType::Changed);
}

Swapable* SwapablePtrBase::Access(LoadFactoryFn factory, FunctionNameFn function) const
{
    if (!rep) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, function());
    IncTimeStamp();
    if (!rep->object) LoadObject(factory);
    return rep->object.get();
}

void SwapablePtrBase::MarkModified(LoadFactoryFn factory) const
{
    if (!rep || !rep->id.IsValid()) return;
    // Runs even when the record is already modified, so the document hears of every change and not
    // just the first.
    OnSetNew();
    if (rep->modified) return;
    IncTimeStamp();
    // Loaded before the flag is set, because LoadObject passes the flag on to LoadCOSObject.
    if (!rep->object) LoadObject(factory);
    rep->modified = true;
    rep->acceptedBy = nullptr;
}

Swapable* SwapablePtrBase::ChangeView(LoadFactoryFn factory, AcceptsFn accepts, IsAFn isA,
                                      FunctionNameFn function) const
{
    if (!rep) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, function());
    if (!rep->id.IsValid() || !rep->document) CORVANE_THROW(ERR_PDF_SYNTAX, function(), L"direct");
    RefPtr hold(*this);
    rep->document->ChangeView(*rep, factory, accepts);
    Swapable* object = rep->object.get();
    if (!object || !isA(object)) CORVANE_THROW(ERR_MM_INCONSISTENCY, function());
    return object;
}

// ---------------------------------------------------------------- pins

namespace {

void Pin(ObjRep* rep, FunctionNameFn function)
{
    // Checked before counting, so a refused pin leaves the count as it was: 65535 pins fit, the
    // next one throws.
    if (rep->lockCount == 0xFFFF) CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, function());
    if (++rep->lockCount == 1 && rep->document) rep->document->OnPinned(*rep);
}

void Unpin(ObjRep* rep) noexcept
{
    if (rep->lockCount == 0) return;  // cannot happen through pins
    if (--rep->lockCount != 0) return;
    // Retired objects live until the last pin goes, so pointers taken under a pin outlast a
    // replacement.
    rep->retired.clear();
    if (rep->document) rep->document->OnUnpinned(*rep);
}

}  // namespace

PinGuard::PinGuard(ObjRep* record, FunctionNameFn function) : rep(record)
{
    if (!rep) return;
    // Pinned before the reference is counted: if Pin throws, the destructor won't run and no count
    // is left over.
    if (rep->id.IsValid()) Pin(rep, function);
    ++rep->refCount;
}

PinGuard::~PinGuard()
{
    if (!rep) return;
    if (rep->id.IsValid()) Unpin(rep);
    if (--rep->refCount == 0) DestroyRecord(rep);
}

AutoLockPtr::AutoLockPtr(const RefPtr& handle) : RefPtr(handle)
{
    if (!rep) return;
    // A direct record isn't pinned; the handle ends up empty, so the destructor can take a
    // non-null rep as pinned.
    if (!rep->id.IsValid()) {
        ReleaseRef();
        return;
    }
    try {
        Pin(rep, [] { return "Corvane::Varn::ADP::Memory::AutoLockPtr::AutoLockPtr"; });
    } catch (...) {
        ReleaseRef();
        throw;
    }
}

AutoLockPtr::~AutoLockPtr()
{
    if (rep) Unpin(rep);
}

// ---------------------------------------------------------------- records made in a block

void DestroyRecord(ObjRep* record) noexcept
{
    RecordBlock* block = record->block;
    if (!block) {
        delete record;
        return;
    }
    // What the destructor frees, in its order.
    std::vector<std::unique_ptr<Swapable>>().swap(record->retired);
    record->object.reset();
    // Counted down last: freeing the object may destroy other records of this block, and this
    // one's share keeps the block alive meanwhile. With three live records, the third call deletes
    // it.
    if (--block->live == 0) delete block;
}

// Unlike the constructor above, checks nothing and takes the stamp from the caller, who must pass
// an unused slot within the block.
ObjRepPtr::ObjRepPtr(RecordBlock& block, std::size_t at, Document* owner, const COS::ObjID& id,
                     std::uint64_t stamp) noexcept
{
    rep = &block.records[at];
    rep->id = id;
    rep->document = owner;
    rep->timeStamp = stamp;
    rep->block = &block;
    ++block.live;
}

}  // namespace Corvane::Varn::ADP::Memory
