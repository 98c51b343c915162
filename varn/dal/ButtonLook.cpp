// The looks of check boxes and radio buttons: the streams of each state
// under N, R and D, the square or round frame, the check mark, dot or cross,
// patching after a font change, and drawing without a stored stream.
#include <algorithm>
#include <cmath>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/ButtonField.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Resources.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
using MarkStates = ADP::Dictionary_Appearance::StateForms;
using MarkEntry = ADP::Dictionary_Appearance::Appearances;
using MarkPoint = std::array<double, 2>;

// The square the button is drawn in, and its measures.
struct MarkBox {
    // W and H are the sides of the look's box and cx, cy its centre. s is the side of the largest
    // centred square that fits, L, B, R and T are that square's edges and r is half of s. b is the
    // border width held within r, and d is the unit the marks are scaled by.
    double W = 0, H = 0, cx = 0, cy = 0, s = 0, L = 0, B = 0, R = 0, T = 0, r = 0, b = 0, d = 0;
};

// A 20 by 14 box at the origin with a coloured border of width 1 gives s = 14, L = 3, R = 17, r =
// 7, b = 1 and d = 6 / 5 = 1.2. Without a border colour d is 7 / 6, whatever the border width
// says.
MarkBox MarkBoxOf(const FormField::AppStmLook& k)
{
    MarkBox m;
    m.W = k.x1 - k.x0, m.H = k.y1 - k.y0;
    m.cx = (k.x0 + k.x1) / 2, m.cy = (k.y0 + k.y1) / 2;
    // An inverted box would give a negative side. Holding s at zero also keeps r from going below
    // zero, which the clamp of the border width needs, as its upper bound may not be under its
    // lower one.
    m.s = std::max(0.0, std::min(m.W, m.H));
    m.L = m.cx - m.s / 2, m.B = m.cy - m.s / 2, m.R = m.cx + m.s / 2, m.T = m.cy + m.s / 2;
    m.r = m.s / 2;
    m.b = std::clamp(k.borderWidth, 0.0, m.r);
    // Five units of d reach from the centre to the inner edge of a drawn border, since 5 * d = r -
    // b. Without a border they reach five sixths of r, which leaves a margin.
    m.d = k.borderColor.empty() ? m.r / 6 : (m.r - m.b) / 5;
    return m;
}

void MarkPush(C::Operators& ops, C::Operator::Ptr op) { ops.push_back(std::move(op)); }

void MarkRect(C::Operators& ops, double x, double y, double w, double h)
{
    MarkPush(ops, std::make_unique<C::Operator_re>(std::array<double, 4>{x, y, w, h}));
}

void MarkMove(C::Operators& ops, double x, double y) { MarkPush(ops, std::make_unique<C::Operator_m>(MarkPoint{x, y})); }
void MarkLine(C::Operators& ops, double x, double y) { MarkPush(ops, std::make_unique<C::Operator_l>(MarkPoint{x, y})); }

// The circle of radius c around the centre, from the left through the top.
void MarkCircle(C::Operators& ops, double cx, double cy, double c)
{
    // 0.552 times the radius is the usual control point distance for drawing a quarter circle as
    // one Bezier curve. The four curves end where they began, but no close operator is written, so
    // a caller that strokes the circle adds h itself.
    const double k = 0.552 * c;
    MarkMove(ops, cx - c, cy);
    MarkPush(ops, std::make_unique<C::Operator_c>(std::array<double, 6>{cx - c, cy + k, cx - k, cy + c, cx, cy + c}));
    MarkPush(ops, std::make_unique<C::Operator_c>(std::array<double, 6>{cx + k, cy + c, cx + c, cy + k, cx + c, cy}));
    MarkPush(ops, std::make_unique<C::Operator_c>(std::array<double, 6>{cx + c, cy - k, cx + k, cy - c, cx, cy - c}));
    MarkPush(ops, std::make_unique<C::Operator_c>(std::array<double, 6>{cx - k, cy - c, cx - c, cy - k, cx - c, cy}));
}

// The square inset by t on every side, corners sorted.
void MarkInsetSquare(C::Operators& ops, const MarkBox& m, double t)
{
    // At t = r both edges meet in the centre, and rounding may put them in the wrong order.
    // Sorting them and taking absolute lengths keeps the rectangle's width and height from being
    // negative.
    const double ax = m.L + t, bx = m.R - t, ay = m.B + t, by = m.T - t;
    MarkRect(ops, std::min(ax, bx), std::min(ay, by), std::fabs(bx - ax), std::fabs(by - ay));
}

// PDF wants dash lengths that are not negative and not all zero. {3, 2} and {0, 2} pass, while {},
// {0, 0} and {-1, 2} do not.
bool MarkUsableDash(const std::vector<double>& dash)
{
    bool allZero = true;
    for (const double v : dash) {
        // Written as a negated comparison so that NaN, which compares false with everything, is
        // refused as well.
        if (!(v >= 0) || !std::isfinite(v)) return false;
        if (v != 0) allZero = false;
    }
    return !dash.empty() && !allZero;
}

// The frame of either button: box path, background, border, inner clip.
// round: the radio button's disc and, with a template, its ring.
void MarkFrame(C::Operators& ops, const FormField::AppStmLook& k, const MarkBox& m, std::int32_t kind, bool round,
               bool templ)
{
    MarkRect(ops, m.L, m.B, m.s, m.s);
    // n ends the path without painting it, so this rectangle leaves neither ink nor a clip behind.
    MarkPush(ops, std::make_unique<C::Operator_n>());
    if (!k.bgColor.empty()) {
        // The 0.8 factor marks the pressed state of a button without a template. With a template
        // the full background colour stays, and AppendMark shows the press with a fill of its own.
        MarkPush(ops, FormField::CreateColorOp(k.bgColor, false, kind == 2 && !templ ? 0.8 : 1.0));
        if (round) {
            MarkCircle(ops, m.cx, m.cy, m.r);
            MarkPush(ops, std::make_unique<C::Operator_h>());
        } else {
            MarkRect(ops, m.L, m.B, m.s, m.s);
        }
        MarkPush(ops, std::make_unique<C::Operator_f>());
    }
    // Without a border colour neither a width nor the inner clip is written, so a mark that
    // follows is drawn unclipped and with the default line width.
    if (k.borderColor.empty()) return;
    const double b = m.b;
    MarkPush(ops, std::make_unique<C::Operator_w>(std::array<double, 1>{b}));
    const bool ring = round && templ;
    // The border colour is known to be set here, so 5 * d is r - b and rho is r - b / 2, the
    // middle of the border. With r = 7 and b = 1 the ring has radius 6.5, and its stroke covers 6
    // to 7.
    const double rho = 5 * m.d + b / 2;
    // Strokes the border once with the current colour and width. The path runs along the middle of
    // the border because a stroke spreads half its width to either side, so the outline stays
    // within the square.
    const auto shape = [&] {
        if (ring) {
            MarkCircle(ops, m.cx, m.cy, rho);
            MarkPush(ops, std::make_unique<C::Operator_h>());
        } else {
            MarkInsetSquare(ops, m, b / 2);
        }
        MarkPush(ops, std::make_unique<C::Operator_S>());
    };
    // Strokes the whole border with the first factor, then strokes it again with the second under
    // a clip that lets through the bottom and right part alone. The q and Q pair drops that clip
    // and the second colour afterwards, so both are gone before the inner clip and the mark are
    // written.
    const auto bevel = [&](double first, double second) {
        MarkPush(ops, FormField::CreateColorOp(k.borderColor, true, first));
        shape();
        MarkPush(ops, std::make_unique<C::Operator_q>());
        MarkPush(ops, FormField::CreateColorOp(k.borderColor, true, second));
        MarkMove(ops, m.L, m.B);
        // The ring is split along the diagonal by a triangle below and right of it. The square
        // gets mitred corners: with L = 3, B = 0, R = 17, T = 14 and b = 1 the clip runs (3,0),
        // (4,1), (16,1), (16,13), (17,14), (17,0).
        if (ring) {
            MarkLine(ops, m.R, m.B);
            MarkLine(ops, m.R, m.T);
        } else {
            MarkLine(ops, m.L + b, m.B + b);
            MarkLine(ops, m.R - b, m.B + b);
            MarkLine(ops, m.R - b, m.T - b);
            MarkLine(ops, m.R, m.T);
            MarkLine(ops, m.R, m.B);
        }
        MarkPush(ops, std::make_unique<C::Operator_h>());
        // W takes effect with the next path-painting operator, so the n after it is what sets the
        // clip, without painting the outline.
        MarkPush(ops, std::make_unique<C::Operator_W>());
        MarkPush(ops, std::make_unique<C::Operator_n>());
        shape();
        MarkPush(ops, std::make_unique<C::Operator_Q>());
    };
    switch (k.borderStyle) {
    case ADP::Dictionary_BorderStyle::Solid:
        MarkPush(ops, FormField::CreateColorOp(k.borderColor, true, 1.0));
        shape();
        break;
    case ADP::Dictionary_BorderStyle::Dashed:
        MarkPush(ops, FormField::CreateColorOp(k.borderColor, true, 1.0));
        // An unusable pattern is left out, which makes the border a solid line instead of putting
        // an invalid d operator into the stream.
        if (MarkUsableDash(k.dash)) MarkPush(ops, std::make_unique<C::Operator_d>(0.0, k.dash));
        shape();
        break;
    // Pressing swaps the two factors, so the edges that stood out change sides. An inset border at
    // rest uses the same pair as a pressed beveled one.
    case ADP::Dictionary_BorderStyle::Beveled: kind == 2 ? bevel(0.8, 1.25) : bevel(1.25, 0.8); break;
    case ADP::Dictionary_BorderStyle::Inset: kind == 2 ? bevel(4.0 / 7.0, 1.75) : bevel(0.8, 1.25); break;
    case ADP::Dictionary_BorderStyle::Underline:
        MarkPush(ops, FormField::CreateColorOp(k.borderColor, true, 1.0));
        if (ring) {
            MarkRect(ops, m.L, m.B, m.s, m.s / 2);
            MarkPush(ops, std::make_unique<C::Operator_W>());
            MarkPush(ops, std::make_unique<C::Operator_n>());
            MarkCircle(ops, m.cx, m.cy, rho);
            MarkPush(ops, std::make_unique<C::Operator_h>());
        } else {
            // Butt caps end the line exactly at L and R. Its centre lies b / 2 above the bottom
            // edge, so it fills the strip from B to B + b.
            MarkPush(ops, std::make_unique<C::Operator_J>(0));
            MarkMove(ops, m.L, m.B + b / 2);
            MarkLine(ops, m.R, m.B + b / 2);
        }
        MarkPush(ops, std::make_unique<C::Operator_S>());
        break;
    // A style not listed draws no border, yet the clip below still keeps the mark out of the
    // border's width.
    default: break;
    }
    // This clip is not wrapped in q and Q, so it holds for the rest of the stream, which is the
    // mark. It has to come after the border strokes, since it would cut them away.
    MarkInsetSquare(ops, m, b);
    MarkPush(ops, std::make_unique<C::Operator_W>());
    MarkPush(ops, std::make_unique<C::Operator_n>());
}

// Draws both diagonals of the whole box, not of the centred square. No colour or width is set
// here: the stroke uses what MarkFrame left in force, or the PDF defaults when there is no border
// colour. With a border, the inner clip trims the ends.
void MarkCross(C::Operators& ops, const FormField::AppStmLook& k)
{
    MarkMove(ops, k.x0, k.y0);
    MarkLine(ops, k.x1, k.y1);
    MarkMove(ops, k.x0, k.y1);
    MarkLine(ops, k.x1, k.y0);
    MarkPush(ops, std::make_unique<C::Operator_S>());
}

std::vector<double> MarkColor(const FormField::AppStmLook& k)
{
    // A look without a colour is drawn in black: a single component of 0 is a gray level.
    return k.color.empty() ? std::vector<double>{0} : k.color;
}

}  // namespace

// ---------------------------------------------------------------- building

FormField::AppStmLook StateButton::ReadButtonLook() const
{
    AppStmLook look = ReadFrameLook();
    // No text is drawn; the name only gives a drawing without stored
    // stream its resources.
    look.fontName = "Helv";
    look.standardId = GetStdFontRecordByResName("Helv").id;
    return look;
}

double StateButton::GetFontSize() const
{
    Validate();
    // A negative size counts by its magnitude, and zero stands for automatic size.
    const double size = std::fabs(GetDAFontSize());
    if (size != 0) return size;
    // AppendMark divides the font size by 12 and caps the result at d, so this value lands exactly
    // on the cap. With d = 1.2 the size is 14.4.
    return 12 * MarkBoxOf(ReadButtonLook()).d;
}

std::string StateButton::BuildContent(std::int32_t kind, bool on, AppStmLook& look) const
{
    // The look goes back to the caller, which needs the box and matrix belonging to this very
    // content. It must be filled before AppendMark reads it.
    look = ReadButtonLook();
    C::Operators ops;
    AppendMark(ops, look, kind, on, GetFontSize());
    return C::WriteOperators(ops, GetCore()->GetStore().GetFormat().versionCode);
}

void StateButton::BuildStream(std::int32_t kind, bool on, FormHandle& stream) const
{
    AppStmLook look;
    // The content is built before the stream is marked modified or written, so an error while
    // drawing leaves an existing stream as it was.
    const std::string content = BuildContent(kind, on, look);
    stream.SetModified();
    ADP::Memory::AutoLockPtr pin(stream);
    const auto f = stream.operator->();
    // The box is the upright square the button is drawn in; the matrix
    // turns it onto the widget, so a turned widget that is not square keeps
    // its whole drawing at its own size.
    f->bbox = {look.x0, look.y0, look.x1, look.y1};
    // A rebuilt stream may still carry the matrix of an earlier rotation, so an upright look has
    // to clear it.
    if (look.rotated) f->matrix.assign(look.matrix.begin(), look.matrix.end());
    else f->matrix.clear();
    const auto form = GetCore()->GetCatalog()->acroForm;
    // When the form has no default resources, the stream keeps those it already had.
    if (form && form->defaultResources) f->resources = CopyResources(form->defaultResources);
    f->SetData(content);
}

void StateButton::CreateAppStm(std::int32_t kind, bool on, FormHandle& stream)
{
    // An unset stream fails as its handle's access does, before anything is read.
    (void)stream.Get();
    BuildStream(kind, on, stream);
}

StateButton::FormHandle StateButton::NewAppStm(std::int32_t kind, bool on)
{
    FormHandle form;
    form.New();
    BuildStream(kind, on, form);
    // The stream is registered after it has been drawn, so a failure in BuildStream adds no object
    // to the store.
    GetCore()->GetStore().AddNewObject(form);
    return form;
}

// Handles one state per call, so a caller that wants both calls it for the on state and for Off.
// For N, R and D in turn it fills a missing entry, redraws an existing one when rebuild is set, or
// leaves it alone.
void StateButton::MakeStateAppStms(bool rebuild, const FieldHandle& widget, bool on, const std::string& name)
{
    Validate();
    // (an unset widget fails here, as its handle's access does)
    const auto w = widget.operator->();
    // Each widget is drawn in its own size and colours.
    std::shared_ptr<StateButton> other;
    if (widget.GetRep() != GetWidgetHandle().GetRep()) other = ForWidget(widget);
    // The reference may point into other, which therefore has to live until the method ends.
    StateButton& painter = other ? *other : *this;
    if (!w->appearance) {
        widget.SetModified();
        w->appearance.New();
        const auto ap = w->appearance;
        std::int32_t kind = 0;
        // The order of this list has to match the kind numbers 0 N, 1 R, 2 D, because kind is
        // simply counted along with it.
        for (MarkEntry* entry : {&ap->normal, &ap->rollover, &ap->down}) {
            ADP::Memory::SwapablePtr<MarkStates> states;
            states.New();
            states->entries[name] = painter.NewAppStm(kind++, on);
            entry->Set<MarkStates>(states);
        }
        return;
    }
    const auto ap = w->appearance;
    const auto a = ap.operator->();
    std::int32_t kind = 0;
    for (MarkEntry* entry : {&a->normal, &a->rollover, &a->down}) {
        const std::int32_t k = kind++;
        if (const auto states = entry->Get<MarkStates>()) {
            auto it = states->entries.find(name);
            if (it == states->entries.end() || !it->second) {
                // A dictionary held directly is saved as part of the object around it, so the
                // change is marked on the nearest indirect holder: the state dictionary, else the
                // appearance dictionary, else the widget.
                if (states.IsIndirect()) states.SetModified();
                else if (ap.IsIndirect()) ap.SetModified();
                else widget.SetModified();
                const FormHandle made = painter.NewAppStm(k, on);
                states->entries[name] = made;
            } else if (rebuild) {
                // Redraws the stream in place, so the dictionary entry stays the same and its
                // holder needs no modified mark.
                FormHandle f = it->second;
                painter.BuildStream(k, on, f);
            }
        } else if (FormHandle one = entry->Get<ADP::Stream_XObject_Form>()) {
            // One stream here serves all states, so name plays no part, and a rebuild draws it for
            // the state given by on. When both states are rebuilt, the later call decides what it
            // shows.
            if (rebuild) painter.BuildStream(k, on, one);
        } else {
            if (ap.IsIndirect()) ap.SetModified();
            else widget.SetModified();
            ADP::Memory::SwapablePtr<MarkStates> states;
            states.New();
            states->entries[name] = painter.NewAppStm(k, on);
            entry->Set<MarkStates>(states);
        }
    }
}

// ---------------------------------------------------------------- patching

bool StateButton::UpdateAppStmFontSize(FormHandle& stream, double fontSize)
{
    // Sets the size in every Tf operator of the stream. A stream without one returns false before
    // it is marked modified or written back.
    ADP::Memory::AutoLockPtr pin(stream);
    const std::int32_t version = GetCore()->GetStore().GetFormat().versionCode;
    C::Operators ops = C::ReadOperators(stream->GetData(), version, false);
    bool found = false;
    for (auto& op : ops)
        if (op->GetType() == C::Code::Tf) {
            static_cast<C::Operator_Tf&>(*op).SetSize(fontSize);
            found = true;
        }
    if (!found) return false;
    stream.SetModified();
    stream->SetData(C::WriteOperators(ops, version));
    return true;
}

bool StateButton::UpdateAppStm(const std::vector<double>& color, FormHandle& stream)
{
    // One, three or four components are gray, RGB or CMYK. Any other count raises ERR_WRONG_PARAM
    // with the count before the stream is touched.
    if (color.size() != 1 && color.size() != 3 && color.size() != 4)
        CORVANE_THROW(ERR_WRONG_PARAM, FnName("UpdateAppStm"), Bast::ToWStr(static_cast<unsigned long>(color.size())));
    return UpdateAppStmColor(color, stream);
}

namespace {

// Every stream of a widget's N, R and D, states in name order.
std::vector<FormField::FormHandle> MarkStreamsOf(const FieldHandle& widget)
{
    std::vector<FormField::FormHandle> out;
    const auto ap = widget->appearance;
    if (!ap) return out;
    for (const MarkEntry* entry : {&ap->normal, &ap->rollover, &ap->down}) {
        if (const auto one = entry->Get<ADP::Stream_XObject_Form>()) out.push_back(one);
        else if (const auto states = entry->Get<MarkStates>())
            for (const auto& [name, f] : states->entries)
                if (f) out.push_back(f);
    }
    return out;
}

}  // namespace

// Stops at the first stream without a font operator, and streams patched before it keep their new
// size. A widget with no streams at all returns true.
bool StateButton::UpdateAppStms(const FieldHandle& widget, double fontSize)
{
    Validate();
    for (FormHandle& f : MarkStreamsOf(widget))
        if (!UpdateAppStmFontSize(f, fontSize)) return false;
    return true;
}

bool StateButton::UpdateAppStms(const FieldHandle& widget, const std::vector<double>& color)
{
    Validate();
    for (FormHandle& f : MarkStreamsOf(widget))
        if (!UpdateAppStm(color, f)) return false;
    return true;
}

// ---------------------------------------------------------------- default look and drawing

StateButton::FormHandle StateButton::GetDefaultAppStm(std::int32_t kind) const
{
    Validate();
    const bool def = IsDefaultChecked();
    // When the box already shows its default, the active stream is the answer. Otherwise the other
    // state has to be looked up by name: a checked box whose default is unchecked looks for "Off".
    if (IsChecked() == def) return FindActiveAppStm(kind);
    const std::string name = def ? GetOwnStateNames().back() : "Off";
    const auto ap = GetWidgetHandle()->appearance;
    if (!ap) return {};
    const auto pick = [&](const MarkEntry& entry) -> FormHandle {
        const auto states = entry.Get<MarkStates>();
        // An entry that holds one stream instead of states cannot be searched by name and gives an
        // empty handle.
        if (!states) return {};
        const auto it = states->entries.find(name);
        return it == states->entries.end() ? FormHandle() : it->second;
    };
    FormHandle out = pick(ap->normal);
    // The normal stream stands in when the rollover or down entry has none for this state, so
    // asking for kind 2 can return the N stream.
    if (kind == 1 || kind == 2) {
        if (const FormHandle other = pick(kind == 1 ? ap->rollover : ap->down)) out = other;
    }
    return out;
}

bool StateButton::RenderMissing(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                                std::int32_t rotation)
{
    AppStmPlan plan;
    // BuildContent also fills plan.look, which the renderer call needs, so it has to run first.
    // The mode is used directly as the stream kind, and nothing is stored in the document.
    plan.content = BuildContent(mode, IsChecked(), plan.look);
    RenderAppStmPlan(renderer, plan, target, rotation);
    return true;
}

bool StateButton::RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t mode,
                                       const std::array<double, 4>& target, std::int32_t rotation)
{
    AppStmPlan plan;
    plan.content = BuildContent(mode, IsDefaultChecked(), plan.look);
    RenderAppStmPlan(renderer, plan, target, rotation);
    return true;
}

// ---------------------------------------------------------------- the marks

void CheckBox::AppendMark(C::Operators& ops, const AppStmLook& k, std::int32_t kind, bool on, double fontSize) const
{
    const bool templ = GetWidgetHandle()->apTemplate != ADP::Dictionary_InteractiveForm_Field::NoTemplate;
    const MarkBox m = MarkBoxOf(k);
    MarkFrame(ops, k, m, kind, false, templ);
    if (!templ) {
        if (on) MarkCross(ops, k);
        return;
    }
    // The mark follows the font size but never outgrows the box. With d = 1.2 a font size of 9
    // gives u = 0.75, while 24 would give 2 and is cut to 1.2.
    const double u = std::max(0.0, std::min(m.d, fontSize / 12));
    const std::vector<double> color = MarkColor(k);
    // Rollover and down get this backdrop whether the box is on or off, so those states differ
    // from the normal one even without a mark. It must be painted before the mark, which would
    // otherwise be covered.
    if (kind == 1 || kind == 2) {
        ops.push_back(CreateColorOp(color, false, 10.0));
        MarkRect(ops, m.cx - 4 * u, m.cy - 4 * u, 8 * u, 8 * u);
        ops.push_back(std::make_unique<C::Operator_f>());
    }
    if (kind == 0) {
        if (!on) return;
        ops.push_back(std::make_unique<C::Operator_g>(std::array<double, 1>{0.4}));
    } else if (kind == 1) {
        if (!on) return;
        ops.push_back(CreateColorOp(color, false, 1.0));
    } else {
        // The down stream draws the mark for both states, with the factor alone telling on from
        // off, whereas N and R return early when off.
        ops.push_back(CreateColorOp(color, false, on ? 1.0 : 2.5));
    }
    // The points are fractions of v, all below 1, and v is at most 5 * d, so the check mark stays
    // within the border. With u = 1.2 and a centre at x = 10 it runs from 4.024 to 15.88. The path
    // is left open because f closes it.
    const double v = 5 * u;
    MarkMove(ops, m.cx - 0.996 * v, m.cy + 0.04 * v);
    MarkLine(ops, m.cx - 0.712 * v, m.cy + 0.32 * v);
    MarkLine(ops, m.cx - 0.14 * v, m.cy - 0.244 * v);
    MarkLine(ops, m.cx + 0.7 * v, m.cy + 0.604 * v);
    MarkLine(ops, m.cx + 0.98 * v, m.cy + 0.32 * v);
    MarkLine(ops, m.cx - 0.152 * v, m.cy - 0.812 * v);
    ops.push_back(std::make_unique<C::Operator_f>());
}

std::shared_ptr<StateButton> CheckBox::ForWidget(const FieldHandle& widget) const
{
    // Only the widget differs from this object, so the box, the colours and the template flag that
    // AppendMark reads come from that widget.
    return std::make_shared<CheckBox>(GetCore(), GetPageHandle(), GetFieldHandle(), widget);
}

void RadioButton::AppendMark(C::Operators& ops, const AppStmLook& k, std::int32_t kind, bool on,
                             double fontSize) const
{
    const bool templ = GetWidgetHandle()->apTemplate != ADP::Dictionary_InteractiveForm_Field::NoTemplate;
    const MarkBox m = MarkBoxOf(k);
    MarkFrame(ops, k, m, kind, true, templ);
    if (!templ) {
        if (on) MarkCross(ops, k);
        return;
    }
    // Uses the same cap as the check box. With a unit of 1.2 the backdrop disc has radius 4.8 and
    // the dot 2.4, both inside a ring whose inner radius is 5 * d = 6.
    const double mu = std::max(0.0, std::min(m.d, fontSize / 12));
    const std::vector<double> color = MarkColor(k);
    if (kind == 1 || kind == 2) {
        ops.push_back(CreateColorOp(color, false, 10.0));
        MarkCircle(ops, m.cx, m.cy, 4 * mu);
        ops.push_back(std::make_unique<C::Operator_f>());
    }
    if (kind == 0) {
        if (!on) return;
        ops.push_back(std::make_unique<C::Operator_g>(std::array<double, 1>{0.4}));
    } else if (kind == 1) {
        if (!on) return;
        ops.push_back(CreateColorOp(color, false, 1.0));
    } else {
        // As with the check box, a pressed button shows its dot in both states, and the factor
        // depends on whether it is on.
        ops.push_back(CreateColorOp(color, false, on ? 1.0 : 2.5));
    }
    MarkCircle(ops, m.cx, m.cy, 2 * mu);
    ops.push_back(std::make_unique<C::Operator_f>());
}

std::shared_ptr<StateButton> RadioButton::ForWidget(const FieldHandle& widget) const
{
    return std::make_shared<RadioButton>(GetCore(), GetPageHandle(), GetFieldHandle(), widget);
}

}  // namespace Corvane::Varn::DAL
