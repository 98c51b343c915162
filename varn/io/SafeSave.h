#pragma once
// A save that replaces a file only once it is complete: the new bytes go to
// a fresh file beside the target (same folder, so the final rename cannot
// cross file systems), which Commit renames over the target. A save that is
// never committed removes its file and leaves the target untouched.

#include <memory>
#include <string>

#include "varn/io/File.h"

namespace Corvane::Varn::IO {

class SafeSave {
public:
    // Creates the file beside target (exclusively). Errors of the system carry
    // its error code.
    explicit SafeSave(const std::wstring& target);
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // The stream to write; it stays usable after Commit (it then is the target).
    const std::shared_ptr<File>& GetStream() const noexcept { return stream_; }
    const std::wstring& GetTempPath() const noexcept { return tempPath_; }
    // Flushes the file to disk and renames it over the target.
    void Commit();

private:
    std::wstring target_;
    std::wstring tempPath_;
    std::shared_ptr<File> stream_;
    bool committed_ = false;
};

}  // namespace Corvane::Varn::IO
