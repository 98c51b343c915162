#pragma once
// Process-wide services below the file layer: the library's temporary folder
// and the work buffers that every stream codec and cipher uses as output
// space. The file layer's start (COS::Initialize) starts them and its last
// stop stops them.
//
// Each thread has its own work buffer, so decodes on different threads never
// wait for each other. A thread may hold a few buffers at once (a codec that
// runs another codec inside its run); every holder has a buffer of its own.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Corvane::Varn::IO {

// A work buffer's size when it is taken and after every release.
inline constexpr std::size_t kWorkBufferSize = 52'428'800;
// The most a work buffer may grow to for one run: output beyond this is
// refused with ERR_NOT_ENOUGH_MEMORY (Data1 "work buffer limit", Data2 the
// limit in bytes) rather than exhausting the process.
inline constexpr std::size_t kWorkBufferMaxSize = std::size_t{1} << 30;
// The most work buffers one thread holds at once; one more is refused with
// ERR_OBJECT_BUSY.
inline constexpr std::size_t kMaxHeldBuffers = 4;

// Creates the temporary folder in tempBase (empty: the system temporary
// folder) and allows work buffers. Raises the folder's errors, nothing done.
void StartServices(const std::wstring& tempBase);
// Frees every thread's idle work buffer (a held one goes when its holder
// releases it), refuses new ones, and removes the temporary folder.
void StopServices() noexcept;

// Scoped borrower of the calling thread's work buffer, grown to at least
// minSize. On release the buffer shrinks back to kWorkBufferSize; a thread's
// buffer is freed when the thread ends or the services stop.
// ERR_NOT_INITIALIZED when the services are not started, ERR_OBJECT_BUSY when
// the thread already holds kMaxHeldBuffers.
class BufferHolder {
public:
    explicit BufferHolder(std::size_t minSize = 0);
    ~BufferHolder();
    BufferHolder(const BufferHolder&) = delete;
    BufferHolder& operator=(const BufferHolder&) = delete;

    std::uint8_t* Data() const { return address_; }
    std::size_t Size() const;
    // Doubles the buffer (up to kWorkBufferMaxSize), keeping its content.
    void Extend();
    // Grows the buffer to at least minSize, keeping its content.
    void Reserve(std::size_t minSize);
    // The held address, for the free functions below that update it in place.
    std::uint8_t*& Address() { return address_; }

private:
    std::uint8_t* address_ = nullptr;
};

// The free forms over a holder's address. Each refuses an address that is not
// a buffer the calling thread holds with ERR_WRONG_PARAM.
std::size_t GetBufferSize(const std::uint8_t* address);
void ExtendBuffer(std::uint8_t*& address);
void ReserveBuffer(std::uint8_t*& address, std::size_t minSize);
// Gives the buffer back early; its holder's destructor then does nothing.
void ReleaseBuffer(std::uint8_t* address);

}  // namespace Corvane::Varn::IO

namespace Corvane::Varn {

// Creates the library's temporary-folder handle ("Varn", 3.0) in base (empty:
// the system temporary folder); ERR_INCONSISTENCY when one exists.
void InitFileSystem(const std::wstring& base);

// A new unique file path in the library's temporary folder; the file is not
// created (IO::TempFile creates it exclusively).
std::wstring GetTempFilePath(const std::wstring& prefix, const std::wstring& extension);

}  // namespace Corvane::Varn
