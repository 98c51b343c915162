#pragma once
// Runs a piece of work in a forked child under a CPU-time limit and an
// address-space limit, and reports how the child ended and what it used:
// hostile-input tests check their budgets this way, never by the clock.

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <string>

namespace RepairLimits {

struct Budget {
    std::int64_t memoryBytes = 512ll << 20;  // growth over the parent's size
    int cpuSeconds = 5;
};

struct Usage {
    bool exited = false;         // the child returned from the work (no signal)
    int signal = 0;              // the signal that ended it, else 0
    double cpuSeconds = 0;       // user and system time of the child
    std::int64_t peakGrowth = 0;  // peak resident size above the parent's, bytes
    std::string text;            // what the work returned, or the exception's text

    bool WithinBudget(const Budget& b) const
    {
        return exited && cpuSeconds < b.cpuSeconds && peakGrowth < b.memoryBytes;
    }
};

// Sanitizer builds reserve terabytes of shadow address space: an address
// limit cannot apply there, the resident-size check still does.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressLimit = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressLimit = false;
#else
inline constexpr bool kAddressLimit = true;
#endif
#else
inline constexpr bool kAddressLimit = true;
#endif
// How much slower than a normal build a sanitizer build runs, at most.
inline constexpr int kSlowdown = kAddressLimit ? 1 : 5;

namespace Detail {

// Field `index` of /proc/self/statm (0: virtual size, 1: resident), in bytes.
inline std::int64_t Statm(int index)
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long long fields[2] = {0, 0};
    const int n = std::fscanf(f, "%lld %lld", &fields[0], &fields[1]);
    std::fclose(f);
    if (n != 2) return 0;
    return fields[index] * ::sysconf(_SC_PAGESIZE);
}

}  // namespace Detail

// work runs in the child; its return value (or the text of what it threw)
// comes back in Usage::text. The child never returns into the test program.
inline Usage Run(const std::function<std::string()>& work, const Budget& budget = {})
{
    Usage usage;
    int fds[2];
    if (::pipe(fds) != 0) {
        usage.text = "pipe failed";
        return usage;
    }
    const std::int64_t parentResident = Detail::Statm(1);
    const std::int64_t parentVirtual = Detail::Statm(0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        usage.text = "fork failed";
        return usage;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // One second of grace past the soft limit, then SIGKILL.
        const rlimit cpu{static_cast<rlim_t>(budget.cpuSeconds), static_cast<rlim_t>(budget.cpuSeconds + 1)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        if (kAddressLimit) {
            const auto cap = static_cast<rlim_t>(parentVirtual + budget.memoryBytes);
            const rlimit as{cap, cap};
            ::setrlimit(RLIMIT_AS, &as);
        }
        std::string text;
        int code = 0;
        try {
            text = work();
        } catch (const std::bad_alloc&) {
            text = "out of memory";
            code = 3;
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
        } catch (...) {
            text = "exception";
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
        ::_exit(code);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        usage.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    rusage ru{};
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    usage.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    usage.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && usage.text.empty()) usage.text = "exit status";
    usage.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    // ru_maxrss is in KiB; the child starts with the parent's pages.
    usage.peakGrowth = static_cast<std::int64_t>(ru.ru_maxrss) * 1024 - parentResident;
    return usage;
}

}  // namespace RepairLimits
