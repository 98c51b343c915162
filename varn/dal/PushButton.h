#pragma once
// A push button: no value, a caption for each of its normal, rollover and
// down looks ("MK" CA, RC and AC), an action ("A"), and three appearance
// streams it draws itself: a rectangle with rounded corners behind a plain
// or rounded border, and the caption centred in the widget.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varn/dal/FormField.h"

namespace Corvane::Varn::DAL {

class Action;

class PushButton final : public FormField {
public:
    PushButton(std::shared_ptr<Core> core, PageHandle page, FieldHandle field, FieldHandle widget);
    ~PushButton() override;

    // Mode 0 CA, 1 RC (else CA), 2 AC (else CA); empty without MK. An RC or
    // AC present holds the caption even when it is empty. Another mode
    // raises ERR_WRONG_PARAM (with MK).
    std::wstring GetCaption(std::int32_t mode) const;
    // Sets the caption of the mode (empty removes RC or AC) and rebuilds
    // the three looks; false when it was the caption already.
    bool SetCaption(std::int32_t mode, const std::wstring& caption);
    // The widget's action, or null without "A".
    std::shared_ptr<Action> GetAction() const;

    AppStmPlan BuildAppStm(std::int32_t mode) const;
    void CreateAppStm(FormHandle& stream, std::int32_t mode);
    FormHandle NewAppStm(std::int32_t mode);
    // Builds N, R and D, each for its own mode.
    void RecreateAppStms();
    bool UpdateAppStms(const std::vector<double>& color);
    bool UpdateAppStms(const std::string& fontName);
    bool UpdateAppStm(const std::vector<double>& color, FormHandle& stream);

    void SetRect(const std::array<double, 4>& rect) override;
    bool SetFont(const std::shared_ptr<Font>& font) override;
    bool SetFontSize(double size) override;
    bool SetFontColor(const ColorRGB& color) override;
    bool SetBorderStyle(std::int32_t style) override;
    bool SetBorderColor(const ColorRGBOrNone& color) override;
    bool SetBorderWidth(double width) override;
    bool SetBorderDashPattern(const DashPattern& pattern) override;
    bool SetBGColor(const ColorRGBOrNone& color) override;

    bool HasValue() const override;
    void Reset(bool resetShared) override;
    FormHandle GetDefaultAppStm(std::int32_t mode) const;
    FormHandle GetDefaultAppStm() const override { return GetDefaultAppStm(0); }
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                       std::int32_t rotation) override;
    bool RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                              std::int32_t rotation) override;
};

}  // namespace Corvane::Varn::DAL
