// Opening a file in the typed object store and reaching every object of it
// through a typed handle, for files of 10,000 and 100,000 objects (small
// dictionaries with a stream every tenth object).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varn/adp/Document.h"
#include "varn/adp/Library.h"
#include "varn/adp/Values.h"
#include "varn/io/Buffers.h"

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace IO = Corvane::Varn::IO;

std::string Body(std::uint64_t n)
{
    if (n % 10 == 0) {
        const std::string data = "BT /F1 12 Tf 72 712 Td (object " + std::to_string(n) + ") Tj ET\n";
        // Length counts data alone, with its own final newline; the newline before endstream lies
        // outside it.
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    }
    return "<< /Type /Annot /Subtype /Text /N " + std::to_string(n) + " /Rect [0 0 10 10] /Contents (note) /P 2 0 R >>";
}

// A classic file of count objects: the catalog, the page tree, the rest.
std::string MakeFile(std::uint64_t count)
{
    std::string out = "%PDF-1.4\n";
    // Indexed by object number, so slot 0 stays unused: the entry for object 0 is written
    // literally below.
    std::vector<std::size_t> offsets(count + 1, 0);
    for (std::uint64_t n = 1; n <= count; ++n) {
        offsets[n] = out.size();
        const std::string body = n == 1   ? std::string("<< /Type /Catalog /Pages 2 0 R >>")
                                 : n == 2 ? std::string("<< /Type /Pages /Kids [] /Count 0 >>")
                                          : Body(n);
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    const auto xref = out.size();
    out += "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f\r\n";
    char line[32];
    for (std::uint64_t n = 1; n <= count; ++n) {
        // Each entry must be exactly 20 bytes, as readers may seek by entry number: 10 digits,
        // space, 5 digits, space, n, CR LF. Object 1 follows the 9-byte header, so its entry
        // starts 0000000009.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
}

const std::string& File(std::uint64_t count)
{
    // Each size is built once, at its first request. Map nodes don't move, so a returned reference
    // stays valid when another size is added.
    static std::map<std::uint64_t, std::string> files;
    auto it = files.find(count);
    if (it == files.end()) it = files.emplace(count, MakeFile(count)).first;
    return it->second;
}

void BM_StoreOpenAccessAll(benchmark::State& state)
{
    // Fetched ahead of the loop, so building the file is not timed.
    const std::string& file = File(static_cast<std::uint64_t>(state.range(0)));
    ADP::Initialize({L"/tmp"}, L"", nullptr);
    std::size_t objects = 0;
    for (auto _ : state) {
        // Made and destroyed inside the loop: each iteration times opening, access and teardown,
        // and no store is left when UnInitialize runs.
        ADP::Document store(std::make_shared<IO::ConstStringBuffer>(file), nullptr, 100, nullptr);
        // Restarted per iteration, so it ends as the count of one pass; the items total multiplies
        // it by the iterations, e.g. 3 passes of 10,000 give 30,000.
        objects = 0;
        for (const auto& record : store.GetTable()) {
            const ADP::Memory::SwapablePtr<ADP::Stub> handle(record);
            // Keeps the compiler from dropping the access through the handle.
            benchmark::DoNotOptimize(handle->object.get());
            ++objects;
        }
    }
    ADP::UnInitialize();
    state.counters["objects"] = static_cast<double>(objects);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * objects));
}
BENCHMARK(BM_StoreOpenAccessAll)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
