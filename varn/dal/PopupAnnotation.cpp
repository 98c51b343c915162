#include "varn/dal/PopupAnnotation.h"

#include "varn/Errors.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/MarkupAnnotation.h"

namespace Corvane::Varn::DAL {

Popup::Popup(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c) : Annotation(std::move(a), std::move(p), std::move(c))
{
    if (annot->subtype != ADP::Popup)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Popup::Popup", Bast::ToWStr(static_cast<int>(annot->subtype)));
}

Popup::~Popup() = default;

void Popup::RequirePopup(const char* fn) const
{
    RequireAnnot(fn);
    if (annot->subtype != ADP::Popup) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

std::shared_ptr<MarkupAnnotation> Popup::GetParent() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Popup::GetParent";
    RequireAnnot(fn);
    if (!AnnotIsMarkupPopup(annot)) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    const AnnotHandle parent = annot->popupKeys.parent;
    // A popup is no markup annotation, so a parent chain of popups (which a
    // file may hold in a cycle) ends here at its first step.
    bool markup = false;
    try {
        markup = AnnotIsMarkup(parent);
    } catch (Bast::Errors& e) {
        // No annotation at all (no dictionary, or one without a subtype) is
        // no markup annotation either; the reason stays in front.
        e.emplace_back(ToErrorInfo(ERR_PDF_STRUCTURE), fn, __LINE__);
        throw;
    }
    if (!markup) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(static_cast<int>(parent->subtype)));
    auto made = std::dynamic_pointer_cast<MarkupAnnotation>(Create(core, page, parent));
    if (!made) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    return made;
}

std::wstring Popup::GetContents() const
{
    RequirePopup("Corvane::Varn::DAL::Popup::GetContents");
    if (AnnotIsMarkupPopup(annot)) return GetParent()->GetContents();
    return Annotation::GetContents();
}

void Popup::SetContents(const std::wstring& text)
{
    RequirePopup("Corvane::Varn::DAL::Popup::SetContents");
    if (AnnotIsMarkupPopup(annot)) return GetParent()->SetContents(text);
    Annotation::SetContents(text);
}

void Popup::GetModificationDate(Date& date, std::wstring& text) const
{
    RequirePopup("Corvane::Varn::DAL::Popup::GetModificationDate");
    if (AnnotIsMarkupPopup(annot)) return GetParent()->GetModificationDate(date, text);
    Annotation::GetModificationDate(date, text);
}

Annotation::ColorRGB Popup::GetColor() const
{
    RequirePopup("Corvane::Varn::DAL::Popup::GetColor");
    if (AnnotIsMarkupPopup(annot)) return GetParent()->GetColor();
    return Annotation::GetColor();
}

void Popup::SetColor(const ColorRGB& color)
{
    RequirePopup("Corvane::Varn::DAL::Popup::SetColor");
    if (AnnotIsMarkupPopup(annot)) return GetParent()->SetColor(color);
    Annotation::SetColor(color);
}

}  // namespace Corvane::Varn::DAL
