#include "varn/adp/Resource.h"

#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

}  // namespace Corvane::Varn::ADP
