/*
 * Runs each document opening on a thread of its own and reports the outcome to listeners on the
 * dispatcher's thread. A factory is paired with its thread in one map and with its listeners in
 * another, and both entries live until Release. The order of calls is OpenDocuments, AddListener,
 * StartDocumentsOpening. A result comes back as a queued signal, its slot tells the listeners and
 * quits the thread, and the thread's finished signal then leads to Release. A wrong password
 * breaks this path: the pair stays parked until a retry or a cancel.
 */
#include "Qira/Main/MainDocumentDispatcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

namespace {

// Keeps folders out of the log: /a/b/report.pdf is written as "report.pdf", quotes included.
QString QuotedFileName(const QString& path) { return QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"'); }

}  // namespace

MainDocumentDispatcher::MainDocumentDispatcher(QObject* parent) : QObject(parent)
{
    // The document pointer crosses threads in a queued signal, which needs its type registered
    // under the name used in the slot's signature.
    qRegisterMetaType<ConversionDocument*>("Qira::ConversionDocument*");
}

MainDocumentDispatcher::~MainDocumentDispatcher() { AbortAll(); }

void MainDocumentDispatcher::AbortAndWait()
{
    // Every thread is told to stop before the first wait, so the threads wind down side by side
    // and the total wait is near that of the slowest, not the sum.
    for (auto it = threads.constBegin(); it != threads.constEnd(); ++it) {
        it.key()->GetProgressMonitor()->OnProcessAbort();
        it.value()->quit();
    }
    for (auto it = threads.constBegin(); it != threads.constEnd(); ++it) it.value()->wait();
}

void MainDocumentDispatcher::AbortAll()
{
    // No opening thread outlives the dispatcher: each is asked to stop and
    // waited for.
    AbortAndWait();
    // Results the threads sent before they ended have nobody to go to.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // The threads have ended, so nothing runs in the factories any more and they are deleted
    // directly, each before its thread object.
    for (auto it = threads.constBegin(); it != threads.constEnd(); ++it) {
        // A document whose announcement never arrived would be lost.
        delete it.key()->TakeDocument();
        delete it.key();
        delete it.value();
    }
    threads.clear();
    listeners.clear();
}

// Equal strings match even when the file is missing. Otherwise both files must exist, because
// canonicalFilePath() is empty for a missing file and two different missing files would then
// compare equal. With both present, /a/../b.pdf matches /b.pdf.
bool MainDocumentDispatcher::SamePath(const QString& a, const QString& b)
{
    if (a == b) return true;
    const QFileInfo ia(a), ib(b);
    if (ia.exists() && ib.exists()) return ia.canonicalFilePath() == ib.canonicalFilePath();
    return false;
}

// Also finds a factory parked for a password; null when no opening for the path is held.
DocumentFactory* MainDocumentDispatcher::FindFactory(const QString& path) const
{
    for (auto it = threads.constBegin(); it != threads.constEnd(); ++it)
        if (SamePath(it.key()->GetFilePath(), path)) return it.key();
    return nullptr;
}

// Only prepares the openings; no thread starts here, which leaves time to add listeners.
void MainDocumentDispatcher::OpenDocuments(const FilePathsAndSourceNames& files)
{
    for (const auto& pair : files) {
        // Factories made earlier in this loop are found too, so a path listed twice gets one
        // opening.
        if (FindFactory(pair.first)) continue;
        auto* factory = new DocumentFactory(pair.first, pair.second, thread());
        connect(factory, &DocumentFactory::DocumentSuccessfullyOpened, this,
                &MainDocumentDispatcher::OnDocumentSuccessfullyOpened);
        connect(factory, &DocumentFactory::DocumentOpenCancelled, this, &MainDocumentDispatcher::OnDocumentOpenCancelled);
        connect(factory, &DocumentFactory::DocumentOpenFailed, this, &MainDocumentDispatcher::OnDocumentOpenFailed);
        connect(factory, &DocumentFactory::WrongPasswordForDocument, this,
                &MainDocumentDispatcher::OnWrongPasswordForDocOpen);
        auto* worker = new QThread(this);
        // The move makes StartDocumentOpen run in the worker, and the factory's signals reach the
        // dispatcher through its event loop, so the maps are touched by one thread only.
        factory->moveToThread(worker);
        connect(worker, &QThread::started, factory, &DocumentFactory::StartDocumentOpen);
        connect(worker, &QThread::finished, this, &MainDocumentDispatcher::DocumentOpenFinished);
        listeners.insert(factory, {});
        threads.insert(factory, worker);
    }
}

// A listener is kept once per factory, so it hears of each event once. An unknown factory or a
// null listener is ignored.
void MainDocumentDispatcher::AddListener(DocumentFactory* factory, AbstractDocumentFactoryListener* listener)
{
    auto it = listeners.find(factory);
    if (it == listeners.end() || !listener || it->contains(listener)) return;
    it->append(listener);
}

// Listeners hear of every start before any thread runs. Paths not prepared by OpenDocuments are
// skipped.
void MainDocumentDispatcher::StartDocumentsOpening(const QStringList& paths)
{
    QVector<DocumentFactory*> started;
    for (const QString& path : paths) {
        DocumentFactory* factory = FindFactory(path);
        if (!factory) continue;
        for (AbstractDocumentFactoryListener* l : listeners.value(factory)) l->OnOpenStarted(factory);
        started.append(factory);
    }
    for (DocumentFactory* factory : started) {
        // Looked up again because a listener may have had the factory released meanwhile; the
        // value is then null and the factory is not touched.
        QThread* worker = threads.value(factory);
        if (worker && !worker->isRunning()) {
            if (factory->thread() != worker) factory->moveToThread(worker);
            worker->start(QThread::InheritPriority);
        }
    }
}

void MainDocumentDispatcher::OnDocumentSuccessfullyOpened(Qira::ConversionDocument* document)
{
    static constexpr const char* fn = "Corvane::Qira::MainDocumentDispatcher::OnDocumentSuccessfullyOpened";
    LogMessage(LOG_AT(fn), QStringLiteral("start"));
    auto* factory = qobject_cast<DocumentFactory*>(sender());
    if (factory && threads.contains(factory)) {
        // The signal already carries the document. Taking it from the factory as well keeps
        // AbortAll from deleting one that was handed over.
        factory->TakeDocument();
        const auto list = listeners.value(factory);
        bool taken = false;
        if (document) {
            for (AbstractDocumentFactoryListener* l : list) {
                // From here the document belongs to the listener's side; one listener is enough
                // for the dispatcher to give it up.
                l->OnOpenSucceeded(factory, document);
                taken = true;
            }
        }
        // Nobody to take it: it must not be left behind.
        if (document && !taken) delete document;
        LogMessage(LOG_AT(fn), QStringLiteral("Opening of ") + QuotedFileName(factory->GetFilePath()) +
                                   QStringLiteral(" has successfully finished"));
        threads.value(factory)->quit();
    } else {
        // The opening was released before its result arrived, so the document has no receiver.
        delete document;
    }
    LogMessage(LOG_AT(fn), QStringLiteral("end"));
}

void MainDocumentDispatcher::OnDocumentOpenFailed()
{
    static constexpr const char* fn = "Corvane::Qira::MainDocumentDispatcher::OnDocumentOpenFailed";
    LogMessage(LOG_AT(fn), QStringLiteral("start"));
    auto* factory = qobject_cast<DocumentFactory*>(sender());
    if (factory && threads.contains(factory)) {
        for (AbstractDocumentFactoryListener* l : listeners.value(factory)) l->OnOpenFailed(factory);
        LogMessage(LOG_AT(fn), QStringLiteral("Opening of ") + QuotedFileName(factory->GetFilePath()) + QStringLiteral(" has failed"));
        threads.value(factory)->quit();
    }
    LogMessage(LOG_AT(fn), QStringLiteral("end"));
}

void MainDocumentDispatcher::OnDocumentOpenCancelled()
{
    static constexpr const char* fn = "Corvane::Qira::MainDocumentDispatcher::OnDocumentOpenCancelled";
    LogMessage(LOG_AT(fn), QStringLiteral("start"));
    auto* factory = qobject_cast<DocumentFactory*>(sender());
    if (factory && threads.contains(factory)) DocumentOpenCancelled(factory);
    LogMessage(LOG_AT(fn), QStringLiteral("end"));
}

void MainDocumentDispatcher::DocumentOpenCancelled(DocumentFactory* factory)
{
    static constexpr const char* fn = "Corvane::Qira::MainDocumentDispatcher::DocumentOpenCancelled";
    LogMessage(LOG_AT(fn), QStringLiteral("start"));
    if (threads.contains(factory)) {
        for (AbstractDocumentFactoryListener* l : listeners.value(factory)) l->OnOpenCancelled(factory);
        LogMessage(LOG_AT(fn), QStringLiteral("Opening of ") + QuotedFileName(factory->GetFilePath()) + QStringLiteral(" cancelled"));
        // Must come before the thread finishes: DocumentOpenFinished keeps a factory that still
        // waits for a password, and a cancelled one would never be released.
        factory->StopWaitingForPassword();
        QThread* worker = threads.value(factory);
        if (worker->isRunning()) {
            worker->quit();
        } else {
            // Parked for a password: nothing will finish it any more.
            Release(factory);
        }
    }
    LogMessage(LOG_AT(fn), QStringLiteral("end"));
}

void MainDocumentDispatcher::OnWrongPasswordForDocOpen()
{
    static constexpr const char* fn = "Corvane::Qira::MainDocumentDispatcher::OnWrongPasswordForDocOpen";
    LogMessage(LOG_AT(fn), QStringLiteral("start"));
    auto* factory = qobject_cast<DocumentFactory*>(sender());
    if (factory && threads.contains(factory)) {
        // Quits before the listeners are told, since one may answer at once with
        // RetryOpenOfDocumentWithPassword, whose wait() would not return while the thread's event
        // loop still ran.
        threads.value(factory)->quit();
        for (AbstractDocumentFactoryListener* l : listeners.value(factory)) l->OnPasswordRequired(factory);
    }
    LogMessage(LOG_AT(fn), QStringLiteral("end"));
}

// Reuses the parked factory and its thread. Listeners get OnOpenStarted again on each retry, and
// the password is set while the thread is stopped, so the worker cannot read it half changed.
void MainDocumentDispatcher::RetryOpenOfDocumentWithPassword(const QString& path, const QString& password)
{
    DocumentFactory* factory = FindFactory(path);
    if (!factory) return;
    QThread* worker = threads.value(factory);
    // The thread of the wrong password may still be on its way out.
    worker->wait();
    for (AbstractDocumentFactoryListener* l : listeners.value(factory)) l->OnOpenStarted(factory);
    factory->SetPassword(password);
    if (factory->thread() != worker) factory->moveToThread(worker);
    // Restarting emits started again, which calls StartDocumentOpen with the new password.
    worker->start(QThread::InheritPriority);
}

void MainDocumentDispatcher::CancelOpenOfDocumentWithPassword(const QString& path)
{
    static constexpr const char* fn = "Corvane::Qira::MainDocumentDispatcher::CancelOpenOfDocumentWithPassword";
    LogMessage(LOG_AT(fn), QStringLiteral("start"));
    // Collected first, because DocumentOpenCancelled may call Release, which removes entries from
    // the map being walked.
    QVector<DocumentFactory*> matching;
    for (auto it = threads.constBegin(); it != threads.constEnd(); ++it)
        if (SamePath(it.key()->GetFilePath(), path)) matching.append(it.key());
    for (DocumentFactory* factory : matching) DocumentOpenCancelled(factory);
    LogMessage(LOG_AT(fn), QStringLiteral("end"));
}

void MainDocumentDispatcher::DocumentOpenFinished()
{
    static constexpr const char* fn = "Corvane::Qira::MainDocumentDispatcher::DocumentOpenFinished";
    auto* worker = qobject_cast<QThread*>(sender());
    DocumentFactory* factory = nullptr;
    for (auto it = threads.constBegin(); it != threads.constEnd(); ++it)
        if (it.value() == worker) factory = it.key();
    // Happens when a parked opening is cancelled after its thread stopped but before the queued
    // finished signal was delivered.
    if (!factory) {
        LogMessage(LOG_AT(fn), QStringLiteral("Document factory isn't found in factoriesandthreads map"));
        return;
    }
    // A finish that arrives after a restart, or a factory parked for a password.
    if (worker->isRunning() || factory->IsWaitingForPassword()) return;
    Release(factory);
    LogMessage(LOG_AT(fn), QStringLiteral("Document opening is finished, docFactory and thread are posted for deleting"));
}

// The entries go first, so signals still queued from the factory fail the lookup in the slots.
// Deletion is deferred because events for both objects may still be pending, and FactoryReleased
// is emitted when the path can already be opened anew.
void MainDocumentDispatcher::Release(DocumentFactory* factory)
{
    QThread* worker = threads.take(factory);
    listeners.remove(factory);
    factory->deleteLater();
    if (worker) worker->deleteLater();
    emit FactoryReleased();
}

}  // namespace Corvane::Qira
