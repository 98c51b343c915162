/*
 * Holds the prepress code kept out of the header: reading alternate images and converting an
 * application's modification date to and from its stored text.
 */
#include "varn/adp/Prepress.h"

#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

Dictionary_AlternateImage::Dictionary_AlternateImage(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    ReadKeys(doc);
}

bool Dictionary_ApplicationData::GetLastModified(Date& out) const
{
    Date parsed;
    if (lastModified.empty() || !parsed.Parse(lastModified)) return false;
    // Only the COS::Date part is assigned, and only after parsing has succeeded.
    static_cast<COS::Date&>(out) = static_cast<const COS::Date&>(parsed);
    return true;
}

void Dictionary_ApplicationData::SetLastModified(const Date& date)
{
    COS::ObjectPtr text;
    // The date's own serialised form supplies the text.
    date.SaveSerialize(text);
    lastModified = text->Text();
}

}  // namespace Corvane::Varn::ADP
