#include "morx/Document.h"

#include <cmath>

#include "morx/Page.h"

namespace Corvane::Morx {

Document::Document(const Options& o) : options(o) {}

Document::~Document() = default;

bool Document::GetCreationDate(DocumentDate& date) const
{
    date = DocumentDate();
    date.year = 0;
    date.month = date.day = 0;
    return false;
}

bool Document::GetModificationDate(DocumentDate& date) const { return GetCreationDate(date); }

std::shared_ptr<Page> Document::GetPage(std::uint32_t number) const
{
    if (number == 0 || number > pages.size()) CORVANE_THROW(outOfRange, "Corvane::Morx::Document::GetPage");
    {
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
            const std::lock_guard<std::mutex> guard(pagesMutex);
            empty = !pages[i];
        }
        if (empty) MakePage(static_cast<std::uint32_t>(i + 1));
    }
}

// A page not made yet has no selections, token infos or search cache: the
// walks that only read or drop those pass its empty slot over.
void Document::GetSelections(PageSelectionMap& out) const
{
    out.clear();
    const std::lock_guard<std::mutex> guard(pagesMutex);
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i] && !pages[i]->GetSelections().empty())
            out.emplace(static_cast<std::uint32_t>(i + 1), pages[i]->GetSelections());
}

void Document::ClearSelections()
{
    // Each page refuses in structure mode: the pages are all made then, so
    // that the refusal comes where it always came.
    if (IsStructureMode()) MakeAllPages();
    const std::lock_guard<std::mutex> guard(pagesMutex);
    for (const auto& p : pages)
        if (p) p->ClearSelections();
}

bool Document::IsAnythingSelected() const
{
    const std::lock_guard<std::mutex> guard(pagesMutex);
    for (const auto& p : pages)
        if (p && !p->GetSelections().empty()) return true;
    return false;
}

void Document::GetDocumentInformation(DocumentInformation& out) const
{
    out.title = GetTitle();
    out.author = GetAuthor();
    out.subject = GetSubject();
    out.keywords = GetKeywords();
    out.creator = GetCreator();
    out.producer = GetProducer();
    out.created.present = GetCreationDate(out.created);
    out.modified.present = GetModificationDate(out.modified);
}

void Document::SetOptions(const Options& n)
{
    static const char* const fn = "Corvane::Morx::Document::SetOptions";
    if (!std::isfinite(n.Scale) || !(n.Scale > 0)) CORVANE_THROW(wrongParam, fn, Bast::ToWStr(n.Scale));
    const Options& o = options;
    const double factor = n.Scale / o.Scale;
    if (!std::isfinite(factor) || !(factor > 0)) CORVANE_THROW(wrongParam, fn, Bast::ToWStr(factor));
    const bool scaleOrInvisible = n.Scale != o.Scale || n.ConvertInvisibleText != o.ConvertInvisibleText;
    const bool analysis = scaleOrInvisible || n.AnalysisPercent != o.AnalysisPercent ||
                          n.AnalysisFlagA != o.AnalysisFlagA || n.SplitNumbersAtGaps != o.SplitNumbersAtGaps ||
                          n.AnalysisFlagC != o.AnalysisFlagC || n.AnalysisFlagD != o.AnalysisFlagD ||
                          n.DetectFillerRuns != o.DetectFillerRuns || n.KeepSeparatorRuns != o.KeepSeparatorRuns ||
                          n.LayoutSettings.tokenFlag != o.LayoutSettings.tokenFlag || n.AnalysisMode != o.AnalysisMode;
    const bool rotation = n.AutoRotationPercent != o.AutoRotationPercent ||
                          n.LayoutSettings.layoutPassMode != o.LayoutSettings.layoutPassMode ||
                          n.ConvertInvisibleText != o.ConvertInvisibleText;
    // A page's rotation reset refuses in structure mode: as for
    // ClearSelections, every page is made first then.
    if (rotation && IsStructureMode()) MakeAllPages();
    const std::lock_guard<std::mutex> guard(pagesMutex);
    for (const auto& p : pages) {
        if (!p) continue;
        if (analysis) p->DropTokenInfos();
        if (scaleOrInvisible) p->ResetSearchCache();
        if (factor != 1) p->ScaleSelections(factor);
        if (rotation) p->ResetRotation();
    }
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
    GetPageRange(pageNumbers.front());
}

void Document::LockRaw()
{
    const std::thread::id self = std::this_thread::get_id();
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

}  // namespace Corvane::Morx
