#pragma once
// Opening documents off the GUI thread: one factory per file on a thread of
// its own, and the dispatcher that starts them and hands their results to
// the listeners on the GUI thread.
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "bast/Error.h"

class QThread;

namespace Corvane::Qira {

class ConversionDocument;
class DocumentFactory;
class ProgressMonitorMorx;

using FilePathsAndSourceNames = QVector<QPair<QString, QString>>;

class AbstractDocumentFactoryListener {
public:
    virtual ~AbstractDocumentFactoryListener() = default;
    virtual void OnOpenStarted(DocumentFactory* factory) = 0;
    virtual void OnOpenCancelled(DocumentFactory* factory) = 0;
    virtual void OnOpenFailed(DocumentFactory* factory) = 0;
    // The listener takes the document.
    virtual void OnOpenSucceeded(DocumentFactory* factory, ConversionDocument* document) = 0;
    virtual void OnPasswordRequired(DocumentFactory* factory) = 0;
};

class DocumentFactory : public QObject {
    Q_OBJECT
public:
    DocumentFactory(const QString& filePath, const QString& password, QThread* homeThread);
    ~DocumentFactory() override;

    QObject* OpenPdfDocument();
    QString GetFilePath() const { return filePath; }
    void SetPassword(const QString& value) { password = value; }
    // A password was tried (so a refusal means it was wrong, not missing).
    bool HasPassword() const { return !password.isEmpty(); }
    Bast::Errors GetErrors() const { return errors; }
    bool HasErrors() const { return hasErrors; }
    bool IsWaitingForPassword() const { return waitingForPassword; }
    // The user gave up: the factory is released once its thread has ended.
    void StopWaitingForPassword() { waitingForPassword = false; }
    ProgressMonitorMorx* GetProgressMonitor() const { return monitor; }
    // The document announced and not yet taken (the dispatcher takes it
    // when it hands it over, or deletes it when it goes first).
    ConversionDocument* TakeDocument();

    // Whether the file is opened as PDF: its suffix is "pdf" (any case), or
    // its first KiB holds "%PDF-".
    static bool LooksLikePdf(const QString& path);

signals:
    void DocumentOpenCancelled();
    void DocumentOpenFailed();
    void WrongPasswordForDocument();
    void DocumentSuccessfullyOpened(Qira::ConversionDocument* document);

public slots:
    void StartDocumentOpen();

private:
    void GoHome();

    ProgressMonitorMorx* monitor;
    bool waitingForPassword = false;
    QString filePath;
    QString password;
    QThread* homeThread;
    ConversionDocument* announced = nullptr;
    bool hasErrors = false;
    Bast::Errors errors;
};

class MainDocumentDispatcher : public QObject {
    Q_OBJECT
public:
    explicit MainDocumentDispatcher(QObject* parent = nullptr);
    // Aborts the openings still running and waits for their threads.
    ~MainDocumentDispatcher() override;

    // Aborts every opening, waits for its thread, and releases the factories
    // with what they announced; their queued results are dropped.
    void AbortAll();
    // Aborts every opening and waits for its thread; the factories stay
    // (their results still arrive, queued).
    void AbortAndWait();

    void OpenDocuments(const FilePathsAndSourceNames& files);
    QVector<DocumentFactory*> GetDocumentFactories() const { return listeners.keys().toVector(); }
    void AddListener(DocumentFactory* factory, AbstractDocumentFactoryListener* listener);
    void StartDocumentsOpening(const QStringList& paths);
    void RetryOpenOfDocumentWithPassword(const QString& path, const QString& password);
    void CancelOpenOfDocumentWithPassword(const QString& path);
    void DocumentOpenCancelled(DocumentFactory* factory);
    // Factories registered (also those parked for a password).
    int GetFactoryCount() const { return threads.size(); }

    // The same file: canonical paths when the file exists, else the text.
    static bool SamePath(const QString& a, const QString& b);

signals:
    // After a factory and its thread were released.
    void FactoryReleased();

private slots:
    void OnDocumentOpenCancelled();
    void OnDocumentOpenFailed();
    void OnWrongPasswordForDocOpen();
    void DocumentOpenFinished();
    void OnDocumentSuccessfullyOpened(Qira::ConversionDocument* document);

private:
    DocumentFactory* FindFactory(const QString& path) const;
    void Release(DocumentFactory* factory);

    QMap<DocumentFactory*, QVector<AbstractDocumentFactoryListener*>> listeners;
    QMap<DocumentFactory*, QThread*> threads;
};

}  // namespace Corvane::Qira

// The main controller, a QObject, is also found as a listener by this name.
Q_DECLARE_INTERFACE(Corvane::Qira::AbstractDocumentFactoryListener, "Qira::AbstractDocumentFactoryListener")
