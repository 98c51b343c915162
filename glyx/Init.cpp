#include "glyx/Init.h"

#include <mutex>
#include <new>

#include "bast/Init.h"
#include "glyx/Errors.h"

namespace Corvane::Glyx {

namespace {

constexpr const char* kTitle = "Glyx Text Library";

std::mutex initLock;
int initCount = 0;

}  // namespace

Bast::Errors Initialize()
{
    static const char* const fn = "Corvane::Glyx::Initialize";
    try {
        std::lock_guard<std::mutex> lock(initLock);
        if (initCount != 0) {
            ++initCount;
            return {};
        }
        Bast::Errors errors = Bast::Initialize();
        if (errors.empty()) initCount = 1;
        return errors;
    } catch (const Bast::Errors& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return Bast::Errors(ToErrorInfo(notEnoughMemory), fn, __LINE__);
    } catch (...) {
        return Bast::Errors(ToErrorInfo(unknown), fn, __LINE__);
    }
}

Bast::Errors UnInitialize()
{
    static const char* const fn = "Corvane::Glyx::UnInitialize";
    try {
        std::lock_guard<std::mutex> lock(initLock);
        if (initCount == 0) return Bast::Errors(ToErrorInfo(notInitialized), fn, __LINE__);
        if (initCount > 1) {
            --initCount;
            return {};
        }
        Bast::Errors errors = Bast::UnInitialize();
        if (errors.empty()) initCount = 0;
        return errors;
    } catch (const Bast::Errors& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return Bast::Errors(ToErrorInfo(notEnoughMemory), fn, __LINE__);
    } catch (...) {
        return Bast::Errors(ToErrorInfo(unknown), fn, __LINE__);
    }
}

bool IsInitialized()
{
    try {
        std::lock_guard<std::mutex> lock(initLock);
        return initCount != 0;
    } catch (...) {
        return false;
    }
}

std::string GetVersion() { return Bast::MakeVersionString(kTitle, 3, 3); }

}  // namespace Corvane::Glyx
