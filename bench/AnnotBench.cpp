// Adding 1,000 highlights with their appearance streams to a 100-page file
// (10 per page) and saving it incrementally, beside a pikepdf script that
// writes the same objects (a full save: pikepdf has no incremental one).
// The ratio of the two is the figure to watch (at most 1.0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Document.h"
#include "varn/dal/TextMarkup.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

constexpr int kAnnotPages = 100;
constexpr int kAnnotsPerPage = 10;

std::string AnnotBenchFile()
{
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int p = 0; p < kAnnotPages; ++p) kids += std::to_string(3 + p) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kAnnotPages) +
                     " /MediaBox [0 0 612 792] >>");
    for (int p = 0; p < kAnnotPages; ++p) bodies.push_back("<< /Type /Page /Parent 2 0 R >>");
    return Bench::AssemblePdf(bodies);
}

const std::string& AnnotBenchPath()
{
    static const Bench::TempPdf file("annot-bench", AnnotBenchFile());
    return file.path;
}

void AnnotAdd(benchmark::State& state)
{
    Bench::DalLibrary library;
    const std::string out = AnnotBenchPath() + ".out.pdf";
    for (auto _ : state) {
        auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(AnnotBenchPath()), false, true);
        DAL::Document doc(file, nullptr, nullptr, nullptr);
        auto lock = doc.Lock();
        const auto core = doc.GetCore();
        for (std::uint32_t n = 1; n <= kAnnotPages; ++n) {
            const auto page = doc.GetPage(n)->GetHandle();
            for (int i = 0; i < kAnnotsPerPage; ++i) {
                const double y = 700 - 40.0 * i;
                DAL::AnnotHandle h;
                h.New();
                h->page = page;
                core->GetStore().AddNewObject(h);
                DAL::PageAddAnnot(page, h);
                DAL::Highlight made(core, h, page, {{72, y}, {300, y}, {300, y + 20}, {72, y + 20}}, {}, L"");
            }
        }
        doc.SaveAs(Corvane::Bast::U8ToU16(out), nullptr);
    }
    std::filesystem::remove(out);
}
BENCHMARK(AnnotAdd)->Unit(benchmark::kMillisecond)->Iterations(5);

void AnnotAddPikepdf(benchmark::State& state)
{
    const std::string script = AnnotBenchPath() + ".py";
    std::ofstream(script) << R"(import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for page in pdf.pages:
    annots = pikepdf.Array()
    for i in range(10):
        y = 700 - 40 * i
        gs = pikepdf.Dictionary(Type=pikepdf.Name.ExtGState, BM=pikepdf.Name.Normal, CA=0.2, ca=0.2)
        form = pikepdf.Stream(pdf, b"/GS0 gs 1 1 0 rg 0 0 m 228 0 l 228 20 l 0 20 l h f")
        form.Type = pikepdf.Name.XObject
        form.Subtype = pikepdf.Name.Form
        form.BBox = [0, 0, 228, 20]
        form.Resources = pikepdf.Dictionary(ExtGState=pikepdf.Dictionary(GS0=gs))
        annot = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Highlight,
            Rect=[72, y, 300, y + 20], QuadPoints=[72, y + 20, 300, y + 20, 72, y, 300, y],
            C=[1, 1, 0], CA=0.2, F=4, NM=pikepdf.String("n%d" % i), M=pikepdf.String("D:20260101000000Z"),
            CreationDate=pikepdf.String("D:20260101000000Z"), P=page.obj,
            AP=pikepdf.Dictionary(N=pdf.make_indirect(form)))
        annots.append(pdf.make_indirect(annot))
    page.Annots = annots
pdf.save(sys.argv[2])
)";
    const std::string out = AnnotBenchPath() + ".pikepdf.pdf";
    if (std::system("/usr/bin/python3 -c 'import pikepdf' >/dev/null 2>&1") != 0) {
        state.SkipWithError("pikepdf is not installed");
        return;
    }
    const std::string command = "/usr/bin/python3 '" + script + "' '" + AnnotBenchPath() + "' '" + out + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pikepdf failed");
    std::filesystem::remove(out);
    std::filesystem::remove(script);
}
BENCHMARK(AnnotAddPikepdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
