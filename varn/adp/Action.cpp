/*
 * Binds action dictionaries to typed members, writes them back and flattens chains of them into
 * lists. One key table serves every action type, so several members may read the same key, and the
 * constructor then forgets those the action's type gives no meaning. The State list has no row in
 * that table: ReadStates and WriteStates handle it and compare states with readStates to tell an
 * edit from an unchanged list. The two chain functions follow links that a file can join into a
 * loop, so both remember what they met and stop at a cap.
 */
#include "varn/adp/Action.h"

#include <set>

#include "varn/Errors.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/FormField.h"
#include "varn/adp/LeadingEntries.h"
#include "varn/adp/Library.h"
#include "varn/adp/Multimedia.h"
#include "varn/adp/OptionalContent.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

using A = Dictionary_Action;
// A key may stand in more than one row: T feeds target, movieTitle and hideTargets. The
// constructor's ForgetMember calls leave at most one of the three in use, so a new row on a shared
// key needs such a call too. The array size has to follow the number of rows, here and in the
// class.
const KeyDef Dictionary_Action::keys[31] = {
    ChoiceKey<&A::type, Names::actionType>("S", required),
    Key<&A::next>("Next"),
    Key<&A::destination>("D"),
    Key<&A::file>("F"),
    Key<&A::newWindow>("NewWindow"),
    Key<&A::bead>("B"),
    Key<&A::uri>("URI"),
    Key<&A::isMap>("IsMap"),
    NameKey<&A::named>("N"),
    Key<&A::script>("JS"),
    Key<&A::transition>("Trans"),
    Key<&A::target>("T"),
    Key<&A::windows>("Win"),
    Key<&A::rendition>("R"),
    Key<&A::screen>("AN"),
    Key<&A::operation>("OP"),
    Key<&A::sound>("Sound"),
    Key<&A::volume>("Volume", optional, 1),
    Key<&A::synchronous>("Synchronous"),
    Key<&A::repeat>("Repeat"),
    Key<&A::mix>("Mix"),
    Key<&A::movie>("Annotation"),
    Key<&A::movieTitle>("T"),
    NameKey<&A::movieOperation>("Operation", optional, "Play"),
    Key<&A::hideTargets>("T"),
    Key<&A::hide>("H", optional, 1),
    Key<&A::fields>("Fields"),
    Key<&A::flags>("Flags"),
    Key<&A::annotation3D>("TA"),
    Key<&A::view3D>("V"),
    Key<&A::preserveRB>("PreserveRB", optional, 1),
};

Dictionary_Action::Dictionary_Action(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    constexpr const char* function = "Corvane::Varn::ADP::Dictionary_Action::Dictionary_Action";
    CheckDictionaryType(doc, object, "Action", true, true);
    // S is tested by hand before ReadKeys, so an action with a missing or unlisted S raises before
    // any key is read. The code found here is dropped; type itself is filled by ReadKeys.
    COS::ObjectPtr s = ResolveReference(true, object->GetDictionary().Get("S"), doc);
    if (!s) CORVANE_THROW(ERR_PDF_SYNTAX, function, L"S");
    std::int32_t code = 0;
    if (!Detail::ReadChoice(s, Names::actionType, code)) CORVANE_THROW(ERR_PDF_SYNTAX, function, L"S");
    ReadKeys(doc);
    // The URI of a URI action and the name of a named action are all they
    // carry: one of another kind is refused rather than read as empty.
    std::string payload;
    // payload is thrown away: the call is made only for the error it raises on a value of the
    // wrong kind. An absent URI or N skips the test and is accepted.
    if (type == URI)
        if (const COS::ObjectPtr v = Value("URI")) GetString(true, v, doc, payload);
    if (type == Named)
        if (const COS::ObjectPtr v = Value("N")) GetName(true, v, doc, payload);
    // T and Win mean a target and launch parameters only to these types (a
    // hide action's T names annotations): elsewhere they stay as read.
    if (type != GoToE) ForgetMember(keys, this, &target);
    if (type != Launch) ForgetMember(keys, this, &windows);
    if (type != Rendition) {
        ForgetMember(keys, this, &rendition);
        ForgetMember(keys, this, &screen);
        ForgetMember(keys, this, &operation);
    }
    if (type != Sound) {
        ForgetMember(keys, this, &sound);
        ForgetMember(keys, this, &volume);
        ForgetMember(keys, this, &synchronous);
        ForgetMember(keys, this, &repeat);
        ForgetMember(keys, this, &mix);
    }
    if (type != Movie) {
        ForgetMember(keys, this, &movie);
        ForgetMember(keys, this, &movieTitle);
        ForgetMember(keys, this, &movieOperation);
    }
    // For S = Hide this is the one block passed over, so T survives only as hideTargets, while
    // target and movieTitle, read from the same T, were forgotten above.
    if (type != Hide) {
        ForgetMember(keys, this, &hideTargets);
        ForgetMember(keys, this, &hide);
    }
    if (type != SubmitForm && type != ResetForm) {
        ForgetMember(keys, this, &fields);
        ForgetMember(keys, this, &flags);
    }
    if (type != GoTo3DView) {
        ForgetMember(keys, this, &annotation3D);
        ForgetMember(keys, this, &view3D);
    }
    if (type != SetOCGState) ForgetMember(keys, this, &preserveRB);
    // This needs type, so it comes after ReadKeys.
    if (type == SetOCGState) ReadStates(doc);
}

// Reads a flat list in which each name opens a change and the dictionaries after it are its
// groups: [/ON a b /OFF c] gives On with a and b, then Off with c. The list is taken whole or not
// at all, because every early return leaves both states and readStates empty, which WriteStates
// sees as unchanged.
void Dictionary_Action::ReadStates(Document& doc)
{
    static constexpr NameChoice kStates[] = {{"ON", On}, {"OFF", Off}, {"Toggle", Toggle}};
    const COS::ObjectPtr value = ResolveReference(false, Value("State"), doc);
    if (!value || !value->IsArray()) return;
    std::vector<StateChange> read;
    for (const COS::ObjectPtr& item : value->GetArray()) {
        // The resolved element serves only to tell names from dictionaries; the group is bound
        // from item, which may still be the reference.
        const COS::ObjectPtr element = item->IsReference() ? ResolveReference(false, item, doc) : item;
        if (element && element->IsName()) {
            std::int32_t state = 0;
            if (!Detail::ReadChoice(element, kStates, state)) return;
            if (!read.empty() && read.back().groups.empty()) return;  // a state without groups
            read.push_back({static_cast<OCGState>(state), {}});
            continue;
        }
        // A group ahead of the first state has no change to belong to, so the whole list is
        // refused.
        if (read.empty() || !element || !element->IsDictionary()) return;
        const H<Dictionary_OC_Group> group = GetSwapablePtr<Dictionary_OC_Group>(doc, item, false);
        if (!group) return;
        read.back().groups.push_back(group);
    }
    // The loop finds a state without groups only when another state follows, so the last one is
    // tested here: [/ON a /OFF] is refused.
    if (!read.empty() && read.back().groups.empty()) return;
    states = read;
    readStates = std::move(read);
    MarkRead("State");
}

void Dictionary_Action::SaveRules(COS::Dictionary& dict) const
{
    // A new action names its Type. Values written anew are the ones that
    // mean something: the defined form flags, a volume within -1 to 1 and a
    // known movie operation, each left out at its default.
    if (!GetSource()) PutEntriesFirst(dict, {{"Type", COS::NewName("Action")}});
    // An entry still as the file had it is left alone, even with undefined bits. Otherwise Flags
    // of 0x1004 is written as 4, and 0x1000 comes to 0 and drops the key.
    if ((type == SubmitForm || type == ResetForm) && !EntryAsRead(dict, Value("Flags"), "Flags")) {
        if (FormFlags() == 0) dict.Remove("Flags");
        else dict.Set("Flags", COS::NewObject(static_cast<std::int64_t>(FormFlags())));
    }
    if (type == Sound && !EntryAsRead(dict, Value("Volume"), "Volume")) {
        // A volume of 3 counts as 1 and so loses its key.
        if (Volume() == 1.0) dict.Remove("Volume");
        else if (Volume() != volume) {
            COS::ObjectPtr v;
            MakeDouble(v, Volume());
            dict.Set("Volume", std::move(v));
        }
    }
    if (type == Movie && !EntryAsRead(dict, Value("Operation"), "Operation")) {
        if (MovieOperation() == "Play") dict.Remove("Operation");
        else dict.Set("Operation", COS::NewName(MovieOperation()));
    }
    WriteStates(dict);
}

void Dictionary_Action::WriteStates(COS::Dictionary& dict) const
{
    // Order counts, and groups are compared by identity, not content: another group object with
    // equal entries makes the list count as changed.
    const auto same = [](const std::vector<StateChange>& a, const std::vector<StateChange>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].state != b[i].state || a[i].groups.size() != b[i].groups.size()) return false;
            for (std::size_t g = 0; g < a[i].groups.size(); ++g)
                if (a[i].groups[g].GetRep() != b[i].groups[g].GetRep()) return false;
        }
        return true;
    };
    // As read (or absent and still empty); a new state action always has
    // its State, empty or not.
    if (same(states, readStates) && (GetSource() || type != SetOCGState)) return;
    COS::ObjectPtr value = COS::NewArray();
    // Indexed by OCGState, so the names must keep the order On, Off, Toggle of the enum.
    static constexpr const char* kNames[] = {"ON", "OFF", "Toggle"};
    for (const StateChange& change : states) {
        value->GetArray().PushBack(COS::NewName(kNames[change.state]));
        for (const H<Dictionary_OC_Group>& group : change.groups) {
            if (!group) continue;
            COS::ObjectPtr g;
            SaveSerializeToObject(g, group);
            value->GetArray().PushBack(std::move(g));
        }
    }
    SaveValue(dict, "State", std::move(value));
}

std::string Dictionary_Action::MovieOperation() const
{
    for (const char* known : {"Play", "Stop", "Pause", "Resume"})
        if (movieOperation == known) return movieOperation;
    return "Play";
}

std::uint32_t Dictionary_Action::FormFlags() const noexcept
{
    // The mask 0x2FFF is bits 1 to 12 and 14, counted from 1; bit 13 (0x1000) is cleared.
    if (type == SubmitForm) return static_cast<std::uint32_t>(flags) & 0x2FFFu;
    if (type == ResetForm) return static_cast<std::uint32_t>(flags) & 1u;
    return 0;
}

bool Dictionary_Action::Accepts(const COS::Object& o, bool) noexcept
{
    return o.IsDictionary() && Detail::NameAbsentOr(o, "Type", {"Action"});
}

const char* Dictionary_Action::TypeName() const noexcept
{
    for (const NameChoice& c : Names::actionType)
        if (c.value == type) return c.name.data();
    return "GoTo";
}

std::vector<Memory::SwapablePtr<Dictionary_Target>> ListTargetChain(const Memory::SwapablePtr<Dictionary_Target>& first,
                                                                    Bast::Errors* problems)
{
    std::vector<Memory::SwapablePtr<Dictionary_Target>> out;
    std::set<const void*> seen;
    // The insert fails for a target already met, which ends a chain that loops back to an earlier
    // step. Null ends it as well.
    for (Memory::SwapablePtr<Dictionary_Target> at = first;
         at && out.size() < kMaxTargetChain && seen.insert(at.GetRep()).second;) {
        Memory::SwapablePtr<Dictionary_Target> after;
        try {
            // Reading next is what loads the target, so it comes before the push: a target that
            // fails here is left out of the list.
            after = at->next;
        } catch (const Bast::Errors& e) {
            if (problems) problems->insert(problems->end(), e.begin(), e.end());
            break;
        }
        out.push_back(std::move(at));
        at = std::move(after);
    }
    return out;
}

std::vector<Memory::SwapablePtr<Dictionary_Action>> ListActionChain(const Memory::SwapablePtr<Dictionary_Action>& first,
                                                                    Bast::Errors* problems)
{
    using H = Memory::SwapablePtr<Dictionary_Action>;
    std::vector<H> out;
    std::set<const void*> seen;
    std::vector<H> pending{first};  // a stack: the next to run on top
    while (!pending.empty() && out.size() < kMaxActionChain) {
        H action = std::move(pending.back());
        pending.pop_back();
        // An action is marked as seen before it is loaded, so one that fails is neither listed nor
        // tried again from another branch.
        if (!action || !seen.insert(action.GetRep()).second) continue;
        std::vector<H> after;
        try {
            const auto& next = action->next;
            if (const H one = next.Get<Dictionary_Action>()) after.push_back(one);
            if (const auto list = next.Get<Dictionary_Action::ActionList>()) after = list->items;
        } catch (const Bast::Errors& e) {
            if (problems) problems->insert(problems->end(), e.begin(), e.end());
            continue;
        }
        out.push_back(action);
        // Pushed in reverse so that the first of the array is on top. If A has Next [B C] and B
        // has Next D, the result is A, B, D, C: what follows B runs before C.
        for (auto it = after.rbegin(); it != after.rend(); ++it) pending.push_back(*it);
    }
    return out;
}

}  // namespace Corvane::Varn::ADP
