#include "varn/cos/Services.h"

#include "varn/cos/filters/TiffStream.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "bast/Dirs.h"
#include "bast/Init.h"
#include "varn/Errors.h"

namespace Corvane::Varn {

namespace {

// Guarded by libraryLock.
std::mutex libraryLock;
int refCount = 0;
std::vector<std::wstring> dataDirList;
Bast::DataDirsHandle* plainDirs = nullptr;
Bast::DataDirsHandle* handlerDirs = nullptr;  // may be the same object as plainDirs
std::vector<std::uint32_t> documentTable;     // 0 marks a free slot

// Guarded by bufferLock, which a BufferHolder keeps for its life.
std::mutex bufferLock;
std::uint8_t* workBuffer = nullptr;
std::size_t workBufferSize = 0;
// The holder that has the lock; read without the lock by holders checking
// whether they still own it.
std::atomic<const COS::BufferHolder*> bufferOwner{nullptr};

// Guarded by fileSystemLock.
std::mutex fileSystemLock;
Bast::TempDirHandle* tempDir = nullptr;


void ReleaseDataDirs()
{
    if (handlerDirs != nullptr && handlerDirs != plainDirs) handlerDirs->Release();
    if (plainDirs != nullptr) plainDirs->Release();
    handlerDirs = plainDirs = nullptr;
}

void ReleaseTempDir()
{
    std::lock_guard<std::mutex> lock(fileSystemLock);
    if (tempDir != nullptr) tempDir->Release();
    tempDir = nullptr;
}

void FreeWorkBuffer()
{
    std::lock_guard<std::mutex> lock(bufferLock);
    std::free(workBuffer);
    workBuffer = nullptr;
    workBufferSize = 0;
}

// Resizes the work buffer under its lock, keeping the content up to the
// smaller size; on failure the old block stays.
std::uint8_t* ReAllocateBuffer(std::size_t size)
{
    static const char* const fn = "Corvane::Varn::COS::ReAllocateBuffer";
    if (size == 0) {
        std::free(workBuffer);
        workBuffer = nullptr;
        workBufferSize = 0;
        return nullptr;
    }
    if (size > COS::kWorkBufferMaxSize)
        CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn, L"work buffer limit", Bast::ToWStr(COS::kWorkBufferMaxSize));
    void* p = std::realloc(workBuffer, size);
    if (p == nullptr) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn, Bast::ToWStr(size));
    workBuffer = static_cast<std::uint8_t*>(p);
    workBufferSize = size;
    return workBuffer;
}

void CheckHeld(const std::uint8_t* address, const char* fn)
{
    if (bufferOwner.load() == nullptr || address == nullptr || address != workBuffer)
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

// Back to the normal size after a run that needed more, then unlocked.
void GiveBack() noexcept
{
    if (workBufferSize > COS::kWorkBufferSize) {
        if (void* p = std::realloc(workBuffer, COS::kWorkBufferSize)) {
            workBuffer = static_cast<std::uint8_t*>(p);
            workBufferSize = COS::kWorkBufferSize;
        }
    }
    bufferOwner.store(nullptr);
    bufferLock.unlock();
}

}  // namespace

void InitFileSystem(const std::wstring& base)
{
    std::lock_guard<std::mutex> lock(fileSystemLock);
    if (tempDir != nullptr) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::InitFileSystem");
    tempDir = Bast::TempDirHandle::Create(base, L"Varn", 3, 0);
}

std::wstring GetTempFilePath(const std::wstring& prefix, const std::wstring& extension)
{
    std::lock_guard<std::mutex> lock(fileSystemLock);
    if (tempDir == nullptr) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Varn::GetTempFilePath");
    return tempDir->GetFilePath(prefix, extension);
}

namespace COS {

Bast::Errors Initialize(const std::vector<std::wstring>& dataDirs, const std::wstring& tempBaseDir,
                        Bast::MissingResourceHandler* handler)
{
    static const char* const fn = "Corvane::Varn::COS::Initialize";
    return CollectErrors(fn, __LINE__, [&]() -> Bast::Errors {
        std::lock_guard<std::mutex> lock(libraryLock);
        if (refCount != 0) {
            ++refCount;
            return {};
        }
        if (Bast::Errors e = Bast::Initialize(); !e.empty()) return e;

        // Everything below is undone when a later step fails, so that a retry
        // starts from scratch.
        bool ownTempDir = false;
        const std::size_t oldDirCount = dataDirList.size();
        try {
            try {
                documentTable.assign(kMaxDocuments, 0);
            } catch (const std::bad_alloc&) {
                CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
            }
            InitFileSystem(tempBaseDir);
            ownTempDir = true;
            // libtiff would print its warnings and errors on the console;
            // the codecs report failures through their own errors.
            Filter::SilenceTiffMessages();
            {
                std::lock_guard<std::mutex> bufLock(bufferLock);
                void* p = std::malloc(kWorkBufferSize);
                if (p == nullptr) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
                workBuffer = static_cast<std::uint8_t*>(p);
                workBufferSize = kWorkBufferSize;
            }
            // The folders of this start must name one at least; folders of an
            // earlier start would give this one's handles nothing to search.
            bool anyDir = false;
            for (const std::wstring& d : dataDirs) {
                if (d.empty()) continue;
                anyDir = true;
                if (std::find(dataDirList.begin(), dataDirList.end(), d) == dataDirList.end())
                    dataDirList.push_back(d);
            }
            if (!anyDir) CORVANE_THROW(ERR_WRONG_PARAM, fn);

            Bast::HandlePtr<Bast::DataDirsHandle> plain(Bast::DataDirsHandle::Create(nullptr, dataDirs));
            Bast::HandlePtr<Bast::DataDirsHandle> withHandler;
            if (handler != nullptr) withHandler.reset(Bast::DataDirsHandle::Create(handler, dataDirs));
            plainDirs = plain.release();
            handlerDirs = handler != nullptr ? withHandler.release() : plainDirs;
        } catch (...) {
            FreeWorkBuffer();
            if (ownTempDir) ReleaseTempDir();
            documentTable.clear();
            documentTable.shrink_to_fit();
            dataDirList.resize(oldDirCount);
            Bast::UnInitialize();
            throw;
        }
        refCount = 1;
        return {};
    });
}

Bast::Errors UnInitialize()
{
    static const char* const fn = "Corvane::Varn::COS::UnInitialize";
    return CollectErrors(fn, __LINE__, [&]() -> Bast::Errors {
        std::lock_guard<std::mutex> lock(libraryLock);
        if (refCount == 0) return ErrorList(ERR_NOT_INITIALIZED, fn, __LINE__);
        if (refCount > 1) {
            --refCount;
            return {};
        }
        // Refuse before releasing anything, so a busy library stays usable.
        if (std::any_of(documentTable.begin(), documentTable.end(), [](std::uint32_t n) { return n != 0; }))
            return ErrorList(ERR_OBJECT_BUSY, fn, __LINE__);

        ReleaseDataDirs();
        FreeWorkBuffer();
        ReleaseTempDir();
        documentTable.clear();
        documentTable.shrink_to_fit();
        // Nothing of ours is left, so the library is stopped even when the
        // common library reports a fault of its own.
        refCount = 0;
        return Bast::UnInitialize();
    });
}

bool IsInitialized()
{
    std::lock_guard<std::mutex> lock(libraryLock);
    return refCount != 0;
}

std::vector<std::wstring> GetDataDirs()
{
    std::lock_guard<std::mutex> lock(libraryLock);
    return dataDirList;
}

std::wstring GetResourceFullPath(const std::wstring& name, bool useHandler)
{
    std::lock_guard<std::mutex> lock(libraryLock);
    Bast::DataDirsHandle* dirs = useHandler ? handlerDirs : plainDirs;
    if (dirs == nullptr) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Varn::COS::GetResourceFullPath");
    return dirs->GetResourceFullPath(name);
}

std::uint32_t GetDocumentID()
{
    static const char* const fn = "Corvane::Varn::COS::GetDocumentID";
    std::lock_guard<std::mutex> lock(libraryLock);
    if (documentTable.empty()) CORVANE_THROW(ERR_NOT_INITIALIZED, fn);
    const auto freeSlot = std::find(documentTable.begin(), documentTable.end(), 0u);
    if (freeSlot == documentTable.end()) CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, fn);
    // With a free slot, some number up to the table size is unused.
    std::vector<bool> used(documentTable.size() + 1, false);
    for (std::uint32_t n : documentTable)
        if (n < used.size()) used[n] = true;
    std::uint32_t id = 1;
    while (used[id]) ++id;
    *freeSlot = id;
    return id;
}

void ReleaseDocumentID(std::uint32_t id) noexcept
{
    if (id == 0) return;
    try {
        std::lock_guard<std::mutex> lock(libraryLock);
        const auto slot = std::find(documentTable.begin(), documentTable.end(), id);
        if (slot != documentTable.end()) *slot = 0;
    } catch (...) {
    }
}

BufferHolder::BufferHolder(std::size_t minSize)
{
    bufferLock.lock();
    try {
        if (workBuffer == nullptr) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Varn::COS::BufferHolder::BufferHolder");
        if (minSize > workBufferSize) ReAllocateBuffer(minSize);
    } catch (...) {
        bufferLock.unlock();
        throw;
    }
    address_ = workBuffer;
    bufferOwner.store(this);
}

BufferHolder::~BufferHolder()
{
    if (bufferOwner.load() == this) GiveBack();
}

std::size_t BufferHolder::Size() const { return GetBufferSize(address_); }
void BufferHolder::Extend() { ExtendBuffer(address_); }
void BufferHolder::Reserve(std::size_t minSize) { ReserveBuffer(address_, minSize); }

std::size_t GetBufferSize(const std::uint8_t* address)
{
    CheckHeld(address, "Corvane::Varn::COS::GetBufferSize");
    return workBufferSize;
}

void ExtendBuffer(std::uint8_t*& address)
{
    static const char* const fn = "Corvane::Varn::COS::ExtendBuffer";
    CheckHeld(address, fn);
    if (workBufferSize >= kWorkBufferMaxSize)
        CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn, L"work buffer limit", Bast::ToWStr(kWorkBufferMaxSize));
    address = ReAllocateBuffer(std::min(workBufferSize * 2, kWorkBufferMaxSize));
}

void ReserveBuffer(std::uint8_t*& address, std::size_t minSize)
{
    static const char* const fn = "Corvane::Varn::COS::ReserveBuffer";
    CheckHeld(address, fn);
    if (minSize > kWorkBufferMaxSize)
        CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn, L"work buffer limit", Bast::ToWStr(kWorkBufferMaxSize));
    if (minSize > workBufferSize) address = ReAllocateBuffer(minSize);
}

void ReleaseBuffer(std::uint8_t* address)
{
    CheckHeld(address, "Corvane::Varn::COS::ReleaseBuffer");
    GiveBack();
}

}  // namespace COS

}  // namespace Corvane::Varn
