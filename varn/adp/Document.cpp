#include "varn/adp/Document.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "bast/Progress.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/cos/security/SecurityHandler.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

namespace Corvane::Varn::ADP {

using Memory::ObjRep;
using Memory::ObjRepPtr;

// ---------------------------------------------------------------- States

// Serialised object states by identifier: in a temporary file where it can
// take them, in memory otherwise (a failed temporary write never loses a
// state) and for states put back by undo and redo, which must not fail
// half-way. Files are private to the library's temporary folder and go with
// the owner.
class Document::States {
public:
    explicit States(bool createFileNow)
    {
        if (createFileNow) temp = std::make_unique<COS::TempStore>();
    }

    bool Has(const COS::ObjID& id) const noexcept
    {
        return held.count(id) != 0 || (temp && temp->HasIndirectObject(id));
    }

    // A copy of the state; with remove its entry goes.
    COS::ObjectPtr Read(const COS::ObjID& id, bool remove, const char* function)
    {
        const auto it = held.find(id);
        if (it != held.end()) {
            if (!remove) return COS::NewObject(*it->second);
            COS::ObjectPtr object = std::move(it->second);
            held.erase(it);
            return object;
        }
        if (!temp || !temp->HasIndirectObject(id))
            CORVANE_THROW(ERR_OBJECT_NOT_FOUND, function, Bast::ToWStr(id.number));
        return temp->ReadIndirectObject(id, remove);
    }

    void Write(const COS::ObjID& id, const COS::ObjectPtr& object)
    {
        try {
            if (!temp) temp = std::make_unique<COS::TempStore>();
            temp->WriteIndirectObject(id, *object);
            held.erase(id);
            return;
        } catch (const Bast::Errors&) {
            // The temporary folder is full or gone: keep the state in memory.
        }
        Put(id, object);
    }

    // Stores a state that is already in memory.
    void Put(const COS::ObjID& id, COS::ObjectPtr object)
    {
        held[id] = std::move(object);
        if (temp && temp->HasIndirectObject(id)) temp->DeleteIndirectObject(id);
    }

    void Delete(const COS::ObjID& id) noexcept
    {
        held.erase(id);
        if (temp && temp->HasIndirectObject(id)) {
            try {
                temp->DeleteIndirectObject(id);
            } catch (...) {
                // An entry that is listed can always be dropped.
            }
        }
    }

private:
    std::unique_ptr<COS::TempStore> temp;
    std::unordered_map<COS::ObjID, COS::ObjectPtr> held;
};

struct Document::Snapshot {
    // One entry per object, in the order of its first backup in the step.
    std::vector<std::pair<COS::ObjID, BackupType>> entries;
    States saved{false};

    void Add(const COS::ObjID& id, BackupType type)
    {
        at.emplace(id, entries.size());
        entries.emplace_back(id, type);
    }
    // The entry's type, or null without one.
    BackupType* Find(const COS::ObjID& id)
    {
        const auto it = at.find(id);
        return it == at.end() ? nullptr : &entries[it->second].second;
    }
    void Erase(const COS::ObjID& id)
    {
        const auto it = at.find(id);
        if (it == at.end()) return;
        const std::size_t gone = it->second;
        at.erase(it);
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(gone));
        for (auto& [key, position] : at)
            if (position > gone) --position;
    }

private:
    std::unordered_map<COS::ObjID, std::size_t> at;
};

// ---------------------------------------------------------------- opening and closing

namespace {

constexpr const char* kDocument = "Corvane::Varn::ADP::Document::Document";

COS::DocumentOptions FileOptions()
{
    COS::DocumentOptions options;
    options.cacheObjectStreams = true;
    options.reuseFreeNumbers = true;
    options.maxObjectsPerObjectStream = 200;
    // What is written back keeps every reference; resolving a missing one gives null.
    options.keepDanglingReferences = true;
    return options;
}

bool IsStreamObject(const COS::ObjectPtr& object) { return object && object->IsStream(); }

}  // namespace

Document::Document(IO::StreamPtr fileStream, std::shared_ptr<COS::SecurityHandler> handler, std::int32_t depth,
                   Bast::ProgressMonitor* progress, const StoreOptions& storeOptions)
    : options(storeOptions), file(std::move(fileStream)), securityHandler(std::move(handler)),
      undoDepth(depth < 0 ? 0 : depth), self(std::make_shared<Document* const>(this))
{
    states = std::make_unique<States>(true);
    if (!file || file->GetSize() == 0) {
        // A new document; without a file it is kept in memory until SaveTo.
        IO::StreamPtr target = file;
        if (!target) target = std::make_shared<IO::StringBuffer>(scratch);
        fileDoc = std::make_unique<COS::Document>(target, false, COS::VersionInfo{}, securityHandler, undoDepth,
                                                  COS::ObjID(), COS::ObjID(), std::string(), std::string(),
                                                  FileOptions());
    } else {
        fileDoc = std::make_unique<COS::Document>(file, false, securityHandler, undoDepth, FileOptions(), progress);
    }

    std::vector<COS::ObjID> ids;
    fileDoc->ListIndirectObjects(ids);
    table.reserve(ids.size() + 16);
    byNumber.reserve(ids.size() + 16);
    Bast::ProgressReporter reporter(progress, 0, static_cast<std::int64_t>(ids.size()));
    // The records of the file's objects: made in one block when every
    // identifier is valid (those a file lists are), otherwise one by one,
    // so that an invalid one raises as it would anywhere. The reporter
    // counts them.
    AppendFileRecords(ids, reporter);
    const COS::ObjID root = fileDoc->GetRootID();
    if (root.IsValid()) catalog = GetObjectPtr(*COS::NewObject(root));
    const COS::ObjID infoId = fileDoc->GetInfoID();
    if (infoId.IsValid()) info = GetObjectPtr(*COS::NewObject(infoId));

    RegisterDocument();
    registered = true;
}

Document::~Document()
{
    // Typed streams that outlive the store can no longer decode through it.
    self.reset();
    if (registered) {
        try {
            UnregisterDocument();
        } catch (...) {
            // The library's count is its own business at this point.
        }
    }
    // Typed objects go first, before any handle is released, so objects
    // holding handles on each other cannot keep one another alive.
    for (const ObjRepPtr& entry : table) {
        ObjRep& r = *entry.GetRep();
        r.retired.clear();
        r.object.reset();
        r.inLru = r.counted = false;
        r.lruPrev = r.lruNext = nullptr;
    }
    lruHead = lruTail = nullptr;
    catalog.Reset();
    info.Reset();
    redoList.clear();
    undoList.clear();
    states.reset();
    fileDoc.reset();
    file.reset();
    // Handles that outlive the store find no owner instead of a dangling one.
    for (const ObjRepPtr& entry : table) entry.GetRep()->document = nullptr;
    table.clear();
}

// ---------------------------------------------------------------- table

void Document::Append(const ObjRepPtr& record)
{
    IndexRecord(record.GetRep()->id);
    table.push_back(record);
}

ObjRep* Document::FindOrNull(const COS::ObjID& id) noexcept
{
    const std::size_t at = FindRecord(id);
    return at == table.size() ? nullptr : table[at].GetRep();
}

ObjRep& Document::Find(const COS::ObjID& id, const char* function)
{
    ObjRep* r = FindOrNull(id);
    if (!r) CORVANE_THROW(ERR_MM_INCONSISTENCY, function, Bast::ToWStr(id.number), Bast::ToWStr(id.generation));
    return *r;
}

ObjRepPtr Document::GetObjectPtr(const COS::ObjID& id)
{
    ObjRepPtr p;
    p.SetRep(&Find(id, "Corvane::Varn::ADP::Document::GetObjectPtr"));
    return p;
}

ObjRepPtr Document::GetObjectPtr(const COS::Object& reference)
{
    if (!reference.IsReference()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::ADP::Document::GetObjectPtr");
    const COS::ObjID id = reference.GetID();
    if (ObjRep* r = FindOrNull(id)) {
        ObjRepPtr p;
        p.SetRep(r);
        return p;
    }
    ObjRepPtr p(this, id);
    Append(p);
    return p;
}

// ---------------------------------------------------------------- access, loading, swapping

void Document::Touch(ObjRep& r)
{
    r.timeStamp = NextStamp();
    if (r.counted && r.object) {
        const std::uint64_t bytes = r.object->GetMemorySize() + StoreOptions::kObjectOverhead;
        loadedBytes = loadedBytes - r.bytes + bytes;
        r.bytes = bytes;
    }
    if (r.inLru && lruTail != &r) {
        LruRemove(r);
        LruAppend(r);
    }
}

void Document::LruRemove(ObjRep& r) noexcept
{
    if (!r.inLru) return;
    (r.lruPrev ? r.lruPrev->lruNext : lruHead) = r.lruNext;
    (r.lruNext ? r.lruNext->lruPrev : lruTail) = r.lruPrev;
    r.lruPrev = r.lruNext = nullptr;
    r.inLru = false;
}

void Document::LruAppend(ObjRep& r) noexcept
{
    if (r.inLru) return;
    r.lruPrev = lruTail;
    r.lruNext = nullptr;
    (lruTail ? lruTail->lruNext : lruHead) = &r;
    lruTail = &r;
    r.inLru = true;
}

void Document::Attach(ObjRep& r, std::unique_ptr<Memory::Swapable> object)
{
    if (r.object) Drop(r);
    ForgetStoredPeek(r.id);
    r.object = std::move(object);
    if (r.object && r.modified) states->Delete(r.id);
    if (!r.object || r.object->kind != 2 || !r.id.IsValid()) return;
    r.counted = true;
    r.bytes = r.object->GetMemorySize() + StoreOptions::kObjectOverhead;
    ++loadedLarge;
    loadedBytes += r.bytes;
    if (r.lockCount == 0) LruAppend(r);
}

void Document::Drop(ObjRep& r) noexcept
{
    ForgetStoredPeek(r.id);
    if (r.counted) {
        --loadedLarge;
        loadedBytes -= r.bytes;
        r.counted = false;
        r.bytes = 0;
    }
    LruRemove(r);
    if (!r.object) return;
    // A pinned object stays alive for its pins; it is freed with the last one.
    if (r.lockCount > 0) {
        r.retired.push_back(std::move(r.object));
        return;
    }
    std::unique_ptr<Memory::Swapable> doomed = std::move(r.object);
    doomed.reset();
}

void Document::OnPinned(ObjRep& r) noexcept { LruRemove(r); }

void Document::OnUnpinned(ObjRep& r) noexcept
{
    if (r.counted && r.object) LruAppend(r);
}

void Document::Swap(ObjRep& r)
{
    if (!r.object) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Document::Swap");
    if (r.modified) {
        COS::ObjectPtr state;
        r.object->SaveSerialize(state);
        states->Write(r.id, state);
    }
    Drop(r);
}

void Document::SwapOne(std::uint64_t incoming)
{
    // The object being loaded is not counted yet: after the load at most
    // maxLoadedLarge + 1 unpinned large objects are in memory.
    while (lruHead && (loadedLarge > options.maxLoadedLarge || loadedBytes + incoming > options.byteBudget))
        Swap(*lruHead);
}

COS::ObjectPtr Document::LoadCOSObject(const COS::ObjID& id, bool fromTemp)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::LoadCOSObject";
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    COS::ObjectPtr object;
    if (fromTemp) {
        // The stored copy goes only once the typed object is built from it
        // (Attach): a constructor that refuses it must not lose the change.
        object = states->Read(id, false, fn);
    } else {
        if (!fileDoc->CheckIfIndirectObjectExists(id))
            CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(id.number), Bast::ToWStr(id.generation));
        // A checked object that is no stream was read whole by its check.
        // Whoever still holds the checked copy keeps it to itself.
        const auto peek = peeks.find(id);
        if (peek != peeks.end() && !peek->second.object->IsStream()) {
            COS::ObjectPtr& kept = peek->second.object;
            object = kept.use_count() == 1 ? std::move(kept) : COS::NewObject(*kept);
            ForgetPeek(id);
        } else {
            ForgetEntryPeek(id);
            object = fileDoc->ReadIndirectObject(*COS::NewObject(id));
        }
    }
    if (IsStreamObject(object)) SwapOne(object->Text().size() + StoreOptions::kObjectOverhead);
    return object;
}

namespace {

// About the memory an object read from the file holds: its nodes and their
// texts, counted to a limit (past it the object counts as a quarter of the
// budget, so that a huge one soon goes again).
std::size_t PeekedSize(const COS::Object& object, std::size_t budget)
{
    constexpr std::size_t kNode = 96, kMaxNodes = 1024;
    std::size_t bytes = 0, nodes = 0;
    std::vector<const COS::Object*> work;
    work.reserve(32);  // a page's dictionary in one allocation
    work.push_back(&object);
    while (!work.empty()) {
        const COS::Object* o = work.back();
        work.pop_back();
        if (++nodes > kMaxNodes) return budget / 4;
        bytes += kNode + o->Text().size();
        if (o->IsArray()) {
            for (const auto& e : o->GetArray()) work.push_back(e.get());
        } else if (o->IsDictionary() || o->IsStream()) {
            for (const auto& e : o->GetDictionary()) {
                bytes += e.key.size();
                work.push_back(e.value.get());
            }
        }
    }
    return bytes;
}

}  // namespace

void Document::RememberPeek(const COS::ObjID& id, const COS::ObjectPtr& object)
{
    if (!object) return;
    ForgetPeek(id);
    const std::size_t bytes = PeekedSize(*object, kPeekBudget);
    const std::uint64_t serial = ++peekSerial;
    peeks.emplace(id, Peeked{object, bytes, serial});
    peekOrder.emplace_back(id, serial);
    peekBytes += bytes;
    // The oldest go first; an order entry whose object was taken or read
    // again since names nothing.
    while (!peekOrder.empty() && (peekBytes > kPeekBudget || peeks.size() > kPeekEntries)) {
        const auto [oldest, oldSerial] = peekOrder.front();
        peekOrder.pop_front();
        const auto it = peeks.find(oldest);
        if (it != peeks.end() && it->second.serial == oldSerial) {
            peekBytes -= it->second.bytes;
            peeks.erase(it);
        }
    }
    // Order entries of taken objects are dropped once they outnumber the kept ones.
    if (peekOrder.size() > 2 * peeks.size() + 64) {
        std::deque<std::pair<COS::ObjID, std::uint64_t>> live;
        for (const auto& entry : peekOrder) {
            const auto it = peeks.find(entry.first);
            if (it != peeks.end() && it->second.serial == entry.second) live.push_back(entry);
        }
        peekOrder.swap(live);
    }
}

const COS::ObjectPtr* Document::FindPeek(const COS::ObjID& id) const
{
    const auto it = peeks.find(id);
    return it == peeks.end() ? nullptr : &it->second.object;
}

const Document::FlatPeek* Document::FindFlatPeek(const COS::ObjID& id) const noexcept
{
    if (id.number >= flatAt.size()) return nullptr;
    const std::uint32_t at = flatAt[static_cast<std::size_t>(id.number)];
    if (at == 0) return nullptr;
    const FlatPeek& kept = FlatPeekAt(at);
    return kept.id == id ? &kept : nullptr;
}

COS::PageTreeEntries* Document::FlatPeekPlace(const COS::ObjID& id, bool& added)
{
    // Within the same share of the budget as the dictionaries of entries.
    constexpr std::size_t kFlatEntries =
        std::min(kPeekEntries, kPeekBudget / 2 / (sizeof(FlatPeek) + 64));
    added = false;
    if (id.number >= byNumber.size()) return nullptr;
    const auto number = static_cast<std::size_t>(id.number);
    if (number >= flatAt.size()) flatAt.resize(byNumber.size(), 0);
    std::uint32_t at = flatAt[number];
    if (at == 0) {
        if (flatCount >= kFlatEntries) return nullptr;
        if (flatCount == flatBlocks.size() * kFlatBlock) flatBlocks.push_back(std::make_unique<FlatPeek[]>(kFlatBlock));
        at = static_cast<std::uint32_t>(++flatCount);
        flatAt[number] = at;
        added = true;
    }
    // The read clears the entries itself before it fills them.
    FlatPeek& place = FlatPeekAt(at);
    place.id = COS::ObjID();
    return &place.entries;
}

void Document::ForgetFlatPeek(const COS::ObjID& id) noexcept
{
    if (id.number >= flatAt.size()) return;
    const std::uint32_t at = flatAt[static_cast<std::size_t>(id.number)];
    if (at != 0 && FlatPeekAt(at).id == id) FlatPeekAt(at).id = COS::ObjID();
}

void Document::ForgetEntryPeek(const COS::ObjID& id) noexcept
{
    ForgetFlatPeek(id);
    const auto it = entryPeeks.find(id);
    if (it == entryPeeks.end()) return;
    entryPeekBytes -= it->second.bytes;
    entryPeeks.erase(it);
}

void Document::ForgetPeek(const COS::ObjID& id) noexcept
{
    ForgetEntryPeek(id);
    const auto it = peeks.find(id);
    if (it == peeks.end()) return;
    peekBytes -= it->second.bytes;
    peeks.erase(it);
}

void Document::ForgetStoredPeek(const COS::ObjID& id) noexcept
{
    const auto it = storedPeeks.find(id);
    if (it == storedPeeks.end()) return;
    storedPeekBytes -= it->second.bytes;
    storedPeeks.erase(it);
}

void Document::ForgetPeeks() noexcept
{
    storedPeeks.clear();
    storedPeekBytes = 0;
    entryPeeks.clear();
    entryPeekBytes = 0;
    flatAt.clear();
    flatBlocks.clear();
    flatCount = 0;
    peeks.clear();
    peekOrder.clear();
    peekBytes = 0;
}

COS::ObjectPtr Document::DecodeStream(const COS::Object& stream, std::uint64_t outputCap)
{
    COS::ObjectPtr copy = COS::NewObject(stream);
    fileDoc->DecodeIndirectObject(*copy, COS::DecodeMode::Strict, nullptr, 1, outputCap);
    return copy;
}

COS::ObjectPtr Document::CurrentState(ObjRep& r)
{
    if (r.object) {
        COS::ObjectPtr state;
        r.object->SaveSerialize(state);
        return state;
    }
    return states->Read(r.id, false, "Corvane::Varn::ADP::Document::GetCOSObject");
}

COS::ObjectPtr Document::GetCOSObject(const COS::ObjID& id)
{
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::ADP::Document::GetCOSObject");
    return ReadState(id, true);
}

COS::ObjectPtr Document::ReadState(const COS::ObjID& id, bool decode)
{
    ObjRep* r = FindOrNull(id);
    COS::ObjectPtr object;
    if (r && r->modified) {
        object = CurrentState(*r);
    } else {
        // A reference to an object the file lacks names null: it is kept where
        // it stands and resolved only here, when used.
        // (The file layer supplies a missing catalog or Info itself.)
        const bool root = (catalog && catalog.GetRep()->id == id) || (info && info.GetRep()->id == id);
        if (!root && !fileDoc->CheckIfIndirectObjectExists(id)) return COS::NewNull();
        object = fileDoc->ReadIndirectObject(*COS::NewObject(id));
    }
    if (decode && IsStreamObject(object)) fileDoc->DecodeIndirectObject(*object);
    return object;
}

namespace {

// Whether a value read without its data may differ from the full read: it
// holds a string (read empty) somewhere, or nests too deep to look.
bool LacksData(const COS::Object& value, int depth)
{
    if (value.IsString() || depth > 32) return true;
    if (value.IsArray()) {
        for (const COS::ObjectPtr& e : value.GetArray())
            if (e && LacksData(*e, depth + 1)) return true;
    } else if (value.IsDictionary() || value.IsStream()) {
        for (const COS::DictionaryEntry& e : value.GetDictionary())
            if (e.value && LacksData(*e.value, depth + 1)) return true;
    }
    return false;
}

}  // namespace

Bast::Errors Document::PeekCOSObject(const COS::ObjectPtr& reference, COS::ObjectPtr& found)
{
    if (!reference || !reference->IsReference() || !reference->GetID().IsValid())
        return Bast::Errors(ToErrorInfo(ERR_WRONG_PARAM), "Corvane::Varn::ADP::Document::PeekCOSObject", __LINE__);
    try {
        const COS::ObjID& id = reference->GetID();
        const ObjRep* r = FindOrNull(id);
        const bool root = (catalog && catalog.GetRep()->id == id) || (info && info.GetRep()->id == id);
        // An object of the file is first read without a stream's data, so
        // that a class test of a large image costs no read of its samples;
        // a value holding strings is read again in full.
        if (r && r->modified) ForgetPeek(id);
        if (!(r && r->modified) && !root && fileDoc->CheckIfIndirectObjectExists(id)) {
            if (const COS::ObjectPtr* kept = FindPeek(id)) {
                found = *kept;
                return {};
            }
            found = fileDoc->ReadIndirectObjectInternal(id, false, true, true);
            if (found && !LacksData(*found, 0)) {
                RememberPeek(id, found);
                return {};
            }
            found = ReadState(id, false);
            // Read in full: kept unless it brought a stream's data along.
            if (found && !found->IsStream()) RememberPeek(id, found);
            return {};
        }
        const bool stored = r && r->modified && !r->object && !root;
        if (stored) {
            if (const auto kept = storedPeeks.find(id); kept != storedPeeks.end()) {
                found = kept->second.object;
                return {};
            }
        }
        found = ReadState(id, false);
        if (stored && found && storedPeeks.size() < kPeekEntries) {
            // A look needs the dictionary alone: a stream's data are not kept.
            if (found->IsStream()) std::string().swap(found->Text());
            const std::size_t bytes = PeekedSize(*found, kPeekBudget);
            if (storedPeekBytes + bytes <= kPeekBudget / 4) {
                storedPeeks.emplace(id, Peeked{found, bytes, 0});
                storedPeekBytes += bytes;
            }
        }
    } catch (const Bast::Errors& errors) {
        return errors;
    }
    return {};
}

Bast::Errors Document::PeekClassState(const COS::ObjectPtr& reference, COS::ObjectPtr& found)
{
    if (reference && reference->IsReference() && reference->GetID().IsValid()) {
        const ObjRep* r = FindOrNull(reference->GetID());
        if (r && r->modified && r->object) {
            try {
                r->object->PeekSerialize(found);
            } catch (const Bast::Errors& errors) {
                return errors;
            }
            return {};
        }
    }
    return PeekCOSObject(reference, found);
}

Bast::Errors Document::PeekPageTreeEntries(const COS::ObjectPtr& reference, COS::ObjectPtr& found)
{
    if (reference && reference->IsReference() && reference->GetID().IsValid() &&
        PeekKeptOrReadEntries(reference->GetID(), found))
        return {};
    return PeekCOSObject(reference, found);
}

Bast::Errors Document::PeekPageTreeEntries(const COS::ObjID& id, COS::ObjectPtr& found)
{
    if (!id.IsValid())
        return Bast::Errors(ToErrorInfo(ERR_WRONG_PARAM), "Corvane::Varn::ADP::Document::PeekPageTreeEntries", __LINE__);
    if (PeekKeptOrReadEntries(id, found)) return {};
    return PeekCOSObject(COS::NewObject(id), found);
}

bool Document::PeekPageTreeEntries(const COS::ObjID& id, COS::PageTreeEntries& out)
{
    const COS::PageTreeEntries* found = PeekFlatPageTreeEntries(id, out);
    if (found == nullptr) return false;
    if (found != &out) out = *found;
    return true;
}

const COS::PageTreeEntries* Document::PeekFlatPageTreeEntries(const COS::ObjID& id, COS::PageTreeEntries& spare)
{
    if (!id.IsValid()) return nullptr;
    const ObjRep* r = FindOrNull(id);
    const bool root = (catalog && catalog.GetRep()->id == id) || (info && info.GetRep()->id == id);
    if ((r && r->modified) || root) return nullptr;
    // A kept flat answer has no whole or entries' peek beside it.
    if (const FlatPeek* kept = FindFlatPeek(id)) return &kept->entries;
    // Where PeekPageTreeEntries answers from kept objects, it answers.
    if (FindPeek(id) || entryPeeks.count(id)) return nullptr;
    // Read straight into its place where it is to be kept.
    bool added = false;
    COS::PageTreeEntries* const place = FlatPeekPlace(id, added);
    COS::PageTreeEntries& into = place != nullptr ? *place : spare;
    bool read = false;
    try {
        // (the flat read answers only for an object that exists)
        read = fileDoc->ReadPageTreeEntries(id, into);
    } catch (const Bast::Errors&) {
        read = false;
    }
    if (!read) {
        if (added) {
            --flatCount;
            flatAt[static_cast<std::size_t>(id.number)] = 0;
        }
        return nullptr;
    }
    if (place != nullptr) FlatPeekAt(flatAt[static_cast<std::size_t>(id.number)]).id = id;
    return &into;
}

bool Document::PeekKeptOrReadEntries(const COS::ObjID& id, COS::ObjectPtr& found)
{
    const ObjRep* r = FindOrNull(id);
    const bool root = (catalog && catalog.GetRep()->id == id) || (info && info.GetRep()->id == id);
    // An object kept whole answers as it is.
    if ((r && r->modified) || root || FindPeek(id)) return false;
    if (const auto kept = entryPeeks.find(id); kept != entryPeeks.end()) {
        found = kept->second.object;
        return true;
    }
    COS::ObjectPtr entries;
    try {
        if (fileDoc->CheckIfIndirectObjectExists(id)) entries = fileDoc->ReadDictionaryEntries(id, kPageTreeKeys);
    } catch (const Bast::Errors&) {
        entries.reset();  // the whole read raises what there is to raise
    }
    if (!entries) return false;
    const std::size_t bytes = PeekedSize(*entries, kPeekBudget);
    if (entryPeeks.size() < kPeekEntries && entryPeekBytes + bytes <= kPeekBudget / 2) {
        entryPeeks.emplace(id, Peeked{entries, bytes, 0});
        entryPeekBytes += bytes;
        ForgetFlatPeek(id);
    }
    found = std::move(entries);
    return true;
}

Bast::Errors Document::GetCOSObject(const COS::ObjectPtr& reference, COS::ObjectPtr& found)
{
    if (!reference || !reference->IsReference())
        return Bast::Errors(ToErrorInfo(ERR_WRONG_PARAM), "Corvane::Varn::ADP::Document::GetCOSObject", __LINE__);
    try {
        found = GetCOSObject(reference->GetID());
    } catch (const Bast::Errors& errors) {
        return errors;
    }
    return {};
}

// ---------------------------------------------------------------- views

void Document::ChangeView(ObjRep& r, Memory::LoadFactoryFn factory, Memory::AcceptsFn accepts)
{
    BeforeChange();
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::ChangeView";
    if (!r.id.IsValid() || r.document != this) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (r.lockCount > 0) CORVANE_THROW(ERR_OBJECT_BUSY, fn, Bast::ToWStr(r.id.number));
    // An unchanged object is read again from the file: the new view starts
    // from the very bytes the first one did.
    COS::ObjectPtr state = r.modified ? CurrentState(r) : LoadCOSObject(r.id, false);
    if (!state || !accepts(*state))
        CORVANE_THROW(ERR_PDF_SYNTAX, fn, Bast::ToWStr(r.id.number),
                      state ? Bast::ToWStr(COS::GetKindName(state->GetKind())) : std::wstring());
    std::unique_ptr<Memory::Swapable> view = factory(*this, state);
    Drop(r);
    Attach(r, std::move(view));
}

// ---------------------------------------------------------------- creating and deleting

void Document::AddNewObject(const Memory::SwapablePtrBase& handle)
{
    BeforeChange();
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::AddNewObject";
    if (handle.GetObjID().number != 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    ObjRep& r = *handle.GetRep();
    // A number the file lacks may already have a record (a reference to a
    // missing object asked for it): such numbers are passed over and freed
    // again, so that old references to them stay dangling and every
    // identifier has one record.
    COS::ObjID id = fileDoc->ReserveObjectNumber();
    std::vector<COS::ObjID> skipped;
    while (id.IsValid() && FindOrNull(id)) {
        skipped.push_back(id);
        id = fileDoc->ReserveObjectNumber();
    }
    for (const COS::ObjID& s : skipped) fileDoc->ReleaseObjectNumber(s);
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::ADP::Memory::ObjRepPtr::ObjRepPtr");
    r.id = id;
    r.document = this;
    r.modified = true;
    r.acceptedBy = nullptr;
    ObjRepPtr shared;
    shared.SetRep(&r);
    Append(shared);
    // Counted as loaded from now on.
    std::unique_ptr<Memory::Swapable> object = std::move(r.object);
    Attach(r, std::move(object));
    r.timeStamp = NextStamp();
    BackupObject(&r, BackupType::Created);
}

void Document::DeleteObject(const Memory::SwapablePtrBase& handle)
{
    BeforeChange();
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::DeleteObject";
    if (!handle.IsIndirect()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const COS::ObjID id = handle.GetObjID();
    ObjRep* r = FindOrNull(id);
    if (!r) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(id.number));
    ForgetPeek(id);
    // Checked before the number is freed, so a refusal changes nothing.
    if (!undoList.empty()) {
        const BackupType* recorded = undoList.back()->Find(id);
        if (recorded && *recorded == BackupType::Deleted)
            CORVANE_THROW(ERR_MM_INCONSISTENCY, "Corvane::Varn::ADP::Document::BackupObject", Bast::ToWStr(id.number));
    }
    fileDoc->DeleteIndirectObject(id);
    BackupObject(r, BackupType::Deleted);
    Drop(*r);
    states->Delete(id);
    r->modified = false;
    r->acceptedBy = nullptr;
    ForgetStoredPeek(r->id);
}

// ---------------------------------------------------------------- saving

Document::PendingSave Document::WriteUpdate(Bast::ProgressMonitor* progress)
{
    BeforeChange();
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::SaveObjects";
    ForgetPeeks();
    PendingSave pending;
    try {
        Bast::ProgressReporter reporter(progress, 0, static_cast<std::int64_t>(table.size()));
        std::int64_t done = 0;
        for (const ObjRepPtr& entry : table) {
            ObjRep* r = entry.GetRep();
            if (!r || !r->id.IsValid()) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, fn);
            if (r->modified) {
                // As the typed object gives it: its streams are encoded already.
                fileDoc->WriteIndirectObject(r->id, *CurrentState(*r));
                pending.written.push_back(r);
            }
            reporter.SetProgress(++done);
        }
        pending.signature = fileDoc->GetPendingSignatureID();
        pending.finalized = fileDoc->FinalizeHeld(progress);
    } catch (...) {
        // Nothing of this save stays in the file; the store is unchanged.
        fileDoc->AbortSave();
        throw;
    }
    return pending;
}

void Document::CommitUpdate(const PendingSave& pending) noexcept
{
    ForgetPeeks();
    fileDoc->CommitSave(pending.finalized);
    // A save that found nothing to write leaves the file layer's history as it
    // was; the store's ends below, so the file layer's ends with it, and the
    // two keep one count of steps.
    if (!pending.finalized) fileDoc->ClearHistory();
    for (ObjRep* r : pending.written) {
        r->modified = false;
        r->acceptedBy = nullptr;
        ForgetStoredPeek(r->id);
        if (!r->object) states->Delete(r->id);
    }
    undoList.clear();
    redoList.clear();
    // The signature dictionary was completed in the file: read it again.
    if (pending.signature.IsValid()) {
        if (ObjRep* r = FindOrNull(pending.signature); r && r->object) Drop(*r);
    }
}

COS::ObjID Document::SaveObjects(Bast::ProgressMonitor* progress)
{
    const PendingSave pending = WriteUpdate(progress);
    CommitUpdate(pending);
    return pending.signature;
}

void Document::Save(Bast::ProgressMonitor* progress)
{
    BeforeChange();
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::Save";
    if (!file) CORVANE_THROW(ERR_NOT_INITIALIZED, fn);
    if (file->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, fn);
    if (!fileDoc) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    const PendingSave pending = WriteUpdate(progress);
    try {
        if (auto* onDisk = dynamic_cast<IO::FileStreamBase*>(file.get())) onDisk->Sync();
    } catch (...) {
        fileDoc->AbortSave();
        throw;
    }
    CommitUpdate(pending);
}

bool Document::IsOwnFile(const IO::StreamPtr& target) const
{
    if (target == file) return true;
    const auto* a = dynamic_cast<const IO::FileStreamBase*>(target.get());
    const auto* b = dynamic_cast<const IO::FileStreamBase*>(file.get());
    return a && b && a->IsSameFile(*b);
}

namespace {

// Where a save under a new name is made before it goes to its target: a
// private temporary file, or memory when none can be made.
IO::StreamPtr MakeScratch()
{
    try {
        return std::make_shared<IO::TempFile>(L"save", L".pdf");
    } catch (const Bast::Errors&) {
        struct InMemory {
            std::string bytes;
            IO::StringBuffer stream{bytes};
        };
        const auto held = std::make_shared<InMemory>();
        return IO::StreamPtr(held, &held->stream);
    }
}

// Copies source over the start of target and then cuts target to length.
void CopyInto(IO::Stream& source, IO::Stream& target, Bast::ProgressMonitor* progress)
{
    const std::int64_t size = source.GetSize();
    Bast::ProgressReporter reporter(progress, 0, size);
    std::string block;
    for (std::int64_t pos = 0; pos < size;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(1 << 20, size - pos));
        source.GetChars(pos, n, block);
        target.PutChars(pos, block);
        pos += n;
        reporter.SetProgress(pos);
    }
    if (target.GetSize() != size) target.Resize(size, 0);
    if (auto* onDisk = dynamic_cast<IO::FileStreamBase*>(&target)) onDisk->Sync();
}

}  // namespace

Document::PendingSave Document::WriteUpdateOnto(const IO::StreamPtr& into, const std::function<void()>& finish,
                                                Bast::ProgressMonitor* progress)
{
    const IO::StreamPtr previous = fileDoc->GetStream();
    fileDoc->SwitchStream(into, progress);
    try {
        PendingSave pending = WriteUpdate(progress);
        try {
            finish();
        } catch (...) {
            fileDoc->AbortSave();
            throw;
        }
        return pending;
    } catch (...) {
        fileDoc->RevertStream(previous);
        throw;
    }
}

void Document::SaveTo(IO::StreamPtr target, Bast::ProgressMonitor* progress)
{
    BeforeChange();
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::SaveTo";
    if (!target) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (target->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, fn);
    if (!fileDoc) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // Truncating the document's own file would destroy what is being read.
    if (IsOwnFile(target)) {
        Save(progress);
        return;
    }
    const IO::StreamPtr scratchFile = MakeScratch();
    const PendingSave pending =
        WriteUpdateOnto(scratchFile, [&] { CopyInto(*scratchFile, *target, progress); }, progress);
    CommitUpdate(pending);
    // The target holds the same bytes as the temporary: the document goes on there.
    fileDoc->RevertStream(target);
    file = std::move(target);
}

void Document::SaveCopyTo(IO::StreamPtr target, Bast::ProgressMonitor* progress)
{
    BeforeChange();
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::SaveCopyTo";
    if (!target) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (target->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, fn);
    if (!fileDoc) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    if (IsOwnFile(target)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const IO::StreamPtr scratchFile = MakeScratch();
    const IO::StreamPtr previous = fileDoc->GetStream();
    fileDoc->SwitchStream(scratchFile, progress);
    try {
        // WriteUpdate takes its own failures back.
        WriteUpdate(progress);
    } catch (...) {
        fileDoc->RevertStream(previous);
        throw;
    }
    try {
        CopyInto(*scratchFile, *target, progress);
    } catch (...) {
        fileDoc->AbortSave();
        fileDoc->RevertStream(previous);
        throw;
    }
    fileDoc->AbortSave();
    fileDoc->RevertStream(previous);
    ForgetPeeks();
}

void Document::SaveAs(const std::wstring& path, Bast::ProgressMonitor* progress)
{
    BeforeChange();
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::SaveAs";
    if (!fileDoc) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    saveWarnings.clear();
    if (const auto* own = dynamic_cast<const IO::FileStreamBase*>(file.get())) {
        std::error_code ec;
        const std::filesystem::path a(Bast::U16ToU8(path)), b(Bast::U16ToU8(own->GetPath()));
        if (std::filesystem::equivalent(a, b, ec)) {
            // An open stream could still write a file made read-only since.
            IO::CheckWritable(own->GetPath(), fn);
            Save(progress);
            return;
        }
    }
    IO::SafeSave target(path);
    const PendingSave pending = WriteUpdateOnto(target.GetStream(), [&] { target.Commit(); }, progress);
    // Only now, with the new file in place, does the document move to it.
    CommitUpdate(pending);
    file = target.GetStream();
    saveWarnings = target.GetWarnings();
}

// ---------------------------------------------------------------- queries

bool Document::IsModified() const
{
    if (!file || fileDoc->IsModified()) return true;
    for (const ObjRepPtr& entry : table)
        if (entry.GetRep()->modified) return true;
    return false;
}

COS::SignatureStatus Document::ValidateSignature(const Memory::SwapablePtrBase& signature)
{
    if (!signature) return COS::SignatureStatus{};
    COS::ObjectPtr object;
    if (signature.IsLoaded()) {
        signature.GetRep()->object->SaveSerialize(object);
    } else {
        object = GetCOSObject(signature.GetObjID());
    }
    COS::SignatureStatus status = fileDoc->SigValidate(*object);
    if (IsModified()) status.coversWholeFile = false;
    return status;
}

COS::VersionInfo Document::GetFormat() const
{
    if (!fileDoc) CORVANE_THROW(ERR_FILE_NOT_OPEN, "Corvane::Varn::ADP::Document::GetFormat");
    COS::VersionInfo v;
    v.versionCode = fileDoc->GetVersionCode();
    v.useXRefStreams = fileDoc->UsesXRefStreams();
    v.compressXRefStreams = fileDoc->CompressesXRefStreams();
    return v;
}

void Document::GetFileID(std::string& first, std::string& second) const
{
    first = fileDoc->GetFileID(0);
    second = fileDoc->GetFileID(1);
}

// ---------------------------------------------------------------- undo and redo

void Document::ClearRedo()
{
    redoList.clear();
    fileDoc->ClearRedo();
}

void Document::BackupObject(ObjRep* r, BackupType type)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::BackupObject";
    if (!r || !r->id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (undoList.empty()) return;
    Snapshot& step = *undoList.back();
    BackupType* recorded = step.Find(r->id);
    if (recorded && (*recorded == BackupType::Deleted || type == BackupType::Created))
        CORVANE_THROW(ERR_MM_INCONSISTENCY, fn, Bast::ToWStr(r->id.number));
    if (synchronizer) {
        synchronizer->OnChange();
    } else {
        ClearRedo();
    }
    if (!recorded) {
        // The state before the step: saved first, so a failure records nothing.
        if (type != BackupType::Created && r->modified) step.saved.Write(r->id, CurrentState(*r));
        step.Add(r->id, type);
        return;
    }
    if (type == BackupType::Changed) return;
    // Deleted: made and dropped within the step leaves no trace.
    if (*recorded == BackupType::Created) {
        step.Erase(r->id);
        step.saved.Delete(r->id);
    } else {
        *recorded = BackupType::Deleted;
    }
}

std::int32_t Document::TakeSnapshot()
{
    BeforeChange();
    if (undoDepth == 0) return 0;
    fileDoc->TakeSnapshot();
    if (fileDoc->GetUndoCount() == 0) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Document::TakeSnapshot");
    redoList.clear();
    while (undoList.size() >= static_cast<std::size_t>(undoDepth)) undoList.erase(undoList.begin());
    undoList.push_back(std::make_unique<Snapshot>());
    return static_cast<std::int32_t>(undoList.size());
}

// One object of a step being undone or redone: whether its current state
// goes, and the state put back (none: the file's).
struct Document::Restoration {
    ObjRep* record;
    bool drop;
    COS::ObjectPtr restore;
};

void Document::PutBack(std::vector<Restoration>& plan)
{
    ForgetPeeks();
    for (Restoration& p : plan) {
        ObjRep& r = *p.record;
        if (p.drop) {
            Drop(r);
            states->Delete(r.id);
        }
        r.modified = false;
        r.acceptedBy = nullptr;
        ForgetStoredPeek(r.id);
        if (p.restore) {
            states->Put(r.id, std::move(p.restore));
            r.modified = true;
            r.acceptedBy = nullptr;
        }
    }
}

std::int32_t Document::Undo(bool keep)
{
    BeforeChange();
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::Undo";
    if (undoList.empty()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    Snapshot& step = *undoList.back();

    // Everything that can fail comes first, while the document is unchanged:
    // the redo step with the current states, and the states to put back.
    std::unique_ptr<Snapshot> redo = keep ? std::make_unique<Snapshot>() : nullptr;
    std::vector<Restoration> plan;
    plan.reserve(step.entries.size());
    for (const auto& [id, type] : step.entries) {
        ObjRep& r = Find(id, fn);
        Restoration p{&r, type != BackupType::Deleted, nullptr};
        if (keep) {
            if (type != BackupType::Deleted && r.modified) redo->saved.Write(id, CurrentState(r));
            redo->Add(id, type);
        }
        if (type != BackupType::Created && step.saved.Has(id)) p.restore = step.saved.Read(id, false, fn);
        plan.push_back(std::move(p));
    }
    fileDoc->Undo(keep);

    PutBack(plan);
    undoList.pop_back();
    if (keep) redoList.push_back(std::move(redo));
    return static_cast<std::int32_t>(undoList.size());
}

std::int32_t Document::Redo()
{
    BeforeChange();
    static constexpr const char* fn = "Corvane::Varn::ADP::Document::Redo";
    if (redoList.empty()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    Snapshot& step = *redoList.back();

    auto undo = std::make_unique<Snapshot>();
    std::vector<Restoration> plan;
    plan.reserve(step.entries.size());
    for (const auto& [id, type] : step.entries) {
        ObjRep& r = Find(id, fn);
        Restoration p{&r, type != BackupType::Created, nullptr};
        undo->Add(id, type);
        if (type != BackupType::Created && r.modified) undo->saved.Write(id, CurrentState(r));
        if (type != BackupType::Deleted) p.restore = step.saved.Read(id, false, fn);
        plan.push_back(std::move(p));
    }
    fileDoc->Redo();

    PutBack(plan);
    redoList.pop_back();
    undoList.push_back(std::move(undo));
    return static_cast<std::int32_t>(redoList.size());
}

std::int32_t Document::GetUndoSteps() const
{
    if (undoList.size() != fileDoc->GetUndoCount())
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Document::GetUndoSteps");
    return static_cast<std::int32_t>(undoList.size());
}

// ---------------------------------------------------------------- record index

void Document::IndexRecord(const COS::ObjID& id)
{
    // The first record of an id is the one found for it.
    if (FindRecord(id) != table.size()) return;
    // A number up to twice the records (and a margin) goes by number: the
    // table of numbers never outgrows the records much.
    const std::size_t most = 2 * table.size() + 4096;
    if (id.number < most && table.size() < UINT32_MAX) {
        const auto n = static_cast<std::size_t>(id.number);
        if (n >= byNumber.size()) byNumber.resize(n + 1);
        if (byNumber[n] == 0) {
            byNumber[n] = static_cast<std::uint32_t>(table.size() + 1);
            return;
        }
    }
    index.emplace(id, table.size());
}

std::size_t Document::FindRecord(const COS::ObjID& id) const noexcept
{
    if (id.number < byNumber.size()) {
        if (const std::uint32_t at = byNumber[static_cast<std::size_t>(id.number)]; at != 0) {
            if (table[at - 1].GetRep()->id == id) return at - 1;
        }
    }
    if (index.empty()) return table.size();
    const auto it = index.find(id);
    return it == index.end() ? table.size() : it->second;
}

void Document::AppendFileRecords(const std::vector<COS::ObjID>& ids, Bast::ProgressReporter& reporter)
{
    std::int64_t done = 0;
    if (!std::all_of(ids.begin(), ids.end(), [](const COS::ObjID& id) { return id.IsValid(); })) {
        for (const COS::ObjID& id : ids) {
            Append(ObjRepPtr(this, id));
            reporter.SetProgress(++done);
        }
        return;
    }
    // The table of numbers is sized once, as far as IndexRecord would take
    // it for these records one by one.
    std::size_t numbers = byNumber.size();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i].number < 2 * (table.size() + i) + 4096 && table.size() + i < UINT32_MAX)
            numbers = std::max(numbers, static_cast<std::size_t>(ids[i].number) + 1);
    }
    byNumber.resize(numbers);
    // The block goes with the last record handed out from it; until the
    // first one is, the guard frees it.
    auto guard = std::make_unique<Memory::RecordBlock>(ids.size());
    Memory::RecordBlock& block = *guard;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::uint64_t stamp = NextStamp();
        IndexRecord(ids[i]);
        table.emplace_back(block, i, this, ids[i], stamp);
        (void)guard.release();
        reporter.SetProgress(++done);
    }
}

}  // namespace Corvane::Varn::ADP
