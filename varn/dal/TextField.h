#pragma once
// A text field ("Tx"): its value read, filled in and reset, and the
// appearance that shows the value in the widget.
//
// The value is the inherited text-string V (else DV). Filling it in gives
// the field its own V, written as a PDF text string, and new N, R and D
// streams: the widget frame, then the text laid out by the type setter in
// the DA font, honouring Q (left, centre, right), Multiline (wrapped, from
// the top) and Comb (MaxLen equal cells, one character centred in each,
// divided by lines of the border when there is one).
// The streams are built before anything changes, so a failing build leaves
// value and look as they were.
//
// A Password field's value lives only in the core's in-memory table: it is
// never written to the file (its own V is removed), logged or put in an
// error, and its look shows one bullet per character.

#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "varn/dal/FormField.h"

namespace Corvane::Varn::DAL {

class Text final : public FormField {
public:
    // ERR_WRONG_PARAM for a null core or handle, ERR_PDF_STRUCTURE for a
    // direct field or widget.
    Text(std::shared_ptr<Core> core, PageHandle page, FieldHandle field, FieldHandle widget);
    ~Text() override;

    // The Password value of the table, else the inherited text-string V,
    // else the default text.
    std::wstring GetText() const;
    // The inherited text-string DV, else empty.
    std::wstring GetDefaultText() const;
    // The inherited MaxLen, 0 without one.
    std::int64_t GetMaxLen() const;
    // Sets the value (cut to MaxLen characters when MaxLen is above 0) and
    // rebuilds the look of every widget of the field. A read-only field raises
    // ERR_OBJ_NOT_SUPPORTED_OPERATION, text that is no valid Unicode
    // ERR_WRONG_PARAM, both before anything changes; the same text as
    // GetText changes nothing.
    void SetText(const std::wstring& text);

    // The look built for text, without storing anything.
    AppStmPlan BuildAppStm(const std::wstring& text) const;
    // The size of text drawn with a DA size of 0: one line (a comb's widest
    // character in its cell, when cell > 0) as high as the box inside the
    // border allows and narrowed to its width; wrapped text the largest size
    // from 12 down, in half points, whose lines all fit the height; never
    // below 2.
    double AutoFontSize(const AppStmLook& look, const std::wstring& shown, bool multiline, double cell) const;
    static constexpr double kMaxWrappedAutoFontSize = 12;
    static constexpr double kMinAutoFontSize = 2;
    // Rebuilds N, R and D for text.
    void RecreateAppStms(const std::wstring& text);
    // A new registered stream showing text.
    FormHandle NewAppStm(const std::wstring& text);
    // Rebuilds one stream for text in place.
    void CreateAppStm(FormHandle& form, const std::wstring& text);
    // The text colour, or the font name, patched into every stream.
    bool UpdateAppStms(const std::vector<double>& color);
    bool UpdateAppStms(const std::string& fontName);
    bool UpdateAppStm(const std::vector<double>& color, FormHandle& form);

    void SetRect(const std::array<double, 4>& rect) override;
    bool GetFlag(Flag flag) const override;
    void SetFlag(Flag flag, bool value) override;
    bool SetFont(const std::shared_ptr<Font>& font) override;
    bool SetFontSize(double size) override;
    bool SetFontColor(const ColorRGB& color) override;
    bool SetBorderStyle(std::int32_t style) override;
    bool SetBorderColor(const ColorRGBOrNone& color) override;
    bool SetBorderWidth(double width) override;
    bool SetBorderDashPattern(const DashPattern& pattern) override;
    bool SetBGColor(const ColorRGBOrNone& color) override;

    // A value of the table, a text-string V or DV up the chain.
    bool HasValue() const override;
    // Removes V up the chain (and the table's value). With resetShared
    // false an inherited V is first copied into the node's other kids that
    // have none of their own; a widget-only kid there raises ERR_PDF_SYNTAX.
    void Reset(bool resetShared) override;

    FormHandle GetDefaultAppStm() const override;
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                       std::int32_t rotation) override;
    bool RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                              std::int32_t rotation) override;

private:
    bool IsPasswordField() const;
    // The field's other widgets (its widget kids but this one), as text
    // fields of their own.
    std::vector<std::shared_ptr<Text>> OtherWidgets() const;
    // Builds the look of text for this widget and the field's others, then
    // runs change (the value), then stores every look: a failing build
    // changes nothing.
    void ChangeAndShow(const std::wstring& text, const std::function<void()>& change);
    void ResetValues(const std::vector<FieldHandle>& chain, bool resetShared);
    void Rebuild() { RecreateAppStms(GetText()); }
};

}  // namespace Corvane::Varn::DAL
