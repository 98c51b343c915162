#include "Qira/Dialogs/ResDownloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QSslError>
#include <QThread>
#include <QUrl>

#include <vector>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/NetworkSettings.h"

namespace Corvane::Qira {

namespace {

constexpr const char* kContentPath = "/download/QXV/content/2.0.14/";
constexpr const char* kOverCap = "tavroOverCap";

QString& Folder()
{
    static QString folder;
    return folder;
}

QString Letter(UITheme theme) { return theme == UITheme::Dark ? QStringLiteral("d") : QStringLiteral("l"); }

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

QString UserDataFolder()
{
    const QString dir = GetAppDataDirPath(false);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/');
}

bool IsTextFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix == QLatin1String("xml");
}

bool IsEmptyFolder(const QString& path)
{
    const QDir dir(path);
    return dir.exists() &&
           dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

Bast::Errors Record(const QString& code, const char* fn, const QString& data = QString())
{
    return Bast::Errors(Bast::ErrorInfo(code.toStdString()), fn, __LINE__, data.toStdWString());
}

}  // namespace

// --- files and resources -----------------------------------------------------

struct ResDownloader::File {
    QPointer<QNetworkReply> reply;  // set while the file is downloaded
    bool downloading = false;
    QString relativePath;
    std::vector<File> deps;

    // The file, this one or a dependency, that r downloads; depth first.
    File* FindFile(const QNetworkReply* r)
    {
        if (downloading && reply == r) return this;
        for (File& d : deps)
            if (File* f = d.FindFile(r)) return f;
        return nullptr;
    }
    bool IsComplete() const
    {
        if (downloading) return false;
        for (const File& d : deps)
            if (!d.IsComplete()) return false;
        return true;
    }
    bool Exists(const QString& home) const
    {
        if (downloading || !QFileInfo::exists(Native(home + relativePath))) return false;
        for (const File& d : deps)
            if (!d.Exists(home)) return false;
        return true;
    }
    void Release()
    {
        if (reply) reply->deleteLater();
        reply = nullptr;
        downloading = false;
    }

    // Handles the finished reply of this file: a body that is whole and
    // fits is stored under home, and the references of a text file are
    // returned. A failed download is released and raised.
    QStringList ProcessReply(QNetworkReply* finished, const QString& homeUrl, const QString& home)
    {
        static constexpr const char* fn = "Corvane::Qira::ResDownloader::OnNetworkAccessManagerFinished";
        const QString url = finished->url().toString();
        QStringList refs;
        if (finished->property(kOverCap).toBool()) {
            Release();
            LogMessage(LOG_AT(fn),
                       QStringLiteral("Download of %1 failed: %2")
                           .arg(url, QStringLiteral("the answer is larger than %1 bytes").arg(kMaxBodySize)));
            CORVANE_THROW(ERR_NET_REQUEST, fn, url.toStdWString());
        }
        if (finished->error() != QNetworkReply::NoError) {
            const int code = finished->error();
            const QString text = finished->errorString();
            Release();
            LogMessage(LOG_AT(fn),
                       QStringLiteral("Download of %1 failed: %2").arg(url, text));
            throw Record(NetworkErrorName(code), fn, url);
        }
        const int status = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString relative = url.startsWith(homeUrl) ? url.mid(homeUrl.size()) : QString();
        const QString decoded = QUrl::fromPercentEncoding(relative.toUtf8());
        if (status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308) {
            LogMessage(LOG_AT(fn), QStringLiteral("URL %1 was redirected").arg(url));
        } else if (status != 200) {
            LogMessage(LOG_AT(fn), QStringLiteral("Download of %1 failed: %2").arg(url).arg(status));
        } else if (relative.isEmpty() || !IsStorableName(decoded)) {
            LogMessage(
                LOG_AT(fn),
                QStringLiteral("URL %1 refers to an object outside of the \"home\" directory %2").arg(url, homeUrl));
        } else {
            QByteArray body = finished->readAll();
            const QString path = Native(home + decoded);
            QSaveFile out(path);
            if (!QDir().mkpath(home) || !out.open(QIODevice::WriteOnly)) {
                LogMessage(LOG_AT(fn),
                           QStringLiteral("Can not open file %1 for writing: %2").arg(path, out.errorString()));
            } else {
                if (IsTextFile(decoded)) {
                    // An empty page or index is refused (and not stored):
                    // it must never replace a copy that works.
                    const QString text = QString::fromUtf8(body);
                    refs = ScanReferences(homeUrl, text);
                    body = text.toUtf8();
                }
                if (out.write(body) != body.size() || !out.commit())
                    LogMessage(LOG_AT(fn),
                               QStringLiteral("Can not open file %1 for writing: %2").arg(path, out.errorString()));
            }
        }
        Release();
        return refs;
    }
};

struct ResDownloader::Resource {
    UITheme theme = UITheme::Dark;
    QString name;
    QString baseFolder;
    QString mainFile;
    QString homeUrl;
    File main;
    bool download = false;
    bool replace = false;
    bool discard = false;
    bool failed = false;
    int files = 1;
    QSet<QString> known;  // relative paths already part of the resource
    QString stagingPath;

    File* FindFile(const QNetworkReply* r) { return main.FindFile(r); }
    // ProcessReply of the file that reply downloads (nothing when none
    // does); a failure leaves the resource failed and discarded, and is
    // raised.
    QStringList ProcessReply(QNetworkReply* reply)
    {
        if (reply == nullptr)
            CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::ResDownloader::Resource::ProcessReply");
        File* file = FindFile(reply);
        if (file == nullptr) return QStringList();
        try {
            return file->ProcessReply(reply, homeUrl, Home());
        } catch (...) {
            failed = true;
            discard = true;
            replace = false;
            throw;
        }
    }

    QString Home() const { return Native(baseFolder + Letter(theme) + QLatin1Char('/') + name + QLatin1Char('/')); }
    QString GetMainFilePath() const { return Native(Home() + mainFile); }

    // A stored copy: its files read from disk, each once, at most
    // kMaxFilesPerResource; a name that could not be stored makes the copy
    // unusable.
    bool ReadFromDisk()
    {
        main.relativePath = mainFile;
        known.insert(mainFile);
        bool usable = true;
        std::vector<File*> pending{&main};
        while (!pending.empty() && usable) {
            File* f = pending.back();
            pending.pop_back();
            const QString path = Native(Home() + f->relativePath);
            if (!IsTextFile(path)) continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                LogMessage(
                    LOG_AT("Corvane::Qira::ResDownloader::File::File"),
                    QStringLiteral("File %1 does not exist or cannot be open: %2").arg(path, file.errorString()));
                continue;
            }
            if (file.size() > kMaxBodySize) return false;
            // An empty text file throws: this copy is not used.
            const QString text = QString::fromUtf8(file.readAll());
            for (const QString& ref : ScanReferences(Home(), text)) {
                const QString decoded = QUrl::fromPercentEncoding(ref.toUtf8());
                if (!IsStorableName(decoded)) {
                    usable = false;
                    break;
                }
                if (known.contains(decoded)) continue;
                if (++files > kMaxFilesPerResource) {
                    usable = false;
                    break;
                }
                known.insert(decoded);
                File dep;
                dep.relativePath = decoded;
                f->deps.push_back(std::move(dep));
            }
            for (File& d : f->deps) pending.push_back(&d);
        }
        return usable && main.Exists(Home());
    }

    ~Resource()
    {
        if (!download) return;
        static constexpr const char* fn = "Corvane::Qira::ResDownloader::Resource::~Resource";
        const QString home = Home();
        // Only a whole copy replaces the stored one, whatever a reader asked
        // for while it was still downloading or after it had failed.
        if (replace && !failed && main.IsComplete() && main.Exists(home)) {
            const QString data = UserDataFolder();
            const QString parent = Native(data + QStringLiteral("WebContent/") + Letter(theme) + QLatin1Char('/'));
            const QString target = Native(parent + name);
            if (!QDir().mkpath(parent)) {
                LogMessage(LOG_AT(fn), QStringLiteral("Cannot create folder %1").arg(parent));
            } else if (QFileInfo::exists(home)) {
                // The older copy goes aside first and comes back when the
                // new one cannot take its place.
                QString aside;
                bool ready = true;
                if (QFileInfo::exists(target)) {
                    for (int n = 0; n < 1000 && aside.isEmpty(); ++n) {
                        const QString candidate = target + QStringLiteral(".old.%1").arg(n);
                        if (!QFileInfo::exists(candidate)) aside = candidate;
                    }
                    if (aside.isEmpty() || !QDir().rename(target, aside)) {
                        LogMessage(LOG_AT(fn), QStringLiteral("Directory %1 exists and cannot be removed").arg(target));
                        ready = false;
                    }
                }
                if (ready && !QDir().rename(home, target)) {
                    LogMessage(LOG_AT(fn), QStringLiteral("Cannot rename %1 to %2").arg(home, target));
                    if (!aside.isEmpty()) QDir().rename(aside, target);
                    aside.clear();
                }
                if (!aside.isEmpty()) QDir(aside).removeRecursively();
            }
        }
        if (QFileInfo::exists(home)) QDir(home).removeRecursively();
    }
};

// --- the downloader ------------------------------------------------------------

QSharedPointer<ResDownloader> ResDownloader::GetInstance()
{
    static QWeakPointer<ResDownloader> alive;
    QSharedPointer<ResDownloader> d = alive.toStrongRef();
    if (!d) {
        d = QSharedPointer<ResDownloader>(new ResDownloader);
        alive = d;
    }
    return d;
}

QString ResDownloader::GetContentFolder() { return Folder(); }
void ResDownloader::SetContentFolder(const QString& folder) { Folder() = folder; }
QString ResDownloader::GetNetworkHost() { return NetworkSettings::Get().downloadHost; }

void ResDownloader::SetNetworkHost(const QString& host)
{
    NetworkSettingsValues v = NetworkSettings::Get();
    v.downloadHost = host;
    NetworkSettings::Set(v);
}

ResDownloader::ResDownloader()
{
    qRegisterMetaType<UITheme>("Corvane::Qira::UITheme");
    qRegisterMetaType<Bast::Errors>("Corvane::Bast::Errors");
    const QString host = GetNetworkHost();
    if (!Folder().isEmpty() || host.isEmpty() || !NetworkSettings::IsValidHost(host)) return;
    // The staging folder, made exclusively: a folder another process made
    // first is never shared.
    const QString data = UserDataFolder();
    for (int n = 0; n < 10'000; ++n) {
        const QString candidate = data + QStringLiteral("WebContent.tmp.%1").arg(n);
        if (QFileInfo::exists(candidate)) continue;
        if (QDir().mkdir(candidate)) {
            stagingPath = Native(candidate + QLatin1Char('/'));
            break;
        }
    }
    if (stagingPath.isEmpty()) {
        LogMessage(LOG_AT("Corvane::Qira::ResDownloader::ResDownloader"),
                   QStringLiteral("Cannot create folder %1").arg(Native(data + QStringLiteral("WebContent.tmp"))));
        return;
    }
    thread = new QThread;
    thread->setObjectName(QStringLiteral("ResDownloader"));
    netContext = new QObject;
    netContext->moveToThread(thread);
    thread->start(QThread::InheritPriority);
}

ResDownloader::~ResDownloader()
{
    if (thread != nullptr) {
        if (thread->isRunning()) {
            QObject* context = netContext;
            QMetaObject::invokeMethod(
                context,
                [context] {
                    context->blockSignals(true);
                    delete context;  // the manager and its replies with it
                },
                Qt::BlockingQueuedConnection);
        } else {
            delete netContext;
        }
        netContext = nullptr;
        manager = nullptr;
        thread->quit();
        thread->wait();
        delete thread;
    }
    QList<std::shared_ptr<Resource>> released;
    {
        QMutexLocker lock(&mutex);
        released.swap(resources);
    }
    released.clear();
    if (!stagingPath.isEmpty()) {
        for (const char* letter : {"d", "l"}) {
            const QString folder = stagingPath + QLatin1String(letter);
            if (IsEmptyFolder(folder)) QDir().rmdir(folder);
        }
        if (IsEmptyFolder(stagingPath)) QDir().rmdir(stagingPath);
    }
}

void ResDownloader::RegisterResource(const QString& name, const QString& mainFile)
{
    static constexpr const char* fn = "Corvane::Qira::ResDownloader::RegisterResource";
    if (name.isEmpty() || mainFile.isEmpty())
        CORVANE_THROW(ERR_WRONG_PARAM, fn, name.isEmpty() ? L"1" : L"0", mainFile.isEmpty() ? L"1" : L"0");
    // Names become folder names and address parts: bare names only.
    if (!IsStorableName(name) || !IsStorableName(mainFile)) CORVANE_THROW(ERR_WRONG_PARAM, fn, L"0", L"0");
    QList<UITheme> fresh;
    {
        QMutexLocker lock(&mutex);
        for (UITheme theme : {UITheme::Dark, UITheme::Light}) {
            const QString key = Letter(theme) + name;
            if (registered.contains(key)) continue;
            registered.insert(key);
            fresh << theme;
        }
    }
    if (fresh.isEmpty()) return;
    if (!Folder().isEmpty()) {
        for (UITheme theme : fresh) AnnounceLocal(theme, name, mainFile);
        return;
    }
    if (netContext == nullptr) {
        QMutexLocker lock(&mutex);
        for (UITheme theme : fresh) AnnounceFallback(theme, name, mainFile);
        return;
    }
    QMetaObject::invokeMethod(
        netContext, [this, name, mainFile] { StartDownloads(name, mainFile); }, Qt::QueuedConnection);
}

void ResDownloader::SetReplaceResources(const QString& name, bool replace)
{
    if (name.isEmpty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::ResDownloader::SetReplaceResources");
    QMutexLocker lock(&mutex);
    for (const auto& r : resources) {
        if (r->name != name) continue;
        r->replace = replace;
        if (!replace) r->discard = true;
    }
}

bool ResDownloader::IsSettled()
{
    QMutexLocker lock(&mutex);
    if (netContext == nullptr || !Folder().isEmpty()) return true;
    if (resources.size() < registered.size()) return false;
    for (const auto& r : resources)
        if (!r->main.IsComplete()) return false;
    return true;
}

QNetworkReply* ResDownloader::Get(const QString& url)
{
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    NetworkSettings::PrepareRequest(request, kTransferTimeoutMs);
    QNetworkReply* reply = manager->get(request);
    connect(reply, &QNetworkReply::sslErrors, netContext, [this, reply](const QList<QSslError>& errors) {
        QList<int> codes;
        for (const QSslError& e : errors) codes << static_cast<int>(e.error());
        OnSslErrors(reply, codes);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBodySize || total > kMaxBodySize) {
            reply->setProperty(kOverCap, true);
            reply->abort();
        }
    });
    return reply;
}

void ResDownloader::StartDownloads(const QString& name, const QString& mainFile)
{
    QMutexLocker lock(&mutex);
    if (manager == nullptr) {
        // Made on the downloader's thread, where it is used.
        manager = new QNetworkAccessManager(netContext);
        connect(manager, &QNetworkAccessManager::finished, netContext,
                [this](QNetworkReply* reply) { OnNetworkAccessManagerFinished(reply); });
    }
    const QUrl base = NetworkSettings::ServerUrl(GetNetworkHost(), QString::fromLatin1(kContentPath));
    for (UITheme theme : {UITheme::Dark, UITheme::Light}) {
        bool known = false;
        for (const auto& r : resources) known = known || (r->theme == theme && r->name == name);
        if (known) continue;
        if (!base.isValid()) {
            AnnounceFallback(theme, name, mainFile);
            continue;
        }
        const QString url = base.toString() + Letter(theme) + QLatin1Char('/') + name + QLatin1Char('/') + mainFile;
        auto r = std::make_shared<Resource>();
        r->theme = theme;
        r->name = name;
        r->baseFolder = stagingPath;
        r->mainFile = mainFile;
        r->download = true;
        r->homeUrl = QUrl(url, QUrl::TolerantMode).adjusted(QUrl::RemoveFilename).toString();
        r->main.relativePath = mainFile;
        r->known.insert(mainFile);
        r->main.reply = Get(url);
        r->main.downloading = true;
        resources << r;
    }
}

void ResDownloader::EmitErrors(const Bast::Errors& errors) { emit Errors(errors); }

void ResDownloader::OnSslErrors(QNetworkReply* reply, const QList<int>& codes)
{
    static constexpr const char* fn = "Corvane::Qira::ResDownloader::OnSslErrors";
    if (codes.isEmpty()) return;
    QMutexLocker lock(&mutex);
    Bast::Errors errors;
    for (int code : codes) {
        const Bast::Errors one = Record(SslErrorName(code), fn);
        errors.insert(errors.end(), one.begin(), one.end());
    }
    for (const auto& r : resources) {
        if (r->FindFile(reply) == nullptr) continue;
        r->discard = true;
        r->failed = true;
        r->replace = false;
        break;
    }
    LogMessage(LOG_AT(fn), ErrorsToQString(errors));
    EmitErrors(errors);
}

void ResDownloader::OnNetworkAccessManagerFinished(QNetworkReply* reply)
{
    static constexpr const char* fn = "Corvane::Qira::ResDownloader::OnNetworkAccessManagerFinished";
    if (reply == nullptr) return;
    QMutexLocker lock(&mutex);
    std::shared_ptr<Resource> r;
    File* file = nullptr;
    for (const auto& candidate : resources) {
        file = candidate->FindFile(reply);
        if (file != nullptr) {
            r = candidate;
            break;
        }
    }
    if (!r) {
        reply->deleteLater();
        return;
    }
    const QString home = r->Home();
    QStringList refs;
    try {
        refs = r->ProcessReply(reply);
        for (const QString& ref : refs) {
            if (ref.isEmpty()) {
                // A reference to nothing is refused, and so is the rest of
                // this file's list; the resource goes on with what it has.
                EmitErrors(Bast::Errors(ToErrorInfo(ERR_WRONG_PARAM),
                                        "Corvane::Qira::ResDownloader::Resource::File::AddDep", __LINE__, L"0", L"1"));
                break;
            }
            const QString name = QUrl::fromPercentEncoding(ref.toUtf8());
            if (!IsStorableName(name)) {
                // Neither requested nor stored; the resource cannot be whole.
                LogMessage(LOG_AT(fn), QStringLiteral("URL %1 refers to an object outside of the \"home\" directory %2")
                                           .arg(r->homeUrl + ref, r->homeUrl));
                r->failed = true;
                continue;
            }
            if (r->known.contains(name)) continue;  // fetched once, whatever names it again
            if (r->files >= kMaxFilesPerResource) {
                LogMessage(LOG_AT(fn), QStringLiteral("Download of %1 failed: %2")
                                           .arg(r->homeUrl + ref, QStringLiteral("too many files")));
                r->failed = true;
                continue;
            }
            ++r->files;
            r->known.insert(name);
            File dep;
            dep.relativePath = name;
            dep.reply = Get(r->homeUrl + QString::fromLatin1(QUrl::toPercentEncoding(name)));
            dep.downloading = true;
            file->deps.push_back(std::move(dep));
        }
    } catch (const Bast::Errors& e) {
        file->Release();
        r->failed = true;
        r->discard = true;
        r->replace = false;
        EmitErrors(e);
    } catch (const std::exception& e) {
        file->Release();
        r->failed = true;
        r->discard = true;
        r->replace = false;
        EmitErrors(Bast::Errors(Bast::ErrorInfo::FromStdException(e), fn, __LINE__));
    } catch (...) {
        file->Release();
        r->failed = true;
        r->discard = true;
        r->replace = false;
        EmitErrors(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__));
    }
    if (!r->main.IsComplete()) return;
    if (!r->failed && r->main.Exists(home)) {
        r->replace = true;
        emit ResourcesUpdated(r->theme, r->name, r->GetMainFilePath());
        return;
    }
    r->replace = false;
    r->discard = true;
    AnnounceFallback(r->theme, r->name, r->mainFile);
}

void ResDownloader::AnnounceFallback(UITheme theme, const QString& name, const QString& mainFile)
{
    const QString bases[] = {UserDataFolder() + QStringLiteral("WebContent/"),
                             GetLibraryDataDirPath() + QStringLiteral("WebContent/")};
    for (const QString& base : bases) {
        try {
            Resource lookup;
            lookup.theme = theme;
            lookup.name = name;
            lookup.baseFolder = base;
            lookup.mainFile = mainFile;
            if (!lookup.ReadFromDisk()) continue;
            const QString path = lookup.GetMainFilePath();
            if (QThread::currentThread() == thread) {
                emit ResourcesUpdated(theme, name, path);
            } else {
                QMetaObject::invokeMethod(
                    this, [this, theme, name, path] { emit ResourcesUpdated(theme, name, path); },
                    Qt::QueuedConnection);
            }
            return;
        } catch (const Bast::Errors& e) {
            EmitErrors(e);
        } catch (...) {
            EmitErrors(
                Bast::Errors(ToErrorInfo(ERR_UNKNOWN), "Corvane::Qira::ResDownloader::AnnounceFallback", __LINE__));
        }
    }
}

void ResDownloader::AnnounceLocal(UITheme theme, const QString& name, const QString& mainFile)
{
    const QString path = QDir(Folder()).filePath(name + QLatin1Char('/') +
                                                 (theme == UITheme::Light ? QStringLiteral("L") : QStringLiteral("D")) +
                                                 QLatin1Char('/') + mainFile);
    if (!QFileInfo(path).isFile()) return;
    QMetaObject::invokeMethod(
        this, [this, theme, name, path] { emit ResourcesUpdated(theme, name, path); }, Qt::QueuedConnection);
}

// --- scanning and names ----------------------------------------------------------

QStringList ResDownloader::ScanReferences(const QString& prefix, const QString& text)
{
    static constexpr const char* fn = "Corvane::Qira::ResDownloader::Resource::File::ReadFile";
    if (prefix.isEmpty() || text.isEmpty())
        CORVANE_THROW(ERR_WRONG_PARAM, fn, prefix.isEmpty() ? L"1" : L"0", text.isEmpty() ? L"1" : L"0");
    QStringList refs;
    const std::pair<QString, QString> pairs[] = {
        {QStringLiteral("<img src=\""), QStringLiteral("\"")},
        {QStringLiteral("<img>"), QStringLiteral("</img>")},
    };
    for (const auto& [open, close] : pairs) {
        int from = 0;
        for (;;) {
            const int at = text.indexOf(open, from, Qt::CaseInsensitive);
            if (at < 0) break;
            const int start = at + open.size();
            const int end = text.indexOf(close, start, Qt::CaseInsensitive);
            refs << (end < 0 ? text.mid(start) : text.mid(start, end - start));
            if (end < 0) break;
            from = end;
            if (refs.size() > 4 * kMaxFilesPerResource) break;  // a hostile page names no more
        }
    }
    for (QString& ref : refs)
        if (ref.startsWith(prefix, Qt::CaseInsensitive)) ref.remove(0, prefix.size());
    return refs;
}

bool ResDownloader::IsStorableName(const QString& path)
{
    if (path.isEmpty() || path.size() > 200 || path == QLatin1String(".") || path == QLatin1String("..")) return false;
    for (const QChar c : path) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '-' || u == '_';
        if (!ok) return false;
    }
    return true;
}

QString ResDownloader::NetworkErrorName(int error)
{
    const QMetaEnum e = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    const char* key = e.valueToKey(error);
    return key == nullptr ? QString() : QStringLiteral("QNetworkReply::") + QLatin1String(key);
}

QString ResDownloader::SslErrorName(int error)
{
    static const std::pair<QSslError::SslError, const char*> names[] = {
        {QSslError::NoError, "NoError"},
        {QSslError::UnableToGetIssuerCertificate, "UnableToGetIssuerCertificate"},
        {QSslError::UnableToDecryptCertificateSignature, "UnableToDecryptCertificateSignature"},
        {QSslError::UnableToDecodeIssuerPublicKey, "UnableToDecodeIssuerPublicKey"},
        {QSslError::CertificateSignatureFailed, "CertificateSignatureFailed"},
        {QSslError::CertificateNotYetValid, "CertificateNotYetValid"},
        {QSslError::CertificateExpired, "CertificateExpired"},
        {QSslError::InvalidNotBeforeField, "InvalidNotBeforeField"},
        {QSslError::InvalidNotAfterField, "InvalidNotAfterField"},
        {QSslError::SelfSignedCertificate, "SelfSignedCertificate"},
        {QSslError::SelfSignedCertificateInChain, "SelfSignedCertificateInChain"},
        {QSslError::UnableToGetLocalIssuerCertificate, "UnableToGetLocalIssuerCertificate"},
        {QSslError::UnableToVerifyFirstCertificate, "UnableToVerifyFirstCertificate"},
        {QSslError::CertificateRevoked, "CertificateRevoked"},
        {QSslError::InvalidCaCertificate, "InvalidCaCertificate"},
        {QSslError::PathLengthExceeded, "PathLengthExceeded"},
        {QSslError::InvalidPurpose, "InvalidPurpose"},
        {QSslError::CertificateUntrusted, "CertificateUntrusted"},
        {QSslError::CertificateRejected, "CertificateRejected"},
        {QSslError::SubjectIssuerMismatch, "SubjectIssuerMismatch"},
        {QSslError::AuthorityIssuerSerialNumberMismatch, "AuthorityIssuerSerialNumberMismatch"},
        {QSslError::NoPeerCertificate, "NoPeerCertificate"},
        {QSslError::HostNameMismatch, "HostNameMismatch"},
        {QSslError::NoSslSupport, "NoSslSupport"},
        {QSslError::CertificateBlacklisted, "CertificateBlacklisted"},
        {QSslError::UnspecifiedError, "UnspecifiedError"},
    };
    for (const auto& [value, name] : names)
        if (static_cast<int>(value) == error) return QStringLiteral("QSslError::") + QLatin1String(name);
    return QString();
}

}  // namespace Corvane::Qira
