// The application object: its names, and exceptions that escape slots on
// the GUI thread and on a worker thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <stdexcept>

#include "Qira/Common/Common.h"
#include "Qira/Main/Application.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using Corvane::Qira::Application;

class ApplicationTest : public QiraTest {
protected:
    void SetUp() override
    {
        fs::create_directories(env.UserData());
        Application::SetErrorPresenter([this](const QString& text) {
            shown << text;
            shownOnGuiThread = shownOnGuiThread && QThread::currentThread() == App().thread();
        });
    }
    void TearDown() override
    {
        Application::SetErrorPresenter(nullptr);
        QiraTest::TearDown();
    }
    // Runs the GUI thread's events until n dialogs were shown (at most 30 s).
    void WaitForDialogs(int n)
    {
        QElapsedTimer t;
        t.start();
        while (shown.size() < n && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    static void ThrowAll(QObject* context)
    {
        QMetaObject::invokeMethod(context, [] { throw Corvane::Bast::Errors(Corvane::Qira::ToErrorInfo(Corvane::Qira::ERR_FILE_IO), "Corvane::Qira::Test::Slot", 7, L"d1"); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(context, [] { throw std::runtime_error("x"); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(context, [] { throw 5; }, Qt::QueuedConnection);
    }
    void CheckShownAndLogged()
    {
        ASSERT_EQ(shown.size(), 3);
        EXPECT_TRUE(shown[0].contains(QStringLiteral("Qira::ERR_FILE_IO"))) << shown[0].toStdString();
        EXPECT_TRUE(shown[1].contains(QStringLiteral("Code: Qira::ERR_UNKNOWN, Function: Corvane::Qira::Application::notify")))
            << shown[1].toStdString();
        EXPECT_FALSE(shown[1].contains(QStringLiteral("Data1: x")));
        EXPECT_EQ(shown[2], QStringLiteral("Unknown error has been detected"));
        EXPECT_TRUE(shownOnGuiThread);
        Corvane::Qira::MessagesLogger::DestroyInstance();
        const std::string log = ReadFile(env.UserData() / "Main.log");
        EXPECT_NE(log.find("Qira::Application::notify: #0: Code: Qira::ERR_FILE_IO"), std::string::npos) << log;
        EXPECT_NE(log.find("NOTIFY: Some unknown error has been detected"), std::string::npos) << log;
    }

    QStringList shown;
    bool shownOnGuiThread = true;
};

TEST_F(ApplicationTest, NamesTheApplication)
{
    App();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Tavro PDF Reader"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("2"));
    EXPECT_EQ(Application::GetInstance(), &App());
}

TEST_F(ApplicationTest, SlotExceptionsOnTheGuiThreadAreShownAndLogged)
{
    QObject context;
    App();
    ThrowAll(&context);
    WaitForDialogs(3);
    CheckShownAndLogged();
}

TEST_F(ApplicationTest, SlotExceptionsOnAWorkerThreadReachTheGuiThread)
{
    App();
    QThread worker;
    QObject context;
    context.moveToThread(&worker);
    worker.start();
    ThrowAll(&context);
    WaitForDialogs(3);
    worker.quit();
    worker.wait();
    CheckShownAndLogged();
}

}  // namespace
}  // namespace Tavro::Test
