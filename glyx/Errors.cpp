/*
 * Turns an error code's number into its name text by table lookup.
 */
#include "glyx/Errors.h"

#include <iterator>

namespace Corvane::Glyx {

const char* GetErrorCodeName(unsigned code)
{
    // Indexed by the enumerator's value, so the order must match ErrorCode: 8 gives
    // "Glyx::wrongFormat".
    static const char* const names[] = {
        "Glyx::unknown",           "Glyx::notEnoughMemory",    "Glyx::inconsistency",
        "Glyx::wrongParam",        "Glyx::operationNotAvailable", "Glyx::cannotMapCharacter",
        "Glyx::notInitialized",    "Glyx::notEnoughResources", "Glyx::wrongFormat",
        "Glyx::fileIO",
    };
    return code < std::size(names) ? names[code] : "";
}

}  // namespace Corvane::Glyx
