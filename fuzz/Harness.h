#pragma once
// Start-up shared by the libFuzzer programs: the libraries are started once
// per process, with a private data and temporary folder that is removed at
// exit, and the decode limit is lowered so that inputs are spent on parsing.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/filesystem.hpp>

#include "bast/Init.h"
#include "bast/Strings.h"
#include "fuzz/Targets.h"
#include "varn/adp/Library.h"
#include "varn/cos/Services.h"
#include "varn/cos/filters/Filter.h"

namespace Corvane::Fuzz {

inline std::string& DataFolder()
{
    static std::string folder;
    return folder;
}

inline void StartLibraries()
{
    char pattern[] = "/tmp/tavro-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    DataFolder() = pattern;
    std::atexit([] {
        Varn::ADP::UnInitialize();
        Varn::COS::UnInitialize();
        Bast::UnInitialize();
        boost::system::error_code ec;
        boost::filesystem::remove_all(DataFolder(), ec);
    });
    const std::wstring folder = Bast::StrToWStr(DataFolder());
    if (!Bast::Initialize().empty() || !Varn::COS::Initialize({folder}, folder, nullptr).empty() ||
        !Varn::ADP::Initialize({folder}, folder, nullptr).empty()) {
        std::fprintf(stderr, "cannot start the libraries\n");
        std::abort();
    }
    Varn::COS::Filter::SetDecodeLimit(kFuzzDecodeLimit);
}

}  // namespace Corvane::Fuzz

// Each program defines its target with this.
#define TAVRO_FUZZ_TARGET(function)                                                     \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                  \
    {                                                                                   \
        Corvane::Fuzz::StartLibraries();                                                \
        return 0;                                                                       \
    }                                                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)   \
    {                                                                                   \
        Corvane::Fuzz::function(data, size);                                            \
        return 0;                                                                       \
    }
