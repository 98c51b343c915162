#pragma once
// What a converter hands to the layout passes besides the tokenizer: the
// areas of the page to convert.

namespace Corvane::Morx {

class Token;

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
