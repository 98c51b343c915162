// The text editing layer on a dense page of about 5,000 glyphs (100 lines
// of three strings each, the middle one in another font, so about 300 text
// blocks): the blocks with their lines and glyph records, and the
// quadrilaterals of the whole page, beside `pdftotext -bbox` on the same
// page. Argument 0: one text object of 100 lines; 1: every word in a text
// object of its own. Targets: under 50 ms and 200 ms, within twice pdftotext's time.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/ContentEditor.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/dal/TextBlock.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

std::string DensePage()
{
    std::string content = "BT /F1 7 Tf 9 TL 30 760 Td ";
    const std::string words = "lorem ipsum dolor sit amet consectetur adipiscing";
    std::size_t glyphs = 0;
    for (int line = 0; line < 100; ++line) {
        content += "[(" + words.substr(0, 20) + ") -120 (" + words.substr(20, 5) + ")] TJ /F2 7 Tf (" +
                   words.substr(25, 10) + ") Tj /F1 7 Tf (" + words.substr(35) + ") Tj T* ";
        glyphs += words.size();
    }
    content += "ET";
    (void)glyphs;
    return Bench::AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    });
}

// The same glyphs with every word in a text object of its own, as many
// producers write them (about 1,000 blocks).
std::string DenseWordsPage()
{
    std::string content;
    const std::string words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet ", "consectetur ", "adipiscing ", "elit "};
    for (int line = 0; line < 100; ++line) {
        double x = 30;
        for (int w = 0; w < 8 && x < 560; ++w) {
            content += "BT /F" + std::to_string(1 + w % 2) + " 7 Tf " + std::to_string(x) + " " +
                       std::to_string(760 - 7.5 * line) + " Td (" + words[w] + ") Tj ET ";
            x += 4.2 * words[w].size();
        }
    }
    return Bench::AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    });
}

const std::string& DensePath(int kind)
{
    static const Bench::TempPdf lines("text-edit-bench", DensePage());
    static const Bench::TempPdf words("text-edit-words-bench", DenseWordsPage());
    return kind == 0 ? lines.path : words.path;
}

struct OpenPage {
    explicit OpenPage(int kind)
        : doc(std::make_shared<IO::File>(Corvane::Bast::U8ToU16(DensePath(kind)), false, true), nullptr, nullptr,
              nullptr)
    {
        auto lock = doc.Lock();
        page = doc.GetPage(1);
        // The content is read once and cached by the core, as on screen.
        std::vector<std::shared_ptr<DAL::TextBlock>> blocks;
        page->GetContentEditor()->GetTextBlocks(blocks);
    }
    DAL::Document doc;
    std::shared_ptr<DAL::Page> page;
};

void TextBlocksDensePage(benchmark::State& state)
{
    Bench::DalLibrary library;
    OpenPage open(static_cast<int>(state.range(0)));
    auto lock = open.doc.Lock();
    std::size_t glyphs = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<DAL::TextBlock>> blocks;
        open.page->GetContentEditor()->GetTextBlocks(blocks);
        std::list<DAL::TextBlock::Line> lines;
        glyphs = 0;
        for (const auto& block : blocks) {
            block->GetLines(lines);
            for (const auto& line : lines) glyphs += line.chars.size();
        }
        benchmark::DoNotOptimize(glyphs);
    }
    state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(TextBlocksDensePage)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

void QuadPointsDensePage(benchmark::State& state)
{
    Bench::DalLibrary library;
    OpenPage open(static_cast<int>(state.range(0)));
    auto lock = open.doc.Lock();
    std::vector<DAL::Page::QuadPoint> points;
    std::vector<DAL::Page::QuadExtent> extents;
    for (auto _ : state) {
        open.page->GetAnnotQuadPoints(DAL::PageRect(0, 0, 612, 792), true, points, extents);
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["quads"] = static_cast<double>(points.size() / 4);
}
BENCHMARK(QuadPointsDensePage)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

void PdftotextBboxDensePage(benchmark::State& state)
{
    Bench::TimeProgram(state, "pdftotext",
                       "pdftotext -bbox '" + DensePath(static_cast<int>(state.range(0))) + "' /dev/null");
}
BENCHMARK(PdftotextBboxDensePage)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

}  // namespace
