#include "varn/io/SafeSave.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/security/RandomBytes.h"

namespace Corvane::Varn::IO {

namespace {

std::wstring FolderOf(const std::wstring& path)
{
    const auto slash = path.rfind(L'/');
    if (slash == std::wstring::npos) return std::wstring();
    return path.substr(0, slash + 1);
}

std::wstring NameOf(const std::wstring& path)
{
    const auto slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

SafeSave::SafeSave(const std::wstring& target) : target_(target)
{
    static constexpr const char* fn = "Corvane::Varn::IO::SafeSave::SafeSave";
    if (target.empty() || target.back() == L'/') CORVANE_THROW(ERR_WRONG_PARAM, fn);
    static constexpr char hex[] = "0123456789abcdef";
    // A few tries: a name taken by another file only makes the creation fail.
    for (int attempt = 0;; ++attempt) {
        std::wstring suffix;
        for (unsigned char c : COS::RandomBytes(6)) {
            suffix.push_back(static_cast<wchar_t>(hex[c >> 4]));
            suffix.push_back(static_cast<wchar_t>(hex[c & 15]));
        }
        tempPath_ = FolderOf(target) + L"." + NameOf(target) + L"." + suffix + L".tmp";
        try {
            stream_ = std::make_shared<File>(tempPath_, true, false);
            break;
        } catch (const Bast::Errors&) {
            if (attempt >= 4) throw;
        }
    }
}

SafeSave::~SafeSave()
{
    if (!committed_) {
        stream_.reset();
        ::unlink(Bast::U16ToU8(tempPath_).c_str());
    }
}

void SafeSave::Commit()
{
    static constexpr const char* fn = "Corvane::Varn::IO::SafeSave::Commit";
    if (committed_) return;
    const std::string temp = Bast::U16ToU8(tempPath_);
    // Flush through a descriptor of our own: the data must be on disk before
    // the rename makes them the target.
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        CORVANE_THROW(Bast::ErrorInfo::FromErrno(err), fn, tempPath_);
    }
    ::close(fd);
    if (std::rename(temp.c_str(), Bast::U16ToU8(target_).c_str()) != 0)
        CORVANE_THROW(Bast::ErrorInfo::FromErrno(errno), fn, target_);
    committed_ = true;
}

}  // namespace Corvane::Varn::IO
