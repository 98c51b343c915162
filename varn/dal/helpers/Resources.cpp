/*
 * Answers questions about a PDF page that need more than the page's own dictionary: its boxes,
 * rotation, resources, default colour spaces and named resources. Page attributes come from the
 * page first and then from its parent nodes through InheritedFromNode; the media box alone ends in
 * a fixed default. PageSizeReader sits under the box and rotation getters and remembers what it
 * has read, so one reader passed to several getters settles its page once. The colour functions
 * turn a colour space into a component count, a profile kind and a colour model. The rest looks up
 * graphics states, fonts and the standard font table.
 */
#include "varn/dal/helpers/Resources.h"

#include <initializer_list>

#include "varn/Errors.h"
#include "varn/adp/Accessors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Library.h"
#include "varn/dal/Core.h"
#include "varn/dal/Library.h"

namespace Corvane::Varn::DAL {

using ADP::Memory::SwapablePtr;

namespace Detail {

namespace {
// Errors by which a handle refuses an object of another class.
bool ResourcesIsClassError(const Bast::Errors& e)
{
    return CheckErrorCode(e, ERR_PDF_SYNTAX) || CheckErrorCode(e, ERR_INCONSISTENCY) ||
           CheckErrorCode(e, ERR_OBJECT_BUSY);
}

// Detail text for the structure errors: the object number without its generation, so object 12
// gives "12", or "direct" for a value that has no number.
std::wstring ResourcesIdText(const ADP::Memory::SwapablePtrBase& h)
{
    return h.IsIndirect() ? Bast::ToWStr(static_cast<unsigned long long>(h.GetObjID().number)) : std::wstring(L"direct");
}
}  // namespace

// Dereferencing the handle is what loads the node, so a wrong class shows up here as an exception.
// The three class errors are turned into ERR_PDF_STRUCTURE naming the calling function and the
// object; any other error passes through unchanged.
ADP::Dictionary_PageTreeNode& LoadTreeNode(const SwapablePtr<ADP::Dictionary_PageTreeNode>& node, const char* function)
{
    try {
        return *node;
    } catch (const Bast::Errors& e) {
        if (!ResourcesIsClassError(e)) throw;
        CORVANE_THROW(ERR_PDF_STRUCTURE, function, ResourcesIdText(node));
    }
}

// Works as LoadTreeNode does, except that the error of an empty handle is rethrown as it is: there
// is no object to name, and the file's structure is not at fault.
ADP::Dictionary_Page& LoadPage(const SwapablePtr<ADP::Dictionary_Page>& page, const char* function)
{
    try {
        return *page;
    } catch (const Bast::Errors& e) {
        if (!page || !ResourcesIsClassError(e)) throw;
        CORVANE_THROW(ERR_PDF_STRUCTURE, function, ResourcesIdText(page));
    }
}

namespace {

// The typed page's definition of a key, found when the program is built.
consteval const ADP::KeyDef* ResourcesPageKey(std::string_view key)
{
    // Runs only at compile time. A name that is not in the table gives null, which the
    // static_assert below turns into a build error.
    for (const ADP::KeyDef& k : ADP::Dictionary_Page::keys)
        if (k.key == key) return &k;
    return nullptr;
}

// One key of the page's table read from dict into member, as the typed
// page's key reading does it (defaults, references, refusals).
template <class M>
void ResourcesReadPageKey(ADP::Document& doc, const COS::Dictionary& dict, const ADP::KeyDef& k, M& member)
{
    // The default goes in first, so an absent key, or a reference that resolves to nothing, leaves
    // the member at its default. It also clears what an earlier read that failed may have left
    // there.
    k.kind->setDefault(&member, k.def);
    COS::ObjectPtr value = dict.Get(k.key);
    if (!value) return;
    // Only kinds marked same have their reference resolved here; for the others the reference
    // itself is handed to read, which gets the document as well.
    if (k.kind->same && value->IsReference()) {
        value = ADP::ResolveReference(false, std::move(value), doc);
        if (!value) return;
    }
    k.kind->read(doc, value, &member);
}

constexpr const ADP::KeyDef* kPageParentKey = ResourcesPageKey("Parent");
constexpr const ADP::KeyDef* kPageMediaBoxKey = ResourcesPageKey("MediaBox");
constexpr const ADP::KeyDef* kPageCropBoxKey = ResourcesPageKey("CropBox");
constexpr const ADP::KeyDef* kPageRotateKey = ResourcesPageKey("Rotate");
constexpr const ADP::KeyDef* kPageUserUnitKey = ResourcesPageKey("UserUnit");
// (through a function: a constant address tested in place draws a warning)
constexpr bool KeysFound(std::initializer_list<const ADP::KeyDef*> keys)
{
    for (const ADP::KeyDef* k : keys)
        if (!k) return false;
    return true;
}
// The readers below dereference these pointers without a test, so a key renamed or dropped in the
// page's table has to stop the build here.
static_assert(KeysFound({kPageParentKey, kPageMediaBoxKey, kPageCropBoxKey, kPageRotateKey, kPageUserUnitKey}));

}  // namespace

// Takes the parent straight from a raw page dictionary, with no typed page object loaded for it.
void ReadPageParentEntry(ADP::Document& doc, const COS::Dictionary& dict, SwapablePtr<ADP::Dictionary_PageTreeNode>& parent)
{
    ResourcesReadPageKey(doc, dict, *kPageParentKey, parent);
}

// One-shot form of PageSizeReader. The result is returned by value because the entries belong to
// the local reader and end with it.
PageSizeEntries ReadPageSizeEntries(const SwapablePtr<ADP::Dictionary_Page>& page, const char* function,
                                    unsigned which)
{
    PageSizeReader reader(page);
    return reader.Read(function, which);
}

// Returns the entries with at least the members named by the bits in which filled; the others may
// still be unread. The reference points into the reader, so it lasts only as long as the reader,
// and a later Read may fill in more of it.
const PageSizeEntries& PageSizeReader::Read(const char* function, unsigned which)
{
    if (!settled) {
        const ADP::Memory::ObjRep* rep = page.GetRep();
        // An empty handle leaves doc null, which rules out the light path and short-circuits the
        // tests that use rep; LoadPage then reports the error.
        doc = rep ? rep->document : nullptr;
        // Only an unchanged page of the file that is not in memory: its
        // dictionary (or the entries of the page-tree keys in it, all that is
        // read here) is what loading it would read. A page the page list saw
        // pass the class test in this state is not tested again (the test that
        // follows no reference answers as the full one wherever it answers).
        const bool light =
            doc && !page.IsLoaded() && !rep->modified && rep->id.IsValid() &&
            doc->PeekPageTreeEntries(COS::NewObject(rep->id), found).empty() && found && found->IsDictionary() &&
            (rep->acceptedBy == &ADP::Detail::kCheckTag<ADP::Dictionary_Page> ||
             (ADP::PageTreeClassOf(*found) == ADP::DictionaryType::Page &&
              ADP::GetDictionaryType(found, *doc, ADP::kAskPageTreeNodeOrPage) == ADP::DictionaryType::Page));
        // The full path loads the typed page and copies all five entries at once. Setting done to
        // kAll means that no later call finds anything missing, so found, which is dropped here,
        // is not used again.
        if (!light) {
            found.reset();
            ADP::Dictionary_Page& p = LoadPage(page, function);
            entries.parent = p.parent;
            entries.mediaBox = p.mediaBox;
            entries.cropBox = p.cropBox;
            entries.rotate = p.rotate;
            entries.userUnit = p.userUnit;
            done = PageSizeEntries::kAll;
        }
        // Set only after the choice has succeeded. If LoadPage throws, the next call makes the
        // whole decision again.
        settled = true;
    }
    // Bits asked for but not yet read. After a call for kMediaBox | kParent, a call for kCropBox |
    // kParent leaves just kCropBox, so the parent is not read twice.
    const unsigned missing = which & ~done;
    if (missing == 0) return entries;
    const COS::Dictionary& dict = found->GetDictionary();
    if (missing & PageSizeEntries::kParent) ResourcesReadPageKey(*doc, dict, *kPageParentKey, entries.parent);
    if (missing & PageSizeEntries::kMediaBox) ResourcesReadPageKey(*doc, dict, *kPageMediaBoxKey, entries.mediaBox);
    if (missing & PageSizeEntries::kCropBox) ResourcesReadPageKey(*doc, dict, *kPageCropBoxKey, entries.cropBox);
    if (missing & PageSizeEntries::kRotate) ResourcesReadPageKey(*doc, dict, *kPageRotateKey, entries.rotate);
    if (missing & PageSizeEntries::kUserUnit) ResourcesReadPageKey(*doc, dict, *kPageUserUnitKey, entries.userUnit);
    // Marked only once all the reads have succeeded. When one throws, the whole group stays
    // missing and is read again at the next call.
    done |= missing;
    return entries;
}

}  // namespace Detail

namespace {

// Built anew at each call: 612 by 792 units, which at 72 units to the inch is 8.5 by 11 inches, US
// Letter.
SwapablePtr<ADP::Rectangle> ResourcesDefaultMediaBox()
{
    auto r = std::make_unique<ADP::Rectangle>();
    r->llx.SetReal(0);
    r->lly.SetReal(0);
    r->urx.SetReal(612);
    r->ury.SetReal(792);
    return SwapablePtr<ADP::Rectangle>::Make(std::move(r));
}

// The box when the typed model would use it (ADP::ReadPageBox: four
// numbers, and for a media box an area), else empty, so that the walk up
// the tree goes on to the inherited one.
SwapablePtr<ADP::Rectangle> ResourcesUsableBox(const SwapablePtr<ADP::Rectangle>& box, bool needArea)
{
    std::array<double, 4> values{};
    return ADP::ReadPageBox(box, needArea, values) ? box : SwapablePtr<ADP::Rectangle>();
}

}  // namespace

// Nodes whose media box is unusable are passed over just like nodes without one. The default
// applies only when the walk ends with no box, so the result is never empty.
SwapablePtr<ADP::Rectangle> PageTreeNodeGetMediaBoxADP(const SwapablePtr<ADP::Dictionary_PageTreeNode>& node)
{
    SwapablePtr<ADP::Rectangle> box = InheritedFromNode(
        node, [](ADP::Dictionary_PageTreeNode& n) { return ResourcesUsableBox(n.mediaBox, true); },
        "Corvane::Varn::DAL::PageTreeNodeGetMediaBoxADP");
    return box ? box : ResourcesDefaultMediaBox();
}

SwapablePtr<ADP::Rectangle> PageGetMediaBoxADP(Detail::PageSizeReader& page)
{
    using E = Detail::PageSizeEntries;
    const E& p = page.Read("Corvane::Varn::DAL::PageGetMediaBoxADP", E::kMediaBox | E::kParent);
    // A page box without area, such as [0 0 0 792], is refused here, and the search goes on at the
    // parent.
    if (SwapablePtr<ADP::Rectangle> own = ResourcesUsableBox(p.mediaBox, true)) return own;
    return PageTreeNodeGetMediaBoxADP(p.parent);
}

// Makes a reader for this one question. A caller that wants several attributes of the same page
// should share one reader through the other overload.
SwapablePtr<ADP::Rectangle> PageGetMediaBoxADP(const SwapablePtr<ADP::Dictionary_Page>& page)
{
    Detail::PageSizeReader reader(page);
    return PageGetMediaBoxADP(reader);
}

// Unlike the media box, no default is put in when no node has a usable crop box. A box without
// area is not refused for that reason either, as needArea is false.
SwapablePtr<ADP::Rectangle> PageTreeNodeGetCropBoxADP(const SwapablePtr<ADP::Dictionary_PageTreeNode>& node)
{
    return InheritedFromNode(
        node, [](ADP::Dictionary_PageTreeNode& n) { return ResourcesUsableBox(n.cropBox, false); },
        "Corvane::Varn::DAL::PageTreeNodeGetCropBoxADP");
}

SwapablePtr<ADP::Rectangle> PageGetCropBoxADP(Detail::PageSizeReader& page)
{
    using E = Detail::PageSizeEntries;
    const E& p = page.Read("Corvane::Varn::DAL::PageGetCropBoxADP", E::kCropBox | E::kParent);
    if (SwapablePtr<ADP::Rectangle> own = ResourcesUsableBox(p.cropBox, false)) return own;
    return PageTreeNodeGetCropBoxADP(p.parent);
}

SwapablePtr<ADP::Rectangle> PageGetCropBoxADP(const SwapablePtr<ADP::Dictionary_Page>& page)
{
    Detail::PageSizeReader reader(page);
    return PageGetCropBoxADP(reader);
}

SwapablePtr<ADP::Integer> PageGetRotateADP(Detail::PageSizeReader& page)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PageGetRotateADP";
    using E = Detail::PageSizeEntries;
    const E& p = page.Read(fn, E::kRotate | E::kParent);
    // Tests whether the entry is there, not its number: an explicit 0 on the page overrides a
    // rotation set on a parent node.
    if (p.rotate) return p.rotate;
    return InheritedFromNode(
        p.parent, [](ADP::Dictionary_PageTreeNode& n) { return SwapablePtr<ADP::Integer>(n.rotate); }, fn);
}

SwapablePtr<ADP::Integer> PageGetRotateADP(const SwapablePtr<ADP::Dictionary_Page>& page)
{
    Detail::PageSizeReader reader(page);
    return PageGetRotateADP(reader);
}

SwapablePtr<ADP::Dictionary_Resource> PageGetResourcesADP(const SwapablePtr<ADP::Dictionary_Page>& page)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PageGetResourcesADP";
    // Resources are not among the PageSizeEntries, so this getter loads the typed page in full.
    ADP::Dictionary_Page& p = Detail::LoadPage(page, fn);
    // The first dictionary found is used whole. Page and parent dictionaries are not merged, so a
    // name missing from the page's own dictionary is not looked for further up.
    if (p.resources) return p.resources;
    SwapablePtr<ADP::Dictionary_PageTreeNode> parent = p.parent;
    return InheritedFromNode(
        parent,
        [](ADP::Dictionary_PageTreeNode& n) { return SwapablePtr<ADP::Dictionary_Resource>(n.resources); }, fn);
}

// ---------------------------------------------------------------- colour

std::uint32_t GetCompNum(const SwapablePtr<ADP::ColorSpace>& space)
{
    // An empty handle is the caller's mistake and throws, while an ICCBased space with a missing
    // or unreadable profile gives 0. Callers can therefore compare the count with the one they
    // need and treat 0 as no match.
    if (!space) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::GetCompNum");
    const ADP::ColorSpace& cs = *space;
    if (cs.family == ADP::ColorSpace::ICCBased && !cs.profile) return 0;
    try {
        return cs.ComponentCount();
    } catch (const Bast::Errors&) {
        return 0;  // a profile that cannot be read
    }
}

namespace {

// Looks for a replacement for a device space in three places: the given resources, the document
// catalog, and last a new plain device space, so the result is never empty. An entry that is not
// accepted is skipped without an error, and the next place is tried.
SwapablePtr<ADP::ColorSpace> ResourcesDefaultCS(const SwapablePtr<ADP::Dictionary_Resource>& resources, const Core& core,
                                                const char* key, std::uint32_t components, std::uint32_t fallback)
{
    auto accepted = [&](const SwapablePtr<ADP::ColorSpace>& cs) {
        if (!cs) return false;
        const std::uint32_t family = cs->family;
        // These families are refused before the count is compared, because the count alone could
        // let them in: Lab has three components like RGB, and Indexed has one like gray.
        if (family == ADP::ColorSpace::Lab || family == ADP::ColorSpace::Indexed || family == ADP::ColorSpace::Pattern)
            return false;
        // For DefaultRGB an ICCBased space with 4 components fails, as 4 is not 3. An unreadable
        // profile counts 0 and fails for every default.
        return GetCompNum(cs) == components;
    };
    if (resources && resources->colorSpace) {
        const auto& entries = resources->colorSpace->entries;
        if (auto it = entries.find(key); it != entries.end() && accepted(it->second)) return it->second;
    }
    if (const auto& catalog = core.GetCatalog()) {
        const ADP::Dictionary_Catalog& c = *catalog;
        // The fallback family also picks the catalog member. Anything other than DeviceGray or
        // DeviceRGB is taken as CMYK, so key, components and fallback must be passed as a matching
        // set.
        const SwapablePtr<ADP::ColorSpace>& cs = fallback == ADP::ColorSpace::DeviceGray  ? c.defaultGray
                                                 : fallback == ADP::ColorSpace::DeviceRGB ? c.defaultRGB
                                                                                          : c.defaultCMYK;
        SwapablePtr<ADP::ColorSpace> candidate = cs;
        if (accepted(candidate)) return candidate;
    }
    return SwapablePtr<ADP::ColorSpace>::Make(std::make_unique<ADP::ColorSpace>(fallback));
}

}  // namespace

SwapablePtr<ADP::ColorSpace> FindDefaultGrayCS(SwapablePtr<ADP::Dictionary_Resource> resources, const Core& core)
{
    return ResourcesDefaultCS(resources, core, "DefaultGray", 1, ADP::ColorSpace::DeviceGray);
}

SwapablePtr<ADP::ColorSpace> FindDefaultRGBCS(SwapablePtr<ADP::Dictionary_Resource> resources, const Core& core)
{
    return ResourcesDefaultCS(resources, core, "DefaultRGB", 3, ADP::ColorSpace::DeviceRGB);
}

SwapablePtr<ADP::ColorSpace> FindDefaultCMYKCS(SwapablePtr<ADP::Dictionary_Resource> resources, const Core& core)
{
    return ResourcesDefaultCS(resources, core, "DefaultCMYK", 4, ADP::ColorSpace::DeviceCMYK);
}

// Returns true when the space is a device space, with kind set to the preferred kind of that
// family, and false when kind is only the nearest match for another family. An Indexed space is
// judged by its base: Indexed over DeviceRGB gives the preferred RGB kind and true. When it
// throws, kind is left untouched.
bool GetBestCSMatch(const SwapablePtr<ADP::ColorSpace>& space, int& kind)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::GetBestCSMatch";
    SwapablePtr<ADP::ColorSpace> current = space;
    // The limit ends a chain of Indexed spaces that is too deep or refers back to itself; such a
    // chain leaves the loop and raises ERR_PDF_STRUCTURE below.
    for (int depth = 0; depth <= ADP::ColorSpace::kMaxDepth; ++depth) {
        if (!current) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        const std::uint32_t family = current->family;
        switch (family) {
        case ADP::ColorSpace::DeviceGray:
            kind = GetPreferredGrayCSKind();
            return true;
        case ADP::ColorSpace::DeviceRGB:
            kind = GetPreferredRGBCSKind();
            return true;
        case ADP::ColorSpace::DeviceCMYK:
            kind = GetPreferredCMYKCSKind();
            return true;
        case ADP::ColorSpace::CalGray:
            kind = 1;
            return false;
        case ADP::ColorSpace::CalRGB:
        case ADP::ColorSpace::Lab:
        case ADP::ColorSpace::ICCBased:
        case ADP::ColorSpace::Separation:
        case ADP::ColorSpace::DeviceN:
            kind = 3;
            return false;
        case ADP::ColorSpace::Indexed: {
            // The base is copied out first because it lives inside the object that current refers
            // to, and current is about to be replaced. An empty base is caught by the test at the
            // top of the next round.
            SwapablePtr<ADP::ColorSpace> base = current->base;
            current = std::move(base);
            continue;
        }
        case ADP::ColorSpace::Pattern:
            CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
        default:
            CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(family));
        }
    }
    CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Indexed");
}

// Several kinds share one model: 1 and 2 give 20, 3 to 5 give 30, and 6 gives 40. So the kind 1
// that GetBestCSMatch sets for CalGray leads to 20, and the 3 it sets for CalRGB to 30. Any other
// kind, such as 0 or 7, throws.
int GetColorModel(int kind)
{
    if (kind == 1 || kind == 2) return 20;
    if (kind >= 3 && kind <= 5) return 30;
    if (kind == 6) return 40;
    CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::GetColorModel", Bast::ToWStr(kind));
}

// ---------------------------------------------------------------- names

namespace {

// Never returns an empty handle. A missing map and an unknown name both raise
// ERR_PDF_STREAM_CORRUPTED, since the content names something its resources lack; a name that
// exists with an unusable or empty value raises ERR_PDF_SYNTAX.
template <class H, class Map>
H ResourcesLookup(const Map& map, const std::string& name, const char* fn)
{
    if (!map) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn);
    const auto& entries = map->entries;
    const auto it = entries.find(name);
    if (it == entries.end()) {
        // The name is there, but its value is of no kind the map takes.
        if (map->KeepsUntyped(name)) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
        CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn);
    }
    if (!it->second) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    return it->second;
}

}  // namespace

SwapablePtr<ADP::Dictionary_GraphicsStateParameter> MapGSNameToGS(SwapablePtr<ADP::Dictionary_Resource> resources,
                                                                  const std::string& name)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MapGSNameToGS";
    // Missing resources are a wrong argument, kept apart from the errors ResourcesLookup raises
    // for a bad name.
    if (!resources) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const auto map = resources->extGState;
    return ResourcesLookup<SwapablePtr<ADP::Dictionary_GraphicsStateParameter>>(map, name, fn);
}

SwapablePtr<ADP::Dictionary_Font> MapFontNameToFont(SwapablePtr<ADP::Dictionary_Resource> resources,
                                                    const std::string& name)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MapFontNameToFont";
    if (!resources) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const auto map = resources->font;
    return ResourcesLookup<SwapablePtr<ADP::Dictionary_Font>>(map, name, fn);
}

// ---------------------------------------------------------------- standard fonts

namespace {

struct ResourcesStdFontRow {
    const char* baseFont;
    const char* resName;
    const char* encoding;
};

// The position of a row is the font's id, so adding a row in the middle or sorting the table would
// change the ids of the rows after it. Symbol and ZapfDingbats carry an empty encoding instead of
// WinAnsiEncoding.
constexpr ResourcesStdFontRow kResourcesStdFonts[] = {
    {"Times-Roman", "TiRo", "WinAnsiEncoding"},
    {"Times-Bold", "TiBo", "WinAnsiEncoding"},
    {"Times-Italic", "TiIt", "WinAnsiEncoding"},
    {"Times-BoldItalic", "TiBI", "WinAnsiEncoding"},
    {"Helvetica", "Helv", "WinAnsiEncoding"},
    {"Helvetica-Bold", "HeBo", "WinAnsiEncoding"},
    {"Helvetica-Oblique", "HeOb", "WinAnsiEncoding"},
    {"Helvetica-BoldOblique", "HeBO", "WinAnsiEncoding"},
    {"Courier", "Cour", "WinAnsiEncoding"},
    {"Courier-Bold", "CoBo", "WinAnsiEncoding"},
    {"Courier-Oblique", "CoOb", "WinAnsiEncoding"},
    {"Courier-BoldOblique", "CoBO", "WinAnsiEncoding"},
    {"Symbol", "Symb", ""},
    {"ZapfDingbats", "ZaDb", ""},
};

// Does no range check of its own; both callers pass an index that lies inside the table.
StdFontRecord ResourcesStdFontAt(int id)
{
    const ResourcesStdFontRow& r = kResourcesStdFonts[id];
    return StdFontRecord{id, r.baseFont, r.resName, r.encoding};
}

}  // namespace

// Valid ids run from 0 to 13: id 4 is Helvetica with the resource name Helv. Any other id gives a
// default-constructed record and no error.
StdFontRecord GetStdFontRecord(int id)
{
    if (id < 0 || id >= static_cast<int>(std::size(kResourcesStdFonts))) return {};
    return ResourcesStdFontAt(id);
}

StdFontRecord GetStdFontRecordByResName(const std::string& resName)
{
    // The comparison must stay case-sensitive, because some names differ only in case: HeBo is
    // Helvetica-Bold and HeBO is Helvetica-BoldOblique, and CoBo and CoBO differ in the same way.
    // An unknown name gives a default-constructed record.
    for (int i = 0; i < static_cast<int>(std::size(kResourcesStdFonts)); ++i)
        if (resName == kResourcesStdFonts[i].resName) return ResourcesStdFontAt(i);
    return {};
}

}  // namespace Corvane::Varn::DAL
