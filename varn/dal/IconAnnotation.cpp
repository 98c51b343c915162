/*
 * Keeps the stored look of an icon annotation in step with its colour, opacity and icon name.
 * Content operators read from an icon page go through IconRecolor and are then written into a new
 * form or handed straight to a renderer. The setters skip an unchanged value, let EditAppearances
 * patch or rebuild the appearance entries, and store the new value only afterwards, so an edit
 * that throws leaves the old value in place. An EditRun travels down through nested forms and
 * tells which forms must be copied before writing and which are already being descended.
 */
#include "varn/dal/IconAnnotation.h"

#include <unordered_set>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/AnnotDrawing.h"
#include "varn/dal/Core.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
using IconForm = ADP::Memory::SwapablePtr<ADP::Stream_XObject_Form>;
using IconStates = ADP::Dictionary_Appearance::StateForms;

// The fill-colour operator of a colour: none, "g" or "rg".
C::Operator::Ptr IconFillOperator(const Annotation::ColorRGB& color, const char* fn)
{
    // The component count picks the operator: {0.5} gives "0.5 g", {1, 0, 0} gives "1 0 0 rg", and
    // an empty list gives null, which IconRecolor takes as the order to turn fills into outlines.
    // Four components throw, with the count as data.
    const std::vector<double> c = color.GetComponents();
    if (c.empty()) return nullptr;
    if (c.size() == 1) return std::make_unique<C::Operator_g>(std::array<double, 1>{c[0]});
    if (c.size() == 3) return std::make_unique<C::Operator_rg>(std::array<double, 3>{c[0], c[1], c[2]});
    CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<unsigned long>(c.size())));
}

// Stroke colours are not listed, so outlines keep theirs. Choosing a space (cs) counts as well as
// setting its components: a "cs" and "scn" pair becomes the same colour operator twice, and no scn
// is left behind whose operands belong to a space that is gone.
bool IconIsFillColor(std::int32_t code)
{
    namespace K = C::Code;
    return code == K::cs || code == K::sc || code == K::scn || code == K::g || code == K::rg || code == K::k;
}

// The recolouring rule over the list; true when a paint operator changed.
bool IconRecolor(C::Operators& ops, const Annotation::ColorRGB& color, const char* fn)
{
    namespace K = C::Code;
    const C::Operator::Ptr fill = IconFillOperator(color, fn);
    // Replaced fill colours do not set this. A list in which only they differ returns false
    // although it was modified, and UpdateColorIn passes that on as "not handled here".
    bool changed = false;
    for (auto it = ops.begin(); it != ops.end(); ++it) {
        if (!*it) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        const std::int32_t code = (*it)->GetType();
        // Looks at the list as edited so far, and only at the operator directly before: an S with
        // anything else in front of it stays a plain stroke.
        const bool afterH = it != ops.begin() && *std::prev(it) && (*std::prev(it))->GetType() == K::h;
        if (fill) {
            if (IconIsFillColor(code)) {
                *it = C::Operator::Clone(*fill);
            } else if ((code == K::S || code == K::s) && afterH) {
                // "h S" becomes "B*" and "h s" becomes "b*". The iterator is used again after its
                // neighbour is erased, and further down after an insert, so the list must keep
                // iterators to other elements valid, as a linked list does.
                ops.erase(std::prev(it));
                if (code == K::S) *it = std::make_unique<C::Operator_B_star>();
                else *it = std::make_unique<C::Operator_b_star>();
                changed = true;
            }
        } else if (code == K::f || code == K::f_star || code == K::B || code == K::B_star) {
            // The new h goes in front of the current position, so the loop does not visit it. It
            // also marks the outline as one that may be filled: "f" becomes "h S", and a later
            // colour turns that into "B*". A stroke without the h would stay hollow.
            ops.insert(it, std::make_unique<C::Operator_h>());
            *it = std::make_unique<C::Operator_S>();
            changed = true;
        } else if (code == K::b || code == K::b_star) {
            // The s closes the path by itself; the h is what lets a later colour recognise the
            // pair and fill it.
            ops.insert(it, std::make_unique<C::Operator_h>());
            *it = std::make_unique<C::Operator_s>();
            changed = true;
        }
    }
    return changed;
}

// A graphics state that carries an opacity to edit.
bool IconHasOpacity(const ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter>& gs)
{
    return AnnotDraw::StateHasOpacity(gs);
}

// Looks at the form's own graphics states only, not at those of forms it draws. One state with an
// opacity is enough, and missing resources count as none.
bool IconFormHasOpacities(const IconForm& f)
{
    const auto resources = f->resources;
    if (!resources || !resources->extGState) return false;
    for (const auto& [name, gs] : resources->extGState->entries)
        if (IconHasOpacity(gs)) return true;
    return false;
}


}  // namespace

// State of one edit, keyed by object identity. "shared" holds the forms of other annotations, to
// be copied before writing; a fresh copy is not in it, so it is edited directly from then on.
// "path" holds the forms between the outermost one and the current one, and stops a form that
// draws itself.
struct IconAnnotation::EditRun {
    std::unordered_set<const void*> shared;
    std::unordered_set<const void*> path;
};

// Wraps an existing annotation and refuses one of another subtype. The name table is kept by
// reference, so it must outlive the object.
IconAnnotation::IconAnnotation(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c, ADP::AnnotationSubtype o,
                               const Names& n, const char* ctorName)
    : MarkupAnnotation(std::move(a), std::move(p), std::move(c)), names(n), own(o)
{
    if (annot->subtype != own) CORVANE_THROW(ERR_WRONG_PARAM, ctorName, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

IconAnnotation::IconAnnotation(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, ADP::AnnotationSubtype o,
                               const AnnotRect& rect, const std::wstring& name, const Names& n)
    : MarkupAnnotation(std::move(c), std::move(a), std::move(p), o, rect, 1.0, name), names(n), own(o)
{
    // No colour: the icon shows as its outlines until one is chosen (the
    // base's white would fill them, and no later colour could be put in).
    annot->color.clear();
}

IconAnnotation::~IconAnnotation() = default;

void IconAnnotation::RequireOwn(const char* fn) const
{
    RequireAnnot(fn);
    if (annot->subtype != own) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

void IconAnnotation::BuildFirstAppearance()
{
    // The form is made before the appearance dictionary, so a failure here does not leave an empty
    // dictionary behind.
    const FormHandle form = CreateAppStm(GetIcon(), Annotation::GetColor(), GetOpacity());
    const auto d = annot.operator->();
    d->appearance.New();
    d->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
}

std::string IconAnnotation::GetIcon() const
{
    RequireOwn(names.getIcon);
    // Each subtype keeps its icon name in its own member; anything other than Text is read as a
    // file attachment, which is why the subtype is checked first.
    return own == ADP::Text ? annot->text.icon : annot->fileAttachment.icon;
}

IconAnnotation::FormHandle IconAnnotation::CreateAppStm(const std::string& icon, const ColorRGB& color,
                                                        double opacity) const
{
    const char* fn = names.createAppStm;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    // The colour is checked and the icon read before anything is made.
    (void)IconFillOperator(color, fn);
    C::Operators ops;
    AnnotRect box;
    GetExtPDFResContent(own, icon, 0, ops, box);
    ADP::Document& store = core->GetStore();
    FormHandle form;
    form.New();
    {
        const auto f = form.operator->();
        f->bbox = {box.x0, box.y0, box.x1, box.y1};
        // At opacity 1 the form gets no resources and no gs operator. The name GS0 cannot clash
        // here, because the resources were created a line earlier.
        if (opacity != 1) {
            f->resources.New();
            f->resources->extGState.New();
            f->resources->extGState->entries["GS0"] = AnnotDraw::OpacityState(store, opacity);
            ops.push_front(std::make_unique<C::Operator_gs>("GS0"));
        }
        IconRecolor(ops, color, fn);
        f->SetData(C::WriteOperators(ops, store.GetFormat().versionCode));
    }
    // The form joins the document only after its content has been written, so an exception from
    // the recolouring does not add a half-built form.
    store.AddNewObject(form);
    return form;
}

bool IconAnnotation::UpdateAppStm(C::Operators& ops, const ColorRGB& color) const
{
    return IconRecolor(ops, color, names.updateAppStm);
}

// Starts a fresh run: the forms of the page's other annotations are collected once, and the
// descent begins at depth 0 with an empty path.
bool IconAnnotation::UpdateAppStm(FormHandle& slot, const ColorRGB& color)
{
    RequireAnnot(names.updateAppStm);
    EditRun run;
    run.shared = AnnotDraw::FormsOfOthers(page, annot);
    return UpdateColorIn(slot, color, run, 0);
}

bool IconAnnotation::UpdateAppStm(FormHandle& slot, double opacity)
{
    const char* fn = names.updateAppStm;
    RequireAnnot(fn);
    if (!slot) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    // Full opacity takes away what graphics states give: a form without any
    // is an error here, one whose states carry none is left unchanged. (The
    // annotation's own SetOpacity keeps such a form as it is.)
    if (opacity == 1) {
        if (!AnnotDraw::FormHasGraphicsStates(slot)) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        if (!IconFormHasOpacities(slot)) return false;
    }
    EditRun run;
    run.shared = AnnotDraw::FormsOfOthers(page, annot);
    return UpdateOpacityIn(slot, opacity, run);
}

// Works depth first. The slot is a reference because the form behind it may be exchanged for a
// copy, which the caller must then store. False means no paint operator changed here or further
// down.
bool IconAnnotation::UpdateColorIn(FormHandle& slot, const ColorRGB& color, EditRun& run, std::size_t depth)
{
    const char* fn = names.updateAppStm;
    if (!slot) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    (void)IconFillOperator(color, fn);
    // A form on the descent (one that draws itself) or too deep is left alone.
    if (depth >= ADP::kMaxAnnotationChain || run.path.count(slot.GetRep())) return false;
    ADP::Document& store = core->GetStore();
    const std::int32_t version = store.GetFormat().versionCode;
    C::Operators ops = C::ReadOperators(slot->GetData(), version, false);
    // What the rule would change, found on a copy of the list first, so a
    // shared form is copied only when it is to be edited.
    C::Operators probe = ops;
    // Covers this form's own operators only. Nested forms are reached through Do, so a list
    // without paint changes must still be walked when it draws something.
    bool own_change = IconRecolor(probe, color, fn);
    bool draws = false;
    for (const auto& op : ops)
        if (op && op->GetType() == C::Code::Do) draws = true;
    if (!own_change && !draws) return false;
    if (run.shared.count(slot.GetRep())) slot = AnnotDraw::CopyForm(store, slot);
    // Entered after a possible copy, so the path names the form that is really being edited. The
    // same handle is used to take it out again at the end.
    run.path.insert(slot.GetRep());
    ADP::Memory::AutoLockPtr pin(slot);
    bool changed = false;
    const auto resources = slot->resources;
    for (const auto& op : ops) {
        if (!op) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        // A Do whose name is not found among the form XObjects below is passed over, so whatever
        // else it draws keeps its look.
        if (op->GetType() != C::Code::Do || !resources || !resources->xObject) continue;
        const auto* doOp = static_cast<const C::Operator_Do*>(op.get());
        auto& forms = resources->xObject->entries3;
        const auto it = forms.find(doOp->name);
        if (it == forms.end() || !it->second) continue;
        // The recursion gets a local handle. If it comes back different from the map's entry, the
        // nested form was copied and the reference has to be replaced, even when the call returned
        // false.
        FormHandle nested = it->second;
        if (UpdateColorIn(nested, color, run, depth + 1)) changed = true;
        if (!(nested == it->second)) {
            // The nested form was copied: this form's resources name the copy.
            if (resources.IsIndirect()) resources.SetModified();
            slot.SetModified();
            forms[doOp->name] = nested;
        }
    }
    // The trial list already holds the recoloured content, so it is written as it is. That also
    // happens when only a nested form changed, which brings this form's fill colours along.
    if (own_change || changed) {
        slot.SetModified();
        slot->SetData(C::WriteOperators(probe, version));
        changed = true;
    }
    // Only ancestors are blocked. A form drawn twice side by side is entered both times.
    run.path.erase(slot.GetRep());
    return changed;
}

// Either edits the opacities already present or puts one graphics state in front of the content.
// Nested forms are not entered. True means the form now shows the wanted opacity and need not be
// rebuilt.
bool IconAnnotation::UpdateOpacityIn(FormHandle& slot, double opacity, EditRun& run)
{
    const char* fn = names.updateAppStm;
    if (!slot) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    const bool editable = IconFormHasOpacities(slot);
    // Opacity 1 where no graphics state carries one: nothing to remove.
    if (opacity == 1 && !editable) return true;
    ADP::Document& store = core->GetStore();
    if (run.shared.count(slot.GetRep())) slot = AnnotDraw::CopyForm(store, slot);
    ADP::Memory::AutoLockPtr pin(slot);
    // Marked after the possible copy, so another annotation's form is not touched.
    slot.SetModified();
    if (editable) {
        const auto resources = slot->resources;
        if (resources.IsIndirect()) resources.SetModified();
        for (auto& [name, gs] : resources->extGState->entries) {
            if (!IconHasOpacity(gs)) continue;
            // Full opacity replaces the state with one that carries no opacity and keeps the name,
            // so gs operators in the content still resolve.
            if (opacity == 1) {
                gs = AnnotDraw::WithoutOpacities(store, gs);
                continue;
            }
            AnnotDraw::SetStateOpacity(store, gs, opacity);
        }
        return true;
    }
    // The content is read only when no state carries an opacity, since only then may an operator
    // have to be added.
    C::Operators ops = C::ReadOperators(slot->GetData(), store.GetFormat().versionCode, false);
    if (!slot->resources) slot->resources.New();
    const auto resources = slot->resources;
    if (resources.IsIndirect()) resources.SetModified();
    if (!resources->extGState) resources->extGState.New();
    // A state the content sets first (one faded before and shown at full
    // opacity since) takes the opacity itself, as a state set before it
    // would: fading again adds no state and no operator.
    if (!ops.empty() && ops.front()->GetType() == C::Code::gs) {
        const auto it = resources->extGState->entries.find(static_cast<const C::Operator_gs&>(*ops.front()).name);
        if (it != resources->extGState->entries.end() && it->second) {
            auto& gs = it->second;
            AnnotDraw::SetStateOpacity(store, gs, opacity);
            return true;
        }
    }
    // A name the content does not use yet, so its own states keep working.
    std::string name = "GS0";
    // Takes the first free number: with GS0 and GS1 in the resources the new state becomes GS2.
    for (int i = 1; resources->extGState->entries.count(name); ++i) name = "GS" + std::to_string(i);
    resources->extGState->entries[name] = AnnotDraw::OpacityState(store, opacity);
    ops.push_front(std::make_unique<C::Operator_gs>(name));
    slot->SetData(C::WriteOperators(ops, store.GetFormat().versionCode));
    return true;
}

// Walks the normal, rollover and down entries. What cannot be edited in place is rebuilt for the
// normal look and removed elsewhere. The new values come in as arguments because the annotation
// still holds the old ones at this point.
void IconAnnotation::EditAppearances(Change change, const ColorRGB& color, double opacity, const std::string& icon)
{
    EditRun run;
    run.shared = AnnotDraw::FormsOfOthers(page, annot);
    // Taking the colour away is not done in place: the normal look is rebuilt from the icon page
    // and the others are dropped. An icon change goes the same way through the default case.
    const bool hasColor = !color.noColor;
    const auto inPlace = [&](FormHandle& f) {
        switch (change) {
        case Change::Color: return hasColor && UpdateColorIn(f, color, run, 0);
        case Change::Opacity: return UpdateOpacityIn(f, opacity, run);
        default: return false;
        }
    };
    const auto rebuild = [&] { return CreateAppStm(icon, color, opacity); };
    // Marks the nearest indirect object that holds the changed reference: the state dictionary,
    // else the appearance dictionary, else the annotation itself. Marking a direct inner object
    // instead would leave its container looking unchanged.
    const auto markHolder = [&](const ADP::Memory::SwapablePtrBase* states) {
        if (states && states->IsIndirect()) static_cast<const ADP::Dictionary_Appearance::States&>(*states).SetModified();
        else if (annot->appearance.IsIndirect()) annot->appearance.SetModified();
        else Touch();
    };
    if (!annot->appearance) {
        // Built first, so a failing rebuild leaves the annotation without a change mark or an
        // empty appearance.
        const FormHandle made = rebuild();
        Touch();
        annot->appearance.New();
        annot->appearance->normal.Set<ADP::Stream_XObject_Form>(made);
        return;
    }
    const auto ap = annot->appearance;
    for (int which = 0; which < 3; ++which) {
        auto& entry = which == 0 ? ap->normal : which == 1 ? ap->rollover : ap->down;
        if (const auto states = entry.Get<IconStates>()) {
            // Only these two states are handled; entries under other names stay as they are.
            for (const char* state : {"On", "Off"}) {
                const bool on = std::string(state) == "On";
                auto& forms = states->entries;
                const auto it = forms.find(state);
                if (it == forms.end() || !it->second) {
                    // A missing On state of the normal entry is filled in. Any other missing state
                    // stays missing.
                    if (which == 0 && on) {
                        const FormHandle made = rebuild();
                        markHolder(&states);
                        forms[state] = made;
                    }
                    continue;
                }
                FormHandle f = it->second;
                const bool kept = inPlace(f);
                // A copied form is stored before the result is looked at, because the copy can be
                // made whether or not the edit succeeds.
                if (!(f == it->second)) {
                    markHolder(&states);
                    it->second = f;
                }
                if (kept) continue;
                if (which == 0 && on) {
                    const FormHandle made = rebuild();
                    markHolder(&states);
                    it->second = made;
                } else {
                    markHolder(&states);
                    // Erasing ends the use of this iterator; the next pass looks its state up
                    // afresh.
                    forms.erase(it);
                }
            }
        } else if (FormHandle f = entry.Get<ADP::Stream_XObject_Form>()) {
            const FormHandle before = f;
            const bool kept = inPlace(f);
            // Edited in place under the same handle: the reference has not changed, so its holder
            // needs no mark.
            if (kept && f == before) continue;
            if (kept) {
                markHolder(nullptr);
                entry.Set<ADP::Stream_XObject_Form>(f);
            } else if (which == 0) {
                const FormHandle made = rebuild();
                markHolder(nullptr);
                entry.Set<ADP::Stream_XObject_Form>(made);
            } else {
                markHolder(nullptr);
                entry.Reset();
            }
        } else if (which == 0) {
            // A normal entry that is neither a form nor a state dictionary gets a new form. Empty
            // rollover and down entries stay empty.
            const FormHandle made = rebuild();
            markHolder(nullptr);
            entry.Set<ADP::Stream_XObject_Form>(made);
        }
    }
}

void IconAnnotation::SetColor(const ColorRGB& color)
{
    RequireOwn(names.setColor);
    if (color == GetColor()) return;
    // Runs before the base stores the colour, so a repeated call after an exception is not cut
    // short by the equality test above.
    EditAppearances(Change::Color, color, GetOpacity(), GetIcon());
    Annotation::SetColor(color);
}

void IconAnnotation::SetOpacity(double opacity)
{
    const char* fn = names.setOpacity;
    RequireOwn(fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    if (opacity == GetOpacity()) return;
    // The colour passed along matters only if an entry has to be rebuilt; the in-place path uses
    // the opacity alone.
    EditAppearances(Change::Opacity, GetColor(), opacity, GetIcon());
    MarkupAnnotation::SetOpacity(opacity);
}

void IconAnnotation::SetIcon(const std::string& icon)
{
    const char* fn = names.setIcon;
    RequireOwn(fn);
    if (icon.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (icon == GetIcon()) return;
    // A name with no icon document fails here, with nothing changed.
    (void)GetExtPDFResDoc(own, icon, 0);
    EditAppearances(Change::Icon, GetColor(), GetOpacity(), icon);
    Touch();
    if (own == ADP::Text) annot->text.icon = icon;
    else annot->fileAttachment.icon = icon;
    SetModificationDate();
}

// Draws directly from the icon page and stores nothing in the annotation. Without an area the
// annotation's own rectangle is the target, and without a rotation the angle is 0.
bool IconAnnotation::RenderMissing(Rendering::Renderer& renderer, std::int32_t kind, const AnnotRect* area,
                                   const AnnotRotation* rotation)
{
    RequireAnnot(names.renderMissing);
    C::Operators ops;
    AnnotRect box;
    try {
        GetExtPDFResContent(own, GetIcon(), kind, ops, box);
    } catch (const Bast::Errors& e) {
        // Only a missing icon document, judged by the last error in the chain, becomes a plain
        // false. Other failures are passed on.
        if (!e.empty() && e.back().code == Bast::GetErrorCodeName(Bast::externalResourceNotFound)) return false;
        throw;
    }
    IconRecolor(ops, GetColor(), names.renderMissing);
    const AnnotRect target = area ? *area : GetRect();
    // An empty box could not be scaled onto the target. The negated test also catches NaN.
    if (!(box.x1 - box.x0 > 0) || !(box.y1 - box.y0 > 0)) return false;
    // The icon page's box onto the target, x and y scaled on their own; a
    // target so large that the scale is not finite draws nothing.
    Bast::SimpleMatrix<UserSpace, UserSpace> place;
    try {
        place = Bast::SimpleMatrix<UserSpace, UserSpace>::FromRects(box, target);
    } catch (const Bast::Errors&) {
        return false;
    }
    ops.push_front(std::make_unique<C::Operator_cm>(
        std::array<double, 6>{place.a, place.b, place.c, place.d, place.e, place.f}));
    const std::int16_t angle = rotation ? rotation->Get() : 0;
    // Brings a negative angle into positive range before the unsigned cast: -90 becomes 270.
    const std::uint16_t turn = static_cast<std::uint16_t>(angle < 0 ? angle + 360 : angle);
    renderer.Render(core, {target.x0, target.y0, target.x1, target.y1}, turn, Rendering::Renderer::kAppearanceClipRounding, ops, {},
                    static_cast<const Rendering::Renderer::RenderOptions*>(AnnotRenderOptions()), nullptr, nullptr);
    return true;
}

}  // namespace Corvane::Varn::DAL
