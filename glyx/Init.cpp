#include "glyx/Init.h"

#include <utility>

#include "bast/Init.h"
#include "bast/RefCountedInit.h"
#include "glyx/Errors.h"

namespace Corvane::Glyx {

namespace {

constexpr const char* kTitle = "Glyx Text Library";

// Taken before the common library's lock.
Bast::RefCountedInit initCount;

// Start and stop report foreign exceptions under this library's codes.
template <class Body>
Bast::Errors Collect(const char* fn, Body&& body)
{
    return Bast::CollectStartErrors(fn, ToErrorInfo(notEnoughMemory), ToErrorInfo(unknown), std::forward<Body>(body));
}

}  // namespace

// The text library's one step is its reference on the common library.
Bast::Errors Initialize()
{
    static const char* const fn = "Corvane::Glyx::Initialize";
    return Collect(fn, [] { return initCount.Start(fn, ToErrorInfo(notEnoughResources), [] { return Bast::Initialize(); }); });
}

Bast::Errors UnInitialize()
{
    static const char* const fn = "Corvane::Glyx::UnInitialize";
    return Collect(fn, [] { return initCount.Stop(fn, ToErrorInfo(notInitialized), [] { return Bast::UnInitialize(); }); });
}

bool IsInitialized()
{
    try {
        return initCount.IsStarted();
    } catch (...) {
        return false;
    }
}

std::string GetVersion() { return Bast::MakeVersionString(kTitle, 3, 3); }

}  // namespace Corvane::Glyx
