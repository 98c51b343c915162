#pragma once
// The common library's progress monitor for work on a worker thread; the
// dialog's cancel request also shows that cancelling has begun.
#include "Qira/Common/ThreadProgressMonitor.h"

namespace Corvane::Qira {

class ProgressMonitorBast : public ThreadProgressMonitor {
    Q_OBJECT
public:
    explicit ProgressMonitorBast(QObject* parent = nullptr);
    ~ProgressMonitorBast() override;

public slots:
    void OnProcessAbort();
};

}  // namespace Corvane::Qira
