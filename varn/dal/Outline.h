#pragma once
// One item of the document outline (bookmarks), or its root (the catalog's
// Outlines): a light handle over the typed outline dictionary and the
// document core. Use and release it under the document lock.
//
// Kids come from First and Next alone, each item once (a chain that comes
// back to an item, or that reaches an item that cannot be loaded, ends
// there); Count only tells the open state: above 0 open, else closed. An
// item without Count still has its kids.
//
// Edits keep every Count as PDF defines it: an open item counts its
// visible descendants (its kids, and theirs below open kids), a closed one
// the negated number it would show when opened, the root the visible items
// of the whole outline; an item without kids has no Count. Every changed
// indirect dictionary is backed up for undo before it changes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varn/adp/Outline.h"

namespace Corvane::Varn::DAL {

class Action;
class Core;
class Destination;

// What turns an action dictionary into the layer's action object. Until
// one is installed, GetAction raises ERR_NOT_IMPLEMENTED.
using ActionFactory = std::shared_ptr<Action> (*)(const std::shared_ptr<Core>& core,
                                                  const ADP::Memory::SwapablePtr<ADP::Dictionary_Action>& action);
// Installs factory (null: none) and returns the one it replaces.
ActionFactory SetActionFactory(ActionFactory factory) noexcept;

// The most items one chain of kids is followed for.
inline constexpr std::size_t kMaxOutlineKids = ADP::kMaxOutlineItems;

class Outline {
public:
    using ItemHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Outline>;

    // An empty item or core raises ERR_WRONG_PARAM.
    Outline(ItemHandle item, std::shared_ptr<Core> core);
    virtual ~Outline();

    // The kids along First and Next.
    std::uint32_t GetKidsNum() const;
    void GetKids(std::vector<std::shared_ptr<Outline>>& kids) const;
    // Inserts a new kid titled title at position (0 first, GetKidsNum()
    // last) going to dest, registered with the store; the Counts of this
    // item and its ancestors are brought up to date. A position beyond the
    // kids raises ERR_WRONG_PARAM (position as data), an empty destination
    // ERR_WRONG_PARAM, a remote one ERR_OBJ_NOT_SUPPORTED_OPERATION; all
    // before anything changes.
    std::shared_ptr<Outline> InsertKid(std::uint32_t position, const std::wstring& title,
                                       const std::shared_ptr<Destination>& dest);

    // The title; an item without Title raises ERR_PDF_OBJECT_DAMAGED. The
    // root raises ERR_INCONSISTENCY, as do the other title, destination and
    // action calls on it.
    std::wstring GetTitle() const;
    void SetTitle(const std::wstring& title);
    // The destination; empty when the item has an action instead. An item
    // with neither raises ERR_PDF_STRUCTURE, here and in GetAction.
    std::shared_ptr<Destination> GetDestination() const;
    // Whether the item has a destination or an action: an item without
    // either (a heading of its kids) is valid and goes nowhere. False for
    // the root.
    bool HasTarget() const;
    // Replaces destination and action by dest (empty: ERR_WRONG_PARAM;
    // remote: ERR_OBJ_NOT_SUPPORTED_OPERATION).
    void SetDestination(const std::shared_ptr<Destination>& dest);
    // The action through the installed factory; empty when the item has a
    // destination instead.
    std::shared_ptr<Action> GetAction() const;

    bool IsOpen() const;
    // Opens or closes the item. Opening an item without kids raises
    // ERR_OBJ_NOT_SUPPORTED_OPERATION; closing one changes nothing.
    void SetOpen(bool open);

    bool IsRoot() const;
    const ItemHandle& GetHandle() const noexcept { return item; }
    const std::shared_ptr<Core>& GetCore() const noexcept { return core; }

private:
    void RequireItem(const char* function) const;

    ItemHandle item;
    std::shared_ptr<Core> core;
};

// The outline root, the catalog's Outlines: empty without one, unless
// create asks for a new, empty root (registered with the store). A null
// core raises ERR_WRONG_PARAM.
std::shared_ptr<Outline> GetOutlineRoot(const std::shared_ptr<Core>& core, bool create = false);
// The top-level items of the document's outline (empty without one).
std::vector<std::shared_ptr<Outline>> GetOutlineItems(const std::shared_ptr<Core>& core);

}  // namespace Corvane::Varn::DAL
