// Drawn shapes in a main document view: a page of 1,000 lines and 1,000 ink
// strokes, hovered across (each pointer move with its hit tests, the 95th
// percentile at most 16 ms), and a group of 50 of them dragged as one (from
// the press to the command's end, at most 100 ms).
#ifdef TAVRO_BENCH_QIRA
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "BenchPdf.h"
#include "QiraBench.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace {

// Takes its samples by value, since it sorts them. For the 400 hovers the index is 400 * 0.95 =
// 380, the 381st smallest; for the five drags it is 4.75 cut to 4, which is simply the slowest
// one.
double ShapesBenchP95(std::vector<double> ms)
{
    // Without this, size() - 1 would wrap round on an empty list and the read would go out of
    // bounds. A result of 0 thus means that nothing was measured.
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.95))];
}

// One Letter page: 1,000 short lines and 1,000 ink strokes of 8 points.
std::string ShapesDocument()
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "tavro-shapes-bench.pdf";
    // As a file found here is reused, a change to the shapes below shows up only once the old file
    // is deleted.
    if (std::filesystem::exists(path)) return path.string();
    // Object numbers are positions plus one. The third body, the page, stays empty for now because
    // its /Annots list is known only after the loop; the fourth is an empty content stream.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "", "<< /Length 0 >>\nstream\n\nendstream"};
    std::string annots;
    for (int i = 0; i < 2000; ++i) {
        // A grid of 40 columns and 50 rows: i = 41 lands at x = 34, y = 35, and the last shape
        // starts at (566, 755), still inside the 612 x 792 page.
        const int x = 20 + (i % 40) * 14, y = 20 + (i / 40) * 15;
        std::string body = "<< /Type /Annot /P 3 0 R /C [1 0 0] /NM (s" + std::to_string(i) + ") ";
        // As a row has 40 shapes, an even number, each column holds one kind: lines in the even
        // columns, ink in the odd ones.
        if (i % 2 == 0) {
            body += "/Subtype /Line /Rect [" + std::to_string(x - 2) + " " + std::to_string(y - 2) + " " +
                    std::to_string(x + 12) + " " + std::to_string(y + 12) + "] /L [" + std::to_string(x) + " " +
                    std::to_string(y) + " " + std::to_string(x + 10) + " " + std::to_string(y + 10) + "] >>";
        } else {
            // The ink rectangles are 24 points wide and high while the grid steps are 14 and 15,
            // so neighbours overlap and one pointer position can fall into several of them.
            body += "/Subtype /Ink /Rect [" + std::to_string(x - 7) + " " + std::to_string(y - 7) + " " +
                    std::to_string(x + 17) + " " + std::to_string(y + 17) + "] /InkList [[";
            // Eight points, one apart in x, switching between y and y + 8: a zigzag.
            for (int k = 0; k < 8; ++k) body += std::to_string(x + k) + " " + std::to_string(y + (k % 2) * 8) + " ";
            body += "]] >>";
        }
        // Taken before the push, so it is the number of the shape about to be added: with four
        // bodies present the first shape is object 5.
        annots += std::to_string(bodies.size() + 1) + " 0 R ";
        bodies.push_back(body);
    }
    bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [" + annots + "] >>";
    std::ofstream(path, std::ios::binary) << Tavro::Bench::AssemblePdf(bodies);
    return path.string();
}

void AnnotShapesHoverAndGroupDrag(benchmark::State& state)
{
    using namespace Corvane::Qira;
    if (!TavroBench::DocumentLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = ShapesDocument();
    std::vector<double> hovers, drags;
    for (auto _ : state) {
        auto* document = new PdfDocument(QString::fromStdString(file), QString(), nullptr);
        document->SetCurrentPageNo(1);
        std::unique_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));
        view->resize(1024, 1024);
        view->show();
        view->Initialize();
        // Both have to hold before anything is timed; otherwise page rendering still under way
        // would be counted in the pointer moves.
        const auto idle = [&] { return document->GetRenderer()->IsIdle() && view->AreVisiblePagesCurrent(); };
        TavroBench::RunUntil(idle, 60000);
        AnnotationController* controller = view->GetAnnotationController();
        controller->LoadPageAnnotations(1);
        QWidget* viewport = view->GetGraphicsView()->viewport();
        for (int i = 0; i < 400; ++i) {
            // Spreads the moves over 20 to 919 in both directions instead of following a row. For
            // i = 25 it gives x = 20 + 925 % 900 = 45 and y = 20 + 1325 % 900 = 445. As 37 and 900
            // share no factor, no x comes twice.
            const QPoint at(20 + (i * 37) % 900, 20 + (i * 53) % 900);
            const auto start = std::chrono::steady_clock::now();
            TavroBench::SendMouse(viewport, QEvent::MouseMove, at, Qt::NoButton);
            hovers.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        const QVector<AnnotationViewItem*> items = controller->GetPageItems(1);
        // With fewer than 50 items no drag runs, and the drag figure is reported as 0.
        for (int round = 0; round < 5 && items.size() >= 50; ++round) {
            view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
            controller->SelectItems(QVector<AnnotationViewItem*>(items.begin(), items.begin() + 50));
            const QVector<AnnotationViewItem*> now = controller->GetPageItems(1);
            AnnotationViewItem* first = now.first();
            // SendMouse gets positions in the viewport, so the centre goes from the item to the
            // scene and on to the view. It is worked out anew each round because the drag before
            // has moved the shapes. For a line the centre lies on the stroke itself: (25, 25) for
            // the one from (20, 20) to (30, 30).
            const QPoint from = view->GetGraphicsView()->mapFromScene(first->mapToScene(first->GetRect().center()));
            const auto start = std::chrono::steady_clock::now();
            TavroBench::SendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
            // Eight steps of one pixel each way with the button held; the last one ends where the
            // release follows.
            for (int k = 1; k <= 8; ++k) TavroBench::SendMouse(viewport, QEvent::MouseMove, from + QPoint(k, k), Qt::LeftButton);
            TavroBench::SendMouse(viewport, QEvent::MouseButtonRelease, from + QPoint(8, 8), Qt::NoButton);
            drags.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // After the clock has stopped: the redraw caused by this drag is waited out here, so
            // that it does not slow the next round.
            TavroBench::RunUntil(idle, 60000);
        }
        controller->ClearSelection(true);
        view.reset();
        // Qt destroys objects given to deleteLater only when such events are delivered, and no
        // event loop is running here, so they are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["hover_p95_ms"] = ShapesBenchP95(hovers);
    state.counters["group_drag_p95_ms"] = ShapesBenchP95(drags);
}
// One iteration is enough, as the figures are percentiles of the samples taken inside it. The
// benchmark's own time also holds opening, rendering and waiting, so read the counters instead.
BENCHMARK(AnnotShapesHoverAndGroupDrag)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

#endif
