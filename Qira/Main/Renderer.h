#pragma once
// The page-renderer thread of one document: three queues of rendering jobs
// by priority class (0 first), the job being rendered and its cancel flag.
// The document views fill the queues and take the rendered pages; the
// document starts the thread in its constructor and stops it, waiting, in
// its destructor.
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <deque>
#include <memory>

namespace Corvane::Qira {

class ConversionDocument;
class ConversionPage;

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

private:
    int priorityClass;
    std::shared_ptr<RenderingAbortEvent> abortEvent = std::make_shared<RenderingAbortEvent>();
};

class Renderer : public QThread {
    Q_OBJECT
public:
    static constexpr int kPriorityClasses = 3;

    // Starts the thread at once with the inherited priority.
    explicit Renderer(ConversionDocument& document);
    // Stops and waits when the owner has not.
    ~Renderer() override;

    // Queues a job of class 0, 1 or 2 (others go to class 2).
    void AddJob(std::shared_ptr<RenderingJob> job);
    // Interruption requested, queues emptied, the current job cancelled and
    // the thread woken; the owner then waits with wait().
    void Stop();
    // From any thread but the renderer's: cancels the current job when it
    // is of class 1.
    void CancelCurrentJob();
    bool IsRendererThread() const { return QThread::currentThread() == this; }
    // Jobs still queued.
    int GetQueuedJobCount() const;

signals:
    // A page job's result, emitted on this thread by the job (queued to the
    // views); see Qira/Views/PageRenderingJob.h.
    void PageRendered(std::shared_ptr<Corvane::Qira::ConversionPage> page,
                      std::shared_ptr<Corvane::Qira::RenderingJob> job);
    void JobStarted();
    void JobFinished();

protected:
    void run() override;

private:
    std::shared_ptr<RenderingJob> TakeJob();

    ConversionDocument& document;
    mutable QMutex queueMutex;
    QSemaphore semaphore;
    std::deque<std::shared_ptr<RenderingJob>> queues[kPriorityClasses];
    std::shared_ptr<RenderingJob> current;
};

}  // namespace Corvane::Qira
