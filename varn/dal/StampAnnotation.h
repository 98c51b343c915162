#pragma once
// Rubber-stamp annotations: an icon from the stamp's icon document, turned
// by any angle. The angle lives in Rotate (counter-clockwise) and in the
// appearance matrices; turning keeps the rectangle's centre and grows or
// shrinks the rectangle to hold the turned drawing.

#include <array>
#include <memory>
#include <string>

#include "varn/dal/MarkupAnnotation.h"
#include "varn/dal/RotationAngle.h"

namespace Corvane::Varn::DAL {

// An affine matrix [a b c d e f] on row vectors.
using AnnotMatrix = std::array<double, 6>;
struct AnnotSize {
    double width = 0, height = 0;
};

// The size of the content rectangle box, turned by angle, that fills a
// box of outer size; 0 × 0 for an outer size without area, ERR_WRONG_PARAM
// for an empty box.
AnnotSize GetInnerRectSize(const AnnotSize& outer, const RotationAngle& angle, const AnnotRect& box);

class Stamp final : public MarkupAnnotation {
public:
    Stamp(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // A new stamp showing the icon over rect, unturned. The icon document
    // must exist (its error otherwise).
    Stamp(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
          const std::string& icon, const std::wstring& name);

    std::string GetIcon() const;
    RotationAngle GetRotation() const;
    // Turns the stamp about its rectangle's centre. A drawing of no area
    // (an empty BBox, a form mapped onto nothing) is left as it is.
    void SetRotation(const RotationAngle& angle);
    // The unturned content box: the leading appearance's BBox, else the
    // icon's media box, else Rect.
    AnnotRect GetRectC() const;
    // From content space to the page; the identity where none is defined.
    AnnotMatrix GetTransMtxF() const;
    FormHandle CreateAppStm(const std::string& icon, const AnnotMatrix& matrix, const RotationAngle& angle,
                            double opacity) const;
    static bool UpdateAppStm(FormHandle& form, const RotationAngle& angle);
    // Applied to every appearance form (GS0), then stored as CA.
    void SetOpacity(double opacity) override;
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t kind, const AnnotRect* area,
                       const AnnotRotation* rotation) override;
    static std::shared_ptr<Document> GetIconDocument(const std::string& icon);

private:
    void RequireStamp(const char* fn) const;
    // N, or On of an N state dictionary; empty without one.
    FormHandle LeadingForm() const;
};

// The product x × y (x applied first), and the matrix that maps the box
// from onto the box to (the identity when from has no area).
AnnotMatrix AnnotMultiply(const AnnotMatrix& x, const AnnotMatrix& y);
AnnotMatrix AnnotMapRect(const AnnotRect& from, const AnnotRect& to);
// The box of a rectangle's corners through a matrix.
AnnotRect AnnotTransformRect(const AnnotRect& r, const AnnotMatrix& m);
// Before a turn: the scale toRect (the map of the drawing's box onto Rect)
// gives an upright drawing (form matrix without turn or skew) when the two
// sides are scaled unevenly, or the identity. Drawn into the forms ahead
// of the turn it keeps the drawing's right angles.
AnnotMatrix AnnotUprightStretch(const AnnotMatrix& formMatrix, const AnnotMatrix& toRect);
// The form's matrix followed by stretch (none when the result is not finite).
void AnnotStretchForm(Annotation::FormHandle& form, const AnnotMatrix& stretch);

}  // namespace Corvane::Varn::DAL
