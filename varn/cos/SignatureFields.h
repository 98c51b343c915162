#pragma once
// Signature fields at the file-container level: adding an invisible
// signature field whose value the next save signs, and finding the signed
// fields of a document. Used by the command-line driver and tests; the
// document access layer has its own typed fields.

#include <string>
#include <vector>

#include "varn/cos/Document.h"

namespace Corvane::Varn::COS {

// Adds a signature field named name (a widget without area on the first
// page, listed in the form's Fields) and registers its new signature
// dictionary with SetSignParams. The objects are written at once; the
// caller ends the save with Finalize, which signs.
ObjID AddSignatureField(Document& doc, const std::wstring& name, const SignParams& params);

// stem followed by the smallest number from 1 that no field at the top of
// the form's field tree is named (signed or not), so that a new field never
// takes the name of one the document already has.
std::wstring UnusedFieldName(Document& doc, const std::wstring& stem);

struct SignatureField {
    std::wstring name;  // the fully qualified field name
    ObjectPtr signature;  // the signature dictionary (the field's V)
};

// The signature fields with a value, in the form's order. Bounded in depth
// and guarded against cycles in the field tree.
std::vector<SignatureField> ListSignatureFields(Document& doc);

}  // namespace Corvane::Varn::COS
