#pragma once
// The common library's progress monitor for work on a worker thread: the
// reports of the first thread that attaches become Qt signals for a progress
// dialog, and the dialog's cancel request becomes the aborted flag the
// reporters test.
#include <QMutex>
#include <QObject>

#include <thread>

#include "bast/Progress.h"

namespace Corvane::Qira {

class ProgressMonitorBast : public QObject, public Bast::ProgressMonitor {
    Q_OBJECT
public:
    explicit ProgressMonitorBast(QObject* parent = nullptr);
    ~ProgressMonitorBast() override;

    // The range given to reporters is 0 to UIScaled(300).
    bool Attach(std::int64_t& first, std::int64_t& last) override;
    void SetProgress(std::int64_t value) override;
    void Detach() override;
    bool IsAborted() override;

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
};

}  // namespace Corvane::Qira
