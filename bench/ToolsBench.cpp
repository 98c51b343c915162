// The main view's tool switch on a 500-page document, headless: one switch
// between the hand and the area selection per iteration (every page item
// takes the new tool). The target is at most 50 ms a switch.

#include <benchmark/benchmark.h>

#if defined(TAVRO_BENCH_QIRA)

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchPdf.h"
#include "QiraBench.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace {

using namespace Corvane::Qira;
namespace fs = std::filesystem;

// Letter pages with a line of text each, written once.
std::string ToolsDocument(int pages)
{
    const fs::path path = fs::temp_directory_path() / ("tavro-tools-bench-" + std::to_string(pages) + ".pdf");
    // A file left by an earlier run is reused unread, so after a change to the page content here
    // the old file must be deleted for it to take effect. The page count in the name keeps
    // different sizes apart.
    if (fs::exists(path)) return path.string();
    // Object numbers are index + 1. The empty second body holds the place of page tree object 2,
    // which can be written only when the page numbers are known.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    const std::string content = "BT /F1 12 Tf 72 720 Td (A line of text on the page.) Tj ET";
    bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (int i = 0; i < pages; ++i) {
        // The page is appended next, so its number is size + 1: with four bodies present, the
        // first page is object 5.
        kids += std::to_string(bodies.size() + 1) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                         "/Contents 4 0 R >>");
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << Tavro::Bench::AssemblePdf(bodies);
    return path.string();
}

void BM_ToolSwitch500Pages(benchmark::State& state)
{
    if (!TavroBench::DocumentLibraries()) {
        state.SkipWithError("the document libraries did not start");
        return;
    }
    auto* document = new PdfDocument(QString::fromStdString(ToolsDocument(500)), QString(), nullptr);
    std::unique_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));
    view->resize(1024, 768);
    view->show();
    view->Initialize();
    while (!document->GetRenderer()->IsIdle()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    bool hand = false;
    for (auto _ : state) {
        // Flipping on every pass makes each call a real change of tool; the loop itself runs no
        // event processing, so only the direct call is timed.
        hand = !hand;
        if (hand) view->OnHandToolSelected();
        else view->OnInteractionToolSelected();
    }
    state.counters["pages"] = static_cast<double>(view->GetPageCount());
}
BENCHMARK(BM_ToolSwitch500Pages)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
