#pragma once
// The PDF library's error codes. A code travels as its name text
// ("Varn::ERR_..."), never as a number.

#include <new>

#include "bast/Error.h"

namespace Corvane::Varn {

enum ErrorCode : unsigned {
    ERR_UNKNOWN = 1,
    ERR_NOT_IMPLEMENTED,
    ERR_NOT_ENOUGH_MEMORY,
    ERR_OUT_OF_RANGE,
    ERR_INCONSISTENCY,
    ERR_OBJECT_NOT_FOUND,
    ERR_OBJECT_ALREADY_EXISTS,
    ERR_WRONG_PARAM,
    ERR_SMALL_BUFFER,
    ERR_OBJ_NOT_SUPPORTED_OPERATION,
    ERR_CANNOT_MAP_CHARACTER,
    ERR_NOT_INITIALIZED,
    ERR_NOT_ENOUGH_RESOURCES,
    ERR_OBJECT_BUSY,
    ERR_WRONG_FORMAT,
    ERR_MISSING_RESOURCE,
    ERR_RESOURCE_DAMAGED,
    ERR_PDF_STRUCTURE,
    ERR_PDF_SYNTAX,
    ERR_PDF_OBJECT_DAMAGED,
    ERR_PDF_RESOURCE_DAMAGED,
    ERR_PDF_STREAM_CORRUPTED,
    ERR_PDF_UNSUPPORTED_FEATURE,
    ERR_PDF_CRT_TABLE_FULL,
    ERR_PDF_INCOMPATIBLE_VERSION,
    ERR_PDF_WRONG_PASSWORD,
    ERR_PDF_NO_SEC_HANDLER,
    ERR_PDF_INCOMPATIBLE_SEC_HANDLER,
    ERR_PS_STRUCTURE,
    ERR_PS_SYNTAX,
    ERR_PS_STACK_UNDERFLOW,
    ERR_PS_STACK_OVERFLOW,
    ERR_PS_TYPE_CHECK,
    ERR_PS_RANGE_CHECK,
    ERR_PS_UNDEFINED_RESULT,
    ERR_IMG_UNRECOGNIZED_FORMAT,
    ERR_FILE_OPEN,
    ERR_FILE_SAVE,
    ERR_FILE_CREATE,
    ERR_FILE_IO,
    ERR_FILE_READ_ONLY,
    ERR_FILE_NOT_OPEN,
    ERR_MM_GENERAL_FAILURE,
    ERR_MM_INCONSISTENCY,
    ERR_FORM_NO_DATA,
};

// "Varn::ERR_..." for codes 1 to 45, "" for anything else.
const char* GetErrorCodeName(unsigned code);

// True when the list's last record carries exactly this code.
bool CheckErrorCode(const Bast::Errors& errors, unsigned code);

inline Bast::ErrorInfo ToErrorInfo(ErrorCode code) { return Bast::ErrorInfo(GetErrorCodeName(code)); }

// A list of one record, for the functions that return their errors.
inline Bast::Errors ErrorList(ErrorCode code, const char* function, int line)
{
    return Bast::Errors(ToErrorInfo(code), function, line);
}

// Runs body, which returns an error list, at a library boundary: raised
// errors come back as the list, foreign exceptions as ERR_NOT_ENOUGH_MEMORY
// or ERR_UNKNOWN recorded under function and line.
template <class Body>
Bast::Errors CollectErrors(const char* function, int line, Body&& body)
{
    try {
        return body();
    } catch (const Bast::Errors& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return ErrorList(ERR_NOT_ENOUGH_MEMORY, function, line);
    } catch (...) {
        return ErrorList(ERR_UNKNOWN, function, line);
    }
}

}  // namespace Corvane::Varn

// Guards a whole step of the PDF library: Bast::Errors pass, foreign
// exceptions become ERR_NOT_ENOUGH_MEMORY or ERR_UNKNOWN.
#define VARN_GUARD_END(function) \
    CORVANE_GUARD_END(::Corvane::Varn::ERR_NOT_ENOUGH_MEMORY, ::Corvane::Varn::ERR_UNKNOWN, function)
