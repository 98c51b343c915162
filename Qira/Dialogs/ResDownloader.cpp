#include "Qira/Dialogs/ResDownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"

namespace Corvane::Qira {

namespace {

QString& Folder()
{
    static QString folder;
    return folder;
}

QString& Host()
{
    static QString host;
    return host;
}

}  // namespace

std::shared_ptr<ResDownloader> ResDownloader::GetInstance()
{
    static std::weak_ptr<ResDownloader> alive;
    std::shared_ptr<ResDownloader> d = alive.lock();
    if (!d) {
        d = std::shared_ptr<ResDownloader>(new ResDownloader);
        alive = d;
    }
    return d;
}

QString ResDownloader::GetContentFolder()
{
    return Folder().isEmpty() ? GetAppDataDirPath(true) + QStringLiteral("WebContent") : Folder();
}

void ResDownloader::SetContentFolder(const QString& folder) { Folder() = folder; }
QString ResDownloader::GetNetworkHost() { return Host(); }
void ResDownloader::SetNetworkHost(const QString& host) { Host() = host; }

void ResDownloader::RegisterResource(const QString& contentObjectName, const QString& indexFileName)
{
    static constexpr const char* fn = "Corvane::Qira::ResDownloader::RegisterResource";
    if (contentObjectName.isEmpty() || indexFileName.isEmpty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    qRegisterMetaType<UITheme>("Corvane::Qira::UITheme");
    if (!Host().isEmpty())
        LogMessage(LOG_AT(fn), QStringLiteral("Network content is not fetched; using the local content folder"));
    // A bare name inside the object's folder: nothing outside it is read.
    const QString name = QFileInfo(contentObjectName).fileName();
    const QString index = QFileInfo(indexFileName).fileName();
    for (UITheme theme : {UITheme::Dark, UITheme::Light}) {
        const QString path = QDir(GetContentFolder())
                                 .filePath(name + QLatin1Char('/') +
                                           (theme == UITheme::Light ? QStringLiteral("L") : QStringLiteral("D")) +
                                           QLatin1Char('/') + index);
        if (!QFileInfo(path).isFile()) continue;
        QMetaObject::invokeMethod(
            this, [this, theme, contentObjectName, path] { emit ResourcesUpdated(theme, contentObjectName, path); },
            Qt::QueuedConnection);
    }
}

void ResDownloader::SetReplaceResources(const QString& contentObjectName, bool replace)
{
    if (contentObjectName.isEmpty())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::ResDownloader::SetReplaceResources");
    if (replace) {
        replaceOff.removeAll(contentObjectName);
    } else if (!replaceOff.contains(contentObjectName)) {
        replaceOff.append(contentObjectName);
    }
}

}  // namespace Corvane::Qira
