#pragma once
// The conversion library's error codes; a code travels as its name text
// ("Morx::..."), never as a number.

#include "bast/Error.h"

namespace Corvane::Morx {

enum ErrorCode : unsigned {
    unknown = 0,
    notImplemented,
    notEnoughMemory,
    outOfRange,
    inconsistency,
    itemNotFound,
    wrongParam,
    operationNotAvailable,
    notInitialized,
    notEnoughResources,
    wrongFormat,
    externalResourceNotFound,
    aborted,
    teighaEngineFailure,
    outDocCannotFitData,
    nothingToConvert,
    featureNotAvailable,
    mlCannotTrain,
    mlUncertainMatch,
    pdfStructure,
    pdfSyntax,
    fileCreate,
    fileOpen,
    fileSave,
    fileIO,
    ocrEngineFailure,
    ocrEngineLoad,
    ocrEngineModules,
    ocrImageLoad,
    ocrImagePreProcessing,
    ocrPageRecognition,
    ocrPageSynthesis,
    msOfficeNotFound,
    msOfficeNotSupportedVersion,
    javaScriptEngineFailure,
};

// "Morx::" plus the enumerator's name; "" for any other value.
const char* GetErrorCodeName(unsigned code);

inline Bast::ErrorInfo ToErrorInfo(ErrorCode code) { return Bast::ErrorInfo(GetErrorCodeName(code)); }

}  // namespace Corvane::Morx
