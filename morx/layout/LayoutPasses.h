#pragma once
// What a converter hands to the layout passes besides the tokenizer: the
// areas of the page to convert; and what the row, table and column passes
// keep of each token they work on.

#include <cstdint>

namespace Corvane::Morx {

class Token;
struct Line;

// A selected text token as the passes after the row clustering read it: its
// row line, its extents as the alignment lines take them, and the fields the
// passes set, kept in step with the token's. The passes walk an array of
// these in chain order instead of the chain: a large page's tokens do not
// stay in the processor's cache, and each token would otherwise be fetched
// again by every pass, two cache lines at a time.
struct LayoutPassRecord {
    Token* token{nullptr};
    // The nearest row line, once the rows are clustered.
    Line* row{nullptr};
    // The extents with the right edge (Tokenizer::RotatedExtent).
    double left{0};
    double right{0};
    // y1 and y2 as whole numbers.
    std::int32_t bottom{0};
    std::int32_t top{0};
    // The middle of x1 and the right edge, as the column conflict test
    // takes it.
    std::int32_t middle{0};
    std::int32_t tableIndex{-1};
    std::int32_t columnAlignment{0};
    bool number{false};
    bool paragraph{false};
    bool centred{false};
};

// A rectangle of unrotated page space by two opposite corners.
struct ConversionArea {
    double x0{0};
    double y0{0};
    double x1{0};
    double y1{0};
};

// The character count of a text token, 0 for other kinds; wrongParam for a
// null token.
unsigned GetTokenTextSize(const Token* token);

}  // namespace Corvane::Morx
