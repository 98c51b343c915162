/*
 * Takes a copy from the GUI thread to a worker thread and back. StartConversion checks the
 * selection, stores a snapshot of it in the operation, connects the result slots and starts the
 * converter. The worker fills the operation's byte arrays and reports by signal; the controller's
 * slot then runs in the GUI thread, writes the clipboard on success and calls EndRun. The
 * converter owns the operation throughout, and the signals carry only a bare pointer to it.
 */
#include "Qira/Conversion/ClipboardConversion.h"

#include <QClipboard>
#include <QDebug>
#include <QDialog>
#include <QGuiApplication>
#include <QMimeData>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/CopyOCRDocDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewOverlay.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

ClipboardConversionOperation::ClipboardConversionOperation(bool plainText, bool richText, bool delimitedText)
    : wantsPlainText(plainText), wantsRichText(richText), wantsDelimitedText(delimitedText)
{
    kind = 0;
}

namespace {

// The selected areas as the document's conversion takes them (page points).
QVector<ConversionArea> ToConversionAreas(const QVector<SelectedArea>& selected)
{
    QVector<ConversionArea> areas;
    areas.reserve(selected.size());
    for (const SelectedArea& s : selected) {
        ConversionArea a;
        a.pageNo = s.pageNo;
        a.wholePage = s.wholePage;
        // The rectangle is passed as corners, not as a size: left 10, top 20, width 30, height 40
        // becomes 10, 20, 40, 60.
        for (const QRectF& r : s.rects) a.rects.push_back(RectXUS(r.left(), r.top(), r.right(), r.bottom()));
        areas.push_back(std::move(a));
    }
    return areas;
}

// The document's own conversion of the selected areas.
QString ConvertWithDocument(ConversionDocument& document, const QVector<SelectedArea>& selected,
                            ProgressMonitorMorx& monitor)
{
    return document.Convert(ToConversionAreas(selected), &monitor);
}

// The conversion ends its lines in CR LF; text on this platform's clipboard
// ends them in LF. A lone CR is a line end as well.
QString WithLineFeeds(QString text)
{
    // The pairs must go first; replacing lone CRs first would turn each CR LF into two line feeds.
    // "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// One converter for the whole process, created on first use. While it is empty, run uses the
// document's own conversion.
SelectionTextConverter& ConverterHook()
{
    static SelectionTextConverter hook;
    return hook;
}

ConversionController::ScannedPageNotice& ScannedNoticeHook()
{
    static ConversionController::ScannedPageNotice hook;
    return hook;
}

}  // namespace

AsyncDocumentConverter::AsyncDocumentConverter(ConversionDocument* document_, QObject* parent)
    : QThread(parent), monitor(new ProgressMonitorMorx(1, this)), document(document_)
{
    // The error signal crosses threads, so Qt queues a copy of its argument and has to know the
    // type by this name.
    qRegisterMetaType<Bast::Errors>("Corvane::Bast::Errors");
}

// A QThread must not be destroyed while it runs, and run still uses the operation and the monitor,
// so the thread is stopped and awaited first.
AsyncDocumentConverter::~AsyncDocumentConverter()
{
    Cancel();
}

// Returns the previous converter so that the caller can put it back. The worker reads this hook
// without a lock, so change it only while no conversion runs.
SelectionTextConverter AsyncDocumentConverter::SetTextConverter(SelectionTextConverter converter)
{
    SelectionTextConverter old = std::move(ConverterHook());
    ConverterHook() = std::move(converter);
    return old;
}

void AsyncDocumentConverter::Start(std::unique_ptr<ConversionOperation> op)
{
    // Replacing the operation during a run would delete the object the worker is using. A refused
    // operation is destroyed on return, with no signal.
    if (isRunning()) return;
    operation = std::move(op);
    monitor->Reset();
    start(QThread::InheritPriority);
}

void AsyncDocumentConverter::Cancel()
{
    if (!isRunning()) return;
    // The abort is only a request: wait blocks the calling thread until the conversion notices it
    // and run returns.
    monitor->OnProcessAbort();
    wait();
}

// Runs on the worker thread and turns every failure into a signal, since an exception must not
// leave a thread's run. The formats are produced one after another into the operation, and success
// is reported only when all requested ones are done.
void AsyncDocumentConverter::run()
{
    static constexpr const char* fn = "Corvane::Qira::AsyncDocumentConverter::run";
    ConversionOperation* op = operation.get();
    try {
        if (op == nullptr || document == nullptr) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        if (op->kind != 0) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(op->kind));
        auto* clipboardOperation = dynamic_cast<ClipboardConversionOperation*>(op);
        if (clipboardOperation == nullptr) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        op->texts.clear();
        // Plain text, exact-layout RTF and tab-delimited cells, as asked.
        if (clipboardOperation->wantsPlainText) {
            const SelectionTextConverter& convert = ConverterHook();
            const QString text = convert ? convert(*document, clipboardOperation->areas, *monitor)
                                         : ConvertWithDocument(*document, clipboardOperation->areas, *monitor);
            clipboardOperation->plainText = WithLineFeeds(text).toUtf8();
        }
        if (clipboardOperation->wantsRichText)
            clipboardOperation->richText = document->ConvertToRTF(ToConversionAreas(clipboardOperation->areas), monitor);
        if (clipboardOperation->wantsDelimitedText)
            clipboardOperation->delimitedText =
                document->ConvertToDSV(ToConversionAreas(clipboardOperation->areas), monitor);
        emit ConversionFinished(op);
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        // An abort surfaces as an exception from the conversion, so the monitor's flag tells a
        // cancel from a real error. The operation is kept in this case because the signal carries
        // its pointer.
        if (monitor->IsAborted()) {
            emit ConversionCancelled(op);
        } else {
            emit ConversionError(e);
            // Can be released at once, as the error signal carries the error and not the
            // operation.
            operation.reset();
        }
    } catch (const std::exception& e) {
        const Bast::Errors errors(Bast::ErrorInfo::FromStdException(e), fn, __LINE__);
        LogMessage(LOG_AT(fn), ErrorsToQString(errors));
        emit ConversionError(errors);
        operation.reset();
    } catch (...) {
        const Bast::Errors errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__);
        LogMessage(LOG_AT(fn), ErrorsToQString(errors));
        emit ConversionError(errors);
        operation.reset();
    }
    // Follows whichever result signal was sent, so the view learns of the end after success,
    // cancel and error alike.
    emit ConversionEnded();
}

ConversionController::ConversionController(MainDocView* view_) : QObject(view_), view(view_)
{
    // Without a document the converter stays null and StartConversion returns false.
    if (ConversionDocument* document = view->GetDocument()) converter = document->GetConverter();
    if (converter != nullptr)
        connect(converter, &AsyncDocumentConverter::ConversionEnded, view, &MainDocView::ConversionEnded);
}

// Waits for the worker, so no conversion started by this controller is still running once it is
// gone.
ConversionController::~ConversionController() { CancelConversion(); }

ConversionController::ScannedPageNotice ConversionController::SetScannedPageNotice(ScannedPageNotice notice)
{
    ScannedPageNotice old = std::move(ScannedNoticeHook());
    ScannedNoticeHook() = std::move(notice);
    return old;
}

bool ConversionController::IsConverting() const { return running; }

QDialog* ConversionController::GetProgressDialog() const { return qobject_cast<QDialog*>(progressDialog.data()); }

void ConversionController::CancelConversion()
{
    if (converter != nullptr) converter->Cancel();
}

void ConversionController::ConvertToClipboard()
{
    const InteractionMode mode = view->GetInteractionMode();
    // The copy is made only in interaction mode kind 1 with selection tool 0; in other modes the
    // call does nothing.
    if (mode.kind != 1 || mode.selectionTool != 0) return;
    StartConversion(std::make_unique<ClipboardConversionOperation>(true, false, false));
}

// Runs on the GUI thread. Nothing is connected or changed in the view until all checks have
// passed, so a refusal needs no undoing.
bool ConversionController::StartConversion(std::unique_ptr<ClipboardConversionOperation> operation)
{
    static constexpr const char* fn = "Corvane::Qira::ConversionController::StartConversion";
    ConversionDocument* document = view->GetDocument();
    // The running flag stays set until a result slot has run, which also covers the time when the
    // thread is done but its signal is still queued.
    if (running || operation == nullptr || document == nullptr || converter == nullptr) return false;
    ConversionSelection* selection = document->GetConversionSelection();
    const QVector<quint32> pages = selection->GetSelectedPages();
    if (pages.isEmpty()) return false;
    try {
        for (quint32 pageNo : pages) {
            const std::shared_ptr<ConversionPage> page = document->GetPage(pageNo);
            // Pages that can't be obtained are skipped here; the first scanned one refuses the
            // whole copy.
            if (page == nullptr || !page->IsOcrPage()) continue;
            if (ScannedNoticeHook()) {
                ScannedNoticeHook()(view, pageNo);
            } else {
                CopyOCRDocDialog notice(view);
                notice.exec();
            }
            qDebug() << "AT LEAST ONE PAGE IS SCANNED ";
            return false;
        }
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        ErrorMessageDialog::ShowError(e, view);
        return false;
    }
    // Copied now because the user may change the selection while the worker reads these areas.
    for (quint32 pageNo : pages)
        operation->areas.append({pageNo, selection->IsWholePageSelected(pageNo),
                                 selection->GetSelectionRectsFromPage(pageNo)});
    view->ClearSearchResult();
    // Connected before the start so that no result is missed, and for this run only: EndRun
    // removes the connections, otherwise the next run would call each slot twice.
    connect(converter, &AsyncDocumentConverter::ConversionCancelled, this,
            &ConversionController::OnConversionCancelled);
    connect(converter, &AsyncDocumentConverter::ConversionFinished, this,
            &ConversionController::OnConversionFinished);
    connect(converter, &AsyncDocumentConverter::ConversionError, this, &ConversionController::OnConversionError);

    QDialog* dialog = Progress::MakeWaitDialog(tr("Converting"), view);
    progressDialog = dialog;
    ConversionProgressDialog::ConnectProgressCore(qobject_cast<ProgressDialog*>(dialog), converter->GetMonitor());
    if (dialog != nullptr) view->GetOverlay()->SetDialog(dialog);
    // The dialog closes when the thread has finished.
    if (auto* conversionDialog = qobject_cast<ConversionProgressDialog*>(dialog))
        connect(converter, &QThread::finished, conversionDialog, &ConversionProgressDialog::OnConversionFinished);

    InteractionMode mode = view->GetInteractionMode();
    mode.busy = 1;
    view->SetInteractionMode(mode);
    running = true;
    // From here the converter owns the operation, and the local pointer is null.
    converter->Start(std::move(operation));
    return true;
}

// Common end of a finished, cancelled or failed run. The converter pointer is null if the document
// has already gone; the flag and the dialog are still dealt with.
void ConversionController::EndRun()
{
    if (converter != nullptr) {
        // The result signal is sent before run returns, so the thread may still be active here.
        // Without the wait, a new copy could reach Start while isRunning is true and be dropped
        // silently.
        converter->wait();
        disconnect(converter, &AsyncDocumentConverter::ConversionCancelled, this,
                   &ConversionController::OnConversionCancelled);
        disconnect(converter, &AsyncDocumentConverter::ConversionFinished, this,
                   &ConversionController::OnConversionFinished);
        disconnect(converter, &AsyncDocumentConverter::ConversionError, this,
                   &ConversionController::OnConversionError);
    }
    running = false;
    if (QDialog* dialog = GetProgressDialog()) dialog->done(0);
}

void ConversionController::OnConversionFinished(ConversionOperation* operation)
{
    LogMessage(LOG_AT("Corvane::Qira::ConversionController::OnConversionFinished"),
               QStringLiteral("Conversion finished!"));
    auto* clipboardOperation = dynamic_cast<ClipboardConversionOperation*>(operation);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (operation != nullptr && operation->kind == 0 && clipboard != nullptr && clipboardOperation != nullptr) {
        auto* data = new QMimeData();
        if (clipboardOperation->wantsPlainText) data->setText(QString::fromUtf8(clipboardOperation->plainText));
        if (clipboardOperation->wantsRichText) {
            // The same bytes are offered under two format names, so that a program looking for
            // either one finds them.
            data->setData(QStringLiteral("text/rtf"), clipboardOperation->richText);
            data->setData(QStringLiteral("Rich Text Format"), clipboardOperation->richText);
        }
        // Plain and delimited text share the text format; as this comes second, the delimited text
        // replaces the plain one when both are wanted.
        if (clipboardOperation->wantsDelimitedText)
            data->setText(QString::fromUtf8(clipboardOperation->delimitedText));
        // The clipboard takes ownership of the data object, so it is not deleted here.
        clipboard->setMimeData(data, QClipboard::Clipboard);
    }
    EndRun();
}

// Leaves the clipboard as it was, even if some formats were already converted.
void ConversionController::OnConversionCancelled(ConversionOperation*)
{
    LogMessage(LOG_AT("Corvane::Qira::ConversionController::OnConversionCancelled"),
               QStringLiteral("Conversion cancelled!"));
    EndRun();
}

void ConversionController::OnConversionError(const Bast::Errors& errors)
{
    // Comes before the message so that the progress dialog is closed and the running flag cleared
    // by the time the error is shown.
    EndRun();
    ErrorMessageDialog::ShowError(errors, view);
}

}  // namespace Corvane::Qira
