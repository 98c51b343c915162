#pragma once
// The form fields of one page: the widgets of its Annots array, in array
// order, each paired with the terminal field that owns its value.
//
// A widget that cannot be read or paired (no widget, a kid of no field the
// form's Fields array reaches, a dictionary that fails to load) is skipped
// and counted; it never fails the page. Pairing builds one look-up from
// widget to terminal field per call, so a page of n widgets costs O(n) plus
// one walk of the form's field tree.

#include <cstddef>
#include <memory>
#include <vector>

#include "bast/Error.h"
#include "varn/dal/FormFields.h"
#include "varn/dal/Page.h"

namespace Corvane::Varn::DAL {

class FormField;  // the layer's form-field objects (made by the factory below)

// A widget and the terminal field it shows; both the same dictionary for a
// field merged with its widget.
struct FormFieldPair {
    FieldHandle field;
    FieldHandle widget;
};
using FormFieldPairs = std::vector<FormFieldPair>;

// What the pairing stepped over.
struct FormFieldProblems {
    std::size_t skippedWidgets = 0;  // Annots entries left out
    std::size_t skippedFields = 0;   // root fields of the form whose walk failed
    // The first few of them, and a warning for each widget kept although its
    // Parent chain leads back (it stands as itself up to the repeat).
    Bast::Errors errors;
    static constexpr std::size_t kMaxErrors = 16;
    void Add(const Bast::Errors& e);
};

// The field dictionaries among the page's Annots entries, in array order
// (out is cleared first).
void GetWidgetFieldDicts(const Page& page, std::vector<FieldHandle>& out);

// The page's widgets paired with their terminal fields, in Annots order
// (out is cleared first; empty without an interactive form). Skipped
// entries are counted in problems when given.
void EnumTerminalFormFields(const Page& page, FormFieldPairs& out, FormFieldProblems* problems = nullptr);

// A pair with the page whose Annots hold the widget.
struct PageFormFieldPair {
    Page::PageHandle page;
    FieldHandle field;
    FieldHandle widget;
};

// The pairs of every page of the document, in page order and on each page
// in Annots order, as EnumTerminalFormFields gives them page by page, with
// one walk of the form's field tree for all pages (out is cleared first).
// Skipped entries are counted in problems when given.
void EnumDocumentFormFields(const std::shared_ptr<Core>& core, std::vector<PageFormFieldPair>& out,
                            FormFieldProblems* problems = nullptr);

// Before a save of a changed document whose form has NeedAppearances set:
// stores the look of every widget whose stored look may not show its value
// (text and choice fields, and the states check boxes and radio buttons
// lack a look for), built from the values as this program draws them, so
// that readers that build their own looks from DA show the same. When every
// look was built the flag is cleared (the form's change marked); when any
// widget could not be read or built it stays set, and the looks that were
// built stay stored. Returns whether it cleared the flag; without the flag
// it changes nothing.
bool BuildFieldLooksForSave(const std::shared_ptr<Core>& core);

// The number of pairs EnumTerminalFormFields gives, so that every index
// below it names a field.
int GetFormFieldsNum(const Page& page);

// Makes the object for one pair. The default raises ERR_NOT_IMPLEMENTED
// until the form-field objects install theirs.
using FormFieldFactory = std::shared_ptr<FormField> (*)(const std::shared_ptr<Core>& core,
                                                       const Page::PageHandle& page, const FieldHandle& field,
                                                       const FieldHandle& widget);
// nullptr restores the default.
void SetFormFieldFactory(FormFieldFactory factory) noexcept;

// The index-th pair's object: ERR_OBJECT_NOT_FOUND without an interactive
// form, ERR_OUT_OF_RANGE (the index) for an index not below the count.
std::shared_ptr<FormField> GetFormField(const Page& page, int index);
// Every pair's object, in Annots order.
std::vector<std::shared_ptr<FormField>> EnumerateFormFields(const Page& page);

}  // namespace Corvane::Varn::DAL
