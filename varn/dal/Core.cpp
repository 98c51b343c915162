/*
 * Keeps an open document's page list, cached contents and undo history in step with its object
 * store. Opening reads the first pages and may leave a walk pending; calls that need the whole
 * list finish that walk, and so does the store's first change. Edits stay in the cached contents
 * until Flush writes them back, which SaveTo does ahead of the store's own write. Snapshot, undo
 * and redo move the page list first, then the store, then each cached content, and raise
 * ERR_INCONSISTENCY when their step numbers disagree.
 */
#include "varn/dal/Core.h"

#include <algorithm>
#include <system_error>

#include "bast/Progress.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/Font.h"
#include "varn/dal/helpers/Colors.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/Functions.h"
#include "varn/dal/helpers/Resources.h"

namespace Corvane::Varn::DAL {

using ADP::Memory::SwapablePtr;

// The cap is tested once per batch, so a batch goes in whole or not at all: with 3 errors held, a
// batch of 4 makes 7; with 16 held, nothing more is taken.
void PageTreeProblems::Add(const Bast::Errors& e)
{
    if (errors.size() < kMaxErrors) errors.insert(errors.end(), e.begin(), e.end());
}

void CollectPages(ADP::Document& store, const COS::ObjectPtr& root, PageList& pages, Bast::ProgressReporter& reporter,
                  std::int64_t reportUpTo, PageTreeProblems& problems)
{
    Bast::Errors errors;
    ADP::PageListReport report;
    report.problems = &errors;
    ADP::PageListOptions options;
    options.values = false;  // the page objects answer for those
    options.reporter = &reporter;
    options.reportUpTo = reportUpTo;
    std::vector<ADP::PageEntry> found = ADP::ListPageTree(store, root, report, options);
    // Reached only when the walk did not throw, so a cancelled walk leaves both pages and problems
    // as they were. The counts add to what problems already holds, since the caller may collect
    // more than once into it.
    problems.skippedKids += report.skippedKids;
    problems.cycles += report.cycles;
    problems.scanned = problems.scanned || report.scanned;
    problems.Add(errors);
    pages.reserve(pages.size() + found.size());
    for (ADP::PageEntry& entry : found) pages.push_back(std::move(entry.page));
}

// ---------------------------------------------------------------- Core

Core::Core(IO::StreamPtr file, std::shared_ptr<COS::SecurityHandler> handler, const DocumentOptions* opts,
           Bast::ProgressMonitor* monitor)
    : options(opts ? *opts : DocumentOptions{}),
      store(std::move(file), std::move(handler), options.undoDepth, monitor),
      fonts(std::make_unique<Helpers::Fonts>()),
      functions(std::make_unique<Functions>()),
      colors(std::make_unique<Colors>(&store, functions.get()))
{
    if (options.prepareColours) {
        try {
            colourStart.thread = std::thread([c = colors.get()] { c->Prepare(); });
        } catch (const std::system_error&) {
            // No thread: the profiles come with the first colour.
        }
    }
    catalog = store.GetCatalog();
    info = store.GetInfo();
    store.SetSynchronizer(this);
    try {
        // The root's Count only sizes the progress: the walk trusts no Count.
        const COS::ObjectPtr root = ADP::GetPagesValue(store);
        std::int64_t count = 0;
        COS::ObjectPtr node = root;
        // The Pages value may be a reference; it is replaced by its target only when the lookup
        // returns nothing in its result, otherwise the reference itself stays.
        if (node && node->IsReference()) {
            COS::ObjectPtr found;
            if (store.PeekCOSObject(node, found).empty()) node = found;
        }
        const COS::ObjectPtr claimed = node && node->IsDictionary() ? node->GetDictionary().Get("Count") : nullptr;
        // A Count that lies cannot make us reserve more than the file holds; it is
        // bounded as a double, so that no value of the file (1e300, NaN) is converted out of range.
        const double most = static_cast<double>(store.GetObjectCount());
        if (claimed && claimed->IsNumber()) {
            try {
                const double d = claimed->ToDouble();
                // With 500 objects in the store, a Count of 1e300 gives 500 and a Count of 12
                // gives 12. NaN and negative numbers fail d > 0 and leave count at 0, which costs
                // only the progress range and the reserve.
                if (d > 0) count = static_cast<std::int64_t>(d < most ? d : most);
            } catch (const Bast::Errors&) {
                count = 0;
            }
        }
        pages.reserve(static_cast<std::size_t>(count));
        Bast::ProgressReporter reporter(monitor, 0, count);
        StartPages(root, reporter, count);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the store is untied from this core
        // here, before the members are torn down.
        store.SetSynchronizer(nullptr);
        throw;
    }
    // The page index comes with the complete list (FinishPages).
}

Core::~Core()
{   store.SetBeforeChange(nullptr);  // first: the store outlives this body, and its notice must not reach it
    // Each content was given a plain pointer to this core by SetCore and may be held by others for
    // longer than the core lives, so it is detached while the core is still whole.
    for (const auto& c : contents) c->Detach();
    store.SetSynchronizer(nullptr);
}

void Core::RebuildPageIndex() const
{
    pageIndex.clear();
    // Bounds the slots by the page count, so a few pages in a huge file do not cost a huge table.
    // With 10 pages and 5000 objects there are min(5000, 40) + 64 = 104 slots; a page with object
    // number 300 then goes to pageIndex instead.
    pageSlots.assign(std::min<std::size_t>(store.GetObjectCount(), 4 * pages.size()) + 64, {});
    for (std::size_t i = 0; i < pages.size(); ++i) IndexPage(pages[i].GetRep(), static_cast<std::uint32_t>(i + 1));
}

std::uint32_t Core::FindPageNumber(const ADP::Memory::ObjRep* rep) const noexcept
{
    // The slot counts only if it holds this very record, so another record with the same object
    // number falls through to the map. Numbers start at 1, which leaves 0 free to mean that the
    // page is not listed.
    if (InPageSlot(rep)) return pageSlots[rep->id.number].second;
    const auto it = pageIndex.find(rep);
    return it == pageIndex.end() ? 0 : it->second;
}

bool Core::IsModified() const
{
    // Edits in a cached content do not reach the store before WriteBack, so the store's answer
    // alone would miss them.
    if (store.IsModified()) return true;
    return std::any_of(contents.begin(), contents.end(), [](const auto& c) { return c->IsModified(); });
}

void Core::Flush(Bast::ProgressMonitor* monitor)
{
    Bast::ProgressReporter reporter(monitor, 0, static_cast<std::int64_t>(contents.size()));
    for (const auto& c : contents) {
        c->WriteBack();
        reporter.Step();
    }
}

void Core::ClearHistory() noexcept
{
    undoList.clear();
    redoList.clear();
    for (const auto& c : contents) c->ClearHistory();
}

void Core::SaveTo(IO::StreamPtr target, Bast::ProgressMonitor* monitor)
{
    if (!target || target->IsReadOnly() || target->GetSize() != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Core::SaveTo");
    // Must precede the store's write: it moves the edits held in the cached contents into the
    // store, and without it they would be absent from target.
    Flush(monitor);
    ReleaseUnusedContent();
    store.SaveTo(std::move(target), monitor);
    ClearHistory();
    // Contents kept for their history before the write can go now.
    ReleaseUnusedContent();
}

std::shared_ptr<Content> Core::GetContent(const PageHandle& page)
{
    if (!page) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Core::GetContent");
    // One content per page is handed to every caller, so that edits made through one are seen by
    // the others.
    for (const auto& c : contents)
        if (c->GetPage() == page) return c;
    auto made = std::make_shared<Content>(store, page, options.undoDepth);
    made->SetCore(this);
    // A content made after snapshots were taken starts with one of its own; TakeSnapshotOfPages
    // treats a content that reports 0 steps as an inconsistency.
    if (store.GetUndoSteps() > 0) made->TakeSnapshot();
    contents.push_back(made);
    return made;
}

std::shared_ptr<Content> Core::GetContent(const FormHandle& form)
{
    if (!form) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Core::GetContent");
    // Contents made for a page are passed over here, so a form's content is found only among the
    // entries that have no page.
    for (const auto& c : contents)
        if (!c->GetPage() && c->GetForm() == form) return c;
    auto made = std::make_shared<Content>(store, options.undoDepth, form);
    made->SetCore(this);
    if (store.GetUndoSteps() > 0) made->TakeSnapshot();
    contents.push_back(made);
    return made;
}

bool Core::ContentExists(const PageHandle& page) const
{
    if (!page) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Core::ContentExists");
    return std::any_of(contents.begin(), contents.end(), [&](const auto& c) { return c->GetPage() == page; });
}

bool Core::ContentExists(const FormHandle& form) const
{
    if (!form) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Core::ContentExists");
    return std::any_of(contents.begin(), contents.end(),
                       [&](const auto& c) { return !c->GetPage() && c->GetForm() == form; });
}

void Core::ReleaseUnusedContent() noexcept
{
    // A modified content is kept: its edits are written at the next save.
    for (std::size_t i = 0; i < contents.size() && contents.size() > 10;) {
        const auto& c = contents[i];
        // A use count of 1 means that the cache is the sole holder. Recorded changes keep a
        // content too, as dropping it would lose its part of the undo history. With 13 contents of
        // which 5 qualify, the 3 earliest of those go and the loop stops at 10.
        if (c.use_count() == 1 && !c->IsModified() && !c->HasRecordedChanges()) {
            c->Detach();
            contents.erase(contents.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // The index advances only when nothing was erased; after an erase the next content
            // already sits at i.
            ++i;
        }
    }
}

void Core::EnumTerminalFormFields(FieldList& out)
{
    out.clear();
    const SwapablePtr<ADP::Dictionary_InteractiveForm> form = catalog->acroForm;
    if (!form) return;
    // The form's Fields as they stand now (a field given directly among
    // them too); an entry that is no field is passed over, and so is a
    // Fields that names no array.
    const auto fields = form->fields;
    if (!fields) return;
    std::vector<FieldHandle> roots;
    try {
        // Only the reading of the array is inside the try: errors raised while the fields below
        // are walked go on to the caller.
        roots = fields->items;
    } catch (const Bast::Errors&) {
        return;
    }
    for (const FieldHandle& f : roots)
        if (f) EnumTerminalFormChildFields(f, out);
}

std::uint32_t Core::TakeSnapshotOfPages()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Core::TakeSnapshot";
    if (options.undoDepth <= 0) return 0;
    redoList.clear();
    // Drops the oldest list once the depth is reached, so with a depth of 100 the 101st snapshot
    // pushes out the first.
    if (undoList.size() >= static_cast<std::size_t>(options.undoDepth)) undoList.pop_front();
    undoList.push_back(pages);
    const std::int32_t n = store.TakeSnapshot();
    if (n <= 0) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    for (const auto& content : contents) {
        const std::uint32_t c = content->TakeSnapshot();
        // A content that joined the cache late has fewer steps than the store, so c may be below
        // n. It may not be above n, nor 0 right after a snapshot.
        if (c == 0 || c > static_cast<std::uint32_t>(n))
            CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(n), Bast::ToWStr(c));
    }
    return static_cast<std::uint32_t>(n);
}

std::uint32_t Core::UndoWithPages(bool keepForRedo)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Core::Undo";
    if (undoList.empty()) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // The current list is copied before the next line overwrites it; without keepForRedo it is
    // lost, and this step cannot be redone.
    if (keepForRedo) redoList.push_back(pages);
    pages = std::move(undoList.back());
    undoList.pop_back();
    // Page numbers belong to the list just replaced, so the index is built anew before anything
    // can look one up.
    RebuildPageIndex();
    const std::int32_t n = store.Undo(keepForRedo);
    for (const auto& content : contents) {
        const std::uint32_t c = content->Undo(keepForRedo);
        // n is raised to at least 0 before the cast: -1 would otherwise become 4294967295 and let
        // every c pass. With n at 0, each content must report 0 as well.
        if (c > static_cast<std::uint32_t>(std::max(n, 0)))
            CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(n), Bast::ToWStr(c));
    }
    return static_cast<std::uint32_t>(std::max(n, 0));
}

std::uint32_t Core::RedoWithPages()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Core::Redo";
    if (redoList.empty()) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // The mirror of UndoWithPages: the current list goes back on the undo side, so that the redone
    // step can be undone again.
    undoList.push_back(pages);
    pages = std::move(redoList.back());
    redoList.pop_back();
    RebuildPageIndex();
    const std::int32_t n = store.Redo();
    for (const auto& content : contents) {
        const std::uint32_t c = content->Redo();
        if (c > static_cast<std::uint32_t>(std::max(n, 0)))
            CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(n), Bast::ToWStr(c));
    }
    return static_cast<std::uint32_t>(std::max(n, 0));
}

void Core::ClearRedo() noexcept
{
    redoList.clear();
    try {
        store.ClearRedo();
    } catch (...) {
        // Emptying lists does not fail; nothing to undo here.
    }
    // The contents drop their redo steps together with the core and the store; a content that kept
    // its own would report more steps than the store has.
    for (const auto& c : contents) c->ClearRedo();
}

// ---------------------------------------------------------------- AutoContentRelease

Core::AutoContentRelease::AutoContentRelease(std::shared_ptr<Core> c) : core(std::move(c))
{
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Core::AutoContentRelease::AutoContentRelease");
}

// ContentEditor declares its guard before its content, and members are destroyed in reverse order.
// The editor's hold on the content is therefore gone when this runs, and the content can be
// dropped if no token holds it.
Core::AutoContentRelease::~AutoContentRelease() { core->ReleaseUnusedContent(); }

// ---- standard fonts

namespace {

ADP::Memory::SwapablePtr<ADP::Dictionary_Font> MakeStdFont(const StdFontRecord& row)
{
    auto made = std::make_unique<ADP::Dictionary_Font>();
    made->Type = "Font";
    made->Subtype = ADP::FontSubtype::Type1;
    made->BaseFont = row.baseFont;
    made->Encoding = row.encoding;
    return ADP::Memory::SwapablePtr<ADP::Dictionary_Font>::Make(std::move(made));
}

}  // namespace

ADP::Memory::SwapablePtr<ADP::Dictionary_Font> Core::CreateStdFontADP(int id, bool temporary)
{
    const StdFontRecord row = GetStdFontRecord(id);
    // An empty base font in the record is how an unknown identifier shows.
    if (row.baseFont.empty())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Core::CreateStdFontADP", Bast::ToWStr(std::int64_t(id)));
    auto font = MakeStdFont(row);
    if (!temporary) store.AddNewObject(font);
    return font;
}

ADP::Memory::SwapablePtr<ADP::Dictionary_Font> Core::CreateStdFontADP(const std::string& resName)
{
    const StdFontRecord row = GetStdFontRecordByResName(resName);
    if (row.baseFont.empty())
        CORVANE_THROW(ERR_PDF_STRUCTURE, "Corvane::Varn::DAL::Core::CreateStdFontADP", Bast::StrToWStr(resName));
    return MakeStdFont(row);
}

ADP::Memory::SwapablePtr<ADP::Dictionary_Font> Core::GetTemporaryStdFont(int id)
{
    // Checked before id becomes an index into the 14 slots below.
    if (id < 0 || id > 13)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Core::GetTemporaryStdFont", Bast::ToWStr(std::int64_t(id)));
    if (temporaryStdFonts.empty()) temporaryStdFonts.resize(14);
    auto& slot = temporaryStdFonts[static_cast<std::size_t>(id)];
    // If the creation throws, the slot stays empty and the next call tries again.
    if (!slot) slot = CreateStdFontADP(id, true);
    return slot;
}

void Core::SetPasswordValue(const COS::ObjID& field, const std::wstring& value)
{
    auto it = passwordValues.find(field);
    if (it == passwordValues.end()) {
        passwordValues.emplace(field, value);
        return;
    }
    // Overwritten before the old buffer is given back.
    std::fill(it->second.begin(), it->second.end(), L'\0');
    it->second = value;
}

bool Core::GetPasswordValue(const COS::ObjID& field, std::wstring& value) const
{
    const auto it = passwordValues.find(field);
    if (it == passwordValues.end()) return false;
    // A stored empty text also returns true, so the result tells an emptied field from one without
    // an entry.
    value = it->second;
    return true;
}

void Core::ErasePasswordValue(const COS::ObjID& field) noexcept
{
    const auto it = passwordValues.find(field);
    if (it == passwordValues.end()) return;
    std::fill(it->second.begin(), it->second.end(), L'\0');
    passwordValues.erase(it);
}

void Core::AddFieldWarning(const COS::ObjID& field, const Bast::Error& warning)
{
    // The cap is tested first, so a field turned away at 100 warnings is not marked as warned. For
    // a field already in the set the insert reports false, which keeps its first warning and drops
    // later ones.
    if (fieldWarnings.size() >= kMaxFieldWarnings || !warnedFields.insert(field).second) return;
    fieldWarnings.push_back(warning);
}

// ---- the page list in steps

void Core::StartPages(const COS::ObjectPtr& root, Bast::ProgressReporter& reporter, std::int64_t reportUpTo)
{
    // The report points at errors, and the walk goes on filling the report in later steps. Both
    // live in one heap object, so their addresses hold when the pointer is moved into pageWalk.
    auto started = std::make_unique<PageWalk>();
    started->report.problems = &started->errors;
    ADP::PageListOptions walkOptions;
    walkOptions.values = false;  // the page objects answer for those
    walkOptions.reporter = &reporter;
    walkOptions.reportUpTo = reportUpTo;
    started->walk = std::make_unique<ADP::PageTreeWalk>(store, root, started->report, walkOptions);
    started->walk->WalkTo(kFirstPages);
    // The open's reporter goes with the open.
    started->walk->SetReporter(nullptr);
    // Stored only after the first steps succeeded; a cancellation during them leaves no walk
    // behind.
    pageWalk = std::move(started);
    // A 5-page document ends within the first 32 pages, so its list is completed at once and needs
    // no notice from the store.
    if (pageWalk->walk->Ended()) {
        FinishPages();
        return;
    }
    // The rest is read before anything changes: the list is the one the
    // file gives, as a walk at the open reads it.
    store.SetBeforeChange([this] { CompletePages(); });
}

// Moving pageWalk into a local marks the list as complete at once, since a null pageWalk is what
// the other methods test. Until this runs, pages is still empty, so readers must go through
// CompletePages or GetListedPage.
void Core::FinishPages() const
{
    // As CollectPages hands a whole walk's list and repairs on.
    const std::unique_ptr<PageWalk> done = std::move(pageWalk);
    problems.skippedKids += done->report.skippedKids;
    problems.cycles += done->report.cycles;
    problems.scanned = problems.scanned || done->report.scanned;
    problems.Add(done->errors);
    std::vector<ADP::PageEntry> found = done->walk->TakePages();
    pages.reserve(pages.size() + found.size());
    for (ADP::PageEntry& entry : found) pages.push_back(std::move(entry.page));
    RebuildPageIndex();
}

void Core::CompletePages() const
{
    // Makes repeated calls cheap, and harmless when the store's notice comes after the list was
    // completed by reading.
    if (!pageWalk) return;
    pageWalk->walk->WalkTo(std::numeric_limits<std::size_t>::max());
    FinishPages();
}

Core::PageHandle Core::GetListedPage(std::uint32_t number) const
{
    if (number == 0) return {};
    if (pageWalk) {
        ADP::PageTreeWalk& walk = *pageWalk->walk;
        walk.WalkTo(number);
        // A page the root's Count may yet cut, or none: the whole list answers.
        if (!walk.Ended() && walk.Settled() >= number) return walk.Pages()[number - 1].page;
        // This destroys the walk, so the reference taken above must not be used from here on.
        CompletePages();
    }
    return number <= pages.size() ? pages[number - 1] : PageHandle();
}

bool Core::CallBeforeFirstChange(std::function<void()> hook)
{
    if (!pageWalk || !hook) return false;
    // The notice completes the list itself before it calls hook, so hook finds all pages read
    // while the store is still unchanged. If reading has completed the list by then, only hook has
    // work left.
    store.SetBeforeChange([this, hook = std::move(hook)] {
        CompletePages();
        hook();
    });
    return true;
}

// Counts the settled pages rather than all those listed, because the walk may still cut some of
// the latter.
std::size_t Core::GetKnownPageCount() const noexcept { return pageWalk ? pageWalk->walk->Settled() : pages.size(); }

bool Core::ReadMorePages(std::size_t more) const
{
    if (!pageWalk) return true;
    ADP::PageTreeWalk& walk = *pageWalk->walk;
    const std::size_t listed = walk.Pages().size();
    // The target saturates instead of wrapping: with 32 pages listed and more at the largest
    // value, a plain sum would wrap to 31 and read nothing further.
    walk.WalkTo(more > std::numeric_limits<std::size_t>::max() - listed ? std::numeric_limits<std::size_t>::max()
                                                                          : listed + more);
    // FinishPages empties pageWalk, which turns the result below into true.
    if (walk.Ended()) FinishPages();
    return !pageWalk;
}

}  // namespace Corvane::Varn::DAL
