/*
 * Sets up a worker object, its thread and its progress dialog so that starting the thread runs
 * Process there while the dialog stays on the creating thread. Progress flows from the monitor's
 * signals to the dialog, and an abort flows back. ConnectSignals must be called separately before
 * Start, since neither the constructor nor Start makes the connections that end the work on Done.
 */
#include "Qira/Common/AbstractProgressCore.h"

#include <QThread>

#include "Qira/Common/ProgressMonitorBast.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewOverlay.h"

namespace Corvane::Qira {

// The QObject gets no parent because moveToThread refuses an object that has one.
AbstractProgressCore::AbstractProgressCore(const QString& title, QWidget* view_)
    : QObject(nullptr), view(view_), dialog(new GeneralProgressDialog(title, view_)),
      monitor(new ProgressMonitorBast(dialog)), thread(new QThread())
{
    // Centred over the document tab, not a window of its own.
    MainDocViewOverlay* overlay = nullptr;
    if (auto* docView = qobject_cast<MainDocView*>(view_)) overlay = docView->GetOverlay();
    if (overlay != nullptr) overlay->SetDialog(dialog);
    connect(monitor, &ProgressMonitorBast::ProgressShow, dialog, &GeneralProgressDialog::OnProgressShow);
    connect(monitor, &ProgressMonitorBast::ProgressSetProgress, dialog, &GeneralProgressDialog::OnProgressSetProgress);
    connect(monitor, &ProgressMonitorBast::ProgressSetMessage, dialog, &GeneralProgressDialog::OnProgressSetMessage);
    connect(monitor, &ProgressMonitorBast::ProgressHide, dialog, &GeneralProgressDialog::OnProgressHide);
    connect(dialog, &GeneralProgressDialog::Aborted, monitor, &ProgressMonitorBast::OnProcessAbort);
    // Without an overlay nobody shows the panel: the first report does.
    if (overlay == nullptr) connect(monitor, &ProgressMonitorBast::ProgressShow, dialog, &QWidget::show);
    // From here on, slots of this object run on the worker thread, so started leads to Process
    // there.
    moveToThread(thread);
    connect(thread, &QThread::started, this, &AbstractProgressCore::Process);
}

AbstractProgressCore::~AbstractProgressCore() = default;

void AbstractProgressCore::ConnectSignals()
{
    connect(this, &AbstractProgressCore::Done, dialog, &GeneralProgressDialog::OnProcessFinished);
    // The QThread object belongs to the creating thread, so a Done emitted by the worker is queued
    // and quit waits for that thread's event loop.
    connect(this, &AbstractProgressCore::Done, thread, &QThread::quit);
    connect(this, &AbstractProgressCore::Done, this, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void AbstractProgressCore::Start() { thread->start(QThread::InheritPriority); }

}  // namespace Corvane::Qira
