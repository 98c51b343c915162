/*
 * Keeps a document's pages, options and lock, and passes document-wide requests on to the pages.
 * Pages are made lazily: MadePage and MakeAllPages fill empty slots through MakePage, while
 * ForMadePages visits only the slots already filled. Slots are read under pagesMutex, which is
 * separate from the re-entrant lock of LockRaw and UnlockRaw. SetOptions works out what a change
 * makes stale before it touches a page, and stores the new options last.
 */
#include "morx/Document.h"

#include <cmath>

#include "morx/Page.h"

namespace Corvane::Morx {

Document::Document(const Options& o) : options(o) {}

Document::~Document() = default;

bool Document::GetCreationDate(DocumentDate& date) const
{
    date = DocumentDate();
    // A default DocumentDate reads as 1 January 1900, so these parts are zeroed to mark an absent
    // date.
    date.year = 0;
    date.month = date.day = 0;
    return false;
}

// The call is virtual: an adapter that overrides only GetCreationDate reports that date here as
// well.
bool Document::GetModificationDate(DocumentDate& date) const { return GetCreationDate(date); }

std::shared_ptr<Page> Document::GetPage(std::uint32_t number) const
{
    if (number == 0 || number > pages.size()) CORVANE_THROW(outOfRange, "Corvane::Morx::Document::GetPage");
    return MadePage(number);
}

void Document::GetSelections(PageSelectionMap& out) const
{
    out.clear();
    ForMadePages([&](std::size_t i, Page& p) {
        if (!p.GetSelections().empty()) out.emplace(static_cast<std::uint32_t>(i + 1), p.GetSelections());
    });
}

void Document::ClearSelections()
{
    if (IsStructureMode()) MakeAllPages();  // each page refuses then: made, they refuse where they always did
    ForMadePages([](std::size_t, Page& p) { p.ClearSelections(); });
}

bool Document::IsAnythingSelected() const
{
    bool any = false;
    ForMadePages([&](std::size_t, Page& p) { any = any || !p.GetSelections().empty(); });
    return any;
}

void Document::GetDocumentInformation(DocumentInformation& out) const
{
    out.title = GetTitle();
    out.author = GetAuthor();
    out.subject = GetSubject();
    out.keywords = GetKeywords();
    out.creator = GetCreator();
    out.producer = GetProducer();
    // present is assigned after the call returns, so the getter's reset of the whole struct cannot
    // undo it.
    out.created.present = GetCreationDate(out.created);
    out.modified.present = GetModificationDate(out.modified);
}

void Document::SetOptions(const Options& n)
{
    static const char* const fn = "Corvane::Morx::Document::SetOptions";
    if (!std::isfinite(n.Scale) || !(n.Scale > 0)) CORVANE_THROW(wrongParam, fn, Bast::ToWStr(n.Scale));
    const Options& o = options;
    const double factor = n.Scale / o.Scale;
    // Two valid scales can still give an unusable ratio: 1e300 over 1e-300 overflows to infinity.
    // Both checks come before any change, so a refusal leaves pages and options as they were.
    if (!std::isfinite(factor) || !(factor > 0)) CORVANE_THROW(wrongParam, fn, Bast::ToWStr(factor));
    // A change of ConvertInvisibleText sets this flag and both flags below, so token infos, search
    // cache and rotation are all reset. A scale change from 1 to 2 leaves rotation alone but hands
    // the selections factor 2.
    const bool scaleOrInvisible = n.Scale != o.Scale || n.ConvertInvisibleText != o.ConvertInvisibleText;
    const bool analysis = scaleOrInvisible || n.AnalysisPercent != o.AnalysisPercent ||
                          n.AnalysisFlagA != o.AnalysisFlagA || n.SplitNumbersAtGaps != o.SplitNumbersAtGaps ||
                          n.AnalysisFlagC != o.AnalysisFlagC || n.AnalysisFlagD != o.AnalysisFlagD ||
                          n.DetectFillerRuns != o.DetectFillerRuns || n.KeepSeparatorRuns != o.KeepSeparatorRuns ||
                          n.LayoutSettings.tokenFlag != o.LayoutSettings.tokenFlag || n.AnalysisMode != o.AnalysisMode;
    const bool rotation = n.AutoRotationPercent != o.AutoRotationPercent ||
                          n.LayoutSettings.layoutPassMode != o.LayoutSettings.layoutPassMode ||
                          n.ConvertInvisibleText != o.ConvertInvisibleText;
    // Must come before ForMadePages, which holds pagesMutex for its whole walk; MakeAllPages takes
    // the same non-recursive mutex.
    if (rotation && IsStructureMode()) MakeAllPages();  // a reset refuses then, as ClearSelections does
    ForMadePages([&](std::size_t, Page& p) {
        if (analysis) p.DropTokenInfos();
        if (scaleOrInvisible) p.ResetSearchCache();
        if (factor != 1) p.ScaleSelections(factor);
        if (rotation) p.ResetRotation();
    });
    options = n;
}

void Document::GetPageRange(std::uint32_t) const
{
    CORVANE_THROW(operationNotAvailable, "Corvane::Morx::Document::GetPageRange");
}

void Document::CSToDocSelections(PageSelectionMap& out) const
{
    out.clear();
    CORVANE_THROW(inconsistency, "Corvane::Morx::Document::CSToDocSelections");
}

void Document::CalcHLs(const std::vector<std::uint32_t>& pageNumbers)
{
    if (pageNumbers.empty()) CORVANE_THROW(wrongParam, "Corvane::Morx::Document::CalcHLs");
    // GetPageRange throws for every page, so a non-empty list ends there.
    GetPageRange(pageNumbers.front());
}

void Document::LockRaw()
{
    const std::thread::id self = std::this_thread::get_id();
    // Only the running thread stores its own id, so a match proves ownership without taking the
    // mutex. lockDepth can be a plain integer because only the owner touches it.
    if (lockOwner.load() == self) {
        ++lockDepth;
        return;
    }
    lockMutex.lock();
    lockOwner.exchange(self);
    lockDepth = 1;
}

void Document::UnlockRaw()
{
    if (--lockDepth == 0) {
        // The owner is cleared before the mutex is released; the other way round could wipe the id
        // of the next owner. Two locks need two unlocks: depth goes 2, 1, 0 and only the last one
        // gets here.
        lockOwner.exchange(std::thread::id());
        lockMutex.unlock();
    }
}

bool LastErrorIs(const Bast::Errors& errors, ErrorCode code)
{
    if (errors.empty()) return false;
    const std::string& last = errors.back().code;
    if (last == GetErrorCodeName(code)) return true;
    return code == aborted && last == Bast::GetErrorCodeName(Bast::aborted);
}

// ---- pages made on their first request

std::shared_ptr<Page> Document::MadePage(std::uint32_t number) const
{
    {
        // The guard ends before MakePage is called, since filling the slot takes pagesMutex again.
        // Two threads may both find the slot empty and both ask MakePage for the same number.
        const std::lock_guard<std::mutex> guard(pagesMutex);
        if (const std::shared_ptr<Page>& made = pages[number - 1]) return made;
    }
    return MakePage(number);
}

std::shared_ptr<Page> Document::MakePage(std::uint32_t) const { return nullptr; }

void Document::MakeAllPages() const
{
    for (std::size_t i = 0; i < pages.size(); ++i) {
        bool empty = false;
        {
            // Locked slot by slot, so that MakePage runs without the mutex.
            const std::lock_guard<std::mutex> guard(pagesMutex);
            empty = !pages[i];
        }
        if (empty) MakePage(static_cast<std::uint32_t>(i + 1));
    }
}

}  // namespace Corvane::Morx
