/*
 * Times conversion from UTF-8 to wide strings and back, on mixed text built before the timed
 * loops.
 */
#include <benchmark/benchmark.h>

#include "bast/Strings.h"

namespace {

std::string SampleUtf8(std::size_t n)
{
    // Mixes sequences of 1, 2, 3 and 4 bytes. Only whole 26-byte pieces are added, so none is cut:
    // asking for 1024 bytes gives 40 pieces, 1040 bytes.
    const std::string piece = "Tavro \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 text ";
    std::string s;
    while (s.size() < n) s += piece;
    return s;
}

void BM_Utf8ToWide(benchmark::State& state)
{
    const std::string text = SampleUtf8(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Corvane::Bast::U8ToU16(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToWide)->Arg(1 << 10)->Arg(1 << 20);

void BM_WideToUtf8(benchmark::State& state)
{
    const std::wstring text = Corvane::Bast::U8ToU16(SampleUtf8(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(Corvane::Bast::U16ToU8(text));
    // Counts wide characters, not bytes.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WideToUtf8)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace
