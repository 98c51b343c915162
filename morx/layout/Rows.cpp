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

// The row line of a selected text token with y1 `bottom` (the nearest line
// of the row sorter); inconsistency from `function` when there is none.
Line& RowLineOf(const std::unique_ptr<LineSorter>& rows, std::int32_t bottom, const char* function)
{
    if (!rows || rows->GetLines()->empty()) CORVANE_THROW(inconsistency, function);
    LineIterator it = rows->GetLineWithValue(bottom);
    return it.Validate();
}

// The sorters of a table index, made on first use; null for an index the
// tables cannot have.
AlignmentSorters* TableSorters(std::vector<std::unique_ptr<AlignmentSorters>>& tables, int index, bool wideSpacing)
{
    if (index < 0) return nullptr;
    // Growing the list leaves null slots for the indices in between; each gets its sorters only
    // when its own index is asked for.
    if (std::size_t(index) >= tables.size()) tables.resize(std::size_t(index) + 1);
    auto& slot = tables[std::size_t(index)];
    if (!slot) slot = std::make_unique<AlignmentSorters>(wideSpacing);
    return slot.get();
}

// Callers look up the same saturated value they added before clustering, so the count returned is
// that of the line the value now belongs to.
std::int32_t LineCount(const LineSorter& sorter, std::int32_t value)
{
    LineIterator it = sorter.GetLineWithValue(value);
    return it.Validate().count;
}

}  // namespace

// Without rotation this is just x1 to x2, or to `rightEdge` when asked for. A turned token ignores
// both right edges and takes its width from its height h = y1 - y2. With rotation 270, x1 = 100,
// y1 = 50 and y2 = 40, a is 90 and h is 10, so the extent runs from 90 to 100.
std::pair<double, double> Tokenizer::RotatedExtent(const Token& t, bool useRightEdge) const
{
    double left = t.x1, right = useRightEdge ? t.rightEdge : t.x2;
    if (useRotation) {
        int a = 360 - t.rotation;
        // Brings the angle into 0..359: rotation 0 gives 360 and becomes 0, which skips the turn
        // below; rotation -90 gives 450 and becomes 90.
        if (a >= 360 || a < 0) a = ((a % 360) + 360) % 360;
        if (a != 0) {
            const double h = double(t.y1) - double(t.y2);
            left = t.x1 - std::sin(a * 3.14159265358979 / 180) * h;
            right = left + h;
        }
    }
    return {left, right};
}

// Starts the passes afresh: a new row sorter and a new record for each selected text token, in
// chain order. The records hold plain token pointers, so a token must outlive the passes that walk
// them.
void Tokenizer::PopulateAndClusterHorizontalLines(int wideSpacing, int wideClustering)
{
    static constexpr const char* fn = "Corvane::Morx::Tokenizer::PopulateAndClusterHorizontalLines";
    rowSorter = std::make_unique<LineSorter>(wideSpacing != 0);
    rowSorter->sizeTolerances = drawSettings.wideRowMerge;
    passRecords.clear();
    for (Token* t = firstToken; t; t = t->next) {
        if (!IsSelectedTextToken(t)) continue;
        const TextToken& text = t->AsText();
        const auto [left, right] = RotatedExtent(*t, false);
        const std::int32_t bottom = SaturatedInt(t->y1);
        // The row is measured with x2, while the record made below takes its right side from
        // `rightEdge`; the two extents of one token can differ.
        rowSorter->Add(bottom, 1, SaturatedInt(right - left), SaturatedInt(left), SaturatedInt(right), false,
                       text.fontId, text.fontSize);
        RowLineOf(rowSorter, bottom, fn).paragraph = false;
        passRecords.push_back(PassRecordOf(*t));
    }
    bool patterns = false;
    try {
        const ContentInfo info = page->MayHaveContentInfo() ? page->GetContentInfo() : ContentInfo();
        patterns = info.IsValid() && info.HasVGPattern();
    } catch (const Bast::Errors&) {
        // No summary (asked first: most pages without one would throw): the narrow tolerance.
    }
    // The conditions are joined before the choice, so any one of them widens the tolerance from 3
    // to 5.
    rowSorter->Cluster(patterns || wideClustering == 1 || drawSettings.wideRowMerge ? 5 : 3);
}

// Has to follow the clustering, as the records keep pointers to the lines of `rowSorter`. The
// later passes read `row` without a null check, so they depend on this one having run.
void Tokenizer::InitialParagraphAndTokenLineAssignment()
{
    static constexpr const char* fn = "Corvane::Morx::Tokenizer::InitialParagraphAndTokenLineAssignment";
    // The rows keep their lines from here to the end of the passes: each
    // token's line is looked up once.
    for (LayoutPassRecord& r : passRecords) {
        Line& row = RowLineOf(rowSorter, r.bottom, fn);
        r.row = &row;
        // The flag is only raised here; it was lowered for each row while the sorter was filled.
        if (row.count == 1 || row.density > 0.97 || allRowsRunningText) row.paragraph = true;
    }
}

// Copies the verdict of the row to both the token and its record, so that later passes can work
// from the records alone. With output kind 2 the paragraph flag found on the token is kept.
void Tokenizer::AssignParagraphTableAndSection(int outputKind)
{
    for (LayoutPassRecord& r : passRecords) {
        Token* const t = r.token;
        const Line& row = *r.row;
        if (outputKind != 2) t->paragraph = r.paragraph = row.paragraph;
        t->tableIndex = r.tableIndex = row.groupIndex;
        t->centred = r.centred = false;
    }
}

// Works in two rounds, because a number can be judged only once the edges of its whole table are
// gathered and clustered: the first fills the sorters, the second compares how many entries share
// the token's left, right and centre line.
void Tokenizer::AssignTableColumnAlignment(int wideSpacing)
{
    static constexpr const char* fn = "Corvane::Morx::Tokenizer::AssignTableColumnAlignment";
    for (LayoutPassRecord& r : passRecords) {
        SetRecordTable(r, r.row->groupIndex);
        if (r.paragraph) continue;
        AlignmentSorters* table = TableSorters(alignmentSorters, r.tableIndex, wideSpacing != 0);
        if (!table) continue;
        if (!r.centred) {
            table->left->Add(SaturatedInt(r.left), 1, 0, r.top, r.bottom, r.number, 0, 0.0);
            table->right->Add(SaturatedInt(r.right), 1, 0, r.top, r.bottom, r.number, 0, 0.0);
        }
        table->centre->Add(SaturatedInt((r.left + r.right) * 0.5), 1, 0, r.top, r.bottom, r.number, 0, 0.0);
    }
    for (auto& table : alignmentSorters) {
        if (!table) break;
        table->left->Cluster(10);
        table->centre->Cluster(3);
        table->right->Cluster(10);
    }
    for (LayoutPassRecord& r : passRecords) {
        if (r.paragraph) continue;
        SetRecordTable(r, r.row->groupIndex);
        TextToken& text = r.token->AsText();
        if (r.centred) {
            text.columnAlignment = r.columnAlignment = 2;
            continue;
        }
        // Only numbers are judged by their edges; other text gets 0, no particular alignment.
        if (!r.number) {
            text.columnAlignment = r.columnAlignment = 0;
            continue;
        }
        if (r.tableIndex < 0 || std::size_t(r.tableIndex) >= alignmentSorters.size() ||
            !alignmentSorters[std::size_t(r.tableIndex)])
            CORVANE_THROW(inconsistency, fn);
        const AlignmentSorters& table = *alignmentSorters[std::size_t(r.tableIndex)];
        const double left = r.left, right = r.right;
        const std::int32_t l = LineCount(*table.left, SaturatedInt(left));
        const std::int32_t ri = LineCount(*table.right, SaturatedInt(right));
        const std::int32_t c = LineCount(*table.centre, SaturatedInt((left + right) * 0.5));
        // 1 is left, 2 centre, 3 right. An edge wins with a count of at least 4 that is strictly
        // above the other two; otherwise centre stands. Counts of left 2, centre 3, right 6 give
        // 3; left 5, centre 2, right 5 is a tie and gives 2.
        int alignment = 2;
        if (l > 3 && c < l && ri < l) alignment = 1;
        else if (c > 3 && l < c && ri < c) alignment = 2;
        else if (ri < 4) alignment = 2;
        else if (l < ri && c < ri) alignment = 3;
        text.columnAlignment = r.columnAlignment = alignment;
    }
    // Empties the slots but keeps the list's length, so that PopulateVerticalLines starts with new
    // sorters instead of adding to the clustered ones.
    for (auto& table : alignmentSorters) table.reset();
}

// Enters the same edges again, now that the alignment is known: a number counts as one only on the
// line it is aligned to. With alignment 3 the right line gets the number flag, the left and centre
// lines do not.
void Tokenizer::PopulateVerticalLines(int wideSpacing)
{
    for (LayoutPassRecord& r : passRecords) {
        if (r.paragraph) continue;
        SetRecordTable(r, r.row->groupIndex);
        AlignmentSorters* table = TableSorters(alignmentSorters, r.tableIndex, wideSpacing != 0);
        if (!table) continue;
        table->centredBlock = r.centred;
        const double left = r.left, right = r.right;
        const int align = r.columnAlignment;
        const bool number = r.number;
        const std::int32_t bottom = r.bottom, top = r.top;
        table->left->Add(SaturatedInt(left), 1, 0, top, bottom, number && (align == 0 || align == 1), 0, 0.0);
        // The sum is narrowed first and then halved as an integer: 10 and 15 give 12.
        table->centre->Add(SaturatedInt(left + right) / 2, 1, 0, top, bottom, number && (align == 0 || align == 2), 0,
                           0.0);
        table->right->Add(SaturatedInt(right), 1, 0, top, bottom, number && (align == 0 || align == 3), 0, 0.0);
    }
}

// A snapshot of the token: a pass that changes one of these values later has to write both copies.
// `left` and `right` follow the rotation, `middle` does not.
LayoutPassRecord Tokenizer::PassRecordOf(Token& t) const
{
    const TextToken& text = t.AsText();
    const auto [left, right] = RotatedExtent(t, true);
    LayoutPassRecord r;
    r.token = &t;
    r.left = left;
    r.right = right;
    r.bottom = SaturatedInt(t.y1);
    r.top = SaturatedInt(t.y2);
    r.middle = SaturatedInt((t.x1 + t.rightEdge) * 0.5f);
    r.tableIndex = t.tableIndex;
    r.columnAlignment = text.columnAlignment;
    r.number = text.isNumber;
    r.paragraph = t.paragraph;
    r.centred = t.centred;
    return r;
}

void Tokenizer::SetRecordTable(LayoutPassRecord& r, std::int32_t tableIndex)
{
    // The rows' group indices do not change after the table pass has
    // written them: the token is written only when its index does change.
    if (r.tableIndex == tableIndex) return;
    r.tableIndex = r.token->tableIndex = tableIndex;
}

// Walks the chain rather than the records, so the rows go to the tokens that are in the chain at
// this moment. The line values are copied once and shared by all lookups.
void Tokenizer::AssignTokenRows()
{
    maxRow = 0;
    maxTableIndex = 0;
    const std::vector<std::int32_t> values = RowLineValues();
    for (Token* t = firstToken; t; t = t->next)
        if (IsSelectedTextToken(t)) AssignTokenRow(*t, values);
}

std::vector<std::int32_t> Tokenizer::RowLineValues() const
{
    std::vector<std::int32_t> values;
    if (rowSorter) {
        values.reserve(rowSorter->GetLines()->size());
        for (const Line& l : *rowSorter->GetLines()) values.push_back(l.value);
    }
    return values;
}

void Tokenizer::AssignTokenRow(Token& t, const std::vector<std::int32_t>& values)
{
    // An empty list also covers a missing row sorter, which is then not touched.
    const std::int32_t index = values.empty() ? -1 : rowSorter->GetClosestLineIndex(SaturatedInt(t.y1), false);
    // Rows count from 1, and 0 means no line was found. When there are lines but the index is
    // outside them, the value of the first line is used.
    t.row = index + 1;
    t.rowValue = index >= 0 && std::size_t(index) < values.size() ? values[std::size_t(index)]
                 : values.empty()                                   ? -1
                                                                    : values.front();
    maxRow = std::max(maxRow, t.row);
    // Running text does not raise the highest table index, so a page without table text keeps 0.
    if (!t.paragraph) maxTableIndex = std::max(maxTableIndex, t.tableIndex);
}

}  // namespace Corvane::Morx
