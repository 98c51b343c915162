#pragma once
// A form field's default appearance string (DA): the content fragment that
// selects the font, its size and the fill colour of the field's text.
//
// The parser reads the whole string tolerantly (an operator it cannot
// type is kept as undocumented and ignored) and then takes the last Tf and
// the last non-stroking device colour (g, rg or k); everything else of the
// string is ignored.

#include <memory>
#include <string>
#include <vector>

#include "varn/adp/content/Content.h"

namespace Corvane::Varn::DAL {

class Core;

class DAParser {
public:
    // Parses da at once; a null core raises ERR_WRONG_PARAM.
    DAParser(const std::string& da, std::shared_ptr<Core> core);
    DAParser(const DAParser&) = delete;
    DAParser& operator=(const DAParser&) = delete;

    // Sets the three values below from the operators read.
    void Extract();

    const ADP::Content::Operators& GetOperators() const noexcept { return ops; }

    std::string fontName = "Helv";
    double fontSize = 0;              // 0: the size follows the field
    std::vector<double> color{0.0};   // 1 gray, 3 RGB or 4 CMYK components

private:
    std::shared_ptr<Core> core;
    ADP::Content::Operators ops;
};

}  // namespace Corvane::Varn::DAL
