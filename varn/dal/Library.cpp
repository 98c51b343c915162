/*
 * Keeps one start count and the colour-space preferences, all guarded by one mutex. Only the step
 * from 0 to 1 starts ADP and only the step from 1 to 0 stops it; calls in between just move the
 * count. The mutex stays held while ADP starts or stops and is not recursive, so nothing run from
 * there on the same thread may call these functions.
 */
#include "varn/dal/Library.h"

#include <mutex>

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/dal/Action.h"
#include "varn/dal/FormField.h"
#include "varn/dal/Outline.h"
#include "varn/dal/PageFormFields.h"

namespace Corvane::Varn::DAL {

namespace {

struct LibraryState {
    std::mutex mutex;
    std::int32_t count = 0;
    std::int32_t grayKind = 1;
    std::int32_t rgbKind = 3;
    std::int32_t cmykKind = 6;
    bool usePreferences = true;
};

LibraryState& State()
{
    // Built on first use, which C++ makes thread-safe, so the mutex exists before a caller locks
    // it.
    static LibraryState state;
    return state;
}

}  // namespace

Bast::Errors Initialize(const std::vector<std::wstring>& dataDirs, const std::wstring& tempBaseDir,
                        Bast::MissingResourceHandler* handler, std::int32_t preferredGrayKind,
                        std::int32_t preferredRGBKind, std::int32_t preferredCMYKKind, bool usePreferences)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Initialize";
    LibraryState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return CollectErrors(fn, __LINE__, [&]() -> Bast::Errors {
        if (s.count > 0) {
            ++s.count;
            return {};
        }
        Bast::Errors e = ADP::Initialize(dataDirs, tempBaseDir, handler);
        if (!e.empty()) return e;
        // Stored only after ADP has started, so a failed start keeps the earlier preferences.
        s.grayKind = preferredGrayKind;
        s.rgbKind = preferredRGBKind;
        s.cmykKind = preferredCMYKKind;
        s.usePreferences = usePreferences;
        s.count = 1;
        // Set on each real start; UnInitialize leaves both factories in place.
        SetFormFieldFactory(&FormField::Create);
        SetActionFactory(&CreateActionObject);
        return {};
    });
}

Bast::Errors UnInitialize()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::UnInitialize";
    LibraryState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return CollectErrors(fn, __LINE__, [&]() -> Bast::Errors {
        if (s.count == 0) return ErrorList(ERR_NOT_INITIALIZED, fn, __LINE__);
        // Two starts need two stops: 2 goes to 1 without touching ADP. A refused stop leaves the
        // count at 1, so it can be tried again.
        if (s.count == 1) {
            Bast::Errors e = ADP::UnInitialize();
            if (!e.empty()) return e;
        }
        --s.count;
        return {};
    });
}

bool IsInitialized()
{
    // Locking a mutex can throw; that is answered as not started.
    try {
        LibraryState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.count > 0;
    } catch (...) {
        return false;
    }
}

std::int32_t GetPreferredGrayCSKind()
{
    LibraryState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.grayKind;
}

std::int32_t GetPreferredRGBCSKind()
{
    LibraryState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.rgbKind;
}

std::int32_t GetPreferredCMYKCSKind()
{
    LibraryState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.cmykKind;
}

bool GetUseCSKindPreferences()
{
    LibraryState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.usePreferences;
}

}  // namespace Corvane::Varn::DAL
