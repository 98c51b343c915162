#pragma once
// A submit-form action of the document: the form data go to the address
// the action names, and only after the user confirmed that exact address.
// Only http and https addresses are sent to; the request goes to the bytes
// of the address as the document holds them (parsed strictly), redirects
// are never followed, the transfer has a time-out, the reply is capped and
// the progress display's Cancel aborts. Field values, passwords and bodies
// never reach the log: it gets the host, the format, the method and the
// number of fields.
//
// The request is sent from a thread of its own; the action must outlive
// it, and its destructor (or Abort) stops the transfer and waits.

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QThread>
#include <QUrl>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Qira/Common/AbstractProgressCore.h"
#include "Qira/Common/ProgressMonitorBast.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "varn/dal/Action.h"

class QNetworkAccessManager;

namespace Corvane::Qira {
class MainDocView;
class PdfDocument;
}

namespace Corvane::Qira::Model::PDF {

// The question before anything is sent: the exact address (what is sent
// to), the question's text (the address decoded for display, the warning
// of plain http) and the parent. Answers a QuestionMessageDialog button
// code; only Yes sends. Replaceable, so that tests and tools answer it.
using SubmitConfirmFunction = std::function<int(const QString& target, const QString& text, QWidget* parent)>;
SubmitConfirmFunction SetSubmitConfirmFunction(SubmitConfirmFunction function);

// The request as prepared on the GUI thread before the worker starts; the
// worker only reads it.
struct SubmitActionWorkerData {
    // Parent of the progress display.
    MainDocView* view = nullptr;
    // The address as the action names it (for display only).
    std::wstring url;
    // 1 when the action asks for GET, else 0.
    int method = 0;
    // 0 FDF, 1 HTML name-value pairs, 2 XFDF, 3 the whole PDF file.
    int format = 0;
    // The serialised body.
    std::string data;
    // Field names and values, only for an HTML submission by GET.
    Varn::DAL::SubmitPairs pairs;
    // What is sent to: the confirmed address, parsed strictly from the
    // bytes the document holds.
    QUrl target;
    // The most bytes read from the reply, and the transfer time-out.
    qint64 replyCap = 1 << 20;
    int timeoutMs = 30000;
};
// The former name of the request record.
using SubmitRequest = SubmitActionWorkerData;

class SubmitActionWorker : public AbstractProgressCore {
    Q_OBJECT
public:
    // abort, set from any thread, stops the transfer. The progress display
    // opens over data's view.
    SubmitActionWorker(SubmitActionWorkerData data, std::shared_ptr<std::atomic<bool>> abort);

signals:
    void Submitted(int status);
    void SubmissionFailed(QNetworkReply::NetworkError code, QString text, QList<QSslError> sslErrors);

public slots:
    void Process() override;

private slots:
    // The reply's error code, for the log; the failure itself comes with
    // the finished reply.
    void OnError(QNetworkReply::NetworkError code);
    // Kept for the failure's message; the errors are not ignored.
    void OnSslErrors(const QList<QSslError>& errors);

private:
    // Sends the HTML pairs by GET: the form's fields become the address's
    // whole query (its own query and fragment are dropped).
    QNetworkReply* DoGET(QNetworkRequest& request);
    void OnFinished(QNetworkReply* reply);
    void Fail(QNetworkReply::NetworkError code, const QString& text);
    // One half of the range more, reported to the monitor.
    void Advance();
    // Ends the report that the start attached.
    void DetachMonitor();

    SubmitActionWorkerData data;
    std::shared_ptr<std::atomic<bool>> abort;
    QNetworkAccessManager* manager = nullptr;
    QList<QSslError> sslErrors;
    QPointer<QNetworkReply> reply;
    // The monitor belongs to the progress display, which lives on the GUI
    // thread and may go (Escape, another panel over the tab) before the
    // answer comes: it is attached, told and detached there, through this
    // guard, and only that thread touches the report's state. The request
    // sent is one half of the monitor's range, the answer taken the other.
    struct Report {
        bool attached = false;
        std::int64_t step = 0;
        std::int64_t progress = 0;
    };
    QPointer<ProgressMonitorBast> monitor;
    std::shared_ptr<Report> report = std::make_shared<Report>();
    bool capped = false;
    bool ended = false;
};

class SubmitAction : public PDFAction {
    Q_OBJECT
public:
    static constexpr int kActionKind = KindSubmitForm;
    enum Outcome : int { Running = 0, Sent = 1, Refused = 2, Failed = 3 };

    SubmitAction(std::shared_ptr<Varn::DAL::SubmitFormAction> action, PdfDocument* document,
                 QObject* parent = nullptr);
    ~SubmitAction() override;
    int GetActionKind() const { return kActionKind; }
    QString GetKindName() const override { return QStringLiteral("SubmitAction"); }

    // True when a worker was started (ActionExecutionTerminated comes
    // later); false when the submission ended at once (refused, declined,
    // nothing to send). Raises Bast::Errors of the serialisation other than
    // "no fields" and "required field empty".
    bool ExecuteAction(MainDocView* view) override;
    // Stops a running transfer and waits for its thread.
    void Abort();
    bool IsWorkerRunning() const;
    // The worker's thread while it exists.
    QThread* GetWorkerThread() const;

    Outcome GetOutcome() const { return outcome; }
    // The HTTP status of a sent request, the reason of a refusal or the
    // failure's text.
    int GetStatus() const { return status; }
    const QString& GetOutcomeText() const { return outcomeText; }

    // For tests: the transfer time-out of later submissions (0 restores
    // 30 s).
    static void SetTransferTimeout(int milliseconds);

public slots:
    void OnSubmissionFailed(QNetworkReply::NetworkError code, QString text, QList<QSslError> sslErrors);
    void OnSubmitted(int status);

private:
    // shown goes to the information dialog, and to the log unless
    // logShown is false (the library's error behind it is logged instead).
    bool Refuse(const QString& reason, const QString& shown, bool logShown = true);
    // The form's data serialised by the library (the body, or the pairs of
    // an HTML GET), under the document lock. Library errors go on unlogged;
    // anything else is logged and goes on.
    void GetSubmitData(std::string& data, Varn::DAL::SubmitPairs& pairs);
    void SetBusy(bool busy);
    void End(Outcome o);

    std::shared_ptr<Varn::DAL::SubmitFormAction> submitFormAction;
    QPointer<MainDocView> view;
    QPointer<QThread> thread;
    QVector<QMetaObject::Connection> workerConnections;
    std::shared_ptr<std::atomic<bool>> abortFlag;
    Outcome outcome = Running;
    int status = 0;
    QString outcomeText;
};

}  // namespace Corvane::Qira::Model::PDF
