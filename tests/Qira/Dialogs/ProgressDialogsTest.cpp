// The progress panels: the message stack over nested levels, cancelling
// once, a panel without buttons, the ranges by scale and by page count, and
// a monitor reporting from a worker thread.

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <thread>

#include "DialogTestUtil.h"
#include "Qira/Dialogs/ProgressDialogs.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Stands in for the application's progress monitors: the same four signals
// and the cancel slot.
class FakeMonitor : public QObject {
    Q_OBJECT
public:
    // Counts the calls to the slot, so a cancel delivered twice shows.
    int aborts = 0;
    // The thread the slot last ran on; null until the first cancel.
    Qt::HANDLE abortThread = nullptr;

signals:
    void ProgressShow();
    void ProgressSetProgress(int value);
    void ProgressSetMessage(const QString& message);
    void ProgressHide();

public slots:
    void OnProcessAbort()
    {
        ++aborts;
        abortThread = QThread::currentThreadId();
    }
};

class ProgressDialogsTest : public WidgetTest {};

TEST_F(ProgressDialogsTest, NestedMessages)
{
    ConversionProgressDialog panel("Converting", true, nullptr);
    FakeMonitor monitor;
    // Joins both directions: the monitor's signals drive the panel, and the panel's cancel reaches
    // OnProcessAbort.
    ConversionProgressDialog::ConnectProgressCore(&panel, &monitor);
    struct Step {
        const char* what;
        std::function<void()> act;
        QString shown;  // the label's message without its dots
        int value;
    };
    // The title is the bottom entry of the stack. A show adds a level and sets the bar to 0, but
    // the label keeps the outer message until the level has its own. A message replaces the top
    // entry, and an empty one is ignored. A hide removes the top entry and fills the bar to 300,
    // its full length here. The extra hide finds the title alone and leaves it there.
    const Step steps[] = {
        {"outer show", [&] { emit monitor.ProgressShow(); }, "Converting", 0},
        {"outer message", [&] { emit monitor.ProgressSetMessage("Reading pages"); }, "Reading pages", 0},
        {"progress", [&] { emit monitor.ProgressSetProgress(120); }, "Reading pages", 120},
        {"inner show", [&] { emit monitor.ProgressShow(); }, "Reading pages", 0},
        {"inner message", [&] { emit monitor.ProgressSetMessage("Fonts"); }, "Fonts", 0},
        {"empty message", [&] { emit monitor.ProgressSetMessage(QString()); }, "Fonts", 0},
        {"inner hide", [&] { emit monitor.ProgressHide(); }, "Reading pages", 300},
        {"outer hide", [&] { emit monitor.ProgressHide(); }, "Converting", 300},
        {"extra hide", [&] { emit monitor.ProgressHide(); }, "Converting", 300},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(panel.MessageLabel()->BaseText(), s.shown);
        EXPECT_EQ(panel.Bar()->value(), s.value);
        // The title is never removed, so the label has an entry to show after any number of hides.
        EXPECT_GE(panel.Messages().size(), 1);
    }
    EXPECT_EQ(panel.Messages().size(), 1);
    EXPECT_EQ(monitor.aborts, 0);
}

TEST_F(ProgressDialogsTest, CancelOnce)
{
    GeneralProgressDialog panel("Submitting", nullptr);
    FakeMonitor monitor;
    ConversionProgressDialog::ConnectProgressCore(&panel, &monitor);
    QSignalSpy aborted(&panel, &ProgressDialog::Aborted);
    emit monitor.ProgressShow();
    // The first click disables both buttons, and click() does nothing on a disabled button, so the
    // second one cannot cancel again.
    panel.CancelButton()->click();
    panel.CloseButton()->click();
    EXPECT_EQ(aborted.count(), 1);
    EXPECT_EQ(monitor.aborts, 1);
    EXPECT_EQ(monitor.abortThread, QThread::currentThreadId());
    EXPECT_TRUE(panel.IsAborted());
    EXPECT_FALSE(panel.CancelButton()->isEnabled());
    EXPECT_FALSE(panel.CloseButton()->isEnabled());
    // Later messages and level ends keep the stack but not the label.
    emit monitor.ProgressSetMessage("Sending");
    // This hide removes the level that held "Sending", which leaves the title as the last entry
    // while the label goes on saying "Cancelling".
    emit monitor.ProgressHide();
    EXPECT_EQ(panel.MessageLabel()->BaseText(), "Cancelling");
    EXPECT_EQ(panel.Messages(), QVector<QString>{"Submitting"});
}

TEST_F(ProgressDialogsTest, ButtonsAndRanges)
{
    {
        ConversionProgressDialog panel("Converting", false, nullptr);
        // A child widget counts as visible once its window is shown, so without this the two
        // button checks would pass for any panel.
        panel.show();
        EXPECT_FALSE(panel.CancelButton()->isVisible());
        EXPECT_FALSE(panel.CloseButton()->isVisible());
        EXPECT_TRUE(panel.Bar()->isVisible());
    }
    {
        ListeningProgressDialog panel(true, nullptr);
        panel.show();
        EXPECT_TRUE(panel.CancelButton()->isVisible());
        EXPECT_TRUE(panel.CloseButton()->isVisible());
        EXPECT_EQ(panel.MessageLabel()->BaseText(), "Opening...");
        EXPECT_TRUE(panel.GetFilePath().isEmpty());
        panel.SetFilePath("/tmp/a.pdf");
        EXPECT_EQ(panel.GetFilePath(), "/tmp/a.pdf");
    }
    SetScale(1.5);
    {
        GeneralProgressDialog panel("Working", nullptr);
        EXPECT_EQ(panel.Bar()->minimum(), 0);
        // The bar's length follows the scale, 300 * 1.5 = 450, and so 225 is half of it.
        EXPECT_EQ(panel.Bar()->maximum(), 450);
        panel.OnProgressSetProgress(225);
        EXPECT_EQ(panel.Percentage()->text(), "50%");
    }
    {
        // The range is a count of pages, 3 to 7 inclusive, which makes 5. The scale is still 1.5
        // here, but a range given in pages is not multiplied by it.
        TrivialProgressDialog panel(0, 7 - 3 + 1, "Printing", nullptr);
        EXPECT_EQ(panel.Bar()->minimum(), 0);
        EXPECT_EQ(panel.Bar()->maximum(), 5);
        // Ending the level fills the bar even though no progress was reported.
        panel.OnProgressHide();
        EXPECT_EQ(panel.Bar()->value(), 5);
        EXPECT_EQ(panel.Percentage()->text(), "100%");
    }
    {
        GeneralProgressDialog panel("Working", nullptr);
        QSignalSpy done(&panel, &QDialog::accepted);
        // Finishing accepts the dialog, which works without exec.
        panel.OnProcessFinished();
        EXPECT_EQ(done.count(), 1);
    }
}

TEST_F(ProgressDialogsTest, WorkerThreadReportsInOrder)
{
    ConversionProgressDialog panel("Searching", true, nullptr);
    FakeMonitor monitor;
    ConversionProgressDialog::ConnectProgressCore(&panel, &monitor);
    // The panel belongs to the test's thread, so signals emitted on this one are queued for it as
    // events instead of calling its slots directly.
    std::thread worker([&] {
        emit monitor.ProgressShow();
        emit monitor.ProgressSetMessage("Page 1");
        emit monitor.ProgressShow();
        emit monitor.ProgressSetMessage("Page 1 text");
        emit monitor.ProgressSetProgress(77);
    });
    // The worker ends before any event is processed, so its signals must not wait for the panel; a
    // blocking connection would hang here.
    worker.join();
    // Nothing reached the panel on the worker thread.
    EXPECT_EQ(panel.Messages().size(), 1);
    // Delivers the queued calls in the order they were emitted, which the nested messages depend
    // on.
    QCoreApplication::processEvents();
    // Two shows without a hide leave the title and two levels, each with its own message.
    EXPECT_EQ(panel.Messages(), (QVector<QString>{"Searching", "Page 1", "Page 1 text"}));
    EXPECT_EQ(panel.MessageLabel()->BaseText(), "Page 1 text");
    EXPECT_EQ(panel.Bar()->value(), 77);
}

}  // namespace
}  // namespace Tavro::Test

#include "ProgressDialogsTest.moc"
