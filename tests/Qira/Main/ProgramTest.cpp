// The program as a process: started headless, stopped by SIGTERM, it writes
// its log and option files and exits 0; a second run appends to the log.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

class ProgramTest : public QiraTest {
protected:
    // Starts tavro, waits until its log says the event loop is idle, sends the
    // signal and returns the exit status.
    int RunAndStop(int signalNumber, const std::vector<std::string>& args)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            std::string program = TAVRO_PROGRAM;
            argv.push_back(program.data());
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        const fs::path log = env.UserData() / "Main.log";
        const std::size_t before = fs::exists(log) ? ReadFile(log).size() : 0;
        for (int i = 0; i < 600; ++i) {  // at most a minute
            if (fs::exists(log) && ReadFile(log).find("Event loop idle", before) != std::string::npos) break;
            ::usleep(100000);
        }
        ::kill(pid, signalNumber);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    static std::size_t Count(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
};

TEST_F(ProgramTest, StartsAndStopsInOrderOnSigtermAndSigint)
{
    EXPECT_EQ(RunAndStop(SIGTERM, {"/no/such/file.pdf", "SECRET-PASSWORD"}), 0);
    EXPECT_EQ(RunAndStop(SIGINT, {}), 0);
    const std::string log = ReadFile(env.UserData() / "Main.log");
    EXPECT_EQ(Count(log, "Logging started on "), 2u);
    EXPECT_EQ(Count(log, "Logging finished on "), 2u);
    EXPECT_EQ(log.find("SECRET-PASSWORD"), std::string::npos);
    EXPECT_NE(log.find("/no/such/file.pdf"), std::string::npos);
    std::size_t at = 0;
    for (const char* line : {"Initialing Bast...", "Initialing Glyx...", "Initialing Varn...", "Initialing Morx...",
                             "Uninitialing Morx...", "Uninitialing Varn...", "Uninitialing Glyx...", "Uninitialing file system...", "Uninitialing Bast...",
                             "Uninitialing the rest...", "Logging finished on "}) {
        const std::size_t next = log.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << log;
        at = next;
    }
    for (const char* file : {"Options.UI.xml", "Options.UI.Main.xml"}) {
        ASSERT_TRUE(fs::exists(env.UserData() / file)) << file;
        if (HaveTool("xmllint")) {
            EXPECT_EQ(std::system(("xmllint --noout '" + (env.UserData() / file).string() + "'").c_str()), 0) << file;
        }
    }
    // The private temporary folder is gone.
    for (const auto& entry : fs::recursive_directory_iterator(env.Root() / "tmp"))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

}  // namespace
}  // namespace Tavro::Test
