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
    const COS::Dictionary& d = o.GetDictionary();
    const COS::ObjectPtr& type = d.Get("Type");
    if (type) return type->IsName() && type->Text() == "FontDescriptor";
    // Written without Type, a descriptor still shows by its font program.
    return d.Get("FontFile") || d.Get("FontFile2") || d.Get("FontFile3");
}

void Dictionary_FontDescriptor::Walk(TypedWalk& walk) const
{
    Detail::EnterValueReferences(walk, GetSource(), {"FontName", "Flags"}, "Dictionary_FontDescriptor");
}

}  // namespace Corvane::Varn::ADP
