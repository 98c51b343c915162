#include "varn/dal/InkAnnotation.h"

#include <cmath>

#include "varn/Errors.h"
#include "varn/adp/content/Content.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;

void InkRequireFinite(const Ink::Strokes& strokes, const char* fn)
{
    for (const Ink::Stroke& s : strokes)
        for (const AnnotPoint& p : s)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

void InkStore(ADP::Dictionary_Annotation& d, const Ink::Strokes& strokes)
{
    d.inkList.clear();
    for (const Ink::Stroke& s : strokes) {
        std::vector<double> v;
        v.reserve(s.size() * 2);
        for (const AnnotPoint& p : s) v.push_back(p.x), v.push_back(p.y);
        d.inkList.push_back(std::move(v));
    }
}

}  // namespace

Ink::Ink(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : DrawnMarkup(std::move(a), std::move(p), std::move(c), "Corvane::Varn::DAL::Ink::Ink", {ADP::Ink})
{
}

Ink::Ink(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect, const Strokes& strokes,
         const std::wstring& name)
    : DrawnMarkup(std::move(c), std::move(a), std::move(p), ADP::Ink, rect, name)
{
    InkRequireFinite(strokes, "Corvane::Varn::DAL::Ink::Ink");
    InkStore(*annot.Get(), strokes);
    RebuildAppearance(&rect);
}

void Ink::ShiftPoints(double dx, double dy)
{
    for (std::vector<double>& v : annot->inkList)
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) v[i] += dx, v[i + 1] += dy;
}

Ink::Strokes Ink::GetLines() const
{
    RequireOwn("Corvane::Varn::DAL::Ink::GetLines");
    Strokes out;
    for (const std::vector<double>& v : annot->inkList) {
        Stroke s;
        // An odd last number has no partner: it is dropped, as the drawing does.
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) s.push_back({v[i], v[i + 1]});
        out.push_back(std::move(s));
    }
    return out;
}

void Ink::SetLines(const Strokes& strokes)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Ink::SetLines";
    RequireOwn(fn);
    InkRequireFinite(strokes, fn);
    Touch();
    InkStore(*annot.Get(), strokes);
    SetModificationDate();
    // An ink of a file without a colour has no drawing to build: the old
    // appearance would show the old strokes, so it goes.
    if (GetColor().GetComponents().empty()) {
        annot->appearance.Reset();
        return;
    }
    RebuildAppearance();
}

void Ink::SetColor(const ColorRGB& color)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Ink::SetColor";
    RequireOwn(fn);
    if (color.noColor) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    DrawnMarkup::SetColor(color);
}

void Ink::BuildOps(C::Operators& ops, AnnotBox& box) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Ink::RenderMissing";
    RequireOwn(fn);
    AnnotDraw::AppendColor(ops, true, GetColor().GetComponents(), fn);
    const double w = GetBorderLineWidth();
    AnnotDraw::AppendWidthDash(ops, w, GetBorderDashPattern());
    // Round caps and joins, as a pen draws: a sharp turn of a free-hand
    // stroke gets no miter spike, and the drawing reaches half the width
    // past its points, which is all Rect has to hold.
    ops.push_back(std::make_unique<C::Operator_J>(1));
    ops.push_back(std::make_unique<C::Operator_j>(1));
    AnnotBox body;
    for (const std::vector<double>& v : annot->inkList) {
        if (v.size() < 4) continue;
        bool started = false;
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
            // A point of the file that is not finite breaks the stroke there.
            if (!std::isfinite(v[i]) || !std::isfinite(v[i + 1])) {
                started = false;
                continue;
            }
            const std::array<double, 2> p{v[i], v[i + 1]};
            if (started) ops.push_back(std::make_unique<C::Operator_l>(p));
            else ops.push_back(std::make_unique<C::Operator_m>(p));
            started = true;
            body.Add(p[0], p[1]);
        }
    }
    ops.push_back(std::make_unique<C::Operator_S>());
    box.Add(body.Grown((w == 0 ? 1 : w) / 2 + 1));
}

}  // namespace Corvane::Varn::DAL
