// The page drawing frame over a glyph table held in memory: every character
// of the 400-page text document of the font benchmarks (50 lines of about
// 80 characters a page in three fonts), handed to the collector, put into
// order, gridded for gutters and fed to the tokenizer, then the layout
// passes and the cell grid of each page. Compare with
// BM_MutoolDrawText400Pages, mutool's text extraction of that document.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morx/pdf/FontTrackers.h"
#include "tools/ReplayDrawer.h"

namespace frame_bench {

namespace Morx = Corvane::Morx;
using Tavro::Replay::TablePage;

constexpr int kFramePages = 400;
constexpr int kFrameLines = 50;

// The document's characters at the positions its content shows them, with
// an even advance of half the size (0.6 for Courier).
std::vector<TablePage> TextGlyphTable()
{
    const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed",
                           "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna"};
    const std::shared_ptr<Morx::Font> fonts[3] = {std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica"),
                                                  std::make_shared<Tavro::Replay::ReplayFont>(L"Times-Roman"),
                                                  std::make_shared<Tavro::Replay::ReplayFont>(L"Courier")};
    std::vector<TablePage> pages(kFramePages);
    unsigned k = 0;
    for (TablePage& page : pages) {
        page.width = 612;
        page.height = 792;
        std::uint32_t fontOf[3];
        for (int f = 0; f < 3; ++f) fontOf[f] = page.FontIndex(fonts[f]);
        for (int l = 0; l < kFrameLines; ++l) {
            std::string line;
            while (line.size() < 80) line += std::string(words[k++ % 18]) + " ";
            const double advance = l % 3 == 2 ? 6.0 : 5.0, y = 32.0 + 14.0 * l;
            double x = 40;
            for (const char c : line) {
                Tavro::Replay::TableGlyph g;
                g.character = wchar_t(c);
                g.box = {x, y, advance, 10};
                g.corners = {{x, y + 2}, {x + advance, y + 2}, {x, y - 8}};
                g.font = fontOf[l % 3];
                page.glyphs.push_back(g);
                x += advance;
            }
        }
        // Whole points all: the replay reads the half-size records.
        page.Pack();
    }
    return pages;
}

void BM_LayoutFrameText400Pages(benchmark::State& state)
{
    const std::vector<TablePage> pages = TextGlyphTable();
    const Morx::Options options;
    const Morx::DrawSettings settings(options);
    Tavro::Replay::ReplayDocument doc(options, pages);
    std::size_t tokens = 0;
    for (auto _ : state) {
        auto fontTrackers = std::make_shared<Morx::FontTrackers>();
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const auto page = doc.GetPage(std::uint32_t(p + 1));
            Tavro::Replay::ReplayDrawer drawer(&doc, page, pages[p]);
            const std::shared_ptr<Morx::Tokenizer> tokenizer = drawer.DrawPage(options, fontTrackers, settings, nullptr);
            tokenizer->MarkSelectedTokens({{0, 0, 612, 792}});
            tokenizer->RunLayoutPasses(0, options.GetLayoutSettings().layoutPassMode, 0);
            for (const Morx::Token* t = tokenizer->BuildCellGrid(page, 1, 0); t != nullptr; t = t->next) ++tokens;
            tokenizer->ReleaseTokens();
        }
    }
    benchmark::DoNotOptimize(tokens);
    state.SetItemsProcessed(state.iterations() * kFramePages * kFrameLines);
}
BENCHMARK(BM_LayoutFrameText400Pages)->Name("Layout/FrameText400Pages")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace frame_bench
