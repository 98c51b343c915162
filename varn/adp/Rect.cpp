#include "varn/adp/Rect.h"

#include <utility>

#include "varn/Errors.h"

namespace Corvane::Varn::ADP {

namespace {

void ReadFour(Document& doc, const COS::ObjectPtr& object, const char* function, Number* const (&out)[4])
{
    const COS::Array& a = object->GetArray();
    if (a.Count() != 4) CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::ToWStr(static_cast<unsigned long>(a.Count())));
    for (std::size_t i = 0; i < 4; ++i) *out[i] = Number(doc, a.Get(i));
}

COS::ObjectPtr WriteFour(const Number* const (&in)[4])
{
    COS::ObjectPtr array = COS::NewArray();
    for (const Number* n : in) array->GetArray().PushBack(n->Serialize());
    return array;
}

}  // namespace

Rectangle::Rectangle(Document& doc, const COS::ObjectPtr& object) : ArrayBase(doc, object)
{
    ReadFour(doc, object, "Corvane::Varn::ADP::Rectangle::Rectangle", {&llx, &lly, &urx, &ury});
    // Each axis on its own; equal coordinates stay as written.
    if (urx.GetValue() < llx.GetValue()) std::swap(llx, urx);
    if (ury.GetValue() < lly.GetValue()) std::swap(lly, ury);
}

void Rectangle::SaveSerialize(COS::ObjectPtr& out) const { out = WriteFour({&llx, &lly, &urx, &ury}); }

RectangleDiff::RectangleDiff(Document& doc, const COS::ObjectPtr& object) : ArrayBase(doc, object)
{
    ReadFour(doc, object, "Corvane::Varn::ADP::RectangleDiff::RectangleDiff", {&left, &top, &right, &bottom});
    for (Number* n : {&left, &top, &right, &bottom}) {
        if (n->GetValue() < 0) n->SetInteger(0);
    }
}

void RectangleDiff::SaveSerialize(COS::ObjectPtr& out) const { out = WriteFour({&left, &top, &right, &bottom}); }

}  // namespace Corvane::Varn::ADP
