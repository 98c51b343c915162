/*
 * Passes its calls to the reporter templates of the shared state, giving itself as the monitor
 * whose signals they emit; the state's mutex, taken in each of them, guards owner, depth and
 * aborted flag.
 */
#include "Qira/Common/ThreadProgressMonitor.h"

#include <QMutexLocker>

#include "Qira/Options/CommonUIOptions.h"

namespace Corvane::Qira {

ThreadProgressMonitor::ThreadProgressMonitor(QObject* parent) : QObject(parent) {}

ThreadProgressMonitor::~ThreadProgressMonitor() = default;

bool ThreadProgressMonitor::Attach(std::int64_t& first, std::int64_t& last)
{
    return AttachReporter(*this, state, first, last);
}

void ThreadProgressMonitor::SetProgress(std::int64_t value) { ReportProgress(*this, state, value); }

void ThreadProgressMonitor::Detach() { DetachReporter(*this, state); }

bool ThreadProgressMonitor::IsAborted() { return ReportAborted(state); }

}  // namespace Corvane::Qira
