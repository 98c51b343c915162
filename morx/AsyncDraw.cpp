// The page drawer of a conversion: pages drawn ahead on a worker thread and
// handed over through one semaphore per page, or drawn on request.

#include "morx/AsyncDraw.h"

#include <exception>

#include "bast/Strings.h"
#include "morx/Document.h"
#include "morx/Draw.h"
#include "morx/Errors.h"
#include "morx/Progress.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

constexpr const char* kAsyncCtor = "Corvane::Morx::AsyncPageDrawer::AsyncPageDrawer";
constexpr const char* kAsyncDraw = "Corvane::Morx::AsyncPageDrawer::Draw";
constexpr const char* kAsyncWorker = "Corvane::Morx::AsyncPageDrawer::operator ()";

std::vector<std::shared_ptr<Page>> PagesOfSelections(const std::vector<PageSelection>& selections)
{
    std::vector<std::shared_ptr<Page>> out;
    out.reserve(selections.size());
    for (const PageSelection& s : selections) out.push_back(s.page);
    return out;
}

std::wstring PageNumberText(const std::shared_ptr<Page>& page)
{
    return page ? Bast::ToWStr(page->GetPageNo()) : std::wstring(L"0");
}

}  // namespace

AsyncPageDrawer::AsyncPageDrawer(const Options& options_, const DrawSettings& settings_,
                                 std::shared_ptr<FontTrackers> fontTrackers_,
                                 const std::vector<PageSelection>& pages, ProgressMonitor* monitor_)
    : AsyncPageDrawer(options_, settings_, std::move(fontTrackers_), PagesOfSelections(pages), monitor_)
{
}

AsyncPageDrawer::AsyncPageDrawer(const Options& options_, const DrawSettings& settings_,
                                 std::shared_ptr<FontTrackers> fontTrackers_,
                                 const std::vector<std::shared_ptr<Page>>& pages, ProgressMonitor* monitor_)
    : options(options_), settings(settings_), fontTrackers(std::move(fontTrackers_)), monitor(monitor_)
{
    if (pages.empty() || !fontTrackers) CORVANE_THROW(wrongParam, kAsyncCtor);
    pageCount = pages.size();
    if (!options.DrawOnWorkerThread) return;
    for (const auto& p : pages)
        if (!p) CORVANE_THROW(wrongParam, kAsyncCtor);
    // Where the caller holds a lock the drawing takes, a worker would wait
    // for it while the caller waits for the worker: draw on request then.
    for (const auto& p : pages)
        if (!p->GetDocument().CanDrawOnWorker()) return;
    Start(pages);
}

void AsyncPageDrawer::Start(const std::vector<std::shared_ptr<Page>>& pages)
{
    slotTable = std::make_unique<PageSlot[]>(pageCount);
    for (std::size_t i = 0; i < pageCount; ++i) slotTable[i].page = pages[i];
    worker = std::thread([this] { Work(); });
}

AsyncPageDrawer::~AsyncPageDrawer()
{
    if (worker.joinable()) {
        stop.store(true);
        aheadCount.release();
        worker.join();
    }
}

void AsyncPageDrawer::Work()
{
    std::unique_ptr<ProgressReporter> reporter;
    try {
        reporter = std::make_unique<ProgressReporter>(pageCount >= 2 ? monitor : nullptr, pageCount, 0);
    } catch (...) {
        // Progress is not worth the pages: they are drawn without it.
    }
    for (std::size_t i = 0; i < pageCount; ++i) {
        aheadCount.acquire();
        PageSlot& slot = slotTable[i];
        if (stop.load()) {
            // Nobody waits for the rest once the drawer goes; a slot still
            // posted lets a late Draw return instead of waiting.
            for (std::size_t k = i; k < pageCount; ++k) {
                slotTable[k].failed = true;
                slotTable[k].workerErrors = Bast::Errors(ToErrorInfo(aborted), kAsyncWorker, __LINE__);
                slotTable[k].ready.release();
            }
            return;
        }
        try {
            std::shared_ptr<Morx::Draw> drawer = slot.page->CreateDrawer();
            if (!drawer) CORVANE_THROW(inconsistency, kAsyncWorker, PageNumberText(slot.page));
            slot.tokenizer = drawer->DrawPage(options, fontTrackers, settings, monitor);
            slot.drawer = std::move(drawer);
        } catch (const Bast::Errors& e) {
            slot.workerErrors = e;
            slot.failed = true;
        } catch (const std::exception& e) {
            // Its type and message, as every other catch site reports one.
            slot.workerErrors = Bast::Errors(Bast::ErrorInfo::FromStdException(e), kAsyncWorker, __LINE__);
            slot.failed = true;
        } catch (...) {
            slot.workerErrors = Bast::Errors(ToErrorInfo(unknown), kAsyncWorker, __LINE__);
            slot.failed = true;
        }
        if (slot.failed) {
            slot.tokenizer.reset();
            slot.drawer.reset();
        }
        slot.ready.release();
        if (reporter) try {
                reporter->SetProgress(std::int64_t(i + 1));
            } catch (...) {
                // A cancellation reaches the converter through its own
                // reports and the pages' drawing.
            }
    }
}

void AsyncPageDrawer::Release(PageSlot& slot)
{
    slot.ready.acquire();
    slot.handedOut = true;
    slot.tokenizer.reset();
    slot.drawer.reset();
    aheadCount.release();
}

void AsyncPageDrawer::Draw(const std::shared_ptr<Page>& page, std::shared_ptr<Tokenizer>& tokenizer,
                           std::shared_ptr<Morx::Draw>& drawer)
{
    if (!worker.joinable()) {
        if (!page) CORVANE_THROW(wrongParam, kAsyncDraw);
        std::shared_ptr<Morx::Draw> made = page->CreateDrawer();
        if (!made) CORVANE_THROW(inconsistency, kAsyncDraw, PageNumberText(page));
        tokenizer = made->DrawPage(options, fontTrackers, settings, monitor);
        drawer = std::move(made);
        return;
    }
    // Only the slots not handed out count: a page asked twice, or after a
    // later page passed it over, is not drawn again.
    std::size_t index = nextSlot;
    while (index < pageCount && slotTable[index].page != page) ++index;
    if (index == pageCount) CORVANE_THROW(inconsistency, kAsyncDraw, PageNumberText(page));
    // The pages passed over give their permits back, so the worker goes on.
    for (; nextSlot < index; ++nextSlot) Release(slotTable[nextSlot]);
    PageSlot& slot = slotTable[index];
    slot.ready.acquire();
    slot.handedOut = true;
    nextSlot = index + 1;
    aheadCount.release();
    if (slot.failed) {
        Bast::Errors errors = std::move(slot.workerErrors);
        slot.workerErrors.clear();
        throw errors;
    }
    tokenizer = std::move(slot.tokenizer);
    drawer = std::move(slot.drawer);
}

}  // namespace Corvane::Morx
