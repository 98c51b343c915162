// The page's annotations: its top-level ones as annotation objects, and the
// annotations a user adds.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/CaretAnnotation.h"
#include "varn/dal/Core.h"
#include "varn/dal/FileAttachmentAnnotation.h"
#include "varn/dal/FreeTextAnnotation.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/Page.h"
#include "varn/dal/RotationAngle.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/TextAnnotation.h"
#include "varn/dal/TextMarkup.h"
#include "varn/dal/WatermarkAnnotation.h"

namespace Corvane::Varn::DAL {

namespace {

// Raises ERR_WRONG_PARAM unless all four coordinates are finite and the corners are strictly
// ordered, so a rectangle without width or height is refused too.
void PageRequireRect(const PageRect& r, const char* fn)
{
    // The finiteness tests are needed beside the comparisons: a box from minus to plus infinity is
    // correctly ordered and would pass them. NaN fails both kinds of test.
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1) ||
        !(r.x0 < r.x1) || !(r.y0 < r.y1))
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

// Called after the other argument checks and before a dictionary is made, so a refused name leaves
// the page as it was.
void PageRequireName(const Page::PageHandle& page, const std::wstring& name, const char* fn)
{
    // A taken name is reported with the name as error data, before its text is examined by
    // RequirePdfText.
    if (!AnnotIsNameUnique(page, name)) CORVANE_THROW(ERR_WRONG_PARAM, fn, name);
    RequirePdfText(name, fn);
}

// Makes the annotation in a new dictionary of the page; a constructor that
// fails leaves neither the dictionary in Annots nor its object in the store.
template <class T, class Make>
std::shared_ptr<T> PageAddRoot(const Page& page, Make make)
{
    // From here on the dictionary is both in the store and in Annots, so any exception out of make
    // has to undo two things. That is why callers finish their checks and text searches before
    // they come here.
    const Page::AnnotHandle dict = page.NewAnnotDictionary();
    try {
        // make runs at once, inside this call, so the callers' lambdas may capture their arguments
        // by reference.
        return make(dict);
    } catch (...) {
        // A removal that fails with Bast::Errors is swallowed here, so that the store is still
        // cleaned and the caller sees the constructor's error, not the one from the clean-up.
        try {
            PageRemoveAnnot(page.GetHandle(), dict);
        } catch (const Bast::Errors&) {
        }
        // Annots gives up its entry first and the object goes second, so that the array is not
        // left pointing at a deleted object.
        page.GetCore()->GetStore().DeleteObject(dict);
        // The inner handler has ended by now, so this rethrows the exception that make raised,
        // with its type unchanged.
        throw;
    }
}

// The points of the quadrilaterals under r, in the classes' order.
template <class T>
std::shared_ptr<T> PageAddTextMarkup(const Page& page, const PageRect& r, bool useText, const std::wstring& name,
                                     const char* fn)
{
    // Both checks come before the text search: it refuses an empty rectangle itself, but not an
    // infinite one, and knows nothing of the name.
    PageRequireRect(r, fn);
    PageRequireName(page.GetHandle(), name, fn);
    std::vector<Page::QuadPoint> points;
    std::vector<Page::QuadExtent> extents;
    // Reading the page's text can raise errors of its own. It happens while no dictionary exists
    // yet, so nothing has to be taken back.
    page.GetAnnotQuadPoints(r, useText, points, extents);
    TextMarkupAnnotation::Points quads(points.begin(), points.end());
    QuadPairs pairs(extents.begin(), extents.end());
    // Extents count only when there is one for each quadrilateral: 8 points go with 2 pairs. When
    // the rectangle itself stands in for missing text, 4 points come with no pair and the
    // annotation gets an empty list.
    if (pairs.size() != quads.size() / 4) pairs.clear();
    return PageAddRoot<T>(page, [&](const Page::AnnotHandle& dict) {
        return std::make_shared<T>(page.GetCore(), dict, page.GetHandle(), quads, pairs, name);
    });
}

}  // namespace

// Works in two passes: the first marks repeated entries, the second builds an object for each
// remaining root annotation. An entry that fails with Bast::Errors costs only itself, and the loop
// goes on.
std::vector<std::shared_ptr<Annotation>> Page::GetRootAnnotations(Bast::Errors* problems) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::GetRootAnnotations";
    RequirePage(fn);
    std::vector<std::shared_ptr<Annotation>> out;
    const auto annots = page->annots;
    if (!annots) return out;
    // items below is a reference into the array's own storage, and the loop reads other objects
    // while using it, so page and array stay locked until the function returns.
    ADP::Memory::AutoLockPtr pinPage(page);
    ADP::Memory::AutoLockPtr pinArray(annots);
    // An annotation Annots holds twice is one annotation: the later entries
    // of a dictionary are marked once, from the entries sorted by dictionary
    // (two allocations for the whole list, however long it is).
    const auto& items = annots->items;
    // Pairs of dictionary identity and array position. For entries A, B, A the sorted list holds
    // A0 and A2 side by side (B1 before or after them), so position 2 is marked and position 0 is
    // kept.
    std::vector<std::pair<const void*, std::size_t>> byRep;
    byRep.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].second) byRep.emplace_back(items[i].second.GetRep(), i);
    // Sorting by identity and then by position puts the earliest entry of a dictionary at the head
    // of its run. The loop below marks everything but that head, which keeps the Annots order of
    // first appearances.
    std::sort(byRep.begin(), byRep.end());
    std::vector<bool> repeated(items.size(), false);
    for (std::size_t k = 1; k < byRep.size(); ++k)
        if (byRep[k].first == byRep[k - 1].first) repeated[byRep[k].second] = true;
    out.reserve(byRep.size());
    // Counts from 1 and is raised before any continue, so it also counts entries that are skipped.
    // Error data carries this number, while repeated is read at index - 1.
    std::size_t index = 0;
    for (const auto& item : items) {
        ++index;
        if (!item.second) {
            // Neither a widget nor an annotation the store could read.
            if (!item.first && problems)
                problems->emplace_back(ToErrorInfo(ERR_PDF_STRUCTURE), fn, __LINE__,
                                       Bast::ToWStr(static_cast<unsigned long>(index)));
            continue;
        }
        const AnnotHandle& h = item.second;
        // A repeat is dropped silently: it is not added to problems.
        if (repeated[index - 1]) continue;
        // The outer try covers the root test and the plain Annotation fallback; their errors go to
        // problems. The inner one covers Create alone, whose error is dropped because the fallback
        // still yields an object.
        try {
            if (!AnnotIsRoot(h)) continue;
            std::shared_ptr<Annotation> made;
            try {
                made = Annotation::Create(core, page, h);
            } catch (const Bast::Errors&) {
                // No class takes it (or its class refuses it): its common
                // entries and appearance still show.
                made = std::make_shared<Annotation>(h, page, core);
            }
            out.push_back(std::move(made));
        } catch (const Bast::Errors& e) {
            if (problems) problems->insert(problems->end(), e.begin(), e.end());
        }
    }
    return out;
}

Page::AnnotHandle Page::NewAnnotDictionary() const
{
    RequirePage("Corvane::Varn::DAL::Page::NewAnnotDictionary");
    // The page is set before the object is registered, and Annots receives it last, so the array
    // gets an entry that the store already knows. A caller that cannot complete the annotation
    // must undo both steps, as PageAddRoot does.
    AnnotHandle dict;
    dict.New();
    dict->page = page;
    core->GetStore().AddNewObject(dict);
    PageAddAnnot(page, dict);
    return dict;
}

// The pattern of the methods below: page, rectangle, own arguments, name, and only then
// PageAddRoot, whose lambda builds the object on the new dictionary.
std::shared_ptr<StickyNote> Page::AddRootStickyNote(const PageRect& rect, const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootStickyNote";
    RequirePage(fn);
    PageRequireRect(rect, fn);
    PageRequireName(page, name, fn);
    return PageAddRoot<StickyNote>(*this, [&](const AnnotHandle& dict) {
        return std::make_shared<StickyNote>(core, dict, page, AnnotRect(rect.x0, rect.y0, rect.x1, rect.y1), name);
    });
}

std::shared_ptr<Link> Page::AddRootLink(const PageRect& rect, bool useText, const std::shared_ptr<Action>& action,
                                        const std::shared_ptr<Destination>& destination,
                                        const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootLink";
    RequirePage(fn);
    PageRequireRect(rect, fn);
    // Exactly one of the two must be given. Both set or both null make the two flags equal and
    // raise the error.
    if (static_cast<bool>(action) == static_cast<bool>(destination)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    PageRequireName(page, name, fn);
    std::vector<QuadPoint> points;
    // This form takes no extents and therefore also finds images, so with useText a link drawn
    // over a picture gets the picture's box as a quadrilateral.
    GetAnnotQuadPoints(rect, useText, points);
    const Link::Points quads(points.begin(), points.end());
    return PageAddRoot<Link>(*this, [&](const AnnotHandle& dict) {
        return std::make_shared<Link>(core, dict, page, quads, action, destination, name);
    });
}

// The four markup methods differ in class and in the function name reported with errors;
// PageAddTextMarkup does the rest. RequirePage comes first because the helper uses the page handle
// straight away.
std::shared_ptr<Highlight> Page::AddRootHighlight(const PageRect& rect, bool useText, const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootHighlight";
    RequirePage(fn);
    return PageAddTextMarkup<Highlight>(*this, rect, useText, name, fn);
}

std::shared_ptr<Underline> Page::AddRootUnderline(const PageRect& rect, bool useText, const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootUnderline";
    RequirePage(fn);
    return PageAddTextMarkup<Underline>(*this, rect, useText, name, fn);
}

std::shared_ptr<Squiggly> Page::AddRootSquiggly(const PageRect& rect, bool useText, const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootSquiggly";
    RequirePage(fn);
    return PageAddTextMarkup<Squiggly>(*this, rect, useText, name, fn);
}

std::shared_ptr<StrikeOut> Page::AddRootStrikeOut(const PageRect& rect, bool useText, const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootStrikeOut";
    RequirePage(fn);
    return PageAddTextMarkup<StrikeOut>(*this, rect, useText, name, fn);
}

std::shared_ptr<FileAttachment> Page::AddRootFileAttachment(const PageRect& rect, const std::wstring& path,
                                                            const std::wstring& description,
                                                            const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootFileAttachment";
    RequirePage(fn);
    PageRequireRect(rect, fn);
    // Tested ahead of the name, so with an empty path and a taken name the path error is the one
    // reported, without data.
    if (path.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    PageRequireName(page, name, fn);
    // Anything the constructor raises over the path or the description arrives after the
    // dictionary was added, and PageAddRoot takes it out again.
    return PageAddRoot<FileAttachment>(*this, [&](const AnnotHandle& dict) {
        return std::make_shared<FileAttachment>(core, dict, page, AnnotRect(rect.x0, rect.y0, rect.x1, rect.y1), path,
                                                description, name);
    });
}

namespace {

// Copies the corners in the same order, lower-left then upper-right; the callers have already
// checked them with PageRequireRect.
AnnotRect PageAnnotRect(const PageRect& r) { return AnnotRect(r.x0, r.y0, r.x1, r.y1); }

}  // namespace

std::shared_ptr<FreeText> Page::AddRootFreeText(const PageRect& rect, const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootFreeText";
    RequirePage(fn);
    PageRequireRect(rect, fn);
    PageRequireName(page, name, fn);
    return PageAddRoot<FreeText>(*this, [&](const AnnotHandle& dict) {
        return std::make_shared<FreeText>(core, dict, page, PageAnnotRect(rect), name);
    });
}

std::shared_ptr<Stamp> Page::AddRootStamp(const PageRect& rect, const std::string& icon, const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootStamp";
    RequirePage(fn);
    PageRequireRect(rect, fn);
    PageRequireName(page, name, fn);
    // icon is handed on as given. If the constructor refuses it, PageAddRoot undoes the addition.
    return PageAddRoot<Stamp>(*this, [&](const AnnotHandle& dict) {
        return std::make_shared<Stamp>(core, dict, page, PageAnnotRect(rect), icon, name);
    });
}

std::shared_ptr<Caret> Page::AddRootCaret(const PageRect& rect, std::int32_t symbol, const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootCaret";
    RequirePage(fn);
    PageRequireRect(rect, fn);
    PageRequireName(page, name, fn);
    return PageAddRoot<Caret>(*this, [&](const AnnotHandle& dict) {
        // The number becomes a flag here: 1 asks for the paragraph symbol, and any other value,
        // such as 0 or 2, counts as none.
        return std::make_shared<Caret>(core, dict, page, PageAnnotRect(rect), symbol == 1, name);
    });
}

std::shared_ptr<Watermark> Page::AddRootWatermark(const PageRect& rect, const std::shared_ptr<Image>& image, double width,
                                                  double height, const RotationAngle& angle,
                                                  const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootWatermark";
    RequirePage(fn);
    PageRequireRect(rect, fn);
    PageRequireName(page, name, fn);
    // image, width, height and angle are not examined here. An error over them can come only from
    // the constructor, when the dictionary is already in Annots, so the clean-up in PageAddRoot
    // matters for this call.
    return PageAddRoot<Watermark>(*this, [&](const AnnotHandle& dict) {
        return std::make_shared<Watermark>(core, dict, page, PageAnnotRect(rect), image, width, height, angle, name);
    });
}

// The text form of the watermark. It reports errors under the same function name as the image
// form, so the two cannot be told apart by that name.
std::shared_ptr<Watermark> Page::AddRootWatermark(const PageRect& rect, const std::wstring& text,
                                                  const std::shared_ptr<Font>& font, double fontSize, std::uint8_t red,
                                                  std::uint8_t green, std::uint8_t blue, std::int32_t alignment,
                                                  double lineSpacing, const RotationAngle& angle,
                                                  const std::wstring& name) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::AddRootWatermark";
    RequirePage(fn);
    PageRequireRect(rect, fn);
    PageRequireName(page, name, fn);
    // The three colour bytes are packed into one ColorRGB, while alignment and line spacing go to
    // the constructor unchecked, with PageAddRoot undoing the addition on failure.
    return PageAddRoot<Watermark>(*this, [&](const AnnotHandle& dict) {
        return std::make_shared<Watermark>(core, dict, page, PageAnnotRect(rect), text, font, fontSize,
                                           Annotation::ColorRGB(red, green, blue), alignment, lineSpacing, angle, name);
    });
}

}  // namespace Corvane::Varn::DAL
