// The cross-reference table: rows, number allocation, what a load adds, the
// table steps of a save, and the undo and redo of row changes.

#include "varn/cos/ObjectTable.h"

#include <algorithm>

#include "bast/Strings.h"
#include "varn/Errors.h"

namespace Corvane::Varn::COS {

namespace {

// Free numbers a save may add to close the gaps of a sparse table (beyond
// four for each entry present).
constexpr std::uint64_t kMaxGapEntries = std::uint64_t{1} << 20;

std::wstring TableNum(std::uint64_t n)
{
    return Bast::ToWStr(static_cast<unsigned long long>(n));
}

bool ByNumber(const ObjectTable::Entry& a, const ObjectTable::Entry& b)
{
    return a.number < b.number;
}

}  // namespace

// One field holds two meanings: with container 0 the position is a full 64-bit place, otherwise it
// is an index inside the container and is cut to its low 32 bits. An in-use row with both at 0
// counts as not yet written, which FreeUnwritten and ShiftPositions rely on.
ObjectTable::Entry::Entry(const ObjID& id, std::uint64_t container_, std::uint64_t positionOrIndex, bool inUse,
                          bool changed)
    : flags(static_cast<std::uint8_t>((inUse ? InUse : 0) | (changed ? Changed : 0))),
      number(id.number),
      generation(id.generation),
      container(container_),
      position(container_ == 0 ? positionOrIndex : (positionOrIndex & 0xFFFF'FFFFull))
{
}

ObjectTable::ObjectTable(bool reuseFreeNumbers_, std::int32_t maxUndoSteps_)
    : reuseFreeNumbers(reuseFreeNumbers_), maxUndoSteps(maxUndoSteps_)
{
}

// ---------------------------------------------------------------------------
// Rows

std::size_t ObjectTable::FindIndex(std::uint64_t number) const noexcept
{
    if (loading && !loadRising) {
        auto it = loadIndex.find(number);
        return it == loadIndex.end() ? entries.size() : it->second;
    }
    // The rows rise by number, each number once: a dense table holds a
    // number at its distance from the first, found there without halving.
    if (!entries.empty() && number >= entries.front().number) {
        // With rows 0, 1, 2, 5 a search for 2 hits at distance 2 at once. A search for 5 looks at
        // distance 5, past the end, and falls through to the binary search, which finds index 3.
        const std::uint64_t at = number - entries.front().number;
        if (at < entries.size() && entries[static_cast<std::size_t>(at)].number == number)
            return static_cast<std::size_t>(at);
    }
    auto it = std::lower_bound(entries.begin(), entries.end(), number,
                               [](const Entry& e, std::uint64_t n) { return e.number < n; });
    if (it == entries.end() || it->number != number) return entries.size();
    return static_cast<std::size_t>(it - entries.begin());
}

const ObjectTable::Entry* ObjectTable::Find(std::uint64_t number) const noexcept
{
    const auto i = FindIndex(number);
    return i == entries.size() ? nullptr : &entries[i];
}

const ObjectTable::Entry& ObjectTable::Get(std::uint64_t number) const
{
    const Entry* e = Find(number);
    if (!e) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::COS::ObjectTable::Get", TableNum(number));
    return *e;
}

// The generation must match as well as the number: Release raises it, so an identifier kept from
// before the release no longer finds the row even if the number is in use again.
const ObjectTable::Entry& ObjectTable::GetInUse(const ObjID& id) const
{
    const Entry* e = Find(id.number);
    if (!e || !e->IsInUse() || e->generation != id.generation)
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::COS::ObjectTable::GetInUse", TableNum(id.number),
                      Bast::ToWStr(static_cast<unsigned>(id.generation)));
    return *e;
}

bool ObjectTable::IsInUse(const ObjID& id) const noexcept
{
    const Entry* e = Find(id.number);
    return e && e->IsInUse() && e->generation == id.generation;
}

// Gives a writable row to SetPosition and SetContainer. The reference stays good until the next
// insertion into entries, and the caller's name is passed in so that the error names the method
// that was asked.
ObjectTable::Entry& ObjectTable::InUseEntry(const ObjID& id, const char* function)
{
    const auto i = FindIndex(id.number);
    if (i == entries.size() || entries[i].generation != id.generation || !entries[i].IsInUse())
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, function, TableNum(id.number), Bast::ToWStr(static_cast<unsigned>(id.generation)));
    return entries[i];
}

// Answers for free rows too, unlike GetInUse; for a released number this is the generation already
// raised by Release.
std::uint16_t ObjectTable::GetGeneration(std::uint64_t number) const
{
    const Entry* e = Find(number);
    if (!e) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::COS::ObjectTable::GetGeneration", TableNum(number));
    return e->generation;
}

std::vector<StoredObject> ObjectTable::ListStored() const
{
    std::vector<StoredObject> out;
    for (const auto& e : entries)
        if (e.IsStored()) out.push_back(StoredObject{e.number, e.generation, e.container, e.position});
    return out;
}

// The caller's vector is emptied first and filled in table order. Structure objects are left out,
// so the list is shorter than the count of in-use rows when the table has object streams.
void ObjectTable::ListInUse(std::vector<ObjID>& ids) const
{
    ids.clear();
    ids.reserve(entries.size());
    for (const auto& e : entries)
        if (e.IsInUse() && !IsStructural(e.number)) ids.push_back(e.GetID());
}

// ---------------------------------------------------------------------------
// Structure objects

bool ObjectTable::IsStructural(std::uint64_t number) const noexcept
{
    if (loading) return std::find(structuralObjects.begin(), structuralObjects.end(), number) != structuralObjects.end();
    return std::binary_search(structuralObjects.begin(), structuralObjects.end(), number);
}

// Appending is enough during a load because FinishLoad sorts and removes duplicates. Afterwards
// the number goes in at its sorted place, once, or IsStructural would miss entries.
void ObjectTable::AddStructural(std::uint64_t number)
{
    if (loading) {
        structuralObjects.push_back(number);
        return;
    }
    auto it = std::lower_bound(structuralObjects.begin(), structuralObjects.end(), number);
    if (it == structuralObjects.end() || *it != number) structuralObjects.insert(it, number);
}

// Tests whether an in-use row still lies in this container, by a scan of the whole table. A stream
// whose objects were all released or moved elsewhere gives false, though its number may still be
// listed as structural.
bool ObjectTable::IsObjectStream(std::uint64_t number) const noexcept
{
    for (const auto& e : entries)
        if (e.IsInUse() && e.container == number) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Changes

void ObjectTable::Claim(const ObjID& id)
{
    static constexpr const char* fn = "Corvane::Varn::COS::ObjectTable::Claim";
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    auto it = std::lower_bound(entries.begin(), entries.end(), id.number,
                               [](const Entry& e, std::uint64_t n) { return e.number < n; });
    if (it != entries.end() && it->number == id.number) {
        if (it->IsInUse() || it->generation > id.generation) CORVANE_THROW(ERR_WRONG_PARAM, fn, TableNum(id.number));
        BackupEntry(*it);
        *it = Entry(id, 0, 0, true, true);
        return;
    }
    // The number had no row, so a free one is recorded as its earlier state. Undo then overwrites
    // the new row with a free row instead of erasing it, and no index moves.
    BackupEntry(Entry(id, 0, 0, false, false));
    entries.insert(it, Entry(id, 0, 0, true, true));
}

ObjID ObjectTable::ClaimLowest(bool reuse)
{
    // The table is sorted and holds object 0, so the first index whose entry
    // number exceeds the index marks the lowest missing number. Binary search
    // works because number - index never decreases along the table.
    auto it = std::partition_point(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.number <= static_cast<std::uint64_t>(&e - entries.data());
    });
    // With rows 0, 1, 3 the row at index 2 has number 3, so 2 is missing; it is inserted at index
    // 2 and the table stays sorted.
    if (it != entries.end()) {
        const auto n = static_cast<std::uint64_t>(it - entries.begin());
        const ObjID id(n, 0);
        BackupEntry(Entry(id, 0, 0, false, false));
        entries.insert(it, Entry(id, 0, 0, true, true));
        return id;
    }
    const std::uint64_t next = entries.empty() ? 0 : entries.back().number + 1;
    if (next <= ObjID::maxNumber) {
        const ObjID id(next, 0);
        BackupEntry(Entry(id, 0, 0, false, false));
        entries.emplace_back(id, 0, 0, true, true);
        return id;
    }
    // Reached when no gap is left and the highest number is already ObjID::maxNumber. The row
    // keeps its generation, which Release raised, so the returned identifier differs from the one
    // released. Rows at the last generation are passed over.
    if (reuse && reuseFreeNumbers) {
        for (auto& e : entries) {
            if (!e.IsInUse() && e.number != 0 && e.generation != ObjID::lastGeneration) {
                BackupEntry(e);
                e.flags = Entry::InUse | Entry::Changed;
                e.container = 0;
                e.position = 0;
                return e.GetID();
            }
        }
    }
    CORVANE_THROW(ERR_PDF_CRT_TABLE_FULL, "Corvane::Varn::COS::ObjectTable::ClaimLowest");
}

// The row stays in the table as a free one. A generation that does not match raises a not-found
// error, while a matching row that is already free raises an inconsistency.
void ObjectTable::Release(const ObjID& id)
{
    static constexpr const char* fn = "Corvane::Varn::COS::ObjectTable::Release";
    const auto i = FindIndex(id.number);
    if (i == entries.size() || entries[i].generation != id.generation)
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, TableNum(id.number));
    auto& e = entries[i];
    if (!e.IsInUse()) CORVANE_THROW(ERR_INCONSISTENCY, fn, TableNum(id.number));
    // The backup copies the row, so it has to come before the flags and generation change.
    BackupEntry(e);
    e.flags = static_cast<std::uint8_t>((e.flags & ~Entry::InUse) | Entry::Changed);
    e.generation = static_cast<std::uint16_t>(e.generation + 1);
    e.container = 0;
    e.position = 0;
}

// Sets modified itself because it does not go through BackupEntry: moving an object records no row
// for undo.
void ObjectTable::SetPosition(const ObjID& id, std::uint64_t position)
{
    auto& e = InUseEntry(id, "Corvane::Varn::COS::ObjectTable::SetPosition");
    e.container = 0;
    e.position = position;
    e.flags |= Entry::Changed;
    modified = true;
}

void ObjectTable::SetContainer(const ObjID& id, std::uint64_t container, std::uint32_t index)
{
    auto& e = InUseEntry(id, "Corvane::Varn::COS::ObjectTable::SetContainer");
    e.container = container;
    e.position = index;
    e.flags |= Entry::Changed;
    modified = true;
}

// Rows inside a container hold an index, not a place in the file, and position 0 marks an object
// not yet written; shifting either would corrupt its meaning.
void ObjectTable::ShiftPositions(std::uint64_t shift) noexcept
{
    for (auto& e : entries)
        if (e.IsInUse() && e.container == 0 && e.position != 0) e.position += shift;
}

// ---------------------------------------------------------------------------
// Loading

void ObjectTable::BeginLoad()
{
    loading = true;
    loadIndex.clear();
    loadRising = true;
    for (std::size_t i = 1; i < entries.size() && loadRising; ++i)
        loadRising = entries[i - 1].number < entries[i].number;
    if (!loadRising) {
        // IndexLoad returns at once when loadRising is false, so the flag is raised again just to
        // let it build the index.
        loadRising = true;
        IndexLoad();
    }
}

// Switches a load from rising order to the hash index, once. After this each new row must also be
// entered in loadIndex, as Add and Put do, or FindIndex will not see it.
void ObjectTable::IndexLoad()
{
    if (!loadRising) return;
    loadRising = false;
    loadIndex.reserve(entries.capacity());
    for (std::size_t i = 0; i < entries.size(); ++i) loadIndex.emplace(entries[i].number, i);
}

void ObjectTable::Clear() noexcept
{
    entries.clear();
    loadIndex.clear();
    // No rows: any that come next rise from nothing.
    loadRising = loading;
}

void ObjectTable::ReserveMore(std::size_t more)
{
    const std::size_t wanted = entries.size() + more;
    // At least doubling the capacity keeps a load made of many small sections from copying the
    // whole table for each of them.
    if (wanted > entries.capacity()) entries.reserve(std::max(wanted, entries.capacity() * 2));
    // The index of a load grows with the table, without rehashing per row.
    if (loading && !loadRising && wanted > loadIndex.size()) loadIndex.reserve(wanted);
}

// Belongs between BeginLoad and FinishLoad, since it finds duplicates through loadRising or
// loadIndex. The first row for a number wins unless replace is set. After 1, 2, 5, a row 3 is not
// above 5, so the index is built; 3 is not in it and is appended at index 3.
void ObjectTable::Add(const Entry& entry, bool replace, std::size_t replaceFreeFrom)
{
    if (loadRising) {
        if (entries.empty() || entry.number > entries.back().number) {
            entries.push_back(entry);
            return;
        }
        IndexLoad();
    }
    auto it = loadIndex.find(entry.number);
    if (it != loadIndex.end()) {
        Entry& existing = entries[it->second];
        // Rows from index replaceFreeFrom on may give way if they are free; a free row before that
        // index stays and goes on hiding the new one.
        if (it->second >= replaceFreeFrom && !existing.IsInUse()) {
            // A hybrid section: the classic table's free entry does not hide the
            // entry its XRefStm stream gives for the same object.
            existing = entry;
        } else if (replace) {
            existing.generation = entry.generation;
            existing.position = entry.position;
        }
        return;
    }
    loadIndex.emplace(entry.number, entries.size());
    entries.push_back(entry);
}

// Adds or overwrites a whole row without recording it for undo or setting modified. Outside a load
// a new row is sorted in at once, because the searches need the order; during a load sorting waits
// for FinishLoad.
void ObjectTable::Put(const Entry& entry)
{
    const auto i = FindIndex(entry.number);
    if (i == entries.size()) {
        if (loading && loadRising && !entries.empty() && entry.number <= entries.back().number) IndexLoad();
        // The index entry is made before the row is appended, while entries.size() is still the
        // index the row will get.
        if (loading && !loadRising) loadIndex.emplace(entry.number, entries.size());
        entries.push_back(entry);
        if (!loading) std::sort(entries.begin(), entries.end(), ByNumber);
        return;
    }
    entries[i] = entry;
}

void ObjectTable::FinishLoad()
{
    // This search must run before loading is cleared: with rows out of order it needs the hash
    // index. Inserting object 0 at the front then makes the stored indexes stale, and they are not
    // used again before being cleared.
    const std::size_t zero = FindIndex(0);
    if (zero == entries.size() || entries[zero].IsInUse() || entries[zero].generation != ObjID::lastGeneration) {
        // Object 0 is never taken from a section; the table always holds its free head.
        if (zero != entries.size())
            entries[zero] = Entry(ObjID(0, ObjID::lastGeneration), 0, 0, false, true);
        else
            entries.insert(entries.begin(), Entry(ObjID(0, ObjID::lastGeneration), 0, 0, false, true));
    }
    // A table read in number order (the usual case) is not sorted again.
    if (!std::is_sorted(entries.begin(), entries.end(), ByNumber)) std::sort(entries.begin(), entries.end(), ByNumber);
    loadIndex.clear();
    loading = false;
    loadRising = false;
    // Each container a row names becomes a structure object, joining those added during the load.
    // Many rows share one container, hence the removal of duplicates after sorting.
    for (const auto& e : entries)
        if (e.container != 0) structuralObjects.push_back(e.container);
    std::sort(structuralObjects.begin(), structuralObjects.end());
    structuralObjects.erase(std::unique(structuralObjects.begin(), structuralObjects.end()), structuralObjects.end());
}

// ---------------------------------------------------------------------------
// Save steps

void ObjectTable::FreeUnwritten() noexcept
{
    for (auto& e : entries) {
        if (e.IsInUse() && e.container == 0 && e.position == 0) {
            if (e.generation < ObjID::lastGeneration) ++e.generation;
            e.flags = Entry::Changed;
        }
    }
}

// Makes the numbers run from 0 without holes, so that index and number agree. The table must
// arrive sorted, since the highest number is read from the last row.
void ObjectTable::CloseGaps(std::uint64_t maxNumber, const char* function)
{
    std::uint64_t expected = 0;
    const std::size_t present = entries.size();
    // Numbers are checked before any gap is filled: a file that names one
    // huge object number must not make the table that large in memory.
    const std::uint64_t highest = present == 0 ? 0 : entries.back().number;
    if (highest > maxNumber) CORVANE_THROW(ERR_OUT_OF_RANGE, function, TableNum(highest));
    const std::uint64_t gaps = highest + 1 > present ? highest + 1 - present : 0;
    // The limit is the larger of 1,048,576 and four times the rows present: 10 rows may gain
    // 1,048,576 free ones, and 1,000,000 rows may gain 4,000,000.
    if (gaps > std::max<std::uint64_t>(kMaxGapEntries, std::uint64_t{4} * present))
        CORVANE_THROW(ERR_OUT_OF_RANGE, function, L"gaps", TableNum(highest));
    entries.reserve(static_cast<std::size_t>(highest + 1));
    // The loop covers the original rows while gap rows are appended behind them, then all are
    // sorted. Rows 0 and 3 gain 1 and 2 at the end. A number below the expected one means a
    // duplicate or a wrong order.
    for (std::size_t i = 0; i < present; ++i) {
        const std::uint64_t n = entries[i].number;
        if (n < expected) CORVANE_THROW(ERR_INCONSISTENCY, function, TableNum(n));
        for (; expected < n; ++expected) {
            Entry gap;
            gap.number = expected;
            entries.push_back(gap);
        }
        expected = n + 1;
    }
    std::sort(entries.begin(), entries.end(), ByNumber);
}

// Each free row's position holds the number of the next free one, and the last points back to 0.
// Indexes are stored as numbers, so CloseGaps has to run first. With 2 and 3 free, the links are 0
// to 2, 2 to 3 and 3 to 0.
void ObjectTable::LinkFreeList() noexcept
{
    if (entries.empty()) return;
    std::size_t previous = 0;  // object 0 heads the list
    auto link = [&](std::size_t from, std::uint64_t to) {
        if (entries[from].position != to) {
            entries[from].position = to;
            entries[from].container = 0;
            entries[from].flags |= Entry::Changed;
        }
    };
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].IsInUse()) continue;
        link(previous, i);
        // Every free entry a link reaches is listed: one left out (a number
        // freed by an undo, say) would leave a reader with a table that
        // ends before Size does.
        entries[i].flags |= Entry::Changed;
        previous = i;
    }
    link(previous, 0);
}

// Gives pairs of first index and length. With rows 0, 3 and 4 changed the result is (0, 1) and (3,
// 2); a complete listing is one run over the whole table, and an empty table gives none. The
// indexes equal object numbers once the gaps are closed.
std::vector<std::pair<std::size_t, std::size_t>> ObjectTable::Runs(bool complete) const
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < entries.size();) {
        if (!complete && !entries[i].IsChanged()) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < entries.size() && (complete || entries[j].IsChanged())) ++j;
        runs.emplace_back(i, j - i);
        i = j;
    }
    return runs;
}

void ObjectTable::ClearChanged() noexcept
{
    for (auto& e : entries) e.flags = static_cast<std::uint8_t>(e.flags & ~Entry::Changed);
}

// ---------------------------------------------------------------------------
// Undo and redo

void ObjectTable::BackupEntry(const Entry& entry)
{
    modified = true;
    if (undoHistory.empty()) return;
    redoHistory.clear();
    Snapshot& step = undoHistory.back();
    // The first state recorded in a step wins. If a number is claimed and then released in one
    // step, the state before the claim is kept, which is what Undo must bring back.
    if (step.numbers.insert(entry.number).second) step.entries.push_back(entry);
}

// Opens an empty step; rows are copied into it later, as BackupEntry sees them change, so a
// snapshot costs little on a large table. At the limit the oldest step is dropped. Returns false
// when the limit of steps is zero or less, which turns undo off.
bool ObjectTable::TakeSnapshot()
{
    if (maxUndoSteps <= 0) return false;
    redoHistory.clear();
    while (undoHistory.size() >= static_cast<std::size_t>(maxUndoSteps)) undoHistory.erase(undoHistory.begin());
    Snapshot s;
    s.modified = modified;
    undoHistory.push_back(std::move(s));
    return true;
}

namespace {

// Swaps the rows of a snapshot into the table; the replaced states go to
// replaced when it is given.
template <class Row, class Find>
void Restore(std::vector<Row>& rows, std::vector<Row>* replaced, Find find)
{
    for (const auto& row : rows) {
        // The old row is saved before it is overwritten, so the opposite step receives the state
        // being replaced.
        Row& entry = find(row.number);
        if (replaced) replaced->push_back(entry);
        entry = row;
    }
}

}  // namespace

// Returns the number of steps still left to undo. Without keepRedo the replaced rows are not kept
// and this step cannot be redone.
std::int32_t ObjectTable::Undo(bool keepRedo)
{
    static constexpr const char* fn = "Corvane::Varn::COS::ObjectTable::Undo";
    if (undoHistory.empty()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    Snapshot& source = undoHistory.back();
    // Checked first, so that a failure leaves the table as it was.
    for (const auto& row : source.entries) (void)Get(row.number);
    Snapshot redo;
    Restore(source.entries, keepRedo ? &redo.entries : nullptr,
            [&](std::uint64_t n) -> Entry& { return entries[FindIndex(n)]; });
    if (keepRedo) {
        redo.numbers = source.numbers;
        // Taken before modified is set back below, so that Redo can restore the value the table
        // had until now.
        redo.modified = modified;
        redoHistory.push_back(std::move(redo));
    }
    modified = source.modified;
    undoHistory.pop_back();
    return static_cast<std::int32_t>(undoHistory.size());
}

std::int32_t ObjectTable::Redo()
{
    static constexpr const char* fn = "Corvane::Varn::COS::ObjectTable::Redo";
    if (redoHistory.empty()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    Snapshot& source = redoHistory.back();
    for (const auto& row : source.entries) (void)Get(row.number);
    Snapshot undo;
    Restore(source.entries, &undo.entries, [&](std::uint64_t n) -> Entry& { return entries[FindIndex(n)]; });
    // The reopened step goes back on top of the undo history and receives later changes; with its
    // numbers copied, BackupEntry does not record those rows a second time in a newer state.
    undo.numbers = source.numbers;
    undo.modified = modified;
    modified = source.modified;
    // source refers into redoHistory, so this step is removed after its last use.
    redoHistory.pop_back();
    undoHistory.push_back(std::move(undo));
    return static_cast<std::int32_t>(redoHistory.size());
}

void ObjectTable::ClearHistory() noexcept
{
    undoHistory.clear();
    redoHistory.clear();
}

}  // namespace Corvane::Varn::COS
