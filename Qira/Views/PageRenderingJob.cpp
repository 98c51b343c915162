#include "Qira/Views/PageRenderingJob.h"

#include <algorithm>
#include <cmath>

#include "Qira/Wrappers/ConversionDocument.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

QSize CappedImageSize(double width, double height)
{
    if (!std::isfinite(width) || width < 1) width = 1;
    if (!std::isfinite(height) || height < 1) height = 1;
    double factor = 1;
    factor = std::min(factor, kMaxPageImageSide / width);
    factor = std::min(factor, kMaxPageImageSide / height);
    factor = std::min(factor, std::sqrt(kMaxPageImagePixels / (width * height)));
    const auto side = [&](double v) {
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

void PageRenderingJob::Render(ConversionDocument& document)
{
    if (size.isEmpty()) return;
    const std::shared_ptr<ConversionPage> page = document.GetPage(pageNo);
    auto* pdfPage = dynamic_cast<PdfPage*>(page.get());
    if (pdfPage == nullptr) {
        failed = true;
        return;
    }
    QImage target(size, QImage::Format_RGB888);
    if (target.isNull()) {
        failed = true;
        return;
    }
    if (pdfPage->Render(target, GetCancelFlag(), {}, false)) image = std::move(target);
}

}  // namespace Corvane::Qira
