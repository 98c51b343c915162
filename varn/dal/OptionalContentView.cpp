/*
 * Answers whether optional content shows under the document's default configuration. The first
 * group query reads the states of all groups into a cache, which later queries use without going
 * back to the catalog. Visibility checks resolve the value, decide whether it is a group or a
 * membership dictionary, and fall back to visible on doubt or failure.
 */
#include "varn/dal/OptionalContentView.h"

#include "varn/adp/Catalog.h"
#include "varn/adp/Library.h"
#include "varn/adp/OptionalContent.h"
#include "varn/dal/Core.h"

namespace Corvane::Varn::DAL {

bool OptionalContentView::IsGroupOn(const COS::ObjID& group)
{
    if (!read) {
        // The default configuration's states of all groups, read in one
        // pass over its ON and OFF lists.
        read = true;
        // The read flag is set before this attempt, so a configuration that throws is not tried
        // again on later queries.
        try {
            const auto& catalog = core->GetCatalog();
            if (catalog) {
                ADP::Memory::AutoLockPtr pin(catalog);
                if (const auto& properties = catalog->ocProperties) {
                    ADP::Memory::AutoLockPtr propertiesPin(properties);
                    if (const auto& config = properties->defaultConfiguration) {
                        ADP::Memory::AutoLockPtr configPin(config);
                        groups = config->GroupStates();
                        baseOn = config->BaseOn();
                    }
                }
            }
        } catch (const Bast::Errors&) {
            // A damaged configuration hides nothing.
            groups.clear();
            // Both fields are reset, because the group states may already be stored when reading
            // the base state throws.
            baseOn = true;
        }
    }
    const auto it = groups.find(group);
    return it != groups.end() ? it->second : baseOn;
}

bool OptionalContentView::IsVisible(const COS::ObjectPtr& value)
{
    if (!value || !core) return true;
    try {
        ADP::Document& store = core->GetStore();
        const COS::ObjectPtr v = ADP::ResolveReference(false, value, store);
        if (!v || !v->IsDictionary()) return true;
        // A group's state is looked up by object ID, so a group written in place, with no
        // reference to give one, counts as visible.
        if (ADP::Dictionary_OC_Group::Accepts(*v, false))
            return !value->IsReference() || IsGroupOn(value->GetID());
        if (!ADP::Dictionary_OC_Membership::Accepts(*v, false)) return true;
        const ADP::Dictionary_OC_Membership membership(store, v);
        return membership.IsVisible(store, [&](const COS::ObjID& id) { return IsGroupOn(id); });
    } catch (const Bast::Errors&) {
        return true;
    }
}

}  // namespace Corvane::Varn::DAL
