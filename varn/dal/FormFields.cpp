#include "varn/dal/FormFields.h"

#include <set>

#include "varn/Errors.h"
#include "varn/adp/Document.h"

namespace Corvane::Varn::DAL {

namespace {

using Field = ADP::Dictionary_InteractiveForm_Field;

constexpr std::size_t kFieldsMaxDepth = 256;

const COS::Dictionary* FieldsDictOf(const FieldHandle& field)
{
    const COS::ObjectPtr& source = field->GetSource();
    return source && source->IsDictionary() ? &source->GetDictionary() : nullptr;
}

bool FieldsHas(const COS::Dictionary* d, const char* key) { return d && d->Get(key) != nullptr; }

// A value of the field's dictionary that names another field, as a handle.
FieldHandle FieldsHandleOf(const FieldHandle& owner, const COS::ObjectPtr& value)
{
    if (!value) return {};
    ADP::Document* doc = owner.GetRep() ? owner.GetRep()->document : nullptr;
    if (value->IsReference()) {
        if (!doc) return {};
        return FieldHandle(doc->GetObjectPtr(*value));
    }
    if (value->IsDictionary() && doc) return FieldHandle::Make(std::make_unique<Field>(*doc, value));
    return {};
}

std::size_t FieldsKidCount(const COS::Dictionary* d)
{
    if (!d) return 0;
    const COS::ObjectPtr kids = d->Get("Kids");
    return kids && kids->IsArray() ? kids->GetArray().Count() : 0;
}

bool FieldsEntriesMissing(const FieldHandle& field)
{
    const COS::Dictionary* d = FieldsDictOf(field);
    const bool ft = FieldsHas(d, "FT"), parent = FieldsHas(d, "Parent");
    if (!ft && !parent) return true;
    if (ft) return false;
    if (FieldsKidCount(d) > 0) return false;
    // A widget kid with its own DA (as a radio group's kids often have)
    // still has field entries here; FieldsIsWidgetKid keeps it a widget of
    // its parent all the same, since it carries no T.
    for (const char* key : {"T", "TU", "TM", "Ff", "V", "DV", "DA", "Q", "DS", "RV", "Opt", "MaxLen", "TI", "I",
                            "Lock", "SV"})
        if (FieldsHas(d, key)) return false;
    return true;
}

bool FieldsIsWidget(const FieldHandle& field) { return FieldsHas(FieldsDictOf(field), "Subtype"); }

// A widget that belongs to its parent field: one without field entries of
// its own, or a kid without a partial name (a field is the dictionary that
// carries T; writers repeat FT, DA or Ff on the widgets of a radio group).
bool FieldsIsWidgetKid(const FieldHandle& field)
{
    if (!FieldsIsWidget(field)) return false;
    if (FieldsEntriesMissing(field)) return true;
    const COS::Dictionary* d = FieldsDictOf(field);
    return FieldsHas(d, "Parent") && !FieldsHas(d, "T") && FieldsKidCount(d) == 0;
}

void FieldsEnum(const FieldHandle& field, int kind, FieldList& out, bool widgets, std::set<const void*>& visited,
                std::size_t depth, const char* fn)
{
    if (!field) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (depth > kFieldsMaxDepth || !visited.insert(field.GetRep()).second)
        CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Kids");
    if (kind == 2) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (kind == 1) {
        out.emplace_back(field, 1);
        return;
    }
    const std::vector<FieldHandle> kids = GetFormFieldKids(field);
    if (kids.empty()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    // One look at the kids decides every kid's kind: the pure widgets among
    // them, counted once. A kid is classified only when the walk reaches it,
    // so that what was listed before a damaged kid stays listed; an empty kid
    // fails as a sibling (a wrong argument) or when it is classified itself.
    std::size_t pure = 0;
    bool emptySibling = false;
    std::vector<bool> isPure(kids.size(), false);
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (!kids[i]) {
            emptySibling = true;
            continue;
        }
        isPure[i] = FieldsIsWidgetKid(kids[i]);
        pure += isPure[i] ? 1 : 0;
    }
    auto kindOf = [&](std::size_t i) {
        const FieldHandle& kid = kids[i];
        if (!FieldsIsWidget(kid)) return 0;  // an empty kid fails here, on access
        if (isPure[i]) return 2;
        if (!FieldsHas(FieldsDictOf(kid), "Parent")) return 1;
        if (emptySibling) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        return pure > 0 ? 2 : 1;  // a pure widget beside it: one of the widgets
    };
    if (kindOf(0) == 2) {
        for (std::size_t i = 0; i < kids.size(); ++i) {
            if (i > 0 && kindOf(i) != 2) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
            if (widgets) out.emplace_back(kids[i], 2);
        }
        if (!widgets) out.emplace_back(field, 0);
        return;
    }
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (!kids[i]) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        FieldsEnum(kids[i], kindOf(i), out, widgets, visited, depth + 1, fn);
    }
}

}  // namespace

std::vector<FieldHandle> GetFormFieldKids(const FieldHandle& field)
{
    std::vector<FieldHandle> out;
    const COS::Dictionary* d = FieldsDictOf(field);
    if (!d) return out;
    const COS::ObjectPtr kids = d->Get("Kids");
    if (!kids || !kids->IsArray()) return out;
    for (const COS::ObjectPtr& k : kids->GetArray()) out.push_back(FieldsHandleOf(field, k));
    return out;
}

bool FormFieldEntriesMissing(const FieldHandle& field)
{
    if (!field) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::FormFieldEntriesMissing");
    return FieldsEntriesMissing(field);
}

int GetFormFieldNodeKind(const FieldHandle& field)
{
    if (!FieldsIsWidget(field)) return 0;
    if (FieldsIsWidgetKid(field)) return 2;
    const COS::Dictionary* d = FieldsDictOf(field);
    const FieldHandle parent = FieldsHandleOf(field, d ? d->Get("Parent") : nullptr);
    if (!parent) return 1;
    std::size_t pure = 0;
    for (const FieldHandle& k : GetFormFieldKids(parent)) {
        if (!k) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::GetFormFieldNodeKind");
        if (k == field) continue;
        if (FieldsIsWidgetKid(k)) ++pure;
    }
    return pure > 0 ? 2 : 1;
}

void EnumTerminalFormChildFields(const FieldHandle& field, FieldList& out)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::EnumTerminalFormChildFields";
    if (!field) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    std::set<const void*> visited;
    FieldsEnum(field, GetFormFieldNodeKind(field), out, false, visited, 0, fn);
}

void EnumTerminalFormChildWidgets(const FieldHandle& field, FieldList& out)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::EnumTerminalFormChildWidgets";
    if (!field) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    std::set<const void*> visited;
    FieldsEnum(field, GetFormFieldNodeKind(field), out, true, visited, 0, fn);
}

}  // namespace Corvane::Varn::DAL
