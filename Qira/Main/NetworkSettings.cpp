#include "Qira/Main/NetworkSettings.h"

#include <QFileInfo>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <mutex>
#include <optional>

#include "Qira/Common/Common.h"
#include "Qira/Options/XmlSettings.h"

namespace Corvane::Qira {

namespace {

std::mutex& SettingsMutex()
{
    static std::mutex m;
    return m;
}

std::optional<NetworkSettingsValues>& Current()
{
    static std::optional<NetworkSettingsValues> values;
    return values;
}

QString HostName(const QString& host)
{
    const int colon = host.indexOf(QLatin1Char(':'));
    return colon < 0 ? host : host.left(colon);
}

}  // namespace

NetworkSettingsValues NetworkSettings::Get()
{
    std::lock_guard lock(SettingsMutex());
    if (!Current()) {
        QString path;
        try {
            path = GetDefaultPath();
        } catch (...) {
        }
        Current() = path.isEmpty() ? NetworkSettingsValues() : Load(path);
    }
    return *Current();
}

void NetworkSettings::Set(const NetworkSettingsValues& values)
{
    std::lock_guard lock(SettingsMutex());
    Current() = values;
}

void NetworkSettings::Reset()
{
    std::lock_guard lock(SettingsMutex());
    Current().reset();
}

NetworkSettingsValues NetworkSettings::Load(const QString& path)
{
    NetworkSettingsValues v;
    if (path.isEmpty() || !QFileInfo(path).isFile()) return v;
    try {
        XmlSettings s(path);
        v.downloadHost = s.Value(QStringLiteral("Network/DownloadHost")).toString().trimmed();
        v.notificationHost = s.Value(QStringLiteral("Network/NotificationHost")).toString().trimmed();
        v.makerSiteHost = s.Value(QStringLiteral("Network/MakerSiteHost")).toString().trimmed();
        v.caFile = s.Value(QStringLiteral("Network/CAFile")).toString();
        v.allowLoopbackHttp = s.Value(QStringLiteral("Network/AllowLoopbackHttp"), false).toBool();
    } catch (...) {
        return NetworkSettingsValues();
    }
    return v;
}

QString NetworkSettings::GetDefaultPath() { return GetAppDataDirPath(true) + QStringLiteral("Options.Network.xml"); }

bool NetworkSettings::IsValidHost(const QString& host)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})(:([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = re.match(host);
    if (!m.hasMatch()) return false;
    if (m.capturedLength(3) > 0) {
        const int port = m.captured(3).toInt();
        if (port < 1 || port > 65535) return false;
    }
    return true;
}

QUrl NetworkSettings::ServerUrl(const QString& host, const QString& path, const QString& query)
{
    if (host.isEmpty() || !IsValidHost(host)) return QUrl();
    const bool plain = Get().allowLoopbackHttp && HostName(host) == QLatin1String("127.0.0.1");
    QUrl url;
    url.setScheme(plain ? QStringLiteral("http") : QStringLiteral("https"));
    url.setAuthority(host, QUrl::StrictMode);
    url.setPath(path, QUrl::DecodedMode);
    if (!query.isEmpty()) url.setQuery(query, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

void NetworkSettings::PrepareRequest(QNetworkRequest& request, int timeoutMs)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(timeoutMs);
    if (request.url().scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        const QString caFile = Get().caFile;
        if (!caFile.isEmpty()) {
            QList<QSslCertificate> cas = ssl.caCertificates();
            cas += QSslCertificate::fromPath(caFile, QSsl::Pem);
            ssl.setCaCertificates(cas);
        }
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(ssl);
    }
}

bool NetworkSettings::IsSiteLink(const QString& link, const QString& siteHost)
{
    if (siteHost.isEmpty()) return false;
    for (const char* scheme : {"http://", "https://"}) {
        const QString start = QString::fromLatin1(scheme) + siteHost;
        if (!link.startsWith(start, Qt::CaseInsensitive)) continue;
        if (link.size() == start.size() || link.at(start.size()) == QLatin1Char('/')) return true;
    }
    return false;
}

}  // namespace Corvane::Qira
