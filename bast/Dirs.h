#pragma once
// Temporary and data folders.
//
// A TempDirHandle owns one private temporary folder (mode 0700, made with
// mkdtemp when its path or a first file name is asked for, so that a process
// that needs no temporary file makes no folder) and hands out names of files
// that do not exist yet; destroying the handle removes the folder with
// everything in it.
//
// A DataDirsHandle resolves a relative resource name ("CMaps/UniJIS-UCS2-H")
// to the first data folder that holds it and, when none does, may ask the
// application's MissingResourceHandler to fetch it. Names that could leave the
// data folders (a ".." component, a leading separator, a drive prefix) are
// refused before any folder or the handler sees them.
//
// Paths use '/'. Both kinds of handle are created by Create and ended by
// Release; HandlePtr<T> does the latter automatically.

#include <memory>
#include <string>
#include <vector>

namespace Corvane::Bast {

class TempDirHandle {
public:
    // baseDir empty: the folder is made in the system temporary folder
    // ($TMPDIR, else /tmp) and the file names carry no name part. baseDir
    // given: it must exist (wrongParam otherwise) and the folder is made
    // inside it; the file names then begin with name and "_".
    static TempDirHandle* Create(std::wstring baseDir, const std::wstring& name, int major, int minor);

    virtual ~TempDirHandle() = default;
    virtual void Release() = 0;
    // The folder, ending with '/'.
    virtual std::wstring GetPath() = 0;
    // A new file path in the folder: [name_]PID_[prefix_]COUNTER[.ext], with
    // PID and COUNTER as eight lowercase hexadecimal digits. The file is not
    // created; a separator in prefix or extension raises wrongParam. Safe to
    // call from several threads.
    virtual std::wstring GetFilePath(const std::wstring& prefix, const std::wstring& extension) = 0;
};

// Implemented by the application. Returns true when it has placed the
// resource into one of the data folders. The name has been checked already.
class MissingResourceHandler {
public:
    virtual bool GetMissingResource(const std::wstring& relativePath) = 0;
    virtual bool GetMissingResource(const std::string& relativePathUtf8) = 0;

protected:
    ~MissingResourceHandler() = default;
};

// The default answer of the application's handler: nothing can be fetched.
class NoMissingResourceHandler final : public MissingResourceHandler {
public:
    bool GetMissingResource(const std::wstring&) override { return false; }
    bool GetMissingResource(const std::string&) override { return false; }
};

class DataDirsHandle {
public:
    // Empty entries are dropped, the others get a trailing '/'; wrongParam
    // when none remains. The handler (may be null) is not owned.
    static DataDirsHandle* Create(MissingResourceHandler* handler, const std::vector<std::wstring>& dirs);

    virtual ~DataDirsHandle() = default;
    virtual void Release() = 0;
    virtual void GetDirs(std::vector<std::wstring>& out) = 0;
    // The full path of the first data folder holding relativePath. Both '/'
    // and '\' separate folders inside the name (the result uses '/'). Raises
    // wrongParam for a bad name and externalResourceNotFound when no folder
    // holds it, even after the handler. Safe to call from several threads.
    virtual std::wstring GetResourceFullPath(const std::wstring& relativePath) = 0;
};

struct HandleReleaser {
    template <class T>
    void operator()(T* handle) const
    {
        if (handle != nullptr) handle->Release();
    }
};
template <class T>
using HandlePtr = std::unique_ptr<T, HandleReleaser>;

// Stand-ins for the platform's known folders, each ending with '/'.
// The system temporary folder: $TMPDIR when set and not empty, else /tmp.
std::wstring GetSystemTempDir();
// The per-user data folder: $XDG_DATA_HOME (else ~/.local/share), the
// organisation folder, "QXV" and "2.0". Not created here.
std::wstring GetUserDataDir();
// The per-user cache folder: $XDG_CACHE_HOME (else ~/.cache), the
// organisation folder, "QXV" and "2.0". Not created here.
std::wstring GetUserCacheDir();
// The folder of the running executable.
std::wstring GetExecutableDir();
// The installed data folder that holds the program's own resource folders
// ("Fonts", "ICCs", "CMaps", "Annots"): "../share/tavro" next to the
// executable's folder.
std::wstring GetInstalledDataDir();

}  // namespace Corvane::Bast
