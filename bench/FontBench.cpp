// Building the system font collector over every installed font (fontconfig
// listing, aliases, substitutes), and mapping names through it.
#include <benchmark/benchmark.h>

#include "varn/dal/helpers/FontCollector.h"

namespace font_bench {

namespace Helpers = Corvane::Varn::DAL::Helpers;

void BM_FontCollectorBuild(benchmark::State& state)
{
    std::size_t records = 0;
    for (auto _ : state) {
        Helpers::Fonts::FontCollector collector;
        records = collector.Records().size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = double(records);
}
BENCHMARK(BM_FontCollectorBuild)->Unit(benchmark::kMillisecond);

void BM_FontMapping(benchmark::State& state)
{
    static Helpers::Fonts::FontCollector collector;
    const char* names[] = {"Times-Bold", "Helvetica-BoldOblique", "ABCDEF+MinionPro-Regular", "ArialNarrow-Bold",
                           "Courier", "Qwxyzzy"};
    std::size_t i = 0;
    for (auto _ : state) {
        Helpers::FontRequest request;
        request.baseFont = names[i++ % 6];
        benchmark::DoNotOptimize(collector.MapRequest(request));
    }
}
BENCHMARK(BM_FontMapping);

}  // namespace font_bench
