#pragma once
// Markup annotations (author, opacity, rich text, subject, intent, creation
// date, popup, the annotation replied to) and the base of the four
// text-markup annotations, whose QuadPoints mark runs of text.

#include <memory>
#include <string>
#include <vector>

#include "varn/dal/Annotation.h"

namespace Corvane::Varn::DAL {

class Popup;

class MarkupAnnotation : public Annotation {
public:
    // ERR_WRONG_PARAM (type as data) over a dictionary of no markup subtype.
    MarkupAnnotation(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // The base's new annotation, then CA and CreationDate. An opacity
    // outside 0..1 raises ERR_WRONG_PARAM (the opacity as data).
    MarkupAnnotation(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, ADP::AnnotationSubtype type,
                     const AnnotRect& rect, double opacity, const std::wstring& name);
    ~MarkupAnnotation() override;

    // Every operation raises ERR_INCONSISTENCY (type as data) when the
    // dictionary is not of a markup subtype.
    std::shared_ptr<Annotation> GetRepliedTo() const;
    std::shared_ptr<Annotation> GetGroupPrimary() const;
    // The popup, or null without one (a Popup entry naming an annotation of
    // another subtype reads as none); ERR_OBJ_NOT_SUPPORTED_OPERATION on a
    // popup itself.
    std::shared_ptr<Popup> GetMarkupPopup() const;
    std::shared_ptr<Popup> AddMarkupPopup();
    std::wstring GetTitle() const;
    void SetTitle(const std::wstring& title);
    double GetOpacity() const;
    virtual void SetOpacity(double opacity);
    // RC as text (the string, else the stream's text).
    std::wstring GetText() const;
    void SetText(const std::wstring& text);
    // ERR_OBJECT_NOT_FOUND without CreationDate.
    Date GetCreationDate() const;
    std::wstring GetSubject() const;
    void SetSubject(const std::wstring& subject);
    std::string GetIntent() const;
    // Leaves M alone.
    virtual void SetIntent(const std::string& intent);

protected:
    void RequireMarkup(const char* fn) const;
};

class TextMarkupAnnotation : public MarkupAnnotation {
public:
    using Points = std::vector<AnnotPoint>;

    // ERR_WRONG_PARAM (type as data) over a dictionary of another subtype.
    TextMarkupAnnotation(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // Four points per quadrilateral (lower left, lower right, upper right,
    // upper left for upright text). ERR_WRONG_PARAM for an empty list, a
    // count that is no multiple of 4 (the count as data) or a point that is
    // not finite. Rect becomes the box around the points.
    TextMarkupAnnotation(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, ADP::AnnotationSubtype type,
                         const Points& points, double opacity, const std::wstring& name);
    ~TextMarkupAnnotation() override;

    // The points in the order given when created. ERR_PDF_STRUCTURE (the
    // count as data) when QuadPoints is empty or no multiple of 8.
    Points GetQuadPoints() const;
};

}  // namespace Corvane::Varn::DAL
