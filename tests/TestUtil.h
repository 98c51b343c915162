#pragma once
// Helpers every test program shares: files in and out, the error a callable
// raises, a private scratch folder, the sample corpus and outside tools with
// skips when they are missing, and work run in a child process under memory
// and CPU limits for the hostile-input tests.

#include <algorithm>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bast/Error.h"
#include "bast/Strings.h"

namespace Tavro::Test {

namespace fs = std::filesystem;

// --- files ------------------------------------------------------------------

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes bytes to a file, replacing it; false when that failed.
inline bool WriteFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// A file below tests/data.
inline fs::path DataPath(const std::string& relative) { return fs::path(TAVRO_TEST_DATA) / relative; }

// A private folder (mode 0700) removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "tavro-test")
    {
        std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create a folder from " << pattern;
            return;
        }
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& Path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // The folder (or a name in it) as a wide string, for the library.
    std::wstring WPath(const std::string& name = "") const
    {
        return Corvane::Bast::U8ToU16(name.empty() ? path_.string() : (path_ / name).string());
    }

private:
    fs::path path_;
};

// --- raised errors ------------------------------------------------------------

// The errors f raised; nullopt when it returned normally.
template <class F>
std::optional<Corvane::Bast::Errors> ErrorOf(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const Corvane::Bast::Errors& e) {
        return e;
    }
    return std::nullopt;
}

// The errors f raised; an empty list when it returned normally.
template <class F>
Corvane::Bast::Errors Catch(F&& f)
{
    return ErrorOf(std::forward<F>(f)).value_or(Corvane::Bast::Errors());
}

// What CodeOf gives when nothing was raised.
inline const std::string kNone = "none";

// The code of the last record f raised ("none" when nothing was raised);
// the whole list goes to *raised when asked for.
template <class F>
std::string CodeOf(F&& f, Corvane::Bast::Errors* raised = nullptr)
{
    const auto e = ErrorOf(std::forward<F>(f));
    if (!e) return kNone;
    if (raised != nullptr) *raised = *e;
    return e->LastCode();
}

// The same, with the last record's first data string into *data1.
template <class F>
std::string CodeOf(F&& f, std::wstring* data1)
{
    Corvane::Bast::Errors raised;
    const std::string code = CodeOf(std::forward<F>(f), &raised);
    if (!raised.empty()) *data1 = raised.back().Data1;
    return code;
}

// The error list on one line, for failure messages.
inline std::string Describe(const Corvane::Bast::Errors& e) { return Corvane::Bast::U16ToU8(e.ToString(true)); }

// --- corpus and outside tools ---------------------------------------------------

// The folder of sample PDFs made with public tools (the build's corpus setting).
inline fs::path CorpusDir() { return fs::path(TAVRO_CORPUS); }
inline fs::path CorpusPath(const std::string& name) { return CorpusDir() / name; }

// Why a corpus file cannot be used ("" for the folder itself); nullopt when it can.
inline std::optional<std::string> CorpusMissing(const std::string& name = "")
{
    std::error_code ignored;
    if (!fs::is_directory(CorpusDir(), ignored)) return "the sample corpus " + CorpusDir().string() + " is missing";
    if (!name.empty() && !fs::is_regular_file(CorpusPath(name), ignored))
        return "the corpus file " + CorpusPath(name).string() + " is missing";
    return std::nullopt;
}

// Every PDF below the sample corpus and the test data, in the order the
// folders list them (empty when neither folder is there).
inline std::vector<fs::path> SamplePdfs()
{
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const fs::path& dir : {CorpusDir(), DataPath("")}) {
        if (!fs::is_directory(dir, ignored)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir, ignored))
            if (entry.is_regular_file(ignored) && entry.path().extension() == ".pdf") files.push_back(entry.path());
    }
    return files;
}

// True when a command of that name is on the PATH.
inline bool HaveTool(const std::string& name)
{
    return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace Tavro::Test

// Skip the running test when the corpus (or one file in it) is missing.
#define TAVRO_REQUIRE_CORPUS() TAVRO_REQUIRE_CORPUS_FILE("")
#define TAVRO_REQUIRE_CORPUS_FILE(name)                                                  \
    switch (0)                                                                           \
    case 0:                                                                              \
    default:                                                                             \
        if (const auto tavroCorpusMissing = ::Tavro::Test::CorpusMissing(name);          \
            !tavroCorpusMissing) {                                                       \
        } else                                                                           \
            GTEST_SKIP() << *tavroCorpusMissing

// Skip the running test when an outside tool is not installed.
#define TAVRO_REQUIRE_TOOL(name)                                    \
    switch (0)                                                      \
    case 0:                                                         \
    default:                                                        \
        if (::Tavro::Test::HaveTool(name)) {                        \
        } else                                                      \
            GTEST_SKIP() << (name) << " is not installed"

namespace Tavro::Test {

// --- work under limits -------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// How much slower and larger the same work runs under AddressSanitizer (its
// shadow memory, redzones and quarantine), for the budgets checked below.
inline constexpr unsigned kSanitizerCpuScale = kAddressSanitizer ? 10 : 1;
inline constexpr unsigned kSanitizerMemoryScale = kAddressSanitizer ? 4 : 1;

struct Limits {
    // Address space the work may add to what the process holds when the
    // child starts (RLIMIT_AS; off under AddressSanitizer); 0: none. The
    // peak RSS is checked against it as well.
    std::uint64_t memoryBytes = 512ull << 20;
    unsigned cpuSeconds = 5;  // RLIMIT_CPU, widened under AddressSanitizer; 0: none
};

// How a child run ended and what it used.
struct ChildResult {
    bool exited = false;  // returned or called exit; otherwise killed by a signal
    int exitCode = -1;
    int signal = 0;
    long maxRssKiB = 0;  // the child's peak RSS, what it inherited included
    long inheritedRssKiB = 0;  // the caller's RSS when it forked: counted in maxRssKiB, not used by the work
    double cpuSeconds = 0;
    std::string output;  // what RunLimitedText's work returned

    bool Succeeded() const { return exited && exitCode == 0; }
    bool WithinMemory(const Limits& l) const
    {
        return l.memoryBytes == 0 ||
               static_cast<std::uint64_t>(std::max(maxRssKiB - inheritedRssKiB, 0L)) * 1024 <
                   l.memoryBytes * kSanitizerMemoryScale;
    }
    bool WithinCpu(const Limits& l) const
    {
        return l.cpuSeconds == 0 || cpuSeconds < static_cast<double>(l.cpuSeconds * kSanitizerCpuScale);
    }
    // Returned normally with exit code 0 inside both budgets.
    bool WithinLimits(const Limits& l) const { return Succeeded() && WithinMemory(l) && WithinCpu(l); }
    std::string Describe() const
    {
        return (exited ? "exit " + std::to_string(exitCode) : "signal " + std::to_string(signal)) + ", " +
               std::to_string(maxRssKiB / 1024) + " MiB (" + std::to_string(inheritedRssKiB / 1024) + " MiB inherited), " +
               std::to_string(cpuSeconds) + " s CPU";
    }
};

// Exit codes of a child whose work raised instead of returning.
inline constexpr int kChildRaised = 120;     // Bast::Errors
inline constexpr int kChildOutOfMemory = 121;  // std::bad_alloc
inline constexpr int kChildException = 122;  // anything else

namespace Detail {

// The process's virtual size in bytes, 0 when unknown.
inline std::uint64_t VirtualSize()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The resident size now, in KiB.
inline long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<long>(resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024);
}

inline void WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Forks; the child applies the limits, runs work (which may write its text
// to the given descriptor) and leaves through _exit.
inline ChildResult RunChild(const std::function<int(int)>& work, Limits limits, bool withOutput)
{
    ChildResult result;
    int fds[2] = {-1, -1};
    if (withOutput && ::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    std::fflush(nullptr);
    result.inheritedRssKiB = ResidentKiB();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        if (withOutput) {
            ::close(fds[0]);
            ::close(fds[1]);
        }
        return result;
    }
    if (pid == 0) {
        if (withOutput) ::close(fds[0]);
        if (limits.memoryBytes != 0 && !kAddressSanitizer) {
            const rlim_t room = static_cast<rlim_t>(VirtualSize() + limits.memoryBytes);
            const rlimit as{room, room};
            ::setrlimit(RLIMIT_AS, &as);
        }
        if (limits.cpuSeconds != 0) {
            const rlim_t cpu = limits.cpuSeconds * kSanitizerCpuScale;
            const rlimit cpuLimit{cpu, cpu + 1};  // one second of grace, then SIGKILL
            ::setrlimit(RLIMIT_CPU, &cpuLimit);
        }
        int code = 0;
        try {
            code = work(fds[1]);
        } catch (const Corvane::Bast::Errors&) {
            code = kChildRaised;
        } catch (const std::bad_alloc&) {
            code = kChildOutOfMemory;
        } catch (...) {
            code = kChildException;
        }
        ::_exit(code);  // no exit handlers or test-framework output in the child
    }
    if (withOutput) {
        ::close(fds[1]);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "wait4 failed";
            return result;
        }
    }
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.maxRssKiB = usage.ru_maxrss;
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

}  // namespace Detail

// Runs work in a forked child under the limits and reports how it ended: its
// return value is the exit code. Call it before the test starts threads of
// its own (the child has only the calling thread). Under AddressSanitizer the
// address-space limit is left off (the sanitizer reserves terabytes of it)
// and the CPU limit is widened; the peak RSS still tells how much the work
// used. A CPU limit ends the child with SIGXCPU or SIGKILL.
inline ChildResult RunLimited(const std::function<int()>& work, Limits limits = {})
{
    return Detail::RunChild([&](int) { return work(); }, limits, false);
}

// The same for work that returns text: it comes back in ChildResult::output
// (exit code 0; a raised error gives the codes above and no text).
inline ChildResult RunLimitedText(const std::function<std::string()>& work, Limits limits = {})
{
    return Detail::RunChild(
        [&](int fd) {
            Detail::WriteAll(fd, work());
            ::close(fd);
            return 0;
        },
        limits, true);
}

}  // namespace Tavro::Test
