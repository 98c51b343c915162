#include "Qira/Common/ProgressMonitorBast.h"

#include <QDebug>
#include <QMutexLocker>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Options/CommonUIOptions.h"

namespace Corvane::Qira {

ProgressMonitorBast::ProgressMonitorBast(QObject* parent) : QObject(parent) {}

ProgressMonitorBast::~ProgressMonitorBast() = default;

bool ProgressMonitorBast::Attach(std::int64_t& first, std::int64_t& last)
{
    QMutexLocker lock(&mutex);
    qDebug("ProgressMonitorBast::Attach depth %d", depth);
    const std::thread::id self = std::this_thread::get_id();
    if (depth != 0 && self != owner) return false;
    if (depth == 0) owner = self;
    if (depth++ == 0) emit ProgressShow();
    first = 0;
    last = UIScaled(300);
    return true;
}

void ProgressMonitorBast::SetProgress(std::int64_t value)
{
    QMutexLocker lock(&mutex);
    if (std::this_thread::get_id() == owner && depth == 1) emit ProgressSetProgress(static_cast<int>(value));
}

void ProgressMonitorBast::Detach()
{
    QMutexLocker lock(&mutex);
    if (std::this_thread::get_id() != owner || depth == 0) return;
    if (--depth == 0) emit ProgressHide();
}

bool ProgressMonitorBast::IsAborted()
{
    QMutexLocker lock(&mutex);
    return aborted;
}

void ProgressMonitorBast::OnProcessAbort()
{
    QMutexLocker lock(&mutex);
    LogMessage(LOG_AT("Corvane::Qira::ProgressMonitorBast::OnProcessAbort"), QString());
    aborted = true;
    emit ProgressSetMessage(tr("Cancelling..."));
}

}  // namespace Corvane::Qira
