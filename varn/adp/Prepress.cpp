#include "varn/adp/Prepress.h"

#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

Dictionary_AlternateImage::Dictionary_AlternateImage(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    ReadKeys(doc);
    // A group is bound to a reference unread: it stays only when the object
    // is one (a membership dictionary's class reads its references itself).
    if (const COS::ObjectPtr v = Value("OC"); v && v->IsReference()) {
        const COS::ObjectPtr found = ResolveReference(false, v, doc);
        if (!found || !Dictionary_OC_Group::Accepts(*found, false)) ForgetMember(keys, this, &ocGroup);
    }
}

bool Dictionary_ApplicationData::GetLastModified(Date& out) const
{
    Date parsed;
    if (lastModified.empty() || !parsed.Parse(lastModified)) return false;
    static_cast<COS::Date&>(out) = static_cast<const COS::Date&>(parsed);
    return true;
}

void Dictionary_ApplicationData::SetLastModified(const Date& date)
{
    COS::ObjectPtr text;
    date.SaveSerialize(text);
    lastModified = text->Text();
}

}  // namespace Corvane::Varn::ADP
