#pragma once
// The conversion library's progress: the application's monitor takes a
// stage message besides the common library's four calls, and a reporter
// names its stage once when the monitor attached.
//
// Stage ids: 0 the operation's own stage (conversions), 5 opening a
// document, 8 document analysis.

#include <cstdint>

#include "bast/Progress.h"

namespace Corvane::Morx {

class ProgressMonitor : public Bast::ProgressMonitor {
public:
    virtual void SetMessage(int messageId) = 0;

protected:
    ~ProgressMonitor() = default;
};

class ProgressReporter : public Bast::ProgressReporter {
public:
    // Reports over 0 to end; monitor may be null.
    ProgressReporter(ProgressMonitor* monitor, std::uint64_t end, int messageId);
};

}  // namespace Corvane::Morx
