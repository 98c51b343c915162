#pragma once
// Draws the pages of one conversion ahead of the converter that takes them.
// The converter names its pages when it creates the drawer; a worker thread
// draws them one by one, in that order, through the first pass of the page
// drawing frame and parks each result in the page's slot, at most three
// pages ahead of the converter. With the options' worker-thread switch off
// the same object draws each page inside Draw.
//
// A page asked for after a later one, or a second time, is an
// inconsistency; asking for a later page hands back the pages passed over,
// so the worker never waits on them. A page whose drawing failed keeps its
// own errors, reported when that page is asked for.
//
// Asynchronous drawing needs the caller not to hold a lock the page's
// drawing takes (a PDF document's lock): the document says so through
// CanDrawOnWorker.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "bast/Error.h"
#include "morx/Options.h"
#include "morx/Page.h"

namespace Corvane::Morx {

class Draw;
class FontTrackers;
class ProgressMonitor;
class Tokenizer;

// One page of a conversion and its selected areas.
struct PageSelection {
    std::shared_ptr<Page> page;
    std::vector<Bast::Rect<UnrotatedSpace>> areas;
};

class AsyncPageDrawer {
public:
    // How many pages the worker draws before the converter takes one.
    static constexpr std::ptrdiff_t kPagesAhead = 3;

    // wrongParam for an empty list, a null font registry or (drawing ahead)
    // a null page.
    AsyncPageDrawer(const Options& options, const DrawSettings& settings, std::shared_ptr<FontTrackers> fontTrackers,
                    const std::vector<PageSelection>& pages, ProgressMonitor* monitor);
    AsyncPageDrawer(const Options& options, const DrawSettings& settings, std::shared_ptr<FontTrackers> fontTrackers,
                    const std::vector<std::shared_ptr<Page>>& pages, ProgressMonitor* monitor);
    // Stops the worker at its next page and waits for it.
    ~AsyncPageDrawer();
    AsyncPageDrawer(const AsyncPageDrawer&) = delete;
    AsyncPageDrawer& operator=(const AsyncPageDrawer&) = delete;

    // The page's tokenizer after the first pass and the drawer that made it.
    // Drawing ahead: inconsistency (Data1 the page number) for a page not
    // listed, asked again or asked after a later one; the page's own errors
    // when its drawing failed.
    void Draw(const std::shared_ptr<Page>& page, std::shared_ptr<Tokenizer>& tokenizer,
              std::shared_ptr<Morx::Draw>& drawer);

    bool IsDrawingAhead() const noexcept { return worker.joinable(); }

private:
    struct PageSlot {
        std::shared_ptr<Page> page;
        std::binary_semaphore ready{0};
        std::shared_ptr<Tokenizer> tokenizer;
        std::shared_ptr<Morx::Draw> drawer;
        Bast::Errors workerErrors;  // of a failed drawing, made on the worker
        bool failed = false;
        bool handedOut = false;  // the converter's side only
    };

    void Start(const std::vector<std::shared_ptr<Page>>& pages);
    void Work();
    // Waits for a slot and gives its permit back; the slot keeps nothing.
    void Release(PageSlot& slot);

    Options options;
    DrawSettings settings;
    std::shared_ptr<FontTrackers> fontTrackers;
    ProgressMonitor* monitor;
    std::unique_ptr<PageSlot[]> slotTable;
    std::size_t pageCount = 0;
    std::size_t nextSlot = 0;  // the first slot not handed out
    std::counting_semaphore<> aheadCount{kPagesAhead};
    std::atomic<bool> stop{false};
    std::thread worker;
};

}  // namespace Corvane::Morx
