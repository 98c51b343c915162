#include "varn/dal/NameTree.h"

#include <optional>
#include <set>
#include <unordered_map>

#include "varn/Errors.h"
#include "varn/dal/Core.h"

namespace Corvane::Varn::DAL {

using ADP::Memory::AutoLockPtr;
using ADP::Memory::SwapablePtr;

namespace {

// Records one stepped-over part of a tree.
void NameTreeNote(Bast::Errors* problems, const Bast::Errors& e)
{
    if (problems) problems->insert(problems->end(), e.begin(), e.end());
}

void NameTreeNote(Bast::Errors* problems, const char* function)
{
    if (problems) {
        const Bast::Errors e(ToErrorInfo(ERR_PDF_OBJECT_DAMAGED), function, __LINE__);
        problems->insert(problems->end(), e.begin(), e.end());
    }
}

// Whether key lies within [least, greatest], both inclusive; std::string
// compares its bytes as unsigned values, a prefix first.
bool NameTreeEncloses(const std::pair<std::string, std::string>& limits, const std::string& key)
{
    return !(key < limits.first) && !(limits.second < key);
}

// The Limits of kid; none for a kid without Limits. False when the kid is
// empty or cannot be loaded.
template <class Node>
bool NameTreeLimitsOf(const SwapablePtr<Node>& kid, std::optional<std::pair<std::string, std::string>>& limits)
{
    if (!kid) return false;
    try {
        limits = kid->limits;
        return true;
    } catch (const Bast::Errors&) {
        return false;
    }
}

// For look-ups of many keys: per leaf, the first usable entry of each key
// in stored order (what a scan of the leaf finds), made once a few scans of
// the leaf were needed. The entries stay pinned by the batch's pins.
template <class Node>
struct NameTreeLeafIndex {
    unsigned scans = 0;
    std::unordered_map<std::string, const typename Node::Entry*> first;
    // Holds the leaf (and so the entries pointed to) while the index lives.
    std::unique_ptr<AutoLockPtr> pin;
};
template <class Node>
using NameTreeLeafMemo = std::unordered_map<const void*, NameTreeLeafIndex<Node>>;
constexpr unsigned kNameTreeScansBeforeIndex = 8;

// The first leaf entry below node whose key is key and whose value is
// usable, or null. The kids are probed by their Limits with a binary
// search first; when that finds nothing, every kid whose Limits enclose the
// key and every kid without Limits is searched in order.
template <class Node>
const typename Node::Entry* NameTreeFind(const SwapablePtr<Node>& node, const std::string& key,
                                          std::set<const void*>& seen, std::size_t depth,
                                          std::vector<std::unique_ptr<AutoLockPtr>>& pins,
                                          NameTreeLeafMemo<Node>* memo = nullptr)
{
    if (!node || depth > ADP::kMaxTreeDepth || !seen.insert(node.GetRep()).second) return nullptr;
    const Node* n = nullptr;
    try {
        pins.push_back(std::make_unique<AutoLockPtr>(node));
        n = node.Get();
    } catch (const Bast::Errors&) {
        return nullptr;  // a node that cannot be loaded holds nothing to find
    }
    if (n->kids.empty()) {
        // A leaf's keys are sorted in a well-formed tree: a binary search
        // first (well defined on any order), then every entry, for a leaf a
        // damaged file leaves unsorted.
        const auto& entries = n->entries;
        std::size_t lo = 0, hi = entries.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (entries[mid].key < key) lo = mid + 1;
            else hi = mid;
        }
        for (std::size_t i = lo; i < entries.size() && entries[i].key == key; ++i)
            if (!entries[i].value.Empty()) return &entries[i];
        if (memo) {
            NameTreeLeafIndex<Node>& index = (*memo)[node.GetRep()];
            if (index.scans == kNameTreeScansBeforeIndex) {
                index.pin = std::make_unique<AutoLockPtr>(node);
                for (const auto& e : entries)
                    if (!e.value.Empty()) index.first.try_emplace(e.key, &e);
                ++index.scans;
            }
            if (index.scans > kNameTreeScansBeforeIndex) {
                const auto found = index.first.find(key);
                return found == index.first.end() ? nullptr : found->second;
            }
            ++index.scans;
        }
        for (const auto& e : entries)
            if (e.key == key && !e.value.Empty()) return &e;
        return nullptr;
    }
    const auto& kids = n->kids;
    std::optional<std::pair<std::string, std::string>> limits;
    std::size_t lo = 0, hi = kids.size(), probed = kids.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (!NameTreeLimitsOf(kids[mid], limits) || !limits) break;
        if (key < limits->first) {
            hi = mid;
        } else if (limits->second < key) {
            lo = mid + 1;
        } else {
            probed = mid;
            if (const auto* found = NameTreeFind(kids[mid], key, seen, depth + 1, pins, memo)) return found;
            break;
        }
    }
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (i == probed || !NameTreeLimitsOf(kids[i], limits)) continue;
        if (limits && !NameTreeEncloses(*limits, key)) continue;
        if (const auto* found = NameTreeFind(kids[i], key, seen, depth + 1, pins, memo)) return found;
    }
    return nullptr;
}

template <class Node>
void NameTreeGather(const SwapablePtr<Node>& node, std::vector<std::string>& names,
                    std::vector<FileSpecHandle>& specs, Bast::Errors* problems, std::set<const void*>& seen,
                    std::size_t depth)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TreeGatherRecursive";
    if (!node) {
        NameTreeNote(problems, fn);
        return;
    }
    if (depth > ADP::kMaxTreeDepth || !seen.insert(node.GetRep()).second) {
        NameTreeNote(problems, fn);
        return;
    }
    try {
        const AutoLockPtr pin(node);
        const Node& n = *node;
        if (n.kids.empty()) {
            for (const auto& e : n.entries) {
                if (e.value.Empty()) {
                    NameTreeNote(problems, fn);
                    continue;
                }
                names.push_back(e.key);
                specs.push_back(e.value.value);
            }
            return;
        }
        for (const auto& kid : n.kids) NameTreeGather(kid, names, specs, problems, seen, depth + 1);
    } catch (const Bast::Errors& e) {
        NameTreeNote(problems, e);
    }
}

template <class Node>
const typename Node::Entry* NameTreeLookup(const SwapablePtr<Node>& root, const std::string& key,
                                           std::vector<std::unique_ptr<AutoLockPtr>>& pins)
{
    std::set<const void*> seen;
    return NameTreeFind(root, key, seen, 0, pins);
}

// The destination of a Dests tree entry: the array, else the D of the
// dictionary form.
DestHandle NameTreeDestOf(const DestsTreeNode::Entry& e)
{
    if (e.value.first) return e.value.first;
    return e.value.second ? e.value.second->d : DestHandle();
}

// The destination name names in the catalog's Dests dictionary; false when
// it holds no such name.
bool NameTreeFromDestsDictionary(const ADP::Dictionary_Catalog& catalog, const std::string& name, DestHandle& out)
{
    if (!catalog.dests) return false;
    const AutoLockPtr pin(catalog.dests);
    const auto& dests = *catalog.dests;
    if (const auto it = dests.entries1.find(name); it != dests.entries1.end() && it->second) {
        out = it->second;
        return true;
    }
    if (const auto it = dests.entries2.find(name); it != dests.entries2.end() && it->second) {
        out = it->second->d;
        return true;
    }
    return false;
}

// The destination key names in the Dests name tree; false when it holds no
// such key.
bool NameTreeFromDestsTree(const ADP::Dictionary_Catalog& catalog, const std::string& key, DestHandle& out)
{
    if (!catalog.names) return false;
    const AutoLockPtr pin(catalog.names);
    const SwapablePtr<DestsTreeNode> root = catalog.names->dests;
    if (!root) return false;
    std::vector<std::unique_ptr<AutoLockPtr>> pins;
    const DestsTreeNode::Entry* e = NameTreeLookup(root, key, pins);
    if (!e) return false;
    out = NameTreeDestOf(*e);
    return true;
}

const ADP::Dictionary_Catalog& NameTreeCatalog(const std::shared_ptr<Core>& core)
{
    return *core->GetCatalog();
}

}  // namespace

DestHandle NameTreeGetDestADPName(const std::shared_ptr<Core>& core, const std::string& name)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::NameTreeGetDestADPName";
    if (!core || name.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const ADP::Dictionary_Catalog& catalog = NameTreeCatalog(core);
    DestHandle out;
    if (NameTreeFromDestsDictionary(catalog, name, out) || NameTreeFromDestsTree(catalog, name, out)) return out;
    CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
}

DestHandle NameTreeGetDestADPStr(const std::shared_ptr<Core>& core, const std::string& key)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::NameTreeGetDestADPStr";
    if (!core || key.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const ADP::Dictionary_Catalog& catalog = NameTreeCatalog(core);
    DestHandle out;
    if (NameTreeFromDestsTree(catalog, key, out) || NameTreeFromDestsDictionary(catalog, key, out)) return out;
    CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
}

FileSpecHandle NameTreeGetEmbeddedFileADP(const std::shared_ptr<Core>& core, const std::string& key)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::NameTreeGetEmbeddedFileADP";
    if (!core || key.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const ADP::Dictionary_Catalog& catalog = NameTreeCatalog(core);
    if (!catalog.names) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    const AutoLockPtr pin(catalog.names);
    const SwapablePtr<EmbeddedFilesTreeNode> root = catalog.names->embeddedFiles;
    if (!root) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    return TreeGetRecursive(root, key);
}

void NameTreeGetEmbeddedFilesADP(const std::shared_ptr<Core>& core, std::vector<std::string>& names,
                                 std::vector<FileSpecHandle>& specs, Bast::Errors* problems)
{
    names.clear();
    specs.clear();
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::NameTreeGetEmbeddedFilesADP");
    const ADP::Dictionary_Catalog& catalog = NameTreeCatalog(core);
    if (!catalog.names) return;
    const AutoLockPtr pin(catalog.names);
    const SwapablePtr<EmbeddedFilesTreeNode> root = catalog.names->embeddedFiles;
    if (root) TreeGatherRecursive(root, names, specs, problems);
}

FileSpecHandle TreeGetRecursive(const SwapablePtr<EmbeddedFilesTreeNode>& node, const std::string& key)
{
    if (!node) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::TreeGetRecursive");
    std::vector<std::unique_ptr<AutoLockPtr>> pins;
    const EmbeddedFilesTreeNode::Entry* e = NameTreeLookup(node, key, pins);
    return e ? e->value.value : FileSpecHandle();
}

DestsTreeNode::Entry Tree2GetRecursive(const SwapablePtr<DestsTreeNode>& node, const std::string& key)
{
    if (!node) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Tree2GetRecursive");
    std::vector<std::unique_ptr<AutoLockPtr>> pins;
    const DestsTreeNode::Entry* e = NameTreeLookup(node, key, pins);
    return e ? *e : DestsTreeNode::Entry{};
}

std::vector<FileSpecHandle> TreeGetEach(const SwapablePtr<EmbeddedFilesTreeNode>& node,
                                        const std::vector<std::string>& keys)
{
    if (!node) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::TreeGetEach");
    std::vector<FileSpecHandle> out;
    out.reserve(keys.size());
    // Each look-up pins the nodes it enters until its answer is taken; the
    // leaves indexed for the batch stay pinned by their index.
    NameTreeLeafMemo<EmbeddedFilesTreeNode> memo;
    for (const std::string& key : keys) {
        std::vector<std::unique_ptr<AutoLockPtr>> pins;
        std::set<const void*> seen;
        const EmbeddedFilesTreeNode::Entry* e = NameTreeFind(node, key, seen, 0, pins, &memo);
        out.push_back(e ? e->value.value : FileSpecHandle());
    }
    return out;
}

void TreeGatherRecursive(const SwapablePtr<EmbeddedFilesTreeNode>& node, std::vector<std::string>& names,
                         std::vector<FileSpecHandle>& specs, Bast::Errors* problems)
{
    if (!node) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::TreeGatherRecursive");
    std::set<const void*> seen;
    NameTreeGather(node, names, specs, problems, seen, 0);
}

}  // namespace Corvane::Varn::DAL
