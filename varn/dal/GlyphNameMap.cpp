#include "varn/dal/GlyphNameMap.h"

namespace Corvane::Varn::DAL::Helpers {

bool GlyphNameMap::GetCode(const GlyphNameMap& table, std::string_view name, std::uint16_t& code) noexcept
{
    code = 0;
    const unsigned char first = name.empty() ? 0 : static_cast<unsigned char>(name.front());
    const std::int32_t start = table.index[first];
    if (start < 0) return false;
    for (const Entry* e = table.entries + start; e->name != noName; ++e) {
        // Compared as far as they agree: most names of a group part at
        // their second byte, without measuring each one first.
        const char* n = table.names + e->name;
        std::size_t k = 0;
        while (k < name.size() && n[k] != '\0' && n[k] == name[k]) ++k;
        if (k == name.size() && n[k] == '\0') {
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
