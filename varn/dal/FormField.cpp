/*
 * Reads and changes one form field as placed on a page, held as a page, a field and a widget
 * handle, where field and widget may be the same dictionary. Create picks the concrete class from
 * the inherited type and flags. Reads of inheritable values walk the Parent chain from the nearest
 * dictionary outwards, while rectangle, colours and borders come from the widget. Public instance
 * calls validate the handles before relying on them, since validation may move the widget to a
 * kid. Setters mark the owning object modified before they change it, and several return early
 * when the value already holds.
 */
#include "varn/dal/FormField.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/FormField.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Document.h"
#include "varn/adp/Rect.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/DefaultAppearance.h"
#include "varn/dal/ButtonField.h"
#include "varn/dal/ChoiceField.h"
#include "varn/dal/PushButton.h"
#include "varn/dal/SignatureField.h"
#include "varn/dal/TextField.h"
#include "varn/dal/helpers/Colors.h"

namespace Corvane::Varn::DAL {

namespace {

// The field and its ancestors, nearest first. A Parent chain that passes the
// depth cap raises ERR_PDF_STRUCTURE; so does one that meets a dictionary
// again, unless cutLoop, where the chain ends before the repeat (a widget
// whose Parent is itself stands alone), as the typed field reading does.
std::vector<FieldHandle> FieldChain(const FieldHandle& field, const char* fn, bool cutLoop = false)
{
    std::vector<FieldHandle> chain;
    FieldHandle at = field;
    while (at) {
        // The chain is short (the depth cap), so a repeat is found in it directly.
        const void* const rep = at.GetRep();
        if (std::any_of(chain.begin(), chain.end(), [rep](const FieldHandle& c) { return c.GetRep() == rep; })) {
            if (cutLoop) break;
            CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Parent");
        }
        // Tested before the push, so a chain of exactly kMaxFieldDepth dictionaries still passes
        // and the next one raises.
        if (chain.size() >= ADP::kMaxFieldDepth) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Parent");
        chain.push_back(at);
        // The parent handle lives inside the object that at refers to, so it is copied out before
        // at is replaced.
        FieldHandle next = at->parent;
        at = next;
    }
    return chain;
}

// Accepts only a value that stands in the table as it is. A combination such as 0x3 is refused
// although 0x1 and 0x2 are both listed, so callers test and set one listed mask at a time.
bool FieldIsFlagMask(std::uint32_t mask)
{
    return std::find(std::begin(FormField::kFlagMasks), std::end(FormField::kFlagMasks), mask) !=
           std::end(FormField::kFlagMasks);
}

// Keeps whole values as integers: 12.0 is stored as the integer 12 and 12.5 as a real. The bound
// is 2^53, below which a whole double converts to int64 without loss; the test also keeps huge
// values away from a cast that would overflow.
void FieldSetNumber(ADP::Number& n, double v)
{
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) n.SetInteger(static_cast<std::int64_t>(v));
    else n.SetReal(v);
}

}  // namespace

// GetFlag and SetFlag index this table by the Flag value, so its order is tied to that enum.
// FieldIsFlagMask searches it without regard to order.
const std::uint32_t FormField::kFlagMasks[16] = {
    0x1,      0x2,      0x4,      0x4000,   0x2000000, 0x1000,   0x2000,    0x100000,
    0x400000, 0x800000, 0x1000000, 0x2000000, 0x40000, 0x80000, 0x200000, 0x4000000,
};

// ---------------------------------------------------------------- construction

FormField::FormField(Kind k, std::shared_ptr<Core> c, PageHandle p, FieldHandle f, FieldHandle w)
    : kind(k), core(std::move(c)), page(std::move(p)), field(std::move(f)), widget(std::move(w))
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::FormField";
    if (!core || !page || !field || !widget) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // Field and widget must each be an object of their own: the setters mark them modified through
    // these handles, and identity is judged by comparing their reps.
    if (!field.IsIndirect() || !widget.IsIndirect()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
}

FormField::~FormField() = default;

// Builds the class that matches the field's kind. The kind comes from the field's chain, not from
// the widget, so a separate widget needs no type of its own. A missing page is not tested here but
// by the base constructor.
std::shared_ptr<FormField> FormField::Create(const std::shared_ptr<Core>& core, const PageHandle& page,
                                             const FieldHandle& field, const FieldHandle& widget)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::Create";
    if (!core || !field || !widget) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const Kind k = GetType(field);
    switch (k) {
    case TextKind: return std::make_shared<Text>(core, page, field, widget);
    case CheckBoxKind: return std::make_shared<CheckBox>(core, page, field, widget);
    case RadioButtonKind: return std::make_shared<RadioButton>(core, page, field, widget);
    case ComboBoxKind: return std::make_shared<ComboBox>(core, page, field, widget);
    case ListBoxKind: return std::make_shared<ListBox>(core, page, field, widget);
    case PushButtonKind: return std::make_shared<PushButton>(core, page, field, widget);
    case SignatureKind: return std::make_shared<Signature>(core, page, field, widget);
    }
    CORVANE_THROW(ERR_NOT_IMPLEMENTED, fn, Bast::ToWStr(static_cast<int>(k)));
}

// ---------------------------------------------------------------- inheritance

FormField::Kind FormField::GetType(const FieldHandle& field)
{
    // Type and flags are searched for separately and may come from different dictionaries: a kid
    // holding only flags can take its type from the parent. The nearest flags entry ends the flag
    // search even when its value is 0.
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::GetType";
    if (!field) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // The kind is read along a chain cut before a loop, so that a widget whose
    // Parent leads back (to itself or further up) is still listed and drawn
    // from what it names itself; the value readers keep refusing the loop.
    FieldType type = FieldType::None;
    std::uint32_t flags = 0;
    bool flagsFound = false;
    for (const FieldHandle& at : FieldChain(field, fn, true)) {
        if (type == FieldType::None) type = at->Type();
        if (!flagsFound && at->flags) {
            flags = static_cast<std::uint32_t>(at->flags->value);
            flagsFound = true;
        }
    }
    switch (type) {
    case FieldType::Button:
        // The pushbutton bit is tested first, so a button with both the pushbutton and the radio
        // bit counts as a push button. With neither bit it is a check box.
        if (flags & kPushbuttonBit) return PushButtonKind;
        if (flags & kRadioBit) return RadioButtonKind;
        return CheckBoxKind;
    case FieldType::TextField: return TextKind;
    case FieldType::Choice: return (flags & kComboBit) ? ComboBoxKind : ListBoxKind;
    case FieldType::SignatureField: return SignatureKind;
    case FieldType::None: break;
    }
    // No dictionary names the type: the type lookup's refusal.
    CORVANE_THROW(ERR_PDF_STRUCTURE, "Corvane::Varn::DAL::FormField::GetContainerForType", L"FT");
}

// The container lookup raises rather than returning an empty handle, so its result can be
// dereferenced directly.
FormField::FieldType FormField::GetInheritedType(const FieldHandle& field)
{
    return GetContainerForType(field)->Type();
}

// Finds the nearest dictionary that names a known type. Unlike GetType it refuses a looping Parent
// chain, even when the type stands before the repeat, because the whole chain is built before the
// search starts.
FieldHandle FormField::GetContainerForType(const FieldHandle& field)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::GetContainerForType";
    if (!field) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // An FT name outside the four reads as none: the walk goes on past it.
    for (const FieldHandle& at : FieldChain(field, fn))
        if (at->Type() != FieldType::None) return at;
    CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"FT");
}

// Finds the nearest dictionary with a flags entry. Having none is normal, so the result is then an
// empty handle and not an error; callers must test it.
FieldHandle FormField::GetContainerForFlags(const FieldHandle& field)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::GetContainerForFlags";
    if (!field) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    for (const FieldHandle& at : FieldChain(field, fn))
        if (at->flags) return at;
    return {};
}

// A chain without a flags entry reads as 0. The cast keeps the low 32 bits, so a stored -1 reads
// as all bits set.
std::uint32_t FormField::GetInheritedFlags(const FieldHandle& field)
{
    const FieldHandle at = GetContainerForFlags(field);
    return at ? static_cast<std::uint32_t>(at->flags->value) : 0;
}

// ---------------------------------------------------------------- text lists and options

std::vector<std::wstring> FormField::ReadTextStrings(const TextListHandle& list)
{
    std::vector<std::wstring> out;
    if (!list) return out;
    // A null item becomes an empty string instead of being dropped, so positions in the result
    // match those in the list.
    for (const auto& t : list->items) out.push_back(t ? t->text : std::wstring());
    return out;
}

void FormField::WriteTextStrings(TextListHandle& list, const std::vector<std::wstring>& texts)
{
    list.New();
    for (const std::wstring& text : texts) {
        ADP::Memory::SwapablePtr<ADP::TextString> t;
        t.New();
        t->text = text;
        list->items.push_back(std::move(t));
    }
}

// Reads the options held by this very dictionary; parents are not searched. A single text fills
// exportValue alone, with pair false, while a two-item list fills both texts. If stored is given,
// it receives for each returned option its index in the file's array. With "b", an unusable entry
// and the pair "a"/"Alpha", sorting returns a, b and stored becomes 2, 0.
std::vector<FormField::Option> FormField::ReadOptions(const FieldHandle& field, bool sort,
                                                      std::vector<std::uint32_t>* stored)
{
    std::vector<Option> out;
    std::vector<std::uint32_t> where;
    const auto opt = field->options;
    if (opt) {
        std::uint32_t i = 0;
        for (const auto& item : opt->items) {
            // The index advances for unusable entries too; otherwise the positions after a skipped
            // one would no longer point at the right entry in the file.
            const std::uint32_t at = i++;
            if (item.first) {
                out.push_back({item.first->text, {}, false});
                where.push_back(at);
            } else if (item.second && item.second->items.size() == 2 && item.second->items[0] &&
                       item.second->items[1]) {
                out.push_back({item.second->items[0]->text, item.second->items[1]->text, true});
                where.push_back(at);
            }
        }
    }
    if (sort) {
        // Sorts indices rather than the options, so that the options and their stored positions
        // can be rearranged in step. The sort is stable: options with equal export values keep
        // their file order.
        std::vector<std::size_t> order(out.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return Bast::WStrToUtf16(out[a].exportValue) < Bast::WStrToUtf16(out[b].exportValue);
        });
        std::vector<Option> sorted;
        std::vector<std::uint32_t> pos;
        for (const std::size_t i : order) sorted.push_back(out[i]), pos.push_back(where[i]);
        out.swap(sorted);
        where.swap(pos);
    }
    if (stored) *stored = std::move(where);
    return out;
}

// Uses the same key and stability as the sorted read in ReadOptions. The two comparisons must stay
// alike, or a list sorted here would come back in a different order from a sorted read. Display
// texts play no part.
void FormField::SortOptions(std::vector<Option>& options)
{
    std::stable_sort(options.begin(), options.end(), [](const Option& a, const Option& b) {
        return Bast::WStrToUtf16(a.exportValue) < Bast::WStrToUtf16(b.exportValue);
    });
}

// Replaces the options on the given dictionary; an empty list clears the entry. Each option is
// written as a pair, a single one with its text twice: "Red" becomes "Red"/"Red" and reads back
// with pair true.
void FormField::WriteOptions(const FieldHandle& field, const std::vector<Option>& options)
{
    field.SetModified();
    const auto d = field.operator->();
    if (options.empty()) {
        d->options = {};
        return;
    }
    d->options.New();
    for (const Option& o : options) {
        ADP::Array2Item<ADP::Memory::SwapablePtr<ADP::TextString>, TextListHandle> item;
        WriteTextStrings(item.second, {o.exportValue, o.pair ? o.displayText : o.exportValue});
        d->options->items.push_back(std::move(item));
    }
}

// ---------------------------------------------------------------- validation

FormField::Kind FormField::GetKind() const
{
    // The kind is the one given at construction. Changing a type-deciding bit through SetFieldFlag
    // does not update it; a new object from Create reads it afresh.
    Validate();
    return kind;
}

// Checks the handles and, although const, may repoint the widget. When field and widget were one
// dictionary that now has kids, the first kid becomes the widget. Code that uses the widget must
// therefore run this first, and must not keep an older copy of the handle across the call.
void FormField::Validate() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::Validate";
    if (!page || !field || !widget) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (widget.GetRep() == field.GetRep() && field->kids) {
        const std::vector<FieldHandle> kids = GetFormFieldKids(field);
        if (!kids.empty() && kids.front()) widget = kids.front();
    }
    // Two shapes are allowed: one dictionary that is both field and widget, or a field that is no
    // widget paired with a separate widget. A mixture of the two raises.
    const bool valid = widget.GetRep() == field.GetRep() ? field->IsWidget() : !field->IsWidget() && widget->IsWidget();
    if (!valid) CORVANE_THROW(ERR_INCONSISTENCY, fn);
}

// Marks whichever widget is current, so a setter calls this after Validate, which may still
// replace it.
void FormField::TouchWidget() const { widget.SetModified(); }

// The strict form of the chain: a loop raises. It does not validate the handles first.
std::vector<FieldHandle> FormField::GetFieldChain(const char* fn) const { return FieldChain(field, fn); }

const FieldHandle& FormField::GetFieldHandle() const
{
    Validate();
    return field;
}

// The reference is to the member itself, so a later Validate that moves the widget to a kid
// changes what the caller sees through it.
const FieldHandle& FormField::GetWidgetHandle() const
{
    Validate();
    return widget;
}

// ---------------------------------------------------------------- flags

bool FormField::GetFieldFlag(std::uint32_t mask) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::GetFieldFlag";
    Validate();
    if (!FieldIsFlagMask(mask)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(mask));
    return (GetInheritedFlags(field) & mask) != 0;
}

// Writes the full flag word on the field itself, because its own entry hides any ancestor's. With
// 0x2 inherited, setting 0x1 stores 0x3 here; storing 0x1 alone would lose the inherited bit. The
// ancestor is left alone, so its other kids keep their flags. If the inherited value already
// agrees, nothing is written.
void FormField::SetFieldFlag(std::uint32_t mask, bool value)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::SetFieldFlag";
    Validate();
    if (!FieldIsFlagMask(mask)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(mask));
    const std::uint32_t flags = GetInheritedFlags(field);
    if (((flags & mask) != 0) == value) return;
    const std::uint32_t next = value ? flags | mask : flags & ~mask;
    field.SetModified();
    const auto d = field.operator->();
    d->flags.New();
    d->flags->value = static_cast<std::int64_t>(next);
}

// Answers only the three flags listed; any other raises ERR_WRONG_PARAM.
bool FormField::GetFlag(Flag flag) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::GetFlag";
    Validate();
    switch (flag) {
    case ReadOnly:
    case Required:
    case NoExport: return GetFieldFlag(kFlagMasks[flag]);
    default: CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(flag)));
    }
}

void FormField::SetFlag(Flag flag, bool value)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::SetFlag";
    Validate();
    // Read through the class, so that its own flags are answered by it.
    if (GetFlag(flag) == value) return;
    switch (flag) {
    case ReadOnly:
    case Required:
    case NoExport: SetFieldFlag(kFlagMasks[flag], value); return;
    default: CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(flag)));
    }
}

// ---------------------------------------------------------------- rectangle

std::array<double, 4> FormField::GetRect() const
{
    Validate();
    return widget->NormalizedRect();
}

// Takes left, bottom, right, top in that order and refuses an empty or reversed rectangle rather
// than swapping corners: 10, 10, 10, 40 raises because left equals right. The checks come before
// the widget is touched, so a refused call leaves it unchanged.
void FormField::SetRect(const std::array<double, 4>& r)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::SetRect";
    Validate();
    for (double v : r)
        if (!std::isfinite(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!(r[0] < r[2]) || !(r[1] < r[3])) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    TouchWidget();
    const auto w = widget.operator->();
    w->rect.New();
    FieldSetNumber(w->rect->llx, r[0]);
    FieldSetNumber(w->rect->lly, r[1]);
    FieldSetNumber(w->rect->urx, r[2]);
    FieldSetNumber(w->rect->ury, r[3]);
}

// A widget without characteristics counts as unrotated.
std::int32_t FormField::GetRotation() const
{
    Validate();
    const auto w = widget.operator->();
    return w->characteristics ? w->characteristics->Rotation() : 0;
}

// ---------------------------------------------------------------- names

std::wstring FormField::GetName() const
{
    // Builds the full name by putting each ancestor's part in front. Partial names "city", none,
    // "address" and "form", nearest first, give "city", then "address.city", then
    // "form.address.city". Nameless levels are skipped, so no doubled dots arise.
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::GetName";
    Validate();
    const std::vector<FieldHandle> chain = FieldChain(field, fn);
    std::wstring name = chain.front()->partialName;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const std::wstring part = chain[i]->partialName;
        if (part.empty()) continue;
        // While nothing is collected yet, the part stands alone; a nameless field under "address"
        // is "address", without a trailing dot.
        name = name.empty() ? part : part + L"." + name;
    }
    return name;
}

std::wstring FormField::GetPartialName() const
{
    Validate();
    return field->partialName;
}

// Without a mapping name the full dotted name serves, not just the partial one.
std::wstring FormField::GetMappingName() const
{
    Validate();
    std::wstring mapping = field->mappingName;
    return mapping.empty() ? GetName() : mapping;
}

// ---------------------------------------------------------------- default appearance

std::string FormField::GetDA() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::GetDA";
    Validate();
    // The first dictionary with a DA entry wins, an empty one too: only a
    // missing entry passes the search on to the parent.
    // A widget of its own may set its own DA (one field shown in two fonts,
    // say); other readers draw that widget with it.
    if (WidgetHasOwnDA()) return widget->defaultAppearance;
    for (const FieldHandle& at : FieldChain(field, fn)) {
        if (HasOwnDA(at)) return at->defaultAppearance;
    }
    // The form-wide default is reached only when neither a separate widget nor the field's chain
    // has an entry.
    return core->GetCatalog()->acroForm->defaultAppearance;
}

// The bit at index 10 of sourceKeys stands for DA, and the assertion stops the build if the key
// table is reordered. The bit catches an entry that is present but empty. The second test catches
// a string stored later by SetDA, which does not set the bit.
bool FormField::HasOwnDA(const FieldHandle& node)
{
    static_assert(ADP::Dictionary_InteractiveForm_Field::kSourceKeys[10] == "DA");
    constexpr std::uint32_t kSourceDA = 1u << 10;
    return (node->sourceKeys & kSourceDA) || !node->defaultAppearance.empty();
}

// False when field and widget are one dictionary, since the field's chain starts there anyway.
bool FormField::WidgetHasOwnDA() const
{
    return widget && widget.GetRep() != field.GetRep() && HasOwnDA(widget);
}

// The font name, size and colour getters each look up and parse the current string anew, so a
// caller that wants to keep one of them must read it before SetDA.
std::string FormField::GetDAFontName() const
{
    DAParser parser(GetDA(), core);
    parser.Extract();
    return parser.fontName;
}

double FormField::GetDAFontSize() const
{
    DAParser parser(GetDA(), core);
    parser.Extract();
    return parser.fontSize;
}

std::vector<double> FormField::GetDAColor() const
{
    DAParser parser(GetDA(), core);
    parser.Extract();
    return parser.color;
}

// Replaces the whole string with a font operator and a fill colour operator; other operators of
// the old string are not carried over. The colour needs 1, 3 or 4 components, and a wrong count
// raises before anything is marked modified.
void FormField::SetDA(const std::string& fontName, const std::vector<double>& color, double fontSize)
{
    namespace C = ADP::Content;
    Validate();
    C::Operators ops;
    ops.push_back(std::make_unique<C::Operator_Tf>(fontName, fontSize));
    ops.push_back(CreateColorOp(color, false, 1.0));
    const std::string da = C::WriteOperators(ops, core->GetStore().GetFormat().versionCode);
    // Written where it is read: a widget's own DA would hide the field's.
    const FieldHandle& target = WidgetHasOwnDA() ? widget : field;
    target.SetModified();
    target->defaultAppearance = da;
}

// Builds a colour operator with the brightness scaled by f: 1 leaves the colour alone, below 1
// darkens, above 1 lightens, 0 gives black. Gray 0.5 becomes 0.25 at f 0.5 and 0.75 at f 2. The
// same component as CMYK ink moves the other way, to 0.75 and 0.25. The component count picks the
// operator.
ADP::Content::Operator::Ptr FormField::CreateColorOp(std::vector<double> c, bool stroking, double f)
{
    namespace C = ADP::Content;
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::CreateColorOp";
    if (c.size() != 1 && c.size() != 3 && c.size() != 4)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(c.size())));
    // Written as a negated comparison so that NaN is refused along with negative factors.
    if (!(f >= 0) || !std::isfinite(f)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(f));
    // Gray and RGB count light (1 white), CMYK counts ink (1 full ink).
    const bool ink = c.size() == 4;
    for (double& v : c) {
        if (f == 0) v = ink ? 1 : 0;
        else if (f < 1) v = ink ? 1 - (1 - v) * f : v * f;
        else if (f > 1) v = ink ? v / f : 1 - (1 - v) / f;
    }
    switch (c.size()) {
    case 1:
        if (stroking) return std::make_unique<C::Operator_G>(std::array<double, 1>{c[0]});
        return std::make_unique<C::Operator_g>(std::array<double, 1>{c[0]});
    case 3:
        if (stroking) return std::make_unique<C::Operator_RG>(std::array<double, 3>{c[0], c[1], c[2]});
        return std::make_unique<C::Operator_rg>(std::array<double, 3>{c[0], c[1], c[2]});
    default:
        if (stroking) return std::make_unique<C::Operator_K>(std::array<double, 4>{c[0], c[1], c[2], c[3]});
        return std::make_unique<C::Operator_k>(std::array<double, 4>{c[0], c[1], c[2], c[3]});
    }
}

// ---------------------------------------------------------------- colours and borders

namespace {

constexpr std::int32_t kRGBKind = 3;  // the colour service's RGB kind

// Chooses the colour space by component count, and every count but 1 and 3 is taken as CMYK.
// Callers must therefore rule out 0 and 2 beforehand.
std::vector<double> FieldToRGB(const Core& core, const std::vector<double>& c)
{
    const std::uint32_t family = c.size() == 1 ? ADP::ColorSpace::DeviceGray
                                 : c.size() == 3 ? ADP::ColorSpace::DeviceRGB
                                                 : ADP::ColorSpace::DeviceCMYK;
    std::vector<double> out;
    core.GetColors().ConvertColor(ColorSpacePtr::Make(std::make_unique<ADP::ColorSpace>(family)), c, kRGBKind, out);
    // Guarantees three components, as the callers index 0 to 2 without checking.
    out.resize(3, 0.0);
    return out;
}

// MK BC or BG as stored; more than four components raise ERR_PDF_STRUCTURE.
std::vector<double> FieldMKColorRaw(const FieldHandle& widget, bool background, const char* fn)
{
    const auto w = widget.operator->();
    // No characteristics means no colour, given as an empty vector.
    if (!w->characteristics) return {};
    std::vector<double> c = background ? w->characteristics->backgroundColor : w->characteristics->borderColor;
    if (c.size() > 4) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(static_cast<unsigned long>(c.size())));
    return c;
}

}  // namespace

// Clamps each component to 0 to 1: 1.7 becomes 1 and -0.2 becomes 0. Non-finite values become 0,
// infinity included, since clamp would let NaN through.
FormField::ColorRGB::ColorRGB(double r, double g, double b)
    : red(std::isfinite(r) ? std::clamp(r, 0.0, 1.0) : 0.0),
      green(std::isfinite(g) ? std::clamp(g, 0.0, 1.0) : 0.0),
      blue(std::isfinite(b) ? std::clamp(b, 0.0, 1.0) : 0.0)
{
}

FormField::ColorRGBOrNone::ColorRGBOrNone(double r, double g, double b, bool n)
    : ColorRGB(n ? 0 : r, n ? 0 : g, n ? 0 : b), none(n)
{
}

// Raises ERR_INCONSISTENCY when the appearance string yields a colour of some other size than 1, 3
// or 4, an empty one included.
FormField::ColorRGB FormField::GetFontColor() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::GetFontColor";
    const std::vector<double> c = GetDAColor();
    if (c.size() != 1 && c.size() != 3 && c.size() != 4)
        CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<unsigned long>(c.size())));
    const std::vector<double> rgb = FieldToRGB(*core, c);
    return ColorRGB(rgb[0], rgb[1], rgb[2]);
}

// Gives the components unconverted. A two-component colour is returned as stored here, while the
// converted read in ReadMKColor refuses it.
std::vector<double> FormField::GetBorderColorRaw() const
{
    Validate();
    return FieldMKColorRaw(widget, false, "Corvane::Varn::DAL::FormField::GetBorderColorRaw");
}

std::vector<double> FormField::GetBGColorRaw() const
{
    Validate();
    return FieldMKColorRaw(widget, true, "Corvane::Varn::DAL::FormField::GetBGColorRaw");
}

// An empty colour array means none, which differs from black. Two components match no colour space
// and raise.
FormField::ColorRGBOrNone FormField::ReadMKColor(bool background, const char* fn) const
{
    Validate();
    const std::vector<double> c = FieldMKColorRaw(widget, background, fn);
    if (c.empty()) return ColorRGBOrNone(0, 0, 0, true);
    if (c.size() == 2) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"2");
    const std::vector<double> rgb = FieldToRGB(*core, c);
    return ColorRGBOrNone(rgb[0], rgb[1], rgb[2], false);
}

FormField::ColorRGBOrNone FormField::GetBorderColor() const
{
    return ReadMKColor(false, "Corvane::Varn::DAL::FormField::GetBorderColor");
}

FormField::ColorRGBOrNone FormField::GetBGColor() const
{
    return ReadMKColor(true, "Corvane::Varn::DAL::FormField::GetBGColor");
}

// This default, the width of 1.0 and the dash array of 3 in the next two getters apply when the
// widget has no border style. They must agree with what OwnBorderStyle fills in, or setting one
// property for the first time would change the others.
std::int32_t FormField::GetBorderStyle() const
{
    Validate();
    const auto w = widget.operator->();
    return w->borderStyle ? static_cast<std::int32_t>(w->borderStyle->style) : 0;
}

double FormField::GetBorderWidth() const
{
    Validate();
    const auto w = widget.operator->();
    return w->borderStyle ? w->borderStyle->width : 1.0;
}

FormField::DashPattern FormField::GetBorderDashPattern() const
{
    Validate();
    const auto w = widget.operator->();
    DashPattern d;
    d.dashes = w->borderStyle ? w->borderStyle->DashArray() : std::vector<double>{3};
    return d;
}

// Compares in RGB, so a string in another colour space that converts to the same RGB is left as it
// is and the result is false. The current colour must be readable, as GetFontColor raises
// otherwise.
bool FormField::SetFontColor(const ColorRGB& color)
{
    Validate();
    const ColorRGB now = GetFontColor();
    if (now.red == color.red && now.green == color.green && now.blue == color.blue) return false;
    const std::vector<double> rgb = FieldToRGB(*core, {color.red, color.green, color.blue});
    // Font and size are read before SetDA overwrites the string they come from.
    const std::string font = GetDAFontName();
    const double size = GetDAFontSize();
    SetDA(font, rgb, size);
    return true;
}

// Returns false without writing when the colour is unchanged. A colour of none is stored as an
// empty array. The initial read also validates the handles, which the widget access below relies
// on.
bool FormField::WriteMKColor(bool background, const ColorRGBOrNone& color, const char* fn)
{
    const ColorRGBOrNone now = ReadMKColor(background, fn);
    if (now.none && color.none) return false;
    if (!now.none && !color.none && now.red == color.red && now.green == color.green && now.blue == color.blue)
        return false;
    std::vector<double> value;
    if (!color.none) value = FieldToRGB(*core, {color.red, color.green, color.blue});
    const auto w = widget.operator->();
    if (!w->characteristics) {
        TouchWidget();
        w->characteristics.New();
    } else if (w->characteristics.IsIndirect()) {
        w->characteristics.SetModified();
    } else {
        TouchWidget();
    }
    (background ? w->characteristics->backgroundColor : w->characteristics->borderColor) = value;
    return true;
}

bool FormField::SetBorderColor(const ColorRGBOrNone& color)
{
    return WriteMKColor(false, color, "Corvane::Varn::DAL::FormField::SetBorderColor");
}

bool FormField::SetBGColor(const ColorRGBOrNone& color)
{
    return WriteMKColor(true, color, "Corvane::Varn::DAL::FormField::SetBGColor");
}

// Returns the border style for writing, creating it with the defaults if absent. It marks the
// owner modified at once, so setters call it only after their checks and the comparison with the
// current value.
ADP::Dictionary_BorderStyle& FormField::OwnBorderStyle()
{
    const auto w = widget.operator->();
    if (!w->borderStyle) {
        TouchWidget();
        auto bs = std::make_unique<ADP::Dictionary_BorderStyle>();
        bs->style = ADP::Dictionary_BorderStyle::Solid;
        bs->width = 1.0;
        bs->dash = {3};
        w->borderStyle = ADP::Memory::SwapablePtr<ADP::Dictionary_BorderStyle>::Make(std::move(bs));
    } else if (w->borderStyle.IsIndirect()) {
        w->borderStyle.SetModified();
    } else {
        TouchWidget();
    }
    return *w->borderStyle;
}

bool FormField::SetBorderStyle(std::int32_t style)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::SetBorderStyle";
    Validate();
    if (style < 0 || style > 4) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(style));
    // Asking for the default on a widget without a border style ends here, so no dictionary is
    // created for it.
    if (GetBorderStyle() == style) return false;
    OwnBorderStyle().style = static_cast<ADP::Dictionary_BorderStyle::Style>(style);
    return true;
}

bool FormField::SetBorderWidth(double width)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::SetBorderWidth";
    Validate();
    if (!std::isfinite(width)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(width));
    if (GetBorderWidth() == width) return false;
    OwnBorderStyle().width = width;
    return true;
}

bool FormField::SetBorderDashPattern(const DashPattern& pattern)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::SetBorderDashPattern";
    Validate();
    // Only the dash array is stored, so a nonzero phase is refused instead of being silently
    // dropped.
    if (pattern.phase != 0) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn, Bast::ToWStr(pattern.phase));
    if (GetBorderDashPattern().dashes == pattern.dashes) return false;
    OwnBorderStyle().dash = pattern.dashes;
    return true;
}

// Each call makes a new Page object, so two results for one field are different pointers.
std::shared_ptr<Page> FormField::GetPage() const
{
    Validate();
    return std::make_shared<Page>(core, page);
}

// Two objects are equal when they show the same widget. Comparing across cores raises instead of
// returning false. Missing handles give false, tested before Validate, which would raise on them.
bool FormField::operator==(const FormField& other) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::operator==";
    if (core != other.core) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (!page || !field || !widget || !other.page || !other.field || !other.widget) return false;
    Validate();
    other.Validate();
    // Compared only after both sides are validated, since validation may have moved either widget
    // to a kid.
    if (widget.GetRep() != other.widget.GetRep()) return false;
    if (page.GetRep() == other.page.GetRep() && field.GetRep() == other.field.GetRep()) return true;
    // The same widget with a different page or field is a contradiction, so it raises rather than
    // counting as unequal.
    CORVANE_THROW(ERR_INCONSISTENCY, fn);
}

}  // namespace Corvane::Varn::DAL
