#pragma once
// The bookkeeping of a progress monitor of work on worker threads, shared by
// the common library's and the conversion library's monitors: the first
// thread that attaches owns the monitor until its outermost reporter
// detaches (other threads are refused), only that reporter's progress is
// shown, and a cancel request is the aborted flag the reporters test.
// The reporting steps work on any monitor with the signals ProgressShow,
// ProgressSetProgress and ProgressHide.
#include <QMutex>
#include <QMutexLocker>

#include <cstdint>
#include <thread>

#include "Qira/Options/CommonUIOptions.h"

namespace Corvane::Qira {

struct ThreadProgressState {
    QMutex mutex;
    std::thread::id owner;
    bool aborted = false;
    int depth = 0;

    // Whether the calling thread owns the monitor and is attached.
    bool CalledByOwner() const { return depth > 0 && std::this_thread::get_id() == owner; }
};

// The range given to reporters is 0 to UIScaled(300).
template <class Monitor>
bool AttachReporter(Monitor& monitor, ThreadProgressState& s, std::int64_t& first, std::int64_t& last)
{
    QMutexLocker lock(&s.mutex);
    const std::thread::id self = std::this_thread::get_id();
    if (s.depth != 0 && self != s.owner) return false;
    if (s.depth == 0) s.owner = self;
    if (s.depth++ == 0) emit monitor.ProgressShow();
    first = 0;
    last = UIScaled(300);
    return true;
}

template <class Monitor>
void ReportProgress(Monitor& monitor, ThreadProgressState& s, std::int64_t value)
{
    QMutexLocker lock(&s.mutex);
    if (s.CalledByOwner() && s.depth == 1) emit monitor.ProgressSetProgress(static_cast<int>(value));
}

template <class Monitor>
void DetachReporter(Monitor& monitor, ThreadProgressState& s)
{
    QMutexLocker lock(&s.mutex);
    if (!s.CalledByOwner()) return;
    if (--s.depth == 0) emit monitor.ProgressHide();
}

inline bool ReportAborted(ThreadProgressState& s)
{
    QMutexLocker lock(&s.mutex);
    return s.aborted;
}

}  // namespace Corvane::Qira
