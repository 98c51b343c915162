// The field looks stored before a save of a form that asks readers to build
// them (NeedAppearances). Readers that honour the flag build the looks of
// text and choice fields themselves from DA, with their own fonts, and throw
// the stored ones away: text in scripts their base fonts lack then shows as
// empty boxes or nothing. Storing our own looks and clearing the flag makes
// the saved file look the same in every reader.
#include <memory>
#include <string>
#include <vector>

#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FormField.h"
#include "varn/dal/ButtonField.h"
#include "varn/dal/ChoiceField.h"
#include "varn/dal/Core.h"
#include "varn/dal/FormField.h"
#include "varn/dal/PageFormFields.h"
#include "varn/dal/PushButton.h"
#include "varn/dal/TextField.h"

namespace Corvane::Varn::DAL {

namespace {

constexpr const char* kOff = "Off";

// Whether the widget's normal look shows state: one stream serves every
// state; a state dictionary must hold it.
bool HasStateLook(const FieldHandle& widget, const std::string& state)
{
    const auto ap = widget->appearance;
    if (!ap) return false;
    const ADP::Dictionary_Appearance::Appearances& normal = ap->normal;
    if (normal.Get<ADP::Stream_XObject_Form>()) return true;
    const auto states = normal.Get<ADP::Dictionary_Appearance::StateForms>();
    if (!states) return false;
    const auto it = states->entries.find(state);
    return it != states->entries.end() && it->second;
}

// Stores the widget's look where it may be stale or missing.
void BuildLook(FormField& object)
{
    if (auto* text = dynamic_cast<Text*>(&object)) {
        text->RecreateAppStms(text->GetText());
        return;
    }
    if (auto* combo = dynamic_cast<ComboBox*>(&object)) {
        combo->RecreateAppStms(combo->GetSelection());
        return;
    }
    if (auto* list = dynamic_cast<ListBox*>(&object)) {
        list->RecreateAppStms(list->GetSelection());
        return;
    }
    if (auto* button = dynamic_cast<StateButton*>(&object)) {
        // Their looks do not follow a typed value: only the missing
        // states are drawn.
        const FieldHandle& widget = object.GetWidgetHandle();
        const std::string on = button->GetOwnStateNames().back();
        if (HasStateLook(widget, kOff) && HasStateLook(widget, on)) return;
        button->MakeStateAppStms(false, widget, false, kOff);
        button->MakeStateAppStms(false, widget, true, on);
    }
    if (auto* push = dynamic_cast<PushButton*>(&object)) {
        // A push button keeps the looks it has (its caption is no value of
        // ours to fill in); one without a normal look gets its three, or
        // readers that wait for the flag would show nothing there.
        const FieldHandle& widget = object.GetWidgetHandle();
        const auto ap = widget->appearance;
        const bool hasNormal = ap && (ap->normal.Get<ADP::Stream_XObject_Form>() ||
                                      ap->normal.Get<ADP::Dictionary_Appearance::StateForms>());
        if (!hasNormal) push->RecreateAppStms();
    }
    // A signature's look belongs to the signature.
}

}  // namespace

bool BuildFieldLooksForSave(const std::shared_ptr<Core>& core)
{
    if (!core) return false;
    const auto& catalog = core->GetCatalog();
    if (!catalog) return false;
    const ADP::Memory::SwapablePtr<ADP::Dictionary_InteractiveForm> form = catalog->acroForm;
    if (!form || !form->needAppearances) return false;
    std::vector<PageFormFieldPair> pairs;
    FormFieldProblems problems;
    EnumDocumentFormFields(core, pairs, &problems);
    // A widget that could not be paired with its field has no look of ours:
    // the readers that build one still have to.
    bool every = problems.skippedWidgets == 0 && problems.skippedFields == 0;
    for (const PageFormFieldPair& p : pairs) {
        try {
            const std::shared_ptr<FormField> object = FormField::Create(core, p.page, p.field, p.widget);
            BuildLook(*object);
        } catch (const Bast::Errors& e) {
            if (CheckErrorCode(e, ERR_NOT_ENOUGH_MEMORY) || CheckErrorCode(e, ERR_NOT_INITIALIZED)) throw;
            every = false;
        }
    }
    if (!every) return false;
    if (form.IsIndirect()) form.SetModified();
    else catalog.SetModified();
    form->needAppearances = false;
    return true;
}

}  // namespace Corvane::Varn::DAL
