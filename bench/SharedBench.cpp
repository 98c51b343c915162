// The listing commands over N forms sharing one resources dictionary that
// names them all and 15 tiling patterns (tests/SharedFormsPdf.h), N = 100,
// 200, 400 and 800, each a whole tavro-tool run, beside pdfimages -list and
// mutool's text extraction on the same files. Each command should grow at
// most linearly with N; `images` should take at most twice pdfimages, and
// `glyphs --text` at most twice mutool, at N = 800.
//   tavro-bench --benchmark_filter=Shared

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "BenchPdf.h"
#include "tests/SharedFormsPdf.h"

namespace shared_bench {

const std::string& SharedFile(int n)
{
    static std::map<int, std::unique_ptr<Tavro::Bench::TempPdf>> files;
    auto& file = files[n];
    if (!file) file = std::make_unique<Tavro::Bench::TempPdf>("shared-" + std::to_string(n), Tavro::Test::SharedFormsPdf(n));
    return file->path;
}

struct Command {
    const char* name;
    const char* program;  // an outside program, or null for tavro-tool
    const char* before;   // the words before the file
    const char* after;    // the words after it
};

constexpr Command kCommands[] = {
    {"types", nullptr, "types", ""},
    {"fonts", nullptr, "fonts", ""},
    {"fonts_map", nullptr, "fonts", "--map"},
    {"images", nullptr, "images", ""},
    {"glyphs_text", nullptr, "glyphs", "--text"},
    {"pdfimages_list", "pdfimages", "pdfimages -list", ""},
    {"mutool_draw_txt", "mutool", "mutool draw -q -F txt -o /dev/null", ""},
};

void Run(benchmark::State& state, const Command& c)
{
    const int n = static_cast<int>(state.range(0));
    if (c.program && std::system((std::string("command -v ") + c.program + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("not installed");
        return;
    }
    const std::string command = (c.program ? std::string(c.before) : "'" TAVRO_TOOL "' " + std::string(c.before)) +
                                " '" + SharedFile(n) + "' " + c.after + " >/dev/null 2>&1";
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        // The outside programs may give up on the nesting with an error; only ours must succeed.
        if (!c.program && status != 0) state.SkipWithError("tavro-tool failed");
    }
    state.counters["forms"] = n;
}

const bool registered = [] {
    for (const Command& c : kCommands)
        benchmark::RegisterBenchmark((std::string("Shared/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { Run(state, c); })
            ->Arg(100)
            ->Arg(200)
            ->Arg(400)
            ->Arg(800)
            ->Iterations(5)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace shared_bench
