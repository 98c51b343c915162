// Drawing generated pages of images, transparency groups and a tiling fill
// at 150 dpi through Page::Render, beside pdftoppm and mutool drawing the
// same pages into files (when installed; their times include start-up,
// reading and writing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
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

// Builds four one-page PDFs in memory, each loading a different part of a renderer, and times
// Page::Render, pdftoppm and mutool on them. The page builders write a content stream and one
// extra object, LetterPage wraps these into a document, and Page keeps the resulting temporary
// files for all the benchmarks. The benchmark argument, 0 to 3, picks both the file and its label.
std::string Stream(const std::string& entries, const std::string& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A letter page with the content and the extra objects (numbered from 5)
// named by the resources.
std::string LetterPage(const std::string& content, const std::string& resources, const std::vector<std::string>& more)
{
    // The position in this list has to match the object numbers in the references: catalog 1, page
    // tree 2, page 3, content 4. The first entry of the extra objects is therefore 5, the number
    // the callers write in their resources.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << " + resources + " >> >>",
        Stream("", content)};
    bodies.insert(bodies.end(), more.begin(), more.end());
    return Tavro::Bench::AssemblePdf(bodies);
}

std::string PhotoPage()
{
    // Raw samples with no filter, 72,000,000 bytes, so the page measures reading and scaling
    // rather than decompression.
    std::string data(std::size_t(6000) * 4000 * 3, '\0');
    for (std::size_t y = 0, i = 0; y < 4000; ++y)
        for (std::size_t x = 0; x < 6000; ++x) {
            // Red rises from 0 at the left to 255 at x = 5999 (x = 3000 gives 127), green does the
            // same down the rows, and blue repeats every 256 steps along x + y.
            data[i++] = char(x * 255 / 5999);
            data[i++] = char(y * 255 / 3999);
            data[i++] = char((x + y) % 256);
        }
    // The image covers 576 x 384 points, which is 1200 x 800 pixels at 150 dpi, so each output
    // pixel stands for 5 x 5 samples.
    return LetterPage("q 576 0 0 384 18 200 cm /Im0 Do Q", "/XObject << /Im0 5 0 R >>",
                      {Stream("/Type /XObject /Subtype /Image /Width 6000 /Height 4000 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8",
                              data)});
}

std::string ScanPage()
{
    // Rows of a PDF image start on a byte boundary: 2550 bits round up to 319 bytes, leaving 2
    // unused bits at the end of each.
    const std::size_t row = (2550 + 7) / 8;
    std::string data(row * 3300, '\0');
    for (std::size_t y = 0; y < 3300; ++y)
        for (std::size_t b = 0; b < row; ++b) data[y * row + b] = char(((y / 12) % 2) ? 0x0f : ((b % 7) ? 0xff : 0x81));
    return LetterPage("q 612 0 0 792 0 0 cm /Im0 Do Q", "/XObject << /Im0 5 0 R >>",
                      {Stream("/Type /XObject /Subtype /Image /Width 2550 /Height 3300 /ImageMask true", data)});
}

std::string GroupsPage()
{
    std::string content;
    // A grid of 40 columns and 25 rows: i = 41 is column 1, row 1, placed at (34, 48). Columns are
    // 14 points apart but the form is 24 wide, so neighbours in a row overlap and blend, while
    // rows 28 apart do not touch. The q/Q pair keeps the cm of one group from adding to the next.
    for (int i = 0; i < 1000; ++i)
        content += "q 1 0 0 1 " + std::to_string(20 + (i % 40) * 14) + " " + std::to_string(20 + (i / 40) * 28) +
                   " cm /Fm0 Do Q ";
    return LetterPage(content, "/XObject << /Fm0 5 0 R >> /ExtGState << /Half << /ca 0.5 >> >>",
                      {Stream("/Type /XObject /Subtype /Form /BBox [0 0 24 24] /Group << /S /Transparency >> "
                              "/Resources << /ExtGState << /Half << /ca 0.5 >> >> >>",
                              "/Half gs 1 0 0 rg 0 0 20 20 re f 0 0 1 rg 4 4 20 20 re f")});
}

std::string TilingPage()
{
    // 100 x 100 cells over the page.
    return LetterPage("/Pattern cs /P0 scn 0 0 612 792 re f", "/Pattern << /P0 5 0 R >>",
                      {Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 6.12 7.92] "
                              "/XStep 6.12 /YStep 7.92 /Resources << >>",
                              "1 0 0 rg 0 0 3 3 re f 0 0 1 rg 3 3.9 3 3.9 re f")});
}

// Same order as the pointers in Page.
const char* const kNames[] = {"6000x4000 RGB image", "2550x3300 1-bit scan", "1000 groups", "100x100 tiling cells"};

// The first call builds all four files, whichever one is asked for, and later calls share them.
// Callers do this before their timing loop, so generation is not measured. The statics live until
// exit, which keeps the returned reference valid; the index is not checked.
const Tavro::Bench::TempPdf& Page(int which)
{
    static const Tavro::Bench::TempPdf photo("render-photo", PhotoPage());
    static const Tavro::Bench::TempPdf scan("render-scan", ScanPage());
    static const Tavro::Bench::TempPdf groups("render-groups", GroupsPage());
    static const Tavro::Bench::TempPdf tiling("render-tiling", TilingPage());
    const Tavro::Bench::TempPdf* pages[] = {&photo, &scan, &groups, &tiling};
    return *pages[which];
}

void RenderGenerated(benchmark::State& state)
{
    Tavro::Bench::DalLibrary library;
    const std::string& path = Page(int(state.range(0))).path;
    auto doc = std::make_unique<DAL::Document>(std::make_shared<IO::File>(Corvane::Bast::U8ToU16(path), false, true),
                                               nullptr, nullptr, nullptr);
    auto lock = doc->Lock();
    DAL::Rendering::Renderer::RenderOptions options;
    options.pageRendering = true;
    // 612 x 792 points at 150 dpi. Every generated page has this size, so one buffer allocated
    // before the loop serves all iterations.
    const unsigned w = 1275, h = 1650;
    std::vector<unsigned char> pixels(std::size_t(w) * h * 3);
    for (auto _ : state) {
        auto page = doc->GetPage(1);
        const DAL::PageRect box = page->GetCropBox();
        page->Render(pixels.data(), w, h, 3, {}, false, -std::int64_t(w) * 3, box, box, page->GetRotation(), 2,
                     &options, 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(RenderGenerated)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void RenderGeneratedWith(benchmark::State& state, const char* program, const std::string& command)
{
    Tavro::Bench::TimeProgram(state, program, command);
    state.SetLabel(kNames[state.range(0)]);
}

void RenderGeneratedPdftoppm(benchmark::State& state)
{
    const std::string& path = Page(int(state.range(0))).path;
    RenderGeneratedWith(state, "pdftoppm", "pdftoppm -r 150 '" + path + "' '" + path + "-out'");
}
BENCHMARK(RenderGeneratedPdftoppm)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void RenderGeneratedMutool(benchmark::State& state)
{
    const std::string& path = Page(int(state.range(0))).path;
    RenderGeneratedWith(state, "mutool", "mutool draw -q -r 150 -o '" + path + "-%d.ppm' '" + path + "' 2>/dev/null");
}
BENCHMARK(RenderGeneratedMutool)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
