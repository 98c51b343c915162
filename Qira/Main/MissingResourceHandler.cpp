#include "Qira/Main/MissingResourceHandler.h"

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/Product.h"

namespace Corvane::Qira {

MissingResourceHandler& MissingResourceHandler::GetInstance()
{
    static MissingResourceHandler handler;
    return handler;
}

bool MissingResourceHandler::GetMissingResource(const std::wstring& relativePath)
{
    std::lock_guard lock(mutex);
    LogMessage(LOG_AT("Corvane::Qira::MissingResourceHandler::GetMissingResource"),
               QStringLiteral("Missing resource:"));
    LogMessage(QString(), QString::fromStdWString(relativePath));
    // Fetching from the download server comes with the downloader; until
    // then, and always while the server setting is empty, nothing is
    // fetched and the library reports the resource as missing.
    return false;
}

bool MissingResourceHandler::GetMissingResource(const std::string& relativePathUtf8)
{
    return GetMissingResource(QString::fromUtf8(relativePathUtf8.c_str()).toStdWString());
}

}  // namespace Corvane::Qira
