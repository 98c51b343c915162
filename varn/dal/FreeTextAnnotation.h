#pragma once
// Free-text annotations: a text box with a border, the text of Contents
// set in the font, size and colour of DA, and an optional callout line
// with a line ending.
//
// Rect is the box of the whole drawing (callout and ending included); the
// text box lies inside it by RD, as ISO 32000 keeps it. SetRect sets the
// text box; the callout grows Rect around it and RD with it.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "varn/dal/AnnotDrawing.h"

namespace Corvane::Varn::DAL {

// One element of an outline read back from content: 0 close, 1 move, 2 line,
// 3 curve; a curve holds two control points and its end point, a move or a
// line its point in the third place.
struct PathElement {
    std::int32_t kind = 0;
    std::array<AnnotPoint, 3> points{};
    bool operator==(const PathElement&) const = default;
};
using PathOutline = std::vector<PathElement>;

class FreeText final : public DrawnMarkup {
public:
    FreeText(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // A new free text over rect (its text box) with DA "1 0 0 rg /Helv 7.92
    // Tf" and its appearance.
    FreeText(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
             const std::wstring& name);

    // Sets the text box; the callout and its ending grow Rect around it.
    void SetRect(const AnnotRect& rect) override;
    // Rebuilds the appearance with the new text.
    void SetContents(const std::wstring& text) override;
    // Empty, FreeTextCallout or FreeTextTypeWriter; else ERR_WRONG_PARAM.
    void SetIntent(const std::string& intent) override;
    std::string GetDefaultAppearance() const;
    // ERR_WRONG_PARAM for a text without a font size operator (Tf).
    void SetDefaultAppearance(const std::string& da);
    // x1 y1 x2 y2 x3 y3, a missing point -1 -1 (no callout: -1 six times).
    std::array<double, 6> GetCalloutCoordinates() const;
    // x1 < 0 removes the callout; x3 < 0 leaves out the third point.
    // ERR_WRONG_PARAM for a number that is not finite.
    void SetCalloutCoordinates(const std::array<double, 6>& points);
    // Shifts Rect, the text box and the callout by (dx, dy): RD and the
    // size stay as they are. A look another program wrote is kept (it shows
    // at the new Rect); one drawn here from the entries is drawn again at
    // the new place. ERR_WRONG_PARAM for an offset that is not finite.
    void Move(double dx, double dy) override;
    std::int32_t GetBorderEffect() const;
    double GetBorderEffectIntensity() const;
    // Cloudy with the intensity (0 to 2), or none; ERR_WRONG_PARAM for an
    // intensity outside it. The bumps lie outside the text box (RD).
    void SetBorderEffect(std::int32_t style, double intensity);
    // RD as bottom, top, left, right; -1 four times without RD.
    std::array<double, 4> GetInnerIndent() const;
    ADP::LineEndingStyle GetLineEndingStyle() const;
    void SetLineEndingStyle(ADP::LineEndingStyle style);
    // The RG of the normal appearance, and the first rg of its last text
    // object; ERR_WRONG_PARAM when there is none.
    std::vector<double> GetLineColor() const;
    std::vector<double> GetTextColor() const;
    // The same colours converted into a colour kind (1 to 6); ERR_WRONG_PARAM
    // for another kind or when there is no colour.
    std::vector<double> GetLineColor(std::int32_t kind) const;
    std::vector<double> GetTextColor(std::int32_t kind) const;
    // The ending's outline read back from the active appearance.
    PathOutline GetLineEnding() const;
    // The ending after the first s of ops, read as style draws it;
    // ERR_PDF_SYNTAX when the operators do not follow.
    static void LoadLineEnding(const ADP::Content::Operators& ops, ADP::LineEndingStyle style, PathOutline& out);
    // The text box: Rect inside RD.
    AnnotRect GetTextBox() const;

    void BuildOps(ADP::Content::Operators& ops, AnnotBox& box) const override;

protected:
    void StoreDrawnRect(const AnnotRect& rect) override;
    void ShiftPoints(double dx, double dy) override;
    void AddResources(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources, bool written) const override;

private:
    // The DA's font (a standard font by resource or base name, else
    // Helvetica), its resource name, size and colour.
    struct Appearance {
        int stdId = 4;
        std::string name = "Helv";
        double size = 12;
        std::vector<double> color{0, 0, 0};
    };
    Appearance ParseAppearance() const;
};

}  // namespace Corvane::Varn::DAL
