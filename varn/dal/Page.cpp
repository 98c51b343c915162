#include "varn/dal/Page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "varn/Errors.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {

using ADP::Memory::SwapablePtr;

namespace {

PageRect PageReadRect(const SwapablePtr<ADP::Rectangle>& box)
{
    const ADP::Rectangle& r = *box;
    const double x0 = r.llx.GetValue(), y0 = r.lly.GetValue(), x1 = r.urx.GetValue(), y1 = r.ury.GetValue();
    return PageRect{std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1), std::fmax(y0, y1)};
}

// The crop box in force, else the media box in force; the media box in
// force; the rotation in force. The page's own entries as the typed page
// reads them, the inherited ones from the flat entries of the nodes up the
// Parent chain where those answer (PageInherited), else from the loaded
// nodes: a root of thousands of kids is not built for one page's box. Each
// is read and raises as PageGetCropBoxADP, PageGetMediaBoxADP and
// PageGetRotateADP would. (Defined at the end of the file.)
PageRect PageReadCropBox(Detail::PageSizeReader& reader);
PageRect PageReadMediaBox(Detail::PageSizeReader& reader);
PageRect PageReadMediaBox(const SwapablePtr<ADP::Dictionary_Page>& page);
PageRotation PageReadRotation(Detail::PageSizeReader& reader);

double PageReadUserUnit(Detail::PageSizeReader& reader)
{
    return reader.Read("Corvane::Varn::DAL::Page::GetUserUnit", Detail::PageSizeEntries::kUserUnit).userUnit;
}

Page::Geometry PageReadGeometry(const SwapablePtr<ADP::Dictionary_Page>& page)
{
    Detail::PageSizeReader reader(page);
    Page::Geometry g;
    g.cropBox = PageReadCropBox(reader);
    g.shownBox = Page::ShownBoxOf(g.cropBox, PageReadMediaBox(reader));
    g.userUnit = PageReadUserUnit(reader);
    g.rotation = PageReadRotation(reader);
    return g;
}

// A number of the file as the typed Number reads it (ADP::Number): a text
// with a point as a real, any other as an integer.
double PagePlainNumber(const COS::Object& n)
{
    return n.Text().find('.') != std::string::npos ? n.ToDouble() : static_cast<double>(n.ToInt());
}

// A box entry given as four direct numbers: its corners as the typed
// Rectangle holds them (each axis put in order), and whether the typed
// model would use it (ADP::ReadPageBox: for a media box, an area). False
// when the entry is given any other way.
void PagePlainCorners(std::array<double, 4> v, bool needArea, PageRect& rect, bool& usable)
{
    if (v[2] < v[0]) std::swap(v[0], v[2]);
    if (v[3] < v[1]) std::swap(v[1], v[3]);
    usable = !needArea || (v[0] != v[2] && v[1] != v[3]);
    rect = PageRect{std::fmin(v[0], v[2]), std::fmin(v[1], v[3]), std::fmax(v[0], v[2]), std::fmax(v[1], v[3])};
}

bool PagePlainBox(const COS::Object& value, bool needArea, PageRect& rect, bool& usable)
{
    if (!value.IsArray()) return false;
    const COS::Array& a = value.GetArray();
    if (a.Count() != 4) return false;
    std::array<double, 4> v;
    for (std::size_t i = 0; i < 4; ++i) {
        const COS::ObjectPtr e = a.Get(i);
        if (!e || !e->IsNumber()) return false;
        v[i] = PagePlainNumber(*e);
    }
    PagePlainCorners(v, needArea, rect, usable);
    return true;
}

// A page's own entries that its size is worked out from.
struct PagePlainEntries {
    COS::ObjID parentId;  // invalid: no Parent entry
    PageRect media, crop;
    bool ownMedia = false, ownCrop = false;
    std::optional<std::int64_t> ownRotate;
};

// PagePlainEntries from the entries held flat, under the same conditions as
// from the dictionary of those entries; false where those refuse.
bool PageFlatEntries(const COS::PageTreeEntries& e, PagePlainEntries& out)
{
    using E = COS::PageTreeEntries;
    if (e.Has(E::kUserUnit)) return false;
    if (e.Of(E::kParent) == E::Kind::Reference)
        out.parentId = e.ids[E::kParent];
    else if (e.Has(E::kParent))
        return false;
    for (const E::Key k : {E::kMediaBox, E::kCropBox}) {
        if (!e.Has(k)) continue;
        const std::size_t b = k == E::kMediaBox ? 0 : 1;
        if (e.Of(k) != E::Kind::Array || !e.boxPlain[b]) return false;
        if (b == 0)
            PagePlainCorners(e.box[0], true, out.media, out.ownMedia);
        else
            PagePlainCorners(e.box[1], false, out.crop, out.ownCrop);
    }
    if (e.Has(E::kRotate)) {
        if (e.Of(E::kRotate) != E::Kind::Number || !e.rotatePlain) return false;
        out.ownRotate = e.rotate;
    }
    return true;
}

// The entries of a node that it hands down, as PagePlainEntries holds a
// page's: each box and Rotate absent, plain, or other (not answerable).
struct PageNodeEntries {
    enum class State { Absent, Plain, Other };
    State parent = State::Absent, media = State::Absent, crop = State::Absent, rotate = State::Absent;
    COS::ObjID parentId;
    PageRect mediaBox, cropBox;
    bool mediaUsable = false;
    std::int64_t rotation = 0;
};

// PageNodeEntries of an unchanged node of the file, not loaded, that passes
// the node class test (already passed, or on the entries read), so that
// loading it would read these entries: held flat where the store vouches
// for them so, else from the dictionary of them. False for any other.
bool PageReadNodeEntries(const ADP::Memory::ObjRep* rep, PageNodeEntries& out)
{
    using S = PageNodeEntries::State;
    using E = COS::PageTreeEntries;
    ADP::Document* doc = rep->document;
    const void* const node = &ADP::Detail::kCheckTag<ADP::Dictionary_PageTreeNode>;
    if (!doc || rep->object || rep->modified || !rep->id.IsValid() ||
        (rep->acceptedBy != nullptr && rep->acceptedBy != node))
        return false;
    COS::PageTreeEntries spare;
    if (const COS::PageTreeEntries* held = doc->PeekFlatPageTreeEntries(rep->id, spare)) {
        const COS::PageTreeEntries& flat = *held;
        if (rep->acceptedBy != node && ADP::PageTreeClassOf(flat) != ADP::DictionaryType::PageTreeNode) return false;
        if (flat.Of(E::kParent) == E::Kind::Reference) {
            out.parent = S::Plain;
            out.parentId = flat.ids[E::kParent];
        } else if (flat.Has(E::kParent)) {
            out.parent = S::Other;
        }
        for (const E::Key k : {E::kMediaBox, E::kCropBox}) {
            if (!flat.Has(k)) continue;
            const std::size_t b = k == E::kMediaBox ? 0 : 1;
            S& state = b == 0 ? out.media : out.crop;
            if (flat.Of(k) != E::Kind::Array || !flat.boxPlain[b]) {
                state = S::Other;
                continue;
            }
            state = S::Plain;
            bool usable = false;
            PagePlainCorners(flat.box[b], b == 0, b == 0 ? out.mediaBox : out.cropBox, usable);
            if (b == 0) out.mediaUsable = usable;
        }
        if (flat.Has(E::kRotate)) {
            out.rotate = flat.Of(E::kRotate) == E::Kind::Number && flat.rotatePlain ? S::Plain : S::Other;
            out.rotation = flat.rotate;
        }
        return true;
    }
    COS::ObjectPtr found;
    if (!doc->PeekPageTreeEntries(rep->id, found).empty() || !found || !found->IsDictionary()) return false;
    if (rep->acceptedBy != node && ADP::PageTreeClassOf(*found) != ADP::DictionaryType::PageTreeNode) return false;
    const COS::Dictionary& dict = found->GetDictionary();
    if (const COS::ObjectPtr parent = dict.Get("Parent")) {
        out.parent = parent->IsReference() ? S::Plain : S::Other;
        if (parent->IsReference()) out.parentId = parent->GetID();
    }
    if (const COS::ObjectPtr m = dict.Get("MediaBox"))
        out.media = PagePlainBox(*m, true, out.mediaBox, out.mediaUsable) ? S::Plain : S::Other;
    if (const COS::ObjectPtr c = dict.Get("CropBox")) {
        bool usable = false;
        out.crop = PagePlainBox(*c, false, out.cropBox, usable) ? S::Plain : S::Other;
    }
    if (const COS::ObjectPtr r = dict.Get("Rotate")) {
        out.rotate = r->IsNumber() ? S::Plain : S::Other;
        if (r->IsNumber()) out.rotation = r->ToInt();
    }
    return true;
}

// The first entry a node hands down, read from the entries of the nodes up
// the Parent chain (PageReadNodeEntries) instead of loading them. pick
// answers for one node's entries: 1 found, 0 none there (go on up), -1 not
// answerable so. True with found set when the chain is answered so (found
// false: no node gives the entry); false for a chain that needs the nodes
// loaded (any other value or node, a loop, a long chain, a raise).
template <class Pick>
bool PageFlatInherited(const ADP::Memory::ObjRep* rep, Pick pick, bool& found) try {
    using S = PageNodeEntries::State;
    ADP::Memory::ObjRepPtr hold;
    std::array<COS::ObjID, 8> passed{};
    for (std::size_t depth = 0; depth < passed.size(); ++depth) {
        if (!rep) {
            found = false;
            return true;
        }
        for (std::size_t i = 0; i < depth; ++i)
            if (passed[i] == rep->id) return false;
        passed[depth] = rep->id;
        PageNodeEntries entries;
        if (!PageReadNodeEntries(rep, entries)) return false;
        const int answer = pick(entries);
        if (answer < 0) return false;
        if (answer > 0) {
            found = true;
            return true;
        }
        if (entries.parent == S::Absent) {
            rep = nullptr;
        } else if (entries.parent == S::Plain && entries.parentId.IsValid()) {
            hold = rep->document->GetObjectPtr(entries.parentId);
            rep = hold.GetRep();
            if (!rep) return false;
        } else {
            return false;
        }
    }
    return false;
} catch (const Bast::Errors&) {
    return false;  // the loaded nodes raise what there is to raise
}

// What one parent hands down to its pages, each part found when first
// needed (as GetGeometry would look it up) and kept for the next page.
struct PageInherited {
    bool set = false;
    COS::ObjID id;  // the Parent reference (invalid: no Parent entry)
    SwapablePtr<ADP::Dictionary_PageTreeNode> node;
    std::optional<std::optional<PageRect>> crop;
    std::optional<PageRect> media;
    std::optional<std::optional<std::int64_t>> rotate;

    // Each part from the nodes' flat entries where they answer for it
    // (a root of thousands of kids is not loaded for one inherited box),
    // else from the loaded nodes.
    std::optional<PageRect> Crop()
    {
        if (!crop) {
            PageRect box;
            bool found = false;
            if (PageFlatInherited(
                    node.GetRep(),
                    [&](const PageNodeEntries& e) {
                        if (e.crop == PageNodeEntries::State::Plain) box = e.cropBox;
                        return e.crop == PageNodeEntries::State::Absent ? 0 : e.crop == PageNodeEntries::State::Plain ? 1 : -1;
                    },
                    found)) {
                crop = found ? std::optional<PageRect>(box) : std::nullopt;
            } else {
                const SwapablePtr<ADP::Rectangle> typed = PageTreeNodeGetCropBoxADP(node);
                crop = typed ? std::optional<PageRect>(PageReadRect(typed)) : std::nullopt;
            }
        }
        return *crop;
    }
    PageRect Media()
    {
        if (!media) {
            PageRect box;
            bool found = false;
            if (PageFlatInherited(
                    node.GetRep(),
                    [&](const PageNodeEntries& e) {
                        if (e.media == PageNodeEntries::State::Other) return -1;
                        if (e.media == PageNodeEntries::State::Absent || !e.mediaUsable) return 0;
                        box = e.mediaBox;
                        return 1;
                    },
                    found))
                media = found ? box : PageRect{0, 0, 612, 792};
            else
                media = PageReadRect(PageTreeNodeGetMediaBoxADP(node));
        }
        return *media;
    }
    // The media box handed down as Media finds it, where the nodes' flat
    // entries answer for it; nothing where the nodes would be loaded.
    std::optional<PageRect> FlatMedia()
    {
        if (media) return media;
        PageRect box;
        bool found = false;
        if (!PageFlatInherited(
                node.GetRep(),
                [&](const PageNodeEntries& e) {
                    if (e.media == PageNodeEntries::State::Other) return -1;
                    if (e.media == PageNodeEntries::State::Absent || !e.mediaUsable) return 0;
                    box = e.mediaBox;
                    return 1;
                },
                found))
            return std::nullopt;
        media = found ? box : PageRect{0, 0, 612, 792};
        return media;
    }
    // The Rotate handed down, where a node gives one.
    std::optional<std::int64_t> GivenRotate()
    {
        if (!rotate) {
            using S = PageNodeEntries::State;
            std::int64_t value = 0;
            bool found = false;
            const auto pick = [&](const PageNodeEntries& e) {
                if (e.rotate == S::Plain) value = e.rotation;
                return e.rotate == S::Absent ? 0 : e.rotate == S::Plain ? 1 : -1;
            };
            if (PageFlatInherited(node.GetRep(), pick, found)) {
                rotate = found ? std::optional<std::int64_t>(value) : std::nullopt;
                return *rotate;
            }
            const SwapablePtr<ADP::Integer> r = InheritedFromNode(
                node, [](ADP::Dictionary_PageTreeNode& n) { return SwapablePtr<ADP::Integer>(n.rotate); },
                "Corvane::Varn::DAL::PageGetRotateADP");
            rotate = r ? std::optional<std::int64_t>(r->value) : std::nullopt;
        }
        return *rotate;
    }
    std::int64_t Rotate() { return GivenRotate().value_or(0); }
};

// The own entries of a plain page: an unchanged page of the file, not
// loaded, that the page list saw pass the page class test; its boxes four
// direct numbers, its Rotate a direct number, no UserUnit, its Parent a
// reference. The entries come held flat where the store vouches for them
// so, else as a dictionary of them; parent is set to what the page's parent
// hands down. False for any other page; what it reads on the way may raise.
bool PageReadPlainOwn(const SwapablePtr<ADP::Dictionary_Page>& page, PageInherited& parent, PagePlainEntries& own)
{
    const ADP::Memory::ObjRep* rep = page.GetRep();
    ADP::Document* doc = rep ? rep->document : nullptr;
    if (!doc || page.IsLoaded() || rep->modified || !rep->id.IsValid() ||
        rep->acceptedBy != &ADP::Detail::kCheckTag<ADP::Dictionary_Page>)
        return false;
    COS::PageTreeEntries spare;
    COS::ObjectPtr found;
    if (const COS::PageTreeEntries* flat = doc->PeekFlatPageTreeEntries(rep->id, spare)) {
        if (!PageFlatEntries(*flat, own)) return false;
    } else {
        if (!doc->PeekPageTreeEntries(rep->id, found).empty() || !found || !found->IsDictionary()) return false;
        const COS::Dictionary& dict = found->GetDictionary();
        if (dict.Get("UserUnit")) return false;
        const COS::ObjectPtr parentValue = dict.Get("Parent");
        if (parentValue && !parentValue->IsReference()) return false;
        own.parentId = parentValue ? parentValue->GetID() : COS::ObjID();
        if (const COS::ObjectPtr m = dict.Get("MediaBox"); m && !PagePlainBox(*m, true, own.media, own.ownMedia))
            return false;
        if (const COS::ObjectPtr c = dict.Get("CropBox"); c && !PagePlainBox(*c, false, own.crop, own.ownCrop))
            return false;
        if (const COS::ObjectPtr r = dict.Get("Rotate")) {
            if (!r->IsNumber()) return false;
            own.ownRotate = r->ToInt();
        }
    }
    if (!parent.set || !(parent.id == own.parentId)) {
        PageInherited fresh;
        fresh.id = own.parentId;
        if (found) {
            Detail::ReadPageParentEntry(*doc, found->GetDictionary(), fresh.node);
        } else {
            // The Parent entry alone, as the dictionary of the entries holds it.
            COS::Dictionary entries;
            if (own.parentId.IsValid()) entries.Set("Parent", COS::NewObject(own.parentId));
            Detail::ReadPageParentEntry(*doc, entries, fresh.node);
        }
        fresh.set = true;
        parent = std::move(fresh);
    }
    return true;
}

// GetGeometry of a plain page from those entries. False for any other page,
// and when anything on the way raises: GetGeometry then reads it.
bool PageReadPlainGeometry(const SwapablePtr<ADP::Dictionary_Page>& page, PageInherited& parent, Page::Geometry& g)
{
    try {
        PagePlainEntries own;
        if (!PageReadPlainOwn(page, parent, own)) return false;
        if (own.ownCrop) {
            g.cropBox = own.crop;
        } else if (const std::optional<PageRect> inherited = parent.Crop()) {
            g.cropBox = *inherited;
        } else {
            g.cropBox = own.ownMedia ? own.media : parent.Media();
        }
        // The media box to clip to where the entries give it without loading
        // a node (a chain the flat read cannot answer keeps the crop box).
        std::optional<PageRect> media;
        if (own.ownMedia) media = own.media;
        else media = parent.FlatMedia();
        if (!media && !(g.cropBox.x1 > g.cropBox.x0 && g.cropBox.y1 > g.cropBox.y0)) return false;
        g.shownBox = media ? Page::ShownBoxOf(g.cropBox, *media) : g.cropBox;
        g.userUnit = 1;
        const std::int64_t rotate = own.ownRotate ? *own.ownRotate : parent.Rotate();
        g.rotation = PageRotation(static_cast<std::int16_t>(ADP::NormalizeRotation(rotate)), true);
        return true;
    } catch (const Bast::Errors&) {
        parent = PageInherited();
        return false;
    }
}

}  // namespace

Page::Page(std::shared_ptr<Core> c, PageHandle p) : core(std::move(c)), page(std::move(p))
{
    if (!core || !page) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Page::Page");
}

Page::~Page()
{
    page.Reset();
    core.reset();
}

void Page::RequirePage(const char* function) const
{
    if (!page) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, function);
}

bool Page::operator==(const Page& other) const
{
    RequirePage("Corvane::Varn::DAL::Page::operator ==");
    other.RequirePage("Corvane::Varn::DAL::Page::operator ==");
    return page == other.page;
}

std::uint32_t Page::GetPageNo() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::GetPageNo";
    RequirePage(fn);
    const std::uint32_t n = core->GetPageNumber(page.GetRep());
    if (n == 0) {
        const bool indirect = page.IsIndirect();
        const COS::ObjID id = indirect ? page.GetObjID() : COS::ObjID();
        CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)),
                      Bast::ToWStr(static_cast<unsigned>(id.generation)));
    }
    return n;
}

double Page::GetUserUnit() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetUserUnit");
    Detail::PageSizeReader reader(page);
    return PageReadUserUnit(reader);
}

PageRect Page::GetMediaBox() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetMediaBox");
    return PageReadMediaBox(page);
}

PageRect Page::GetCropBox() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetCropBox");
    Detail::PageSizeReader reader(page);
    return PageReadCropBox(reader);
}

PageRect Page::GetShownBox() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetShownBox");
    Detail::PageSizeReader reader(page);
    const PageRect crop = PageReadCropBox(reader);
    return ShownBoxOf(crop, PageReadMediaBox(reader));
}

PageRect Page::ShownBoxOf(const PageRect& crop, const PageRect& media)
{
    PageRect r;
    r.x0 = std::max(crop.x0, media.x0), r.y0 = std::max(crop.y0, media.y0);
    r.x1 = std::min(crop.x1, media.x1), r.y1 = std::min(crop.y1, media.y1);
    // A crop box of no area (or none in common with the media box) shows
    // nothing a reader could draw: the media box is shown instead.
    return r.x1 > r.x0 && r.y1 > r.y0 ? r : media;
}

PageRotation Page::GetRotation() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetRotation");
    Detail::PageSizeReader reader(page);
    return PageReadRotation(reader);
}

Page::Geometry Page::GetGeometry() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetGeometry");
    return PageReadGeometry(page);
}

void Page::Render(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t colourKind,
                  const std::vector<double>& background, bool flag, std::int64_t stride, const PageRect& pageBox,
                  const PageRect& area, PageRotation rotation, std::int32_t mode, const void* options, std::int32_t,
                  void* monitor, RenderWarnings* warnings, Bast::ProgressMonitor* progress) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::Render";
    Core::AutoContentRelease guard(core);
    const std::shared_ptr<Content> content = core->GetContent(page);
    if (stride < INT32_MIN || stride > INT32_MAX) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(stride));
    // The catalog gives the page's default colour spaces before anything is
    // drawn: one that cannot be read fails the page here, before its raster
    // is set up and cleared (a big page's raster is most of such a failure).
    if (const auto& catalog = core->GetCatalog()) static_cast<void>(*catalog);
    const double box[4] = {pageBox.x0, pageBox.y0, pageBox.x1, pageBox.y1};
    Rendering::Renderer renderer(static_cast<unsigned char*>(buffer), width, height, colourKind, background, flag,
                                 static_cast<std::int32_t>(stride), box);
    const Rendering::Renderer::RenderOptions defaults;
    const auto* opts = options ? static_cast<const Rendering::Renderer::RenderOptions*>(options) : &defaults;
    const std::int16_t angle = rotation.Get();
    const std::uint16_t turn = static_cast<std::uint16_t>(angle < 0 ? angle + 360 : angle);
    // Resources that cannot be read as a dictionary (a stream, say) are no
    // resources: the content still draws what needs none, with a warning.
    ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> resources;
    Bast::Errors unusable;
    try {
        resources = content->GetResources();
        if (resources) static_cast<void>(*resources);
    } catch (const Bast::Errors& e) {
        resources = {};
        unusable = e;
    }
    renderer.Render(core, {area.x0, area.y0, area.x1, area.y1}, turn, mode, content->GetOperators(), resources, opts,
                    static_cast<Rendering::Renderer::Monitor*>(monitor), progress);
    if (warnings) {
        warnings->records = unusable;
        const Bast::Errors& drawn = renderer.Warnings();
        warnings->records.insert(warnings->records.end(), drawn.begin(), drawn.end());
        warnings->count = renderer.WarningCount() + unusable.size();
    }
}

std::vector<PageGeometryRead> ReadPageGeometries(const std::vector<SwapablePtr<ADP::Dictionary_Page>>& pages)
{
    std::vector<PageGeometryRead> out(pages.size());
    PageInherited parent;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (PageReadPlainGeometry(pages[i], parent, out[i].geometry)) continue;
        try {
            // As a Page made for the handle would answer.
            if (!pages[i]) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Page::Page");
            out[i].geometry = PageReadGeometry(pages[i]);
        } catch (const Bast::Errors& e) {
            out[i].geometry = Page::Geometry();
            out[i].errors = e;
        }
    }
    return out;
}

std::vector<std::optional<PagePlainSizes>> ReadPlainPageSizes(const std::vector<SwapablePtr<ADP::Dictionary_Page>>& pages)
{
    std::vector<std::optional<PagePlainSizes>> out(pages.size());
    PageInherited parent;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        try {
            PagePlainEntries own;
            if (!PageReadPlainOwn(pages[i], parent, own)) continue;
            PagePlainSizes sizes;
            sizes.crop = own.ownCrop ? std::optional<PageRect>(own.crop) : parent.Crop();
            sizes.media = own.ownMedia ? own.media : parent.Media();
            sizes.rotate = own.ownRotate ? own.ownRotate : parent.GivenRotate();
            out[i] = sizes;
        } catch (const Bast::Errors&) {
            parent = PageInherited();  // the page is read through its typed dictionary
        }
    }
    return out;
}

FitMatrix CreateScaleRotateFitMtx(const PageRect& box, PageRotation rotation, double sx, double sy)
{
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    switch (rotation.Get()) {
    case 0:
        return FitMatrix(sx, 0, 0, sy, 0, 0);
    case 90:
        return FitMatrix(0, -sx, sy, 0, 0, h);
    case 180:
        return FitMatrix(-sx, 0, 0, -sy, w, h);
    case 270:
        return FitMatrix(0, sx, -sy, 0, w, 0);
    default:
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::CreateScaleRotateFitMtx",
                      Bast::ToWStr(static_cast<int>(rotation.Get())));
    }
}

double InvertRotationAngle(double angle)
{
    if (!std::isfinite(angle)) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::InvertRotationAngle");
    double r = 360 - angle;
    if (r >= 360) r = std::fmod(r, 360);
    return r;
}

double NormalizeAngle(double angle, bool keep)
{
    if (!std::isfinite(angle)) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::NormalizeAngle");
    double r = std::fmod(keep ? angle : 360 - angle, 360);
    if (r < 0) r += 360;
    if (r >= 360) r -= 360;  // a tiny negative value rounds up to 360
    return r;
}

namespace {

PageRect PageReadMediaBox(Detail::PageSizeReader& reader, PageInherited& parent);

PageRect PageReadCropBox(Detail::PageSizeReader& reader)
{
    using E = Detail::PageSizeEntries;
    const E& p = reader.Read("Corvane::Varn::DAL::PageGetCropBoxADP", E::kCropBox | E::kParent);
    std::array<double, 4> values{};
    if (ADP::ReadPageBox(p.cropBox, false, values)) return PageReadRect(p.cropBox);
    PageInherited parent;
    parent.node = p.parent;
    if (const std::optional<PageRect> inherited = parent.Crop()) return *inherited;
    return PageReadMediaBox(reader, parent);
}

// The media box in force; parent holds what the page's Parent hands down
// (the same node the page's entries name).
PageRect PageReadMediaBox(Detail::PageSizeReader& reader, PageInherited& parent)
{
    using E = Detail::PageSizeEntries;
    const E& p = reader.Read("Corvane::Varn::DAL::PageGetMediaBoxADP", E::kMediaBox | E::kParent);
    std::array<double, 4> values{};
    if (ADP::ReadPageBox(p.mediaBox, true, values)) return PageReadRect(p.mediaBox);
    parent.node = p.parent;
    return parent.Media();
}

PageRect PageReadMediaBox(Detail::PageSizeReader& reader)
{
    PageInherited parent;
    return PageReadMediaBox(reader, parent);
}

PageRect PageReadMediaBox(const SwapablePtr<ADP::Dictionary_Page>& page)
{
    Detail::PageSizeReader reader(page);
    return PageReadMediaBox(reader);
}

PageRotation PageReadRotation(Detail::PageSizeReader& reader)
{
    using E = Detail::PageSizeEntries;
    const E& p = reader.Read("Corvane::Varn::DAL::PageGetRotateADP", E::kRotate | E::kParent);
    std::int64_t value = 0;
    if (p.rotate) {
        value = p.rotate->value;
    } else {
        PageInherited parent;
        parent.node = p.parent;
        value = parent.Rotate();
    }
    return PageRotation(static_cast<std::int16_t>(ADP::NormalizeRotation(value)), true);
}

}  // namespace

}  // namespace Corvane::Varn::DAL
