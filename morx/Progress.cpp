/*
 * Starts a reporter counting from 0 and sends its stage message.
 */
#include "morx/Progress.h"

#include <limits>

namespace Corvane::Morx {

namespace {

// A plain cast would turn 2^63 negative; here it becomes 2^63 - 1.
std::int64_t ClampEnd(std::uint64_t end)
{
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(end > most ? most : end);
}

}  // namespace

ProgressReporter::ProgressReporter(ProgressMonitor* monitor, std::uint64_t end, int messageId)
    : Bast::ProgressReporter(monitor, 0, ClampEnd(end))
{
    // IsSilent reads base state, already constructed here.
    if (monitor != nullptr && !IsSilent()) monitor->SetMessage(messageId);
}

}  // namespace Corvane::Morx
