/*
 * Builds, edits and draws the look of highlight, underline, squiggly and strikeout annotations
 * over quadrilaterals of four points. The four small classes at the end add just their subtype and
 * parameters; the work is done in TextMarkupSubtype. BuildAppStm checks its arguments, writes
 * colour and path operators and registers a new form, and AppendTextMarkupPath supplies the
 * geometry both to it and to RenderMissing, which draws straight to a renderer. SetColor and
 * SetOpacity patch the existing streams through EditAppearances first, fall back to a rebuild
 * where a stream cannot be patched, and store the new value on the annotation last. Forms that
 * other annotations of the page draw are copied before an edit, so a change stays with its own
 * annotation.
 */
#include "varn/dal/TextMarkup.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/AnnotDrawing.h"
#include "varn/dal/Core.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
using AnnotForm2 = ADP::Memory::SwapablePtr<ADP::Stream_XObject_Form>;

// The most zigzag periods one quadrilateral draws.
constexpr double kMaxSquigglePeriods = 10000;

// Decides between stroking and filling throughout: a highlight is a filled area, the other
// subtypes are stroked lines with a width and a dash.
bool MarkupIsLine(ADP::AnnotationSubtype t) { return t != ADP::Highlight; }

// hypot keeps the squares from overflowing on large coordinates, but the result can still be
// infinite, which the caller tests for.
double MarkupDist(const AnnotPoint& a, const AnnotPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A point that is not finite (numbers of a file near the largest double)
// ends the quadrilateral's path where it is.
bool MarkupMoveTo(C::Operators& ops, double x, double y)
{
    // NaN and infinity have no form as a PDF number, so nothing is appended and false tells the
    // caller to stop.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{x, y}));
    return true;
}
bool MarkupLineTo(C::Operators& ops, double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{x, y}));
    return true;
}

// The colour operator of a highlight (fill) or a line (stroke); a colour of
// another count raises ERR_INCONSISTENCY with the count under fn.
void MarkupAppendColor(C::Operators& ops, bool stroke, const std::vector<double>& c, const char* fn)
{
    // One component gives a gray operator and three give an RGB one, upper case for stroking and
    // lower case for filling. A colour without components ends in the throw.
    if (c.size() == 1) {
        if (stroke) ops.push_back(std::make_unique<C::Operator_G>(std::array<double, 1>{c[0]}));
        else ops.push_back(std::make_unique<C::Operator_g>(std::array<double, 1>{c[0]}));
    } else if (c.size() == 3) {
        const std::array<double, 3> v{c[0], c[1], c[2]};
        if (stroke) ops.push_back(std::make_unique<C::Operator_RG>(v));
        else ops.push_back(std::make_unique<C::Operator_rg>(v));
    } else {
        CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<unsigned long>(c.size())));
    }
}

const char* MarkupCreateAppStmName(ADP::AnnotationSubtype t)
{
    switch (t) {
    case ADP::Highlight: return "Corvane::Varn::DAL::Highlight::CreateAppStm";
    case ADP::Underline: return "Corvane::Varn::DAL::Underline::CreateAppStm";
    case ADP::Squiggly: return "Corvane::Varn::DAL::Squiggly::CreateAppStm";
    default: return "Corvane::Varn::DAL::StrikeOut::CreateAppStm";
    }
}

// The qualified name of one of the class's edits, raising under its own class.
enum class MarkupEdit { SetColor, SetOpacity, UpdateAppStm };

const char* MarkupEditName(ADP::AnnotationSubtype t, MarkupEdit edit)
{
    // Rows follow the subtype and columns the order of MarkupEdit, so a new enumerator or a
    // reordering has to be matched here. Squiggly with SetOpacity, for example, reads names[2][1].
    static constexpr const char* names[4][3] = {
        {"Corvane::Varn::DAL::Highlight::SetColor", "Corvane::Varn::DAL::Highlight::SetOpacity",
         "Corvane::Varn::DAL::Highlight::UpdateAppStm"},
        {"Corvane::Varn::DAL::Underline::SetColor", "Corvane::Varn::DAL::Underline::SetOpacity",
         "Corvane::Varn::DAL::Underline::UpdateAppStm"},
        {"Corvane::Varn::DAL::Squiggly::SetColor", "Corvane::Varn::DAL::Squiggly::SetOpacity",
         "Corvane::Varn::DAL::Squiggly::UpdateAppStm"},
        {"Corvane::Varn::DAL::StrikeOut::SetColor", "Corvane::Varn::DAL::StrikeOut::SetOpacity",
         "Corvane::Varn::DAL::StrikeOut::UpdateAppStm"},
    };
    const int row = t == ADP::Highlight ? 0 : t == ADP::Underline ? 1 : t == ADP::Squiggly ? 2 : 3;
    return names[row][static_cast<int>(edit)];
}

const char* MarkupRenderMissingName(ADP::AnnotationSubtype t)
{
    switch (t) {
    case ADP::Highlight: return "Corvane::Varn::DAL::Highlight::RenderMissing";
    case ADP::Underline: return "Corvane::Varn::DAL::Underline::RenderMissing";
    case ADP::Squiggly: return "Corvane::Varn::DAL::Squiggly::RenderMissing";
    default: return "Corvane::Varn::DAL::StrikeOut::RenderMissing";
    }
}

}  // namespace

// Used when a new annotation is created; the default branch is the strikeout's black.
Annotation::ColorRGB TextMarkupDefaultColor(ADP::AnnotationSubtype type)
{
    switch (type) {
    case ADP::Highlight: return {255, 255, 0};
    case ADP::Underline: return {0, 0, 255};
    case ADP::Squiggly: return {255, 0, 0};
    default: return {0, 0, 0};
    }
}

// A highlight covers the text with a filled area, so it starts far more transparent than the thin
// lines do.
double TextMarkupDefaultOpacity(ADP::AnnotationSubtype type) { return type == ADP::Highlight ? 0.2 : 0.8; }

// Appends path operators only; the caller sets the colour before and adds S or f after. Each group
// of four points is read as p0 to p1 along the lower edge, with p3 above p0 and p2 above p1. dx
// and dy shift the points into the target's coordinates. With drawing set, w is not used and a
// line width of 1 is assumed.
void AppendTextMarkupPath(ADP::AnnotationSubtype type, const TextMarkupAnnotation::Points& points,
                          const QuadPairs& pairs, double w, double dx, double dy, bool drawing, C::Operators& ops)
{
    // The bound q + 3 keeps an incomplete last group from being read: with 6 points just the first
    // four are drawn.
    for (std::size_t q = 0; q + 3 < points.size(); q += 4) {
        AnnotPoint p[4];
        bool finite = true;
        for (int k = 0; k < 4; ++k) {
            p[k] = {points[q + k].x + dx, points[q + k].y + dy};
            finite = finite && std::isfinite(p[k].x) && std::isfinite(p[k].y);
        }
        // L is the length along the text and H the height across it, both measured from p0, so a
        // rotated quadrilateral works as well.
        const double L = MarkupDist(p[0], p[1]), H = MarkupDist(p[0], p[3]);
        // Finite corners can still be too far apart for a double, hence the separate test of L and
        // H. One bad quadrilateral is skipped and the others are still drawn.
        if (!finite || !std::isfinite(L) || !std::isfinite(H)) continue;
        switch (type) {
        case ADP::Highlight:
            // The corners were tested above, so the results of these calls need no check. Closing
            // the subpath keeps each quadrilateral separate in the common fill.
            MarkupMoveTo(ops, p[0].x, p[0].y);
            MarkupLineTo(ops, p[1].x, p[1].y);
            MarkupLineTo(ops, p[2].x, p[2].y);
            MarkupLineTo(ops, p[3].x, p[3].y);
            ops.push_back(std::make_unique<C::Operator_h>());
            break;
        case ADP::Underline: {
            const double half = drawing ? 0.5 : w / 2;
            // Raises the line by half its width, so that its lower side lies on the
            // quadrilateral's lower edge. With w = 2 and H = 10, half is 1 and t is 0.1: both ends
            // move a tenth of the way up their sides. A height of 0 would divide by zero, so the
            // line then stays on the edge.
            const double t = (half != 0 && H != 0) ? half / H : 0;
            MarkupMoveTo(ops, p[0].x + t * (p[3].x - p[0].x), p[0].y + t * (p[3].y - p[0].y));
            MarkupLineTo(ops, p[1].x + t * (p[2].x - p[1].x), p[1].y + t * (p[2].y - p[1].y));
            break;
        }
        case ADP::StrikeOut: {
            // The fraction of the height at which the line crosses, 0.5 being the middle. A usable
            // pair replaces it by half of its second number, so 0.8 gives 0.4. Equal numbers, a
            // missing pair or a height of 0 keep the middle.
            double s = 0.5;
            const std::size_t index = q / 4;
            if (!drawing && H != 0 && index < pairs.size() && pairs[index].first != pairs[index].second &&
                std::isfinite(pairs[index].second))
                s = pairs[index].second * 0.5;
            MarkupMoveTo(ops, p[0].x + s * (p[3].x - p[0].x), p[0].y + s * (p[3].y - p[0].y));
            MarkupLineTo(ops, p[1].x + s * (p[2].x - p[1].x), p[1].y + s * (p[2].y - p[1].y));
            break;
        }
        default: {  // Squiggly
            // Both lengths are divisors below, so a quadrilateral without length or height gets no
            // zigzag.
            if (L == 0 || H == 0) break;
            // The zigzag is scaled by the line width: it swings between 1 and 2 units above the
            // lower edge with a period of 4 units. A width of 0 would give a period of 0 for most
            // lengths, so 1 stands in for it.
            const double u = drawing || w == 0 ? 1 : w;
            // A period of at least L / 10,000: a huge quadrilateral draws a
            // coarser zigzag instead of taking forever.
            const double P = std::max(4 * u, L / kMaxSquigglePeriods);
            // up is one unit across the text and al one full period along it. Both come from the
            // quadrilateral's own sides, so the zigzag follows rotated text.
            const double upX = (p[3].x - p[0].x) / H * u, upY = (p[3].y - p[0].y) / H * u;
            const double alX = (p[1].x - p[0].x) / L * P, alY = (p[1].y - p[0].y) / L * P;
            if (!MarkupMoveTo(ops, p[0].x + 2 * upX, p[0].y + 2 * upY)) break;
            // Each pass adds a low point half a period back and a high point at k periods. For a
            // level quadrilateral at the origin with L = 10 and u = 1, P is 4: k = 1 adds (2, 1)
            // and (4, 2), k = 2 adds (6, 1) and (8, 2), and the loop ends at k = 3 because 12 is
            // not below 10.
            for (double k = 0; k * P < L; ++k) {
                if (!MarkupLineTo(ops, p[0].x + (k - 0.5) * alX + upX, p[0].y + (k - 0.5) * alY + upY) ||
                    !MarkupLineTo(ops, p[0].x + k * alX + 2 * upX, p[0].y + k * alY + 2 * upY))
                    break;
            }
            break;
        }
        }
    }
}

// ---------------------------------------------------------------- the family

TextMarkupSubtype::TextMarkupSubtype(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c, ADP::AnnotationSubtype own,
                                     const char* fn)
    : TextMarkupAnnotation(std::move(a), std::move(p), std::move(c)), ownType(own)
{
    // Refuses to wrap an annotation of another subtype; the error carries the subtype that was
    // found.
    if (annot->subtype != own) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

TextMarkupSubtype::TextMarkupSubtype(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, ADP::AnnotationSubtype own,
                                     const Points& points, const QuadPairs& pairs, const std::wstring& name)
    : TextMarkupAnnotation(std::move(c), std::move(a), std::move(p), own, points, TextMarkupDefaultOpacity(own), name),
      ownType(own)
{
    // Creates the annotation's look along with it. The base constructor has already taken the
    // points and the default opacity, so the getters below can be used for the form.
    const ColorRGB color = TextMarkupDefaultColor(own);
    // The colour the appearance shows is the annotation's colour, so that
    // a later rebuild from C keeps it.
    annot->color = color.GetComponents();
    const FormHandle form =
        BuildAppStm(points, pairs, GetBorderLineWidth(), GetBorderDashPattern(), color, GetOpacity());
    // The appearance dictionary is made after the form was built, so a build that raises attaches
    // no appearance. Only the normal look is set.
    const auto d = annot.operator->();
    d->appearance.New();
    d->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
}

TextMarkupSubtype::~TextMarkupSubtype() = default;

// Arguments are checked before any operator is made, and raise ERR_WRONG_PARAM under the subtype's
// CreateAppStm name. The form is registered in the document but not attached to the annotation;
// that is left to the caller.
TextMarkupSubtype::FormHandle TextMarkupSubtype::BuildAppStm(const Points& points, const QuadPairs& pairs,
                                                             double width, const DashPattern& dash,
                                                             const ColorRGB& color, double opacity) const
{
    const ADP::AnnotationSubtype type = annot->subtype;
    const char* fn = MarkupCreateAppStmName(type);
    const bool line = MarkupIsLine(type);
    if (points.empty() || points.size() % 4 != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(points.size())));
    // Pairs matter for a strikeout alone: either none at all or one for each quadrilateral, so 8
    // points go with 0 or 2 pairs.
    if (type == ADP::StrikeOut && !pairs.empty() && pairs.size() != points.size() / 4)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(points.size())),
                      Bast::ToWStr(static_cast<unsigned long>(pairs.size())));
    if (line) {
        // Written as a negated comparison so that NaN fails too; infinity needs its own test. A
        // highlight has no line, so its width and dash go unchecked.
        if (!(width >= 0) || !std::isfinite(width)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(width));
        bool allZero = true;
        for (const double v : dash.array) {
            if (!(v >= 0) || !std::isfinite(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
            if (v != 0) allZero = false;
        }
        // PDF does not allow a dash array of nothing but zeros, while an empty array means a solid
        // line.
        if (!dash.array.empty() && allZero) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        // The d operator below is written with a phase of 0, so another phase is refused rather
        // than dropped.
        if (dash.phase != 0) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(dash.phase));
    }
    if (color.noColor) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));

    // Page coordinates become form coordinates by subtracting the rectangle's lower left corner.
    // With a rectangle from (100, 200) to (300, 220) the box is 0, 0, 200, 20 and a point (120,
    // 205) is drawn at (20, 5). A rectangle without width or height is accepted, a reversed one is
    // not.
    const AnnotRect rect = GetRect();
    const double w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    if (!(w >= 0) || !(h >= 0)) CORVANE_THROW(ERR_WRONG_PARAM, fn);

    C::Operators ops;
    // The name must match the extGState entry made below. Graphics state, dash, colour and width
    // come before the path, because PDF permits no such operators between building a path and
    // painting it.
    ops.push_back(std::make_unique<C::Operator_gs>("GS0"));
    if (line) {
        if (!dash.array.empty()) ops.push_back(std::make_unique<C::Operator_d>(0.0, dash.array));
        MarkupAppendColor(ops, true, color.GetComponents(), fn);
        ops.push_back(std::make_unique<C::Operator_w>(std::array<double, 1>{width}));
    } else {
        MarkupAppendColor(ops, false, color.GetComponents(), fn);
    }
    AppendTextMarkupPath(type, points, pairs, width, -rect.x0, -rect.y0, false, ops);
    // One painting operator covers the subpaths of all quadrilaterals, so overlapping ones do not
    // add up their transparency.
    if (line) ops.push_back(std::make_unique<C::Operator_S>());
    else ops.push_back(std::make_unique<C::Operator_f>());

    ADP::Document& store = core->GetStore();
    FormHandle form;
    form.New();
    {
        const auto f = form.operator->();
        f->bbox = {0, 0, w, h};
        f->resources.New();
        f->resources->extGState.New();
        f->resources->extGState->entries["GS0"] = AnnotDraw::OpacityState(store, opacity);
        f->SetData(C::WriteOperators(ops, store.GetFormat().versionCode));
    }
    // Registered last, once box, resources and data are complete.
    store.AddNewObject(form);
    return form;
}

// What one SetColor or SetOpacity shares across its edits: the forms other
// annotations of the page draw, and the copies made of them.
struct TextMarkupSubtype::EditRun {
    std::unordered_set<const void*> shared;
    std::unordered_set<const void*> path;  // the forms being edited, outermost first
};

namespace {

// Tells which operators set the colour that the markup paints with: stroking ones for a line,
// filling ones for a highlight. The colour space operators count too, since choosing a space also
// sets its initial colour.
bool MarkupIsEdited(std::int32_t code, bool line)
{
    namespace K = ADP::Content::Code;
    if (line) return code == K::CS || code == K::SC || code == K::SCN || code == K::G || code == K::RG || code == K::K;
    return code == K::cs || code == K::sc || code == K::scn || code == K::g || code == K::rg || code == K::k;
}

}  // namespace

// slot is both input and output: when another annotation of the page draws the same form, it comes
// back holding an edited copy, which the caller has to store. False means that no colour operator
// was found to replace.
bool TextMarkupSubtype::UpdateAppStm(FormHandle& slot, const ColorRGB& color)
{
    EditRun run;
    run.shared = AnnotDraw::FormsOfOthers(page, annot);
    return UpdateColorIn(slot, color, run, 0);
}

// As with the colour, slot may come back as a copy that the caller has to store.
bool TextMarkupSubtype::UpdateAppStm(FormHandle& slot, double opacity)
{
    EditRun run;
    run.shared = AnnotDraw::FormsOfOthers(page, annot);
    return UpdateOpacityIn(slot, opacity, run);
}

// Recolours the form and, depth first, the forms it draws. The result is true when an operator
// changed at any level; slot can be replaced by a copy even when the result is false, so callers
// compare the handles as well.
bool TextMarkupSubtype::UpdateColorIn(FormHandle& slot, const ColorRGB& color, EditRun& run, std::size_t depth)
{
    const char* fn = MarkupEditName(ownType, MarkupEdit::UpdateAppStm);
    if (!slot) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (color.noColor) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // A form on the path (one that draws itself) or too deep is left alone.
    if (depth >= ADP::kMaxAnnotationChain || run.path.count(slot.GetRep())) return false;
    ADP::Document& store = core->GetStore();
    // The copy comes before the path entry and the pin, so that both refer to the form that is
    // really edited.
    if (run.shared.count(slot.GetRep())) slot = AnnotDraw::CopyForm(store, slot);
    run.path.insert(slot.GetRep());
    ADP::Memory::AutoLockPtr pin(slot);
    const bool line = MarkupIsLine(annot->subtype);
    const std::int32_t version = store.GetFormat().versionCode;
    C::Operators ops = C::ReadOperators(slot->GetData(), version, false);
    bool changed = false;
    const auto resources = slot->resources;
    for (const auto& op : ops) {
        // Just the forms drawn by a Do operator are followed; a form that is listed in the
        // resources but not drawn stays as it is, and a name not found among the forms is skipped.
        if (op->GetType() != C::Code::Do || !resources || !resources->xObject) continue;
        const auto* doOp = static_cast<const C::Operator_Do*>(op.get());
        auto& forms = resources->xObject->entries3;
        const auto it = forms.find(doOp->name);
        if (it == forms.end() || !it->second) continue;
        // A separate handle, so that a replacement made by the recursive call shows in the
        // comparison below.
        FormHandle nested = it->second;
        if (UpdateColorIn(nested, color, run, depth + 1)) changed = true;
        if (!(nested == it->second)) {
            // The nested form was copied: this form's resources name the copy.
            if (resources.IsIndirect()) resources.SetModified();
            slot.SetModified();
            forms[doOp->name] = nested;
        }
    }
    C::Operators replacement;
    MarkupAppendColor(replacement, line, color.GetComponents(), fn);
    // Colour operators are swapped in place and the rest keeps its order, so the geometry
    // survives: 0 0 1 RG becomes 1 0 0 RG where it stood. A CS followed by SC turns into the same
    // RG twice, which paints alike.
    for (auto& op : ops) {
        if (!MarkupIsEdited(op->GetType(), line)) continue;
        op = C::Operator::Clone(*replacement.front());
        changed = true;
    }
    if (changed) {
        slot.SetModified();
        slot->SetData(C::WriteOperators(ops, version));
    }
    // Takes the form off the path again, so that it can be visited from a sibling; only a form
    // nested in itself is held back.
    run.path.erase(slot.GetRep());
    return changed;
}

// Returns true or raises, in contrast to the colour edit. A form whose graphics states carry
// opacities gets those changed; otherwise a new state is put in front of its content. Forms nested
// in it are not searched.
bool TextMarkupSubtype::UpdateOpacityIn(FormHandle& slot, double opacity, EditRun& run)
{
    const char* fn = MarkupEditName(ownType, MarkupEdit::UpdateAppStm);
    if (!slot) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    ADP::Document& store = core->GetStore();
    // What the graphics states would be edited for, before anything is copied.
    const auto hasOpacities = [](const FormHandle& f) {
        const auto resources = f->resources;
        if (!resources || !resources->extGState) return false;
        for (const auto& [name, gs] : resources->extGState->entries) {
            if (AnnotDraw::StateHasOpacity(gs)) return true;
        }
        return false;
    };
    // Found out before the copy, so that the early return below leaves a shared form uncopied.
    const bool editable = hasOpacities(slot);
    // Opacity 1 where no graphics state carries one: nothing to remove.
    if (opacity == 1 && !editable) return true;
    if (run.shared.count(slot.GetRep())) slot = AnnotDraw::CopyForm(store, slot);
    ADP::Memory::AutoLockPtr pin(slot);
    slot.SetModified();
    if (editable) {
        const auto resources = slot->resources;
        if (resources.IsIndirect()) resources.SetModified();
        for (auto& [name, gs] : resources->extGState->entries) {
            if (!AnnotDraw::StateHasOpacity(gs)) continue;
            // Full opacity is the default: the entries go.
            if (opacity == 1) gs = AnnotDraw::WithoutOpacities(store, gs);
            else AnnotDraw::SetStateOpacity(store, gs, opacity);
        }
        return true;
    }
    // Reached when no graphics state of the form carries an opacity, with a new opacity below 1.
    C::Operators ops = C::ReadOperators(slot->GetData(), 7, false);
    const auto gs = AnnotDraw::OpacityState(store, opacity);
    if (!slot->resources) slot->resources.New();
    const auto resources = slot->resources;
    if (resources.IsIndirect()) resources.SetModified();
    if (!resources->extGState) resources->extGState.New();
    // A name the resources do not use yet.
    std::string name = "GS0";
    // Takes the first free number: with GS0 and GS1 in use the new state is named GS2. Reusing a
    // name would change what the existing content refers to.
    for (int i = 1; resources->extGState->entries.count(name); ++i) name = "GS" + std::to_string(i);
    resources->extGState->entries[name] = gs;
    // At the very front, so that the opacity is in force before anything is painted.
    ops.push_front(std::make_unique<C::Operator_gs>(name));
    slot->SetData(C::WriteOperators(ops, store.GetFormat().versionCode));
    return true;
}

// A null argument means the annotation's current value. The new one has to be passed in, because
// the setters store it only after the appearances are done. No pairs are given, so a rebuilt
// strikeout runs through the middle.
TextMarkupSubtype::FormHandle TextMarkupSubtype::Rebuild(const ColorRGB* color, const double* opacity) const
{
    return BuildAppStm(GetQuadPoints(), {}, GetBorderLineWidth(), GetBorderDashPattern(),
                       color ? *color : GetColor(), opacity ? *opacity : GetOpacity());
}

// Exactly one of the two pointers must be set, since edit dereferences opacity when color is null.
// A look that cannot be patched is rebuilt when it is the normal one and dropped when it is a
// rollover or down look, which would otherwise still show the old colour.
void TextMarkupSubtype::EditAppearances(const ColorRGB* color, const double* opacity)
{
    EditRun run;
    // Collected once and shared by the edits of all three looks.
    run.shared = AnnotDraw::FormsOfOthers(page, annot);
    const auto edit = [&](FormHandle& f) {
        return color ? UpdateColorIn(f, *color, run, 0) : UpdateOpacityIn(f, *opacity, run);
    };
    // Marks what holds an entry of the tree: the state dictionary, else the
    // appearance dictionary, else the annotation, the nearest indirect one.
    const auto markHolder = [&](const ADP::Memory::SwapablePtrBase* states) {
        if (states && states->IsIndirect()) static_cast<const ADP::Dictionary_Appearance::States&>(*states).SetModified();
        else if (annot->appearance.IsIndirect()) annot->appearance.SetModified();
        else Touch();
    };
    if (!annot->appearance) {
        // Built before the annotation is touched, so a failing build leaves it without an
        // appearance, as it was.
        const FormHandle rebuilt = Rebuild(color, opacity);
        Touch();
        annot->appearance.New();
        annot->appearance->normal.Set<ADP::Stream_XObject_Form>(rebuilt);
        return;
    }
    // The annotation, its appearance dictionary and a state dictionary are
    // held by reference while forms are rebuilt: pinned, so that a file in
    // which one of them is also another (an appearance that is the
    // annotation itself) gets an error instead of a view changed under us.
    const ADP::Memory::AutoLockPtr pinAnnot(annot);
    const auto ap = annot->appearance;
    const ADP::Memory::AutoLockPtr pinAppearance(ap);
    using States = ADP::Dictionary_Appearance::StateForms;
    // In order: the normal, rollover and down look. Each may be a dictionary of states, a single
    // form or empty.
    for (int which = 0; which < 3; ++which) {
        auto& entry = which == 0 ? ap->normal : which == 1 ? ap->rollover : ap->down;
        if (const auto states = entry.Get<States>()) {
            const ADP::Memory::AutoLockPtr pinStates(states);
            // Just these two state names are handled; entries under other names stay as they are.
            for (const char* state : {"On", "Off"}) {
                auto& forms = states->entries;
                const auto it = forms.find(state);
                if (it == forms.end() || !it->second) {
                    // A normal look without an On form gets one. A missing Off, or a missing state
                    // of the other looks, stays missing.
                    if (which == 0 && std::string(state) == "On") {
                        const FormHandle rebuilt = Rebuild(color, opacity);
                        markHolder(&states);
                        forms[state] = rebuilt;
                    }
                    continue;
                }
                FormHandle f = it->second;
                const bool changed = edit(f);
                // A copy has to be stored whether or not its colours changed.
                if (!(f == it->second)) {
                    markHolder(&states);
                    it->second = f;
                }
                // Past this line the form had no colour operator to replace, which only a colour
                // edit can report. The normal On look is built anew; any other state, the normal
                // Off included, is removed.
                if (changed) continue;
                markHolder(&states);
                if (which == 0 && std::string(state) == "On") it->second = Rebuild(color, opacity);
                else forms.erase(it);
            }
        } else if (FormHandle f = entry.Get<ADP::Stream_XObject_Form>()) {
            const FormHandle before = f;
            const bool changed = edit(f);
            // Edited in place, so the entry already refers to the right form. What remains is a
            // copy to store, or a form without a colour operator.
            if (changed && f == before) continue;
            markHolder(nullptr);
            if (changed) entry.Set<ADP::Stream_XObject_Form>(f);
            else if (which == 0) entry.Set<ADP::Stream_XObject_Form>(Rebuild(color, opacity));
            else entry.Reset();
        } else if (which == 0) {
            const FormHandle rebuilt = Rebuild(color, opacity);
            markHolder(nullptr);
            entry.Set<ADP::Stream_XObject_Form>(rebuilt);
        }
    }
}

// Repeats the constructor's subtype test before an edit, because the annotation's subtype is read
// again while streams are rebuilt.
void TextMarkupSubtype::RequireOwnSubtype(const char* fn) const
{
    RequireAnnot(fn);
    if (annot->subtype != ownType)
        CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

void TextMarkupSubtype::SetColor(const ColorRGB& color)
{
    const char* fn = MarkupEditName(ownType, MarkupEdit::SetColor);
    RequireOwnSubtype(fn);
    if (color.noColor) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // The same colour leaves the streams alone, even if they show another one.
    if (color == GetColor()) return;
    // Appearances first: if an edit raises, the annotation keeps its old colour entry.
    EditAppearances(&color, nullptr);
    Annotation::SetColor(color);
}

void TextMarkupSubtype::SetOpacity(double opacity)
{
    RequireOwnSubtype(MarkupEditName(ownType, MarkupEdit::SetOpacity));
    // The range is checked by the first edit that takes the opacity (the
    // stream edit or the rebuild), before anything is changed.
    if (opacity == GetOpacity()) return;
    EditAppearances(nullptr, &opacity);
    MarkupAnnotation::SetOpacity(opacity);
}

// Draws the markup directly from the annotation's points, without making or storing a form. Points
// stay in page coordinates, so there is no shift, and no w operator is written: PDF's default line
// width of 1 is the width the path assumes.
bool TextMarkupSubtype::RenderMissing(Rendering::Renderer& renderer, std::int32_t, const AnnotRect* area,
                                      const AnnotRotation* rotation)
{
    // The name is needed for the error RequireAnnot raises, so a missing annotation must not be
    // dereferenced yet.
    const ADP::AnnotationSubtype type = annot ? annot->subtype : ADP::Highlight;
    const char* fn = MarkupRenderMissingName(type);
    RequireAnnot(fn);
    const bool line = MarkupIsLine(type);
    C::Operators ops;
    MarkupAppendColor(ops, line, GetColor().GetComponents(), fn);
    AppendTextMarkupPath(type, GetQuadPoints(), {}, 1, 0, 0, true, ops);
    if (line) ops.push_back(std::make_unique<C::Operator_S>());
    else ops.push_back(std::make_unique<C::Operator_f>());
    AnnotRect r = GetRect();
    // Narrows the drawn rectangle to the requested area: 0 to 100 against 50 to 200 leaves 50 to
    // 100 on that axis.
    if (area) {
        r.x0 = std::max(r.x0, area->x0), r.y0 = std::max(r.y0, area->y0);
        r.x1 = std::min(r.x1, area->x1), r.y1 = std::min(r.y1, area->y1);
    }
    if (r.IsEmpty()) return true;  // nothing of it in the target
    const std::int16_t angle = rotation ? rotation->Get() : 0;
    // Brings a negative angle into the unsigned range, so -90 becomes 270.
    const std::uint16_t turn = static_cast<std::uint16_t>(angle < 0 ? angle + 360 : angle);
    renderer.Render(core, {r.x0, r.y0, r.x1, r.y1}, turn, Rendering::Renderer::kAppearanceClipRounding, ops, {},
                    static_cast<const Rendering::Renderer::RenderOptions*>(AnnotRenderOptions()), nullptr, nullptr);
    return true;
}

// ---------------------------------------------------------------- the four

Highlight::Highlight(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : TextMarkupSubtype(std::move(a), std::move(p), std::move(c), ADP::Highlight,
                        "Corvane::Varn::DAL::Highlight::Highlight")
{
}
Highlight::Highlight(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const Points& points,
                     const QuadPairs& pairs, const std::wstring& name)
    : TextMarkupSubtype(std::move(c), std::move(a), std::move(p), ADP::Highlight, points, pairs, name)
{
}
// Width 0 and an empty dash are placeholders that a filled shape never reads. The returned form is
// registered but not set as the annotation's look.
Highlight::FormHandle Highlight::CreateAppStm(const Points& points, const ColorRGB& color, double opacity) const
{
    return BuildAppStm(points, {}, 0, {}, color, opacity);
}

Underline::Underline(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : TextMarkupSubtype(std::move(a), std::move(p), std::move(c), ADP::Underline,
                        "Corvane::Varn::DAL::Underline::Underline")
{
}
Underline::Underline(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const Points& points,
                     const QuadPairs& pairs, const std::wstring& name)
    : TextMarkupSubtype(std::move(c), std::move(a), std::move(p), ADP::Underline, points, pairs, name)
{
}
// Passes no pairs, since the height of an underline follows from its width alone.
Underline::FormHandle Underline::CreateAppStm(const Points& points, double width, const DashPattern& dash,
                                              const ColorRGB& color, double opacity) const
{
    return BuildAppStm(points, {}, width, dash, color, opacity);
}

Squiggly::Squiggly(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : TextMarkupSubtype(std::move(a), std::move(p), std::move(c), ADP::Squiggly,
                        "Corvane::Varn::DAL::Squiggly::Squiggly")
{
}
Squiggly::Squiggly(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const Points& points,
                   const QuadPairs& pairs, const std::wstring& name)
    : TextMarkupSubtype(std::move(c), std::move(a), std::move(p), ADP::Squiggly, points, pairs, name)
{
}
Squiggly::FormHandle Squiggly::CreateAppStm(const Points& points, double width, const DashPattern& dash,
                                            const ColorRGB& color, double opacity) const
{
    return BuildAppStm(points, {}, width, dash, color, opacity);
}

StrikeOut::StrikeOut(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : TextMarkupSubtype(std::move(a), std::move(p), std::move(c), ADP::StrikeOut,
                        "Corvane::Varn::DAL::StrikeOut::StrikeOut")
{
}
StrikeOut::StrikeOut(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const Points& points,
                     const QuadPairs& pairs, const std::wstring& name)
    : TextMarkupSubtype(std::move(c), std::move(a), std::move(p), ADP::StrikeOut, points, pairs, name)
{
}
// The one variant that takes pairs, because they move its line up or down within each
// quadrilateral.
StrikeOut::FormHandle StrikeOut::CreateAppStm(const Points& points, const QuadPairs& pairs, double width,
                                              const DashPattern& dash, const ColorRGB& color, double opacity) const
{
    return BuildAppStm(points, pairs, width, dash, color, opacity);
}

}  // namespace Corvane::Varn::DAL
