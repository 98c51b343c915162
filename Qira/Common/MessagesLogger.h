#pragma once
// The application log: one text file, "Main.log" in the per-user data folder
// (created with every missing level by the opening),
// written under a mutex by every thread. An entry is a line with the time of
// day, a tab and the code location, then one " piece" per LogMessage:
//     LogMessage(LOG_LOCATION, QStringLiteral("opened"));
// An entry's pieces are gathered by its thread until the statement that logs
// it ends, then written together: entries of other threads never come
// between them.
// The process's standard output is sent into the log as well.
//
// A log of kMaxLogSize bytes or more is renamed to "Main.log.1" (replacing an
// older one) and a new log begins, at start-up and whenever a write takes it
// past the cap. While the file cannot be opened, entries wait in memory (at
// most kMaxPending characters, the oldest dropped and counted) and a write
// retries the opening at most once a second.

#include <QMutex>
#include <QObject>
#include <QString>

#include <cstdio>
#include <functional>

namespace Corvane::Qira {

class MessagesLogger : public QObject {
    Q_OBJECT

public:
    static constexpr long long kMaxLogSize = 10'000'000;
    static constexpr int kMaxPending = 1 << 20;
    static constexpr long long kRetryIntervalMs = 1000;

    static MessagesLogger* GetInstance();
    // Writes the footer and closes the file.
    static void DestroyInstance();

    // Whether Open sends the process's standard output into the log (the
    // program does; tests keep their own output). Set before Open.
    static void SetRedirectStdout(bool redirect);
    // The clock of the opening retries, in milliseconds (a steady clock by
    // default); tests give their own.
    static void SetClock(std::function<long long()> clock);

    void Open();
    // The open stream, after a retried opening when none is open (null while
    // the log cannot be opened).
    FILE* GetFile();

    // The log file's path.
    static QString GetPath();
    // Characters dropped from the pending text since start.
    long long GetDroppedCount() const;
    // The header's operating-system text.
    static QString GetOSVersionText();

    // One entry's start and one piece (see LogCodeLocation and LogMessage).
    void WriteText(const QString& text);

private:
    MessagesLogger();
    ~MessagesLogger() override;

    bool OpenLocked();
    void WriteLocked(const QString& text);
    // Adds text to the pending log text, after a line break when asked.
    void AppendPending(const QString& text, bool lineBreakFirst = false);
    void WriteHeader(bool buffered);
    void RotateIfFull();

    FILE* file = nullptr;
    bool ownsFile = false;  // fopen'd (not standard output)
    bool headerBuffered = false;
    bool everAttempted = false;
    long long lastAttempt = 0;
    long long dropped = 0;
    QString pending;
    mutable QMutex mutex;
};

// The location text of an entry, which writes the entry gathered by its
// thread when it goes (at the end of the statement that made it). A copy is
// plain text.
class LogEntryText : public QString {
public:
    LogEntryText(const QString& text, unsigned long long serial) : QString(text), serial(serial) {}
    LogEntryText(const LogEntryText& other) : QString(other) {}
    LogEntryText& operator=(const LogEntryText& other)
    {
        QString::operator=(other);
        return *this;
    }
    ~LogEntryText();

private:
    unsigned long long serial = 0;
};

// The location text of an entry ("File.cpp 102 Qira::Class::Function:") and
// the start of the entry in the log. function is the qualified name, or a
// whole signature as the compiler's pretty function name gives it.
LogEntryText LogCodeLocation(const char* file, const char* function, int line);
// Appends " piece" to the entry begun last (written at once when its
// thread has no entry open).
const QString& LogMessage(const QString& entry, const QString& piece);

}  // namespace Corvane::Qira

#define LOG_LOCATION ::Corvane::Qira::LogCodeLocation(__FILE__, __PRETTY_FUNCTION__, __LINE__)
// Starts an entry at a named location.
#define LOG_AT(function) ::Corvane::Qira::LogCodeLocation(__FILE__, function, __LINE__)
