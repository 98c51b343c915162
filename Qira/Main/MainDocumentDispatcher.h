#pragma once
// The dispatcher of document openings: one factory per file, each on a
// thread of its own, whose results it hands to the listeners on the GUI
// thread.
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "Qira/Main/DocumentFactory.h"

class QThread;

namespace Corvane::Qira {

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
