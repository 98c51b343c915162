#include "varn/dal/TextAnnotation.h"

#include "varn/Errors.h"

namespace Corvane::Varn::DAL {

namespace {

constexpr std::uint32_t kNoteFixedFlags = 24;  // NoZoom, NoRotate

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
    annot->flags = kNoteFixedFlags;
    BuildFirstAppearance();
}

StickyNote::~StickyNote() = default;

std::uint32_t StickyNote::GetFlags() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetFlags");
    return annot->flags | kNoteFixedFlags;
}

void StickyNote::SetFlags(std::uint32_t flags)
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::SetFlags");
    const std::uint32_t v = flags | kNoteFixedFlags;
    if (annot->flags == v) return;
    Touch();
    annot->flags = v;
    SetModificationDate();
}

}  // namespace Corvane::Varn::DAL
