// The comment threads of the annotations panel filling from the event loop
// on a page that holds a chain of 100,000 sticky-note replies (each replying
// to the one before), and on 10,000 pages with a sticky note and its reply
// each: the tree is shown in a window while it fills, and a 10 ms timer runs
// beside it. The figures: "gap_ms", the longest wait of
// that timer between two of its firings during the fill (the GUI's worst
// stall; the target is at most 100 ms), "fill_ms", the time from the
// tree's creation to the end of its fill, and "slices", the turns of the
// event loop the fill took.
#ifdef TAVRO_BENCH_QIRA
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchPdf.h"
#include "QiraBench.h"
#include "Qira/Panels/CommentThreads.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace {

std::string ReplyChainFile(int replies)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tavro-reply-chain-bench-" + std::to_string(replies) + ".pdf");
    if (std::filesystem::exists(path)) return path.string();
    // Objects 1 catalog, 2 pages, 3 the page, 4... the root note and its chain.
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>"};
    std::string annots;
    annots.reserve(std::size_t(replies + 1) * 9);
    for (int i = 0; i <= replies; ++i) annots += std::to_string(4 + i) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>");
    for (int i = 0; i <= replies; ++i)
        bodies.push_back("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /P 3 0 R /NM (c" + std::to_string(i) +
                         ") /T (A) /Contents (r" + std::to_string(i) + ")" +
                         (i ? " /IRT " + std::to_string(3 + i) + " 0 R" : std::string()) + " >>");
    std::ofstream(path, std::ios::binary) << Tavro::Bench::AssemblePdf(bodies);
    return path.string();
}

std::string NotePagesFile(int pages)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tavro-note-pages-bench-" + std::to_string(pages) + ".pdf");
    if (std::filesystem::exists(path)) return path.string();
    // Objects 1 catalog, 2 pages, then per page: the page, its note, the reply.
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 3 * p) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] >>");
    for (int p = 0; p < pages; ++p) {
        const int page = 3 + 3 * p;
        bodies.push_back("<< /Type /Page /Parent 2 0 R /Annots [" + std::to_string(page + 1) + " 0 R " +
                         std::to_string(page + 2) + " 0 R] >>");
        bodies.push_back("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /P " + std::to_string(page) +
                         " 0 R /NM (n" + std::to_string(p) + ") /T (A) /Contents (note) >>");
        bodies.push_back("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /P " + std::to_string(page) +
                         " 0 R /T (B) /Contents (reply) /IRT " + std::to_string(page + 1) + " 0 R >>");
    }
    std::ofstream(path, std::ios::binary) << Tavro::Bench::AssemblePdf(bodies);
    return path.string();
}

// The fill of one file as the counters of state.
void MeasureFill(benchmark::State& state, const std::string& file, quint32 pages)
{
    using namespace Corvane::Qira;
    if (!TavroBench::DocumentLibraries()) {
        state.SkipWithError("no libraries");
        return;
    }
    PdfDocument document(QString::fromStdString(file), QString(), nullptr);
    if (document.GetPageCount() != pages) {
        state.SkipWithError("the file did not open");
        return;
    }
    double gapMs = 0, fillMs = 0, slices = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(320, 700);
        auto* layout = new QVBoxLayout(&window);
        window.show();
        QElapsedTimer fill, tick;
        qint64 worst = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worst = std::max(worst, tick.restart());
        });
        fill.start();
        tick.start();
        ticker.start();
        auto* tree = new CommentsTreeWidget(true, &document, &window);
        layout->addWidget(tree);
        const bool done = TavroBench::RunUntil([&] { return !tree->IsFilling(); }, 600000);
        fillMs = double(fill.elapsed());
        worst = std::max(worst, tick.elapsed());
        ticker.stop();
        gapMs = double(worst);
        slices = double(tree->GetFillSlices());
        state.SetIterationTime(fillMs / 1000.0);
        if (!done) {
            state.SkipWithError("the fill did not end");
            return;
        }
    }
    state.counters["gap_ms"] = gapMs;
    state.counters["fill_ms"] = fillMs;
    state.counters["slices"] = slices;
}

void BM_CommentTreeReplyChainFill(benchmark::State& state)
{
    MeasureFill(state, ReplyChainFile(int(state.range(0))), 1);
}
BENCHMARK(BM_CommentTreeReplyChainFill)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CommentTreeNotePagesFill(benchmark::State& state)
{
    MeasureFill(state, NotePagesFile(int(state.range(0))), quint32(state.range(0)));
}
BENCHMARK(BM_CommentTreeNotePagesFill)->Arg(1000)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
#endif
