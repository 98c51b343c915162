#include "Qira/Common/ThreadProgressMonitor.h"

#include <QMutexLocker>

#include "Qira/Options/CommonUIOptions.h"

namespace Corvane::Qira {

ThreadProgressMonitor::ThreadProgressMonitor(QObject* parent) : QObject(parent) {}

ThreadProgressMonitor::~ThreadProgressMonitor() = default;

bool ThreadProgressMonitor::Attach(std::int64_t& first, std::int64_t& last)
{
    QMutexLocker lock(&mutex);
    const std::thread::id self = std::this_thread::get_id();
    if (depth != 0 && self != owner) return false;
    if (depth == 0) owner = self;
    if (depth++ == 0) emit ProgressShow();
    first = 0;
    last = UIScaled(300);
    return true;
}

void ThreadProgressMonitor::SetProgress(std::int64_t value)
{
    QMutexLocker lock(&mutex);
    if (CalledByOwner() && depth == 1) emit ProgressSetProgress(static_cast<int>(value));
}

void ThreadProgressMonitor::Detach()
{
    QMutexLocker lock(&mutex);
    if (!CalledByOwner()) return;
    if (--depth == 0) emit ProgressHide();
}

bool ThreadProgressMonitor::IsAborted()
{
    QMutexLocker lock(&mutex);
    return aborted;
}

}  // namespace Corvane::Qira
