#pragma once
// A run of TJ operators edited as one text object: the text shown from one
// TJ on for as long as only line moves (Td, T*) and spacing changes (Tc,
// Tw, TL) come between the TJs. Everything a text object does applies to
// the whole run; a block also splits into lines with a record per glyph.
// Its text cannot be replaced.

#include <list>
#include <memory>
#include <string>

#include "varn/dal/TextObject.h"

namespace Corvane::Varn::DAL {

class TextBlock final : public TextObject {
public:
    struct Line {
        std::list<OldChar> chars;  // in showing order
        TextRect rect;             // unscaled text space
    };

    // The first operator must be a TJ (ERR_WRONG_PARAM, Data1 its code).
    TextBlock(std::shared_ptr<Core> core, std::shared_ptr<Content> content, const Position& position);
    ~TextBlock() override;

    // The run's last TJ, computed anew on every call.
    Position GetTokenLastOpIt() const override;
    // Always ERR_NOT_IMPLEMENTED; nothing changes.
    void SetText(const std::wstring& text) override;
    // Replaces out by the block's lines, first line first.
    void GetLines(std::list<Line>& out) const;
};

}  // namespace Corvane::Varn::DAL
