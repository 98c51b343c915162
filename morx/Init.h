#pragma once
// Start and stop of the conversion library, and its small process-wide
// services. Initialize and UnInitialize are reference counted under the
// library's lock and return their errors; everything else raises Bast::Errors.
//
// The first Initialize starts the common library, the document access layer
// and the text library, makes the library's data-folder and temporary-file
// handles and starts loading the installed-font catalogue behind it (the
// first font lookup waits for it and raises its errors, such as no scalable
// font installed); a failing step gives back what the earlier ones started.
// The last UnInitialize waits for a load under way, releases the handles and
// stops the three libraries; the font catalogue stays for the process.

#include <cstdio>
#include <string>
#include <vector>

#include "bast/Error.h"

namespace Corvane::Bast {
class MissingResourceHandler;
class DataDirsHandle;
}

namespace Corvane::Morx {

// Only the first call looks at its arguments. handler may be null.
Bast::Errors Initialize(const std::vector<std::wstring>& dataDirs, const std::wstring& tempBaseDir,
                        Bast::MissingResourceHandler* handler);
// notInitialized when not running. Once the library's own state is released
// it is not running, even when a library below reports errors (returned).
Bast::Errors UnInitialize();
bool IsInitialized();

// A new file name in the library's temporary folder: "Morx_", the process
// id, "_", [prefix "_"], a counter and the extension. notInitialized when
// not running.
std::wstring GetTempFilePath(const std::wstring& prefix, const std::wstring& extension);

std::string GetVersionString();

// The data-folder handle (with the application's missing-resource handler
// when one was given); null when not running or no data folder was given.
Bast::DataDirsHandle* GetDataDirs();

// Entry points of an engine this system does not have: they do nothing.
void TeighaDo(const std::wstring& a, const std::wstring& b, bool flag);
void TeighaUnInit();

// Opens a file named in UTF-8 with a C file mode; null on failure.
std::FILE* FileOpenU8(const char* pathUtf8, const char* mode);

inline double TwipsToPoints(int twips) { return twips * 0.05; }

}  // namespace Corvane::Morx
