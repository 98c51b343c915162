#pragma once
// Runs hostile-input work in a forked child under a CPU-time limit and reports
// what it used, so tests bound memory and time by rusage instead of timing.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>

namespace BudgetTest {

struct ChildUse {
    int exitCode = -1;          // -1 when the child did not exit normally
    int signal = 0;             // the signal that ended it, if any
    std::uint64_t maxRssKiB = 0;
    double cpuSeconds = 0;
};

// The process's virtual size in bytes, 0 when unknown.
inline std::uint64_t VirtualSize()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// work returns the child's exit code (0 for success); the child never returns
// into the test. RLIMIT_CPU stops a child that spins; extraAddressSpace (when
// not 0 and not under AddressSanitizer, which reserves far more) caps the
// address space the work may add to what the process holds.
inline ChildUse RunInChild(const std::function<int()>& work, unsigned cpuLimitSeconds = 20,
                           std::uint64_t extraAddressSpace = 0)
{
    ChildUse use;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return use;
    }
    if (pid == 0) {
        rlimit cpu{cpuLimitSeconds, cpuLimitSeconds + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef __SANITIZE_ADDRESS__
        if (extraAddressSpace != 0) {
            const rlim_t cap = static_cast<rlim_t>(VirtualSize() + extraAddressSpace);
            rlimit as{cap, cap};
            ::setrlimit(RLIMIT_AS, &as);
        }
#endif
        int code = 3;
        try {
            code = work();
        } catch (...) {
            code = 4;
        }
        ::_exit(code);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        ADD_FAILURE() << "wait4 failed";
        return use;
    }
    if (WIFEXITED(status)) use.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) use.signal = WTERMSIG(status);
    use.maxRssKiB = static_cast<std::uint64_t>(usage.ru_maxrss);
    use.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return use;
}

}  // namespace BudgetTest
