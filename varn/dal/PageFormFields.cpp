/*
 * Turns a page's Annots into form-field objects in three stages: the field dictionaries are
 * gathered, matched against a look-up built from the form's Fields tree, and the resulting pairs
 * are handed to a factory. Count, index access and enumeration all go through the same pairing, so
 * an index means the same in each of them as long as the page and the form do not change. Nothing
 * is cached between calls. The one piece of shared state is the factory pointer, which has to be
 * installed before field objects can be made.
 */
#include "varn/dal/PageFormFields.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_map>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/FormField.h"
#include "varn/dal/Core.h"

namespace Corvane::Varn::DAL {

namespace {

using ADP::Memory::SwapablePtr;
using ADP::Memory::ObjRep;

// Stands in until a real factory is set, so asking for a field object raises an error instead of
// calling through a null pointer.
std::shared_ptr<FormField> NoFormFieldFactory(const std::shared_ptr<Core>&, const Page::PageHandle&,
                                              const FieldHandle&, const FieldHandle&)
{
    CORVANE_THROW(ERR_NOT_IMPLEMENTED, "Corvane::Varn::DAL::FormField::Create");
}

// Atomic, so that a factory can be set on one thread while another makes fields; each use loads
// the pointer and calls what it got.
std::atomic<FormFieldFactory> formFieldFactory{&NoFormFieldFactory};

// The other functions test this first, because CollectWidgetOwners dereferences the catalog and
// its form without a check of its own.
bool HasInteractiveForm(const Core& core)
{
    const auto& catalog = core.GetCatalog();
    return catalog && catalog->acroForm;
}

// Where each widget of the form belongs: its terminal field (itself for a
// merged field and widget).
using WidgetOwners = std::unordered_map<const ObjRep*, FieldHandle>;

// The terminal fields below every root of the form, one root at a time: a
// root whose walk fails is counted and the others still count.
WidgetOwners CollectWidgetOwners(Core& core, FormFieldProblems& problems)
{
    WidgetOwners owners;
    const SwapablePtr<ADP::Dictionary_InteractiveForm> form = core.GetCatalog()->acroForm;
    const COS::ObjectPtr& source = form->GetSource();
    // A form without a usable Fields array gives an empty look-up, not an error; merged fields on
    // the page can then still pair with themselves.
    if (!source || !source->IsDictionary()) return owners;
    ADP::Document& store = core.GetStore();
    COS::ObjectPtr fields = source->GetDictionary().Get("Fields");
    if (fields && fields->IsReference()) fields = store.GetCOSObject(fields->GetID());
    if (!fields || !fields->IsArray()) return owners;
    FieldList terminals;
    for (const COS::ObjectPtr& f : fields->GetArray()) {
        // A root that is no reference is passed over without being counted as a problem.
        if (!f || !f->IsReference()) continue;
        // Marks where this root's fields begin. If the walk throws after adding 3 fields to a list
        // of 10, the list is cut back from 13 to 10, so no half-read root takes part.
        const std::size_t before = terminals.size();
        try {
            EnumTerminalFormChildFields(FieldHandle(store.GetObjectPtr(*f)), terminals);
        } catch (const Bast::Errors& e) {
            terminals.resize(before);
            ++problems.skippedFields;
            problems.Add(e);
        }
    }
    owners.reserve(terminals.size());
    for (const auto& [field, kind] : terminals) {
        if (kind == 1) {
            // Kind 1 is a field merged with its widget, so the dictionary is entered as its own
            // owner. emplace keeps the first entry, so a dictionary reached twice stays with the
            // field found first.
            owners.emplace(field.GetRep(), field);
            continue;
        }
        try {
            for (const FieldHandle& kid : GetFormFieldKids(field))
                if (kid) owners.emplace(kid.GetRep(), field);
        } catch (const Bast::Errors& e) {
            // Kids entered before the failure stay in the look-up. Only the error is kept;
            // skippedFields counts failed roots and is left alone.
            problems.Add(e);
        }
    }
    return owners;
}

}  // namespace

void FormFieldProblems::Add(const Bast::Errors& e)
{
    for (const Bast::Error& r : e) {
        // The cap holds over all calls on the same object, so the counters can go on rising after
        // the list of errors is full.
        if (errors.size() >= kMaxErrors) return;
        errors.push_back(r);
    }
}

void GetWidgetFieldDicts(const Page& page, std::vector<FieldHandle>& out)
{
    out.clear();
    const auto& annots = page.GetHandle()->annots;
    if (!annots) return;
    // Entries with a null first member carry no field dictionary and drop out without being
    // counted.
    for (const auto& item : annots->items)
        if (item.first) out.push_back(item.first);
}

namespace {

// Whether the Parent chain from field meets a dictionary again within the
// depth cap; one that cannot be read counts as sound here.
bool ParentChainLoops(const FieldHandle& field)
{
    // A chain is short (the depth cap): a linear look suffices.
    std::vector<const void*> seen;
    try {
        // With A whose parent is B and B whose parent is A, seen holds A and B when A comes up
        // again, and the result is true. A cycle longer than the depth cap ends the loop
        // unreported.
        for (FieldHandle at = field; at && seen.size() < ADP::kMaxFieldDepth;) {
            if (std::find(seen.begin(), seen.end(), at.GetRep()) != seen.end()) return true;
            seen.push_back(at.GetRep());
            // The parent is held in next before at lets go of the dictionary it was read from.
            FieldHandle next = at->parent;
            at = next;
        }
    } catch (const Bast::Errors&) {
    }
    return false;
}

// The page's widgets paired through owners (the form's look-up).
void PairPageWidgets(const std::vector<FieldHandle>& widgets, const WidgetOwners& owners, FormFieldPairs& out,
                     FormFieldProblems& found)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::EnumTerminalFormFields";
    out.reserve(out.size() + widgets.size());
    for (const FieldHandle& w : widgets) {
        // A warning only: the widget still goes on to be paired below.
        if (ParentChainLoops(w)) found.Add(Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), fn, __LINE__, L"Parent"));
        try {
            // The match is by the identity of the loaded dictionary, not by its content.
            if (auto it = owners.find(w.GetRep()); it != owners.end()) {
                out.push_back({it->second, w});
                continue;
            }
            // Not reached from the form's Fields: only a merged field and
            // widget stands on its own.
            const int kind = GetFormFieldNodeKind(w);
            if (kind == 1) {
                out.push_back({w, w});
                continue;
            }
            // Caught just below, so a widget of another kind is counted as skipped, with its kind
            // in the error, and the loop goes on.
            CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(kind));
        } catch (const Bast::Errors& e) {
            ++found.skippedWidgets;
            found.Add(e);
        }
    }
}

}  // namespace

void EnumTerminalFormFields(const Page& page, FormFieldPairs& out, FormFieldProblems* problems)
{
    out.clear();
    Core& core = *page.GetCore();
    if (!HasInteractiveForm(core)) return;
    FormFieldProblems local;
    // The caller's object is added to and not reset, so one object can gather the problems of
    // several calls.
    FormFieldProblems& found = problems ? *problems : local;
    std::vector<FieldHandle> widgets;
    GetWidgetFieldDicts(page, widgets);
    // Returning here spares a page without widgets the walk of the field tree.
    if (widgets.empty()) return;
    const WidgetOwners owners = CollectWidgetOwners(core, found);
    PairPageWidgets(widgets, owners, out, found);
}

void EnumDocumentFormFields(const std::shared_ptr<Core>& core, std::vector<PageFormFieldPair>& out,
                            FormFieldProblems* problems)
{
    out.clear();
    if (!core || !HasInteractiveForm(*core)) return;
    FormFieldProblems local;
    FormFieldProblems& found = problems ? *problems : local;
    std::optional<WidgetOwners> owners;  // walked at the first page with widgets
    std::vector<FieldHandle> widgets;
    FormFieldPairs pairs;
    for (const Page::PageHandle& handle : core->GetPages()) {
        if (!handle) continue;
        const Page page(core, handle);
        GetWidgetFieldDicts(page, widgets);
        if (widgets.empty()) continue;
        // Kept for all later pages, so a failing root is counted once for the document and not
        // once per page.
        if (!owners) owners = CollectWidgetOwners(*core, found);
        pairs.clear();
        PairPageWidgets(widgets, *owners, pairs, found);
        // The handles can be moved out because pairs is cleared before the next page fills it.
        for (FormFieldPair& p : pairs) out.push_back({handle, std::move(p.field), std::move(p.widget)});
    }
}

int GetFormFieldsNum(const Page& page)
{
    // Runs the whole pairing again; a loop that calls this and GetFormField for each index repeats
    // the tree walk every time, which EnumerateFormFields avoids.
    FormFieldPairs pairs;
    EnumTerminalFormFields(page, pairs);
    return static_cast<int>(pairs.size());
}

void SetFormFieldFactory(FormFieldFactory factory) noexcept
{
    formFieldFactory.store(factory ? factory : &NoFormFieldFactory);
}

std::shared_ptr<FormField> GetFormField(const Page& page, int index)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::GetFormField";
    // Told apart from a form with no fields on this page, where any index is out of range instead.
    if (!HasInteractiveForm(*page.GetCore())) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    FormFieldPairs pairs;
    EnumTerminalFormFields(page, pairs);
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (index < 0 || static_cast<std::size_t>(index) >= pairs.size())
        CORVANE_THROW(ERR_OUT_OF_RANGE, fn, Bast::ToWStr(index));
    const FormFieldPair& p = pairs[static_cast<std::size_t>(index)];
    return formFieldFactory.load()(page.GetCore(), page.GetHandle(), p.field, p.widget);
}

std::vector<std::shared_ptr<FormField>> EnumerateFormFields(const Page& page)
{
    FormFieldPairs pairs;
    EnumTerminalFormFields(page, pairs);
    std::vector<std::shared_ptr<FormField>> out;
    out.reserve(pairs.size());
    // Loaded once, so all objects of one call come from the same factory even if another is set
    // meanwhile.
    const FormFieldFactory make = formFieldFactory.load();
    for (const FormFieldPair& p : pairs) out.push_back(make(page.GetCore(), page.GetHandle(), p.field, p.widget));
    return out;
}

// The DAL:: qualifier is needed in these members: the plain name would find the member itself,
// which hides the free function.
int Page::GetFormFieldsNum() const { return DAL::GetFormFieldsNum(*this); }

std::shared_ptr<FormField> Page::GetFormField(int index) const { return DAL::GetFormField(*this, index); }

std::vector<std::shared_ptr<FormField>> Page::EnumerateFormFields() const { return DAL::EnumerateFormFields(*this); }

void Page::EnumTerminalFormFields(FormFieldPairs& out) const { DAL::EnumTerminalFormFields(*this, out); }

void Page::GetWidgetFieldDicts(std::vector<FieldHandle>& out) const { DAL::GetWidgetFieldDicts(*this, out); }

}  // namespace Corvane::Varn::DAL
