#include "varn/adp/Form.h"

#include <algorithm>

#include "varn/Errors.h"
#include "varn/adp/LeadingEntries.h"
#include "varn/adp/Library.h"
#include "varn/adp/OptionalContent.h"
#include "varn/adp/Structure.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

// A Type other than the two spellings is the form's own refusal, not the
// name check's.
void CheckXObjectType(Document& doc, const COS::ObjectPtr& object)
{
    if (!CheckDictionaryType(doc, object, "XObject", false, true) &&
        !CheckDictionaryType(doc, object, "Xobject", false, true))
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::Stream_XObject_Form::Stream_XObject_Form", L"Type");
}

}  // namespace

const KeyDef Stream_XObject_Form::keys[14] = {
    Key<&Stream_XObject_Form::formType>("FormType", optional, 1),
    Key<&Stream_XObject_Form::bbox>("BBox"),
    Key<&Stream_XObject_Form::matrix>("Matrix"),
    Key<&Stream_XObject_Form::resources>("Resources"),
    Key<&Stream_XObject_Form::group>("Group"),
    Key<&Stream_XObject_Form::metadata>("Metadata"),
    Key<&Stream_XObject_Form::structParent>("StructParent", optional, -1),
    Key<&Stream_XObject_Form::structParents>("StructParents", optional, -1),
    NameKey<&Stream_XObject_Form::name>("Name"),
    Key<&Stream_XObject_Form::opi>("OPI"),
    Key<&Stream_XObject_Form::pieceInfo>("PieceInfo"),
    Key<&Stream_XObject_Form::ref>("Ref"),
    Key<&Stream_XObject_Form::lastModified>("LastModified"),
    Key<&Stream_XObject_Form::oc>("OC"),
};

Stream_XObject_Form::Stream_XObject_Form(Document& doc, const COS::ObjectPtr& object) : TypedStream(doc, object)
{
    CheckXObjectType(doc, object);
    CheckDictionaryNameValue(doc, object, "Subtype", "Form", true, true);
    ReadKeys(doc);
}

void Stream_XObject_Form::SaveRules(COS::Dictionary& dict) const
{
    if (GetSource()) return;
    // BBox is required of a form: a new one not given a box is written
    // with the empty one, after its type names and FormType.
    COS::ObjectPtr emptyBox;
    MakeArrayOfDouble(emptyBox, std::vector<double>{0, 0, 0, 0});
    PutEntriesFirst(dict, {{"Type", COS::NewName("XObject")},
                           {"Subtype", COS::NewName("Form")},
                           {"FormType", COS::ObjectPtr()},
                           {"BBox", emptyBox}});
}

namespace {

// Whether the read value is an array of n numbers (what the member takes).
bool HoldsNumbers(const COS::ObjectPtr& v, std::size_t n)
{
    if (!v || !v->IsArray() || v->GetArray().Count() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!v->GetArray().Get(i)->IsNumber()) return false;
    return true;
}

}  // namespace

// The members hold what the form has now: what was read, or what was set on
// a new form or a changed one (whose source may lack the key or still hold
// the old value). A key read but never taken by its member is unusable.
bool Stream_XObject_Form::GetBBox(std::array<double, 4>& out) const
{
    // A box that could not be read leaves the member empty, so the member
    // alone decides: a box set since stands even where the file's was
    // malformed.
    if (bbox.size() != 4) return false;
    out = {std::min(bbox[0], bbox[2]), std::min(bbox[1], bbox[3]), std::max(bbox[0], bbox[2]),
           std::max(bbox[1], bbox[3])};
    return true;
}

bool Stream_XObject_Form::GetMatrix(std::array<double, 6>& out) const
{
    const COS::ObjectPtr v = Value("Matrix");
    if (matrix.empty()) {
        // Absent, or a usable value cleared since: the identity.
        if (v && !HoldsNumbers(v, 6)) return false;
        out = {1, 0, 0, 1, 0, 0};
        return true;
    }
    if (matrix.size() != 6) return false;
    std::copy(matrix.begin(), matrix.end(), out.begin());
    return true;
}

bool Stream_XObject_Form::GetDrawingBBox(std::array<double, 4>& out) const
{
    if (GetBBox(out)) return true;
    const COS::ObjectPtr v = Value("BBox");
    if (!v || HoldsNumbers(v, 4)) return false;  // none, or one cleared since
    out = {0, 0, 0, 0};
    return true;
}

std::array<double, 6> Stream_XObject_Form::GetDrawingMatrix() const
{
    std::array<double, 6> m{1, 0, 0, 1, 0, 0};
    if (!GetMatrix(m)) m = {1, 0, 0, 1, 0, 0};
    return m;
}

void Stream_XObject_PostScript::SaveRules(COS::Dictionary& dict) const
{
    if (GetSource()) return;
    PutEntriesFirst(dict, {{"Type", COS::NewName("XObject")}, {"Subtype", COS::NewName("PS")}});
}

Stream_XObject_PostScript::Stream_XObject_PostScript(Document& doc, const COS::ObjectPtr& object)
    : TypedStream(doc, object)
{
    // A Type other than the two spellings is this class's refusal, not the
    // name check's.
    if (!CheckDictionaryType(doc, object, "XObject", false, true) &&
        !CheckDictionaryType(doc, object, "Xobject", false, true))
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::Stream_XObject_PostScript::Stream_XObject_PostScript",
                      L"Type");
    CheckDictionaryNameValue(doc, object, "Subtype", "PS", true, false);
    ReadKeys(doc);
}

}  // namespace Corvane::Varn::ADP
