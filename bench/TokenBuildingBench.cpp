/*
 * Times a Tokenizer taking in a page of synthetic glyphs, with no PDF file parsed. The glyph list
 * is built once, before the timed loop; each iteration then makes a new Tokenizer and
 * FontTrackers, so no tokens carry over, and feeds the list through AddCharacter. A one-page stub
 * document and a stub font stand in for real ones. The second argument picks plain, boxed or
 * reversed input, and adding the boxes counts towards the measured time.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "morx/Document.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/FontTrackers.h"

namespace {

namespace Morx = Corvane::Morx;

class TokenBenchPage final : public Morx::Page {
public:
    explicit TokenBenchPage(Morx::Document* d) : Page(d, 1) {}
    // Tall enough for 300 lines set 12 apart (300 * 12 = 3600); the three sizes agree, so the page
    // counts as unrotated.
    Corvane::Bast::Size<Morx::Space> GetSize() const override { return {612, 3600}; }
    Corvane::Bast::Size<Morx::UnrotatedSpace> GetUnrotatedSize() const override { return {612, 3600}; }
    Corvane::Bast::Size<Morx::OriginalSpace> GetOriginalSize() const override { return {612, 3600}; }
};

class TokenBenchDocument final : public Morx::Document {
public:
    TokenBenchDocument() : Document(Morx::Options()) { pages.push_back(std::make_shared<TokenBenchPage>(this)); }
};

struct TokenBenchFont : Morx::Font {
    TokenBenchFont() { matchedFullName = L"Serif"; }
};

// Glyphs in lines of words (five letters and a space), fed in reading
// order; with arg 1 the page also holds filled boxes drawn after the text,
// one per 10 glyphs (10,000 for 100,000), each over a glyph; with arg 2 the
// glyphs come in reverse (the last line first, each line from its right
// end).
void BM_LayoutTokenize(benchmark::State& state)
{
    const int glyphs = int(state.range(0));
    const bool boxes = state.range(1) == 1;
    const int lines = 300;
    // Rounds down: 100,000 glyphs give 333 a line, so 99,900 are built.
    const int perLine = glyphs / lines;
    const int boxCount = glyphs / 10;
    auto font = std::make_shared<TokenBenchFont>();
    TokenBenchDocument doc;
    const Morx::Options options;
    std::vector<Morx::Tokenizer::GlyphInput> input;
    input.reserve(std::size_t(glyphs));
    for (int line = 0; line < lines; ++line)
        for (int k = 0; k < perLine; ++k) {
            Morx::Tokenizer::GlyphInput g;
            g.character = k % 6 == 5 ? L' ' : wchar_t(L'a' + (k * 7 + line) % 26);
            g.x = 10 + 1.5 * k;
            g.y = 20 + 12.0 * line;
            g.width = 1.4;
            g.height = 10;
            // Bottom left, bottom right and top left; y grows down the page, so the top is y minus
            // the height.
            g.corners = {g.x, g.y, g.x + g.width, g.y, g.x, g.y - g.height};
            g.drawValue = int(input.size()) + 1;
            g.font = font;
            input.push_back(g);
        }
    if (state.range(1) == 2) {
        std::reverse(input.begin(), input.end());
        // Draw values must follow the feeding order, so they are numbered again from 1 after the
        // reversal.
        for (std::size_t k = 0; k < input.size(); ++k) input[k].drawValue = int(k) + 1;
    }
    for (auto _ : state) {
        auto fonts = std::make_shared<Morx::FontTrackers>();
        Morx::Tokenizer tokenizer(doc.GetPage(1), options, fonts, Morx::DrawSettings(options));
        if (boxes)
            for (int b = 0; b < boxCount; ++b) {
                const Morx::Tokenizer::GlyphInput& g = input[std::size_t(b) * input.size() / std::size_t(boxCount)];
                // Glyph draw values end at or below glyphs, so starting at glyphs + 1 puts each
                // box after all the text.
                const int order = glyphs + 1 + b;
                tokenizer.boxAreas.push_back({g.x, g.y - g.height, g.x + g.width, g.y, order});
                const double right = g.x + g.width, top = g.y - g.height;
                tokenizer.boxOutlines.push_back({order, {{g.x, top}, {right, top}, {right, g.y}, {g.x, g.y}}});
            }
        // Each call also gets the next two characters, with 0 past the end of the input.
        for (std::size_t k = 0; k < input.size(); ++k)
            tokenizer.AddCharacter(input[k], k + 1 < input.size() ? input[k + 1].character : 0,
                                   k + 2 < input.size() ? input[k + 2].character : 0, false);
        benchmark::DoNotOptimize(tokenizer.lastToken);
    }
    state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(BM_LayoutTokenize)
    ->Name("Layout/Tokenize")
    ->Args({100000, 0})
    ->Args({200000, 0})
    ->Args({100000, 1})
    ->Args({200000, 1})
    ->Args({100000, 2})
    ->Args({200000, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
