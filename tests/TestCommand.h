#pragma once
// Runs a shell command of the test (a reference tool such as qpdf) and
// collects what it prints.

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "tests/TestUtil.h"

namespace TestCommand {

struct Output {
    int status = -1;  // the exit status; -1 when it did not exit normally or could not start
    std::string text;
};

enum class Errors { Merge, Drop };

inline Output Run(const std::string& command, Errors errors = Errors::Merge)
{
    Output out;
    const std::string full = command + (errors == Errors::Merge ? " 2>&1" : " 2>/dev/null");
    FILE* p = ::popen(full.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
    const int rc = ::pclose(p);
    out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// The (number, generation) of every object in use that "qpdf --show-xref"
// lists, in the file or in an object stream.
inline std::set<std::pair<std::uint64_t, unsigned>> QpdfXrefObjects(const std::string& showXrefText)
{
    std::set<std::pair<std::uint64_t, unsigned>> out;
    std::istringstream lines(showXrefText);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long n = 0;
        unsigned g = 0;
        char kind[32] = {};
        if (std::sscanf(line.c_str(), "%llu/%u: %31[a-z]", &n, &g, kind) == 3 &&
            (std::string(kind) == "uncompressed" || std::string(kind) == "compressed"))
            out.insert({n, g});
    }
    return out;
}

inline bool HaveQpdf() { return Tavro::Test::HaveTool("qpdf"); }

}  // namespace TestCommand
