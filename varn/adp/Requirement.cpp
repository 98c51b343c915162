#include "varn/adp/Requirement.h"

#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

void Dictionary_RequirementHandler::Walk(TypedWalk& walk) const
{
    walk.Reach(type);
    walk.Reach(handlerType);
    walk.Reach(script);
}

void Dictionary_Requirement::Walk(TypedWalk& walk) const
{
    walk.Reach(type);
    walk.Reach(requirementType);
    walk.Reach(handlers);
}

}  // namespace Corvane::Varn::ADP
