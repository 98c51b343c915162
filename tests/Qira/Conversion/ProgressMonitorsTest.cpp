// The two progress monitors of worker threads: which reports become
// signals (first thread only, progress of the outer reporter only), the
// range in scaled units, cancelling, and the stage labels.
#include "QiraTestUtil.h"

#include <QLoggingCategory>
#include <QStringList>

#include <mutex>
#include <thread>

#include "Qira/Common/ProgressMonitorBast.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "bast/Progress.h"

namespace {

using namespace Corvane::Qira;

// The monitor's signals as text, in order, from whatever thread emits them.
template <class Monitor>
struct Recorder {
    // The connections name no receiver object, so each lambda runs at once in the thread that
    // emits. They hold this, so the recorder must stay alive while the monitor can still emit.
    explicit Recorder(Monitor& m)
    {
        QObject::connect(&m, &Monitor::ProgressShow, [this] { Add("show"); });
        QObject::connect(&m, &Monitor::ProgressHide, [this] { Add("hide"); });
        QObject::connect(&m, &Monitor::ProgressSetProgress, [this](int v) { Add("progress " + std::to_string(v)); });
        QObject::connect(&m, &Monitor::ProgressSetMessage,
                         [this](const QString& s) { Add("message " + s.toStdString()); });
    }
    void Add(const std::string& s)
    {
        // Slots run in the emitting threads, and the lock keeps two of them from appending at
        // once. The tests read events without it, which holds because they join their threads
        // first.
        std::lock_guard lock(mutex);
        events.push_back(s);
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

template <class Monitor>
class ProgressMonitorTest : public Tavro::Test::QiraTest {
protected:
    static std::unique_ptr<Monitor> Make()
    {
        // The branch not taken is discarded for the given type, so the constructor call with an
        // argument is never compiled for a monitor that has no such constructor.
        if constexpr (std::is_same_v<Monitor, ProgressMonitorMorx>) {
            return std::make_unique<Monitor>(1);
        } else {
            return std::make_unique<Monitor>();
        }
    }
};

using Monitors = ::testing::Types<ProgressMonitorBast, ProgressMonitorMorx>;
TYPED_TEST_SUITE(ProgressMonitorTest, Monitors);

TYPED_TEST(ProgressMonitorTest, AnswersAsTheCommonLibrarysMonitor)
{
    auto monitor = this->Make();
    QObject* object = monitor.get();
    Corvane::Bast::ProgressMonitor* expected = monitor.get();
    EXPECT_EQ(qobject_cast<Corvane::Bast::ProgressMonitor*>(object), expected);
    // The cast returns an untyped pointer, so it has to be the address of the interface part,
    // which may differ from that of the QObject. That is why expected comes from an implicit
    // upcast and not from object.
    EXPECT_EQ(object->qt_metacast("Bast::ProgressMonitor"), static_cast<void*>(expected));
}

TYPED_TEST(ProgressMonitorTest, OnlyTheOuterReporterOfTheFirstThreadIsShown)
{
    SetUIScaleFactor(1.0);
    auto monitor = this->Make();
    Recorder<TypeParam> rec(*monitor);
    std::thread worker([&] {
        // Attach overwrites both arguments: 5 and 9 come back as 0 and 300, the range at scale 1.
        std::int64_t a = 5, b = 9;
        ASSERT_TRUE(monitor->Attach(a, b));
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 300);
        monitor->SetProgress(10);
        std::int64_t c = 0, d = 1;
        ASSERT_TRUE(monitor->Attach(c, d));
        monitor->SetProgress(20);  // nested: not shown
        // A second thread is refused while this one is attached.
        std::thread other([&] {
            // The refused thread's report and Detach must change nothing. Were its Detach counted,
            // the depth would fall from 2 to 1 here and to 0 at the worker's next one, so "hide"
            // would come before "progress 30".
            std::int64_t e = 0, f = 1;
            EXPECT_FALSE(monitor->Attach(e, f));
            monitor->SetProgress(99);
            monitor->Detach();
        });
        other.join();
        monitor->Detach();
        monitor->SetProgress(30);
        monitor->Detach();
        monitor->SetProgress(40);  // nothing attached
    });
    worker.join();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"show", "progress 10", "progress 30", "hide"}));
}

TYPED_TEST(ProgressMonitorTest, RangeFollowsTheUIScale)
{
    SetUIScaleFactor(1.5);
    auto monitor = this->Make();
    std::int64_t a = 0, b = 0;
    ASSERT_TRUE(monitor->Attach(a, b));
    // 300 units x 1.5 = 450.
    EXPECT_EQ(b, 450);
    monitor->Detach();
}

TYPED_TEST(ProgressMonitorTest, CancelMakesTheNextReportRaiseAborted)
{
    auto monitor = this->Make();
    EXPECT_FALSE(monitor->IsAborted());
    // The cancel comes before anything is attached, and has to last until a reporter on another
    // thread meets it.
    monitor->OnProcessAbort();
    EXPECT_TRUE(monitor->IsAborted());
    std::string code;
    std::thread worker([&] {
        // The error is caught inside the thread, since an exception leaving a thread's function
        // ends the program. The join below makes code readable here.
        try {
            Corvane::Bast::ProgressReporter reporter(monitor.get(), 0, 10);
            reporter.SetProgress(1);
        } catch (const Corvane::Bast::Errors& e) {
            code = e.LastCode();
        }
    });
    worker.join();
    EXPECT_EQ(code, "Bast::aborted");
}

// Cancelling logs: these tests write into a test environment of their own,
// so that the log of a later test starts where that test expects it.
class ProgressMonitorMorxTest : public Tavro::Test::QiraTest {};
class ProgressMonitorBastTest : public Tavro::Test::QiraTest {};

TEST_F(ProgressMonitorMorxTest, StageMessagesAreShownAtAnyDepthAndResetClearsTheCancel)
{
    ProgressMonitorMorx monitor(2);
    Recorder<ProgressMonitorMorx> rec(monitor);
    monitor.SetMessage(4);  // not attached: nothing
    std::int64_t a = 0, b = 0;
    ASSERT_TRUE(monitor.Attach(a, b));
    // A second level, so the messages below are sent at depth 2. The one "show" and one "hide"
    // expected belong to the outer level.
    ASSERT_TRUE(monitor.Attach(a, b));
    monitor.SetMessage(0);
    // A number without a label is still signalled, as an empty text, and so replaces the label
    // shown before.
    monitor.SetMessage(13);
    monitor.Detach();
    monitor.Detach();
    // Between reporters the thread that attached still names its stages;
    // another thread does not.
    monitor.SetMessage(6);
    std::thread([&] { monitor.SetMessage(5); }).join();
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"show", "message Searching", "message ", "hide", "message Saving"}));
    monitor.OnProcessAbort();
    monitor.Reset();
    EXPECT_FALSE(monitor.IsAborted());
}

TEST_F(ProgressMonitorMorxTest, StageNames)
{
    struct Case {
        int kind, message;
        const char* label;
    };
    // Message 0 takes its label from the kind of work, with kind 4 giving none. Messages 1, 13 and
    // -1 give an empty label too.
    const Case cases[] = {
        {0, 0, "Opening"},      {1, 0, "Converting"},    {2, 0, "Searching"},
        {3, 0, "Recalculating"}, {4, 0, ""},             {1, 1, ""},
        {1, 2, "Document Pre-conversion"}, {0, 6, "Saving"}, {1, 12, "Matching objects to patterns"},
        {1, 13, ""},            {1, -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressMonitorMorx::GetStageName(c.kind, c.message).toStdString(), c.label)
            << c.kind << " " << c.message;
}

// The conversion library finds the monitor through Qt's interface cast, and
// its own signals and slot come in the dialog's order.
TEST_F(ProgressMonitorMorxTest, AnswersAsTheConversionLibrarysMonitor)
{
    ProgressMonitorMorx monitor(1);
    QObject* object = &monitor;
    Corvane::Morx::ProgressMonitor* expected = &monitor;
    EXPECT_EQ(qobject_cast<Corvane::Morx::ProgressMonitor*>(object), expected);
    EXPECT_EQ(object->qt_metacast("Morx::ProgressMonitor"), static_cast<void*>(expected));
    EXPECT_EQ(monitor.GetMorxMonitor(), expected);
    const QMetaObject* meta = monitor.metaObject();
    EXPECT_STREQ(meta->className(), "Corvane::Qira::ProgressMonitorMorx");
    // The meta-object chain leads straight to QObject; the conversion library's interface is
    // reached by the cast above, not as a superclass.
    EXPECT_EQ(meta->superClass(), &QObject::staticMetaObject);
    const char* const methods[] = {"ProgressShow()", "ProgressSetProgress(int)", "ProgressSetMessage(QString)",
                                   "ProgressHide()", "OnProcessAbort()"};
    // methodCount includes the inherited methods and methodOffset is where the class's own begin,
    // so the difference counts its own: four signals, then the slot.
    ASSERT_EQ(meta->methodCount() - meta->methodOffset(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(meta->method(meta->methodOffset() + i).methodSignature().toStdString(), methods[i]);
}

TEST_F(ProgressMonitorBastTest, CancelSaysSo)
{
    ProgressMonitorBast monitor;
    Recorder<ProgressMonitorBast> rec(monitor);
    monitor.OnProcessAbort();
    // No "show" comes first: the message is sent though nothing is attached.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"message Cancelling..."}));
}

}  // namespace

namespace {

// Qt takes a plain function as message handler, which can capture nothing, so the list is reached
// through this pointer. While it is null, messages are dropped.
QStringList* g_debugLines = nullptr;

void CaptureDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg && g_debugLines) g_debugLines->append(text);
}

TEST_F(ProgressMonitorBastTest, EachAttachWritesOneTraceLine)
{
    ProgressMonitorBast monitor;
    QStringList lines;
    g_debugLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(CaptureDebug);
    std::int64_t a = 0, b = 0;
    const bool first = monitor.Attach(a, b);
    bool refused = true;
    // A second thread is refused, and still traced.
    std::thread([&] { refused = !monitor.Attach(a, b); }).join();
    monitor.Detach();
    // The handler is put back and the pointer cleared before the checks, because a failing ASSERT
    // returns at once and would leave both referring to a list that is gone.
    qInstallMessageHandler(previous);
    g_debugLines = nullptr;
    EXPECT_TRUE(first);
    EXPECT_TRUE(refused);
    // One line for the accepted Attach and one for the refused; the Detach, also captured, adds
    // none.
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines) EXPECT_TRUE(line.contains("Attach")) << line.toStdString();
}

// The trace has a category of its own: the logging rules switch it off and
// leave other debug output alone.
TEST_F(ProgressMonitorBastTest, TheTraceIsSwitchedOffByItsCategory)
{
    ProgressMonitorBast monitor;
    QStringList lines;
    g_debugLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(CaptureDebug);
    QLoggingCategory::setFilterRules(QStringLiteral("tavro.progress.debug=false"));
    std::int64_t a = 0, b = 0;
    const bool attached = monitor.Attach(a, b);
    // Sent in the default category, this line shows that the capture works, so the missing trace
    // is due to the rule.
    qDebug() << "other output";
    monitor.Detach();
    // Filter rules hold for the whole process; left in place, they would silence the trace for
    // later tests too.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    g_debugLines = nullptr;
    EXPECT_TRUE(attached);
    EXPECT_EQ(lines, QStringList{QStringLiteral("other output")});
}

}  // namespace
