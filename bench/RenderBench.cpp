// Drawing every page of two sample files at 150 dpi into RGB images through
// Page::Render, beside pdftoppm and mutool drawing the same pages into
// files (when they are installed; their times include start-up and
// writing the images).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/dal/render/Renderer.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;

// Times Page::Render over whole documents and runs two command-line renderers on the same files.
// The benchmark argument indexes this array, both to find the file under TAVRO_SAMPLES and to
// label the result, so rows with equal arguments compare. A file added here is measured once each
// of the three registrations gets a matching Arg.
const char* const kRenderFiles[] = {"qdf-pdftex-basic.pdf", "qdf-cairo-vector.pdf"};

std::string SamplePath(const char* name)
{
    return (std::filesystem::path(TAVRO_SAMPLES) / name).string();
}

// The document is opened once, before the loop, so opening is not timed, while fetching, clearing
// and drawing each page is. Declaration order matters at the end: the lock is released first, then
// the document goes, and the library object outlives both.
void RenderEveryPage(benchmark::State& state)
{
    Tavro::Bench::DalLibrary library;
    const std::string path = SamplePath(kRenderFiles[state.range(0)]);
    auto doc = std::make_unique<DAL::Document>(std::make_shared<IO::File>(Corvane::Bast::U8ToU16(path), false, true),
                                               nullptr, nullptr, nullptr);
    auto lock = doc->Lock();
    DAL::Rendering::Renderer::RenderOptions options;
    options.pageRendering = true;
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        for (std::uint32_t n = 1; n <= doc->GetPageCount(); ++n) {
            auto page = doc->GetPage(n);
            const DAL::PageRect box = page->GetCropBox();
            const DAL::PageRotation rotation = page->GetRotation();
            // Points to pixels, rounded up so that a partial pixel still gets its column or row:
            // 612 x 792 points give 1275 x 1650, and 595 points (1239.58) give 1240.
            auto w = unsigned(std::ceil((box.x1 - box.x0) * 150 / 72));
            auto h = unsigned(std::ceil((box.y1 - box.y0) * 150 / 72));
            // The box is measured before rotation, so a quarter turn exchanges the sides.
            if (rotation.Get() == 90 || rotation.Get() == 270) std::swap(w, h);
            // Pages can differ in size, so the buffer is sized and zeroed for each; rows are w * 3
            // bytes with no padding.
            pixels.assign(std::size_t(w) * h * 3, 0);
            page->Render(pixels.data(), w, h, 3, {}, false, -std::int64_t(w) * 3, box, box, rotation, 2, &options, 0,
                         nullptr);
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    state.SetLabel(kRenderFiles[state.range(0)]);
}
BENCHMARK(RenderEveryPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void RenderWithProgram(benchmark::State& state, const char* program, const std::string& command)
{
    Tavro::Bench::TimeProgram(state, program, command);
    state.SetLabel(kRenderFiles[state.range(0)]);
}

void RenderPdftoppm(benchmark::State& state)
{
    // A prefix: pdftoppm adds the page number and extension itself.
    const auto out = std::filesystem::temp_directory_path() / "tavro-render-bench";
    RenderWithProgram(state, "pdftoppm",
                      "pdftoppm -r 150 '" + SamplePath(kRenderFiles[state.range(0)]) + "' '" + out.string() + "'");
}
BENCHMARK(RenderPdftoppm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void RenderMutool(benchmark::State& state)
{
    // mutool puts the page number in place of %d, giving each page its own file.
    const auto out = std::filesystem::temp_directory_path() / "tavro-render-bench-%d.ppm";
    RenderWithProgram(state, "mutool",
                      "mutool draw -q -r 150 -o '" + out.string() + "' '" + SamplePath(kRenderFiles[state.range(0)]) +
                          "' 2>/dev/null");
}
BENCHMARK(RenderMutool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
