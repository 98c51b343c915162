/*
 * Draws free-text annotations from their dictionary entries and reads colours and line endings
 * back from the drawn content. The setters check their input, store the entry and then have the
 * appearance rebuilt, except for the intent, which is not drawn. BuildOps turns the entries into
 * content operators and a bounding box, and StoreDrawnRect fits Rect around a drawing. The text
 * box is not stored: GetTextBox works it out from Rect and RD, so the two must change together.
 * FreeTextEnding writes the operators that LoadLineEnding later expects in the same order, so a
 * change to a shape in one needs the same change in the other.
 */
#include "varn/dal/FreeTextAnnotation.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/Font.h"
#include "varn/dal/LineAnnotation.h"
#include "varn/dal/RotationAngle.h"
#include "varn/dal/helpers/Colors.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/helpers/TextFallback.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
constexpr const char* kNewDA = "1 0 0 rg /Helv 7.92 Tf";
// Between the border and the text.
constexpr double kTextPadding = 2;

// These shapes are painted with b, which closes, fills and strokes the path; the others get S and
// stay open strokes. BuildOps sets the fill colour before the callout for this reason.
bool FreeTextClosed(ADP::LineEndingStyle s)
{
    return s == ADP::LineEndSquare || s == ADP::LineEndCircle || s == ADP::LineEndDiamond ||
           s == ADP::LineEndClosedArrow || s == ADP::LineEndRClosedArrow;
}

// The ending at tip, turned away from base, in user space and in the order
// LoadLineEnding reads: a square as an upright re, the other shapes' points
// turned with the line.
void FreeTextEnding(ADP::LineEndingStyle style, const AnnotPoint& base, const AnnotPoint& tip, double w,
                    C::Operators& ops, AnnotBox& box)
{
    // Equal points give no direction to turn the shape by, so nothing is drawn for them.
    if (style == ADP::LineEndNone || style > ADP::LineEndSlash || (base.x == tip.x && base.y == tip.y)) return;
    // The shape's size follows the line width: a width of 2 gives a cell of 14 by 14 with its
    // centre 7 from each side. The caller passes 1 for a zero width, otherwise the ending would
    // shrink to a point.
    const double s = 7 * w, h = s / 2;
    if (style == ADP::LineEndSquare) {
        ops.push_back(std::make_unique<C::Operator_re>(std::array<double, 4>{tip.x - h, tip.y - h, s, s}));
        box.Add(AnnotBox{tip.x - h, tip.y - h, tip.x + h, tip.y + h, false}.Grown(w));
        ops.push_back(std::make_unique<C::Operator_b>());
        return;
    }
    const double dx = tip.x - base.x, dy = tip.y - base.y;
    // atan covers only the right half plane, so 180 is added when the line runs to the left: from
    // (0, 0) to (-5, 5) it gives -45, and the angle becomes 135. A vertical line is handled apart
    // because dy / dx would divide by zero.
    double theta = dx != 0 ? std::atan(dy / dx) * 180 / 3.14159265358979 + (dx < 0 ? 180 : 0) : (dy > 0 ? 90 : 270);
    theta = RotationAngle(theta, false).CounterClockwise() * 3.14159265358979 / 180;
    const double c = std::cos(theta), n = std::sin(theta);
    // The shapes are laid out in a cell from 0 to s whose centre (h, h) must land on the tip after
    // turning. At angle 0 with h = 7 and a tip of (50, 50) the offset is (43, 43), and (7, 7) maps
    // to (50, 50).
    const double e = tip.x - h * (c - n), f = tip.y - h * (n + c);
    const auto map = [&](double x, double y) { return std::array<double, 2>{c * x - n * y + e, n * x + c * y + f}; };
    AnnotBox own;
    const auto move = [&](double x, double y) {
        const auto p = map(x, y);
        own.Add(p[0], p[1]);
        ops.push_back(std::make_unique<C::Operator_m>(p));
    };
    const auto line = [&](double x, double y) {
        const auto p = map(x, y);
        own.Add(p[0], p[1]);
        ops.push_back(std::make_unique<C::Operator_l>(p));
    };
    // Distance of a Bezier control point from the cell's corner, about 0.448 h. That leaves about
    // 0.552 h from the curve's end point, the usual length for a quarter circle.
    const double k = (1 - 4 * (std::sqrt(2.0) - 1) / 3) * h;
    switch (style) {
    case ADP::LineEndCircle: {
        move(0, h);
        const double pts[4][6] = {{0, k, k, 0, h, 0}, {s - k, 0, s, k, s, h}, {s, s - k, s - k, s, h, s}, {k, s, 0, s - k, 0, h}};
        for (const auto& q : pts) {
            const auto a = map(q[0], q[1]), b = map(q[2], q[3]), d = map(q[4], q[5]);
            // Control points are counted in the box as well as end points: a Bezier curve stays
            // within the hull of its four points, so the box is sure to hold it.
            own.Add(a[0], a[1]), own.Add(b[0], b[1]), own.Add(d[0], d[1]);
            ops.push_back(std::make_unique<C::Operator_c>(std::array<double, 6>{a[0], a[1], b[0], b[1], d[0], d[1]}));
        }
        break;
    }
    case ADP::LineEndDiamond: move(0, h), line(h, 0), line(s, h), line(h, s), line(0, h); break;
    case ADP::LineEndOpenArrow:
    // The middle point (h, h) is the apex and falls on the tip; the legs reach back to x = -h, a
    // full cell length behind it. The reversed arrows below use 3h, so their legs reach forward
    // beyond the tip.
    case ADP::LineEndClosedArrow: move(-h, 0), line(h, h), line(-h, s); break;
    case ADP::LineEndROpenArrow:
    case ADP::LineEndRClosedArrow: move(3 * h, 0), line(h, h), line(3 * h, s); break;
    case ADP::LineEndButt: move(h, 0), line(h, s); break;
    default: move(s / 4, 0), line(3 * s / 4, s); break;  // Slash
    }
    if (FreeTextClosed(style)) ops.push_back(std::make_unique<C::Operator_b>());
    else ops.push_back(std::make_unique<C::Operator_S>());
    // The margin makes room for the stroke and its pointed joins, which reach outside the path's
    // points. A width of 1 adds 2.2 on each side.
    box.Add(own.Grown(1.2 * w + 1));
}

// The outline rules of PathElement: a line or curve starts with a move to
// (0, 0) on an empty outline, a move replaces a last move, a close needs
// something open before it.
void FreeTextPush(PathOutline& out, const PathElement& e)
{
    if (e.kind == 0) {
        if (out.empty() || out.back().kind == 0) return;
        if (out.back().kind == 1) out.pop_back();
        out.push_back(e);
        return;
    }
    if (e.kind == 1 && !out.empty() && out.back().kind == 1) {
        out.back() = e;
        return;
    }
    if ((e.kind == 2 || e.kind == 3) && out.empty()) out.push_back(PathElement{1, {}});
    out.push_back(e);
}

// Moves from itself, so after a hit the caller can go on reading behind the operator found.
// Without a hit it returns null and leaves from at the end.
const C::Operator* FreeTextFirst(const C::Operators& ops, std::int32_t code, C::Operators::const_iterator& from)
{
    for (; from != ops.end(); ++from)
        if ((*from)->GetType() == code) return from->get();
    return nullptr;
}

}  // namespace

FreeText::FreeText(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : DrawnMarkup(std::move(a), std::move(p), std::move(c), "Corvane::Varn::DAL::FreeText::FreeText", {ADP::FreeText})
{
}

FreeText::FreeText(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect, const std::wstring& name)
    : DrawnMarkup(std::move(c), std::move(a), std::move(p), ADP::FreeText, rect, name)
{
    // DA has to be in place before the drawing is made, because BuildOps takes the font, size and
    // colour from it.
    annot->freeText.defaultAppearance = kNewDA;
    RebuildAppearance();
}

// Reads DA leniently: an operator with missing or bad operands is passed over and the value found
// so far, or the default, stays. When an operator occurs more than once, the last valid one wins.
FreeText::Appearance FreeText::ParseAppearance() const
{
    Appearance out;
    std::istringstream in(annot->freeText.defaultAppearance);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    const auto number = [&](std::size_t i, double& v) {
        try {
            std::size_t used = 0;
            v = std::stod(tokens[i], &used);
            // stod stops at the first character it cannot use and also accepts inf and nan.
            // Comparing the used length refuses a token such as 12pt, and isfinite refuses the
            // other two.
            return used == tokens[i].size() && std::isfinite(v);
        } catch (const std::exception&) {
            return false;
        }
    };
    // Operands stand before their operator, so each operator looks back. In "1 0 0 rg /Helv 7.92
    // Tf" rg is token 3 and takes tokens 0 to 2 as the colour; Tf is token 6, with the size in
    // token 5 and the name in token 4.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        const std::size_t count = t == "g" ? 1 : t == "rg" ? 3 : t == "k" ? 4 : 0;
        if (count && i >= count) {
            std::vector<double> c(count);
            bool ok = true;
            // A component outside 0 to 1 drops the whole colour, so "255 0 0 rg" leaves the
            // earlier colour in force. The number of components kept tells grey, RGB and CMYK
            // apart.
            for (std::size_t j = 0; j < count; ++j) ok = ok && number(i - count + j, c[j]) && c[j] >= 0 && c[j] <= 1;
            if (ok) out.color = c;
        }
        if (t == "Tf" && i >= 2 && tokens[i - 2].size() > 1 && tokens[i - 2][0] == '/') {
            double size = 0;
            // A size of 0 is not taken over, so the text is then set at the size found before, or
            // at the default of 12.
            if (number(i - 1, size) && size > 0 && size < 1000) out.size = size;
            const std::string name = tokens[i - 2].substr(1);
            StdFontRecord r = GetStdFontRecordByResName(name);
            if (r.resName.empty())
                for (int id = 0; id < 14; ++id)
                    if (GetStdFontRecord(id).baseFont == name) r = GetStdFontRecord(id);
            if (!r.resName.empty()) out.stdId = r.id;
            // The name is kept even when it matches no standard font. BuildOps and AddResources
            // both use it, so the font named in the content is found in the resources, while stdId
            // says which font stands behind it.
            out.name = name;
        }
    }
    return out;
}

// RD holds left, top, right, bottom, while y grows upwards, so bottom is added to y0 and top taken
// from y1. Rect 0 0 100 50 with RD 10 8 20 5 gives the box 10 5 80 42. Indents that together
// exceed the width or height are ignored and the whole Rect is the text box.
AnnotRect FreeText::GetTextBox() const
{
    RequireOwn("Corvane::Varn::DAL::FreeText::GetTextBox");
    const auto r = annot->NormalizedRect();
    AnnotRect box(r[0], r[1], r[2], r[3]);
    if (const auto rd = annot->freeText.rectDiff) {
        const double l = rd->left.GetValue(), t = rd->top.GetValue(), rr = rd->right.GetValue(), b = rd->bottom.GetValue();
        if (l + rr <= r[2] - r[0] && b + t <= r[3] - r[1]) box = AnnotRect(r[0] + l, r[1] + b, r[2] - rr, r[3] - t);
    }
    return box;
}

void FreeText::StoreDrawnRect(const AnnotRect& rect)
{
    // The text box stays where it is: RD takes up what the callout adds.
    const AnnotRect text = GetTextBox();
    // The text box was read first because it depends on the Rect replaced here. The base class's
    // SetRect is called on purpose: the one of this class would take rect for a new text box, drop
    // RD and rebuild the appearance.
    Annotation::SetRect(rect);
    // In RD's order: a text box 100 100 200 150 inside a drawing 60 90 200 150 gives left 40, top
    // 0, right 0 and bottom 10.
    const double d[4] = {text.x0 - rect.x0, rect.y1 - text.y1, rect.x1 - text.x1, text.y0 - rect.y0};
    const auto rd = annot->freeText.rectDiff;
    const bool none = d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0;
    if (none && !rd) return;
    if (rd && rd->left.GetValue() == d[0] && rd->top.GetValue() == d[1] && rd->right.GetValue() == d[2] &&
        rd->bottom.GetValue() == d[3])
        return;
    Touch();
    if (none) {
        annot->freeText.rectDiff.Reset();
        return;
    }
    COS::ObjectPtr array = COS::NewArray();
    // A rectangle that cuts into the text box would give a negative indent; it is written as 0.
    for (const double v : d) array->GetArray().PushBack(COS::NewObject(std::max(0.0, v)));
    annot->freeText.rectDiff = ADP::Memory::SwapablePtr<ADP::RectangleDiff>::Make(
        std::make_unique<ADP::RectangleDiff>(core->GetStore(), array));
}

// The font goes in under the name that BuildOps hands to the type setter. Dictionaries are created
// only where they are missing, so other fonts stay, but an entry with the same name is replaced.
void FreeText::AddResources(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources, bool written) const
{
    const Appearance da = ParseAppearance();
    const FontHandle font = written ? core->AddStdFontResADP(da.stdId) : core->CreateStdFontADP(da.stdId, true);
    if (!resources) resources.New();
    if (!resources->font) resources->font.New();
    resources->font->entries[da.name] = font;
}

void FreeText::SetRect(const AnnotRect& rect)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::SetRect";
    RequireOwn(fn);
    // A box of zero width or height is accepted; BuildOps then leaves out the border and the text.
    if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) || !std::isfinite(rect.y1) ||
        rect.x0 > rect.x1 || rect.y0 > rect.y1)
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const AnnotRect text = GetTextBox();
    if (text.x0 == rect.x0 && text.y0 == rect.y0 && text.x1 == rect.x1 && text.y1 == rect.y1) return;
    Touch();
    // Without RD, Rect is the text box, which is what the rebuild has to start from. An old left
    // indent of 40 left in place would push the new box 40 to the right.
    annot->freeText.rectDiff.Reset();
    Annotation::SetRect(rect);
    RebuildAppearance();
}

void FreeText::SetContents(const std::wstring& text)
{
    RequireOwn("Corvane::Varn::DAL::FreeText::SetContents");
    if (text == GetContents()) return;
    // Stored before the rebuild, since BuildOps fetches the text through GetContents.
    MarkupAnnotation::SetContents(text);
    RebuildAppearance();
}

void FreeText::SetIntent(const std::string& intent)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::SetIntent";
    RequireOwn(fn);
    if (!intent.empty() && intent != "FreeTextCallout" && intent != "FreeTextTypeWriter")
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(intent));
    MarkupAnnotation::SetIntent(intent);
}

std::string FreeText::GetDefaultAppearance() const
{
    RequireOwn("Corvane::Varn::DAL::FreeText::GetDefaultAppearance");
    return annot->freeText.defaultAppearance;
}

void FreeText::SetDefaultAppearance(const std::string& da)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::SetDefaultAppearance";
    RequireOwn(fn);
    // Only the presence of Tf is asked for. Operands that ParseAppearance cannot read are stored
    // as given and leave its defaults in force.
    if (da.find("Tf") == std::string::npos) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(da));
    if (da == annot->freeText.defaultAppearance) return;
    Touch();
    annot->freeText.defaultAppearance = da;
    SetModificationDate();
    RebuildAppearance();
}

std::array<double, 6> FreeText::GetCalloutCoordinates() const
{
    RequireOwn("Corvane::Varn::DAL::FreeText::GetCalloutCoordinates");
    const std::vector<double>& cl = annot->freeText.callout;
    // An array of any length other than 4 or 6 is reported as no callout, and BuildOps does not
    // draw it either.
    if (cl.size() == 4) return {cl[0], cl[1], cl[2], cl[3], -1, -1};
    if (cl.size() == 6) return {cl[0], cl[1], cl[2], cl[3], cl[4], cl[5]};
    return {-1, -1, -1, -1, -1, -1};
}

void FreeText::SetCalloutCoordinates(const std::array<double, 6>& p)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::SetCalloutCoordinates";
    RequireOwn(fn);
    // All six numbers must be finite, even those of a point that is left out. The check comes
    // before Touch, so a refused call changes nothing.
    for (const double v : p)
        if (!std::isfinite(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    Touch();
    std::vector<double>& cl = annot->freeText.callout;
    cl.clear();
    // The sign of x alone decides whether a point is there; its y is not looked at. {10, 20, 30,
    // 40, -1, -1} stores four numbers, and GetCalloutCoordinates gives the same six back.
    if (p[0] >= 0) {
        cl = {p[0], p[1], p[2], p[3]};
        if (p[4] >= 0) cl.push_back(p[4]), cl.push_back(p[5]);
    }
    SetModificationDate();
    RebuildAppearance();
}

void FreeText::Move(double dx, double dy)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::Move";
    RequireOwn(fn);
    AnnotRect moved;
    bool redraw = false;
    if (!BeginMove(dx, dy, fn, moved, redraw)) return;
    // The whole rectangle moves, not the text box: RD keeps its margins.
    const auto rd = annot->freeText.rectDiff;
    Annotation::SetRect(moved);
    ShiftPoints(dx, dy);
    SetModificationDate();
    if (!redraw) return;
    RebuildAppearance(&moved);
    // The drawing still fits the moved rectangle: the indents are the old
    // ones, not the same numbers worked out again with rounding.
    const AnnotRect now = Annotation::GetRect();
    if (now.x0 == moved.x0 && now.y0 == moved.y0 && now.x1 == moved.x1 && now.y1 == moved.y1)
        annot->freeText.rectDiff = rd;
}

// Even places hold x and odd ones y. An array of another length is no callout and is left alone.
void FreeText::ShiftPoints(double dx, double dy)
{
    std::vector<double>& cl = annot->freeText.callout;
    if (cl.size() == 4 || cl.size() == 6)
        for (std::size_t i = 0; i < cl.size(); i += 2) cl[i] += dx, cl[i + 1] += dy;
}

std::int32_t FreeText::GetBorderEffect() const
{
    RequireOwn("Corvane::Varn::DAL::FreeText::GetBorderEffect");
    const auto be = annot->freeText.borderEffect;
    return be && be->IsCloudy() ? 1 : 0;
}

double FreeText::GetBorderEffectIntensity() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::GetBorderEffectIntensity";
    RequireOwn(fn);
    const auto be = annot->freeText.borderEffect;
    // Ask GetBorderEffect first: without a border effect entry this raises an error rather than
    // returning 0. BuildOps and SetBorderEffect both do so.
    if (!be) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, fn);
    return be->intensity;
}

void FreeText::SetBorderEffect(std::int32_t style, double intensity)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::SetBorderEffect";
    RequireOwn(fn);
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // The intensity is checked even when the style is 0.
    if ((style != 0 && style != 1) || !(intensity >= 0 && intensity <= 2)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (style == GetBorderEffect() && (style == 0 || intensity == GetBorderEffectIntensity())) return;
    Touch();
    AnnotDraw::WriteBorderEffect(annot->freeText.borderEffect, style, intensity);
    SetModificationDate();
    RebuildAppearance();
}

// Gives RD in another order than it is stored: 10 8 20 5 comes back as 5 8 10 20. Indents too
// large for Rect raise ERR_INCONSISTENCY here, whereas GetTextBox falls back to the whole Rect.
std::array<double, 4> FreeText::GetInnerIndent() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::GetInnerIndent";
    RequireOwn(fn);
    const auto rd = annot->freeText.rectDiff;
    if (!rd) return {-1, -1, -1, -1};
    const double r0 = rd->left.GetValue(), r1 = rd->top.GetValue(), r2 = rd->right.GetValue(), r3 = rd->bottom.GetValue();
    const auto rect = annot->NormalizedRect();
    if (!(r0 + r2 <= rect[2] - rect[0]) || !(r1 + r3 <= rect[3] - rect[1])) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    return {r3, r1, r0, r2};
}

ADP::LineEndingStyle FreeText::GetLineEndingStyle() const
{
    RequireOwn("Corvane::Varn::DAL::FreeText::GetLineEndingStyle");
    return ADP::LineEndingOf(annot->freeText.lineEnding);
}

// The style is stored even when there is no callout, but shows only once there is one, since
// BuildOps draws the ending together with the callout.
void FreeText::SetLineEndingStyle(ADP::LineEndingStyle style)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::SetLineEndingStyle";
    RequireOwn(fn);
    if (style < ADP::LineEndSquare || style > ADP::LineEndSlash) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (style == GetLineEndingStyle()) return;
    Touch();
    annot->freeText.lineEnding = LineEndingName(style);
    SetModificationDate();
    RebuildAppearance();
}

std::vector<double> FreeText::GetLineColor() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::GetLineColor";
    RequireOwn(fn);
    const auto ap = annot->appearance;
    const FormHandle n = ap ? ap->normal.Get<ADP::Stream_XObject_Form>() : FormHandle();
    if (!n) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const C::Operators ops = C::ReadOperators(n->GetData(), core->GetStore().GetFormat().versionCode, false);
    auto it = ops.begin();
    // Only RG counts. A look that strokes in grey or CMYK, with G or K, ends in ERR_WRONG_PARAM.
    if (const C::Operator* op = FreeTextFirst(ops, C::Code::RG, it)) {
        const auto& v = static_cast<const C::Operator_RG&>(*op).Values();
        return {v[0], v[1], v[2]};
    }
    CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

std::vector<double> FreeText::GetTextColor() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::GetTextColor";
    RequireOwn(fn);
    const auto ap = annot->appearance;
    const FormHandle n = ap ? ap->normal.Get<ADP::Stream_XObject_Form>() : FormHandle();
    if (!n) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const C::Operators ops = C::ReadOperators(n->GetData(), core->GetStore().GetFormat().versionCode, false);
    auto last = ops.end();
    // The search runs to the end to find the last BT. Only that text object is then looked at: an
    // rg before its BT, or in an earlier text object, is not used.
    for (auto it = ops.begin(); it != ops.end(); ++it)
        if ((*it)->GetType() == C::Code::BT) last = it;
    if (last != ops.end()) {
        for (auto it = last; it != ops.end() && (*it)->GetType() != C::Code::ET; ++it)
            if ((*it)->GetType() == C::Code::rg) {
                const auto& v = static_cast<const C::Operator_rg&>(**it).Values();
                return {v[0], v[1], v[2]};
            }
    }
    CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

namespace {

// An RGB colour of the appearance in another colour kind.
std::vector<double> FreeTextColorAs(const Core& core, const std::vector<double>& rgb, std::int32_t kind)
{
    ColorSpacePtr space;
    space.New();
    space->family = ADP::ColorSpaceParams::DeviceRGB;
    std::vector<double> out;
    core.GetColors().ConvertColor(space, rgb, kind, out);
    return out;
}

}  // namespace

std::vector<double> FreeText::GetLineColor(std::int32_t kind) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::GetLineColor";
    if (kind < 1 || kind > 6) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(kind));
    return FreeTextColorAs(*core, GetLineColor(), kind);
}

std::vector<double> FreeText::GetTextColor(std::int32_t kind) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::GetTextColor";
    if (kind < 1 || kind > 6) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(kind));
    return FreeTextColorAs(*core, GetTextColor(), kind);
}

PathOutline FreeText::GetLineEnding() const
{
    RequireOwn("Corvane::Varn::DAL::FreeText::GetLineEnding");
    PathOutline out;
    // Without an active appearance the outline is simply empty. The style comes from the
    // annotation's entry but the operators from the stream, so a stream that draws its ending
    // differently raises ERR_PDF_SYNTAX.
    const FormHandle f = FindActiveAppearanceStream();
    if (!f) return out;
    const C::Operators ops = C::ReadOperators(f->GetData(), core->GetStore().GetFormat().versionCode, false);
    LoadLineEnding(ops, GetLineEndingStyle(), out);
    return out;
}

void FreeText::LoadLineEnding(const C::Operators& ops, ADP::LineEndingStyle style, PathOutline& out)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::LoadLineEnding";
    out.clear();
    auto it = ops.begin();
    // BuildOps closes the callout with s and paints the border with S, so the first s marks where
    // the ending starts. Without one the outline stays empty.
    if (!FreeTextFirst(ops, C::Code::s, it)) return;
    ++it;
    // Checks the code before handing out the operator, which is what makes the casts below valid.
    // Nothing may stand between the expected operators; on an error out keeps what was read up to
    // then.
    const auto next = [&](std::int32_t code) -> const C::Operator& {
        if (it == ops.end() || (*it)->GetType() != code) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
        return **(it++);
    };
    const auto point = [](double x, double y) { return AnnotPoint{x, y}; };
    const auto moveLines = [&](int lines) {
        const auto& m = static_cast<const C::Operator_m&>(next(C::Code::m)).Values();
        FreeTextPush(out, PathElement{1, {AnnotPoint{}, AnnotPoint{}, point(m[0], m[1])}});
        for (int i = 0; i < lines; ++i) {
            const auto& l = static_cast<const C::Operator_l&>(next(C::Code::l)).Values();
            FreeTextPush(out, PathElement{2, {AnnotPoint{}, AnnotPoint{}, point(l[0], l[1])}});
        }
    };
    switch (style) {
    case ADP::LineEndSquare: {
        // The rectangle is spelled out as a path: re with 10 20 7 7 becomes a move to (10, 20),
        // lines to (17, 20), (17, 27) and (10, 27), and a close.
        const auto& r = static_cast<const C::Operator_re&>(next(C::Code::re)).Values();
        FreeTextPush(out, PathElement{1, {AnnotPoint{}, AnnotPoint{}, point(r[0], r[1])}});
        FreeTextPush(out, PathElement{2, {AnnotPoint{}, AnnotPoint{}, point(r[0] + r[2], r[1])}});
        FreeTextPush(out, PathElement{2, {AnnotPoint{}, AnnotPoint{}, point(r[0] + r[2], r[1] + r[3])}});
        FreeTextPush(out, PathElement{2, {AnnotPoint{}, AnnotPoint{}, point(r[0], r[1] + r[3])}});
        FreeTextPush(out, PathElement{0, {}});
        break;
    }
    case ADP::LineEndCircle: {
        const auto& m = static_cast<const C::Operator_m&>(next(C::Code::m)).Values();
        FreeTextPush(out, PathElement{1, {AnnotPoint{}, AnnotPoint{}, point(m[0], m[1])}});
        for (int i = 0; i < 4; ++i) {
            const auto& c = static_cast<const C::Operator_c&>(next(C::Code::c)).Values();
            FreeTextPush(out, PathElement{3, {point(c[0], c[1]), point(c[2], c[3]), point(c[4], c[5])}});
        }
        FreeTextPush(out, PathElement{0, {}});
        break;
    }
    case ADP::LineEndDiamond:
        moveLines(4);
        FreeTextPush(out, PathElement{0, {}});
        break;
    case ADP::LineEndOpenArrow:
    case ADP::LineEndClosedArrow:
    case ADP::LineEndROpenArrow:
    case ADP::LineEndRClosedArrow: moveLines(2); break;
    case ADP::LineEndButt:
    case ADP::LineEndSlash: moveLines(1); break;
    default: break;
    }
}

void FreeText::BuildOps(C::Operators& ops, AnnotBox& box) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FreeText::RenderMissing";
    RequireOwn(fn);
    const AnnotRect text = GetTextBox();
    const ColorRGB color = GetColor();
    const double w = GetBorderLineWidth();
    // A border width of 0 still needs a size for the cloud, the callout's margin and the ending,
    // so these count it as 1.
    const double wp = w == 0 ? 1 : w;
    box.Add(text.x0, text.y0);
    box.Add(text.x1, text.y1);
    // An annotation without a colour gets no border, but its callout is still drawn, in black.
    const std::vector<double> line = color.noColor ? std::vector<double>{0} : color.GetComponents();
    AnnotDraw::AppendColor(ops, true, line, fn);
    AnnotDraw::AppendWidthDash(ops, w, GetBorderDashPattern());
    // The border, inside the text box; a cloudy one with its bumps reaching
    // the cloud's margin outside it, stroke included.
    const double half = w / 2;
    // Intensity 1 at width 1 gives 7. The cap is needed because a value read from a file has not
    // passed SetBorderEffect's check.
    const double cloud = GetBorderEffect() == 1 ? std::min(GetBorderEffectIntensity(), 2.0) * wp * 7 : 0;
    // Half a line width inside the text box, so the stroke's outer edge meets the box: at width 2
    // a box from 0 to 100 has its path at 1 and 99.
    const std::vector<AnnotPoint> ring{{text.x0 + half, text.y0 + half}, {text.x1 - half, text.y0 + half},
                                       {text.x1 - half, text.y1 - half}, {text.x0 + half, text.y1 - half}};
    AnnotBox bumps;
    // The box must be larger than the line width, or the ring would turn inside out. If no cloud
    // can be built, the plain rectangle in the next branch is drawn instead.
    if (!color.noColor && w > 0 && cloud > 0 && text.Width() > w && text.Height() > w &&
        AnnotDraw::AppendCloudBorder(ops, ring, cloud + half, half, bumps))
        ops.push_back(std::make_unique<C::Operator_S>()), box.Add(bumps.Grown(half));
    else if (!color.noColor && w > 0 && text.Width() > w && text.Height() > w)
        ops.push_back(std::make_unique<C::Operator_re>(
                          std::array<double, 4>{text.x0 + half, text.y0 + half, text.Width() - w, text.Height() - w})),
            ops.push_back(std::make_unique<C::Operator_S>());
    // The callout: there and back, closed with s, then its ending at the
    // first point in the order LoadLineEnding reads.
    const std::vector<double>& cl = annot->freeText.callout;
    bool finite = cl.size() == 4 || cl.size() == 6;
    for (const double v : cl) finite = finite && std::isfinite(v);
    if (finite) {
        std::vector<AnnotPoint> pts;
        for (std::size_t i = 0; i + 1 < cl.size(); i += 2) pts.push_back({cl[i], cl[i + 1]});
        // Sets the fill colour for a closed ending. It comes before the path starts, as PDF allows
        // no colour operators between building a path and painting it.
        AnnotDraw::AppendColor(ops, false, line, fn);
        ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{pts[0].x, pts[0].y}));
        for (std::size_t i = 1; i < pts.size(); ++i)
            ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{pts[i].x, pts[i].y}));
        // Goes back over the inner point, so that s closes along the line. With three points the
        // path is p0 p1 p2 p1 and back to p0; without this step s would draw a third side from p2
        // to p0. With two points the loop does nothing.
        for (std::size_t i = pts.size() - 1; i-- > 1;)
            ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{pts[i].x, pts[i].y}));
        ops.push_back(std::make_unique<C::Operator_s>());
        AnnotBox callout;
        for (const AnnotPoint& p : pts) callout.Add(p.x, p.y);
        box.Add(callout.Grown(wp * 5 + 1));
        // The first point is the tip and the second the base, so the ending points away from the
        // text. It must follow the s directly, or LoadLineEnding would not find it.
        FreeTextEnding(GetLineEndingStyle(), pts[1], pts[0], wp, ops, box);
    }
    // The text, set in the DA's font inside the border.
    const std::wstring contents = GetContents();
    const double inset = (color.noColor ? 0 : w) + kTextPadding;
    // Text is left out when hardly any room remains: at width 1 with a colour the inset is 3, so
    // the box must be wider than 7 and higher than 6.
    if (contents.empty() || !(text.Width() > 2 * inset + 1) || !(text.Height() > 2 * inset)) return;
    const Appearance da = ParseAppearance();
    const std::shared_ptr<Helpers::BasicFont> font = core->GetFonts().CacheFont(core->CreateStdFontADP(da.stdId, true));
    const auto fallback = std::make_shared<Helpers::FallbackFonts>(font->BaseFontName());
    Helpers::TypeSetter::Options options;
    // The text is laid out in a box that starts at 0 0, with insets that are negative at the far
    // sides. The cm below moves it to the text box, and q and Q keep that shift from what follows.
    options.SetBox({0, 0, text.Width(), text.Height()})
        .SetInsets({inset, inset, -inset, -inset})
        .SetFont(font)
        .SetFallback(fallback)
        .SetFontName(da.name)
        .SetFontSize(da.size)
        .SetColor(da.color)
        .SetText(contents)
        .SetMultiline(true);
    const Helpers::TypeSetter setter(options);
    ops.push_back(std::make_unique<C::Operator_q>());
    ops.push_back(std::make_unique<C::Operator_cm>(std::array<double, 6>{1, 0, 0, 1, text.x0, text.y0}));
    setter.GenerateOps(ops);
    ops.push_back(std::make_unique<C::Operator_Q>());
    // Asked for after GenerateOps, because the setter works with this same fallback object while
    // it sets the text.
    drawnFonts = fallback->MakeFonts();
}

}  // namespace Corvane::Varn::DAL
