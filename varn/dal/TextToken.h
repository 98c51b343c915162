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
    // What the font cannot show (no code, or a glyph its embedded program
    // lacks), and text of a script that joins, reorders or runs right to
    // left, is set in installed fonts (TextFallback): each such
    // run is shown in a font added to the page's or form's Font resources
    // under a new name, after a Tf of its own, and the font in force comes
    // back with a Tf after the last one; the runs stand in visual order. The
    // token then is the first of those TJs (the others follow it in its
    // line). A character no installed font has raises
    // ERR_CANNOT_MAP_CHARACTER (data: its first UTF-16 unit), as does one
    // the font cannot encode when no fallback is needed, and changes
    // nothing; so do a form without resources
    // (ERR_OBJ_NOT_SUPPORTED_OPERATION) and an installed font that cannot
    // be cut down to its glyphs (ERR_NOT_ENOUGH_RESOURCES, data: its
    // resource name); an empty text changes nothing.
    void SetText(const std::wstring& text) override;
};

}  // namespace Corvane::Varn::DAL
