// Whole-image colour conversion: a 12-megapixel ICC-based RGB image on one
// and two threads, and the table path against the per-pixel path; single
// colours of a calibrated RGB space, as a page of CalRGB fills converts them.
#include <benchmark/benchmark.h>

#include <lcms2.h>
#include <sys/resource.h>

#include <memory>
#include <vector>

#include "varn/adp/ColorSpace.h"
#include "varn/dal/helpers/Colors.h"

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace DAL = Corvane::Varn::DAL;

DAL::ColorSpacePtr BenchIccRGB()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    auto stream = std::make_unique<ADP::Stream_ICC_Profile>();
    stream->n = 3;
    stream->SetData(std::move(bytes));
    auto cs = std::make_unique<ADP::ColorSpace>(ADP::ColorSpace::ICCBased);
    cs->profile = ADP::Memory::SwapablePtr<ADP::Stream_ICC_Profile>::Make(std::move(stream));
    return DAL::ColorSpacePtr::Make(std::move(cs));
}

std::vector<std::uint8_t> BenchPixels(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    std::uint32_t s = 12345;
    for (auto& b : v) b = static_cast<std::uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
    return v;
}

void Convert(benchmark::State& state, const DAL::ColorSpacePtr& cs, std::uint32_t w, std::uint32_t h,
             std::uint8_t bits, bool table)
{
    DAL::Functions functions;
    DAL::Colors colors(nullptr, &functions);
    const std::uint32_t srcRow = DAL::GetRowBytes(w, 3, bits), dstRow = DAL::GetRowBytes(w, 4, 8);
    const std::vector<std::uint8_t> src = BenchPixels(std::size_t(srcRow) * h);
    std::vector<std::uint8_t> dst(std::size_t(dstRow) * h);
    // The whole process's user time, so that the work of every row thread
    // counts (the benchmark's own CPU time sees the calling thread only).
    auto userSeconds = [] {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        return double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) / 1e6;
    };
    const double userBefore = userSeconds();
    for (auto _ : state) {
        boost::shared_array<unsigned char> cache;
        colors.ConvertImage(w, h, 0, w, 0, h, cs, false, {}, bits, std::int32_t(srcRow), src.data(), 6, false, 8,
                            std::int32_t(dstRow), dst.data(), std::uint32_t(dst.size()), {}, {},
                            table ? &cache : nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
    state.counters["user_s"] = (userSeconds() - userBefore) / double(state.iterations());
}

// 12 megapixels of 8-bit ICC-based RGB into CMYK; the argument is the thread count.
void BM_ColorImageIccRGB(benchmark::State& state)
{
    DAL::Colors::SetRowThreads(int(state.range(0)));
    Convert(state, BenchIccRGB(), 4000, 3000, 8, false);
    DAL::Colors::SetRowThreads(0);
}
BENCHMARK(BM_ColorImageIccRGB)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 2-bit DeviceRGB image: argument 1 takes the table path, 0 the per-pixel path (one thread).
void BM_ColorImageTwoBit(benchmark::State& state)
{
    DAL::Colors::SetRowThreads(1);
    Convert(state, DAL::ColorSpacePtr::Make(std::make_unique<ADP::ColorSpace>(ADP::ColorSpace::DeviceRGB)), 2000, 1000,
            2, state.range(0) != 0);
    DAL::Colors::SetRowThreads(0);
}
BENCHMARK(BM_ColorImageTwoBit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 single colours of one CalRGB space (gamma 1.8, a white point of
// D65) into RGB, each its own call, as the renderer converts fill colours.
void BM_ColorCalRGBColours(benchmark::State& state)
{
    DAL::Functions functions;
    DAL::Colors colors(nullptr, &functions);
    auto cs = std::make_unique<ADP::ColorSpace>(ADP::ColorSpace::CalRGB);
    cs->whitePoint = {0.9505, 1.0, 1.089};
    cs->gamma = {1.8, 1.8, 1.8};
    const DAL::ColorSpacePtr space = DAL::ColorSpacePtr::Make(std::move(cs));
    std::vector<double> out;
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            colors.ConvertColor(space, {(i % 100) / 99.0, (i / 100) / 99.0, 0.5}, 3, out);
            benchmark::DoNotOptimize(out.data());
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_ColorCalRGBColours)->Unit(benchmark::kMillisecond);

}  // namespace
