// The action wrappers and their executer: which wrapper a document's action
// gets, what a launch target may be, the media extensions, and a
// rendition's clip written into the private folder only after a yes.
#include "Views/MainDocViewTestUtil.h"
#include "Wrappers/DocumentTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "Qira/Annotations/desktopurlrecorder.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MediaMimeTypes.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/adp/Catalog.h"
#include "varn/dal/Action.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;
namespace DAL = Corvane::Varn::DAL;
namespace ADP = Corvane::Varn::ADP;

class ActionExecuterTest : public Tavro::Test::DocumentFixture {
protected:
    void TearDown() override
    {
        SetActionConfirmFunction({});
        Tavro::Test::DocumentFixture::TearDown();
    }
    // A document of ten pages whose open action is action.
    std::unique_ptr<PdfDocument> WithOpenAction(const std::string& name, const std::string& action,
                                                const std::map<std::uint64_t, std::string>& extra = {})
    {
        auto objects = extra;
        objects[100] = action;
        const std::vector<TestPage> pages(10);
        return std::make_unique<PdfDocument>(Put(name, Tavro::Test::MakePdf(pages, "/OpenAction 100 0 R", "", objects)),
                                             QString(), nullptr);
    }
    static std::shared_ptr<DAL::Action> OpenAction(PdfDocument& doc)
    {
        auto lock = doc.Lock();
        const auto core = doc.GetNativeDocument()->GetCore();
        return DAL::Action::Create(core->GetCatalog()->openAction.Get<ADP::Dictionary_Action>(), core);
    }
};

TEST(MediaFileExtensionTest, ExactTypesOnly)
{
    const struct {
        const char* type;
        const char* extension;  // null: not in the table
    } cases[] = {{"video/avi", "avi"},  {"audio/mp4", "mp4a"}, {"audio/mpeg3", "mp3"}, {"audio/x-aiff", "aiff"},
                 {"audio/aiff", "aiff"}, {"video/quicktime", "mov"}, {"VIDEO/AVI", nullptr}, {"audio/mpeg", nullptr},
                 {"video/avi; codecs=x", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        const QString got = GetMediaFileExtension(QString::fromLatin1(c.type));
        if (c.extension == nullptr) EXPECT_TRUE(got.isNull()) << c.type;
        else EXPECT_EQ(got, QString::fromLatin1(c.extension)) << c.type;
    }
}

TEST_F(ActionExecuterTest, LaunchTargetsThatAreProgramsAreRefused)
{
    const QString plain = Put("notes.txt", "notes\n");
    const QString script = Put("run.sh", "#!/bin/sh\necho x\n");
    const QString elf = Put("prog.bin", std::string("\x7f" "ELF\x02\x01\x01", 7));
    const QString desktop = Put("start.desktop", "[Desktop Entry]\nExec=x\n");
    const QString executable = Put("tool.txt", "text\n");
    ASSERT_EQ(::chmod(QFile::encodeName(executable).constData(), 0744), 0);
    // What the desktop would run or open in a browser besides.
    const QString jar = Put("game.jar", std::string("PK\x03\x04", 4) + "META-INF/MANIFEST.MF");
    const QString exe = Put("setup.exe", std::string("MZ\x90\0", 4));
    const QString mz = Put("setup.dat", std::string("MZ\x90\0", 4));
    const QString html = Put("page.html", "<p>hello</p>");
    const QString sniffed = Put("page.txt", "<!doctype html><script>x()</script>");
    const QString python = Put("tool.py", "import os\n");
    const QString entry = Put("invoice", "[Desktop Entry]\nType=Application\nExec=id\n");
    const QString pdf = Put("other.pdf", "%PDF-1.4\n");
    const QString bidi = Put("invoice\xE2\x80\xAEtxt.pdf", "%PDF-1.4\n");
    const struct {
        QString path;
        const char* reason;
    } cases[] = {{plain, ""},
                 {pdf, ""},
                 {bidi, "invisible characters"},
                 {script, "script"},
                 {elf, "executable"},
                 {desktop, "desktop entry"},
                 {jar, "program"},
                 {exe, "executable"},
                 {mz, "executable"},
                 {html, "web page"},
                 {sniffed, "web page"},
                 {python, "script"},
                 {entry, "desktop entry"},
                 {executable, "executable"},
                 {QStringLiteral("/bin/sh"), "executable"},
                 {Q(Files()), "folder"},
                 {Q(Files() / "missing.txt"), "missing"}};
    for (const auto& c : cases)
        EXPECT_EQ(LaunchTargetRefusal(c.path), QString::fromLatin1(c.reason)) << c.path.toStdString();
}

// A launch of a file that is not there names the file; a name with an
// invisible character, and other refusals, keep the plain sentence.
TEST_F(ActionExecuterTest, AMissingLaunchTargetIsNamed)
{
    const QString script = Put("run.sh", "#!/bin/sh\necho x\n");
    const struct {
        const char* file;
        bool named;
    } cases[] = {{"\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt", true},  // отчёт.txt
                 {"gone\xE2\x80\xAEtxt.pdf", false},
                 {"run.sh", false}};
    QStringList shown;
    ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { shown << text; });
    int n = 0;
    for (const auto& c : cases) {
        auto doc = WithOpenAction("launch" + std::to_string(n++) + ".pdf",
                                  std::string("<< /S /Launch /F (") + c.file + ") >>");
        const DocumentActionTarget target = ResolveDocumentAction(OpenAction(*doc), doc.get());
        shown.clear();
        EXPECT_EQ(OpenActionTarget(target, nullptr), ActionOutcome::Refused) << c.file;
        ASSERT_EQ(shown.size(), 1) << c.file;
        if (c.named)
            EXPECT_EQ(shown[0], QStringLiteral("The file %1 cannot be found.").arg(Q(Files() / c.file))) << c.file;
        else EXPECT_EQ(shown[0], QStringLiteral("The action is not supported.")) << c.file;
    }
    ErrorMessageDialog::SetDisplay({});
    (void)script;
}

TEST_F(ActionExecuterTest, EachKindGetsItsWrapper)
{
    const struct {
        const char* action;
        int kind;  // -1: no wrapper
        const char* className;
    } cases[] = {{"<< /S /GoTo /D [0 /Fit] >>", PDFAction::KindGoTo, "PDFGoToAction"},
                 {"<< /S /GoToR /F (o.pdf) /D [1 /Fit] >>", PDFAction::KindRemoteGoTo, "PDFRemoteGoToAction"},
                 {"<< /S /Launch /F (a.txt) >>", PDFAction::KindLaunch, "PDFLaunchAction"},
                 {"<< /S /URI /URI (https://example.org/) >>", PDFAction::KindURI, "PDFURIAction"},
                 {"<< /S /Rendition /R << /S /MR /C << /S /MCD /CT (video/avi) >> >> >>", PDFAction::KindRendition,
                  "PDFRenditionAction"},
                 {"<< /S /ResetForm >>", -1, ""},
                 {"<< /S /SubmitForm /F (https://example.org/) >>", -1, ""},
                 {"<< /S /JavaScript /JS (app.alert\\(1\\)) >>", -1, ""}};
    int n = 0;
    for (const auto& c : cases) {
        auto doc = WithOpenAction("kind" + std::to_string(n++) + ".pdf", c.action);
        std::unique_ptr<PDFAction> wrapper(PDFAction::Create(OpenAction(*doc), doc.get()));
        if (c.kind < 0) {
            EXPECT_FALSE(wrapper) << c.action;
            continue;
        }
        ASSERT_TRUE(wrapper) << c.action;
        EXPECT_EQ(wrapper->GetKind(), c.kind) << c.action;
        EXPECT_EQ(wrapper->GetKindName(), QString::fromLatin1(c.className));
        EXPECT_EQ(wrapper->parent(), doc.get());
    }
}

TEST_F(ActionExecuterTest, GoToWithoutAPageInTheViewDoesNothing)
{
    const struct {
        const char* action;
        int page;
    } cases[] = {{"<< /S /GoTo /D [2 /Fit] >>", 3}, {"<< /S /GoTo /D [40 /Fit] >>", 41}, {"<< /S /GoTo /D [null /Fit] >>", 0}};
    int n = 0;
    for (const auto& c : cases) {
        auto doc = WithOpenAction("goto" + std::to_string(n++) + ".pdf", c.action);
        std::unique_ptr<PDFAction> wrapper(PDFAction::Create(OpenAction(*doc), doc.get()));
        auto* goTo = dynamic_cast<PDFGoToAction*>(wrapper.get());
        ASSERT_TRUE(goTo) << c.action;
        EXPECT_EQ(goTo->GetDestinationPageNo(), c.page) << c.action;
        ActionExecuter executer(nullptr, nullptr);
        int executed = 0;
        QObject::connect(&executer, &ActionExecuter::ActionExecuted, [&](PDFAction*) { ++executed; });
        executer.ExecuteAction(goTo);
        EXPECT_EQ(executed, 0) << "no view, nothing moved";
    }
}

// A wrapper held by a PDFActionPtr hears that its run ended, whatever the
// outcome; one held otherwise has no pointer to hand over and hears nothing.
TEST_F(ActionExecuterTest, HeldWrappersHearTheEndOfEveryRun)
{
    auto doc = WithOpenAction("uri.pdf", "<< /S /URI /URI (https://example.com/t) >>");
    SetActionConfirmFunction([](const DocumentActionTarget&, QWidget*) { return false; });
    ActionExecuter executer(nullptr, nullptr);
    int executed = 0;
    QObject::connect(&executer, &ActionExecuter::ActionExecuted, [&](PDFAction*) { ++executed; });

    const PDFActionPtr held(PDFAction::Create(OpenAction(*doc), doc.get()));
    ASSERT_TRUE(held);
    std::vector<PDFActionPtr> ended;
    QObject::connect(held.get(), &PDFAction::ActionExecutionTerminated, [&](PDFActionPtr a) { ended.push_back(a); });
    executer.ExecuteAction(held.get());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], held);
    EXPECT_EQ(held->GetLastOutcome(), ActionOutcome::Declined);
    EXPECT_EQ(executed, 0);

    std::unique_ptr<PDFAction> plain(PDFAction::Create(OpenAction(*doc), doc.get()));
    int plainEnded = 0;
    QObject::connect(plain.get(), &PDFAction::ActionExecutionTerminated, [&](PDFActionPtr) { ++plainEnded; });
    executer.ExecuteAction(plain.get());
    EXPECT_EQ(plainEnded, 0);
}

using GoToInALongDocumentTest = Tavro::Test::MainDocViewFixture;

// A view on a long document starts with the pages read so far: a link to a
// page past them still lands on that page.
TEST_F(GoToInALongDocumentTest, APagePastThoseTheViewHasIsReached)
{
    std::map<std::uint64_t, std::string> objects;
    objects[5000] = "<< /S /GoTo /D [499 /Fit] >>";
    const std::vector<TestPage> pages(600);
    auto* doc = new PdfDocument(Put("long.pdf", Tavro::Test::MakePdf(pages, "/OpenAction 5000 0 R", "", objects)),
                                QString(), nullptr);
    doc->SetCurrentPageNo(1);
    view.reset(MainDocView::Create(doc, nullptr, nullptr));
    view->resize(800, 600);
    view->show();
    view->Initialize();
    ASSERT_LT(view->GetPageCount(), 500u) << "the view has every page at once: nothing is tested";
    std::unique_ptr<PDFAction> wrapper(
        PDFAction::Create([&] {
            auto lock = doc->Lock();
            const auto core = doc->GetNativeDocument()->GetCore();
            return DAL::Action::Create(core->GetCatalog()->openAction.Get<ADP::Dictionary_Action>(), core);
        }(), doc));
    auto* goTo = dynamic_cast<PDFGoToAction*>(wrapper.get());
    ASSERT_TRUE(goTo);
    EXPECT_TRUE(goTo->ExecuteAction(view.get()));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(view->GetPageCount(), 600u);
    EXPECT_EQ(view->GetCurrentPageNo(), 500u);
}

// A link to a position on a page (XYZ with a top) shows that position at
// the view's top, not the top of the page, in one column and page by page;
// on a page turned a quarter the top becomes the left edge shown.
TEST_F(GoToInALongDocumentTest, ALinkToAPositionShowsThatPosition)
{
    for (const auto& [turned, arrangement] : {std::pair{false, 1}, std::pair{true, 1}, std::pair{false, 0}}) {
        SCOPED_TRACE(testing::Message() << (turned ? "turned" : "upright") << " arrangement " << arrangement);
        std::map<std::uint64_t, std::string> objects;
        objects[5000] = "<< /S /GoTo /D [12 0 R /XYZ 0 300 null] >>";
        std::vector<TestPage> pages(4);
        if (turned) pages[1].entries += " /Rotate 90";
        auto* doc = new PdfDocument(Put("pos.pdf", Tavro::Test::MakePdf(pages, "/OpenAction 5000 0 R", "", objects)),
                                    QString(), nullptr);
        doc->SetCurrentPageNo(1);
        view.reset(MainDocView::Create(doc, nullptr, nullptr));
        view->resize(500, 400);
        view->show();
        view->Initialize();
        view->SetArrangement(arrangement);
        ASSERT_TRUE(Settle());
        std::unique_ptr<PDFAction> wrapper(PDFAction::Create(
            [&] {
                auto lock = doc->Lock();
                const auto core = doc->GetNativeDocument()->GetCore();
                return DAL::Action::Create(core->GetCatalog()->openAction.Get<ADP::Dictionary_Action>(), core);
            }(),
            doc));
        auto* goTo = dynamic_cast<PDFGoToAction*>(wrapper.get());
        ASSERT_TRUE(goTo);
        EXPECT_TRUE(goTo->ExecuteAction(view.get()));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(view->GetCurrentPageNo(), 2u);
        BasicPageItem* item = view->GetPageItem(2);
        ASSERT_NE(item, nullptr);
        // Upright: 300 points above the bottom is 492 below the top. Turned
        // clockwise, the top (y = 300) is shown 300 points from the left.
        const QPointF at = item->mapToScene(BasicPageItem::PointsToPixels(turned ? QPointF(300, 0) : QPointF(0, 492)));
        if (turned)
            EXPECT_NEAR(at.x(), 0.0, 1.5);
        else
            EXPECT_NEAR(at.y(), 0.0, 1.5);
    }
}

TEST_F(ActionExecuterTest, RenditionClipIsWrittenPrivatelyOnlyAfterYesAndReused)
{
    const std::string clip = "RIFF clip bytes";
    auto doc = WithOpenAction("media.pdf",
                              "<< /S /Rendition /R << /S /MR /C << /S /MCD /CT (video/avi) /D << /F (../../x.bin) "
                              "/EF << /F 101 0 R >> >> >> >> >>",
                              {{101, DalTest::StreamObject(clip)}});
    std::unique_ptr<PDFAction> wrapper(PDFAction::Create(OpenAction(*doc), doc.get()));
    auto* rendition = dynamic_cast<PDFRenditionAction*>(wrapper.get());
    ASSERT_TRUE(rendition);
    DesktopUrlRecorder urls;
    QStringList asked;
    bool yes = false;
    SetActionConfirmFunction([&](const DocumentActionTarget& t, QWidget*) {
        asked << t.target;
        return yes;
    });
    EXPECT_FALSE(rendition->ExecuteAction(nullptr));
    EXPECT_EQ(rendition->GetLastOutcome(), ActionOutcome::Declined);
    EXPECT_TRUE(rendition->GetMediaFilePath().isEmpty());
    EXPECT_TRUE(urls.GetOpened().isEmpty());

    yes = true;
    EXPECT_FALSE(rendition->ExecuteAction(nullptr)) << "a rendition never counts as executed";
    const QString path = rendition->GetMediaFilePath();
    EXPECT_TRUE(rendition->GetLastRunExtracted());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("x.avi"));
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).canonicalPath().toStdString(),
              QDir(GetTempDirPath()).canonicalPath().toStdString());
    EXPECT_EQ(Bytes(path), clip);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(rendition->ExecuteAction(nullptr));
    EXPECT_FALSE(rendition->GetLastRunExtracted()) << "the file is reused";
    EXPECT_EQ(rendition->GetMediaFilePath(), path);
    EXPECT_EQ(urls.GetOpened(), (QList<QUrl>{QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)}));
    EXPECT_EQ(asked.size(), 3);
    wrapper.reset();
    doc.reset();
    EXPECT_FALSE(QFileInfo::exists(path)) << "removed with the document";
}

// The address question names the host as parsed, in ASCII; an address with
// a user part is refused before any question; mailto loses attachments.
TEST_F(ActionExecuterTest, AddressQuestionsShowWhereTheyGo)
{
    const struct {
        const char* uri;
        const char* shown;  // null: refused
    } cases[] = {
        {"https://a.example:8443/x", "Host: a.example"},
        {"https://b\xC3\xBC" "cher.example/", "Host: xn--bcher-kva.example"},
        {"http://127.0.0.1:8765@evil.example/", nullptr},
        {"http://user:secret@host.example/", nullptr},
        {"mailto:ann@a.example?attach=/etc/passwd&subject=x", "Recipients: ann@a.example"},
    };
    QStringList questions;
    QuestionMessageDialog::SetAsker([&](const QString& text, int, int, const QString&, QWidget*) {
        questions << text;
        return int(QuestionMessageDialog::No);
    });
    ErrorMessageDialog::SetDisplay([](const QString&, QWidget*) {});
    int n = 0;
    for (const auto& c : cases) {
        auto doc = WithOpenAction("uri" + std::to_string(n++) + ".pdf",
                                  std::string("<< /S /URI /URI (") + c.uri + ") >>");
        const DocumentActionTarget target = ResolveDocumentAction(OpenAction(*doc), doc.get());
        EXPECT_EQ(target.kind, DocumentActionTarget::Uri) << c.uri;
        EXPECT_EQ(target.allowed, c.shown != nullptr) << c.uri;
        EXPECT_FALSE(target.target.contains(QStringLiteral("attach"))) << c.uri;
        questions.clear();
        EXPECT_NE(OpenActionTarget(target, nullptr), ActionOutcome::Opened);
        if (c.shown == nullptr) {
            EXPECT_TRUE(questions.isEmpty()) << c.uri;
            continue;
        }
        ASSERT_EQ(questions.size(), 1) << c.uri;
        EXPECT_TRUE(questions[0].contains(QString::fromUtf8(c.shown))) << questions[0].toStdString();
    }
    QuestionMessageDialog::SetAsker({});
    ErrorMessageDialog::SetDisplay({});
}

// Addresses as documents write them, with characters a strict parser
// refuses ('|' in a query, a lone '%', '^', '"'): each is asked about with its
// host and opened with those characters percent-encoded, as a browser does.
TEST_F(ActionExecuterTest, LinkAddressesAreReadTolerantly)
{
    const struct {
        const char* uri;
        const char* opened;
        const char* host;
    } cases[] = {
        {"https://fonts.example/css?family=Roboto|Open+Sans", "https://fonts.example/css?family=Roboto%7COpen+Sans",
         "fonts.example"},
        {"https://shop.example/sale-50%", "https://shop.example/sale-50%25", "shop.example"},
        {"https://a.example/x^y/\"q\"", "https://a.example/x%5Ey/%22q%22", "a.example"},
        {"https://ru.example/wiki/\xD0\x9C\xD0\xB8\xD1\x80|1", "https://ru.example/wiki/%D0%9C%D0%B8%D1%80%7C1",
         "ru.example"},
    };
    QStringList questions;
    QuestionMessageDialog::SetAsker([&](const QString& text, int, int, const QString&, QWidget*) {
        questions << text;
        return int(QuestionMessageDialog::Yes);
    });
    QList<QUrl> opened;
    const OpenWebAddressFunction previous = SetOpenWebAddressFunction([&](const QUrl& url, QWidget*) {
        opened << url;
        return true;
    });
    QStringList messages;
    ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { messages << text; });
    int n = 0;
    for (const auto& c : cases) {
        auto doc = WithOpenAction("loose" + std::to_string(n++) + ".pdf",
                                  std::string("<< /S /URI /URI (") + c.uri + ") >>");
        std::unique_ptr<PDFAction> wrapper(PDFAction::Create(OpenAction(*doc), doc.get()));
        ASSERT_TRUE(dynamic_cast<PDFURIAction*>(wrapper.get())) << c.uri;
        questions.clear();
        opened.clear();
        messages.clear();
        EXPECT_TRUE(wrapper->ExecuteAction(nullptr)) << c.uri;
        EXPECT_TRUE(messages.isEmpty()) << c.uri;
        ASSERT_EQ(questions.size(), 1) << c.uri;
        EXPECT_TRUE(questions[0].contains(QStringLiteral("Host: ") + QString::fromLatin1(c.host)))
            << questions[0].toStdString();
        ASSERT_EQ(opened.size(), 1) << c.uri;
        EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded).toStdString(), c.opened);
    }
    SetOpenWebAddressFunction(previous);
    ErrorMessageDialog::SetDisplay({});
    QuestionMessageDialog::SetAsker({});
}

// A clip is played only when its type is audio, video or an image: the file
// is written under the type's extension and, once written, its content is
// checked too; anything else is refused before a question or a file.
TEST_F(ActionExecuterTest, RenditionPlaysOnlyMediaUnderTheTypesExtension)
{
    const struct {
        const char* type;  // empty: no CT
        const char* name;
        std::string data;
        const char* written;  // file name written and opened; null: refused
        bool asked;
    } cases[] = {
        {"application/x-desktop", "evil.desktop", "[Desktop Entry]\nExec=id\n", nullptr, false},
        {"application/x-shellscript", "run.sh", "#!/bin/sh\nid\n", nullptr, false},
        {"text/html", "page.html", "<script>x()</script>", nullptr, false},
        {"image/svg+xml", "pic.svg", "<svg/>", nullptr, false},
        {"application/octet-stream", "clip.avi", "RIFF", nullptr, false},
        {"", "evil.desktop", "[Desktop Entry]\n", nullptr, false},
        // A media type over a program's content: written, checked, removed.
        {"video/mp4", "film.mp4", "[Desktop Entry]\nExec=id\n", nullptr, true},
        {"video/avi", "clip.avi", std::string("\x7f" "ELF\x02", 5), nullptr, true},
        // Media: the type's extension, whatever the document's name says.
        {"video/avi", "evil.desktop", "RIFF clip", "evil.avi", true},
        {"audio/mpeg", "song.sh", "ID3 tag", "song.mp3", true},
        {"image/png", "", std::string("\x89PNG\r\n\x1a\n", 8), "media.png", true},
        {"", "tune.wav", "RIFF wave", "tune.wav", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string ct = *c.type ? std::string(" /CT (") + c.type + ")" : std::string();
        const std::string file = *c.name ? std::string(" /F (") + c.name + ")" : std::string();
        auto doc = WithOpenAction("clip" + std::to_string(n++) + ".pdf",
                                  "<< /S /Rendition /R << /S /MR /C << /S /MCD" + ct + " /D <<" + file +
                                      " /EF << /F 101 0 R >> >> >> >> >>",
                                  {{101, DalTest::StreamObject(c.data)}});
        std::unique_ptr<PDFAction> wrapper(PDFAction::Create(OpenAction(*doc), doc.get()));
        auto* rendition = dynamic_cast<PDFRenditionAction*>(wrapper.get());
        ASSERT_TRUE(rendition) << c.name;
        DesktopUrlRecorder urls;
        int asked = 0;
        SetActionConfirmFunction([&](const DocumentActionTarget&, QWidget*) { return ++asked, true; });
        QStringList messages;
        ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { messages << text; });
        EXPECT_FALSE(rendition->ExecuteAction(nullptr));
        ErrorMessageDialog::SetDisplay({});
        EXPECT_EQ(asked, c.asked ? 1 : 0) << c.type << " " << c.name;
        const QStringList left = QDir(GetTempDirPath()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        if (c.written == nullptr) {
            EXPECT_TRUE(urls.GetOpened().isEmpty()) << c.type << " " << c.name;
            EXPECT_NE(rendition->GetLastOutcome(), ActionOutcome::Opened);
            EXPECT_EQ(messages.size(), 1) << c.type << " " << c.name;
            EXPECT_TRUE(rendition->GetMediaFilePath().isEmpty());
            const QString stem =
                *c.name ? QFileInfo(QString::fromLatin1(c.name)).completeBaseName() : QStringLiteral("media");
            for (const QString& f : left) EXPECT_FALSE(f.startsWith(stem)) << f.toStdString() << " was left";
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << c.type << " " << c.name;
        const QString path = rendition->GetMediaFilePath();
        EXPECT_EQ(QFileInfo(path).fileName().toStdString(), c.written);
        EXPECT_EQ(urls.GetOpened(), QList<QUrl>{QUrl::fromLocalFile(path)});
        wrapper.reset();
        doc.reset();
    }
}

}  // namespace
