// Looking up named destinations in a Dests name tree of 100,000 names (200
// leaves of 500 under one root, with Limits): the first look-up after
// opening, which reads the leaves it passes, and look-ups once they are
// read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/Document.h"
#include "varn/dal/Library.h"
#include "varn/dal/NameTree.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

constexpr std::size_t kNavNames = 100'000;
constexpr std::size_t kNavPerLeaf = 500;

std::string NavKey(std::size_t i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "d%06zu", i);
    return buf;
}

// Catalog 1, pages 2 and 3, the tree's root 4, then its leaves.
std::string NavBenchFile()
{
    const std::size_t leaves = kNavNames / kNavPerLeaf;
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 4 0 R >> >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
                                    "<< /Type /Page /Parent 2 0 R >>"};
    std::string kids;
    for (std::size_t i = 0; i < leaves; ++i) kids += std::to_string(5 + i) + " 0 R ";
    bodies.push_back("<< /Kids [" + kids + "] >>");
    for (std::size_t l = 0; l < leaves; ++l) {
        const std::size_t first = l * kNavPerLeaf, last = first + kNavPerLeaf - 1;
        std::string names;
        for (std::size_t i = first; i <= last; ++i)
            names += "(" + NavKey(i) + ") [3 0 R /XYZ 0 " + std::to_string(i % 792) + " 0] ";
        bodies.push_back("<< /Limits [(" + NavKey(first) + ") (" + NavKey(last) + ")] /Names [" + names + "] >>");
    }
    return Bench::AssemblePdf(bodies);
}

const std::string& NavBenchPath()
{
    static const Bench::TempPdf file("nav-bench", NavBenchFile());
    return file.path;
}

std::unique_ptr<DAL::Document> NavBenchOpen()
{
    auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(NavBenchPath()), false, true);
    return std::make_unique<DAL::Document>(file, nullptr, nullptr, nullptr);
}

// One look-up on a freshly opened document (the opening is not timed).
void NavFirstLookupIn100kNames(benchmark::State& state)
{
    Bench::DalLibrary library;
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = NavBenchOpen();
        const std::string key = NavKey((i++ * 7919) % kNavNames);
        state.ResumeTiming();
        if (!DAL::NameTreeGetDestADPStr(doc->GetCore(), key)) state.SkipWithError("not found");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(NavFirstLookupIn100kNames)->Unit(benchmark::kMillisecond);

// Look-ups spread over the whole tree, once every leaf was read.
void NavLookupIn100kNames(benchmark::State& state)
{
    Bench::DalLibrary library;
    auto doc = NavBenchOpen();
    const auto core = doc->GetCore();
    for (std::size_t i = 0; i < kNavNames; i += kNavPerLeaf) DAL::NameTreeGetDestADPStr(core, NavKey(i));
    std::size_t i = 0;
    for (auto _ : state) {
        if (!DAL::NameTreeGetDestADPStr(core, NavKey((i++ * 7919) % kNavNames))) state.SkipWithError("not found");
    }
}
BENCHMARK(NavLookupIn100kNames)->Unit(benchmark::kMicrosecond);

}  // namespace
