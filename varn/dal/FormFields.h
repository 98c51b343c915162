#pragma once
// Walks of an interactive form's field tree: which dictionaries are fields,
// which are widget annotations and which are both, and the terminal fields
// and widgets at and below a field. The dictionaries are read as the file
// holds them and never changed.
//
// Node kinds: 0 a field whose widgets (if any) are its kids, 1 a terminal
// field merged with its only widget, 2 a widget belonging to its parent.
// The field is the dictionary that carries T: a widget kid without T is one
// of its parent's widgets even when it repeats field entries (FT, DA, Ff),
// as some writers do for the buttons of a radio group.
// Every walk keeps a visited set for the whole walk: a Kids chain that
// leads back raises ERR_PDF_STRUCTURE. The kind of a parent's kids is
// decided with one look at the parent's Kids, not one per kid.

#include <utility>
#include <vector>

#include "varn/adp/Placeholders.h"

namespace Corvane::Varn::DAL {

using FieldHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_InteractiveForm_Field>;
using FieldList = std::vector<std::pair<FieldHandle, int>>;

// True when the dictionary has no field entries of its own (a widget only).
// An empty handle raises ERR_WRONG_PARAM.
bool FormFieldEntriesMissing(const FieldHandle& field);
int GetFormFieldNodeKind(const FieldHandle& field);
// Append {field, 1} for a merged field and widget, {field, 0} for a field
// whose kids are its widgets (the fields walk), or the widgets with 1 and 2
// (the widgets walk). A widget given (kind 2) raises ERR_WRONG_PARAM; a
// field of kind 0 without kids, or whose first kid is a widget and a later
// one not, ERR_PDF_STRUCTURE. What was appended before an error stays.
void EnumTerminalFormChildFields(const FieldHandle& field, FieldList& out);
void EnumTerminalFormChildWidgets(const FieldHandle& field, FieldList& out);

// The handles of a field's Kids, resolved through its store.
std::vector<FieldHandle> GetFormFieldKids(const FieldHandle& field);

}  // namespace Corvane::Varn::DAL
