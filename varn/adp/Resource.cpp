/*
 * Supplies the read, compare, write, clear and emptiness functions for a list of names held as a
 * vector of strings. They are gathered in one KeyKind table, through which the ProcSet key of the
 * resource dictionary reaches them. Each function gets the member as an untyped pointer, which
 * must point to a vector of strings.
 */
#include "varn/adp/Resource.h"

#include "varn/adp/Accessors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP::Detail {

namespace {

using Names = std::vector<std::string>;

bool ReadProcSet(Document& doc, const COS::ObjectPtr& value, void* member)
{
    // Returning false leaves the member untouched; only a finished list is moved into it below.
    if (!value || !value->IsArray()) return false;
    const COS::Array& array = value->GetArray();
    Names names;
    names.reserve(array.Count());
    for (COS::ObjectPtr element : array) {
        if (element && element->IsReference()) {
            try {
                element = ResolveReference(false, std::move(element), doc);
            } catch (const Bast::Errors&) {
                // A reference that cannot be resolved costs just its own element, and the
                // remaining names are still read.
                element.reset();
            }
        }
        if (element && element->IsName()) names.push_back(element->Text());
    }
    *static_cast<Names*>(member) = std::move(names);
    return true;
}

// Only a list of exactly these names, all direct, stays as it was; one that
// also held other elements is written back as its names alone.
bool SameProcSet(const COS::ObjectPtr& value, const void* member)
{
    const Names& names = *static_cast<const Names*>(member);
    // The equal counts also keep names[i++] below within bounds.
    if (!value || !value->IsArray() || value->GetArray().Count() != names.size()) return false;
    std::size_t i = 0;
    for (const COS::ObjectPtr& element : value->GetArray())
        if (!element || !element->IsName() || element->Text() != names[i++]) return false;
    return true;
}

// A list left without names goes.
COS::ObjectPtr WriteProcSet(const void* member)
{
    const Names& names = *static_cast<const Names*>(member);
    if (names.empty()) return {};
    COS::ObjectPtr out;
    MakeArrayOfName(out, names);
    return out;
}

void ClearProcSet(void* member, const KeyDefault&) { static_cast<Names*>(member)->clear(); }
bool ProcSetIsEmpty(const void* member, const KeyDefault&) { return static_cast<const Names*>(member)->empty(); }

}  // namespace

// The order of the functions is the order of KeyKind's fields.
const KeyKind procSetKind{&ReadProcSet, &SameProcSet, &WriteProcSet, &ClearProcSet, &ProcSetIsEmpty};

}  // namespace Corvane::Varn::ADP::Detail
