// Reading and writing a generated content stream of about 20 MB (about a
// million path operators) through the typed operators.
#include <benchmark/benchmark.h>

#include <string>

#include "varn/adp/content/Content.h"

namespace content_bench {

namespace Content = Corvane::Varn::ADP::Content;

const std::string& Generated()
{
    // Built on the first call and shared by both benchmarks, which ask for it ahead of their timed
    // loops.
    static const std::string bytes = [] {
        std::string s;
        s.reserve(21u << 20);
        char piece[160];
        for (int k = 0; s.size() < (20u << 20); ++k) {
            // Each line holds eight operators. For k = 700 it starts "q 1 0 0 1 100.5 700.25 cm
            // 21.125 77.75 m". The remainders keep each number to three digits, so piece is never
            // cut short and n is the true length to append.
            const int n = std::snprintf(piece, sizeof piece,
                                        "q 1 0 0 1 %d.5 %d.25 cm %d.125 %d.75 m %d.5 %d l 10 20.5 30 40.25 50 %d c h S Q\n",
                                        k % 600, k % 800, k % 97, k % 89, k % 500, k % 700, k % 60);
            s.append(piece, static_cast<std::size_t>(n));
        }
        return s;
    }();
    return bytes;
}

void BM_ContentRead(benchmark::State& state)
{
    const std::string& bytes = Generated();
    std::size_t count = 0;
    for (auto _ : state) {
        // The operators are destroyed at the end of each turn, so the time covers freeing them as
        // well as parsing.
        const Content::Operators ops = Content::ReadOperators(bytes, 7);
        count = ops.size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["operators"] = static_cast<double>(count);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ContentRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ContentWrite(benchmark::State& state)
{
    // Parsed once ahead of the loop, so that only the writing is timed.
    const Content::Operators ops = Content::ReadOperators(Generated(), 7);
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string out = Content::WriteOperators(ops, 7);
        size = out.size();
        benchmark::DoNotOptimize(size);
    }
    // The rate counts the bytes written, which need not equal the length of the stream that was
    // read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_ContentWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace content_bench
