#pragma once
// The page-renderer thread of one document: three queues of rendering jobs
// by priority class (served 0, then 2, then 1), the job being rendered and
// its cancel flag. The document views fill the queues and take the rendered
// pages; the document starts the thread in its constructor and stops it,
// waiting, in its destructor.
#include <QImage>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "bast/Error.h"

namespace Corvane::Qira {

class ConversionDocument;
class ConversionPage;

// The appearance pictures of a page's form fields: three a field (normal
// first), in the page's field order.
using ImageVector = QVector<QVector<QImage>>;

// The cancel flag of one rendering job.
class RenderingAbortEvent {
public:
    void Set();
    bool IsSet() const;

private:
    mutable QMutex mutex;
    bool aborted = false;
};

// One request to the renderer thread. Render runs on that thread with the
// document lock held.
class RenderingJob {
public:
    explicit RenderingJob(int priorityClass);
    virtual ~RenderingJob();
    RenderingJob(const RenderingJob&) = delete;
    RenderingJob& operator=(const RenderingJob&) = delete;

    int GetPriorityClass() const { return priorityClass; }
    const std::shared_ptr<RenderingAbortEvent>& GetAbortEvent() const { return abortEvent; }
    virtual void Render(ConversionDocument& document) = 0;
    // True when newer, of the same class, makes this job void (a newer
    // request for the same page of the same view). Class 2 is never replaced.
    virtual bool IsReplacedBy(const RenderingJob& newer) const
    {
        (void)newer;
        return false;
    }
    // True when the job asks for that page of that view.
    virtual bool IsFor(int viewKind, quint32 pageNo) const
    {
        (void)viewKind;
        (void)pageNo;
        return false;
    }

private:
    friend class Renderer;
    int priorityClass;
    std::shared_ptr<RenderingAbortEvent> abortEvent = std::make_shared<RenderingAbortEvent>();
    // Kept by the renderer under its mutex: how often another thread's lock
    // aborted the job, and whether this rendering was aborted that way.
    int lockAborts = 0;
    bool abortedByLock = false;
};

// Inside a catch block: the failure of a rendering in flight as the renderer
// reports it, named after fn; empty for an abort.
Bast::Errors CurrentRenderingFailure(const char* fn);

class Renderer : public QThread {
    Q_OBJECT
public:
    static constexpr int kPriorityClasses = 3;
    // A background job gives way to another thread's lock this often; after
    // that it is let finish, so that a thread locking in a loop cannot
    // starve it.
    static constexpr int kMaxLockAborts = 3;
    // The longest the renderer waits for a thread it gave way to.
    static constexpr unsigned long kYieldLimitMs = 5000;

    // Starts the thread at once with the inherited priority.
    explicit Renderer(ConversionDocument& document);
    // Stops and waits when the owner has not.
    ~Renderer() override;

    // Queues a job of class 0, 1 or 2 (others go to class 2). A job of
    // class 0 interrupts a class-1 job being rendered, which starts again
    // after it (counted with the lock's aborts).
    void AddJob(std::shared_ptr<RenderingJob> job);
    // Interruption requested, queues emptied, the current job cancelled and
    // the thread woken; the owner then waits with wait().
    void Stop();
    // Withdraws the queued jobs of one page of one view in class 0 or 1
    // (class 2 is left alone); one of them being rendered stops and is not
    // rendered again.
    void CancelJobs(int priorityClass, int viewKind, quint32 pageNo);
    // From any thread but the renderer's, before it takes the document lock:
    // aborts the current job when it is of class 1 and has not given way
    // too often yet. The job stays first in its queue and starts again.
    void CancelCurrentBackgroundJob();
    // Called by that thread once it holds the document lock: a job it
    // aborted may start again (until then the renderer does not compete
    // for the lock, or it could take it straight back).
    void ForeignLockTaken();
    bool IsRendererThread() const { return QThread::currentThread() == this; }
    // Another thread is between CancelCurrentBackgroundJob and
    // ForeignLockTaken: it waits for the document lock.
    bool IsForeignLockWaiting() const;
    // How often the renderer thread has taken the document lock.
    int GetLockTakings() const { return lockTakings; }
    // Jobs still queued.
    int GetQueuedJobCount() const;
    // Nothing queued and nothing being rendered.
    bool IsIdle() const;
    // A job's result out through PageRendered. On this thread the renderer
    // keeps a copy of the page until it has drawn one more job or lets the
    // lock go: the last copy then goes here, under the lock, and the window's
    // thread, dropping its copy once the image is taken, does not wait for
    // the lock (a page takes it when it goes) while the next page is drawn.
    void DeliverPage(const std::shared_ptr<ConversionPage>& page, const std::shared_ptr<RenderingJob>& job);

signals:
    // A page job's result, emitted on this thread by the job (queued to the
    // views); see Qira/Views/PageRenderingJob.h.
    void PageRendered(std::shared_ptr<Corvane::Qira::ConversionPage> page,
                      std::shared_ptr<Corvane::Qira::RenderingJob> job);
    // The form-field pictures a page job asked for, after its page was
    // drawn and before it is delivered: for the main view (view kind 0) or
    // for the thumbnails (any other kind).
    void FormFieldsRendered4MainDocView(quint32 pageNo, const Corvane::Qira::ImageVector& images);
    void FormFieldsRendered4Thumbnails(quint32 pageNo, const Corvane::Qira::ImageVector& images);
    void JobStarted();
    void JobFinished();
    // A rendering failed (one signal a failure); aborts are silent.
    void Exception(const Corvane::Bast::Errors& errors);

protected:
    void run() override;

private:
    // The next job; with visibleOnly, only one of class 0 or 2 (else none).
    std::shared_ptr<RenderingJob> TakeJob(bool visibleOnly = false);
    // Renders one job and reports its failure; nothing leaves it.
    void RenderOne(const std::shared_ptr<RenderingJob>& job);
    // RenderOne, and the pages the jobs before it delivered let go.
    void RenderKeepingDelivered(const std::shared_ptr<RenderingJob>& job);
    // After a rendering: a job aborted by another thread's lock goes back
    // to the head of its queue with a fresh cancel flag.
    void FinishJob(const std::shared_ptr<RenderingJob>& job);
    std::deque<std::shared_ptr<RenderingJob>>& QueueOf(int priorityClass);
    void WaitForForeignLock();
    // Between two jobs: when another thread waits for the document lock,
    // the renderer lets it in before it takes the lock again (true).
    bool YieldToForeignLock();

    ConversionDocument& document;
    mutable QMutex queueMutex;
    QSemaphore semaphore;
    std::deque<std::shared_ptr<RenderingJob>> queues[kPriorityClasses];
    std::shared_ptr<RenderingJob> current;
    // A thread aborted a job for the lock and has not got it yet.
    bool yieldPending = false;
    QWaitCondition yieldDone;
    // Threads waiting for the document lock (see IsForeignLockWaiting).
    int foreignWaiters = 0;
    std::atomic<int> lockTakings{0};
    // The pages delivered under the present lock (this thread only).
    std::vector<std::shared_ptr<ConversionPage>> delivered;
};

}  // namespace Corvane::Qira
