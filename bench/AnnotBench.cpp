// Adding 1,000 highlights with their appearance streams to a 100-page file
// (10 per page) and saving it incrementally, beside a pikepdf script that
// writes the same objects (a full save: pikepdf has no incremental one).
// The ratio of the two is the figure to watch (at most 1.0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Document.h"
#include "varn/dal/TextMarkup.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

constexpr int kAnnotPages = 100;
constexpr int kAnnotsPerPage = 10;

std::string AnnotBenchFile()
{
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int p = 0; p < kAnnotPages; ++p) kids += std::to_string(3 + p) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kAnnotPages) +
                     " /MediaBox [0 0 612 792] >>");
    for (int p = 0; p < kAnnotPages; ++p) bodies.push_back("<< /Type /Page /Parent 2 0 R >>");
    return Bench::AssemblePdf(bodies);
}

const std::string& AnnotBenchPath()
{
    static const Bench::TempPdf file("annot-bench", AnnotBenchFile());
    return file.path;
}

void AnnotAdd(benchmark::State& state)
{
    Bench::DalLibrary library;
    const std::string out = AnnotBenchPath() + ".out.pdf";
    for (auto _ : state) {
        auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(AnnotBenchPath()), false, true);
        DAL::Document doc(file, nullptr, nullptr, nullptr);
        auto lock = doc.Lock();
        const auto core = doc.GetCore();
        for (std::uint32_t n = 1; n <= kAnnotPages; ++n) {
            const auto page = doc.GetPage(n)->GetHandle();
            for (int i = 0; i < kAnnotsPerPage; ++i) {
                const double y = 700 - 40.0 * i;
                DAL::AnnotHandle h;
                h.New();
                h->page = page;
                core->GetStore().AddNewObject(h);
                DAL::PageAddAnnot(page, h);
                DAL::Highlight made(core, h, page, {{72, y}, {300, y}, {300, y + 20}, {72, y + 20}}, {}, L"");
            }
        }
        doc.SaveAs(Corvane::Bast::U8ToU16(out), nullptr);
    }
    std::filesystem::remove(out);
}
BENCHMARK(AnnotAdd)->Unit(benchmark::kMillisecond)->Iterations(5);

void AnnotAddPikepdf(benchmark::State& state)
{
    const std::string script = AnnotBenchPath() + ".py";
    std::ofstream(script) << R"(import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for page in pdf.pages:
    annots = pikepdf.Array()
    for i in range(10):
        y = 700 - 40 * i
        gs = pikepdf.Dictionary(Type=pikepdf.Name.ExtGState, BM=pikepdf.Name.Normal, CA=0.2, ca=0.2)
        form = pikepdf.Stream(pdf, b"/GS0 gs 1 1 0 rg 0 0 m 228 0 l 228 20 l 0 20 l h f")
        form.Type = pikepdf.Name.XObject
        form.Subtype = pikepdf.Name.Form
        form.BBox = [0, 0, 228, 20]
        form.Resources = pikepdf.Dictionary(ExtGState=pikepdf.Dictionary(GS0=gs))
        annot = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Highlight,
            Rect=[72, y, 300, y + 20], QuadPoints=[72, y + 20, 300, y + 20, 72, y, 300, y],
            C=[1, 1, 0], CA=0.2, F=4, NM=pikepdf.String("n%d" % i), M=pikepdf.String("D:20260101000000Z"),
            CreationDate=pikepdf.String("D:20260101000000Z"), P=page.obj,
            AP=pikepdf.Dictionary(N=pdf.make_indirect(form)))
        annots.append(pdf.make_indirect(annot))
    page.Annots = annots
pdf.save(sys.argv[2])
)";
    const std::string out = AnnotBenchPath() + ".pikepdf.pdf";
    if (std::system("/usr/bin/python3 -c 'import pikepdf' >/dev/null 2>&1") != 0) {
        state.SkipWithError("pikepdf is not installed");
        return;
    }
    const std::string command = "/usr/bin/python3 '" + script + "' '" + AnnotBenchPath() + "' '" + out + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pikepdf failed");
    std::filesystem::remove(out);
    std::filesystem::remove(script);
}
BENCHMARK(AnnotAddPikepdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Hovering across a Letter page of 1,000 highlights in a main document view:
// each pointer move goes through the viewport (the scene's hover events,
// the items' hit tests, the tooltip window filled and moved as the reader
// window does) and the repaint it asks for; the 95th percentile is the
// figure to watch (at most 16 ms).
#ifdef TAVRO_BENCH_QIRA
#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>

#include "QiraBench.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationtooltipdisplay.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Views/ArrangedDocView.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace {

// Appends 25 columns and 40 rows of highlights of 20 x 14 points on page
// object 3, each with a title and text for its tooltip, to bodies; answers
// the references for the page's Annots.
std::string AddHighlights(std::vector<std::string>& bodies)
{
    std::string annots;
    const auto n = [](int v) { return std::to_string(v) + " "; };
    for (int i = 0; i < 1000; ++i) {
        const int x = 20 + (i % 25) * 23, y = 20 + (i / 25) * 19;
        annots += std::to_string(bodies.size() + 1) + " 0 R ";
        bodies.push_back("<< /Type /Annot /Subtype /Highlight /P 3 0 R /C [1 1 0] /CA 0.5 /T (Reader " +
                         std::to_string(i % 7) + ") /Contents (Highlight " + std::to_string(i) + ") /NM (h" +
                         std::to_string(i) + ") /Rect [" + n(x) + n(y) + n(x + 20) + n(y + 14) + "] /QuadPoints [" +
                         n(x) + n(y + 14) + n(x + 20) + n(y + 14) + n(x) + n(y) + n(x + 20) + n(y) + "] >>");
    }
    return annots;
}

// 25 columns and 40 rows of highlights of 20 x 14 points, each with a
// title and text for its tooltip; over a blank page, or over 68 lines of
// Helvetica text that run under every row.
std::string HighlightsPage(bool text)
{
    std::string content;
    if (text) {
        content = "BT /F1 10 Tf 20 770 Td\n";
        for (int line = 0; line < 68; ++line)
            content += "(Line " + std::to_string(line + 1) +
                       " of a page of running text, set to fill the width of the column, and a little more.) Tj "
                       "0 -11 Td\n";
        content += "ET";
    }
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    const std::string annots = AddHighlights(bodies);
    bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                "/Contents 4 0 R /Annots [" + annots + "] >>";
    return Bench::AssemblePdf(bodies);
}

const std::string& HighlightsPagePath()
{
    static const Bench::TempPdf file("annot-hover-bench", [] {
        std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "",
                                           "<< /Length 0 >>\nstream\n\nendstream"};
        const std::string annots = AddHighlights(bodies);
        bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [" + annots + "] >>";
        return Bench::AssemblePdf(bodies);
    }());
    return file.path;
}

void AnnotHoverHighlights(benchmark::State& state)
{
    using namespace Corvane::Qira;
    if (!TavroBench::DocumentLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    std::vector<double> moves;
    std::size_t items = 0;
    int shown = 0;
    for (auto _ : state) {
        auto* document = new PdfDocument(QString::fromStdString(HighlightsPagePath()), QString(), nullptr);
        document->SetCurrentPageNo(1);
        std::unique_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));
        view->resize(1024, 1100);
        view->show();
        view->Initialize();
        const auto idle = [&] { return document->GetRenderer()->IsIdle() && view->AreVisiblePagesCurrent(); };
        TavroBench::RunUntil(idle, 60000);
        AnnotationController* controller = view->GetAnnotationController();
        controller->LoadPageAnnotations(1);
        TavroBench::RunUntil(idle, 60000);
        items = std::size_t(controller->GetPageItems(1).size());
        AnnotationTooltipDisplay tooltip;
        QObject::connect(view.get(), &MainDocView::ShowAnnotationToolTip,
                         [&](const AnnotationToolTipData& data, QPoint at) {
                             tooltip.SetData(data);
                             tooltip.setVisible(true);
                             tooltip.move(at);
                             ++shown;
                         });
        QObject::connect(view.get(), &MainDocView::HideAnnotationToolTip, [&] { tooltip.setVisible(false); });
        QWidget* viewport = view->GetGraphicsView()->viewport();
        // Rows across the page, three pixels apart, left to right and back.
        const QSize size = viewport->size();
        for (int i = 0; i < 600; ++i) {
            const int row = i / 60, step = i % 60;
            const int x = 10 + (row % 2 == 0 ? step : 59 - step) * (size.width() - 20) / 59;
            const QPoint at(x, 20 + row * 3 + step * (size.height() - 60) / 60);
            const auto start = std::chrono::steady_clock::now();
            TavroBench::SendMouse(viewport, QEvent::MouseMove, at, Qt::NoButton);
            QCoreApplication::processEvents();
            moves.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(moves.begin(), moves.end());
    state.counters["items"] = double(items);
    state.counters["tooltips_shown"] = shown;
    state.counters["hover_p95_ms"] = moves.empty() ? 0 : moves[std::min(moves.size() - 1, moves.size() * 95 / 100)];
    state.counters["hover_max_ms"] = moves.empty() ? 0 : moves.back();
}
BENCHMARK(AnnotHoverHighlights)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first picture of a Letter page of 1,000 highlights, as tavro-qt grab
// makes it: a view from its creation until its first page is drawn and
// grabbed, without the annotations (a plain page view) and with them (the
// main view with the page's items). Arg 0: a blank page; 1: 68 lines of
// text under the highlights. The two alternate in every iteration. Without
// the program's start the ratio is larger than that of whole runs
// (AnnotFirstGrabRun); these figures tell where the time of the items goes.
void AnnotFirstGrab(benchmark::State& state)
{
    using namespace Corvane::Qira;
    if (!TavroBench::DocumentLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const bool text = state.range(0) != 0;
    static const Bench::TempPdf blankFile("annot-grab-blank", HighlightsPage(false));
    static const Bench::TempPdf textFile("annot-grab-text", HighlightsPage(true));
    const QString path = QString::fromStdString(text ? textFile.path : blankFile.path);
    std::vector<double> without, with;
    std::size_t items = 0;
    const auto grab = [&](bool annots) {
        const auto start = std::chrono::steady_clock::now();
        auto* document = new PdfDocument(path, QString(), nullptr);
        document->SetCurrentPageNo(1);
        std::unique_ptr<PdfDocument> owned;
        std::unique_ptr<BasicDocView> view;
        MainDocView* main = nullptr;
        if (annots) {
            main = MainDocView::Create(document, nullptr, nullptr);
            view.reset(main);
        } else {
            owned.reset(document);
            view = std::make_unique<ArrangedDocView>(document, 1, nullptr);
        }
        view->resize(1024, 1100);
        view->show();
        view->Initialize();
        const auto idle = [&] { return document->GetRenderer()->IsIdle() && view->AreVisiblePagesCurrent(); };
        TavroBench::RunUntil(idle, 60000);
        if (main != nullptr) {
            main->GetAnnotationController()->LoadPageAnnotations(1);
            TavroBench::RunUntil(idle, 60000);
            items = std::size_t(main->GetAnnotationController()->GetPageItems(1).size());
        }
        const QImage picture = view->grab().toImage();
        benchmark::DoNotOptimize(picture.constBits());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        view.reset();
        owned.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ms;
    };
    for (auto _ : state) {
        without.push_back(grab(false));
        with.push_back(grab(true));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["items"] = double(items);
    state.counters["without_ms"] = median(without);
    state.counters["with_ms"] = median(with);
    state.counters["ratio"] = median(without) > 0 ? median(with) / median(without) : 0;
}
BENCHMARK(AnnotFirstGrab)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same pages grabbed by whole tavro-qt grab runs, with and without
// --annots, alternating; the median ratio is the figure to watch (at most
// 2 for both pages).
void AnnotFirstGrabRun(benchmark::State& state)
{
#ifndef TAVRO_QT_PROGRAM
    state.SkipWithError("tavro-qt is not built");
#else
    const bool text = state.range(0) != 0;
    static const Bench::TempPdf blankFile("annot-run-blank", HighlightsPage(false));
    static const Bench::TempPdf textFile("annot-run-text", HighlightsPage(true));
    const std::string& pdf = text ? textFile.path : blankFile.path;
    const std::string out = pdf + ".png";
    const auto run = [&](bool annots) {
        const std::string command = "QT_QPA_PLATFORM=offscreen '" + std::string(TAVRO_QT_PROGRAM) + "' grab '" + pdf +
                                    "' -o '" + out + "'" + (annots ? " --annots" : "") + " >/dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (rc != 0) state.SkipWithError("tavro-qt grab failed");
        return ms;
    };
    std::vector<double> without, with;
    for (auto _ : state) {
        without.push_back(run(false));
        with.push_back(run(true));
    }
    std::filesystem::remove(out);
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["without_ms"] = median(without);
    state.counters["with_ms"] = median(with);
    state.counters["ratio"] = median(without) > 0 ? median(with) / median(without) : 0;
#endif
}
BENCHMARK(AnnotFirstGrabRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
#endif
