#include "varn/dal/TextMarkup.h"

#include <algorithm>
#include <cmath>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;

// The most zigzag periods one quadrilateral draws.
constexpr double kMaxSquigglePeriods = 10000;

bool MarkupIsLine(ADP::AnnotationSubtype t) { return t != ADP::Highlight; }

double MarkupDist(const AnnotPoint& a, const AnnotPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A point that is not finite (numbers of a file near the largest double)
// ends the quadrilateral's path where it is.
bool MarkupMoveTo(C::Operators& ops, double x, double y)
{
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

Annotation::ColorRGB TextMarkupDefaultColor(ADP::AnnotationSubtype type)
{
    switch (type) {
    case ADP::Highlight: return {255, 255, 0};
    case ADP::Underline: return {0, 0, 255};
    case ADP::Squiggly: return {255, 0, 0};
    default: return {0, 0, 0};
    }
}

double TextMarkupDefaultOpacity(ADP::AnnotationSubtype type) { return type == ADP::Highlight ? 0.2 : 0.8; }

void AppendTextMarkupPath(ADP::AnnotationSubtype type, const TextMarkupAnnotation::Points& points,
                          const QuadPairs& pairs, double w, double dx, double dy, bool drawing, C::Operators& ops)
{
    for (std::size_t q = 0; q + 3 < points.size(); q += 4) {
        AnnotPoint p[4];
        bool finite = true;
        for (int k = 0; k < 4; ++k) {
            p[k] = {points[q + k].x + dx, points[q + k].y + dy};
            finite = finite && std::isfinite(p[k].x) && std::isfinite(p[k].y);
        }
        const double L = MarkupDist(p[0], p[1]), H = MarkupDist(p[0], p[3]);
        if (!finite || !std::isfinite(L) || !std::isfinite(H)) continue;
        switch (type) {
        case ADP::Highlight:
            MarkupMoveTo(ops, p[0].x, p[0].y);
            MarkupLineTo(ops, p[1].x, p[1].y);
            MarkupLineTo(ops, p[2].x, p[2].y);
            MarkupLineTo(ops, p[3].x, p[3].y);
            ops.push_back(std::make_unique<C::Operator_h>());
            break;
        case ADP::Underline: {
            const double half = drawing ? 0.5 : w / 2;
            const double t = (half != 0 && H != 0) ? half / H : 0;
            MarkupMoveTo(ops, p[0].x + t * (p[3].x - p[0].x), p[0].y + t * (p[3].y - p[0].y));
            MarkupLineTo(ops, p[1].x + t * (p[2].x - p[1].x), p[1].y + t * (p[2].y - p[1].y));
            break;
        }
        case ADP::StrikeOut: {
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
            if (L == 0 || H == 0) break;
            const double u = drawing || w == 0 ? 1 : w;
            // A period of at least L / 10,000: a huge quadrilateral draws a
            // coarser zigzag instead of taking forever.
            const double P = std::max(4 * u, L / kMaxSquigglePeriods);
            const double upX = (p[3].x - p[0].x) / H * u, upY = (p[3].y - p[0].y) / H * u;
            const double alX = (p[1].x - p[0].x) / L * P, alY = (p[1].y - p[0].y) / L * P;
            if (!MarkupMoveTo(ops, p[0].x + 2 * upX, p[0].y + 2 * upY)) break;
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
    : TextMarkupAnnotation(std::move(a), std::move(p), std::move(c))
{
    if (annot->subtype != own) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

TextMarkupSubtype::TextMarkupSubtype(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, ADP::AnnotationSubtype own,
                                     const Points& points, const QuadPairs& pairs, const std::wstring& name)
    : TextMarkupAnnotation(std::move(c), std::move(a), std::move(p), own, points, TextMarkupDefaultOpacity(own), name)
{
    const ColorRGB color = TextMarkupDefaultColor(own);
    // The colour the appearance shows is the annotation's colour, so that
    // a later rebuild from C keeps it.
    annot->color = color.GetComponents();
    const FormHandle form =
        BuildAppStm(points, pairs, GetBorderLineWidth(), GetBorderDashPattern(), color, GetOpacity());
    const auto d = annot.operator->();
    d->appearance.New();
    d->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
}

TextMarkupSubtype::~TextMarkupSubtype() = default;

TextMarkupSubtype::FormHandle TextMarkupSubtype::BuildAppStm(const Points& points, const QuadPairs& pairs,
                                                             double width, const DashPattern& dash,
                                                             const ColorRGB& color, double opacity) const
{
    const ADP::AnnotationSubtype type = annot->subtype;
    const char* fn = MarkupCreateAppStmName(type);
    const bool line = MarkupIsLine(type);
    if (points.empty() || points.size() % 4 != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(points.size())));
    if (type == ADP::StrikeOut && !pairs.empty() && pairs.size() != points.size() / 4)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(points.size())),
                      Bast::ToWStr(static_cast<unsigned long>(pairs.size())));
    if (line) {
        if (!(width >= 0) || !std::isfinite(width)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(width));
        bool allZero = true;
        for (const double v : dash.array) {
            if (!(v >= 0) || !std::isfinite(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
            if (v != 0) allZero = false;
        }
        if (!dash.array.empty() && allZero) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        if (dash.phase != 0) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(dash.phase));
    }
    if (color.noColor) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));

    const AnnotRect rect = GetRect();
    const double w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    if (!(w >= 0) || !(h >= 0)) CORVANE_THROW(ERR_WRONG_PARAM, fn);

    C::Operators ops;
    ops.push_back(std::make_unique<C::Operator_gs>("GS0"));
    if (line) {
        if (!dash.array.empty()) ops.push_back(std::make_unique<C::Operator_d>(0.0, dash.array));
        MarkupAppendColor(ops, true, color.GetComponents(), fn);
        ops.push_back(std::make_unique<C::Operator_w>(std::array<double, 1>{width}));
    } else {
        MarkupAppendColor(ops, false, color.GetComponents(), fn);
    }
    AppendTextMarkupPath(type, points, pairs, width, -rect.x0, -rect.y0, false, ops);
    if (line) ops.push_back(std::make_unique<C::Operator_S>());
    else ops.push_back(std::make_unique<C::Operator_f>());

    ADP::Document& store = core->GetStore();
    FormHandle form;
    form.New();
    {
        const auto f = form.operator->();
        f->bbox = {0, 0, w, h};
        ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter> gs;
        gs.New();
        gs->alphaIsShape = false;
        gs->blendMode = "Normal";
        gs->strokeAlpha = opacity;
        gs->fillAlpha = opacity;
        f->resources.New();
        f->resources->extGState.New();
        f->resources->extGState->entries["GS0"] = gs;
        f->SetData(C::WriteOperators(ops, store.GetFormat().versionCode));
    }
    store.AddNewObject(form);
    return form;
}

void TextMarkupSubtype::RebuildAppearance()
{
    const ColorRGB color = GetColor();
    const FormHandle form =
        BuildAppStm(GetQuadPoints(), {}, GetBorderLineWidth(), GetBorderDashPattern(), color, GetOpacity());
    Touch();
    const auto d = annot.operator->();
    if (!d->appearance || d->appearance.IsIndirect()) d->appearance.New();
    else d->appearance.SetModified();
    d->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
    d->appearance->rollover.Reset();
    d->appearance->down.Reset();
    d->appearanceState.clear();
}

void TextMarkupSubtype::SetColor(const ColorRGB& color)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextMarkupAnnotation::SetColor";
    RequireAnnot(fn);
    if (color.noColor) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (color.GetComponents() == annot->color) return;
    (void)GetQuadPoints();  // an annotation without usable quadrilaterals fails before anything changes
    Annotation::SetColor(color);
    RebuildAppearance();
}

void TextMarkupSubtype::SetOpacity(double opacity)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextMarkupAnnotation::SetOpacity";
    RequireAnnot(fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    if (opacity == GetOpacity()) return;
    (void)GetQuadPoints();
    if (GetColor().noColor) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(0));
    MarkupAnnotation::SetOpacity(opacity);
    RebuildAppearance();
}

bool TextMarkupSubtype::RenderMissing(Rendering::Renderer& renderer, std::int32_t, const AnnotRect* area,
                                      const AnnotRotation* rotation)
{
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
    if (area) {
        r.x0 = std::max(r.x0, area->x0), r.y0 = std::max(r.y0, area->y0);
        r.x1 = std::min(r.x1, area->x1), r.y1 = std::min(r.y1, area->y1);
    }
    if (r.IsEmpty()) return true;  // nothing of it in the target
    const std::int16_t angle = rotation ? rotation->Get() : 0;
    const std::uint16_t turn = static_cast<std::uint16_t>(angle < 0 ? angle + 360 : angle);
    renderer.Render(core, {r.x0, r.y0, r.x1, r.y1}, turn, 0, ops, {},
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
StrikeOut::FormHandle StrikeOut::CreateAppStm(const Points& points, const QuadPairs& pairs, double width,
                                              const DashPattern& dash, const ColorRGB& color, double opacity) const
{
    return BuildAppStm(points, pairs, width, dash, color, opacity);
}

}  // namespace Corvane::Varn::DAL
