#include "bast/Progress.h"

#include "bast/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bast/Error.h"

namespace Corvane::Bast {

namespace {

// b - a exactly as far as a double can hold it, without 64-bit overflow.
double Difference(std::int64_t a, std::int64_t b)
{
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    return b >= a ? static_cast<double>(ub - ua) : -static_cast<double>(ua - ub);
}

// Rounds half away from zero (std::round does) and saturates at the 64-bit
// limits instead of overflowing.
std::int64_t RoundToInt64(double x)
{
    if (std::isnan(x)) return 0;
    const double r = Round(x);
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

}  // namespace

ProgressReporter::ProgressReporter(ProgressMonitor* m, std::int64_t f, std::int64_t l)
    : monitor(m), first(f), last(l), monitorFirst(f), monitorLast(l), current(f)
{
    if (monitor == nullptr) return;
    if (first == last || !monitor->Attach(monitorFirst, monitorLast)) {
        monitor = nullptr;
        return;
    }
    scale = Difference(monitorFirst, monitorLast) / Difference(first, last);
}

ProgressReporter::~ProgressReporter()
{
    if (monitor == nullptr) return;
    // A destructor runs during unwinding too; a failing monitor must not end the process.
    try {
        monitor->Detach();
    } catch (...) {
    }
}

void ProgressReporter::SetProgress(std::int64_t value)
{
    if (monitor == nullptr) return;
    current = value;
    const std::int64_t v = std::clamp(value, std::min(first, last), std::max(first, last));
    const std::int64_t lo = std::min(monitorFirst, monitorLast);
    const std::int64_t hi = std::max(monitorFirst, monitorLast);
    // Clamping before the comparison keeps rounding noise just outside the
    // monitor's range from reporting its end value twice.
    const double x = Difference(first, v) * scale + static_cast<double>(monitorFirst);
    const std::int64_t r = std::clamp(RoundToInt64(x), lo, hi);
    if (reportedAny && r == lastReported) return;
    if (abortable && monitor->IsAborted()) CORVANE_THROW(aborted, "Corvane::Bast::ProgressReporter::SetProgress");
    monitor->SetProgress(r);
    lastReported = r;
    reportedAny = true;
}

}  // namespace Corvane::Bast
