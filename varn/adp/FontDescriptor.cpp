#include "varn/adp/FontDescriptor.h"

#include "varn/adp/Library.h"

namespace Corvane::Varn::ADP {

Dictionary_FontDescriptor::Dictionary_FontDescriptor(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "FontDescriptor", true, true);
    ReadKeys(doc);
    // Only a string (behind a reference too) fills the byte form.
    if (const COS::ObjectPtr charSet = Value("CharSet")) CharSetBytes = GetSwapablePtr<ByteString>(doc, charSet, true);
    if (CharSetBytes) {
        readCharSetBytes = CharSetBytes;
        readCharSetText = CharSetBytes->value;
    }
}

void Dictionary_FontDescriptor::SaveRules(COS::Dictionary& dict) const
{
    if (!CharSetBytes) return;
    if (readCharSetBytes && CharSetBytes.Get() == readCharSetBytes.Get() && CharSetBytes->value == readCharSetText)
        return;  // as read: CharSet is the table's
    SaveValue(dict, "CharSet", Detail::WriteHandle(CharSetBytes));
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
