#pragma once
// The relations among the annotations of one page, kept directly on the
// typed dictionaries: membership in the page's Annots array, a markup
// annotation and its popup (Popup and Parent), replies and groups (IRT with
// RT), state replies (StateModel), and unique names (NM). The functions know
// nothing of the annotation classes built on them.
//
// A file may hold any graph here: popups naming each other, replies in a
// cycle, chains of any length, members listed on no page. Every walk uses a
// work list and a visited set, so none recurses along a chain from a file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varn/adp/Annotation.h"
#include "varn/adp/PageTree.h"

namespace Corvane::Varn::DAL {

class Core;

using AnnotHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Annotation>;
using AnnotPageHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Page>;
using AnnotList = std::vector<AnnotHandle>;

// Appends annot to the page's Annots (a new direct array when the page has
// none). Empty handles raise ERR_WRONG_PARAM. Marks the array when it is an
// object of its own, else the page.
void PageAddAnnot(const AnnotPageHandle& page, const AnnotHandle& annot);
// Removes the first entry of Annots that is annot. Empty handles raise
// ERR_WRONG_PARAM; a page without Annots or an annotation not in it
// ERR_OBJECT_NOT_FOUND.
void PageRemoveAnnot(const AnnotPageHandle& page, const AnnotHandle& annot);

// Gives a markup annotation a new popup (F 28: Print, NoZoom, NoRotate), a
// 100 x 100 square beside the edge of the media box that is shown on the
// right: the right edge upright, the top for Rotate 90, the left for 180,
// the bottom for 270. ERR_WRONG_PARAM for empty arguments or a non-markup
// annotation (subtype number as data); ERR_OBJ_NOT_SUPPORTED_OPERATION when
// it has a popup already. Returns the popup.
AnnotHandle AnnotAddPopup(const std::shared_ptr<Core>& core, const AnnotPageHandle& page, const AnnotHandle& annot);

// No annotation of the page has NM equal to name (exact comparison); an
// empty name is always unique. An empty page handle raises ERR_WRONG_PARAM.
bool AnnotIsNameUnique(const AnnotPageHandle& page, const std::wstring& name);

// The relations. Empty handles raise ERR_WRONG_PARAM (AnnotIsTextMarkup:
// ERR_OBJECT_NOT_FOUND).
bool AnnotIsMarkup(const AnnotHandle& annot);
bool AnnotIsTextMarkup(const AnnotHandle& annot);
bool AnnotIsRoot(const AnnotHandle& annot);
bool AnnotIsReply(const AnnotHandle& annot);
bool AnnotIsStateReply(const AnnotHandle& annot);
bool AnnotIsMarkupPopup(const AnnotHandle& annot);
bool AnnotIsGroupSubordinate(const AnnotHandle& annot);

// The direct replies, state replies or group subordinates of annot in
// Annots order (out cleared first). ERR_OBJECT_NOT_FOUND for an empty page
// handle, a page without Annots or an empty annotation handle.
void AnnotGetReplies(const AnnotPageHandle& page, const AnnotHandle& annot, AnnotList& out);
void AnnotGetStateReplies(const AnnotPageHandle& page, const AnnotHandle& annot, AnnotList& out);
void AnnotGetGroupSubordinates(const AnnotPageHandle& page, const AnnotHandle& annot, AnnotList& out);

// The annotations of the page's Annots whose IRT names a given annotation,
// found in one pass over the array, so a thread of any depth is walked
// without reading Annots again per level.
//
// Given the store, an annotation not loaded yet is looked at in its COS
// form (Subtype, IRT, RT, Popup, Parent) instead of being loaded as a typed
// object, so that a page of 100,000 annotations is indexed without building
// them all; an annotation whose keys take an unusual form (a direct IRT, an
// RT other than R or Group, a StateModel, ...) is loaded and read as usual.
class AnnotChildIndex {
public:
    enum Kind { Reply, StateReply, GroupSubordinate };
    // An empty page handle or a page without Annots gives an empty index.
    explicit AnnotChildIndex(const AnnotPageHandle& page, ADP::Document* store = nullptr);
    // The children of annot of one kind, in Annots order.
    AnnotList Get(const AnnotHandle& annot, Kind kind) const;
    // Every annotation handle of Annots, in order.
    const AnnotList& All() const noexcept { return all; }

    // Who an annotation is: its object number and generation (generation
    // + 1, so never 0) or, for a direct one, its record.
    struct Key {
        std::uint64_t a = 0, b = 0;
        bool operator==(const Key&) const = default;
        explicit operator bool() const noexcept { return a != 0 || b != 0; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept { return std::hash<std::uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
    };
    static Key KeyOf(const ADP::Memory::SwapablePtrBase& handle);
    // What the index knows of each member of All (same order): the keys its
    // IRT, Popup and (a popup's) Parent name, empty when absent, whether it
    // is a markup annotation and a group subordinate, and its Subtype name.
    struct Links {
        Key self, irt, popup, parent;
        bool markup = false;
        bool groupSubordinate = false;
        std::string subtype;
    };
    const std::vector<Links>& AllLinks() const noexcept { return links; }

private:
    struct Child {
        AnnotHandle handle;
        Kind kind;
    };
    AnnotList all;
    std::vector<Links> links;
    std::vector<std::pair<Key, Child>> children;  // sorted by parent key
};

// What AnnotDelete did: the objects removed (annot first) and the group
// subordinates that became roots.
struct AnnotDeleteResult {
    struct Removed {
        COS::ObjID id;        // invalid for a direct member
        std::string subtype;  // the Subtype name
    };
    std::vector<Removed> deleted;
    AnnotList detached;
};

// Deletes annot with its popup, its replies and its state replies, each
// with theirs, from the page and the store. The whole set is collected
// before anything changes (a work list and a visited set: cycles and chains
// of any length end); a member that is not in this page's Annots is still
// removed from the store. Afterwards no annotation left on the page names a
// deleted one by Popup, Parent or IRT: group subordinates of a deleted
// annotation become roots (IRT removed, RT R), a popup whose parent goes
// loses its Parent. ERR_WRONG_PARAM for empty arguments.
void AnnotDelete(const std::shared_ptr<Core>& core, const AnnotPageHandle& page, const AnnotHandle& annot,
                 AnnotDeleteResult* result = nullptr);

}  // namespace Corvane::Varn::DAL
