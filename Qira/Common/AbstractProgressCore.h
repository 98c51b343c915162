#pragma once
// The base of long operations that run on a worker thread of their own
// behind a progress dialog: the dialog, the monitor the work reports into
// and the thread, wired together. A derived class implements Process, which
// runs on the thread and emits Done when it has finished.
//
// The dialog is a ProgressCoreDialog over QProgressDialog; given a main
// document view, it is shown centred on the view's overlay over the tab
// from the start and goes with the overlay once the work has finished.
// Given another widget, it is a child of that widget.
#include <QObject>
#include <QProgressDialog>

#include "bast/Error.h"

class QThread;

namespace Corvane::Qira {

class ProgressMonitorBast;

// The dialog side of a worker: shown and hidden with the monitor's
// reports, told when the work has finished; its cancel button emits Aborted.
class ProgressCoreDialog : public QProgressDialog {
    Q_OBJECT
public:
    ProgressCoreDialog(const QString& title, QWidget* parent);

    bool IsFinished() const { return finished; }

signals:
    void Aborted();

public slots:
    void OnProgressShow();
    void OnProgressSetProgress(int value);
    void OnProgressSetMessage(const QString& message);
    void OnProgressHide();
    void OnProcessFinished();

private:
    bool finished = false;
};

class AbstractProgressCore : public QObject {
    Q_OBJECT
public:
    AbstractProgressCore(const QString& title, QWidget* view);
    ~AbstractProgressCore() override;

    // Done ends the dialog, the thread's loop and the worker; the thread
    // deletes itself once finished.
    virtual void ConnectSignals();
    virtual void Start();

    ProgressCoreDialog* GetDialog() const { return dialog; }
    ProgressMonitorBast* GetMonitor() const { return monitor; }
    QThread* GetThread() const { return thread; }

signals:
    void Failed(const Corvane::Bast::Errors& error);
    void Done();

public slots:
    virtual void Process() = 0;

private:
    QWidget* view;
    ProgressCoreDialog* dialog;
    ProgressMonitorBast* monitor;
    QThread* thread;
};

}  // namespace Corvane::Qira
