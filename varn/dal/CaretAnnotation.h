#pragma once
// Caret annotations: a mark where text is to be inserted, drawn as the
// paragraph-mark icon when Sy is P, else as a filled wedge, both in C.

#include <memory>
#include <string>

#include "varn/dal/MarkupAnnotation.h"

namespace Corvane::Varn::DAL {

class Caret final : public MarkupAnnotation {
public:
    // ERR_WRONG_PARAM (subtype as data) over another subtype.
    Caret(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // A new caret with its normal appearance; with the paragraph symbol Sy
    // is P, so the symbol is kept on save.
    Caret(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
          bool paragraphSymbol, const std::wstring& name);

    // Sy is exactly P.
    bool GetHasParagraphSymbol() const;
    // The paragraph icon over its media box, or the wedge over Rect's size.
    // ERR_WRONG_PARAM for an opacity outside 0..1, before anything is made.
    FormHandle CreateAppStm(bool paragraphSymbol, double opacity) const;
    // Applied to every appearance form (GS0), then stored as CA.
    void SetOpacity(double opacity) override;
    // The look follows C: the caret gets a new appearance, wedge or icon.
    void SetColor(const ColorRGB& color) override;
    // The icon (false when its document is missing) or the wedge.
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t kind, const AnnotRect* area,
                       const AnnotRotation* rotation) override;

private:
    void RequireCaret(const char* fn) const;
    void AppendWedge(ADP::Content::Operators& ops, double w, double h) const;
};

}  // namespace Corvane::Varn::DAL
