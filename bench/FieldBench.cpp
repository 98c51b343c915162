// Filling in 1,000 text fields of a generated form (100 widgets on each of
// 10 pages) with their appearance streams and saving it incrementally,
// beside a pikepdf script that sets the same V values, builds appearance
// streams with generate_appearance_streams() and saves (a full save:
// pikepdf has no incremental one). The ratio of the two is the figure to
// watch (at most 1.0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/Document.h"
#include "varn/dal/FormField.h"
#include "varn/dal/PageFormFields.h"
#include "varn/dal/TextField.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

constexpr int kFieldPages = 10;
constexpr int kFieldsPerPage = 100;

// Objects: 1 catalog, 2 pages, 3 the Helvetica font, 4.. the pages, then
// the fields page by page.
std::string FieldBenchFile()
{
    const int firstField = 4 + kFieldPages;
    std::string all;
    for (int i = 0; i < kFieldPages * kFieldsPerPage; ++i) all += std::to_string(firstField + i) + " 0 R ";
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + all +
                                    "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>"};
    std::string kids;
    for (int p = 0; p < kFieldPages; ++p) kids += std::to_string(4 + p) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kFieldPages) +
                     " /MediaBox [0 0 612 792] >>");
    bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int p = 0; p < kFieldPages; ++p) {
        std::string annots;
        for (int i = 0; i < kFieldsPerPage; ++i)
            annots += std::to_string(firstField + p * kFieldsPerPage + i) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>");
    }
    for (int p = 0; p < kFieldPages; ++p)
        for (int i = 0; i < kFieldsPerPage; ++i) {
            const int x = 20 + (i % 4) * 145, y = 20 + (i / 4) * 30;
            bodies.push_back("<< /FT /Tx /T (f" + std::to_string(p * kFieldsPerPage + i) +
                             ") /Type /Annot /Subtype /Widget /F 4 /P " + std::to_string(4 + p) + " 0 R /Rect [" +
                             std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 140) + " " +
                             std::to_string(y + 20) + "] /DA (/Helv 10 Tf 0 g) /MK << /BC [0 0 1] >> >>");
        }
    return Bench::AssemblePdf(bodies);
}

const std::string& FieldBenchPath()
{
    static const Bench::TempPdf file("field-bench", FieldBenchFile());
    return file.path;
}

void FieldSet(benchmark::State& state)
{
    Bench::DalLibrary library;
    const std::string out = FieldBenchPath() + ".out.pdf";
    for (auto _ : state) {
        auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(FieldBenchPath()), false, true);
        DAL::Document doc(file, nullptr, nullptr, nullptr);
        auto lock = doc.Lock();
        int n = 0;
        for (std::uint32_t p = 1; p <= kFieldPages; ++p)
            for (const auto& field : DAL::EnumerateFormFields(*doc.GetPage(p)))
                static_cast<DAL::Text&>(*field).SetText(L"Value " + std::to_wstring(n++));
        doc.SaveAs(Corvane::Bast::U8ToU16(out), nullptr);
    }
    std::filesystem::remove(out);
}
BENCHMARK(FieldSet)->Unit(benchmark::kMillisecond)->Iterations(5);

void FieldSetPikepdf(benchmark::State& state)
{
    const std::string script = FieldBenchPath() + ".py";
    std::ofstream(script) << R"(import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
n = 0
for page in pdf.pages:
    for annot in page.Annots:
        annot.V = pikepdf.String("Value %d" % n)
        n += 1
pdf.Root.AcroForm.NeedAppearances = True
pdf.generate_appearance_streams()
pdf.save(sys.argv[2])
)";
    const std::string out = FieldBenchPath() + ".pikepdf.pdf";
    if (std::system("/usr/bin/python3 -c 'import pikepdf' >/dev/null 2>&1") != 0) {
        state.SkipWithError("pikepdf is not installed");
        return;
    }
    const std::string command = "/usr/bin/python3 '" + script + "' '" + FieldBenchPath() + "' '" + out + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pikepdf failed");
    std::filesystem::remove(out);
    std::filesystem::remove(script);
}
BENCHMARK(FieldSetPikepdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
