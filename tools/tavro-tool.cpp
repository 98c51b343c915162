// Command-line driver of the libraries, for tests and benchmarks.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "bast/Error.h"
#include "bast/Strings.h"

namespace {

int Usage()
{
    std::cerr << "usage: tavro-tool info FILE\n";
    return 2;
}

int Info(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "tavro-tool: cannot open " << path << "\n";
        return 1;
    }
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const auto pos = head.find("%PDF-");
    if (pos == std::string::npos || pos + 8 > head.size()) {
        std::cerr << "tavro-tool: not a PDF file: " << path << "\n";
        return 1;
    }
    std::cout << "version: " << head.substr(pos + 5, 3) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    try {
        if (cmd == "info" && argc == 3) return Info(argv[2]);
    } catch (const Corvane::Bast::Errors& e) {
        std::cerr << "tavro-tool: " << Corvane::Bast::U16ToU8(e.ToString(true)) << "\n";
        return 1;
    }
    return Usage();
}
