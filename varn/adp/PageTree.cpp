#include "varn/adp/PageTree.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

// Follows no reference: a Type given by reference makes the test raise,
// which counts as neither class.
class NoResolver final : public ObjectResolver {
public:
    Bast::Errors GetCOSObject(const COS::ObjectPtr&, COS::ObjectPtr&) override
    {
        return Bast::Errors(ToErrorInfo(ERR_OBJECT_NOT_FOUND), "Corvane::Varn::ADP::PageTreeClassOf", __LINE__);
    }
};

DictionaryType ClassOf(Document& doc, const COS::ObjectPtr& object)
{
    return GetDictionaryType(object, doc, kAskPageTreeNodeOrPage);
}

}  // namespace

DictionaryType PageTreeClassOf(const COS::Object& dict) noexcept
{
    if (!dict.IsDictionary()) return DictionaryType::None;
    NoResolver none;
    // A view of the caller's object, not a copy: nothing owns it here.
    const COS::ObjectPtr view(std::shared_ptr<void>(), const_cast<COS::Object*>(&dict));
    try {
        return GetDictionaryType(view, none, kAskPageTreeNodeOrPage);
    } catch (const Bast::Errors&) {
        return DictionaryType::None;
    }
}

// ---------------------------------------------------------------- nodes

Dictionary_PageTreeNode::Dictionary_PageTreeNode(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    if (ClassOf(doc, object) != DictionaryType::PageTreeNode)
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Dictionary_PageTreeNode::Dictionary_PageTreeNode");
    ReadKeys(doc);
}

void Dictionary_PageTreeNode::Walk(TypedWalk& walk) const
{
    walk.Reach(parent);
    walk.Reach(kids);
    walk.Reach(resources);
    walk.Reach(mediaBox);
    walk.Reach(cropBox);
    walk.Reach(rotate);
}

// ---------------------------------------------------------------- pages

Dictionary_Page::Dictionary_Page(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    if (ClassOf(doc, object) != DictionaryType::Page)
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Dictionary_Page::Dictionary_Page");
    ReadKeys(doc);
}

void Dictionary_Page::Walk(TypedWalk& walk) const
{
    walk.Reach(parent);
    walk.Reach(lastModified);
    walk.Reach(resources);
    walk.Reach(mediaBox);
    walk.Reach(cropBox);
    walk.Reach(bleedBox);
    walk.Reach(trimBox);
    walk.Reach(artBox);
    walk.Reach(boxColorInfo);
    walk.Reach(contents);
    walk.Reach(contentsArray);
    walk.Reach(rotate);
    walk.Reach(group);
    walk.Reach(thumb);
    walk.Reach(beads);
    walk.Reach(dur);
    walk.Reach(trans);
    walk.Reach(annots);
    walk.Reach(aa);
    walk.Reach(metadata);
    walk.Reach(pieceInfo);
    walk.Reach(structParents);
    walk.Reach(id);
    walk.Reach(pz);
    walk.Reach(separationInfo);
    walk.Reach(tabs);
    walk.Reach(templateInstantiated);
    walk.Reach(presSteps);
    walk.Reach(vp);
}

// ---------------------------------------------------------------- inheritance

std::int32_t NormalizeRotation(std::int64_t degrees) noexcept
{
    std::int64_t r = degrees % 360;
    if (r < 0) r += 360;
    return static_cast<std::int32_t>((r + 45) / 90 % 4 * 90);
}

namespace {

void AddProblem(Bast::Errors* problems, const Bast::Errors& e)
{
    if (problems) problems->insert(problems->end(), e.begin(), e.end());
}

// The four numbers of a rectangle handle, corners in order; false when the
// handle is empty or its object cannot be loaded.
bool ReadBox(const Memory::SwapablePtr<Rectangle>& box, std::array<double, 4>& out, Bast::Errors* problems)
{
    if (!box) return false;
    try {
        const Rectangle& r = *box;
        out = {r.llx.GetValue(), r.lly.GetValue(), r.urx.GetValue(), r.ury.GetValue()};
        if (out[0] > out[2]) std::swap(out[0], out[2]);
        if (out[1] > out[3]) std::swap(out[1], out[3]);
        return true;
    } catch (const Bast::Errors& e) {
        AddProblem(problems, e);
        return false;
    }
}

bool ReadRotate(const Memory::SwapablePtr<Integer>& rotate, std::int32_t& out, Bast::Errors* problems)
{
    if (!rotate) return false;
    try {
        out = NormalizeRotation(rotate->value);
        return true;
    } catch (const Bast::Errors& e) {
        AddProblem(problems, e);
        return false;
    }
}

// What is still to be found while climbing the tree.
struct Pending {
    bool resources = true, media = true, crop = true, rotate = true;
    bool Any() const noexcept { return resources || media || crop || rotate; }
};

template <class Holder>
void Take(const Holder& h, InheritedValues& v, Pending& p, Bast::Errors* problems)
{
    if (p.resources && h.resources) {
        v.resources = h.resources;
        p.resources = false;
    }
    if (p.media && ReadBox(h.mediaBox, v.mediaBox, problems)) p.media = false;
    if (p.crop && ReadBox(h.cropBox, v.cropBox, problems)) p.crop = false;
    if (p.rotate && ReadRotate(h.rotate, v.rotate, problems)) p.rotate = false;
}

}  // namespace

InheritedValues ResolveInherited(const Dictionary_Page& page,
                                 const Memory::SwapablePtr<Dictionary_PageTreeNode>& fallbackParent,
                                 Bast::Errors* problems)
{
    InheritedValues v;
    Pending p;
    Take(page, v, p, problems);
    std::unordered_set<const void*> visited;  // records: one per indirect node
    Memory::SwapablePtr<Dictionary_PageTreeNode> node = page.parent ? page.parent : fallbackParent;
    for (std::size_t steps = 0; node && p.Any() && steps < kMaxPageTreeDepth; ++steps) {
        if (!visited.insert(node.GetRep()).second) break;  // a Parent cycle
        try {
            const Dictionary_PageTreeNode& n = *node;
            Take(n, v, p, problems);
            node = n.parent;
        } catch (const Bast::Errors& e) {
            AddProblem(problems, e);
            break;
        }
    }
    if (p.crop) v.cropBox = v.mediaBox;
    // The crop box never reaches beyond the media box.
    for (int i = 0; i < 4; ++i) {
        const double lo = v.mediaBox[i % 2], hi = v.mediaBox[i % 2 + 2];
        v.cropBox[i] = std::clamp(v.cropBox[i], lo, hi);
    }
    return v;
}

// ---------------------------------------------------------------- listing

std::vector<PageEntry> ListPages(Document& doc, const Memory::SwapablePtr<Dictionary_PageTreeNode>& root,
                                 Bast::Errors* problems)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::ListPages";
    std::vector<PageEntry> pages;
    if (!root) return pages;
    using Item = Dictionary_PageTreeNode::Kids::Item;
    struct Frame {
        Memory::SwapablePtr<Dictionary_PageTreeNode> node;
        std::vector<Item> kids;
        std::size_t next = 0;
    };
    std::unordered_set<const void*> visited;  // the records of indirect nodes and pages
    std::vector<Frame> stack;
    // Loads a node's kids onto the stack; false when it cannot be used.
    auto enter = [&](const Memory::SwapablePtr<Dictionary_PageTreeNode>& node) {
        if (node.IsIndirect() && !visited.insert(node.GetRep()).second) {
            AddProblem(problems, Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), fn, __LINE__,
                                              Bast::ToWStr(node.GetObjID().number)));
            return;
        }
        if (stack.size() >= kMaxPageTreeDepth) {
            AddProblem(problems, Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), fn, __LINE__));
            return;
        }
        try {
            const Dictionary_PageTreeNode& n = *node;
            Frame frame{node, {}, 0};
            if (n.kids) frame.kids = n.kids->items;
            if (stack.empty()) {
                // Room for the pages the root claims, never more than the file has objects.
                const std::int64_t claimed = std::clamp<std::int64_t>(n.count, 0, 1 << 20);
                pages.reserve(std::min<std::size_t>(static_cast<std::size_t>(claimed), doc.GetObjectCount()));
            }
            stack.push_back(std::move(frame));
        } catch (const Bast::Errors& e) {
            AddProblem(problems, e);
        }
    };
    enter(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.kids.size()) {
            stack.pop_back();
            continue;
        }
        const Item item = top.kids[top.next++];
        const Memory::SwapablePtr<Dictionary_PageTreeNode> parent = top.node;
        if (item.first) {
            enter(item.first);  // top is not used after this
            continue;
        }
        if (!item.second) {
            AddProblem(problems, Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), fn, __LINE__,
                                              Bast::ToWStr(top.next - 1)));
            continue;
        }
        if (item.second.IsIndirect() && !visited.insert(item.second.GetRep()).second) {
            AddProblem(problems, Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), fn, __LINE__,
                                              Bast::ToWStr(item.second.GetObjID().number)));
            continue;
        }
        try {
            const Dictionary_Page& page = *item.second;
            PageEntry entry{item.second, item.second.IsIndirect() ? item.second.GetObjID() : COS::ObjID(),
                            ResolveInherited(page, parent, problems)};
            pages.push_back(std::move(entry));
        } catch (const Bast::Errors& e) {
            AddProblem(problems, e);
        }
    }
    return pages;
}

}  // namespace Corvane::Varn::ADP
