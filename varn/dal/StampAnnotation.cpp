/*
 * Draws, turns and fades stamp annotations, and supplies the matrix arithmetic this needs. A
 * stamp's drawing comes from its leading normal form, or from the icon's ready-made content when
 * there is no usable form. The matrices are six numbers used with row vectors, so a product
 * applies its left factor first. SetRotation is the centre: it works out the turned Rect about the
 * old centre without changing anything, then writes the angle and Rect, and last turns the
 * existing forms or makes a missing one. New forms carry the full angle, existing ones get only
 * the difference.
 */
#include "varn/dal/StampAnnotation.h"

#include <algorithm>
#include <cmath>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/AnnotDrawing.h"
#include "varn/dal/Core.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
constexpr double kPi = 3.14159265358979;
constexpr AnnotMatrix kIdentity{1, 0, 0, 1, 0, 0};

// A positive angle turns counterclockwise: 90 degrees gives about {0, 1, -1, 0, 0, 0}, which takes
// (1, 0) to (0, 1).
AnnotMatrix StampTurn(double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

bool StampFinite(const AnnotMatrix& m)
{
    for (const double v : m)
        if (!std::isfinite(v)) return false;
    return true;
}

// NaN sides count as no area as well, because the comparisons fail.
bool StampHasArea(const AnnotRect& r) { return r.x1 - r.x0 > 0 && r.y1 - r.y0 > 0; }

AnnotMatrix StampMatrixOf(const Annotation::FormHandle& f)
{
    AnnotMatrix m = kIdentity;
    // A matrix that does not have six numbers is read as the identity, which is also how
    // CreateAppStm leaves an unturned form.
    if (f->matrix.size() == 6) std::copy(f->matrix.begin(), f->matrix.end(), m.begin());
    return m;
}

AnnotRect StampBoxOf(const Annotation::FormHandle& f)
{
    // An unusable BBox becomes an empty box, which callers catch with StampHasArea. Corners in the
    // wrong order are sorted: {10, 20, 0, 0} gives 0, 0, 10, 20.
    if (f->bbox.size() != 4) return AnnotRect(0, 0, 0, 0);
    const auto& b = f->bbox;
    return AnnotRect(std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]), std::max(b[1], b[3]));
}

bool StampIconMissing(const Bast::Errors& e)
{
    // Tells an icon that was not found from other failures, so that RenderMissing can answer false
    // for the one and pass on the rest.
    return e.LastCode() == Bast::GetErrorCodeName(Bast::externalResourceNotFound);
}

}  // namespace

// Applies x, then y, so the order of the arguments matters. Scaling by 2 and then moving by 5
// takes 1 to 7; the other way round it gives 12.
AnnotMatrix AnnotMultiply(const AnnotMatrix& x, const AnnotMatrix& y)
{
    return {x[0] * y[0] + x[1] * y[2],        x[0] * y[1] + x[1] * y[3],
            x[2] * y[0] + x[3] * y[2],        x[2] * y[1] + x[3] * y[3],
            x[4] * y[0] + x[5] * y[2] + y[4], x[4] * y[1] + x[5] * y[3] + y[5]};
}

// Scales and moves without turning. From (0, 0, 100, 50) to (10, 10, 60, 60) it gives {0.5, 0, 0,
// 1, 10, 10}. An empty source also gives the identity, which cannot be told from a real result, so
// callers test the area first where that matters.
AnnotMatrix AnnotMapRect(const AnnotRect& from, const AnnotRect& to)
{
    const double fw = from.x1 - from.x0, fh = from.y1 - from.y0;
    if (!(fw > 0) || !(fh > 0) || !std::isfinite(fw) || !std::isfinite(fh)) return kIdentity;
    const double sx = (to.x1 - to.x0) / fw, sy = (to.y1 - to.y0) / fh;
    const AnnotMatrix m{sx, 0, 0, sy, to.x0 - from.x0 * sx, to.y0 - from.y0 * sy};
    return StampFinite(m) ? m : kIdentity;
}

// Returns the uneven part of the scale only for a form matrix without turn or skew. An even scale
// gives the same result before or after a turn and needs no correction; the tolerance is relative,
// so rounding does not count as uneven.
AnnotMatrix AnnotUprightStretch(const AnnotMatrix& formMatrix, const AnnotMatrix& toRect)
{
    const double ax = toRect[0], ay = toRect[3];
    if (formMatrix[1] != 0 || formMatrix[2] != 0 || !(ax > 0) || !(ay > 0) ||
        !(std::fabs(ax - ay) > 1e-9 * std::max(ax, ay)))
        return kIdentity;
    return {ax, 0, 0, ay, 0, 0};
}

void AnnotStretchForm(Annotation::FormHandle& form, const AnnotMatrix& stretch)
{
    if (!form || stretch == kIdentity) return;
    ADP::Memory::AutoLockPtr pin(form);
    // The stretch follows the form's own matrix, so it acts on the drawing as already placed.
    const AnnotMatrix m = AnnotMultiply(StampMatrixOf(form), stretch);
    if (!StampFinite(m)) return;
    form.SetModified();
    form->matrix.assign(m.begin(), m.end());
}

AnnotRect AnnotTransformRect(const AnnotRect& r, const AnnotMatrix& m)
{
    const auto map = [&](double x, double y) { return std::array<double, 2>{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]}; };
    // All four corners are needed because a turn changes which of them lies outermost. A unit
    // square turned by 45 degrees gets a box about 1.414 wide.
    const auto p1 = map(r.x0, r.y0), p2 = map(r.x1, r.y0), p3 = map(r.x1, r.y1), p4 = map(r.x0, r.y1);
    return AnnotRect(std::min({p1[0], p2[0], p3[0], p4[0]}), std::min({p1[1], p2[1], p3[1], p4[1]}),
                     std::max({p1[0], p2[0], p3[0], p4[0]}), std::max({p1[1], p2[1], p3[1], p4[1]}));
}

// Finds the size of a drawing that, turned by the angle, has outer as its bounding box. It solves
// w|cos| + h|sin| = W and w|sin| + h|cos| = H.
AnnotSize GetInnerRectSize(const AnnotSize& outer, const RotationAngle& angle, const AnnotRect& box)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::GetInnerRectSize";
    const double W = outer.width, H = outer.height;
    if (!(W > 0) || !(H > 0)) return {};
    if (!(box.x0 < box.x1) || !(box.y0 < box.y1)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const double a = angle.CounterClockwise();
    AnnotSize s;
    // On the diagonals both equations are the same, so the proportions of box have to settle the
    // size; H is not used. With W = 100 and a box three times as wide as high, the height is
    // 141.42 / 4 = 35.36 and the width 106.07.
    if (a == 45 || a == 135 || a == 225 || a == 315) {
        const double r = (box.x1 - box.x0) / (box.y1 - box.y0);
        s.height = std::sqrt(2.0) * W / (r + 1);
        s.width = s.height * r;
    } else if (a == 0 || a == 180) {
        s = {W, H};
    } else if (a == 90 || a == 270) {
        s = {H, W};
    } else {
        // For 30 degrees and an outer size of 111.6 by 93.3 this gives about 100 by 50. Cosine 0
        // cannot occur, since 90 and 270 were handled above.
        const double t = a * kPi / 180;
        const double Cc = std::fabs(std::cos(t)), S = std::fabs(std::sin(t));
        const double D = Cc - S * S / Cc;
        s.width = std::fabs((W - H * S / Cc) / D);
        s.height = std::fabs((H - W * S / Cc) / D);
    }
    // Near 45 degrees the division is unstable: no size rather than a huge one.
    if (!std::isfinite(s.width) || !std::isfinite(s.height)) return {};
    return s;
}

Stamp::Stamp(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : MarkupAnnotation(std::move(a), std::move(p), std::move(c))
{
    if (annot->subtype != ADP::Stamp)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Stamp::Stamp", Bast::ToWStr(static_cast<int>(annot->subtype)));
}

Stamp::Stamp(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect, const std::string& icon,
             const std::wstring& name)
    : MarkupAnnotation(std::move(c), std::move(a), std::move(p), ADP::Stamp, rect, 1.0, name)
{
    // The form is made before the entries are written, so an icon that cannot be drawn throws
    // while icon and appearance are still unset.
    const FormHandle form = CreateAppStm(icon, kIdentity, RotationAngle(), GetOpacity());
    const auto d = annot.operator->();
    d->stamp.icon = icon;
    d->appearance.New();
    d->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
}

void Stamp::RequireStamp(const char* fn) const
{
    RequireAnnot(fn);
    if (annot->subtype != ADP::Stamp) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

std::string Stamp::GetIcon() const
{
    RequireStamp("Corvane::Varn::DAL::Stamp::GetIcon");
    // An absent name reads as Draft, the default the PDF format gives stamps.
    return annot->stamp.icon.empty() ? std::string("Draft") : annot->stamp.icon;
}

RotationAngle Stamp::GetRotation() const
{
    RequireStamp("Corvane::Varn::DAL::Stamp::GetRotation");
    const double r = annot->stamp.rotate;
    // An angle that is not a finite number counts as no turn, so the trigonometry that uses it
    // does not spread NaN.
    return std::isfinite(r) ? RotationAngle(r, false) : RotationAngle();
}

// Picks the one form that stands for the stamp when its frame is measured: the single normal
// stream, or the state called On. The handle may be empty, which makes callers turn to the icon.
Annotation::FormHandle Stamp::LeadingForm() const
{
    const auto ap = annot->appearance;
    if (!ap) return {};
    if (const auto f = ap->normal.Get<ADP::Stream_XObject_Form>()) return f;
    if (const auto states = ap->normal.Get<ADP::Dictionary_Appearance::StateForms>()) {
        const auto it = states->entries.find("On");
        if (it != states->entries.end()) return it->second;
    }
    return {};
}

AnnotRect Stamp::GetRectC() const
{
    RequireStamp("Corvane::Varn::DAL::Stamp::GetRectC");
    // The box is in the form's own space, before its matrix, and so does not show the turn.
    // Without a form the icon's box is taken, and Rect if the icon cannot be loaded either.
    if (const FormHandle f = LeadingForm()) return StampBoxOf(f);
    try {
        C::Operators ops;
        AnnotRect box;
        GetExtPDFResContent(ADP::Stamp, GetIcon(), 0, ops, box);
        return box;
    } catch (const Bast::Errors&) {
        return GetRect();
    }
}

AnnotMatrix Stamp::GetTransMtxF() const
{
    RequireStamp("Corvane::Varn::DAL::Stamp::GetTransMtxF");
    const AnnotRect r = GetRect();
    if (const FormHandle f = LeadingForm()) {
        // The way a viewer places an appearance: the box goes through the form's matrix, and the
        // bounds of the result are fitted to Rect. The product does both in one step.
        const AnnotMatrix M = StampMatrixOf(f);
        const AnnotRect q = AnnotTransformRect(StampBoxOf(f), M);
        // A drawing of no area maps onto nothing: no matrix is defined.
        if (!StampHasArea(q) || !StampFinite(M)) return kIdentity;
        const AnnotMatrix out = AnnotMultiply(M, AnnotMapRect(q, r));
        return StampFinite(out) ? out : kIdentity;
    }
    try {
        C::Operators ops;
        AnnotRect b;
        GetExtPDFResContent(ADP::Stamp, GetIcon(), 0, ops, b);
        const RotationAngle o = GetRotation();
        // No form yet, so the matrix is put together from the icon: scale to the size that fits
        // Rect at this angle, turn, then shift by Rect's lower left corner.
        const AnnotSize s = GetInnerRectSize({r.x1 - r.x0, r.y1 - r.y0}, o, b);
        const double t = o.Radians();
        const double sx = s.width / (b.x1 - b.x0), sy = s.height / (b.y1 - b.y0);
        const AnnotMatrix m{sx * std::cos(t), sx * std::sin(t), -sy * std::sin(t), sy * std::cos(t), r.x0, r.y0};
        return StampFinite(m) ? m : kIdentity;
    } catch (const Bast::Errors&) {
        return kIdentity;
    }
}

Annotation::FormHandle Stamp::CreateAppStm(const std::string& icon, const AnnotMatrix& matrix,
                                           const RotationAngle& angle, double opacity) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Stamp::CreateAppStm";
    // The negated test refuses NaN along with values outside 0 to 1.
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    if (!StampFinite(matrix)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    C::Operators ops;
    AnnotRect box;
    GetExtPDFResContent(ADP::Stamp, icon, 0, ops, box);
    FormHandle form = AnnotDraw::BuildForm(core->GetStore(), ops, box, opacity, fn);
    // The given matrix acts before the turn. SetRotation passes its scale here, so the drawing is
    // sized along its own axes and then turned without shear.
    const AnnotMatrix m = AnnotMultiply(matrix, StampTurn(angle.Radians()));
    if (m != kIdentity) form->matrix.assign(m.begin(), m.end());
    return form;
}

bool Stamp::UpdateAppStm(FormHandle& form, const RotationAngle& angle)
{
    // The angle is added to the turn the form already has; it is a difference and not the final
    // rotation.
    AnnotDraw::TurnForm(form, angle.CounterClockwise(), "Corvane::Varn::DAL::Stamp::UpdateAppStm");
    return true;
}

void Stamp::SetRotation(const RotationAngle& n)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Stamp::SetRotation";
    RequireStamp(fn);
    const RotationAngle o = GetRotation();
    if (n == o) return;
    const AnnotRect r = GetRect();
    // F takes the drawing to its present shape, A places that shape on Rect, and S is the scale
    // for a form that has to be made new. The turn goes in between F and A.
    AnnotMatrix F = kIdentity, S = kIdentity, A = kIdentity;
    // The scale Rect gives the drawing when it has other proportions than
    // the drawing: it goes into the forms' matrices ahead of the turn, so
    // that the drawing turns as it is shown instead of being sheared.
    AnnotMatrix shown = kIdentity;
    AnnotRect b(0, 0, 1, 1);
    const FormHandle lead = LeadingForm();
    const AnnotRect leadBox = lead ? StampBoxOf(lead) : AnnotRect(0, 0, 0, 0);
    // A leading stream with an empty BBox gives no frame: the icon does,
    // as when there is no leading stream.
    if (lead && StampHasArea(leadBox)) {
        b = leadBox;
        F = StampMatrixOf(lead);
        const AnnotRect q = AnnotTransformRect(b, F);
        if (!StampFinite(F) || !StampHasArea(q)) return;  // a drawing of no area is not turned
        A = AnnotMapRect(q, r);
        shown = AnnotUprightStretch(F, A);
        if (shown != kIdentity) {
            // Moves the uneven scale from A to F, leaving A the shift. A drawing of 100 by 50
            // shown in a Rect of 200 by 50 has a scale of 2 by 1; turned by 90 degrees from
            // upright it then needs a Rect of 50 by 200, where the scale left in A would give 100
            // by 100.
            F = AnnotMultiply(F, shown);
            A = {1, 0, 0, 1, A[4], A[5]};
        }
    } else {
        try {
            C::Operators ops;
            GetExtPDFResContent(ADP::Stamp, GetIcon(), 0, ops, b);
            // Uses the old angle o, because Rect still has the size that belongs to it.
            const AnnotSize s = GetInnerRectSize({r.x1 - r.x0, r.y1 - r.y0}, o, b);
            const double t = o.Radians();
            const double sx = s.width / (b.x1 - b.x0), sy = s.height / (b.y1 - b.y0);
            F = {sx * std::cos(t), sx * std::sin(t), -sy * std::sin(t), sy * std::cos(t), 0, 0};
            A = {1, 0, 0, 1, r.x0, r.y0};
            S = {sx, 0, 0, sy, 0, 0};
            if (!StampFinite(F) || !StampHasArea(AnnotTransformRect(b, F))) return;
        } catch (const Bast::Errors&) {
            // With no icon to measure, a unit square fitted to Rect stands for the drawing, so the
            // new bounds can still be worked out.
            F = kIdentity;
            b = AnnotRect(0, 0, 1, 1);
            A = AnnotMapRect(b, r);
        }
    }
    // The present matrix already holds the old turn, so only the difference is applied.
    const RotationAngle delta = n - o;
    const AnnotMatrix M = AnnotMultiply(AnnotMultiply(F, StampTurn(delta.Radians())), A);
    const AnnotRect nb = AnnotTransformRect(b, M);
    // The turn runs about the origin and moves the drawing away, so the new bounds are shifted
    // back until their centre is that of the old Rect.
    const double dx = (r.x0 + r.x1) / 2 - (nb.x0 + nb.x1) / 2, dy = (r.y0 + r.y1) / 2 - (nb.y0 + nb.y1) / 2;
    const AnnotRect next(nb.x0 + dx, nb.y0 + dy, nb.x1 + dx, nb.y1 + dy);
    if (!std::isfinite(next.x0) || !std::isfinite(next.y0) || !std::isfinite(next.x1) || !std::isfinite(next.y1))
        return;
    // Nothing has been changed up to here, so the returns above leave the stamp as it was.
    // GetRotation must not be used for the old angle from here on.
    Touch();
    annot->stamp.rotate = n.CounterClockwise();
    SetModificationDate();
    SetRect(next);

    // A directly held appearance dictionary is saved with the annotation, so the annotation is
    // marked in that case.
    const auto markAnnot = [&]() {
        if (annot->appearance && annot->appearance.IsIndirect()) annot->appearance.SetModified();
        else Touch();
    };
    if (!annot->appearance) {
        // The new form gets the full angle n, not the difference, since it starts from the upright
        // icon.
        const FormHandle made = CreateAppStm(GetIcon(), S, n, GetOpacity());
        Touch();
        annot->appearance.New();
        annot->appearance->normal.Set<ADP::Stream_XObject_Form>(made);
        return;
    }
    const auto ap = annot->appearance;
    using States = ADP::Dictionary_Appearance::StateForms;
    // Stretch first, then turn, the same order as in M. Reversed, the scale would act on the
    // turned drawing and shear it.
    const auto turn = [&](FormHandle& f) {
        AnnotStretchForm(f, shown);
        UpdateAppStm(f, delta);
    };
    // The new form is turned already; the others turn through the common
    // walk, which copies a form another annotation draws too.
    const auto turnOthers = [&](const FormHandle& made) {
        AnnotDraw::WalkAppearances(*this, [&](FormHandle& f) {
            // The form just made already stands at angle n; turning it by the difference would
            // turn it twice.
            if (!(f == made)) turn(f);
        });
    };
    if (const auto states = ap->normal.Get<States>()) {
        // LeadingForm found no On form in this case, so the frame came from the icon and S holds
        // its scale. The remaining states are turned with the rest.
        if (states->entries.find("On") == states->entries.end() || !states->entries["On"]) {
            const FormHandle made = CreateAppStm(GetIcon(), S, n, GetOpacity());
            if (states.IsIndirect()) states.SetModified();
            else markAnnot();
            states->entries["On"] = made;
            turnOthers(made);
            return;
        }
    } else if (!ap->normal) {
        // The appearance has no normal look but may hold others, so one is made and the others are
        // turned to match.
        const FormHandle made = CreateAppStm(GetIcon(), S, n, GetOpacity());
        markAnnot();
        ap->normal.Set<ADP::Stream_XObject_Form>(made);
        turnOthers(made);
        return;
    }
    AnnotDraw::WalkAppearances(*this, turn);
}

void Stamp::SetOpacity(double opacity)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Stamp::SetOpacity";
    RequireStamp(fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    if (opacity == GetOpacity()) return;
    ADP::Document& store = core->GetStore();
    // The forms are changed before the stored opacity. If one of them throws, the old value
    // remains and a second call is not ended early by the comparison above.
    AnnotDraw::WalkAppearances(*this, [&](FormHandle& f) { AnnotDraw::UpdateFormOpacity(store, f, opacity, fn); });
    MarkupAnnotation::SetOpacity(opacity);
}

bool Stamp::RenderMissing(Rendering::Renderer& renderer, std::int32_t kind, const AnnotRect* area,
                          const AnnotRotation* rotation)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Stamp::RenderMissing";
    RequireAnnot(fn);
    if (!area) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    C::Operators ops;
    AnnotRect b;
    try {
        // kind goes to the icon lookup, so the drawing can differ by appearance; the other icon
        // lookups here pass 0.
        GetExtPDFResContent(ADP::Stamp, GetIcon(), kind, ops, b);
    } catch (const Bast::Errors& e) {
        // A missing icon is an ordinary outcome and means nothing was drawn.
        if (StampIconMissing(e)) return false;
        throw;
    }
    const double rotate = annot->stamp.rotate;
    AnnotMatrix Q = kIdentity;
    if (rotate != 0 && std::isfinite(rotate)) {
        Q = StampTurn(rotate * kPi / 180);
        // b becomes the bounds of the turned drawing, so that the fit below takes in the corners.
        // An icon box of 0, 0, 100, 50 turned by 90 degrees becomes -50, 0, 0, 100.
        b = AnnotTransformRect(b, Q);
    }
    if (!StampHasArea(b)) return false;
    // Placed ahead of the icon's operators so that it governs them all: turn first, then fit to
    // the area.
    ops.push_front(std::make_unique<C::Operator_cm>(AnnotMultiply(Q, AnnotMapRect(b, *area))));
    AnnotDraw::Render(renderer, core, *area, area, rotation, ops);
    return true;
}

std::shared_ptr<Document> Stamp::GetIconDocument(const std::string& icon)
{
    return GetExtPDFResDoc(ADP::Stamp, icon, 0);
}

}  // namespace Corvane::Varn::DAL
