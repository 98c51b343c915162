#include "bast/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>

#include "bast/Error.h"
#include "bast/Strings.h"

namespace fs = std::filesystem;

namespace Corvane::Bast {

namespace {

// Filesystem failures become records built from the library's exception under
// the helper's own name; our own errors pass unchanged.
#define BAST_FILES_GUARD_BEGIN try {
#define BAST_FILES_GUARD_END(function)                                        \
    }                                                                        \
    catch (const Errors&) { throw; }                                         \
    catch (const std::bad_alloc&) { CORVANE_THROW(notEnoughMemory, function); } \
    catch (const std::exception& e_) { CORVANE_THROW(ErrorInfo::FromStdException(e_), function); }

fs::path ToPath(const std::wstring& path) { return fs::path(U16ToU8(path)); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    int Close()
    {
        int rc = 0;
        if (fd_ >= 0) rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::atomic<unsigned> tempCounter{0};

// Moves the finished temporary file to the target. Without replace an
// existing target is never overwritten, not even one that appeared while the
// content was written.
void MoveIntoPlace(const char* function, const fs::path& temp, const fs::path& target, const std::wstring& path,
                   bool replace)
{
    if (replace) {
        if (::rename(temp.c_str(), target.c_str()) == 0) return;
    } else {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
        if (errno == EINVAL || errno == ENOSYS) {
            // The filesystem cannot rename without replacing; a hard link
            // fails on an existing name just the same.
            if (::link(temp.c_str(), target.c_str()) == 0) {
                ::unlink(temp.c_str());
                return;
            }
        }
    }
    const int err = errno;
    ::unlink(temp.c_str());
    if (err == EEXIST) CORVANE_THROW(wrongParam, function);
    CORVANE_THROW(ErrorInfo::FromErrno(err), function, path);
}

void WriteThroughTemp(const char* function, const std::wstring& path, const std::string& content, bool replace)
{
    const fs::path target = ToPath(path);
    if (!replace) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) CORVANE_THROW(wrongParam, function);
    }
    const fs::path name = target.filename();
    if (name.empty() || name == "." || name == "..") CORVANE_THROW(wrongParam, function, path);
    const fs::path folder = target.parent_path();

    int fd = -1;
    fs::path temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char tag[64];
        std::snprintf(tag, sizeof tag, ".%08x.%08x.tmp", static_cast<unsigned>(::getpid()),
                      tempCounter.fetch_add(1));
        temp = folder / ("." + name.string() + tag);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) CORVANE_THROW(ErrorInfo::FromErrno(errno), function, path);
    }
    if (fd < 0) CORVANE_THROW(notEnoughResources, function, path);
    Fd file(fd);

    bool ok = true;
    if (replace) {
        // A replaced settings file keeps the permissions it had.
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    }
    ok = WriteAll(fd, content.data(), content.size()) && ::fsync(fd) == 0;
    ok = file.Close() == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        CORVANE_THROW(fileSystem, function);
    }
    MoveIntoPlace(function, temp, target, path, replace);
}

}  // namespace

bool FileDirExists(const std::wstring& path)
{
    static const char* const fn = "Corvane::Bast::FileDirExists";
    if (path.empty()) CORVANE_THROW(wrongParam, fn);
    BAST_FILES_GUARD_BEGIN
    return fs::exists(ToPath(path));
    BAST_FILES_GUARD_END(fn)
}

void FileRemove(const std::wstring& path)
{
    static const char* const fn = "Corvane::Bast::FileRemove";
    if (path.empty()) CORVANE_THROW(wrongParam, fn);
    BAST_FILES_GUARD_BEGIN
    fs::remove(ToPath(path));
    BAST_FILES_GUARD_END(fn)
}

void DirCreate(const std::wstring& path)
{
    static const char* const fn = "Corvane::Bast::DirCreate";
    if (path.empty()) CORVANE_THROW(wrongParam, fn);
    BAST_FILES_GUARD_BEGIN
    fs::create_directories(ToPath(path));
    BAST_FILES_GUARD_END(fn)
}

std::uint64_t GetFileSize(const std::wstring& path)
{
    static const char* const fn = "Corvane::Bast::GetFileSize";
    if (path.empty()) CORVANE_THROW(wrongParam, fn);
    BAST_FILES_GUARD_BEGIN
    return static_cast<std::uint64_t>(fs::file_size(ToPath(path)));
    BAST_FILES_GUARD_END(fn)
}

std::FILE* FileOpen(const std::wstring& path, const std::wstring& mode)
{
    static const char* const fn = "Corvane::Bast::FileOpen";
    if (path.empty()) CORVANE_THROW(wrongParam, fn);
    std::string m = WStrToStr(mode, '?');
    if (m.find('e') == std::string::npos) m += 'e';
    return std::fopen(ToPath(path).c_str(), m.c_str());
}

void FileReadContent(const std::wstring& path, std::string& content)
{
    static const char* const fn = "Corvane::Bast::FileReadContent";
    content.clear();
    if (path.empty()) CORVANE_THROW(wrongParam, fn);
    std::unique_ptr<std::FILE, FileCloser> f(FileOpen(path, L"rb"));
    if (!f) CORVANE_THROW(ErrorInfo::FromErrno(errno), fn, path);
    const std::uint64_t size = GetFileSize(path);
    if (size == 0) return;
    if (size > content.max_size()) CORVANE_THROW(notEnoughMemory, fn, path);
    BAST_FILES_GUARD_BEGIN
    content.resize(static_cast<std::size_t>(size));
    BAST_FILES_GUARD_END(fn)
    if (std::fread(content.data(), 1, content.size(), f.get()) != content.size()) {
        content.clear();
        CORVANE_THROW(fileSystem, fn);
    }
}

void FileWriteContent(const std::wstring& path, const std::string& content)
{
    static const char* const fn = "Corvane::Bast::FileWriteContent";
    if (path.empty()) CORVANE_THROW(wrongParam, fn);
    BAST_FILES_GUARD_BEGIN
    WriteThroughTemp(fn, path, content, false);
    BAST_FILES_GUARD_END(fn)
}

void FileReplaceContent(const std::wstring& path, const std::string& content)
{
    static const char* const fn = "Corvane::Bast::FileReplaceContent";
    if (path.empty()) CORVANE_THROW(wrongParam, fn);
    BAST_FILES_GUARD_BEGIN
    WriteThroughTemp(fn, path, content, true);
    BAST_FILES_GUARD_END(fn)
}

}  // namespace Corvane::Bast
