#pragma once
// The application's answer to a library that misses a resource file in every
// data folder: fetching it from the maker's download server. The server is a
// setting that is empty by default, which turns fetching off.

#include <mutex>
#include <string>

#include "bast/Dirs.h"

namespace Corvane::Qira {

class MissingResourceHandler final : public Bast::MissingResourceHandler {
public:
    bool GetMissingResource(const std::wstring& relativePath) override;
    bool GetMissingResource(const std::string& relativePathUtf8) override;

    // The one instance handed to the libraries.
    static MissingResourceHandler& GetInstance();

private:
    std::mutex mutex;
};

}  // namespace Corvane::Qira
