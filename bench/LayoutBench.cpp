/*
 * Times layout code on generated input, with no file read. One benchmark works a line sorter
 * alone: it adds values, clusters them and then looks lines up, in page order or shuffled. The
 * other links number tokens into a tokenizer by hand, then marks them as selected, runs the layout
 * passes and builds the cell grid, in that order. A small document and page supply the sizes the
 * tokenizer works with. Both report items processed, so that runs of different size can be
 * compared by rate.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "morx/Document.h"
#include "morx/layout/LineSorter.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"

namespace {

// N adds over N / 10 distinct values, one cluster, then N look-ups of each
// kind. In page order (as a page's words come): ten words per line, the
// lines top to bottom, and the look-ups top to bottom near the lines; or
// shuffled (a fixed pseudo-random sequence), where every step lands
// somewhere else among the lines.
template <bool shuffled>
void BM_LayoutLineSorter(benchmark::State& state)
{
    // Has to be at least 10, or values would be 0 and the shuffled modulo would divide by zero.
    // With 100000 adds the values are 0, 7, 14 and so on up to 69993.
    const std::int64_t n = state.range(0);
    const std::uint32_t values = std::uint32_t(n / 10);
    for (auto _ : state) {
        Corvane::Morx::LineSorter sorter(false);
        // Set anew in each iteration, so that all of them run the same sequence. Values are taken
        // from x >> 8 because the lowest bits of such a generator repeat after few steps.
        std::uint32_t x = 12345;
        for (std::int64_t k = 0; k < n; ++k) {
            x = x * 1664525u + 1013904223u;
            const std::int32_t v = std::int32_t(shuffled ? (x >> 8) % values : std::uint32_t(k / 10)) * 7;
            sorter.Add(v, 1, 10, v % 500, v % 500 + 10, (x & 16) != 0, 2, 10.0);
        }
        sorter.Cluster(3);
        std::int64_t sum = 0;
        for (std::int64_t k = 0; k < n; ++k) {
            x = x * 1664525u + 1013904223u;
            // In page order the look-up stays within 3 of a point that moves down with k: k = 25
            // gives 17 - 3 to 17 + 3, near the lines at 14 and 21. The first ones can be negative.
            const std::int32_t v = shuffled ? std::int32_t((x >> 8) % (values * 7))
                                            : std::int32_t(k * 7 / 10) + std::int32_t((x >> 8) % 7) - 3;
            sum += sorter.GetLineWithValue(v).Validate().value;
            sum += sorter.GetClosestLineIndex(v, (k & 1) != 0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LayoutLineSorter<false>)->Name("Layout/LineSorter")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutLineSorter<true>)
    ->Name("Layout/LineSorter/shuffled")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// Supplies the page's sizes only. All three agree, so no rotation comes in.
class PassesBenchPage final : public Corvane::Morx::Page {
public:
    PassesBenchPage(Corvane::Morx::Document* d, double height) : Page(d, 1), height(height) {}
    Corvane::Bast::Size<Corvane::Morx::Space> GetSize() const override { return {5000, height}; }
    Corvane::Bast::Size<Corvane::Morx::UnrotatedSpace> GetUnrotatedSize() const override { return {5000, height}; }
    Corvane::Bast::Size<Corvane::Morx::OriginalSpace> GetOriginalSize() const override { return {5000, height}; }

private:
    double height;
};

class PassesBenchDocument final : public Corvane::Morx::Document {
public:
    explicit PassesBenchDocument(double height) : Document(Corvane::Morx::Options())
    {
        pages.push_back(std::make_shared<PassesBenchPage>(this, height));
    }
};

// Rows x 60 right-aligned numbers of 1 to 7 digits, 10-point text drawn row
// by row; the passes, then the cell grid.
void BM_LayoutPasses(benchmark::State& state)
{
    namespace Morx = Corvane::Morx;
    const int rows = int(state.range(0));
    constexpr int columns = 60;
    // Rows lie 14 apart from 50 on: 200 rows give a height of 2900, with the last row at 2836. The
    // last column ends at 4800, within the width of 5000.
    PassesBenchDocument doc(14.0 * rows + 100);
    const Morx::Options options;
    std::unique_ptr<Morx::Tokenizer> held;
    for (auto _ : state) {
        // Making and deleting the tokens is not measured.
        state.PauseTiming();
        held = std::make_unique<Morx::Tokenizer>(doc.GetPage(1), options, nullptr, Morx::DrawSettings(options));
        Morx::Tokenizer& tokenizer = *held;
        Morx::Token* last = nullptr;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                static constexpr int kLimits[7] = {10, 100, 1000, 10000, 100000, 1000000, 10000000};
                // The column limits the digits: row 1, column 2 gives 217377 % 1000 = 377, which
                // ends at 240 and, at 5 a digit, starts at 225.
                const std::wstring text = std::to_wstring((r * 7919 + c * 104729) % kLimits[c % 7]);
                const float right = 80.0f * float(c + 1), y = 50.0f + 14.0f * float(r);
                auto* t = new Morx::TextToken(right - 5.0f * float(text.size()), right, y, y - 10, false);
                for (std::size_t k = 0; k < text.size(); ++k) t->AddCharBack(text[k], 2, t->x1 + 5.0f * float(k), {}, false);
                t->rightEdge = t->finalRightEdge = right;
                t->excluded = false;
                t->fontId = 2;
                t->fontSize = 10;
                t->avgCharWidth = 5;
                t->isNumber = true;
                // The list is joined by hand, so previous, next, firstToken and lastToken must
                // agree before the passes run.
                t->link = last;
                t->previous = last;
                if (last) last->next = t;
                else tokenizer.firstToken = t;
                last = t;
            }
        tokenizer.lastToken = last;
        state.ResumeTiming();
        tokenizer.MarkSelectedTokens({{0, 0, 5000, 14.0 * rows + 100}});
        tokenizer.RunLayoutPasses(0, 0, 0);
        benchmark::DoNotOptimize(tokenizer.BuildCellGrid(doc.GetPage(1), 1, 0));
        state.PauseTiming();
        held.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows * columns);
}
BENCHMARK(BM_LayoutPasses)->Name("Layout/Passes")->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
