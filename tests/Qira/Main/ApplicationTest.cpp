// The application object: its names, and exceptions that escape slots on
// the GUI thread and on a worker thread.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMetaType>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <stdexcept>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Common/Common.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Main/Application.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/PageRenderingJob.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfFont.h"
#include "Qira/Wrappers/QiraGeometry.h"
#include "varn/dal/Document.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using Corvane::Qira::Application;

// The presenter set here records each text in shown instead of opening a dialog, so a test can let
// exceptions escape and afterwards compare what the user would have seen, in order.
class ApplicationTest : public QiraTest {
protected:
    void SetUp() override
    {
        fs::create_directories(env.UserData());
        Application::SetErrorPresenter([this](const QString& text) {
            shown << text;
            // Once false it stays false: a single call off the application's thread is remembered
            // however many correct ones follow.
            shownOnGuiThread = shownOnGuiThread && QThread::currentThread() == App().thread();
        });
    }
    void TearDown() override
    {
        // The presenter captured this fixture by pointer, so it has to go before the fixture does;
        // a later error would otherwise write into a dead object.
        Application::SetErrorPresenter(nullptr);
        QiraTest::TearDown();
    }
    // Runs the GUI thread's events until n dialogs were shown (at most 30 s).
    void WaitForDialogs(int n)
    {
        QElapsedTimer t;
        // Running out of time is not reported here. The loop just ends, and the size check in
        // CheckShownAndLogged fails.
        t.start();
        while (shown.size() < n && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Queued calls throw while the event loop of context's thread delivers them, not inside this
    // function. Calls posted to one receiver arrive in posting order, which is why shown[0],
    // shown[1] and shown[2] can be matched to the three throws.
    static void ThrowAll(QObject* context)
    {
        QMetaObject::invokeMethod(context, [] { throw Corvane::Bast::Errors(Corvane::Qira::ToErrorInfo(Corvane::Qira::ERR_FILE_IO), "Corvane::Qira::Test::Slot", 7, L"d1"); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(context, [] { throw std::runtime_error("x"); }, Qt::QueuedConnection);
        // An int is no std::exception, so only a catch-all handler can take it. It carries nothing
        // to describe, hence the fixed text expected for shown[2].
        QMetaObject::invokeMethod(context, [] { throw 5; }, Qt::QueuedConnection);
    }
    void CheckShownAndLogged()
    {
        // Fatal because the lines below index shown up to 2. It leaves only this function, so
        // callers keep it as their last step.
        ASSERT_EQ(shown.size(), 3);
        EXPECT_TRUE(shown[0].contains(QStringLiteral("Qira::ERR_FILE_IO"))) << shown[0].toStdString();
        EXPECT_TRUE(shown[1].contains(QStringLiteral("Code: Qira::ERR_UNKNOWN, Function: Corvane::Qira::Application::notify")))
            << shown[1].toStdString();
        EXPECT_FALSE(shown[1].contains(QStringLiteral("Data1: x")));
        EXPECT_EQ(shown[2], QStringLiteral("Unknown error has been detected"));
        EXPECT_TRUE(shownOnGuiThread);
        // The searches below read the file, so the logger instance is released first and the file
        // read after it.
        Corvane::Qira::MessagesLogger::DestroyInstance();
        const std::string log = ReadFile(env.UserData() / "Main.log");
        EXPECT_NE(log.find("Qira::Application::notify: #0: Code: Qira::ERR_FILE_IO"), std::string::npos) << log;
        EXPECT_NE(log.find("NOTIFY: Some unknown error has been detected"), std::string::npos) << log;
    }

    QStringList shown;
    // Starts true so that the presenter can only lower it. It would also be true with no dialog at
    // all, so it means something only after the count was checked.
    bool shownOnGuiThread = true;
};

TEST_F(ApplicationTest, NamesTheApplication)
{
    App();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Tavro PDF Reader"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("2"));
    // Compares addresses: both ways of reaching the application must give the same object.
    EXPECT_EQ(Application::GetInstance(), &App());
}

// The value types of queued signals are known by the names their signals
// use, as soon as the application exists.
TEST_F(ApplicationTest, RegistersTheQueuedValueTypes)
{
    namespace Q = Corvane::Qira;
    App();
    const struct {
        const char* name;
        int size;
    } cases[] = {
        {"std::shared_ptr<Corvane::Qira::RenderingJob>", int(sizeof(std::shared_ptr<Q::RenderingJob>))},
        {"BastErrors", int(sizeof(Corvane::Bast::Errors))},
        {"QiraOffsetXUS", int(sizeof(Q::OffsetXUS))},
        {"QiraSizeXUS", int(sizeof(Q::SizeXUS))},
        {"QiraPointXUS", int(sizeof(Q::PointXUS))},
        {"QiraVectorXUS", int(sizeof(Q::VectorXUS))},
        {"QiraRectXUS", int(sizeof(Q::RectXUS))},
        {"QiraRectAltXUS", int(sizeof(Q::RectAltXUS))},
        {"QiraPositionXUS", int(sizeof(Q::PositionXUS))},
        {"VarnDALDocumentPtr", int(sizeof(Corvane::Varn::DAL::Document::Ptr))},
        {"QiraPdfFontPtr", int(sizeof(Q::PdfFont::Ptr))},
        {"Qira::DashPattern", int(sizeof(Q::DashPattern))},
        {"QiraPDFActionPtr", int(sizeof(Q::PDFActionPtr))},
        {"Qira::InteractionMode", int(sizeof(Q::InteractionMode))},
        {"Qira::Zoom", int(sizeof(Q::Zoom))},
        {"QVector<QVector<QImage> >", int(sizeof(Q::ImageVector))},
        {"Qira::ImageVector", int(sizeof(Q::ImageVector))},
        {"Qira::UITheme", int(sizeof(Q::UITheme))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = QMetaType::type(c.name);
        // An unregistered name yields UnknownType, for which a size means nothing, so the test
        // stops at the first missing name.
        ASSERT_NE(id, int(QMetaType::UnknownType));
        EXPECT_EQ(QMetaType::sizeOf(id), c.size);
    }
    // The short names are aliases of the declared types.
    EXPECT_EQ(QMetaType::type("BastErrors"), QMetaType::type("Corvane::Bast::Errors"));
    // Equal sizes do not prove equal types. Comparing ids shows that the name in a signal's
    // signature and the C++ type lead to one registration.
    EXPECT_EQ(QMetaType::type("Qira::InteractionMode"), qMetaTypeId<Q::InteractionMode>());
    EXPECT_EQ(QMetaType::type("Qira::ImageVector"), qMetaTypeId<Q::ImageVector>());
    // A position made by its registration is zero and set.
    const int position = QMetaType::type("QiraPositionXUS");
    EXPECT_EQ(position, qMetaTypeId<Q::PositionXUS>());
    // create() returns an untyped, default-constructed object that the caller owns. The cast below
    // holds only because the id is that of PositionXUS, and destroy() needs the same id to run the
    // matching destructor.
    void* made = QMetaType::create(position);
    EXPECT_EQ(*static_cast<Q::PositionXUS*>(made), (Q::PositionXUS{0, true}));
    QMetaType::destroy(position, made);
    // A vector keeps its four values through a variant of its type.
    QVariant vector = QVariant::fromValue(Q::VectorXUS{1, 2, 3, 4});
    EXPECT_EQ(QMetaType::type("QiraVectorXUS"), vector.userType());
    EXPECT_EQ(vector.value<Q::VectorXUS>(), (Q::VectorXUS{1, 2, 3, 4}));
}

// Without a presenter, an error list escaping a slot gets the error dialog,
// which words it for the user; a standard exception gets the same dialog
// for an unknown error of the event dispatch, not its own message.
TEST_F(ApplicationTest, EscapedErrorsGetTheErrorDialog)
{
    namespace Q = Corvane::Qira;
    App();
    // SetUp installed the recording presenter; it is taken off again so that the real dialog
    // appears.
    Application::SetErrorPresenter(nullptr);
    QStringList texts;
    QTimer closer;
    // A dialog runs its own event loop inside processEvents, so the waiting loop below cannot go
    // on until it closes. The timer still fires in that inner loop, notes the text and rejects the
    // dialog. Without it the test would hang, as the 30 s limit is not looked at meanwhile.
    QObject::connect(&closer, &QTimer::timeout, [&texts] {
        if (auto* dialog = qobject_cast<Q::ErrorMessageDialog*>(QApplication::activeModalWidget())) {
            texts << dialog->GetText();
            dialog->reject();
        }
    });
    closer.start(10);
    const Corvane::Bast::Errors io(Q::ToErrorInfo(Q::ERR_FILE_IO), "Corvane::Qira::Test::Slot", 7, L"d1");
    QObject context;
    // The list is captured by copy, so io remains here for building the expected sentence.
    QMetaObject::invokeMethod(&context, [io] { throw io; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&context, [] { throw std::runtime_error("x"); }, Qt::QueuedConnection);
    QElapsedTimer t;
    t.start();
    while (texts.size() < 2 && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(texts.size(), 2);
    // The second error may reach its dialog inside the first one's loop.
    const Corvane::Bast::Errors unknown(Q::ToErrorInfo(Q::ERR_UNKNOWN), "Corvane::Qira::Application::notify", 0);
    QStringList expected{Q::ErrorSentenceToQString(io, QString()), Q::ErrorSentenceToQString(unknown, QString())};
    // With nested dialogs the inner one is the active modal widget and closes first, giving the
    // texts in reverse. Sorting both lists accepts either order.
    texts.sort();
    expected.sort();
    EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
}

TEST_F(ApplicationTest, SlotExceptionsOnTheGuiThreadAreShownAndLogged)
{
    QObject context;
    App();
    // context lives on this thread, so nothing is thrown until WaitForDialogs handles events.
    ThrowAll(&context);
    WaitForDialogs(3);
    CheckShownAndLogged();
}

TEST_F(ApplicationTest, SlotExceptionsOnAWorkerThreadReachTheGuiThread)
{
    App();
    QThread worker;
    QObject context;
    // Queued calls run on the thread their receiver belongs to, so the move comes before ThrowAll.
    // The thread's default run() provides the event loop that delivers them.
    context.moveToThread(&worker);
    worker.start();
    ThrowAll(&context);
    // The presenter is expected on this thread, so this thread has to keep handling events while
    // the worker throws.
    WaitForDialogs(3);
    worker.quit();
    // wait() blocks this thread, so it comes only after the dialogs were shown. It also comes
    // before the checks: a QThread must not be destroyed while running, and context must not be
    // destroyed while its thread could still deliver to it.
    worker.wait();
    CheckShownAndLogged();
}

}  // namespace
}  // namespace Tavro::Test
