#pragma once
// Start and stop of the text library: reference counted like the common
// library's pair, whose one reference it holds while initialised. The text
// library's lock is always taken before the common library's.

#include <string>

#include "bast/Error.h"

namespace Corvane::Glyx {

Bast::Errors Initialize();
Bast::Errors UnInitialize();
bool IsInitialized();
std::string GetVersion();

}  // namespace Corvane::Glyx
