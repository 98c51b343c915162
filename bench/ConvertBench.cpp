// Converting 100 pages of running text into documents beside reading their
// text: an RTF conversion should cost at most 1.5 times the text, an ODF
// package at most 1.2 times the RTF, flowing RTF at most 2 times the text,
// and the RTF with ruled tables at most 1.3 times the RTF without them.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>


namespace font_bench {
const std::string& TextDocument();
}

namespace convert_bench {

// The output names of this process, removed at exit.
struct Outputs {
    Outputs()
        : rtf((std::filesystem::temp_directory_path() / ("tavro-convert-" + std::to_string(::getpid()) + ".rtf"))
                  .string()),
          odt(rtf.substr(0, rtf.size() - 3) + "odt")
    {
    }
    ~Outputs()
    {
        std::error_code ignored;
        std::filesystem::remove(rtf, ignored);
        std::filesystem::remove(odt, ignored);
    }
    const std::string rtf;
    const std::string odt;
};

const Outputs& Names()
{
    static const Outputs outputs;
    return outputs;
}

void RunTool(benchmark::State& state, const std::string& arguments, const char* what)
{
    const std::string command = "'" TAVRO_TOOL "' " + arguments + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError(what);
}

void BM_ConvertText100Pages(benchmark::State& state)
{
    RunTool(state, "text '" + font_bench::TextDocument() + "' --pages 1-100", "tavro-tool text failed");
}
BENCHMARK(BM_ConvertText100Pages)->Name("Convert/Text100Pages")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertRtf100Pages(benchmark::State& state)
{
    RunTool(state, "convert '" + font_bench::TextDocument() + "' '" + Names().rtf + "' --pages 1-100 --replace",
            "tavro-tool convert to RTF failed");
}
BENCHMARK(BM_ConvertRtf100Pages)->Name("Convert/Rtf100Pages")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertOdt100Pages(benchmark::State& state)
{
    RunTool(state, "convert '" + font_bench::TextDocument() + "' '" + Names().odt + "' --pages 1-100 --replace",
            "tavro-tool convert to ODF failed");
}
BENCHMARK(BM_ConvertOdt100Pages)->Name("Convert/Odt100Pages")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertFlowingRtf100Pages(benchmark::State& state)
{
    RunTool(state,
            "convert '" + font_bench::TextDocument() + "' '" + Names().rtf +
                "' --pages 1-100 --replace --options FlowingRtf=1",
            "tavro-tool convert to flowing RTF failed");
}
BENCHMARK(BM_ConvertFlowingRtf100Pages)->Name("Convert/FlowingRtf100Pages")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertRtfNoTables100Pages(benchmark::State& state)
{
    RunTool(state,
            "convert '" + font_bench::TextDocument() + "' '" + Names().rtf +
                "' --pages 1-100 --replace --options DetectRuledTables=0",
            "tavro-tool convert to RTF without tables failed");
}
BENCHMARK(BM_ConvertRtfNoTables100Pages)->Name("Convert/RtfNoTables100Pages")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace convert_bench
