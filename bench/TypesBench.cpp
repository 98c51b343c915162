// The typed walk of a 10,000-page file (the walk behind "tavro-tool types")
// against "qpdf --check" on the same file; the ratio is printed as a counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "varn/adp/Document.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/Library.h"
#include "varn/io/Buffers.h"

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace IO = Corvane::Varn::IO;

constexpr std::uint64_t kPages = 10000;

// Catalog 1, page tree 2, font 3, then per page a page and its contents.
std::string MakePages()
{
    // Here the index is the object number, and index 0 stays unused.
    std::vector<std::string> bodies(3 + 2 * kPages);
    std::string kids;
    for (std::uint64_t i = 0; i < kPages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    // The MediaBox sits on the page tree node, and the pages inherit it.
    bodies[2] = "<< /Type /Pages /Count " + std::to_string(kPages) + " /MediaBox [0 0 612 792] /Kids [" + kids + "] >>";
    bodies[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (std::uint64_t i = 0; i < kPages; ++i) {
        const std::uint64_t page = 4 + 2 * i;
        const std::string data = "BT /F1 12 Tf 72 712 Td (page " + std::to_string(i + 1) + ") Tj ET";
        bodies[page] = "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                       std::to_string(page + 1) + " 0 R >>";
        // Makes room for the contents object. Only the last page needs it: its number is 20002,
        // its contents are 20003, and the vector starts with 20003 entries, one too few.
        bodies.resize(std::max<std::size_t>(bodies.size(), page + 2));
        bodies[page + 1] = "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets(bodies.size(), 0);
    for (std::size_t n = 1; n < bodies.size(); ++n) {
        // The cross-reference table needs the byte position where each object begins, so it is
        // noted before the object is appended.
        offsets[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + bodies[n] + "\nendobj\n";
    }
    const auto xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size()) + "\n0000000000 65535 f\r\n";
    char line[32];
    for (std::size_t n = 1; n < bodies.size(); ++n) {
        // Each entry must be exactly 20 bytes, which the ten-digit offset and the two-byte line
        // end give.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

const std::string& File()
{
    // Built on the first call, which comes before the timed loop, so generating the file is not
    // measured.
    static const std::string bytes = MakePages();
    return bytes;
}

void BM_TypesWalk10000Pages(benchmark::State& state)
{
    // Initialize returns a message, and an empty one means success.
    if (!ADP::Initialize({L"/tmp"}, L"", nullptr).empty()) {
        state.SkipWithError("the library did not start");
        return;
    }
    // qpdf --check on the same file, once, for the ratio.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "tavro-bench-types.pdf";
    std::ofstream(path, std::ios::binary) << File();
    const auto q0 = std::chrono::steady_clock::now();
    // The time covers the shell and the whole qpdf process. A nonzero result, as when qpdf is
    // missing, leaves out both qpdf counters below.
    const int rc = std::system(("qpdf --check '" + path.string() + "' >/dev/null 2>&1").c_str());
    const double qpdfSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - q0).count();
    std::filesystem::remove(path);
    double walkSeconds = 0;
    std::size_t reached = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Opening the document is part of the walk time. The clock is read before doc and walk are
        // destroyed, so walk_s leaves out their teardown, while the benchmark's own time includes
        // it.
        ADP::Document doc(std::make_shared<IO::ConstStringBuffer>(File()), nullptr, 0, nullptr);
        const auto walk = ADP::WalkDocument(doc);
        reached = walk->Reached().size();
        walkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    walkSeconds /= static_cast<double>(state.iterations());
    state.counters["objects"] = static_cast<double>(reached);
    state.counters["walk_s"] = walkSeconds;
    if (rc == 0) {
        state.counters["qpdf_check_s"] = qpdfSeconds;
        state.counters["walk_per_qpdf"] = walkSeconds / qpdfSeconds;
    }
    // Each document lives inside one iteration, so none is left when the library is shut down.
    ADP::UnInitialize();
}
// With a fixed count the function is not called again to find one, so the file is written and qpdf
// run once per repetition.
BENCHMARK(BM_TypesWalk10000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
