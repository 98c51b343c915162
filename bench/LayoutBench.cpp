#include <benchmark/benchmark.h>

#include <cstdint>

#include "morx/layout/LineSorter.h"

namespace {

// N adds over N / 10 distinct values (a fixed pseudo-random sequence), one
// cluster, then N look-ups of each kind.
void BM_LayoutLineSorter(benchmark::State& state)
{
    const std::int64_t n = state.range(0);
    const std::uint32_t values = std::uint32_t(n / 10);
    for (auto _ : state) {
        Corvane::Morx::LineSorter sorter(false);
        std::uint32_t x = 12345;
        for (std::int64_t k = 0; k < n; ++k) {
            x = x * 1664525u + 1013904223u;
            const std::int32_t v = std::int32_t((x >> 8) % values) * 7;
            sorter.Add(v, 1, 10, v % 500, v % 500 + 10, (x & 16) != 0, 2, 10.0);
        }
        sorter.Cluster(3);
        std::int64_t sum = 0;
        for (std::int64_t k = 0; k < n; ++k) {
            x = x * 1664525u + 1013904223u;
            const std::int32_t v = std::int32_t((x >> 8) % (values * 7));
            sum += sorter.GetLineWithValue(v).Validate().value;
            sum += sorter.GetClosestLineIndex(v, (k & 1) != 0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LayoutLineSorter)->Name("Layout/LineSorter")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
