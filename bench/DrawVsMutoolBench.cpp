// Drawing generated documents at 100 dpi on this thread through
// Page::Render (as `tavro-tool render` draws them) into PPM files, beside
// `mutool draw -r 100` of the same file and pages into PPM files. Each
// iteration times both on the wall, in alternating order (ours first on the
// even ones); the benchmark's time is ours, and the counters give the
// medians of both and their ratio. Our time includes opening the document
// and writing the files, as mutool's includes its start, reading and
// writing. The documents: 40 text pages in an embedded Type 1 font and 40
// in an embedded TrueType font, 5 pages of a large RGB JPEG and 5 of a
// large CMYK JPEG (also read inverted through its Decode), 5 pages of
// curves, dashes and axial and radial
// gradients, and one page of nested rectangular clips around curves. They
// are made in the temporary folder on first use and removed at exit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bast/Strings.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/dal/render/Renderer.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace draw_vs_mutool_bench {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;

constexpr double kDpi = 100;

std::string Stream(const std::string& entries, const std::string& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string ReadBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A deterministic sequence in [0, 1).
struct Lcg {
    std::uint32_t s = 12345;
    double Next()
    {
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / double(1u << 24);
    }
};

// Objects 1 and 2 (catalog and page tree over the letter size) before the
// pages; each page is given as its content and resources and gets its page
// object and content stream after the shared objects (numbered from 3).
std::string Document(const std::vector<std::string>& shared, const std::vector<std::string>& contents,
                     const std::vector<std::string>& resources)
{
    const std::size_t first = 3 + shared.size();
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) kids += std::to_string(first + 2 * i) + " 0 R ";
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
                " /MediaBox [0 0 612 792] >>";
    bodies.insert(bodies.end(), shared.begin(), shared.end());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(first + 2 * i + 1) +
                         " 0 R /Resources << " + resources[i] + " >> >>");
        bodies.push_back(Stream("", contents[i]));
    }
    return Tavro::Bench::AssemblePdf(bodies);
}

// --- text ------------------------------------------------------------------

constexpr int kTextPages = 40;

// 50 lines of 10-point running text per page in font /F1, by Tj and TJ.
std::vector<std::string> TextContents()
{
    const char* words[] = {"lorem", "ipsum", "dolor", "sit",    "amet",   "consectetur", "adipiscing", "elit",
                           "sed",   "do",    "eiusmod", "tempor", "incididunt", "ut",        "labore",     "et",
                           "dolore", "magna", "Aliqua", "Quis",   "Nostrud",    "Exercitation"};
    std::vector<std::string> pages;
    unsigned k = 0;
    for (int p = 0; p < kTextPages; ++p) {
        std::string content = "BT /F1 10 Tf 12 TL 54 750 Td\n";
        for (int l = 0; l < 58; ++l) {
            std::string line;
            while (line.size() < 86) line += std::string(words[k++ % 22]) + " ";
            content += l % 2 ? "[(" + line.substr(0, 43) + ") -150 (" + line.substr(43) + ")] TJ T*\n"
                             : "(" + line + ") Tj T*\n";
        }
        pages.push_back(content + "ET\n");
    }
    return pages;
}

// An embedded Type 1 font from the URW base 35 (its own encoding, widths
// from its metrics file), or the empty string when it is not installed.
std::string Type1TextDocument()
{
    const std::string font = ReadBytes("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1");
    const std::string afm = ReadBytes("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.afm");
    const auto eexec = font.find("eexec");
    if (font.empty() || afm.empty() || eexec == std::string::npos) return {};
    std::size_t clear = eexec + 5;
    while (clear < font.size() && (font[clear] == '\r' || font[clear] == '\n')) ++clear;
    const auto zeros = font.find(std::string(64, '0'), clear);
    if (zeros == std::string::npos) return {};
    std::vector<int> widths(95, 0);
    std::istringstream lines(afm);
    for (std::string line; std::getline(lines, line);) {
        int code = 0, wx = 0;
        if (std::sscanf(line.c_str(), "C %d ; WX %d", &code, &wx) == 2 && code >= 32 && code <= 126)
            widths[std::size_t(code - 32)] = wx;
    }
    std::string list;
    for (const int w : widths) list += std::to_string(w) + " ";
    const std::vector<std::string> shared = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FirstChar 32 /LastChar 126 /Widths [" + list +
            "] /FontDescriptor 4 0 R >>",
        "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags 34 /FontBBox [-168 -281 1000 924] "
        "/ItalicAngle 0 /Ascent 683 /Descent -217 /CapHeight 662 /StemV 80 /FontFile 5 0 R >>",
        Stream("/Length1 " + std::to_string(clear) + " /Length2 " + std::to_string(zeros - clear) + " /Length3 " +
                   std::to_string(font.size() - zeros),
               font)};
    return Document(shared, TextContents(), std::vector<std::string>(kTextPages, "/Font << /F1 3 0 R >>"));
}

// An embedded TrueType font (Liberation Mono: every width 600), or the
// empty string when it is not installed.
std::string TrueTypeTextDocument()
{
    const std::string font = ReadBytes("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf");
    if (font.empty()) return {};
    std::string list;
    for (int i = 32; i <= 126; ++i) list += "600 ";
    const std::vector<std::string> shared = {
        "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationMono /FirstChar 32 /LastChar 126 /Widths [" + list +
            "] /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>",
        "<< /Type /FontDescriptor /FontName /LiberationMono /Flags 33 /FontBBox [-49 -300 650 833] "
        "/ItalicAngle 0 /Ascent 833 /Descent -300 /CapHeight 659 /StemV 80 /FontFile2 5 0 R >>",
        Stream("/Length1 " + std::to_string(font.size()), font)};
    return Document(shared, TextContents(), std::vector<std::string>(kTextPages, "/Font << /F1 3 0 R >>"));
}

// --- photos ----------------------------------------------------------------

constexpr int kPhotoPages = 5;
constexpr int kPhotoW = 2400, kPhotoH = 1600;

// A photo-like picture (smooth waves and fine noise) in JPEG at quality
// 85, in RGB or CMYK.
std::string PhotoJpeg(bool cmyk)
{
    const int channels = cmyk ? 4 : 3;
    std::vector<unsigned char> row(std::size_t(kPhotoW) * channels);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kPhotoW;
    c.image_height = kPhotoH;
    c.input_components = channels;
    c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    Lcg noise;
    for (int y = 0; y < kPhotoH; ++y) {
        for (int x = 0; x < kPhotoW; ++x)
            for (int k = 0; k < channels; ++k) {
                const double wave = 0.5 + 0.25 * std::sin(x * (0.004 + 0.002 * k) + y * 0.003 * (k + 1)) +
                                    0.2 * std::cos(std::hypot(x - 1200.0, y - 800.0) * 0.01 * (k + 1));
                row[std::size_t(x) * channels + k] =
                    (unsigned char)std::clamp(int((wave + 0.03 * (noise.Next() - 0.5)) * 255), 0, 255);
            }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// Each page draws its own copy of the image (one object per page) over most
// of the page, about 2.9 times the output's pixels across. inverted: a CMYK
// image whose Decode reads every ink as 1 - v (as inverted CMYK JPEGs come).
std::string PhotoDocument(bool cmyk, bool inverted = false)
{
    const std::string jpeg = PhotoJpeg(cmyk);
    std::vector<std::string> shared, contents, resources;
    for (int p = 0; p < kPhotoPages; ++p) {
        shared.push_back(Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(kPhotoW) + " /Height " +
                                    std::to_string(kPhotoH) + " /ColorSpace /Device" + (cmyk ? "CMYK" : "RGB") +
                                    " /BitsPerComponent 8 /Filter /DCTDecode" +
                                    (inverted ? " /Decode [1 0 1 0 1 0 1 0]" : ""),
                                jpeg));
        contents.push_back("q 576 0 0 384 18 300 cm /Im0 Do Q");
        resources.push_back("/XObject << /Im0 " + std::to_string(3 + p) + " 0 R >>");
    }
    return Document(shared, contents, resources);
}

// --- vectors ---------------------------------------------------------------

constexpr int kVectorPages = 5;

// Per page: 600 stroked curves of varied widths and colours, 200 dashed
// curves, 150 filled closed curves (even-odd and non-zero), 4 axial and 4
// radial gradients painted by `sh` inside curved clips and a page-size
// gradient pattern under a filled path.
std::string VectorDocument()
{
    Lcg r;
    // A curve's points lie near its start, so that strokes cover little of
    // the page each, as a drawing's do.
    double ax = 0, ay = 0;
    auto Start = [&] {
        ax = 40 + r.Next() * 532;
        ay = 40 + r.Next() * 712;
        return Num(ax) + " " + Num(ay);
    };
    auto Near = [&] {
        const double x = ax - 60 + r.Next() * 120;
        return Num(x) + " " + Num(ay - 60 + r.Next() * 120);
    };
    const std::vector<std::string> shared = {
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.9 0.2 0.1] /C1 [0.1 0.3 0.9] /N 1 >> >>",
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0.3 0.3 0 0.5 0.5 1] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0.6] /C1 [0.1 0.5 0.2] /N 1.5 >> >>",
        "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 792] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.95 0.95 1] /C1 [1 0.9 0.8] /N 1 >> >> >>"};
    std::vector<std::string> contents;
    for (int p = 0; p < kVectorPages; ++p) {
        std::string c = "/Pattern cs /P0 scn 10 10 m 300 900 600 -100 602 782 c 10 782 l h f\n";
        // (Each piece is appended in turn: the order of the random draws
        // stays fixed.)
        for (int i = 0; i < 600; ++i) {
            c += Num(r.Next()) + " ";
            c += Num(r.Next()) + " ";
            c += Num(r.Next()) + " RG ";
            c += Num(0.3 + r.Next() * 3) + " w ";
            c += Start() + " m ";
            for (int k = 0; k < 3; ++k) c += Near() + " ";
            c += "c S\n";
        }
        c += "[6 3 1 3] 0 d 1 J\n";
        for (int i = 0; i < 200; ++i) {
            c += Num(r.Next()) + " g ";
            c += Num(0.5 + r.Next() * 2) + " w ";
            c += Start() + " m ";
            for (int k = 0; k < 3; ++k) c += Near() + " ";
            c += "c " + Near() + " l S\n";
        }
        c += "[] 0 d 0 J\n";
        for (int i = 0; i < 150; ++i) {
            const double cx = 40 + r.Next() * 532, cy = 40 + r.Next() * 712, s = 10 + r.Next() * 40;
            c += Num(r.Next()) + " " + Num(r.Next()) + " " + Num(r.Next()) + " rg " + Num(cx - s) + " " + Num(cy) +
                 " m " + Num(cx - s) + " " + Num(cy + s) + " " + Num(cx + s) + " " + Num(cy + s) + " " + Num(cx + s) +
                 " " + Num(cy) + " c " + Num(cx + s) + " " + Num(cy - 2 * s) + " " + Num(cx - 2 * s) + " " +
                 Num(cy - s) + " " + Num(cx) + " " + Num(cy + 0.5 * s) + " c h " + (i % 2 ? "f*" : "f") + "\n";
        }
        for (int i = 0; i < 8; ++i) {
            const double x = 30 + (i % 4) * 140, y = 60 + (i / 4) * 340, s = 120;
            c += "q " + Num(x) + " " + Num(y) + " m " + Num(x + s) + " " + Num(y - 30) + " " + Num(x + s + 20) + " " +
                 Num(y + s) + " " + Num(x) + " " + Num(y + s) + " c h W n " + Num(s) + " 0 0 " + Num(s) + " " +
                 Num(x) + " " + Num(y) + " cm " + (i < 4 ? "/Sh0" : "/Sh1") + " sh Q\n";
        }
        contents.push_back(c);
    }
    return Document(shared, contents,
                    std::vector<std::string>(kVectorPages, "/Shading << /Sh0 3 0 R /Sh1 4 0 R >> "
                                                           "/Pattern << /P0 5 0 R >>"));
}

// --- clips -----------------------------------------------------------------

// One page of groups of `depth` nested rectangular clips (`q x y w h re W
// n`, each inside the one before, the innermost about a third of the
// outermost's size), five stroked curves at each level, all the levels
// closed at the end of the group; clips counts the clips. A depth of
// thousands keeps every clip of the page in force at once.
std::string ClipsDocument(int clips, int depth)
{
    Lcg r;
    const double shrink = std::pow(0.35, 1.0 / depth);
    std::string c = "0.5 w\n";
    for (int g = 0; g < clips / depth; ++g) {
        double w = depth > 8 ? 500 : 40 + r.Next() * 80, h = depth > 8 ? 700 : 40 + r.Next() * 80;
        double x = depth > 8 ? 56 : 10 + r.Next() * 480, y = depth > 8 ? 46 : 10 + r.Next() * 660;
        for (int level = 0; level < depth; ++level) {
            c += "q " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " re W n ";
            c += Num(r.Next()) + " ";
            c += Num(r.Next()) + " ";
            c += Num(r.Next()) + " RG\n";
            for (int i = 0; i < 5; ++i) {
                double p[8];
                for (int k = 0; k < 8; ++k) p[k] = r.Next();
                c += Num(x - 10 + p[0] * (w + 20)) + " " + Num(y - 10 + p[1] * (h + 20)) + " m " + Num(x + p[2] * w) +
                     " " + Num(y + p[3] * h) + " " + Num(x + p[4] * w) + " " + Num(y + p[5] * h) + " " +
                     Num(x - 10 + p[6] * (w + 20)) + " " + Num(y - 10 + p[7] * (h + 20)) + " c S\n";
            }
            x += w * (1 - shrink) / 2;
            y += h * (1 - shrink) / 2;
            w *= shrink;
            h *= shrink;
        }
        for (int level = 0; level < depth; ++level) c += "Q ";
        c += "\n";
    }
    return Document({}, {c}, {""});
}

// --- running ---------------------------------------------------------------

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Opens the file and draws every page to OUT-N.ppm as `tavro-tool render
// --dpi 100` does (RGB, the crop box, the page's rotation).
void DrawOurs(const std::string& path, const std::string& out)
{
    auto doc = std::make_unique<DAL::Document>(std::make_shared<IO::File>(Corvane::Bast::U8ToU16(path), false, true),
                                               nullptr, nullptr, nullptr);
    auto lock = doc->Lock();
    DAL::Rendering::Renderer::RenderOptions options;
    options.pageRendering = true;
    std::vector<unsigned char> pixels;
    for (std::uint32_t n = 1; n <= doc->GetPageCount(); ++n) {
        const auto page = doc->GetPage(n);
        const DAL::PageRect box = page->GetCropBox();
        const DAL::PageRotation rotation = page->GetRotation();
        auto w = unsigned(std::ceil((box.x1 - box.x0) * kDpi / 72 - 1e-9));
        auto h = unsigned(std::ceil((box.y1 - box.y0) * kDpi / 72 - 1e-9));
        if (rotation.Get() == 90 || rotation.Get() == 270 || rotation.Get() == -90) std::swap(w, h);
        // The renderer fills the page's paper first, as the tool leaves it.
        pixels.resize(std::size_t(w) * h * 3);
        page->Render(pixels.data(), w, h, 3, {}, false, -std::int64_t(w) * 3, box, box, rotation, 2, &options, 0,
                     nullptr);
        const std::string name = out + "-" + std::to_string(n) + ".ppm";
        // A new file, as the tool and mutool write one.
        std::error_code ignored;
        std::filesystem::remove(name, ignored);
        if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
            std::fprintf(f, "P6\n%u %u\n255\n", w, h);
            std::fwrite(pixels.data(), 1, pixels.size(), f);
            std::fclose(f);
        }
    }
}

void RemoveOutputs(const std::string& out, int pages)
{
    std::error_code ignored;
    for (int n = 1; n <= pages; ++n) {
        std::filesystem::remove(out + "-" + std::to_string(n) + ".ppm", ignored);
        std::filesystem::remove(out + "-mutool-" + std::to_string(n) + ".ppm", ignored);
    }
}

void DrawBesideMutool(benchmark::State& state, const Tavro::Bench::TempPdf* file, int pages, const char* label)
{
    if (std::system("mutool -v >/dev/null 2>&1") != 0) {
        state.SkipWithError("mutool is not installed");
        return;
    }
    if (!file) {
        state.SkipWithError("the font to embed is not installed");
        return;
    }
    Tavro::Bench::DalLibrary library;
    const std::string out = file->path + "-out";
    const std::string command = "mutool draw -q -r 100 -o '" + out + "-mutool-%d.ppm' '" + file->path + "' 1-" +
                                std::to_string(pages) + " >/dev/null 2>&1";
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        double mine = 0, other = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = std::chrono::steady_clock::now();
            if ((turn == 0) == (ours.size() % 2 == 0)) {
                DrawOurs(file->path, out);
                mine = Seconds(start);
            } else {
                if (std::system(command.c_str()) != 0) state.SkipWithError("mutool draw failed");
                other = Seconds(start);
            }
        }
        state.SetIterationTime(mine);
        ours.push_back(mine);
        theirs.push_back(other);
    }
    RemoveOutputs(out, pages);
    const double a = Median(ours), b = Median(theirs);
    state.counters["ours_ms"] = a * 1000;
    state.counters["mutool_ms"] = b * 1000;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    state.SetLabel(label);
}

// A file made on first use, or null when its input (a font) is missing.
const Tavro::Bench::TempPdf* Made(const char* name, const std::string& bytes)
{
    return bytes.empty() ? nullptr : new Tavro::Bench::TempPdf(name, bytes);
}

void DrawVsMutoolText(benchmark::State& state)
{
    static const std::unique_ptr<const Tavro::Bench::TempPdf> type1(Made("speed-type1", Type1TextDocument()));
    static const std::unique_ptr<const Tavro::Bench::TempPdf> truetype(Made("speed-truetype", TrueTypeTextDocument()));
    const bool t1 = state.range(0) == 0;
    DrawBesideMutool(state, (t1 ? type1 : truetype).get(), kTextPages,
                     t1 ? "40 pages, embedded Type 1" : "40 pages, embedded TrueType");
}
BENCHMARK(DrawVsMutoolText)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// 0 RGB, 1 CMYK, 2 CMYK read inverted through its Decode.
void DrawVsMutoolPhoto(benchmark::State& state)
{
    const int which = int(state.range(0));
    static const Tavro::Bench::TempPdf rgb("speed-photo-rgb", PhotoDocument(false));
    static const Tavro::Bench::TempPdf cmykFile("speed-photo-cmyk", PhotoDocument(true));
    static const Tavro::Bench::TempPdf inverted("speed-photo-cmyk-inverted", PhotoDocument(true, true));
    const Tavro::Bench::TempPdf* files[] = {&rgb, &cmykFile, &inverted};
    const char* labels[] = {"5 pages, 2400x1600 RGB JPEG", "5 pages, 2400x1600 CMYK JPEG",
                            "5 pages, 2400x1600 CMYK JPEG, Decode 1 0"};
    DrawBesideMutool(state, files[which], kPhotoPages, labels[which]);
}
BENCHMARK(DrawVsMutoolPhoto)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void DrawVsMutoolVector(benchmark::State& state)
{
    static const Tavro::Bench::TempPdf file("speed-vector", VectorDocument());
    DrawBesideMutool(state, &file, kVectorPages, "5 pages, curves, dashes, gradients");
}
BENCHMARK(DrawVsMutoolVector)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void DrawVsMutoolClips(benchmark::State& state)
{
    const int clips = int(state.range(0)), depth = int(state.range(1));
    static std::map<std::pair<int, int>, std::unique_ptr<const Tavro::Bench::TempPdf>> files;
    auto& file = files[{clips, depth}];
    if (!file)
        file = std::make_unique<const Tavro::Bench::TempPdf>(
            "speed-clips-" + std::to_string(clips) + "-" + std::to_string(depth), ClipsDocument(clips, depth));
    DrawBesideMutool(state, file.get(), 1,
                     depth > 8 ? "1 page, one chain of nested rectangular clips, 5 curves each"
                               : "1 page, groups of 8 nested rectangular clips, 5 curves each");
}
BENCHMARK(DrawVsMutoolClips)
    ->Args({2000, 8})
    ->Args({2000, 2000})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace draw_vs_mutool_bench
