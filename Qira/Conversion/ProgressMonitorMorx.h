#pragma once
// The progress monitor of long document operations (opening, converting,
// searching): like ProgressMonitorBast, plus stage messages by number, and
// an aborted flag that Reset clears for the next run.
#include "Qira/Common/ThreadProgressMonitor.h"

namespace Corvane::Qira {

class ProgressMonitorMorx : public ThreadProgressMonitor {
    Q_OBJECT
public:
    // kind: 0 opening, 1 converting, 2 searching, 3 recalculating.
    explicit ProgressMonitorMorx(int kind, QObject* parent = nullptr);
    ~ProgressMonitorMorx() override;

    // The operation enters the stage numbered message.
    void SetMessage(int message);

    void Reset();
    static QString GetStageName(int kind, int message);

public slots:
    void OnProcessAbort();

private:
    int kind;
};

}  // namespace Corvane::Qira
