#pragma once
// Opening a document off the GUI thread: one factory per file, run on a
// thread of its own (MainDocumentDispatcher.h starts them), and the
// interface of those told about its result.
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

    // Whether the file is opened as PDF: its suffix is "pdf" in any case.
    // What the file holds is not looked at.
    static bool HasPdfSuffix(const QString& path);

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

}  // namespace Corvane::Qira

// The main controller, a QObject, is also found as a listener by this name.
Q_DECLARE_INTERFACE(Corvane::Qira::AbstractDocumentFactoryListener, "Qira::AbstractDocumentFactoryListener")
