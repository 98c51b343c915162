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
    walk.Reach(FontFamily);
    walk.Reach(FontStretch);
    walk.Reach(FontWeight);
    walk.Reach(FontBBox);
    for (const Ptr<Number>* n : {&ItalicAngle, &Ascent, &Descent, &Leading, &CapHeight, &XHeight, &StemV, &StemH,
                                 &AvgWidth, &MaxWidth, &MissingWidth})
        walk.Reach(*n);
    walk.Reach(FontFile);
    walk.Reach(FontFile2);
    walk.Reach(FontFile3);
    walk.Reach(CharSet);
    walk.Reach(Style);
    walk.Reach(Lang);
    walk.Reach(FD);
    walk.Reach(CIDSet);
}

}  // namespace Corvane::Varn::ADP
