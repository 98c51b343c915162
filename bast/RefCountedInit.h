#pragma once
// The reference count behind every library's Initialize / UnInitialize pair:
// only the first start and the last stop do work, both under the library's
// lock, so that every client may start a library it uses. The lock also
// guards whatever other process-wide state the library keeps (Lock()).

#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include "bast/Error.h"

namespace Corvane::Bast {

class RefCountedInit {
public:
    // The first start runs first(), which returns its errors; the count becomes
    // one only when it returns none (a failing first() undoes its own steps).
    // Later starts only count, up to a limit past which tooMany is reported.
    template <class First>
    Errors Start(const char* function, const ErrorInfo& tooMany, First&& first)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ != 0) {
            if (count_ == std::numeric_limits<int>::max()) return Errors(tooMany, function, __LINE__);
            ++count_;
            return {};
        }
        Errors errors = std::forward<First>(first)();
        if (errors.empty()) count_ = 1;
        return errors;
    }

    // Without a start: notStarted. The last stop runs last(); when it returns
    // errors (a refusal such as "busy") the library stays started as it was.
    template <class Last>
    Errors Stop(const char* function, const ErrorInfo& notStarted, Last&& last)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == 0) return Errors(notStarted, function, __LINE__);
        if (count_ > 1) {
            --count_;
            return {};
        }
        Errors errors = std::forward<Last>(last)();
        if (errors.empty()) count_ = 0;
        return errors;
    }

    bool IsStarted() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return count_ != 0;
    }

    // For the library's other state: whether it is started, under Lock() only.
    bool IsStartedLocked() const noexcept { return count_ != 0; }
    std::mutex& Lock() noexcept { return lock_; }

private:
    mutable std::mutex lock_;
    int count_ = 0;
};

// Runs a start or stop call at a library boundary: raised errors come back as
// the list, foreign exceptions as the library's noMemory or unknown code.
template <class Body>
Errors CollectStartErrors(const char* function, const ErrorInfo& noMemory, const ErrorInfo& unknown, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (const Errors& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return Errors(noMemory, function, __LINE__);
    } catch (...) {
        return Errors(unknown, function, __LINE__);
    }
}

}  // namespace Corvane::Bast
