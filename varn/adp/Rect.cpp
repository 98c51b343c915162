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

// The kept array while the members hold what it reads as (normal puts the
// values read in the class's order), else empty.
COS::ObjectPtr Unchanged(const COS::ObjectPtr& source, const Number* const (&members)[4],
                         void (*normal)(double (&)[4]))
{
    if (!source || source->GetArray().Count() != 4) return {};
    double read[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const COS::ObjectPtr n = source->GetArray().Get(i);
        if (!n->IsNumber()) return {};
        try {
            read[i] = n->ToDouble();
        } catch (const Bast::Errors&) {
            return {};
        }
    }
    normal(read);
    for (std::size_t i = 0; i < 4; ++i)
        if (read[i] != members[i]->GetValue()) return {};
    return COS::NewObject(*source);
}

void RectangleOrder(double (&v)[4])
{
    if (v[2] < v[0]) std::swap(v[0], v[2]);
    if (v[3] < v[1]) std::swap(v[1], v[3]);
}

void DiffOrder(double (&v)[4])
{
    for (double& d : v)
        if (d < 0) d = 0;
}

}  // namespace

Rectangle::Rectangle(Document& doc, const COS::ObjectPtr& object) : ArrayBase(doc, object)
{
    ReadFour(doc, object, "Corvane::Varn::ADP::Rectangle::Rectangle", {&llx, &lly, &urx, &ury});
    // Each axis on its own; equal coordinates stay as written.
    if (urx.GetValue() < llx.GetValue()) std::swap(llx, urx);
    if (ury.GetValue() < lly.GetValue()) std::swap(lly, ury);
    source = object;
}

void Rectangle::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Unchanged(source, {&llx, &lly, &urx, &ury}, RectangleOrder);
    if (!out) out = WriteFour({&llx, &lly, &urx, &ury});
}

RectangleDiff::RectangleDiff(Document& doc, const COS::ObjectPtr& object) : ArrayBase(doc, object)
{
    ReadFour(doc, object, "Corvane::Varn::ADP::RectangleDiff::RectangleDiff", {&left, &top, &right, &bottom});
    for (Number* n : {&left, &top, &right, &bottom}) {
        if (n->GetValue() < 0) n->SetInteger(0);
    }
    source = object;
}

void RectangleDiff::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Unchanged(source, {&left, &top, &right, &bottom}, DiffOrder);
    if (!out) out = WriteFour({&left, &top, &right, &bottom});
}

}  // namespace Corvane::Varn::ADP
