/*
 * Reads and writes optional content groups, memberships and configurations, and works out which
 * groups are on and whether content shows. Intent is handled apart from the other keys: the
 * constructors keep the names read next to the editable list, and SaveRules writes the key only
 * when the two differ. IsVisible knows nothing of configurations; it asks the caller's groupOn
 * about each object id, for an expression tree or for a policy over listed groups. ListLayers
 * joins the group list with the default configuration's states and collects load errors instead of
 * raising them.
 */
#include "varn/adp/OptionalContent.h"

#include <optional>
#include <set>

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

// A dictionary without a Type is refused here, unlike in the Accepts methods of page labels,
// threads and beads.
bool OcHasType(const COS::Object& o, std::string_view type) noexcept
{
    if (!o.IsDictionary()) return false;
    const COS::ObjectPtr v = o.GetDictionary().Get("Type");
    return v && v->IsName(type);
}

// The groups a list names, by object, empty handles and direct groups left out.
template <class Each>
void OcEachGroupId(const Memory::SwapablePtr<Array_OC_Groups>& list, Each each)
{
    // An unset list counts as empty, so callers can pass ON, OFF or a membership's groups without
    // testing them first.
    if (!list) return;
    for (const auto& g : list->items)
        if (g && g.IsIndirect()) each(g.GetObjID());
}

}  // namespace

std::vector<std::string> ReadIntents(Document& doc, const COS::ObjectPtr& value)
{
    std::vector<std::string> out;
    const COS::ObjectPtr v = ResolveReference(false, value, doc);
    if (!v) return out;
    if (v->IsName()) {
        out.push_back(v->Text());
    } else if (v->IsArray()) {
        for (const COS::ObjectPtr& e : v->GetArray()) {
            // The first element that is not itself a name ends the list, and the names before it
            // are kept: [/View 3 /Design] gives View alone.
            if (!e || !e->IsName()) break;
            out.push_back(e->Text());
        }
    }
    return out;
}

COS::ObjectPtr WriteIntents(const std::vector<std::string>& intents)
{
    // View is what PDF assumes when Intent is missing, so it needs no value, and neither does an
    // empty list. A single other name is written as a plain name, two or more as an array.
    if (intents.empty() || (intents.size() == 1 && intents.front() == "View")) return {};
    COS::ObjectPtr out;
    if (intents.size() == 1) MakeName(out, intents.front());
    else MakeArrayOfName(out, intents);
    return out;
}

// ---------------------------------------------------------------- groups

Dictionary_OC_Group::Dictionary_OC_Group(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "OCG", true, false);
    ReadKeys(doc);
    if (Value("Intent")) {
        // readIntents is the baseline SaveRules compares with, so both lists must start out equal.
        intents = readIntents = ReadIntents(doc, Value("Intent"));
        if (!intents.empty()) MarkRead("Intent");
    }
}

bool Dictionary_OC_Group::Accepts(const COS::Object& o, bool) noexcept { return OcHasType(o, "OCG"); }

void Dictionary_OC_Group::SaveRules(COS::Dictionary& dict) const
{
    // An unchanged list leaves the entry in the form it had: [/View] is not reduced to nothing
    // just because the group is saved.
    if (intents != readIntents) SaveValue(dict, "Intent", WriteIntents(intents));
}

// ---------------------------------------------------------------- membership

Dictionary_OC_Membership::Dictionary_OC_Membership(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "OCMD", true, false);
    // The name is not kept; the call serves as a check on P that runs before the keys are read.
    if (const COS::ObjectPtr p = Value("P")) {
        std::string name;
        GetName(true, p, doc, name);
    }
    ReadKeys(doc);
}

bool Dictionary_OC_Membership::Accepts(const COS::Object& o, bool) noexcept { return OcHasType(o, "OCMD"); }

namespace {

// Evaluates one visibility expression by recursion. It holds references to the caller's document
// and callback, so it must not outlive them, and nodes adds up over the whole tree, so each
// evaluation needs a fresh instance.
struct OcExpression {
    Document& doc;
    const std::function<bool(const COS::ObjID&)>& groupOn;
    std::size_t nodes = 0;

    bool Eval(const COS::ObjectPtr& value, std::size_t depth)
    {
        static constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_OC_Membership::IsVisible";
        // The depth limit ends reference cycles and bounds the stack. The node limit bounds the
        // work when operands share arrays: an array naming the next one twice doubles the visits
        // per level, about a million after 20 levels.
        if (depth > kMaxVisibilityDepth || ++nodes > kMaxVisibilityNodes) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
        const COS::ObjectPtr v = ResolveReference(true, value, doc);
        if (!v) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
        if (v->IsDictionary()) {
            // Only a group may stand as a leaf; a membership dictionary raises a syntax error. The
            // id below comes from value, not v, since only the reference carries it.
            if (!Dictionary_OC_Group::Accepts(*v, false)) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
            // A group written in place has no object to look up: it is on.
            return !value->IsReference() || groupOn(value->GetID());
        }
        // An operator needs at least one operand, so And and Or never return their bare starting
        // value.
        if (!v->IsArray() || v->GetArray().Count() < 2) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
        const COS::Array& a = v->GetArray();
        const COS::ObjectPtr op = a.Get(0);
        if (!op || !op->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
        if (op->IsName("Not")) {
            if (a.Count() != 2) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
            return !Eval(a.Get(1), depth + 1);
        }
        const bool isAnd = op->IsName("And");
        if (!isAnd && !op->IsName("Or")) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
        // Every operand is evaluated, so that a damaged one is always found.
        bool result = isAnd;
        for (std::size_t i = 1; i < a.Count(); ++i) {
            // Evaluated into r first, because a call placed behind && or || would be skipped once
            // the result is settled.
            const bool r = Eval(a.Get(i), depth + 1);
            result = isAnd ? (result && r) : (result || r);
        }
        return result;
    }
};

}  // namespace

bool Dictionary_OC_Membership::IsVisible(Document& doc, const std::function<bool(const COS::ObjID&)>& groupOn) const
{
    // An expression takes precedence: with one present, groups and policy are not looked at.
    if (visibilityExpression) {
        const COS::ObjectPtr ve =
            visibilityExpression.IsIndirect() ? COS::NewObject(visibilityExpression.GetObjID()) : visibilityExpression->object;
        OcExpression e{doc, groupOn};
        return e.Eval(ve, 0);
    }
    std::size_t count = 0, onCount = 0;
    // A group listed twice raises both counters alike when on and only count when off, so the
    // comparisons below come out the same as for one listing.
    auto add = [&](const COS::ObjID& id) {
        ++count;
        if (groupOn(id)) ++onCount;
    };
    if (const auto group = groups.Get<Dictionary_OC_Group>(); group && group.IsIndirect()) add(group.GetObjID());
    OcEachGroupId(groups.Get<Array_OC_Groups>(), add);
    // Without this test a membership with no indirect group would be hidden under AnyOn and
    // AnyOff, since neither 0 > 0 nor 0 < 0 holds.
    if (count == 0) return true;
    // With two of three groups on, AllOn and AllOff give false, AnyOff and AnyOn give true. A
    // value outside the four counts as AnyOn.
    switch (policy) {
    case AllOn: return onCount == count;
    case AnyOff: return onCount < count;
    case AllOff: return onCount == 0;
    case AnyOn:
    default: return onCount > 0;
    }
}

// ---------------------------------------------------------------- usage

// ---------------------------------------------------------------- configurations

Dictionary_OC_Configuration::Dictionary_OC_Configuration(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    ReadKeys(doc);
    if (Value("Intent")) {
        intents = readIntents = ReadIntents(doc, Value("Intent"));
        if (!intents.empty()) MarkRead("Intent");
    }
}

void Dictionary_OC_Configuration::SaveRules(COS::Dictionary& dict) const
{
    if (intents == readIntents) return;
    SaveValue(dict, "Intent", WriteIntents(intents));
    // A new configuration writes Intent after OFF, the keys behind it after.
    if (!GetSource() && dict.Get("Intent"))
        for (const char* key : {"AS", "Order", "ListMode", "RBGroups", "Locked"})
            if (const COS::ObjectPtr value = dict.Get(key)) {
                // The value is held before the removal and set again, which moves the key behind
                // Intent; the order of the list above becomes their order in the file.
                dict.Remove(key);
                dict.Set(key, value);
            }
}

// Only OFF makes the base state off; a missing state or another name counts as on.
bool Dictionary_OC_Configuration::BaseOn() const { return !(baseState && baseState->value == "OFF"); }

std::map<COS::ObjID, bool> Dictionary_OC_Configuration::GroupStates() const
{
    std::map<COS::ObjID, bool> states;
    OcEachGroupId(on, [&](const COS::ObjID& g) { states[g] = true; });
    // OFF is applied after ON, so a group in both lists ends up off. IsGroupOn keeps the same
    // order, and the two must agree because ListLayers may use either.
    OcEachGroupId(off, [&](const COS::ObjID& g) { states[g] = false; });
    return states;
}

bool Dictionary_OC_Configuration::IsGroupOn(const COS::ObjID& id) const
{
    bool on = BaseOn();
    OcEachGroupId(this->on, [&](const COS::ObjID& g) {
        if (g == id) on = true;
    });
    OcEachGroupId(off, [&](const COS::ObjID& g) {
        if (g == id) on = false;
    });
    return on;
}

std::vector<LayerInfo> ListLayers(const Dictionary_OC_Properties& properties, Bast::Errors* problems)
{
    std::vector<LayerInfo> out;
    if (!properties.groups) return out;
    // Stays null when there is no default configuration or it fails to load; every group is then
    // reported as on.
    const Dictionary_OC_Configuration* config = nullptr;
    try {
        if (properties.defaultConfiguration) config = properties.defaultConfiguration.Get();
    } catch (const Bast::Errors& e) {
        if (problems) problems->insert(problems->end(), e.begin(), e.end());
    }
    const Array_OC_Groups* groups = nullptr;
    try {
        groups = properties.groups.Get();
    } catch (const Bast::Errors& e) {
        if (problems) problems->insert(problems->end(), e.begin(), e.end());
        return out;
    }
    // The states of all groups in one pass: a lookup per group would go
    // over ON and OFF once for each.
    std::optional<std::map<COS::ObjID, bool>> states;
    bool baseOn = true;
    if (config) {
        try {
            states = config->GroupStates();
            baseOn = config->BaseOn();
        } catch (const Bast::Errors&) {
            states.reset();  // each group then reports the damage itself
        }
    }
    const auto isOn = [&](const COS::ObjID& id) {
        if (!config) return true;
        // Raises inside the loop's try block, so the damage is recorded and the group left out.
        if (!states) return config->IsGroupOn(id);
        const auto it = states->find(id);
        // A group in neither ON nor OFF is missing from the map and takes the base state.
        return it != states->end() ? it->second : baseOn;
    };
    std::set<COS::ObjID> seen;
    for (const auto& g : groups->items) {
        if (!g) continue;
        LayerInfo info;
        if (g.IsIndirect()) {
            info.id = g.GetObjID();
            // Marked as seen before it is loaded, so a damaged group listed twice reports its
            // errors once. Direct groups have no id and are not checked for repeats.
            if (!seen.insert(info.id).second) continue;
        }
        try {
            info.name = g->name;
            info.on = isOn(info.id);
        } catch (const Bast::Errors& e) {
            if (problems) problems->insert(problems->end(), e.begin(), e.end());
            continue;
        }
        out.push_back(std::move(info));
    }
    return out;
}

}  // namespace Corvane::Varn::ADP
