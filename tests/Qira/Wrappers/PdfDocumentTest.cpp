// The PDF document: opening (passwords, read-only files on a working copy),
// the page count, the lock shared with the renderer thread, and saving in
// place or under a name, with the failures that must leave everything as
// it was.
#include "Wrappers/DocumentTestUtil.h"

#include <QFileInfo>

#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Qira/Main/Renderer.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/Document.h"
#include "varn/dal/Content.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;
namespace Bast = Corvane::Bast;
namespace fs = std::filesystem;

std::string CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Bast::Errors& e) {
        return e.LastCode();
    }
    return "";
}

// A change that can be undone: a page loses its content's second operator.
void Change(PdfDocument& doc, quint32 pageNo = 1)
{
    doc.TakeSnapshot();
    auto lock = doc.Lock();
    auto native = doc.GetNativeDocument();
    const auto content = native->GetCore()->GetContent(native->GetPage(pageNo)->GetHandle());
    content->DeleteOperator(std::next(content->Begin()));
}

class PdfDocumentTest : public Tavro::Test::DocumentFixture {
protected:
    QString TwoPages() { return Put("two.pdf", Tavro::Test::MakePdf({TestPage{}, TestPage{}})); }
};

TEST_F(PdfDocumentTest, OpensWithItsPathPageCountAndNoWorkingCopy)
{
    const QString path = TwoPages();
    PdfDocument doc(path, QString(), nullptr);
    EXPECT_EQ(doc.GetPageCount(), 2u);
    EXPECT_EQ(doc.GetFilePathName(), path);
    EXPECT_EQ(doc.GetFileName(), QStringLiteral("two.pdf"));
    EXPECT_EQ(doc.GetCurrentPageNo(), 1u);
    EXPECT_FALSE(doc.IsWorkingOnCopy());
    EXPECT_TRUE(doc.IsSaved());
    EXPECT_EQ(doc.GetKind(), 0u);
    // Pages are not kept: every request makes a new wrapper of the page.
    const auto first = doc.GetPdfPage(1), again = doc.GetPdfPage(1);
    ASSERT_TRUE(first && again);
    EXPECT_NE(first, again);
    EXPECT_EQ(first->GetPageNo(), again->GetPageNo());
    // Without the conversion library started there is no conversion view.
    EXPECT_FALSE(doc.HasMorxDocument());
    EXPECT_EQ(CodeOf([&] { doc.Convert({}, nullptr); }), "Qira::ERR_NOT_INITIALIZED");
    quint32 page = 1;
    QRectF hit(1, 1, 1, 1);
    EXPECT_FALSE(doc.Search(page, QStringLiteral("x"), {}, nullptr, &hit));
    EXPECT_EQ(hit, QRectF(0, 0, 0, 0));
}

TEST_F(PdfDocumentTest, MissingAndDamagedFilesFailWithoutCreatingAnything)
{
    // What cannot be opened to be read at all (a missing file, a folder) is
    // logged as not readable and fails in the library.
    const fs::path missing = Files() / "missing.pdf";
    const fs::path folder = Files() / "folder.pdf";
    fs::create_directories(folder);
    for (const fs::path& p : {missing, folder}) {
        SCOPED_TRACE(p.string());
        const QString notReadable = QStringLiteral("Not readable: ") + Q(p);
        const int before = LogLines(notReadable);
        EXPECT_FALSE(CodeOf([&] { PdfDocument(Q(p), QString(), nullptr); }).empty());
        EXPECT_EQ(LogLines(notReadable), before + 1);
    }
    EXPECT_FALSE(fs::exists(missing)) << "opening must not create the file";
    const QString text = Put("text.pdf", "not a PDF at all");
    EXPECT_FALSE(CodeOf([&] { PdfDocument(text, QString(), nullptr); }).empty());
    EXPECT_EQ(Bytes(text), "not a PDF at all");
}

TEST_F(PdfDocumentTest, PasswordsAreTakenAsTyped)
{
    const fs::path data = fs::path(TAVRO_TEST_DATA) / "document";
    struct Case {
        const char* file;
        const char* password;
        const char* code;  // empty: opens
    };
    const Case cases[] = {
        {"aes-128-empty-user.pdf", "", ""},
        {"aes-128.pdf", "", "Varn::ERR_PDF_WRONG_PASSWORD"},
        {"aes-128.pdf", "wrong", "Varn::ERR_PDF_WRONG_PASSWORD"},
        {"aes-128.pdf", "dev", ""},
        {"rc4-128.pdf", "dev", ""},
        {"rc4-40.pdf", "devowner", ""},
        {"classic.pdf", "anything", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        const QString path = Copy(data / c.file, c.file);
        std::unique_ptr<PdfDocument> doc;
        const std::string code =
            CodeOf([&] { doc = std::make_unique<PdfDocument>(path, QString::fromUtf8(c.password), nullptr); });
        EXPECT_EQ(code, c.code);
        if (doc) {
            EXPECT_GT(doc->GetPageCount(), 0u);
        }
    }
}

// A file the library had to repair while reading it is changed from the
// start: saving it writes the repaired file.
TEST_F(PdfDocumentTest, ARepairedFileIsUnsavedFromTheStart)
{
    const fs::path data = fs::path(TAVRO_TEST_DATA) / "document";
    const struct {
        const char* file;
        bool saved;
    } cases[] = {
        {"classic.pdf", true},
        {"damaged-truncated.pdf", false},
        {"damaged-noxref.pdf", false},
        {"damaged-startxref.pdf", false},
        {"damaged-shifted.pdf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PdfDocument doc(Copy(data / c.file, c.file), QString(), nullptr);
        EXPECT_GT(doc.GetPageCount(), 0u);
        EXPECT_EQ(doc.IsSaved(), c.saved);
        // Undoing an edit brings back the document as it was opened.
        Change(doc);
        EXPECT_FALSE(doc.IsSaved());
        doc.Undo(true);
        EXPECT_EQ(doc.IsSaved(), c.saved);
        // Once saved, the document is its file.
        Bast::Errors errors;
        doc.SaveTo(Q(Files() / (std::string("saved-") + c.file)), &errors);
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(doc.IsSaved());
    }
}

TEST_F(PdfDocumentTest, FailedSavesLeaveFileStateAndUndoAsTheyWere)
{
    const QString path = TwoPages();
    const std::string original = Bytes(path);
    PdfDocument doc(path, QString(), nullptr);
    Change(doc);
    ASSERT_FALSE(doc.IsSaved());
    QStringList renamed;
    QObject::connect(&doc, &PdfDocument::FilePathNameChanged, [&](const QString& p) { renamed.append(p); });

    Bast::Errors errors;
    doc.SaveTo(Q(Files() / "no-such-folder" / "out.pdf"), &errors);
    EXPECT_FALSE(errors.empty());
    doc.SaveTo(QString(), &errors);
    EXPECT_EQ(errors.LastCode(), "Qira::ERR_WRONG_PARAM");
    EXPECT_FALSE(doc.IsSaved());
    EXPECT_EQ(doc.GetFilePathName(), path);
    EXPECT_EQ(renamed.count(), 0);
    EXPECT_EQ(Bytes(path), original);
    // The change is still there to be undone.
    EXPECT_NO_THROW(doc.Undo(true));
    EXPECT_TRUE(doc.IsSaved());
}

TEST_F(PdfDocumentTest, SaveToANewOrExistingFileMovesTheDocumentThereAndSaveInPlaceKeepsIt)
{
    const QString path = TwoPages();
    PdfDocument doc(path, QString(), nullptr);
    QStringList renamed;
    QObject::connect(&doc, &PdfDocument::FilePathNameChanged, [&](const QString& p) { renamed.append(p); });

    Change(doc);
    Bast::Errors errors;
    doc.Save(&errors);
    EXPECT_TRUE(errors.empty()) << Bast::U16ToU8(errors.ToString(true));
    EXPECT_TRUE(doc.IsSaved());
    EXPECT_EQ(renamed.count(), 0);

    // Onto an existing file: replaced once the new one is complete.
    const QString out = Put("out.pdf", "old bytes");
    Change(doc, 2);
    doc.SaveTo(out, &errors);
    EXPECT_TRUE(errors.empty()) << Bast::U16ToU8(errors.ToString(true));
    EXPECT_TRUE(doc.IsSaved());
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.at(0), out);
    EXPECT_EQ(doc.GetFilePathName(), out);
    EXPECT_EQ(Bytes(out).rfind("%PDF-", 0), 0u);
    PdfDocument reopened(out, QString(), nullptr);
    EXPECT_EQ(reopened.GetPageCount(), 2u);

    // Under another spelling of its own name: in place, no new path.
    const QString again = Q(Files() / "." / "out.pdf");
    doc.SaveTo(again, &errors);
    EXPECT_TRUE(errors.empty()) << Bast::U16ToU8(errors.ToString(true));
    EXPECT_EQ(renamed.count(), 1);
}

TEST_F(PdfDocumentTest, SavedFileIsCleanForQpdf)
{
    if (std::system("qpdf --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
    const QString path = TwoPages();
    PdfDocument doc(path, QString(), nullptr);
    Change(doc);
    const QString out = Q(Files() / "checked.pdf");
    Bast::Errors errors;
    doc.SaveTo(out, &errors);
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(std::system(("qpdf --check '" + out.toStdString() + "' > /dev/null 2>&1").c_str()), 0);
}

// A save that runs out of file size (RLIMIT_FSIZE, SIGXFSZ ignored) fails,
// and the file it would have replaced keeps every byte.
TEST_F(PdfDocumentTest, SaveCutShortByTheFileSizeLimitLeavesTheTargetAlone)
{
    std::string big;
    for (int i = 0; i < 200; ++i) big += "0 0 1 1 re f\n";
    std::vector<TestPage> pages(40);
    const QString path = Put("big.pdf", Tavro::Test::MakePdf(pages, "", "", {{100, DalTest::StreamObject(big)}}));
    const QString out = Put("target.pdf", std::string(100, 'x'));
    const std::string before = Bytes(out);
    PdfDocument doc(path, QString(), nullptr);
    Change(doc);
    const auto child = Tavro::Test::RunLimitedText([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
        Bast::Errors errors;
        doc.SaveTo(out, &errors);
        std::string result = errors.empty() ? "saved" : "failed";
        result += doc.IsSaved() ? " saved-flag" : " unsaved";
        result += doc.GetFilePathName() == path ? " same-path" : " new-path";
        return result;
    });
    ASSERT_TRUE(child.Succeeded()) << child.Describe();
    EXPECT_EQ(child.output, "failed unsaved same-path");
    EXPECT_EQ(Bytes(out), before);
}

// As root every file is writable: the read-only case runs in a child that
// drops to an unprivileged user.
TEST_F(PdfDocumentTest, ReadOnlyFileIsWorkedOnAsAPrivateCopyThatSaveRefuses)
{
    const QString path = TwoPages();
    const std::string original = Bytes(path);
    const fs::path shared = env.Root() / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    fs::permissions(env.Root(), fs::perms::all);
    const fs::path file = shared / "ro.pdf";
    fs::copy_file(path.toStdString(), file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto child = Tavro::Test::RunLimitedText([&]() -> std::string {
        if (::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return "skip: cannot drop to an unprivileged user";
        }
        if (::access(file.c_str(), W_OK) == 0) return "skip: the file is still writable";
        // Private folders this user may write, for the application and
        // the library.
        UnInitFileSystem();
        Corvane::Varn::DAL::UnInitialize();
        const fs::path tmp = shared / "tmp";
        fs::create_directories(tmp);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        try {
            InitFileSystem();
        } catch (const Bast::Errors&) {
            return "skip: no temporary folder for the unprivileged user";
        }
        if (!Corvane::Varn::DAL::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr, 1, 3, 6, true).empty())
            return "skip: the library cannot start as the unprivileged user";
        std::string out;
        try {
            PdfDocument doc(Q(file), QString(), nullptr);
            out += doc.IsWorkingOnCopy() ? "copy" : "no-copy";
            out += doc.GetFilePathName() == Q(file) ? " shown-path" : " other-path";
            const QFileInfo copy(doc.GetWorkingCopyPath());
            out += copy.fileName().contains(QLatin1String("tmp")) && copy.suffix() == QLatin1String("pdf") ? " named"
                                                                                                            : " unnamed";
            out += copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther) ? " shared" : " private";
            Change(doc);
            Bast::Errors errors;
            doc.Save(&errors);
            out += " " + errors.LastCode();
            out += doc.IsSaved() ? " saved" : " unsaved";
            const QString saved = Q(shared / "saved.pdf");
            doc.SaveTo(saved, &errors);
            out += errors.empty() ? " saved-as" : " not-saved-as";
            out += doc.IsWorkingOnCopy() || QFileInfo::exists(copy.filePath()) ? " copy-left" : " copy-gone";
        } catch (const Bast::Errors& e) {
            out += "raised " + e.LastCode();
        }
        Corvane::Varn::DAL::UnInitialize();
        UnInitFileSystem();
        return out;
    });
    ASSERT_TRUE(child.Succeeded()) << child.Describe();
    if (child.output.rfind("skip: ", 0) == 0) GTEST_SKIP() << child.output.substr(6);
    EXPECT_EQ(child.output,
              "copy shown-path named private Qira::ERR_FILE_ACCESS_DENIED unsaved saved-as copy-gone");
    EXPECT_EQ(Tavro::Test::ReadFile(file), original);
}

// A job that holds the renderer until its cancel flag is set (or the test
// lets it go), and says whether it ended.
class BlockingJob : public RenderingJob {
public:
    explicit BlockingJob(int priority) : RenderingJob(priority) {}
    void Render(ConversionDocument&) override
    {
        started = true;
        while (!GetAbortEvent()->IsSet() && !release) std::this_thread::yield();
        finished = true;
    }
    std::atomic<bool> started{false}, finished{false}, release{false};
};

bool Spin(const std::function<bool()>& done)
{
    for (int i = 0; i < 60000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

TEST_F(PdfDocumentTest, LockCancelsOnlyAnInterruptibleRendererJob)
{
    PdfDocument doc(TwoPages(), QString(), nullptr);
    Renderer* renderer = doc.GetRenderer();
    ASSERT_NE(renderer, nullptr);

    auto steady = std::make_shared<BlockingJob>(0);
    renderer->AddJob(steady);
    ASSERT_TRUE(Spin([&] { return steady->started.load(); }));
    renderer->CancelCurrentBackgroundJob();
    EXPECT_FALSE(steady->GetAbortEvent()->IsSet()) << "a job of class 0 is not interrupted";
    steady->release = true;
    ASSERT_TRUE(Spin([&] { return steady->finished.load(); }));

    auto interruptible = std::make_shared<BlockingJob>(1);
    renderer->AddJob(interruptible);
    ASSERT_TRUE(Spin([&] { return interruptible->started.load(); }));
    // The renderer holds the document lock for the job; Lock cancels it
    // and then gets the lock (the job then starts again with a new flag).
    const auto flag = interruptible->GetAbortEvent();
    {
        auto lock = doc.Lock();
        EXPECT_TRUE(flag->IsSet());
        EXPECT_TRUE(interruptible->finished);
        EXPECT_TRUE(doc.GetNativeDocument()->HoldsLock());
    }
    EXPECT_FALSE(doc.GetNativeDocument()->HoldsLock());
}

TEST_F(PdfDocumentTest, AVisiblePageInterruptsABackgroundJobAtMostThreeTimes)
{
    PdfDocument doc(TwoPages(), QString(), nullptr);
    Renderer* renderer = doc.GetRenderer();
    auto background = std::make_shared<BlockingJob>(1);
    renderer->AddJob(background);
    for (int round = 0; round < Renderer::kMaxLockAborts; ++round) {
        ASSERT_TRUE(Spin([&] { return background->started.load() && !background->GetAbortEvent()->IsSet(); }));
        background->started = false;
        auto visible = std::make_shared<BlockingJob>(0);
        visible->release = true;
        renderer->AddJob(visible);
        // The background job gives way, the visible one runs, then it starts again.
        ASSERT_TRUE(Spin([&] { return visible->finished.load() && background->started.load(); })) << round;
    }
    auto last = std::make_shared<BlockingJob>(0);
    last->release = true;
    renderer->AddJob(last);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(background->GetAbortEvent()->IsSet()) << "after three aborts the job is let finish";
    EXPECT_FALSE(last->started);
    background->release = true;
    ASSERT_TRUE(Spin([&] { return last->finished.load(); }));
}

// A job that takes the lock itself, as page geometry calls do while rendering.
class LockingJob : public RenderingJob {
public:
    LockingJob() : RenderingJob(1) {}
    void Render(ConversionDocument& document) override
    {
        auto lock = document.Lock();
        cancelledItself = GetAbortEvent()->IsSet();
        done = true;
    }
    std::atomic<bool> cancelledItself{true}, done{false};
};

TEST_F(PdfDocumentTest, TheRendererThreadsOwnLockCancelsNothing)
{
    PdfDocument doc(TwoPages(), QString(), nullptr);
    auto job = std::make_shared<LockingJob>();
    doc.GetRenderer()->AddJob(job);
    ASSERT_TRUE(Spin([&] { return job->done.load(); }));
    EXPECT_FALSE(job->cancelledItself);
}

TEST_F(PdfDocumentTest, LockIsHeldByOneThreadAtATime)
{
    PdfDocument doc(TwoPages(), QString(), nullptr);
    std::atomic<int> inside{0}, most{0};
    auto work = [&] {
        for (int i = 0; i < 200; ++i) {
            auto lock = doc.Lock();
            const int now = ++inside;
            most = std::max(most.load(), now);
            EXPECT_EQ(doc.GetPageCount(), 2u);
            --inside;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(most.load(), 1);
}

// UnlockNative gives back the one level its guard holds, before the guard's
// scope ends; a guard given back holds nothing, so its end gives back
// nothing more, and the outer levels stay held.
TEST_F(PdfDocumentTest, UnlockGivesBackTheGuardsLevelBeforeItsScopeEnds)
{
    PdfDocument doc(TwoPages(), QString(), nullptr);
    const auto native = doc.GetNativeDocument();
    {
        auto outer = doc.LockNative();
        {
            auto inner = doc.Lock();
            doc.UnlockNative(inner);
            EXPECT_FALSE(inner.OwnsLock());
            EXPECT_TRUE(native->HoldsLock());
            doc.UnlockNative(inner);
            EXPECT_TRUE(native->HoldsLock());
        }
        EXPECT_TRUE(native->HoldsLock());
        doc.UnlockNative(outer);
        EXPECT_FALSE(native->HoldsLock());
    }
    EXPECT_FALSE(native->HoldsLock());
    bool heldThere = false;
    std::thread([&] {
        auto lock = doc.LockNative();
        heldThere = native->HoldsLock();
    }).join();
    EXPECT_TRUE(heldThere);
}

TEST_F(PdfDocumentTest, DestroyingTheDocumentWaitsForItsBusyRenderer)
{
    auto doc = std::make_unique<PdfDocument>(TwoPages(), QString(), nullptr);
    auto job = std::make_shared<BlockingJob>(0);
    auto queued = std::make_shared<BlockingJob>(2);
    doc->GetRenderer()->AddJob(job);
    doc->GetRenderer()->AddJob(queued);
    ASSERT_TRUE(Spin([&] { return job->started.load(); }));
    doc.reset();
    EXPECT_TRUE(job->finished) << "the destructor returned while the job ran";
    EXPECT_FALSE(queued->started) << "queued jobs are dropped";
}

}  // namespace
