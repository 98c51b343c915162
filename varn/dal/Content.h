#pragma once
// The editable form of one content stream: a page's content (one stream or
// an array of them read as one) or a form XObject's, as a list of typed
// operators. Every change goes through InsertOperator, ReplaceOperator,
// DeleteOperator or BackupOperator, which keep the CTM caches of painting
// operators right, mark the content modified and record what undo and redo
// need in the open snapshot.
//
// A list node stays in the list for the content's life: a deleted operator
// leaves an Operator_Null in its node, and undo and redo swap operator
// objects in and out of nodes, so positions held by callers never dangle.
//
// A content whose streams could not all be decoded, or in which the
// tokenizer skipped bytes, is read-only: edits raise
// ERR_OBJ_NOT_SUPPORTED_OPERATION and it is never written back (that would
// lose what could not be read). Records the reader kept verbatim (a
// malformed or undocumented operator, an inline image it could not decode)
// are written back as they were read, so they leave the content editable.
//
// Writing back happens only when the document core asks (on saving, and
// when it drops a content no one else holds); the destructor never writes.
// A content has no lock of its own: it is used under the document lock, and
// it must be released under that lock too (it holds typed handles).

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"

namespace Corvane::Varn::DAL {

// A new direct resource dictionary with the same entries as resources (the
// category maps copied, their handles shared; keys no class models kept).
// An empty handle raises ERR_MM_GENERAL_FAILURE.
ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> CopyResources(
    const ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources);

class Content {
public:
    using Operators = ADP::Content::Operators;
    using Position = Operators::iterator;
    using OperatorPtr = ADP::Content::Operator::Ptr;
    using PageHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Page>;
    using FormHandle = ADP::Memory::SwapablePtr<ADP::Stream_XObject_Form>;
    using ResourcesHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>;

    enum BackupType : std::int32_t { Inserted = 0, Changed = 1, Deleted = 2 };

    // A page's content; an empty page raises ERR_WRONG_PARAM.
    Content(ADP::Document& owner, PageHandle page, std::int32_t maxUndo);
    // A form XObject's content; an empty form raises ERR_WRONG_PARAM.
    Content(ADP::Document& owner, std::int32_t maxUndo, FormHandle form);
    ~Content();
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    // ---- resources
    // The form's Resources; the page's own, else the nearest ancestor's
    // (Parent chain walked with a visited set and a depth cap); possibly empty.
    ResourcesHandle GetResources() const;
    // name (a prefix in, "RES" when empty) followed by the first number
    // 0, 1, 2, ... that no resource of resources uses (form XObjects'
    // resources included, walked once each, and the ProcSet names).
    // ERR_WRONG_PARAM for empty resources.
    static void GenerateUniqueName(ResourcesHandle resources, std::string& name);
    // The name under which colourSpace (the very object) is a ColorSpace
    // resource; added under a new "CS" name when it is none. The page or
    // form gets its own copy of the resources first, so inherited or shared
    // dictionaries never change. A form without Resources raises
    // ERR_OBJ_NOT_SUPPORTED_OPERATION (a new dictionary would hide the
    // resources of whatever draws it).
    std::string AddResourceIfNotExists(ADP::Memory::SwapablePtr<ADP::ColorSpace> colourSpace);
    // The names under which fonts (each with a name prefix) are Font
    // resources, in order: the key a font (the very object) already has,
    // else a new name from its prefix, added in one copy of the resources
    // as above (same errors; an empty font raises ERR_WRONG_PARAM).
    using FontHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Font>;
    std::vector<std::string> AddFontResources(const std::vector<std::pair<std::string, FontHandle>>& fonts);

    // ---- the operator list
    Operators& GetOperators() noexcept { return operators; }
    const Operators& GetOperators() const noexcept { return operators; }
    Position Begin() noexcept { return operators.begin(); }
    Position End() noexcept { return operators.end(); }
    // Sets the CTM cache of the painting operator at position from the q,
    // Q and cm before it; ERR_WRONG_PARAM at the end.
    void CalcCTMCache(Position position);
    // Ownership of op passes in every case.
    void InsertOperator(Position position, OperatorPtr op);
    void ReplaceOperator(Position position, OperatorPtr op);
    void DeleteOperator(Position position);
    // Records the operator at position before a change of kind type; 1 when
    // a new record was made, else 0.
    std::int32_t BackupOperator(Position position, BackupType type);

    const PageHandle& GetPage() const noexcept { return page; }
    const FormHandle& GetForm() const noexcept { return form; }
    SnapshotSynchronizer* GetCore() const noexcept { return core; }
    void SetCore(SnapshotSynchronizer* c) noexcept { core = c; }
    // Called by a core that goes before the content: from then on the
    // content keeps its list in memory only; edits and writing back raise
    // ERR_NOT_INITIALIZED (its store is gone).
    void Detach() noexcept
    {
        core = nullptr;
        detached = true;
    }
    bool IsDetached() const noexcept { return detached; }

    bool IsModified() const noexcept { return modified; }
    // Whether edits are refused (see above).
    bool IsReadOnly() const noexcept { return readOnly; }
    // Whether an undo or redo step records a change.
    bool HasRecordedChanges() const noexcept;
    std::size_t GetUndoSteps() const noexcept { return undoList.size(); }
    std::size_t GetRedoSteps() const noexcept { return redoList.size(); }

    // ---- snapshots and writing (the core calls these)
    // Each returns the steps left in its own list. Undo and Redo move one
    // step across; with nothing to move they change no operator but still
    // add an empty step on the other side (Undo only when it keeps redo), so
    // that a content made after some of the core's snapshots stays in step
    // with them.
    std::uint32_t TakeSnapshot();
    std::uint32_t Undo(bool keepRedo);
    std::uint32_t Redo();
    void ClearRedo() noexcept;
    // Empties both histories.
    void ClearHistory() noexcept;
    // Writes a modified list into a new stream that becomes the page's one
    // Contents (a stream other pages share keeps its bytes for them) and
    // stamps LastModified, or into the form's own stream. The list is
    // encoded into a buffer of its own first: a failure leaves the stream
    // and the modified flag as they were. The histories are left to the
    // caller. A read-only content is never written.
    void WriteBack();

private:
    struct BackupRecord {
        BackupType type;
        OperatorPtr saved;
        Position position;
    };
    struct BackupSet {
        std::list<BackupRecord> records;
        bool modified = false;
    };

    void Read(const std::string& bytes, std::int32_t version);
    void RequireWritable(const char* function) const;
    static void CollectResourceNames(const ResourcesHandle& resources, std::set<std::string>& names,
                                     std::set<const void*>& visited, int depth);

    ADP::Document& owner;
    bool modified = false;
    bool readOnly = false;
    bool detached = false;
    std::int32_t maxUndo;
    std::list<BackupSet> undoList;
    std::list<BackupSet> redoList;
    PageHandle page;
    FormHandle form;
    Operators operators;
    SnapshotSynchronizer* core = nullptr;
};

}  // namespace Corvane::Varn::DAL
