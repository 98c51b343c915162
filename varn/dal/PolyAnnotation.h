#pragma once
// Polygon and polyline annotations: a closed or an open chain of vertices,
// with line endings at the first and the last vertex. As for lines, the
// stored Rect is the box of the whole drawing.

#include <memory>
#include <string>
#include <vector>

#include "varn/dal/AnnotDrawing.h"

namespace Corvane::Varn::DAL {

class PolyAnnotation : public DrawnMarkup {
public:
    using Points = std::vector<AnnotPoint>;
    ~PolyAnnotation() override;

    // The intents of the subtype (PolygonCloud, PolygonDimension;
    // PolyLineDimension) or empty; else ERR_WRONG_PARAM (the text).
    void SetIntent(const std::string& intent) override;
    // Vertices by pairs; ERR_INCONSISTENCY for an odd count.
    Points GetPoints() const;
    // Stores Vertices and rebuilds the appearance (Rect follows).
    // ERR_WRONG_PARAM for a point that is not finite.
    void SetPoints(const Points& points);
    ColorRGB GetInteriorColor() const;
    void SetInteriorColor(const ColorRGB& color);
    // 0 none, 1 cloudy; the intensity needs BE (ERR_MM_GENERAL_FAILURE).
    std::int32_t GetBorderEffect() const;
    double GetBorderEffectIntensity() const;
    // Cloudy with the intensity (0 to 2), or none; ERR_WRONG_PARAM for an
    // intensity outside it. Only a polygon draws the cloud.
    void SetBorderEffect(std::int32_t style, double intensity);
    void GetLineEnding(ADP::LineEndingStyle& start, ADP::LineEndingStyle& end) const;
    void SetLineEnding(ADP::LineEndingStyle start, ADP::LineEndingStyle end);

    void BuildOps(ADP::Content::Operators& ops, AnnotBox& box) const override;

protected:
    PolyAnnotation(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core, ADP::AnnotationSubtype type,
                   const char* fn);
    PolyAnnotation(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, ADP::AnnotationSubtype type,
                   const AnnotRect& rect, const Points& points, ADP::LineEndingStyle start, ADP::LineEndingStyle end,
                   const std::wstring& name);
    ADP::AnnotationPolyKeys& Keys() const;
    void ShiftPoints(double dx, double dy) override;
    // One of the two names of an operation: the polygon's or the polyline's.
    static const char* PolyName(const PolyAnnotation& a, const char* polygon, const char* polyLine) noexcept;
};

class Polygon final : public PolyAnnotation {
public:
    Polygon(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    Polygon(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
            const Points& points, ADP::LineEndingStyle start, ADP::LineEndingStyle end, const std::wstring& name);
};

class PolyLine final : public PolyAnnotation {
public:
    PolyLine(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    PolyLine(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
             const Points& points, ADP::LineEndingStyle start, ADP::LineEndingStyle end, const std::wstring& name);
};

}  // namespace Corvane::Varn::DAL
