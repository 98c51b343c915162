/*
 * Turns markup annotations into PDF drawing operators, stored as an appearance form or sent
 * straight to a renderer when the annotation has none. A change of border, colour or rectangle is
 * checked, stored, and then redrawn by RebuildAppearance, which runs BuildOps, wraps the operators
 * in a form and replaces the normal appearance. Opacity takes another path: it is edited inside
 * the existing forms, after copying those that other annotations of the page also reach. BuildOps
 * also runs as a trial, to measure or compare a drawing, and drawnFonts is then put back so that
 * the last real drawing keeps its fonts. A move must compare the old drawing with the stored one
 * before any entry changes.
 */
#include "varn/dal/AnnotDrawing.h"

#include <algorithm>
#include <cmath>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/TextFallback.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
using GsHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter>;

// The widest border a drawn annotation takes (far beyond any page).
constexpr double kMaxDrawnWidth = 100000;

// The most bumps one cloud draws: a huge ring gets larger bumps.
constexpr double kMaxCloudBumps = 2000;

}  // namespace

// The first point sets both corners, so the zeros or leftovers of an empty box never stretch it.
// Points that are not finite are skipped, as a NaN or infinity would spoil the bounds for good.
void AnnotBox::Add(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (empty) {
        x0 = x1 = x, y0 = y1 = y;
        empty = false;
        return;
    }
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
}

// An empty box adds nothing, since its corners are no real points. Otherwise its two opposite
// corners are enough to cover it.
void AnnotBox::Add(const AnnotBox& other)
{
    if (other.empty) return;
    Add(other.x0, other.y0);
    Add(other.x1, other.y1);
}

// An empty box stays empty whatever the margin. A box of 10..20 grown by 2 becomes 8..22 on that
// axis; a negative margin shrinks it, and nothing here stops the sides from crossing.
AnnotBox AnnotBox::Grown(double m) const
{
    AnnotBox b = *this;
    if (!empty && std::isfinite(m)) b.x0 -= m, b.y0 -= m, b.x1 += m, b.y1 += m;
    return b;
}

// One, three or four numbers make a colour; any other count, an empty array included, gives no
// colour at all. Within an accepted array 1.5 becomes 1, -0.2 becomes 0, and a number that is not
// finite becomes 0.
Annotation::ColorRGB AnnotInteriorColor(const std::vector<double>& ic)
{
    if (ic.size() != 1 && ic.size() != 3 && ic.size() != 4) return Annotation::ColorRGB::None();
    // Numbers of the file outside 0..1 are clamped, as for C.
    std::vector<double> v;
    for (const double x : ic) v.push_back(std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0);
    return Annotation::ColorRGB(v);
}

namespace AnnotDraw {

// Takes one grey value or three colour values and throws for any other count, four inks and an
// empty array included, so a caller must convert or skip those first. Nothing is appended when it
// throws.
void AppendColor(C::Operators& ops, bool stroke, const std::vector<double>& c, const char* fn)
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

// A width of 1 is not written because it is the line width a content stream starts with; this
// holds as long as the operators before it have set no other width. A negative or non-finite width
// is left out too and so leaves the width as it was.
void AppendWidthDash(C::Operators& ops, double width, const DashPattern& dash)
{
    if (width != 1 && std::isfinite(width) && width >= 0)
        ops.push_back(std::make_unique<C::Operator_w>(std::array<double, 1>{width}));
    if (dash.array.empty()) return;
    // Zeros are allowed next to other lengths: [0 3] is written, while [0 0] would never advance
    // along the line and is left out. The test !(v >= 0) also catches NaN.
    bool usable = std::isfinite(dash.phase);
    bool allZero = true;
    for (const double v : dash.array) {
        if (!(v >= 0) || !std::isfinite(v)) usable = false;
        if (v != 0) allZero = false;
    }
    // A dash of the file that no reader can draw is drawn solid.
    if (usable && !allZero) ops.push_back(std::make_unique<C::Operator_d>(dash.phase, dash.array));
}

// Accepts 0 to 100000, both ends included. The comparisons are negated so that NaN, which fails
// any comparison, is refused as well.
void RequireWidth(double width, const char* fn)
{
    if (!(width >= 0) || !(width <= kMaxDrawnWidth)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(width));
}

// The strict counterpart of the test in AppendWidthDash: a pattern given by a caller throws where
// one read from a file is drawn solid. An empty array passes and stands for a solid line.
void RequireDash(const DashPattern& dash, const char* fn)
{
    if (!std::isfinite(dash.phase)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    bool allZero = true;
    for (const double v : dash.array) {
        if (!(v >= 0) || !std::isfinite(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        if (v != 0) allZero = false;
    }
    if (!dash.array.empty() && allZero) CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

// The content of a form of the drawing, faded through GS0 or not.
std::string FormContent(const ADP::Document& store, const C::Operators& ops, bool faded)
{
    // The operators are cloned because the list owns them and the caller still needs its own.
    // ShowsOwnDrawing compares stored content with this output byte for byte, so a change in what
    // is written here makes drawings stored earlier count as foreign.
    C::Operators content;
    if (faded) content.push_back(std::make_unique<C::Operator_gs>("GS0"));
    for (const auto& op : ops) content.push_back(C::Operator::Clone(*op));
    return C::WriteOperators(content, store.GetFormat().versionCode);
}

// Makes a new form whose BBox is the box given, with no Matrix set. RebuildAppearance stores the
// same rectangle as Rect, so the drawing can stay in page coordinates and is neither scaled nor
// shifted when it is shown. Opacity and box are checked before the form is made.
Annotation::FormHandle BuildForm(ADP::Document& store, const C::Operators& ops, const AnnotRect& box, double opacity,
                                 const char* fn)
{
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1))
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    Annotation::FormHandle form;
    form.New();
    {
        const auto f = form.operator->();
        f->bbox = {box.x0, box.y0, box.x1, box.y1};
        // The same test decides whether GS0 is put into the resources here and whether the content
        // names it below. The two must agree, or the content would call for a state the form
        // lacks.
        if (opacity != 1) {
            f->resources.New();
            f->resources->extGState.New();
            f->resources->extGState->entries["GS0"] = OpacityState(store, opacity);
        }
        f->SetData(FormContent(store, ops, opacity != 1));
    }
    store.AddNewObject(form);
    return form;
}

// Unlike a stored form, which is fitted to area, this drawing is in page coordinates already, so
// its rectangle is merely cut to area: 0..100 against an area of 50..200 leaves 50..100.
void Render(Rendering::Renderer& renderer, const std::shared_ptr<Core>& core, const AnnotRect& rect,
            const AnnotRect* area, const AnnotRotation* rotation, const C::Operators& ops,
            const ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources)
{
    AnnotRect r = rect;
    if (area) {
        r.x0 = std::max(r.x0, area->x0), r.y0 = std::max(r.y0, area->y0);
        r.x1 = std::min(r.x1, area->x1), r.y1 = std::min(r.y1, area->y1);
    }
    // Written as negated comparisons so that an empty overlap, a reversed one and a NaN coordinate
    // all end here.
    if (!(r.x1 > r.x0) || !(r.y1 > r.y0)) return;  // nothing of it in the target
    // The renderer takes an unsigned turn, so a negative angle is brought round first: -90 becomes
    // 270.
    const std::int16_t angle = rotation ? rotation->Get() : 0;
    const std::uint16_t turn = static_cast<std::uint16_t>(angle < 0 ? angle + 360 : angle);
    renderer.Render(core, {r.x0, r.y0, r.x1, r.y1}, turn, Rendering::Renderer::kAppearanceClipRounding, ops, resources,
                    static_cast<const Rendering::Renderer::RenderOptions*>(AnnotRenderOptions()), nullptr, nullptr);
}

// Draws bumps along a closed ring that must run counter-clockwise, or they point inward. The whole
// ring is checked before the first operator is appended, so a refused ring leaves ops and box as
// they were; AppendCloudBorder relies on that to tell whether anything was drawn.
void AppendCloud(C::Operators& ops, const std::vector<AnnotPoint>& ring, double chord, double height, AnnotBox& box)
{
    if (ring.size() < 3 || !(chord > 0) || !std::isfinite(chord) || !(height > 0) || !std::isfinite(height)) return;
    double perimeter = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const AnnotPoint& a = ring[i];
        const AnnotPoint& b = ring[(i + 1) % ring.size()];
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) return;
        perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    if (!std::isfinite(perimeter) || perimeter <= 0) return;
    // Longer chords keep the number of bumps bounded on a huge ring: a perimeter of 40000 with a
    // chord of 10 would take 4000 bumps, so the chord is raised to 40000 / 2000 = 20.
    chord = std::max(chord, perimeter / kMaxCloudBumps);
    // One cubic per bump, both control points 4h/3 out: the curve's middle
    // lies h out, its ends leave and meet the ring upright.
    const double out = 4 * height / 3;
    ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{ring[0].x, ring[0].y}));
    box.Add(ring[0].x, ring[0].y);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const AnnotPoint& a = ring[i];
        const AnnotPoint& b = ring[(i + 1) % ring.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // A side without length has no direction, and dividing by it would put NaN into the
        // operators.
        if (len == 0) continue;
        const double tx = (b.x - a.x) / len, ty = (b.y - a.y) / len;
        const double nx = ty, ny = -tx;  // outward for a counter-clockwise ring
        // The count is rounded up and the bumps share the side evenly, so that one ends exactly at
        // each corner: a side of 100 with a chord of 30 gets 4 bumps of 25. The 1e-9 keeps a
        // rounding error from adding a bump when the chord divides the side exactly, and a very
        // short side still gets one.
        const auto n = static_cast<std::size_t>(std::max(1.0, std::ceil(len / chord - 1e-9)));
        const double step = len / static_cast<double>(n);
        for (std::size_t j = 0; j < n; ++j) {
            const double ax = a.x + tx * step * static_cast<double>(j), ay = a.y + ty * step * static_cast<double>(j);
            const double bx = ax + tx * step, by = ay + ty * step;
            ops.push_back(std::make_unique<C::Operator_c>(
                std::array<double, 6>{ax + nx * out, ay + ny * out, bx + nx * out, by + ny * out, bx, by}));
            box.Add(bx, by);
            // The top of the bump: at the middle of the cubic the two control points weigh 3/4
            // together, and 3/4 of 4h/3 is h.
            box.Add((ax + bx) / 2 + nx * height, (ay + by) / 2 + ny * height);
        }
    }
    ops.push_back(std::make_unique<C::Operator_h>());
}

// Prepares an arbitrary ring for AppendCloud. The bump tops stop half short of margin, which
// leaves room for a line reaching half to its outer side: margin 9 and half 1 give bumps 8 high
// with a chord of 16. When it returns false, ops and box are unchanged and the caller can draw
// something else.
bool AppendCloudBorder(C::Operators& ops, std::vector<AnnotPoint> ring, double margin, double half, AnnotBox& box)
{
    // Points that are not finite and repeats of the point before are left out, and so are end
    // points equal to the first, since the ring closes by itself. What remains must have three
    // points to enclose anything.
    std::vector<AnnotPoint> kept;
    for (const AnnotPoint& p : ring)
        if (std::isfinite(p.x) && std::isfinite(p.y) && (kept.empty() || p.x != kept.back().x || p.y != kept.back().y))
            kept.push_back(p);
    while (kept.size() > 1 && kept.front().x == kept.back().x && kept.front().y == kept.back().y) kept.pop_back();
    const double height = margin - half;
    if (kept.size() < 3 || !std::isfinite(margin) || !(height > 0.25)) return false;
    // Twice the signed area: below zero the points run clockwise.
    double area = 0;
    // The shoelace sum. The square (0,0), (2,0), (2,2), (0,2) gives 8, twice its area; the same
    // points in reverse give -8 and are turned round below.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const AnnotPoint& a = kept[i];
        const AnnotPoint& b = kept[(i + 1) % kept.size()];
        area += a.x * b.y - b.x * a.y;
    }
    // Points on one line enclose nothing and have no outer side for the bumps.
    if (!std::isfinite(area) || area == 0) return false;
    if (area < 0) std::reverse(kept.begin(), kept.end());
    // AppendCloud reports nothing when it refuses a ring, so the growth of the list tells whether
    // it drew.
    const std::size_t before = ops.size();
    AppendCloud(ops, kept, 2 * height, height, box);
    return ops.size() > before;
}

// Every form the appearances of the page's other annotations reach (their
// N, R and D streams and the forms those draw), at most this many.
constexpr std::size_t kMaxSharedForms = 100000;

// Forms are told apart by GetRep, their identity in memory, so callers look up a handle's GetRep
// in the result. The annotation itself is left out, as its own use of a form is no sharing. A page
// without annotations gives an empty set.
std::unordered_set<const void*> FormsOfOthers(const Annotation::PageHandle& page, const Annotation::AnnotHandle& self)
{
    std::unordered_set<const void*> seen;
    const auto annots = page ? page->annots : decltype(page->annots)();
    if (!annots) return seen;
    std::vector<Annotation::FormHandle> work;
    // An entry holds either one stream or a dictionary of states, so both kinds are asked for.
    // Here the states are taken under any name, not just On and Off.
    const auto collect = [&](const ADP::Dictionary_Appearance::Appearances& entry) {
        if (const auto f = entry.Get<ADP::Stream_XObject_Form>()) work.push_back(f);
        if (const auto states = entry.Get<ADP::Dictionary_Appearance::StateForms>())
            for (const auto& [name, f] : states->entries)
                if (f) work.push_back(f);
    };
    for (const auto& item : annots->items) {
        if (!item.second || item.second == self) continue;
        try {
            const auto ap = item.second->appearance;
            if (!ap) continue;
            const auto a = ap.operator->();
            collect(a->normal);
            collect(a->rollover);
            collect(a->down);
        } catch (const Bast::Errors&) {
            // An annotation that cannot be read shares nothing.
        }
    }
    // Follows nested forms with a work list instead of recursion. A form already in seen is not
    // opened again, which ends the walk when forms draw each other in a circle.
    while (!work.empty() && seen.size() < kMaxSharedForms) {
        const Annotation::FormHandle f = work.back();
        work.pop_back();
        if (!seen.insert(f.GetRep()).second) continue;
        try {
            const auto resources = f->resources;
            if (!resources || !resources->xObject) continue;
            for (const auto& [name, nested] : resources->xObject->entries3)
                if (nested) work.push_back(nested);
        } catch (const Bast::Errors&) {
            // A form that cannot be read draws nothing further.
        }
    }
    return seen;
}

// Gives an annotation a form of its own, so that an edit does not show in others using the
// original. The entries go through their serialized form and the content is set separately, before
// the copy is added to the store.
Annotation::FormHandle CopyForm(ADP::Document& store, const Annotation::FormHandle& form)
{
    COS::ObjectPtr state;
    form->SaveSerialize(state);
    Annotation::FormHandle copy =
        Annotation::FormHandle::Make(std::make_unique<ADP::Stream_XObject_Form>(store, state));
    copy->SetData(form->GetData());
    store.AddNewObject(copy);
    return copy;
}

GsHandle OpacityState(ADP::Document& store, double opacity)
{
    // Built as read, so that every entry, AIS false and the Type included,
    // is written as it stands.
    const COS::ObjectPtr state = COS::NewDictionary();
    COS::Dictionary& d = state->GetDictionary();
    d.Set("Type", COS::NewName("ExtGState"));
    d.Set("AIS", COS::NewObject(false));
    d.Set("BM", COS::NewName("Normal"));
    // CA holds for strokes and ca for fills and the rest, so both are needed to fade a drawing
    // evenly.
    d.Set("CA", COS::NewObject(opacity));
    d.Set("ca", COS::NewObject(opacity));
    return GsHandle::Make(std::make_unique<ADP::Dictionary_GraphicsStateParameter>(store, state));
}

// Looks at the form's own resources and not at those of forms nested in it.
bool FormHasGraphicsStates(const Annotation::FormHandle& form)
{
    if (!form) return false;
    const auto resources = form->resources;
    return resources && resources->extGState && !resources->extGState->entries.empty();
}

// The keys are removed rather than set to 1, because StateHasOpacity counts a CA or ca key
// whatever its value. The other entries of the state, such as line width or blend mode, are
// carried over.
GsHandle WithoutOpacities(ADP::Document& store, const GsHandle& gs)
{
    COS::ObjectPtr state;
    gs->SaveSerialize(state);
    state->GetDictionary().Remove("CA");
    state->GetDictionary().Remove("ca");
    return GsHandle::Make(std::make_unique<ADP::Dictionary_GraphicsStateParameter>(store, state));
}

// A key present in the source counts even when its value is 1, since the state then still takes
// part in fading. The values in memory are looked at too, for a state whose opacity was set after
// it was read.
bool StateHasOpacity(const GsHandle& gs)
{
    if (!gs) return false;
    const auto src = gs->GetSource();
    const bool read = src && src->IsDictionary() && (src->GetDictionary().Get("CA") || src->GetDictionary().Get("ca"));
    return read || gs->strokeAlpha != 1 || gs->fillAlpha != 1;
}

// The handle is taken by reference because an indirect state is replaced by a separate one in the
// caller's map; a direct state is changed in place.
void SetStateOpacity(ADP::Document& store, GsHandle& gs, double opacity)
{
    if (gs.IsIndirect()) {
        // A graphics state of its own, so that other forms keep theirs.
        COS::ObjectPtr state;
        gs->SaveSerialize(state);
        gs = GsHandle::Make(std::make_unique<ADP::Dictionary_GraphicsStateParameter>(store, state));
    }
    gs->strokeAlpha = opacity;
    gs->fillAlpha = opacity;
}

// Sets the opacity of a whole form and returns whether it changed anything. If states of the form
// already carry an opacity, those are set to o, or stripped of it when o is 1. Otherwise a state
// is put in front of the content. The form is edited in place, so the caller must hand in one that
// no other annotation needs unchanged; WalkAppearances sees to that.
bool UpdateFormOpacity(ADP::Document& store, Annotation::FormHandle& form, double o, const char* fn)
{
    if (!form) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!(o >= 0 && o <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(o));
    ADP::Memory::AutoLockPtr pin(form);
    const auto resources = form->resources;
    bool any = false;
    if (resources && resources->extGState)
        for (const auto& [name, gs] : resources->extGState->entries)
            if (StateHasOpacity(gs)) any = true;
    if (!any && o == 1) return false;  // nothing carries an opacity: nothing to remove
    form.SetModified();
    if (any) {
        // Indirect resources are an object of their own and are marked as modified besides the
        // form.
        if (resources.IsIndirect()) resources.SetModified();
        for (auto& [name, gs] : resources->extGState->entries) {
            if (!StateHasOpacity(gs)) continue;
            if (o == 1) {
                gs = WithoutOpacities(store, gs);
                continue;
            }
            SetStateOpacity(store, gs, o);
        }
        return true;
    }
    // Reached just for an opacity below 1 in a form where no state carries one. The content is
    // read to see whether it already starts with a state that can take the opacity.
    C::Operators ops = C::ReadOperators(form->GetData(), 7, false);
    if (!form->resources) form->resources.New();
    const auto res = form->resources;
    if (res.IsIndirect()) res.SetModified();
    if (!res->extGState) res->extGState.New();
    auto& states = res->extGState->entries;
    // A state the content sets first (a form faded before and shown at full
    // opacity since) takes the opacity itself: fading again adds no state
    // and no operator.
    if (!ops.empty() && ops.front()->GetType() == C::Code::gs) {
        const auto it = states.find(static_cast<const C::Operator_gs&>(*ops.front()).name);
        if (it != states.end() && it->second) {
            SetStateOpacity(store, it->second, o);
            return true;
        }
    }
    // A name the content does not use yet: a state of its own named GS0
    // keeps what it sets (line width, blend mode, soft mask).
    std::string name = "GS0";
    // Tries GS0, GS1 and so on until a name is free: with GS0 and GS1 taken the new state becomes
    // GS2.
    for (int i = 1; states.count(name); ++i) name = "GS" + std::to_string(i);
    states[name] = OpacityState(store, o);
    // In front of all other operators, so that the opacity is in force from the first thing
    // painted.
    ops.push_front(std::make_unique<C::Operator_gs>(name));
    form->SetData(C::WriteOperators(ops, store.GetFormat().versionCode));
    return true;
}

// Turns a form about the origin by changing its Matrix, leaving content and BBox alone. The
// identity turned by 90 degrees becomes [0 1 -1 0 0 0], which takes (1, 0) to (0, 1). The shift
// this may cause does not matter when the form is drawn, since the turned box is fitted to the
// target rectangle anyway.
void TurnForm(Annotation::FormHandle& form, double ccwDegrees, const char* fn)
{
    if (!form) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!std::isfinite(ccwDegrees)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    ADP::Memory::AutoLockPtr pin(form);
    std::array<double, 6> m{1, 0, 0, 1, 0, 0};
    if (form->matrix.size() == 6) std::copy(form->matrix.begin(), form->matrix.end(), m.begin());
    const double t = ccwDegrees * 3.14159265358979 / 180;
    const double c = std::cos(t), s = std::sin(t);
    // m × [c s -s c 0 0]
    const std::vector<double> r{m[0] * c - m[1] * s, m[0] * s + m[1] * c, m[2] * c - m[3] * s,
                                m[2] * s + m[3] * c, m[4] * c - m[5] * s, m[4] * s + m[5] * c};
    // Checked before the form is touched, so a product that overflows leaves the old matrix in
    // place.
    for (const double v : r)
        if (!std::isfinite(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    form.SetModified();
    form->matrix = r;
}

namespace {

// The walk of both: edit says whether a form stays (always, for the plain
// walk).
void WalkAppearanceForms(Annotation& a, const std::function<bool(Annotation::FormHandle&)>& edit, bool dropping)
{
    const auto& annot = a.GetHandle();
    const auto ap = annot->appearance;
    if (!ap) return;
    ADP::Document& store = a.GetCore()->GetStore();
    // Collected once, before any edit. A form found in this set is copied and the copy put into
    // the entry before edit sees it, so the other annotations keep their look.
    const std::unordered_set<const void*> shared = FormsOfOthers(a.GetPageHandle(), annot);
    using States = ADP::Dictionary_Appearance::StateForms;
    // Marks the nearest object that really holds the changed entry: the states dictionary if it is
    // indirect, else the appearance dictionary if that is, else the annotation. For an entry of
    // the appearance dictionary itself the argument is null.
    const auto markHolder = [&](const ADP::Memory::SwapablePtrBase* states) {
        if (states && states->IsIndirect())
            static_cast<const ADP::Memory::SwapablePtr<States>&>(*states).SetModified();
        else if (ap.IsIndirect()) ap.SetModified();
        else annot.SetModified();
    };
    for (int which = 0; which < 3; ++which) {
        auto& entry = which == 0 ? ap->normal : which == 1 ? ap->rollover : ap->down;
        if (const auto states = entry.Get<States>()) {
            bool dropped = false;
            // Forms under state names other than On and Off are not passed to edit and stay as
            // they are.
            for (const char* state : {"On", "Off"}) {
                const auto it = states->entries.find(state);
                if (it == states->entries.end() || !it->second) continue;
                Annotation::FormHandle f = it->second;
                const bool copied = shared.count(f.GetRep()) != 0;
                if (copied) {
                    f = CopyForm(store, f);
                    markHolder(&states);
                    it->second = f;
                }
                // A look goes when edit answers false in a dropping walk. The normal On look stays
                // even then, while the normal Off look may go.
                if (edit(it->second) || !dropping || (which == 0 && std::string(state) == "On")) continue;
                // A copy made for a look that goes is not left behind.
                if (copied) store.DeleteObject(it->second);
                markHolder(&states);
                states->entries.erase(it);
                dropped = true;
            }
            // A rollover or down look left without states goes: the normal
            // one shows in its place.
            if (dropped && which != 0 && states->entries.empty()) {
                markHolder(nullptr);
                entry.Reset();
            }
        } else if (Annotation::FormHandle f = entry.Get<ADP::Stream_XObject_Form>()) {
            const bool copied = shared.count(f.GetRep()) != 0;
            if (copied) {
                f = CopyForm(store, f);
                markHolder(nullptr);
                entry.Set<ADP::Stream_XObject_Form>(f);
            }
            // A normal appearance made of a single stream is never dropped; a rollover or down
            // stream is, and the normal one then shows instead.
            if (edit(f) || !dropping || which == 0) continue;
            if (copied) store.DeleteObject(f);
            markHolder(nullptr);
            entry.Reset();
        }
    }
}

}  // namespace

// Lets edit change the On, Off and single-stream forms of the annotation without dropping any. It
// should alter the form it is given rather than assign another to the handle, because for a single
// stream that handle is a local one and is not stored again.
void WalkAppearances(Annotation& a, const std::function<void(Annotation::FormHandle&)>& edit)
{
    WalkAppearanceForms(
        a,
        [&](Annotation::FormHandle& f) {
            edit(f);
            return true;
        },
        false);
}

// As WalkAppearances, but an answer of false from edit removes that look, except for a normal
// single stream and the normal On state.
void WalkAppearancesDropping(Annotation& a, const std::function<bool(Annotation::FormHandle&)>& edit)
{
    WalkAppearanceForms(a, edit, true);
}

// Creates the resource and font dictionaries when there are fonts to add, so a drawing without
// text gets no empty ones. A null store means the drawing is just being shown, and the fonts are
// then not registered with the document. A font already under the same name is replaced.
void AddDrawnFonts(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources,
                   const std::vector<std::pair<std::string, ADP::Memory::SwapablePtr<ADP::Dictionary_Font>>>& fonts,
                   ADP::Document* store)
{
    if (fonts.empty()) return;
    if (!resources) resources.New();
    if (!resources->font) resources->font.New();
    for (const auto& [name, font] : fonts) {
        if (store != nullptr) Helpers::FallbackFonts::Register(*store, font);
        resources->font->entries[name] = font;
    }
}

}  // namespace AnnotDraw

// ---------------------------------------------------------------- the base

DrawnMarkup::DrawnMarkup(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c, const char* fn,
                         std::initializer_list<ADP::AnnotationSubtype> types)
    : MarkupAnnotation(std::move(a), std::move(p), std::move(c)), own(types)
{
    // Reads the member annot, since the parameter a has been moved from by now.
    if (std::find(own.begin(), own.end(), annot->subtype) == own.end())
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

DrawnMarkup::DrawnMarkup(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, ADP::AnnotationSubtype type,
                         const AnnotRect& rect, const std::wstring& name)
    : MarkupAnnotation(std::move(c), std::move(a), std::move(p), type, rect, 1.0, name), own{type}
{
    // Drawn in red until the caller picks a colour (the base's white would
    // not show on a page).
    annot->color = {1.0, 0.0, 0.0};
}

DrawnMarkup::~DrawnMarkup() = default;

// The subtype matched at construction, so a mismatch here means that the annotation has changed
// since. That is reported as an inconsistency and not as a wrong parameter.
void DrawnMarkup::RequireOwn(const char* fn) const
{
    RequireAnnot(fn);
    if (std::find(own.begin(), own.end(), annot->subtype) == own.end())
        CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

// Draws the annotation anew and makes the result its normal appearance. Where the rectangle
// follows the drawing, it becomes the drawn box widened by atLeast: a drawing of 10..50 with
// atLeast 0..40 gives 0..50. An empty box keeps the old rectangle. The form is complete before
// Rect and the appearance are replaced, so a drawing that throws leaves both in place.
void DrawnMarkup::RebuildAppearance(const AnnotRect* atLeast)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DrawnMarkup::RebuildAppearance";
    RequireAnnot(fn);
    SyncEntries();
    C::Operators ops;
    AnnotBox box;
    // BuildOps notes the fonts it uses here; those of an earlier drawing would otherwise end up in
    // the new form's resources.
    drawnFonts.clear();
    BuildOps(ops, box);
    AnnotRect rect = Annotation::GetRect();
    if (RectFollowsDrawing()) {
        if (atLeast) box.Add(atLeast->x0, atLeast->y0), box.Add(atLeast->x1, atLeast->y1);
        if (!box.empty) rect = box.ToRect();
    }
    FormHandle form = AnnotDraw::BuildForm(core->GetStore(), ops, rect, GetOpacity(), fn);
    {
        ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> resources = form->resources;
        // The flag is true for a form that is stored; RenderMissing passes false for a drawing
        // that is just shown.
        AddResources(resources, true);
        AnnotDraw::AddDrawnFonts(resources, drawnFonts, &core->GetStore());
        // A faded form already has resources holding GS0, and the local handle then refers to the
        // same dictionary. Without them the handle started empty, so a dictionary created through
        // it must be handed to the form.
        if (resources && !form->resources) form->resources = resources;
    }
    StoreDrawnRect(rect);
    const auto d = annot.operator->();
    // The change is marked where it is saved: an indirect appearance dictionary is marked itself,
    // while a new or direct one belongs to the annotation, which is touched instead.
    if (!d->appearance) {
        Touch();
        d->appearance.New();
    } else if (d->appearance.IsIndirect()) {
        d->appearance.SetModified();
    } else {
        Touch();
    }
    const auto ap = d->appearance;
    ap->normal.Set<ADP::Stream_XObject_Form>(form);
    // Rollover and down appearances of the old drawing would show it again.
    ap->rollover.Reset();
    ap->down.Reset();
}

// Without a stored appearance, the drawing RenderMissing would make can reach beyond Rect, so it
// is built as a trial and its box joined with Rect. With a stored one, Rect is the answer. Nothing
// is written in either case.
AnnotRect DrawnMarkup::GetRect() const
{
    const AnnotRect rect = Annotation::GetRect();
    if (!RectFollowsDrawing()) return rect;
    // The fonts the drawing names belong to the drawing under way, if any.
    const auto fonts = drawnFonts;
    try {
        if (GetAppStmADP(0)) return rect;
        C::Operators ops;
        AnnotBox box;
        BuildOps(ops, box);
        drawnFonts = fonts;
        if (box.empty || !std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) ||
            !std::isfinite(box.y1))
            return rect;
        box.Add(rect.x0, rect.y0);
        box.Add(rect.x1, rect.y1);
        return box.ToRect();
    } catch (const Bast::Errors&) {
        // What cannot be drawn reaches no farther than Rect.
        drawnFonts = fonts;
        return rect;
    }
}

// A rectangle without width or height is accepted, a reversed one is not. Where the rectangle
// follows the drawing, the one given is a lower bound and the stored one may come out larger.
void DrawnMarkup::SetRect(const AnnotRect& rect)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DrawnMarkup::SetRect";
    RequireAnnot(fn);
    if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) || !std::isfinite(rect.y1) ||
        rect.x0 > rect.x1 || rect.y0 > rect.y1)
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const auto before = annot->NormalizedRect();
    if (before[0] == rect.x0 && before[1] == rect.y0 && before[2] == rect.x1 && before[3] == rect.y1) return;
    if (RectFollowsDrawing()) {
        // The rectangle holds the drawing whatever is given: an appearance
        // that did not fit would be squeezed or clipped by other readers.
        RebuildAppearance(&rect);
        return;
    }
    // Stored first, because RebuildAppearance takes its rectangle from the annotation.
    Annotation::SetRect(rect);
    RebuildAppearance();
}

void DrawnMarkup::SetBorderLineWidth(double width)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DrawnMarkup::SetBorderLineWidth";
    RequireAnnot(fn);
    AnnotDraw::RequireWidth(width, fn);
    // Setting the value already held returns before the redraw, so an appearance drawn by another
    // program is not replaced for nothing. The dash and colour setters do the same.
    if (width == GetBorderLineWidth()) return;
    MarkupAnnotation::SetBorderLineWidth(width);
    RebuildAppearance();
}

void DrawnMarkup::SetBorderDashPattern(const DashPattern& pattern)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DrawnMarkup::SetBorderDashPattern";
    RequireAnnot(fn);
    AnnotDraw::RequireDash(pattern, fn);
    if (pattern == GetBorderDashPattern()) return;
    MarkupAnnotation::SetBorderDashPattern(pattern);
    RebuildAppearance();
}

void DrawnMarkup::SetColor(const ColorRGB& color)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DrawnMarkup::SetColor";
    RequireAnnot(fn);
    if (color == GetColor()) return;
    MarkupAnnotation::SetColor(color);
    RebuildAppearance();
}

// Does not redraw an existing appearance but fades its forms, so a look this class did not draw
// survives. The range test also refuses NaN.
void DrawnMarkup::SetOpacity(double opacity)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DrawnMarkup::SetOpacity";
    RequireAnnot(fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    if (opacity == GetOpacity()) return;
    ADP::Document& store = core->GetStore();
    AnnotDraw::WalkAppearances(*this, [&](FormHandle& f) { AnnotDraw::UpdateFormOpacity(store, f, opacity, fn); });
    MarkupAnnotation::SetOpacity(opacity);
    // With no appearance there was nothing to fade, so one is drawn now. The opacity must be
    // stored by then, as RebuildAppearance reads it back.
    if (!annot->appearance) RebuildAppearance();
}

void DrawnMarkup::StoreDrawnRect(const AnnotRect& rect) { Annotation::SetRect(rect); }

void DrawnMarkup::ShiftPoints(double, double) {}

// On failure ops may hold the operators appended before the error, so the caller must not use them
// when this returns false.
bool DrawnMarkup::TryBuildOps(C::Operators& ops) const
{
    // A trial: the fonts the last real drawing used stay as they were.
    const auto fonts = drawnFonts;
    try {
        AnnotBox box;
        BuildOps(ops, box);
        drawnFonts = fonts;
        return true;
    } catch (const Bast::Errors&) {
        drawnFonts = fonts;
        return false;
    }
}

bool DrawnMarkup::CanDraw() const
{
    C::Operators ops;
    return TryBuildOps(ops);
}

// Draws the annotation from its present entries and compares the result with the stored content.
// Any difference, be it a foreign drawing or an entry changed without a redraw, gives false, and
// so does a drawing that cannot be built.
bool DrawnMarkup::ShowsOwnDrawing() const
{
    const FormHandle normal = GetAppStmADP(0);
    C::Operators ops;
    if (!normal || !TryBuildOps(ops)) return false;
    try {
        const ADP::Document& store = core->GetStore();
        const std::string& data = normal->GetData();
        // A form faded once and shown in full again still names GS0.
        return data == AnnotDraw::FormContent(store, ops, false) || data == AnnotDraw::FormContent(store, ops, true);
    } catch (const Bast::Errors&) {
        return false;
    }
}

// Checks a move and works out its results without moving anything yet. It returns false for a move
// by nothing, so the annotation is not marked as changed. Huge offsets can overflow the sum, so
// the moved rectangle is tested as well as dx and dy.
bool DrawnMarkup::BeginMove(double dx, double dy, const char* fn, AnnotRect& moved, bool& redraw)
{
    if (!std::isfinite(dx) || !std::isfinite(dy)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (dx == 0 && dy == 0) return false;
    const auto r = annot->NormalizedRect();
    moved = AnnotRect(r[0] + dx, r[1] + dy, r[2] + dx, r[3] + dy);
    if (!std::isfinite(moved.x0) || !std::isfinite(moved.y0) || !std::isfinite(moved.x1) || !std::isfinite(moved.y1))
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // Decided before anything moves: the comparison needs the old entries.
    redraw = annot->appearance ? ShowsOwnDrawing() : CanDraw();
    Touch();
    return true;
}

// A drawing of this class is made again at the new place. A foreign appearance is left as it is
// and still moves along, because a form is fitted to Rect when it is shown.
void DrawnMarkup::Move(double dx, double dy)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DrawnMarkup::Move";
    RequireAnnot(fn);
    AnnotRect moved;
    bool redraw = false;
    if (!BeginMove(dx, dy, fn, moved, redraw)) return;
    ShiftPoints(dx, dy);
    Annotation::SetRect(moved);
    SetModificationDate();
    if (!redraw) return;
    // The moved rectangle is passed as the least size, so a Rect larger than its drawing does not
    // shrink through the move.
    if (RectFollowsDrawing())
        RebuildAppearance(&moved);
    else
        RebuildAppearance();
}

void DrawnMarkup::AddResources(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>&, bool) const {}

// Draws an annotation that has no appearance, without storing a form or changing its entries. It
// returns true so that the caller does not fill the picture with blank pixels.
bool DrawnMarkup::RenderMissing(Rendering::Renderer& renderer, std::int32_t, const AnnotRect* area,
                                const AnnotRotation* rotation)
{
    RequireAnnot("Corvane::Varn::DAL::DrawnMarkup::RenderMissing");
    C::Operators ops;
    AnnotBox box;
    drawnFonts.clear();
    BuildOps(ops, box);
    const AnnotRect r = Annotation::GetRect();
    // Rect is joined to the drawn box, as in GetRect, so that the part of the drawing outside Rect
    // is not clipped away.
    box.Add(r.x0, r.y0);
    box.Add(r.x1, r.y1);
    ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> resources;
    AddResources(resources, false);
    AnnotDraw::AddDrawnFonts(resources, drawnFonts, nullptr);
    // The opacity (CA) holds for the drawing as for a written appearance.
    const double opacity = GetOpacity();
    // An opacity outside 0..1 is ignored here and the annotation shown in full, whereas BuildForm
    // refuses it for a stored form.
    if (opacity >= 0 && opacity < 1) {
        if (!resources) resources.New();
        if (!resources->extGState) resources->extGState.New();
        // Made from its file form, as the renderer reads the keys a
        // graphics state has.
        resources->extGState->entries["GS0"] = AnnotDraw::OpacityState(core->GetStore(), opacity);
        ops.push_front(std::make_unique<C::Operator_gs>("GS0"));
    }
    AnnotDraw::Render(renderer, core, box.ToRect(), area, rotation, ops, resources);
    return true;
}

}  // namespace Corvane::Varn::DAL
