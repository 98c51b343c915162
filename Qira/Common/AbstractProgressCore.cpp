#include "Qira/Common/AbstractProgressCore.h"

#include <QThread>

#include "Qira/Common/ProgressMonitorBast.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewOverlay.h"

namespace Corvane::Qira {

ProgressCoreDialog::ProgressCoreDialog(const QString& title, QWidget* parent) : QProgressDialog(parent)
{
    setWindowTitle(title);
    setAutoClose(false);
    setAutoReset(false);
    setRange(0, UIScaled(300));
    // Shown by the first report, not by Qt's own timer.
    cancel();
    reset();
    connect(this, &QProgressDialog::canceled, this, &ProgressCoreDialog::Aborted);
}

void ProgressCoreDialog::OnProgressShow()
{
    setValue(0);
    show();
}

void ProgressCoreDialog::OnProgressSetProgress(int value) { setValue(value); }

void ProgressCoreDialog::OnProgressSetMessage(const QString& message) { setLabelText(message); }

void ProgressCoreDialog::OnProgressHide() { hide(); }

void ProgressCoreDialog::OnProcessFinished()
{
    finished = true;
    // Finished as a dialog: the tab's overlay that shows it lets it go.
    done(QDialog::Accepted);
}

AbstractProgressCore::AbstractProgressCore(const QString& title, QWidget* view_)
    : QObject(nullptr), view(view_), dialog(new ProgressCoreDialog(title, view_)),
      monitor(new ProgressMonitorBast(dialog)), thread(new QThread())
{
    connect(monitor, &ProgressMonitorBast::ProgressShow, dialog, &ProgressCoreDialog::OnProgressShow);
    connect(monitor, &ProgressMonitorBast::ProgressSetProgress, dialog, &ProgressCoreDialog::OnProgressSetProgress);
    connect(monitor, &ProgressMonitorBast::ProgressSetMessage, dialog, &ProgressCoreDialog::OnProgressSetMessage);
    connect(monitor, &ProgressMonitorBast::ProgressHide, dialog, &ProgressCoreDialog::OnProgressHide);
    connect(dialog, &ProgressCoreDialog::Aborted, monitor, &ProgressMonitorBast::OnProcessAbort);
    // Centred over the document tab, not a window of its own.
    if (auto* docView = qobject_cast<MainDocView*>(view_))
        if (MainDocViewOverlay* overlay = docView->GetOverlay()) overlay->SetDialog(dialog);
    moveToThread(thread);
    connect(thread, &QThread::started, this, &AbstractProgressCore::Process);
}

AbstractProgressCore::~AbstractProgressCore() = default;

void AbstractProgressCore::ConnectSignals()
{
    connect(this, &AbstractProgressCore::Done, dialog, &ProgressCoreDialog::OnProcessFinished);
    connect(this, &AbstractProgressCore::Done, thread, &QThread::quit);
    connect(this, &AbstractProgressCore::Done, this, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void AbstractProgressCore::Start() { thread->start(QThread::InheritPriority); }

}  // namespace Corvane::Qira
