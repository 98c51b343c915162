// Pages as PNG pictures beside poppler's pdftoppm: 100 pages of running text
// at 150 pixels per inch should cost at most 1.3 times pdftoppm -png -r 150.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace font_bench {
// The result is spliced between single quotes into shell commands as a file path, so it must not
// itself contain a single quote.
const std::string& TextDocument();
}

namespace picture_bench {

// A private folder for the pictures, removed at exit.
struct Folder {
    Folder()
    {
        // mkdtemp replaces the X's in this buffer, so path is set only after it succeeds; an empty
        // path tells Run that there is no folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "tavro-pictures-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const Folder& Pictures()
{
    static const Folder folder;
    return folder;
}

void Run(benchmark::State& state, const std::string& command, const char* what)
{
    // The callers have already built their commands from this path. With it empty the pictures
    // would go to /page.png or /ref at the file system's root, so nothing is run.
    if (Pictures().path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state)
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) state.SkipWithError(what);
}

void BM_PngPages100(benchmark::State& state)
{
    Run(state,
        "'" TAVRO_TOOL "' convert '" + font_bench::TextDocument() + "' '" + Pictures().path +
            "/page.png' --pages 1-100 --replace",
        "tavro-tool convert to PNG failed");
}
BENCHMARK(BM_PngPages100)->Name("Pictures/Png100Pages")->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PdftoppmPages100(benchmark::State& state)
{
    // Probing first lets a missing program be told apart from a failed conversion.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) {
        state.SkipWithError("pdftoppm is missing");
        return;
    }
    Run(state, "pdftoppm -png -r 150 -f 1 -l 100 '" + font_bench::TextDocument() + "' '" + Pictures().path + "/ref'",
        "pdftoppm failed");
}
BENCHMARK(BM_PdftoppmPages100)->Name("Pictures/Pdftoppm100Pages")->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace picture_bench
