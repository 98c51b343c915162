#include "Qira/Main/PrintController.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QFileInfo>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Main/MainDocumentDispatcher.h"
#include "Qira/Main/PrintPdfWriter.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewOverlay.h"
#include "Qira/Wrappers/PdfPage.h"

Q_DECLARE_METATYPE(const QImage*)

namespace Corvane::Qira {

namespace {

constexpr const char* kRender = "Corvane::Qira::PrintRenderer::Render";

PrintDialogHook& DialogHook()
{
    static PrintDialogHook hook;
    return hook;
}

std::function<QStringList()>& PrinterNamesFunction()
{
    static std::function<QStringList()> function;
    return function;
}

QStringList PrinterNames()
{
    return PrinterNamesFunction() ? PrinterNamesFunction()() : QPrinterInfo::availablePrinterNames();
}

PrintChoice RunPrintDialog(QPrinter& printer, QWidget* parent, quint32 pageCount, quint32 currentPage)
{
    PrintChoice choice;
    QPrintDialog dialog(&printer, parent);
    PrintController::ConfigurePrintDialog(dialog, pageCount);
    if (dialog.exec() != QDialog::Accepted) return choice;
    switch (printer.printRange()) {
    case QPrinter::AllPages: choice = {true, 1, pageCount}; break;
    case QPrinter::PageRange:
        choice = {true, quint32(std::max(printer.fromPage(), 1)), quint32(std::max(printer.toPage(), 1))};
        break;
    case QPrinter::CurrentPage: choice = {true, currentPage, currentPage}; break;
    default: break;  // a selection prints nothing
    }
    return choice;
}

}  // namespace

// --- renderer ----------------------------------------------------------------

PrintRenderer::PrintRenderer(ConversionDocument* document, quint32 firstPage, quint32 lastPage,
                             const QSizeF& printableSize, double pageDpi)
    : document(document), currentPage(firstPage), lastPage(lastPage), printableSize(printableSize),
      pageDpi(std::isfinite(pageDpi) && pageDpi > 0 ? pageDpi : 0), abortEvent(std::make_shared<RenderingAbortEvent>())
{
}

PrintRenderer::~PrintRenderer() = default;

void PrintRenderer::Abort()
{
    aborted = true;
    abortEvent->Set();
}

QSize PrintRenderer::TargetSize(const QSizeF& printable, const QSizeF& pageSize, bool& turned)
{
    double w = printable.width(), h = printable.height();
    // The page is drawn as displayed (its rotation applied); only a page
    // whose orientation differs from the paper's is turned, by a quarter.
    turned = pageSize.width() != pageSize.height() && w != h &&
             (pageSize.width() > pageSize.height()) != (w > h);
    if (turned) std::swap(w, h);
    const double pageRatio = pageSize.height() / pageSize.width();
    const double r = (h / w) / pageRatio;
    if (std::fabs(r - 1) > 0.0001) {
        if (h / w > pageRatio) h = w / pageSize.width() * pageSize.height();
        else w = h / pageSize.height() * pageSize.width();
    }
    return QSize(std::max(1, int(w)), std::max(1, int(h)));
}

void PrintRenderer::Render(bool doContinue)
{
    if (!doContinue || aborted) {
        emit Cancelled();
        return;
    }
    if (currentPage > lastPage) {
        emit Finished();
        return;
    }
    try {
        RenderPage();
        const bool isMore = currentPage < lastPage;
        const quint32 pageNo = currentPage++;
        emit Rendered(pageNo, &image, isMore);
        return;
    } catch (const Bast::Errors& e) {
        errors = e;
        LogMessage(LOG_AT(kRender), ErrorsToQString(e));
    } catch (const std::exception& e) {
        errors = Bast::Errors(Bast::ErrorInfo::FromStdException(e), kRender, __LINE__);
        LogMessage(LOG_AT(kRender), ErrorsToQString(errors));
    } catch (...) {
        errors = Bast::Errors(ToErrorInfo(ERR_UNKNOWN), kRender, __LINE__);
        LogMessage(LOG_AT(kRender), QStringLiteral("Some non Varn exception is caught"));
    }
    // A render given up for a cancellation is no failure.
    if (aborted) emit Cancelled();
    else emit ErrorOccured();
}

void PrintRenderer::RenderPage()
{
    if (document == nullptr || currentPage < 1 || currentPage > document->GetPageCount())
        CORVANE_THROW(ERR_OUT_OF_RANGE, kRender, Bast::ToWStr(unsigned(currentPage)));
    const std::shared_ptr<ConversionPage> page = document->GetPage(currentPage);
    auto* pdfPage = dynamic_cast<PdfPage*>(page.get());
    if (pdfPage == nullptr) CORVANE_THROW(ERR_NOT_IMPLEMENTED, kRender, Bast::ToWStr(unsigned(currentPage)));
    const SizeXUS size = page->GetSize();
    if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        CORVANE_THROW(ERR_WRONG_FORMAT, kRender, Bast::ToWStr(unsigned(currentPage)));
    bool turned = false;
    // A page on its own paper is drawn at its size; otherwise it is fitted
    // to the printer's printable area.
    QSize target = pageDpi > 0 ? QSize(std::max(1, int(std::ceil(size.width * pageDpi / 72 - 1e-9))),
                                       std::max(1, int(std::ceil(size.height * pageDpi / 72 - 1e-9))))
                               : TargetSize(printableSize, QSizeF(size.width, size.height), turned);
    // Within the image limits, proportions kept.
    const qint64 pixels = qint64(target.width()) * target.height();
    const qint64 cap = std::min<qint64>(PrintController::kMaxImagePixels, PdfPage::kMaxPixels);
    if (pixels > cap || target.width() > PdfPage::kMaxSide || target.height() > PdfPage::kMaxSide) {
        const double f = std::min({std::sqrt(double(cap) / double(pixels)), double(PdfPage::kMaxSide) / target.width(),
                                   double(PdfPage::kMaxSide) / target.height()});
        target = QSize(std::max(1, int(target.width() * f)), std::max(1, int(target.height() * f)));
    }
    image = QImage();
    image = QImage(target, QImage::Format_RGB888);
    if (image.isNull())
        CORVANE_THROW(ERR_OUT_OF_RANGE, kRender, Bast::ToWStr(target.width()), Bast::ToWStr(target.height()));
    {
        auto lock = document->Lock();
        pdfPage->Render(image, abortEvent, {}, true);
    }
    if (aborted) CORVANE_THROW(ERR_ABORTED, kRender);
    pdfPage->PaintAnnotations(image, true, [this] { return bool(aborted); });
    if (aborted) CORVANE_THROW(ERR_ABORTED, kRender);
    PaintFormFields(*pdfPage, size);
    if (aborted) CORVANE_THROW(ERR_ABORTED, kRender);
    if (pageDpi > 0)
        image.setText(QLatin1String(kPaperText),
                      QString::number(size.width, 'g', 10) + QLatin1Char(' ') + QString::number(size.height, 'g', 10));
    if (turned) {
        image = image.transformed(QTransform().rotate(90), Qt::FastTransformation);
        if (image.isNull()) CORVANE_THROW(ERR_OUT_OF_RANGE, kRender, Bast::ToWStr(target.height()), Bast::ToWStr(target.width()));
    }
}

void PrintRenderer::PaintFormFields(PdfPage& page, const SizeXUS& size)
{
    const QVector<std::shared_ptr<AcroFormField>> fields = page.GetFormFields();
    if (fields.isEmpty()) return;
    const double sx = image.width() / size.width, sy = image.height() / size.height;
    QVector<QImage> pictures(1);
    QPainter painter(&image);
    for (const std::shared_ptr<AcroFormField>& field : fields) {
        if (aborted) return;
        // Hidden widgets and those kept off paper (a "print this form"
        // button, say) are not printed.
        if (field == nullptr || !field->IsPrinted()) continue;
        field->RenderPictures(1.0, 1.0, sx, sy, pictures);
        if (pictures.isEmpty() || pictures[0].isNull()) continue;
        const QRectF r = field->GetBoundingRect();
        const QPoint at(qRound(r.left() * sx), qRound(r.top() * sy));
        painter.drawImage(at, pictures[0]);
        // On paper each field is outlined, in the painter's own pen.
        painter.drawRect(QRect(at, pictures[0].size()));
    }
}

void PrintRenderer::GetErrors(Bast::Errors& out) const { out = errors; }

// --- service -----------------------------------------------------------------

PrintService::PrintService(QPrinter* printer, quint32 firstPage) : printer(printer), firstPage(firstPage) {}

PrintService::~PrintService()
{
    if (painter != nullptr && painter->isActive()) painter->end();
    // The file gets the pages added so far.
    writer.reset();
}

void PrintService::Print(quint32 pageNum, const QImage* image, bool isMore)
{
    if (cancelled) return;
    emit Printing(tr("Printing page %1 on %3...").arg(pageNum).arg(printer->printerName()));
    emit Printing(int(pageNum + 1 - firstPage));
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty();
    static constexpr const char* fn = "Corvane::Qira::PrintService::Print";
    // A page printed at its own size takes a paper of that size.
    const QSizeF paper = PaperOf(*image);
    if (!toFile && !paper.isEmpty()) SetPaper(paper);
    if (firstPageFlag) {
        if (toFile ? !BeginFile() : !BeginPainter()) {
            if (toFile) return;  // BeginFile said why
            Fail(Bast::Errors(Bast::ToErrorInfo(Bast::system), fn, __LINE__,
                              L"the printer could not be started", printer->printerName().toStdWString()));
            return;
        }
        firstPageFlag = false;
    } else if (!toFile && !printer->newPage()) {
        Fail(Bast::Errors(Bast::ToErrorInfo(Bast::system), fn, __LINE__, L"the printer refused a new page",
                          printer->printerName().toStdWString()));
        return;
    }
    if (writer != nullptr) {
        if (!WriteFilePage(*image, paper)) return;
    } else {
        // The image stands for the printable area at a lower resolution:
        // drawn scaled, centred within the page rectangle (the painter's
        // origin).
        const QRectF pageRect = printer->pageRect(QPrinter::DevicePixel);
        const double scale = std::min(pageRect.width() / image->width(), pageRect.height() / image->height());
        const QSizeF drawn(image->width() * scale, image->height() * scale);
        const QRectF target(QPointF((pageRect.width() - drawn.width()) / 2, (pageRect.height() - drawn.height()) / 2),
                            drawn);
        painter->drawImage(target, *image);
    }
    if (isMore) {
        emit Printed(true);
        return;
    }
    if (writer != nullptr) {
        if (EndFile()) emit Finished();
    } else if (painter->end()) {
        emit Finished();
    } else {
        Fail(Bast::Errors(Bast::ToErrorInfo(Bast::system), fn, __LINE__, L"the printer did not take the job",
                          printer->printerName().toStdWString()));
    }
}

Bast::Errors PrintService::GetFailure() const
{
    const std::lock_guard<std::mutex> hold(failureLock);
    return failure;
}

void PrintService::Fail(Bast::Errors errors)
{
    LogMessage(LOG_AT("Corvane::Qira::PrintService::Fail"), ErrorsToQString(errors));
    bool first = false;
    {
        const std::lock_guard<std::mutex> hold(failureLock);
        if (failure.empty()) {
            failure = std::move(errors);
            first = true;
        }
    }
    if (first) emit Failed();
    OnCancel();
}

bool PrintService::Attempt(const char* fn, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const Bast::Errors& e) {
        Fail(e);
    } catch (const std::exception& e) {
        Fail(Bast::Errors(Bast::ErrorInfo::FromStdException(e), fn, __LINE__));
    }
    return false;
}

bool PrintService::BeginPainter()
{
    painter = std::make_unique<QPainter>();
    if (!painter->begin(printer)) return false;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::LosslessImageRendering, true);
    return true;
}

bool PrintService::BeginFile()
{
    static constexpr const char* fn = "Corvane::Qira::PrintService::BeginFile";
    // The paper and its printable area as the printer's engine lays them out.
    const QPageLayout layout = printer->pageLayout();
    return Attempt(fn, [&] {
        writer = std::make_unique<PrintPdfWriter>(printer->outputFileName(), layout.fullRect(QPageLayout::Point).size(),
                                                  layout.paintRect(QPageLayout::Point),
                                                  printer->colorMode() == QPrinter::GrayScale,
                                                  PrintPdfWriter::DefaultWorkers());
    });
}

bool PrintService::WriteFilePage(const QImage& image, const QSizeF& paper)
{
    static constexpr const char* fn = "Corvane::Qira::PrintService::WriteFilePage";
    // A file has no unprintable edge: a page at its own size fills its paper.
    return Attempt(fn, [&] {
        if (paper.isEmpty()) writer->AddPage(image);
        else writer->AddPage(image, paper, QRectF(QPointF(0, 0), paper));
    });
}

QSizeF PrintService::PaperOf(const QImage& image)
{
    const QStringList parts = image.text(QLatin1String(PrintRenderer::kPaperText)).split(QLatin1Char(' '));
    if (parts.size() != 2) return QSizeF();
    bool w = false, h = false;
    const QSizeF paper(parts[0].toDouble(&w), parts[1].toDouble(&h));
    if (!w || !h || !(paper.width() > 0) || !(paper.height() > 0) || !(paper.width() < 1e6) || !(paper.height() < 1e6))
        return QSizeF();
    return paper;
}

void PrintService::SetPaper(const QSizeF& paper)
{
    const QPageLayout now = printer->pageLayout();
    const bool landscape = paper.width() > paper.height();
    const QSizeF upright = landscape ? paper.transposed() : paper;
    // A paper within a point of a standard one is that paper (A4 stays A4
    // by its name for the printer).
    const QPageSize size(upright, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    printer->setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       now.margins(), now.units()));
}

bool PrintService::EndFile()
{
    static constexpr const char* fn = "Corvane::Qira::PrintService::EndFile";
    const std::unique_ptr<PrintPdfWriter> done = std::move(writer);
    return Attempt(fn, [&] { done->Finish(); });
}

void PrintService::OnCancel()
{
    cancelled = true;
    emit Printed(false);
    emit Printing(tr("Cancelling..."));
}

// --- controller --------------------------------------------------------------

PrintController::PrintController(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<const QImage*>("const QImage*");
}

// Made at the first print: asking the system for its printers costs the
// start of the window time that no page needs.
QPrinter& PrintController::GetPrinter()
{
    if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

PrintController::~PrintController() { CancelAndWait(); }

void PrintController::ConfigurePrintDialog(QPrintDialog& dialog, quint32 pageCount)
{
    // Printing to a PDF file stays on offer: on a machine without a printer
    // it is the dialog's only choice, and without it the dialog lists none.
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
                      QAbstractPrintDialog::PrintToFile);
    const int last = int(std::max<quint32>(pageCount, 1));
    dialog.setMinMax(1, last);
    // The range boxes start on the whole document (the choice itself stays
    // as it was: all pages unless a range was picked before).
    if (QPrinter* printer = dialog.printer()) {
        if (printer->printRange() != QPrinter::PageRange || printer->fromPage() < 1 || printer->toPage() > last ||
            printer->fromPage() > printer->toPage())
            printer->setFromTo(1, last);
    }
}

void PrintController::SetPrintDialogHook(PrintDialogHook hook) { DialogHook() = std::move(hook); }

void PrintController::SetPrinterNamesFunction(std::function<QStringList()> function)
{
    PrinterNamesFunction() = std::move(function);
}

bool PrintController::OfferPrintingToFile(QPrinter& printer, QWidget* parent, const QString& documentPath)
{
    if (!PrinterNames().isEmpty()) return true;
    const int answer = QuestionMessageDialog::Ask(
        tr("No printer is set up on this computer.\n\nDo you want to print into a PDF file instead?"),
        QuestionMessageDialog::Yes | QuestionMessageDialog::No, QuestionMessageDialog::Yes, tr("Print"), parent);
    if (answer != QuestionMessageDialog::Yes) return false;
    const QFileInfo document(documentPath);
    const QString proposed = document.completeBaseName().isEmpty()
                                 ? tr("Printed.pdf")
                                 : tr("%1 (printed).pdf").arg(document.completeBaseName());
    const QString path = GetSaveFileName(parent, proposed, tr("PDF Files (*.pdf)"), nullptr,
                                         document.absolutePath());
    if (path.isEmpty()) return false;
    // The printed copy never replaces the document it is printed from.
    if (!documentPath.isEmpty() && MainDocumentDispatcher::SamePath(path, documentPath)) {
        InfoMessageDialog::ShowInfo(tr("The document cannot be printed into its own file. Choose another file."),
                                    parent, 0);
        return false;
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return true;
}

void PrintController::PageSetup(QWidget* parent)
{
    MainUIOptions* options = MainUIOptions::GetInstance();
    QPrinter setup(QPrinter::HighResolution);
    setup.setPageSize(QPageSize(QPageSize::PageSizeId(options->GetPaperSize())));
    setup.setPageOrientation(QPageLayout::Orientation(options->GetPageOrientation()));
    QPageSetupDialog dialog(&setup, parent);
    if (dialog.exec() != QDialog::Accepted) return;
    options->SetPaperSize(int(setup.pageLayout().pageSize().id()));
    options->SetPageOrientation(int(setup.pageLayout().orientation()));
    paperChosen = true;
}

bool PrintController::PrintDocument(MainDocView* view)
{
    // One run at a time: the threads of a run still under way keep its
    // workers.
    if (running || view == nullptr || view->GetDocument() == nullptr) return false;
    ConversionDocument* document = view->GetDocument();
    const quint32 pageCount = document->GetPageCount();
    if (pageCount == 0) return false;
    printedView = view;
    QPrinter* const printer = &GetPrinter();
    const MainUIOptions* options = MainUIOptions::GetInstance();
    if (paperChosen) {
        printer->setPageSize(QPageSize(QPageSize::PageSizeId(options->GetPaperSize())));
        printer->setPageOrientation(QPageLayout::Orientation(options->GetPageOrientation()));
    } else if (const std::shared_ptr<ConversionPage> first = document->GetPage(
                   std::clamp<quint32>(view->GetCurrentPageNo(), 1, pageCount))) {
        // The dialog offers the paper of the page in view.
        const SizeXUS size = first->GetSize();
        if (size.width > 0 && size.height > 0 && size.width < 1e6 && size.height < 1e6) {
            const bool landscape = size.width > size.height;
            const QSizeF upright = landscape ? QSizeF(size.height, size.width) : QSizeF(size.width, size.height);
            printer->setPageSize(QPageSize(upright, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
            printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        }
    }

    // Every dialog starts on the whole document.
    printer->setPrintRange(QPrinter::AllPages);
    printer->setFromTo(1, int(std::min<quint32>(pageCount, INT_MAX)));

    const quint32 current = std::clamp<quint32>(view->GetCurrentPageNo(), 1, pageCount);
    if (!DialogHook() && !OfferPrintingToFile(*printer, view, document->GetFilePathName())) return false;
    const QString offeredFile = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
    const PrintChoice choice = DialogHook() ? DialogHook()(*printer, view, pageCount, current)
                                            : RunPrintDialog(*printer, view, pageCount, current);
    // Without a printer the system's dialog may come back with no target
    // (it lists no printer to fall back on): the file chosen before holds.
    if (!DialogHook() && !offeredFile.isEmpty() && PrinterNames().isEmpty() &&
        (printer->outputFormat() != QPrinter::PdfFormat || printer->outputFileName().isEmpty())) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(offeredFile);
    }
    if (!choice.accepted || choice.firstPage < 1 || choice.firstPage > choice.lastPage || choice.lastPage > pageCount)
        return false;

    // The page rectangle at the rendering resolution.
    const int printerDpi = std::max(1, printer->resolution());
    const double f = double(std::min(printerDpi, renderDpi)) / printerDpi;
    const QRectF pageRect = printer->pageRect(QPrinter::DevicePixel);
    const QSizeF printable(pageRect.width() * f, pageRect.height() * f);
    if (!(printable.width() >= 1) || !(printable.height() >= 1)) return false;
    // Until a page setup chose a paper, each page is printed on its own size.
    const double pageDpi = paperChosen ? 0 : double(std::min(printerDpi, renderDpi));

    lastErrors.clear();
    service = new PrintService(printer, choice.firstPage);
    renderer = new PrintRenderer(document, choice.firstPage, choice.lastPage, printable, pageDpi);
    connect(renderer, &PrintRenderer::ErrorOccured, this, &PrintController::OnErrorOccured);
    connect(service, &PrintService::Failed, this, &PrintController::OnServiceFailed);

    if (rendererThread == nullptr) {
        rendererThread = new QThread(this);
        serviceThread = new QThread(this);
    } else {
        rendererThread->disconnect();
        serviceThread->disconnect();
    }
    renderer->moveToThread(rendererThread);
    service->moveToThread(serviceThread);

    auto* dialog = new TrivialProgressDialog(0, int(choice.lastPage - choice.firstPage + 1), tr("Printing"), view);
    progressDialog = dialog;
    if (MainDocViewOverlay* overlay = view->GetOverlay()) overlay->SetDialog(dialog);

    connect(serviceThread, &QThread::started, renderer, [r = renderer] { r->Render(); });
    connect(renderer, &PrintRenderer::Rendered, service, &PrintService::Print);
    connect(service, &PrintService::Printed, renderer, &PrintRenderer::Render);
    connect(service, qOverload<int>(&PrintService::Printing), dialog, &ProgressDialog::OnProgressSetProgress);
    connect(service, qOverload<const QString&>(&PrintService::Printing), dialog, &ProgressDialog::OnProgressSetMessage);
    connect(service, qOverload<int>(&PrintService::Printing), this, &PrintController::PagePrinted);
    connect(service, &PrintService::Finished, serviceThread, &QThread::quit);
    connect(renderer, &PrintRenderer::Finished, serviceThread, &QThread::quit);
    connect(dialog, &ProgressDialog::Aborted, this, &PrintController::Cancel);
    connect(renderer, &PrintRenderer::Cancelled, serviceThread, &QThread::quit);
    connect(serviceThread, &QThread::finished, rendererThread, &QThread::quit);
    connect(rendererThread, &QThread::finished, this, &PrintController::OnPrintRendererThreadFinished);
    connect(serviceThread, &QThread::finished, this, &PrintController::OnPrintServiceThreadFinished);
    connect(serviceThread, &QThread::finished, dialog, &TrivialProgressDialog::OnProcessFinished);

    // Busy until the run has ended.
    InteractionMode mode = view->GetInteractionMode();
    savedBusy = mode.busy;
    mode.busy = 1;
    view->SetInteractionMode(mode);
    running = true;
    serviceThread->start(QThread::InheritPriority);
    rendererThread->start(QThread::InheritPriority);
    return true;
}

void PrintController::Cancel()
{
    if (!running) return;
    if (renderer != nullptr) renderer->Abort();
    if (service != nullptr) QMetaObject::invokeMethod(service, &PrintService::OnCancel, Qt::QueuedConnection);
}

void PrintController::CancelAndWait()
{
    if (!running) return;
    if (renderer != nullptr) renderer->Abort();
    // Both loops end after the slot they run; what is still queued is
    // dropped with the workers.
    serviceThread->quit();
    rendererThread->quit();
    serviceThread->wait();
    rendererThread->wait();
    if (progressDialog != nullptr) progressDialog->OnProcessFinished();
    EndRun();
}

void PrintController::OnPrintRendererThreadFinished()
{
    // A finished thread started again for a later run is not this run's.
    if (rendererThread == nullptr || !rendererThread->isFinished()) return;
    LogMessage(LOG_AT("Corvane::Qira::PrintController::OnPrintRendererThreadFinished"),
               QStringLiteral("Control: PrintRendererThread finished()"));
    if (serviceThread->isFinished()) EndRun();
}

void PrintController::OnPrintServiceThreadFinished()
{
    if (serviceThread == nullptr || !serviceThread->isFinished()) return;
    LogMessage(LOG_AT("Corvane::Qira::PrintController::OnPrintServiceThreadFinished"),
               QStringLiteral("Control: PrintServiceThread finished()"));
    if (rendererThread->isFinished()) EndRun();
}

void PrintController::EndRun()
{
    if (!running) return;
    delete renderer;
    renderer = nullptr;
    // Ends the painter of a cancelled or failed run.
    delete service;
    service = nullptr;
    running = false;
    if (printedView != nullptr) {
        InteractionMode mode = printedView->GetInteractionMode();
        mode.busy = savedBusy;
        printedView->SetInteractionMode(mode);
    }
    emit PrintFinished();
}

void PrintController::OnErrorOccured()
{
    if (renderer == nullptr) return;
    renderer->GetErrors(lastErrors);
    serviceThread->quit();
    if (showErrors && !lastErrors.empty()) ErrorMessageDialog::ShowError(lastErrors, printedView);
}

void PrintController::OnServiceFailed()
{
    // Queued from the service's thread; the service lives until both
    // threads have ended, which is queued after this.
    if (service == nullptr) return;
    const Bast::Errors failure = service->GetFailure();
    if (failure.empty() || !lastErrors.empty()) return;
    lastErrors = failure;
    // The printer's own fault, told in the user's words (the service logged
    // the details).
    if (!showErrors) return;
    QPrinter* const printer = &GetPrinter();
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty();
    const QString text =
        toFile ? tr("The document could not be printed into \"%1\". Check that the folder exists and may be "
                    "written to.")
                     .arg(printer->outputFileName())
               : tr("The document could not be printed: the printer \"%1\" did not take the job.\n\nCheck that the "
                    "printer is set up and ready, or print into a PDF file.")
                     .arg(printer->printerName());
    ErrorMessageDialog::ShowMessage(text, printedView);
}

}  // namespace Corvane::Qira
