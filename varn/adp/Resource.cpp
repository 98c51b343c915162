#include "varn/adp/Resource.h"

#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

void Dictionary_Resource::Walk(TypedWalk& walk) const
{
    walk.Reach(extGState);
    walk.Reach(colorSpace);
    walk.Reach(pattern);
    walk.Reach(shading);
    walk.Reach(xObject);
    walk.Reach(font);
    walk.Reach(properties);
}

}  // namespace Corvane::Varn::ADP
