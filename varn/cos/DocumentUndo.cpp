// Undo and redo of cross-reference table changes: each snapshot keeps the
// state an entry had before the edit first changed it.


#include "varn/Errors.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentInternal.h"

namespace Corvane::Varn::COS {

void Document::BackupEntry(const CRTEntry& entry)
{
    modified = true;
    if (undoHistory.empty()) return;
    redoHistory.clear();
    Snapshot& step = undoHistory.back();
    if (step.numbers.insert(entry.number).second) step.entries.push_back(entry);
}

bool Document::TakeSnapshot()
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

// Swaps the rows of from's newest snapshot into the table; the replaced
// states go to a new snapshot on the other side when it is given.
template <class Find>
void Restore(std::vector<Document::CRTEntry>& rows, std::vector<Document::CRTEntry>* replaced, Find find)
{
    for (const auto& row : rows) {
        Document::CRTEntry& entry = find(row.number);
        if (replaced) replaced->push_back(entry);
        entry = row;
    }
}

}  // namespace

std::int32_t Document::Undo(bool keepRedo)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::Undo";
    if (undoHistory.empty()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    // A save under way owns the table until it ends.
    if (saveBackup) CORVANE_THROW(ERR_OBJECT_BUSY, fn);
    Snapshot& source = undoHistory.back();
    // Checked first, so that a failure leaves the table as it was.
    for (const auto& row : source.entries) (void)CRTGetEntry(row.number);
    Snapshot redo;
    Restore(source.entries, keepRedo ? &redo.entries : nullptr,
            [&](std::uint64_t n) -> CRTEntry& { return entries[FindEntry(n)]; });
    if (keepRedo) {
        redo.numbers = source.numbers;
        redo.modified = modified;
        redoHistory.push_back(std::move(redo));
    }
    modified = source.modified;
    undoHistory.pop_back();
    return static_cast<std::int32_t>(undoHistory.size());
}

std::int32_t Document::Redo()
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::Redo";
    if (redoHistory.empty()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (saveBackup) CORVANE_THROW(ERR_OBJECT_BUSY, fn);
    Snapshot& source = redoHistory.back();
    for (const auto& row : source.entries) (void)CRTGetEntry(row.number);
    Snapshot undo;
    Restore(source.entries, &undo.entries, [&](std::uint64_t n) -> CRTEntry& { return entries[FindEntry(n)]; });
    undo.numbers = source.numbers;
    undo.modified = modified;
    modified = source.modified;
    redoHistory.pop_back();
    undoHistory.push_back(std::move(undo));
    return static_cast<std::int32_t>(redoHistory.size());
}

}  // namespace Corvane::Varn::COS
