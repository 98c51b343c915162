#pragma once
// A signature field ("Sig"). Signing an empty field gives it a new, empty
// signature dictionary as V, draws its look (frame and an optional
// picture) and asks the file layer to sign that dictionary at the next
// save; the status of a signed field comes from the file layer's checks,
// the signer from the verified certificate.

#include <cstdint>
#include <memory>
#include <string>

#include "varn/cos/sign/SignTypes.h"
#include "varn/dal/Date.h"
#include "varn/dal/FormField.h"

namespace Corvane::Varn::DAL {

class Image;

class Signature final : public FormField {
public:
    using Picture = std::shared_ptr<Image>;

    Signature(std::shared_ptr<Core> core, PageHandle page, FieldHandle field, FieldHandle widget);
    ~Signature() override;

    // A signature V on the field or an ancestor.
    bool HasValue() const override;
    // A signed field raises ERR_OBJ_NOT_SUPPORTED_OPERATION with nothing
    // changed; a signing request already pending fails in the file layer
    // (ERR_OBJECT_ALREADY_EXISTS). SigFlags gains SignaturesExist and
    // AppendOnly.
    void Sign(const Picture& picture, const COS::SignParams& params);
    // The file layer's checks of the nearest signature, with the field's
    // full name; not covering the whole file while changes are unsaved.
    COS::SignatureStatus GetStatus(void* monitor) const;
    // Removes the signature V up the chain; with resetShared false the
    // other kids of an ancestor that held it keep copies of their own.
    void Reset(bool resetShared) override;

    bool SetBorderStyle(std::int32_t style) override;
    bool SetBorderColor(const ColorRGBOrNone& color) override;
    bool SetBorderWidth(double width) override;
    bool SetBorderDashPattern(const DashPattern& pattern) override;
    bool SetBGColor(const ColorRGBOrNone& color) override;

    // Builds the normal look only (R and D are left as they are). caption:
    // lines set in the box over the picture (Sign gives the signer and the
    // date); empty for none.
    void RecreateAppStms(const Picture& picture, const std::wstring& caption = {});
    FormHandle NewAppStm(const Picture& picture, const std::wstring& caption = {});
    void CreateAppStm(FormHandle& stream, const Picture& picture, const std::wstring& caption = {});
    // What Sign draws: "Digitally signed by NAME" (the certificate's common
    // name) and "Date: YYYY.MM.DD HH:MM:SS +hh'mm'".
    static std::wstring SigningCaption(const std::wstring& signer, const Date& when);
    FormHandle GetDefaultAppStm(std::int32_t mode) const { return FindActiveAppStm(mode); }
    FormHandle GetDefaultAppStm() const override { return GetDefaultAppStm(0); }
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                       std::int32_t rotation) override;
    bool RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                              std::int32_t rotation) override;

private:
    std::string BuildContent(const Picture& picture, AppStmLook& look, const std::wstring& caption = {}) const;
    void AppendCaption(ADP::Content::Operators& ops, AppStmLook& look, const std::wstring& caption) const;
};

}  // namespace Corvane::Varn::DAL
