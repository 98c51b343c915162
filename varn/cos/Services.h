#pragma once
// Process-wide services of the PDF file layer: its reference-counted start and
// stop, the data folders and resource lookup, the numbers of live file
// containers, the library's temporary folder, and the shared work buffer that
// every stream codec and cipher uses as output space.
//
// Locks: the library lock (start, stop, data folders, document numbers) is
// always taken before the work-buffer lock or the file-system lock, and each of
// those two is taken alone. A BufferHolder keeps the work-buffer lock for its
// whole life, so code that holds one must not start or stop the library or
// acquire the buffer again (the lock is not recursive).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bast/Error.h"

namespace Corvane::Bast {
class MissingResourceHandler;
}

namespace Corvane::Varn::COS {

// The work buffer's size after start-up and after every release.
inline constexpr std::size_t kWorkBufferSize = 52'428'800;
// The most the work buffer may grow to for one run: output beyond this is
// refused with ERR_NOT_ENOUGH_MEMORY (Data1 "work buffer limit", Data2 the
// limit in bytes) rather than exhausting the process.
inline constexpr std::size_t kWorkBufferMaxSize = std::size_t{1} << 30;
// At most this many file containers hold a document number at a time.
inline constexpr std::uint32_t kMaxDocuments = 100;

// Only the first Initialize and the last UnInitialize do work; both return
// their errors instead of raising them. A failed Initialize undoes its steps.
// UnInitialize refuses with ERR_OBJECT_BUSY while a document number is in use
// and then changes nothing.
Bast::Errors Initialize(const std::vector<std::wstring>& dataDirs, const std::wstring& tempBaseDir,
                        Bast::MissingResourceHandler* handler);
Bast::Errors UnInitialize();
bool IsInitialized();

// Every non-empty data folder ever passed to Initialize, in order.
std::vector<std::wstring> GetDataDirs();

// The full path of a resource file (Bast::DataDirsHandle::GetResourceFullPath);
// useHandler lets the application's missing-resource handler fetch a file no
// folder has. The handler runs under the library lock and must not call back.
std::wstring GetResourceFullPath(const std::wstring& name, bool useHandler);

// The smallest positive number no live container holds (ERR_NOT_ENOUGH_RESOURCES
// past kMaxDocuments), and its release (unknown numbers are ignored).
std::uint32_t GetDocumentID();
void ReleaseDocumentID(std::uint32_t id) noexcept;

// Scoped borrower of the work buffer: takes the work-buffer lock (waiting for
// the current holder) and grows the buffer to at least minSize. On release the
// buffer shrinks back to kWorkBufferSize. ERR_NOT_INITIALIZED when the library
// is not started.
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
// the current, held work buffer with ERR_WRONG_PARAM. Call them only on the
// thread that holds the buffer.
std::size_t GetBufferSize(const std::uint8_t* address);
void ExtendBuffer(std::uint8_t*& address);
void ReserveBuffer(std::uint8_t*& address, std::size_t minSize);
// Gives the work buffer back early; the holder's destructor then does nothing.
void ReleaseBuffer(std::uint8_t* address);

}  // namespace Corvane::Varn::COS

namespace Corvane::Varn {

// Creates the library's temporary-folder handle ("Varn", 3.0) in base (empty:
// the system temporary folder). Called by COS::Initialize only.
void InitFileSystem(const std::wstring& base);

// A new unique file path in the library's temporary folder; the file is not
// created (IO::TempFile creates it exclusively).
std::wstring GetTempFilePath(const std::wstring& prefix, const std::wstring& extension);

}  // namespace Corvane::Varn
