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

    // Traces each reporter that attaches (Qt's debug output), then attaches
    // it as every thread monitor does.
    bool Attach(std::int64_t& first, std::int64_t& last) override;

public slots:
    void OnProcessAbort();
};

}  // namespace Corvane::Qira
