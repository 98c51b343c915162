// Building the system font collector over every installed font (fontconfig
// listing, aliases, substitutes), mapping names through it, and the glyphs
// of a generated 400-page text document in Type 1 fonts: `tavro-tool glyphs
// --text` beside `mutool draw -F txt` on the same file (when mutool is
// installed); the conversion library's start and its content summary of the
// same document.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "morx/Init.h"
#include "varn/dal/helpers/FontCollector.h"
#include "BenchPdf.h"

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

constexpr int kTextPages = 400;
constexpr int kTextLines = 50;

// 400 pages of 50 lines of running text, each line in one of three standard
// Type 1 fonts (WinAnsi, not embedded) and shown by Tj or TJ; written once
// per run into the temporary folder and removed at exit.
const std::string& TextDocument()
{
    static const Tavro::Bench::TempPdf file("font-bench", [] {
        const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed",
                               "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna"};
        std::vector<std::string> bodies;
        bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        for (int i = 0; i < kTextPages; ++i) kids += std::to_string(6 + 2 * i) + " 0 R ";
        bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kTextPages) +
                         " /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> >>");
        for (const char* base : {"Helvetica", "Times-Roman", "Courier"})
            bodies.push_back(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + base +
                             " /Encoding /WinAnsiEncoding >>");
        unsigned k = 0;
        for (int p = 0; p < kTextPages; ++p) {
            std::string content = "BT\n";
            for (int l = 0; l < kTextLines; ++l) {
                std::string line;
                while (line.size() < 80) line += std::string(words[k++ % 18]) + " ";
                content += "/F" + std::to_string(1 + l % 3) + " 10 Tf 1 0 0 1 40 " + std::to_string(760 - 14 * l) + " Tm ";
                content += l % 2 ? "[(" + line.substr(0, 40) + ") -120 (" + line.substr(40) + ")] TJ\n"
                                 : "(" + line + ") Tj\n";
            }
            content += "ET\n";
            bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(7 + 2 * p) + " 0 R >>");
            bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        }
        return Tavro::Bench::AssemblePdf(bodies);
    }());
    return file.path;
}

void BM_GlyphsText400Pages(benchmark::State& state)
{
    const std::string command = "'" TAVRO_TOOL "' glyphs '" + TextDocument() + "' --text >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tavro-tool glyphs failed");
}
BENCHMARK(BM_GlyphsText400Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first start of the conversion library in this process, which makes
// the installed-font catalogue (later starts only count), and its stop.
void BM_MorxFirstInitialize(benchmark::State& state)
{
    for (auto _ : state) {
        const Corvane::Bast::Errors errors = Corvane::Morx::Initialize({Corvane::Bast::StrToWStr(TAVRO_DATA_DIR)}, std::wstring(), nullptr);
        if (!errors.empty()) {
            state.SkipWithError(("Initialize failed: " + errors.front().code).c_str());
            break;
        }
        state.PauseTiming();
        (void)Corvane::Morx::UnInitialize();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MorxFirstInitialize)->Unit(benchmark::kMillisecond)->Iterations(1);

// The conversion library's start with its installed-font catalogue, in a
// process of its own (the catalogue is made once per process): the whole
// `tavro-tool morx-fonts` run, its listing included, bounds it from above.
void BM_MorxStartWithCatalogue(benchmark::State& state)
{
    const std::string command = "'" TAVRO_TOOL "' morx-fonts >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tavro-tool morx-fonts failed");
}
BENCHMARK(BM_MorxStartWithCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5);

// The conversion library's content summary of every page, which stops at the
// first finding of each kind, beside mutool's text extraction below.
void BM_ContentInfoText400Pages(benchmark::State& state)
{
    const std::string command = "'" TAVRO_TOOL "' content-info '" + TextDocument() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tavro-tool content-info failed");
}
BENCHMARK(BM_ContentInfoText400Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MutoolDrawText400Pages(benchmark::State& state)
{
    if (std::system("mutool -v >/dev/null 2>&1") != 0) {
        state.SkipWithError("mutool is not installed");
        return;
    }
    const std::string command = "mutool draw -q -F txt -o /dev/null '" + TextDocument() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("mutool draw failed");
}
BENCHMARK(BM_MutoolDrawText400Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace font_bench
