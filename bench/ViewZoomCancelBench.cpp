// The document view zooming through a heavy page, headless: page 1 holds
// thousands of shadings under curved clips (the pattern of a heavy data
// sheet), page 2 a page of text. With page 1 shown, the view zooms in; while
// page 1 is being drawn again at the new zoom the view goes to page 2, which
// aborts that drawing (100 ms into it). Measured: from the jump to page 2's
// first image at the new zoom, with the time page 1 first took to draw and
// the share of jumps that came while page 1 was being drawn as counters;
// argument 0 makes the same jump after page 1 is drawn.

#include <benchmark/benchmark.h>

#if defined(TAVRO_BENCH_QIRA)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QiraBench.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Views/ArrangedDocView.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "morx/Init.h"

namespace {

using namespace Corvane::Qira;

bool ZoomCancelLibraries()
{
    static const bool up = TavroBench::DocumentLibraries() &&
                           Corvane::Morx::Initialize({GetLibraryDataDirPath().toStdWString()}, L"", nullptr).empty();
    return up;
}

// Page 1: a grid of discs, each a shading under a curved clip met by the
// page rectangle inside a rectangle clip, with a filled outline beside it;
// page 2: forty lines of Helvetica. Written once.
std::string HeavyClipDocument()
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "tavro-zoom-cancel-bench.pdf";
    if (std::filesystem::exists(path)) return path.string();
    std::ostringstream heavy;
    const double r = 3.8, k = 0.5523 * r;
    for (int j = 0; j < 80; ++j)
        for (int i = 0; i < 60; ++i) {
            const double x = 36 + 9 * i + 4.5, y = 36 + 9 * j + 4.5;
            heavy << "q 36 36 540 720 re W n " << x + r << ' ' << y << " m " << x + r << ' ' << y + k << ' ' << x + k
                  << ' ' << y + r << ' ' << x << ' ' << y + r << " c " << x - k << ' ' << y + r << ' ' << x - r << ' '
                  << y + k << ' ' << x - r << ' ' << y << " c " << x - r << ' ' << y - k << ' ' << x - k << ' '
                  << y - r << ' ' << x << ' ' << y - r << " c " << x + k << ' ' << y - r << ' ' << x + r << ' '
                  << y - k << ' ' << x + r << ' ' << y << " c h W n 0 0 612 792 re W n q " << 2 * r << " 0 0 "
                  << 2 * r << ' ' << x - r << ' ' << y << " cm /Sh0 sh Q Q\n"
                  << "q 0.2 0.3 0.4 rg " << x - 1 << ' ' << y - 1 << " m " << x + 1 << ' ' << y - 0.5 << " l " << x
                  << ' ' << y + 1.2 << " l f Q\n";
        }
    std::string text = "BT /F1 18 Tf 72 720 Td (Page 2) Tj /F1 10 Tf 0 -24 Td\n";
    for (int line = 0; line < 40; ++line)
        text += "(Line " + std::to_string(line + 1) + " of a page of running text after the heavy page.) Tj 0 -14 Td\n";
    text += "ET";

    std::ostringstream out;
    std::vector<std::size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(static_cast<std::size_t>(out.tellp()));
        out << offsets.size() << " 0 obj\n" << body << "\nendobj\n";
    };
    const auto stream = [](const std::string& data) {
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    out << "%PDF-1.7\n";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Count 2 /Kids [4 0 R 6 0 R] >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Shading << /Sh0 8 0 R >> >> "
           "/Contents 5 0 R >>");
    object(stream(heavy.str()));
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
           "/Contents 7 0 R >>");
    object(stream(text));
    object("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
           "/C0 [1 0.2 0] /C1 [0 0.3 1] /N 1 >> >>");
    const std::size_t xref = static_cast<std::size_t>(out.tellp());
    out << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out << line;
    }
    out << "trailer\n<< /Size " << offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << out.str();
    return path.string();
}

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void ViewZoomCancel(benchmark::State& state)
{
    if (!ZoomCancelLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = HeavyClipDocument();
    double firstDraw = 0, abortedMidPage = 0, runs = 0;
    for (auto _ : state) {
        auto document = std::make_unique<PdfDocument>(QString::fromStdString(file), QString(), nullptr);
        document->SetCurrentPageNo(1);
        const auto opened = std::chrono::steady_clock::now();
        auto view = std::make_unique<ArrangedDocView>(document.get(), 1, nullptr, 0);
        view->resize(1024, 768);
        view->show();
        view->Initialize();
        const auto settled = [&] {
            return document->GetRenderer()->IsIdle() && view->AreVisiblePagesCurrent() && !view->IsJumpPending();
        };
        if (!TavroBench::RunUntil(settled, 120000)) {
            state.SkipWithError("page 1 was not drawn");
            return;
        }
        const double first = MsSince(opened);
        firstDraw += first;
        // Zoom in: page 1 is drawn again; 100 ms into that drawing the view
        // leaves it for page 2 (with argument 0, once it is drawn: the same
        // jump without an abort, for comparison).
        view->OnRequestZoomIn();
        TavroBench::RunUntil([&] { return !document->GetRenderer()->IsIdle(); }, 10000);
        const auto zoomed = std::chrono::steady_clock::now();
        if (state.range(0) == 0) TavroBench::RunUntil(settled, 120000);
        else TavroBench::RunUntil([&] { return MsSince(zoomed) >= 100; }, 10000);
        abortedMidPage += document->GetRenderer()->IsIdle() ? 0 : 1;
        runs += 1;
        const auto start = std::chrono::steady_clock::now();
        view->GoToPage(2);
        const auto shown = [&] {
            const BasicPageItem* item = view->GetPageItem(2);
            return item != nullptr && item->GetState() == BasicPageItem::Rendered && !item->GetImage().isNull() &&
                   view->GetVisiblePages().contains(2) && view->AreVisiblePagesCurrent() && !view->IsJumpPending();
        };
        if (!TavroBench::RunUntil(shown, 60000)) {
            state.SkipWithError("page 2 was not drawn");
            return;
        }
        state.SetIterationTime(MsSince(start) / 1000.0);
        view.reset();
        document.reset();
    }
    state.counters["page1_first_draw_ms"] = runs > 0 ? firstDraw / runs : 0;
    state.counters["aborted_mid_page"] = runs > 0 ? abortedMidPage / runs : 0;
}
BENCHMARK(ViewZoomCancel)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

#endif
