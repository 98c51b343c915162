/*
 * Carries a find-next request from the GUI thread to a search thread and its outcome back.
 * SearchNext fills the searcher while its thread is idle and starts it; run searches the document,
 * stores page and hit, and emits one signal for a hit or miss, a cancel or an error. The
 * controller lives in the GUI thread, so these signals reach its slots through the event loop
 * there. Each slot finishes in EndRun, which alone clears the running flag that holds back further
 * requests.
 */
#include "Qira/Main/SearchTextController.h"

#include <QMutexLocker>

#include <exception>
#include <optional>

#include "Qira/Common/Common.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewOverlay.h"
#include "Qira/Widgets/ProgressWidgets.h"

namespace Corvane::Qira {

SearchTextController::TextSearcher::TextSearcher(ConversionDocument* document_, QObject* parent)
    : QThread(parent), document(document_), monitor(new ProgressMonitorMorx(1, this))
{
}

SearchTextController::TextSearcher::~TextSearcher()
{
    // A QThread must not be destroyed while it runs, so the search is told to abort and then
    // waited for.
    monitor->OnProcessAbort();
    wait();
}

void SearchTextController::TextSearcher::Prepare(const QString& text_, const SearchOptions& options_)
{
    text = text_;
    options = options_;
    // Cleared ahead of the run, so a search that ends in an exception leaves no hit from the run
    // before.
    found = false;
    monitor->Reset();
}

void SearchTextController::TextSearcher::SetPageNo(quint32 value)
{
    QMutexLocker lock(&mutex);
    pageNo = value;
}

quint32 SearchTextController::TextSearcher::GetPageNo() const
{
    QMutexLocker lock(&mutex);
    return pageNo;
}

QRectF SearchTextController::TextSearcher::GetHit() const
{
    QMutexLocker lock(&mutex);
    return hit;
}

void SearchTextController::TextSearcher::run()
{
    static constexpr const char* fn = "Corvane::Qira::SearchTextController::TextSearcher::run";
    try {
        // The search works on local copies; the mutex is not held meanwhile, and GetPageNo or
        // GetHit never waits for a whole search.
        quint32 page = GetPageNo();
        QRectF result;
        Bast::Errors errors;
        const bool hitFound = document->Search(page, text, options, monitor, &result, &errors);
        {
            QMutexLocker lock(&mutex);
            pageNo = page;
            hit = result;
        }
        // Page, hit and found are all stored before a signal is emitted, because the completed
        // slot reads them.
        found = hitFound;
        // Errors after an abort count as a cancel and are not shown. A search that ends without
        // errors is completed even if an abort came in at the last moment.
        if (errors.empty()) emit SearchTextCompleted();
        else if (monitor->IsAborted()) emit SearchTextCancelled();
        else emit ConversionError(errors);
    } catch (const Bast::Errors& e) {
        if (monitor->IsAborted()) emit SearchTextCancelled();
        else emit ConversionError(e);
    } catch (const std::exception& e) {
        emit ConversionError(Bast::Errors(Bast::ErrorInfo::FromStdException(e), fn, __LINE__));
    } catch (...) {
        // No exception may leave a thread's run, as that would end the program; each kind becomes
        // a signal instead.
        emit ConversionError(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__));
    }
}

SearchTextController::SearchTextController(MainDocView* view_) : QObject(view_), view(view_) {}

SearchTextController::~SearchTextController()
{
    // The thread reads the document the view is about to delete.
    if (searcher != nullptr) {
        searcher->GetMonitor()->OnProcessAbort();
        searcher->wait();
    }
}

bool SearchTextController::IsSearching() const { return running; }

void SearchTextController::SearchNext(const QString& text)
{
    // A second request while the thread runs would wait for it.
    if (running || text.isEmpty() || view->GetDocument() == nullptr) return;
    // Made at the first search and kept, which keeps the page number between searches. The
    // connections are made once with it; repeating them would call each slot several times a run.
    if (searcher == nullptr) {
        searcher = new TextSearcher(view->GetDocument(), this);
        connect(searcher, &TextSearcher::SearchTextCompleted, this, &SearchTextController::OnSearchTextCompleted);
        connect(searcher, &TextSearcher::SearchTextCancelled, this, &SearchTextController::OnSearchTextCancelled);
        connect(searcher, &TextSearcher::ConversionError, this, &SearchTextController::OnConversionError);
    }
    QDialog* dialog = Progress::MakeWaitDialog(tr("Searching"), view);
    ConversionProgressDialog::ConnectProgressCore(qobject_cast<ProgressDialog*>(dialog), searcher->GetMonitor());
    // The thread finishes after a hit, a miss, a cancel and an error alike, so this one connection
    // closes the dialog in each case.
    connect(searcher, &QThread::finished, dialog, &QDialog::accept);
    if (MainDocViewOverlay* overlay = view->GetOverlay()) overlay->SetDialog(dialog);

    if (text == lastText) {
        // After a pass that found nothing more, the same text starts over.
        if (!searcher->Found()) searcher->SetPageNo(1);
    } else {
        MainUIOptions* options = MainUIOptions::GetInstance();
        QStringList recent = options->GetRecentSearches();
        // A repeated text moves to the front instead of appearing twice: with b, a in the list,
        // searching for a gives a, b. The trimming below then drops the oldest entries.
        recent.removeAll(text);
        recent.prepend(text);
        while (recent.size() > kMaxRecentEntries) recent.removeLast();
        options->SetRecentSearches(recent);
        lastText = text;
    }
    // Only the busy field is changed in the copy of the present mode; EndRun takes it back by
    // restoring the default mode.
    InteractionMode mode = view->GetInteractionMode();
    mode.busy = 1;
    view->SetInteractionMode(mode);

    const MainUIOptions* options = MainUIOptions::GetInstance();
    SearchOptions how;
    how.matchCase = options->IsSearchCaseSensitive();
    how.wholeWords = options->IsSearchWholeWords();
    // The last run has been reported, but its thread may still be on its
    // way out of run.
    searcher->wait();
    // Prepare writes the text and options without the mutex, so it must come after the wait and
    // before the start.
    searcher->Prepare(text, how);
    running = true;
    searcher->start(QThread::InheritPriority);
}

void SearchTextController::ClearHighlight()
{
    if (hitPageNo == 0) return;
    if (BasicPageItem* item = view->GetPageItem(hitPageNo)) {
        item->ClearSearchHighlight();
        item->update();
    }
    // Reset even when the page has no item any more, as 0 is what marks that no hit is shown.
    hitPageNo = 0;
}

void SearchTextController::ClearSearchResult()
{
    if (hitPageNo == 0) return;
    // With no hit shown the return above leaves the document's search as it is; otherwise it
    // starts afresh together with the highlight.
    if (ConversionDocument* document = view->GetDocument()) document->ResetSearch(nullptr);
    ClearHighlight();
}

void SearchTextController::EndRun()
{
    // Cleared before the signal, so that a slot connected to SearchingSessionDone can start the
    // next search at once.
    running = false;
    // Every run ends in the view's default tool (the hand when it was the
    // base tool, else the area selection), no longer busy.
    view->RestoreDefaultInteractionMode();
    emit SearchingSessionDone();
}

void SearchTextController::HighlightHit(BasicDocView& view, quint32 pageNo, const QRectF& hit)
{
    BasicPageItem* item = view.GetPageItem(pageNo);
    if (item == nullptr) return;
    const QRectF pixels = BasicPageItem::PointsToPixelsRect(RectXUS(hit.left(), hit.top(), hit.right(), hit.bottom()));
    item->SetSearchHighlight(pixels);
    item->update();

    // Worked out in the item's pixels: a page off screen has no place in
    // the scene yet, but the view's layout knows where it goes.
    const QRectF box = pixels.intersected(item->boundingRect());
    std::optional<QPointF> target;
    if (item->isVisible() && view.GetVisiblePages().contains(pageNo)) {
        GraphicsView* graphics = view.GetGraphicsView();
        // The part of the scene now in sight: the viewport maps to a polygon, of which the
        // bounding rectangle is taken.
        const QRectF shown = graphics->mapToScene(graphics->viewport()->rect()).boundingRect();
        const bool a = shown.contains(item->mapToScene(box.topLeft()));
        const bool b = shown.contains(item->mapToScene(box.bottomRight()));
        // With a view showing y 0 to 800 and a hit from y 780 to 820, the top left is in sight and
        // the bottom right is not, so the view goes to the bottom right. With both corners out of
        // sight it goes to the centre.
        if (!a && !b) target = box.center();
        else if (!a) target = box.topLeft();
        else if (!b) target = box.bottomRight();
    } else {
        target = box.center();
    }
    // Still empty when both corners are in sight; the view then stays where it is.
    if (target) view.GoToPagePosition(pageNo, *target);
}

void SearchTextController::OnSearchTextCompleted()
{
    if (!searcher->Found()) {
        InfoMessageDialog::ShowInfo(tr("No matches found."), nullptr, 0);
        ClearSearchResult();
    } else {
        const quint32 pageNo = searcher->GetPageNo();
        // A highlight on another page must be taken off through its own item; on the same page the
        // new rectangle is set over the old one.
        if (hitPageNo != pageNo) ClearHighlight();
        // Remembered only if the page has an item, since without one no highlight is drawn.
        if (view->GetPageItem(pageNo) != nullptr) hitPageNo = pageNo;
        HighlightHit(*view, pageNo, searcher->GetHit());
    }
    EndRun();
}

void SearchTextController::OnSearchTextCancelled()
{
    // A cancelled search also takes away the hit of the search before it.
    ClearSearchResult();
    EndRun();
}

void SearchTextController::OnConversionError(const Bast::Errors& errors)
{
    ErrorMessageDialog::ShowError(errors, view);
    // Once the error has been shown, the clean-up is the same as for a cancel.
    OnSearchTextCancelled();
}

}  // namespace Corvane::Qira
