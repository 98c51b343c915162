#pragma once
// Square and circle annotations: a rectangle or an ellipse inside Rect,
// stroked in C and filled in IC, optionally with a cloudy border.
//
// Rect is the box of the whole drawing, stored and read as it is; the shape
// lies inside it by RD. A cloudy border keeps its margin d = 7 × I × w'
// (w' the width, 1 for 0) in RD on every side, which the rebuild writes.

#include <array>
#include <memory>
#include <string>

#include "varn/dal/AnnotDrawing.h"

namespace Corvane::Varn::DAL {

class ShapeAnnotation : public DrawnMarkup {
public:
    ~ShapeAnnotation() override;

    // RD as bottom, top, left, right; -1 four times without RD;
    // ERR_INCONSISTENCY when it does not fit Rect.
    std::array<double, 4> GetInnerIndent() const;
    ColorRGB GetInteriorColor() const;
    void SetInteriorColor(const ColorRGB& color);
    // 0 none, 1 cloudy; the intensity needs BE (ERR_MM_GENERAL_FAILURE).
    std::int32_t GetBorderEffect() const;
    double GetBorderEffectIntensity() const;
    // Cloudy with the intensity (0 to 2), or none; ERR_WRONG_PARAM for an
    // intensity outside it.
    void SetBorderEffect(std::int32_t style, double intensity);
    // The cloud's margin (0 without a cloudy border).
    double GetCloudMargin() const;

    void BuildOps(ADP::Content::Operators& ops, AnnotBox& box) const override;

protected:
    ShapeAnnotation(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core, ADP::AnnotationSubtype type,
                    const char* fn);
    ShapeAnnotation(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, ADP::AnnotationSubtype type,
                    const AnnotRect& rect, const std::wstring& name);
    bool RectFollowsDrawing() const override { return false; }
    void SyncEntries() override;
    ADP::AnnotationShapeKeys& Keys() const;

private:
    // An operation's qualified name under each class.
    struct Fn {
        const char* square;
        const char* circle;
    };
    // The name under this annotation's class (Square or Circle).
    const char* NameOf(const Fn& fn) const;
};

class Square final : public ShapeAnnotation {
public:
    Square(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    Square(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
           const std::wstring& name);
};

class Circle final : public ShapeAnnotation {
public:
    Circle(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    Circle(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
           const std::wstring& name);
};

}  // namespace Corvane::Varn::DAL
