/*
 * Lets the renderer paint TJ operators from the target onward: OnOperator answers false for other
 * operators, and once the target's address is met, painting stays true for later TJs, so a monitor
 * serves one pass.
 */
#include "varn/dal/RenderingMonitor.h"

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/content/Operator.h"

namespace Corvane::Varn::DAL {

namespace AC = ADP::Content;

RenderingMonitor::RenderingMonitor(const AC::Operator* t) : target(t)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::RenderingMonitor::RenderingMonitor";
    if (target == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (target->GetType() != AC::Code::TJ)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<long long>(target->GetType())));
}

bool RenderingMonitor::OnOperator(const AC::Operator& op)
{
    if (op.GetType() != AC::Code::TJ) return false;
    if (&op == target) painting = true;
    return painting;
}

}  // namespace Corvane::Varn::DAL
