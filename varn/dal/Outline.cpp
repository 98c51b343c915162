/*
 * Reads and edits the outline tree, whose items are linked by First, Last, Next, Prev and Parent.
 * Every listing of kids goes through one bounded walk, which the edits also use to find
 * neighbours. Count plays two parts: its sign is the open state and its size is the number of
 * visible descendants, so an edit that changes the tree or an open state ends with a recount up to
 * the root. Existing objects are marked modified before they are written.
 */
#include "varn/dal/Outline.h"

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

#include "varn/Errors.h"
#include "varn/dal/Core.h"
#include "varn/dal/Destination.h"

namespace Corvane::Varn::DAL {

using ADP::Memory::SwapablePtr;
using ItemHandle = Outline::ItemHandle;

namespace {

// Null until SetActionFactory installs a function; meanwhile GetAction raises ERR_NOT_IMPLEMENTED
// for an item that has an action.
ActionFactory outlineActionFactory = nullptr;

// The kids of item along First and Next, each once; the chain ends at an
// item met before, at the cap, and at an item that cannot be loaded.
std::vector<ItemHandle> OutlineChain(const ItemHandle& item)
{
    std::vector<ItemHandle> out;
    // Starts with the item itself, so a kid link that leads back to its parent ends the chain.
    std::set<const void*> seen{item.GetRep()};
    ItemHandle at;
    try {
        at = item->first;
        while (at && out.size() < kMaxOutlineKids && seen.insert(at.GetRep()).second) {
            // Read before the kid is stored, so a kid whose load throws stays out of the list.
            ItemHandle next = at->next;  // loads and type-checks the kid
            out.push_back(std::move(at));
            at = std::move(next);
        }
    } catch (const Bast::Errors&) {
        // A kid that cannot be loaded ends the chain; the kids before it stay.
    }
    return out;
}

// The items an open item shows below it: each kid, and below the open kids
// theirs. Items met before count once; the depth is capped.
std::int64_t OutlineVisibleBelow(const ItemHandle& item, std::set<const void*>& seen, std::size_t depth)
{
    if (depth >= ADP::kMaxOutlineDepth) return 0;
    std::int64_t n = 0;
    for (const ItemHandle& kid : OutlineChain(item)) {
        // The set is shared by the whole recursion, so an item reachable through two branches is
        // counted in the first one only.
        if (!seen.insert(kid.GetRep()).second) continue;
        ++n;
        bool open = false;
        try {
            // Only the sign of the stored Count is used; its size may be out of date and is worked
            // out afresh.
            open = kid->count > 0;
        } catch (const Bast::Errors&) {
        }
        // With an open kid holding two leaves and a closed kid holding three, the result is 1 + 2
        // + 1 = 4.
        if (open) n += OutlineVisibleBelow(kid, seen, depth + 1);
    }
    return n;
}

// Sets Count of item to value, backing the item up first; nothing when it
// holds that value already.
void OutlineSetCount(const ItemHandle& item, std::int32_t value)
{
    if (item->count == value) return;
    item.SetModified();
    item->count = value;
}

// Brings Count of item and of every item up its Parent chain in line with
// their kids: the root and open items the visible descendants, closed items
// the negated number. The root is found by its record, not by a missing
// Parent.
void OutlineRecount(const ItemHandle& item, const ADP::Memory::ObjRep* root)
{
    std::set<const void*> chain;
    ItemHandle at = item;
    // The set of records ends the climb if Parent links form a loop, and its size caps the number
    // of levels.
    while (at && chain.size() < ADP::kMaxOutlineDepth && chain.insert(at.GetRep()).second) {
        std::set<const void*> seen{at.GetRep()};
        const bool isRoot = at.GetRep() == root;
        // Clamped to INT32_MAX so that both the number and its negation fit the 32-bit Count.
        const std::int64_t n = std::min<std::int64_t>(OutlineVisibleBelow(at, seen, 0), INT32_MAX);
        // The root counts as open whatever its Count says. Any other item with Count 0 counts as
        // closed, so a leaf that gets its first kid ends up with -1.
        const bool open = isRoot || at->count > 0;
        OutlineSetCount(at, static_cast<std::int32_t>(open ? n : -n));
        if (isRoot) break;
        at = at->parent;
    }
}

const ADP::Memory::ObjRep* OutlineRootRep(const std::shared_ptr<Core>& core)
{
    return core->GetCatalog()->outlines.GetRep();
}

// Puts a destination in the one form it is written in; an empty name and
// string leave no Dest.
void SetDestinationForm(ADP::Dictionary_Outline::DestForms& member, const DestinationForms& forms)
{
    // An explicit destination wins over a name, and a name over a string; the form chosen replaces
    // whatever the member held.
    if (forms.dest) {
        member = forms.dest;
    } else if (!forms.name.empty()) {
        member.SetValue<ADP::NameForm>(forms.name);
    } else if (!forms.stringName.empty()) {
        member.SetValue<ADP::StringForm>(forms.stringName);
    } else {
        member.Reset();
    }
}

}  // namespace

// Returns the factory that was installed before, so a caller can put it back later.
ActionFactory SetActionFactory(ActionFactory factory) noexcept
{
    return std::exchange(outlineActionFactory, factory);
}

Outline::Outline(ItemHandle i, std::shared_ptr<Core> c) : item(std::move(i)), core(std::move(c))
{
    if (!item || !core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Outline::Outline");
}

Outline::~Outline()
{
    core.reset();
    item.Reset();
}

bool Outline::IsRoot() const { return item.GetRep() == OutlineRootRep(core); }

// Guards the methods that deal with a title, destination or action, which the root does not offer.
// Listing kids and reading or setting the open state work on the root too.
void Outline::RequireItem(const char* function) const
{
    if (IsRoot()) CORVANE_THROW(ERR_INCONSISTENCY, function);
}

// Counts by walking the chain, since Count holds visible descendants and not direct kids. Each
// call repeats the walk.
std::uint32_t Outline::GetKidsNum() const { return static_cast<std::uint32_t>(OutlineChain(item).size()); }

void Outline::GetKids(std::vector<std::shared_ptr<Outline>>& kids) const
{
    kids.clear();
    for (ItemHandle& kid : OutlineChain(item)) kids.push_back(std::make_shared<Outline>(std::move(kid), core));
}

std::shared_ptr<Outline> Outline::InsertKid(std::uint32_t position, const std::wstring& title,
                                            const std::shared_ptr<Destination>& dest)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Outline::InsertKid";
    const std::vector<ItemHandle> kids = OutlineChain(item);
    const std::size_t n = kids.size();
    // A position equal to the number of kids is valid and appends; with three kids, 0 to 3 are
    // accepted.
    if (position > n) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(position));
    if (!dest) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (dest->IsRemote()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    // Done before any link is touched, so an exception here leaves the chain of kids as it was.
    const DestinationForms forms = WriteDestination(dest);

    auto fresh = std::make_unique<ADP::Dictionary_Outline>();
    fresh->SetTitle(title);
    fresh->parent = item;
    SetDestinationForm(fresh->dest, forms);
    ItemHandle added = ItemHandle::Make(std::move(fresh));
    core->GetStore().AddNewObject(added);

    if (position >= 1) {
        // Each neighbour is linked in both directions. Inserting at 1 between A and B sets A's
        // Next and B's Prev to the new item, and the new item's Prev to A and Next to B.
        const ItemHandle& prev = kids[position - 1];
        prev.SetModified();
        prev->next = added;
        added->prev = prev;
    }
    if (position < n) {
        const ItemHandle& next = kids[position];
        next.SetModified();
        next->prev = added;
        added->next = next;
    }
    // Only an insertion at an end changes the parent's First or Last. For a parent without kids
    // both conditions hold, and the new item becomes both.
    if (position == 0 || position == n) {
        item.SetModified();
        if (position == 0) item->first = added;
        if (position == n) item->last = added;
    }
    // Must follow the linking, because the recount finds the new item by walking First and Next.
    // The parent keeps its open or closed state.
    OutlineRecount(item, OutlineRootRep(core));
    return std::make_shared<Outline>(std::move(added), core);
}

std::wstring Outline::GetTitle() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Outline::GetTitle";
    RequireItem(fn);
    const ADP::Memory::AutoLockPtr pin(item);
    if (!item->HasTitle()) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn);
    return item->title;
}

void Outline::SetTitle(const std::wstring& title)
{
    RequireItem("Corvane::Varn::DAL::Outline::SetTitle");
    item.SetModified();
    item->SetTitle(title);
}

std::shared_ptr<Destination> Outline::GetDestination() const
{
    RequireItem("Corvane::Varn::DAL::Outline::GetDestination");
    const ADP::Memory::AutoLockPtr pin(item);
    const ADP::Dictionary_Outline& o = *item;
    // The three forms are tried in turn, and an empty name or string is passed over as unusable.
    if (const auto d = o.dest.Get<ADP::Destination>()) return std::make_shared<Destination>(false, d, core);
    if (const std::string* name = o.dest.Get<ADP::NameForm>(); name && !name->empty())
        return std::make_shared<Destination>(false, Destination::NameHandle::Make(std::make_unique<ADP::Name>(*name)),
                                             core);
    if (const std::string* string = o.dest.Get<ADP::StringForm>(); string && !string->empty()) {
        auto s = std::make_unique<ADP::ByteString>();
        s->value = *string;
        return std::make_shared<Destination>(false, Destination::StringHandle::Make(std::move(s)), core);
    }
    // An item with neither Dest nor action is an error. One that has an action but no usable Dest
    // gives null, which tells the caller to ask GetAction.
    if (!o.dest && !o.action) CORVANE_THROW(ERR_PDF_STRUCTURE, "Corvane::Varn::DAL::Outline::GetDestination");
    return {};
}

// Lets a caller find out whether there is a target without running into the ERR_PDF_STRUCTURE that
// the getters raise for an item with none.
bool Outline::HasTarget() const
{
    if (!item) return false;
    const ADP::Memory::AutoLockPtr pin(item);
    const ADP::Dictionary_Outline& o = *item;
    return bool(o.dest) || bool(o.action);
}

void Outline::SetDestination(const std::shared_ptr<Destination>& dest)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Outline::SetDestination";
    RequireItem(fn);
    if (!dest) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (dest->IsRemote()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    // Converted before the item is marked modified, so a failure here leaves its old target in
    // place.
    const DestinationForms forms = WriteDestination(dest);
    item.SetModified();
    const ADP::Memory::AutoLockPtr pin(item);
    ADP::Dictionary_Outline& o = *item;
    SetDestinationForm(o.dest, forms);
    // Dropped so that the new destination does not stand beside an older action as a second
    // target.
    o.action.Reset();
}

std::shared_ptr<Action> Outline::GetAction() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Outline::GetAction";
    RequireItem(fn);
    const SwapablePtr<ADP::Dictionary_Action> action = item->action;
    if (!action) {
        if (!item->dest) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
        return {};
    }
    // Tested only once an action is found, so items that have just a destination work without a
    // factory.
    if (!outlineActionFactory) CORVANE_THROW(ERR_NOT_IMPLEMENTED, fn);
    return outlineActionFactory(core, action);
}

// Zero, the Count a recount gives an item without kids, reads as closed.
bool Outline::IsOpen() const { return item->count > 0; }

void Outline::SetOpen(bool open)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Outline::SetOpen";
    if (open == IsOpen()) return;
    // An item without kids cannot be opened: its visible count would be 0, which has no sign to
    // hold the open state.
    if (OutlineChain(item).empty()) {
        if (open) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
        return;
    }
    // The sign says the state; the recount sets the numbers.
    OutlineSetCount(item, open ? 1 : -1);
    // Opening a closed item with three leaf kids sets Count to 1 above, and the recount then makes
    // it 3. Ancestors are recounted as well, since the kids now show below each open one.
    OutlineRecount(item, OutlineRootRep(core));
}

std::shared_ptr<Outline> GetOutlineRoot(const std::shared_ptr<Core>& core, bool create)
{
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::GetOutlineRoot");
    const SwapablePtr<ADP::Dictionary_Catalog>& catalog = core->GetCatalog();
    // An existing root is returned whatever create says, so asking for creation never replaces an
    // outline.
    if (ItemHandle root = catalog->outlines) return std::make_shared<Outline>(std::move(root), core);
    if (!create) return {};
    auto fresh = std::make_unique<ADP::Dictionary_Outline>();
    ItemHandle root = ItemHandle::Make(std::move(fresh));
    // The new root joins the store before the catalog is changed to refer to it.
    core->GetStore().AddNewObject(root);
    catalog.SetModified();
    catalog->outlines = root;
    return std::make_shared<Outline>(std::move(root), core);
}

std::vector<std::shared_ptr<Outline>> GetOutlineItems(const std::shared_ptr<Core>& core)
{
    std::vector<std::shared_ptr<Outline>> out;
    // A document without outline items gives an empty list, while a null core still raises
    // ERR_WRONG_PARAM.
    if (const std::shared_ptr<Outline> root = GetOutlineRoot(core)) root->GetKids(out);
    return out;
}

}  // namespace Corvane::Varn::DAL
