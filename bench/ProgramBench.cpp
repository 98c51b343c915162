// The reader program from its start to an idle event loop: tavro is started
// headless in a fresh data folder, the time runs until its log says the
// event loop is idle; SIGTERM then ends it (not timed).

#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Reads the whole log again on each poll. A log not yet created yields an empty string, which
// counts as not idle.
bool LogSaysIdle(const fs::path& log)
{
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("Event loop idle") != std::string::npos;
}

void ProgramStartToIdle(benchmark::State& state)
{
#ifndef TAVRO_PROGRAM
    state.SkipWithError("built without the reader application");
    return;
#else
    const std::string program = TAVRO_PROGRAM;
    for (auto _ : state) {
        // The pattern is declared inside the loop because mkdtemp overwrites it; each iteration
        // needs fresh X's and gets a new folder, so no line from an earlier run's log can match.
        char pattern[] = "/tmp/tavro-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            state.SkipWithError("no temporary folder");
            return;
        }
        const fs::path root = pattern;
        const fs::path log = root / "Corvane" / "QXV" / "2.0" / "Main.log";
        // Taken before fork, so creating the process and loading the program count as start-up.
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_DATA_HOME", root.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
            ::setenv("HOME", root.c_str(), 1);
            ::setenv("TMPDIR", root.c_str(), 1);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        bool idle = false;
        // The 1 ms sleep limits the resolution: the idle line can be noticed about a millisecond,
        // plus one read of the log, after it was written.
        for (int i = 0; i < 60000 && !idle; ++i) {  // at most about a minute
            idle = LogSaysIdle(log);
            if (!idle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Taken before SIGTERM is sent, which keeps the shutdown out of the result.
        const auto end = std::chrono::steady_clock::now();
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        fs::remove_all(root);
        // A process that SIGTERM kills outright fails WIFEXITED, so the program has to catch the
        // signal and exit with 0 to pass.
        if (!idle || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("tavro did not reach its event loop or did not end cleanly");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
#endif
}

BENCHMARK(ProgramStartToIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
