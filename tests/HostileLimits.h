#pragma once
// Runs a piece of work in a forked child under an address-space limit and a
// CPU-time limit, and reports how it ended and what it used (from the
// child's resource usage). For tests of hostile input: they check memory
// and CPU time this way, never the wall clock.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace HostileLimits {

struct Limits {
    // Address space the work may add to what the process holds when it starts.
    std::size_t memoryBytes = std::size_t{512} << 20;
    unsigned cpuSeconds = 5;
};

struct Usage {
    bool finished = false;  // the work returned (no signal, no exhausted limit)
    int signal = 0;         // the signal that ended the child, 0 when none
    std::string result;     // what the work returned, or the exception's text
    long peakRssKiB = 0;    // ru_maxrss of the child (what it inherited included)
    double cpuSeconds = 0;  // user and system time of the child

    bool WithinMemory(const Limits& l) const;
    bool WithinCpu(const Limits& l) const;
};

// Sanitizer builds map large shadow areas and run several times slower: the
// address-space limit cannot be applied there, and the budgets checked on
// the usage are widened.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif
inline constexpr unsigned kMemoryScale = kSanitized ? 4 : 1;
inline constexpr unsigned kCpuScale = kSanitized ? 10 : 1;

inline bool Usage::WithinMemory(const Limits& l) const
{
    return static_cast<std::size_t>(peakRssKiB) * 1024 < l.memoryBytes * kMemoryScale;
}

inline bool Usage::WithinCpu(const Limits& l) const
{
    return cpuSeconds < static_cast<double>(l.cpuSeconds * kCpuScale);
}

namespace Detail {

// The process's virtual size in bytes (VmSize), 0 when unknown.
inline std::size_t VirtualSize()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    unsigned long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %lu kB", &kib) == 1) break;
    std::fclose(f);
    return static_cast<std::size_t>(kib) * 1024;
}

inline void WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace Detail

// Runs work in a child process under the limits. The child leaves through
// _exit, so nothing of the test framework runs twice.
inline Usage Run(const Limits& limits, const std::function<std::string()>& work)
{
    Usage usage;
    int fds[2];
    if (::pipe(fds) != 0) {
        usage.result = "pipe failed";
        return usage;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        usage.result = "fork failed";
        return usage;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (!kSanitized) {
            const rlim_t room = Detail::VirtualSize() + limits.memoryBytes;
            const rlimit as{room, room};
            ::setrlimit(RLIMIT_AS, &as);
        }
        const rlim_t cpu = limits.cpuSeconds * kCpuScale;
        const rlimit cpuLimit{cpu, cpu + 1};
        ::setrlimit(RLIMIT_CPU, &cpuLimit);
        std::string result;
        try {
            result = work();
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        } catch (...) {
            result = "exception";
        }
        Detail::WriteAll(fds[1], result);
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        usage.result.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    rusage ru{};
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    usage.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    usage.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    usage.peakRssKiB = ru.ru_maxrss;
    usage.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return usage;
}

}  // namespace HostileLimits
