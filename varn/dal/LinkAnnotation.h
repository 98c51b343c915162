#pragma once
// Links (subtype Link): an area of the page that leads to a destination or
// runs an action. A link draws nothing but its border.

#include <memory>
#include <vector>

#include "varn/dal/Annotation.h"

namespace Corvane::Varn::DAL {

class Action;
class Destination;

class Link final : public Annotation {
public:
    using Points = std::vector<AnnotPoint>;

    // ERR_WRONG_PARAM (subtype as data) over a dictionary of another subtype.
    Link(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // A new link over the quadrilaterals (four points each, in the order
    // given): Rect their bounding box, QuadPoints, A (the action's own
    // dictionary with its Next chain) or Dest (an explicit array, a name, or
    // for a named destination without a name its string), no colour and
    // Border 0 0 width. ERR_WRONG_PARAM before anything is written for a
    // count that is no non-zero multiple of 4 (the count as data), a point
    // that is not finite, both or neither of action and destination, or a
    // width that is negative or not finite.
    Link(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const Points& points,
         const std::shared_ptr<Action>& action, const std::shared_ptr<Destination>& destination,
         const std::wstring& name, double borderWidth = 0);
    ~Link() override;

    // Null without A; else the action of its kind (Action::Create).
    std::shared_ptr<Action> GetAction() const;
    // Null when the link has A or no Dest; else the explicit array, the
    // name or the string form, in that order (an empty name or string,
    // which names nothing, gives null).
    std::shared_ptr<Destination> GetDestination() const;
    // Without an appearance a link shows its border: a rectangle inside
    // Rect of the border's width and dash (underline style: its foot
    // only), stroked in C, black when the dictionary has no C at all; a
    // C given as empty (or a width of 0) shows nothing.
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t kind, const AnnotRect* area,
                       const AnnotRotation* rotation) override;
};

}  // namespace Corvane::Varn::DAL
