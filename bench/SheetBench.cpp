// A table of three pages repeated to 200 pages, converted to CSV beside
// reading its text and beside pdftotext -layout: the CSV should cost at
// most 1.5 times the text and at most 2 times pdftotext. Converted to XLSX
// it should cost at most 1.3 times the CSV and at most what soffice takes
// to turn that CSV into XLSX.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPdf.h"

namespace sheet_bench {

constexpr int kSheetPages = 200;
constexpr int kSheetRows = 40;

// Six columns of names, counts and amounts, one text object per cell; the
// three pages of the table come back every three pages.
const std::string& TableDocument()
{
    static const Tavro::Bench::TempPdf file("sheet-bench", [] {
        std::vector<std::string> bodies;
        bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        for (int i = 0; i < kSheetPages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
        bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kSheetPages) +
                         " /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>");
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        for (int p = 0; p < kSheetPages; ++p) {
            std::string content = "BT /F1 10 Tf\n";
            for (int r = 0; r < kSheetRows; ++r) {
                const int k = (p % 3) * kSheetRows + r;
                char cells[6][32];
                std::snprintf(cells[0], 32, "E%04d", k);
                std::snprintf(cells[1], 32, "%d", k * 13 % 1000);
                std::snprintf(cells[2], 32, "%d,%03d.%02d", 1 + k / 10, k * 37 % 1000, k % 100);
                std::snprintf(cells[3], 32, "%d-", k % 50 + 1);
                std::snprintf(cells[4], 32, "(%d)", k % 40 + 1);
                std::snprintf(cells[5], 32, "$%d", k % 90 + 10);
                for (int c = 0; c < 6; ++c)
                    content += "1 0 0 1 " + std::to_string(50 + 85 * c) + " " + std::to_string(740 - 16 * r) +
                               " Tm (" + cells[c] + ") Tj\n";
            }
            content += "ET\n";
            bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(5 + 2 * p) + " 0 R >>");
            bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        }
        return Tavro::Bench::AssemblePdf(bodies);
    }());
    return file.path;
}

// An output file of this process, removed at exit.
struct Output {
    explicit Output(const std::string& extension)
        : path((std::filesystem::temp_directory_path() /
                ("tavro-sheet-" + std::to_string(::getpid()) + extension)).string())
    {
    }
    ~Output()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    const std::string path;
};

const Output& Csv()
{
    static const Output output(".csv");
    return output;
}

const Output& Xlsx()
{
    static const Output output(".xlsx");
    return output;
}

void Run(benchmark::State& state, const std::string& command, const char* what)
{
    const std::string quiet = command + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(quiet.c_str()) != 0) state.SkipWithError(what);
}

void BM_SheetText200Pages(benchmark::State& state)
{
    Run(state, "'" TAVRO_TOOL "' text '" + TableDocument() + "'", "tavro-tool text failed");
}
BENCHMARK(BM_SheetText200Pages)->Name("Sheet/Text200Pages")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SheetCsv200Pages(benchmark::State& state)
{
    Run(state, "'" TAVRO_TOOL "' convert '" + TableDocument() + "' '" + Csv().path + "' --replace",
        "tavro-tool convert to CSV failed");
}
BENCHMARK(BM_SheetCsv200Pages)->Name("Sheet/Csv200Pages")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SheetPdftotext200Pages(benchmark::State& state)
{
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
        state.SkipWithError("pdftotext is not installed");
        return;
    }
    Run(state, "pdftotext -layout '" + TableDocument() + "' -", "pdftotext failed");
}
BENCHMARK(BM_SheetPdftotext200Pages)->Name("Sheet/Pdftotext200Pages")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SheetXlsx200Pages(benchmark::State& state)
{
    Run(state, "'" TAVRO_TOOL "' convert '" + TableDocument() + "' '" + Xlsx().path + "' --replace",
        "tavro-tool convert to XLSX failed");
}
BENCHMARK(BM_SheetXlsx200Pages)->Name("Sheet/Xlsx200Pages")->Unit(benchmark::kMillisecond)->Iterations(3);

// soffice turning the CSV of the same pages into XLSX (a folder of its own
// as home and for the result).
void BM_SheetSofficeXlsx200Pages(benchmark::State& state)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        state.SkipWithError("soffice is not installed");
        return;
    }
    const std::string csv = Csv().path;
    if (std::system(("'" TAVRO_TOOL "' convert '" + TableDocument() + "' '" + csv + "' --replace >/dev/null 2>&1")
                        .c_str()) != 0) {
        state.SkipWithError("tavro-tool convert to CSV failed");
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(csv).parent_path();
    const std::string home = (folder / ("tavro-sheet-home-" + std::to_string(::getpid()))).string();
    Run(state,
        "HOME='" + home + "' soffice --headless --convert-to xlsx --outdir '" + home + "' '" + csv + "'",
        "soffice failed");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}
BENCHMARK(BM_SheetSofficeXlsx200Pages)
    ->Name("Sheet/SofficeXlsx200Pages")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace sheet_bench
