// The walks of the listing commands over many forms sharing one resources
// dictionary (which names them all), run under a CPU and memory budget: a
// walk that reads the shared dictionary again for every form, or walks a
// shared form again for every use, costs the square of the forms and runs
// out of its budget.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/SharedFormsPdf.h"
#include "tests/TestUtil.h"

namespace {

namespace fs = std::filesystem;

struct SharedFile {
    SharedFile(const char* name, bool rich, bool direct)
        : path(fs::temp_directory_path() /
               ("tavro-shared-forms-" + std::string(name) + "-" + std::to_string(::getpid()) + ".pdf"))
    {
        std::ofstream(path, std::ios::binary) << Tavro::Test::SharedFormsPdf(2000, rich, direct);
    }
    ~SharedFile()
    {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    const fs::path path;
};

// Runs the tool with args under limits; its standard output goes to out.
Tavro::Test::ChildResult RunTool(const std::vector<std::string>& args, const fs::path& out,
                                 const Tavro::Test::Limits& limits)
{
    return Tavro::Test::RunLimited(
        [&] {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) return 99;
            ::dup2(fd, 1);
            ::close(fd);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, 2);
            std::vector<char*> argv{const_cast<char*>(TAVRO_TOOL)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(TAVRO_TOOL, argv.data());
            return 98;
        },
        limits);
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each walk over 2,000 shared forms (and the same with groups, soft masks,
// fonts and patterns that draw forms, and that again with a direct resources
// dictionary in every form over the shared maps) within 1 s of CPU and
// 512 MiB. A run takes 0.1 to 0.4 s; the walks that read the shared
// dictionary or its maps once per form took 1.2 to 5 s here and grew
// fourfold with every doubling of the forms, and the image walk that could
// not tell a form's direct resources from the last time took 19 s.
TEST(SharedForms, EveryListingWalksSharedFormsWithinItsBudget)
{
    const struct {
        const char* command;
        const char* option;
        const char* expected;  // a line or text the listing holds
    } cases[] = {
        {"types", "", "2022 0 Stream_XObject_Form\n"},
        {"fonts", "", "4 0 Type1 Helvetica emb=no"},
        {"fonts", "--map", "4 0 Type1 Helvetica emb=no helper=Type1"},
        {"images", "", "5 0 2x2 gray 8 image\n"},
        {"glyphs", "--text", "Form 0Form 1Form 2"},
    };
    const Tavro::Test::Limits limits{512ull << 20, 1};
    const struct {
        const char* name;
        bool rich, direct;
    } files[] = {{"plain", false, false}, {"rich", true, false}, {"direct", true, true}};
    for (const auto& f : files) {
        const SharedFile file(f.name, f.rich, f.direct);
        const fs::path out = file.path.string() + ".out";
        for (const auto& c : cases) {
            std::vector<std::string> args{c.command, file.path.string()};
            if (*c.option) args.push_back(c.option);
            const auto result = RunTool(args, out, limits);
            const std::string what = std::string(c.command) + " " + c.option + " (" + f.name + ")";
            EXPECT_TRUE(result.WithinLimits(limits)) << what << ": " << result.Describe();
            EXPECT_NE(ReadAll(out).find(c.expected), std::string::npos) << what;
        }
        std::error_code ignored;
        fs::remove(out, ignored);
    }
}

}  // namespace
