#pragma once
// The application's answer to a library that misses a resource file in every
// data folder: fetching it by name from the maker's download server into the
// per-user data folder. The server is a setting (NetworkSettings) that is
// empty by default, which turns fetching off.
//
// Callers are the libraries' threads (renderers, document opening); each call
// blocks until its exchange has ended. The exchanges run on one network
// thread of the handler's own; fetches are served one at a time. The body is
// written to a temporary file beside the target and renamed over it only
// after a complete answer 200 within the size cap; a name that failed is
// not asked for again in this run.

#include <QSet>
#include <QString>

#include <mutex>
#include <string>

#include "bast/Dirs.h"

namespace Corvane::Qira {

class MissingResourceHandler final : public Bast::MissingResourceHandler {
public:
    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr long long kMaxBodySize = 64LL << 20;

    bool GetMissingResource(const std::wstring& relativePath) override;
    bool GetMissingResource(const std::string& relativePathUtf8) override;

    // The one instance handed to the libraries.
    static MissingResourceHandler& GetInstance();

    // Whether a name may be fetched: relative, parts split by '/' or '\',
    // none empty, "." or "..", no drive prefix, no control characters.
    static bool IsFetchableName(const QString& name);
    // The time without data after which an exchange is given up, and the
    // largest body taken (checks use small ones); 0 restores a default.
    void SetLimits(int timeoutMs, long long maxBodySize);
    // Forgets the names that failed (checks start afresh).
    void ForgetFailures();

private:
    bool Fetch(const QString& name);

    std::mutex mutex;
    QSet<QString> failed;
    int timeoutMs = kDefaultTimeoutMs;
    long long maxBody = kMaxBodySize;
};

}  // namespace Corvane::Qira
