// Pairing the widgets of one page with their fields on a form of 20,000
// widgets: 5,000 text fields merged with their widgets and five radio groups
// of 3,000 kid widgets each, all on the same page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "varn/dal/Document.h"
#include "varn/dal/Library.h"
#include "varn/dal/PageFormFields.h"
#include "varn/io/Buffers.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

constexpr std::uint64_t kDocTextFields = 5'000;
constexpr std::uint64_t kDocGroups = 5;
constexpr std::uint64_t kDocKidsPerGroup = 3'000;

std::string DocBenchFile()
{
    // 1 catalog, 2 pages, 3 page, then the fields.
    std::vector<std::string> bodies(3);
    std::string annots, fields;
    const auto ref = [](std::uint64_t n) { return std::to_string(n) + " 0 R "; };
    for (std::uint64_t i = 0; i < kDocTextFields; ++i) {
        // The three slots reserved at the start make size() + 1 the number of the next object, so
        // the first field is object 4. It has to be read before the push_back.
        const std::uint64_t n = bodies.size() + 1;
        bodies.push_back("<< /FT /Tx /T (t" + std::to_string(i) + ") /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>");
        // Field and widget are one object here, so the same reference goes into both lists.
        annots += ref(n);
        fields += ref(n);
    }
    for (std::uint64_t g = 0; g < kDocGroups; ++g) {
        // The kids follow their group directly, so their numbers are known before they exist: the
        // first group is object 5004 with kids 5005 to 8004, the next group 8005.
        const std::uint64_t group = bodies.size() + 1;
        std::string kids;
        for (std::uint64_t k = 0; k < kDocKidsPerGroup; ++k) kids += ref(group + 1 + k);
        bodies.push_back("<< /FT /Btn /Ff 32768 /T (g" + std::to_string(g) + ") /Kids [" + kids + "] >>");
        for (std::uint64_t k = 0; k < kDocKidsPerGroup; ++k) {
            // A kid has neither /T nor /FT, so it is a plain widget whose name and type come from
            // the group through /Parent. It is listed in /Annots, while /Fields gets only the
            // group.
            bodies.push_back("<< /Parent " + ref(group) + "/Type /Annot /Subtype /Widget /AS /Off /Rect [0 0 5 5] >>");
            annots += ref(group + 1 + k);
        }
        fields += ref(group);
    }
    // The reserved slots are filled last because they need the finished lists.
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>";
    bodies[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    return Bench::AssemblePdf(bodies, "%PDF-1.7\n");
}

void DocPairsOf20kWidgetPage(benchmark::State& state)
{
    Bench::DalLibrary library;
    {
        std::string bytes = DocBenchFile();
        // bytes is declared ahead of doc and so outlives it, whether or not the buffer keeps its
        // own copy.
        DAL::Document doc(std::make_shared<IO::StringBuffer>(bytes), nullptr, nullptr, nullptr);
        const auto page = doc.GetPage(1);
        DAL::FormFieldPairs pairs;
        DAL::EnumTerminalFormFields(*page, pairs);  // loads the typed objects once
        // 5,000 + 5 * 3,000 = 20,000. The group objects are not counted, being fields without a
        // widget of their own.
        const std::size_t widgets = kDocTextFields + kDocGroups * kDocKidsPerGroup;
        for (auto _ : state) {
            // New for each iteration, so the skipped widgets checked below belong to this call
            // alone. The size check likewise relies on pairs being refilled, not appended to.
            DAL::FormFieldProblems problems;
            DAL::EnumTerminalFormFields(*page, pairs, &problems);
            if (pairs.size() != widgets || problems.skippedWidgets != 0) state.SkipWithError("wrong pairs");
        }
    }
}
BENCHMARK(DocPairsOf20kWidgetPage)->Unit(benchmark::kMillisecond);

}  // namespace
