#pragma once
// Start and stop of the document access layer: a counted start of the typed
// object model (and through it the file layer) under the layer's own mutex,
// and the device colour-space kinds that rendering and colour conversion
// prefer for gray, RGB and CMYK.
//
// Colour-space kinds: 1 and 2 gray, 3 to 5 RGB, 6 CMYK.

#include <cstdint>
#include <string>
#include <vector>

#include "bast/Error.h"

namespace Corvane::Bast {
class MissingResourceHandler;
}

namespace Corvane::Varn::DAL {

// The first call starts the object model with the folders and the handler
// and stores the preferences; every later call only counts (the preferences
// it gives are ignored). Errors are returned, never raised: an empty list
// means started. A failed start leaves the count at 0.
Bast::Errors Initialize(const std::vector<std::wstring>& dataDirs, const std::wstring& tempBaseDir,
                        Bast::MissingResourceHandler* handler, std::int32_t preferredGrayKind,
                        std::int32_t preferredRGBKind, std::int32_t preferredCMYKKind, bool usePreferences);
// Counts one start down; the last stops the object model, which refuses
// (the count staying) while documents are alive. ERR_NOT_INITIALIZED in the
// list when not started.
Bast::Errors UnInitialize();
bool IsInitialized();

// The stored preferences (1, 3, 6 and true before the first start); they
// keep their values after the last stop.
std::int32_t GetPreferredGrayCSKind();
std::int32_t GetPreferredRGBCSKind();
std::int32_t GetPreferredCMYKCSKind();
bool GetUseCSKindPreferences();

}  // namespace Corvane::Varn::DAL

namespace Corvane::Varn {
// The PDF library's version text: the maker, its title and 3.0.8.
std::string GetLibraryVersion();
}  // namespace Corvane::Varn
