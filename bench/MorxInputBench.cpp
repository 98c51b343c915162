// The conversion library's PDF input: `tavro-tool morx-fonts` over the
// 400-page text document of the font benchmarks beside `pdffonts` on it;
// a path of 10^6 and 2 x 10^6 flattened points clipped by a rectangle; and
// `tavro-tool morx-image` of a 4000 x 3000 RGB JPEG beside `pdfimages -png`.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchPdf.h"
#include "morx/pdf/ClipPolygons.h"

namespace font_bench {
const std::string& TextDocument();
}

namespace morx_input_bench {

namespace PDF = Corvane::Morx::PDF;

void BM_MorxFontsText400Pages(benchmark::State& state)
{
    const std::string command = "'" TAVRO_TOOL "' morx-fonts '" + font_bench::TextDocument() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tavro-tool morx-fonts failed");
}
BENCHMARK(BM_MorxFontsText400Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdffontsText400Pages(benchmark::State& state)
{
    if (std::system("pdffonts -v >/dev/null 2>&1") != 0) {
        state.SkipWithError("pdffonts is not installed");
        return;
    }
    const std::string command = "pdffonts '" + font_bench::TextDocument() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pdffonts failed");
}
BENCHMARK(BM_PdffontsText400Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

// A closed path of N circular arcs, each one cubic flattened as it is added,
// then clipped by a rectangle through its middle: flattening and clip timed
// together.
void BM_FlattenAndClip(benchmark::State& state)
{
    const auto points = std::size_t(state.range(0));
    std::size_t made = 0;
    for (auto _ : state) {
        agg::path_storage path, clip, result;
        // One circle of radius 300 under a scale of 100 cut into half as
        // many arcs as there are points to make (each nearly straight, so
        // two flattened points each).
        const agg::trans_affine big = agg::trans_affine_scaling(100);
        const std::size_t arcs = points / 2;
        const double step = 2 * M_PI / double(arcs), k = 4.0 / 3 * std::tan(step / 4), r = 300;
        PDF::MoveTo(path, r, 0);
        for (std::size_t i = 0; i < arcs; ++i) {
            const double a = double(i) * step, b = a + step;
            PDF::AppendCurve(path, r * (std::cos(a) - k * std::sin(a)), r * (std::sin(a) + k * std::cos(a)),
                             r * (std::cos(b) + k * std::sin(b)), r * (std::sin(b) - k * std::cos(b)),
                             r * std::cos(b), r * std::sin(b), big);
        }
        PDF::EndSubpath(path, agg::path_flags_close);
        PDF::MoveTo(clip, -100000, -20000);
        PDF::LineTo(clip, 100000, -20000);
        PDF::LineTo(clip, 100000, 20000);
        PDF::LineTo(clip, -100000, 20000);
        PDF::EndSubpath(clip, agg::path_flags_close);
        PDF::Intersect(path, big, PDF::nonZero, clip, agg::trans_affine(), PDF::nonZero, result);
        made = path.total_vertices();
        benchmark::DoNotOptimize(result.total_vertices());
    }
    state.counters["points"] = double(made);
}
BENCHMARK(BM_FlattenAndClip)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// A page holding one 4000 x 3000 JPEG made by pdftoppm from a corpus page.
const std::string& JpegDocument()
{
    static const std::string path = [] {
        const auto folder = std::filesystem::temp_directory_path();
        const std::string root = (folder / ("tavro-morx-photo-" + std::to_string(::getpid()))).string();
        const std::string make = "pdftoppm -jpeg -singlefile -scale-to-x 4000 -scale-to-y 3000 '" TAVRO_CORPUS
                                 "/image-jpeg.pdf' '" + root + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return std::string();
        std::ifstream in(root + ".jpg", std::ios::binary);
        const std::string jpeg((std::istreambuf_iterator<char>(in)), {});
        std::filesystem::remove(root + ".jpg");
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /XObject << /Im0 5 0 R >> >> "
            "/Contents 4 0 R >>",
            "<< /Length 26 >>\nstream\nq 400 0 0 300 0 0 cm /Im0 Do Q\nendstream",
            "<< /Type /XObject /Subtype /Image /Width 4000 /Height 3000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Filter /DCTDecode /Length " + std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream"};
        static const Tavro::Bench::TempPdf file("morx-photo", Tavro::Bench::AssemblePdf(bodies));
        return jpeg.empty() ? std::string() : file.path;
    }();
    return path;
}

void RunOnPhoto(benchmark::State& state, const std::string& command)
{
    if (JpegDocument().empty()) {
        state.SkipWithError("pdftoppm could not make the photo");
        return;
    }
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_MorxImageJpeg4000x3000(benchmark::State& state)
{
    const std::string out = (std::filesystem::temp_directory_path() / "tavro-morx-photo-out.png").string();
    RunOnPhoto(state, "'" TAVRO_TOOL "' morx-image '" + JpegDocument() + "' 1 Im0 -o '" + out + "' >/dev/null 2>&1");
    std::filesystem::remove(out);
}
BENCHMARK(BM_MorxImageJpeg4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfimagesPngJpeg4000x3000(benchmark::State& state)
{
    const std::string root = (std::filesystem::temp_directory_path() / "tavro-morx-photo-ref").string();
    RunOnPhoto(state, "pdfimages -png '" + JpegDocument() + "' '" + root + "' >/dev/null 2>&1");
    std::filesystem::remove(root + "-000.png");
}
BENCHMARK(BM_PdfimagesPngJpeg4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace morx_input_bench
