#pragma once
// The document outline: its root (the catalog's Outlines) and every item
// below it, one class for both. Items hold their links (First, Last, Parent,
// Prev, Next) as read; a cycle among them never loops a walk here.
//
// Count is written back as read unless an edit recounts it
// (UpdateOutlineCounts). A C that is not an array of three numbers gives no
// colour and is written back as read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varn/adp/Action.h"
#include "varn/adp/Destination.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

class Dictionary_Outline final : public TypedDictionary<Dictionary_Outline> {
public:
    template <class T>
    using H = Memory::SwapablePtr<T>;

    Dictionary_Outline() { SetKeyDefaults(); }
    Dictionary_Outline(Document& doc, const COS::ObjectPtr& object);
    // Open: Count above 0 (an item without children counts as closed).
    bool IsOpen() const noexcept { return count > 0; }
    // Whether the item has a Title: a text given through SetTitle, or a
    // string as read (an empty one counts).
    bool HasTitle() const;
    // Gives the item a Title; an empty text is written as an empty string.
    void SetTitle(std::wstring text)
    {
        title = std::move(text);
        titleGiven = true;
    }

    std::string type;  // any name (Outlines on the root), held as read
    H<Dictionary_Outline> first, last, parent, prev, next;
    std::int32_t count;
    std::wstring title;
    // Dest: an explicit destination, or a named one (a name or a string).
    using DestForms = OneOf<Destination, NameForm, StringForm>;
    DestForms dest;
    H<Dictionary_Action> action;
    std::optional<std::array<double, 3>> color;  // C, RGB
    std::int32_t flags;                          // F: 1 italic, 2 bold

    using O = Dictionary_Outline;
    static constexpr KeyDef keys[] = {
        NameKey<&O::type>("Type"),
        Key<&O::first>("First"),
        Key<&O::last>("Last"),
        Key<&O::count>("Count"),
        Key<&O::title>("Title"),
        Key<&O::parent>("Parent"),
        Key<&O::prev>("Prev"),
        Key<&O::next>("Next"),
        Key<&O::dest>("Dest"),
        Key<&O::action>("A"),
        Key<&O::flags>("F"),
    };

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::optional<std::array<double, 3>> readColor;
    bool titleGiven = false;
};

// The most levels and items the outline helpers go through.
inline constexpr std::size_t kMaxOutlineDepth = 256;
inline constexpr std::size_t kMaxOutlineItems = 1000000;

struct OutlineEntry {
    Memory::SwapablePtr<Dictionary_Outline> item;
    std::size_t depth = 0;  // 0 for the root's children
};

// The items below root in reading order (each before its children), each
// once: links that come back to an item seen end there, as do the caps and
// items that cannot be loaded (their errors added to problems).
std::vector<OutlineEntry> ListOutline(const Memory::SwapablePtr<Dictionary_Outline>& root,
                                      Bast::Errors* problems = nullptr);

// The children of item along First and Next, each once.
std::vector<Memory::SwapablePtr<Dictionary_Outline>> OutlineChildren(const Dictionary_Outline& item);

// After an edit below item: recounts Count of item and of every item up its
// Parent chain from their open children (an open item counts its visible
// descendants, a closed one the negated number it would show), marking the
// items whose Count changed. Cycles end the counting.
void UpdateOutlineCounts(const Memory::SwapablePtr<Dictionary_Outline>& item);

}  // namespace Corvane::Varn::ADP
