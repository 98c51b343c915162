// An incremental save of one changed object in a large file: the update must
// cost about the size of the change, not of the file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bast/Strings.h"
#include "varn/cos/Document.h"
#include "varn/cos/Services.h"
#include "varn/io/File.h"

namespace {

namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;
namespace fs = std::filesystem;

// Writes a PDF dominated by one big stream, then saves it repeatedly with a single small object
// marked as changed. Besides the time, it reports the file's average growth per save, which shows
// whether the cost follows the change or the file. The size must be a multiple of the 1 MiB chunk
// in WriteLargeFile: the loop there writes whole chunks (100 here), and a remainder would make the
// data longer than /Length and shift the xref position.
constexpr std::size_t kStreamBytes = 104'857'600;  // 100 MiB of stream data

// A catalog, an empty page tree, one info dictionary and one large stream.
void WriteLargeFile(const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
    std::string head = "%PDF-1.4\n";
    std::size_t offsets[5] = {};
    // head holds all bytes from the start of the file, so its size before appending is the
    // object's offset.
    auto object = [&](int n, const std::string& body) {
        offsets[n] = head.size();
        head += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    object(3, "<< /Title (large) >>");
    offsets[4] = head.size();
    head += "4 0 obj\n<< /Length " + std::to_string(kStreamBytes) + " >>\nstream\n";
    out << head;
    std::string chunk(1 << 20, '\0');
    // Computed from the index alone, so every run writes the same bytes.
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 24);
    for (std::size_t done = 0; done < kStreamBytes; done += chunk.size()) out.write(chunk.data(), chunk.size());
    std::string tail = "\nendstream\nendobj\n";
    // Taken while tail holds just the end of object 4; once the table is appended, the sum would
    // no longer point at its start.
    const std::size_t xref = head.size() + kStreamBytes + tail.size();
    tail += "xref\n0 5\n0000000000 65535 f\r\n";
    char line[32];
    for (int n = 1; n <= 4; ++n) {
        // A classic xref entry is exactly 20 bytes: 10 digits, a space, 5 digits, a space, the
        // letter and a two-byte line end.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[n]);
        tail += line;
    }
    tail += "trailer\n<< /Size 5 /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    out << tail;
}

void BM_IncrementalSaveOfOneObject(benchmark::State& state)
{
    COS::Initialize({L"/tmp"}, L"", nullptr);
    const fs::path path = fs::temp_directory_path() / ("tavro-save-bench-" + std::to_string(::getpid()) + ".pdf");
    WriteLargeFile(path);
    const auto before = fs::file_size(path);
    {
        auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(path.string()), false, false);
        COS::Document doc(file, false, nullptr, 0, COS::DocumentOptions{}, nullptr);
        for (auto _ : state) {
            // Object 3 is the info dictionary made by WriteLargeFile. Each round's update stays in
            // the file, so later saves work on a slightly longer one.
            doc.CopyIndirectObject(doc, COS::ObjID(3, 0));  // marks the Info dictionary changed
            doc.Finalize(nullptr);
        }
    }
    const auto after = fs::file_size(path);
    state.counters["file_MB"] = static_cast<double>(before) / 1e6;
    // Growth of 10,000 bytes over the 20 fixed iterations would be reported as 500.
    state.counters["appended_bytes_per_save"] =
        static_cast<double>(after - before) / static_cast<double>(state.iterations());
    fs::remove(path);
    COS::UnInitialize();
}
BENCHMARK(BM_IncrementalSaveOfOneObject)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
