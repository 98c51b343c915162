#include "varn/dal/PolyAnnotation.h"

#include <algorithm>
#include <cmath>

#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/LineAnnotation.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;

bool PolyFinite(const PolyAnnotation::Points& points)
{
    for (const AnnotPoint& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

bool PolyStyleOk(ADP::LineEndingStyle s) { return s >= ADP::LineEndSquare && s <= ADP::LineEndSlash; }

// What a stroke of width w with miter joins (limit 10, as the drawing sets
// none) reaches at its vertices: half the width everywhere, and at a corner
// whose miter is within the limit its tip. A vertex next to one at the same
// place has no known direction and gets the limit's full reach.
void PolyAddStrokeReach(const PolyAnnotation::Points& drawn, bool closed, double w, AnnotBox& box)
{
    constexpr double kMiterLimit = 10;
    const double half = w / 2;
    const std::size_t n = drawn.size();
    for (std::size_t i = 0; i < n; ++i) {
        const AnnotPoint& b = drawn[i];
        box.Add(AnnotBox{b.x - half, b.y - half, b.x + half, b.y + half, false});
        const bool end = i == 0 || i + 1 == n;
        if (end && !closed) continue;
        const AnnotPoint& a = drawn[i == 0 ? n - 1 : i - 1];
        const AnnotPoint& c = drawn[i + 1 == n ? 0 : i + 1];
        const double ux = a.x - b.x, uy = a.y - b.y, vx = c.x - b.x, vy = c.y - b.y;
        const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        if (!(lu > 0) || !(lv > 0)) {
            const double m = half * kMiterLimit;
            box.Add(AnnotBox{b.x - m, b.y - m, b.x + m, b.y + m, false});
            continue;
        }
        const double cosine = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
        const double sinHalf = std::sqrt((1 - cosine) / 2);
        // Past the limit the corner is bevelled: within half the width.
        if (!(sinHalf * kMiterLimit >= 1)) continue;
        const double bx = ux / lu + vx / lv, by = uy / lu + vy / lv, lb = std::hypot(bx, by);
        if (!(lb > 0)) continue;  // a straight run has no corner
        const double reach = half / sinHalf;
        box.Add(b.x - bx / lb * reach, b.y - by / lb * reach);
    }
}

}  // namespace

// Errors name the operation under the annotation's own class.
const char* PolyAnnotation::PolyName(const PolyAnnotation& a, const char* polygon, const char* polyLine) noexcept
{
    return dynamic_cast<const Polygon*>(&a) != nullptr ? polygon : polyLine;
}

PolyAnnotation::PolyAnnotation(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c, ADP::AnnotationSubtype type,
                               const char* fn)
    : DrawnMarkup(std::move(a), std::move(p), std::move(c), fn, {type})
{
}

PolyAnnotation::PolyAnnotation(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, ADP::AnnotationSubtype type,
                               const AnnotRect& rect, const Points& points, ADP::LineEndingStyle start,
                               ADP::LineEndingStyle end, const std::wstring& name)
    : DrawnMarkup(std::move(c), std::move(a), std::move(p), type, rect, name)
{
    const char* fn = type == ADP::Polygon ? "Corvane::Varn::DAL::Polygon::Polygon" : "Corvane::Varn::DAL::PolyLine::PolyLine";
    if (!PolyFinite(points) || !PolyStyleOk(start) || !PolyStyleOk(end)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    ADP::AnnotationPolyKeys& k = Keys();
    for (const AnnotPoint& pt : points) k.vertices.push_back(pt.x), k.vertices.push_back(pt.y);
    if (start != ADP::LineEndNone || end != ADP::LineEndNone) k.lineEndings = {LineEndingName(start), LineEndingName(end)};
    RebuildAppearance(&rect);
}

PolyAnnotation::~PolyAnnotation() = default;

ADP::AnnotationPolyKeys& PolyAnnotation::Keys() const
{
    const auto d = annot.operator->();
    return d->subtype == ADP::Polygon ? d->polygon : d->polyLine;
}

void PolyAnnotation::ShiftPoints(double dx, double dy)
{
    std::vector<double>& v = Keys().vertices;
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) v[i] += dx, v[i + 1] += dy;
}

void PolyAnnotation::SetIntent(const std::string& intent)
{
    const bool polygon = annot && annot->subtype == ADP::Polygon;
    const char* fn = polygon ? "Corvane::Varn::DAL::Polygon::SetIntent" : "Corvane::Varn::DAL::PolyLine::SetIntent";
    RequireOwn(fn);
    const bool ok = intent.empty() || (polygon ? intent == "PolygonCloud" || intent == "PolygonDimension"
                                               : intent == "PolyLineDimension");
    if (!ok) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(intent));
    MarkupAnnotation::SetIntent(intent);
}

PolyAnnotation::Points PolyAnnotation::GetPoints() const
{
    const char* fn = PolyName(*this, "Corvane::Varn::DAL::Polygon::GetPoints",
                              "Corvane::Varn::DAL::PolyLine::GetPoints");
    RequireOwn(fn);
    const std::vector<double>& v = Keys().vertices;
    if (v.size() % 2 != 0) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<unsigned long>(v.size())));
    Points out;
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) out.push_back({v[i], v[i + 1]});
    return out;
}

void PolyAnnotation::SetPoints(const Points& points)
{
    const char* fn = PolyName(*this, "Corvane::Varn::DAL::Polygon::SetPoints",
                              "Corvane::Varn::DAL::PolyLine::SetPoints");
    RequireOwn(fn);
    if (!PolyFinite(points)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    Touch();
    std::vector<double>& v = Keys().vertices;
    v.clear();
    for (const AnnotPoint& p : points) v.push_back(p.x), v.push_back(p.y);
    SetModificationDate();
    RebuildAppearance();
}

Annotation::ColorRGB PolyAnnotation::GetInteriorColor() const
{
    RequireOwn(PolyName(*this, "Corvane::Varn::DAL::Polygon::GetInteriorColor",
                        "Corvane::Varn::DAL::PolyLine::GetInteriorColor"));
    return AnnotInteriorColor(Keys().interiorColor);
}

void PolyAnnotation::SetInteriorColor(const ColorRGB& color)
{
    RequireOwn(PolyName(*this, "Corvane::Varn::DAL::Polygon::SetInteriorColor",
                        "Corvane::Varn::DAL::PolyLine::SetInteriorColor"));
    if (color == GetInteriorColor()) return;
    Touch();
    Keys().interiorColor = color.GetComponents();
    SetModificationDate();
    RebuildAppearance();
}

std::int32_t PolyAnnotation::GetBorderEffect() const
{
    RequireOwn(PolyName(*this, "Corvane::Varn::DAL::Polygon::GetBorderEffect",
                        "Corvane::Varn::DAL::PolyLine::GetBorderEffect"));
    const auto be = Keys().borderEffect;
    return be && be->IsCloudy() ? 1 : 0;
}

double PolyAnnotation::GetBorderEffectIntensity() const
{
    const char* fn = PolyName(*this, "Corvane::Varn::DAL::Polygon::GetBorderEffectIntensity",
                              "Corvane::Varn::DAL::PolyLine::GetBorderEffectIntensity");
    RequireOwn(fn);
    const auto be = Keys().borderEffect;
    if (!be) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, fn);
    return be->intensity;
}

void PolyAnnotation::SetBorderEffect(std::int32_t style, double intensity)
{
    const char* fn = PolyName(*this, "Corvane::Varn::DAL::Polygon::SetBorderEffect",
                              "Corvane::Varn::DAL::PolyLine::SetBorderEffect");
    RequireOwn(fn);
    if ((style != 0 && style != 1) || !(intensity >= 0 && intensity <= 2)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (style == GetBorderEffect() && (style == 0 || intensity == GetBorderEffectIntensity())) return;
    Touch();
    AnnotDraw::WriteBorderEffect(Keys().borderEffect, style, intensity);
    SetModificationDate();
    RebuildAppearance();
}

void PolyAnnotation::GetLineEnding(ADP::LineEndingStyle& start, ADP::LineEndingStyle& end) const
{
    RequireOwn(PolyName(*this, "Corvane::Varn::DAL::Polygon::GetLineEnding",
                        "Corvane::Varn::DAL::PolyLine::GetLineEnding"));
    const std::vector<std::string>& le = Keys().lineEndings;
    start = end = ADP::LineEndNone;
    if (le.size() != 2) return;
    start = ADP::LineEndingOf(le[0]);
    end = ADP::LineEndingOf(le[1]);
}

void PolyAnnotation::SetLineEnding(ADP::LineEndingStyle start, ADP::LineEndingStyle end)
{
    const char* fn = PolyName(*this, "Corvane::Varn::DAL::Polygon::SetLineEnding",
                              "Corvane::Varn::DAL::PolyLine::SetLineEnding");
    RequireOwn(fn);
    if (!PolyStyleOk(start) || !PolyStyleOk(end)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    ADP::LineEndingStyle s, e;
    GetLineEnding(s, e);
    if (s == start && e == end) return;
    Touch();
    Keys().lineEndings = {LineEndingName(start), LineEndingName(end)};
    SetModificationDate();
    RebuildAppearance();
}

void PolyAnnotation::BuildOps(C::Operators& ops, AnnotBox& box) const
{
    const bool polygon = annot && annot->subtype == ADP::Polygon;
    const char* fn = polygon ? "Corvane::Varn::DAL::Polygon::RenderMissing" : "Corvane::Varn::DAL::PolyLine::RenderMissing";
    RequireOwn(fn);
    const ColorRGB color = GetColor();
    const ColorRGB interior = GetInteriorColor();
    const double w = GetBorderLineWidth();
    // Endings are sized by the width drawn: 1 for 0, and for a negative
    // width of the file, which the outline draws at its default of 1.
    const double wp = w > 0 && std::isfinite(w) ? w : 1;
    const Points points = GetPoints();
    if (!color.noColor) AnnotDraw::AppendColor(ops, true, color.GetComponents(), fn);
    if (!interior.noColor) AnnotDraw::AppendColor(ops, false, interior.GetComponents(), fn);
    AnnotDraw::AppendWidthDash(ops, w, GetBorderDashPattern());
    // Vertices of the file that are not finite are left out of the path.
    Points drawn;
    for (const AnnotPoint& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) drawn.push_back(p);
    if (drawn.size() < 2) return;
    AnnotBox body;
    // A cloudy polygon draws its outline as a cloud, the bumps outside.
    const double cloud = polygon && GetBorderEffect() == 1 ? std::min(GetBorderEffectIntensity(), 2.0) * wp * 7 : 0;
    const bool clouded = cloud > 0 && AnnotDraw::AppendCloudBorder(ops, drawn, cloud, w > 0 ? w / 2 : 0, body);
    for (std::size_t i = 0; i < drawn.size() && !clouded; ++i) {
        if (i == 0) ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{drawn[i].x, drawn[i].y}));
        else ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{drawn[i].x, drawn[i].y}));
        body.Add(drawn[i].x, drawn[i].y);
    }
    // A polygon with an interior colour is filled with it; the outline is
    // stroked only in a colour of its own (no C is no outline).
    const bool filled = polygon && !interior.noColor, stroked = !color.noColor;
    if (filled && stroked) ops.push_back(std::make_unique<C::Operator_b>());
    else if (filled) ops.push_back(std::make_unique<C::Operator_f>());
    else if (stroked && polygon) ops.push_back(std::make_unique<C::Operator_s>());
    else if (stroked) ops.push_back(std::make_unique<C::Operator_S>());
    else ops.push_back(std::make_unique<C::Operator_n>());
    // Half the width and the miters of the corners, plus smoothing; a
    // cloud's bumps as far as the limit's reach.
    if (clouded) {
        box.Add(body.Grown(wp * 5 + 1));
    } else {
        AnnotBox reach;
        PolyAddStrokeReach(drawn, polygon, wp, reach);
        box.Add(reach.Grown(1));
    }
    ADP::LineEndingStyle start, end;
    GetLineEnding(start, end);
    // Without either colour the endings have nothing to be drawn in.
    if (color.noColor && interior.noColor) return;
    const std::size_t n = drawn.size();
    Line::CreateLEOps(start, drawn[1], drawn[0], color, interior.noColor != 0, wp, ops, &box);
    Line::CreateLEOps(end, drawn[n - 2], drawn[n - 1], color, interior.noColor != 0, wp, ops, &box);
}

Polygon::Polygon(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : PolyAnnotation(std::move(a), std::move(p), std::move(c), ADP::Polygon, "Corvane::Varn::DAL::Polygon::Polygon")
{
}
Polygon::Polygon(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect, const Points& points,
                 ADP::LineEndingStyle start, ADP::LineEndingStyle end, const std::wstring& name)
    : PolyAnnotation(std::move(c), std::move(a), std::move(p), ADP::Polygon, rect, points, start, end, name)
{
}

PolyLine::PolyLine(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : PolyAnnotation(std::move(a), std::move(p), std::move(c), ADP::PolyLine, "Corvane::Varn::DAL::PolyLine::PolyLine")
{
}
PolyLine::PolyLine(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect, const Points& points,
                   ADP::LineEndingStyle start, ADP::LineEndingStyle end, const std::wstring& name)
    : PolyAnnotation(std::move(c), std::move(a), std::move(p), ADP::PolyLine, rect, points, start, end, name)
{
}

}  // namespace Corvane::Varn::DAL
