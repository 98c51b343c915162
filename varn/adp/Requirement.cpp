#include "varn/adp/Requirement.h"

#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

}  // namespace Corvane::Varn::ADP
