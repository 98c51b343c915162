#include "Qira/Common/MessagesLogger.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Qira/Common/Common.h"
#include "Qira/Common/Product.h"
#include "bast/Dirs.h"
#include "bast/Files.h"
#include "bast/Init.h"
#include "bast/Product.h"
#include "glyx/Init.h"
#include "morx/Init.h"
#include "varn/dal/Library.h"

namespace Corvane::Qira {

namespace {

MessagesLogger* instance = nullptr;
bool redirectStdout = true;

long long SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
std::function<long long()>& Clock()
{
    static std::function<long long()> clock = SteadyMs;
    return clock;
}

QString TimeOfDay()
{
    // The local time from the UTC clock and an offset looked up once a
    // minute: asking for the local time itself reads the time zone anew
    // (a file system look-up per call), which an entry per page of a large
    // document would pay thousands of times.
    static std::mutex offsetMutex;
    static qint64 nextLookUp = std::numeric_limits<qint64>::min();
    static qint64 offsetMs = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 offset;
    {
        std::lock_guard<std::mutex> lock(offsetMutex);
        if (now >= nextLookUp || now < nextLookUp - 60000) {
            offsetMs = static_cast<qint64>(QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc()) * 1000;
            nextLookUp = now + 60000;
        }
        offset = offsetMs;
    }
    constexpr qint64 kDay = 24LL * 3600 * 1000;
    const qint64 ms = ((now + offset) % kDay + kDay) % kDay;
    // HH:MM:SS:mmm, formatted by hand (four QString::arg calls cost more
    // than the rest of an entry).
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    return QString::fromLatin1(text);
}

QString DateAndTime()
{
    return QDate::currentDate().toString(Qt::TextDate) + MessagesLogger::tr(" at ") +
           QTime::currentTime().toString(Qt::TextDate);
}

void Put(FILE* f, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f);
    std::fflush(f);
}

}  // namespace

QString MessagesLogger::GetOSVersionText()
{
    return QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::kernelType() + QLatin1Char(' ') +
           QSysInfo::kernelVersion();
}

MessagesLogger* MessagesLogger::GetInstance()
{
    if (instance == nullptr) instance = new MessagesLogger();
    return instance;
}

void MessagesLogger::DestroyInstance()
{
    delete instance;
    instance = nullptr;
}

void MessagesLogger::SetRedirectStdout(bool redirect) { redirectStdout = redirect; }
void MessagesLogger::SetClock(std::function<long long()> clock) { Clock() = clock ? std::move(clock) : SteadyMs; }

MessagesLogger::MessagesLogger() = default;

MessagesLogger::~MessagesLogger()
{
    QMutexLocker lock(&mutex);
    if (file != nullptr) {
        Put(file, QStringLiteral("\n======================================== Logging finished on ") + DateAndTime() +
                      QLatin1Char('\n'));
        if (ownsFile) std::fclose(file);
        file = nullptr;
    }
}

QString MessagesLogger::GetPath() { return GetAppDataDirPath(true) + QStringLiteral("Main.log"); }

long long MessagesLogger::GetDroppedCount() const
{
    QMutexLocker lock(&mutex);
    return dropped;
}

void MessagesLogger::Open()
{
    QMutexLocker lock(&mutex);
    if (file == nullptr) OpenLocked();
}

FILE* MessagesLogger::GetFile()
{
    QMutexLocker lock(&mutex);
    if (file == nullptr) {
        const long long now = Clock()();
        if (!everAttempted || now - lastAttempt >= kRetryIntervalMs) OpenLocked();
    }
    return file;
}

bool MessagesLogger::OpenLocked()
{
    everAttempted = true;
    lastAttempt = Clock()();
    QString path;
    try {
        // The log is the first file of a first start: its folder is made
        // with every missing level.
        Bast::DirCreate(Bast::GetUserDataDir());
    } catch (...) {
    }
    try {
        path = GetPath();
    } catch (...) {
        path.clear();
    }
    FILE* f = nullptr;
    bool owns = false;
    if (!path.isEmpty()) {
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0 && st.st_size >= kMaxLogSize)
            std::rename(native.constData(), (native + ".1").constData());
        if (redirectStdout) {
            const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) {
                std::fflush(stdout);
                if (::dup2(fd, STDOUT_FILENO) >= 0) f = stdout;
                ::close(fd);
            }
        } else {
            f = std::fopen(native.constData(), "a");
            owns = f != nullptr;
        }
    }
    if (f == nullptr) {
        if (!headerBuffered) {
            WriteHeader(true);
            headerBuffered = true;
        }
        return false;
    }
    file = f;
    ownsFile = owns;
    if (!pending.isEmpty()) {
        if (dropped > 0)
            pending.prepend(QStringLiteral("\n(%1 characters of earlier log text were dropped while the log "
                                           "could not be opened)")
                                .arg(dropped));
        Put(file, pending);
        pending.clear();
    } else {
        WriteHeader(false);
    }
    return true;
}

void MessagesLogger::WriteHeader(bool buffered)
{
    QString h;
    h += QStringLiteral("\n======================================== Logging started on ") + DateAndTime();
    h += QLatin1Char('\n') + QString::fromUtf8(Bast::kOrganisationLegalName) + QLatin1Char(' ') +
         QString::fromUtf8(kProductName) + QLatin1Char(' ') + QString::fromUtf8(kProductVersion);
    if (buffered) h += QLatin1Char('\n') + QString::fromStdString(Bast::GetVersion());
    // The conversion library, the PDF library, then the text library.
    h += QLatin1Char('\n') + QString::fromStdString(Morx::GetVersionString());
    h += QLatin1Char('\n') + QString::fromStdString(Varn::GetLibraryVersion());
    h += QLatin1Char('\n') + QString::fromStdString(Glyx::GetVersion());
    h += QStringLiteral("\nOS Version: ") + GetOSVersionText();
    h += QStringLiteral("\nByte order: ") +
         (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringLiteral("LittleEndian")
                                                          : QStringLiteral("BigEndian"));
    h += QStringLiteral("\nWord size: ") + QString::number(QSysInfo::WordSize);
    if (buffered) AppendPending(h);
    else Put(file, h);
}

void MessagesLogger::AppendPending(const QString& text, bool lineBreakFirst)
{
    if (lineBreakFirst) pending += QLatin1Char('\n');
    pending += text;
    if (pending.size() > kMaxPending) {
        const int excess = pending.size() - kMaxPending;
        pending.remove(0, excess);
        dropped += excess;
    }
}

void MessagesLogger::RotateIfFull()
{
    const long pos = std::ftell(file);
    if (pos < kMaxLogSize) return;
    const QByteArray native = QFile::encodeName(GetPath());
    if (ownsFile) std::fclose(file);
    file = nullptr;
    std::rename(native.constData(), (native + ".1").constData());
    // A failed reopening leaves the logger collecting text until a retry works.
    headerBuffered = false;
    OpenLocked();
}

void MessagesLogger::WriteLocked(const QString& text)
{
    if (file == nullptr) {
        const long long now = Clock()();
        if (!everAttempted || now - lastAttempt >= kRetryIntervalMs) OpenLocked();
    }
    if (file == nullptr) {
        AppendPending(text);
        return;
    }
    Put(file, text);
    RotateIfFull();
}

void MessagesLogger::WriteText(const QString& text)
{
    QMutexLocker lock(&mutex);
    WriteLocked(text);
}

namespace {

// The qualified name in a function's signature as the compiler spells it
// ("virtual void A::B::F(int) const" gives "A::B::F"); a bare qualified
// name stays as it is.
QString QualifiedName(const QString& signature)
{
    int depth = 0, end = signature.size(), start = 0;
    for (int i = 0; i < signature.size(); ++i) {
        const QChar c = signature[i];
        if (c == QLatin1Char('<')) ++depth;
        else if (c == QLatin1Char('>') && depth > 0) --depth;
        else if (depth == 0 && c == QLatin1Char('(')) {
            // "operator()" keeps its own parentheses.
            const QStringView view(signature);
            if (view.left(i).endsWith(QLatin1String("operator")) && view.mid(i).startsWith(QLatin1String("()(")))
                continue;
            end = i;
            break;
        } else if (depth == 0 && c == QLatin1Char(' ')) {
            start = i + 1;
        }
    }
    return signature.mid(start, end - start);
}

QString MakeCodeLocation(const char* file, const char* function, int line)
{
    const QString name = QualifiedName(QString::fromUtf8(function));
    return QFileInfo(QString::fromUtf8(file)).fileName() + QLatin1Char(' ') + QString::number(line) +
           QLatin1Char(' ') + name.section(QStringLiteral("::"), -3, -1) + QLatin1Char(':');
}

// The location texts of the call sites met so far: a site that logs once per
// page of a large document builds its text once. Entries hold copies of
// the names, so a site whose names are built at run time is told apart.
struct CodeLocationEntry {
    std::string file, function;
    int line;
    QString text;
};
constexpr std::size_t kMaxCodeLocations = 4096;

QString CachedCodeLocation(const char* file, const char* function, int line)
{
    static std::mutex mutex;
    static std::unordered_multimap<const void*, CodeLocationEntry> entries;
    const void* key = function;
    std::lock_guard<std::mutex> lock(mutex);
    const auto range = entries.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        const CodeLocationEntry& e = it->second;
        if (e.line == line && e.file == file && e.function == function) return e.text;
    }
    QString text = MakeCodeLocation(file, function, line);
    if (entries.size() < kMaxCodeLocations) entries.emplace(key, CodeLocationEntry{file, function, line, text});
    return text;
}

}  // namespace

namespace {

// The entry its thread is gathering: the text so far and the serial of the
// location text that began it.
struct OpenEntry {
    QString text;
    unsigned long long serial = 0;
};
thread_local OpenEntry openEntry;
std::atomic<unsigned long long> nextSerial{1};

void WriteOpenEntry()
{
    openEntry.serial = 0;
    if (openEntry.text.isEmpty()) return;
    QString text;
    text.swap(openEntry.text);
    MessagesLogger::GetInstance()->WriteText(text);
}

}  // namespace

LogEntryText::~LogEntryText()
{
    if (serial != 0 && openEntry.serial == serial) WriteOpenEntry();
}

LogEntryText LogCodeLocation(const char* file, const char* function, int line)
{
    const QString location = CachedCodeLocation(file != nullptr ? file : "", function != nullptr ? function : "", line);
    // An entry begun while another is open on this thread (one logged while
    // the arguments of another are worked out) ends the other.
    WriteOpenEntry();
    openEntry.text = QLatin1Char('\n') + TimeOfDay() + QLatin1Char('\t') + location;
    openEntry.serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    return LogEntryText(location, openEntry.serial);
}

const QString& LogMessage(const QString& entry, const QString& piece)
{
    (void)entry;
    if (openEntry.serial != 0) {
        openEntry.text += QLatin1Char(' ') + piece;
        // A long entry goes out as it grows; memory stays bounded.
        if (openEntry.text.size() > MessagesLogger::kMaxPending) {
            QString text;
            text.swap(openEntry.text);
            MessagesLogger::GetInstance()->WriteText(text);
        }
    } else {
        MessagesLogger::GetInstance()->WriteText(QLatin1Char(' ') + piece);
    }
    return piece;
}

}  // namespace Corvane::Qira
