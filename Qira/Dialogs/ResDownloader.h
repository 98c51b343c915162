#pragma once
// The web-content downloader of the feature panel, the tool-bar banner and
// the start page. A content object ("sidePanel", "toolbar", "startPage")
// is a main file ("content.xml") and the pictures and pages it names, kept
// per theme letter ("d" dark, "l" light) in one folder.
//
// With a download host set (NetworkSettings), each registered object is
// fetched once per run over HTTPS from
//     <host>/download/QXV/content/2.0.14/<letter>/<name>/<main file>
// on a thread of the downloader's own, into a staging folder
// "WebContent.tmp.N" of the per-user data folder (made exclusively, so two
// processes never share one). A complete download is announced from there
// and, when the downloader goes, moves into "WebContent/<letter>/<name>"
// (the older copy is moved aside first and only deleted once the new one is
// in place). A failed download is deleted and the per-user copy, else the
// installed data folder's "WebContent" copy, is announced. Without a host
// nothing is fetched and only those copies are announced.
//
// Every answer is untrusted: a transfer ends after 10 s without data, a
// body is at most 4 MiB, a resource at most 64 files, a file already in the
// resource is not asked for again, redirects are not followed, and only bare
// names (letters, digits, '.', '-', '_'; not "." or "..", tested after
// percent-decoding) are requested or stored.
//
// A local content folder set with SetContentFolder replaces all of this:
// <folder>/<name>/D/ and <folder>/<name>/L/ then hold the object's files
// for the dark and the light theme, and nothing is fetched.

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>

#include "Qira/Options/CommonUIOptions.h"
#include "bast/Error.h"

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

namespace Corvane::Qira {

class ResDownloader : public QObject {
    Q_OBJECT

public:
    static constexpr int kTransferTimeoutMs = 10'000;
    static constexpr long long kMaxBodySize = 4LL << 20;
    static constexpr int kMaxFilesPerResource = 64;

    struct Resource;
    struct File;

    static QSharedPointer<ResDownloader> GetInstance();
    ~ResDownloader() override;

    // Registers the object for both themes and starts its download; a name
    // registered before starts nothing. Empty texts throw ERR_WRONG_PARAM.
    void RegisterResource(const QString& contentObjectName, const QString& mainFileName);
    // replace false: the staged copies of the object are deleted instead of
    // stored when the downloader goes. An empty name throws ERR_WRONG_PARAM.
    void SetReplaceResources(const QString& contentObjectName, bool replace);

    // The local content folder; empty (the default) for the downloader.
    static QString GetContentFolder();
    static void SetContentFolder(const QString& folder);
    // The download host in use (NetworkSettings' "Network/DownloadHost").
    static QString GetNetworkHost();
    static void SetNetworkHost(const QString& host);

    // The staging folder of this run (native separators, trailing
    // separator); empty while nothing is downloaded.
    QString GetStagingPath() const { return stagingPath; }
    // Whether every registered object has been downloaded or has failed
    // (its announcement, if any, is on its way).
    bool IsSettled();

    // The references a main file or page names: first every `<img src="..."`
    // then every "<img>...</img>", letter case free, in order; those that
    // begin with prefix (case free) lose it. Empty texts throw.
    static QStringList ScanReferences(const QString& prefix, const QString& text);
    // Whether a relative path may be requested and stored (see above).
    static bool IsStorableName(const QString& relativePath);
    // "QNetworkReply::..." / "QSslError::..." for the enumerators of Qt 5,
    // the empty text for other values.
    static QString NetworkErrorName(int error);
    static QString SslErrorName(int error);

signals:
    void ResourcesUpdated(Corvane::Qira::UITheme theme, const QString& contentObjectName, const QString& mainFilePath);
    void Errors(const Corvane::Bast::Errors& errors);

protected slots:
    // A finished reply of the network access manager; runs on the
    // downloader's thread.
    void OnNetworkAccessManagerFinished(QNetworkReply* reply);

private:
    ResDownloader();

    void StartDownloads(const QString& name, const QString& mainFile);
    void OnSslErrors(QNetworkReply* reply, const QList<int>& errors);
    QNetworkReply* Get(const QString& url);
    void AnnounceFallback(UITheme theme, const QString& name, const QString& mainFile);
    void AnnounceLocal(UITheme theme, const QString& name, const QString& mainFile);
    void EmitErrors(const Bast::Errors& errors);

    QThread* thread = nullptr;
    QObject* netContext = nullptr;             // lives on the thread
    QNetworkAccessManager* manager = nullptr;  // child of netContext
    QString stagingPath;
    QList<std::shared_ptr<Resource>> resources;
    QSet<QString> registered;  // letter + name
    QMutex mutex;
};

}  // namespace Corvane::Qira
