// The annotation lookups and watermark grouping of the document wrappers:
// GetAnnotations over every page, then BuildAnnotationGroups, on 10,000 and
// 20,000 watermarks (pages x watermarks a page: 100 x 100, 200 x 100 and
// 100 x 200; each page's watermarks named w0, w1, ... so that the groups
// span all pages). The figures to watch: 10,000 at most 50 ms, 20,000 at
// most 2.2 times that.
#ifdef TAVRO_BENCH_QIRA
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchPdf.h"
#include "QiraBench.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"

namespace {

// Writes the test file for one size and returns its path. The references in the bodies count on
// body i becoming object i + 1: the catalog is 1, the page tree 2, then come the pages, then all
// annotations.
std::string GroupsBenchFile(int pages, int perPage)
{
    // Both counts go into the name, so each size has its own file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tavro-groups-bench-" + std::to_string(pages) + "x" + std::to_string(perPage) + ".pdf");
    // A file left by an earlier run is taken as it is. After a change to the bodies below, delete
    // the old files in the temporary folder, or the benchmarks go on reading the former content.
    if (std::filesystem::exists(path)) return path.string();
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    // With 100 pages the pages are objects 3 to 102 and the annotations start at 103. At 100 a
    // page, the first one of the second page (p = 1, a = 0) is 103 + 100 = 203.
    const int firstAnnot = 3 + pages;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + p) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                     " /MediaBox [0 0 612 792] >>");
    for (int p = 0; p < pages; ++p) {
        std::string annots;
        for (int a = 0; a < perPage; ++a) annots += std::to_string(firstAnnot + p * perPage + a) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>");
    }
    // The nesting must match the numbering used for /Annots above, page outside and annotation
    // inside; otherwise pages would list annotations whose /P names another page.
    for (int p = 0; p < pages; ++p)
        for (int a = 0; a < perPage; ++a)
            bodies.push_back("<< /Type /Annot /Subtype /Watermark /Rect [10 10 60 60] /P " + std::to_string(3 + p) +
                             " 0 R /NM (w" + std::to_string(a) + ") >>");
    std::ofstream(path, std::ios::binary) << Tavro::Bench::AssemblePdf(bodies);
    return path.string();
}

void BM_AnnotationsAndGroups(benchmark::State& state)
{
    using namespace Corvane::Qira;
    if (!TavroBench::DocumentLibraries()) {
        state.SkipWithError("no libraries");
        return;
    }
    const int pages = int(state.range(0)), perPage = int(state.range(1));
    // Opened once, ahead of the loop, so that opening stays out of the time. Whatever the document
    // keeps between iterations carries over to the next one.
    PdfDocument document(QString::fromStdString(GroupsBenchFile(pages, perPage)), QString(), nullptr);
    for (auto _ : state) {
        qsizetype found = 0;
        for (quint32 p = 1; p <= document.GetPageCount(); ++p) found += document.GetPdfPage(p)->GetAnnotations()->size();
        document.BuildAnnotationGroups();
        // The check and the clean-up are not timed. The groups are removed so that the next
        // iteration builds them again instead of meeting those of the last one.
        state.PauseTiming();
        if (found != qsizetype(perPage) * pages) state.SkipWithError("annotations missing");
        for (const QString& name : document.GetAnnotationGroupNames()) document.RemoveAnnotationGroup(name);
        state.ResumeTiming();
    }
    state.counters["annotations"] = double(perPage) * pages;
}
// The lookups alone, to tell their share from the grouping's.
void BM_AnnotationsOnly(benchmark::State& state)
{
    using namespace Corvane::Qira;
    if (!TavroBench::DocumentLibraries()) {
        state.SkipWithError("no libraries");
        return;
    }
    const int pages = int(state.range(0)), perPage = int(state.range(1));
    PdfDocument document(QString::fromStdString(GroupsBenchFile(pages, perPage)), QString(), nullptr);
    for (auto _ : state) {
        qsizetype found = 0;
        for (quint32 p = 1; p <= document.GetPageCount(); ++p) found += document.GetPdfPage(p)->GetAnnotations()->size();
        // Keeps the sum in use, so that the compiler can't drop the lookups as dead code.
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_AnnotationsOnly)->Args({100, 100})->Args({200, 100})->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The two sizes of 20,000 differ in shape: 200 x 100 gives 100 names of 200 watermarks each, 100 x
// 200 gives 200 names of 100 each.
BENCHMARK(BM_AnnotationsAndGroups)->Args({100, 100})->Args({200, 100})->Args({100, 200})->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
#endif
