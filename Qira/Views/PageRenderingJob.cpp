/*
 * Draws one page of a document into an image and hands the result to the document's renderer.
 * Render runs the whole course: it refuses an unwanted size, lets Draw fetch the page and fill the
 * image, sends out the form-field pictures, then delivers the job itself. RenderHere shares Draw
 * but leaves out the form fields and the delivery. The job carries its own outcome in image and
 * failed, and the abort flag is looked at between steps, so a cancelled job ends quietly while a
 * failed one is delivered and then throws.
 */
#include "Qira/Views/PageRenderingJob.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <cmath>

#include <QDebug>
#include <QElapsedTimer>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/ConversionDocument.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

// The strictest of the three limits (width, height, area) gives one factor for both sides. 10000 x
// 10000 is 100 million pixels, so the factor is sqrt(0.5), about 0.7071, and the result 7071 x
// 7071.
QSize CappedImageSize(double width, double height)
{
    if (!std::isfinite(width) || width < 1) width = 1;
    if (!std::isfinite(height) || height < 1) height = 1;
    double factor = 1;
    factor = std::min(factor, kMaxPageImageSide / width);
    factor = std::min(factor, kMaxPageImageSide / height);
    factor = std::min(factor, std::sqrt(kMaxPageImagePixels / (width * height)));
    const auto side = [&](double v) {
        // A shrunk side is rounded down, since rounding up could pass the pixel cap again; an
        // unshrunk one goes to the nearest pixel. The clamp lifts a very thin side back from 0 to
        // 1.
        const double r = std::floor(v * factor + (factor < 1 ? 0.0 : 0.5));
        return static_cast<int>(std::clamp(r, 1.0, static_cast<double>(kMaxPageImageSide)));
    };
    return QSize(side(width), side(height));
}

PageRenderingJob::PageRenderingJob(quint32 pageNo, double scaleX, double scaleY, double pixelsPerPointX,
                                   double pixelsPerPointY, QSize size, int viewKind, bool renderFormFields,
                                   int priorityClass, InteractionMode interactionMode, QVector<QRectF> areas)
    : RenderingJob(priorityClass),
      pageNo(pageNo),
      viewKind(viewKind),
      scaleX(scaleX),
      scaleY(scaleY),
      pixelsPerPointX(pixelsPerPointX),
      pixelsPerPointY(pixelsPerPointY),
      size(size),
      areas(std::move(areas)),
      renderFormFields(renderFormFields),
      interactionMode(interactionMode)
{
}

bool PageRenderingJob::operator==(const PageRenderingJob& other) const
{
    return pageNo == other.pageNo && viewKind == other.viewKind && GetPriorityClass() == other.GetPriorityClass() &&
           scaleX == other.scaleX && scaleY == other.scaleY && pixelsPerPointX == other.pixelsPerPointX &&
           pixelsPerPointY == other.pixelsPerPointY && size == other.size && areas == other.areas &&
           renderFormFields == other.renderFormFields && interactionMode == other.interactionMode;
}

void RegisterPageRenderingTypes()
{
    qRegisterMetaType<std::shared_ptr<ConversionPage>>("std::shared_ptr<Corvane::Qira::ConversionPage>");
    qRegisterMetaType<std::shared_ptr<RenderingJob>>("std::shared_ptr<Corvane::Qira::RenderingJob>");
    qRegisterMetaType<ImageVector>("Corvane::Qira::ImageVector");
}

// Size and scales are left out on purpose of the rule: a request for page 3 at a new zoom replaces
// the waiting one at the old zoom. A job of another type never replaces this one.
bool PageRenderingJob::IsReplacedBy(const RenderingJob& newer) const
{
    const auto* other = dynamic_cast<const PageRenderingJob*>(&newer);
    return other != nullptr && other->pageNo == pageNo && other->viewKind == viewKind &&
           other->GetPriorityClass() == GetPriorityClass();
}

QImage PageRenderingJob::AllocateImage() const { return QImage(size, QImage::Format_RGB888); }

bool PageRenderingJob::RenderPage(ConversionPage& page, QImage& target)
{
    auto* pdfPage = dynamic_cast<PdfPage*>(&page);
    if (pdfPage == nullptr) throw std::runtime_error("not a PDF page");
    if (!pdfPage->Render(target, GetCancelFlag(), {}, false)) return false;
    // The main view shows the annotations as items of their own over the
    // page; a thumbnail shows them in its picture, as the page looks.
    if (viewKind != 0) {
        const auto& cancel = GetCancelFlag();
        // The flag may be null here, which counts as not cancelled. The same test is handed to the
        // annotation painting and asked once more after it.
        const auto givenUp = [&cancel] { return cancel && cancel->IsSet(); };
        pdfPage->PaintAnnotations(target, false, givenUp);
        // A picture given up half drawn is not delivered.
        if (givenUp()) return false;
    }
    return true;
}

bool PageRenderingJob::IsWantedSize() const
{
    // Larger sizes are refused, not shrunk, so callers have to cap them first: 7071 x 7071 passes,
    // 7072 x 7072 is 50,013,184 pixels and does not.
    return !size.isEmpty() && size.width() <= kMaxPageImageSide && size.height() <= kMaxPageImageSide &&
           double(size.width()) * size.height() <= kMaxPageImagePixels;
}

bool PageRenderingJob::Draw(ConversionDocument& document, std::shared_ptr<ConversionPage>& page)
{
    // A job aborted by another thread's lock runs again from the start.
    failed = false;
    image = QImage();
    try {
        // The caller's page is set before anything can go wrong with the drawing, so a failed job
        // can still be delivered with its page.
        page = document.GetPage(pageNo);
        if (!page) throw std::runtime_error("no such page");
        QImage target = AllocateImage();
        // QImage reports a failed allocation by being null, not by throwing; it is turned into an
        // exception here to take the common failure path.
        if (target.isNull()) {
            LogMessage(LOG_AT("Corvane::Qira::PageRenderingJob::Render"),
                       QStringLiteral("Not enough memory for image size: %1 x %2").arg(size.width()).arg(size.height()));
            throw std::bad_alloc();
        }
        if (!RenderPage(*page, target)) return false;
        // The image is set only once the drawing is complete, so after a cancel it stays null with
        // failed still false.
        image = std::move(target);
    } catch (...) {
        failed = true;
        image = QImage();
        throw;
    }
    return true;
}

void PageRenderingJob::Render(ConversionDocument& document)
{
    // Nothing to draw, or a size no view asks for: dropped without a word.
    if (!IsWantedSize()) return;
    std::shared_ptr<ConversionPage> page;
    Renderer* renderer = document.GetRenderer();
    // Captures page by reference, because Draw fills it later. The flag is read at the moment of
    // delivery, so a cancel during the form-field pass still holds the page back. shared_from_this
    // needs the job to be owned by a shared_ptr.
    const auto deliver = [&] {
        if (renderer != nullptr && !GetCancelFlag()->IsSet())
            renderer->DeliverPage(page, std::static_pointer_cast<RenderingJob>(shared_from_this()));
    };
    static constexpr const char* fn = "Corvane::Qira::Renderer::run";
    LogMessage(LogMessage(LogMessage(LOG_AT(fn), QStringLiteral("Renderer started for page ")), QString::number(pageNo)),
               viewKind == 0 ? QStringLiteral(" from Main view") : QStringLiteral(" from Thumbnail view"));
    QElapsedTimer timer;
    timer.start();
    try {
        if (!Draw(document, page)) return;
    } catch (...) {
        // The failed job goes out before the error travels on; after the rethrow nothing here
        // could deliver it.
        deliver();
        throw;
    }
    LogMessage(LogMessage(LOG_AT(fn), QStringLiteral("Render Finished in : ")), QString::number(timer.elapsed()));
    // The field pictures are emitted before the page is delivered.
    if (renderFormFields && renderer != nullptr && page) RenderFormFieldsPass(*renderer, *page);
    LogMessage(LogMessage(LogMessage(LOG_AT(fn), QStringLiteral("Emit that rendering of page ")), QString::number(pageNo)),
               QStringLiteral(" is finished"));
    deliver();
}

void PageRenderingJob::RenderFormFieldsPass(Renderer& renderer, ConversionPage& page)
{
    static constexpr const char* fn = "Corvane::Qira::Renderer::run";
    auto* pdfPage = dynamic_cast<PdfPage*>(&page);
    // The count logs its own failure and answers 0.
    if (pdfPage == nullptr || pdfPage->GetNumberOfFormFields() == 0) return;
    qDebug().noquote() << QStringLiteral("RENDER FORM FIELDS");
    QElapsedTimer timer;
    timer.start();
    ImageVector images;
    try {
        // The pictures have the pixels the field items show them with: the
        // image's own scale of the page (zoom and device pixels included).
        double sx = scaleX, sy = scaleY;
        const SizeXUS points = page.GetSize();
        // A page 612 points wide at 1.5 pixels per point is 918 pixels at scale 1, so an image
        // 1836 wide gives sx = 2. With a zero size or resolution the job's own scale stays, which
        // also avoids dividing by zero.
        if (size.width() > 0 && points.width > 0 && pixelsPerPointX > 0)
            sx = size.width() / (points.width * pixelsPerPointX);
        if (size.height() > 0 && points.height > 0 && pixelsPerPointY > 0)
            sy = size.height() / (points.height * pixelsPerPointY);
        pdfPage->RenderFormFields(sx, sy, pixelsPerPointX, pixelsPerPointY, size, images, QColor());
        if (viewKind == 0) emit renderer.FormFieldsRendered4MainDocView(pageNo, images);
        else emit renderer.FormFieldsRendered4Thumbnails(pageNo, images);
    } catch (const Bast::Errors& e) {
        LogMessage(LogMessage(LogMessage(LogMessage(LOG_AT(fn), QStringLiteral("Error during form field rendering: ")),
                                         ErrorsToQString(e)),
                              QStringLiteral(". Page No: ")),
                   QString::number(pageNo));
        if (e.LastCode() != Bast::GetErrorCodeName(Bast::aborted)) emit renderer.Exception(e);
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught during render form fields"));
        emit renderer.Exception(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__));
    }
    LogMessage(LogMessage(LOG_AT(fn), QStringLiteral("Render form fields end: ")), QString::number(timer.elapsed()));
}

bool PageRenderingJob::RenderHere(ConversionDocument& document, std::shared_ptr<ConversionPage>& page)
{
    // Cleared first, so that a refused size does not leave the caller holding a page from an
    // earlier call.
    page.reset();
    return IsWantedSize() && Draw(document, page);
}

}  // namespace Corvane::Qira
