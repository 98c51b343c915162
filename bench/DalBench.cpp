// Opening a document of 100,000 pages through the document access layer,
// beside qpdf counting its pages (when qpdf is installed), and asking every
// page for its number.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/Document.h"
#include "varn/dal/Library.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

// The page count must stay a multiple of kDalPerNode: the node count is an integer division, and a
// remainder would leave pages whose /Parent is not a node.
constexpr std::uint64_t kDalPages = 100'000;
constexpr std::uint64_t kDalPerNode = 500;

// Catalog 1, root node 2, kDalPages / kDalPerNode nodes, then the pages.
std::string DalBenchFile()
{
    const std::uint64_t nodes = kDalPages / kDalPerNode;
    // With 200 nodes, the nodes are objects 3 to 202 and the pages 203 to 100202. AssemblePdf
    // numbers bodies by position, so the order of the push_back calls below must match these
    // numbers.
    const std::uint64_t firstNode = 3, firstPage = firstNode + nodes;
    std::vector<std::string> bodies;
    bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::uint64_t i = 0; i < nodes; ++i) kids += std::to_string(firstNode + i) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kDalPages) +
                     " /MediaBox [0 0 612 792] >>");
    for (std::uint64_t i = 0; i < nodes; ++i) {
        std::string k;
        // Node i lists its own run of 500 pages: i = 1, which is object 4, lists 703 to 1202.
        for (std::uint64_t j = 0; j < kDalPerNode; ++j) k += std::to_string(firstPage + i * kDalPerNode + j) + " 0 R ";
        bodies.push_back("<< /Type /Pages /Parent 2 0 R /Kids [" + k + "] /Count " + std::to_string(kDalPerNode) +
                         " >>");
    }
    // The same grouping seen from the page: p = 700 is object 903 and names 3 + 700 / 500 = 4 as
    // its parent, the node whose /Kids lists it.
    for (std::uint64_t p = 0; p < kDalPages; ++p)
        bodies.push_back("<< /Type /Page /Parent " + std::to_string(firstNode + p / kDalPerNode) + " 0 R >>");
    return Bench::AssemblePdf(bodies);
}

const std::string& DalBenchPath()
{
    // The static writes the file once for all benchmarks here and removes it at process exit, so
    // the returned reference stays good while they run.
    static const Bench::TempPdf file("dal-bench", DalBenchFile());
    return file.path;
}

std::unique_ptr<DAL::Document> DalBenchOpen()
{
    auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(DalBenchPath()), false, true);
    return std::make_unique<DAL::Document>(file, nullptr, nullptr, nullptr);
}

void DalOpen100kPages(benchmark::State& state)
{
    // Declared ahead of the documents, so that each of them is gone before the library is shut
    // down.
    Bench::DalLibrary library;
    for (auto _ : state) {
        auto doc = DalBenchOpen();
        if (doc->GetPageCount() != kDalPages) state.SkipWithError("wrong page count");
    }
}
BENCHMARK(DalOpen100kPages)->Unit(benchmark::kMillisecond);

void DalQpdfShowNPages(benchmark::State& state)
{
    // Asking for the path here also makes sure the file exists before the loop. The time includes
    // starting a shell and the process, unlike the in-process opening it is set beside.
    const std::string command = "qpdf --show-npages '" + DalBenchPath() + "' >/dev/null 2>&1";
    if (std::system("qpdf --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("qpdf is not installed");
        return;
    }
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("qpdf failed");
}
BENCHMARK(DalQpdfShowNPages)->Unit(benchmark::kMillisecond);

void DalPageNumbersOfEveryPage(benchmark::State& state)
{
    Bench::DalLibrary library;
    // Opened ahead of the loop, so opening is not timed and all iterations share one document.
    auto doc = DalBenchOpen();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        // Page numbers start at 1. If each page reports its own number the sum is 5,000,050,000,
        // too large for 32 bits.
        for (std::uint32_t n = 1; n <= doc->GetPageCount(); ++n) sum += doc->GetPage(n)->GetPageNo();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(DalPageNumbersOfEveryPage)->Unit(benchmark::kMillisecond);

}  // namespace
