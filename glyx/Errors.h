#pragma once
// The text library's error codes; a code travels as its name text ("Glyx::...").

#include "bast/Error.h"

namespace Corvane::Glyx {

enum ErrorCode : unsigned {
    unknown = 0,
    notEnoughMemory = 1,
    inconsistency = 2,
    wrongParam = 3,
    operationNotAvailable = 4,
    cannotMapCharacter = 5,
    notInitialized = 6,
    notEnoughResources = 7,
    wrongFormat = 8,
    fileIO = 9,
};

// "Glyx::" plus the enumerator's name; "" for any other value.
const char* GetErrorCodeName(unsigned code);

inline Bast::ErrorInfo ToErrorInfo(ErrorCode code) { return Bast::ErrorInfo(GetErrorCodeName(code)); }

}  // namespace Corvane::Glyx
