#include "varn/dal/helpers/ShapingLibrary.h"

#include <dlfcn.h>

#include <memory>

namespace Corvane::Varn::DAL::Helpers {

namespace {

// The subsetter's library loads the shaper's as its own dependency, so one
// handle finds every function. The names without a version are the
// development links, tried when the run-time names are absent.
constexpr const char* kLibraryNames[] = {"libharfbuzz-subset.so.0", "libharfbuzz-subset.so"};

std::unique_ptr<const ShapingLibrary> OpenShaping()
{
    void* handle = nullptr;
    for (const char* name : kLibraryNames)
        if ((handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    if (handle == nullptr) return nullptr;
    auto lib = std::make_unique<ShapingLibrary>();
    bool complete = true;
#define VARN_SHAPING_FIND(name)                                                                   \
    lib->name = reinterpret_cast<decltype(lib->name)>(::dlsym(handle, "hb_" #name));             \
    complete = complete && lib->name != nullptr;
    VARN_SHAPING_FUNCTIONS(VARN_SHAPING_FIND)
#undef VARN_SHAPING_FIND
    // A library without one of them is not used (and stays open: a process
    // opens it once).
    if (!complete) return nullptr;
    return lib;
}

}  // namespace

const ShapingLibrary* Shaping()
{
    static const std::unique_ptr<const ShapingLibrary> lib = OpenShaping();
    return lib.get();
}

}  // namespace Corvane::Varn::DAL::Helpers
