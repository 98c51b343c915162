#pragma once
// Process-wide services of the PDF file layer: its reference-counted start and
// stop, the data folders and resource lookup, and the numbers of live file
// containers. The start also starts the services below the file layer (the
// temporary folder and the per-thread work buffers, varn/io/Services.h),
// whose names the file layer uses as its own.
//
// The library lock guards start, stop, data folders and document numbers; no
// other lock is held while it is taken.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "varn/io/Services.h"

namespace Corvane::Bast {
class MissingResourceHandler;
}

namespace Corvane::Varn::COS {

using IO::BufferHolder;
using IO::ExtendBuffer;
using IO::GetBufferSize;
using IO::kWorkBufferMaxSize;
using IO::kWorkBufferSize;
using IO::ReleaseBuffer;
using IO::ReserveBuffer;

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

}  // namespace Corvane::Varn::COS
