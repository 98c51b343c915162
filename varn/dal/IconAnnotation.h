#pragma once
// Markup annotations shown as an icon: sticky notes and file attachments.
// The icon is the content of page 1 of an icon document of the data folders
// ("Annots/<Subtype>-<icon>-N.pdf"); its appearance stream is that content
// recoloured and faded. One rule recolours it: with a colour, every fill
// colour becomes the colour and every closed, stroked outline ("h" then "S"
// or "s") is filled even-odd too; without one, every fill becomes a closed
// outline. Colour, opacity and icon changes edit the stored appearances in
// place where the rule or the graphics states can, and rebuild or drop them
// where they cannot.

#include <cstdint>
#include <memory>
#include <string>

#include "varn/dal/MarkupAnnotation.h"

namespace Corvane::Varn::DAL {

class IconAnnotation : public MarkupAnnotation {
public:
    // The qualified names of the operations, per class (static text).
    struct Names {
        const char* getIcon;
        const char* setIcon;
        const char* setColor;
        const char* setOpacity;
        const char* renderMissing;
        const char* createAppStm;
        const char* updateAppStm;
    };

    ~IconAnnotation() override;

    // Name, or the subtype's default when absent.
    std::string GetIcon() const;
    // Rebuilds the normal appearance (the On state of a state dictionary)
    // with the icon, drops Off, rollover and down appearances, then stores
    // Name. The icon document is looked up before anything changes.
    void SetIcon(const std::string& icon);
    void SetColor(const ColorRGB& color) override;
    void SetOpacity(double opacity) override;
    // Draws the icon for the kind onto the target, recoloured; false when no
    // icon document is found.
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t kind, const AnnotRect* area,
                       const AnnotRotation* rotation) override;

    // A new indirect form: the icon's content recoloured, BBox its media
    // box, and for an opacity other than 1 an ExtGState GS0 set first.
    // ERR_WRONG_PARAM for an opacity outside 0..1 before anything is made.
    FormHandle CreateAppStm(const std::string& icon, const ColorRGB& color, double opacity) const;
    // The recolouring rule on a stored form and the forms it draws; true
    // when a paint operator changed (the form is then rewritten). A form
    // another annotation of the page also draws is copied first (slot then
    // names the copy); a form already on the descent is not entered again.
    bool UpdateAppStm(FormHandle& slot, const ColorRGB& color);
    // The opacity on a stored form: the CA and ca of its graphics states,
    // else a new GS0 set first. Opacity 1 on a form whose graphics states
    // carry no opacity succeeds with nothing to do.
    bool UpdateAppStm(FormHandle& slot, double opacity);
    // The rule in memory; true when a paint operator changed.
    bool UpdateAppStm(ADP::Content::Operators& ops, const ColorRGB& color) const;

protected:
    IconAnnotation(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core, ADP::AnnotationSubtype own,
                   const Names& names, const char* ctorName);
    // The markup base's new annotation (opacity 1); the caller builds the
    // first appearance with BuildFirstAppearance.
    IconAnnotation(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, ADP::AnnotationSubtype own,
                   const AnnotRect& rect, const std::wstring& name, const Names& names);
    // A new AP whose N is CreateAppStm of the current icon, colour, opacity.
    void BuildFirstAppearance();
    // ERR_OBJECT_NOT_FOUND without a dictionary, ERR_INCONSISTENCY (subtype
    // as data) for another subtype.
    void RequireOwn(const char* fn) const;
    const Names& names;

private:
    struct EditRun;
    enum class Change { Color, Opacity, Icon };
    bool UpdateColorIn(FormHandle& slot, const ColorRGB& color, EditRun& run, std::size_t depth);
    bool UpdateOpacityIn(FormHandle& slot, double opacity, EditRun& run);
    void EditAppearances(Change change, const ColorRGB& color, double opacity, const std::string& icon);

    ADP::AnnotationSubtype own;
};

}  // namespace Corvane::Varn::DAL
