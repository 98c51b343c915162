// The form actions' field lists, the values they read from field
// dictionaries and the reset-form action.
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FormField.h"
#include "varn/adp/Library.h"
#include "varn/adp/PageTree.h"
#include "varn/cos/TextString.h"
#include "varn/dal/Action.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/dal/FormField.h"
#include "varn/dal/PageFormFields.h"
#include "varn/dal/TextField.h"

namespace Corvane::Varn::DAL {

namespace {

using FieldDict = ADP::Dictionary_InteractiveForm_Field;
constexpr const char* kFormReadFields = "Corvane::Varn::DAL::Action::FormReadFields";

// The field and its ancestors, nearest first; a Parent chain that comes
// back or passes the depth cap raises ERR_PDF_STRUCTURE.
std::vector<FieldHandle> FormActionChain(const FieldHandle& field, const char* fn)
{
    std::vector<FieldHandle> chain;
    // The chain is short (the depth cap), so a repeat is found in it directly.
    for (FieldHandle at = field; at;) {
        const void* const rep = at.GetRep();
        if (chain.size() >= ADP::kMaxFieldDepth ||
            std::any_of(chain.begin(), chain.end(), [rep](const FieldHandle& c) { return c.GetRep() == rep; }))
            CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Parent");
        chain.push_back(at);
        FieldHandle up;
        {
            const ADP::Memory::AutoLockPtr pin(at);
            up = at->parent;
        }
        at = std::move(up);
    }
    return chain;
}

// Every widget of the document's pages mapped to its page, one pass over
// the pages' Annots; a page that cannot be read is passed over.
std::map<const void*, Page::PageHandle> FormActionWidgetPages(Core& core)
{
    std::map<const void*, Page::PageHandle> out;
    for (const Page::PageHandle& page : core.GetPages()) {
        if (!page) continue;
        try {
            const ADP::Memory::AutoLockPtr pin(page);
            const auto annots = page->annots;
            if (!annots) continue;
            const ADP::Memory::AutoLockPtr pinAnnots(annots);
            for (const auto& item : annots->items)
                if (item.first) out.emplace(item.first.GetRep(), page);
        } catch (const Bast::Errors&) {
        }
    }
    return out;
}

// The top-level fields of the document's form; empty without one.
std::vector<FieldHandle> FormActionRootFields(Core& core)
{
    const auto& catalog = core.GetCatalog();
    if (!catalog) return {};
    const ADP::Memory::AutoLockPtr pin(catalog);
    const auto form = catalog->acroForm;
    if (!form) return {};
    const ADP::Memory::AutoLockPtr pinForm(form);
    const auto fields = form->fields;
    if (!fields) return {};
    const ADP::Memory::AutoLockPtr pinFields(fields);
    return fields->items;
}

// The field a fully qualified name names: each component matches a partial
// name exactly (case-sensitive), the first match of a level decides and its
// later siblings are not tried.
FieldHandle FindFieldByQualifiedName(std::vector<FieldHandle> level, const std::vector<std::wstring>& parts)
{
    for (std::size_t depth = 0; depth < parts.size(); ++depth) {
        FieldHandle match;
        for (const FieldHandle& f : level) {
            if (!f) continue;
            const ADP::Memory::AutoLockPtr pin(f);
            if (f->partialName != parts[depth]) continue;
            // A field without T is passed over; an empty T matches the empty
            // component of two dots in a row.
            if (parts[depth].empty()) {
                const COS::ObjectPtr& source = f->GetSource();
                const COS::ObjectPtr t = source && source->IsDictionary() ? source->GetDictionary().Get("T") : nullptr;
                if (!t || !(t->IsString() || t->IsReference())) continue;
            }
            match = f;
            break;
        }
        if (!match) return {};
        if (depth + 1 == parts.size()) return match;
        level = GetFormFieldKids(match);
    }
    return {};
}

std::vector<std::wstring> FormActionSplitName(const std::wstring& name)
{
    std::vector<std::wstring> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t dot = name.find(L'.', at);
        parts.push_back(name.substr(at, dot == std::wstring::npos ? std::wstring::npos : dot - at));
        if (dot == std::wstring::npos) break;
        at = dot + 1;
    }
    return parts;
}

std::wstring FormActionNameText(const std::string& bytes)
{
    try {
        return Bast::U8ToU16(bytes);
    } catch (const Bast::Errors&) {
        return Bast::StrToWStr(bytes, L'?');
    }
}

// Whether the widget's normal appearance has a state of that name.
bool FormActionHasState(const FieldHandle& widget, const std::string& state)
{
    const ADP::Memory::AutoLockPtr pin(widget);
    const auto ap = widget->appearance;
    if (!ap) return false;
    const ADP::Memory::AutoLockPtr pinAp(ap);
    const auto states = ap->normal.Get<ADP::Dictionary_Appearance::StateForms>();
    if (!states) return false;
    const ADP::Memory::AutoLockPtr pinStates(states);
    return states->entries.count(state) != 0;
}

// A fresh copy of a field value, sharing no object with the original.
FieldDict::Value FormActionCopyValue(const FieldDict::Value& v)
{
    FieldDict::Value out;
    if (const auto n = v.Get<ADP::Name>()) {
        const ADP::Memory::AutoLockPtr pin(n);
        out.Set<ADP::Name>(ADP::Memory::SwapablePtr<ADP::Name>::Make(std::make_unique<ADP::Name>(n->value)));
    } else if (const auto t = v.Get<ADP::TextString>()) {
        const ADP::Memory::AutoLockPtr pin(t);
        auto copy = std::make_unique<ADP::TextString>();
        copy->text = t->text;
        out.Set<ADP::TextString>(ADP::Memory::SwapablePtr<ADP::TextString>::Make(std::move(copy)));
    } else if (const auto list = v.Get<FieldDict::TextList>()) {
        const ADP::Memory::AutoLockPtr pin(list);
        auto copy = std::make_unique<FieldDict::TextList>();
        for (const auto& item : list->items) {
            if (!item) continue;
            const ADP::Memory::AutoLockPtr pinItem(item);
            auto s = std::make_unique<ADP::TextString>();
            s->text = item->text;
            copy->items.push_back(ADP::Memory::SwapablePtr<ADP::TextString>::Make(std::move(s)));
        }
        out.Set<FieldDict::TextList>(ADP::Memory::SwapablePtr<FieldDict::TextList>::Make(std::move(copy)));
    }
    return out;
}

// The reset of a field whose kind has no class of its own yet, straight on
// its dictionaries: V becomes a copy of the DV in force (or goes), a list
// box's selection indices go, a button widget shows the state V names (or
// Off). Push buttons and signature fields are left as they are.
void ResetFormTargetFromDictionary(const FormTarget& t)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ResetFormAction::Execute";
    const FormField::Kind kind = FormField::GetType(t.field);
    if (kind == FormField::PushButtonKind || kind == FormField::SignatureKind) return;
    FieldDict::Value dv;
    for (const FieldHandle& at : FormActionChain(t.field, fn)) {
        const ADP::Memory::AutoLockPtr pin(at);
        if (at->defaultValue) {
            dv = FormActionCopyValue(at->defaultValue);
            break;
        }
    }
    std::string state = "Off";
    if (const auto n = dv.Get<ADP::Name>()) {
        const ADP::Memory::AutoLockPtr pin(n);
        state = n->value;
    }
    {
        t.field.SetModified();
        const ADP::Memory::AutoLockPtr pin(t.field);
        FieldDict& f = *t.field;
        if (dv) f.value = dv;
        else f.value.Reset();
        if (kind == FormField::ListBoxKind) f.selected.clear();
    }
    if (kind == FormField::CheckBoxKind || kind == FormField::RadioButtonKind) {
        if (state != "Off" && !FormActionHasState(t.widget, state)) state = "Off";
        t.widget.SetModified();
        const ADP::Memory::AutoLockPtr pin(t.widget);
        t.widget->appearanceState = state;
    }
}

// Whether a signature field holds a signature (its V in force).
bool FormTargetIsSigned(const FormTarget& t)
{
    if (FormField::GetType(t.field) != FormField::SignatureKind) return false;
    for (const FieldHandle& at : FormActionChain(t.field, "Corvane::Varn::DAL::ResetFormAction::Execute")) {
        const ADP::Memory::AutoLockPtr pin(at);
        if (at->value) return true;
    }
    return false;
}

// The action's Fields and Flags entries, as the dictionary holds them.
COS::ObjectPtr FormActionEntry(const Action::Handle& h, const char* key)
{
    const ADP::Memory::AutoLockPtr pin(h);
    const COS::ObjectPtr& src = h->GetSource();
    return src ? src->GetDictionary().Get(key) : COS::ObjectPtr();
}

// ---- the form's widgets and their fields, in one walk of the field tree

// A field dictionary as the walk reads it: the keys that tell a field from
// a widget, as the typed dictionary noted them when it read its source.
class FormWalkDict {
    static constexpr std::uint32_t kSourceDA = 1u << 10;  // the bit of "DA" in FieldDict::kSourceKeys
    static_assert(FieldDict::kSourceKeys[10] == "DA");

public:
    explicit FormWalkDict(const FieldHandle& field) : present(field->sourceKeys) {}
    bool IsWidget() const noexcept { return Has(FieldDict::kSourceSubtype); }
    bool HasParent() const noexcept { return Has(FieldDict::kSourceParent); }
    // No entry of a field: a widget annotation of its parent field only.
    bool EntriesMissing() const noexcept
    {
        const bool ft = Has(FieldDict::kSourceFT), parent = Has(FieldDict::kSourceParent);
        if (!ft && !parent) return true;
        if (ft) return false;
        if (Has(FieldDict::kSourceKidsFilled)) return false;
        // DA does not count: a widget may carry its own default appearance
        // (a radio group's kids often do) and stays a widget of its parent.
        return (present & FieldDict::kSourceFieldKeys & ~kSourceDA) == 0;
    }

private:
    bool Has(std::uint32_t bit) const noexcept { return (present & bit) != 0; }
    std::uint32_t present = 0;
};

// The nodes met below one top-level field: a short list looked through
// directly, a hashed set once it grows.
class FormWalkVisited {
public:
    void Clear()
    {
        few.clear();
        many.clear();
    }
    // Whether the node is new (and now met).
    bool Insert(const void* node)
    {
        if (many.empty()) {
            if (std::find(few.begin(), few.end(), node) != few.end()) return false;
            if (few.size() < kFew) {
                few.push_back(node);
                return true;
            }
            many.insert(few.begin(), few.end());
        }
        return many.insert(node).second;
    }

private:
    static constexpr std::size_t kFew = 32;
    std::vector<const void*> few;
    std::unordered_set<const void*> many;
};

// A terminal field below one root and the end of its widget kids' records in the walk's one block of them
// (FormWidgetOwners::kids): a terminal keeps no block of its own.
using FormWalkTerminals = std::vector<std::pair<FieldHandle, std::uint32_t>>;

// Each widget with the terminal field it belongs to (the first to claim a
// widget kept), by the widget's record in a hashed table (open addressing).
class FormWidgetOwners {
public:
    FormWalkTerminals terminals;
    std::vector<const void*> kids;  // none for a merged field and widget; null for a direct one (on no page)
    // Claims widget for terminal i, unless an earlier terminal did.
    void Claim(const void* widget, std::uint32_t i)
    {
        std::size_t at = Slot(widget);
        for (; slots[at].widget; at = (at + 1) & (slots.size() - 1))
            if (slots[at].widget == widget) return;
        slots[at] = {widget, i};
    }
    // Asks for widget's slot ahead of a look-up (a hint).
    void Prefetch(const void* widget) const noexcept
    {
        if (!slots.empty()) __builtin_prefetch(&slots[Slot(widget)]);
    }
    // The index in terminals of widget's field, or null.
    const std::uint32_t* Find(const void* widget) const noexcept
    {
        if (slots.empty()) return nullptr;
        for (std::size_t at = Slot(widget); slots[at].widget; at = (at + 1) & (slots.size() - 1))
            if (slots[at].widget == widget) return &slots[at].terminal;
        return nullptr;
    }
    void Reserve(std::size_t widgets)
    {
        std::size_t n = 16;
        while (3 * n < 4 * widgets) n *= 2;  // at most three slots in four used
        slots.assign(n, Entry());
    }

private:
    struct Entry {
        const void* widget = nullptr;
        std::uint32_t terminal = 0;
    };
    std::size_t Slot(const void* p) const noexcept
    {
        const auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32) & (slots.size() - 1);
    }
    std::vector<Entry> slots;
};
constexpr std::size_t kFormWalkMaxDepth = 256;

// Asks for the lines a look at a node reads first, its record and the start
// of its object, ahead of their use: a large form's walk meets each node
// once, far from the last one, and would wait on each line in turn. Hints
// only: nothing is read through the addresses.
void FormWalkPrefetch(const void* p, int lines) noexcept
{
    for (int i = 0; i < lines; ++i) __builtin_prefetch(static_cast<const char*>(p) + 64 * i, 1);
}

// The records of the roots some places ahead of the walk, from the typed
// Fields array when it is in memory (one handle per element, in step with
// the array): the record two steps ahead, its object one step ahead.
class FormWalkAhead {
public:
    // Nothing is loaded or stamped for it: the array is taken as it is in
    // memory, when it is.
    FormWalkAhead(const ADP::Memory::SwapablePtr<ADP::Array<FieldHandle>>& list, std::size_t count) : list(list)
    {
        if (const ADP::Memory::ObjRep* r = list.GetRep())
            if (const auto* a = dynamic_cast<const ADP::Array<FieldHandle>*>(r->object.get()))
                if (a->items.size() == count) items = &a->items;
    }
    void At(std::size_t i) const noexcept
    {
        if (!items) return;
        if (i + 2 * kDistance < items->size())
            if (const ADP::Memory::ObjRep* r = (*items)[i + 2 * kDistance].GetRep()) FormWalkPrefetch(r, 2);
        if (i + kDistance < items->size())
            if (const ADP::Memory::ObjRep* r = (*items)[i + kDistance].GetRep())
                if (const void* object = r->object.get()) FormWalkPrefetch(object, 5);
    }

private:
    static constexpr std::size_t kDistance = 4;
    // Held while the walk runs: the array, and with it its handles, stays.
    const ADP::Memory::SwapablePtr<ADP::Array<FieldHandle>> list;
    const std::vector<FieldHandle>* items = nullptr;
};

// The kind a field's FT and Ff in force give; -1 for no FT.
int FormActionKindOf(FieldDict::FieldType type, std::uint32_t flags)
{
    switch (type) {
    case FieldDict::Button:
        return (flags & FormField::kPushbuttonBit) ? FormField::PushButtonKind
               : (flags & FormField::kRadioBit)    ? FormField::RadioButtonKind
                                                   : FormField::CheckBoxKind;
    case FieldDict::TextField: return FormField::TextKind;
    case FieldDict::Choice: return (flags & FormField::kComboBit) ? FormField::ComboBoxKind : FormField::ListBoxKind;
    case FieldDict::SignatureField: return FormField::SignatureKind;
    default: return -1;
    }
}

// The value of a field of the given kind from the V in force (not a text
// field's own class), each text handed to put: a name for buttons, a text
// for text fields and choices, a list of texts for choices (a combo box
// keeps the first: the caller drops the others), a signature; whether set.
template <class Put>
bool FormActionReadValue(const FieldDict::Value& value, int kind, Put&& put)
{
    const bool button = kind == FormField::CheckBoxKind || kind == FormField::RadioButtonKind;
    const bool choice = kind == FormField::ComboBoxKind || kind == FormField::ListBoxKind;
    if (const auto n = value.Get<ADP::Name>(); n && button) {
        const ADP::Memory::AutoLockPtr pinValue(n);
        put(FormActionNameText(n->value));
        return true;
    }
    if (const auto t = value.Get<ADP::TextString>(); t && (kind == FormField::TextKind || choice)) {
        const ADP::Memory::AutoLockPtr pinValue(t);
        put(t->text);
        return true;
    }
    if (const auto list = value.Get<FieldDict::TextList>(); list && choice) {
        const ADP::Memory::AutoLockPtr pinValue(list);
        for (const auto& item : list->items) {
            if (!item) continue;
            const ADP::Memory::AutoLockPtr pinItem(item);
            put(item->text);
        }
        return true;
    }
    return value.Holds<ADP::Dictionary_Signature>() && kind == FormField::SignatureKind;
}

void FormActionReadValue(const FieldDict::Value& value, FormTargetValue& v, bool texts)
{
    v.hasValue = FormActionReadValue(value, v.kind, [&](const std::wstring& t) { if (texts) v.values.push_back(t); });
    if (v.kind == FormField::ComboBoxKind && v.values.size() > 1) v.values.resize(1);
}

// What a field node of the walk hands down to its kids: the node pinned, its
// fully qualified name and its place on the path. ok says that the node's
// Parent chain is the path from its root (each Parent the node the walk came
// from, the root without one, within the Parent depth cap) and that nothing
// raised, so that reading up the path is reading up the Parent chain.
struct FormWalkLevel {
    const FormWalkLevel* up = nullptr;
    const void* rep = nullptr;
    const FieldDict* dict = nullptr;  // valid while the walk is below the node
    std::size_t length = 0;           // nodes from the root to this one
    bool ok = false;
    std::size_t key = 0, keyLength = 0;  // the name, in the records' text
};

// The level of field below up (null at a root), at the end of this file.
void FormWalkEnter(const FieldHandle& field, const FormWalkLevel* up, FormWalkLevel& level,
                   std::optional<ADP::Memory::AutoLockPtr>& pin, FormFieldRecords& records);

// The record of a terminal field at level, read as ReadFormTargetValue reads it up the Parent chain, its
// texts appended to records' text; kids are its bare widgets (none for a merged field and widget). A level
// that is not ok, or a part that raises, leaves the record unknown.
FormFieldRecord FormWalkRecord(const FormWalkLevel& level, const std::vector<FieldHandle>& kids,
                               FormFieldRecords& records)
{
    FormFieldRecord r;
    if (!level.ok) return r;
    try {
        const FieldDict& field = *level.dict;
        r.key = static_cast<std::uint32_t>(level.key);
        r.keyLength = static_cast<std::uint32_t>(level.keyLength);
        if (!field.mappingName.empty()) {
            r.exportName = static_cast<std::uint32_t>(records.Append(field.mappingName));
            r.exportNameLength = static_cast<std::uint32_t>(field.mappingName.size());
        }
        FieldDict::FieldType type = FieldDict::None;
        bool haveFlags = false;
        const FieldDict* valueAt = nullptr;
        for (const FormWalkLevel* at = &level; at; at = at->up) {
            const FieldDict& f = *at->dict;
            if (type == FieldDict::None) type = f.Type();
            if (!haveFlags && f.flags) {
                r.flags = static_cast<std::uint32_t>(f.flags->value);
                haveFlags = true;
            }
            if (!valueAt && f.value) valueAt = &f;
        }
        const int kind = FormActionKindOf(type, r.flags);
        if (kind < 0) return r;  // no FT in force: the general reading raises
        r.kind = static_cast<std::int8_t>(kind);
        if (kind == FormField::PushButtonKind) {
            r.known = records.Fits();
            return r;
        }
        r.values = static_cast<std::uint32_t>(records.spans.size());
        const auto put = [&records, &r](std::wstring_view text) {
            if (records.texts) records.AppendSpan(text);  // else counted only: a span would point at no text
            ++r.valueCount;
        };
        if (kind == FormField::TextKind) {
            // The text field's class: the nearest text V, else the nearest
            // text DV, over the field's pairing with any of its widgets.
            const ADP::TextString* found = nullptr;
            for (const FormWalkLevel* at = &level; at && !found; at = at->up)
                if (const auto& t = at->dict->value.Get<ADP::TextString>()) found = t.Get();
            for (const FormWalkLevel* at = &level; at && !found; at = at->up)
                if (const auto& t = at->dict->defaultValue.Get<ADP::TextString>()) found = t.Get();
            if (found) {
                put(found->text);
                r.hasValue = true;
            }
            // The pairing the class takes, the field and each of its widgets
            // indirect (the class takes no direct dictionary).
            const bool indirect = static_cast<const ADP::Memory::ObjRep*>(level.rep)->id.IsValid();
            if (kids.empty()) r.textPairingValid = indirect && !field.kids && field.IsWidget();
            else r.textPairingValid = indirect && !field.IsWidget();
            for (const FieldHandle& kid : kids)
                if (!kid || !kid.IsIndirect() || !kid->IsWidget()) r.textPairingValid = false;
        } else if (valueAt) {
            r.hasValue = FormActionReadValue(valueAt->value, kind, put);
            if (kind == FormField::ComboBoxKind && r.valueCount > 1) r.valueCount = 1;  // the first one stays
            records.spans.resize(records.texts ? r.values + r.valueCount : r.values);
        }
        r.known = records.Fits();  // else a place above may not have fit
    } catch (const Bast::Errors&) {
        r.known = false;
    }
    return r;
}

// The terminal fields below a node of the given kind (0 a field with kids, 1
// a merged field and widget, 2 a bare widget), as EnumTerminalFormChildFields
// finds them: a repeated node, a node past the depth cap, an empty Kids, a
// kid that is no field or kids mixing bare widgets with fields fail the
// root.
// Keeps a node's kind in facts (indirect nodes only: the record of a direct
// one may go, and its address come back for another).
void FormWalkKeepKind(FormNodeFacts* facts, const FieldHandle& node, int kind)
{
    if (facts && node.IsIndirect()) facts->Add(node.GetRep()).kind = static_cast<std::int8_t>(kind);
}

// With records, each terminal gets the record read at it (one per entry of out, in step), the inherited parts
// carried down from up, and its kind where it is FormActionNodeKind's answer (a root's, a kid's without widget).
void FormWalk(const FieldHandle& field, int kind, FormWidgetOwners& out, FormWalkVisited& visited, std::size_t depth,
              FormNodeFacts* facts, FormFieldRecords* records, const FormWalkLevel* up)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::CollectAllFormTargets";
    if (!field) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (depth > kFormWalkMaxDepth || !visited.Insert(field.GetRep()))
        CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Kids");
    if (kind == 2) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    FormWalkLevel level;
    std::optional<ADP::Memory::AutoLockPtr> pin;
    if (records) FormWalkEnter(field, up, level, pin, *records);
    const auto terminal = [&](std::vector<FieldHandle>&& kids) {
        if (records) records->Walked(field, up && kind ? -1 : kind, FormWalkRecord(level, kids, *records));
        // The kids' handles go while their records are at hand: the records stay.
        for (const FieldHandle& kid : kids) out.kids.push_back(kid.IsIndirect() ? kid.GetRep() : nullptr);
        out.terminals.emplace_back(field, static_cast<std::uint32_t>(out.kids.size()));
    };
    if (kind == 1)
        return terminal({});
    std::vector<FieldHandle> kids = GetFormFieldKids(field);
    if (kids.empty()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    // One look at each kid decides every kid's kind.
    std::vector<int> kinds(kids.size());
    std::size_t pure = 0;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (!kids[i]) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        const FormWalkDict d(kids[i]);
        kinds[i] = !d.IsWidget() ? 0 : d.EntriesMissing() ? 2 : 1;
        if (kinds[i] == 2) ++pure;
        // No widget, or a widget without field entries: FormActionNodeKind's
        // answer from the dictionary alone.
        if (kinds[i] != 1) FormWalkKeepKind(facts, kids[i], kinds[i]);
    }
    if (facts && kinds[0] != 1 && field.IsIndirect())
        facts->Add(field.GetRep()).widgetKids = static_cast<std::int8_t>(kinds[0] == 2);
    // A kid that is a field and a widget is a bare widget beside another one.
    for (int& k : kinds)
        if (k == 1 && pure > 0) k = 2;
    if (kinds[0] == 2) {
        for (const int k : kinds)
            if (k != 2) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
        terminal(std::move(kids));
        return;
    }
    for (std::size_t i = 0; i < kids.size(); ++i)
        FormWalk(kids[i], kinds[i], out, visited, depth + 1, facts, records, &level);
}

// Every widget reached from the form's Fields, with its terminal field (the
// first to claim it); a top-level field whose walk fails adds nothing.
FormWidgetOwners FormActionWidgetOwners(Core& core, FormNodeFacts* facts, FormFieldRecords* records)
{
    FormWidgetOwners owners;
    const auto form = core.GetCatalog()->acroForm;
    COS::ObjectPtr source;
    ADP::Memory::SwapablePtr<ADP::Array<FieldHandle>> typedFields;
    {
        const ADP::Dictionary_InteractiveForm& f = *form;
        source = f.GetSource();
        typedFields = f.fields;
    }
    if (!source || !source->IsDictionary()) return owners;
    ADP::Document& store = core.GetStore();
    COS::ObjectPtr fields = source->GetDictionary().Get("Fields");
    if (fields && fields->IsReference()) fields = store.GetCOSObject(fields->GetID());
    if (!fields || !fields->IsArray()) return owners;
    FormWalkTerminals& terminals = owners.terminals;
    // Room for a terminal and a widget kid per root (up to a cap), facts for a root and a kid each: no block grows.
    const std::size_t roots = std::min<std::size_t>(fields->GetArray().Count(), std::size_t{1} << 16);
    terminals.reserve(roots);
    owners.kids.reserve(roots);
    if (records) records->Reserve(roots);
    if (facts) facts->Reserve(2 * roots);
    FormWalkVisited visited;
    const FormWalkAhead ahead(typedFields, fields->GetArray().Count());
    std::size_t at = 0;
    for (const COS::ObjectPtr& f : fields->GetArray()) {
        ahead.At(at++);
        if (!f || !f->IsReference()) continue;
        const std::size_t marks[] = {terminals.size(), owners.kids.size(), records ? records->records.size() : 0,
                                     records ? records->text.size() : 0, records ? records->spans.size() : 0};
        visited.Clear();
        try {
            const FieldHandle root(store.GetObjectPtr(*f));
            const int kind = FormActionNodeKind(root);
            FormWalkKeepKind(facts, root, kind);
            FormWalk(root, kind, owners, visited, 0, facts, records, nullptr);
        } catch (const Bast::Errors&) {  // what the root added goes again
            terminals.erase(terminals.begin() + static_cast<std::ptrdiff_t>(marks[0]), terminals.end());
            owners.kids.resize(marks[1]);
            if (records) records->Truncate(marks[2], marks[3], marks[4]);
        }
    }
    // Each terminal claims its widget kids, or itself for a merged field and widget (the first claim holds), in
    // a table sized once; the kids' block goes then.
    std::size_t count = owners.kids.size(), from = 0;
    for (const auto& t : terminals) count += t.second == std::exchange(from, t.second) ? 1 : 0;
    owners.Reserve(count);
    for (std::uint32_t i = 0, end = 0; i < terminals.size(); ++i) {
        if (terminals[i].second == end) owners.Claim(terminals[i].first.GetRep(), i);
        for (std::size_t k = std::exchange(end, terminals[i].second); k < end; ++k)
            if (owners.kids[k]) owners.Claim(owners.kids[k], i);
    }
    std::vector<const void*>().swap(owners.kids);
    return owners;
}

}  // namespace

std::uint32_t GetFormActionFlags(const Action::Handle& h, ADP::Document& store)
{
    const COS::ObjectPtr v = ADP::ResolveReference(false, FormActionEntry(h, "Flags"), store);
    if (!v || !v->IsNumber()) return 0;
    try {
        return static_cast<std::uint32_t>(v->ToInt());
    } catch (const Bast::Errors&) {
        return 0;
    }
}

COS::ObjectPtr GetFormActionFields(const Action::Handle& h) { return FormActionEntry(h, "Fields"); }

int FormActionNodeKind(const FieldHandle& field)
{
    const FormWalkDict d(field);
    if (!d.IsWidget()) return 0;
    if (d.EntriesMissing()) return 2;
    // Beside other kids of its parent: as GetFormFieldNodeKind looks at them.
    return d.HasParent() ? GetFormFieldNodeKind(field) : 1;
}

void Action::FormReadFields(const std::shared_ptr<Core>& core, const COS::ObjectPtr& fields, FormTargets& out,
                            Bast::Errors& warnings)
{
    out.clear();
    if (!fields) return;
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, kFormReadFields);
    ADP::Document& store = core->GetStore();
    const COS::ObjectPtr array = ADP::ResolveReference(false, fields, store);
    if (!array || !array->IsArray()) CORVANE_THROW(ERR_PDF_SYNTAX, kFormReadFields, L"Fields");
    const std::map<const void*, Page::PageHandle> pages = FormActionWidgetPages(*core);
    std::vector<FieldHandle> roots;
    bool rootsRead = false;
    std::set<const void*> listed;
    FormTargets found;
    const COS::Array& elements = array->GetArray();
    for (std::size_t i = 0; i < elements.Count(); ++i) {
        const COS::ObjectPtr element = elements.Get(i);
        const COS::ObjectPtr value = ADP::ResolveReference(false, element, store);
        FieldHandle named;
        if (value && value->IsDictionary()) {
            named = ADP::GetSwapablePtr<FieldDict>(store, element, true);
        } else if (value && value->IsString()) {
            std::wstring name;
            COS::TextStringDecode(name, value->Text(), false);
            if (!rootsRead) {
                roots = FormActionRootFields(*core);
                rootsRead = true;
            }
            if (!name.empty()) named = FindFieldByQualifiedName(roots, FormActionSplitName(name));
            // A name that finds no field (a field removed, a typing error in
            // the document) is warned of and passed over: the action still
            // acts on the fields it does name.
            if (!named) {
                const Bast::Errors w(ToErrorInfo(ERR_PDF_STRUCTURE), kFormReadFields, __LINE__, name);
                warnings.insert(warnings.end(), w.begin(), w.end());
                continue;
            }
        }
        if (!named) CORVANE_THROW(ERR_PDF_STRUCTURE, kFormReadFields, Bast::ToWStr(static_cast<unsigned long>(i)));
        FieldList terminals, widgets;
        EnumTerminalFormChildFields(named, terminals);
        EnumTerminalFormChildWidgets(named, widgets);
        // The field each widget kid belongs to, one look at each terminal's Kids.
        std::map<const void*, FieldHandle> owners;
        for (const auto& [terminal, flag] : terminals)
            if (flag == 0)
                for (const FieldHandle& kid : GetFormFieldKids(terminal)) owners.emplace(kid.GetRep(), terminal);
        for (const auto& [widget, flag] : widgets) {
            if (!listed.insert(widget.GetRep()).second) continue;
            FormTarget t;
            t.widget = widget;
            if (flag == 1) {
                t.field = widget;
            } else {
                const auto it = owners.find(widget.GetRep());
                if (it == owners.end()) CORVANE_THROW(ERR_PDF_STRUCTURE, kFormReadFields);
                t.field = it->second;
            }
            if (const auto p = pages.find(widget.GetRep()); p != pages.end()) t.page = p->second;
            found.push_back(std::move(t));
        }
    }
    out = std::move(found);
}

void Action::FormWriteFields(const FormTargets& fields, const COS::ObjectPtr& array)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Action::FormWriteFields";
    if (!array || !array->IsArray()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    std::vector<COS::ObjectPtr> references;
    references.reserve(fields.size());
    for (const FormTarget& t : fields) {
        if (!t.field || !t.field.IsIndirect()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        references.push_back(COS::NewObject(t.field.GetObjID()));
    }
    COS::Array& out = array->GetArray();
    for (COS::ObjectPtr& r : references) out.PushBack(std::move(r));
}

const FormNodeFacts::Facts* FormNodeFacts::Find(const void* node) const
{
    if (folded < log.size()) Fold();
    if (table.empty()) return nullptr;
    for (std::size_t i = Index(node); table[i].node; i = (i + 1) & (table.size() - 1))
        if (table[i].node == node) return &table[i].facts;
    return nullptr;
}

FormNodeFacts::Facts& FormNodeFacts::Add(const void* node)
{
    if (log.empty() || log.back().node != node) log.push_back({node, Facts()});
    return log.back().facts;
}

void FormNodeFacts::Reserve(std::size_t nodes) { log.reserve(nodes); }

void FormNodeFacts::Fold() const
{
    // Each entry's parts over its node's slot in the log's order: the last Add that set a part holds.
    const auto place = [this](const Slot& s) {
        std::size_t i = Index(s.node);
        while (table[i].node && table[i].node != s.node) i = (i + 1) & (table.size() - 1);
        if (!table[i].node) table[i].node = s.node, ++count;
        if (s.facts.kind >= 0) table[i].facts.kind = s.facts.kind;
        if (s.facts.widgetKids >= 0) table[i].facts.widgetKids = s.facts.widgetKids;
    };
    std::size_t n = std::max<std::size_t>(64, table.size());
    while (3 * n < 4 * (count + log.size() - folded)) n *= 2;  // at most three slots in four used
    if (n > table.size()) {
        const std::vector<Slot> old = std::exchange(table, std::vector<Slot>(n));
        count = 0;
        for (const Slot& s : old) if (s.node) place(s);
    }
    for (; folded < log.size(); ++folded) place(log[folded]);
}

std::size_t FormNodeFacts::Index(const void* node) const noexcept
{
    const auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & (table.size() - 1);
}

FormFieldRecord* FormFieldRecords::Usable(std::size_t i, const FormTarget& target)
{
    if (i >= ofTarget.size() || ofTarget[i] >= records.size()) return nullptr;
    FormFieldRecord& r = records[ofTarget[i]];
    if (!r.known || (!texts && (r.flags & ADP::kFieldFlagRequired) && !r.hasValue)) return nullptr;  // raised by name
    if (r.kind == FormField::TextKind &&
        (!r.textPairingValid || !target.page || !target.field || !target.widget ||
         (r.flags & ADP::kFieldFlagPassword) != 0))
        return nullptr;
    return &r;
}

FormTargets CollectAllFormTargets(const std::shared_ptr<Core>& core, FormNodeFacts* facts, FormFieldRecords* records)
{
    // The pairs EnumDocumentFormFields gives, the form's field tree walked
    // once for all pages with each node's dictionary looked at once.
    FormTargets out;
    if (records) records->Clear();
    if (!core) return out;
    const auto& catalog = core->GetCatalog();
    if (!catalog || !catalog->acroForm) return out;
    std::optional<FormWidgetOwners> owners;  // walked at the first page with widgets
    std::vector<std::uint32_t> firstTarget;  // of each terminal, once it has one
    std::vector<FieldHandle> widgets;
    for (const Page::PageHandle& handle : core->GetPages()) {
        if (!handle) continue;
        const Page page(core, handle);
        GetWidgetFieldDicts(page, widgets);
        if (widgets.empty()) continue;
        if (!owners) owners = FormActionWidgetOwners(*core, facts, records);
        firstTarget.resize(owners->terminals.size(), FormFieldRecords::kNoRecord);
        out.reserve(out.size() + widgets.size());
        if (records) records->ofTarget.reserve(out.capacity());
        for (std::size_t k = 0; k < widgets.size(); ++k) {
            // The slots and the fields' records of the widgets ahead, asked
            // for while this one is paired.
            if (k + 8 < widgets.size()) owners->Prefetch(widgets[k + 8].GetRep());
            if (k + 4 < widgets.size())
                if (const std::uint32_t* const ahead = owners->Find(widgets[k + 4].GetRep()))
                    if (const void* rep = owners->terminals[*ahead].first.GetRep()) FormWalkPrefetch(rep, 1);
            FieldHandle& w = widgets[k];
            if (const std::uint32_t* const i = owners->Find(w.GetRep())) {
                // The terminal's handle goes to its first target and the others share that one's:
                // none is left to let go at the end, when the records are no longer at hand.
                std::uint32_t& first = firstTarget[*i];
                FieldHandle field = first < out.size() ? out[first].field : std::move(owners->terminals[*i].first);
                if (first >= out.size()) first = static_cast<std::uint32_t>(out.size());
                out.push_back({std::move(field), std::move(w), handle});
                if (records) records->ofTarget.push_back(*i);  // the records are the terminals', in step
                continue;
            }
            // Not reached from the form's Fields: only a merged field and
            // widget stands on its own.
            try {
                if (GetFormFieldNodeKind(w) == 1) {
                    out.push_back({w, w, handle});
                    if (records) records->ofTarget.push_back(FormFieldRecords::kNoRecord);
                }
            } catch (const Bast::Errors&) {
            }
        }
    }
    return out;
}

static FormTargetValue FormTargetRead(const std::shared_ptr<Core>& core, const FormTarget& target, bool texts)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ReadFormTargetValue";
    FormTargetValue v;
    const std::vector<FieldHandle> chain = FormActionChain(target.field, fn);
    if (chain.empty()) v.exportName = target.field->mappingName;  // an empty handle: its error
    // One look at each node of the chain: its part of the name, the FT and
    // Ff in force (the nearest node that has them) and the nearest V.
    FieldDict::FieldType type = FieldDict::None;
    bool haveFlags = false;
    std::size_t valueAt = chain.size();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const ADP::Memory::AutoLockPtr pin(chain[i]);
        const FieldDict& f = *chain[i];
        if (i == 0 && texts) v.exportName = f.mappingName;
        if (texts && !f.partialName.empty()) v.key = v.key.empty() ? f.partialName : f.partialName + L"." + v.key;
        if (type == FieldDict::None) type = f.Type();
        if (!haveFlags && f.flags) {
            v.flags = static_cast<std::uint32_t>(f.flags->value);
            haveFlags = true;
        }
        if (valueAt == chain.size() && f.value) valueAt = i;
    }
    // No TM: the writers send the key (exportName stays empty, no copy).
    const int kind = FormActionKindOf(type, v.flags);
    v.kind = kind >= 0 ? kind : FormField::GetType(target.field);  // no FT in force: its error
    if (v.kind == FormField::PushButtonKind) return v;
    if (v.kind == FormField::TextKind) {
        // The text field's own class: its value may live in memory only. A
        // field it does not take (a direct dictionary) is read below.
        std::shared_ptr<Text> text;
        try {
            text = std::make_shared<Text>(core, target.page, target.field, target.widget);
        } catch (const Bast::Errors&) {
        }
        if (text) {
            v.hasValue = text->HasValue();
            if (v.hasValue && texts) v.values.push_back(text->GetText());
            return v;
        }
    }
    if (valueAt == chain.size()) return v;
    const ADP::Memory::AutoLockPtr pin(chain[valueAt]);
    FormActionReadValue(chain[valueAt]->value, v, texts);
    return v;
}

// ---------------------------------------------------------------- reset

ResetFormAction::ResetFormAction(const Handle& action, const std::shared_ptr<Core>& core)
    : Action(ActionType::ResetForm, action, core)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ResetFormAction::ResetFormAction";
    {
        const ADP::Memory::AutoLockPtr pin(action);
        CheckSource(ADP::Dictionary_Action::ResetForm, fn);
    }
    const COS::ObjectPtr list = GetFormActionFields(action);
    if (!list) {
        include = false;
        return;
    }
    FormReadFields(core, list, fields, warnings);
    include = (GetFormActionFlags(action, core->GetStore()) & 1) == 0;
}

ResetFormAction::~ResetFormAction() = default;

void ResetFormAction::Execute(const std::shared_ptr<Document>& doc) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ResetFormAction::Execute";
    if (!doc) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const std::shared_ptr<Core> core = doc->GetCore();
    if (core != GetCore()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    FormTargets chosen;
    if (include) {
        chosen = fields;
    } else {
        std::unordered_set<const void*> left;
        left.reserve(fields.size());
        for (const FormTarget& t : fields) left.insert(t.widget.GetRep());
        for (FormTarget& t : CollectAllFormTargets(core))
            if (!left.count(t.widget.GetRep())) chosen.push_back(std::move(t));
    }
    std::vector<std::shared_ptr<Text>> texts;
    for (const FormTarget& t : chosen) {
        if (FormTargetIsSigned(t)) continue;
        std::shared_ptr<FormField> field;
        try {
            field = FormField::Create(core, t.page, t.field, t.widget);
        } catch (const Bast::Errors&) {
            // No class of its own for this kind yet, or a field it does not
            // take: reset on the dictionaries.
        }
        if (!field) {
            ResetFormTargetFromDictionary(t);
            continue;
        }
        field->Reset(true);
        if (auto text = std::dynamic_pointer_cast<Text>(field)) {
            // The text field's reset drops V; the form's reset gives the
            // field its default as its value again (a Password value stays
            // in memory only).
            if (!text->GetFlag(FormField::Password)) ResetFormTargetFromDictionary(t);
            texts.push_back(std::move(text));
        } else {
            // The same for the other kinds: their reset showed the default,
            // the form's reset also writes it as the value.
            ResetFormTargetFromDictionary(t);
        }
    }
    // A widget whose field another widget reset shows the default too.
    for (const auto& text : texts) text->RecreateAppStms(text->GetText());
}

// ---------------------------------------------------------------- the records

void FormFieldRecords::Reserve(std::size_t fields)
{
    // A short name and value each (more grows the blocks as usual).
    records.reserve(fields);
    if (texts) spans.reserve(fields);
    if (texts) text.reserve(16 * fields);
}

std::size_t FormFieldRecords::Append(std::wstring_view s)
{
    const std::size_t at = text.size();
    if (texts) text.append(s);
    return at;
}

void FormFieldRecords::Clear()
{
    records.clear();
    ofTarget.clear();
    text.clear();
    spans.clear();
}

void FormFieldRecords::Walked(const FieldHandle& field, int kind, const FormFieldRecord& r)
{
    records.push_back(r);
    if (walked) walked(field, kind);
}

void FormFieldRecords::Add(const FormTargetValue& v)
{
    FormFieldRecord r;
    r.kind = static_cast<std::int8_t>(v.kind);
    r.flags = v.flags;
    r.hasValue = v.hasValue;
    r.known = true;
    r.key = static_cast<std::uint32_t>(Append(v.key));
    r.keyLength = static_cast<std::uint32_t>(v.key.size());
    r.exportName = static_cast<std::uint32_t>(Append(v.exportName));
    r.exportNameLength = static_cast<std::uint32_t>(v.exportName.size());
    r.values = static_cast<std::uint32_t>(spans.size());
    r.valueCount = static_cast<std::uint32_t>(v.values.size());
    for (const std::wstring& value : v.values) AppendSpan(value);
    // Texts past 32-bit places cannot be kept in a record: none is made of them.
    if (!Fits()) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, "Corvane::Varn::DAL::FormFieldRecords::Add");
    records.push_back(r);
}

FormTargetValue FormFieldRecords::ValueOf(const FormFieldRecord& r) const
{
    FormTargetValue v;
    v.key = Text(r.key, r.keyLength);
    v.exportName = Text(r.exportName, r.exportNameLength);
    v.kind = r.kind;
    v.flags = r.flags;
    v.hasValue = r.hasValue;
    // A record made without texts keeps no spans: its values are empty.
    for (std::size_t i = r.values; i < r.values + r.valueCount; ++i)
        v.values.emplace_back(i < spans.size() ? Text(spans[i].first, spans[i].second) : std::wstring_view());
    return v;
}

namespace {

// A name of its own goes to the records' text, after its parent's and a dot.
void FormWalkEnter(const FieldHandle& field, const FormWalkLevel* up, FormWalkLevel& level,
                   std::optional<ADP::Memory::AutoLockPtr>& pin, FormFieldRecords& records)
{
    level.up = up;
    level.rep = field.GetRep();
    level.length = up ? up->length + 1 : 1;
    if ((up && !up->ok) || level.length > ADP::kMaxFieldDepth) return;
    try {
        pin.emplace(field);
        const FieldDict& f = *field;
        if (f.parent.GetRep() != (up ? up->rep : nullptr)) return;
        level.dict = &f;
        if (f.partialName.empty() || !records.texts) {
            if (up) {
                level.key = up->key;
                level.keyLength = up->keyLength;
            }
        } else {
            std::wstring& text = records.text;
            const std::size_t prefix = up && up->keyLength ? up->keyLength + 1 : 0;
            level.key = text.size();
            level.keyLength = prefix + f.partialName.size();
            text.resize(level.key + level.keyLength);
            wchar_t* const to = text.data() + level.key;
            if (prefix) {
                std::copy_n(text.data() + up->key, up->keyLength, to);
                to[prefix - 1] = L'.';
            }
            std::copy_n(f.partialName.data(), f.partialName.size(), to + prefix);
        }
        level.ok = true;
    } catch (const Bast::Errors&) {
        level.ok = false;
    }
}

}  // namespace

FormTargetValue ReadFormTargetValue(const std::shared_ptr<Core>& core, const FormTarget& target)
{
    return FormTargetRead(core, target, true);
}

FormTargetValue ReadFormTargetState(const std::shared_ptr<Core>& core, const FormTarget& target)
{
    // Without its texts a field costs no copy of its name, value or export
    // name, and a text field's class is asked whether it has a value, not
    // for the value. The name still goes with the error that a required
    // field without a value raises.
    static constexpr std::uint32_t kRequired = 2;  // the Ff bit
    FormTargetValue v = FormTargetRead(core, target, false);
    if ((v.flags & kRequired) && !v.hasValue) v.key = FormTargetRead(core, target, true).key;
    return v;
}

void FormFieldRecords::AppendSpan(std::wstring_view s)
{
    // A place past 32 bits is cut here, and the record it is for is left unknown or raises (Fits).
    const std::size_t at = Append(s);
    spans.emplace_back(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(s.size()));
}

void FormFieldRecords::Prefetch(std::size_t i) const noexcept
{
    if (i < ofTarget.size() && ofTarget[i] < records.size()) {
        const char* const at = reinterpret_cast<const char*>(&records[ofTarget[i]]);
        __builtin_prefetch(at);
        __builtin_prefetch(at + sizeof(FormFieldRecord) - 1);  // a record may cross a line
    }
}

FormTargetsRelease::~FormTargetsRelease()
{
    static constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i + kAhead < targets.size()) {
            __builtin_prefetch(targets[i + kAhead].field.GetRep(), 1);
            __builtin_prefetch(targets[i + kAhead].widget.GetRep(), 1);
        }
        // In the order of the targets' own destruction: page, widget, field.
        FormTarget& t = targets[i];
        t.page.Reset();
        t.widget.Reset();
        t.field.Reset();
    }
}

void FormFieldRecords::Truncate(std::size_t recordCount, std::size_t textSize, std::size_t spanCount)
{
    records.resize(recordCount);
    text.resize(textSize);
    spans.resize(spanCount);
}

}  // namespace Corvane::Varn::DAL
