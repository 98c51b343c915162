/*
 * Draws caret annotations, keeping the stored colour and opacity in step with the appearance
 * forms. CreateAppStm gathers content operators and a box, from the icon resource or from
 * AppendWedge, and has them made into a form. The constructor and SetColor store the colour first,
 * because the drawing helpers read it back through GetColor. SetOpacity instead edits the existing
 * forms and stores the new value last. RenderMissing takes the same two drawing paths but scales
 * the operators onto a target area and stores nothing.
 */
#include "varn/dal/CaretAnnotation.h"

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

bool CaretIconMissing(const Bast::Errors& e)
{
    return e.LastCode() == Bast::GetErrorCodeName(Bast::externalResourceNotFound);
}

// The paragraph icon painted in the caret's colour: each fill colour the
// icon sets becomes C (the icon is drawn in one colour). Without C the icon
// keeps its own colours.
void RecolorIcon(C::Operators& ops, const std::vector<double>& color, const char* fn)
{
    if (color.empty()) return;
    namespace K = C::Code;
    C::Operators fill;
    AnnotDraw::AppendColor(fill, false, color, fn);
    // Operators that set a stroke colour are left alone. An icon that sets no fill colour gets one
    // at the front, so its shapes are still filled in C.
    bool set = false;
    for (auto& op : ops) {
        if (!op) continue;
        const std::int32_t code = op->GetType();
        if (code == K::cs || code == K::sc || code == K::scn || code == K::g || code == K::rg || code == K::k) {
            op = C::Operator::Clone(*fill.front());
            set = true;
        }
    }
    if (!set) ops.push_front(C::Operator::Clone(*fill.front()));
}

}  // namespace

Caret::Caret(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : MarkupAnnotation(std::move(a), std::move(p), std::move(c))
{
    if (annot->subtype != ADP::Caret)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Caret::Caret",
                      Bast::ToWStr(static_cast<int>(annot->subtype)));
}

Caret::Caret(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect, bool paragraphSymbol,
             const std::wstring& name)
    : MarkupAnnotation(std::move(c), std::move(a), std::move(p), ADP::Caret, rect, 1.0, name)
{
    // The wedge is drawn in blue until the caller picks a colour.
    annot->color = {0.0, 0.0, 1.0};
    // Built after the colour is set, and before the appearance entry exists, so a throw from here
    // leaves no empty entry behind.
    const FormHandle form = CreateAppStm(paragraphSymbol, GetOpacity());
    const auto d = annot.operator->();
    // The symbol is an entry of the file, not of the appearance alone.
    if (paragraphSymbol) d->caret.symbol = "P";
    d->appearance.New();
    d->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
}

void Caret::RequireCaret(const char* fn) const
{
    RequireAnnot(fn);
    if (annot->subtype != ADP::Caret) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

bool Caret::GetHasParagraphSymbol() const
{
    RequireCaret("Corvane::Varn::DAL::Caret::GetHasParagraphSymbol");
    return annot->caret.symbol == "P";
}

void Caret::AppendWedge(C::Operators& ops, double w, double h) const
{
    // With no colour set no colour operator is written, and the wedge is filled with whatever
    // colour is current. A 12 by 18 box gives the points (0,0), (6,18), (12,0) and (6,6).
    const ColorRGB color = GetColor();
    if (!color.noColor)
        AnnotDraw::AppendColor(ops, false, color.GetComponents(), "Corvane::Varn::DAL::Caret::CreateAppStm");
    // An upward wedge with a notch in its foot, filling the box.
    ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{0, 0}));
    ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{w / 2, h}));
    ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{w, 0}));
    ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{w / 2, h / 3}));
    ops.push_back(std::make_unique<C::Operator_h>());
    ops.push_back(std::make_unique<C::Operator_f>());
}

Caret::FormHandle Caret::CreateAppStm(bool paragraphSymbol, double opacity) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Caret::CreateAppStm";
    RequireAnnot(fn);
    // Written as a negated range so that NaN is refused as well.
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    C::Operators ops;
    AnnotRect box;
    if (paragraphSymbol) {
        GetExtPDFResContent(ADP::Caret, "P", 0, ops, box);
        const ColorRGB color = GetColor();
        if (!color.noColor) RecolorIcon(ops, color.GetComponents(), fn);
    } else {
        const auto r = annot->NormalizedRect();
        const double w = r[2] - r[0], h = r[3] - r[1];
        // A side of zero length becomes 1, so a 0 by 20 Rect still gives a box of 1 by 20.
        box = AnnotRect(0, 0, w > 0 ? w : 1, h > 0 ? h : 1);
        AppendWedge(ops, box.x1, box.y1);
    }
    return AnnotDraw::BuildForm(core->GetStore(), ops, box, opacity, fn);
}

void Caret::SetOpacity(double opacity)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Caret::SetOpacity";
    RequireCaret(fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    if (opacity == GetOpacity()) return;
    ADP::Document& store = core->GetStore();
    // The forms are changed first: if one of them fails, the stored opacity still has its old
    // value and a repeated call does not return early.
    AnnotDraw::WalkAppearances(*this, [&](FormHandle& f) { AnnotDraw::UpdateFormOpacity(store, f, opacity, fn); });
    MarkupAnnotation::SetOpacity(opacity);
}

void Caret::SetColor(const ColorRGB& color)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Caret::SetColor";
    RequireCaret(fn);
    if (color == GetColor()) return;
    // Must come before CreateAppStm, which reads the colour back through GetColor.
    MarkupAnnotation::SetColor(color);
    // The wedge or the paragraph icon, drawn anew in the new colour.
    const FormHandle form = CreateAppStm(GetHasParagraphSymbol(), GetOpacity());
    if (!annot->appearance) {
        Touch();
        annot->appearance.New();
    } else if (annot->appearance.IsIndirect()) {
        annot->appearance.SetModified();
    }
    annot->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
}

bool Caret::RenderMissing(Rendering::Renderer& renderer, std::int32_t kind, const AnnotRect* area,
                          const AnnotRotation* rotation)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Caret::RenderMissing";
    RequireAnnot(fn);
    if (!area) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    C::Operators ops;
    AnnotRect box;
    if (GetHasParagraphSymbol()) {
        try {
            GetExtPDFResContent(ADP::Caret, "P", kind, ops, box);
            const ColorRGB color = GetColor();
            if (!color.noColor) RecolorIcon(ops, color.GetComponents(), fn);
        } catch (const Bast::Errors& e) {
            // A missing icon means there is nothing to draw and is reported as false; other errors
            // go on to the caller.
            if (CaretIconMissing(e)) return false;
            throw;
        }
    } else {
        box = AnnotRect(0, 0, 1, 1);
        AppendWedge(ops, 1, 1);
    }
    const double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    // Keeps the divisions below from meeting a zero, negative or NaN size.
    if (!(bw > 0) || !(bh > 0)) return false;
    const double sx = area->Width() / bw, sy = area->Height() / bh;
    // Goes before the other operators, as it maps box onto area. A box of (10,10,30,50) and an
    // area of (100,200,140,280) give a scale of 2 and offsets of 80 and 180, so x = 10 lands on
    // 100 and x = 30 on 140.
    ops.push_front(std::make_unique<C::Operator_cm>(
        std::array<double, 6>{sx, 0, 0, sy, area->x0 - box.x0 * sx, area->y0 - box.y0 * sy}));
    AnnotDraw::Render(renderer, core, *area, area, rotation, ops);
    return true;
}

}  // namespace Corvane::Varn::DAL
