#pragma once
// Sticky notes (subtype Text): an icon on the page standing for a comment.
// A note never zooms or turns with the page (NoZoom and NoRotate are always
// on), and its appearance follows its icon, colour and opacity.

#include <memory>
#include <string>

#include "varn/dal/IconAnnotation.h"

namespace Corvane::Varn::DAL {

class StickyNote final : public IconAnnotation {
public:
    // ERR_WRONG_PARAM (subtype as data) over a dictionary of another subtype.
    StickyNote(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // A new note: the markup base's entries, F 28 (Print, NoZoom, NoRotate)
    // and an appearance of the icon "Note" without colour.
    StickyNote(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
               const std::wstring& name);
    ~StickyNote() override;

    // F with NoZoom and NoRotate set.
    std::uint32_t GetFlags() const override;
    // Stores flags with NoZoom and NoRotate set; nothing when F holds that.
    void SetFlags(std::uint32_t flags) override;
    // The note draws nothing: AP holds one normal appearance, an empty form
    // of the note's size (a reply, which stands in its note's thread and
    // not on the page; readers that draw notes without AP from their icon
    // draw this one as it is). The form it replaces goes when no other
    // annotation of the page draws it.
    void SetBlankAppearance();
};

}  // namespace Corvane::Varn::DAL
