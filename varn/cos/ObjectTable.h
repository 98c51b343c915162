#pragma once
// The cross-reference table of one file container: a row for every object
// number the file or the session knows, in use or free, sorted by number.
//
// The table hands out object numbers (the lowest missing one first, free ones
// once the number space is exhausted), takes back the rows a load of the
// file's sections or a scan finds, does the table's part of a save (unwritten
// numbers freed, gaps closed, the free list linked) and keeps the undo and
// redo history of row changes. It also holds the container's "modified" mark,
// since every change of a file's content ends as a change of its rows.
//
// It reads no bytes itself: the container parses sections and hands the
// rows over.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "varn/cos/ObjID.h"

namespace Corvane::Varn::COS {

// One object the file holds: its id and where it is stored.
struct StoredObject {
    std::uint64_t number = 0;
    std::uint16_t generation = 0;
    // The object stream holding it; 0 when it lies in the file itself.
    std::uint64_t container = 0;
    // container 0: the offset of its header; otherwise its index in the object stream.
    std::uint64_t position = 0;

    ObjID GetID() const noexcept { return ObjID(number, generation); }
};

class ObjectTable {
public:
    // One row.
    struct Entry {
        static constexpr std::uint8_t InUse = 2;
        static constexpr std::uint8_t Changed = 4;

        std::uint8_t flags = 0;
        std::uint64_t number = 0;
        std::uint16_t generation = 0;
        // The object stream holding the object; 0 when it lies in the file.
        std::uint64_t container = 0;
        // container 0: the offset of the object header (in use) or the next
        // free number (free). Otherwise the index in the object stream (low 32 bits).
        std::uint64_t position = 0;

        Entry() = default;
        Entry(const ObjID& id, std::uint64_t container, std::uint64_t positionOrIndex, bool inUse, bool changed);

        bool IsInUse() const noexcept { return (flags & InUse) != 0; }
        bool IsChanged() const noexcept { return (flags & Changed) != 0; }
        // In use and with a place in the file or an object stream (a number
        // handed out in this session has none until it is written).
        bool IsStored() const noexcept { return IsInUse() && (container != 0 || position != 0); }
        ObjID GetID() const noexcept { return ObjID(number, generation); }
        std::uint32_t GetIndex() const noexcept { return static_cast<std::uint32_t>(position); }
    };

    // reuseFreeNumbers: allocation may take free numbers once the number
    // space is exhausted. maxUndoSteps: the snapshots kept (0: no undo).
    explicit ObjectTable(bool reuseFreeNumbers = true, std::int32_t maxUndoSteps = 0);

    // --- rows ---
    // All rows, sorted by number (in arrival order while a load runs).
    const std::vector<Entry>& Entries() const noexcept { return entries; }
    // The row with this number in any state; null when absent.
    const Entry* Find(std::uint64_t number) const noexcept;
    // The row with this number in any state; ERR_OBJECT_NOT_FOUND.
    const Entry& Get(std::uint64_t number) const;
    // The in-use row of this id; ERR_OBJECT_NOT_FOUND.
    const Entry& GetInUse(const ObjID& id) const;
    // True when id names an in-use row (with its generation).
    bool IsInUse(const ObjID& id) const noexcept;
    // The generation of this number, in use or free; ERR_OBJECT_NOT_FOUND.
    std::uint16_t GetGeneration(std::uint64_t number) const;
    // The stored objects (see Entry::IsStored), by number.
    std::vector<StoredObject> ListStored() const;
    // Every in-use id that is no structure object, by number.
    void ListInUse(std::vector<ObjID>& ids) const;

    // --- structure objects (cross-reference streams, object streams, an
    // indirect Encrypt dictionary) ---
    bool IsStructural(std::uint64_t number) const noexcept;
    void AddStructural(std::uint64_t number);
    // True when an in-use row names number as its object stream.
    bool IsObjectStream(std::uint64_t number) const noexcept;

    // --- changes (each one recorded for undo and marking the table modified) ---
    // Claims exactly this id for a new object: a missing number, or a free
    // row whose generation is not above id's. ERR_WRONG_PARAM otherwise.
    void Claim(const ObjID& id);
    // A new id: the lowest number missing from the table; once none is left,
    // a free row when reuse is asked for and allowed. ERR_PDF_CRT_TABLE_FULL.
    ObjID ClaimLowest(bool reuse);
    // Frees an in-use row (generation + 1). ERR_OBJECT_NOT_FOUND for another
    // generation or a missing number, ERR_INCONSISTENCY for a free row.
    void Release(const ObjID& id);
    // Where a save put an object: at an offset of the file, or at an index of
    // an object stream. ERR_OBJECT_NOT_FOUND when id is not in use.
    void SetPosition(const ObjID& id, std::uint64_t position);
    void SetContainer(const ObjID& id, std::uint64_t container, std::uint32_t index);
    // Moves the offsets of the rows in the file by shift (offsets read from
    // a view that started at a displaced header). Not recorded for undo.
    void ShiftPositions(std::uint64_t shift) noexcept;

    // --- loading ---
    // Starts adding rows in any order (BeginLoad keeps the rows there are).
    void BeginLoad();
    bool IsLoading() const noexcept { return loading; }
    // Drops every row, to start again from a scan.
    void Clear() noexcept;
    std::size_t Count() const noexcept { return entries.size(); }
    // Room for more rows; grows geometrically.
    void ReserveMore(std::size_t more);
    // Adds a row unless its number is there already. An existing row from
    // index replaceFreeFrom on (a hybrid section's own table) gives way when
    // it is free; replace takes the new generation and position into an
    // existing row (a scan: the later header wins).
    void Add(const Entry& entry, bool replace, std::size_t replaceFreeFrom);
    // Appends entry when the rows of the load still rise and its number is
    // above the last one (what Add does then); false, adding nothing, otherwise.
    bool AppendRising(const Entry& entry)
    {
        if (!loadRising || (!entries.empty() && entry.number <= entries.back().number)) return false;
        entries.push_back(entry);
        return true;
    }
    // Sets the row of entry's number, replacing what is there.
    void Put(const Entry& entry);
    // Ends the load: object 0 heads the free list, rows are sorted, the
    // object streams the rows name become structure objects.
    void FinishLoad();

    // --- the table's part of a save ---
    // Numbers handed out but never written become free (generation + 1).
    void FreeUnwritten() noexcept;
    // Adds a free row for every missing number, so that row i holds object
    // i. Raises ERR_OUT_OF_RANGE when a number passes maxNumber or the gaps
    // are far more than the rows; function names the caller.
    void CloseGaps(std::uint64_t maxNumber, const char* function);
    // Each free row names the next free number; the last names 0. Every
    // free row after object 0 is marked changed (so that a section lists the
    // whole free list), and object 0 when its link changed.
    void LinkFreeList() noexcept;
    // Runs (first index, count) of the rows a section lists: all of them
    // (complete) or the changed ones.
    std::vector<std::pair<std::size_t, std::size_t>> Runs(bool complete) const;
    // After a save: no row is changed any more.
    void ClearChanged() noexcept;

    // --- the modified mark ---
    bool IsModified() const noexcept { return modified; }
    void SetModified(bool value) noexcept { modified = value; }

    // --- undo and redo ---
    // Opens a snapshot for an undoable edit; false when maxUndoSteps is 0.
    bool TakeSnapshot();
    // Restores the newest snapshot; keepRedo keeps its undone state for Redo.
    // Returns the snapshots left; ERR_OBJECT_NOT_FOUND when there is none.
    std::int32_t Undo(bool keepRedo);
    std::int32_t Redo();
    std::size_t GetUndoCount() const noexcept { return undoHistory.size(); }
    std::size_t GetRedoCount() const noexcept { return redoHistory.size(); }
    void ClearRedo() noexcept { redoHistory.clear(); }
    void ClearHistory() noexcept;

private:
    // The index of the row with this number; entries.size() when absent.
    std::size_t FindIndex(std::uint64_t number) const noexcept;
    Entry& InUseEntry(const ObjID& id, const char* function);
    // Records a row's state before a change into the open snapshot.
    void BackupEntry(const Entry& entry);

    std::vector<Entry> entries;
    // Number -> index into entries while a load appends unsorted rows. While
    // the rows of a load keep rising (a section in number order), they are
    // found by halving instead and the index is made at the first row that
    // does not rise.
    std::unordered_map<std::uint64_t, std::size_t> loadIndex;
    bool loading = false;
    bool loadRising = false;
    // From rising rows to the index.
    void IndexLoad();
    std::vector<std::uint64_t> structuralObjects;  // sorted once loading ends
    bool reuseFreeNumbers = true;
    bool modified = false;

    // Each snapshot holds the state of every row an edit touched, before its
    // first change.
    struct Snapshot {
        std::vector<Entry> entries;
        std::unordered_set<std::uint64_t> numbers;  // the numbers entries holds
        bool modified = false;
    };
    std::vector<Snapshot> undoHistory;
    std::vector<Snapshot> redoHistory;
    std::int32_t maxUndoSteps = 0;
};

}  // namespace Corvane::Varn::COS
