#pragma once
// Find-next of one main document view: each search runs on the view's
// search thread behind a cancellable "Searching" dialog over the view; the
// hit is highlighted on its page item and scrolled into sight, and after a
// pass that found nothing more the user is told "No matches found." and the
// next search of the same text starts at page 1 again.
//
// The search thread reads the view's document: the controller's destructor
// cancels a running search and waits for the thread before the view (and
// with it the document) goes. While a search runs, further requests are
// ignored, so the GUI never waits for the thread.
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QThread>

#include <atomic>

#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

class BasicDocView;
class MainDocView;
class ProgressMonitorMorx;

class SearchTextController : public QObject {
    Q_OBJECT
public:
    class TextSearcher;

    explicit SearchTextController(MainDocView* view);
    ~SearchTextController() override;

    // Starts the search for the next hit of text (a new text: recorded in
    // the recent searches and searched from the page of the last hit).
    void SearchNext(const QString& text);
    // Drops the shown hit: the document's search starts afresh.
    void ClearSearchResult();

    // From the start of a search until its end has been reported.
    bool IsSearching() const;
    // The page whose item shows the hit; 0 when none.
    quint32 GetHitPageNo() const { return hitPageNo; }
    TextSearcher* GetSearcher() const { return searcher; }

    // Marks hit (points, the application's page space) on the page's item
    // and scrolls the view so that the hit is in sight: no scrolling when
    // it is wholly shown, else to the corner that is not or to its centre.
    static void HighlightHit(BasicDocView& view, quint32 pageNo, const QRectF& hit);

signals:
    void SearchingSessionDone();

public slots:
    void OnSearchTextCompleted();
    void OnSearchTextCancelled();
    void OnConversionError(const Corvane::Bast::Errors& errors);

private:
    void ClearHighlight();
    void EndRun();

    quint32 hitPageNo = 0;
    bool running = false;
    QString lastText;
    MainDocView* view;
    TextSearcher* searcher = nullptr;
};

class SearchTextController::TextSearcher : public QThread {
    Q_OBJECT
public:
    TextSearcher(ConversionDocument* document, QObject* parent);
    ~TextSearcher() override;

    // GUI thread, while the thread is not running.
    void Prepare(const QString& text, const SearchOptions& options);
    void SetPageNo(quint32 pageNo);
    // Whether the last run found a hit; readable at any time.
    bool Found() const { return found.load(); }
    quint32 GetPageNo() const;
    QRectF GetHit() const;
    ProgressMonitorMorx* GetMonitor() const { return monitor; }

signals:
    void SearchTextCompleted();
    void SearchTextCancelled();
    void ConversionError(const Corvane::Bast::Errors& errors);

protected:
    void run() override;

private:
    SearchOptions options;
    std::atomic<bool> found{false};
    quint32 pageNo = 1;
    QString text;
    QRectF hit{0, 0, 0, 0};
    // Guards the results (page number and hit), taken briefly on both sides.
    mutable QMutex mutex;
    ConversionDocument* document;
    ProgressMonitorMorx* monitor;
};

}  // namespace Corvane::Qira
