#pragma once
// What the drawn annotation types share: the colour, width and dash
// operators, the appearance form over a box (its BBox is the Rect written
// with it, identity Matrix, so other readers map it one to one), the cloudy
// border, the opacity editor of a form and the walk over an annotation's
// appearances, and DrawnMarkup, the base of the types whose appearance is
// built from their own entries (lines, polygons, polylines, ink, squares,
// circles): one operator list serves both the written appearance and the
// drawing without one, and every change of geometry, colour, interior
// colour, width, dash or border effect rebuilds the appearance.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_set>
#include <vector>

#include "varn/dal/MarkupAnnotation.h"

namespace Corvane::Varn::ADP {
class Document;
class Dictionary_GraphicsStateParameter;
class Dictionary_Resource;
}

namespace Corvane::Varn::DAL {

// The box of what a drawing covers, grown point by point.
struct AnnotBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;
    void Add(double x, double y);
    void Add(const AnnotBox& other);
    AnnotBox Grown(double m) const;
    AnnotRect ToRect() const { return AnnotRect(x0, y0, x1, y1); }
};

namespace AnnotDraw {

// G/RG (stroke) or g/rg (fill) of one or three components; another count
// raises ERR_INCONSISTENCY with the count under fn.
void AppendColor(ADP::Content::Operators& ops, bool stroke, const std::vector<double>& components, const char* fn);
// w when the width is not 1, d when the dash array is not empty.
void AppendWidthDash(ADP::Content::Operators& ops, double width, const DashPattern& dash);
// A width or dash the drawing cannot use (negative, not finite, a width
// above 100,000; a dash of zeros only) raises ERR_WRONG_PARAM under fn.
void RequireWidth(double width, const char* fn);
void RequireDash(const DashPattern& dash, const char* fn);
// A new indirect form with BBox box and the operators as content; an opacity
// other than 1 goes into the ExtGState GS0 named by a leading gs.
Annotation::FormHandle BuildForm(ADP::Document& store, const ADP::Content::Operators& ops, const AnnotRect& box,
                                 double opacity, const char* fn);
// The content such a form holds, with the leading gs of GS0 or without.
std::string FormContent(const ADP::Document& store, const ADP::Content::Operators& ops, bool faded);
// Hands the operators (user space) to the renderer over rect within area.
void Render(Rendering::Renderer& renderer, const std::shared_ptr<Core>& core, const AnnotRect& rect,
            const AnnotRect* area, const AnnotRotation* rotation, const ADP::Content::Operators& ops,
            const ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources = {});
// A cloud along the closed ring (counter-clockwise points): outward bumps
// of at most chord length each, height out from the ring, stroked and
// filled as the caller paints. The box of the bumps is added to box.
void AppendCloud(ADP::Content::Operators& ops, const std::vector<AnnotPoint>& ring, double chord, double height,
                 AnnotBox& box);
// The cloudy border over a closed outline given either way round (points
// repeated or not finite are left out), as a cloudy square draws its own:
// bumps margin - half out (half the stroke width), about twice as wide.
// False, with nothing appended, when the bumps would be too low to show or
// the outline encloses nothing; the caller then draws its plain outline.
bool AppendCloudBorder(ADP::Content::Operators& ops, std::vector<AnnotPoint> ring, double margin, double half,
                       AnnotBox& box);
// The operators of a form copied when another annotation of the page also
// draws it, so that editing one does not change the other.
std::unordered_set<const void*> FormsOfOthers(const Annotation::PageHandle& page, const Annotation::AnnotHandle& self);
Annotation::FormHandle CopyForm(ADP::Document& store, const Annotation::FormHandle& form);
// The opacity of one form: the graphics states that carry CA and ca get
// o; without any, GS0 and a leading gs are added. o = 1 removes CA and ca
// (nothing to remove is no failure). ERR_WRONG_PARAM for an empty form or an
// opacity outside 0..1. False when nothing changed (o = 1 and no graphics
// state carried an opacity).
bool UpdateFormOpacity(ADP::Document& store, Annotation::FormHandle& form, double o, const char* fn);
// A new direct graphics state that fades to opacity: AIS false, BM Normal,
// CA and ca.
ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter> OpacityState(ADP::Document& store, double opacity);
// Whether the form's resources hold at least one graphics state entry.
bool FormHasGraphicsStates(const Annotation::FormHandle& form);
// The graphics state without its CA and ca, as a new direct object (the
// one given, possibly shared with other forms, is left as it is).
ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter>
WithoutOpacities(ADP::Document& store, const ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter>& gs);
// Sets CA and ca of gs to opacity; a state that is an indirect object (other
// forms may share it) is replaced by a direct copy first.
// Whether a graphics state sets an opacity: either of CA and ca is enough,
// since one of them alone already fades what the form draws.
bool StateHasOpacity(const ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter>& gs);
void SetStateOpacity(ADP::Document& store, ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter>& gs,
                     double opacity);
// The turn of one form: Matrix × the counter-clockwise turn by ccwDegrees.
void TurnForm(Annotation::FormHandle& form, double ccwDegrees, const char* fn);
// Visits N, R, D (of state dictionaries On and Off) and applies edit to each
// form; forms other annotations also draw are copied first.
void WalkAppearances(Annotation& a, const std::function<void(Annotation::FormHandle&)>& edit);
// The same walk for an editor that says whether it changed the form: a form
// it left unchanged is taken out, unless it is N's own stream or N's On
// state (the look the annotation is known by).
void WalkAppearancesDropping(Annotation& a, const std::function<bool(Annotation::FormHandle&)>& edit);

// Adds fallback fonts to resources (made when absent), giving them numbers
// in store first when one is given.
void AddDrawnFonts(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources,
                   const std::vector<std::pair<std::string, ADP::Memory::SwapablePtr<ADP::Dictionary_Font>>>& fonts,
                   ADP::Document* store);

// Writes a border effect entry: none for style 0, else the cloudy style
// "C" with its intensity (checked by the caller).
template <typename EffectHandle>
void WriteBorderEffect(EffectHandle& be, std::int32_t style, double intensity)
{
    if (style == 0) {
        be.Reset();
        return;
    }
    be.New();
    be->effect.assign(1, 'C');  // (a string literal trips a false -Wrestrict of g++ 12)
    be->intensity = intensity;
}

}  // namespace AnnotDraw

class DrawnMarkup : public MarkupAnnotation {
public:
    ~DrawnMarkup() override;

    // Rect; for a line, polygon, polyline or ink of a file drawn without an
    // appearance, grown to hold that drawing (its endings, clouds and stroke
    // width), so that nothing of it is cut off where Rect is shown.
    AnnotRect GetRect() const override;
    // Each setter refuses what the drawing cannot use, stores the value
    // through the base and rebuilds the normal appearance.
    void SetRect(const AnnotRect& rect) override;
    void SetBorderLineWidth(double width) override;
    void SetBorderDashPattern(const DashPattern& pattern) override;
    void SetColor(const ColorRGB& color) override;
    // Applied to every appearance form (GS0), then stored as CA.
    void SetOpacity(double opacity) override;
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t kind, const AnnotRect* area,
                       const AnnotRotation* rotation) override;

    // The drawing in user space and the box it covers (stroke width and
    // endings included). Numbers that are not finite draw nothing.
    virtual void BuildOps(ADP::Content::Operators& ops, AnnotBox& box) const = 0;
    // A new normal appearance from the entries; for the types whose
    // rectangle follows their drawing, Rect becomes the drawing's box (grown
    // to hold atLeast when given).
    void RebuildAppearance(const AnnotRect* atLeast = nullptr);
    // Shifts the annotation by (dx, dy): Rect and the points its drawing
    // goes through move, its size and margins stay. A look another program
    // wrote stays as it is (its box maps it onto the moved Rect, so it shows
    // at the new place); a look drawn here from the entries is drawn again
    // at the new place, and one is drawn for an annotation that had none.
    // ERR_WRONG_PARAM for an offset that is not finite.
    virtual void Move(double dx, double dy);

protected:
    // Adds (dx, dy) to every point of the drawing kept in the entries
    // (nothing for a drawing that is Rect alone).
    virtual void ShiftPoints(double dx, double dy);
    // Whether the normal appearance is the drawing these entries give (its
    // content as a rebuild would write it now): false for another
    // program's look, or when the entries cannot be drawn.
    bool ShowsOwnDrawing() const;
    // Whether the entries give a drawing at all.
    bool CanDraw() const;
    // The drawing's operators, or false when the entries give none.
    bool TryBuildOps(ADP::Content::Operators& ops) const;
    // The start of a move by (dx, dy): the moved Rect, refused with
    // ERR_WRONG_PARAM from fn when it or the offset is not finite, and
    // whether the look is to be drawn again at the new place (decided on
    // the entries before they move). False for no move at all.
    bool BeginMove(double dx, double dy, const char* fn, AnnotRect& moved, bool& redraw);
    DrawnMarkup(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core, const char* fn,
                std::initializer_list<ADP::AnnotationSubtype> own);
    DrawnMarkup(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, ADP::AnnotationSubtype type,
                const AnnotRect& rect, const std::wstring& name);
    // Lines, polygons, polylines and ink: Rect is the box of the drawing.
    virtual bool RectFollowsDrawing() const { return true; }
    // Entries that follow the others (the margin in RD), before a rebuild.
    virtual void SyncEntries() {}
    // Stores the rectangle a rebuild gives (the base's SetRect).
    virtual void StoreDrawnRect(const AnnotRect& rect);
    // The resources the operators name (none), added to a new form's and
    // handed to the drawing without an appearance.
    // written: for a form of the file (fonts registered in the document),
    // else for one drawing.
    virtual void AddResources(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources, bool written) const;
    // The fallback fonts the latest BuildOps named (resource name, font not
    // yet in the document), added to the resources after AddResources.
    mutable std::vector<std::pair<std::string, ADP::Memory::SwapablePtr<ADP::Dictionary_Font>>> drawnFonts;
    // ERR_OBJECT_NOT_FOUND for an empty handle, ERR_INCONSISTENCY (subtype
    // as data) for a dictionary of another subtype.
    void RequireOwn(const char* fn) const;
    std::vector<ADP::AnnotationSubtype> own;
};

// Interior colour (IC) of the types that have one: 1, 3 or 4 numbers give a
// colour, any other count none.
Annotation::ColorRGB AnnotInteriorColor(const std::vector<double>& ic);

}  // namespace Corvane::Varn::DAL
