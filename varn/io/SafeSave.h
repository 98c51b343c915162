#pragma once
// A save that replaces a file only once it is complete: the new bytes go to
// a fresh private file beside the target (same folder, so the final rename
// cannot cross file systems), which Commit renames over the target. A save
// that is never committed removes its file and leaves the target untouched.
//
// A target that is a symbolic link is followed to the file it names: that
// file is replaced and the link stays. The replacement takes the mode, owner
// and group of the file it replaces where the process may set them; a new
// file gets the mode the process's umask gives.

#include <memory>
#include <string>

#include "varn/io/File.h"

namespace Corvane::Varn::IO {

class SafeSave {
public:
    // Creates the file beside target (exclusively, mode 0600). Errors of the
    // system carry its error code.
    explicit SafeSave(const std::wstring& target);
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // The stream to write; it stays usable after Commit (it then is the
    // target, under the target's name).
    const std::shared_ptr<File>& GetStream() const noexcept { return stream_; }
    const std::wstring& GetTempPath() const noexcept { return tempPath_; }
    // The file that Commit replaces: the target with its links followed.
    const std::wstring& GetTargetPath() const noexcept { return target_; }
    // Gives the file the target's mode, owner and group, flushes it to disk,
    // renames it over the target and flushes the folder. A failure before the
    // rename leaves the target as it was; once renamed the file is the
    // target's even when the folder's flush then fails.
    void Commit();

private:
    std::wstring target_;
    std::wstring tempPath_;
    std::shared_ptr<File> stream_;
    int fd_ = -1;  // our own descriptor of the new file, for its metadata and flush
    bool committed_ = false;
};

}  // namespace Corvane::Varn::IO
