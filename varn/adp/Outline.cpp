/*
 * Handles the outline entries the key table leaves to code (the colour and an empty title) and
 * walks the item tree along First, Next and Parent. Each walk remembers the records it has met by
 * address and stops at the header's caps, so damaged links cannot hold it. ListOutline collects
 * loading errors, while OutlineChildren and the recount let them pass to the caller.
 */
#include "varn/adp/Outline.h"

#include <algorithm>
#include <climits>
#include <set>

#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

Dictionary_Outline::Dictionary_Outline(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    ReadKeys(doc);
    if (const COS::ObjectPtr c = ResolveReference(false, Value("C"), doc); c && c->IsArray()) {
        const COS::Array& a = c->GetArray();
        if (a.Count() == 3 && a.Get(0)->IsNumber() && a.Get(1)->IsNumber() && a.Get(2)->IsNumber()) {
            color = std::array<double, 3>{a.Get(0)->ToDouble(), a.Get(1)->ToDouble(), a.Get(2)->ToDouble()};
            // SaveRules compares color with this copy and leaves C alone while the two agree.
            readColor = color;
            MarkRead("C");
        }
    }
}

bool Dictionary_Outline::HasTitle() const
{
    if (titleGiven || !title.empty()) return true;
    // A Title given by reference counts without being followed.
    const COS::ObjectPtr value = Value("Title");
    return value && (value->IsString() || value->IsReference());
}

void Dictionary_Outline::SaveRules(COS::Dictionary& dict) const
{
    // An empty text is the member's default, which the table leaves out.
    if (titleGiven && !dict.Get("Title")) dict.Set("Title", COS::NewString(std::string()));
    if (color == readColor) return;
    COS::ObjectPtr value;
    if (color) MakeArrayOfDouble(value, std::span<const double>(color->data(), 3));
    SaveValue(dict, "C", std::move(value));
    // A new item writes F after C, as the outline's order has them.
    if (const COS::ObjectPtr f = dict.Get("F"); f && !GetSource()) {
        dict.Remove("F");
        dict.Set("F", f);
    }
}

std::vector<Memory::SwapablePtr<Dictionary_Outline>> OutlineChildren(const Dictionary_Outline& item)
{
    std::vector<Memory::SwapablePtr<Dictionary_Outline>> out;
    std::set<const void*> seen;
    Memory::SwapablePtr<Dictionary_Outline> child = item.first;
    // item itself is not in seen, so a link back to it comes out as a child; VisibleBelow skips it
    // by its own set.
    while (child && out.size() < kMaxOutlineItems && seen.insert(child.GetRep()).second) {
        out.push_back(child);
        child = child->next;
    }
    return out;
}

std::vector<OutlineEntry> ListOutline(const Memory::SwapablePtr<Dictionary_Outline>& root, Bast::Errors* problems)
{
    std::vector<OutlineEntry> out;
    if (!root) return out;
    std::set<const void*> seen{root.GetRep()};
    // One frame per level: the next sibling to visit there.
    struct Frame {
        Memory::SwapablePtr<Dictionary_Outline> nextItem;
    };
    std::vector<Frame> stack;
    try {
        stack.push_back({root->first});
    } catch (const Bast::Errors& e) {
        if (problems) problems->insert(problems->end(), e.begin(), e.end());
        return out;
    }
    // With A (child A1) and B below the root, this lists A at depth 0, A1 at 1, then B at 0.
    while (!stack.empty() && out.size() < kMaxOutlineItems) {
        Memory::SwapablePtr<Dictionary_Outline> item = stack.back().nextItem;
        if (!item || !seen.insert(item.GetRep()).second) {
            stack.pop_back();
            continue;
        }
        try {
            // Step this level on before pushing the children, since back() is then their frame.
            // Reading next also loads the item, so one that fails is never listed.
            stack.back().nextItem = item->next;
            out.push_back({item, stack.size() - 1});
            if (item->first && stack.size() < kMaxOutlineDepth) stack.push_back({item->first});
        } catch (const Bast::Errors& e) {
            if (problems) problems->insert(problems->end(), e.begin(), e.end());
            // The link to the next sibling is lost with the failed item, so this level ends and
            // the walk resumes one level up.
            stack.back().nextItem.Reset();
        }
    }
    return out;
}

namespace {

// The descendants of item an open item shows: each child, and below the
// open children theirs.
std::int64_t VisibleBelow(const Dictionary_Outline& item, std::set<const void*>& seen, std::size_t depth)
{
    if (depth >= kMaxOutlineDepth) return 0;
    std::int64_t n = 0;
    for (const auto& child : OutlineChildren(item)) {
        if (!seen.insert(child.GetRep()).second) continue;
        ++n;
        // A closed child counts as one and hides its own: an open child with two closed children
        // beside a closed child gives 1 + 2 + 1 = 4.
        if (child->IsOpen()) n += VisibleBelow(*child, seen, depth + 1);
    }
    return n;
}

}  // namespace

void UpdateOutlineCounts(const Memory::SwapablePtr<Dictionary_Outline>& item)
{
    std::set<const void*> chain;
    Memory::SwapablePtr<Dictionary_Outline> at = item;
    while (at && chain.size() < kMaxOutlineDepth && chain.insert(at.GetRep()).second) {
        std::set<const void*> seen{at.GetRep()};
        // Openness comes from the old Count, before it is overwritten: a closed item at -3 that
        // now has four to show becomes -4, and one at 0 given its first child becomes -1.
        const bool open = at->IsOpen() || !at->parent;  // the root always shows its items
        const std::int64_t n = VisibleBelow(*at, seen, 0);
        const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(n, INT32_MAX));
        const std::int32_t value = open ? count : -count;
        if (at->count != value) {
            at->count = value;
            if (at.IsIndirect()) at.SetModified();
        }
        at = at->parent;
    }
}

}  // namespace Corvane::Varn::ADP
