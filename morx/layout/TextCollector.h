#pragma once
// The characters of one drawing pass. The text-showing operator hands every
// shown character to the page's collector; at the end of the pass the
// collector puts them into reading order, finds the white gutters between
// text columns and feeds them, in that order, to the tokenizer's
// per-character builder. A collector lives from the start of a page's
// drawing to the end of its completion step, on the drawing thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bast/Error.h"

#include "morx/Spaces.h"
#include "morx/layout/TextToken.h"

namespace Corvane::Morx {

class Font;
class Options;
class Tokenizer;

// A character's box: x its left edge, y its lower edge, y - height its upper
// edge (y grows downwards).
struct CollectedBox {
    double x{0};
    double y{0};
    double width{0};
    double height{0};
};

struct CollectedGlyph {
    CollectedGlyph() = default;
    // A record whose every field its maker sets right away: made in place
    // without the clearing of the whole record that a value-initialised one
    // gets (the stores of the initialisers below then go as dead ones).
    struct Unfilled {};
    explicit CollectedGlyph(Unfilled) {}
    CollectedGlyph(wchar_t character, const CollectedBox& box, int rotation, const GlyphGeometry& corners,
                   int drawValue, std::uint32_t colour, const std::shared_ptr<Font>* font, float stretch = 1.0f)
        : box(box), character(character), rotation(rotation), corners(corners), font(font), drawValue(drawValue),
          colour(colour), stretch(stretch)
    {
    }

    // What the walks over all of a page's records read first (the box,
    // the character and its rotation: 40 bytes together), and no padding
    // anywhere: 112 bytes a record.
    CollectedBox box;
    wchar_t character{0};
    int rotation{0};
    GlyphGeometry corners;
    // The font, held by the collector that took the character (one
    // reference per font, not per character); never null, pointing at an
    // empty pointer for none.
    const std::shared_ptr<Font>* font{&noFont};
    int drawValue{0};
    std::uint32_t colour{0xff000000u};
    // How much wider than tall the glyph's em is drawn along its line: the
    // horizontal scaling and any stretch of the matrices (1 when drawn
    // alike both ways). The builder judges widths and gaps against sizes
    // stretched by it.
    float stretch{1.0f};
    inline static const std::shared_ptr<Font> noFont{};
};

// One cell per square point of the page, row by row.
class GutterGrid {
public:
    GutterGrid() = default;
    ~GutterGrid();
    GutterGrid(const GutterGrid&) = delete;
    GutterGrid& operator=(const GutterGrid&) = delete;

    enum Cell : std::uint8_t { empty = 0, ink = 1, gutter = 2, blankRow = 3, space = 4 };

    // Takes the truncated page size, all cells empty and the touched
    // rectangle empty; false (and no cells) when the size is not finite, is
    // negative or needs more than `maxCells` cells.
    bool Create(double pageWidth, double pageHeight);
    bool IsValid() const { return !cells.empty(); }
    bool IsTouched() const { return minCol <= maxCol && minRow <= maxRow; }
    // Column by column: the scans walk down the columns.
    Cell At(int x, int y) const { return Cell(cells[std::size_t(x) * std::size_t(stride) + std::size_t(y)]); }
    void Set(int x, int y, Cell c) { cells[std::size_t(x) * std::size_t(stride) + std::size_t(y)] = c; }
    // Cell (x, y) is CellData()[x * stride + y].
    std::uint8_t* CellData() { return cells.data(); }
    void FindGutters(int threshold, bool reduced);
    // Whether FindGutters marked any gutter cell (pruning may have taken
    // them all again); without one no cell is a gutter.
    bool MayHaveGutters() const { return markedGutters; }
    // Whether any of columns from..to (inside the touched columns) holds a
    // gutter cell, from counts kept by FindGutters.
    bool ColumnsHaveGutter(int from, int to) const
    {
        return gutterColumnsBefore[std::size_t(to - minCol + 1)] != gutterColumnsBefore[std::size_t(from - minCol)];
    }

    // The columns whose ink leaves no run long enough to become a gutter
    // are passed by the run marker (on), or walked like the others (off;
    // for checks).
    bool passShortRuns{true};
    // The columns the last FindGutters passed so.
    int passedColumns{0};
    // The column settling takes the widest vector steps where the processor
    // has them (on), or the narrower ones (off; for checks).
    bool widestVectors{true};
    // Per row of the touched rectangle, whether it holds ink, as the
    // painting found it from its spans (inkedRowsKnown); FindGutters reads
    // every touched cell for it otherwise.
    std::vector<std::uint8_t> inkedRows;
    bool inkedRowsKnown{false};

    // Above this many cells the gutter analysis is left out.
    static constexpr std::uint64_t maxCells = 16u << 20;

    int width{0};
    int height{0};
    int minCol{0};
    int maxCol{0};
    int minRow{0};
    int maxRow{0};
    // H + 5: the cells of one column.
    int stride{0};

private:
    // Per row of the touched rectangle: whether it holds ink in any column.
    std::vector<std::uint8_t> InkedRows() const;
    // The painting's marks when it left them, else InkedRows().
    std::vector<std::uint8_t> RowsWithInk();
    // The column's rows without ink in any column take the blank-row mark
    // (keep holds 0xff for the rows with ink, 0 for the others; anyBlank:
    // some row is blank), and its aligned spaces become white, its other
    // spaces ink; whether the column is then known to hold no empty cell.
    bool SettleColumn(int x, const std::vector<std::uint8_t>& keep, bool anyBlank,
                      const std::vector<std::size_t>& bandStarts, int threshold, int minRun);
    // The whitening of the column's space runs from row r (its first space)
    // on, once its blank rows are marked.
    void WhitenRuns(std::uint8_t* column, std::size_t r, const std::vector<std::size_t>& bandStarts, int threshold,
                    int minRun);
    // Marks the column's gutter runs; whether any gutter was marked.
    class RunMarker;
    // Both read the columns the run marker marked a gutter in alone (by
    // x - minCol, nonzero for those): no other column holds one.
    void PruneUnconfirmed(const std::vector<std::uint8_t>& gutterColumns);
    void CountGutterColumns(const std::vector<std::uint8_t>& gutterColumns);
    std::vector<std::uint8_t> cells;
    // gutterColumnsBefore[c - minCol]: touched columns left of c with a
    // gutter cell.
    std::vector<int> gutterColumnsBefore;
    bool markedGutters{false};
};

// What goes along with one character to the tokenizer.
struct FedGlyph {
    const CollectedGlyph* glyph{nullptr};
    bool gutterLeft{false};
    wchar_t nextChar{0};
    wchar_t nextNonSpaceChar{0};
};

class TextCollector {
public:
    TextCollector();
    ~TextCollector();
    TextCollector(const TextCollector&) = delete;
    TextCollector& operator=(const TextCollector&) = delete;

    // Called by the text-showing operator once per shown character; returns
    // the record's index in Glyphs().
    std::size_t AddGlyph(wchar_t character, const CollectedBox& box, int rotation, const GlyphGeometry& corners,
                             int drawValue, std::uint32_t colour, const std::shared_ptr<Font>& font,
                             float stretch = 1.0f);
    // The same for a record filled in by the caller (all but its font),
    // inline for the drawers' glyph loops.
    std::size_t AddGlyph(const CollectedGlyph& glyph, const std::shared_ptr<Font>& font)
    {
        const auto index = std::uint32_t(glyphs.size());
        const std::shared_ptr<Font>* const slot = font.get() == lastFontSlot->get() ? lastFontSlot : FontSlot(font);
        glyphs.push_back(glyph);
        glyphs.back().font = slot;
        LinkLast(index);
        return index;
    }
    // The same with the record filled in where it goes: fill gets the new
    // record (its fields as a default record has them) and sets all but its
    // font. A record filled in on the caller's side first is read back
    // whole right after its fields were stored one by one, which the
    // processor cannot forward from its store buffer: the glyph loops
    // stalled on that copy for every character.
    template <class Fill>
    [[gnu::always_inline]] std::size_t AddGlyphFilled(const std::shared_ptr<Font>& font, Fill&& fill)
    {
        const auto index = std::uint32_t(glyphs.size());
        const std::shared_ptr<Font>* const slot = font.get() == lastFontSlot->get() ? lastFontSlot : FontSlot(font);
        CollectedGlyph& record = glyphs.emplace_back(CollectedGlyph::Unfilled{});
        fill(record);
        record.font = slot;
        LinkLast(index);
        return index;
    }

    // The first AddGlyph, inline for the drawers' glyph loops: the record
    // is made from the values given, each field stored once. A record made
    // unfilled and then filled in has its fields cleared first, and those
    // stores stay whenever the values come from memory the compiler cannot
    // tell apart from the record's.
    [[gnu::always_inline]] std::size_t AddGlyphInPlace(wchar_t character, const CollectedBox& box, int rotation,
                                                       const GlyphGeometry& corners, int drawValue,
                                                       std::uint32_t colour, const std::shared_ptr<Font>& font,
                                                       float stretch = 1.0f)
    {
        const auto index = std::uint32_t(glyphs.size());
        const std::shared_ptr<Font>* const slot = font.get() == lastFontSlot->get() ? lastFontSlot : FontSlot(font);
        glyphs.emplace_back(character, box, rotation, corners, drawValue, colour, slot, stretch);
        LinkLast(index);
        return index;
    }

    // Restores reading order: characters drawn out of order inside a line,
    // then lines drawn out of top-to-bottom order.
    void OrderGlyphs();
    void FixInLineOrder();
    void FixLineOrder();
    // Brahmic scripts draw some vowel signs left of the consonant (cluster)
    // they follow in reading order (Devanagari U+093F and its kin): such a
    // sign drawn right before its cluster on one line moves behind it, the
    // cluster taking the sign's place on the line. Records of replacement
    // text are in reading order already and stay.
    void ReorderPreBaseVowels();
    // Records [from, to) hold text that replaces what their glyphs show (an
    // ActualText span).
    void MarkReplacementText(std::size_t from, std::size_t to) { MarkRecords(from, to, replacement); }
    // Records [from, to) are the units of one glyph's text (a ligature or a
    // conjunct), in reading order within the glyph, laid out left to right.
    // A text that begins with a right-to-left letter is turned to the order
    // it is shown in (the units of a lam-alef ligature, or of a Hebrew
    // letter with its points, right to left), as the glyphs of such a line
    // are: read back, the line's reversal gives the glyph's text as it was.
    // Not with turnRightToLeft false (the units of an ActualText span).
    void MarkGlyphUnits(std::size_t from, std::size_t to, bool turnRightToLeft = true);
    // Records [from, to) hold an ActualText span's text in reading order,
    // one character each (in drawing order). A right-to-left text (no
    // left-to-right letter) upright on one line is given out over them from
    // the right, as its line is shown.
    void ShowSpanRightToLeft(std::size_t from, std::size_t to);
    // Whether FixLineOrder would find a line to move, after the first line
    // ending at record firstLineEnd.
    bool AnyLineOutOfOrder(std::uint32_t firstLineEnd) const;

    // Rasterises the upright characters into the page's gutter grid and
    // marks the white gutters between text columns. reduced: the wide row
    // merge of the drawing settings (a lower threshold and shorter runs).
    void MarkColumnGutters(const Options& options, const Bast::Rect<Space>& pageRect, bool reduced);

    // Every character, in list order, to the tokenizer's builder.
    void FeedTokenizer(Tokenizer& tokenizer);
    // The same walk handing each character to sink.
    void ForEachFed(const std::function<void(const FedGlyph&)>& sink) const;

    std::size_t Size() const { return glyphs.size(); }
    bool Empty() const { return glyphs.empty(); }
    const std::vector<CollectedGlyph>& Glyphs() const { return glyphs; }
    // The characters in list order.
    std::vector<const CollectedGlyph*> Ordered() const;
    const GutterGrid* Grid() const { return grid.get(); }
    // What the last MarkColumnGutters left out, if anything.
    const Bast::Errors& Warnings() const noexcept { return warnings; }
    // Whether the last OrderGlyphs ran out of its step budget and sorted the
    // lines instead.
    bool UsedFallbackOrder() const noexcept { return fallbackOrder; }

    // The grid's characters painted a run of touching ones of one row and
    // value at a time (on), or one character at a time (off; for checks).
    bool rasterInSpans{true};
    // The painting marks the rows with ink from the ink spans it painted
    // (on), or leaves them to the grid's scan of all its cells (off; for
    // checks).
    bool inkedRowsFromSpans{true};
    // The gutter grid's widestVectors.
    bool widestSettling{true};
    // MarkColumnGutters goes on from the painted cells to the gutters (on),
    // or leaves the grid as painted (off; for checks).
    bool analyseGutters{true};
    // The gutter grid's passShortRuns.
    bool passShortRunColumns{true};
    // The order repairs' walks are left out when a scan of the list finds
    // nothing they would move (on), or walked in any case (off; for checks).
    bool orderScans{true};

    // (360 - a) reduced into 0..359.
    static int ReverseAngle(int a)
    {
        if (a == 0) return 0;
        if (a > 0 && a < 360) return 360 - a;
        const long long r = (360LL - a) % 360;
        return int(r < 0 ? r + 360 : r);
    }

private:
    static constexpr std::uint32_t none = 0xffffffffu;
    // Records stay where they were added; nextOf and prevOf link them in
    // list order.
    std::vector<CollectedGlyph> glyphs;
    std::vector<std::uint32_t> nextOf;
    std::vector<std::uint32_t> prevOf;
    std::uint32_t head{none};
    std::uint32_t tail{none};
    // The fonts of the records, each once (the deque keeps them where they
    // are), and by address for the look-up; the last one taken is kept.
    std::deque<std::shared_ptr<Font>> fonts;
    std::unordered_map<const Font*, const std::shared_ptr<Font>*> fontSlots;
    const std::shared_ptr<Font>* lastFontSlot{&CollectedGlyph::noFont};
    const std::shared_ptr<Font>* FontSlot(const std::shared_ptr<Font>& font);
    std::unique_ptr<GutterGrid> grid;
    // By record index: what MarkReplacementText or MarkGlyphUnits marked
    // it as (empty while no record was marked).
    enum RecordMark : std::uint8_t { unmarked = 0, glyphUnit = 1, replacement = 2 };
    std::vector<std::uint8_t> recordMarks;
    void MarkRecords(std::size_t from, std::size_t to, RecordMark mark);
    Bast::Errors warnings;
    bool fallbackOrder{false};

    // OrderGlyphs with its scans: one walk of the list, then the repairs
    // that would change it.
    void RepairScannedOrder();
    // What one walk of the list finds for the order repairs: a record
    // FixInLineOrder would move (the walk stops there), whether every
    // record is upright and whether FixLineOrder's walk would find a line
    // to move.
    struct ScannedOrderResult {
        bool behind{false};
        bool upright{true};
        bool lineOutOfOrder{false};
    };
    // The walk, going from a record to the next one by following.
    template <class Next>
    ScannedOrderResult ScanOrder(Next&& following) const;
    // Whether the list holds the records in the order they were added (it
    // does until an order repair moves one).
    bool InAddOrder() const;
    // walk(following), following the step from a record to the next one in
    // list order: by index while the list is in the order the records were
    // added, else along the links.
    template <class Walk>
    decltype(auto) InListOrder(Walk&& walk) const;
    // The records in list order.
    std::vector<std::uint32_t> ListOrder() const;
    void Relink(const std::vector<std::uint32_t>& order);
    // Puts the records into lines by their baselines and sorts them stably
    // by (line top, x).
    void SortByLines();
    // The grid when it may hold a gutter cell, else null.
    const GutterGrid* GutterSource() const;
    static bool GutterLeftOf(const GutterGrid& grid, const CollectedGlyph& g);
    // MarkColumnGutters' painting of the upright characters' cells, which
    // widens the grid's touched rectangle over them.
    [[gnu::noinline]] void PaintCells(GutterGrid& grid, bool widen) const;
    // ForEachFed's walk, with the sink called directly.
    template <class Sink>
    void WalkFed(Sink&& sink) const;
    // WalkFed's walk, going from a record to the next one by following.
    template <class Next, class Sink>
    void WalkFedBy(Next&& following, Sink& sink) const;

    // Links record index, the last one added, at the end of the list.
    void LinkLast(std::uint32_t index)
    {
        nextOf.push_back(none);
        prevOf.push_back(tail);
        (tail != none ? nextOf[tail] : head) = index;
        tail = index;
    }
    void Unlink(std::uint32_t i);
    void InsertBefore(std::uint32_t i, std::uint32_t before);  // before == none: at the end
    void MoveRangeBefore(std::uint32_t first, std::uint32_t last, std::uint32_t before);
};

}  // namespace Corvane::Morx
