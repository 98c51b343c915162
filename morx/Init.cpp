#include "morx/Init.h"

#include <mutex>
#include <new>

#include "bast/Dirs.h"
#include "bast/Files.h"
#include "bast/Init.h"
#include "bast/Strings.h"
#include "glyx/Init.h"
#include "morx/Errors.h"
#include "morx/FontEnum.h"
#include "varn/dal/Library.h"

namespace Corvane::Morx {

namespace {

constexpr const char* kTitle = "Morx Conversion Library";

// Taken before the font catalogue's lock, never after it.
std::mutex libraryLock;
int startCount = 0;
Bast::TempDirHandle* tempDir = nullptr;
Bast::DataDirsHandle* plainDirs = nullptr;
Bast::DataDirsHandle* resolvingDirs = nullptr;

void ReleaseHandles() noexcept
{
    if (tempDir != nullptr) tempDir->Release();
    tempDir = nullptr;
    if (resolvingDirs != nullptr && resolvingDirs != plainDirs) resolvingDirs->Release();
    if (plainDirs != nullptr) plainDirs->Release();
    resolvingDirs = plainDirs = nullptr;
}

void Append(Bast::Errors& to, const Bast::Errors& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Raised errors come back as the list; foreign exceptions as one record.
template <class Body>
Bast::Errors Collect(const char* fn, Body&& body) noexcept
{
    try {
        try {
            return body();
        } catch (const Bast::Errors& e) {
            return e;
        } catch (const std::bad_alloc&) {
            return Bast::Errors(ToErrorInfo(notEnoughMemory), fn, __LINE__);
        } catch (const std::exception& e) {
            return Bast::Errors(Bast::ErrorInfo::FromStdException(e), fn, __LINE__);
        } catch (...) {
            return Bast::Errors(ToErrorInfo(unknown), fn, __LINE__);
        }
    } catch (...) {
        return {};  // not even the record could be made
    }
}

// The first start; each step that succeeded is given back when a later one fails.
Bast::Errors FirstStart(const std::vector<std::wstring>& dataDirs, const std::wstring& tempBaseDir,
                        Bast::MissingResourceHandler* handler)
{
    Bast::Errors errors = Bast::Initialize();
    if (!errors.empty()) return errors;
    int started = 1;  // 1 Bast, 2 and the access layer, 3 and Glyx, 4 and the catalogue
    try {
        errors = Varn::DAL::Initialize(dataDirs, tempBaseDir, handler, 1, 3, 6, true);
        if (errors.empty()) {
            started = 2;
            errors = Glyx::Initialize();
        }
        if (errors.empty()) {
            started = 3;
            bool anyDir = false;
            for (const std::wstring& d : dataDirs) anyDir = anyDir || !d.empty();
            if (anyDir) {
                plainDirs = Bast::DataDirsHandle::Create(nullptr, dataDirs);
                resolvingDirs = handler != nullptr ? Bast::DataDirsHandle::Create(handler, dataDirs) : plainDirs;
            }
            tempDir = Bast::TempDirHandle::Create(tempBaseDir, L"Morx", 10, 12);
            FontEnum_Init();
            started = 4;
        }
    } catch (const Bast::Errors& e) {
        errors = e;
    } catch (const std::bad_alloc&) {
        errors = Bast::Errors(ToErrorInfo(notEnoughMemory), "Corvane::Morx::Initialize", __LINE__);
    } catch (const std::exception& e) {
        errors = Bast::Errors(Bast::ErrorInfo::FromStdException(e), "Corvane::Morx::Initialize", __LINE__);
    }
    if (started == 4) return {};
    ReleaseHandles();
    if (started >= 3) Glyx::UnInitialize();
    if (started >= 2) Varn::DAL::UnInitialize();
    Bast::UnInitialize();
    return errors;
}

}  // namespace

Bast::Errors Initialize(const std::vector<std::wstring>& dataDirs, const std::wstring& tempBaseDir,
                        Bast::MissingResourceHandler* handler)
{
    static const char* const fn = "Corvane::Morx::Initialize";
    return Collect(fn, [&]() -> Bast::Errors {
        std::lock_guard<std::mutex> guard(libraryLock);
        if (startCount > 0) {
            ++startCount;
            return {};
        }
        Bast::Errors errors = FirstStart(dataDirs, tempBaseDir, handler);
        if (errors.empty()) startCount = 1;
        return errors;
    });
}

Bast::Errors UnInitialize()
{
    static const char* const fn = "Corvane::Morx::UnInitialize";
    return Collect(fn, []() -> Bast::Errors {
        std::lock_guard<std::mutex> guard(libraryLock);
        if (startCount == 0) return Bast::Errors(ToErrorInfo(notInitialized), fn, __LINE__);
        if (startCount > 1) {
            --startCount;
            return {};
        }
        TeighaUnInit();
        FontEnum_Release();
        ReleaseHandles();
        // Our own state is gone: whatever the libraries below report, this
        // library is stopped and each of them got its start back.
        startCount = 0;
        Bast::Errors errors;
        Append(errors, Glyx::UnInitialize());
        Append(errors, Varn::DAL::UnInitialize());
        Append(errors, Bast::UnInitialize());
        return errors;
    });
}

bool IsInitialized()
{
    try {
        std::lock_guard<std::mutex> guard(libraryLock);
        return startCount != 0;
    } catch (...) {
        return false;
    }
}

std::wstring GetTempFilePath(const std::wstring& prefix, const std::wstring& extension)
{
    static const char* const fn = "Corvane::Morx::GetTempFilePath";
    CORVANE_GUARD_BEGIN
    std::lock_guard<std::mutex> guard(libraryLock);
    if (tempDir == nullptr) CORVANE_THROW(notInitialized, fn);
    return tempDir->GetFilePath(prefix, extension);
    CORVANE_GUARD_END(notEnoughMemory, unknown, fn)
}

Bast::DataDirsHandle* GetDataDirs()
{
    std::lock_guard<std::mutex> guard(libraryLock);
    return resolvingDirs;
}

std::string GetVersionString() { return Bast::MakeVersionString(kTitle, 10, 12); }

void TeighaDo(const std::wstring&, const std::wstring&, bool) {}

void TeighaUnInit() {}

std::FILE* FileOpenU8(const char* pathUtf8, const char* mode)
{
    if (pathUtf8 == nullptr || mode == nullptr) return nullptr;
    try {
        return Bast::FileOpen(Bast::U8ToU16(pathUtf8), Bast::StrToWStr(mode, L'?'));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace Corvane::Morx
