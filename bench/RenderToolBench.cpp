// `tavro-tool render --dpi 100` of 40 text pages beside `mutool draw -r 100`
// of the same file, both whole commands writing one file per page: PPM
// (argument 0) or PNG (argument 1). The pages are set as an office suite
// writes them: an embedded TrueType font, each line in its own clip. Each
// iteration runs both, in alternating order; the benchmark's time is ours,
// the counters give the medians of both, their ratio and the sizes of the
// files each wrote (KiB, all pages). The document is made in the temporary
// folder on first use and removed at exit. RenderToolShading does the same
// for one Letter page filled by a function-based shading (a PostScript
// function of x and y) in DeviceCMYK (argument 0) or DeviceRGB (1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchPdf.h"

namespace render_tool_bench {

constexpr int kPages = 40;

std::string Stream(const std::string& entries, const std::string& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// 40 Letter pages of 54 lines of 10-point text in Liberation Mono (every
// width 600), each line under a rectangle clip and in a q/Q pair of its
// own, or the empty string when the font is not installed.
std::string TextDocument()
{
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", std::ios::binary);
    const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (font.empty()) return {};
    const char* words[] = {"render", "page", "buffer", "white", "glyph", "clip", "line", "text", "reader",
                           "stream", "object", "width", "height", "pixel", "row", "file", "Portable", "Network"};
    std::string widths;
    for (int i = 32; i <= 126; ++i) widths += "600 ";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "",
        "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationMono /FirstChar 32 /LastChar 126 /Widths [" +
            widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>",
        "<< /Type /FontDescriptor /FontName /LiberationMono /Flags 33 /FontBBox [-49 -300 650 833] "
        "/ItalicAngle 0 /Ascent 833 /Descent -300 /CapHeight 659 /StemV 80 /FontFile2 5 0 R >>",
        Stream("/Length1 " + std::to_string(font.size()), font)};
    std::string kids;
    unsigned k = 0;
    for (int p = 0; p < kPages; ++p) {
        const std::size_t page = bodies.size() + 1;
        kids += std::to_string(page) + " 0 R ";
        std::string content = "0.1 w\nq 0 0.028 612 791.9 re W* n\n";
        for (int l = 0; l < 54; ++l) {
            const double y = 740 - l * 12.6;
            std::string line;
            while (line.size() < 84) line += std::string(words[k++ % 18]) + " ";
            char head[96];
            std::snprintf(head, sizeof head, "q 56.8 %.2f 498 12.6 re W n 0 0 0 rg BT %.2f %.2f Td /F1 10 Tf ", y - 3,
                          56.8, y);
            content += head + ("[(" + line.substr(0, 40) + ") -20 (" + line.substr(40) + ")] TJ ET Q\n");
        }
        bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) +
                         " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        bodies.push_back(Stream("", content + "Q\n"));
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) +
                " /MediaBox [0 0 612 792] >>";
    return Tavro::Bench::AssemblePdf(bodies);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The bytes of OUT-1 .. OUT-40 with the extension; the files are removed.
double TakeKiB(const std::string& out, const std::string& ext)
{
    std::error_code ignored;
    std::uintmax_t total = 0;
    for (int n = 1; n <= kPages; ++n) {
        const std::string name = out + "-" + std::to_string(n) + ext;
        const auto size = std::filesystem::file_size(name, ignored);
        if (!ignored) total += size;
        std::filesystem::remove(name, ignored);
    }
    return double(total) / 1024;
}

void RenderToolVsMutool(benchmark::State& state)
{
    if (std::system("mutool -v >/dev/null 2>&1") != 0) {
        state.SkipWithError("mutool is not installed");
        return;
    }
    static const std::string bytes = TextDocument();
    if (bytes.empty()) {
        state.SkipWithError("the font to embed is not installed");
        return;
    }
    static const Tavro::Bench::TempPdf file("render-tool-text", bytes);
    const std::string ext = state.range(0) == 1 ? ".png" : ".ppm";
    const std::string ours = file.path + "-ours", theirs = file.path + "-mutool";
    const std::string tool = "'" TAVRO_TOOL "' render '" + file.path + "' -o '" + ours + "-%d" + ext +
                             "' --dpi 100 >/dev/null 2>&1";
    const std::string mutool = "mutool draw -q -r 100 -o '" + theirs + "-%d" + ext + "' '" + file.path + "' 1-" +
                               std::to_string(kPages) + " >/dev/null 2>&1";
    std::vector<double> mine, other;
    double ourKiB = 0, theirKiB = 0;
    for (auto _ : state) {
        double a = 0, b = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursNow = (turn == 0) == (mine.size() % 2 == 0);
            const auto start = std::chrono::steady_clock::now();
            if (std::system((oursNow ? tool : mutool).c_str()) != 0)
                state.SkipWithError(oursNow ? "tavro-tool render failed" : "mutool draw failed");
            (oursNow ? a : b) = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(a);
        mine.push_back(a);
        other.push_back(b);
        ourKiB = TakeKiB(ours, ext);
        theirKiB = TakeKiB(theirs, ext);
    }
    const double a = Median(mine), b = Median(other);
    state.counters["ours_ms"] = a * 1000;
    state.counters["mutool_ms"] = b * 1000;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    state.counters["ours_kib"] = ourKiB;
    state.counters["mutool_kib"] = theirKiB;
    state.SetLabel(state.range(0) == 1 ? "40 text pages to PNG" : "40 text pages to PPM");
}
BENCHMARK(RenderToolVsMutool)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The one-page document of a function-based shading over the whole page.
std::string ShadingDocument(bool cmyk)
{
    const std::string function = cmyk ? "{ 2 copy mul 3 1 roll 2 copy add 2 div 3 1 roll pop 0.1 }" : "{ 2 copy mul }";
    const std::string range = cmyk ? "[0 1 0 1 0 1 0 1]" : "[0 1 0 1 0 1]";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Shading << /Sh0 5 0 R "
        ">> >> >>",
        Stream("", "q /Sh0 sh Q"),
        std::string("<< /ShadingType 1 /ColorSpace ") + (cmyk ? "/DeviceCMYK" : "/DeviceRGB") +
            " /Domain [0 1 0 1] /Matrix [612 0 0 792 0 0] /Function 6 0 R >>",
        Stream("/FunctionType 4 /Domain [0 1 0 1] /Range " + range, function)};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void RenderToolShading(benchmark::State& state)
{
    if (std::system("mutool -v >/dev/null 2>&1") != 0) {
        state.SkipWithError("mutool is not installed");
        return;
    }
    const bool cmyk = state.range(0) == 0;
    static const Tavro::Bench::TempPdf cmykFile("render-tool-shading-cmyk", ShadingDocument(true));
    static const Tavro::Bench::TempPdf rgbFile("render-tool-shading-rgb", ShadingDocument(false));
    const std::string& path = cmyk ? cmykFile.path : rgbFile.path;
    const std::string tool = "'" TAVRO_TOOL "' render '" + path + "' -o '" + path + "-ours-%d.ppm' --dpi 100 >/dev/null 2>&1";
    const std::string mutool = "mutool draw -q -r 100 -o '" + path + "-mutool-%d.ppm' '" + path + "' >/dev/null 2>&1";
    std::vector<double> mine, other;
    for (auto _ : state) {
        double a = 0, b = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursNow = (turn == 0) == (mine.size() % 2 == 0);
            const auto start = std::chrono::steady_clock::now();
            if (std::system((oursNow ? tool : mutool).c_str()) != 0)
                state.SkipWithError(oursNow ? "tavro-tool render failed" : "mutool draw failed");
            (oursNow ? a : b) = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(a);
        mine.push_back(a);
        other.push_back(b);
    }
    std::error_code ignored;
    std::filesystem::remove(path + "-ours-1.ppm", ignored);
    std::filesystem::remove(path + "-mutool-1.ppm", ignored);
    const double a = Median(mine), b = Median(other);
    state.counters["ours_ms"] = a * 1000;
    state.counters["mutool_ms"] = b * 1000;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    state.SetLabel(cmyk ? "function-based shading, DeviceCMYK" : "function-based shading, DeviceRGB");
}
BENCHMARK(RenderToolShading)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace render_tool_bench
