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
//
// A file the process may not write is never replaced, although the rename
// would succeed in a folder it may write: that raises ERR_FILE_READ_ONLY.
// What the save could not keep is told in its warnings: a replaced file
// with other hard links (those names keep the old bytes, only the target's
// name gets the new file) and an owner or group that could not be given.

#include <sys/types.h>

#include <memory>
#include <string>

#include "bast/Error.h"
#include "varn/io/File.h"

namespace Corvane::Varn::IO {

// Raises ERR_FILE_READ_ONLY (Data1 the path, function the caller's) when
// path names an existing file the process may not write (its effective ids
// count, as for an open). A missing file passes: creating it is the folder's
// business.
void CheckWritable(const std::wstring& path, const char* function);

// The mode a file the program creates gets from the process's umask, read
// without changing it (umask(2) would, for every thread).
mode_t NewFileMode();

// One line of text per warning record of a save: its file (Data1) and what
// happened (Data2), as "file: text".
std::wstring SaveWarningText(const Bast::Error& warning);

class SafeSave {
public:
    // Creates the file beside target (exclusively, mode 0600). Errors of the
    // system carry its error code; a target the process may not write
    // raises ERR_FILE_READ_ONLY before anything is created.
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
    // target's even when the folder's flush then fails. The target's write
    // permission is checked again first.
    void Commit();
    // What Commit could not keep, one record each (Data1 the file, Data2
    // the text): ERR_FILE_SAVE for a replaced file that had other hard links,
    // the system's error code for an owner or group it could not give.
    const Bast::Errors& GetWarnings() const noexcept { return warnings_; }

private:
    std::wstring target_;
    std::wstring tempPath_;
    std::shared_ptr<File> stream_;
    int fd_ = -1;  // our own descriptor of the new file, for its metadata and flush
    bool committed_ = false;
    Bast::Errors warnings_;
};

}  // namespace Corvane::Varn::IO
