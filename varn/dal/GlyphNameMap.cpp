#include "varn/dal/GlyphNameMap.h"

#include <cstring>

namespace Corvane::Varn::DAL::Helpers {

bool GlyphNameMap::GetCode(const GlyphNameMap& table, std::string_view name, std::uint16_t& code) noexcept
{
    code = 0;
    const unsigned char first = name.empty() ? 0 : static_cast<unsigned char>(name.front());
    const std::int32_t start = table.index[first];
    if (start < 0) return false;
    for (const Entry* e = table.entries + start; e->name != noName; ++e) {
        const char* n = table.names + e->name;
        if (std::strlen(n) == name.size() && std::memcmp(n, name.data(), name.size()) == 0) {
            code = e->code;
            return true;
        }
    }
    return false;
}

bool GlyphNameMap::GetName(const GlyphNameMap& table, std::uint16_t code, std::string& name)
{
    for (const Entry* e = table.entries;; ++e) {
        if (e->name == noName) {
            if (e->code == 0) return false;  // the terminator
            continue;                        // a separator
        }
        if (e->code == code) {
            name = table.names + e->name;
            return true;
        }
    }
}

}  // namespace Corvane::Varn::DAL::Helpers
