// Printing 20 text pages at 300 dpi, the whole program run (start-up, the
// print controller's page images, the PDF written), beside pdftoppm drawing
// the same pages at 300 dpi. The target is at most 1.5 times pdftoppm.

#include <benchmark/benchmark.h>

#if defined(TAVRO_BENCH_QIRA) && defined(TAVRO_QT_PROGRAM)

#include <filesystem>
#include <string>

#include "BenchPdf.h"
#include "QiraBench.h"

namespace {

namespace fs = std::filesystem;

void PrintPagesAt300Dpi(benchmark::State& state)
{
    const std::string file = TavroBench::TextDocument(20);
    const fs::path out = fs::temp_directory_path() / "tavro-print-bench.pdf";
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen ") + TAVRO_QT_PROGRAM + " print " + file +
                                " -o " + out.string() + " --dpi 300 >/dev/null 2>&1";
    Tavro::Bench::TimeProgram(state, TAVRO_QT_PROGRAM, command);
    fs::remove(out);
}
BENCHMARK(PrintPagesAt300Dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

void PdftoppmPagesAt300Dpi(benchmark::State& state)
{
    const std::string file = TavroBench::TextDocument(20);
    const fs::path dir = fs::temp_directory_path() / "tavro-print-bench-ppm";
    fs::create_directories(dir);
    Tavro::Bench::TimeProgram(state, "pdftoppm", "pdftoppm -r 300 " + file + " " + (dir / "p").string());
    fs::remove_all(dir);
}
BENCHMARK(PdftoppmPagesAt300Dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

#endif
