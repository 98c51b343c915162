#pragma once
// What the page-drawing fuzz programs share: a file of numbered objects with
// a correct cross-reference table, and the libraries started over a private
// folder that is removed at exit.
#include <boost/filesystem.hpp>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <stdlib.h>

#include "bast/Strings.h"
#include "varn/cos/filters/Filter.h"
#include "varn/dal/Library.h"

namespace Tavro::Fuzz {

// Objects numbered from 1 in the order given; object 1 is the catalog.
inline std::string AssembleFile(const std::vector<std::string>& objects)
{
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    std::size_t number = 0;
    for (const std::string& object : objects) {
        offsets.push_back(out.size());
        out += std::to_string(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}
inline std::string AssembleFile(std::initializer_list<std::string> objects)
{
    return AssembleFile(std::vector<std::string>(objects));
}

// Starts the document access layer over a new private folder (removed, with
// the libraries stopped, at exit) and bounds stream decoding to 16 MiB.
// Returns the folder.
inline const std::string& StartLibraries()
{
    static std::string folder;
    char pattern[] = "/tmp/tavro-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    folder = pattern;
    std::atexit([] {
        Corvane::Varn::DAL::UnInitialize();
        boost::system::error_code ec;
        boost::filesystem::remove_all(folder, ec);
    });
    const std::wstring wide = Corvane::Bast::StrToWStr(folder);
    if (!Corvane::Varn::DAL::Initialize({wide}, wide, nullptr, 1, 3, 6, true).empty()) {
        std::fprintf(stderr, "cannot start the libraries\n");
        std::abort();
    }
    Corvane::Varn::COS::Filter::SetDecodeLimit(std::uint64_t(16) << 20);
    return folder;
}

}  // namespace Tavro::Fuzz
