#include "varn/adp/Group.h"

#include "varn/Errors.h"
#include "varn/adp/LeadingEntries.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace group_detail {

// The subtype S must be one of choices: missing or another name raises
// ERR_PDF_SYNTAX from function, a value that is no name from GetName.
void RequireSubtype(Document& doc, const COS::ObjectPtr& value, std::span<const NameChoice> choices,
                    const char* function)
{
    if (!value) CORVANE_THROW(ERR_PDF_SYNTAX, function, L"S");
    std::string name;
    GetName(true, value, doc, name);
    for (const NameChoice& c : choices)
        if (c.name == name) return;
    CORVANE_THROW(ERR_PDF_SYNTAX, function, L"S");
}

// The object a reference names, or empty (also for a direct value).
COS::ObjectPtr Referenced(Document& doc, const COS::ObjectPtr& value)
{
    if (!value || !value->IsReference()) return {};
    return ResolveReference(false, value, doc);
}

}  // namespace group_detail

Dictionary_GroupAttributes::Dictionary_GroupAttributes(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_GroupAttributes::Dictionary_GroupAttributes";
    CheckDictionaryType(doc, object, "Group", true, true);
    group_detail::RequireSubtype(doc, Value("S"), Names::groupSubtype, fn);
    ReadKeys(doc);
    // A reference is kept only when it leads to a colour space.
    if (const COS::ObjectPtr v = Value("CS"); v && v->IsReference()) {
        const COS::ObjectPtr found = group_detail::Referenced(doc, v);
        if (!found || !ColorSpace::Accepts(*found, false)) ForgetMember(keys, this, &cs);
    }
}

void Dictionary_GroupAttributes::SaveRules(COS::Dictionary& dict) const
{
    // A group read from a file keeps its Type as it was (also a missing one);
    // a new one names its kind first.
    if (!GetSource()) PutEntriesFirst(dict, {{"Type", COS::NewName("Group")}, {"S", {}}});
}

Dictionary_SoftMask::Dictionary_SoftMask(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_SoftMask::Dictionary_SoftMask";
    CheckDictionaryType(doc, object, "Mask", true, true);
    group_detail::RequireSubtype(doc, Value("S"), Names::softMaskSubtype, fn);
    if (!Value("G")) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"G");
    ReadKeys(doc);
    // References are resolved once: each is kept by the member of its kind.
    if (const COS::ObjectPtr found = group_detail::Referenced(doc, Value("G"));
        Value("G")->IsReference() && (!found || !Stream_XObject_Form::Accepts(*found, false)))
        ForgetMember(keys, this, &g);
}

void Dictionary_SoftMask::SaveRules(COS::Dictionary& dict) const
{
    if (!GetSource()) PutEntriesFirst(dict, {{"Type", COS::NewName("Mask")}, {"S", {}}});
}

}  // namespace Corvane::Varn::ADP
