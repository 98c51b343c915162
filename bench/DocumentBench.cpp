// Opening a large file and reading every object of it, with a classic table
// and with object streams listed by a cross-reference stream.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/cos/Document.h"
#include "varn/cos/Services.h"
#include "varn/io/Buffers.h"

namespace {

namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;

constexpr std::uint64_t kObjects = 200'000;

std::string Body(std::uint64_t n)
{
    // The bare object without its "obj" and "endobj" lines, since objects inside an object stream
    // are stored without them; Classic adds them itself.
    return "<< /Type /Annot /N " + std::to_string(n) + " /Rect [0 0 10 10] /T (object text) /P 1 0 R >>";
}

std::string Classic()
{
    std::string out = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    // Indexed by object number: entry 0 is a filler for the free entry, and object 1 starts at 9,
    // right after the nine bytes of the header line.
    std::vector<std::size_t> offsets{0, 9};
    for (std::uint64_t n = 2; n <= kObjects; ++n) {
        offsets.push_back(out.size());
        out += std::to_string(n) + " 0 obj\n" + Body(n) + "\nendobj\n";
    }
    const auto xref = out.size();
    out += "xref\n0 " + std::to_string(kObjects + 1) + "\n0000000000 65535 f\r\n";
    char line[32];
    for (std::uint64_t n = 1; n <= kObjects; ++n) {
        // A classic table needs entries of exactly 20 bytes, so that a reader can reach entry n by
        // multiplication. The zero padding and the two-byte line end give that length.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(kObjects + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Objects 2..kObjects in object streams of 200 (numbered after them), one
// cross-reference stream with 4-byte offsets.
std::string WithObjectStreams()
{
    std::string out = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    struct Row {
        int type;
        std::uint64_t a, b;
    };
    // Sized for the objects, the 1,000 object streams and some spare rows. Row 0 keeps type 0, a
    // free entry.
    std::vector<Row> rows(kObjects + 1 + kObjects / 200 + 2, Row{0, 0, 0});
    // Type 1 means a is a byte offset and b a generation; type 2 means a is the number of the
    // object stream and b the index within it.
    rows[1] = {1, 9, 0};
    std::uint64_t osNumber = kObjects + 1;
    for (std::uint64_t first = 2; first <= kObjects; first += 200, ++osNumber) {
        std::string header, data;
        std::uint64_t k = 0;
        // The last stream starts at 199802 and holds 199 objects, so /N is taken from k, not from
        // the constant 200.
        for (std::uint64_t n = first; n < first + 200 && n <= kObjects; ++n, ++k) {
            // The offset counts from the start of data, which /First locates, so it must be read
            // before the body is appended.
            header += std::to_string(n) + " " + std::to_string(data.size()) + " ";
            data += Body(n) + " ";
            // Object 205, for instance, is in the second stream, which starts at 202, and gets {2,
            // 200002, 3}.
            rows[n] = {2, osNumber, k};
        }
        rows[osNumber] = {1, out.size(), 0};
        out += std::to_string(osNumber) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(k) + " /First " +
               std::to_string(header.size()) + " /Length " + std::to_string(header.size() + data.size()) +
               " >>\nstream\n" + header + data + "\nendstream\nendobj\n";
    }
    const std::uint64_t xrefNumber = osNumber;
    const auto xref = out.size();
    // Drops the spare rows, so that /Size is the highest object number plus one: 201002, with the
    // cross-reference stream itself as object 201001.
    rows.resize(xrefNumber + 1);
    rows[xrefNumber] = {1, xref, 0};
    std::string bin;
    for (const auto& r : rows) {
        // Seven bytes per row, high byte first, matching the /W [1 4 2] below: object 1 becomes 01
        // 00 00 00 09 00 00. Changing a width means changing both places.
        bin += static_cast<char>(r.type);
        for (int i = 3; i >= 0; --i) bin += static_cast<char>((r.a >> (8 * i)) & 0xFF);
        for (int i = 1; i >= 0; --i) bin += static_cast<char>((r.b >> (8 * i)) & 0xFF);
    }
    out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(rows.size()) +
           " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(bin.size()) + " >>\nstream\n" + bin +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void OpenAndReadAll(benchmark::State& state, const std::string& file)
{
    COS::Initialize({L"/tmp"}, L"", nullptr);
    std::size_t objects = 0;
    for (auto _ : state) {
        // The document lives for one iteration, so opening and destroying it are both timed, and
        // the last one is gone before COS is shut down.
        auto doc = std::make_shared<COS::Document>(std::make_shared<IO::ConstStringBuffer>(file), false, nullptr, 0,
                                                   COS::DocumentOptions{}, nullptr);
        std::vector<COS::ObjID> ids;
        doc->ListIndirectObjects(ids);
        // Reset for each pass, so it ends as the count of one pass; the item total below
        // multiplies it by the iterations.
        objects = 0;
        for (const auto& id : ids) {
            // Listed objects that do not exist are left out of the count, so the counter shows
            // what was really read.
            if (!doc->CheckIfIndirectObjectExists(id)) continue;
            benchmark::DoNotOptimize(doc->GetObject(id));
            ++objects;
        }
    }
    COS::UnInitialize();
    state.counters["objects"] = static_cast<double>(objects);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * objects));
}

void BM_OpenReadAllClassic(benchmark::State& state)
{
    // Static because the benchmark library may call this function several times while it settles
    // the iteration count; the file is built once, outside the timed loop.
    static const std::string file = Classic();
    OpenAndReadAll(state, file);
}
BENCHMARK(BM_OpenReadAllClassic)->Unit(benchmark::kMillisecond);

void BM_OpenReadAllObjectStreams(benchmark::State& state)
{
    static const std::string file = WithObjectStreams();
    OpenAndReadAll(state, file);
}
BENCHMARK(BM_OpenReadAllObjectStreams)->Unit(benchmark::kMillisecond);

}  // namespace
