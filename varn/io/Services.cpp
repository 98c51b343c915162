#include "varn/io/Services.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "bast/Dirs.h"
#include "bast/Strings.h"
#include "varn/Errors.h"

namespace Corvane::Varn {

namespace {

// One work buffer of a thread. Only its thread sets or clears owner, always
// under registryLock; other threads touch data and size only under that lock
// and only while owner is null, so an owned slot belongs to its thread alone.
struct Slot {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const IO::BufferHolder* owner = nullptr;

    void Free() noexcept
    {
        std::free(data);
        data = nullptr;
        size = 0;
    }
};

struct ThreadBuffers;

// Guarded by registryLock: whether buffers may be taken, and every thread
// that has buffers. The lock and the list are never destroyed: a thread that
// is still running when the program's static objects go (a worker the
// application did not wait for) unregisters its buffers at its end all the
// same, instead of finding both destroyed.
std::mutex& registryLock = *new std::mutex;
bool buffersAllowed = false;
std::vector<ThreadBuffers*>& registry = *new std::vector<ThreadBuffers*>;

// A thread's slots. The first keeps its memory between runs; the others serve
// nested holders and are freed on release.
struct ThreadBuffers {
    std::array<Slot, IO::kMaxHeldBuffers> slots;

    ThreadBuffers()
    {
        std::lock_guard<std::mutex> lock(registryLock);
        registry.push_back(this);
    }
    ~ThreadBuffers()
    {
        std::lock_guard<std::mutex> lock(registryLock);
        registry.erase(std::find(registry.begin(), registry.end(), this));
        for (Slot& s : slots) s.Free();
    }
    ThreadBuffers(const ThreadBuffers&) = delete;
    ThreadBuffers& operator=(const ThreadBuffers&) = delete;
};

ThreadBuffers& Mine()
{
    thread_local ThreadBuffers buffers;
    return buffers;
}

// Resizes a held slot (a work buffer), keeping the content up to the smaller
// size; on failure the old block stays.
void ReAllocateBuffer(Slot& slot, std::size_t size, const char* fn)
{
    if (size > IO::kWorkBufferMaxSize)
        CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn, L"work buffer limit", Bast::ToWStr(IO::kWorkBufferMaxSize));
    void* p = std::realloc(slot.data, size);
    if (p == nullptr) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn, Bast::ToWStr(size));
    slot.data = static_cast<std::uint8_t*>(p);
    slot.size = size;
}

// The calling thread's slot that holds address (ERR_WRONG_PARAM for none).
Slot& Held(const std::uint8_t* address, const char* fn)
{
    if (address != nullptr)
        for (Slot& s : Mine().slots)
            if (s.owner != nullptr && s.data == address) return s;
    CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

// Back to the normal size (the first slot) or freed (the others), then free
// for the next holder; freed as well when the services stopped meanwhile.
void GiveBack(Slot& slot) noexcept
{
    if (&slot != &Mine().slots[0]) {
        slot.Free();
    } else if (slot.size > IO::kWorkBufferSize) {
        if (void* p = std::realloc(slot.data, IO::kWorkBufferSize)) {
            slot.data = static_cast<std::uint8_t*>(p);
            slot.size = IO::kWorkBufferSize;
        }
    }
    std::lock_guard<std::mutex> lock(registryLock);
    slot.owner = nullptr;
    if (!buffersAllowed) slot.Free();
}

// Guarded by fileSystemLock.
std::mutex fileSystemLock;
Bast::TempDirHandle* tempDir = nullptr;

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

namespace IO {

void StartServices(const std::wstring& tempBase)
{
    InitFileSystem(tempBase);
    std::lock_guard<std::mutex> lock(registryLock);
    buffersAllowed = true;
}

void StopServices() noexcept
{
    {
        std::lock_guard<std::mutex> lock(registryLock);
        buffersAllowed = false;
        for (ThreadBuffers* t : registry)
            for (Slot& s : t->slots)
                if (s.owner == nullptr) s.Free();
    }
    std::lock_guard<std::mutex> lock(fileSystemLock);
    if (tempDir != nullptr) tempDir->Release();
    tempDir = nullptr;
}

BufferHolder::BufferHolder(std::size_t minSize)
{
    static const char* const fn = "Corvane::Varn::IO::BufferHolder::BufferHolder";
    ThreadBuffers& mine = Mine();
    Slot* slot = nullptr;
    {
        std::lock_guard<std::mutex> lock(registryLock);
        if (!buffersAllowed) CORVANE_THROW(ERR_NOT_INITIALIZED, fn);
        const auto idle = std::find_if(mine.slots.begin(), mine.slots.end(),
                                       [](const Slot& s) { return s.owner == nullptr; });
        if (idle == mine.slots.end()) CORVANE_THROW(ERR_OBJECT_BUSY, fn, Bast::ToWStr(kMaxHeldBuffers));
        slot = &*idle;
        slot->owner = this;
    }
    // Owned now, so the memory work needs no lock.
    try {
        const std::size_t size = std::max(minSize, kWorkBufferSize);
        if (slot->data == nullptr || size > slot->size) ReAllocateBuffer(*slot, size, fn);
    } catch (...) {
        GiveBack(*slot);
        throw;
    }
    address_ = slot->data;
}

BufferHolder::~BufferHolder()
{
    for (Slot& s : Mine().slots)
        if (s.owner == this) {
            GiveBack(s);
            return;
        }
}

std::size_t BufferHolder::Size() const { return GetBufferSize(address_); }
void BufferHolder::Extend() { ExtendBuffer(address_); }
void BufferHolder::Reserve(std::size_t minSize) { ReserveBuffer(address_, minSize); }

std::size_t GetBufferSize(const std::uint8_t* address)
{
    return Held(address, "Corvane::Varn::IO::GetBufferSize").size;
}

void ExtendBuffer(std::uint8_t*& address)
{
    static const char* const fn = "Corvane::Varn::IO::ExtendBuffer";
    Slot& slot = Held(address, fn);
    if (slot.size >= kWorkBufferMaxSize)
        CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn, L"work buffer limit", Bast::ToWStr(kWorkBufferMaxSize));
    ReAllocateBuffer(slot, std::min(slot.size * 2, kWorkBufferMaxSize), fn);
    address = slot.data;
}

void ReserveBuffer(std::uint8_t*& address, std::size_t minSize)
{
    static const char* const fn = "Corvane::Varn::IO::ReserveBuffer";
    Slot& slot = Held(address, fn);
    if (minSize > kWorkBufferMaxSize)
        CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn, L"work buffer limit", Bast::ToWStr(kWorkBufferMaxSize));
    if (minSize > slot.size) ReAllocateBuffer(slot, minSize, fn);
    address = slot.data;
}

void ReleaseBuffer(std::uint8_t* address) { GiveBack(Held(address, "Corvane::Varn::IO::ReleaseBuffer")); }

}  // namespace IO

}  // namespace Corvane::Varn
