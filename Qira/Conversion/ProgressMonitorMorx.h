#pragma once
// The progress monitor of long document operations (opening, converting,
// searching): the reports of the first thread that attaches become Qt
// signals for a progress dialog (the outermost reporter's progress only),
// stage numbers become translated labels, and a cancel request becomes the
// aborted flag, which Reset clears for the next run.
#include <QMutex>
#include <QObject>

#include <thread>

// Declares the common library's interface to Qt.
#include "Qira/Common/ThreadProgressMonitor.h"
#include "morx/Progress.h"

// A monitor held as a QObject is found as the conversion library's monitor
// too (qobject_cast, or qt_metacast with the interface's name).
Q_DECLARE_INTERFACE(Corvane::Morx::ProgressMonitor, "Morx::ProgressMonitor")

namespace Corvane::Qira {

class ProgressMonitorMorx : public QObject, public Morx::ProgressMonitor {
    Q_OBJECT
    Q_INTERFACES(Corvane::Morx::ProgressMonitor Corvane::Bast::ProgressMonitor)
public:
    // kind: 0 opening, 1 converting, 2 searching, 3 recalculating.
    explicit ProgressMonitorMorx(int kind, QObject* parent = nullptr);
    ~ProgressMonitorMorx() override;

    // The range given to reporters is 0 to UIScaled(300).
    bool Attach(std::int64_t& first, std::int64_t& last) override;
    void SetProgress(std::int64_t value) override;
    void Detach() override;
    bool IsAborted() override;
    // The operation enters the stage numbered message.
    void SetMessage(int message) override;

    void Reset();
    static QString GetStageName(int kind, int message);

    // The conversion library's view of this monitor.
    Morx::ProgressMonitor* GetMorxMonitor() { return this; }

signals:
    void ProgressShow();
    void ProgressSetProgress(int value);
    void ProgressSetMessage(const QString& message);
    void ProgressHide();

public slots:
    void OnProcessAbort();

private:
    ThreadProgressState state;
    int kind;
};

}  // namespace Corvane::Qira
