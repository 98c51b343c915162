#include "Qira/Common/ProgressMonitorBast.h"

#include <QMutexLocker>

#include "Qira/Common/MessagesLogger.h"

namespace Corvane::Qira {

ProgressMonitorBast::ProgressMonitorBast(QObject* parent) : ThreadProgressMonitor(parent) {}

ProgressMonitorBast::~ProgressMonitorBast() = default;

void ProgressMonitorBast::OnProcessAbort()
{
    QMutexLocker lock(&mutex);
    LogMessage(LOG_AT("Corvane::Qira::ProgressMonitorBast::OnProcessAbort"), QString());
    aborted = true;
    emit ProgressSetMessage(tr("Cancelling..."));
}

}  // namespace Corvane::Qira
