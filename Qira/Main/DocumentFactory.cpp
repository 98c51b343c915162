#include "Qira/Main/DocumentFactory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/Errors.h"

namespace Corvane::Qira {

namespace {

QString Quoted(const QString& path) { return QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"'); }

}  // namespace

DocumentFactory::DocumentFactory(const QString& filePath_, const QString& password_, QThread* homeThread_)
    : QObject(nullptr), monitor(new ProgressMonitorMorx(0, this)), filePath(filePath_), password(password_),
      homeThread(homeThread_)
{
}

DocumentFactory::~DocumentFactory()
{
    LOG_AT("Corvane::Qira::DocumentFactory::~DocumentFactory");
    monitor->setParent(nullptr);
    monitor->deleteLater();
}

ConversionDocument* DocumentFactory::TakeDocument()
{
    ConversionDocument* d = announced;
    announced = nullptr;
    return d;
}

bool DocumentFactory::HasPdfSuffix(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

void DocumentFactory::GoHome()
{
    if (thread() != homeThread) moveToThread(homeThread);
}

void DocumentFactory::StartDocumentOpen()
{
    static constexpr const char* fn = "Corvane::Qira::DocumentFactory::StartDocumentOpen";
    LogMessage(LOG_AT(fn), QStringLiteral("Start opening ") + Quoted(filePath) + QStringLiteral(" document"));
    hasErrors = false;
    const QFileInfo info(filePath);
    if (info.exists() && info.isFile() && info.size() == 0) {
        // Nothing to open: the file layer would take an empty file for a new,
        // empty document.
        errors = Bast::Errors(ToErrorInfo(ERR_WRONG_FORMAT), fn, __LINE__, filePath.toStdWString(),
                              L"the file is empty");
        hasErrors = true;
        GoHome();
        emit DocumentOpenFailed();
    } else if (HasPdfSuffix(filePath)) {
        OpenPdfDocument();
    } else {
        // Told like any other failure, so that the thread is ended.
        errors = Bast::Errors(ToErrorInfo(ERR_WRONG_FORMAT), fn, __LINE__, filePath.toStdWString());
        hasErrors = true;
        GoHome();
        emit DocumentOpenFailed();
    }
    LogMessage(LOG_AT(fn), QStringLiteral("end"));
}

QObject* DocumentFactory::OpenPdfDocument()
{
    static constexpr const char* fn = "Corvane::Qira::DocumentFactory::OpenPdfDocument";
    LogMessage(LOG_AT(fn), QStringLiteral("start"));
    PdfDocument* document = nullptr;
    auto release = [&] {
        if (document) document->deleteLater();
        document = nullptr;
    };
    try {
        document = new PdfDocument(filePath, password, monitor);
        // A file without a single page has nothing to show.
        if (document->GetPageCount() == 0)
            throw Bast::Errors(ToErrorInfo(ERR_WRONG_FORMAT), fn, __LINE__, filePath.toStdWString(),
                               L"the document has no pages");
        GoHome();
        waitingForPassword = false;
        // The page selections are made here, off the window's thread, and go
        // home with the document (they are its children).
        document->InitConversionSelection();
        document->moveToThread(homeThread);
        if (Renderer* r = document->GetRenderer()) r->moveToThread(homeThread);
        announced = document;
        emit DocumentSuccessfullyOpened(document);
    } catch (const Bast::Errors& e) {
        const std::string code = e.LastCode();
        if (Varn::CheckErrorCode(e, Varn::ERR_PDF_WRONG_PASSWORD)) {
            release();
            GoHome();
            waitingForPassword = true;
            emit WrongPasswordForDocument();
        } else if (code == "Bast::aborted" || code == "Morx::aborted") {
            release();
            GoHome();
            emit DocumentOpenCancelled();
        } else {
            LogMessage(LOG_AT(fn), ErrorsToQString(e));
            hasErrors = true;
            errors = e;
            release();
            GoHome();
            emit DocumentOpenFailed();
        }
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
        release();
        GoHome();
        emit DocumentOpenFailed();
    }
    LogMessage(LOG_AT(fn), QStringLiteral("end"));
    return document;
}

}  // namespace Corvane::Qira
