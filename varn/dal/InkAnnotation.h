#pragma once
// Ink annotations: free-hand strokes of straight segments, one path painted
// by one stroke. The stored Rect is the box of the strokes and their width.

#include <memory>
#include <string>
#include <vector>

#include "varn/dal/AnnotDrawing.h"

namespace Corvane::Varn::DAL {

class Ink final : public DrawnMarkup {
public:
    using Stroke = std::vector<AnnotPoint>;
    using Strokes = std::vector<Stroke>;

    Ink(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // ERR_WRONG_PARAM for a point that is not finite.
    Ink(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect, const Strokes& strokes,
        const std::wstring& name);

    // InkList by pairs; an odd last number of a stroke is dropped.
    Strokes GetLines() const;
    // Stores InkList and rebuilds the appearance (Rect follows); an ink
    // without a colour loses its appearance instead and keeps its Rect.
    // ERR_WRONG_PARAM for a point that is not finite.
    void SetLines(const Strokes& strokes);

    // Ink is drawn only with a colour: no colour raises ERR_WRONG_PARAM
    // before anything changes.
    void SetColor(const ColorRGB& color) override;
    // Without a colour ERR_INCONSISTENCY (the count 0).
    void BuildOps(ADP::Content::Operators& ops, AnnotBox& box) const override;

protected:
    void ShiftPoints(double dx, double dy) override;
};

}  // namespace Corvane::Varn::DAL
