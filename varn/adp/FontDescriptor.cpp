#include "varn/adp/FontDescriptor.h"

#include "varn/adp/Library.h"

namespace Corvane::Varn::ADP {

Dictionary_FontDescriptor::Dictionary_FontDescriptor(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "FontDescriptor", true, true);
    ReadKeys(doc);
}

bool Dictionary_FontDescriptor::Accepts(const COS::Object& o, bool direct) noexcept
{
    if (!o.IsDictionary()) return false;
    if (!direct) return true;
    const COS::ObjectPtr& type = o.GetDictionary().Get("Type");
    return type && type->IsName() && type->Text() == "FontDescriptor";
}

void Dictionary_FontDescriptor::Walk(TypedWalk& walk) const
{
    Detail::EnterValueReferences(walk, GetSource(), {"FontName", "Flags"}, "Dictionary_FontDescriptor");
}

}  // namespace Corvane::Varn::ADP
