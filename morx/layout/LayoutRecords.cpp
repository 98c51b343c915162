// The tokenizer's records: filled boxes, the alignment sorters and the
// walks along the ruling lines of a ruled table.

#include "morx/layout/LayoutRecords.h"

#include <algorithm>
#include <cmath>

#include "morx/Errors.h"

namespace Corvane::Morx {

FilledBox::FilledBox(int x_, int y_, int width_, int height_, int drawOrder_, int tag_)
    : x(x_), y(y_), width(width_), height(height_), drawOrder(drawOrder_), tag(tag_)
{
    if (width < 0 || height < 0)
        CORVANE_THROW(Bast::wrongParam, "Corvane::Morx::FilledBox::FilledBox", Bast::ToWStr(width),
                      Bast::ToWStr(height));
}

AlignmentSorters::AlignmentSorters(bool wideSpacing)
    : left(std::make_unique<LineSorter>(wideSpacing)), centre(std::make_unique<LineSorter>(wideSpacing)),
      right(std::make_unique<LineSorter>(wideSpacing))
{
}

namespace {

// The segments of one ruling line follow each other; the cursor moves along
// that line to the first segment reaching `along`, and the answer is whether
// the segment it stops on covers `along`. The last segment of the table is
// reached as well.
bool IsOnRule(const std::vector<RuleSegment>& segments, std::int32_t lastIndex, double along, std::int32_t& cursor)
{
    if (cursor < 0 || std::size_t(cursor) >= segments.size()) return false;
    const std::int64_t last = std::min<std::int64_t>(lastIndex, std::int64_t(segments.size()) - 1);
    std::int64_t i = cursor;
    if (along > segments[std::size_t(i)].to) {
        for (std::int64_t j = i + 1; j <= last; ++j) {
            if (std::fabs(std::trunc(segments[std::size_t(j)].position - segments[std::size_t(i)].position)) > 2)
                break;
            cursor = std::int32_t(j);
            i = j;
            if (segments[std::size_t(j)].to > along) break;
        }
    }
    const RuleSegment& s = segments[std::size_t(i)];
    return s.from <= along && along <= s.to;
}

}  // namespace

bool RuleLiesOnBorder(const RuleSegment& border, double from, double to, double across)
{
    return border.position - 3 <= across && across <= border.position + 3 && from > border.from - 1 &&
           to < border.to + 1;
}

bool BoxSpansCells(const std::vector<double>& xs, const std::vector<double>& ys, double left, double top,
                   double right, double bottom)
{
    if (xs.empty() || ys.empty()) return false;
    if (!(xs.front() <= left + 2 && ys.front() <= top + 2 && right <= xs.back() + 2 && bottom <= ys.back() + 2))
        return false;
    // A line near the first edge and a later one near the second.
    auto spans = [](const std::vector<double>& lines, double a, double b) {
        std::size_t k = 0;
        while (k < lines.size() && std::fabs(lines[k] - a) > 2) ++k;
        for (std::size_t e = k + 1; e < lines.size(); ++e)
            if (std::fabs(lines[e] - b) <= 2) return true;
        return false;
    };
    return spans(xs, left, right) && spans(ys, top, bottom);
}

bool IsOnHorizontalRule(const RuledTable& table, double along, std::int32_t& cursor)
{
    return IsOnRule(table.horizontalSegments, table.lastHorizontalIndex, along, cursor);
}

bool IsOnVerticalRule(const RuledTable& table, double along, std::int32_t& cursor)
{
    return IsOnRule(table.verticalSegments, table.lastVerticalIndex, along, cursor);
}

}  // namespace Corvane::Morx
