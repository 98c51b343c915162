/*
 * Reads four-number arrays into named members and turns those members back into an array on save.
 * Both constructors pass through the same three steps: fill the members, put them in order, then
 * record their values with the source array. Saving compares the members with that record to
 * choose between the source and a freshly built array. The member order must be the same in the
 * read, the record and the write.
 */
#include "varn/adp/Rect.h"

#include <utility>

#include "varn/Errors.h"

namespace Corvane::Varn::ADP {

namespace {

void ReadFour(Document& doc, const COS::ObjectPtr& object, const char* function, Number* const (&out)[4])
{
    const COS::Array& a = object->GetArray();
    if (a.Count() != 4) CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::ToWStr(static_cast<unsigned long>(a.Count())));
    for (std::size_t i = 0; i < 4; ++i) {
        COS::ObjectPtr element = a.Get(i);
        // A number given by reference is read as the number it names.
        if (element && element->IsReference()) {
            // A reference naming something other than a number is left in place, so Number
            // receives the reference itself and decides.
            COS::ObjectPtr found;
            const Bast::Errors errors = doc.PeekCOSObject(element, found);
            if (!errors.empty()) throw errors;
            if (found && found->IsNumber()) element = found;
        }
        *out[i] = Number(doc, element);
    }
}

COS::ObjectPtr WriteFour(const Number* const (&in)[4])
{
    COS::ObjectPtr array = COS::NewArray();
    for (const Number* n : in) array->GetArray().PushBack(n->Serialize());
    return array;
}

// The kept array while the members hold what it read as (asRead, in the
// class's order), else empty.
COS::ObjectPtr Unchanged(const COS::ObjectPtr& source, const Number* const (&members)[4], const double (&asRead)[4])
{
    // An object built without an array has no source and takes the WriteFour path. The comparison
    // is by value, so a member changed and then set back counts as unchanged.
    if (!source) return {};
    for (std::size_t i = 0; i < 4; ++i)
        if (asRead[i] != members[i]->GetValue()) return {};
    return COS::NewObject(*source);
}

void Keep(const Number* const (&members)[4], double (&asRead)[4])
{
    for (std::size_t i = 0; i < 4; ++i) asRead[i] = members[i]->GetValue();
}

}  // namespace

Rectangle::Rectangle(Document& doc, const COS::ObjectPtr& object) : ArrayBase(doc, object)
{
    ReadFour(doc, object, "Corvane::Varn::ADP::Rectangle::Rectangle", {&llx, &lly, &urx, &ury});
    // Each axis on its own; equal coordinates stay as written.
    if (urx.GetValue() < llx.GetValue()) std::swap(llx, urx);
    if (ury.GetValue() < lly.GetValue()) std::swap(lly, ury);
    // Must follow the swaps. [100 200 50 20] gives llx 50, lly 20, urx 100, ury 200; recording
    // earlier would make every swapped rectangle look edited.
    Keep({&llx, &lly, &urx, &ury}, asRead);
    source = object;
}

void Rectangle::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Unchanged(source, {&llx, &lly, &urx, &ury}, asRead);
    if (!out) out = WriteFour({&llx, &lly, &urx, &ury});
}

RectangleDiff::RectangleDiff(Document& doc, const COS::ObjectPtr& object) : ArrayBase(doc, object)
{
    ReadFour(doc, object, "Corvane::Varn::ADP::RectangleDiff::RectangleDiff", {&left, &top, &right, &bottom});
    for (Number* n : {&left, &top, &right, &bottom}) {
        if (n->GetValue() < 0) n->SetInteger(0);
    }
    // Taken after the clamping, so [-2 3 0 5] reads as 0, 3, 0, 5 yet is saved with its -2 while
    // nobody changes a member.
    Keep({&left, &top, &right, &bottom}, asRead);
    source = object;
}

void RectangleDiff::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Unchanged(source, {&left, &top, &right, &bottom}, asRead);
    if (!out) out = WriteFour({&left, &top, &right, &bottom});
}

}  // namespace Corvane::Varn::ADP
