// Combo boxes and list boxes: options, selections, defaults, flags, reset
// and their looks.
#include "varn/dal/ChoiceField.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/Document.h"
#include "varn/adp/FormField.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/FormFields.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
using ChoiceTextH = ADP::Memory::SwapablePtr<ADP::TextString>;
using ChoiceList = ADP::Dictionary_InteractiveForm_Field::TextList;
using ChoiceListH = ADP::Memory::SwapablePtr<ChoiceList>;

// Single bits, tested against the flags from GetInheritedFlags, so a bit set on a parent field
// counts too. PDF numbers bits from 1: 0x40000 is its bit 19.
constexpr std::uint32_t kChoiceReadOnly = 0x1, kChoiceMultiline = 0x1000, kChoiceEdit = 0x40000,
                        kChoiceSort = 0x80000, kChoiceMulti = 0x200000;

// Makes a new text object on each call, so two dictionaries given the same words do not share one
// object.
ChoiceTextH ChoiceNewText(const std::wstring& text)
{
    ChoiceTextH t;
    t.New();
    t->text = text;
    return t;
}

ChoiceListH ChoiceNewList(const std::vector<std::wstring>& texts)
{
    ChoiceListH list;
    FormField::WriteTextStrings(list, texts);
    return list;
}


// Lets the search and clear helpers run the same code over V and DV; dv true picks DV.
const ADP::Dictionary_InteractiveForm_Field::Value& ChoiceValueOf(const FieldHandle& node, bool dv)
{
    const auto d = node.Get();
    return dv ? d->defaultValue : d->value;
}

// What a dictionary holds as a value: an array (any length) or a text.
bool ChoiceHoldsValue(const FieldHandle& node, bool dv)
{
    const auto& v = ChoiceValueOf(node, dv);
    return v.Holds<ChoiceList>() || v.Holds<ADP::TextString>();
}

// The values of V (or DV) up the chain. nearest: the first dictionary that
// holds the key as an array or a text decides, so a field's own value wins
// over an inherited one (combo boxes). Otherwise the first array anywhere,
// else the first text (list boxes, which write arrays only). found false
// when neither is there.
std::vector<std::wstring> ChoiceFind(const std::vector<FieldHandle>& chain, bool dv, bool& found, bool& wasArray,
                                     bool nearest)
{
    // An empty result has two meanings that found tells apart: no key in the chain (false), or an
    // empty array stored there (true).
    found = false;
    wasArray = false;
    if (nearest) {
        // The chain starts at the field and goes up to its parents. With the text A on the field
        // and the array [B, C] on its parent, this search gives A.
        for (const FieldHandle& at : chain) {
            const auto& v = ChoiceValueOf(at, dv);
            if (const ChoiceListH list = v.Get<ChoiceList>()) {
                found = wasArray = true;
                return FormField::ReadTextStrings(list);
            }
            if (const ChoiceTextH t = v.Get<ADP::TextString>()) {
                found = true;
                return {t->text};
            }
        }
        return {};
    }
    // Arrays are looked for along the whole chain before texts are. With the text A on the field
    // and the array [B, C] on its parent, this search gives B and C, where the nearest search
    // gives A.
    for (const FieldHandle& at : chain)
        if (const ChoiceListH list = ChoiceValueOf(at, dv).Get<ChoiceList>()) {
            found = wasArray = true;
            return FormField::ReadTextStrings(list);
        }
    for (const FieldHandle& at : chain)
        if (const ChoiceTextH t = ChoiceValueOf(at, dv).Get<ADP::TextString>()) {
            found = true;
            return {t->text};
        }
    return {};
}

// Clears V (and I) up the chain, copying an inherited value into the other
// kids that hold none of their own when resetShared is false. holds tells
// which values count; nearest picks the default as ChoiceFind does. Every
// sibling is checked before anything changes.
bool ChoiceClear(const std::vector<FieldHandle>& chain, bool resetShared, const char* fn,
                 const std::function<bool(const FieldHandle&)>& holds, bool nearest)
{
    // The first pass only looks. A sibling of node kind 2 stops the call here, before the first
    // SetModified, so a refused reset leaves the tree as it was. The field itself (i of 0) has no
    // value to hand on, and with resetShared nothing is copied, so neither needs the check.
    bool any = false;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (!holds(chain[i])) continue;
        any = true;
        if (resetShared || i == 0) continue;
        for (const FieldHandle& kid : GetFormFieldKids(chain[i]))
            if (kid && kid.GetRep() != chain[i - 1].GetRep() && GetFormFieldNodeKind(kid) == 2)
                CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const FieldHandle& node = chain[i];
        if (!holds(node)) continue;
        // chain[i - 1] is the kid through which the field is reached, so it gets no copy. If the
        // parent holds A and has the kids F and G with no value of their own, resetting F writes A
        // into G and then takes it off the parent.
        if (!resetShared && i > 0) {
            const auto& v = ChoiceValueOf(node, false);
            const ChoiceListH list = v.Get<ChoiceList>();
            const ChoiceTextH text = v.Get<ADP::TextString>();
            for (const FieldHandle& kid : GetFormFieldKids(node)) {
                if (!kid || kid.GetRep() == chain[i - 1].GetRep()) continue;
                if (ChoiceHoldsValue(kid, false)) continue;  // its own value stays
                kid.SetModified();
                // The kid gets new objects rather than the parent's handle, so a later change to
                // one kid's value does not reach its siblings.
                if (list) kid->value.Set<ChoiceList>(ChoiceNewList(FormField::ReadTextStrings(list)));
                else if (text) kid->value.Set<ADP::TextString>(ChoiceNewText(text->text));
            }
        }
        // Comes after the copying, which still reads the value of this node.
        node.SetModified();
        node->value.Reset();
        node->selected.clear();
    }
    // The field takes its default as its value: a copy of the nearest DV.
    bool found = false, wasArray = false;
    // The clearing above does not touch DV, so it can be looked up now. It may come from a parent,
    // but the copy is stored on the field itself, in the same shape: an array stays an array and a
    // text stays a text.
    const std::vector<std::wstring> dv = ChoiceFind(chain, true, found, wasArray, nearest);
    if (found) {
        chain[0].SetModified();
        // The text branch may use front() because ChoiceFind returns exactly one entry when it
        // finds a text.
        if (wasArray) chain[0]->value.Set<ChoiceList>(ChoiceNewList(dv));
        else chain[0]->value.Set<ADP::TextString>(ChoiceNewText(dv.front()));
    }
    return any || found;
}

// The widget frame, then text set by the type setter in the working box.
void ChoiceAppendText(C::Operators& ops, const FormField::AppStmLook& look, Helpers::TypeSetter::Options& o)
{
    // BuildAppStm has already put the frame into ops. The text is appended after it and so is
    // painted over the background.
    Helpers::TypeSetter setter(o);
    setter.GenerateOps(ops);
    (void)look;
}

// The box is in the form's own space and starts at 0,0. A look of 10..110 by 20..40 with b of 1
// and a bottom of 4 gives the box (0,0,100,20) and the insets (1,4,-1,-4). An empty colour turns
// into the single component 0, which is black in gray.
Helpers::TypeSetter::Options ChoiceSetterOptions(const FormField::AppStmLook& look, const std::wstring& text,
                                                 double bottom)
{
    Helpers::TypeSetter::Options o;
    o.SetBox({0, 0, look.x1 - look.x0, look.y1 - look.y0})
        .SetInsets({look.b, bottom, -look.b, -bottom})
        .SetFont(look.font)
        .SetFallback(look.fallback)
        .SetFontName(look.fontName)
        .SetFontSize(look.fontSize)
        .SetColor(look.color.empty() ? std::vector<double>{0} : look.color)
        .SetText(text)
        .SetMultiline(false);
    return o;
}

// Fields whose widgets are kids: the other widgets, each an object of T.
template <class T>
std::vector<std::shared_ptr<T>> ChoiceOtherWidgets(const T& self)
{
    std::vector<std::shared_ptr<T>> out;
    const FieldHandle& field = self.GetFieldHandle();
    const FieldHandle& widget = self.GetWidgetHandle();
    // Field and widget are one dictionary here, so there are no kids to redraw.
    if (field.GetRep() == widget.GetRep()) return out;
    const auto page = self.GetPage()->GetHandle();
    for (const FieldHandle& kid : GetFormFieldKids(field)) {
        // Skips empty kids, this widget itself, direct objects, and kids that are fields rather
        // than widgets.
        if (!kid || kid.GetRep() == widget.GetRep() || !kid.IsIndirect() || !kid->IsWidget()) continue;
        // Each object shares the field and differs in its widget, so it builds its look with that
        // widget's own size. A kid without a page entry is taken to be on this widget's page.
        out.push_back(std::make_shared<T>(self.GetPage()->GetCore(), kid->page ? FormField::PageHandle(kid->page) : page,
                                          field, kid));
    }
    return out;
}

}  // namespace

// ================================================================ options

// ================================================================ combo box

bool ComboBoxSelection::operator==(const ComboBoxSelection& o) const
{
    // Only the member that the kind uses is compared: a leftover text in a selection by index, or
    // a leftover index beside free text, makes no difference.
    if (kind != o.kind) return false;
    switch (kind) {
    case 0: return true;
    case 1: return index == o.index;
    case 2: return Bast::WStrToUtf16(text) == Bast::WStrToUtf16(o.text);
    default:
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::ComboBox::Selection::operator ==",
                      Bast::ToWStr(static_cast<int>(kind)));
    }
}

ComboBox::ComboBox(std::shared_ptr<Core> c, PageHandle p, FieldHandle f, FieldHandle w)
    : ChoiceFieldBase(ComboBoxKind, std::move(c), std::move(p), std::move(f), std::move(w))
{
}

ComboBox::~ComboBox() = default;

std::vector<ComboBox::Option> ComboBox::GetOptions() const
{
    Validate();
    const FieldHandle& field = GetFieldHandle();
    // Indexes handed out or taken by this class count in the order returned here, which is the
    // sorted one when the sort flag is set.
    return ReadOptions(field, (GetInheritedFlags(field) & kChoiceSort) != 0);
}

void ComboBox::SetOptions(std::vector<Option> options)
{
    Validate();
    // Sorting comes before the comparison, so the same options handed over in another order are
    // seen as no change.
    if (GetInheritedFlags(GetFieldHandle()) & kChoiceSort) SortOptions(options);
    if (options == GetOptions()) return;
    WriteOptions(GetFieldHandle(), options);
    // Both calls follow the write because the look is drawn from the stored options. Reset returns
    // early when the chain holds neither V nor DV, so it can't stand in for Rebuild.
    Rebuild();
    Reset(false);
}

namespace {

// A combo box's value: one text, from the nearest dictionary that holds the
// key, as a text or a one-entry array (an array of another length is no
// value). found tells whether the key was there at all.
bool ComboFind(const std::vector<FieldHandle>& chain, bool dv, std::wstring& value, bool& found)
{
    bool wasArray = false;
    const std::vector<std::wstring> values = ChoiceFind(chain, dv, found, wasArray, true);
    // With the array [A, B] this returns false while found stays true. GetSelection needs that
    // difference: a V it can't use does not bring in the default.
    if (!found || values.size() != 1) return false;
    value = values.front();
    return true;
}

// Compares export values, not the shown texts, and the first match wins: with the export values 1,
// 2, 2 the value 2 gives index 1. Without a match the result is -1.
std::int32_t ComboIndexOf(const std::vector<ComboBox::Option>& options, const std::wstring& value)
{
    const std::u16string v = Bast::WStrToUtf16(value);
    for (std::size_t i = 0; i < options.size(); ++i)
        if (Bast::WStrToUtf16(options[i].exportValue) == v) return static_cast<std::int32_t>(i);
    return -1;
}

}  // namespace

ComboBox::Selection ComboBox::GetSelection() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ComboBox::GetSelection";
    const std::vector<Option> options = GetOptions();
    // Without options there is no selection, even if V holds a text and the field can be edited.
    if (options.empty()) return {};
    bool found = false;
    std::wstring value;
    if (ComboFind(GetFieldChain(fn), false, value, found)) {
        const std::int32_t i = ComboIndexOf(options, value);
        // A value that matches an option is reported by its index, also in an editable field. Free
        // text is reported only when no option matches and the edit flag is set.
        if (i >= 0) return {1, i, {}};
        if (GetInheritedFlags(GetFieldHandle()) & kChoiceEdit) return {2, -1, value};
        return {};
    }
    // The default counts only when V is absent from the whole chain, not when V is there in a
    // shape that gives no value.
    if (found) return {};
    return GetDefaultAsSelection();
}

// Gives -1 in three cases: no options, no usable DV, or a DV that matches no option.
// SetDefaultSelection relies on that -1 when it compares.
std::int32_t ComboBox::GetDefaultSelection() const
{
    const std::vector<Option> options = GetOptions();
    if (options.empty()) return -1;
    bool found = false;
    std::wstring value;
    if (!ComboFind(GetFieldChain("Corvane::Varn::DAL::ComboBox::GetDefaultSelection"), true, value, found)) return -1;
    return ComboIndexOf(options, value);
}

ComboBox::Selection ComboBox::GetDefaultAsSelection() const
{
    const std::int32_t d = GetDefaultSelection();
    return d >= 0 ? Selection{1, d, {}} : Selection{};
}

void ComboBox::SetSelection(const Selection& selection)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ComboBox::SetSelection";
    Validate();
    const FieldHandle& field = GetFieldHandle();
    const std::uint32_t flags = GetInheritedFlags(field);
    if (flags & kChoiceReadOnly) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (selection.kind == 2 && !(flags & kChoiceEdit)) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (selection.kind < 0 || selection.kind > 2)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(selection.kind)));
    const std::vector<Option> options = GetOptions();
    // The cast folds the negative case into the upper bound check: -1 becomes 4294967295, which is
    // past the end of the options.
    const auto index = static_cast<std::uint32_t>(selection.index);
    if (selection.kind == 1 && index >= options.size())
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(index)),
                      Bast::ToWStr(static_cast<unsigned long>(options.size())));
    // GetSelection falls back to DV, so picking the option that already shows as the default
    // writes no V.
    if (selection == GetSelection()) return;
    // The lambda runs inside ChangeAndShow, after the new looks have been built, so a failure in
    // building them leaves the value alone.
    ChangeAndShow(selection, [&] {
        field.SetModified();
        const auto d = field.operator->();
        d->selected.clear();
        if (selection.kind == 0) d->value.Reset();
        else d->value.Set<ADP::TextString>(ChoiceNewText(selection.kind == 1 ? options[index].exportValue : selection.text));
    });
}

void ComboBox::SetDefaultSelection(std::uint32_t index)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ComboBox::SetDefaultSelection";
    Validate();
    const std::vector<Option> options = GetOptions();
    // 0xFFFFFFFF is the one index past the end that is let through: it takes the default away.
    if (index != 0xFFFFFFFFu && index >= options.size())
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(index)),
                      Bast::ToWStr(static_cast<unsigned long>(options.size())));
    // As a signed number 0xFFFFFFFF is -1, the same value GetDefaultSelection gives for no
    // default, so removing a default that isn't there ends here.
    if (static_cast<std::int32_t>(index) == GetDefaultSelection()) return;
    const FieldHandle& field = GetFieldHandle();
    field.SetModified();
    if (index == 0xFFFFFFFFu) field->defaultValue.Reset();
    else field->defaultValue.Set<ADP::TextString>(ChoiceNewText(options[index].exportValue));
    // The field drops its current value and takes the new default, so a value the user had chosen
    // is lost at this point.
    Reset(false);
}

bool ComboBox::GetFlag(Flag flag) const
{
    switch (flag) {
    case DoNotSpellCheck:
    case Edit:
    case Sort:
    case CommitOnSelChange: return GetFieldFlag(kFlagMasks[flag]);
    default: return FormField::GetFlag(flag);
    }
}

void ComboBox::SetFlag(Flag flag, bool value)
{
    Validate();
    switch (flag) {
    case DoNotSpellCheck:
    case CommitOnSelChange:
        SetFieldFlag(kFlagMasks[flag], value);
        return;
    case Edit: {
        if (GetFlag(flag) == value) return;
        // Must be read while the edit flag is still set: afterwards GetSelection would no longer
        // report free text, and there would be no way to tell that it was there.
        const Selection before = GetSelection();
        SetFieldFlag(kFlagMasks[flag], value);
        // Free text comes back with index -1. It can't stay in a field that is no longer editable,
        // so the field goes back to its default; a chosen option is kept.
        if (!value && before.index == -1) Reset(false);
        return;
    }
    case Sort: {
        if (GetFlag(flag) == value) return;
        std::vector<Option> options = GetOptions();
        SetFieldFlag(kFlagMasks[flag], value);
        if (value) {
            SortOptions(options);
            SetOptions(options);
        }
        return;
    }
    default: FormField::SetFlag(flag, value); return;
    }
}

bool ComboBox::HasValue() const
{
    Validate();
    const std::vector<FieldHandle> chain = GetFieldChain("Corvane::Varn::DAL::ComboBox::HasValue");
    // V is tried over the whole chain before DV. The shapes that count are those ComboFind
    // accepts: a text or an array of one entry.
    for (const bool dv : {false, true})
        for (const FieldHandle& at : chain) {
            const auto& v = ChoiceValueOf(at, dv);
            if (v.Holds<ADP::TextString>()) return true;
            if (const auto list = v.Get<ChoiceList>(); list && list->items.size() == 1) return true;
        }
    return false;
}

void ComboBox::Reset(bool resetShared)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ComboBox::Reset";
    Validate();
    const std::vector<FieldHandle> chain = GetFieldChain(fn);
    // Decides which V entries ChoiceClear removes and hands on to siblings; it matches what
    // ComboFind takes as a value.
    const auto holds = [](const FieldHandle& node) {
        const auto& v = ChoiceValueOf(node, false);
        if (v.Holds<ADP::TextString>()) return true;
        const auto list = v.Get<ChoiceList>();
        return list && list->items.size() == 1;
    };
    bool any = false;
    // With no V to clear and no DV to copy the call ends here, and the widgets keep their present
    // looks.
    for (const FieldHandle& node : chain) any = any || holds(node) || ChoiceHoldsValue(node, true);
    if (!any) return;
    // The default can be worked out before the change because ChoiceClear leaves DV as it is. If
    // ChoiceClear throws over a sibling, the new looks have not been stored yet.
    ChangeAndShow(GetDefaultAsSelection(), [&] { ChoiceClear(chain, resetShared, fn, holds, true); });
}

// ---------------------------------------------------------------- combo look

FormField::AppStmPlan ComboBox::BuildAppStm(const Selection& selection) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ComboBox::CreateAppStm";
    const AppStmLook look = ReadAppStmLook();
    C::Operators ops;
    // Comes first, so that the text lands on top of background and border.
    AppendWidgetFrame(ops, look);
    std::wstring text;
    switch (selection.kind) {
    case 0: break;
    case 1: {
        const std::vector<Option> options = GetOptions();
        const auto index = static_cast<std::uint32_t>(selection.index);
        if (index >= options.size()) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(index)));
        // The widget shows the option's display text, while SetSelection stores its export value.
        text = options[index].Shown();
        break;
    }
    case 2: text = selection.text; break;
    default: CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(selection.kind)));
    }
    const double W = look.x1 - look.x0, H = look.y1 - look.y0, b = look.b, s = look.fontSize;
    // With the multiline flag set the text inset is just the border width. Otherwise it is worked
    // out below from the height of the font.
    double dy = b;
    if (!(GetInheritedFlags(GetFieldHandle()) & kChoiceMultiline)) {
        // The negated test refuses NaN together with negative sizes.
        if (!(s >= 0))
            CORVANE_THROW(Bast::wrongParam, "Corvane::Bast::RectAlt<class Corvane::Varn::TextSpace>::Scale",
                          Bast::ToWStr(s), Bast::ToWStr(s));
        Helpers::FontBox box;
        look.font->GetBoundingBox(box);
        double span = std::fabs(box.top - box.bottom);
        // A font whose box is flat or not finite counts as one unit high, which keeps dy finite.
        if (!(span > 0) || !std::isfinite(span)) span = 1;
        // Splits the height left beside the line. With H of 20, a size of 10, a span of 1.2 and b
        // of 1, it is (20 - 12 - 1) / 2 + 1 = 4.5.
        dy = (H - s * span - b) / 2 + b;
    }
    // A widget too narrow for its borders still gets its frame, only without text.
    if (W - 2 * b > 0 && H > 0) {
        Helpers::TypeSetter::Options o = ChoiceSetterOptions(look, text, dy);
        o.SetHorizontalAlignment(Helpers::TypeSetter::alignLeft);
        o.SetVerticalAlignment(Helpers::TypeSetter::alignMiddle);
        ChoiceAppendText(ops, look, o);
    }
    return MakeAppStmPlan(look, ops);
}

void ComboBox::ChangeAndShow(const Selection& selection, const std::function<void()>& change)
{
    // Works in three steps: build a look for each widget, change the field, store the looks.
    // Whatever throws while building does so before the field is touched. The selection is passed
    // in rather than read from the field, which still holds the old one. plans[0] belongs to this
    // widget and plans[i + 1] to others[i], so two other widgets make three plans.
    const auto others = ChoiceOtherWidgets(*this);
    std::vector<AppStmPlan> plans{BuildAppStm(selection)};
    for (const auto& w : others) plans.push_back(w->BuildAppStm(selection));
    for (const AppStmPlan& plan : plans) EnsureAppStmFont(plan);
    change();
    StoreAppStms(plans[0]);
    for (std::size_t i = 0; i < others.size(); ++i) others[i]->StoreAppStms(plans[i + 1]);
}

// ================================================================ list box

ListBox::ListBox(std::shared_ptr<Core> c, PageHandle p, FieldHandle f, FieldHandle w)
    : ChoiceFieldBase(ListBoxKind, std::move(c), std::move(p), std::move(f), std::move(w))
{
}

ListBox::~ListBox() = default;

std::vector<ComboBox::Option> ListBox::GetOptions() const
{
    Validate();
    const FieldHandle& field = GetFieldHandle();
    return FormField::ReadOptions(field, (GetInheritedFlags(field) & kChoiceSort) != 0);
}

void ListBox::SetOptions(std::vector<ComboBox::Option> options)
{
    Validate();
    // As in the combo box, sorting before the comparison makes a mere change of order count as no
    // change when the sort flag is set.
    if (GetInheritedFlags(GetFieldHandle()) & kChoiceSort) FormField::SortOptions(options);
    if (options == GetOptions()) return;
    FormField::WriteOptions(GetFieldHandle(), options);
    Rebuild();
    // The old values may name options that are gone, so the field goes back to its default. This
    // follows the write, since the default is matched against the new options.
    Reset(false);
}

ListBox::Selection ListBox::Resolve(bool dv, const char* fn) const
{
    const FieldHandle& field = GetFieldHandle();
    const std::uint32_t flags = GetInheritedFlags(field);
    std::vector<std::uint32_t> stored;
    const std::vector<ComboBox::Option> options = FormField::ReadOptions(field, (flags & kChoiceSort) != 0, &stored);
    if (options.empty()) return {};
    bool found = false, wasArray = false;
    const std::vector<std::wstring> values = ChoiceFind(GetFieldChain(fn), dv, found, wasArray, false);
    // V falls back to DV, and DV to no selection. As GetDefaultSelection calls back with dv true,
    // this goes one level deep at most.
    if (!found) return dv ? Selection{} : GetDefaultSelection();
    Selection out;
    bool usedI = false;
    const std::vector<std::int32_t> iStored = field->selected;
    if (!dv && !iStored.empty() && iStored.size() == values.size()) {
        // I holds positions in Opt as stored.
        std::map<std::uint32_t, std::size_t> indexOf;
        for (std::size_t i = 0; i < stored.size(); ++i) indexOf.emplace(stored[i], i);
        usedI = true;
        for (std::size_t k = 0; k < iStored.size() && usedI; ++k) {
            // A negative entry becomes a very large unsigned number, is not found, and sends the
            // search over to the values.
            const auto it = indexOf.find(static_cast<std::uint32_t>(iStored[k]));
            if (it == indexOf.end()) {
                usedI = false;
                break;
            }
            const std::size_t index = it->second;
            if (Bast::WStrToUtf16(options[index].exportValue) != Bast::WStrToUtf16(values[k])) usedI = false;
            else out.push_back(static_cast<std::uint32_t>(index));
        }
        // Entries taken before the mismatch must go, or the search by value would add to them.
        if (!usedI) out.clear();
    }
    if (!usedI) {
        if (values.size() > options.size()) return {};
        // The options of each export value, ascending, looked up once per value.
        std::map<std::u16string, std::vector<std::uint32_t>> byValue;
        for (std::size_t i = 0; i < options.size(); ++i)
            byValue[Bast::WStrToUtf16(options[i].exportValue)].push_back(static_cast<std::uint32_t>(i));
        for (const std::wstring& v : values) {
            const auto it = byValue.find(Bast::WStrToUtf16(v));
            // One value that matches no option empties the whole selection; there are no partial
            // results.
            if (it == byValue.end()) return {};
            // Values repeated over options that share them could name far more
            // options than the list holds: like more values than options,
            // that is no selection.
            if (it->second.size() > options.size() - out.size()) return {};
            // The test above keeps out from growing past the number of options, so its subtraction
            // can't wrap. With three options that all export x and V of [x, x], the first value
            // adds three, and the second finds no room and gives no selection.
            out.insert(out.end(), it->second.begin(), it->second.end());
        }
    }
    // Selections are compared as vectors, so they must be in ascending order. The cut below also
    // depends on it to keep the lowest option.
    std::sort(out.begin(), out.end());
    if (!(flags & kChoiceMulti) && out.size() >= 2) {
        // A damaged value, or export values shared by options: the lowest
        // option stands, so that the field stays usable.
        GetCore()->AddFieldWarning(field.GetObjID(),
                                   Bast::Error(ToErrorInfo(ERR_PDF_STRUCTURE), fn, __LINE__,
                                               Bast::ToWStr(static_cast<unsigned long>(options.size()))));
        out.resize(1);
    }
    return out;
}

ListBox::Selection ListBox::GetSelection() const
{
    Validate();
    return Resolve(false, "Corvane::Varn::DAL::ListBox::GetSelection");
}

ListBox::Selection ListBox::GetDefaultSelection() const
{
    Validate();
    return Resolve(true, "Corvane::Varn::DAL::ListBox::GetDefaultSelection");
}

// Refuses indexes out of range and repeated ones, then sorts the caller's selection in place. Both
// setters need that order, as they compare the result with what Resolve returns.
void ListBox::CheckSelection(Selection& selection, const char* fn) const
{
    const std::size_t count = GetOptions().size();
    // Where each position's index comes again next (none: the size).
    std::vector<std::size_t> later(selection.size(), selection.size());
    std::map<std::uint32_t, std::size_t> seen;
    // Walking from the back makes seen hold the nearest later place of each index. For [4, 7, 4],
    // position 0 finds 4 at position 2, so later[0] is 2 and the error names positions 0 and 2 and
    // the index 4.
    for (std::size_t p = selection.size(); p-- > 0;) {
        const auto [it, fresh] = seen.try_emplace(selection[p], p);
        if (!fresh) {
            later[p] = it->second;
            it->second = p;
        }
    }
    // Both tests run position by position, so the error is about the first bad position, whichever
    // kind it is.
    for (std::size_t p = 0; p < selection.size(); ++p) {
        if (selection[p] >= count)
            CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(p)),
                          Bast::ToWStr(static_cast<unsigned long>(selection[p])),
                          Bast::ToWStr(static_cast<unsigned long>(count)));
        if (later[p] < selection.size())
            CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(p)),
                          Bast::ToWStr(static_cast<unsigned long>(later[p])),
                          Bast::ToWStr(static_cast<unsigned long>(selection[p])));
    }
    std::sort(selection.begin(), selection.end());
}

std::uint32_t ListBox::GetTopIndex() const
{
    Validate();
    const std::size_t count = GetOptions().size();
    const std::int32_t ti = GetFieldHandle()->topIndex;
    // An empty list must leave here, since count - 1 would wrap around below. A stored top of 12
    // with 10 options gives 9, the last option.
    if (ti <= 0 || count == 0) return 0;
    return static_cast<std::uint32_t>(std::min<std::size_t>(static_cast<std::size_t>(ti), count - 1));
}

std::uint32_t ListBox::GetVisibleRows() const
{
    Validate();
    const std::array<double, 4> r = GetRect();
    const std::int32_t rot = GetRotation();
    // Rows stack along the widget's height as the reader sees it, so a quarter turn swaps the two
    // sides of Rect.
    const double H = rot == 90 || rot == 270 ? r[2] - r[0] : r[3] - r[1];
    const double W = rot == 90 || rot == 270 ? r[3] - r[1] : r[2] - r[0];
    // The border is held to half the shorter side, so H - 2 * b does not go below zero.
    const double b = std::clamp(GetBorderWidth(), 0.0, std::max(0.0, std::min(W, H) / 2));
    const double pitch = GetFontSize() * Helpers::TypeSetter::linePitch;
    // A font size of zero has no row height to divide by; one row is assumed.
    if (!(pitch > 0)) return 1;
    // With H of 102, b of 1 and a pitch of 12.5 this is 100 / 12.5 = 8 rows. The small addend
    // keeps a quotient that rounding left just under 8 from dropping to 7.
    const double rows = std::floor((H - 2 * b) / pitch + 1e-9);
    if (!(rows >= 1)) return 1;
    // The cap keeps the value within 32 bits for the cast when the pitch is tiny.
    return rows > 1e6 ? 1000000u : static_cast<std::uint32_t>(rows);
}

// Expects indexes in range and in ascending order: they are used on options unchecked, and front()
// has to be the lowest one for the scrolling.
void ListBox::WriteSelection(const Selection& selection)
{
    const FieldHandle& field = GetFieldHandle();
    std::vector<std::uint32_t> stored;
    const std::vector<ComboBox::Option> options =
        FormField::ReadOptions(field, (GetInheritedFlags(field) & kChoiceSort) != 0, &stored);
    std::vector<std::wstring> values;
    std::vector<std::int32_t> positions;
    for (const std::uint32_t i : selection) {
        values.push_back(options[i].exportValue);
        positions.push_back(static_cast<std::int32_t>(stored[i]));
    }
    std::sort(positions.begin(), positions.end());
    // The visible options run from top to top + rows - 1. With a top of 2 and 5 rows, a first
    // selected option of 6 leaves the scroll position alone, while 7 becomes the new top.
    const std::uint32_t top = GetTopIndex(), rows = GetVisibleRows();
    field.SetModified();
    const auto d = field.operator->();
    if (selection.empty()) d->value.Reset();
    else d->value.Set<ChoiceList>(ChoiceNewList(values));
    d->selected = positions;
    // The first selected option is scrolled into view.
    if (!selection.empty() && (selection.front() < top || selection.front() >= top + rows))
        d->topIndex = static_cast<std::int32_t>(selection.front());
}

void ListBox::SetSelection(Selection selection)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ListBox::SetSelection";
    Validate();
    const std::uint32_t flags = GetInheritedFlags(GetFieldHandle());
    if (flags & kChoiceReadOnly) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (!(flags & kChoiceMulti) && selection.size() >= 2) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    // Also sorts the selection, which the comparison on the next line and WriteSelection both
    // count on.
    CheckSelection(selection, fn);
    if (selection == GetSelection()) return;
    ChangeAndShow(selection, [&] { WriteSelection(selection); });
}

// Unlike SetSelection this does not look at the read-only flag, so the default of a read-only
// field can be changed.
void ListBox::SetDefaultSelection(Selection selection)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ListBox::SetDefaultSelection";
    Validate();
    const std::uint32_t flags = GetInheritedFlags(GetFieldHandle());
    if (!(flags & kChoiceMulti) && selection.size() >= 2) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    CheckSelection(selection, fn);
    if (selection == GetDefaultSelection()) return;
    const std::vector<ComboBox::Option> options = GetOptions();
    const FieldHandle& field = GetFieldHandle();
    field.SetModified();
    if (selection.empty()) {
        field->defaultValue.Reset();
    } else {
        std::vector<std::wstring> values;
        // DV has no counterpart to I, so only export values are kept. If two options export x,
        // choosing one of them as the default reads back as both in a field that allows several.
        for (const std::uint32_t i : selection) values.push_back(options[i].exportValue);
        field->defaultValue.Set<ChoiceList>(ChoiceNewList(values));
    }
    // The field gives up its current selection and takes a copy of the new default.
    Reset(false);
}

bool ListBox::GetFlag(Flag flag) const
{
    switch (flag) {
    case DoNotSpellCheck:
    case Sort:
    case MultiSelect:
    case CommitOnSelChange: return GetFieldFlag(kFlagMasks[flag]);
    default: return FormField::GetFlag(flag);
    }
}

void ListBox::SetFlag(Flag flag, bool value)
{
    Validate();
    switch (flag) {
    case DoNotSpellCheck:
    case CommitOnSelChange: SetFieldFlag(kFlagMasks[flag], value); return;
    case Sort: {
        if (GetFlag(flag) == value) return;
        std::vector<ComboBox::Option> options = GetOptions();
        SetFieldFlag(kFlagMasks[flag], value);
        if (value) {
            FormField::SortOptions(options);
            SetOptions(options);
        }
        return;
    }
    case MultiSelect: {
        if (GetFlag(flag) == value) return;
        // Both are read before the flag is cleared: without it Resolve cuts a longer selection to
        // one option and records a warning.
        const Selection now = GetSelection();
        const Selection def = GetDefaultSelection();
        if (!value) {
            // Several selected options shrink to the lowest, while the
            // flag still allows reading them.
            const FieldHandle& field = GetFieldHandle();
            // The default is cut down first, while now keeps the selection read earlier, even if
            // that one came from the default.
            if (def.size() >= 2) {
                const std::vector<ComboBox::Option> options = GetOptions();
                field.SetModified();
                field->defaultValue.Set<ChoiceList>(ChoiceNewList({options[def.front()].exportValue}));
            }
            if (now.size() >= 2) {
                const Selection one{now.front()};
                // The flag goes off before the single option is written and drawn. The return
                // below then skips the common SetFieldFlag call, which has no more to do.
                SetFieldFlag(kFlagMasks[flag], false);
                ChangeAndShow(one, [&] { WriteSelection(one); });
                return;
            }
        }
        SetFieldFlag(kFlagMasks[flag], value);
        return;
    }
    default: FormField::SetFlag(flag, value); return;
    }
}

bool ListBox::HasValue() const
{
    Validate();
    const std::vector<FieldHandle> chain = GetFieldChain("Corvane::Varn::DAL::ListBox::HasValue");
    // An array of any length counts here, even an empty one, where the combo box asks for a single
    // entry.
    for (const bool dv : {false, true})
        for (const FieldHandle& at : chain)
            if (ChoiceHoldsValue(at, dv)) return true;
    return false;
}

void ListBox::Reset(bool resetShared)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ListBox::Reset";
    Validate();
    const std::vector<FieldHandle> chain = GetFieldChain(fn);
    // Arrays of any length are cleared, as a list box writes its selections as arrays.
    const auto holds = [](const FieldHandle& node) { return ChoiceHoldsValue(node, false); };
    bool any = false;
    for (const FieldHandle& node : chain) any = any || holds(node) || ChoiceHoldsValue(node, true);
    if (!any) return;
    // The last argument makes ChoiceClear look for the default the way Resolve does, arrays first,
    // so the value stored is the one the new look shows.
    ChangeAndShow(GetDefaultSelection(), [&] { ChoiceClear(chain, resetShared, fn, holds, false); });
}

// ---------------------------------------------------------------- list look

FormField::AppStmPlan ListBox::BuildAppStm(const Selection& selection) const
{
    const AppStmLook look = ReadAppStmLook();
    C::Operators ops;
    AppendWidgetFrame(ops, look);
    const std::vector<ComboBox::Option> options = GetOptions();
    // Only the rows that fit, from the top index.
    const std::uint32_t top = GetTopIndex();
    const std::uint32_t rows = GetVisibleRows();
    // Added as size_t, so top + rows can't wrap at 32 bits. With 5 options, a top of 3 and 4 rows,
    // end is 5 and the options 3 and 4 are drawn.
    const std::size_t end = std::min<std::size_t>(options.size(), std::size_t(top) + rows);
    std::wstring text;
    for (std::size_t i = top; i < end; ++i) {
        if (i > top) text += L'\n';
        text += options[i].Shown();
    }
    const double W = look.x1 - look.x0, H = look.y1 - look.y0, b = look.b;
    if (W - 2 * b > 0 && H > 0) {
        Helpers::TypeSetter::Options o = ChoiceSetterOptions(look, text, b);
        o.SetHorizontalAlignment(Helpers::TypeSetter::alignLeft);
        o.SetVerticalAlignment(Helpers::TypeSetter::alignTop);
        // One setter gives both the line boxes and the text, so the bars sit exactly behind their
        // lines.
        const Helpers::TypeSetter setter(o);
        const auto boxes = setter.GetLineBoxes();
        const std::set<std::uint32_t> chosen(selection.begin(), selection.end());
        // Line i shows option top + i. The second test matters when the text is empty and the
        // setter still reports a line. Selected options outside the view get no bar.
        for (std::size_t i = 0; i < boxes.size() && top + i < end; ++i) {
            if (!chosen.count(static_cast<std::uint32_t>(top + i))) continue;
            const auto& box = boxes[i];
            const double hl = box.y1 - box.y0, e = hl * 0.16667;
            ops.push_back(CreateColorOp({0.00392, 0.70588, 0.96078}, false, 2.5));
            ops.push_back(std::make_unique<C::Operator_re>(
                std::array<double, 4>{box.x0, box.y0 - e, box.x1 - box.x0, hl + e}));
            ops.push_back(std::make_unique<C::Operator_f>());
        }
        // Comes after the bars, which would otherwise cover the letters.
        setter.GenerateOps(ops);
    }
    return MakeAppStmPlan(look, ops);
}

void ListBox::ChangeAndShow(const Selection& selection, const std::function<void()>& change)
{
    // The look follows the top index the change may move: built after it
    // for this widget when the change scrolls, so every widget is planned
    // with the field's state after the change.
    const auto others = ChoiceOtherWidgets(*this);
    // These first plans are needed even if the change scrolls: building them brings up errors
    // while the field is still unchanged.
    std::vector<AppStmPlan> plans{BuildAppStm(selection)};
    for (const auto& w : others) plans.push_back(w->BuildAppStm(selection));
    for (const AppStmPlan& plan : plans) EnsureAppStmFont(plan);
    const std::int32_t topBefore = GetFieldHandle()->topIndex;
    change();
    // The widgets share the field and with it the top index, so when it moves their plans show the
    // wrong rows and are built again.
    if (GetFieldHandle()->topIndex != topBefore) {
        plans[0] = BuildAppStm(selection);
        for (std::size_t i = 0; i < others.size(); ++i) plans[i + 1] = others[i]->BuildAppStm(selection);
    }
    StoreAppStms(plans[0]);
    for (std::size_t i = 0; i < others.size(); ++i) others[i]->StoreAppStms(plans[i + 1]);
}


// ================================================================ both

template <class Derived, class Sel>
void ChoiceFieldBase<Derived, Sel>::RecreateAppStms(const Sel& selection)
{
    Validate();
    // Self() is the combo or list box this object really is, so its own BuildAppStm is used. The
    // field's value is not changed, and only this widget's look is stored.
    StoreAppStms(Self().BuildAppStm(selection));
}

template <class Derived, class Sel>
void ChoiceFieldBase<Derived, Sel>::CreateAppStm(FormHandle& stream, const Sel& selection)
{
    // The form is written in place, so the caller has to bring one that exists; NewAppStm makes a
    // new one.
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, Derived::kCreateAppStmFn);
    WriteAppStm(stream, Self().BuildAppStm(selection));
}

template <class Derived, class Sel>
FormField::FormHandle ChoiceFieldBase<Derived, Sel>::NewAppStm(const Sel& selection)
{
    // The plan is built first and the form filled before it joins the store, so a failure adds no
    // half-made object.
    const AppStmPlan plan = Self().BuildAppStm(selection);
    FormHandle form;
    form.New();
    WriteAppStm(form, plan);
    GetCore()->GetStore().AddNewObject(form);
    return form;
}

// Changes the colour inside the existing forms without laying out the text again. A false result
// tells SetFontColor to rebuild the look instead.
template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::UpdateAppStms(const std::vector<double>& color)
{
    return UpdateAppStmsWith([&](FormHandle& f) { return UpdateAppStm(color, f); });
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::UpdateAppStms(const std::string& fontName)
{
    return UpdateAppStmsWith([&](FormHandle& f) { return UpdateAppStmFont(fontName, f); });
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::UpdateAppStm(const std::vector<double>& color, FormHandle& stream)
{
    // One, three or four components stand for gray, RGB and CMYK; other counts are refused before
    // the stream is touched.
    if (color.size() != 1 && color.size() != 3 && color.size() != 4)
        CORVANE_THROW(ERR_WRONG_PARAM, Derived::kUpdateAppStmFn, Bast::ToWStr(static_cast<unsigned long>(color.size())));
    return UpdateAppStmColor(color, stream);
}

template <class Derived, class Sel>
FormField::FormHandle ChoiceFieldBase<Derived, Sel>::GetDefaultAppStm(std::int32_t kind) const
{
    Validate();
    // The stored look shows the current selection, so it can serve as the default look only while
    // the two are equal. Otherwise the handle is empty.
    return Self().GetSelection() == Self().LookDefault() ? FindActiveAppStm(kind) : FormHandle();
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::RenderMissing(Rendering::Renderer& renderer, std::int32_t,
                                                  const std::array<double, 4>& target, std::int32_t rotation)
{
    // Draws the current selection straight to the renderer; no form is made or stored.
    RenderAppStmPlan(renderer, Self().BuildAppStm(Self().GetSelection()), target, rotation);
    return true;
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t,
                                                         const std::array<double, 4>& target, std::int32_t rotation)
{
    RenderAppStmPlan(renderer, Self().BuildAppStm(Self().LookDefault()), target, rotation);
    return true;
}

template <class Derived, class Sel>
void ChoiceFieldBase<Derived, Sel>::SetRect(const std::array<double, 4>& rect)
{
    Validate();
    // The old size must be taken before the base class overwrites it.
    const std::array<double, 4> before = GetRect();
    FormField::SetRect(rect);
    // The look is drawn from 0,0 and depends on the size alone. Moving from (0,0,100,20) to
    // (50,50,150,70) keeps it, while a new width or height calls for a rebuild.
    if (before[2] - before[0] != rect[2] - rect[0] || before[3] - before[1] != rect[3] - rect[1]) Rebuild();
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::SetFont(const std::shared_ptr<Font>& font)
{
    const bool done = FormField::SetFont(font);
    // Changing the font name inside the existing forms is tried first, and the look is rebuilt
    // only if that reports false.
    if (done && !UpdateAppStms(GetDAFontName())) Rebuild();
    return done;
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::SetFontColor(const ColorRGB& color)
{
    const bool changed = FormField::SetFontColor(color);
    if (changed && !UpdateAppStms(std::vector<double>{color.red, color.green, color.blue})) Rebuild();
    return changed;
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::SetFontSize(double size)
{
    // A new size moves the text and, in a list box, changes how many rows fit, so editing the old
    // forms would not do.
    return RebuildAfter([&] { return FormField::SetFontSize(size); });
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::SetBorderStyle(std::int32_t style)
{
    return RebuildAfter([&] { return FormField::SetBorderStyle(style); });
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::SetBorderColor(const ColorRGBOrNone& color)
{
    return RebuildAfter([&] { return FormField::SetBorderColor(color); });
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::SetBorderWidth(double width)
{
    // The width b goes into the text insets and the row count as well as the frame, so the text
    // has to be laid out again too.
    return RebuildAfter([&] { return FormField::SetBorderWidth(width); });
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::SetBorderDashPattern(const DashPattern& pattern)
{
    return RebuildAfter([&] { return FormField::SetBorderDashPattern(pattern); });
}

template <class Derived, class Sel>
bool ChoiceFieldBase<Derived, Sel>::SetBGColor(const ColorRGBOrNone& color)
{
    return RebuildAfter([&] { return FormField::SetBGColor(color); });
}

// The template bodies live in this source file, so other files can link only to the two kinds
// instantiated here. A further field kind built on ChoiceFieldBase needs a line of its own.
template class ChoiceFieldBase<ComboBox, ComboBoxSelection>;
template class ChoiceFieldBase<ListBox, std::vector<std::uint32_t>>;

}  // namespace Corvane::Varn::DAL
