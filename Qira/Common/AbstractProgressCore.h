#pragma once
// The base of long operations that run on a worker thread of their own
// behind a progress dialog: the dialog, the monitor the work reports into
// and the thread, wired together. A derived class implements Process, which
// runs on the thread and emits Done when it has finished.
//
// The dialog is the themed progress panel (GeneralProgressDialog); given a
// main document view, it is shown centred on the view's overlay over the tab
// from the start and goes with the overlay once the work has finished.
// Given another widget, it is a child of that widget, shown by the first
// report.
#include <QObject>

#include "bast/Error.h"

class QThread;

namespace Corvane::Qira {

class GeneralProgressDialog;
class ProgressMonitorBast;

class AbstractProgressCore : public QObject {
    Q_OBJECT
public:
    AbstractProgressCore(const QString& title, QWidget* view);
    ~AbstractProgressCore() override;

    // Done ends the dialog, the thread's loop and the worker; the thread
    // deletes itself once finished.
    virtual void ConnectSignals();
    virtual void Start();

    GeneralProgressDialog* GetDialog() const { return dialog; }
    ProgressMonitorBast* GetMonitor() const { return monitor; }
    QThread* GetThread() const { return thread; }

signals:
    void Failed(const Corvane::Bast::Errors& error);
    void Done();

public slots:
    virtual void Process() = 0;

private:
    QWidget* view;
    GeneralProgressDialog* dialog;
    ProgressMonitorBast* monitor;
    QThread* thread;
};

}  // namespace Corvane::Qira
