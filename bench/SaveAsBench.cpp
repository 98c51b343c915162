// Save As from the document view against the full rewrite of
// `tavro-tool save --full`, both on the corpus's largest file and both from
// an opened document: the view's save (after a one-key edit, so that an
// update is written) and the rewrite of every object into a new file.
#ifdef TAVRO_BENCH_QIRA
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "QiraBench.h"
#include "Qira/Dialogs/SaveFileDialog.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "bast/Strings.h"
#include "varn/cos/Document.h"
#include "varn/dal/Document.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

namespace {

namespace fs = std::filesystem;
namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;

// Compares two ways of saving the same large PDF under a new name: through the document view's
// SaveAs, and by copying every object into a fresh document. Both benchmarks choose their source
// here, skip when there is none or the libraries do not start, and open it before timing begins.
// Both write to the paths from Target and remove them at the end.
fs::path LargestCorpusFile()
{
    fs::path best;
    std::uintmax_t size = 0;
    std::error_code ec;
    // With the error code, a missing corpus directory yields an empty loop instead of an
    // exception, and the empty path returned tells the callers to skip.
    for (const auto& entry : fs::directory_iterator(TAVRO_CORPUS, ec)) {
        // The second test is for names that begin with "encrypted"; the word further along does
        // not exclude a file.
        if (entry.path().extension() != ".pdf" || entry.path().filename().string().find("encrypted") == 0) continue;
        if (entry.file_size() > size) {
            size = entry.file_size();
            best = entry.path();
        }
    }
    return best;
}

// Two names, chosen by the parity of i, so consecutive saves never go to the same path; from i = 2
// on, each replaces the file from two rounds before. The process id keeps concurrent runs apart.
fs::path Target(int i)
{
    return fs::temp_directory_path() / ("tavro-saveas-bench-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(i % 2) + ".pdf");
}

void BM_ViewSaveAs(benchmark::State& state)
{
    const fs::path source = LargestCorpusFile();
    if (source.empty() || !TavroBench::DocumentLibraries()) {
        state.SkipWithError("no corpus file or libraries");
        return;
    }
    using namespace Corvane::Qira;
    auto* document = new PdfDocument(QString::fromStdString(source.string()), QString(), nullptr);
    std::unique_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));
    int round = 0;
    // Supplies the file name that SaveAs would otherwise ask for. It captures round by reference
    // and so sees the current value at each save.
    SetSaveFileNameFunction([&](QWidget*, const QString&, const QString&) {
        return QString::fromStdString(Target(round).string());
    });
    for (auto _ : state) {
        state.PauseTiming();
        document->TakeSnapshot();
        {
            auto lock = document->Lock();
            const auto& info = document->GetNativeDocument()->GetCore()->GetInfo();
            if (info) info.SetModified();
        }
        state.ResumeTiming();
        if (!view->SaveAs()) state.SkipWithError("the save failed");
        ++round;
    }
    // The callback refers to the local round, so it must be cleared before this function returns.
    SetSaveFileNameFunction({});
    view.reset();
    state.SetLabel(source.filename().string());
    for (int i : {0, 1}) fs::remove(Target(i));
}
BENCHMARK(BM_ViewSaveAs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FullRewrite(benchmark::State& state)
{
    const fs::path source = LargestCorpusFile();
    if (source.empty() || !TavroBench::DocumentLibraries()) {
        state.SkipWithError("no corpus file or libraries");
        return;
    }
    auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(source.string()), false, true);
    COS::Document src(file, false, nullptr, 0, COS::DocumentOptions{}, nullptr);
    int round = 0;
    for (auto _ : state) {
        IO::SafeSave target(Corvane::Bast::U8ToU16(Target(round++).string()));
        COS::VersionInfo version;
        version.versionCode = src.GetVersionCode();
        // The new document takes over the source's version, security handler, file IDs, and the
        // object IDs of its root and info, so the copied objects have to keep their numbers.
        COS::Document dest(target.GetStream(), false, version, src.GetSecurityHandler(), 0, src.GetRootID(),
                           src.GetInfoID(), src.GetFileID(0), src.GetFileID(1), COS::DocumentOptions{});
        dest.CopyAllObjects(src);
        dest.Finalize(nullptr);
        // Comes last, once Finalize has completed the document in the target's stream.
        target.Commit();
    }
    state.SetLabel(source.filename().string());
    for (int i : {0, 1}) fs::remove(Target(i));
}
BENCHMARK(BM_FullRewrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
#endif
