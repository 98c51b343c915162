// Annotation edits in a main document view: 200 highlights added one by one
// over the text of a 100-page file (each its own command through the view's
// undo stack, items and panel included), then every command the stack
// keeps undone. The figures to watch: the 95th percentile of one command
// and of one undo, at most 50 ms each.
#ifdef TAVRO_BENCH_QIRA
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "QiraBench.h"
#include "Qira/Annotations/annotationcommands.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace {

double EditBenchP95(std::vector<double> ms)
{
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.95))];
}

void AnnotEditHighlights(benchmark::State& state)
{
    using namespace Corvane::Qira;
    if (!TavroBench::DocumentLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = TavroBench::TextDocument(100);
    std::vector<double> commands, undos;
    for (auto _ : state) {
        auto* document = new PdfDocument(QString::fromStdString(file), QString(), nullptr);
        document->SetCurrentPageNo(1);
        std::unique_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));
        view->resize(1024, 768);
        view->show();
        view->Initialize();
        TavroBench::RunUntil([&] { return document->GetRenderer()->IsIdle() && view->AreVisiblePagesCurrent(); }, 60000);
        AnnotationController* controller = view->GetAnnotationController();
        for (quint32 p = 1; p <= 2; ++p) controller->LoadPageAnnotations(p);
        for (int i = 0; i < 200; ++i) {
            const quint32 page = quint32(1 + i % 100);
            const double y = 60 + (i / 100) * 30;
            const auto start = std::chrono::steady_clock::now();
            view->ExecuteCommand(new AddHighlightAnnotationCommand(page, RectXUS(50, y, 400, y + 20), Qt::yellow, 1.0,
                                                                   controller, view.get()));
            commands.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        while (view->GetUndoStack()->CanUndo()) {
            const auto start = std::chrono::steady_clock::now();
            view->GetUndoStack()->Undo();
            undos.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        view.reset();
    }
    state.counters["command_p95_ms"] = EditBenchP95(commands);
    state.counters["undo_p95_ms"] = EditBenchP95(undos);
    state.counters["undos"] = double(undos.size());
}
BENCHMARK(AnnotEditHighlights)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

#endif
