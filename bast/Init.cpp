#include "bast/Init.h"

#include <atomic>
#include <cerrno>
#include <locale>
#include <mutex>
#include <new>
#include <sstream>

#include "bast/Product.h"

namespace Corvane::Bast {

namespace {

constexpr const char* kTitle = "Bast Common Library";

std::mutex initLock;
int initCount = 0;
// Read without the lock by GetStdLocale, hence atomic.
std::atomic<locale_t> stdLocale{nullptr};

}  // namespace

Errors Initialize()
{
    static const char* const fn = "Corvane::Bast::Initialize";
    try {
        std::lock_guard<std::mutex> lock(initLock);
        if (initCount != 0) {
            ++initCount;
            return {};
        }
        // The only step that can fail; nothing is left behind when it does.
        locale_t loc = ::newlocale(LC_ALL_MASK, "C", nullptr);
        if (loc == nullptr) return Errors(ErrorInfo::FromErrno(errno), fn, __LINE__);
        stdLocale = loc;
        initCount = 1;
        return {};
    } catch (const Errors& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return Errors(ToErrorInfo(notEnoughMemory), fn, __LINE__);
    } catch (...) {
        return Errors(ToErrorInfo(unknown), fn, __LINE__);
    }
}

Errors UnInitialize()
{
    static const char* const fn = "Corvane::Bast::UnInitialize";
    try {
        std::lock_guard<std::mutex> lock(initLock);
        if (initCount == 0) return Errors(ToErrorInfo(notInitialized), fn, __LINE__);
        if (initCount == 1) {
            ::freelocale(stdLocale.exchange(nullptr));
        }
        --initCount;
        return {};
    } catch (const Errors& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return Errors(ToErrorInfo(notEnoughMemory), fn, __LINE__);
    } catch (...) {
        return Errors(ToErrorInfo(unknown), fn, __LINE__);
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

locale_t GetStdLocale()
{
    locale_t loc = stdLocale;
    if (loc == nullptr) CORVANE_THROW(notInitialized, "Corvane::Bast::GetStdLocale");
    return loc;
}

std::string GetVersion() { return MakeVersionString(kTitle, 2, 2); }

std::string MakeVersionString(const char* title, int major, int minor)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << kOrganisationLegalName << ' ' << (title != nullptr ? title : "") << ' ' << major << ".0." << minor;
    return s.str();
}

}  // namespace Corvane::Bast
