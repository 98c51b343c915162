// Find-next and the thumbnail column on a generated 500-page text document,
// headless: one whole search pass (a word the document lacks) beside
// mutool draw -F txt of the file, and the same pass repeated over the
// pages' cached hits; the conversion view every opening now
// makes (500 and 5,000 pages); the first screenful of thumbnails beside
// pdftoppm -scale-to 123 of those pages; and a main-view jump while the
// thumbnails are being drawn against one without them.

#include <benchmark/benchmark.h>

#if defined(TAVRO_BENCH_QIRA)

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "QiraBench.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/ThumbnailView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "morx/Init.h"
#include "morx/pdf/Document.h"

namespace {

using namespace Corvane::Qira;

bool ConversionLibraries()
{
    static const bool up = TavroBench::DocumentLibraries() &&
                           Corvane::Morx::Initialize({GetLibraryDataDirPath().toStdWString()}, L"", nullptr).empty();
    return up;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A whole process; false when it is missing or fails.
bool RunProcess(const std::vector<std::string>& args)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SearchFullPass(benchmark::State& state)
{
    if (!ConversionLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = TavroBench::TextDocument(500);
    for (auto _ : state) {
        PdfDocument doc(QString::fromStdString(file), QString(), nullptr);
        const auto start = std::chrono::steady_clock::now();
        quint32 page = 1;
        QRectF hit;
        if (doc.Search(page, QStringLiteral("zebra"), {}, nullptr, &hit)) {
            state.SkipWithError("found a word the document lacks");
            return;
        }
        state.SetIterationTime(Seconds(start));
    }
}
BENCHMARK(SearchFullPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same pass again, over the hits the first one cached in the pages.
void SearchRepeatedPass(benchmark::State& state)
{
    if (!ConversionLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = TavroBench::TextDocument(500);
    PdfDocument doc(QString::fromStdString(file), QString(), nullptr);
    quint32 page = 1;
    QRectF hit;
    if (doc.Search(page, QStringLiteral("zebra"), {}, nullptr, &hit)) {
        state.SkipWithError("found a word the document lacks");
        return;
    }
    for (auto _ : state) {
        page = 1;
        const auto start = std::chrono::steady_clock::now();
        if (doc.Search(page, QStringLiteral("zebra"), {}, nullptr, &hit)) {
            state.SkipWithError("found a word the document lacks");
            return;
        }
        state.SetIterationTime(Seconds(start));
    }
}
BENCHMARK(SearchRepeatedPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What opening a document now adds: the conversion library's view of it
// (its page list), made over the open document.
void ConversionViewAtOpening(benchmark::State& state)
{
    if (!ConversionLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = TavroBench::TextDocument(static_cast<int>(state.range(0)));
    PdfDocument doc(QString::fromStdString(file), QString(), nullptr);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto lock = doc.LockNative();
        auto view = std::make_shared<Corvane::Morx::PDF::Document>(Corvane::Morx::Options(), doc.GetNativeDocument(),
                                                                   nullptr);
        state.SetIterationTime(Seconds(start));
        view.reset();
    }
}
BENCHMARK(ConversionViewAtOpening)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void MutoolText(benchmark::State& state)
{
    const std::string file = TavroBench::TextDocument(500);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!RunProcess({"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", file})) {
            state.SkipWithError("mutool is missing or failed");
            return;
        }
        state.SetIterationTime(Seconds(start));
    }
}
BENCHMARK(MutoolText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The main view and its thumbnail column, shown at the bench's sizes.
struct Views {
    MainDocView* main;
    std::unique_ptr<MainDocView> owner;
    std::unique_ptr<ThumbnailViewArea> thumbs;

    Views(const std::string& file, bool withThumbs)
    {
        main = MainDocView::Create(new PdfDocument(QString::fromStdString(file), QString(), nullptr), nullptr, nullptr);
        owner.reset(main);
        main->resize(1024, 768);
        main->show();
        main->Initialize();
        if (withThumbs) {
            thumbs.reset(CreateThumbnailViewArea(main, nullptr));
            thumbs->resize(UIScaled(150) + 40, 768);
            thumbs->show();
            thumbs->Initialize();
        }
    }
    ~Views()
    {
        thumbs.reset();
        owner.reset();
    }
    bool ThumbsDrawn() const { return thumbs->AreVisiblePagesCurrent(); }
    bool MainSettled() const
    {
        return main->AreVisiblePagesCurrent() && !main->IsJumpPending() &&
               main->GetVisiblePages().contains(main->GetCurrentPageNo());
    }
};

int ThumbsOnFirstScreen = 0;

void ThumbnailsFirstScreen(benchmark::State& state)
{
    if (!ConversionLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = TavroBench::TextDocument(500);
    for (auto _ : state) {
        Views views(file, false);
        TavroBench::RunUntil([&] { return views.MainSettled(); }, 60000);
        const auto start = std::chrono::steady_clock::now();
        views.thumbs.reset(CreateThumbnailViewArea(views.main, nullptr));
        views.thumbs->resize(UIScaled(150) + 40, 768);
        views.thumbs->show();
        views.thumbs->Initialize();
        if (!TavroBench::RunUntil([&] { return views.ThumbsDrawn(); }, 60000)) {
            state.SkipWithError("the thumbnails were not drawn");
            return;
        }
        state.SetIterationTime(Seconds(start));
        ThumbsOnFirstScreen = views.thumbs->GetVisiblePages().size();
        state.counters["pictures"] = ThumbsOnFirstScreen;
    }
}
BENCHMARK(ThumbnailsFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void PdftoppmThumbnails(benchmark::State& state)
{
    const std::string file = TavroBench::TextDocument(500);
    const std::string last = std::to_string(ThumbsOnFirstScreen > 0 ? ThumbsOnFirstScreen : 4);
    const std::string out = (std::filesystem::temp_directory_path() / "tavro-thumb-bench").string();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!RunProcess({"pdftoppm", "-f", "1", "-l", last, "-scale-to", "123", "-png", file, out})) {
            state.SkipWithError("pdftoppm is missing or failed");
            return;
        }
        state.SetIterationTime(Seconds(start));
    }
}
BENCHMARK(PdftoppmThumbnails)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A jump to page 250 right after the column has asked for its pictures
// (arg 1), or with no column (arg 0), until the main view shows the page.
void MainJump(benchmark::State& state)
{
    if (!ConversionLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = TavroBench::TextDocument(500);
    for (auto _ : state) {
        Views views(file, state.range(0) != 0);
        TavroBench::RunUntil([&] { return views.MainSettled(); }, 60000);
        if (views.thumbs) {
            // The column moves far away: a screenful of pictures to draw.
            views.thumbs->JumpToPage(400);
        }
        const auto start = std::chrono::steady_clock::now();
        views.main->GoToPage(250);
        if (!TavroBench::RunUntil([&] { return views.MainSettled() && views.main->GetCurrentPageNo() == 250; },
                                  60000)) {
            state.SkipWithError("the jump did not end");
            return;
        }
        state.SetIterationTime(Seconds(start));
    }
}
BENCHMARK(MainJump)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

#endif
