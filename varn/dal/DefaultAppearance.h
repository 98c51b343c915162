#pragma once
// A form field's default appearance string (DA): the content fragment that
// selects the font, its size and the fill colour of the field's text.
//
// The parser reads the whole string tolerantly: the content reader hands
// it one record per operator (Consume), the operator factory types it (a
// keyword it does not know, or a record whose operands it refuses, is kept
// as undocumented and ignored). Extract then takes the last Tf and the last
// non-stroking device colour (g, rg or k); everything else of the string is
// ignored.

#include <memory>
#include <string>
#include <vector>

#include "varn/adp/content/Content.h"
#include "varn/cos/Content.h"

namespace Corvane::Varn::DAL {

class Core;

class DAParser : public COS::Content::Consumer {
public:
    // Parses da at once; a null core raises ERR_WRONG_PARAM.
    DAParser(const std::string& da, std::shared_ptr<Core> core);
    DAParser(const DAParser&) = delete;
    DAParser& operator=(const DAParser&) = delete;

    // One record of the content reader: the typed operators the factory
    // makes of it are appended in order. No operator made, or a null one,
    // raises ERR_WRONG_PARAM. Always asks for the next record.
    bool Consume(const COS::Content::Operator& op) override;

    // Sets the three values below from the operators read.
    void Extract();

    const ADP::Content::Operators& GetOperators() const noexcept { return ops; }

    std::string fontName = "Helv";
    double fontSize = 0;              // 0: the size follows the field
    std::vector<double> color{0.0};   // 1 gray, 3 RGB or 4 CMYK components

private:
    std::shared_ptr<Core> core;
    std::int32_t version = 0;
    ADP::Content::Operators ops;
};

}  // namespace Corvane::Varn::DAL
