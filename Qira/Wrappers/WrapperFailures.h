#pragma once
// The two ways a document wrapper's operation deals with a failure: record
// it (log it, copy it into the caller's error list) and raise it again, or
// record it and answer a neutral value. A failure that is no error list is
// recorded as ERR_UNKNOWN of the operation and logged as "Some unknown
// exception is caught" (the action and media wrappers: "Unknown exception
// is caught").

#include <utility>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"

namespace Corvane::Qira::WrapperFailures {

inline constexpr const char* kUnknownCaught = "Some unknown exception is caught";
inline constexpr const char* kActionUnknownCaught = "Unknown exception is caught";

inline void Record(const char* file, int line, const char* function, const Bast::Errors& e, Bast::Errors* errors)
{
    LogMessage(LogCodeLocation(file, function, line), ErrorsToQString(e));
    if (errors != nullptr) errors->insert(errors->end(), e.begin(), e.end());
}

inline void RecordUnknown(const char* file, int line, const char* function, Bast::Errors* errors,
                          const char* text = kUnknownCaught)
{
    LogMessage(LogCodeLocation(file, function, line), QString::fromLatin1(text));
    if (errors != nullptr) {
        const Bast::Errors one(ToErrorInfo(ERR_UNKNOWN), function, line);
        errors->insert(errors->end(), one.begin(), one.end());
    }
}

template <class F>
auto Rethrow(const char* file, int line, const char* function, Bast::Errors* errors, F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const Bast::Errors& e) {
        Record(file, line, function, e, errors);
        throw;
    } catch (...) {
        RecordUnknown(file, line, function, errors);
        throw;
    }
}

template <class R, class F>
R OrValue(const char* file, int line, const char* function, Bast::Errors* errors, R fallback, const char* unknownText,
          F&& body)
{
    try {
        return body();
    } catch (const Bast::Errors& e) {
        Record(file, line, function, e, errors);
    } catch (...) {
        RecordUnknown(file, line, function, errors, unknownText);
    }
    return fallback;
}

}  // namespace Corvane::Qira::WrapperFailures

// The body (a lambda) is the last argument; commas inside it are its own.
#define QIRA_RETHROW(fn, errors, ...) \
    ::Corvane::Qira::WrapperFailures::Rethrow(__FILE__, __LINE__, fn, errors, __VA_ARGS__)
#define QIRA_OR_VALUE(fn, errors, fallback, ...)                                    \
    ::Corvane::Qira::WrapperFailures::OrValue(__FILE__, __LINE__, fn, errors, fallback, \
                                              ::Corvane::Qira::WrapperFailures::kUnknownCaught, __VA_ARGS__)
// The same for the action and media wrappers.
#define QIRA_ACTION_OR_VALUE(fn, errors, fallback, ...)                             \
    ::Corvane::Qira::WrapperFailures::OrValue(__FILE__, __LINE__, fn, errors, fallback, \
                                              ::Corvane::Qira::WrapperFailures::kActionUnknownCaught, __VA_ARGS__)
