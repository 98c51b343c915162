#pragma once
// Popups (subtype Popup): the window that shows another annotation's text.
// A popup with Parent (a markup popup) has no text, date or colour of its
// own here: those go to and come from its parent, so the popup and the note
// it opens are one thing to the application.

#include <memory>
#include <string>

#include "varn/dal/Annotation.h"

namespace Corvane::Varn::DAL {

class MarkupAnnotation;

class Popup final : public Annotation {
public:
    // ERR_WRONG_PARAM (subtype as data) over a dictionary of another subtype.
    Popup(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    ~Popup() override;

    // The parent's, for a markup popup; else the popup's own.
    std::wstring GetContents() const override;
    void SetContents(const std::wstring& text) override;
    void GetModificationDate(Date& date, std::wstring& text) const override;
    ColorRGB GetColor() const override;
    void SetColor(const ColorRGB& color) override;

    // The parent, wrapped anew. ERR_OBJ_NOT_SUPPORTED_OPERATION without
    // Parent; ERR_PDF_STRUCTURE (its subtype as data) for a parent that is no
    // markup annotation, or that is itself a popup.
    std::shared_ptr<MarkupAnnotation> GetParent() const;

private:
    void RequirePopup(const char* fn) const;
};

}  // namespace Corvane::Varn::DAL
