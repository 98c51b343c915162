// The column lines of each table: the left, centre and right alignment
// lines merged into one set, as coarse as it can be without putting two
// tokens of one row into one column.

#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

// A table token as the conflict test sees it: its middle, whether it is a
// number, and its row line.
struct ColumnProbe {
    std::int32_t middle;
    bool number;
    std::int32_t row;
};

using TableProbes = std::vector<std::vector<ColumnProbe>>;

bool IsTableToken(const Token* t)
{
    return t->type == textToken && t->use && !t->paragraph;
}

ColumnProbe ProbeOf(const Token& t, LineSorter& rows)
{
    const float middle = (t.x1 + t.rightEdge) * 0.5f;
    return {SaturatedInt(middle), t.AsText().isNumber, rows.GetClosestLineIndex(SaturatedInt(t.y1), false)};
}

// The table tokens of every table index below `count`, in chain order, from
// the passes' records of the selected text tokens.
TableProbes BucketTableTokens(const std::vector<LayoutPassRecord>& records, LineSorter& rows, std::size_t count)
{
    TableProbes probes(count);
    for (const LayoutPassRecord& r : records)
        if (!r.paragraph && r.tableIndex >= 0 && std::size_t(r.tableIndex) < count)
            probes[std::size_t(r.tableIndex)].push_back(
                {r.middle, r.number, rows.GetClosestLineIndex(r.bottom, false)});
    return probes;
}

bool ProbesConflict(LineSorter& columns, const std::vector<ColumnProbe>& probes)
{
    std::unordered_set<std::uint64_t> cells;
    cells.reserve(probes.size() * 2);
    for (const ColumnProbe& p : probes) {
        const std::int32_t column = columns.GetClosestLineIndex(p.middle, p.number);
        const std::uint64_t key = (std::uint64_t(std::uint32_t(p.row)) << 32) | std::uint32_t(column);
        if (!cells.insert(key).second) return true;
    }
    return false;
}

std::int32_t ToleranceBase(const LineSorter& s, double factor)
{
    return SaturatedInt(double(std::llabs(std::int64_t(s.addedMax) - s.addedMin)) / factor);
}

}  // namespace

bool Tokenizer::HasColumnConflict(LineSorter* columns, int tableIndex)
{
    if (!columns || !rowSorter || tableIndex < 0) return false;
    std::vector<ColumnProbe> probes;
    for (const Token* t = firstToken; t; t = t->next)
        if (IsTableToken(t) && t->tableIndex == tableIndex) probes.push_back(ProbeOf(*t, *rowSorter));
    return ProbesConflict(*columns, probes);
}

void Tokenizer::ClusterTablesToMaximumWithoutConflicts(int wideSpacing)
{
    std::size_t tables = 0;
    while (tables < alignmentSorters.size() && alignmentSorters[tables]) ++tables;
    if (tables == 0 || !rowSorter) return;
    // Each table's tokens are looked up once; every attempt only places
    // them on its own column lines.
    const TableProbes probes = BucketTableTokens(passRecords, *rowSorter, tables);
    const bool wide = wideSpacing != 0;
    for (std::size_t i = 0; i < tables; ++i) {
        AlignmentSorters& record = *alignmentSorters[i];
        std::int32_t n = rowSorter->GetMaxCountInGroup(std::int32_t(i));
        if (record.centredBlock) n = std::max(n, 2);
        for (double e = 1.0; e < 20.05; e += 0.2) {
            auto columns = std::make_unique<LineSorter>(wide);
            columns->Merge(record.left.get());
            if (n != 0) {
                LineSorter centres(wide), rights(wide);
                centres.Merge(record.centre.get());
                rights.Merge(record.right.get());
                const std::int32_t baseL = ToleranceBase(*columns, e), baseC = ToleranceBase(centres, e),
                                   baseR = ToleranceBase(rights, e);
                columns->Cluster(baseL / n);
                centres.Cluster(baseC / n);
                rights.Cluster(baseR / n);
                columns->Merge(&centres);
                columns->Merge(&rights);
                columns->Cluster(ToleranceBase(*columns, e) / n);
            }
            // The last factor is taken whatever it gives.
            if (e > 19.99 || e + 0.2 >= 20.05 || !ProbesConflict(*columns, probes[i])) {
                record.left = std::move(columns);
                break;
            }
        }
    }
}

}  // namespace Corvane::Morx
