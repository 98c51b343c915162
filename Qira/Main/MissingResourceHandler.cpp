#include "Qira/Main/MissingResourceHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <vector>
#include <memory>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/NetworkSettings.h"

namespace Corvane::Qira {

namespace {

constexpr const char* kFetchFn = "Corvane::Qira::MissingResourceHandler::GetMissingResource";

// One exchange as its caller and the network thread both see it.
struct Exchange {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool ok = false;
    int status = 0;
    QString error;
    QPointer<QNetworkReply> reply;  // touched on the network thread only
};

// Lives on the network thread with its access manager.
class NetworkWorker : public QObject {
public:
    void Start(const std::shared_ptr<Exchange>& ex, const QUrl& url, const QString& target, int timeoutMs, qint64 cap)
    {
        // Made on the network thread, where it is used.
        if (manager == nullptr) manager = new QNetworkAccessManager(this);
        auto finish = [ex](bool ok, int status, const QString& error) {
            std::lock_guard lock(ex->m);
            if (ex->done) return;
            ex->done = true;
            ex->ok = ok;
            ex->status = status;
            ex->error = error;
            ex->cv.notify_all();
        };
        auto file = std::make_shared<QSaveFile>(target);
        if (!file->open(QIODevice::WriteOnly)) {
            finish(false, 0, QStringLiteral("Cannot create %1: %2").arg(target, file->errorString()));
            return;
        }
        QNetworkRequest request(url);
        NetworkSettings::PrepareRequest(request, timeoutMs);
        QNetworkReply* reply = manager->get(request);
        ex->reply = reply;
        auto received = std::make_shared<qint64>(0);
        auto overCap = std::make_shared<bool>(false);
        auto statusOf = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
        connect(reply, &QNetworkReply::readyRead, reply, [reply, file, received, overCap, cap, statusOf] {
            const bool keep = statusOf() == 200;
            char buffer[8192];
            for (;;) {
                const qint64 n = reply->read(buffer, sizeof buffer);
                if (n <= 0) break;
                *received += n;
                if (*received > cap) {
                    *overCap = true;
                    reply->abort();
                    return;
                }
                if (keep && file->write(buffer, n) != n) {
                    reply->abort();
                    return;
                }
            }
        });
        connect(reply, &QNetworkReply::finished, reply, [reply, file, received, overCap, cap, finish, statusOf] {
            const int status = statusOf();
            bool ok = false;
            QString error;
            if (*overCap) {
                error = QStringLiteral("The answer is larger than the cap");
            } else if (reply->error() != QNetworkReply::NoError) {
                error = reply->errorString();
            } else if (status == 200) {
                char buffer[8192];
                bool written = true;
                for (qint64 n; (n = reply->read(buffer, sizeof buffer)) > 0;) {
                    *received += n;
                    written = written && *received <= cap && file->write(buffer, n) == n;
                }
                ok = written && file->commit();
                if (!ok)
                    error = *received > cap ? QStringLiteral("The answer is larger than the cap") : file->errorString();
            }
            if (!ok) file->cancelWriting();
            reply->deleteLater();
            finish(ok, status, error);
        });
    }

private:
    QNetworkAccessManager* manager = nullptr;
};

std::mutex& ThreadMutex()
{
    static std::mutex m;
    return m;
}
// All three under ThreadMutex.
QThread* gThread = nullptr;
NetworkWorker* gWorker = nullptr;
std::vector<std::weak_ptr<Exchange>> gActive;

void EndExchange(Exchange& ex, const QString& error)
{
    std::lock_guard lock(ex.m);
    if (ex.done) return;
    ex.done = true;
    ex.ok = false;
    ex.error = error;
    ex.cv.notify_all();
}

// Ends the network thread with the application object; callers still
// waiting are answered at once.
void StopNetworkThread()
{
    std::lock_guard lock(ThreadMutex());
    if (gThread == nullptr) return;
    if (gThread->isRunning() && gWorker != nullptr)
        QMetaObject::invokeMethod(
            gWorker, [] { delete gWorker; }, Qt::BlockingQueuedConnection);
    gWorker = nullptr;
    gThread->quit();
    gThread->wait();
    delete gThread;
    gThread = nullptr;
    for (const auto& weak : gActive)
        if (const auto ex = weak.lock()) EndExchange(*ex, QStringLiteral("The application ended"));
    gActive.clear();
}

// Runs f on the network thread, started at the first exchange (never
// without an application object). False when it cannot run.
bool Post(const std::shared_ptr<Exchange>& ex, std::function<void(NetworkWorker*)> f, bool start)
{
    std::lock_guard lock(ThreadMutex());
    if (gWorker == nullptr) {
        if (!start || QCoreApplication::instance() == nullptr) return false;
        gThread = new QThread;
        gThread->setObjectName(QStringLiteral("MissingResourceNetwork"));
        gThread->start();
        gWorker = new NetworkWorker;  // made here, then handed over
        gWorker->moveToThread(gThread);
        qAddPostRoutine(StopNetworkThread);
    }
    if (start) {
        std::erase_if(gActive, [](const std::weak_ptr<Exchange>& w) { return w.expired(); });
        gActive.push_back(ex);
    }
    NetworkWorker* worker = gWorker;
    QMetaObject::invokeMethod(
        worker, [worker, f = std::move(f)] { f(worker); }, Qt::QueuedConnection);
    return true;
}

}  // namespace

MissingResourceHandler& MissingResourceHandler::GetInstance()
{
    static MissingResourceHandler handler;
    return handler;
}

bool MissingResourceHandler::IsFetchableName(const QString& name)
{
    if (name.isEmpty()) return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = n.split(QLatin1Char('/'));
    if (parts.first().size() >= 2 && parts.first().at(1) == QLatin1Char(':')) return false;
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

void MissingResourceHandler::SetLimits(int milliseconds, long long maxBodySize)
{
    std::lock_guard lock(mutex);
    timeoutMs = milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
    maxBody = maxBodySize > 0 ? maxBodySize : kMaxBodySize;
}

void MissingResourceHandler::ForgetFailures()
{
    std::lock_guard lock(mutex);
    failed.clear();
}

bool MissingResourceHandler::GetMissingResource(const std::wstring& relativePath)
{
    std::lock_guard lock(mutex);
    try {
        return Fetch(QString::fromStdWString(relativePath));
    } catch (...) {
        LogMessage(LOG_AT(kFetchFn), QStringLiteral("Some unknown exception is caught"));
        return false;
    }
}

bool MissingResourceHandler::GetMissingResource(const std::string& relativePathUtf8)
{
    return GetMissingResource(QString::fromUtf8(relativePathUtf8.c_str()).toStdWString());
}

bool MissingResourceHandler::Fetch(const QString& rawName)
{
    if (!IsFetchableName(rawName)) return false;
    QString name = rawName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (failed.contains(name)) return false;
    const QString host = NetworkSettings::Get().downloadHost;
    if (host.isEmpty()) return false;
    const QUrl url = NetworkSettings::ServerUrl(host, QStringLiteral("/download/") + name);
    if (!url.isValid()) {
        failed.insert(name);
        return false;
    }
    // The per-user folder is the application's own and made in full; below
    // it one level only: a name from a document never builds a tree of
    // folders.
    const QString base = GetAppDataDirPath(false);
    QDir().mkpath(base);
    const QString target = base + QLatin1Char('/') + name;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        LogMessage(LOG_AT(kFetchFn), QStringLiteral("Cannot create folder %1").arg(QDir::toNativeSeparators(folder)));
        failed.insert(name);
        return false;
    }
    auto ex = std::make_shared<Exchange>();
    const int timeout = timeoutMs;
    const qint64 cap = maxBody;
    if (!Post(
            ex, [ex, url, target, timeout, cap](NetworkWorker* w) { w->Start(ex, url, target, timeout, cap); }, true))
        return false;
    std::unique_lock lock(ex->m);
    // The transfer time-out ends a silent exchange; the deadline is a last
    // guard for one that trickles.
    const auto deadline = std::chrono::milliseconds(static_cast<long long>(timeout) * 4 + 2000);
    if (!ex->cv.wait_for(lock, deadline, [&] { return ex->done; })) {
        lock.unlock();
        Post(
            ex,
            [ex](NetworkWorker*) {
                if (ex->reply) ex->reply->abort();
            },
            false);
        lock.lock();
        ex->cv.wait_for(lock, std::chrono::seconds(10), [&] { return ex->done; });
        if (!ex->done) ex->error = QStringLiteral("The exchange did not end");
        ex->done = true;
        ex->ok = false;
    }
    if (ex->ok) return true;
    failed.insert(name);
    if (ex->status != 0 && ex->status != 200) return false;  // the server's answer: nothing to log
    LogMessage(LOG_AT(kFetchFn), QStringLiteral("Some unknown exception is caught"));
    LogMessage(QString(), QStringLiteral("%1: %2").arg(url.toString(), ex->error));
    return false;
}

}  // namespace Corvane::Qira
