/*
 * Keeps two flag bits set on sticky notes and can replace a note's look with an empty form.
 * Reading the flags adds the bits to the result and leaves the dictionary alone; setting them
 * writes the bits too, and is skipped when nothing would change. Blanking works in a fixed order:
 * the old forms to drop are gathered while the old appearance can still be read, the new form is
 * built and added to the store, and the old objects are deleted last.
 */
#include "varn/dal/TextAnnotation.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/dal/AnnotDrawing.h"
#include "varn/dal/Core.h"

namespace Corvane::Varn::DAL {

namespace {

constexpr std::uint32_t kNoteFixedFlags = 24;  // NoZoom, NoRotate
// A new note prints, as every other new annotation does.
constexpr std::uint32_t kNewNoteFlags = 28;  // Print, NoZoom, NoRotate

const IconAnnotation::Names kStickyNoteNames{
    "Corvane::Varn::DAL::StickyNote::GetIcon",       "Corvane::Varn::DAL::StickyNote::SetIcon",
    "Corvane::Varn::DAL::StickyNote::SetColor",      "Corvane::Varn::DAL::StickyNote::SetOpacity",
    "Corvane::Varn::DAL::StickyNote::RenderMissing", "Corvane::Varn::DAL::StickyNote::CreateAppStm",
    "Corvane::Varn::DAL::StickyNote::UpdateAppStm"};

}  // namespace

StickyNote::StickyNote(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : IconAnnotation(std::move(a), std::move(p), std::move(c), ADP::Text, kStickyNoteNames,
                     "Corvane::Varn::DAL::StickyNote::StickyNote")
{
}

StickyNote::StickyNote(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect,
                       const std::wstring& name)
    : IconAnnotation(std::move(c), std::move(a), std::move(p), ADP::Text, rect, name, kStickyNoteNames)
{
    annot->flags = kNewNoteFlags;
    BuildFirstAppearance();
}

StickyNote::~StickyNote() = default;

std::uint32_t StickyNote::GetFlags() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetFlags");
    // An F of 4 in the dictionary is reported as 28, but stays 4 there until a set stores it.
    return annot->flags | kNoteFixedFlags;
}

void StickyNote::SetFlags(std::uint32_t flags)
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::SetFlags");
    const std::uint32_t v = flags | kNoteFixedFlags;
    // Compared with the fixed bits added: on a note whose F is 28, setting 4 also gives 28 and
    // returns without a new modification date.
    if (annot->flags == v) return;
    Touch();
    annot->flags = v;
    SetModificationDate();
}

void StickyNote::SetBlankAppearance()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::StickyNote::SetBlankAppearance";
    RequireOwn(fn);
    const AnnotRect r = GetRect();
    const double w = r.x1 - r.x0, h = r.y1 - r.y0;
    // The negated comparisons refuse NaN as well as zero and negative sizes, so the form's box has
    // an area.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    ADP::Document& store = core->GetStore();
    // What the old appearance held that no other annotation draws.
    std::vector<FormHandle> dropped;
    if (annot->appearance) {
        const std::unordered_set<const void*> shared = AnnotDraw::FormsOfOthers(page, annot);
        const auto ap = annot->appearance.operator->();
        for (const auto* entry : {&ap->normal, &ap->rollover, &ap->down}) {
            const auto f = entry->Get<ADP::Stream_XObject_Form>();
            // A direct form is no object of the store, so there is nothing to delete for it.
            if (f && f.IsIndirect() && !shared.count(f.GetRep())) dropped.push_back(f);
        }
    }
    FormHandle form;
    form.New();
    {
        const auto f = form.operator->();
        f->bbox = {0, 0, w, h};
        f->SetData(std::string());
    }
    store.AddNewObject(form);
    Touch();
    // A direct appearance dictionary has no object to delete; New alone replaces it.
    if (annot->appearance.IsIndirect()) store.DeleteObject(annot->appearance);
    annot->appearance.New();
    annot->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
    for (const FormHandle& f : dropped)
        if (f.GetRep() != form.GetRep()) store.DeleteObject(f);
}

}  // namespace Corvane::Varn::DAL
