#pragma once
// One TJ operator as an editable text object whose text can be replaced.

#include <memory>
#include <string>

#include "varn/dal/TextObject.h"

namespace Corvane::Varn::DAL {

class TextToken final : public TextObject {
public:
    // The first operator must be a TJ (ERR_WRONG_PARAM, Data1 its code).
    TextToken(std::shared_ptr<Core> core, std::shared_ptr<Content> content, const Position& position);
    ~TextToken() override;

    // Shows text in the font in force instead (one string, the old kerning
    // dropped); position, font, size and the rest of the text state stay.
    // Characters the font cannot encode raise ERR_CANNOT_MAP_CHARACTER and
    // change nothing; an empty text changes nothing.
    void SetText(const std::wstring& text) override;
};

}  // namespace Corvane::Varn::DAL
