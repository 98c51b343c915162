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
        auto& queue = queues[k >= 0 && k < kPriorityClasses ? k : kPriorityClasses - 1];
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
            if (current && current->GetPriorityClass() == k && current->IsReplacedBy(*job))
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
        if (current) current->GetAbortEvent()->Set();
    }
    semaphore.release();
}

void Renderer::CancelCurrentJob()
{
    if (IsRendererThread()) return;
    QMutexLocker lock(&queueMutex);
    if (current && current->GetPriorityClass() == 1) current->GetAbortEvent()->Set();
}

int Renderer::GetQueuedJobCount() const
{
    QMutexLocker lock(&queueMutex);
    std::size_t n = 0;
    for (const auto& queue : queues) n += queue.size();
    return static_cast<int>(n);
}

std::shared_ptr<RenderingJob> Renderer::TakeJob()
{
    QMutexLocker lock(&queueMutex);
    for (auto& queue : queues) {
        if (queue.empty()) continue;
        current = std::move(queue.front());
        queue.pop_front();
        return current;
    }
    return nullptr;
}

void Renderer::run()
{
    static constexpr const char* fn = "Corvane::Qira::Renderer::run";
    while (true) {
        semaphore.acquire();
        if (isInterruptionRequested()) break;
        const std::shared_ptr<RenderingJob> job = TakeJob();
        if (!job) continue;
        emit JobStarted();
        try {
            // The renderer thread's lock cancels nothing.
            auto lock = document.LockNative();
            job->Render(document);
        } catch (const Bast::Errors& e) {
            LogMessage(LOG_AT(fn), ErrorsToQString(e));
        } catch (...) {
            LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
        }
        {
            QMutexLocker lock(&queueMutex);
            current.reset();
        }
        emit JobFinished();
    }
}

}  // namespace Corvane::Qira
