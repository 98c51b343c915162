/*
 * Reads, edits and draws square and circle annotations, which share all their logic and differ in
 * their key set, their outline and the names used in errors. Setters check their input, return
 * early when nothing changes, and otherwise call Touch, write the key, set the modification date
 * and rebuild the appearance. GetCloudMargin turns border effect and line width into one distance,
 * on which both SyncEntries, which stores it as RD, and BuildOps, which draws with it, depend.
 * Keys picks the key set by subtype, so RequireOwn has to come before it.
 */
#include "varn/dal/ShapeAnnotation.h"

#include <algorithm>
#include <cmath>

#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Document.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;

// The most sides of the polygon along which an ellipse's cloud runs.
constexpr double kCloudEllipseSides = 2000;

// Pairs the error names of both classes by joining literals, so op must be a string literal.
#define SHAPE_FN(op) Fn{"Corvane::Varn::DAL::Square::" op, "Corvane::Varn::DAL::Circle::" op}

}  // namespace

const char* ShapeAnnotation::NameOf(const Fn& fn) const
{
    // Decided from the accepted types and not from the annotation, because callers need the name
    // before RequireOwn has checked the annotation.
    return !own.empty() && own.front() == ADP::Square ? fn.square : fn.circle;
}

ShapeAnnotation::ShapeAnnotation(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c, ADP::AnnotationSubtype type,
                                 const char* fn)
    : DrawnMarkup(std::move(a), std::move(p), std::move(c), fn, {type})
{
}

ShapeAnnotation::ShapeAnnotation(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, ADP::AnnotationSubtype type,
                                 const AnnotRect& rect, const std::wstring& name)
    : DrawnMarkup(std::move(c), std::move(a), std::move(p), type, rect, name)
{
    // Virtual calls made from here reach ShapeAnnotation's overrides but not those of a derived
    // class, which is not constructed yet.
    RebuildAppearance();
}

ShapeAnnotation::~ShapeAnnotation() = default;

ADP::AnnotationShapeKeys& ShapeAnnotation::Keys() const
{
    // Any subtype but Square gets the circle keys. The reference leads into the dictionary itself,
    // so writing through it changes the document even though the method is const.
    const auto d = annot.operator->();
    return d->subtype == ADP::Square ? d->square : d->circle;
}

std::array<double, 4> ShapeAnnotation::GetInnerIndent() const
{
    const char* fn = NameOf(SHAPE_FN("GetInnerIndent"));
    RequireOwn(fn);
    const auto rd = Keys().rectDiff;
    // Four times -1 stands for "no RD", which an RD of zeros does not.
    if (!rd) return {-1, -1, -1, -1};
    const double l = rd->left.GetValue(), t = rd->top.GetValue(), r = rd->right.GetValue(), b = rd->bottom.GetValue();
    const auto rect = annot->NormalizedRect();
    // Written as negated comparisons so that NaN fails too. In a Rect 100 wide, a left of 60 and a
    // right of 50 make 110 and raise.
    if (!(l + r <= rect[2] - rect[0]) || !(b + t <= rect[3] - rect[1])) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // The order is bottom, top, left, right, not that of the RD entries.
    return {b, t, l, r};
}

Annotation::ColorRGB ShapeAnnotation::GetInteriorColor() const
{
    RequireOwn(NameOf(SHAPE_FN("GetInteriorColor")));
    return AnnotInteriorColor(Keys().interiorColor);
}

void ShapeAnnotation::SetInteriorColor(const ColorRGB& color)
{
    RequireOwn(NameOf(SHAPE_FN("SetInteriorColor")));
    // Setting the same colour leaves the document and its modification date alone.
    if (color == GetInteriorColor()) return;
    Touch();
    Keys().interiorColor = color.GetComponents();
    SetModificationDate();
    RebuildAppearance();
}

std::int32_t ShapeAnnotation::GetBorderEffect() const
{
    RequireOwn(NameOf(SHAPE_FN("GetBorderEffect")));
    const auto be = Keys().borderEffect;
    return be && be->IsCloudy() ? 1 : 0;
}

double ShapeAnnotation::GetBorderEffectIntensity() const
{
    const char* fn = NameOf(SHAPE_FN("GetBorderEffectIntensity"));
    RequireOwn(fn);
    const auto be = Keys().borderEffect;
    // No default is given without a border effect, so callers ask GetBorderEffect first, as
    // GetCloudMargin does.
    if (!be) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, fn);
    return be->intensity;
}

void ShapeAnnotation::SetBorderEffect(std::int32_t style, double intensity)
{
    const char* fn = NameOf(SHAPE_FN("SetBorderEffect"));
    RequireOwn(fn);
    // The negated range test refuses NaN as well.
    if ((style != 0 && style != 1) || !(intensity >= 0 && intensity <= 2)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // Intensity counts only for a cloud. It is read only when the current style is 1 too, which
    // means that the effect exists and the getter cannot raise for its absence.
    if (style == GetBorderEffect() && (style == 0 || intensity == GetBorderEffectIntensity())) return;
    Touch();
    AnnotDraw::WriteBorderEffect(Keys().borderEffect, style, intensity);
    SetModificationDate();
    RebuildAppearance();
}

double ShapeAnnotation::GetCloudMargin() const
{
    RequireOwn(NameOf(SHAPE_FN("GetCloudMargin")));
    if (GetBorderEffect() != 1) return 0;
    const double w = GetBorderLineWidth();
    // A width of 0 counts as 1 here, so intensity 1 gives 7; intensity 2 with width 1.5 gives 21.
    // An intensity of 0 gives 0, and the shape is then drawn plain.
    const double d = GetBorderEffectIntensity() * (w == 0 ? 1 : w) * 7;
    return std::isfinite(d) && d > 0 ? d : 0;
}

void ShapeAnnotation::SyncEntries()
{
    // This call also makes the RequireOwn check that Keys needs below. Without a cloud RD stays as
    // it is.
    const double d = GetCloudMargin();
    if (d == 0) return;
    // The cloud's margin on every side, where ISO 32000 keeps it.
    const auto rd = Keys().rectDiff;
    // An RD that already matches is kept, so that the annotation is not touched for nothing.
    if (rd && rd->left.GetValue() == d && rd->top.GetValue() == d && rd->right.GetValue() == d &&
        rd->bottom.GetValue() == d)
        return;
    COS::ObjectPtr array = COS::NewArray();
    for (int i = 0; i < 4; ++i) array->GetArray().PushBack(COS::NewObject(d));
    Touch();
    Keys().rectDiff = ADP::Memory::SwapablePtr<ADP::RectangleDiff>::Make(
        std::make_unique<ADP::RectangleDiff>(core->GetStore(), array));
}

// Works out the insets first, then appends colours, width and dash, then the path, then one
// painting operator. That order matters: PDF allows no graphics state operators between building a
// path and painting it.
void ShapeAnnotation::BuildOps(C::Operators& ops, AnnotBox& box) const
{
    const char* fn = NameOf(SHAPE_FN("RenderMissing"));
    RequireOwn(fn);
    const bool square = annot->subtype == ADP::Square;
    const ColorRGB color = GetColor();
    const ColorRGB interior = GetInteriorColor();
    const double w = GetBorderLineWidth();
    const auto rect = annot->NormalizedRect();
    double L = rect[0], B = rect[1], R = rect[2], T = rect[3];
    const double d = GetCloudMargin();
    // The shape lies inside Rect by RD, where RD fits; a cloud's shape lies
    // at least its margin inside, so that the bumps stay within Rect (a
    // file's cloudy shape often has no RD).
    double l = 0, t = 0, r = 0, b = 0;
    if (const auto rd = Keys().rectDiff) {
        l = rd->left.GetValue(), t = rd->top.GetValue(), r = rd->right.GetValue(), b = rd->bottom.GetValue();
        // An RD that does not fit, or holds NaN, is dropped as a whole, where GetInnerIndent would
        // raise.
        if (!(l + r <= R - L && b + t <= T - B)) l = t = r = b = 0;
    }
    // A stroke is centred on its path, so the path moves in by half the width to keep the outer
    // edge within Rect.
    const double half = std::isfinite(w) && w > 0 ? w / 2 : 0;
    // A cloud too large for Rect leaves the plain shape.
    bool cloudy = d > 0;
    if (cloudy) {
        const double cl = std::max(l, d), ct = std::max(t, d), cr = std::max(r, d), cb = std::max(b, d);
        // With width 2 and intensity 1, d is 14 and half is 1. A Rect 40 wide leaves 15 < 25 and
        // gets its cloud; one 30 wide leaves 15 < 15, which fails, so the plain shape keeps its RD
        // insets.
        if (L + cl + half < R - cr - half && B + cb + half < T - ct - half) l = cl, t = ct, r = cr, b = cb;
        else cloudy = false;
    }
    L += l + half, R -= r + half, B += b + half, T -= t + half;
    // Insets larger than Rect would cross the edges and give negative sizes; the shape collapses
    // to a point instead.
    if (L > R || B > T) L = R = B = T = 0;
    if (!color.noColor) AnnotDraw::AppendColor(ops, true, color.GetComponents(), fn);
    if (!interior.noColor) AnnotDraw::AppendColor(ops, false, interior.GetComponents(), fn);
    AnnotDraw::AppendWidthDash(ops, w, GetBorderDashPattern());
    // Bumps that reach the margin, stroke included, about twice as wide.
    const double height = d - half;
    const double chord = 2 * height;
    // Height can be tiny or negative when the stroke is wide and the intensity low: width 2 with
    // intensity 0.05 gives 0.7 - 1. The plain outline is then drawn, and the division by chord
    // below stays away from zero.
    if (cloudy && height > 0.25 && R > L && T > B) {
        std::vector<AnnotPoint> ring;
        if (square) {
            ring = {{L, B}, {R, B}, {R, T}, {L, T}};
        } else {
            // With radii of 100 and a chord of 26, 24.2 sides round up to 25 and then to 28, each
            // at most 22.4 long. The cap of 2000 wins over the chord limit for huge ellipses.
            const double cx = (L + R) / 2, cy = (B + T) / 2, rx = (R - L) / 2, ry = (T - B) / 2;
            // No side longer than a bump: a side spans at most the larger
            // radius times the angle step.
            const double sides0 = std::ceil(2 * 3.14159265358979 * std::max(rx, ry) / chord);
            // A multiple of 4, so that the ring touches the four extremes.
            const int sides = static_cast<int>(std::clamp(std::ceil(sides0 / 4) * 4, 8.0, kCloudEllipseSides));
            for (int i = 0; i < sides; ++i) {
                const double a = 2 * 3.14159265358979 * i / sides;
                ring.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
            }
        }
        AnnotDraw::AppendCloud(ops, ring, chord, height, box);
    } else if (square) {
        ops.push_back(std::make_unique<C::Operator_re>(std::array<double, 4>{L, B, R - L, T - B}));
        box.Add(L, B), box.Add(R, T);
    } else {
        // The usual Bézier circle constant, 0.5523, measured from the corner: k is about 0.4477.
        // For a width of 100, ox is 22.4, which puts the control point 27.6 from the centre line.
        const double k = 1 - 4 * (std::sqrt(2.0) - 1) / 3;
        const double ox = (R - L) * k * 0.5, oy = (T - B) * k * 0.5, mx = (L + R) * 0.5, my = (B + T) * 0.5;
        // Four quarter curves from the left middle through bottom, right and top, back to the
        // start.
        ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{L, my}));
        ops.push_back(std::make_unique<C::Operator_c>(std::array<double, 6>{L, B + oy, L + ox, B, mx, B}));
        ops.push_back(std::make_unique<C::Operator_c>(std::array<double, 6>{R - ox, B, R, B + oy, R, my}));
        ops.push_back(std::make_unique<C::Operator_c>(std::array<double, 6>{R, T - oy, R - ox, T, mx, T}));
        ops.push_back(std::make_unique<C::Operator_c>(std::array<double, 6>{L + ox, T, L, T - oy, L, my}));
        box.Add(L, B), box.Add(R, T);
    }
    // Filled in IC, outlined in C; neither colour leaves nothing to see.
    if (color.noColor && interior.noColor) ops.push_back(std::make_unique<C::Operator_n>());
    else if (color.noColor) ops.push_back(std::make_unique<C::Operator_f>());
    else if (!interior.noColor) ops.push_back(std::make_unique<C::Operator_b>());
    else ops.push_back(std::make_unique<C::Operator_s>());
    // The box so far covers the path; the stroke reaches half a width beyond it.
    box = box.Grown(half);
}

// The leading argument selects the constructor: annotation first wraps an existing dictionary and
// leaves its appearance alone, core first takes a rectangle and name and draws one.
Square::Square(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : ShapeAnnotation(std::move(a), std::move(p), std::move(c), ADP::Square, "Corvane::Varn::DAL::Square::Square")
{
}
Square::Square(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect, const std::wstring& name)
    : ShapeAnnotation(std::move(c), std::move(a), std::move(p), ADP::Square, rect, name)
{
}

Circle::Circle(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : ShapeAnnotation(std::move(a), std::move(p), std::move(c), ADP::Circle, "Corvane::Varn::DAL::Circle::Circle")
{
}
Circle::Circle(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect, const std::wstring& name)
    : ShapeAnnotation(std::move(c), std::move(a), std::move(p), ADP::Circle, rect, name)
{
}

}  // namespace Corvane::Varn::DAL

#undef SHAPE_FN
