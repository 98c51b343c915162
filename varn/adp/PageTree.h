#pragma once
// The page tree: its nodes (Dictionary_PageTreeNode) and its leaves, the
// pages (Dictionary_Page), and the list of a tree's pages in order with the
// values they inherit resolved.
//
// Which of the two a dictionary is: its Type decides ("Page" with a non-empty
// Kids array is a node all the same, "Pages" with Contents a page); without
// Type, Kids makes a node and Contents or a MediaBox a page.
//
// Nodes and pages hold their own entries only, as read (a Count that lies
// and a Rotate of 450 stay as they are). Inherited values are resolved by
// ResolveInherited and ListPages, which cope with cycles, kids that are not
// dictionaries and counts that lie.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Date.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Group.h"
#include "varn/adp/OutputIntent.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Prepress.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Resource.h"
#include "varn/adp/Values.h"
#include "varn/adp/ViewerPreferences.h"

namespace Corvane::Bast {
class ProgressReporter;
}

namespace Corvane::Varn::ADP {

class TypedWalk;
class Dictionary_Page;

// A Contents array given by reference is read at once: the object's kind
// tells a stream from an array.
template <>
inline constexpr ReferencePolicy containerReferencePolicy<Array<Memory::SwapablePtr<Stream>>> =
    ReferencePolicy::AlwaysChecked;

// The page-tree class test of a dictionary given directly (a Type given by
// reference is not followed: neither).
DictionaryType PageTreeClassOf(const COS::Object& dict) noexcept;
// The same test on a dictionary's page-tree entries held flat.
DictionaryType PageTreeClassOf(const COS::PageTreeEntries& entries) noexcept;

class Dictionary_PageTreeNode final : public TypedDictionary<Dictionary_PageTreeNode> {
public:
    template <class T>
    using H = Memory::SwapablePtr<T>;
    using Kids = Array2<H<Dictionary_PageTreeNode>, H<Dictionary_Page>>;

    Dictionary_PageTreeNode() { SetKeyDefaults(); }
    // A dictionary the class test does not call a node raises
    // ERR_INCONSISTENCY. Missing Kids or Count are tolerated (no kids).
    Dictionary_PageTreeNode(Document& doc, const COS::ObjectPtr& object);

    H<Dictionary_PageTreeNode> parent;
    H<Kids> kids;         // each entry a node or a page, both empty for an unusable kid
    std::int64_t count;   // as read, never recomputed
    H<Dictionary_Resource> resources;
    H<Rectangle> mediaBox, cropBox;
    H<Integer> rotate;


    using N = Dictionary_PageTreeNode;
    static constexpr KeyDef keys[] = {
        Key<&N::parent>("Parent"),
        Key<&N::kids>("Kids", required),
        Key<&N::count>("Count", required),
        Key<&N::resources>("Resources"),
        Key<&N::mediaBox>("MediaBox"),
        Key<&N::cropBox>("CropBox"),
        Key<&N::rotate>("Rotate"),
    };
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && PageTreeClassOf(o) == DictionaryType::PageTreeNode;
    }
    // An object that passed the page test fails this one (one class each).
    static bool ExcludedBy(const void* acceptedTag) noexcept;

private:
    // A new node names its Type first; one read keeps its entries.
    void SaveRules(COS::Dictionary& dict) const override;
};

class Dictionary_Page final : public TypedDictionary<Dictionary_Page> {
public:
    template <class T>
    using H = Memory::SwapablePtr<T>;

    Dictionary_Page() { SetKeyDefaults(); }
    // A dictionary the class test does not call a page raises ERR_INCONSISTENCY.
    Dictionary_Page(Document& doc, const COS::ObjectPtr& object);

    // Type as read ("Pages" for a page that has Contents); a new page is
    // written with "Page".
    std::string type;
    H<Dictionary_PageTreeNode> parent;
    H<Date> lastModified;
    H<Dictionary_Resource> resources;
    H<Rectangle> mediaBox, cropBox, bleedBox, trimBox, artBox;
    H<Dictionary_BoxColorInformation> boxColorInfo;
    // Contents is one stream or an array of them, told by the object's kind;
    // nothing is decoded, and a stream that cannot be decoded is kept.
    using ContentStreams = Array<H<Stream>>;
    OneOf<Stream, ContentStreams> contents;
    H<Integer> rotate;  // as read: see NormalizeRotation
    H<Dictionary_GroupAttributes> group;
    H<Stream> thumb;
    H<Array<H<Dictionary_Bead>>> beads;
    H<Number> dur;
    H<Dictionary_Transition> trans;
    H<Array2<H<Dictionary_InteractiveForm_Field>, H<Dictionary_Annotation>>> annots;
    H<Dictionary_AdditionalActions> aa;
    H<Stream_Metadata> metadata;
    H<Dictionary_PagePiece> pieceInfo;
    H<Integer> structParents;
    H<ByteString> id;
    H<Number> pz;
    H<Dictionary_Separation> separationInfo;
    H<Name> tabs, templateInstantiated;
    H<Dictionary_NavigationNode> presSteps;
    double userUnit;
    H<Array<H<Dictionary_Viewport>>> vp;


    using P = Dictionary_Page;
    static constexpr KeyDef keys[] = {
        NameKey<&P::type>("Type", required, "Page"),
        Key<&P::parent>("Parent"),
        Key<&P::lastModified>("LastModified"),
        Key<&P::resources>("Resources"),
        Key<&P::mediaBox>("MediaBox"),
        Key<&P::cropBox>("CropBox"),
        Key<&P::bleedBox>("BleedBox"),
        Key<&P::trimBox>("TrimBox"),
        Key<&P::artBox>("ArtBox"),
        Key<&P::boxColorInfo>("BoxColorInfo"),
        Key<&P::contents>("Contents"),
        Key<&P::rotate>("Rotate"),
        Key<&P::group>("Group"),
        Key<&P::thumb>("Thumb"),
        Key<&P::beads>("B"),
        Key<&P::dur>("Dur"),
        Key<&P::trans>("Trans"),
        Key<&P::annots>("Annots"),
        Key<&P::aa>("AA"),
        Key<&P::metadata>("Metadata"),
        Key<&P::pieceInfo>("PieceInfo"),
        Key<&P::structParents>("StructParents"),
        Key<&P::id>("ID"),
        Key<&P::pz>("PZ"),
        Key<&P::separationInfo>("SeparationInfo"),
        Key<&P::tabs>("Tabs"),
        Key<&P::templateInstantiated>("TemplateInstantiated"),
        Key<&P::presSteps>("PresSteps"),
        Key<&P::userUnit>("UserUnit", optional, 1),
        Key<&P::vp>("VP"),
    };
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && PageTreeClassOf(o) == DictionaryType::Page;
    }
    static bool ExcludedBy(const void* acceptedTag) noexcept;
};

inline bool Dictionary_PageTreeNode::ExcludedBy(const void* acceptedTag) noexcept
{
    return acceptedTag == &Detail::kCheckTag<Dictionary_Page>;
}
inline bool Dictionary_Page::ExcludedBy(const void* acceptedTag) noexcept
{
    return acceptedTag == &Detail::kCheckTag<Dictionary_PageTreeNode>;
}

// A rotation brought to 0, 90, 180 or 270: the nearest multiple of 90
// (halves round up), taken modulo 360.
std::int32_t NormalizeRotation(std::int64_t degrees) noexcept;

// What a page inherits, resolved: its own entry, else the nearest node up
// the Parent chain that holds one.
struct InheritedValues {
    Memory::SwapablePtr<Dictionary_Resource> resources;  // empty when none
    // Corners in order; the media box is US Letter when none is given, the
    // crop box the media box when none is given, and it is clipped to the
    // media box.
    std::array<double, 4> mediaBox{0, 0, 612, 792};
    std::array<double, 4> cropBox{0, 0, 612, 792};
    std::int32_t rotate = 0;  // normalised
};

// The four numbers of a page box, corners in order, as ResolveInherited and
// the page list take them: false when the handle is empty, its object cannot
// be read as four numbers (problems, when given, get why) or, with needArea
// (a media box), the box has no area; out is then left as it is.
bool ReadPageBox(const Memory::SwapablePtr<Rectangle>& box, bool needArea, std::array<double, 4>& out,
                 Bast::Errors* problems = nullptr);

// The most Parent steps followed (a longer chain counts as a broken one).
inline constexpr std::size_t kMaxPageTreeDepth = 1024;

// Walks Parent from page (from fallbackParent when the page has none) with a
// visited set; nodes that cannot be loaded end the chain and add their
// errors to problems.
InheritedValues ResolveInherited(const Dictionary_Page& page,
                                 const Memory::SwapablePtr<Dictionary_PageTreeNode>& fallbackParent,
                                 Bast::Errors* problems = nullptr);

struct PageEntry {
    Memory::SwapablePtr<Dictionary_Page> page;
    COS::ObjID id;  // invalid for a page given directly
    InheritedValues values;
};

// How ListPages reads a tree.
struct PageListOptions {
    // Tolerant (the default) repairs what it can and records each repair in
    // the problems; strict raises the first repair's error instead.
    bool strict = false;
    // False leaves every entry's values at their defaults (no box is read).
    bool values = true;
    // Told the number of pages found after each page, while that number is
    // at most reportUpTo; a cancellation it raises passes on.
    Bast::ProgressReporter* reporter = nullptr;
    std::int64_t reportUpTo = std::numeric_limits<std::int64_t>::max();
};

// What ListPages repaired. Every repair adds one ERR_PDF_STRUCTURE record
// (or ERR_PDF_SYNTAX for a box) to problems, its first data string naming it:
//   "page root"   the root is a page, listed as the whole document
//   "kids"        a node's Kids is one kid instead of an array of them
//   "kid"         a Kids entry that is neither node nor page (its index and
//                 the node's object number follow), skipped
//   "cycle"       a node inside its own ancestry (its number follows), skipped
//   "depth"       a node deeper than kMaxPageTreeDepth, skipped
//   "budget"      the walk stopped: it looked at more Kids entries, or listed
//                 more pages, than eight times the file's objects (at least
//                 65536), as only a tree sharing its nodes over and over can
//   "count"       the walk listed more pages than the root's Count (its
//                 value and the root's number follow): the list is cut there
//   "scan"        no usable tree: the pages are the objects whose Type is
//                 Page, in object number order
//   "MediaBox", "CropBox", "Rotate"  an entry that cannot be used (the
//                 page's object number follows), replaced by the inherited one
struct PageListReport {
    Bast::Errors* problems = nullptr;
    std::size_t skippedKids = 0;  // kids and nodes that could not be used
    std::size_t cycles = 0;
    bool scanned = false;
};

// The pages below root in order, depth first. A node met again inside its
// own ancestry is a cycle and is skipped; a page (or a node outside the
// ancestry) listed again is listed again, as other readers count it.
// Inherited values are taken from the page, then the nodes above it in the
// walk; a box that is not four numbers (references followed) or has no area
// is passed over. Below the root, nodes' Count is never trusted; the root's
// Count cuts a longer list, as other readers show no page past it.
// root is the catalog's Pages value (a reference or a dictionary); a value
// that is no page tree (missing, not a dictionary, neither class) makes the
// list the file's Page objects by number.
std::vector<PageEntry> ListPageTree(Document& doc, const COS::ObjectPtr& root, PageListReport& report,
                                    const PageListOptions& options = {});

// ListPageTree in steps: the walk is started by the constructor (which
// settles a root that is a page or no tree at once) and goes on by WalkTo;
// what it repairs goes into report (which must outlive it) as it goes, and
// the end's own repairs (the scan for a tree without a usable page, the cut
// at the root's Count) when it ends. Run to its end it lists, repairs and
// reports what ListPageTree does. Nothing of the store may change between
// its steps: the pages then listed are those the whole walk lists at once.
class PageTreeWalk {
public:
    PageTreeWalk(Document& doc, const COS::ObjectPtr& root, PageListReport& report,
                 const PageListOptions& options = {});
    ~PageTreeWalk();
    PageTreeWalk(const PageTreeWalk&) = delete;
    PageTreeWalk& operator=(const PageTreeWalk&) = delete;

    // Walks on until wanted pages are listed or the tree is done, which ends
    // the walk; true once it has ended (also when it had before).
    bool WalkTo(std::size_t wanted);
    bool Ended() const noexcept;
    // The pages listed so far, in order; before the end, those past Settled
    // may still be cut.
    const std::vector<PageEntry>& Pages() const noexcept;
    // How many of the pages listed the end keeps as they are: all of them
    // once it has ended, before it those within a usable root Count.
    std::size_t Settled() const noexcept;
    // The list, once the walk has ended (ERR_INCONSISTENCY before).
    std::vector<PageEntry> TakePages();
    // The reporter the next steps tell (options.reporter at first).
    void SetReporter(Bast::ProgressReporter* reporter) noexcept;

    struct State;  // the walk's own, opaque

private:
    std::unique_ptr<State> state;
};

// ListPageTree over a typed root (an empty one has no pages).
std::vector<PageEntry> ListPages(Document& doc, const Memory::SwapablePtr<Dictionary_PageTreeNode>& root,
                                 Bast::Errors* problems = nullptr, const PageListOptions& options = {});

// The file's objects whose Type is Page, in object number order.
std::vector<PageEntry> ScanPageObjects(Document& doc, const PageListOptions& options = {});

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array2<Memory::SwapablePtr<Dictionary_InteractiveForm_Field>,
    Memory::SwapablePtr<Dictionary_Annotation>>;
extern template class Array2<Memory::SwapablePtr<Dictionary_PageTreeNode>, Memory::SwapablePtr<Dictionary_Page>>;
extern template class Array<Memory::SwapablePtr<Dictionary_Bead>>;
extern template class Array<Memory::SwapablePtr<Dictionary_Viewport>>;
extern template class Array<Memory::SwapablePtr<Stream>>;

}  // namespace Corvane::Varn::ADP
