#pragma once
// Plain text of the selected areas of a conversion's pages: each page is
// drawn, its tokens in the areas selected, the layout passes run and the
// cell grid built; the grid's rows become lines and its columns are padded
// to a common start, the way copy-as-text lays them out. The rows of the
// ordered chain, one line each, are the other layout.

#include <string>
#include <vector>

#include "morx/AsyncDraw.h"
#include "morx/layout/LayoutRecords.h"

namespace Corvane::Morx {

class Options;
class ProgressMonitor;
class Token;

// A line is cut at this many characters: padding to a far grid column
// never grows without bound.
constexpr std::size_t kMaxTextLineColumns = 4096;

// The line-break text of the options' line-break choice: "\r\n" for 0 and
// 2, "\n" for 1, none for any other value.
std::wstring TextLineBreakOf(const Options& options);

// Writes the selected text tokens of a grid order walk from first: one line
// break where the grid row changes, grid column n starting after the widths
// of columns 1 .. n-1 with three spaces after each. pageText is set when
// anything was written. Each line of turned text (in the order given) is a
// line of its own, written before the first row whose top lies below the
// turned line's top, the rest after the last row. offLeftEdge, when given,
// receives the offset in out of each line whose row is set away from the
// left edge of its block (nearer its right edge), for LinesVisualToLogical.
void AppendGridText(const Token* first, const std::vector<unsigned>& columnWidths, const std::wstring& lineBreak,
                    std::wstring& out, bool& pageText, const std::vector<TurnedLine>& turned = {},
                    std::vector<std::size_t>* offLeftEdge = nullptr);
// As above without padding: tokens of one row joined by a space.
void AppendChainText(const Token* first, const std::wstring& lineBreak, std::wstring& out, bool& pageText,
                     const std::vector<TurnedLine>& turned = {}, std::vector<std::size_t>* offLeftEdge = nullptr);

class PDF2Text {
public:
    // paddedGrid: the cell grid padded to its columns across the page;
    // chainRows: the ordered chain's rows; columnRows: the rows as
    // chainRows, except that a stretch of the page set in side-by-side text
    // columns is read column by column, as the document writers write it;
    // columnGrid: the padded grid with each column of such a stretch
    // written as a block of its own after the columns before it (copy as
    // text).
    enum Layout : int { paddedGrid = 0, chainRows = 1, columnRows = 2, columnGrid = 3 };

    // Converts the pages' areas and appends the text to output; two line
    // breaks between pages that gave text, one at the end. With pageFeeds
    // every page ends instead with a line break (when it gave text) and a
    // form feed. operationNotAvailable for an empty list.
    PDF2Text(const std::vector<PageSelection>& pages, const Options& options, std::wstring& output,
             ProgressMonitor* monitor, Layout layout = paddedGrid, bool pageFeeds = false);
};

}  // namespace Corvane::Morx
