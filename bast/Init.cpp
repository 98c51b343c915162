#include "bast/Init.h"

#include <atomic>
#include <cerrno>
#include <locale>
#include <utility>
#include <sstream>

#include "bast/Product.h"
#include "bast/RefCountedInit.h"

namespace Corvane::Bast {

namespace {

constexpr const char* kTitle = "Bast Common Library";

RefCountedInit initCount;
// Read without the lock by GetStdLocale, hence atomic.
std::atomic<locale_t> stdLocale{nullptr};

// Runs a start or stop step at the library boundary: raised errors come back
// as the list.
// Start and stop report foreign exceptions under this library's codes.
template <class Body>
Errors Collect(const char* fn, Body&& body)
{
    return CollectStartErrors(fn, ToErrorInfo(notEnoughMemory), ToErrorInfo(unknown), std::forward<Body>(body));
}

}  // namespace

Errors Initialize()
{
    static const char* const fn = "Corvane::Bast::Initialize";
    return Collect(fn, [] {
        return initCount.Start(fn, ToErrorInfo(notEnoughResources), []() -> Errors {
            // The only step that can fail; nothing is left behind when it does.
            locale_t loc = ::newlocale(LC_ALL_MASK, "C", nullptr);
            if (loc == nullptr) return Errors(ErrorInfo::FromErrno(errno), fn, __LINE__);
            stdLocale = loc;
            return {};
        });
    });
}

Errors UnInitialize()
{
    static const char* const fn = "Corvane::Bast::UnInitialize";
    return Collect(fn, [] {
        return initCount.Stop(fn, ToErrorInfo(notInitialized), []() -> Errors {
            ::freelocale(stdLocale.exchange(nullptr));
            return {};
        });
    });
}

bool IsInitialized()
{
    try {
        return initCount.IsStarted();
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
