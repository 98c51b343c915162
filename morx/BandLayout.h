#pragma once
// The band layout of a page for spreadsheet output: the page cut into
// horizontal bands, each with the column lines that divide its text into
// spreadsheet columns, the header and footer limits of the layout, how text
// crossing a column line is treated, and the predefined table descriptions
// the table passes split text by. The caller that knows the page's layout
// (a user's layout, a saved template) attaches one record to each page it
// converts; a page without one has no band layout.
//
// Positions are page points (`Morx::Space`, origin at the upper left, y
// downwards) unless a field says otherwise.

#include <memory>
#include <vector>

namespace Corvane::Morx {

class TableStructure;

// A vertical column line of a band; x is its first field.
struct ColumnLine {
    double x{0};
};

// One horizontal band: its upper position and its column lines in x order.
// A token belongs to the band whose position lies above its row and whose
// successor's does not (the first band also takes what lies above it, the
// last everything below). The table structure, when given, is the column
// grid of the band's table.
struct PageBand {
    double position{0};
    std::shared_ptr<std::vector<ColumnLine>> columnLines;
    std::shared_ptr<TableStructure> table;
};

// Where a table lies on a page and which column description it takes
// (six integers; the first and third are kept but not read).
struct TablePlacement {
    int reserved1{0};
    int startRowValue{0};  // whole page points: the table's first row
    int reserved2{0};
    int rowValue{0};       // a row of the table (whole page points)
    int columnsIndex{0};   // index into the paired column descriptions
    int pageNumber{0};
};

// The columns of a predefined table, in scaled units (points times 10),
// left to right; the remaining fields are kept but not read.
struct TableColumns {
    std::vector<int> starts;
    std::vector<int> ends;
    std::vector<int> reserved[4];
    int margin{0};  // scaled units
    int reservedValues[6]{};
};

struct PageBandLayout {
    // In y order, each band's column lines in x order.
    std::vector<PageBand> bands;
    bool useHeader{false};
    int headerPos{0};
    bool useFooter{false};
    int footerPos{0};
    // Added to every column line's x on even pages.
    double evenPagesShift{0};
    // Text crossing a column line: 0 never split, 1 always split, 2, 3 and
    // 4 split where at least 1, 2 or 3 spaces stand at the line.
    int splitMode{0};
    // The layout's row lines are the user's own (nothing is recomputed).
    bool customRowLines{true};
    // The predefined tables: placements with their column descriptions.
    // The first pair splits text at the gaps between the tables' columns,
    // the second splits wide rows of many-column tables at their columns.
    std::vector<TablePlacement> tablePlacements;
    std::vector<TableColumns> tableColumns;
    std::vector<TablePlacement> cellPlacements;
    std::vector<TableColumns> cellColumns;
};

}  // namespace Corvane::Morx
