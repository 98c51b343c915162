#pragma once
// How the annotation wrappers and items log a failure they catch: the error
// list's text, or a fixed line for anything else, under the location of the
// catching function.

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"

// Ends a try block: logs and goes on.
#define QIRA_ANNOT_CATCH_LOG(function)                                                                      \
    catch (const ::Corvane::Bast::Errors& annotError)                                                      \
    {                                                                                                       \
        ::Corvane::Qira::LogMessage(LOG_AT(function), ::Corvane::Qira::ErrorsToQString(annotError));         \
    }                                                                                                       \
    catch (...)                                                                                             \
    {                                                                                                       \
        ::Corvane::Qira::LogMessage(LOG_AT(function), QStringLiteral("Some unknown exception is caught"));  \
    }

// Ends a try block: logs and raises the failure again.
#define QIRA_ANNOT_CATCH_LOG_RETHROW(function)                                                              \
    catch (const ::Corvane::Bast::Errors& annotError)                                                      \
    {                                                                                                       \
        ::Corvane::Qira::LogMessage(LOG_AT(function), ::Corvane::Qira::ErrorsToQString(annotError));         \
        throw;                                                                                              \
    }                                                                                                       \
    catch (...)                                                                                             \
    {                                                                                                       \
        ::Corvane::Qira::LogMessage(LOG_AT(function), QStringLiteral("Some unknown exception is caught"));  \
        throw;                                                                                              \
    }
