#include "Qira/Common/ProgressMonitorBast.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>

#include "Qira/Common/MessagesLogger.h"

namespace Corvane::Qira {

namespace {

// The trace of the threads that attach; on unless the logging rules turn
// "tavro.progress.debug" off.
Q_LOGGING_CATEGORY(progressTrace, "tavro.progress")

}  // namespace

ProgressMonitorBast::ProgressMonitorBast(QObject* parent) : ThreadProgressMonitor(parent) {}

ProgressMonitorBast::~ProgressMonitorBast() = default;

bool ProgressMonitorBast::Attach(std::int64_t& first, std::int64_t& last)
{
    qCDebug(progressTrace) << "ProgressMonitorBast::Attach from thread" << QThread::currentThreadId();
    return ThreadProgressMonitor::Attach(first, last);
}

void ProgressMonitorBast::OnProcessAbort()
{
    QMutexLocker lock(&state.mutex);
    LOG_AT("Corvane::Qira::ProgressMonitorBast::OnProcessAbort");
    state.aborted = true;
    emit ProgressSetMessage(tr("Cancelling..."));
}

}  // namespace Corvane::Qira
