#include "varn/adp/Structure.h"

#include <set>

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

bool StructHasType(const COS::Object& o, std::string_view type) noexcept
{
    if (!o.IsDictionary()) return false;
    const COS::ObjectPtr v = o.GetDictionary().Get("Type");
    return v && v->IsName(type);
}

}  // namespace

bool Dictionary_MarkedContentReference::Accepts(const COS::Object& o, bool) noexcept
{
    return StructHasType(o, "MCR");
}

bool Dictionary_ObjectReference::Accepts(const COS::Object& o, bool) noexcept { return StructHasType(o, "OBJR"); }

// ---------------------------------------------------------------- elements

Dictionary_StructureElement::Dictionary_StructureElement(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "StructElem", true, true);
    ReadKeys(doc);
    if (const COS::ObjectPtr a = Value("A"); a && a->IsReference()) {
        const COS::ObjectPtr found = ResolveReference(false, a, doc);
        if (!found || !found->IsStream()) ForgetMember(keys, this, &attributes);
    }
}

bool Dictionary_StructureElement::Accepts(const COS::Object& o, bool) noexcept
{
    if (!o.IsDictionary()) return false;
    const COS::ObjectPtr v = o.GetDictionary().Get("Type");
    return !v || v->IsName("StructElem");
}

// ---------------------------------------------------------------- root

Dictionary_StructureTreeRoot::Dictionary_StructureTreeRoot(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "StructTreeRoot", true, false);
    ReadKeys(doc);
}

bool Dictionary_StructureTreeRoot::Accepts(const COS::Object& o, bool) noexcept
{
    return StructHasType(o, "StructTreeRoot");
}

std::string Dictionary_StructureTreeRoot::ResolveRole(const std::string& type) const
{
    std::string current = type;
    try {
        if (!roleMap) return current;
        const auto& entries = roleMap->entries;
        std::set<std::string> seen;
        for (auto it = entries.find(current); it != entries.end() && it->second; it = entries.find(current)) {
            if (!seen.insert(current).second) break;
            const std::string next = it->second->value;
            if (seen.count(next)) break;  // the chain comes back: end where it would repeat
            current = next;
        }
    } catch (const Bast::Errors&) {
        // A role map or name that cannot be read maps nothing further.
    }
    return current;
}

// ---------------------------------------------------------------- reference XObjects

Dictionary_Reference::Dictionary_Reference(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    ReadKeys(doc);
}

}  // namespace Corvane::Varn::ADP
