// Whole-document text beside mutool's: `tavro-tool text FILE` and
// `mutool draw -F txt -o /dev/null FILE` as processes on the same file,
// the 400-page document of the font benchmarks and a 400-page article made
// by pdflatex at run time (Latin Modern in T1 encoding, compressed content,
// kerned TJ arrays, footnotes and inline mathematics; skipped when pdflatex
// is missing or fails). The argument is the processors each process may
// use: 1 is the single-thread comparison (the tool's page drawer then
// shares the one processor with its layout), 0 every processor the
// benchmark itself may use. A one-page map of 35,000 strokes (90,000 line
// segments, one line of text) shows the cost of the vector analysis that
// text extraction runs beside the text.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace font_bench {
const std::string& TextDocument();
}

namespace text_bench {

constexpr int kArticlePages = 400;

// The temporary folder of the article, removed at exit.
struct ArticleFolder {
    ArticleFolder()
        : path((std::filesystem::temp_directory_path() / ("tavro-text-bench-" + std::to_string(::getpid()))).string())
    {
    }
    ~ArticleFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    const std::string path;
};

// The LaTeX source: each page a heading, five paragraphs of about 90 words
// (with emphasis, bold words, a footnote on every third page and a bit of
// inline mathematics), then a page break, so that every page is full and
// there are exactly kArticlePages of them.
std::string ArticleSource()
{
    const char* words[] = {"lorem",   "ipsum",   "dolor",   "sit",     "amet",      "consectetur", "adipiscing",
                           "elit",    "sed",     "do",      "eiusmod", "tempor",    "incididunt",  "ut",
                           "labore",  "et",      "dolore",  "magna",   "aliqua",    "enim",        "ad",
                           "minim",   "veniam",  "quis",    "nostrud", "exercitation", "ullamco",  "laboris",
                           "nisi",    "aliquip", "ex",      "ea",      "commodo",   "consequat",   "office",
                           "fluffy",  "affine",  "waffle"};
    constexpr unsigned kWords = sizeof words / sizeof words[0];
    std::string tex = "\\documentclass[10pt]{article}\n\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n"
                      "\\usepackage[margin=1in]{geometry}\n\\pagestyle{plain}\n\\begin{document}\n";
    unsigned k = 0;
    for (int p = 0; p < kArticlePages; ++p) {
        tex += "\\section*{Section " + std::to_string(p + 1) + ": " + words[(7 * p) % kWords] + " " +
               words[(7 * p + 3) % kWords] + "}\n";
        for (int q = 0; q < 5; ++q) {
            for (int w = 0; w < 90; ++w) {
                const char* word = words[(k * 7 + k / kWords) % kWords];
                ++k;
                if (w == 0) tex += char(word[0] - 'a' + 'A') + std::string(word + 1);
                else if (w % 23 == 5) tex += std::string("\\emph{") + word + "}";
                else if (w % 31 == 9) tex += std::string("\\textbf{") + word + "}";
                else tex += word;
                if (w == 40 && q == 2) tex += " $x_{" + std::to_string(p) + "}^2 + y = " + std::to_string(k) + "$";
                if (w == 60 && q == 1 && p % 3 == 0) tex += "\\footnote{A note on " + std::string(word) + ".}";
                tex += w == 89 ? ".\n\n" : (w % 13 == 12 ? ", " : " ");
            }
        }
        tex += "\\clearpage\n";
    }
    tex += "\\end{document}\n";
    return tex;
}

// The article's path, or empty (why in reason) when it could not be made.
const std::string& ArticleDocument(std::string& reason)
{
    static const ArticleFolder folder;
    static std::string why;
    static const std::string path = [] {
        if (std::system("pdflatex -version >/dev/null 2>&1") != 0) {
            why = "pdflatex is not installed";
            return std::string();
        }
        std::filesystem::create_directories(folder.path);
        std::ofstream(folder.path + "/article.tex") << ArticleSource();
        const std::string command = "cd '" + folder.path +
                                    "' && pdflatex -interaction=nonstopmode -halt-on-error article.tex >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(folder.path + "/article.pdf")) {
            why = "pdflatex failed (texlive-latex-base, texlive-fonts-recommended and lmodern are needed)";
            return std::string();
        }
        return folder.path + "/article.pdf";
    }();
    reason = why;
    return path;
}

// The map's path: 35,000 short polylines of 2 or 3 segments over a Letter
// page, then a line of text, written uncompressed.
const std::string& MapDocument()
{
    static const ArticleFolder folder;
    static const std::string path = [] {
        std::filesystem::create_directories(folder.path);
        std::string content = "0.3 w 0 0 0 RG\n";
        std::uint32_t seed = 121;
        auto next = [&](int range) { return int((seed = seed * 1664525u + 1013904223u) >> 8) % range; };
        char buffer[64];
        for (int i = 0; i < 35000; ++i) {
            double x = 20 + next(57000) * 0.01, y = 20 + next(75000) * 0.01;
            std::snprintf(buffer, sizeof buffer, "%.2f %.2f m", x, y);
            content += buffer;
            for (int k = 0; k < 2 + (i % 7 < 4); ++k) {
                x += (next(1200) - 600) * 0.01, y += (next(1200) - 600) * 0.01;
                std::snprintf(buffer, sizeof buffer, " %.2f %.2f l", x, y);
                content += buffer;
            }
            content += " S\n";
        }
        content += "BT /F1 12 Tf 72 720 Td (Map of the roads) Tj ET\n";
        const std::string objects[] = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
            ">> >> >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
        std::string pdf = "%PDF-1.4\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < 5; ++i) {
            offsets.push_back(pdf.size());
            pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const std::size_t xref = pdf.size();
        pdf += "xref\n0 6\n0000000000 65535 f \n";
        for (std::size_t o : offsets) {
            std::snprintf(buffer, sizeof buffer, "%010zu 00000 n \n", o);
            pdf += buffer;
        }
        pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        std::ofstream(folder.path + "/map.pdf", std::ios::binary) << pdf;
        return folder.path + "/map.pdf";
    }();
    return path;
}

// Runs args as a process, on the first processor the benchmark may use
// when single; false when it fails.
bool RunProcess(const std::vector<std::string>& args, bool single)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (single) {
            cpu_set_t allowed, one;
            CPU_ZERO(&one);
            if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
                for (int c = 0; c < CPU_SETSIZE; ++c)
                    if (CPU_ISSET(c, &allowed)) {
                        CPU_SET(c, &one);
                        (void)::sched_setaffinity(0, sizeof one, &one);
                        break;
                    }
        }
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
            ::_exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Run(benchmark::State& state, const std::string& file, std::vector<std::string> args, const char* what)
{
    args.push_back(file);
    for (auto _ : state)
        if (!RunProcess(args, state.range(0) == 1)) {
            state.SkipWithError(what);
            return;
        }
}

bool HaveMutool(benchmark::State& state)
{
    if (std::system("mutool -v >/dev/null 2>&1") == 0) return true;
    state.SkipWithError("mutool is not installed");
    return false;
}

void BM_ToolText400Pages(benchmark::State& state)
{
    Run(state, font_bench::TextDocument(), {TAVRO_TOOL, "text"}, "tavro-tool text failed");
}
BENCHMARK(BM_ToolText400Pages)->Name("Text/Tool400Pages")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MutoolText400Pages(benchmark::State& state)
{
    if (HaveMutool(state))
        Run(state, font_bench::TextDocument(), {"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null"},
            "mutool draw failed");
}
BENCHMARK(BM_MutoolText400Pages)->Name("Text/Mutool400Pages")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToolTextPdflatex400Pages(benchmark::State& state)
{
    std::string reason;
    const std::string& file = ArticleDocument(reason);
    if (file.empty()) state.SkipWithError(reason.c_str());
    else Run(state, file, {TAVRO_TOOL, "text"}, "tavro-tool text failed");
}
BENCHMARK(BM_ToolTextPdflatex400Pages)->Name("Text/ToolPdflatex400Pages")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MutoolTextPdflatex400Pages(benchmark::State& state)
{
    std::string reason;
    const std::string& file = ArticleDocument(reason);
    if (file.empty()) state.SkipWithError(reason.c_str());
    else if (HaveMutool(state))
        Run(state, file, {"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null"}, "mutool draw failed");
}
BENCHMARK(BM_MutoolTextPdflatex400Pages)->Name("Text/MutoolPdflatex400Pages")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToolTextMap(benchmark::State& state) { Run(state, MapDocument(), {TAVRO_TOOL, "text"}, "tavro-tool text failed"); }
BENCHMARK(BM_ToolTextMap)->Name("Text/ToolMap")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MutoolTextMap(benchmark::State& state)
{
    if (HaveMutool(state))
        Run(state, MapDocument(), {"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null"}, "mutool draw failed");
}
BENCHMARK(BM_MutoolTextMap)->Name("Text/MutoolMap")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace text_bench
