// The first layout passes: text rows, running-text lines, table and section
// indices, the column alignment of numbers, the alignment lines of each
// table and the row numbers of the tokens.

#include <algorithm>
#include <cmath>

#include "morx/Errors.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

bool IsSelectedTextToken(const Token* t) { return t->type == textToken && t->use; }

// The row line of a selected text token (the nearest line of the row
// sorter); inconsistency from `function` when there is none.
Line& RowLineOf(const std::unique_ptr<LineSorter>& rows, const Token& t, const char* function)
{
    if (!rows || rows->GetLines()->empty()) CORVANE_THROW(inconsistency, function);
    LineIterator it = rows->GetLineWithValue(SaturatedInt(t.y1));
    return it.Validate();
}

// The sorters of a table index, made on first use; null for an index the
// tables cannot have.
AlignmentSorters* TableSorters(std::vector<std::unique_ptr<AlignmentSorters>>& tables, int index, bool wideSpacing)
{
    if (index < 0) return nullptr;
    if (std::size_t(index) >= tables.size()) tables.resize(std::size_t(index) + 1);
    auto& slot = tables[std::size_t(index)];
    if (!slot) slot = std::make_unique<AlignmentSorters>(wideSpacing);
    return slot.get();
}

std::int32_t LineCount(const LineSorter& sorter, std::int32_t value)
{
    LineIterator it = sorter.GetLineWithValue(value);
    return it.Validate().count;
}

}  // namespace

std::pair<double, double> Tokenizer::RotatedExtent(const Token& t, bool useRightEdge) const
{
    double left = t.x1, right = useRightEdge ? t.rightEdge : t.x2;
    if (useRotation) {
        int a = 360 - t.rotation;
        if (a >= 360 || a < 0) a = ((a % 360) + 360) % 360;
        if (a != 0) {
            const double h = double(t.y1) - double(t.y2);
            left = t.x1 - std::sin(a * 3.14159265358979 / 180) * h;
            right = left + h;
        }
    }
    return {left, right};
}

void Tokenizer::PopulateAndClusterHorizontalLines(int wideSpacing, int wideClustering)
{
    static constexpr const char* fn = "Corvane::Morx::Tokenizer::PopulateAndClusterHorizontalLines";
    rowSorter = std::make_unique<LineSorter>(wideSpacing != 0);
    rowSorter->sizeTolerances = drawSettings.wideRowMerge;
    for (Token* t = firstToken; t; t = t->next) {
        if (!IsSelectedTextToken(t)) continue;
        const TextToken& text = t->AsText();
        const auto [left, right] = RotatedExtent(*t, false);
        rowSorter->Add(SaturatedInt(t->y1), 1, SaturatedInt(right - left), SaturatedInt(left), SaturatedInt(right),
                       false, text.fontId, text.fontSize);
        RowLineOf(rowSorter, *t, fn).paragraph = false;
    }
    bool patterns = false;
    try {
        const ContentInfo info = page->GetContentInfo();
        patterns = info.IsValid() && info.HasVGPattern();
    } catch (const Bast::Errors&) {
        // No summary: the narrow tolerance.
    }
    rowSorter->Cluster(patterns || wideClustering == 1 || drawSettings.wideRowMerge ? 5 : 3);
}

void Tokenizer::InitialParagraphAndTokenLineAssignment()
{
    static constexpr const char* fn = "Corvane::Morx::Tokenizer::InitialParagraphAndTokenLineAssignment";
    for (Token* t = firstToken; t; t = t->next) {
        if (!IsSelectedTextToken(t)) continue;
        Line& row = RowLineOf(rowSorter, *t, fn);
        if (row.count == 1 || row.density > 0.97 || allRowsRunningText) row.paragraph = true;
    }
}

void Tokenizer::AssignParagraphTableAndSection(int outputKind)
{
    static constexpr const char* fn = "Corvane::Morx::Tokenizer::AssignParagraphTableAndSection";
    for (Token* t = firstToken; t; t = t->next) {
        if (!IsSelectedTextToken(t)) continue;
        const Line& row = RowLineOf(rowSorter, *t, fn);
        if (outputKind != 2) t->paragraph = row.paragraph;
        t->tableIndex = row.groupIndex;
        t->centred = false;
    }
}

void Tokenizer::AssignTableColumnAlignment(int wideSpacing)
{
    static constexpr const char* fn = "Corvane::Morx::Tokenizer::AssignTableColumnAlignment";
    for (Token* t = firstToken; t; t = t->next) {
        if (!IsSelectedTextToken(t)) continue;
        t->tableIndex = RowLineOf(rowSorter, *t, fn).groupIndex;
        if (t->paragraph) continue;
        AlignmentSorters* table = TableSorters(alignmentSorters, t->tableIndex, wideSpacing != 0);
        if (!table) continue;
        const bool number = t->AsText().isNumber;
        const auto [left, right] = RotatedExtent(*t, true);
        const std::int32_t bottom = SaturatedInt(t->y1), top = SaturatedInt(t->y2);
        if (!t->centred) {
            table->left->Add(SaturatedInt(left), 1, 0, top, bottom, number, 0, 0.0);
            table->right->Add(SaturatedInt(right), 1, 0, top, bottom, number, 0, 0.0);
        }
        table->centre->Add(SaturatedInt((left + right) * 0.5), 1, 0, top, bottom, number, 0, 0.0);
    }
    for (auto& table : alignmentSorters) {
        if (!table) break;
        table->left->Cluster(10);
        table->centre->Cluster(3);
        table->right->Cluster(10);
    }
    for (Token* t = firstToken; t; t = t->next) {
        if (!IsSelectedTextToken(t) || t->paragraph) continue;
        t->tableIndex = RowLineOf(rowSorter, *t, fn).groupIndex;
        TextToken& text = t->AsText();
        if (t->centred) {
            text.columnAlignment = 2;
            continue;
        }
        if (!text.isNumber) {
            text.columnAlignment = 0;
            continue;
        }
        if (t->tableIndex < 0 || std::size_t(t->tableIndex) >= alignmentSorters.size() ||
            !alignmentSorters[std::size_t(t->tableIndex)])
            CORVANE_THROW(inconsistency, fn);
        const AlignmentSorters& table = *alignmentSorters[std::size_t(t->tableIndex)];
        const auto [left, right] = RotatedExtent(*t, true);
        const std::int32_t l = LineCount(*table.left, SaturatedInt(left));
        const std::int32_t r = LineCount(*table.right, SaturatedInt(right));
        const std::int32_t c = LineCount(*table.centre, SaturatedInt((left + right) * 0.5));
        if (l > 3 && c < l && r < l) text.columnAlignment = 1;
        else if (c > 3 && l < c && r < c) text.columnAlignment = 2;
        else if (r < 4) text.columnAlignment = 2;
        else if (l < r && c < r) text.columnAlignment = 3;
        else text.columnAlignment = 2;
    }
    for (auto& table : alignmentSorters) table.reset();
}

void Tokenizer::PopulateVerticalLines(int wideSpacing)
{
    static constexpr const char* fn = "Corvane::Morx::Tokenizer::PopulateVerticalLines";
    for (Token* t = firstToken; t; t = t->next) {
        if (!IsSelectedTextToken(t) || t->paragraph) continue;
        t->tableIndex = RowLineOf(rowSorter, *t, fn).groupIndex;
        AlignmentSorters* table = TableSorters(alignmentSorters, t->tableIndex, wideSpacing != 0);
        if (!table) continue;
        table->centredBlock = t->centred;
        const TextToken& text = t->AsText();
        const auto [left, right] = RotatedExtent(*t, true);
        const int align = text.columnAlignment;
        const bool number = text.isNumber;
        const std::int32_t bottom = SaturatedInt(t->y1), top = SaturatedInt(t->y2);
        table->left->Add(SaturatedInt(left), 1, 0, top, bottom, number && (align == 0 || align == 1), 0, 0.0);
        table->centre->Add(SaturatedInt(left + right) / 2, 1, 0, top, bottom, number && (align == 0 || align == 2), 0,
                           0.0);
        table->right->Add(SaturatedInt(right), 1, 0, top, bottom, number && (align == 0 || align == 3), 0, 0.0);
    }
}

void Tokenizer::AssignTokenRows()
{
    maxRow = 0;
    maxTableIndex = 0;
    // The values of the row lines by position, read once.
    std::vector<std::int32_t> values;
    if (rowSorter) {
        values.reserve(rowSorter->GetLines()->size());
        for (const Line& l : *rowSorter->GetLines()) values.push_back(l.value);
    }
    for (Token* t = firstToken; t; t = t->next) {
        if (!IsSelectedTextToken(t)) continue;
        const std::int32_t index = values.empty() ? -1 : rowSorter->GetClosestLineIndex(SaturatedInt(t->y1), false);
        t->row = index + 1;
        t->rowValue = index >= 0 && std::size_t(index) < values.size() ? values[std::size_t(index)]
                      : values.empty()                                   ? -1
                                                                         : values.front();
        maxRow = std::max(maxRow, t->row);
        if (!t->paragraph) maxTableIndex = std::max(maxTableIndex, t->tableIndex);
    }
}

}  // namespace Corvane::Morx
