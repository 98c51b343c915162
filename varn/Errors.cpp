/*
 * Maps error codes to the name texts that records carry, and tests a list by comparing those
 * texts.
 */
#include "varn/Errors.h"

#include <cstring>
#include <iterator>

namespace Corvane::Varn {

const char* GetErrorCodeName(unsigned code)
{
    // Entries stand in the order of the ErrorCode enumerators, and only position links the two:
    // ERR_OUT_OF_RANGE is 4 and reads names[3]. A code added to one list must take the same place
    // in the other, or the later names shift.
    static const char* const names[] = {
        "Varn::ERR_UNKNOWN",
        "Varn::ERR_NOT_IMPLEMENTED",
        "Varn::ERR_NOT_ENOUGH_MEMORY",
        "Varn::ERR_OUT_OF_RANGE",
        "Varn::ERR_INCONSISTENCY",
        "Varn::ERR_OBJECT_NOT_FOUND",
        "Varn::ERR_OBJECT_ALREADY_EXISTS",
        "Varn::ERR_WRONG_PARAM",
        "Varn::ERR_SMALL_BUFFER",
        "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION",
        "Varn::ERR_CANNOT_MAP_CHARACTER",
        "Varn::ERR_NOT_INITIALIZED",
        "Varn::ERR_NOT_ENOUGH_RESOURCES",
        "Varn::ERR_OBJECT_BUSY",
        "Varn::ERR_WRONG_FORMAT",
        "Varn::ERR_MISSING_RESOURCE",
        "Varn::ERR_RESOURCE_DAMAGED",
        "Varn::ERR_PDF_STRUCTURE",
        "Varn::ERR_PDF_SYNTAX",
        "Varn::ERR_PDF_OBJECT_DAMAGED",
        "Varn::ERR_PDF_RESOURCE_DAMAGED",
        "Varn::ERR_PDF_STREAM_CORRUPTED",
        "Varn::ERR_PDF_UNSUPPORTED_FEATURE",
        "Varn::ERR_PDF_CRT_TABLE_FULL",
        "Varn::ERR_PDF_INCOMPATIBLE_VERSION",
        "Varn::ERR_PDF_WRONG_PASSWORD",
        "Varn::ERR_PDF_NO_SEC_HANDLER",
        "Varn::ERR_PDF_INCOMPATIBLE_SEC_HANDLER",
        "Varn::ERR_PS_STRUCTURE",
        "Varn::ERR_PS_SYNTAX",
        "Varn::ERR_PS_STACK_UNDERFLOW",
        "Varn::ERR_PS_STACK_OVERFLOW",
        "Varn::ERR_PS_TYPE_CHECK",
        "Varn::ERR_PS_RANGE_CHECK",
        "Varn::ERR_PS_UNDEFINED_RESULT",
        "Varn::ERR_IMG_UNRECOGNIZED_FORMAT",
        "Varn::ERR_FILE_OPEN",
        "Varn::ERR_FILE_SAVE",
        "Varn::ERR_FILE_CREATE",
        "Varn::ERR_FILE_IO",
        "Varn::ERR_FILE_READ_ONLY",
        "Varn::ERR_FILE_NOT_OPEN",
        "Varn::ERR_MM_GENERAL_FAILURE",
        "Varn::ERR_MM_INCONSISTENCY",
        "Varn::ERR_FORM_NO_DATA",
    };
    // Code 0 fails the first test before code - 1 can wrap around, and 46 fails the second. The
    // texts are literals, so the returned pointer stays valid for the whole run.
    return code >= 1 && code <= std::size(names) ? names[code - 1] : "";
}

bool CheckErrorCode(const Bast::Errors& errors, unsigned code)
{
    // back() needs a non-empty list, hence the order of the tests. Earlier records are not looked
    // at.
    return !errors.empty() && errors.back().code == GetErrorCodeName(code);
}

}  // namespace Corvane::Varn
