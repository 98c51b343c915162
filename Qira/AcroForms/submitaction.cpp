/*
 * Sends a form's data to a web address once the user has agreed to it, and reports how that ended.
 * ExecuteAction reads the address under the document lock, checks it, asks, serialises the data
 * and hands a finished request to a worker with its own thread. The worker sends it, watches the
 * reply and emits Submitted or SubmissionFailed, followed by Done; the action's slots turn that
 * into an outcome and the terminated signal. Both sides share an abort flag, and progress is
 * reported through calls queued to the GUI thread.
 */
#include "Qira/AcroForms/submitaction.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/ProgressMonitorBast.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Action.h"

namespace Corvane::Qira::Model::PDF {

namespace {

constexpr int kDefaultTimeoutMs = 30000;
// Copied into each request when it is prepared, so a change does not touch a transfer already
// running.
std::atomic<int> transferTimeoutMs{kDefaultTimeoutMs};

int DefaultConfirm(const QString&, const QString& text, QWidget* parent)
{
    return QuestionMessageDialog::Ask(text, QuestionMessageDialog::Yes | QuestionMessageDialog::No |
                                                QuestionMessageDialog::Cancel,
                                      QuestionMessageDialog::No, QObject::tr("Warning"), parent);
}

// Holds the replaceable question. An empty function means that DefaultConfirm asks.
SubmitConfirmFunction& ConfirmFunction()
{
    static SubmitConfirmFunction function;
    return function;
}

void SubmitLog(const char* function, const QString& text)
{
    LogMessage(LogCodeLocation("submitaction", function, 0), text);
}

// The scheme as the address starts, for the refusal's text: letters,
// digits, "+", "-" and "." only.
QString SchemeOf(const std::string& bytes)
{
    QString scheme;
    // Stops at the first colon, so "HTTP:" gives "http". A character outside the set, a missing
    // colon or more than 32 characters before it gives an empty string. The cast is needed because
    // isalnum is undefined for negative char values.
    for (const char c : bytes) {
        if (c == ':') return scheme.toLower();
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') break;
        if (scheme.size() >= 32) break;
        scheme += QLatin1Char(c);
    }
    return QString();
}

// The address as the log and messages may show it: scheme, host and port.
QString HostOnly(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Both tables are indexed by the format number (0 FDF, 1 HTML, 2 XFDF, 3 PDF) and must keep that
// order.
const char* const kFormatNames[] = {"FDF", "HTML", "XFDF", "PDF"};
const char* const kContentTypes[] = {"application/vnd.fdf", "application/x-www-form-urlencoded",
                                     "application/vnd.adobe.xfdf", "application/pdf"};

}  // namespace

SubmitConfirmFunction SetSubmitConfirmFunction(SubmitConfirmFunction function)
{
    // Hands back the function that was set before, so a caller can put it back later; setting an
    // empty one brings the dialog back.
    return std::exchange(ConfirmFunction(), std::move(function));
}

// ---------------------------------------------------------------- worker

SubmitActionWorker::SubmitActionWorker(SubmitActionWorkerData data_, std::shared_ptr<std::atomic<bool>> abort_)
    : AbstractProgressCore(tr("Submitting"), data_.view), data(std::move(data_)), abort(std::move(abort_))
{
    // These types travel as signal arguments between threads. Qt must know them by name to copy
    // them into a queued call, or the failure would not be delivered.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    qRegisterMetaType<QList<QSslError>>("QList<QSslError>");
    GeneralProgressDialog* dialog = GetDialog();
    // The lambda holds the shared flag and not the worker, so Cancel stays valid whatever the
    // worker's lifetime. It only sets the flag; the worker's timer does the aborting.
    connect(dialog, &GeneralProgressDialog::Aborted, dialog, [flag = abort] { flag->store(true); });
    connect(this, &AbstractProgressCore::Done, dialog, &QObject::deleteLater);
}

void SubmitActionWorker::Process()
{
    // Cancel may come before the thread gets here. No network object exists yet, so the run ends
    // without sending.
    if (abort->load()) {
        Fail(QNetworkReply::OperationCanceledError, tr("The submission was cancelled."));
        return;
    }
    // The display lives on the GUI thread: its messages are queued there,
    // in order.
    const QPointer<GeneralProgressDialog> dialog(GetDialog());
    // The dialog can be deleted between queueing and running, hence the second look at the guard
    // inside the queued call.
    const auto showMessage = [dialog](const QString& text, bool show) {
        QMetaObject::invokeMethod(dialog, [dialog, text, show] {
            if (!dialog) return;
            if (show) dialog->OnProgressShow();
            dialog->OnProgressSetMessage(text);
        });
    };
    // The monitor tells its range; the display shows what is reported.
    monitor = GetMonitor();
    {
        // Local copies go into the lambda because it runs later on another thread and must not
        // reach into the worker's members.
        const QPointer<ProgressMonitorBast> m = monitor;
        const std::shared_ptr<Report> r = report;
        QMetaObject::invokeMethod(m, [m, r] {
            std::int64_t first = 0, last = 0;
            if (m && m->Attach(first, last)) {
                r->attached = true;
                // Half of the range for each of the two Advance calls: a range ending at 100 gives
                // steps of 50, so the bar stands at 50 when sending starts and at 100 on success.
                r->step = last / 2;
            }
        });
    }
    showMessage(tr("Preparing..."), true);
    // Created here and not in the constructor, because a network manager must be used in the
    // thread it belongs to.
    manager = new QNetworkAccessManager(this);
    // A redirect comes back as an ordinary finished reply, which OnFinished reports as a failure.
    // Form data is thus not passed on to a second address the user never confirmed.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager->setCookieJar(nullptr);
    connect(manager, &QNetworkAccessManager::finished, this, &SubmitActionWorker::OnFinished);
    QNetworkRequest r(data.target);
    r.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The answer has to come from the server itself: it is neither read from a cache nor stored in
    // one. The two Manual attributes below keep stored cookies and earlier logins out of the
    // request.
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    r.setTransferTimeout(data.timeoutMs);
    Advance();
    showMessage(tr("Submitting..."), false);
    // Guards the table index. An unknown format is still posted, but without a content type from
    // the table.
    const bool known = data.format >= 0 && data.format < int(std::size(kContentTypes));
    // GET is used for HTML name-value pairs alone. The other formats have a body and are posted
    // even when the action's method says GET.
    if (data.format == Varn::DAL::SubmitFormAction::HTML && data.method == Varn::DAL::SubmitFormAction::Get) {
        reply = DoGET(r);
    } else {
        if (known) r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(kContentTypes[data.format]));
        reply = manager->post(r, QByteArray::fromStdString(data.data));
    }
    // The errors are not ignored: the connection fails and the failure
    // comes with the finished reply.
    connect(reply, &QNetworkReply::sslErrors, this, &SubmitActionWorker::OnSslErrors);
    connect(reply, &QNetworkReply::errorOccurred, this, &SubmitActionWorker::OnError);
    // The reply is read as it comes and dropped; past the cap the
    // transfer is aborted.
    connect(reply, &QNetworkReply::readyRead, this, [this, received = qint64(0)]() mutable {
        // With the cap of 1048576 bytes and reads of up to 65536, sixteen full reads are accepted
        // and one more byte ends the transfer. capped is set before abort(), since abort() makes
        // the reply finish and OnFinished then needs the flag to tell this case from a time-out.
        if (!reply) return;
        while (reply->bytesAvailable() > 0) {
            received += reply->read(1 << 16).size();
            if (received > data.replyCap) {
                capped = true;
                reply->abort();
                return;
            }
        }
    });
    // The flag is set from other threads, while the reply may be touched only in its own. Polling
    // here every 50 ms bridges the two, so a cancel takes effect after about that time at most
    // while the event loop runs.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] {
        if (abort->load() && reply && reply->isRunning()) reply->abort();
    });
    poll->start(50);
}

QNetworkReply* SubmitActionWorker::DoGET(QNetworkRequest& r)
{
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(kContentTypes[Varn::DAL::SubmitFormAction::HTML]));
    // The form's fields replace the address's own query; every byte but
    // the unreserved ones is escaped, so the query parses strictly.
    QUrl url = r.url();
    // A fragment is a matter for the client and has no place in a request.
    url.setFragment(QString());
    url.setQuery(QString::fromStdString(Varn::DAL::EncodeHTMLPairs(data.pairs)), QUrl::StrictMode);
    r.setUrl(url);
    // The values stay out of the log.
    SubmitLog("Corvane::Qira::Model::PDF::SubmitActionWorker::DoGET",
              QStringLiteral("GET query of %1 fields").arg(qsizetype(data.pairs.size())));
    return manager->get(r);
}

void SubmitActionWorker::OnError(QNetworkReply::NetworkError code)
{
    SubmitLog("Corvane::Qira::Model::PDF::SubmitActionWorker::OnError",
              QStringLiteral("Network error %1").arg(int(code)));
}

void SubmitActionWorker::Advance()
{
    const QPointer<ProgressMonitorBast> m = monitor;
    const std::shared_ptr<Report> r = report;
    QMetaObject::invokeMethod(m, [m, r] {
        // Does nothing before the monitor is attached, after it is detached, or when the range was
        // too small to halve (an end of 1 gives a step of 0). Because this is checked in the GUI
        // thread, the report needs no lock.
        if (!m || !r->attached || r->step <= 0) return;
        r->progress += r->step;
        m->SetProgress(r->progress);
    });
}

void SubmitActionWorker::DetachMonitor()
{
    const QPointer<ProgressMonitorBast> m = monitor;
    const std::shared_ptr<Report> r = report;
    // Queued behind any earlier Advance, so reported progress arrives first. Clearing attached
    // makes a second call, or a late Advance, do nothing.
    QMetaObject::invokeMethod(m, [m, r] {
        if (!m || !r->attached) return;
        r->attached = false;
        m->Detach();
    });
}

// Arrives before the finished reply; Fail later sends the list along with the error text.
void SubmitActionWorker::OnSslErrors(const QList<QSslError>& errors) { sslErrors = errors; }

void SubmitActionWorker::Fail(QNetworkReply::NetworkError code, const QString& text)
{
    // One run gives one outcome: whatever comes after the first is dropped. The outcome is emitted
    // before Done, because Done starts the clean-up, such as deleting the dialog.
    if (ended) return;
    ended = true;
    DetachMonitor();
    emit SubmissionFailed(code, text, sslErrors);
    emit Done();
}

void SubmitActionWorker::OnFinished(QNetworkReply* finished)
{
    // The reply is still emitting its signal here, so it may not be deleted directly.
    finished->deleteLater();
    if (ended) return;
    // Gives 0 when no HTTP answer came, for example when the connection failed, and 0 is then not
    // taken for a redirect.
    const int status = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirected = (status >= 300 && status < 400) ||
                            finished->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    const QNetworkReply::NetworkError code = finished->error();
    // The order of the cases matters. A cancel, the cap and a time-out can all end with
    // OperationCanceledError, so the two flags are looked at first; what is left with that code is
    // the time-out.
    if (abort->load()) {
        Fail(QNetworkReply::OperationCanceledError, tr("The submission was cancelled."));
    } else if (capped) {
        Fail(QNetworkReply::UnknownContentError, tr("The server's answer is larger than %1 bytes.").arg(data.replyCap));
    } else if (redirected) {
        Fail(QNetworkReply::ProtocolFailure, tr("The server redirected the submission (status %1); it was not followed.")
                                                 .arg(status));
    } else if (code == QNetworkReply::OperationCanceledError || code == QNetworkReply::TimeoutError) {
        Fail(code, tr("The server did not answer within %1 seconds.").arg(data.timeoutMs / 1000.0));
    } else if (code != QNetworkReply::NoError) {
        // Qt's text may name the whole address, query included.
        QString text = finished->errorString();
        const QUrl sent = finished->request().url();
        // The sent address goes first. For GET it may be the target plus a query with field
        // values; replacing the target first would leave that query standing in the text. Both the
        // encoded and the decoded spelling are covered, since the error text may use either.
        for (const QUrl& u : {sent, data.target})
            for (const QUrl::FormattingOptions o : {QUrl::FormattingOptions(QUrl::FullyEncoded),
                                                    QUrl::FormattingOptions(QUrl::PrettyDecoded)})
                text.replace(u.toString(o), HostOnly(data.target));
        Fail(code, text);
    } else {
        ended = true;
        // Queued before the detaching, otherwise the second half of the range would be ignored.
        Advance();
        DetachMonitor();
        SubmitLog("Corvane::Qira::Model::PDF::SubmitActionWorker::OnFinished",
                  QStringLiteral("Success: ") + HostOnly(data.target));
        emit Submitted(status);
        emit Done();
    }
}

// ---------------------------------------------------------------- action

SubmitAction::SubmitAction(std::shared_ptr<Varn::DAL::SubmitFormAction> action, PdfDocument* document_,
                           QObject* parent)
    : PDFAction(action, document_, parent), submitFormAction(std::move(action)), abortFlag(std::make_shared<std::atomic<bool>>(false))
{
    kind = KindSubmitForm;
}

// The worker's signals lead to slots of this object, so the destructor does not go on until the
// thread has ended.
SubmitAction::~SubmitAction() { Abort(); }

void SubmitAction::SetTransferTimeout(int milliseconds)
{
    // Zero or a negative value brings back 30000 ms.
    transferTimeoutMs = milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
}

void SubmitAction::Abort()
{
    abortFlag->store(true);
    // The guard is null before the first run and once the thread object is gone, and then there is
    // nothing to wait for. Otherwise the wait goes in slices of 20 ms, with queued calls delivered
    // in between. User input is not handled there, so no new command can start from within.
    if (!thread) return;
    // The outcome no longer reaches the user.
    for (const QMetaObject::Connection& c : workerConnections) disconnect(c);
    // Qt's network layer may call the GUI thread (blocking) while the
    // worker ends: queued calls are served while waiting.
    while (thread && !thread->wait(20)) QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

bool SubmitAction::IsWorkerRunning() const { return thread && thread->isRunning(); }

QThread* SubmitAction::GetWorkerThread() const { return thread; }

void SubmitAction::End(Outcome o)
{
    // Set before the signal, so that a listener can read the outcome at once. Callers fill in the
    // status or the text before calling End for the same reason.
    outcome = o;
    // Null when nobody shares the action (one made on the stack).
    emit ActionExecutionTerminated(std::static_pointer_cast<PDFAction>(weak_from_this().lock()));
}

bool SubmitAction::Refuse(const QString& reason, const QString& shown, bool logShown)
{
    static constexpr const char* fn = "Corvane::Qira::Model::PDF::SubmitAction::ExecuteAction";
    outcomeText = reason;
    // An empty text means a silent refusal. The refusal for a missing view relies on this, as
    // there is no parent for a dialog yet.
    if (!shown.isEmpty()) {
        if (logShown) SubmitLog(fn, shown);
        InfoMessageDialog::ShowInfo(shown, view);
    }
    End(Refused);
    return false;
}

void SubmitAction::SetBusy(bool busy)
{
    // The tab may have been closed during the transfer; the guard is then null and there is no
    // mode to put back.
    if (!view) return;
    // Reads the current mode and changes the busy part alone, so the tool chosen by the user is
    // kept.
    InteractionMode mode = view->GetInteractionMode();
    mode.busy = busy ? 1 : 0;
    view->SetInteractionMode(mode);
}

void SubmitAction::GetSubmitData(std::string& data, Varn::DAL::SubmitPairs& pairs)
{
    static constexpr const char* fn = "Corvane::Qira::Model::PDF::SubmitAction::ExecuteAction";
    try {
        // The lock covers the serialisation and is released as an error leaves the block, so it is
        // no longer held when a handler logs or shows a dialog.
        PdfDocumentLocker lock(document);
        submitFormAction->Execute(document->GetNativeDocument(), document->GetFilePathName().toStdWString(), data,
                                  pairs);
    } catch (const Bast::Errors&) {
        // Passed on without a log entry because ExecuteAction logs library errors itself; they
        // would otherwise appear twice.
        throw;
    } catch (...) {
        SubmitLog(fn, QStringLiteral("Some unknown exception is caught"));
        throw;
    }
}

bool SubmitAction::ExecuteAction(MainDocView* target)
{
    static constexpr const char* fn = "Corvane::Qira::Model::PDF::SubmitAction::ExecuteAction";
    // An action can be executed again, so the results of the last run are cleared first.
    outcome = Running;
    status = 0;
    outcomeText.clear();
    if (target == nullptr || !submitFormAction) return Refuse(QStringLiteral("no view"), QString());
    view = target;
    // The view's document replaces the one given at construction. If the view shows something
    // other than a PDF document, the earlier one stays in use.
    if (auto* pdf = dynamic_cast<PdfDocument*>(target->GetDocument())) document = pdf;
    if (document == nullptr) return Refuse(QStringLiteral("no document"), QString());

    Varn::DAL::ActionTarget resolved;
    std::string urlBytes;
    std::wstring display;
    Varn::DAL::SubmitFormAction::Format format;
    Varn::DAL::SubmitFormAction::Method method;
    // The stored address, format and method: a failure to read them is
    // logged and goes to the caller, the run not having started.
    try {
        // Everything needed is copied out in this block, so the lock is free again before any
        // question or message opens.
        PdfDocumentLocker lock(document);
        resolved = submitFormAction->GetTarget();
        urlBytes = submitFormAction->GetURLBytes();
        display = submitFormAction->GetURL();
        format = submitFormAction->GetFormat();
        method = submitFormAction->GetHTMLSubmitMethod();
    } catch (const Bast::Errors& e) {
        SubmitLog(fn, ErrorsToQString(e));
        throw;
    } catch (...) {
        SubmitLog(fn, QStringLiteral("Some unknown exception is caught"));
        throw;
    }
    const QString scheme = SchemeOf(urlBytes);
    if (!resolved.allowed) {
        // A scheme other than http or https gets the protocol message, even if the library gave
        // another reason. An http address refused for some other cause shows that cause.
        if (resolved.reason == "scheme" || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return Refuse(QStringLiteral("scheme"), tr("Not supported protocol: ") + scheme);
        return Refuse(QString::fromStdString(resolved.reason),
                      tr("The form's address cannot be used (%1).").arg(QString::fromStdString(resolved.reason)));
    }
    // The request goes to the bytes that are confirmed, parsed strictly.
    QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(urlBytes), QUrl::StrictMode);
    // A second check, now on the parsed form that will be used for sending: it must have a host
    // and may not carry a user name or password.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty())
        return Refuse(QStringLiteral("address"), tr("The form's address cannot be used (%1).").arg(tr("not a valid address")));
    const bool plain = url.scheme() == QLatin1String("http");
    const QString exact = QString::fromStdWString(resolved.text);
    QString question = tr("The form data will be sent to:\n%1\n").arg(QString::fromStdWString(display));
    // The decoded form is easier to read but can hide escapes. When the two differ, for example by
    // "%20" against a space, the user sees both.
    if (QString::fromStdWString(display) != exact) question += tr("(exact address: %1)\n").arg(exact);
    question += QLatin1Char('\n');
    if (plain)
        question += tr("Your data will be transmitted over unencrypted connection (HTTP).\n") +
                    tr("The submitted data will be public.\n\n");
    question += tr("Do you want to proceed?");
    const SubmitConfirmFunction& confirm = ConfirmFunction();
    const int answer = confirm ? confirm(exact, question, view) : DefaultConfirm(exact, question, view);
    // No, Cancel and any other code count as a refusal. No message follows, as the user has just
    // answered.
    if (answer != QuestionMessageDialog::Yes) {
        SubmitLog(fn, QStringLiteral("User canceled submission upon warning"));
        return Refuse(QStringLiteral("declined"), QString());
    }

    std::string bytes;
    Varn::DAL::SubmitPairs pairs;
    try {
        // Comes after the question, so a declined submission never has its data serialised.
        GetSubmitData(bytes, pairs);
    } catch (const Bast::Errors& e) {
        // The library's texts carry field names, never values. Only they
        // are logged: the user's information texts are shown, not logged.
        SubmitLog(fn, ErrorsToQString(e));
        // These two codes describe a form that cannot be sent as it stands: they end as refusals
        // with a message and a false result. Other errors end the run as failed and are thrown on,
        // so both the listeners and the caller learn of them.
        const std::string code = e.LastCode();
        if (code == "Varn::ERR_OBJECT_NOT_FOUND")
            return Refuse(QStringLiteral("no fields"), tr("No form fields found."), false);
        if (code == "Varn::ERR_FORM_NO_DATA")
            return Refuse(QStringLiteral("required field empty"),
                          tr("One or few required form fields are not filled in.\nPlease complete the form."),
                          false);
        outcomeText = ErrorsToQString(e);
        End(Failed);
        throw;
    } catch (...) {
        outcomeText = QStringLiteral("Some unknown exception is caught");
        End(Failed);
        throw;
    }
    const bool get = format == Varn::DAL::SubmitFormAction::HTML && method == Varn::DAL::SubmitFormAction::Get;
    // Either container may be empty, since a GET fills the pairs and the rest the bytes; both
    // empty means there is nothing to send.
    if (bytes.empty() && pairs.empty()) return Refuse(QStringLiteral("no data"), tr("No form data found."));

    SubmitActionWorkerData request;
    request.view = view;
    request.url = display;
    request.method = method == Varn::DAL::SubmitFormAction::Get ? 1 : 0;
    request.format = int(format);
    request.target = url;
    request.timeoutMs = transferTimeoutMs;
    qsizetype fieldCount = 0;
    // The request carries either the pairs or the body. The pairs are counted before the move,
    // which leaves the source without a dependable size.
    if (get) {
        fieldCount = qsizetype(pairs.size());
        request.pairs = std::move(pairs);
    } else {
        request.data = std::move(bytes);
        // Pairs are joined by "&", so "a=1&b=2&c=3" has two separators and counts as 3 fields. The
        // count is for the log entry alone.
        fieldCount = format == Varn::DAL::SubmitFormAction::HTML
                         ? qsizetype(std::count(request.data.begin(), request.data.end(), '&')) + 1
                         : qsizetype(submitFormAction->GetFields().size());
    }
    SubmitLog(fn, QStringLiteral("Submitting to %1: %2, %3, %4 fields")
                      .arg(HostOnly(url), QLatin1String(kFormatNames[format]),
                           QLatin1String(get ? "GET" : "POST"))
                      .arg(fieldCount));

    // An earlier Abort leaves the flag set. Without this reset the new worker would end as
    // cancelled before sending.
    abortFlag->store(false);
    auto* worker = new SubmitActionWorker(std::move(request), abortFlag);
    // Connected before the start, so that no outcome is missed, and kept so that Abort can cut off
    // exactly these two.
    workerConnections = {connect(worker, &SubmitActionWorker::SubmissionFailed, this, &SubmitAction::OnSubmissionFailed),
                         connect(worker, &SubmitActionWorker::Submitted, this, &SubmitAction::OnSubmitted)};
    worker->ConnectSignals();
    thread = worker->GetThread();
    // Set before the start, so that the outcome's SetBusy(false) cannot come first and leave the
    // view busy.
    SetBusy(true);
    worker->Start();
    return true;
}

void SubmitAction::OnSubmissionFailed(QNetworkReply::NetworkError, QString text, QList<QSslError> sslErrors)
{
    QString message = tr("Submission failed:\n\n") + text;
    // The certificate errors say why a connection was refused, which the network text alone may
    // not; each gets its own line.
    for (const QSslError& e : sslErrors) message += QLatin1Char('\n') + e.errorString();
    SubmitLog("Corvane::Qira::Model::PDF::SubmitAction::OnSubmissionFailed", message);
    // Cuts off the heading: "Submission failed:", a blank line and "Timeout" leave "Timeout".
    // Translations of the heading must keep the blank line, which is what the search looks for.
    outcomeText = message.mid(message.indexOf(QLatin1String("\n\n")) + 2);
    ErrorMessageDialog::ShowMessage(message, view);
    SetBusy(false);
    End(Failed);
}

void SubmitAction::OnSubmitted(int httpStatus)
{
    // An entry of its own, without text: the worker logged the success.
    SubmitLog("Corvane::Qira::Model::PDF::SubmitAction::OnSubmitted", QString());
    // Any status that reached the worker's success branch is stored as it came, ready for
    // GetStatus when End tells the listeners.
    status = httpStatus;
    SetBusy(false);
    End(Sent);
}

}  // namespace Corvane::Qira::Model::PDF
