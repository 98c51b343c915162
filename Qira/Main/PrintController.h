#pragma once
// Printing a range of pages of the main view's document. The controller
// (GUI thread) shows the page-setup and print dialogs and owns the printer
// and two threads, created at the first print and reused: on one the
// renderer draws one page image at a time under the document lock, on the
// other the service paints it on the printer. The two hand pages to each
// other by queued signals, so at most one page image exists at a time.
//
// One run at a time: a print asked for while one runs is refused; the view
// stays busy until both threads have ended; a document whose pages are
// being printed is closed only after CancelAndWait.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "Qira/Wrappers/QiraGeometry.h"
#include "bast/Error.h"

class QPainter;
class QPrintDialog;
class QPrinter;
class QThread;
class QWidget;

namespace Corvane::Qira {

class ConversionDocument;
class MainDocView;
class PdfPage;
class PrintPdfWriter;
class RenderingAbortEvent;
class TrivialProgressDialog;

// What the print dialog gave: the first and last page (1-based) of an
// accepted dialog; the printer carries the paper and orientation.
struct PrintChoice {
    bool accepted = false;
    quint32 firstPage = 0;
    quint32 lastPage = 0;
};

// The print dialog, given the set-up printer, the parent, the page count and
// the current page. Replaceable (tests and the command-line driver).
using PrintDialogHook = std::function<PrintChoice(QPrinter&, QWidget*, quint32 pageCount, quint32 currentPage)>;

// Renders page images for the printer, one per Render call.
class PrintRenderer : public QObject {
    Q_OBJECT
public:
    // printableSize: the printer's page rectangle in image pixels (at the
    // rendering resolution). pageDpi above 0: every page is rendered at its
    // own size at that resolution instead (the paper then follows the
    // page), its size in points named by the image's text kPaperText.
    PrintRenderer(ConversionDocument* document, quint32 firstPage, quint32 lastPage, const QSizeF& printableSize,
                  double pageDpi = 0);
    ~PrintRenderer() override;

    // The image size for a page of the displayed size (points) on the
    // printable size: the page's proportions kept, turned by a quarter when
    // the page's orientation differs from the printable area's (turned).
    static QSize TargetSize(const QSizeF& printable, const QSizeF& pageSize, bool& turned);
    // Makes Render stop at its next call and gives up a running page render.
    void Abort();
    // The image text holding "WIDTH HEIGHT", the paper of a page printed at
    // its own size, in points.
    static constexpr const char* kPaperText = "TavroPaperPoints";

signals:
    void Rendered(quint32 pageNum, const QImage* pageStream, bool isMore);
    void Cancelled();
    void Finished();
    void ErrorOccured();

public slots:
    void Render(bool doContinue = true);
    void GetErrors(Bast::Errors& errors) const;

private:
    void RenderPage();
    // Paints the page's printed form fields over the page image, each
    // field's normal appearance at its place, as the view shows it over
    // the page. size: the page's displayed size in points.
    void PaintFormFields(PdfPage& page, const SizeXUS& size);
    // Paints the page's annotations that are printed (the Print flag set,
    // Hidden not) over the page image, in the page's order, each drawn by
    // its appearance over its rectangle as the view draws it; widgets are
    // the form fields' and replies stand in their note's thread.

    ConversionDocument* document;
    quint32 currentPage;
    quint32 lastPage;
    QSizeF printableSize;
    double pageDpi;
    QImage image;
    Bast::Errors errors;
    std::atomic<bool> aborted{false};
    std::shared_ptr<RenderingAbortEvent> abortEvent;
};

// Paints page images on the printer. A PDF file printer (PdfFormat with a
// file name) gets its file from PrintPdfWriter instead of Qt's engine: the
// same paper, printable area and image placement, the images compressed on
// worker threads while the next page is rendered.
class PrintService : public QObject {
    Q_OBJECT
public:
    PrintService(QPrinter* printer, quint32 firstPage);
    // Ends the painter (or the file) when a cancelled or failed run left it
    // open, so the pages painted so far stay in the job.
    ~PrintService() override;

signals:
    void Printing(const QString& message);
    void Printing(int pageOrderNum);
    void Printed(bool doContinue);
    void Finished();
    // The printer or the file refused a page, the start or the end; the run
    // then ends as a cancellation, with GetFailure saying why.
    void Failed();

public slots:
    void Print(quint32 pageNum, const QImage* image, bool isMore);
    void OnCancel();

public:
    Bast::Errors GetFailure() const;

private:
    // Keeps the first failure, emits Failed and cancels the run.
    void Fail(Bast::Errors errors);
    // Runs step; what it throws fails the run (false).
    bool Attempt(const char* fn, const std::function<void()>& step);
    bool BeginPainter();
    // The paper of a page printed at its own size (empty otherwise).
    static QSizeF PaperOf(const QImage& image);
    // Gives the printer that paper for the next page, its margins kept.
    void SetPaper(const QSizeF& paper);
    bool BeginFile();
    // Queues the page in the file; a failure cancels the run (false).
    bool WriteFilePage(const QImage& image, const QSizeF& paper);
    bool EndFile();

    QPrinter* printer;
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<PrintPdfWriter> writer;
    quint32 firstPage;
    std::atomic<bool> cancelled{false};
    bool firstPageFlag = true;
    mutable std::mutex failureLock;
    Bast::Errors failure;
};

class PrintController : public QObject {
    Q_OBJECT
public:
    explicit PrintController(QObject* parent);
    // Cancels a run and waits for both threads.
    ~PrintController() override;

    // The resolution page images are rendered at, at most the printer's.
    static constexpr int kDefaultRenderDpi = 300;
    // The most pixels of one page image.
    static constexpr qint64 kMaxImagePixels = 40'000'000;

    // An accepted page setup makes its paper that of every later print;
    // until then each page is printed on a paper of its own size.
    void PageSetup(QWidget* parent);
    bool IsPaperChosen() const { return paperChosen; }
    void SetPaperChosen(bool chosen) { paperChosen = chosen; }
    // Asks for the range and starts the run; returns once both threads are
    // started (true) or when nothing is printed: a run under way, a dialog
    // not accepted, an empty range (false).
    bool PrintDocument(MainDocView* view);
    bool IsPrinting() const { return running; }
    bool IsPrinting(const MainDocView* view) const { return running && printedView == view; }
    // Cancels the run (as the progress dialog's Cancel does).
    void Cancel();
    // Cancels the run and waits until both threads have ended; the workers
    // are gone and the view's mode restored on return.
    void CancelAndWait();

    // The printer of every run, made when first asked for.
    QPrinter& GetPrinter();
    int GetRenderDpi() const { return renderDpi; }
    void SetRenderDpi(int dpi) { renderDpi = dpi > 0 ? dpi : kDefaultRenderDpi; }
    // Errors of the last failed run (empty after a good or cancelled one).
    const Bast::Errors& GetLastErrors() const { return lastErrors; }
    // Whether the error dialog is shown for a failed run (the command-line
    // driver reports the errors itself).
    void SetShowErrors(bool show) { showErrors = show; }

    // The print dialog's options (a page range, the current page, a PDF
    // file) and its range boxes for a document of pageCount pages.
    static void ConfigurePrintDialog(QPrintDialog& dialog, quint32 pageCount);
    // Replaces the print dialog; an empty hook restores the standard one.
    static void SetPrintDialogHook(PrintDialogHook hook);
    // Replaces the list of the printers set up on this computer (tests); an
    // empty function restores the system's list.
    static void SetPrinterNamesFunction(std::function<QStringList()> function);
    // With the standard dialog and no printer set up: the user is told and
    // asked whether to print into a PDF file instead; on yes the file is
    // chosen and the printer writes it. False: nothing is to be printed.
    static bool OfferPrintingToFile(QPrinter& printer, QWidget* parent, const QString& documentPath);

signals:
    // The service painted the page at position pageOrderNum of the run.
    void PagePrinted(int pageOrderNum);
    // Both threads of the run have ended.
    void PrintFinished();

public slots:
    void OnPrintRendererThreadFinished();
    void OnPrintServiceThreadFinished();
    void OnErrorOccured();
    void OnServiceFailed();

private:
    void EndRun();

    std::unique_ptr<QPrinter> printer;
    PrintRenderer* renderer = nullptr;
    PrintService* service = nullptr;
    QThread* rendererThread = nullptr;
    QThread* serviceThread = nullptr;
    QPointer<MainDocView> printedView;
    QPointer<TrivialProgressDialog> progressDialog;
    bool running = false;
    bool showErrors = true;
    bool paperChosen = false;
    int savedBusy = 0;
    int renderDpi = kDefaultRenderDpi;
    Bast::Errors lastErrors;
};

}  // namespace Corvane::Qira
