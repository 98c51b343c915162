// Page jobs on a document's renderer thread: a newer request for a page
// makes the older one void, class 2 is never replaced, a job of empty size
// is dropped, a page that cannot be drawn comes back marked failed and the
// thread goes on, and a page item takes what comes back.

#include <QTest>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/PageRenderingJob.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Wrappers/DocumentTestUtil.h"

namespace {

using namespace Corvane::Qira;

// A page job whose drawing blocks until its cancel flag is set or the test
// lets it go, counting its attempts.
class ScriptedJob : public PageRenderingJob {
public:
    explicit ScriptedJob(int priorityClass)
        : PageRenderingJob(1, 1.0, 1.0, 1.0, 1.0, QSize(30, 30), 0, false, priorityClass)
    {
    }
    std::atomic<int> attempts{0};
    std::atomic<bool> release{false};

protected:
    bool RenderPage(ConversionPage&, QImage& target) override
    {
        ++attempts;
        while (!GetCancelFlag()->IsSet() && !release) std::this_thread::yield();
        if (GetCancelFlag()->IsSet()) return false;
        target.fill(Qt::green);
        return true;
    }
};

// A page job whose image cannot be allocated, counting the attempts.
class UnallocatableJob : public PageRenderingJob {
public:
    UnallocatableJob() : PageRenderingJob(1, 1.0, 1.0, 1.0, 1.0, QSize(30, 30), 0, false, 0) {}
    mutable std::atomic<int> allocations{0};

protected:
    QImage AllocateImage() const override
    {
        ++allocations;
        return QImage();
    }
};

class PageRenderingJobTest : public Tavro::Test::DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        RegisterPageRenderingTypes();
        doc = std::make_unique<PdfDocument>(
            Put("two.pdf", Tavro::Test::MakePdf({Tavro::Test::TestPage{}, Tavro::Test::TestPage{}})), QString(),
            nullptr);
        receiver = std::make_unique<QObject>();
        // Queued to this thread, as the views take them.
        QObject::connect(doc->GetRenderer(), &Renderer::PageRendered, receiver.get(),
                         [this](std::shared_ptr<ConversionPage> page, std::shared_ptr<RenderingJob> job) {
                             delivered.push_back(std::dynamic_pointer_cast<PageRenderingJob>(job));
                             pages.push_back(std::move(page));
                         });
        QObject::connect(doc->GetRenderer(), &Renderer::Exception, receiver.get(),
                         [this](const Corvane::Bast::Errors& e) { exceptions.push_back(e); });
    }
    void TearDown() override
    {
        receiver.reset();
        pages.clear();
        delivered.clear();
        doc.reset();
        DocumentFixture::TearDown();
    }
    static std::shared_ptr<PageRenderingJob> Job(quint32 pageNo, int priorityClass, QSize size = QSize(40, 50))
    {
        return std::make_shared<PageRenderingJob>(pageNo, 1.0, 1.0, 1.0, 1.0, size, 0, false, priorityClass);
    }
    // A page-1 job being drawn (blocked until cancelled or let go) and a
    // page-2 job queued behind it.
    std::pair<std::shared_ptr<ScriptedJob>, std::shared_ptr<PageRenderingJob>> DrawingPageOneBeforePageTwo()
    {
        auto job = std::make_shared<ScriptedJob>(0);
        auto later = Job(2, 0);
        doc->GetRenderer()->AddJob(job);
        doc->GetRenderer()->AddJob(later);
        EXPECT_TRUE(QTest::qWaitFor([&] { return job->attempts.load() == 1; }, 60000));
        return {job, later};
    }
    bool WaitFor(const std::shared_ptr<PageRenderingJob>& job)
    {
        return QTest::qWaitFor([&] { return std::find(delivered.begin(), delivered.end(), job) != delivered.end(); },
                               60000);
    }

    std::unique_ptr<PdfDocument> doc;
    std::unique_ptr<QObject> receiver;
    std::vector<std::shared_ptr<PageRenderingJob>> delivered;
    std::vector<std::shared_ptr<ConversionPage>> pages;
    std::vector<Corvane::Bast::Errors> exceptions;
};

TEST_F(PageRenderingJobTest, ANewerRequestForAPageVoidsTheOlderOneButClassTwoKeepsBoth)
{
    const struct {
        int priorityClass;
        std::size_t deliveries;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.priorityClass);
        delivered.clear();
        auto first = Job(1, c.priorityClass, QSize(40, 50));
        auto second = Job(1, c.priorityClass, QSize(41, 50));
        auto other = Job(2, c.priorityClass);  // another page is not touched
        {
            // The renderer waits for the lock, holding the first job or not yet.
            auto lock = doc->LockNative();
            doc->GetRenderer()->AddJob(first);
            doc->GetRenderer()->AddJob(other);
            doc->GetRenderer()->AddJob(second);
        }
        ASSERT_TRUE(WaitFor(second));
        ASSERT_TRUE(WaitFor(other));
        // Results come in queue order: anything of the first is in by now.
        const std::size_t seen = std::count(delivered.begin(), delivered.end(), first);
        EXPECT_EQ(seen + 1, c.deliveries);
        EXPECT_EQ(second->image.size(), QSize(41, 50));
        EXPECT_FALSE(second->failed);
    }
}

// The renderer takes visible pages first, then pages of other views
// (class 2), and background pages (class 1) last, whatever the order of the
// requests.
TEST_F(PageRenderingJobTest, QueuesAreServedVisibleThenOtherViewsThenBackground)
{
    auto blocker = std::make_shared<ScriptedJob>(2);
    const std::shared_ptr<void> release(nullptr, [&](void*) { blocker->release = true; });
    Renderer* renderer = doc->GetRenderer();
    renderer->AddJob(blocker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocker->attempts > 0; }, 60000));
    auto background = Job(2, 1), otherView = Job(2, 2), visible = Job(2, 0);
    for (const auto& job : {background, otherView, visible}) renderer->AddJob(job);
    blocker->release = true;
    ASSERT_TRUE(WaitFor(background));
    const std::vector<std::shared_ptr<PageRenderingJob>> order(delivered.end() - 3, delivered.end());
    EXPECT_EQ(order, (std::vector<std::shared_ptr<PageRenderingJob>>{visible, otherView, background}));
}

// A background job gives way to another thread's lock three times, each
// time starting again first in its queue, and is then let finish, so that
// a thread locking page by page cannot starve it. Aborts are not failures.
TEST_F(PageRenderingJobTest, ABackgroundJobGivesWayToForeignLocksAtMostThreeTimes)
{
    auto job = std::make_shared<ScriptedJob>(1);
    auto later = Job(2, 1);
    Renderer* renderer = doc->GetRenderer();
    // Whatever happens, the job ends before the document goes.
    const std::shared_ptr<void> release(nullptr, [&](void*) { job->release = true; });
    renderer->AddJob(job);
    renderer->AddJob(later);
    for (int attempt = 1; attempt <= Renderer::kMaxLockAborts; ++attempt) {
        // The job is rendering, holding the document lock: this lock aborts it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return job->attempts.load() == attempt; }, 60000));
        auto lock = doc->Lock();
        EXPECT_TRUE(doc->GetNativeDocument()->HoldsLock());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return job->attempts.load() == 1 + Renderer::kMaxLockAborts; }, 60000));
    // The next lock does not abort it any more.
    renderer->CancelCurrentBackgroundJob();
    EXPECT_FALSE(job->GetCancelFlag()->IsSet());
    EXPECT_EQ(renderer->GetQueuedJobCount(), 1);  // the later job waits behind it
    job->release = true;
    ASSERT_TRUE(WaitFor(job));
    ASSERT_TRUE(WaitFor(later));
    EXPECT_EQ(job->attempts.load(), 1 + Renderer::kMaxLockAborts);
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), job), 1);
    EXPECT_EQ(delivered.front(), job);
    EXPECT_TRUE(exceptions.empty());
}

// Consecutive jobs of classes 0 and 2 are rendered under one taking of the
// document lock; a thread waiting for the lock gets it before the next job.
TEST_F(PageRenderingJobTest, VisibleJobsShareOneLockAndAWaitingThreadGetsInBetween)
{
    Renderer* renderer = doc->GetRenderer();
    auto first = std::make_shared<ScriptedJob>(0);
    auto second = std::make_shared<ScriptedJob>(0);
    const std::shared_ptr<void> release(nullptr, [&](void*) { first->release = second->release = true; });
    renderer->AddJob(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->attempts.load() == 1; }, 60000));
    const int takings = renderer->GetLockTakings();
    auto a = Job(1, 2), b = Job(2, 0), c = Job(1, 2);
    for (const auto& job : {a, b, c}) renderer->AddJob(job);
    first->release = true;
    ASSERT_TRUE(WaitFor(c));
    EXPECT_TRUE(WaitFor(a) && WaitFor(b));
    EXPECT_EQ(renderer->GetLockTakings(), takings);

    renderer->AddJob(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->attempts.load() == 1; }, 60000));
    auto next = std::make_shared<ScriptedJob>(0);
    next->release = true;
    std::atomic<int> attemptsSeen{-1};
    std::thread other([&] {
        auto lock = doc->Lock();
        attemptsSeen = next->attempts.load();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer->IsForeignLockWaiting(); }, 60000));
    const int before = renderer->GetLockTakings();
    renderer->AddJob(next);
    second->release = true;
    other.join();
    ASSERT_TRUE(WaitFor(next));
    EXPECT_EQ(attemptsSeen.load(), 0);  // the waiting thread came first
    EXPECT_EQ(renderer->GetLockTakings(), before + 1);
    EXPECT_TRUE(exceptions.empty());
}

// A job whose image cannot be allocated fails once: one Exception, its
// failed result, no second attempt; the next job is served.
TEST_F(PageRenderingJobTest, AnUnallocatableImageIsReportedOnceAndNotRetried)
{
    auto job = std::make_shared<UnallocatableJob>();
    auto bad = Job(7, 0);  // no such page: a failure reported the same way
    auto next = Job(2, 0);
    doc->GetRenderer()->AddJob(job);
    doc->GetRenderer()->AddJob(bad);
    doc->GetRenderer()->AddJob(next);
    ASSERT_TRUE(WaitFor(next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return exceptions.size() >= 2 && doc->GetRenderer()->IsIdle(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(job->allocations.load(), 1);
    EXPECT_TRUE(job->failed);
    ASSERT_EQ(exceptions.size(), 2u);
    EXPECT_EQ(exceptions[0].LastCode(), "Bast::notEnoughMemory");
    EXPECT_FALSE(next->failed);
}

TEST_F(PageRenderingJobTest, AJobOfEmptyOrOversizedSizeIsDroppedSilently)
{
    auto empty = Job(1, 0, QSize(0, 50));
    auto huge = Job(2, 0, QSize(40000, 40000));
    auto after = Job(1, 2);
    doc->GetRenderer()->AddJob(empty);
    doc->GetRenderer()->AddJob(huge);
    doc->GetRenderer()->AddJob(after);
    ASSERT_TRUE(WaitFor(after));
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(PageRenderingJobTest, APageThatCannotBeDrawnComesBackFailedAndTheThreadGoesOn)
{
    auto bad = Job(7, 0);  // no such page
    auto good = Job(1, 0);
    doc->GetRenderer()->AddJob(bad);
    doc->GetRenderer()->AddJob(good);
    ASSERT_TRUE(WaitFor(bad));
    ASSERT_TRUE(WaitFor(good));
    EXPECT_TRUE(bad->failed);
    EXPECT_TRUE(bad->image.isNull());
    EXPECT_FALSE(good->failed);
    EXPECT_FALSE(good->image.isNull());
}

// Drawn on the calling thread, a job delivers nothing and reports nothing:
// it has its image, or its failure raised, at once.
TEST_F(PageRenderingJobTest, AJobDrawnHereHasItsImageAtOnceAndDeliversNothing)
{
    std::shared_ptr<ConversionPage> page;
    auto good = Job(2, 0);
    auto bad = Job(7, 0);  // no such page
    auto empty = Job(1, 0, QSize(0, 10));
    {
        auto lock = doc->Lock();
        EXPECT_TRUE(good->RenderHere(*doc, page));
        EXPECT_TRUE(page);
        EXPECT_ANY_THROW(bad->RenderHere(*doc, page));
        EXPECT_FALSE(empty->RenderHere(*doc, page));
    }
    EXPECT_FALSE(good->failed);
    EXPECT_EQ(good->image.size(), QSize(40, 50));
    EXPECT_TRUE(bad->failed);
    EXPECT_TRUE(bad->image.isNull());
    EXPECT_FALSE(empty->failed);
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(exceptions.empty());
}

// Square annotations, each with an appearance that fills its rectangle:
// red shown and printed, yellow shown but not printed, green printed but
// kept off the screen (NoView), blue hidden though printable; side by side
// across the page.
std::string AnnotatedPagePdf()
{
    std::map<std::uint64_t, std::string> objects;
    const struct {
        std::uint64_t number;
        int left;
        int flags;
        const char* colour;
    } annotations[] = {{20, 30, 4, "1 0 0"}, {21, 170, 0, "1 1 0"}, {22, 310, 36, "0 1 0"}, {23, 450, 6, "0 0 1"}};
    std::string annots;
    for (const auto& a : annotations) {
        const std::string rect = std::to_string(a.left) + " 600 " + std::to_string(a.left + 100) + " 700";
        objects[a.number] = "<< /Type /Annot /Subtype /Square /Rect [" + rect + "] /F " + std::to_string(a.flags) +
                            " /AP << /N " + std::to_string(a.number + 10) + " 0 R >> >>";
        objects[a.number + 10] = DalTest::StreamObject(std::string(a.colour) + " rg 0 0 100 100 re f",
                                                       " /Type /XObject /Subtype /Form /BBox [0 0 100 100]");
        annots += std::to_string(a.number) + " 0 R ";
    }
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    return DalTest::BuildPdf(objects);
}

// A thumbnail shows the annotations in its picture as the view shows them
// (not those kept off the screen or hidden); the main view's picture has
// none, its annotations being items of their own; paper takes those with
// the Print flag.
TEST_F(PageRenderingJobTest, ThumbnailPicturesShowTheAnnotationsTheViewShows)
{
    PdfDocument annotated(Put("annotated.pdf", AnnotatedPagePdf()), QString(), nullptr);
    // A quarter of the page: the annotations' centres at these pixels.
    const QSize size(153, 198);
    const int row = 37;
    const int red = 20, yellow = 55, green = 90, blue = 125;
    const auto draw = [&](int viewKind) {
        auto job = std::make_shared<PageRenderingJob>(1, 0.25, 0.25, 0.25, 0.25, size, viewKind, false, 0);
        std::shared_ptr<ConversionPage> page;
        auto lock = annotated.Lock();
        EXPECT_TRUE(job->RenderHere(annotated, page));
        return job->image;
    };
    const QImage thumbnail = draw(1);
    ASSERT_EQ(thumbnail.size(), size);
    EXPECT_EQ(thumbnail.pixelColor(red, row), QColor(255, 0, 0));
    EXPECT_EQ(thumbnail.pixelColor(yellow, row), QColor(255, 255, 0));
    EXPECT_EQ(thumbnail.pixelColor(green, row), QColor(Qt::white));
    EXPECT_EQ(thumbnail.pixelColor(blue, row), QColor(Qt::white));
    const QImage main = draw(0);
    ASSERT_EQ(main.size(), size);
    for (const int x : {red, yellow, green, blue}) EXPECT_EQ(main.pixelColor(x, row), QColor(Qt::white)) << x;

    QImage paper(size, QImage::Format_RGB888);
    paper.fill(Qt::white);
    annotated.GetPdfPage(1)->PaintAnnotations(paper, true);
    EXPECT_EQ(paper.pixelColor(red, row), QColor(255, 0, 0));
    EXPECT_EQ(paper.pixelColor(green, row), QColor(0, 255, 0));
    for (const int x : {yellow, blue}) EXPECT_EQ(paper.pixelColor(x, row), QColor(Qt::white)) << x;
    // Given up before the first annotation, nothing is drawn.
    paper.fill(Qt::white);
    annotated.GetPdfPage(1)->PaintAnnotations(paper, true, [] { return true; });
    EXPECT_EQ(paper.pixelColor(red, row), QColor(Qt::white));
}

// Page 1 carries a text field and a check box; page 2 none.
std::string FormPagesPdf()
{
    std::map<std::uint64_t, std::string> objects;
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (abc) /Rect [10 700 110 720] /P 10 0 R >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /V /Off /AS /Off /Rect [20 650 40 670] "
                  "/P 10 0 R >>";
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R] /DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R 20 0 R] /Count 2 >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R] /Contents 11 0 R >>";
    objects[20] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    return DalTest::BuildPdf(objects);
}

// A job that asks for the form fields has their pictures sent, for its own
// view, before its page; one that does not ask, or a page without fields,
// delivers the page only.
TEST_F(PageRenderingJobTest, AJobAskingForFormFieldsSendsTheirPicturesForItsViewBeforeThePage)
{
    PdfDocument forms(Put("forms.pdf", FormPagesPdf()), QString(), nullptr);
    Renderer* renderer = forms.GetRenderer();
    struct Sent {
        int viewKind;
        quint32 pageNo;
        ImageVector images;
        bool pageDeliveredBefore;
    };
    std::vector<Sent> sent;
    std::vector<std::shared_ptr<RenderingJob>> done;
    QObject sink;
    QObject::connect(renderer, &Renderer::FormFieldsRendered4MainDocView, &sink,
                     [&](quint32 pageNo, const ImageVector& images) {
                         sent.push_back({0, pageNo, images, !done.empty()});
                     });
    QObject::connect(renderer, &Renderer::FormFieldsRendered4Thumbnails, &sink,
                     [&](quint32 pageNo, const ImageVector& images) {
                         sent.push_back({1, pageNo, images, !done.empty()});
                     });
    QObject::connect(renderer, &Renderer::PageRendered, &sink,
                     [&](std::shared_ptr<ConversionPage>, std::shared_ptr<RenderingJob> job) { done.push_back(job); });
    const struct {
        int viewKind;
        quint32 pageNo;
        bool renderFormFields;
        bool expectPictures;
    } cases[] = {{0, 1, true, true}, {1, 1, true, true}, {0, 1, false, false}, {1, 2, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewKind << " " << c.pageNo << " " << c.renderFormFields);
        sent.clear();
        done.clear();
        auto job = std::make_shared<PageRenderingJob>(c.pageNo, 1.0, 1.0, 1.0, 1.0, QSize(61, 79), c.viewKind,
                                                      c.renderFormFields, 0);
        renderer->AddJob(job);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !done.empty(); }, 60000));
        EXPECT_EQ(done.front(), job);
        if (!c.expectPictures) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].viewKind, c.viewKind);
        EXPECT_EQ(sent[0].pageNo, c.pageNo);
        EXPECT_FALSE(sent[0].pageDeliveredBefore);
        ASSERT_EQ(sent[0].images.size(), 2);
        for (const QVector<QImage>& pictures : sent[0].images) {
            ASSERT_EQ(pictures.size(), 3);
            EXPECT_FALSE(pictures[0].isNull());
        }
    }
    EXPECT_TRUE(exceptions.empty());
}

TEST_F(PageRenderingJobTest, APageItemTakesTheImageOfItsLastJob)
{
    BasicPageItem item(nullptr, 1, QSizeF(612, 792), nullptr);
    QObject::connect(doc->GetRenderer(), &Renderer::PageRendered, receiver.get(),
                     [&item](std::shared_ptr<ConversionPage> page, std::shared_ptr<RenderingJob> job) {
                         item.SetRenderedImage(nullptr, std::dynamic_pointer_cast<PageRenderingJob>(job));
                         (void)page;
                     });
    auto job = Job(1, 0, item.GetImageSize());
    item.SetPendingJob(job);
    doc->GetRenderer()->AddJob(job);
    ASSERT_TRUE(WaitFor(job));
    EXPECT_EQ(item.GetState(), BasicPageItem::Rendered);
    EXPECT_EQ(item.GetImage().size(), item.GetImageSize());
    EXPECT_FALSE(pages.empty());
    EXPECT_NE(pages.back(), nullptr);
}

TEST_F(PageRenderingJobTest, CancellingAPageStopsItsJobBeingDrawnAndTheNextOneFollows)
{
    // A page scrolled out of view while it is drawn: its job stops at once
    // and is not drawn again; cancels of another page or class leave it be.
    auto [job, later] = DrawingPageOneBeforePageTwo();
    ASSERT_EQ(job->attempts.load(), 1);
    Renderer* renderer = doc->GetRenderer();
    renderer->CancelJobs(1, 0, 1);
    renderer->CancelJobs(0, 1, 1);
    renderer->CancelJobs(0, 0, 3);
    EXPECT_FALSE(job->GetCancelFlag()->IsSet());
    renderer->CancelJobs(0, 0, 1);
    EXPECT_TRUE(job->GetCancelFlag()->IsSet());
    ASSERT_TRUE(WaitFor(later));
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer->IsIdle(); }, 60000));
    QCoreApplication::processEvents();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered.front(), later);
    EXPECT_EQ(job->attempts.load(), 1);
}

TEST_F(PageRenderingJobTest, ClassTwoIsNeverWithdrawnAndOnlyBackgroundJobsGiveWayToALock)
{
    // A class-2 job being drawn with another queued for the same page: a
    // withdrawal of class 2 touches neither, and a lock taken meanwhile does
    // not abort the job being drawn; the same holds for a class-0 job.
    Renderer* renderer = doc->GetRenderer();
    for (const int priorityClass : {2, 0}) {
        SCOPED_TRACE(priorityClass);
        delivered.clear();
        auto job = std::make_shared<ScriptedJob>(priorityClass);
        const std::shared_ptr<void> release(nullptr, [&](void*) { job->release = true; });
        renderer->AddJob(job);
        ASSERT_TRUE(QTest::qWaitFor([&] { return job->attempts.load() == 1; }, 60000));
        auto queued = Job(2, priorityClass);
        renderer->AddJob(queued);
        renderer->CancelJobs(2, 0, 1);
        renderer->CancelJobs(2, 0, 2);
        renderer->CancelCurrentBackgroundJob();
        renderer->ForeignLockTaken();
        EXPECT_FALSE(job->GetCancelFlag()->IsSet());
        EXPECT_FALSE(queued->GetCancelFlag()->IsSet());
        EXPECT_EQ(renderer->GetQueuedJobCount(), 1);
        job->release = true;
        ASSERT_TRUE(WaitFor(job));
        ASSERT_TRUE(WaitFor(queued));
        EXPECT_EQ(job->attempts.load(), 1);
    }
    EXPECT_TRUE(exceptions.empty());
}

TEST_F(PageRenderingJobTest, StopInTheMiddleOfAJobDeliversNothingAndEndsTheThread)
{
    auto [job, later] = DrawingPageOneBeforePageTwo();
    ASSERT_EQ(job->attempts.load(), 1);
    Renderer* renderer = doc->GetRenderer();
    renderer->Stop();
    ASSERT_TRUE(renderer->wait(60000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(job->attempts.load(), 1);
}

}  // namespace
