#pragma once
// The pieces of a test suite that starts the libraries with data folders of
// its own: a handler that records the missing resources asked for, and the
// check that the folders in force are the suite's (the libraries keep the
// folders of the first start that is still running).

#include <filesystem>
#include <string>
#include <vector>

#include "bast/Dirs.h"
#include "bast/Strings.h"
#include "varn/cos/Services.h"

namespace Tavro::Test {

class CountingHandler final : public Corvane::Bast::MissingResourceHandler {
public:
    bool GetMissingResource(const std::wstring& path) override
    {
        asked.push_back(Corvane::Bast::U16ToU8(path));
        return false;
    }
    bool GetMissingResource(const std::string& path) override
    {
        asked.push_back(path);
        return false;
    }
    std::vector<std::string> asked;
};

// Whether the resource at relative path `probe` is found below `root`.
inline bool ResourceFoundBelow(const std::wstring& probe, const std::filesystem::path& root)
{
    std::string found;
    try {
        found = Corvane::Bast::U16ToU8(Corvane::Varn::COS::GetResourceFullPath(probe, false));
    } catch (const Corvane::Bast::Errors&) {
    }
    return found.rfind(root.string(), 0) == 0;
}

}  // namespace Tavro::Test
