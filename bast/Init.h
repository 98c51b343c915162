#pragma once
// Start and stop of the common library. Both calls are reference counted
// under a process-wide lock, so that every client may initialise the library:
// only the first Initialize and the last UnInitialize do work. Both return the
// error list instead of throwing it; an empty list means success.

#include <locale.h>

#include <string>

#include "bast/Error.h"

namespace Corvane::Bast {

Errors Initialize();
Errors UnInitialize();
bool IsInitialized();

// The "C" locale for all categories, for locale-independent number parsing
// (strtod_l and friends). Throws notInitialized outside an initialisation; a
// caller uses it only while it holds one.
locale_t GetStdLocale();

// The common library's version text.
std::string GetVersion();

// "<legal name> <title> <major>.0.<minor>", in the "C" locale; a null title
// counts as empty.
std::string MakeVersionString(const char* title, int major, int minor);

}  // namespace Corvane::Bast
