// main's life with fake libraries: the order of the log lines, which
// libraries are stopped, and the exit code.

#include <QCoreApplication>
#include <QPointer>

#include <string>
#include <vector>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Common/Common.h"
#include "Qira/Main/Startup.h"
#include "morx/Init.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using Corvane::Bast::Errors;
using Corvane::Qira::LibraryStep;
using Corvane::Qira::ProgramParts;

// The log must name Qira::ERR_INCONSISTENCY after a failed start or stop, and this error is what
// puts it there.
Errors Failure(const char* function)
{
    return Errors(Corvane::Qira::ToErrorInfo(Corvane::Qira::ERR_INCONSISTENCY), function, 1, L"fake");
}

struct Case {
    // Becomes the suffix of the generated test name, so it must be unique among the cases and hold
    // no spaces or punctuation.
    const char* name;
    const char* failInit;    // the library whose start fails, or ""
    std::vector<std::string> failUninit;  // libraries whose stop fails
    // What the fake run returns. It has no effect when a start fails, because run is then not
    // called.
    int loopResult;
    // A nonzero loop result wins, then the code of the first library whose stop fails, then 1 for
    // a failed start.
    int exitCode;
    // The library lines of the log, in order ("+X" start, "-X" stop).
    std::vector<std::string> lines;
};

class StartupTest : public QiraTest, public ::testing::WithParamInterface<Case> {};

// The main-lines of the log about the libraries, as "+Name" and "-Name".
std::vector<std::string> LibraryLines(const std::string& log)
{
    std::vector<std::string> out;
    const std::string start = "---------------------------------------- Initialing ";
    const std::string stop = "---------------------------------------- Uninitialing ";
    std::size_t pos = 0;
    while (pos < log.size()) {
        std::size_t end = log.find('\n', pos);
        // A last line without a newline still counts; pos then becomes log.size() + 1 and the loop
        // ends.
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(pos, end - pos);
        pos = end + 1;
        for (const auto& [marker, sign] : {std::pair{start, "+"}, std::pair{stop, "-"}}) {
            const std::size_t at = line.find(marker);
            if (at == std::string::npos) continue;
            std::string name = line.substr(at + marker.size());
            // Cuts the three trailing dots: "Varn..." after the start marker becomes "Varn" and is
            // stored as "+Varn".
            if (name.size() >= 3) name.resize(name.size() - 3);  // "..."
            if (name != "libraries" && name != "the rest") out.push_back(sign + name);
        }
    }
    return out;
}

TEST_P(StartupTest, LogsEachStepAndGivesTheExitCode)
{
    const Case& c = GetParam();
    std::vector<std::string> calls;
    // Shared by the three callbacks of a step: init sets the flag, uninit clears it and
    // isInitialized reports it.
    std::vector<bool> up(5, false);
    const char* names[] = {"Bast", "file system", "Glyx", "Varn", "Morx"};
    const int codes[] = {411, 0, 373, 350, 327};
    ProgramParts parts;
    for (int i = 0; i < 5; ++i) {
        const std::string n = names[i];
        LibraryStep s;
        s.name = QString::fromStdString(n);
        // The file system step logs no start, which is why the expected lists hold "-file system"
        // but no "+file system".
        s.logStart = n != "file system";
        // i and n are captured by value because they are gone when RunProgram calls the steps;
        // calls, up and c outlive that call.
        s.init = [&, i, n] {
            calls.push_back("init " + n);
            // Returns before the flag is set, so a library that failed to start reports itself as
            // not initialized. That is why "-Varn" is absent when Varn fails.
            if (n == c.failInit) return Failure("fake init");
            up[i] = true;
            return Errors();
        };
        s.uninit = [&, i, n] {
            calls.push_back("uninit " + n);
            // Cleared even if the stop then reports a failure.
            up[i] = false;
            for (const auto& f : c.failUninit)
                if (f == n) return Failure("fake uninit");
            return Errors();
        };
        // Indexing a vector<bool> gives a proxy object; the cast makes the lambda return a plain
        // bool.
        if (n != "file system") s.isInitialized = [&, i] { return static_cast<bool>(up[i]); };
        // The nonzero codes all differ, so the exit code tells which library's failed stop decided
        // it.
        s.shutDownExitCode = codes[i];
        parts.libraries.push_back(s);
    }
    bool ran = false;
    parts.run = [&](Corvane::Qira::Application&, const QStringList&) {
        ran = true;
        return c.loopResult;
    };
    int argc = 1;
    char name[] = "tavro";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(Corvane::Qira::RunProgram(argc, argv, parts), c.exitCode);
    // The loop must run exactly when no start fails.
    EXPECT_EQ(ran, std::string(c.failInit).empty());

    // Read only after RunProgram has returned, so that the closing line is in it.
    const std::string log = ReadFile(env.UserData() / "Main.log");
    EXPECT_EQ(LibraryLines(log), c.lines);
    EXPECT_NE(log.find("======================================== Logging started on "), std::string::npos);
    EXPECT_NE(log.find("Logging finished on "), std::string::npos);
    EXPECT_NE(log.find("Word size: 64"), std::string::npos);
    if (!std::string(c.failInit).empty() || !c.failUninit.empty()) {
        EXPECT_NE(log.find("Qira::ERR_INCONSISTENCY"), std::string::npos);
    }
    if (c.loopResult != 0) {
        EXPECT_NE(log.find("Code: Qira::ERR_UNKNOWN, Function: main"), std::string::npos);
    }
}

// Starts go from first to last and stops in reverse. Cases with failing stops expect this full
// list too: one failed stop must not keep the others from being stopped.
const std::vector<std::string> kAll = {"+Bast", "+Glyx", "+Varn", "+Morx", "-Morx", "-Varn",
                                       "-Glyx", "-file system", "-Bast"};

// The cases pin down the precedence of exit codes. With Morx and Bast both failing to stop, 327 is
// expected and not 411, since Morx stops first. With Varn failing to start and Glyx failing to
// stop, 373 replaces the 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupTest,
    ::testing::Values(
        Case{"clean", "", {}, 0, 0, kAll},
        Case{"varnStartFails", "Varn", {}, 0, 1, {"+Bast", "+Glyx", "+Varn", "-Glyx", "-file system", "-Bast"}},
        Case{"bastStartFails", "Bast", {}, 0, 1, {"+Bast"}},
        Case{"loopResult5", "", {}, 5, 5, kAll},
        Case{"morxAndBastStopFail", "", {"Morx", "Bast"}, 0, 327, kAll},
        Case{"glyxStopFails", "", {"Glyx"}, 0, 373, kAll},
        Case{"loopResultBeatsStopCode", "", {"Varn"}, 5, 5, kAll},
        Case{"stopCodeBeatsStartFailure", "Varn", {"Glyx"}, 0, 373,
             {"+Bast", "+Glyx", "+Varn", "-Glyx", "-file system", "-Bast"}}),
    [](const auto& info) { return std::string(info.param.name); });

class RealStartupTest : public QiraTest {};

// The real table: the libraries come up and go down cleanly.
TEST_F(RealStartupTest, RealLibrariesStartAndStop)
{
    ProgramParts parts{Corvane::Qira::DefaultLibrarySteps(),
                       [](Corvane::Qira::Application&, const QStringList&) { return 0; }};
    int argc = 1;
    char name[] = "tavro";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(Corvane::Qira::RunProgram(argc, argv, parts), 0);
    EXPECT_EQ(LibraryLines(ReadFile(env.UserData() / "Main.log")),
              (std::vector<std::string>{"+Bast", "+Glyx", "+Varn", "+Morx", "-Morx", "-Varn", "-Glyx", "-file system",
                                        "-Bast"}));
    // The log's header names the conversion library's version too.
    EXPECT_NE(ReadFile(env.UserData() / "Main.log").find(Corvane::Morx::GetVersionString()), std::string::npos);
}

// Actions made while the program ran (here without a main controller, which
// would have taken them with it) go at the start of the shut-down.
TEST_F(RealStartupTest, ShutDownReleasesTheActions)
{
    // Becomes null by itself when the manager is destroyed, so it can be checked after the program
    // has ended.
    QPointer<Corvane::Qira::ActionManager> manager;
    // The empty library list leaves only the program's own shut-down to release the manager.
    ProgramParts parts{{}, [&](Corvane::Qira::Application&, const QStringList&) {
                           manager = Corvane::Qira::ActionManager::GetInstance();
                           return 0;
                       }};
    int argc = 1;
    char name[] = "tavro";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(Corvane::Qira::RunProgram(argc, argv, parts), 0);
    EXPECT_TRUE(manager.isNull());
    // EXPECT_TRUE does not end the test, so this runs even after a failure and no instance is left
    // for later tests.
    Corvane::Qira::ActionManager::DestroyInstance();
}

}  // namespace
}  // namespace Tavro::Test
