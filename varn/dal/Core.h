#pragma once
// The shared state behind one open document: the typed object store, the
// page list in document order (read in steps, see CompletePages), the cache of editable contents and the
// page-list side of snapshot undo and redo, kept in step with the store and
// every cached content. The document creates it; pages and the other
// objects of the layer hold a std::shared_ptr to it, so it lives until the
// last of them is released.
//
// The core takes no lock of its own: every call runs under the document
// lock (Document::Lock), whose fields live here. Objects holding typed
// handles (pages, contents) are released under that lock too.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varn/adp/Catalog.h"
#include "varn/adp/DocInfo.h"
#include "varn/adp/Document.h"
#include "varn/adp/PageTree.h"
#include "varn/dal/Content.h"
#include "varn/dal/FormFields.h"

namespace Corvane::Bast {
class ProgressMonitor;
class ProgressReporter;
}  // namespace Corvane::Bast

namespace Corvane::Varn::COS {
class SecurityHandler;
}
namespace Corvane::Varn::DAL::Helpers {
class Fonts;
}
namespace Corvane::Varn::ADP {
class Dictionary_Font;
}

namespace Corvane::Varn::DAL {

class Colors;
class Document;
class Functions;

// What the application chooses for an open document.
struct DocumentOptions {
    std::int32_t undoDepth = 100;  // snapshots kept; 0 switches them off
    bool textBlockMode = true;
    double mergeFactor = 0.2;
    // Makes the colour profiles on a thread of their own from the open on,
    // for a document about to be drawn (else they are made at the first
    // colour that goes through them).
    bool prepareColours = false;
};

using PageList = std::vector<ADP::Memory::SwapablePtr<ADP::Dictionary_Page>>;

// What CollectPages stepped over or repaired (see ADP::ListPageTree).
struct PageTreeProblems {
    std::size_t skippedKids = 0;  // Kids entries and nodes that could not be used
    std::size_t cycles = 0;       // nodes met again inside their own ancestry
    bool scanned = false;         // no usable tree: the file's Page objects by number
    Bast::Errors errors;          // the first few of them
    static constexpr std::size_t kMaxErrors = 16;
    void Add(const Bast::Errors& e);
};

// Appends the pages below root (the catalog's Pages value) through the
// page-tree walk, ADP::ListPageTree, read tolerantly: kids that are neither
// node nor page, nodes that cannot be loaded, a node inside its own ancestry
// (a cycle) and a tree deeper than ADP::kMaxPageTreeDepth are skipped and
// counted in problems; a page listed twice is listed twice; without a usable
// tree the file's Page objects stand in. The reporter is told the pages
// found while they are at most reportUpTo; a cancellation through it passes on.
void CollectPages(ADP::Document& store, const COS::ObjectPtr& root, PageList& pages, Bast::ProgressReporter& reporter,
                  std::int64_t reportUpTo, PageTreeProblems& problems);

class Core final : public SnapshotSynchronizer {
public:
    using PageHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Page>;
    using FormHandle = ADP::Memory::SwapablePtr<ADP::Stream_XObject_Form>;

    // Opens the store over file and reads the first kFirstPages pages of the
    // page list, the whole list for a shorter one (options may be null for
    // the defaults). The monitor is told the pages read then.
    Core(IO::StreamPtr file, std::shared_ptr<COS::SecurityHandler> handler, const DocumentOptions* options,
         Bast::ProgressMonitor* monitor);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The store's change notice: nothing can be redone after a new change.
    void OnChange() override { ClearRedo(); }

    bool IsModified() const;
    // Writes into target, which must be empty and writable (else
    // ERR_WRONG_PARAM before anything changes). The histories are cleared
    // only once the store reports success.
    void SaveTo(IO::StreamPtr target, Bast::ProgressMonitor* monitor);
    // Writes every modified cached content back (one progress step each).
    void Flush(Bast::ProgressMonitor* monitor);
    // Empties the undo and redo lists of the core and of every cached content.
    void ClearHistory() noexcept;

    std::shared_ptr<Content> GetContent(const PageHandle& page);
    std::shared_ptr<Content> GetContent(const FormHandle& form);
    bool ContentExists(const PageHandle& page) const;
    // Whether the cache holds the parsed content of this form (an entry of
    // no page).
    bool ContentExists(const FormHandle& form) const;
    // Drops cached contents no one else holds that are unmodified and record
    // no change, until ten remain.
    void ReleaseUnusedContent() noexcept;
    std::size_t GetContentCount() const noexcept { return contents.size(); }

    // The terminal fields of the catalog's interactive form, root fields in
    // order (empty without a form).
    void EnumTerminalFormFields(FieldList& out);

    // Each keeps or restores the whole page list: complete first.
    std::uint32_t TakeSnapshot()
    {
        CompletePages();
        return TakeSnapshotOfPages();
    }
    std::uint32_t Undo(bool keepForRedo)
    {
        CompletePages();
        return UndoWithPages(keepForRedo);
    }
    std::uint32_t Redo()
    {
        CompletePages();
        return RedoWithPages();
    }
    void ClearRedo() noexcept;
    std::size_t GetUndoSteps() const noexcept { return undoList.size(); }
    std::size_t GetRedoSteps() const noexcept { return redoList.size(); }

    // The document's font cache, function evaluator and colour manager, made
    // in this order right after the store and destroyed in reverse order
    // before it. The colour manager works over the store and the evaluator.
    Helpers::Fonts& GetFonts() noexcept { return *fonts; }
    const Functions& GetFunctions() const noexcept { return *functions; }
    const Colors& GetColors() const noexcept { return *colors; }

    // A new Type 1 font dictionary (a direct object) of the standard font
    // with this identifier (0 to 13), made a new object of the store unless
    // temporary. ERR_WRONG_PARAM for an unknown identifier.
    ADP::Memory::SwapablePtr<ADP::Dictionary_Font> CreateStdFontADP(int id, bool temporary);
    // One temporary dictionary per standard font (0 to 13), made on first
    // use and kept, so the font cache builds each font once; never an
    // object of the store. ERR_WRONG_PARAM for an unknown identifier.
    ADP::Memory::SwapablePtr<ADP::Dictionary_Font> GetTemporaryStdFont(int id);
    // The same for a standard font's resource name ("Helv"), never made an
    // object of the store. ERR_PDF_STRUCTURE for an unknown name.
    ADP::Memory::SwapablePtr<ADP::Dictionary_Font> CreateStdFontADP(const std::string& resName);
    // The standard font with this identifier (0 to 13) as a font of the
    // document: the one in the catalog's CorvStdFonts slot when it is that
    // font, else a new object put in the slot (the registry is backed up,
    // or made, first). ERR_WRONG_PARAM for another identifier.
    ADP::Memory::SwapablePtr<ADP::Dictionary_Font> AddStdFontResADP(int id);
    // A new font of the installed font file at path (name: the installed
    // font list's name of it), with its program embedded when embed is set,
    // registered in the catalog's CorvSysFonts. The file is read and checked
    // in full before anything in the document changes: collections, faces
    // without outlines and formats other than TrueType, CFF and Type 1 raise
    // ERR_OBJ_NOT_SUPPORTED_OPERATION (a bitmap format that FreeType cannot
    // scale fails in the face already, ERR_UNKNOWN), a face without PostScript name or a
    // damaged Type 1 program ERR_RESOURCE_DAMAGED, a glyph FreeType cannot
    // load ERR_UNKNOWN (its error code). The caller chooses the file: a path
    // read from a document goes through Document::AddSystemFont.
    ADP::Memory::SwapablePtr<ADP::Dictionary_Font> AddSysFontResADP(const std::string& name, const std::wstring& path,
                                                                    bool embed);

    // The values of Password-flag text fields, by field object: kept in
    // memory only, never written to the file, logged or put in an error.
    void SetPasswordValue(const COS::ObjID& field, const std::wstring& value);
    // False (value left alone) when the field has none here.
    bool GetPasswordValue(const COS::ObjID& field, std::wstring& value) const;
    void ErasePasswordValue(const COS::ObjID& field) noexcept;

    // Warnings of the form-field appearance builders (a font drawn in place
    // of one the file names), at most one per field and kMaxFieldWarnings
    // in all.
    static constexpr std::size_t kMaxFieldWarnings = 100;
    void AddFieldWarning(const COS::ObjID& field, const Bast::Error& warning);
    const Bast::Errors& GetFieldWarnings() const noexcept { return fieldWarnings; }

    ADP::Document& GetStore() noexcept { return store; }
    const ADP::Document& GetStore() const noexcept { return store; }
    const ADP::Memory::SwapablePtr<ADP::Dictionary_Catalog>& GetCatalog() const noexcept { return catalog; }
    // Never empty: the store reserves an information dictionary for a file
    // without one (its texts are empty), written at the next save.
    const ADP::Memory::SwapablePtr<ADP::Dictionary_DocumentInformation>& GetInfo() const noexcept { return info; }
    const DocumentOptions& GetOptions() const noexcept { return options; }

    // The whole page list (completed first).
    const PageList& GetPages() const
    {
        CompletePages();
        return pages;
    }
    // The 1-based number of the page whose record is rep (its first
    // occurrence), 0 when it is in no page of the list.
    std::uint32_t GetPageNumber(const ADP::Memory::ObjRep* rep) const
    {
        CompletePages();
        return FindPageNumber(rep);
    }
    // What the walk of the whole list repaired (completed first).
    const PageTreeProblems& GetPageTreeProblems() const
    {
        CompletePages();
        return problems;
    }

    // The page list is read in steps over the page tree (ADP::PageTreeWalk):
    // the open reads the first kFirstPages pages, and the rest is read all
    // at once the moment anything needs the whole list (every call above
    // that gives, numbers or keeps it does), right before the first change
    // of the store (the walk must find it as the file gave it, so that the
    // list is the one a walk at the open gives), or in slices through
    // ReadMorePages. The walk's repairs come with the complete list.
    static constexpr std::size_t kFirstPages = 32;
    void CompletePages() const;
    bool ArePagesComplete() const noexcept { return pageWalk == nullptr; }
    // The page of this 1-based number, read on only as far as it (empty for
    // 0 and past the last page, then known by the complete list).
    PageHandle GetListedPage(std::uint32_t number) const;
    // The pages read so far that the complete list keeps as they are (the
    // whole list's size once complete).
    std::size_t GetKnownPageCount() const noexcept;
    // Reads up to more pages further; true once the list is complete.
    bool ReadMorePages(std::size_t more) const;
    // While the list is still read in steps, hook runs once right before the
    // store's first change, after the list is completed there: for views of
    // the document that a reader makes only on request but that must see
    // the pages as the file gave them. False (hook dropped) once the list is
    // complete: the caller makes its view at once then.
    bool CallBeforeFirstChange(std::function<void()> hook);

    // Holds the core and, when destroyed, asks it to drop the contents no
    // one else holds. An empty core raises ERR_WRONG_PARAM.
    class AutoContentRelease {
    public:
        explicit AutoContentRelease(std::shared_ptr<Core> core);
        ~AutoContentRelease();
        AutoContentRelease(const AutoContentRelease&) = delete;
        AutoContentRelease& operator=(const AutoContentRelease&) = delete;

    private:
        std::shared_ptr<Core> core;
    };

private:
    friend class Document;
    void RebuildPageIndex() const;
    std::uint32_t FindPageNumber(const ADP::Memory::ObjRep* rep) const noexcept;
    std::uint32_t TakeSnapshotOfPages();
    std::uint32_t UndoWithPages(bool keepForRedo);
    std::uint32_t RedoWithPages();
    // The walk under way at the open, and the list taken from it at its end.
    void StartPages(const COS::ObjectPtr& root, Bast::ProgressReporter& reporter, std::int64_t reportUpTo);
    void FinishPages() const;

    // The document lock (Document::Lock): the default id means free.
    std::int32_t lockDepth = 0;
    std::atomic<std::thread::id> lockOwner{};
    std::mutex lockMutex;

    DocumentOptions options;
    ADP::Document store;
    std::unique_ptr<Helpers::Fonts> fonts;
    std::unique_ptr<Functions> functions;
    std::unique_ptr<Colors> colors;
    ADP::Memory::SwapablePtr<ADP::Dictionary_Catalog> catalog;
    ADP::Memory::SwapablePtr<ADP::Dictionary_DocumentInformation> info;
    std::vector<std::shared_ptr<Content>> contents;
    // The list and what serves it (below) are read on from const calls: all
    // under the document lock, as every call here.
    mutable PageList pages;
    struct PageWalk {
        ADP::PageListReport report;  // its problems: errors
        Bast::Errors errors;
        std::unique_ptr<ADP::PageTreeWalk> walk;
    };
    mutable std::unique_ptr<PageWalk> pageWalk;  // until the list is complete
    // Each page's number by its record: a page of the file under its object
    // number in pageSlots (the numbers of a file are dense: the slots end a
    // little past the store's count or four per page, whichever is less),
    // unless a record listed before it holds that slot; any other in
    // pageIndex. A page listed again keeps its first number.
    mutable std::vector<std::pair<const ADP::Memory::ObjRep*, std::uint32_t>> pageSlots;
    mutable std::unordered_map<const ADP::Memory::ObjRep*, std::uint32_t> pageIndex;
    bool InPageSlot(const ADP::Memory::ObjRep* rep) const noexcept
    {
        return rep && rep->id.IsValid() && rep->id.number < pageSlots.size() && pageSlots[rep->id.number].first == rep;
    }
    void IndexPage(const ADP::Memory::ObjRep* rep, std::uint32_t number) const
    {
        if (rep && rep->id.IsValid() && rep->id.number < pageSlots.size()) {
            auto& slot = pageSlots[rep->id.number];
            if (!slot.first) slot = {rep, number};
            if (slot.first == rep) return;
        }
        pageIndex.emplace(rep, number);
    }
    std::list<PageList> undoList;
    std::list<PageList> redoList;
    mutable PageTreeProblems problems;
    std::map<COS::ObjID, std::wstring> passwordValues;
    std::vector<ADP::Memory::SwapablePtr<ADP::Dictionary_Font>> temporaryStdFonts;
    Bast::Errors fieldWarnings;
    std::set<COS::ObjID> warnedFields;
    // The thread making the colour profiles ahead (prepareColours), joined
    // before any other member goes. It touches nothing but the colour
    // manager's profiles, which their own once flag guards.
    struct ColourStart {
        std::thread thread;
        ColourStart() = default;
        ColourStart(const ColourStart&) = delete;
        ColourStart& operator=(const ColourStart&) = delete;
        ~ColourStart()
        {
            if (thread.joinable()) thread.join();
        }
    } colourStart;
};

}  // namespace Corvane::Varn::DAL
