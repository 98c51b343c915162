/*
 * Answers registry lookups on a platform that has none: a root key can be constructed, but each
 * lookup below it reports absence through false, an empty list or an error.
 */
#include "bast/Registry.h"

#include "bast/Error.h"

namespace Corvane::Bast {

namespace {
constexpr unsigned long errorFileNotFound = 2;
}

RegKey::RegKey(Handle handle) : root(-1)
{
    if (handle < classesRoot || handle > users)
        CORVANE_THROW(wrongParam, "Corvane::Bast::RegKey::RegKey", ToWStr(static_cast<unsigned long long>(handle)));
    // The four root handles are consecutive, so the difference is the root's index: 0x80000002
    // gives 2.
    root = static_cast<int>(handle - classesRoot);
}

RegKey::~RegKey() = default;

bool RegKey::Has(const std::wstring& subKey) const
{
    if (subKey.empty()) CORVANE_THROW(wrongParam, "Corvane::Bast::RegKey::Has");
    return false;
}

std::shared_ptr<RegKey> RegKey::Open(const std::wstring& subKey) const
{
    if (subKey.empty()) CORVANE_THROW(wrongParam, "Corvane::Bast::RegKey::Open");
    CORVANE_THROW(ErrorInfo::FromSystemError(errorFileNotFound), "Corvane::Bast::RegKey::Open");
}

void RegKey::EnumerateValues(std::vector<std::wstring>& names) const
{
    names.clear();
}

int RegKey::GetValue(const std::wstring& /*name*/, std::wstring& value) const
{
    // Emptied before the throw, so a caller that catches the error finds no stale text.
    value.clear();
    CORVANE_THROW(itemNotFound, "Corvane::Bast::RegKey::GetValue");
}

}  // namespace Corvane::Bast
