#pragma once
// The web-content downloader of the start page and the tool bar, as a
// stand-in that reads a local content folder: <folder>/<name>/D/ and
// <folder>/<name>/L/ hold the content object's files for the dark and the
// light theme, each with its index file. Its network host is a setting,
// empty (off) by default; nothing is fetched from the network.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "Qira/Options/CommonUIOptions.h"

namespace Corvane::Qira {

class ResDownloader : public QObject {
    Q_OBJECT

public:
    static std::shared_ptr<ResDownloader> GetInstance();

    // Announces (queued) ResourcesUpdated for every theme whose index file
    // is in the content folder. Empty texts throw ERR_WRONG_PARAM.
    void RegisterResource(const QString& contentObjectName, const QString& indexFileName);
    void SetReplaceResources(const QString& contentObjectName, bool replace);

    // The content folder (default: "WebContent" in the per-user data folder).
    static QString GetContentFolder();
    static void SetContentFolder(const QString& folder);
    // The host content would come from; empty: none.
    static QString GetNetworkHost();
    static void SetNetworkHost(const QString& host);

signals:
    void ResourcesUpdated(Corvane::Qira::UITheme theme, const QString& contentObjectName, const QString& mainFilePath);

private:
    ResDownloader() = default;
    QStringList replaceOff;
};

}  // namespace Corvane::Qira
