// Loading the large predefined CMaps and looking codes up in them.

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include "bast/Init.h"
#include "bast/Strings.h"
#include "varn/cos/Services.h"
#include "varn/dal/helpers/CMap.h"

namespace {

using namespace Corvane;
using namespace Corvane::Varn::DAL::Helpers;

// The libraries with the build's data folder, started once.
bool CMapBenchStart()
{
    // The lambda runs on the first call only, and its result, failure included, is what later
    // benchmarks get. The && stops at the first library that reports errors, so COS is not started
    // without Bast.
    static const bool started = [] {
        return Bast::Initialize().empty() &&
               Varn::COS::Initialize({Bast::StrToWStr(TAVRO_DATA_DIR)}, L"", nullptr).empty();
    }();
    return started;
}

template <class Map>
bool CMapBenchLoad(const char* name, boost::shared_ptr<Map>& map)
{
    // A fresh map for each call, so a load never adds to a map that is already filled. After a
    // failure the pointer is still set, so callers must go by the returned bool, not by a null
    // check.
    map = boost::make_shared<Map>();
    try {
        map->LoadStandard(name);
        return true;
    } catch (const Bast::Errors&) {
        return false;
    }
}

void BM_CMapLoadJapan1UCS2(benchmark::State& state)
{
    boost::shared_ptr<CIDToUnicodeCMap> map;
    // The libraries must be up before the first load, hence the order of the ||. This untimed load
    // turns a missing CMap into a skip, which lets the timed loop ignore the result.
    if (!CMapBenchStart() || !CMapBenchLoad("Adobe-Japan1-UCS2", map)) {
        state.SkipWithError("Adobe-Japan1-UCS2 is not in the data folder (poppler-data)");
        return;
    }
    for (auto _ : state) {
        CMapBenchLoad("Adobe-Japan1-UCS2", map);
        benchmark::DoNotOptimize(map.get());
    }
}
BENCHMARK(BM_CMapLoadJapan1UCS2)->Unit(benchmark::kMillisecond);

void BM_CMapLoadUniJISUTF16(benchmark::State& state)
{
    boost::shared_ptr<EncodingCMap> map;
    if (!CMapBenchStart() || !CMapBenchLoad("UniJIS-UTF16-H", map)) {
        state.SkipWithError("UniJIS-UTF16-H is not in the data folder (poppler-data)");
        return;
    }
    for (auto _ : state) {
        CMapBenchLoad("UniJIS-UTF16-H", map);
        benchmark::DoNotOptimize(map.get());
    }
}
BENCHMARK(BM_CMapLoadUniJISUTF16)->Unit(benchmark::kMillisecond);

// A million look-ups of codes spread over the two-byte space.
void BM_CMapMillionCodes(benchmark::State& state)
{
    boost::shared_ptr<EncodingCMap> map;
    if (!CMapBenchStart() || !CMapBenchLoad("UniJIS-UTF16-H", map)) {
        state.SkipWithError("UniJIS-UTF16-H is not in the data folder (poppler-data)");
        return;
    }
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < 1000000; ++i) {
            // 40503 is odd, so 65,536 consecutive values of i reach each two-byte code exactly
            // once, in scattered order: i = 1 gives 0x9E37, i = 2 gives 0x3C6E. The product wraps
            // at 32 bits, which leaves the low 16 bits right.
            const std::uint32_t v = (i * 40503u) & 0xFFFF;
            // High byte first, so 0x9E37 becomes 9E 37. The array has no terminator and may hold
            // zero bytes, so the view needs its explicit length.
            const char code[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
            std::uint32_t len = 0, cid = 0;
            map->CharCode2CID(std::string_view(code, 2), len, cid);
            sum += cid;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CMapMillionCodes)->Unit(benchmark::kMillisecond);

void BM_CMapMillionCIDs(benchmark::State& state)
{
    boost::shared_ptr<CIDToUnicodeCMap> map;
    if (!CMapBenchStart() || !CMapBenchLoad("Adobe-Japan1-UCS2", map)) {
        state.SkipWithError("Adobe-Japan1-UCS2 is not in the data folder (poppler-data)");
        return;
    }
    for (auto _ : state) {
        std::uint64_t sum = 0;
        std::u16string text;
        for (std::uint32_t i = 0; i < 1000000; ++i) {
            try {
                // The remainder plus 1 keeps the CIDs within 1 to 23060: i = 0, 1, 2, 3 ask for 1,
                // 7920, 15839, 698. A CID that throws adds nothing to the sum, and the cost of the
                // throw is part of the time.
                map->CID2Unicode((i * 7919u) % 23060u + 1, text);
                sum += text.empty() ? 0 : text[0];
            } catch (const Bast::Errors&) {
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CMapMillionCIDs)->Unit(benchmark::kMillisecond);

}  // namespace
