// The conversion's content interpreter: a page of N glyphs (lines of 100
// characters in one font) drawn whole, the collector's ordering and the
// closing of the page included, at 100,000 and 200,000 glyphs; and the same
// page under a triangular clip, where every glyph is tested against the
// clip's polygons; and the shapes pass over a drawn page of N filled boxes.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <memory>
#include <string>

#include "bast/Strings.h"
#include "morx/Init.h"
#include "morx/Options.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Draw.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Page.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace morx_draw_bench {

namespace Morx = Corvane::Morx;

std::string Object(int n, const std::string& body) { return std::to_string(n) + " 0 obj\n" + body + "\nendobj\n"; }

// A one-page file of content, with the font F1.
std::string OnePage(const std::string& content)
{
    std::string out = "%PDF-1.7\n";
    out += Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    out += Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    out += Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
                     "/F1 5 0 R >> >> >>");
    out += Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    out += Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    out += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return out;
}

// A one-page file of glyphs characters in lines of 100, behind clip.
std::string GlyphPage(int glyphs, const std::string& clip)
{
    std::string content = clip + " BT /F1 5 Tf 10 TL 20 780 Td ";
    const std::string line = "(" + std::string(100, 'A') + ") Tj T* ";
    for (int i = 0; i < glyphs / 100; ++i) {
        if (i % 75 == 0) content += "20 780 Tm ";
        content += line;
    }
    content += "ET";
    return OnePage(content);
}

// boxes opaque filled rectangles of 20 x 14 points, in rows over the page.
std::string BoxPage(int boxes)
{
    std::string content = "BT /F1 10 Tf 20 780 Td (Boxes) Tj ET ";
    for (int i = 0; i < boxes; ++i)
        content += std::to_string(i % 3 * 0.4) + " 0.5 0.2 rg " + std::to_string(10 + i % 140 * 4) + " " +
                   std::to_string(10 + i / 140 % 180 * 4) + " 20 14 re f ";
    return OnePage(content);
}

void Start()
{
    static const bool started = [] {
        char pattern[] = "/tmp/tavro-bench-XXXXXX";
        const char* dir = mkdtemp(pattern);
        const std::wstring folder = Corvane::Bast::StrToWStr(dir != nullptr ? dir : "/tmp");
        return Morx::Initialize({folder}, folder, nullptr).empty();
    }();
    (void)started;
}

void Run(benchmark::State& state, const std::string& clip)
{
    Start();
    std::string file = GlyphPage(int(state.range(0)), clip);
    auto pdf = std::make_shared<Corvane::Varn::DAL::Document>(std::make_shared<Corvane::Varn::IO::StringBuffer>(file),
                                                              nullptr, nullptr, nullptr);
    auto lock = pdf->Lock();
    Morx::Options options;
    options.AutoRotationPercent = 0;
    Morx::PDF::Document doc(options, pdf, nullptr);
    const Morx::DrawSettings settings(options);
    const auto fonts = std::make_shared<Morx::FontTrackers>();
    for (auto _ : state) {
        auto drawer = doc.GetPDFPage(1)->CreateDrawer();
        benchmark::DoNotOptimize(drawer->DrawPage(options, fonts, settings, nullptr));
    }
}

void BM_DrawGlyphs(benchmark::State& state) { Run(state, ""); }
BENCHMARK(BM_DrawGlyphs)->Name("MorxDraw/Glyphs")->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_DrawClippedGlyphs(benchmark::State& state) { Run(state, "0 0 m 612 0 l 0 792 l h W n"); }
BENCHMARK(BM_DrawClippedGlyphs)->Name("MorxDraw/ClippedGlyphs")->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The pass that turns a drawn page's paths into shapes, once per iteration.
void BM_ShapesPass(benchmark::State& state)
{
    Start();
    std::string file = BoxPage(int(state.range(0)));
    auto pdf = std::make_shared<Corvane::Varn::DAL::Document>(std::make_shared<Corvane::Varn::IO::StringBuffer>(file),
                                                              nullptr, nullptr, nullptr);
    auto lock = pdf->Lock();
    Morx::Options options;
    options.AutoRotationPercent = 0;
    Morx::PDF::Document doc(options, pdf, nullptr);
    auto drawer = doc.GetPDFPage(1)->CreateDrawer();
    const auto tokenizer =
        drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), Morx::DrawSettings(options), nullptr);
    for (auto _ : state) {
        drawer->DrawShapesPass(nullptr);
        benchmark::DoNotOptimize(tokenizer->shapes->size());
    }
    state.counters["boxes"] = double(tokenizer->boxAreas.size());
}
BENCHMARK(BM_ShapesPass)->Name("MorxDraw/ShapesPass")->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace morx_draw_bench
