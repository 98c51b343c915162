#include "varn/io/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/io/RandomBytes.h"

namespace Corvane::Varn::IO {

namespace {

constexpr const char* kCreate = "Corvane::Varn::IO::SafeSave::SafeSave";
constexpr const char* kCommit = "Corvane::Varn::IO::SafeSave::Commit";

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once its final symbolic links are followed (folders
// on the way are the system's business: the rename goes through them too).
// A link to a missing file gives that file's path.
std::string FollowLinks(std::string path)
{
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (links >= kMaxLinks) CORVANE_THROW(Bast::ErrorInfo::FromErrno(ELOOP), kCreate, Bast::U8ToU16(path));
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size())
            CORVANE_THROW(Bast::ErrorInfo::FromErrno(n < 0 ? errno : ENAMETOOLONG), kCreate, Bast::U8ToU16(path));
        link.resize(static_cast<std::size_t>(n));
        path = (!link.empty() && link[0] == '/') ? link : FolderOf(path) + link;
    }
}

void Raise(const char* function, const std::wstring& path, int err)
{
    CORVANE_THROW(Bast::ErrorInfo::FromErrno(err), function, path);
}

// A warning record with the system's code for err and its text after ours.
void WarnErrno(Bast::Errors& to, int line, const std::wstring& path, const std::wstring& text, int err)
{
    Bast::ErrorInfo info = Bast::ErrorInfo::FromErrno(err);
    const std::wstring system = info.Data1;
    info.Data1.clear();
    to.emplace_back(info, kCommit, line, path, text + L" (" + system + L")");
}

}  // namespace

mode_t NewFileMode()
{
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
            break;
        }
    }
    return 0666 & ~mask;
}


void CheckWritable(const std::wstring& path, const char* function)
{
    const std::string p = Bast::U16ToU8(path);
    if (::faccessat(AT_FDCWD, p.c_str(), F_OK, AT_EACCESS) != 0) return;
    if (::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0) CORVANE_THROW(ERR_FILE_READ_ONLY, function, path);
}

std::wstring SaveWarningText(const Bast::Error& warning)
{
    if (warning.Data2.empty()) return warning.Data1;
    return warning.Data1 + L": " + warning.Data2;
}

SafeSave::SafeSave(const std::wstring& target)
{
    if (target.empty() || target.back() == L'/') CORVANE_THROW(ERR_WRONG_PARAM, kCreate);
    const std::string real = FollowLinks(Bast::U16ToU8(target));
    target_ = Bast::U8ToU16(real);
    // A rename would replace a read-only file as well: refused before anything is made.
    CheckWritable(target_, kCreate);
    static constexpr char hex[] = "0123456789abcdef";
    // A few tries: a name taken by another file only makes the creation fail.
    for (int attempt = 0;; ++attempt) {
        std::string suffix;
        for (unsigned char c : IO::RandomBytes(6)) {
            suffix.push_back(hex[c >> 4]);
            suffix.push_back(hex[c & 15]);
        }
        const std::string temp = FolderOf(real) + "." + NameOf(real) + "." + suffix + ".tmp";
        // Private from the start: the target may be a file only its owner reads.
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 4) continue;
            Raise(kCreate, Bast::U8ToU16(temp), errno);
        }
        fd_ = fd;
        tempPath_ = Bast::U8ToU16(temp);
        break;
    }
    try {
        stream_ = std::make_shared<File>(tempPath_, false, false);
    } catch (...) {
        ::close(fd_);
        ::unlink(Bast::U16ToU8(tempPath_).c_str());
        throw;
    }
}

SafeSave::~SafeSave()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) {
        stream_.reset();
        ::unlink(Bast::U16ToU8(tempPath_).c_str());
    }
}

void SafeSave::Commit()
{
    if (committed_) return;
    const std::string temp = Bast::U16ToU8(tempPath_), real = Bast::U16ToU8(target_);

    CheckWritable(target_, kCommit);
    warnings_.clear();

    // The replaced file's mode, owner and group; ownership only as far as
    // the process may give it (a change of owner needs privilege, of group
    // membership), the mode after it since a change of owner clears set-id
    // bits. What cannot be given is told, not dropped.
    struct stat old {};
    mode_t mode = 0;
    if (::stat(real.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        struct stat now {};
        if (::fstat(fd_, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
            if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
                const int ownerErr = errno;
                if (now.st_uid != old.st_uid)
                    WarnErrno(warnings_, __LINE__, target_,
                              L"the owner (" + std::to_wstring(old.st_uid) + L") could not be kept", ownerErr);
                if (now.st_gid != old.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0)
                    WarnErrno(warnings_, __LINE__, target_,
                              L"the group (" + std::to_wstring(old.st_gid) + L") could not be kept", errno);
            }
        }
        // Other names of the file keep pointing at the old bytes.
        if (old.st_nlink > 1)
            warnings_.emplace_back(ToErrorInfo(ERR_FILE_SAVE), kCommit, __LINE__, target_,
                                   L"had " + std::to_wstring(old.st_nlink) +
                                       L" hard links; the saved file replaces this name only, the other " +
                                       (old.st_nlink > 2 ? std::to_wstring(old.st_nlink - 1) + L" names keep"
                                                          : std::wstring(L"name keeps")) +
                                       L" the old contents");
    } else {
        mode = NewFileMode();
    }
    if (::fchmod(fd_, mode) != 0) Raise(kCommit, tempPath_, errno);
    // The data must be on disk before the rename makes them the target.
    if (::fsync(fd_) != 0) Raise(kCommit, tempPath_, errno);
    if (std::rename(temp.c_str(), real.c_str()) != 0) Raise(kCommit, target_, errno);
    committed_ = true;
    stream_->Renamed(target_);

    // The rename itself is durable once the folder is flushed.
    const std::string folder = FolderOf(real).empty() ? std::string(".") : FolderOf(real);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) Raise(kCommit, Bast::U8ToU16(folder), errno);
    const int synced = ::fsync(dir);
    const int err = errno;
    ::close(dir);
    // Some file systems cannot flush a folder; the rename then is as safe as they make it.
    if (synced != 0 && err != EINVAL && err != ENOTSUP) Raise(kCommit, Bast::U8ToU16(folder), err);
}

}  // namespace Corvane::Varn::IO
