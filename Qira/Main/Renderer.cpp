#include "Qira/Main/Renderer.h"

#include <QMutexLocker>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

void RenderingAbortEvent::Set()
{
    QMutexLocker lock(&mutex);
    aborted = true;
}

bool RenderingAbortEvent::IsSet() const
{
    QMutexLocker lock(&mutex);
    return aborted;
}

RenderingJob::RenderingJob(int priorityClass_) : priorityClass(priorityClass_) {}

RenderingJob::~RenderingJob() = default;

Renderer::Renderer(ConversionDocument& document_) : QThread(nullptr), document(document_)
{
    start(QThread::InheritPriority);
}

Renderer::~Renderer()
{
    Stop();
    wait();
}

void Renderer::AddJob(std::shared_ptr<RenderingJob> job)
{
    if (!job) return;
    {
        QMutexLocker lock(&queueMutex);
        if (isInterruptionRequested()) return;
        const int k = job->GetPriorityClass();
        auto& queue = QueueOf(k);
        if (k != 2) {
            // Older requests for the same image go, the one being rendered too.
            for (auto it = queue.begin(); it != queue.end();) {
                if ((*it)->IsReplacedBy(*job)) {
                    (*it)->GetAbortEvent()->Set();
                    it = queue.erase(it);
                } else {
                    ++it;
                }
            }
            if (current && current->GetPriorityClass() == k && current->IsReplacedBy(*job)) {
                current->abortedByLock = false;
                current->GetAbortEvent()->Set();
            }
        }
        // A visible page goes before a background picture: the one being
        // drawn gives way and starts again afterwards, as for another
        // thread's lock (and as seldom, so that it cannot starve).
        if (k == 0 && current && current->GetPriorityClass() == 1 && !current->abortedByLock &&
            current->lockAborts < kMaxLockAborts && !current->GetAbortEvent()->IsSet()) {
            ++current->lockAborts;
            current->abortedByLock = true;
            current->GetAbortEvent()->Set();
        }
        queue.push_back(std::move(job));
    }
    semaphore.release();
}

void Renderer::Stop()
{
    requestInterruption();
    // The dropped jobs go after the mutex is released: their pages take the
    // document lock when they are destroyed.
    std::deque<std::shared_ptr<RenderingJob>> dropped;
    {
        QMutexLocker lock(&queueMutex);
        for (auto& queue : queues) {
            for (auto& job : queue) dropped.push_back(std::move(job));
            queue.clear();
        }
        if (current) {
            current->abortedByLock = false;
            current->GetAbortEvent()->Set();
        }
        yieldPending = false;
        yieldDone.wakeAll();
    }
    semaphore.release();
}

std::deque<std::shared_ptr<RenderingJob>>& Renderer::QueueOf(int k)
{
    return queues[k == 0 || k == 2 ? k : 1];
}

void Renderer::CancelJobs(int priorityClass, int viewKind, quint32 pageNo)
{
    if (priorityClass == 2) return;
    std::deque<std::shared_ptr<RenderingJob>> dropped;
    {
        QMutexLocker lock(&queueMutex);
        auto& queue = QueueOf(priorityClass);
        for (auto it = queue.begin(); it != queue.end();) {
            if ((*it)->IsFor(viewKind, pageNo)) {
                (*it)->GetAbortEvent()->Set();
                dropped.push_back(std::move(*it));
                it = queue.erase(it);
            } else {
                ++it;
            }
        }
        // The job being drawn came out of that queue: it stops too, and is
        // not put back as a job that gave way to a lock would be.
        if (current && &QueueOf(current->GetPriorityClass()) == &queue && current->IsFor(viewKind, pageNo)) {
            current->abortedByLock = false;
            current->GetAbortEvent()->Set();
        }
    }
}

void Renderer::CancelCurrentBackgroundJob()
{
    if (IsRendererThread()) return;
    QMutexLocker lock(&queueMutex);
    ++foreignWaiters;
    if (!current || current->GetPriorityClass() != 1 || current->abortedByLock) return;
    if (current->lockAborts >= kMaxLockAborts || current->GetAbortEvent()->IsSet()) return;
    ++current->lockAborts;
    current->abortedByLock = true;
    current->GetAbortEvent()->Set();
    // The renderer lets the locking thread in before it starts again.
    yieldPending = true;
}

void Renderer::ForeignLockTaken()
{
    if (IsRendererThread()) return;
    QMutexLocker lock(&queueMutex);
    if (foreignWaiters > 0) --foreignWaiters;
    if (!yieldPending) return;
    yieldPending = false;
    yieldDone.wakeAll();
}

void Renderer::WaitForForeignLock()
{
    QMutexLocker lock(&queueMutex);
    // Bounded: a thread that announced itself and never takes the lock must
    // not hold the renderer up for good.
    while (yieldPending && !isInterruptionRequested()) {
        if (!yieldDone.wait(&queueMutex, kYieldLimitMs)) yieldPending = false;
    }
}

bool Renderer::YieldToForeignLock()
{
    QMutexLocker lock(&queueMutex);
    if (foreignWaiters == 0) return false;
    yieldPending = true;
    return true;
}

void Renderer::FinishJob(const std::shared_ptr<RenderingJob>& job)
{
    QMutexLocker lock(&queueMutex);
    current.reset();
    if (!job->abortedByLock || isInterruptionRequested()) return;
    // Given way to another thread: first in its queue again, from the start.
    job->abortedByLock = false;
    job->abortEvent = std::make_shared<RenderingAbortEvent>();
    QueueOf(job->GetPriorityClass()).push_front(job);
    semaphore.release();
}

int Renderer::GetQueuedJobCount() const
{
    QMutexLocker lock(&queueMutex);
    std::size_t n = 0;
    for (const auto& queue : queues) n += queue.size();
    return static_cast<int>(n);
}

bool Renderer::IsIdle() const
{
    QMutexLocker lock(&queueMutex);
    if (current) return false;
    for (const auto& queue : queues)
        if (!queue.empty()) return false;
    return true;
}

bool Renderer::IsForeignLockWaiting() const
{
    QMutexLocker lock(&queueMutex);
    return foreignWaiters > 0;
}

std::shared_ptr<RenderingJob> Renderer::TakeJob(bool visibleOnly)
{
    QMutexLocker lock(&queueMutex);
    // Visible pages first, then the pages of other views (class 2), and the
    // background class 1 last.
    for (const int k : {0, 2, 1}) {
        if (visibleOnly && k == 1) break;
        auto& queue = queues[k];
        if (queue.empty()) continue;
        current = std::move(queue.front());
        queue.pop_front();
        return current;
    }
    return nullptr;
}

Bast::Errors CurrentRenderingFailure(const char* fn)
{
    try {
        throw;
    } catch (const Bast::Errors& e) {
        if (e.LastCode() != Bast::GetErrorCodeName(Bast::aborted)) return e;
    } catch (const std::bad_alloc&) {
        return Bast::Errors(Bast::ErrorInfo(Bast::GetErrorCodeName(Bast::notEnoughMemory)), fn, __LINE__,
                            L"bad allocation");
    } catch (const std::exception& e) {
        return Bast::Errors(Bast::ErrorInfo::FromStdException(e), fn, __LINE__);
    } catch (...) {
        return Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__);
    }
    return {};
}

void Renderer::RenderOne(const std::shared_ptr<RenderingJob>& job)
{
    static constexpr const char* fn = "Corvane::Qira::Renderer::run";
    Bast::Errors failure;
    try {
        job->Render(document);
    } catch (...) {
        failure = CurrentRenderingFailure(fn);
    }
    if (!failure.empty()) {
        LogMessage(LOG_AT(fn), ErrorsToQString(failure));
        emit Exception(failure);
    }
}

void Renderer::run()
{
    static constexpr const char* fn = "Corvane::Qira::Renderer::run";
    while (true) {
        semaphore.acquire();
        if (isInterruptionRequested()) break;
        std::shared_ptr<RenderingJob> job = TakeJob();
        if (!job) continue;
        emit JobStarted();
        // Nothing leaves the loop: every failure is logged and reported once,
        // the job is dropped and the next one taken. An abort is silent.
        try {
            WaitForForeignLock();
            // The renderer thread's lock cancels nothing.
            auto lock = document.LockNative();
            ++lockTakings;
            while (true) {
                RenderKeepingDelivered(job);
                const bool visible = job->GetPriorityClass() != 1;
                FinishJob(job);
                emit JobFinished();
                // Consecutive jobs of classes 0 and 2 go on under the same lock, unless another
                // thread waits for it; a thread that waits is let in before the next job of any class.
                if (YieldToForeignLock() || !visible || isInterruptionRequested()) break;
                if (!semaphore.tryAcquire()) break;
                job = TakeJob(true);
                if (!job) {
                    semaphore.release();
                    break;
                }
                emit JobStarted();
            }
            job.reset();
            delivered.clear();
            document.UnlockNative(lock);
            continue;
        } catch (const Bast::Errors& e) {
            LogMessage(LOG_AT(fn), ErrorsToQString(e));
            emit Exception(e);
        } catch (...) {
            LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
        }
        // The lock could not be taken: the job is dropped.
        delivered.clear();
        FinishJob(job);
        emit JobFinished();
    }
}

void Renderer::RenderKeepingDelivered(const std::shared_ptr<RenderingJob>& job)
{
    // What the jobs before delivered goes once this one is drawn: the
    // window has had a whole rendering to take those images.
    const std::size_t before = delivered.size();
    RenderOne(job);
    delivered.erase(delivered.begin(), delivered.begin() + static_cast<std::ptrdiff_t>(before));
}

void Renderer::DeliverPage(const std::shared_ptr<ConversionPage>& page, const std::shared_ptr<RenderingJob>& job)
{
    if (page && IsRendererThread()) delivered.push_back(page);
    emit PageRendered(page, job);
}

}  // namespace Corvane::Qira
