#pragma once
// Progress reporting and cancellation for long library operations.
//
// The caller passes a ProgressMonitor (the application's progress display);
// the operation creates a ProgressReporter over its own range of steps and
// calls SetProgress or Step for every item. The reporter maps each value into
// the monitor's range, calls the monitor only when the mapped value changes and
// turns a cancellation request into a Bast::aborted error. A null monitor makes
// the reporter silent, so operations report unconditionally.

#include <cstdint>
#include <limits>

namespace Corvane::Bast {

class ProgressMonitor {
public:
    // A reporter with a non-empty range starts. On entry first and last hold
    // its range; the monitor may overwrite them with the range it wants values
    // in. Returning false declines: that reporter then stays silent.
    virtual bool Attach(std::int64_t& first, std::int64_t& last) = 0;
    // A value inside the monitor's range.
    virtual void SetProgress(std::int64_t value) = 0;
    // The reporter that attached has ended.
    virtual void Detach() = 0;
    // Whether the user asked to cancel.
    virtual bool IsAborted() = 0;

protected:
    ~ProgressMonitor() = default;
};

class ProgressReporter {
public:
    // first may be greater than last; first == last gives a silent reporter.
    ProgressReporter(ProgressMonitor* monitor, std::int64_t first, std::int64_t last);
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;
    // Detaches from the monitor when attached.
    virtual ~ProgressReporter();

    // Raises Bast::aborted when the reported value changes and the monitor
    // asks to cancel (unless the reporter is not abortable).
    void SetProgress(std::int64_t value);
    // One past the current value; at the largest value it stays there.
    void Step() { SetProgress(current < std::numeric_limits<std::int64_t>::max() ? current + 1 : current); }

    // An operation that must run to its end turns cancellation off.
    void SetAbortable(bool value) { abortable = value; }
    bool IsAbortable() const { return abortable; }

    std::int64_t GetCurrent() const { return current; }
    bool IsSilent() const { return monitor == nullptr; }

private:
    ProgressMonitor* monitor;
    std::int64_t first, last;
    bool abortable = true;
    std::int64_t monitorFirst, monitorLast;
    double scale = 0;
    std::int64_t current;
    std::int64_t lastReported = 0;
    bool reportedAny = false;  // nothing has been handled yet
};

}  // namespace Corvane::Bast
