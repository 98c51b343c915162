#pragma once
// The progress monitor of long document operations (opening, converting,
// searching): like ProgressMonitorBast, plus stage messages by number, and
// an aborted flag that Reset clears for the next run.
#include <QMutex>
#include <QObject>

#include <thread>

#include "bast/Progress.h"

namespace Corvane::Qira {

class ProgressMonitorMorx : public QObject, public Bast::ProgressMonitor {
    Q_OBJECT
public:
    // kind: 0 opening, 1 converting, 2 searching, 3 recalculating.
    explicit ProgressMonitorMorx(int kind, QObject* parent = nullptr);
    ~ProgressMonitorMorx() override;

    bool Attach(std::int64_t& first, std::int64_t& last) override;
    void SetProgress(std::int64_t value) override;
    void Detach() override;
    bool IsAborted() override;
    // The operation enters the stage numbered message.
    void SetMessage(int message);

    void Reset();
    static QString GetStageName(int kind, int message);

signals:
    void ProgressShow();
    void ProgressSetProgress(int value);
    void ProgressSetMessage(const QString& message);
    void ProgressHide();

public slots:
    void OnProcessAbort();

private:
    QMutex mutex;
    std::thread::id owner;
    bool aborted = false;
    int depth = 0;
    int kind;
};

}  // namespace Corvane::Qira
