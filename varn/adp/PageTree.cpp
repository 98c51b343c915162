#include "varn/adp/PageTree.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "bast/Progress.h"
#include "varn/Errors.h"
#include "varn/adp/LeadingEntries.h"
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

DictionaryType PageTreeClassOf(const COS::PageTreeEntries& e) noexcept
{
    using E = COS::PageTreeEntries;
    // As GetDictionaryType decides on the dictionary these entries are of.
    if (!e.Has(E::kType)) {
        if (e.Has(E::kKids)) return DictionaryType::PageTreeNode;
        return e.Has(E::kContents) || e.Has(E::kMediaBox) ? DictionaryType::Page : DictionaryType::None;
    }
    if (e.Of(E::kType) != E::Kind::Name) return DictionaryType::None;
    switch (e.typeName) {
    case E::TypeName::Page:
        return e.Of(E::kKids) == E::Kind::Array && !e.emptyArray[E::kKids] ? DictionaryType::PageTreeNode
                                                                           : DictionaryType::Page;
    case E::TypeName::Pages:
        return e.Has(E::kContents) ? DictionaryType::Page : DictionaryType::PageTreeNode;
    default:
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

void Dictionary_PageTreeNode::SaveRules(COS::Dictionary& dict) const
{
    if (!GetSource()) PutEntriesFirst(dict, {{"Type", COS::NewName("Pages")}});
}

// ---------------------------------------------------------------- pages

Dictionary_Page::Dictionary_Page(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    if (ClassOf(doc, object) != DictionaryType::Page)
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Dictionary_Page::Dictionary_Page");
    ReadKeys(doc);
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

// Puts a box's corners in order; false when an area is needed (a media box
// without one is passed over for the inherited one) and the box has none.
bool OrderBox(std::array<double, 4>& v, bool needArea)
{
    if (v[0] > v[2]) std::swap(v[0], v[2]);
    if (v[1] > v[3]) std::swap(v[1], v[3]);
    return !needArea || (v[0] != v[2] && v[1] != v[3]);
}

// The crop box never reaches beyond the media box.
void ClampCropBox(InheritedValues& v)
{
    for (int i = 0; i < 4; ++i) {
        const double lo = v.mediaBox[i % 2], hi = v.mediaBox[i % 2 + 2];
        v.cropBox[i] = std::clamp(v.cropBox[i], lo, hi);
    }
}

// The four numbers of a rectangle handle, corners in order; false when the
// handle is empty or its object cannot be loaded.
bool ReadBox(const Memory::SwapablePtr<Rectangle>& box, std::array<double, 4>& out, Bast::Errors* problems,
             bool needArea = false)
{
    if (!box) return false;
    try {
        const Rectangle& r = *box;
        std::array<double, 4> v = {r.llx.GetValue(), r.lly.GetValue(), r.urx.GetValue(), r.ury.GetValue()};
        if (!OrderBox(v, needArea)) return false;
        out = v;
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
    if (p.media && ReadBox(h.mediaBox, v.mediaBox, problems, true)) p.media = false;
    if (p.crop && ReadBox(h.cropBox, v.cropBox, problems)) p.crop = false;
    if (p.rotate && ReadRotate(h.rotate, v.rotate, problems)) p.rotate = false;
}

}  // namespace

bool ReadPageBox(const Memory::SwapablePtr<Rectangle>& box, bool needArea, std::array<double, 4>& out,
                 Bast::Errors* problems)
{
    return ReadBox(box, out, problems, needArea);
}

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
    ClampCropBox(v);
    return v;
}

// ---------------------------------------------------------------- listing

namespace listing {  // named: the walk in steps (PageTreeWalk) holds a TreeLister

constexpr const char* kListName = "Corvane::Varn::ADP::ListPageTree";
constexpr std::size_t kMaxReferenceChain = 8;

std::wstring NumberText(const COS::ObjID& id)
{
    return id.IsValid() ? Bast::ToWStr(static_cast<unsigned long long>(id.number)) : std::wstring(L"direct");
}

// The value a reference (or a chain of them) names; empty when it cannot be
// read or is null. Streams are read with their data as in the file.
COS::ObjectPtr Deref(Document& doc, COS::ObjectPtr value, COS::ObjID* id = nullptr)
{
    for (std::size_t i = 0; value && value->IsReference(); ++i) {
        if (i == kMaxReferenceChain) return {};
        if (id) *id = value->GetID();
        COS::ObjectPtr found;
        if (!doc.PeekCOSObject(value, found).empty()) return {};
        value = std::move(found);
    }
    if (value && value->IsNull()) return {};
    return value;
}

COS::ObjectPtr EntryOf(const COS::ObjectPtr& dict, std::string_view key)
{
    return dict && (dict->IsDictionary() || dict->IsStream()) ? dict->GetDictionary().Get(key) : COS::ObjectPtr();
}

bool ReadNumber(Document& doc, const COS::ObjectPtr& value, double& out)
{
    const COS::ObjectPtr n = Deref(doc, value);
    if (!n || !n->IsNumber()) return false;
    try {
        out = n->ToDouble();
    } catch (const Bast::Errors&) {
        return false;
    }
    return std::isfinite(out);
}

// Four numbers (each may be given by reference), corners put in order; a
// media box must also have an area.
bool ReadRawBox(Document& doc, const COS::ObjectPtr& value, bool needArea, std::array<double, 4>& out)
{
    const COS::ObjectPtr a = Deref(doc, value);
    if (!a || !a->IsArray() || a->GetArray().Count() != 4) return false;
    std::array<double, 4> v{};
    for (std::size_t i = 0; i < 4; ++i)
        if (!ReadNumber(doc, a->GetArray().Get(i), v[i])) return false;
    if (!OrderBox(v, needArea)) return false;
    out = v;
    return true;
}

bool ReadRawRotate(Document& doc, const COS::ObjectPtr& value, std::int32_t& out)
{
    double d = 0;
    if (!ReadNumber(doc, value, d) || std::fabs(d) > 1e15) return false;
    out = NormalizeRotation(static_cast<std::int64_t>(std::llround(d)));
    return true;
}

// The values a node hands down, or a page holds.
struct Attributes {
    std::optional<std::array<double, 4>> media, crop;
    std::optional<std::int32_t> rotate;
    Memory::SwapablePtr<Dictionary_Resource> resources;
};

class TreeLister {
public:
    TreeLister(Document& doc, PageListReport& report, const PageListOptions& options)
        : doc(doc), report(report), options(options)
    {
        budget = std::max<std::size_t>(doc.GetObjectCount() * 8, 65536);
    }
    friend struct PageTreeWalk::State;
    bool Run(const COS::ObjectPtr& root, std::size_t wanted);  // true once the walk has ended

private:
    struct Frame {
        COS::ObjID id;  // invalid for a direct node
        std::vector<COS::ObjectPtr> kids;
        std::size_t next = 0;
        Attributes attributes;
    };
    COS::ObjID rootId;  // the root's, kept between the calls of Run with root
    void Repair(Bast::Errors e, std::size_t* counter = nullptr)
    {
        if (options.strict) throw e;
        if (counter) ++*counter;
        AddProblem(report.problems, e);
    }
    void Repair(int line, std::wstring what, std::wstring d2 = {}, std::wstring d3 = {},
                std::size_t* counter = nullptr)
    {
        Repair(Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), kListName, line, std::move(what), std::move(d2),
                            std::move(d3)),
               counter);
    }
    COS::ObjectPtr root;
    Attributes Read(const COS::ObjectPtr& dict, const COS::ObjID& id, const Attributes& inherited,
                    const Memory::SwapablePtr<Dictionary_Resource>& ownResources);
    bool Enter(const COS::ObjectPtr& dict, const COS::ObjID& id, const COS::ObjectPtr& value);
    COS::ObjectPtr DerefKid(const COS::ObjectPtr& value, COS::ObjID& id);
    void AddPage(const COS::ObjectPtr& dict, const COS::ObjID& id, const COS::ObjectPtr& value);
    std::size_t repairsBefore = 0, steps = 0;
    Document& doc;
    PageListReport& report;
    PageListOptions options;  // a copy: the walk may outlive the caller's
    std::size_t budget = 0;  // Kids entries looked at, and pages listed
    std::vector<Frame> stack;
    std::unordered_set<std::uint64_t> ancestry;  // object numbers of the nodes on the stack
    std::vector<PageEntry> pages;
    bool stopped = false, started = false, ended = false;
};

Attributes TreeLister::Read(const COS::ObjectPtr& dict, const COS::ObjID& id, const Attributes& inherited,
                            const Memory::SwapablePtr<Dictionary_Resource>& ownResources)
{
    Attributes a = inherited;
    if (!options.values) return a;
    std::array<double, 4> box{};
    if (const COS::ObjectPtr m = EntryOf(dict, "MediaBox")) {
        if (ReadRawBox(doc, m, true, box))
            a.media = box;
        else
            Repair(Bast::Errors(ToErrorInfo(ERR_PDF_SYNTAX), kListName, __LINE__, L"MediaBox", NumberText(id)));
    }
    if (const COS::ObjectPtr c = EntryOf(dict, "CropBox")) {
        if (ReadRawBox(doc, c, false, box))
            a.crop = box;
        else
            Repair(Bast::Errors(ToErrorInfo(ERR_PDF_SYNTAX), kListName, __LINE__, L"CropBox", NumberText(id)));
    }
    if (const COS::ObjectPtr r = EntryOf(dict, "Rotate")) {
        std::int32_t rotate = 0;
        if (ReadRawRotate(doc, r, rotate))
            a.rotate = rotate;
        else
            Repair(Bast::Errors(ToErrorInfo(ERR_PDF_SYNTAX), kListName, __LINE__, L"Rotate", NumberText(id)));
    }
    if (ownResources) a.resources = ownResources;
    return a;
}

// A kid as Deref gives it. Without values the walk looks at a kid's class
// keys and Kids alone (and the page's size keys are looked at next): its
// dictionary may then come with just the page-tree keys' entries.
COS::ObjectPtr TreeLister::DerefKid(const COS::ObjectPtr& value, COS::ObjID& id)
{
    if (options.values || !value || !value->IsReference()) return Deref(doc, value, &id);
    COS::ObjectPtr found;
    if (!doc.PeekPageTreeEntries(value, found).empty()) {
        id = value->GetID();
        return {};
    }
    if (!found || !found->IsDictionary()) return Deref(doc, value, &id);
    id = value->GetID();
    return found;
}

// Records that an unchanged object passed the class test of T (the test
// MakeTypedHandle would make, on the state just read).
template <class T>
void PageTreeNoteAccepted(Memory::ObjRep* rep) noexcept
{
    if (rep && !rep->modified) rep->acceptedBy = &Detail::kCheckTag<T>;
}

// Pushes a node; false when it is not walked (a cycle, too deep).
bool TreeLister::Enter(const COS::ObjectPtr& dict, const COS::ObjID& id, const COS::ObjectPtr& value)
{
    if (id.IsValid() && ancestry.count(id.number)) {
        Repair(__LINE__, L"cycle", NumberText(id), {}, &report.cycles);
        return false;
    }
    if (stack.size() >= kMaxPageTreeDepth) {
        Repair(__LINE__, L"depth", NumberText(id), {}, &report.skippedKids);
        return false;
    }
    Frame frame;
    frame.id = id;
    const COS::ObjectPtr kidsValue = EntryOf(dict, "Kids");
    const COS::ObjectPtr kids = Deref(doc, kidsValue);
    if (kids && kids->IsArray()) {
        frame.kids.assign(kids->GetArray().begin(), kids->GetArray().end());
    } else if (kids && kids->IsDictionary()) {
        // One kid where an array of them belongs: the reference or the
        // dictionary itself, followed again below.
        Repair(__LINE__, L"kids", NumberText(id));
        frame.kids.push_back(kidsValue);
    } else if (kidsValue) {
        Repair(__LINE__, L"kids", NumberText(id));
    }
    Memory::SwapablePtr<Dictionary_Resource> resources;
    if (options.values && EntryOf(dict, "Resources")) {
        try {
            const auto node = GetSwapablePtr<Dictionary_PageTreeNode>(doc, value);
            if (node) resources = node->resources;
        } catch (const Bast::Errors& e) {
            Repair(e);
        }
    }
    const Attributes inherited = stack.empty() ? Attributes{} : stack.back().attributes;
    frame.attributes = Read(dict, id, inherited, resources);
    if (id.IsValid()) ancestry.insert(id.number);
    stack.push_back(std::move(frame));
    return true;
}

void TreeLister::AddPage(const COS::ObjectPtr& dict, const COS::ObjID& id, const COS::ObjectPtr& value)
{
    PageEntry entry;
    try {
        entry.page = GetSwapablePtr<Dictionary_Page>(doc, value);
    } catch (const Bast::Errors& e) {
        // A direct page whose class raises: neither node nor page.
        Repair(e, &report.skippedKids);
        return;
    }
    if (!entry.page) {
        Repair(__LINE__, L"kid", NumberText(id), {}, &report.skippedKids);
        return;
    }
    // The kid was just read and passed the page class test: a node's Kids
    // typed later need not read it again for that test (a chain of
    // references is left to the test itself).
    if (value->IsReference() && id == value->GetID()) PageTreeNoteAccepted<Dictionary_Page>(entry.page.GetRep());
    entry.id = value->IsReference() ? value->GetID() : COS::ObjID();
    if (options.values) {
        Memory::SwapablePtr<Dictionary_Resource> own;
        try {
            own = entry.page->resources;
        } catch (const Bast::Errors& e) {
            // The page is listed all the same, with what its entries give.
            Repair(e);
        }
        const Attributes inherited = stack.empty() ? Attributes{} : stack.back().attributes;
        const Attributes a = Read(dict, id, inherited, own);
        InheritedValues& v = entry.values;
        v.resources = a.resources;
        if (a.media) v.mediaBox = *a.media;
        v.cropBox = a.crop ? *a.crop : v.mediaBox;
        v.rotate = a.rotate.value_or(0);
        ClampCropBox(v);
    }
    pages.push_back(std::move(entry));
    if (options.reporter && static_cast<std::int64_t>(pages.size()) <= options.reportUpTo)
        options.reporter->SetProgress(static_cast<std::int64_t>(pages.size()));
}

bool TreeLister::Run(const COS::ObjectPtr& rootValue, std::size_t wanted)
{
    COS::Document::BlockReads blocks(doc.GetFileDocument());  // small reads one after the other, nothing written
    if (ended) return true;
    const bool first = !std::exchange(started, true);
    if (first) root = Deref(doc, rootValue, &rootId);
    const DictionaryType rootClass = root && root->IsDictionary() ? PageTreeClassOf(*root) : DictionaryType::None;
    if (rootClass == DictionaryType::Page) {
        Repair(__LINE__, L"page root", NumberText(rootId));
        AddPage(root, rootId, rootValue);
        return ended = true;
    }
    if (rootClass != DictionaryType::PageTreeNode) {
        Repair(__LINE__, L"scan", NumberText(rootId));
        report.scanned = true;
        return pages = ScanPageObjects(doc, options), ended = true;
    }
    if (first) repairsBefore = report.problems ? report.problems->size() : 0;
    // Later calls go on where the last one stopped, at wanted pages.
    if (first && Enter(root, rootId, rootValue)) pages.reserve(std::min(stack.back().kids.size(), budget));
    while (!stack.empty() && !stopped) {
        if (pages.size() >= wanted) return false;
        if (Frame& top = stack.back(); top.next == top.kids.size()) {
            if (top.id.IsValid()) ancestry.erase(top.id.number);
            stack.pop_back();
            continue;
        }
        const std::size_t index = stack.back().next++;
        const COS::ObjectPtr value = stack.back().kids[index];
        const COS::ObjID parentId = stack.back().id;  // the frame is not used after this
        if (++steps > budget || pages.size() >= budget) {
            Repair(__LINE__, L"budget", NumberText(parentId));
            break;
        }
        // A page whose entries are held flat is listed from them, as its class test on them answers.
        if (!options.values && value && value->IsReference()) {
            COS::PageTreeEntries spare;
            if (const COS::PageTreeEntries* flat = doc.PeekFlatPageTreeEntries(value->GetID(), spare);
                flat && PageTreeClassOf(*flat) == DictionaryType::Page) {
                AddPage({}, value->GetID(), value);
                continue;
            }
        }
        COS::ObjID id;
        const COS::ObjectPtr kid = DerefKid(value, id);
        const DictionaryType kind = kid && kid->IsDictionary() ? PageTreeClassOf(*kid) : DictionaryType::None;
        if (kind == DictionaryType::PageTreeNode) {
            Enter(kid, id, value);
        } else if (kind == DictionaryType::Page) {
            AddPage(kid, id, value);
        } else {
            Repair(__LINE__, L"kid", Bast::ToWStr(static_cast<unsigned long long>(index)), NumberText(parentId),
                   &report.skippedKids);
        }
    }
    const bool repaired =
        (report.problems ? report.problems->size() : 0) > repairsBefore || report.skippedKids || report.cycles;
    if (pages.empty() && repaired) {
        // Nothing usable below the root: the file's page objects stand in.
        Repair(__LINE__, L"scan", NumberText(rootId));
        report.scanned = true;
        return pages = ScanPageObjects(doc, options), ended = true;
    }
    // Other readers take the number of pages from the root's Count and show
    // none past it: a walk that lists more pages than a usable Count (a leaf
    // listed again, a stray kid) is cut there. A Count that is no whole
    // number of at least one, or exceeds the pages found, is not used.
    if (const COS::ObjectPtr count = Deref(doc, EntryOf(root, "Count")); count && count->IsNumber() && !stopped) {
        const std::string& text = count->Text();
        if (text.find_first_not_of("+0123456789") == std::string::npos) {
            std::int64_t n = 0;
            try {
                n = count->ToInt();
            } catch (const Bast::Errors&) {
                n = 0;
            }
            if (n >= 1 && static_cast<std::uint64_t>(n) < pages.size()) {
                Repair(__LINE__, L"count", Bast::ToWStr(static_cast<unsigned long long>(n)), NumberText(rootId));
                pages.resize(static_cast<std::size_t>(n));
            }
        }
    }
    return ended = true;
}

}  // namespace listing

// ---------------------------------------------------------------- the walk in steps

struct PageTreeWalk::State {
    listing::TreeLister lister;
    COS::ObjectPtr rootValue;
    // The root Count that the end cuts a longer list to (as the end reads
    // it), or SIZE_MAX: the pages listed within it stay as they are.
    std::size_t countLimit = std::numeric_limits<std::size_t>::max();

    State(Document& doc, const COS::ObjectPtr& root, PageListReport& report, const PageListOptions& options)
        : lister(doc, report, options), rootValue(root)
    {
    }
    // The whole walk at once, with no count read ahead.
    static std::vector<PageEntry> ListAll(Document& doc, const COS::ObjectPtr& root, PageListReport& report,
                                          const PageListOptions& options)
    {
        listing::TreeLister lister(doc, report, options);
        lister.Run(root, std::numeric_limits<std::size_t>::max());
        return std::move(lister.pages);
    }
    bool Ended() const noexcept { return lister.ended; }
    std::vector<PageEntry>& Pages() noexcept { return lister.pages; }
    void SetReporter(Bast::ProgressReporter* reporter) noexcept { lister.options.reporter = reporter; }
    void ReadCountLimit(Document& doc)
    {
        const COS::ObjectPtr count = listing::Deref(doc, listing::EntryOf(lister.root, "Count"));
        if (!count || !count->IsNumber() || count->Text().find_first_not_of("+0123456789") != std::string::npos)
            return;
        std::int64_t n = 0;
        try {
            n = count->ToInt();
        } catch (const Bast::Errors&) {
            n = 0;
        }
        if (n >= 1) countLimit = static_cast<std::size_t>(n);
    }
};

PageTreeWalk::PageTreeWalk(Document& doc, const COS::ObjectPtr& root, PageListReport& report,
                           const PageListOptions& options)
    : state(std::make_unique<State>(doc, root, report, options))
{
    // The first call settles a root that is a page or no tree, and enters
    // the root node without listing a page.
    if (!state->lister.Run(root, 0)) state->ReadCountLimit(doc);
}

PageTreeWalk::~PageTreeWalk() = default;

bool PageTreeWalk::WalkTo(std::size_t wanted) { return state->lister.Run(state->rootValue, wanted); }

bool PageTreeWalk::Ended() const noexcept { return state->Ended(); }

std::size_t PageTreeWalk::Settled() const noexcept
{
    const std::size_t listed = state->Pages().size();
    return state->Ended() ? listed : std::min(listed, state->countLimit);
}

const std::vector<PageEntry>& PageTreeWalk::Pages() const noexcept { return state->Pages(); }

std::vector<PageEntry> PageTreeWalk::TakePages()
{
    if (!Ended()) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::PageTreeWalk::TakePages");
    return std::move(state->Pages());
}

void PageTreeWalk::SetReporter(Bast::ProgressReporter* reporter) noexcept { state->SetReporter(reporter); }

namespace {
// The page objects among the objects the file's table lists now.
std::vector<PageEntry> ScanListedPageObjects(Document& doc, const PageListOptions& options);
}  // namespace

std::vector<PageEntry> ScanPageObjects(Document& doc, const PageListOptions& options)
{
    // Reading an object may rebuild the file's table (its offsets found
    // wrong): the objects listed before are then not all there are, and the
    // rebuilt table is scanned again.
    COS::Document& file = doc.GetFileDocument();
    const bool rebuilt = file.WasRebuilt();
    std::vector<PageEntry> pages = ScanListedPageObjects(doc, options);
    if (!rebuilt && file.WasRebuilt()) pages = ScanListedPageObjects(doc, options);
    return pages;
}

namespace {
std::vector<PageEntry> ScanListedPageObjects(Document& doc, const PageListOptions& options)
{
    std::vector<PageEntry> pages;
    for (const COS::StoredObject& stored : doc.GetFileDocument().ListStoredObjects()) {
        const COS::ObjectPtr reference = COS::NewObject(stored.GetID());
        COS::ObjectPtr found;
        if (!doc.PeekCOSObject(reference, found).empty() || !found || !found->IsDictionary()) continue;
        const COS::ObjectPtr type = found->GetDictionary().Get("Type");
        if (!type || !type->IsName() || type->Text() != "Page") continue;
        if (PageTreeClassOf(*found) != DictionaryType::Page) continue;
        PageEntry entry;
        entry.page = GetSwapablePtr<Dictionary_Page>(doc, reference);
        if (!entry.page) continue;
        entry.id = stored.GetID();
        if (options.values) {
            try {
                entry.values = ResolveInherited(*entry.page, {}, nullptr);
            } catch (const Bast::Errors&) {
                // Listed with the default values.
            }
        }
        pages.push_back(std::move(entry));
        if (options.reporter && static_cast<std::int64_t>(pages.size()) <= options.reportUpTo)
            options.reporter->SetProgress(static_cast<std::int64_t>(pages.size()));
    }
    return pages;
}
}  // namespace

std::vector<PageEntry> ListPageTree(Document& doc, const COS::ObjectPtr& root, PageListReport& report,
                                    const PageListOptions& options)
{
    return PageTreeWalk::State::ListAll(doc, root, report, options);
}

std::vector<PageEntry> ListPages(Document& doc, const Memory::SwapablePtr<Dictionary_PageTreeNode>& root,
                                 Bast::Errors* problems, const PageListOptions& options)
{
    if (!root) return {};
    COS::ObjectPtr value;
    if (root.IsIndirect()) {
        value = COS::NewObject(root.GetObjID());
    } else {
        try {
            value = root->GetSource();
        } catch (const Bast::Errors& e) {
            AddProblem(problems, e);
            return {};
        }
    }
    PageListReport report;
    report.problems = problems;
    return ListPageTree(doc, value, report, options);
}

}  // namespace Corvane::Varn::ADP
