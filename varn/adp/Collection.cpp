#include "varn/adp/Collection.h"

#include <algorithm>

#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

Dictionary_CollectionSchema::Dictionary_CollectionSchema(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    ReadKeys(doc);
    // Type is offered too: a schema may name a column so, and a Type that is
    // the schema's own name gives no field.
    for (const COS::DictionaryEntry& e : object->GetDictionary()) {
        auto field = GetSwapablePtr<Dictionary_CollectionField>(doc, e.value);
        if (!field) continue;
        fields.insert_or_assign(e.key, std::move(field));
        readFields.push_back(e.key);
        MarkRead(e.key);
    }
}

void Dictionary_CollectionSchema::SaveRules(COS::Dictionary& dict) const
{
    for (const std::string& key : readFields)
        if (!fields.count(key)) SaveValue(dict, key, {});
    for (const auto& [key, field] : fields)
        if (field) SaveMember(dict, key, field);
}

void Dictionary_CollectionSchema::Walk(TypedWalk& walk) const
{
    walk.ReachAll(fields);
}

Dictionary_CollectionSort::Dictionary_CollectionSort(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    ReadKeys(doc);
}

}  // namespace Corvane::Varn::ADP
