#include "varn/adp/Prepress.h"

#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

void Dictionary_OPI_1_3::Walk(TypedWalk& walk) const
{
    walk.Reach(version);
    walk.Reach(cropRect);
    walk.Reach(tint);
    walk.Reach(overprint);
    walk.Reach(transparency);
}

void Dictionary_OPI_2_0::Walk(TypedWalk& walk) const
{
    walk.Reach(version);
    walk.Reach(cropRect);
    walk.Reach(overprint);
    walk.Reach(includedImageQuality);
}

void Dictionary_OPI_Version::Walk(TypedWalk& walk) const
{
    walk.Reach(v1_3);
    walk.Reach(v2_0);
}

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

void Dictionary_AlternateImage::Walk(TypedWalk& walk) const
{
    walk.Reach(image);
    walk.Reach(defaultForPrinting);
    walk.Reach(ocGroup);
    walk.Reach(ocMembership);
}

void Dictionary_BoxStyle::Walk(TypedWalk& walk) const { walk.Reach(w); }

void Dictionary_BoxColorInformation::Walk(TypedWalk& walk) const
{
    walk.Reach(cropBox);
    walk.Reach(bleedBox);
    walk.Reach(trimBox);
    walk.Reach(artBox);
}

void Dictionary_ApplicationData::Walk(TypedWalk& walk) const { walk.Reach(privateData); }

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
