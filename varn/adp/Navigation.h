#pragma once
// Page labels, article threads and their beads, page transitions and
// navigation nodes. Keys a class does not model are written back as read.

#include <cstdint>
#include <string>
#include <vector>

#include "varn/adp/Bases.h"
#include "varn/adp/DocInfo.h"

namespace Corvane::Varn::ADP {

class Dictionary_Page;
class TypedWalk;

namespace Names {
inline constexpr NameChoice pageLabelStyle[] = {{"D", 1}, {"R", 2}, {"r", 3}, {"A", 4}, {"a", 5}};
}  // namespace Names

class Dictionary_PageLabel final : public TypedDictionary<Dictionary_PageLabel> {
public:
    enum Style : std::int32_t { none = 0, decimal, upperRoman, lowerRoman, upperLetters, lowerLetters };

    Dictionary_PageLabel() { SetKeyDefaults(); }
    // A Type other than PageLabel raises ERR_PDF_SYNTAX.
    Dictionary_PageLabel(Document& doc, const COS::ObjectPtr& object);
    // The number of the range's first page: St when it is 1 or more, else 1.
    std::int64_t FirstNumber() const noexcept { return start >= 1 ? start : 1; }
    // The label of the page offset pages into the range, its prefix cut
    // to at most maxPrefix characters.
    std::wstring Label(std::int64_t offset, std::size_t maxPrefix = std::wstring::npos) const;

    Style style;
    std::wstring prefix;
    std::int64_t start;
    using L = Dictionary_PageLabel;
    static constexpr KeyDef keys[] = {
        ChoiceKey<&L::style, Names::pageLabelStyle>("S"),
        Key<&L::prefix>("P"),
        Key<&L::start>("St", optional, 1),
    };
    static bool Accepts(const COS::Object& o, bool) noexcept;

protected:
    // A new page label names its Type.
    void SaveRules(COS::Dictionary& dict) const override;
};

// A page number in a label style: decimal, Roman (up to 4999, beyond that
// decimal) or letters (A..Z, then AA..ZZ and so on; the repeat is capped).
std::wstring FormatPageNumber(Dictionary_PageLabel::Style style, std::int64_t number);

class Dictionary_Bead;

class Dictionary_Thread final : public TypedDictionary<Dictionary_Thread> {
public:
    Dictionary_Thread() { SetKeyDefaults(); }
    // A Type other than Thread raises ERR_PDF_SYNTAX.
    Dictionary_Thread(Document& doc, const COS::ObjectPtr& object);

    Memory::SwapablePtr<Dictionary_Bead> first;
    Memory::SwapablePtr<Dictionary_DocumentInformation> info;
    static const KeyDef keys[2];
    // A reference is read at once only where it is asked for: a thread
    // action's D (a thread, a number or a string) tests its target, the
    // catalog's Threads and a bead's T take it as it stands.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept;

protected:
    // A new thread names its Type.
    void SaveRules(COS::Dictionary& dict) const override;
};

class Dictionary_Bead final : public TypedDictionary<Dictionary_Bead> {
public:
    Dictionary_Bead() { SetKeyDefaults(); }
    // A Type other than Bead raises ERR_PDF_SYNTAX.
    Dictionary_Bead(Document& doc, const COS::ObjectPtr& object);

    Memory::SwapablePtr<Dictionary_Thread> thread;
    Memory::SwapablePtr<Dictionary_Bead> next, previous;
    Memory::SwapablePtr<Dictionary_Page> page;
    std::vector<double> rect;  // R: the bead's rectangle, four numbers
    static const KeyDef keys[5];
    // As for threads: a thread action's B tests its target, a page's B, a
    // thread's F and a bead's N and V take a reference unread.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept;

protected:
    // A new bead names its Type and always has its rectangle: one given no
    // four numbers is written as [0 0 0 0].
    void SaveRules(COS::Dictionary& dict) const override;
};

// The most beads a thread's N chain is followed for.
inline constexpr std::size_t kMaxBeads = 100000;

// The beads of a thread in order from its first, along N, each once: the
// chain ends where it comes back to a bead seen (the ring closes) or at
// kMaxBeads. A bead that cannot be loaded ends it too, its errors added to
// problems.
std::vector<Memory::SwapablePtr<Dictionary_Bead>> ListBeads(const Dictionary_Thread& thread,
                                                             Bast::Errors* problems = nullptr);

class Dictionary_Transition final : public TypedDictionary<Dictionary_Transition> {
public:
    Dictionary_Transition() { SetKeyDefaults(); }
    Dictionary_Transition(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    // Names and numbers as read; nothing is defaulted into the file.
    std::string style, dimension, motion;
    double duration;
    OneOf<NumberForm, NameForm> direction;  // Di: a number (degrees) or a name (None); none held: 0
    double scale;
    bool opaqueBackground;
    using T = Dictionary_Transition;
    static constexpr KeyDef keys[] = {
        NameKey<&T::style>("S", optional, "R"),
        Key<&T::duration>("D", optional, 1),
        NameKey<&T::dimension>("Dm", optional, "H"),
        NameKey<&T::motion>("M", optional, "I"),
        Key<&T::direction>("Di"),
        Key<&T::scale>("SS", optional, 1),
        Key<&T::opaqueBackground>("B"),
    };
};

class Dictionary_NavigationNode final : public TypedDictionary<Dictionary_NavigationNode> {
public:
    Dictionary_NavigationNode() { SetKeyDefaults(); }
    Dictionary_NavigationNode(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    // NA and PA (the actions run on the way) are kept as read.
    Memory::SwapablePtr<Dictionary_NavigationNode> next, previous;
    double duration;  // 0 when not given
    using N = Dictionary_NavigationNode;
    static constexpr KeyDef keys[] = {
        Key<&N::next>("Next"),
        Key<&N::previous>("Prev"),
        Key<&N::duration>("Dur"),
    };
};

}  // namespace Corvane::Varn::ADP
