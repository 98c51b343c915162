// Downloaded content against a local server: the missing-resource handler
// (names, bytes, failures, no partial files, no second try), the web-content
// downloader (staging, fallbacks, hostile references, caps, the move into
// "WebContent"), and nothing sent while the hosts are empty.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <optional>
#include <thread>
#include <vector>

#include "QiraTestUtil.h"
#include "Qira/Dialogs/ResDownloader.h"
#include "Qira/Main/MissingResourceHandler.h"
#include "Qira/Main/NetworkSettings.h"
#include "Qira/Options/XmlSettings.h"
#include "TestHttpServer.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Fixture for tests that talk to a local HTTP server. The resource handler and the network
// settings are process-wide, so their state is cleared around each test; otherwise a remembered
// failure or a small limit from one test would change the next one's result. SetUp leaves the host
// unset, so a test chooses between UseServer and empty settings itself.
class WebContentTest : public QiraTest {
protected:
    void SetUp() override
    {
        App();
        serverHolder = std::make_unique<TestHttpServer>();
        MissingResourceHandler::GetInstance().ForgetFailures();
        // Zero does not mean that nothing may pass: tests below fetch successfully with both
        // limits at 0. It clears what an earlier test may have set.
        MissingResourceHandler::GetInstance().SetLimits(0, 0);
    }
    void TearDown() override
    {
        // The settings go first, so the configured host does not outlive the server it points to.
        NetworkSettings::Reset();
        MissingResourceHandler::GetInstance().ForgetFailures();
        MissingResourceHandler::GetInstance().SetLimits(0, 0);
        serverHolder.reset();
        QiraTest::TearDown();
    }
    void UseServer(const QString& host)
    {
        NetworkSettingsValues v;
        v.downloadHost = host;
        v.allowLoopbackHttp = true;
        NetworkSettings::Set(v);
    }
    // Files below the per-user data folder, relative, sorted.
    QStringList UserFiles() const
    {
        QStringList out;
        const fs::path root = env.UserData();
        // The data folder may not exist yet. The recursive iterator would throw on a missing root,
        // so that case gives an empty list.
        if (!fs::exists(root)) return out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out << QString::fromStdString(fs::relative(e.path(), root).string());
        // Removes the entry equal to this whole relative path, so a file of the same name in a
        // subfolder would still be listed.
        out.removeAll(QStringLiteral("Main.log"));
        // Directory iteration has no fixed order; sorting lets tests compare with a literal list.
        out.sort();
        return out;
    }

    // Held by pointer so that SetUp and TearDown decide when the server starts and ends. Server()
    // dereferences it and is valid only between those two.
    std::unique_ptr<TestHttpServer> serverHolder;
    TestHttpServer& Server() { return *serverHolder; }
};

// Runs a table of names through the handler and checks three things for each: the result, the
// exact requests sent, and the stored file. After the loop it checks that the failures left
// nothing on disk and that a failed name is remembered.
TEST_F(WebContentTest, MissingResourcesComeByNameIntoTheDataFolderOrNotAtAll)
{
    UseServer(Server().Host());
    using R = TestHttpServer::Response;
    // The explicit length lets the body hold a NUL byte, and it mixes LF and CRLF line ends. The
    // byte comparison after the loop would show a text conversion or a cut at the NUL.
    Server().Route("/download/CMaps/X", R{200, QByteArray("line\nnext\r\n\x00end", 15)});
    Server().Route("/download/Fonts/a%20b.txt", R{200, "spaced"});
    Server().Route("/download/CMaps/cut", R{200, QByteArray(20000, 'c'), TestHttpServer::Cut});
    // The target is a route that works, so following the redirect would show up as a second
    // request and a stored file.
    Server().Route("/download/CMaps/moved", R{302, "", TestHttpServer::Normal, "Location: /download/CMaps/X\r\n"});
    Server().Route("/download/CMaps/big", R{200, QByteArray(5000, 'b')});
    // The second limit is a body size: 5000 bytes of "big" go over 4096, while the 15 and 6 bytes
    // of the two good files fit.
    MissingResourceHandler::GetInstance().SetLimits(0, 4096);
    // A null request means the name is refused before anything is sent. A backslash counts as a
    // folder separator, so "CMaps\X" is asked for and stored as "CMaps/X". A space is sent as %20
    // but stays a space in the file name.
    const struct {
        const char* name;
        bool fetched;
        const char* request;  // null: no request at all
        const char* file;     // stored as, when fetched
    } cases[] = {
        {"CMaps\\X", true, "/download/CMaps/X", "CMaps/X"},
        {"Fonts/a b.txt", true, "/download/Fonts/a%20b.txt", "Fonts/a b.txt"},
        {"CMaps/none", false, "/download/CMaps/none", nullptr},
        {"CMaps/cut", false, "/download/CMaps/cut", nullptr},
        {"CMaps/moved", false, "/download/CMaps/moved", nullptr},
        {"CMaps/big", false, "/download/CMaps/big", nullptr},
        {"../x", false, nullptr, nullptr},
        {"CMaps/../../x", false, nullptr, nullptr},
        {"CMaps\\..\\x", false, nullptr, nullptr},
        {"/etc/passwd", false, nullptr, nullptr},
        {"C:x", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
        // Only the last folder of a name is made, not a tree of them.
        {"Deep/er/file", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's log grows over the whole test, so only the part after this index belongs to
        // the current case.
        const int before = Server().Requests().size();
        EXPECT_EQ(MissingResourceHandler::GetInstance().GetMissingResource(std::string(c.name)), c.fetched);
        const QStringList sent = Server().Requests().mid(before);
        if (c.request == nullptr) {
            EXPECT_TRUE(sent.isEmpty()) << sent.join(' ').toStdString();
        } else {
            // Comparing the whole list proves there was exactly one request: no retry, and no
            // second request to a redirect target.
            EXPECT_EQ(sent, QStringList{QString::fromLatin1(c.request)});
        }
        if (c.file != nullptr) {
            EXPECT_TRUE(fs::is_regular_file(env.UserData() / c.file));
        }
    }
    EXPECT_EQ(ReadFile(env.UserData() / "CMaps" / "X"), std::string("line\nnext\r\n\x00end", 15));
    // No partial or temporary file is left by the failures.
    EXPECT_EQ(UserFiles(), (QStringList{"CMaps/X", "Fonts/a b.txt"}));
    // The refusal comes before any folder is made, so not even the first level of "Deep/er/file"
    // appears.
    EXPECT_FALSE(fs::exists(env.UserData() / "Deep"));
    // A name that failed is not asked for again in this run.
    const int before = Server().Requests().size();
    // The failure was recorded through the std::string overload and is asked for here through the
    // std::wstring one, so both must share the same memory of failed names.
    EXPECT_FALSE(MissingResourceHandler::GetInstance().GetMissingResource(std::wstring(L"CMaps/none")));
    EXPECT_EQ(Server().Requests().size(), before);
}

// The first half shows that the time limit ends a fetch that gets no complete answer. The second
// half calls the singleton from two threads at once and expects both files to arrive whole.
TEST_F(WebContentTest, MissingResourceFetchesEndOnASilentServerAndServeThreadsInTurn)
{
    UseServer(Server().Host());
    Server().Route("/download/CMaps/silent", TestHttpServer::Response{200, "x", TestHttpServer::Stall});
    Server().Route("/download/CMaps/A", TestHttpServer::Response{200, "a"});
    Server().Route("/download/CMaps/B", TestHttpServer::Response{200, "b"});
    // The first limit is the time allowed. A small value keeps the stalled fetch, and so the test,
    // short.
    MissingResourceHandler::GetInstance().SetLimits(300, 0);
    EXPECT_FALSE(MissingResourceHandler::GetInstance().GetMissingResource(std::string("CMaps/silent")));
    EXPECT_FALSE(fs::exists(env.UserData() / "CMaps" / "silent"));
    // The limits belong to the singleton, so without this the short time would also apply to the
    // two threaded fetches.
    MissingResourceHandler::GetInstance().SetLimits(0, 0);
    bool a = false, b = false;
    // Each thread writes its own flag, and the flags are read only after both joins, so they need
    // no lock. The main thread blocks in join without running its event loop, so a fetch that
    // needed that loop would hang here.
    std::thread one([&] { a = MissingResourceHandler::GetInstance().GetMissingResource(std::string("CMaps/A")); });
    std::thread two([&] { b = MissingResourceHandler::GetInstance().GetMissingResource(std::string("CMaps/B")); });
    one.join();
    two.join();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(ReadFile(env.UserData() / "CMaps" / "A"), "a");
    EXPECT_EQ(ReadFile(env.UserData() / "CMaps" / "B"), "b");
}

// With default settings the handler fails at once and the downloader works from stored copies
// alone. The dark copy is accepted and the light one refused, so exactly one announcement is
// expected.
TEST_F(WebContentTest, NothingIsSentWhileTheHostsAreEmpty)
{
    NetworkSettings::Set(NetworkSettingsValues());
    EXPECT_FALSE(MissingResourceHandler::GetInstance().GetMissingResource(std::string("CMaps/X")));
    // The dark copy names itself and a page that names it back: read once
    // each. The light copy names a file outside its folder: not used.
    const fs::path stored = env.UserData() / "WebContent" / "d" / "toolbar";
    const fs::path light = env.UserData() / "WebContent" / "l" / "toolbar";
    fs::create_directories(stored);
    fs::create_directories(light);
    ASSERT_TRUE(WriteFile(stored / "content.xml", "<c><img>content.xml</img><img>page.html</img></c>"));
    ASSERT_TRUE(WriteFile(stored / "page.html", "<img src=\"content.xml\"><img src=\"page.html\">"));
    ASSERT_TRUE(WriteFile(light / "content.xml", "<c><img>../secret</img></c>"));
    // The file really exists, so the light copy is turned down for the name it uses and not
    // because the target is absent.
    ASSERT_TRUE(WriteFile(env.UserData() / "WebContent" / "l" / "secret", "s"));
    QStringList announced;
    {
        auto d = ResDownloader::GetInstance();
        // Declared after the downloader and therefore destroyed before it. That breaks the
        // connections first, so the downloader's own destruction cannot call the lambda.
        QObject receiver;
        QObject::connect(d.get(), &ResDownloader::ResourcesUpdated, &receiver,
                         [&](UITheme, const QString&, const QString& path) { announced << path; });
        d->RegisterResource("toolbar", "content.xml");
        QCoreApplication::processEvents();
        // With no host there is nothing to download, so no staging folder is chosen; the check
        // after the block confirms that none was made on disk.
        EXPECT_TRUE(d->GetStagingPath().isEmpty());
    }
    // Comparing the full list also shows that the light theme announced nothing.
    EXPECT_EQ(announced, QStringList{QDir::toNativeSeparators(Q(stored / "content.xml"))});
    EXPECT_TRUE(Server().Requests().isEmpty());
    EXPECT_FALSE(fs::exists(env.UserData() / "WebContent.tmp.0"));
}

// A stored copy whose index is empty is not announced; the error says why.
TEST_F(WebContentTest, AnEmptyStoredIndexIsNotAnnounced)
{
    NetworkSettings::Set(NetworkSettingsValues());
    const fs::path dark = env.UserData() / "WebContent" / "d" / "emptyStored";
    const fs::path light = env.UserData() / "WebContent" / "l" / "emptyStored";
    fs::create_directories(dark);
    fs::create_directories(light);
    // The file exists but has no content. The light index beside it has no references at all and
    // still counts as a complete copy, so the emptiness is what makes the difference.
    ASSERT_TRUE(WriteFile(dark / "content.xml", ""));
    ASSERT_TRUE(WriteFile(light / "content.xml", "<c/>"));
    QStringList announced, errors;
    {
        auto d = ResDownloader::GetInstance();
        QObject receiver;
        QObject::connect(d.get(), &ResDownloader::ResourcesUpdated, &receiver,
                         [&](UITheme, const QString&, const QString& path) { announced << path; });
        // One signal carries a collection of errors, so each entry's code is gathered separately.
        QObject::connect(d.get(), &ResDownloader::Errors, &receiver, [&](const Corvane::Bast::Errors& e) {
            for (const auto& r : e) errors << QString::fromStdString(r.code);
        });
        d->RegisterResource("emptyStored", "content.xml");
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(announced, QStringList{QDir::toNativeSeparators(Q(light / "content.xml"))});
    EXPECT_EQ(errors, QStringList{"Qira::ERR_WRONG_PARAM"});
}

// --- the downloader ----------------------------------------------------------

class DownloaderTest : public WebContentTest {
protected:
    // Builds the path the downloader is expected to request, with "d" for dark and "l" for light.
    // The fixed middle part must match what the downloader sends, or the routes are missed and the
    // tests see fallbacks instead.
    static QString Path(const char* letter, const char* name, const char* file)
    {
        return QStringLiteral("/download/QXV/content/2.0.14/%1/%2/%3").arg(letter, name, file);
    }
    // Registers the same reply under both themes, which is why expected request and file counts
    // below are doubled.
    void Serve(const char* name, const char* file, const QByteArray& body, int status = 200)
    {
        for (const char* letter : {"d", "l"}) Server().Route(Path(letter, name, file), {status, body});
    }
    // Names 70 different pictures, p0.svg to p69.svg. With the index that makes 71 files, which
    // has to stay above kMaxFilesPerResource for the test to reach the cap.
    static QByteArray TooMany()
    {
        QByteArray index = "<c>";
        for (int i = 0; i < 70; ++i) index += "<img>p" + QByteArray::number(i) + ".svg</img>";
        return index + "</c>";
    }
    // Puts a copy in place as if an earlier run had stored it. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    void Store(const char* name, const char* file, const std::string& body)
    {
        for (const char* letter : {"d", "l"}) {
            fs::create_directories(env.UserData() / "WebContent" / letter / name);
            ASSERT_TRUE(WriteFile(env.UserData() / "WebContent" / letter / name / file, body));
        }
    }
    // What a run leaves behind once the downloader is gone. The staging path is kept so that tests
    // can check that the folder was removed.
    struct Run {
        QStringList announced;  // paths, dark and light
        QStringList errors;     // codes
        QString staging;
    };
    // Registers name, waits until both themes are settled (a bound, not a
    // measure), then lets the downloader go.
    Run Register(const char* name, std::optional<bool> replace = std::nullopt)
    {
        Run run;
        auto d = ResDownloader::GetInstance();
        QObject receiver;
        QObject::connect(d.get(), &ResDownloader::ResourcesUpdated, &receiver,
                         [&](UITheme, const QString& n, const QString& path) {
                             // Announcements are filtered by name, but errors are not: the error
                             // list holds whatever the downloader reports during the run.
                             if (n == QLatin1String(name)) run.announced << path;
                         });
        QObject::connect(d.get(), &ResDownloader::Errors, &receiver, [&](const Corvane::Bast::Errors& e) {
            for (const auto& r : e) run.errors << QString::fromStdString(r.code);
        });
        d->RegisterResource(name, "content.xml");
        d->RegisterResource(name, "content.xml");  // a second registration starts nothing
        // Must be read while the downloader is still held.
        run.staging = d->GetStagingPath();
        (void)QTest::qWaitFor([&] { return run.announced.size() >= 2; }, 20000);
        // Late replies of a failing resource still settle it.
        QTest::qWait(50);
        // Set after the resource has settled but before the release below, since the release is
        // where the content is moved or dropped.
        if (replace) d->SetReplaceResources(name, *replace);
        // Letting go of the downloader ends the staging phase: accepted content moves into
        // "WebContent" and the staging folder disappears. The tests look at the disk only after
        // this has happened.
        d.reset();
        QCoreApplication::processEvents();
        return run;
    }
};

// Follows the success path: both themes are announced from staging, then replace the older stored
// copy when the downloader is released.
TEST_F(DownloaderTest, ACompleteDownloadIsAnnouncedFromStagingAndStoredAfterwards)
{
    UseServer(Server().Host());
    // The picture names the index again and itself: each is fetched once.
    Serve("toolbar", "content.xml", "<c><banner><img>pic.svg</img></banner><IMG>content.xml</IMG></c>");
    Serve("toolbar", "pic.svg", "<svg/>");
    Store("toolbar", "content.xml", "<old/>");
    const Run run = Register("toolbar");
    ASSERT_EQ(run.announced.size(), 2);
    // A path under staging proves that the fresh download was announced and not the "<old/>" copy,
    // which was also available.
    for (const QString& p : run.announced) EXPECT_TRUE(p.startsWith(run.staging)) << p.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(' ').toStdString();
    for (const char* letter : {"d", "l"}) {
        // One request per file and theme, although the index names itself in an upper-case tag and
        // Register registers the resource twice.
        EXPECT_EQ(Server().Count(Path(letter, "toolbar", "content.xml")), 1);
        EXPECT_EQ(Server().Count(Path(letter, "toolbar", "pic.svg")), 1);
        const fs::path stored = env.UserData() / "WebContent" / letter / "toolbar";
        EXPECT_EQ(ReadFile(stored / "pic.svg"), "<svg/>");
        EXPECT_NE(ReadFile(stored / "content.xml"), "<old/>");
    }
    EXPECT_FALSE(QFileInfo::exists(run.staging));
    // Two files for each of two themes make 4; the filter leaves out other files in the data
    // folder.
    EXPECT_EQ(UserFiles().filter("WebContent/").size(), 4) << UserFiles().join(' ').toStdString();
}

// Each case breaks the download in its own way and expects the same result: the stored copy is
// announced, its content stays "<old/>" and staging is removed. One bad file fails the whole
// resource, so new and old files never mix in a stored copy.
TEST_F(DownloaderTest, FailedDownloadsFallBackToTheStoredCopyAndKeepIt)
{
    UseServer(Server().Host());
    // A null error means that no particular code is checked, not that none is reported. The
    // picture of "tooLarge" has 5 << 20 = 5242880 bytes, and the redirects are sent without a
    // target.
    const struct {
        const char* name;
        QByteArray index;
        QByteArray picture;
        int pictureStatus;
        const char* error;  // an expected error code, or null
        bool askReplace = false;  // a reader asks for the copy to be kept
    } cases[] = {
        {"missingPicture", "<c><img>pic.svg</img></c>", "", 404, "QNetworkReply::ContentNotFoundError"},
        {"hostileNames", "<c><img>../x</img><img>%2e%2e/x</img><img>sub/x</img><img>https://other/x</img></c>", "", 200,
         nullptr},
        {"tooLarge", "<c><img>pic.svg</img></c>", QByteArray(5 << 20, 'p'), 200, nullptr},
        {"redirected", "<c><img>pic.svg</img></c>", "", 302, nullptr},
        {"tooMany", TooMany(), "<svg/>", 200, nullptr},
        {"redirectedKept", "<c><img>pic.svg</img></c>", "", 302, nullptr, true},
        {"emptyIndex", "", "", 200, "Qira::ERR_WRONG_PARAM", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.name, "content.xml", c.index);
        Serve(c.name, "pic.svg", c.picture, c.pictureStatus);
        // Served for each case, so in "tooMany" no picture fails with a 404 and the file count is
        // the reason for the fallback.
        for (int i = 0; i < 70; ++i) Serve(c.name, ("p" + std::to_string(i) + ".svg").c_str(), "<svg/>");
        Store(c.name, "content.xml", "<old/>");
        // Asking for replacement must not bring a failed download into the store; the last two
        // cases pass true to show this.
        const Run run = c.askReplace ? Register(c.name, true) : Register(c.name);
        ASSERT_EQ(run.announced.size(), 2);
        // The slash after the name matters: a staging path contains "/WebContent.tmp.N/" and would
        // not match.
        for (const QString& p : run.announced)
            EXPECT_TRUE(p.contains(QStringLiteral("/WebContent/"))) << p.toStdString();
        if (c.error != nullptr) {
            EXPECT_TRUE(run.errors.contains(QString::fromLatin1(c.error))) << run.errors.join(' ').toStdString();
        }
        for (const char* letter : {"d", "l"})
            EXPECT_EQ(ReadFile(env.UserData() / "WebContent" / letter / c.name / "content.xml"), "<old/>");
        EXPECT_FALSE(QFileInfo::exists(run.staging));
    }
    // Only the index files and the pictures were ever asked for.
    for (const QString& r : Server().Requests())
        EXPECT_TRUE(r.endsWith("/content.xml") || r.endsWith(".svg")) << r.toStdString();
    // One index request per theme and nothing more: none of the four references led to a request.
    EXPECT_EQ(Server().Requests().filter("hostileNames").size(), 2);
    // A resource holds at most kMaxFilesPerResource files, its index included.
    EXPECT_EQ(Server().Requests().filter("tooMany").size(), 2 * ResDownloader::kMaxFilesPerResource);
    // Seven cases with one stored index for each of two themes give 14 files, so no new file got
    // in beside the old ones.
    EXPECT_EQ(UserFiles().filter("WebContent/").size(), 2 * static_cast<int>(std::size(cases)))
        << UserFiles().join(' ').toStdString();
}

// An empty picture reference in a page is refused with the rest of that
// page's list; the resource is whole without them and comes from staging.
TEST_F(DownloaderTest, AnEmptyReferenceEndsItsPagesListOnly)
{
    UseServer(Server().Host());
    Serve("sidePanel", "content.xml", "<c><img>page.html</img></c>");
    // The order is the point of the test: "late.svg" follows the empty reference and is therefore
    // dropped, although the server could deliver it.
    Serve("sidePanel", "page.html", "<p><img src=\"\"><img src=\"late.svg\"></p>");
    Serve("sidePanel", "late.svg", "<svg/>");
    const Run run = Register("sidePanel");
    ASSERT_EQ(run.announced.size(), 2);
    for (const QString& p : run.announced) EXPECT_TRUE(p.startsWith(run.staging)) << p.toStdString();
    // One error for each theme. It is reported, yet the resource still counts as complete.
    EXPECT_EQ(run.errors.count(QStringLiteral("Qira::ERR_WRONG_PARAM")), 2) << run.errors.join(' ').toStdString();
    EXPECT_TRUE(Server().Requests().filter("late.svg").isEmpty());
    for (const char* letter : {"d", "l"})
        EXPECT_TRUE(fs::exists(env.UserData() / "WebContent" / letter / "sidePanel" / "page.html")) << letter;
}

// Folders 0 and 1 are already taken, so the downloader must pick number 2 and later remove only
// that one. Passing false drops a download that succeeded.
TEST_F(DownloaderTest, DiscardedContentIsNotStoredAndStagingFoldersAreNeverShared)
{
    UseServer(Server().Host());
    fs::create_directories(env.UserData() / "WebContent.tmp.0");
    fs::create_directories(env.UserData() / "WebContent.tmp.1");
    Serve("toolbar", "content.xml", "<c/>");
    const Run run = Register("toolbar", false);
    // The path carries its closing separator, so the startsWith checks in other tests cannot match
    // a longer folder number such as 20.
    EXPECT_TRUE(run.staging.endsWith(QDir::toNativeSeparators("/WebContent.tmp.2/"))) << run.staging.toStdString();
    ASSERT_EQ(run.announced.size(), 2);
    EXPECT_FALSE(fs::exists(env.UserData() / "WebContent" / "d" / "toolbar"));
    EXPECT_FALSE(QFileInfo::exists(run.staging));
    EXPECT_TRUE(fs::exists(env.UserData() / "WebContent.tmp.0"));
}

// Checks the static helpers directly, without a download, and then the refusal of empty arguments
// by the instance methods.
TEST_F(DownloaderTest, ReferencesAndNames)
{
    const struct {
        const char* text;
        QStringList refs;
    } scans[] = {
        {"<img src=\"a.png\"> <IMG SRC=\"b.png\">", {"a.png", "b.png"}},
        {"<img>x.svg</img><img alt=\"\">y.svg</img>", {"x.svg"}},
        {"<img src=\"http://h/c/a.png\"><img>HTTP://H/C/b.png</img>", {"a.png", "b.png"}},
        {"<img>open", {"open"}},
    };
    for (const auto& s : scans)
        EXPECT_EQ(ResDownloader::ScanReferences("http://h/c/", QString::fromLatin1(s.text)), s.refs) << s.text;
    EXPECT_THROW(ResDownloader::ScanReferences("", "x"), Corvane::Bast::Errors);
    for (const char* good : {"a.png", "content.xml", "A-b_c.1"}) EXPECT_TRUE(ResDownloader::IsStorableName(good));
    // Storable names are stricter than missing-resource names: a space is refused here. "%2e%2e"
    // is refused as written, without being decoded.
    for (const char* bad : {"", ".", "..", "../x", "sub/x", "a b", "x\\y", "%2e%2e", "https://other/x"})
        EXPECT_FALSE(ResDownloader::IsStorableName(bad)) << bad;
    // The numbers are Qt's own enum values. -1 is a real value in QSslError and has a name, while
    // an unknown number such as 999 gives an empty string.
    EXPECT_EQ(ResDownloader::NetworkErrorName(203), "QNetworkReply::ContentNotFoundError");
    EXPECT_EQ(ResDownloader::SslErrorName(6), "QSslError::CertificateExpired");
    EXPECT_EQ(ResDownloader::SslErrorName(-1), "QSslError::UnspecifiedError");
    EXPECT_EQ(ResDownloader::SslErrorName(999), "");
    auto d = ResDownloader::GetInstance();
    EXPECT_THROW(d->RegisterResource("", "content.xml"), Corvane::Bast::Errors);
    EXPECT_THROW(d->RegisterResource("toolbar", ""), Corvane::Bast::Errors);
    EXPECT_THROW(d->SetReplaceResources("", true), Corvane::Bast::Errors);
}

// First reads settings from a file, then uses values set in memory to check how addresses are
// built and which links are accepted.
TEST_F(DownloaderTest, HostSettings)
{
    {
        // The settings file: read as written; a damaged one gives the
        // defaults (every feature off).
        const QString path = NetworkSettings::GetDefaultPath();
        {
            // The object lives in its own block, so the file is written and closed before it is
            // read back.
            XmlSettings s(path);
            s.SetValue("Network/DownloadHost", "dl.example");
            s.SetValue("Network/NotificationHost", "pn.example:8443");
            s.SetValue("Network/MakerSiteHost", "site.example");
            s.SetValue("Network/CAFile", "/x/ca.pem");
            s.SetValue("Network/AllowLoopbackHttp", true);
            ASSERT_TRUE(s.Sync());
        }
        // Drops the values held in memory, so the following Get has to take them from the file.
        NetworkSettings::Reset();
        const NetworkSettingsValues read = NetworkSettings::Get();
        EXPECT_EQ(read.downloadHost, "dl.example");
        EXPECT_EQ(read.notificationHost, "pn.example:8443");
        EXPECT_EQ(read.makerSiteHost, "site.example");
        EXPECT_EQ(read.caFile, "/x/ca.pem");
        EXPECT_TRUE(read.allowLoopbackHttp);
        // The text ends inside an open element. Load must return plain defaults and not part of
        // the earlier content.
        ASSERT_TRUE(WriteFile(path.toStdString(), "<QiraSettings><Network><DownloadHost>"));
        const NetworkSettingsValues damaged = NetworkSettings::Load(path);
        EXPECT_TRUE(damaged.downloadHost.isEmpty());
        EXPECT_FALSE(damaged.allowLoopbackHttp);
        EXPECT_TRUE(NetworkSettings::Load(Q(env.Root() / "none.xml")).makerSiteHost.isEmpty());
    }
    NetworkSettingsValues v;
    v.allowLoopbackHttp = true;
    NetworkSettings::Set(v);
    const struct {
        const char* host;
        const char* url;  // "" for none
    } cases[] = {
        {"", ""},
        {"example.org", "https://example.org/download/a%20b"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/download/a%20b"},
        {"127.0.0.2:8080", "https://127.0.0.2:8080/download/a%20b"},
        {"user@example.org", ""},
        {"example.org/x", ""},
        {"example.org:99999", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkSettings::ServerUrl(c.host, "/download/a b").toEncoded(), QByteArray(c.url)) << c.host;
    const struct {
        const char* link;
        const char* site;
        bool ok;
    } links[] = {
        {"https://maker.example/x", "maker.example", true},       {"http://maker.example", "maker.example", true},
        {"https://maker.example.evil/x", "maker.example", false}, {"https://other.example/", "maker.example", false},
        {"javascript:alert(1)", "maker.example", false},          {"https://maker.example/x", "", false},
    };
    // The link's host must equal the site in full: "maker.example.evil" starts with the right name
    // and is still refused. Both http and https pass, a script link does not, and an empty site
    // matches nothing.
    for (const auto& l : links) EXPECT_EQ(NetworkSettings::IsSiteLink(l.link, l.site), l.ok) << l.link;
}

}  // namespace
}  // namespace Tavro::Test
