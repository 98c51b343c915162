#pragma once
// The column grid of one table: the vertical lines at its columns' left
// edges, left to right. A line of kind 2 lies outside the table body.

#include <vector>

namespace Corvane::Morx {

struct VerticalLine {
    double x{0};
    int kind{0};
};

class TableStructure {
public:
    // The index of the first line of the table body.
    int GetTableLeftVLNo() const;
    // One more than the index of the last line of the table body; may equal
    // the number of lines (the page width is then the right edge).
    int GetTableRightVLNo() const;
    // Whether the table has a column grid: at least one vertical line.
    bool HasGrid() const noexcept { return !verticalLines.empty(); }

    std::vector<VerticalLine> verticalLines;
};

}  // namespace Corvane::Morx
