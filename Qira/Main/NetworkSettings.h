#pragma once
// The program's network settings, kept in "Options.Network.xml" in the
// per-user data folder: the hosts of the maker's download server
// ("Network/DownloadHost"), notification server ("Network/NotificationHost")
// and web site ("Network/MakerSiteHost"), each "name" or "name:port" and
// empty by default, which turns the feature that uses it off (no request,
// no socket); "Network/CAFile", a PEM file of further trusted authorities;
// "Network/AllowLoopbackHttp", which lets the host 127.0.0.1 be reached by
// plain HTTP (checks run such a server). Every other address is HTTPS.
//
// Requests made from these settings follow no redirect, send and keep no
// cookies and no credentials, and end after a time without data.

#include <QString>

class QNetworkRequest;
class QUrl;

namespace Corvane::Qira {

struct NetworkSettingsValues {
    QString downloadHost;
    QString notificationHost;
    QString makerSiteHost;
    QString caFile;
    bool allowLoopbackHttp = false;
};

class NetworkSettings {
public:
    // The values in use: read from the settings file at the first call,
    // unless Set gave others. Safe to call from any thread.
    static NetworkSettingsValues Get();
    // Replaces the values in use (the file stays as it is).
    static void Set(const NetworkSettingsValues& values);
    // The next Get reads the file again.
    static void Reset();

    // Never throws; a missing or damaged file gives the defaults.
    static NetworkSettingsValues Load(const QString& path);
    static QString GetDefaultPath();

    // Whether a host setting is "name" or "name:port" (letters, digits,
    // '.' and '-'; a port of 1 to 65535).
    static bool IsValidHost(const QString& host);
    // The address of path (decoded form; percent-encoded as needed) and
    // query on host: https, or http for 127.0.0.1 while allowed. Invalid
    // (empty) when the host is empty or not a valid host.
    static QUrl ServerUrl(const QString& host, const QString& path, const QString& query = QString());
    // No redirects, cookies or credentials; a time-out of timeoutMs without
    // data; the system's authorities plus the CA file.
    static void PrepareRequest(QNetworkRequest& request, int timeoutMs);
    // Whether link is "http://" or "https://", the site host (letter case
    // free), then the end or "/". An empty site host refuses every link.
    static bool IsSiteLink(const QString& link, const QString& siteHost);
};

}  // namespace Corvane::Qira
