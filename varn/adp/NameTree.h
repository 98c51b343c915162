#pragma once
// Name trees and number trees, and the document's name dictionary.
//
// A node holds its Kids, its pairs (Names or Nums) and its Limits as the
// file gave them; it sorts, merges and checks nothing. Values a tree's class
// refuses stay in place and are written back as read, as is every entry of
// a node that was not changed.
//
// Look-ups (FindInNameTree, FindInNumberTree) descend by the kids' Limits
// with a binary search and, when that finds nothing (Limits can be wrong),
// scan every entry. Every walk over a tree keeps a visited set and a depth
// cap: Kids that come back to a node end there.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "varn/adp/Action.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Destination.h"
#include "varn/adp/FileSpec.h"
#include "varn/adp/Library.h"
#include "varn/adp/Media.h"
#include "varn/adp/Navigation.h"
#include "varn/adp/WebCapture.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

// The most levels and entries the tree helpers go through.
inline constexpr std::size_t kMaxTreeDepth = 64;
inline constexpr std::size_t kMaxTreeEntries = 10000000;

namespace Detail {

// A tree's value: one handle.
// A value the handle refused is kept as read, and written back so.
template <class H>
struct TreeSlot {
    H value;
    COS::ObjectPtr kept;
    static TreeSlot Make(Document& doc, const COS::ObjectPtr& v)
    {
        TreeSlot s{MakeElement<H>(doc, v, false), {}};
        if (!s.value) s.kept = v;
        return s;
    }
    bool Empty() const noexcept { return !value; }
    bool Writable() const noexcept { return value || kept; }
    const void* Rep() const noexcept { return value ? static_cast<const void*>(value.GetRep()) : kept.get(); }
    COS::ObjectPtr Save() const
    {
        if (!value) return kept;
        COS::ObjectPtr out;
        SaveSerializeToObject(out, value);
        return out;
    }
    void Walk(TypedWalk& walk) const { walk.Reach(value); }
};

// A tree's value: one of two alternatives (the destinations' array and
// dictionary forms), both asked with the check flag set.
template <class HA, class HB>
struct TreeSlot2 {
    HA first;
    HB second;
    COS::ObjectPtr kept;
    static TreeSlot2 Make(Document& doc, const COS::ObjectPtr& v)
    {
        TreeSlot2 s{MakeElement<HA>(doc, v, true), {}, {}};
        if (!s.first) s.second = MakeElement<HB>(doc, v, true);
        if (!s.first && !s.second) s.kept = v;
        return s;
    }
    bool Empty() const noexcept { return !first && !second; }
    bool Writable() const noexcept { return first || second || kept; }
    const void* Rep() const noexcept
    {
        return first ? first.GetRep() : second ? static_cast<const void*>(second.GetRep()) : kept.get();
    }
    COS::ObjectPtr Save() const
    {
        if (!first && !second) return kept;
        COS::ObjectPtr out;
        if (first) SaveSerializeToObject(out, first);
        else SaveSerializeToObject(out, second);
        return out;
    }
    void Walk(TypedWalk& walk) const
    {
        walk.Reach(first);
        walk.Reach(second);
    }
};

// Reading and writing a tree's keys: the bytes of a string (name trees), an
// integer (number trees).
struct NameKeyTraits {
    using Key = std::string;
    static constexpr const char* pairsKey = "Names";
    static bool Read(const COS::Object& v, Key& out)
    {
        if (!v.IsString()) return false;
        out = v.Text();
        return true;
    }
    // A key given by reference: the text the object holds, whatever its
    // kind (a name's or number's text too), empty for one that holds none.
    static bool ReadReferenced(const COS::Object& v, Key& out)
    {
        out = v.IsString() || v.IsName() || v.IsNumber() || v.IsBoolean() ? v.Text() : std::string();
        return true;
    }
    static COS::ObjectPtr Write(const Key& k) { return COS::NewString(k); }
};
struct NumberKeyTraits {
    using Key = std::int64_t;
    static constexpr const char* pairsKey = "Nums";
    static bool Read(const COS::Object& v, Key& out)
    {
        if (!v.IsNumber()) return false;
        const double d = v.ToDouble();
        if (!(d > -9.2e18 && d < 9.2e18)) return false;
        out = static_cast<Key>(d);
        return true;
    }
    static bool ReadReferenced(const COS::Object& v, Key& out) { return Read(v, out); }
    static COS::ObjectPtr Write(const Key& k) { return COS::NewObject(k); }
};

}  // namespace Detail

// One node of a tree: Self is the node class, Traits its keys, Slot its values.
// The trees the document's classes hold are instantiated once, in
// ContainerInstances.cpp (see Containers.h).
template <class Self, class Traits, class Slot>
class TreeNode : public TypedDictionary<Self> {
public:
    using Key = typename Traits::Key;
    struct Entry {
        Key key{};
        Slot value;
    };

    TreeNode() = default;
    // Lenient: a Kids, pairs or Limits value of the wrong kind is kept as
    // read and gives no entries; a pair whose key is of the wrong kind is
    // skipped (and kept). A name-tree key given by reference is the text
    // its object holds.
    TreeNode(Document& doc, const COS::ObjectPtr& object);

    void Walk(TypedWalk& walk) const;

    std::vector<Memory::SwapablePtr<Self>> kids;  // an empty handle where an element was no node
    std::vector<Entry> entries;                   // the pairs in file order
    std::optional<std::pair<Key, Key>> limits;    // least and greatest key below

    static constexpr std::array<KeyDef, 0> keys{};

protected:
    // Only what changed is written anew: an edited list replaces its key,
    // the values of pairs the class refused written as they were read. A
    // pair given no value raises ERR_INCONSISTENCY.
    void SaveRules(COS::Dictionary& dict) const override;

private:
    COS::ObjectPtr Resolve(Document& doc, std::string_view key) const
    {
        return ResolveReference(false, this->Value(key), doc);
    }
    std::vector<const void*> KidsLayout() const;
    std::vector<std::pair<Key, const void*>> EntriesLayout() const;

    std::vector<const void*> readKids;
    std::vector<std::pair<Key, const void*>> readEntries;
    std::optional<std::pair<Key, Key>> readLimits;
};

template <class Self, class Traits, class Slot>
TreeNode<Self, Traits, Slot>::TreeNode(Document& doc, const COS::ObjectPtr& object) : TypedDictionary<Self>(doc, object)
{
    if (const COS::ObjectPtr a = Resolve(doc, "Kids"); a && a->IsArray()) {
        for (const COS::ObjectPtr& e : a->GetArray())
            kids.push_back(Detail::MakeElement<Memory::SwapablePtr<Self>>(doc, e, false));
    }
    if (const COS::ObjectPtr a = Resolve(doc, Traits::pairsKey); a && a->IsArray()) {
        const COS::Array& arr = a->GetArray();
        for (std::size_t i = 0; i + 1 < arr.Count(); i += 2) {
            Entry e;
            const COS::ObjectPtr& given = arr.Get(i);
            const COS::ObjectPtr k = ResolveReference(false, given, doc);
            if (!k || !(given->IsReference() ? Traits::ReadReferenced(*k, e.key) : Traits::Read(*k, e.key))) continue;
            e.value = Slot::Make(doc, arr.Get(i + 1));
            entries.push_back(std::move(e));
        }
    }
    if (const COS::ObjectPtr a = Resolve(doc, "Limits"); a && a->IsArray() && a->GetArray().Count() == 2) {
        Key lo{}, hi{};
        const COS::ObjectPtr l = ResolveReference(false, a->GetArray().Get(0), doc);
        const COS::ObjectPtr h = ResolveReference(false, a->GetArray().Get(1), doc);
        if (l && h && Traits::Read(*l, lo) && Traits::Read(*h, hi)) limits = std::make_pair(lo, hi);
    }
    readKids = KidsLayout();
    readEntries = EntriesLayout();
    readLimits = limits;
}

template <class Self, class Traits, class Slot>
void TreeNode<Self, Traits, Slot>::Walk(TypedWalk& walk) const
{
    walk.ReachAll(kids);
    for (const Entry& e : entries) e.value.Walk(walk);
}

template <class Self, class Traits, class Slot>
void TreeNode<Self, Traits, Slot>::SaveRules(COS::Dictionary& dict) const
{
    if (KidsLayout() != readKids) {
        COS::ObjectPtr a = COS::NewArray();
        for (const auto& k : kids) {
            COS::ObjectPtr v;
            SaveSerializeToObject(v, k);
            a->GetArray().PushBack(std::move(v));
        }
        kids.empty() ? dict.Remove("Kids") : dict.Set("Kids", std::move(a));
    }
    if (EntriesLayout() != readEntries) {
        COS::ObjectPtr a = COS::NewArray();
        for (const Entry& e : entries) {
            // A pair read with a value the class refused keeps that value;
            // one given no value at all cannot be written.
            if (!e.value.Writable()) {
                static const std::string function = TypeName<Self>::Get() + "::SaveSerialize";
                CORVANE_THROW(ERR_INCONSISTENCY, function.c_str());
            }
            a->GetArray().PushBack(Traits::Write(e.key));
            a->GetArray().PushBack(e.value.Save());
        }
        entries.empty() ? dict.Remove(Traits::pairsKey) : dict.Set(Traits::pairsKey, std::move(a));
    }
    if (limits != readLimits) {
        if (!limits) {
            dict.Remove("Limits");
        } else {
            COS::ObjectPtr a = COS::NewArray();
            a->GetArray().PushBack(Traits::Write(limits->first));
            a->GetArray().PushBack(Traits::Write(limits->second));
            dict.Set("Limits", std::move(a));
        }
    }
}

template <class Self, class Traits, class Slot>
std::vector<const void*> TreeNode<Self, Traits, Slot>::KidsLayout() const
{
    std::vector<const void*> out;
    for (const auto& k : kids) out.push_back(k.GetRep());
    return out;
}

template <class Self, class Traits, class Slot>
std::vector<std::pair<typename Traits::Key, const void*>> TreeNode<Self, Traits, Slot>::EntriesLayout() const
{
    std::vector<std::pair<Key, const void*>> out;
    for (const Entry& e : entries) out.emplace_back(e.key, e.value.Rep());
    return out;
}

template <class H>
class Dictionary_NameTreeNode final
    : public TreeNode<Dictionary_NameTreeNode<H>, Detail::NameKeyTraits, Detail::TreeSlot<H>> {
public:
    using Node = TreeNode<Dictionary_NameTreeNode<H>, Detail::NameKeyTraits, Detail::TreeSlot<H>>;
    using Node::Node;
    Dictionary_NameTreeNode() = default;
};

template <class HA, class HB>
class Dictionary_NameTreeNode2 final
    : public TreeNode<Dictionary_NameTreeNode2<HA, HB>, Detail::NameKeyTraits, Detail::TreeSlot2<HA, HB>> {
public:
    using Node = TreeNode<Dictionary_NameTreeNode2<HA, HB>, Detail::NameKeyTraits, Detail::TreeSlot2<HA, HB>>;
    using Node::Node;
    Dictionary_NameTreeNode2() = default;
};

template <class H>
class Dictionary_NumberTreeNode final
    : public TreeNode<Dictionary_NumberTreeNode<H>, Detail::NumberKeyTraits, Detail::TreeSlot<H>> {
public:
    using Node = TreeNode<Dictionary_NumberTreeNode<H>, Detail::NumberKeyTraits, Detail::TreeSlot<H>>;
    using Node::Node;
    Dictionary_NumberTreeNode() = default;
};

// Every entry of the tree below root in key order as the file holds it
// (kids in order, each node once). Nodes that cannot be loaded are skipped,
// their errors added to problems.
template <class Node>
std::vector<typename Node::Entry> ListTreeEntries(const Memory::SwapablePtr<Node>& root,
                                                  Bast::Errors* problems = nullptr)
{
    std::vector<typename Node::Entry> out;
    std::set<const void*> seen;
    std::vector<std::pair<Memory::SwapablePtr<Node>, std::size_t>> stack{{root, 0}};
    while (!stack.empty() && out.size() < kMaxTreeEntries) {
        auto [node, depth] = std::move(stack.back());
        stack.pop_back();
        if (!node || depth > kMaxTreeDepth || !seen.insert(node.GetRep()).second) continue;
        try {
            const auto& kids = node->kids;
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, depth + 1);
            const auto& entries = node->entries;
            out.insert(out.end(), entries.begin(), entries.end());
        } catch (const Bast::Errors& e) {
            if (problems) problems->insert(problems->end(), e.begin(), e.end());
        }
    }
    return out;
}

// The value of key in the tree below root, or nothing. Kids are searched
// by their Limits (a binary search per level); when that finds nothing the
// whole tree is scanned, so a tree with wrong Limits still answers.
template <class Node>
std::optional<typename Node::Entry> FindInTree(const Memory::SwapablePtr<Node>& root, const typename Node::Key& key)
{
    std::set<const void*> seen;
    Memory::SwapablePtr<Node> node = root;
    try {
        for (std::size_t depth = 0; node && depth <= kMaxTreeDepth && seen.insert(node.GetRep()).second; ++depth) {
            for (const auto& e : node->entries)
                if (e.key == key) return e;
            const auto& kids = node->kids;
            Memory::SwapablePtr<Node> down;
            std::size_t lo = 0, hi = kids.size();
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                const auto& kid = kids[mid];
                if (!kid || !kid->limits) break;
                if (key < kid->limits->first) {
                    hi = mid;
                } else if (kid->limits->second < key) {
                    lo = mid + 1;
                } else {
                    down = kid;
                    break;
                }
            }
            node = down;
        }
    } catch (const Bast::Errors&) {
        // A node that cannot be loaded: the scan below skips it.
    }
    for (auto& e : ListTreeEntries(root))
        if (e.key == key) return e;
    return std::nullopt;
}

class Dictionary_Page;
class Stream_XObject_Form;

// The document's name dictionary: one tree per purpose.
class Dictionary_Name final : public TypedDictionary<Dictionary_Name> {
public:
    template <class T>
    using H = Memory::SwapablePtr<T>;
    using DestsTree = Dictionary_NameTreeNode2<H<Destination>, H<Dictionary_Destination>>;
    using AppearancesTree = Dictionary_NameTreeNode<H<Stream_XObject_Form>>;
    using PagesTree = Dictionary_NameTreeNode<H<Dictionary_Page>>;  // named pages and templates
    using JavaScriptTree = Dictionary_NameTreeNode<H<Dictionary_Action>>;
    using EmbeddedFilesTree = Dictionary_NameTreeNode<H<Dictionary_FileSpecification>>;
    using ContentSetTree = Dictionary_NameTreeNode<H<Dictionary_WebCapture_ContentSet>>;
    using SlideshowTree = Dictionary_NameTreeNode<H<Dictionary_Slideshow>>;
    using RenditionsTree = Dictionary_NameTreeNode<H<Dictionary_Rendition>>;

    Dictionary_Name() { SetKeyDefaults(); }
    Dictionary_Name(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }

    H<DestsTree> dests;
    H<AppearancesTree> appearances;
    H<JavaScriptTree> javaScript;
    H<PagesTree> pages, templates;
    H<ContentSetTree> ids, urls;  // web capture: by digital identifier, by URL
    H<EmbeddedFilesTree> embeddedFiles;
    H<SlideshowTree> alternatePresentations;
    H<RenditionsTree> renditions;
    using N = Dictionary_Name;
    static constexpr KeyDef keys[] = {
        Key<&N::dests>("Dests"),
        Key<&N::appearances>("AP"),
        Key<&N::javaScript>("JavaScript"),
        Key<&N::pages>("Pages"),
        Key<&N::templates>("Templates"),
        Key<&N::ids>("IDS"),
        Key<&N::urls>("URLS"),
        Key<&N::embeddedFiles>("EmbeddedFiles"),
        Key<&N::alternatePresentations>("AlternatePresentations"),
        Key<&N::renditions>("Renditions"),
    };
};

// The label of every page, from the catalog's PageLabels tree (empty root:
// decimal numbers from 1). A page before the first range, or in a range
// whose label cannot be loaded, gets the decimal number of its index + 1.
// A prefix is cut to kMaxPageLabelPrefix characters: one long prefix in a
// small file would otherwise be copied into the label of every page.
inline constexpr std::size_t kMaxPageLabelPrefix = 256;
std::vector<std::wstring> ComputePageLabels(
    const Memory::SwapablePtr<Dictionary_NumberTreeNode<Memory::SwapablePtr<Dictionary_PageLabel>>>& root,
    std::size_t pageCount, Bast::Errors* problems = nullptr);

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The trees of the name dictionary: instantiated once, in
// ContainerInstances.cpp.
extern template class TreeNode<Dictionary_Name::DestsTree, Detail::NameKeyTraits,
    Detail::TreeSlot2<Memory::SwapablePtr<Destination>, Memory::SwapablePtr<Dictionary_Destination>>>;
extern template class TreeNode<Dictionary_Name::JavaScriptTree, Detail::NameKeyTraits,
    Detail::TreeSlot<Memory::SwapablePtr<Dictionary_Action>>>;
extern template class TreeNode<Dictionary_Name::EmbeddedFilesTree, Detail::NameKeyTraits,
    Detail::TreeSlot<Memory::SwapablePtr<Dictionary_FileSpecification>>>;
extern template class TreeNode<Dictionary_Name::AppearancesTree, Detail::NameKeyTraits,
    Detail::TreeSlot<Memory::SwapablePtr<Stream_XObject_Form>>>;
extern template class TreeNode<Dictionary_Name::PagesTree, Detail::NameKeyTraits,
    Detail::TreeSlot<Memory::SwapablePtr<Dictionary_Page>>>;

}  // namespace Corvane::Varn::ADP
