#pragma once
// Line annotations: a segment from a start to an end point with a line
// ending at each end, and the operators of one ending that polygons,
// polylines and free-text callouts draw too.
//
// The stored Rect is the box of the whole drawing (line width and endings
// included), so that the appearance, whose BBox is that Rect, shows the
// same in every reader; GetRect and SetRect read and write it as it is, and
// SetRect grows a rectangle that would cut the drawing.

#include <memory>
#include <string>

#include "varn/dal/AnnotDrawing.h"

namespace Corvane::Varn::DAL {

// The PDF name of a style ("None" outside the table).
const char* LineEndingName(ADP::LineEndingStyle style) noexcept;
// A style by PDF name; false for a name outside the table.
bool ParseLineEnding(const std::string& name, ADP::LineEndingStyle& style) noexcept;

class Line final : public DrawnMarkup {
public:
    Line(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // A new line with the given endings and its appearance; Rect becomes
    // the drawing's box grown to hold rect. ERR_WRONG_PARAM for a point
    // that is not finite or a style outside the table.
    Line(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect, double x1, double y1,
         double x2, double y2, ADP::LineEndingStyle start, ADP::LineEndingStyle end, const std::wstring& name);

    // Empty, LineArrow and LineDimension; else ERR_WRONG_PARAM (the text).
    void SetIntent(const std::string& intent) override;
    // L; zeros without a usable one.
    void GetCoordinates(double& x1, double& y1, double& x2, double& y2) const;
    // Stores L and rebuilds the appearance (Rect follows). Values equal to
    // the stored ones change nothing; ERR_WRONG_PARAM for one not finite.
    void SetCoordinates(double x1, double y1, double x2, double y2);
    // LL, LLE, LLO and Cap; ERR_OBJECT_NOT_FOUND when absent.
    double GetLeaderLineLength() const;
    double GetLeaderLineExtensionLength() const;
    double GetLeaderLineOffsetLength() const;
    bool GetDisplayCaption() const;
    // 0 Inline, 1 Top.
    std::int32_t GetCaptionPositioning() const;
    // CO must hold two numbers (else ERR_INCONSISTENCY).
    double GetCaptionOffset(bool horizontal) const;
    void GetLineEnding(ADP::LineEndingStyle& start, ADP::LineEndingStyle& end) const;
    // ERR_WRONG_PARAM for a style outside the table.
    void SetLineEnding(ADP::LineEndingStyle start, ADP::LineEndingStyle end);
    ColorRGB GetInteriorColor() const;
    void SetInteriorColor(const ColorRGB& color);

    // The operators of one ending at tip, turned away from base: a box of
    // side 7 × width centred on the tip. Nothing for equal points, None or a
    // point that is not finite; ERR_WRONG_PARAM for a width not above 0.
    // The box of what it draws is added to box when given.
    static void CreateLEOps(ADP::LineEndingStyle style, const AnnotPoint& base, const AnnotPoint& tip,
                            const ColorRGB& stroke, bool interiorNoColor, double width, ADP::Content::Operators& ops,
                            AnnotBox* box = nullptr);

    void BuildOps(ADP::Content::Operators& ops, AnnotBox& box) const override;

    // The caption a drawing shows: Contents (else the rich text without its
    // markup) when Cap is true, else empty.
    std::wstring GetCaptionText() const;
    // Stores Contents; with Cap true the caption shows it, so the normal
    // appearance is rebuilt (made when the line had none).
    void SetContents(const std::wstring& text) override;
    // The caption's font, size and the room kept between an inline caption
    // and the two pieces of the line.
    static constexpr const char* captionFontName = "Helv";
    static constexpr int captionFontId = 4;  // Helvetica
    static constexpr double captionFontSize = 9;
    static constexpr double captionMargin = 2;
    static constexpr double captionDescent = 0.21;  // of the size, below the baseline

protected:
    // L moves; the leader lines and the caption are kept relative to it.
    void ShiftPoints(double dx, double dy) override;
    // The caption's font (Helvetica as Helv) when a caption is drawn.
    void AddResources(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources, bool written) const override;
};

}  // namespace Corvane::Varn::DAL
