#pragma once
// A read-only view of a system settings registry (hierarchical keys holding
// named string values), used to look up installed fonts.
//
// This platform has no such registry: the four roots exist and every key or
// value below them is absent. Installed fonts are found through fontconfig.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvane::Bast {

class RegKey {
public:
    // A key handle; the four roots are predefined values.
    using Handle = std::uintptr_t;
    static constexpr Handle classesRoot = 0x80000000u;
    static constexpr Handle currentUser = 0x80000001u;
    static constexpr Handle localMachine = 0x80000002u;
    static constexpr Handle users = 0x80000003u;

    // Value kinds returned by GetValue.
    static constexpr int stringValue = 8;
    static constexpr int expandStringValue = 3;

    // One of the four roots; any other handle raises wrongParam with Data1 =
    // the handle in decimal (there are no open keys to hold here).
    explicit RegKey(Handle handle);
    virtual ~RegKey();

    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Whether the sub-key exists and can be read. Empty name: wrongParam.
    bool Has(const std::wstring& subKey) const;
    // Opens a sub-key for reading. Empty name: wrongParam; a missing key:
    // the system record for "file not found".
    std::shared_ptr<RegKey> Open(const std::wstring& subKey) const;
    // The names of the key's values, in enumeration order.
    void EnumerateValues(std::vector<std::wstring>& names) const;
    // The string value of that name (empty: the default value) and its kind;
    // a missing value raises itemNotFound.
    int GetValue(const std::wstring& name, std::wstring& value) const;

private:
    int root;  // 0 to 3
};

}  // namespace Corvane::Bast
