#include "varn/dal/PushButton.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Document.h"
#include "varn/adp/FormField.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Action.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
using PushPoint = std::array<double, 2>;
using PushEntry = ADP::Dictionary_Appearance::Appearances;

const std::vector<double> kPushRollFill{216 / 255.0, 243 / 255.0, 254 / 255.0};
const std::vector<double> kPushDownFill{179 / 255.0, 231 / 255.0, 252 / 255.0};
const std::vector<double> kPushRollBorder{161 / 255.0, 225 / 255.0, 251 / 255.0};
const std::vector<double> kPushDownBorder{82 / 255.0, 195 / 255.0, 247 / 255.0};

void PushOp(C::Operators& ops, C::Operator::Ptr op) { ops.push_back(std::move(op)); }
void PushMove(C::Operators& ops, double x, double y) { PushOp(ops, std::make_unique<C::Operator_m>(PushPoint{x, y})); }
void PushLine(C::Operators& ops, double x, double y) { PushOp(ops, std::make_unique<C::Operator_l>(PushPoint{x, y})); }
void PushCurve(C::Operators& ops, double a, double b, double c, double d, double e, double f)
{
    PushOp(ops, std::make_unique<C::Operator_c>(std::array<double, 6>{a, b, c, d, e, f}));
}

// The rectangle (t, t)-(W - t, H - t) with corners of radius r - t.
void PushRounded(C::Operators& ops, double W, double H, double r, double t)
{
    const double k = 0.552 * (r - t);
    PushMove(ops, t, r);
    PushLine(ops, t, H - r);
    PushCurve(ops, t, H - r + k, r - k, H - t, r, H - t);
    PushLine(ops, W - r, H - t);
    PushCurve(ops, W - r + k, H - t, W - t, H - r + k, W - t, H - r);
    PushLine(ops, W - t, r);
    PushCurve(ops, W - t, r - k, W - r + k, t, W - r, t);
    PushLine(ops, r, t);
    PushCurve(ops, r - k, t, t, r - k, t, r);
    PushOp(ops, std::make_unique<C::Operator_h>());
}

bool PushIsColor(const std::vector<double>& c, double v)
{
    return c.size() == 3 && c[0] == v && c[1] == v && c[2] == v;
}

}  // namespace

PushButton::PushButton(std::shared_ptr<Core> c, PageHandle p, FieldHandle f, FieldHandle w)
    : FormField(PushButtonKind, std::move(c), std::move(p), std::move(f), std::move(w))
{
}

PushButton::~PushButton() = default;

std::wstring PushButton::GetCaption(std::int32_t mode) const
{
    Validate();
    const auto mk = GetWidgetHandle()->characteristics;
    if (!mk) return {};
    switch (mode) {
    case 0: return mk->caption;
    case 1: return mk->rolloverCaption.value_or(mk->caption);
    case 2: return mk->downCaption.value_or(mk->caption);
    default:
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::PushButton::GetCaption", Bast::ToWStr(static_cast<int>(mode)));
    }
}

bool PushButton::SetCaption(std::int32_t mode, const std::wstring& caption)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PushButton::SetCaption";
    Validate();
    if (mode < 0 || mode > 2) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(mode)));
    const FieldHandle& widget = GetWidgetHandle();
    const auto w = widget.operator->();
    // An empty rollover or down caption is taken away, so that the mode
    // shows the normal caption.
    const std::optional<std::wstring> wanted =
        mode != 0 && caption.empty() ? std::nullopt : std::optional<std::wstring>(caption);
    if (w->characteristics) {
        const auto mk = w->characteristics;
        if (mode == 0 ? mk->caption == caption : (mode == 1 ? mk->rolloverCaption : mk->downCaption) == wanted)
            return false;
    } else if (caption.empty()) {
        return false;
    }
    if (!w->characteristics) {
        widget.SetModified();
        w->characteristics.New();
    } else if (w->characteristics.IsIndirect()) {
        w->characteristics.SetModified();
    } else {
        widget.SetModified();
    }
    const auto mk = w->characteristics;
    if (mode == 0) mk->caption = caption;
    else (mode == 1 ? mk->rolloverCaption : mk->downCaption) = wanted;
    RecreateAppStms();
    return true;
}

std::shared_ptr<Action> PushButton::GetAction() const
{
    Validate();
    const auto a = GetWidgetHandle()->action;
    if (!a) return nullptr;
    return Action::Create(a, GetCore());
}

FormField::AppStmPlan PushButton::BuildAppStm(std::int32_t mode) const
{
    const AppStmLook k = ReadAppStmLook();
    const std::wstring caption = GetCaption(mode);
    const double W = k.x1 - k.x0, H = k.y1 - k.y0, b = k.b, t = b / 2;
    const double r = std::max(0.0, std::min(k.fontSize * 0.25, std::min(W, H) / 2));
    const bool templ = GetWidgetHandle()->apTemplate != ADP::Dictionary_InteractiveForm_Field::NoTemplate;
    const bool templLook = templ && PushIsColor(k.borderColor, 0.6) && PushIsColor(k.bgColor, 0.83);
    C::Operators ops;
    PushOp(ops, std::make_unique<C::Operator_re>(std::array<double, 4>{k.x0, k.y0, W, H}));
    PushOp(ops, std::make_unique<C::Operator_n>());
    if (!k.bgColor.empty()) {
        if (mode == 1 && templLook) PushOp(ops, CreateColorOp(kPushRollFill, false, 1.0));
        else if (mode == 2 && templLook) PushOp(ops, CreateColorOp(kPushDownFill, false, 1.0));
        else PushOp(ops, CreateColorOp(k.bgColor, false, mode == 2 ? 0.8 : 1.0));
        PushRounded(ops, W, H, r, 0);
        PushOp(ops, std::make_unique<C::Operator_f>());
    }
    if (!k.borderColor.empty()) {
        PushOp(ops, std::make_unique<C::Operator_w>(std::array<double, 1>{b}));
        const std::vector<double>& B =
            templLook && mode == 1 ? kPushRollBorder : templLook && mode == 2 ? kPushDownBorder : k.borderColor;
        const auto path = [&] {
            if (templ) {
                PushRounded(ops, W, H, r, t);
            } else {
                PushOp(ops, std::make_unique<C::Operator_re>(std::array<double, 4>{
                                std::min(t, W - t), std::min(t, H - t), std::fabs(W - 2 * t), std::fabs(H - 2 * t)}));
            }
        };
        const auto bevel = [&](double first, double second) {
            PushOp(ops, CreateColorOp(B, true, first));
            path();
            PushOp(ops, std::make_unique<C::Operator_S>());
            PushOp(ops, std::make_unique<C::Operator_q>());
            PushOp(ops, CreateColorOp(B, true, second));
            const double e = templ ? r : b;
            PushMove(ops, k.x0, k.y0);
            PushLine(ops, k.x0 + e, k.y0 + e);
            PushLine(ops, k.x1 - e, k.y0 + e);
            PushLine(ops, k.x1 - e, k.y1 - e);
            PushLine(ops, k.x1, k.y1);
            PushLine(ops, k.x1, k.y0);
            PushOp(ops, std::make_unique<C::Operator_h>());
            PushOp(ops, std::make_unique<C::Operator_W>());
            PushOp(ops, std::make_unique<C::Operator_n>());
            path();
            PushOp(ops, std::make_unique<C::Operator_S>());
            PushOp(ops, std::make_unique<C::Operator_Q>());
        };
        switch (k.borderStyle) {
        case ADP::Dictionary_BorderStyle::Dashed: {
            PushOp(ops, CreateColorOp(B, true, 1.0));
            const auto d = GetBorderDashPattern();
            bool usable = !d.dashes.empty(), zero = true;
            for (const double v : d.dashes) {
                if (!(v >= 0) || !std::isfinite(v)) usable = false;
                if (v != 0) zero = false;
            }
            if (usable && !zero) PushOp(ops, std::make_unique<C::Operator_d>(d.phase, d.dashes));
            path();
            PushOp(ops, std::make_unique<C::Operator_S>());
            break;
        }
        case ADP::Dictionary_BorderStyle::Beveled: mode == 2 ? bevel(0.8, 1.25) : bevel(1.25, 0.8); break;
        case ADP::Dictionary_BorderStyle::Inset: mode == 2 ? bevel(4.0 / 7.0, 1.75) : bevel(0.8, 1.25); break;
        case ADP::Dictionary_BorderStyle::Underline:
            PushOp(ops, CreateColorOp(B, true, 1.0));
            if (templ) {
                // The bottom band clips the arc-cornered border into an
                // underline; the clip ends with the border, so that the
                // caption drawn after it is not cut to the band.
                PushOp(ops, std::make_unique<C::Operator_q>());
                PushMove(ops, k.x0, k.y0);
                PushLine(ops, k.x0 + r, k.y0 + r);
                PushLine(ops, k.x1 - r, k.y0 + r);
                PushLine(ops, k.x1, k.y0);
                PushOp(ops, std::make_unique<C::Operator_h>());
                PushOp(ops, std::make_unique<C::Operator_W>());
                PushOp(ops, std::make_unique<C::Operator_n>());
                PushRounded(ops, W, H, r, t);
                PushOp(ops, std::make_unique<C::Operator_S>());
                PushOp(ops, std::make_unique<C::Operator_Q>());
            } else {
                PushOp(ops, std::make_unique<C::Operator_J>(0));
                PushMove(ops, k.x0, k.y0 + t);
                PushLine(ops, k.x1, k.y0 + t);
                PushOp(ops, std::make_unique<C::Operator_S>());
            }
            break;
        default:
            PushOp(ops, CreateColorOp(B, true, 1.0));
            path();
            PushOp(ops, std::make_unique<C::Operator_S>());
            break;
        }
        PushOp(ops, std::make_unique<C::Operator_re>(std::array<double, 4>{
                        std::min(b, W - b), std::min(b, H - b), std::fabs(W - 2 * b), std::fabs(H - 2 * b)}));
        PushOp(ops, std::make_unique<C::Operator_W>());
        PushOp(ops, std::make_unique<C::Operator_n>());
    }
    const auto mk = GetWidgetHandle()->characteristics;
    const bool iconOnly = mk && mk->captionPosition == 1;
    if (!iconOnly && W - 2 * b > 0 && H > 0) {
        Helpers::TypeSetter::Options o;
        o.SetBox({0, 0, W, H})
            .SetInsets({b, b, -b, -b})
            .SetFont(k.font)
            .SetFallback(k.fallback)
            .SetFontName(k.fontName)
            .SetFontSize(k.fontSize)
            .SetColor(k.color.empty() ? std::vector<double>{0} : k.color)
            .SetText(caption)
            .SetMultiline(false);
        o.SetHorizontalAlignment(Helpers::TypeSetter::alignCenter);
        o.SetVerticalAlignment(Helpers::TypeSetter::alignMiddle);
        Helpers::TypeSetter(o).GenerateOps(ops);
    }
    return MakeAppStmPlan(k, ops);
}

void PushButton::CreateAppStm(FormHandle& stream, std::int32_t mode)
{
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::PushButton::CreateAppStm");
    WriteAppStm(stream, BuildAppStm(mode));
}

FormField::FormHandle PushButton::NewAppStm(std::int32_t mode)
{
    const AppStmPlan plan = BuildAppStm(mode);
    FormHandle form;
    form.New();
    WriteAppStm(form, plan);
    GetCore()->GetStore().AddNewObject(form);
    return form;
}

void PushButton::RecreateAppStms()
{
    Validate();
    // The three looks are built first: a failing build changes nothing.
    const AppStmPlan plans[3] = {BuildAppStm(0), BuildAppStm(1), BuildAppStm(2)};
    for (const AppStmPlan& p : plans) EnsureAppStmFont(p);
    const FieldHandle& widget = GetWidgetHandle();
    const auto w = widget.operator->();
    if (!w->appearance) {
        widget.SetModified();
        w->appearance.New();
    }
    const auto ap = w->appearance;
    const auto touch = [&] {
        if (ap.IsIndirect()) ap.SetModified();
        else widget.SetModified();
    };
    std::set<const void*> used;
    std::int32_t mode = 0;
    for (PushEntry* entry : {&ap->normal, &ap->rollover, &ap->down}) {
        const AppStmPlan& plan = plans[mode++];
        if (entry->Holds<ADP::Dictionary_Appearance::StateForms>()) {
            touch();
            entry->Reset();
        }
        FormHandle f = entry->Get<ADP::Stream_XObject_Form>();
        // A stream that serves another look already gets one of its own.
        if (f && used.insert(f.GetRep()).second) {
            WriteAppStm(f, plan);
            continue;
        }
        touch();
        FormHandle made;
        made.New();
        WriteAppStm(made, plan);
        GetCore()->GetStore().AddNewObject(made);
        used.insert(made.GetRep());
        entry->Set<ADP::Stream_XObject_Form>(made);
    }
}

bool PushButton::UpdateAppStms(const std::vector<double>& color)
{
    return UpdateAppStmsWith([&](FormHandle& f) { return UpdateAppStm(color, f); });
}

bool PushButton::UpdateAppStms(const std::string& fontName)
{
    return UpdateAppStmsWith([&](FormHandle& f) { return UpdateAppStmFont(fontName, f); });
}

bool PushButton::UpdateAppStm(const std::vector<double>& color, FormHandle& stream)
{
    if (color.size() != 1 && color.size() != 3 && color.size() != 4)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::PushButton::UpdateAppStm",
                      Bast::ToWStr(static_cast<unsigned long>(color.size())));
    return UpdateAppStmColor(color, stream);
}

void PushButton::SetRect(const std::array<double, 4>& rect)
{
    Validate();
    const std::array<double, 4> before = GetRect();
    FormField::SetRect(rect);
    if (before[2] - before[0] != rect[2] - rect[0] || before[3] - before[1] != rect[3] - rect[1]) RecreateAppStms();
}

bool PushButton::SetFont(const std::shared_ptr<Font>& font)
{
    const bool done = FormField::SetFont(font);
    if (done && !UpdateAppStms(GetDAFontName())) RecreateAppStms();
    return done;
}

bool PushButton::SetFontColor(const ColorRGB& color)
{
    const bool changed = FormField::SetFontColor(color);
    if (changed && !UpdateAppStms(std::vector<double>{color.red, color.green, color.blue})) RecreateAppStms();
    return changed;
}

#define PUSH_REBUILDING_SETTER(Name, Type)           \
    bool PushButton::Name(Type value)                \
    {                                                \
        const bool changed = FormField::Name(value); \
        if (changed) RecreateAppStms();              \
        return changed;                              \
    }

PUSH_REBUILDING_SETTER(SetFontSize, double)
PUSH_REBUILDING_SETTER(SetBorderStyle, std::int32_t)
PUSH_REBUILDING_SETTER(SetBorderColor, const ColorRGBOrNone&)
PUSH_REBUILDING_SETTER(SetBorderWidth, double)
PUSH_REBUILDING_SETTER(SetBorderDashPattern, const DashPattern&)
PUSH_REBUILDING_SETTER(SetBGColor, const ColorRGBOrNone&)

#undef PUSH_REBUILDING_SETTER

bool PushButton::HasValue() const
{
    Validate();
    return false;
}

void PushButton::Reset(bool) { Validate(); }

FormField::FormHandle PushButton::GetDefaultAppStm(std::int32_t mode) const { return FindActiveAppStm(mode); }

bool PushButton::RenderMissing(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                               std::int32_t rotation)
{
    RenderAppStmPlan(renderer, BuildAppStm(mode >= 0 && mode <= 2 ? mode : 0), target, rotation);
    return true;
}

bool PushButton::RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t mode,
                                      const std::array<double, 4>& target, std::int32_t rotation)
{
    return RenderMissing(renderer, mode, target, rotation);
}

}  // namespace Corvane::Varn::DAL
