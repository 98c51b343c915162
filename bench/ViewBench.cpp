// The document view over generated text documents, headless: from the
// document's opening to the first page's image (500 pages, and 5 against
// 5,000 for the cost of the page count), the same from the view's creation
// on a document already open (5 against 5,000), beside pdftoppm drawing
// that page at the same size; 500 page-downs at ten a second, with the GUI
// time per event (p95 and max) and the peak memory above the first screen
// as counters.

#include <benchmark/benchmark.h>

#if defined(TAVRO_BENCH_QIRA)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QiraBench.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Views/ArrangedDocView.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Widgets/BasicScrollArea.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "morx/Init.h"

namespace {

using namespace Corvane::Qira;
namespace fs = std::filesystem;

const QSize kViewSize(1024, 768);

using TavroBench::RunUntil;
using TavroBench::TextDocument;

// The libraries as the application starts them: the conversion library
// too, so that a document opens with its conversion view, as it does there.
bool ViewLibraries()
{
    static const bool up = TavroBench::DocumentLibraries() &&
                           Corvane::Morx::Initialize({GetLibraryDataDirPath().toStdWString()}, L"", nullptr).empty();
    return up;
}

double MaxRssMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A view on a freshly opened document, shown at the bench's size.
struct OpenView {
    std::unique_ptr<PdfDocument> document;
    std::unique_ptr<ArrangedDocView> view;

    // With withView false the document is only opened; ShowView makes its view.
    explicit OpenView(const std::string& file, bool withView = true)
    {
        document = std::make_unique<PdfDocument>(QString::fromStdString(file), QString(), nullptr);
        document->SetCurrentPageNo(1);
        if (withView) ShowView();
    }
    void ShowView()
    {
        view = std::make_unique<ArrangedDocView>(document.get(), 1, nullptr, 0);
        view->resize(kViewSize);
        view->show();
        view->Initialize();
    }
    ~OpenView()
    {
        view.reset();
        document.reset();
    }
    bool FirstImageShown() const
    {
        const BasicPageItem* item = view->GetPageItem(1);
        return item != nullptr && !item->GetImage().isNull() && view->AreVisiblePagesCurrent();
    }
    bool Settled() const
    {
        return document->GetRenderer()->IsIdle() && view->AreVisiblePagesCurrent() && !view->IsJumpPending();
    }
};

void ViewFirstImage(benchmark::State& state)
{
    if (!ViewLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = TextDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        OpenView open(file);
        if (!RunUntil([&] { return open.FirstImageShown(); }, 60000)) {
            state.SkipWithError("the first page was not drawn");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(ViewFirstImage)->Arg(5)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The view alone: the document is open before the clock starts, as when a
// view is made for a document already open; from the view's creation to the
// first page's image.
void ViewCreationFirstImage(benchmark::State& state)
{
    if (!ViewLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = TextDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        OpenView open(file, false);
        const auto start = std::chrono::steady_clock::now();
        open.ShowView();
        if (!RunUntil([&] { return open.FirstImageShown(); }, 60000)) {
            state.SkipWithError("the first page was not drawn");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(ViewCreationFirstImage)->Arg(5)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// pdftoppm drawing page 1 at the view's pixels per point, as a whole process.
void PdftoppmFirstPage(benchmark::State& state)
{
    const std::string file = TextDocument(static_cast<int>(state.range(0)));
    const std::string dpi = std::to_string(72.0 * BasicPageItem::PixelsPerPoint());
    const std::string out = (fs::temp_directory_path() / "tavro-view-bench-ppm").string();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execlp("pdftoppm", "pdftoppm", "-f", "1", "-l", "1", "-r", dpi.c_str(), "-png", file.c_str(),
                     out.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("pdftoppm is missing or failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(PdftoppmFirstPage)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 500 page-downs, one every 100 ms; an event's GUI time is its delivery and
// the handling of everything it posted.
void ViewPageDowns(benchmark::State& state)
{
    if (!ViewLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = TextDocument(500);
    for (auto _ : state) {
        OpenView open(file);
        if (!RunUntil([&] { return open.FirstImageShown() && open.Settled(); }, 60000)) {
            state.SkipWithError("the first page was not drawn");
            return;
        }
        const double firstScreen = MaxRssMiB();
        std::vector<double> times;
        for (int i = 0; i < 500; ++i) {
            const auto start = std::chrono::steady_clock::now();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QCoreApplication::sendEvent(open.view->GetScrollArea(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
            QCoreApplication::sendEvent(open.view->GetScrollArea(), &release);
            QCoreApplication::processEvents();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // The rest of the 100 ms in the event loop, as the user waits.
            const auto next = start + std::chrono::milliseconds(100);
            RunUntil([&] { return std::chrono::steady_clock::now() >= next; }, 200);
        }
        std::sort(times.begin(), times.end());
        state.counters["p95_ms_per_event"] = times[times.size() * 95 / 100];
        state.counters["max_ms_per_event"] = times.back();
        state.counters["first_screen_rss_mib"] = firstScreen;
        state.counters["peak_rss_over_first_mib"] = MaxRssMiB() - firstScreen;
        state.counters["last_page"] = open.view->GetCurrentPageNo();
    }
}
BENCHMARK(ViewPageDowns)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

#endif
