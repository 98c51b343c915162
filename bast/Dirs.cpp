#include "bast/Dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "bast/Error.h"
#include "bast/Files.h"
#include "bast/Product.h"
#include "bast/Strings.h"

namespace fs = std::filesystem;

namespace Corvane::Bast {

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

std::wstring AppendSeparator(std::wstring path)
{
    if (!path.empty() && path.back() != L'/') path.push_back(L'/');
    return path;
}

std::wstring Hex8(std::uint32_t value)
{
    wchar_t buf[16];
    std::swprintf(buf, std::size(buf), L"%08x", static_cast<unsigned>(value));
    return buf;
}

std::wstring VersionText(int major, int minor) { return ToWStr(major) + L"." + ToWStr(minor); }

// Makes a fresh private folder from a template ending in "XXXXXX".
std::wstring MakePrivateFolder(const char* function, const std::wstring& pattern)
{
    std::string buf = U16ToU8(pattern);
    if (::mkdtemp(buf.data()) == nullptr) CORVANE_THROW(ErrorInfo::FromErrno(errno), function, pattern);
    return AppendSeparator(U8ToU16(buf));
}

// The folder is made at the first name asked of it: a program that never
// needs a temporary file makes none, and no folder either.
class TempDirHandleImpl final : public TempDirHandle {
public:
    TempDirHandleImpl(std::wstring name, std::wstring pattern) : name_(std::move(name)), pattern_(std::move(pattern)) {}

    ~TempDirHandleImpl() override
    {
        // The folder is ours alone, so everything in it goes: the files this
        // handle named and whatever else was put there. Failures are ignored.
        if (folder_.empty()) return;
        std::error_code ec;
        fs::remove_all(fs::path(U16ToU8(folder_)), ec);
    }

    void Release() override { delete this; }

    std::wstring GetPath() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Made("Corvane::Bast::TempDirHandleImpl::GetPath");
        return folder_;
    }

    std::wstring GetFilePath(const std::wstring& prefix, const std::wstring& extension) override
    {
        static const char* const fn = "Corvane::Bast::TempDirHandleImpl::GetFilePath";
        for (const std::wstring* part : {&prefix, &extension}) {
            for (wchar_t c : *part)
                if (IsSeparator(c) || c == L'\0') CORVANE_THROW(wrongParam, fn, *part);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (folder_.empty()) Made(fn);
        else EnsureFolder(fn);

        std::wstring head = folder_;
        if (!name_.empty()) head += name_ + L"_";
        head += Hex8(static_cast<std::uint32_t>(::getpid())) + L"_";
        if (!prefix.empty()) head += prefix + L"_";
        std::wstring tail;
        if (!extension.empty()) tail = extension.front() == L'.' ? extension : L"." + extension;

        while (counter_ != 0xFFFFFFFFu) {
            std::wstring candidate = head + Hex8(counter_++) + tail;
            if (!EntryExists(fn, candidate)) return candidate;
        }
        CORVANE_THROW(notEnoughResources, fn, L"Cannot generate unique temp file name");
    }

private:
    // Guarded by mutex_.
    void Made(const char* fn)
    {
        if (folder_.empty()) folder_ = MakePrivateFolder(fn, pattern_);
    }

    static bool EntryExists(const char* fn, const std::wstring& path)
    {
        struct stat st {};
        if (::lstat(U16ToU8(path).c_str(), &st) == 0) return true;
        if (errno == ENOENT) return false;
        CORVANE_THROW(ErrorInfo::FromErrno(errno), fn, path);
    }

    // Someone removed the folder: make it again, private, and make sure the
    // one now at the path is really ours.
    void EnsureFolder(const char* fn)
    {
        const std::string path = U16ToU8(folder_);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) CORVANE_THROW(ErrorInfo::FromErrno(errno), fn, folder_);
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
                CORVANE_THROW(ErrorInfo::FromErrno(errno), fn, folder_);
            if (::lstat(path.c_str(), &st) != 0) CORVANE_THROW(ErrorInfo::FromErrno(errno), fn, folder_);
        }
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            CORVANE_THROW(fileSystem, fn, folder_);
    }

    const std::wstring name_;
    const std::wstring pattern_;  // for mkdtemp
    std::wstring folder_;         // empty until made
    std::uint32_t counter_ = 0;
    std::mutex mutex_;
};

// The name as the data folders see it: '\' becomes '/', and anything that
// could reach outside a data folder is refused.
bool NormalizeResourceName(const std::wstring& in, std::wstring& out)
{
    if (in.empty() || IsSeparator(in.front()) || IsSeparator(in.back())) return false;
    if (in.size() >= 2 && in[1] == L':') return false;  // drive prefix
    out.clear();
    out.reserve(in.size());
    std::size_t componentStart = 0;
    for (std::size_t i = 0; i <= in.size(); ++i) {
        if (i == in.size() || IsSeparator(in[i])) {
            if (in.compare(componentStart, i - componentStart, L"..") == 0) return false;
            componentStart = i + 1;
            if (i < in.size()) out.push_back(L'/');
            continue;
        }
        if (in[i] == L'\0') return false;
        out.push_back(in[i]);
    }
    return true;
}

bool LiesInside(const std::wstring& folder, const std::wstring& path)
{
    const fs::path f = fs::path(U16ToU8(folder)).lexically_normal();
    const fs::path p = fs::path(U16ToU8(path)).lexically_normal();
    auto fi = f.begin();
    auto pi = p.begin();
    for (; fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) break;  // the trailing separator's empty element
        if (pi == p.end() || *fi != *pi) return false;
    }
    return pi != p.end();
}

class DataDirsHandleImpl final : public DataDirsHandle {
public:
    DataDirsHandleImpl(MissingResourceHandler* handler, std::vector<std::wstring> dirs)
        : handler_(handler), dirs_(std::move(dirs))
    {
    }

    void Release() override { delete this; }

    void GetDirs(std::vector<std::wstring>& out) override { out = dirs_; }

    std::wstring GetResourceFullPath(const std::wstring& relativePath) override
    {
        static const char* const fn = "Corvane::Bast::DataDirsHandleImpl::GetResourceFullPath";
        std::wstring name;
        if (!NormalizeResourceName(relativePath, name)) CORVANE_THROW(wrongParam, fn, relativePath);
        std::wstring found;
        if (Find(name, found)) return found;
        if (handler_ != nullptr && handler_->GetMissingResource(name) && Find(name, found)) return found;
        CORVANE_THROW(externalResourceNotFound, fn, relativePath);
    }

private:
    bool Find(const std::wstring& name, std::wstring& found) const
    {
        for (const std::wstring& dir : dirs_) {
            std::wstring candidate = dir + name;
            if (LiesInside(dir, candidate) && FileDirExists(candidate)) {
                found = std::move(candidate);
                return true;
            }
        }
        return false;
    }

    MissingResourceHandler* const handler_;
    const std::vector<std::wstring> dirs_;
};

std::wstring EnvPath(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? U8ToU16(value) : std::wstring();
}

}  // namespace

TempDirHandle* TempDirHandle::Create(std::wstring baseDir, const std::wstring& name, int major, int minor)
{
    static const char* const fn = "Corvane::Bast::TempDirHandle::Create";
    for (wchar_t c : name)
        if (IsSeparator(c) || c == L'\0') CORVANE_THROW(wrongParam, fn, name);
    CORVANE_GUARD_BEGIN
    std::wstring handleName;
    std::wstring pattern;
    if (!baseDir.empty()) {
        if (!FileDirExists(baseDir)) CORVANE_THROW(wrongParam, fn, L"Temporary directoy does not exist");
        handleName = name;
        pattern = AppendSeparator(baseDir) + (name.empty() ? std::wstring(L"tmp") : name) + L"-" +
                  VersionText(major, minor) + L"-XXXXXX";
    } else {
        pattern = GetSystemTempDir() + kOrganisationFolder + L"-" + name + L"-" + VersionText(major, minor) +
                  L"-XXXXXX";
    }
    return new TempDirHandleImpl(handleName, pattern);
    CORVANE_GUARD_END(notEnoughMemory, unknown, fn)
}

DataDirsHandle* DataDirsHandle::Create(MissingResourceHandler* handler, const std::vector<std::wstring>& dirs)
{
    static const char* const fn = "Corvane::Bast::DataDirsHandle::Create";
    CORVANE_GUARD_BEGIN
    std::vector<std::wstring> kept;
    for (const std::wstring& d : dirs)
        if (!d.empty()) kept.push_back(AppendSeparator(d));
    if (kept.empty()) CORVANE_THROW(wrongParam, fn);
    return new DataDirsHandleImpl(handler, std::move(kept));
    CORVANE_GUARD_END(notEnoughMemory, unknown, fn)
}

std::wstring GetSystemTempDir()
{
    std::wstring dir = EnvPath("TMPDIR");
    if (dir.empty()) dir = L"/tmp";
    return AppendSeparator(dir);
}

namespace {

// An XDG base folder: the variable's value when absolute (a relative one is
// to be ignored, as the XDG rules say), else underHome below the home folder.
std::wstring XdgBaseDir(const char* variable, const wchar_t* underHome, const char* fn)
{
    std::wstring base = EnvPath(variable);
    if (base.empty() || base.front() != L'/') {
        std::wstring home = EnvPath("HOME");
        if (home.empty()) {
            struct passwd pw {};
            struct passwd* result = nullptr;
            char buf[4096];
            if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &result) == 0 && result != nullptr &&
                result->pw_dir != nullptr)
                home = U8ToU16(result->pw_dir);
        }
        if (home.empty()) CORVANE_THROW(notInitialized, fn, L"HOME");
        base = AppendSeparator(home) + underHome;
    }
    return AppendSeparator(base) + kOrganisationFolder + L"/" + kApplicationFolder + L"/" + kApplicationVersionFolder +
           L"/";
}

}  // namespace

std::wstring GetUserDataDir() { return XdgBaseDir("XDG_DATA_HOME", L".local/share", "Corvane::Bast::GetUserDataDir"); }

std::wstring GetUserCacheDir() { return XdgBaseDir("XDG_CACHE_HOME", L".cache", "Corvane::Bast::GetUserCacheDir"); }

std::wstring GetExecutableDir()
{
    static const char* const fn = "Corvane::Bast::GetExecutableDir";
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) CORVANE_THROW(ErrorInfo::FromErrno(ec.value()), fn);
    return AppendSeparator(U8ToU16(exe.parent_path().string()));
}

std::wstring GetInstalledDataDir()
{
    const fs::path dir = (fs::path(U16ToU8(GetExecutableDir())) / ".." / "share" / "tavro").lexically_normal();
    return AppendSeparator(U8ToU16(dir.string()));
}

}  // namespace Corvane::Bast
