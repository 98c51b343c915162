#include "varn/adp/Action.h"

#include <set>

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

using A = Dictionary_Action;
const KeyDef Dictionary_Action::keys[16] = {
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
};

Dictionary_Action::Dictionary_Action(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    constexpr const char* function = "Corvane::Varn::ADP::Dictionary_Action::Dictionary_Action";
    CheckDictionaryType(doc, object, "Action", true, true);
    COS::ObjectPtr s = ResolveReference(true, object->GetDictionary().Get("S"), doc);
    if (!s) CORVANE_THROW(ERR_PDF_SYNTAX, function, L"S");
    std::int32_t code = 0;
    if (!Detail::ReadChoice(s, Names::actionType, code)) CORVANE_THROW(ERR_PDF_SYNTAX, function, L"S");
    ReadKeys(doc);
    // T and Win mean a target and launch parameters only to these types (a
    // hide action's T names annotations): elsewhere they stay as read.
    if (type != GoToE) ForgetMember(keys, this, &target);
    if (type != Launch) ForgetMember(keys, this, &windows);
    if (type != Rendition) {
        ForgetMember(keys, this, &rendition);
        ForgetMember(keys, this, &screen);
        ForgetMember(keys, this, &operation);
    }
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
    for (Memory::SwapablePtr<Dictionary_Target> at = first;
         at && out.size() < kMaxTargetChain && seen.insert(at.GetRep()).second;) {
        Memory::SwapablePtr<Dictionary_Target> after;
        try {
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
        for (auto it = after.rbegin(); it != after.rend(); ++it) pending.push_back(*it);
    }
    return out;
}

}  // namespace Corvane::Varn::ADP
