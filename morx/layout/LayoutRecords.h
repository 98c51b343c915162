#pragma once
// The records a page's tokenizer keeps besides its tokens: the geometry the
// drawers hand in (link areas, ruling segments, filled boxes, shapes, box
// areas, content regions, image outlines), the ruled tables and alignment
// sorters of the layout passes, and the columns of multi-column regions.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "morx/layout/Iterator.h"
#include "morx/layout/LineSorter.h"
#include "morx/layout/TextUtil.h"
#include "morx/Shapes.h"

namespace Corvane::Morx {

// A hyperlink area of the page: corners in any order and its address.
struct LinkArea {
    double x1{0};
    double y1{0};
    double x2{0};
    double y2{0};
    std::wstring uri;
};

// A piece of a horizontal or vertical rule: its extent along the rule
// (from <= to), the centre of the stroke across it, the draw order of the
// path that made it (or -1) and its colour as 0x00BBGGRR.
struct RuleSegment {
    double from{0};
    double to{0};
    double position{0};
    unsigned key{unsigned(-1)};
    int tag{0};
};

class Token;

// One line of turned text (see Tokenizer::TurnedTextLines): its tokens in
// their reading order, the direction they share and the line's box on the
// page (its glyphs' corners).
struct TurnedLine {
    std::vector<Token*> tokens;
    int rotation{0};
    double left{0};
    double top{0};
    double right{0};
    double bottom{0};
    // The tokens' texts joined by one space.
    std::wstring Text() const;
};

// A filled rectangle of the page in whole points; `mark` is -1 until the
// ruled-table detection marks the box as nested (-2) or the conversion
// finds it shading cells of a table (the table's index).
struct FilledBox {
    // Raises Bast wrongParam for a negative width or height.
    FilledBox(int x, int y, int width, int height, int drawOrder, int tag);

    int x;
    int y;
    int width;
    int height;
    int drawOrder;
    int tag;
    int mark{-1};
};

// A filled box found in a painted path, and its outline.
struct BoxArea {
    double minX{0};
    double minY{0};
    double maxX{0};
    double maxY{0};
    int drawOrder{0};
};

struct BoxOutline {
    int drawOrder{0};
    std::vector<LayoutPoint> points;
};

// An area of the page that drawn content covers (x1 <= x2, y1 <= y2).
struct ContentRegion {
    double x1{0};
    double y1{0};
    double x2{0};
    double y2{0};
    int kind{0};
    int drawOrder{0};
    int marks[4]{};
};

// A ruling segment taken as underline, strike-through or drawn rule, by the
// segment's key; x and y are -1 for a rule that became a text decoration.
struct DecorationRuleUse {
    int key{0};
    int x{-1};
    int y{-1};
};

// The points of images' clip outlines as the image handling records them.
using ImageOutlinePoint = ClipPoint;
using ImageOutlineList = std::list<ClipPoint>;
using ImageOutlineIterator = ClipPointIterator;

// A table found from the ruling lines of the page: its segments in line
// order (the segments of one line follow each other), the positions of its
// lines and, per segment, the number of its line.
struct RuledTable {
    bool valid{true};
    int rowCount{0};
    int columnCount{0};
    int lastHorizontalIndex{0};
    int lastVerticalIndex{0};
    std::vector<RuleSegment> horizontalSegments;
    std::vector<RuleSegment> verticalSegments;
    std::vector<int> horizontalLinePositions;
    std::vector<int> verticalLinePositions;
    std::vector<int> horizontalLineOfSegment;
    std::vector<int> verticalLineOfSegment;
};

// Whether `along` lies on the horizontal (vertical) ruling line of the
// segment at `cursor`. The cursor moves forward along that one line (never
// back, never onto another line) to the segment reaching `along`.
bool IsOnHorizontalRule(const RuledTable& table, double along, std::int32_t& cursor);
bool IsOnVerticalRule(const RuledTable& table, double along, std::int32_t& cursor);

// A path the shape drawers leave out: the path's drawing order, -1, and
// either -1 (the whole path) or the y in whole points of the one
// horizontal piece of it to leave out.
struct SuppressedPath {
    std::int32_t path{-1};
    std::int32_t mark{-1};
    std::int32_t y{-1};
    bool operator==(const SuppressedPath&) const = default;
};

// Whether the ruling piece from..to (from <= to) at `across` lies on the
// border: within 3 points across it, and reaching less than 1 point beyond
// either end of it.
bool RuleLiesOnBorder(const RuleSegment& border, double from, double to, double across);

// Whether the box lies inside the grid of the lines at xs and ys (each
// ascending) within 2 points and spans whole cells: a line within 2 points
// of its left (top) edge and a later one within 2 points of its right
// (bottom) edge.
bool BoxSpansCells(const std::vector<double>& xs, const std::vector<double>& ys, double left, double top,
                   double right, double bottom);

// The sorters of left edges, centres and right edges of one table or
// section.
struct AlignmentSorters {
    explicit AlignmentSorters(bool wideSpacing);

    std::unique_ptr<LineSorter> left;
    std::unique_ptr<LineSorter> centre;
    std::unique_ptr<LineSorter> right;
    bool centredBlock{false};
};

// A column of a multi-column paragraph region.
struct ColParColumn {
    int pos{0};
    int width{0};
};

}  // namespace Corvane::Morx
