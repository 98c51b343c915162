// A worker on its own thread behind its progress dialog: the reports reach
// the dialog, cancelling stops the work at its next report, and worker and
// thread are gone afterwards.
#include "QiraTestUtil.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>

#include <atomic>

#include "Qira/Common/AbstractProgressCore.h"
#include "Qira/Common/ProgressMonitorBast.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "bast/Progress.h"

namespace {

using namespace Corvane::Qira;

// Counts to steps, reporting each; waits at step 1 until let go.
class Counter : public AbstractProgressCore {
public:
    Counter(QWidget* view, std::atomic<bool>& go, std::string& result)
        : AbstractProgressCore(QStringLiteral("Counting"), view), go(go), result(result)
    {
    }
    void Process() override
    {
        try {
            Corvane::Bast::ProgressReporter reporter(GetMonitor(), 0, 10);
            for (int i = 1; i <= 10; ++i) {
                reporter.SetProgress(i);
                while (i == 1 && !go) QThread::yieldCurrentThread();
            }
            result = "counted";
        } catch (const Corvane::Bast::Errors& e) {
            result = e.LastCode();
        }
        emit Done();
    }
    std::atomic<bool>& go;
    std::string& result;
};

class AbstractProgressCoreTest : public Tavro::Test::QiraTest {
protected:
    static bool WaitFor(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 60000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }
};

TEST_F(AbstractProgressCoreTest, WorkEndsWithDoneOrByCancelAndCleansUp)
{
    App();
    SetUIScaleFactor(1.0);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "to the end");
        QWidget view;
        std::atomic<bool> go{false};
        std::string result;
        auto* worker = new Counter(&view, go, result);
        QPointer<QObject> workerAlive(worker);
        QPointer<QThread> threadAlive(worker->GetThread());
        // The themed panel the other long operations show.
        GeneralProgressDialog* dialog = worker->GetDialog();
        QSignalSpy finished(dialog, &QDialog::finished);
        worker->ConnectSignals();
        worker->Start();
        ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }));
        // The panel's own Cancel button.
        if (cancel) dialog->CancelButton()->click();
        go = true;
        ASSERT_TRUE(WaitFor([&] { return finished.count() == 1 && !workerAlive && !threadAlive; }));
        EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
        EXPECT_EQ(result, cancel ? "Bast::aborted" : "counted");
        EXPECT_FALSE(dialog->isVisible());
        if (cancel) {
            // The animated label keeps the text without its dots.
            EXPECT_EQ(dialog->MessageLabel()->BaseText(), QStringLiteral("Cancelling"));
        } else {
            EXPECT_EQ(dialog->Bar()->value(), 300);
        }
    }
}

}  // namespace
