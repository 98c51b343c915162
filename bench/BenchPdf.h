// What the benchmarks share: a PDF assembled from object bodies, a file in the
// temporary folder that goes away at exit, and the document access layer held
// for one benchmark.
#pragma once

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/Library.h"

namespace Tavro::Bench {

// Objects 1..n from bodies[0..n-1] (a body may end in a stream), a classic
// cross-reference table and a trailer naming object 1 as the catalog.
inline std::string AssemblePdf(const std::vector<std::string>& bodies, const std::string& header = "%PDF-1.4\n")
{
    std::string out = header;
    std::vector<std::size_t> offsets;
    offsets.reserve(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const auto xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    char line[32];
    for (const std::size_t at : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", at);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A file of the temporary folder, named after the benchmark and the process,
// holding bytes; removed when the object goes (keep it in a static).
class TempPdf {
public:
    TempPdf(const std::string& name, const std::string& bytes)
        : path((std::filesystem::temp_directory_path() / ("tavro-" + name + "-" + std::to_string(::getpid()) + ".pdf"))
                   .string())
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempPdf()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    TempPdf(const TempPdf&) = delete;
    TempPdf& operator=(const TempPdf&) = delete;

    const std::string path;
};

// The document access layer, initialised for the benchmark that holds it.
struct DalLibrary {
    DalLibrary()
    {
        Corvane::Varn::DAL::Initialize({std::filesystem::temp_directory_path().wstring()}, L"", nullptr, 1, 3, 6, true);
    }
    ~DalLibrary() { Corvane::Varn::DAL::UnInitialize(); }
    DalLibrary(const DalLibrary&) = delete;
    DalLibrary& operator=(const DalLibrary&) = delete;
};

// The document access layer over the program's data folder (stamp and note
// icons, CMaps), initialised for the benchmark that holds it.
struct DataDirLibrary {
    DataDirLibrary()
    {
        const Corvane::Bast::Errors e =
            Corvane::Varn::DAL::Initialize({Corvane::Bast::U8ToU16(TAVRO_DATA_DIR)}, L"", nullptr, 1, 3, 6, true);
        if (!e.empty()) std::abort();
    }
    ~DataDirLibrary() { Corvane::Varn::DAL::UnInitialize(); }
    DataDirLibrary(const DataDirLibrary&) = delete;
    DataDirLibrary& operator=(const DataDirLibrary&) = delete;
};

// Times an outside program's command line, skipped when the program is not
// installed.
inline void TimeProgram(benchmark::State& state, const char* program, const std::string& command)
{
    if (std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("not installed");
        return;
    }
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("failed");
}

}  // namespace Tavro::Bench
