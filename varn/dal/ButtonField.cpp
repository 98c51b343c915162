// The values of check boxes and radio buttons: on-state names, checked
// state, setting and resetting across the field's widgets, flags and the
// group listing. Their drawing is ButtonLook.cpp.
#include "varn/dal/ButtonField.h"

#include <map>
#include <set>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/FormField.h"
#include "varn/adp/PageTree.h"
#include "varn/dal/Core.h"
#include "varn/dal/FormFields.h"

namespace Corvane::Varn::DAL {

namespace {

using ButtonNameH = ADP::Memory::SwapablePtr<ADP::Name>;
using ButtonStates = ADP::Dictionary_Appearance::StateForms;
using ButtonEntry = ADP::Dictionary_Appearance::Appearances;

// Bits of the field flags as GetInheritedFlags returns them, in PDF's counting from 1: positions
// 1, 15 and 26.
constexpr std::uint32_t kButtonReadOnly = 0x1, kButtonNoToggleToOff = 0x4000, kButtonUnison = 0x2000000;
const std::string kButtonOff = "Off";

// The field and its ancestors, nearest first; a cycle or a chain past the
// cap raises ERR_PDF_STRUCTURE.
std::vector<FieldHandle> ButtonChain(const FieldHandle& field, const char* fn)
{
    std::vector<FieldHandle> chain;
    std::set<const void*> seen;
    FieldHandle at = field;
    while (at) {
        // Nodes are told apart by their representation, so two handles to one dictionary count as
        // the same node. A null field gives an empty chain.
        if (!seen.insert(at.GetRep()).second || chain.size() >= ADP::kMaxFieldDepth)
            CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Parent");
        chain.push_back(at);
        FieldHandle next = at->parent;
        at = next;
    }
    return chain;
}

// The name form of V (dv false) or DV of one dictionary, or null.
const std::string* ButtonNameOf(const FieldHandle& node, bool dv, std::string& keep)
{
    // The returned pointer points into keep, so it holds only until keep is used again or goes
    // away. A value that is not a name, such as a string, counts as absent, and keep is then left
    // alone.
    const auto d = node.operator->();
    const ButtonNameH n = (dv ? d->defaultValue : d->value).Get<ADP::Name>();
    if (!n) return nullptr;
    keep = n->value;
    return &keep;
}

ButtonNameH ButtonNewName(const std::string& text)
{
    return ButtonNameH::Make(std::make_unique<ADP::Name>(text));
}

// The first key other than Off of a state dictionary, in byte order.
bool ButtonFirstOnKey(const ButtonEntry& entry, std::string& out)
{
    // An entry that is a single stream has no state names and gives false. With the keys "Off" and
    // "Yes" the result is "Yes".
    const auto states = entry.Get<ButtonStates>();
    if (!states) return false;
    for (const auto& [name, f] : states->entries)
        if (name != kButtonOff) {
            out = name;
            return true;
        }
    return false;
}

bool ButtonValidUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        // The cast matters: where char is signed, bytes from 0x80 up would be negative and pass as
        // ASCII in the test below.
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        // The lead byte gives n, the number of bytes that must follow, and its own payload bits.
        // C3 A9 has n = 1 and becomes 3 << 6 | 0x29 = 0xE9.
        if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
        else return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        // The smallest code point that needs n following bytes. Anything lower is an overlong
        // form: C0 80 decodes to 0, below 0x80, and is refused. Surrogates and values past
        // 0x10FFFF are refused too.
        static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// The on-state names of either kind (radio: the radio button's rules).
StateButton::StateNames ButtonNames(const FieldHandle& field, const FieldHandle& widget, bool radio, const char* fn)
{
    // The result holds one or two names: front() is the export value, back() the appearance state
    // that shows the widget on. Opt is tried first, then V for check boxes, then the widget's AS,
    // then the first on key of its appearances, then a default. Since V and AS take part, names
    // must be read before either is changed.
    if (!field || !widget) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    for (const FieldHandle& at : ButtonChain(field, fn)) {
        const auto opt = at->options;
        if (!opt) continue;
        const std::vector<FieldHandle> all = StateButton::GetAllWidgets(field);
        const std::size_t count = opt->items.size();
        // Opt is matched to the widgets by position, so a different count makes every position
        // doubtful and raises an error.
        if (count != all.size())
            CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(static_cast<unsigned long>(all.size())),
                          Bast::ToWStr(static_cast<unsigned long>(count)));
        for (std::size_t i = 0; i < all.size(); ++i) {
            // A null kid is passed over but keeps its position, so the index still fits Opt.
            if (!all[i] || all[i].GetRep() != widget.GetRep()) continue;
            const auto text = opt->items[i].first;
            if (!text) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(static_cast<unsigned long>(i)));
            // With "Red" as the Opt text of the third widget the names are "Red" and "2": the text
            // is exported, the index names the state.
            return {Bast::U16ToU8(text->text), std::to_string(i)};
        }
    }
    std::string keep;
    if (!radio) {
        // The field's V names the on state of a widget that can show it: one
        // whose state dictionaries hold it, or that has none. A kid with an
        // on state of its own keeps it.
        const std::string* v = ButtonNameOf(field, false, keep);
        if (v && *v != kButtonOff && !v->empty()) {
            bool any = false, holds = false;
            if (const auto ap = widget->appearance)
                for (const ButtonEntry* entry : {&ap->normal, &ap->rollover, &ap->down})
                    if (const auto states = entry->Get<ButtonStates>()) {
                        any = true;
                        holds = holds || states->entries.count(*v) != 0;
                    }
            // With V "A" and a widget whose only on state is "B", any is true and holds is false,
            // so the search goes on and ends at "B".
            if (holds || !any) return {*v};
        }
    }
    // An AS of Off says nothing about the on state, so the appearance keys are asked next, in the
    // order normal, rollover, down.
    const std::string as = widget->appearanceState;
    if (!as.empty() && as != kButtonOff) return {as};
    if (const auto ap = widget->appearance) {
        std::string key;
        if (ButtonFirstOnKey(ap->normal, key) || ButtonFirstOnKey(ap->rollover, key) || ButtonFirstOnKey(ap->down, key))
            return {key};
    }
    if (!radio) return {"Yes"};
    // Without any name to go by, a radio button that is its own field is "1", and a kid takes its
    // index among the field's kids. A widget that is not among them raises an error.
    if (field.GetRep() == widget.GetRep()) return {"1"};
    const std::vector<FieldHandle> kids = GetFormFieldKids(field);
    for (std::size_t i = 0; i < kids.size(); ++i)
        if (kids[i] && kids[i].GetRep() == widget.GetRep()) return {std::to_string(i)};
    CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
}

}  // namespace

// ---------------------------------------------------------------- shared

StateButton::StateButton(Kind k, std::shared_ptr<Core> c, PageHandle p, FieldHandle f, FieldHandle w)
    : FormField(k, std::move(c), std::move(p), std::move(f), std::move(w))
{
}

StateButton::~StateButton() = default;

std::vector<FieldHandle> StateButton::GetAllWidgets(const FieldHandle& field)
{
    std::vector<FieldHandle> kids = GetFormFieldKids(field);
    // A field without kids is its own widget, so the list is never empty. Callers still have to
    // skip null handles in it.
    if (kids.empty()) kids.push_back(field);
    return kids;
}

std::wstring StateButton::NameText(const std::string& bytes)
{
    // Bytes that are not UTF-8 are read one character per byte. A lone E9 and the pair C3 A9
    // therefore give the same text, which is why default values are compared through this method
    // and not byte by byte.
    if (ButtonValidUtf8(bytes)) return Bast::U8ToU16(bytes);
    std::wstring out;
    out.reserve(bytes.size());
    for (const char c : bytes) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

StateButton::StateNames StateButton::GetOwnStateNames() const
{
    Validate();
    return NamesOf(GetFieldHandle(), GetWidgetHandle());
}

bool StateButton::IsChecked() const
{
    const StateNames names = GetOwnStateNames();
    const std::vector<FieldHandle> chain = GetFieldChain(FnName("IsChecked"));
    std::string keep;
    // The nearest V decides alone, even when it is Off. It names a state, so it is compared byte
    // for byte with back(). DV, asked only when no V is found, is compared with the export value
    // in front(). The widget's AS counts last.
    for (const FieldHandle& at : chain)
        if (const std::string* v = ButtonNameOf(at, false, keep)) return *v == names.back();
    for (const FieldHandle& at : chain)
        if (const std::string* v = ButtonNameOf(at, true, keep)) return NameText(*v) == NameText(names.front());
    const std::string as = GetWidgetHandle()->appearanceState;
    return !as.empty() && as == names.back();
}

bool StateButton::IsDefaultChecked() const
{
    const StateNames names = GetOwnStateNames();
    std::string keep;
    for (const FieldHandle& at : GetFieldChain(FnName("IsDefaultChecked")))
        if (const std::string* v = ButtonNameOf(at, true, keep)) return NameText(*v) == NameText(names.front());
    // No default anywhere in the chain means not checked; V and AS are not asked.
    return false;
}

// This differs from GetOnStateValue only when two names exist: Opt text "Red" at index 2 gives
// "Red" here and "2" there.
std::wstring StateButton::GetExportValue() const { return NameText(GetOwnStateNames().front()); }

std::wstring StateButton::GetOnStateValue() const { return NameText(GetOwnStateNames().back()); }

bool StateButton::HasValue() const
{
    Validate();
    const std::vector<FieldHandle> chain = GetFieldChain(FnName("HasValue"));
    std::string keep;
    // The whole chain is searched for V and then for DV, so a default alone already counts as a
    // value.
    for (const bool dv : {false, true})
        for (const FieldHandle& at : chain)
            if (ButtonNameOf(at, dv, keep)) return true;
    return false;
}

// Carries out a finished plan. A null value leaves V untouched. The plan has to be complete before
// the call, because the names in it may depend on the V and AS that are overwritten here.
void StateButton::ApplyStates(const std::string* value, const std::vector<StateChange>& changes)
{
    const FieldHandle& field = GetFieldHandle();
    if (value) {
        field.SetModified();
        field->value.Set<ADP::Name>(ButtonNewName(*value));
    }
    for (const StateChange& c : changes) {
        const FieldHandle& w = c.widget;
        const std::string before = w->appearanceState;
        if (before != c.state) {
            // A single stream shows whatever state it was built for: it
            // becomes that state's entry, so that the new state can show.
            if (const auto ap = w->appearance) {
                const auto a = ap.operator->();
                for (ButtonEntry* entry : {&a->normal, &a->rollover, &a->down}) {
                    const FormHandle one = entry->Get<ADP::Stream_XObject_Form>();
                    if (!one) continue;
                    // The change is marked on the object that holds the entry: the appearance
                    // dictionary when it is indirect, else the widget it is part of.
                    if (ap.IsIndirect()) ap.SetModified();
                    else w.SetModified();
                    ADP::Memory::SwapablePtr<ButtonStates> states;
                    states.New();
                    // The stream is filed under the state shown so far, with a missing AS counting
                    // as Off. Going from no AS to "Yes", a single normal stream becomes the "Off"
                    // entry, and the streams for both states are seen to below.
                    states->entries[before.empty() ? kButtonOff : before] = one;
                    entry->Set<ButtonStates>(states);
                }
            }
            w.SetModified();
            w->appearanceState = c.state;
        }
        // This runs for widgets whose state did not change as well, so both states are dealt with
        // for each entry of the plan.
        MakeStateAppStms(false, w, false, kButtonOff);
        MakeStateAppStms(false, w, true, c.onState);
    }
}

// Removes V from the field and its ancestors and returns false when none of them has one as a
// name. Without resetShared, an ancestor's V is first copied to its other kids, so that only this
// field loses the value: with V "A" on a parent of X and Y, resetting X gives Y its own "A".
bool StateButton::ClearValues(bool resetShared, const char* fn)
{
    const std::vector<FieldHandle> chain = GetFieldChain(fn);
    std::string keep;
    // Every sibling is checked before anything changes.
    bool any = false;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (!ButtonNameOf(chain[i], false, keep)) continue;
        any = true;
        // The field itself (i of 0) needs no check, since it has no siblings to protect at its own
        // level.
        if (resetShared || i == 0) continue;
        for (const FieldHandle& kid : GetFormFieldKids(chain[i]))
            if (kid && kid.GetRep() != chain[i - 1].GetRep() && GetFormFieldNodeKind(kid) == 2)
                CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    }
    if (!any) return false;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::string* v = ButtonNameOf(chain[i], false, keep);
        if (!v) continue;
        const std::string value = *v;
        if (!resetShared && i > 0)
            for (const FieldHandle& kid : GetFormFieldKids(chain[i])) {
                // chain[i - 1] is the kid on the way down to this field, the one being reset, so
                // it must not receive the value.
                if (!kid || kid.GetRep() == chain[i - 1].GetRep()) continue;
                std::string own;
                if (ButtonNameOf(kid, false, own)) continue;  // its own value stays
                kid.SetModified();
                kid->value.Set<ADP::Name>(ButtonNewName(value));
            }
        chain[i].SetModified();
        chain[i]->value.Reset();
    }
    return true;
}

void StateButton::ResetToDefault(bool resetShared, const char* fn)
{
    Validate();
    const FieldHandle& field = GetFieldHandle();
    const FieldHandle& own = GetWidgetHandle();
    std::string dv;
    bool hasDefault = false;
    // The nearest DV wins. If none is found, the widgets are planned as Off and V is only removed.
    for (const FieldHandle& at : GetFieldChain(fn))
        if (ButtonNameOf(at, true, dv)) {
            hasDefault = true;
            break;
        }
    // Every widget's names before anything changes (a check box reads its
    // on state from V). Radio buttons that share the default's export value
    // without RadiosInUnison are still one choice: only the first shows on,
    // the one V then names.
    const bool oneOn = GetKind() == RadioButtonKind && (GetInheritedFlags(field) & kButtonUnison) == 0;
    std::vector<StateChange> plan;
    // V starts as the default itself, which is what gets written when no widget matches it. A
    // match replaces it with that widget's state name: for Opt "Red", "Blue" and DV "Blue", V
    // becomes "1".
    std::string value = hasDefault ? dv : kButtonOff;
    bool found = false;
    for (const FieldHandle& w : GetAllWidgets(field)) {
        if (!w) continue;
        const StateNames theirs = w.GetRep() == own.GetRep() ? GetOwnStateNames() : NamesOf(field, w);
        bool on = hasDefault && dv != kButtonOff && NameText(dv) == NameText(theirs.front());
        if (on && found && oneOn) on = false;
        if (on && !found) {
            value = theirs.back();
            found = true;
        }
        plan.push_back({w, on ? theirs.back() : kButtonOff, theirs.back()});
    }
    // Kids that share an export value through Opt show on states of their
    // own, which no one V can name: the field is then left without V, and
    // the default tells each of them checked.
    bool oneName = true;
    // Two check boxes with the same Opt text "A" and DV "A" have the states "0" and "1". V could
    // name only one of them, so none is written, and IsChecked finds both through DV.
    for (const StateChange& c : plan)
        if (c.state != kButtonOff && c.state != value) oneName = false;
    // ClearValues stands first in the condition because it has to run in either case. The method
    // ends here only when there was neither a V nor a default.
    if (!ClearValues(resetShared, fn) && !hasDefault) return;
    ApplyStates(hasDefault && oneName ? &value : nullptr, plan);
}

void StateButton::OtherWidgetPages(const char* fn,
                                   const std::function<void(const PageHandle&, const FieldHandle&)>& take) const
{
    Validate();
    const FieldHandle& own = GetWidgetHandle();
    // One look at every page's Annots: widget to its first page.
    std::map<const void*, PageHandle> where;
    // emplace keeps the first page noted for a widget. The object's own page is noted before the
    // others, so it wins for widgets listed on several pages.
    const auto note = [&](const PageHandle& page) {
        if (!page) return;
        const auto annots = page->annots;
        if (!annots) return;
        for (const auto& item : annots->items)
            if (item.first) where.emplace(item.first.GetRep(), page);
    };
    note(GetPageHandle());
    for (const PageHandle& page : GetCore()->GetPages()) note(page);
    for (const FieldHandle& w : GetAllWidgets(GetFieldHandle())) {
        if (!w || w.GetRep() == own.GetRep()) continue;
        const auto it = where.find(w.GetRep());
        // A widget found on no page raises an error after earlier ones may already have been
        // passed to take, so a caller's list can be partly filled at that point. A direct widget
        // has no object number and is reported with an empty id.
        if (it == where.end()) {
            const COS::ObjID id = w.IsIndirect() ? w.GetObjID() : COS::ObjID();
            CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)),
                          Bast::ToWStr(static_cast<unsigned long>(id.generation)));
        }
        take(it->second, w);
    }
}

// Both states are redone, Off and the widget's own on state, whose name differs from widget to
// widget.
void StateButton::RebuildWidget(const FieldHandle& w)
{
    MakeStateAppStms(true, w, false, kButtonOff);
    MakeStateAppStms(true, w, true, NamesOf(GetFieldHandle(), w).back());
}

void StateButton::RebuildAll()
{
    for (const FieldHandle& w : GetAllWidgets(GetFieldHandle()))
        if (w) RebuildWidget(w);
}

// ---------------------------------------------------------------- setters

void StateButton::SetRect(const std::array<double, 4>& rect)
{
    Validate();
    // A check box takes the new size first: corners given the wrong way
    // round make a negative width or height, which the size refuses.
    if (GetKind() == CheckBoxKind && (rect[2] - rect[0] < 0 || rect[3] - rect[1] < 0))
        CORVANE_THROW(Bast::wrongParam, "Corvane::Bast::Size<class Corvane::Varn::UserSpace>::Size",
                      Bast::ToWStr(rect[2] - rect[0]), Bast::ToWStr(rect[3] - rect[1]));
    // The old rectangle has to be read before the base class replaces it. Only a new width or
    // height calls for new drawings: moving a 20 by 20 box elsewhere keeps them. A new size
    // rebuilds all widgets of the field.
    const std::array<double, 4> before = GetRect();
    FormField::SetRect(rect);
    if (before[2] - before[0] != rect[2] - rect[0] || before[3] - before[1] != rect[3] - rect[1]) RebuildAll();
}

bool StateButton::SetFontSize(double size)
{
    if (!FormField::SetFontSize(size)) return false;
    // The existing streams are changed in place where UpdateAppStms can do so; a widget for which
    // it returns false is rebuilt. When the base class reports no change, nothing is drawn.
    for (const FieldHandle& w : GetAllWidgets(GetFieldHandle()))
        if (w && !UpdateAppStms(w, size)) RebuildWidget(w);
    return true;
}

bool StateButton::SetFontColor(const ColorRGB& color)
{
    if (!FormField::SetFontColor(color)) return false;
    const std::vector<double> rgb{color.red, color.green, color.blue};
    for (const FieldHandle& w : GetAllWidgets(GetFieldHandle()))
        if (w && !UpdateAppStms(w, rgb)) RebuildWidget(w);
    return true;
}

bool StateButton::SetBorderStyle(std::int32_t style)
{
    // The base class stores the value first, so the rebuild comes after it, and an unchanged value
    // costs no rebuild. The border and background setters below follow the same pattern.
    const bool changed = FormField::SetBorderStyle(style);
    if (changed) RebuildAll();
    return changed;
}

bool StateButton::SetBorderColor(const ColorRGBOrNone& color)
{
    const bool changed = FormField::SetBorderColor(color);
    if (changed) RebuildAll();
    return changed;
}

bool StateButton::SetBorderWidth(double width)
{
    const bool changed = FormField::SetBorderWidth(width);
    if (changed) RebuildAll();
    return changed;
}

bool StateButton::SetBorderDashPattern(const DashPattern& pattern)
{
    const bool changed = FormField::SetBorderDashPattern(pattern);
    if (changed) RebuildAll();
    return changed;
}

bool StateButton::SetBGColor(const ColorRGBOrNone& color)
{
    const bool changed = FormField::SetBGColor(color);
    if (changed) RebuildAll();
    return changed;
}

// ---------------------------------------------------------------- check box

CheckBox::CheckBox(std::shared_ptr<Core> c, PageHandle p, FieldHandle f, FieldHandle w)
    : StateButton(CheckBoxKind, std::move(c), std::move(p), std::move(f), std::move(w))
{
}

CheckBox::~CheckBox() = default;

const char* CheckBox::FnName(const char* member) const
{
    // The map is static, so the returned pointers stay valid after the call. A member that is not
    // in the list gives just the class name, so a new method that passes its name here has to be
    // added to it.
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> m;
        for (const char* n : {"IsChecked", "IsDefaultChecked", "HasValue", "SetChecked", "Reset", "GetFieldsSameGroup",
                              "UpdateAppStm", "MakeStateAppStms", "CreateAppStm"})
            m[n] = std::string("Corvane::Varn::DAL::CheckBox::") + n;
        return m;
    }();
    const auto it = names.find(member);
    return it == names.end() ? "Corvane::Varn::DAL::CheckBox" : it->second.c_str();
}

StateButton::StateNames CheckBox::GetOnStateName(const FieldHandle& field, const FieldHandle& widget)
{
    // False selects the check box rules: V may name the on state, and "Yes" is the last resort.
    return ButtonNames(field, widget, false, "Corvane::Varn::DAL::CheckBox::GetOnStateName");
}

std::vector<StateButton::StateChange> CheckBox::PlanStates(bool on) const
{
    const FieldHandle& field = GetFieldHandle();
    const FieldHandle& own = GetWidgetHandle();
    const std::string value = GetOwnStateNames().back();
    std::vector<StateChange> out;
    for (const FieldHandle& w : GetAllWidgets(field)) {
        if (!w) continue;
        const std::string state = w.GetRep() == own.GetRep() ? value : GetOnStateName(field, w).back();
        // The widgets that share the value show on, every other one Off.
        out.push_back({w, on && state == value ? state : kButtonOff, state});
    }
    return out;
}

void CheckBox::SetChecked(bool checked)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::CheckBox::SetChecked";
    Validate();
    // A read-only field refuses the call even when the asked state is the present one.
    if (GetInheritedFlags(GetFieldHandle()) & kButtonReadOnly) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (checked == IsChecked()) return;
    const std::vector<StateChange> plan = PlanStates(checked);  // every name first
    // The name is fetched before ApplyStates, since it may come from the very V that is replaced.
    // Unchecking writes Off as V and does not remove it.
    const std::string value = checked ? GetOwnStateNames().back() : kButtonOff;
    ApplyStates(&value, plan);
}

void CheckBox::Reset(bool resetShared)
{
    ResetToDefault(resetShared, "Corvane::Varn::DAL::CheckBox::Reset");
}

void CheckBox::GetFieldsSameGroup(std::vector<std::shared_ptr<CheckBox>>& list) const
{
    list.clear();
    OtherWidgetPages("Corvane::Varn::DAL::CheckBox::GetFieldsSameGroup",
                     [&](const PageHandle& page, const FieldHandle& w) {
                         // Each entry shares this object's field and differs in its widget and
                         // page. This object itself is not in the list.
                         list.push_back(std::make_shared<CheckBox>(GetCore(), page, GetFieldHandle(), w));
                     });
}

// ---------------------------------------------------------------- radio button

RadioButton::RadioButton(std::shared_ptr<Core> c, PageHandle p, FieldHandle f, FieldHandle w)
    : StateButton(RadioButtonKind, std::move(c), std::move(p), std::move(f), std::move(w))
{
}

RadioButton::~RadioButton() = default;

const char* RadioButton::FnName(const char* member) const
{
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> m;
        for (const char* n : {"IsChecked", "IsDefaultChecked", "HasValue", "SetChecked", "Reset", "GetFieldsSameGroup",
                              "UpdateAppStm", "MakeStateAppStms", "CreateAppStm"})
            m[n] = std::string("Corvane::Varn::DAL::RadioButton::") + n;
        return m;
    }();
    const auto it = names.find(member);
    return it == names.end() ? "Corvane::Varn::DAL::RadioButton" : it->second.c_str();
}

StateButton::StateNames RadioButton::GetOnStateName(const FieldHandle& field, const FieldHandle& widget)
{
    // True selects the radio button rules: V is not asked for the name, and an index or "1" is the
    // last resort.
    return ButtonNames(field, widget, true, "Corvane::Varn::DAL::RadioButton::GetOnStateName");
}

std::vector<StateButton::StateChange> RadioButton::PlanStates(bool on) const
{
    const FieldHandle& field = GetFieldHandle();
    const FieldHandle& own = GetWidgetHandle();
    const StateNames names = GetOwnStateNames();
    const bool unison = (GetInheritedFlags(field) & kButtonUnison) != 0;
    std::vector<StateChange> out;
    for (const FieldHandle& w : GetAllWidgets(field)) {
        if (!w) continue;
        if (w.GetRep() == own.GetRep()) {
            // The button's own widget is planned even if it already shows the state. The others
            // join only when their state changes.
            out.push_back({w, on ? names.back() : kButtonOff, names.back()});
            continue;
        }
        const StateNames theirs = GetOnStateName(field, w);
        std::string target;
        // Partners are found by export value, but each goes on under its own state name. With Opt
        // "A", "B", "A" in unison, selecting the first shows "0", Off and "2"; without unison the
        // third goes Off as well.
        if (unison && theirs.front() == names.front()) target = on ? theirs.back() : kButtonOff;
        else if (on) target = kButtonOff;
        else continue;  // switching off leaves the others
        if (w->appearanceState == target) continue;
        out.push_back({w, target, theirs.back()});
    }
    return out;
}

void RadioButton::SetChecked(bool checked)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::RadioButton::SetChecked";
    Validate();
    const std::uint32_t flags = GetInheritedFlags(GetFieldHandle());
    if (flags & kButtonReadOnly) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (checked == IsChecked()) return;
    // Tested after the comparison above, so unchecking a button that is already off passes quietly
    // even where switching off is forbidden.
    if (!checked && (flags & kButtonNoToggleToOff)) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    const std::vector<StateChange> plan = PlanStates(checked);
    const std::string value = checked ? GetOwnStateNames().back() : kButtonOff;
    ApplyStates(&value, plan);
}

void RadioButton::Reset(bool resetShared)
{
    ResetToDefault(resetShared, "Corvane::Varn::DAL::RadioButton::Reset");
}

void RadioButton::GetFieldsSameGroup(std::vector<std::shared_ptr<RadioButton>>& list) const
{
    list.clear();
    OtherWidgetPages("Corvane::Varn::DAL::RadioButton::GetFieldsSameGroup",
                     [&](const PageHandle& page, const FieldHandle& w) {
                         list.push_back(std::make_shared<RadioButton>(GetCore(), page, GetFieldHandle(), w));
                     });
}

bool RadioButton::GetFlag(Flag flag) const
{
    // These two flags are read from the field's flags through their masks; the rest belong to the
    // base class.
    if (flag == NoToggleToOff || flag == RadiosInUnison) return GetFieldFlag(kFlagMasks[flag]);
    return FormField::GetFlag(flag);
}

void RadioButton::SetFlag(Flag flag, bool value)
{
    Validate();
    if (flag != NoToggleToOff && flag != RadiosInUnison) {
        FormField::SetFlag(flag, value);
        return;
    }
    if (GetFlag(flag) == value) return;
    if (flag == NoToggleToOff) {
        SetFieldFlag(kFlagMasks[flag], value);
        return;
    }
    // Unison changes which widgets show on, not V: the names first. The
    // partners of a selected widget come on with it; an unselected widget
    // has none to bring on (V must go on naming what is shown).
    const FieldHandle& field = GetFieldHandle();
    const FieldHandle& own = GetWidgetHandle();
    // Names and checked state are taken while flag and AS are still unchanged, because both may be
    // read from what changes below.
    const StateNames names = GetOwnStateNames();
    const bool selected = IsChecked();
    std::vector<std::pair<FieldHandle, std::string>> shown;
    for (const FieldHandle& w : GetAllWidgets(field)) {
        if (!w) continue;
        const StateNames theirs = GetOnStateName(field, w);
        if (value && selected && theirs.front() == names.front()) shown.emplace_back(w, theirs.back());
        else if (!value && w.GetRep() != own.GetRep() && theirs == names) shown.emplace_back(w, kButtonOff);
    }
    // The flag is set after all widgets have been looked up, so a name that cannot be determined
    // raises before anything is modified. The loop after it then only switches AS; no streams are
    // built and V stays.
    SetFieldFlag(kFlagMasks[flag], value);
    for (const auto& [w, state] : shown) {
        if (w->appearanceState == state) continue;
        w.SetModified();
        w->appearanceState = state;
    }
}

}  // namespace Corvane::Varn::DAL
