// The form data of a submit-form action over forms of 500 and 5,000
// widgets (text fields, check boxes and two-widget radio groups on one
// page), in each of the three formats: the time should grow about tenfold
// with ten times the widgets, not with their square.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "varn/adp/Catalog.h"
#include "varn/dal/Action.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

// Catalog 1, pages 2, page 3, the submit action 4, then the fields: per
// group of four widgets a text field, a check box and a radio group of two.
std::string SubmitBenchFile(int widgets, int flags)
{
    std::vector<std::string> bodies(4);
    std::string fields, annots;
    const std::string w = " /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R";
    for (int g = 0; g < widgets / 4; ++g) {
        const int first = static_cast<int>(bodies.size()) + 1;
        const std::string n = std::to_string(g);
        bodies.push_back("<< /FT /Tx /T (t" + n + ") /V (value " + n + " & <more>)" + w + " >>");
        bodies.push_back("<< /FT /Btn /T (c" + n + ") /V /Yes /AS /Yes" + w + " >>");
        bodies.push_back("<< /FT /Btn /Ff 49152 /T (r" + n + ") /V /b /Kids [" + std::to_string(first + 3) + " 0 R " +
                         std::to_string(first + 4) + " 0 R] >>");
        bodies.push_back("<< /Parent " + std::to_string(first + 2) + " 0 R /AS /Off" + w + " >>");
        bodies.push_back("<< /Parent " + std::to_string(first + 2) + " 0 R /AS /b" + w + " >>");
        for (int k : {0, 1, 2}) fields += std::to_string(first + k) + " 0 R ";
        for (int k : {0, 1, 3, 4}) annots += std::to_string(first + k) + " 0 R ";
    }
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> /OpenAction 4 0 R >>";
    bodies[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>";
    bodies[2] = "<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>";
    bodies[3] = "<< /S /SubmitForm /F << /FS /URL /F (http://127.0.0.1/) >> /Flags " + std::to_string(flags) + " >>";
    return Bench::AssemblePdf(bodies);
}

// Reads a block larger than the last-level cache, so that the next run
// finds none of the document's objects in a cache.
void SubmitEvictCaches()
{
    static std::vector<char> block(std::size_t{48} << 20, 1);
    static constexpr std::size_t kLine = 64;
    char sum = 0;
    for (std::size_t i = 0; i < block.size(); i += kLine) sum = static_cast<char>(sum + block[i]++);
    benchmark::DoNotOptimize(sum);
}

// The widgets of the largest form: a warm run finds its form's objects as
// a submission of that many widgets left them.
constexpr int kWarmWidgets = 5000;

// One open form and its submit action.
struct SubmitBenchForm {
    std::string bytes;  // the file the document reads
    std::shared_ptr<DAL::Document> doc;
    DAL::DocumentLock lock;
    std::shared_ptr<DAL::SubmitFormAction> action;
};

// How a run finds the caches. Warm: its form's objects were last read by
// the submission kWarmWidgets widgets of work ago, for every form size (a
// smaller form is one of as many copies as fill that, run in turn): run
// after run on one small form, its objects would stay in the core's own
// cache and those of a large one would not, which weighs on the larger form
// alone. Repeat is that unfair case, each run right after the one before on
// the same form. Cold: from caches emptied outside the timing, as a one-off
// submission finds them.
enum class SubmitWarmth { Warm, Repeat, Cold };

void SubmitRuns(benchmark::State& state, SubmitWarmth warmth)
{
    static constexpr int kFlags[] = {0, 4, 32};  // FDF, HTML by POST, XFDF
    Bench::DalLibrary library;
    const int widgets = static_cast<int>(state.range(0));
    const std::string bytes = SubmitBenchFile(widgets, kFlags[state.range(1)]);
    const int copies = warmth == SubmitWarmth::Warm ? std::max(1, kWarmWidgets / widgets) : 1;
    std::vector<SubmitBenchForm> forms(static_cast<std::size_t>(copies));
    std::string data;
    DAL::SubmitPairs pairs;
    for (SubmitBenchForm& form : forms) {
        form.bytes = bytes;
        form.doc =
            std::make_shared<DAL::Document>(std::make_shared<IO::StringBuffer>(form.bytes), nullptr, nullptr, nullptr);
        form.lock = form.doc->Lock();
        const auto core = form.doc->GetCore();
        form.action = std::dynamic_pointer_cast<DAL::SubmitFormAction>(
            DAL::Action::Create(core->GetCatalog()->openAction.Get<Corvane::Varn::ADP::Dictionary_Action>(), core));
        if (!form.action) {
            state.SkipWithError("no submit-form action");
            return;
        }
        // The document's objects are read at their first use: one run
        // before the timed ones, so the loop measures the writing alone
        // (read once and shared by every iteration, the reading would weigh
        // more the fewer iterations a larger form gets).
        form.action->Execute(form.doc, L"/tmp/form.pdf", data, pairs);
    }
    const std::wstring path = L"/tmp/form.pdf";
    std::size_t next = 0;
    for (auto _ : state) {
        if (warmth == SubmitWarmth::Cold) {
            state.PauseTiming();
            SubmitEvictCaches();
            state.ResumeTiming();
        }
        const SubmitBenchForm& form = forms[next];
        next = next + 1 == forms.size() ? 0 : next + 1;
        form.action->Execute(form.doc, path, data, pairs);
        benchmark::DoNotOptimize(data.size());
    }
    state.SetLabel(std::to_string(data.size()) + " bytes");
}

void Submit(benchmark::State& state) { SubmitRuns(state, SubmitWarmth::Warm); }
void SubmitRepeat(benchmark::State& state) { SubmitRuns(state, SubmitWarmth::Repeat); }
void SubmitCold(benchmark::State& state) { SubmitRuns(state, SubmitWarmth::Cold); }
BENCHMARK(Submit)->ArgsProduct({{500, 5000}, {0, 1, 2}})->ArgNames({"widgets", "format"})->Unit(benchmark::kMillisecond);
BENCHMARK(SubmitRepeat)
    ->ArgsProduct({{500, 5000}, {0, 1, 2}})
    ->ArgNames({"widgets", "format"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SubmitCold)
    ->ArgsProduct({{500, 5000}, {0, 1, 2}})
    ->ArgNames({"widgets", "format"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

}  // namespace
