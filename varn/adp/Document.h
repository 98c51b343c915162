#pragma once
// The typed object store of one open PDF document.
//
// It sits on the file container (COS::Document) and presents every indirect
// object of the file as a shared record that typed handles point at. Objects
// are loaded on the first access through a typed handle; when a stream is
// loaded, the least recently used unpinned large objects are swapped out so
// that at most maxLoadedLarge + 1 of them and about byteBudget bytes stay in
// memory (unchanged ones are simply dropped and read again from the file,
// changed ones move to the store's temporary store first). Changed objects
// are written back as one incremental update per save; undo steps keep the
// states objects had before an edit, in step with the file container's own
// undo of its cross-reference entries.
//
// Look-ups by identifier go through an index beside the table; the swap
// choice takes the head of a list ordered by last access. The store takes no
// lock of its own: its callers hold the document lock around every call.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "varn/adp/Memory.h"
#include "varn/adp/ObjectResolver.h"
#include "varn/cos/Document.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/TempStore.h"
#include "varn/io/Stream.h"

namespace Corvane::Bast {
class ProgressMonitor;
class ProgressReporter;
}

namespace Corvane::Varn {

// Told before a change is recorded in an open undo step; the document core
// clears its own redo data and both redo lists in it.
class SnapshotSynchronizer {
public:
    virtual void OnChange() = 0;

protected:
    ~SnapshotSynchronizer() = default;
};

}  // namespace Corvane::Varn

namespace Corvane::Varn::ADP {

enum class BackupType : std::int32_t { Created = 0, Changed = 1, Deleted = 2 };

struct StoreOptions {
    // Large objects kept in memory beyond the one being loaded.
    std::size_t maxLoadedLarge = 50;
    // Bytes of large objects kept in memory; a stream larger than this alone
    // still loads (with nothing else unpinned beside it).
    std::uint64_t byteBudget = 256ull << 20;
    // Fewer than this many bytes per object are not worth counting.
    static constexpr std::uint64_t kObjectOverhead = 256;
};

class Document final : public COS::ObjectSource, public ObjectResolver {
public:
    // Opens the file container over file (an empty or absent stream starts a
    // new document) and lists one record per object in use; nothing is
    // loaded. The library must be initialised (ERR_NOT_INITIALIZED).
    Document(IO::StreamPtr file, std::shared_ptr<COS::SecurityHandler> handler, std::int32_t undoDepth,
             Bast::ProgressMonitor* progress, const StoreOptions& options = {});
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- reading
    // One object for a handle's load: from the temporary store (the entry
    // goes once the typed object is built) or from the file, a stream's data
    // still encoded (typed streams decode them on first use). Then the swap
    // rule runs for a stream. ERR_WRONG_PARAM for an invalid id,
    // ERR_PDF_STRUCTURE when the file has no such object.
    COS::ObjectPtr LoadCOSObject(const COS::ObjID& id, bool fromTemp);
    // A decoded copy of a stream of this document given as read (encoded):
    // its data through the whole filter chain, with the entries the image
    // codecs set. The codecs' errors pass on.
    // A decoded copy of a stream; the last filter stops at outputCap bytes.
    COS::ObjectPtr DecodeStream(const COS::Object& stream, std::uint64_t outputCap = UINT64_MAX);
    // What typed streams keep to decode their data later: it names this
    // store while the store lives and nothing once it has gone.
    std::weak_ptr<Document* const> GetDecoder() const noexcept { return self; }
    // The object's current state without building a typed object, a
    // stream's data decoded: a changed one from memory or the temporary
    // store, the rest read from the file.
    // Read errors are returned (the reference form) or raised (the id form).
    Bast::Errors GetCOSObject(const COS::ObjectPtr& reference, COS::ObjectPtr& found) override;
    COS::ObjectPtr GetCOSObject(const COS::ObjID& id);
    COS::ObjectPtr GetObject(const COS::ObjID& id) override { return GetCOSObject(id); }
    // The same state for class tests, which look at the dictionary alone and
    // must decode nothing: a stream's data are left as read (encoded), and an
    // unchanged object of the file, or a changed one out of memory, may come
    // without its stream data at all.
    Bast::Errors PeekCOSObject(const COS::ObjectPtr& reference, COS::ObjectPtr& found);
    // What a class test looks at: a changed object in memory as its
    // PeekSerialize gives it (its own entries, no stream data, a direct
    // dictionary among its values as read), so that the tests of a changed
    // form named by the resources of a thousand others cost no write-back of
    // it each; the rest as PeekCOSObject. Only to be looked at.
    Bast::Errors PeekClassState(const COS::ObjectPtr& reference, COS::ObjectPtr& found);
    // The keys a page-tree walk and a page's size look at.
    static constexpr std::string_view kPageTreeKeys[] = {"Type",     "Kids",    "Contents", "Parent",
                                                         "MediaBox", "CropBox", "Rotate",   "UserUnit"};
    // PeekCOSObject for a look at those keys alone: an unchanged dictionary
    // of the file may come as a dictionary of just their entries, read as the
    // whole object would give them (COS::Document::ReadDictionaryEntries) and
    // kept for the next such look until the object loads, changes or the
    // kept objects are forgotten. Otherwise PeekCOSObject's answer.
    Bast::Errors PeekPageTreeEntries(const COS::ObjectPtr& reference, COS::ObjectPtr& found);
    // The same for the object id names (a valid one), without a reference
    // made for the look when the entries are kept or read.
    Bast::Errors PeekPageTreeEntries(const COS::ObjID& id, COS::ObjectPtr& found);
    // Those entries held flat (COS::Document::ReadPageTreeEntries) for an
    // object PeekPageTreeEntries would answer with the entries of the file,
    // kept for the next such look alike; false where it would answer
    // otherwise, or the flat form does not vouch for them: PeekPageTreeEntries
    // then answers.
    bool PeekPageTreeEntries(const COS::ObjID& id, COS::PageTreeEntries& out);
    // The same answer without a copy: the kept entries (good until the next
    // look at the store's objects or change to them), else spare holding the
    // entries just read; null where the bool form answers false.
    const COS::PageTreeEntries* PeekFlatPageTreeEntries(const COS::ObjID& id, COS::PageTreeEntries& spare);

    // The table's record for id; ERR_MM_INCONSISTENCY when there is none.
    Memory::ObjRepPtr GetObjectPtr(const COS::ObjID& id);
    // The record for a reference, created on first request (nothing is read).
    Memory::ObjRepPtr GetObjectPtr(const COS::Object& reference);

    // ---- several typed classes over one object
    // A record holds one typed object at a time. A handle of another class
    // asks for a view of its own: the record's current state (the object as
    // changed, else as in the file) is read into the other class, which then
    // replaces the record's object; changes made through the first view are
    // part of that state, the record stays changed or unchanged as it was,
    // and a save writes the object once. Refused, changing nothing: a state
    // the class does not accept (ERR_PDF_SYNTAX, the object number and kind
    // as data), a record pinned by a pointer in use (ERR_OBJECT_BUSY: the
    // pointer would no longer see the object), or a constructor's error.
    void ChangeView(Memory::ObjRep& record, Memory::LoadFactoryFn factory, Memory::AcceptsFn accepts);

    // ---- creating and deleting
    // Gives a direct object a new number; ERR_WRONG_PARAM when it has one.
    void AddNewObject(const Memory::SwapablePtrBase& handle);
    // Frees an indirect object's number and drops its state; the record stays.
    void DeleteObject(const Memory::SwapablePtrBase& handle);

    // ---- saving
    // Every save is one transaction: nothing is marked clean, dropped from
    // the temporary store or cleared from the histories until the new file
    // is complete and in place; a failure before that leaves the file at its
    // old length and the document, its flags and its undo steps as they were.
    // Streams are written as their typed objects give them (unchanged data
    // still encoded as read); nothing is encoded anew on the way.
    //
    // Writes every changed object as an incremental update to the current
    // stream and completes it. Returns the signature dictionary's id when one
    // was signed (else an invalid id).
    COS::ObjID SaveObjects(Bast::ProgressMonitor* progress);
    // Appends the update to the document's own file and flushes it to disk.
    // ERR_NOT_INITIALIZED without a file, ERR_FILE_READ_ONLY for a read-only
    // one, both before anything changes.
    void Save(Bast::ProgressMonitor* progress);
    // Writes the saved document into target and goes on with target as the
    // document's file. The new file is made in a temporary first: target is
    // written (and then cut to length) only once it is complete. A target
    // that is the document's own file is saved in place (never truncated). A
    // failure leaves the document on its old file.
    void SaveTo(IO::StreamPtr target, Bast::ProgressMonitor* progress);
    // Saves under a path: in place when it names the document's file (links
    // followed), otherwise into a fresh file beside the file the path names,
    // which is flushed and renamed over it (keeping its mode, owner and
    // group; a link stays a link) before the document moves on to it. A
    // file the process may not write raises ERR_FILE_READ_ONLY and stays as
    // it was, the document's own file too.
    void SaveAs(const std::wstring& path, Bast::ProgressMonitor* progress);
    // Writes the document as a save would into target (empty, writable) and
    // then takes the save back: the document stays on its file, modified,
    // with its undo and redo history.
    void SaveCopyTo(IO::StreamPtr target, Bast::ProgressMonitor* progress);
    // What the latest SaveAs that replaced a file could not keep (see
    // IO::SafeSave::GetWarnings): other hard links of the replaced file, its
    // owner or group. Empty after any other save.
    const Bast::Errors& GetSaveWarnings() const noexcept { return saveWarnings; }

    bool IsModified() const;
    // The file's checks of a signature dictionary held by handle; an unsaved
    // change means the signature no longer covers the whole file.
    COS::SignatureStatus ValidateSignature(const Memory::SwapablePtrBase& signature);
    // The PDF version code and cross-reference form of the file.
    COS::VersionInfo GetFormat() const;
    void GetFileID(std::string& first, std::string& second) const;

    // ---- undo and redo
    void BackupObject(Memory::ObjRep* record, BackupType type);
    std::int32_t TakeSnapshot();
    std::int32_t Undo(bool keepForRedo);
    std::int32_t Redo();
    std::int32_t GetUndoSteps() const;
    std::int32_t GetRedoSteps() const noexcept { return static_cast<std::int32_t>(redoList.size()); }
    void SetSynchronizer(SnapshotSynchronizer* sync) noexcept { synchronizer = sync; }
    // Called once, then forgotten, right before the first change to the
    // store's objects (a typed change, a new or deleted object, a new view
    // of one), its first snapshot, undo or redo and its first save: for
    // reads that must find the objects as the file gave them (the page
    // list read in steps).
    void SetBeforeChange(std::function<void()> hook) { beforeChange = std::move(hook); }
    void BeforeChange()
    {
        if (!beforeChange) return;
        const std::function<void()> hook = std::move(beforeChange);
        beforeChange = nullptr;
        hook();
    }
    // Empties both redo lists (the store's and the file container's).
    void ClearRedo();

    // ---- roots and parts
    const Memory::ObjRepPtr& GetCatalog() const noexcept { return catalog; }
    const Memory::ObjRepPtr& GetInfo() const noexcept { return info; }
    COS::Document& GetFileDocument() const noexcept { return *fileDoc; }
    const IO::StreamPtr& GetFile() const noexcept { return file; }
    std::size_t GetObjectCount() const noexcept { return table.size(); }
    // The records in table order (the file's objects, then later ones).
    const std::vector<Memory::ObjRepPtr>& GetTable() const noexcept { return table; }

    // ---- inspection of the swap state
    std::size_t GetLoadedLargeCount() const noexcept { return loadedLarge; }
    std::uint64_t GetLoadedLargeBytes() const noexcept { return loadedBytes; }
    std::uint64_t GetAccessClock() const noexcept { return accessClock; }
    const StoreOptions& GetOptions() const noexcept { return options; }

    // ---- called by the handles
    void Touch(Memory::ObjRep& record);
    void Attach(Memory::ObjRep& record, std::unique_ptr<Memory::Swapable> object);
    void OnPinned(Memory::ObjRep& record) noexcept;
    void OnUnpinned(Memory::ObjRep& record) noexcept;
    std::uint64_t NextStamp() noexcept { return ++accessClock; }

private:
    class States;
    struct Snapshot;
    struct Restoration;

    // A save written but not yet made final.
    struct PendingSave {
        std::vector<Memory::ObjRep*> written;
        COS::ObjID signature;
        bool finalized = false;
    };
    // Writes the update into the file container's current stream and
    // completes it, held: on failure it is dropped and the error raised.
    PendingSave WriteUpdate(Bast::ProgressMonitor* progress);
    // Makes a written update final: the container's save and the store's
    // clean flags and cleared histories. Nothing here fails.
    void CommitUpdate(const PendingSave& pending) noexcept;
    // Moves the file container onto into, writes the update there and runs
    // finish on the written file; any failure drops the update and puts the
    // container back on its stream before the error is raised.
    PendingSave WriteUpdateOnto(const IO::StreamPtr& into, const std::function<void()>& finish,
                                Bast::ProgressMonitor* progress);

    // The commit of an undo or redo: moves states in memory only.
    void PutBack(std::vector<Restoration>& plan);

    COS::ObjectPtr ReadState(const COS::ObjID& id, bool decode);
    Memory::ObjRep& Find(const COS::ObjID& id, const char* function);
    Memory::ObjRep* FindOrNull(const COS::ObjID& id) noexcept;
    // Notes where table's next record (of id) is found; its position, or
    // table.size() for none.
    void IndexRecord(const COS::ObjID& id);
    std::size_t FindRecord(const COS::ObjID& id) const noexcept;
    void Append(const Memory::ObjRepPtr& record);
    // Appends a record for each of ids (the file's objects, at opening).
    void AppendFileRecords(const std::vector<COS::ObjID>& ids, Bast::ProgressReporter& reporter);
    // The current state of a changed record: serialised when loaded, else
    // the stored copy (left in place).
    COS::ObjectPtr CurrentState(Memory::ObjRep& record);
    // Drops the typed object (kept aside while pinned) and its counts.
    void Drop(Memory::ObjRep& record) noexcept;
    void LruRemove(Memory::ObjRep& record) noexcept;
    void LruAppend(Memory::ObjRep& record) noexcept;
    void SwapOne(std::uint64_t incomingBytes);
    void Swap(Memory::ObjRep& record);
    bool IsOwnFile(const IO::StreamPtr& target) const;

    // The objects class checks read from the file, for the check or load of
    // the same object that follows: a reference typed through two classes,
    // or checked and then loaded, is parsed once, also when a whole array of
    // references is checked before its elements load (the Annots of a page).
    // Kept first in, first out within kPeekBudget bytes (as estimated) and
    // kPeekEntries objects; a load takes its object out. Only unchanged
    // objects of the file are kept; saves, undo, redo and deletions forget them.
    static constexpr std::size_t kPeekBudget = 96u << 20;  // about 100,000 small dictionaries
    static constexpr std::size_t kPeekEntries = 1u << 18;
    struct Peeked {
        COS::ObjectPtr object;
        std::size_t bytes;
        std::uint64_t serial;
    };
    void RememberPeek(const COS::ObjID& id, const COS::ObjectPtr& object);
    const COS::ObjectPtr* FindPeek(const COS::ObjID& id) const;
    void ForgetPeek(const COS::ObjID& id) noexcept;
    void ForgetPeeks() noexcept;
    // PeekPageTreeEntries' own answer (kept or just read entries); false when
    // PeekCOSObject answers instead.
    bool PeekKeptOrReadEntries(const COS::ObjID& id, COS::ObjectPtr& found);
    std::unordered_map<COS::ObjID, Peeked> peeks;
    // PeekPageTreeEntries' dictionaries of some entries, at most kPeekEntries
    // of them within half of kPeekBudget (as estimated); past that they are
    // not kept.
    void ForgetEntryPeek(const COS::ObjID& id) noexcept;
    std::unordered_map<COS::ObjID, Peeked> entryPeeks;
    std::size_t entryPeekBytes = 0;
    // The flat answers, kept and forgotten with entryPeeks, for objects of
    // the numbers byNumber spans (at most kPeekEntries places); one is never
    // kept beside a whole or entries' peek of its object. flatAt holds an
    // object number's place + 1 (0 none); a forgotten answer
    // keeps its place for its number with no valid id.
    struct FlatPeek {
        COS::ObjID id;
        COS::PageTreeEntries entries;
    };
    const FlatPeek* FindFlatPeek(const COS::ObjID& id) const noexcept;
    // The place id's answer is to be kept in, with no valid id until it is
    // read (added: made for it); null where it is not to be kept.
    COS::PageTreeEntries* FlatPeekPlace(const COS::ObjID& id, bool& added);
    void ForgetFlatPeek(const COS::ObjID& id) noexcept;
    // Kept in blocks that never move, each small enough for the heap to
    // keep and hand out again.
    static constexpr std::size_t kFlatBlock = 256;
    FlatPeek& FlatPeekAt(std::uint32_t at) noexcept
    {
        return flatBlocks[(at - 1) / kFlatBlock][(at - 1) % kFlatBlock];
    }
    const FlatPeek& FlatPeekAt(std::uint32_t at) const noexcept
    {
        return flatBlocks[(at - 1) / kFlatBlock][(at - 1) % kFlatBlock];
    }
    std::vector<std::uint32_t> flatAt;
    std::vector<std::unique_ptr<FlatPeek[]>> flatBlocks;
    std::size_t flatCount = 0;
    std::deque<std::pair<COS::ObjID, std::uint64_t>> peekOrder;
    std::size_t peekBytes = 0;
    std::uint64_t peekSerial = 0;
    // The states of changed objects out of memory as the temporary store
    // gave them to a look (streams without their data): such a state stays
    // as it is until the object loads again, so a class test of a changed
    // image shared by a thousand forms reads it back once. Forgotten when the
    // object loads, is dropped, restored or deleted, and with the other kept
    // objects; at most kPeekEntries of them within a quarter of kPeekBudget.
    void ForgetStoredPeek(const COS::ObjID& id) noexcept;
    std::unordered_map<COS::ObjID, Peeked> storedPeeks;
    std::size_t storedPeekBytes = 0;

    std::uint64_t accessClock = 0;
    StoreOptions options;
    std::string scratch;  // the bytes of a new document that has no file yet
    std::vector<Memory::ObjRepPtr> table;
    // Where each record's id is in table: by object number for the first
    // record of each number (its position + 1; 0 for none), the numbers of a
    // file being dense; in index for the others (another generation, a
    // number far past the records).
    std::vector<std::uint32_t> byNumber;
    std::unordered_map<COS::ObjID, std::size_t> index;
    IO::StreamPtr file;
    Bast::Errors saveWarnings;
    std::shared_ptr<COS::SecurityHandler> securityHandler;
    std::unique_ptr<States> states;
    std::unique_ptr<COS::Document> fileDoc;
    std::int32_t undoDepth = 0;
    std::vector<std::unique_ptr<Snapshot>> undoList;
    std::vector<std::unique_ptr<Snapshot>> redoList;
    SnapshotSynchronizer* synchronizer = nullptr;
    std::function<void()> beforeChange;
    Memory::ObjRepPtr catalog;
    Memory::ObjRepPtr info;

    // Unpinned loaded large objects, least recently used first.
    Memory::ObjRep* lruHead = nullptr;
    Memory::ObjRep* lruTail = nullptr;
    std::size_t loadedLarge = 0;
    std::uint64_t loadedBytes = 0;
    bool registered = false;
    std::shared_ptr<Document* const> self;  // see GetDecoder
};

}  // namespace Corvane::Varn::ADP
