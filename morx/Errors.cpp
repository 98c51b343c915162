/*
 * Maps an error code to its name text through one fixed table, from which ToErrorInfo builds its
 * error record.
 */
#include "morx/Errors.h"

#include <iterator>

namespace Corvane::Morx {

// The pointer refers to static text, so callers may keep it and must not free it.
const char* GetErrorCodeName(unsigned code)
{
    // Position is the code: entries must follow ErrorCode's order, so wrongParam, 6, finds the
    // seventh. An enumerator inserted without its name here would shift every later one.
    static const char* const names[] = {
        "Morx::unknown",
        "Morx::notImplemented",
        "Morx::notEnoughMemory",
        "Morx::outOfRange",
        "Morx::inconsistency",
        "Morx::itemNotFound",
        "Morx::wrongParam",
        "Morx::operationNotAvailable",
        "Morx::notInitialized",
        "Morx::notEnoughResources",
        "Morx::wrongFormat",
        "Morx::externalResourceNotFound",
        "Morx::aborted",
        "Morx::teighaEngineFailure",
        "Morx::outDocCannotFitData",
        "Morx::nothingToConvert",
        "Morx::featureNotAvailable",
        "Morx::mlCannotTrain",
        "Morx::mlUncertainMatch",
        "Morx::pdfStructure",
        "Morx::pdfSyntax",
        "Morx::fileCreate",
        "Morx::fileOpen",
        "Morx::fileSave",
        "Morx::fileIO",
        "Morx::ocrEngineFailure",
        "Morx::ocrEngineLoad",
        "Morx::ocrEngineModules",
        "Morx::ocrImageLoad",
        "Morx::ocrImagePreProcessing",
        "Morx::ocrPageRecognition",
        "Morx::ocrPageSynthesis",
        "Morx::msOfficeNotFound",
        "Morx::msOfficeNotSupportedVersion",
        "Morx::javaScriptEngineFailure",
    };
    // The unsigned code needs no lower check; 34 is the last valid index, and 35 yields "".
    return code < std::size(names) ? names[code] : "";
}

}  // namespace Corvane::Morx
