// Plain text of selected areas, and the entries of the conversion document
// for plain text, RTF and delimited values.

#include "morx/TextConversion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

#include "morx/Document.h"
#include "morx/Draw.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/Progress.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/Spreadsheet.h"

namespace Corvane::Morx {

namespace {

bool IsSelectedText(const Token* t) { return t->use && t->type == textToken; }

// Two upright tokens of one line that touch: the pieces of one word.
bool Abuts(const Token& a, const Token& b)
{
    if (!a.IsUpright() || !b.IsUpright() || std::fabs(a.y1 - b.y1) > 0.5) return false;
    const double size = std::max(a.AsText().fontSize, b.AsText().fontSize);
    return std::fabs(double(b.x1) - double(a.x2)) < 0.05 * size;
}

// Appends text to a line whose length is column, up to the line's cut.
void AppendCut(std::wstring& out, std::size_t& column, const std::wstring& text)
{
    if (column >= kMaxTextLineColumns) return;
    const std::size_t n = std::min(text.size(), kMaxTextLineColumns - column);
    out.append(text, 0, n);
    column += n;
}

// The turned lines still to write, from next on: those whose top lies
// above `before` (all of them when before is null), each as a line of its
// own. column is the length of the line being written.
class TurnedLines {
public:
    TurnedLines(const std::vector<TurnedLine>& lines, const std::wstring& lineBreak, std::wstring& out, bool& pageText)
        : lines(lines), lineBreak(lineBreak), out(out), pageText(pageText), start(out.size())
    {
    }
    // Returns whether a line was written (the current line was ended).
    bool WriteAbove(const Token* before, std::size_t& column)
    {
        bool wrote = false;
        const double top = before ? std::min(before->y1, before->y2) : 0;
        for (; next < lines.size() && (!before || lines[next].top < top); ++next) {
            const std::wstring text = lines[next].Text();
            if (text.empty()) continue;
            if (out.size() > start) out += lineBreak;
            column = 0;
            AppendCut(out, column, text);
            pageText = wrote = true;
        }
        return wrote;
    }

private:
    const std::vector<TurnedLine>& lines;
    const std::wstring& lineBreak;
    std::wstring& out;
    bool& pageText;
    std::size_t start;
    std::size_t next{0};
};

// The tokens of each row of the walk from first, in order.
std::vector<std::vector<const Token*>> GridRows(const Token* first)
{
    std::vector<std::vector<const Token*>> rows;
    for (const Token* t = first; t; t = t->next) {
        if (!IsSelectedText(t)) continue;
        if (rows.empty() || rows.back().front()->row != t->row) rows.emplace_back();
        rows.back().push_back(t);
    }
    return rows;
}

double SizeOf(const Token& t) { return std::max(t.AsText().fontSize, double(t.y1) - double(t.y2)); }

// Whether the row is one line of upright text on one baseline, in one
// column of one region, its pieces apart by gaps of one width (the wide
// spaces of a justified line), and the row beside it one piece over the
// same extent (a full line of the same paragraph) a line's height or so
// away.
bool SpreadLike(const std::vector<const Token*>& row, const std::vector<const Token*>* beside)
{
    if (!beside || beside->size() != 1) return false;
    const Token& full = *beside->front();
    const Token& a = *row.front();
    const Token& b = *row.back();
    const double size = SizeOf(a);
    if (!full.IsUpright() || !(size > 0) || std::fabs(double(full.y1) - double(a.y1)) > 2.0 * size ||
        full.colParRegion != a.colParRegion || full.colParColumn != a.colParColumn)
        return false;
    return std::fabs(double(full.x1) - double(a.x1)) < 0.5 * size &&
           std::fabs(double(full.x2) - double(b.x2)) < 0.5 * size;
}

// A justified line whose wide spaces parted it into grid columns: its
// pieces are one run of words, not cells to pad apart.
bool IsJustifiedLine(const std::vector<const Token*>& row, const std::vector<const Token*>* above,
                     const std::vector<const Token*>* below)
{
    if (row.size() < 2) return false;
    const Token& a = *row.front();
    const double size = SizeOf(a);
    if (!(size > 0)) return false;
    double least = std::numeric_limits<double>::max(), most = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
        const Token& t = *row[k];
        if (!t.IsUpright() || std::fabs(double(t.y1) - double(a.y1)) > 0.2 * size ||
            t.colParRegion != a.colParRegion || t.colParColumn != a.colParColumn || t.AsText().GetText().empty())
            return false;
        if (k == 0) continue;
        const double gap = double(t.x1) - double(row[k - 1]->x2);
        least = std::min(least, gap);
        most = std::max(most, gap);
    }
    if (!(least > 0) || most - least > std::max(0.05 * size, 0.1 * most)) return false;
    // Two pieces need a full line of the paragraph on either side; more,
    // whose equal gaps already tell, one.
    const bool up = SpreadLike(row, above), down = SpreadLike(row, below);
    return row.size() == 2 ? up && down : up || down;
}

// The first token of each row (of the selected text tokens from first, those
// without text too unless withEmpty is false) that is set away from the left
// edge of its block (the rows of its column region and column): nearer that
// block's right edge than its left one.
std::unordered_set<const Token*> RowsOffLeftEdge(const Token* first, bool withEmpty)
{
    struct Row {
        const Token* front;
        double left, right, size;
        bool upright;
    };
    std::vector<Row> rows;
    std::map<std::pair<int, int>, std::pair<double, double>> blocks;
    const Token* before = nullptr;
    for (const Token* t = first; t; t = t->next) {
        if (!IsSelectedText(t) || (!withEmpty && t->AsText().GetText().empty())) continue;
        if (!before || t->row != before->row) rows.push_back({t, double(t->x1), double(t->x2), SizeOf(*t), true});
        before = t;
        Row& row = rows.back();
        row.upright = row.upright && t->IsUpright();
        row.left = std::min(row.left, double(t->x1));
        row.right = std::max(row.right, double(t->x2));
    }
    for (const Row& row : rows) {
        if (!row.upright) continue;
        auto [it, added] = blocks.try_emplace({row.front->colParRegion, row.front->colParColumn}, row.left, row.right);
        if (added) continue;
        it->second.first = std::min(it->second.first, row.left);
        it->second.second = std::max(it->second.second, row.right);
    }
    std::unordered_set<const Token*> out;
    for (const Row& row : rows) {
        if (!row.upright) continue;
        const auto& [left, right] = blocks[{row.front->colParRegion, row.front->colParColumn}];
        if (row.left - left > right - row.right + 0.5 * row.size) out.insert(row.front);
    }
    return out;
}

std::vector<PageSelection> SelectionList(const Document& doc)
{
    PageSelectionMap map;
    doc.GetSelections(map);
    std::vector<PageSelection> list;
    for (const auto& [number, rects] : map) list.push_back({doc.GetPage(number), rects});
    return list;
}

}  // namespace

std::wstring TextLineBreakOf(const Options& options)
{
    switch (options.TextLineBreak) {
    case 0:
    case 2: return L"\r\n";
    case 1: return L"\n";
    default: return {};
    }
}

void AppendGridText(const Token* first, const std::vector<unsigned>& columnWidths, const std::wstring& lineBreak,
                    std::wstring& out, bool& pageText, const std::vector<TurnedLine>& turned,
                    std::vector<std::size_t>* offLeftEdge)
{
    TurnedLines turnedLines(turned, lineBreak, out, pageText);
    std::unordered_set<const Token*> offEdge;
    if (offLeftEdge) offEdge = RowsOffLeftEdge(first, true);
    // A column of a multi-column region is written as a block of its own
    // after the columns before it: its grid columns count from the first
    // one it uses.
    std::map<std::pair<int, int>, int> regionFirstColumn;
    for (const Token* t = first; t; t = t->next) {
        if (!IsSelectedText(t) || t->colParRegion <= 0) continue;
        auto [it, added] = regionFirstColumn.try_emplace({t->colParRegion, t->colParColumn}, t->column);
        if (!added) it->second = std::min(it->second, t->column);
    }
    // The first token of each justified line: its line is written as a run
    // of words from that token's column.
    std::unordered_set<const Token*> justified;
    {
        const std::vector<std::vector<const Token*>> rows = GridRows(first);
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (IsJustifiedLine(rows[r], r > 0 ? &rows[r - 1] : nullptr, r + 1 < rows.size() ? &rows[r + 1] : nullptr))
                justified.insert(rows[r].front());
    }
    const Token* runOf = nullptr;
    std::size_t column = 0;
    bool rowSet = false;
    int row = 0;
    // starts[n - 1]: where grid column n starts; column n + 1 starts three
    // spaces after column n's widest text.
    std::vector<std::size_t> starts(1, 0);
    auto startOf = [&](int n) {
        if (n < 1) return std::size_t(0);
        while (starts.size() < std::size_t(n) && starts.back() < kMaxTextLineColumns) {
            const std::size_t c = starts.size();
            const std::size_t w = c < columnWidths.size() ? columnWidths[c] : 0;
            starts.push_back(std::min(kMaxTextLineColumns, starts.back() + w + 3));
        }
        return starts[std::min(starts.size(), std::size_t(n)) - 1];
    };
    for (const Token* t = first; t; t = t->next) {
        if (!IsSelectedText(t)) continue;
        if ((!rowSet || t->row != row) && turnedLines.WriteAbove(t, column)) {
            out += lineBreak;
            column = 0;
            rowSet = false;
        }
        if (rowSet && t->row != row) {
            out += lineBreak;
            column = 0;
        }
        pageText = true;
        if (runOf && rowSet && t->row == row) {
            if (column > 0 && out.back() != L' ' && t->AsText().GetText().front() != L' ') AppendCut(out, column, L" ");
            AppendCut(out, column, t->AsText().GetText());
            continue;
        }
        if (!rowSet || t->row != row)
            if (offEdge.count(t) != 0) offLeftEdge->push_back(out.size() - column);
        runOf = justified.count(t) != 0 ? t : nullptr;
        std::size_t target = startOf(t->column);
        if (t->colParRegion > 0) {
            const auto it = regionFirstColumn.find({t->colParRegion, t->colParColumn});
            if (it != regionFirstColumn.end()) target -= std::min(target, startOf(it->second));
        }
        if (target > column) {
            out.append(target - column, L' ');
            column = target;
        }
        AppendCut(out, column, t->AsText().GetText());
        row = t->row;
        rowSet = true;
    }
    turnedLines.WriteAbove(nullptr, column);
}

void AppendChainText(const Token* first, const std::wstring& lineBreak, std::wstring& out, bool& pageText,
                     const std::vector<TurnedLine>& turned, std::vector<std::size_t>* offLeftEdge)
{
    TurnedLines turnedLines(turned, lineBreak, out, pageText);
    std::unordered_set<const Token*> offEdge;
    if (offLeftEdge) offEdge = RowsOffLeftEdge(first, false);
    std::size_t column = 0;
    const Token* before = nullptr;
    for (const Token* t = first; t; t = t->next) {
        if (!IsSelectedText(t) || t->AsText().GetText().empty()) continue;
        if ((!before || t->row != before->row) && turnedLines.WriteAbove(t, column)) {
            out += lineBreak;
            column = 0;
            before = nullptr;
        }
        pageText = true;
        const std::wstring& text = t->AsText().GetText();
        if (before && t->row != before->row) {
            out += lineBreak;
            column = 0;
        } else if (before && column > 0 && out.back() != L' ' && text.front() != L' ' && !Abuts(*before, *t)) {
            AppendCut(out, column, L" ");
        }
        if ((!before || t->row != before->row) && offEdge.count(t) != 0) offLeftEdge->push_back(out.size() - column);
        AppendCut(out, column, text);
        before = t;
    }
    turnedLines.WriteAbove(nullptr, column);
}

PDF2Text::PDF2Text(const std::vector<PageSelection>& pages, const Options& options, std::wstring& output,
                   ProgressMonitor* monitor, Layout layout, bool pageFeeds)
{
    const std::vector<PageSelection> list = pages;
    auto fontTrackers = std::make_shared<FontTrackers>();
    const std::wstring lineBreak = TextLineBreakOf(options);
    if (list.empty()) CORVANE_THROW(operationNotAvailable, "Corvane::Morx::PDF2Text::PDF2Text");
    ProgressReporter reporter(list.size() >= 2 ? monitor : nullptr, list.size(), 0);
    DrawSettings settings(options);
    settings.imagesToRaster = false;
    settings.convertVectors = false;
    settings.drawingMode = 0;
    // Text wants no pictures of form-field widgets (their values are text).
    settings.formFieldMode = 0;
    AsyncPageDrawer drawer(options, settings, fontTrackers, list, monitor);
    bool previousPageText = false;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const PageSelection& entry = list[k];
        std::shared_ptr<Tokenizer> tokenizer;
        std::shared_ptr<Draw> pageDrawer;
        drawer.Draw(entry.page, tokenizer, pageDrawer);
        if (!tokenizer) CORVANE_THROW(inconsistency, "Corvane::Morx::PDF2Text::PDF2Text");
        std::vector<ConversionArea> areas;
        for (const auto& r : entry.areas) areas.push_back({r.x0, r.y0, r.x1, r.y1});
        tokenizer->MarkSelectedTokens(areas);
        tokenizer->RunLayoutPasses(0, options.GetLayoutSettings().layoutPassMode, 0);
        const Token* first = tokenizer->BuildCellGrid(entry.page, 0, 0);
        // The text of a page set in columns reads column by column.
        if (layout == columnRows || layout == columnGrid) {
            tokenizer->DetectColumnParagraphs();
            first = tokenizer->firstOrderedToken;
        }
        if (previousPageText) {
            output += lineBreak;
            output += lineBreak;
            previousPageText = false;
        }
        const std::vector<TurnedLine> turned = tokenizer->TurnedTextLines();
        const std::size_t pageStart = output.size();
        std::vector<std::size_t> offLeftEdge;
        if (layout == chainRows || layout == columnRows)
            AppendChainText(first, lineBreak, output, previousPageText, turned, &offLeftEdge);
        else
            AppendGridText(first, tokenizer->columnTextWidths, lineBreak, output, previousPageText, turned,
                           &offLeftEdge);
        // Lines are written as they stand on the page, left to right:
        // right-to-left text into reading order.
        LinesVisualToLogical(output, pageStart, offLeftEdge);
        tokenizer->ReleaseTokens();
        if (pageFeeds) {
            if (previousPageText) output += lineBreak;
            output += L'\f';
            previousPageText = false;
        }
        reporter.SetProgress(std::int64_t(k + 1));
    }
    if (!pageFeeds) output += lineBreak;
}

void Document::ConvertToTXT(std::wstring& output, ProgressMonitor* monitor)
{
    if (!IsAnythingSelected()) CORVANE_THROW(operationNotAvailable, "Corvane::Morx::Document::ConvertToTXT");
    PDF2Text(SelectionList(*this), GetOptions(), output, monitor, PDF2Text::columnGrid);
}

void Document::ConvertToRTF(std::string& output, ProgressMonitor* monitor)
{
    output.clear();
    if (!IsAnythingSelected()) CORVANE_THROW(operationNotAvailable, "Corvane::Morx::Document::ConvertToRTF");
    DocumentInformation info;
    GetDocumentInformation(info);
    std::vector<std::wstring> tempFiles;
    PDF2Document(info, SelectionList(*this), GetOptions(), std::wstring(), output, tempFiles, monitor);
}

void Document::ConvertToDSV(std::string& output, ProgressMonitor* monitor)
{
    output.clear();
    if (!IsAnythingSelected()) CORVANE_THROW(operationNotAvailable, "Corvane::Morx::Document::ConvertToDSV");
    DocumentInformation info;
    GetDocumentInformation(info);
    SheetRowList unused;
    PDF2Spreadsheet(info, SelectionList(*this), GetOptions(), false, std::wstring(), output, unused, monitor);
}

}  // namespace Corvane::Morx
