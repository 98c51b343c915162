// Opening documents on threads of their own through the dispatcher: success,
// files without the PDF suffix, the password flow with its retry and cancel,
// cancelling while opening, one factory per file however it is named, and
// no thread or factory left behind.
#include "Wrappers/DocumentTestUtil.h"

#include <QFile>
#include <QThread>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Main/MainDocumentDispatcher.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;
namespace fs = std::filesystem;

// Records what it is told; answers a password request through a function
// the test sets.
class Listener : public AbstractDocumentFactoryListener {
public:
    void OnOpenStarted(DocumentFactory*) override { events.append(QStringLiteral("started")); }
    void OnOpenCancelled(DocumentFactory*) override { events.append(QStringLiteral("cancelled")); }
    void OnOpenFailed(DocumentFactory* f) override
    {
        events.append(QStringLiteral("failed"));
        hasErrors = f->HasErrors();
        code = f->GetErrors().LastCode();
    }
    void OnOpenSucceeded(DocumentFactory*, ConversionDocument* d) override
    {
        events.append(QStringLiteral("succeeded"));
        document.reset(d);
    }
    void OnPasswordRequired(DocumentFactory* f) override
    {
        events.append(QStringLiteral("password"));
        if (onPassword) onPassword(f);
    }
    bool Ended() const
    {
        return !events.isEmpty() && events.last() != QLatin1String("started") && events.last() != QLatin1String("password");
    }

    QStringList events;
    bool hasErrors = false;
    std::string code;
    std::unique_ptr<ConversionDocument> document;
    std::function<void(DocumentFactory*)> onPassword;
};

class DocumentFactoryTest : public Tavro::Test::DocumentFixture {
protected:
    void TearDown() override
    {
        listener.document.reset();
        DocumentFixture::TearDown();
    }
    void Open(MainDocumentDispatcher& d, const QString& path, const QString& password = QString())
    {
        d.OpenDocuments({{path, password}});
        for (DocumentFactory* f : d.GetDocumentFactories()) d.AddListener(f, &listener);
        d.StartDocumentsOpening({path});
    }
    // Every factory and thread released: a finished thread may still be
    // on its way out, so this waits for both (the released objects are
    // deleted by the event loop).
    static bool Drained(MainDocumentDispatcher& d)
    {
        return Tavro::Test::DocumentFixture::WaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return d.GetFactoryCount() == 0 && d.findChildren<QThread*>().isEmpty();
        });
    }
    bool WaitEnded() { return WaitFor([&] { return listener.Ended(); }); }

    Listener listener;
};

TEST_F(DocumentFactoryTest, PdfOpensOnItsThreadAndArrivesOnTheGuiThread)
{
    MainDocumentDispatcher dispatcher;
    Open(dispatcher, Put("a.pdf", Tavro::Test::MakePdf({TestPage{}, TestPage{}, TestPage{}})));
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(listener.events, (QStringList{"started", "succeeded"}));
    ASSERT_TRUE(listener.document);
    EXPECT_EQ(listener.document->thread(), QThread::currentThread());
    EXPECT_EQ(listener.document->GetPageCount(), 3u);
    // Its page selections were made by the factory and came along.
    const auto* selection = listener.document->findChild<ConversionSelection*>();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->thread(), QThread::currentThread());
    EXPECT_TRUE(Drained(dispatcher));
}

// Files named in other scripts open like any other, and the log names
// them whole.
TEST_F(DocumentFactoryTest, FilesNamedInOtherScriptsOpen)
{
    for (const char* name : {"Отчёт.pdf", "דוח.PDF", "報告書.pdf", "रिपोर्ट.pdf"}) {
        SCOPED_TRACE(name);
        const QString fileName = QString::fromUtf8(name);
        listener.events.clear();
        listener.document.reset();
        const int before = LogLines(QStringLiteral("Opening of \"") + fileName + QStringLiteral("\" has successfully finished"));
        MainDocumentDispatcher dispatcher;
        Open(dispatcher, Put(name, Tavro::Test::MakePdf({TestPage{}, TestPage{}})));
        ASSERT_TRUE(WaitEnded());
        EXPECT_EQ(listener.events, (QStringList{"started", "succeeded"}));
        ASSERT_TRUE(listener.document);
        EXPECT_EQ(listener.document->GetPageCount(), 2u);
        EXPECT_TRUE(Drained(dispatcher));
        EXPECT_EQ(LogLines(QStringLiteral("Opening of \"") + fileName + QStringLiteral("\" has successfully finished")),
                  before + 1);
    }
}

TEST_F(DocumentFactoryTest, OnlyThePdfSuffixOpensAndOtherFilesFailAsWrongFormat)
{
    struct Case {
        const char* name;
        std::string bytes;
        QStringList events;
        const char* code;
    };
    const Case cases[] = {
        {"notes.txt", "just text", {"started", "failed"}, "Qira::ERR_WRONG_FORMAT"},
        // The suffix decides, not what the file holds.
        {"pdf-inside.txt", Tavro::Test::MakePdf({TestPage{}}), {"started", "failed"}, "Qira::ERR_WRONG_FORMAT"},
        {"no-suffix", Tavro::Test::MakePdf({TestPage{}}), {"started", "failed"}, "Qira::ERR_WRONG_FORMAT"},
        {"lower.pdf", Tavro::Test::MakePdf({TestPage{}}), {"started", "succeeded"}, ""},
        {"UPPER.PDF", Tavro::Test::MakePdf({TestPage{}}), {"started", "succeeded"}, ""},
        {"damaged.pdf", "%PDF-1.4\nnothing else", {"started", "failed"}, nullptr},
        // An empty file is no document, whatever its name says (and is not
        // made a new one).
        {"empty.pdf", "", {"started", "failed"}, "Qira::ERR_WRONG_FORMAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.events.clear();
        listener.document.reset();
        listener.code.clear();
        listener.hasErrors = false;
        MainDocumentDispatcher dispatcher;
        const QString path = Put(c.name, c.bytes);
        Open(dispatcher, path);
        ASSERT_TRUE(WaitEnded());
        listener.document.reset();
        // Opening, failed or not, never writes to the file.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), c.bytes);
        EXPECT_EQ(listener.events, c.events);
        if (c.code) {
            EXPECT_EQ(listener.code, c.code);
        } else {
            EXPECT_TRUE(listener.hasErrors);
        }
        EXPECT_TRUE(Drained(dispatcher)) << "no factory or thread is left";
    }
}

TEST_F(DocumentFactoryTest, WrongPasswordIsAskedAgainAndTheRightOneOpens)
{
    const QString path = Copy(fs::path(TAVRO_TEST_DATA) / "document/aes-128.pdf", "locked.pdf");
    const QString typed = QStringLiteral("Wr0ng-S3cret");
    MainDocumentDispatcher dispatcher;
    int asked = 0;
    listener.onPassword = [&](DocumentFactory* f) {
        EXPECT_TRUE(f->IsWaitingForPassword());
        // The first answer is wrong too, the second right.
        dispatcher.RetryOpenOfDocumentWithPassword(path, ++asked == 1 ? typed : QStringLiteral("dev"));
    };
    Open(dispatcher, path);
    ASSERT_TRUE(WaitFor([&] { return listener.events.contains(QStringLiteral("succeeded")); }));
    EXPECT_EQ(listener.events, (QStringList{"started", "password", "started", "password", "started", "succeeded"}));
    EXPECT_TRUE(Drained(dispatcher)) << "the factory and its thread are gone";
    listener.document.reset();
    // No password reaches the log.
    MessagesLogger::DestroyInstance();
    QFile log(MessagesLogger::GetPath());
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        EXPECT_FALSE(text.contains(typed.toUtf8()));
        EXPECT_FALSE(text.contains("dev\""));
    }
}

TEST_F(DocumentFactoryTest, RefusingThePasswordCancelsAndReleasesTheFactory)
{
    const QString path = Copy(fs::path(TAVRO_TEST_DATA) / "document/aes-128.pdf", "locked.pdf");
    MainDocumentDispatcher dispatcher;
    listener.onPassword = [&](DocumentFactory*) { dispatcher.CancelOpenOfDocumentWithPassword(path); };
    Open(dispatcher, path);
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(listener.events, (QStringList{"started", "password", "cancelled"}));
    EXPECT_TRUE(Drained(dispatcher)) << "no factory is left parked with the old password";
    // A new request starts afresh and may now succeed.
    listener.events.clear();
    listener.onPassword = nullptr;
    Open(dispatcher, path, QStringLiteral("dev"));
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(listener.events, (QStringList{"started", "succeeded"}));
    EXPECT_TRUE(Drained(dispatcher));
}

TEST_F(DocumentFactoryTest, OneFactoryPerFileHoweverItIsNamed)
{
    const QString path = Put("same.pdf", Tavro::Test::MakePdf({TestPage{}}));
    const fs::path link = Files() / "link.pdf";
    fs::create_symlink(Files() / "same.pdf", link);
    MainDocumentDispatcher dispatcher;
    dispatcher.OpenDocuments({{path, QString()}, {Q(Files() / "." / "same.pdf"), QString()}, {Q(link), QString()}});
    EXPECT_EQ(dispatcher.GetFactoryCount(), 1);
    for (DocumentFactory* f : dispatcher.GetDocumentFactories()) dispatcher.AddListener(f, &listener);
    dispatcher.StartDocumentsOpening({path, Q(link)});
    ASSERT_TRUE(WaitFor([&] { return listener.events.contains(QStringLiteral("succeeded")); }));
    EXPECT_EQ(listener.events.count(QStringLiteral("succeeded")), 1);
    EXPECT_TRUE(Drained(dispatcher));
}

TEST_F(DocumentFactoryTest, CancellingWhileOpeningReportsCancelled)
{
    const QString path = Put("a.pdf", Tavro::Test::MakePdf(std::vector<TestPage>(50)));
    MainDocumentDispatcher dispatcher;
    dispatcher.OpenDocuments({{path, QString()}});
    DocumentFactory* factory = dispatcher.GetDocumentFactories().value(0);
    ASSERT_NE(factory, nullptr);
    dispatcher.AddListener(factory, &listener);
    // Cancelled before the thread runs: the first report stops the opening.
    factory->GetProgressMonitor()->OnProcessAbort();
    dispatcher.StartDocumentsOpening({path});
    ASSERT_TRUE(WaitEnded());
    // The page walk reports every page, so the opening stops at once.
    EXPECT_EQ(listener.events, (QStringList{"started", "cancelled"}));
    EXPECT_FALSE(listener.document);
    EXPECT_TRUE(Drained(dispatcher));
}

TEST_F(DocumentFactoryTest, DispatcherGoingAwayWaitsForItsThreads)
{
    auto dispatcher = std::make_unique<MainDocumentDispatcher>();
    Open(*dispatcher, Put("a.pdf", Tavro::Test::MakePdf({TestPage{}})));
    dispatcher.reset();  // must neither abort the process nor leave a thread running
    SUCCEED();
}

}  // namespace
