/*
 * Compares the code text of the list's last record with a code's name, by characters.
 */
#include "varn/dal/LastError.h"

#include <string_view>

#include "varn/Errors.h"

namespace Corvane::Varn {

bool LastErrorIsNot(const Bast::Errors& errors, unsigned code)
{
    if (errors.empty()) return true;
    return std::string_view(errors.back().code) != std::string_view(GetErrorCodeName(code));
}

}  // namespace Corvane::Varn
