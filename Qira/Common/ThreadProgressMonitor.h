#pragma once
// The base of the common library's progress monitor of work on a worker
// thread (ProgressMonitorBast; the conversion library's monitor does the
// same on its own interface): the reports of the first thread that attaches
// become Qt signals for a progress dialog (the outermost reporter's progress
// only), and a cancel request becomes the aborted flag the reporters test.
#include <QObject>

#include "Qira/Common/ThreadProgressState.h"
#include "bast/Progress.h"

// A monitor held as a QObject is found as the common library's monitor too
// (qobject_cast, or qt_metacast with the interface's name).
Q_DECLARE_INTERFACE(Corvane::Bast::ProgressMonitor, "Bast::ProgressMonitor")

namespace Corvane::Qira {

class ThreadProgressMonitor : public QObject, public Bast::ProgressMonitor {
    Q_OBJECT
    Q_INTERFACES(Corvane::Bast::ProgressMonitor)
public:
    explicit ThreadProgressMonitor(QObject* parent = nullptr);
    ~ThreadProgressMonitor() override;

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

protected:
    ThreadProgressState state;
};

}  // namespace Corvane::Qira
