#pragma once
// The four text-markup annotations: the highlight fills its quadrilaterals,
// the underline, squiggly and strike-out stroke a line along, above or
// through each. Each builds its own appearance stream (a form with one
// ExtGState GS0 carrying the opacity) and draws itself from its entries
// when it has none.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varn/dal/MarkupAnnotation.h"

namespace Corvane::Varn::DAL {

// One pair per quadrilateral from the page's text search (the strike-out
// takes the line's height from the second number, as a fraction of the
// quadrilateral's height, where the two differ).
using QuadPairs = std::vector<std::pair<double, double>>;

// What the four share: the new-annotation steps, the appearance and the
// drawing. The subtype is fixed by the class.
class TextMarkupSubtype : public TextMarkupAnnotation {
public:
    ~TextMarkupSubtype() override;

    // Edits the appearances in place (N, R, D; of state dictionaries On and
    // Off): the class's colour operators replaced, or the graphics states'
    // opacities set. A normal appearance with nothing to edit, or none, is
    // rebuilt from the quadrilaterals; a rollover or down one is dropped.
    // Then C (or CA) is stored. A form another annotation of the page also
    // draws is copied before it is edited; a form met again while
    // descending into nested forms is not followed.
    void SetColor(const ColorRGB& color) override;
    void SetOpacity(double opacity) override;
    // One stream (and the forms it draws): whether anything changed. slot
    // may be replaced by a copy (see above). Full opacity on a stream whose
    // graphics states carry none already shows it: true, and the stream
    // stays (rather than failing, which would refuse the edit, or answering
    // false, which would rebuild or drop an appearance drawn elsewhere).
    bool UpdateAppStm(FormHandle& slot, const ColorRGB& color);
    bool UpdateAppStm(FormHandle& slot, double opacity);
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t kind, const AnnotRect* area,
                       const AnnotRotation* rotation) override;

    // The appearance stream of the points (a new indirect form over Rect).
    // ERR_WRONG_PARAM, before anything is made, for no points or a count
    // that is no multiple of 4, pairs that do not match the quadrilaterals
    // (strike-out), a negative width, a bad dash, no colour, or an opacity
    // outside 0..1.
    FormHandle BuildAppStm(const Points& points, const QuadPairs& pairs, double width, const DashPattern& dash,
                           const ColorRGB& color, double opacity) const;

protected:
    TextMarkupSubtype(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core, ADP::AnnotationSubtype own,
                      const char* fn);
    TextMarkupSubtype(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, ADP::AnnotationSubtype own,
                      const Points& points, const QuadPairs& pairs, const std::wstring& name);

private:
    // ERR_OBJECT_NOT_FOUND without a dictionary, ERR_INCONSISTENCY (the
    // subtype's number) when its subtype is no longer the class's.
    void RequireOwnSubtype(const char* fn) const;
    struct EditRun;
    bool UpdateColorIn(FormHandle& slot, const ColorRGB& color, EditRun& run, std::size_t depth);
    bool UpdateOpacityIn(FormHandle& slot, double opacity, EditRun& run);
    // The edits of SetColor and SetOpacity over the whole appearance tree.
    void EditAppearances(const ColorRGB* color, const double* opacity);
    FormHandle Rebuild(const ColorRGB* color, const double* opacity) const;

    ADP::AnnotationSubtype ownType;
};

class Highlight final : public TextMarkupSubtype {
public:
    Highlight(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    Highlight(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const Points& points,
              const QuadPairs& pairs, const std::wstring& name);
    FormHandle CreateAppStm(const Points& points, const ColorRGB& color, double opacity) const;
};

class Underline final : public TextMarkupSubtype {
public:
    Underline(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    Underline(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const Points& points,
              const QuadPairs& pairs, const std::wstring& name);
    FormHandle CreateAppStm(const Points& points, double width, const DashPattern& dash, const ColorRGB& color,
                            double opacity) const;
};

class Squiggly final : public TextMarkupSubtype {
public:
    Squiggly(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    Squiggly(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const Points& points,
             const QuadPairs& pairs, const std::wstring& name);
    FormHandle CreateAppStm(const Points& points, double width, const DashPattern& dash, const ColorRGB& color,
                            double opacity) const;
};

class StrikeOut final : public TextMarkupSubtype {
public:
    StrikeOut(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    StrikeOut(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const Points& points,
              const QuadPairs& pairs, const std::wstring& name);
    FormHandle CreateAppStm(const Points& points, const QuadPairs& pairs, double width, const DashPattern& dash,
                            const ColorRGB& color, double opacity) const;
};

// The default colour and opacity of a text-markup subtype.
Annotation::ColorRGB TextMarkupDefaultColor(ADP::AnnotationSubtype type);
double TextMarkupDefaultOpacity(ADP::AnnotationSubtype type);

// The path operators of the quadrilaterals (no colour, width or paint
// operator), each point shifted by (dx, dy): the geometry of the
// appearance (width w) or, with drawing set, of the drawing without one
// (unit width, strike-out through the middle). Quadrilaterals with a number
// that is not finite draw nothing; a squiggle has at most 10,000 periods.
void AppendTextMarkupPath(ADP::AnnotationSubtype type, const TextMarkupAnnotation::Points& points,
                          const QuadPairs& pairs, double w, double dx, double dy, bool drawing,
                          ADP::Content::Operators& ops);

}  // namespace Corvane::Varn::DAL
